# Sourced by the scripts that start Dovecot, which starts as root and then drops to its own users.
# As root nothing happens; otherwise the script runs again through sudo, with the variables it reads.
#   run_as_root "$0" "$@"
run_as_root() {
  local script=$1
  shift
  [[ $(id -u) -eq 0 ]] && return 0
  if ! command -v sudo >/dev/null; then
    echo "$(basename "$script"): Dovecot starts as root: run this as root, or install sudo and run it again" >&2
    exit 1
  fi
  local keep=()
  # The display too, so the editor step opens its window on the screen of the person who started the job.
  if [[ -n ${DISPLAY:-} && -z ${XAUTHORITY:-} && -f $HOME/.Xauthority ]]; then
    export XAUTHORITY=$HOME/.Xauthority
  fi
  for name in DEMO_DIR SMTP_PORT DEMO_USER DISPLAY XAUTHORITY WAYLAND_DISPLAY XDG_RUNTIME_DIR; do
    [[ -n ${!name:-} ]] && keep+=("$name")
  done
  echo "$(basename "$script"): Dovecot starts as root; running again through sudo" >&2
  if [[ ${#keep[@]} -gt 0 ]]; then
    exec sudo "--preserve-env=$(IFS=,; echo "${keep[*]}")" -- bash "$script" "$@"
  fi
  exec sudo -- bash "$script" "$@"
}
