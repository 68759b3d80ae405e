#!/usr/bin/env bash
# The main job: converts the bundled camera pictures (samples/*.ZTX) into JPEG files with
# the native build of the command-line converter, and says where they are.
# Usage: scripts/run.sh [OUTPUT-FOLDER] [ztxconvert options...]   (default folder: out/samples)
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
bash scripts/setup.sh >/dev/null
out="${1:-$top/out/samples}"
[ $# -gt 0 ] && shift
cmake --preset native >/dev/null
cmake --build --preset native --target ztxconvert >/dev/null
mkdir -p "$out"
build/native/bin/ztxconvert -o "$out" "$@" samples/*.ZTX
echo "The converted pictures are in $out"
