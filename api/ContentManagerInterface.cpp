/*
 * Lets a host open content files and read their names, preview, identifier and metadata through
 * plain calls that return a status. openFile loads a parameter list and gives out its address as a
 * handle, which a registry under a mutex remembers until closeFile. The readers clear their
 * outputs, look the handle up in the registry and only then read entries of the list by path.
 * Texts and arrays made for the host go back through the matching clean function. Opening and
 * reading run inside noThrow with kFailed as the fallback result.
 */
#include "api/ContentManagerInterface.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>
#include <string_view>

#include "api/QELapiInternal.h"
#include "base/IdString.h"
#include "base/Types.h"
#include "content/ObjectProperties.h"
#include "controls/Control.h"
#include "controls/ControlContainer.h"
#include "controls/RolloutControl.h"
#include "paramtree/ParamList.h"
#include "qel/Image.h"
#include "qel/PrimP.h"
#include "render/ImageAccessor.h"

namespace contentManager {

namespace {

using QELapi::MetadataRecord;
using Records = QELbase::Vector<MetadataRecord>;

constexpr uint32_t kOk = 0;
constexpr uint32_t kFailed = QELapi::kCallFailed;

const char* const kTypes[] = {".qel"};
// These names and kProjectIds pair up by position, and defaultProjectInfos reports a fixed count
// of 2, so the three must change together.
const char* const kProjectNames[] = {"<QEL - default>", "<QEL - subscription>"};
const uint32_t kProjectIds[] = {kDefaultProject, kSubscriptionProject};

// Names are literals, so each text is terminated where its view ends.
// Metadata entries that are no record of their own.
constexpr std::string_view kSkippedNames[] = {"contactInfo", "description", "creationDate",    "id",
                                              "imageFormat", "preview",     "preview texture", "userID"};
// Control keys whose defaults become records; the last is named "Frames"
// and counts one more.
constexpr std::string_view kDefaultKeys[] = {"Height", "Self Illumination", "Speed", "Ping Pong End Frame"};
// The key of the rollouts whose registration renames children.
constexpr std::string_view kViewKey[] = {"View"};
// The entry whose text gives the keywords.
constexpr std::string_view kDescription[] = {"description"};

// The handles given out and not yet closed. The storage goes with the last
// handle, so none of it outlives the allocation hooks it came from.
struct Registry {
  // Guards handles; opening, closing and looking up each take it before touching the vector.
  std::mutex mutex;
  QELbase::Vector<void*> handles;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// Searches for the address without dereferencing it, so a closed or unknown handle is simply not
// found. The lock covers the search alone, so a handle must not be closed while another call still
// reads from it.
bool isOpen(void* handle) {
  if (!handle) return false;
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  return std::find(r.handles.begin(), r.handles.end(), handle) != r.handles.end();
}

// Finding and erasing happen under one lock, so of two calls that close the same handle only one
// gets true and goes on to destroy the list.
bool takeBack(void* handle) {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  const auto found = std::find(r.handles.begin(), r.handles.end(), handle);
  if (found == r.handles.end()) return false;
  r.handles.erase(found);
  // Swapping with a new vector gives up the capacity that erasing the last element leaves behind.
  if (r.handles.empty()) QELbase::Vector<void*>().swap(r.handles);
  return true;
}

// The cast checks nothing, so the handle must have passed isOpen or takeBack first. It is valid
// because openFile stores the pointer as a ParamList pointer, the same type it is cast back to
// here.
QELapi::ParamList& listOf(void* handle) { return *static_cast<QELapi::ParamList*>(handle); }

// The path goes in as a literal, not as a format: a format is first
// written out into a new text, which costs more than the lookup.
QELbase::Owned<QELapi::Param> copyOf(const QELapi::ParamList& list, const char* path) {
  const TLabelArg literal(path);
  return QELbase::Owned<QELapi::Param>(
      list.getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&literal)));
}

// The int at the path, or the fallback when absent or of another type.
int32_t intAt(const QELapi::ParamList& list, const char* path, int32_t fallback) {
  const auto entry = copyOf(list, path);
  // The type code has to be tested before the cast below, which would otherwise read an entry of
  // another type as an int.
  if (!entry || entry->typeCode() != QELbase::kTypeInt) return fallback;
  return static_cast<const QELapi::PrimP<int32_t>&>(*entry).get();
}

// A new terminated copy of the text's units exactly as stored, in its own
// encoding, and its string type; null for a string without text. The
// string's own copies narrow byte 255 into an escape, which would hand out
// another text than the entry holds.
void* textCopy(const TLabel& text, uint32_t* stringType) {
  *stringType = 0;
  if (!text.data()) return nullptr;
  const bool wide = text.encoding() == QELapi::kWide;
  // The added unit is the terminator, which is copied from the source along with the text: three
  // wide units take (3 + 1) * 2 = 8 bytes. Widening to 64 bits first keeps the sum and product
  // from overflowing.
  const uint64_t bytes = (uint64_t(text.length()) + 1) * (wide ? sizeof(char16_t) : sizeof(char));
  void* copy = QELbase::tryAllocate(bytes, __FILE_NAME__, __LINE__);
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), bytes);
  *stringType = wide ? QELapi::kWideText : QELapi::kNarrowText;
  return copy;
}

// T must be the type that the param's code stands for, as the switch in toMetadataValue ensures.
// Only the first sizeof(T) bytes are written; the rest stay zero because the callers here start
// from a zeroed record.
template <class T>
void putNumber(const QELapi::Param& param, uint32_t type, uint32_t* valueType, MetadataRecord* record) {
  const T value = static_cast<const QELapi::PrimP<T>&>(param).get();
  std::memcpy(record->value.bytes, &value, sizeof(T));
  *valueType = type;
}

// The name's units are the text's, as the string's own comparison with a
// literal finds them (unit for unit, 8-bit units unsigned); false for a
// string without text.
bool sameUnits(const TLabel& name, std::string_view text) {
  const auto unit = [](char c) { return uint8_t(c); };
  if (!name.data()) return false;
  if (name.encoding() == QELapi::kNarrow) {
    // Reads text.size() units without checking the name's own length, so the caller must have
    // found the lengths equal, as isOneOf does.
    const auto* units = static_cast<const uint8_t*>(name.data());
    return std::ranges::equal(text, std::span(units, text.size()), {}, unit);
  }
  if (name.encoding() != QELapi::kWide) return false;
  const auto* units = static_cast<const char16_t*>(name.data());
  return std::ranges::equal(text, std::span(units, text.size()), {}, unit);
}

// The name is one of the texts. Only texts of the name's length are
// compared: a comparison costs more than the length, which is taken once.
bool isOneOf(const TLabel& name, std::span<const std::string_view> texts) {
  const auto length = size_t(name.length());
  return std::ranges::any_of(texts,
                             [&](std::string_view text) { return text.size() == length && sameUnits(name, text); });
}

bool isSkipped(const TLabel& name) { return isOneOf(name, kSkippedNames); }

// Adds one record for each keyword, with a wide text as its value and no name. If a copy fails,
// the record is still added with value type 0, which freeTexts leaves alone.
void addKeywords(const QELapi::Param& description, Records& records) {
  if (description.typeCode() != TLabel::kTypeCode) return;
  for (const TLabel& keyword : descriptionKeywords(static_cast<const TLabel&>(description))) {
    MetadataRecord record{};
    record.value.text = keyword.newWideCopy();
    record.valueType = record.value.text ? QELapi::kWideText : 0;
    records.push_back(record);
  }
}

void addMetadata(const QELapi::ParamList& metadata, uint32_t flags, Records& records) {
  const TLabel** names = nullptr;
  const int32_t count = metadata.getNames(&names);
  for (int32_t i = 0; i < count; ++i) {
    const TLabel& name = *names[i];
    // The entry is fetched by its name as a literal and owned for this round only, so whatever
    // goes into a record must be copied out of it.
    const QELbase::Owned<QELapi::Param> child(
        metadata.getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&name)));
    if (!child) continue;
    // Either flag brings in the ordinary entries; the keyword flag also splits the description
    // below. The description is among the skipped names, so it never appears as a record of its
    // own.
    if ((flags & (QELapi::kMetadataValues | QELapi::kMetadataKeywords)) && !isSkipped(name)) {
      MetadataRecord record{};
      toMetadataValue(*child, &record.valueType, &record);
      // A zero type means that the entry has no form a record can carry, such as a nested list, so
      // it is left out.
      if (record.valueType != 0) {
        record.name = textCopy(name, &record.nameType);
        records.push_back(record);
      }
    }
    if ((flags & QELapi::kMetadataKeywords) && isOneOf(name, kDescription)) addKeywords(*child, records);
  }
  // Frees the array of pointers alone; the loop above must be done with the names by now.
  QELbase::release(names);
}

// The value is released only when its type says text, since under a number type the same field
// holds the number's bytes. A name that was never set is null, which cleanString accepts.
void freeTexts(MetadataRecord& record) {
  cleanString(record.nameType, record.name);
  if (record.valueType == QELapi::kNarrowText || record.valueType == QELapi::kWideText) {
    QELbase::release(record.value.text);
  }
}

// Strings viewing the texts, so that keys are compared with them by the
// container's own key rule.
template <size_t N>
struct KeyLabels {
  explicit KeyLabels(const std::string_view (&texts)[N]) {
    // The view is given no length, so it relies on each literal ending where its string_view does.
    for (size_t i = 0; i < N; ++i) labels[i].viewNarrow(texts[i].data());
  }
  TLabel labels[N];
};

bool isKeyOf(const TLabel& key, std::span<const TLabel> keys) {
  return std::ranges::any_of(keys, [&](const TLabel& one) { return ControlContainer::sameKey(key, one); });
}

// The labels are built on the first call and kept; they view literals, which last as long as the
// program.
bool isDefaultKey(const TLabel& key) {
  static const KeyLabels labels(kDefaultKeys);
  return isKeyOf(key, labels.labels);
}

bool isRollout(const Control& control) { return control.typeCode() == RolloutControl::kTypeCode; }

// The control, or one below it, is keyed so.
bool holdsKey(const Control& control, bool (*keyed)(const TLabel& key)) {
  // Depth first: the control's own key is tested before its children, and only a rollout has
  // children to search.
  if (keyed(control.keyLabel())) return true;
  return isRollout(control) &&
         std::ranges::any_of(static_cast<const RolloutControl&>(control).children(),
                             [&](const Control* child) { return holdsKey(*child, keyed); });
}

bool isView(const TLabel& key) {
  static const KeyLabels labels(kViewKey);
  return isKeyOf(key, labels.labels);
}
bool holdsNoDefaultKey(const Control& control) { return !holdsKey(control, &isDefaultKey); }

// Prunes from the top down: children without a wanted key anywhere below them go first, then the
// survivors are searched in turn. A rollout holding "Speed" and "Colour" keeps only "Speed".
void dropBranchesWithoutDefaultKeys(Control& control) {
  if (!isRollout(control)) return;
  auto& rollout = static_cast<RolloutControl&>(control);
  rollout.dropChildren(&holdsNoDefaultKey);
  for (Control* child : rollout.children()) dropBranchesWithoutDefaultKeys(*child);
}

// Whether the container finds one control of a key depends only on the
// controls of that key and the rollouts above them: a control matches only
// entries of its own key (by the container's key rule, which decides here
// too), and a rollout's identity leaves out its children.
// Every other branch is dropped unregistered. The one exception is a
// rollout keyed "View", whose registration renames its children depending
// on what came before it: with any such key everything stays.
void keepOnlyDefaultKeys(ControlContainer::OwnedControls& controls) {
  // This test must come before any removal, because a single "View" key at any depth means that
  // nothing may be dropped.
  const auto holdsView = [](const QELbase::Owned<Control>& control) { return holdsKey(*control, &isView); };
  if (std::ranges::any_of(controls, holdsView)) return;
  std::erase_if(controls, [](const QELbase::Owned<Control>& control) { return holdsNoDefaultKey(*control); });
  for (QELbase::Owned<Control>& control : controls) dropBranchesWithoutDefaultKeys(*control);
}

// The comma counts as a separator too, so a run such as ", ," is skipped as a whole and makes no
// empty keyword.
bool isSeparator(uint32_t c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Builds the controls from the file's object properties, registers those that matter in a
// temporary container and turns the default of each key in kDefaultKeys into a record. A key
// without a control, a default or a convertible type adds nothing. Records are appended, and their
// texts are the caller's to free.
void addControlDefaults(const QELapi::ParamList& root, QELbase::Vector<MetadataRecord>& records) {
  const auto properties = copyOf(root, "/object properties");
  QELapi::ParamList* list = ParamList::asList(properties.get());
  if (!list) return;
  ControlContainer::OwnedControls controls = QELcontent::propertyControls(*list);
  keepOnlyDefaultKeys(controls);
  // An empty container finds nothing: its key index is not worth making.
  if (controls.empty()) return;
  ControlContainer container;
  container.addControls(controls, true);
  for (std::string_view key : kDefaultKeys) {
    const Control* control = container.findByKey(key.data());
    const QELapi::Param* fallback = control ? control->getDefault() : nullptr;
    if (!fallback) continue;
    // The clone lives for this round only; toMetadataValue copies text out of it, so the record
    // does not point into it.
    const QELbase::Owned<QELapi::Param> clone(fallback->clone());
    MetadataRecord record{};
    if (clone) toMetadataValue(*clone, &record.valueType, &record);
    if (record.valueType == 0) continue;
    // Depends on "Ping Pong End Frame" staying at position 3 of kDefaultKeys.
    const bool frames = key == kDefaultKeys[3];
    // 0x1004 is the type that toMetadataValue gives an int; a default of another type is passed on
    // without the added one.
    if (frames && record.valueType == 0x1004) {
      int32_t value = 0;
      std::memcpy(&value, record.value.bytes, 4);
      // Turns the last frame's number into a count, so 29 becomes 30; the largest int stays as it
      // is because adding to it would overflow.
      value = value == INT32_MAX ? value : value + 1;
      std::memcpy(record.value.bytes, &value, 4);
    }
    // Outside the frames case the name is the control's own key, not the search key, as the
    // container's key rule decides what matches.
    TLabel name(frames ? TLabel("Frames") : TLabel(*control->getKey()));
    name.convertTo(QELapi::kNarrow);
    record.name = textCopy(name, &record.nameType);
    records.push_back(record);
  }
}

uint32_t getProtocolVersion() { return kProtocolVersion; }

// Each output may be null and is then skipped. The array is static, so the host must not free it.
uint32_t getTypes(uint32_t* count, uint32_t* stringType, const char* const** types) {
  if (count) *count = 1;
  if (stringType) *stringType = QELapi::kNarrowText;
  if (types) *types = kTypes;
  return kOk;
}

// Gives out static arrays under the same terms as getTypes; the i-th name belongs to the i-th id.
uint32_t defaultProjectInfos(uint32_t* count, uint32_t* stringType, const char* const** names,
                             const uint32_t** ids) {
  if (count) *count = 2;
  if (stringType) *stringType = QELapi::kNarrowText;
  if (names) *names = kProjectNames;
  if (ids) *ids = kProjectIds;
  return kOk;
}

// On success the host owns one open handle and must end it with closeFile. An error text is copied
// out whenever there is one and both error outputs were given, and is freed with cleanString.
uint32_t openFile(uint32_t pathType, const void* path, uint32_t flags, void** handle,
                  const uint8_t* errorRequest, uint32_t* errorType, void** errorText) {
  if (!handle) return kFailed;
  *handle = nullptr;
  // The outputs are cleared before anything can fail, so the host never reads leftovers after
  // kFailed.
  if (errorType) *errorType = 0;
  if (errorText) *errorText = nullptr;
  return QELbase::noThrow(kFailed, [&]() -> uint32_t {
    if (pathType != QELapi::kNarrowText && pathType != QELapi::kWideText) return kFailed;
    // The shared object may not go while it opens.
    const auto lock = QELapiInternal::lockProcess();
    QELapiInternal* api = QELapiInternal::sharedObject();
    if (!api) return kFailed;
    const QELapi::TextRef name(pathType == QELapi::kNarrowText ? QELapi::kNarrow : QELapi::kWide, path);
    QELapi::TString* error = nullptr;
    QELbase::Owned<QELapi::ParamList> root(api->openContentFile(&name, flags, errorRequest, &error));
    // Takes ownership at once, so the error string is released on every way out, also when the
    // host asked for no error text.
    const QELbase::Owned<QELapi::TString> errorOwner(error);
    if (error && errorType && errorText) {
      uint32_t type = 0;
      void* text = textCopy(TLabel(*error), &type);
      *errorType = type;
      *errorText = text;
    }
    if (!root) return kFailed;
    Registry& r = registry();
    const std::lock_guard registryLock(r.mutex);
    // The handle is recorded before root gives up ownership: if push_back throws, root still frees
    // the list and no unregistered handle gets out.
    r.handles.push_back(root.get());
    *handle = root.release();
    return kOk;
  });
}

// Closing null succeeds, while a handle that is unknown or already closed gives kFailed and is not
// touched.
uint32_t closeFile(void* handle) {
  if (!handle) return kOk;
  if (!takeBack(handle)) return kFailed;
  // Runs after takeBack has returned, so the registry's mutex is not held while the list is
  // destroyed.
  listOf(handle).destroy(QELapi::kDestroyFree);
  return kOk;
}

uint32_t getFileType(uint32_t* type) {
  if (type) *type = kFileType;
  return kOk;
}

// Null succeeds whatever the type, which lets a host pass back cleared outputs. Other pointers are
// released only under one of the two text types.
uint32_t cleanString(uint32_t stringType, void* text) {
  if (!text) return kOk;
  if (stringType != QELapi::kNarrowText && stringType != QELapi::kWideText) return kFailed;
  QELbase::release(text);
  return kOk;
}

// Fills all four outputs or none of them: every pointer is required, and both entries must exist
// as strings.
uint32_t getSelectionNames(void* handle, uint32_t* categoryType, void** category, uint32_t* nameType,
                           void** name) {
  if (categoryType) *categoryType = 0;
  if (category) *category = nullptr;
  if (nameType) *nameType = 0;
  if (name) *name = nullptr;
  if (!categoryType || !category || !nameType || !name || !isOpen(handle)) return kFailed;
  return QELbase::noThrow(kFailed, [&]() -> uint32_t {
    const auto first = copyOf(listOf(handle), "/metadata/categoryName");
    const auto second = copyOf(listOf(handle), "/metadata/contentName");
    if (!first || !second || first->typeCode() != TLabel::kTypeCode ||
        second->typeCode() != TLabel::kTypeCode) {
      return kFailed;
    }
    uint32_t types[2] = {0, 0};
    void* texts[2] = {textCopy(static_cast<const TLabel&>(*first), &types[0]),
                      textCopy(static_cast<const TLabel&>(*second), &types[1])};
    // One copy may have worked while the other failed, so both are released before giving up.
    if (!texts[0] || !texts[1]) {
      QELbase::release(texts[0]);
      QELbase::release(texts[1]);
      return kFailed;
    }
    *categoryType = types[0];
    *category = texts[0];
    *nameType = types[1];
    *name = texts[1];
    return kOk;
  });
}

// A null handle is allowed and gives the default project; any other handle must be open. The array
// has one element and goes back through cleanDefaultProjectIds.
uint32_t getDefaultProjectIds(void* handle, uint32_t* count, uint32_t** ids) {
  if (count) *count = 0;
  if (ids) *ids = nullptr;
  if (!count || !ids || (handle && !isOpen(handle))) return kFailed;
  return QELbase::noThrow(kFailed, [&]() -> uint32_t {
    uint32_t project = kDefaultProject;
    // Only the stored value 2 selects the subscription project; an absent entry, one of another
    // type or any other number keeps the default.
    if (handle && intAt(listOf(handle), "/metadata/defaultProject", 0) == 2) project = kSubscriptionProject;
    auto* out = static_cast<uint32_t*>(QELbase::allocate(sizeof(uint32_t), __FILE_NAME__, __LINE__));
    *out = project;
    *count = 1;
    *ids = out;
    return kOk;
  });
}

uint32_t cleanDefaultProjectIds(uint32_t* ids) {
  QELbase::release(ids);
  return kOk;
}

// Each output is optional, and the work for it is done only when it is asked for, so a file
// without a preview can still give its border and colour.
uint32_t getPreview(void* handle, void** preview, void** border, uint8_t* colour) {
  if (preview) *preview = nullptr;
  if (border) *border = nullptr;
  if (colour) std::memset(colour, 0, 3);
  if (!isOpen(handle)) return kFailed;
  return QELbase::noThrow(kFailed, [&]() -> uint32_t {
    QELapi::ParamList& root = listOf(handle);
    if (preview) {
      const auto image = copyOf(root, "/metadata/preview");
      // The code must name an image class before the cast to Image below.
      if (!image || !QELrender::isImageCode(image->typeCode())) return kFailed;
      *preview = static_cast<QELapi::Image&>(*image).getBitmap();
      if (!*preview) return kFailed;
    }
    if (!border && !colour) return kOk;
    // One test picks both the bitmap and the colour, which keeps them matched: 2 gives the grey
    // border with 22, 22, 22, and everything else the blue border with 0, 34, 102.
    const bool grey = intAt(root, "/metadata/previewBorder", 0) == 2;
    if (border) {
      *border = loadBorderBitmap(grey ? kGreyBorder : kBlueBorder);
      if (!*border) return kFailed;
    }
    if (colour) {
      const uint8_t ground[2][3] = {{0, 34, 102}, {22, 22, 22}};
      std::memcpy(colour, ground[grey ? 1 : 0], 3);
    }
    return kOk;
  });
}

uint32_t getId(void* handle, uint32_t* stringType, void** text) {
  if (stringType) *stringType = 0;
  if (text) *text = nullptr;
  if (!stringType || !text || !isOpen(handle)) return kFailed;
  return QELbase::noThrow(kFailed, [&]() -> uint32_t {
    const auto id = copyOf(listOf(handle), "/metadata/id");
    // The identifier must be stored as an IdString; the same characters in a plain string are
    // refused.
    if (!id || id->typeCode() != QELbase::IdString::kTypeCode) return kFailed;
    TLabel form;
    static_cast<const QELbase::IdString&>(*id).toText(form);
    form.convertTo(QELapi::kNarrow);
    uint32_t type = 0;
    void* copy = textCopy(form, &type);
    if (!copy) return kFailed;
    *stringType = type;
    *text = copy;
    return kOk;
  });
}

uint32_t getMetadatas(void* handle, uint32_t flags, uint32_t* count, MetadataRecord** records) {
  if (count) *count = 0;
  if (records) *records = nullptr;
  if (!count || !records || !isOpen(handle)) return kFailed;
  // Declared outside the lambda so that the records survive an exception inside it and their texts
  // can still be freed.
  Records collected;
  const uint32_t result = QELbase::noThrow(kFailed, [&]() -> uint32_t {
    const QELapi::ParamList& root = listOf(handle);
    // Defaults come first in the result, ahead of the metadata entries. The file must have a
    // metadata list even when only the defaults are asked for.
    if (flags & QELapi::kMetadataControlDefaults) addControlDefaults(root, collected);
    const auto metadata = copyOf(root, "/metadata");
    const QELapi::ParamList* list = ParamList::asList(metadata.get());
    if (!list) return kFailed;
    addMetadata(*list, flags, collected);
    // Room for at least one record means that an empty result still asks for a block of nonzero
    // size, which the host hands back as usual.
    const size_t n = std::max<size_t>(collected.size(), 1);
    auto* out =
        static_cast<MetadataRecord*>(QELbase::allocate(n * sizeof(MetadataRecord), __FILE_NAME__, __LINE__));
    std::copy(collected.begin(), collected.end(), out);
    *records = out;
    *count = static_cast<uint32_t>(collected.size());
    // The copied records now own the texts. Without this the loop after the lambda would free them
    // under the host.
    collected.clear();
    return kOk;
  });
  // The texts collected before a failure are the library's to free.
  for (MetadataRecord& record : collected) freeTexts(record);
  return result;
}

// The count must be the one that getMetadatas gave, since it alone decides how many records have
// their texts freed.
uint32_t cleanMetadatas(int32_t count, MetadataRecord* records) {
  if (!records) return kOk;
  for (int32_t i = 0; i < count; ++i) freeTexts(records[i]);
  QELbase::release(records);
  return kOk;
}

// Maps a param's type code to a record type and stores the value. A type of 0 on return means that
// nothing was stored, either because the param's type is not handled or because its text could not
// be copied. The text is a new copy owned by the record.
void toMetadataValue(const QELapi::Param& param, uint32_t* valueType, MetadataRecord* record) {
  *valueType = 0;
  switch (param.typeCode()) {
    case QELbase::kTypeChar:
      return putNumber<char>(param, 0x1001, valueType, record);
    case QELbase::kTypeUChar:
      return putNumber<unsigned char>(param, 0x0001, valueType, record);
    case QELbase::kTypeShort:
      return putNumber<short>(param, 0x1002, valueType, record);
    case QELbase::kTypeUShort:
      return putNumber<unsigned short>(param, 0x0002, valueType, record);
    case QELbase::kTypeInt:
      return putNumber<int>(param, 0x1004, valueType, record);
    case QELbase::kTypeUInt:
      return putNumber<unsigned int>(param, 0x0004, valueType, record);
    case QELbase::kTypeFloat:
      return putNumber<float>(param, 0x3004, valueType, record);
    case QELbase::kTypeDouble:
      return putNumber<double>(param, 0x3008, valueType, record);
    case QELbase::kTypeString: {
      uint32_t type = 0;
      void* text = textCopy(static_cast<const TLabel&>(param), &type);
      if (!text) return;
      record->value.text = text;
      *valueType = type;
      return;
    }
    default:
      return;
  }
}

// Splits at commas, with separators before each keyword skipped. A part that opens with "<" is a
// pair, of which only the second text counts: "<x,y>, z" gives "y" and "z". The loop ends because
// each round stops at a comma or at the end, and the next round skips that comma.
QELbase::Vector<TLabel> descriptionKeywords(const TLabel& text) {
  QELbase::Vector<TLabel> keywords;
  const int32_t n = text.length();
  const auto at = [&](int32_t i) { return static_cast<uint32_t>(text.charAt(i)); };
  // Gives the position of the next comma, or of a ">" when orClose is set, and n when there is
  // none.
  const auto next = [&](int32_t from, bool orClose) {
    while (from < n && at(from) != ',' && !(orClose && at(from) == '>')) ++from;
    return from;
  };
  int32_t position = 0;
  while (position < n) {
    while (position < n && isSeparator(at(position))) ++position;
    const bool pair = position < n && at(position) == '<';
    if (pair) ++position;
    const int32_t start = position;
    position = next(start, false);
    int32_t end = position;
    // Blanks are trimmed only before a comma; a keyword that runs to the end of the text is taken
    // as it stands.
    if (position < n) {
      while (end > start && isSeparator(at(end - 1))) --end;
    }
    TLabel keyword(u"");
    if (!pair && start < n && end > start) keyword.assignRange(text, start, end);
    // A pair whose first text meets no comma has no second text, so it yields no keyword.
    if (pair && position < n) {
      const int32_t secondStart = position + 1;
      int32_t secondEnd = next(secondStart, true);
      // Trimming moves secondEnd back, so the place where the scan stopped is kept for going on:
      // in "<x,y >,z" the text ends at 4, but the scan resumes at 5.
      const int32_t stop = secondEnd;
      if (stop < n) {
        while (secondEnd > secondStart && (isSeparator(at(secondEnd - 1)) || at(secondEnd - 1) == '>'))
          --secondEnd;
      }
      if (secondEnd > secondStart) keyword.assignRange(text, secondStart, secondEnd);
      // Moves past the ">" and whatever follows it up to the next comma, so none of that turns
      // into a keyword.
      position = next(stop, false);
    }
    // Drops empty results, such as those of separators at the end of the text or of "<x,>".
    if (keyword.length() > 0) keywords.push_back(std::move(keyword));
  }
  return keywords;
}

}  // namespace contentManager
