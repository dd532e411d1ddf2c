// Angled shots: every texture channel of image-based content stores, per
// time step, rings of photographs (one list per elevation) and in each ring
// one shot per azimuth, all named by numbers (AngleNames.h):
//   <channel list>/<step>/<ring elevation>/<shot azimuth> = image parameter
// For a view the two nearest rings and in each the two nearest shots are
// chosen and weighted by their angular distance to the view.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "qel/Object.h"
#include "qel/ParamList.h"

// One chosen shot: its azimuth, its ring's elevation, its weight and the shot
// itself (a copy of an image parameter, or a string parameter holding an
// image file path), owned.
struct AngleObject {
  double shotAngle = 0;
  double ringAngle = 0;
  double weight = 0;
  QELbase::Owned<QELapi::Param> shot;

  // Fills nRings × nShots entries (index ring × nShots + shot) from the
  // channel list: the time step nearest to step (written back), the nearest
  // rings to ringAngle, in each the nearest shots to shotAngle. False, with
  // a message in the error log, when a named list or shot is missing; the
  // entries filled so far stay.
  static bool angleObjectsGet(const QELapi::ParamList& channel, int32_t* step, double ringAngle,
                              double shotAngle, int32_t nRings, int32_t nShots, AngleObject* entries);
};

namespace QELrender {

// 1 + the largest child name read as an integer (its numeric prefix, 0 when
// none), saturating; 0 without children.
int32_t timeStepCount(const QELapi::ParamList& channel);
// The child name, as an integer, nearest to the step; the earlier of two
// equally near names wins. A step 0 is the first candidate only when it exists.
int32_t nearestTimeStep(int32_t step, const QELapi::ParamList& channel);
// The values of the n child names nearest to the target angle, nearest
// first, ties in list order, into out (the rest -1); returns how many.
int32_t nearestAngleNames(const QELapi::ParamList& list, double target, int32_t n, double* out);
// Weights by angular distance: an exact ring keeps only entries on it, an
// exact azimuth only entries at it; the weights are then normalised.
void weightAngleObjects(AngleObject* entries, int32_t n, double ringAngle, double shotAngle);
// Entries with shots first, by ring angle then shot angle.
void sortAngleObjects(AngleObject* entries, int32_t n);
void swapAngleObjects(AngleObject& a, AngleObject& b);

}  // namespace QELrender
