"""A local SMTP server (aiosmtpd, 127.0.0.1) that keeps every message it receives: in a Maildir at
DIR/Maildir (for an IMAP or POP3 server to serve later) and as DIR/eml/NNNN.eml. Runs until terminated."""
import argparse
import mailbox
import os
import signal
import socket
import threading

from aiosmtpd.controller import Controller


class Keeper:
    def __init__(self, directory):
        self.maildir = mailbox.Maildir(os.path.join(directory, "Maildir"), create=True)
        self.eml_dir = os.path.join(directory, "eml")
        os.makedirs(self.eml_dir, exist_ok=True)
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        data = envelope.original_content
        with self.lock:
            key = self.maildir.add(mailbox.MaildirMessage(data))
            number = len(os.listdir(self.eml_dir)) + 1
            path = os.path.join(self.eml_dir, f"{number:04d}.eml")
            with open(path, "wb") as f:
                f.write(data)
        print(f"kept: from {envelope.mail_from} to {', '.join(envelope.rcpt_tos)}: {path} (Maildir {key})",
              flush=True)
        return "250 OK kept"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--port", type=int, default=0, help="0: a free port")
    parser.add_argument("--port-file", help="where to write the port once the server listens")
    args = parser.parse_args()
    port = args.port or free_port()
    controller = Controller(Keeper(args.dir), hostname="127.0.0.1", port=port, data_size_limit=200 * 1024 * 1024)
    controller.start()
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write(str(port))
        os.replace(args.port_file + ".tmp", args.port_file)
    print(f"listening on 127.0.0.1:{port}", flush=True)
    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
