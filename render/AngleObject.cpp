/*
 * Picks the stored shots nearest to a requested time step, ring angle and shot angle, and weights
 * them for blending. The data is a tree of lists whose child names are numbers: steps, then rings,
 * then shots. angleObjectsGet walks down it, choosing names by distance at each level and filling
 * a grid of entries; it leaves the weights alone, so weightAngleObjects has to run after it.
 * Parsed names come from nameTable, which shares them through a cache where it can.
 */
#include "render/AngleObject.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "base/ErrorLog.h"
#include "base/SharedCache.h"
#include "base/TLabel.h"
#include "paramtree/ParamList.h"
#include "paramtree/ParamListAccessor.h"
#include "render/AngleNames.h"

namespace {

// Serves as the distance in degrees below which an angle counts as a hit, which also keeps 1 / d
// away from zero, and as the least weight sum that is divided by.
constexpr double kExact = 1e-6;

// The list's child names, released through the free hook.
struct Names {
  explicit Names(const QELapi::ParamList& list) : count(list.getNames(&names)) {}
  ~Names() { QELbase::release(names); }
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;
  // Must stay declared before count: members are initialised in declaration order, and getNames
  // writes this pointer while count is being initialised. The other way round, the null would
  // overwrite it.
  const TLabel** names = nullptr;
  int32_t count;
};

// The numeric prefix of a name as a base-10 integer, saturating.
int64_t integerOf(const TLabel& name) {
  // "12.5" gives 12, "-7" gives -7 and a name without leading digits gives 0. Capping at each
  // digit keeps value * 10 far inside 64 bits however long the name is.
  int64_t value = 0;
  int32_t i = 0;
  const bool negative = name.length() > 0 && name.charAt(0) == '-';
  if (negative) i = 1;
  for (; i < name.length(); ++i) {
    const uint32_t c = name.charAt(i);
    if (c < '0' || c > '9') break;
    value = std::min<int64_t>(value * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
  }
  return negative ? -value : value;
}

// A list's child names read as numbers, in list order: as angles and as
// time steps.
struct NameTable {
  QELbase::Vector<double> angles;
  QELbase::Vector<int64_t> steps;
};

std::shared_ptr<const NameTable> readNames(const QELapi::ParamList& list) {
  auto table = std::allocate_shared<NameTable>(QELbase::HookAllocator<NameTable>());
  Names n(list);
  // A negative count is taken as no names; cast to size_t unclamped, it would ask for a huge
  // block.
  table->angles.reserve(size_t(std::max(n.count, 0)));
  table->steps.reserve(size_t(std::max(n.count, 0)));
  for (int32_t i = 0; i < n.count; ++i) {
    table->angles.push_back(QELrender::parseNumber(*n.names[i]));
    table->steps.push_back(integerOf(*n.names[i]));
  }
  return table;
}

// The names of a list in a content file that the cache keeps open are
// parsed once per file version; any other list's on every call.
std::shared_ptr<const NameTable> nameTable(const QELapi::ParamList& list) {
  using QELbase::SharedCache;
  // Taken before the names are read and passed to keep, so it marks the cache's state from before
  // the read and must not move below it.
  const uint64_t since = SharedCache::epoch();
  const ParamListAccessor* accessor = ParamListAccessor::fromApi(&list);
  const std::optional<QELbase::FileIdentity> file =
      accessor ? SharedCache::streamFile(accessor->streamPtr()) : std::nullopt;
  if (!file) return readNames(list);
  SharedCache::Key key(SharedCache::Kind::kNameTable, *file);
  // Several lists can lie in one file, so the offset tells their tables apart.
  key.add(int64_t(accessor->offset()));
  if (auto kept = SharedCache::find<NameTable>(key)) return kept;
  std::shared_ptr<const NameTable> table = readNames(list);
  // A list that gave no names may have failed to read them.
  if (table->angles.empty()) return table;
  const uint64_t bytes = table->angles.size() * (sizeof(double) + sizeof(int64_t));
  return SharedCache::keep(key, std::move(table), bytes, since);
}

QELbase::Owned<QELapi::Param> childCopy(const QELapi::ParamList& list, const TLabel& name) {
  const QELapi::TString* literal = &name;
  return QELbase::Owned<QELapi::Param>(list.getParam(QELapi::TextRef(), literal));
}

bool missing(const char* what, const TLabel& name, const QELapi::ParamList& list) {
  if (QELbase::errorLog) {
    QELbase::errorLog->add("AngleObject::angleObjectsGet:  could not get %s %Ts from list %Ts", what, &name,
                           &list.getPath());
  }
  // Constantly false, so that a caller can log and fail in one return statement.
  return false;
}

TLabel labelOf(double value) {
  TLabel text("");
  QELrender::numberToLabel(text, 0, value, 6);
  return text;
}

}  // namespace

namespace QELrender {

int32_t timeStepCount(const QELapi::ParamList& channel) {
  const std::shared_ptr<const NameTable> names = nameTable(channel);
  if (names->steps.empty()) return 0;
  int64_t largest = std::numeric_limits<int64_t>::min();
  for (const int64_t step : names->steps) largest = std::max(largest, step);
  // The count is the largest step plus one, not the number of names: steps 0, 5, 10 give 11. A
  // largest step of -3 gives 0, and a saturated one stays at the int32_t maximum.
  return int32_t(std::clamp<int64_t>(largest + 1, 0, std::numeric_limits<int32_t>::max()));
}

int32_t nearestTimeStep(int32_t step, const QELapi::ParamList& channel) {
  const std::shared_ptr<const NameTable> names = nameTable(channel);
  const QELbase::Vector<int64_t>& steps = names->steps;
  if (steps.empty()) return 0;
  // Without a step 0 the first name is the first candidate: a request of 2
  // with steps 5 must not choose the missing 0.
  int64_t best = steps.front();
  for (const int64_t v : steps) {
    if (v == 0) best = 0;
  }
  for (const int64_t v : steps) {
    // The strict test leaves a tie with the earlier candidate: a request of 3 with steps 2, 4
    // gives 2, but with steps 4, 2 it gives 4.
    if (std::llabs(v - step) < std::llabs(best - step)) best = v;
  }
  return int32_t(best);
}

int32_t nearestAngleNames(const QELapi::ParamList& list, double target, int32_t n, double* out) {
  if (n <= 0) return 0;
  std::fill(out, out + n, -1.0);
  QELbase::Vector<double> distances(size_t(n), 0.0);
  int32_t kept = 0;
  const std::shared_ptr<const NameTable> names = nameTable(list);
  // An insertion sort that keeps the n smallest distances. With target 10 and n = 2, the angles 0,
  // 350, 20, 12 lie 10, 20, 10 and 2 away: out goes from 0, 350 to 0, 20 and ends as 12, 0. Equal
  // distances stay in list order.
  for (const double value : names->angles) {
    const double d = angleDistance(value, target, false);
    int32_t at = 0;
    while (at < kept && !(distances[size_t(at)] > d)) ++at;
    if (at == kept && kept == n) continue;
    // While there is room the shift opens a new slot at kept; once full, it starts at n - 1 and
    // the farthest entry falls out.
    const int32_t last = std::min(kept, n - 1);
    for (int32_t j = last; j > at; --j) {
      out[j] = out[j - 1];
      distances[size_t(j)] = distances[size_t(j - 1)];
    }
    out[at] = value;
    distances[size_t(at)] = d;
    kept = std::min(kept + 1, n);
  }
  return kept;
}

void weightAngleObjects(AngleObject* entries, int32_t n, double ringAngle, double shotAngle) {
  bool ringHit = false, shotHit = false;
  for (int32_t i = 0; i < n; ++i) {
    AngleObject& e = entries[i];
    // An empty slot has its angles reset to 0, which would otherwise pass for an exact hit on a
    // request of 0.
    if (!e.shot) {
      e.weight = 0;
      continue;
    }
    const double d1 = angleDistance(e.ringAngle, ringAngle, false);
    if (d1 < kExact) {
      if (!ringHit) {
        // A hit replaces interpolation between rings, so the inverse-distance weights already
        // given to earlier entries are withdrawn. Later entries off the ring get 0 above the shot
        // test.
        for (int32_t j = 0; j < i; ++j) entries[j].weight = 0;
        ringHit = true;
      }
      e.weight = 1;
    } else if (ringHit) {
      e.weight = 0;
      continue;
    } else {
      e.weight = 1 / d1;
    }
    const double d2 = angleDistance(e.shotAngle, shotAngle, false);
    if (d2 < kExact) {
      if (!shotHit) {
        for (int32_t j = 0; j < i; ++j) entries[j].weight = 0;
        shotHit = true;
      }
    } else if (shotHit) {
      e.weight = 0;
    } else {
      // Entries 10 and 30 degrees off in ring and both 5 off in shot get 1/50 and 1/150, which the
      // division below turns into 0.75 and 0.25.
      e.weight *= 1 / d2;
    }
  }
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += entries[i].weight;
  // Distances are at most 180, so a single non-zero weight is at least 1/32400 and passes; the
  // test fails when all weights are 0.
  if (sum > kExact) {
    for (int32_t i = 0; i < n; ++i) entries[i].weight /= sum;
  }
}

// Exchanges ownership of the shots without copying them. A field added to AngleObject has to be
// swapped here too, or sorting would separate it from its entry.
void swapAngleObjects(AngleObject& a, AngleObject& b) {
  std::swap(a.shotAngle, b.shotAngle);
  std::swap(a.ringAngle, b.ringAngle);
  std::swap(a.weight, b.weight);
  std::swap(a.shot, b.shot);
}

// Selection sort by ring, then shot, with empty slots last: (20, 5), empty, (10, 7), (10, 3)
// becomes (10, 3), (10, 7), (20, 5), empty.
void sortAngleObjects(AngleObject* entries, int32_t n) {
  for (int32_t i = 0; i + 1 < n; ++i) {
    int32_t best = i;
    for (int32_t j = i + 1; j < n; ++j) {
      const AngleObject& c = entries[best];
      const AngleObject& e = entries[j];
      if (e.shot && (!c.shot || e.ringAngle < c.ringAngle ||
                     (e.ringAngle == c.ringAngle && e.shotAngle < c.shotAngle))) {
        best = j;
      }
    }
    if (best != i) swapAngleObjects(entries[i], entries[best]);
  }
}

}  // namespace QELrender

bool AngleObject::angleObjectsGet(const QELapi::ParamList& channel, int32_t* step, double ringAngle,
                                  double shotAngle, int32_t nRings, int32_t nShots, AngleObject* entries) {
  return QELbase::noThrow(false, [&] {
    // The caller provides nRings * nShots entries. Clearing them all first means that slots which
    // find no shot read as empty.
    for (int32_t i = 0; i < nRings * nShots; ++i) {
      entries[i].shotAngle = entries[i].ringAngle = 0;
      entries[i].shot.reset();
    }
    *step = QELrender::nearestTimeStep(*step, channel);
    // The caller's step has already been replaced by the chosen one, and stays so even if a lookup
    // below fails.
    TLabel stepName("");
    stepName.appendFormat("%d", *step);
    const auto stepParam = childCopy(channel, stepName);
    // Points at the object that stepParam owns, so stepParam has to live as long as the list is
    // used; ringParam and ringList are tied in the same way.
    const QELapi::ParamList* stepList = ParamList::asList(stepParam.get());
    if (!stepList) return missing("timeStepList", stepName, channel);
    QELbase::Vector<double> rings(size_t(std::max(nRings, 0)));
    const int32_t nRing = QELrender::nearestAngleNames(*stepList, ringAngle, nRings, rings.data());
    for (int32_t r = 0; r < nRing; ++r) {
      const TLabel ringName = labelOf(rings[size_t(r)]);
      const auto ringParam = childCopy(*stepList, ringName);
      const QELapi::ParamList* ringList = ParamList::asList(ringParam.get());
      if (!ringList) return missing("ringList", ringName, *stepList);
      QELbase::Vector<double> shots(size_t(std::max(nShots, 0)));
      const int32_t nShot = QELrender::nearestAngleNames(*ringList, shotAngle, nShots, shots.data());
      for (int32_t s = 0; s < nShot; ++s) {
        const TLabel shotName = labelOf(shots[size_t(s)]);
        auto copy = childCopy(*ringList, shotName);
        if (!copy) return missing("angled shot", shotName, *ringList);
        // Rows are nShots wide whatever nShot is: with nShots = 2, ring 1 starts at entry 2 even
        // if ring 0 had one shot and entry 1 stays empty.
        AngleObject& e = entries[r * nShots + s];
        e.shotAngle = shots[size_t(s)];
        e.ringAngle = rings[size_t(r)];
        e.shot = std::move(copy);
      }
    }
    return true;
  });
}
