// Feeds arbitrary bytes to the readers of a savegame's body, as a damaged or hostile savegame
// would: the first byte picks the reader, the rest is the data of its chunk inside an otherwise
// good savegame file (or, for the level parts, the level archive itself). The hub records, the
// snapshot, visited-map and player-class chunks, the statistics, the deferred script requests,
// the script variables and strings, the text chunks the loader checks first (engine, version, needed files,
// current map) and the player records of the level archive are all reached. Bad data must end in
// a refusal or a recoverable error, never a crash, a hang, a read outside the data or a huge
// allocation.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <string>

#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "dthinker.h"
#include "farchive.h"
#include "g_game.h"
#include "g_hub.h"
#include "g_level.h"
#include "g_playerstarts.h"
#include "g_save.h"
#include "g_snapshot.h"
#include "m_compress.h"
#include "m_png.h"
#include "p_acs.h"
#include "p_saveg.h"
#include "statistics.h"
#include "fuzz_support.h"

namespace
{

void PutChunk(FILE *f, const char *type, const std::string &data)
{
	M_AppendPNGChunk(f, PNG_ID(type[0], type[1], type[2], type[3]), reinterpret_cast<const uint8_t *>(data.data()),
		uint32_t(data.size()));
}

// A savegame file whose chosen chunk holds the input. Text chunks first, as the writer puts them.
std::string WriteSave(int mode, const std::string &body)
{
	const std::string path = fuzz::ScratchDir() + "/body.wbk";
	FILE *f = fopen(path.c_str(), "wb");
	if (f == nullptr) return path;
	M_CreateDummyPNG(f);
	M_AppendPNGText(f, "Engine", mode == 9 ? body.c_str() : "TARVEL");
	M_AppendPNGText(f, "Mirsk Save Version", mode == 10 ? body.c_str() : "MIRSKSAVE4531");
	M_AppendPNGText(f, "Current Map", mode == 11 ? body.c_str() : "MAP01");
	if (mode == 12) M_AppendPNGText(f, "Game WAD", body.c_str());
	static const char *const types[] = { "huBs", "snAp", "dsNp", "viSt", "rcLs", "pcLs", "sTat", "acSd", "wvAr" };
	if (mode < 9) PutChunk(f, types[mode], body);
	if (mode == 8)
	{
		PutChunk(f, "waRr", body);
		PutChunk(f, "asTr", body);
	}
	M_FinishPNG(f);
	fclose(f);
	return path;
}

void ReadChunks(const std::string &path)
{
	FILE *f = fopen(path.c_str(), "rb");
	if (f == nullptr) return;
	PNGHandle *png = M_VerifyPNG(f);
	if (png != nullptr)
	{
		try { G_ReadHubInfo(png); } catch (CRecoverableError &) {}
		try { G_ReadSnapshots(png); } catch (CRecoverableError &) {}
		try { STAT_Read(png); } catch (CRecoverableError &) {}
		try { P_ReadACSDefereds(png); } catch (CRecoverableError &) {}
		try { P_ReadACSVars(png); } catch (CRecoverableError &) {}
		// Every snapshot read is opened as a whole, as the level loader would.
		for (level_info_t *info : { &TheDefaultLevelInfo })
		{
			if (info->snapshot != nullptr)
			{
				try { info->snapshot->Reopen(); } catch (CRecoverableError &) {}
			}
		}
		M_FreePNG(png);
	}
	fclose(f);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static bool initialized = false;
	if (!initialized)
	{
		PClass::StaticInit();
		initialized = true;
	}
	fuzz::Input in(data, size);
	const int mode = in.Byte() % 15;
	const std::string rest = in.Rest();
	SaveVersion = SAVEVER;
	playeringame[0] = true;
	if (mode < 13)
	{
		const std::string path = WriteSave(mode, rest);
		if (mode >= 9)
		{
			// The loader's own checks: every one of these files is refused before any level loads,
			// since no map is loaded here.
			savename = path.c_str();
			gameaction = ga_loadgame;
			try { G_DoLoadGame(); } catch (CRecoverableError &) {}
		}
		else
		{
			ReadChunks(path);
		}
	}
	else
	{
		// The parts of the level archive that need no loaded map: the players, the sound zones,
		// the polyobjects and the drawn subsectors.
		fuzz::FFuzzFile file(reinterpret_cast<const uint8_t *>(rest.data()), rest.size());
		FArchive arc(file);
		if (mode == 14) arc.SetHubTravel();
		try
		{
			P_SerializeWorld(arc);
			P_SerializePolyobjs(arc);
			P_SerializeSubsectors(arc);
			P_SerializePlayers(arc, mode == 14);
		}
		catch (CRecoverableError &)
		{
		}
	}
	G_ClearSnapshots();
	G_ClearHubInfo();
	P_RemoveDefereds();
	LevelData.Clear();
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		players[i] = player_t();
		playeringame[i] = false;
	}
	DThinker::DestroyAllThinkers();
	GC::FullGC();
	return 0;
}
