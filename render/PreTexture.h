// PreTexture: the description of one texture of a content component for one
// view and frame, filled by the component (settings, view, angled shots)
// and turned into a Texture. An in-memory object only, with no stored form.
// This system attaches no texture filter, so a description has none.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "base/IdString.h"
#include "qel/ParamList.h"
#include "qel/Vector.h"
#include "render/AngleObject.h"
#include "render/ColorTransform.h"
#include "render/TextureSources.h"

class PreTexture : public QELbase::Allocated {
 public:
  static constexpr int32_t kChannels = 2;
  static constexpr int32_t kShotsPerChannel = 4;
  static constexpr int32_t kParameters = 4;  // shininess, its strength, self illumination, two sided
  // A billboard chooses its shots at this azimuth whatever the view.
  static constexpr double kBillboardAzimuth = 233;

  PreTexture() = default;
  // The settings, the transform and the back description; neither the
  // identifier nor the angled shots.
  PreTexture(const PreTexture& other);
  PreTexture& operator=(const PreTexture&) = delete;
  virtual ~PreTexture() = default;

  void setAPI(ContentLocator* api) { m_api = api; }
  ContentLocator* api() const { return m_api; }
  void setId(const QELbase::IdString& id) { m_id = id; }
  const QELbase::IdString& id() const { return m_id; }
  void setFrame(int32_t frame) { m_frame = frame; }
  int32_t frame() const { return m_frame; }
  void setOpacity(double opacity) { m_opacity = opacity; }
  double opacity() const { return m_opacity; }
  void setBlend(bool blend) { m_blend = blend; }
  bool blend() const { return m_blend; }
  bool billboard() const { return m_billboard; }

  // Azimuth and elevation of the direction in degrees; a billboard takes
  // the billboard azimuth.
  void setViewDirection(const QELapi::Vector& direction, bool billboard);
  double viewAzimuth() const { return m_azimuth; }
  double viewElevation() const { return m_elevation; }
  // Index 0 to 3; others are ignored.
  void setParameter(int32_t index, double value);
  bool parameterSet(int32_t index) const {
    return index >= 0 && index < kParameters && m_parameterSet[index];
  }
  double parameter(int32_t index) const { return parameterSet(index) ? m_parameters[index] : 0; }
  // Keeps a copy when the transform has a pair, else none.
  void setColorTransform(const ColorTransform* transform);
  // The description's transform, taken over by the caller.
  QELbase::Owned<ColorTransform> takeColorTransform() { return std::move(m_transform); }
  const ColorTransform* colorTransform() const { return m_transform.get(); }
  void setBackTexture(PreTexture* back);
  const PreTexture* backTexture() const { return m_back.get(); }
  // Channel 0 or 1, index 0 to 3: the entry takes the image (may be null);
  // false, with the image destroyed, for any other slot.
  bool setAngleObject(int32_t channel, int32_t index, double ringAngle, double shotAngle,
                      QELapi::Param* image);
  AngleObject* angleObjects(int32_t channel) { return m_shots[channel]; }
  const AngleObject* angleObjects(int32_t channel) const { return m_shots[channel]; }
  void clearAngledShots();

  // Fills both channels: from a path when one is given ("__QEL:" names a
  // parameter of the instance's own content, anything else an image file),
  // else from the texture list's "rgb" and "alpha" lists at the source's
  // time step for the view. False when a named shot is missing.
  bool getAngledShots(AngledShotSource& source, const QELapi::ParamList* textureList, double time,
                      const TLabel& rgbPath, const TLabel& alphaPath);

 private:
  bool setChannelFromPath(AngledShotSource& source, int32_t channel, const TLabel& path);

  ContentLocator* m_api = nullptr;
  QELbase::IdString m_id;
  int32_t m_frame = 0;
  double m_opacity = 1.0;
  bool m_billboard = false;
  bool m_parameterSet[kParameters] = {};
  double m_parameters[kParameters] = {};
  QELbase::Owned<ColorTransform> m_transform;
  std::unique_ptr<PreTexture> m_back;
  AngleObject m_shots[kChannels][kShotsPerChannel];
  double m_azimuth = 0;
  double m_elevation = 0;
  bool m_blend = false;
};
