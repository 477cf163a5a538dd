"""The drawing helpers of the picture scripts: a canvas of RGB rows, filled and framed
rectangles (corners inclusive), and the opaque 8-bit RGB PNG file they are kept as."""
import struct, zlib

BLACK, WHITE = (0, 0, 0), (255, 255, 255)

def png(path, px):
    h, w = len(px), len(px[0])
    raw = b''.join(b'\0' + bytes(c for x in range(w) for c in px[y][x]) for y in range(h))
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))

def canvas(w=32, h=32, c=WHITE):
    return [[c] * w for _ in range(h)]

def rect(p, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            p[y][x] = c

def frame(p, x0, y0, x1, y1, c=BLACK):
    for x in range(x0, x1 + 1):
        p[y0][x] = c; p[y1][x] = c
    for y in range(y0, y1 + 1):
        p[y][x0] = c; p[y][x1] = c
