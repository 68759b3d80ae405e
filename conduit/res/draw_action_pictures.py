"""Draws the four pictures of the action dialog (48 x 24 pixels, 16 colours) and writes them
as BMP files beside this script: a handheld on the left, a desktop computer on the right and
between them what the action does to the pictures (both ways, towards the handheld, towards
the desktop, nothing). The BMP files are kept in the repository; run this after a change.

    python3 draw_action_pictures.py [FOLDER]
"""
import os
import struct
import sys
W, H = 48, 24
PALETTE = [(0,0,0),(128,0,0),(0,128,0),(128,128,0),(0,0,128),(128,0,128),(0,128,128),(192,192,192),
           (128,128,128),(255,0,0),(0,255,0),(255,255,0),(0,0,255),(255,0,255),(0,255,255),(255,255,255)]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(16)

def canvas(): return [[SILVER]*W for _ in range(H)]
def rect(c, x0, y0, x1, y1, col):
    for y in range(y0, y1+1):
        for x in range(x0, x1+1): c[y][x] = col
def frame(c, x0, y0, x1, y1, col):
    for x in range(x0, x1+1): c[y0][x] = c[y1][x] = col
    for y in range(y0, y1+1): c[y][x0] = c[y][x1] = col

def handheld(c):
    rect(c, 3, 1, 12, 22, GRAY); frame(c, 2, 0, 13, 23, BLACK)
    c[0][2]=c[0][13]=c[23][2]=c[23][13]=SILVER
    rect(c, 4, 3, 11, 13, OLIVE); frame(c, 4, 3, 11, 13, BLACK)
    rect(c, 5, 4, 10, 12, (LIME))
    for y in (6, 8, 10): rect(c, 6, y, 9, y, GREEN)
    for x in (4, 7, 10): rect(c, x, 17, x+1, 18, WHITE)
    rect(c, 6, 20, 9, 20, BLACK)

def monitor(c):
    rect(c, 31, 2, 46, 15, SILVER); frame(c, 30, 1, 47, 16, BLACK)
    rect(c, 32, 3, 45, 14, NAVY)
    rect(c, 33, 4, 44, 13, BLUE)
    for y in (6, 8, 10): rect(c, 35, y, 42, y, AQUA)
    rect(c, 36, 17, 41, 19, GRAY); frame(c, 36, 17, 41, 19, BLACK)
    rect(c, 33, 20, 44, 22, GRAY); frame(c, 32, 20, 45, 22, BLACK)

def arrow(c, y, right, col, thick):
    x0, x1 = 15, 28
    half = 1 if thick else 0
    head = 4 if thick else 3
    if right:
        rect(c, x0, y-half, x1-head, y+half, col)
        for i in range(head+1):
            h = head + half - i
            rect(c, x1-head+i, y-h, x1-head+i, y+h, col)
    else:
        rect(c, x0+head, y-half, x1, y+half, col)
        for i in range(head+1):
            h = head + half - i
            rect(c, x0+head-i, y-h, x0+head-i, y+h, col)

def cross(c):
    for i in range(10):
        for d in (0, 1):
            c[7+i][17+i+d] = RED
            c[7+i][26-i-d] = RED

def write_bmp(path, c):
    row = (W * 4 + 31) // 32 * 4
    pixels = b""
    for y in range(H-1, -1, -1):
        line = bytearray()
        for x in range(0, W, 2):
            line.append((c[y][x] << 4) | c[y][x+1])
        line += b"\0" * (row - len(line))
        pixels += bytes(line)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 4, 0, len(pixels), 2835, 2835, 16, 16)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    open(path, "wb").write(header + info + palette + pixels)

def picture(kind):
    c = canvas(); handheld(c); monitor(c)
    if kind == "synchronize": arrow(c, 8, True, GREEN, False); arrow(c, 15, False, GREEN, False)
    elif kind == "desktop": arrow(c, 11, False, NAVY, True)
    elif kind == "handheld": arrow(c, 11, True, NAVY, True)
    else: cross(c)
    return c

out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
for number, kind in ((129, "synchronize"), (130, "desktop"), (131, "nothing"), (132, "handheld")):
    write_bmp(f"{out}/action_{kind}.bmp", picture(kind))
