#!/usr/bin/env python3
"""The peak resident set of quelvane /CHECK on large rule files, against each
file's size: many small sections, many keys in one section, and one section
repeated. Each /CHECK is its own process, measured alone (wait4); run on a
display of its own (bench/display.py).

usage: rule_file_memory.py QUELVANE [MIB]    (MIB: each file's size, 16 unless told)
"""
import os
import subprocess
import sys
import tempfile


def shapes(size):
    """Each shape's name and its text of about size bytes."""
    def fill(piece):
        parts, total, i = [], 0, 0
        while total < size:
            text = piece(i)
            parts.append(text)
            total += len(text)
            i += 1
        return "".join(parts)
    return [
        ("many sections", fill(lambda i: f"[S{i}]\nexe=a\nsettitle=b\n")),
        ("many keys in one section", "[S]\n" + fill(lambda i: f"k{i}=v\n")),
        ("one section repeated", fill(lambda i: "[S]\nexe=a\nsettitle=b\n")),
    ]


def peak_rss_kib(command):
    """The peak resident set of command's process alone, in KiB."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(process.pid, 0)
    return usage.ru_maxrss


def main():
    quelvane = sys.argv[1]
    size = int(sys.argv[2]) * 2**20 if len(sys.argv) > 2 else 16 * 2**20
    with tempfile.TemporaryDirectory() as directory:
        for name, text in shapes(size):
            path = os.path.join(directory, "rules.ini")
            with open(path, "w") as file:
                file.write(text)
            rss = peak_rss_kib([quelvane, "/CHECK", path]) * 1024
            print(f"| {name} | {len(text) / 2**20:.1f} MiB | {rss / 2**20:.0f} MiB | {rss / len(text):.1f} |")


if __name__ == "__main__":
    main()
