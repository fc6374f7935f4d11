"""Plain logins (AuthType PLAIN) through the exports, against servers configured as many providers configure
theirs: Courier as Debian installs it (POP3 with USER/PASS and no SASL, IMAP with LOGIN and no AUTH= before
STARTTLS) and a Dovecot that takes no password in clear before TLS (IMAP says LOGINDISABLED). Every password
holds a space, '"', '\\', '{', '}' and an umlaut, so an IMAP LOGIN must send it as a literal. A refused login
says goodbye, which the servers' own logs show."""
import base64
import imaplib
import re
import time

import pytest

from harness.courier import PASSWORD_STEM, courier, courier_box, courier_tls_required  # noqa: F401 (fixtures)
from harness.dovecot import dovecot, dovecot_tls_only_logins  # noqa: F401 (fixtures)
from harness.host import MailServerParamsGet, MailServerParamsSend, failed_check_sections, make_record
from harness.hostile_server import HostileServer
from harness.mailbox_seed import Subject, message_bytes, remaining, seed
from harness.smtp_server import smtp_server  # noqa: F401 (fixture)

POP3, IMAP4 = 0, 1
NAMES = {POP3: "POP3", IMAP4: "IMAP"}
MODES = ["plain", "starttls"]
SPECIAL = PASSWORD_STEM + "7"


def record(box, port, protocol, mode="plain", password=None, host="127.0.0.1", auth=0):
    return make_record(MailServerParamsGet, Server=host, User=box.name,
                       Password=box.password if password is None else password, Port=port, Protocol=protocol,
                       UseSSL=mode == "starttls", AuthType=auth)


def port_of(server, protocol):
    return server.pop3 if protocol == POP3 else server.imap


def b64(text):
    return base64.b64encode(text.encode()).decode()


def assert_no_secret(user, password, *texts):
    quoted = '"' + password.replace("\\", "\\\\").replace('"', '\\"') + '"'
    forms = [password, quoted, b64(password), b64(f"\0{user}\0{password}")]
    for text in texts:
        for form in forms + [f.rstrip("=") for f in forms]:
            assert form not in text, (form, text)


def logged(server, pattern, after=0, timeout=5.0):
    """The server's log lines matching `pattern` beyond the first `after` of them, once there are any (a server
    writes its log a little later)."""
    deadline = time.monotonic() + timeout
    while True:
        lines = [line for line in server.log_text().splitlines() if re.search(pattern, line)][after:]
        if lines or time.monotonic() > deadline:
            return lines
        time.sleep(0.1)


def opened_by_a_mail_client(courier, box):
    """Python's imaplib selects INBOX once, as a mail client would have. Courier numbers a mailbox for good only
    when it is first opened read-write: before that an EXAMINE and a later SELECT give two UIDVALIDITYs."""
    client = imaplib.IMAP4("127.0.0.1", courier.imap)
    client.literal = box.password.encode("utf-8")
    assert client._simple_command("LOGIN", box.name)[0] == "OK"
    client.state = "AUTH"
    assert client.select("INBOX")[0] == "OK"
    client.logout()


# --- Courier: USER/PASS and LOGIN -------------------------------------------------------------------------

@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("protocol", [POP3, IMAP4], ids=["POP3", "IMAP"])
def test_courier_takes_the_plain_login_in_the_check(varnok, courier, courier_box, trace, protocol, mode):
    box = courier_box
    ok, text = varnok.check_get(record(box, port_of(courier, protocol), protocol, mode))
    assert (ok, text) == (1, "")
    logouts = logged(courier, rf"INFO: LOGOUT, user={box.name},")
    assert len(logouts) == 1, courier.log_text()
    # Courier notes a session that went over TLS: "stls=1" (POP3), "starttls=1" (IMAP).
    assert ("tls=1" in logouts[0]) == (mode == "starttls"), logouts
    # The traced conversation shows the way in: USER/PASS, LOGIN with a literal, or (IMAP after STARTTLS,
    # where Courier offers it) SASL PLAIN.
    if protocol == POP3:
        login = f"C: USER {box.name}\n    S: +OK Password required.\n    C: PASS ********"
    elif mode == "plain":
        login = f"C: V1 LOGIN {box.name} ********\n    S: + OK\n    C: ********"
    else:
        login = "C: V1 AUTHENTICATE PLAIN\n    S: + \n    C: ********"
    assert login in trace.text(), trace.text()
    assert_no_secret(box.name, box.password, trace.text())


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("protocol", [POP3, IMAP4], ids=["POP3", "IMAP"])
def test_courier_collection_with_the_plain_login(varnok, courier, courier_box, protocol, mode):
    box = courier_box
    opened_by_a_mail_client(courier, box)
    seed(box, [Subject("ID:815", "ID:815", True), Subject("Rundbrief", "Rundbrief", False),
               Subject("Re: id: 9", "Re: id: 9", True)])
    count, subjects, text = varnok.info_mail_subjects(record(box, port_of(courier, protocol), protocol, mode),
                                                      None, 0, False, None)
    assert (count, subjects, text) == (2, ["ID:815", "Re: id: 9"], "")
    # Every examined message goes; Courier's POP3 answers QUIT first and deletes just after.
    deadline = time.monotonic() + 5
    while remaining(box) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert remaining(box) == []


def settled_remaining(box, timeout=5.0):
    """The messages left once Courier is done: its POP3 answers QUIT first and deletes just after, so a file may
    also go while the folder is read."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            left = remaining(box)
        except FileNotFoundError:
            left = None
        if left == [] or time.monotonic() > deadline:
            return left
        time.sleep(0.05)


@pytest.mark.parametrize("protocol", [POP3, IMAP4], ids=["POP3", "IMAP"])
def test_courier_collection_forwards_each_info_mail_unchanged(varnok, courier, courier_box, smtp_server, protocol):
    # Enough mail for several windows of headers and of messages fetched ahead to be forwarded.
    box = courier_box
    opened_by_a_mail_client(courier, box)
    seeded = seed(box, [Subject(f"Bericht id: {n}", f"Bericht id: {n}", True) if n % 2 == 0 else
                        Subject(f"Rundbrief {n}", f"Rundbrief {n}", False) for n in range(150)])
    smtp = smtp_server()
    send = make_record(MailServerParamsSend, Server="127.0.0.1", Port=smtp.port, UseSSL=False,
                       UseAuthentication=False)
    result = varnok.info_mail_subjects(record(box, port_of(courier, protocol), protocol), send, 0, True,
                                       "weiter@example.test")
    infos = [s for s in seeded if s.subject.info_mail]
    assert result == (len(infos), [s.subject.decoded for s in infos], "")
    # As Courier hands them out with each line end as CR LF: it ends each stored line with CR LF, so the seeded
    # CR LF comes as CR CR LF, which is one line end and goes out as the CR LF it was.
    assert [m.data for m in smtp.messages] == [s.raw for s in infos]
    assert settled_remaining(box) == []


@pytest.mark.parametrize("protocol", [POP3, IMAP4], ids=["POP3", "IMAP"])
def test_courier_mail_stored_with_lf_line_ends_is_forwarded_whole(varnok, courier, courier_box, smtp_server, protocol):
    # Courier stores and counts the mail as it came and hands it out with CR LF: no message is taken for cut short.
    box = courier_box
    opened_by_a_mail_client(courier, box)
    raws = [message_bytes(n, f"Bericht id: {n}", body_size=size) for n, size in enumerate([0, 3000, 200000])]
    for raw in raws:
        box.deliver(raw.replace(b"\r\n", b"\n"))
    smtp = smtp_server()
    send = make_record(MailServerParamsSend, Server="127.0.0.1", Port=smtp.port, UseSSL=False,
                       UseAuthentication=False)
    result = varnok.info_mail_subjects(record(box, port_of(courier, protocol), protocol), send, 0, True,
                                       "weiter@example.test")
    assert result == (3, [f"Bericht id: {n}" for n in range(3)], "")
    assert [m.data for m in smtp.messages] == raws
    assert settled_remaining(box) == []


def test_courier_imap_leaves_what_another_client_flagged_deleted_alone(varnok, courier, courier_box):
    box = courier_box
    opened_by_a_mail_client(courier, box)
    seed(box, [Subject(f"Bericht id: {n}", f"Bericht id: {n}", True) for n in range(3)])
    other = imaplib.IMAP4("127.0.0.1", courier.imap)
    other.literal = box.password.encode("utf-8")
    assert other._simple_command("LOGIN", box.name)[0] == "OK"
    other.state = "AUTH"
    other.select("INBOX")
    other.store("2", "+FLAGS", "(\\Deleted)")
    other.logout()

    result = varnok.info_mail_subjects(record(box, courier.imap, IMAP4), None, 0, False, None)

    assert result == (2, ["Bericht id: 0", "Bericht id: 2"], "")
    assert remaining(box) == [1]


@pytest.mark.parametrize("protocol", [POP3, IMAP4], ids=["POP3", "IMAP"])
def test_a_refused_login_at_courier_masks_the_password_and_says_goodbye(varnok, courier, courier_box, trace,
                                                                        protocol):
    box = courier_box
    wrong = PASSWORD_STEM + "falsch"
    ok, text = varnok.check_get(record(box, port_of(courier, protocol), protocol, password=wrong))
    reason, _, conversation = failed_check_sections(text)
    words = "-ERR Login failed." if protocol == POP3 else "NO Login failed."
    assert ok == 0
    assert f"Anmeldung am {NAMES[protocol]}-Server 127.0.0.1 abgelehnt: {words}" in reason, text
    lines = conversation.split("\r\n")
    if protocol == POP3:
        assert lines[lines.index(f"USER {box.name}") + 2] == "PASS ********", conversation
        assert "QUIT" in lines
    else:
        # Beyond ASCII: a literal, sent once the server asked for it.
        at = lines.index(f"V1 LOGIN {box.name} ********")
        assert lines[at + 1].startswith("+") and lines[at + 2] == "********", conversation
        assert "V2 LOGOUT" in lines
    # What the server logged: the failed login, then the goodbye on that same connection.
    failed = logged(courier, rf"LOGIN FAILED, user={box.name},")
    assert len(failed) == 1, courier.log_text()
    port = re.search(r"port=\[(\d+)\]", failed[0]).group(1)
    assert logged(courier, rf"INFO: LOGOUT, ip=\[[^]]*\], port=\[{port}\]"), courier.log_text()
    assert_no_secret(box.name, wrong, text, trace.text())


# --- IMAP LOGIN arguments as a server parses them -----------------------------------------------------------

@pytest.mark.parametrize("offers, literal", [(b"IMAP4rev1", "{%d}"), (b"IMAP4rev1 LITERAL+", "{%d+}"),
                                             (b"IMAP4rev1 LITERAL-", "{%d+}")], ids=["sync", "LITERAL+", "LITERAL-"])
@pytest.mark.parametrize("user, password, form", [
    ("pruefer", SPECIAL, "literal"),
    ("prüfer", "Geheim-42", "literal"),
    ("pruefer", 'Ge heim"\\{}', "quoted"),
    ("pruefer", "Ge heim 42", "quoted"),
    ("pruefer", "", "quoted"),
    ("pruefer", "Geheim-42", "atom"),
])
def test_imap_login_arguments_reach_the_server_as_they_are(varnok, trace, offers, literal, user, password, form):
    with HostileServer("imap", "parsed-login", imap_capabilities=offers) as server:
        ok, text = varnok.check_get(make_record(MailServerParamsGet, Server="127.0.0.1", User=user, Password=password,
                                                Port=server.port, Protocol=IMAP4, UseSSL=False, AuthType=0))
        assert (ok, text) == (1, "")
        assert server.credentials == [(user, password)]
        login = next(line for line in server.commands if " LOGIN " in line)
    if form == "literal":
        assert login.endswith(literal % len((user if user != "pruefer" else password).encode())), login
    elif form == "quoted":
        assert login.endswith('"'), login
    else:
        assert login == f"V1 LOGIN {user} {password}"
    if password:
        assert_no_secret(user, password, trace.text())


@pytest.mark.parametrize("size, literal", [(4096, "{4096+}"), (4097, "{4097}")])
def test_literal_minus_goes_without_waiting_up_to_4096_bytes(varnok, size, literal):
    password = "ä" * (size // 2) + "x" * (size % 2)
    with HostileServer("imap", "parsed-login", imap_capabilities=b"IMAP4rev1 LITERAL-") as server:
        ok, text = varnok.check_get(make_record(MailServerParamsGet, Server="127.0.0.1", User="pruefer",
                                                Password=password, Port=server.port, Protocol=IMAP4, UseSSL=False,
                                                AuthType=0))
        assert (ok, text) == (1, "")
        assert server.credentials == [("pruefer", password)]
        assert next(line for line in server.commands if " LOGIN " in line) == "V1 LOGIN pruefer " + literal


def test_a_preauthenticated_imap_connection_gets_no_login(varnok):
    with HostileServer("imap", "parsed-login", imap_greeting=b"* PREAUTH angemeldet als pruefer",
                       imap_capabilities=b"IMAP4rev1") as server:
        ok, text = varnok.check_get(make_record(MailServerParamsGet, Server="127.0.0.1", User="pruefer",
                                                Password=SPECIAL, Port=server.port, Protocol=IMAP4, UseSSL=False,
                                                AuthType=0))
        assert (ok, text) == (1, "")
        assert server.credentials == [] and not [c for c in server.commands if " LOGIN " in c], server.commands


# --- no password in clear before TLS: Courier (TLS_REQUIRED) and Dovecot (disable_plaintext_auth) ---------

# Per maker: the fixture, where it listens, and what its log says of a goodbye before a login went through.
TLS_ONLY = {
    "courier": ("courier_tls_required", "127.0.0.1", r"INFO: LOGOUT, ip=\[[^]]*\], port=\[\d+\]"),
    "dovecot": ("dovecot_tls_only_logins", "127.0.0.2", r"-login: .*Aborted login by logging out"),
}


def tls_only_server(request, maker):
    fixture, host, goodbye = TLS_ONLY[maker]
    server = request.getfixturevalue(fixture)
    box = server.add_user() if maker == "courier" else server.add_user(password=SPECIAL + "-tls")
    return server, box, host, goodbye


@pytest.mark.parametrize("maker", list(TLS_ONLY))
def test_logindisabled_keeps_the_password_back_and_says_why(request, varnok, trace, maker):
    server, box, host, goodbye = tls_only_server(request, maker)
    goodbyes = len(logged(server, goodbye, timeout=0))
    ok, text = varnok.check_get(record(box, server.imap, IMAP4, host=host))
    reason, _, conversation = failed_check_sections(text)
    assert ok == 0
    assert (f"MailServerException\r\nDer IMAP-Server {host} nimmt Benutzername und Passwort auf dieser "
            "Verbindung nicht an (LOGINDISABLED)") in reason, text
    assert not re.search(r"^V\d+ (LOGIN|AUTHENTICATE)", conversation, re.M), conversation
    assert "V1 LOGOUT" in conversation.split("\r\n")
    assert logged(server, goodbye, after=goodbyes), server.log_text()
    assert not logged(server, box.name, timeout=0), server.log_text()
    # Over STARTTLS the same server takes the login.
    assert varnok.check_get(record(box, server.imap, IMAP4, "starttls", host=host)) == (1, "")
    assert logged(server, box.name), server.log_text()
    assert_no_secret(box.name, box.password, text, trace.text())


@pytest.mark.parametrize("maker", list(TLS_ONLY))
def test_pop3_refusing_user_before_tls_gets_no_password(request, varnok, trace, maker):
    server, box, host, goodbye = tls_only_server(request, maker)
    goodbyes = len(logged(server, goodbye, timeout=0))
    ok, text = varnok.check_get(record(box, server.pop3, POP3, host=host))
    reason, _, conversation = failed_check_sections(text)
    assert ok == 0
    assert f"MailServerException\r\nAnmeldung am POP3-Server {host} abgelehnt: -ERR " in reason, text
    lines = conversation.split("\r\n")
    assert f"USER {box.name}" in lines and not any(line.startswith("PASS") for line in lines), conversation
    assert "QUIT" in lines
    assert logged(server, goodbye, after=goodbyes), server.log_text()
    assert varnok.check_get(record(box, server.pop3, POP3, "starttls", host=host)) == (1, "")
    assert_no_secret(box.name, box.password, text, trace.text())


# --- Dovecot: SASL PLAIN, the goodbye ----------------------------------------------------------------------

# POP3's command line holds 255 octets (RFC 2449): a credential that fits goes in the AUTH command itself
# (RFC 5034), a longer one after the server's empty challenge.
@pytest.mark.parametrize("protocol, padding, login", [
    (POP3, "", "C: AUTH PLAIN ********\n    S: +OK"),
    (POP3, "x" * 200, "C: AUTH PLAIN\n    S: + \n    C: ********\n    S: +OK"),
    (IMAP4, "", "C: V1 AUTHENTICATE PLAIN ********"),
], ids=["POP3", "POP3-long", "IMAP"])
def test_dovecot_takes_the_password_through_sasl_plain(varnok, dovecot, protocol, padding, login, trace):
    box = dovecot.add_user(password=SPECIAL + f"-sasl{protocol}" + padding)
    assert varnok.check_get(record(box, port_of(dovecot, protocol), protocol)) == (1, "")
    assert login in trace.text()
    assert logged(dovecot, rf"{'pop3' if protocol == POP3 else 'imap'}-login: Info: Login: user=<{box.name}>, "
                           r"method=PLAIN"), dovecot.log_text()
    assert_no_secret(box.name, box.password, trace.text())


# The plain login is ours; a CRAM-MD5 login is libcurl's, which ends the connection after a refusal: the goodbye
# is said while the connection is still whole.
@pytest.mark.parametrize("auth, mode", [(0, "plain"), (1, "plain"), (1, "starttls")],
                         ids=["PLAIN", "CRAM-MD5", "CRAM-MD5-STARTTLS"])
@pytest.mark.parametrize("protocol", [POP3, IMAP4], ids=["POP3", "IMAP"])
def test_a_refused_login_at_dovecot_says_goodbye(varnok, dovecot, protocol, auth, mode):
    box = dovecot.add_user()
    ok, text = varnok.check_get(record(box, port_of(dovecot, protocol), protocol, mode,
                                       password="Falsch-" + box.password, auth=auth))
    reason, _, conversation = failed_check_sections(text)
    assert ok == 0 and "abgelehnt" in reason, text
    goodbye = "QUIT" if protocol == POP3 else r"V\d+ LOGOUT"
    assert re.search(rf"\r\n{goodbye}\r\n", conversation), conversation
    service = "pop3" if protocol == POP3 else "imap"
    assert logged(dovecot, rf"{service}-login: .*Aborted login by logging out \(auth failed, 1 attempts.*"
                           rf"user=<{box.name}>"), dovecot.log_text()
