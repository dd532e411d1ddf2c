// The type registry: type code to keyword and back, creation of an empty
// object for a type code, and the ordering of two parameters.
//
// The base library builds its own types; every other type comes from
// factory functions that higher layers (the API object, a content-client
// root, a host) register. Registration may happen while other threads create
// and compare: those read a snapshot of the lists, so a function removed
// meanwhile may still be called once by a reader that took the snapshot
// before the removal.
#pragma once

#include <cstdint>

#include "base/TLabel.h"
#include "qel/Object.h"

namespace QELbase {

using ParamTypeCode = int32_t;

// Codes of the base library's own types and of the creation-only codes that
// text keywords give.
inline constexpr ParamTypeCode kTypeNull = 0;
inline constexpr ParamTypeCode kTypeBool = 1;
inline constexpr ParamTypeCode kTypeChar = 2;
inline constexpr ParamTypeCode kTypeUChar = 3;
inline constexpr ParamTypeCode kTypeShort = 4;
inline constexpr ParamTypeCode kTypeUShort = 5;
inline constexpr ParamTypeCode kTypeInt = 6;
inline constexpr ParamTypeCode kTypeUInt = 7;
inline constexpr ParamTypeCode kTypeFloat = 8;
inline constexpr ParamTypeCode kTypeDouble = 9;
inline constexpr ParamTypeCode kTypeString = 11;
inline constexpr ParamTypeCode kTypeId = 18;
inline constexpr ParamTypeCode kTypeParamArray = 20;
inline constexpr ParamTypeCode kTypeByteArray = 21;
inline constexpr ParamTypeCode kTypeTransformMatrix = 31;
inline constexpr ParamTypeCode kTypeParamArrayOld = 10004;
inline constexpr ParamTypeCode kTypeMeshBuilder = 100002;
inline constexpr ParamTypeCode kTypeTextureMeshBuilder = 100003;
inline constexpr ParamTypeCode kTypeCurrentDate = 100004;

// A new parameter for the code, owned by the caller, or null when the
// function does not make that type.
using TypeFactory = QELapi::Param* (*)(int32_t typeCode);
// Negative when a sorts before b, positive after, 0 when equal or when the
// function does not handle the pair.
using CompareFunction = int32_t (*)(const QELapi::Param* a, const QELapi::Param* b);

class Types {
 public:
  // The keyword of a code as a view of a constant text; "NO_TYPE_NAME" when
  // the code has none (every negative code among them).
  static TLabelArg typeName(int32_t typeCode);
  // The code of a keyword in either encoding, compared exactly (case, whole
  // text); -1 when the table has none.
  static int32_t typeId(TLabelArg keyword);

  // A new empty object, owned by the caller, or null. Built-in codes never
  // reach the registered factories, even when their allocation fails; other
  // codes go to the factories, oldest registration first, and the first
  // non-null answer wins.
  static QELapi::Param* create(int32_t typeCode);
  // create of typeId(keyword): an unknown keyword asks the factories for -1.
  static QELapi::Param* createByName(TLabelArg keyword);

  // Null sorts first, then objects by signed type code, then by value for
  // the built-in types; other types go to the registered compare functions,
  // oldest first, and the first non-zero answer wins (0 when none answers).
  static int32_t compare(const QELapi::Param* a, const QELapi::Param* b);

  // add appends (a function may stand more than once); remove erases the
  // first equal entry and does nothing when there is none.
  static void registerFactory(TypeFactory factory, bool add);
  static void registerCompare(CompareFunction compare, bool add);
};

}  // namespace QELbase
