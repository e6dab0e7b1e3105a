#!/usr/bin/env python3
# Draws the engine's own decal pictures (resources/graphics/*.png): bullet chips, scorch marks and
# blood splats as small RGBA images, each with a grAb offset at its centre so that a decal is
# centred on the point it is placed at. Deterministic: run it again and the files come out equal.
import math, os, random, sys
from pngwrite import png

def blob(name, size, rgb, seed, softness=0.35, lobes=5):
	rnd = random.Random(seed)
	phases = [rnd.uniform(0, 2 * math.pi) for _ in range(lobes)]
	amps = [rnd.uniform(0.05, 0.2) for _ in range(lobes)]
	px = []
	c = (size - 1) / 2.0
	for y in range(size):
		for x in range(size):
			dx, dy = x - c, y - c
			a = math.atan2(dy, dx)
			edge = c * (0.8 + sum(amp * math.sin((i + 2) * a + ph) for i, (amp, ph) in enumerate(zip(amps, phases))))
			d = math.hypot(dx, dy) / max(edge, 0.5)
			alpha = 0 if d >= 1 else int(255 * min(1.0, (1 - d) / softness))
			px += [rgb[0], rgb[1], rgb[2], alpha]
	png(os.path.join(out, name + '.png'), size, size, px, (size // 2, size // 2))

out = sys.argv[1] if len(sys.argv) > 1 else 'resources/graphics'
for i, size in enumerate((5, 6, 7)):
	blob('CHIP%d' % (i + 1), size, (40, 40, 40), 10 + i, softness=0.6)
blob('SCORCH1', 24, (8, 8, 8), 20)
blob('PLASMA1', 16, (120, 160, 255), 30)
blob('BFGSCRC1', 40, (60, 255, 60), 40)
# Blood is drawn shaded: the picture is its strength, the colour comes from the definition.
blob('BSPLAT1', 14, (255, 255, 255), 50, lobes=7)
blob('BSPLAT2', 10, (255, 255, 255), 51, lobes=7)
