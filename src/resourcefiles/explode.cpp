// Implode and shrink decoding for the oldest zip entries.

#include <stdint.h>
#include <string.h>
#include <algorithm>

#include "explode.h"

FZipBitSource::FZipBitSource(FileReader *in, unsigned int insize)
	: Hold(0), Bits(0), In(in), InLeft(insize), bs(0), be(0)
{
}

unsigned char FZipBitSource::FillBuffer()
{
	bs = be = 0;
	if (InLeft == 0 || In == nullptr)
	{
		return 0;
	}
	long got = In->Read(ReadBuf, long(std::min(InLeft, 256u)));
	if (got <= 0)
	{
		// The file ended before the entry did: the rest reads as zeros.
		InLeft = 0;
		return 0;
	}
	InLeft -= unsigned(got);
	be = unsigned(got);
	bs = 1;
	return ReadBuf[0];
}

//==========================================================================
//
// Implode
//
//==========================================================================

unsigned int FZipExploder::InitTable(TArray<HuffNode> &decoder, int numspots)
{
	unsigned int start = decoder.Size();
	decoder.Reserve(numspots);
	memset(&decoder[start], 0, sizeof(HuffNode) * numspots);
	return start;
}

bool FZipExploder::InsertCode(TArray<HuffNode> &decoder, unsigned int pos, int bits, unsigned short code, int len, unsigned char value)
{
	if (len > bits)
	{
		unsigned int slot = pos + (code & ((1u << bits) - 1));
		if (decoder[slot].ChildTable == 0)
		{
			if (decoder[slot].Length != 0)
			{
				return false;	// a shorter code already ends here
			}
			unsigned int child = InitTable(decoder, 16);
			decoder[slot].Value = 0;
			decoder[slot].Length = (unsigned char)bits;
			decoder[slot].ChildTable = (unsigned short)child;
		}
		return InsertCode(decoder, decoder[slot].ChildTable, 4, (unsigned short)(code >> bits), len - bits, value);
	}
	unsigned int step = 1u << len;
	for (unsigned int i = code & (step - 1); i < (1u << bits); i += step)
	{
		HuffNode &node = decoder[pos + i];
		if (node.Length != 0 || node.ChildTable != 0)
		{
			return false;	// another code already owns this slot
		}
		node.Value = value;
		node.Length = (unsigned char)len;
		node.ChildTable = 0;
	}
	return true;
}

int FZipExploder::BuildDecoder(TArray<HuffNode> &decoder, TableBuilder *values, int numvals)
{
	std::sort(values, values + numvals, [](const TableBuilder &a, const TableBuilder &b)
	{
		if (a.Length != b.Length) return a.Length < b.Length;
		return a.Value < b.Value;
	});

	// Codes are handed out from the longest to the shortest. Lengths that ask for more codes than
	// 16 bits hold run the code past 0xFFFF: such a tree is damaged.
	unsigned int code = 0, increment = 0;
	int lastlen = 0;
	for (int i = numvals - 1; i >= 0; --i)
	{
		code += increment;
		if (values[i].Length != lastlen)
		{
			lastlen = values[i].Length;
			increment = 1u << (16 - lastlen);
		}
		if (code > 0xFFFF)
		{
			return 1;
		}
		// The stream delivers bits lowest first, so the table is indexed by the reversed code.
		unsigned int rev = 0;
		for (int b = 0; b < 16; ++b)
		{
			rev |= ((code >> b) & 1) << (15 - b);
		}
		values[i].Code = (unsigned short)rev;
	}

	decoder.Clear();
	InitTable(decoder, 256);
	for (int i = 0; i < numvals; ++i)
	{
		if (!InsertCode(decoder, 0, 8, values[i].Code, values[i].Length, values[i].Value))
		{
			return 1;
		}
	}
	return 0;
}

int FZipExploder::DecodeSFValue(FZipBitSource &src, const TArray<HuffNode> &currentTree)
{
	unsigned int pos = 0;
	int bits = 8;
	for (;;)
	{
		src.NeedBits(bits);
		const HuffNode &node = currentTree[pos + src.PeekBits(bits)];
		src.DropBits(node.Length);
		if (node.ChildTable == 0)
		{
			return node.Value;
		}
		pos = node.ChildTable;
		bits = 4;
	}
}

int FZipExploder::DecodeSF(FZipBitSource &src, TArray<HuffNode> &decoder, int numvals)
{
	TableBuilder builder[256];
	int count = 0;
	int numbytes = src.GetByte() + 1;

	for (int i = 0; i < numbytes; ++i)
	{
		unsigned char b = src.GetByte();
		int times = (b >> 4) + 1;
		int len = (b & 15) + 1;
		if (count + times > 256)
		{
			return 1;
		}
		for (int j = 0; j < times; ++j, ++count)
		{
			builder[count].Value = (unsigned char)count;
			builder[count].Length = (unsigned char)len;
			builder[count].Code = 0;
		}
	}
	if (count != numvals)
	{
		return 1;
	}
	return BuildDecoder(decoder, builder, count);
}

int FZipExploder::Explode(unsigned char *out, unsigned int outsize, FileReader *in, unsigned int insize, int flags)
{
	FZipBitSource src(in, insize);
	int minMatchLen = 2;

	if (flags & 4)
	{
		if (DecodeSF(src, LiteralDecoder, 256))
		{
			memset(out, 0, outsize);
			return 1;
		}
		minMatchLen = 3;
	}
	if (DecodeSF(src, LengthDecoder, 64) || DecodeSF(src, DistanceDecoder, 64))
	{
		memset(out, 0, outsize);
		return 1;
	}

	const int lowDistanceBits = (flags & 2) ? 7 : 6;
	unsigned int outpos = 0;
	while (outpos < outsize)
	{
		if (src.GetBits(1))
		{
			out[outpos++] = (flags & 4) ? (unsigned char)DecodeSFValue(src, LiteralDecoder) : (unsigned char)src.GetBits(8);
		}
		else
		{
			unsigned int distance = src.GetBits(lowDistanceBits);
			distance |= unsigned(DecodeSFValue(src, DistanceDecoder)) << lowDistanceBits;
			unsigned int length = DecodeSFValue(src, LengthDecoder);
			if (length == 63)
			{
				length += src.GetBits(8);
			}
			length += minMatchLen;
			if (length > outsize - outpos)
			{
				throw CExplosionError("Not enough output space");
			}
			distance += 1;
			// What lies before the start of the output reads as zeros.
			unsigned int end = outpos + length;
			while (outpos < end && outpos < distance)
			{
				out[outpos++] = 0;
			}
			for (; outpos < end; ++outpos)
			{
				out[outpos] = out[outpos - distance];
			}
		}
	}
	return 0;
}

//==========================================================================
//
// Shrink
//
//==========================================================================

// The first code from start up whose bit is set in freebits; 8192 when there is none.
static unsigned int FindFreeCode(const uint64_t *freebits, unsigned int start)
{
	const unsigned int words = 8192 / 64;
	unsigned int w = start >> 6;
	if (w >= words)
	{
		return 8192;
	}
	uint64_t bits = freebits[w] & (~uint64_t(0) << (start & 63));
	while (bits == 0)
	{
		if (++w >= words)
		{
			return 8192;
		}
		bits = freebits[w];
	}
	return (w << 6) + unsigned(__builtin_ctzll(bits));
}

int ShrinkLoop(unsigned char *out, unsigned int outsize, FileReader *in, unsigned int insize)
{
	enum
	{
		HSIZE = 8192,			// codes are at most 13 bits
		FREE_CODE = HSIZE,		// parent of a code that stands for nothing
		ESCAPE = 256,
		FIRST_FREE = 257,
		MAX_CODE_SIZE = 13
	};
	unsigned short parent[HSIZE];
	unsigned char value[HSIZE];
	unsigned char stack[HSIZE];
	// A partial clear frees the codes that are no other code's prefix. Damaged data can keep
	// most of the table alive through clear after clear, so neither the clear nor the search
	// for a free code may look at the whole table each time: every code counts the codes it is
	// the prefix of, the codes that may have become leaves wait in a list, and the free codes
	// are kept as bits.
	unsigned short children[HSIZE];
	unsigned short leaves[HSIZE];
	unsigned int numleaves = 0;
	uint64_t freebits[HSIZE / 64];

	if (outsize == 0)
	{
		return 0;
	}
	FZipBitSource src(in, insize);

	for (int i = 0; i < 256; ++i)
	{
		parent[i] = ESCAPE;
		value[i] = (unsigned char)i;
	}
	parent[ESCAPE] = FREE_CODE;
	value[ESCAPE] = 0;
	for (int i = FIRST_FREE; i < HSIZE; ++i)
	{
		parent[i] = FREE_CODE;
		value[i] = 0;
	}
	memset(children, 0, sizeof(children));
	memset(freebits, 0, sizeof(freebits));
	for (int i = FIRST_FREE; i < HSIZE; ++i)
	{
		freebits[i >> 6] |= uint64_t(1) << (i & 63);
	}

	int codesize = 9;
	unsigned int lastcode = ESCAPE;		// the code assigned last
	unsigned int pos = 0;
	bool damaged = false;

	unsigned int prev = src.GetBits(codesize);
	if (prev > 255)
	{
		damaged = true;
	}
	else
	{
		out[pos++] = (unsigned char)prev;
	}

	while (!damaged && pos < outsize)
	{
		unsigned int code = src.GetBits(codesize);
		if (code == ESCAPE)
		{
			unsigned int sub = src.GetBits(codesize);
			if (sub == 1)
			{
				if (++codesize > MAX_CODE_SIZE)
				{
					damaged = true;
				}
			}
			else if (sub == 2)
			{
				// Partial clear: every code that is no other code's prefix becomes free. Only
				// codes that were leaves when the clear began go, so the prefixes they leave
				// behind are counted down afterwards and wait for the next clear.
				unsigned int numfreed = 0;
				for (unsigned int k = 0; k < numleaves; ++k)
				{
					unsigned int c = leaves[k];
					if (parent[c] != FREE_CODE && children[c] == 0)
					{
						leaves[numfreed++] = parent[c];
						parent[c] = FREE_CODE;
						freebits[c >> 6] |= uint64_t(1) << (c & 63);
					}
				}
				numleaves = 0;
				for (unsigned int k = 0; k < numfreed; ++k)
				{
					unsigned int p = leaves[k];
					if (p >= FIRST_FREE && --children[p] == 0 && parent[p] != FREE_CODE)
					{
						leaves[numleaves++] = (unsigned short)p;
					}
				}
				lastcode = ESCAPE;
			}
			continue;
		}

		// Collect the string backwards. A free code is the one the encoder was defining in this
		// very step: the previous string followed by its own first character.
		bool kwkwk = parent[code] == FREE_CODE;
		unsigned int node = kwkwk ? prev : code;
		unsigned int sp = 0;
		while (node > ESCAPE)
		{
			if (sp >= HSIZE - 1)
			{
				damaged = true;	// a chain that loops
				break;
			}
			stack[sp++] = value[node];
			node = parent[node];
			if (node >= HSIZE)
			{
				damaged = true;	// leads to a code that stands for nothing
				break;
			}
		}
		if (damaged || node == ESCAPE)
		{
			damaged = true;
			break;
		}
		stack[sp++] = (unsigned char)node;
		unsigned char first = stack[sp - 1];

		while (sp > 0 && pos < outsize)
		{
			out[pos++] = stack[--sp];
		}
		if (kwkwk && pos < outsize)
		{
			out[pos++] = first;
		}

		// The new code goes to the first free slot above the last one assigned; with none left
		// the table stays as it is until the encoder clears it.
		unsigned int c = FindFreeCode(freebits, lastcode + 1);
		if (c < HSIZE)
		{
			freebits[c >> 6] &= ~(uint64_t(1) << (c & 63));
			parent[c] = (unsigned short)prev;
			value[c] = first;
			lastcode = c;
			if (prev >= FIRST_FREE)
			{
				children[prev]++;
			}
			if (children[c] == 0)
			{
				leaves[numleaves++] = (unsigned short)c;
			}
		}
		else
		{
			// No code is freed before the next clear, which starts the search over.
			lastcode = HSIZE - 1;
		}
		prev = code;
	}

	if (pos < outsize)
	{
		memset(out + pos, 0, outsize - pos);
	}
	return damaged ? 1 : 0;
}
