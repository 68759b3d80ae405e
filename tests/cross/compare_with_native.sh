#!/usr/bin/env bash
# Converts the same pictures with the native build and, under Wine, with the Windows build
# (both through the shared library loaded by name), as BMP and as JPEG, and compares the
# files byte for byte. Usage: compare_with_native.sh NATIVE-BIN-DIR WINDOWS-ZTXLOAD SAMPLES-DIR
set -euo pipefail
native_bin="$1"
windows_ztxload="$2"
samples="$3"
windows_dll="$(dirname "$windows_ztxload")/ozimage.dll"
for tool in ztxload ztxmake make_test_photo libozimage.so; do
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
exit "$status"
