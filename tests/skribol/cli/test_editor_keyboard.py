"""The editor worked from the keyboard alone: where typing goes when the window opens. Real X input events
through xdotool; the window is given the X input focus as a window manager gives it to a new window."""
import pytest

from editor_cli import EditorRun, xdotool

ADDRESSES = ("--to", "anna@example.org", "--cc", "bert@example.org", "--bcc", "chef@example.org")


def type_at_once(editor, text):
    # ASCII only: xdotool under Xvfb loses umlauts.
    assert text.isascii()
    xdotool(editor.display, "windowfocus", "--sync", str(editor.window))
    xdotool(editor.display, "type", "--delay", "5", text)


@pytest.mark.parametrize("button, code", [("Später senden", "SPAETER_SENDEN"), ("Senden", "GESENDET")])
def test_a_space_typed_at_once_goes_into_the_body_and_sends_nothing(display, smtp_server, button, code):
    server = smtp_server()
    editor = EditorRun(display, "Sofort tippen", "--server", "127.0.0.1", "--port", str(server.port),
                       *ADDRESSES, "--subject", "Termin", "--text", "Sehr geehrte")
    type_at_once(editor, " Frau Meier")
    # Nothing went out on the way: the window is still there to be clicked.
    assert server.messages == []
    editor.click(button)
    if button == "Später senden":
        editor.confirm_box()  # "Email wird später verschickt"
    status, result, record, stderr = editor.result()
    assert (status, result) == (0, code), stderr
    assert record["TextBody"] == "Sehr geehrte Frau Meier"
    assert (record["To"], record["CC"], record["BCC"]) == ("anna@example.org", "bert@example.org",
                                                          "chef@example.org")
    if button == "Senden":
        [received] = server.messages
        assert received.message.get_body(("plain",)).get_content().strip() == "Sehr geehrte Frau Meier"
    else:
        assert server.messages == []


@pytest.mark.parametrize("args, field", [
    (["--text", "Hallo"], "To"),
    (["--to", "anna@example.org", "--text", "Hallo"], "CC"),
    (["--to", "anna@example.org", "--cc", "bert@example.org"], "BCC"),
    # A disabled box is passed over, even when empty.
    (["--no-to", "--text", "Hallo"], "CC"),
    (["--settings", "all", "--no-to", "--no-cc", "--no-bcc"], "TextBody"),
])
def test_typing_at_once_goes_into_the_first_empty_address_box_else_the_body(display, args, field):
    editor = EditorRun(display, "Erstes Feld", *args)
    type_at_once(editor, "x@example.org")
    editor.click("Später senden")
    editor.confirm_box()
    status, _, record, stderr = editor.result()
    assert status == 0, stderr
    typed = {name: record[name] for name in ("To", "CC", "BCC", "Subject") if "x@example.org" in record[name]}
    if field == "TextBody":
        assert typed == {} and record["TextBody"].endswith("x@example.org")
    else:
        assert list(typed) == [field] and record[field] == "x@example.org"
