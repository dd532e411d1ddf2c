// Texture: what a host receives for one texture of an instance in one view,
// a record of where its images are (up to four weighted shots per channel,
// each an image stored in the content file or an image file), with opacity,
// material parameters, a colour transform and a back texture. Pixels are
// made on request: the texture opens the content file itself, reads the
// images, blends them by weight, applies opacity to alpha and the colour
// transform to RGB. A parameter of type code 47, stored as a parameter
// array of 12 entries:
//   0 images: 2 channel arrays of up to 4 [path, type code, offset, weight]
//   1 identity text | 2 content identifier | 3 frame | 4 opacity
//   5 flags (bit 0 billboard, bits 2..5 parameters set) | 6 4 parameters
//   7 colour transform | 8 filter settings (none here) | 9 back texture
//   10 unused | 11 content path
// Stored images may only be BMP, DDS or JPEG (or the old preview); weights
// and opacity read back clamped to 0..1; paths must name local ordinary files.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>

#include "base/Allocation.h"
#include "base/FileStream.h"
#include "base/IdString.h"
#include "base/ParamArray.h"
#include "base/SharedCache.h"
#include "base/TLabel.h"
#include "qel/Texture.h"
#include "render/ColorTransform.h"
#include "render/PixelRoutines.h"
#include "render/PreTexture.h"
#include "render/RenderCache.h"
#include "render/TextureSources.h"

struct TextureImageRecord : QELbase::Allocated {
  TLabel path;           // an image file; empty for a stored image
  int32_t typeCode = 0;  // 32, 15, 16 or 43; 0 for a file
  int32_t offset = 0;    // in the content file
  double weight = 0;
};

// Hosts destroy textures through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class Texture final : public QELapi::Texture, public QELbase::Allocated {
 public:
  static constexpr uint32_t kTypeCode = 47;
  static constexpr int32_t kChannels = 2;
  static constexpr int32_t kRecords = 4;
  static constexpr int32_t kEntries = 12;

  Texture() = default;
  Texture(const Texture& other);
  Texture& operator=(const Texture&) = delete;
  ~Texture() = default;

  // QELapi::Param.
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  bool readText(QELapi::Creator& creator) override;
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // QELapi::Texture.
  QELapi::Texture* backTexture() override { return m_back.get(); }
  int32_t data(uint8_t** out, bool allocate, int32_t channel, int32_t scaleMode, int32_t* width,
               int32_t* height) override;
  const QELapi::TString* identityString() override;
  bool hasImages(int32_t channel) override;
  uint8_t getParameter(int32_t index, double* value) override;

  void setAPI(ContentLocator* api) { m_api = api; }
  ContentLocator* locator() const { return m_api; }
  // Takes the description's colour transform; its shots are sorted and
  // weighted, and become records (only the heaviest per channel unless it blends).
  void setFromPreTexture(PreTexture& description);
  // The identity text is made again: it names the transform.
  void dropColorAdjustments() {
    m_transform.reset();
    m_identityMade = false;
  }
  // The 12-entry form in array; its elements are the array's own.
  void writeTextureParams(QELbase::ParamArray& array) const;
  bool readTextureParams(QELbase::ParamArray& array);

  int32_t recordCount(int32_t channel) const;
  const TextureImageRecord* record(int32_t channel, int32_t k) const { return m_records[channel][k].get(); }
  const TLabel& contentPath() const { return m_contentPath; }
  double opacity() const { return m_opacity; }

 private:
  struct Delivered {
    QELrender::PixelBlock pixels;
    // Or, until something writes them, pixels shared with the cache.
    std::shared_ptr<const QELrender::CachedPixels> shared;
    int32_t length = 0;
    int32_t width = 0;
    int32_t height = 0;
    double weight = 0;
    bool dds = false;

    const uint8_t* bytes() const { return shared ? shared->pixels.get() : pixels.get(); }
    uint8_t* writable();
    void share(std::shared_ptr<const QELrender::CachedPixels> kept);
  };
  int32_t deliver(uint8_t** out, bool allocate, int32_t channel, int32_t scaleMode, int32_t* width,
                  int32_t* height);
  // The content file, opened on the first stored record of a request that
  // the cache cannot answer; its identity is taken once per request. Its
  // reads are positional: locating each image costs one small read, no seeks.
  struct ContentFile {
    QELbase::InFile file;
    TLabel path;
    bool tried = false;
    bool opened = false;
    bool identified = false;
    std::optional<QELbase::FileIdentity> identity;
  };
  // The cache's keys of a request's pixels and of one decoded image; none
  // when a file the texture reads is no ordinary file now. The pixels' key
  // takes recent looks at the files unless fresh (see recentIdentity).
  std::optional<QELbase::SharedCache::Key> pixelKey(int32_t channel, int32_t scaleMode, int32_t requestW,
                                                    int32_t requestH, bool fresh) const;
  std::optional<QELbase::SharedCache::Key> imageKey(const TextureImageRecord& record, uint8_t format,
                                                    int32_t scaleMode, int32_t requestW, int32_t requestH,
                                                    ContentFile& content) const;
  static int32_t handOut(Delivered& result, uint8_t** out, bool allocate);
  int32_t readOne(int32_t channel, int32_t k, int32_t scaleMode, bool wantData, int32_t requestW,
                  int32_t requestH, ContentFile& content, Delivered* out) const;
  int32_t readBlended(int32_t channel, int32_t scaleMode, bool wantData, int32_t requestW, int32_t requestH,
                      Delivered* result) const;
  int32_t opaqueAlpha(int32_t scaleMode, int32_t requestW, int32_t requestH, bool wantData, Delivered* alpha);
  bool openContent(QELbase::InFile& file, TLabel* path) const;
  void finishChannel(int32_t channel, Delivered& heaviest);
  static void blend(Delivered& heaviest, const Delivered* others, int32_t count);

  ContentLocator* m_api = nullptr;
  QELbase::IdString m_id;
  TLabel m_contentPath;
  int32_t m_frame = 0;
  double m_opacity = 1.0;
  bool m_billboard = false;
  bool m_parameterSet[PreTexture::kParameters] = {};
  double m_parameters[PreTexture::kParameters] = {};
  QELbase::Owned<ColorTransform> m_transform;
  QELbase::Owned<Texture> m_back;
  std::unique_ptr<TextureImageRecord> m_records[kChannels][kRecords];
  TLabel m_identity;
  bool m_identityMade = false;
};

#pragma GCC diagnostic pop
