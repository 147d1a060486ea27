#!/usr/bin/env python3
"""Draws the reader's bitmaps, icons and cursor as PNG files named by resource number.

Run from anywhere: python3 resources/draw_images.py. Needs only the standard library.
"""

import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")


def write_png(path, pixels):
    """pixels: list of rows, each a list of (r, g, b, a)."""
    height = len(pixels)
    width = len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def canvas(width, height, colour=(0, 0, 0, 0)):
    return [[colour for _ in range(width)] for _ in range(height)]


def fill(img, left, top, right, bottom, colour):
    for y in range(top, bottom):
        for x in range(left, right):
            img[y][x] = colour


def from_art(art, palette):
    img = canvas(len(art[0]), len(art))
    for y, line in enumerate(art):
        for x, ch in enumerate(line):
            img[y][x] = palette[ch]
    return img


CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)


# The program icon's design on a 32 x 32 grid: an open dictionary, dark blue
# covers, cream pages with ruled lines; icon 1002 adds a red bookmark ribbon.
# Rectangles (left, top, right, bottom, colour), drawn in order.
NAVY = (24, 40, 112, 255)
CREAM = (250, 244, 224, 255)
RULE = (150, 140, 120, 255)
RED = (200, 30, 30, 255)
BOOK = [(1, 6, 31, 28, NAVY), (3, 4, 15, 26, CREAM), (17, 4, 29, 26, CREAM), (15, 5, 17, 27, NAVY)]
for _y in range(8, 24, 3):
    BOOK += [(5, _y, 13, _y + 1, RULE), (19, _y, 27, _y + 1, RULE)]


def program_icon(size_note):
    """Icon 1001 (the program) or 1002 (the about box), at 32 x 32 pixels."""
    img = canvas(32, 32)
    for left, top, right, bottom, colour in BOOK:
        fill(img, left, top, right, bottom, colour)
    if size_note == "about":
        fill(img, 22, 4, 25, 30, RED)
        img[30][23] = CLEAR
    return img


def desktop_icon(size):
    """The program icon at size x size pixels for the desktop's icon theme: the
    design scaled, every rectangle at least one pixel thick."""
    img = canvas(size, size)
    for left, top, right, bottom, colour in BOOK:
        x0, y0 = left * size // 32, top * size // 32
        x1 = max(x0 + 1, right * size // 32)
        y1 = max(y0 + 1, bottom * size // 32)
        fill(img, x0, y0, x1, y1, colour)
    return img


def desktop_svg():
    """The program icon as scalable SVG, the same rectangles on a 32-unit grid."""
    rects = "".join(
        '  <rect x="%d" y="%d" width="%d" height="%d" fill="#%02x%02x%02x"/>\n'
        % (left, top, right - left, bottom - top, c[0], c[1], c[2])
        for left, top, right, bottom, c in BOOK)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
            'viewBox="0 0 32 32" shape-rendering="crispEdges">\n' + rects + "</svg>\n")


HAND = [
    "      ##                ",
    "     #..#               ",
    "     #..#               ",
    "     #..#               ",
    "     #..#               ",
    "     #..###             ",
    "     #..#..###          ",
    "     #..#..#..##        ",
    "  ## #..#..#..#.#       ",
    " #..##........#..#      ",
    " #...#...........#      ",
    "  #..#...........#      ",
    "   #.............#      ",
    "   #.............#      ",
    "    #............#      ",
    "    #...........#       ",
    "     #..........#       ",
    "     #.........#        ",
    "      #........#        ",
    "      #........#        ",
    "      ##########        ",
]


def hand_cursor():
    """The pointing hand shown over links; its hot spot is the fingertip at (6, 0)."""
    art = [line.ljust(32) for line in HAND] + [" " * 32] * (32 - len(HAND))
    return from_art(art, {" ": CLEAR, "#": BLACK, ".": WHITE})


def back_arrow(pressed):
    """The Back button face: a bold left arrow on the button grey; pressed, a shade darker."""
    face = (200, 200, 200, 255) if not pressed else (176, 176, 176, 255)
    arrow = (24, 40, 112, 255)
    light = (120, 140, 210, 255)
    img = canvas(26, 26, face)
    offset = 1 if pressed else 0
    # Head: a triangle pointing left; shaft: a bar to its right.
    for y in range(4, 22):
        half = abs(y - 13)
        for x in range(3 + half, 13):
            img[y + offset - 0][min(25, x + offset)] = arrow
    fill(img, 12 + offset, 10 + offset, 23 + offset, 17 + offset, arrow)
    fill(img, 13 + offset, 11 + offset, 22 + offset, 12 + offset, light)
    return img


def speaker(state):
    """The sound button face: a loudspeaker with sound waves (pressed darker, disabled grey)."""
    face = {"normal": (200, 200, 200, 255), "pressed": (176, 176, 176, 255),
            "disabled": (200, 200, 200, 255)}[state]
    ink = (128, 128, 128, 255) if state == "disabled" else (24, 40, 112, 255)
    img = canvas(19, 16, face)
    fill(img, 2, 6, 5, 10, ink)
    for x in range(5, 10):
        spread = x - 5
        fill(img, x, 6 - spread, x + 1, 10 + spread, ink)
    for radius in (3, 6):
        for y in range(8 - radius, 8 + radius + 1):
            img[y][11 + radius - abs(y - 8) // 2] = ink
    return img


def arrow_bitmap(up):
    """7 x 9: a down arrow over a bar (drop-down button), or an up arrow under a bar."""
    art = ["       ", "       ", "#######", " ##### ", "  ###  ", "   #   ", "       ", "#######", "       "]
    if up:
        art = ["       ", "#######", "       ", "   #   ", "  ###  ", " ##### ", "#######", "       ", "       "]
    return from_art(art, {" ": CLEAR, "#": BLACK})


def camera(mask):
    """The small picture icon of entries with a picture (16 x 12) and its mask."""
    art = [
        "                ",
        "     ####       ",
        "  ############  ",
        " #............# ",
        " #....####....# ",
        " #...#....#...# ",
        " #...#....#...# ",
        " #...#....#...# ",
        " #....####....# ",
        " #............# ",
        "  ############  ",
        "                ",
    ]
    if mask:
        return from_art(art, {" ": WHITE, "#": BLACK, ".": BLACK})
    return from_art(art, {" ": CLEAR, "#": BLACK, ".": (96, 96, 96, 255)})


def checkerboard(first, second):
    """8 x 8 pixels alternating between two colours, `first` at the top left."""
    return [[first if (x + y) % 2 == 0 else second for x in range(8)] for y in range(8)]


def main():
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "bitmap4001.png"), arrow_bitmap(True))
    write_png(os.path.join(OUT, "bitmap4005.png"), arrow_bitmap(False))
    write_png(os.path.join(OUT, "bitmap4008.png"), back_arrow(False))
    # The grey-out of a disabled bitmap button: the bitmap AND 4011, then OR 4012.
    write_png(os.path.join(OUT, "bitmap4011.png"), checkerboard(BLACK, WHITE))
    write_png(os.path.join(OUT, "bitmap4012.png"), checkerboard((192, 192, 192, 255), BLACK))
    write_png(os.path.join(OUT, "bitmap4013.png"), back_arrow(True))
    write_png(os.path.join(OUT, "bitmap4036.png"), speaker("normal"))
    write_png(os.path.join(OUT, "bitmap4037.png"), speaker("pressed"))
    write_png(os.path.join(OUT, "bitmap4038.png"), speaker("disabled"))
    write_png(os.path.join(OUT, "bitmap7001.png"), camera(False))
    write_png(os.path.join(OUT, "bitmap7257.png"), camera(True))
    write_png(os.path.join(OUT, "icon1001.png"), program_icon("program"))
    write_png(os.path.join(OUT, "icon1002.png"), program_icon("about"))
    write_png(os.path.join(OUT, "cursor3000.png"), hand_cursor())
    # The desktop's icons, installed into the hicolor theme.
    icons = os.path.join(os.path.dirname(OUT), "icons")
    for size in (16, 32, 48, 64, 128, 256):
        os.makedirs(os.path.join(icons, str(size)), exist_ok=True)
        write_png(os.path.join(icons, str(size), "veltrix.png"), desktop_icon(size))
    os.makedirs(os.path.join(icons, "scalable"), exist_ok=True)
    with open(os.path.join(icons, "scalable", "veltrix.svg"), "w") as f:
        f.write(desktop_svg())


if __name__ == "__main__":
    main()
