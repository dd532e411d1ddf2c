// The content manager's C functions called by a host compiled with the MSVC
// ABI: every export on a sample content file written here from the format's
// tables, records walked and freed, bitmaps checked with GetObjectW; and a
// creator of interface code 11 whose file the host opens again.
#include "Api.h"

namespace host {

namespace {

using Status = uint32_t;
// The status with all bits set, expected below for a refused text type and for a closed handle;
// success is 0.
constexpr Status kFailed = 0xFFFFFFFFu;

// The record as a host declares it: 32 bytes.
struct Record {
  // With 8-byte pointers, name lies at offset 8 and value at 24: the two reserved fields fill the
  // gaps that alignment would leave, giving 4 + 4 + 8 + 4 + 4 + 8 = 32.
  uint32_t nameType;
  uint32_t reserved0;
  void* name;
  uint32_t valueType;
  uint32_t reserved1;
  // valueType tells which member holds the value: the checks below read f64 for 0x3008 and text
  // for 0x4002. Test the type before reading, as the members share the same 8 bytes.
  union {
    uint8_t bytes[8];
    int32_t i32;
    double f64;
    void* text;
  } value;
};
static_assert(sizeof(Record) == 32, "records are 32 bytes");

// Has the field order and sizes of the Windows BITMAP structure, because GetObjectW fills it as
// raw memory.
struct Bitmap {
  int32_t type;
  int32_t width;
  int32_t height;
  int32_t widthBytes;
  uint16_t planes;
  uint16_t bitsPixel;
  void* bits;
};

using GetProtocolVersion = uint32_t (*)();
using GetTypes = Status (*)(uint32_t*, uint32_t*, const char* const**);
using CleanTypes = Status (*)(uint32_t, uint32_t, const char* const*);
using DefaultProjectInfos = Status (*)(uint32_t*, uint32_t*, const char* const**, const uint32_t**);
using CleanDefaultProjectInfos = Status (*)(uint32_t, uint32_t, const char* const*, const uint32_t*);
using OpenFile = Status (*)(uint32_t, const void*, uint32_t, void**, const uint8_t*, uint32_t*, void**);
using CloseFile = Status (*)(void*);
using GetFileType = Status (*)(void*, uint32_t*);
using CleanString = Status (*)(uint32_t, void*);
using GetSelectionNames = Status (*)(void*, uint32_t*, void**, uint32_t*, void**);
using GetDefaultProjectIDs = Status (*)(void*, uint32_t*, uint32_t**);
using CleanDefaultProjectIDs = Status (*)(void*, uint32_t, uint32_t*);
using GetPreview = Status (*)(void*, void**, void**, uint8_t*);
using GetID = Status (*)(void*, uint32_t*, void**);
using GetMetadatas = Status (*)(void*, uint32_t, uint32_t*, Record**);
using CleanMetadatas = Status (*)(void*, int32_t, Record*);

// preview.qel of tests/fixtures/content (make_golden.py). Version 11:
// "metadata" with the two selection names (the second UTF-16),
// a 16-byte identifier, default project 2, border type 2, a double, a
// description and a 2 x 2 BMP preview.
const uint8_t kSample[] = {
    0x0B, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0xFD, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08,
    0x00, 0x00, 0x00, 0x6D, 0x65, 0x74, 0x61, 0x64, 0x61, 0x74, 0x61, 0x06, 0x00, 0x00, 0x00, 0x1C, 0x00,
    0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x6D, 0x65, 0x74, 0x61, 0x64, 0x61, 0x74, 0x61, 0x11, 0x00, 0x00,
    0x00, 0xD1, 0x01, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x63, 0x61, 0x74, 0x65,
    0x67, 0x6F, 0x72, 0x79, 0x4E, 0x61, 0x6D, 0x65, 0x06, 0x00, 0x00, 0x00, 0xB4, 0x00, 0x00, 0x00, 0x0B,
    0x00, 0x00, 0x00, 0x63, 0x6F, 0x6E, 0x74, 0x65, 0x6E, 0x74, 0x4E, 0x61, 0x6D, 0x65, 0x06, 0x00, 0x00,
    0x00, 0xD1, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x69, 0x64, 0x06, 0x00, 0x00, 0x00, 0xEC, 0x00,
    0x00, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x64, 0x65, 0x66, 0x61, 0x75, 0x6C, 0x74, 0x50, 0x72, 0x6F, 0x6A,
    0x65, 0x63, 0x74, 0x06, 0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x70, 0x72,
    0x65, 0x76, 0x69, 0x65, 0x77, 0x42, 0x6F, 0x72, 0x64, 0x65, 0x72, 0x06, 0x00, 0x00, 0x00, 0x24, 0x01,
    0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x68, 0x65, 0x69, 0x67, 0x68, 0x74, 0x06, 0x00, 0x00, 0x00, 0x3D,
    0x01, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x64, 0x65, 0x73, 0x63, 0x72, 0x69, 0x70, 0x74, 0x69, 0x6F,
    0x6E, 0x06, 0x00, 0x00, 0x00, 0x53, 0x01, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x70, 0x72, 0x65, 0x76,
    0x69, 0x65, 0x77, 0x06, 0x00, 0x00, 0x00, 0x7C, 0x01, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x63, 0x61,
    0x74, 0x65, 0x67, 0x6F, 0x72, 0x79, 0x4E, 0x61, 0x6D, 0x65, 0x0B, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
    0x00, 0x54, 0x72, 0x65, 0x65, 0x73, 0x0B, 0x00, 0x00, 0x00, 0x63, 0x6F, 0x6E, 0x74, 0x65, 0x6E, 0x74,
    0x4E, 0x61, 0x6D, 0x65, 0x0B, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFF, 0x02, 0x28, 0x67, 0x02,
    0x00, 0x00, 0x00, 0x69, 0x64, 0x12, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04,
    0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x0E, 0x00, 0x00, 0x00, 0x64,
    0x65, 0x66, 0x61, 0x75, 0x6C, 0x74, 0x50, 0x72, 0x6F, 0x6A, 0x65, 0x63, 0x74, 0x06, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x70, 0x72, 0x65, 0x76, 0x69, 0x65, 0x77, 0x42, 0x6F,
    0x72, 0x64, 0x65, 0x72, 0x06, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x68,
    0x65, 0x69, 0x67, 0x68, 0x74, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x40,
    0x0B, 0x00, 0x00, 0x00, 0x64, 0x65, 0x73, 0x63, 0x72, 0x69, 0x70, 0x74, 0x69, 0x6F, 0x6E, 0x0B, 0x00,
    0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x6F, 0x61, 0x6B, 0x2C, 0x20, 0x3C, 0x6B, 0x69, 0x6E, 0x64, 0x2C,
    0x20, 0x6D, 0x61, 0x70, 0x6C, 0x65, 0x3E, 0x07, 0x00, 0x00, 0x00, 0x70, 0x72, 0x65, 0x76, 0x69, 0x65,
    0x77, 0x20, 0x00, 0x00, 0x00, 0x42, 0x4D, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00,
    0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x18,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x13, 0x0B, 0x00, 0x00, 0x13, 0x0B, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x14, 0x1E, 0x28, 0x32, 0x3C, 0x00, 0x00, 0x46,
    0x50, 0x5A, 0x64, 0x6E, 0x78, 0x00, 0x00,
};

// The run slot directly follows destroy. Its arguments are laid out like those of main: the first
// is the program's name and is included in count.
struct Creator : Base {
  virtual bool run(int32_t count, const char* const* arguments) = 0;
};

// Looks up an export and casts it to F. A missing one is reported under its own name and comes
// back as null, so the caller must test the result. The cast is unchecked: F has to match the
// export's real signature.
template <class F>
F find(void* library, const char* name) {
  F f = reinterpret_cast<F>(GetProcAddress(library, name));
  check(f != nullptr, name);
  return f;
}

bool same(const char* a, const char* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The same comparison as above in 16-bit units, for texts of type 0x4002.
bool sameWide(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// A null bitmap gives false. GetObjectW returns the number of bytes it stored, so requiring the
// full structure size rejects a failed call or another kind of object before the sizes are
// trusted.
bool hasBitmapSize(void* bitmap, int32_t width, int32_t height) {
  Bitmap info{};
  return bitmap && GetObjectW(bitmap, sizeof(info), &info) == int32_t(sizeof(info)) && info.width == width &&
         info.height == height;
}

// Goes full circle: writes a text description, has the creator turn it into a content file, then
// reads that file back through the host's API and looks for the described name.
void testCreator(Api* api) {
  Creator* creator = static_cast<Creator*>(api->newInterface(11));
  check(creator != nullptr, "interface code 11 makes a creator");
  if (!creator) return;
  static const char kText[] = "< \"metadata\" list < \"contentName\" string \"Made\" \"version\" int 12 > >";
  // The size less 1 leaves the terminating 0 out of the file.
  writeFile(L"abi-item.txt", reinterpret_cast<const uint8_t*>(kText), sizeof(kText) - 1);
  const char* const arguments[] = {"creator", "-i", "abi-item.txt", "-o", "abi-made.qel"};
  check(creator->run(5, arguments), "the creator's run writes a content file");
  // Only the version option is given here, without input or output file, and run must answer
  // false.
  const char* const usage[] = {"creator", "-V", "13"};
  check(!creator->run(3, usage), "the creator refuses version 13");
  creator->destroy(1);
  const TextRef path{"abi-made.qel", 1};
  ParamList* root = api->readContentFile(&path);
  check(root != nullptr, "the host reopens the creator's file");
  if (root) {
    // getParam hands out an object that the host destroys itself, separately from the root it was
    // found in.
    auto* name = static_cast<TString*>(root->getParam(TextRef{"/metadata/contentName", 1}));
    // The type code is tested before data() is read as narrow characters; a text of another type
    // fails the check without being misread.
    check(name && name->typeCode() == 11 && same(static_cast<const char*>(name->data()), "Made"),
          "the reopened file holds the described text");
    if (name) name->destroy(1);
    root->destroy(1);
  }
  DeleteFileW(L"abi-item.txt");
  DeleteFileW(L"abi-made.qel");
}

}  // namespace

// Resolves the exports first, then follows the life of one handle: open, queries, close, and use
// after close. The variables count, type and list are reused from step to step, so each clean call
// must come before the next query overwrites what it has to give back.
void testContentManager(void* library, Api* api) {
  auto version = find<GetProtocolVersion>(library, "OBKCI_GetProtocolVersion");
  auto types = find<GetTypes>(library, "OBKCI_GetTypes");
  auto cleanTypes = find<CleanTypes>(library, "OBKCI_CleanTypes");
  auto projects = find<DefaultProjectInfos>(library, "OBKCI_DefaultProjectInfos");
  auto cleanProjects = find<CleanDefaultProjectInfos>(library, "OBKCI_CleanDefaultProjectInfos");
  auto open = find<OpenFile>(library, "OBKCI_OpenFile");
  auto close = find<CloseFile>(library, "OBKCI_CloseFile");
  auto fileType = find<GetFileType>(library, "OBKCI_GetFileType");
  auto cleanString = find<CleanString>(library, "OBKCI_CleanString");
  auto names = find<GetSelectionNames>(library, "OBKCI_GetSelectionNames");
  auto ids = find<GetDefaultProjectIDs>(library, "OBKCI_GetDefaultProjectIDs");
  auto cleanIds = find<CleanDefaultProjectIDs>(library, "OBKCI_CleanDefaultProjectIDs");
  auto preview = find<GetPreview>(library, "OBKCI_GetPreview");
  auto getId = find<GetID>(library, "OBKCI_GetID");
  auto metadatas = find<GetMetadatas>(library, "OBKCI_GetMetadatas");
  auto cleanMetadatas = find<CleanMetadatas>(library, "OBKCI_CleanMetadatas");
  // One missing export ends the test here, before a null pointer could be called; the creator test
  // at the end is then skipped too.
  if (!version || !types || !cleanTypes || !projects || !cleanProjects || !open || !close || !fileType ||
      !cleanString || !names || !ids || !cleanIds || !preview || !getId || !metadatas || !cleanMetadatas) {
    return;
  }
  check(version() == 1, "OBKCI_GetProtocolVersion is 1");
  uint32_t count = 0, type = 0;
  const char* const* list = nullptr;
  check(types(&count, &type, &list) == 0 && count == 1 && type == 0x4001 && same(list[0], ".qel"),
        "OBKCI_GetTypes gives .qel");
  // The list belongs to the library: it goes back with the count and type that came with it, and
  // the host does not free it itself.
  check(cleanTypes(count, type, list) == 0, "OBKCI_CleanTypes");
  const uint32_t* projectIds = nullptr;
  // The count is compared before element 1 is read, so a shorter list fails the check without
  // reading past its end.
  check(projects(&count, &type, &list, &projectIds) == 0 && count == 2 &&
            same(list[1], "<QEL - subscription>") && projectIds[1] == 1000000002u,
        "OBKCI_DefaultProjectInfos gives the two projects");
  check(cleanProjects(count, type, list, projectIds) == 0, "OBKCI_CleanDefaultProjectInfos");

  writeFile(L"abi-content-manager.qel", kSample, sizeof(kSample));
  void* handle = nullptr;
  // The error outputs start as 9 and a non-null pointer, so 0 and null afterwards show that a
  // successful open clears them.
  uint32_t errorType = 9;
  void* errorText = &count;
  // 0x4002 announces the path as UTF-16; 0x4001 marks narrow text in the results below.
  check(open(0x4002, u"abi-content-manager.qel", 0, &handle, nullptr, &errorType, &errorText) == 0 && handle,
        "OBKCI_OpenFile opens a UTF-16 path");
  check(errorType == 0 && errorText == nullptr, "no error text for a good file");
  check(fileType(handle, &type) == 0 && type == 0x0051454Cu, "OBKCI_GetFileType");

  uint32_t categoryType = 0, nameType = 0;
  void *category = nullptr, *name = nullptr;
  // Each text has its own type, and the two differ in this sample: the category is narrow, the
  // name UTF-16. The types are tested first, so that each pointer is read with the right character
  // width.
  check(names(handle, &categoryType, &category, &nameType, &name) == 0 && categoryType == 0x4001 &&
            nameType == 0x4002 && same(static_cast<const char*>(category), "Trees") &&
            sameWide(static_cast<const char16_t*>(name), u"\u6728"),
        "OBKCI_GetSelectionNames gives both texts in their encodings");
  // The text is released with the type it was given with, so the two must be kept together.
  check(cleanString(categoryType, category) == 0 && cleanString(nameType, name) == 0, "OBKCI_CleanString");
  // Type 0 names no text, so the call must fail. The pointer passed is a local variable, which
  // nothing may free.
  check(cleanString(0, &count) == kFailed, "OBKCI_CleanString refuses type 0");

  void* idText = nullptr;
  check(getId(handle, &type, &idText) == 0 && type == 0x4001 && idText && *static_cast<const char*>(idText),
        "OBKCI_GetID gives the identifier's text");
  cleanString(type, idText);

  uint32_t* projectArray = nullptr;
  // The file stores default project 2, while the array holds 1000000002, the same number that the
  // project list above gives at index 1.
  check(ids(handle, &count, &projectArray) == 0 && count == 1 && projectArray[0] == 1000000002u,
        "OBKCI_GetDefaultProjectIDs reads defaultProject");
  check(cleanIds(handle, count, projectArray) == 0, "OBKCI_CleanDefaultProjectIDs");

  void* bitmap = nullptr;
  void* border = nullptr;
  // Starts at 0, so the value 22 in the three parts can only come from the call.
  uint8_t colour[3] = {0, 0, 0};
  check(preview(handle, &bitmap, &border, colour) == 0, "OBKCI_GetPreview");
  check(hasBitmapSize(bitmap, 2, 2), "the preview bitmap has the stored size");
  check(hasBitmapSize(border, 26, 98), "border type 2 gives the grey strip");
  check(colour[0] == 22 && colour[1] == 22 && colour[2] == 22, "with its colour");
  // The bitmaps belong to the host, which deletes them as ordinary GDI objects; there is no clean
  // function for them among the exports used here.
  if (bitmap) DeleteObject(bitmap);
  if (border) DeleteObject(border);

  Record* records = nullptr;
  check(metadatas(handle, 3, &count, &records) == 0 && records, "OBKCI_GetMetadatas");
  bool height = false, description = false, keyword = false;
  // The records may come in any order, so the loop goes through the whole array and sets flags.
  // The test of records keeps it from running after a failed call.
  for (uint32_t i = 0; records && i < count; ++i) {
    const Record& r = records[i];
    // The name is read as narrow text only after its type says so. Comparing the double exactly
    // works because 2.5 has an exact binary form.
    if (r.nameType == 0x4001 && same(static_cast<const char*>(r.name), "height"))
      height = r.valueType == 0x3008 && r.value.f64 == 2.5;
    // Meeting this name is the failure case: the description must arrive split into keyword
    // records, not as a record of its own.
    if (r.nameType == 0x4001 && same(static_cast<const char*>(r.name), "description")) description = true;
    // A keyword record has name type 0, so its name pointer is not looked at; the word is in the
    // value, as UTF-16. The expected text keeps its leading space.
    if (r.nameType == 0 && r.valueType == 0x4002 &&
        sameWide(static_cast<const char16_t*>(r.value.text), u" maple"))
      keyword = true;
  }
  check(height, "a double record");
  check(!description, "no record of the description itself");
  check(keyword, "a keyword record of the description");
  // The array goes back with its count while the handle is still open, since the clean call takes
  // the handle too.
  check(cleanMetadatas(handle, int32_t(count), records) == 0, "OBKCI_CleanMetadatas");

  check(close(handle) == 0, "OBKCI_CloseFile");
  // The handle value is kept after closing on purpose: a second close and a query must both answer
  // with the failure status.
  check(close(handle) == kFailed && getId(handle, &type, &idText) == kFailed, "a closed handle is refused");
  // The sample can be deleted now that its handle is closed.
  DeleteFileW(L"abi-content-manager.qel");
  testCreator(api);
}

}  // namespace host
