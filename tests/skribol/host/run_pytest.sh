#!/usr/bin/env bash
# pytest as a ctypes host: under the sanitizers their runtimes are preloaded into Python alone, and Python's
# own allocations are not checked for leaks. The C hosts it starts get the options as given, leak checks on.
set -euo pipefail
if [[ -n ${SKRIBOL_PRELOAD:-} ]]; then
  exec env SKRIBOL_HOST_ASAN_OPTIONS="${ASAN_OPTIONS:-}" LD_PRELOAD="$SKRIBOL_PRELOAD" \
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 /usr/bin/python3 -m pytest -q -p no:cacheprovider "$@"
fi
exec /usr/bin/python3 -m pytest -q -p no:cacheprovider "$@"
