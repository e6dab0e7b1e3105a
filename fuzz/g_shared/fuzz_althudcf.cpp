// Feeds arbitrary bytes to the HUD icon configuration reader, after a few item classes, a
// non-item class and two pictures exist. Bad text must end in a script error, never a crash, a
// hang or a read past the text; every class's icon must read back afterwards.

#include <stddef.h>
#include <stdint.h>

#include "actor.h"
#include "engineerrors.h"
#include "info.h"
#include "sc_man.h"
#include "shared_hud.h"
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
		ParseDefinitions("items",
			"actor Clip : Ammo {}\n"
			"actor RedCard : Key {}\n"
			"actor Medkit : Inventory {}\n"
			"actor Rock {}\n");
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
	try
	{
		FScanner sc;
		sc.OpenMem("ALTHUDCF", (const char *)data, int(size));
		HUD_ParseAltHudConfig(sc);
	}
	catch (CRecoverableError &)
	{
	}
	volatile int sink = 0;
	for (const char *name : { "Clip", "RedCard", "Medkit", "Rock" })
	{
		sink += GetHUDIcon(PClass::FindClass(name)).GetIndex();
	}
	(void)sink;
	return 0;
}
