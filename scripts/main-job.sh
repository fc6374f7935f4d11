#!/usr/bin/env bash
# The main job: set up, build, start a local SMTP server that keeps what it receives, run the steps in
# scripts/main-job.d/ in order, and stop the servers again, whatever happens.
#
# The steps find: DEMO_DIR (where the servers keep their data), SMTP_PORT (the keeping SMTP server on
# 127.0.0.1), VARNOK_CLI (the command-line host).
#
# Run it as root or as a user who may use sudo: Dovecot starts as root, so the job runs itself again through
# sudo when it is not root.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/as-root.sh
source "$ROOT/scripts/as-root.sh"
run_as_root "$ROOT/scripts/main-job.sh" "$@"
cd "$ROOT"

if [[ -f scripts/bootstrap.sh ]]; then
  bash scripts/bootstrap.sh
fi

cmake --preset default
cmake --build build/default -j "$(nproc)"

export DEMO_DIR="${DEMO_DIR:-$(mktemp -d /tmp/varnok-demo.XXXXXX)}"
export VARNOK_CLI="$ROOT/build/default/tools/varnok"
mkdir -p "$DEMO_DIR"
rm -f "$DEMO_DIR/smtp.port"

/usr/bin/python3 scripts/demo/smtp_keeper.py --dir "$DEMO_DIR" --port "${SMTP_PORT:-0}" \
  --port-file "$DEMO_DIR/smtp.port" >"$DEMO_DIR/smtp_keeper.log" 2>&1 &
keeper=$!

stop_servers() {
  # Steps that leave a server running put its stop script here.
  for stop in "$DEMO_DIR"/stop.d/*.sh; do
    [[ -e "$stop" ]] && bash "$stop" || true
  done
  kill "$keeper" 2>/dev/null || true
  wait "$keeper" 2>/dev/null || true
}
trap stop_servers EXIT

for _ in $(seq 1 100); do
  [[ -s "$DEMO_DIR/smtp.port" ]] && break
  if ! kill -0 "$keeper" 2>/dev/null; then
    echo "main-job: the SMTP server did not start:" >&2
    cat "$DEMO_DIR/smtp_keeper.log" >&2
    exit 1
  fi
  sleep 0.1
done
[[ -s "$DEMO_DIR/smtp.port" ]] || { echo "main-job: the SMTP server gave no port" >&2; exit 1; }
SMTP_PORT="$(cat "$DEMO_DIR/smtp.port")"
export SMTP_PORT
echo "main-job: SMTP server on 127.0.0.1:$SMTP_PORT keeps mail in $DEMO_DIR/Maildir and $DEMO_DIR/eml"

for step in scripts/main-job.d/*.sh; do
  [[ -e "$step" ]] || continue
  echo "=== main-job: $(basename "$step")"
  bash "$step"
done
echo "main-job: done; the data stays in $DEMO_DIR"
