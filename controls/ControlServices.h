// What the controls need of the layers above them (the content model's
// instance, the API dialogs, the window toolkit), declared here as small
// interfaces. The upper layers implement them and install the process-wide
// ones at start-up; tests install fakes. Nothing here is seen by a host.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "base/TLabel.h"
#include "controls/WindowPort.h"
#include "qel/ClientInstance.h"

class Control;
class Units;

namespace QELcontrols {

// The dialog that shows a control and hands it its messages.
class ServingDialog {
 public:
  // The dialog's display units, or null.
  virtual const Units* units() const = 0;
  // The translation of the key in the dialog's message texts while it
  // initialises: true and the text when one exists and is not empty.
  virtual bool lookupText(TLabelArg key, TLabel* text) const = 0;

 protected:
  ~ServingDialog() = default;
};

// A dialog that shows a container and keeps pointers to its controls.
class AttachedDialog {
 public:
  // The container is being cleared: forget every control pointer.
  virtual void dropControls() = 0;

 protected:
  ~AttachedDialog() = default;
};

// The owner of a container (the placed instance): told of every control
// whose value-change bracket closes.
class ControlOwner {
 public:
  virtual void controlChanged(Control* control) = 0;

 protected:
  ~ControlOwner() = default;
};

// A client that applies a whole change to many instances (the mass-edit
// dialog). The extra arguments follow the change kind.
class MassEditClient {
 public:
  virtual void applyControlChange(Control* control, int32_t zero, uint32_t kind, va_list extra) = 0;

 protected:
  ~MassEditClient() = default;
};

// The image size that an image control takes from "__QEL:aspect" effects.
class AspectReceiver {
 public:
  virtual void setImageWidth(int32_t width) = 0;
  virtual void setImageHeight(int32_t height) = 0;

 protected:
  ~AspectReceiver() = default;
};

// Dialogs that the controls open; each returns at once for a control it
// does not serve.
class ControlDialogs {
 public:
  virtual void runRandomizeNumber(Control* control) = 0;
  virtual void runRandomizeText(Control* control) = 0;
  // The system's file dialog with (description, pattern) pairs, two labels
  // per pair; the chosen path, empty when the user cancels.
  virtual void runFileDialog(bool open, WindowHandle owner, TLabelArg title, const TLabel* pairs,
                             int32_t pairCount, TLabel* chosen) = 0;

 protected:
  ~ControlDialogs() = default;
};

// Item containers of the toolkit: combo boxes (list false) and list boxes.
class ItemLists {
 public:
  // The new entry's index, negative on failure.
  virtual int32_t addItem(bool list, WindowHandle window, TLabelArg text, int64_t data) = 0;
  virtual bool selectByData(bool list, WindowHandle window, int64_t data) = 0;
  // 0 when nothing is selected.
  virtual int64_t getSelectedData(bool list, WindowHandle window) = 0;

 protected:
  ~ItemLists() = default;
};

// The installed services; null until the layer above installs one.
void setControlDialogs(ControlDialogs* dialogs);
ControlDialogs* controlDialogs();
void setItemLists(ItemLists* lists);
ItemLists* itemLists();

// The library's own registry of clients that are mass-edit dialogs: a
// container asks it, never the client object itself.
void registerMassEditClient(QELapi::ClientInstance* client, MassEditClient* massEdit, bool add);
MassEditClient* massEditClientFor(const QELapi::ClientInstance* client);

}  // namespace QELcontrols
