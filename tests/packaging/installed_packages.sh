#!/usr/bin/env bash
# The Debian packages on a clean Debian 12: builds them (scripts/packages.sh, lintian included) and once more
# from another folder, which must give the same bytes (reproducible_packages.sh, alongside); installs them with
# apt-get into a fresh debootstrap root: the command-line host first without the editor, which it must name the
# package of, then the rest as a German user's default install, which must bring the German dictionary. There it
# builds the README's C hosts and the editor consumer with pkg-config against the installed -dev packages, has
# apt refuse a libskribol1 beside a libvarnok1 of another version, and runs the installed `varnok` alone:
# --version, and a send to a local SMTP server that keeps what it receives, parsed with Python's email package.
# A CMake host is built here against the unpacked -dev package.
# Where debootstrap cannot reach Debian's archive, the packages are installed into this machine and purged
# again afterwards. Runs as root.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
[[ $(id -u) -eq 0 ]] || { echo "installed_packages: run as root" >&2; exit 1; }

bash scripts/packages.sh
mapfile -t debs < <(ls "$repo"/build/packages/*.deb | grep -v -- '-dbgsym_')
deb() { printf '%s\n' "${debs[@]}" | grep "/${1}_[^/]*\.deb$"; }
work=$(mktemp -d /tmp/varnok-packages.XXXXXX)
root=$work/root
keeper_pid=
# The second build for the comparison runs while the root is made; its own process group, so it can be ended.
setsid bash tests/packaging/reproducible_packages.sh "$repo/build/packages" >"$work/reproducible.log" 2>&1 &
reproducible_pid=$!
cleanup() {
  [[ -n $keeper_pid ]] && kill "$keeper_pid" 2>/dev/null || true
  [[ -n $reproducible_pid ]] && kill -- -"$reproducible_pid" 2>/dev/null || true
  if mountpoint -q "$root/proc" 2>/dev/null; then umount "$root/proc"; fi
  if [[ ${mode:-} == machine ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y libvarnok1 libtolvtrace1 libskribol1 libvarnok-dev libskribol-dev \
      varnok \
      >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# libhunspell-dev to look words up as the editor does; hunspell-en-us as another program would bring it.
packages=(gcc libc6-dev pkg-config libhunspell-dev hunspell-en-us)
# The transport alone first: its -dev package must not need the editor (and Qt); then the editor's packages.
first=(libvarnok1 libtolvtrace1 libvarnok-dev varnok)
rest=(libskribol1 libskribol-dev)
if debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$work/debootstrap.log" 2>&1; then
  mode=root
  mkdir -p "$root/tmp/debs"
  cp "${debs[@]}" "$root/tmp/debs/"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount -t proc proc "$root/proc"
  in_target() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
  in_target apt-get update -q >/dev/null
  target_tmp=$root/tmp
  target_deb() { echo "/tmp/debs/${1##*/}"; }
  echo "installing into a fresh debootstrap root: ${debs[*]##*/}"
else
  tail -5 "$work/debootstrap.log"
  echo "debootstrap failed: installing into this machine, purged again afterwards"
  mode=machine
  in_target() { env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
  target_tmp=$work
  target_deb() { echo "$1"; }
fi
apt_install() {
  in_target env DEBIAN_FRONTEND=noninteractive "$@" >>"$work/install.log" 2>&1 || { tail -30 "$work/install.log"; exit 1; }
}
target_debs() { for package in "$@"; do target_deb "$(deb "$package")"; done; }
# shellcheck disable=SC2046
apt_install apt-get install -y -q --no-install-recommends "${packages[@]}" $(target_debs "${first[@]}")
# Without libskribol1 the editor command says which package brings the editor.
if editor_output=$(in_target varnok editor --subject x 2>&1); then
  echo "varnok editor without libskribol1 succeeded: $editor_output" >&2; exit 1
fi
[[ $editor_output == *"libskribol1"* ]] || { echo "varnok editor without libskribol1: $editor_output" >&2; exit 1; }
echo "varnok editor without libskribol1: names the package"

# A German user's default install: Recommends included, a dictionary of another language already there.
# shellcheck disable=SC2046
apt_install env LANG=de_DE.UTF-8 apt-get install -y -q $(target_debs "${rest[@]}")
echo "installed: ${debs[*]##*/}"

inside() { [[ $mode == root ]] && echo "/tmp/${1#"$target_tmp"/}" || echo "$1"; }

# Every installed binary finds every library it needs.
for file in $(in_target dpkg -L libvarnok1 libtolvtrace1 libskribol1 varnok); do
  case $file in */lib*.so.*|*/bin/varnok|*/libexec/*|*/skribol/skribol-editor)
    [[ -f $root$file || $mode == machine ]] || continue
    if in_target ldd "$file" | grep -q 'not found'; then in_target ldd "$file"; exit 1; fi ;;
  esac
done

# One version everywhere: the package's, from debian/changelog.
package_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
version=$(in_target varnok --version)
[[ $version == "varnok $package_version" ]] || { echo "varnok --version: '$version', package $package_version" >&2; exit 1; }
for module in varnok skribol; do
  [[ $(in_target pkg-config --modversion "$module") == "$package_version" ]] ||
    { echo "pkg-config $module: $(in_target pkg-config --modversion "$module"), package $package_version" >&2; exit 1; }
done
in_target sh -c 'zcat /usr/share/man/man1/varnok.1.gz | head -n 1' | grep -qF "\"Varnok $package_version\"" ||
  { echo "varnok.1 does not say $package_version" >&2; exit 1; }
echo "varnok --version: $version, as the package, pkg-config and the manual page"

# Installed in /usr, the libraries need no compiler or linker flags to be found.
flags=$(in_target pkg-config --cflags varnok skribol)
[[ -z ${flags// /} ]] || { echo "pkg-config --cflags varnok skribol: '$flags'" >&2; exit 1; }

# The German dictionary came with the default install, where the editor looks, and Hunspell reads it as German.
cat >"$target_tmp/spell.c" <<'C'
#include <hunspell/hunspell.h>
#include <stdio.h>
int main(void) {
    Hunhandle* h = Hunspell_create("/usr/share/hunspell/de_DE.aff", "/usr/share/hunspell/de_DE.dic");
    const char* right[] = {"Rechtschreibung", "Haus", "Anhang"};
    const char* wrong[] = {"Rechtschriebung", "Hauz", "attachment"};
    int faults = 0;
    for (int i = 0; i < 3; ++i) faults += !Hunspell_spell(h, right[i]) + Hunspell_spell(h, wrong[i]);
    Hunspell_destroy(h);
    printf("%d\n", faults);
    return faults != 0;
}
C
in_target cc -std=c99 -Wall -Werror "$(inside "$target_tmp/spell.c")" -lhunspell -o "$(inside "$target_tmp/spell")"
in_target env LANG=de_DE.UTF-8 "$(inside "$target_tmp/spell")" >/dev/null ||
  { echo "the German dictionary does not spell-check German" >&2; in_target dpkg -l 'hunspell-*' >&2; exit 1; }
echo "default install: hunspell-de-de $(in_target dpkg-query -W -f '${Version}' hunspell-de-de), spell-checks German"

# apt keeps the editor library and the transport library at one version: a libvarnok1 of another version
# beside this libskribol1 is refused, the same version is not.
other=$target_tmp/other
dpkg-deb -R "$(deb libvarnok1)" "$other"
sed -i "s/^Version: .*/Version: $package_version+other/" "$other/DEBIAN/control"
dpkg-deb -b "$other" "$target_tmp/libvarnok1_other.deb" >/dev/null
rm -rf "$other"
simulate() {
  in_target apt-get install -s -q "$1" "$(target_deb "$(deb libskribol1)")" varnok- libvarnok-dev- libskribol-dev-
}
simulate "$(target_deb "$(deb libvarnok1)")" >"$work/same.log" 2>&1 || { cat "$work/same.log"; exit 1; }
if simulate "$(inside "$target_tmp/libvarnok1_other.deb")" >"$work/other.log" 2>&1; then
  echo "apt-get install -s took a libvarnok1 of another version beside libskribol1:" >&2; cat "$work/other.log" >&2; exit 1
fi
grep -q "libskribol1 : Depends: libvarnok1 (= $package_version)" "$work/other.log" || { cat "$work/other.log"; exit 1; }
echo "apt-get install -s: refuses libskribol1 beside libvarnok1 $package_version+other"

# The README's two C hosts, as a host developer copies them, built with pkg-config.
/usr/bin/python3 - README.md "$target_tmp" <<'PY'
import pathlib, re, sys
blocks = re.findall(r"^```c\n(.*?)^```$", pathlib.Path(sys.argv[1]).read_text(), re.S | re.M)
assert len(blocks) >= 2, "the README's C hosts"
for number, block in enumerate(blocks, 1):
    pathlib.Path(sys.argv[2], f"readme-host-{number}.c").write_text(block)
PY
for host in "$target_tmp"/readme-host-*.c; do
  name=$(basename "$host" .c)
  module=varnok
  grep -q 'skribol/skribol.h' "$host" && module=skribol
  # shellcheck disable=SC2016
  in_target sh -c 'cc -std=c99 -Wall -Wextra -Werror "$1" $(pkg-config --cflags --libs "$2") -o "$3"' sh \
    "$(inside "$host")" "$module" "$(inside "$target_tmp/$name")"
  echo "README host ($module): built with pkg-config $(in_target pkg-config --modversion "$module")"
done
# The editor consumer: without a display the installed library answers FEHLER and the input's clone.
cp tests/skribol/install/consumer/main.c "$target_tmp/consumer.c"
# shellcheck disable=SC2016
in_target sh -c 'cc -std=c99 -Wall -Wextra -Werror "$1" $(pkg-config --cflags --libs skribol) -o "$2"' sh \
  "$(inside "$target_tmp/consumer.c")" "$(inside "$target_tmp/consumer")"
in_target "$(inside "$target_tmp/consumer")"
echo "editor consumer: FEHLER without a display, with its input's clone"
# The installed library finds its editor program where the package put it.
editor=$(in_target dpkg -L libskribol1 | grep '/skribol/skribol-editor$')
[[ -n $editor ]] || { echo "libskribol1 carries no editor program" >&2; exit 1; }
[[ $mode == machine || -x $root$editor ]] || { echo "$editor is not executable" >&2; exit 1; }
echo "editor program: $editor"

# A send through the installed command-line host to a local server.
mkdir -p "$work/kept"
/usr/bin/python3 scripts/demo/smtp_keeper.py --dir "$work/kept" --port-file "$work/port" >"$work/keeper.log" 2>&1 &
keeper_pid=$!
for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.1; done
[[ -s $work/port ]] || { cat "$work/keeper.log"; exit 1; }
port=$(cat "$work/port")
in_target varnok send --server 127.0.0.1 --port "$port" --from "Jörg <joerg@example.org>" \
  --to "anna@example.org" --subject "Aus dem Paket – Grüße" --text "Gesendet vom installierten varnok."
/usr/bin/python3 - "$work/kept/eml" <<'PY'
import email, email.policy, pathlib, sys
mails = sorted(pathlib.Path(sys.argv[1]).glob("*.eml"))
assert len(mails) == 1, mails
message = email.message_from_bytes(mails[0].read_bytes(), policy=email.policy.default)
assert message["Subject"] == "Aus dem Paket – Grüße", message["Subject"]
assert message["To"] == "anna@example.org", message["To"]
assert message.get_content().strip() == "Gesendet vom installierten varnok.", message.get_content()
print("send from the installed varnok: arrived, subject", message["Subject"])
PY
# A CMake host against the unpacked -dev package: Varnok::varnok brings no trace library the host never calls,
# and Varnok::tolvtrace the C++ standard its header is written in.
unpacked=$work/unpacked
for package in libvarnok1 libtolvtrace1 libvarnok-dev; do dpkg-deb -x "$(deb "$package")" "$unpacked"; done
cmake -S tests/packaging/cmake-consumer -B "$work/cmake-consumer" -G "Unix Makefiles" -DCMAKE_PREFIX_PATH="$unpacked/usr" \
  >"$work/cmake-consumer.log" 2>&1 && cmake --build "$work/cmake-consumer" >>"$work/cmake-consumer.log" 2>&1 ||
  { cat "$work/cmake-consumer.log"; exit 1; }
# The host's reference to the export is versioned, and the package says from which version on it is there.
nm -D "$work/cmake-consumer/host" | grep -q ' U SendMail@VARNOK_1$' ||
  { echo "the CMake host's SendMail is not versioned:" >&2; nm -D "$work/cmake-consumer/host" >&2; exit 1; }
for entry in "libvarnok1 SendMail@VARNOK_1" "libvarnok1 CheckMailServerConnectionGet@VARNOK_1" \
  "libvarnok1 CheckMailServerConnectionSend@VARNOK_1" "libvarnok1 GetAllInfoMailSubjects@VARNOK_1" \
  "libskribol1 SendMailWithEditor@SKRIBOL_1" "libskribol1 SendMailWithEditorEx@SKRIBOL_1"; do
  read -r package symbol <<<"$entry"
  dpkg-deb -I "$(deb "$package")" symbols | grep -qx " $symbol 1.0.0" || { echo "$package: no symbols entry $symbol" >&2; exit 1; }
done
# Debian's linker drops an unused library by itself (--as-needed): the link line shows what the target brings.
link=$(cat "$work/cmake-consumer/CMakeFiles/host.dir/link.txt")
[[ $link == *libvarnok.so* && $link != *tolvtrace* ]] || { echo "the CMake host links: $link" >&2; exit 1; }
echo "CMake host: links libvarnok alone; a C++ user of the trace header builds without asking for C++20"

# A package rebuilt at a new version says that version: CMake takes it from debian/changelog.
bumped=$work/bumped
mkdir -p "$bumped"
git ls-files -z | xargs -0 cp --parents -t "$bumped"
sed -i '1s/([^)]*)/(7.8.9-1)/' "$bumped/debian/changelog"
sed -i -E 's/^(#define VARNOK_VERSION_MAJOR) .*/\1 7/; s/^(#define VARNOK_VERSION_MINOR) .*/\1 8/;
  s/^(#define VARNOK_VERSION_PATCH) .*/\1 9/; s/^(#define VARNOK_VERSION_STRING) .*/\1 "7.8.9"/' "$bumped/include/varnok/varnok.h"
cmake -S "$bumped" -B "$bumped/build" -DVARNOK_BUILD_TESTS=OFF -DVARNOK_BUILD_EDITOR=OFF >"$work/bumped.log" 2>&1 ||
  { cat "$work/bumped.log"; exit 1; }
grep -qx 'Version: 7.8.9' "$bumped/build/varnok.pc" && head -n 1 "$bumped/build/varnok.1" | grep -qF '"Varnok 7.8.9"' ||
  { echo "a changelog at 7.8.9-1 does not give 7.8.9 to the .pc file and the manual page" >&2; exit 1; }
echo "debian/changelog at 7.8.9-1: the .pc file and the manual page say 7.8.9"

wait "$reproducible_pid" || { cat "$work/reproducible.log"; exit 1; }
reproducible_pid=
cat "$work/reproducible.log"
echo "installed packages: passed ($mode)"
