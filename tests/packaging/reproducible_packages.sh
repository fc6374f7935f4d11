#!/usr/bin/env bash
# Two builds of the same tree from folders of different names and lengths give bit-identical packages, debug
# symbols included. REFERENCE is a folder of packages scripts/packages.sh built from this tree (built here
# when none is given); the second build is made in a deeper folder of another name and each .deb compared.
# Usage: tests/packaging/reproducible_packages.sh [REFERENCE]
set -euo pipefail
cd "$(dirname "$0")/../.."
reference=${1:-}
work=$(mktemp -d /tmp/varnok-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
if [[ -z $reference ]]; then
  reference=$work/a
  bash scripts/packages.sh --out "$reference" --no-lintian >"$work/a.log" 2>&1 || { tail -20 "$work/a.log"; exit 1; }
fi
again=$work/another/and/a/much/longer/build/folder
bash scripts/packages.sh --out "$again" --no-lintian >"$work/b.log" 2>&1 || { tail -20 "$work/b.log"; exit 1; }

names() { (cd "$1" && ls -1 ./*.deb); }
[[ $(names "$reference") == "$(names "$again")" ]] ||
  { echo "reproducible: the builds made other packages:"; diff <(names "$reference") <(names "$again"); exit 1; }
status=0
for deb in "$reference"/*.deb; do
  name=${deb##*/}
  cmp -s "$deb" "$again/$name" && continue
  status=1
  echo "reproducible: $name differs between the two build folders; files that differ:"
  mkdir -p "$work/x/a" "$work/x/b"
  dpkg-deb -R "$deb" "$work/x/a/$name"
  dpkg-deb -R "$again/$name" "$work/x/b/$name"
  diff -rq --no-dereference "$work/x/a/$name" "$work/x/b/$name" | sed 's/^/  /' || true
done
((status == 0)) || exit 1
echo "reproducible: $(names "$reference" | wc -l) packages bit-identical from two build folders"
