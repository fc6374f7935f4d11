import os
import subprocess
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "varnok", "integration"))

from harness.smtp_server import smtp_server  # noqa: E402,F401
from harness.tls import make_test_pki  # noqa: E402


@pytest.fixture(scope="session")
def pki(tmp_path_factory):
    return make_test_pki(str(tmp_path_factory.mktemp("pki")))


@pytest.fixture(scope="session")
def display():
    """An Xvfb of the tests' own on the first free display number, without a window manager."""
    with tempfile.TemporaryFile("w+") as number, tempfile.TemporaryFile("w+") as log:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(number.fileno()), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=(number.fileno(),), stderr=log)
        try:
            for _ in range(100):
                number.seek(0)
                text = number.read().strip()
                if text:
                    break
                if xvfb.poll() is not None:
                    log.seek(0)
                    pytest.fail("Xvfb did not start: " + log.read())
                subprocess.run(["sleep", "0.1"])
            else:
                pytest.fail("Xvfb gave no display number")
            yield ":" + text
        finally:
            xvfb.terminate()
            xvfb.wait(10)
