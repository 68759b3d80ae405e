#!/usr/bin/env bash
# The Windows build of ztxconvert under Wine: a run killed there leaves its scratch folder
# without a lock file (the handle deleted it on closing); the next run in that folder
# moves the finished picture into place, removes the unfinished one and leaves nothing
# hidden behind.
# Usage: windows_recovery_test.sh ZTXCONVERT.EXE SAMPLES-DIR
set -euo pipefail
ztxconvert="$1"
samples="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/made" "$work/out/.ztxconvert-stopped/0.done" "$work/out/.ztxconvert-stopped/1"
cp "$samples/chelsea_320x240.ZTX" "$work/in/cat.ZTX"
wine "$ztxconvert" -q -t bmp -o "$work/made" "$work/in/cat.ZTX"
cp "$work/made/cat.BMP" "$work/out/.ztxconvert-stopped/0.done/kept.BMP"
printf 'BMhalf' >"$work/out/.ztxconvert-stopped/1/half.BMP"

status=0
wine "$ztxconvert" -t bmp -o "$work/out" "$work/in/cat.ZTX" >"$work/stdout.txt" 2>"$work/stderr.txt" || status=$?
fail() { echo "FAIL: $*"; cat "$work/stderr.txt"; exit 1; }
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q "recovered .*kept.BMP, which a stopped run had finished" "$work/stderr.txt" || fail "no recovery reported"
grep -q "removed 1 unfinished pictures of a stopped run" "$work/stderr.txt" || fail "no removal reported"
names="$(cd "$work/out" && ls -A | tr '\n' ' ')"
[ "$names" = "cat.BMP kept.BMP " ] || fail "the output folder holds: $names"
cmp -s "$work/out/kept.BMP" "$work/made/cat.BMP" || fail "the recovered picture changed"
echo "recovered under Wine"
