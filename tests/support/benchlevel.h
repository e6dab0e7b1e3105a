// What the play benchmarks need without the test libraries: the engine's actor definitions plus
// a few of the benchmark's own, a generated grid of rooms with the blockmap set up as the loader
// leaves it, and a repeatable stream of numbers for placing actors; and the renderer benchmarks'
// run of frames. Header-only.
#ifndef TESTS_SUPPORT_BENCHLEVEL_H
#define TESTS_SUPPORT_BENCHLEVEL_H

#include <benchmark/benchmark.h>
#include <stdint.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "actor.h"
#include "info.h"
#include "p_blockmap.h"
#include "p_maputl.h"
#include "r_segs.h"
#include "r_state.h"
#include "r_things.h"
#include "tables.h"
#include "w_wad.h"
#include "renderfixture.h"

namespace testsupport
{

// A copy of the resources folder's definition files (the top lump and the actors folder) in a new
// temporary folder, with internal appended to the top lump; "" when it could not be made.
inline std::string CopyBenchEngineDefinitions(const std::string &resources, const std::string &internal)
{
	namespace fs = std::filesystem;
	char folder[] = "/tmp/tarvel-bench-XXXXXX";
	if (mkdtemp(folder) == nullptr)
	{
		return "";
	}
	std::error_code err;
	fs::copy(resources + "/actors", std::string(folder) + "/actors", fs::copy_options::recursive, err);
	std::ifstream in(resources + "/decorate.txt", std::ios::binary);
	std::ofstream out(std::string(folder) + "/decorate.txt", std::ios::binary);
	if (err || !in || !out)
	{
		fs::remove_all(folder, err);
		return "";
	}
	out << in.rdbuf() << "\n" << internal << "\n";
	return folder;
}

// Loads the resources folder (the engine's definitions) and a folder holding one DECORATE lump
// with the text; true when the class named check exists afterwards. internal, when given, is
// appended to the engine's own DECORATE lump (where a benchmark declares its native actions).
inline bool LoadBenchDefinitions(const std::string &resources, const char *text, const char *check,
	const std::string &internal = "")
{
	std::string engine = internal.empty() ? resources : CopyBenchEngineDefinitions(resources, internal);
	if (engine.empty())
	{
		return false;
	}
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
	names.Push(engine.c_str());
	names.Push(folder);
	Wads.InitMultipleFiles(names);
	PClass::StaticInit();
	PClass::ClearRuntimeData();
	FActorInfo::StaticInit();
	unlink(file.c_str());
	rmdir(folder);
	if (engine != resources)
	{
		std::error_code err;
		std::filesystem::remove_all(engine, err);
	}
	return PClass::FindClass(check) != nullptr;
}

// The engine's resources folder of the source tree: the benchmarks are given the tree's root, the
// tests their data folder below it.
inline std::string BenchResourcesFolder()
{
#if defined(TARVEL_SOURCE_ROOT)
	return std::string(TARVEL_SOURCE_ROOT) + "/resources";
#elif defined(TARVEL_TEST_DATA)
	return std::string(TARVEL_TEST_DATA) + "/../../resources";
#else
#error "benchlevel.h needs TARVEL_SOURCE_ROOT or TARVEL_TEST_DATA"
#endif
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

// Sets up the level a play benchmark runs in: the engine's definitions plus the benchmark's own
// text, made once for the run, and a grid of columns x rows rooms of cellSize units (see
// FRenderGrid), made again only when a benchmark asks for another grid; the blockmap is built
// again on every call, so it holds no actors of an earlier benchmark. False when the class named
// check is not defined.
inline bool SetUpBenchLevel(const char *text, const char *check, int columns, int rows, int cellSize, int chamfer)
{
	static bool loaded = LoadBenchDefinitions(BenchResourcesFolder(), text, check);
	if (!loaded || PClass::FindClass(check) == nullptr)
	{
		return false;
	}
	R_InitTables();
	static std::unique_ptr<FRenderGrid> grid;
	static std::vector<int> shape;
	const std::vector<int> wanted = { columns, rows, cellSize, chamfer };
	if (grid == nullptr || shape != wanted)
	{
		grid.reset();
		grid.reset(new FRenderGrid(columns, rows, cellSize, chamfer));
		shape = wanted;
	}
	SetUpBenchBlockmap();
	return true;
}

// The same for a benchmark run, skipped when the definitions did not load.
inline bool SetUpBenchLevel(benchmark::State &state, const char *text, const char *check, int columns, int rows,
	int cellSize, int chamfer)
{
	if (!SetUpBenchLevel(text, check, columns, rows, cellSize, chamfer))
	{
		state.SkipWithError("the definitions did not load");
		return false;
	}
	return true;
}

// A digest of where a run left the actors, for a benchmark's label: a change meant to make play
// faster must leave it as it was.
inline uint64_t DigestBenchActors(const std::vector<AActor *> &actors)
{
	uint64_t digest = 14695981039346656037ull;
	auto mix = [&digest](int64_t v) { digest = (digest ^ uint64_t(v)) * 1099511628211ull; };
	for (const AActor *a : actors)
	{
		for (fixed_t v : { a->X(), a->Y(), a->Z(), a->velx, a->vely, a->floorz, a->ceilingz, a->dropoffFloorZ })
		{
			mix(v);
		}
		mix(a->Sector - sectors);
		mix(a->BlockedByLine != nullptr ? a->BlockedByLine - lines : -1);
	}
	return digest;
}

// The rate in tics a second and the actors' digest as the label.
inline void ReportBenchTics(benchmark::State &state, const std::vector<AActor *> &actors)
{
	state.counters["tics/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	char label[32];
	snprintf(label, sizeof(label), "state %016llx", (unsigned long long)DigestBenchActors(actors));
	state.SetLabel(label);
}

// Renders the view from (x, y) at eye height z along angle into a canvas of width x height for
// every iteration of the run; the walls stored and, when asked, the sprites projected in a frame
// and the frame rate become counters. Returns the digest of the last frame's pixels.
inline uint64_t RunBenchFrames(benchmark::State &state, int width, int height, int x, int y, int z, angle_t angle,
	bool countSprites)
{
	FTestCamera cam;
	cam.x = x;
	cam.y = y;
	cam.z = z;
	cam.angle = angle;
	FTestCanvas canvas(width, height);
	size_t walls = 0, sprites = 0;
	for (auto _ : state)
	{
		RenderTestFrame(*canvas, cam);
		walls = size_t(ds_p - drawsegs);
		sprites = size_t(vissprite_p - firstvissprite);
	}
	state.counters["walls"] = double(walls);
	if (countSprites) state.counters["sprites"] = double(sprites);
	state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	return CanvasDigest(*canvas);
}

// A repeatable stream of small numbers for placing and pushing benchmark actors.
struct FBenchDice
{
	uint32_t seed;
	int operator()()
	{
		seed = seed * 1103515245u + 12345u;
		return int((seed >> 16) & 0x7FFF);
	}
	// A speed of up to max units a tic either way.
	fixed_t Speed(int max)
	{
		return ((*this)() % (2 * max + 1) - max) * FRACUNIT;
	}
	// A place along a span of extent units, at least margin units from either end.
	fixed_t Place(int extent, int margin)
	{
		return (margin + (*this)() % (extent - 2 * margin)) * FRACUNIT;
	}
};

}

#endif
