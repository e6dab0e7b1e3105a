#!/usr/bin/env python3
# Makes the engine's own sound effects: the sounds that the first game's definitions name but that
# its free data does not carry (resources/filter/game-TolmPlim/sounds/), so that no action the
# player takes is silent for want of a lump, and the silent sound every game's sound table starts
# with (resources/sounds/dsempty.wav). Game data that has lumps of these names replaces them.
# 8-bit mono waves at 11025 Hz, drawn from sines and a fixed noise sequence: run it again and the
# files come out equal.
import math, os, struct

RATE = 11025


class Noise:
	"""A linear congruential sequence, so the noise is the same on every run."""
	def __init__(self, seed):
		self.state = seed & 0xFFFFFFFF

	def next(self):
		self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
		return (self.state >> 8) / float(1 << 23) - 1.0


def wave(path, samples):
	data = bytes(max(0, min(255, int(round(128 + 127 * s)))) for s in samples)
	head = b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt '
	head += struct.pack('<IHHIIHH', 16, 1, 1, RATE, RATE, 1, 8)
	with open(path, 'wb') as f:
		f.write(head + b'data' + struct.pack('<I', len(data)) + data)


def seconds(t):
	return int(t * RATE)


def lowpass(samples, k):
	out, y = [], 0.0
	for s in samples:
		y += k * (s - y)
		out.append(y)
	return out


def chime():
	"""Three bell notes rising a fifth and an octave: something hidden was found."""
	out = [0.0] * seconds(0.75)
	for start, freq in ((0.0, 660.0), (0.12, 990.0), (0.24, 1320.0)):
		for i in range(seconds(0.5)):
			t = i / RATE
			j = seconds(start) + i
			if j < len(out):
				out[j] += 0.3 * math.exp(-6 * t) * (math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t))
	return out


def rumble(seed):
	"""The ground shaking: deep noise swelling and fading."""
	n = Noise(seed)
	raw = lowpass([n.next() for _ in range(seconds(1.0))], 0.02)
	out = []
	for i, s in enumerate(raw):
		t = i / RATE
		env = math.sin(math.pi * t) * (0.7 + 0.3 * math.sin(2 * math.pi * 7 * t))
		out.append(max(-1.0, min(1.0, 9 * s * env)))
	return out


def crackle(seed, length):
	"""An electric spark: clicks of noise that die away quickly."""
	n = Noise(seed)
	out = []
	for i in range(seconds(length)):
		t = i / RATE
		gate = 1.0 if n.next() > 0.2 else 0.3
		out.append(0.8 * gate * n.next() * math.exp(-t / length * 4))
	return out


def zap():
	"""The rail gun's shot: a falling whine over a hiss."""
	n = Noise(7)
	out, phase = [], 0.0
	for i in range(seconds(0.6)):
		t = i / RATE
		freq = 2400 * math.exp(-3 * t) + 200
		phase += 2 * math.pi * freq / RATE
		env = math.exp(-4 * t)
		out.append(env * (0.6 * math.sin(phase) + 0.25 * n.next()))
	return out


def thud(freq, length, seed):
	"""A hard object hitting the floor: a low knock with a little grit."""
	n = Noise(seed)
	out = []
	for i in range(seconds(length)):
		t = i / RATE
		out.append(math.exp(-t / length * 5) * (0.7 * math.sin(2 * math.pi * freq * t) + 0.15 * n.next()))
	return out


def blast(length, seed, k):
	"""An explosion: a burst of noise, darker as it fades."""
	n = Noise(seed)
	raw = lowpass([n.next() for _ in range(seconds(length))], k)
	out = []
	for i, s in enumerate(raw):
		t = i / RATE
		out.append(max(-1.0, min(1.0, 4 * s * math.exp(-t / length * 4))))
	return out


def launch():
	"""A grenade leaving the launcher: a short hollow pop and its thump."""
	pop = blast(0.3, 11, 0.25)
	knock = thud(90, 0.3, 12)
	return [0.6 * a + 0.5 * b for a, b in zip(pop, knock)]


SOUNDS = {
	'dssecret': chime,
	'dsquake': lambda: rumble(3),
	'dsspark1': lambda: crackle(21, 0.12),
	'dsspark2': lambda: crackle(22, 0.18),
	'dsspark3': lambda: crackle(23, 0.25),
	'dsrailgf': zap,
	'dsbounce': lambda: thud(140, 0.15, 5),
	'dsgrnexp': lambda: blast(0.9, 9, 0.08),
	'dsglaunc': launch,
}

# The sound of nothing: entry 0 of the sound table and names that must play silently.
SILENT = {'dsempty': lambda: [0.0] * 16}


def main():
	resources = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources')
	for folder, sounds in ((os.path.join('filter', 'game-TolmPlim', 'sounds'), SOUNDS), ('sounds', SILENT)):
		root = os.path.join(resources, folder)
		os.makedirs(root, exist_ok=True)
		for name, make in sorted(sounds.items()):
			wave(os.path.join(root, name + '.wav'), make())


if __name__ == '__main__':
	main()
