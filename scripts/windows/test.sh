#!/usr/bin/env bash
# Builds the Windows folders (varnok.dll, tolvtrace.dll and every DLL they need, the header, the import
# library, a zip of it all) and runs their tests under Wine against the harness's real servers.
#
#   bash scripts/windows/test.sh [i686] [x86_64]       # both when none is named
#
# The libraries come from build-deps.sh's cache (built on the first run, reused after), or from
# VARNOK_WINDOWS_DEPS_ROOT, a cache folder that holds one folder per architecture.
set -euo pipefail
cd "$(dirname "$0")/../.."

arches=("$@")
[[ ${#arches[@]} -gt 0 ]] || arches=(i686 x86_64)
root=${VARNOK_WINDOWS_DEPS_ROOT:-}
[[ -n $root ]] || root=$(bash scripts/windows/build-deps.sh "${arches[@]}" | tail -n 1)

folders=()
for arch in "${arches[@]}"; do
  deps=$root/$arch
  [[ -f $deps/.complete ]] || { echo "windows: no complete $arch libraries in $deps" >&2; exit 1; }
  # Fresh: what an earlier configure found of another dependency folder must not stay in the cache.
  cmake --preset "windows-$arch" --fresh -DVARNOK_WINDOWS_DEPS="$deps" >/dev/null
  cmake --build --preset "windows-$arch" -j6
  folders+=("$arch=$PWD/build/windows-$arch/varnok-windows-$arch")
done

# The Qt tests need Qt for Windows (scripts/windows/build-qt.sh), which this command does not build.
VARNOK_WINDOWS_FOLDERS=$(IFS=';' && echo "${folders[*]}") PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider --ignore=tests/windows/qt tests/windows
