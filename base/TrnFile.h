// TRN transform files: named components, each the word "Component", its
// name (a word or a quoted string) and a body up to the next "Component" or
// the end of the file, holding any of
//
//   Rotation 9 reals            PlanarRotation 9 reals      (rows 0 to 2)
//   Translation 3 reals         PlanarTranslation 3 reals   (x, y, z)
//   Scale 3 reals               PlanarScale 3 reals         (x, y, z)
//
// A key of the other variant and any other word are skipped one word at a
// time; a key given again replaces its earlier values; a missing key leaves
// its part at the identity. The text is read through the token stream, so
// its comments, quoting and encodings apply.
#pragma once

#include <cstdint>

namespace QELbase {

class TokenStream;
class TransformMatrix;

class TrnFile {
 public:
  // Reads the body of the component that the stream stands in (right after
  // its name, where Creator::openComponent leaves it) and sets out to T·R·S
  // (scale first, then rotation, then translation) from the planar or the
  // plain keys. False, with out unchanged, when a value is not a real or
  // the text cannot be read; the stream has reported the cause.
  static bool readComponent(TokenStream& in, bool planar, TransformMatrix& out);

  // Reads up to count reals with reporting on and returns how many were
  // read. The end of the input, which the stream itself passes over in
  // silence, is reported as a missing real too, so every failure of a
  // transform text is explained.
  static int32_t readReals(TokenStream& in, double* values, int32_t count);
};

}  // namespace QELbase
