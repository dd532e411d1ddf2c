/*
 * Builds BMP data from pixel blocks and scales such blocks by area. The complete image and the
 * header written to a stream share one header builder, so their fields agree. Of the two scalers,
 * scaleRgbIntoFrame cuts both axes into pieces once, at exact integer boundaries, and sums a whole
 * destination row before rounding it. resampleRgbBox works out float box shares anew for each
 * destination pixel. They also treat a fraction of one half differently, so their results can
 * differ by a step.
 */
#include "render/PixelRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>

#include "base/BinaryIO.h"

namespace QELrender {

namespace {

// One piece of the union of two partitions of the unit interval into
// destination and source cells: the cells it lies in and the share of the
// destination cell it covers.
struct Piece {
  int32_t destination;
  int32_t source;
  double weight;
};

// Boundaries are kept as integers in the unit 1 / (destinationCount ×
// sourceCount), so which cell ends first is decided exactly.
QELbase::Vector<Piece> partitionPieces(int32_t destinationCount, int32_t sourceCount) {
  // For 2 destination and 3 source cells the boundaries lie in sixths: destination 0, 3, 6 and
  // source 0, 2, 4, 6. The pieces (destination, source, weight) are (0, 0, 2/3), (0, 1, 1/3), (1,
  // 1, 1/3) and (1, 2, 2/3), so the weights of a destination cell add up to 1.
  QELbase::Vector<Piece> pieces;
  pieces.reserve(size_t(destinationCount) + size_t(sourceCount));
  int64_t k = 0, j = 0;
  while (j < sourceCount && k < destinationCount) {
    const int64_t destinationStart = k * sourceCount, destinationEnd = (k + 1) * sourceCount;
    const int64_t sourceStart = j * destinationCount, sourceEnd = (j + 1) * destinationCount;
    const double start =
        sourceStart >= destinationStart ? double(j) / sourceCount : double(k) / destinationCount;
    const double end =
        sourceEnd <= destinationEnd ? double(j + 1) / sourceCount : double(k + 1) / destinationCount;
    pieces.push_back({int32_t(k), int32_t(j), (end - start) * destinationCount});
    // Where both cells end at the same boundary both indexes advance; otherwise a piece of zero
    // width would follow.
    const bool sourceDone = sourceEnd <= destinationEnd, destinationDone = destinationEnd <= sourceEnd;
    if (sourceDone) ++j;
    if (destinationDone) ++k;
  }
  return pieces;
}

// Nearest integer, a fraction of exactly one half rounding down, in 0..255.
uint8_t roundHalfDown(double value) {
  double whole = std::floor(value);
  if (value - whole > 0.5) whole += 1.0;
  return uint8_t(std::clamp(whole, 0.0, 255.0));
}

// Unlike roundHalfDown, a half goes up: 2.5 gives 3 here and 2 there. The early returns keep whole
// at 254 or less, so adding 1 still fits a byte.
uint8_t roundBoxSum(double sum) {
  if (sum >= 255.0) return 255;
  if (sum <= 0.0) return 0;
  const double whole = std::floor(sum);
  return uint8_t(whole + (sum - whole >= 0.5 ? 1 : 0));
}

// The cells of a box of [from, to) in source units, with each one's share.
template <class F>
void forBoxCells(float from, float to, float scale, int32_t count, F&& cell) {
  // Shrinking 3 cells to 2, the second box is [1.5, 3): cell 1 counts half and cell 2 fully, and
  // the scale 2/3 turns that into 1/3 and 2/3. When one cell is both first and last, both cuts
  // apply: [0.25, 0.5) leaves 1 - 0.25 - 0.5 = 0.25.
  const int32_t first = std::max(0, int32_t(std::floor(from)));
  const int32_t last = std::min(count - 1, int32_t(std::ceil(to)) - 1);
  for (int32_t c = first; c <= last; ++c) {
    float w = 1.0f;
    if (c == first) w -= from - std::floor(from);
    if (c == last) w -= std::ceil(to) - to;
    cell(c, w * scale);
  }
}

}  // namespace

PixelBlock newPixelBlock(uint64_t size) {
  return PixelBlock(static_cast<uint8_t*>(QELbase::allocate(size, __FILE_NAME__, __LINE__)));
}

BmpHeader bmpHeaderFor(int32_t width, int32_t height) {
  BmpHeader header;
  header.width = width;
  header.height = height;
  // A negative height stays as given in the height field but counts as no rows in the data size.
  header.pixelDataSize = uint32_t(bmpRowSize(width) * std::max(height, 0));
  return header;
}

int32_t encodeBmp(const uint8_t* pixels, int32_t width, int32_t height, uint8_t** out) {
  *out = nullptr;
  if (width < 0) return kStreamInvalid;
  const int64_t rows = std::max(height, 0);
  const int64_t rowSize = bmpRowSize(width);
  // Summed in 64 bits and checked before the allocation, so that the size can be returned as a
  // 32-bit result.
  const int64_t size = int64_t(sizeof(BmpHeader)) + rowSize * rows;
  if (size > QELbase::kMaxStreamOffset) return kStreamInvalid;
  auto* bmp = static_cast<uint8_t*>(QELbase::tryAllocate(uint64_t(size), __FILE_NAME__, __LINE__));
  if (!bmp) return kStreamOther;
  const BmpHeader header = bmpHeaderFor(width, height);
  std::memcpy(bmp, &header, sizeof header);
  uint8_t* row = bmp + sizeof header;
  // Starts at the last source row, since the file stores the bottom row first.
  for (int64_t y = rows - 1; y >= 0; --y, row += rowSize) {
    const uint8_t* pixel = pixels + y * width * 3;
    for (int64_t x = 0; x < width; ++x, pixel += 3) {
      row[3 * x] = pixel[2];
      row[3 * x + 1] = pixel[1];
      row[3 * x + 2] = pixel[0];
    }
    // Zeroes the padding, which the pixel loop never writes: one byte for width 1, none for width
    // 4.
    std::memset(row + 3 * width, 0, size_t(rowSize - 3 * width));
  }
  *out = bmp;
  return int32_t(size);
}

int32_t writeBmpHeader(std::ostream& out, int32_t offset, int32_t width, int32_t height) {
  const BmpHeader header = bmpHeaderFor(width, height);
  uint8_t bytes[sizeof header];
  std::memcpy(bytes, &header, sizeof header);
  return QELbase::writeBlock(out, offset, bytes, sizeof bytes, 1);
}

int32_t scaleRgbIntoFrame(uint8_t* destination, int32_t fitWidth, int32_t fitHeight, const uint8_t* source,
                          int32_t sourceWidth, int32_t sourceHeight, int32_t frameWidth,
                          int32_t frameHeight) {
  // Comes before the check for empty sides, so a picture without pixels still gives a black frame.
  if (frameWidth > 0 && frameHeight > 0)
    std::memset(destination, 0, size_t(frameWidth) * size_t(frameHeight) * 3);
  if (fitWidth <= 0 || fitHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return 0;
  // A fit wider than the frame sets the row length itself and gets no margin. An odd remainder
  // goes to the right: width 7 in a frame of 10 leaves 1 column on the left and 2 on the right.
  const int64_t stride = std::max(frameWidth, fitWidth);
  const int64_t left = (stride - fitWidth) / 2;
  const int64_t top = (std::max(frameHeight, fitHeight) - fitHeight) / 2;
  const auto rows = partitionPieces(fitHeight, sourceHeight);
  const auto columns = partitionPieces(fitWidth, sourceWidth);
  // One destination row is summed in double and rounded once, so that many
  // small contributions do not each lose their fraction.
  QELbase::Vector<double> sums(size_t(fitWidth) * 3);
  int32_t open = -1;
  auto flush = [&] {
    if (open < 0) return;
    uint8_t* to = destination + ((top + open) * stride + left) * 3;
    for (size_t i = 0; i < sums.size(); ++i) to[i] = roundHalfDown(sums[i]);
  };
  for (const Piece& row : rows) {
    // Pieces come in ascending destination order, so a new row number means that the open row has
    // all its contributions.
    if (row.destination != open) {
      flush();
      open = row.destination;
      const uint8_t* held = destination + ((top + open) * stride + left) * 3;
      for (size_t i = 0; i < sums.size(); ++i) sums[i] = held[i];
    }
    const uint8_t* sourceRow = source + int64_t(row.source) * sourceWidth * 3;
    for (const Piece& column : columns) {
      const double weight = column.weight * row.weight;
      const uint8_t* from = sourceRow + int64_t(column.source) * 3;
      double* to = sums.data() + int64_t(column.destination) * 3;
      for (int c = 0; c < 3; ++c) to[c] += from[c] * weight;
    }
  }
  // No further piece follows the last row to trigger its output.
  flush();
  return fitWidth * fitHeight * 3;
}

void resampleRgbBox(uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                    const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight) {
  if (destinationWidth <= 0 || destinationHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
  const float ry = float(sourceHeight) / float(destinationHeight),
              rx = float(sourceWidth) / float(destinationWidth);
  // The inverse ratios bring the shares of one box to a sum of 1. Enlarging 2 columns to 4, pixel
  // 1 covers [0.5, 1.0), half of column 0, and 0.5 × 2 gives the full weight.
  const float ky = float(destinationHeight) / float(sourceHeight),
              kx = float(destinationWidth) / float(sourceWidth);
  uint8_t* out = destination;
  for (int32_t y = 0; y < destinationHeight; ++y) {
    for (int32_t x = 0; x < destinationWidth; ++x, out += 3) {
      double sums[3] = {0, 0, 0};
      forBoxCells(float(y) * ry, float(y + 1) * ry, ky, sourceHeight, [&](int32_t r, float wy) {
        forBoxCells(float(x) * rx, float(x + 1) * rx, kx, sourceWidth, [&](int32_t c, float wx) {
          const float weight = wx * wy;
          const uint8_t* pixel = source + (int64_t(r) * sourceWidth + c) * 3;
          for (int k = 0; k < 3; ++k) sums[k] += float(pixel[k]) * weight;
        });
      });
      for (int k = 0; k < 3; ++k) out[k] = roundBoxSum(sums[k]);
    }
  }
}

}  // namespace QELrender
