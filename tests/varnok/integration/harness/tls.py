"""A throw-away CA and a server certificate for 127.0.0.1, 127.0.0.2 and localhost, made with the openssl tool."""
import os
import subprocess


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_test_pki(directory):
    """Returns paths: ca (trust this), cert and key (serve these), rogue_cert/rogue_key (signed by another CA)."""
    os.makedirs(directory, exist_ok=True)
    paths = {}
    for prefix in ("", "rogue_"):
        ca_key, ca_crt = f"{prefix}ca.key", f"{prefix}ca.crt"
        _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", f"/CN=Varnok {prefix}test CA",
                 "-keyout", ca_key, "-out", ca_crt, "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=directory)
        key, csr, crt = f"{prefix}server.key", f"{prefix}server.csr", f"{prefix}server.crt"
        _openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout", key, "-out", csr,
                 cwd=directory)
        ext = os.path.join(directory, f"{prefix}san.ext")
        with open(ext, "w") as f:
            f.write("subjectAltName=DNS:localhost,IP:127.0.0.1,IP:127.0.0.2\nbasicConstraints=CA:FALSE\n"
                    "extendedKeyUsage=serverAuth\n")
        _openssl("x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial", "-days", "2",
                 "-extfile", ext, "-out", crt, cwd=directory)
        paths[f"{prefix}ca"] = os.path.join(directory, ca_crt)
        paths[f"{prefix}cert"] = os.path.join(directory, crt)
        paths[f"{prefix}key"] = os.path.join(directory, key)
    return paths
