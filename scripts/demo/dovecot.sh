#!/usr/bin/env bash
# A private Dovecot (POP3 and IMAP, plain and TLS) for demos, started as root from its own config.
#   scripts/demo/dovecot.sh --serve DIR --maildir PATH --user demo --password-file FILE [--cert C --key K]
#   scripts/demo/dovecot.sh --stop DIR
# --serve prints the ports as shell assignments (DOVECOT_POP3_PORT=..., DOVECOT_IMAP_PORT=..., ...).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$ROOT/tests/varnok/integration"
exec /usr/bin/python3 -m harness.dovecot "$@"
