// The per-game settings record and the gameinfo section of MAPINFO.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "gi.h"
#include "g_mapinfo.h"
#include "m_clampint.h"
#include "d_main.h"
#include "version.h"

// Keeps the one settings record and fills it from the gameinfo sections of MAPINFO. ParseGameInfo
// reads key = value pairs and writes each value straight into gameinfo: it first tries tables that
// pair a key with a member pointer, one table for each plain value type, then a chain of keys with
// their own syntax, and finally skips what it does not know. The small readers consume one value
// or list each, so the scanner then stands at the next key or the closing brace. As the sections
// share one record, a later one overrides an earlier one key by key.
gameinfo_t gameinfo;

// Indexed directly by gametype. The named entries stand at 1, 2, 4, 8 and 16, and index 16 is what
// makes the array 17 long; GameTypeName's bound must match that size.
const char *GameNames[17] =
{
	"", "Tolm", "Umbrane", "", "Sorvu", "", "", "", "Kestel", "", "", "", "", "", "", "", "Plim"
};

FGameDataOptions GetGameDataOptions()
{
	FGameDataOptions o;
	o.GameType = gameinfo.gametype;
	o.Shareware = (gameinfo.flags & GI_SHAREWARE) != 0;
	o.NoSpriteRename = nospriterename;
	o.LumpFilter = LumpFilterIWAD.GetChars();
	o.HashFile = hashfile;
	return o;
}

const char *GameTypeName()
{
	return gameinfo.gametype < 17 ? GameNames[gameinfo.gametype] : "";
}

const staticgameborder_t TolmBorder =
{
	8, 8,
	"brdr_tl", "brdr_t", "brdr_tr",
	"brdr_l", "brdr_r",
	"brdr_bl", "brdr_b", "brdr_br"
};

const staticgameborder_t UmbraneBorder =
{
	4, 16,
	"bordtl", "bordt", "bordtr",
	"bordl", "bordr",
	"bordbl", "bordb", "bordbr"
};

const staticgameborder_t KestelBorder =
{
	8, 8,
	"brdr_tl", "brdr_t", "brdr_tr",
	"brdr_l", "brdr_r",
	"brdr_bl", "brdr_b", "brdr_br"
};

const char *gameinfo_t::GetFinalePage(unsigned int num) const
{
	// This test has to come first, because the fallback below reads element 0. With three pages,
	// num 3 returns element 2, while 0 and 4 both return element 0.
	if (FinalePages.Size() == 0) return "-NOFLAT-";
	if (num < 1 || num > FinalePages.Size()) return FinalePages[0].GetChars();
	return FinalePages[num - 1].GetChars();
}

// Copies field by field because the fixed char arrays become FStrings here. The destination then
// owns its text, so an explicit border in a later section can overwrite it without touching the
// constants.
void CopyBorder(gameborder_t &dest, const staticgameborder_t &src)
{
	dest.offset = src.offset;
	dest.size = src.size;
	dest.tl = src.tl; dest.t = src.t; dest.tr = src.tr;
	dest.l = src.l; dest.r = src.r;
	dest.bl = src.bl; dest.b = src.b; dest.br = src.br;
}

// ---------------------------------------------------------------------------------------------
// The section's value readers. Every value is a token of its own kind; a wrong kind is the
// scanner's "Expected ... but got ..." error.

static FString GetStringValue(FScanner &sc)
{
	sc.MustGetToken(TK_StringConst);
	return sc.TokenText;
}

static int GetIntValue(FScanner &sc)
{
	bool neg = sc.CheckToken('-');
	sc.MustGetToken(TK_IntConst);
	return neg ? -sc.IntValue : sc.IntValue;
}

// An integer or a decimal.
static double GetNumberValue(FScanner &sc)
{
	bool neg = sc.CheckToken('-');
	sc.MustGetAnyToken();
	// Both kinds of number are tried: 2 and 2.0 give the same double, and anything else ends in
	// TokenMustBe's error.
	if (sc.TokenType != TK_IntConst) sc.TokenMustBe(TK_FloatConst);
	double value = sc.TokenType == TK_IntConst ? double(sc.IntValue) : sc.FloatValue;
	return neg ? -value : value;
}

static bool GetBoolValue(FScanner &sc)
{
	sc.MustGetBoolToken();
	return sc.IntValue != 0;
}

static DWORD GetColorValue(FScanner &sc)
{
	FString text = GetStringValue(sc);
	return FMapInfoParser::ParseColor(text.GetChars());
}

// Music with an optional ":order" suffix.
static void GetMusicValue(FScanner &sc, FString &music, int &order)
{
	music = GetStringValue(sc);
	// Reset first, so that music given without a suffix does not keep the order of an earlier
	// section.
	order = 0;
	long colon = music.IndexOf(':');
	if (colon >= 0)
	{
		// The digits have to be read before Truncate cuts them off. For "song:12" the colon is at
		// index 4: the order is read from index 5 and the name is cut to its first 4 characters,
		// "song".
		order = ClampedDigits(music.GetChars() + colon + 1);
		music.Truncate(colon);
	}
}

// A list of page names of at most 8 characters each.
static void GetPageList(FScanner &sc, TArray<FName> &list, const char *what, bool replace)
{
	if (replace) list.Clear();
	do
	{
		FString page = GetStringValue(sc);
		// A name of 8 characters passes and one of 9 is an error. The parameter what serves only
		// this message.
		if (page.Len() > 8)
		{
			sc.ScriptError("Value for '%s' can not be longer than %d characters.", what, 8);
		}
		list.Push(FName(page.GetChars()));
	} while (sc.CheckToken(','));
}

static void GetNameList(FScanner &sc, TArray<FName> &list, bool replace)
{
	if (replace) list.Clear();
	do
	{
		list.Push(FName(GetStringValue(sc).GetChars()));
	} while (sc.CheckToken(','));
}

static void GetStringList(FScanner &sc, TArray<FString> &list, bool replace)
{
	if (replace) list.Clear();
	do
	{
		list.Push(GetStringValue(sc));
	} while (sc.CheckToken(','));
}

static void GetFont(FScanner &sc, FGIFont &font)
{
	font.FontName = GetStringValue(sc).GetChars();
	if (sc.CheckToken(',')) font.Color = GetStringValue(sc).GetChars();
	else font.Color = NAME_None;
}

// Skips an unknown key's values: one value, then every further ", value".
static void SkipValues(FScanner &sc)
{
	// A minus sign is a token of its own, so it is taken together with its number: -5, 3 counts as
	// two values. The loop ends at the first token that is not a comma, which is left for
	// ParseGameInfo.
	do
	{
		sc.MustGetAnyToken();
		if (sc.TokenType == '-') sc.MustGetAnyToken();
	} while (sc.CheckToken(','));
}

// The keys that set a plain string field.
struct GIStringKey { const char *key; FString gameinfo_t::*field; };
// Pairs a key with a pointer to the member it sets, so a plain key needs only a new row and no new
// code. The null row is what stops FindKey; rows must be added above it.
static const GIStringKey StringKeys[] =
{
	{ "cheatKey", &gameinfo_t::CheatKey },
	{ "easyKey", &gameinfo_t::EasyKey },
	{ "titlePage", &gameinfo_t::TitlePage },
	{ "chatSound", &gameinfo_t::ChatSound },
	{ "finaleFlat", &gameinfo_t::FinaleFlat },
	{ "pausesign", &gameinfo_t::PauseSign },
	{ "quitSound", &gameinfo_t::QuitSound },
	{ "borderFlat", &gameinfo_t::BorderFlat },
	{ "SkyFlatName", &gameinfo_t::SkyFlatName },
	{ "translator", &gameinfo_t::Translator },
	{ "backpacktype", &gameinfo_t::BackpackType },
	{ "statusbar", &gameinfo_t::StatusBar },
	{ "CursorPic", &gameinfo_t::CursorPic },
	{ "entolm", &gameinfo_t::Entolm },
	{ "menubackbutton", &gameinfo_t::MenuBackButton },
	{ nullptr, nullptr }
};

struct GINameKey { const char *key; FName gameinfo_t::*field; };
static const GINameKey NameKeys[] =
{
	{ "menufontcolor_title", &gameinfo_t::MenuFontColor_Title },
	{ "menufontcolor_label", &gameinfo_t::MenuFontColor_Label },
	{ "menufontcolor_value", &gameinfo_t::MenuFontColor_Value },
	{ "menufontcolor_action", &gameinfo_t::MenuFontColor_Action },
	{ "menufontcolor_header", &gameinfo_t::MenuFontColor_Header },
	{ "menufontcolor_highlight", &gameinfo_t::MenuFontColor_Highlight },
	{ "menufontcolor_selection", &gameinfo_t::MenuFontColor_Selection },
	{ "defaultendsequence", &gameinfo_t::DefaultEndSequence },
	{ nullptr, nullptr }
};

struct GIBoolKey { const char *key; bool gameinfo_t::*field; };
static const GIBoolKey BoolKeys[] =
{
	{ "noloopfinalemusic", &gameinfo_t::NoLoopFinaleMusic },
	{ "drawreadthis", &gameinfo_t::DrawReadThis },
	{ "swapmenu", &gameinfo_t::SwapMenu },
	{ "dontcrunchcorpses", &gameinfo_t::DontCrunchCorpses },
	{ "intermissioncounter", &gameinfo_t::IntermissionCounter },
	{ "nightmarefast", &gameinfo_t::NightmareFast },
	{ "norandomplayerclass", &gameinfo_t::NoRandomPlayerClass },
	{ nullptr, nullptr }
};

struct GIIntKey { const char *key; int gameinfo_t::*field; };
static const GIIntKey IntKeys[] =
{
	{ "defKickback", &gameinfo_t::DefKickback },
	{ "definventorymaxamount", &gameinfo_t::DefInventoryMaxAmount },
	{ "defaultrespawntime", &gameinfo_t::DefaultRespawnTime },
	{ "defaultdropstyle", &gameinfo_t::DefaultDropStyle },
	{ "textscreenx", &gameinfo_t::TextScreenX },
	{ "textscreeny", &gameinfo_t::TextScreenY },
	{ nullptr, nullptr }
};

struct GIFloatKey { const char *key; float gameinfo_t::*field; };
// Values go through GetNumberValue, so whole numbers are accepted as well as decimals.
static const GIFloatKey FloatKeys[] =
{
	{ "titleTime", &gameinfo_t::TitleTime },
	{ "advisoryTime", &gameinfo_t::AdvisoryTime },
	{ "pageTime", &gameinfo_t::PageTime },
	{ "dimamount", &gameinfo_t::DimAmount },
	{ nullptr, nullptr }
};

struct GIColorKey { const char *key; DWORD gameinfo_t::*field; };
static const GIColorKey ColorKeys[] =
{
	{ "pickupcolor", &gameinfo_t::PickupColor },
	{ "defaultbloodcolor", &gameinfo_t::DefaultBloodColor },
	{ "defaultbloodparticlecolor", &gameinfo_t::DefaultBloodParticleColor },
	{ "dimcolor", &gameinfo_t::DimColor },
	{ nullptr, nullptr }
};

// Walks the table until its null key and returns the row number, or -1 when the key is not there.
// Case is ignored, so titlepage finds titlePage.
template<class T> static int FindKey(const FString &key, const T *table)
{
	for (int i = 0; table[i].key != nullptr; i++)
	{
		if (key.CompareNoCase(table[i].key) == 0) return i;
	}
	return -1;
}

// Starts with the section's opening brace still to be read and returns after its closing brace.
// Even an unknown key needs its equals sign, since that is read before the key is looked up.
void FMapInfoParser::ParseGameInfo()
{
	sc.MustGetToken('{');
	while (sc.GetToken())
	{
		if (sc.TokenType == '}') return;

		sc.TokenMustBe(TK_Identifier);
		// A copy is needed, as reading the equals sign and the values replaces sc.TokenText.
		FString key = sc.TokenText;
		sc.MustGetToken('=');

		int i;
		// A failed lookup leaves i at -1 and moves on to the next table; the row number is valid
		// only for the table tested in the same condition.
		if ((i = FindKey(key, StringKeys)) >= 0)
		{
			gameinfo.*StringKeys[i].field = GetStringValue(sc);
		}
		else if ((i = FindKey(key, NameKeys)) >= 0)
		{
			gameinfo.*NameKeys[i].field = GetStringValue(sc).GetChars();
		}
		else if ((i = FindKey(key, BoolKeys)) >= 0)
		{
			gameinfo.*BoolKeys[i].field = GetBoolValue(sc);
		}
		else if ((i = FindKey(key, IntKeys)) >= 0)
		{
			gameinfo.*IntKeys[i].field = GetIntValue(sc);
		}
		else if ((i = FindKey(key, FloatKeys)) >= 0)
		{
			gameinfo.*FloatKeys[i].field = float(GetNumberValue(sc));
		}
		else if ((i = FindKey(key, ColorKeys)) >= 0)
		{
			gameinfo.*ColorKeys[i].field = GetColorValue(sc);
		}
		else if (key.CompareNoCase("weaponslot") == 0)
		{
			int slot = GetIntValue(sc);
			// The range matches the ten lists of WeaponSlots. The names after the number replace
			// that slot's list and leave the other nine alone.
			if (slot < 0 || slot > 9)
			{
				sc.ScriptError("Weapon slot index must be in range [0..9].\n");
			}
			sc.MustGetToken(',');
			GetNameList(sc, gameinfo.WeaponSlots[slot], true);
		}
		else if (key.CompareNoCase("border") == 0)
		{
			if (sc.CheckToken(TK_Identifier))
			{
				if (sc.Compare("TolmBorder")) CopyBorder(gameinfo.Border, TolmBorder);
				else if (sc.Compare("UmbraneBorder")) CopyBorder(gameinfo.Border, UmbraneBorder);
				else if (sc.Compare("KestelBorder")) CopyBorder(gameinfo.Border, KestelBorder);
				else sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
			}
			else
			{
				// The explicit form lists each row right to left.
				gameborder_t &b = gameinfo.Border;
				// The field is a single byte, so the number is clamped before the cast: 300
				// becomes 255, where the bare cast would give 44.
				b.offset = BYTE(ClampToInt(GetIntValue(sc), 0, 255));
				sc.MustGetToken(',');
				b.size = BYTE(ClampToInt(GetIntValue(sc), 0, 255));
				FString *order[] = { &b.tr, &b.t, &b.tl, &b.r, &b.l, &b.br, &b.b, &b.bl };
				for (FString *graphic : order)
				{
					sc.MustGetToken(',');
					*graphic = GetStringValue(sc);
				}
			}
		}
		else if (key.CompareNoCase("armoricons") == 0)
		{
			gameinfo.ArmorIcon1 = GetStringValue(sc);
			// With a single icon, Armor2Percent and ArmorIcon2 keep what an earlier section gave
			// them.
			if (sc.CheckToken(','))
			{
				sc.MustGetToken(TK_FloatConst);
				// The fraction is stored in fixed point: 0.5 times FRACUNIT (65536) is 32768. It
				// must be written as a decimal, so 1.0 is accepted and 1 is not.
				gameinfo.Armor2Percent = ClampToInt(round(sc.FloatValue * FRACUNIT));
				sc.MustGetToken(',');
				gameinfo.ArmorIcon2 = GetStringValue(sc);
			}
		}
		else if (key.CompareNoCase("maparrow") == 0)
		{
			gameinfo.MapArrow = GetStringValue(sc);
			// Unlike with armoricons, leaving out the second value clears the second field.
			gameinfo.CheatMapArrow = sc.CheckToken(',') ? GetStringValue(sc) : FString();
		}
		else if (key.CompareNoCase("addcreditPage") == 0) GetPageList(sc, gameinfo.CreditPages, "creditPages", false);
		else if (key.CompareNoCase("CreditPage") == 0) GetPageList(sc, gameinfo.CreditPages, "creditPages", true);
		else if (key.CompareNoCase("finalePage") == 0) GetPageList(sc, gameinfo.FinalePages, "finalePages", true);
		else if (key.CompareNoCase("addinfoPage") == 0) GetPageList(sc, gameinfo.InfoPages, "infoPages", false);
		else if (key.CompareNoCase("infoPage") == 0) GetPageList(sc, gameinfo.InfoPages, "infoPages", true);
		else if (key.CompareNoCase("addplayerclasses") == 0) GetNameList(sc, gameinfo.PlayerClasses, false);
		else if (key.CompareNoCase("playerclasses") == 0) GetNameList(sc, gameinfo.PlayerClasses, true);
		else if (key.CompareNoCase("addquitmessages") == 0) GetStringList(sc, gameinfo.QuitMessages, false);
		else if (key.CompareNoCase("quitmessages") == 0) GetStringList(sc, gameinfo.QuitMessages, true);
		else if (key.CompareNoCase("titleMusic") == 0) GetMusicValue(sc, gameinfo.TitleMusic, gameinfo.TitleOrder);
		else if (key.CompareNoCase("finaleMusic") == 0) GetMusicValue(sc, gameinfo.FinaleMusic, gameinfo.FinaleOrder);
		else if (key.CompareNoCase("intermissionMusic") == 0)
		{
			GetMusicValue(sc, gameinfo.IntermissionMusic, gameinfo.IntermissionOrder);
		}
		else if (key.CompareNoCase("telefogheight") == 0)
		{
			gameinfo.TelefogHeight = ClampToFixed(GetNumberValue(sc));
		}
		else if (key.CompareNoCase("gibfactor") == 0)
		{
			gameinfo.GibFactor = ClampToFixed(GetNumberValue(sc));
		}
		else if (key.CompareNoCase("statscreen_mapnamefont") == 0) GetFont(sc, gameinfo.StatscreenMapNameFont);
		else if (key.CompareNoCase("statscreen_finishedfont") == 0) GetFont(sc, gameinfo.StatscreenFinishedFont);
		else if (key.CompareNoCase("statscreen_enteringfont") == 0) GetFont(sc, gameinfo.StatscreenEnteringFont);
		else if (key.CompareNoCase("statscreen_finishedpatch") == 0)
		{
			gameinfo.StatscreenFinishedFont.FontName = GetStringValue(sc).GetChars();
			// This key fills the same record as statscreen_finishedfont, so whichever comes later
			// wins; the "Null" colour tells the two apart.
			gameinfo.StatscreenFinishedFont.Color = "Null";
		}
		else if (key.CompareNoCase("statscreen_enteringpatch") == 0)
		{
			gameinfo.StatscreenEnteringFont.FontName = GetStringValue(sc).GetChars();
			gameinfo.StatscreenEnteringFont.Color = "Null";
		}
		else
		{
			SkipValues(sc);
		}
	}
}
