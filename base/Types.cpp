#include "base/Types.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/ByteArray.h"
#include "base/IdString.h"
#include "base/ParamArray.h"
#include "base/PrimParam.h"
#include "base/TransformMatrix.h"
#include "qel/ID.h"
#include "qel/PrimP.h"

namespace QELbase {
namespace {

struct KeywordCode {
  std::string_view keyword;
  int32_t code;
};

// Keyword to the code that a text reader creates. Several rows give codes
// that differ from the stored forms' (list 59, mesh 100002, ...). "NULL"
// names code 0 but is no keyword: a text reader never creates code 0.
constexpr KeywordCode kKeywords[] = {
    {"bool", 1},
    {"char", 2},
    {"uchar", 3},
    {"short", 4},
    {"ushort", 5},
    {"int", 6},
    {"uint", 7},
    {"float", 8},
    {"double", 9},
    {"string", 11},
    {"mlist", 12},
    {"mesh", kTypeMeshBuilder},
    {"texture", 16},
    {"list", 59},
    {"id", 18},
    {"parray", 20},
    {"textureMesh", kTypeTextureMeshBuilder},
    {"null", 30},
    {"transformMatrix", 31},
    {"bitmap", 32},
    {"static", 33},
    {"listbox", 34},
    {"combobox", 35},
    {"button", 36},
    {"checkbox", 37},
    {"textedit", 76},
    {"intedit", 39},
    {"realedit", 40},
    {"slider", 41},
    {"rollout", 63},
    {"vector", 45},
    {"constantcontrol", 46},
    {"fileChooser", 49},
    {"symlink", 50},
    {"imageControl", 66},
    {"filter", 55},
    {"time", 75},
    {"tvertList", 70},
    {"textureMeshList", 70},
    {"textureList", 70},
    {"currDateStr", kTypeCurrentDate},
    {"project", 10054},
    {"downloadQueue", 10066},
    {"bulletin", 10073},
    {"permgroup", 10076},
    {"ReportConnections", 10083},
    {"ReportInstall", 10084},
    {"ReportSelection", 10086},
};

struct CodeName {
  int32_t code;
  const char* keyword;
};

// Code to the keyword it prints under; objects stored under any code of a
// row print under that row's keyword.
constexpr CodeName kNames[] = {
    {0, "NULL"},
    {1, "bool"},
    {2, "char"},
    {3, "uchar"},
    {4, "short"},
    {5, "ushort"},
    {6, "int"},
    {7, "uint"},
    {8, "float"},
    {9, "double"},
    {11, "string"},
    {12, "mlist"},
    {13, "mesh"},
    {16, "texture"},
    {17, "list"},
    {18, "id"},
    {20, "parray"},
    {22, "list"},
    {26, "textureMesh"},
    {30, "null"},
    {31, "transformMatrix"},
    {32, "bitmap"},
    {33, "static"},
    {34, "listbox"},
    {35, "combobox"},
    {36, "button"},
    {37, "checkbox"},
    {38, "textedit"},
    {39, "intedit"},
    {40, "realedit"},
    {41, "slider"},
    {42, "rollout"},
    {43, "bitmap"},
    {45, "vector"},
    {46, "constantcontrol"},
    {49, "fileChooser"},
    {50, "symlink"},
    {54, "imageControl"},
    {55, "filter"},
    {58, "imageControl"},
    {59, "list"},
    {63, "rollout"},
    {66, "imageControl"},
    {70, "list"},
    {75, "time"},
    {76, "textedit"},
    {80, "mesh"},
    {10054, "project"},
    {10066, "downloadQueue"},
    {10073, "bulletin"},
    {10076, "permgroup"},
    {10083, "ReportConnections"},
    {10084, "ReportInstall"},
    {10086, "ReportSelection"},
};

constexpr const char* kNoTypeName = "NO_TYPE_NAME";

// The built-in types. A class of the base library joins by adding its row
// here; its code then never reaches the registered factories.
QELapi::Param* makeString() { return QEL_NEW_NOTHROW TLabel(); }
QELapi::Param* makeId() { return QEL_NEW_NOTHROW IdString(); }

struct BuiltInType {
  int32_t code;
  QELapi::Param* (*make)();
};

constexpr BuiltInType kBuiltInTypes[] = {
    {kTypeString, &makeString},
    {kTypeId, &makeId},
    {kTypeParamArray, &newParamArray},
    {kTypeByteArray, &newByteArray},
    {kTypeTransformMatrix, &newTransformMatrix},
    {kTypeParamArrayOld, &newParamArray},
    {kTypeCurrentDate, &makeString},
};

// Value orderings of the built-in types, for two objects of the row's code.
int32_t compareEqual(const QELapi::Param*, const QELapi::Param*) { return 0; }

// Code 11 is the string interface by contract, so the host-visible
// comparison is safe even for a string that a host made.
int32_t compareStrings(const QELapi::Param* a, const QELapi::Param* b) {
  const auto* left = static_cast<const QELapi::TString*>(a);
  const auto* right = static_cast<const QELapi::TString*>(b);
  return left->compare(QELapi::TextRef(*right), false, -1, 0, 0);
}

// Codes 1 to 9 are the primitive value interfaces by contract; As is the
// width and signedness in which their values order. Floating values compare
// with < and >, so a NaN on either side compares equal.
template <class T, class As>
int32_t comparePrims(const QELapi::Param* a, const QELapi::Param* b) {
  const auto x = static_cast<As>(static_cast<const QELapi::PrimP<T>*>(a)->value());
  const auto y = static_cast<As>(static_cast<const QELapi::PrimP<T>*>(b)->value());
  return y > x ? -1 : (x > y ? 1 : 0);
}

// Length first, then the bytes; through the host-visible interface.
int32_t compareIds(const QELapi::Param* a, const QELapi::Param* b) {
  return static_cast<const QELapi::ID*>(a)->compare(*static_cast<const QELapi::ID*>(b));
}

struct BuiltInCompare {
  int32_t code;
  CompareFunction compare;
};

constexpr BuiltInCompare kBuiltInCompares[] = {
    {kTypeNull, &compareEqual},
    {kTypeBool, &comparePrims<bool, uint8_t>},
    {kTypeChar, &comparePrims<char, int8_t>},
    {kTypeUChar, &comparePrims<unsigned char, uint8_t>},
    {kTypeShort, &comparePrims<short, int16_t>},
    {kTypeUShort, &comparePrims<unsigned short, uint16_t>},
    {kTypeInt, &comparePrims<int, int32_t>},
    {kTypeUInt, &comparePrims<unsigned int, uint32_t>},
    {kTypeFloat, &comparePrims<float, float>},
    {kTypeDouble, &comparePrims<double, double>},
    {kTypeString, &compareStrings},
    {kTypeId, &compareIds},
};

// A process-wide ordered list of functions. Readers take a snapshot under
// the lock and call the functions outside it, so a function may itself
// create or compare, and may register or remove functions.
template <class Function>
class FunctionList {
 public:
  using List = Vector<Function>;

  std::shared_ptr<const List> snapshot() {
    std::lock_guard lock(m_mutex);
    return m_list;
  }

  void change(Function function, bool add) {
    std::lock_guard lock(m_mutex);
    if (add) {
      auto next = std::allocate_shared<List>(HookAllocator<List>());
      if (m_list) *next = *m_list;
      next->push_back(function);
      m_list = std::move(next);
      return;
    }
    if (!m_list) return;
    const auto found = std::find(m_list->begin(), m_list->end(), function);
    if (found == m_list->end()) return;
    auto next = std::allocate_shared<List>(HookAllocator<List>(), *m_list);
    next->erase(next->begin() + (found - m_list->begin()));
    // The list exists only while it has entries.
    m_list = next->empty() ? nullptr : std::move(next);
  }

 private:
  std::mutex m_mutex;
  std::shared_ptr<const List> m_list;
};

FunctionList<TypeFactory>& factories() {
  static FunctionList<TypeFactory> list;
  return list;
}

FunctionList<CompareFunction>& compares() {
  static FunctionList<CompareFunction> list;
  return list;
}

// Exact comparison of a string in either encoding with an 8-bit keyword.
bool equalsKeyword(const TLabel& text, std::string_view keyword) {
  const void* data = text.data();
  if (!data) return false;
  std::size_t i = 0;
  if (text.encoding() == QELapi::kNarrow) {
    const auto* chars = static_cast<const unsigned char*>(data);
    for (; i < keyword.size(); ++i) {
      if (chars[i] != static_cast<unsigned char>(keyword[i])) return false;
    }
    return chars[i] == 0;
  }
  if (text.encoding() == QELapi::kWide) {
    const auto* units = static_cast<const char16_t*>(data);
    for (; i < keyword.size(); ++i) {
      if (units[i] != static_cast<unsigned char>(keyword[i])) return false;
    }
    return units[i] == 0;
  }
  return false;
}

int32_t sign(int64_t difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

}  // namespace

TLabelArg Types::typeName(int32_t typeCode) {
  for (const CodeName& row : kNames) {
    if (row.code == typeCode) return TLabelArg(row.keyword);
  }
  return TLabelArg(kNoTypeName);
}

int32_t Types::typeId(TLabelArg keyword) {
  for (const KeywordCode& row : kKeywords) {
    if (equalsKeyword(keyword, row.keyword)) return row.code;
  }
  return -1;
}

QELapi::Param* Types::create(int32_t typeCode) {
  if (typeCode >= kTypeBool && typeCode <= kTypeDouble) return QELparam::createPrimParam(typeCode);
  for (const BuiltInType& row : kBuiltInTypes) {
    if (row.code == typeCode) return row.make();
  }
  const auto list = factories().snapshot();
  if (!list) return nullptr;
  for (const TypeFactory factory : *list) {
    if (QELapi::Param* made = factory(typeCode)) return made;
  }
  return nullptr;
}

QELapi::Param* Types::createByName(TLabelArg keyword) { return create(typeId(keyword)); }

int32_t Types::compare(const QELapi::Param* a, const QELapi::Param* b) {
  if (!a) return b ? -1 : 0;
  if (!b) return 1;
  const auto codeA = static_cast<int32_t>(a->typeCode());
  const auto codeB = static_cast<int32_t>(b->typeCode());
  if (codeA != codeB) return sign(int64_t(codeA) - codeB);
  for (const BuiltInCompare& row : kBuiltInCompares) {
    if (row.code == codeA) return row.compare(a, b);
  }
  const auto list = compares().snapshot();
  if (!list) return 0;
  for (const CompareFunction function : *list) {
    if (const int32_t result = function(a, b)) return result;
  }
  return 0;
}

void Types::registerFactory(TypeFactory factory, bool add) { factories().change(factory, add); }

void Types::registerCompare(CompareFunction compare, bool add) { compares().change(compare, add); }

}  // namespace QELbase
