"""A host with a QApplication of its own, whose GUI thread joins the thread that calls the editor."""
import os
import subprocess

from skribol_host import host_environment


def test_a_qt_host_whose_gui_thread_waits_for_the_call_is_served():
    result = subprocess.run([os.environ["SKRIBOL_QT_HOST"]], capture_output=True, text=True, timeout=120,
                            env=host_environment())
    assert result.returncode == 0, result.stdout + result.stderr
    assert "failures 0 exit 0" in result.stdout
