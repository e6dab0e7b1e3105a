#!/usr/bin/env python3
# Writes the engine's own console background, resources/graphics/conflat.png: a 64 x 64 tile of
# dark slate blocks with bevelled edges and a little grain, which tiles without seams. The console
# darkens it further when it draws it. Run it from the source tree's top folder:
#     python3 tools/makeconflat.py
import struct
import zlib

SIZE = 64

def grain(x, y):
    # A small integer hash of the position, so the grain is the same on every run.
    h = (x * 374761393 + y * 668265263) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 15) - 8

def pixel(x, y):
    # Two rows of blocks, the lower row shifted by half a block, 32 x 32 each.
    row = y // 32
    bx = (x + (16 if row else 0)) % 32
    by = y % 32
    base = (46, 52, 66)
    if bx == 0 or by == 0:
        shade = -22          # the mortar line
    elif bx == 1 or by == 1:
        shade = 18           # the lit upper and left edges
    elif bx == 31 or by == 31:
        shade = -12          # the shaded lower and right edges
    else:
        shade = 0
    g = grain(x, y)
    return tuple(max(0, min(255, c + shade + g)) for c in base)

def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

def main():
    rows = b''
    for y in range(SIZE):
        rows += b'\0' + b''.join(bytes(pixel(x, y)) for x in range(SIZE))
    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', SIZE, SIZE, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(rows, 9))
    png += chunk(b'IEND', b'')
    with open('resources/graphics/conflat.png', 'wb') as f:
        f.write(png)

main()
