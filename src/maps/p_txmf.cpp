// Reading text maps: the key/value reader, namespaces, the five block kinds and the joining of
// lines to their vertices and sides.
#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "p_txmf.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "p_terrain.h"
#include "p_lnspec.h"
#include "p_tags.h"
#include "colormaps.h"
#include "r_state.h"
#include "version.h"
#include "w_wad.h"
#include "xs_Float.h"
#include "xlat.h"
#include "c_cvars.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "mapdata.h"
#include "palentry.h"
#include "m_clampint.h"
#include "printing.h"
#include "r_defs.h"
#include "resourcefile.h"
#include "tmap.h"

// Level flags (second word) that some namespaces set: a use line whose special found no tagged
// sector still flips its switch, and the fourth game's railings can be jumped over.
static const DWORD LevelFlag2_DummySwitches = 0x400000;
static const DWORD LevelFlag2_RailingHack = 0x200000;

//==========================================================================
//
// The key/value reader
//
//==========================================================================

FName TXMFParserBase::ParseKey(bool checkblock, bool *isblock)
{
	// Reads one "key = value;" and leaves the value in the scanner for the Check functions: the
	// kind in sc.TokenType, numbers in IntValue and FloatValue, a string in lastQuotedValue. A
	// caller therefore has to take the value before the next ParseKey, which overwrites these.
	sc.MustGetString();
	// Kept apart because the tokens read next replace sc.TokenText; the messages of the Check
	// functions and the prefix tests on skill, class and user keys need the name as it was
	// written.
	lastKey = sc.TokenText;
	FName key(sc.TokenText);
	if (checkblock)
	{
		// With checkblock a brace after the name makes it a block. The brace is already taken when
		// this returns, so the caller goes straight on to the block's contents.
		if (sc.CheckToken('{'))
		{
			if (isblock != nullptr) *isblock = true;
			return key;
		}
		if (isblock != nullptr) *isblock = false;
	}
	sc.MustGetToken('=');

	// Cleared so that a value which is not a number does not leave the numbers of an earlier key
	// behind.
	sc.IntValue = 0;
	sc.FloatValue = 0;
	sc.MustGetAnyToken();
	// A sign is a token of its own: "-64" arrives as '-' and then 64. The negation goes to both
	// number fields, so it holds whether the value is read as an integer or as a float.
	if (sc.TokenType == '+' || sc.TokenType == '-')
	{
		bool negate = sc.TokenType == '-';
		sc.MustGetAnyToken();
		if (sc.TokenType != TK_IntConst && sc.TokenType != TK_FloatConst)
		{
			// The message does not end the key. The token keeps its own type, and the Check
			// function called on it deals with the mismatch.
			sc.ScriptMessage("Numeric constant expected");
		}
		if (negate)
		{
			sc.IntValue = -sc.IntValue;
			sc.FloatValue = -sc.FloatValue;
		}
	}
	if (sc.TokenType == TK_StringConst)
	{
		// Copied here because fetching the semicolon below replaces the scanner's token text.
		lastQuotedValue = sc.TokenText;
	}
	// Reading the semicolon changes sc.TokenType, so the type of the value is saved across it and
	// put back; without that every Check function would see ';' and refuse the value.
	int type = sc.TokenType;
	sc.MustGetToken(';');
	sc.TokenType = type;
	return key;
}

// Reads the value ParseKey left as an integer. A float is not truncated: "special = 1.5" gives the
// message and 0, and loading goes on.
int TXMFParserBase::CheckInt(const char *key)
{
	if (sc.TokenType != TK_IntConst)
	{
		sc.ScriptMessage("Integer value expected for key '%s'", key);
		return 0;
	}
	return sc.IntValue;
}

// Takes integer constants too, so "x = 64;" and "x = 64.0;" give the same number. Other kinds give
// the message and 0.
double TXMFParserBase::CheckFloat(const char *key)
{
	if (sc.TokenType == TK_IntConst)
	{
		return sc.IntValue;
	}
	if (sc.TokenType != TK_FloatConst)
	{
		sc.ScriptMessage("Floating point value expected for key '%s'", key);
		return 0;
	}
	return sc.FloatValue;
}

// Fixed point from a double, saturated: a value beyond the range would otherwise wrap in the
// conversion.
static fixed_t ToFixed(double v)
{
	return ClampToFixedRounded(v);
}

// A 16-bit field from an integer value: past either end it stops there instead of wrapping round
// to an unrelated number (a thing type of 65537 would otherwise be the first player's start).
static int Clamp16(int v)
{
	return ClampToInt(v, -32768, 32767);
}

// Whole map units as fixed point, saturated at the ends of the range.
static fixed_t WholeUnits(int v)
{
	// Clamping to 16 bits before the multiplication keeps the product inside 32 bits: 32767 *
	// 65536 is 2147418112, and -32768 * 65536 is exactly the lowest int. A height of 40000 becomes
	// 32767 units.
	return Clamp16(v) * FRACUNIT;
}

// The classic line record the translator reads, for a special and a tag given in a text map. Each
// field is 16 bits: a number that fits them read either signed or unsigned keeps its bits, as the
// binary maps store it; past that it saturates instead of wrapping into another special or tag.
static maplinedef_t ClassicLine(int special, int tag)
{
	// For example 40000 is stored as -25536, the same 16 bits, and -5 stays -5, while 70000 stops
	// at 65535, which is stored as -1. The other fields of the record, its flags among them, stay
	// 0.
	maplinedef_t mld = {};
	mld.special = SWORD(WORD(ClampToInt(special, -32768, 65535)));
	mld.tag = SWORD(WORD(ClampToInt(tag, -32768, 65535)));
	return mld;
}

// Accepts what CheckFloat accepts and saturates the result, so a coordinate of 40000 ends at the
// edge of the fixed-point range instead of wrapping to a negative one.
fixed_t TXMFParserBase::CheckFixed(const char *key)
{
	return ToFixed(CheckFloat(key));
}

// Turns degrees into a binary angle, in which a full turn is 2 to the power 32 and 90 degrees is 2
// to the power 30.
angle_t TXMFParserBase::CheckAngle(const char *key)
{
	double v = CheckFloat(key) * (double(1 << 30) / 90.0);
	// An infinite angle (a constant past the range of a double) has no direction and reads as 0;
	// whole turns beyond 32 bits change nothing. Either way the conversion stays defined.
	if (!isfinite(v)) return 0;
	v = fmod(v, 4294967296.0);
	// fmod keeps the sign, so v lies strictly between minus and plus one full turn here. Going
	// through int64_t and then uint32_t wraps negative angles round: -90 becomes -0x40000000 and
	// then 0xC0000000, which is 270 degrees.
	return angle_t(uint32_t(int64_t(v)));
}

// Accepts just the words true and false. A number such as 1 gives the message and counts as false.
bool TXMFParserBase::CheckBool(const char *key)
{
	if (sc.TokenType == TK_True) return true;
	if (sc.TokenType == TK_False) return false;
	sc.ScriptMessage("Boolean value expected for key '%s'", key);
	return false;
}

// The pointer leads into lastQuotedValue, so it holds until the next string value is parsed.
// Callers use it at once or copy it into an FString or FName.
const char *TXMFParserBase::CheckString(const char *key)
{
	if (sc.TokenType != TK_StringConst)
	{
		sc.ScriptMessage("String value expected for key '%s'", key);
	}
	return lastQuotedValue.GetChars();
}

// Passes over something ParseTextMap does not know, whose name has just been read. It may be a
// block or a plain assignment, and what follows the name decides which.
void TXMFParserBase::Skip()
{
	if (developer)
	{
		sc.ScriptMessage("Ignoring unknown TXMF key \"%s\".", sc.TokenText);
	}
	if (sc.CheckToken('{'))
	{
		// The opening brace is already taken, so the depth starts at 1. Braces inside the block
		// raise and lower it, and the skip ends at the brace that brings it back to 0.
		int level = 1;
		while (sc.GetToken())
		{
			if (sc.TokenType == '}')
			{
				if (--level == 0) return;
			}
			else if (sc.TokenType == '{')
			{
				++level;
			}
		}
		// Getting here means the text ran out before the braces were balanced, so there is no next
		// block to go on with.
		sc.ScriptError("Unexpected end of text map in a skipped block");
	}
	sc.MustGetToken('=');
	// Reads up to and including the semicolon, however many tokens the value has; a signed number
	// has two.
	do
	{
		sc.MustGetAnyToken();
	} while (sc.TokenType != ';');
}

//==========================================================================
//
// Special sets
//
//==========================================================================

bool P_IsACSSpecial(int special)
{
	// Decides whether a name given as arg0str may replace the first argument. The range test
	// relies on the numbering of the ACS specials, with ACS_ExecuteAlways tested on its own.
	return (special >= ACS_Execute && special <= ACS_LockedExecuteDoor) || special == ACS_ExecuteAlways;
}

// The counterpart for arg1str: the thing specials whose second argument may be given as a name. It
// too relies on a run of consecutive numbers, plus three single specials.
bool P_IsThingSpecial(int special)
{
	return (special >= Thing_Projectile && special <= Thing_SpawnNoFog) || special == Thing_SpawnFacing ||
		special == Thing_ProjectileIntercept || special == Thing_ProjectileAimed;
}

namespace
{

// Both ends belong to the range, so a single number is written twice, as in { 120, 120 }.
struct SpecialRange { int lo, hi; };

// The line specials the third game knows; others are dropped in its namespace.
const SpecialRange SorvuLineSpecials[] =
{
	{ 0, 8 }, { 10, 13 }, { 20, 32 }, { 35, 36 }, { 40, 46 }, { 60, 75 }, { 80, 83 }, { 90, 96 },
	{ 100, 103 }, { 109, 116 }, { 120, 120 }, { 129, 138 }, { 140, 140 },
};

// The sector specials the third game knows.
const SpecialRange SorvuSectorSpecials[] =
{
	{ 0, 4 }, { 26, 27 }, { 40, 51 }, { 188, 204 },
};

// The table's length is taken from its type, so a range can be added without touching a count.
// Line special 9 falls between { 0, 8 } and { 10, 13 } and is refused; 0 is in both tables, so
// having no special passes.
template<size_t N>
bool InRanges(const SpecialRange (&ranges)[N], int value)
{
	for (const SpecialRange &r : ranges)
	{
		if (value >= r.lo && value <= r.hi) return true;
	}
	return false;
}

// Per-vertex heights of one vertex block.
enum
{
	// These bits record which heights the block gave, so that a given height of 0 can be told from
	// one that was left out.
	VertexData_ZCeiling = 1,
	VertexData_ZFloor = 2,
};

// A limit of 4194304 top-level entries per map, unknown ones included. It bounds how far the block
// lists can grow and keeps their counts well inside an int.
const int MaxTextMapBlocks = 1 << 22;

// The keys the block readers know.
enum EBlockKey
{
	K_Unknown = -1,
	// The order matters twice. It must match BlockKeyNames entry by entry, and the runs Arg0 to
	// Arg4, Floorplane_a to _d and Ceilingplane_a to _d must stay consecutive, because the readers
	// subtract the first of a run to get an array index.
	K_Id, K_X, K_Y, K_Height, K_Angle, K_Type, K_Special, K_Arg0, K_Arg1, K_Arg2, K_Arg3, K_Arg4,
	K_Arg0Str, K_Arg1Str, K_Ambush, K_Dormant, K_Single, K_Coop, K_Dm, K_Translucent, K_Invisible,
	K_Friend, K_Kestelally, K_Standing, K_Countsecret, K_Floatbobphase, K_Conversation, K_Gravity,
	K_Health, K_Score, K_Pitch, K_Roll, K_Scale, K_ScaleX, K_ScaleY, K_Alpha, K_FillColor,
	K_Renderstyle, K_V1, K_V2, K_Sidefront, K_Sideback, K_Blocking, K_Blockmonsters, K_Twosided,
	K_Dontpegtop, K_Dontpegbottom, K_Secret, K_Blocksound, K_Dontdraw, K_Mapped, K_Jumpover,
	K_Blockfloaters, K_Transparent, K_Passuse, K_Repeatspecial, K_Playercross, K_Playeruse,
	K_Monstercross, K_Impact, K_Playerpush, K_Missilecross, K_Monsteruse, K_Monsterpush,
	K_Playeruseback, K_Anycross, K_MoreIds, K_Monsteractivate, K_Blockplayers, K_Blockeverything,
	K_Zoneboundary, K_Clipmidtex, K_Wrapmidtex, K_Midtex3d, K_Checkswitchrange, K_Firstsideonly,
	K_Blockprojectiles, K_Blockuse, K_Blocksight, K_Blockhitscan, K_Midtex3dimpassible, K_Locknumber,
	K_Offsetx, K_Offsety, K_Texturetop, K_Texturebottom, K_Texturemiddle, K_Sector, K_Offsetx_top,
	K_Offsety_top, K_Offsetx_mid, K_Offsety_mid, K_Offsetx_bottom, K_Offsety_bottom, K_Scalex_top,
	K_Scaley_top, K_Scalex_mid, K_Scaley_mid, K_Scalex_bottom, K_Scaley_bottom, K_Light,
	K_Lightabsolute, K_Nodecals, K_Nofakecontrast, K_Smoothlighting, K_Lightfog, K_Heightfloor,
	K_Heightceiling, K_Lightlevel, K_Texturefloor, K_Textureceiling, K_Xpanningfloor, K_Ypanningfloor,
	K_Xpanningceiling, K_Ypanningceiling, K_Xscalefloor, K_Yscalefloor, K_Xscaleceiling,
	K_Yscaleceiling, K_Rotationfloor, K_Rotationceiling, K_Lightfloor, K_Lightceiling,
	K_Lightfloorabsolute, K_Lightceilingabsolute, K_Alphafloor, K_Alphaceiling, K_Renderstylefloor,
	K_Renderstyleceiling, K_Lightcolor, K_Fadecolor, K_Desaturation, K_SoundSequence, K_Silent,
	K_Nofallingdamage, K_Dropactors, K_NoRespawn, K_Damageterraineffect, K_Damagehazard, K_Waterzone,
	K_Hidden, K_Floorplane_a, K_Floorplane_b, K_Floorplane_c, K_Floorplane_d, K_Ceilingplane_a,
	K_Ceilingplane_b, K_Ceilingplane_c, K_Ceilingplane_d, K_Damageamount, K_Damagetype,
	K_Damageinterval, K_Leakiness, K_Floorterrain, K_Ceilingterrain, K_ZCeiling, K_ZFloor,
	// Sizes the name table, so it has to stay last.
	NumBlockKeys
};

// KeyOf takes a name's position here as its EBlockKey value. A surplus name does not compile, but
// a missing one leaves a null pointer at the end, and a misplaced one silently gives a key the
// meaning of its neighbour.
const char *const BlockKeyNames[NumBlockKeys] =
{
	"Id", "X", "Y", "Height", "Angle", "Type", "Special", "Arg0", "Arg1", "Arg2", "Arg3", "Arg4",
	"Arg0Str", "Arg1Str", "Ambush", "Dormant", "Single", "Coop", "Dm", "Translucent", "Invisible",
	"Friend", "Kestelally", "Standing", "Countsecret", "Floatbobphase", "Conversation", "Gravity",
	"Health", "Score", "Pitch", "Roll", "Scale", "ScaleX", "ScaleY", "Alpha", "FillColor",
	"Renderstyle", "V1", "V2", "Sidefront", "Sideback", "Blocking", "Blockmonsters", "Twosided",
	"Dontpegtop", "Dontpegbottom", "Secret", "Blocksound", "Dontdraw", "Mapped", "Jumpover",
	"Blockfloaters", "Transparent", "Passuse", "Repeatspecial", "Playercross", "Playeruse",
	"Monstercross", "Impact", "Playerpush", "Missilecross", "Monsteruse", "Monsterpush",
	"Playeruseback", "Anycross", "MoreIds", "Monsteractivate", "Blockplayers", "Blockeverything",
	"Zoneboundary", "Clipmidtex", "Wrapmidtex", "Midtex3d", "Checkswitchrange", "Firstsideonly",
	"Blockprojectiles", "Blockuse", "Blocksight", "Blockhitscan", "Midtex3dimpassible", "Locknumber",
	"Offsetx", "Offsety", "Texturetop", "Texturebottom", "Texturemiddle", "Sector", "Offsetx_top",
	"Offsety_top", "Offsetx_mid", "Offsety_mid", "Offsetx_bottom", "Offsety_bottom", "Scalex_top",
	"Scaley_top", "Scalex_mid", "Scaley_mid", "Scalex_bottom", "Scaley_bottom", "Light",
	"Lightabsolute", "Nodecals", "Nofakecontrast", "Smoothlighting", "Lightfog", "Heightfloor",
	"Heightceiling", "Lightlevel", "Texturefloor", "Textureceiling", "Xpanningfloor", "Ypanningfloor",
	"Xpanningceiling", "Ypanningceiling", "Xscalefloor", "Yscalefloor", "Xscaleceiling",
	"Yscaleceiling", "Rotationfloor", "Rotationceiling", "Lightfloor", "Lightceiling",
	"Lightfloorabsolute", "Lightceilingabsolute", "Alphafloor", "Alphaceiling", "Renderstylefloor",
	"Renderstyleceiling", "Lightcolor", "Fadecolor", "Desaturation", "SoundSequence", "Silent",
	"Nofallingdamage", "Dropactors", "NoRespawn", "Damageterraineffect", "Damagehazard", "Waterzone",
	"Hidden", "Floorplane_a", "Floorplane_b", "Floorplane_c", "Floorplane_d", "Ceilingplane_a",
	"Ceilingplane_b", "Ceilingplane_c", "Ceilingplane_d", "Damageamount", "Damagetype",
	"Damageinterval", "Leakiness", "Floorterrain", "Ceilingterrain", "ZCeiling", "ZFloor",
};

// The key of a block by its name, compared as a name so that letter case does not matter.
int KeyOf(FName key)
{
	// Built on the first call and shared by later parsers. It maps the index of a name to its
	// EBlockKey value, which lets the block readers switch on an integer.
	static TMap<int, int> keys;
	if (keys.CountUsed() == 0)
	{
		for (int i = 0; i < NumBlockKeys; i++)
		{
			keys[FName(BlockKeyNames[i]).GetIndex()] = i;
		}
	}
	int *k = keys.CheckKey(key.GetIndex());
	// A name outside the table answers K_Unknown, which sends the block readers to their default
	// case; there they look at skill, class and user keys where the block has them.
	return k != nullptr ? *k : K_Unknown;
}

//==========================================================================
//
// The text map reader
//
//==========================================================================

class TXMFParser : public TXMFParserBase
{
	// Whether the map's specials are classic numbers that go through the translator. Set by
	// ReadNamespace and read by the thing, line and sector readers.
	bool translatedSpecials = true;
	bool extendedSides = false;
	// Whether sectors start with SECF_FLOORDROP, as the namespace asks; the dropactors key is read
	// after this default is in place.
	bool floorDropDefault = false;

	// The lines in block order. Their vertex and side pointers hold plain numbers until
	// ProcessLineDefs resolves them, so they must not be dereferenced before that.
	std::vector<line_t> lineList;	// line_t is over-aligned: not a TArray
	// The sides in block order, with a sector number in the sector pointer. A line's side number
	// indexes this list, not the final sides array.
	TArray<side_t> sideList;
	// Runs parallel to sideList: the texture names of a side wait here until its line and sector
	// are known.
	TArray<intmapsidedef_t> sideTextureList;
	std::vector<sector_t> sectorList;	// sector_t is over-aligned: not a TArray
	TArray<vertex_t> vertexList;
	// Runs parallel to vertexList, one entry per vertex even when the block gives no heights.
	TArray<vertexdata_t> vertexDataList;
	// Line IDs by the line's position among the linedef blocks; filed under the final line
	// numbers once zero-length lines are gone.
	TArray<std::pair<int, int>> lineIds;

	// Holders for P_LevelSectorColormap, which fills each on first use, so sectors without colours
	// of their own share one of two colormaps.
	FDynamicColormap *outsideFogColormap = nullptr;
	FDynamicColormap *normalColormap = nullptr;
	// Belongs to the caller and is counted into while sectors and sides are read, so it must
	// outlive the parser.
	FMissingTextureTracker &missingTextures;

	// Tells whether the map's namespace is among those in mask. The readers consume a key before
	// they ask, so a key foreign to the namespace is passed over without upsetting the parse.
	bool Reads(int mask) const { return (namespaceMask & mask) != 0; }
	bool IsUserKey(FName key) const
	{
		// The comparison covers the five characters of the prefix and ignores case.
		return (namespaceMask & (NS_Mirsk | NS_MirskTranslated)) && strncasecmp(key.GetChars(), "user_", 5) == 0;
	}
	void AddUserKey(FName key, int kind, int index);
	void AddMoreIds(const FString &text, bool sector, int index);
	void ReadNamespace();
	void ParseThing(FMapThing *th);
	void ParseLinedef(line_t *ld, int index);
	void ParseSidedef(side_t *sd, intmapsidedef_t *sdt, int index);
	void ParseSector(sector_t *sec, int index);
	void ParseVertex(vertex_t *vt, vertexdata_t *vd);
	void ReadPlane(secplane_t &plane, const double *values, int given, bool ceiling, fixed_t texz, int index);
	void ProcessLineDefs();

public:
	explicit TXMFParser(FMissingTextureTracker &missing) : missingTextures(missing) {}
	void ParseTextMap(MapData *map);
};

// Files a custom key under the kind and the block number of its owner. A key given twice in one
// block keeps one entry, and the later value wins.
void TXMFParser::AddUserKey(FName key, int kind, int index)
{
	FTXMFKeys &keys = P_TXMFKeysOf(kind, index);
	FTXMFKey *slot = nullptr;
	for (unsigned i = 0; i < keys.Size(); i++)
	{
		if (keys[i].Key == key)
		{
			slot = &keys[i];
			break;
		}
	}
	if (slot == nullptr)
	{
		FTXMFKey fresh;
		fresh.Key = key;
		// The pointer is taken from the index Push returns, after the push, because growing the
		// array may move its entries.
		slot = &keys[keys.Push(fresh)];
	}
	// The kind of the token decides the kind of the stored value; true and false are kept as the
	// integers 1 and 0.
	switch (sc.TokenType)
	{
	case TK_IntConst: *slot = sc.IntValue; break;
	case TK_FloatConst: *slot = sc.FloatValue; break;
	case TK_True: *slot = 1; break;
	case TK_False: *slot = 0; break;
	case TK_StringConst: *slot = lastQuotedValue; break;
	default: *slot = FString(sc.TokenText); break;
	}
	// A new key goes to the end of the list, so whatever order the list had can no longer be
	// relied on.
	keys.MarkUnsorted();
}

// Further tags or IDs written as numbers in one text; 0 adds nothing.
void TXMFParser::AddMoreIds(const FString &text, bool sector, int index)
{
	// A text of "5 0 12" adds 5 and 12. Reading stops at the first thing that is not a number.
	FScanner ids;
	ids.OpenString("tagstring", text);
	while (ids.CheckValue(false))
	{
		if (ids.IntValue == 0) continue;
		// A sector's block number is already its final number, so its tags go straight into the
		// tag manager. Line IDs have to wait, since removing zero-length lines can still shift the
		// line numbers.
		if (sector) tagManager.AddSectorTag(index, ids.IntValue);
		else lineIds.Push(std::make_pair(index, ids.IntValue));
	}
}

// Sets up what the block readers depend on: the namespace bit, the special translator and the
// defaults of the level. It therefore has to run before the first block is read.
void TXMFParser::ReadNamespace()
{
	// One row per namespace: its name and bit, whether its specials are translated and by which
	// lump, then whether it sets the dummy switch flag, the railing flag and the floor drop
	// default. The fallback below addresses rows by position, so their order counts.
	static const struct { const char *name; int bit; bool translated; const char *xlat; bool switches; bool railing; bool floordrop; } spaces[] =
	{
		{ "Tolm", NS_Tolm, true, "xlat/tolm_base.txt", true, false, true },
		{ "Umbrane", NS_Umbrane, true, "xlat/umbrane_base.txt", true, false, true },
		{ "Sorvu", NS_Sorvu, false, nullptr, false, false, false },
		{ "Kestel", NS_Kestel, true, "xlat/kestel_base.txt", true, true, true },
		{ "Mirsk", NS_Mirsk, false, nullptr, false, false, false },
		{ "MirskTranslated", NS_MirskTranslated, true, nullptr, true, false, false },
		{ "Pellam", NS_Pellam, false, nullptr, false, false, false },
	};

	if (!sc.CheckString("namespace"))
	{
		Printf("Map does not define a namespace.\n");
		// The settings made at the start of ParseTextMap then stay in force, and no translator is
		// loaded here.
		return;
	}
	sc.MustGetToken('=');
	sc.MustGetAnyToken();
	mapNamespace = FName(sc.TokenText);
	int found = -1;
	for (unsigned i = 0; i < countof(spaces); i++)
	{
		if (mapNamespace == FName(spaces[i].name))
		{
			found = int(i);
			break;
		}
	}
	bool fallback = found < 0;
	if (fallback)
	{
		Printf("Unknown namespace %s. Using defaults for %s\n", mapNamespace.GetChars(), GameTypeName());
		switch (gameinfo.gametype)
		{
		// The numbers are rows of the table above: 1 is Umbrane, 2 Sorvu, 3 Kestel, and other
		// games take row 0, Tolm.
		case GAME_Umbrane: found = 1; break;
		case GAME_Sorvu: found = 2; break;
		case GAME_Kestel: found = 3; break;
		default: found = 0; break;
		}
	}
	namespaceMask = spaces[found].bit;
	translatedSpecials = spaces[found].translated;
	// MirskTranslated has translated specials but names no lump, so for it no translator is loaded
	// at this point.
	if (spaces[found].xlat != nullptr)
	{
		P_LoadTranslator(spaces[found].xlat);
	}
	// An unknown namespace borrows the bit and the translator of the running game, but not the
	// level flags or the floor drop default; those need the namespace to be named.
	if (!fallback)
	{
		if (spaces[found].switches) level.flags2 |= LevelFlag2_DummySwitches;
		if (spaces[found].railing) level.flags2 |= LevelFlag2_RailingHack;
		floorDropDefault = spaces[found].floordrop;
	}
	sc.MustGetToken(';');
}

//==========================================================================
//
// Things
//
//==========================================================================

void TXMFParser::ParseThing(FMapThing *th)
{
	// Names given as arguments are held back until the block ends: keys may come in any order, and
	// whether a name applies depends on the special.
	FString arg0str, arg1str;
	bool hasarg0 = false, hasarg1 = false;

	memset((void *)th, 0, sizeof(*th));
	// Values that must not start at the zero memset leaves. Alpha and the float bob phase start
	// negative, and render style 14 is not among the numbers of the style table below, so a value
	// the block never gave stays recognisable.
	th->gravity = FRACUNIT;
	th->alpha = -1;
	th->RenderStyle = 14;
	th->health = 1;
	th->FloatbobPhase = -1;

	sc.MustGetToken('{');
	while (!sc.CheckToken('}'))
	{
		FName key = ParseKey();
		// Points into lastKey, which ParseKey sets anew for every key, so it has to be fetched
		// again on each turn.
		const char *k = lastKey.GetChars();
		switch (KeyOf(key))
		{
		case K_Id: th->thingid = CheckInt(k); break;
		case K_X: th->x = CheckFixed(k); break;
		case K_Y: th->y = CheckFixed(k); break;
		case K_Height: th->z = CheckFixed(k); break;
		case K_Angle: th->angle = short(Clamp16(CheckInt(k))); break;
		case K_Type:
		{
			th->EdNum = short(Clamp16(CheckInt(k)));
			// Looked up with the clamped number, so info and EdNum agree. A type the table does
			// not hold leaves info null, and the thing is still kept.
			FTolmEdEntry *entry = TolmEdMap.CheckKey(th->EdNum);
			th->info = entry;
			break;
		}
		case K_Special: if (Reads(0x74)) th->special = CheckInt(k); break;
		case K_Arg0: case K_Arg1: case K_Arg2: case K_Arg3: case K_Arg4:
			// The distance from K_Arg0 is the argument's index, 0 to 4.
			if (Reads(0x74)) th->args[KeyOf(key) - K_Arg0] = CheckInt(k);
			break;
		case K_Arg0Str: if (Reads(0x10)) { arg0str = CheckString(k); hasarg0 = true; } break;
		case K_Arg1Str: if (Reads(0x10)) { arg1str = CheckString(k); hasarg1 = true; } break;
		case K_Ambush: Flag(th->flags, MTF_AMBUSH, k); break;
		case K_Dormant: if (Reads(0x74)) Flag(th->flags, MTF_DORMANT, k); break;
		case K_Single: Flag(th->flags, MTF_SINGLE, k); break;
		case K_Coop: Flag(th->flags, MTF_COOPERATIVE, k); break;
		case K_Dm: Flag(th->flags, MTF_DEATHMATCH, k); break;
		case K_Translucent: if (Reads(0x78)) Flag(th->flags, MTF_SHADOW, k); break;
		case K_Invisible: if (Reads(0x78)) Flag(th->flags, MTF_ALTSHADOW, k); break;
		case K_Friend: if (Reads(0x71)) Flag(th->flags, MTF_FRIENDLY, k); break;
		case K_Kestelally: if (Reads(0x78)) Flag(th->flags, MTF_FRIENDLY, k); break;
		case K_Standing: if (Reads(0x78)) Flag(th->flags, MTF_STANDSTILL, k); break;
		case K_Countsecret: if (Reads(0x70)) Flag(th->flags, MTF_SECRET, k); break;
		case K_Floatbobphase: if (Reads(0x30)) th->FloatbobPhase = CheckInt(k); break;
		case K_Conversation: if (Reads(0x30)) th->Conversation = CheckInt(k); break;
		case K_Gravity: if (Reads(0x30)) th->gravity = CheckFixed(k); break;
		case K_Health: th->health = CheckInt(k); break;
		case K_Score: th->score = CheckInt(k); break;
		case K_Pitch: th->pitch = short(Clamp16(CheckInt(k))); break;
		case K_Roll: th->roll = short(Clamp16(CheckInt(k))); break;
		case K_Scale: th->scaleX = th->scaleY = CheckFixed(k); break;
		case K_ScaleX: th->scaleX = CheckFixed(k); break;
		case K_ScaleY: th->scaleY = CheckFixed(k); break;
		case K_Alpha: th->alpha = CheckFixed(k); break;
		case K_FillColor: th->fillcolor = CheckInt(k); break;
		case K_Renderstyle:
		{
			// Some numbers have two names, such as Add and Additive. A name that is not listed
			// leaves the default of 14 and gives no message.
			static const struct { const char *name; int style; } styles[] =
			{
				{ "None", 0 }, { "", 0 }, { "Normal", 1 }, { "Fuzzy", 2 }, { "SoulTrans", 3 },
				{ "OptFuzzy", 4 }, { "Stencil", 5 }, { "Translucent", 6 }, { "Add", 7 },
				{ "Additive", 7 }, { "Shaded", 8 }, { "TranslucentStencil", 9 }, { "Shadow", 10 },
				{ "Subtract", 11 }, { "Subtractive", 11 }, { "AddStencil", 12 }, { "AddShaded", 13 },
			};
			FName style = CheckString(k);
			for (auto &s : styles)
			{
				if (style == FName(s.name))
				{
					th->RenderStyle = s.style;
					break;
				}
			}
			break;
		}
		default:
			if (strncasecmp(k, "skill", 5) == 0 || strncasecmp(k, "class", 5) == 0)
			{
				bool isclass = tolower(k[0]) == 'c';
				char *end;
				long n = strtol(k + 5, &end, 10);
				// Accepts a whole number from 1 to 16 directly after the word: "skill3" selects
				// bit 2, value 4. "skill" without digits fails because end has not moved,
				// "skill3x" because text is left over, and "skill17" because of the range.
				if (*end == 0 && end != k + 5 && n >= 1 && n <= 16 && (!isclass || Reads(0x74)))
				{
					if (isclass) Flag(th->ClassFilter, 1 << (n - 1), k);
					else Flag(th->SkillFilter, 1 << (n - 1), k);
				}
			}
			else if (IsUserKey(key))
			{
				// Custom values of a thing are integers and go into one list shared by the things
				// of the map. ParseTextMap records where this thing's run starts and closes it.
				FMapThingUserData ud;
				ud.Property = key;
				ud.Value = CheckInt(k);
				MapThingsUserData.Push(ud);
			}
			break;
		}
	}

	// A name is stored as the negative of its index, which keeps it apart from a positive number:
	// the name with index 300 becomes -300. With a special that does not take a name here, the
	// string is ignored and the numeric argument stays.
	if (hasarg0 && (th->special == 0 || P_IsACSSpecial(th->special)))
	{
		th->args[0] = -FName(arg0str).GetIndex();
	}
	if (hasarg1 && (th->special == 0 || P_IsThingSpecial(th->special)))
	{
		th->args[1] = -FName(arg1str).GetIndex();
	}
	if (namespaceMask == NS_MirskTranslated)
	{
		if (th->special != 0)
		{
			// The translator works on lines, so the thing's special and first argument go through
			// a temporary line, the argument serving as its tag. The special and arguments that
			// come out replace the thing's own.
			maplinedef_t mld = ClassicLine(th->special, th->args[0]);
			line_t ld = {};
			P_TranslateLineDef(&ld, &mld);
			th->special = ld.special;
			memcpy(th->args, ld.args, sizeof(ld.args));
		}
	}
	else if (translatedSpecials)
	{
		// In the remaining translated namespaces things carry no special, so whatever the keys or
		// the argument names put there is dropped.
		th->special = 0;
		memset(th->args, 0, sizeof(th->args));
	}
}

//==========================================================================
//
// Lines
//
//==========================================================================

void TXMFParser::ParseLinedef(line_t *ld, int index)
{
	// These three are noted while reading and applied after the block, because they act on the
	// final alpha and activation, which other keys or the translator may still set.
	bool passuse = false, translucent75 = false, translucent25 = false;
	bool hasarg0 = false, hasarg1 = false;
	FString arg0str, arg1str, moreids;

	memset((void *)ld, 0, sizeof(*ld));
	ld->Alpha = FRACUNIT;
	ld->sidedef[0] = ld->sidedef[1] = nullptr;
	// The level's settings are the starting flags; the line's own keys are read on top of them.
	if (level.flags2 & LEVEL2_CLIPMIDTEX) ld->flags |= ML_CLIP_MIDTEX;
	if (level.flags2 & LEVEL2_WRAPMIDTEX) ld->flags |= ML_WRAP_MIDTEX;
	if (level.flags2 & LEVEL2_CHECKSWITCHRANGE) ld->flags |= ML_CHECKSWITCHRANGE;
	// Until the lines are joined, the vertex slots hold vertex numbers and the side slots side
	// numbers plus one.
	intptr_t v1 = -1, v2 = -1, front = 0, back = 0;

	// The keys that only the namespaces with untranslated specials read.
	const int plain = NS_Sorvu | NS_Mirsk | NS_Pellam;

	sc.MustGetToken('{');
	while (!sc.CheckToken('}'))
	{
		FName key = ParseKey();
		const char *k = lastKey.GetChars();
		switch (KeyOf(key))
		{
		case K_Id:
		{
			int id = CheckInt(k);
			// Recorded under the block number. An ID of -1 may enter this list, but AddLineID
			// drops it later.
			lineIds.Push(std::make_pair(index, id));
			break;
		}
		case K_V1: v1 = CheckInt(k); break;
		case K_V2: v2 = CheckInt(k); break;
		// Widened before the addition, so the largest int does not overflow where pointers have 64
		// bits. Side 0 is held as 1, and -1 becomes 0, which means no side.
		case K_Sidefront: front = intptr_t(CheckInt(k)) + 1; break;
		case K_Sideback: back = intptr_t(CheckInt(k)) + 1; break;
		case K_Special:
			ld->special = CheckInt(k);
			if (namespaceMask == NS_Sorvu && !InRanges(SorvuLineSpecials, ld->special))
			{
				ld->special = 0;
			}
			break;
		case K_Arg0: case K_Arg1: case K_Arg2: case K_Arg3: case K_Arg4:
			// Read in every namespace, because in the translated ones the first argument carries
			// the line's tag, which ClassicLine needs below.
			ld->args[KeyOf(key) - K_Arg0] = CheckInt(k);
			break;
		case K_Arg0Str: if (Reads(0x10)) { arg0str = CheckString(k); hasarg0 = true; } break;
		case K_Arg1Str: if (Reads(0x10)) { arg1str = CheckString(k); hasarg1 = true; } break;
		case K_Blocking: Flag(ld->flags, ML_BLOCKING, k); break;
		case K_Blockmonsters: Flag(ld->flags, ML_BLOCKMONSTERS, k); break;
		case K_Twosided: Flag(ld->flags, ML_TWOSIDED, k); break;
		case K_Dontpegtop: Flag(ld->flags, ML_DONTPEGTOP, k); break;
		case K_Dontpegbottom: Flag(ld->flags, ML_DONTPEGBOTTOM, k); break;
		case K_Secret: Flag(ld->flags, ML_SECRET, k); break;
		case K_Blocksound: Flag(ld->flags, ML_SOUNDBLOCK, k); break;
		case K_Dontdraw: Flag(ld->flags, ML_DONTDRAW, k); break;
		case K_Mapped: Flag(ld->flags, ML_MAPPED, k); break;
		case K_Jumpover: if (Reads(0x78)) Flag(ld->flags, ML_RAILING, k); break;
		case K_Blockfloaters: if (Reads(0x78)) Flag(ld->flags, ML_BLOCK_FLOATERS, k); break;
		case K_Translucent: if (Reads(0x78)) translucent75 = CheckBool(k); break;
		case K_Transparent: if (Reads(0x78)) translucent25 = CheckBool(k); break;
		case K_Passuse: if (Reads(0x71)) passuse = CheckBool(k); break;
		// This key and the activation keys down to playeruseback are read just where specials are
		// not translated; elsewhere the translator decides how a line is triggered.
		case K_Repeatspecial: if (Reads(plain)) Flag(ld->flags, ML_REPEAT_SPECIAL, k); break;
		case K_Playercross: if (Reads(plain)) Flag(ld->activation, SPAC_Cross, k); break;
		case K_Playeruse: if (Reads(plain)) Flag(ld->activation, SPAC_Use, k); break;
		case K_Monstercross: if (Reads(plain)) Flag(ld->activation, SPAC_MCross, k); break;
		case K_Impact: if (Reads(plain)) Flag(ld->activation, SPAC_Impact, k); break;
		case K_Playerpush: if (Reads(plain)) Flag(ld->activation, SPAC_Push, k); break;
		case K_Missilecross: if (Reads(plain)) Flag(ld->activation, SPAC_PCross, k); break;
		case K_Monsteruse: if (Reads(plain)) Flag(ld->activation, SPAC_MUse, k); break;
		case K_Monsterpush: if (Reads(plain)) Flag(ld->activation, SPAC_MPush, k); break;
		case K_Playeruseback: if (Reads(plain)) Flag(ld->activation, SPAC_UseBack, k); break;
		case K_Anycross: if (Reads(0x70)) Flag(ld->activation, SPAC_AnyCross, k); break;
		case K_Alpha: if (Reads(0x70)) ld->Alpha = CheckFixed(k); break;
		case K_MoreIds: if (Reads(0x70)) moreids = CheckString(k); break;
		case K_Monsteractivate: if (Reads(0x70)) Flag(ld->flags, ML_MONSTERSCANACTIVATE, k); break;
		case K_Blockplayers: if (Reads(0x70)) Flag(ld->flags, ML_BLOCK_PLAYERS, k); break;
		case K_Blockeverything: if (Reads(0x70)) Flag(ld->flags, ML_BLOCKEVERYTHING, k); break;
		case K_Zoneboundary: if (Reads(0x70)) Flag(ld->flags, ML_ZONEBOUNDARY, k); break;
		case K_Clipmidtex: if (Reads(0x70)) Flag(ld->flags, ML_CLIP_MIDTEX, k); break;
		case K_Wrapmidtex: if (Reads(0x70)) Flag(ld->flags, ML_WRAP_MIDTEX, k); break;
		case K_Midtex3d: if (Reads(0x70)) Flag(ld->flags, ML_3DMIDTEX, k); break;
		case K_Checkswitchrange: if (Reads(0x70)) Flag(ld->flags, ML_CHECKSWITCHRANGE, k); break;
		case K_Firstsideonly: if (Reads(0x70)) Flag(ld->flags, ML_FIRSTSIDEONLY, k); break;
		case K_Blockprojectiles: if (Reads(0x70)) Flag(ld->flags, ML_BLOCKPROJECTILE, k); break;
		case K_Blockuse: if (Reads(0x70)) Flag(ld->flags, ML_BLOCKUSE, k); break;
		case K_Blocksight: if (Reads(0x70)) Flag(ld->flags, ML_BLOCKSIGHT, k); break;
		case K_Blockhitscan: if (Reads(0x70)) Flag(ld->flags, ML_BLOCKHITSCAN, k); break;
		case K_Midtex3dimpassible: if (Reads(0x70)) Flag(ld->flags, ML_3DMIDTEX_IMPASS, k); break;
		case K_Locknumber: if (Reads(0x70)) ld->locknumber = CheckInt(k); break;
		case K_Renderstyle:
			if (Reads(0x70))
			{
				const char *style = CheckString(k);
				// Translucent is the state without the flag, so naming it also undoes an earlier
				// "add" in the same block.
				if (strcasecmp(style, "translucent") == 0) ld->flags &= ~ML_ADDTRANS;
				else if (strcasecmp(style, "add") == 0) ld->flags |= ML_ADDTRANS;
				else sc.ScriptMessage("Unknown value \"%s\" for 'renderstyle'\n", style);
			}
			break;
		default:
			if (IsUserKey(key)) AddUserKey(key, TXMF_Line, index);
			break;
		}
	}

	if (moreids.IsNotEmpty())
	{
		AddMoreIds(moreids, false, index);
	}
	if (translatedSpecials)
	{
		// The translator fills in the line from the classic record, whose flags are 0, so the
		// flags read from the block are saved first. Afterwards they return, joined by just the
		// three flags that a classic special can imply.
		DWORD saved = ld->flags;
		maplinedef_t mld = ClassicLine(ld->special, ld->args[0]);
		P_TranslateLineDef(ld, &mld);
		ld->flags = saved | (ld->flags & (ML_MONSTERSCANACTIVATE | ML_REPEAT_SPECIAL | ML_FIRSTSIDEONLY));
	}
	// Done after translation, so that a use activation that came from the translator is turned
	// into use-through as well.
	if (passuse && (ld->activation & SPAC_Use))
	{
		ld->activation = (ld->activation & ~SPAC_Use) | SPAC_UseThrough;
	}
	// Applies while alpha still has its default, so an alpha key with another value wins. With
	// both keys set the first gives 49152, three quarters of 65536, and the second test then
	// fails.
	if (translucent75 && ld->Alpha == FRACUNIT)
	{
		ld->Alpha = FRACUNIT * 3 / 4;
	}
	if (translucent25 && ld->Alpha == FRACUNIT)
	{
		ld->Alpha = FRACUNIT / 4;
	}
	if (front == 0)
	{
		Printf("Line %d has no first side.\n", index);
		// Stands for side 0, since slots hold the number plus one. ParseTextMap refuses a map
		// without sides, so this reference can be resolved later.
		front = 1;
	}
	// Tested against the special after translation and written after it, so the translator cannot
	// overwrite the name.
	if (hasarg0 && (ld->special == 0 || P_IsACSSpecial(ld->special)))
	{
		ld->args[0] = -FName(arg0str).GetIndex();
	}
	if (hasarg1 && (ld->special == 0 || P_IsThingSpecial(ld->special)))
	{
		ld->args[1] = -FName(arg1str).GetIndex();
	}
	if ((ld->flags & ML_3DMIDTEX_IMPASS) && !(ld->flags & ML_3DMIDTEX))
	{
		// Just a notice; the flag stays on the line.
		Printf("Line %d has midtex3dimpassible without midtex3d.\n", index);
	}
	// Plain numbers in pointer fields: vertex numbers as given, side numbers plus one.
	// ProcessLineDefs checks them and puts real pointers in their place.
	ld->v1 = (vertex_t *)v1;
	ld->v2 = (vertex_t *)v2;
	ld->sidedef[0] = (side_t *)front;
	ld->sidedef[1] = (side_t *)back;
}

//==========================================================================
//
// Sides
//
//==========================================================================

void TXMFParser::ParseSidedef(side_t *sd, intmapsidedef_t *sdt, int index)
{
	// The offsets for the whole side are held until the block ends and then added to each part.
	// With offsetx 8 and offsetx_top 2.5 the top part ends at 10.5 and the other two at 8,
	// whichever key came first.
	fixed_t texofs[2] = { 0, 0 };

	memset((void *)sd, 0, sizeof(*sd));
	// A dash is the usual map notation for no texture, so parts the block does not name stay
	// without one.
	sdt->toptexture = "-";
	sdt->midtexture = "-";
	sdt->bottomtexture = "-";
	// memset left the scales at 0, and a part without a scale key has to be drawn at its normal
	// size of 1.0.
	for (int i = 0; i < 3; i++)
	{
		sd->SetTextureXScale(i, FRACUNIT);
		sd->SetTextureYScale(i, FRACUNIT);
	}
	// Copying the side into the level array keeps this number, so the final side still leads back
	// to its block, under which its custom keys are filed.
	sd->Index = index;
	// A side that names no sector refers to sector 0.
	intptr_t sector = 0;

	sc.MustGetToken('{');
	while (!sc.CheckToken('}'))
	{
		FName key = ParseKey();
		const char *k = lastKey.GetChars();
		switch (KeyOf(key))
		{
		case K_Offsetx: texofs[0] = WholeUnits(CheckInt(k)); break;
		case K_Offsety: texofs[1] = WholeUnits(CheckInt(k)); break;
		case K_Texturetop: sdt->toptexture = CheckString(k); break;
		case K_Texturebottom: sdt->bottomtexture = CheckString(k); break;
		case K_Texturemiddle: sdt->midtexture = CheckString(k); break;
		case K_Sector: sector = CheckInt(k); break;
		case K_Offsetx_top: if (Reads(0x70)) sd->SetTextureXOffset(side_t::top, CheckFixed(k)); break;
		case K_Offsety_top: if (Reads(0x70)) sd->SetTextureYOffset(side_t::top, CheckFixed(k)); break;
		case K_Offsetx_mid: if (Reads(0x70)) sd->SetTextureXOffset(side_t::mid, CheckFixed(k)); break;
		case K_Offsety_mid: if (Reads(0x70)) sd->SetTextureYOffset(side_t::mid, CheckFixed(k)); break;
		case K_Offsetx_bottom: if (Reads(0x70)) sd->SetTextureXOffset(side_t::bottom, CheckFixed(k)); break;
		case K_Offsety_bottom: if (Reads(0x70)) sd->SetTextureYOffset(side_t::bottom, CheckFixed(k)); break;
		case K_Scalex_top: if (Reads(0x70)) sd->SetTextureXScale(side_t::top, CheckFixed(k)); break;
		case K_Scaley_top: if (Reads(0x70)) sd->SetTextureYScale(side_t::top, CheckFixed(k)); break;
		case K_Scalex_mid: if (Reads(0x70)) sd->SetTextureXScale(side_t::mid, CheckFixed(k)); break;
		case K_Scaley_mid: if (Reads(0x70)) sd->SetTextureYScale(side_t::mid, CheckFixed(k)); break;
		case K_Scalex_bottom: if (Reads(0x70)) sd->SetTextureXScale(side_t::bottom, CheckFixed(k)); break;
		case K_Scaley_bottom: if (Reads(0x70)) sd->SetTextureYScale(side_t::bottom, CheckFixed(k)); break;
		case K_Light: if (Reads(0x70)) sd->SetLight(SWORD(ClampToInt(CheckInt(k), -32768, 32767))); break;
		case K_Lightabsolute: if (Reads(0x70)) Flag(sd->Flags, WALLF_ABSLIGHTING, k); break;
		case K_Nodecals: if (Reads(0x70)) Flag(sd->Flags, 0x2, k); break;
		case K_Nofakecontrast: if (Reads(0x70)) Flag(sd->Flags, WALLF_NOFAKECONTRAST, k); break;
		case K_Smoothlighting: if (Reads(0x70)) Flag(sd->Flags, WALLF_SMOOTHLIGHTING, k); break;
		case K_Clipmidtex: if (Reads(0x70)) Flag(sd->Flags, 0x10, k); break;
		case K_Wrapmidtex: if (Reads(0x70)) Flag(sd->Flags, 0x20, k); break;
		case K_Lightfog: if (Reads(0x70)) Flag(sd->Flags, WALLF_LIGHT_FOG, k); break;
		default:
			if (IsUserKey(key)) AddUserKey(key, TXMF_Side, index);
			break;
		}
	}
	for (int i = 0; i < 3; i++)
	{
		sd->AddTextureXOffset(i, texofs[0]);
		sd->AddTextureYOffset(i, texofs[1]);
	}
	// The sector number until the side is joined to its line.
	sd->sector = (sector_t *)sector;
}

//==========================================================================
//
// Sectors
//
//==========================================================================

void TXMFParser::ReadPlane(secplane_t &plane, const double *values, int given, bool ceiling, fixed_t texz, int index)
{
	// The bits of given stand for a, b, c and d, so 15 means that all four were read. With fewer
	// the sloped plane is ignored and a flat one is made at texz.
	if (given == 15)
	{
		// Dividing the four values by the length of the normal leaves the same plane with a normal
		// of length 1. For example 0, 0, 2, -128 has length 2 and becomes c = 1 and d = -64, a
		// floor at height 64.
		double len = sqrt(values[0] * values[0] + values[1] * values[1] + values[2] * values[2]);
		// A plane without a vertical part has no height anywhere: every height query divides
		// by c. Such a plane stays flat.
		if (len > 0 && ToFixed(values[2] / len) != 0 && isfinite(len))
		{
			plane.a = ToFixed(values[0] / len);
			plane.b = ToFixed(values[1] / len);
			plane.c = ToFixed(values[2] / len);
			plane.d = ToFixed(values[3] / len);
			// The inverse of the normalised c, kept so that height queries can multiply instead of
			// divide.
			plane.ic = ToFixed(len / values[2]);
			return;
		}
		Printf("Sector %d has a %s plane without a vertical part; it stays flat.\n", index, ceiling ? "ceiling" : "floor");
	}
	plane.a = plane.b = 0;
	if (ceiling)
	{
		// A ceiling's normal points down. With c = -1 the plane equation reads -z + texz = 0,
		// which gives the height texz; the floor below reaches the same with both signs turned.
		plane.c = plane.ic = -FRACUNIT;
		plane.d = texz;
	}
	else
	{
		plane.c = plane.ic = FRACUNIT;
		plane.d = -texz;
	}
}

// Reads one sector in two stages: the keys are collected first, then the values that depend on
// several of them (tags, damage, planes and colormap) are worked out, which makes the order of the
// keys in the block irrelevant to them.
void TXMFParser::ParseSector(sector_t *sec, int index)
{
	// -1 means not given. The two colours are masked to 24 bits when read, so even white,
	// 0xFFFFFF, cannot be mistaken for it.
	int lightcolor = -1, fadecolor = -1, desaturation = -1;
	// Two things share each of these: the low byte collects the plane's render flags, and bits 8
	// to 11 record which plane values were given.
	int fplaneflags = 0, cplaneflags = 0;
	double fp[4] = { 0, 0, 0, 0 }, cp[4] = { 0, 0, 0, 0 };
	FString moreids;

	memset((void *)sec, 0, sizeof(*sec));
	sec->lightlevel = 160;
	sec->SetXScale(sector_t::floor, FRACUNIT);
	sec->SetYScale(sector_t::floor, FRACUNIT);
	sec->SetXScale(sector_t::ceiling, FRACUNIT);
	sec->SetYScale(sector_t::ceiling, FRACUNIT);
	sec->SetAlpha(sector_t::floor, FRACUNIT);
	sec->SetAlpha(sector_t::ceiling, FRACUNIT);
	sec->thinglist = nullptr;
	sec->touching_thinglist = nullptr;
	sec->seqType = (level.flags & LEVEL_SNDSEQTOTALCTRL) ? 0 : -1;
	sec->SeqName = NAME_None;
	sec->nextsec = -1;
	sec->prevsec = -1;
	sec->heightsec = nullptr;
	sec->damageinterval = 32;
	sec->terrainnum[sector_t::floor] = sec->terrainnum[sector_t::ceiling] = -1;
	// Zone numbers run from 0 to 0xFFFE, so this marks a sector that has no zone yet.
	sec->ZoneNumber = 0xFFFF;
	if (floorDropDefault) sec->Flags = SECF_FLOORDROP;
	sec->gravity = 1.f;
	sec->friction = ORIG_FRICTION;
	sec->movefactor = ORIG_FRICTION_FACTOR;
	sec->sectornum = index;

	sc.MustGetToken('{');
	while (!sc.CheckToken('}'))
	{
		FName key = ParseKey();
		const char *k = lastKey.GetChars();
		switch (KeyOf(key))
		{
		case K_Id: tagManager.AddSectorTag(index, CheckInt(k)); break;
		case K_Special:
		{
			// Clamped first because the field is a short, then checked against the game's list,
			// and translated last.
			int special = Clamp16(CheckInt(k));
			if (namespaceMask == NS_Sorvu && !InRanges(SorvuSectorSpecials, special))
			{
				special = 0;
			}
			sec->special = short(translatedSpecials ? P_TranslateSectorSpecial(special) : special);
			break;
		}
		case K_Heightfloor: sec->SetPlaneTexZ(sector_t::floor, WholeUnits(CheckInt(k))); break;
		case K_Heightceiling: sec->SetPlaneTexZ(sector_t::ceiling, WholeUnits(CheckInt(k))); break;
		case K_Lightlevel: sec->lightlevel = short(sector_t::ClampLight(CheckInt(k))); break;
		case K_Texturefloor: P_SetSectorTexture(sec, index, sector_t::floor, CheckString(k), missingTextures); break;
		case K_Textureceiling: P_SetSectorTexture(sec, index, sector_t::ceiling, CheckString(k), missingTextures); break;
		case K_MoreIds: if (Reads(0x70)) moreids = CheckString(k); break;
		case K_Xpanningfloor: if (Reads(0x70)) sec->SetXOffset(sector_t::floor, CheckFixed(k)); break;
		case K_Ypanningfloor: if (Reads(0x70)) sec->SetYOffset(sector_t::floor, CheckFixed(k)); break;
		case K_Xpanningceiling: if (Reads(0x70)) sec->SetXOffset(sector_t::ceiling, CheckFixed(k)); break;
		case K_Ypanningceiling: if (Reads(0x70)) sec->SetYOffset(sector_t::ceiling, CheckFixed(k)); break;
		case K_Xscalefloor: if (Reads(0x70)) sec->SetXScale(sector_t::floor, CheckFixed(k)); break;
		case K_Yscalefloor: if (Reads(0x70)) sec->SetYScale(sector_t::floor, CheckFixed(k)); break;
		case K_Xscaleceiling: if (Reads(0x70)) sec->SetXScale(sector_t::ceiling, CheckFixed(k)); break;
		case K_Yscaleceiling: if (Reads(0x70)) sec->SetYScale(sector_t::ceiling, CheckFixed(k)); break;
		case K_Rotationfloor: if (Reads(0x70)) sec->SetAngle(sector_t::floor, CheckAngle(k)); break;
		case K_Rotationceiling: if (Reads(0x70)) sec->SetAngle(sector_t::ceiling, CheckAngle(k)); break;
		// Within the light range, so that adding the sector's light cannot overflow.
		case K_Lightfloor: if (Reads(0x70)) sec->SetPlaneLight(sector_t::floor, sector_t::ClampLight(CheckInt(k))); break;
		case K_Lightceiling: if (Reads(0x70)) sec->SetPlaneLight(sector_t::ceiling, sector_t::ClampLight(CheckInt(k))); break;
		case K_Lightfloorabsolute: if (Reads(0x70)) Flag(fplaneflags, PLANEF_ABSLIGHTING, k); break;
		case K_Lightceilingabsolute: if (Reads(0x70)) Flag(cplaneflags, PLANEF_ABSLIGHTING, k); break;
		case K_Alphafloor: if (Reads(0x70)) sec->SetAlpha(sector_t::floor, CheckFixed(k)); break;
		case K_Alphaceiling: if (Reads(0x70)) sec->SetAlpha(sector_t::ceiling, CheckFixed(k)); break;
		case K_Renderstylefloor:
		case K_Renderstyleceiling:
			if (Reads(0x70))
			{
				bool floor = KeyOf(key) == K_Renderstylefloor;
				int &flags = floor ? fplaneflags : cplaneflags;
				const char *style = CheckString(k);
				if (strcasecmp(style, "translucent") == 0) flags &= ~PLANEF_ADDITIVE;
				else if (strcasecmp(style, "add") == 0) flags |= PLANEF_ADDITIVE;
				else sc.ScriptMessage("Unknown value \"%s\" for '%s'\n", style, floor ? "renderstylefloor" : "renderstyleceiling");
			}
			break;
		case K_Gravity: if (Reads(0x70)) sec->gravity = float(CheckFloat(k)); break;
		case K_Lightcolor: if (Reads(0x70)) lightcolor = CheckInt(k) & 0xFFFFFF; break;
		case K_Fadecolor: if (Reads(0x70)) fadecolor = CheckInt(k) & 0xFFFFFF; break;
		case K_Desaturation:
			if (Reads(0x70))
			{
				// A fraction of the full desaturation: past 1 the colour map's blend would mix
				// negative amounts of the colour in.
				desaturation = ClampToInt(CheckFloat(k) * 255, 0, 255);
			}
			break;
		case K_SoundSequence:
			if (Reads(0x70))
			{
				sec->SeqName = CheckString(k);
				// A sequence given by name replaces a numbered one, including the 0 set above
				// under LEVEL_SNDSEQTOTALCTRL.
				sec->seqType = -1;
			}
			break;
		case K_Silent: if (Reads(0x70)) Flag(sec->Flags, SECF_SILENT, k); break;
		case K_Nofallingdamage: if (Reads(0x70)) Flag(sec->Flags, SECF_NOFALLINGDAMAGE, k); break;
		case K_Dropactors: if (Reads(0x70)) Flag(sec->Flags, SECF_FLOORDROP, k); break;
		case K_NoRespawn: if (Reads(0x70)) Flag(sec->Flags, SECF_NORESPAWN, k); break;
		case K_Damageterraineffect: if (Reads(0x70)) Flag(sec->Flags, SECF_DMGTERRAINFX, k); break;
		case K_Damagehazard: if (Reads(0x70)) Flag(sec->Flags, SECF_HAZARD, k); break;
		case K_Waterzone: if (Reads(0x70)) Flag(sec->MoreFlags, SECF_UNDERWATER, k); break;
		case K_Hidden: if (Reads(0x70)) Flag(sec->MoreFlags, SECF_HIDDEN, k); break;
		case K_Floorplane_a: case K_Floorplane_b: case K_Floorplane_c: case K_Floorplane_d:
			if (Reads(0x70))
			{
				int n = KeyOf(key) - K_Floorplane_a;
				fp[n] = CheckFloat(k);
				// Marks value n as given: floorplane_c has n = 2 and sets 0x400. The mark is
				// needed because 0 is a valid coefficient.
				fplaneflags |= 0x100 << n;
			}
			break;
		case K_Ceilingplane_a: case K_Ceilingplane_b: case K_Ceilingplane_c: case K_Ceilingplane_d:
			if (Reads(0x70))
			{
				int n = KeyOf(key) - K_Ceilingplane_a;
				cp[n] = CheckFloat(k);
				cplaneflags |= 0x100 << n;
			}
			break;
		case K_Damageamount: if (Reads(0x70)) sec->damageamount = CheckInt(k); break;
		case K_Damagetype: if (Reads(0x70)) sec->damagetype = CheckString(k); break;
		case K_Damageinterval:
			if (Reads(0x70))
			{
				int interval = CheckInt(k);
				// Kept from 1 to 32767, so it fits the short and does not become 0, the value set
				// below for a sector without damage.
				sec->damageinterval = short(interval < 1 ? 1 : interval > 32767 ? 32767 : interval);
			}
			break;
		case K_Leakiness: if (Reads(0x70)) sec->leakydamage = short(Clamp16(CheckInt(k))); break;
		case K_Floorterrain: if (Reads(0x70)) sec->terrainnum[sector_t::floor] = P_FindTerrain(CheckString(k)); break;
		case K_Ceilingterrain: if (Reads(0x70)) sec->terrainnum[sector_t::ceiling] = P_FindTerrain(CheckString(k)); break;
		default:
			if (IsUserKey(key)) AddUserKey(key, TXMF_Sector, index);
			break;
		}
	}

	if (moreids.IsNotEmpty())
	{
		// Added while this sector is still the last one with tags, which keeps its tags in a row
		// as the tag manager requires.
		AddMoreIds(moreids, true, index);
	}
	// Without a damage amount the other damage settings are cleared, whether they came from keys
	// or, like the interval of 32, from the defaults.
	if (sec->damageamount == 0)
	{
		sec->damagetype = NAME_None;
		sec->damageinterval = 0;
		sec->leakydamage = 0;
		sec->Flags &= ~(SECF_DMGTERRAINFX | 0x100 | 0x200 | SECF_HAZARD);
	}
	// The shift brings the marks down to bits 0 to 3. Done after the block, so the flat case sees
	// the final heights even when the height key follows the plane keys.
	ReadPlane(sec->floorplane, fp, (fplaneflags >> 8) & 15, false, sec->GetPlaneTexZ(sector_t::floor), index);
	ReadPlane(sec->ceilingplane, cp, (cplaneflags >> 8) & 15, true, sec->GetPlaneTexZ(sector_t::ceiling), index);
	// Just the low byte is passed on; the marks for given plane values must not reach the sector's
	// flags.
	sec->ChangeFlags(sector_t::floor, 0, fplaneflags & 0xFF);
	sec->ChangeFlags(sector_t::ceiling, 0, cplaneflags & 0xFF);

	// Depends on the ceiling texture and the special, so it can be asked only once the block has
	// been read.
	bool outside = P_IsOutsideSector(sec);
	if (lightcolor == -1 && fadecolor == -1 && desaturation == -1)
	{
		sec->ColorMap = P_LevelSectorColormap(sec, outsideFogColormap, normalColormap);
	}
	else
	{
		// One colour key is enough to need a colormap of its own; what was not given is filled in.
		// With just a light colour in an outside sector, the fade is the level's outside fog and
		// the desaturation that of NormalLight.
		PalEntry light = lightcolor == -1 ? PalEntry(255, 255, 255) : PalEntry(DWORD(lightcolor));
		PalEntry fade = fadecolor != -1 ? PalEntry(DWORD(fadecolor)) : outside ? PalEntry(level.outsidefog) : PalEntry(level.fadeto);
		int desat = desaturation == -1 ? NormalLight.Desaturate : desaturation;
		sec->ColorMap = GetSpecialLights(light, fade, desat);
	}
}

//==========================================================================
//
// Vertices
//
//==========================================================================

void TXMFParser::ParseVertex(vertex_t *vt, vertexdata_t *vd)
{
	vt->x = vt->y = 0;
	vd->zCeiling = vd->zFloor = 0;
	vd->flags = 0;

	sc.MustGetToken('{');
	while (!sc.CheckToken('}'))
	{
		// Vertices do not use ParseKey: the value is taken as text and converted by strtod, so
		// text that is not a number counts as 0 without a message. Unknown keys are read the same
		// way and ignored.
		sc.MustGetString();
		FName key(sc.TokenText);
		sc.MustGetStringName("=");
		sc.MustGetString();
		fixed_t value = ToFixed(strtod(sc.TokenText, nullptr));
		sc.MustGetStringName(";");
		switch (KeyOf(key))
		{
		case K_X: vt->x = value; break;
		case K_Y: vt->y = value; break;
		case K_ZCeiling: vd->zCeiling = value; vd->flags |= VertexData_ZCeiling; break;
		case K_ZFloor: vd->zFloor = value; vd->flags |= VertexData_ZFloor; break;
		default: break;
		}
	}
}

//==========================================================================
//
// Joining lines, vertices and sides
//
//==========================================================================

void TXMFParser::ProcessLineDefs()
{
	// Works in two passes. The first checks the vertices, drops lines of zero length and counts
	// the sides; the second copies lines and sides into arrays of fixed size, so that the pointers
	// between them stay valid.
	int sidecount = 0;
	linemap.Clear();
	std::vector<line_t> kept;
	for (unsigned i = 0; i < lineList.size(); i++)
	{
		line_t &ld = lineList[i];
		intptr_t v1 = (intptr_t)ld.v1, v2 = (intptr_t)ld.v2;
		// Catches the -1 of a line that names no vertex as well as numbers past the end. Such a
		// line cannot be played, so the load stops.
		if (v1 < 0 || v1 >= numvertexes || v2 < 0 || v2 >= numvertexes)
		{
			I_Error("Line %d has invalid vertices: %zd and/or %zd.\nThe map only contains %d vertices.",
				int(i), (ptrdiff_t)v1, (ptrdiff_t)v2, numvertexes);
		}
		// A line has zero length when both ends are the same vertex or two vertices at the same
		// position.
		if (v1 == v2 || vertexes[v1] == vertexes[v2])
		{
			Printf("Removing 0-length line %d\n", int(i));
			// Later lines move down by one number, so nodes stored with the map would no longer
			// fit them; they are built anew.
			ForceNodeBuild = true;
			continue;
		}
		ld.v1 = &vertexes[v1];
		ld.v2 = &vertexes[v2];
		// Counts references, not side blocks: a side used by two lines counts twice, since each
		// line gets a copy of its own.
		if (ld.sidedef[0] != nullptr) sidecount++;
		if (ld.sidedef[1] != nullptr) sidecount++;
		// Pushed together with kept, so linemap[n] is the block number of final line n.
		linemap.Push(int(i));
		kept.push_back(ld);
	}

	numlines = int(kept.size());
	// Room for one at least, so the pointer is valid even when every line was removed.
	lines = new line_t[numlines > 0 ? numlines : 1];
	numsides = sidecount;
	sides = new side_t[sidecount > 0 ? sidecount : 1];
	int filled = 0;

	for (int i = 0; i < numlines; i++)
	{
		line_t *ld = &lines[i];
		*ld = kept[i];
		// SHRT_MIN stands for no alpha; P_ProcessSideTextures may replace it.
		short alpha[2] = { SHRT_MIN, SHRT_MIN };
		for (int j = 0; j < 2; j++)
		{
			intptr_t slot = (intptr_t)ld->sidedef[j];
			// Cleared before the checks, so a reference that turns out to be bad leaves null and
			// not a number posing as a pointer.
			ld->sidedef[j] = nullptr;
			if (slot == 0)
			{
				continue;
			}
			intptr_t sidenum = slot - 1;
			if (sidenum < 0 || sidenum >= (intptr_t)sideList.Size())
			{
				// Nothing is filled in for this reference, which is how the comparison after the
				// loop finds the bad ones.
				continue;
			}
			side_t *sd = &sides[filled++];
			*sd = sideList[sidenum];
			sd->linedef = ld;
			intptr_t secnum = (intptr_t)sd->sector;
			sector_t *sec = nullptr;
			if (secnum < 0 || secnum >= numsectors)
			{
				// The side stays joined to its line, just without a sector.
				Printf(PRINT_HIGH, "Sidedef %d has a bad sector\n", int(sidenum));
			}
			else
			{
				sec = &sectors[secnum];
			}
			sd->sector = sec;
			ld->sidedef[j] = sd;
			// The names are looked up by the side's block number, because the copy in sides has a
			// different index.
			P_ProcessSideTextures(true, sd, sec, &sideTextureList[sidenum], ld->special, ld->args[0],
				&alpha[j], missingTextures);
		}
		// Called once the vertex and side pointers of the line are real, since up to here they
		// held numbers.
		P_AdjustLine(ld);
		P_FinishLoadingLineDef(ld, alpha[0]);
	}
	if (filled < sidecount)
	{
		Printf("Map had %d invalid side references\n", sidecount - filled);
		// Bad references leave unused entries at the end of the array; lowering the count hides
		// them.
		numsides = filled;
	}
}

// Reads the whole lump into the parser's lists, copies these into the level arrays, joins lines to
// vertices and sides, and files the line IDs last. Blocks may come in any order, because
// references are resolved after the last one.
void TXMFParser::ParseTextMap(MapData *map)
{
	translatedSpecials = true;
	extendedSides = false;
	floorDropDefault = false;

	int size = int(map->Size(ML_TEXTMAP));
	TArray<char> text;
	// One byte at least, so that taking the address of the first element is valid for an empty
	// lump.
	text.Resize(size > 0 ? size : 1);
	if (size > 0)
	{
		map->Read(ML_TEXTMAP, &text[0], size);
	}
	// Messages name the map's lump, or the file a map given by its path came from.
	const char *name = map->lumpnum >= 0 ? Wads.GetLumpFullName(map->lumpnum)
		: map->resource != nullptr ? map->resource->GetFileName() : nullptr;
	sc.OpenMem(name != nullptr ? name : "TEXTMAP", &text[0], size);
	sc.SetCMode(true);
	ReadNamespace();

	unsigned blocks = 0;
	while (sc.GetString())
	{
		// Counted before the kind of block is known, so skipped entries use up the limit too.
		if (++blocks > unsigned(MaxTextMapBlocks))
		{
			sc.ScriptError("Text map has more than %d blocks", MaxTextMapBlocks);
		}
		if (sc.Compare("thing"))
		{
			// Noted before the thing is read: if the list has grown afterwards, the thing's custom
			// values begin here.
			unsigned start = MapThingsUserData.Size();
			FMapThing th;
			ParseThing(&th);
			unsigned thingnum = MapThingsConverted.Push(th);
			if (MapThingsUserData.Size() > start)
			{
				// Just things with custom values get an entry. Their run ends with a NAME_None
				// record, so a reader can walk it from the start without a count.
				MapThingsUserDataIndex[thingnum] = start;
				FMapThingUserData end;
				end.Property = NAME_None;
				end.Value = 0;
				MapThingsUserData.Push(end);
			}
		}
		else if (sc.Compare("linedef"))
		{
			line_t ld;
			// The size before the push is the number this line will have in the list. The sides
			// and sectors below are numbered the same way.
			ParseLinedef(&ld, int(lineList.size()));
			lineList.push_back(ld);
		}
		else if (sc.Compare("sidedef"))
		{
			side_t sd;
			intmapsidedef_t sdt;
			ParseSidedef(&sd, &sdt, int(sideList.Size()));
			sideList.Push(sd);
			sideTextureList.Push(sdt);
		}
		else if (sc.Compare("sector"))
		{
			sector_t sec;
			ParseSector(&sec, int(sectorList.size()));
			sectorList.push_back(sec);
		}
		else if (sc.Compare("vertex"))
		{
			vertex_t vt;
			vertexdata_t vd;
			ParseVertex(&vt, &vd);
			vertexList.Push(vt);
			vertexDataList.Push(vd);
		}
		else
		{
			Skip();
		}
	}

	// These checks also protect the copies below, which take the address of each list's first
	// element.
	if (vertexList.Size() == 0) I_Error("Map has no vertices.\n");
	if (sectorList.size() == 0) I_Error("Map has no sectors. \n");
	if (lineList.size() == 0) I_Error("Map has no linedefs.\n");
	if (sideList.Size() == 0) I_Error("Map has no sidedefs.\n");

	numvertexes = int(vertexList.Size());
	vertexes = new vertex_t[numvertexes];
	memcpy((void *)vertexes, &vertexList[0], sizeof(vertex_t) * numvertexes);
	numvertexdatas = int(vertexDataList.Size());
	vertexdatas = new vertexdata_t[numvertexdatas];
	memcpy((void *)vertexdatas, &vertexDataList[0], sizeof(vertexdata_t) * numvertexdatas);

	numsectors = int(sectorList.size());
	sectors = new sector_t[numsectors];
	memcpy((void *)sectors, &sectorList[0], sizeof(sector_t) * numsectors);
	// One array serves the extra data of all sectors, so sectors[0].e is its start.
	extsector_t *ext = new extsector_t[numsectors];
	for (int i = 0; i < numsectors; i++)
	{
		sectors[i].e = &ext[i];
	}

	// Needs the vertex and sector arrays in place, because it replaces numbers with pointers into
	// them.
	ProcessLineDefs();

	// IDs and custom values were filed by block position; lines removed for zero length shift
	// the lines after them, so file them under the final numbers.
	TArray<int> blockToLine;
	blockToLine.Resize(lineList.size());
	// Inverts linemap, with -1 for removed lines. If block 2 of five was dropped, linemap is 0, 1,
	// 3, 4 and this table becomes 0, 1, -1, 2, 3.
	for (unsigned i = 0; i < lineList.size(); i++) blockToLine[i] = -1;
	for (unsigned i = 0; i < linemap.Size(); i++) blockToLine[linemap[i]] = int(i);
	for (auto &id : lineIds)
	{
		int line = blockToLine[id.first];
		// lineIds is in block order and the mapping keeps that order, so owners reach the tag
		// manager in increasing order, as it requires. IDs of removed lines are dropped.
		if (line >= 0) tagManager.AddLineID(line, id.second);
	}
	// The custom keys of lines were filed under block numbers as well and move to the final
	// numbers here.
	P_RenumberTXMFLines(linemap);
}

}

// The parser and its lists live for this one call; the results stay in the level arrays, the tag
// manager and the thing lists. Things and tags are added to what is already there, so these must
// be empty before a new map is read.
void P_ParseTextMap(MapData *map, FMissingTextureTracker &missingtex)
{
	TXMFParser parser(missingtex);
	parser.ParseTextMap(map);
}
