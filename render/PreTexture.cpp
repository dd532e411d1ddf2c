/*
 * Collects the settings of one texture and picks the image shots that suit its view. The view
 * direction has to be set before getAngledShots, because shots from a texture list are chosen by
 * the stored azimuth and elevation. That call empties both channels and then fills them in turn; a
 * failure stops it and leaves what was filled so far. The transform, the back description and the
 * shots belong to the object.
 */
#include "render/PreTexture.h"

#include "base/TransformMatrix.h"
#include "paramtree/ParamList.h"
#include "render/ImageAccessor.h"

namespace {

constexpr const char* kContentPrefix = "__QEL:";
// Must stay equal to the length of the prefix, as it is where the parameter name starts in the
// path.
constexpr int32_t kContentPrefixLength = 6;
constexpr const char* kChannelNames[PreTexture::kChannels] = {"rgb", "alpha"};

}  // namespace

PreTexture::PreTexture(const PreTexture& other)
    : QELbase::Allocated(other),
      m_api(other.m_api),
      m_frame(other.m_frame),
      m_opacity(other.m_opacity),
      m_billboard(other.m_billboard),
      m_azimuth(other.m_azimuth),
      m_elevation(other.m_elevation),
      m_blend(other.m_blend) {
  for (int32_t i = 0; i < kParameters; ++i) {
    m_parameterSet[i] = other.m_parameterSet[i];
    m_parameters[i] = other.m_parameters[i];
  }
  // Goes through the setter, so the copy gets its own transform, or none if there is no complete
  // pair.
  setColorTransform(other.m_transform.get());
  if (other.m_back) m_back.reset(QEL_NEW PreTexture(*other.m_back));
}

void PreTexture::setViewDirection(const QELapi::Vector& direction, bool billboard) {
  QELbase::TransformMatrix::directionToAngles(direction.getX(), direction.getY(), direction.getZ(), m_azimuth,
                                              m_elevation, true, true);
  m_billboard = billboard;
  // Must follow the angle computation, which writes the azimuth too; the elevation still comes
  // from the direction.
  if (billboard) m_azimuth = kBillboardAzimuth;
}

void PreTexture::setParameter(int32_t index, double value) {
  if (index < 0 || index >= kParameters) return;
  m_parameterSet[index] = true;
  m_parameters[index] = value;
}

void PreTexture::setColorTransform(const ColorTransform* transform) {
  // The copy is made before the old transform is released, so passing the one already held works.
  m_transform.reset(transform && transform->completePairs() > 0 ? QEL_NEW ColorTransform(*transform)
                                                                : nullptr);
}

// Takes ownership and destroys the description held before; null just removes it.
void PreTexture::setBackTexture(PreTexture* back) { m_back.reset(back); }

bool PreTexture::setAngleObject(int32_t channel, int32_t index, double ringAngle, double shotAngle,
                                QELapi::Param* image) {
  // Owned before the range check, so that a refused image is destroyed on return.
  QELbase::Owned<QELapi::Param> owned(image);
  if (channel < 0 || channel >= kChannels || index < 0 || index >= kShotsPerChannel) return false;
  AngleObject& e = m_shots[channel][index];
  e.shot = std::move(owned);
  // A null image empties the slot but leaves its angles as they were.
  if (e.shot) {
    e.ringAngle = ringAngle;
    e.shotAngle = shotAngle;
  }
  return true;
}

void PreTexture::clearAngledShots() {
  for (auto& channel : m_shots) {
    for (AngleObject& e : channel) e.shot.reset();
  }
}

// A path supplies a single shot, so the other slots are emptied and slot 0 gets both angles 0. A
// file path is only stored, not opened, so a missing file goes unnoticed here.
bool PreTexture::setChannelFromPath(AngledShotSource& source, int32_t channel, const TLabel& path) {
  for (AngleObject& e : m_shots[channel]) e.shot.reset();
  AngleObject& first = m_shots[channel][0];
  first.ringAngle = first.shotAngle = 0;
  if (path.startsWith(kContentPrefix)) {
    TLabel inner(path.suffix(kContentPrefixLength));
    QELbase::Owned<QELapi::Param> image(source.contentParam(inner));
    if (!image || !QELrender::isImageCode(image->typeCode())) return false;
    first.shot = std::move(image);
    return true;
  }
  first.shot.reset(QEL_NEW TLabel(path));
  return true;
}

bool PreTexture::getAngledShots(AngledShotSource& source, const QELapi::ParamList* textureList, double time,
                                const TLabel& rgbPath, const TLabel& alphaPath) {
  return QELbase::noThrow(false, [&] {
    clearAngledShots();
    const TLabel* paths[kChannels] = {&rgbPath, &alphaPath};
    for (int32_t c = 0; c < kChannels; ++c) {
      if (paths[c]->length() > 0) {
        if (!setChannelFromPath(source, c, *paths[c])) return false;
        continue;
      }
      // Having neither a path nor a list is no failure; the channel just stays empty.
      if (!textureList) continue;
      const TLabel name(kChannelNames[c]);
      const QELapi::TString* literal = &name;
      QELbase::Owned<QELapi::Param> copy(textureList->getParam(QELapi::TextRef(), literal));
      // The list is a view of the copy, which must live until the shots have been read.
      const QELapi::ParamList* channelList = ParamList::asList(copy.get());
      if (!channelList) continue;
      // Worked out per channel, as the two lists may have different numbers of time steps.
      int32_t step = source.frameFor(time, QELrender::timeStepCount(*channelList));
      if (!AngleObject::angleObjectsGet(*channelList, &step, m_elevation, m_azimuth, 2, 2, m_shots[c]))
        return false;
    }
    return true;
  });
}
