"""Prefills at and beyond the bounds that the header states: at them the window opens at once and keeps every
byte and every key typed; beyond them the call is refused with a German text."""
import os
import re
import time

import pytest

from harness.host import MailContentInfo, make_record
from skribol_host import FEHLER, ICON_CRITICAL, SPAETER_SENDEN

HEADER = os.path.join(os.path.dirname(__file__), "..", "..", "..", "include", "skribol", "skribol.h")


def bound(name):
    with open(HEADER, encoding="utf-8") as header:
        return int(re.search(rf"#define SKRIBOL_MAX_{name}_BYTES (\d+)u", header.read()).group(1))


def addresses(size):
    """Addresses joined without a space, as a host joins them: one run without a break, size bytes long."""
    text = ";".join(f"empfaenger{i}@example.org" for i in range(size // 20))
    return (text + ";" + "x" * size)[:size]


def until_it_answers(driver, window, seconds=120):
    """Waits until the window takes requests again: its main thread may be busy filling for a while."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            return driver.control(window, "btnSenden")
        except AssertionError:
            assert time.monotonic() < deadline, "the window stays busy"


def test_a_prefill_at_every_bound_opens_at_once_and_loses_nothing(skribol, driver):
    fields = dict(To=addresses(bound("ADDRESS")), CC=addresses(bound("ADDRESS")), BCC=addresses(bound("ADDRESS")),
                  Subject="x" * bound("SUBJECT"),
                  # Megabytes: the body fills a piece at a time after the window shows.
                  TextBody="Sehr geehrte Damen und Herren, anbei die Unterlagen.\r\n" * (30 * 1024))
    call = skribol.start(content=make_record(MailContentInfo, **fields))
    # Within the driver's deadline: a fill of the boxes that grew with the square of their length would take
    # minutes.
    window = driver.wait_editor()
    until_it_answers(driver, window)
    # Every address box is filled: the keys go to the end of the body.
    driver.type(window, "rtfBox", " Mit freundlichen Grüßen")
    driver.click(window, "btnSpaeterSenden")
    assert driver.answer_box(timeout_ms=120000).text == "Email wird später verschickt"
    code, output = call.result(timeout=120)
    assert code == SPAETER_SENDEN
    expected = dict(fields, TextBody=fields["TextBody"] + " Mit freundlichen Grüßen")
    for name, value in expected.items():
        # Compared outside the assertion: a diff of megabytes would take the test's time.
        same = output[name] == value
        assert same, f"{name}: {len(output[name])} bytes, begins {output[name][:100]!r}"


@pytest.mark.parametrize("field, says", [
    ("To", 'Die Empfängerliste "An" ist zu lang'),
    ("CC", 'Die Empfängerliste "CC" ist zu lang'),
    ("BCC", 'Die Empfängerliste "BCC" ist zu lang'),
    ("Subject", "Der Betreff ist zu lang"),
])
def test_a_prefill_beyond_a_bound_is_refused_with_a_german_text(skribol, driver, field, says):
    size = bound("SUBJECT" if field == "Subject" else "ADDRESS") + 1
    content = make_record(MailContentInfo, From="absender@example.org", **{field: addresses(size)})
    call = skribol.start(content=content)
    box = driver.answer_box()
    assert box.caption == "Fehler" and box.icon == ICON_CRITICAL
    assert says in box.text and str(size - 1) in box.text, box.text
    code, output = call.result()
    # The host's content comes back as it was.
    assert code == FEHLER
    assert output[field] == addresses(size) and output["From"] == "absender@example.org"
