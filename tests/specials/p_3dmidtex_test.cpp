// Walkable middle textures: where a middle texture sits in the world by its pegging, offsets and
// scales, and how it narrows a line opening for an actor above or below it.

#include <gtest/gtest.h>

#include <memory>

#include "actor.h"
#include "d_main.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "farchive.h"
#include "g_level.h"
#include "gi.h"
#include "m_compress.h"
#include "p_3dmidtex.h"
#include "p_linkedsectors.h"
#include "p_lnspec.h"
#include "p_mover.h"
#include "p_map.h"
#include "p_tags.h"
#include "p_tick.h"
#include "r_interpolate.h"
#include "support/levelsetup.h"
#include "support/playmaps.h"
#include "p_maputl.h"
#include "r_defs.h"
#include "r_state.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/texturefixture.h"
#include "textures.h"

using namespace testsupport;

namespace
{

enum { MiddleLine = 3 };

class MidTextures : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions("actor Walker { Radius 20 Height 56 MaxStepHeight 24 }\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		TexMan.Init();
		TexMan.AddTexture(NewSolidTexture("WALL0", TEXUSE_Wall, 64, 128));
		bridge = TexMan.AddTexture(NewSolidTexture("BRIDGE", TEXUSE_Wall, 64, 16));
	}
	void TearDown() override
	{
		TexMan[bridge]->ScaleY = FRACUNIT;
		TexMan[bridge]->WorldPanning = false;
	}
	FTextureID bridge;
};

TEST_F(MidTextures, PositionFollowsPeggingOffsetsAndScales)
{
	struct Case
	{
		const char *what;
		bool lowerUnpegged;
		int eastFloorTexZ, eastCeilingTexZ;
		double yoffset, sideScale, textureScale;
		bool worldPanning;
		int top, bottom;
	} cases[] = {
		{ "hangs from the lower ceiling", false, 0, 100, 0, 1, 1, false, 100, 84 },
		{ "moved by its offset", false, 0, 100, -8, 1, 1, false, 92, 76 },
		{ "lower unpegged it sits on the higher floor", true, 16, 128, 8, 1, 1, false, 40, 24 },
		{ "the side's scale shrinks height and offset", true, 0, 128, 16, 2, 1, false, 16, 8 },
		{ "so does the texture's own scale", true, 0, 128, 16, 1, 2, false, 16, 8 },
		{ "a negative scale counts by its size", true, 0, 128, 16, -2, 1, false, 16, 8 },
		{ "world panning keeps the offset in units", true, 0, 128, 16, 2, 1, true, 24, 16 },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(0));
		ASSERT_TRUE(level.ok);
		line_t *ld = &lines[MiddleLine];
		sectors[1].SetPlaneTexZ(sector_t::floor, Units(c.eastFloorTexZ));
		sectors[1].SetPlaneTexZ(sector_t::ceiling, Units(c.eastCeilingTexZ));
		side_t *side = ld->sidedef[0];
		side->SetTexture(side_t::mid, bridge);
		side->SetTextureYOffset(side_t::mid, Units(c.yoffset));
		side->SetTextureYScale(side_t::mid, Units(c.sideScale));
		TexMan[bridge]->ScaleY = Units(c.textureScale);
		TexMan[bridge]->WorldPanning = c.worldPanning;
		if (c.lowerUnpegged) ld->flags |= ML_DONTPEGBOTTOM;
		fixed_t top = 0, bottom = 0;
		ASSERT_TRUE(P_GetMidTexturePosition(ld, 0, &top, &bottom)) << c.what;
		EXPECT_EQ(top, Units(c.top)) << c.what;
		EXPECT_EQ(bottom, Units(c.bottom)) << c.what;
	}
}

TEST_F(MidTextures, NoPositionWithoutATextureOrASecondSide)
{
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	fixed_t top = 7, bottom = 7;
	line_t *ld = &lines[MiddleLine];
	ld->sidedef[0]->SetTexture(side_t::mid, FNullTextureID());
	EXPECT_FALSE(P_GetMidTexturePosition(ld, 0, &top, &bottom));
	// The back side has one, the front not.
	ld->sidedef[1]->SetTexture(side_t::mid, bridge);
	EXPECT_TRUE(P_GetMidTexturePosition(ld, 1, &top, &bottom));
	// Line 0 is a one-sided wall with a middle texture.
	EXPECT_FALSE(P_GetMidTexturePosition(&lines[0], 0, &top, &bottom));
}

TEST_F(MidTextures, OpeningAboveAndBelow)
{
	// The bridge spans 24 to 40 on the middle line; the walker is 56 tall with a 24-unit step.
	struct Case
	{
		const char *what;
		double z;
		bool strict, impassable, missile;
		bool touches, above;
		int top, bottom;
	} cases[] = {
		{ "standing on it", 40, false, false, false, true, true, 128, 40 },
		{ "within a step below its top", 16, false, false, false, true, true, 128, 40 },
		{ "a strict floor only below the feet", 16, true, false, false, true, false, 128, 0 },
		{ "a top out of step reach is a floor, not touched", 4, false, false, false, false, true, 128, 40 },
		{ "under it, it is a ceiling", 3, false, false, false, false, false, 24, 0 },
		{ "an impassable line stops what is not a missile", 16, false, true, false, true, true, 128, 40 },
		{ "and lets missiles through", 16, false, true, true, false, false, 128, 0 },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(0));
		ASSERT_TRUE(level.ok);
		line_t *ld = &lines[MiddleLine];
		ld->sidedef[0]->SetTexture(side_t::mid, bridge);
		ld->sidedef[0]->SetTextureYOffset(side_t::mid, Units(24));
		ld->flags |= ML_3DMIDTEX | ML_DONTPEGBOTTOM | (c.impassable ? ML_3DMIDTEX_IMPASS : 0);
		AActor *a = level.Place("Walker", 256, 128, c.z);
		if (c.missile) a->flags |= MF_MISSILE;
		FLineOpening open;
		P_LineOpening(open, a, ld, Units(256), Units(128), Units(256), Units(128),
			c.strict ? FLOORCEIL_3DRESTRICT : 0);
		EXPECT_EQ(open.touchesMidTexture, c.touches) << c.what;
		EXPECT_EQ(open.aboveMidTexture, c.above) << c.what;
		EXPECT_EQ(open.top, Units(c.top)) << c.what;
		EXPECT_EQ(open.bottom, Units(c.bottom)) << c.what;
		EXPECT_EQ(open.range, open.top - open.bottom) << c.what;
		if (c.above)
		{
			EXPECT_EQ(open.floorTexture.GetIndex(), bridge.GetIndex()) << c.what;
		}
		a->Destroy();
	}
}

}

// Bridges attached to a lift by the map's own specials, on the real level set-up: rooms 0, 1 and
// 2 (the lift, tag 12) in a row, 256 units wide with the ceiling at 128. The line between rooms 0
// and 1 is a bridge (id 7, solid middle texture WALL0 hung lower unpegged 96 units down, so its
// top is at 32); the lift's east wall attaches the lines of id 7 to the lift's floor.
namespace
{

class Bridges : public ::testing::Test
{
protected:
	void SetUp() override
	{
		game = std::make_unique<GameLevel>(ResourcesPath(),
			"actor BridgePlayer : PlayerPawn { Player.DisplayName \"Bridge\" Height 56 Radius 16 }\n"
			"actor Crate { Radius 16 Height 32 MaxStepHeight 24 }\n", "BridgePlayer");
		ASSERT_TRUE(game->ok) << game->error;
		MapBuilder map = RoomGrid(3, 1, 256, [](int i) {
			MapSector s;
			s.tag = 10 + i;
			return s;
		});
		map.Extended = true;
		map.Things[0].x = 600;
		for (MapLine &line : map.Lines)
		{
			const MapSide &front = map.Sides[line.front];
			if (line.back >= 0 && front.sector == 1 && map.Sides[line.back].sector == 0)
			{
				line.special = Line_SetIdentification;
				line.args[0] = 7;
				line.args[1] = 0x20;		// the solid middle texture flag, shifted down by 16
				line.flags |= 0x10;
				for (int side : { line.front, line.back })
				{
					map.Sides[side].mid = "WALL0";
					map.Sides[side].yoff = -96;
				}
			}
			if (line.back < 0 && front.sector == 2 && map.Vertices[line.v1].x == 768 && map.Vertices[line.v2].x == 768)
			{
				line.special = Sector_Attach3dMidtex;
				line.args[0] = 7;
			}
		}
		ASSERT_EQ(game->Setup({ map.Wad("MAP01") }), "") << game->output;
		gamestate = GS_LEVEL;
		wipegamestate = GS_LEVEL;
		paused = 0;
		netgame = demoplayback = false;
		level.gravity = 800.f;
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		for (int i = 0; i < numlines; i++)
		{
			if (lines[i].flags & ML_3DMIDTEX) bridge = &lines[i];
		}
		ASSERT_NE(bridge, nullptr);
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		game.reset();
	}
	double BridgeTop()
	{
		fixed_t top, bottom;
		EXPECT_TRUE(P_GetMidTexturePosition(bridge, 0, &top, &bottom));
		return ToUnits(top);
	}
	void Run(int tics)
	{
		for (int t = 0; t < tics; t++) P_Ticker();
	}
	std::unique_ptr<GameLevel> game;
	line_t *bridge = nullptr;
};

TEST_F(Bridges, TheMapAttachesTheBridgeAndTheLiftCarriesItWithWhatStandsOnIt)
{
	extsector_t::midtex::plane &floor = sectors[2].e->Midtex.Floor;
	ASSERT_EQ(floor.AttachedLines.Size(), 1u);
	EXPECT_EQ(floor.AttachedLines[0], bridge);
	ASSERT_EQ(floor.AttachedSectors.Size(), 2u);
	EXPECT_EQ(floor.AttachedSectors[0], &sectors[0]);
	EXPECT_EQ(floor.AttachedSectors[1], &sectors[1]);
	EXPECT_EQ(sectors[2].e->Midtex.Ceiling.AttachedLines.Size(), 0u);
	EXPECT_EQ(BridgeTop(), 32);

	AActor *crate = Spawn("Crate", Units(256), Units(128), Units(40), NO_REPLACE);
	Run(20);
	EXPECT_EQ(ToUnits(crate->Z()), 32);

	EXPECT_NE(P_ExecuteSpecial(Floor_RaiseByValue, nullptr, nullptr, false, 12, 8, 32, 0, 0), 0);
	Run(2);
	// Mid-move the bridge's offsets are interpolated with the lift: half a tic back, half a step down.
	for (side_t *side : bridge->sidedef)
	{
		EXPECT_NE(side->textures[side_t::mid].interpolation, nullptr);
	}
	fixed_t now = bridge->sidedef[0]->GetTextureYOffset(side_t::mid);
	interpolator.DoInterpolations(FRACUNIT / 2);
	EXPECT_EQ(bridge->sidedef[0]->GetTextureYOffset(side_t::mid), now - FRACUNIT / 2);
	EXPECT_EQ(bridge->sidedef[1]->GetTextureYOffset(side_t::mid), now - FRACUNIT / 2);
	interpolator.RestoreInterpolations();
	EXPECT_EQ(bridge->sidedef[0]->GetTextureYOffset(side_t::mid), now);

	Run(40);
	EXPECT_EQ(ToUnits(sectors[2].CenterFloor()), 32);
	EXPECT_EQ(BridgeTop(), 64);
	EXPECT_EQ(ToUnits(bridge->sidedef[1]->GetTextureYOffset(side_t::mid)), -64);
	EXPECT_EQ(ToUnits(crate->Z()), 64);
	EXPECT_EQ(ToUnits(crate->floorz), 64);
}

TEST_F(Bridges, ABridgeBlocksWhatCannotStepOntoIt)
{
	// The bridge's top at 32 is out of a 24-unit step from the floor.
	AActor *crate = Spawn("Crate", Units(200), Units(128), 0, NO_REPLACE);
	EXPECT_FALSE(P_TryMove(crate, Units(256), Units(128), 0));
	// Lowered by the lift to 16, it is a step up.
	EXPECT_NE(P_ExecuteSpecial(Floor_LowerByValue, nullptr, nullptr, false, 12, 8, 16, 0, 0), 0);
	Run(30);
	EXPECT_EQ(BridgeTop(), 16);
	EXPECT_TRUE(P_TryMove(crate, Units(256), Units(128), 0));
	EXPECT_EQ(ToUnits(crate->floorz), 16);
}

TEST_F(Bridges, ABridgeThatWouldSquashAnActorStopsTheLift)
{
	AActor *crate = Spawn("Crate", Units(256), Units(128), Units(32), NO_REPLACE);
	Run(5);
	ASSERT_EQ(ToUnits(crate->Z()), 32);
	// Raised by 96 the crate's top would be at 160, over the ceiling at 128.
	EXPECT_NE(P_ExecuteSpecial(Floor_RaiseByValue, nullptr, nullptr, false, 12, 8, 96, 0, 0), 0);
	Run(60);
	double lift = ToUnits(sectors[2].CenterFloor());
	EXPECT_LT(lift, 96);
	EXPECT_GT(lift, 32);
	// The bridge went back with the refused steps: it stays exactly where the lift is.
	EXPECT_EQ(BridgeTop(), 32 + lift);
	EXPECT_LE(ToUnits(crate->Top()), 128);
	EXPECT_EQ(ToUnits(crate->Z()), BridgeTop());
}

TEST_F(Bridges, ABridgeGoesBackWhenALinkedSectorCannotFollow)
{
	// Room 0 (tag 10) hangs its ceiling, 4 units over its floor, from the lift's floor: lowering
	// the lift by 8 would put that ceiling under the floor. The bridge, moved first, goes back too.
	SetFlatHeights(0, 0, 4);
	sectors[0].SetPlaneTexZ(sector_t::ceiling, 4 * FRACUNIT);
	ASSERT_TRUE(P_AddSectorLinks(&sectors[2], 10, 0, LINK_CEILING));
	DMover *lift = new DMovingFloor(&sectors[2]);
	EXPECT_EQ(lift->MoveFloor(8 * FRACUNIT, sectors[2].floorplane.PointToDist(0, 0, -64 * FRACUNIT), -1),
		DMover::Blocked);
	EXPECT_EQ(ToUnits(sectors[2].CenterFloor()), 0);
	EXPECT_EQ(ToUnits(sectors[0].CenterCeiling()), 4);
	EXPECT_EQ(BridgeTop(), 32);
	lift->Destroy();
}

TEST_F(Bridges, AttachingAgainKeepsEachLineOnce)
{
	// The same lines again, then by the tag of room 0 whose lines include the bridge.
	P_Attach3dMidtexLinesToSector(&sectors[2], 7, 0, false);
	P_Attach3dMidtexLinesToSector(&sectors[2], 0, 10, false);
	P_Attach3dMidtexLinesToSector(&sectors[2], 0, 0, false);
	extsector_t::midtex::plane &floor = sectors[2].e->Midtex.Floor;
	EXPECT_EQ(floor.AttachedLines.Size(), 1u);
	EXPECT_EQ(floor.AttachedSectors.Size(), 2u);
	// A second bridge between rooms 1 and 2 joins by its id; room 2 is now attached too.
	line_t *second = GridLineBetween(1, 2);
	ASSERT_NE(second, nullptr);
	second->flags |= ML_3DMIDTEX;
	tagManager.AddLineID(int(second - lines), 8);
	tagManager.HashTags();
	P_Attach3dMidtexLinesToSector(&sectors[2], 8, 0, false);
	ASSERT_EQ(floor.AttachedLines.Size(), 2u);
	EXPECT_EQ(floor.AttachedLines[0], bridge);
	EXPECT_EQ(floor.AttachedLines[1], second);
	EXPECT_EQ(floor.AttachedSectors.Size(), 3u);
}

TEST_F(Bridges, SavedAttachmentsComeBackAndBadIndicesAreRefused)
{
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		sectors[2].e->Serialize(arc);
	}
	sectors[2].e->Midtex.Floor.AttachedLines.Clear();
	sectors[2].e->Midtex.Floor.AttachedSectors.Clear();
	file.Reopen();
	{
		FArchive arc(file);
		sectors[2].e->Serialize(arc);
	}
	ASSERT_EQ(sectors[2].e->Midtex.Floor.AttachedLines.Size(), 1u);
	EXPECT_EQ(sectors[2].e->Midtex.Floor.AttachedLines[0], bridge);
	EXPECT_EQ(sectors[2].e->Midtex.Floor.AttachedSectors.Size(), 2u);

	// A line index past the level's lines, then a sector index past its sectors.
	for (int which = 0; which < 2; which++)
	{
		FCompressedMemFile bad;
		bad.Open();
		{
			FArchive arc(bad);
			arc.WriteCount(0);								// height-transfer users
			arc.WriteCount(1);
			arc.WriteCount(which == 0 ? DWORD(numlines) : 0);	// floor lines
			arc.WriteCount(1);
			arc.WriteCount(which == 1 ? DWORD(numsectors + 5) : 0);	// floor sectors
			for (int i = 0; i < 4; i++) arc.WriteCount(0);
		}
		bad.Reopen();
		FArchive arc(bad);
		EXPECT_THROW(sectors[2].e->Serialize(arc), CRecoverableError) << which;
	}
}

}
