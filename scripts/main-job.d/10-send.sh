#!/usr/bin/env bash
# Sends one mail (umlaut subject, HTML body, an attachment) through the command-line host to the local
# SMTP server, and shows where the server keeps what it received.
set -euo pipefail
: "${DEMO_DIR:?}" "${SMTP_PORT:?}" "${VARNOK_CLI:?}"
# shellcheck source=scripts/demo/arrived.sh
source "$(dirname "${BASH_SOURCE[0]}")/../demo/arrived.sh"

work="$DEMO_DIR/send"
mkdir -p "$work"
printf '<h1>Grüße aus Varnok</h1>\n<p>Diese Nachricht kam über <b>SMTP</b>.</p>\n' >"$work/nachricht.html"
printf 'Bestellnummer;Menge\n4711;3\n' >"$work/Übersicht.csv"

before=$(kept_count)
"$VARNOK_CLI" send --server 127.0.0.1 --port "$SMTP_PORT" \
  --from "Jörg Müller <joerg@example.org>" --to "Anna Bäcker <anna@example.org>" \
  --subject "Grüße aus dem Hauptlauf – Prüfung äöü" \
  --text "Hallo Anna, die Übersicht hängt an." --html-file "$work/nachricht.html" \
  --attach "$work/Übersicht.csv" --importance high

path=$(arrived_after "$before") || { echo "10-send: the server kept nothing" >&2; exit 1; }
echo "received message: $path (also in the Maildir $DEMO_DIR/Maildir)"
show_mail "$path"
