"""Collection benchmark (not a test): mailboxes of many messages of 20 KB, every tenth an info mail (subject
"Bericht id: N"), collected over POP3 and over IMAP on loopback: the info mails forwarded to a loopback SMTP
receiver, every message deleted. `varnok info-mails` and, side by side, a Python script doing the same steps
one message at a time (bench/reference_collect.py), in pairs on freshly seeded mailboxes, the order within a
pair alternating. A run counts only when the program found every info mail, the receiver got each of them and
the mailbox is empty afterwards.

    sudo /usr/bin/python3 bench/collect_benchmark.py [--sizes 500 2000 8000] [--runs 3]
    sudo /usr/bin/python3 bench/collect_benchmark.py --against-build /tmp/old/build   # this build against an older one
    sudo /usr/bin/python3 bench/collect_benchmark.py --sizes 200 --nagle-vs-nodelay   # 20 forwards, two receivers

Wall time is the program's run from start to exit; peak memory its maximum RSS (getrusage of the child); the
bytes are what the server sent in the session, from Dovecot's own logout counters.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "varnok", "integration"))

from harness.dovecot import Dovecot  # noqa: E402
from harness.mailbox_seed import Subject, remaining, seed  # noqa: E402

COUNTERS = "in=%i out=%o"
FORWARD_TO = "weiter@example.test"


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


class Receiver:
    """bench/fast_smtp_receiver.py, counting the messages it took."""

    def __init__(self, pipelining=False, nagle=False):
        argv = [sys.executable, os.path.join(HERE, "fast_smtp_receiver.py")] + (["--pipelining"] if pipelining else [])
        argv += ["--nagle"] if nagle else []
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())
        self.taken = 0
        self.thread = threading.Thread(target=self._count, daemon=True)
        self.thread.start()

    def _count(self):
        for _ in self.process.stdout:
            self.taken += 1

    def wait_for(self, count, timeout=5.0):
        deadline = time.monotonic() + timeout
        while self.taken < count and time.monotonic() < deadline:
            time.sleep(0.01)
        return self.taken

    def stop(self):
        self.process.kill()
        self.process.wait()


def subjects(count, info_every):
    return [Subject(f"Bericht id: {n}", f"Bericht id: {n}", True) if n % info_every == 0 else
            Subject(f"Monatsbericht Nummer {n}", f"Monatsbericht Nummer {n}", False) for n in range(count)]


def measure_child(argv):
    """Runs argv in a fresh child so that RUSAGE_CHILDREN reports this program's peak alone."""
    code = (
        "import resource,subprocess,sys,time,json\n"
        "t=time.monotonic();p=subprocess.run(sys.argv[1:],capture_output=True);w=time.monotonic()-t\n"
        "r=resource.getrusage(resource.RUSAGE_CHILDREN)\n"
        "sys.stdout.write(json.dumps({'wall':w,'rc':p.returncode,'rss':r.ru_maxrss,"
        "'cpu':r.ru_utime+r.ru_stime,'out':p.stdout.decode(),'err':p.stderr.decode()}))\n")
    done = subprocess.run([sys.executable, "-c", code, *argv], capture_output=True, check=True)
    return json.loads(done.stdout)


def argv_of(name, cli, protocol, port, box, password_file, smtp_port):
    if name in ("varnok", "baseline", "nodelay"):
        return [cli, "info-mails", "--server", "127.0.0.1", "--port", str(port), "--protocol", protocol,
                "--user", box.name, "--password-file", password_file, "--forward-to", FORWARD_TO,
                "--smtp-server", "127.0.0.1", "--smtp-port", str(smtp_port)]
    return [sys.executable, os.path.join(HERE, "reference_collect.py"), "--protocol", protocol, "--port", str(port),
            "--user", box.name, "--password-file", password_file, "--forward-to", FORWARD_TO,
            "--smtp-server", "127.0.0.1", "--smtp-port", str(smtp_port)]


def settled_remaining(box):
    """The messages left, once Dovecot has finished the session's expunge (a file may vanish while it is read)."""
    for _ in range(50):
        try:
            return remaining(box)
        except FileNotFoundError:
            time.sleep(0.05)
    return remaining(box)


def one_run(server, receivers, name, protocol, table, args, cli, password_file):
    receiver = receivers[name] if name in receivers else receivers["varnok"]
    if name == "baseline":
        cli = os.path.join(args.against_build, "tools", "varnok")
    box = server.add_user(password="bench-secret")
    try:
        seed(box, table, body_size=args.size - 300)
        port = server.pop3 if protocol == "pop3" else server.imap
        before = receiver.taken
        expected = sum(1 for s in table if s.info_mail)
        result = measure_child(argv_of(name, cli, protocol, port, box, password_file, receiver.port))
        found = len(result["out"].splitlines()) if name != "python" else int(result["out"].strip() or -1)
        forwarded = receiver.wait_for(before + expected) - before
        left = len(settled_remaining(box))
        _, bytes_out, counters = server.session_counters(box.name)
        ok = result["rc"] == 0 and found == expected and forwarded == expected and left == 0
        why = "" if ok else (f"rc={result['rc']} found={found} forwarded={forwarded} left={left} "
                             f"{result['err'].strip()[:200]}")
        return {"wall": result["wall"], "cpu": result["cpu"], "rss": result["rss"] / 1024, "out": bytes_out,
                "counters": counters, "ok": ok, "why": why}
    finally:
        shutil.rmtree(box.maildir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--sizes", type=int, nargs="+", default=[500, 2000, 8000])
    parser.add_argument("--size", type=int, default=20 * 1024, help="bytes per message")
    parser.add_argument("--info-every", type=int, default=10)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--protocols", nargs="+", default=["pop3", "imap4"])
    parser.add_argument("--pipelining", action="store_true",
                        help="the SMTP receiver offers PIPELINING, as Postfix, Exim and Exchange do")
    parser.add_argument("--against-build", help="pair against the varnok of another build (an older commit) "
                                                  "instead of the Python script")
    parser.add_argument("--nagle-vs-nodelay", action="store_true",
                        help="varnok forwarding to a receiver that offers PIPELINING with Nagle's algorithm on (no "
                             "TCP_NODELAY) paired against varnok forwarding to one that sets TCP_NODELAY")
    args = parser.parse_args()
    other = "nodelay" if args.nagle_vs_nodelay else "baseline" if args.against_build else "python"
    other_title = {"nodelay": "to TCP_NODELAY", "baseline": "baseline", "python": "Python"}[other]

    cli = os.path.join(args.build_dir, "tools", "varnok")
    if not os.path.exists(cli):
        sys.exit(f"{cli} fehlt: erst bauen")
    work = tempfile.mkdtemp(prefix="varnok-bench-")
    os.chmod(work, 0o755)
    server = CountingDovecot(os.path.join(work, "dovecot")).start()
    if args.nagle_vs_nodelay:
        receivers = {"varnok": Receiver(True, nagle=True), "nodelay": Receiver(True)}
    else:
        receivers = {"varnok": Receiver(args.pipelining)}
    password_file = os.path.join(work, "password")
    with open(password_file, "w") as f:
        f.write("bench-secret\n")
    print(f"messages of {args.size} bytes, every {args.info_every}th an info mail, forwarded; loopback; "
          f"{args.runs} pairs each\n")
    print(f"| protocol | messages | varnok wall s | {other_title} wall s | ratio (median of pairs, min–max) | "
          f"varnok ms per message | varnok cpu s | {other_title} cpu s | varnok / {other_title} peak RSS MB | "
          "bytes from server | all right |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    try:
        for protocol in args.protocols:
            for count in args.sizes:
                table = subjects(count, args.info_every)
                pairs = []
                for run in range(args.runs):
                    order = ("varnok", other) if run % 2 == 0 else (other, "varnok")
                    pair = {name: one_run(server, receivers, name, protocol, table, args, cli, password_file)
                            for name in order}
                    pairs.append(pair)
                v = [p["varnok"] for p in pairs]
                py = [p[other] for p in pairs]
                ratios = sorted(p["varnok"]["wall"] / p[other]["wall"] for p in pairs)
                wall = statistics.median(r["wall"] for r in v)
                bad = [r["why"] for r in v + py if not r["ok"]]
                print(f"| {protocol} | {count} | {wall:.3f} | {statistics.median(r['wall'] for r in py):.3f} | "
                      f"**{statistics.median(ratios):.2f}** ({ratios[0]:.2f}–{ratios[-1]:.2f}) | "
                      f"{1000 * wall / count:.3f} | {statistics.median(r['cpu'] for r in v):.3f} | "
                      f"{statistics.median(r['cpu'] for r in py):.3f} | "
                      f"{max(r['rss'] for r in v):.1f} / {max(r['rss'] for r in py):.1f} | "
                      f"{v[0]['out']} / {py[0]['out']} | {'yes' if not bad else 'NO: ' + bad[0]} |", flush=True)
    finally:
        for receiver in receivers.values():
            receiver.stop()
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
