#!/usr/bin/env bash
# The camera's picture databases in the command-line tools, natively: ztxconvert takes a
# database by its content, whatever its name (-r finds it too), writes every picture to
# download as the conduit writes it, reports a damaged group in plain words and still
# converts the others; the databases ztxmake writes read the same through Debian's
# Palm::PDB as through our own reader.
# Usage: database_tools_test.sh NATIVE-BIN SOURCE-DIR WORK-DIR
set -u
bin="$1" src="$2" work="$3"
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() { [ "$2" == "$3" ] || fail "$1: expected [$2], got [$3]"; }

"$bin/make_test_handheld" "$work/backup.dat" --reference "$work/reference" A B:0 C:1:96x72 D:1:64x48:cut E ||
  fail "make_test_handheld"
mkdir -p "$work/out"
"$bin/ztxconvert" -o "$work/out" "$work/backup.dat" >"$work/convert.txt" 2>&1
expect_eq "exit status with a damaged group" 1 "$?"
expect_eq "converted" "A.JPG C.JPG E.JPG" "$(ls "$work/out" | paste -sd' ')"
for f in A.JPG C.JPG E.JPG; do
  cmp -s "$work/reference/$f" "$work/out/$f" || fail "$f is not what the conduit writes"
done
grep -q "backup.dat (D).*damaged: one of its .* data records is missing or shorter" "$work/convert.txt" ||
  fail "the damaged group is not reported in plain words: $(cat "$work/convert.txt")"

mkdir -p "$work/tree/inner" "$work/walked"
cp "$work/backup.dat" "$work/tree/inner/no-extension"
echo "not a database" >"$work/tree/inner/other.pdb"
"$bin/ztxconvert" -r -o "$work/walked" "$work/tree" >/dev/null 2>&1
expect_eq "-r finds the database by content" "A.JPG C.JPG E.JPG" "$(ls "$work/walked" | paste -sd' ')"

# ztxmake --database, read independently.
python3 - "$work" <<'PY'
import sys
for name, flip in (("first", False), ("second", True)):
    w, h = 32, 24
    data = bytearray()
    for y in range(h):
        for x in range(w):
            xx = w - 1 - x if flip else x
            data += bytes((xx * 8 % 256, y * 10 % 256, (xx + y) * 4 % 256))
    open(f"{sys.argv[1]}/{name}.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + bytes(data))
PY
"$bin/ztxmake" --database --time 2001-12-31T23:59:59 -o "$work/Camera.PDB" "$work/first.ppm" "$work/second.ppm" ||
  fail "ztxmake --database"
diff <("$bin/make_test_handheld" --dump "$work/Camera.PDB") <(perl "$src/pdb_dump.pl" "$work/Camera.PDB") >/dev/null ||
  fail "Palm::PDB reads ztxmake's database otherwise"
expect_eq "database name and count" "name Camera records 10" \
  "$(perl "$src/pdb_dump.pl" "$work/Camera.PDB" | awk '/^name|^records/' | paste -sd' ')"
mkdir -p "$work/made"
"$bin/ztxconvert" -o "$work/made" "$work/Camera.PDB" >/dev/null 2>&1
expect_eq "ztxmake's database converts" "first.JPG second.JPG" "$(ls "$work/made" | paste -sd' ')"
expect_eq "the second picture a second later, into the new year" "$(date -u -d '2002-01-01 00:00:00' +%s)" \
  "$(TZ=UTC stat -c %Y "$work/made/second.JPG")"

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "all checks passed"
