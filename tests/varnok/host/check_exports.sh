#!/usr/bin/env bash
# Fails when a shared library defines a dynamic symbol beyond the ones allowed.
# Usage: check_exports.sh LIBRARY PATTERN   (PATTERN: extended regex over demangled names)
set -euo pipefail
library=$1
allowed=$2
loader='^(_init|_fini|__bss_start|_edata|_end)$'
# A version node's own name (type A) is no export; a symbol is judged without its version.
symbols=$(nm -D --defined-only --demangle "$library" | grep -v '^[0-9a-f]* A ' | cut -d' ' -f3- |
  sed -E 's/@@?[A-Z0-9_.]+$//')
stray=$(grep -Ev "$loader" <<<"$symbols" | grep -Ev "$allowed" || true)
if [[ -n "$stray" ]]; then
  echo "$library exports more than it should:"
  echo "$stray"
  exit 1
fi
echo "$library exports:"
echo "$symbols"
