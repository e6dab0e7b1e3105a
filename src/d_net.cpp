// Net commands of the tic being built.
//
// Until the packet layer and the per-tic-group buffers exist, the bytes wait in one buffer for the
// tic loop; nothing is sent anywhere.

#include <string.h>

#include "d_net.h"

namespace
{

TArray<uint8_t> &Outgoing()
{
	// Made on first use: commands may be written by static initialisers of other modules.
	static TArray<uint8_t> buffer;
	return buffer;
}

}

void Net_WriteByte(uint8_t it)
{
	Outgoing().Push(it);
}

void Net_WriteString(const char *it)
{
	if (it == nullptr)
	{
		it = "";
	}
	size_t len = strlen(it) + 1;
	for (size_t i = 0; i < len; ++i)
	{
		Outgoing().Push(uint8_t(it[i]));
	}
}

const TArray<uint8_t> &Net_PendingCommands()
{
	return Outgoing();
}

void Net_ClearPendingCommands()
{
	Outgoing().Clear();
}

#include "d_main.h"
#include "doomstat.h"
#include "g_game.h"
#include "i_input.h"
#include "i_timer.h"
#include "c_console.h"
#include "menu/menu.h"

int maketic;
int Net_Arbitrator;

static int lastmadetic;

// A single node: each tic of the clock becomes one tic command made and one game tic run.
void NetUpdate()
{
	int now = I_GetTime(false);
	int newtics = now - lastmadetic;
	lastmadetic = now;
	for (int i = 0; i < newtics; ++i)
	{
		I_StartTic();
		D_ProcessEvents();
		++maketic;
	}
}

void TryRunTics()
{
	static int oldentertics;
	int entertic = I_WaitForTic(oldentertics);
	int realtics = entertic - oldentertics;
	oldentertics = entertic;

	NetUpdate();
	int counts = maketic - gametic;
	if (counts > realtics + 1) counts = realtics + 1;
	while (counts-- > 0)
	{
		C_Ticker();
		M_Ticker();
		I_GetTime(true);
		G_Ticker();
		++gametic;
	}
}

void Net_NewMakeTic()
{
}

void Net_ClearBuffers()
{
	maketic = gametic;
}

void D_CheckNetGame()
{
	consoleplayer = 0;
	playeringame[0] = true;
}

void D_QuitNetGame()
{
}
