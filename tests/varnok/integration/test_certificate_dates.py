"""A server certificate outside its dates is named as such: an expired one and one not valid yet each get
their own German text, on a send and on a send check. The certificates are throw-away ones, signed by the test
CA, so that the dates are the only fault."""
import datetime
import ipaddress
import os

import pytest
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

from harness.host import MailServerParamsSend, make_record
from harness.smtp_server import SmtpServer, content_record

NOW = datetime.datetime.now(datetime.timezone.utc)
DAY = datetime.timedelta(days=1)


def dated_certificate(pki, directory, name, not_before, not_after):
    """A server certificate for 127.0.0.1 from the test CA, valid only from not_before to not_after."""
    ca_dir = os.path.dirname(pki["ca"])
    with open(os.path.join(ca_dir, "ca.key"), "rb") as f:
        ca_key = serialization.load_pem_private_key(f.read(), password=None)
    with open(pki["ca"], "rb") as f:
        ca = x509.load_pem_x509_certificate(f.read())
    key = ec.generate_private_key(ec.SECP256R1())
    certificate = (
        x509.CertificateBuilder()
        .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "localhost")]))
        .issuer_name(ca.subject)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(not_before)
        .not_valid_after(not_after)
        .add_extension(x509.SubjectAlternativeName([x509.DNSName("localhost"),
                                                    x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), False)
        .add_extension(x509.BasicConstraints(ca=False, path_length=None), True)
        .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), False)
        .sign(ca_key, hashes.SHA256())
    )
    paths = {"cert": os.path.join(directory, f"{name}.crt"), "key": os.path.join(directory, f"{name}.key")}
    with open(paths["cert"], "wb") as f:
        f.write(certificate.public_bytes(serialization.Encoding.PEM))
    with open(paths["key"], "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    return paths


@pytest.mark.parametrize("not_before, not_after, problem", [
    (NOW - 10 * DAY, NOW - DAY, "das Zertifikat des Servers ist abgelaufen"),
    (NOW + DAY, NOW + 10 * DAY, "das Zertifikat des Servers ist noch nicht gültig"),
], ids=["expired", "not-yet-valid"])
def test_a_certificate_outside_its_dates_is_named(varnok, pki, tmp_path, not_before, not_after, problem):
    dated = dated_certificate(pki, str(tmp_path), "dated", not_before, not_after)
    # STARTTLS: implicit TLS is for port 465 only.
    server = SmtpServer({**pki, **dated}, mode="starttls").start()
    record = make_record(MailServerParamsSend, Server="127.0.0.1", Port=server.port, UseSSL=True)
    text = f"Keine sichere Verbindung zum Server 127.0.0.1:{server.port} möglich: {problem}"
    try:
        ok, sent = varnok.send_mail(record, content_record())
        checked_ok, checked = varnok.check_send(record)
    finally:
        server.stop()

    assert ok == 0 and sent.startswith(f"SocketException\r\n{text}\r\n")
    assert checked_ok == 0 and text in checked
    assert server.messages == []
