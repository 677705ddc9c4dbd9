#!/usr/bin/env python3
"""Writes expected and files/extract.txt for this case from the file format rules alone
(row alphabet, line numbering, binary rule, report and extract layouts); run it after
changing setup.sh. Every room in the files is the same level; the cell after a top row
lies outside the walls, where the man never reaches, so it never changes the level."""
import os

here = os.path.dirname(os.path.abspath(__file__))
ALPHABET = set(b"-=_ wW#o.b$B*MP+mp@") | {0}
FILLER = set(b"-=_ ")
ROOM = [b"#    #", b"# @$ #", b"#  . #", b"######"]


def expand_tabs(line):
    out = bytearray()
    for c in line:
        if c == 9:
            out += b" " * (8 - len(out) % 8)
        else:
            out.append(c)
    return bytes(out)


def is_row(line):
    line = expand_tabs(line)
    first = next((c for c in line if c not in FILLER), None)
    return first in (ord("#"), ord("*")) and all(c in ALPHABET for c in line)


def crlf(line):
    return line + b"\r\n"


values = [v for v in range(256) if v not in (10, 13)]
out = [b"plenvik - finds duplicate Sokoban levels in level collections", b"version 1.0.0",
       b"No file (or directory) <Collections>!", b"", b"Total number of levels: 0", b"", b"",
       b"No levels found!", b"Please put some levels in Collections directory!"]
extract = b""

# titles.txt: title on line 1, the room on lines 2 to 6; its one level is unique and the
# whole file is copied.
title = b"Title: " + bytes(values)
out += [b"Processing titles.txt", b"Reading titles.txt (1 levels)",
        b"  ***    1 (    2 -    6) is unique"]
extract += crlf(expand_tabs(title)) + b"".join(crlf(r) for r in [b"######"] + ROOM) + b"\r\n\r\n"

# rows.txt: six lines per block; a top row ending in a byte outside the alphabet is no
# row, so that level starts one line later.
levels = []
for k, v in enumerate(values):
    start = 6 * k + 1
    top = b"######" + bytes([v])
    levels.append((start if is_row(top) else start + 1, start + 4))
levels.append((6 * len(values) + 1, 6 * len(values) + 5))
out += [b"Processing rows.txt", b"Reading rows.txt (%d levels)" % len(levels)]
out.append(b"  ***    1 (%5d -%5d) is unique" % levels[0])
for n in range(2, len(levels) + 1):
    out.append(b"%10d (%5d -%5d) == %5d (%5d -%5d) ***" % ((n,) + levels[n - 1] + (n - 1,) + levels[n - 2]))
# -u copies level 1 and the lines after it up to the row before level 2.
lines = []
for v in values[:2]:
    lines += [b"######" + bytes([v])] + ROOM + [b""]
for line in lines[: levels[1][0] - 1]:
    extract += crlf(expand_tabs(line))
extract += b"\r\n\r\n"

# nul_end.txt ends in a row of a level with a man: not binary, the NUL is floor.
nul_rows = [b"######", b"#  \0 #", b"# @$ #", b"#  . #", b"######"]
out += [b"Processing nul_end.txt", b"Reading nul_end.txt (1 levels)",
        b"  ***    1 (    1 -    5) is unique"]
extract += b"".join(crlf(r) for r in nul_rows) + b"\r\n\r\n"
# nul_mid.txt ends in a text line: the NUL marks it binary.
out += [b"Processing nul_mid.txt", b"Reading nul_mid.txt seems like binary file - skipped!"]

with open(os.path.join(here, "expected"), "wb") as f:
    f.write(b"".join(line + b"\n" for line in out))
with open(os.path.join(here, "files", "extract.txt"), "wb") as f:
    f.write(extract)
