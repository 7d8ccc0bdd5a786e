#!/usr/bin/env python3
"""Prints how many tests of a CTest run were skipped and why.

Usage: skip_summary.py <junit file written by ctest --output-junit>

One line per distinct reason with its count. Absolute paths in a reason are
shown as <path>, so that 200 missing ROMs make one line, not 200.
"""
import re
import sys
import xml.etree.ElementTree as ET


def reason_of(output, marker):
    lines = [l.strip() for l in output.splitlines()]
    # GoogleTest: "file.cpp:12: Skipped" followed by the message.
    for i, line in enumerate(lines):
        if line.endswith(": Skipped") or line == "Skipped":
            for following in lines[i + 1:]:
                if following and not following.startswith("[  SKIPPED ]"):
                    return following
            return "(no reason given)"
    # Python's unittest: "... skipped 'message'".
    m = re.search(r"skipped '(.*)'", output)
    if m:
        return m.group(1)
    # A skip by exit code: the last line the test printed.
    for line in reversed(lines):
        if line:
            return line
    return marker or "(no reason given)"


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        root = ET.parse(sys.argv[1]).getroot()
    except (OSError, ET.ParseError) as e:
        print("no test summary: %s" % e)
        return 1
    total = 0
    reasons = {}
    for case in root.iter("testcase"):
        total += 1
        skipped = case.find("skipped")
        if skipped is None:
            continue
        out = case.findtext("system-out") or ""
        reason = reason_of(out, skipped.get("message", ""))
        reason = re.sub(r"(?<![\w.])/[^\s:'\"()]+", "<path>", reason)
        reasons[reason] = reasons.get(reason, 0) + 1
    count = sum(reasons.values())
    if count == 0:
        print("Skipped: none of %d tests" % total)
        return 0
    print("Skipped: %d of %d tests, for these reasons:" % (count, total))
    for reason, n in sorted(reasons.items(), key=lambda kv: (-kv[1], kv[0])):
        print("  %5d  %s" % (n, reason))
    return 0


if __name__ == "__main__":
    sys.exit(main())
