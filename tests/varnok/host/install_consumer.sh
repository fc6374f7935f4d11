#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds a host against it, once with find_package and once with
# pkg-config; both hosts must run. The installed command-line host must find the installed library and say
# the package's version, its manual page must render, and its bash completion must complete.
# Usage: install_consumer.sh BUILD_DIR CONSUMER_SOURCE C_COMPILER [EXTRA_FLAGS]
set -euo pipefail
build=$1
source=$2
cc=$3
flags=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libvarnok.so.1' -print -quit)")
for file in include/varnok/varnok.h include/tolvtrace/TolvTrace.h; do
  [[ -f $prefix/$file ]] || { echo "missing $file"; exit 1; }
done
for lib in varnok tolvtrace; do
  soname=$(readelf -d "$libdir/lib$lib.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
  [[ $soname == lib$lib.so.1 ]] || { echo "lib$lib: SONAME '$soname'"; exit 1; }
done

cmake -S "$source" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer"
echo "find_package(Varnok): built and ran"

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror $flags "$source/main.c" $(pkg-config --cflags --libs varnok) \
  -o "$work/pc-consumer"
LD_LIBRARY_PATH=$libdir "$work/pc-consumer"
echo "pkg-config varnok $(pkg-config --modversion varnok): built and ran"

# The header's version macros are the package's version.
version=$(pkg-config --modversion varnok)
header_version=$(printf '#include <varnok/varnok.h>\nVARNOK_VERSION_MAJOR.VARNOK_VERSION_MINOR.VARNOK_VERSION_PATCH\n' |
  "$cc" -E -P -I"$prefix/include" - | tail -n 1 | tr -d ' ')
[[ $header_version == "$version" ]] || { echo "varnok.h says $header_version, the package $version"; exit 1; }

# The command-line host, run from the prefix alone: no build tree, no library path set.
cli=$prefix/bin/varnok
[[ -x $cli ]] || { echo "missing bin/varnok"; exit 1; }
[[ $(env -u VARNOK_LIBRARY "$cli" --version) == "varnok $version" ]] || { echo "varnok --version is wrong"; exit 1; }
set +e
checked=$(cd "$work" && env -u VARNOK_LIBRARY -u LD_LIBRARY_PATH ASAN_OPTIONS=detect_leaks=0 \
  "$cli" check-send --server 127.0.0.1 --port 1 2>&1)
status=$?
set -e
# Nothing listens on port 1: the library was loaded and answered with its failure text.
[[ $status == 1 && $checked == *"Aktuelle Parameter:"* ]] || { echo "installed varnok ($status): $checked"; exit 1; }
echo "bin/varnok $version: loads the installed library"

# The manual page renders without a warning and names every option each command's help lists.
page=$prefix/share/man/man1/varnok.1
[[ -f $page ]] || { echo "missing share/man/man1/varnok.1"; exit 1; }
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[[ -z $warnings ]] || { echo "varnok.1: $warnings"; exit 1; }
if command -v man >/dev/null; then
  MANPAGER=cat MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "info-mails" || { echo "man -l varnok.1 failed"; exit 1; }
fi
page_text=$(sed 's/\\-/-/g' "$page")
commands=$("$cli" --help | sed -n '/^commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
for command in $commands; do
  [[ $page_text == *".SS ${command}"* ]] || { echo "varnok.1 has no section for $command"; exit 1; }
  for option in $("$cli" "$command" --help | sed -n 's/^  \(--[a-z0-9-]*\).*/\1/p'); do
    [[ $option == --help || $page_text == *"$option"* ]] || { echo "varnok.1 does not name $command $option"; exit 1; }
  done
done
echo "share/man/man1/varnok.1: renders and names every option"

# The completion, sourced as bash-completion would, completes commands, options and option values.
completion=$prefix/share/bash-completion/completions/varnok
[[ -f $completion ]] || { echo "missing share/bash-completion/completions/varnok"; exit 1; }
PATH=$prefix/bin:$PATH bash -c '
  source "$1"
  complete -p varnok >/dev/null
  expect() {
    local want=$1; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
    _varnok
    [[ "${COMPREPLY[*]}" == "$want" ]] || { echo "completing \"$*\": \"${COMPREPLY[*]}\", not \"$want\""; exit 1; }
  }
  expect "info-mails" varnok inf
  expect "--attach" varnok send --att
  expect "--smtp-password-file" varnok info-mails --smtp-pa
  expect "pop3 imap4 ews" varnok check-get --protocol ""
  expect "hoch" varnok send --importance h
  expect "hoch" varnok editor --importance h
  expect "" varnok send --server ""
' completion "$completion"
echo "bash completion: completes commands, options and values"
