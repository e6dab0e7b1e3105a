// UMAPINFO: the small map information lump that add-ons for the first game carry. Its entries
// wait in Maps until the MAPINFO reader commits them into the level records, so a MAPINFO lump
// later in the load order still overrides them, and they override the MAPINFO lumps before.
#include <ctype.h>
#include <string.h>
#include <strings.h>
#include <string>
#include <unordered_map>

#include "g_mapinfo.h"
#include "intermission.h"
#include "cmdlib.h"
#include "gi.h"
#include "r_defs.h"
#include "mapdata.h"
#include "xlat.h"

struct UMapEntry
{
	FString MapName;
	FString LevelName;
	FString InterText;			// "-" clears
	FString InterTextSecret;
	TArray<FSpecialAction> BossActions;

	char levelpic[9] = "";
	char nextmap[9] = "";
	char nextsecret[9] = "";
	char music[9] = "";
	char skytexture[9] = "";
	char endpic[9] = "";
	char exitpic[9] = "";
	char enterpic[9] = "";
	char interbackdrop[9] = "FLOOR4_8";
	char intermusic[9] = "";
	int partime = 0;
	int nointermission = 0;
};

static TArray<UMapEntry> Maps;
// The position in Maps of each name (as written: a later entry replaces one of the same spelling).
static std::unordered_map<std::string, unsigned> MapsByName;

// A quoted lump name of at most 8 characters, kept in upper case.
static void ParseLumpName(FScanner &sc, char *buffer)
{
	sc.MustGetToken(TK_StringConst);
	if (strlen(sc.TokenText) > 8)
	{
		sc.ScriptError("String too long. Maximum size is 8 characters.");
	}
	size_t i = 0;
	for (; sc.TokenText[i] != 0; i++) buffer[i] = char(toupper((unsigned char)sc.TokenText[i]));
	buffer[i] = 0;
}

// "clear" (kept as "-"), or strings joined one per line.
static FString ParseMultiString(FScanner &sc)
{
	FString build;
	if (sc.CheckToken(TK_Identifier))
	{
		if (!sc.Compare("clear"))
		{
			sc.ScriptError("Either 'clear' or string constant expected");
		}
		return "-";
	}
	do
	{
		sc.MustGetToken(TK_StringConst);
		if (build.Len() > 0) build += "\n";
		build += sc.TokenText;
	} while (sc.CheckToken(','));
	return build;
}

static bool ParseBool(FScanner &sc)
{
	sc.MustGetBoolToken();
	return sc.IntValue != 0;
}

// The classic exit and door specials act without a tag; every other boss action needs one.
static bool IsTaglessSpecial(int special)
{
	return special == 11 || special == 51 || special == 52 || special == 124;
}

static void ParseBossAction(FScanner &sc, UMapEntry &mape)
{
	sc.MustGetToken(TK_Identifier);
	if (sc.Compare("clear"))
	{
		mape.BossActions.Clear();
		return;
	}
	FName classname = sc.TokenText;
	sc.MustGetToken(',');
	sc.MustGetValue(false);
	int special = sc.IntValue;
	sc.MustGetToken(',');
	sc.MustGetValue(false);
	int tag = sc.IntValue;
	// A map line holds 16 bits of each; a larger number would act as some other special or tag.
	if (special < -32768 || special > 65535 || tag < -32768 || tag > 65535)
	{
		sc.ScriptMessage("Boss action of %s: special %d or tag %d does not fit a map line; the action is left out",
			classname.GetChars(), special, tag);
		return;
	}
	if (tag == 0 && !IsTaglessSpecial(special)) return;

	// The action is a classic line special: translate it as a line of the game's binary maps.
	maplinedef_t mld = {};
	mld.special = SWORD(special);
	mld.tag = SWORD(tag);
	line_t ld;
	ld.special = 0;
	memset(ld.args, 0, sizeof(ld.args));
	P_TranslateLineDef(&ld, &mld);

	FSpecialAction action;
	action.classname = classname;
	action.special = BYTE(ld.special);
	memcpy(action.args, ld.args, sizeof(action.args));
	mape.BossActions.Push(action);
}

// Acts on the episode list at once: "clear" empties it, otherwise picture, name and key, one per
// line of the text, define the episode that starts at this map.
static void ApplyEpisode(const UMapEntry &mape, const FString &text)
{
	if (text.IsEmpty()) return;
	if (text.Compare("-") == 0)
	{
		AllEpisodes.Clear();
		return;
	}
	TArray<FString> parts;
	long start = 0;
	while (true)
	{
		long nl = text.IndexOf('\n', start);
		if (nl < 0)
		{
			parts.Push(text.Mid(start));
			break;
		}
		parts.Push(text.Mid(start, nl - start));
		start = nl + 1;
	}

	FEpisode epi;
	epi.picname = parts[0];
	if (parts.Size() > 1) epi.name = strbin1(parts[1].GetChars());
	epi.key = parts.Size() > 2 && parts[2].IsNotEmpty() ? char(tolower((unsigned char)parts[2][0])) : 0;
	epi.map = mape.MapName;
	epi.noskillmenu = false;

	for (unsigned i = 0; i < AllEpisodes.Size(); i++)
	{
		if (AllEpisodes[i].map.CompareNoCase(mape.MapName) == 0)
		{
			AllEpisodes[i] = epi;
			return;
		}
	}
	AllEpisodes.Push(epi);
}

// Skips an unknown property's values: numbers, identifiers, strings or booleans, joined by commas.
static void SkipValues(FScanner &sc)
{
	do
	{
		sc.MustGetAnyToken();
		if (sc.TokenType == '-' || sc.TokenType == '+') sc.MustGetAnyToken();
		if (sc.TokenType != TK_IntConst && sc.TokenType != TK_FloatConst && sc.TokenType != TK_Identifier &&
			sc.TokenType != TK_StringConst && sc.TokenType != TK_True && sc.TokenType != TK_False)
		{
			sc.ScriptError("Identifier or value expected");
		}
	} while (sc.CheckToken(','));
}

static void ParseMapEntry(FScanner &sc, UMapEntry &mape)
{
	sc.MustGetToken(TK_Identifier);
	mape.MapName = sc.TokenText;
	sc.MustGetToken('{');
	while (!sc.CheckToken('}'))
	{
		sc.MustGetToken(TK_Identifier);
		FString pname = sc.TokenText;
		sc.MustGetToken('=');

		if (pname.CompareNoCase("levelname") == 0)
		{
			sc.MustGetToken(TK_StringConst);
			mape.LevelName = sc.TokenText;
		}
		else if (pname.CompareNoCase("next") == 0) ParseLumpName(sc, mape.nextmap);
		else if (pname.CompareNoCase("nextsecret") == 0) ParseLumpName(sc, mape.nextsecret);
		else if (pname.CompareNoCase("levelpic") == 0) ParseLumpName(sc, mape.levelpic);
		else if (pname.CompareNoCase("skytexture") == 0) ParseLumpName(sc, mape.skytexture);
		else if (pname.CompareNoCase("music") == 0) ParseLumpName(sc, mape.music);
		else if (pname.CompareNoCase("endpic") == 0) ParseLumpName(sc, mape.endpic);
		else if (pname.CompareNoCase("endcast") == 0) strcpy(mape.endpic, ParseBool(sc) ? "$CAST" : "-");
		else if (pname.CompareNoCase("endbunny") == 0) strcpy(mape.endpic, ParseBool(sc) ? "$BUNNY" : "-");
		else if (pname.CompareNoCase("endgame") == 0) strcpy(mape.endpic, ParseBool(sc) ? "!" : "-");
		else if (pname.CompareNoCase("exitpic") == 0) ParseLumpName(sc, mape.exitpic);
		else if (pname.CompareNoCase("enterpic") == 0) ParseLumpName(sc, mape.enterpic);
		else if (pname.CompareNoCase("nointermission") == 0) mape.nointermission = ParseBool(sc);
		else if (pname.CompareNoCase("partime") == 0)
		{
			sc.MustGetValue(false);
			mape.partime = sc.IntValue;
		}
		else if (pname.CompareNoCase("intertext") == 0) mape.InterText = ParseMultiString(sc);
		else if (pname.CompareNoCase("intertextsecret") == 0) mape.InterTextSecret = ParseMultiString(sc);
		else if (pname.CompareNoCase("interbackdrop") == 0) ParseLumpName(sc, mape.interbackdrop);
		else if (pname.CompareNoCase("intermusic") == 0) ParseLumpName(sc, mape.intermusic);
		else if (pname.CompareNoCase("episode") == 0) ApplyEpisode(mape, ParseMultiString(sc));
		else if (pname.CompareNoCase("bossaction") == 0) ParseBossAction(sc, mape);
		else SkipValues(sc);
	}
}

int ParseUMapInfo(int lumpnum)
{
	// Boss actions are classic line specials, translated as the game's own maps are. A game
	// without a translator has nothing to load.
	if (gameinfo.Translator.IsNotEmpty()) P_LoadTranslator(gameinfo.Translator.GetChars());

	FScanner sc(lumpnum);
	while (sc.GetToken())
	{
		sc.TokenMustBe(TK_Map);
		UMapEntry parsed;
		ParseMapEntry(sc, parsed);

		// An ending leaves nowhere to go next; "!" only asked for that.
		if (parsed.endpic[0] != 0)
		{
			parsed.nextmap[0] = 0;
			parsed.nextsecret[0] = 0;
			if (strcmp(parsed.endpic, "!") == 0) parsed.endpic[0] = 0;
		}

		// A later entry for the same map replaces the earlier one whole.
		auto known = MapsByName.emplace(std::string(parsed.MapName.GetChars()), Maps.Size());
		if (known.second)
		{
			Maps.Push(parsed);
		}
		else
		{
			Maps[known.first->second] = parsed;
		}
	}
	return 1;
}

static FName EndSequenceForPic(const char *endpic)
{
	if (strcasecmp(endpic, "$CAST") == 0) return FName("INTER_CAST");
	if (strcasecmp(endpic, "$BUNNY") == 0) return FName("INTER_BUNNY");
	return MakeEndPic(endpic);
}

static void StoreExitText(level_info_t *info, const char *key, const FString &text, const UMapEntry &mape)
{
	FExitText &ext = info->ExitMapTexts[FName(key)];
	ext = FExitText();
	ext.musicorder = 0;
	if (text.Compare("-") == 0) return;
	ext.flags = FExitText_HasText | FExitText_HasMusic | FExitText_HasBackdrop;
	ext.text = text;
	ext.backdrop = mape.interbackdrop;
	ext.music = mape.intermusic[0] != 0 ? FString(mape.intermusic) : gameinfo.IntermissionMusic;
}

void CommitUMapinfo(level_info_t *defaults)
{
	FLevelInfoIndex levels;
	for (unsigned m = 0; m < Maps.Size(); m++)
	{
		const UMapEntry &map = Maps[m];
		level_info_t *levelinfo = levels.Find(map.MapName.GetChars());
		if (levelinfo == nullptr)
		{
			levelinfo = &wadlevelinfos[wadlevelinfos.Reserve(1)];
			*levelinfo = *defaults;
		}
		if (map.MapName.IsNotEmpty()) levelinfo->MapName = map.MapName;
		if (map.LevelName.IsNotEmpty())
		{
			levelinfo->LevelName = map.LevelName;
			levelinfo->PName = "";
		}
		if (map.levelpic[0] != 0) levelinfo->PName = map.levelpic;
		if (map.nextmap[0] != 0)
		{
			levelinfo->NextMap = map.nextmap;
		}
		else if (map.endpic[0] != 0)
		{
			FName seq = EndSequenceForPic(map.endpic);
			levelinfo->NextMap.Format("enDSeQ%04x", int(seq.GetIndex()));
		}
		if (map.nextsecret[0] != 0) levelinfo->NextSecretMap = map.nextsecret;
		if (map.music[0] != 0)
		{
			levelinfo->Music = map.music;
			levelinfo->musicorder = 0;
		}
		if (map.skytexture[0] != 0)
		{
			levelinfo->SkyPic1 = map.skytexture;
			levelinfo->skyspeed1 = 0;
			levelinfo->SkyPic2 = "";
			levelinfo->skyspeed2 = 0;
		}
		if (map.partime > 0) levelinfo->partime = map.partime;
		if (map.enterpic[0] != 0) levelinfo->EnterPic = map.enterpic;
		if (map.exitpic[0] != 0) levelinfo->ExitPic = map.exitpic;
		if (map.intermusic[0] != 0)
		{
			levelinfo->InterMusic = map.intermusic;
			levelinfo->intermusicorder = 0;
		}
		if (map.BossActions.Size() > 0)
		{
			// The map's own boss actions replace the built-in boss deaths.
			levelinfo->specialactions = map.BossActions;
			levelinfo->flags &= ~0x3F0u;
			levelinfo->flags &= ~0xF00000u;
		}
		if (map.InterText.IsNotEmpty()) StoreExitText(levelinfo, "Normal", map.InterText, map);
		if (map.InterTextSecret.IsNotEmpty()) StoreExitText(levelinfo, "Secret", map.InterTextSecret, map);
		if (map.nointermission) levelinfo->flags |= LEVEL_NOINTERMISSION;
		if (!(levelinfo->flags3 & LEVEL3_NEEDCLUSTERTEXT)) levelinfo->flags3 |= LEVEL3_NOCLUSTERTEXT;
	}
	Maps.Clear();
	Maps.ShrinkToFit();
	MapsByName.clear();
}
