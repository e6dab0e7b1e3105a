// Feeds arbitrary bytes to the reader of the Steam client's settings file, which names the
// folders of further game libraries: nested key blocks, the base install folder entries and
// their quoted paths. Bad text must end in a script error or give no folders, never crash, hang
// or read past the file.

#include <stddef.h>
#include <stdint.h>
#include <string>

#include "engineerrors.h"
#include "fuzz_support.h"
#include "i_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	std::string path = fuzz::WriteScratchFile("config.vdf", data, size);
	volatile size_t sink = 0;
	try
	{
		TArray<FString, FString> dirs = ParseSteamRegistry(path.c_str());
		for (const FString &dir : dirs) sink += dir.Len();
	}
	catch (CRecoverableError &)
	{
	}
	(void)sink;
	return 0;
}
