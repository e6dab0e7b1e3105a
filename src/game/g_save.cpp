// Savegame files (see g_save.h).

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "g_save.h"
#include "m_clampint.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "cmdlib.h"
#include "d_net.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "d_main.h"
#include "menu.h"
#include "b_bot.h"
#include "g_demo.h"
#include "g_game.h"
#include "g_hub.h"
#include "g_level.h"
#include "g_playerstarts.h"
#include "g_snapshot.h"
#include "gstrings.h"
#include "i_timer.h"
#include "m_argv.h"
#include "m_png.h"
#include "m_random.h"
#include "m_specialpaths.h"
#include "p_acs.h"
#include "p_setup.h"
#include "r_renderer.h"
#include "r_state.h"
#include "statistics.h"
#include "version.h"
#include "v_text.h"
#include "files.h"
#include "v_video.h"
#include "w_wad.h"
#include "basictypes.h"
#include "dobject.h"
#include "printing.h"
#include "stringtable.h"
#include "tarray.h"

int SaveVersion = SAVEVER;
bool insave;
int nextautosave = -1;

CVAR(Bool, storesavepic, true, CVF_ARCHIVE | CVF_GLOBAL);
EXTERN_CVAR(Bool, longsavemessages);
CVAR(String, save_dir, "", CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, cl_waitforsave, true, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, autosavenum, 0, CVF_NOSET | CVF_ARCHIVE | CVF_GLOBAL);
EXTERN_CVAR(Int, autosavecount);
EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);

// The save this node asked for, from the request until it is carried out: while the request
// travels as a net command, savegamefile is empty.
static FString AskedSave;
static FString AskedDescription;

static const DWORD PTIC_ID = PNG_ID('p', 't', 'I', 'c');
static const DWORD SNXT_ID = PNG_ID('s', 'n', 'X', 't');

//==========================================================================
//
// Names and requests
//
//==========================================================================

FString G_BuildSaveName(const char *prefix, int slot)
{
	FString name;
	const char *leader = Args != nullptr ? Args->CheckValue("-savedir") : nullptr;
	if (leader == nullptr || *leader == 0)
	{
		leader = save_dir;
	}
	if (leader == nullptr || *leader == 0)
	{
		name = M_GetSavegamesPath();
	}
	else
	{
		name = leader;
	}
	size_t len = name.Len();
	if (len > 0)
	{
		if (name[len - 1] != '\\' && name[len - 1] != '/')
		{
			name << "/";
		}
		name = NicePath(name.GetChars());
		CreatePath(name.GetChars());
	}
	name << prefix;
	if (slot >= 0)
	{
		name.AppendFormat("%d.wbk", slot);
	}
	return name;
}

void G_SaveGame(const char *filename, const char *description)
{
	if (sendsave || gameaction == ga_savegame)
	{
		Printf("A game save is still pending.\n");
		return;
	}
	if (!usergame)
	{
		Printf("not in a saveable game\n");
		return;
	}
	if (gamestate != GS_LEVEL)
	{
		Printf("not in a level\n");
		return;
	}
	if (players[consoleplayer].health <= 0 && !multiplayer)
	{
		Printf("player is dead in a single-player game\n");
		return;
	}
	savegamefile = filename;
	strncpy(savedescription, description, sizeof(savedescription) - 1);
	savedescription[sizeof(savedescription) - 1] = 0;
	// The description is at most 23 characters.
	savedescription[23] = 0;
	sendsave = true;
	AskedSave = savegamefile;
	AskedDescription = savedescription;
}

bool G_FinishPendingSave()
{
	FString file = AskedSave, description = AskedDescription;
	if (gameaction == ga_savegame || (sendsave && savegamefile.IsNotEmpty()))
	{
		file = savegamefile;
		description = savedescription;
	}
	sendsave = false;
	if (gameaction == ga_savegame)
	{
		gameaction = ga_nothing;
	}
	savegamefile = "";
	if (file.IsEmpty())
	{
		return true;
	}
	if (gamestate != GS_LEVEL)
	{
		Printf(PRINT_HIGH, "Save failed: the game ended before '%s' could be saved\n", file.GetChars());
		AskedSave = "";
		return false;
	}
	// The program ends right after this: an error in the save is reported here, not left to the
	// main loop, which would go on playing.
	try
	{
		return G_DoSaveGame(true, file, description.GetChars());
	}
	catch (const CTolmError &error)
	{
		Printf(PRINT_HIGH, "Save failed: %s\n", error.GetMessage() != nullptr ? error.GetMessage() : "an error occurred");
		return false;
	}
}

void G_LoadGame(const char *name, bool hidecon)
{
	if (name != nullptr)
	{
		savename = name;
		gameaction = hidecon ? ga_loadgamehidecon : ga_loadgame;
	}
}

bool G_CheckSaveGameWads(PNGHandle *png, bool printwarn)
{
	bool printRequires = false;
	for (const char *key : { "Game WAD", "Map WAD" })
	{
		char *text = M_GetPNGText(png, key);
		if (text != nullptr)
		{
			if (Wads.CheckIfWadLoaded(text) < 0)
			{
				if (printwarn)
				{
					if (!printRequires)
					{
						Printf("This savegame needs these wads:\n%s", text);
					}
					else
					{
						Printf(", %s", text);
					}
				}
				printRequires = true;
			}
			delete[] text;
		}
	}
	if (printRequires)
	{
		if (printwarn)
		{
			Printf("\n");
		}
		return false;
	}
	return true;
}

//==========================================================================
//
// Writing
//
//==========================================================================

// The local time's asctime text without its line feed, or an empty one.
static FString LocalTimeText()
{
	time_t now = time(nullptr);
	struct tm tmbuf;
	struct tm *lt = localtime_r(&now, &tmbuf);
	if (lt == nullptr)
	{
		return FString();
	}
	char buf[32];
	asctime_r(lt, buf);
	return FString(buf, 24);
}

static bool PutBig32(FILE *file, DWORD id, const DWORD *values, int count)
{
	uint8_t data[8];
	for (int i = 0; i < count; ++i)
	{
		data[i * 4 + 0] = uint8_t(values[i] >> 24);
		data[i * 4 + 1] = uint8_t(values[i] >> 16);
		data[i * 4 + 2] = uint8_t(values[i] >> 8);
		data[i * 4 + 3] = uint8_t(values[i]);
	}
	return M_AppendPNGChunk(file, id, data, DWORD(count * 4));
}

// Writes the whole savegame into an open file; false when a write failed. Archive errors throw.
// picture: a view of the game rather than the placeholder image, when the settings ask for one.
static bool WriteSaveGame(FILE *file, const char *description, bool picture = true)
{
	bool ok;
	if (picture && storesavepic && Renderer != nullptr && screen != nullptr && players[consoleplayer].mo != nullptr)
	{
		long before = ftell(file);
		Renderer->WriteSavePic(&players[consoleplayer], file, 216, 162);
		ok = ftell(file) > before;
		if (!ok)
		{
			ok = M_CreateDummyPNG(file);
		}
	}
	else
	{
		ok = M_CreateDummyPNG(file);
	}

	char software[100];
	snprintf(software, sizeof(software), "Tarvel %s", GetVersionString());
	ok &= M_AppendPNGText(file, "Software", software);
	ok &= M_AppendPNGText(file, "Engine", "TARVEL");
	FString sig;
	sig.Format("MIRSKSAVE%d", SAVEVER);
	ok &= M_AppendPNGText(file, "Mirsk Save Version", sig.GetChars());
	ok &= M_AppendPNGText(file, "Title", description);
	ok &= M_AppendPNGText(file, "Current Map", level.MapName.GetChars());
	const char *iwad = Wads.GetWadName(1);
	ok &= M_AppendPNGText(file, "Game WAD", iwad != nullptr ? iwad : "");
	if (level.lumpnum >= 0)
	{
		int mapwad = Wads.GetLumpFile(level.lumpnum);
		const char *name = mapwad > 1 ? Wads.GetWadName(mapwad) : nullptr;
		if (name != nullptr)
		{
			ok &= M_AppendPNGText(file, "Map WAD", name);
		}
	}
	FString when = LocalTimeText();
	if (when.Len() == 24)
	{
		FString reordered = when.Mid(0, 10) + when.Mid(19, 5) + when.Mid(10, 9);
		ok &= M_AppendPNGText(file, "Creation Time", reordered.GetChars());
	}
	FString comment;
	int t = level.time / 35;
	comment.Format("%s - %s\ntime: %02d:%02d:%02d", level.MapName.GetChars(), level.LevelName.GetChars(),
		level.time / 126000, t % 3600 / 60, t % 60);
	if (comment.Len() > 256)
	{
		comment.Truncate(256);
	}
	ok &= M_AppendPNGText(file, "Comment", comment.GetChars());

	G_WriteHubInfo(file);
	FString cvars = C_GetMassCVarString(CVF_SERVERINFO);
	ok &= M_AppendPNGText(file, "Important CVARs", cvars.GetChars());
	if (level.time != 0 || level.maptime != 0)
	{
		DWORD tic[2] = { 35, DWORD(level.time) };
		ok &= PutBig32(file, PTIC_ID, tic, 2);
	}
	G_WriteSnapshots(file);
	STAT_Write(file);
	FRandom::StaticWriteRNGState(file);
	P_WriteACSDefereds(file);
	P_WriteACSVars(file);
	if (NextSkill != -1)
	{
		uint8_t next = uint8_t(NextSkill);
		ok &= M_AppendPNGChunk(file, SNXT_ID, &next, 1);
	}
	ok &= M_FinishPNG(file);
	ok &= fflush(file) == 0 && !ferror(file);
	return ok;
}

// A save cut short by a crash or a kill leaves its temporary file behind. Those in the folder of
// the file being saved go before it is written; a temporary younger than a minute may be another
// running game's save under way and stays.
static void RemoveStaleSaveTemporaries(const FString &filename)
{
	FString folder = ExtractFilePath(filename.GetChars());
	DIR *dir = opendir(folder.IsEmpty() ? "." : folder.GetChars());
	if (dir == nullptr)
	{
		return;
	}
	static const char suffix[] = ".wbk.tmp";
	const size_t suffixlen = sizeof(suffix) - 1;
	time_t now = time(nullptr);
	while (struct dirent *entry = readdir(dir))
	{
		size_t len = strlen(entry->d_name);
		if (len <= suffixlen || strcasecmp(entry->d_name + len - suffixlen, suffix) != 0)
		{
			continue;
		}
		FString path = folder + entry->d_name;
		struct stat st;
		if (lstat(path.GetChars(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > 60)
		{
			unlink(path.GetChars());
		}
	}
	closedir(dir);
}

// Whether the file reads as a complete PNG.
static bool VerifySave(const char *filename)
{
	FILE *file = fopen(filename, "rb");
	if (file == nullptr)
	{
		return false;
	}
	PNGHandle *png = M_VerifyPNG(file);
	bool ok = png != nullptr;
	M_FreePNG(png);
	fclose(file);
	return ok;
}

bool G_DoSaveGame(bool okForQuicksave, const FString &name, const char *description)
{
	AskedSave = "";
	if (numlines == 0 || numsectors == 0 || gamestate != GS_LEVEL)
	{
		return false;
	}
	FString filename = name;
	if (demoplayback)
	{
		filename = G_BuildSaveName("demosave.wbk", -1);
	}
	if (cl_waitforsave && I_FreezeTime != nullptr)
	{
		I_FreezeTime(true);
	}
	insave = true;
	auto finish = [] {
		if (level.info != nullptr)
		{
			level.info->ClearSnapshot();
		}
		insave = false;
		if (cl_waitforsave && I_FreezeTime != nullptr)
		{
			I_FreezeTime(false);
		}
	};

	// The old save stays untouched until the new one has been written, flushed to the disk and
	// read back whole.
	FString tempname = filename + ".tmp";
	RemoveStaleSaveTemporaries(filename);
	FILE *file = nullptr;
	bool written = false;
	FString reason;
	try
	{
		G_SnapshotLevel(false);
		file = fopen(tempname.GetChars(), "wb");
		if (file == nullptr)
		{
			Printf("Could not create savegame '%s'\n%s\n", filename.GetChars(), strerror(errno));
			finish();
			return false;
		}
		SaveVersion = SAVEVER;
		errno = 0;
		written = WriteSaveGame(file, description);
		// Renamed into place before its bytes reach the disk, a crash could leave an empty file
		// under the old save's name.
		written = written && fsync(fileno(file)) == 0;
		if (!written)
		{
			reason = errno != 0 ? strerror(errno) : "the file could not be written";
		}
		if (fclose(file) != 0 && written)
		{
			written = false;
			reason = strerror(errno);
		}
		file = nullptr;
	}
	catch (...)
	{
		if (file != nullptr)
		{
			fclose(file);
		}
		remove(tempname.GetChars());
		finish();
		throw;
	}

	if (written && !VerifySave(tempname.GetChars()))
	{
		written = false;
		reason = "the written file does not read back as a savegame";
	}
	if (written && rename(tempname.GetChars(), filename.GetChars()) != 0)
	{
		written = false;
		reason = strerror(errno);
	}
	if (!written)
	{
		remove(tempname.GetChars());
		Printf(PRINT_HIGH, "Save failed\n%s\n", reason.GetChars());
	}
	else
	{
		if (longsavemessages)
		{
			Printf("%s (%s)\n", GStrings("GGSAVED"), filename.GetChars());
		}
		else
		{
			Printf("%s\n", GStrings("GGSAVED"));
		}
		BackupSaveName = filename;
		// The savegame browser lists the new file without reading the folder again.
		M_NotifyNewSave(filename.GetChars(), description, okForQuicksave);
	}
	finish();
	return written;
}

void G_DoAutoSave()
{
	int count = autosavecount != 0 ? int(autosavecount) : 1;
	if (nextautosave == -1)
	{
		nextautosave = (autosavenum + 1) % count;
	}
	int slot = nextautosave;
	UCVarValue value;
	value.Int = slot;
	autosavenum.ForceSet(value, CVT_Int);

	FString file = G_BuildSaveName("auto", slot);
	if (level.flags2 & LEVEL2_NOAUTOSAVEHINT)
	{
		level.flags2 &= ~LEVEL2_NOAUTOSAVEHINT;
	}
	else
	{
		nextautosave = (slot + 1) % count;
	}
	FString when = LocalTimeText();
	FString description = "Autosave ";
	if (when.Len() >= 16)
	{
		description << when.Mid(4, 12);
	}
	G_DoSaveGame(false, file, description.GetChars());
}

//==========================================================================
//
// Reading
//
//==========================================================================

// Steps of the load that change the game: everything after the checks.
static void ReadSaveGame(PNGHandle *png, const char *mapname, bool hidecon)
{
	if (hidecon && gamestate == GS_FULLCONSOLE)
	{
		gamestate = GS_HIDECONSOLE;
	}
	G_ReadHubInfo(png);
	bglobal.RemoveAllBots(true);

	char *cvars = M_GetPNGText(png, "Important CVARs");
	if (cvars != nullptr)
	{
		uint8_t *p = reinterpret_cast<uint8_t *>(cvars);
		C_ReadCVars(&p, CVF_SERVERINFO, p + strlen(cvars) + 1);
		delete[] cvars;
		if (SaveVersion <= 4509 && (dmflags & 0x80000))
		{
			UCVarValue v;
			v.Int = dmflags & ~0x80000;
			dmflags.ForceSet(v, CVT_Int);
			v.Int = dmflags2 | 0x8000000;
			dmflags2.ForceSet(v, CVT_Int);
		}
	}

	level.time = 0;
	if (M_FindPNGChunk(png, PTIC_ID) == 8)
	{
		uint8_t data[8];
		if (png->File->Read(data, 8) == 8)
		{
			int rate = int(uint32_t(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3]);
			int tics = int(uint32_t(data[4]) << 24 | data[5] << 16 | data[6] << 8 | data[7]);
			// A rate of 0 or less cannot have timed anything.
			level.time = rate > 0 ? int(int64_t(tics) * 35 / rate) : 0;
		}
	}

	G_ReadSnapshots(png);
	bool demoplaybacksave = demoplayback;
	savegamerestore = true;
	try
	{
		G_InitNew(mapname, false);
	}
	catch (...)
	{
		savegamerestore = false;
		demoplayback = demoplaybacksave;
		throw;
	}
	demoplayback = demoplaybacksave;
	savegamerestore = false;

	STAT_Read(png);
	FRandom::StaticReadRNGState(png);
	P_ReadACSDefereds(png);
	P_ReadACSVars(png);

	NextSkill = -1;
	if (M_FindPNGChunk(png, SNXT_ID) == 1)
	{
		uint8_t next;
		// A skill the game does not define would index past the skill list.
		if (png->File->Read(&next, 1) == 1 && next < AllSkills.Size())
		{
			NextSkill = next;
		}
	}
	if (level.info != nullptr)
	{
		level.info->ClearSnapshot();
	}
}

// Reads a savegame file whose checks passed. False when the file is not one.
static PNGHandle *OpenSave(FILE *file)
{
	return M_VerifyPNG(file);
}

void G_DoLoadGame()
{
	if (gameaction != ga_autoloadgame)
	{
		demoplayback = false;
	}
	bool hidecon = gameaction == ga_loadgamehidecon;
	gameaction = ga_nothing;

	FILE *file = fopen(savename.GetChars(), "rb");
	if (file == nullptr)
	{
		Printf("Could not read savegame '%s'\n", savename.GetChars());
		return;
	}
	PNGHandle *png = OpenSave(file);
	if (png == nullptr)
	{
		fclose(file);
		Printf("'%s' is not a valid (PNG) savegame\n", savename.GetChars());
		return;
	}
	auto close = [&] {
		M_FreePNG(png);
		fclose(file);
	};
	// A damaged chunk would load as whatever its bytes now say: refused before anything changes.
	uint32_t badChunk = 0;
	if (!M_CheckPNGCRCs(png, &badChunk))
	{
		char name[5];
		memcpy(name, &badChunk, 4);
		for (int i = 0; i < 4; ++i)
		{
			// A type from a damaged file may be any bytes.
			name[i] = name[i] > ' ' && name[i] < 127 ? name[i] : '?';
		}
		name[4] = 0;
		Printf("The savegame '%s' is damaged: the checksum of its chunk '%s' does not match\n",
			savename.GetChars(), name);
		close();
		return;
	}

	SaveVersion = 0;
	char *engine = M_GetPNGText(png, "Engine");
	if (engine == nullptr || strcmp(engine, "TARVEL") != 0)
	{
		if (engine != nullptr)
		{
			Printf("Savegame is from another Mirsk-based engine: %s\n", engine);
		}
		else
		{
			Printf("Savegame is from an incompatible version\n");
		}
		delete[] engine;
		close();
		return;
	}
	delete[] engine;

	char sigbuf[20] = {};
	if (!M_GetPNGText(png, "Mirsk Save Version", sigbuf, sizeof(sigbuf)) || strncmp(sigbuf, "MIRSKSAVE", 9) != 0 ||
		ClampedDigits(sigbuf + 9) < MINSAVEVER)
	{
		Printf("Savegame is from an incompatible version");
		if (strncmp(sigbuf, "MIRSKSAVE", 9) == 0)
		{
			Printf(": %d (%d is the oldest supported)", ClampedDigits(sigbuf + 9), MINSAVEVER);
		}
		Printf("\n");
		close();
		return;
	}
	// No upper bound: a later file is read with every field of this version's records, and one
	// that does not read whole gives the running game back like any damaged file.
	SaveVersion = ClampedDigits(sigbuf + 9);

	if (!G_CheckSaveGameWads(png, true))
	{
		close();
		return;
	}
	char *map = M_GetPNGText(png, "Current Map");
	if (map == nullptr)
	{
		Printf("Savegame is missing the current map\n");
		close();
		return;
	}
	FString mapname = map;
	delete[] map;
	// A "file:" map is a file on disk: a savegame names no file but the one the user opened for
	// the game that runs (a death in it reloads the last save).
	bool opened = P_IsFileMapName(mapname.GetChars()) && gamestate == GS_LEVEL &&
		level.MapName.Compare(mapname) == 0;
	if (!opened && !G_DemoMapNameIsSafe(mapname.GetChars()))
	{
		Printf("Savegame names a map outside the game data: %s\n", mapname.GetChars());
		close();
		return;
	}
	if (!P_CheckMapData(mapname.GetChars()))
	{
		Printf("Savegame names a map that is not loaded: %s\n", mapname.GetChars());
		close();
		return;
	}

	// The running game is kept in a temporary savegame, so a savegame that turns out damaged
	// halfway through gives the game back as it was.
	FILE *backup = nullptr;
	if (gamestate == GS_LEVEL && numsectors > 0 && usergame)
	{
		backup = tmpfile();
		if (backup != nullptr)
		{
			int loadversion = SaveVersion;
			bool wrote = false;
			try
			{
				G_SnapshotLevel(false);
				SaveVersion = SAVEVER;
				wrote = WriteSaveGame(backup, "backup", false);
			}
			catch (CRecoverableError &)
			{
			}
			if (level.info != nullptr)
			{
				level.info->ClearSnapshot();
			}
			SaveVersion = loadversion;
			if (!wrote)
			{
				fclose(backup);
				backup = nullptr;
			}
		}
	}

	FString runningMap = level.MapName;
	bool anyone = false;
	for (bool in : playeringame)
	{
		anyone |= in;
	}
	if (!anyone)
	{
		playeringame[consoleplayer] = true;
	}

	try
	{
		ReadSaveGame(png, mapname.GetChars(), hidecon);
	}
	catch (CRecoverableError &err)
	{
		close();
		// The reason on a line of its own, whether or not its text ends one.
		FString reason = err.GetMessage() != nullptr ? err.GetMessage() : "";
		if (reason.IsNotEmpty() && reason[reason.Len() - 1] != '\n')
		{
			reason += '\n';
		}
		Printf(TEXTCOLOR_RED "%s", reason.GetChars());
		Printf(TEXTCOLOR_RED "The savegame '%s' is damaged and was not loaded\n", savename.GetChars());
		if (backup == nullptr)
		{
			throw;
		}
		rewind(backup);
		PNGHandle *back = M_VerifyPNG(backup);
		if (back == nullptr)
		{
			fclose(backup);
			throw;
		}
		SaveVersion = SAVEVER;
		try
		{
			ReadSaveGame(back, runningMap.GetChars(), false);
		}
		catch (...)
		{
			M_FreePNG(back);
			fclose(backup);
			throw;
		}
		M_FreePNG(back);
		fclose(backup);
		return;
	}
	if (backup != nullptr)
	{
		fclose(backup);
	}
	BackupSaveName = savename;
	close();
	GC::StartCollection();
}

//==========================================================================
//
// Console commands
//
//==========================================================================

// The name with ".wbk" added when it has no extension.
static FString WithSaveExtension(const char *name)
{
	FString fname = name;
	long slash = fname.LastIndexOfAny("/\\");
	long dot = fname.LastIndexOf('.');
	if (dot <= slash)
	{
		fname << ".wbk";
	}
	return fname;
}

// Where the console's load and save put a name: a plain file name lives in the save folder, as
// the menus' saves do; a name with a folder part is taken as typed. Text from a savegame never
// leaves the save folder: only the file name of what it gives counts. Empty when refused.
static FString ConsoleSaveName(const char *name, bool forLoad)
{
	FString fname = WithSaveExtension(name);
	if (UnsafeExecutionContext)
	{
		fname = FileNameInFolder(G_BuildSaveName("", -1).GetChars(), fname.GetChars());
		if (fname.IsEmpty())
		{
			Printf("Refused \"%s\": a savegame's text names only files of the save folder\n", name);
		}
		return fname;
	}
	if (IsPlainFileName(fname.GetChars()))
	{
		FString inFolder = G_BuildSaveName(fname.GetChars(), -1);
		// A save of the current folder made before saves went to the save folder still loads.
		if (!forLoad || FileExists(inFolder.GetChars()) || !FileExists(fname.GetChars()))
		{
			return inFolder;
		}
	}
	return fname;
}

CCMD(load)
{
	if (argv.argc() != 2)
	{
		Printf("usage: load <filename>\n");
		return;
	}
	if (netgame)
	{
		Printf("cannot load during a network game\n");
		return;
	}
	FString fname = ConsoleSaveName(argv[1], true);
	if (fname.IsNotEmpty())
	{
		G_LoadGame(fname.GetChars(), false);
	}
}

// Writes a file: never from outside data.
UNSAFE_CCMD(save)
{
	if (argv.argc() < 2 || argv.argc() > 3)
	{
		Printf("usage: save <filename> [description]\n");
		return;
	}
	FString fname = ConsoleSaveName(argv[1], false);
	G_SaveGame(fname.GetChars(), argv.argc() > 2 ? argv[2] : argv[1]);
}
