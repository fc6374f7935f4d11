#!/usr/bin/env bash
# Sends two info mails through the command-line host to the local SMTP server, which keeps them in the
# Maildir that Dovecot serves, then collects the info mails over POP3 (STARTTLS): their subjects are printed,
# and every message examined is deleted from the mailbox.
set -euo pipefail
: "${DEMO_DIR:?}" "${SMTP_PORT:?}" "${VARNOK_CLI:?}"
[[ -s "$DEMO_DIR/dovecot.env" ]] || { echo "30-collect: Dovecot is not running (20-check starts it)" >&2; exit 1; }
set -a
# shellcheck source=/dev/null
source "$DEMO_DIR/dovecot.env"
set +a
password_file="$DEMO_DIR/demo.password"
maildir="$DEMO_DIR/Maildir"
export SSL_CERT_FILE="$DEMO_DIR/dovecot-pki/ca.crt"

count_messages() { find "$maildir/new" "$maildir/cur" -type f 2>/dev/null | wc -l; }

before=$(count_messages)
for number in 42 43; do
  "$VARNOK_CLI" send --server 127.0.0.1 --port "$SMTP_PORT" \
    --from "Leitstand <leitstand@example.org>" --to "Demo <demo@example.org>" \
    --subject "Bericht id: $number" --text "Info-Mail $number aus dem Hauptlauf."
done
for _ in $(seq 1 50); do
  [[ "$(count_messages)" -ge $((before + 2)) ]] && break
  sleep 0.1
done
echo "the mailbox holds $(count_messages) messages, two of them info mails"

echo "--- info-mails POP3 with STARTTLS"
"$VARNOK_CLI" info-mails --server 127.0.0.1 --port "$DOVECOT_POP3_PORT" --protocol pop3 --ssl \
  --user demo --password-file "$password_file"
left=$(count_messages)
echo "messages left in the mailbox: $left"
[[ "$left" -eq 0 ]] || { echo "30-collect: the examined messages were not deleted" >&2; exit 1; }
