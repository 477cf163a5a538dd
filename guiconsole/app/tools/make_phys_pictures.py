#!/usr/bin/env python3
"""Draws the 32 x 32 pictures of the physical configuration window (controller, channel
processors, cluster targets and device kinds) as opaque PNG files under res/ (run by hand)."""
import os

from picture_canvas import png, canvas, rect, frame

WHITE, BLACK, GREY, DARK, GREEN, RED, BLUE, YELLOW, TEAL, ORANGE = (
    (255, 255, 255), (0, 0, 0), (192, 192, 192), (96, 96, 96), (0, 140, 0), (200, 0, 0), (0, 0, 200),
    (255, 220, 0), (0, 128, 128), (230, 120, 0))

def box(p, x0, y0, x1, y1, fill):
    rect(p, x0, y0, x1, y1, fill); frame(p, x0, y0, x1, y1)

def controller():
    p = canvas(); box(p, 2, 8, 29, 23, GREEN)
    for x in range(4, 28, 3): rect(p, x, 24, x + 1, 26, YELLOW)
    box(p, 6, 11, 13, 18, BLACK); box(p, 17, 12, 26, 16, DARK)
    return p

def chip(body, accent):
    p = canvas(); box(p, 8, 8, 23, 23, body)
    for i in range(10, 23, 3):
        rect(p, i, 4, i, 7, DARK); rect(p, i, 24, i, 27, DARK); rect(p, 4, i, 7, i, DARK); rect(p, 24, i, 27, i, DARK)
    rect(p, 12, 12, 19, 19, accent)
    return p

def cluster(accent):
    p = chip(DARK, accent); frame(p, 1, 1, 30, 30, RED)
    return p

def disk(fill, removable=False):
    p = canvas(); box(p, 3, 10, 28, 22, fill)
    rect(p, 6, 14, 16, 16, WHITE); rect(p, 24, 13, 25, 14, GREEN)
    if removable: box(p, 6, 18, 25, 20, YELLOW)
    return p

def tape():
    p = canvas(); box(p, 3, 8, 28, 24, DARK)
    for cx in (10, 21):
        box(p, cx - 3, 12, cx + 3, 18, WHITE)
    rect(p, 10, 21, 21, 22, BLACK)
    return p

def printer():
    p = canvas(); box(p, 8, 3, 23, 12, WHITE); box(p, 3, 12, 28, 24, GREY); box(p, 8, 20, 23, 29, WHITE)
    return p

def processor():
    p = canvas(); box(p, 5, 3, 26, 28, GREY)
    for y in (7, 13, 19): box(p, 8, y, 23, y + 3, DARK)
    rect(p, 20, 25, 22, 26, GREEN)
    return p

def optical():
    p = canvas()
    for y in range(32):
        for x in range(32):
            d = (x - 15.5) ** 2 + (y - 15.5) ** 2
            if d <= 13.5 ** 2: p[y][x] = BLACK if d > 12.5 ** 2 else (GREY if d > 3 ** 2 else WHITE)
    return p

def scanner():
    p = canvas(); box(p, 2, 10, 29, 24, GREY); box(p, 4, 12, 27, 15, BLUE); rect(p, 4, 19, 27, 20, RED)
    return p

def other():
    p = canvas(); box(p, 4, 6, 27, 25, GREY)
    q = ["  ###  ", " #   # ", "     # ", "    #  ", "   #   ", "       ", "   #   "]
    for dy, row in enumerate(q):
        for dx, ch in enumerate(row):
            if ch == '#': rect(p, 9 + dx * 2, 8 + dy * 2, 10 + dx * 2, 9 + dy * 2, BLACK)
    return p

PICTURES = {
    111: controller(), 113: chip(DARK, GREY), 176: chip(DARK, BLUE), 177: chip(TEAL, ORANGE),
    182: cluster(GREY), 183: cluster(BLUE), 114: disk(DARK), 152: disk(DARK, True), 117: tape(), 134: printer(),
    136: processor(), 119: optical(), 133: scanner(), 120: other(),
}

if __name__ == '__main__':
    res = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'res')
    for ident, pixels in PICTURES.items():
        png(os.path.join(res, 'bitmap%d.png' % ident), pixels)
