#!/usr/bin/env python3
"""Writes letters.def: the ranges of the Basic Multilingual Plane above
ASCII whose characters are letters (general categories Lu, Ll, Lt, Lm and
Lo), from Python's Unicode database.

    python3 plugin/features/letters.py > plugin/features/letters.def
"""
import unicodedata

LETTERS = {"Lu", "Ll", "Lt", "Lm", "Lo"}


def ranges():
    start = None
    for code in range(0x80, 0x10000):
        letter = not 0xD800 <= code <= 0xDFFF and unicodedata.category(chr(code)) in LETTERS
        if letter and start is None:
            start = code
        elif not letter and start is not None:
            yield start, code - 1
            start = None
    if start is not None:
        yield start, 0xFFFF


print("// The letters of the Basic Multilingual Plane above ASCII, as ranges of")
print(f"// UTF-16 units (Unicode {unicodedata.unidata_version}, categories Lu, Ll, Lt, Lm, Lo).")
print("// Made by letters.py; do not edit.")
for first, last in ranges():
    print(f"LETTER_RANGE(0x{first:04X}, 0x{last:04X})")
