// The transform steps a container composes, and the pivot the host points.
#include <cmath>

#include "base/Allocation.h"
#include "base/PrimParam.h"
#include "base/Types.h"
#include "content/Instance.h"
#include "content/TransformContainer.h"
#include "controls/Control.h"
#include "qel/ClientInstance.h"

namespace {

using QELbase::TransformMatrix;

constexpr double kTiny = 1e-7;

// Builds the parameter names of one step: for index 2, "rotate axis" becomes "rotate axis 2", or
// "leaf rotate axis 2" in the leaf chain.
class StepNames {
 public:
  StepNames(bool leaf, int32_t index) : m_prefix(leaf ? "leaf " : ""), m_index(index) {}
  TLabel of(const char* word) const {
    TLabel out;
    out.format("%s%s %d", m_prefix, word, m_index);
    return out;
  }

 private:
  const char* m_prefix;
  int32_t m_index;
};

// False leaves out untouched; updatePivot relies on this to keep zeros as the old direction when
// the control holds no vector.
bool vectorValue(const QELapi::Param* p, double* out) {
  if (!p || p->typeCode() != Vector::kTypeCode) return false;
  static_cast<const QELapi::Vector*>(p)->get(&out[0], &out[1], &out[2]);
  return true;
}

double length(const double* v) { return std::sqrt(TransformMatrix::dot(v, v)); }

// With a limit of 0 this asks whether the vector is anything but zero.
bool anyAbove(const double* v, double limit) {
  return std::fabs(v[0]) > limit || std::fabs(v[1]) > limit || std::fabs(v[2]) > limit;
}

// A control's value as a double or vector, for putting it back.
struct PivotControl {
  // Borrowed, and null when the name has no control. Both set calls then do nothing, so
  // updatePivot can treat direction and distance alike when just one exists.
  Control* control = nullptr;
  double old[3] = {0.0, 0.0, 0.0};

  void set(const double* v) const {
    if (!control) return;
    const Vector value(v[0], v[1], v[2]);
    control->setValueIfEnabled(&value);
  }
  // The argument type picks the overload: pass 0.0 for a distance, since a plain 0 would also
  // convert to a null pointer and be ambiguous.
  void set(double d) const {
    if (!control) return;
    const PrimParam<double> value(d);
    control->setValueIfEnabled(&value);
  }
};

double doubleOf(const QELapi::Param* p) {
  return p && p->typeCode() == uint32_t(QELbase::kTypeDouble) ? static_cast<const QELapi::PrimP<double>*>(p)->get()
                                                                : 0.0;
}

}  // namespace

// True means "go on", not "applied": a step with missing parameters or an unknown kind leaves m as
// it is and the chain continues with the next index.
bool TransformContainer::applyStep(TransformMatrix* m, bool leaf, int32_t index) {
  const StepNames names(leaf, index);
  const QELapi::Param* kindValue = getParamValue(names.of("geo transform"), false);
  if (!kindValue || kindValue->typeCode() != uint32_t(QELbase::kTypeString)) return false;
  const TLabel& kind = *static_cast<const TLabel*>(kindValue);
  double v[3];
  double amount = 0.0;
  TransformMatrix step;
  if (kind == "rotate") {
    if (!vectorValue(getParamValue(names.of("rotate axis"), false), v) ||
        !getReal(names.of("rotate angle"), false, &amount))
      return true;
    // A zero axis has no direction to normalize, so the first axis stands in for it.
    if (!anyAbove(v, 0.0)) v[0] = 1.0;
    TransformMatrix::normalize(v);
    m->rotate(v[0], v[1], v[2], amount);
  } else if (kind == "rotate by direction") {
    double direction[3], zero[3];
    if (!vectorValue(getParamValue(names.of("rotate axis"), false), v) ||
        !vectorValue(getParamValue(names.of("rotate direction"), false), direction) ||
        !vectorValue(getParamValue(names.of("rotate direction zero"), false), zero) || !anyAbove(direction, kTiny))
      return true;
    // The angle is the one that leads from the zero direction to the wanted one about the axis. A
    // direction within kTiny of zero gives no usable angle and was turned away above.
    m->rotate(v[0], v[1], v[2], TransformMatrix::angleBetween(zero, direction, v));
  } else if (kind == "scale") {
    if (!vectorValue(getParamValue(names.of("scale mask"), false), v) ||
        !getReal(names.of("scale magnitude"), false, &amount))
      return true;
    // The mask blends each axis between no scaling and the full magnitude: with magnitude 2, a
    // mask of 1 gives 2, 0.5 gives 1.5 and 0 gives 1. A mask outside 0..1 leaves its axis
    // unscaled.
    for (double& c : v) c = c >= 0.0 && c <= 1.0 ? amount * c + (1.0 - c) : 1.0;
    m->scale(v[0], v[1], v[2]);
  } else if (kind == "translate") {
    if (!vectorValue(getParamValue(names.of("translate direction"), false), v) ||
        !getReal(names.of("translate magnitude"), false, &amount))
      return true;
    // Only the direction of the vector counts, not its length: (0, 0, 5) with magnitude 2 moves by
    // 2.
    TransformMatrix::normalize(v);
    m->translate(v[0] * amount, v[1] * amount, v[2] * amount);
  } else if (kind == "transformMatrix") {
    const QELapi::Param* stored = getParamValue(names.of("transformMatrix"), false);
    if (stored && stored->typeCode() == TransformMatrix::kTypeCode)
      *m = static_cast<const TransformMatrix*>(stored)->product(*m);
  }
  return true;
}

TransformMatrix* TransformContainer::getTransformMatrix(TransformMatrix* out, bool leaf, bool edit) {
  out->identity();
  // The condition does the work; the body stays empty because applyStep changes out and reports
  // whether there was a step.
  for (int32_t i = 0; applyStep(out, leaf, i); ++i) {
  }
  if (leaf) return out;
  QELbase::Owned<TransformMatrix> stored(getMeshTransform("", edit));
  if (stored) *out = stored->product(*out);
  return out;
}

bool TransformContainer::invertTransform(const TransformMatrix& m, TransformMatrix* out) {
  const QELbase::Matrix inverse = m.inverse();
  if (inverse.isEmpty()) return false;
  out->setFromMatrix(inverse);
  // An inverse can exist and still hold overflowed entries, so each one is checked. By then out
  // has been written, so its content means nothing after false.
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j)
      if (!std::isfinite(out->get(i, j))) return false;
  return true;
}

// Both chains are evaluated afresh on each call, so control values set just before are taken into
// account, which updatePivot needs.
TransformMatrix TransformContainer::fullTransform(const TransformMatrix& outer, const TransformMatrix& outerLeaf,
                                                  bool edit) {
  TransformMatrix plain, leaf;
  getTransformMatrix(&plain, false, edit);
  getTransformMatrix(&leaf, true, edit);
  return outer.product(plain).product(outerLeaf.product(leaf));
}

bool TransformContainer::updatePivot(const TransformMatrix& outer, const TransformMatrix& outerLeaf, bool edit) {
  Instance* instance = getInstance();
  QELapi::ClientInstance* client = instance ? instance->getClientInstance() : nullptr;
  if (!client) return false;
  PivotControl direction{getParamControl("pivot direction", false)};
  PivotControl distance{getParamControl("pivot distance", false)};
  if (!direction.control && !distance.control) return false;
  const double zero[3] = {0.0, 0.0, 0.0};
  // The old values are saved and the controls set to zero before the transform is computed.
  // Otherwise steps that read these controls would feed the previous answer into the new one.
  if (direction.control) {
    vectorValue(direction.control->getValue(), direction.old);
    direction.set(zero);
  }
  if (distance.control) {
    distance.old[0] = doubleOf(distance.control->getValue());
    distance.set(0.0);
  }
  const TransformMatrix c = fullTransform(outer, outerLeaf, edit);
  TransformMatrix cInverse;
  if (!invertTransform(c, &cInverse)) {
    // A singular transform has no frame to take the answer into.
    direction.set(direction.old);
    distance.set(distance.old[0]);
    return false;
  }
  // The host is asked about the pivot where the full transform puts it, while its answer is
  // brought back through the inverse.
  Vector pivot;
  getMeshPivot(&pivot, "");
  double p[3] = {pivot.getX(), pivot.getY(), pivot.getZ()};
  c.transformPoint(p);
  double hostDistance = 0.0;
  double hostDirection[3] = {0.0, 0.0, 0.0};
  client->queryPivot(p[0], p[1], p[2], &hostDistance, hostDirection);
  double d[3] = {hostDirection[0], hostDirection[1], hostDirection[2]};
  double origin[3] = {0.0, 0.0, 0.0};
  // A direction must not pick up the inverse's translation, so the mapped origin is subtracted. If
  // the inverse moves by (5, 0, 0), the direction (1, 0, 0) maps to (6, 0, 0) and the difference
  // is (1, 0, 0) again.
  cInverse.transformPoint(d);
  cInverse.transformPoint(origin);
  for (int32_t i = 0; i < 3; ++i) d[i] -= origin[i];
  bool changed = false;
  if (direction.control) {
    // The comparison uses the saved values, because the controls themselves were set to zero
    // above.
    for (int32_t i = 0; i < 3; ++i) changed = changed || std::fabs(d[i] - direction.old[i]) > kTiny;
    direction.set(d);
  }
  // The distance is rescaled as the direction was: if the inverse halves lengths, 10 becomes 5. A
  // zero host direction offers no ratio, and the distance stays as the host gave it.
  if (anyAbove(hostDirection, kTiny)) hostDistance *= length(d) / length(hostDirection);
  if (distance.control) {
    changed = changed || std::fabs(hostDistance - distance.old[0]) > kTiny;
    distance.set(hostDistance);
  }
  return changed;
}
