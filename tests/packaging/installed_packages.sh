#!/usr/bin/env bash
# The Debian packages on a clean Debian 12: builds them (scripts/packages.sh, lintian included), installs them
# with apt-get into a fresh debootstrap root, builds the README's C hosts and the editor consumer there with
# pkg-config against the installed -dev package, and runs the installed `varnok` alone: --version, and a send to
# a local SMTP server that keeps what it receives, parsed with Python's email package.
# Where debootstrap cannot reach Debian's archive, the packages are installed into this machine and purged
# again afterwards. Runs as root.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
[[ $(id -u) -eq 0 ]] || { echo "installed_packages: run as root" >&2; exit 1; }

bash scripts/packages.sh
mapfile -t debs < <(ls "$repo"/build/packages/*.deb | grep -v -- '-dbgsym_')
work=$(mktemp -d /tmp/varnok-packages.XXXXXX)
root=$work/root
keeper_pid=
cleanup() {
  [[ -n $keeper_pid ]] && kill "$keeper_pid" 2>/dev/null || true
  if mountpoint -q "$root/proc" 2>/dev/null; then umount "$root/proc"; fi
  if [[ ${mode:-} == machine ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y libvarnok1 libtolvtrace1 libskribol1 libvarnok-dev varnok \
      >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

packages=(gcc libc6-dev pkg-config)
if debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$work/debootstrap.log" 2>&1; then
  mode=root
  mkdir -p "$root/tmp/debs"
  cp "${debs[@]}" "$root/tmp/debs/"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount -t proc proc "$root/proc"
  in_target() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
  in_target apt-get update -q >/dev/null
  # shellcheck disable=SC2046
  in_target env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    $(cd "$root" && printf './tmp/debs/%s ' $(ls tmp/debs)) "${packages[@]}" >"$work/install.log" 2>&1 ||
    { tail -30 "$work/install.log"; exit 1; }
  target_tmp=$root/tmp
  echo "installed into a fresh debootstrap root: ${debs[*]##*/}"
else
  tail -5 "$work/debootstrap.log"
  echo "debootstrap failed: installing into this machine, purged again afterwards"
  mode=machine
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${debs[@]}" "${packages[@]}" \
    >"$work/install.log" 2>&1 || { tail -30 "$work/install.log"; exit 1; }
  in_target() { env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
  target_tmp=$work
fi
inside() { [[ $mode == root ]] && echo "/tmp/${1#"$target_tmp"/}" || echo "$1"; }

# Every installed binary finds every library it needs.
for file in $(in_target dpkg -L libvarnok1 libtolvtrace1 libskribol1 varnok); do
  case $file in */lib*.so.*|*/bin/varnok|*/libexec/*|*/skribol/skribol-editor)
    [[ -f $root$file || $mode == machine ]] || continue
    if in_target ldd "$file" | grep -q 'not found'; then in_target ldd "$file"; exit 1; fi ;;
  esac
done

version=$(in_target varnok --version)
[[ $version == *1.0.0* ]] || { echo "varnok --version: '$version'" >&2; exit 1; }
echo "varnok --version: $version"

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
echo "installed packages: passed ($mode)"
