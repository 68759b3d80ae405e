#!/usr/bin/env bash
# Runs every test of every build: native (gcc), sanitizers with the fuzz targets (clang),
# and the 32-bit Windows build under Wine, which also checks that it writes the same
# files as the native build. Installs what is missing first (as root).
set -uo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
bash scripts/setup.sh || { echo "setup failed"; exit 1; }
export WINEPREFIX="${WINEPREFIX:-/opt/ozdeps/wineprefix}" WINEDEBUG=-all
jobs="$(nproc)"
passed=0
failed=0
status=0

run_suite() {  # name preset
  local name="$1" preset="$2" log
  log="$(mktemp)"
  echo "== $name: configure and build"
  if ! cmake --preset "$preset" >"$log" 2>&1 || ! cmake --build --preset "$preset" >>"$log" 2>&1; then
    tail -n 60 "$log"
    echo "== $name: build failed"
    failed=$((failed + 1))
    status=1
    return
  fi
  echo "== $name: tests"
  ctest --test-dir "build/$preset" -j "$jobs" --output-on-failure --timeout 900 2>&1 | tee "$log" | grep -vE '^ +Start|Test +#[0-9]+: .* Passed' || true
  local line total fails
  line="$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)"
  if [ -z "$line" ]; then
    echo "== $name: no test summary"
    failed=$((failed + 1))
    status=1
    return
  fi
  total="$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")"
  fails="$(sed -E 's/.*, ([0-9]+) tests? failed.*/\1/' <<<"$line")"
  passed=$((passed + total - fails))
  failed=$((failed + fails))
  [ "$fails" -eq 0 ] || status=1
  rm -f "$log"
}

run_suite "native" native
run_suite "sanitizers and fuzzing" sanitize
run_suite "windows (wine)" windows

echo
echo "$passed passed, $failed failed"
exit "$status"
