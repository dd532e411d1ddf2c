// The colour parameters of a container: numbered colour steps composed into
// one colour matrix per set, mask entries per set, and the transform that
// gathers every set. Colours are on the 0..255 scale; every read ignores the
// enclosing containers.
#include <cmath>

#include "base/Allocation.h"
#include "base/Types.h"
#include "content/TransformContainer.h"
#include "render/ColorMask.h"
#include "render/ColorTransform.h"

namespace {

// Turns that bring the grey axis (1, 1, 1) onto the third axis and back.
constexpr double kGreyTilt = 54.7357;

enum class Step { luminosity, contrast, saturation, hue, red, green, blue, blend };

// The kind word does two jobs: it is the text a "color transform" entry has to hold, and the word
// under which getColorMatrix reads that step's amount.
struct StepWords {
  const char* kind;
  Step step;
  const char* colour;  // null for steps without a colour
};

constexpr StepWords kSteps[] = {
    {"luminosity", Step::luminosity, nullptr}, {"contrast", Step::contrast, "contrast base"},
    {"saturation", Step::saturation, nullptr}, {"hue", Step::hue, nullptr},
    {"color red", Step::red, nullptr},         {"color green", Step::green, nullptr},
    {"color blue", Step::blue, nullptr},       {"color blend", Step::blend, "color blend color"},
};

// "word i" of set 0, "word (k - 1) i" of a later set; "back word ..." for
// the back side.
TLabel setName(bool back, const char* word, int32_t set, int32_t i) {
  // Set 2, i 3 and the word "hue" give "hue 1 3", or "back hue 1 3" for the back side; set 0
  // leaves the prefix empty and gives "hue 3".
  TLabel prefix;
  if (set >= 1) prefix.format("%d ", set - 1);
  TLabel out;
  out.format("%s%s %Ts%d", back ? "back " : "", word, &prefix, i);
  return out;
}

// The pointer is borrowed from the parameter. Checking the type code is what makes the cast valid,
// so a value of another type counts as absent.
const TLabel* storedText(TransformContainer& c, TLabelArg name) {
  const QELapi::Param* p = c.getParamValue(name, false);
  return p && p->typeCode() == uint32_t(QELbase::kTypeString) ? static_cast<const TLabel*>(p) : nullptr;
}

// False leaves rgb as it was. A stored (1, 0.5, 0) comes out as (255, 127.5, 0), while (2, 0, 0)
// has a component above 1 and stays as it is.
bool storedColour(TransformContainer& c, TLabelArg name, double* rgb) {
  const QELapi::Param* p = c.getParamValue(name, false);
  if (!p || p->typeCode() != Vector::kTypeCode) return false;
  static_cast<const QELapi::Vector*>(p)->get(&rgb[0], &rgb[1], &rgb[2]);
  // Colours may be given on 0..1: only a component above 1 says 0..255.
  if (!(rgb[0] > 1.0 || rgb[1] > 1.0 || rgb[2] > 1.0))
    for (int32_t j = 0; j < 3; ++j) rgb[j] *= 255.0;
  return true;
}

const StepWords* stepOf(const TLabel& kind) {
  for (const StepWords& words : kSteps)
    if (kind == words.kind) return &words;
  return nullptr;
}

// The factor of a contrast or saturation amount: 1 at 0, 16 at 1, 0 at -1.
double spreadFactor(double a) { return a > 0.0 ? std::pow(16.0, std::pow(a, std::pow(2.0, a))) : a + 1.0; }

// The tilt, the turn and the reverse tilt are added in that order, so what turn does about the
// third axis acts about the grey diagonal. Without the closing tilt every colour would stay
// rotated.
void aroundGrey(QELbase::TransformMatrix& s, const auto& turn) {
  s.rotate(1.0, -1.0, 0.0, kGreyTilt);
  turn();
  s.rotate(1.0, -1.0, 0.0, -kGreyTilt);
}

// The amount a is 0 for no change in every step. The colour c is read by contrast and blend alone;
// the other steps get three zeros.
QELbase::TransformMatrix stepMatrix(Step step, double a, const double* c) {
  QELbase::TransformMatrix s;
  s.identity();
  const double shift = 255.0 * a;
  switch (step) {
    case Step::luminosity:
      s.translate(shift, shift, shift);
      break;
    case Step::red:
      s.translate(shift, 0.0, 0.0);
      break;
    case Step::green:
      s.translate(0.0, shift, 0.0);
      break;
    case Step::blue:
      s.translate(0.0, 0.0, shift);
      break;
    // Scaling by k and then adding (1 - k) times the base keeps the base colour fixed. With a = 1,
    // k is 16 and a base of 100 gives 1600 - 1500 = 100; with a = -1, k is 0 and every colour
    // lands on the base.
    case Step::contrast: {
      const double k = spreadFactor(a);
      s.scale(k, k, k);
      s.translate((1.0 - k) * c[0], (1.0 - k) * c[1], (1.0 - k) * c[2]);
      break;
    }
    // The third axis, which is grey here, keeps its scale of 1, so only the distance from grey
    // changes. At a = -1 that distance becomes 0.
    case Step::saturation: {
      const double k = spreadFactor(a);
      aroundGrey(s, [&] { s.scale(k, k, 1.0); });
      break;
    }
    // An amount of 1 is half a turn, so 0.5 turns the colours by 90 degrees about grey.
    case Step::hue:
      aroundGrey(s, [&] { s.rotate(0.0, 0.0, 1.0, 180.0 * a); });
      break;
    // A weighted mean: with a = 0.25 and a blend colour of 200, a component of 100 becomes 75 + 50
    // = 125.
    case Step::blend:
      s.scale(1.0 - a, 1.0 - a, 1.0 - a);
      s.translate(a * c[0], a * c[1], a * c[2]);
      break;
  }
  return s;
}

// Unlike storedColour, this scales by 255 without looking at the size of the components, so mask
// vectors are taken as 0..1.
ColorMask::Color maskColour(const Vector& v) {
  ColorMask::Color out;
  out.setFromVector(255.0 * v.getX(), 255.0 * v.getY(), 255.0 * v.getZ());
  return out;
}

}  // namespace

QELbase::TransformMatrix* TransformContainer::getColorMatrix(QELbase::TransformMatrix* out, bool back, int32_t set,
                                                             bool* exists) {
  out->identity();
  *exists = false;
  for (int32_t i = 0;; ++i) {
    // Kinds are always the front words, on the back side too.
    const TLabel* kind = storedText(*this, setName(back, "color transform", set, i));
    if (!kind) return out;
    const StepWords* words = stepOf(*kind);
    // An unknown kind, a missing amount or a missing colour skips this step only. The chain ends
    // solely where storedText finds no kind.
    if (!words) continue;
    double a = 0.0;
    if (!getReal(setName(back, words->kind, set, i), false, &a)) continue;
    double c[3] = {0.0, 0.0, 0.0};
    if (words->colour && !storedColour(*this, setName(back, words->colour, set, i), c)) continue;
    // The new step stands on the left of the product and therefore acts after the steps gathered
    // so far; swapping the two would reverse the chain.
    const QELbase::TransformMatrix s = stepMatrix(words->step, a, c);
    *out = s.product(*out);
    *exists = true;
  }
}

ColorMask* TransformContainer::getColorMask(bool back, int32_t set) {
  QELbase::Owned<ColorMask> mask(QEL_NEW ColorMask());
  for (int32_t j = 0;; ++j) {
    const TLabel* type = storedText(*this, setName(back, "color mask type", set, j));
    if (!type) return mask.release();
    Vector target;
    // A target is required and ends the list when missing, just as a missing type does. The
    // entries gathered before it are still returned.
    if (!getVector(setName(back, "color mask target", set, j), false, &target)) return mask.release();
    Vector range(0.0, 0.0, 0.0);
    Vector taper(0.0, 0.0, 0.0);
    // Range and taper are optional: getVector leaves its output alone on failure, so the zeros set
    // above stand.
    getVector(setName(back, "color mask range", set, j), false, &range);
    getVector(setName(back, "color mask taper", set, j), false, &taper);
    if (*type == "hsl")
      mask->addHSV(maskColour(target), maskColour(range), maskColour(taper));
    else if (*type == "rgb")
      mask->addRGB(maskColour(target), maskColour(range), maskColour(taper));
  }
}

ColorTransform* TransformContainer::getColorTransform(bool back, int32_t highestIndex) {
  QELbase::Owned<ColorTransform> transform(QEL_NEW ColorTransform());
  // Gaps are allowed up to highestIndex. With highestIndex 3, a missing set 1 is passed over and
  // sets 2 and 3 are still tried; from set 4 on, the first one without an applied step ends the
  // search.
  for (int32_t i = 0;; ++i) {
    QELbase::TransformMatrix matrix;
    bool exists = false;
    getColorMatrix(&matrix, back, i, &exists);
    if (exists) {
      const QELbase::Owned<ColorMask> mask(getColorMask(back, i));
      transform->setPair(i, matrix, *mask);
    } else if (i > highestIndex) {
      return transform.release();
    }
  }
}
