"""Collection benchmark (not a test): a mailbox of many messages, some of them info mails, collected and
deleted over POP3 and over IMAP on loopback by `varnok info-mails` and, side by side, by a Python script
doing the same steps one message at a time (bench/reference_collect.py). Reports wall time, peak memory
(max RSS of each program) and the bytes the server sent, from Dovecot's own logout counters.

    sudo /usr/bin/python3 bench/collect_benchmark.py [--build-dir build/default] [--messages 2000]
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "varnok", "integration"))

from harness.dovecot import Dovecot  # noqa: E402
from harness.mailbox_seed import Subject, remaining, seed  # noqa: E402

COUNTERS = "in=%i out=%o"


class CountingDovecot(Dovecot):
    """The test Dovecot, logging the bytes of every session when it ends."""

    def _config(self):
        return super()._config() + (
            f"pop3_logout_format = {COUNTERS} top=%t/%p retr=%r/%b del=%d/%m\n"
            f"imap_logout_format = {COUNTERS} deleted=%{{deleted}} expunged=%{{expunged}} "
            "hdr_count=%{fetch_hdr_count} hdr_bytes=%{fetch_hdr_bytes} "
            "body_count=%{fetch_body_count} body_bytes=%{fetch_body_bytes}\n")

    def session_counters(self, user, timeout=10.0):
        pattern = re.compile(r"\((?P<user>[^)]+)\).*?in=(?P<in>\d+) out=(?P<out>\d+)(?P<rest>.*)")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in reversed(self.log_text().splitlines()):
                m = pattern.search(line)
                if m and m.group("user") == user:
                    return int(m.group("in")), int(m.group("out")), m.group("rest").strip()
            time.sleep(0.1)
        return None, None, ""


def subjects(count, info_every):
    out = []
    for n in range(count):
        if n % info_every == 0:
            out.append(Subject(f"Bericht id: {n}", f"Bericht id: {n}", True))
        else:
            out.append(Subject(f"Monatsbericht Nummer {n}", f"Monatsbericht Nummer {n}", False))
    return out


def measure_child(argv):
    """Runs argv in a fresh child so that RUSAGE_CHILDREN reports this program's peak alone."""
    code = (
        "import resource,subprocess,sys,time,json\n"
        "t=time.monotonic();p=subprocess.run(sys.argv[1:],capture_output=True);w=time.monotonic()-t\n"
        "r=resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss\n"
        "sys.stdout.write(json.dumps({'wall':w,'rc':p.returncode,'rss':r,'out':p.stdout.decode(),"
        "'err':p.stderr.decode()}))\n")
    done = subprocess.run([sys.executable, "-c", code, *argv], capture_output=True, check=True)
    return json.loads(done.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--messages", type=int, default=2000)
    parser.add_argument("--size", type=int, default=20 * 1024, help="bytes per message")
    parser.add_argument("--info-every", type=int, default=10)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    cli = os.path.join(args.build_dir, "tools", "varnok")
    if not os.path.exists(cli):
        sys.exit(f"{cli} fehlt: erst bauen")
    work = tempfile.mkdtemp(prefix="varnok-bench-")
    os.chmod(work, 0o755)
    server = CountingDovecot(os.path.join(work, "dovecot")).start()
    password_file = os.path.join(work, "password")
    with open(password_file, "w") as f:
        f.write("bench-secret\n")
    table = subjects(args.messages, args.info_every)
    expected = sum(1 for s in table if s.info_mail)
    rows = []
    try:
        for protocol, port in (("pop3", server.pop3), ("imap4", server.imap)):
            for run in range(args.runs):
                for name in ("varnok", "python"):
                    box = server.add_user(password="bench-secret")
                    seed(box, table, body_size=args.size - 300)
                    if name == "varnok":
                        argv = [cli, "info-mails", "--server", "127.0.0.1", "--port", str(port), "--protocol",
                                protocol, "--user", box.name, "--password-file", password_file]
                    else:
                        argv = [sys.executable, os.path.join(HERE, "reference_collect.py"), "--protocol", protocol,
                                "--port", str(port), "--user", box.name, "--password-file", password_file]
                    result = measure_child(argv)
                    found = (len(result["out"].splitlines()) if name == "varnok"
                             else int(result["out"].strip() or -1))
                    left = len(remaining(box))
                    bytes_in, bytes_out, rest = server.session_counters(box.name)
                    ok = result["rc"] == 0 and found == expected and left == 0
                    rows.append((protocol, run, name, result["wall"], result["rss"], bytes_out, rest, ok,
                                 result["err"].strip()))
                    shutil.rmtree(box.maildir, ignore_errors=True)
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)

    print(f"{args.messages} messages of {args.size} bytes, {expected} info mails; loopback; {args.runs} runs\n")
    print("| protocol | program | wall s (median) | peak RSS MB (median) | bytes from server | all right |")
    print("|---|---|---|---|---|---|")
    summary = {}
    for protocol in ("pop3", "imap4"):
        for name in ("varnok", "python"):
            mine = [r for r in rows if r[0] == protocol and r[2] == name]
            walls = sorted(r[3] for r in mine)
            rss = sorted(r[4] for r in mine)
            wall, peak = walls[len(walls) // 2], rss[len(rss) // 2] / 1024
            summary[(protocol, name)] = wall
            print(f"| {protocol} | {name} | {wall:.2f} | {peak:.1f} | {mine[0][5]} | "
                  f"{'yes' if all(r[7] for r in mine) else 'NO: ' + mine[0][8][:80]} |")
    print()
    for protocol in ("pop3", "imap4"):
        ratio = summary[(protocol, "varnok")] / summary[(protocol, "python")]
        print(f"{protocol}: varnok / python wall time = {ratio:.2f}")
    print("\nserver counters per session:")
    for r in rows:
        if r[1] == 0:
            print(f"  {r[0]} {r[2]}: out={r[5]} {r[6]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
