#!/usr/bin/env python3
"""Draws quelvane's icon and writes it as a Windows .ico file: a window whose
title bar carries a title and a small pin that holds it in place, at 16, 32
and 48 pixels, 32-bit with alpha. The same script gives the same bytes.
With --paused, the keeper's icon while it is paused: the title bar grey, no
pin, and two bars of a pause sign over the window's content.

usage: draw_icon.py [--paused] OUTPUT.ico
"""
import struct
import sys

FRAME = (0x33, 0x41, 0x55, 0xFF)  # colours as (R, G, B, A)
TITLE_BAR = (0x25, 0x63, 0xEB, 0xFF)
TITLE = (0xFF, 0xFF, 0xFF, 0xFF)
BODY = (0xF8, 0xFA, 0xFC, 0xFF)
LINES = (0xCB, 0xD5, 0xE1, 0xFF)
PIN = (0xF5, 0x9E, 0x0B, 0xFF)
PAUSED_TITLE_BAR = (0x94, 0xA3, 0xB8, 0xFF)
PAUSE_BARS = (0xDC, 0x26, 0x26, 0xFF)
CLEAR = (0, 0, 0, 0)


def draw(size, paused=False):
    """Rows of pixels, top row first."""
    unit = size / 16.0
    pixels = [[CLEAR] * size for _ in range(size)]

    def fill(left, top, right, bottom, colour):
        for y in range(int(top * unit), max(int(bottom * unit), int(top * unit) + 1)):
            for x in range(int(left * unit), max(int(right * unit), int(left * unit) + 1)):
                if 0 <= x < size and 0 <= y < size:
                    pixels[y][x] = colour

    fill(0, 1, 16, 15, FRAME)         # the window's outline
    fill(1, 2, 15, 5, PAUSED_TITLE_BAR if paused else TITLE_BAR)  # its title bar
    fill(3, 3, 10, 4, TITLE)          # the title, kept
    fill(1, 5, 15, 14, BODY)          # its content
    for top in (7, 9, 11):
        fill(3, top, 13 if top != 11 else 9, top + 1, LINES)
    if paused:
        fill(5, 6, 7, 14, PAUSE_BARS)     # the pause sign's bars
        fill(9, 6, 11, 14, PAUSE_BARS)
    else:
        fill(12, 0, 15, 3, PIN)           # the pin's head, over the frame
        fill(13, 3, 14, 6, FRAME)         # its needle, into the title bar
    return pixels


def bitmap(size, paused):
    """One icon image: a BITMAPINFOHEADER, the colours bottom-up as BGRA,
    then the AND mask (all clear: the alpha channel decides)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = b"".join(bytes((b, g, r, a)) for row in reversed(draw(size, paused)) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    return header + colours + bytes(mask_row * size)


def main():
    sizes = (16, 32, 48)
    paused = sys.argv[1:2] == ["--paused"]
    images = [bitmap(size, paused) for size in sizes]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, image in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[-1], "wb") as out:
        out.write(directory + entries + b"".join(images))


if __name__ == "__main__":
    main()
