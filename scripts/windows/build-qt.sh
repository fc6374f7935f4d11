#!/usr/bin/env bash
# Builds what skribol-editor.exe needs on Windows, from Debian's own source packages with Debian's
# MinGW-w64, for 64-bit Windows only (Qt 6 builds for nothing else):
#   - Qt 6 base (Core, Gui, Widgets and the qwindows platform plugin) from qt6-base, cross-built with the
#     host's Qt tools of the same version (qt6-base-dev-tools) and Qt's bundled third-party libraries;
#   - Hunspell from hunspell;
#   - Qt's German translations and the German dictionaries, data files taken from Debian's packages
#     qt6-translations-l10n and hunspell-de-de.
#
#   bash scripts/windows/build-qt.sh
#
# It lands in $VARNOK_WINDOWS_CACHE/qt-<key>/x86_64 (default ~/.cache/varnok-windows-deps), the key made of
# the packages' versions and of this script, so a second run reuses it. The last line printed is that folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
arch=x86_64
host=$arch-w64-mingw32

sources=(qt6-base hunspell)
data=(qt6-translations-l10n hunspell-de-de)
tools=(g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools cmake ninja-build dpkg-dev autoconf automake
  libtool)

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
missing=()
for package in "${tools[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "build-qt: installing ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The host's tools must be of the version the sources are.
source_files=$(for s in "${sources[@]}"; do apt-get source --print-uris -qq "$s" | awk '{print $2}'; done | sort)
[[ -n $source_files ]] || { echo "build-qt: no source packages found (run build-deps.sh first for the deb-src entry)" >&2; exit 1; }
tools_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
grep -qxF "qt6-base_${tools_version}.dsc" <<<"$source_files" ||
  { echo "build-qt: qt6-base-dev-tools $tools_version is not the version of the qt6-base source" >&2; exit 1; }
data_files=$(for d in "${data[@]}"; do apt-get download --print-uris -qq "$d" | awk '{print $2}'; done | sort)
[[ $(wc -l <<<"$data_files") -eq ${#data[@]} ]] || { echo "build-qt: data packages not found" >&2; exit 1; }

key=$( { echo "$source_files"; echo "$data_files"; cat "$here/build-qt.sh" "$top/cmake/toolchains/mingw.cmake"; } |
  sha256sum | cut -c1-16)
cache_root=${VARNOK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnok-windows-deps}
cache=$cache_root/qt-$key
prefix=$cache/$arch
[[ -f $prefix/.complete ]] && { echo "build-qt: reused from $prefix" >&2; echo "$prefix"; exit 0; }
sources_dir=$cache_root/sources-$( { echo "$source_files"; echo "$data_files"; } | sha256sum | cut -c1-16)
work=$cache/work-$arch
log=$work/build.log
jobs=${BUILD_QT_JOBS:-8}

fetch_sources() {
  local src=$sources_dir
  [[ -f $src/.complete ]] && return
  rm -rf "$src" && mkdir -p "$src/dl" "$src/data"
  # apt checks every file against the archive's signed index; the maintainers' keys are not needed for that.
  (cd "$src/dl" && for s in "${sources[@]}"; do apt-get source -qq --download-only "$s" 2>&1 | grep -v 'unsandboxed' || true; done)
  [[ $(find "$src/dl" -name '*.dsc' | wc -l) -eq ${#sources[@]} ]] || { echo "build-qt: source packages missing" >&2; exit 1; }
  local dsc deb
  for dsc in "$src"/dl/*.dsc; do (cd "$src" && dpkg-source -x "$dsc" >/dev/null 2>&1); done
  (cd "$src/dl" && apt-get download -qq "${data[@]}" 2>&1 | grep -v 'unsandboxed' || true)
  for deb in "$src"/dl/*.deb; do dpkg-deb -x "$deb" "$src/data"; done
  touch "$src/.complete"
}

fetch_sources
src=$sources_dir
rm -rf "$prefix" "$work" && mkdir -p "$prefix" "$work"
echo "build-qt: building $arch into $prefix (log $log)" >&2
set +e
(
  set -e
  echo "build-qt: qtbase" >&2
  # Tablet support needs wintab, which Debian's source leaves out; Direct2D stays at its default, which the
  # qwindows plugin needs to link.
  cmake -S "$src"/qt6-base-*/ -B "$work/qtbase" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/mingw.cmake" \
    -DVARNOK_WINDOWS_ARCH=$arch -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF
  nice cmake --build "$work/qtbase" -j"$jobs"
  cmake --install "$work/qtbase"

  echo "build-qt: hunspell" >&2
  cp -a "$src"/hunspell-*/ "$work/hunspell"
  (cd "$work/hunspell" && autoreconf -fi &&
    ./configure --host=$host --prefix="$prefix" --disable-static --enable-shared --disable-nls --without-readline \
      --without-ui CC=$host-gcc-posix CXX=$host-g++-posix \
      lt_cv_to_host_file_cmd=func_convert_file_noop lt_cv_to_tool_file_cmd=func_convert_file_noop &&
    nice make -j"$jobs" -C src/hunspell && make -C src/hunspell install && make install-pkgconfDATA)

  echo "build-qt: data files" >&2
  mkdir -p "$prefix/translations" "$prefix/share/hunspell"
  cp "$src"/data/usr/share/qt6/translations/qt_de.qm "$src"/data/usr/share/qt6/translations/qtbase_de.qm "$prefix/translations/"
  cp "$src"/data/usr/share/hunspell/de_DE.dic "$src"/data/usr/share/hunspell/de_DE.aff "$prefix/share/hunspell/"
) >"$log" 2>&1
status=$?
set -e
[[ $status -eq 0 ]] || { echo "build-qt: failed; the end of $log:" >&2; tail -n 40 "$log" >&2; exit 1; }

cp /usr/lib/gcc/$host/12-posix/libstdc++-6.dll /usr/lib/gcc/$host/12-posix/libgcc_s_seh-1.dll \
  /usr/$host/lib/libwinpthread-1.dll "$prefix/bin/"
{ echo "$source_files"; echo "$data_files"; } >"$prefix/SOURCES"
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
