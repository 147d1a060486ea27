#!/usr/bin/env python3
"""Writes a dictd database of N times GCIDE's text from Debian's dict-gcide.

Copy 0 is GCIDE as it is; copy k (1 .. N-1) repeats every definition with
its headwords renamed (a suffix of letters of its own, "whale" -> "whaleqzb"),
in the index key and in the headword line, so that the result has N times the
headwords and the text, and the words of the running text (and so the
occurrence lists) grow with it as they would in a larger dictionary.

    bench/make_scaled_gcide.py N OUTDIR    writes OUTDIR/gcide-xN.index and .dict
"""
import gzip
import os
import re
import sys

INDEX = "/usr/share/dictd/gcide.index"
DICT = "/usr/share/dictd/gcide.dict.dz"
B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
FORM = re.compile(rb"\\([^\\\n]+)\\")


def decode(text):
    value = 0
    for c in text:
        value = value * 64 + B64.index(c)
    return value


def encode(value):
    out = ""
    while True:
        out = B64[value % 64] + out
        value //= 64
        if value == 0:
            return out


def suffix(k):
    # Letters only, so that a renamed headword stays one word.
    letters = ""
    while True:
        letters = chr(ord("a") + k % 26) + letters
        k //= 26
        if k == 0:
            return "qz" + letters


def renamed(definition, sfx):
    line, rest = (definition.split(b"\n", 1) + [b""])[:2]
    head, sep, tail = line.partition(b" \\")
    if sep:
        line = head + sfx + sep + FORM.sub(lambda m: b"\\" + m.group(1) + sfx + b"\\", b"\\" + tail)[1:]
    return line + b"\n" + rest


def main():
    if len(sys.argv) != 3 or not sys.argv[1].isdigit() or int(sys.argv[1]) < 1:
        sys.exit("usage: make_scaled_gcide.py N OUTDIR")
    copies, outdir = int(sys.argv[1]), sys.argv[2]
    data = gzip.open(DICT).read()
    lines = []
    for raw in open(INDEX, "rb").read().splitlines():
        fields = raw.split(b"\t")
        if len(fields) == 3:
            lines.append((fields[0], decode(fields[1].decode()), decode(fields[2].decode())))
    os.makedirs(outdir, exist_ok=True)
    stem = os.path.join(outdir, "gcide-x%d" % copies)
    index = []
    with open(stem + ".dict", "wb") as out:
        written = {}  # (offset, length, copy) -> new offset and length: shared definitions stay shared
        at = 0
        for k in range(copies):
            sfx = suffix(k).encode() if k else b""
            for key, offset, length in lines:
                info = key.startswith(b"00")
                if k and info:
                    continue
                spot = written.get((offset, length, k))
                if spot is None:
                    text = data[offset:offset + length]
                    if k:
                        text = renamed(text, sfx)
                    out.write(text)
                    spot = (at, len(text))
                    written[(offset, length, k)] = spot
                    at += len(text)
                index.append((key + (b"" if info else sfx), spot))
    index.sort(key=lambda e: e[0].lower())
    with open(stem + ".index", "wb") as out:
        for key, (offset, length) in index:
            out.write(key + b"\t" + encode(offset).encode() + b"\t" + encode(length).encode() + b"\n")


main()
