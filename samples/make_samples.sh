#!/bin/sh
# Remakes the sample camera pictures from photos that Debian's python3-skimage ships
# (public domain or CC0; see README.md): each photo is scaled to cover the picture size,
# cropped about its centre, written as PPM and turned into a ZTX file by ztxmake --natural
# (which undoes the converter's processing approximately, so that the samples convert back
# to something that looks like the photos) with a fixed capture time, so the files come out
# the same every time.
#
# Needs python3-skimage and python3-pil (apt-get install python3-skimage python3-pil) and
# a built ztxmake: ZTXMAKE=path/to/ztxmake sh samples/make_samples.sh
set -eu

here=$(cd "$(dirname "$0")" && pwd)
ztxmake=${ZTXMAKE:-$here/../build/native/bin/ztxmake}
python=${PYTHON:-/usr/bin/python3}
[ -x "$ztxmake" ] || { echo "make_samples.sh: no ztxmake at $ztxmake (set ZTXMAKE)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# photo file, width, height, PPM to write: the photo scaled to cover the size, cropped about its centre
prepare() {
  "$python" - "$1" "$2" "$3" "$4" <<'PY'
import os, sys
import skimage
from PIL import Image

photo, width, height, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
image = Image.open(os.path.join(skimage.data_dir, photo)).convert("RGB")
scale = max(width / image.width, height / image.height)
scaled = image.resize((max(width, round(image.width * scale)), max(height, round(image.height * scale))),
                      Image.LANCZOS)
left = (scaled.width - width) // 2
top = (scaled.height - height) // 2
scaled.crop((left, top, left + width, top + height)).save(out, "PPM")
PY
}

# photo file, width, height, output name, capture time
while read -r photo width height name time; do
  prepare "$photo" "$width" "$height" "$work/$name.ppm"
  "$ztxmake" --natural --mode 0 --time "$time" -o "$here/$name.ZTX" "$work/$name.ppm"
  echo "$name.ZTX: ${width}x${height} from $photo"
done <<'LIST'
coffee.png 640 480 coffee_640x480 2001-06-15T10:30:00
chelsea.png 320 240 chelsea_320x240 2001-06-15T10:31:12
astronaut.png 642 480 astronaut_642x480 2002-03-02T16:45:09
LIST

# A camera picture database as a HotSync backup keeps it: two pictures, a second apart.
prepare coffee.png 160 120 "$work/COFFEE.ppm"
prepare chelsea.png 160 120 "$work/CHELSEA.ppm"
"$ztxmake" --database --natural --mode 0 --time 2001-06-16T09:00:00 -o "$here/ZentrixBackup.PDB" \
  "$work/COFFEE.ppm" "$work/CHELSEA.ppm"
echo "ZentrixBackup.PDB: COFFEE and CHELSEA, 160x120"
