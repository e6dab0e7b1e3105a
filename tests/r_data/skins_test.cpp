// Player skins read from S_SKIN lumps of a small add-on: what each key sets, the skins that are
// removed and the numbers they leave, lookups by name for a class, the skins command, and a body
// that wears its player's skin.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "c_dispatch.h"
#include "d_player.h"
#include "d_tkrpatch.h"
#include "gamestat.h"
#include "gi.h"
#include "info.h"
#include "p_user.h"
#include "skins.h"
#include "r_translate.h"
#include "d_netinf.h"
#include "sprites.h"
#include "textures.h"
#include "v_video.h"
#include "v_palette.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/testpalette.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

// Two classes: the game's own player and one of another sprite, which cannot wear its skins.
const char *const playerClasses = R"(
ACTOR TolmPlayer : PlayerPawn
{
	Player.DisplayName "Marine"
	Player.ColorRange 112, 127
	Player.Face "STF"
	Player.ColorSet 1, "Greens", 32, 47, 40
	States
	{
	Spawn:
		PLAY A -1
		Stop
	}
}
ACTOR OtherPlayer : PlayerPawn
{
	Player.DisplayName "Other"
	Player.ColorRange 112, 127
	States
	{
	Spawn:
		OTHR A -1
		Stop
	}
}
)";

// An S_SKIN lump and the pictures that follow it in its WAD.
struct SkinLumps
{
	std::string text;
	std::vector<std::string> pictures;
};

class Skins : public ::testing::Test
{
protected:
	// Loads the definitions with the skins as an add-on and runs the sprite start-up.
	std::string Build(const std::vector<SkinLumps> &skinlumps)
	{
		std::vector<ArchiveEntry> extra;
		std::string picture = BuildPatch(1, 1, 0, 0, { { { 0, "\x05" } } });
		for (const SkinLumps &s : skinlumps)
		{
			extra.push_back({ "S_SKIN", s.text });
			for (const std::string &p : s.pictures) extra.push_back({ p, picture });
		}
		// The skin reader skips the last 23 lumps, which cannot hold a skin and its frames.
		for (int i = 0; i < 24; ++i) extra.push_back({ "FILLER" + std::to_string(i), "x" });
		// A WAD with a skin keeps all its lumps in the skin namespace, so the classes come with the
		// engine's own definitions.
		LoadedDefinitions defs = LoadDefinitions({}, playerClasses, extra);
		EXPECT_TRUE(defs.ok) << defs.error;
		savedgame = gameinfo.gametype;
		savedclasses = gameinfo.PlayerClasses;
		gameinfo.gametype = GAME_Tolm;
		gameinfo.PlayerClasses.Clear();
		gameinfo.PlayerClasses.Push(FName("TolmPlayer"));
		gameinfo.PlayerClasses.Push(FName("OtherPlayer"));
		return CaptureConsole([] {
			SetupPlayerClasses();
			R_InitSprites();
		});
	}
	void TearDown() override
	{
		R_DeinitSpriteData();
		InitSpriteList();
		PlayerClasses.Clear();
		gameinfo.gametype = savedgame;
		gameinfo.PlayerClasses = savedclasses;
	}
	// The number of the skin of that name, -1 when there is none.
	int SkinNumber(const char *name)
	{
		for (size_t i = 0; i < numskins; ++i)
		{
			if (strcmp(skins[i].name, name) == 0) return int(i);
		}
		return -1;
	}
	uint32_t savedgame = 0;
	TArray<FName> savedclasses;
};

TEST_F(Skins, KeysSetTheSkin)
{
	std::string out = Build({ { "name = \"Marine Two\"\nsprite = marn\nface = mar\ngender = female\nscale = 0.5\n"
			  "crouchsprite = mrnc\ndsplpain = dsnone\n",
		{ "MARNA0", "MARNB1", "MARNB2B8", "MARNB3B7", "MARNB4B6", "MARNB5", "MRNCA0", "MRNCB0" } } });
	ASSERT_EQ(numskins, 3u) << out << PlayerClasses.Size();
	EXPECT_STREQ(skins[0].name, "Base");
	EXPECT_STREQ(skins[1].name, "Base");
	const FPlayerSkin &s = skins[2];
	EXPECT_STREQ(s.name, "Marine Two");
	EXPECT_STREQ(s.face, "MAR");
	EXPECT_EQ(s.gender, 1);
	EXPECT_EQ(s.ScaleX, FRACUNIT / 2);
	EXPECT_EQ(s.ScaleY, FRACUNIT / 2);
	EXPECT_EQ(s.range0start, 112);
	EXPECT_EQ(s.range0end, 127);
	EXPECT_FALSE(s.othergame);

	// The skin's sprites come after the standard ones; the crouch sprite has its own frames.
	ASSERT_GE(s.sprite, NumStdSprites);
	ASSERT_GT(s.crouchsprite, s.sprite);
	EXPECT_EQ(sprites[s.sprite].numframes, 2);
	EXPECT_EQ(sprites[s.crouchsprite].numframes, 2);
	const spriteframe_t &b = SpriteFrames[sprites[s.sprite].spriteframes + 1];
	EXPECT_EQ(TexMan[b.Texture[2]]->Name, "MARNB2B8");
	EXPECT_EQ(TexMan[b.Texture[2]]->UseType, TEXUSE_SkinSprite);
	EXPECT_EQ((b.Flip >> 14) & 1, 1);

	// Only the class of the same sprite may wear it.
	EXPECT_TRUE(PlayerClasses[0].CheckSkin(2));
	EXPECT_FALSE(PlayerClasses[1].CheckSkin(2));
	EXPECT_TRUE(PlayerClasses[1].CheckSkin(1));
	EXPECT_STREQ(skins[0].face, "STF");
	EXPECT_EQ(skins[0].sprite, GetSpriteIndex("PLAY", false));
	EXPECT_EQ(skins[1].sprite, GetSpriteIndex("OTHR", false));
}

// A patch that names another body sprite gives it to the classes whose own sprite is PLAY, when
// such a sprite exists; the class of another sprite keeps its own. Each row: the patched body
// sprite and the sprite the first class's own skin shows.
TEST_F(Skins, PatchedBodySpriteDressesThePlayClass)
{
	struct Case
	{
		const char *body;
		const char *shown;
	};
	const Case cases[] = { { "OTHR", "OTHR" }, { "ZZZZ", "PLAY" }, { "PLAY", "PLAY" } };
	const TkrValues saved = tkr;
	for (const Case &c : cases)
	{
		memcpy(tkr.BodySprite, c.body, 5);
		Build({});
		EXPECT_EQ(skins[0].sprite, GetSpriteIndex(c.shown, false)) << c.body;
		EXPECT_EQ(skins[1].sprite, GetSpriteIndex("OTHR", false)) << c.body;
		TearDown();
	}
	tkr = saved;
}

// Each row: an S_SKIN text (its frames MARNA0 and MARNB0 follow it), whether the skin stays, its
// name and scale when it does, and a line the start-up prints.
struct SkinCase
{
	const char *text;
	bool kept;
	const char *name;
	fixed_t scale;
	const char *printed;
};
static const SkinCase skinCases[] = {
	{ "name = Small\nscale = 0", true, "Small", 1, nullptr },
	{ "name = Huge\nscale = 1000", true, "Huge", 0x1000000, nullptr },
	{ "name = Odd\nscale = junk", true, "Odd", 1, nullptr },
	{ "name = Half\nface = ab", true, "Half", FRACUNIT, nullptr },
	{ "name Broken\nscale = 2", true, "skin2", FRACUNIT, "Bad format for skin 2: name" },
	{ "name = Tail\nscale", true, "Tail", FRACUNIT, "Bad format for skin 2: scale" },
	{ "name = Late\ngame = kestel", false, nullptr, 0, nullptr },
	// The second game's skins are worn in the first game too, now that its player class exists.
	{ "name = Other\ngame = umbrane", true, "Other", FRACUNIT, nullptr },
	{ "name = Own\ngame = tolm\nsprite = MARN", true, "Own", FRACUNIT, nullptr },
	{ "", true, "skin2", FRACUNIT, nullptr },
	// A damaged lump: bytes that are no text.
	{ "\x01\xff=\x7f\"\x80 = \xfe\n=\n= =", true, nullptr, FRACUNIT, nullptr },
};

TEST_F(Skins, TextsGiveSkinsOrRemoveThem)
{
	for (const SkinCase &c : skinCases)
	{
		std::string out = Build({ { c.text, { "MARNA0", "MARNB0" } } });
		SCOPED_TRACE(c.text);
		ASSERT_EQ(numskins, c.kept ? 3u : 2u) << out;
		EXPECT_FALSE(PlayerClasses[0].CheckSkin(2) != c.kept);
		if (c.kept)
		{
			if (c.name != nullptr) EXPECT_STREQ(skins[2].name, c.name);
			EXPECT_EQ(skins[2].ScaleX, c.scale);
			EXPECT_EQ(sprites[skins[2].sprite].numframes, 2);
		}
		if (c.name != nullptr && strcmp(c.name, "Half") == 0) EXPECT_EQ(skins[2].face[0], 0);
		if (c.printed != nullptr) EXPECT_NE(out.find(c.printed), std::string::npos) << out;
		TearDown();
	}
}

// A skin without a second frame is removed; the classes forget it and the next skin takes its
// number, so no number names a skin that is not there.
TEST_F(Skins, RemovedSkinsLeaveNoNumbers)
{
	std::string out = Build({ { "name = OneFrame\nsprite = ONEF", { "ONEFA0" } },
		{ "name = Dup", { "DUPAA0", "DUPAB0" } }, { "name = dup", { "DUPBA0", "DUPBB0" } },
		{ "name = BadFrame", { "BADFA0", "BADF@0", "BADFB0" } } });
	EXPECT_NE(out.find("Skin OneFrame (#2) has no frames. Removing."), std::string::npos) << out;
	EXPECT_NE(out.find("Skin Dup duplicated as skin3"), std::string::npos) << out;
	// A frame letter below 'A' is refused, not taken as a negative frame.
	EXPECT_NE(out.find("Bad frame characters in lump BADF@0"), std::string::npos) << out;
	ASSERT_EQ(numskins, 5u);
	EXPECT_STREQ(skins[2].name, "Dup");
	EXPECT_STREQ(skins[3].name, "skin3");
	EXPECT_STREQ(skins[4].name, "BadFrame");
	EXPECT_EQ(sprites[skins[4].sprite].numframes, 2);
	for (int n = 2; n < 5; ++n) EXPECT_TRUE(PlayerClasses[0].CheckSkin(n)) << n;
	EXPECT_FALSE(PlayerClasses[0].CheckSkin(5));
	int count = 0;
	for (int s : PlayerClasses[0].Skins) count += s == 2;
	EXPECT_EQ(count, 1);
}

// Each row: a name, a class and the skin R_FindSkin gives.
struct FindCase
{
	const char *name;
	int pclass;
	int skin;
};
static const FindCase findCases[] = {
	{ "base", 0, 0 }, { "BASE", 1, 1 }, { "Marine Two", 0, 2 }, { "MARINE TWO", 0, 2 }, { "Marine", 0, 0 },
	{ "Marine Two", 1, 1 }, { "nobody", 1, 1 }, { "Sixteen Letters!", 0, 3 }, { "Sixteen Letters!!", 0, 3 },
	{ "Marine Two", 7, 2 }, { "Marine Two", -1, 2 },
};

TEST_F(Skins, FindSkinForAClass)
{
	Build({ { "name = \"Marine Two\"", { "MARNA0", "MARNB0" } },
		{ "name = \"Sixteen Letters!and more\"", { "SIXLA0", "SIXLB0" } } });
	ASSERT_EQ(numskins, 4u);
	for (const FindCase &c : findCases)
	{
		EXPECT_EQ(R_FindSkin(c.name, c.pclass), c.skin) << c.name << " " << c.pclass;
	}
	userinfo_t info;
	EXPECT_EQ(info.SkinChanged("marine two", 0), 2);
	EXPECT_EQ(info.GetSkin(), 2);
	EXPECT_EQ(info.SkinChanged("marine two", 1), 1);
}

TEST_F(Skins, SkinsCommandListsThem)
{
	std::string built = Build({ { "name = Alpha", { "ALPHA0", "ALPHB0" } }, { "name = Beta", { "BETAA0", "BETAB0" } } });
	ASSERT_EQ(numskins, 4u) << built;
	// Commands typed during start-up wait for its end.
	gamestate_t savedstate = gamestate;
	gamestate = GS_FULLCONSOLE;
	std::string out = CaptureConsole([] { C_DoCommand("skins"); });
	gamestate = savedstate;
	EXPECT_EQ(out, "  0 Base\n  1 Alpha\n  2 Beta\n");
}

// A player's body shows its skin's sprite while the state shows the class's own sprite, at the
// skin's scale, and squashes the standing sprite when crouching without a crouch sprite.
TEST_F(Skins, BodyWearsThePlayersSkin)
{
	Build({ { "name = Big\nscale = 2", { "BIGSA0", "BIGSB0" } } });
	ASSERT_EQ(numskins, 3u);
	AActor *body = Spawn("TolmPlayer");
	player_t &p = players[0];
	player_t saved = p;
	p.mo = static_cast<APlayerPawn *>(body);
	p.userinfo.SkinNumChanged(2);
	body->player = &p;
	body->SetState(body->SpawnState);
	EXPECT_EQ(body->sprite, skins[2].sprite);

	int sprite = body->sprite;
	fixed_t sx = FRACUNIT, sy = FRACUNIT;
	p.crouchFactor = FRACUNIT;
	P_CheckPlayerSprite(body, sprite, sx, sy);
	EXPECT_EQ(sx, 2 * FRACUNIT);
	EXPECT_EQ(sy, 2 * FRACUNIT);
	p.crouchFactor = FRACUNIT / 2;
	sx = sy = FRACUNIT;
	P_CheckPlayerSprite(body, sprite, sx, sy);
	EXPECT_EQ(sprite, skins[2].sprite);
	EXPECT_EQ(sy, FRACUNIT);

	// The class's own skin keeps the state's sprite.
	p.userinfo.SkinNumChanged(0);
	body->SetState(body->SpawnState);
	EXPECT_EQ(body->sprite, GetSpriteIndex("PLAY", false));

	body->player = nullptr;
	body->Destroy();
	p = saved;
}

}

namespace
{

// Each row: the bytes of the other game's skin palette lump (none: no lump), and the colour that
// entry 1 and entry 255 get.
struct PaletteCase
{
	bool present;
	std::string bytes;
	PalEntry at1, at255;
};

TEST(SkinPalette, OtherGamePaletteIsReadPaddedOrLeftOut)
{
	UseDistinctPalette();
	std::string full(768, '\0');
	for (int i = 0; i < 256; ++i) full[size_t(i) * 3] = char(255 - i);
	const PaletteCase cases[] = {
		{ true, full, PalEntry(255, 254, 0, 0), PalEntry(255, 0, 0, 0) },
		{ true, full.substr(0, 6), PalEntry(255, 254, 0, 0), PalEntry(255, 0, 0, 0) },
		{ false, "", GPalette.Entries[1], GPalette.Entries[255] },
	};
	for (const PaletteCase &c : cases)
	{
		std::vector<ArchiveEntry> lumps;
		if (c.present) lumps.push_back({ "SPALTOLM", c.bytes });
		lumps.push_back({ "OTHER", "x" });
		LoadedDefinitions defs = LoadDefinitions({}, "", lumps);
		ASSERT_TRUE(defs.ok) << defs.error;
		std::string out = CaptureConsole([] { R_CreateSkinTranslation("SPALTOLM"); });
		EXPECT_EQ(OtherGameSkinPalette[1], c.at1) << c.bytes.size();
		EXPECT_EQ(OtherGameSkinPalette[255], c.at255) << c.bytes.size();
		EXPECT_EQ(OtherGameSkinRemap[1], ColorMatcher.Pick(c.at1)) << c.bytes.size();
		if (c.present && c.bytes.size() < 768) EXPECT_NE(out.find("not 768"), std::string::npos) << out;
	}
}

}

namespace
{

// A player's colour comes from the colour set of the body's class when one is chosen, else from
// the player's own colour; the player's tables follow it over the skin's range.
TEST_F(Skins, ColourSetOfTheBodysClass)
{
	Build({ { "name = Green", { "GRENA0", "GRENB0" } } });
	UseDistinctPalette();
	R_InitTranslationTables();
	AActor *body = Spawn("TolmPlayer");
	player_t saved = players[0];
	players[0].mo = static_cast<APlayerPawn *>(body);
	players[0].userinfo.SkinNumChanged(2);
	players[0].userinfo.ColorChanged(0xFF0000);

	struct Case
	{
		int colorset;
		bool fromset;
	};
	for (const Case &c : { Case{ 1, true }, Case{ -1, false }, Case{ 7, false } })
	{
		players[0].userinfo.ColorSetChanged(c.colorset);
		float h, sat, v;
		FPlayerColorSet *set = nullptr;
		D_GetPlayerColor(0, &h, &sat, &v, &set);
		EXPECT_EQ(set != nullptr, c.fromset) << c.colorset;
		R_BuildPlayerTranslation(0);
		FRemapTable *table = TranslationToTable(TRANSLATION(TRANSLATION_Players, 0));
		if (c.fromset)
		{
			EXPECT_EQ(table->Remap[112], 32);
			EXPECT_EQ(table->Remap[127], 47);
		}
		else
		{
			// The distinct palette's reds lie at its high indexes.
			EXPECT_EQ(h, 0.f) << c.colorset;
			EXPECT_GT(table->Remap[112], 200) << c.colorset;
		}
	}

	R_DeinitTranslationTables();
	players[0] = saved;
	body->Destroy();
}

}
