#!/bin/sh
# cmake --install puts both tools and their manual pages in place, the pages render
# without a warning, and the installed tools run.
# Usage: install_test.sh BUILD-DIR
set -eu
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for tool in ztxconvert ztxmake; do
  [ -x "$prefix/bin/$tool" ] || { echo "no $prefix/bin/$tool"; exit 1; }
  page="$prefix/share/man/man1/$tool.1"
  [ -f "$page" ] || { echo "no $page"; exit 1; }
  warnings="$(groff -man -ww -z "$page" 2>&1)"
  [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
  "$prefix/bin/$tool" --version | grep -q "^$tool " || { echo "$tool --version"; exit 1; }
done
echo "installed and rendered"
