#!/usr/bin/env bash
# Serves the Maildir that the SMTP server fills through Dovecot (user "demo"), then checks the receiving
# settings over POP3 and IMAP (STARTTLS) and the sending settings against the SMTP server, and shows the
# German text of a check that fails. Later steps read the Dovecot ports from $DEMO_DIR/dovecot.env.
set -euo pipefail
: "${DEMO_DIR:?}" "${SMTP_PORT:?}" "${VARNOK_CLI:?}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

pki="$DEMO_DIR/dovecot-pki"
if [[ ! -s "$pki/ca.crt" ]]; then
  /usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from harness.tls import make_test_pki; make_test_pki(sys.argv[2])' \
    "$ROOT/tests/varnok/integration" "$pki"
fi
password_file="$DEMO_DIR/demo.password"
[[ -s "$password_file" ]] || (umask 077; /usr/bin/python3 -c 'import secrets; print(secrets.token_urlsafe(12))' >"$password_file")

"$ROOT/scripts/demo/dovecot.sh" --serve "$DEMO_DIR/dovecot" --maildir "$DEMO_DIR/Maildir" --user demo \
  --password-file "$password_file" --cert "$pki/server.crt" --key "$pki/server.key" >"$DEMO_DIR/dovecot.env"
# The main job stops what its steps leave running.
mkdir -p "$DEMO_DIR/stop.d"
printf '#!/usr/bin/env bash\n"%s" --stop "%s"\n' "$ROOT/scripts/demo/dovecot.sh" "$DEMO_DIR/dovecot" \
  >"$DEMO_DIR/stop.d/dovecot.sh"
set -a
# shellcheck source=/dev/null
source "$DEMO_DIR/dovecot.env"
set +a
echo "Dovecot serves $DEMO_DIR/Maildir as user demo: POP3 $DOVECOT_POP3_PORT, IMAP $DOVECOT_IMAP_PORT" \
  "(STARTTLS on both), POP3S $DOVECOT_POP3S_PORT, IMAPS $DOVECOT_IMAPS_PORT; ports in $DEMO_DIR/dovecot.env"

export SSL_CERT_FILE="$pki/ca.crt"
echo "--- check-get POP3"
"$VARNOK_CLI" check-get --server 127.0.0.1 --port "$DOVECOT_POP3_PORT" --protocol pop3 \
  --user demo --password-file "$password_file"
echo "--- check-get IMAP with STARTTLS and CRAM-MD5"
"$VARNOK_CLI" check-get --server 127.0.0.1 --port "$DOVECOT_IMAP_PORT" --protocol imap4 --ssl --auth cram-md5 \
  --user demo --password-file "$password_file"
echo "--- check-send SMTP"
"$VARNOK_CLI" check-send --server 127.0.0.1 --port "$SMTP_PORT"

echo "--- check-get POP3 with a wrong password (fails on purpose)"
wrong="$DEMO_DIR/wrong.password"
echo "nicht-das-passwort" >"$wrong"
if "$VARNOK_CLI" check-get --server 127.0.0.1 --port "$DOVECOT_POP3_PORT" --protocol pop3 \
    --user demo --password-file "$wrong"; then
  echo "20-check: a wrong password passed the check" >&2
  exit 1
fi
