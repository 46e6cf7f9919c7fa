#!/usr/bin/env python3
"""Names every test that was skipped, one a line, so that a green run cannot hide one.

Usage: test-skips.py LABEL ctest JUNIT.xml   (ctest's --output-junit of a run)
       test-skips.py LABEL gtest LOG         (the printed output of GoogleTest programs)

ctest marks a skipped GoogleTest case or a script's exit 77 as not run; a Qt Test program that
skips some of its functions still passes, so its "SKIP   :" lines are read from its output.
"""
import re
import sys
import xml.etree.ElementTree as ET

GTEST_SKIP = re.compile(r"^\[  SKIPPED \] (?!\d+ tests?, listed below)(\S.*?)(?: \(\d+ ms\))?$")
QT_SKIP = re.compile(r"^SKIP   : (\S+\(.*?\)|\S+) ?(.*)$")


def from_output(text):
    names = []
    for line in text.splitlines():
        for pattern in (GTEST_SKIP, QT_SKIP):
            m = pattern.match(line.rstrip())
            if m and m.group(1) not in names:
                names.append(m.group(1) if pattern is GTEST_SKIP else
                             (m.group(1) + (" — " + m.group(2).strip() if m.group(2).strip() else "")))
    return names


def from_junit(path):
    names = []
    for case in ET.parse(path).getroot().iter("testcase"):
        out = case.findtext("system-out") or ""
        if case.find("skipped") is not None or case.get("status") == "notrun":
            names.append(re.sub(r"\s+# GetParam\(\).*$", "", case.get("name")))
            continue
        # A program that ran several cases, some skipped (Qt Test, a filtered GoogleTest run).
        names += [case.get("name") + ": " + n for n in from_output(out)]
    return names


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("ctest", "gtest"):
        sys.exit(__doc__)
    label, kind, path = sys.argv[1:]
    if kind == "ctest":
        names = from_junit(path)
    else:
        with open(path, encoding="utf-8", errors="replace") as f:
            names = from_output(f.read())
    for name in names:
        print(f"{label}: {name}")


if __name__ == "__main__":
    main()
