"""A mail with large attachments goes out while it is still being written: every byte arrives, and a server
that fails before, during or after the data ends the send with an error, never a hang or a crash."""
import random
import socket
import threading

import pytest

from harness.smtp_server import content_record, send_record, smtp_server  # noqa: F401

MEGABYTE = 1024 * 1024


def large_file(path, size, seed):
    generator = random.Random(seed)
    # Random bytes with line ends and lone dots in them, which must survive encoding and dot-stuffing.
    chunk = generator.randbytes(64 * 1024) + b"\r\n.\r\n.\n..\r"
    data = (chunk * (size // len(chunk) + 1))[:size]
    path.write_bytes(data)
    return data


@pytest.fixture
def big_files(tmp_path):
    return {
        "gross.bin": large_file(tmp_path / "gross.bin", 3 * MEGABYTE + 5, 1),
        "zweite.dat": large_file(tmp_path / "zweite.dat", MEGABYTE + 1, 2),
    }, tmp_path


def large_mail(directory, **fields):
    return content_record(Attachments="gross.bin; zweite.dat", AttachmentsPath=str(directory),
                          TextBody="Zeile\r\n.\r\nmit Punkt\nund LF\n", **fields)


def test_large_attachments_arrive_byte_for_byte(varnok, smtp_server, big_files):
    contents, directory = big_files
    server = smtp_server()
    assert varnok.send_mail(send_record(server), large_mail(directory)) == (1, "")
    [received] = server.messages
    assert b"\n" not in received.data.replace(b"\r\n", b"")  # CRLF line ends only
    message = received.message
    assert [(part.get_filename(), part.get_content()) for part in message.iter_attachments()] == list(contents.items())
    assert message.get_body(("plain",)).get_content().replace("\r\n", "\n") == "Zeile\n.\nmit Punkt\nund LF\n"


class MidDataDropServer:
    """Agrees to everything, takes the first part of the message after DATA and then closes the connection,
    saying `refusal` first when it is given (as a server does whose size limit the message crossed)."""

    def __init__(self, keep_bytes, refusal=None):
        self.keep_bytes = keep_bytes
        self.refusal = refusal
        self.received = 0
        self._listener = socket.create_server(("127.0.0.1", 0))
        self._listener.settimeout(10)
        self.port = self._listener.getsockname()[1]
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        try:
            connection, _ = self._listener.accept()
        except OSError:
            return
        with connection:
            connection.settimeout(10)
            connection.sendall(b"220 sink ESMTP\r\n")
            reader = connection.makefile("rb")
            for line in reader:
                verb = line[:4].upper()
                if verb == b"DATA":
                    connection.sendall(b"354 weiter\r\n")
                    while self.received < self.keep_bytes:
                        got = reader.read1(64 * 1024)
                        if not got:
                            break
                        self.received += len(got)
                    if self.refusal:
                        connection.sendall(self.refusal)
                    connection.shutdown(socket.SHUT_RDWR)
                    return
                connection.sendall(b"221 tschuess\r\n" if verb == b"QUIT" else b"250 ok\r\n")

    def stop(self):
        self._listener.close()
        self._thread.join(10)


@pytest.fixture
def mid_data_drop_server():
    server = MidDataDropServer(keep_bytes=256 * 1024)
    yield server
    server.stop()


@pytest.mark.parametrize("fault, kind, detail", [
    ("drop_data", "SmtpTerminatedException", "hat die Verbindung beendet"),
    ("reject_data", None, "554 5.6.0 Nachricht abgelehnt"),
])
def test_server_failing_around_the_data(varnok, smtp_server, big_files, fault, kind, detail):
    _, directory = big_files
    server = smtp_server(fault=fault)
    ok, err = varnok.send_mail(send_record(server), large_mail(directory))
    assert ok == 0 and detail in err
    if kind:
        assert err.startswith(kind + "\r\n")
    assert server.messages == []


def test_server_closing_in_the_middle_of_the_data(varnok, mid_data_drop_server, big_files):
    _, directory = big_files
    ok, err = varnok.send_mail(send_record(mid_data_drop_server), large_mail(directory))
    assert ok == 0
    assert err.startswith("SmtpTerminatedException\r\n") and "hat die Verbindung beendet" in err
    assert 0 < mid_data_drop_server.received < 3 * MEGABYTE


def test_a_refusal_in_the_middle_of_the_data_is_told_as_the_servers_reply(varnok, big_files):
    _, directory = big_files
    server = MidDataDropServer(keep_bytes=256 * 1024, refusal=b"552 5.3.4 Nachricht zu gross\r\n")
    try:
        ok, err = varnok.send_mail(send_record(server), large_mail(directory))
    finally:
        server.stop()
    assert (ok, err) == (0, "552 5.3.4 Nachricht zu gross")
