#!/usr/bin/env python3
"""Draws the pictures of the add-in.

Run from this folder. It rewrites the ribbon pictures create_pdf.bmp,
settings.bmp and email.bmp (32 x 32 pixels, 32 bits per pixel), the faces of
the legacy toolbar buttons and menu items face_create_pdf.bmp,
face_settings.bmp and face_email.bmp (16 x 16, 24 bits per pixel), and the
face of the document-information menu item face_docinfo.bmp (48 x 48, 8 bits
per pixel with a palette). The pictures are plain geometric drawings so that
they stay legible at their size.
"""
import math
import struct

SIZE = 32   # of the canvas being drawn; the faces set it to their own size
CLEAR = (255, 255, 255, 0)   # white where alpha is ignored, transparent where it is not

# 3 x 5 pixel letters for the "PDF" label.
GLYPHS = {
    "P": ["###", "#.#", "###", "#..", "#.."],
    "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "F": ["###", "#..", "##.", "#..", "#.."],
}


def canvas():
    return [[CLEAR for _ in range(SIZE)] for _ in range(SIZE)]


def put(img, x, y, rgb):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        img[y][x] = (rgb[0], rgb[1], rgb[2], 255)


def rect(img, x0, y0, x1, y1, rgb):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            put(img, x, y, rgb)


def frame(img, x0, y0, x1, y1, rgb):
    for x in range(x0, x1 + 1):
        put(img, x, y0, rgb)
        put(img, x, y1, rgb)
    for y in range(y0, y1 + 1):
        put(img, x0, y, rgb)
        put(img, x1, y, rgb)


def line(img, x0, y0, x1, y1, rgb):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        put(img, round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), rgb)


def text(img, x, y, word, rgb, scale=1):
    for glyph in word:
        for row, bits in enumerate(GLYPHS[glyph]):
            for col, bit in enumerate(bits):
                if bit == "#":
                    rect(img, x + col * scale, y + row * scale,
                         x + col * scale + scale - 1, y + row * scale + scale - 1, rgb)
        x += 4 * scale


def page(img, x0, y0, x1, y1):
    """A sheet of paper with a folded top-right corner."""
    fold = 6
    outline = (90, 90, 90)
    rect(img, x0, y0, x1, y1, (255, 255, 255))
    for i in range(fold):
        for x in range(x1 - fold + 1 + i, x1 + 1):
            img[y0 + i][x] = CLEAR
    frame(img, x0, y0, x1 - fold, y0, outline)
    line(img, x0, y0, x0, y1, outline)
    line(img, x0, y1, x1, y1, outline)
    line(img, x1, y0 + fold, x1, y1, outline)
    line(img, x1 - fold, y0, x1, y0 + fold, outline)
    line(img, x1 - fold, y0, x1 - fold, y0 + fold, outline)
    line(img, x1 - fold, y0 + fold, x1, y0 + fold, outline)


def create_pdf():
    img = canvas()
    page(img, 5, 1, 26, 30)
    for y in (8, 11, 14):
        line(img, 9, y, 20, y, (150, 150, 150))
    rect(img, 2, 17, 29, 27, (200, 30, 30))
    text(img, 6, 18, "PDF", (255, 255, 255), scale=2)
    return img


def settings():
    img = canvas()
    cx, cy = 15.5, 15.5
    body = (70, 90, 120)
    for y in range(SIZE):
        for x in range(SIZE):
            dx, dy = x - cx, y - cy
            r = math.hypot(dx, dy)
            angle = math.atan2(dy, dx)
            tooth = math.cos(angle * 8) > 0.3
            outer = 14.5 if tooth else 11.0
            if 4.5 < r <= outer:
                put(img, x, y, body)
            if 4.5 < r <= 6.0:
                put(img, x, y, (40, 55, 80))
    return img


def email():
    img = canvas()
    edge = (60, 60, 120)
    rect(img, 1, 6, 30, 26, (250, 245, 225))
    frame(img, 1, 6, 30, 26, edge)
    line(img, 1, 6, 15, 17, edge)
    line(img, 30, 6, 16, 17, edge)
    line(img, 1, 26, 12, 16, edge)
    line(img, 30, 26, 19, 16, edge)
    rect(img, 17, 19, 31, 31, (200, 30, 30))
    text(img, 18, 23, "PDF", (255, 255, 255))
    return img


# The faces sit on the toolbar's own colour: the host's loader maps this grey
# to the 3D face colour of the user's scheme.
FACE_BACKGROUND = (192, 192, 192, 255)


def face_canvas():
    return [[FACE_BACKGROUND for _ in range(SIZE)] for _ in range(SIZE)]


def face_create_pdf():
    img = face_canvas()
    outline = (64, 64, 64)
    rect(img, 3, 0, 12, 15, (255, 255, 255))
    frame(img, 3, 0, 12, 15, outline)
    for y in (3, 5):
        line(img, 5, y, 10, y, (150, 150, 150))
    rect(img, 1, 8, 14, 14, (200, 30, 30))
    text(img, 2, 9, "PDF", (255, 255, 255))
    return img


def face_email():
    img = face_canvas()
    edge = (60, 60, 120)
    rect(img, 0, 2, 15, 12, (250, 245, 225))
    frame(img, 0, 2, 15, 12, edge)
    line(img, 0, 2, 7, 8, edge)
    line(img, 15, 2, 8, 8, edge)
    rect(img, 9, 9, 15, 15, (200, 30, 30))
    rect(img, 11, 11, 13, 13, (255, 255, 255))
    return img


def face_settings():
    img = face_canvas()
    cx, cy = 7.5, 7.5
    body = (70, 90, 120)
    for y in range(SIZE):
        for x in range(SIZE):
            dx, dy = x - cx, y - cy
            r = math.hypot(dx, dy)
            tooth = math.cos(math.atan2(dy, dx) * 8) > 0.2
            if 2.2 < r <= (7.6 if tooth else 5.6):
                put(img, x, y, body)
    return img


def face_docinfo():
    """A page with an information mark, for the document-information item."""
    img = face_canvas()
    outline = (64, 64, 64)
    rect(img, 8, 2, 39, 45, (255, 255, 255))
    frame(img, 8, 2, 39, 45, outline)
    for y in (8, 12, 16):
        line(img, 12, y, 35, y, (150, 150, 150))
    cx, cy = 30.5, 33.5
    for y in range(SIZE):
        for x in range(SIZE):
            if math.hypot(x - cx, y - cy) <= 12.5:
                put(img, x, y, (30, 90, 190))
    rect(img, 29, 24, 32, 27, (255, 255, 255))
    rect(img, 29, 30, 32, 42, (255, 255, 255))
    rect(img, 27, 40, 34, 42, (255, 255, 255))
    return img


def write_bmp(path, img):
    pixels = bytearray()
    for row in reversed(img):            # bottom-up rows
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 32, 0, len(pixels), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    with open(path, "wb") as f:
        f.write(file_header + header + pixels)


def write_bmp_24(path, img):
    """Without a palette and alpha; rows padded to four bytes."""
    pixels = bytearray()
    for row in reversed(img):
        line_bytes = bytearray()
        for r, g, b, _ in row:
            line_bytes += bytes((b, g, r))
        line_bytes += bytes(-len(line_bytes) % 4)
        pixels += line_bytes
    width, height = len(img[0]), len(img)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    with open(path, "wb") as f:
        f.write(file_header + header + pixels)


def write_bmp_8(path, img):
    """With a palette of the colours the drawing uses (at most 256)."""
    colours = []
    for row in img:
        for r, g, b, _ in row:
            if (r, g, b) not in colours:
                colours.append((r, g, b))
    if len(colours) > 256:
        raise ValueError(path + ": more than 256 colours")
    index = {c: i for i, c in enumerate(colours)}
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    pixels = bytearray()
    for row in reversed(img):
        line_bytes = bytearray(index[(r, g, b)] for r, g, b, _ in row)
        line_bytes += bytes(-len(line_bytes) % 4)
        pixels += line_bytes
    width, height = len(img[0]), len(img)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835,
                         len(colours), len(colours))
    offset = 14 + len(header) + len(palette)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(file_header + header + palette + pixels)


if __name__ == "__main__":
    write_bmp("create_pdf.bmp", create_pdf())
    write_bmp("settings.bmp", settings())
    write_bmp("email.bmp", email())
    SIZE = 16
    write_bmp_24("face_create_pdf.bmp", face_create_pdf())
    write_bmp_24("face_email.bmp", face_email())
    write_bmp_24("face_settings.bmp", face_settings())
    SIZE = 48
    write_bmp_8("face_docinfo.bmp", face_docinfo())
