// Feeds arbitrary bytes to the secret hints command as the SECRETS lump: the hints of the current
// map and of a map named in the input are printed line by line. Long lines, odd headers and colour
// escapes must be read as far as they go, never past the lump.

#include <ctype.h>
#include <stddef.h>
#include <stdint.h>
#include <string>

#include "c_dispatch.h"
#include "engineerrors.h"
#include "fuzz_support.h"
#include "g_level.h"
#include "gamestat.h"
#include "w_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	fuzz::Input in(data, size);
	// The map asked about: up to eight name characters of the input, letters and digits only so
	// that the command line stays one word.
	std::string asked;
	for (uint8_t n = in.Byte() % 9; n > 0; n--)
	{
		uint8_t c = in.Byte();
		asked += char(c < 128 && isalnum(c) ? c : 'A' + c % 26);
	}
	std::string lump = in.Rest();
	fuzz::MountOneLump("SECRETS", (const uint8_t *)lump.data(), lump.size());
	level.MapName = "MAP01";
	// During start-up the command would only be stored to run later, and never read the lump.
	gamestate = GS_FULLCONSOLE;
	try
	{
		C_DoCommand("secret");
		if (!asked.empty()) C_DoCommand(("secret " + asked).c_str());
	}
	catch (CRecoverableError &)
	{
	}
	Wads.DeleteAll();
	return 0;
}
