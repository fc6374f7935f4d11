"""Each way out of the editor, as a host sees it: the result code and the output record."""
import ctypes
import threading

import pytest

from harness.host import MailContentInfo, MailServerParamsSend, make_record
from harness.ports import free_port
from skribol_host import (ABGEBROCHEN, ALLE_ABGEBROCHEN, FEHLER, GESENDET, ICON_CRITICAL, ICON_INFORMATION,
                          ICON_WARNING, SEARCH, SPAETER_SENDEN, STRING_FIELDS, MailEditorControlSettings, host_string)


def server_record(port):
    return make_record(MailServerParamsSend, Server="127.0.0.1", Port=port, UseSSL=False, UseAuthentication=False)


def prefilled(**fields):
    values = dict(From="absender@example.org", To="empfaenger@example.org", Subject="Angebot", TextBody="Hallo",
                  HtmlMail=False)
    values.update(fields)
    return make_record(MailContentInfo, **values)


def test_senden_delivers_the_mail_as_completed_and_hands_it_back(skribol, driver, smtp_server):
    server = smtp_server()
    call = skribol.start(title="Angebot senden", server=server_record(server.port),
                         content=prefilled(CC="kopie@example.org", Wichtigkeit=2, Emfangsbestaetigung=True))
    window = driver.wait_editor("Angebot senden")
    driver.type(window, "txtBetreff", " 2024")
    driver.type(window, "rtfBox", " und Tschüss")
    driver.click(window, "btnSenden")
    code, output = call.result()

    assert code == GESENDET
    assert len(server.messages) == 1
    message = server.messages[0].message
    assert message["Subject"] == "Angebot 2024"
    assert message["To"] == "empfaenger@example.org" and message["Cc"] == "kopie@example.org"
    assert "und Tschüss" in message.get_body(("plain",)).get_content()
    assert sorted(server.messages[0].rcpt_tos) == ["empfaenger@example.org", "kopie@example.org"]
    assert output["Subject"] == "Angebot 2024" and output["Wichtigkeit"] == 2 and output["Emfangsbestaetigung"] == 1
    assert "und Tschüss" in output["TextBody"]
    # Collected and cloned twice: no string comes back absent.
    assert all(output[name] is not None for name in STRING_FIELDS)


def test_two_failed_sends_then_spaeter_senden(skribol, driver):
    refused = free_port()  # nothing listens there
    call = skribol.start(server=server_record(refused), content=prefilled())
    window = driver.wait_editor()
    for _ in range(2):
        driver.click(window, "btnSenden")
        box = driver.answer_box()
        assert (box.caption, box.icon) == ("Fehler beim Senden", ICON_CRITICAL)
        assert box.text
        # Modal to its own editor only.
        assert (box.parent, box.modality) == (window, 1)
    driver.type(window, "txtBetreff", " (spaeter)")
    driver.click(window, "btnSpaeterSenden")
    box = driver.answer_box()
    assert (box.caption, box.text, box.icon) == ("", "Email wird später verschickt", ICON_INFORMATION)
    code, output = call.result()
    assert code == SPAETER_SENDEN
    assert output["Subject"] == "Angebot (spaeter)"


def test_closed_by_the_window_system_gives_the_input_back_with_empty_strings(skribol, driver):
    call = skribol.start(content=make_record(MailContentInfo, To="a@example.org", Wichtigkeit=1, HtmlMail=True))
    window = driver.wait_editor()
    driver.type(window, "txtBetreff", "verworfen")
    driver.close(window)
    code, output = call.result()
    assert code == ABGEBROCHEN
    assert output["To"] == "a@example.org" and output["Wichtigkeit"] == 1 and output["HtmlMail"] == 1
    assert all(output[name] == "" for name in STRING_FIELDS if name != "To")


@pytest.mark.parametrize("button, expected", [("btnAbbrechen", ABGEBROCHEN), ("btnAlleAbbrechen", ALLE_ABGEBROCHEN)])
def test_cancel_buttons(skribol, driver, button, expected):
    call = skribol.start(content=prefilled(Subject="Original"))
    window = driver.wait_editor()
    driver.type(window, "txtBetreff", " geaendert")
    driver.click(window, button)
    code, output = call.result()
    assert code == expected
    assert output["Subject"] == "Original"


def test_absent_input_record_shows_fehler_and_no_window(skribol, driver):
    call = skribol.start(server=server_record(25))
    box = driver.answer_box()
    assert (box.caption, box.icon) == ("Fehler", ICON_CRITICAL)
    assert "MailContentInfoInput ist null" in box.text
    code, output = call.result()
    assert code == FEHLER
    assert output is not None
    assert all(output[name] is None for name in STRING_FIELDS)
    assert (output["Emfangsbestaetigung"], output["Wichtigkeit"], output["HtmlMail"]) == (0, 0, 0)


def test_null_output_pointer_is_a_failure_that_touches_nothing(skribol, driver):
    call = skribol.start(content=prefilled(), output=False)
    box = driver.answer_box()
    assert (box.caption, box.icon) == ("Fehler", ICON_CRITICAL)
    assert call.result() == (FEHLER, None)


def test_absent_server_record_fails_the_send_only(skribol, driver):
    call = skribol.start(content=prefilled())
    window = driver.wait_editor()
    driver.click(window, "btnSenden")
    box = driver.answer_box()
    assert (box.caption, box.text) == ("Fehler beim Senden", "DoSendMail: MailServerParamsSend ist null")
    driver.click(window, "btnAbbrechen")
    assert call.result()[0] == ABGEBROCHEN


RECIPIENT_CONTROLS = [("btnAn", "txtAn"), ("btnCC", "txtCC"), ("btnBCC", "txtBcc")]


@pytest.mark.parametrize("settings, active, later, alle", [
    (None, True, True, True),
    ((0, 0, 0, 0, 0), False, False, False),
    ((1, 1, 1, 1, 0), True, True, False),
    ((1, 1, 1, 0, 1), True, False, True),
], ids=["none", "all-false", "defaults", "mixed"])
def test_settings(skribol, driver, settings, active, later, alle):
    record = MailEditorControlSettings(*settings) if settings is not None else None
    call = skribol.start(content=prefilled(), settings=record)
    window = driver.wait_editor()
    for button, box in RECIPIENT_CONTROLS:
        assert driver.control(window, button) == (active, True, 1.0 if active else 0.3)
        assert driver.control(window, box)[0] == active
    assert driver.control(window, "btnSpaeterSenden")[1] == later
    assert driver.control(window, "btnAlleAbbrechen")[1] == alle
    driver.click(window, "btnAbbrechen")
    assert call.result()[0] == ABGEBROCHEN


def test_host_search_runs_on_the_calling_thread_with_the_window_and_its_string_is_taken(skribol, driver):
    calls = []
    answers = [host_string("gefunden@example.org"), None]

    @SEARCH
    def search(hwnd):
        calls.append((hwnd, threading.get_ident()))
        return answers[len(calls) - 1]

    caller = []
    call = skribol.start(content=make_record(MailContentInfo, To="erst@example.org"), search=search)
    caller.append(call._thread.ident)
    window = driver.wait_editor()
    driver.click(window, "btnAn")
    driver.click(window, "btnCC")
    driver.click(window, "btnSpaeterSenden")
    driver.answer_box()
    code, output = call.result()
    assert code == SPAETER_SENDEN
    assert [hwnd for hwnd, _ in calls] == [window, window]
    # In the host's process, on the thread that made the call and waits in it.
    assert all(thread == caller[0] for _, thread in calls)
    # The released answer was copied first; the null one is an empty answer.
    assert "gefunden@example.org" in output["To"] and "erst@example.org" in output["To"]


def test_without_search_the_builtin_one_warns(skribol, driver):
    call = skribol.start(content=prefilled(To="a@example.org"))
    window = driver.wait_editor()
    driver.click(window, "btnAn")
    box = driver.answer_box()
    assert (box.caption, box.text, box.icon) == (
        "", "Die Funktion Empfaengersuche ist noch nicht implementiert", ICON_WARNING)
    driver.click(window, "btnSpaeterSenden")
    driver.answer_box()
    code, output = call.result()
    assert code == SPAETER_SENDEN
    assert output["To"].rstrip(";") == "a@example.org"


def test_the_toolkits_own_dialogs_speak_german(skribol, driver):
    # The file dialog is the toolkit's, not ours: its texts come from the translation the program loads.
    call = skribol.start(content=make_record(MailContentInfo, Subject="Anlage"))
    window = driver.wait_editor()
    driver.click(window, "btnAddAttachment")
    texts = driver.file_dialog()
    assert "Abbrechen" in texts, texts
    assert any(text.replace("&", "") == "Öffnen" for text in texts), texts
    assert "Cancel" not in texts and "Open" not in texts and "&Open" not in texts, texts
    driver.click(window, "btnAbbrechen")
    assert call.result()[0] == ABGEBROCHEN
