// Tests of the fix-ups of known game data: the sprite renames of the other games, the minotaur
// frames, the blood sprite, and the files that must match both size and digest to be changed.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include <vector>

#include "w_wad.h"
#include "w_fixups.h"
#include "d_main.h"
#include "gi.h"
#include "m_argv.h"
#include "support/heldobject.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

// Loads small generated archives into the global directory Wads and reads the lump names back, to
// show which names the fix-ups changed while loading. The outcome depends on the game type, the
// command line and nospriterename, so a test sets these before it loads. Load gives the engine
// archive, the IWAD and the add-on the file numbers 0, 1 and 2, and SpriteNames then lists one of
// them. The fixture puts this global state back after a test. The last test needs no archive and
// asks MacSorvuSurplusEnd directly.
class LumpFixupTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		savedArgs = Args;
		// An argument list of the fixture's own keeps the test runner's command line from
		// switching on options such as -oldsprites.
		Args = args.Get();
		nospriterename = false;
	}

	void TearDown() override
	{
		// TearDown runs before the fixture's members are destroyed, so Wads is emptied while dir
		// still exists, and Args no longer points at the object held by args when that goes away.
		Wads.DeleteAll();
		Args = savedArgs;
		nospriterename = false;
		gameinfo.gametype = 0;
		gameinfo.flags = 0;
	}

	// Sprites are at least 8 bytes, or the marker rules leave them global.
	static std::vector<ArchiveEntry> Sprites(const std::vector<std::string> &names)
	{
		std::vector<ArchiveEntry> lumps = { { "S_START", "" } };
		for (auto &n : names) lumps.push_back({ n, "spritedata" });
		lumps.push_back({ "S_END", "" });
		return lumps;
	}

	// Loads an engine archive, an IWAD and an add-on, as start-up orders them.
	void Load(uint32_t gametype, const std::vector<std::string> &iwadsprites, const std::vector<std::string> &addonsprites)
	{
		// The game type has to be in place before InitMultipleFiles, because the fix-ups choose by
		// it during the load.
		gameinfo.gametype = gametype;
		TArray<FString> files;
		files.Push(dir.AddFile("engine.wad", BuildWad({ { "ENGINE", "e" } })).c_str());
		files.Push(dir.AddFile("iwad.wad", BuildWad(Sprites(iwadsprites))).c_str());
		files.Push(dir.AddFile("addon.wad", BuildWad(Sprites(addonsprites))).c_str());
		Wads.InitMultipleFiles(files);
	}

	// The short names of one file's sprites, in order.
	static std::vector<std::string> SpriteNames(int wadnum)
	{
		std::vector<std::string> names;
		for (int i = Wads.GetFirstLump(wadnum); i <= Wads.GetLastLump(wadnum); ++i)
		{
			// The S_START and S_END markers are not in the sprite namespace, so they drop out here
			// and the expected lists hold real sprites alone.
			if (Wads.GetLumpNamespace(i) != ns_sprites) continue;
			FString name;
			Wads.GetLumpName(name, i);
			names.push_back(name.GetChars());
		}
		return names;
	}

	TempDir dir;
	HeldObject<DArgs> args{ new DArgs };
	DArgs *savedArgs;
};

TEST_F(LumpFixupTest, EachGameRenamesItsIWADSprites)
{
	struct Case
	{
		uint32_t gametype;
		std::vector<std::string> before, after;
	};
	// One name can fare differently in each game: BARLA0 stays in Umbrane, becomes ZBARA0 in Sorvu
	// and BBARA0 in Kestel.
	const Case cases[] = {
		{ GAME_Umbrane, { "HEADA1", "BARLA0" }, { "LICHA1", "BARLA0" } },
		{ GAME_Sorvu, { "BARLA0", "ARM1A0", "TRE2A0", "INVUA0", "ARTIINVU", "HEADA1" },
			{ "ZBARA0", "AR_1A0", "TRESA0", "DEFNA0", "ARTIDEFN", "HEADA1" } },
		{ GAME_Kestel, { "MISLA0", "ARM1A0", "ARM2A0", "SPIDA1", "BARLA0", "ARTIINVU" },
			{ "SMISA0", "ARM3A0", "ARM4A0", "STLKA1", "BBARA0", "ARTIINVU" } },
		{ GAME_Tolm, { "HEADA1", "BARLA0", "ARM1A0" }, { "HEADA1", "BARLA0", "ARM1A0" } },
		{ GAME_Plim, { "HEADA1", "BARLA0" }, { "HEADA1", "BARLA0" } },
	};
	for (const Case &c : cases)
	{
		Load(c.gametype, c.before, {});
		EXPECT_EQ(SpriteNames(1), c.after) << "game " << c.gametype;
		// The new names are the ones indexed.
		EXPECT_GE(Wads.CheckNumForName(c.after[0].c_str(), ns_sprites), 0) << "game " << c.gametype;
	}
}

TEST_F(LumpFixupTest, AddOnSpritesKeepTheirNamesUnlessAskedOtherwise)
{
	Load(GAME_Sorvu, { "BARLA0" }, { "BARLA0" });
	EXPECT_EQ(SpriteNames(1), std::vector<std::string>{ "ZBARA0" });
	EXPECT_EQ(SpriteNames(2), std::vector<std::string>{ "BARLA0" });

	const char *argv[] = { "tarvel", "-oldsprites" };
	args->SetArgs(2, (char **)argv);
	Load(GAME_Sorvu, { "BARLA0" }, { "BARLA0" });
	EXPECT_EQ(SpriteNames(2), std::vector<std::string>{ "ZBARA0" }) << "with -oldsprites";

	// Without this the option would still be set, and the last load could not show that the flag
	// works by itself.
	args->FlushArgs();
	nospriterename = true;
	Load(GAME_Sorvu, { "BARLA0" }, { "BARLA0" });
	EXPECT_EQ(SpriteNames(2), std::vector<std::string>{ "ZBARA0" }) << "with the GAMEINFO flag";
}

TEST_F(LumpFixupTest, MinotaurFramesMoveUnlessTheDataHasThem)
{
	// Frames F, G and K move on by 15 letters, to U, V and Z. E lies before that range, and L
	// would pass Z, so both stay.
	Load(GAME_Umbrane, { "MNTRF1", "MNTRK1", "MNTRL1", "MNTRE1" }, { "MNTRG1" });
	EXPECT_EQ(SpriteNames(1), (std::vector<std::string>{ "MNTRU1", "MNTRZ1", "MNTRL1", "MNTRE1" }));
	EXPECT_EQ(SpriteNames(2), std::vector<std::string>{ "MNTRV1" }) << "add-ons too";

	// One MNTRZ1, here in the add-on, is enough to stop the move in the IWAD as well.
	Load(GAME_Umbrane, { "MNTRF1" }, { "MNTRZ1" });
	EXPECT_EQ(SpriteNames(1), std::vector<std::string>{ "MNTRF1" });

	Load(GAME_Tolm, { "MNTRF1" }, {});
	EXPECT_EQ(SpriteNames(1), std::vector<std::string>{ "MNTRF1" }) << "the first game renames nothing";
}

TEST_F(LumpFixupTest, BloodSpriteOfTheOtherGames)
{
	struct Case { uint32_t gametype; const char *expected; };
	static const Case cases[] = {
		{ GAME_Umbrane, "BLUDA0" }, { GAME_Sorvu, "BLUDA0" }, { GAME_Kestel, "BLUDA0" },
		{ GAME_Tolm, "BLODA0" }, { GAME_Plim, "BLODA0" },
	};
	for (const Case &c : cases)
	{
		Load(c.gametype, {}, { "BLODA0" });
		EXPECT_EQ(SpriteNames(2), std::vector<std::string>{ c.expected }) << "game " << c.gametype;
	}
}

// Only the one known expansion WAD is renamed: its size alone is not enough.
TEST_F(LumpFixupTest, ExpansionMapsNeedTheKnownFile)
{
	std::string wad = BuildWad({ { "MAP01", "map" }, { "CWILV00", "pic" } });
	std::string sized = wad;
	// Zero bytes at the end give the archive the size looked for and leave its lumps readable,
	// while its digest is still a different one.
	sized.resize(3819855, '\0');

	for (const std::string *image : { &wad, &sized })
	{
		gameinfo.gametype = GAME_Tolm;
		TArray<FString> files;
		files.Push(dir.AddFile("engine.wad", BuildWad({ { "ENGINE", "e" } })).c_str());
		files.Push(dir.AddFile("iwad.wad", BuildWad({ { "MAP01", "iwad map" } })).c_str());
		files.Push(dir.AddFile("expansion.wad", *image).c_str());
		Wads.InitMultipleFiles(files);

		// The add-on is file 2 and its MAP01 wins as the later one. Had it been renamed to
		// LEVEL01, the lookup would give the IWAD's map in file 1.
		EXPECT_EQ(Wads.GetLumpFile(Wads.CheckNumForName("MAP01")), 2) << "size " << image->size();
		EXPECT_GE(Wads.CheckNumForName("CWILV00"), 0);
		EXPECT_EQ(Wads.CheckNumForName("LEVEL01"), -1);
		EXPECT_EQ(Wads.CheckNumForName("NWILV00"), -1);
	}
}

TEST_F(LumpFixupTest, MacIWADNeedsTheKnownDigest)
{
	std::vector<ArchiveEntry> lumps;
	for (int i = 0; i < 320; ++i)
	{
		char name[9];
		snprintf(name, sizeof(name), "L%d", i);
		lumps.push_back({ name, "x" });
	}
	std::string iwad = BuildWad(lumps);
	// This length is one of those in the table of the next test, so the digest alone keeps the
	// lumps in place.
	iwad.resize(13596228, '\0');

	gameinfo.gametype = GAME_Sorvu;
	TArray<FString> files;
	files.Push(dir.AddFile("engine.wad", BuildWad({ { "ENGINE", "e" } })).c_str());
	files.Push(dir.AddFile("sorvu.wad", iwad).c_str());
	Wads.InitMultipleFiles(files);

	EXPECT_GE(Wads.CheckNumForName("L319"), 0);
	EXPECT_GE(Wads.CheckNumForName("L21"), 0);
}

// Each row: a file length, its digest in hexadecimal, and where the run of surplus lumps ends
// (lumps before the IWAD's last), -1 for a file that is no Macintosh release.
TEST(MacSorvuRelease, KnownByLengthAndDigestTogether)
{
	struct Case { long size; const char *md5; int expected; };
	// The last three rows each spoil one part of a match: another release's digest, a digest with
	// its last digit changed, and a length one byte too long.
	static const Case cases[] = {
		{ 13596228, "925f9f5000e17dc84b0a6a3bed3a6f31", 0 },
		{ 13749984, "2af1b27cd11fb159e608472a1b53e40e", 12 },
		{ 21078584, "b68140a796f6fd7f3a5d3226a32b93be", 0 },
		{ 13749984, "925f9f5000e17dc84b0a6a3bed3a6f31", -1 },
		{ 21078584, "b68140a796f6fd7f3a5d3226a32b93bf", -1 },
		{ 21078585, "b68140a796f6fd7f3a5d3226a32b93be", -1 },
	};
	for (const Case &c : cases)
	{
		uint8_t digest[16];
		for (int i = 0; i < 16; ++i)
		{
			unsigned byte;
			// Two hexadecimal digits make one byte: for i = 0 the first row gives "92", which is
			// 0x92.
			sscanf(c.md5 + i * 2, "%2x", &byte);
			digest[i] = uint8_t(byte);
		}
		EXPECT_EQ(MacSorvuSurplusEnd(c.size, digest), c.expected) << c.size << " " << c.md5;
	}
}
