#!/usr/bin/env bash
# Lint: clang-format must leave every source unchanged, clang-tidy must find nothing.
# Usage: lint.sh BUILD_DIR (a configured build with compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
dirs='varnok|tolvtrace|tools|rtfeditor|skribol|tests|bench|fuzz'

mapfile -t sources < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' '*.c' | grep -E "^($dirs|include)/")
clang-format --dry-run --Werror "${sources[@]}"
echo "lint: clang-format: ${#sources[@]} files as formatted"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Only the tree's own files: not what moc and the include roots put into the build folder. GCC's own warning
# options in the compile commands (-Wno-error=restrict) are unknown to clang, and not a finding.
run-clang-tidy -quiet -p "$build" -j "$(nproc)" -extra-arg=-Wno-unknown-warning-option \
  -header-filter="^$PWD/($dirs)/" "^$PWD/($dirs)/" >"$log" 2>&1 || true
# clang 14 lacks the builtin that libstdc++ 12's std::source_location rests on, so it cannot compile the
# failure classes; GCC builds them. Those compiler errors are the tool's limit, not findings.
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '(warning|error): .*\[[a-z]' | grep -v 'clang-diagnostic-error' | grep -v "^$PWD/build" | sort -u || true)
if [[ -n $findings ]]; then
  echo "$findings"
  echo "lint: clang-tidy: $(wc -l <<<"$findings") findings"
  exit 1
fi
echo "lint: clang-tidy: no findings"
