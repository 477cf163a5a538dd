#!/usr/bin/env python3
"""Draws the four pictures of the controller selection map (32 x 32, white ground) as PNG
files under res/: transport 154, answering host 156, silent host 178 (the controller, 111, is
the physical window's, from make_phys_pictures.py). Run by hand."""
import os, struct, zlib

W = (255, 255, 255); K = (0, 0, 0); G = (192, 192, 192); D = (96, 96, 96)
BLUE = (0, 64, 192); GREEN = (0, 160, 0); YEL = (255, 220, 0); CYAN = (0, 160, 200)

def png(path, px):
    h, w = len(px), len(px[0])
    raw = b''.join(b'\0' + bytes(c for x in range(w) for c in px[y][x]) for y in range(h))
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                           + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))

def canvas():
    return [[W] * 32 for _ in range(32)]

def rect(p, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            p[y][x] = c

def frame(p, x0, y0, x1, y1, c):
    for x in range(x0, x1 + 1): p[y0][x] = c; p[y1][x] = c
    for y in range(y0, y1 + 1): p[y][x0] = c; p[y][x1] = c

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
