#!/usr/bin/env python3
"""Draws the 32 x 32 pictures of the logical configuration window (host drives, array and
RAID-1 drives by state, logical drives by kind, the New Host Drive entry) as opaque PNG files
under res/ (run by hand)."""
import os

from picture_canvas import png, canvas, rect, frame

WHITE, BLACK, GREY, DARK, GREEN, RED, BLUE, YELLOW, ORANGE, CYAN, PURPLE = (
    (255, 255, 255), (0, 0, 0), (192, 192, 192), (96, 96, 96), (0, 150, 0), (210, 0, 0), (0, 70, 200),
    (255, 220, 0), (235, 130, 0), (0, 170, 200), (130, 40, 160))

def box(p, x0, y0, x1, y1, fill):
    rect(p, x0, y0, x1, y1, fill); frame(p, x0, y0, x1, y1)

def cylinder(p, x0, y0, x1, y1, fill):
    """A drive drawn as a stack: body with a lighter top band."""
    box(p, x0, y0, x1, y1, fill)
    rect(p, x0 + 1, y0 + 1, x1 - 1, y0 + 2, WHITE)

def mark(p, colour):
    """A state dot in the lower right corner."""
    box(p, 22, 22, 29, 29, colour)

def host(accent=None, stripe=None):
    p = canvas(); box(p, 2, 4, 29, 21, BLUE); rect(p, 4, 6, 27, 19, CYAN)
    box(p, 10, 22, 21, 24, GREY); box(p, 6, 25, 25, 27, GREY)
    if stripe: rect(p, 4, 6, 27, 8, stripe)
    if accent: mark(p, accent)
    return p

def new_host():
    p = host(); rect(p, 14, 8, 17, 17, WHITE); rect(p, 11, 11, 20, 14, WHITE)
    return p

def stack(fill, count, accent=None):
    p = canvas()
    for i in range(count):
        y = 3 + i * (26 // count)
        cylinder(p, 3 + i * 2, y, 22 + i * 2, y + 26 // count - 2, fill)
    if accent: mark(p, accent)
    return p

def single(fill, accent=None):
    p = canvas(); cylinder(p, 4, 8, 27, 22, fill); rect(p, 7, 17, 15, 18, DARK); rect(p, 23, 16, 24, 17, GREEN)
    if accent: mark(p, accent)
    return p

def mirror(accent=None):
    p = canvas(); cylinder(p, 2, 6, 14, 24, GREY); cylinder(p, 17, 6, 29, 24, GREY)
    rect(p, 14, 14, 17, 15, DARK)
    if accent: mark(p, accent)
    return p

def hot_fix():
    p = single(GREY); box(p, 12, 1, 19, 7, RED); rect(p, 15, 2, 16, 6, WHITE); rect(p, 13, 3, 18, 4, WHITE)
    return p

def missing():
    p = canvas(); frame(p, 4, 8, 27, 22, DARK)
    for i in range(14):
        p[8 + i][9 + i] = RED; p[8 + i][10 + i] = RED; p[8 + i][22 - i] = RED; p[8 + i][23 - i] = RED
    return p

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, '..', 'res')
pictures = {
    122: host(), 179: host(stripe=YELLOW), 180: host(stripe=PURPLE), 181: host(stripe=ORANGE),
    132: new_host(),
    123: stack(GREY, 3, GREEN), 126: stack(GREY, 2), 142: stack(GREY, 3, YELLOW), 144: stack(GREY, 3, DARK),
    146: stack(GREY, 3, RED), 148: stack(GREY, 3, WHITE),
    124: mirror(GREEN), 138: mirror(RED), 140: mirror(YELLOW),
    128: stack(GREY, 4), 129: single(GREY), 130: hot_fix(), 175: missing(),
}
for number, picture in pictures.items():
    png(os.path.join(out, 'bitmap%d.png' % number), picture)
