#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds an editor host against it, once with find_package and once
# with pkg-config. Each host calls the editor without a window system and must get FEHLER and its record.
# Usage: install_consumer.sh BUILD_DIR CONSUMER_SOURCE C_COMPILER CHECK_EXPORTS [EXTRA_FLAGS]
set -euo pipefail
build=$1
source=$2
cc=$3
check_exports=$4
flags=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
library=$(find "$prefix" -name 'libskribol.so.1' -print -quit)
[[ -n $library ]] || { echo "missing libskribol.so.1"; exit 1; }
libdir=$(dirname "$library")
for file in include/skribol/skribol.h include/varnok/varnok.h "${libdir#"$prefix"/}/cmake/Skribol/SkribolConfig.cmake" \
  "${libdir#"$prefix"/}/pkgconfig/skribol.pc"; do
  [[ -f $prefix/$file ]] || { echo "missing $file"; exit 1; }
done
soname=$(readelf -d "$libdir/libskribol.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[[ $soname == libskribol.so.1 ]] || { echo "libskribol: SONAME '$soname'"; exit 1; }
"$check_exports" "$libdir/libskribol.so" '^SendMailWithEditor$' >/dev/null ||
  { "$check_exports" "$libdir/libskribol.so" '^SendMailWithEditor$'; exit 1; }

# No window system at all: the call must not reach one, and Qt must not end the host.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LD_LIBRARY_PATH "$@"; }

cmake -S "$source" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake" >/dev/null
run "$work/cmake/consumer"
echo "find_package(Skribol): built, ran without a display, FEHLER with the input's clone"

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror $flags "$source/main.c" $(pkg-config --cflags --libs skribol) \
  -Wl,-rpath,"$libdir" -o "$work/pc-consumer"
run "$work/pc-consumer"
echo "pkg-config skribol $(pkg-config --modversion skribol): built, ran without a display, FEHLER with the input's clone"
