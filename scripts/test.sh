#!/usr/bin/env bash
# From a fresh Debian 12 machine to a tested build: bootstrap, then configure, build and test the default and
# asan presets, and run every fuzz target once over its committed inputs (the fuzz preset).
set -euo pipefail
cd "$(dirname "$0")/.."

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
  # A test against the real servers gets one more try: Dovecot's login service has been seen to answer a
  # login with a temporary failure once under full parallel load. A second failure counts.
  if ctest --preset "$preset" -j "$jobs" --repeat until-pass:2 2>&1 | tee "$log"; then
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
