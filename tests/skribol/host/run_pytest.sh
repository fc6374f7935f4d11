#!/usr/bin/env bash
# pytest as a ctypes host: under the sanitizers their runtimes are preloaded into Python alone, and Python's
# own allocations are not checked for leaks (the C hosts it starts are).
set -euo pipefail
if [[ -n ${SKRIBOL_PRELOAD:-} ]]; then
  exec env LD_PRELOAD="$SKRIBOL_PRELOAD" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider "$@"
fi
exec /usr/bin/python3 -m pytest -q -p no:cacheprovider "$@"
