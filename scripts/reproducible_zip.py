#!/usr/bin/env python3
"""Writes a zip archive whose bytes depend only on its entries' names and contents.

Usage: reproducible_zip.py ARCHIVE NAME=FILE...

Entries are sorted by name, dated SOURCE_DATE_EPOCH (UTC; the zip format
cannot go before 1980), given mode 0644 (0755 for names ending in .exe) with
no owner, extra fields or comment, and deflated at level 9.
"""
import os
import sys
import time
import zipfile


def main(arguments):
    if len(arguments) < 2:
        sys.exit(__doc__)
    archive, entries = arguments[0], dict(a.split("=", 1) for a in arguments[1:])
    epoch = max(int(os.environ.get("SOURCE_DATE_EPOCH", "315532800")), 315532800)
    date = time.gmtime(epoch)[:6]
    with zipfile.ZipFile(archive, "w") as zip_file:
        for name in sorted(entries):
            info = zipfile.ZipInfo(name, date_time=date)
            info.create_system = 3  # Unix, so that the mode below is read
            mode = 0o755 if name.lower().endswith(".exe") else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(entries[name], "rb") as source:
                zip_file.writestr(info, source.read(), compresslevel=9)


if __name__ == "__main__":
    main(sys.argv[1:])
