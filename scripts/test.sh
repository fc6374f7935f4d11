#!/usr/bin/env bash
# From a fresh Debian 12 machine to a tested build: bootstrap, then configure, build and test both presets.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

jobs=$(nproc)
status=0
summary=()
for preset in default asan; do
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

echo "=== summary"
printf '%s\n' "${summary[@]}"
exit "$status"
