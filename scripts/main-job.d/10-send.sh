#!/usr/bin/env bash
# Sends one mail (umlaut subject, HTML body, an attachment) through the command-line host to the local
# SMTP server, and shows where the server keeps what it received.
set -euo pipefail
: "${DEMO_DIR:?}" "${SMTP_PORT:?}" "${VARNOK_CLI:?}"

work="$DEMO_DIR/send"
mkdir -p "$work"
printf '<h1>Grüße aus Varnok</h1>\n<p>Diese Nachricht kam über <b>SMTP</b>.</p>\n' >"$work/nachricht.html"
printf 'Bestellnummer;Menge\n4711;3\n' >"$work/Übersicht.csv"

before=$(ls "$DEMO_DIR/eml" 2>/dev/null | wc -l)
"$VARNOK_CLI" send --server 127.0.0.1 --port "$SMTP_PORT" \
  --from "Jörg Müller <joerg@example.org>" --to "Anna Bäcker <anna@example.org>" \
  --subject "Grüße aus dem Hauptlauf – Prüfung äöü" \
  --text "Hallo Anna, die Übersicht hängt an." --html-file "$work/nachricht.html" \
  --attach "$work/Übersicht.csv" --importance high

received=""
for _ in $(seq 1 50); do
  received=$(ls "$DEMO_DIR/eml" 2>/dev/null | sort | tail -n +$((before + 1)) | head -1)
  [[ -n "$received" ]] && break
  sleep 0.1
done
[[ -n "$received" ]] || { echo "10-send: the server kept nothing" >&2; exit 1; }

path="$DEMO_DIR/eml/$received"
echo "received message: $path (also in the Maildir $DEMO_DIR/Maildir)"
/usr/bin/python3 - "$path" <<'PY'
import email, email.policy, sys
with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)
print("  Subject:", message["Subject"])
print("  From:   ", message["From"])
print("  To:     ", message["To"])
print("  Parts:  ", ", ".join(part.get_content_type() for part in message.walk() if not part.is_multipart()))
print("  Attachments:", ", ".join(part.get_filename() for part in message.iter_attachments()))
PY
