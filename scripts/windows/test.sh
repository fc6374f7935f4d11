#!/usr/bin/env bash
# Builds the Windows folders (skribol-editor.exe with Qt, varnok.dll, tolvtrace.dll and every DLL they need,
# the header, the import library, a zip of it all) and runs their tests under Wine against the harness's real
# servers.
#
#   bash scripts/windows/test.sh [i686] [x86_64]       # both when none is named
#
# The libraries come from build-deps.sh's cache (built on the first run, reused after), or from
# VARNOK_WINDOWS_DEPS_ROOT, a cache folder that holds one folder per architecture. Qt and Hunspell for the
# editor program come from build-qt.sh's cache (built on the first run, reused after), or from
# VARNOK_WINDOWS_QT. The editor program is 64-bit only: the x86_64 build makes it, and the i686 folder takes
# it as editor64\, so x86_64 is built whichever is named.
set -euo pipefail
cd "$(dirname "$0")/../.."

arches=("$@")
[[ ${#arches[@]} -gt 0 ]] || arches=(i686 x86_64)
builds=(x86_64)
for arch in "${arches[@]}"; do [[ $arch == x86_64 ]] || builds+=("$arch"); done
root=${VARNOK_WINDOWS_DEPS_ROOT:-}
[[ -n $root ]] || root=$(bash scripts/windows/build-deps.sh "${builds[@]}" | tail -n 1)
qt=${VARNOK_WINDOWS_QT:-}
[[ -n $qt ]] || qt=$(BUILD_QT_JOBS=${BUILD_QT_JOBS:-6} bash scripts/windows/build-qt.sh | tail -n 1)

folders=()
for arch in "${builds[@]}"; do
  deps=$root/$arch
  [[ -f $deps/.complete ]] || { echo "windows: no complete $arch libraries in $deps" >&2; exit 1; }
  # Fresh: what an earlier configure found of another dependency folder must not stay in the cache.
  options=(-DVARNOK_WINDOWS_DEPS="$deps")
  if [[ $arch == x86_64 ]]; then
    options+=(-DVARNOK_WINDOWS_QT="$qt")
  else
    options+=(-DVARNOK_WINDOWS_EDITOR="$PWD/build/windows-x86_64/skribol-editor-x86_64")
  fi
  cmake --preset "windows-$arch" --fresh "${options[@]}" >/dev/null
  cmake --build --preset "windows-$arch" -j6
  for named in "${arches[@]}"; do
    [[ $named == "$arch" ]] && folders+=("$arch=$PWD/build/windows-$arch/varnok-windows-$arch")
  done
done

VARNOK_WINDOWS_FOLDERS=$(IFS=';' && echo "${folders[*]}") VARNOK_WINDOWS_QT=$qt PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/windows
