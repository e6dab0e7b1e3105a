// The sector and line specials: damage, flags, gravity, translucency, rotation, panning and scale
// of flats, floor and wall scrolling, line blocking, translucency, side offsets and scales, flat
// alignment, the force field and glass.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "actor.h"
#include "dthinker.h"
#include "p_lnspec.h"
#include "p_scroll.h"
#include "p_tags.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

namespace
{

// Three rooms in a row; the middle one (sector 1) carries tag 5, the east one (sector 2) no tag
// besides the west one (sector 0). Lines 3 and 6 carry id 4.
class SectorSpecialsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ "actor Walker { radius 16 height 56 }\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error;
		room = std::make_unique<PlayLevel>(RoomGrid(3, 1, 256));
		ASSERT_TRUE(room->ok);
		tagManager.Clear();
		tagManager.AddSectorTag(1, 5);
		tagManager.AddLineID(3, 4);
		tagManager.AddLineID(6, 4);
		tagManager.HashTags();
	}
	void TearDown() override
	{
		tagManager.Clear();
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	static int Run(int special, int a0 = 0, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0, line_t *line = nullptr)
	{
		return P_ExecuteSpecial(special, line, nullptr, false, a0, a1, a2, a3, a4);
	}
	std::unique_ptr<PlayLevel> room;
};

TEST_F(SectorSpecialsTest, SectorDamageTakesTheOldFixedFormWithoutAnInterval)
{
	struct Case { int amount, interval, leak; int wantInterval, wantLeak; };
	const Case cases[] = {
		{ 10, 0, 0, 32, 0 }, { 30, 0, 0, 32, 5 }, { 50, 0, 0, 1, 256 }, { 30, 7, 100, 7, 100 },
		{ 30, 40000, 3, 32767, 3 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Run(Sector_SetDamage, 5, c.amount, 0, c.interval, c.leak), 1);
		EXPECT_EQ(sectors[1].damageamount, c.amount);
		EXPECT_EQ(sectors[1].damageinterval, c.wantInterval) << c.interval;
		EXPECT_EQ(sectors[1].leakydamage, c.wantLeak);
		EXPECT_EQ(sectors[1].damagetype, NAME_None);
		EXPECT_EQ(sectors[0].damageamount, 0);
	}
	Run(Sector_SetDamage, 5, 10, 13, 1, 0);
	EXPECT_EQ(sectors[1].damagetype, NAME_Slime);
}

TEST_F(SectorSpecialsTest, SectorFlagsGravityAndPlanes)
{
	EXPECT_EQ(Run(Sector_ChangeFlags, 0, 1, 0), 0);
	sectors[1].Flags = 0xC0000000 | 0x4;
	EXPECT_EQ(Run(Sector_ChangeFlags, 5, 0x3 | int(0x80000000), 0x5), 1);
	// Set then cleared ends clear; the top two bits never change.
	EXPECT_EQ(sectors[1].Flags, 0xC0000000u | 0x2u);

	EXPECT_EQ(Run(Sector_SetGravity, 5, 0, 150), 1);
	EXPECT_FLOAT_EQ(sectors[1].gravity, 0.99f);
	EXPECT_EQ(Run(Sector_SetGravity, 5, 2, 50), 1);
	EXPECT_FLOAT_EQ(sectors[1].gravity, 2.5f);

	EXPECT_EQ(Run(Sector_SetTranslucent, 5, 1, 255, 1), 1);
	EXPECT_EQ(sectors[1].GetAlpha(sector_t::ceiling), FRACUNIT);
	EXPECT_TRUE(sectors[1].GetFlags(sector_t::ceiling) & PLANEF_ADDITIVE);
	EXPECT_EQ(Run(Sector_SetTranslucent, 5, 1, 0, 0), 1);
	EXPECT_FALSE(sectors[1].GetFlags(sector_t::ceiling) & PLANEF_ADDITIVE);

	EXPECT_EQ(Run(Sector_SetRotation, 5, 90, 360), 1);
	EXPECT_EQ(sectors[1].GetAngle(sector_t::floor, false), angle_t(90u * 11930464u));
	EXPECT_EQ(sectors[1].GetAngle(sector_t::ceiling, false), angle_t(360u * 11930464u));

	EXPECT_EQ(Run(Sector_SetFloorPanning, 5, 1, 50, 2, 0), 1);
	EXPECT_EQ(sectors[1].GetXOffset(sector_t::floor), FRACUNIT + 50 * 655);
	EXPECT_EQ(sectors[1].GetYOffset(sector_t::floor, false), 2 * FRACUNIT);

	// Scales are the reciprocals of the values given; a 0 leaves the scale alone.
	sectors[1].SetYScale(sector_t::ceiling, 3 * FRACUNIT);
	EXPECT_EQ(Run(Sector_SetCeilingScale, 5, 2, 0, 0, 0), 1);
	EXPECT_EQ(sectors[1].GetXScale(sector_t::ceiling), FRACUNIT / 2);
	EXPECT_EQ(sectors[1].GetYScale(sector_t::ceiling), 3 * FRACUNIT);
	EXPECT_EQ(Run(Sector_SetFloorScale2, 5, 4 * FRACUNIT, 0), 1);
	EXPECT_EQ(sectors[1].GetXScale(sector_t::floor), 4 * FRACUNIT);

	// Tag 0 selects every sector without a tag.
	EXPECT_EQ(Run(Sector_SetGravity, 0, 3, 0), 1);
	EXPECT_FLOAT_EQ(sectors[0].gravity, 3.f);
	EXPECT_FLOAT_EQ(sectors[2].gravity, 3.f);
	EXPECT_FLOAT_EQ(sectors[1].gravity, 2.5f);

	EXPECT_EQ(Run(Sector_ChangeSound, 5, 7), 1);
	EXPECT_EQ(sectors[1].seqType, 7);
	EXPECT_EQ(Run(Sector_SetWind, 5, 10, 0, 1), 0);
	EXPECT_EQ(Run(PointPush_SetForce, 5, 10), 0);
}

// The rate of the sector scroller of that kind on sector 1, or "none" when it has none.
static std::string ScrollRate(DScroller::EScroll kind)
{
	TThinkerIterator<DScroller> it(STAT_SCROLLER);
	while (DScroller *s = it.Next())
	{
		if (s->IsType(kind) && s->GetAffectee() == 1)
		{
			return std::to_string(s->m_dx) + "," + std::to_string(s->m_dy);
		}
	}
	return "none";
}

static int CountScrollers(DScroller::EScroll kind)
{
	int count = 0;
	TThinkerIterator<DScroller> it(STAT_SCROLLER);
	while (DScroller *s = it.Next()) count += s->IsType(kind);
	return count;
}

// The fourth argument of Scroll_Floor picks the texture, the carrying of things or both; a kind
// left out is stopped. The rates are in 32nds of a unit a tic, the texture's x one reversed.
TEST_F(SectorSpecialsTest, FloorScrollKinds)
{
	struct Case { int kind; const char *texture; const char *carry; };
	const Case cases[] = {
		{ 0, "-65536,131072", "none" }, { 1, "0,0", "65536,131072" }, { 2, "-65536,131072", "65536,131072" },
		{ 0, "-65536,131072", "0,0" }, { 3, "0,0", "65536,131072" },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Run(Scroll_Floor, 5, 32, 64, c.kind), 1);
		EXPECT_EQ(ScrollRate(DScroller::sc_floor), c.texture) << "kind " << c.kind;
		EXPECT_EQ(ScrollRate(DScroller::sc_carry), c.carry) << "kind " << c.kind;
	}
	// A rate of 0 on a wall removes its scroller and makes none.
	EXPECT_EQ(Run(Scroll_Wall, 4, FRACUNIT, 0, 0, 7), 1);
	EXPECT_EQ(CountScrollers(DScroller::sc_side), 2) << "one for each line of the id";
	EXPECT_EQ(Run(Scroll_Wall, 4, 0, 0, 0, 7), 1);
	EXPECT_EQ(CountScrollers(DScroller::sc_side), 0);
	EXPECT_EQ(Run(Scroll_Wall, 0, FRACUNIT, 0, 0, 7), 0);
	EXPECT_EQ(CountScrollers(DScroller::sc_side), 0);
}

TEST_F(SectorSpecialsTest, LineBlockingAndTranslucency)
{
	lines[3].flags = 0;
	// Bits 0, 2 and 10 of the table: blocking, players and sound.
	EXPECT_EQ(Run(Line_SetBlocking, 4, 1 | 4 | 1024, 0), 1);
	EXPECT_EQ(lines[3].flags, DWORD(ML_BLOCKING | ML_BLOCK_PLAYERS | ML_SOUNDBLOCK));
	EXPECT_EQ(Run(Line_SetBlocking, 4, 2, 1), 1);
	EXPECT_EQ(lines[3].flags, DWORD(ML_BLOCKMONSTERS | ML_BLOCK_PLAYERS | ML_SOUNDBLOCK));
	EXPECT_EQ(Run(Line_SetBlocking, 0, 1, 0), 0);

	std::string printed = CaptureConsole([] { EXPECT_EQ(Run(TranslucentLine, 4, 128, 2), 1); });
	size_t first = printed.find("Unknown translucency type used with TranslucentLine");
	ASSERT_NE(first, std::string::npos);
	EXPECT_NE(printed.find("Unknown translucency type", first + 1), std::string::npos) << "once for each line";
	EXPECT_EQ(lines[6].Alpha, fixed_t(128 * 65536 / 255));
	EXPECT_EQ(Run(TranslucentLine, 4, 999, 1), 1);
	EXPECT_EQ(lines[3].Alpha, FRACUNIT);
	EXPECT_TRUE(lines[3].flags & ML_ADDTRANS);
}

TEST_F(SectorSpecialsTest, SideOffsetsAndScales)
{
	side_t *side = lines[3].sidedef[0];
	side->SetTextureXOffset(side_t::top, 5 * FRACUNIT);
	side->SetTextureYOffset(side_t::top, 6 * FRACUNIT);
	// Adding, with the y offset left alone.
	EXPECT_EQ(Run(Line_SetTextureOffset, 4, 2 * FRACUNIT, 0x7FFF0000, 0, 1 | 8), 1);
	EXPECT_EQ(side->GetTextureXOffset(side_t::top), 7 * FRACUNIT);
	EXPECT_EQ(side->GetTextureYOffset(side_t::top), 6 * FRACUNIT);
	// Setting the middle part only.
	EXPECT_EQ(Run(Line_SetTextureOffset, 4, FRACUNIT, FRACUNIT, 0, 2), 1);
	EXPECT_EQ(side->GetTextureXOffset(side_t::mid), FRACUNIT);
	EXPECT_EQ(side->GetTextureXOffset(side_t::top), 7 * FRACUNIT);
	EXPECT_EQ(Run(Line_SetTextureOffset, 0, FRACUNIT, FRACUNIT, 0, 2), 0);
	EXPECT_EQ(Run(Line_SetTextureOffset, 4, FRACUNIT, FRACUNIT, 2, 2), 0);

	side->SetTextureXScale(side_t::bottom, 2 * FRACUNIT);
	EXPECT_EQ(Run(Line_SetTextureScale, 4, 3 * FRACUNIT, 0x7FFF0000, 0, 4 | 8), 1);
	EXPECT_EQ(side->GetTextureXScale(side_t::bottom), 6 * FRACUNIT);
}

// The side argument of the flat alignment is a flag: 0 aligns the front sector's flat, any other
// value the back sector's.
TEST_F(SectorSpecialsTest, FlatAlignmentSide)
{
	struct Case { int special; int side; bool back; };
	const Case cases[] = {
		{ Line_AlignFloor, 0, false }, { Line_AlignFloor, 1, true }, { Line_AlignFloor, 2, true },
		{ Line_AlignCeiling, 0, false }, { Line_AlignCeiling, -1, true },
	};
	// Line 3 alone carries id 9.
	tagManager.Clear();
	tagManager.AddLineID(3, 9);
	tagManager.HashTags();
	sector_t *front = lines[3].frontsector, *back = lines[3].backsector;
	ASSERT_NE(back, nullptr);
	for (const Case &c : cases)
	{
		int pos = c.special == Line_AlignCeiling ? sector_t::ceiling : sector_t::floor;
		front->SetBase(pos, 0, 12345);
		back->SetBase(pos, 0, 12345);
		EXPECT_EQ(Run(c.special, 9, c.side), 1);
		EXPECT_EQ(front->GetAngle(pos) != 12345, !c.back) << "side " << c.side;
		EXPECT_EQ(back->GetAngle(pos) != 12345, c.back) << "side " << c.side;
	}
}

TEST_F(SectorSpecialsTest, TheForceFieldGoesAndGlassReportsNothing)
{
	line_t *field = &lines[3];
	ASSERT_NE(field->backsector, nullptr);
	field->special = ForceField;
	field->flags |= ML_BLOCKING | ML_BLOCKEVERYTHING;
	field->sidedef[0]->SetTexture(side_t::mid, FSetTextureID(7));
	EXPECT_EQ(Run(ClearForceField, 5), 1);
	EXPECT_EQ(field->special, 0);
	EXPECT_FALSE(field->flags & (ML_BLOCKING | ML_BLOCKEVERYTHING));
	EXPECT_FALSE(field->sidedef[0]->GetTexture(side_t::mid).isValid());
	EXPECT_EQ(Run(ClearForceField, 9), 0);

	// Glass with no switch texture and glass without a line: always 0.
	field->flags |= ML_BLOCKING;
	field->special = GlassBreak;
	EXPECT_EQ(Run(GlassBreak, 0, 0, 0, 0, 0, field), 0);
	EXPECT_FALSE(field->flags & ML_BLOCKING);
	EXPECT_EQ(field->special, 0);
	EXPECT_EQ(Run(GlassBreak), 0);
}

}
