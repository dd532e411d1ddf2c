// ImageControl: shows a picture, either an image file on disk (BMP or JPEG,
// known by its first bytes) or an image parameter inside the placed item's
// content, written "__QEL:" and the parameter's path. The colour transforms
// of named components tint it. In a dialog it is a static bitmap item sized
// from the stored proportions; hosts ask it for a display size, a bitmap or
// RGB pixels through QELcon::Image.
//
// Image files must be local ordinary files: a network or device path gives
// no picture, so content cannot make the host reach a server or block on a
// device.
//
// Binary class part, after the control base part (the layout by its code):
//   value string | default string                          54, 58, 66
//   i32 size width | i32 size height | u32 n | n names      58, 66
//   i32 image width | i32 image height                     66
#pragma once

#include <cstdint>

#include "controls/Control.h"
#include "controls/ImageServices.h"
#include "qel/ImageControl.h"

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ImageControl final : public HostControl<QELcon::Image>, public QELcontrols::AspectReceiver {
 public:
  static constexpr uint32_t kTypeCode = 66;
  static constexpr uint32_t kOldestCode = 54;
  static constexpr uint32_t kOlderCode = 58;
  static constexpr uint32_t kHostType = 54;
  static constexpr uint32_t kStyle = 0x50001A0E;  // WS_CHILD WS_VISIBLE SS_BITMAP SS_CENTERIMAGE
                                                  // SS_REALSIZEIMAGE SS_SUNKEN
  static constexpr int32_t kNoPicture = -17;
  static constexpr int32_t kBadSize = -18;
  static constexpr int32_t kDisplayWidth = 126;
  static constexpr int32_t kDisplayHeight = 81;
  static constexpr uint16_t kUnsizedHeight = 50;

  ImageControl() { setAspectReceiver(this); }
  ImageControl(const ImageControl& other);
  ImageControl& operator=(const ImageControl&) = delete;
  ~ImageControl() = default;

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  bool readText(QELapi::Creator& creator) override;
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  bool readParamList(QELapi::ParamList& list) override;
  // The value: the picture's location. Also the host's getValue.
  TLabel* getValue() const override { return const_cast<TLabel*>(&m_value); }
  // A string becomes the value and counts as a change even when equal.
  int32_t setValue(const QELapi::Param* value, bool skipIfEqual) override;
  QELapi::Param* getDefault() const override { return const_cast<TLabel*>(&m_default); }
  void setDefault(const QELapi::Param* value) override;
  uint16_t getHeight() const override;
  uint32_t getStyle() const override { return kStyle; }
  uint8_t* getClassData(int32_t* byteSize) const override;
  const char* getClassName() const override { return "ImageControl"; }
  LResult handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam) override;

  // The aspect the picture is fitted into; "__QEL:aspect" effects set it.
  void setImageHeight(int32_t height) override { m_imageHeight = height; }
  void setImageWidth(int32_t width) override { m_imageWidth = width; }
  // The picture into the dialog's item; the bitmap it held before is deleted.
  virtual void showImage(WindowHandle dialogWindow);

  // QELcon::Image.
  uint32_t getType() const override { return kHostType; }
  void displaySize(int32_t* width, int32_t* height) override;
  void* draw(void* dialogWindow, int32_t width, int32_t height) override;
  int32_t pixelData(uint8_t** buffer, bool allocate, int32_t* width, int32_t* height, bool fit) override;
  void setValue(QELapi::TextRef location) override;

  void setSize(int32_t width, int32_t height) {
    m_sizeWidth = width;
    m_sizeHeight = height;
  }
  int32_t sizeWidth() const { return m_sizeWidth; }
  int32_t sizeHeight() const { return m_sizeHeight; }
  int32_t imageWidth() const { return m_imageWidth; }
  int32_t imageHeight() const { return m_imageHeight; }
  const LabelList& colorTransforms() const { return m_colorTransforms; }
  // Appends a component path, with a "/" at its end.
  void addColorTransform(TLabelArg name);

  // A path that names a local ordinary file (no network or device path).
  static bool isLocalFile(const TLabel& path);

 private:
  // The picture of the value and, when transform is given, the colours of
  // the named components in it; null without a picture.
  QELcontrols::Picture* findPicture(QELcontrols::ColorTransform* transform) const;
  QELcontrols::Picture* pictureInContent(QELcontrols::ContentInstance* instance) const;
  QELcontrols::ContentInstance* instance() const;
  int32_t fittedPixels(QELcontrols::Picture& picture, uint8_t** buffer, bool allocate, int32_t width,
                       int32_t height);
  void setValueText(TLabelArg text);
  void setItemBitmap(WindowHandle dialogWindow, void* bitmap);

  TLabel m_value;
  TLabel m_default;
  LabelList m_colorTransforms;
  int32_t m_sizeWidth = -1;
  int32_t m_sizeHeight = -1;
  int32_t m_imageWidth = -1;
  int32_t m_imageHeight = -1;
};

#pragma GCC diagnostic pop
