"""varnok send: the command-line host sends through the export, as a person would use it from a shell."""
import os
import random
import re
import subprocess

import pytest

from harness.smtp_server import smtp_server  # noqa: F401

CLI = os.environ.get("VARNOK_CLI", os.path.join(os.environ.get("VARNOK_BUILD_DIR", "../../../build/default"),
                                                "tools", "varnok"))
PDF = b"%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n"


def run(*args, env=None, stdin=None, command="send", prefix=()):
    return subprocess.run([*prefix, CLI, *([command] if command else []), *args], capture_output=True, timeout=60,
                          input=stdin, env={**os.environ, **(env or {})})


def test_full_mail_over_starttls_with_login(smtp_server, pki, tmp_path):
    server = smtp_server(mode="starttls", user="nutzer", password="Pass wort")
    (tmp_path / "pw").write_text("Pass wort\n")
    (tmp_path / "mail.html").write_text("<h1>Grüße</h1>")
    (tmp_path / "body.txt").write_text("Hallo Welt\n")
    (tmp_path / "anhang.bin").write_bytes(bytes(range(256)))
    (tmp_path / "zweiter anhang.txt").write_bytes(b"zwei")
    result = run("--server", "127.0.0.1", "--port", str(server.port), "--ssl", "--user", "nutzer",
                 "--password-file", str(tmp_path / "pw"), "--from", "Jörg <j@example.org>",
                 "--to", "a@example.org; b@example.org", "--cc", "c@example.org", "--bcc", "d@example.org",
                 "--subject", "Prüfung – äöü", "--text-file", str(tmp_path / "body.txt"),
                 "--html-file", str(tmp_path / "mail.html"), "--attach", str(tmp_path / "anhang.bin"),
                 "--attach", str(tmp_path / "zweiter anhang.txt"), "--importance", "high", "--read-receipt")
    assert (result.returncode, result.stdout) == (0, b"gesendet\n"), result.stderr.decode()
    [received] = server.messages
    assert received.rcpt_tos == ["a@example.org", "b@example.org", "c@example.org", "d@example.org"]
    message = received.message
    assert message["Subject"] == "Prüfung – äöü"
    assert "Bcc" not in message
    assert (message["X-Priority"], message["Importance"]) == ("1 (Highest)", "high")
    assert "j@example.org" in message["Disposition-Notification-To"]
    assert message.get_body(("plain",)).get_content().strip() == "Hallo Welt"
    assert message.get_body(("html",)).get_content().strip() == "<h1>Grüße</h1>"
    assert [(p.get_filename(), p.get_payload(decode=True)) for p in message.iter_attachments()] == [
        ("anhang.bin", bytes(range(256))), ("zweiter anhang.txt", b"zwei")]
    assert server.auth_attempts == [("PLAIN", "nutzer")]


@pytest.mark.parametrize("words, headers", [
    (["normal", "0"], ("3 (Normal)", "normal")),
    (["niedrig", "low", "1"], ("5 (Lowest)", "low")),
    (["hoch", "high", "2"], ("1 (Highest)", "high")),
])
def test_importance_words_are_those_of_the_editor_too(smtp_server, words, headers):
    server = smtp_server()
    for word in words:
        result = run("--server", "127.0.0.1", "--port", str(server.port), "--to", "a@example.org",
                     "--importance", word)
        assert (result.returncode, result.stdout) == (0, b"gesendet\n"), result.stderr.decode()
    assert [(m.message["X-Priority"], m.message["Importance"]) for m in server.messages] == [headers] * len(words)


def test_repeated_recipients_equals_form_and_body_from_standard_input(smtp_server):
    server = smtp_server()
    result = run(f"--server=127.0.0.1", f"--port={server.port}", "--to", "a@example.org", "--to=b@example.org",
                 "--cc", "c@example.org", "--cc", "d@example.org", "--bcc", "e@example.org", "--bcc=f@example.org",
                 "--subject=--x=y", "--text-file", "-", stdin="Zeile eins\nGrüße\n".encode())
    assert (result.returncode, result.stdout) == (0, b"gesendet\n"), result.stderr.decode()
    [received] = server.messages
    assert received.rcpt_tos == [f"{c}@example.org" for c in "abcdef"]
    message = received.message
    assert [a.addr_spec for a in message["To"].addresses] == ["a@example.org", "b@example.org"]
    assert [a.addr_spec for a in message["Cc"].addresses] == ["c@example.org", "d@example.org"]
    assert message["Subject"] == "--x=y"
    assert message.get_body(("plain",)).get_content().replace("\r\n", "\n") == "Zeile eins\nGrüße\n"


def test_attachments_arrive_typed(smtp_server, tmp_path):
    files = {
        "bericht.pdf": (PDF, "application/pdf", None),
        "notiz.txt": ("Grüße aus Köln\n".encode(), "text/plain", "utf-8"),
        "alt.txt": ("Grüße aus Köln\n".encode("cp1252"), "text/plain", "windows-1252"),
        "liste.csv": (b"Nummer;Menge\n4711;3\n", "text/csv", "utf-8"),
        "seite.html": (b"<!DOCTYPE html><html><body>x</body></html>\n", "text/html", "utf-8"),
        "bild.png": (b"\x89PNG\r\n\x1a\n" + bytes(64), "image/png", None),
        "daten.xyz": (bytes(range(256)) * 4, "application/octet-stream", None),
        "leer.dat": (b"", "application/octet-stream", None),
        # GIO's magic takes a leading "%" for a MATLAB script: the type holds where the bytes are text.
        "zufall.bin": (b"%" + random.Random(7).randbytes(10239), "application/octet-stream", None),
        "skript.bin": (b"% Messwerte\nx = [1 2 3];\n", "text/x-matlab", "utf-8"),
    }
    for name, (content, _, _) in files.items():
        (tmp_path / name).write_bytes(content)
    server = smtp_server()
    attach = [word for name in files for word in ("--attach", str(tmp_path / name))]
    result = run("--server", "127.0.0.1", "--port", str(server.port), "--to", "a@example.org", "--text", "x", *attach)
    assert result.returncode == 0, result.stderr.decode()
    [received] = server.messages
    arrived = {p.get_filename(): p for p in received.message.iter_attachments()}
    assert list(arrived) == list(files)
    for name, (content, content_type, charset) in files.items():
        part = arrived[name]
        assert (part.get_content_type(), part.get_content_charset()) == (content_type, charset), name
        assert part.get_payload(decode=True) == content, name
    # A mail program reads the text in the charset the part names.
    assert arrived["alt.txt"].get_content() == "Grüße aus Köln\n"


def test_password_from_the_environment_and_failure_text(smtp_server):
    server = smtp_server(user="nutzer", password="geheim", refuse={"weg@example.org"})
    result = run("--server", "127.0.0.1", "--port", str(server.port), "--user", "nutzer", "--from", "j@example.org",
                 "--to", "weg@example.org", "--subject", "x", "--text", "y", env={"VARNOK_PASSWORD": "geheim"})
    stderr = result.stderr.decode()
    assert result.returncode == 1
    assert "Folgende email-Empfängeradressen sind ungültig:" in stderr
    assert "(1.) weg@example.org" in stderr
    assert "geheim" not in stderr + result.stdout.decode()


def test_trace_shows_what_the_export_handed_back(smtp_server, tmp_path):
    server = smtp_server(refuse={"weg@example.org"})
    trace_file = tmp_path / "trace.log"
    env = {"TOLV_TRACE": "1", "TOLV_TRACE_FILE": str(trace_file)}
    common = ["--server", "127.0.0.1", "--port", str(server.port), "--text", "y"]
    assert run(*common, "--to", "a@example.org", env=env).returncode == 0
    assert run(*common, "--to", "weg@example.org", env=env).returncode == 1
    trace = trace_file.read_text()
    assert re.search(r" SendMail \[Ergebnis\]: Ergebnis: 1 \(wahr\)\n    Fehlertext: \(leer\)\n", trace), trace
    assert re.search(r" SendMail \[Ergebnis, Fehler\]: Ergebnis: 0 \(falsch\)\n"
                     r"    Fehlertext: Folgende email-Empfängeradressen sind ungültig:\n    \n    \(1\.\) weg@example\.org\n",
                     trace), trace


@pytest.mark.parametrize("content", ["geheim", "geheim\r\n", "geheim\nzweite Zeile\n"])
@pytest.mark.parametrize("source", ["file", "stdin"])
def test_password_is_the_first_line_of_the_file(smtp_server, tmp_path, content, source):
    server = smtp_server(user="nutzer", password="geheim")
    (tmp_path / "pw").write_bytes(content.encode())
    where = str(tmp_path / "pw") if source == "file" else "-"
    result = run("--server", "127.0.0.1", "--port", str(server.port), "--user", "nutzer",
                 "--password-file", where, "--to", "a@example.org", "--text", "y",
                 stdin=content.encode() if source == "stdin" else None)
    assert (result.returncode, result.stdout) == (0, b"gesendet\n"), result.stderr.decode()
    assert server.auth_attempts == [("PLAIN", "nutzer")] and len(server.messages) == 1


@pytest.mark.parametrize("args, expected", [
    (["--attachment", "/etc/hostname"], "unbekannte Option --attachment (gemeint: --attach?)"),
    (["--password=geheim"], "unbekannte Option --password (gemeint: --password-file?)"),
    (["--sever", "x"], "unbekannte Option --sever (gemeint: --server?)"),
    (["-v"], "unbekannte Option -v"),
    (["übrig"], "unerwartetes Argument übrig"),
    (["--port", "70000"], "--port erwartet eine ganze Zahl von 0 bis 65535, nicht 70000"),
    (["--port", "25x"], "--port erwartet eine ganze Zahl von 0 bis 65535, nicht 25x"),
    (["--server", "zweiter"], "--server ist mehrfach angegeben"),
    (["--ssl=ja"], "--ssl nimmt keinen Wert"),
    (["--subject"], "--subject braucht einen Wert (TEXT)"),
    (["--subject", "--text", "x"], "--subject braucht einen Wert (TEXT)"),
    (["--importance", "dringend"], "--importance erwartet normal, niedrig oder hoch (low, high; 0, 1, 2), nicht dringend"),
    (["--text", "x", "--text-file", "f"], "--text und --text-file schließen einander aus"),
    (["--text-file", "-", "--html-file", "-"], "nur eine Option kann die Standardeingabe lesen: --text-file und --html-file"),
    (["--password-file", "pw"], "--password-file ohne --user"),
    (["--auth", "oauth2"], "--auth ohne --user"),
    (["--user", "u", "--auth", "plain"], "--auth erwartet auto, cram-md5, ntlm oder oauth2, nicht plain"),
])
def test_usage_errors_name_the_fault_in_one_line_and_send_nothing(smtp_server, args, expected):
    server = smtp_server()
    port = [] if "--port" in args else ["--port", str(server.port)]
    result = run("--server", "127.0.0.1", *port, "--to", "a@example.org", *args)
    assert (result.returncode, result.stdout) == (2, b"")
    assert result.stderr.decode() == f"varnok send: {expected} (siehe varnok send --help)\n"
    assert (server.greetings, server.messages) == (0, [])


def test_no_recipient_and_missing_server_are_usage_errors():
    for args, expected in [(["--server", "h"], "kein Empfänger: --to, --cc oder --bcc fehlt"),
                           (["--to", "a@example.org"], "--server fehlt")]:
        result = run(*args)
        assert (result.returncode, result.stderr.decode()) == (2, f"varnok send: {expected} (siehe varnok send --help)\n")


@pytest.mark.parametrize("kind", ["missing", "directory", "unreadable", "separator", "stdin"])
def test_named_attachments_are_checked_before_anything_is_sent(smtp_server, tmp_path, kind):
    (tmp_path / "da.pdf").write_bytes(PDF)
    target = {"missing": tmp_path / "fehlt.pdf", "directory": tmp_path, "unreadable": tmp_path / "geheim.pdf",
              "separator": tmp_path / "a;b.pdf", "stdin": "-"}[kind]
    # Root reads every file: the program runs without the capabilities that let it.
    prefix = ()
    if kind == "unreadable":
        target.write_bytes(PDF)
        target.chmod(0)
        if os.geteuid() == 0:
            prefix = ("setpriv", "--bounding-set=-dac_override,-dac_read_search")
    if kind == "separator":
        target.write_bytes(PDF)
    server = smtp_server()
    result = run("--server", "127.0.0.1", "--port", str(server.port), "--to", "a@example.org",
                 "--attach", str(tmp_path / "da.pdf"), "--attach", str(target), prefix=prefix)
    stderr = result.stderr.decode()
    assert result.returncode == 2
    assert stderr.startswith("varnok send: ") and stderr.count("\n") == 1, stderr
    assert {"missing": "Anhang: Datei nicht gefunden: " + str(target), "directory": "Anhang: keine Datei: " + str(target),
            "unreadable": "Anhang: Datei nicht lesbar: " + str(target) + " (keine Berechtigung)",
            "separator": "weder \";\" noch \"|\"", "stdin": "nicht von der Standardeingabe"}[kind] in stderr
    assert (server.greetings, server.messages) == (0, [])


# The library takes a body as a C string: a NUL byte would end it there, and the rest would be lost unseen.
@pytest.mark.parametrize("option, source", [("text-file", "file"), ("html-file", "file"), ("text-file", "stdin")])
def test_a_body_with_a_nul_byte_is_refused_before_anything_is_sent(smtp_server, tmp_path, option, source):
    body = b"Hallo\x00 und der Rest"
    (tmp_path / "body").write_bytes(body)
    server = smtp_server()
    named = "-" if source == "stdin" else str(tmp_path / "body")
    result = run("--server", "127.0.0.1", "--port", str(server.port), "--to", "a@example.org", f"--{option}", named,
                 stdin=body if source == "stdin" else None)
    assert (result.returncode, result.stdout) == (2, b"")
    shown = "die Standardeingabe" if source == "stdin" else named
    assert result.stderr.decode() == \
        f"varnok send: --{option}: {shown} enthält ein Nullbyte (Byte 6), an dem der Text abbräche\n"
    assert (server.greetings, server.messages) == (0, [])


@pytest.mark.parametrize("source", ["file", "stdin"])
def test_a_password_with_a_nul_byte_is_refused_before_anything_is_sent(smtp_server, tmp_path, source):
    password = b"geh\x00eim\nzweite Zeile"
    (tmp_path / "password").write_bytes(password)
    server = smtp_server()
    named = "-" if source == "stdin" else str(tmp_path / "password")
    result = run("--server", "127.0.0.1", "--port", str(server.port), "--to", "a@example.org", "--text", "Hallo",
                 "--user", "u", "--password-file", named, stdin=password if source == "stdin" else None)
    assert (result.returncode, result.stdout) == (2, b"")
    shown = "die Standardeingabe" if source == "stdin" else named
    assert result.stderr.decode() == \
        f"varnok send: --password-file: {shown} enthält in der ersten Zeile ein Nullbyte, an dem das Passwort abbräche\n"
    assert (server.greetings, server.messages) == (0, [])


def test_help_marks_what_is_optional_and_shows_defaults():
    result = run("--help")
    help_text = result.stdout.decode()
    assert result.returncode == 0 and result.stderr == b""
    usage = help_text.split("\n\n")[0]
    assert usage.startswith("usage: varnok send --server HOST [--port PORT]")
    for optional in ["[--port PORT]", "[--text TEXT]", "[--subject TEXT]", "[--to ADDRESSES]...", "[--attach FILE]...",
                     "[--ssl]", "[--read-receipt]"]:
        assert optional in usage
    assert re.search(r"--port PORT .*\(default:\s+25, or 465 with --ssl\)", help_text, re.S)
    assert re.search(r"--server HOST .*\(required\)", help_text, re.S)
    # The help is asked for wherever it stands, even after a mistake.
    assert run("--attachment", "x", "--help").stdout == result.stdout


def test_program_level_words(tmp_path):
    with open(os.path.join(os.environ.get("VARNOK_BUILD_DIR", "../../../build/default"), "varnok.pc")) as pc:
        version = re.search(r"^Version: (\S+)$", pc.read(), re.M).group(1)
    assert run("--version", command=None).stdout.decode() == f"varnok {version}\n"
    listing = run("--help", command=None)
    assert listing.returncode == 0
    for command in ["send", "check-send", "check-get", "info-mails"]:
        assert re.search(rf"^  {command} ", listing.stdout.decode(), re.M)
    for args, expected in [([], "varnok: Befehl fehlt"), (["senden"], "varnok: unbekannter Befehl senden"),
                           (["--frob"], "varnok: unbekannte Option --frob")]:
        result = run(*args, command=None)
        assert (result.returncode, result.stderr.decode()) == (2, f"{expected} (siehe varnok --help)\n")
