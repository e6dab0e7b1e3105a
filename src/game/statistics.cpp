// The statistics and the statistics file (see statistics.h).

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <algorithm>
#include <vector>

#include "statistics.h"
#include "actor.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "cmdlib.h"
#include "d_net.h"
#include "d_protocol.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "dthinker.h"
#include "farchive.h"
#include "g_level.h"
#include "gstrings.h"
#include "m_png.h"
#include "files.h"
#include "p_setup.h"
#include "sc_man.h"
#include "stats.h"
#include "w_wad.h"
#include "v_text.h"
#include "g_game.h"
#include "basictypes.h"
#include "errorexits.h"
#include "printing.h"
#include "stringtable.h"
#include "tflags.h"
#include "m_clampint.h"

CVAR(Int, savestatistics, 0, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(String, statfile, "mirskstat.txt", CVF_ARCHIVE | CVF_GLOBAL);

TArray<OneLevel> LevelData;
FEpisode *StartEpisode;
TArray<FStatistics> EpisodeStatistics;

static const DWORD STAT_ID = PNG_ID('s', 'T', 'a', 't');

// Tics as stored: 98 of every 100, so that 35 stored tics show as one second.
static int AdjustTics(int tics)
{
	return int(int64_t(tics) * 98 / 100);
}

static void CopyField(char *dest, size_t size, const char *src)
{
	strncpy(dest, src, size - 1);
	dest[size - 1] = 0;
}

//==========================================================================
//
// The file
//
//==========================================================================

// Reads a time "h:m:s", which the tokenizer may hand over in pieces.
static bool ReadTime(FScanner &sc, int &tics)
{
	if (!sc.GetString())
	{
		return false;
	}
	FString text = sc.TokenText;
	while (std::count(text.GetChars(), text.GetChars() + text.Len(), ':') < 2 && sc.GetString())
	{
		text << sc.TokenText;
	}
	// Three numbers parted by colons; a hand-edited part too large for the time only saturates it.
	double parts[3];
	const char *p = text.GetChars();
	for (int i = 0; i < 3; ++i)
	{
		if (i > 0 && *p++ != ':')
		{
			return false;
		}
		char *end;
		parts[i] = double(strtoll(p, &end, 10));
		if (end == p)
		{
			return false;
		}
		p = end;
	}
	tics = ClampToInt(((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 35, 0);
	return true;
}

bool ParseStatistics(const char *name, const char *text, int length)
{
	EpisodeStatistics.Clear();
	FScanner sc;
	try
	{
		sc.OpenMem(name, text, length);
		while (sc.GetString())
		{
			FStatistics &ep = EpisodeStatistics[EpisodeStatistics.Reserve(1)];
			ep.epi_header = sc.TokenText;
			if (!sc.GetString())
			{
				return false;
			}
			ep.epi_name = sc.TokenText;
			if (!sc.GetString() || strcmp(sc.TokenText, "{") != 0)
			{
				return false;
			}
			for (;;)
			{
				if (!sc.GetString())
				{
					return false;
				}
				if (strcmp(sc.TokenText, "}") == 0)
				{
					break;
				}
				// The position word is read above; then the date, the totals, the time and the skill.
				FSessionStatistics run;
				if (!sc.GetString())
				{
					return false;
				}
				CopyField(run.name, sizeof(run.name), sc.TokenText);
				if (!sc.GetString())
				{
					return false;
				}
				CopyField(run.info, sizeof(run.info), sc.TokenText);
				if (!ReadTime(sc, run.timeneeded) || !sc.GetNumber())
				{
					return false;
				}
				run.skill = short(std::clamp(sc.IntValue, -32768, 32767));
				if (sc.CheckString("{"))
				{
					while (!sc.CheckString("}"))
					{
						FLevelStatistics lev;
						if (!sc.GetString())
						{
							return false;
						}
						CopyField(lev.name, sizeof(lev.name), sc.TokenText);
						if (!sc.GetString())
						{
							return false;
						}
						CopyField(lev.info, sizeof(lev.info), sc.TokenText);
						if (!ReadTime(sc, lev.timeneeded))
						{
							return false;
						}
						run.levelstats.Push(lev);
					}
				}
				ep.stats.Push(run);
			}
		}
	}
	catch (CRecoverableError &)
	{
		return false;
	}
	return true;
}

void ReadStatistics()
{
	EpisodeStatistics.Clear();
	const char *name = statfile;
	FILE *f = fopen(name, "rb");
	if (f == nullptr)
	{
		return;
	}
	FString text;
	char buf[4096];
	size_t n;
	// The file is ours; one far beyond any real size is not read whole.
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0 && text.Len() < (16u << 20))
	{
		text.AppendCStrPart(buf, n);
	}
	fclose(f);
	if (!ParseStatistics(name, text.GetChars(), int(text.Len())))
	{
		// Writing would replace the whole file with what could be read: keep the old one aside.
		FString aside = FString(name) + ".bad";
		remove(aside.GetChars());
		if (rename(name, aside.GetChars()) == 0)
		{
			Printf(TEXTCOLOR_RED "The statistics file %s could not be read; it was kept as %s\n", name, aside.GetChars());
		}
	}
}

// Digit runs compare as numbers, everything else without case.
static int NaturalCompare(const char *a, const char *b)
{
	while (*a != 0 && *b != 0)
	{
		if (isdigit(uint8_t(*a)) && isdigit(uint8_t(*b)))
		{
			while (*a == '0') ++a;
			while (*b == '0') ++b;
			const char *ea = a, *eb = b;
			while (isdigit(uint8_t(*ea))) ++ea;
			while (isdigit(uint8_t(*eb))) ++eb;
			if (ea - a != eb - b)
			{
				return (ea - a) < (eb - b) ? -1 : 1;
			}
			int c = strncmp(a, b, size_t(ea - a));
			if (c != 0)
			{
				return c;
			}
			a = ea;
			b = eb;
			continue;
		}
		int ca = tolower(uint8_t(*a)), cb = tolower(uint8_t(*b));
		if (ca != cb)
		{
			return ca < cb ? -1 : 1;
		}
		++a;
		++b;
	}
	return *a != 0 ? 1 : *b != 0 ? -1 : 0;
}

static int DateKey(const char *date)
{
	int d = 0, m = 0, y = 0;
	sscanf(date, "%d.%d.%d", &d, &m, &y);
	return d + m * 100 + y * 2000;
}

static void FormatTime(FILE *f, int t)
{
	fprintf(f, "%02d:%02d:%02d", t / 126000, (t % 126000) / 2100, (t % 2100) / 35);
}

// Text for a quoted string of the file: a quote inside is escaped, so the reader gives the text
// back whole. The reader knows no escaped backslash, so one that would run into the closing quote
// or an escaped one (only a damaged file has them) is written as a slash. It also reads a CR
// before a LF as the LF alone, so CRs that run into a LF are left out: else every save would
// drop one more of them.
static FString Escaped(const char *text)
{
	FString out;
	for (const char *p = text; *p != 0; ++p)
	{
		if (*p == '\r' && p[strspn(p, "\r")] == '\n')
		{
			continue;
		}
		if (*p == '"') out += '\\';
		out += *p == '\\' && (p[1] == 0 || p[1] == '"') ? '/' : *p;
	}
	return out;
}

// A word of the file (an episode's key, a date, a map name) as one token: bare when it is a plain
// word, as the engine's own are; quoted otherwise, so that a file name with a blank, or a word
// left empty or odd by a damaged file, does not split into several tokens.
static FString WordToken(const char *word)
{
	bool plain = *word != 0;
	for (const char *p = word; *p != 0 && plain; ++p)
	{
		plain = isalnum(uint8_t(*p)) || strchr("._-+", *p) != nullptr;
	}
	return plain ? FString(word) : "\"" + Escaped(word) + "\"";
}

bool SaveStatistics(const char *filename)
{
	FString temp = FString(filename) + ".tmp";
	FILE *f = fopen(temp.GetChars(), "wt");
	if (f == nullptr)
	{
		return false;
	}
	std::vector<FStatistics *> eps;
	for (FStatistics &ep : EpisodeStatistics)
	{
		eps.push_back(&ep);
	}
	std::stable_sort(eps.begin(), eps.end(), [](const FStatistics *a, const FStatistics *b) {
		return NaturalCompare(a->epi_header.GetChars(), b->epi_header.GetChars()) < 0;
	});
	for (FStatistics *ep : eps)
	{
		fprintf(f, "%s \"%s\"\n{\n", WordToken(ep->epi_header.GetChars()).GetChars(), Escaped(ep->epi_name.GetChars()).GetChars());
		std::vector<FSessionStatistics *> runs;
		for (FSessionStatistics &run : ep->stats)
		{
			runs.push_back(&run);
		}
		std::stable_sort(runs.begin(), runs.end(), [](const FSessionStatistics *a, const FSessionStatistics *b) {
			return DateKey(a->name) < DateKey(b->name);
		});
		int pos = 0;
		for (FSessionStatistics *run : runs)
		{
			++pos;
			if (run->info[0] == 0 || uint8_t(run->info[0]) >= 128)
			{
				continue;
			}
			fprintf(f, "\t%2i. %10s \"%-22s\" ", pos, WordToken(run->name).GetChars(), Escaped(run->info).GetChars());
			FormatTime(f, run->timeneeded);
			fprintf(f, " %i\n", run->skill);
			if (run->levelstats.Size() > 0)
			{
				std::vector<FLevelStatistics *> levels;
				for (FLevelStatistics &l : run->levelstats)
				{
					levels.push_back(&l);
				}
				std::stable_sort(levels.begin(), levels.end(), [](const FLevelStatistics *a, const FLevelStatistics *b) {
					return NaturalCompare(a->name, b->name) < 0;
				});
				fprintf(f, "\t{\n");
				for (FLevelStatistics *l : levels)
				{
					fprintf(f, "\t\t%-8s \"%-22s\" ", WordToken(l->name).GetChars(), Escaped(l->info).GetChars());
					FormatTime(f, l->timeneeded);
					fprintf(f, "\n");
				}
				fprintf(f, "\t}\n");
			}
		}
		fprintf(f, "}\n\n");
	}
	bool ok = !ferror(f);
	ok &= fclose(f) == 0;
	if (!ok || rename(temp.GetChars(), filename) != 0)
	{
		remove(temp.GetChars());
		return false;
	}
	return true;
}

//==========================================================================
//
// The game in progress
//
//==========================================================================

void STAT_StartNewGame(const char *mapname)
{
	LevelData.Clear();
	StartEpisode = nullptr;
	if (!multiplayer && !deathmatch)
	{
		for (FEpisode &ep : AllEpisodes)
		{
			if (ep.map.CompareNoCase(mapname) == 0)
			{
				StartEpisode = &ep;
				break;
			}
		}
	}
}

static void StoreLevelStats()
{
	if (gamestate != GS_LEVEL || (level.flags2 & LEVEL2_NOSTATISTICS))
	{
		return;
	}
	// An entry keeps only the start of a long map name, so a revisit is found by that start:
	// matched whole, such a level would gain one more entry on every visit.
	char name[sizeof(OneLevel::Levelname)];
	CopyField(name, sizeof(name), level.MapName.GetChars());
	OneLevel *entry = nullptr;
	for (OneLevel &l : LevelData)
	{
		if (strcasecmp(name, l.Levelname) == 0)
		{
			entry = &l;
			break;
		}
	}
	if (entry == nullptr)
	{
		entry = &LevelData[LevelData.Reserve(1)];
		*entry = OneLevel();
		memcpy(entry->Levelname, name, sizeof(name));
	}
	entry->totalkills = level.total_monsters;
	entry->killcount = level.killed_monsters;
	entry->totalsecrets = level.total_secrets;
	entry->secretcount = level.found_secrets;
	entry->leveltime = AdjustTics(level.maptime);

	// Monsters removed without being counted still leave the level cleared.
	TThinkerIterator<AActor> it;
	AActor *mo;
	bool found = false;
	while ((mo = it.Next()) != nullptr)
	{
		if ((mo->flags & MF_COUNTKILL) && mo->health > 0)
		{
			found = true;
			break;
		}
	}
	if (!found)
	{
		entry->killcount = entry->totalkills;
	}
}

void STAT_ChangeLevel(const char *newl)
{
	StoreLevelStats();
	level_info_t *nextinfo = nullptr;
	if (strncmp(newl, "enDSeQ", 6) != 0)
	{
		// The next map's own definition, unless a redirect sends the players elsewhere.
		nextinfo = FindLevelInfo(newl);
		level_info_t *redirect = nextinfo != nullptr ? nextinfo->CheckLevelRedirect() : nullptr;
		if (redirect != nullptr)
		{
			nextinfo = redirect;
		}
	}
	if (savestatistics != 1 || (nextinfo != nullptr && !(nextinfo->flags2 & LEVEL2_ENDGAME)) || StartEpisode == nullptr)
	{
		return;
	}

	int wad = 0;
	MapData *map = P_OpenMapData(StartEpisode->map.GetChars(), false);
	if (map != nullptr)
	{
		wad = map->lumpnum >= 0 ? Wads.GetLumpFile(map->lumpnum) : 0;
		delete map;
	}
	const char *wadname = Wads.GetWadName(wad);
	FString base = wadname != nullptr ? ExtractFileBase(wadname) : FString();
	FString section = base + "." + StartEpisode->map;
	section.ToUpper();

	const char *epname = StartEpisode->name.GetChars();
	if (*epname == '$')
	{
		epname = GStrings(epname + 1);
	}

	FStatistics *ep = nullptr;
	for (FStatistics &e : EpisodeStatistics)
	{
		if (e.epi_header.CompareNoCase(section) == 0)
		{
			ep = &e;
			break;
		}
	}
	if (ep == nullptr)
	{
		ep = &EpisodeStatistics[EpisodeStatistics.Reserve(1)];
		ep->epi_header = section;
		ep->epi_name = epname;
	}

	FSessionStatistics run;
	time_t now = time(nullptr);
	struct tm tmbuf;
	struct tm *lt = localtime_r(&now, &tmbuf);
	if (lt != nullptr)
	{
		snprintf(run.name, sizeof(run.name), "%02d.%02d.%04d", lt->tm_mday, lt->tm_mon + 1, lt->tm_year + 1900);
	}
	else
	{
		CopyField(run.name, sizeof(run.name), "00.00.0000");
	}
	run.skill = short(G_SkillProperty(SKILLP_ACSReturn));
	int kills = 0, totalkills = 0, secrets = 0, totalsecrets = 0, time = 0;
	for (const OneLevel &l : LevelData)
	{
		kills += l.killcount;
		totalkills += l.totalkills;
		secrets += l.secretcount;
		totalsecrets += l.totalsecrets;
		time += l.leveltime;
	}
	snprintf(run.info, sizeof(run.info), "%4d/%4d, %3d/%3d, %2d", kills, totalkills, secrets, totalsecrets,
		int(LevelData.Size()));
	run.timeneeded = time;
	for (const OneLevel &l : LevelData)
	{
		FLevelStatistics lev;
		FString up = l.Levelname;
		up.ToUpper();
		CopyField(lev.name, sizeof(lev.name), up.GetChars());
		snprintf(lev.info, sizeof(lev.info), "%4d/%4d, %3d/%3d", l.killcount, l.totalkills, l.secretcount,
			l.totalsecrets);
		lev.timeneeded = l.leveltime;
		run.levelstats.Push(lev);
	}
	ep->stats.Push(run);
	SaveStatistics(statfile);
}

void STAT_Write(FILE *file)
{
	FPNGChunkArchive arc(file, STAT_ID);
	int count = int(LevelData.Size());
	FString startmap = StartEpisode != nullptr ? StartEpisode->map : FString();
	arc << count << startmap;
	for (OneLevel &l : LevelData)
	{
		arc << l.totalkills << l.killcount << l.totalsecrets << l.secretcount << l.leveltime;
		arc.WriteName(l.Levelname);
	}
}

void STAT_Read(PNGHandle *png)
{
	unsigned len = M_FindPNGChunk(png, STAT_ID);
	if (len == 0)
	{
		return;
	}
	FPNGChunkArchive arc(png->File->GetFile(), STAT_ID, len);
	int count;
	FString startmap;
	arc << count << startmap;
	StartEpisode = nullptr;
	for (FEpisode &ep : AllEpisodes)
	{
		if (ep.map.CompareNoCase(startmap) == 0)
		{
			StartEpisode = &ep;
			break;
		}
	}
	if (count < 0)
	{
		I_Error("The savegame's statistics claim %d levels\n", count);
	}
	// Entries are added as the data holds them, so a damaged count ends at the chunk's end.
	LevelData.Clear();
	for (int i = 0; i < count; ++i)
	{
		OneLevel l;
		arc << l.totalkills << l.killcount << l.totalsecrets << l.secretcount << l.leveltime;
		const char *name = arc.ReadName();
		CopyField(l.Levelname, sizeof(l.Levelname), name != nullptr ? name : "");
		LevelData.Push(l);
	}
}

FString GetStatString()
{
	FString out;
	for (const OneLevel &l : LevelData)
	{
		int minutes = l.leveltime / 2100;
		out.AppendFormat("Level %s - Kills: %d/%d - Secrets: %d/%d - Time: %d:%02d\n", l.Levelname, l.killcount,
			l.totalkills, l.secretcount, l.totalsecrets, minutes, l.leveltime / 35 - minutes * 60);
	}
	return out;
}

CCMD(printstats)
{
	StoreLevelStats();
	Printf("%s", GetStatString().GetChars());
}

CCMD(finishgame)
{
	Net_WriteByte(DEM_ENDGAME);
}

namespace
{

class Stat_statistics : public FStat
{
public:
	Stat_statistics() : FStat("statistics") {}
	FString GetStats() override
	{
		StoreLevelStats();
		return GetStatString();
	}
};

Stat_statistics StatStatistics;

}
