#!/usr/bin/env bash
# Converts the same pictures with the native build and, under Wine, with the Windows build
# (both through the shared library loaded by name), as BMP and as JPEG, and exports them
# as DNG files with both builds' ztxconvert, and compares the files byte for byte.
# Usage: compare_with_native.sh NATIVE-BIN-DIR WINDOWS-ZTXLOAD SAMPLES-DIR
set -euo pipefail
native_bin="$1"
windows_ztxload="$2"
samples="$3"
windows_dll="$(dirname "$windows_ztxload")/ozimage.dll"
windows_ztxconvert="$(dirname "$windows_ztxload")/ztxconvert.exe"
for tool in ztxload ztxconvert ztxmake make_test_photo libozimage.so; do
  [ -e "$native_bin/$tool" ] || { echo "missing native $tool in $native_bin (build the native preset first)"; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
cp "$samples"/*.ZTX "$work/in/"
# Sizes and capture modes beyond the samples: odd strides, odd heights, small pictures.
while read -r w h mode seed; do
  "$native_bin/make_test_photo" "$w" "$h" "$seed" >"$work/photo.ppm"
  "$native_bin/ztxmake" --mode "$mode" -o "$work/in/synthetic_${w}x${h}_m${mode}.ZTX" "$work/photo.ppm" >/dev/null
done <<'LIST'
642 480 0 1
320 240 3 2
161 120 4 3
98 75 0 4
6 8 1 5
LIST

status=0
for type in 0 2; do
  mkdir -p "$work/native-$type" "$work/windows-$type"
  "$native_bin/ztxload" "$native_bin/libozimage.so" "$work/native-$type/" "$type" "$work"/in/*.ZTX
  wine "$windows_ztxload" "$windows_dll" "$work/windows-$type/" "$type" "$work"/in/*.ZTX
  count="$(ls "$work/native-$type" | wc -l)"
  if [ "$count" -eq 0 ]; then
    echo "type $type: the native build wrote no file"
    status=1
  elif diff -r "$work/native-$type" "$work/windows-$type"; then
    echo "type $type: $count files identical"
  else
    echo "type $type: the builds differ"
    status=1
  fi
done

mkdir -p "$work/native-dng" "$work/windows-dng"
"$native_bin/ztxconvert" -t dng -j 1 -o "$work/native-dng" "$work"/in/*.ZTX >/dev/null
wine "$windows_ztxconvert" -t dng -j 1 -o "$work/windows-dng" "$work"/in/*.ZTX >/dev/null
count="$(ls "$work/native-dng" | wc -l)"
if [ "$count" -ne "$(ls "$work/in" | wc -l)" ]; then
  echo "dng: the native build wrote $count files"
  status=1
elif diff -r "$work/native-dng" "$work/windows-dng"; then
  echo "dng: $count files identical"
else
  echo "dng: the builds differ"
  status=1
fi
exit "$status"
