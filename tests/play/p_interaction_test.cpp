// Friends, teams and hostility by game mode, and the targets a seeker may choose.

#include <gtest/gtest.h>

#include <memory>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "actor.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_player.h"
#include "dthinker.h"
#include "g_game.h"
#include "m_random.h"
#include "tables.h"

using namespace testsupport;

EXTERN_CVAR(Bool, teamplay);

class Interaction : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({
			"actor Grunt { +ISMONSTER +SHOOTABLE health 10 height 56 radius 16 states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n"
			"actor BigGrunt : Grunt {}\n"
			"actor Prop { +SHOOTABLE }\n"
			"actor PropMonster : Prop { +ISMONSTER }\n"
			"actor Seeker { +MISSILE +SEEKERMISSILE +SCREENSEEKER +NOGRAVITY }\n" }, RoomGrid(2, 2, 256)));
		for (int i = 0; i < 4; i++)
		{
			players[i].mo = static_cast<APlayerPawn *>(Make("PlayerPawn", 40 + 40 * i, 40));
			players[i].mo->player = &players[i];
		}
	}
	void TearDown() override
	{
		for (int i = 0; i < 4; i++)
		{
			players[i].mo = nullptr;
			players[i].userinfo.Team = 255;
		}
		deathmatch = 0;
		teamplay = false;
		PlayRoomTest::TearDown();
	}
	AActor *Make(const char *cls, int x = 128, int y = 128)
	{
		return AActor::StaticSpawn(Class(cls), x * FRACUNIT, y * FRACUNIT, 0, NO_REPLACE);
	}
	AActor *FriendOf(int player)
	{
		AActor *a = Make("Grunt");
		a->flags |= MF_FRIENDLY;
		a->FriendPlayer = BYTE(player + 1);
		return a;
	}
};

TEST_F(Interaction, TeammatesByGameMode)
{
	struct Case { int dm; bool tp; int team0, team1; bool mates; };
	const Case cases[] = {
		{ 0, true, 1, 2, true },		// cooperative: everyone
		{ 1, false, 1, 1, false },		// plain deathmatch: nobody
		{ 1, true, 1, 1, true },
		{ 1, true, 1, 2, false },
		{ 1, true, 255, 255, false },	// no team is no team
	};
	for (const Case &c : cases)
	{
		deathmatch = c.dm;
		teamplay = c.tp;
		players[0].userinfo.Team = c.team0;
		players[1].userinfo.Team = c.team1;
		EXPECT_EQ(players[0].mo->IsTeammate(players[1].mo), c.mates) << c.dm << c.tp << c.team0 << c.team1;
	}
	// A friendly monster without a team of its own takes its player's.
	players[2].userinfo.Team = 3;
	AActor *pet = FriendOf(2);
	pet->DesignatedTeam = 255;
	EXPECT_EQ(pet->GetTeam(), 3);
}

TEST_F(Interaction, FriendsAndHostility)
{
	AActor *pet0 = FriendOf(0), *pet1 = FriendOf(1);
	AActor *wild = Make("Grunt"), *wild2 = Make("Grunt");
	struct Case { int dm; bool friends, hostile; };
	const Case cases[] = { { 0, true, false }, { 1, false, true } };
	for (const Case &c : cases)
	{
		deathmatch = c.dm;
		EXPECT_EQ(pet0->IsFriend(pet1), c.friends) << c.dm;
		EXPECT_EQ(pet0->IsHostile(pet1), c.hostile) << c.dm;
		EXPECT_TRUE(pet0->IsHostile(wild));
		EXPECT_FALSE(wild->IsHostile(wild2));
		EXPECT_FALSE(wild->IsFriend(wild2));
	}
	// In deathmatch, pets of teammates are friends.
	deathmatch = 1;
	teamplay = true;
	players[0].userinfo.Team = players[1].userinfo.Team = 4;
	EXPECT_TRUE(pet0->IsFriend(pet1));
	EXPECT_FALSE(pet0->IsHostile(pet1));
	// A pet of no team whose player has no body is judged without the teammate rule.
	players[1].mo = nullptr;
	players[1].userinfo.Team = 255;
	EXPECT_FALSE(pet0->IsFriend(pet1));
}

TEST_F(Interaction, SpeciesClimbsMonsterAncestors)
{
	struct Case { const char *cls; const char *species; };
	const Case cases[] = { { "BigGrunt", "Grunt" }, { "PropMonster", "PropMonster" }, { "Prop", "Prop" } };
	for (const Case &c : cases)
	{
		AActor *a = Make(c.cls);
		ASSERT_EQ(a->Species, NAME_None) << c.cls;
		EXPECT_EQ(a->GetSpecies(), FName(c.species)) << c.cls;
		// The answer is kept in the actor.
		EXPECT_EQ(a->Species, FName(c.species)) << c.cls;
	}
	// A species already given is answered as it stands.
	AActor *named = Make("BigGrunt");
	named->Species = FName("Imps");
	EXPECT_EQ(named->GetSpecies(), FName("Imps"));
}

TEST_F(Interaction, ScreenSeekersLookWhereTheirOwnerFaces)
{
	AActor *owner = players[0].mo;
	owner->SetXYZ(128 * FRACUNIT, 128 * FRACUNIT, 0);
	owner->angle = 0;
	AActor *seeker = Make("Seeker", 130, 128);
	seeker->target = owner;
	struct Case { double degrees; bool ok; };
	const Case cases[] = { { 0, true }, { 40, true }, { -40, true }, { 45, false }, { -45, false } };
	for (const Case &c : cases)
	{
		double rad = c.degrees * M_PI / 180;
		AActor *victim = Make("Grunt", int(128 + 200 * cos(rad)), int(128 + 200 * sin(rad)));
		EXPECT_EQ(seeker->IsOkayToAttack(victim), c.ok) << c.degrees;
		victim->Destroy();
	}
	// Never the owner, nor something that is not a monster or a player.
	EXPECT_FALSE(seeker->IsOkayToAttack(owner));
	EXPECT_FALSE(seeker->IsOkayToAttack(Make("Prop", 300, 128)));
}
