#!/usr/bin/env python3
"""Writes the zip's LICENSE.txt: quelvane's licence (LICENSE), then what the
statically linked quelvane.exe and quelvanew.exe carry besides, taken from the Debian
copyright file (packaging/copyright) so that both say the same.

usage: windows_licence.py LICENSE packaging/copyright OUTPUT
"""
import sys


def paragraphs(text):
    """The copyright file's paragraphs, each a list of (field, value lines)."""
    result = []
    for block in text.strip("\n").split("\n\n"):
        fields = []
        for line in block.split("\n"):
            if line.startswith((" ", "\t")):
                fields[-1][1].append(line[1:])
            else:
                name, _, value = line.partition(":")
                fields.append((name, [value.strip()]))
        result.append(fields)
    return result


def plain(lines):
    """A field's continuation lines as text: " ." stands for an empty line."""
    return "\n".join("" if line == "." else line for line in lines)


def main():
    licence_path, copyright_path, output_path = sys.argv[1:]
    licence = open(licence_path, encoding="utf-8").read().rstrip("\n")
    header, *rest = paragraphs(open(copyright_path, encoding="utf-8").read())
    comment = dict(header)["Comment"]
    # The part of the header that says what quelvane.exe carries.
    windows_part = next(part for part in plain(comment[1:]).split("\n\n") if part.startswith("quelvane.exe"))
    out = [licence, "", "", "Third-party code in quelvane.exe and quelvanew.exe", "=" * 50, "",
           windows_part]
    for fields in rest:
        values = dict(fields)
        name = values.get("License", [""])[0]
        # Stand-alone licence paragraphs other than quelvane's own.
        if "Files" in values or name == "Expat":
            continue
        out += ["", "", name, "-" * len(name), plain(values["License"][1:])]
    with open(output_path, "w", encoding="utf-8") as output:
        output.write("\n".join(out).rstrip("\n") + "\n")


if __name__ == "__main__":
    main()
