// Decoders for the two oldest zip compression methods: implode (method 6, a sliding window whose
// literals, lengths and distances are Shannon-Fano coded) and shrink (method 1, LZW with 9- to
// 13-bit codes and partial clearing). Each decodes one whole entry into a caller's buffer of the
// entry's uncompressed size. Input comes from a FileReader already positioned at the entry's
// data; once the entry's compressed bytes are used up, zero bytes stand in for the rest.
// Damaged data never makes them read or write outside their tables or the output.
#ifndef __EXPLODE_H__
#define __EXPLODE_H__

#include "engineerrors.h"
#include "files.h"
#include "tarray.h"

// The byte and bit source both decoders share: the reader is read in 256-byte blocks, never
// past the entry's compressed size, and bits are taken lowest first.
class FZipBitSource
{
public:
	FZipBitSource(FileReader *in, unsigned int insize);

	// Makes sure at least count (at most 25) bits are in the buffer.
	void NeedBits(int count)
	{
		while (Bits < unsigned(count))
		{
			Hold |= unsigned(NextByte()) << Bits;
			Bits += 8;
		}
	}
	// The next count bits, without consuming them; NeedBits(count) must have run.
	unsigned int PeekBits(int count) const { return Hold & ((1u << count) - 1); }
	void DropBits(int count) { Hold >>= count; Bits -= count; }
	unsigned int GetBits(int count)
	{
		NeedBits(count);
		unsigned int val = PeekBits(count);
		DropBits(count);
		return val;
	}
	// Reads one byte of the tree descriptions, which start on a byte boundary.
	unsigned char GetByte() { return (unsigned char)GetBits(8); }

private:
	unsigned char NextByte()
	{
		if (bs < be)
		{
			return ReadBuf[bs++];
		}
		return FillBuffer();
	}
	// Refills the block and returns its first byte; 0 once the compressed data is used up.
	unsigned char FillBuffer();

	unsigned int Hold, Bits;
	FileReader *In;
	unsigned int InLeft;		// compressed bytes not yet read from In
	unsigned char ReadBuf[256];
	unsigned int bs, be;		// unread bytes are ReadBuf[bs .. be)
};

// Raised when an imploded match would run past the end of the output.
class CExplosionError : public CRecoverableError
{
public:
	CExplosionError(const char *message)
		: CRecoverableError(message)
	{
	}
};

class FZipExploder
{
public:
	// Decodes exactly outsize bytes. Returns 0, or 1 when a code-tree description is bad (the
	// output is then all zero bytes). Raises CExplosionError "Not enough output space" when a match
	// does not fit. flags are the entry's general-purpose flags: bit 1 selects the 8 KB window,
	// bit 2 a literal tree.
	int Explode(unsigned char *out, unsigned int outsize, FileReader *in, unsigned int insize, int flags);

	// One slot of a decoding table: slots 0-255 are the root table, indexed by the next 8 bits;
	// ChildTable leads to a 16-slot table indexed by the next 4 bits (0 for a leaf).
	struct HuffNode
	{
		unsigned char Value;
		unsigned char Length;
		unsigned short ChildTable;
	};
	// One code while a table is built; Code is stored bit-reversed.
	struct TableBuilder
	{
		unsigned char Value;
		unsigned char Length;
		unsigned short Code;
	};

private:
	// Fills every slot of the table at pos whose low bits equal code, or passes a longer code on
	// to a child table. False when the code collides with another one (damaged lengths).
	static bool InsertCode(TArray<HuffNode> &decoder, unsigned int pos, int bits, unsigned short code, int len, unsigned char value);
	// Appends numspots zeroed slots and returns the index of the first.
	static unsigned int InitTable(TArray<HuffNode> &decoder, int numspots);
	// Builds the decoding table of the numvals codes; 1 when their lengths do not form a code.
	static int BuildDecoder(TArray<HuffNode> &decoder, TableBuilder *values, int numvals);
	static int DecodeSFValue(FZipBitSource &src, const TArray<HuffNode> &currentTree);
	// Reads one tree description of numvals symbols and builds its table; 0 or 1 (bad).
	static int DecodeSF(FZipBitSource &src, TArray<HuffNode> &decoder, int numvals);

	TArray<HuffNode> LiteralDecoder;
	TArray<HuffNode> DistanceDecoder;
	TArray<HuffNode> LengthDecoder;
};

// Decodes a shrunk entry: exactly outsize bytes. Returns 0, or 1 when the data turned out to be
// damaged (decoding stopped there and the rest of the output is zero bytes).
int ShrinkLoop(unsigned char *out, unsigned int outsize, FileReader *in, unsigned int insize);

#endif
