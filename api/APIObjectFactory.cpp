#include "api/APIObjectFactory.h"
#include "api/QELapiInternal.h"

#include <algorithm>
#include <new>

#include "base/Allocation.h"
#include "base/Time.h"
#include "base/Types.h"
#include "content/Component.h"
#include "content/Instance.h"
#include "content/OldMeshAccessor.h"
#include "content/OldPreviewAccessor.h"
#include "content/OldQELList.h"
#include "controls/BoxControl.h"
#include "controls/ButtonControl.h"
#include "controls/CheckBoxControl.h"
#include "controls/ConstantControl.h"
#include "controls/ControlContainer.h"
#include "controls/FileChooserButtonControl.h"
#include "controls/FilterControl.h"
#include "controls/ImageControl.h"
#include "controls/IntegerEditControl.h"
#include "controls/MultiEffect.h"
#include "controls/RealEditControl.h"
#include "controls/RolloutControl.h"
#include "controls/SliderControl.h"
#include "controls/StaticTextControl.h"
#include "controls/TextEditControl.h"
#include "controls/UpDownControl.h"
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
#include "render/RenderTextureMesh.h"
#include "render/MeshAccessor.h"
#include "render/RenderMesh.h"
#include "render/Texture.h"
#include "render/TextureMeshAccessor.h"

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
    {MeshAccessor::kTypeCode, &make<MeshAccessor>},  // unbound until fromStream
    {DDSAccessor::kTypeCode, &make<DDSAccessor>},
    {JPegAccessor::kTypeCode, &make<JPegAccessor>},
    {ParamListAccessor::kTypeCode, &make<ParamListAccessor>},  // unbound until fromStream
    {OldQELList::kTypeCode, &make<OldQELList>},  // a root once bound by fromStream
    {RenderMesh::kTypeCode, &make<RenderMesh>},
    {TextureMeshAccessor::kTypeCode, &make<TextureMeshAccessor>},  // unbound until fromStream
    {RenderTextureMesh::kTypeCode, &make<RenderTextureMesh>},
    {Component::kTypeCode, &make<Component>},
    {NullParam::kTypeCode, &make<NullParam>},
    {BitmapAccessor::kTypeCode, &make<BitmapAccessor>},
    {StaticTextControl::kTypeCode, &make<StaticTextControl>},
    {ListBoxControl::kTypeCode, &make<ListBoxControl>},
    {ComboBoxControl::kTypeCode, &make<ComboBoxControl>},
    {ButtonControl::kTypeCode, &make<ButtonControl>},
    {CheckBoxControl::kTypeCode, &make<CheckBoxControl>},
    {TextEditControl::kOlderCode, &make<TextEditControl>},
    {IntegerEditControl::kTypeCode, &make<IntegerEditControl>},
    {RealEditControl::kTypeCode, &make<RealEditControl>},
    {SliderControl::kTypeCode, &make<SliderControl>},
    {RolloutControl::kTypeCode, &make<RolloutControl>},
    {OldPreviewAccessor::kTypeCode, &make<OldPreviewAccessor>},
    {Instance::kOldestCode, &makeInstance},
    {::Vector::kTypeCode, &make<::Vector>},
    {ConstantControl::kTypeCode, &make<ConstantControl>},
    {Texture::kTypeCode, &make<Texture>},
    {UpDownControl::kTypeCode, &make<UpDownControl>},
    {FileChooserButtonControl::kTypeCode, &make<FileChooserButtonControl>},
    {StreamSymLink::kTypeCode, &make<StreamSymLink>},  // the empty link
    {ConditionalMultiEffect::kTypeCode, &make<ConditionalMultiEffect>},
    {RangeMultiEffect::kTypeCode, &make<RangeMultiEffect>},
    {ImageControl::kOldestCode, &make<ImageControl>},
    {FilterControl::kTypeCode, &make<FilterControl>},
    {ImageControl::kOlderCode, &make<ImageControl>},
    {59, &make<ParamListCache>},                       // keyword "list"; the list stores itself as 17
    {ColorMask::kTypeCode, &make<ColorMask>},
    {ColorTransform::kTypeCode, &make<ColorTransform>},
    {RolloutControl::kKeywordCode, &make<RolloutControl>},
    {ImageControl::kTypeCode, &make<ImageControl>},
    {70, &make<ParamListCache>},                       // "tvertList", "textureMeshList", "textureList"
    {QELbase::Time::kTypeCode, &make<QELbase::Time>},
    {TextEditControl::kTypeCode, &make<TextEditControl>},
    {ControlContainer::kTypeCode, &make<ControlContainer>},
    {Instance::kOlderCode, &makeInstance},
    {Instance::kTypeCode, &makeInstance},
    {OldMeshAccessor::kTypeCode, &make<OldMeshAccessor>},  // unbound until fromStream
    {QELbase::kTypeMeshBuilder, &make<MeshAccessor::Creator>},  // keyword "mesh"
    {TextureMeshAccessor::kCreatorCode, &make<TextureMeshAccessor::Creator>},  // keyword "textureMesh"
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
