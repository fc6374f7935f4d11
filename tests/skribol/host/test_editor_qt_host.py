"""A host with a QApplication of its own."""
import os
import subprocess

from skribol_host import host_environment


def test_host_application_serves_the_editor_on_its_own_thread():
    result = subprocess.run([os.environ["SKRIBOL_QT_HOST"]], capture_output=True, text=True, timeout=120,
                            env=host_environment())
    assert result.returncode == 0, result.stdout + result.stderr
    assert "failures 0 exit 0" in result.stdout
