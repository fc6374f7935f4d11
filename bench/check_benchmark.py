"""Connection check benchmark (not a test): `varnok check-get` against a private Dovecot over POP3 and IMAP, plain
and with STARTTLS, paired with curl doing the same login and logout (NOOP after the login, nothing read), the two
in turn. Each process's user + system time comes from wait4, its peak RSS from /usr/bin/time.

    sudo /usr/bin/python3 bench/check_benchmark.py [--runs 21] [--build-dir build/default]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "varnok", "integration"))

from harness.dovecot import Dovecot  # noqa: E402
from harness.tls import make_test_pki  # noqa: E402


def timed(argv, work, env):
    report = os.path.join(work, "time")
    start = time.monotonic()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report, *argv], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, env=env)
    stderr = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"Lauf fehlgeschlagen: {' '.join(argv)}\n{stderr.decode(errors='replace')}")
    return wall, usage.ru_utime + usage.ru_stime, int(open(report).read().split()[-1]) / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()
    cli = os.path.join(args.build_dir, "tools", "varnok")
    work = tempfile.mkdtemp(prefix="varnok-bench-")
    os.chmod(work, 0o755)
    pki = make_test_pki(os.path.join(work, "pki"))
    env = dict(os.environ, SSL_CERT_FILE=pki["ca"])
    server = Dovecot(os.path.join(work, "dovecot"), cert=pki["cert"], key=pki["key"]).start()
    box = server.add_user(password="bench-secret")
    password_file = os.path.join(work, "password")
    with open(password_file, "w") as f:
        f.write("bench-secret\n")
    print("| check | varnok wall s | curl wall s | ratio (median of pairs, min–max) | varnok cpu s | curl cpu s | "
          "cpu ratio | varnok / curl peak RSS MB |")
    print("|---|---|---|---|---|---|---|---|")
    try:
        for protocol, scheme, port in (("pop3", "pop3", server.pop3), ("imap4", "imap", server.imap)):
            for starttls in (False, True):
                varnok_argv = [cli, "check-get", "--server", "127.0.0.1", "--port", str(port), "--protocol",
                               protocol, "--user", box.name, "--password-file", password_file]
                varnok_argv += ["--ssl"] if starttls else []
                curl_argv = ["curl", "-sS", "-u", f"{box.name}:bench-secret", "--request", "NOOP", "--head",
                             f"{scheme}://127.0.0.1:{port}/"]
                curl_argv += ["--ssl-reqd", "--cacert", pki["ca"]] if starttls else []
                pairs = []
                for _ in range(args.runs + 1):  # the first pair warms the caches and is not counted
                    pairs.append((timed(varnok_argv, work, env), timed(curl_argv, work, env)))
                pairs = pairs[1:]
                ratios = sorted(v[0] / c[0] for v, c in pairs)
                print(f"| {scheme}{' STARTTLS' if starttls else ''} | "
                      f"{statistics.median(v[0] for v, _ in pairs):.4f} | "
                      f"{statistics.median(c[0] for _, c in pairs):.4f} | **{statistics.median(ratios):.2f}** "
                      f"({ratios[0]:.2f}–{ratios[-1]:.2f}) | {statistics.median(v[1] for v, _ in pairs):.4f} | "
                      f"{statistics.median(c[1] for _, c in pairs):.4f} | "
                      f"{statistics.median(v[1] / c[1] for v, c in pairs):.2f} | "
                      f"{max(v[2] for v, _ in pairs):.1f} / {max(c[2] for _, c in pairs):.1f} |", flush=True)
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
