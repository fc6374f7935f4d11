#!/usr/bin/env bash
# Starts the fake Exchange endpoint on a free port with a throw-away CA in $DEMO_DIR, with one info mail
# in its inbox; sends one mail through it over Exchange Web Services (port 777), checks the send and the
# receive settings over EWS, and collects the info mail, forwarding it unchanged.
set -euo pipefail

: "${VARNOK_CLI:?set by the main job}" "${DEMO_DIR:?set by the main job}"
: "${DEMO_USER:=demo}"

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
harness_dir="$repo/tests/varnok/integration"
ews_dir="$DEMO_DIR/ews"
mkdir -p "$ews_dir"

/usr/bin/python3 - "$harness_dir" "$ews_dir/pki" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from harness.tls import make_test_pki
make_test_pki(sys.argv[2])
PY

password_file="$ews_dir/password"
( umask 077; head -c 18 /dev/urandom | base64 > "$password_file" )
port=$(cd "$harness_dir" && /usr/bin/python3 -c 'from harness.ports import free_port; print(free_port())')
printf 'From: Leitstand <leitstand@example.test>\r\nTo: %s@example.test\r\nSubject: Meldung id: 4711\r\n\r\nInfo-Mail im Exchange-Postfach.\r\n' \
    "$DEMO_USER" > "$ews_dir/info-mail.eml"

/usr/bin/python3 "$harness_dir/harness/fake_ews.py" --port "$port" --cert "$ews_dir/pki/server.crt" \
    --key "$ews_dir/pki/server.key" --user "$DEMO_USER" --password-file "$password_file" \
    --seed "$ews_dir/info-mail.eml" > "$ews_dir/fake_ews.log" 2>&1 &
fake_pid=$!
trap 'kill "$fake_pid" 2>/dev/null || true; wait "$fake_pid" 2>/dev/null || true' EXIT
(cd "$harness_dir" && /usr/bin/python3 -c "from harness.ports import wait_for_port; wait_for_port($port)")

export SSL_CERT_FILE="$ews_dir/pki/ca.crt"
endpoint="https://127.0.0.1:$port"

echo "== send over EWS ($endpoint, port 777)"
"$VARNOK_CLI" send --server "$endpoint" --port 777 --user "$DEMO_USER" --password-file "$password_file" \
    --from "Varnok Demo <demo-absender@example.test>" --to "empfaenger@example.test" \
    --subject "Gruß über Exchange" --text "Diese Mail ging über Exchange Web Services hinaus."

echo "== send check over EWS (the probe goes to a reserved .invalid address and is refused)"
"$VARNOK_CLI" check-send --server "$endpoint" --port 777 --user "$DEMO_USER" --password-file "$password_file"

echo "== receive check over EWS"
"$VARNOK_CLI" check-get --server "$endpoint" --port 0 --protocol ews --user "$DEMO_USER" \
    --password-file "$password_file"

echo "== info mails in the Exchange inbox of $DEMO_USER, forwarded to archiv@example.test"
"$VARNOK_CLI" info-mails --server "$endpoint" --port 777 --protocol ews --user "$DEMO_USER" \
    --password-file "$password_file" --forward-to archiv@example.test --smtp-server "$endpoint" --smtp-port 777 \
    --smtp-user "$DEMO_USER" --smtp-password-file "$password_file"

kill "$fake_pid"
wait "$fake_pid" 2>/dev/null || true
trap - EXIT
echo "== what the fake endpoint sent on"
cat "$ews_dir/fake_ews.log"
