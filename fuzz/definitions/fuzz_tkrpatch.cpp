// Reads arbitrary bytes as a Tinkrite patch against the engine's own definitions and support
// tables (the resources folder of the source tree, loaded once), then ends patching: every
// section, number and length the patch holds must be refused or applied, never crash or hang.
// Patches change the classes in place: what they change is put back after every input (class
// defaults, states and replacements, sprite names, the patch's own values, the infighting setting,
// the default map record's par, and the classes that ending the patch makes), so that every input
// meets the definitions as they were loaded and a run keeps none of the memory it took. (The
// target loads no language lumps, so a text patch finds no string to change.)

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "actor.h"
#include "dobjtype.h"
#include "c_cvars.h"
#include "d_tkrpatch.h"
#include "engineerrors.h"
#include "g_level.h"
#include "info.h"
#include "w_wad.h"
#include "fuzz_support.h"

EXTERN_CVAR(Int, infighting);

namespace
{

bool Loaded;

// What a patch may change, as loading left it.
struct FClassCopy
{
	PClass *Class;
	std::vector<BYTE> Defaults;
	std::vector<FState> States;
	FActorInfo *Replacement, *Replacee;
};
std::vector<FClassCopy> LoadedClasses;
unsigned LoadedTypeCount;
TArray<spritedef_t> LoadedSprites;
TkrValues LoadedTkr;
int LoadedInfighting;
int LoadedDefaultPar;

void TakeLoadedState()
{
	LoadedTypeCount = PClass::m_Types.Size();
	for (PClass *cls : PClass::m_Types)
	{
		if (cls == nullptr || cls->ActorInfo == nullptr || cls->Defaults == nullptr)
		{
			continue;
		}
		FActorInfo *info = cls->ActorInfo;
		FClassCopy copy = { cls, std::vector<BYTE>(cls->Defaults, cls->Defaults + cls->Size), {}, info->Replacement,
			info->Replacee };
		if (info->ClassStates != nullptr)
		{
			copy.States.assign(info->ClassStates, info->ClassStates + info->ClassStateCount);
		}
		LoadedClasses.push_back(std::move(copy));
	}
	LoadedSprites = sprites;
	LoadedTkr = tkr;
	LoadedInfighting = infighting;
	LoadedDefaultPar = TheDefaultLevelInfo.partime;
}

// Frees the run-time classes registered after loading, newest first (those that ending a patch
// makes), taking them out of the class list, the name hash and the run-time actor list.
void DropNewClasses()
{
	while (PClass::m_Types.Size() > LoadedTypeCount)
	{
		PClass *type = PClass::m_Types[PClass::m_Types.Size() - 1];
		PClass::m_Types.Pop();
		if (type == nullptr || !type->bRuntimeClass)
		{
			continue;
		}
		for (PClass **link = &PClass::TypeHash[unsigned(type->TypeName.GetIndex()) % PClass::HASH_SIZE];
			*link != nullptr; link = &(*link)->HashNext)
		{
			if (*link == type)
			{
				*link = type->HashNext;
				break;
			}
		}
		for (unsigned i = PClass::m_RuntimeActors.Size(); i-- > 0;)
		{
			if (PClass::m_RuntimeActors[i] == type) PClass::m_RuntimeActors.Delete(i);
		}
		// No actor is ever made here, so the class has no flat pointer list of its own.
		PClass::StaticFreeData(type);
	}
}

void RestoreLoadedState()
{
	DropNewClasses();
	for (const FClassCopy &copy : LoadedClasses)
	{
		memcpy(copy.Class->Defaults, copy.Defaults.data(), copy.Defaults.size());
		FActorInfo *info = copy.Class->ActorInfo;
		if (!copy.States.empty())
		{
			memcpy(static_cast<void *>(info->ClassStates), copy.States.data(), copy.States.size() * sizeof(FState));
		}
		info->Replacement = copy.Replacement;
		info->Replacee = copy.Replacee;
	}
	for (unsigned i = 0; i < sprites.Size() && i < LoadedSprites.Size(); ++i)
	{
		sprites[i] = LoadedSprites[i];
	}
	tkr = LoadedTkr;
	if (infighting != LoadedInfighting) infighting = LoadedInfighting;
	// Pars for maps that have no record of their own go to the default record.
	TheDefaultLevelInfo.partime = LoadedDefaultPar;
}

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
		TakeLoadedState();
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
	RestoreLoadedState();
	return 0;
}
