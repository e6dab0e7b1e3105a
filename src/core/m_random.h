// Named random streams. Every random decision of the play simulation draws from an FRandom whose
// sequence depends only on its own name and the global seed rngseed, so adding or reordering
// streams never disturbs another one, and demos, network games and savegames replay exactly.
// A stream must be seeded (StaticClearRandom) before its first draw. The streams are not locked:
// they belong to the game thread, except unnamed ones that a sound thread owns outright.

#ifndef M_RANDOM_H
#define M_RANDOM_H

#include <cstdint>
#include <cstdio>
#include "SFMT.h"

class FString;
struct PNGHandle;

class FRandom
{
public:
	// An unnamed generator: not saved in savegames, restarted like every other one by a clear.
	FRandom();
	// A named generator. name must outlive the generator (program streams pass literals); its
	// CRC-32 must be non-zero and differ from every other stream's.
	FRandom(const char *name);
	~FRandom();

	FRandom(const FRandom &) = delete;
	FRandom &operator=(const FRandom &) = delete;

	// 0 to 255.
	int operator()()
	{
		return GenRand32() & 255;
	}

	// 0 to mod - 1, the unsigned remainder of one output; 0 and no output drawn when mod is 0.
	int operator()(int mod)
	{
		if (mod == 0) return 0;
		return int(GenRand32() % unsigned(mod));
	}

	int Random()
	{
		return GenRand32() & 255;
	}

	// The difference of two masked bytes; the first output drawn is the minuend.
	int Random2(int mask)
	{
		int t = GenRand32() & mask & 255;
		return t - (GenRand32() & mask & 255);
	}

	// -255 to 255.
	int Random2()
	{
		return Random2(255);
	}

	// 1d8 times count.
	int HitDice(int count)
	{
		return (1 + (GenRand32() & 7)) * count;
	}

	uint32_t GenRand32();
	// Two 32-bit outputs as one number (low half first). A stream that draws these must draw
	// nothing else, because the position must stay even.
	uint64_t GenRand64();
	// An output scaled to [0, 1], both ends included.
	double GenRand_Real1()
	{
		return ToReal1(GenRand32());
	}

	static double ToReal1(uint32_t v)
	{
		return v * (1.0 / 4294967295.0);
	}

	// Seeds from the key [NameCRC, seed].
	void Init(uint32_t seed);
	void InitGenRand(uint32_t seed);
	void InitByArray(const uint32_t *init_key, int key_length);

	// Fill the caller's array with consecutive outputs straight from the recursion. The generator
	// must have used up its block (a fresh seeding does that); size is a multiple of 4 (of 2) and at
	// least GetMinArraySize32() (GetMinArraySize64()).
	void FillArray32(uint32_t *array, int size);
	void FillArray64(uint64_t *array, int size);
	static int GetMinArraySize32()
	{
		return SFMT::N32;
	}
	static int GetMinArraySize64()
	{
		return SFMT::N64;
	}

	const char *GetName() const
	{
		return Name;
	}
	uint32_t GetNameCRC() const
	{
		return NameCRC;
	}
	bool IsInitialized() const
	{
		return initialized;
	}

	// Reseeds every generator, unnamed ones included, from rngseed.
	static void StaticClearRandom();
	// The consistency value that network nodes compare every tic.
	static uint32_t StaticSumSeeds();
	// Appends the "raNd" chunk with the seed and every named stream's state to a savegame.
	static void StaticWriteRNGState(FILE *file);
	// Restores the seed and the streams from a savegame's "raNd" chunk; without one nothing changes.
	static void StaticReadRNGState(PNGHandle *png);
	// The stream with the name's CRC, created (unseeded until the next clear) when there is none.
	// The empty name gives the default stream of random expressions, "EX_Random".
	static FRandom *StaticFindRNG(const char *name);
	// One line per generator: name, current state word and its index.
	static FString StaticSeedsText();
	// Prints StaticSeedsText (the showrngs console command).
	static void StaticPrintSeeds();

	static FRandom *RNGList;

private:
	const char *Name;
	FRandom *Next;
	uint32_t NameCRC;
	union
	{
		w128_t w128[SFMT::N];
		uint32_t u[SFMT::N32];
		uint64_t u64[SFMT::N64];
	} sfmt;
	int idx;
	bool initialized;
	bool OwnsName = false;		// Name was copied by StaticFindRNG and is freed with the stream

	void GenRandAll();
	void GenRandArray(void *array, int size);
	void PeriodCertification();
};

extern uint32_t rngseed;			// the seed of every stream
extern uint32_t staticrngseed;		// a fixed seed for the next new game...
extern bool use_staticrng;			// ...used when this is set

// For draws that need no reproducible stream.
extern FRandom M_Random;

// The rngseed console command: argv[0] is the command's name.
void RNGSeedCommand(int argc, const char *const *argv);

#endif
