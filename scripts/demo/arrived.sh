# Sourced by the main job's steps: the keeping SMTP server's files before a send, and the message that came
# after it.

# How many messages the server kept so far.
kept_count() {
  ls "$DEMO_DIR/eml" 2>/dev/null | wc -l
}

# Waits up to 5 s for the first message after COUNT and prints its path; fails when none came.
arrived_after() {
  local count=$1 received=""
  for _ in $(seq 1 50); do
    received=$(ls "$DEMO_DIR/eml" 2>/dev/null | sort | tail -n +$((count + 1)) | head -1)
    [[ -n "$received" ]] && { echo "$DEMO_DIR/eml/$received"; return 0; }
    sleep 0.1
  done
  return 1
}

# The arrived message as Python's email package reads it.
show_mail() {
  /usr/bin/python3 - "$1" <<'PY'
import email, email.policy, sys
with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)
print("  Subject:", message["Subject"])
print("  From:   ", message["From"])
print("  To:     ", message["To"], "  Cc:", message["Cc"] or "")
print("  Parts:  ", ", ".join(part.get_content_type() for part in message.walk() if not part.is_multipart()))
body = message.get_body(("plain",))
print("  Body:   ", body.get_content().strip() if body else "")
print("  Attachments:", ", ".join(part.get_filename() for part in message.iter_attachments()))
PY
}
