// The measuring half of the DNG readers' test (dng_readers_test.sh):
//   dng_check mosaic IN.ZTX OUT.pgm      the decoder's mosaic of a picture file, as an 8-bit PGM
//   dng_check sites A.pgm B.pgm          how many sites of two PGMs hold different values
//   dng_check pictures DEVELOPED JPEG    the brightness correlation of two PPMs of one size,
//                                        scaled down to 40 x 30, straight, with the first
//                                        flipped top to bottom and mirrored; then the
//                                        difference of their mean colours, per channel,
//                                        with the first brought to the second's mean
//                                        brightness, and the first's relative brightness
// Each prints its figures on one line and answers 1 on unreadable input.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert_picture.hpp"
#include "decode/raw_decoder.hpp"
#include "picture_file.hpp"

namespace {

// A grey or colour picture, row by row from the top, with a pixel's channels side by side. Samples
// run from 0 to maxval, so two pictures are comparable only after scaling if their maxval differs.
struct Pnm {
  int width = 0, height = 0, channels = 0;
  long maxval = 0;
  std::vector<double> samples;  // as stored
};

// Reads binary PGM (P5) and PPM (P6) and answers false on any other or shortened file. The caller
// may use the result only after true, since channels is set before the checks are through. Bytes
// after the last sample are ignored.
bool readPnm(const std::string& path, Pnm* out) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  // The next number of the header, past white space and comments that run to the end of their
  // line. It answers -1 if no digit follows or the value is 100000 or more, which the range check
  // below then rejects.
  auto number = [&]() -> long {
    while (at < bytes.size() && (std::isspace(bytes[at]) || bytes[at] == '#')) {
      if (bytes[at] == '#')
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      else
        ++at;
    }
    long value = 0;
    bool any = false;
    while (at < bytes.size() && std::isdigit(bytes[at])) value = value * 10 + (bytes[at++] - '0'), any = true;
    return any && value < 100000 ? value : -1;
  };
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) return false;
  at = 2;
  out->channels = bytes[1] == '6' ? 3 : 1;
  const long w = number(), h = number(), maxval = number();
  if (w <= 0 || h <= 0 || maxval <= 0 || maxval > 65535) return false;
  // The last number left the position just behind its final digit. Exactly one byte is skipped,
  // because a sample may itself have the value of a white-space character.
  ++at;  // the one white-space byte before the samples
  const std::size_t count = std::size_t(w) * std::size_t(h) * std::size_t(out->channels);
  const std::size_t width = maxval > 255 ? 2 : 1;
  // A maxval above 255 means two bytes per sample, so the size needed doubles.
  if (at + count * width > bytes.size()) return false;
  out->width = int(w);
  out->height = int(h);
  out->maxval = maxval;
  out->samples.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t p = at + i * width;
    // The high byte comes first: 0x01 0x02 is 258.
    const unsigned v = width == 2 ? unsigned(bytes[p]) << 8 | bytes[p + 1] : bytes[p];
    out->samples[i] = double(v);
  }
  return true;
}

int decodedMosaic(const std::string& ztx, const std::string& pgm) {
  // Messages go to standard error, which keeps them out of the figures on standard output.
  struct ToStandardError : oz::converter::UserNotifier {
    void tell(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  } notifier;
  const oz::converter::ReadResult read = oz::converter::ReadPictureFile(ztx, notifier);
  if (!read.read()) return 1;
  const oz::PictureHeader header = oz::converter::pictureHeaderFrom(read.picture.headerRecord);
  const int32_t width = int32_t(oz::readLe16(header.data() + oz::header_offset::kWidth));
  const int32_t height = int32_t(oz::readLe16(header.data() + oz::header_offset::kHeight));
  const oz::SegmentLengths lengths = oz::segmentLengths(header.data());
  // The decoder is told that it has this many bytes, so the data must really hold all the segments
  // the header announces.
  if (lengths.total() > read.picture.data.size()) return 1;
  std::vector<uint8_t> mosaic(std::size_t(width) * std::size_t(height));
  if (oz::decodeMosaic(mosaic.data(), read.picture.data.data(), std::size_t(lengths.total()), lengths, width, height) !=
      0)
    return 1;
  std::FILE* f = std::fopen(pgm.c_str(), "wb");
  if (f == nullptr) return 1;
  std::fprintf(f, "P5\n%d %d\n255\n", width, height);
  const bool written = std::fwrite(mosaic.data(), 1, mosaic.size(), f) == mosaic.size();
  // The file is closed first, whatever the write gave, and a failure to flush at closing counts as
  // well.
  return std::fclose(f) == 0 && written ? 0 : 1;
}

// Counts on the stored values without scaling by maxval. Different sizes are a finding and not an
// unreadable input, so they are printed and still answer 0.
int differingSites(const std::string& a, const std::string& b) {
  Pnm x, y;
  if (!readPnm(a, &x) || !readPnm(b, &y) || x.channels != 1 || y.channels != 1) return 1;
  if (x.width != y.width || x.height != y.height) {
    std::printf("sizes differ: %dx%d and %dx%d\n", x.width, x.height, y.width, y.height);
    return 0;
  }
  std::size_t differ = 0;
  for (std::size_t i = 0; i < x.samples.size(); ++i) differ += std::lround(x.samples[i]) != std::lround(y.samples[i]);
  std::printf("%zu\n", differ);
  return 0;
}

// Mean brightness of 40 x 30 blocks; `flip` and `mirror` turn the picture first.
std::vector<double> downscaledBrightness(const Pnm& p, bool flip, bool mirror) {
  constexpr int kColumns = 40, kRows = 30;
  std::vector<double> sum(kColumns * kRows, 0.0), count(kColumns * kRows, 0.0);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      // Only the place read from is turned; the cell below follows the unturned x and y. Flipping
      // thus changes which samples a cell gets, not how the cells are laid out.
      const int sy = flip ? p.height - 1 - y : y, sx = mirror ? p.width - 1 - x : x;
      const double* s = &p.samples[(std::size_t(sy) * std::size_t(p.width) + std::size_t(sx)) * 3];
      // Multiplying before dividing keeps the result inside the grid: in a 640 x 480 picture row
      // 479 gives 479 * 30 / 480 = 29 and column 639 gives 639 * 40 / 640 = 39.
      const std::size_t cell = std::size_t(y * kRows / p.height) * kColumns + std::size_t(x * kColumns / p.width);
      sum[cell] += 0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2];
      count[cell] += 1.0;
    }
  // A picture with fewer than 40 columns or 30 rows leaves cells without samples; the divisor 1
  // keeps those at 0 instead of dividing by zero.
  for (std::size_t i = 0; i < sum.size(); ++i) sum[i] /= count[i] > 0 ? count[i] : 1.0;
  return sum;
}

// The correlation coefficient, from -1 to 1. Subtracting the means and dividing by the spreads
// makes it blind to a uniform gain or offset, so exposure does not hide a matching orientation.
// Both vectors need the same length. A picture of one even brightness has no spread and gives 0.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= double(a.size());
  mb /= double(b.size());
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

int comparePictures(const std::string& developed, const std::string& jpeg) {
  Pnm d, j;
  if (!readPnm(developed, &d) || !readPnm(jpeg, &j) || d.channels != 3 || j.channels != 3) return 1;
  // Brings both to the range 0 to 255, so that a 16-bit picture can be set against an 8-bit one:
  // 65535 becomes 255.
  for (Pnm* p : {&d, &j})
    for (double& s : p->samples) s = s * 255.0 / double(p->maxval);
  if (d.width != j.width || d.height != j.height) {
    std::printf("sizes differ: %dx%d and %dx%d\n", d.width, d.height, j.width, j.height);
    return 0;
  }
  const std::vector<double> reference = downscaledBrightness(j, false, false);
  // Despite the name these are sums per channel, the first row for the developed picture and the
  // second for the JPEG; they are divided by the pixel count only when printed. One index serves
  // both because the sizes are equal by now.
  double mean[2][3] = {};
  for (std::size_t i = 0; i < d.samples.size(); ++i) mean[0][i % 3] += d.samples[i], mean[1][i % 3] += j.samples[i];
  // Raw editors choose their own exposure: the colours are compared at equal brightness.
  auto brightness = [](const double* m) { return 0.299 * m[0] + 0.587 * m[1] + 0.114 * m[2]; };
  // The ratio of the sums equals the ratio of the means. Brightness 100 against the JPEG's 120
  // gives a gain of 1.2: the first's colours are multiplied by it, and 1 / 1.2 = 0.83 is printed
  // as its relative brightness. The lower bound of 1 avoids a division by zero for a black
  // picture.
  const double gain = brightness(mean[1]) / std::max(brightness(mean[0]), 1.0);
  const double pixels = double(d.samples.size() / 3);
  std::printf("straight %.3f flipped %.3f mirrored %.3f colour %.1f %.1f %.1f brightness %.2f\n",
              correlation(downscaledBrightness(d, false, false), reference),
              correlation(downscaledBrightness(d, true, false), reference),
              correlation(downscaledBrightness(d, false, true), reference), (gain * mean[0][0] - mean[1][0]) / pixels,
              (gain * mean[0][1] - mean[1][1]) / pixels, (gain * mean[0][2] - mean[1][2]) / pixels, 1.0 / gain);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (argc == 4 && what == "mosaic") return decodedMosaic(argv[2], argv[3]);
  if (argc == 4 && what == "sites") return differingSites(argv[2], argv[3]);
  if (argc == 4 && what == "pictures") return comparePictures(argv[2], argv[3]);
  // A wrong mode or argument count ends with 2, so a script can tell it from the 1 of unreadable
  // input.
  std::fprintf(stderr, "usage: dng_check mosaic IN.ZTX OUT.pgm | sites A.pgm B.pgm | pictures DEVELOPED JPEG\n");
  return 2;
}
