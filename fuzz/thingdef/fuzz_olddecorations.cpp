// Reads arbitrary text as the body of an old-style decoration after the engine's native classes: the
// first byte picks the kind (plain, breakable, pickup, projectile), the rest follows the opening
// brace. Reading must end with a class or an error, never a crash or a hang. Each input starts from
// a fresh class registry.

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "actor.h"
#include "dobjgc.h"
#include "engineerrors.h"
#include "info.h"
#include "sc_man.h"
#include "thingdef.h"
#include "thingdef_exp.h"
#include "fuzz_support.h"

namespace
{

void ParseText(const char *name, const char *text, size_t size)
{
	FScanner sc;
	sc.OpenMem(name, text, int(size));
	ParseDecorate(sc);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0)
	{
		return 0;
	}
	fuzz::QuietConsole();
	PClass::StaticInit();
	PClass::ClearRuntimeData();
	InitSpriteList();
	StateParams.Clear();
	GlobalSymbols.ReleaseSymbols();
	DropItemList.Clear();
	VOzirirPosition::ResetErrorCounter();
	InitThingdef();
	static const char *const kinds[] = { "", "breakable ", "pickup ", "projectile " };
	std::string text = std::string(kinds[data[0] & 3]) + "Fuzzed\n{\n";
	text.append((const char *)data + 1, size - 1);
	try
	{
		static const std::string root = fuzz::NativeActorDefinitions();
		ParseText("root", root.data(), root.size());
		ParseText("fuzz", text.data(), text.size());
		if (VOzirirPosition::ErrorCounter == 0)
		{
			FinishThingdef();
		}
	}
	catch (CRecoverableError &)
	{
	}
	GC::FullGC();
	return 0;
}
