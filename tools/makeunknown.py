#!/usr/bin/env python3
# Draws the engine's own picture for things of a class that cannot be shown (resources/sprites/
# unkna0.png): a yellow question mark on a dark disc, standing on the floor (its grAb offset puts
# the origin at the bottom middle). Deterministic: run it again and the file comes out equal.
import os, sys
from pngwrite import png

W, H = 24, 32

# The question mark on a 6 x 9 grid of 3-pixel cells.
MARK = [
	".####.",
	"##..##",
	"....##",
	"...##.",
	"..##..",
	"..##..",
	"......",
	"..##..",
	"..##..",
]

def main():
	root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'sprites')
	px = [0] * (W * H * 4)
	cx, cy, r = (W - 1) / 2.0, (H - 1) / 2.0, 11.5
	for y in range(H):
		for x in range(W):
			if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
				px[(y * W + x) * 4:(y * W + x) * 4 + 4] = [40, 24, 24, 255]
	ox, oy = (W - 18) // 2, (H - 27) // 2
	for gy, row in enumerate(MARK):
		for gx, c in enumerate(row):
			if c != '#':
				continue
			for y in range(oy + gy * 3, oy + gy * 3 + 3):
				for x in range(ox + gx * 3, ox + gx * 3 + 3):
					px[(y * W + x) * 4:(y * W + x) * 4 + 4] = [255, 220, 0, 255]
	png(os.path.join(root, 'unkna0.png'), W, H, px, (W // 2, H))

if __name__ == '__main__':
	sys.exit(main())
