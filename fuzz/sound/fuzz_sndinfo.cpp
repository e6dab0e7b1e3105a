// Feeds arbitrary bytes to the sound definitions: one SNDINFO lump beside a few sound lumps, then a
// map's own SNDINFO on top, under one of the games. Bad text must end in a script error, never a
// crash, a hang or a read past the lump; and whatever is read, no entry may reach itself through
// aliases, random lists or player sounds, since a start follows those links until it finds a lump.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <vector>

#include "engineerrors.h"
#include "fuzz_support.h"
#include "gi.h"
#include "s_playersound.h"
#include "s_sndinfo.h"
#include "w_wad.h"

// Follows every link kind from id; true when some path comes back to id.
static bool ReachesItself(int start)
{
	std::vector<bool> seen(S_sfx.Size(), false);
	std::vector<int> pending(1, start);
	bool first = true;
	while (!pending.empty())
	{
		int id = pending.back();
		pending.pop_back();
		if (id <= 0 || unsigned(id) >= S_sfx.Size())
		{
			continue;
		}
		if (id == start && !first)
		{
			return true;
		}
		first = false;
		if (seen[id])
		{
			continue;
		}
		seen[id] = true;
		const sfxinfo_t &sfx = S_sfx[id];
		if (!sfx.HasLink())
		{
			continue;
		}
		if (sfx.IsRandom)
		{
			if (sfx.Link < S_rnd.Size())
			{
				for (unsigned i = 0; i < S_rnd[sfx.Link].NumSounds; ++i)
				{
					pending.push_back(S_rnd[sfx.Link].Sounds[i]);
				}
			}
		}
		else if (sfx.IsPlayerReserved)
		{
			for (unsigned i = 0; i < PlayerSounds.Size(); ++i)
			{
				pending.push_back(PlayerSounds[i].LookupSound(sfx.Link));
			}
		}
		else
		{
			pending.push_back(int(sfx.Link));
		}
	}
	return false;
}

static void Check()
{
	for (unsigned i = 0; i < S_sfx.Size(); ++i)
	{
		int id = int(i);
		if (id != 0 && S_FindSound(S_sfx[i].Name.GetChars()) == 0)
		{
			abort();	// every name in the table is found through the hash
		}
		if (ReachesItself(id))
		{
			abort();
		}
		S_GetMSLength(FSoundID(id));
		S_PickReplacement(id);
		S_FindSkinnedSound(nullptr, FSoundID(id));
		S_AreSoundsEquivalent(nullptr, id, 1);
	}
	if (S_sfx.Size() > 0 && S_sfx[0].HasLink())
	{
		abort();	// "no sound" stays no sound
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const uint32_t games[] = { GAME_Tolm, GAME_Umbrane, GAME_Sorvu, GAME_Kestel, GAME_Plim };
	fuzz::QuietConsole();
	fuzz::Input in(data, size);
	gameinfo.gametype = games[in.Byte() % 5];
	std::string global = in.Piece();
	std::string local = in.Rest();
	fuzz::MountLumps({ { "DSEMPTY", "" }, { "DSPISTOL", "p" }, { "DSPAIN", "x" }, { "D_RUNNIN", "MUS" }, { "SNDINFO", global } });
	try
	{
		S_ParseSndInfo(false);
		Check();
		S_ReadSndInfoText("SNDINFO", local.data(), int(local.size()), -1);
		S_HashSounds();
		S_ShrinkPlayerSoundLists();
		Check();
	}
	catch (CRecoverableError &)
	{
	}
	S_ClearSoundData();
	SavedPlayerSounds.Clear();
	Wads.DeleteAll();
	return 0;
}
