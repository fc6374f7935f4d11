#!/usr/bin/env bash
# Builds the Debian packages from the committed tree (debian/, dpkg-buildpackage) into build/packages/ and runs
# lintian over them; with "install", installs them on this machine through apt-get.
# Usage: scripts/packages.sh [install]
set -euo pipefail
cd "$(dirname "$0")/.."
as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)

bash scripts/bootstrap.sh

out=$PWD/build/packages
src=$out/src
rm -rf "$out"
mkdir -p "$src"
# A copy of what git tracks, so that a build tree or an uncommitted file never ends up in a package.
git ls-files -z | xargs -0 cp --parents -t "$src"
dpkg-checkbuilddeps "$src/debian/control"
(cd "$src" && dpkg-buildpackage -b -us -uc -j"$(nproc)" >"$out/build.log" 2>&1) ||
  { tail -40 "$out/build.log"; echo "packages: dpkg-buildpackage failed (log: $out/build.log)" >&2; exit 1; }
rm -rf "$src"

# Errors fail the build; warnings are printed for the record.
lintian --fail-on error --display-level '>=warning' \
  "$out"/*.changes
ls -1 "$out"/*.deb

if [[ ${1:-} == install ]]; then
  mapfile -t debs < <(ls "$out"/*.deb | grep -v -- '-dbgsym_')
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${debs[@]}"
fi
