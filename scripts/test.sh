#!/usr/bin/env bash
# From a fresh Debian 12 machine to a tested build: bootstrap, then configure, build and test the default and
# asan presets, run every fuzz target once over its committed inputs (the fuzz preset), build the Windows folders
# and test them under Wine, build a Release outside the presets as a packager does, and build the Debian
# packages and install them into a fresh Debian root. Run it as root or as a user who may use sudo: the tests
# start Dovecot, which starts as root, so the script runs itself again through sudo when needed.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/as-root.sh
source scripts/as-root.sh
run_as_root scripts/test.sh "$@"

bash scripts/bootstrap.sh

jobs=$(nproc)
status=0
summary=()
for preset in default asan fuzz; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: test"
  log=$(mktemp)
  if ctest --preset "$preset" -j "$jobs" --output-on-failure 2>&1 | tee "$log"; then
    result=passed
  else
    result=FAILED
    status=1
  fi
  summary+=("$preset: $result: $(grep -E 'tests passed' "$log" | tail -1)")
  rm -f "$log"
done

# The Windows folders, for 32- and 64-bit hosts: built with MinGW-w64 (the libraries from Debian's sources, into a
# cache on the first run) and tested under Wine against the real servers. After the presets' tests, as Wine's
# load would slow servers that answer within fixed time-outs.
echo "=== windows: build the folders and test them under Wine"
if bash scripts/windows/test.sh; then
  summary+=("windows: passed")
else
  summary+=("windows: FAILED")
  status=1
fi

# A packager's build: Release (-O3) outside the presets, warnings still errors; built, not tested.
echo "=== release: configure and build outside the presets"
if cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNOK_BUILD_TESTS=OFF &&
    cmake --build build/release -j "$jobs"; then
  summary+=("release: built")
else
  summary+=("release: build FAILED")
  status=1
fi

# The Debian packages, built from the committed tree twice (from two folders, compared), checked by lintian and
# installed into a fresh Debian root.
echo "=== packages: build twice and compare, lintian, install and use"
if bash tests/packaging/installed_packages.sh; then
  summary+=("packages: passed")
else
  summary+=("packages: FAILED")
  status=1
fi

echo "=== summary"
printf '%s\n' "${summary[@]}"
exit "$status"
