// Feeds arbitrary bytes to the demo reader as a demo file: the chunks up to the body are read and
// checked, and when the demo is accepted its body is played: every player's commands and the net
// commands before them, tic by tic, until the demo ends. Nothing may crash, read outside the demo,
// allocate without bound or loop.

#include <stddef.h>
#include <stdint.h>

#include "d_net.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "g_demo.h"
#include "g_game.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	gamestate = GS_FULLCONSOLE;
	gameaction = ga_nothing;
	singledemo = true;
	consoleplayer = 0;
	FString map;
	bool refused = G_ProcessIFFDemo(map, data, size);
	if (!refused)
	{
		// Each body byte ends at most one read, so this many tics read every body to its end.
		for (size_t tic = 0; tic <= size && demoplayback; ++tic)
		{
			for (int i = 0; i < MAXPLAYERS && demoplayback; ++i)
			{
				if (playeringame[i])
				{
					try
					{
						G_ReadDemoTiccmd(&players[i].cmd, i);
					}
					catch (const CRecoverableError &)
					{
						// A net command may refuse with an error, as in the game.
					}
				}
			}
		}
	}
	if (demoplayback)
	{
		G_CheckDemoStatus();
	}
	demoplayback = false;
	netgame = multiplayer = false;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		playeringame[i] = false;
		players[i].cmd = ticcmd_t{};
	}
	gameaction = ga_nothing;
	return 0;
}
