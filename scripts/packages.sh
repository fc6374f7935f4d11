#!/usr/bin/env bash
# Builds the Debian packages from the committed tree (debian/, dpkg-buildpackage) into build/packages/ (or DIR)
# and runs lintian over them (unless --no-lintian); with "install", installs them on this machine through
# apt-get.
# Usage: scripts/packages.sh [--out DIR] [--no-lintian] [install]
set -euo pipefail
cd "$(dirname "$0")/.."
as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)

out=$PWD/build/packages
lintian=yes
install=no
while (($#)); do
  case $1 in
    --out) out=$(realpath -m "$2"); shift 2 ;;
    --no-lintian) lintian=no; shift ;;
    install) install=yes; shift ;;
    *) echo "Usage: scripts/packages.sh [--out DIR] [--no-lintian] [install]" >&2; exit 2 ;;
  esac
done

bash scripts/bootstrap.sh

src=$out/src
rm -rf "$out"
mkdir -p "$src"
# A copy of what git tracks, so that a build tree or an uncommitted file never ends up in a package.
git ls-files -z | xargs -0 cp --parents -t "$src"
dpkg-checkbuilddeps "$src/debian/control"
(cd "$src" && dpkg-buildpackage -b -us -uc -j"${VARNOK_PACKAGE_JOBS:-4}" >"$out/build.log" 2>&1) ||
  { tail -40 "$out/build.log"; echo "packages: dpkg-buildpackage failed (log: $out/build.log)" >&2; exit 1; }
rm -rf "$src"

# Errors and warnings fail the build.
if [[ $lintian == yes ]]; then
  lintian --pedantic --fail-on error,warning \
    "$out"/*.changes
fi
ls -1 "$out"/*.deb

if [[ $install == yes ]]; then
  mapfile -t debs < <(ls "$out"/*.deb | grep -v -- '-dbgsym_')
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${debs[@]}"
fi
