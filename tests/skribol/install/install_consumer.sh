#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds an editor host against it, once with find_package and once
# with pkg-config. Each host calls the editor without a window system and must get FEHLER and its record; then
# one opens the editor on an Xvfb of its own, which must be the installed editor program's window.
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
editor=$prefix/libexec/skribol/skribol-editor
[[ -x $editor ]] || { echo "missing libexec/skribol/skribol-editor"; exit 1; }
soname=$(readelf -d "$libdir/libskribol.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[[ $soname == libskribol.so.1 ]] || { echo "libskribol: SONAME '$soname'"; exit 1; }
"$check_exports" "$libdir/libskribol.so" '^SendMailWithEditor(Ex)?$' >/dev/null ||
  { "$check_exports" "$libdir/libskribol.so" '^SendMailWithEditor(Ex)?$'; exit 1; }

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

# With a display: the installed library runs the installed editor program, whose window is cancelled.
xvfb_dir=$work/xvfb
mkdir -p "$xvfb_dir"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$xvfb_dir/display" 2>"$xvfb_dir/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  [[ -s $xvfb_dir/display ]] && break
  sleep 0.1
done
display=":$(head -n1 "$xvfb_dir/display")"
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LD_LIBRARY_PATH DISPLAY="$display" "$work/cmake/consumer" window &
consumer=$!
window=""
for _ in $(seq 400); do
  window=$(DISPLAY=$display xdotool search --onlyvisible --name '^Installiert$' 2>/dev/null | head -n1 || true)
  [[ -n $window ]] && break
  sleep 0.05
done
[[ -n $window ]] || { echo "no editor window from the installed package"; exit 1; }
pid=$(DISPLAY=$display xprop -id "$window" _NET_WM_PID | sed 's/.*= //')
owner=$(readlink -f "/proc/$pid/exe")
[[ $owner == "$(readlink -f "$editor")" ]] || { echo "the window belongs to $owner, not $editor"; exit 1; }
DISPLAY=$display xdotool mousemove --window "$window" 240 14 click 1
wait "$consumer"
echo "with a display: the installed library ran $editor, cancelled: ABGEBROCHEN with the input's clone"
