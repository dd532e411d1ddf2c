#include "api/APIObjectFactory.h"
#include "api/QELapiInternal.h"

#include <algorithm>
#include <new>

#include "base/Allocation.h"
#include "base/Time.h"
#include "content/Component.h"
#include "content/Instance.h"
#include "controls/ControlContainer.h"
#include "controls/ImageControl.h"
#include "controls/MultiEffect.h"
#include "controls/RolloutControl.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/NullParam.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/ParamListCache.h"
#include "paramtree/StreamSymLink.h"
#include "paramtree/Vector.h"
#include "qel/Vector.h"
#include "render/BitmapAccessor.h"
#include "render/ColorMask.h"
#include "render/ColorTransform.h"
#include "render/DDSAccessor.h"
#include "render/JPegAccessor.h"
#include "render/Texture.h"

namespace {

using Maker = QELapi::Param* (*)();

template <class T>
QELapi::Param* make() {
  try {
    return QEL_NEW_NOTHROW T();
  } catch (const std::bad_alloc&) {
    // A constructor that allocates a buffer of its own may still throw; the
    // block of the object itself has been released by then.
    return nullptr;
  }
}

// Instances read from a host's lists belong to the shared API object.
QELapi::Param* makeInstance() {
  return QELbase::noThrow<QELapi::Param*>(nullptr, [] {
    Instance* instance = QEL_NEW Instance();
    instance->setAPI(QELapiInternal::sharedObject());
    return instance;
  });
}

struct Row {
  int32_t code;
  Maker make;
};

// Every code that this layer builds, sorted by code. A class joins the table
// with its subsystem; until then its code gives null, which the list readers
// report as a type code without a class.
constexpr Row kRows[] = {
    {HashedParamList::kTypeCode, &make<HashedParamList>},
    {DDSAccessor::kTypeCode, &make<DDSAccessor>},
    {JPegAccessor::kTypeCode, &make<JPegAccessor>},
    {ParamListAccessor::kTypeCode, &make<ParamListAccessor>},  // unbound until fromStream
    {Component::kTypeCode, &make<Component>},
    {NullParam::kTypeCode, &make<NullParam>},
    {BitmapAccessor::kTypeCode, &make<BitmapAccessor>},
    {RolloutControl::kTypeCode, &make<RolloutControl>},
    {Instance::kOldestCode, &makeInstance},
    {::Vector::kTypeCode, &make<::Vector>},
    {Texture::kTypeCode, &make<Texture>},
    {StreamSymLink::kTypeCode, &make<StreamSymLink>},  // the empty link
    {ConditionalMultiEffect::kTypeCode, &make<ConditionalMultiEffect>},
    {RangeMultiEffect::kTypeCode, &make<RangeMultiEffect>},
    {ImageControl::kOldestCode, &make<ImageControl>},
    {ImageControl::kOlderCode, &make<ImageControl>},
    {59, &make<ParamListCache>},                       // keyword "list"; the list stores itself as 17
    {ColorMask::kTypeCode, &make<ColorMask>},
    {ColorTransform::kTypeCode, &make<ColorTransform>},
    {RolloutControl::kKeywordCode, &make<RolloutControl>},
    {ImageControl::kTypeCode, &make<ImageControl>},
    {70, &make<ParamListCache>},                       // "tvertList", "textureMeshList", "textureList"
    {QELbase::Time::kTypeCode, &make<QELbase::Time>},
    {ControlContainer::kTypeCode, &make<ControlContainer>},
    {Instance::kOlderCode, &makeInstance},
    {Instance::kTypeCode, &makeInstance},
};
static_assert(std::ranges::is_sorted(kRows, {}, &Row::code));
static_assert(std::ranges::adjacent_find(kRows, {}, &Row::code) == std::ranges::end(kRows));

}  // namespace

QELapi::Param* createAPIObject(int32_t typeCode) {
  const auto row = std::ranges::lower_bound(kRows, typeCode, {}, &Row::code);
  if (row == std::ranges::end(kRows) || row->code != typeCode) return nullptr;
  return row->make();
}

int32_t compareAPIParams(const QELapi::Param* a, const QELapi::Param* b) {
  if (!a || !b || a->typeCode() != b->typeCode()) return 0;
  if (a->typeCode() == ::Vector::kTypeCode) {
    // Code 45 promises the vector interface, whoever implemented it.
    return ::Vector::compare(static_cast<const QELapi::Vector&>(*a), static_cast<const QELapi::Vector&>(*b));
  }
  return 0;
}
