#!/usr/bin/env python3
"""Draws the four pictures of the controller selection map (32 x 32, white ground) as PNG
files under res/: transport 154, answering host 156, silent host 178 (the controller, 111, is
the physical window's, from make_phys_pictures.py). Run by hand."""
import os

from picture_canvas import png, canvas, rect, frame

W = (255, 255, 255); K = (0, 0, 0); G = (192, 192, 192); D = (96, 96, 96)
BLUE = (0, 64, 192); GREEN = (0, 160, 0); YEL = (255, 220, 0); CYAN = (0, 160, 200)

def transport():  # a network: three boxes on a cable
    p = canvas()
    rect(p, 2, 22, 29, 23, K)
    for x in (4, 13, 22):
        rect(p, x, 8, x + 6, 14, CYAN); frame(p, x, 8, x + 6, 14, K); rect(p, x + 3, 15, x + 3, 21, K)
    return p

def host(screen):  # a monitor on a tower
    p = canvas()
    rect(p, 4, 3, 27, 19, G); frame(p, 4, 3, 27, 19, K); rect(p, 7, 6, 24, 16, screen); frame(p, 7, 6, 24, 16, D)
    rect(p, 13, 20, 18, 23, D); rect(p, 6, 24, 25, 28, G); frame(p, 6, 24, 25, 28, K); rect(p, 21, 26, 23, 26, GREEN)
    return p

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'res')
png(os.path.join(out, 'bitmap154.png'), transport())
png(os.path.join(out, 'bitmap156.png'), host(BLUE))
png(os.path.join(out, 'bitmap178.png'), host(D))
