/*
 * ozimage: turns one camera picture at a time into a JPEG or BMP file.
 *
 * A caller hands over the 83-byte picture header with ImageOpen, the compressed sensor
 * data in chunks of any size with ImageAddChunk, and asks for the file with ImageClose.
 * The library copies everything it is given; the caller keeps and frees its own buffers.
 * The output file, its name and its time stamps are entirely the library's.
 *
 * Every call returns a 32-bit result whose low 16 bits are 0 on success. The exported
 * calls share one module-wide picture: they are not reentrant and must not run on two
 * threads at once. All functions use C linkage and the cdecl convention and are
 * exported by their plain names.
 */
#ifndef OZIMAGE_H
#define OZIMAGE_H

#include <stdint.h>

#if defined(_WIN32)
#define OZIMAGE_CALL __cdecl
#if defined(OZIMAGE_BUILDING)
#define OZIMAGE_API __declspec(dllexport)
#elif defined(OZIMAGE_STATIC)
#define OZIMAGE_API
#else
#define OZIMAGE_API __declspec(dllimport)
#endif
#else
#define OZIMAGE_CALL
#define OZIMAGE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the picture header handed to ImageOpen. */
#define OZIMAGE_HEADER_SIZE 83

/* Output types accepted by ImageOpen. */
#define OZIMAGE_TYPE_BMP 0
#define OZIMAGE_TYPE_JPEG 2
#define OZIMAGE_TYPE_BMPF 0x424D5066u  /* 'BMPf' */
#define OZIMAGE_TYPE_JPEG4 0x4A504547u /* 'JPEG' */
#define OZIMAGE_TYPE_PICT 0x50494354u  /* 'PICT' */

/* Result codes (low 16 bits of every result). */
#define OZIMAGE_OK 0
#define OZIMAGE_NO_MEMORY 1
#define OZIMAGE_CANNOT_CREATE 3
#define OZIMAGE_INCOMPLETE 4
#define OZIMAGE_BAD_TYPE 5
#define OZIMAGE_TOO_MUCH_DATA 6
#define OZIMAGE_CANNOT_SEEK 7
#define OZIMAGE_NO_PICTURE 8
#define OZIMAGE_CANNOT_STAMP 9
#define OZIMAGE_BAD_MODE 10
#define OZIMAGE_THUMBNAIL_TOO_LARGE 11
#define OZIMAGE_WRITE_FAILED 12
#define OZIMAGE_NO_FREE_NAME 13
#define OZIMAGE_JPEG_ERROR_BASE 0x100 /* plus the JPEG library's error number */

/*
 * Begins a picture. `folder` ends with a path separator; only the part of `name` after
 * its last separator is used, without its extension. `reserved` is ignored (callers
 * pass 0). Results: 0, 1, 5.
 */
OZIMAGE_API int32_t OZIMAGE_CALL ImageOpen(const char* name, const char* folder, uint32_t type, const uint8_t* header,
                                           int32_t reserved);

/* Appends `count` bytes of compressed data. Results: 0, 6, 8. */
OZIMAGE_API int32_t OZIMAGE_CALL ImageAddChunk(int32_t reserved, const uint8_t* data, uint32_t count);

/* Appends the last chunk (count may be 0), decodes and reconstructs; the picture stays open. */
OZIMAGE_API int32_t OZIMAGE_CALL ImageInterpolate(int32_t reserved, const uint8_t* data, uint32_t count);

/* Does what ImageInterpolate does, then writes and time-stamps the file and releases the picture. */
OZIMAGE_API int32_t OZIMAGE_CALL ImageClose(int32_t reserved, const uint8_t* data, uint32_t count);

/*
 * The reconstruction driver: the decoded mosaic (width x height bytes, changed in place) in,
 * the picture (width x height x 3 bytes) out. The orientation flags (shift one column left,
 * shift one row up, flip, mirror, flipPicture for the finished picture, quarter turns) are
 * 0 or 1; outputOrder 0 gives B,G,R pixels, any other value R,G,B. The three size pairs
 * describe the same picture (out: chroma and adjustment; mosaic: orientation and
 * noise filter; plain: everything else). options: bit 0 colour work off, bits 1-2 tone
 * curve, bits 3-4 / 5-6 = 1 saturation / sharpening off, bit 7 grey picture, bits 8, 9, 10
 * noise filter, colour matrix, chroma noise reduction off. Only byte 42 (capture mode) of
 * the 83-byte header is read. Reserved arguments are ignored. Results: 0; 1 (no memory,
 * both sizes odd, or sizes below 4 or of different areas); 10; codes of the stages.
 * The library's own conversion runs the same driver with the setting shiftColumns 1,
 * flipMosaic 1, flipPicture 0 for BMP and 1 otherwise, reserved15 and reserved16 1,
 * outputOrder 0 for BMP and 2 otherwise, the picture's size three times, and options 4;
 * instead of flipping a picture back it leaves its rows bottom-up and its writers read them
 * from the last row back, which gives the same files.
 */
OZIMAGE_API int32_t OZIMAGE_CALL i_interpolate(uint8_t* mosaic, uint8_t* picture, int32_t shiftColumns,
                                               int32_t shiftRows, int32_t flipMosaic, int32_t mirrorMosaic,
                                               int32_t reserved7, int32_t reserved8, int32_t flipPicture,
                                               int32_t reserved10, int32_t rotateAnticlockwise, int32_t rotateClockwise,
                                               int32_t reserved13, int32_t reserved14, int32_t reserved15,
                                               int32_t reserved16, int32_t outputOrder, int32_t outWidth,
                                               int32_t outHeight, int32_t mosaicWidth, int32_t mosaicHeight,
                                               int32_t width, int32_t height, int32_t options, const uint8_t* header);

/* Raster flip: mode 0 top to bottom, 1 mirror (by bytes), 2 both. Results: 0, 1, 10. */
OZIMAGE_API int32_t OZIMAGE_CALL ifileflip(uint8_t* raster, int32_t rowBytes, int32_t rows, int32_t mode);

/* Planes to interleaved pixels and back; width x height pixels as one run. Result 0. */
OZIMAGE_API int32_t OZIMAGE_CALL ifn_3_chan_interleave(uint8_t* picture, const uint8_t* plane0, const uint8_t* plane1,
                                                       const uint8_t* plane2, int32_t width, int32_t height);
OZIMAGE_API int32_t OZIMAGE_CALL ifn_3_chan_deinterleave(const uint8_t* picture, uint8_t* plane0, uint8_t* plane1,
                                                         uint8_t* plane2, int32_t width, int32_t height);

/*
 * Colour and tone adjustment: per-channel gains (percent), luma sharpening (percent),
 * saturation (percent), brightness (luma levels) and contrast (300ths of the luma gain).
 * Byte 0 of a pixel is taken as blue, byte 2 as red. Results: 0, 1.
 */
OZIMAGE_API int32_t OZIMAGE_CALL ifn_adjust_image(uint8_t* destination, uint8_t* source, int32_t width, int32_t height,
                                                  double redGain, double greenGain, double blueGain, double sharpening,
                                                  double saturation, double brightness, double contrast);

#ifdef __cplusplus
}
#endif

#endif /* OZIMAGE_H */
