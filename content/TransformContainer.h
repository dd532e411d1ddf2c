// TransformContainer: the part of every component and instance that turns
// named transform parameters into numbers, vectors, animation frames, seeded
// random values, matrices, pivots and colour transforms.
//
// It stores no values: every read resolves the name to the control that
// supplies it (through transformNames, a map from parameter names to control
// keys that the derived classes fill) and evaluates that control's current
// value, so each result follows the user's current settings.
//
// Sub-parameters of a name N are "N word" (N "rand seed", "function",
// "factor", ...) and numbered "N word i" from 0 up to the first missing one;
// the "use N" switch, when an int 0, makes N absent. Aliases (a string value
// naming another parameter, "/..." on the instance) are followed to a fixed
// depth and never into a name that is being read already: such a read
// counts as absent.
//
// The search-up flag that travels with a name asks the enclosing containers
// (parent component, then the instance) for a name this one cannot resolve.
// No locks: the container runs inside its instance's locking.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "base/TransformMatrix.h"
#include "paramtree/Vector.h"

class ColorMask;
class ColorTransform;
class Control;
class HashedParamList;

class Instance;

class TransformContainer {
 public:
  // Alias hops a read follows before it counts as absent.
  static constexpr int32_t kMaxAliasDepth = 32;

  TransformContainer();
  TransformContainer(const TransformContainer&) = delete;
  TransformContainer& operator=(const TransformContainer&) = delete;

  // The pivot of the named mesh (the current one for an empty name) in this
  // container's frame; the zero vector here.
  virtual Vector* getMeshPivot(Vector* out, TLabelArg meshName);
  virtual ~TransformContainer();
  // Recomputes the "pivot direction" and "pivot distance" controls from the
  // host's answer for the pivot under the outer transforms; true when either
  // changed by more than 1e-7. A singular transform puts both back: false.
  virtual bool updatePivot(const QELbase::TransformMatrix& outer, const QELbase::TransformMatrix& outerLeaf,
                           bool edit);
  // A new mask (the caller deletes it) with the set's mask entries.
  virtual ColorMask* getColorMask(bool back, int32_t set);
  // A new colour transform (the caller deletes it) with the pairs of every
  // set up to highestIndex and beyond while sets exist.
  virtual ColorTransform* getColorTransform(bool back, int32_t highestIndex);
  // The composed colour matrix of the set's steps (identity without any);
  // *exists tells whether a step was applied.
  virtual QELbase::TransformMatrix* getColorMatrix(QELbase::TransformMatrix* out, bool back, int32_t set,
                                                   bool* exists);
  // The control that supplies the name, borrowed; null for none.
  virtual Control* findControl(TLabelArg name, bool searchUp) = 0;
  // False only when findControl finds nothing for any name that begins
  // with the prefix (it looks where findControl looks).
  virtual bool mayFindNamesStarting(TLabelArg prefix, bool searchUp);
  virtual Control* getParamControl(TLabelArg name, bool searchUp);
  // The value of the instance's control with exactly this key, borrowed.
  virtual QELapi::Param* getControlValue(TLabelArg key) = 0;
  // The owning instance; null while there is none.
  virtual Instance* getInstance() = 0;
  // Applies the name's seed, functions, power, factors, terms and limits to
  // the value in place; reads only the name's sub-parameters.
  virtual void evaluateTransformFunction(TLabelArg name, bool searchUp, double* value);
  // The stored real of the name (numbers, "vector angle" texts, aliases);
  // false leaves *out unchanged.
  virtual bool getBaseReal(TLabelArg name, bool searchUp, double* out);
  // The full real: a frame for names ending in "time", else the base value
  // through the function chain; false leaves *out unchanged.
  virtual bool getReal(TLabelArg name, bool searchUp, double* out);
  // A new matrix (the caller deletes it) of the named mesh; null here.
  virtual QELbase::TransformMatrix* getMeshTransform(TLabelArg meshName, bool edit);
  // The numbered "geo transform i" (leaf: "leaf geo transform i") steps from
  // 0 up to the first missing kind, each applied after the ones before; the
  // plain transform ends with getMeshTransform of the current mesh.
  virtual QELbase::TransformMatrix* getTransformMatrix(QELbase::TransformMatrix* out, bool leaf, bool edit);
  // The value parameter that supplies the name, borrowed; null when absent.
  virtual QELapi::Param* getParamValue(TLabelArg name, bool searchUp);
  // The vector with its factors, terms and per-axis functions; false leaves
  // *out unchanged.
  virtual bool getVector(TLabelArg name, bool searchUp, Vector* out);
  // Converts the value to the supplying control's value type (integers as
  // roundToInt rounds, saturated to the type) and sets it when
  // the control is enabled; true when the control holds a number, enabled
  // or not, or an alias whose target succeeds.
  virtual bool setReal(TLabelArg name, double value);

  // (outer × plain) × (outerLeaf × leaf): where this container's mesh lands.
  QELbase::TransformMatrix fullTransform(const QELbase::TransformMatrix& outer,
                                         const QELbase::TransformMatrix& outerLeaf, bool edit);
  // The inverse of m; false when it has none with finite entries.
  static bool invertTransform(const QELbase::TransformMatrix& m, QELbase::TransformMatrix* out);
  // The animation frame of time step t among frameCount frames (a count
  // below 1 counts as 1), from the "cycle" and "ping pong" settings.
  int32_t getFrame(int32_t t, int32_t frameCount);
  // Appends the message to the error log when the owning instance is bound
  // to an API object; nothing otherwise.
  void logError(TLabelArg format, ...);
  void logErrorV(TLabelArg format, va_list args);

  // The map from transform parameter names to control keys (type 11
  // strings), owned.
  HashedParamList& transformNames() { return *m_transformNames; }
  const HashedParamList& transformNames() const { return *m_transformNames; }
  // The key bound to the name in the map, or null.
  const TLabel* keyForName(TLabelArg name) const;
  // False only when keyForName gives null for every name beginning with the prefix.
  bool mayBindNamesStarting(TLabelArg prefix) const;
  // Binds the name to the key: a string held under the name takes the key's
  // text; an absent name gets a new string. Another kind of entry stays.
  void bindName(TLabelArg name, TLabelArg key);

  // Whole number of a real: truncated toward zero, one more when the
  // dropped part is at least a half (negatives therefore only truncate),
  // saturated to the int32 range; NaN gives 0.
  static int32_t roundToInt(double value);

 private:
  class AliasGuard;
  // The container an alias text names: the instance's for "/...", else this.
  TransformContainer* aliasTarget(const TLabel& text);
  // read(target) on the alias's container, unless the alias is one hop too
  // many or already being followed on this thread: false then.
  template <class Read>
  bool followAlias(const TLabel& text, Read&& read);
  // Applies step index of the plain or leaf chain to m; false when the
  // step has no kind, which ends the chain.
  bool applyStep(QELbase::TransformMatrix* m, bool leaf, int32_t index);
  bool vectorAngle(const TLabel& text, bool searchUp, double* out);
  bool storedVector(TLabelArg name, bool searchUp, Vector* out);
  double product(TLabelArg name, const char* word, bool searchUp, double initial);
  double sum(TLabelArg name, const char* word, bool searchUp);
  void applyFunctions(TLabelArg name, bool searchUp, double* value);
  int32_t frameSetting(const char* name, int32_t absent);

  HashedParamList* m_transformNames;
};
