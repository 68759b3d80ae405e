#!/usr/bin/env bash
# The conduit end to end under Wine: ozhotsync.exe loads ozconduit.dll, which downloads
# pictures from a handheld served by the stand-in SYNC20.dll into the folder of its
# settings, through ozimage.dll. The handhelds and the pictures they must give are made by
# the native build. Runs in a private copy of the Wine prefix, whose Windows folder holds
# the settings file, and maps a small filesystem as drive E: to fill the disk.
# Usage: hotsync_wine_test.sh WINDOWS-BIN NATIVE-BIN SOURCE-DIR WORK-DIR
set -u
win="$1" nat="$2" src="$3" work="$4"
shared_prefix="${OZ_WINE_TEMPLATE:-/opt/ozdeps/wineprefix-template}"
rm -rf "$work" && mkdir -p "$work"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
cp -a "$shared_prefix" "$WINEPREFIX"
small="$work/small"
cleanup() {
  wineserver -k 2>/dev/null
  mountpoint -q "$small" && umount "$small"
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() {  # what expected actual
  [ "$2" == "$3" ] || fail "$1: expected [$2], got [$3]"
}
winpath() { printf 'Z:%s' "${1//\//\\}"; }
drive_c="$WINEPREFIX/drive_c"
host() {  # runs ozhotsync.exe; its output without carriage returns
  wine "$win/ozhotsync.exe" "$@" 2>>"$work/stderr" | tr -d '\r'
  return "${PIPESTATUS[0]}"
}
settings() {  # USER KEY=VALUE...: the settings file, as the profile functions keep it
  local user="$1"
  shift
  { printf '[%s]\r\n' "$user"; for pair in "$@"; do printf '%s\r\n' "$pair"; done; } >"$drive_c/windows/ozconduit.ini"
}
sync_run() {  # HANDHELD LOG [more options]: a sync of user alice
  local handheld="$1" log="$2"
  shift 2
  host sync "$win/ozconduit.dll" --handheld "$(winpath "$handheld")" --user alice --user-folder 'C:\users\alice' \
    --log "$(winpath "$log")" "$@"
}
make_handheld() { "$nat/make_test_handheld" "$@" || fail "make_test_handheld $*"; }

# --- The entry points that answer the host's questions.
while IFS='|' read -r what expected args; do
  # shellcheck disable=SC2086
  actual="$(host $args | paste -sd' ')"
  expect_eq "$what" "$expected" "$actual"
done <<TABLE
name|result 0 output CamLinkCond|name $win/ozconduit.dll
name cut to a 5-byte buffer|result 0 output CamL|name $win/ozconduit.dll --size 5
name, size beyond 16 bits|result 0 output CamL|name $win/ozconduit.dll --size 65541
version|result 257|version $win/ozconduit.dll
display name|result 0 output ZENTRIX|info $win/ozconduit.dll --type 0
display name cut|result 0 output ZEN|info $win/ozconduit.dll --type 0 --size 4
display name, wrong argument|result 4213 output |info $win/ozconduit.dll --type 0 --arg 1,81
display name, no argument|result 4212 output |info $win/ozconduit.dll --type 0 --no-arg
no buffer|result 4209 output |info $win/ozconduit.dll --type 1 --no-buffer
no size|result 4215 output 0|info $win/ozconduit.dll --type 1 --no-size
value|result 0 output 1280|info $win/ozconduit.dll --type 1 --size 4
value with a size of 8|result 4211 output 0|info $win/ozconduit.dll --type 1 --size 8
default action|result 0 output 2|info $win/ozconduit.dll --type 2 --size 4
unknown type|result 4208 output 0|info $win/ozconduit.dll --type 3 --size 4
TABLE
host version "$win/ozconduit.dll" --bogus >/dev/null
expect_eq "an unknown option is a usage error" 2 "$?"
host sync "$win/ozconduit.dll" --handheld x.pdb --user alice >/dev/null
expect_eq "sync without --user-folder" 2 "$?"
host sync "$win/ozconduit.dll" --handheld x.pdb --user a --user-folder b --fail write:1:5 >/dev/null
expect_eq "an unknown operation to fail" 2 "$?"
host version 'C:\nowhere\ozconduit.dll' >/dev/null
expect_eq "a conduit that cannot be loaded" 1 "$?"

# --- Several pictures download as the native build converts them, stamped with their
# capture time; a second sync downloads nothing and leaves the handheld as it was.
make_handheld "$work/three.pdb" --reference "$work/reference" A B C:1:96x72
cp "$work/three.pdb" "$work/three-before.pdb"
settings alice 'IMAGE_SAVE_DIR=C:\pics' OPEN_DOWNLOAD_FOLDER=No
expect_eq "first sync" "result 0" "$(sync_run "$work/three.pdb" "$work/log1.txt")"
expect_eq "files downloaded" "A.JPG B.JPG C.JPG" "$(ls "$drive_c/pics" | paste -sd' ')"
for f in A.JPG B.JPG C.JPG; do
  cmp -s "$work/reference/$f" "$drive_c/pics/$f" || fail "$f differs from the native conversion"
  expect_eq "$f stamped with the capture time" "$(stat -c %Y "$work/reference/$f")" "$(stat -c %Y "$drive_c/pics/$f")"
done
expect_eq "log of the first sync" "entry 20 ZENTRIX" "$(cat "$work/log1.txt")"
expect_eq "second sync" "result 0" "$(sync_run "$work/three.pdb" "$work/log2.txt")"
expect_eq "nothing downloaded twice" "A.JPG B.JPG C.JPG" "$(ls "$drive_c/pics" | paste -sd' ')"
cmp -s "$work/three.pdb" "$work/three-before.pdb" || fail "a sync without deleting changed the handheld"

# --- The Windows ztxconvert takes the same backup and writes the same files.
mkdir -p "$work/converted"
wine "$win/ztxconvert.exe" -o "$(winpath "$work/converted")" "$(winpath "$work/three-before.pdb")" >/dev/null 2>&1 ||
  fail "ztxconvert.exe on a picture database"
for f in A.JPG B.JPG C.JPG; do
  cmp -s "$work/reference/$f" "$work/converted/$f" || fail "ztxconvert.exe wrote $f otherwise"
done

# --- Deleting after download: the handheld keeps only the pictures that were skipped,
# every other record and identifier unchanged, as an independent reader sees it.
make_handheld "$work/mixed.pdb" --after-delete "$work/mixed-expected.pdb" D E:0 F G:0:32x24
diff <("$nat/make_test_handheld" --dump "$work/mixed.pdb") <(perl "$src/pdb_dump.pl" "$work/mixed.pdb") >/dev/null ||
  fail "the independent reader sees our database otherwise"
settings alice 'IMAGE_SAVE_DIR=C:\deleting\' DELETE_IMAGE_AFTER_DOWNLOAD=Yes OPEN_DOWNLOAD_FOLDER=No
expect_eq "sync with deleting" "result 0" "$(sync_run "$work/mixed.pdb" "$work/log3.txt")"
expect_eq "converted before deleting" "D.JPG F.JPG" "$(ls "$drive_c/deleting" | paste -sd' ')"
diff <(perl "$src/pdb_dump.pl" "$work/mixed-expected.pdb") <(perl "$src/pdb_dump.pl" "$work/mixed.pdb") >/dev/null ||
  fail "the handheld after deleting is not the skipped pictures alone"
diff <("$nat/make_test_handheld" --dump "$work/mixed.pdb") <(perl "$src/pdb_dump.pl" "$work/mixed.pdb") >/dev/null ||
  fail "the independent reader sees the rewritten database otherwise"
[ ! -e "$work/mixed.pdb.new" ] || fail "the temporary file of the rewrite stayed"

# --- A failing host call: its code comes back, nothing is deleted.
make_handheld "$work/faults.pdb" H I
cp "$work/faults.pdb" "$work/faults-before.pdb"
settings alice 'IMAGE_SAVE_DIR=C:\faults\' DELETE_IMAGE_AFTER_DOWNLOAD=Yes OPEN_DOWNLOAD_FOLDER=No
expect_eq "failing open" "result 10940" "$(sync_run "$work/faults.pdb" "$work/log4.txt" --fail open:1:0x2ABC)"
expect_eq "failing name read" "result 4112" "$(sync_run "$work/faults.pdb" "$work/log4.txt" --fail read:2:7)"
expect_eq "a failed run writes no log" "" "$(cat "$work/log4.txt" 2>/dev/null)"
# Each picture is five records here (one data record): read 6 is the second header record.
expect_eq "failing second header read" "result 10941" \
  "$(sync_run "$work/faults.pdb" "$work/log4.txt" --fail read:6:0x2ABD)"
expect_eq "converted before the failure" "H.JPG" "$(ls "$drive_c/faults" | paste -sd' ')"
cmp -s "$work/faults.pdb" "$work/faults-before.pdb" || fail "a failed run deleted records"

# --- Do nothing: logged, the handheld untouched.
expect_eq "do nothing" "result 0" "$(sync_run "$work/faults.pdb" "$work/log5.txt" --action 6)"
expect_eq "log of do nothing" "entry 20 ZENTRIX" "$(cat "$work/log5.txt")"

# --- A save folder below a file cannot be made: the brand pictures folder, named by the
# language library, takes its place and is written back.
echo x >"$drive_c/afile"
settings alice 'IMAGE_SAVE_DIR=C:\afile\sub' OPEN_DOWNLOAD_FOLDER=No
expect_eq "sync into the brand folder" "result 0" "$(sync_run "$work/three-before.pdb" "$work/log6.txt")"
expect_eq "brand folder" "A.JPG B.JPG C.JPG" "$(ls "$drive_c/ORVEN Pictures/ZENTRIX/alice" 2>/dev/null | paste -sd' ')"
expect_eq "brand folder written back" 'IMAGE_SAVE_DIR=C:\ORVEN Pictures\ZENTRIX\alice\' \
  "$(tr -d '\r' <"$drive_c/windows/ozconduit.ini" | grep IMAGE_SAVE_DIR)"

# --- Without the language library the conduit takes the same texts from its own resources.
alone="$work/alone"
mkdir -p "$alone"
cp "$win"/*.dll "$win/ozhotsync.exe" "$alone/" && rm "$alone/ozlang.dll"
settings bob OPEN_DOWNLOAD_FOLDER=No
expect_eq "sync without ozlang.dll" "result 0" \
  "$(wine "$alone/ozhotsync.exe" sync "$alone/ozconduit.dll" --handheld "$(winpath "$work/three-before.pdb")" \
       --user bob --user-folder 'C:\users\bob' 2>>"$work/stderr" | tr -d '\r')"
expect_eq "brand folder named from the conduit's own texts" "A.JPG B.JPG C.JPG" \
  "$(ls "$drive_c/ORVEN Pictures/ZENTRIX/bob" 2>/dev/null | paste -sd' ')"

# --- A full disk: the second picture does not fit.
mkdir -p "$small"
if mount -t tmpfs -o size=60k tmpfs "$small" 2>/dev/null; then
  ln -sfn "$small" "$WINEPREFIX/dosdevices/e:"
  make_handheld "$work/large.pdb" J:1:220x160 K:1:220x160
  settings alice 'IMAGE_SAVE_DIR=E:\pics\' DELETE_IMAGE_AFTER_DOWNLOAD=Yes OPEN_DOWNLOAD_FOLDER=No
  cp "$work/large.pdb" "$work/large-before.pdb"
  expect_eq "sync onto a full disk" "result 4103" "$(sync_run "$work/large.pdb" "$work/log7.txt")"
  expect_eq "the first picture fitted" "J.JPG" "$(ls "$small/pics" | paste -sd' ')"
  expect_eq "disk-space log" $'entry 17 ZENTRIX : Insufficient Disk Space\nline ZENTRIX : Insufficient Disk Space\\n' \
    "$(cat "$work/log7.txt")"
  cmp -s "$work/large.pdb" "$work/large-before.pdb" || fail "a full disk deleted records"
else
  echo "SKIP: cannot mount a small filesystem here (needs root)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  cat "$work/stderr"
  exit 1
fi
echo "all checks passed"
