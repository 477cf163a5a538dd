#!/usr/bin/env python3
"""Draws brimlet+'s toolbar strip and program icon as opaque PNG files (run by hand; the
results are kept under res/)."""
import sys, os

import picture_canvas
from picture_canvas import png, rect, frame

FACE = (192, 192, 192)

def canvas(w, h, c=FACE):
    return picture_canvas.canvas(w, h, c)

def glyph(px, x0, y0, rows, c):
    for dy, row in enumerate(rows):
        for dx, ch in enumerate(row):
            if ch == '#':
                px[y0 + dy][x0 + dx] = c

BLACK, WHITE, GREEN, RED, BLUE, DARK, YELLOW, NAVY = (0, 0, 0), (255, 255, 255), (0, 160, 0), (200, 0, 0), (0, 0, 255), (96, 96, 96), (255, 220, 0), (0, 0, 128)

def controller():
    p = canvas(16, 15)
    rect(p, 1, 4, 14, 10, (0, 96, 0)); frame(p, 1, 4, 14, 10, BLACK)
    rect(p, 3, 6, 6, 8, BLACK); rect(p, 9, 6, 10, 7, YELLOW); px = p
    for x in range(2, 14, 2): px[11][x] = YELLOW
    px[5][13] = (0, 255, 0)
    return p

def physical():
    p = canvas(16, 15)
    for top in (1, 8):
        rect(p, 2, top, 13, top + 5, DARK); frame(p, 2, top, 13, top + 5, BLACK)
        rect(p, 4, top + 2, 9, top + 3, WHITE); p[top + 2][12] = (0, 255, 0)
    return p

def logical():
    p = canvas(16, 15)
    for i, c in enumerate(((0, 0, 200), (0, 120, 220), (0, 200, 255))):
        rect(p, 2 + i * 2, 2 + i * 4, 11 + i * 2, 4 + i * 4, c); frame(p, 2 + i * 2, 2 + i * 4, 11 + i * 2, 4 + i * 4, BLACK)
    return p

def statistics():
    p = canvas(16, 15)
    for x0, top, c in ((2, 8, RED), (6, 4, GREEN), (10, 1, BLUE)):
        rect(p, x0, top, x0 + 2, 13, c); frame(p, x0, top, x0 + 2, 13, BLACK)
    rect(p, 1, 14, 14, 14, BLACK)
    return p

def events():
    p = canvas(16, 15)
    glyph(p, 3, 1, ["    ##    ", "   ####   ", "  ##  ##  ", "  # ## #  ", " ## ## ## ", " ## ## ## ",
                    " ##    ## ", "## #### ##", "##  ##  ##", "##########", "          ", "    ##    "], RED)
    rect(p, 7, 4, 8, 9, RED)
    return p

def about():
    p = canvas(16, 15)
    glyph(p, 2, 0, ["   ######   ", "  ########  ", " ###    ### ", " ###    ### ", "       ###  ", "      ###   ",
                    "     ###    ", "     ###    ", "            ", "     ###    ", "     ###    "], NAVY)
    rect(p, 1, 12, 14, 13, YELLOW)
    return p

def context_help():
    p = canvas(16, 15)
    glyph(p, 0, 1, ["#      ", "##     ", "###    ", "####   ", "#####  ", "###### ", "####   ", "# ##   ", "  ##   ", "   ##  "], BLACK)
    glyph(p, 8, 1, [" #### ", "##  ##", "    ##", "   ## ", "  ##  ", "  ##  ", "      ", "  ##  ", "  ##  "], NAVY)
    return p

def icon():
    p = canvas(32, 32, (0, 0, 128))
    frame(p, 0, 0, 31, 31, BLACK)
    for i, c in enumerate(((255, 0, 0), (0, 200, 0), (255, 220, 0), (0, 160, 255))):
        rect(p, 4, 4 + i * 6, 27, 7 + i * 6, c); frame(p, 4, 4 + i * 6, 27, 7 + i * 6, BLACK)
    return p

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, '..', 'res')
cells_out = os.path.join(here, '..', '..', '..', 'tests', 'e2e', 'guiconsole', 'pictures')  # for the screenshot search
cells = [controller(), physical(), logical(), statistics(), events(), about(), context_help()]
strip = [[c for cell in cells for c in cell[y]] for y in range(15)]
png(os.path.join(out, 'bitmap105.png'), strip)
for i, cell in enumerate(cells):
    png(os.path.join(cells_out, 'toolbar%d.png' % i), cell)
png(os.path.join(out, 'bitmap201.png'), icon())
