// Autoaim, hitscans and rails in a row of rooms: what they aim at and hit, what stops them, the
// puffs they leave, and the settings that steer them.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"
#include "support/xfloors.h"

#include "actor.h"
#include "c_dispatch.h"
#include "compatibility.h"
#include "d_player.h"
#include "gamedef.h"
#include "g_level.h"
#include "a_pickups.h"
#include "dthinker.h"
#include "m_random.h"
#include "p_hitscan.h"
#include "p_lnspec.h"
#include "p_railtrail.h"
#include "p_terrain.h"
#include "r_defs.h"
#include "r_sky.h"
#include "r_state.h"
#include "sc_man.h"

using namespace testsupport;

namespace
{

const char Definitions[] =
	"actor Target { Radius 16 Height 56 Health 1000 +SHOOTABLE +SOLID +ISMONSTER }\n"
	"actor Barrel2 : Target { -ISMONSTER }\n"
	"actor Shooter { Radius 16 Height 56 Health 100 +SOLID +ISMONSTER }\n"
	"actor TestPuff { +NOBLOCKMAP +NOGRAVITY states {\n Spawn:\n  TNT1 A 5\n  stop\n }\n}\n"
	"actor StickyPuff : TestPuff { +ALWAYSPUFF }\n"
	"actor OnActorsPuff : TestPuff { +PUFFONACTORS }\n"
	"actor FoilPuff : TestPuff { +ALWAYSPUFF +FOILINVUL }\n"
	"actor SkyPuff : StickyPuff { +SKYEXPLODE }\n"
	"actor SplashBase { +NOBLOCKMAP +NOGRAVITY states {\n Spawn:\n  TNT1 A 5\n  stop\n }\n}\n"
	"actor TrailBit { +NOBLOCKMAP +NOGRAVITY states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n";

class Hitscans : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		// Four rooms in a row of 256 units, ceilings high enough to aim steeply.
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Definitions }, RoomGrid(4, 1, 256, [](int) {
			MapSector s;
			s.ceiling = 1024;
			return s;
		})));
		// Off the blockmap cell edges, which the traverser nudges a start away from.
		shooter = room->Place("Shooter", 100, 128);
	}
	void TearDown() override
	{
		C_DoCommand("sv_smartaim 0");
		C_DoCommand("cl_doautoaim false");
		PlayRoomTest::TearDown();
	}
	static int Count(const char *cls)
	{
		int n = 0;
		TThinkerIterator<AActor> it;
		AActor *a;
		while ((a = it.Next()) != nullptr)
		{
			if (a->GetClass() == Class(cls) && !(a->ObjectFlags & OF_EuthanizeMe)) n++;
		}
		return n;
	}
	static std::vector<AActor *> All(const char *cls)
	{
		std::vector<AActor *> found;
		TThinkerIterator<AActor> it;
		AActor *a;
		while ((a = it.Next()) != nullptr)
		{
			if (a->GetClass() == Class(cls) && !(a->ObjectFlags & OF_EuthanizeMe)) found.push_back(a);
		}
		return found;
	}
	AActor *shooter = nullptr;
};

TEST_F(Hitscans, AutoaimFindsTargetsInsideTheVerticalWindow)
{
	// The shooter fires from 36 units up; a monster gets a 35-degree window either way.
	struct Case { const char *name; double x, z; angle_t vrange; bool found; };
	const Case cases[] = {
		{ "level ahead", 400, 0, 0, true },
		{ "30 degrees up", 400, 120, 0, true },
		{ "60 degrees up", 400, 430, 0, false },
		{ "below, seen over the step down", 400, -30, 0, true },
		{ "below, hidden by the step down", 400, -100, 0, false },
		{ "5 units up, a one-degree window", 600, 60, ANGLE_1, false },
		{ "level, a one-degree window", 600, 10, ANGLE_1, true },
	};
	SetFlatHeights(1, -512, 1024);
	SetFlatHeights(2, -512, 1024);
	for (const Case &c : cases)
	{
		AActor *target = room->Place("Target", c.x, 128, c.z);
		target->z = Units(c.z);
		AActor *found = nullptr;
		int pitch = P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found, c.vrange);
		EXPECT_EQ(found == target, c.found) << c.name;
		if (c.found)
		{
			// The pitch points into the target's height span.
			double dist = c.x - 16 - 100;
			double top = atan2(c.z + 56 - 36, dist), bottom = atan2(c.z - 36, dist);
			double aimed = -pitch * M_PI / 2147483648.0;
			EXPECT_LE(aimed, top + 1e-6) << c.name;
			EXPECT_GE(aimed, bottom - 1e-6) << c.name;
		}
		else
		{
			EXPECT_EQ(pitch, shooter->pitch) << c.name;
		}
		target->Destroy();
	}
}

// The pointer selectors of the aim line give what the actor's bullets would autoaim at.
TEST_F(Hitscans, AimLineSelectorsGiveTheActorUnderTheAim)
{
	EXPECT_EQ(COPY_AAPTR(shooter, AAPTR_GET_LINETARGET), nullptr) << "nothing ahead";
	AActor *target = room->Place("Target", 400, 128);
	EXPECT_EQ(COPY_AAPTR(shooter, AAPTR_GET_LINETARGET), target);
	shooter->angle = ANG180;
	EXPECT_EQ(COPY_AAPTR(shooter, AAPTR_GET_LINETARGET), nullptr) << "facing away";
	shooter->angle = 0;
	target->Destroy();
}

TEST_F(Hitscans, APlayersAutoaimSettingChoosesTheWindow)
{
	// The target's bottom is 3 degrees above the player's shot.
	AActor *target = room->Place("Target", 600, 128);
	target->z = Units(36 + tan(3 * M_PI / 180) * 484);
	player_t &player = players[0];
	shooter->player = &player;
	struct Case { const char *name; float aimdist; bool freelook; bool noautoaim; bool found; };
	const Case cases[] = {
		{ "35 degrees", 35, true, false, true },
		{ "1 degree", 1, true, false, false },
		{ "5 degrees", 5, true, false, true },
		{ "a weapon that does not autoaim", 35, true, true, false },
		{ "1 degree without free look is the monsters' 35", 1, false, false, true },
		{ "out of range is 35 degrees", 50, true, false, true },
	};
	AWeapon *weapon = static_cast<AWeapon *>(Spawn("Weapon"));
	ASSERT_NE(weapon, nullptr);
	for (const Case &c : cases)
	{
		player.userinfo.aimdist = c.aimdist;
		player.heldWeapon = weapon;
		weapon->WeaponFlags = c.noautoaim ? WIF_NOAUTOAIM : 0;
		if (c.freelook) level.flags &= ~LEVEL_FREELOOK_NO;
		else level.flags |= LEVEL_FREELOOK_NO;
		AActor *found = nullptr;
		P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found);
		EXPECT_EQ(found == target, c.found) << c.name;
	}
	level.flags &= ~LEVEL_FREELOOK_NO;
	player.heldWeapon = nullptr;
	player.userinfo.aimdist = 35;
	shooter->player = nullptr;
	weapon->Destroy();
}

TEST_F(Hitscans, TheAutoaimAngleOfTheUserSetting)
{
	struct Case { float degrees; int noautoaim; int angle; };
	const Case cases[] = {
		{ 1, 0, 11930464 }, { 35, 0, 417566240 }, { 36, 0, 417566240 }, { -1, 0, 417566240 },
		{ 0, 0, 0 }, { 10, DF2_NOAUTOAIM, 0 },
	};
	for (const Case &c : cases)
	{
		userinfo_t info;
		info.aimdist = c.degrees;
		C_DoCommand(c.noautoaim ? "sv_noautoaim true" : "sv_noautoaim false");
		EXPECT_EQ(info.GetAimDist(), c.angle) << c.degrees;
	}
	C_DoCommand("sv_noautoaim false");
}

TEST_F(Hitscans, AutoaimStopsAtClosedOpeningsAndSkipsWhatItMay)
{
	AActor *target = room->Place("Target", 640, 128);
	AActor *found = nullptr;
	SetFlatHeights(1, 64, 64);
	P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found);
	EXPECT_EQ(found, nullptr);
	SetFlatHeights(1, 0, 1024);

	// Not shootable: skipped, unless asked for.
	target->flags &= ~MF_SHOOTABLE;
	P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found);
	EXPECT_EQ(found, nullptr);
	P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found, 0, ALF_CHECKNONSHOOTABLE);
	EXPECT_EQ(found, target);
	target->flags |= MF_SHOOTABLE;

	// Not autoaimed: skipped while cl_doautoaim is off.
	target->flags6 |= MF6_NOTAUTOAIMED;
	P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found);
	EXPECT_EQ(found, nullptr);
	C_DoCommand("cl_doautoaim true");
	P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found);
	EXPECT_EQ(found, target);
}

TEST_F(Hitscans, AutoaimLooksPast3DFloorsOnlyWhereTheyLeaveRoom)
{
	// Room 1 holds a layer; the target waits in room 2 at the height given.
	struct Case
	{
		const char *name;
		int bottom, top;
		double z;
		bool found;
	} cases[] = {
		{ "under a layer with room beneath it", 60, 1000, 0, true },
		{ "hidden behind it", 60, 1000, 300, false },
		{ "over a low layer", -20, 30, 100, true },
		{ "a layer filling the window", -20, 1000, 0, false },
		{ "a shoot-through layer is no obstacle", -20, 1000, 0, true },
	};
	for (const Case &c : cases)
	{
		SolidLayer layer(&sectors[1], &sectors[3], c.bottom, c.top);
		if (&c == &cases[4]) layer.ff.flags |= F3D_ShootThrough | F3D_SeeThrough;
		AActor *target = room->Place("Target", 640, 128, c.z);
		target->z = Units(c.z);
		SetFlatHeights(2, -512, 1024);
		AActor *found = nullptr;
		P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found);
		EXPECT_EQ(found == target, c.found) << c.name;
		target->Destroy();
	}
	SetFlatHeights(2, 0, 1024);
}

TEST_F(Hitscans, TheThreeDimensionalRangeCheck)
{
	// A range of 300 units; the target's near side 284 units away, level or well above the shooter.
	struct Case { double z; int flags; bool found; };
	const Case cases[] = {
		{ 0, 0, true }, { 0, ALF_CHECK3D, true },
		{ 150, 0, true }, { 150, ALF_CHECK3D, false },	// the slant reach is past the range
	};
	for (const Case &c : cases)
	{
		AActor *target = room->Place("Target", 400, 128, c.z);
		target->z = Units(c.z);
		AActor *found = nullptr;
		P_AimLineAttack(shooter, 0, 300 * FRACUNIT, &found, 0, c.flags);
		EXPECT_EQ(found == target, c.found) << c.z << " " << c.flags;
		target->Destroy();
	}
}

TEST_F(Hitscans, ARequestedTargetIsTheOnlyOneConsidered)
{
	AActor *near = room->Place("Target", 400, 128);
	AActor *far = room->Place("Target", 640, 128);
	AActor *found = nullptr;
	P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found);
	EXPECT_EQ(found, near);
	P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found, 0, 0, far);
	EXPECT_EQ(found, far);
}

TEST_F(Hitscans, SmartAimPrefersMonstersToFriendsAndBarrels)
{
	shooter->flags |= MF_FRIENDLY;
	AActor *buddy = room->Place("Target", 300, 128);
	buddy->flags |= MF_FRIENDLY;
	AActor *barrel = room->Place("Barrel2", 450, 128);
	AActor *monster = room->Place("Target", 640, 128);
	struct Case { const char *setting; AActor *expect; };
	const Case cases[] = {
		{ "sv_smartaim 0", buddy },
		{ "sv_smartaim 1", monster },
	};
	for (const Case &c : cases)
	{
		C_DoCommand(c.setting);
		AActor *found = nullptr;
		P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found);
		EXPECT_EQ(found, c.expect) << c.setting;
	}
	// Without the monster: the barrel before the friend; at 3 neither barrels nor friends.
	monster->Destroy();
	AActor *found = nullptr;
	P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found);
	EXPECT_EQ(found, barrel);
	C_DoCommand("sv_smartaim 2");
	P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found);
	EXPECT_EQ(found, barrel);
	C_DoCommand("sv_smartaim 3");
	P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found);
	EXPECT_EQ(found, nullptr);
	barrel->Destroy();
	C_DoCommand("sv_smartaim 1");
	P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found);
	EXPECT_EQ(found, buddy);
	// Told to ignore smart aiming, the friend in front is taken at once.
	P_AimLineAttack(shooter, 0, 2048 * FRACUNIT, &found, 0, ALF_FORCENOSMART | ALF_NOFRIENDS);
	EXPECT_EQ(found, nullptr);
}

TEST_F(Hitscans, AHitscanHurtsTheFirstActorAndNothingBehindAWall)
{
	struct Case { const char *name; int floor1; bool hurt; };
	const Case cases[] = {
		{ "open", 0, true },
		{ "a wall between", 200, false },
	};
	for (const Case &c : cases)
	{
		SetFlatHeights(1, c.floor1, 1024);
		AActor *target = room->Place("Target", 640, 128);
		AActor *behind = room->Place("Target", 700, 128);
		AActor *victim = nullptr;
		int dealt = -1;
		AActor *puff = P_LineAttack(shooter, 0, 2048 * FRACUNIT, 0, 10, NAME_Hitscan, Class("TestPuff"), 0, &victim, &dealt);
		EXPECT_EQ(target->health, c.hurt ? 990 : 1000) << c.name;
		EXPECT_EQ(behind->health, 1000) << c.name;
		EXPECT_EQ(victim, c.hurt ? target : nullptr) << c.name;
		EXPECT_EQ(dealt, c.hurt ? 10 : 0) << c.name;
		if (c.hurt)
		{
			// A bleeding actor keeps no puff.
			EXPECT_EQ(puff, nullptr) << c.name;
			EXPECT_EQ(Count("TestPuff"), 0) << c.name;
		}
		else
		{
			// The puff stands 4 units off the wall it hit.
			ASSERT_NE(puff, nullptr) << c.name;
			EXPECT_NEAR(ToUnits(puff->X()), 252, 0.01) << c.name;
			puff->Destroy();
		}
		target->Destroy();
		behind->Destroy();
	}
}

TEST_F(Hitscans, PuffsOnActorsMissesAndHorizons)
{
	AActor *target = room->Place("Target", 640, 128);
	// An actor that does not bleed gets the puff, which is returned.
	target->flags |= MF_NOBLOOD;
	AActor *puff = P_LineAttack(shooter, 0, 2048 * FRACUNIT, 0, 5, NAME_None, Class("TestPuff"));
	ASSERT_NE(puff, nullptr);
	EXPECT_EQ(target->health, 995);
	puff->Destroy();
	target->flags &= ~MF_NOBLOOD;
	// So does a puff meant for actors.
	puff = P_LineAttack(shooter, 0, 2048 * FRACUNIT, 0, 5, NAME_None, Class("OnActorsPuff"));
	ASSERT_NE(puff, nullptr);
	puff->Destroy();
	target->Destroy();

	// A miss: nothing, unless the puff always shows (at the end of the line).
	EXPECT_EQ(P_LineAttack(shooter, 0, 64 * FRACUNIT, 0, 5, NAME_None, Class("TestPuff")), nullptr);
	puff = P_LineAttack(shooter, 0, 64 * FRACUNIT, 0, 5, NAME_None, Class("StickyPuff"));
	ASSERT_NE(puff, nullptr);
	EXPECT_NEAR(ToUnits(puff->X()), 164, 0.01);
	puff->Destroy();

	// A horizon line leaves no puff.
	line_t *wall = nullptr;
	for (int i = 0; i < numlines; i++)
	{
		if (lines[i].backsector == nullptr && lines[i].v1->x == 1024 * FRACUNIT && lines[i].v2->x == 1024 * FRACUNIT)
		{
			wall = &lines[i];
		}
	}
	ASSERT_NE(wall, nullptr);
	wall->special = Line_Horizon;
	EXPECT_EQ(P_LineAttack(shooter, 0, 2048 * FRACUNIT, 0, 5, NAME_None, Class("TestPuff")), nullptr);
	EXPECT_EQ(Count("TestPuff"), 0);
	wall->special = 0;
}

TEST_F(Hitscans, CompatibleHitscansStrikeTheClassicActorCrossing)
{
	// The classic crossing is the box's diagonal: the line runs at y 129 (the traverser nudges the
	// start off the cell edge at 128), so it meets the diagonal at x 639, and the hit point is drawn
	// 10 units back from there. Otherwise the box's near side at x 624 is struck.
	AActor *target = room->Place("Target", 640, 128);
	target->flags |= MF_NOBLOOD;
	struct Case { int compat; double x; };
	const Case cases[] = { { 0, 624 }, { COMPATF_HITSCAN, 629 } };
	for (const Case &c : cases)
	{
		i_compatflags = c.compat;
		AActor *puff = P_LineAttack(shooter, 0, 2048 * FRACUNIT, 0, 5, NAME_None, Class("TestPuff"));
		ASSERT_NE(puff, nullptr);
		EXPECT_NEAR(ToUnits(puff->X()), c.x, 0.05) << c.compat;
		puff->Destroy();
	}
	i_compatflags = 0;
}

TEST_F(Hitscans, SpectralAndGhostActorsLetTheShotThrough)
{
	AActor *spectral = room->Place("Target", 400, 128);
	spectral->flags4 |= MF4_SPECTRAL;
	AActor *target = room->Place("Target", 640, 128);
	AActor *victim = nullptr;
	P_LineAttack(shooter, 0, 2048 * FRACUNIT, 0, 5, NAME_None, Class("TestPuff"), 0, &victim);
	EXPECT_EQ(victim, target);
	EXPECT_EQ(spectral->health, 1000);

	// Picking passes ghosts and ignores spectral rules only as the mask says.
	spectral->flags4 &= ~MF4_SPECTRAL;
	spectral->flags3 |= MF3_GHOST;
	EXPECT_EQ(P_LinePickActor(shooter, 0, 2048 * FRACUNIT, 0, MF_SHOOTABLE, ML_BLOCKEVERYTHING), target);
	EXPECT_EQ(P_LinePickActor(shooter, 0, 2048 * FRACUNIT, 0, MF_NOBLOCKMAP, ML_BLOCKEVERYTHING), nullptr);
}

// A puff name that names no class, or a class that is no actor (a script may name any class), is
// reported and fires nothing.
TEST_F(Hitscans, AnUnknownPuffNameIsReported)
{
	for (const char *name : { "NoSuchPuff", "Thinker" })
	{
		SCOPED_TRACE(name);
		AActor *victim = shooter;
		std::string printed = CaptureConsole([&] {
			EXPECT_EQ(P_LineAttack(shooter, 0, 2048 * FRACUNIT, 0, 5, NAME_None, FName(name), 0, &victim), nullptr);
		});
		EXPECT_NE(printed.find(std::string("Attempt to spawn unknown actor type '") + name + "'"), std::string::npos) << printed;
		EXPECT_EQ(victim, nullptr);
	}
}

TEST_F(Hitscans, NoPuffClassFallsBackToTheStandardPuffByName)
{
	// A gun shot whose puff lookup found nothing fires with the standard puff instead of touching a
	// missing class.
	AActor *puff = P_LineAttack(shooter, 0, 2048 * FRACUNIT, 0, 5, NAME_None, (const PClass *)nullptr);
	ASSERT_NE(puff, nullptr);
	EXPECT_EQ(puff->GetClass()->TypeName, FName("BulletPuff"));
}

TEST_F(Hitscans, ARailPiercesEveryActorInOrderToTheWall)
{
	std::vector<AActor *> targets;
	for (double x : { 350.0, 500.0, 650.0 })
	{
		targets.push_back(room->Place("Target", x, 128));
	}
	AActor *behindwall = room->Place("Target", 1100, 128);
	P_RailAttack(shooter, 20, 0, 0, -1, -1, 0, 0, Class("StickyPuff"));
	for (AActor *t : targets)
	{
		EXPECT_EQ(t->health, 980);
	}
	EXPECT_EQ(behindwall->health, 1000);
	// The puffs came in the order the ray met the actors, then the one on the wall.
	std::vector<AActor *> puffs = All("StickyPuff");
	ASSERT_EQ(puffs.size(), 4u);
	for (size_t i = 1; i < puffs.size(); i++)
	{
		EXPECT_LT(puffs[i - 1]->X(), puffs[i]->X());
	}
	EXPECT_NEAR(ToUnits(puffs.back()->X()), 1024, 0.01);
}

TEST_F(Hitscans, RailsThatStopEarly)
{
	AActor *first = room->Place("Target", 350, 128);
	AActor *second = room->Place("Target", 500, 128);
	// Not piercing: the first only.
	P_RailAttack(shooter, 20, 0, 0, -1, -1, 0, RAF_NOPIERCE, Class("TestPuff"));
	EXPECT_EQ(first->health, 980);
	EXPECT_EQ(second->health, 1000);
	// An invulnerable actor ends the ray unhurt, unless the puff foils invulnerability.
	first->flags2 |= MF2_INVULNERABLE;
	P_RailAttack(shooter, 20, 0, 0, -1, -1, 0, 0, Class("TestPuff"));
	EXPECT_EQ(first->health, 980);
	EXPECT_EQ(second->health, 1000);
	P_RailAttack(shooter, 20, 0, 0, -1, -1, 0, 0, Class("FoilPuff"));
	EXPECT_EQ(first->health, 960);
	EXPECT_EQ(second->health, 980);
	// The inflictor puff never stays; the blood-drawing hits leave no puff either.
	EXPECT_EQ(Count("TestPuff"), 0);
}

TEST_F(Hitscans, ActorsThatDoNotBleedGetARailPuff)
{
	struct Case { const char *name; ActorFlags flags; ActorFlags2 flags2; int puffs; };
	const Case cases[] = {
		{ "bleeding", 0, 0, 0 },
		{ "no blood", MF_NOBLOOD, 0, 1 },
		{ "dormant", 0, MF2_DORMANT, 1 },
	};
	for (const Case &c : cases)
	{
		AActor *target = room->Place("Target", 640, 128);
		target->flags |= c.flags;
		target->flags2 |= c.flags2;
		P_RailAttack(shooter, 20, 0, 0, -1, -1, 0, RAF_NOPIERCE, Class("TestPuff"));
		EXPECT_EQ(Count("TestPuff"), c.puffs) << c.name;
		for (AActor *p : All("TestPuff")) p->Destroy();
		target->Destroy();
	}
}

TEST_F(Hitscans, ShotsIntoTheSkyLeaveNoPuff)
{
	FTextureID oldsky = skyflatnum;
	skyflatnum = FSetTextureID(77);
	SetFlatHeights(0, 0, 128);
	shooter->pitch = -int(ANGLE_45);	// up, into room 0's ceiling at x 192
	struct Case { const char *puff; bool sky; int puffs; };
	const Case cases[] = {
		{ "StickyPuff", false, 1 },
		{ "StickyPuff", true, 0 },
		{ "SkyPuff", true, 1 },
	};
	for (const Case &c : cases)
	{
		sectors[0].SetTexture(sector_t::ceiling, c.sky ? skyflatnum : FSetTextureID(5), false);
		P_RailAttack(shooter, 20, 0, 0, -1, -1, 0, 0, Class(c.puff));
		std::vector<AActor *> puffs = All(c.puff);
		EXPECT_EQ(int(puffs.size()), c.puffs) << c.puff << " " << c.sky;
		for (AActor *p : puffs)
		{
			EXPECT_NEAR(ToUnits(p->X()), 192, 0.5);
			p->Destroy();
		}
	}
	// A hitscan into the sky misses: no puff unless the puff always shows.
	EXPECT_EQ(P_LineAttack(shooter, 0, 2048 * FRACUNIT, shooter->pitch, 5, NAME_None, Class("TestPuff")), nullptr);
	skyflatnum = oldsky;
}

TEST_F(Hitscans, AShotIntoALiquidFloorSplashesUnlessTheSectorTransfersHeights)
{
	P_ClearTerrainTypes(1);
	FScanner sc;
	sc.OpenString("TERRAIN", "splash Water { smallclass SplashBase baseclass SplashBase }\n"
		"terrain Water { splash Water liquid }\n");
	P_ParseTerrain(sc);
	sectors[0].SetTexture(sector_t::floor, FSetTextureID(5), false);	// not the sky
	sectors[0].terrainnum[sector_t::floor] = P_FindTerrain("Water");
	// The control sector's water lies under the floor, so the shot crosses no water on its way.
	SetFlatHeights(3, -64, 1024);
	shooter->pitch = int(ANGLE_45);	// down, onto room 0's floor
	// Each row: the sector's height transfer, whether it is one the renderer ignores, and the
	// splashes the shot makes.
	struct Case { bool transfer; bool ignored; int splashes; };
	const Case cases[] = {
		{ false, false, 1 },
		{ true, false, 0 },
		{ true, true, 0 },
	};
	for (const Case &c : cases)
	{
		sectors[0].heightsec = c.transfer ? &sectors[3] : nullptr;
		sectors[3].MoreFlags &= ~SECF_IGNOREHEIGHTSEC;
		if (c.ignored) sectors[3].MoreFlags |= SECF_IGNOREHEIGHTSEC;
		P_LineAttack(shooter, 0, 2048 * FRACUNIT, shooter->pitch, 0, NAME_None, Class("TestPuff"));
		EXPECT_EQ(Count("SplashBase"), c.splashes) << c.transfer << " " << c.ignored;
		for (AActor *a : All("SplashBase")) a->Destroy();
	}
	sectors[0].heightsec = nullptr;
	P_ClearTerrainTypes(1);
}

TEST_F(Hitscans, TheRailStartsOffsetFromTheShooter)
{
	// Offsets: 10 units to the right (south, for a shooter facing east) and 4 up; the beam of
	// trail actors starts there and ends at the east wall.
	struct Case { int flags; double z; };
	const Case cases[] = { { 0, 36 + 4 }, { RAF_CENTERZ, 28 + 4 } };
	for (const Case &c : cases)
	{
		P_RailAttack(shooter, 0, 10, 4 * FRACUNIT, -1, -1, 0, c.flags | RAF_SILENT, Class("TestPuff"), 0, 0,
			2048 * FRACUNIT, 0, 30, 1, Class("TrailBit"));
		std::vector<AActor *> bits = All("TrailBit");
		ASSERT_EQ(bits.size(), 30u) << c.flags;	// 924 units, one every 30
		EXPECT_NEAR(ToUnits(bits[0]->X()), 100, 0.01);
		EXPECT_NEAR(ToUnits(bits[0]->Y()), 118, 0.01);
		EXPECT_NEAR(ToUnits(bits[0]->Z()), c.z, 0.01) << c.flags;
		for (AActor *b : bits) b->Destroy();
	}
}

TEST_F(Hitscans, ARailWithoutAPuffClassDoesNothing)
{
	// The default puff is data; without it no rail is fired rather than one with no puff.
	AActor *target = room->Place("Target", 640, 128);
	if (Class("BulletPuff") == nullptr)
	{
		P_RailAttack(shooter, 20, 0);
		EXPECT_EQ(target->health, 1000);
	}
}

TEST_F(Hitscans, RailsPassLinesThatOnlyBlockHitscans)
{
	AActor *target = room->Place("Target", 640, 128);
	GridLineBetween(1, 2)->flags |= ML_BLOCKHITSCAN;
	P_RailAttack(shooter, 20, 0, 0, -1, -1, 0, 0, Class("TestPuff"));
	EXPECT_EQ(target->health, 980);
	P_LineAttack(shooter, 0, 2048 * FRACUNIT, 0, 20, NAME_None, Class("TestPuff"));
	EXPECT_EQ(target->health, 980);
}

TEST_F(Hitscans, TrailActorsAlongTheBeam)
{
	// 300 units: 100 steps; sparsity 10 puts an actor every 10 units, 30 of them.
	P_DrawRailTrail(shooter, DVector3(0, 128, 32), DVector3(300, 128, 32), -1, -1, 0, 1, Class("TrailBit"), ANGLE_90,
		0, 10);
	std::vector<AActor *> bits = All("TrailBit");
	ASSERT_EQ(bits.size(), 30u);
	for (size_t i = 0; i < bits.size(); i++)
	{
		EXPECT_NEAR(ToUnits(bits[i]->X()), 10.0 * i, 0.01);
		EXPECT_EQ(bits[i]->angle, angle_t(ANGLE_90));
	}
	// Under 3 units there is no step at all; a sparsity below 1 becomes 32.
	for (AActor *b : bits) b->Destroy();
	P_DrawRailTrail(shooter, DVector3(0, 128, 32), DVector3(2.5, 128, 32), -1, -1, 0, 1, Class("TrailBit"));
	EXPECT_EQ(Count("TrailBit"), 0);
	// A sparsity that is no number at all counts as below 1.
	for (double sparsity : { 0.0, -4.0, nan("") })
	{
		P_DrawRailTrail(shooter, DVector3(0, 128, 32), DVector3(320, 128, 32), -1, -1, 0, 1, Class("TrailBit"), 0, 0,
			sparsity);
		std::vector<AActor *> made = All("TrailBit");
		EXPECT_EQ(made.size(), 9u) << sparsity;	// 106 steps * 3 / 32
		for (AActor *b : made) b->Destroy();
	}
}

TEST_F(Hitscans, TrailActorsWanderNoFartherThanAllowed)
{
	P_DrawRailTrail(shooter, DVector3(0, 128, 32), DVector3(600, 128, 32), -1, -1, 2.0, 1, Class("TrailBit"), 0, 0, 5);
	std::vector<AActor *> bits = All("TrailBit");
	ASSERT_EQ(bits.size(), 120u);
	bool wandered = false;
	for (AActor *b : bits)
	{
		EXPECT_LE(fabs(ToUnits(b->Y()) - 128), 2.0);
		EXPECT_LE(fabs(ToUnits(b->Z()) - 32), 2.0);
		wandered |= b->Y() != 128 * FRACUNIT;
	}
	EXPECT_TRUE(wandered);
}

TEST_F(Hitscans, SettingsAreReachableFromTheConsole)
{
	struct Case { const char *command; const char *name; const char *value; };
	const Case cases[] = {
		{ "sv_smartaim 2", "sv_smartaim", "2" },
		{ "cl_doautoaim 1", "cl_doautoaim", "true" },
		{ "cl_bloodsplats 0", "cl_bloodsplats", "false" },
		{ "r_rail_smartspiral 1", "r_rail_smartspiral", "true" },
		{ "r_rail_spiralsparsity 3", "r_rail_spiralsparsity", "3" },
		{ "r_rail_trailsparsity 0", "r_rail_trailsparsity", "0" },
	};
	for (const Case &c : cases)
	{
		C_DoCommand(c.command);
		std::string printed = CaptureConsole([&] { C_DoCommand(c.name); });
		EXPECT_NE(printed.find(c.value), std::string::npos) << c.command << ": " << printed;
	}
	C_DoCommand("cl_bloodsplats 1");
	C_DoCommand("r_rail_smartspiral 0");
	C_DoCommand("r_rail_spiralsparsity 1");
	C_DoCommand("r_rail_trailsparsity 1");
}

}
