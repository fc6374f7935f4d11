#!/usr/bin/env bash
# Opens the mail editor through the command-line host, prefilled (recipients, an umlaut subject, a body, an
# attachment, importance, read receipt), with the keeping SMTP server behind "Senden".
#
# With a display (DISPLAY or WAYLAND_DISPLAY) the window opens for the person at the screen, who sends, defers
# or cancels the mail. Without one the step starts an Xvfb of its own, saves a screenshot of the editor beside
# the demo data, and completes the mail through real X input events (xdotool): it types into the body and
# clicks "Senden". Either way it prints the result code, the output record and where the mail arrived.
# MAIN_JOB_EDITOR=xvfb takes the Xvfb way even where a display is there.
set -euo pipefail
: "${DEMO_DIR:?}" "${SMTP_PORT:?}" "${VARNOK_CLI:?}"
# shellcheck source=scripts/demo/arrived.sh
source "$(dirname "${BASH_SOURCE[0]}")/../demo/arrived.sh"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

work="$DEMO_DIR/editor"
mkdir -p "$work"
printf 'Position;Betrag\nBeratung;1200\nReise;340\n' >"$work/Kostenaufstellung.csv"
title="Varnok-Hauptlauf: Mail an Anna"
editor_args=(--title "$title" --server 127.0.0.1 --port "$SMTP_PORT"
  --from "Jörg Müller <joerg@example.org>" --to "Anna Bäcker <anna@example.org>" --cc "buchhaltung@example.org"
  --subject "Kostenaufstellung für März – bitte prüfen" --text "Hallo Anna,"
  --attachments-path "$work" --attach Kostenaufstellung.csv --importance hoch --read-receipt --html)

before=$(kept_count)
status=0
interactive=""
if [[ ${MAIN_JOB_EDITOR:-} != xvfb && ( -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ) ]]; then
  interactive=1
  echo "the editor opens on ${WAYLAND_DISPLAY:-$DISPLAY}: complete the mail and press \"Senden\" (or defer or cancel it)"
  "$VARNOK_CLI" editor "${editor_args[@]}" >"$work/result.txt" || status=$?
else
  xvfb_dir=$(mktemp -d)
  editor_pid=""
  stop() {
    if [[ -n $editor_pid ]]; then kill "$editor_pid" 2>/dev/null || true; fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$xvfb_dir"
  }
  trap stop EXIT
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$xvfb_dir/display" 2>"$xvfb_dir/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $xvfb_dir/display ]] && break
    sleep 0.1
  done
  [[ -s $xvfb_dir/display ]] || { echo "50-editor: Xvfb did not start:" >&2; cat "$xvfb_dir/xvfb.log" >&2; exit 1; }
  DISPLAY=":$(head -n1 "$xvfb_dir/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  echo "no display: the editor opens on an Xvfb of its own ($DISPLAY) and is worked through xdotool"

  "$VARNOK_CLI" editor "${editor_args[@]}" >"$work/result.txt" 2>"$work/editor.log" &
  editor_pid=$!
  window=""
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1 || true)
    [[ -n $window ]] && break
    kill -0 "$editor_pid" 2>/dev/null || break
    sleep 0.05
  done
  [[ -n $window ]] || { echo "50-editor: no editor window showed" >&2; cat "$work/editor.log" >&2; exit 1; }

  # The body: the lower half of the window. Typed after what the host prefilled; xdotool under Xvfb loses
  # umlauts, so the typed text is ASCII.
  xdotool mousemove --window "$window" 360 500 click 1
  xdotool key --clearmodifiers ctrl+End
  xdotool type --delay 5 " anbei die Kostenaufstellung fuer Maerz. Viele Gruesse, Joerg"
  sleep 0.2
  /usr/bin/python3 "$ROOT/scripts/demo/x11_screenshot.py" "$work/editor.png" --window "$window"
  echo "screenshot of the prefilled editor: $work/editor.png"
  # "Senden", the first button of the top bar.
  xdotool mousemove --window "$window" 51 14 click 1
  # A send that fails leaves the window open with its message box: seen on a second screenshot.
  for _ in $(seq 300); do
    kill -0 "$editor_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$editor_pid" 2>/dev/null; then
    /usr/bin/python3 "$ROOT/scripts/demo/x11_screenshot.py" "$work/editor-stuck.png" || true
    echo "50-editor: the editor did not close after \"Senden\"; the screen: $work/editor-stuck.png" >&2
    exit 1
  fi
  wait "$editor_pid" || status=$?
  editor_pid=""
fi

result=$(head -n1 "$work/result.txt")
echo "result: $result (exit status $status); the output record:"
tail -n +2 "$work/result.txt" | sed 's/^/  /'
if [[ $result != GESENDET ]]; then
  # At the screen, deferring or cancelling is the person's choice.
  [[ -n $interactive && $result != FEHLER ]] && { echo "nothing was sent"; exit 0; }
  echo "50-editor: not sent" >&2
  cat "$work/editor.log" >&2 2>/dev/null || true
  exit 1
fi

path=$(arrived_after "$before") || { echo "50-editor: the server kept nothing" >&2; exit 1; }
echo "the mail arrived at the SMTP server on 127.0.0.1:$SMTP_PORT: $path (also in the Maildir $DEMO_DIR/Maildir)"
show_mail "$path"
