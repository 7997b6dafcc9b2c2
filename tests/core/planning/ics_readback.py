#!/usr/bin/env python3
"""Reads the vesting calendar's iCalendar file back with Python's icalendar.

The core test binary, run with VESTORA_ICS_READBACK_DIR set, writes
calendar.ics and calendar.events.json (the events the test meant to write).
A standard parser must find exactly those events, each an all-day event with
a unique UID and a display reminder the given number of days before.

Usage: ics_readback.py PATH_TO_vestora_core_tests
"""

import datetime
import json
import os
import subprocess
import sys
import tempfile

import icalendar


def check(folder):
    with open(os.path.join(folder, "calendar.ics"), "rb") as f:
        raw = f.read()
    with open(os.path.join(folder, "calendar.events.json"), encoding="utf-8") as f:
        expected = json.load(f)
    problems = []
    calendar = icalendar.Calendar.from_ical(raw)
    if str(calendar.get("VERSION")) != "2.0" or not calendar.get("PRODID"):
        problems.append("the calendar lacks VERSION 2.0 or PRODID")
    events = list(calendar.walk("VEVENT"))
    if len(events) != len(expected["events"]):
        problems.append(f"read {len(events)} events, written {len(expected['events'])}")
    uids = set()
    reminder = datetime.timedelta(days=-expected["remind_days"])
    for i, (event, want) in enumerate(zip(events, expected["events"])):
        start = event.decoded("DTSTART")
        day = datetime.date(*want["date"])
        if start != day or isinstance(start, datetime.datetime):
            problems.append(f"event {i + 1}: starts {start!r}, written {day!r}")
        if event.decoded("DTEND") != day + datetime.timedelta(days=1):
            problems.append(f"event {i + 1}: does not end the next day")
        if str(event.get("SUMMARY")) != want["summary"]:
            problems.append(f"event {i + 1}: summary {str(event.get('SUMMARY'))!r}, written {want['summary']!r}")
        uids.add(str(event.get("UID")))
        if not event.get("DTSTAMP"):
            problems.append(f"event {i + 1}: no DTSTAMP")
        alarms = list(event.walk("VALARM"))
        if len(alarms) != 1 or str(alarms[0].get("ACTION")) != "DISPLAY" \
                or alarms[0].decoded("TRIGGER") != reminder:
            problems.append(f"event {i + 1}: no display reminder {expected['remind_days']} days before")
    if len(uids) != len(events):
        problems.append("two events share a UID")
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    with tempfile.TemporaryDirectory(prefix="vestora-ics-") as folder:
        env = dict(os.environ, VESTORA_ICS_READBACK_DIR=folder)
        run = subprocess.run([sys.argv[1], "--gtest_filter=IcsReadBack.*"], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0 or not os.path.exists(os.path.join(folder, "calendar.ics")):
            print(run.stdout)
            print("the test that writes the calendar failed")
            return 1
        problems = check(folder)
        for problem in problems:
            print(problem)
        if problems:
            return 1
        print("read back calendar.ics: every event as written")
        return 0


if __name__ == "__main__":
    sys.exit(main())
