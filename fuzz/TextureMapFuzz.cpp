// Reads the view-angle table of a side file from arbitrary text. Inputs
// whose first byte is odd are turned into a well-formed table first (a count
// and that many angles from the bytes, then the rest as text), so that the
// table can be compared with a model of it; every other input is read as it
// stands and the table checked for what must hold of any table.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/TokenStream.h"
#include "paramtree/TextureMap.h"

namespace {

using Map = ParamList::TextureMap;

// Sorted angles in [0, 360) and the positions a permutation that finds each
// image's angle among them.
void checkTable(const Map& map) {
  const int32_t n = map.getCount();
  std::vector<bool> taken(size_t(n), false);
  for (int32_t j = 0; j < n; ++j) {
    const double angle = map.getSortedAngle(j);
    if (!(angle >= 0.0 && angle < 360.0)) std::abort();
    if (j > 0 && angle < map.getSortedAngle(j - 1)) std::abort();
  }
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t position = map.getSortedPosition(i);
    if (position >= uint32_t(n) || taken[position]) std::abort();
    taken[position] = true;
    if (map.getImageAngle(i) != map.getSortedAngle(int32_t(position))) std::abort();
  }
  if (map.getImageAngle(n) != 0.0 || map.getSortedAngle(-1) != 0.0 || map.getSortedPosition(n) != 0) std::abort();
}

bool readTable(const std::string& text, Map& map) {
  std::ostringstream log;
  QELbase::TokenStream stream;
  stream.setLogStream(&log);
  stream.setInputText(text.c_str());
  return map.read(stream);
}

// The table from bytes: count, then per angle 8 bytes read as a double.
void checkModel(const uint8_t* data, size_t size) {
  const size_t count = size > 1 ? data[1] % 16 : 0;
  std::vector<double> angles;
  std::string text = "NUM_IMAGES " + std::to_string(count) + "\nTEXTURES";
  size_t at = 2;
  for (size_t i = 0; i < count && at + 8 <= size; ++i, at += 8) {
    double angle = 0.0;
    std::memcpy(&angle, data + at, 8);
    // Numbers the text form cannot hold exactly are left to the other half.
    if (!std::isfinite(angle) || std::fabs(angle) < 1e-300) angle = double(data[at]);
    char number[40];
    std::snprintf(number, sizeof number, " %.17g", angle);
    text += number;
    angles.push_back(Map::normalizeAngle(angle));
  }
  Map map;
  const bool complete = angles.size() == count;
  if (readTable(text + "\n", map) != complete) std::abort();
  if (!complete) {
    if (map.getCount() != 0) std::abort();
    return;
  }
  checkTable(map);
  std::vector<double> sorted = angles;
  std::sort(sorted.begin(), sorted.end());
  if (map.getCount() != int32_t(count)) std::abort();
  for (size_t j = 0; j < count; ++j) {
    if (map.getSortedAngle(int32_t(j)) != sorted[j]) std::abort();
    if (map.getImageAngle(int32_t(j)) != angles[j]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && (data[0] & 1)) {
    checkModel(data, size);
    return 0;
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  Map map;
  if (!readTable(text, map) && map.getCount() != 0) std::abort();
  checkTable(map);
  return 0;
}
