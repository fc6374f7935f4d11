"""The yardstick for the collection benchmark: the same steps as GetAllInfoMailSubjects, one message at a
time, with Python's poplib/imaplib and smtplib. Reads the header of each message, keeps the subjects with an
id: tag, forwards those messages unchanged when --forward-to is given (whole message fetched, one SMTP
connection each), deletes every message, and commits at the end. Prints the number of info mails found."""
import argparse
import email.header
import email.parser
import email.policy
import email.utils
import imaplib
import poplib
import re
import smtplib
import sys

INFO = re.compile(r"(^|\s)id:\s*\d*($|\s)", re.IGNORECASE)
PARSER = email.parser.BytesHeaderParser(policy=email.policy.compat32)


def subject_of(header_bytes):
    value = PARSER.parsebytes(header_bytes).get("Subject")
    if value is None:
        return None
    parts = email.header.decode_header(str(value).replace("\r\n", "").replace("\n", ""))
    return "".join(p.decode(c or "ascii", "replace") if isinstance(p, bytes) else p for p, c in parts)


def is_info(subject):
    return subject is not None and subject.strip() != "" and INFO.search(subject) is not None


class Forwarder:
    """Sends a fetched message unchanged to one address, from the address in its own From header."""

    def __init__(self, server, port, address):
        self.server, self.port, self.address = server, port, address

    def forward(self, raw):
        sender = email.utils.parseaddr(PARSER.parsebytes(raw).get("From", ""))[1]
        smtp = smtplib.SMTP(self.server, self.port, timeout=6)
        try:
            smtp.sendmail(sender, [self.address], raw)
        finally:
            smtp.close()


def collect_pop3(host, port, user, password, forwarder):
    subjects = []
    box = poplib.POP3(host, port, timeout=6)
    box.user(user)
    box.pass_(password)
    _, listing, _ = box.list()
    for line in listing:
        number = int(line.split()[0])
        _, lines, _ = box.top(number, 0)
        subject = subject_of(b"\r\n".join(lines) + b"\r\n\r\n")
        if is_info(subject):
            subjects.append(subject)
            if forwarder:
                _, whole, _ = box.retr(number)
                forwarder.forward(b"\r\n".join(whole) + b"\r\n")
        box.dele(number)
    box.quit()
    return subjects


def collect_imap(host, port, user, password, forwarder):
    subjects = []
    box = imaplib.IMAP4(host, port, timeout=6)
    box.login(user, password)
    box.select("INBOX")
    _, data = box.uid("SEARCH", "ALL")
    for uid in data[0].split():
        _, fetched = box.uid("FETCH", uid, "(BODY.PEEK[HEADER])")
        subject = subject_of(fetched[0][1])
        if is_info(subject):
            subjects.append(subject)
            if forwarder:
                _, whole = box.uid("FETCH", uid, "(BODY.PEEK[])")
                forwarder.forward(whole[0][1])
        box.uid("STORE", uid, "+FLAGS.SILENT", r"(\Deleted)")
    box.expunge()
    box.logout()
    return subjects


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--protocol", choices=["pop3", "imap4"], required=True)
    parser.add_argument("--server", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password-file", required=True)
    parser.add_argument("--forward-to")
    parser.add_argument("--smtp-server", default="127.0.0.1")
    parser.add_argument("--smtp-port", type=int, default=25)
    args = parser.parse_args()
    with open(args.password_file) as f:
        password = f.read().strip()
    forwarder = Forwarder(args.smtp_server, args.smtp_port, args.forward_to) if args.forward_to else None
    collect = collect_pop3 if args.protocol == "pop3" else collect_imap
    subjects = collect(args.server, args.port, args.user, password, forwarder)
    print(len(subjects))
    return 0


if __name__ == "__main__":
    sys.exit(main())
