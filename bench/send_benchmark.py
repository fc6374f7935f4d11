"""Send benchmark (not a test): one mail with a large attachment through `varnok send`, against `curl
--upload-file` of a message of the same size that Python's email package built beforehand, in paired runs
(varnok, curl, varnok, curl, ...), to two loopback receivers: a reader that keeps pace with the wire
(bench/fast_smtp_receiver.py) and postfix's smtp-sink. Beside them the loopback limits: the same message
pushed over raw TCP, and coreutils' base64 of the attachment.

    python3 bench/send_benchmark.py [--runs 9] [--megabytes 0 5 50 200] [--many 1000] [--build-dir build/default]
        [--receivers fast nagle sink]

--megabytes 0 sends a one-line mail without attachment. --receivers picks the receivers: fast (the reader, with
TCP_NODELAY), nagle (the same reader offering PIPELINING with Nagle's algorithm on: each reply a write of its own,
so the second reply to a pipelined group waits for the client's ACK of the first), sink (smtp-sink).

--many N sends, in place of one large attachment, N attachments of 10 KB each (names with ten common
extensions, a third of them text).

Each process runs under /usr/bin/time (peak RSS), its user + system time from wait4; its wall time is taken
around it. Before timing, one mail sent by varnok
is kept by the receiver and parsed with Python's email: the attachment must come back byte for byte.
"""
import argparse
import email
import email.policy
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(port):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    sys.exit(f"kein Empfänger auf Port {port}")


def start_fast_receiver(save=None, options=()):
    argv = [sys.executable, os.path.join(HERE, "fast_smtp_receiver.py")] + (["--save", save] if save else [])
    argv += list(options)
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
    port = int(process.stdout.readline())
    return process, port


def start_smtp_sink():
    sink = shutil.which("smtp-sink") or "/usr/sbin/smtp-sink"
    if not os.path.exists(sink):
        return None, None
    port = free_port()
    user = ["-u", "root"] if os.geteuid() == 0 else []
    process = subprocess.Popen([sink, *user, f"127.0.0.1:{port}", "100"])
    wait_for(port)
    return process, port


EXTENSIONS = ["pdf", "txt", "docx", "xlsx", "png", "jpg", "csv", "zip", "bin", "log"]


def build_files(work, megabytes=None, many=None):
    """The attachments (one large one, or `many` of 10 KB) and the same mail prebuilt by Python's email."""
    attachments = []
    if many:
        for i in range(many):
            extension = EXTENSIONS[i % len(EXTENSIONS)]
            path = os.path.join(work, f"datei-{i:05d}.{extension}")
            text = extension in ("txt", "csv", "log")
            with open(path, "wb") as f:
                f.write((b"Zeile %d\n" % i) * 1100 if text else os.urandom(10240))
            attachments.append(path)
    elif megabytes:
        attachments.append(os.path.join(work, "anhang.bin"))
        with open(attachments[0], "wb") as f:
            f.write(os.urandom(megabytes * 1024 * 1024))
    prebuilt = os.path.join(work, "prebuilt.eml")
    message = email.message.EmailMessage()
    message["From"], message["To"], message["Subject"] = "bench@example.org", "sink@example.org", "Benchmark"
    message.set_content("Anhang")
    for path in attachments:
        with open(path, "rb") as f:
            message.add_attachment(f.read(), maintype="application", subtype="octet-stream",
                                   filename=os.path.basename(path))
    with open(prebuilt, "wb") as f:
        f.write(message.as_bytes(policy=email.policy.SMTP))
    return attachments, prebuilt


def varnok_argv(cli, port, attachments):
    argv = [cli, "send", "--server", "127.0.0.1", "--port", str(port), "--from", "bench@example.org", "--to",
            "sink@example.org", "--subject", "Benchmark", "--text", "Anhang"]
    for path in attachments:
        argv += ["--attach", path]
    return argv


def curl_argv(port, prebuilt):
    return ["curl", "-sS", f"smtp://127.0.0.1:{port}", "--mail-from", "bench@example.org", "--mail-rcpt",
            "sink@example.org", "--upload-file", prebuilt]


def timed(argv, work):
    """One whole process: (wall s, user + system s, peak RSS MB). It runs under /usr/bin/time for its peak RSS
    (measured from the exec on, where the rusage of a child forked from this script counts the script's own
    pages); its CPU comes from wait4, which has microseconds where /usr/bin/time has 10 ms steps."""
    report = os.path.join(work, "time")
    start = time.monotonic()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report, *argv], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    stderr = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"Lauf fehlgeschlagen: {' '.join(argv)}\n{stderr.decode(errors='replace')}")
    rss = open(report).read().split()[-1]
    return wall, usage.ru_utime + usage.ru_stime, int(rss) / 1024


def check_varnok_message(cli, work, attachments):
    saved = os.path.join(work, "received.eml")
    receiver, port = start_fast_receiver(save=saved)
    try:
        timed(varnok_argv(cli, port, attachments), work)
    finally:
        receiver.kill()
        receiver.wait()
    with open(saved, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    got = [(part.get_filename(), part.get_payload(decode=True)) for part in message.iter_attachments()]
    expected = []
    for path in attachments:
        with open(path, "rb") as f:
            expected.append((os.path.basename(path), f.read()))
    if got != expected:
        sys.exit("varnok hat die Anlagen nicht Byte für Byte übertragen")


def raw_push_seconds(path, runs):
    """The wire alone: the message's bytes over one loopback TCP connection to a reader that discards them."""
    listener = socket.create_server(("127.0.0.1", 0))
    port = listener.getsockname()[1]
    reader = subprocess.Popen([sys.executable, "-c", (
        "import socket,sys\n"
        f"l=socket.create_server(('127.0.0.1',{port}));b=bytearray(1<<20)\n"
        "while True:\n"
        " c,_=l.accept()\n"
        " while c.recv_into(b): pass\n"
        " c.sendall(b'k');c.close()\n")])
    listener.close()
    wait_for(port)
    times = []
    try:
        for _ in range(runs):
            with open(path, "rb") as f:
                start = time.monotonic()
                connection = socket.create_connection(("127.0.0.1", port))
                connection.sendfile(f)
                connection.shutdown(socket.SHUT_WR)
                connection.recv(1)
                times.append(time.monotonic() - start)
                connection.close()
    finally:
        reader.kill()
        reader.wait()
    return statistics.median(times)


def paired(cli, port, attachments, prebuilt, runs, work):
    varnok, curl = [], []
    for _ in range(runs + 1):  # the first pair warms the caches and is not counted
        varnok.append(timed(varnok_argv(cli, port, attachments), work))
        curl.append(timed(curl_argv(port, prebuilt), work))
    varnok, curl = varnok[1:], curl[1:]
    ratios = sorted(v[0] / c[0] for v, c in zip(varnok, curl))
    return {
        "varnok_wall": statistics.median(v[0] for v in varnok),
        "curl_wall": statistics.median(c[0] for c in curl),
        "varnok_cpu": statistics.median(v[1] for v in varnok),
        "curl_cpu": statistics.median(c[1] for c in curl),
        "varnok_rss": max(v[2] for v in varnok),
        "curl_rss": max(c[2] for c in curl),
        "ratio": statistics.median(ratios),
        "ratio_range": (ratios[0], ratios[-1]),
        "cpu_ratio": statistics.median(v[1] / c[1] for v, c in zip(varnok, curl) if c[1] > 0),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--megabytes", type=int, nargs="+", default=[50, 200])
    parser.add_argument("--many", type=int, help="N attachments of 10 KB instead of one large one")
    parser.add_argument("--receivers", nargs="+", default=["fast", "nagle", "sink"],
                        choices=["fast", "nagle", "sink"])
    args = parser.parse_args()
    cli = os.path.join(args.build_dir, "tools", "varnok")
    if not os.path.exists(cli):
        sys.exit(f"{cli} fehlt: erst bauen (cmake --preset default && cmake --build build/default)")

    print("| attachment | receiver | varnok wall s | curl wall s | ratio (median of pairs, min–max) | "
          "varnok cpu s | curl cpu s | cpu ratio | varnok peak RSS MB | curl peak RSS MB |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    limits = []
    for megabytes in ([None] if args.many else args.megabytes):
        work = tempfile.mkdtemp(prefix="varnok-bench-")
        label = f"{args.many} × 10 KB" if args.many else f"{megabytes} MB" if megabytes else "one line"
        try:
            attachments, prebuilt = build_files(work, megabytes, args.many)
            check_varnok_message(cli, work, attachments)
            started = []
            for kind in args.receivers:
                if kind == "sink":
                    started.append(("smtp-sink", *start_smtp_sink()))
                else:
                    options = ["--pipelining", "--nagle"] if kind == "nagle" else []
                    name = "Nagle reader, PIPELINING" if kind == "nagle" else "fast reader"
                    started.append((name, *start_fast_receiver(options=options)))
            try:
                for name, _, port in started:
                    if port is None:
                        continue
                    r = paired(cli, port, attachments, prebuilt, args.runs, work)
                    print(f"| {label} | {name} | {r['varnok_wall']:.3f} | {r['curl_wall']:.3f} | "
                          f"**{r['ratio']:.2f}** ({r['ratio_range'][0]:.2f}–{r['ratio_range'][1]:.2f}) | "
                          f"{r['varnok_cpu']:.3f} | {r['curl_cpu']:.3f} | {r['cpu_ratio']:.2f} | "
                          f"{r['varnok_rss']:.1f} | {r['curl_rss']:.1f} |", flush=True)
            finally:
                for _, process, _ in started:
                    if process is not None:
                        process.kill()
                        process.wait()
            if not attachments:
                continue
            base64 = statistics.median(
                timed(["sh", "-c", "cat " + " ".join(attachments) + " | base64 -w 76 >/dev/null"], work)[0]
                for _ in range(args.runs))
            limits.append((label, os.path.getsize(prebuilt), raw_push_seconds(prebuilt, args.runs), base64))
        finally:
            shutil.rmtree(work, ignore_errors=True)
    if not limits:
        return 0
    print("\n| attachment | message bytes | raw TCP push of the message s | base64 of the attachment s |")
    print("|---|---|---|---|")
    for label, size, push, base64 in limits:
        print(f"| {label} | {size:,} | {push:.3f} | {base64:.3f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
