// Terrain types, read from the TERRAIN lumps.

#include "p_terrain.h"
#include <limits.h>
#include <stddef.h>
#include <strings.h>
#include "actor.h"
#include "dobjtype.h"
#include "farchive.h"
#include "gi.h"
#include "m_clampint.h"
#include "r_defs.h"
#include "sc_man.h"
#include "w_wad.h"
#include "dobject.h"
#include "gamedataoptions.h"
#include "printing.h"
#include "qstring.h"

// Turns TERRAIN text into two tables and a per-texture index that ties floors to them.
// P_InitTerrainTypes empties the tables, then feeds each lump to P_ParseTerrain, which dispatches
// on a keyword. Splash and terrain blocks go through StartBlock, which finds or makes the entry,
// and GenericParse, which fills it through a table of field offsets. Floor lines then bind a
// texture to a terrain index. Since names resolve while the text is being read, a splash or
// terrain has to be defined before it is named. Later lookups go from sector plane to texture to
// default terrain.
TArray<FSplashDef> Splashes;
TArray<FTerrainDef> Terrains;
FTerrainTypeArray TerrainTypes;
int DefaultTerrainType;

// The friction of a floor with the normal friction, and its movement factor.
enum
{
	// ParseFriction maps a factor of 1.0 exactly here: 7864 * 100 / 128 is 6143, and adding 0xD001
	// (53249) gives 59392, which is 0xE800.
	NORMAL_FRICTION = 0xE800,
	NORMAL_MOVEFACTOR = 2048,
};

//==========================================================================
//
// The per-texture table
//
//==========================================================================

void FTerrainTypeArray::Set(int index, int value)
{
	// Ruled out before the unsigned compare below, where a negative index would become a huge size
	// to grow to.
	if (index < 0)
	{
		return;
	}
	if (unsigned(index) >= Types.Size())
	{
		unsigned old = Types.Size();
		Types.Resize(index + 1);
		// The gap must read as "none". Storing index 10 in a table of 8 makes it 11 long, and
		// entries 8 and 9 then still fall back to the default terrain.
		for (unsigned i = old; i < Types.Size(); i++)
		{
			Types[i] = 0xFFFF;
		}
	}
	Types[index] = WORD(value);
}

//==========================================================================
//
// Definitions
//
//==========================================================================

static void SetSplashDefaults(FSplashDef &splash, FName name)
{
	// Starts from a value-initialized entry, so a block that redefines a name keeps nothing of the
	// earlier definition.
	splash = FSplashDef();
	splash.Name = name;
	splash.smallSound = 0;
	splash.sound = 0;
	splash.smallClass = splash.baseClass = splash.chunkClass = nullptr;
	splash.chunkXVelShift = splash.chunkYVelShift = splash.chunkZVelShift = 8;
	splash.chunkBaseZVel = FRACUNIT;
	splash.smallClip = 12 * FRACUNIT;
	splash.noAlert = false;
}

// The "nothing set" values differ by field: splash needs -1 because 0 is a real index, while 0 in
// friction and moveFactor means the normal values.
static void SetTerrainDefaults(FTerrainDef &terrain, FName name)
{
	terrain = FTerrainDef();
	terrain.Name = name;
	terrain.splash = -1;
	terrain.damageAmount = 0;
	terrain.damageType = NAME_None;
	terrain.damageTimeMask = 0;
	terrain.footClip = 0;
	terrain.stepVolume = 0;
	terrain.walkingStepTime = terrain.runningStepTime = 0;
	terrain.leftStepSound = terrain.rightStepSound = 0;
	terrain.liquid = terrain.allowProtection = false;
	terrain.friction = terrain.moveFactor = 0;
}

// Names stay unique because StartBlock reuses an entry it finds, so the first match is the only
// one.
static int FindSplash(FName name)
{
	for (unsigned i = 0; i < Splashes.Size(); i++)
	{
		if (Splashes[i].Name == name)
		{
			return int(i);
		}
	}
	return -1;
}

// Callers treat -1 differently: TerrainOrSolid turns it into index 0, StartBlock makes a new
// entry, and P_SerializeTerrain keeps it as "no terrain of its own".
int P_FindTerrain(FName name)
{
	for (unsigned i = 0; i < Terrains.Size(); i++)
	{
		if (Terrains[i].Name == name)
		{
			return int(i);
		}
	}
	return -1;
}

void P_ClearTerrainTypes(unsigned tablesize)
{
	Splashes.Clear();
	Terrains.Clear();
	// The array's own Clear drops the old entries; the TerrainTypes.Clear below instead keeps the
	// size and marks every entry 0xFFFF. The resize has to come between them.
	TerrainTypes.Types.Clear();
	TerrainTypes.Resize(tablesize);
	TerrainTypes.Clear();
	// Index 0 is "Solid", pushed just below into the emptied table. TerrainOrSolid relies on it
	// being the first entry.
	DefaultTerrainType = 0;
	FTerrainDef solid;
	SetTerrainDefaults(solid, "Solid");
	Terrains.Push(solid);
}

//==========================================================================
//
// The block reader: each block keyword has a kind and the field it sets
//
//==========================================================================

namespace
{

// The kind decides both how GenericParse reads the value and the C++ type it writes through the
// field pointer.
enum EGenericType
{
	GEN_End,
	GEN_Fixed,
	GEN_Sound,
	GEN_Byte,
	GEN_Class,
	GEN_Splash,
	GEN_Float,
	GEN_Time,
	GEN_Bool,
	GEN_Int,
	GEN_Custom,
};

// One row of a block's keyword table. Nothing checks the kind against the field at offset, so a
// row whose kind does not fit the field's type would overwrite neighbouring memory.
struct FGenericParse
{
	const char *keyword;		// first: the keyword table that MatchString walks
	EGenericType type;
	size_t offset;
};

// The null keyword ends the table for MustMatchString. The "}" row is an ordinary match whose kind
// ends the block.
const FGenericParse SplashParser[] = {
	{ "}", GEN_End, 0 },
	{ "smallsound", GEN_Sound, offsetof(FSplashDef, smallSound) },
	{ "smallclip", GEN_Fixed, offsetof(FSplashDef, smallClip) },
	{ "sound", GEN_Sound, offsetof(FSplashDef, sound) },
	{ "smallclass", GEN_Class, offsetof(FSplashDef, smallClass) },
	{ "baseclass", GEN_Class, offsetof(FSplashDef, baseClass) },
	{ "chunkclass", GEN_Class, offsetof(FSplashDef, chunkClass) },
	{ "chunkxvelshift", GEN_Byte, offsetof(FSplashDef, chunkXVelShift) },
	{ "chunkyvelshift", GEN_Byte, offsetof(FSplashDef, chunkYVelShift) },
	{ "chunkzvelshift", GEN_Byte, offsetof(FSplashDef, chunkZVelShift) },
	{ "chunkbasezvel", GEN_Fixed, offsetof(FSplashDef, chunkBaseZVel) },
	{ "noalert", GEN_Bool, offsetof(FSplashDef, noAlert) },
	{ nullptr, GEN_End, 0 },
};

// Two keywords are custom: damagetype translates a name, and friction sets two fields at once, so
// its offset is not used.
const FGenericParse TerrainParser[] = {
	{ "}", GEN_End, 0 },
	{ "splash", GEN_Splash, offsetof(FTerrainDef, splash) },
	{ "damageamount", GEN_Int, offsetof(FTerrainDef, damageAmount) },
	{ "damagetype", GEN_Custom, offsetof(FTerrainDef, damageType) },
	{ "damagetimemask", GEN_Int, offsetof(FTerrainDef, damageTimeMask) },
	{ "footclip", GEN_Fixed, offsetof(FTerrainDef, footClip) },
	{ "stepvolume", GEN_Float, offsetof(FTerrainDef, stepVolume) },
	{ "walkingsteptime", GEN_Time, offsetof(FTerrainDef, walkingStepTime) },
	{ "runningsteptime", GEN_Time, offsetof(FTerrainDef, runningStepTime) },
	{ "leftstepsounds", GEN_Sound, offsetof(FTerrainDef, leftStepSound) },
	{ "rightstepsounds", GEN_Sound, offsetof(FTerrainDef, rightStepSound) },
	{ "liquid", GEN_Bool, offsetof(FTerrainDef, liquid) },
	{ "friction", GEN_Custom, 0 },
	{ "allowprotection", GEN_Bool, offsetof(FTerrainDef, allowProtection) },
	{ nullptr, GEN_End, 0 },
};

// A float as 16.16 fixed point; seconds as tics.
static fixed_t FloatToFixed(double f)
{
	return ClampToFixed(f);
}

// There are 35 tics to a second, so 2.0 seconds gives 70. Values past the range of int saturate.
static int SecondsToTics(double f)
{
	return ClampToInt(f * 35.0);
}

// The friction keyword: a factor of the normal friction (1.0), turned into the floor's friction
// and the movement factor that goes with it.
void ParseFriction(FScanner &sc, FTerrainDef &terrain)
{
	sc.MustGetFloat();
	// Saturating at the ends of int leaves the clamp below to decide anything past them.
	long long friction = ClampToInt(7864.0 * (100.0 * sc.FloatValue)) / 128 + 0xD001;
	// A factor of 2.0 gives 12287 + 53249 = 65536, exactly FRACUNIT, so larger factors change
	// nothing more.
	if (friction < 0) friction = 0;
	if (friction > FRACUNIT) friction = FRACUNIT;

	long long movefactor;
	if (friction > NORMAL_FRICTION)
	{
		// Slipperier than normal: the closer friction comes to FRACUNIT, the less push a mover
		// gets. At 65536 this is 146 * 1024 / 4352 + 568 = 602.
		movefactor = ((0x10092 - friction) * 1024) / 4352 + 568;
	}
	else
	{
		movefactor = ((friction - 0xDB34) * 10) / 128;
	}
	// The formula for low friction goes negative: a factor of 0 gives (53249 - 56116) * 10 / 128 =
	// -223. The floor of 32 keeps some movement possible.
	if (movefactor < 32)
	{
		movefactor = 32;
	}
	terrain.friction = fixed_t(friction);
	terrain.moveFactor = fixed_t(movefactor);
}

// Reads keyword and value pairs until the closing brace. The caller must pass the struct that the
// parser table's offsets were taken from; type and name serve only the messages.
void GenericParse(FScanner &sc, const FGenericParse *parser, void *fields, const char *type, FName name)
{
	for (;;)
	{
		sc.MustGetString();
		// The stride is the row size, so the match steps from keyword to keyword and returns the
		// row number.
		int keyword = sc.MustMatchString(&parser->keyword, sizeof(*parser));
		const FGenericParse &row = parser[keyword];
		BYTE *field = (BYTE *)fields + row.offset;

		switch (row.type)
		{
		case GEN_End:
			return;

		case GEN_Fixed:
			sc.MustGetFloat();
			*(fixed_t *)field = FloatToFixed(sc.FloatValue);
			break;

		case GEN_Sound:
			sc.MustGetString();
			*(FSoundID *)field = FSoundID(sc.TokenText);
			break;

		case GEN_Byte:
			sc.MustGetNumber();
			*(BYTE *)field = BYTE(sc.IntValue);
			break;

		case GEN_Class:
		{
			sc.MustGetString();
			const PClass *cls = nullptr;
			// "None" stores null without a message, which lets a modify block take a class away.
			// An unknown or non-actor class also ends as null, but is reported.
			if (!sc.Compare("None"))
			{
				cls = PClass::FindClass(sc.TokenText);
				if (cls == nullptr)
				{
					Printf("Unknown actor %s in %s %s\n", sc.TokenText, type, name.GetChars());
				}
				else if (!cls->IsDescendantOf(RUNTIME_CLASS(AActor)))
				{
					Printf("%s is not an Actor (in %s %s)\n", sc.TokenText, type, name.GetChars());
					cls = nullptr;
				}
			}
			*(const PClass **)field = cls;
			break;
		}

		case GEN_Splash:
		{
			sc.MustGetString();
			int splash = FindSplash(sc.TokenText);
			// Only reported: the field then gets -1, which is the value for no splash, and the
			// parse goes on.
			if (splash < 0)
			{
				Printf("Splash %s is not defined yet (in %s %s)\n", sc.TokenText, type, name.GetChars());
			}
			*(int *)field = splash;
			break;
		}

		case GEN_Float:
			sc.MustGetFloat();
			*(float *)field = float(sc.FloatValue);
			break;

		case GEN_Time:
			sc.MustGetFloat();
			*(int *)field = SecondsToTics(sc.FloatValue);
			break;

		// The keyword takes no value. A modify block can therefore turn the flag on but not off;
		// only a full redefinition clears it.
		case GEN_Bool:
			*(bool *)field = true;
			break;

		case GEN_Int:
			sc.MustGetNumber();
			*(int *)field = sc.IntValue;
			break;

		case GEN_Custom:
		{
			// The cast holds because only TerrainParser has custom rows.
			FTerrainDef &terrain = *(FTerrainDef *)fields;
			// The scanner still holds the keyword at this point, which is how the two custom rows
			// are told apart.
			if (sc.Compare("damagetype"))
			{
				sc.MustGetString();
				terrain.damageType = sc.Compare("Lava") ? FName(NAME_Fire) : FName(sc.TokenText);
			}
			else
			{
				ParseFriction(sc, terrain);
			}
			break;
		}
		}
	}
}

// The name of a block, its entry (made or reset unless "modify" follows), and the opening brace.
// A table of limit entries takes no more new ones.
template<class Def>
Def &StartBlock(FScanner &sc, TArray<Def> &table, int (*find)(FName), void (*reset)(Def &, FName),
	unsigned limit, const char *toomany)
{
	sc.MustGetString();
	FName name(sc.TokenText);
	int index = find(name);
	if (index < 0)
	{
		// With the terrain limit of 0xFFFF the last index handed out is 0xFFFE, so a stored index
		// never equals the "none" mark.
		if (table.Size() >= limit)
		{
			sc.ScriptError("%s", toomany);
		}
		Def def;
		reset(def, name);
		index = int(table.Push(def));
	}
	sc.MustGetString();
	// Without "modify" the token just read must already be the brace. With it, the entry keeps its
	// fields and the brace is the next token.
	if (sc.Compare("modify"))
	{
		sc.MustGetString();
	}
	else
	{
		// A redefined name keeps its index, so textures already bound to it take on the new
		// definition.
		reset(table[index], name);
	}
	if (!sc.Compare("{"))
	{
		sc.ScriptError("Expected {");
	}
	return table[index];
}

void ParseSplash(FScanner &sc)
{
	FSplashDef &splash = StartBlock<FSplashDef>(sc, Splashes, FindSplash, SetSplashDefaults, INT_MAX, "Too many splashes");
	// The table may not grow while the block is read: a splash block names no other splash.
	GenericParse(sc, SplashParser, &splash, "splash", splash.Name);
}

// The reference stays good through the block, since its splash keyword only looks up and nothing
// pushes to Terrains meanwhile.
void ParseTerrain(FScanner &sc)
{
	// The per-texture table keeps terrain indices in 16 bits, and 0xFFFF there means none.
	FTerrainDef &terrain = StartBlock<FTerrainDef>(sc, Terrains, P_FindTerrain, SetTerrainDefaults, 0xFFFF,
		"Too many terrains");
	GenericParse(sc, TerrainParser, &terrain, "terrain", terrain.Name);
}

// Index 0 always exists once P_ClearTerrainTypes has run, so the result can be stored without a
// further check.
int TerrainOrSolid(const char *name)
{
	int terrain = P_FindTerrain(name);
	if (terrain < 0)
	{
		Printf("Unknown terrain %s\n", name);
		terrain = 0;
	}
	return terrain;
}

// Takes an optional "optional", a flat and a terrain name. A later line for the same flat replaces
// the earlier binding.
void ParseFloor(FScanner &sc)
{
	sc.MustGetString();
	bool optional = false;
	if (sc.Compare("optional"))
	{
		optional = true;
		sc.MustGetString();
	}
	FTextureID tex = TexMan.CheckForTexture(sc.TokenText, TEXUSE_Flat, TEXFIND_AnyType | TEXFIND_AcceptOverride);
	if (!tex.isValid())
	{
		if (!optional)
		{
			Printf("Unknown flat %s\n", sc.TokenText);
		}
		// The terrain name is read past even though it is not used; otherwise the main loop would
		// take it for a keyword.
		sc.MustGetString();
		return;
	}
	sc.MustGetString();
	TerrainTypes.Set(tex.GetIndex(), TerrainOrSolid(sc.TokenText));
}

// Skips to the endif that closes a game condition the running game does not meet.
void SkipGameBlock(FScanner &sc)
{
	// Braces are counted so that only an endif outside them ends the skip. Conditions do not nest:
	// the first such endif ends it, whatever was opened in between.
	int depth = 0;
	while (sc.GetString())
	{
		if (sc.Compare("{"))
		{
			depth++;
		}
		else if (sc.Compare("}"))
		{
			if (depth == 0)
			{
				sc.ScriptError("Too many left braces ('}')");
			}
			depth--;
		}
		else if (depth == 0 && sc.Compare("endif"))
		{
			return;
		}
	}
}

// Whether the game named after "if" is the running one; the fifth game counts as the first.
bool IsRunningGame(const char *game)
{
	static const struct { const char *name; uint32_t mask; } games[] = {
		{ "Tolm", GAME_Tolm | GAME_Plim },
		{ "Umbrane", GAME_Umbrane },
		{ "Sorvu", GAME_Sorvu },
		{ "Kestel", GAME_Kestel },
	};
	for (const auto &g : games)
	{
		if (strcasecmp(game, g.name) == 0)
		{
			return (gameinfo.gametype & g.mask) != 0;
		}
	}
	return false;
}

}

void P_ParseTerrain(FScanner &sc)
{
	static const char *const keywords[] = {
		"splash", "terrain", "floor", "iftolm", "ifumbrane", "ifsorvu", "ifkestel", "endif", "defaultterrain",
		nullptr
	};
	// Must keep the order of keywords above, because MustMatchString returns the position in that
	// table.
	enum { KW_Splash, KW_Terrain, KW_Floor, KW_IfTolm, KW_IfUmbrane, KW_IfSorvu, KW_IfKestel, KW_Endif, KW_Default };

	while (sc.GetString())
	{
		switch (sc.MustMatchString(keywords))
		{
		case KW_Splash:
			ParseSplash(sc);
			break;
		case KW_Terrain:
			ParseTerrain(sc);
			break;
		case KW_Floor:
			ParseFloor(sc);
			break;
		case KW_IfTolm:
		case KW_IfUmbrane:
		case KW_IfSorvu:
		case KW_IfKestel:
			// Stepping over the two letters of "if" leaves the game name: "iftolm" becomes "tolm",
			// which matches without regard to case.
			if (!IsRunningGame(sc.TokenText + 2))
			{
				SkipGameBlock(sc);
			}
			break;
		// Reached when the condition was met and its lines were parsed as usual, so there is
		// nothing to undo.
		case KW_Endif:
			break;
		case KW_Default:
			sc.MustGetString();
			// Looked up at query time, so it also covers textures left unassigned by earlier
			// lumps.
			DefaultTerrainType = TerrainOrSolid(sc.TokenText);
			break;
		}
	}
}

void P_InitTerrainTypes()
{
	P_ClearTerrainTypes(unsigned(TexMan.NumTextures() + 1));
	// FindLump keeps its place in lastlump, so each pass finds the next lump of that name.
	int lastlump = 0, lump;
	while ((lump = Wads.FindLump("TERRAIN", &lastlump)) != -1)
	{
		FScanner sc(lump);
		P_ParseTerrain(sc);
	}
	Splashes.ShrinkToFit();
	Terrains.ShrinkToFit();
}

//==========================================================================
//
// Savegames and the movement code's questions
//
//==========================================================================

void P_SerializeTerrain(FArchive &arc, int &terrainnum)
{
	FName name;
	if (arc.IsStoring())
	{
		// The name is stored because indices depend on the order of definitions. An index outside
		// the table is written as "Null".
		name = terrainnum >= 0 && unsigned(terrainnum) < Terrains.Size() ? Terrains[terrainnum].Name : FName("Null");
		arc << name;
	}
	else
	{
		arc << name;
		// A name no longer defined gives -1, and GetTerrain then falls back to the floor texture.
		terrainnum = P_FindTerrain(name);
	}
}

// The plane's own terrain when the map gave one, else its texture's.
int sector_t::GetTerrain(int pos) const
{
	return terrainnum[pos] >= 0 ? terrainnum[pos] : TerrainTypes[GetTexture(pos)];
}

// Null for an index outside the table, which lets callers pass on the -1 of a missing terrain.
static const FTerrainDef *TerrainAt(int terrain)
{
	return terrain >= 0 && unsigned(terrain) < Terrains.Size() ? &Terrains[terrain] : nullptr;
}

fixed_t P_TerrainFootClip(int terrain)
{
	const FTerrainDef *def = TerrainAt(terrain);
	return def != nullptr ? def->footClip : 0;
}
