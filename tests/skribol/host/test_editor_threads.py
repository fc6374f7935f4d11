"""Several editors called from one host process: each in its own editor program, none waits for another."""
import threading
import time

from harness.host import MailContentInfo, MailServerParamsSend, make_record
from skribol_host import ABGEBROCHEN, ALLE_ABGEBROCHEN, GESENDET, SEARCH, SPAETER_SENDEN, host_string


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


def test_each_call_ends_as_its_user_ends_it_while_the_other_editor_has_a_box_open(skribol, driver):
    first = skribol.start(title="Mit Box", content=content("box"))
    second = skribol.start(title="Ohne Box", content=content("frei"))
    boxed, free = driver.wait_editor("Mit Box"), driver.wait_editor("Ohne Box")
    driver.click(boxed, "btnSpaeterSenden")
    # The "Später senden" box stands open over the first editor while the second is ended.
    driver.wait_box()
    driver.click(free, "btnAbbrechen")
    code, output = second.result()
    assert (code, output["Subject"]) == (ABGEBROCHEN, "frei")
    assert not first.done()
    box = driver.answer_box()
    assert (box.text, box.parent) == ("Email wird später verschickt", boxed)
    code, output = first.result()
    assert (code, output["Subject"]) == (SPAETER_SENDEN, "box")


def test_a_slow_search_holds_only_its_own_editor(skribol, driver):
    started, release = threading.Event(), threading.Event()

    @SEARCH
    def slow_search(hwnd):
        started.set()
        release.wait(30)
        return host_string("langsam@example.org")

    searching = skribol.start(title="Sucht", content=content("sucht"), search=slow_search)
    other = skribol.start(title="Daneben", content=content("daneben"))
    slow, quick = driver.wait_editor("Sucht"), driver.wait_editor("Daneben")
    driver.click(slow, "btnAn")
    assert started.wait(10)
    # While the host's search keeps the first editor waiting, the second takes typing and ends.
    driver.type(quick, "txtBetreff", " getippt")
    driver.click(quick, "btnAbbrechen")
    assert other.result()[0] == ABGEBROCHEN
    assert not searching.done()
    release.set()
    driver.click(slow, "btnAlleAbbrechen")
    assert searching.result()[0] == ALLE_ABGEBROCHEN
