// The levels of the old-file tree: the names of each level's node, the step
// from a node to the child a name selects, and the values of the value
// levels (metadata, object properties, the default mesh and the shots).
// Private to OldQELList.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "content/OldQELList.h"

class OldQELLevels {
 public:
  // The child names of a node at the place; false when a count or the
  // internal name they come from cannot be read. Counted names are viewed
  // from shared (when given), which the node must then hold while it lists them.
  static bool namesOf(const OldQELList& list, const QELold::Place& place, QELold::Names* names,
                      const OldQELSnapshot* shared = nullptr);
  // What a node at the place lists, read as namesOf reads it; a frame
  // level's names, the decimal numbers below the count, are kept as the count.
  struct Listing {
    QELold::Names names;
    int32_t frames = -1;
  };
  static bool listingOf(const OldQELList& list, const QELold::Place& place, Listing* out);
  // Whether the name is among the listed names, compared as a node compares them.
  static bool lists(const Listing& listing, const TLabel& name);
  // Whether a node at the level holds values rather than nodes.
  static bool holdsValues(QELold::Level level);
  // Moves the place one level down by the path component; false when the
  // place holds values or the component names nothing there.
  static bool descend(const OldQELList& list, QELold::Place* place, const TLabel& component);
  // The new object that a listed name of a node at the place yields.
  static QELapi::Param* child(const OldQELList& list, const QELold::Place& place, const TLabel& name);

  // A new rollout of the name ("Parameters", "Motion", "Randomize") with its
  // child controls and their effects (OldQELControls.cpp); any other name
  // gives a user message and a static text "ERROR".
  static QELapi::Param* makeOldControls(const OldQELList& list, const TLabel& name);
  // The "pivot offset" value: the x of the mesh's last vertex record, halved
  // while its 32-bit integer part exceeds 50, ÷ -100; false when unreadable.
  static bool pivotOffset(const OldQELList& list, double* out);
  // The halving alone: values whose integer part does not fit 32 bits
  // (infinities and NaN among them) are not halved.
  static double halvePivot(double x);
  // The view of a shot angle among V views.
  static int32_t viewOfAngle(double angle, int32_t views);
  // The content type (1 to 4) of V views and F frames.
  static int32_t contentType(int32_t views, int32_t frames);

 private:
  static QELapi::Param* metadataValue(const OldQELList& list, const TLabel& name);
  // Whether the marker after the last text line says Kelvane; null when it cannot be read.
  static QELapi::Param* isKelvane(const OldQELList& list);
  static QELapi::Param* objectPropertiesValue(const OldQELList& list, const TLabel& name);
  static QELapi::Param* defaultMeshValue(const OldQELList& list, const TLabel& name);
  static QELapi::Param* shot(const OldQELList& list, const QELold::Place& place, const TLabel& name);
};
