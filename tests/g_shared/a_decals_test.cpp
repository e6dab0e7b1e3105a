// Wall decals: where a decal sticks (side, wall part, anchor and position along the wall), the
// impact-decal limit and its console commands, spreading over a wall's end, the map's decal
// thing, lower decals, the savegame chain, and a decal drawn in a frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/archivefile.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/startedconsole.h"
#include "support/renderfixture.h"

#include "a_decals.h"
#include "actor.h"
#include "c_cvars.h"
#include "decallib.h"
#include "engineerrors.h"
#include "d_player.h"
#include "dthinker.h"
#include "farchive.h"
#include "g_level.h"
#include "p_nodes.h"
#include "p_hitscan.h"
#include "p_xymove.h"
#include "r_defs.h"
#include "r_state.h"
#include "sc_man.h"

using namespace testsupport;

EXTERN_CVAR(Int, cl_maxdecals);
EXTERN_CVAR(Bool, cl_spreaddecals);

namespace
{

// A decal picture 64 wide with its origin 32 in, 16 high.
BYTE DecalPaint(int, int)
{
	return 200;
}

class WallDecals : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ "actor Dummy { }\n"
			"actor Chip { +NOBLOCKMAP +NOGRAVITY states {\n Spawn:\n  TNT1 A 4\n  stop\n }\n}\n"
			"actor Shell { +MISSILE radius 4 height 4 states {\n Spawn:\n  TNT1 A -1\n  stop\n Death:\n  TNT1 A 5\n  stop\n }\n}\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(TwoRooms(32, 96));
		ASSERT_TRUE(room->ok);
		SetRenderPalette();
		TexMan.Init();
		FTextureID wall = TexMan.AddTexture(new FPaintedTexture("DWALL", TEXUSE_Wall, 64, 128,
			[](int, int) -> BYTE { return 40; }));
		TexMan.AddTexture(new FPaintedTexture("DSPOT", TEXUSE_Decal, 64, 16, DecalPaint, 32, 8));
		for (int i = 0; i < numsides; ++i)
		{
			for (int p = 0; p < 3; ++p) sides[i].SetTexture(p, wall);
			sides[i].AttachedDecals = nullptr;
		}
		P_LoopSidedefs(false);
		ImpactCount = 0;
		cl_maxdecals = 1024;
		cl_spreaddecals = false;
		Read("decal Spot 300 { pic DSPOT }\n"
			"decal Under { pic DSPOT shade \"00 00 ff\" }\n"
			"decal Over { pic DSPOT shade \"00 00 ff\" lowerdecal Under }\n");
	}
	void TearDown() override
	{
		cl_maxdecals = 1024;
		cl_spreaddecals = true;
		DThinker::DestroyAllThinkers();
		DecalLibrary.Clear();
		room.reset();
	}
	static void Read(const char *text)
	{
		FScanner sc;
		sc.OpenString("DECALDEF", text);
		DecalLibrary.ReadDecals(sc);
	}
	static const FDecalTemplate *Tpl(const char *name)
	{
		return DecalLibrary.GetDecalByName(name)->GetDecal();
	}
	static int ChainLength(const side_t *side)
	{
		int n = 0;
		for (DBaseDecal *d = side->AttachedDecals; d != nullptr; d = d->WallNext) n++;
		return n;
	}
	// Sides of TwoRooms: the west wall's, and the front (west) side of the joining line.
	static side_t *WestWall() { return lines[0].sidedef[0]; }
	static side_t *Joint() { return lines[3].sidedef[0]; }
	std::unique_ptr<PlayLevel> room;
};

// Each row: the side, the point and absolute height, and what sticking gives.
struct StickCase
{
	int line, x, y, z;
	bool sticks;
	DWORD flags;
	int relz;				// the height relative to the anchor, whole units
	DWORD position;			// along the side, 2.30 fixed
};
const StickCase stickCases[] = {
	// The one-sided west wall from (0, 0) to (0, 256): middle part, measured from the ceiling.
	{ 0, 0, 64, 40, true, RF_RELMID, 40 - 128, 1u << 28 },
	// The joint from (256, 256) to (256, 0), east floor 32 and ceiling 96: lower, upper, and
	// nothing in the opening without a 3D floor.
	{ 3, 256, 192, 10, true, RF_RELLOWER | RF_CLIPLOWER, 10 - 32, 1u << 28 },
	{ 3, 256, 128, 110, true, RF_RELUPPER | RF_CLIPUPPER, 110 - 96, 1u << 29 },
	{ 3, 256, 128, 64, false, 0, 64, 0 },
};

TEST_F(WallDecals, StickingPicksTheWallPartAndAnchor)
{
	for (const StickCase &c : stickCases)
	{
		side_t *side = lines[c.line].sidedef[0];
		DBaseDecal *decal = new DBaseDecal(STAT_DECAL, c.z * FRACUNIT);
		FTextureID tex = decal->StickToWall(side, c.x * FRACUNIT, c.y * FRACUNIT, nullptr);
		EXPECT_EQ(tex.isValid(), c.sticks) << "line " << c.line << " z " << c.z;
		EXPECT_EQ(decal->RenderFlags, c.flags) << "line " << c.line << " z " << c.z;
		EXPECT_EQ(decal->Z, c.relz * FRACUNIT) << "line " << c.line << " z " << c.z;
		EXPECT_EQ(decal->LeftDistance, c.position) << "line " << c.line << " z " << c.z;
		fixed_t x, y;
		decal->GetXY(side, x, y);
		if (c.sticks)
		{
			EXPECT_EQ(x, c.x * FRACUNIT);
			EXPECT_EQ(y, c.y * FRACUNIT);
		}
		decal->Destroy();
		EXPECT_EQ(side->AttachedDecals, nullptr) << "the decal left its chain";
	}
}

// A texture that refuses decals gets none; a side that forbids automatic decals gets no impact
// decal but still a permanent one.
TEST_F(WallDecals, TexturesAndSidesThatRefuseDecals)
{
	TexMan[WestWall()->GetTexture(side_t::mid)]->NoDecals = true;
	EXPECT_EQ(DImpactDecal::StaticCreate(Tpl("Spot"), 0, 64 * FRACUNIT, 40 * FRACUNIT, WestWall(), nullptr), nullptr);
	EXPECT_EQ(ImpactCount, 0);
	EXPECT_EQ(WestWall()->AttachedDecals, nullptr);
	TexMan[WestWall()->GetTexture(side_t::mid)]->NoDecals = false;

	WestWall()->Flags |= WALLF_NOAUTODECALS;
	EXPECT_EQ(DImpactDecal::StaticCreate(Tpl("Spot"), 0, 64 * FRACUNIT, 40 * FRACUNIT, WestWall(), nullptr), nullptr);
	EXPECT_NE(ShootDecal(Tpl("Spot"), nullptr, &sectors[0], 32 * FRACUNIT, 64 * FRACUNIT, 40 * FRACUNIT, ANGLE_180,
		64 * FRACUNIT, true), nullptr);
	EXPECT_EQ(ChainLength(WestWall()), 1);
	WestWall()->Flags &= ~WALLF_NOAUTODECALS;
}

// The opening of a two-sided line takes no impact decal, and nothing is counted.
TEST_F(WallDecals, NoImpactDecalInAnOpening)
{
	EXPECT_EQ(DImpactDecal::StaticCreate(Tpl("Spot"), 256 * FRACUNIT, 128 * FRACUNIT, 64 * FRACUNIT, Joint(),
		nullptr), nullptr);
	EXPECT_EQ(ImpactCount, 0);
	EXPECT_EQ(Joint()->AttachedDecals, nullptr);
}

TEST_F(WallDecals, ImpactLimitRemovesTheOldest)
{
	cl_maxdecals = 3;
	std::vector<DImpactDecal *> made;
	for (int i = 0; i < 5; ++i)
	{
		made.push_back(DImpactDecal::StaticCreate("Spot", 0, (40 + i * 20) * FRACUNIT, 40 * FRACUNIT, WestWall(),
			nullptr));
		ASSERT_NE(made.back(), nullptr);
	}
	EXPECT_EQ(ImpactCount, 3);
	EXPECT_EQ(WestWall()->AttachedDecals, made[2]);
	EXPECT_EQ(ChainLength(WestWall()), 3);
	ScopedStartedConsole started;
	EXPECT_EQ(RunConsole("countdecals"), "3 impact decals\n");
	EXPECT_EQ(RunConsole("countdecalsreal"), "Counted 3 impact decals\n");

	RunConsole("cl_maxdecals 1");
	EXPECT_EQ(ImpactCount, 1);
	EXPECT_EQ(WestWall()->AttachedDecals, made[4]);
	RunConsole("cl_maxdecals -5");
	EXPECT_EQ(int(cl_maxdecals), 0);
	EXPECT_EQ(ImpactCount, 0);
	EXPECT_EQ(WestWall()->AttachedDecals, nullptr);

	// No impact decals now, but map decals still appear.
	EXPECT_EQ(DImpactDecal::StaticCreate("Spot", 0, 64 * FRACUNIT, 40 * FRACUNIT, WestWall(), nullptr), nullptr);
	EXPECT_NE(ShootDecal(Tpl("Spot"), nullptr, &sectors[0], 32 * FRACUNIT, 64 * FRACUNIT, 40 * FRACUNIT, ANGLE_180,
		64 * FRACUNIT, true), nullptr);
	EXPECT_EQ(RunConsole("spray Spot"), "Usage: spray <decal>\n");
}

// A decal with a lower decal makes both, the lower one first in the chain, with the colour when
// their shades agree.
TEST_F(WallDecals, LowerDecalGoesUnderneath)
{
	DImpactDecal *top = DImpactDecal::StaticCreate("Over", 0, 64 * FRACUNIT, 40 * FRACUNIT, WestWall(), nullptr,
		PalEntry(0, 0x10, 0x20, 0x30));
	ASSERT_NE(top, nullptr);
	EXPECT_EQ(ImpactCount, 2);
	ASSERT_EQ(ChainLength(WestWall()), 2);
	EXPECT_EQ(WestWall()->AttachedDecals->WallNext, top);
	EXPECT_EQ(WestWall()->AttachedDecals->AlphaColor & 0xFFFFFF, 0x102030u);
	EXPECT_EQ(top->AlphaColor & 0xFFFFFF, 0x102030u);
}

// An add-on may chain lower decals as long as it likes: a shot still makes them all, the lowest
// first, and the limit keeps the newest.
TEST_F(WallDecals, LongChainOfLowerDecals)
{
	cl_maxdecals = 4;
	std::vector<FDecalTemplate> chain(200000);
	for (size_t i = 0; i < chain.size(); ++i)
	{
		chain[i].PicNum = Tpl("Spot")->PicNum;
		chain[i].RenderStyle = Tpl("Spot")->RenderStyle;
		chain[i].LowerDecal = i > 0 ? &chain[i - 1] : nullptr;
	}
	DImpactDecal *top = DImpactDecal::StaticCreate(&chain.back(), 0, 64 * FRACUNIT, 40 * FRACUNIT, WestWall(), nullptr);
	ASSERT_NE(top, nullptr);
	EXPECT_EQ(ImpactCount, 4);
	ASSERT_EQ(ChainLength(WestWall()), 4);
	EXPECT_EQ(WestWall()->AttachedDecals->WallNext->WallNext->WallNext, top);
	DThinker::DestroyAllThinkers();
}

// 64 wide with its origin 32 in, placed 8 units along the north wall: 24 units hang over the
// wall's start, so a clone goes onto the west wall, 8 units past its end.
TEST_F(WallDecals, SpreadingOverAWallsEnd)
{
	cl_spreaddecals = true;
	side_t *north = lines[1].sidedef[0];
	DImpactDecal *d = DImpactDecal::StaticCreate("Spot", 8 * FRACUNIT, 256 * FRACUNIT, 40 * FRACUNIT, north, nullptr);
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(ImpactCount, 2);
	ASSERT_EQ(ChainLength(WestWall()), 1);
	fixed_t x, y;
	WestWall()->AttachedDecals->GetXY(WestWall(), x, y);
	EXPECT_EQ(x, 0);
	EXPECT_EQ(y, 264 * FRACUNIT);
	EXPECT_EQ(WestWall()->AttachedDecals->Z, d->Z);

	// In the middle of a wall nothing spreads.
	DImpactDecal::StaticCreate("Spot", 128 * FRACUNIT, 256 * FRACUNIT, 40 * FRACUNIT, north, nullptr);
	EXPECT_EQ(ImpactCount, 3);
}

// A picture whose left overhang is far longer than all the walls of the room together (an
// add-on's left offset of 32000) goes round the room once: one clone on each wall, not one on
// every lap.
TEST_F(WallDecals, SpreadingGoesRoundTheWallsOnce)
{
	cl_spreaddecals = true;
	TexMan.AddTexture(new FPaintedTexture("DWIDE", TEXUSE_Decal, 64, 16, DecalPaint, 32000, 8));
	Read("decal Wide { pic DWIDE }\n");
	side_t *north = lines[1].sidedef[0];
	ASSERT_NE(DImpactDecal::StaticCreate("Wide", 8 * FRACUNIT, 256 * FRACUNIT, 40 * FRACUNIT, north, nullptr),
		nullptr);
	EXPECT_EQ(ChainLength(WestWall()), 1);
	EXPECT_EQ(ChainLength(lines[2].sidedef[0]), 1) << "the south wall";
	for (int i = 0; i < numsides; ++i)
	{
		EXPECT_LE(ChainLength(&sides[i]), 1) << "side " << i;
	}
}

// A line longer than 32768 units: its length does not fit the fixed-point type and stays at the
// largest value, so a decal at its start, far from its end, spreads nowhere past that end.
TEST_F(WallDecals, SpreadingAlongAVeryLongWall)
{
	cl_spreaddecals = true;
	// The corner at (0, 0) moves to (-29000, -29000): the south wall from (256, 0) and the west
	// wall after it grow to some 41000 units.
	vertex_t *corner = lines[2].v2;
	corner->x = corner->y = -29000 * FRACUNIT;
	for (int i = 0; i < numlines; ++i)
	{
		lines[i].dx = lines[i].v2->x - lines[i].v1->x;
		lines[i].dy = lines[i].v2->y - lines[i].v1->y;
	}
	side_t *south = lines[2].sidedef[0];
	ASSERT_NE(DImpactDecal::StaticCreate("Spot", 256 * FRACUNIT, 0, 40 * FRACUNIT, south, nullptr), nullptr);
	EXPECT_EQ(ChainLength(south), 1);
	EXPECT_EQ(ChainLength(WestWall()), 0);
}

// The map's decal thing numbers its decal by args 0 and 1 and sticks it to the wall behind it.
TEST_F(WallDecals, DecalThingSticksItsDecalBehindIt)
{
	const PClass *cls = PClass::FindClass("Decal");
	ASSERT_NE(cls, nullptr);
	AActor::StaticSpawn(cls, 32 * FRACUNIT, 128 * FRACUNIT, 40 * FRACUNIT, NO_REPLACE);
	// Placed before its args were set, it found no template and went away.
	EXPECT_EQ(WestWall()->AttachedDecals, nullptr);

	AActor *def = GetDefaultByType(cls);
	int saved[2] = { def->args[0], def->args[1] };
	def->args[0] = 44;
	def->args[1] = 1;
	std::string printed = CaptureConsole([&] {
		AActor::StaticSpawn(cls, 32 * FRACUNIT, 128 * FRACUNIT, 40 * FRACUNIT, NO_REPLACE);
	});
	def->args[0] = saved[0];
	def->args[1] = saved[1];
	ASSERT_EQ(ChainLength(WestWall()), 1) << printed;
	EXPECT_EQ(WestWall()->AttachedDecals->PicNum, Tpl("Spot")->PicNum);
	EXPECT_EQ(ImpactCount, 0);
}

// A missile that hits a wall leaves its decal at the nearest point of the line, at its height, on
// the side facing it; without missile decals it leaves none.
TEST_F(WallDecals, MissilesMarkTheWallTheyHit)
{
	AActor *shell = AActor::StaticSpawn(Class("Shell"), 6 * FRACUNIT, 100 * FRACUNIT, 30 * FRACUNIT, NO_REPLACE);
	ASSERT_NE(shell, nullptr);
	shell->DecalSource = const_cast<FDecalBase *>(DecalLibrary.GetDecalByName("Spot"));
	P_ExplodeMissile(shell, &lines[0], nullptr);
	ASSERT_EQ(ChainLength(WestWall()), 1);
	fixed_t x, y;
	WestWall()->AttachedDecals->GetXY(WestWall(), x, y);
	EXPECT_EQ(x, 0);
	EXPECT_EQ(y, 100 * FRACUNIT);
	EXPECT_EQ(WestWall()->AttachedDecals->Z, (30 - 128) * FRACUNIT);

	RunConsole("cl_missiledecals false");
	AActor *quiet = AActor::StaticSpawn(Class("Shell"), 6 * FRACUNIT, 150 * FRACUNIT, 30 * FRACUNIT, NO_REPLACE);
	quiet->DecalSource = shell->DecalSource;
	P_ExplodeMissile(quiet, &lines[0], nullptr);
	EXPECT_EQ(ChainLength(WestWall()), 1);
	RunConsole("cl_missiledecals true");
}

// A shot that hits a wall marks it with the shooter's decal at the point it hit.
TEST_F(WallDecals, HitscansMarkTheWallTheyHit)
{
	AActor *gunner = AActor::StaticSpawn(Class("Dummy"), 100 * FRACUNIT, 80 * FRACUNIT, 0, NO_REPLACE);
	ASSERT_NE(gunner, nullptr);
	gunner->height = 56 * FRACUNIT;
	gunner->DecalSource = const_cast<FDecalBase *>(DecalLibrary.GetDecalByName("Spot"));
	P_LineAttack(gunner, ANGLE_180, 1024 * FRACUNIT, 0, 1, NAME_None, Class("Chip"));
	ASSERT_EQ(ChainLength(WestWall()), 1);
	EXPECT_EQ(ImpactCount, 1);
	fixed_t x, y;
	WestWall()->AttachedDecals->GetXY(WestWall(), x, y);
	EXPECT_EQ(x, 0);
	EXPECT_EQ(y, 80 * FRACUNIT);
}

// The body sprays the named decal facing west and level, as player 0 with that view height.
static void SprayWest(AActor *body, int viewz, const char *name)
{
	player_t saved = players[0];
	players[0].mo = nullptr;
	body->player = &players[0];
	body->angle = ANGLE_180;
	body->pitch = 0;
	players[0].viewZ = viewz * FRACUNIT;
	SprayDecal(body, name);
	body->player = nullptr;
	players[0] = saved;
}

// A player's spray puts an impact decal on the wall in the player's view.
TEST_F(WallDecals, SprayingMarksTheWallInView)
{
	AActor *body = room->Place("Dummy", 60, 100, 0);
	SprayWest(body, 40, "Spot");
	SprayWest(body, 40, "NoSuchDecal");
	ASSERT_EQ(ChainLength(WestWall()), 1);
	EXPECT_EQ(ImpactCount, 1);
	fixed_t x, y;
	WestWall()->AttachedDecals->GetXY(WestWall(), x, y);
	EXPECT_EQ(y, 100 * FRACUNIT);
}

// A spray starts from the body, a quarter of its height below its top, not from the view, which
// bobs as the player walks.
TEST_F(WallDecals, SprayingStartsFromTheBodyNotTheView)
{
	AActor *body = room->Place("Dummy", 60, 100, 0);
	body->height = 56 * FRACUNIT;
	SprayWest(body, 10, "Spot");
	SprayWest(body, 50, "Spot");
	ASSERT_EQ(ChainLength(WestWall()), 2);
	DBaseDecal *first = WestWall()->AttachedDecals;
	EXPECT_EQ(first->Z, first->WallNext->Z);
}

// Impact decals saved and read back: the chain comes back in order and the count is recounted.
TEST_F(WallDecals, ChainsTravelInArchives)
{
	for (int i = 0; i < 3; ++i)
	{
		DImpactDecal::StaticCreate("Spot", 0, (40 + i * 20) * FRACUNIT, 40 * FRACUNIT, WestWall(), nullptr);
	}
	Bytes bytes = Store([](FArchive &arc) {
		DImpactDecal::SerializeTime(arc);
		DThinker::SerializeAll(arc, false);
		DBaseDecal::SerializeChain(arc, &WestWall()->AttachedDecals);
	});

	DThinker::DestroyAllThinkers();
	EXPECT_EQ(ImpactCount, 0);
	EXPECT_EQ(WestWall()->AttachedDecals, nullptr);
	ImpactCount = 77;	// whatever a load finds, it counts afresh

	Load(bytes, [](FArchive &arc) {
		DImpactDecal::SerializeTime(arc);
		DThinker::SerializeAll(arc, false);
		DBaseDecal::SerializeChain(arc, &WestWall()->AttachedDecals);
	});
	EXPECT_EQ(ImpactCount, 3);
	ASSERT_EQ(ChainLength(WestWall()), 3);
	fixed_t x, y;
	WestWall()->AttachedDecals->WallNext->GetXY(WestWall(), x, y);
	EXPECT_EQ(y, 60 * FRACUNIT);
}

}

namespace
{

// A permanent decal shot onto the wall ahead shows in the frame: the frame changes only where the
// decal lies, around the middle of the view.
TEST(WallDecalFrame, DecalShowsOnTheWallAhead)
{
	FRenderGrid grid(1, 1, 256, 32);
	TexMan.AddTexture(new FPaintedTexture("DSPOT", TEXUSE_Decal, 64, 16,
		[](int x, int y) -> BYTE { return (x + y) % 5 == 0 ? 0 : BYTE(64 + 20); }, 32, 8));
	{
		FScanner sc;
		sc.OpenString("DECALDEF", "decal Spot { pic DSPOT }\n");
		DecalLibrary.ReadDecals(sc);
	}
	FTestCamera cam;
	cam.x = 128;
	cam.y = 128;
	cam.z = 48;
	FTestCanvas canvas(320, 200);
	ASSERT_TRUE(RenderTestFrame(*canvas, cam));
	std::vector<BYTE> bare(canvas->GetBuffer(), canvas->GetBuffer() + canvas->GetPitch() * 200);

	// The east wall, where the eye looks.
	side_t *east = nullptr;
	for (int i = 0; i < numlines; ++i)
	{
		if (lines[i].v1->x == 256 * FRACUNIT && lines[i].v2->x == 256 * FRACUNIT) east = lines[i].sidedef[0];
	}
	ASSERT_NE(east, nullptr);
	DBaseDecal *decal = new DBaseDecal(STAT_DECAL, 48 * FRACUNIT);
	ASSERT_TRUE(decal->StickToWall(east, 256 * FRACUNIT, 128 * FRACUNIT, nullptr).isValid());
	DecalLibrary.GetDecalByName("Spot")->GetDecal()->ApplyToDecal(decal, east);
	ASSERT_NE(decal, nullptr);
	ASSERT_TRUE(RenderTestFrame(*canvas, cam));
	int changed = 0, minx = 320, maxx = -1, miny = 200, maxy = -1;
	for (int y = 0; y < 200; ++y)
	{
		for (int x = 0; x < 320; ++x)
		{
			if (canvas->GetBuffer()[y * canvas->GetPitch() + x] != bare[y * canvas->GetPitch() + x])
			{
				changed++;
				minx = std::min(minx, x);
				maxx = std::max(maxx, x);
				miny = std::min(miny, y);
				maxy = std::max(maxy, y);
			}
		}
	}
	EXPECT_GT(changed, 300);
	// 64 units wide at about 128 units away, centred on the view: about 80 columns.
	EXPECT_GE(minx, 100);
	EXPECT_LE(maxx, 220);
	EXPECT_GT(maxx - minx, 60);
	EXPECT_GE(miny, 80);
	EXPECT_LE(maxy, 120);

	decal->Destroy();
	DThinker::DestroyAllThinkers();
	DecalLibrary.Clear();
}

}
