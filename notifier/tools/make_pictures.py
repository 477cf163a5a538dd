#!/usr/bin/env python3
"""Draws mavrel's program icon 101 (32 x 32: a bell ringing on a blue tile) as the PNG file
res/bitmap101.png. Run by hand; the drawing helpers are the graphical console's."""
import os, sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', '..', 'guiconsole', 'tools'))
from picture_canvas import png, canvas, rect, frame, BLACK, WHITE

TILE = (0, 64, 160); BELL = (255, 208, 0); SHADE = (200, 140, 0); WAVE = (255, 255, 255)

def bell():
    p = canvas(c=TILE)
    frame(p, 0, 0, 31, 31, BLACK)
    # The bell: a dome widening to a brim, each row's half width from its top.
    widths = [2, 4, 5, 6, 6, 7, 7, 7, 7, 8, 8, 8, 9, 10, 11, 12]
    for i, half in enumerate(widths):
        y = 6 + i
        rect(p, 16 - half, y, 15 + half, y, BELL)
        p[y][16 - half] = BLACK; p[y][15 + half] = BLACK
        rect(p, 15 + half - max(1, half // 3), y, 14 + half, y, SHADE)  # the shaded side
    rect(p, 4, 22, 27, 22, BLACK)
    rect(p, 14, 4, 17, 5, BLACK)           # the handle
    rect(p, 14, 23, 17, 25, BLACK)         # the clapper
    # Sound waves on both sides.
    for x0, dx in ((4, -1), (27, 1)):
        for k in range(3):
            p[10 + k * 2][x0 + dx * k] = WAVE
            p[11 + k * 2][x0 + dx * k] = WAVE
    return p

png(os.path.join(here, '..', 'res', 'bitmap101.png'), bell())
