#!/usr/bin/env python3
"""Writes one TrueType font from WOFF files of the same face.

    woff_to_ttf.py OUT.ttf IN.woff [IN.woff ...]

Qt loads TrueType, not WOFF. Several inputs are subsets of one face (the latin and
latin-ext files of a web font package) and are merged into one font, so the program
has every accented letter of the languages it speaks in the one face. The result is
written under a temporary name and moved into place, so an interrupted build never
leaves a truncated font that a later build would take for finished.
"""
import os
import sys

from fontTools.merge import Merger
from fontTools.ttLib import TTFont


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: woff_to_ttf.py OUT.ttf IN.woff [IN.woff ...]")
    out, inputs = argv[1], argv[2:]
    font = TTFont(inputs[0]) if len(inputs) == 1 else Merger().merge(inputs)
    font.flavor = None
    part = out + ".part"
    font.save(part)
    os.replace(part, out)


if __name__ == "__main__":
    main(sys.argv)
