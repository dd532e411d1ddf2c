// Image delivery against its floors, in one run: a stored JPEG's getImage
// against libjpeg-turbo decoding the same bytes from memory, a stored BMP's
// getImage against memcpy of the delivered bytes, and Texture::data of four
// blended JPEG shots: cold (caches cleared) and without a cache against four
// decodes, warm against memcpy of the delivered bytes. The images are made
// here: a 1024 x 768 picture, encoded by libjpeg-turbo itself and by the
// BMP encoder, each stored after other bytes of a content file. At the end
// each measurement is printed as a ratio of its floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/ErrorLog.h"
#include "base/PrimParam.h"
#include "base/SharedCache.h"
#include "base/Synch.h"
#include "bench/BenchJpeg.h"
#include "paramtree/StreamAccessor.h"
#include "qel/JPeg.h"
#include "render/BitmapAccessor.h"
#include "render/JPegAccessor.h"
#include "render/JPegDecoder.h"
#include "render/PixelRoutines.h"
#include "render/RenderCache.h"
#include "render/Texture.h"

namespace {

// The delivered length that the checks below expect follows from these: 1024 * 768 * 3 = 2359296
// bytes of RGB. A row is 3072 bytes, a multiple of 4, so the BMP needs no row padding.
constexpr int32_t kWidth = 1024, kHeight = 768;
// Bytes put before the image in each stored file, so that the accessors read at an offset other
// than 0.
constexpr int32_t kPrefix = 4096;

std::vector<uint8_t> picture() {
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
      // The casts keep the low 8 bits, so each channel wraps: at x = 1023, y = 767 the green sum
      // is 255 + 255 = 510 and is stored as 254.
      p[0] = uint8_t(x ^ y);
      p[1] = uint8_t(x / 4 + y / 3);
      p[2] = uint8_t((x * y) >> 6);
    }
  }
  return rgb;
}

struct Files {
  // Declared before the file paths, whose initialisers read it; members are initialised in order
  // of declaration.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "qel-image-bench";
  std::vector<uint8_t> jpeg;
  std::filesystem::path jpegFile = folder / "jpeg.qel";
  std::filesystem::path bmpFile = folder / "bmp.qel";
  std::filesystem::path shotsFile = folder / "shots.qel";
  // Where each of the four shots starts in shotsFile; fourShots stores these as the offsets of its
  // images.
  std::vector<int32_t> shotOffsets;
  // Length of the delivered pixels, not of the encoded BMP; it sizes the memcpy floor.
  int32_t bmpLength = 0;

  Files() {
    // The library's global state comes first: monitors, error log, stream table and JPEG decoder
    // are set before anything below encodes or stores an image.
    QELbase::Synch::initMonitors(true);
    QELbase::errorLog = new QELbase::ErrorLog;
    StreamAccessor::initStreamTable(true);
    QELrender::setJPegDecoder(&QELJPegLoad);
    std::filesystem::create_directories(folder);
    const std::vector<uint8_t> rgb = picture();
    jpeg = qelbench::encodeJpeg(rgb, kWidth, kHeight, 3);
    std::vector<uint8_t> wrapped(kPrefix, 0);
    wrapped.insert(wrapped.end(), {0xFF, 0x71, 0x65, 0x6C});
    // The length counts the four stamp bytes and itself besides the JPEG: 100000 bytes of JPEG
    // give 100008.
    const uint32_t total = uint32_t(jpeg.size() + 8);
    wrapped.insert(wrapped.end(), reinterpret_cast<const uint8_t*>(&total),
                   reinterpret_cast<const uint8_t*>(&total) + 4);
    wrapped.insert(wrapped.end(), jpeg.begin(), jpeg.end());
    write(jpegFile, wrapped);
    for (int i = 0; i < 4; ++i) {
      // Taken before the append, the size is the offset at which the next shot begins: with 100000
      // bytes of JPEG the first is 4096 + 100008 = 104104.
      shotOffsets.push_back(int32_t(wrapped.size()));
      wrapped.insert(wrapped.end(), wrapped.begin() + kPrefix,
                     wrapped.begin() + kPrefix + int64_t(jpeg.size()) + 8);
    }
    write(shotsFile, wrapped);
    uint8_t* bmp = nullptr;
    const int32_t size = QELrender::encodeBmp(rgb.data(), kWidth, kHeight, &bmp);
    std::vector<uint8_t> stored(kPrefix, 0);
    stored.insert(stored.end(), bmp, bmp + size);
    // The encoder hands over a buffer of the library's allocator, so it goes back through release,
    // once its bytes are copied into stored.
    QELbase::release(bmp);
    write(bmpFile, stored);
    bmpLength = kWidth * kHeight * 3;
  }
  // Dated back: the cache keeps nothing of a file that has only just changed.
  static void write(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, closed at the end of this statement. A stream still open could
    // flush after the time is set below and make the file look new again.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
  }
};

Files& files() {
  // Built by the first call and shared by all the benchmarks, so the encoding and file writing
  // happen once per process.
  static Files f;
  return f;
}

template <class Image>
void deliver(benchmark::State& state, const std::filesystem::path& file) {
  // Declared before the image, which is given its address, so the stream outlives it.
  std::ifstream in(file, std::ios::binary);
  Image image(&in, kPrefix);
  image.setFileName(TLabelArg(file.u16string().c_str()));
  for (auto _ : state) {
    uint8_t* data = nullptr;
    // Fresh in each pass, so that the size one call writes is not the next call's input.
    int32_t w = 0, h = 0;
    const int32_t n =
        image.getImage(&data, true, QELapi::kPixelRgb, QELapi::kScaleStored, &w, &h, 0, 0, 0, 0);
    if (n != kWidth * kHeight * 3) state.SkipWithError("delivery failed");
    benchmark::DoNotOptimize(data);
    QELbase::release(data);
  }
  // The cast comes first to keep the product in 64 bits: 1000 iterations already make 2359296000
  // bytes, beyond int32_t.
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

void BM_JPegGetImage(benchmark::State& state) { deliver<JPegAccessor>(state, files().jpegFile); }

// One plain decode of the stored JPEG's bytes from memory into a buffer of the hooks.
void decodeFloorOnce() {
  // Allocated and released within the timed work, because a delivery also ends with a new buffer
  // that its caller releases.
  auto* out = static_cast<uint8_t*>(QELbase::allocate(size_t(kWidth) * kHeight * 3));
  // Takes the bare JPEG without stamp and length, at full size (reduction 1).
  qelbench::decodeJpeg(files().jpeg, false, 1, out);
  benchmark::DoNotOptimize(out);
  QELbase::release(out);
}

void BM_JPegGetImageFloor(benchmark::State& state) {
  for (auto _ : state) decodeFloorOnce();
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

void BM_BmpGetImage(benchmark::State& state) { deliver<BitmapAccessor>(state, files().bmpFile); }

void BM_BmpGetImageFloor(benchmark::State& state) {
  // The copy's cost does not depend on the values; only the length has to match a delivery.
  std::vector<uint8_t> source(size_t(files().bmpLength), 7);
  for (auto _ : state) {
    auto* out = static_cast<uint8_t*>(QELbase::allocate(source.size()));
    std::memcpy(out, source.data(), source.size());
    benchmark::DoNotOptimize(out);
    QELbase::release(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * files().bmpLength);
}

// Four stored JPEG shots of weight 1/4 each, as a texture's stored form.
void fourShots(Texture& texture) {
  using QELbase::ParamArray;
  ParamArray array;
  // Each setAdopt passes the new object to its parent as owned, so nothing is deleted here. The
  // nesting is images, then channel, then shot; only channel 0 is filled.
  array.resize(Texture::kEntries, ParamArray::kOwned, false);
  auto* images = new ParamArray();
  array.setAdopt(images, 0, ParamArray::kOwned);
  images->resize(2, ParamArray::kOwned, false);
  auto* channel = new ParamArray();
  images->setAdopt(channel, 0, ParamArray::kOwned);
  channel->resize(4, ParamArray::kOwned, false);
  for (int32_t k = 0; k < 4; ++k) {
    auto* image = new ParamArray();
    channel->setAdopt(image, k, ParamArray::kOwned);
    image->resize(4, ParamArray::kOwned, false);
    image->setAdopt(new TLabel(""), 0, ParamArray::kOwned);
    image->setAdopt(new PrimParam<int>(JPegAccessor::kTypeCode), 1, ParamArray::kOwned);
    // An offset into shotsFile, so entry 11 below has to name that file.
    image->setAdopt(new PrimParam<int>(files().shotOffsets[size_t(k)]), 2, ParamArray::kOwned);
    image->setAdopt(new PrimParam<double>(0.25), 3, ParamArray::kOwned);
  }
  array.setAdopt(new TLabel(files().shotsFile.u16string().c_str()), 11, ParamArray::kOwned);
  texture.readTextureParams(array);
}

// cold clears the caches before every delivery.
void textureData(benchmark::State& state, bool cold) {
  Texture texture;
  fourShots(texture);
  for (auto _ : state) {
    // Inside the timed loop, so the clearing counts as part of a cold delivery. When not cold, the
    // first pass may still have to decode and fill the caches for the later ones.
    if (cold) QELrender::clearRenderCaches();
    uint8_t* data = nullptr;
    int32_t w = 0, h = 0;
    if (texture.data(&data, true, 0, QELapi::kScaleStored, &w, &h) != kWidth * kHeight * 3) {
      state.SkipWithError("texture delivery failed");
    }
    benchmark::DoNotOptimize(data);
    QELbase::release(data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

void BM_TextureData(benchmark::State& state) { textureData(state, true); }

void BM_TextureDataFloor(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) decodeFloorOnce();
  }
  // Counts one delivered picture, not four decoded ones, so that the byte rate compares with the
  // texture's.
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

// A budget of 0 keeps nothing: every delivery decodes as without a cache.
void BM_TextureDataUncached(benchmark::State& state) {
  QELbase::SharedCache::setBudget(0);
  textureData(state, false);
  // The budget is global: left at 0, it would make the warm benchmark, which runs later, decode
  // every time.
  QELbase::SharedCache::setBudget(QELbase::SharedCache::kDefaultBudget);
}

// The reporter finds a floor by name alone, so this measurement needs its own entry even though
// the work is the same.
void BM_TextureDataUncachedFloor(benchmark::State& state) { BM_TextureDataFloor(state); }

void BM_TextureDataWarm(benchmark::State& state) { textureData(state, false); }

void BM_TextureDataWarmFloor(benchmark::State& state) { BM_BmpGetImageFloor(state); }

// Without arguments the run's name is the bare function name. An Arg would append text such as
// "/512", and the lookup of name plus "Floor" would fail.
BENCHMARK(BM_JPegGetImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPegGetImageFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpGetImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BmpGetImageFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextureData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureDataFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureDataUncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureDataUncachedFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureDataWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextureDataWarmFloor)->Unit(benchmark::kMicrosecond);

// Prints every run and, at the end, each one's time over its floor's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      times_[run.benchmark_name()] = run.GetAdjustedRealTime() * multiplier(run.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  // The ratios wait until all runs are over, since a floor is registered after the benchmark it
  // belongs to.
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, time] : times_) {
      const auto floor = times_.find(name + "Floor");
      // A floor left out by a filter gives no ratio, and neither does a floor itself, as no name
      // ends in "FloorFloor". For 6 ms over 4 ms the line shows 1.50.
      if (floor != times_.end() && floor->second > 0) {
        std::printf("ratio %s / floor: %.2f\n", name.c_str(), time / floor->second);
      }
    }
  }

 private:
  static double multiplier(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      // Nanoseconds, the unit of the stored times.
      default:
        return 1;
    }
  }
  // Ordered by name, so the ratios print alphabetically rather than in the order of the runs.
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // Calls the reporter's Finalize after the last run, which prints the ratios; main has nothing to
  // add.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
