# Writes an RGBA picture as a PNG file for the picture generators in this folder, with an optional
# grAb chunk that gives the picture's offset (its hot spot) to the engine. The same pixels always
# give the same bytes, so a generator run again leaves the files equal.
import struct, zlib

def png(path, w, h, pixels, grab=None):
	def chunk(tag, data):
		c = tag + data
		return struct.pack('>I', len(data)) + c + struct.pack('>I', zlib.crc32(c) & 0xffffffff)
	raw = b''.join(b'\0' + bytes(pixels[y * w * 4:(y + 1) * w * 4]) for y in range(h))
	data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
	if grab is not None:
		data += chunk(b'grAb', struct.pack('>ii', *grab))
	data += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
	with open(path, 'wb') as f:
		f.write(data)
