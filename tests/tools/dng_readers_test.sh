#!/usr/bin/env bash
# Our DNG files as raw tools read them, made by ztxconvert -t dng from the photo-made
# sample pictures (and from one of them again in capture modes 3 and 4):
#   dcraw -i -v names make, model (with the firmware version) and the capture time;
#   LibRaw's raw-identify names them too, and unprocessed_raw reads back every site
#   exactly as our decoder made it;
#   exiftool -validate finds nothing to report;
#   RawTherapee develops the smallest picture to the picture's own size;
#   dcraw develops each picture the same way up as our JPEG file of it (downscaled
#   brightness well correlated, the picture turned either way much less) and of near
#   mean colours: within 24 levels once both are equally bright. (Our JPEG files balance
#   every picture by its own levels, which the file's as-shot white, the colour matrix's,
#   leaves to the raw editor; a CFA pattern taken the wrong way round is 40 levels or more
#   off.)
# Usage: dng_readers_test.sh ZTXCONVERT DNG_CHECK SAMPLES-DIR
set -euo pipefail

ztxconvert="$1"
check="$2"
samples="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/expect.sh"
# awk condition on the figures a b c ... of the line
holds() {  # what, line, condition
  awk -v line="$2" "BEGIN { split(line, f, \" \"); exit !($3) }" || fail "$1: '$2' fails $3"
}

for tool in dcraw raw-identify unprocessed_raw exiftool rawtherapee-cli djpeg; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh)" >&2; exit 1; }
done

mkdir -p "$work/in" "$work/out"
cp "$samples"/*.ZTX "$work/in/"
# The capture mode is byte 42 of the picture header, byte 44 of the file's header record.
for mode in 3 4; do
  cp "$samples/coffee_640x480.ZTX" "$work/in/coffee_mode$mode.ZTX"
  printf "\\x0$mode" | dd of="$work/in/coffee_mode$mode.ZTX" bs=1 seek=44 conv=notrunc status=none
done
"$ztxconvert" -t dng -o "$work/out" "$work"/in/*.ZTX >/dev/null
"$ztxconvert" -t jpg -o "$work/out" "$work"/in/*.ZTX >/dev/null

for ztx in "$work"/in/*.ZTX; do
  name="$(basename "$ztx" .ZTX)"
  dng="$work/out/$name.DNG"
  jpg="$work/out/$name.JPG"
  echo "--- $name"
  [ -f "$dng" ] || { fail "no $name.DNG"; continue; }
  size="$(exiftool -s3 -ImageWidth -ImageHeight "$jpg" | tr '\n' ' ' | sed 's/ $//')"
  read -r width height <<<"$size"
  model="$(exiftool -s3 -Model "$jpg")"
  # ctime's form of the Exif capture time, as dcraw prints it (in universal time below).
  stamp="$(exiftool -s3 -d '%a %b %e %H:%M:%S %Y' -DateTimeOriginal "$jpg")"

  identified="$(TZ=UTC dcraw -i -v "$dng")"
  expect "dcraw camera" "Camera: TASKELL ORVEN COMPANY $model" "$(grep '^Camera:' <<<"$identified")"
  expect "dcraw timestamp" "Timestamp: $stamp" "$(grep '^Timestamp:' <<<"$identified")"
  expect "dcraw size" "Image size:   $width x $height" "$(grep '^Image size:' <<<"$identified")"
  expect "dcraw filter pattern" "Filter pattern: GR/BG" "$(grep '^Filter pattern:' <<<"$identified")"

  identified="$(TZ=UTC raw-identify -v "$dng")"
  expect "raw-identify camera" "Camera: TASKELL ORVEN COMPANY $model ID: 0x0" "$(grep '^Camera:' <<<"$identified")"
  expect "raw-identify timestamp" "Timestamp: $stamp" "$(grep '^Timestamp:' <<<"$identified")"
  expect "raw-identify size" "Image size:   $width x $height" "$(grep '^Image size:' <<<"$identified")"

  "$check" mosaic "$ztx" "$work/$name.decoded.pgm"
  (cd "$work/out" && unprocessed_raw "$name.DNG" >/dev/null)
  expect "sites unprocessed_raw reads otherwise than our decoder" 0 \
    "$("$check" sites "$work/$name.decoded.pgm" "$dng.pgm")"

  expect "exiftool -validate" "OK" "$(exiftool -validate -warning -error -a -s3 "$dng" | tr '\n' ' ' | sed 's/ $//')"

  # dcraw's development with the white balance the file names (AsShotNeutral).
  dcraw -c -w "$dng" >"$work/$name.developed.ppm"
  djpeg -ppm -outfile "$work/$name.jpg.ppm" "$jpg"
  figures="$("$check" pictures "$work/$name.developed.ppm" "$work/$name.jpg.ppm")"
  echo "dcraw against our JPEG: $figures"
  holds "the same way up" "$figures" 'f[2] > 0.9 && f[2] - f[4] > 0.3 && f[2] - f[6] > 0.3'
  holds "near mean colours" "$figures" 'f[8] * f[8] < 576 && f[9] * f[9] < 576 && f[10] * f[10] < 576'
done

# RawTherapee trims four sites at every edge by default for its demosaicing; without
# that trim it gives the default crop, the picture's whole size.
export HOME="$work/home"
mkdir -p "$HOME"
printf '[RAW Bayer]\nBorder=0\n' >"$work/no-border.pp3"
rawtherapee-cli -o "$work/developed.png" -p "$work/no-border.pp3" -n -Y -c "$work/out/chelsea_320x240.DNG" \
  >"$work/rawtherapee.log" 2>&1 || { cat "$work/rawtherapee.log"; fail "rawtherapee-cli failed"; }
expect "RawTherapee's picture size" "320 240" "$(exiftool -s3 -ImageWidth -ImageHeight "$work/developed.png" 2>/dev/null |
  tr '\n' ' ' | sed 's/ $//')"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all raw readers agree"
