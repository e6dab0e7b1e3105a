// Reads arbitrary bytes as a Tinkrite patch against the engine's own definitions and support
// tables (the resources folder of the source tree, loaded once), then ends patching: every
// section, number and length the patch holds must be refused or applied, never crash or hang.
// Patches change the classes in place, so later inputs meet what earlier ones left behind.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>

#include "actor.h"
#include "d_tkrpatch.h"
#include "engineerrors.h"
#include "info.h"
#include "w_wad.h"
#include "fuzz_support.h"

namespace
{

bool Loaded;

// The engine's definition lumps and support tables, copied into a folder of their own that is
// then the first (the engine's) archive.
void LoadEngineDefinitions()
{
	namespace fs = std::filesystem;
	const fs::path root = TARVEL_RESOURCES;
	const fs::path engine = fs::path(fuzz::ScratchDir()) / "engine";
	fs::create_directories(engine);
	fs::copy(root / "actors", engine / "actors", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
	fs::copy_file(root / "decorate.txt", engine / "decorate.txt", fs::copy_options::overwrite_existing);
	fs::copy_file(root / "tkrsupp.txt", engine / "tkrsupp.txt", fs::copy_options::overwrite_existing);
	TArray<FString> names;
	names.Push(engine.string().c_str());
	Wads.InitMultipleFiles(names);
	PClass::StaticInit();
	PClass::ClearRuntimeData();
	AActor::ClearTIDHashes();
	try
	{
		FActorInfo::StaticInit();
	}
	catch (CRecoverableError &err)
	{
		fprintf(stderr, "The engine's definitions did not load: %s\n", err.GetMessage());
		abort();
	}
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	if (!Loaded)
	{
		LoadEngineDefinitions();
		Loaded = true;
	}
	std::string path = fuzz::WriteScratchFile("patch.tkr", data, size);
	try
	{
		D_LoadTkrFile(path.c_str());
		FinishTkrPatch();
	}
	catch (CRecoverableError &)
	{
	}
	return 0;
}
