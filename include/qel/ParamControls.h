// The typed host interfaces of the value controls. Each starts with the nine
// operations of QELcon::BaseControl and adds its own in the order given
// here; strings handed out are borrowed from the control unless a comment
// says otherwise. Setters answer -1 when the control is disabled (and change
// nothing), 1 when the number was clamped to a limit, else 0.
#pragma once

#include <cstdint>

#include "qel/Control.h"

namespace QELcon {

// Host type 33: a text that only shows; nothing beyond the common nine.
class StaticText : public BaseControl {
 protected:
  StaticText() = default;
  StaticText(const StaticText&) = default;
  StaticText& operator=(const StaticText&) = default;
  ~StaticText() = default;
};

// Host type 37: on (non-zero) or off.
class CheckBox : public BaseControl {
 public:
  virtual int32_t getValue() const = 0;
  virtual int32_t setValue(int32_t value) = 0;

 protected:
  CheckBox() = default;
  CheckBox(const CheckBox&) = default;
  CheckBox& operator=(const CheckBox&) = default;
  ~CheckBox() = default;
};

// Host type 36: a push button whose press runs the control's effects.
class Button : public BaseControl {
 public:
  virtual int32_t press() = 0;

 protected:
  Button() = default;
  Button(const Button&) = default;
  Button& operator=(const Button&) = default;
  ~Button() = default;
};

// The operations of host types 35 (a drop-down list) and 34 (a list box):
// the value is one of the item texts.
class ItemChoice : public BaseControl {
 public:
  // A new array of new strings, copies of the items in order (allocation
  // hooks; the caller releases the strings and the array); null with no items.
  virtual QELapi::TString** getItems(int32_t* count) = 0;
  virtual const QELapi::TString* getValue() const = 0;
  // A text that is no item changes nothing.
  virtual int32_t setValue(QELapi::TextRef text) = 0;
  // The first item equal to the value, -1 when the value is no item.
  virtual int32_t getSelectedIndex() const = 0;
  // Works also while the control is disabled; an index outside the items
  // changes nothing.
  virtual void setSelectedIndex(int32_t index) = 0;

 protected:
  ItemChoice() = default;
  ItemChoice(const ItemChoice&) = default;
  ItemChoice& operator=(const ItemChoice&) = default;
  ~ItemChoice() = default;
};

class ComboBox : public ItemChoice {
 protected:
  ComboBox() = default;
  ComboBox(const ComboBox&) = default;
  ComboBox& operator=(const ComboBox&) = default;
  ~ComboBox() = default;
};

class ListBox : public ItemChoice {
 protected:
  ListBox() = default;
  ListBox(const ListBox&) = default;
  ListBox& operator=(const ListBox&) = default;
  ~ListBox() = default;
};

// Host type 38: a text field.
class EditText : public BaseControl {
 public:
  virtual const QELapi::TString* getValue() const = 0;
  virtual int32_t setValue(QELapi::TextRef text) = 0;

 protected:
  EditText() = default;
  EditText(const EditText&) = default;
  EditText& operator=(const EditText&) = default;
  ~EditText() = default;
};

// Host type 39: a whole number between limits, in the unit kind getUnits
// names (0 none, 1 linear, 2 angular, 3 velocity).
class EditInteger : public BaseControl {
 public:
  virtual uint32_t getUnits() const = 0;
  virtual int32_t getValue() const = 0;
  virtual int32_t setValue(int32_t value) = 0;
  virtual int32_t getMax() const = 0;
  virtual int32_t getMin() const = 0;

 protected:
  EditInteger() = default;
  EditInteger(const EditInteger&) = default;
  EditInteger& operator=(const EditInteger&) = default;
  ~EditInteger() = default;
};

// Host type 40: a real number between limits.
class EditReal : public BaseControl {
 public:
  virtual uint32_t getUnits() const = 0;
  virtual double getValue() const = 0;
  virtual int32_t setValue(double value) = 0;
  virtual double getMax() const = 0;
  virtual double getMin() const = 0;

 protected:
  EditReal() = default;
  EditReal(const EditReal&) = default;
  EditReal& operator=(const EditReal&) = default;
  ~EditReal() = default;
};

// Host type 41: a whole number on a bar between limits.
class Slider : public BaseControl {
 public:
  virtual int32_t getValue() const = 0;
  virtual int32_t setValue(int32_t value) = 0;
  virtual int32_t getMax() const = 0;
  virtual int32_t getMin() const = 0;

 protected:
  Slider() = default;
  Slider(const Slider&) = default;
  Slider& operator=(const Slider&) = default;
  ~Slider() = default;
};

// Host type 49: a file path chosen in the system's file dialog.
class FileChooser : public BaseControl {
 public:
  // The one file type offered: count 1 and new arrays of one new string
  // each (the caller releases strings and arrays); count 0 and null arrays
  // when the control offers none.
  virtual void getFilters(int32_t* count, QELapi::TString*** names, QELapi::TString*** patterns) = 0;
  // Opens the file dialog; a chosen path is taken while the control is enabled.
  virtual void browse() = 0;
  virtual const QELapi::TString* getValue() const = 0;
  // Sets the path also while the control is disabled.
  virtual int32_t setValue(QELapi::TextRef path) = 0;

 protected:
  FileChooser() = default;
  FileChooser(const FileChooser&) = default;
  FileChooser& operator=(const FileChooser&) = default;
  ~FileChooser() = default;
};

}  // namespace QELcon
