// Scrollers, pushers and friction set up from the map's lines.

#include <gtest/gtest.h>

#include "actor.h"
#include "c_cvars.h"
#include "support/consolecapture.h"
#include "engineerrors.h"
#include "farchive.h"
#include "g_level.h"
#include "m_compress.h"
#include "p_map.h"
#include "p_lnspec.h"
#include "p_scroll.h"
#include "p_tags.h"
#include "r_state.h"
#include "version.h"
#include "support/definitions.h"
#include "support/moverlevel.h"

using namespace testsupport;

namespace
{

int CountScrollers(DScroller::EScroll type)
{
	int count = 0;
	TThinkerIterator<DScroller> it(STAT_SCROLLER);
	DScroller *s;
	while ((s = it.Next()) != nullptr)
	{
		count += s->IsType(type);
	}
	return count;
}

// Three rooms in a row, room 1 tagged 5.
MapSector Rooms(int i)
{
	MapSector s;
	if (i == 1) s.tag = 5;
	return s;
}

TEST(Scrollers, SideScrollersMoveTheirParts)
{
	// Each row: the parts argument, whether the line has the 3D middle texture flag, and which of
	// the upper, middle and lower parts moved by one unit in a tic.
	struct Case { int parts; bool midtex3d; bool top, mid, bottom; } cases[] = {
		{ 0, false, true, true, true },
		{ 9, false, true, true, true },
		{ 2, false, false, true, false },
		{ 2, true, false, false, false },
		{ 5, false, true, false, true },
	};
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
		ASSERT_TRUE(room.ok) << room.error;
		line_t *line = GridLineBetween(1, 2);
		line->special = Scroll_Texture_Left;
		line->args[0] = 64;
		line->args[1] = c.parts;
		if (c.midtex3d) line->flags |= ML_3DMIDTEX;
		P_SpawnScrollers();
		EXPECT_EQ(line->special, Scroll_Texture_Left);
		EXPECT_TRUE(line->sidedef[0]->Flags & WALLF_NOAUTODECALS);
		room.RunTics(1);
		side_t *side = line->sidedef[0];
		EXPECT_EQ(side->GetTextureXOffset(side_t::top), c.top ? FRACUNIT : 0) << c.parts;
		EXPECT_EQ(side->GetTextureXOffset(side_t::mid), c.mid ? FRACUNIT : 0) << c.parts;
		EXPECT_EQ(side->GetTextureXOffset(side_t::bottom), c.bottom ? FRACUNIT : 0) << c.parts;
	}
}

TEST(Scrollers, FloorScrollerKindsByTheThirdArgument)
{
	// Each row: the third argument, and the floor and carry scrollers it makes.
	struct Case { int kind; int floors, carries; } cases[] = { { 0, 1, 0 }, { 1, 0, 1 }, { 2, 1, 1 } };
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
		ASSERT_TRUE(room.ok) << room.error;
		line_t *line = sectors[0].lines[0];
		line->special = Scroll_Floor;
		line->args[0] = 5;
		line->args[2] = c.kind;
		line->args[3] = 128 + 32;	// one unit a tic east
		line->args[4] = 128;
		P_SpawnScrollers();
		EXPECT_EQ(line->special, 0);
		EXPECT_EQ(CountScrollers(DScroller::sc_floor), c.floors) << c.kind;
		EXPECT_EQ(CountScrollers(DScroller::sc_carry), c.carries) << c.kind;
		room.RunTics(2);
		EXPECT_EQ(sectors[1].GetXOffset(sector_t::floor), c.floors ? -2 * FRACUNIT : 0) << c.kind;
		if (c.carries)
		{
			ASSERT_GE(level.Scrolls.Size(), 4u);
			EXPECT_EQ(level.Scrolls[2], 2.f);	// two tics, nothing clearing it between
		}
	}
}

TEST(Scrollers, CopyLinesAndStrayArguments)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
	ASSERT_TRUE(room.ok) << room.error;
	line_t *scroll = sectors[0].lines[0];
	scroll->special = Scroll_Ceiling;
	scroll->args[0] = 5;
	scroll->args[3] = 128 + 32;
	scroll->args[4] = 128;
	// A copy line in room 2 (untagged) takes the ceiling scroll; one in room 1 (tagged) is ignored.
	line_t *copy2 = &lines[numlines - 1];
	ASSERT_EQ(copy2->frontsector, &sectors[2]);
	copy2->special = Sector_CopyScroller;
	copy2->args[0] = 5;
	copy2->args[1] = 1;
	line_t *copy1 = GridLineBetween(0, 1);
	copy1->special = Sector_CopyScroller;
	copy1->args[0] = 5;
	copy1->args[1] = 1;
	// A special that uses one argument on a map line with a second one set.
	line_t *stray = sectors[2].lines[1];
	stray->special = Light_Stop;
	stray->args[1] = 7;
	std::string printed = CaptureConsole([] { P_SpawnScrollers(); });
	EXPECT_NE(printed.find("Line " + std::to_string(stray - lines) + " (type 117:Light_Stop), arg 2 is 7 (should be 0)"),
		std::string::npos) << printed;
	EXPECT_EQ(stray->special, Light_Stop);
	EXPECT_EQ(copy1->special, 0);
	EXPECT_EQ(CountScrollers(DScroller::sc_ceiling), 2);
}

TEST(Scrollers, DisplacementScrollingFollowsTheControlSector)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
	ASSERT_TRUE(room.ok) << room.error;
	new DScroller(DScroller::sc_floor, FRACUNIT / 2, FRACUNIT, 0, 1, 0);
	room.RunTics(1);
	EXPECT_EQ(sectors[1].GetXOffset(sector_t::floor), 0);
	SetFlatHeights(0, 8, 128);
	room.RunTics(1);
	EXPECT_EQ(sectors[1].GetXOffset(sector_t::floor), 4 * FRACUNIT);
	EXPECT_EQ(sectors[1].GetYOffset(sector_t::floor, false), 8 * FRACUNIT);
	room.RunTics(3);
	EXPECT_EQ(sectors[1].GetXOffset(sector_t::floor), 4 * FRACUNIT);
}

TEST(Scrollers, AcceleratingScrollerGathersSpeed)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
	ASSERT_TRUE(room.ok) << room.error;
	new DScroller(DScroller::sc_ceiling, FRACUNIT, 0, -1, 1, 1);
	room.RunTics(3);
	// 1 + 2 + 3 units.
	EXPECT_EQ(sectors[1].GetXOffset(sector_t::ceiling), 6 * FRACUNIT);
}

TEST(Scrollers, LineOfNoLengthGivesAStillScroller)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
	ASSERT_TRUE(room.ok) << room.error;
	line_t line = *GridLineBetween(1, 2);
	line.dx = line.dy = 0;
	DScroller *s = new DScroller(FRACUNIT, FRACUNIT, &line, -1, 0);
	EXPECT_EQ(s->m_dx, 0);
	EXPECT_EQ(s->m_dy, 0);
	// Along a line 128 long going north, a motion of 2 north moves the texture 2 along it.
	line_t *real = GridLineBetween(1, 2);
	ASSERT_EQ(real->dx, 0);
	ASSERT_EQ(real->dy, 128 * FRACUNIT);
	DScroller *along = new DScroller(0, FRACUNIT * 2, real, -1, 0);
	EXPECT_EQ(along->m_dy, 0);
	EXPECT_NEAR(along->m_dx, -FRACUNIT * 2, 2);
}

TEST(Scrollers, DamagedSavedScrollerIsStopped)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
	ASSERT_TRUE(room.ok) << room.error;
	DScroller *s = new DScroller(DScroller::sc_floor, FRACUNIT, FRACUNIT, -1, 1, 0);
	s->m_Affectee = 9999;
	s->m_Control = 77;
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		DObject *obj = s;
		arc << obj;
	}
	s->m_Affectee = 1;
	s->Destroy();
	file.Reopen();
	DObject *loaded = nullptr;
	std::string printed = CaptureConsole([&] {
		FArchive arc(file);
		arc << loaded;
	});
	ASSERT_NE(loaded, nullptr);
	DScroller *back = static_cast<DScroller *>(loaded);
	EXPECT_EQ(back->GetAffectee(), 0);
	EXPECT_EQ(back->m_Control, -1);
	EXPECT_NE(printed.find("outside the level"), std::string::npos);
	back->Tick();
	EXPECT_EQ(sectors[0].GetXOffset(sector_t::floor), 0);
}

TEST(Friction, AmountsFromTheLine)
{
	// Each row: the second argument, the line's length, and the amount it gives.
	struct Case { int arg; int amount; } cases[] = { { 100, 100 }, { 0, 128 }, { 250, 200 }, { 50, 50 } };
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
		ASSERT_TRUE(room.ok) << room.error;
		line_t *line = sectors[0].lines[0];
		line->special = Sector_SetFriction;
		line->args[0] = 5;
		line->args[1] = c.arg;
		P_SpawnFriction();
		int friction = (0x1EB8 * c.amount) / 0x80 + 0xD001;
		EXPECT_EQ(sectors[1].friction, friction) << c.arg;
		EXPECT_EQ(line->special, 0);
	}
	MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
	ASSERT_TRUE(room.ok) << room.error;
	P_SetSectorFriction(5, 100, true);
	EXPECT_EQ(sectors[1].friction, 0xE800);
	EXPECT_FALSE(sectors[1].Flags & SECF_FRICTION);
	P_SetSectorFriction(5, 0, true);
	EXPECT_LT(sectors[1].friction, 0xE800);
	EXPECT_TRUE(sectors[1].Flags & SECF_FRICTION);
	EXPECT_GT(sectors[1].movefactor, 0);
}

TEST(Pushers, WindAndCurrentsPushWhatStandsInThem)
{
	// Each row: the pusher, whether the push flag is set and pushers are on, and the speed the
	// body (standing on the floor) gains in a tic from a force of 10 east.
	struct Case { DPusher::EPusher type; bool flag; bool on; fixed_t gained; } cases[] = {
		{ DPusher::p_wind, true, true, 5 * 512 },		// half force on the ground
		{ DPusher::p_current, true, true, 10 * 512 },
		{ DPusher::p_current, false, true, 0 },
		{ DPusher::p_wind, true, false, 0 },
	};
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
		ASSERT_TRUE(room.ok) << room.error;
		AActor *body = room.PlaceBody(1);
		body->flags2 |= MF2_WINDTHRUST;
		if (c.flag) sectors[1].Flags |= SECF_PUSH;
		var_pushers = c.on;
		DPusher *p = new DPusher(c.type, nullptr, 10, 0, nullptr, 1);
		fixed_t before = body->velx;
		p->Tick();
		var_pushers = true;
		EXPECT_EQ(body->velx - before, c.gained) << c.type << " " << c.flag << " " << c.on;
		EXPECT_EQ(p->CheckForSectorMatch(c.type, 5), 1);
		EXPECT_EQ(p->CheckForSectorMatch(DPusher::p_push, 5), -1);
	}
}

TEST(Pushers, PointSourcesPushAwayAndPullInWithinTheirReach)
{
	// Each row: the source's class, how far east of it the body stands, and the speed east the
	// body gains in a tic from a magnitude of 64 (reach 128 units, (64 - dist / 2) x 256), to
	// within the one unit that the angle tables may round away.
	struct Case { const char *cls; double dist; fixed_t gained; } cases[] = {
		{ "PointPusher", 32, (64 - 16) * 256 },
		{ "PointPuller", 32, -(64 - 16) * 256 },
		{ "PointPusher", 48, (64 - 24) * 256 },
		{ "PointPusher", 128, 0 },
		{ "PointPuller", 140, 0 },
	};
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
		ASSERT_TRUE(room.ok) << room.error;
		AActor *source = room.level->Place(c.cls, 192, 64, 0);
		ASSERT_NE(source, nullptr) << c.cls;
		EXPECT_EQ(P_GetPushThing(1), source) << c.cls;
		AActor *body = room.level->Place("Body", 192 + c.dist, 64, 0);
		ASSERT_NE(body, nullptr);
		body->flags2 |= MF2_WINDTHRUST;
		sectors[1].Flags |= SECF_PUSH;
		DPusher *p = new DPusher(DPusher::p_push, nullptr, 64, 0, source, 1);
		EXPECT_EQ(p->m_Radius, 128 * FRACUNIT);
		fixed_t before = body->velx;
		p->Tick();
		EXPECT_NEAR(body->velx - before, c.gained, 1) << c.cls << " at " << c.dist;
		EXPECT_EQ(body->vely, 0) << c.cls << " at " << c.dist;
	}
}

TEST(Pushers, ThePushLineFindsItsSourceByTagOrThingId)
{
	// Each row: the line's tag and thing id arguments, and whether the puller in room 1 (tag 5,
	// thing id 7) gets a pusher.
	struct Case { int tag, tid; bool made; } cases[] = {
		{ 5, 0, true }, { 5, 7, true }, { 5, 8, false }, { 0, 7, true }, { 0, 8, false },
	};
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
		ASSERT_TRUE(room.ok) << room.error;
		AActor *source = room.level->Place("PointPuller", 192, 64, 0);
		ASSERT_NE(source, nullptr);
		source->tid = 7;
		source->AddToHash();
		line_t *line = sectors[0].lines[0];
		line->special = PointPush_SetForce;
		line->args[0] = c.tag;
		line->args[1] = c.tid;
		line->args[2] = 64;
		P_SpawnPushers();
		EXPECT_EQ(line->special, 0);
		TThinkerIterator<DPusher> it;
		DPusher *p = it.Next();
		ASSERT_EQ(p != nullptr, c.made) << c.tag << " " << c.tid;
		if (p != nullptr)
		{
			EXPECT_EQ(p->m_Source, source);
			EXPECT_EQ(p->m_Affectee, 1);
			EXPECT_EQ(p->m_Magnitude, 64);
			EXPECT_EQ(it.Next(), nullptr);
		}
	}
}

}

namespace
{

TEST(Friction, IceSlidesFartherAndMudStopsSooner)
{
	// Each row: the friction amount of the room under a sliding body, by the distance it slides
	// in 20 tics from 8 units a tic: mud, normal, ice.
	const int amounts[] = { 20, 100, 160 };
	double slid[3];
	for (int i = 0; i < 3; i++)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 512, Rooms);
		ASSERT_TRUE(room.ok) << room.error;
		P_SetSectorFriction(5, amounts[i], true);
		AActor *body = room.level->Place("Body", 640, 256, 0);
		ASSERT_NE(body, nullptr);
		body->state = body->FindState(NAME_Spawn);
		body->tics = -1;
		EXPECT_EQ(P_GetFriction(body, nullptr), sectors[1].friction) << amounts[i];
		fixed_t start = body->X();
		body->velx = 8 * FRACUNIT;
		room.RunTics(20);
		slid[i] = ToUnits(body->X() - start);
	}
	EXPECT_LT(slid[0], slid[1]);
	EXPECT_LT(slid[1], slid[2]);
	EXPECT_GT(slid[0], 0);
}

}

namespace
{

int CountPushers()
{
	int count = 0;
	TThinkerIterator<DPusher> it;
	while (it.Next() != nullptr) ++count;
	return count;
}

// The play-time setters: a sector scroller of a tag is made once, then changed in place; a wall
// scroller of a line id likewise, and a rate of 0 removes it; a pusher of a tag is made once and
// then takes the new force.
TEST(Scrollers, SettersChangeWhatRunsAndMakeWhatIsMissing)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
	ASSERT_TRUE(room.ok) << room.error;

	SetScroller(5, SCROLLER_FloorTexture, 0, 0);
	EXPECT_EQ(CountScrollers(DScroller::sc_floor), 0) << "a rate of 0 makes nothing";
	SetScroller(5, SCROLLER_FloorTexture, FRACUNIT, 0);
	SetScroller(5, SCROLLER_FloorTexture, 2 * FRACUNIT, 0);
	EXPECT_EQ(CountScrollers(DScroller::sc_floor), 1);
	room.RunTics(1);
	EXPECT_EQ(sectors[1].GetXOffset(sector_t::floor), 2 * FRACUNIT) << "the second rate replaced the first";

	// The line gets id 7; tags are hashed once, so the tables are made again.
	line_t *line = GridLineBetween(1, 2);
	tagManager.Clear();
	tagManager.AddSectorTag(1, 5);
	tagManager.AddLineID(int(line - lines), 7);
	tagManager.HashTags();
	SetWallScroller(7, 0, FRACUNIT, 0, 7);
	SetWallScroller(7, 0, 3 * FRACUNIT, 0, 7);
	EXPECT_EQ(CountScrollers(DScroller::sc_side), 1);
	fixed_t before = line->sidedef[0]->GetTextureXOffset(side_t::mid);
	room.RunTics(1);
	EXPECT_EQ(line->sidedef[0]->GetTextureXOffset(side_t::mid) - before, 3 * FRACUNIT);
	SetWallScroller(7, 0, FRACUNIT, 0, 2);
	EXPECT_EQ(CountScrollers(DScroller::sc_side), 2) << "other parts are another scroller";
	SetWallScroller(7, 0, 0, 0, 7);
	room.RunTics(1);
	EXPECT_EQ(CountScrollers(DScroller::sc_side), 1) << "a rate of 0 removed the scroller of all parts";

	AdjustPusher(5, 10, 0, PUSHER_Wind);
	AdjustPusher(5, 20, 64, PUSHER_Wind);
	ASSERT_EQ(CountPushers(), 1);
	TThinkerIterator<DPusher> it;
	DPusher *pusher = it.Next();
	EXPECT_EQ(pusher->m_Magnitude, 20);
	EXPECT_EQ(pusher->m_Xmag, 0) << "a quarter turn points the wind north";
	EXPECT_EQ(pusher->m_Ymag, 20);
	AdjustPusher(5, 20, 64, PUSHER_Current);
	EXPECT_EQ(CountPushers(), 2) << "a current is another kind";
}

}

namespace
{

// Huge friction amounts from a script: the floor is as sticky or as slippery as it gets.
TEST(Friction, HugeAmountsSaturate)
{
	struct Case { int amount; int friction; } cases[] = {
		{ INT32_MAX, FRACUNIT }, { 2000000000, FRACUNIT }, { INT32_MIN, 0 }, { -2000000000, 0 }, { 100, 0xE800 },
	};
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
		ASSERT_TRUE(room.ok) << room.error;
		P_SetSectorFriction(5, c.amount, true);
		EXPECT_EQ(sectors[1].friction, c.friction) << c.amount;
		EXPECT_EQ(sectors[1].movefactor, FrictionToMoveFactor(c.friction)) << c.amount;
	}
}

// A force too large for the speed field saturates instead of turning round, and a long force line
// gives a point source the widest reach instead of a negative one.
TEST(Pushers, HugeForcesSaturate)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
	ASSERT_TRUE(room.ok) << room.error;
	AActor *body = room.PlaceBody(1);
	body->flags2 |= MF2_WINDTHRUST;
	sectors[1].Flags |= SECF_PUSH;
	DPusher *current = new DPusher(DPusher::p_current, nullptr, INT32_MAX, 0, nullptr, 1);
	body->velx = 0;
	current->Tick();
	EXPECT_EQ(body->velx, INT32_MAX);
	current->Tick();
	EXPECT_EQ(body->velx, INT32_MAX);
	current->Destroy();

	line_t line = *GridLineBetween(1, 2);
	line.dx = 30000 * FRACUNIT;
	line.dy = 0;
	AActor *source = room.PlaceBody(0);
	DPusher *point = new DPusher(DPusher::p_push, &line, 0, 0, source, 1);
	EXPECT_EQ(point->m_Magnitude, 30000);
	EXPECT_EQ(point->m_Radius, INT32_MAX);
	DPusher *none = new DPusher(DPusher::p_push, nullptr, -5, 0, source, 1);
	EXPECT_EQ(none->m_Radius, 0);
}

// Long lines on both ends of a model scroller: the sums overflow 32 bits but the speed fits.
TEST(Scrollers, LongLinesGiveTheSpeedAlongThem)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
	ASSERT_TRUE(room.ok) << room.error;
	// Each row: the target line's delta and the model motion; the speed along it is the motion's
	// length, against the line.
	struct Case { fixed_t ldx, ldy, dx, dy, sx, sy; } cases[] = {
		{ 8192 * FRACUNIT, 0, (8192 * FRACUNIT) >> 5, 0, -((8192 * FRACUNIT) >> 5), 0 },
		{ 0, 8192 * FRACUNIT, 0, (8192 * FRACUNIT) >> 5, -((8192 * FRACUNIT) >> 5), 0 },
		{ 8192 * FRACUNIT, 0, 0, (8192 * FRACUNIT) >> 5, 0, (8192 * FRACUNIT) >> 5 },
		{ 128 * FRACUNIT, 0, 2 * FRACUNIT, 0, -2 * FRACUNIT, 0 },
	};
	for (const Case &c : cases)
	{
		line_t line = *GridLineBetween(1, 2);
		line.dx = c.ldx;
		line.dy = c.ldy;
		DScroller *s = new DScroller(c.dx, c.dy, &line, -1, 0);
		EXPECT_EQ(s->m_dx, c.sx) << c.ldx << " " << c.ldy << " " << c.dx << " " << c.dy;
		EXPECT_EQ(s->m_dy, c.sy) << c.ldx << " " << c.ldy << " " << c.dx << " " << c.dy;
		s->Destroy();
	}
}

}

namespace
{

// A map's lines without a front side: a scroller that would follow the front sector scrolls at its
// set rate, and a copy line without a front sector is passed over.
TEST(Scrollers, LinesWithoutAFrontSide)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
	ASSERT_TRUE(room.ok) << room.error;
	line_t *scroll = sectors[0].lines[0];
	scroll->special = Scroll_Floor;
	scroll->args[0] = 5;
	scroll->args[1] = 2 | 1;
	scroll->args[3] = 128 + 32;
	scroll->args[4] = 128;
	line_t *copy = &lines[numlines - 1];
	copy->special = Sector_CopyScroller;
	copy->args[0] = 5;
	copy->args[1] = 2;
	side_t *scrollside = scroll->sidedef[0], *copyside = copy->sidedef[0];
	sector_t *copyfront = copy->frontsector;
	scroll->sidedef[0] = nullptr;
	copy->sidedef[0] = nullptr;
	copy->frontsector = nullptr;
	P_SpawnScrollers();
	scroll->sidedef[0] = scrollside;
	copy->sidedef[0] = copyside;
	copy->frontsector = copyfront;
	EXPECT_EQ(CountScrollers(DScroller::sc_floor), 1);
	room.RunTics(2);
	EXPECT_EQ(sectors[1].GetXOffset(sector_t::floor), -2 * FRACUNIT);
	EXPECT_EQ(sectors[2].GetXOffset(sector_t::floor), 0);
}

}

namespace
{

// A special number past the table has no argument counts: it is not read as the row it would
// wrap to, so its arguments are not reported as stray.
TEST(Scrollers, SpecialPastTheTableHasNoArgumentRow)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
	ASSERT_TRUE(room.ok) << room.error;
	line_t *line = sectors[2].lines[1];
	line->special = 256 + Light_Stop;
	line->args[4] = 3;
	std::string printed = CaptureConsole([] { P_SpawnScrollers(); });
	EXPECT_EQ(printed.find("should be 0"), std::string::npos) << printed;
	EXPECT_EQ(line->special, 256 + Light_Stop);
}

TEST(Scrollers, HugeArgumentsOfATextMapSaturate)
{
	// Each row: the special and its arguments, the kind of scroller it makes and that scroller's
	// rate: a huge argument keeps its direction instead of wrapping round.
	const int huge = 4194303;	// times 1024 just past 32 bits
	struct Case { int special; int args[5]; DScroller::EScroll type; fixed_t dx, dy; } cases[] = {
		{ Scroll_Texture_Left, { 64 }, DScroller::sc_side, FRACUNIT, 0 },
		{ Scroll_Texture_Left, { huge }, DScroller::sc_side, INT32_MAX, 0 },
		{ Scroll_Texture_Right, { huge }, DScroller::sc_side, -INT32_MAX, 0 },
		{ Scroll_Texture_Down, { INT32_MIN }, DScroller::sc_side, 0, INT32_MAX },
		{ Scroll_Texture_Both, { 0, huge, -huge, INT32_MAX, INT32_MIN }, DScroller::sc_side, INT32_MAX, -INT32_MAX },
		{ Scroll_Floor, { 5, 0, 0, -huge, huge }, DScroller::sc_floor, INT32_MAX, INT32_MAX },
		{ Scroll_Ceiling, { 5, 0, 0, 128 + 32, 128 }, DScroller::sc_ceiling, -FRACUNIT, 0 },
	};
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 128, Rooms);
		ASSERT_TRUE(room.ok) << room.error;
		line_t *line = GridLineBetween(1, 2);
		line->special = c.special;
		for (int i = 0; i < 5; i++) line->args[i] = c.args[i];
		CaptureConsole([] { P_SpawnScrollers(); });
		TThinkerIterator<DScroller> it(STAT_SCROLLER);
		DScroller *s = it.Next();
		ASSERT_NE(s, nullptr) << c.special << " " << c.args[0];
		EXPECT_TRUE(s->IsType(c.type)) << c.special;
		EXPECT_EQ(s->m_dx, c.dx) << c.special << " " << c.args[0];
		EXPECT_EQ(s->m_dy, c.dy) << c.special << " " << c.args[0];
	}
}

}
