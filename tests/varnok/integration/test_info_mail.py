"""Collecting info mails through the GetAllInfoMailSubjects export, against a real Dovecot (POP3 and IMAP) and a
real aiosmtpd for the forwards. What the servers hold and received afterwards is the evidence."""
import ctypes
import imaplib
import os
import socket
import threading

import pytest
from aiosmtpd.controller import Controller

from harness.dovecot import _mail_owner, dovecot, mailbox  # noqa: F401  (fixtures)
from harness.host import MailServerParamsGet, MailServerParamsSend, make_record
from harness.mailbox_seed import ENCODED, INFO_TABLE, Subject, fetch_counters, message_bytes, remaining, seed, \
    seed_number
from harness.ports import free_port
from harness.smtp_server import silent_server, smtp_server  # noqa: F401  (fixtures)

PROTOCOLS = {"pop3": 0, "imap4": 1}
FORWARD_TO = "weiter@example.test"
FORWARD_FAILED = "Fehler beim Weiterleiten der Email\r\n"
# The process's own free: the one a preloaded sanitizer runtime replaces.
libc = ctypes.CDLL(None)
libc.free.argtypes = [ctypes.c_void_p]


# --- servers ----------------------------------------------------------------------------------------------

@pytest.fixture(params=list(PROTOCOLS))
def protocol(request):
    return request.param


class ForwardSink:
    """aiosmtpd that refuses after DATA only the messages whose seed number is listed in `refuse`, and ends the
    connection instead of answering for those in `drop`, so that one forward of a run fails and another goes
    through. Counts the connections (greetings) and the RSETs it saw."""

    def __init__(self):
        self.received = []
        self.refuse = set()
        self.drop = set()
        self.close_after = set()  # taken, then the connection ends: an idle connection the server let go
        self.pipelining = False
        self.greetings = 0
        self.resets = 0

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        self.greetings += 1
        session.host_name = hostname
        if self.pipelining:
            responses.insert(len(responses) - 1, "250-PIPELINING")
        return responses

    async def handle_RSET(self, server, session, envelope):
        self.resets += 1
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if seed_number(envelope.original_content) in self.drop:
            server.transport.close()
            return "421 4.4.2 weg"
        if seed_number(envelope.original_content) in self.refuse:
            return "554 5.6.0 Nachricht abgelehnt"
        self.received.append(envelope)
        if seed_number(envelope.original_content) in self.close_after:
            await server.push("250 OK")
            server.transport.close()
        return "250 OK"

    def seeds(self):
        return [seed_number(e.original_content) for e in self.received]


@pytest.fixture
def picky_smtp():
    sink = ForwardSink()
    controller = Controller(sink, hostname="127.0.0.1", port=free_port(), decode_data=False)
    controller.start()
    sink.port = controller.port
    yield sink
    controller.stop()


# --- calling the export ------------------------------------------------------------------------------------

def receive_record(dovecot, mailbox, protocol, port=None, password=None):
    return make_record(MailServerParamsGet, Server="127.0.0.1", User=mailbox.name,
                       Password=password or mailbox.password,
                       Port=port or (dovecot.pop3 if protocol == "pop3" else dovecot.imap),
                       Protocol=PROTOCOLS[protocol], UseSSL=False, AuthType=0)


def send_record(port, server="127.0.0.1"):
    return make_record(MailServerParamsSend, Server=server, Port=port, UseSSL=False, UseAuthentication=False)


def collect(varnok, get, send=None, max_mails=0, forward=False, address=FORWARD_TO):
    return varnok.info_mail_subjects(get, send, max_mails, forward, address)


def info_subjects(seeded):
    return [s.subject.decoded for s in seeded if s.subject.info_mail]


def whole_messages_fetched(dovecot, mailbox, protocol):
    counters = fetch_counters(dovecot, mailbox.name)
    return counters["retr"] if protocol == "pop3" else counters["body_count"]


# --- subjects, order, deletion -----------------------------------------------------------------------------

def test_hands_out_info_subjects_in_mailbox_order_and_deletes_every_message(varnok, dovecot, mailbox, protocol):
    duplicate = Subject("Bericht id: 42", "Bericht id: 42", True)
    seeded = seed(mailbox, INFO_TABLE + ENCODED + [duplicate])

    count, subjects, err = collect(varnok, receive_record(dovecot, mailbox, protocol))

    expected = info_subjects(seeded)
    assert (count, subjects, err) == (len(expected), expected, "")
    assert subjects.count("Bericht id: 42") == 2
    assert remaining(mailbox) == []
    # Headers alone crossed the wire.
    assert whole_messages_fetched(dovecot, mailbox, protocol) == 0


@pytest.mark.parametrize("limit, examined", [(3, 3), (1, 1), (10, 10), (25, 10), (0, 10), (-7, 10)])
def test_limit_examines_and_deletes_the_first_messages_only(varnok, dovecot, mailbox, protocol, limit, examined):
    subjects = [Subject(f"Bericht id:{n}", f"Bericht id:{n}", True) if n % 2 == 0 else
                Subject(f"Monatsbericht {n}", f"Monatsbericht {n}", False) for n in range(10)]
    seeded = seed(mailbox, subjects)

    count, handed_out, err = collect(varnok, receive_record(dovecot, mailbox, protocol), max_mails=limit)

    assert (count, handed_out, err) == (len(info_subjects(seeded[:examined])), info_subjects(seeded[:examined]), "")
    assert remaining(mailbox) == list(range(examined, 10))


def test_large_mailbox_is_collected_whole(varnok, dovecot, mailbox, protocol):
    # Beyond what fits in one of libcurl's default reply lines (the IMAP listing is one line) and beyond its
    # limit for the reply lines of one command (an expunge answers with a line per message).
    subjects = [Subject(f"Bericht id:{n}", f"Bericht id:{n}", True) if n % 10 == 0 else
                Subject(f"Lagerbestand {n}", f"Lagerbestand {n}", False) for n in range(6000)]
    seeded = seed(mailbox, subjects)

    count, handed_out, err = collect(varnok, receive_record(dovecot, mailbox, protocol))

    assert (count, handed_out, err) == (600, info_subjects(seeded), "")
    assert remaining(mailbox) == []


def test_imap_listing_beyond_the_limit_of_reply_lines_is_collected_whole(varnok, dovecot, mailbox):
    # The IMAP listing is one untagged line. With ten-digit UIDs, as a mailbox that has seen many messages
    # comes to, 30,000 messages make it 330 KB: beyond the 300 KiB that hold for the other replies' lines.
    uidlist = os.path.join(mailbox.maildir, "dovecot-uidlist")
    with open(uidlist, "w") as f:
        f.write("3 V1766000000 N4000000000\n")
    os.chown(uidlist, *_mail_owner())
    subjects = [Subject(f"Bericht id:{n}", f"Bericht id:{n}", True) if n % 1000 == 0 else
                Subject(f"Lagerbestand {n}", f"Lagerbestand {n}", False) for n in range(30000)]
    seeded = seed(mailbox, subjects)
    # Dovecot indexes a new Maildir at its first opening: for 30,000 messages on a busy machine that takes
    # longer than the 6 s the client waits for an answer. A mail client has opened such a mailbox before.
    other = imaplib.IMAP4("127.0.0.1", dovecot.imap)
    other.login(mailbox.name, mailbox.password)
    other.select("INBOX", readonly=True)
    other.logout()

    count, handed_out, err = collect(varnok, receive_record(dovecot, mailbox, "imap4"))

    assert (count, handed_out, err) == (30, info_subjects(seeded), "")
    assert remaining(mailbox) == []


def test_imap_deletes_only_what_it_examined_though_another_client_flagged_more(varnok, dovecot, mailbox):
    # Dovecot offers UIDPLUS: the examined UIDs are expunged alone, and no CLOSE expunges the rest.
    seed(mailbox, [Subject(f"Lagerbestand {n}", f"Lagerbestand {n}", False) for n in range(5)])
    other = imaplib.IMAP4("127.0.0.1", dovecot.imap)
    other.login(mailbox.name, mailbox.password)
    other.select("INBOX")
    other.store("5", "+FLAGS", "(\\Deleted)")
    other.logout()

    assert collect(varnok, receive_record(dovecot, mailbox, "imap4"), max_mails=3) == (0, [], "")

    assert remaining(mailbox) == [3, 4]


def flag_deleted_by_another_client(port, box, sequence):
    other = imaplib.IMAP4("127.0.0.1", port)
    other.login(box.name, box.password)
    other.select("INBOX")
    other.store(sequence, "+FLAGS", "(\\Deleted)")
    other.logout()


def test_imap_leaves_an_info_mail_another_client_flagged_deleted_alone(varnok, dovecot, mailbox, smtp_server):
    # Another client's deletion: not counted, not forwarded, not expunged; the other client may still take it back.
    smtp = smtp_server()
    seeded = seed(mailbox, INFO_TABLE[:3])
    flag_deleted_by_another_client(dovecot.imap, mailbox, "2")

    count, subjects, err = collect(varnok, receive_record(dovecot, mailbox, "imap4"), send_record(smtp.port),
                                   forward=True)

    assert (count, subjects, err) == (2, info_subjects([seeded[0], seeded[2]]), "")
    assert [seed_number(m.data) for m in smtp.messages] == [0, 2]
    assert remaining(mailbox) == [1]
    assert ["T" in flags for flags in mailbox.flags().values()] == [True]


def test_mail_stored_with_lf_line_ends_is_forwarded_whole(varnok, dovecot, mailbox, protocol, smtp_server):
    # The server counts its sizes one way and hands the mail out with CR LF: no message is taken for cut short.
    smtp = smtp_server()
    raws = [message_bytes(n, f"Bericht id: {n}", body_size=size) for n, size in enumerate([0, 3000, 200000])]
    for raw in raws:
        mailbox.deliver(raw.replace(b"\r\n", b"\n"))

    count, subjects, err = collect(varnok, receive_record(dovecot, mailbox, protocol), send_record(smtp.port),
                                   forward=True)

    assert (count, err) == (3, "")
    assert [m.data for m in smtp.messages] == raws
    assert remaining(mailbox) == []


def test_imap_fetches_each_header_once(varnok, dovecot, mailbox):
    # Seven headers in one window: none of them also alone, before it or after it.
    seeded = seed(mailbox, INFO_TABLE[:7])

    count, _, err = collect(varnok, receive_record(dovecot, mailbox, "imap4"))

    assert (count, err) == (len(info_subjects(seeded)), "")
    assert fetch_counters(dovecot, mailbox.name)["hdr_count"] == 7


def test_a_bare_carriage_return_in_a_subject_reads_as_white_space(varnok, dovecot, mailbox, protocol):
    # Dropped, the CR would join "x" and "id:5" into no info mail, deleted with the rest.
    seed(mailbox, [Subject("x\rid:5", "x id:5", True), Subject("id:12\rx", "id:12 x", True)])

    assert collect(varnok, receive_record(dovecot, mailbox, protocol)) == (2, ["x id:5", "id:12 x"], "")
    assert remaining(mailbox) == []


def test_empty_mailbox_gives_no_subjects(varnok, dovecot, mailbox, protocol):
    assert collect(varnok, receive_record(dovecot, mailbox, protocol)) == (0, [], "")


# --- forwarding ----------------------------------------------------------------------------------------------

def test_forwards_each_info_mail_unchanged(varnok, dovecot, mailbox, protocol, smtp_server):
    smtp = smtp_server()
    seeded = seed(mailbox, [INFO_TABLE[0], INFO_TABLE[5], ENCODED[0], INFO_TABLE[11], ENCODED[1]])

    count, subjects, err = collect(varnok, receive_record(dovecot, mailbox, protocol), send_record(smtp.port),
                                   forward=True)

    infos = [s for s in seeded if s.subject.info_mail]
    assert (count, subjects, err) == (len(infos), info_subjects(seeded), "")
    assert [m.data for m in smtp.messages] == [s.raw for s in infos]
    for received in smtp.messages:
        assert received.rcpt_tos == [FORWARD_TO]
        # No login, so the null sender: the mail's own From is not ours to claim.
        assert received.mail_from == "<>"
        assert received.message["X-Seed"] is not None
    assert remaining(mailbox) == []
    # Only the info mails were fetched whole.
    assert whole_messages_fetched(dovecot, mailbox, protocol) == len(infos)


@pytest.mark.parametrize("refused, error_tail", [
    pytest.param({0}, "", id="failed-first-then-success"),
    pytest.param({1}, "SmtpServerException", id="success-then-failed-last"),
    pytest.param({0, 1}, "SmtpServerException", id="all-failed"),
])
def test_error_text_follows_the_latest_forward_once_one_failed(varnok, dovecot, mailbox, protocol, picky_smtp,
                                                               refused, error_tail):
    smtp = picky_smtp
    smtp.refuse = refused
    seeded = seed(mailbox, [INFO_TABLE[0], INFO_TABLE[1], INFO_TABLE[5]])

    count, subjects, err = collect(varnok, receive_record(dovecot, mailbox, protocol), send_record(smtp.port),
                                   forward=True)

    assert (count, subjects) == (2, info_subjects(seeded))
    assert err.startswith(FORWARD_FAILED)
    tail = err[len(FORWARD_FAILED):]
    if error_tail:
        assert tail.startswith(error_tail) and "Nachricht abgelehnt" in tail
    else:
        assert tail == ""
    assert smtp.seeds() == [n for n in (0, 1) if n not in refused]
    assert remaining(mailbox) == []


@pytest.mark.parametrize("failure, error_tail", [
    pytest.param("refuse", "SmtpServerException\r\nDer Server 127.0.0.1:{port} hat mit einem Fehler geantwortet: "
                 "554 5.6.0 Nachricht abgelehnt", id="refused"),
    pytest.param("drop", "SmtpTerminatedException\r\nDer Server 127.0.0.1:{port} hat die Verbindung beendet", id="dropped"),
])
def test_forwards_share_one_connection_and_a_failing_one_in_the_middle_fails_alone(
        varnok, dovecot, mailbox, protocol, picky_smtp, failure, error_tail):
    smtp = picky_smtp
    # Four info mails (seeds 0, 1, 2, 4); the second fails, refused or with the connection ended.
    getattr(smtp, failure).add(1)
    seeded = seed(mailbox, [INFO_TABLE[0], INFO_TABLE[1], INFO_TABLE[2], INFO_TABLE[5], INFO_TABLE[3]])
    infos = info_subjects(seeded)

    count, subjects, err = collect(varnok, receive_record(dovecot, mailbox, protocol), send_record(smtp.port),
                                   forward=True)

    # As when every forward had a connection of its own: every subject, the later forwards delivered, and the
    # error text of the latest forward ("" after a success) behind the prefix.
    assert (count, subjects, err) == (len(infos), infos, FORWARD_FAILED)
    assert smtp.seeds() == [0, 2, 4]
    assert remaining(mailbox) == []
    # One connection for the forwards, RSET between them; one more after the one that broke.
    assert smtp.greetings == (1 if failure == "refuse" else 2)
    assert smtp.resets == (3 if failure == "refuse" else 2)

    # The failing forward last: its own text stands behind the prefix.
    seeded = seed(mailbox, [INFO_TABLE[0], INFO_TABLE[1]])
    count, subjects, err = collect(varnok, receive_record(dovecot, mailbox, protocol), send_record(smtp.port),
                                   forward=True)
    assert (count, subjects) == (2, info_subjects(seeded))
    assert err.startswith(FORWARD_FAILED + error_tail.format(port=smtp.port))


@pytest.mark.parametrize("pipelining", [False, True], ids=["one-by-one", "pipelined"])
def test_a_connection_the_server_ended_between_forwards_is_opened_again(varnok, dovecot, mailbox, protocol,
                                                                        picky_smtp, pipelining):
    smtp = picky_smtp
    smtp.pipelining = pipelining
    smtp.close_after = {0, 2}
    seeded = seed(mailbox, [INFO_TABLE[0], INFO_TABLE[1], INFO_TABLE[2], INFO_TABLE[3]])

    count, subjects, err = collect(varnok, receive_record(dovecot, mailbox, protocol), send_record(smtp.port),
                                   forward=True)

    assert (count, subjects, err) == (4, info_subjects(seeded), "")
    assert smtp.seeds() == [0, 1, 2, 3]
    # A new connection after each one the server ended; RSET on the one it kept.
    assert smtp.greetings == 3


@pytest.mark.parametrize("send, error_tail", [
    pytest.param(make_record(MailServerParamsSend, Port=25), "DoSendMail: MailServer ist nicht angegeben",
                 id="no-server"),
    pytest.param(make_record(MailServerParamsSend, Server="", Port=25), "DoSendMail: MailServer ist nicht angegeben",
                 id="empty-server"),
    pytest.param("closed-port", "SocketException", id="closed-port"),
])
def test_every_forward_failing_still_hands_out_and_deletes(varnok, dovecot, mailbox, protocol, send, error_tail):
    if send == "closed-port":
        send = send_record(free_port())
    seeded = seed(mailbox, [INFO_TABLE[0], INFO_TABLE[6], INFO_TABLE[2]])

    count, subjects, err = collect(varnok, receive_record(dovecot, mailbox, protocol), send, forward=True)

    assert (count, subjects) == (2, info_subjects(seeded))
    assert err.startswith(FORWARD_FAILED + error_tail)
    assert remaining(mailbox) == []


def test_forwarding_without_send_record_reads_and_deletes_nothing(varnok, dovecot, mailbox, protocol):
    seed(mailbox, INFO_TABLE[:4])

    result = collect(varnok, receive_record(dovecot, mailbox, protocol), None, forward=True)

    assert result == (-1, [], "GetAllInfoMailSubjects: Mailforwarding angebeben, aber MailServerParamsSend ist null")
    assert remaining(mailbox) == [0, 1, 2, 3]


def test_send_record_is_not_read_without_forwarding(varnok, dovecot, mailbox, protocol):
    seeded = seed(mailbox, INFO_TABLE[:3])
    # Reading this pointer would crash the test run.
    unreadable = ctypes.cast(ctypes.c_void_p(16), ctypes.POINTER(MailServerParamsSend))
    err = ctypes.c_void_p()
    array = ctypes.c_void_p()
    get = receive_record(dovecot, mailbox, protocol)

    count = varnok.lib.GetAllInfoMailSubjects(ctypes.byref(get), unreadable, 0, 0, b"x", ctypes.byref(array),
                                              ctypes.byref(err))

    assert count == len(info_subjects(seeded))
    assert ctypes.string_at(err.value) == b""
    elements = ctypes.cast(array.value, ctypes.POINTER(ctypes.c_void_p))
    for i in range(count):
        libc.free(elements[i])
    libc.free(array.value)
    libc.free(err.value)
    assert remaining(mailbox) == []


# --- failures ------------------------------------------------------------------------------------------------

def test_absent_receive_record(varnok):
    assert collect(varnok, None) == (-1, [], "GetAllInfoMailSubjects: MailServerParamsGet ist null")


@pytest.mark.parametrize("fault, prefix", [
    pytest.param("wrong-password", "GetAllInfoMailSubjects: Fehler beim Abholen der Mails:\r\n\r\n", id="refused"),
    pytest.param("closed-port", "GetAllInfoMailSubjects: Socket Fehler\r\n\r\n: ", id="socket"),
    pytest.param("silent-server", "GetAllInfoMailSubjects: Socket Fehler\r\n\r\n: ", id="time-out"),
    pytest.param("unknown-protocol", "GetAllInfoMailSubjects: Fehler:\r\n\r\n", id="other"),
])
def test_failure_texts_by_kind_and_mailbox_untouched(request, varnok, dovecot, mailbox, protocol, fault, prefix):
    seed(mailbox, INFO_TABLE[:3])
    get = receive_record(dovecot, mailbox, protocol)
    if fault == "wrong-password":
        get = receive_record(dovecot, mailbox, protocol, password="falsch-" + mailbox.password)
    elif fault == "closed-port":
        get = receive_record(dovecot, mailbox, protocol, port=free_port())
    elif fault == "silent-server":
        # Accepts and never greets: the call comes back after the time-out of 6 seconds without progress.
        get = receive_record(dovecot, mailbox, protocol, port=request.getfixturevalue("silent_server").port)
    else:
        get.Protocol = 7

    count, subjects, err = collect(varnok, get)

    assert (count, subjects) == (-1, [])
    assert err.startswith(prefix) and len(err) > len(prefix)
    # The failure message alone follows the prefix, not the kind-and-place description.
    assert "Exception" not in err[len(prefix):].splitlines()[0]
    assert mailbox.password not in err
    assert remaining(mailbox) == [0, 1, 2]


class FaultyProxy:
    """Relays clients to the server and, on the first connection, spoils the header request number `fault_at`:
    "drop" cuts both sides there, "refuse" turns it into a command the server refuses. Either way some messages
    were examined and deleted before. hide_pipelining: the server's POP3 capabilities reach the client without
    PIPELINING, so the client asks one command at a time."""

    def __init__(self, target_port, fault_at, fault, hide_pipelining=False, spoiled=None):
        """spoiled: the command (b"DELE ") whose request number `fault_at` is spoiled instead of a header's."""
        self.target_port, self.fault_at, self.fault = target_port, fault_at, fault
        self.hide_pipelining, self.spoiled = hide_pipelining, spoiled
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.header_requests = 0
        self.connections = 0
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _spoil(self, line):
        if self.fault == "drop":
            return None
        tag = b"" if line.upper().startswith((b"TOP ", b"DELE ")) else line.split(b" ", 1)[0] + b" "
        return tag + b"XBAD\r\n"

    def _relay_commands(self, client, upstream):
        pending = b""
        while True:
            data = client.recv(65536)
            if not data:
                return
            pending += data
            while b"\r\n" in pending:
                line, pending = pending.split(b"\r\n", 1)
                line += b"\r\n"
                if self.spoiled is not None:
                    counted = line.upper().startswith(self.spoiled)
                else:
                    counted = line.upper().startswith(b"TOP ") or b"HEADER]" in line.upper()
                if counted:
                    self.header_requests += 1
                    if self.header_requests == self.fault_at:
                        line = self._spoil(line)
                        if line is None:
                            return
                upstream.sendall(line)

    def _serve(self):
        # Later connections are relayed unspoilt: a client that came back to commit would succeed.
        self.listener.settimeout(30)
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            self.connections += 1
            threading.Thread(target=self._relay, args=(client, self.connections == 1), daemon=True).start()

    def _relay(self, client, spoil):
        upstream = socket.create_connection(("127.0.0.1", self.target_port))
        pump = self._pump_hiding_pipelining if self.hide_pipelining else self._pump
        back = threading.Thread(target=pump, args=(upstream, client), daemon=True)
        back.start()
        try:
            if spoil:
                self._relay_commands(client, upstream)
            else:
                self._pump(client, upstream)
        except OSError:
            pass
        for s in (client, upstream):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()
        back.join(5)

    @staticmethod
    def _pump(source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                sink.sendall(data)
        except OSError:
            pass

    @staticmethod
    def _pump_hiding_pipelining(source, sink):
        pending = b""
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                pending += data
                lines = pending.split(b"\r\n")
                pending = lines.pop()
                sink.sendall(b"".join(line + b"\r\n" for line in lines if line.upper() != b"PIPELINING"))
        except OSError:
            pass

    def close(self):
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        self.thread.join(10)


@pytest.mark.parametrize("fault, prefix", [
    pytest.param("drop", "GetAllInfoMailSubjects: Socket Fehler\r\n\r\n: ", id="connection-drops"),
    pytest.param("refuse", "GetAllInfoMailSubjects: Fehler beim Abholen der Mails:\r\n\r\n", id="server-refuses"),
])
@pytest.mark.parametrize("forward", [False, True], ids=["collect", "collect-and-forward"])
@pytest.mark.parametrize("batch", ["offered", "hidden"], ids=["pipelining", "one-by-one"])
def test_failure_mid_run_keeps_every_message(varnok, dovecot, mailbox, protocol, smtp_server, forward, fault, prefix,
                                             batch):
    if protocol != "pop3" and batch == "hidden":
        pytest.skip("PIPELINING is a POP3 capability")
    pipelined = protocol == "pop3" and batch == "offered"
    smtp = smtp_server()
    seed(mailbox, [INFO_TABLE[0], INFO_TABLE[1], INFO_TABLE[5], INFO_TABLE[2], INFO_TABLE[3]])
    target = dovecot.pop3 if protocol == "pop3" else dovecot.imap
    # IMAP asks for the headers of all five in one command: the fault is in that one.
    fault_at = 4 if protocol == "pop3" else 1
    proxy = FaultyProxy(target, fault_at=fault_at, fault=fault, hide_pipelining=batch == "hidden")
    try:
        count, subjects, err = collect(varnok, receive_record(dovecot, mailbox, protocol, port=proxy.port),
                                       send_record(smtp.port), forward=forward)
    finally:
        proxy.close()

    # The fault came where it was meant to, on the one connection of the run; pipelined, every header was
    # asked for in one window.
    assert (proxy.connections, proxy.header_requests) == (1, 5 if pipelined and fault == "refuse" else fault_at)
    assert (count, subjects) == (-1, [])
    assert err.startswith(prefix) and len(err) > len(prefix)
    # Nothing committed after the failure: the server keeps every message.
    assert remaining(mailbox) == [0, 1, 2, 3, 4]
    # Forwards made before the failure stay sent. Pipelined, a cut connection may also have lost the replies
    # before the cut, and with them the forwards that needed the connection afterwards.
    forwarded = [seed_number(m.data) for m in smtp.messages]
    if not forward or protocol != "pop3":
        assert forwarded == []
    elif pipelined and fault == "drop":
        assert forwarded in ([], [0], [0, 1])
    else:
        assert forwarded == [0, 1]


@pytest.mark.parametrize("batch", ["offered", "hidden"], ids=["pipelining", "one-by-one"])
def test_refused_deletion_deletes_nothing(varnok, dovecot, mailbox, batch):
    seed(mailbox, INFO_TABLE[:5])
    proxy = FaultyProxy(dovecot.pop3, fault_at=3, fault="refuse", hide_pipelining=batch == "hidden",
                        spoiled=b"DELE ")
    try:
        count, subjects, err = collect(varnok, receive_record(dovecot, mailbox, "pop3", port=proxy.port))
    finally:
        proxy.close()

    assert (proxy.connections, proxy.header_requests) == (1, 5 if batch == "offered" else 3)
    assert (count, subjects) == (-1, [])
    assert err.startswith("GetAllInfoMailSubjects: Fehler beim Abholen der Mails:\r\n\r\n")
    # The refusal came before QUIT, which alone makes the server delete.
    assert remaining(mailbox) == [0, 1, 2, 3, 4]
