// The texture manager: lookups and their flags, replacement, translation, paletted versions,
// the savegame form of ids, and the table that start-up builds from the archives.
#include <gtest/gtest.h>

#include <map>

#include "c_cvars.h"
#include "gamestat.h"
#include "engineerrors.h"
#include "farchive.h"
#include "m_compress.h"
#include "gi.h"
#include "support/consolecapture.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"
#include "support/zipbuilder.h"
#include "multipatchtexture.h"
#include "w_wad.h"
#include "actor.h"
#include "dthinker.h"
#include "g_level.h"
#include "r_defs.h"
#include "r_renderer.h"
#include "support/noviewrenderer.h"
#include "r_sky.h"
#include "r_state.h"
#include "sprites.h"
#include "st_start.h"
#include "support/canvas2d.h"
#include "support/playmaps.h"
#include "support/playroom.h"

using namespace testsupport;

namespace
{

class TexManTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetTestPalette();
		TexMan.DeleteAll();
		TexMan.AddTexture(new FDummyTexture);
	}
	void TearDown() override
	{
		TexMan.DeleteAll();
		gameinfo.gametype = 0;
	}

	int Add(const char *name, int usetype)
	{
		return TexMan.AddTexture(NewSolidTexture(name, usetype, 8, 8)).GetIndex();
	}
	int Check(const char *name, int usetype, int flags)
	{
		return TexMan.CheckForTexture(name, usetype, flags).GetIndex();
	}

	TempDir dir;
};

std::string SolidPatch(int w, int h, char color)
{
	std::vector<std::vector<Post>> cols(size_t(w), { { 0, std::string(size_t(h), color) } });
	return BuildPatch(w, h, 0, 0, cols);
}

}

TEST_F(TexManTest, LookupsPreferTheAskedUseNewestFirst)
{
	int wall = Add("WALLONLY", TEXUSE_Wall);
	int sprite = Add("MIXED", TEXUSE_Sprite);
	int graphic = Add("MIXED", TEXUSE_Graphic);
	Add("GFX", TEXUSE_Graphic);
	int g2 = Add("GFX", TEXUSE_Graphic);
	int first = Add("FIRST", TEXUSE_FirstDefined);
	int skin = Add("SKIN", TEXUSE_SkinGraphic);
	Add("OLDNULL", TEXUSE_Wall);
	Add("OLDNULL", TEXUSE_Null);
	int over = Add("OVER", TEXUSE_Override);
	int flat = Add("OVER", TEXUSE_Flat);

	struct Case { const char *name; int usetype; int flags; int expect; };
	const Case cases[] = {
		{ "-", TEXUSE_Wall, 0, 0 },
		{ "", TEXUSE_Wall, 0, -1 },
		{ "wallonly", TEXUSE_Wall, 0, wall },
		{ "WALLONLY", TEXUSE_Flat, TEXFIND_AnyType | TEXFIND_AcceptOverride, wall },
		{ "WALLONLY", TEXUSE_Flat, 0, -1 },
		{ "MIXED", TEXUSE_Flat, TEXFIND_AnyType, sprite },
		{ "MIXED", TEXUSE_Graphic, 0, graphic },
		{ "MIXED", TEXUSE_Any, 0, graphic },
		{ "GFX", TEXUSE_Flat, TEXFIND_AnyType, g2 },
		{ "GFX", TEXUSE_Graphic, 0, g2 },
		{ "FIRST", TEXUSE_Wall, 0, 0 },
		{ "FIRST", TEXUSE_Any, 0, 0 },
		{ "FIRST", TEXUSE_Wall, TEXFIND_KeepFirstDefined, first },
		{ "SKIN", TEXUSE_Any, 0, 0 },
		{ "SKIN", TEXUSE_Any, TEXFIND_AcceptSkinGraphics, skin },
		{ "SKIN", TEXUSE_SkinGraphic, 0, skin },
		{ "OLDNULL", TEXUSE_Any, 0, 0 },
		{ "OLDNULL", TEXUSE_Wall, 0, 0 },
		{ "OVER", TEXUSE_Flat, 0, flat },
		{ "OVER", TEXUSE_Wall, TEXFIND_AcceptOverride, over },
		{ "OVER", TEXUSE_Wall, TEXFIND_AnyType, flat },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Check(c.name, c.usetype, c.flags), c.expect) << c.name << " use " << c.usetype << " flags " << c.flags;
	}

	TArray<FTextureID> list;
	EXPECT_EQ(TexMan.ListTextures("MIXED", list), 2);
	EXPECT_EQ(list[0].GetIndex(), graphic);
	EXPECT_EQ(list[1].GetIndex(), sprite);
	list.Clear();
	EXPECT_EQ(TexMan.ListTextures("GFX", list), 1);
	EXPECT_EQ(TexMan.ListTextures("-", list), 0);
	EXPECT_EQ(list.Size(), 1u);

	EXPECT_EQ(TexMan.GetTexture("", TEXUSE_Wall).GetIndex(), 0);
	EXPECT_EQ(TexMan.GetTexture("-", TEXUSE_Wall).GetIndex(), 0);
	EXPECT_EQ(CaptureConsole([&] { TexMan.GetTexture("NOSUCH", TEXUSE_Wall); }), "Unknown texture: \"NOSUCH\"\n");
	EXPECT_EQ(TexMan["GFX"], TexMan.ByIndex(g2));
	EXPECT_EQ(TexMan.FindTexture("FIRST", TEXUSE_Wall), nullptr);
	EXPECT_EQ(TexMan[FSetTextureID(9999)], nullptr);
	EXPECT_EQ(TexMan[FSetTextureID(-1)], nullptr);
}

TEST_F(TexManTest, FullPathsAreMadeOnceAndFailuresRemembered)
{
	std::string png = BuildPNG(2, 2, 8, 0, "\x10\x20\x30\x40");
	MountWads(dir, { BuildZip({ MakeZipEntry("pics/a.png", png), MakeZipEntry("pics/junk.txt", "not a picture") }) });

	EXPECT_EQ(Check("pics/a.png", TEXUSE_Any, TEXFIND_NoCreate), -1);
	EXPECT_EQ(Check("pics/a.png", TEXUSE_Any, TEXFIND_NoFullPath), -1);
	int id = Check("pics/a.png", TEXUSE_Any, 0);
	ASSERT_GT(id, 0);
	EXPECT_EQ(Check("PICS/A.PNG", TEXUSE_Wall, 0), id);
	EXPECT_EQ(Check("pics/a.png", TEXUSE_Any, TEXFIND_NoCreate), id);
	EXPECT_TRUE(TexMan.ByIndex(id)->Name.IsEmpty());
	EXPECT_EQ(TexMan.ByIndex(id)->UseType, TEXUSE_Override);

	int junk = Wads.CheckNumForFullName("pics/junk.txt");
	EXPECT_EQ(Check("pics/junk.txt", TEXUSE_Any, 0), -1);
	EXPECT_EQ(Wads.GetLinkedTexture(junk), (FTexture *)~uintptr_t(0));
	EXPECT_EQ(Check("pics/junk.txt", TEXUSE_Any, 0), -1);
	EXPECT_EQ(Check("pics/none.png", TEXUSE_Any, 0), -1);
}

TEST_F(TexManTest, ReplacementKeepsIdNameAndUseAndSparesParts)
{
	int a = Add("A", TEXUSE_Wall);
	FTexture *newtex = NewSolidTexture("OTHER", TEXUSE_Flat, 16, 16);
	TexMan.ReplaceTexture(FSetTextureID(a), newtex, true);
	EXPECT_EQ(TexMan.ByIndex(a), newtex);
	EXPECT_EQ(newtex->Name, "A");
	EXPECT_EQ(newtex->UseType, TEXUSE_Wall);
	EXPECT_EQ(newtex->Id.GetIndex(), a);
	EXPECT_EQ(TexMan.FindTexture("A", TEXUSE_Wall), newtex);

	// A texture a composite uses survives its replacement (the sanitizers see any use after free).
	FTexture *used = TexMan.ByIndex(Add("USED", TEXUSE_Patch));
	used->UsedAsPatch = true;
	TexMan.ReplaceTexture(used->Id, NewSolidTexture("X", TEXUSE_Patch, 4, 4), true);
	EXPECT_FALSE(used->Id.Exists());
	EXPECT_EQ(used->GetWidth(), 8);

	// Out of range: nothing happens.
	FTexture *stray = NewSolidTexture("S", TEXUSE_Wall, 1, 1);
	TexMan.ReplaceTexture(FSetTextureID(9999), stray, true);
	delete stray;
}

TEST_F(TexManTest, TranslationAndPalettedVersions)
{
	int a = Add("AAA", TEXUSE_Wall), b = Add("BBB", TEXUSE_Wall);
	TexMan.SetTranslation(FSetTextureID(a), FSetTextureID(b));
	EXPECT_EQ(TexMan(FSetTextureID(a)), TexMan.ByIndex(b));
	EXPECT_EQ(TexMan[FSetTextureID(a)], TexMan.ByIndex(a));
	TexMan.SetTranslation(FSetTextureID(a), FSetTextureID(9999));
	EXPECT_EQ(TexMan(FSetTextureID(a)), TexMan.ByIndex(a));
	TexMan.SetTranslation(FSetTextureID(-1), FSetTextureID(a));

	MountWads(dir, { BuildWad({ { "PALVERS", "AAA BBB\n- BBB\nAAA NOSUCH\n" } }) });
	std::string out = CaptureConsole([] { TexMan.InitPalettedVersions(); });
	EXPECT_NE(out.find("Unknown texture - to replace"), std::string::npos) << out;
	EXPECT_NE(out.find("Unknown texture NOSUCH to use as replacement"), std::string::npos) << out;
	EXPECT_EQ(TexMan(FSetTextureID(a), true), TexMan.ByIndex(b));
	FBaseCVar *var = FindCVar("vid_nopalsubstitutions", nullptr);
	ASSERT_NE(var, nullptr);
	*static_cast<FBoolCVar *>(var) = true;
	EXPECT_EQ(TexMan(FSetTextureID(a), true), TexMan.ByIndex(a));
	*static_cast<FBoolCVar *>(var) = false;
}

// The sky is drawn through the paletted versions, so switching them off or on measures it anew.
TEST_F(TexManTest, SwitchingPalettedVersionsRemakesTheSky)
{
	TexMan.AddTexture(NewSolidTexture("SKYLOW", TEXUSE_Wall, 8, 8));
	TexMan.AddTexture(NewSolidTexture("SKYTALL", TEXUSE_Wall, 8, 300));
	MountWads(dir, { BuildWad({ { "PALVERS", "SKYLOW SKYTALL\n" } }) });
	TexMan.InitPalettedVersions();
	FTextureID savedsky = sky1texture;
	sky1texture = TexMan.CheckForTexture("SKYLOW", TEXUSE_Wall);
	FBaseCVar *var = FindCVar("vid_nopalsubstitutions", nullptr);
	ASSERT_NE(var, nullptr);
	skytexturemid = 12345;
	FBaseCVar::EnableCallbacks();	// as the start-up does
	*static_cast<FBoolCVar *>(var) = true;
	EXPECT_EQ(skytexturemid, 0) << "measured on the low sky itself";
	*static_cast<FBoolCVar *>(var) = false;
	EXPECT_EQ(skytexturemid, -100 * FRACUNIT) << "measured on its 300 rows high paletted version";
	FBaseCVar::DisableCallbacks();
	sky1texture = savedsky;
}

TEST_F(TexManTest, SavegameFormRoundTrips)
{
	int wall = Add("SAVED", TEXUSE_Wall);
	Add("SAVED", TEXUSE_Flat);
	MountWads(dir, { BuildZip({ MakeZipEntry("pics/a.png", BuildPNG(1, 1, 8, 0, "\x10")) }) });
	int path = Check("pics/a.png", TEXUSE_Any, 0);
	ASSERT_GT(path, 0);

	FTextureID ids[4] = { FSetTextureID(wall), FSetTextureID(path), FNullTextureID(), FSetTextureID(-1) };
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		for (FTextureID &id : ids) arc << id;
	}
	ASSERT_TRUE(file.Reopen());
	FTextureID back[4];
	{
		FArchive arc(file);
		for (FTextureID &id : back) arc << id;
	}
	for (int i = 0; i < 4; i++) EXPECT_EQ(back[i], ids[i]) << i;

	// An id past the table draws nothing: it is saved as texture 0, and the game is still saved.
	FCompressedMemFile past;
	past.Open();
	{
		FArchive arc(past);
		FTextureID id = FSetTextureID(TexMan.NumTextures());
		arc << id;
	}
	ASSERT_TRUE(past.Reopen());
	FTextureID pastback = FSetTextureID(5);
	{
		FArchive arc(past);
		arc << pastback;
	}
	EXPECT_EQ(pastback, FNullTextureID());
}

TEST_F(TexManTest, SavedNamesThatAreGoneLoadAsTheDefault)
{
	Add("GONE", TEXUSE_Wall);
	FTextureID id = TexMan.CheckForTexture("GONE", TEXUSE_Wall);
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		arc << id;
	}
	TexMan.DeleteAll();
	TexMan.AddTexture(new FDummyTexture);
	ASSERT_TRUE(file.Reopen());
	FTextureID back = FSetTextureID(5);
	std::string out = CaptureConsole([&] {
		FArchive arc(file);
		arc << back;
	});
	EXPECT_EQ(out, "Unknown texture: \"GONE\"\n");
	EXPECT_EQ(back, TexMan.GetDefaultTexture());
}

// A damaged use type in a savegame costs only that texture its kind: the name still finds the
// texture, and the rest of the savegame loads.
TEST_F(TexManTest, ASavedUseTypeNoTextureHasFindsAnotherOfTheName)
{
	int wall = Add("SAVED", TEXUSE_Wall);
	const DWORD usetypes[] = { 11, 200, 0xFFFFFFFFu };
	for (DWORD usetype : usetypes)
	{
		FCompressedMemFile file;
		file.Open();
		{
			FArchive arc(file);
			arc.WriteName("SAVED");
			arc.WriteCount(usetype);
			arc.WriteName("AFTER");
		}
		ASSERT_TRUE(file.Reopen());
		FTextureID back = FSetTextureID(5);
		std::string after;
		std::string out = CaptureConsole([&] {
			FArchive arc(file);
			arc << back;
			const char *name = arc.ReadName();
			if (name != nullptr) after = name;
		});
		EXPECT_EQ(out, "") << usetype;
		EXPECT_EQ(back.GetIndex(), wall) << usetype;
		EXPECT_EQ(after, "AFTER") << usetype;
	}
}

TEST_F(TexManTest, StartupOrdersEachArchiveByKind)
{
	gameinfo.gametype = GAME_Sorvu;
	std::string flat(4096, '\x05');
	std::string pic = SolidPatch(2, 2, 3);
	std::string wad1 = BuildWad({
		{ "S_START", "" }, { "SPRA0", pic }, { "SPRA0", SolidPatch(3, 3, 3) }, { "S_END", "" },
		{ "F_START", "" }, { "FLOOR", flat }, { "FLOOR2", flat }, { "F_END", "" },
		{ "TX_START", "" }, { "-NOFLAT-", pic }, { "TX_END", "" },
		{ "P_START", "" }, { "WALLP", pic }, { "P_END", "" },
		{ "PNAMES", BuildPNames({ "WALLP" }) },
		{ "TEXTURE1", BuildTextureLump({ { "FIRSTTEX", 2, 2, { { 0, 0, 0 } } }, { "BLANK", 2, 2, { { 0, 0, 0 } } } }) },
		{ "THINGS", pic }, { "TITLEPIC", pic }, { "WALLP", pic },
		{ "MAYBE", flat },
	});
	std::string wad2 = BuildWad({ { "F_START", "" }, { "FLOOR", flat }, { "F_END", "" }, { "TITLEPIC", pic } });
	// A name a later archive holds again is made from the later archive only.
	std::string out = CaptureConsole([&] {
		MountWads(dir, { wad1, wad2 });
		TexMan.Init();
	});

	const TArray<int> &first = TexMan.GetFileFirstTexture();
	ASSERT_EQ(first.Size(), 4u);
	EXPECT_EQ(first[0], 1);
	// Archive 1 by kind: the sprite, the first-defined composite, the patch, BLANK, the flat, the
	// override. THINGS, the global WALLP (already a patch) and MAYBE (no picture) are no
	// graphics; FLOOR and TITLEPIC come from archive 2.
	std::vector<std::pair<std::string, int>> expect = {
		{ "SPRA0", TEXUSE_Sprite }, { "FIRSTTEX", TEXUSE_FirstDefined }, { "WALLP", TEXUSE_Patch },
		{ "BLANK", TEXUSE_Wall }, { "FLOOR2", TEXUSE_Flat }, { "-NOFLAT-", TEXUSE_Override },
	};
	ASSERT_EQ(first[1] - first[0], int(expect.size())) << out;
	for (size_t i = 0; i < expect.size(); i++)
	{
		FTexture *tex = TexMan.ByIndex(first[0] + int(i));
		EXPECT_EQ(tex->Name, expect[i].first.c_str()) << i;
		EXPECT_EQ(tex->UseType, expect[i].second) << i;
	}
	// The later sprite of two of one name is the one made.
	EXPECT_EQ(TexMan.FindTexture("SPRA0", TEXUSE_Sprite)->GetWidth(), 3);
	// Archive 2's flat and graphic; flats are compatible only within an archive.
	FTextureID floor2 = TexMan.CheckForTexture("FLOOR", TEXUSE_Flat);
	EXPECT_GE(floor2.GetIndex(), first[1]);
	EXPECT_EQ(TexMan.CheckForTexture("TITLEPIC", TEXUSE_Graphic).GetIndex(), first[1] + 1);
	FTextureID floor1 = FSetTextureID(first[0] + 4);
	FTextureID noflat = FSetTextureID(first[0] + 5);
	EXPECT_TRUE(TexMan.AreTexturesCompatible(floor1, floor1));
	EXPECT_FALSE(TexMan.AreTexturesCompatible(floor1, floor2));
	EXPECT_FALSE(TexMan.AreTexturesCompatible(floor1, FSetTextureID(first[0] + 3)));
	EXPECT_FALSE(TexMan.AreTexturesCompatible(FNullTextureID(), FNullTextureID()));
	EXPECT_EQ(first[3], TexMan.NumTextures());

	EXPECT_EQ(TexMan.GetDefaultTexture(), noflat);
	// In this game BLANK draws as nothing.
	EXPECT_EQ(TexMan(TexMan.CheckForTexture("BLANK", TEXUSE_Wall)), TexMan.ByIndex(0));
}

namespace
{

// Counts the steps of progress that loading reports.
class FCountingScreen : public FStartupScreen
{
public:
	FCountingScreen() : FStartupScreen(0) {}
	void Progress() override { Steps++; }
	int Steps = 0;
};

// The archive that holds each texture of the name and use in the table, in table order.
std::vector<int> ArchivesHolding(const char *name, int usetype)
{
	const TArray<int> &first = TexMan.GetFileFirstTexture();
	std::vector<int> found;
	for (int i = 1; i < TexMan.NumTextures(); i++)
	{
		FTexture *tex = TexMan.ByIndex(i);
		if (tex->UseType != usetype || tex->Name.CompareNoCase(name) != 0) continue;
		int archive = -1;
		for (unsigned k = 0; k + 1 < first.Size(); k++)
		{
			if (i >= first[k] && i < first[k + 1]) archive = int(k);
		}
		found.push_back(archive);
	}
	return found;
}

}

TEST_F(TexManTest, StartupGivesEachLumpToOneKind)
{
	std::string flat(4096, '\x05');
	std::string pic = SolidPatch(2, 2, 3);
	std::string png = BuildPNG(2, 2, 8, 0, "\x10\x20\x30\x40");
	// Archive 0: a flat, PNAMES without TEXTURE lumps, one of its names a global lump, and global
	// pictures that are map lumps, nameless, or named again later.
	std::string wad0 = BuildWad({
		{ "F_START", "" }, { "EARLYFL", flat }, { "F_END", "" },
		{ "PNAMES", BuildPNames({ "PATCHED", "NOLUMP" }) }, { "PATCHED", pic },
		{ "THINGS", pic }, { "BLOCKMAP", pic }, { "", pic }, { "LATER", pic }, { "TWICE", pic }, { "SOLO", pic },
	});
	// Archive 1: a lone flat end marker, so the lumps of flat size before it may be flats; a
	// TEXTURE1 that must use archive 0's PNAMES.
	std::string wad1 = BuildWad({
		{ "MFLAT", flat }, { "EARLYFL", flat }, { "LATEFL", flat }, { "F_END", "" },
		{ "TEXTURE1", BuildTextureLump({ { "COMPO", 2, 2, { { 0, 0, 0 } } } }) }, { "TWICE", pic },
	});
	// Archive 2: a flat and a graphic by folder, and a picture at the top named by its path.
	std::string zip2 = BuildZip({
		MakeZipEntry("flats/latefl.lmp", flat), MakeZipEntry("graphics/later.png", png), MakeZipEntry("zippic.png", png),
	});
	FCountingScreen screen;
	StartScreen = &screen;
	CaptureConsole([&] {
		MountWads(dir, { wad0, wad1, zip2 });
		TexMan.Init();
	});
	StartScreen = nullptr;

	// Each row: a name, a use, and the archives that hold a texture of them.
	struct Want { const char *name; int usetype; std::vector<int> archives; };
	const Want wants[] = {
		{ "PATCHED", TEXUSE_Patch, { 0 } }, { "PATCHED", TEXUSE_Graphic, {} }, { "NOLUMP", TEXUSE_Patch, {} },
		{ "THINGS", TEXUSE_Graphic, {} }, { "BLOCKMAP", TEXUSE_Graphic, {} }, { "", TEXUSE_Graphic, {} },
		{ "LATER", TEXUSE_Graphic, { 2 } }, { "TWICE", TEXUSE_Graphic, { 1 } }, { "SOLO", TEXUSE_Graphic, { 0 } },
		{ "ZIPPIC", TEXUSE_Graphic, {} }, { "COMPO", TEXUSE_FirstDefined, { 1 } },
		{ "MFLAT", TEXUSE_Flat, { 1 } }, { "EARLYFL", TEXUSE_Flat, { 0, 1 } }, { "LATEFL", TEXUSE_Flat, { 2 } },
	};
	for (const Want &w : wants)
	{
		EXPECT_EQ(ArchivesHolding(w.name, w.usetype), w.archives) << w.name << " as " << w.usetype;
	}
	// The composite draws archive 0's patch.
	FTexture *compo = TexMan.FindTexture("COMPO", TEXUSE_FirstDefined, TEXFIND_KeepFirstDefined);
	ASSERT_NE(compo, nullptr);
	EXPECT_EQ(compo->GetPixels()[0], 3);
	// Progress: archive 0's flat and two names; archive 1's three possible flats and its
	// composite (its PNAMES is archive 0's, not read again); archive 2's flat.
	EXPECT_EQ(screen.Steps, 1 + 2 + 3 + 1 + 1);
}

// A PNAMES lump is read only as far as it goes, whatever its count claims.
TEST_F(TexManTest, PatchNamesAreReadOnlyAsFarAsTheLumpGoes)
{
	std::string pic = SolidPatch(2, 2, 3);
	const std::string two = BuildPNames({ "PATCHA", "PATCHB" });
	auto withCount = [&](uint32_t count, size_t extra) {
		std::string lump = two + std::string(extra, '\0');
		PutLE32(lump, 0, count);
		return lump;
	};
	// Each row: the lump, and how many of its names are read (in order) and made patches.
	struct Case { const char *what; std::string lump; int read; };
	const Case cases[] = {
		{ "as many names as counted", two, 2 },
		{ "fewer counted than held", withCount(1, 0), 1 },
		{ "a count far beyond the lump", withCount(0x7FFFFFFF, 7), 2 },
		{ "a count with the top bit set", withCount(0x80000000, 0), 0 },
		{ "shorter than the count itself", std::string("\x02\0\0", 3), 0 },
	};
	for (const Case &c : cases)
	{
		FCountingScreen screen;
		StartScreen = &screen;
		CaptureConsole([&] {
			MountWads(dir, { BuildWad({ { "PNAMES", c.lump }, { "PATCHA", pic }, { "PATCHB", pic } }) });
			TexMan.Init();
		});
		StartScreen = nullptr;
		EXPECT_EQ(screen.Steps, c.read) << c.what;
		EXPECT_EQ(ArchivesHolding("PATCHA", TEXUSE_Patch).size(), c.read >= 1 ? 1u : 0u) << c.what;
		EXPECT_EQ(ArchivesHolding("PATCHB", TEXUSE_Patch).size(), c.read >= 2 ? 1u : 0u) << c.what;
	}
}

// Each archive's textures are regrouped by kind in the order sprites, null textures, the first
// defined, patches, walls, flats, overrides, graphics, skin graphics, each kind in the order of
// addition; an unknown kind is reported and stands last. The earlier entries keep their places
// and their hash links.
TEST_F(TexManTest, RegroupingKeepsEarlierEntriesAndNamesUnknownKinds)
{
	int oldA = Add("A", TEXUSE_Wall), oldB = Add("B", TEXUSE_Flat);
	int start = TexMan.NumTextures();
	struct Entry { const char *name; int usetype; };
	const Entry added[] = {
		{ "A", TEXUSE_Flat }, { "C", TEXUSE_Decal }, { "A", TEXUSE_Sprite }, { "B", TEXUSE_Flat },
		{ "D", TEXUSE_Graphic }, { "E", TEXUSE_Null }, { "F", TEXUSE_Override }, { "G", TEXUSE_SkinGraphic },
		{ "H", TEXUSE_Patch }, { "I", TEXUSE_FirstDefined }, { "J", TEXUSE_Wall },
	};
	std::vector<FTexture *> made;
	for (const Entry &e : added) made.push_back(TexMan.ByIndex(Add(e.name, e.usetype)));
	std::string out = CaptureConsole([&] { TexMan.SortTexturesByType(start, TexMan.NumTextures()); });
	EXPECT_EQ(out, "Texture C has unknown type!\n");

	// The entries of added, by their place in it, in the order they must stand.
	const int order[] = { 2, 5, 9, 8, 10, 0, 3, 6, 4, 7, 1 };
	ASSERT_EQ(TexMan.NumTextures(), start + int(sizeof(order) / sizeof(order[0])));
	for (size_t i = 0; i < sizeof(order) / sizeof(order[0]); i++)
	{
		FTexture *tex = TexMan.ByIndex(start + int(i));
		EXPECT_EQ(tex, made[size_t(order[i])]) << "at " << i << ": " << tex->Name.GetChars() << " " << tex->UseType;
		EXPECT_EQ(tex->Id.GetIndex(), start + int(i)) << tex->Name.GetChars();
		EXPECT_EQ(TexMan(tex->Id), tex) << tex->Name.GetChars();
	}
	// Lookups find the newest of a name first and still reach the earlier entries.
	EXPECT_EQ(Check("A", TEXUSE_Wall, 0), oldA);
	EXPECT_EQ(Check("A", TEXUSE_Flat, 0), made[0]->Id.GetIndex());
	EXPECT_EQ(Check("B", TEXUSE_Flat, 0), made[3]->Id.GetIndex());
	EXPECT_EQ(Check("C", TEXUSE_Decal, 0), made[1]->Id.GetIndex());
	TArray<FTextureID> list;
	TexMan.ListTextures("B", list);
	ASSERT_EQ(list.Size(), 1u);
	EXPECT_NE(list[0].GetIndex(), oldB);
	EXPECT_EQ(TexMan.ByIndex(oldB)->Name, "B");
}

// The game adjustments after loading: in one game BLANK is a wall that draws nothing, and the
// first sky of a map with two sky layers is marked as the front layer, a composite with its
// patches.
TEST_F(TexManTest, StartupMarksFrontSkiesAndBlankWalls)
{
	std::string pic = SolidPatch(2, 2, 3);
	std::string wad = BuildWad({
		{ "P_START", "" }, { "SKYP", pic }, { "BLANKP", pic }, { "P_END", "" },
		{ "PNAMES", BuildPNames({ "SKYP", "BLANKP" }) },
		{ "TEXTURE1", BuildTextureLump({ { "FIRSTTEX", 2, 2, { { 0, 0, 1 } } }, { "SKY1", 2, 2, { { 0, 0, 0 } } },
			{ "BLANK", 2, 2, { { 0, 0, 1 } } } }) },
	});
	// Each row: the game, and whether BLANK draws as nothing.
	struct GameCase { int gametype; bool blankIsNothing; };
	const GameCase games[] = { { GAME_Sorvu, true }, { GAME_Tolm, false }, { GAME_Umbrane, false } };
	MountWads(dir, { wad });
	for (const GameCase &g : games)
	{
		gameinfo.gametype = g.gametype;
		wadlevelinfos.Clear();
		const char *skies[][2] = { { "MAP01", "SKY1" }, { "MAP02", "NOSUCH" }, { "MAP03", "BLANK" } };
		for (auto &sky : skies)
		{
			level_info_t &info = wadlevelinfos[wadlevelinfos.Reserve(1)];
			info.MapName = sky[0];
			info.SkyPic1 = sky[1];
			// Only the first two maps have two sky layers.
			info.flags = sky[1][0] == 'B' ? 0 : LEVEL_DOUBLESKY;
		}
		CaptureConsole([] { TexMan.Init(); });
		wadlevelinfos.Clear();

		FTextureID blank = TexMan.CheckForTexture("BLANK", TEXUSE_Wall);
		ASSERT_TRUE(blank.isValid()) << g.gametype;
		EXPECT_EQ(TexMan(blank) == TexMan.ByIndex(0), g.blankIsNothing) << g.gametype;
		EXPECT_EQ(TexMan[blank]->GetPixels()[0], 3) << g.gametype;
		EXPECT_TRUE(TexMan.FindTexture("SKY1", TEXUSE_Wall)->FrontSkyLayer) << g.gametype;
		EXPECT_TRUE(TexMan.FindTexture("SKYP", TEXUSE_Patch)->FrontSkyLayer) << g.gametype;
		EXPECT_FALSE(TexMan.FindTexture("BLANKP", TEXUSE_Patch)->FrontSkyLayer) << g.gametype;
		EXPECT_FALSE(TexMan[blank]->FrontSkyLayer) << g.gametype;
	}
}

TEST_F(TexManTest, HiresReplacementsTakeTheOldSizeInWorldUnits)
{
	std::string big(65536, '\x09');
	std::string hiresimg = BuildPNG(256, 256, 8, 0, std::string(65536, '\x20'));
	std::string wad = BuildWad({
		{ "F_START", "" }, { "STONE", std::string(4096, '\x05') }, { "F_END", "" },
		{ "P_START", "" }, { "STONEP", SolidPatch(64, 64, 4) }, { "P_END", "" },
		{ "TEXTURES", "walltexture STONE, 64, 64 { Offset 10, 0 Patch STONEP, 0, 0 }\n"
			"walltexture KEEP, 64, 64 { Patch STONEP, 0, 0 }" },
		{ "HI_START", "" }, { "STONE", hiresimg }, { "NEWONE", hiresimg }, { "STONEP", hiresimg }, { "HI_END", "" },
	});
	CaptureConsole([&] {
		MountWads(dir, { wad });
		TexMan.Init();
	});
	FTexture *wall = TexMan.FindTexture("STONE", TEXUSE_Wall, 0);
	FTexture *flat = TexMan.FindTexture("STONE", TEXUSE_Flat, 0);
	ASSERT_NE(wall, nullptr);
	ASSERT_NE(flat, nullptr);
	EXPECT_NE(wall, flat);
	EXPECT_EQ(wall->GetWidth(), 256);
	EXPECT_EQ(wall->ScaleX, 4 * FRACUNIT);
	EXPECT_EQ(wall->ScaleY, 4 * FRACUNIT);
	EXPECT_EQ(wall->LeftOffset, 40);
	EXPECT_TRUE(wall->WorldPanning);
	EXPECT_EQ(flat->GetScaledWidth(), 64);
	FTexture *newone = TexMan.FindTexture("NEWONE", TEXUSE_Override, 0);
	ASSERT_NE(newone, nullptr);
	EXPECT_EQ(newone->ScaleX, FRACUNIT);
	// STONEP (a global lump of the WAD, so a graphic) now gives the new picture, while the
	// composite that uses it as a patch keeps drawing the old one.
	FTexture *patch = TexMan.FindTexture("STONEP", TEXUSE_Graphic, 0);
	ASSERT_NE(patch, nullptr);
	EXPECT_EQ(patch->GetWidth(), 256);
	FTexture *keep = TexMan.FindTexture("KEEP", TEXUSE_Wall, 0);
	ASSERT_NE(keep, nullptr);
	EXPECT_EQ(keep->GetPixels()[0], 4);
}

TEST_F(TexManTest, EstimateCountsCandidates)
{
	std::string neg(4, '\0');
	PutLE32(neg, 0, uint32_t(-5));
	MountWads(dir, { BuildWad({
		{ "S_START", "" }, { "SPRA0", SolidPatch(1, 1, 1) }, { "SPRB0", SolidPatch(1, 1, 1) }, { "S_END", "" },
		{ "PNAMES", BuildPNames({ "A", "B", "C" }) }, { "TEXTURE2", neg },
	}) });
	// 2 sprites, 3 names, and the two missing or negative TEXTURE lumps count -1 each.
	EXPECT_EQ(TexMan.GuesstimateNumTextures(), 2 + 3 - 1 - 1);
	EXPECT_EQ(TexMan.CountLumpTextures(Wads.CheckNumForName("TEXTURE2")), 0);
	EXPECT_EQ(TexMan.CountLumpTextures(-1), 0);
}

namespace
{

// Counts what precaching asks of it.
class FCountingTexture : public FDummyTexture
{
public:
	FCountingTexture(const char *name) { Name = name; UseType = TEXUSE_Wall; }
	void Unload() override { Unloads++; }
	int Unloads = 0;
};

}

TEST_F(TexManTest, PrecacheUnloadsWhatTheLevelDoesNotUseUnlessADemoPlays)
{
	FCountingTexture *tex = new FCountingTexture("UNUSED");
	TexMan.AddTexture(tex);
	FSoftwareRenderer renderer;
	demoplayback = true;
	TexMan.PrecacheLevel();
	demoplayback = false;
	EXPECT_EQ(tex->Unloads, 0);
	TexMan.PrecacheLevel();
	EXPECT_EQ(tex->Unloads, 1);
}

TEST_F(TexManTest, TheEngineArchiveGivesTheDefaultTexture)
{
	std::string noflat = ReadWholeFile(TARVEL_TEST_DATA "/../../resources/textures/-noflat-.png");
	ASSERT_FALSE(noflat.empty());
	CaptureConsole([&] {
		MountWads(dir, { BuildZip({ MakeZipEntry("textures/-noflat-.png", noflat) }) });
		TexMan.Init();
	});
	FTextureID def = TexMan.GetDefaultTexture();
	ASSERT_TRUE(def.isValid());
	EXPECT_EQ(TexMan[def]->UseType, TEXUSE_Override);
	EXPECT_EQ(TexMan[def]->GetWidth(), 64);
	FTextureID missing;
	CaptureConsole([&] { missing = TexMan.GetTexture("NOSUCH", TEXUSE_Flat); });
	EXPECT_EQ(missing, def);
}

TEST_F(TexManTest, StartupLoadsATestGameData)
{
	// The engine archive with its default texture, then a small game data file as the engine
	// is started on: sprites, flats, patches with two TEXTURE lumps, graphics of three formats.
	std::string noflat = ReadWholeFile(TARVEL_TEST_DATA "/../../resources/textures/-noflat-.png");
	WadBuilder iwad;
	iwad.Add("PLAYPAL", std::string(768 * 14, '\x10'))
		.Marker("S_START").Add("TROOA1", SolidPatch(4, 8, 3)).Add("TROOB1", SolidPatch(4, 8, 4)).Marker("S_END")
		.Marker("F_START").Add("FLAT1", std::string(4096, '\x21')).Add("FLAT2", std::string(4096, '\x22')).Marker("F_END")
		.Marker("P_START").Add("WALL00", SolidPatch(8, 8, 5)).Add("WALL01", SolidPatch(8, 8, 6)).Marker("P_END")
		.Add("PNAMES", BuildPNames({ "WALL00", "WALL01" }))
		.Add("TEXTURE1", BuildTextureLump({ { "AASTINKY", 8, 8, { { 0, 0, 0 } } }, { "BRICK", 16, 8, { { 0, 0, 0 }, { 8, 0, 1 } } } }))
		.Add("TEXTURE2", BuildTextureLump({ { "STONE", 8, 8, { { 0, 0, 1 } } } }))
		.Add("TITLEPIC", SolidPatch(16, 10, 7))
		.Add("M_LOGO", BuildPNG(2, 2, 8, 0, "\x10\x20\x30\x40"))
		.Add("AUTOPAGE", std::string(320 * 2, '\x09'));
	CaptureConsole([&] {
		MountWads(dir, { BuildZip({ MakeZipEntry("textures/-noflat-.png", noflat) }), iwad.Build(true) });
		TexMan.Init();
	});

	struct Want { const char *name; int usetype; int width; };
	const Want wants[] = {
		{ "TROOA1", TEXUSE_Sprite, 4 }, { "TROOB1", TEXUSE_Sprite, 4 }, { "FLAT1", TEXUSE_Flat, 64 },
		{ "FLAT2", TEXUSE_Flat, 64 }, { "WALL00", TEXUSE_Patch, 8 }, { "WALL01", TEXUSE_Patch, 8 },
		{ "AASTINKY", TEXUSE_FirstDefined, 8 }, { "BRICK", TEXUSE_Wall, 16 }, { "STONE", TEXUSE_Wall, 8 },
		{ "TITLEPIC", TEXUSE_Graphic, 16 }, { "M_LOGO", TEXUSE_Graphic, 2 }, { "AUTOPAGE", TEXUSE_Graphic, 320 },
	};
	const TArray<int> &first = TexMan.GetFileFirstTexture();
	ASSERT_EQ(first.Size(), 4u);
	EXPECT_EQ(first[2] - first[1], int(sizeof(wants) / sizeof(wants[0])));
	for (const Want &w : wants)
	{
		FTexture *tex = TexMan.FindTexture(w.name, w.usetype, TEXFIND_KeepFirstDefined);
		ASSERT_NE(tex, nullptr) << w.name;
		EXPECT_EQ(tex->UseType, w.usetype) << w.name;
		EXPECT_EQ(tex->GetWidth(), w.width) << w.name;
		EXPECT_GE(tex->Id.GetIndex(), first[1]) << w.name;
	}
	// The composite draws its two patches side by side.
	FTexture *brick = TexMan.FindTexture("BRICK", TEXUSE_Wall);
	EXPECT_EQ(brick->GetPixels()[0], 5);
	EXPECT_EQ(brick->GetPixels()[8 * 8], 6);
	EXPECT_TRUE(TexMan.GetDefaultTexture().isValid());
	EXPECT_LT(TexMan.GetDefaultTexture().GetIndex(), first[1]);
	// The estimate counts the candidates: sprites, flats, the textures folder, the PNAMES names
	// and each TEXTURE lump's records less one.
	EXPECT_EQ(TexMan.GuesstimateNumTextures(), 2 + 2 + 1 + 2 + (2 - 1) + (1 - 1));
}


namespace
{

// A renderer that only records what the precache asks of it.
class FPrecacheRecorder : public testsupport::NoViewRenderer
{
public:
	void PrecacheTexture(FTexture *tex, int cache) override { Asked[tex] = cache; }
	std::map<FTexture *, int> Asked;
};

class LevelPrecacheTest : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ "actor Shown { states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n" },
			RoomGrid(1, 1, 256)));
		TexMan.DeleteAll();
		TexMan.AddTexture(new FDummyTexture);
		savedsky1 = sky1texture;
		savedsky2 = sky2texture;
		savedinfo = level.info;
		savedframes = SpriteFrames.Size();
	}
	void TearDown() override
	{
		sky1texture = savedsky1;
		sky2texture = savedsky2;
		level.info = savedinfo;
		if (shown >= 0) sprites[shown] = savedsprite;
		SpriteFrames.Resize(savedframes);
		TexMan.DeleteAll();
		PlayRoomTest::TearDown();
	}
	FTextureID AddTexture(const char *name, int usetype)
	{
		return TexMan.AddTexture(NewSolidTexture(name, usetype, 8, 8));
	}
	FTextureID savedsky1, savedsky2;
	level_info_t *savedinfo = nullptr;
	unsigned savedframes = 0;
	int shown = -1;
	spritedef_t savedsprite = {};
};

// Each texture the level shows is prepared for the way it is drawn, by the renderer: walls, the
// sky and the sprites of the actors present by columns, flats whole; the map's own list adds
// walls; everything else is unloaded.
TEST_F(LevelPrecacheTest, TheRendererPreparesWhatTheLevelShows)
{
	AActor *actor = AActor::StaticSpawn(PClass::FindClass("Shown"), 128 * FRACUNIT, 128 * FRACUNIT, 0, NO_REPLACE);
	ASSERT_NE(actor, nullptr);
	FTextureID sprite = AddTexture("TROOA1", TEXUSE_Sprite);
	FTextureID sky = AddTexture("SKY1", TEXUSE_Wall);
	FTextureID listed = AddTexture("LATER", TEXUSE_Wall);
	FTextureID unused = AddTexture("UNUSED", TEXUSE_Wall);
	FTextureID flat = AddTexture("FLOORT", TEXUSE_Flat);
	FTextureID wall = AddTexture("WALLT", TEXUSE_Wall);
	for (int i = 0; i < numsectors; ++i)
	{
		sectors[i].SetTexture(sector_t::floor, flat);
		sectors[i].SetTexture(sector_t::ceiling, flat);
	}
	for (int i = 0; i < numsides; ++i)
	{
		for (int part : { side_t::top, side_t::mid, side_t::bottom }) sides[i].SetTexture(part, wall);
	}

	shown = actor->sprite;
	savedsprite = sprites[shown];
	sprites[shown].spriteframes = WORD(SpriteFrames.Size());
	sprites[shown].numframes = 1;
	spriteframe_t frame = {};
	for (int r = 0; r < 16; ++r) frame.Texture[r] = sprite;
	SpriteFrames.Push(frame);

	sky1texture = sky;
	sky2texture.SetInvalid();
	level_info_t info;
	info.PrecacheTextures.Push("LATER");
	level.info = &info;

	ScopedScreen scr(16, 16);
	FPrecacheRecorder renderer;
	TexMan.PrecacheLevel();

	struct Expect { FTextureID id; int bits; const char *what; };
	const Expect expected[] = {
		{ flat, 2, "floor" }, { wall, 1, "wall" }, { sky, 4, "sky" }, { sprite, 8, "sprite" },
		{ listed, 1, "listed by the map" }, { unused, 0, "unused" },
	};
	EXPECT_EQ(renderer.Asked.size(), size_t(TexMan.NumTextures())) << "every texture is asked about";
	for (const Expect &e : expected)
	{
		auto it = renderer.Asked.find(TexMan.ByIndex(e.id.GetIndex()));
		ASSERT_NE(it, renderer.Asked.end()) << e.what;
		EXPECT_EQ(it->second, e.bits) << e.what;
	}
}

}
