#!/usr/bin/env python3
# Draws the first game's status bar pictures of a key held both as a card and as a skull
# (resources/graphics/STKEYS6-8.png: blue, yellow, red). The games' own data has only the card and
# the skull alone, and its bar shows one picture per colour. Each picture is the card on the left
# and a small skull on the right whose eyes glow in the key's colour. Deterministic: run it again
# and the files come out equal.
#     python3 tools/makekeypics.py
import os
from pngwrite import png

# c card, s its stripe, b bone, e eye, . clear
SHAPE = [
	'cccc.bbb.',
	'cccc.bbbbb',
	'ssss.bebeb',
	'cccc.bbbbb',
	'cccc..bbb.',
	'cccc..b.b.',
	'..........',
]
KEYS = [
	('STKEYS6', (48, 64, 255), (20, 24, 120)),		# blue
	('STKEYS7', (255, 224, 24), (140, 110, 0)),		# yellow
	('STKEYS8', (224, 16, 16), (110, 0, 0)),		# red
]
BONE = (228, 220, 196)

def main():
	out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'graphics')
	w, h = max(len(r) for r in SHAPE), len(SHAPE)
	for name, colour, dark in KEYS:
		pixels = []
		for row in SHAPE:
			for x in range(w):
				c = row[x] if x < len(row) else '.'
				rgb = { 'c': colour, 's': dark, 'b': BONE, 'e': colour }.get(c)
				pixels += list(rgb) + [255] if rgb else [0, 0, 0, 0]
		png(os.path.join(out, name + '.png'), w, h, pixels)

if __name__ == '__main__':
	main()
