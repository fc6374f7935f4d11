#!/usr/bin/env bash
# Builds the libraries that varnok.dll and tolvtrace.dll need on Windows, from Debian's own source packages
# of the release this machine runs, with Debian's MinGW-w64 compilers, for 32-bit (i686) and 64-bit (x86_64)
# hosts. Nothing is fetched from anywhere but the machine's own Debian archive: a deb-src entry for the same
# archive is added, meson never downloads a wrap.
#
#   bash scripts/windows/build-deps.sh [i686] [x86_64]     # both when none is named
#
# Each architecture lands in $VARNOK_WINDOWS_CACHE/<key>/<arch> (default ~/.cache/varnok-windows-deps), the
# key made of the source packages' versions and of this folder's scripts, so a second run with the same
# sources and scripts reuses it. The last line printed is the cache folder, for the build to use.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)

arches=("$@")
[[ ${#arches[@]} -gt 0 ]] || arches=(i686 x86_64)
for arch in "${arches[@]}"; do
  [[ $arch == i686 || $arch == x86_64 ]] || { echo "build-deps: unknown architecture '$arch' (i686 or x86_64)" >&2; exit 2; }
done

# GLib's C library and everything that GMime, libcurl and our trace need; zlib is Debian's MinGW build.
sources=(openssl curl libidn2 libffi pcre2 glib2.0 gmime pugixml fmtlib spdlog)
tools=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev meson ninja-build cmake
  pkg-config autoconf automake libtool gtk-doc-tools dpkg-dev wine wine64 wine32:i386)

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)

ensure_archive() {
  local missing=() package status
  for package in "${tools[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
  done
  local src_list=/etc/apt/sources.list.d/varnok-deb-src.sources
  local need_update=0
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    # The same archive and suites as the machine's deb entries, for source packages.
    python3 - <<'EOF' | "${as_root[@]}" tee "$src_list" >/dev/null
import re, sys, glob
blocks = []
for path in sorted(glob.glob('/etc/apt/sources.list.d/*.sources')):
    for block in open(path).read().split('\n\n'):
        fields = dict(re.findall(r'^([A-Za-z-]+):\s*(.*)$', block, re.M))
        if fields.get('Types', '').split() == ['deb'] and 'debian' in fields.get('URIs', ''):
            keep = {k: v for k, v in fields.items() if k in ('URIs', 'Suites', 'Components', 'Signed-By')}
            blocks.append('Types: deb-src\n' + ''.join(f'{k}: {v}\n' for k, v in keep.items()))
print('\n'.join(blocks), end='')
EOF
    need_update=1
  fi
  if [[ ${#missing[@]} -gt 0 ]]; then
    dpkg --print-foreign-architectures | grep -qx i386 || { "${as_root[@]}" dpkg --add-architecture i386; need_update=1; }
  fi
  [[ $need_update -eq 0 ]] || "${as_root[@]}" apt-get update -q
  if [[ ${#missing[@]} -gt 0 ]]; then
    echo "build-deps: installing ${missing[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

ensure_archive

# The key: every source file's name (its version) and the scripts that build them.
source_files=$(for s in "${sources[@]}"; do apt-get source --print-uris -qq "$s" | awk '{print $2}'; done | sort)
[[ -n $source_files ]] || { echo "build-deps: no source packages found (is the deb-src entry there?)" >&2; exit 1; }
key=$( { echo "$source_files"; cat "$here"/build-deps.sh "$here"/noop-intl/* "$here"/win-iconv/* "$top"/cmake/toolchains/mingw.cmake; } |
  sha256sum | cut -c1-16)
cache_root=${VARNOK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnok-windows-deps}
cache=$cache_root/$key
# The unpacked sources depend on the source packages alone, so a change of the scripts builds them again
# without fetching them again.
sources_dir=$cache_root/sources-$(echo "$source_files" | sha256sum | cut -c1-16)
mkdir -p "$cache"

fetch_sources() {
  local src=$sources_dir
  [[ -f $src/.complete ]] && return
  rm -rf "$src" && mkdir -p "$src/dl"
  # apt checks every file against the archive's signed index; the maintainers' keys are not needed for that.
  (cd "$src/dl" && for s in "${sources[@]}"; do apt-get source -qq --download-only "$s" 2>&1 | grep -v 'unsandboxed' || true; done)
  local found
  found=$(find "$src/dl" -name '*.dsc' | wc -l)
  [[ $found -eq ${#sources[@]} ]] || { echo "build-deps: $found of ${#sources[@]} source packages arrived" >&2; exit 1; }
  local dsc
  for dsc in "$src"/dl/*.dsc; do (cd "$src" && dpkg-source -x "$dsc" >/dev/null 2>&1); done
  # Debian's OpenSSL patch for position-independent x86 assembly emits relocations that the Windows
  # assembler refuses; the rest of Debian's patches stay.
  (cd "$src"/openssl-*/ && patch -R -s -p1 <debian/patches/pic.patch)
  # GMime's release tarball needs its build files made again (Debian's +dfsg source drops them).
  (cd "$src"/gmime-*/ && touch ChangeLog && autoreconf -fi >/dev/null 2>&1)
  touch "$src/.complete"
}

build_arch() {
  local arch=$1
  local prefix=$cache/$arch
  [[ -f $prefix/.complete ]] && { echo "build-deps: $arch reused from $prefix"; return; }
  local host=$arch-w64-mingw32
  local work=$cache/work-$arch
  local jobs
  jobs=$(nproc)
  rm -rf "$prefix" "$work" && mkdir -p "$prefix"/{bin,lib/pkgconfig,include} "$work"
  local src=$sources_dir
  local log=$work/build.log
  echo "build-deps: building $arch into $prefix (log $log)"

  export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEPATH="/usr/lib/gcc/$host/12-posix;/usr/$host/lib;$prefix/bin"
  export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
  local cc=$host-gcc-posix cxx=$host-g++-posix
  # libtool would turn every path into a Windows one through Wine's winepath, one Wine start per link.
  local autotools=(--host="$host" --prefix="$prefix" --disable-static --enable-shared CC="$cc" CXX="$cxx"
    CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
    lt_cv_to_host_file_cmd=func_convert_file_noop lt_cv_to_tool_file_cmd=func_convert_file_noop)
  local cmake_common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/mingw.cmake" -DVARNOK_WINDOWS_ARCH="$arch"
    -DVARNOK_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON)

  exec 3>&1
  step() { echo "build-deps: $arch: $1" >&3; }
  # A subshell of its own, outside any "||", so that every failing command stops the build.
  set +e
  (
    set -e
    # zlib from Debian's MinGW package, described for pkg-config.
    printf 'prefix=/usr/%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: zlib\nDescription: zlib (Debian MinGW build)\nVersion: 1.2.13\nLibs: -L${libdir} -lz\nCflags: -I${includedir}\n' \
      "$host" >"$prefix/lib/pkgconfig/zlib.pc"

    step openssl
    cp -a "$src"/openssl-*/ "$work/openssl"
    (cd "$work/openssl" &&
      ./Configure "$([[ $arch == i686 ]] && echo mingw || echo mingw64)" --cross-compile-prefix="$host-" \
        --prefix="$prefix" --libdir=lib shared no-tests &&
      make -j"$jobs" build_sw && make install_sw)

    step "libffi, pcre2, libidn2"
    mkdir -p "$work"/{ffi,pcre2,idn2}
    (cd "$work/ffi" && "$src"/libffi-*/configure "${autotools[@]}" --disable-docs && make -j"$jobs" && make install)
    (cd "$work/pcre2" && "$src"/pcre2-*/configure "${autotools[@]}" && make -j"$jobs" && make install)
    (cd "$work/idn2" && "$src"/libidn2-*/configure "${autotools[@]}" --disable-doc --disable-nls && make -j"$jobs" && make install)

    step curl
    cmake -S "$src"/curl-*/ -B "$work/curl" "${cmake_common[@]}" -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$prefix" \
      -DCURL_USE_SCHANNEL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DUSE_LIBIDN2=ON -DCURL_ZLIB=ON \
      -DCURL_USE_LIBSSH2=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
    cmake --build "$work/curl" -j"$jobs" && cmake --install "$work/curl"

    step "intl and iconv"
    # GLib's own fallback for libintl is a download; without translations a no-op stands in.
    cp "$here/noop-intl/libintl.h" "$prefix/include/"
    "$cc" -O2 -shared -o "$prefix/bin/libintl-8.dll" "$here/noop-intl/intl.c" -Wl,--out-implib,"$prefix/lib/libintl.dll.a"
    # GMime needs a real iconv: GLib's source carries one over Windows' code pages.
    cp "$here/win-iconv/iconv.h" "$prefix/include/"
    "$cc" -O2 -DMAKE_DLL -shared -o "$prefix/bin/libiconv-2.dll" "$src"/glib2.0-*/glib/win_iconv.c \
      -Wl,--out-implib,"$prefix/lib/libiconv.dll.a"

    step glib
    # Meson runs its checks under Wine, and a first start makes the prefix: once here, with no time-out to
    # cut it short, and without WINEPATH, which breaks the making of a prefix.
    printf 'int main(void) { return 0; }\n' >"$work/empty.c"
    "$cc" -o "$work/empty.exe" "$work/empty.c"
    env -u WINEPATH wine "$work/empty.exe"
    cat >"$work/cross.meson" <<EOF
[binaries]
c = '$cc'
cpp = '$cxx'
ar = '$host-ar'
strip = '$host-strip'
windres = '$host-windres'
pkgconfig = 'pkg-config'
exe_wrapper = 'wine'

[properties]
pkg_config_libdir = '$prefix/lib/pkgconfig'

[built-in options]
c_args = ['-I$prefix/include']
cpp_args = ['-I$prefix/include']
c_link_args = ['-L$prefix/lib']
cpp_link_args = ['-L$prefix/lib']

[host_machine]
system = 'windows'
cpu_family = '$([[ $arch == i686 ]] && echo x86 || echo x86_64)'
cpu = '$arch'
endian = 'little'
EOF
    meson setup "$work/glib" "$src"/glib2.0-*/ --cross-file "$work/cross.meson" --prefix="$prefix" \
      --wrap-mode=nodownload --buildtype=release -Dnls=disabled -Dtests=false -Dinstalled_tests=false -Dman=false \
      -Dgtk_doc=false -Dlibmount=disabled -Dselinux=disabled -Dxattr=false -Dlibelf=disabled
    ninja -C "$work/glib" -j"$jobs" && ninja -C "$work/glib" install

    step gmime
    mkdir -p "$work/gmime"
    # GMime's charset-name probe cannot run while cross-compiling: built for Windows and run under Wine.
    (cd "$work/gmime" &&
      "$cc" -I"$prefix/include" -o iconv-detect.exe "$src"/gmime-*/iconv-detect.c -L"$prefix/lib" -liconv &&
      wine ./iconv-detect.exe &&
      "$src"/gmime-*/configure "${autotools[@]}" --disable-crypto --disable-introspection --disable-vala \
        --disable-glibtest --without-libiconv-prefix ac_cv_have_iconv_detect_h=yes &&
      make -j"$jobs" -C util && make -j"$jobs" -C gmime && make -C gmime install && make install-pkgconfigDATA)

    step "pugixml, fmt, spdlog"
    cmake -S "$src"/pugixml-*/ -B "$work/pugixml" "${cmake_common[@]}"
    cmake --build "$work/pugixml" -j"$jobs" && cmake --install "$work/pugixml"
    cmake -S "$src"/fmtlib-*/ -B "$work/fmt" "${cmake_common[@]}" -DFMT_TEST=OFF -DFMT_DOC=OFF
    cmake --build "$work/fmt" -j"$jobs" && cmake --install "$work/fmt"
    cmake -S "$src"/spdlog-*/ -B "$work/spdlog" "${cmake_common[@]}" -DSPDLOG_BUILD_SHARED=ON -DSPDLOG_FMT_EXTERNAL=ON \
      -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF -DCMAKE_PREFIX_PATH="$prefix"
    cmake --build "$work/spdlog" -j"$jobs" && cmake --install "$work/spdlog"
  ) >"$log" 2>&1
  local status=$?
  set -e
  [[ $status -eq 0 ]] || { echo "build-deps: $arch failed; the end of $log:" >&2; tail -n 30 "$log" >&2; exit 1; }

  # The compiler's own runtime, which every DLL here needs beside it.
  cp /usr/lib/gcc/"$host"/12-posix/libstdc++-6.dll /usr/lib/gcc/"$host"/12-posix/libgcc_s_*.dll \
    /usr/"$host"/lib/libwinpthread-1.dll "$prefix/bin/"
  echo "$source_files" >"$prefix/SOURCES"
  touch "$prefix/.complete"
  rm -rf "$work"
}

fetch_sources
for arch in "${arches[@]}"; do build_arch "$arch"; done
echo "$cache"
