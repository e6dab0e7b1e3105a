// Vertical doors: open, wait and close; reversal when blocked; use while moving; doors over lifts
// and moving floors; the timed doors; the animated doors.

#include <gtest/gtest.h>

#include "actor.h"
#include "d_player.h"
#include "farchive.h"
#include "g_level.h"
#include "m_compress.h"
#include "p_movers.h"
#include "r_state.h"
#include "s_sndinfo.h"
#include "s_sndseq.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/moverlevel.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

// Three rooms in a row: room 0, a shut door (sector 1, tag 5, floor and ceiling 0) and room 2;
// the rooms' ceilings at 128, so the door opens to 124.
class Doors : public ::testing::Test
{
protected:
	void SetUp() override
	{
		room = std::make_unique<MoverLevel>(ResourcesPath(), 3, 1, 128, [](int i) {
			MapSector s;
			if (i == 1)
			{
				s.ceiling = 0;
				s.tag = 5;
			}
			return s;
		});
		ASSERT_TRUE(room->ok) << room->error;
		doorLine = GridLineBetween(1, 2);
		ASSERT_NE(doorLine, nullptr);
		ASSERT_EQ(doorLine->backsector, &sectors[1]);
	}
	void TearDown() override
	{
		players[0].mo = nullptr;
	}
	// A body in room 2 that a player controls.
	AActor *PlayerBody()
	{
		AActor *body = room->PlaceBody(2, "PlayerBody");
		body->player = &players[0];
		players[0].mo = static_cast<APlayerPawn *>(body);
		players[0].bot = nullptr;
		return body;
	}
	std::unique_ptr<MoverLevel> room;
	line_t *doorLine = nullptr;
};

TEST_F(Doors, RaiseOpensWaitsClosesAndEnds)
{
	ASSERT_TRUE(EV_DoDoor(DDoor::OpenWaitClose, doorLine, nullptr, 0, 8 * FRACUNIT, 10, 0, 0));
	// Each row: the tics run so far, the door's ceiling then and whether the door still lives.
	struct Step { int tics; double ceiling; bool moving; } steps[] = {
		{ 8, 64, true }, { 16, 124, true }, { 26, 124, true }, { 27, 116, true }, { 41, 4, true }, { 42, 0, false },
	};
	int done = 0;
	for (const Step &s : steps)
	{
		room->RunTics(s.tics - done);
		done = s.tics;
		EXPECT_EQ(MoverLevel::Ceiling(1), s.ceiling) << "after " << s.tics;
		EXPECT_EQ(sectors[1].ceilingdata != nullptr, s.moving) << "after " << s.tics;
	}
}

TEST_F(Doors, ClosingDoorBouncesOffAnActorAndPlainCloseKeepsPressing)
{
	ASSERT_TRUE(EV_DoDoor(DDoor::OpenWaitClose, doorLine, nullptr, 0, 8 * FRACUNIT, 4, 0, 0));
	room->RunTics(16);
	AActor *body = room->PlaceBody(1);
	// Closing from 124 meets the body's top (56) on the ninth step and goes back up.
	room->RunTics(4 + 9);
	EXPECT_EQ(MoverLevel::Ceiling(1), 60);
	room->RunTics(1);
	EXPECT_EQ(MoverLevel::Ceiling(1), 68);
	EXPECT_EQ(body->health, 100);

	// A plain closing door stays pressed on the body, without hurting it.
	sectors[1].ceilingdata->Destroy();
	ASSERT_EQ(sectors[1].ceilingdata, nullptr);
	SetFlatHeights(1, 0, 124);
	ASSERT_TRUE(EV_DoDoor(DDoor::CloseDoor, nullptr, nullptr, 5, 8 * FRACUNIT, 0, 0, 0));
	room->RunTics(40);
	EXPECT_EQ(MoverLevel::Ceiling(1), 60);
	EXPECT_NE(sectors[1].ceilingdata, nullptr);
	EXPECT_EQ(body->health, 100);
}

TEST_F(Doors, UsingAMovingDoorAgain)
{
	AActor *player = PlayerBody();
	ASSERT_TRUE(EV_DoDoor(DDoor::OpenWaitClose, doorLine, player, 0, 8 * FRACUNIT, 30, 0, 0));
	room->RunTics(4);
	// A monster (no player) changes nothing; the player sends the opening door down at once.
	EXPECT_FALSE(EV_DoDoor(DDoor::OpenWaitClose, doorLine, nullptr, 0, 8 * FRACUNIT, 30, 0, 0));
	EXPECT_TRUE(EV_DoDoor(DDoor::OpenWaitClose, doorLine, player, 0, 8 * FRACUNIT, 30, 0, 0));
	room->RunTics(1);
	EXPECT_EQ(MoverLevel::Ceiling(1), 24);
	// Used while closing it goes back up, but the use reports failure.
	EXPECT_FALSE(EV_DoDoor(DDoor::OpenWaitClose, doorLine, player, 0, 8 * FRACUNIT, 30, 0, 0));
	room->RunTics(1);
	EXPECT_EQ(MoverLevel::Ceiling(1), 32);
	// Another kind on a busy door does nothing.
	EXPECT_FALSE(EV_DoDoor(DDoor::OpenDoor, doorLine, player, 0, 8 * FRACUNIT, 0, 0, 0));
}

TEST_F(Doors, WithoutALineOrABackSideNothingOpens)
{
	EXPECT_FALSE(EV_DoDoor(DDoor::OpenDoor, nullptr, nullptr, 0, 8 * FRACUNIT, 0, 0, 0));
	line_t *wall = sectors[0].lines[0];
	ASSERT_EQ(wall->backsector, nullptr);
	EXPECT_FALSE(EV_DoDoor(DDoor::OpenDoor, wall, PlayerBody(), 0, 8 * FRACUNIT, 0, 0, 0));
	EXPECT_EQ(sectors[0].ceilingdata, nullptr);
}

TEST_F(Doors, TaggedDoorsOpenOnceAndStayOpen)
{
	EXPECT_TRUE(EV_DoDoor(DDoor::OpenDoor, nullptr, nullptr, 5, 16 * FRACUNIT, 0, 0, 0));
	EXPECT_FALSE(EV_DoDoor(DDoor::OpenDoor, nullptr, nullptr, 5, 16 * FRACUNIT, 0, 0, 0));
	room->RunTics(20);
	EXPECT_EQ(MoverLevel::Ceiling(1), 124);
	EXPECT_EQ(sectors[1].ceilingdata, nullptr);
	EXPECT_FALSE(EV_DoDoor(DDoor::OpenDoor, nullptr, nullptr, 99, 16 * FRACUNIT, 0, 0, 0));
}

TEST_F(Doors, ShutPositionAboveLiftsAndMovingFloors)
{
	// Over a lift the door shuts at its own lowest ceiling; otherwise on the floor.
	for (bool lift : { false, true })
	{
		SetFlatHeights(1, 0, 100);
		DPlat *plat = nullptr;
		if (lift)
		{
			plat = new DPlat(&sectors[1]);
			plat->m_Type = DPlat::PlatDownWaitUp;
			plat->m_PlatStatus = DPlat::PlatInStasis;
		}
		DDoor *door = new DDoor(&sectors[1], DDoor::CloseDoor, FRACUNIT, 0, 0);
		EXPECT_EQ(door->m_ClosedDist, sectors[1].ceilingplane.PointToDist(0, 0, lift ? Units(100) : 0)) << lift;
		door->Destroy();
		if (plat != nullptr) plat->Destroy();
	}

	// A door waiting open over a rising floor shuts on the risen floor.
	ASSERT_TRUE(EV_DoDoor(DDoor::OpenWaitClose, nullptr, nullptr, 5, 8 * FRACUNIT, 20, 0, 0));
	room->RunTics(20);
	SetFlatHeights(1, 0, 100);
	ASSERT_TRUE(EV_DoFloor(DFloor::RaiseByValue, nullptr, 5, 8 * FRACUNIT, 32 * FRACUNIT, -1, 0, false, false));
	room->RunTics(60);
	EXPECT_EQ(MoverLevel::Floor(1), 32);
	EXPECT_EQ(MoverLevel::Ceiling(1), 32);
	EXPECT_EQ(sectors[1].ceilingdata, nullptr);
}

TEST_F(Doors, TimedDoorsOfTheSectorSpecials)
{
	SetFlatHeights(1, 0, 64);
	P_SpawnDoorCloseIn30(&sectors[1]);
	room->RunTics(30 * 35 - 1);
	EXPECT_EQ(MoverLevel::Ceiling(1), 64);
	room->RunTics(33);
	EXPECT_EQ(MoverLevel::Ceiling(1), 0);
	EXPECT_EQ(sectors[1].ceilingdata, nullptr);

	// Shut now, it opens after five minutes and closes again after its wait.
	P_SpawnDoorRaiseIn5Mins(&sectors[1]);
	room->RunTics(5 * 60 * 35);
	EXPECT_EQ(MoverLevel::Ceiling(1), 0);
	room->RunTics(62);
	EXPECT_EQ(MoverLevel::Ceiling(1), 124);
	room->RunTics(150 + 62);
	EXPECT_EQ(MoverLevel::Ceiling(1), 0);
	EXPECT_EQ(sectors[1].ceilingdata, nullptr);
}

TEST_F(Doors, AnimatedDoorJumpsOpenAnimatesAndClosesWhenClear)
{
	FTextureID frames[3];
	FDoorAnimation anim;
	anim.Frames = frames;
	anim.FrameCount = 3;
	doorLine->flags |= ML_BLOCKING;
	sectors[1].lines[0]->flags &= ~ML_BLOCKING;
	DAnimatedDoor *door = new DAnimatedDoor(&sectors[1], doorLine, 2, 5, &anim);
	EXPECT_EQ(MoverLevel::Ceiling(1), 128);	// raised by the height of its upper texture
	EXPECT_TRUE(doorLine->flags & ML_BLOCKING);
	// Three frames of two tics (three each, counting the tic that turns the frame).
	room->RunTics(9);
	EXPECT_EQ(door->m_DoorState, DAnimatedDoor::Waiting);
	EXPECT_FALSE(doorLine->flags & ML_BLOCKING);
	// Someone in the doorway: the door waits another round.
	AActor *body = room->PlaceBody(1);
	room->RunTics(6);
	EXPECT_EQ(door->m_DoorState, DAnimatedDoor::Waiting);
	body->Destroy();
	room->RunTics(6);
	EXPECT_EQ(door->m_DoorState, DAnimatedDoor::Closing);
	room->RunTics(12);
	EXPECT_EQ(sectors[1].ceilingdata, nullptr);
	EXPECT_EQ(MoverLevel::Ceiling(1), 0);
	// The face line was blocking before and stays so.
	EXPECT_TRUE(doorLine->flags & ML_BLOCKING);
}

}

namespace
{

TEST_F(Doors, SavedAnimatedDoorWhoseAnimationIsGoneEnds)
{
	FTextureID frames[3];
	// Not among the texture definitions, so the loaded door finds no animation.
	FDoorAnimation anim;
	anim.Frames = frames;
	anim.FrameCount = 3;
	DAnimatedDoor *door = new DAnimatedDoor(&sectors[1], doorLine, 2, 5, &anim);
	room->RunTics(9);
	ASSERT_EQ(door->m_DoorState, DAnimatedDoor::Waiting);
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		DObject *obj = door;
		arc << obj;
	}
	door->Destroy();
	ASSERT_TRUE(file.Reopen());
	DObject *obj = nullptr;
	{
		FArchive arc(file);
		arc << obj;
	}
	ASSERT_NE(obj, nullptr);
	sectors[1].ceilingdata = static_cast<DAnimatedDoor *>(obj);
	// A player's use cannot start a close it has no frames for; the door ends on its tic.
	EXPECT_FALSE(EV_SlidingDoor(doorLine, PlayerBody(), 0, 2, 5));
	room->RunTics(1);
	EXPECT_EQ(sectors[1].ceilingdata, nullptr);
}

TEST_F(Doors, SlidingDoorNeedsABackSectorAndADoorAnimation)
{
	EXPECT_FALSE(EV_SlidingDoor(nullptr, nullptr, 0, 2, 5));
	line_t *wall = sectors[0].lines[0];
	EXPECT_FALSE(EV_SlidingDoor(wall, nullptr, 0, 2, 5));
	// The door line's upper texture has no door animation, by hand or by tag.
	EXPECT_FALSE(EV_SlidingDoor(doorLine, nullptr, 0, 2, 5));
	EXPECT_FALSE(EV_SlidingDoor(nullptr, nullptr, 5, 2, 5));
	EXPECT_EQ(sectors[1].ceilingdata, nullptr);
	// A vertical door on the sector keeps sliding doors out.
	ASSERT_TRUE(EV_DoDoor(DDoor::OpenDoor, doorLine, nullptr, 0, FRACUNIT, 0, 0, 0));
	EXPECT_FALSE(EV_SlidingDoor(doorLine, PlayerBody(), 0, 2, 5));
}

}

namespace
{

// Used again while it opens, a door keeps its sequence going when the closing mode leads to the
// sequence that plays, and takes the ceiling channel back from anything else playing there.
TEST(DoorSounds, UsingAnOpeningDoorRestartsItsSequenceOnlyForANewSound)
{
	// Each row: the sector's sequence number (-1: by name), its name, what else takes the ceiling
	// channel before the second use (none), and what plays after it, in which mode.
	struct Case { int number; const char *name; const char *other; const char *after; int mode; } cases[] = {
		{ 5, nullptr, nullptr, "Creak", 0 },		// one sound either way: it goes on
		{ 5, nullptr, "Hum", "Creak", 1 },
		{ -1, "Swing", nullptr, "Creak", 0 },		// a choice of the same sequence for both ways
		{ -1, "Swing", "Hum", "Creak", 1 },
		{ -1, "Slide", nullptr, "SlideShut", 1 },	// a sound of its own for each way
	};
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), RoomGrid(3, 1, 128, [](int i) {
			MapSector s;
			if (i == 1) s.ceiling = 0;
			return s;
		}), { BuildWad({ { "DSCREAK", std::string(16, '.') }, { "SNDINFO", "door/creak DSCREAK\n" },
			{ "SNDSEQ", ":Creak\n door 5\n playrepeat door/creak\nend\n"
				":Hum\n playrepeat door/creak\nend\n"
				"[Swing\n 0 Creak\n 1 Creak\n]\n"
				":SlideOpen\n playrepeat door/creak\nend\n"
				":SlideShut\n playrepeat door/creak\nend\n"
				"[Slide\n 0 SlideOpen\n 1 SlideShut\n]\n" } }) });
		ASSERT_TRUE(room.ok) << room.error;
		CaptureConsole([] { S_ParseSndInfo(false); S_ParseSndSeq(-1); });
		sectors[1].seqType = c.number;
		sectors[1].SeqName = c.name != nullptr ? FName(c.name) : FName(NAME_None);
		AActor *body = room.PlaceBody(2, "PlayerBody");
		body->player = &players[0];
		players[0].mo = static_cast<APlayerPawn *>(body);
		players[0].bot = nullptr;
		line_t *door = GridLineBetween(1, 2);

		ASSERT_TRUE(EV_DoDoor(DDoor::OpenWaitClose, door, body, 0, 2 * FRACUNIT, 30, 0, 0));
		for (int tic = 0; tic < 4; tic++)
		{
			room.RunTics(1);
			SN_UpdateActiveSequences();
		}
		if (c.other != nullptr)
		{
			SN_StartSequence(&sectors[1], CHAN_CEILING, c.other, 0);
		}
		ASSERT_TRUE(EV_DoDoor(DDoor::OpenWaitClose, door, body, 0, 2 * FRACUNIT, 30, 0, 0));
		SN_UpdateActiveSequences();
		DSeqNode *node = SN_CheckSequence(&sectors[1], CHAN_CEILING);
		ASSERT_NE(node, nullptr) << c.number << " " << (c.name ? c.name : "");
		EXPECT_STREQ(node->GetSequenceName().GetChars(), c.after) << c.number << " " << (c.name ? c.name : "") << " " << (c.other ? c.other : "");
		EXPECT_EQ(node->GetModeNum(), c.mode) << c.number << " " << (c.name ? c.name : "") << " " << (c.other ? c.other : "");

		players[0].mo = nullptr;
		SN_StopAllSequences();
		S_ClearSndSeq();
		S_ClearSoundData();
	}
}

}
