#include <filesystem>

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "definitions.h"
#include "consolecapture.h"
#include "tempfile.h"

#include "actor.h"
#include "engineerrors.h"
#include "info.h"
#include "sc_man.h"
#include "thingdef.h"
#include "w_wad.h"

namespace testsupport
{

// Copies the resources folder's definition files (the top lump, the actors folder and the patch
// support tables) into dir, appending internal to the top lump.
static void CopyEngineDefinitions(TempDir &dir, const std::string &root, const std::string &internal)
{
	namespace fs = std::filesystem;
	for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root + "/actors"))
	{
		if (entry.is_regular_file())
		{
			std::string rel = fs::relative(entry.path(), root).generic_string();
			dir.AddFile(rel, ReadWholeFile(entry.path().string()));
		}
	}
	dir.AddFile("decorate.txt", ReadWholeFile(root + "/decorate.txt") + "\n" + internal + "\n");
	// The patch reader's support tables are part of the engine's own archive too.
	if (fs::exists(root + "/tkrsupp.txt"))
	{
		dir.AddFile("tkrsupp.txt", ReadWholeFile(root + "/tkrsupp.txt"));
	}
}

LoadedDefinitions LoadDefinitionsFrom(const std::string &resources, const std::vector<std::string> &addon,
	const std::string &internal, const std::vector<ArchiveEntry> &extra)
{
	LoadedDefinitions result;
	// The folders outlive the load, up to the next one: lumps are read later too (the patch
	// reader's support tables, patch lumps).
	static std::unique_ptr<TempDir> engineDir, filesDir;
	Wads.DeleteAll();
	engineDir = std::make_unique<TempDir>();
	filesDir = std::make_unique<TempDir>();
	TempDir &engine = *engineDir;
	TempDir &files = *filesDir;
	CopyEngineDefinitions(engine, resources, internal);

	std::vector<ArchiveEntry> lumps;
	for (const std::string &text : addon)
	{
		lumps.push_back({ "DECORATE", text });
	}
	lumps.insert(lumps.end(), extra.begin(), extra.end());

	TArray<FString> names;
	names.Push(engine.Path().c_str());
	if (!lumps.empty())
	{
		names.Push(files.AddFile("addon.wad", BuildWad(lumps)).c_str());
	}

	result.printed = CaptureConsole([&]() {
		Wads.InitMultipleFiles(names);
		PClass::StaticInit();
		PClass::ClearRuntimeData();
		AActor::ClearTIDHashes();
		try
		{
			FActorInfo::StaticInit();
			result.ok = true;
		}
		catch (CRecoverableError &err)
		{
			result.error = err.GetMessage() != nullptr ? err.GetMessage() : "";
		}
	});
	return result;
}

const PClass *Class(const char *name)
{
	return PClass::FindClass(name);
}

AActor *Defaults(const char *name)
{
	const PClass *cls = Class(name);
	return cls != nullptr ? GetDefaultByType(cls) : nullptr;
}

void ExpectActorFacts(const std::vector<ActorFact> &facts)
{
	for (const ActorFact &f : facts)
	{
		AActor *d = Defaults(f.name);
		ASSERT_NE(d, nullptr) << f.name;
		EXPECT_EQ(d->health, f.health) << f.name;
		EXPECT_EQ(d->radius, f.radius * FRACUNIT) << f.name;
		EXPECT_EQ(d->height, f.height * FRACUNIT) << f.name;
		EXPECT_EQ(d->Speed, f.speed * FRACUNIT) << f.name;
		EXPECT_EQ(d->PainChance, f.painchance) << f.name;
	}
}

FActorInfo *Info(const char *name)
{
	const PClass *cls = Class(name);
	return cls != nullptr ? cls->ActorInfo : nullptr;
}

AActor *Spawn(const char *name)
{
	const PClass *cls = Class(name);
	if (cls == nullptr)
	{
		return nullptr;
	}
	AActor *actor = static_cast<AActor *>(cls->CreateNew());
	// Spawning gives every actor a damage multiplier of 1.
	actor->DealtDamageFactor = FRACUNIT;
	return actor;
}

}
