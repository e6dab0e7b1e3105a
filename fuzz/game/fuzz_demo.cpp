// Feeds arbitrary bytes to the demo reader as a demo file, or as the body of a one-player demo: the
// chunks up to the body are read and checked, and when the demo is accepted its body is played:
// every player's commands and the net commands before them, tic by tic, until the demo ends.
// Nothing may crash, read outside the demo, allocate without bound or loop.

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <vector>

#include "d_net.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "g_demo.h"
#include "g_game.h"
#include "fuzz_support.h"

namespace
{

void PutLong(std::vector<uint8_t> &out, uint32_t v)
{
	for (int shift = 24; shift >= 0; shift -= 8)
	{
		out.push_back(uint8_t(v >> shift));
	}
}

void PutChunk(std::vector<uint8_t> &out, const char *id, const uint8_t *body, size_t len)
{
	out.insert(out.end(), id, id + 4);
	PutLong(out, uint32_t(len));
	out.insert(out.end(), body, body + len);
	if (len & 1)
	{
		out.push_back(0);
	}
}

// A demo of one player on no named map whose body is the given bytes: the header a recording
// writes, so that inputs reach the body's commands without first having to find every chunk.
std::vector<uint8_t> WrapBody(const uint8_t *body, size_t len)
{
	static const uint8_t header[] = { 0x02, 0x1D, 0x02, 0x03, 0, 0, 0, 0, 1, 0 };	// 541, 515, "", seed 1, player 0
	static const char info[] = "\\name\\Fuzz";
	std::vector<uint8_t> chunks;
	PutChunk(chunks, "QRHD", header, sizeof(header));
	std::vector<uint8_t> player(1, 0);
	player.insert(player.end(), info, info + sizeof(info));
	PutChunk(chunks, "UINF", player.data(), player.size());
	PutChunk(chunks, "BODY", body, len);
	std::vector<uint8_t> out;
	out.insert(out.end(), { 'F', 'O', 'R', 'M' });
	PutLong(out, uint32_t(4 + chunks.size()));
	out.insert(out.end(), { 'Q', 'R', 'E', 'M' });
	out.insert(out.end(), chunks.begin(), chunks.end());
	return out;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// An input whose first byte is odd is a body only, played in a header made here; any other
	// is a whole demo file.
	std::vector<uint8_t> wrapped;
	if (size > 0 && (data[0] & 1))
	{
		wrapped = WrapBody(data + 1, size - 1);
		data = wrapped.data();
		size = wrapped.size();
	}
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
