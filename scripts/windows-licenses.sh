#!/usr/bin/env bash
# Writes licenses/windows/: for every library the Windows folder carries, its upstream licence files, the
# Debian copyright file of the source it is built from, and SOURCES.md saying where each source is. The GNU
# licence texts that these refer to are copied in whole, as the LGPL asks of whoever passes the libraries on.
# Takes the sources the Windows build unpacked (~/.cache/varnok-windows-deps/*/src) and, for the libraries
# that come from this machine's packages (Qt, Hunspell, the MinGW runtime, zlib), their installed copyright.
# Usage: scripts/windows-licenses.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=licenses/windows
cache=${VARNOK_WINDOWS_DEPS:-$HOME/.cache/varnok-windows-deps}
rm -rf "$out"
mkdir -p "$out"

sources=$out/SOURCES.md
{
  echo "# Libraries in the Windows folder"
  echo
  echo "Each folder here holds a library's licence files and the Debian copyright file of the source it was"
  echo "built from. The sources are Debian 12 (bookworm) source packages, at"
  echo "\`https://snapshot.debian.org/package/<source>/<version>/\` and \`apt-get source <source>=<version>\`."
  echo
  echo "| Library | Debian source | Version | Licence |"
  echo "|---|---|---|---|"
} >"$sources"

row() { echo "| $1 | $2 | $3 | $4 |" >>"$sources"; }

# name, unpacked source folder name (glob), licence files in it, licence summary
while IFS='|' read -r name folder files licence; do
  # shellcheck disable=SC2086
  tree=$(ls -d "$cache"/*/src/$folder 2>/dev/null | head -1)
  [[ -n $tree ]] || { echo "windows-licenses: no source of $name under $cache" >&2; exit 1; }
  mkdir -p "$out/$name"
  for file in $files; do cp "$tree/$file" "$out/$name/"; done
  cp "$tree/debian/copyright" "$out/$name/debian-copyright"
  row "$name" "$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Source)" \
    "$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)" "$licence"
done <<'LIST'
gmime|gmime-*|COPYING|LGPL-2.1-or-later
glib|glib2.0-*|COPYING|LGPL-2.1-or-later
libcurl|curl-*|COPYING|curl (MIT-style)
openssl|openssl-*|LICENSE.txt|Apache-2.0
pugixml|pugixml-*|LICENSE.md|MIT
spdlog|spdlog-*|LICENSE|MIT
fmt|fmtlib-*|LICENSE.rst|MIT
libidn2|libidn2-*|COPYING COPYING.LESSERv3 COPYINGv2 COPYING.unicode|LGPL-3.0-or-later or GPL-2.0-or-later
libffi|libffi-*|LICENSE|MIT
pcre2|pcre2-*|LICENCE|BSD-3-Clause with the PCRE2 exception
LIST

# Qt and Hunspell from the sources build-qt.sh unpacked (~/.cache/varnok-windows-deps/sources-*), and the data
# files the editor program carries (the dictionaries, Qt's German texts) from the packages it took them from.
# Qt's LICENSES folder holds the texts of its bundled libraries too (FreeType, HarfBuzz, libpng, ...).
while IFS='|' read -r name folder files licence; do
  # shellcheck disable=SC2086
  tree=$(ls -d "$cache"/sources-*/$folder 2>/dev/null | head -1)
  [[ -n $tree ]] || { echo "windows-licenses: no source of $name under $cache (run build-qt.sh)" >&2; exit 1; }
  mkdir -p "$out/$name"
  for file in $files; do cp -r "$tree/$file" "$out/$name/"; done
  cp "$tree/debian/copyright" "$out/$name/debian-copyright"
  row "$name" "$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Source)" \
    "$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)" "$licence"
done <<'LIST'
qt|qt6-base-*|LICENSES|LGPL-3.0-only (Qt 6 Core, Gui, Widgets and their plugins; bundled libraries as in LICENSES)
hunspell|hunspell-*|COPYING COPYING.LESSER COPYING.MPL license.hunspell license.myspell|MPL-1.1 or GPL-2.0-or-later or LGPL-2.1-or-later
LIST
while IFS='|' read -r name package licence; do
  doc=$(ls -d "$cache"/sources-*/data/usr/share/doc/"$package" 2>/dev/null | head -1)
  [[ -n $doc ]] || { echo "windows-licenses: no $package under $cache (run build-qt.sh)" >&2; exit 1; }
  mkdir -p "$out/$name"
  cp "$doc/copyright" "$out/$name/debian-copyright"
  deb=$(ls "${doc%%/data/*}"/dl/"${package}"_*.deb | head -1)
  row "$name" "$(dpkg-deb -f "$deb" Source 2>/dev/null || echo "$package")" "$(dpkg-deb -f "$deb" Version)" "$licence"
done <<'LIST'
dictionaries-de|hunspell-de-de|GPL-2.0-or-later (the German dictionary de_DE, igerman98)
qt-translations|qt6-translations-l10n|GPL-3.0 with the Qt exception 1.0 (Qt's German texts)
LIST

# From this machine's packages: their copyright file names the licences.
while IFS='|' read -r name package licence; do
  mkdir -p "$out/$name"
  cp "/usr/share/doc/$package/copyright" "$out/$name/debian-copyright"
  source=$(dpkg-query -W -f '${source:Package}' "$package")
  row "$name" "$source" "$(dpkg-query -W -f '${source:Version}' "$package")" "$licence"
done <<'LIST'
mingw-runtime|mingw-w64-common|ZPL-2.1 and MIT-style (winpthreads)
gcc-runtime|gcc-mingw-w64-base|GPL-3.0-or-later with the GCC Runtime Library Exception
zlib|libz-mingw-w64|Zlib
LIST

mkdir -p "$out/common-licenses"
for licence in LGPL-2.1 LGPL-3 GPL-2 GPL-3 Apache-2.0 MPL-1.1; do
  [[ -f /usr/share/common-licenses/$licence ]] && cp "/usr/share/common-licenses/$licence" "$out/common-licenses/"
done
{
  echo
  echo "The full texts of the GNU, Apache and Mozilla licences named above are in \`common-licenses/\`."
} >>"$sources"
echo "windows-licenses: $(find "$out" -type f | wc -l) files in $out"
