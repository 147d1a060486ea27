#!/usr/bin/python3
"""Builds QVNPRO1.TTF, QVNPRO2.TTF and QVNSYM.TTF from DejaVu Sans.

Usage: python3 make_fonts.py OUTDIR [--source DejaVuSans.ttf]

The glyph of every byte comes from the tables of document/glyphs.cpp, the
script, so the fonts and the compiler always agree. Glyph n is placed at
U+F000 + n and, for n from 0x20 up (but 0x7F), also at the code point that
code page 1252 gives byte n (U+00nn, U+20AC for 0x80, U+2013 for 0x96 ...):
documents that carry the bytes as code-page text (RTF's \'xx) then show the
right letter in these faces. The vertical metrics and their flags are those
of the source font, raised where a glyph reaches beyond them, so that a
renderer's font box always holds the ink.
Letters that DejaVu Sans lacks as one character (a with diaeresis below, the
long and short oo) are composed from its letters and combining marks.
"""

import math
import os
import re
import subprocess
import sys

try:
    import fontforge
    import psMat
except ImportError:
    # fontforge's module belongs to the system interpreter; a python3 found
    # first on PATH (a virtual environment, pyenv) usually lacks it.
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") \
            and os.path.exists("/usr/bin/python3"):
        sys.exit(subprocess.call(["/usr/bin/python3", os.path.abspath(__file__)] + sys.argv[1:]))
    sys.exit("make_fonts.py: the fontforge Python module is missing "
             "(Debian package python3-fontforge)")

DEFAULT_SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

FACES = [
    # (table in glyphs.cpp, family name, PostScript name, file)
    ("kPronunciation1Glyphs", "QVN Pronunciation1", "QVNPronunciation1", "QVNPRO1.TTF"),
    ("kPronunciation2Glyphs", "QVN Pronunciation2", "QVNPronunciation2", "QVNPRO2.TTF"),
    ("kSymbolGlyphs", "QVN Symbol", "QVNSymbol", "QVNSYM.TTF"),
]

# Characters every face carries at their own byte, so that spaces and the
# punctuation around a pronunciation render whatever face the run uses.
BASIC = " ()-,./;:"

COPYRIGHT = ("Glyphs derived from DejaVu Sans. Copyright (c) 2003 by Bitstream, Inc. "
             "All Rights Reserved. Bitstream Vera is a trademark of Bitstream, Inc. "
             "DejaVu changes are in public domain. Modified and renamed; distributed "
             "under the Bitstream Vera Fonts licence (see the License name record, or "
             "/usr/share/doc/fonts-dejavu-core/copyright on Debian).")

LICENSE = """Permission is hereby granted, free of charge, to any person obtaining a copy of the fonts accompanying this license ("Fonts") and associated documentation files (the "Font Software"), to reproduce and distribute the Font Software, including without limitation the rights to use, copy, merge, publish, distribute, and/or sell copies of the Font Software, and to permit persons to whom the Font Software is furnished to do so, subject to the following conditions:

The above copyright and trademark notices and this permission notice shall be included in all copies of one or more of the Font Software typefaces.

The Font Software may be modified, altered, or added to, and in particular the designs of glyphs or characters in the Fonts may be modified and additional glyphs or characters may be added to the Fonts, only if the fonts are renamed to names not containing either the words "Bitstream" or the word "Vera".

This License becomes null and void to the extent applicable to Fonts or Font Software that has been modified and is distributed under the "Bitstream Vera" names.

The Font Software may be sold as part of a larger software package but no copy of one or more of the Font Software typefaces may be sold by itself.

THE FONT SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO ANY WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT OF COPYRIGHT, PATENT, TRADEMARK, OR OTHER RIGHT. IN NO EVENT SHALL BITSTREAM OR THE GNOME FOUNDATION BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, INCLUDING ANY GENERAL, SPECIAL, INDIRECT, INCIDENTAL, OR CONSEQUENTIAL DAMAGES, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF THE USE OR INABILITY TO USE THE FONT SOFTWARE OR FROM OTHER DEALINGS IN THE FONT SOFTWARE.

Except as contained in this notice, the names of Gnome, the Gnome Foundation, and Bitstream Inc., shall not be used in advertising or otherwise to promote the sale, use or other dealings in this Font Software without prior written authorization from the Gnome Foundation or Bitstream Inc., respectively."""

ROW = re.compile(r'^\s*\{0x([0-9A-F]{2}), U"((?:[^"\\]|\\u[0-9A-F]{4})+)", (?:0|\'.\'), "[^"]*"\},\s*$')


# Stress marks set right after the syllable they stress ("Kind\u00B4ly"),
# not centred in a letter's width.
FOLLOWING_MARKS = {"\u00B4"}


def read_tables(path):
    """Returns {table name: [(byte, text)]} from the rows of glyphs.cpp."""
    tables = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            start = re.match(r"^constexpr GlyphEntry (\w+)\[\] = \{$", line)
            if start:
                current = tables.setdefault(start.group(1), [])
                continue
            if current is None:
                continue
            if line.startswith("};"):
                current = None
                continue
            m = ROW.match(line)
            if not m:
                sys.exit("make_fonts.py: %s:%d: not a glyph row: %s" % (path, number, line.strip()))
            text = re.sub(r"\\u([0-9A-F]{4})", lambda u: chr(int(u.group(1), 16)), m.group(2))
            current.append((int(m.group(1), 16), text))
    for table, _, _, _ in FACES:
        if not tables.get(table):
            sys.exit("make_fonts.py: table %s not found in %s" % (table, path))
    return tables


def outline(src, cp):
    if cp not in src:
        sys.exit("make_fonts.py: the source font has no U+%04X" % cp)
    glyph = src[cp]
    # Accented letters are references to a base letter and a mark; the new
    # font has neither, so take their outlines.
    if glyph.references:
        glyph.unlinkRef()
    return glyph


def centre_x(layer):
    xmin, _, xmax, _ = layer.boundingBox()
    return (xmin + xmax) / 2.0


def compose(src, text):
    """Builds (layer, width) for a letter followed by combining marks, or for
    letter + double mark + letter (the long and short oo)."""
    base = outline(src, ord(text[0]))
    layer = base.foreground.dup()
    width = base.width
    marks = [c for c in text[1:] if not unicode_letter(c)]
    letters = [c for c in text[1:] if unicode_letter(c)]
    for c in letters:
        nxt = outline(src, ord(c)).foreground.dup()
        nxt.transform(psMat.translate(width, 0))
        layer += nxt
        width += outline(src, ord(c)).width
    top = base.boundingBox()[3]
    for c in marks:
        mark = outline(src, ord(c)).foreground.dup()
        dy = 0
        if letters:
            # The source's double marks sit at capital height; bring them
            # down to just above the two small letters they join.
            dy = top + 120 - mark.boundingBox()[1]
        mark.transform(psMat.translate(width / 2.0 - centre_x(mark), dy))
        layer += mark
    return layer, width


def unicode_letter(c):
    return not (0x0300 <= ord(c) <= 0x036F)


def cp1252_code_point(byte):
    """The code point code page 1252 gives a byte; the five bytes it leaves
    undefined stand for the C1 controls of the same value, as Windows has it."""
    try:
        return ord(bytes([byte]).decode("cp1252"))
    except UnicodeDecodeError:
        return byte


def cover_glyphs(font, src):
    """Raises the ascent and descent that renderers take (hhea, and the
    Windows metrics of the OS/2 table) to the extent of the font's glyphs."""
    top = 0
    bottom = 0
    for glyph in font.glyphs():
        _, ymin, _, ymax = glyph.boundingBox()
        top = max(top, int(math.ceil(ymax)))
        bottom = min(bottom, int(math.floor(ymin)))
    font.hhea_ascent = max(src.hhea_ascent, top)
    font.hhea_descent = min(src.hhea_descent, bottom)
    font.os2_winascent = max(src.os2_winascent, top)
    font.os2_windescent = max(src.os2_windescent, -bottom)


def build_face(src, rows, family, psname, out_path):
    font = fontforge.font()
    font.encoding = "UnicodeFull"
    font.em = src.em
    font.ascent = src.ascent
    font.descent = src.descent
    font.familyname = family
    font.fontname = psname
    font.fullname = family
    font.weight = "Book"
    font.version = "1.0"
    font.copyright = COPYRIGHT
    font.appendSFNTName("English (US)", "SubFamily", "Regular")
    font.appendSFNTName("English (US)", "License", LICENSE)
    font.appendSFNTName("English (US)", "Descriptor",
                        "Phonetic and symbol glyphs of the Veltrix dictionary reader")
    font.os2_weight = 400
    font.os2_vendor = "VLTX"
    for attr in ("os2_winascent", "os2_windescent", "os2_typoascent", "os2_typodescent",
                 "os2_typolinegap", "hhea_ascent", "hhea_descent", "hhea_linegap"):
        setattr(font, attr, getattr(src, attr))
    for attr in ("os2_winascent_add", "os2_windescent_add", "os2_typoascent_add",
                 "os2_typodescent_add", "hhea_ascent_add", "hhea_descent_add"):
        setattr(font, attr, getattr(src, attr))
    # A new font sets "use typo metrics"; the source does not, and its typo
    # ascent (0.76 em) is far below its accents.
    font.os2_use_typo_metrics = src.os2_use_typo_metrics

    placed = {}
    for byte, text in rows:
        placed[byte] = text
    for c in BASIC:
        placed.setdefault(ord(c), c)

    notdef = font.createChar(-1, ".notdef")
    notdef.width = src[".notdef"].width if ".notdef" in src else 1229
    notdef.foreground = src[".notdef"].foreground.dup() if ".notdef" in src else notdef.foreground

    for byte in sorted(placed):
        text = placed[byte]
        glyph = font.createChar(0xF000 + byte, "uniF0%02X" % byte)
        if len(text) == 1:
            source = outline(src, ord(text))
            glyph.foreground = source.foreground.dup()
            glyph.width = source.width
            if text in FOLLOWING_MARKS:
                # The mark follows its syllable: almost no bearing before it.
                layer = glyph.foreground
                xmin, _, xmax, _ = layer.boundingBox()
                layer.transform(psMat.translate(src.em * 0.02 - xmin, 0))
                glyph.foreground = layer
                glyph.width = int(math.ceil(xmax - xmin + src.em * 0.08))
        else:
            layer, width = compose(src, text)
            glyph.foreground = layer
            glyph.width = width
        if byte >= 0x20 and byte != 0x7F:
            glyph.altuni = ((cp1252_code_point(byte), -1, 0),)
    cover_glyphs(font, src)
    font.generate(out_path, flags=("omit-instructions", "opentype"))
    font.close()


def main(argv):
    args = list(argv[1:])
    source = DEFAULT_SOURCE
    if "--source" in args:
        i = args.index("--source")
        if i + 1 >= len(args):
            sys.exit(__doc__)
        source = args[i + 1]
        del args[i:i + 2]
    if len(args) != 1:
        sys.exit(__doc__)
    out_dir = args[0]
    os.makedirs(out_dir, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    tables = read_tables(os.path.join(here, "..", "..", "document", "glyphs.cpp"))
    src = fontforge.open(source)
    for table, family, psname, file_name in FACES:
        build_face(src, tables[table], family, psname, os.path.join(out_dir, file_name))
        print("wrote %s (%s, %d glyphs)" % (os.path.join(out_dir, file_name), family,
                                            len(tables[table])))
    src.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
