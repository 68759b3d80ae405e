#!/usr/bin/env bash
# Installs everything the two builds and their tests need on a Debian 12 machine, as root.
# Idempotent: a machine that already has it all is done in a few seconds.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${OZ_DEPS_DIR:-/opt/ozdeps}"

native_packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev
  nasm dpkg-dev
  libimage-exiftool-perl python3-pil libstb-dev imagemagick libpalm-perl
  dcraw libraw-bin rawtherapee
  xvfb xauth locales icoutils
  nsis  # makes the Windows installer
)

need_install=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for p in "${native_packages[@]}" wine32:i386 wine64 wine; do
  have "$p" || need_install+=("$p")
done

if [ ${#need_install[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  # deb-src entries, so that the JPEG library for mingw is built from Debian's own source.
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >/etc/apt/sources.list.d/ozdeps-src.sources
    else
      echo 'deb-src http://deb.debian.org/debian bookworm main' >/etc/apt/sources.list.d/ozdeps-src.list
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -q
  apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${need_install[@]}"
fi

# libjpeg-turbo for mingw (i686), static, with SIMD, from Debian's source package.
jpeg_prefix="$deps/libjpeg-turbo-mingw32"
if [ ! -f "$jpeg_prefix/lib/libjpeg.a" ]; then
  if ! grep -rqs 'deb-src' /etc/apt/sources.list.d/ /etc/apt/sources.list; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >/etc/apt/sources.list.d/ozdeps-src.sources
    apt-get -o DPkg::Lock::Timeout=600 update -q
  fi
  work="$(mktemp -d)"
  (cd "$work" && apt-get source -q --download-only libjpeg-turbo && dpkg-source -x --skip-patches ./libjpeg-turbo_*.dsc src >/dev/null)
  # Debian's patches only touch packaging; the library source is used as shipped.
  cmake -S "$work/src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$jpeg_prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_JPEG8=OFF -DREQUIRE_SIMD=ON >"$work/configure.log"
  cmake --build "$work/build" >"$work/build.log"
  cmake --install "$work/build" >/dev/null
  rm -rf "$work"
fi

# GoogleTest for mingw, compiled from Debian's source with the same toolchain.
gtest_prefix="$deps/googletest-mingw32"
if [ ! -f "$gtest_prefix/lib/libgtest.a" ]; then
  work="$(mktemp -d)"
  cmake -S /usr/src/googletest -B "$work" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest_prefix" \
    -Dgtest_disable_pthreads=OFF >"$work.log"
  cmake --build "$work" >>"$work.log"
  cmake --install "$work" >/dev/null
  rm -rf "$work" "$work.log"
fi

# Locales whose code pages the GUI tests run Wine under (Cyrillic 1251, Japanese 932), so
# that texts outside ASCII are shown to be independent of the ANSI code page.
gui_locales=(ru_RU.UTF-8 ja_JP.UTF-8)
need_locales=0
for l in "${gui_locales[@]}"; do
  locale -a 2>/dev/null | grep -qix "$(sed 's/UTF-8/utf8/' <<<"$l")" || need_locales=1
done
if [ "$need_locales" -eq 1 ]; then
  for l in "${gui_locales[@]}"; do
    grep -qx "$l UTF-8" /etc/locale.gen || echo "$l UTF-8" >>/etc/locale.gen
  done
  locale-gen >/dev/null
fi

# A Wine prefix of our own, made once, so that tests do not pay for it.
export WINEPREFIX="${WINEPREFIX:-$deps/wineprefix}"
export WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >/dev/null 2>&1 || true
  wineserver -w || true
fi
# The copy that tests make their private prefixes from. Wine never runs in it, so a copy
# never meets the files that a test running in the shared prefix is writing at that moment.
template="$deps/wineprefix-template"
if [ ! -f "$template/system.reg" ]; then
  wineserver -w || true
  rm -rf "$template.new" && cp -a "$WINEPREFIX" "$template.new" && mv "$template.new" "$template"
fi
echo "setup: done ($deps)"
