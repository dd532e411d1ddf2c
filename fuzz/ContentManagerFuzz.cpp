// Opens arbitrary bytes as a content file through the content manager's C
// functions and reads everything they give: identifier, selection names,
// default project, preview colour and the metadata records of flags 1, 2
// and 4, then the keyword scan of the file's description; then, when that
// reading ends holding more blocks than it started with, once more without
// the model, to count the blocks. The oracle: every
// status is 0 or 0xFFFFFFFF; a failed call leaves its outputs zero; records
// carry only the documented types, with a text pointer exactly where a text
// type says so; each record's value, and each selection name, matches a
// model conversion of the entry it names (texts unit for unit), for current
// and old files alike; keywords are non-empty pieces of the description;
// everything handed out is given back (the hooks count it), and the file is
// unchanged.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/ContentManagerInterface.h"
#include "api/QELapiInternal.h"
#include "base/Allocation.h"
#include "base/Types.h"
#include "fuzz/FuzzSupport.h"
#include "paramtree/ParamList.h"
#include "qel/PrimP.h"

namespace {

namespace cm = contentManager;
using QELapi::MetadataRecord;

constexpr uint32_t kFailed = 0xFFFFFFFF;

void check(bool ok) {
  if (!ok) std::abort();
}

void checkStatus(uint32_t status) { check(status == 0 || status == kFailed); }

int64_t gLive = 0;
void* countedAllocate(uint64_t size, const char* file, int32_t line) {
  void* block = QELbase::defaultAllocate(size, file, line);
  if (block) ++gLive;
  return block;
}
void countedFree(void* block, const char* file, int32_t line) {
  if (block) --gLive;
  QELbase::defaultFree(block, file, line);
}

bool isTextType(uint32_t type) { return type == QELapi::kNarrowText || type == QELapi::kWideText; }

bool isValueType(uint32_t type) {
  switch (type) {
    case 0x1001:
    case 0x0001:
    case 0x1002:
    case 0x0002:
    case 0x1004:
    case 0x0004:
    case 0x3004:
    case 0x3008:
    case 0x4001:
    case 0x4002:
      return true;
    default:
      return false;
  }
}

// The value type a metadata entry's type code gives, as the table has it.
uint32_t modelType(uint32_t code) {
  switch (code) {
    case 2:
      return 0x1001;
    case 3:
      return 0x0001;
    case 4:
      return 0x1002;
    case 5:
      return 0x0002;
    case 6:
      return 0x1004;
    case 7:
      return 0x0004;
    case 8:
      return 0x3004;
    case 9:
      return 0x3008;
    default:
      return 0;
  }
}

template <class T>
bool sameNumber(const QELapi::Param& entry, const MetadataRecord& record) {
  const T expected = static_cast<const QELapi::PrimP<T>&>(entry).get();
  return std::memcmp(&expected, record.value.bytes, sizeof(T)) == 0;
}

// A handed-out text holds the string entry's units exactly, in its encoding.
bool sameText(const QELapi::Param& entry, uint32_t type, const void* text) {
  if (entry.typeCode() != 11 || !text) return false;
  const TLabel& label = static_cast<const TLabel&>(entry);
  const bool wide = label.encoding() == QELapi::kWide;
  if (type != (wide ? QELapi::kWideText : QELapi::kNarrowText)) return false;
  const size_t units = wide ? std::char_traits<char16_t>::length(static_cast<const char16_t*>(text))
                            : std::strlen(static_cast<const char*>(text));
  return units == size_t(label.length()) && std::memcmp(text, label.data(), units * (wide ? 2 : 1)) == 0;
}

bool valueMatches(const QELapi::Param& entry, const MetadataRecord& record) {
  switch (entry.typeCode()) {
    case 2:
      return sameNumber<char>(entry, record);
    case 3:
      return sameNumber<unsigned char>(entry, record);
    case 4:
      return sameNumber<short>(entry, record);
    case 5:
      return sameNumber<unsigned short>(entry, record);
    case 6:
      return sameNumber<int>(entry, record);
    case 7:
      return sameNumber<unsigned int>(entry, record);
    case 8:
      return sameNumber<float>(entry, record);
    case 9:
      return sameNumber<double>(entry, record);
    case 11:
      return sameText(entry, record.valueType, record.value.text);
    default:
      return false;
  }
}

// Named records of flags 1 and 2 come from "/metadata" entries of the same
// name, converted as the model converts them.
void checkNamedRecord(const QELapi::ParamList& metadata, const MetadataRecord& record) {
  TLabel name;
  name = record.nameType == QELapi::kWideText ? TLabel(static_cast<const char16_t*>(record.name))
                                              : TLabel(static_cast<const char*>(record.name));
  const QELbase::Owned<QELapi::Param> entry(
      metadata.getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&name)));
  check(entry != nullptr);
  const uint32_t code = entry->typeCode();
  check(code == 11 ? isTextType(record.valueType) : modelType(code) == record.valueType);
  check(valueMatches(*entry, record));
}

void checkRecords(void* handle, uint32_t flags, bool model) {
  uint32_t count = 7;
  MetadataRecord* records = reinterpret_cast<MetadataRecord*>(&count);
  const uint32_t status = cm::getMetadatas(handle, flags, &count, &records);
  checkStatus(status);
  if (status != 0) {
    check(count == 0 && records == nullptr);
    return;
  }
  check(records != nullptr);
  const QELbase::Owned<QELapi::Param> copy(
      model ? static_cast<QELapi::ParamList*>(handle)->getParam("/metadata") : nullptr);
  const QELapi::ParamList* metadata = ParamList::asList(copy.get());
  check(metadata != nullptr || !model);
  for (uint32_t i = 0; i < count; ++i) {
    const MetadataRecord& record = records[i];
    check(isValueType(record.valueType));
    check(record.nameType == 0 || isTextType(record.nameType));
    check((record.nameType == 0) == (record.name == nullptr));
    if (isTextType(record.valueType)) check(record.value.text != nullptr);
    // Nameless records are keywords, which flag 4's control records never are.
    if (record.nameType == 0) check((flags & 2) && record.valueType == QELapi::kWideText);
    if (metadata && record.nameType != 0 && !(flags & 4)) checkNamedRecord(*metadata, record);
  }
  checkStatus(cm::cleanMetadatas(int32_t(count), records));
}

// The selection names are the texts of the two metadata entries.
void checkSelectionNames(void* handle, uint32_t type, const void* text, uint32_t secondType,
                         const void* second) {
  const auto& root = *static_cast<QELapi::ParamList*>(handle);
  const QELbase::Owned<QELapi::Param> category(root.getParam("/metadata/categoryName"));
  const QELbase::Owned<QELapi::Param> name(root.getParam("/metadata/contentName"));
  check(category && sameText(*category, type, text));
  check(name && sameText(*name, secondType, second));
}

void checkTexts(void* handle, bool model) {
  uint32_t type = 9, secondType = 9;
  void* text = &type;
  void* second = &type;
  uint32_t status = cm::getId(handle, &type, &text);
  checkStatus(status);
  if (status == 0) check(type == QELapi::kNarrowText && text && std::strlen(static_cast<char*>(text)) < 200);
  if (status != 0) check(type == 0 && text == nullptr);
  checkStatus(cm::cleanString(type, text));
  status = cm::getSelectionNames(handle, &type, &text, &secondType, &second);
  checkStatus(status);
  if (status != 0) check(type == 0 && text == nullptr && secondType == 0 && second == nullptr);
  if (status == 0) check(isTextType(type) && text && isTextType(secondType) && second);
  if (status == 0 && model) checkSelectionNames(handle, type, text, secondType, second);
  checkStatus(cm::cleanString(type, text));
  checkStatus(cm::cleanString(secondType, second));
  uint32_t count = 0;
  uint32_t* ids = nullptr;
  check(cm::getDefaultProjectIds(handle, &count, &ids) == 0);
  check(count == 1 && (ids[0] == cm::kDefaultProject || ids[0] == cm::kSubscriptionProject));
  cm::cleanDefaultProjectIds(ids);
  uint8_t colour[3] = {1, 2, 3};
  check(cm::getPreview(handle, nullptr, nullptr, colour) == 0);
  check((colour[0] == 0 && colour[1] == 34 && colour[2] == 102) ||
        (colour[0] == 22 && colour[1] == 22 && colour[2] == 22));
}

void checkKeywords(void* handle) {
  const QELbase::Owned<QELapi::Param> description(
      static_cast<QELapi::ParamList*>(handle)->getParam("/metadata/description"));
  if (!description || description->typeCode() != QELbase::kTypeString) return;
  const TLabel& text = static_cast<const TLabel&>(*description);
  // Keywords are UTF-16; searched for in a widened copy, since a search
  // narrows its argument, which turns unit 255 into an escape.
  TLabel wide(text);
  wide.convertTo(QELapi::kWide);
  for (const TLabel& keyword : cm::descriptionKeywords(text)) {
    check(keyword.length() > 0 && keyword.length() <= text.length());
    check(wide.find(0, keyword) >= 0);
  }
}

void readAll(const std::string& file, bool model) {
  void* handle = nullptr;
  uint32_t errorType = 0;
  void* errorText = nullptr;
  const uint8_t request = 1;
  const uint32_t status =
      cm::openFile(QELapi::kNarrowText, file.c_str(), 0, &handle, &request, &errorType, &errorText);
  checkStatus(status);
  check((status == 0) == (handle != nullptr));
  check((errorText == nullptr) == (errorType == 0));
  checkStatus(cm::cleanString(errorType, errorText));
  if (!handle) return;
  checkTexts(handle, model);
  for (uint32_t flags : {1u, 2u, 4u}) checkRecords(handle, flags, model);
  if (model) checkKeywords(handle);
  check(cm::closeFile(handle) == 0);
  check(cm::closeFile(handle) == kFailed);
}

// The file is written and read back by plain calls: a stream object per
// input costs more than the calls themselves.
void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  check(fd >= 0);
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    check(n > 0);
    done += size_t(n);
  }
  check(::close(fd) == 0);
}

std::string readFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  check(fd >= 0);
  std::string bytes;
  char block[1 << 16];
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) != 0;) {
    check(n > 0);
    bytes.append(block, size_t(n));
  }
  check(::close(fd) == 0);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool hooked = (QELbase::setAllocationHooks(&countedAllocate, &countedFree), true);
  static QELapi::Api* api = QELapiInternal::getAPI(0);
  static const std::string file = qelfuzz::workFolder("ContentManager") + "/item.qel";
  (void)hooked;
  if (!api || size > 1 << 16) return 0;
  writeFile(file, data, size);
  // A reading must give back every block it takes, but the first may build
  // the library's lazily made shared state: only a reading that ends holding
  // more is followed by a second, which must give back everything. The
  // error log keeps what the reads report, so it is emptied around them.
  const int64_t start = gLive;
  readAll(file, true);
  api->clearErrorLog();
  if (gLive != start) {
    const int64_t before = gLive;
    readAll(file, false);
    api->clearErrorLog();
    check(gLive == before);
  }
  check(readFile(file) == std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
