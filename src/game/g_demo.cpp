// Demo files: every player's tic commands and net commands from the start of a map, with the seed,
// the players, the game rules and the weapon table needed to replay them. The game ticker writes
// each tic into the buffer while recording and, while playing back, takes each player's command
// from it in place of the network's.
//
// A demo is an IFF form "QREM" of chunks; the body of commands may be zlib-compressed. A demo file
// comes from anywhere: every length, count, name and player number in it is checked where it is
// read, and a demo that fails a check is refused with a message before anything of it is used.

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <zlib.h>

#include "a_weaponslots.h"
#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "cmdlib.h"
#include "d_main.h"
#include "d_net.h"
#include "d_netinf.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "files.h"
#include "d_event.h"
#include "name.h"
#include "menu.h"
#include "am_map.h"
#include "s_sound.h"
#include "p_tick.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_levelexit.h"
#include "g_save.h"
#include "m_cheat.h"
#include "g_demo.h"
#include "sbar.h"
#include "g_game.h"
#include "g_level.h"
#include "i_system.h"
#include "i_timer.h"
#include "m_alloc.h"
#include "m_argv.h"
#include "m_misc.h"
#include "m_random.h"
#include "p_setup.h"
#include "w_wad.h"

// Chunk ids as they stand in the file, read as big-endian numbers.
#define DEMO_ID(a, b, c, d) int((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | \
	(uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)))

enum
{
	FORM_ID = DEMO_ID('F', 'O', 'R', 'M'),
	QREM_ID = DEMO_ID('Q', 'R', 'E', 'M'),
	QRHD_ID = DEMO_ID('Q', 'R', 'H', 'D'),
	UINF_ID = DEMO_ID('U', 'I', 'N', 'F'),
	NETD_ID = DEMO_ID('N', 'E', 'T', 'D'),
	VARS_ID = DEMO_ID('V', 'A', 'R', 'S'),
	WEAP_ID = DEMO_ID('W', 'E', 'A', 'P'),
	COMP_ID = DEMO_ID('C', 'O', 'M', 'P'),
	BODY_ID = DEMO_ID('B', 'O', 'D', 'Y'),
};

enum
{
	DEMOGROWSIZE = 0x20000,
	// A body bigger than this when inflated is refused rather than allocated: an hour of eight
	// players' commands takes a small part of it.
	MAXDEMOBODY = 64 * 1024 * 1024,
	// A demo file bigger than this is not read at all.
	MAXDEMOFILE = 256 * 1024 * 1024,
	MAXDEMOMAPNAME = 63,
};

// The game rules a demo carries.
static const uint32_t DEMOCVARS = CVF_SERVERINFO | CVF_DEMOSAVE;

CVAR(Bool, demo_compress, true, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, chasedemo, false, 0);

int demover;
bool demonew;
bool noblit;
bool stoprecording;
FString defdemoname;

// Recording: the buffer, the write position and the places filled in when recording ends.
static uint8_t *demobuffer;
static uint8_t *demo_p;
static size_t maxdemosize;
static uint8_t *democompspot;			// the "COMP" chunk's size field
static uint8_t *demobodyspot;			// the first byte of the body
static FString demoname;				// the file being recorded

// Playback: the body alone, and the read position in it.
static TArray<uint8_t> demobody;
static size_t demoplaypos;

extern int demostarttime;

// Who was in the game before a demo was tried, so that a refused demo leaves the game as it was.
// The demo's players replace the slots' user information as their chunks are read: each slot's is
// kept in its full text form, which gives it back through the same path.
struct FGameBeforeDemo
{
	bool ingame[MAXPLAYERS];
	FString userinfo[MAXPLAYERS];
	int console;
	bool net, multi;
};

// ---------------------------------------------------------------------------------------------
// Writing

static void PutByte(uint8_t *&p, int v)
{
	*p++ = uint8_t(v);
}

static void PutWord(uint8_t *&p, int v)
{
	*p++ = uint8_t(v >> 8);
	*p++ = uint8_t(v);
}

static void PutLong(uint8_t *&p, uint32_t v)
{
	*p++ = uint8_t(v >> 24);
	*p++ = uint8_t(v >> 16);
	*p++ = uint8_t(v >> 8);
	*p++ = uint8_t(v);
}

static void PutString(uint8_t *&p, const char *s)
{
	size_t len = strlen(s) + 1;
	memcpy(p, s, len);
	p += len;
}

static void FreeDemoBuffer()
{
	if (demobuffer != nullptr)
	{
		M_Free(demobuffer);
	}
	demobuffer = demo_p = democompspot = demobodyspot = nullptr;
	maxdemosize = 0;
}

// Makes room for at least need more bytes at the write position, moving every remembered place
// in the buffer along with the block.
static void MakeDemoRoom(size_t need)
{
	size_t used = size_t(demo_p - demobuffer);
	if (maxdemosize - used >= need)
	{
		return;
	}
	size_t newsize = maxdemosize;
	while (newsize - used < need)
	{
		newsize += DEMOGROWSIZE;
	}
	uint8_t *old = demobuffer;
	demobuffer = (uint8_t *)M_Realloc(demobuffer, newsize);
	ptrdiff_t moved = demobuffer - old;
	demo_p += moved;
	if (lenspot != nullptr && lenspot >= old && lenspot < old + maxdemosize)
	{
		lenspot += moved;
	}
	if (democompspot != nullptr)
	{
		democompspot += moved;
	}
	if (demobodyspot != nullptr)
	{
		demobodyspot += moved;
	}
	maxdemosize = newsize;
}

void G_RecordDemo(const char *name)
{
	usergame = false;
	FreeDemoBuffer();
	demoname = name;
	FixPathSeperator(demoname);
	DefaultExtension(demoname, ".lmp");
	maxdemosize = DEMOGROWSIZE;
	demobuffer = (uint8_t *)M_Malloc(maxdemosize);
	demo_p = demobuffer;
	demorecording = true;
	stoprecording = false;
	addterm(G_FinishDemoAtExit, "G_FinishDemoAtExit");
}

void G_BeginRecording(const char *startmap)
{
	if (!demorecording || demobuffer == nullptr)
	{
		return;
	}
	FString map = startmap != nullptr ? FString(startmap) : level.MapName;
	FString cvars = C_GetMassCVarString(DEMOCVARS);
	FString infos[MAXPLAYERS];
	size_t need = 128 + map.Len() + cvars.Len();
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i])
		{
			infos[i] = D_UserInfoString(i, false);
			need += infos[i].Len() + 16;
		}
	}
	need += 2;
	for (unsigned i = 1; i < Weapons_ntoh.Size() && i < 0x8000; ++i)
	{
		need += strlen(Weapons_ntoh[i]->TypeName.GetChars()) + 1;
	}

	demo_p = demobuffer;
	democompspot = demobodyspot = nullptr;
	MakeDemoRoom(need + 64);

	PutLong(demo_p, uint32_t(FORM_ID));
	PutLong(demo_p, 0);				// the length, once the body is complete
	PutLong(demo_p, uint32_t(QREM_ID));

	StartChunk(QRHD_ID, &demo_p);
	PutWord(demo_p, DEMOGAMEVERSION);
	PutByte(demo_p, 2);				// the oldest version that reads this demo, 515
	PutByte(demo_p, 3);
	PutString(demo_p, map.GetChars());
	PutLong(demo_p, rngseed);
	PutByte(demo_p, consoleplayer);
	FinishChunk(&demo_p);

	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i])
		{
			StartChunk(UINF_ID, &demo_p);
			PutByte(demo_p, i);
			PutString(demo_p, infos[i].GetChars());
			FinishChunk(&demo_p);
		}
	}
	if (multiplayer)
	{
		StartChunk(NETD_ID, &demo_p);
		FinishChunk(&demo_p);
	}

	StartChunk(VARS_ID, &demo_p);
	C_WriteCVars(&demo_p, DEMOCVARS);
	FinishChunk(&demo_p);

	StartChunk(WEAP_ID, &demo_p);
	P_WriteDemoWeaponsChunk(&demo_p);
	FinishChunk(&demo_p);

	StartChunk(COMP_ID, &demo_p);
	democompspot = demo_p;
	PutLong(demo_p, 0);
	FinishChunk(&demo_p);

	// The body's length is filled in by hand when recording ends: other writers use the shared
	// chunk position meanwhile.
	PutLong(demo_p, uint32_t(BODY_ID));
	PutLong(demo_p, 0);
	lenspot = nullptr;
	demobodyspot = demo_p;
}

void G_WriteDemoTiccmd(ticcmd_t *cmd, int player, int buf)
{
	if (stoprecording)
	{
		G_CheckDemoStatus();
		if (!netgame)
		{
			gameaction = ga_fullconsole;
		}
		return;
	}
	if (demobuffer == nullptr || demobodyspot == nullptr)
	{
		return;
	}
	int dup = ticdup > 0 ? ticdup : 1;
	int speclen = 0;
	uint8_t *specdata = NetSpecs[player][buf].GetData(&speclen);
	if (specdata != nullptr && speclen > 0 && gametic % dup == 0)
	{
		MakeDemoRoom(size_t(speclen));
		memcpy(demo_p, specdata, size_t(speclen));
		demo_p += speclen;
		NetSpecs[player][buf].SetData(nullptr, 0);
	}
	MakeDemoRoom(64);
	FByteWriter writer(demo_p, maxdemosize - size_t(demo_p - demobuffer));
	WriteUserCmdMessage(&cmd->ucmd, &players[player].cmd.ucmd, writer);
	demo_p = writer.Pos();
}

// Completes the recorded demo: the stop byte, the body compressed when that makes it smaller, the
// lengths filled in, and the file written beside its final name and then moved there, so that a
// failed write never leaves half a demo in place of an old one. Whether the file was written.
static bool WriteRecordedDemo()
{
	MakeDemoRoom(2);
	PutByte(demo_p, DEM_DEMOEND);

	size_t bodysize = size_t(demo_p - demobodyspot);
	if (demo_compress && bodysize > 0)
	{
		uLongf outlen = uLongf(bodysize + bodysize / 100 + 12);
		uint8_t *packed = (uint8_t *)M_Malloc(outlen);
		int r = compress2(packed, &outlen, demobodyspot, uLong(bodysize), 9);
		if (r == Z_OK && outlen < bodysize)
		{
			uint8_t *comp = democompspot;
			PutLong(comp, uint32_t(bodysize));
			memcpy(demobodyspot, packed, outlen);
			demo_p = demobodyspot + outlen;
		}
		M_Free(packed);
	}
	uint32_t bodylen = uint32_t(demo_p - demobodyspot);
	uint8_t *lenat = demobodyspot - 4;
	PutLong(lenat, bodylen);
	if (bodylen & 1)
	{
		PutByte(demo_p, 0);
	}
	uint8_t *formlen = demobuffer + 4;
	PutLong(formlen, uint32_t(demo_p - demobuffer - 8));

	FString temp = demoname + ".tmp";
	bool saved = M_WriteFile(temp.GetChars(), demobuffer, int(demo_p - demobuffer)) &&
		rename(temp.GetChars(), demoname.GetChars()) == 0;
	if (!saved)
	{
		remove(temp.GetChars());
	}
	return saved;
}

// Ends the recording. One stopped before its map started has no header and no body: there is
// nothing to write.
static void FinishRecording()
{
	bool saved = demobodyspot != nullptr && WriteRecordedDemo();
	FreeDemoBuffer();
	demorecording = false;
	stoprecording = false;
	Printf(saved ? "Demo %s recorded\n" : "Demo %s could not be saved\n", demoname.GetChars());
}

// ---------------------------------------------------------------------------------------------
// Reading

void G_ReadDemoTiccmd(ticcmd_t *cmd, int player)
{
	for (;;)
	{
		if (!demoplayback)
		{
			return;
		}
		if (demoplaypos >= demobody.Size())
		{
			G_CheckDemoStatus();
			return;
		}
		FByteReader stream(&demobody[demoplaypos], demobody.Size() - demoplaypos);
		int id = ReadByte(stream);
		switch (id)
		{
		case DEM_CMDDELTA:
			UnpackUserCmd(&cmd->ucmd, &cmd->ucmd, stream);
			break;
		case DEM_CMDSAME:
			break;
		case DEM_DEMOEND:
			G_CheckDemoStatus();
			return;
		case DEM_PLAYERLEFT:
		{
			int left = ReadByte(stream);
			if (!stream.Overrun() && left < MAXPLAYERS)
			{
				playeringame[left] = false;
				// Commands are read for the players in the game only: with none left, nothing
				// would ever read on to the end of the demo.
				bool anyleft = false;
				for (int i = 0; i < MAXPLAYERS; ++i)
				{
					anyleft = anyleft || playeringame[i];
				}
				if (!anyleft)
				{
					G_CheckDemoStatus();
				}
			}
			break;
		}
		default:
			Net_DoCommand(id, stream, player);
			break;
		}
		if (!demoplayback)
		{
			return;		// the command ended the demo
		}
		if (stream.Overrun())
		{
			// A command cut short or unknown: nothing after it can be found, so the demo ends here.
			Printf("The demo's commands are damaged; playback stops\n");
			G_CheckDemoStatus();
			return;
		}
		demoplaypos = size_t(stream.Pos() - &demobody[0]);
		if (id == DEM_CMDDELTA || id == DEM_CMDSAME)
		{
			return;
		}
	}
}

bool G_DemoMapNameIsSafe(const char *name)
{
	if (name == nullptr || *name == 0 || strlen(name) > MAXDEMOMAPNAME)
	{
		return false;
	}
	// A "file:" name opens a file on disk: a name from outside may only name a map of the data.
	if (P_IsFileMapName(name))
	{
		return false;
	}
	for (const char *p = name; *p != 0; ++p)
	{
		if (uint8_t(*p) < 32 || *p == '/' || *p == '\\')
		{
			return false;
		}
	}
	return true;
}

bool G_ProcessIFFDemo(FString &mapname, const uint8_t *data, size_t size)
{
	demoplayback = true;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		playeringame[i] = false;
	}
	mapname = "";

	FByteReader file(data, size);
	file.Skip(4);		// "FORM", checked by the caller
	uint32_t formlen = uint32_t(ReadLong(file));
	if (file.Overrun() || formlen > size - 8)
	{
		Printf("Demo is mangled!\n");
		return true;
	}
	// The form ends after its length rounded up to even; a pad byte missing at the very end of
	// the file is no harm.
	size_t formend = 8 + size_t(formlen) + (formlen & 1);
	if (formend > size)
	{
		formend = size;
	}
	if (uint32_t(ReadLong(file)) != uint32_t(QREM_ID))
	{
		Printf("Not a Tarvel demo file!\n");
		return true;
	}

	bool headerread = false, bodyfound = false;
	int numplayers = 0;
	uint32_t uncompsize = 0;
	size_t bodystart = 0, bodyend = 0;
	size_t pos = 12;
	while (pos < formend && !bodyfound)
	{
		if (formend - pos < 8)
		{
			Printf("Demo is mangled!\n");
			return true;
		}
		FByteReader head(data + pos, 8);
		uint32_t id = uint32_t(ReadLong(head));
		uint32_t len = uint32_t(ReadLong(head));
		pos += 8;
		if (len > formend - pos)
		{
			Printf("Demo is mangled!\n");
			return true;
		}
		size_t next = pos + len + (len & 1);
		FByteReader chunk(data + pos, len);

		switch (id)
		{
		case uint32_t(QRHD_ID):
		{
			demover = ReadWord(chunk) & 0xFFFF;
			if (demover < 540)
			{
				Printf("Demo requires an older version of Tarvel!\n");
			}
			int minver = ReadWord(chunk) & 0xFFFF;
			if (minver > DEMOGAMEVERSION)
			{
				Printf("Demo requires a newer version of Tarvel!\n");
				return true;
			}
			if (demover < 538)
			{
				const uint8_t *name = chunk.Take(8);
				if (name != nullptr)
				{
					mapname = FString((const char *)name, strnlen((const char *)name, 8));
				}
			}
			else
			{
				const uint8_t *start = chunk.Pos();
				if (memchr(start, 0, chunk.Left()) == nullptr)
				{
					Printf("Demo's map name is not terminated\n");
					return true;
				}
				mapname = ReadString(chunk);
			}
			rngseed = uint32_t(ReadLong(chunk));
			int console = ReadByte(chunk);
			if (chunk.Overrun())
			{
				Printf("Demo's header is cut short\n");
				return true;
			}
			if (console >= MAXPLAYERS)
			{
				Printf("Demo's console player %d is not one of the %d player slots\n", console, MAXPLAYERS);
				return true;
			}
			if (mapname.IsNotEmpty() && !G_DemoMapNameIsSafe(mapname.GetChars()))
			{
				Printf("Demo names no map of the game data\n");
				return true;
			}
			if (mapname.IsNotEmpty())
			{
				FRandom::StaticClearRandom();
			}
			consoleplayer = console;
			headerread = true;
			break;
		}
		case uint32_t(UINF_ID):
		{
			int player = ReadByte(chunk);
			if (chunk.Overrun() || player >= MAXPLAYERS)
			{
				Printf("Demo names player %d, who has no slot\n", player + 1);
				return true;
			}
			if (!playeringame[player])
			{
				playeringame[player] = true;
				numplayers++;
			}
			// Every setting in its full text form; the reader stays inside the chunk.
			const uint8_t *text = chunk.Pos();
			D_ReadUserInfoStrings(player, &text, false, chunk.Pos() + chunk.Left());
			break;
		}
		case uint32_t(NETD_ID):
			multiplayer = true;
			break;
		case uint32_t(VARS_ID):
		{
			uint8_t *p = const_cast<uint8_t *>(data + pos);
			C_ReadCVars(&p, DEMOCVARS, data + pos + len);
			break;
		}
		case uint32_t(WEAP_ID):
			if (!P_ReadDemoWeaponsChunk(data + pos, len))
			{
				Printf("Demo's weapon table is damaged\n");
				return true;
			}
			break;
		case uint32_t(COMP_ID):
			uncompsize = uint32_t(ReadLong(chunk));
			if (chunk.Overrun())
			{
				Printf("Demo is mangled!\n");
				return true;
			}
			break;
		case uint32_t(BODY_ID):
			bodystart = pos;
			bodyend = pos + len;
			bodyfound = true;
			break;
		default:
			break;
		}
		pos = next;
	}

	if (!headerread)
	{
		Printf("Demo has no header!\n");
		return true;
	}
	if (numplayers == 0)
	{
		Printf("Demo has no players!\n");
		return true;
	}
	if (!bodyfound)
	{
		Printf("Demo has no BODY chunk!\n");
		return true;
	}
	if (!playeringame[consoleplayer])
	{
		Printf("Demo's console player %d is not in the game\n", consoleplayer + 1);
		return true;
	}
	if (numplayers > 1)
	{
		netgame = multiplayer = true;
	}

	if (uncompsize != 0)
	{
		if (uncompsize > MAXDEMOBODY)
		{
			Printf("Demo's body is too large (%u bytes)\n", uncompsize);
			return true;
		}
		TArray<uint8_t> inflated;
		inflated.Resize(uncompsize);
		uLongf outlen = uLongf(uncompsize);
		int r = uncompress(&inflated[0], &outlen, data + bodystart, uLong(bodyend - bodystart));
		if (r != Z_OK)
		{
			Printf("Could not decompress demo! %s\n", M_ZLibError(r).GetChars());
			return true;
		}
		inflated.Resize(unsigned(outlen));
		demobody = std::move(inflated);
	}
	else
	{
		demobody.Resize(unsigned(bodyend - bodystart));
		if (bodyend > bodystart)
		{
			memcpy(&demobody[0], data + bodystart, bodyend - bodystart);
		}
	}
	demoplaypos = 0;
	return false;
}

// Reads the demo named by defdemoname: a lump of the game data, else a file.
static bool ReadDemoData(TArray<uint8_t> &data)
{
	int lump = Wads.CheckNumForFullName(defdemoname.GetChars(), true);
	if (lump >= 0)
	{
		FMemLump mem = Wads.ReadLump(lump);
		data.Resize(unsigned(mem.GetSize()));
		if (mem.GetSize() > 0)
		{
			memcpy(&data[0], mem.GetMem(), mem.GetSize());
		}
		return true;
	}
	FString filename = defdemoname;
	FixPathSeperator(filename);
	DefaultExtension(filename, ".lmp");
	FILE *f = fopen(filename.GetChars(), "rb");
	if (f == nullptr)
	{
		return false;
	}
	bool ok = false;
	if (fseek(f, 0, SEEK_END) == 0)
	{
		long len = ftell(f);
		if (len >= 0 && len <= MAXDEMOFILE && fseek(f, 0, SEEK_SET) == 0)
		{
			data.Resize(unsigned(len));
			ok = len == 0 || fread(&data[0], 1, size_t(len), f) == size_t(len);
		}
	}
	fclose(f);
	return ok;
}

static void RestoreGame(const FGameBeforeDemo &before)
{
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		playeringame[i] = before.ingame[i];
		const uint8_t *info = reinterpret_cast<const uint8_t *>(before.userinfo[i].GetChars());
		D_ReadUserInfoStrings(i, &info, false, info + before.userinfo[i].Len() + 1);
	}
	consoleplayer = before.console;
	netgame = before.net;
	multiplayer = before.multi;
	demoplayback = false;
	demobody.Clear();
	P_SetupWeapons_ntohton();
}

// A timed demo runs for its measurement alone: one that cannot start ends the program with the
// reason, where it would otherwise wait at the console for good.
static void EndUnplayableTimedDemo(const char *reason)
{
	if (timingdemo)
	{
		FString text = reason != nullptr && *reason != 0 ? reason : "The demo cannot be played";
		text.StripRight();
		I_FatalError("%s", text.GetChars());
	}
}

void G_DoPlayDemo()
{
	gameaction = ga_nothing;
	TArray<uint8_t> data;
	if (!ReadDemoData(data))
	{
		FString message;
		message.Format("Cannot find demo %s\n", defdemoname.GetChars());
		EndUnplayableTimedDemo(message.GetChars());
		if (singledemo)
		{
			I_Error("%s", message.GetChars());
		}
		Printf(PRINT_BOLD, "%s", message.GetChars());
		return;
	}
	Printf("Playing demo %s\n", defdemoname.GetChars());

	// The backup is taken only for a file that is a demo: dropped again for one that is not, it
	// would take with it the user's own values that a playback still running keeps there.
	if (data.Size() < 4 || memcmp(&data[0], "FORM", 4) != 0)
	{
		const char *message = "Cannot play non-Tarvel demos.\n";
		EndUnplayableTimedDemo(message);
		if (singledemo)
		{
			I_Error("%s", message);
		}
		Printf(PRINT_BOLD, "%s", message);
		return;
	}

	FGameBeforeDemo before;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		before.ingame[i] = playeringame[i];
		before.userinfo[i] = D_UserInfoString(i, false);
	}
	before.console = consoleplayer;
	before.net = netgame;
	before.multi = multiplayer;

	C_BackupCVars();
	FString mapname;
	if (G_ProcessIFFDemo(mapname, &data[0], data.Size()))
	{
		C_RestoreCVars();
		RestoreGame(before);
		FString message;
		message.Format("Cannot play demo %s", defdemoname.GetChars());
		EndUnplayableTimedDemo(message.GetChars());
		return;
	}
	data.Clear();

	if (mapname.IsNotEmpty() && !P_CheckMapData(mapname.GetChars()))
	{
		FString message;
		message.Format("Demo's map %s is not in the game data\n", mapname.GetChars());
		C_RestoreCVars();
		RestoreGame(before);
		EndUnplayableTimedDemo(message.GetChars());
		Printf("%s", message.GetChars());
		return;
	}
	if (mapname.IsEmpty() && gamestate != GS_LEVEL)
	{
		const char *message = "Cannot play demo without its savegame\n";
		C_RestoreCVars();
		RestoreGame(before);
		EndUnplayableTimedDemo(message);
		I_Error("%s", message);
	}

	precache = false;
	demonew = true;
	if (mapname.IsNotEmpty())
	{
		try
		{
			G_InitNew(mapname.GetChars(), false);
		}
		catch (const CRecoverableError &error)
		{
			// The map could not start: the demo does not play, and the main loop reports why.
			demonew = false;
			precache = true;
			C_RestoreCVars();
			RestoreGame(before);
			EndUnplayableTimedDemo(error.GetMessage());
			throw;
		}
	}
	C_HideConsole();
	demonew = false;
	precache = true;
	usergame = false;
	demoplayback = true;
}

void G_DeferedPlayDemo(const char *demo)
{
	defdemoname = demo;
	gameaction = gameaction == ga_loadgame ? ga_loadgameplaydemo : ga_playdemo;
}

void G_TimeDemo(const char *name)
{
	nodrawers = Args != nullptr && Args->CheckParm("-nodraw") != 0;
	noblit = Args != nullptr && Args->CheckParm("-noblit") != 0;
	timingdemo = true;
	singletics = true;
	G_DeferedPlayDemo(name);
}

// ---------------------------------------------------------------------------------------------
// The end of a demo

bool G_CheckDemoStatus()
{
	// A demo's players brought their own names and colours; the local player gets his back.
	if (!demorecording)
	{
		D_SetupUserInfo();
	}
	if (demoplayback)
	{
		int endtime = 0;
		if (timingdemo)
		{
			endtime = I_GetTime(false) - demostarttime;
		}
		C_RestoreCVars();
		demobody.Clear();
		demoplaypos = 0;
		P_SetupWeapons_ntohton();
		demoplayback = false;
		netgame = false;
		multiplayer = false;
		singletics = false;
		for (int i = 1; i < MAXPLAYERS; ++i)
		{
			playeringame[i] = false;
		}
		consoleplayer = 0;
		players[0].camera = nullptr;
		if (StatusBar != nullptr)
		{
			StatusBar->AttachToPlayer(&players[0]);
		}

		if (timingdemo)
		{
			// The fastest machine still takes a tic of real time: the rate is never divided by 0.
			int realtics = endtime > 0 ? endtime : 1;
			Printf("timed %i gametics in %i realtics (%.1f fps)\n", gametic, realtics,
				double(float(gametic) / float(realtics) * 35.f));
			// The measurement is the result the user asked for, not a failure: the program ends
			// normally, the exit functions running.
			G_TakePendingScreenShot();
			exit(0);
		}
		if (singledemo)
		{
			Printf("Demo ended.\n");
			gameaction = ga_fullconsole;
			timingdemo = false;
			return false;
		}
		D_AdvanceDemo();
		return true;
	}
	if (demorecording)
	{
		FinishRecording();
	}
	return false;
}

// A recording under way when the program ends is kept.
void G_FinishDemoAtExit()
{
	if (demorecording && demobodyspot != nullptr)
	{
		FinishRecording();
	}
}

// ---------------------------------------------------------------------------------------------
// Console commands

UNSAFE_CCMD(playdemo)
{
	if (netgame)
	{
		Printf("End your current netgame first!");
		return;
	}
	if (demorecording)
	{
		Printf("End your current demo first!");
		return;
	}
	if (argv.argc() > 1)
	{
		G_DeferedPlayDemo(argv[1]);
		singledemo = true;
	}
}

UNSAFE_CCMD(timedemo)
{
	if (argv.argc() > 1)
	{
		G_TimeDemo(argv[1]);
		singledemo = true;
	}
}

UNSAFE_CCMD(stop)
{
	stoprecording = true;
}
