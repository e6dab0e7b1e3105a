// MD5 message digests as RFC 1321 defines them, and the md5sum console command.
// Input words are little-endian whatever the host, so digests match on every machine.

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "md5.h"
#include "files.h"
#include "qstring.h"
#include "printing.h"
#include "c_dispatch.h"

// The block buffer holds the message bytes in file order; on a big-endian host its words must be
// turned around before the compression reads them.
static void ByteReverse(uint32_t *buf, unsigned words)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	// The swap works in place, so a word may pass through here just once between being filled and
	// being compressed.
	for (unsigned i = 0; i < words; i++)
	{
		buf[i] = __builtin_bswap32(buf[i]);
	}
#else
	(void)buf;
	(void)words;
#endif
}

// A zero length also marks the block as empty, because its fill level is derived from the length;
// the block itself needs no clearing.
void MD5Context::Init()
{
	chain[0] = 0x67452301;
	chain[1] = 0xefcdab89;
	chain[2] = 0x98badcfe;
	chain[3] = 0x10325476;
	length[0] = 0;
	length[1] = 0;
}

// A message may arrive in pieces of any size. A part-filled block is topped up first, whole blocks
// are compressed, and the remaining 0 to 63 bytes wait in block. With 60 bytes waiting and 100
// arriving, 4 complete the block, 64 form the next and 32 stay.
void MD5Context::Update(const uint8_t *buf, unsigned len)
{
	uint32_t t = length[0];
	// The count is in bytes. Unsigned addition wraps, so a sum below the old value reveals the
	// overflow: 0xfffffff0 + 0x20 gives 0x10.
	if ((length[0] = t + len) < t)
	{
		length[1]++;	// carry into the high word
	}

	unsigned have = t & 63;
	uint8_t *bytes = reinterpret_cast<uint8_t *>(block);

	if (have != 0)
	{
		unsigned space = 64 - have;
		if (len < space)
		{
			// An empty piece may come with a null pointer, which memcpy must not receive even for
			// zero bytes.
			if (len > 0) memcpy(bytes + have, buf, len);
			return;
		}
		memcpy(bytes + have, buf, space);
		ByteReverse(block, 16);
		MD5Transform(chain, block);
		buf += space;
		len -= space;
	}

	while (len >= 64)
	{
		// The copy gives the compression aligned words and keeps ByteReverse from altering the
		// caller's bytes.
		memcpy(block, buf, 64);
		ByteReverse(block, 16);
		MD5Transform(chain, block);
		buf += 64;
		len -= 64;
	}

	// The tail stays in file order, unswapped, because later bytes may still be added behind it.
	if (len > 0) memcpy(block, buf, len);
}

void MD5Context::Update(FileReader &file, unsigned len)
{
	uint8_t readbuf[8192];
	while (len > 0)
	{
		unsigned want = len < sizeof(readbuf) ? len : unsigned(sizeof(readbuf));
		long got = file.Read(readbuf, want);
		if (got > 0)
		{
			Update(readbuf, unsigned(got));
		}
		// Subtracting the bytes asked for, not those received, ends the loop even when the file
		// runs out early; the digest then covers only what was delivered.
		len -= want;
	}
}

// Closes the message with 0x80, zeros and its 64-bit length, which takes one or two more
// compressions. The context is wiped at the end, so Init must run before it takes another message.
void MD5Context::Final(uint8_t digest[16])
{
	unsigned count = length[0] & 63;
	uint8_t *p = reinterpret_cast<uint8_t *>(block) + count;

	*p++ = 0x80;

	// Bytes left before the length field.
	int pad = 56 - 1 - int(count);
	// Up to 55 waiting bytes leave room for the marker and length. With 60, pad is -5 and the
	// memset clears the last 3 bytes of the block.
	if (pad < 0)
	{
		// No room for the length: fill this block and start another.
		memset(p, 0, pad + 8);
		ByteReverse(block, 16);
		MD5Transform(chain, block);
		p = reinterpret_cast<uint8_t *>(block);
		pad = 56;
	}
	memset(p, 0, pad);
	// Only the 14 message words are turned; the two length words are stored as host values
	// already.
	ByteReverse(block, 14);

	// The message length in bits, low word first.
	block[14] = length[0] << 3;
	// Multiplying by 8 pushes the low word's top three bits into the high word: 0x20000000 bytes
	// give a low word of 0 and a high word of 1.
	block[15] = (length[1] << 3) | (length[0] >> 29);

	MD5Transform(chain, block);

	for (int i = 0; i < 4; i++)
	{
		digest[i * 4 + 0] = uint8_t(chain[i]);
		digest[i * 4 + 1] = uint8_t(chain[i] >> 8);
		digest[i * 4 + 2] = uint8_t(chain[i] >> 16);
		digest[i * 4 + 3] = uint8_t(chain[i] >> 24);
	}
	memset(static_cast<void *>(this), 0, sizeof(*this));
}

// Takes the bits of y where x is set and those of z elsewhere; F2 reuses it with z as the
// selector.
#define F1(x, y, z) (z ^ (x & (y ^ z)))
#define F2(x, y, z) F1(z, x, y)
#define F3(x, y, z) (x ^ y ^ z)
#define F4(x, y, z) (y ^ (x | ~z))

// The argument in is pasted without parentheses, so it must not contain operators that bind more
// loosely than +.
#define MD5STEP(f, w, x, y, z, in, s) \
	(w += f(x, y, z) + in, w = (w << s | w >> (32 - s)) + x)

// Mixes one block of host-order words into chain. The variables' roles rotate from step to step,
// which saves moving values between them.
void MD5Transform(uint32_t chain[4], const uint32_t in[16])
{
	uint32_t a = chain[0];
	uint32_t b = chain[1];
	uint32_t c = chain[2];
	uint32_t d = chain[3];

	MD5STEP(F1, a, b, c, d, in[0] + 0xd76aa478, 7);
	MD5STEP(F1, d, a, b, c, in[1] + 0xe8c7b756, 12);
	MD5STEP(F1, c, d, a, b, in[2] + 0x242070db, 17);
	MD5STEP(F1, b, c, d, a, in[3] + 0xc1bdceee, 22);
	MD5STEP(F1, a, b, c, d, in[4] + 0xf57c0faf, 7);
	MD5STEP(F1, d, a, b, c, in[5] + 0x4787c62a, 12);
	MD5STEP(F1, c, d, a, b, in[6] + 0xa8304613, 17);
	MD5STEP(F1, b, c, d, a, in[7] + 0xfd469501, 22);
	MD5STEP(F1, a, b, c, d, in[8] + 0x698098d8, 7);
	MD5STEP(F1, d, a, b, c, in[9] + 0x8b44f7af, 12);
	MD5STEP(F1, c, d, a, b, in[10] + 0xffff5bb1, 17);
	MD5STEP(F1, b, c, d, a, in[11] + 0x895cd7be, 22);
	MD5STEP(F1, a, b, c, d, in[12] + 0x6b901122, 7);
	MD5STEP(F1, d, a, b, c, in[13] + 0xfd987193, 12);
	MD5STEP(F1, c, d, a, b, in[14] + 0xa679438e, 17);
	MD5STEP(F1, b, c, d, a, in[15] + 0x49b40821, 22);

	// Each round uses every word once in its own order; here the index advances by 5 modulo 16,
	// then by 3 and by 7 in the later rounds.
	MD5STEP(F2, a, b, c, d, in[1] + 0xf61e2562, 5);
	MD5STEP(F2, d, a, b, c, in[6] + 0xc040b340, 9);
	MD5STEP(F2, c, d, a, b, in[11] + 0x265e5a51, 14);
	MD5STEP(F2, b, c, d, a, in[0] + 0xe9b6c7aa, 20);
	MD5STEP(F2, a, b, c, d, in[5] + 0xd62f105d, 5);
	MD5STEP(F2, d, a, b, c, in[10] + 0x02441453, 9);
	MD5STEP(F2, c, d, a, b, in[15] + 0xd8a1e681, 14);
	MD5STEP(F2, b, c, d, a, in[4] + 0xe7d3fbc8, 20);
	MD5STEP(F2, a, b, c, d, in[9] + 0x21e1cde6, 5);
	MD5STEP(F2, d, a, b, c, in[14] + 0xc33707d6, 9);
	MD5STEP(F2, c, d, a, b, in[3] + 0xf4d50d87, 14);
	MD5STEP(F2, b, c, d, a, in[8] + 0x455a14ed, 20);
	MD5STEP(F2, a, b, c, d, in[13] + 0xa9e3e905, 5);
	MD5STEP(F2, d, a, b, c, in[2] + 0xfcefa3f8, 9);
	MD5STEP(F2, c, d, a, b, in[7] + 0x676f02d9, 14);
	MD5STEP(F2, b, c, d, a, in[12] + 0x8d2a4c8a, 20);

	MD5STEP(F3, a, b, c, d, in[5] + 0xfffa3942, 4);
	MD5STEP(F3, d, a, b, c, in[8] + 0x8771f681, 11);
	MD5STEP(F3, c, d, a, b, in[11] + 0x6d9d6122, 16);
	MD5STEP(F3, b, c, d, a, in[14] + 0xfde5380c, 23);
	MD5STEP(F3, a, b, c, d, in[1] + 0xa4beea44, 4);
	MD5STEP(F3, d, a, b, c, in[4] + 0x4bdecfa9, 11);
	MD5STEP(F3, c, d, a, b, in[7] + 0xf6bb4b60, 16);
	MD5STEP(F3, b, c, d, a, in[10] + 0xbebfbc70, 23);
	MD5STEP(F3, a, b, c, d, in[13] + 0x289b7ec6, 4);
	MD5STEP(F3, d, a, b, c, in[0] + 0xeaa127fa, 11);
	MD5STEP(F3, c, d, a, b, in[3] + 0xd4ef3085, 16);
	MD5STEP(F3, b, c, d, a, in[6] + 0x04881d05, 23);
	MD5STEP(F3, a, b, c, d, in[9] + 0xd9d4d039, 4);
	MD5STEP(F3, d, a, b, c, in[12] + 0xe6db99e5, 11);
	MD5STEP(F3, c, d, a, b, in[15] + 0x1fa27cf8, 16);
	MD5STEP(F3, b, c, d, a, in[2] + 0xc4ac5665, 23);

	MD5STEP(F4, a, b, c, d, in[0] + 0xf4292244, 6);
	MD5STEP(F4, d, a, b, c, in[7] + 0x432aff97, 10);
	MD5STEP(F4, c, d, a, b, in[14] + 0xab9423a7, 15);
	MD5STEP(F4, b, c, d, a, in[5] + 0xfc93a039, 21);
	MD5STEP(F4, a, b, c, d, in[12] + 0x655b59c3, 6);
	MD5STEP(F4, d, a, b, c, in[3] + 0x8f0ccc92, 10);
	MD5STEP(F4, c, d, a, b, in[10] + 0xffeff47d, 15);
	MD5STEP(F4, b, c, d, a, in[1] + 0x85845dd1, 21);
	MD5STEP(F4, a, b, c, d, in[8] + 0x6fa87e4f, 6);
	MD5STEP(F4, d, a, b, c, in[15] + 0xfe2ce6e0, 10);
	MD5STEP(F4, c, d, a, b, in[6] + 0xa3014314, 15);
	MD5STEP(F4, b, c, d, a, in[13] + 0x4e0811a1, 21);
	MD5STEP(F4, a, b, c, d, in[4] + 0xf7537e82, 6);
	MD5STEP(F4, d, a, b, c, in[11] + 0xbd3af235, 10);
	MD5STEP(F4, c, d, a, b, in[2] + 0x2ad7d2bb, 15);
	MD5STEP(F4, b, c, d, a, in[9] + 0xeb86d391, 21);

	// Adding to the old values, rather than replacing them, carries all earlier blocks into the
	// result.
	chain[0] += a;
	chain[1] += b;
	chain[2] += c;
	chain[3] += d;
}

// A file that cannot be opened or is refused gets a message, and the loop goes on to the next one.
void MD5SumCommand(int argc, const char *const *argv)
{
	if (argc < 2)
	{
		Printf("Usage: md5sum <file> ...\n");
		return;
	}
	for (int i = 1; i < argc; ++i)
	{
		FILE *file = fopen(argv[i], "rb");
		if (file == nullptr)
		{
			Printf("%s: %s\n", argv[i], strerror(errno));
			continue;
		}
		// Only a regular file has a digest: a folder reads as nothing, and a device or a pipe
		// may never end.
		struct stat info;
		const char *refusal = nullptr;
		if (fstat(fileno(file), &info) != 0)
		{
			refusal = strerror(errno);
		}
		else if (S_ISDIR(info.st_mode))
		{
			refusal = strerror(EISDIR);
		}
		else if (!S_ISREG(info.st_mode))
		{
			refusal = "not a regular file";
		}
		if (refusal != nullptr)
		{
			Printf("%s: %s\n", argv[i], refusal);
			fclose(file);
			continue;
		}
		// Declared inside the loop, so no state passes from one file to the next.
		MD5Context md5;
		uint8_t readbuf[8192];
		size_t len;
		while ((len = fread(readbuf, 1, sizeof(readbuf), file)) > 0)
		{
			md5.Update(readbuf, unsigned(len));
		}
		fclose(file);

		uint8_t digest[16];
		md5.Final(digest);
		FString line;
		for (int j = 0; j < 16; ++j)
		{
			line.AppendFormat("%02x", digest[j]);
		}
		Printf("%s *%s\n", line.GetChars(), argv[i]);
	}
}

// Reads files the user names, so text from a savegame may not run it.
UNSAFE_CCMD(md5sum)
{
	MD5SumCommand(argv.argc(), argv.argv());
}
