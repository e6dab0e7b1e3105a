// Feeds arbitrary bytes to the script module loader as a map's own module, then walks everything a
// module that loaded offers: the script directory, strings, functions, arrays and map variables.
// Bad modules must be refused with a message, never crash, hang or ask for a huge allocation.

#include <stddef.h>
#include <stdint.h>

#include "files.h"
#include "fuzz_support.h"
#include "p_acs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	MemoryReader reader((const char *)data, long(size));
	FBehavior *module = FBehavior::StaticLoadModule(-1, &reader, int(size));
	if (module != nullptr)
	{
		FBehavior::StaticCheckAllGood();
		volatile size_t sink = 0;
		for (int i = 0; i < module->GetScriptCount(); i++)
		{
			const ScriptPtr *ptr = module->GetScriptPtr(i);
			FBehavior *found = nullptr;
			sink += FBehavior::StaticFindScript(ptr->ScriptNum, found) != nullptr;
			sink += ScriptPresentation(ptr->ScriptNum).Len();
			sink += ptr->CodeOffset < module->GetCodeSize();
		}
		for (uint32_t i = 0; i < 64; i++)
		{
			const char *str = FBehavior::StaticLookupString(i);
			if (str != nullptr) sink += strlen(str);
		}
		for (int i = 0; i < module->GetFunctionCount(); i++)
		{
			FBehavior *owner = nullptr;
			sink += module->GetFunction(i, owner) != nullptr;
		}
		for (int a = 0; a < 8; a++)
		{
			sink += module->GetArrayVal(a, 0) + module->GetArrayVal(a, -1);
		}
		for (int v = 0; v < NUM_MAPVARS; v++)
		{
			sink += *module->MapVarSlots[v];
		}
		(void)sink;
	}
	FBehavior::StaticUnloadModules();
	GlobalACSStrings.Clear();
	return 0;
}
