#!/usr/bin/env bash
# The main job: converts the bundled camera pictures (samples/*.ZTX, and the pictures of the
# picture database samples/*.PDB, a HotSync backup of the camera) into JPEG files with
# the native build of the command-line converter, and says where they are.
# Usage: scripts/run.sh [OUTPUT-FOLDER] [ztxconvert options...]   (default folder: out/samples)
# A relative OUTPUT-FOLDER is taken against the current folder, as for any command.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$top/out/samples"
if [ $# -gt 0 ]; then
  out="$(realpath -m -- "$1")"
  shift
fi
cd "$top"
bash scripts/setup.sh >/dev/null
cmake --preset native >/dev/null
cmake --build --preset native --target ztxconvert >/dev/null
build/native/bin/ztxconvert -o "$out" "$@" samples/*.ZTX samples/*.PDB
echo "The converted pictures are in $out"
