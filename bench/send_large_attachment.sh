#!/usr/bin/env bash
# Sends one mail with a 50 MB attachment through `varnok send` to postfix's smtp-sink on loopback, several
# runs, and the same number of bytes with `curl --upload-file` of a prebuilt message for comparison.
# Prints wall times (median) and the peak resident memory of each sending process.
#
#   bash bench/send_large_attachment.sh [RUNS] [MEGABYTES]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-5}"
MEGABYTES="${2:-50}"
CLI="${VARNOK_CLI:-$ROOT/build/default/tools/varnok}"
[[ -x "$CLI" ]] || { echo "build first: cmake --preset default && cmake --build build/default" >&2; exit 1; }
command -v smtp-sink >/dev/null || PATH="$PATH:/usr/sbin"

work="$(mktemp -d /tmp/varnok-bench.XXXXXX)"
sink=""
cleanup() {
  [[ -n "$sink" ]] && kill "$sink" 2>/dev/null && wait "$sink" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
user_option=()
[[ $(id -u) -eq 0 ]] && user_option=(-u root)
smtp-sink "${user_option[@]}" "127.0.0.1:$port" 100 &
sink=$!
for _ in $(seq 1 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

head -c "$((MEGABYTES * 1024 * 1024))" /dev/urandom >"$work/anhang.bin"
# The comparison message: the same attachment, base64 in a multipart message, built by Python's email package.
/usr/bin/python3 - "$work/anhang.bin" "$work/prebuilt.eml" <<'PY'
import sys
from email.message import EmailMessage
from email.policy import SMTP
message = EmailMessage()
message["From"], message["To"], message["Subject"] = "bench@example.org", "sink@example.org", "Benchmark"
message.set_content("Anhang")
with open(sys.argv[1], "rb") as f:
    message.add_attachment(f.read(), maintype="application", subtype="octet-stream", filename="anhang.bin")
with open(sys.argv[2], "wb") as f:
    f.write(message.as_bytes(policy=SMTP))
PY

# One timed run: prints "wall_seconds max_rss_kb".
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
    echo "run failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
  cat "$work/time"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

varnok_runs=()
curl_runs=()
for run in $(seq 1 "$RUNS"); do
  varnok_runs+=("$(measure "$CLI" send --server 127.0.0.1 --port "$port" --from bench@example.org \
    --to sink@example.org --subject Benchmark --text Anhang --attach "$work/anhang.bin")")
  curl_runs+=("$(measure curl -sS "smtp://127.0.0.1:$port" --mail-from bench@example.org \
    --mail-rcpt sink@example.org --upload-file "$work/prebuilt.eml")")
  echo "run $run: varnok ${varnok_runs[-1]}  curl ${curl_runs[-1]}  (seconds, peak RSS KB)"
done

varnok_wall=$(printf '%s\n' "${varnok_runs[@]}" | cut -d' ' -f1 | median)
curl_wall=$(printf '%s\n' "${curl_runs[@]}" | cut -d' ' -f1 | median)
varnok_rss=$(printf '%s\n' "${varnok_runs[@]}" | cut -d' ' -f2 | sort -n | tail -1)
curl_rss=$(printf '%s\n' "${curl_runs[@]}" | cut -d' ' -f2 | sort -n | tail -1)
message_bytes=$(stat -c %s "$work/prebuilt.eml")
echo
echo "attachment: $MEGABYTES MB; message: $message_bytes bytes; runs: $RUNS"
echo "varnok send: median ${varnok_wall} s, peak RSS $((varnok_rss / 1024)) MB"
echo "curl upload: median ${curl_wall} s, peak RSS $((curl_rss / 1024)) MB"
awk -v a="$varnok_wall" -v b="$curl_wall" 'BEGIN { if (b > 0) printf "ratio varnok/curl: %.2f (goal <= 1.5)\n", a / b }'
echo "peak RSS goal: < 64 MB"
