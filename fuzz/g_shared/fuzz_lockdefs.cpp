// Feeds arbitrary bytes to the LOCKDEFS reader: the first byte chooses the running game (so game
// conditions are both met and dropped), the rest is the text, read after a few key classes and a
// non-inventory class are defined. Bad text must end in a script error, never a crash, a hang or
// a read past the text; whatever was defined must answer the lock questions for every number.

#include <stddef.h>
#include <stdint.h>

#include "a_keys.h"
#include "actor.h"
#include "dobjgc.h"
#include "engineerrors.h"
#include "gi.h"
#include "info.h"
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

// The definitions once per process: the lock reader only looks classes up.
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
		ParseDefinitions("keys",
			"actor RedCard : Key {}\n"
			"actor BlueCard : Key {}\n"
			"actor Gem : Inventory { species \"RedCard\" }\n"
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
	if (!started || size < 1)
	{
		return 0;
	}
	static const uint32_t games[] = { GAME_Tolm, GAME_Umbrane, GAME_Sorvu, GAME_Kestel, GAME_Plim };
	gameinfo.gametype = games[data[0] % 5];

	ClearLocks();
	try
	{
		FScanner sc;
		sc.OpenMem("LOCKDEFS", (const char *)data + 1, int(size - 1));
		P_ParseLockDefs(sc);
	}
	catch (CRecoverableError &)
	{
	}
	volatile int sink = 0;
	for (int i = -1; i <= 256; i++)
	{
		sink += P_GetMapColorForLock(i);
	}
	(void)sink;
	return 0;
}
