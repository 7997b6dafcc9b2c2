#!/usr/bin/env python3
"""Reads the comma-separated reports back with Python's csv module.

The core test binary, run with VESTORA_CSV_READBACK_DIR set, writes the
transaction export, the summary, the tax-year report and the kept lots into that folder, each beside a
.cells.json file holding the cells the test meant to write. A spreadsheet-style
reader must find exactly those cells, and every line must end with CR LF.

Usage: csv_readback.py PATH_TO_vestora_core_tests
"""

import csv
import json
import os
import subprocess
import sys
import tempfile

EXPECTED_FILES = ["export.csv", "summary.csv", "texts.csv", "taxyear.csv", "lots.csv"]


def line_ends_ok(raw):
    """Every line feed outside a quoted cell follows a carriage return, and the
    file ends with a line end."""
    in_quotes = False
    previous = None
    for byte in raw:
        if byte == ord('"'):
            in_quotes = not in_quotes
        elif byte == ord("\n") and not in_quotes and previous != ord("\r"):
            return False
        previous = byte
    return raw.endswith(b"\r\n")


def check(folder, name):
    path = os.path.join(folder, name)
    with open(path, "rb") as f:
        raw = f.read()
    problems = []
    if not line_ends_ok(raw):
        problems.append(f"{name}: a line does not end with CR LF")
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    with open(path[: -len(".csv")] + ".cells.json", encoding="utf-8") as f:
        expected = json.load(f)
    if rows != expected:
        for i in range(max(len(rows), len(expected))):
            got = rows[i] if i < len(rows) else None
            want = expected[i] if i < len(expected) else None
            if got != want:
                problems.append(f"{name} row {i + 1}: read {got!r}, written {want!r}")
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="vestora-csv-") as folder:
        env = dict(os.environ, VESTORA_CSV_READBACK_DIR=folder)
        run = subprocess.run([binary, "--gtest_filter=CsvReadBack.*"], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            print(run.stdout)
            print("the tests that write the files failed")
            return 1
        problems = []
        for name in EXPECTED_FILES:
            if not os.path.exists(os.path.join(folder, name)):
                problems.append(f"{name} was not written")
            else:
                problems += check(folder, name)
        for problem in problems:
            print(problem)
        if problems:
            return 1
        print(f"read back {', '.join(EXPECTED_FILES)}: every cell as written")
        return 0


if __name__ == "__main__":
    sys.exit(main())
