#!/usr/bin/env python3
"""Reads quelvane's /JSON output with Python's own json module, an independent
parser, checks the document's shape, and prints one tab-separated line per
window (handle, pid, exe, title, class, catalogued, reason) for the test to
compare with its own windows.

Usage: check_window_list_json.py FILE; exit status 1, with the reason on
standard error, when the document is not what /JSON promises."""
import json
import re
import sys

NAMES = ["handle", "pid", "exe", "title", "class", "catalogued", "reason"]
REASONS = {None, "child", "tool", "ambiguous", "gone"}


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def main():
    with open(sys.argv[1], "rb") as stream:
        raw = stream.read()
    try:
        text = raw.decode("utf-8")  # strict: any invalid byte fails
    except UnicodeDecodeError as error:
        fail(f"not UTF-8: {error}")
    try:
        document = json.loads(text)  # the whole output, nothing before or after
    except json.JSONDecodeError as error:
        fail(f"not one JSON document: {error}")
    if not isinstance(document, dict) or list(document) != ["windows"]:
        fail("the document is not one object holding only \"windows\"")
    windows = document["windows"]
    if not isinstance(windows, list):
        fail("\"windows\" is not a list")
    seen_left_out = False
    lines = []
    for window in windows:
        if not isinstance(window, dict) or list(window) != NAMES:
            fail(f"an entry without exactly the names {NAMES}: {window!r}")
        if not isinstance(window["handle"], str) or not re.fullmatch(r"0x[0-9a-fA-F]+", window["handle"]):
            fail(f"bad handle: {window!r}")
        pid = window["pid"]
        if pid is not None and (not isinstance(pid, int) or isinstance(pid, bool) or pid <= 0):
            fail(f"bad pid: {window!r}")
        for name in ("exe", "title", "class"):
            if not isinstance(window[name], str):
                fail(f"{name} is no string: {window!r}")
        if not isinstance(window["catalogued"], bool) or window["reason"] not in REASONS:
            fail(f"bad catalogued or reason: {window!r}")
        if window["catalogued"] != (window["reason"] is None):
            fail(f"catalogued and reason disagree: {window!r}")
        if window["catalogued"] and seen_left_out:
            fail(f"a catalogued window after a left-out one: {window!r}")
        seen_left_out = seen_left_out or not window["catalogued"]
        lines.append("\t".join([
            window["handle"],
            "null" if pid is None else str(pid),
            window["exe"],
            window["title"],
            window["class"],
            "true" if window["catalogued"] else "false",
            "null" if window["reason"] is None else window["reason"],
        ]))
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))


main()
