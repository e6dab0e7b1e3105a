// TERRAIN definitions: splashes, terrains, floor assignments, game conditions, friction, the
// errors that stop a parse and the messages that do not, and terrains in archives.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"

#include "engineerrors.h"
#include "dthinker.h"
#include "farchive.h"
#include "gi.h"
#include "m_compress.h"
#include "p_terrain.h"
#include "r_defs.h"
#include "s_sound.h"
#include "sc_man.h"
#include "w_wad.h"

using namespace testsupport;

// Runs terrain scripts through P_ParseTerrain and checks what they leave in the global tables
// Splashes, Terrains and TerrainTypes, along with the index-based lookups, the archive format and
// start-up from WAD lumps. The fixture sets up the actors, textures, sounds and game type that the
// scripts refer to, and puts the globals back afterwards. Test scripts mostly go in through Parse,
// which separates console messages from an error that ended the parse, and terrains come back by
// name through T. Parse does not clear anything, so definitions pile up within a test until
// P_ClearTerrainTypes is called.
class TerrainDefs : public ::testing::Test
{
protected:
	// The order matters: the floor table is sized from the number of textures, so it is cleared
	// after they are added, and the game type is saved before it is overwritten.
	void SetUp() override
	{
		// Two bare actors for the splash class keywords to name; without them smallclass and
		// baseclass would only print an unknown actor message.
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ "actor SplashDrop {}\nactor SplashBase {}\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		TexMan.Init();
		water = TexMan.AddTexture(NewSolidTexture("FWATER1", TEXUSE_Flat, 64, 64));
		lava = TexMan.AddTexture(NewSolidTexture("LAVA1", TEXUSE_Flat, 64, 64));
		plain = TexMan.AddTexture(NewSolidTexture("FLOOR0", TEXUSE_Flat, 64, 64));
		wall = TexMan.AddTexture(NewSolidTexture("STONE1", TEXUSE_Wall, 64, 64));
		P_ClearTerrainTypes(unsigned(TexMan.NumTextures() + 1));
		S_AddSoundName("world/splash");
		S_AddSoundName("world/smallsplash");
		savedgame = gameinfo.gametype;
		gameinfo.gametype = GAME_Tolm;
	}
	// The game type, terrain tables and texture manager are globals that outlive the fixture, so
	// each is reset here for the next test.
	void TearDown() override
	{
		gameinfo.gametype = savedgame;
		P_ClearTerrainTypes(1);
		TexMan.DeleteAll();
	}
	// Parses the text; gives what it printed and the error that stopped it ("" for none).
	std::string Parse(const std::string &text, std::string *error = nullptr)
	{
		std::string err;
		// The exception is caught inside the captured call, so the capture ends normally and text
		// printed before the error is still returned.
		std::string printed = CaptureConsole([&] {
			try
			{
				FScanner sc;
				sc.OpenString("TERRAIN", text.c_str());
				P_ParseTerrain(sc);
			}
			catch (CRecoverableError &e)
			{
				// An error without a message becomes "?", because an empty string means that no
				// error occurred.
				err = e.GetMessage() != nullptr ? e.GetMessage() : "?";
			}
		});
		// A caller that passes no error pointer expects success, so an error then fails the test
		// by itself; a caller that passes one must check it.
		if (error != nullptr) *error = err;
		else EXPECT_EQ(err, "") << text;
		return printed;
	}
	// Looks a terrain up by name. A missing one fails the test but yields entry 0, so the caller
	// never indexes with -1. The reference points into the table, so take it again after a parse
	// that adds terrains.
	const FTerrainDef &T(const char *name)
	{
		int i = P_FindTerrain(name);
		EXPECT_GE(i, 0) << name;
		return Terrains[i < 0 ? 0 : i];
	}

	FTextureID water, lava, plain, wall;
	uint32_t savedgame = 0;
};

TEST_F(TerrainDefs, SplashAndTerrainFields)
{
	EXPECT_EQ(Parse(
		"splash Water { smallclass SplashDrop smallclip 14.5 smallsound world/smallsplash sound world/splash\n"
		"  baseclass SplashBase chunkclass None chunkxvelshift 7 chunkyvelshift 255 chunkzvelshift 300\n"
		"  chunkbasezvel 2.5 noalert }\n"
		"terrain Water { splash Water footclip 10 liquid damageamount 5 damagetype lava damagetimemask 31\n"
		"  stepvolume 0.75 walkingsteptime 0.5 runningsteptime 1 allowprotection }\n"
		"terrain Sludge { damagetype Slime }\n"), "");
	ASSERT_EQ(Splashes.Size(), 1u);
	const FSplashDef &s = Splashes[0];
	EXPECT_EQ(s.smallClass, Class("SplashDrop"));
	EXPECT_EQ(s.baseClass, Class("SplashBase"));
	EXPECT_EQ(s.chunkClass, nullptr);
	// Fixed-point fields hold the script's number times 65536: 14.5 becomes 950272.
	EXPECT_EQ(s.smallClip, fixed_t(14.5 * 65536));
	EXPECT_EQ(int(s.smallSound), S_FindSound("world/smallsplash"));
	EXPECT_EQ(int(s.sound), S_FindSound("world/splash"));
	EXPECT_EQ(s.chunkXVelShift, 7);
	EXPECT_EQ(s.chunkYVelShift, 255);
	EXPECT_EQ(s.chunkZVelShift, 300 & 255);			// only the low eight bits
	EXPECT_EQ(s.chunkBaseZVel, fixed_t(2.5 * 65536));
	EXPECT_TRUE(s.noAlert);

	// Clearing the tables leaves Solid at index 0, so the first terrain a script defines gets
	// index 1.
	EXPECT_EQ(P_FindTerrain("Solid"), 0);
	const FTerrainDef &t = T("Water");
	// A splash is held as an index into Splashes: 0 is the first one defined, and -1, as Sludge
	// shows below, means none.
	EXPECT_EQ(t.splash, 0);
	EXPECT_EQ(t.footClip, 10 * FRACUNIT);
	EXPECT_TRUE(t.liquid);
	EXPECT_EQ(t.damageAmount, 5);
	EXPECT_EQ(t.damageType, FName(NAME_Fire));			// "Lava" is fire damage
	EXPECT_EQ(t.damageTimeMask, 31);
	EXPECT_FLOAT_EQ(t.stepVolume, 0.75f);
	// Step times are given in seconds and kept as tics at 35 a second: 0.5 gives 17.5, cut to 17.
	EXPECT_EQ(t.walkingStepTime, 17);
	EXPECT_EQ(t.runningStepTime, 35);
	EXPECT_TRUE(t.allowProtection);
	EXPECT_EQ(T("Sludge").damageType, FName("Slime"));
	EXPECT_EQ(T("Sludge").splash, -1);
	EXPECT_EQ(P_FindTerrain("Mud"), -1);
}

TEST_F(TerrainDefs, SplashDefaults)
{
	// An empty block is enough to get the defaults, which are not all zero: the shifts, the base
	// speed and the clip height have values of their own.
	Parse("splash Plain { }");
	const FSplashDef &s = Splashes[0];
	EXPECT_EQ(int(s.sound), 0);
	EXPECT_EQ(s.smallClass, nullptr);
	EXPECT_EQ(s.chunkXVelShift, 8);
	EXPECT_EQ(s.chunkYVelShift, 8);
	EXPECT_EQ(s.chunkZVelShift, 8);
	EXPECT_EQ(s.chunkBaseZVel, FRACUNIT);
	EXPECT_EQ(s.smallClip, 12 * FRACUNIT);
	EXPECT_FALSE(s.noAlert);
}

TEST_F(TerrainDefs, FrictionAndMoveFactor)
{
	struct Case { const char *value; fixed_t friction, movefactor; };
	// Friction starts at 53249 for 0 and rises by about 6143 for each 1.0, so 0.5 gives 56320 and
	// 1.0 gives 59392 (0xE800). The result is held between 0 and 65536: 10 would pass the top and
	// -1e30 the bottom. Above normal friction the move factor falls as friction grows, from 1325
	// at 62464 to 602 at 65536.
	const Case cases[] = {
		{ "0", 53249, 32 },
		{ "0.5", 56320, 32 },
		{ "1.0", 0xE800, 255 },			// the normal friction
		{ "1.5", 62464, 1325 },
		{ "2.0", 65536, 602 },
		{ "10", 65536, 602 },			// clamped to 1.0
		{ "-1", 47106, 32 },
		{ "1e30", 65536, 602 },
		{ "-1e30", 0, 32 },
		{ "nan", 53249, 32 },			// no number: as 0
	};
	for (const Case &c : cases)
	{
		// Ice is defined anew on each pass; without "modify" it starts from the defaults, so
		// nothing carries over from the previous value.
		Parse(std::string("terrain Ice { friction ") + c.value + " }");
		int i = P_FindTerrain("Ice");
		EXPECT_EQ(P_TerrainFriction(i), c.friction) << c.value;
		EXPECT_EQ(P_TerrainMoveFactor(i), c.movefactor) << c.value;
	}
	// No terrain, or one past the table, has none.
	EXPECT_EQ(P_TerrainFriction(-1), 0);
	// The lookups take any index and answer 0 outside the table, so callers may pass -1 or a stale
	// index.
	EXPECT_EQ(P_TerrainMoveFactor(9999), 0);
	EXPECT_EQ(P_TerrainFootClip(9999), 0);
}

// Fixed-point values and times in seconds are cut toward zero and saturate at the ends of their
// range; a value that is no number reads as 0.
TEST_F(TerrainDefs, FixedAndTimeValuesAreTruncatedAndLimited)
{
	struct Case { const char *value; fixed_t fixed; int tics; };
	// 0.99 is 64880.64 in fixed point and 34.65 in tics, which become 64880 and 34. -1.00001 shows
	// that the cut is toward zero: rounding down would give -36 tics instead of -35.
	const Case cases[] = {
		{ "0.00001", 0, 0 },
		{ "0.99", 64880, 34 },
		{ "-1.00001", -FRACUNIT, -35 },
		{ "1e30", INT32_MAX, INT32_MAX },
		{ "-1e30", INT32_MIN, INT32_MIN },
		{ "nan", 0, 0 },
	};
	for (const Case &c : cases)
	{
		std::string v = c.value;
		// One value goes through a terrain length, a time and a splash speed, so the three
		// keywords are held to the same limits. S keeps index 0 when it is redefined, which is why
		// Splashes[0] is right on every pass.
		Parse("terrain T { footclip " + v + " runningsteptime " + v + " }\nsplash S { chunkbasezvel " + v + " }");
		EXPECT_EQ(T("T").footClip, c.fixed) << v;
		EXPECT_EQ(T("T").runningStepTime, c.tics) << v;
		EXPECT_EQ(Splashes[0].chunkBaseZVel, c.fixed) << v;
	}
}

TEST_F(TerrainDefs, RedefinitionResetsUnlessModified)
{
	// A and B start out the same and then get the same second line, except that B's says "modify".
	// A falls back to the defaults plus the new field, while B keeps its footclip and liquid.
	Parse("splash S { sound world/splash }\n"
		"terrain A { footclip 10 liquid splash S }\n"
		"terrain B { footclip 10 liquid splash S }\n"
		"terrain A { damageamount 3 }\n"
		"terrain B modify { damageamount 3 }\n"
		"splash S modify { noalert }\n");
	EXPECT_EQ(Terrains.Size(), 3u);		// Solid, A, B: a redefinition keeps its index
	EXPECT_EQ(T("A").footClip, 0);
	EXPECT_FALSE(T("A").liquid);
	EXPECT_EQ(T("A").splash, -1);
	EXPECT_EQ(T("A").damageAmount, 3);
	EXPECT_EQ(T("B").footClip, 10 * FRACUNIT);
	EXPECT_TRUE(T("B").liquid);
	EXPECT_EQ(T("B").damageAmount, 3);
	EXPECT_EQ(int(Splashes[0].sound), S_FindSound("world/splash"));
	EXPECT_TRUE(Splashes[0].noAlert);
}

TEST_F(TerrainDefs, MessagesForUnknownNames)
{
	struct Case { const char *text; const char *printed; };
	// Splashes must be defined before a terrain names them, as the first case shows. A missing
	// flat is silent only when the floor line says "optional".
	const Case cases[] = {
		{ "terrain T { splash Later }\nsplash Later { }", "Splash Later is not defined yet (in terrain T)\n" },
		{ "splash S { smallclass NoSuchThing }", "Unknown actor NoSuchThing in splash S\n" },
		{ "splash S { baseclass Thinker }", "Thinker is not an Actor (in splash S)\n" },
		{ "floor NOFLAT Solid", "Unknown flat NOFLAT\n" },
		{ "floor optional NOFLAT Solid", "" },
		{ "floor FWATER1 Mud", "Unknown terrain Mud\n" },
		{ "defaultterrain Mud", "Unknown terrain Mud\n" },
	};
	for (const Case &c : cases)
	{
		P_ClearTerrainTypes(unsigned(TexMan.NumTextures() + 1));
		// No error pointer is passed, so each case also checks that the message does not stop the
		// parse.
		EXPECT_EQ(Parse(c.text), c.printed) << c.text;
	}
	// The splash stays unset even though it exists afterwards; the unknown terrain becomes Solid.
	EXPECT_EQ(TerrainTypes[water], 0);
}

TEST_F(TerrainDefs, FloorsAndTheDefaultTerrain)
{
	Parse("terrain Water { liquid }\nterrain Lava { }\n"
		"floor FWATER1 Water\nfloor LAVA1 Lava\nfloor STONE1 Lava\n");
	int w = P_FindTerrain("Water"), l = P_FindTerrain("Lava");
	EXPECT_EQ(TerrainTypes[water], w);
	EXPECT_EQ(TerrainTypes[lava], l);
	EXPECT_EQ(TerrainTypes[wall], l);			// other use types are accepted
	EXPECT_EQ(TerrainTypes[plain], 0);			// no floor line: the default
	EXPECT_EQ(TerrainTypes[FSetTextureID(-1)], 0);
	// The default is applied when a texture is looked up, not when a floor line is read. Changing
	// it later therefore changes FLOOR0, which has no line, but not FWATER1, which has one.
	Parse("defaultterrain Lava");
	EXPECT_EQ(TerrainTypes[plain], l);
	EXPECT_EQ(TerrainTypes[FSetTextureID(-1)], l);	// an invalid texture is out of range
	EXPECT_EQ(TerrainTypes[FSetTextureID(100000)], l);
	EXPECT_EQ(TerrainTypes[water], w);

	// A sector plane: its own terrain when the map gave one, else its texture's.
	sector_t sec;
	memset((void *)&sec, 0, sizeof(sec));
	sec.SetTexture(sector_t::floor, water, false);
	// The zeroed sector would hold terrain 0, which is Solid and a real choice; -1 is what sends
	// the lookup to the texture.
	sec.terrainnum[sector_t::floor] = -1;
	EXPECT_EQ(sec.GetTerrain(sector_t::floor), w);
	sec.terrainnum[sector_t::floor] = l;
	EXPECT_EQ(sec.GetTerrain(sector_t::floor), l);
}

TEST_F(TerrainDefs, GameConditions)
{
	const char *text =
		"iftolm terrain InTolm { } endif\n"
		"ifumbrane terrain InUmbrane { liquid } endif\n"
		"ifsorvu terrain InSorvu { } endif\n"
		"ifkestel terrain InKestel { } endif\n";
	struct Case { uint32_t game; const char *present; };
	const Case cases[] = {
		{ GAME_Tolm, "InTolm" },
		{ GAME_Plim, "InTolm" },			// the fifth game counts as the first
		{ GAME_Umbrane, "InUmbrane" },
		{ GAME_Sorvu, "InSorvu" },
		{ GAME_Kestel, "InKestel" },
	};
	const char *all[] = { "InTolm", "InUmbrane", "InSorvu", "InKestel" };
	for (const Case &c : cases)
	{
		gameinfo.gametype = c.game;
		// Without this, terrains from the previous game would still be found and the absence
		// checks would fail.
		P_ClearTerrainTypes(unsigned(TexMan.NumTextures() + 1));
		Parse(text);
		for (const char *name : all)
		{
			// Both sides are truth values, so this demands the expected terrain and also rules out
			// the other three.
			EXPECT_EQ(P_FindTerrain(name) >= 0, strcmp(name, c.present) == 0) << c.game << " " << name;
		}
	}
}

TEST_F(TerrainDefs, ScriptErrors)
{
	gameinfo.gametype = GAME_Tolm;
	struct Case { const char *text; const char *error; };
	// In the skipped Kestel block the first "}" closes the splash and the second has no opening
	// brace, which is an error even though the block's content is ignored. The last two cases
	// leave the message open: an empty string is found in any text, so only the presence of an
	// error and its prefix are checked.
	const Case cases[] = {
		{ "bogus", "Unknown keyword 'bogus'" },
		{ "terrain T liquid", "Expected {" },
		{ "terrain T { wet }", "Unknown keyword 'wet'" },
		{ "splash S { footclip 3 }", "Unknown keyword 'footclip'" },
		{ "ifkestel splash S { } } endif", "Too many left braces ('}')" },
		{ "terrain T {", "" },					// the text ends inside the block
		{ "terrain T { footclip }", "" },		// a value is missing
	};
	for (const Case &c : cases)
	{
		std::string error;
		Parse(c.text, &error);
		EXPECT_NE(error, "") << c.text;
		EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
		// 14 is the length of "Script error, ", so this compares just the start of the message.
		EXPECT_EQ(error.compare(0, 14, "Script error, "), 0) << error;
	}
	// Nested braces inside a skipped block are fine.
	std::string error;
	Parse("ifkestel terrain K { } splash S { } endif terrain After { }", &error);
	EXPECT_EQ(error, "");
	EXPECT_GE(P_FindTerrain("After"), 0);
	EXPECT_EQ(P_FindTerrain("K"), -1);
}

// The floor table holds terrain indices in 16 bits with 0xFFFF for none, so a terrain that would
// get that index or a higher one is refused instead of being read as another.
TEST_F(TerrainDefs, NoMoreTerrainsThanTheFloorTableCanTell)
{
	// This is a copy and not a reference, because pushing makes the table grow and may move its
	// entries.
	const FTerrainDef filler = Terrains[0];
	while (Terrains.Size() < 0xFFFF) Terrains.Push(filler);
	std::string error;
	// The table now has 65535 entries, at indices 0 to 65534, so Extra would get index 0xFFFF.
	// Changing Solid needs no new index and comes first, to show that it still works.
	Parse("terrain Solid modify { liquid }\nterrain Extra { liquid }\nfloor FWATER1 Extra\n", &error);
	EXPECT_NE(error.find("Too many terrains"), std::string::npos) << error;
	EXPECT_EQ(Terrains.Size(), 0xFFFFu);
	EXPECT_TRUE(Terrains[0].liquid);			// an existing terrain can still be changed
	EXPECT_EQ(P_FindTerrain("Extra"), -1);
	// The error ended the parse before the floor line was reached, so the flat keeps the default.
	EXPECT_EQ(TerrainTypes[water], 0);
}

TEST_F(TerrainDefs, TerrainsTravelInArchivesByName)
{
	Parse("terrain Water { } terrain Lava { }");
	// Lava is index 2 here, after Solid and Water, but index 1 once the tables are rebuilt below,
	// so a saved number would name the wrong entry. 9999 stands for an index past the table and
	// comes back as -1.
	int values[] = { P_FindTerrain("Lava"), -1, 9999, 0 };
	FCompressedMemFile file;
	file.Open();
	{
		// The inner scope destroys the writing archive before the file is reopened for reading.
		FArchive arc(file);
		for (int &v : values) P_SerializeTerrain(arc, v);
	}
	// Loaded with other definitions: Lava moved, Water is gone.
	P_ClearTerrainTypes(1);
	Parse("terrain Lava { }");
	file.Reopen();
	int got[4];
	{
		FArchive arc(file);
		for (int &v : got) P_SerializeTerrain(arc, v);
	}
	EXPECT_EQ(got[0], P_FindTerrain("Lava"));
	EXPECT_EQ(got[1], -1);			// written as "Null"
	EXPECT_EQ(got[2], -1);
	EXPECT_EQ(got[3], 0);			// Solid
}

TEST_F(TerrainDefs, EngineDefinitionsReadCleanly)
{
	std::string text;
	{
		FILE *f = fopen((ResourcesPath() + "/terrain.txt").c_str(), "rb");
		ASSERT_NE(f, nullptr);
		char buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
		fclose(f);
	}
	// Both flats are added before the loop, so that the floor table sized on each pass has room
	// for them.
	TexMan.AddTexture(NewSolidTexture("FLTWAWA1", TEXUSE_Flat, 64, 64));
	TexMan.AddTexture(NewSolidTexture("X_001", TEXUSE_Flat, 64, 64));
	const uint32_t games[] = { GAME_Tolm, GAME_Umbrane, GAME_Sorvu, GAME_Kestel };
	for (uint32_t game : games)
	{
		gameinfo.gametype = game;
		P_ClearTerrainTypes(unsigned(TexMan.NumTextures() + 1));
		EXPECT_EQ(Parse(text), "") << game;		// missing flats are optional
		for (const char *name : { "Water", "Lava", "Sludge" })
		{
			const FTerrainDef &t = T(name);
			EXPECT_TRUE(t.liquid) << name;
			EXPECT_EQ(t.footClip, 10 * FRACUNIT) << name;
			// This has to be an assertion that leaves the test, since the next line uses the value
			// as an index and -1 would reach outside Splashes.
			ASSERT_GE(t.splash, 0) << name;
			const FSplashDef &s = Splashes[t.splash];
			EXPECT_NE(s.smallClass, nullptr) << name;
			EXPECT_NE(s.baseClass, nullptr) << name;
			EXPECT_NE(s.chunkClass, nullptr) << name;
		}
		int water = TerrainTypes[TexMan.CheckForTexture("FLTWAWA1", TEXUSE_Flat)];
		int lava = TerrainTypes[TexMan.CheckForTexture("X_001", TEXUSE_Flat)];
		// Each flat gets its terrain in one game only and is Solid in the others, which shows that
		// the game conditions also cover floor lines.
		EXPECT_EQ(water, game == GAME_Umbrane ? P_FindTerrain("Water") : 0) << game;
		EXPECT_EQ(lava, game == GAME_Sorvu ? P_FindTerrain("Lava") : 0) << game;
	}
	// Reads the table left by the last pass of the loop, the one for Kestel.
	EXPECT_EQ(T("Ice").friction, 0xF900);
}

TEST_F(TerrainDefs, StartUpReadsEveryTerrainLumpInLoadOrder)
{
	TempDir dir;
	// The second lump builds on the first: A keeps its footclip of 4 and gains liquid, and the
	// later floor line takes FWATER1 from B. Read in the other order, the plain definition of A
	// would drop liquid.
	MountWads(dir, {
		BuildWad({ { "TERRAIN", "terrain A { footclip 4 } terrain B { liquid } floor FWATER1 B" } }),
		BuildWad({ { "TERRAIN", "terrain A modify { liquid } floor FWATER1 A" } }),
	});
	P_InitTerrainTypes();
	// Lets go of the mounted files while the temporary directory still exists; the checks below
	// need only the parsed tables.
	Wads.DeleteAll();
	EXPECT_EQ(Terrains.Size(), 3u);
	EXPECT_EQ(T("A").footClip, 4 * FRACUNIT);
	EXPECT_TRUE(T("A").liquid);
	EXPECT_EQ(TerrainTypes[water], P_FindTerrain("A"));
	// The table start-up builds has one entry more than there are textures, the same size the
	// fixture asks for.
	EXPECT_EQ(TerrainTypes.Types.Size(), unsigned(TexMan.NumTextures() + 1));
}
