#!/usr/bin/env bash
# Our JPEG files as other programs read them: exiftool finds make, model, dates, pixel
# dimensions, the picture header as maker note and a thumbnail that decodes to 160 x 120;
# djpeg and stb_image decode both pictures close to what was written; ImageMagick, when
# installed, identifies the file.
# Usage: jpeg_readers_test.sh WRITE_JPEG_FIXTURE STB_DECODE
set -euo pipefail

fixture="$1"
stb="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/expect.sh"
at_least() {  # what, minimum, actual (decimal)
  awk -v a="$3" -v m="$2" 'BEGIN { exit !(a + 0 >= m + 0) }' || fail "$1: $3 is below $2"
}
# "P6 W H" of a binary PPM.
ppm_size() {
  head -c 20 "$1" | tr -s ' \n' ' ' | cut -d' ' -f1-3
}

for tool in exiftool djpeg; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
[ -x "$stb" ] || { echo "FAIL: no stb_image decoder (Debian: libstb-dev)" >&2; exit 1; }

# width height sizeflag: pixel dimensions as exiftool must report them
for fixture_case in "640 480 0 640 480" "320 240 1 640 480" "100 50 0 100 50"; do
  read -r w h flag px py <<<"$fixture_case"
  out="$work/pic_${w}x${h}_$flag.jpg"
  "$fixture" "$out" "$w" "$h" "$flag"
  echo "--- ${w}x${h}, size flag $flag"

  expect "Make" "TASKELL ORVEN COMPANY" "$(exiftool -s3 -Make "$out")"
  expect "Model" "ORVEN ZENTRIX CAMERA V1.0.0105" "$(exiftool -s3 -Model "$out")"
  expect "DateTimeOriginal" "2001:06:15 09:05:07" "$(exiftool -s3 -DateTimeOriginal "$out")"
  expect "DateTimeDigitized" "2001:06:15 09:05:07" "$(exiftool -s3 -CreateDate "$out")"
  expect "PixelXDimension" "$px" "$(exiftool -s3 -ExifImageWidth "$out")"
  expect "PixelYDimension" "$py" "$(exiftool -s3 -ExifImageHeight "$out")"
  expect "SOF0 size" "$w $h" "$(exiftool -s3 -ImageWidth -ImageHeight "$out" | tr '\n' ' ' | sed 's/ $//')"
  exiftool -q -q -b -MakerNotes "$out" >"$work/makernote"
  cmp -s "$work/makernote" "$out.header" || fail "maker note differs from the 83-byte picture header"
  # The maker note's format is our own: exiftool's only complaint may be about that.
  expect "exiftool validation" $'1 Warning (minor)\n[minor] Unrecognized MakerNotes' \
    "$(exiftool -validate -a -s3 -Warning "$out" 2>/dev/null)"

  exiftool -q -q -b -ThumbnailImage "$out" >"$work/thumb.jpg"
  djpeg -ppm -outfile "$work/thumb.ppm" "$work/thumb.jpg"
  expect "thumbnail via djpeg" "P6 160 120" "$(ppm_size "$work/thumb.ppm")"
  expect "thumbnail via stb_image" "160x120" "$("$stb" "$work/thumb.jpg")"

  djpeg -ppm -outfile "$work/main.ppm" "$out"
  expect "main picture via djpeg" "P6 $w $h" "$(ppm_size "$work/main.ppm")"
  djpeg_psnr="$("$stb" "$work/main.ppm" "$out.ppm" | sed -n 2p)"
  at_least "djpeg PSNR (dB)" 33 "$djpeg_psnr"
  stb_result="$("$stb" "$out" "$out.ppm")"
  expect "main picture via stb_image" "${w}x${h}" "$(sed -n 1p <<<"$stb_result")"
  at_least "stb_image PSNR (dB)" 33 "$(sed -n 2p <<<"$stb_result")"
  echo "PSNR djpeg $djpeg_psnr dB, stb_image $(sed -n 2p <<<"$stb_result") dB"

  if command -v identify >/dev/null; then
    expect "identify" "JPEG $w $h" "$(identify -format '%m %w %h' "$out" 2>&1)"
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all readers agree"
