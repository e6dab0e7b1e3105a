// Sprite definitions from the sprite pictures of a small game data file: the frame letters,
// rotations and mirrored second frames of the picture names, gaps, and bad names.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cmdlib.h"
#include "support/consolecapture.h"
#include "engineerrors.h"
#include "farchive.h"
#include "m_compress.h"
#include "info.h"
#include "sprites.h"
#include "textures.h"
#include "support/consolecapture.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"
#include "support/zipbuilder.h"

using namespace testsupport;

namespace
{

class SpriteDefs : public ::testing::Test
{
protected:
	// Mounts the pictures as the sprites of a game data file and builds the frames of the
	// named sprites. engine: more entries of the engine's own archive.
	std::string Build(const std::vector<std::string> &pictures, const std::vector<const char *> &names,
		const std::vector<ZipEntry> &engine = {})
	{
		std::string noflat = ReadWholeFile(TARVEL_TEST_DATA "/../../resources/textures/-noflat-.png");
		WadBuilder wad;
		wad.Add("PLAYPAL", std::string(768, '\x10')).Marker("S_START");
		for (const std::string &p : pictures)
		{
			wad.Add(p.c_str(), BuildPatch(1, 1, 0, 0, { { { 0, "\x05" } } }));
		}
		wad.Marker("S_END");
		InitSpriteList();
		for (const char *n : names) GetSpriteIndex(n);
		return CaptureConsole([&] {
			std::vector<ZipEntry> entries = { MakeZipEntry("textures/-noflat-.png", noflat) };
			entries.insert(entries.end(), engine.begin(), engine.end());
			MountWads(dir, { BuildZip(entries), wad.Build(true) });
			TexMan.Init();
			R_InitSprites();
		});
	}
	const spriteframe_t &Frame(const char *sprite, int frame)
	{
		const spritedef_t &spr = sprites[GetSpriteIndex(sprite, false)];
		EXPECT_LT(frame, spr.numframes) << sprite;
		return SpriteFrames[spr.spriteframes + frame];
	}
	std::string Picture(const char *sprite, int frame, int slot)
	{
		FTextureID id = Frame(sprite, frame).Texture[slot];
		return id.isValid() && id.GetIndex() > 0 ? TexMan[id]->Name.GetChars() : "-";
	}
	void TearDown() override
	{
		R_DeinitSpriteData();
		InitSpriteList();
	}
	TempDir dir;
};

TEST_F(SpriteDefs, RotationsFillTheirSlots)
{
	Build({ "TROOA1", "TROOA2A8", "TROOA3", "TROOA4", "TROOA5", "TROOA6", "TROOA7", "TROOA9" }, { "TROO" });
	const spritedef_t &spr = sprites[GetSpriteIndex("TROO", false)];
	EXPECT_EQ(spr.numframes, 1);

	struct Slot
	{
		int slot;
		const char *picture;
		bool flipped;
	};
	const Slot slots[] = {
		{ 0, "TROOA1", false }, { 1, "TROOA9", false }, { 2, "TROOA2A8", false }, { 3, "TROOA2A8", false },
		{ 4, "TROOA3", false }, { 12, "TROOA7", false }, { 14, "TROOA2A8", true }, { 15, "TROOA2A8", true },
	};
	const spriteframe_t &f = Frame("TROO", 0);
	for (const Slot &s : slots)
	{
		EXPECT_EQ(Picture("TROO", 0, s.slot), s.picture) << s.slot;
		EXPECT_EQ((f.Flip >> s.slot) & 1, s.flipped) << s.slot;
	}
	EXPECT_EQ(TexMan[f.Texture[0]]->Rotations, spr.spriteframes);
}

// One picture for every direction, mirrored into a second frame; a gap frame stays empty.
TEST_F(SpriteDefs, SinglePicturesMirrorsAndGaps)
{
	Build({ "BOSSB0A0", "BOSSD0" }, { "BOSS", "NONE" });
	EXPECT_EQ(sprites[GetSpriteIndex("BOSS", false)].numframes, 4);
	EXPECT_EQ(sprites[GetSpriteIndex("NONE", false)].numframes, 0);
	for (int slot = 0; slot < 16; ++slot)
	{
		EXPECT_EQ(Picture("BOSS", 0, slot), "BOSSB0A0");
		EXPECT_EQ(Picture("BOSS", 1, slot), "BOSSB0A0");
		EXPECT_EQ(Picture("BOSS", 2, slot), "-");
		EXPECT_EQ(Picture("BOSS", 3, slot), "BOSSD0");
	}
	EXPECT_EQ(Frame("BOSS", 0).Flip, 0xFFFF);
	EXPECT_EQ(Frame("BOSS", 1).Flip, 0);
	EXPECT_EQ(Frame("BOSS", 3).Flip, 0);
}

// Frames outside 'A' to ']', below 'A' included, and rotations past 'G' are refused with the
// picture's name; the rest of the sprite is still built.
TEST_F(SpriteDefs, BadFrameCharactersAreRefused)
{
	std::string out = Build({ "IMPXA0", "IMPX^0", "IMPX00", "IMPXBH" }, { "IMPX" });
	for (const char *bad : { "IMPX^0", "IMPX00", "IMPXBH" })
	{
		EXPECT_NE(out.find(std::string("Bad frame characters in lump ") + bad), std::string::npos) << bad << out;
	}
	EXPECT_EQ(sprites[GetSpriteIndex("IMPX", false)].numframes, 1);
}

TEST_F(SpriteDefs, MissingRotationIsFatal)
{
	EXPECT_DEATH(Build({ "POSSA1", "POSSA3" }, { "POSS" }), "Sprite POSS frame A is missing rotations");
}

TEST_F(SpriteDefs, ExtendingFramesKeepsTheOldOnes)
{
	Build({ "TROOA0", "BOSSA0" }, { "TROO", "BOSS" });
	spritedef_t &troo = sprites[GetSpriteIndex("TROO", false)];
	FTextureID a = SpriteFrames[troo.spriteframes].Texture[0];
	R_ExtendSpriteFrames(troo, 3);
	EXPECT_EQ(troo.numframes, 4);
	EXPECT_EQ(SpriteFrames[troo.spriteframes].Texture[0], a);
	EXPECT_FALSE(SpriteFrames[troo.spriteframes + 3].Texture[0].isValid());
	R_ExtendSpriteFrames(troo, -1);
	R_ExtendSpriteFrames(troo, 1);
	EXPECT_EQ(troo.numframes, 4);
	FVoxelDef *voxel = reinterpret_cast<FVoxelDef *>(&troo);
	VOX_AddVoxel(GetSpriteIndex("BOSS", false), 2, voxel);
	EXPECT_EQ(Frame("BOSS", 2).Voxel, voxel);
	VOX_AddVoxel(GetSpriteIndex("BOSS", false), -3, voxel);
	EXPECT_EQ(sprites[GetSpriteIndex("BOSS", false)].numframes, 3);
}

TEST_F(SpriteDefs, FramesStopAtTheSixteenBitLimit)
{
	// Frames are indexed with 16 bits: a sprite whose frames would land past that gets none more,
	// with a message, and a voxel for such a frame is not written into another sprite's frames.
	Build({ "TROOA0", "BOSSA0" }, { "TROO", "BOSS" });
	spritedef_t &troo = sprites[GetSpriteIndex("TROO", false)];
	FTextureID a = SpriteFrames[troo.spriteframes].Texture[0];
	SpriteFrames.Reserve(0xFFF0 - SpriteFrames.Size());
	std::string printed = CaptureConsole([&] {
		R_ExtendSpriteFrames(troo, 28);
		VOX_AddVoxel(GetSpriteIndex("TROO", false), 28, reinterpret_cast<FVoxelDef *>(&troo));
	});
	EXPECT_EQ(troo.numframes, 1);
	EXPECT_EQ(SpriteFrames[troo.spriteframes].Texture[0], a);
	EXPECT_NE(printed.find("Too many sprite frames: sprite TROO"), std::string::npos) << printed;
	EXPECT_EQ(SpriteFrames.Size(), 0xFFF0u);
}

// The empty sprite that invisible things show (teleport destinations, map spots) has its frame in
// the engine's own archive, since no game's data holds one: without it every such thing on a map
// was spawned as the class for unknown things, and teleporters found no destination.
TEST_F(SpriteDefs, TheEngineArchiveGivesTheEmptySpriteItsFrame)
{
	std::string empty = ReadWholeFile(TARVEL_TEST_DATA "/../../resources/sprites/tnt1a0.lmp");
	ASSERT_FALSE(empty.empty());
	Build({ "TROOA0" }, { "TNT1", "TROO" }, { MakeZipEntry("sprites/tnt1a0.lmp", empty) });
	EXPECT_EQ(sprites[GetSpriteIndex("TNT1", false)].numframes, 1);
	FTextureID id = Frame("TNT1", 0).Texture[0];
	ASSERT_TRUE(id.isValid());
	EXPECT_EQ(TexMan[id]->GetWidth(), 1);
	EXPECT_EQ(TexMan[id]->GetHeight(), 1);
}

// Savegames name sprites: a sprite reads back as the number it has in the reader's table, and
// one the reader does not know as sprite 0.
TEST_F(SpriteDefs, ArchivedByName)
{
	Build({ "TROOA0", "BOSSA0" }, { "TROO", "BOSS" });
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		arc.WriteSprite(GetSpriteIndex("BOSS", false));
		arc.WriteSprite(GetSpriteIndex("TROO", false));
	}
	ASSERT_TRUE(file.Reopen());
	InitSpriteList();
	GetSpriteIndex("BOSS");
	NumStdSprites = int(sprites.Size());
	FArchive arc(file);
	EXPECT_EQ(arc.ReadSprite(), GetSpriteIndex("BOSS", false));
	EXPECT_EQ(arc.ReadSprite(), 0);
}

}
