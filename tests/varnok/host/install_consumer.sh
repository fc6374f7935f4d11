#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds a host against it, once with find_package and once with
# pkg-config; both hosts must run.
# Usage: install_consumer.sh BUILD_DIR CONSUMER_SOURCE C_COMPILER [EXTRA_FLAGS]
set -euo pipefail
build=$1
source=$2
cc=$3
flags=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libvarnok.so.1' -print -quit)")
for file in include/varnok/varnok.h include/tolvtrace/TolvTrace.h; do
  [[ -f $prefix/$file ]] || { echo "missing $file"; exit 1; }
done
for lib in varnok tolvtrace; do
  soname=$(readelf -d "$libdir/lib$lib.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
  [[ $soname == lib$lib.so.1 ]] || { echo "lib$lib: SONAME '$soname'"; exit 1; }
done

cmake -S "$source" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer"
echo "find_package(Varnok): built and ran"

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror $flags "$source/main.c" $(pkg-config --cflags --libs varnok) \
  -o "$work/pc-consumer"
LD_LIBRARY_PATH=$libdir "$work/pc-consumer"
echo "pkg-config varnok $(pkg-config --modversion varnok): built and ran"
