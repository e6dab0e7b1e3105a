// Loading a map's simple scripts from its header lump: an ini-like text with a [scripts] section
// that holds the script text and a [level info] section of key = value settings. A map whose
// header is empty takes the same text from the lump QSGLOBAL.

#include <string.h>
#include <strings.h>
#include <vector>

#include "t_load.h"
#include "t_script.h"
#include "actor.h"
#include "g_level.h"
#include "gi.h"
#include <stdint.h>
#include "s_sound.h"
#include "p_setup.h"
#include "r_sky.h"
#include "sc_man.h"
#include "textures.h"
#include "w_wad.h"
#include "xlat.h"
#include "dobject.h"
#include "gamedataoptions.h"
#include "qstring.h"
#include "tarray.h"

// Reads the header text of one map; a temporary of T_LoadScripts.
class VOzirirLoader
{
	enum
	{
		READ_SCRIPTS,
		READ_LEVEL_INFO,
		READ_NOTHING,
	};

	int readState = READ_NOTHING;
	int drownFlag = -1;
	bool hasScripts = false;
	bool ignoreRest = false;

	void ParseInfoCmd(char *line, FString &scriptsrc);

public:
	bool ParseInfo(MapData *map);
};

// The text after the first "=" of the line, cut at the first "//"; empty when there is no "=".
static FString ValueAfterEquals(const char *line, bool skipBlanks)
{
	const char *eq = strchr(line, '=');
	if (eq == nullptr)
	{
		return FString();
	}
	eq++;
	if (skipBlanks)
	{
		while (*eq == ' ' || *eq == '\t')
		{
			eq++;
		}
	}
	const char *comment = strstr(eq, "//");
	return comment != nullptr ? FString(eq, comment - eq) : FString(eq);
}

void VOzirirLoader::ParseInfoCmd(char *line, FString &scriptsrc)
{
	for (char *p = line; *p != '\0'; p++)
	{
		if ((signed char)*p < 32)
		{
			*p = ' ';
		}
	}

	if (readState != READ_SCRIPTS)
	{
		size_t len = strlen(line);
		while (len > 0 && line[len - 1] == ' ')
		{
			line[--len] = '\0';
		}
		while (*line == ' ')
		{
			line++;
		}
		if (*line == '\0' || !strncmp(line, "//", 2) || *line == '#' || *line == ';')
		{
			return;
		}
	}

	if (*line == '[')
	{
		if (!strncasecmp(line, "[scripts", 8))
		{
			readState = READ_SCRIPTS;
			hasScripts = true;
		}
		else if (!strncasecmp(line, "[level info", 11))
		{
			readState = READ_LEVEL_INFO;
		}
		return;
	}

	if (readState == READ_SCRIPTS)
	{
		scriptsrc << line << "\n";
		return;
	}
	if (readState != READ_LEVEL_INFO)
	{
		return;
	}

	FScanner sc;
	sc.OpenMem("LEVELINFO", line, int(strlen(line)));
	sc.SetCMode(true);
	if (!sc.GetString())
	{
		return;
	}
	if (sc.Compare("levelname"))
	{
		level.LevelName = ValueAfterEquals(line, true);
	}
	else if (sc.Compare("partime"))
	{
		sc.MustGetStringName("=");
		sc.MustGetNumber();
		level.partime = sc.IntValue;
	}
	else if (sc.Compare("music"))
	{
		sc.MustGetStringName("=");
		sc.MustGetString();
		if (!QS_ChangeMusic(sc.TokenText))
		{
			S_ChangeMusic(level.Music.GetChars(), level.musicorder, true, false);
		}
	}
	else if (sc.Compare("skyname"))
	{
		sc.MustGetStringName("=");
		sc.MustGetString();
		FTextureID sky = TexMan.GetTexture(sc.TokenText, 1, 6);
		level.skytexture1 = level.skytexture2 = sky;
		sky1texture = sky2texture = sky;
		R_InitSkyMap();
	}
	else if (sc.Compare("interpic"))
	{
		sc.MustGetStringName("=");
		sc.MustGetString();
		if (level.info != nullptr)
		{
			level.info->ExitPic = sc.TokenText;
		}
	}
	else if (sc.Compare("gravity"))
	{
		sc.MustGetStringName("=");
		sc.MustGetNumber();
		level.gravity = float(sc.IntValue * 8.0);
	}
	else if (sc.Compare("nextlevel"))
	{
		sc.MustGetStringName("=");
		sc.MustGetString();
		level.NextMap = sc.TokenText;
	}
	else if (sc.Compare("nextsecret"))
	{
		sc.MustGetStringName("=");
		sc.MustGetString();
		level.NextSecretMap = sc.TokenText;
	}
	else if (sc.Compare("drown"))
	{
		sc.MustGetStringName("=");
		sc.MustGetNumber();
		drownFlag = sc.IntValue != 0;
	}
	else if (sc.Compare("ignore"))
	{
		sc.MustGetStringName("=");
		sc.MustGetNumber();
		ignoreRest = sc.IntValue != 0;
	}
	else if (sc.Compare("consolecmd"))
	{
		QS_EmulateCmd(ValueAfterEquals(line, false).GetChars());
	}
}

bool VOzirirLoader::ParseInfo(MapData *map)
{
	ignoreRest = false;

	FString text;
	bool fromGlobal = false;
	int size = map != nullptr ? int(map->Size(0)) : 0;
	if (size > 0)
	{
		std::vector<char> data(size);
		map->Read(0, &data[0], size);
		text = FString(&data[0], size_t(size));
	}
	if (text.IsEmpty())
	{
		int lump = Wads.CheckNumForName("QSGLOBAL");
		if (lump < 0)
		{
			return false;
		}
		FMemLump data = Wads.ReadLump(lump);
		text = FString((const char *)data.GetMem(), size_t(Wads.LumpLength(lump)));
		fromGlobal = true;
		if (text.IsEmpty())
		{
			return false;
		}
	}

	// A NUL inside the data ends the text, as it would any text lump.
	size_t len = strlen(text.GetChars());
	std::vector<char> buffer(len + 3);
	memcpy(&buffer[0], text.GetChars(), len);
	buffer[len] = '\n';
	buffer[len + 1] = '\r';
	buffer[len + 2] = '\0';

	readState = READ_NOTHING;
	drownFlag = -1;
	hasScripts = false;

	FString scriptsrc;
	char *linestart = &buffer[0];
	for (char *p = linestart; *p != '\0'; p++)
	{
		if (*p != '\n')
		{
			continue;
		}
		*p = '\0';
		if (p > linestart && p[-1] == '\r')
		{
			p[-1] = ' ';
		}
		if (!ignoreRest)
		{
			ParseInfoCmd(linestart, scriptsrc);
		}
		linestart = p + 1;
	}

	if (hasScripts)
	{
		DQuindleThinker *th = new DQuindleThinker;
		th->levelScript->SetText(scriptsrc.GetChars(), scriptsrc.Len());

		if (drownFlag == -1)
		{
			drownFlag = level.maptype == MAPTYPE_TOLM ? (fromGlobal ? 1 : 0) : 1;
		}
		if (drownFlag == 0)
		{
			level.airsupply = 0;
		}
		FQsOptions *opt = level.info != nullptr ? level.info->GetOptData<FQsOptions>("quindlescript", false) : nullptr;
		if (opt != nullptr)
		{
			th->noCheckPosition = opt->noCheckPosition;
		}
	}
	return hasScripts;
}

void T_LoadScripts(MapData *map)
{
	T_Init();
	// A restart frees the classes of the definitions and the next game may define others, while
	// the global script lives on: the thing-type table must name the classes of this game.
	T_InitActorTypes();
	VOzirirLoader loader;
	bool hasScripts = loader.ParseInfo(map);

	// Maps of the first two games that use line type 270 or 272 for starting scripts: the two
	// translations trade places so the one that starts scripts is on the type such maps use.
	if ((gameinfo.gametype == GAME_Tolm || gameinfo.gametype == GAME_Umbrane) && level.info != nullptr &&
		level.info->Translator.IsEmpty() && level.maptype == MAPTYPE_TOLM && SimpleLineTranslations.Size() >= 273)
	{
		int check = hasScripts ? 270 : 272;
		if (SimpleLineTranslations[check].special == 158)
		{
			FLineTrans t = SimpleLineTranslations[270];
			SimpleLineTranslations[270] = SimpleLineTranslations[272];
			SimpleLineTranslations[272] = t;
		}
	}
}

void T_AddSpawnedThing(AActor *actor)
{
	DQuindleThinker *th = DQuindleThinker::ActiveThinker;
	if (th != nullptr)
	{
		th->spawnedThings.Push(actor);
	}
}
