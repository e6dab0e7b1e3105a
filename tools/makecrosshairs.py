#!/usr/bin/env python3
# Draws the engine's own crosshair pictures (resources/graphics/XHAIRS1-7.png for screens below 640
# pixels, XHAIRB1-7.png from 640). The crosshair is drawn as a stencil whose strength is the red of
# each pixel, so the pictures are grey levels: white where the mark is solid, grey at its soft
# edges, transparent elsewhere. Each has a grAb offset at its centre pixel so that it is centred on
# the view. Deterministic: run it again and the files come out equal.
import math, os, sys
from pngwrite import png

# The shapes, in units where the picture spans -1 to 1 on both axes; t is the stroke width.
def plus(x, y, t):
	return (abs(x) <= t and abs(y) <= 0.95) or (abs(y) <= t and abs(x) <= 0.95)

def dot(x, y, t):
	return math.hypot(x, y) <= 0.3

def gapped(x, y, t):
	return plus(x, y, t) and max(abs(x), abs(y)) >= 0.35

def ring(x, y, t):
	return abs(math.hypot(x, y) - 0.75) <= t

def chevron(x, y, t):
	# A V opening upwards, its point at the centre.
	return y >= -t and y <= 0.9 and abs(abs(x) - y) <= t * 1.4

def ringdot(x, y, t):
	return ring(x, y, t) or math.hypot(x, y) <= t * 1.5

def cross(x, y, t):
	return max(abs(x), abs(y)) <= 0.8 and (abs(x - y) <= t * 1.4 or abs(x + y) <= t * 1.4)

SHAPES = [plus, dot, gapped, ring, chevron, ringdot, cross]

def draw(name, size, shape):
	stroke = 1.1 / size		# about one pixel wide (two in the big pictures)
	if size > 16:
		stroke = 2.1 / size
	px = []
	sub = 4
	for y in range(size):
		for x in range(size):
			hits = 0
			for sy in range(sub):
				for sx in range(sub):
					u = ((x + (sx + 0.5) / sub) / size) * 2 - 1
					v = ((y + (sy + 0.5) / sub) / size) * 2 - 1
					hits += shape(u, v, stroke)
			cover = hits / (sub * sub)
			if cover < 0.2:
				px += [0, 0, 0, 0]
			else:
				g = min(255, int(round(cover * 255)))
				px += [g, g, g, 255]
	png(os.path.join(out, name + '.png'), size, size, px, (size // 2, size // 2))

out = sys.argv[1] if len(sys.argv) > 1 else 'resources/graphics'
for i, shape in enumerate(SHAPES):
	draw('XHAIRS%d' % (i + 1), 11, shape)
	draw('XHAIRB%d' % (i + 1), 21, shape)
