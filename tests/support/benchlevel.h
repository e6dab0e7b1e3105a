// What the play benchmarks need without the test libraries: the engine's actor definitions plus
// a few of the benchmark's own, and the blockmap of a generated level set up as the loader leaves
// it. Header-only.
#ifndef TESTS_SUPPORT_BENCHLEVEL_H
#define TESTS_SUPPORT_BENCHLEVEL_H

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "actor.h"
#include "info.h"
#include "p_blockmap.h"
#include "p_maputl.h"
#include "w_wad.h"

namespace testsupport
{

// Loads the resources folder (the engine's definitions) and a folder holding one DECORATE lump
// with the text; true when the class named check exists afterwards.
inline bool LoadBenchDefinitions(const std::string &resources, const char *text, const char *check)
{
	char folder[] = "/tmp/tarvel-bench-XXXXXX";
	if (mkdtemp(folder) == nullptr)
	{
		return false;
	}
	std::string file = std::string(folder) + "/decorate.txt";
	FILE *f = fopen(file.c_str(), "wb");
	if (f == nullptr)
	{
		rmdir(folder);
		return false;
	}
	fputs(text, f);
	fclose(f);
	TArray<FString> names;
	names.Push(resources.c_str());
	names.Push(folder);
	Wads.InitMultipleFiles(names);
	PClass::StaticInit();
	PClass::ClearRuntimeData();
	FActorInfo::StaticInit();
	unlink(file.c_str());
	rmdir(folder);
	return PClass::FindClass(check) != nullptr;
}

// The same, for a benchmark source file in bench/: the resources folder beside that folder.
inline bool LoadBenchDefinitionsFor(const char *benchfile, const char *text, const char *check)
{
	std::string source = benchfile;
	return LoadBenchDefinitions(source.substr(0, source.rfind('/')) + "/../resources", text, check);
}

// A fixed sequence of numbers 0..32767 for placing benchmark actors the same way every run.
struct FBenchSequence
{
	uint32_t seed = 1;
	int Next()
	{
		seed = seed * 1103515245u + 12345u;
		return int((seed >> 16) & 0x7FFF);
	}
};

// count actors of the class at points of the square from margin to span - margin units on both
// axes, at height z (which may be one of the SPAWNZ_ heights).
inline std::vector<AActor *> SpreadBenchActors(const PClass *cls, int count, int span, int margin, fixed_t z,
	FBenchSequence &seq)
{
	std::vector<AActor *> actors;
	for (int i = 0; i < count; i++)
	{
		fixed_t x = (margin + seq.Next() % (span - 2 * margin)) * FRACUNIT;
		fixed_t y = (margin + seq.Next() % (span - 2 * margin)) * FRACUNIT;
		actors.push_back(AActor::StaticSpawn(cls, x, y, z, NO_REPLACE));
	}
	return actors;
}

// Builds the blockmap from the current level's lines and sets its globals and empty actor cells.
inline void SetUpBenchBlockmap()
{
	P_CreateBlockMap();
	P_SetBlockMapGlobals();
}

}

#endif
