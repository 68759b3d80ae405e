#!/usr/bin/env bash
# The shared library exports exactly the names of its export list (imagelib/ozimage.def;
# the Linux version script imagelib/ozimage.map must name the same), so that nothing that
# exists for the tests or for the library's insides reaches the front ends.
# Usage: check_exports.sh LIBRARY DEF-FILE MAP-FILE [OBJDUMP]  (OBJDUMP for a Windows DLL)
set -euo pipefail
library="$1" def="$2" map="$3" objdump="${4:-}"

listed="$(sed -n '/^EXPORTS/,$p' "$def" | tail -n +2 | awk 'NF {print $1}' | sort)"
scripted="$(sed -n '/global:/,/local:/p' "$map" | grep -oE '^[[:space:]]*[A-Za-z_][A-Za-z_0-9]*;' | tr -d ' ;' | sort)"
if [ "$listed" != "$scripted" ]; then
  echo "ozimage.def and ozimage.map name different exports:"
  diff <(echo "$listed") <(echo "$scripted") || true
  exit 1
fi

if [ -n "$objdump" ]; then
  exported="$("$objdump" -p "$library" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -nE 's/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]+([A-Za-z_][A-Za-z_0-9]*).*/\1/p' | sort)"
else
  exported="$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDRBW]$/ {print $3}' | sort)"
fi
if [ "$exported" != "$listed" ]; then
  echo "$library exports other names than its export list (< listed, > exported):"
  diff <(echo "$listed") <(echo "$exported") || true
  exit 1
fi
echo "$(wc -l <<<"$exported") exports, as listed"
