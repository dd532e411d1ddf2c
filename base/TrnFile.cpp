#include "base/TrnFile.h"

#include "base/TokenStream.h"
#include "base/TransformMatrix.h"

namespace QELbase {
namespace {

constexpr const char* kComponent = "Component";

struct Keys {
  const char* rotation;
  const char* translation;
  const char* scale;
};
constexpr Keys kPlainKeys = {"Rotation", "Translation", "Scale"};
constexpr Keys kPlanarKeys = {"PlanarRotation", "PlanarTranslation", "PlanarScale"};

bool equals(const TLabel& word, TLabelArg text) {
  return word.compare(QELapi::TextRef(text), false, -1, 0, 0) == 0;
}

}  // namespace

bool TrnFile::readComponent(TokenStream& in, bool planar, TransformMatrix& out) {
  const Keys& keys = planar ? kPlanarKeys : kPlainKeys;
  double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double translation[3] = {0, 0, 0};
  double scale[3] = {1, 1, 1};
  TLabel word;
  bool atNextComponent = false;
  const uint32_t errors = in.reportCount(TokenStream::kError);
  while (!atNextComponent && in.readToken(word)) {
    if (equals(word, kComponent)) {
      atNextComponent = true;
    } else if (equals(word, keys.rotation)) {
      if (readReals(in, rotation, 9) < 9) return false;
    } else if (equals(word, keys.translation)) {
      if (readReals(in, translation, 3) < 3) return false;
    } else if (equals(word, keys.scale)) {
      if (readReals(in, scale, 3) < 3) return false;
    }
  }
  // The words run out at the end of the input, or where the rest cannot be
  // read: an unterminated string or comment block ends the file like its
  // end does, but a reported error (a bad escape, a bad comment command)
  // fails the read.
  if (in.reportCount(TokenStream::kError) != errors) return false;

  TransformMatrix result;
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 3; ++j) result.set(i, j, rotation[i * 3 + j] * scale[j]);
    result.set(i, 3, translation[i]);
  }
  out = result;
  return true;
}

int32_t TrnFile::readReals(TokenStream& in, double* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t errors = in.reportCount(TokenStream::kError);
    if (in.readReal(values[i], true)) continue;
    if (in.reportCount(TokenStream::kError) == errors) {
      const TLabel end("EOF");
      in.report(TokenStream::kError, "Expected a real number, but got:  %Ts",
                static_cast<const QELapi::TString*>(&end));
    }
    return i;
  }
  return count;
}

}  // namespace QELbase
