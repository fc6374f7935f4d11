import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "varnok", "integration"))

from harness.smtp_server import smtp_server, silent_server  # noqa: E402,F401
from harness.tls import make_test_pki  # noqa: E402
from skribol_host import Driver, Skribol  # noqa: E402


@pytest.fixture(scope="session")
def pki(tmp_path_factory):
    return make_test_pki(str(tmp_path_factory.mktemp("pki")))


@pytest.fixture(scope="session")
def driver():
    return Driver()


@pytest.fixture(scope="session")
def skribol(driver):
    # After the driver: the editor programs must preload its agent.
    return Skribol()
