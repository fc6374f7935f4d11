"""The editor's latency, from the call of SendMailWithEditor until its window is first exposed, for the whole
prefilled editor (recipients, subject, a 40-line body with formatting on, two attachments, settings, server):
cold (the first call of a process: its editor program starts) and warm (a later call in the same process: the
editor program kept idle from the call before serves it), under an Xvfb of its own without a window manager;
and the host's own resident memory after the calls, beside the same host that only loads the library.

Each run is one fresh bench host process making CALLS calls on an X server that has served clients before,
as a desktop's has; it gives one pair: its cold call and the median of its warm calls. Beside it, a process
that is the first client of an Xvfb just started gives the cold call as the worst case. The table shows
the medians over the runs, and the spread.

    cmake --preset default && cmake --build build/default -j8
    /usr/bin/python3 bench/editor_expose_benchmark.py [--runs 21] [--calls 11] [--build build/default]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

GOALS = {"cold": 120.0, "warm": 20.0}


def start_xvfb():
    number = tempfile.TemporaryFile("w+")
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(number.fileno()), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(number.fileno(),),
                            stderr=subprocess.DEVNULL)
    for _ in range(100):
        number.seek(0)
        text = number.read().strip()
        if text:
            return xvfb, ":" + text
        time.sleep(0.1)
    xvfb.kill()
    sys.exit("Xvfb did not start")


def one_run(bench, calls, env):
    with tempfile.TemporaryDirectory() as directory:
        result = subprocess.run([bench, str(calls), directory], capture_output=True, text=True, timeout=120,
                                env=env)
    if result.returncode != 0:
        sys.exit(f"bench host failed ({result.returncode}): {result.stderr}")
    load, application, latencies, memory = None, None, [], {}
    for line in result.stdout.splitlines():
        words = line.split()
        if words[0] == "load":
            load = float(words[1])
        elif words[0] == "application":
            application = float(words[1])
        elif words[0] == "call":
            latencies.append(float(words[2]))
        elif words[0] in ("rss", "hwm"):
            memory[words[0]] = int(words[1]) / 1024
    if calls == 0:
        return memory
    return load, latencies[0], statistics.median(latencies[1:]), application, memory


def spread(values):
    quartiles = statistics.quantiles(values, n=4)
    return f"{min(values):.1f} / {quartiles[0]:.1f} / {quartiles[2]:.1f} / {max(values):.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--calls", type=int, default=11, help="calls per process: one cold, the rest warm")
    parser.add_argument("--build", default="build/default")
    args = parser.parse_args()
    bench = os.path.join(args.build, "bench", "editor", "skribol_editor_expose_bench")
    if not os.path.exists(bench):
        sys.exit(f"{bench} is missing: build the project first")

    base_env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}

    def on_display(display):
        return {**base_env, "DISPLAY": display}

    runs, fresh, idle = [], [], []
    xvfb, display = start_xvfb()
    try:
        one_run(bench, 2, on_display(display))  # the X server's first client and the page cache; not counted
        for _ in range(args.runs):
            runs.append(one_run(bench, args.calls, on_display(display)))
            # The same host that only loads the library, beside it: its memory without an editor call.
            idle.append(one_run(bench, 0, on_display(display)))
            # The same, as the first client of an X server just started.
            other, other_display = start_xvfb()
            try:
                fresh.append(one_run(bench, 2, on_display(other_display))[1])
            finally:
                other.terminate()
                other.wait(10)
    finally:
        xvfb.terminate()
        xvfb.wait(10)

    loads, colds, warms, applications, memories = zip(*runs)
    print(f"{args.runs} runs of {args.calls} calls, milliseconds")
    print("| | median | min / Q1 / Q3 / max | goal |")
    print("|---|---|---|---|")
    for name, values in (("cold (first call)", colds), ("warm (later call)", warms),
                         ("cold, the X server's first client", fresh)):
        goal = GOALS[name.split()[0].rstrip(",")]
        median = statistics.median(values)
        print(f"| {name} | {median:.1f} | {spread(values)} | ≤ {goal:.0f}: {'met' if median <= goal else 'missed'} |")
    print(f"| of the cold call: until QApplication stood | {statistics.median(applications):.1f} | "
          f"{spread(applications)} | |")
    print(f"| loading libskribol (dlopen, before the first call) | {statistics.median(loads):.1f} | "
          f"{spread(loads)} | |")
    print()
    print("the host's own memory, MiB (median over the runs; the editor programs are processes of their own)")
    print("| | resident at the end | peak resident |")
    print("|---|---|---|")
    for name, values in ((f"after {args.calls} editor calls", memories), ("library loaded, no call", idle)):
        print(f"| {name} | {statistics.median(m['rss'] for m in values):.1f} | "
              f"{statistics.median(m['hwm'] for m in values):.1f} |")
    ratios = [cold / warm for cold, warm in zip(colds, warms)]
    print(f"paired cold / warm: median {statistics.median(ratios):.1f}")


if __name__ == "__main__":
    main()
