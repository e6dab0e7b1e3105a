#!/usr/bin/env python3
# Draws the mouse cursor pictures of the engine's own archive (resources/graphics/): one per game,
# under the names that the games' MAPINFO gives as their cursor picture, and "cursor", the picture
# shown when the chosen one cannot be made a cursor. Each is an arrow whose tip is the top-left
# pixel, since the cursor's hot spot is that corner, and fits the 32 x 32 a cursor may have.
# Deterministic: run it again and the files come out equal.
#     python3 tools/makecursors.py
import os
from pngwrite import png

# o outline, f fill, h highlight, . clear
BROAD = [
	'o...........',
	'oo..........',
	'oho.........',
	'ohfo........',
	'ohffo.......',
	'ohfffo......',
	'ohffffo.....',
	'ohfffffo....',
	'ohffffffo...',
	'ohfffffffo..',
	'ohffffffffo.',
	'ohfffffoooo.',
	'ohffofffo...',
	'ohfo.offo...',
	'ofo..offfo..',
	'oo....offo..',
	'o.....offfo.',
	'.......offo.',
	'.......ooo..',
]
SLIM = [
	'oo........',
	'ohoo......',
	'ohffoo....',
	'.ohfffoo..',
	'.ohfffffoo',
	'..ohffoo..',
	'..ohffo...',
	'...ohffo..',
	'...ohoffo.',
	'....o.offo',
	'.......ofo',
	'........o.',
]
# name, shape, outline, fill, highlight
CURSORS = [
	('cursor', BROAD, (0, 0, 0), (232, 232, 232), (255, 255, 255)),
	('tolmcurs', BROAD, (40, 0, 0), (196, 28, 20), (255, 120, 96)),
	('umbcurs', SLIM, (48, 32, 0), (208, 160, 40), (255, 232, 140)),
	('sorcurs', SLIM, (0, 32, 8), (52, 148, 64), (160, 232, 150)),
	('kescurs', BROAD, (16, 16, 24), (120, 128, 148), (208, 212, 224)),
]

def main():
	out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'graphics')
	for name, shape, outline, fill, highlight in CURSORS:
		w, h = max(len(r) for r in shape), len(shape)
		assert w <= 32 and h <= 32
		pixels = []
		for row in shape:
			for x in range(w):
				c = row[x] if x < len(row) else '.'
				rgb = { 'o': outline, 'f': fill, 'h': highlight }.get(c)
				pixels += list(rgb) + [255] if rgb else [0, 0, 0, 0]
		png(os.path.join(out, name + '.png'), w, h, pixels)

if __name__ == '__main__':
	main()
