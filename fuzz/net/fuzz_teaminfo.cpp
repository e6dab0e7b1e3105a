// Feeds arbitrary bytes to the team definitions reader as one TEAMINFO lump, then asks every team
// read for its name, colours and logo. Bad text must end in a script error, never crash, hang or
// read past the text.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "engineerrors.h"
#include "fuzz_support.h"
#include "sc_man.h"
#include "teaminfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	TeamLibrary.ClearTeams();
	try
	{
		FScanner sc;
		sc.OpenMem("TEAMINFO", (const char *)data, int(size));
		TeamLibrary.ParseTeamInfoText(sc);
	}
	catch (CRecoverableError &)
	{
	}
	volatile size_t sink = 0;
	for (unsigned i = 0; i < Teams.Size(); i++)
	{
		const FTeam &t = Teams[i];
		sink += strlen(t.GetName()) + unsigned(t.GetPlayerColor()) + t.GetLogo().Len() + t.GetAllowCustomPlayerColor();
		sink += unsigned(t.GetTextColor());
		sink += TeamLibrary.IsValidTeam(i) + TeamLibrary.IsValidTeam(i + 16);
	}
	(void)sink;
	TeamLibrary.ClearTeams();
	return 0;
}
