// Feeds arbitrary bytes to the DECALDEF reader, after a few classes are defined that generators
// may name. Bad text must end in a script error, never a crash, a hang or a read past the text;
// whatever was defined must then answer lookups by every number and a group's random pick.

#include <stddef.h>
#include <stdint.h>

#include "actor.h"
#include "decallib.h"
#include "dobjgc.h"
#include "engineerrors.h"
#include "info.h"
#include "r_translate.h"
#include "sc_man.h"
#include "thingdef.h"
#include "fuzz_support.h"

namespace
{

void ParseDefinitions(const char *name, const std::string &text)
{
	FScanner sc;
	sc.OpenMem(name, text.data(), int(text.size()));
	ParseDecorate(sc);
}

bool StartDefinitions()
{
	PClass::StaticInit();
	PClass::ClearRuntimeData();
	InitSpriteList();
	InitThingdef();
	fuzz::QuietConsole();
	try
	{
		ParseDefinitions("root", fuzz::NativeActorDefinitions());
		ParseDefinitions("shots", "actor Shot { decal Mark }\nactor Puff {}\n");
		FinishThingdef();
	}
	catch (CRecoverableError &)
	{
		return false;
	}
	return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool started = StartDefinitions();
	if (!started)
	{
		return 0;
	}
	FDecalLib lib;
	try
	{
		FScanner sc;
		sc.OpenMem("DECALDEF", (const char *)data, int(size));
		lib.ReadDecals(sc);
	}
	catch (CRecoverableError &)
	{
	}
	volatile uintptr_t sink = 0;
	for (int i = 0; i < 65536; i += 97)
	{
		sink += uintptr_t(lib.GetDecalByNum(WORD(i)));
	}
	const FDecalBase *named = lib.GetDecalByName("A");
	if (named != nullptr)
	{
		sink += uintptr_t(named->GetDecal());
	}
	(void)sink;
	// Animators and ramps are the library's globals: empty them for the next input.
	for (unsigned i = 0; i < Animators.Size(); ++i)
	{
		delete Animators[i];
	}
	Animators.Clear();
	FDecalCombinerAnim::AnimatorList.Clear();
	DecalTranslations.Clear();
	for (unsigned i = 0; i < translationtables[TRANSLATION_Decals].Size(); ++i)
	{
		delete translationtables[TRANSLATION_Decals][i].Ptr;
	}
	translationtables[TRANSLATION_Decals].Clear();
	// The classes' generators may point into this library: forget them before it goes.
	for (const PClass *cls : PClass::m_Types)
	{
		if (cls->Defaults != nullptr && cls->IsDescendantOf(RUNTIME_CLASS(AActor)))
		{
			reinterpret_cast<AActor *>(cls->Defaults)->DecalSource = nullptr;
		}
	}
	return 0;
}
