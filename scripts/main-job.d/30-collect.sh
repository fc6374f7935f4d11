#!/usr/bin/env bash
# Sends two info mails to the local mailbox through the library, then collects them over POP3: the subjects
# of the info mails are printed, and every message examined is deleted from the mailbox.
set -euo pipefail

: "${VARNOK_CLI:?set by the main job}" "${DEMO_DIR:?set by the main job}"
: "${DEMO_SMTP_PORT:?set by the main job}" "${DOVECOT_POP3_PORT:?set by the check step}"
: "${DEMO_USER:=demo}" "${DEMO_PASSWORD_FILE:?set by the check step}"

maildir="$DEMO_DIR/Maildir"
count_messages() { find "$maildir/new" "$maildir/cur" -type f 2>/dev/null | wc -l; }

before=$(count_messages)
for number in 42 43; do
    "$VARNOK_CLI" send --server 127.0.0.1 --port "$DEMO_SMTP_PORT" \
        --from "Varnok Demo <demo-absender@localhost>" --to "$DEMO_USER@localhost" \
        --subject "Bericht id: $number" --text "Info-Mail $number aus dem Hauptlauf."
done

# The keeper stores each mail as it arrives; give it a moment to write the second one.
for _ in $(seq 1 50); do
    [ "$(count_messages)" -ge $((before + 2)) ] && break
    sleep 0.1
done

echo "== info mails in the mailbox of $DEMO_USER (POP3 on port $DOVECOT_POP3_PORT)"
"$VARNOK_CLI" info-mails --server 127.0.0.1 --port "$DOVECOT_POP3_PORT" --protocol pop3 \
    --user "$DEMO_USER" --password-file "$DEMO_PASSWORD_FILE"
echo "== messages left in the mailbox: $(count_messages)"
