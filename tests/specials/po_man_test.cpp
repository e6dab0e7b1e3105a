// Polyobjects: set-up from a map's spots and lines (start line and explicit lines), damaged
// map data refused with its message, rotation, moves and doors over tics at their published
// speeds, pushing, blocking and crushing actors, and a moving polyobject through a savegame.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits.h>
#include <math.h>
#include <string>
#include <vector>

#include "actor.h"
#include "compatibility.h"
#include "engineerrors.h"
#include "gamedef.h"
#include "dthinker.h"
#include "farchive.h"
#include "info.h"
#include "m_bbox.h"
#include "p_blockmap.h"
#include "p_lnspec.h"
#include "p_mapthings.h"
#include "p_maputl.h"
#include "p_nodes.h"
#include "p_saveg.h"
#include "p_setup.h"
#include "po_man.h"
#include "r_defs.h"
#include "r_interpolate.h"
#include "r_main.h"
#include "r_state.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/moverlevel.h"

using namespace testsupport;

namespace
{

struct Spot
{
	int type;		// SMT_PolyAnchor ...
	int x, y;
	int number;
};

// A room from (0, 0) to (512, 512) (sector 0) and, outside it, a square of 64 from (1024, 1024)
// facing outward, with its anchor in the middle. lineSpecial decides how the square's lines
// name their polyobject: 1, the first line is the start line (args); 5, every line is an
// explicit line with the order numbers given.
MapBuilder SquareMap(int special, const std::vector<std::vector<int>> &args)
{
	MapBuilder map(true);
	map.Room({ { 0, 0 }, { 0, 512 }, { 512, 512 }, { 512, 0 } });
	int pts[4][4] = { { 1024, 1024, 1088, 1024 }, { 1088, 1024, 1088, 1088 },
		{ 1088, 1088, 1024, 1088 }, { 1024, 1088, 1024, 1024 } };
	for (int i = 0; i < 4; i++)
	{
		int l = map.Wall(pts[i][0], pts[i][1], pts[i][2], pts[i][3], 0, "WALL0");
		if (unsigned(i) < args.size())
		{
			map.Lines[l].special = special;
			for (size_t a = 0; a < args[i].size() && a < 5; a++)
			{
				map.Lines[l].args[a] = args[i][a];
			}
		}
	}
	return map;
}

// The spots as the map-thing spawner would leave them: newest first.
void PlaceSpots(const std::vector<Spot> &spots)
{
	for (const Spot &s : spots)
	{
		FPolySpawn *spawn = new FPolySpawn;
		spawn->x = s.x * FRACUNIT;
		spawn->y = s.y * FRACUNIT;
		spawn->angle = s.number;
		spawn->type = s.type;
		spawn->next = polyspawns;
		polyspawns = spawn;
		if (s.type != SMT_PolyAnchor)
		{
			po_NumPolyobjs++;
		}
	}
}

// Builds the polyobjects; the error message, or "" when the set-up went through.
std::string InitPolys(const std::vector<Spot> &spots)
{
	PlaceSpots(spots);
	P_LoopSidedefs(false);
	try
	{
		PO_Init();
	}
	catch (CRecoverableError &err)
	{
		return err.GetMessage() != nullptr ? err.GetMessage() : "?";
	}
	return "";
}

const std::vector<Spot> OneSquare = { { SMT_PolyAnchor, 1056, 1056, 1 }, { SMT_PolySpawn, 256, 256, 1 } };

// A level with the square made polyobject 1 at (256, 256) (the square from 224 to 288).
struct PolyLevel
{
	explicit PolyLevel(const MapBuilder &map, const std::vector<Spot> &spots = OneSquare)
		: room(ResourcesPath(), map)
	{
		if (room.ok)
		{
			error = InitPolys(spots);
		}
	}
	MoverLevel room;
	std::string error;
};

PolyLevel *StartLineLevel(int kind = SMT_PolySpawn, int seq = 0)
{
	return new PolyLevel(SquareMap(1, { { 1, 0, seq } }),
		{ { SMT_PolyAnchor, 1056, 1056, 1 }, { kind, 256, 256, 1 } });
}

std::vector<std::pair<fixed_t, fixed_t>> Points(const FPolyObj *po)
{
	std::vector<std::pair<fixed_t, fixed_t>> pts;
	for (vertex_t *v : po->Vertices)
	{
		pts.push_back({ v->x, v->y });
	}
	return pts;
}

// A body that stands still for good, so it survives the tics.
AActor *Stand(MoverLevel &room, double x, double y)
{
	AActor *body = room.level->Place("Body", x, y);
	if (body != nullptr)
	{
		body->state = body->FindState(NAME_Spawn);
		body->tics = -1;
	}
	return body;
}

// Polyobject 1 slid open 64 units east as a door that waits, then a body stepping into its way
// back: touching the square's west edge at 288, which goes west. Null when any of it fails.
AActor *OpenSlideDoorWithABodyInTheWay(PolyLevel &lev)
{
	FPolyObj *po = PO_GetPolyobj(1);
	if (!lev.error.empty() || po == nullptr ||
		P_ExecuteSpecial(Polyobj_DoorSlide, nullptr, nullptr, false, 1, 16, 0, 64, 2) != 1)
	{
		return nullptr;
	}
	lev.room.RunTics(32 + 2);
	if (po->StartSpot.x != 320 * FRACUNIT)
	{
		return nullptr;
	}
	return Stand(lev.room, 272, 256);
}

bool LineInBlockmapAt(const line_t *line, fixed_t x, fixed_t y)
{
	FBoundingBox box(x, y, FRACUNIT);
	validcount++;
	FBlockLinesIterator it(box);
	line_t *ld;
	while ((ld = it.Next()) != nullptr)
	{
		if (ld == line)
		{
			return true;
		}
	}
	return false;
}

TEST(PolyobjectSetUp, StartLineGathersTheOutlineAndMovesItToTheSpot)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel(SMT_PolySpawn, 70));
	ASSERT_TRUE(lev->room.ok) << lev->room.error;
	ASSERT_EQ(lev->error, "");
	ASSERT_EQ(po_NumPolyobjs, 1);
	FPolyObj *po = PO_GetPolyobj(1);
	ASSERT_NE(po, nullptr);
	EXPECT_EQ(PO_GetPolyobj(2), nullptr);
	ASSERT_EQ(po->Sides.Size(), 4u);
	ASSERT_EQ(po->Lines.Size(), 4u);
	ASSERT_EQ(po->Vertices.Size(), 4u);
	// Walking order from the start line, which no longer carries its special.
	EXPECT_EQ(po->Sides[0]->linedef, &lines[4]);
	EXPECT_EQ(po->Sides[1]->linedef, &lines[5]);
	EXPECT_EQ(lines[4].special, 0);
	EXPECT_EQ(po->SeqType, 0);		// 70 is outside 0 to 63
	EXPECT_EQ(po->Crush, 0);
	EXPECT_FALSE(po->HurtOnTouch);
	EXPECT_EQ(po->StartSpot.x, 256 * FRACUNIT);
	EXPECT_EQ(po->CenterSpot.x, 256 * FRACUNIT);
	EXPECT_EQ(po->CenterSpot.y, 256 * FRACUNIT);
	EXPECT_EQ(lines[4].v1->x, 224 * FRACUNIT);
	EXPECT_EQ(lines[4].v1->y, 224 * FRACUNIT);
	EXPECT_EQ(lines[4].bbox[BOXLEFT], 224 * FRACUNIT);
	EXPECT_EQ(lines[4].bbox[BOXRIGHT], 288 * FRACUNIT);
	EXPECT_EQ(po->BasePoints[0].x, -32 * FRACUNIT);
	EXPECT_TRUE(po->Sides[0]->Flags & WALLF_POLYOBJ);
	// The lines are found where the polyobject stands, not where the map drew them.
	EXPECT_TRUE(LineInBlockmapAt(&lines[4], 256 * FRACUNIT, 224 * FRACUNIT));
	EXPECT_FALSE(PO_Busy(1));
	// The sounds come from the nearest point of the outline.
	fixed_t x, y;
	side_t *side = nullptr;
	po->ClosestPoint(256 * FRACUNIT, 100 * FRACUNIT, x, y, &side);
	EXPECT_EQ(x, 256 * FRACUNIT);
	EXPECT_EQ(y, 224 * FRACUNIT);
	EXPECT_EQ(side, po->Sides[0]);
}

// The blockmap still lists a polyobject's lines where the map drew them; walks that pass over far
// lines by the boxes kept beside the lists must read these lines wherever they are now.
TEST(PolyobjectSetUp, ItsLinesInTheBlockmapAreMarkedAsMoving)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel());
	ASSERT_EQ(lev->error, "");
	const FPolyObj *po = PO_GetPolyobj(1);
	ASSERT_NE(po, nullptr);
	const FBlockLineBox *boxes = P_BlockmapLineBoxes();
	int listed = 0;
	for (int cell = 0; cell < bmapwidth * bmapheight; cell++)
	{
		for (int *l = blockmaplump + blockmap[cell] + 1; *l != -1; l++)
		{
			bool ofpoly = false;
			for (const line_t *pl : po->Lines) ofpoly |= pl == &lines[*l];
			if (!ofpoly) continue;
			listed++;
			const FBlockLineBox &b = boxes[l - blockmaplump];
			EXPECT_TRUE(b.left == FIXED_MIN && b.right == FIXED_MAX && b.bottom == FIXED_MIN && b.top == FIXED_MAX)
				<< "line " << *l;
		}
	}
	EXPECT_GT(listed, 0) << "the square's lines are in the lists of the cells where they were drawn";
}

TEST(PolyobjectSetUp, ExplicitLinesAreOrderedByTheirNumbers)
{
	// Orders 3, 1, 2, 4; the sound sequence and mirror come from the first in order.
	PolyLevel lev(SquareMap(5, { { 1, 3, 0, 9 }, { 1, 1, 7, 70 }, { 1, 2, 0, 5 }, { 1, 4 } }),
		{ { SMT_PolyAnchor, 1056, 1056, 1 }, { SMT_PolySpawnHurt, 256, 256, 1 } });
	ASSERT_TRUE(lev.room.ok) << lev.room.error;
	// Mirror 7 names no polyobject: only moving it would notice.
	ASSERT_EQ(lev.error, "");
	FPolyObj *po = PO_GetPolyobj(1);
	ASSERT_NE(po, nullptr);
	ASSERT_EQ(po->Sides.Size(), 4u);
	EXPECT_EQ(po->Sides[0]->linedef, &lines[5]);
	EXPECT_EQ(po->Sides[1]->linedef, &lines[6]);
	EXPECT_EQ(po->Sides[2]->linedef, &lines[4]);
	EXPECT_EQ(po->Sides[3]->linedef, &lines[7]);
	EXPECT_EQ(po->SeqType, 70);
	EXPECT_EQ(po->GetMirror(), 7u);
	EXPECT_EQ(po->Crush, 3);
	EXPECT_TRUE(po->HurtOnTouch);
	EXPECT_EQ(lines[5].special, 5);		// explicit lines keep theirs
	std::string printed = CaptureConsole([] { EXPECT_TRUE(EV_MovePoly(nullptr, 1, FRACUNIT, 0, FRACUNIT, false)); });
	EXPECT_NE(printed.find("Invalid mirror polyobj num 7 for polyobj num 1"), std::string::npos) << printed;
}

TEST(PolyobjectSetUp, EqualOrderNumbersKeepTheirMapOrder)
{
	PolyLevel lev(SquareMap(5, { { 1, 2 }, { 1, 1 }, { 1, 1 }, { 1, 1 } }));
	ASSERT_TRUE(lev.room.ok) << lev.room.error;
	ASSERT_EQ(lev.error, "");
	FPolyObj *po = PO_GetPolyobj(1);
	ASSERT_NE(po, nullptr);
	ASSERT_EQ(po->Sides.Size(), 4u);
	EXPECT_EQ(po->Sides[0]->linedef, &lines[5]);
	EXPECT_EQ(po->Sides[1]->linedef, &lines[6]);
	EXPECT_EQ(po->Sides[2]->linedef, &lines[7]);
	EXPECT_EQ(po->Sides[3]->linedef, &lines[4]);
}

TEST(PolyobjectSetUp, DamagedMapDataIsRefusedWithItsMessage)
{
	struct Case
	{
		const char *what;
		int special;
		std::vector<std::vector<int>> args;
		std::vector<Spot> spots;
		std::string message;
	} cases[] = {
		{ "a start spot without lines", 1, { { 1 } },
			{ { SMT_PolyAnchor, 1056, 1056, 1 }, { SMT_PolySpawn, 256, 256, 1 }, { SMT_PolySpawn, 128, 128, 2 } },
			"SpawnPolyobj: Poly 2 does not exist\n" },
		{ "two start spots for one start line", 1, { { 1 } },
			{ { SMT_PolyAnchor, 1056, 1056, 1 }, { SMT_PolySpawn, 256, 256, 1 }, { SMT_PolySpawn, 128, 128, 1 } },
			"SpawnPolyobj: Poly 1 does not exist\n" },
		{ "an anchor without a polyobject", 1, { { 1 } },
			{ { SMT_PolyAnchor, 1056, 1056, 1 }, { SMT_PolyAnchor, 1056, 1056, 5 }, { SMT_PolySpawn, 256, 256, 1 } },
			"TranslateToStartSpot: Unable to match polyobj tag: 5\n" },
		{ "a start spot without an anchor", 1, { { 1 } }, { { SMT_PolySpawn, 256, 256, 1 } },
			"PO_Init: StartSpot located without an Anchor point: 1\n" },
		{ "an explicit line without order number", 5, { { 1, 1 }, { 1, 0 } }, OneSquare,
			"SpawnPolyobj: Explicit line missing order number in poly 1, linedef 5.\n" },
	};
	for (const Case &c : cases)
	{
		PolyLevel lev(SquareMap(c.special, c.args), c.spots);
		ASSERT_TRUE(lev.room.ok) << lev.room.error;
		EXPECT_EQ(lev.error, c.message) << c.what;
		EXPECT_EQ(polyspawns, nullptr) << c.what;
	}
}

// The total length of the pieces linked into subsectors, each checked to be in its subsector's list.
double LinkedLength(const FPolyObj *po)
{
	double total = 0;
	for (FPolyNode *node = po->subsectorlinks; node != nullptr; node = node->snext)
	{
		EXPECT_EQ(node->state, 1337);
		EXPECT_EQ(node->poly, po);
		bool listed = false;
		for (FPolyNode *n = node->subsector->polys; n != nullptr; n = n->pnext)
		{
			listed |= n == node;
		}
		EXPECT_TRUE(listed);
		for (const FPolySeg &seg : node->segs)
		{
			double dx = ToUnits(seg.pointB.x - seg.pointA.x), dy = ToUnits(seg.pointB.y - seg.pointA.y);
			total += sqrt(dx * dx + dy * dy);
		}
	}
	return total;
}

TEST(PolyobjectSetUp, PiecesAreLinkedIntoSubsectorsUntilItMoves)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel());
	ASSERT_EQ(lev->error, "");
	FPolyObj *po = PO_GetPolyobj(1);
	// The subsectors that kept the square's segs at its place in the map are marked.
	int marked = 0;
	for (int i = 0; i < numsubsectors; i++)
	{
		marked += (subsectors[i].flags & SSECF_POLYORG) != 0;
	}
	EXPECT_GT(marked, 0);
	EXPECT_EQ(po->subsectorlinks, nullptr);
	PO_LinkToSubsectors();
	ASSERT_NE(po->subsectorlinks, nullptr);
	EXPECT_NEAR(LinkedLength(po), 256.0, 0.01);
	ASSERT_TRUE(po->MovePolyobj(8 * FRACUNIT, 0));
	EXPECT_EQ(po->subsectorlinks, nullptr);
	for (int i = 0; i < numsubsectors; i++)
	{
		EXPECT_EQ(subsectors[i].polys, nullptr);
	}
	PO_LinkToSubsectors();
	EXPECT_NEAR(LinkedLength(po), 256.0, 0.01);
	FPolyObj::ClearAllSubsectorLinks();
	EXPECT_EQ(po->subsectorlinks, nullptr);
}

// Wherever the square stands, the pieces linked into subsectors still form its closed outline:
// every piece ends exactly where another begins, so a point where a partition line cut an edge
// is shared by the two halves. Some of the places straddle the partitions between the room and
// the square's place in the map.
TEST(PolyobjectSetUp, SplitPiecesShareTheirCrossingPointsExactly)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel());
	ASSERT_EQ(lev->error, "");
	FPolyObj *po = PO_GetPolyobj(1);
	ASSERT_GT(numnodes, 0);
	const int places[][2] = { { 256, 256 }, { 512, 256 }, { 1024, 256 }, { 1040, 1040 }, { 1056, 1088 }, { 1090, 1010 } };
	int mostNodes = 0;
	for (const auto &place : places)
	{
		ASSERT_TRUE(po->MovePolyobj(Units(place[0]) - po->StartSpot.x, Units(place[1]) - po->StartSpot.y, true));
		PO_LinkToSubsectors();
		EXPECT_NEAR(LinkedLength(po), 256.0, 0.01) << place[0] << ", " << place[1];
		std::vector<const FPolySeg *> pieces;
		int nodes = 0;
		for (FPolyNode *node = po->subsectorlinks; node != nullptr; node = node->snext, nodes++)
		{
			for (const FPolySeg &seg : node->segs)
			{
				pieces.push_back(&seg);
			}
		}
		mostNodes = std::max(mostNodes, nodes);
		for (const FPolySeg *piece : pieces)
		{
			int next = 0;
			for (const FPolySeg *other : pieces)
			{
				next += other->pointA.x == piece->pointB.x && other->pointA.y == piece->pointB.y;
			}
			EXPECT_EQ(next, 1) << place[0] << ", " << place[1] << ": a piece ending at "
				<< piece->pointB.x << ", " << piece->pointB.y;
		}
	}
	EXPECT_GT(mostNodes, 1) << "no place straddled a partition";
	FPolyObj::ClearAllSubsectorLinks();
}

// The polyobject blockmap's elements: how many there are, and how many hold po.
struct CellCount
{
	int elements = 0;
	int holding = 0;
};

CellCount CountPolyCells(const FPolyObj *po)
{
	CellCount count;
	for (int cell = 0; cell < bmapwidth * bmapheight; cell++)
	{
		for (const polyblock_t *link = PolyBlockMap[cell]; link != nullptr; link = link->next)
		{
			count.elements++;
			count.holding += link->polyobj == po;
		}
	}
	return count;
}

TEST(PolyobjectSetUp, CellsItLeavesKeepFreeElementsThatRelinkingFills)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel());
	ASSERT_EQ(lev->error, "");
	FPolyObj *po = PO_GetPolyobj(1);
	ASSERT_NE(PolyBlockMap, nullptr);
	const CellCount atStart = CountPolyCells(po);
	ASSERT_GT(atStart.holding, 0);
	// Far enough east that it covers none of the cells it started in.
	ASSERT_TRUE(po->MovePolyobj(512 * FRACUNIT, 0, true));
	const CellCount away = CountPolyCells(po);
	EXPECT_EQ(away.holding, atStart.holding);
	EXPECT_EQ(away.elements, 2 * atStart.elements);
	// Back and forth again: every cell already has an element to take.
	for (int i = 0; i < 3; i++)
	{
		ASSERT_TRUE(po->MovePolyobj(-512 * FRACUNIT, 0, true));
		ASSERT_TRUE(po->MovePolyobj(512 * FRACUNIT, 0, true));
	}
	const CellCount after = CountPolyCells(po);
	EXPECT_EQ(after.elements, away.elements);
	EXPECT_EQ(after.holding, atStart.holding);
	EXPECT_TRUE(LineInBlockmapAt(&lines[4], 768 * FRACUNIT, 224 * FRACUNIT));
	EXPECT_FALSE(LineInBlockmapAt(&lines[4], 256 * FRACUNIT, 224 * FRACUNIT));
}

// With the compatibility setting the whole outline goes into the subsector that held its centre
// at set-up, wherever it has moved since; without it the pieces follow the polyobject.
TEST(PolyobjectSetUp, CompatibilityKeepsTheOutlineInItsFirstSubsector)
{
	for (bool compat : { false, true })
	{
		std::unique_ptr<PolyLevel> lev(StartLineLevel());
		ASSERT_EQ(lev->error, "");
		FPolyObj *po = PO_GetPolyobj(1);
		ASSERT_NE(po->CenterSubsector, nullptr);
		// Into the place the map drew it, which is not the room's subsector.
		ASSERT_TRUE(po->MovePolyobj(800 * FRACUNIT, 800 * FRACUNIT, true));
		subsector_t *now = R_PointInSubsector(po->CenterSpot.x, po->CenterSpot.y);
		ASSERT_NE(now, po->CenterSubsector);
		i_compatflags = compat ? COMPATF_POLYOBJ : 0;
		PO_LinkToSubsectors();
		i_compatflags = 0;
		ASSERT_NE(po->subsectorlinks, nullptr);
		EXPECT_NEAR(LinkedLength(po), 256.0, 0.01) << compat;
		if (compat)
		{
			EXPECT_EQ(po->subsectorlinks->snext, nullptr);
			EXPECT_EQ(po->subsectorlinks->subsector, po->CenterSubsector);
			EXPECT_EQ(po->subsectorlinks->segs.Size(), 4u);
		}
		else
		{
			for (FPolyNode *node = po->subsectorlinks; node != nullptr; node = node->snext)
			{
				EXPECT_NE(node->subsector, po->CenterSubsector);
			}
		}
		FPolyObj::ClearAllSubsectorLinks();
	}
}

TEST(PolyobjectMove, RotationTurnsAtItsSpeedAndLandsExactly)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel());
	ASSERT_EQ(lev->error, "");
	FPolyObj *po = PO_GetPolyobj(1);
	// Speed 8 is 8/2048 of a turn a tic: a quarter turn (angle 64) takes 64 tics.
	EXPECT_EQ(P_ExecuteSpecial(Polyobj_RotateLeft, nullptr, nullptr, false, 1, 8, 64, 0, 0), 1);
	EXPECT_TRUE(PO_Busy(1));
	// Busy: a second rotation starts nothing, the override variant does.
	EXPECT_EQ(P_ExecuteSpecial(Polyobj_RotateLeft, nullptr, nullptr, false, 1, 8, 64, 0, 0), 0);
	lev->room.RunTics(63);
	EXPECT_EQ(po->Angle, angle_t(63u << 24));
	EXPECT_TRUE(PO_Busy(1));
	lev->room.RunTics(1);
	EXPECT_EQ(po->Angle, ANGLE_90);
	EXPECT_FALSE(PO_Busy(1));
	// The corner that was at (-32, -32) from the spot is now at (32, -32).
	EXPECT_EQ(po->Vertices[0]->x, 288 * FRACUNIT);
	EXPECT_EQ(po->Vertices[0]->y, 224 * FRACUNIT);
	EXPECT_EQ(po->StartSpot.x, 256 * FRACUNIT);

	// The last step of an angle the speed does not divide is shortened: 3 units of 1/256 at
	// 2/256 a tic take two tics.
	EXPECT_EQ(P_ExecuteSpecial(Polyobj_RotateRight, nullptr, nullptr, false, 1, 16, 3, 0, 0), 1);
	lev->room.RunTics(2);
	EXPECT_EQ(po->Angle, ANGLE_90 - (3u << 24));
	EXPECT_FALSE(PO_Busy(1));
	// Angle 255 turns until stopped.
	EXPECT_EQ(P_ExecuteSpecial(Polyobj_RotateLeft, nullptr, nullptr, false, 1, 8, 255, 0, 0), 1);
	lev->room.RunTics(300);
	EXPECT_TRUE(PO_Busy(1));
	EXPECT_EQ(P_ExecuteSpecial(Polyobj_Stop, nullptr, nullptr, false, 1, 0, 0, 0, 0), 1);
	EXPECT_FALSE(PO_Busy(1));
}

// The override variant starts a second rotation on a busy polyobject; the first keeps running on
// its own, so both turn it. The polyobject is busy with the newer one only: when that ends, the
// first still turns it.
TEST(PolyobjectMove, AnOverridingRotationRunsBesideTheFirst)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel());
	ASSERT_EQ(lev->error, "");
	FPolyObj *po = PO_GetPolyobj(1);
	ASSERT_EQ(P_ExecuteSpecial(Polyobj_RotateLeft, nullptr, nullptr, false, 1, 8, 64, 0, 0), 1);
	DPolyAction *first = po->Action;
	ASSERT_EQ(P_ExecuteSpecial(Polyobj_OR_RotateLeft, nullptr, nullptr, false, 1, 8, 32, 0, 0), 1);
	ASSERT_NE(po->Action, first);
	// Two steps of 8/2048 of a turn each tic, until the second has turned its eighth of a turn.
	lev->room.RunTics(32);
	EXPECT_EQ(po->Angle, angle_t(64u << 24));
	EXPECT_FALSE(PO_Busy(1));
	lev->room.RunTics(32);
	EXPECT_EQ(po->Angle, angle_t(96u << 24));
	EXPECT_FALSE(PO_Busy(1));
}

// Each row: the angle byte of a rotation at speed 255 (1/8 turn a tic), the tics it runs and the
// angle it ends on. 0 is a full turn less 2 units, its last step shortened to land on it.
TEST(PolyobjectMove, AngleBytesGiveTheirDistances)
{
	struct Case
	{
		int byteAngle;
		int tics;
		angle_t end;
	} cases[] = {
		{ 0, 9, 0xFFFFFFFEu },
		{ 1, 1, angle_t(1u << 24) },
		{ 32, 2, ANGLE_45 },
	};
	for (const Case &c : cases)
	{
		std::unique_ptr<PolyLevel> lev(StartLineLevel());
		ASSERT_EQ(lev->error, "");
		FPolyObj *po = PO_GetPolyobj(1);
		EXPECT_EQ(P_ExecuteSpecial(Polyobj_RotateLeft, nullptr, nullptr, false, 1, 255, c.byteAngle, 0, 0), 1);
		lev->room.RunTics(c.tics - 1);
		EXPECT_TRUE(PO_Busy(1)) << c.byteAngle;
		lev->room.RunTics(1);
		EXPECT_EQ(po->Angle, c.end) << c.byteAngle;
		EXPECT_FALSE(PO_Busy(1)) << c.byteAngle;
	}
}

TEST(PolyobjectMove, MovesEndOnTheirDistanceAndTarget)
{
	struct Case
	{
		const char *what;
		int special;
		int args[4];
		int tics;
		double x, y;
	} cases[] = {
		{ "speed 16 is 2 units a tic", Polyobj_Move, { 1, 16, 0, 10 }, 5, 266, 256 },
		{ "a shortened last step", Polyobj_Move, { 1, 16, 0, 9 }, 5, 265, 256 },
		{ "north", Polyobj_Move, { 1, 16, 64, 10 }, 5, 256, 266 },
		{ "times 8", Polyobj_MoveTimes8, { 1, 64, 128, 2 }, 2, 240, 256 },
		{ "a negative distance takes one step", Polyobj_Move, { 1, 16, 0, 32768 }, 1, 258, 256 },
		{ "to a point", Polyobj_MoveTo, { 1, 24, 300, 200 }, 24, 300, 200 },
		{ "to where it stands", Polyobj_MoveTo, { 1, 24, 256, 256 }, 1, 256, 256 },
	};
	for (const Case &c : cases)
	{
		std::unique_ptr<PolyLevel> lev(StartLineLevel());
		ASSERT_EQ(lev->error, "");
		FPolyObj *po = PO_GetPolyobj(1);
		EXPECT_EQ(P_ExecuteSpecial(c.special, nullptr, nullptr, false, c.args[0], c.args[1], c.args[2], c.args[3], 0), 1) << c.what;
		lev->room.RunTics(c.tics - 1);
		if (c.tics > 1)
		{
			EXPECT_TRUE(PO_Busy(1)) << c.what;
		}
		lev->room.RunTics(1);
		EXPECT_FALSE(PO_Busy(1)) << c.what;
		EXPECT_EQ(po->StartSpot.x, Units(c.x)) << c.what;
		EXPECT_EQ(po->StartSpot.y, Units(c.y)) << c.what;
		EXPECT_EQ(po->CenterSpot.x, Units(c.x)) << c.what;
		EXPECT_EQ(lines[4].v1->x, Units(c.x - 32)) << c.what;
		EXPECT_EQ(lines[4].v1->y, Units(c.y - 32)) << c.what;
		EXPECT_TRUE(LineInBlockmapAt(&lines[4], Units(c.x), Units(c.y - 32))) << c.what;
	}
}

TEST(PolyobjectMove, AFarTargetSaturatesInsteadOfOverflowing)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel());
	ASSERT_EQ(lev->error, "");
	ASSERT_TRUE(EV_MovePolyTo(nullptr, 1, 8 * FRACUNIT, INT_MAX, INT_MIN, false));
	DMovePolyTo *move = static_cast<DMovePolyTo *>(PO_GetPolyobj(1)->Action);
	ASSERT_NE(move, nullptr);
	EXPECT_EQ(move->m_Dist, INT_MAX);
	EXPECT_EQ(move->m_xTarget, INT_MAX);
	EXPECT_EQ(move->m_yTarget, INT_MIN);
	EXPECT_GT(move->m_xSpeed, 0);
	EXPECT_LT(move->m_ySpeed, 0);
}

TEST(PolyobjectMove, InvalidNumbersPrintAndStartNothing)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel());
	ASSERT_EQ(lev->error, "");
	struct Case
	{
		int special;
		const char *message;
	} cases[] = {
		{ Polyobj_RotateLeft, "EV_RotatePoly: Invalid polyobj num: 9\n" },
		{ Polyobj_Move, "EV_MovePoly: Invalid polyobj num: 9\n" },
		{ Polyobj_MoveTo, "EV_MovePolyTo: Invalid polyobj num: 9\n" },
		{ Polyobj_DoorSlide, "EV_OpenPolyDoor: Invalid polyobj num: 9\n" },
		{ Polyobj_Stop, "" },
	};
	for (const Case &c : cases)
	{
		int result = -1;
		std::string printed = CaptureConsole([&] { result = P_ExecuteSpecial(c.special, nullptr, nullptr, false, 9, 8, 8, 8, 8); });
		EXPECT_EQ(result, 0) << c.message;
		EXPECT_EQ(printed, c.message);
	}
}

TEST(PolyobjectMove, MirrorsMoveOnceTheOtherWay)
{
	// Two squares, each the other's mirror: 1 at (256, 256), 2 at (128, 128).
	MapBuilder map = SquareMap(1, { { 1, 2 } });
	int pts[4][4] = { { 1152, 1024, 1216, 1024 }, { 1216, 1024, 1216, 1088 },
		{ 1216, 1088, 1152, 1088 }, { 1152, 1088, 1152, 1024 } };
	for (int i = 0; i < 4; i++)
	{
		int l = map.Wall(pts[i][0], pts[i][1], pts[i][2], pts[i][3], 0, "WALL0");
		if (i == 0)
		{
			map.Lines[l].special = 1;
			map.Lines[l].args[0] = 2;
			map.Lines[l].args[1] = 1;
		}
	}
	PolyLevel lev(map, { { SMT_PolyAnchor, 1056, 1056, 1 }, { SMT_PolyAnchor, 1184, 1056, 2 },
		{ SMT_PolySpawn, 256, 256, 1 }, { SMT_PolySpawn, 128, 128, 2 } });
	ASSERT_TRUE(lev.room.ok) << lev.room.error;
	ASSERT_EQ(lev.error, "");
	EXPECT_EQ(P_ExecuteSpecial(Polyobj_Move, nullptr, nullptr, false, 1, 16, 0, 10, 0), 1);
	EXPECT_TRUE(PO_Busy(2));
	lev.room.RunTics(5);
	EXPECT_EQ(PO_GetPolyobj(1)->StartSpot.x, 266 * FRACUNIT);
	EXPECT_EQ(PO_GetPolyobj(2)->StartSpot.x, 118 * FRACUNIT);
	EXPECT_EQ(PO_GetPolyobj(2)->StartSpot.y, 128 * FRACUNIT);
	EXPECT_FALSE(PO_Busy(1) || PO_Busy(2));
	// Rotations turn the other way round.
	EXPECT_EQ(P_ExecuteSpecial(Polyobj_RotateLeft, nullptr, nullptr, false, 2, 8, 4, 0, 0), 1);
	lev.room.RunTics(4);
	EXPECT_EQ(PO_GetPolyobj(2)->Angle, angle_t(4u << 24));
	EXPECT_EQ(PO_GetPolyobj(1)->Angle, angle_t(0u - (4u << 24)));
}

TEST(PolyobjectDoor, SlideDoorOpensWaitsAndCloses)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel());
	ASSERT_EQ(lev->error, "");
	FPolyObj *po = PO_GetPolyobj(1);
	// Speed 16 (2 units a tic), east, 32 units, wait 10 tics.
	EXPECT_EQ(P_ExecuteSpecial(Polyobj_DoorSlide, nullptr, nullptr, false, 1, 16, 0, 32, 10), 1);
	EXPECT_EQ(P_ExecuteSpecial(Polyobj_DoorSlide, nullptr, nullptr, false, 1, 16, 0, 32, 10), 0);
	lev->room.RunTics(16);
	EXPECT_EQ(po->StartSpot.x, 288 * FRACUNIT);
	lev->room.RunTics(10);
	EXPECT_EQ(po->StartSpot.x, 288 * FRACUNIT);
	lev->room.RunTics(8);
	EXPECT_EQ(po->StartSpot.x, 272 * FRACUNIT);
	lev->room.RunTics(8);
	EXPECT_EQ(po->StartSpot.x, 256 * FRACUNIT);
	EXPECT_EQ(po->StartSpot.y, 256 * FRACUNIT);
	EXPECT_FALSE(PO_Busy(1));
}

TEST(PolyobjectDoor, SwingDoorTurnsOpenAndBack)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel());
	ASSERT_EQ(lev->error, "");
	FPolyObj *po = PO_GetPolyobj(1);
	// Speed 8 (1/256 turn a tic), a quarter turn, wait 5.
	EXPECT_EQ(P_ExecuteSpecial(Polyobj_DoorSwing, nullptr, nullptr, false, 1, 8, 64, 5, 0), 1);
	lev->room.RunTics(64);
	EXPECT_EQ(po->Angle, ANGLE_90);
	lev->room.RunTics(5 + 64);
	EXPECT_EQ(po->Angle, 0u);
	EXPECT_EQ(po->Vertices[0]->x, 224 * FRACUNIT);
	EXPECT_FALSE(PO_Busy(1));
}

TEST(PolyobjectDoor, ClosingSlideDoorBlockedByAnActorReopens)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel());
	FPolyObj *po = PO_GetPolyobj(1);
	AActor *body = OpenSlideDoorWithABodyInTheWay(*lev);
	ASSERT_NE(body, nullptr);
	lev->room.RunTics(1);
	// Blocked on its first closing step; it turns round and opens for the way it came.
	EXPECT_EQ(po->StartSpot.x, 320 * FRACUNIT);
	EXPECT_LT(body->velx, 0);
	DPolyDoor *door = static_cast<DPolyDoor *>(po->Action);
	ASSERT_NE(door, nullptr);
	EXPECT_FALSE(door->m_Close);
	EXPECT_EQ(door->m_Dist, 0);
	EXPECT_EQ(body->health, 100);
}

// A door whose travel is half a turn or more (or, sliding, 32768 units or more) has a negative
// distance: it counts as open at once, waits, and ends on its first closing step without having
// moved. Taking the steps off must not wrap such a distance round to a long positive way.
TEST(PolyobjectDoor, DoorWithANegativeDistanceNeverMoves)
{
	struct Case
	{
		const char *what;
		int special;
		int args[5];
	} cases[] = {
		{ "swing by half a turn", Polyobj_DoorSwing, { 1, 8, 128, 5, 0 } },
		{ "swing by more, fast", Polyobj_DoorSwing, { 1, 255, 140, 5, 0 } },
		{ "slide by 32768 units", Polyobj_DoorSlide, { 1, 16, 0, 32768, 5 } },
	};
	for (const Case &c : cases)
	{
		std::unique_ptr<PolyLevel> lev(StartLineLevel());
		ASSERT_EQ(lev->error, "");
		FPolyObj *po = PO_GetPolyobj(1);
		EXPECT_EQ(P_ExecuteSpecial(c.special, nullptr, nullptr, false, c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]), 1) << c.what;
		lev->room.RunTics(1);
		DPolyDoor *door = static_cast<DPolyDoor *>(po->Action);
		ASSERT_NE(door, nullptr) << c.what;
		EXPECT_TRUE(door->m_Close) << c.what;
		lev->room.RunTics(5);
		EXPECT_TRUE(PO_Busy(1)) << c.what;
		lev->room.RunTics(1);
		EXPECT_FALSE(PO_Busy(1)) << c.what;
		EXPECT_EQ(po->Angle, 0u) << c.what;
		EXPECT_EQ(po->StartSpot.x, 256 * FRACUNIT) << c.what;
		EXPECT_EQ(po->Vertices[0]->x, 224 * FRACUNIT) << c.what;
		EXPECT_EQ(po->Vertices[0]->y, 224 * FRACUNIT) << c.what;
	}
}

// A crushing door that closes on something wedged does not reopen: it presses every tic and
// hurts it each time.
TEST(PolyobjectDoor, ClosingCrushingDoorKeepsPressing)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel(SMT_PolySpawnCrush));
	FPolyObj *po = PO_GetPolyobj(1);
	AActor *body = OpenSlideDoorWithABodyInTheWay(*lev);
	ASSERT_NE(body, nullptr);
	ASSERT_NE(Stand(lev->room, 240, 256), nullptr);
	lev->room.RunTics(3);
	EXPECT_EQ(po->StartSpot.x, 320 * FRACUNIT);
	DPolyDoor *door = static_cast<DPolyDoor *>(po->Action);
	ASSERT_NE(door, nullptr);
	EXPECT_TRUE(door->m_Close);
	EXPECT_EQ(door->m_Dist, 64 * FRACUNIT);
	EXPECT_EQ(body->health, 100 - 3 * 3);
}

TEST(PolyobjectBlocking, ActorsArePushedAndBlockedRotationLeavesVerticesUntouched)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel());
	ASSERT_EQ(lev->error, "");
	FPolyObj *po = PO_GetPolyobj(1);
	// A body just off the east face: a 45 degree turn sweeps the corner through it.
	AActor *body = Stand(lev->room, 300, 256);
	ASSERT_NE(body, nullptr);
	auto before = Points(po);
	EXPECT_EQ(P_ExecuteSpecial(Polyobj_RotateLeft, nullptr, nullptr, false, 1, 255, 32, 0, 0), 1);
	lev->room.RunTics(1);
	EXPECT_EQ(po->Angle, 0u);
	EXPECT_TRUE(Points(po) == before);
	EXPECT_TRUE(body->velx != 0 || body->vely != 0);
	EXPECT_EQ(body->health, 100);		// no crushing polyobject
	EXPECT_TRUE(PO_Busy(1));
}

// A polyobject of one blocking two-sided line, east from (224, 256) to (288, 256): each side
// pushes only what stands on its own side, out of its face, so the two never cancel out.
TEST(PolyobjectBlocking, EachSideOfATwoSidedLinePushesOnlyItsOwnSide)
{
	struct Case
	{
		const char *what;
		double y;
		int sense;		// of the push along y
	} cases[] = {
		{ "on the front side, south", 242, -1 },
		{ "on the back side, north", 270, 1 },
	};
	for (const Case &c : cases)
	{
		MapBuilder map(true);
		map.Room({ { 0, 0 }, { 0, 512 }, { 512, 512 }, { 512, 0 } });
		int l = map.TwoSided(1024, 1024, 1088, 1024, 0, 0);
		map.Lines[l].flags |= ML_BLOCKING;
		map.Lines[l].special = 1;
		map.Lines[l].args[0] = 1;
		PolyLevel lev(map, { { SMT_PolyAnchor, 1056, 1024, 1 }, { SMT_PolySpawn, 256, 256, 1 } });
		ASSERT_TRUE(lev.room.ok) << lev.room.error;
		ASSERT_EQ(lev.error, "");
		FPolyObj *po = PO_GetPolyobj(1);
		ASSERT_NE(po, nullptr);
		ASSERT_EQ(po->Sides.Size(), 2u);
		AActor *body = Stand(lev.room, 256, c.y);
		ASSERT_NE(body, nullptr);
		body->velx = body->vely = 0;
		EXPECT_FALSE(po->MovePolyobj(FRACUNIT / 2, 0)) << c.what;
		EXPECT_LT(abs(body->velx), FRACUNIT / 256) << c.what;
		EXPECT_GT(c.sense * body->vely, FRACUNIT / 2) << c.what;
	}
}

TEST(PolyobjectBlocking, CrushingAndHurtingPolyobjectsDamage)
{
	struct Case
	{
		const char *what;
		int kind;
		bool wedged;		// a second body behind, so the first cannot make way
		int health;
	} cases[] = {
		{ "a plain polyobject only pushes", SMT_PolySpawn, true, 100 },
		{ "a crushing one spares what can make way", SMT_PolySpawnCrush, false, 100 },
		{ "a crushing one hurts what cannot", SMT_PolySpawnCrush, true, 97 },
		{ "a hurting one hurts everything it pushes", SMT_PolySpawnHurt, false, 97 },
	};
	for (const Case &c : cases)
	{
		std::unique_ptr<PolyLevel> lev(StartLineLevel(c.kind));
		ASSERT_EQ(lev->error, "") << c.what;
		FPolyObj *po = PO_GetPolyobj(1);
		AActor *body = Stand(lev->room, 305, 256);
		ASSERT_NE(body, nullptr);
		if (c.wedged)
		{
			ASSERT_NE(Stand(lev->room, 337, 256), nullptr);
		}
		EXPECT_FALSE(po->MovePolyobj(2 * FRACUNIT, 0)) << c.what;
		EXPECT_EQ(po->StartSpot.x, 256 * FRACUNIT) << c.what;
		EXPECT_EQ(lines[4].v1->x, 224 * FRACUNIT) << c.what;
		EXPECT_EQ(body->health, c.health) << c.what;
	}
}

TEST(PolyobjectSave, AMovingPolyobjectCarriesOnAfterLoading)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel());
	ASSERT_EQ(lev->error, "");
	EXPECT_EQ(P_ExecuteSpecial(Polyobj_RotateLeft, nullptr, nullptr, false, 1, 8, 64, 0, 0), 1);
	EXPECT_EQ(P_ExecuteSpecial(Polyobj_OR_Move, nullptr, nullptr, false, 1, 8, 0, 40, 0), 1);
	lev->room.RunTics(20);
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		DThinker::SerializeAll(arc, false);
		P_SerializePolyobjs(arc);
	}
	lev->room.RunTics(60);
	FPolyObj *po = PO_GetPolyobj(1);
	auto played = Points(po);
	angle_t playedAngle = po->Angle;
	FPolyVertex playedSpot = po->StartSpot;
	EXPECT_EQ(playedAngle, ANGLE_90);
	EXPECT_EQ(playedSpot.x, 296 * FRACUNIT);

	// The same level loaded afresh, then the save.
	lev.reset();
	lev.reset(StartLineLevel());
	ASSERT_EQ(lev->error, "");
	po = PO_GetPolyobj(1);
	ASSERT_TRUE(file.Reopen());
	try
	{
		FArchive arc(file);
		DThinker::SerializeAll(arc, false);
		P_SerializePolyobjs(arc);
	}
	catch (CRecoverableError &err)
	{
		FAIL() << "loading: " << (err.GetMessage() != nullptr ? err.GetMessage() : "?");
	}
	EXPECT_EQ(po->Angle, angle_t(20u << 24));
	EXPECT_EQ(po->StartSpot.x, 276 * FRACUNIT);
	EXPECT_TRUE(PO_Busy(1));
	lev->room.RunTics(60);
	EXPECT_TRUE(Points(po) == played);
	EXPECT_EQ(po->Angle, playedAngle);
	EXPECT_EQ(po->StartSpot.x, playedSpot.x);
	EXPECT_FALSE(PO_Busy(1));
}

TEST(PolyobjectSave, ARecordOfAnotherLevelIsRefused)
{
	std::unique_ptr<PolyLevel> lev(StartLineLevel());
	ASSERT_EQ(lev->error, "");
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		P_SerializePolyobjs(arc);
	}
	// The same map with the polyobject under another number.
	lev.reset();
	lev.reset(new PolyLevel(SquareMap(1, { { 2 } }), { { SMT_PolyAnchor, 1056, 1056, 2 }, { SMT_PolySpawn, 256, 256, 2 } }));
	ASSERT_EQ(lev->error, "");
	ASSERT_TRUE(file.Reopen());
	std::string error;
	try
	{
		FArchive arc(file);
		P_SerializePolyobjs(arc);
	}
	catch (CRecoverableError &err)
	{
		error = err.GetMessage() != nullptr ? err.GetMessage() : "";
	}
	EXPECT_EQ(error, "UnarchivePolyobjs: Invalid polyobj tag");
}

}
