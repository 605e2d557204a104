#!/usr/bin/env python3
"""Reads quelvane's /JSON output with Python's own json module, an independent
parser, checks the document's shape, and gives one tab-separated line per
window (handle, pid, exe, host, title, class, catalogued, reason, with --cmdline
also cmdline and cmdlineUnreadable, then visible, and cloaked where the document
has it) for the test to compare with its own windows.

Usage: check_window_list_json.py [--cmdline] FILE [REPORT]
Without REPORT the lines go to standard output, and a document that is not
what /JSON promises gives exit status 1 and the reason on standard error.
With REPORT, a file is written whole when done (for callers that can neither
capture the output nor wait for the process, as a Windows program under Wine
starting a host program): "0" or "1" on the first line, then the lines or the
reason."""
import json
import os
import re
import sys

NAMES = ["handle", "pid", "exe", "host", "title", "class", "instance", "role", "cmdline", "cmdlineUnreadable", "catalogued", "reason",
         "visible"]
# "cloaked" comes last, from a desktop that cloaks windows (Windows) only.
CLOAKED_NAMES = NAMES + ["cloaked"]
REASONS = {None, "child", "tool", "ambiguous", "gone"}
CLOAKED = {None, "app", "shell", "inherited"}


class Malformed(Exception):
    pass


def check(raw, with_cmdline):
    try:
        text = raw.decode("utf-8")  # strict: any invalid byte fails
    except UnicodeDecodeError as error:
        raise Malformed(f"not UTF-8: {error}")
    try:
        document = json.loads(text)  # the whole output, nothing before or after
    except json.JSONDecodeError as error:
        raise Malformed(f"not one JSON document: {error}")
    if not isinstance(document, dict) or list(document) != ["windows"]:
        raise Malformed("the document is not one object holding only \"windows\"")
    windows = document["windows"]
    if not isinstance(windows, list):
        raise Malformed("\"windows\" is not a list")
    seen_left_out = False
    lines = []
    for window in windows:
        if not isinstance(window, dict) or list(window) not in (NAMES, CLOAKED_NAMES):
            raise Malformed(f"an entry without exactly the names {NAMES} (and \"cloaked\"): {window!r}")
        if not isinstance(window["visible"], bool) or window.get("cloaked") not in CLOAKED:
            raise Malformed(f"bad visible or cloaked: {window!r}")
        if not isinstance(window["handle"], str) or not re.fullmatch(r"0x[0-9a-fA-F]+", window["handle"]):
            raise Malformed(f"bad handle: {window!r}")
        pid = window["pid"]
        if pid is not None and (not isinstance(pid, int) or isinstance(pid, bool) or pid <= 0):
            raise Malformed(f"bad pid: {window!r}")
        for name in ("exe", "title", "class", "instance", "role"):
            if not isinstance(window[name], str):
                raise Malformed(f"{name} is no string: {window!r}")
        if not isinstance(window["cmdline"], str):
            raise Malformed(f"cmdline is no string: {window!r}")
        unreadable = window["cmdlineUnreadable"]
        if unreadable is not None and (not isinstance(unreadable, str) or not unreadable or window["cmdline"]):
            raise Malformed(f"cmdlineUnreadable is neither null nor the reason for an empty cmdline: {window!r}")
        if window["host"] is not None and not isinstance(window["host"], str):
            raise Malformed(f"host is neither null nor a string: {window!r}")
        if not isinstance(window["catalogued"], bool) or window["reason"] not in REASONS:
            raise Malformed(f"bad catalogued or reason: {window!r}")
        if window["catalogued"] != (window["reason"] is None):
            raise Malformed(f"catalogued and reason disagree: {window!r}")
        if window["catalogued"] and seen_left_out:
            raise Malformed(f"a catalogued window after a left-out one: {window!r}")
        seen_left_out = seen_left_out or not window["catalogued"]
        cmdline = [window["cmdline"], "null" if unreadable is None else unreadable] if with_cmdline else []
        lines.append("\t".join([
            window["handle"],
            "null" if pid is None else str(pid),
            window["exe"],
            "null" if window["host"] is None else window["host"],
            window["title"],
            window["class"],
            "true" if window["catalogued"] else "false",
            "null" if window["reason"] is None else window["reason"],
        ] + cmdline + ["true" if window["visible"] else "false"]
          + ([] if "cloaked" not in window else ["null" if window["cloaked"] is None else window["cloaked"]])))
    return "".join(line + "\n" for line in lines)


def main():
    arguments = sys.argv[1:]
    with_cmdline = arguments[:1] == ["--cmdline"]
    if with_cmdline:
        arguments = arguments[1:]
    with open(arguments[0], "rb") as stream:
        raw = stream.read()
    try:
        status, text = 0, check(raw, with_cmdline)
    except Malformed as problem:
        status, text = 1, str(problem) + "\n"
    if len(arguments) > 1:
        report = arguments[1]
        with open(report + ".part", "wb") as stream:
            stream.write(f"{status}\n{text}".encode("utf-8"))
        os.replace(report + ".part", report)
    elif status == 0:
        sys.stdout.buffer.write(text.encode("utf-8"))
    else:
        sys.stderr.write(text)
        sys.exit(1)


main()
