// The life of one picture: open sizes every buffer from the header, chunks are copied in
// as they come, interpolate decodes and reconstructs, close names, writes and stamps the
// file. Every failure releases the picture before it returns, so a failed call leaves no
// picture open and no file behind (a failed time stamp keeps the finished file); a failed
// allocation also frees every kept buffer, so that a picture too large for the memory
// leaves none held. The buffers are reserved where the calls before them allocated them:
// the picture's own in open, the reconstruction's work memory in interpolate.
//
// Output types: 0 and 'BMPf' write the same BMP file (the latter's top-down R,G,B picture
// is turned into the file's order while writing); 2 and 'JPEG' write the same JPEG file;
// 'PICT' keeps the previous picture's extension and writes what that extension names, a
// BMP for ".BMP", a JPEG (with a thumbnail made on the spot) for ".JPG" and ".jpg".
//
// The reconstructed picture keeps its rows bottom-up for every type (conversionOptions): the
// BMP writer takes them in file order, the thumbnail and the JPEG writer from the last row
// back, so no type pays for a flip of the whole picture.
//
// The raw export reconstructs like 'JPEG', for the thumbnail, but writes a DNG file from
// a copy of the mosaic taken before the reconstruction changes it in place. It leaves the
// extension that a 'PICT' picture inherits as it was, so that the exported types behave
// the same whatever our tools converted before.
#include "ozimage/picture_converter.hpp"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "decode/raw_decoder.hpp"
#include "oz/platform.hpp"
#include "ozcore/file_time.hpp"
#include "ozcore/output_name.hpp"
#include "ozimage.h"
#include "reconstruct/reconstruction_driver.hpp"
#include "write/bmp_writer.hpp"
#include "write/dng_writer.hpp"
#include "write/jpeg_writer.hpp"
#include "write/picture_rows.hpp"
#include "write/thumbnail.hpp"

namespace oz {

namespace {

constexpr int kJpegQuality = 90;
// The file stream's own buffer: a camera picture's file goes out in a few system calls
// instead of one per 4096 bytes of the JPEG writer or per BMP row (a 640 x 480 JPEG file in
// 9 instead of 51). Small enough to come from the heap, not a fresh mapping, and beside the
// picture's own buffers hardly more memory.
constexpr std::size_t kFileBufferBytes = 32 * 1024;
constexpr char kDngExtension[] = ".DNG";

bool isBmpType(uint32_t type) { return type == OZIMAGE_TYPE_BMP || type == OZIMAGE_TYPE_BMPF; }
bool isJpegType(uint32_t type) { return type == OZIMAGE_TYPE_JPEG || type == OZIMAGE_TYPE_JPEG4; }

}  // namespace

uint8_t* KeptBuffer::reserve(uint64_t bytes) noexcept {
  if (bytes == 0) return nullptr;  // never a picture's buffer, kept or not
  if (bytes <= capacity_) return bytes_.get();
  drop();  // before the new one, so that growing never holds both
  if (bytes > uint64_t(SIZE_MAX)) return nullptr;
  bytes_.reset(new (std::nothrow) uint8_t[std::size_t(bytes)]);
  if (!bytes_) return nullptr;
  capacity_ = bytes;
  // The picture's buffers are tens of megabytes at the larger sizes: on large pages a new
  // converter's first picture faults a few dozen times instead of once per 4 KiB, and the
  // stages' passes over the rows miss the translation cache far less.
  platform::preferLargePages(bytes_.get(), std::size_t(bytes));
  // Every buffer is written whole for each picture, so its pages are all needed at once.
  platform::populatePages(bytes_.get(), std::size_t(bytes));
  return bytes_.get();
}

void KeptBuffer::drop() noexcept {
  bytes_.reset();
  capacity_ = 0;
}

PictureConverter::PictureConverter(Types types, uint64_t keepLimit) : types_(types), keepLimit_(keepLimit) {}
PictureConverter::~PictureConverter() = default;

uint64_t PictureConverter::keptBytes() const {
  uint64_t total = 0;
  for (const KeptBuffer* b : {&header_, &compressed_, &mosaic_, &rawMosaic_, &rgb_, &thumbnail_, &band_})
    total += b->capacity();
  return total;
}

void PictureConverter::dropBuffers() noexcept {
  for (KeptBuffer* b : {&header_, &compressed_, &mosaic_, &rawMosaic_, &rgb_, &thumbnail_, &band_}) b->drop();
}

void PictureConverter::release() noexcept {
  open_ = false;
  thumbnailReady_ = false;
  received_ = 0;
  pixelCount_ = 0;
  width_ = 0;
  height_ = 0;
  if (keptBytes() > keepLimit_) dropBuffers();
}

template <typename Step>
int32_t PictureConverter::guarded(Step&& step) noexcept {
  try {
    return step();
  } catch (...) {
    dropBuffers();
    release();
    return OZIMAGE_NO_MEMORY;
  }
}

int32_t PictureConverter::open(const char* name, const char* folder, uint32_t type, const uint8_t* header) noexcept {
  return guarded([&] { return openPicture(name, folder, type, header); });
}
int32_t PictureConverter::addChunk(const uint8_t* data, uint32_t count) noexcept {
  return guarded([&] { return appendChunk(data, count); });
}
int32_t PictureConverter::interpolate(const uint8_t* data, uint32_t count) noexcept {
  return guarded([&] { return reconstruct(data, count); });
}
int32_t PictureConverter::close(const uint8_t* data, uint32_t count) noexcept {
  return guarded([&] { return writeFile(data, count); });
}

int32_t PictureConverter::openPicture(const char* name, const char* folder, uint32_t type, const uint8_t* header) {
  release();
  workingPath_.clear();
  folder_ = folder ? folder : "";

  if (header == nullptr) {
    release();
    return OZIMAGE_NO_MEMORY;
  }
  if (!header_.reserve(kHeaderSize)) {
    dropBuffers();
    release();
    return OZIMAGE_NO_MEMORY;
  }
  std::memcpy(header_.get(), header, kHeaderSize);

  const uint32_t width = readLe16(header_.get() + header_offset::kWidth);
  const uint32_t height = readLe16(header_.get() + header_offset::kHeight);
  total_ = segmentLengths(header_.get()).total();
  // The header's own pixel count is only ever replaced by width x height.
  pixelCount_ = uint64_t(width) * height;
  if (pixelCount_ > kMaxPixelCount || pixelCount_ == 0 || total_ == 0) {
    release();
    return OZIMAGE_NO_MEMORY;
  }
  width_ = int32_t(width);
  height_ = int32_t(height);

  if (!compressed_.reserve(total_) || !mosaic_.reserve(pixelCount_) || !rgb_.reserve(pixelCount_ * 3)) {
    dropBuffers();
    release();
    return OZIMAGE_NO_MEMORY;
  }

  workingPath_ = folder_ + (name ? name : "");

  if (isBmpType(type)) {
    extension_ = ".BMP";
  } else if (isJpegType(type)) {
    extension_ = ".JPG";
    if (!thumbnail_.reserve(kThumbnailBytes)) {
      dropBuffers();
      release();
      return OZIMAGE_NO_MEMORY;
    }
  } else if (type == kOutputTypeDng && types_ == Types::WithRawExport) {
    if (!rawMosaic_.reserve(pixelCount_) || !thumbnail_.reserve(kThumbnailBytes)) {
      dropBuffers();
      release();
      return OZIMAGE_NO_MEMORY;
    }
  } else if (type != OZIMAGE_TYPE_PICT) {
    release();
    return OZIMAGE_BAD_TYPE;
  }
  type_ = type;
  received_ = 0;
  open_ = true;
  return OZIMAGE_OK;
}

int32_t PictureConverter::appendChunk(const uint8_t* data, uint32_t count) {
  if (!open_) {
    release();
    return OZIMAGE_NO_PICTURE;
  }
  if (count > total_ - received_ || (data == nullptr && count > 0)) {
    release();
    return OZIMAGE_TOO_MUCH_DATA;
  }
  if (count > 0) std::memcpy(compressed_.get() + received_, data, count);
  received_ += count;
  return OZIMAGE_OK;
}

int32_t PictureConverter::reconstruct(const uint8_t* data, uint32_t count) {
  if (!open_) {
    release();
    return OZIMAGE_NO_PICTURE;
  }
  if (received_ + count != total_ || total_ == 0 || (data == nullptr && count > 0)) {
    release();
    return OZIMAGE_INCOMPLETE;
  }
  if (count > 0) std::memcpy(compressed_.get() + received_, data, count);
  received_ += count;

  // A second interpolate on a reconstructed picture decodes the kept data afresh.
  int32_t result = decodeMosaic(mosaic_.get(), compressed_.get(), std::size_t(total_), segmentLengths(header_.get()),
                                width_, height_);
  const bool raw = type_ == kOutputTypeDng;
  if (result == OZIMAGE_OK && raw) std::memcpy(rawMosaic_.get(), mosaic_.get(), std::size_t(pixelCount_));
  if (result == OZIMAGE_OK) {
    ReconstructWork work;
    const ReconstructOptions options =
        conversionOptions(width_, height_, header_.get()[header_offset::kCaptureMode], type_ == OZIMAGE_TYPE_BMP);
    // The mosaic is decoded afresh for every reconstruction, so the driver may work in it;
    // the band memory holds only what neither the mosaic nor the picture can (none at all
    // for most sizes).
    work.mosaicIsWork = true;
    work.band.size = reconstructBandBytes(options, work.mosaicIsWork);
    work.band.bytes = band_.reserve(work.band.size);
    if (work.band.size > 0 && !work.band.bytes) {
      dropBuffers();
      release();
      return OZIMAGE_NO_MEMORY;
    }
    result = reconstructPicture(mosaic_.get(), rgb_.get(), options, work);
  }
  thumbnailReady_ = false;
  if (result == OZIMAGE_OK && (isJpegType(type_) || raw)) {
    result = makeThumbnail(thumbnail_.get(), PictureRows::bottomUp(rgb_.get(), width_, height_), kThumbnailWidth,
                           kThumbnailHeight, width_, height_);
    thumbnailReady_ = result == OZIMAGE_OK;
  }
  if (result != OZIMAGE_OK) release();
  return result;
}

int32_t PictureConverter::writeOutput(std::FILE* file) {
  if (type_ == kOutputTypeDng) {
    return writeDngFile(file, rawMosaic_.get(), width_, height_, thumbnail_.get(), header_.get());
  }
  const bool asBmp = isBmpType(type_) || (type_ == OZIMAGE_TYPE_PICT && extension_ == ".BMP");
  if (asBmp) {
    return writeBmpFile(file, rgb_.get(), width_, height_,
                        type_ == OZIMAGE_TYPE_BMP ? PixelLayout::BottomUpBgr : PixelLayout::BottomUpRgb);
  }
  const PictureRows picture = PictureRows::bottomUp(rgb_.get(), width_, height_);
  if (!thumbnailReady_) {
    if (!thumbnail_.reserve(kThumbnailBytes)) {
      dropBuffers();
      return OZIMAGE_NO_MEMORY;
    }
    int32_t result = makeThumbnail(thumbnail_.get(), picture, kThumbnailWidth, kThumbnailHeight, width_, height_);
    if (result != OZIMAGE_OK) return result;
    thumbnailReady_ = true;
  }
  return writeJpegFile(file, picture, width_, height_, thumbnail_.get(), header_.get(), kJpegQuality);
}

int32_t PictureConverter::writeFile(const uint8_t* data, uint32_t count) {
  int32_t result = reconstruct(data, count);
  if (result != OZIMAGE_OK) return result;

  CreatedFile created =
      createOutputFile(folderWithSeparator(folder_), outputBaseName(workingPath_.substr(folder_.size())),
                       type_ == kOutputTypeDng ? kDngExtension : extension_);
  if (created.outcome != OutputFileOutcome::Created) {
    release();
    return created.outcome == OutputFileOutcome::NoFreeName ? OZIMAGE_NO_FREE_NAME : OZIMAGE_CANNOT_CREATE;
  }
  workingPath_ = created.path;
  // Outlives the stream, which is closed below. Without it (no memory, or setvbuf refused)
  // the stream keeps its own buffer and writes the same bytes.
  std::unique_ptr<char[]> fileBuffer(new (std::nothrow) char[kFileBufferBytes]);
  if (fileBuffer) static_cast<void>(std::setvbuf(created.file, fileBuffer.get(), _IOFBF, kFileBufferBytes));

  try {
    result = writeOutput(created.file);
  } catch (...) {
    result = OZIMAGE_NO_MEMORY;  // the file still goes, as after any failed write
  }
  // A failing close loses buffered bytes: it is a failed write like any other.
  if (std::fclose(created.file) != 0 && result == OZIMAGE_OK) result = OZIMAGE_WRITE_FAILED;
  if (result != OZIMAGE_OK) {
    platform::removeFile(workingPath_);
    release();
    return result;
  }

  const std::optional<uint64_t> stamp = captureFileTime(header_.get() + header_offset::kCaptureTime);
  if (!stamp || !platform::setFileTimes(workingPath_, *stamp)) result = OZIMAGE_CANNOT_STAMP;
  release();
  return result;
}

}  // namespace oz
