"""Runs one collection (GetAllInfoMailSubjects) in a process of its own and reports what it returned, how
long it took and how much the process's peak memory grew, so a test can state bounds a fault must keep.

    result = bounded_call.collect(port=..., protocol=0, timeout=45)
    result.err, result.seconds, result.peak_growth_mib
"""
import dataclasses
import json
import os
import resource
import subprocess
import sys
import time


@dataclasses.dataclass
class Result:
    count: int
    subjects: list
    err: str
    seconds: float
    peak_growth_mib: float


def collect(server, port, protocol, timeout, user="u", password="p", forward_to=None):
    """The call ends within timeout seconds or the test fails with subprocess.TimeoutExpired. With forward_to,
    info mails are forwarded there through the same server (port 777: over EWS)."""
    request = json.dumps({"server": server, "port": port, "protocol": protocol, "user": user,
                          "password": password, "forward_to": forward_to})
    # AddressSanitizer holds freed blocks back for a while (up to 256 MB), which the peak would count as held,
    # more or less of them as the answer's pieces happen to arrive.
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "quarantine_size_mb=0"]))
    done = subprocess.run([sys.executable, __file__, request], capture_output=True, text=True, timeout=timeout,
                          cwd=os.path.dirname(os.path.dirname(os.path.abspath(__file__))), env=env)
    assert done.returncode == 0, done.stderr
    return Result(**json.loads(done.stdout.splitlines()[-1]))


def _peak_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def _main(request):
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    from harness.host import MailServerParamsGet, MailServerParamsSend, Varnok, make_record

    varnok = Varnok()
    record = make_record(MailServerParamsGet, Server=request["server"], User=request["user"],
                         Password=request["password"], Port=request["port"], Protocol=request["protocol"],
                         UseSSL=False, AuthType=0)
    forward_to = request.get("forward_to")
    send = None
    if forward_to:
        send = make_record(MailServerParamsSend, Server=request["server"], User=request["user"],
                           Password=request["password"], Port=request["port"], UseSSL=True,
                           UseAuthentication=True)
    before = _peak_mib()
    started = time.monotonic()
    count, subjects, err = varnok.info_mail_subjects(record, send, 0, bool(forward_to), forward_to)
    seconds = time.monotonic() - started
    print(json.dumps({"count": count, "subjects": subjects, "err": err, "seconds": seconds,
                      "peak_growth_mib": _peak_mib() - before}))


if __name__ == "__main__":
    _main(json.loads(sys.argv[1]))
