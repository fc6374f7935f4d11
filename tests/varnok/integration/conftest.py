import os
import re
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))

from harness.host import Varnok  # noqa: E402
from harness.tls import make_test_pki  # noqa: E402


class TraceWatch:
    """What the trace facility wrote since the watch was made."""

    def __init__(self, path):
        self.path = path
        self.offset = os.path.getsize(path) if os.path.exists(path) else 0

    def text(self):
        if not os.path.exists(self.path):
            return ""
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            return f.read().decode("utf-8", "replace")

    def entries(self):
        """The entries in the order written, each without its time and thread, its continuation lines joined."""
        entries = []
        for line in self.text().splitlines():
            if line.startswith("    ") and entries:
                entries[-1] += "\n" + line[4:]
            else:
                entries.append(line.split("] ", 1)[-1])
        return entries

    def index(self, pattern):
        """Where the first entry matching the pattern stands, or None."""
        return next((i for i, e in enumerate(self.entries()) if re.search(pattern, e)), None)


@pytest.fixture(scope="session")
def pki(tmp_path_factory):
    """The test CA, trusted by the library through OpenSSL's own variable."""
    paths = make_test_pki(str(tmp_path_factory.mktemp("pki")))
    os.environ["SSL_CERT_FILE"] = paths["ca"]
    return paths


@pytest.fixture(scope="session")
def trace_path(tmp_path_factory):
    # Set before the library is loaded: the trace facility reads its variables once.
    path = str(tmp_path_factory.mktemp("trace") / "varnok-trace.log")
    os.environ["TOLV_TRACE"] = "1"
    os.environ["TOLV_TRACE_FILE"] = path
    return path


@pytest.fixture(scope="session")
def varnok(pki, trace_path):
    return Varnok()


@pytest.fixture
def trace(trace_path):
    return TraceWatch(trace_path)
