"""Several editors in one process: one UI thread serves them all, and none freezes another."""
import time

from harness.host import MailContentInfo, MailServerParamsSend, make_record
from skribol_host import ABGEBROCHEN, ALLE_ABGEBROCHEN, GESENDET, SPAETER_SENDEN


def content(subject):
    return make_record(MailContentInfo, From="a@example.org", To="b@example.org", Subject=subject, TextBody="x")


def server_record(port):
    return make_record(MailServerParamsSend, Server="127.0.0.1", Port=port, UseSSL=False, UseAuthentication=False)


def test_two_concurrent_calls_each_get_their_own_result(skribol, driver):
    first = skribol.start(title="Erster", content=content("eins"))
    second = skribol.start(title="Zweiter", content=content("zwei"))
    one, two = driver.wait_editor("Erster"), driver.wait_editor("Zweiter")
    driver.type(two, "txtBetreff", "+")
    driver.click(two, "btnSpaeterSenden")
    driver.answer_box()
    code, output = second.result()
    assert (code, output["Subject"]) == (SPAETER_SENDEN, "zwei+")
    assert not first.done()
    driver.click(one, "btnAlleAbbrechen")
    code, output = first.result()
    assert (code, output["Subject"]) == (ALLE_ABGEBROCHEN, "eins")


def test_three_calls_one_after_the_other(skribol, driver, smtp_server):
    server = smtp_server()
    for number in range(3):
        call = skribol.start(server=server_record(server.port), content=content(f"Nummer {number}"))
        driver.click(driver.wait_editor(), "btnSenden")
        assert call.result()[0] == GESENDET
    assert [m.message["Subject"] for m in server.messages] == ["Nummer 0", "Nummer 1", "Nummer 2"]


def test_a_slow_send_leaves_the_other_editor_usable(skribol, driver, silent_server):
    sending = skribol.start(title="Langsam", server=server_record(silent_server.port), content=content("warte"))
    other = skribol.start(title="Flink", content=content("flink"))
    slow, quick = driver.wait_editor("Langsam"), driver.wait_editor("Flink")
    driver.click(slow, "btnSenden")
    deadline = time.monotonic() + 5
    while driver.enabled(slow) != 0 and time.monotonic() < deadline:
        time.sleep(0.01)
    assert driver.enabled(slow) == 0, "the sending window should be busy"

    # While the server keeps the first one waiting, the second takes typing and closes.
    driver.type(quick, "txtBetreff", " getippt")
    driver.click(quick, "btnSpaeterSenden")
    box = driver.answer_box()
    assert box.parent == quick
    code, output = other.result()
    assert (code, output["Subject"]) == (SPAETER_SENDEN, "flink getippt")
    assert not sending.done() and driver.enabled(slow) == 0

    box = driver.answer_box(timeout_ms=30000)
    assert box.caption == "Fehler beim Senden" and box.parent == slow
    assert driver.enabled(slow) == 1
    driver.close(slow)
    assert sending.result()[0] == ABGEBROCHEN
