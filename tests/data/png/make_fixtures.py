#!/usr/bin/env python3
# Writes the PNG fixtures of tests/m_png_test.cpp into this folder. Run it from anywhere:
#   python3 tests/data/png/make_fixtures.py
# Uses only zlib and struct. Every image holds the same test pattern, which the test computes too:
# sample c of pixel (x, y) is (x * 37 + y * 91 + c * 53 + x * y) modulo 2^depth.
# The noise images instead hold the bytes of a linear congruential sequence (see noise()), so that
# every filter works on unrelated neighbours.
# Rows use the filter types in turn (row number within its pass, modulo 5), and the compressed
# data is cut into IDAT chunks of 50 bytes, so every filter and chunk joins are exercised.
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


NOISE = False


def noise(n):
    """Byte n of the noise sequence: seed 1, seed = seed * 1103515245 + 12345, bits 16 to 23."""
    seed = 1
    for _ in range(n + 1):
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
    return (seed >> 16) & 0xFF


def sample(x, y, c, depth):
    if NOISE:
        return noise((y * NOISE + x) * 3 + c)
    return (x * 37 + y * 91 + c * 53 + x * y) % (1 << depth)


def pack_row(xs, y, depth, colortype):
    """The unfiltered bytes of one row holding the pixels at columns xs."""
    if depth == 8:
        return bytes(sample(x, y, c, 8) for x in xs for c in range(CHANNELS[colortype]))
    out = bytearray()
    acc, bits = 0, 0
    for x in xs:
        acc = (acc << depth) | sample(x, y, 0, depth)
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    if pb <= pc:
        return b
    return c


def filter_row(ftype, row, prev, bpp):
    out = bytearray()
    for i, v in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][ftype]
        out.append((v - pred) & 0xFF)
    return bytes([ftype]) + bytes(out)


def image_data(width, height, depth, colortype, interlace):
    bpp = max(1, depth * CHANNELS[colortype] // 8)
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    raw = bytearray()
    for x0, y0, dx, dy in passes:
        if x0 >= width or y0 >= height:
            continue
        xs = list(range(x0, width, dx))
        prev = None
        for n, y in enumerate(range(y0, height, dy)):
            row = pack_row(xs, y, depth, colortype)
            if prev is None:
                prev = bytes(len(row))
            raw += filter_row(n % 5, row, prev, bpp)
            prev = row
    return bytes(raw)


def chunk(ctype, data):
    return struct.pack(">I", len(data)) + ctype + data + struct.pack(">I", zlib.crc32(ctype + data) & 0xFFFFFFFF)


def write_png(name, width, height, depth, colortype, interlace):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colortype, 0, 0, 1 if interlace else 0)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    if colortype == 3:
        out += chunk(b"PLTE", bytes(range(256)) * 3)
    data = zlib.compress(image_data(width, height, depth, colortype, interlace), 9)
    for i in range(0, len(data), 50):
        out += chunk(b"IDAT", data[i:i + 50])
    out += chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


# Colour type and the bit depths the decoder reads for it.
KINDS = [(0, [1, 2, 4, 8]), (2, [8]), (3, [1, 2, 4, 8]), (4, [8]), (6, [8])]

for colortype, depths in KINDS:
    for depth in depths:
        for interlace in (False, True):
            write_png("t%d_d%d%s.png" % (colortype, depth, "_i" if interlace else ""), 13, 11, depth, colortype, interlace)
write_png("t0_d8_8x8.png", 8, 8, 8, 0, False)
write_png("t0_d8_8x8_i.png", 8, 8, 8, 0, True)
write_png("t0_d4_5x1_i.png", 5, 1, 4, 0, True)
NOISE = 16	# the image's width
write_png("t2_d8_noise.png", 16, 16, 8, 2, False)
write_png("t2_d8_noise_i.png", 16, 16, 8, 2, True)
