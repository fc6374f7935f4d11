#!/usr/bin/env bash
# Installs every Debian package the project needs to build and test. Safe to run again: apt is skipped
# when everything is already there. Runs as root, or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config g++-multilib
  libcurl4-openssl-dev libssl-dev libidn2-dev libunistring-dev libgmime-3.0-dev libpugixml-dev
  qt6-base-dev libspdlog-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dovecot-imapd dovecot-pop3d python3-aiosmtpd python3-pytest python3-cryptography postfix
  openssl curl valgrind xvfb xauth ca-certificates groff-base man-db shared-mime-info
  qt6-qpa-plugins fonts-dejavu-core xdotool xclip x11-utils dbus-x11 libxcb1-dev clang-14 libclang-rt-14-dev clang-16 libclang-rt-16-dev
  clang-tidy clang-format
  libhunspell-dev hunspell-de-de hunspell-en-us qt6-translations-l10n
  dpkg-dev debhelper fakeroot lintian debootstrap
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$package")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "bootstrap: all ${#packages[@]} packages are installed"
  exit 0
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "bootstrap: run as root or install sudo" >&2; exit 1; }
  as_root=(sudo)
fi

echo "bootstrap: installing ${missing[*]}"
# postfix is only used for its smtp-sink: no configuration, no questions, no running daemon.
echo "postfix postfix/main_mailer_type select No configuration" | "${as_root[@]}" debconf-set-selections
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
