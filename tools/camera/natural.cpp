// The correction rounds. Each round runs one conversion without writing a file.
#include "natural.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "convert_picture.hpp"
#include "ozimage.h"
#include "ozimage/picture_converter.hpp"

namespace oz::camera {

namespace {

constexpr int kRounds = 24;
// Each site moves by a part of the difference around its pixel (a weighted average over
// the neighbouring pixels, so that sites do not fight the interpolation one against the
// other), with a gain of its own: it grows while the difference keeps its sign and halves
// when it changes sign. The converter's response to a site varies a lot with the level
// (the tone curve is steep in the shadows and flat in the lights) and with the colour
// around it (the colour matrix, the saturation), so no one gain fits all.
constexpr double kFirstGain = 0.9;
constexpr double kLargestGain = 1.2;
constexpr double kSmallestGain = 0.05;
constexpr double kGrowth = 1.15;
// Above the stretch's own fractions (2 % dark, 0.5 % bright) of the rows it counts, with
// room for what the noise filter changes.
constexpr std::size_t kPinnedDarkPerMille = 25;
constexpr std::size_t kPinnedBrightPerMille = 7;

// Even rows G R, odd rows B G, as sampleMosaic lays them.
std::size_t channelOf(std::size_t row, std::size_t column) {
  return row % 2 == 0 ? (column % 2 == 0 ? 1 : 0) : (column % 2 == 0 ? 2 : 1);
}

// The converter shifts the mosaic one column to the left: site (r, c) becomes pixel
// (r, c - 1). The first column has no pixel of its own and keeps the photo's first one.
std::size_t pixelOf(std::size_t column) { return column == 0 ? 0 : column - 1; }

// The converter's picture (R,G,B, top row first) for a mosaic.
std::vector<uint8_t> convertBack(const EncodedMosaic& mosaic, const PictureInfo& info) {
  const std::vector<uint8_t> file = buildZtxFile(info, mosaic);
  converter::HeaderRecord record{};
  std::copy_n(file.begin(), record.size(), record.begin());
  const PictureHeader header = converter::pictureHeaderFrom(record);
  PictureConverter library;
  int32_t result = library.open("natural.jpg", "", OZIMAGE_TYPE_JPEG, header.data());
  if (result == OZIMAGE_OK) result = library.interpolate(mosaic.data.data(), uint32_t(mosaic.data.size()));
  if (result != OZIMAGE_OK)
    throw ZtxError("the converter cannot take this picture: " + converter::describeImageResult(result));
  // The library keeps its picture's rows bottom-up.
  const std::size_t rowBytes = std::size_t(info.width) * 3;
  std::vector<uint8_t> picture(rowBytes * info.height);
  for (std::size_t y = 0; y < info.height; ++y)
    std::copy_n(library.picture() + (info.height - 1 - y) * rowBytes, rowBytes,
                picture.begin() + std::ptrdiff_t(y * rowBytes));
  library.release();
  return picture;
}

// The level stretch takes its dark and bright points from each filter position's
// histogram, so any change of the mosaic would move them and with them every level. With
// the darkest sites of each position at 0 and the brightest at 255, more of them than the
// stretch counts, its points stay put and the stretch becomes one fixed, nearly neutral
// map that the rounds can correct through. The sites are ranked with their neighbours of
// the same position, so that the pinned ones lie in dark and bright areas rather than on
// thin lines, which the noise filter before the stretch would take for noise.
void pinLevels(std::vector<uint8_t>& mosaic, std::size_t width, std::size_t height) {
  // The stretch counts the top three quarters of the flipped mosaic: the decoder's last rows.
  const std::size_t firstCounted = height - 3 * height / 4;
  auto area = [&](std::size_t r, std::size_t c) {
    int sum = 0, count = 0;
    for (const auto& [dr, dc] : {std::pair{0, 0}, {-2, 0}, {2, 0}, {0, -2}, {0, 2}}) {
      const long rr = long(r) + dr, cc = long(c) + dc;
      if (rr < 0 || cc < 0 || rr >= long(height) || cc >= long(width)) continue;
      sum += mosaic[std::size_t(rr) * width + std::size_t(cc)];
      ++count;
    }
    return sum * 16 / count;
  };
  std::vector<int> rank(mosaic.size());
  for (std::size_t r = 0; r < height; ++r)
    for (std::size_t c = 0; c < width; ++c) rank[r * width + c] = area(r, c);
  for (std::size_t position = 0; position < 4; ++position) {
    std::vector<std::size_t> sites;
    for (std::size_t r = firstCounted + (firstCounted + position / 2) % 2; r < height; r += 2)
      for (std::size_t c = position % 2; c < width; c += 2) sites.push_back(r * width + c);
    std::sort(sites.begin(), sites.end(), [&](std::size_t x, std::size_t y) { return rank[x] < rank[y]; });
    const std::size_t dark = sites.size() * kPinnedDarkPerMille / 1000 + 1;
    const std::size_t bright = sites.size() * kPinnedBrightPerMille / 1000 + 1;
    for (std::size_t i = 0; i < dark && i < sites.size(); ++i) mosaic[sites[i]] = 0;
    for (std::size_t i = 0; i < bright && i < sites.size(); ++i) mosaic[sites[sites.size() - 1 - i]] = 255;
  }
}

}  // namespace

double psnr(const std::vector<uint8_t>& photo, const uint8_t* picture) {
  double squares = 0;
  for (std::size_t i = 0; i < photo.size(); ++i) {
    const double d = double(photo[i]) - double(picture[i]);
    squares += d * d;
  }
  if (squares == 0) return 99.0;
  return 10 * std::log10(255.0 * 255.0 * double(photo.size()) / squares);
}

NaturalMosaic naturalMosaic(const Photo& photo, const PictureInfo& info) {
  const std::size_t width = photo.width, height = photo.height;
  // Each site starts from the photo's pixel that it will land on.
  std::vector<double> sites(width * height);
  for (std::size_t r = 0; r < height; ++r)
    for (std::size_t c = 0; c < width; ++c)
      sites[r * width + c] = photo.rgb[(r * width + pixelOf(c)) * 3 + channelOf(r, c)];
  std::vector<double> gains(sites.size(), kFirstGain);
  std::vector<int8_t> lastSign(sites.size(), 0);
  std::vector<double> difference(photo.rgb.size());

  NaturalMosaic best;
  best.psnr = -1;
  std::vector<uint8_t> mosaic(sites.size());
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < sites.size(); ++i) mosaic[i] = uint8_t(std::lround(std::clamp(sites[i], 0.0, 255.0)));
    pinLevels(mosaic, width, height);
    EncodedMosaic encodedMosaic = encodeMosaic(mosaic.data(), photo.width, photo.height);
    const std::vector<uint8_t> picture = convertBack(encodedMosaic, info);
    const double reached = psnr(photo.rgb, picture.data());
    if (reached > best.psnr) {
      best.mosaic = mosaic;
      best.encoded = std::move(encodedMosaic);
      best.psnr = reached;
    }
    for (std::size_t i = 0; i < difference.size(); ++i) difference[i] = double(photo.rgb[i]) - double(picture[i]);
    for (std::size_t r = 0; r < height; ++r) {
      for (std::size_t c = 1; c < width; ++c) {
        const std::size_t site = r * width + c, channel = channelOf(r, c), x = c - 1;
        double sum = 0;
        int count = 0;
        for (std::size_t rr = r == 0 ? 0 : r - 1; rr <= r + 1 && rr < height; ++rr)
          for (std::size_t xx = x == 0 ? 0 : x - 1; xx <= x + 1 && xx < width; ++xx) {
            // The site's own pixel counts most: it is the one the site colours directly.
            const int weight = (rr == r ? 3 : 1) * (xx == x ? 3 : 1);
            sum += weight * difference[(rr * width + xx) * 3 + channel];
            count += weight;
          }
        const double change = sum / count;
        const int8_t sign = change > 0.5 ? 1 : change < -0.5 ? -1 : 0;
        if (sign != 0 && sign == lastSign[site])
          gains[site] = std::min(gains[site] * kGrowth, kLargestGain);
        else if (sign != 0 && lastSign[site] != 0)
          gains[site] = std::max(gains[site] / 2, kSmallestGain);
        if (sign != 0) lastSign[site] = sign;
        sites[site] = std::clamp(sites[site] + gains[site] * change, -64.0, 319.0);
      }
    }
  }
  return best;
}

}  // namespace oz::camera
