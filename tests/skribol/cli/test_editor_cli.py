"""varnok editor: the command-line host of the editor, used from the shell as a person uses it."""
import os
import shutil
import subprocess

import pytest

from editor_cli import CLI, EditorRun, environment, parse, run, xprop
from harness.dovecot import oauth_issuer  # noqa: F401 (fixture)
from harness.postfix import ADDRESS_USER, submission_oauth  # noqa: F401 (fixture)

PDF = b"%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n"
STRING_FIELDS = ("From", "To", "CC", "BCC", "Subject", "Attachments", "AttachmentsPath", "TextBody", "HTMLBody")


@pytest.mark.parametrize("args, complaint", [
    (["--sever", "x"], "unbekannte Option --sever (gemeint: --server?)"),
    (["--owner", "fenster"], "--owner erwartet eine Fensterkennung"),
    (["--owner", "-1"], "--owner erwartet eine Fensterkennung"),
    (["--owner", "0x"], "--owner erwartet eine Fensterkennung"),
    (["--owner", "0x1ffffffffffffffff"], "--owner erwartet eine Fensterkennung"),
    (["--importance", "sehr"], "--importance erwartet normal, niedrig oder hoch"),
    (["--settings", "alle"], "--settings erwartet none, all oder defaults"),
    (["--settings", "none", "--no-cc"], "--settings none gibt keinen Einstellungssatz"),
    (["--port", "25"], "--port ohne --server"),
    (["--auth", "oauth2"], "--auth ohne --server"),
    (["--server", "h", "--auth", "xoauth"], "--auth erwartet plain, cram-md5, ntlm oder oauth2, nicht xoauth"),
    (["--server", "h", "--password-file", "pw"], "--password-file ohne --user"),
    (["--server", "h", "--port", "70000"], "--port erwartet eine ganze Zahl von 0 bis 65535"),
    (["--text", "a", "--text-file", "b"], "--text und --text-file schließen einander aus"),
    (["--text-file", "-", "--html-file", "-"], "nur eine Option kann die Standardeingabe lesen"),
    (["--no-cc=1"], "--no-cc nimmt keinen Wert"),
    (["--attach", "fehlt.pdf"], "Anhang: Datei nicht gefunden: /"),
    (["--attach", "a;b.pdf"], 'ohne ";" und "|"'),
    (["--attachments-path", "/kein/verzeichnis", "--attach", "a.pdf"], "kein Verzeichnis: /kein/verzeichnis"),
    (["--html-file", "/kein/verzeichnis/x.html"], "Datei nicht gefunden"),
    (["überzählig"], "unerwartetes Argument"),
])
def test_bad_input_exits_2_before_any_window(args, complaint, display, tmp_path):
    # A display is there: a command line that slipped through would open a window and not end.
    result = subprocess.run([CLI, "editor", *args], capture_output=True, text=True, timeout=30,
                            env=environment(display, leaks=True), cwd=tmp_path)
    assert (result.returncode, result.stdout) == (2, ""), result.stderr
    assert result.stderr.startswith("varnok editor: ") and complaint in result.stderr, result.stderr


@pytest.mark.parametrize("words, code", [(["normal", "0"], 0), (["niedrig", "low", "1"], 1), (["hoch", "high", "2"], 2)])
def test_importance_words_are_those_of_send_too(words, code):
    for word in words:
        result = run("--subject", "x", "--importance", word, env=environment(leaks=True))
        answer, record = parse(result.stdout)
        assert (result.returncode, answer, record["Wichtigkeit"]) == (1, "FEHLER", code), (word, result.stderr)


def test_without_a_display_fehler_and_the_input_back(tmp_path):
    (tmp_path / "a.pdf").write_bytes(PDF)
    (tmp_path / "body.txt").write_text("Zeile 1\r\nZeile \"2\"\tmit Tab\n")
    trace = tmp_path / "trace.log"
    env = environment(leaks=True) | {"TOLV_TRACE": "1", "TOLV_TRACE_FILE": str(trace)}
    result = run("--server", "127.0.0.1", "--to", "a@example.org", "--to", "b@example.org", "--bcc", "c@example.org",
                 "--subject", "Grüße", "--text-file", str(tmp_path / "body.txt"), "--attachments-path",
                 str(tmp_path), "--attach", "a.pdf", "--importance", "hoch", "--read-receipt", "--html",
                 "--settings", "defaults", "--owner", "0x400001", env=env)
    assert result.returncode == 1, result.stderr
    code, record = parse(result.stdout)
    assert code == "FEHLER"
    # The clone of the input: absent strings come back empty.
    assert record == {"From": "", "To": "a@example.org; b@example.org", "CC": "", "BCC": "c@example.org",
                      "Subject": "Grüße", "Attachments": "a.pdf", "AttachmentsPath": str(tmp_path),
                      "TextBody": "Zeile 1\r\nZeile \"2\"\tmit Tab\n", "HTMLBody": "", "Emfangsbestaetigung": 1,
                      "Wichtigkeit": 2, "HtmlMail": 1}
    assert "keine Anzeige" in result.stderr
    assert "Keine Anzeige" in trace.read_text(errors="replace")


def test_senden_delivers_the_prefilled_mail_with_what_was_typed(display, smtp_server, tmp_path):
    server = smtp_server()
    (tmp_path / "bericht.pdf").write_bytes(PDF)
    (tmp_path / "notiz.txt").write_text("Grüße aus Köln\n")
    elsewhere = tmp_path / "anderswo"
    elsewhere.mkdir()
    (elsewhere / "daten.bin").write_bytes(bytes(range(256)))
    editor = EditorRun(display, "Angebot schreiben", "--server", "127.0.0.1", "--port", str(server.port),
                       "--from", "Jörg Müller <joerg@example.org>", "--to", "anna@example.org", "--cc",
                       "bert@example.org", "--bcc", "chef@example.org", "--subject", "Angebot für März",
                       "--text", "Hallo Anna,", "--attachments-path", str(tmp_path), "--attach", "bericht.pdf",
                       "--attach", "notiz.txt", "--attach", str(elsewhere / "daten.bin"), "--importance",
                       "hoch", "--read-receipt")
    editor.type_into_body(" anbei das Angebot. Gruss, Joerg")
    editor.click("Senden")
    status, code, record, stderr = editor.result()

    assert (status, code) == (0, "GESENDET"), stderr
    [received] = server.messages
    assert received.rcpt_tos == ["anna@example.org", "bert@example.org", "chef@example.org"]
    message = received.message
    assert message["Subject"] == "Angebot für März"
    assert message["From"].addresses[0].display_name == "Jörg Müller"
    assert (message["To"], message["Cc"], message["Bcc"]) == ("anna@example.org", "bert@example.org", None)
    assert message["Importance"] == "high"
    assert "joerg@example.org" in message["Disposition-Notification-To"]
    assert message.get_body(("plain",)).get_content().strip() == "Hallo Anna, anbei das Angebot. Gruss, Joerg"
    assert [(p.get_filename(), p.get_payload(decode=True)) for p in message.iter_attachments()] == [
        ("bericht.pdf", PDF), ("notiz.txt", "Grüße aus Köln\n".encode()), ("daten.bin", bytes(range(256)))]
    # The record as the editor collected it: the list's full paths, every string present.
    assert record["TextBody"].strip() == "Hallo Anna, anbei das Angebot. Gruss, Joerg"
    assert record["Attachments"] == ";".join(
        [str(tmp_path / "bericht.pdf"), str(tmp_path / "notiz.txt"), str(elsewhere / "daten.bin")])
    assert (record["AttachmentsPath"], record["Wichtigkeit"], record["Emfangsbestaetigung"]) == ("", 2, 1)
    assert all(record[name] is not None for name in STRING_FIELDS)


def test_auth_oauth2_sends_with_the_token_from_the_password_file(display, submission_oauth, oauth_issuer, pki,
                                                                 tmp_path, monkeypatch):
    monkeypatch.setenv("SSL_CERT_FILE", pki["ca"])
    token = oauth_issuer.token(ADDRESS_USER)
    (tmp_path / "token").write_text(token + "\n")
    editor = EditorRun(display, "Mit Token", "--server", "127.0.0.1", "--port", str(submission_oauth.port), "--ssl",
                       "--user", ADDRESS_USER, "--password-file", str(tmp_path / "token"), "--auth", "oauth2",
                       "--from", ADDRESS_USER, "--to", "anna@example.org", "--subject", "Token von der Kommandozeile")
    editor.click("Senden")
    status, code, record, stderr = editor.result()
    assert (status, code) == (0, "GESENDET"), stderr
    assert submission_oauth.arrived("Token von der Kommandozeile").message["To"] == "anna@example.org"
    assert token not in stderr and token not in repr(record)


def test_spaeter_senden_hands_the_mail_back_unsent(display, smtp_server):
    server = smtp_server()
    editor = EditorRun(display, "Später", "--server", "127.0.0.1", "--port", str(server.port), "--to",
                       "anna@example.org", "--subject", "Entwurf")
    editor.type_into_body("noch nicht fertig")
    editor.click("Später senden")
    editor.confirm_box()  # "Email wird später verschickt"
    status, code, record, stderr = editor.result()
    assert (status, code) == (0, "SPAETER_SENDEN"), stderr
    assert server.messages == []
    assert (record["Subject"], record["TextBody"].strip()) == ("Entwurf", "noch nicht fertig")


def test_without_a_server_senden_fails_in_its_box_and_the_window_stays(display):
    editor = EditorRun(display, "Ohne Server", "--to", "anna@example.org", "--subject", "Kein Server")
    editor.click("Senden")
    editor.confirm_box()  # "Fehler beim Senden"
    editor.click("Alle abbrechen")
    status, code, record, _ = editor.result()
    assert (status, code) == (1, "ALLE_ABGEBROCHEN")
    assert record["Subject"] == "Kein Server"


@pytest.mark.parametrize("args, second_button_gives", [
    ([], "SPAETER_SENDEN"),
    # "Später senden" collapsed: "Abbrechen" moves into its place.
    (["--no-send-later"], "ABGEBROCHEN"),
    (["--settings", "defaults", "--no-send-later"], "ABGEBROCHEN"),
])
def test_settings_reach_the_window(display, args, second_button_gives):
    editor = EditorRun(display, "Einstellungen", "--to", "anna@example.org", *args)
    editor.click("Später senden")
    if second_button_gives == "SPAETER_SENDEN":
        editor.confirm_box()
    status, code, _, _ = editor.result()
    assert code == second_button_gives
    assert status == (0 if code == "SPAETER_SENDEN" else 1)


def test_owner_given_in_hex_owns_the_editor(display):
    owner = EditorRun(display, "Besitzer", "--to", "a@example.org")
    owned = EditorRun(display, "Besessen", "--to", "b@example.org", "--owner", hex(owner.window))
    assert f"window id # {hex(owner.window)}" in xprop(display, owned.window, "WM_TRANSIENT_FOR")
    owned.click("Abbrechen")
    owner.click("Abbrechen")
    assert owned.result()[:2] == (1, "ABGEBROCHEN")
    assert owner.result()[:2] == (1, "ABGEBROCHEN")


@pytest.mark.skipif(not os.environ.get("VARNOK_BUILD_DIR"), reason="needs the build tree to install")
def test_installed_program_finds_libskribol_beside_libvarnok(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", os.environ["VARNOK_BUILD_DIR"], "--prefix", str(prefix)], check=True,
                   capture_output=True, timeout=120)
    env = {k: v for k, v in environment(leaks=False).items()
           if k not in ("VARNOK_LIBRARY", "SKRIBOL_LIBRARY", "LD_LIBRARY_PATH")}
    result = subprocess.run([str(prefix / "bin" / "varnok"), "editor", "--subject", "x"], capture_output=True,
                            text=True, timeout=30, env=env, cwd=tmp_path)
    # Loaded and called: no display, so FEHLER with the input back.
    assert (result.returncode, parse(result.stdout)[0]) == (1, "FEHLER"), result.stderr
    libraries = {p.name for p in prefix.rglob("libskribol.so.1")} | {p.name for p in prefix.rglob("libvarnok.so.1")}
    assert libraries == {"libskribol.so.1", "libvarnok.so.1"}
    [skribol] = prefix.rglob("libskribol.so.1")
    assert (skribol.parent / "libvarnok.so.1").exists()
    shutil.rmtree(prefix)
