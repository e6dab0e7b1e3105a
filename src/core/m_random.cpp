// The list of named random streams: seeding all of them at once, their savegame chunk, the
// network consistency sum, lookup by name for the actor definitions' random expressions, and the
// rngseed and showrngs console commands.
//
// The list keeps unnamed generators at its front and the named ones in ascending order of the
// CRC-32 of their names, so its order (and with it the savegame chunk) never depends on the order
// in which the program's modules happen to construct their streams.

#include <assert.h>
#include <string.h>
#include <strings.h>
#include <zlib.h>

#include "m_random.h"
#include "m_clampint.h"
#include "m_png.h"
#include "files.h"
#include "printing.h"
#include "c_dispatch.h"
#include "qstring.h"
#include "tarray.h"

using namespace SFMT;

static const uint32_t RAND_ID = PNG_ID('r', 'a', 'N', 'd');

// Bytes of one stream's record in the "raNd" chunk: CRC, index and the state words.
static const unsigned RECORD_SIZE = 4 * (2 + N32);

FRandom *FRandom::RNGList;

// Streams created by StaticFindRNG; deleted at program exit.
static TDeletingArray<FRandom *> NewRNGs;

uint32_t rngseed;
uint32_t staticrngseed;
bool use_staticrng;

FRandom M_Random;

static uint32_t NameCRC32(const char *name)
{
	return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(name), uInt(strlen(name))));
}

// A stream is all zeros and used up until its first seeding, so that reading it (the consistency
// sum, showrngs) before a clear still gives the same answer on every machine.
FRandom::FRandom()
	: Name(nullptr), NameCRC(0), idx(N32), initialized(false)
{
	memset(&sfmt, 0, sizeof(sfmt));
	Next = RNGList;
	RNGList = this;
}

FRandom::FRandom(const char *name)
	: Name(name), idx(N32), initialized(false)
{
	memset(&sfmt, 0, sizeof(sfmt));
	NameCRC = NameCRC32(name);
	assert(NameCRC != 0);

	FRandom **prev = &RNGList, *probe = RNGList;
	while (probe != nullptr && probe->NameCRC < NameCRC)
	{
		prev = &probe->Next;
		probe = probe->Next;
	}
	assert(probe == nullptr || probe->NameCRC != NameCRC);
	Next = probe;
	*prev = this;
}

FRandom::~FRandom()
{
	for (FRandom **prev = &RNGList; *prev != nullptr; prev = &(*prev)->Next)
	{
		if (*prev == this)
		{
			*prev = Next;
			break;
		}
	}
	if (OwnsName)
	{
		delete[] const_cast<char *>(Name);
	}
}

uint32_t FRandom::GenRand32()
{
	assert(initialized);
	if (idx >= N32)
	{
		GenRandAll();
		idx = 0;
	}
	return sfmt.u[idx++];
}

uint64_t FRandom::GenRand64()
{
	assert(initialized);
	assert(idx % 2 == 0);
	if (idx >= N32)
	{
		GenRandAll();
		idx = 0;
	}
	uint64_t r = uint64_t(sfmt.u[idx]) | (uint64_t(sfmt.u[idx + 1]) << 32);
	idx += 2;
	return r;
}

void FRandom::Init(uint32_t seed)
{
	const uint32_t key[2] = { NameCRC, seed };
	InitByArray(key, 2);
}

void FRandom::StaticClearRandom()
{
	for (FRandom *rng = RNGList; rng != nullptr; rng = rng->Next)
	{
		rng->Init(rngseed);
	}
}

// The four streams of the consistency sum are defined by the play modules; looking them up by
// name keeps this module free of those definitions. The lookup is done once.
uint32_t FRandom::StaticSumSeeds()
{
	static FRandom *const streams[4] = {
		StaticFindRNG("SpawnActor"), StaticFindRNG("ACS"),
		StaticFindRNG("Chase"), StaticFindRNG("ActorTakeDamage"),
	};
	uint32_t sum = 0;
	for (FRandom *rng : streams)
	{
		sum += rng->sfmt.u[0] + uint32_t(rng->idx);
	}
	return sum;
}

static void WriteBig32(TArray<uint8_t> &data, uint32_t v)
{
	data.Push(uint8_t(v >> 24));
	data.Push(uint8_t(v >> 16));
	data.Push(uint8_t(v >> 8));
	data.Push(uint8_t(v));
}

static uint32_t ReadBig32(const uint8_t *p)
{
	return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The seed, then one record per named stream in list order: CRC, index, the twenty state words,
// every value a big-endian 32-bit number. Unnamed streams are not saved.
void FRandom::StaticWriteRNGState(FILE *file)
{
	TArray<uint8_t> data;
	WriteBig32(data, rngseed);
	for (FRandom *rng = RNGList; rng != nullptr; rng = rng->Next)
	{
		if (rng->NameCRC == 0) continue;
		WriteBig32(data, rng->NameCRC);
		WriteBig32(data, uint32_t(rng->idx));
		for (int i = 0; i < N32; i++)
		{
			WriteBig32(data, rng->sfmt.u[i]);
		}
	}
	M_AppendPNGChunk(file, RAND_ID, &data[0], data.Size());
}

// Everything is read from within the chunk: a short or damaged chunk ends the reading early, and a
// record with an impossible index is skipped, leaving that stream as the saved seed made it.
void FRandom::StaticReadRNGState(PNGHandle *png)
{
	unsigned int len = M_FindPNGChunk(png, RAND_ID);
	if (len < 4)
	{
		return;
	}
	FileReader *file = png->File;
	uint8_t buffer[RECORD_SIZE];

	if (file->Read(buffer, 4) != 4)
	{
		return;
	}
	rngseed = ReadBig32(buffer);
	StaticClearRandom();

	for (unsigned n = (len - 4) / RECORD_SIZE; n > 0; n--)
	{
		if (file->Read(buffer, RECORD_SIZE) != long(RECORD_SIZE))
		{
			break;
		}
		uint32_t crc = ReadBig32(buffer);
		int32_t savedidx = int32_t(ReadBig32(buffer + 4));
		if (crc == 0 || savedidx < 0 || savedidx > N32)
		{
			continue;
		}
		for (FRandom *rng = RNGList; rng != nullptr; rng = rng->Next)
		{
			if (rng->NameCRC == crc)
			{
				rng->idx = savedidx;
				for (int i = 0; i < N32; i++)
				{
					rng->sfmt.u[i] = ReadBig32(buffer + 8 + 4 * i);
				}
				break;
			}
		}
	}
	file->ResetFilePtr();
}

FRandom *FRandom::StaticFindRNG(const char *name)
{
	uint32_t NameCRC = NameCRC32(name);

	// The empty name means the default stream of random expressions.
	if (NameCRC == 0)
	{
		return StaticFindRNG("EX_Random");
	}

	FRandom *probe = RNGList;
	while (probe != nullptr && probe->NameCRC < NameCRC)
	{
		probe = probe->Next;
	}
	if (probe != nullptr && probe->NameCRC == NameCRC)
	{
		return probe;
	}

	// The caller's text is transient, so the new stream keeps its own copy of the name.
	size_t len = strlen(name);
	char *copy = new char[len + 1];
	memcpy(copy, name, len + 1);
	FRandom *rng = new FRandom(copy);
	rng->OwnsName = true;
	NewRNGs.Push(rng);
	return rng;
}

FString FRandom::StaticSeedsText()
{
	FString out;
	for (FRandom *rng = RNGList; rng != nullptr; rng = rng->Next)
	{
		int i = rng->idx < N32 ? rng->idx : 0;
		out.AppendFormat("%s: %08x .. %d\n", rng->Name != nullptr ? rng->Name : "(null)", rng->sfmt.u[i], i);
	}
	return out;
}

void FRandom::StaticPrintSeeds()
{
	Printf("%s", StaticSeedsText().GetChars());
}

void RNGSeedCommand(int argc, const char *const *argv)
{
	if (argc < 2)
	{
		Printf("Usage: rngseed get|set|clear\n");
	}
	else if (!strcasecmp(argv[1], "get"))
	{
		Printf("rngseed is %d\n", int(rngseed));
	}
	else if (!strcasecmp(argv[1], "set"))
	{
		if (argc < 3)
		{
			Printf("You need to specify a value to set\n");
		}
		else
		{
			staticrngseed = uint32_t(ClampedDigitBits(argv[2], 10));
			use_staticrng = true;
			Printf("Static rngseed %d will be set for next game\n", int(staticrngseed));
		}
	}
	else if (!strcasecmp(argv[1], "clear"))
	{
		use_staticrng = false;
		Printf("Static rngseed cleared\n");
	}
}

CCMD(rngseed)
{
	RNGSeedCommand(argv.argc(), argv.argv());
}

CCMD(showrngs)
{
	FRandom::StaticPrintSeeds();
}
