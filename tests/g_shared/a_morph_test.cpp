// Morphing a player and a monster and undoing it: the stored body, the inventory moving across,
// armour and weapons, refusals, blocked undos, death undos and the morph power-up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_artifacts.h"
#include "a_morph.h"
#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "p_pspr.h"

using namespace testsupport;

namespace
{

// The sizes and health values are chosen to tell the forms apart: Hero is 56 high with 100 health,
// Chick 24 with 30, Giant 80 with 200. Chick's radius of 8 against Hero's 16 lets it stand where
// the real body does not fit. Changing any of these also changes the numbers the tests expect.
const char *const Defs =
	"actor Hero : PlayerPawn { radius 16 height 56 health 100 player.maxhealth 100 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor Beak : Weapon { +WEAPON.AMMO_OPTIONAL states {\n Ready:\n  BEAK A 1\n  loop\n Select:\n  BEAK A 1\n  loop\n"
	" Deselect:\n  BEAK A 1\n  loop\n Fire:\n  BEAK A 4\n  goto Ready\n }\n}\n"
	"actor Chick : PlayerPawn { radius 8 height 24 health 30 player.morphweapon \"Beak\" states {\n Spawn:\n  CHKN A -1\n  stop\n }\n}\n"
	"actor Staff : Weapon { +WEAPON.AMMO_OPTIONAL states {\n Ready:\n  STFF A 1\n  loop\n Select:\n  STFF A 1\n  loop\n"
	" Deselect:\n  STFF A 1\n  loop\n Fire:\n  STFF A 4\n  goto Ready\n }\n}\n"
	"actor Green : BasicArmorPickup { armor.savepercent 33 armor.saveamount 100 }\n"
	"actor Trinket : Inventory { inventory.maxamount 5 }\n"
	"actor Imp { +ISMONSTER +SOLID +SHOOTABLE radius 20 height 56 health 60 states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n"
	"actor Boss : Imp { +BOSSDEATH }\n"
	"actor Statue { +SOLID radius 20 height 56 states {\n Spawn:\n  STAT A -1\n  stop\n }\n}\n"
	"actor Pig : MorphedMonster { radius 12 height 22 health 25 states {\n Spawn:\n  PIGY A -1\n  stop\n }\n}\n"
	"actor NotAMorph { +ISMONSTER states {\n Spawn:\n  NOPE A -1\n  stop\n }\n}\n"
	"actor Giant : PlayerPawn { radius 16 height 80 health 200 player.viewheight 70 states {\n Spawn:\n  GIAN A -1\n  stop\n }\n}\n"
	"actor ChickenPower : PowerMorph { powermorph.playerclass \"Chick\" powerup.duration 100 }\n"
	"actor SuperChick : Chick { +PLAYERPAWN.CANSUPERMORPH }\n"
	"actor PigBolt : MorphProjectile { morphprojectile.monsterclass \"Pig\" morphprojectile.playerclass \"Chick\" morphprojectile.duration -10 }\n";

// Starts each test with one living Hero in player slot 0. The tests drive the morph functions
// directly and never run the game loop, so timers and level.time move only when a test sets them.
class Morphs : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		// A fatal failure inside LoadRoom returns only from LoadRoom, so this wrapper is needed to
		// stop SetUp before it uses a room that did not load.
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Defs }, RoomGrid(3, 3, 256)));
		level.time = level.maptime = 0;
		// The player slots are globals shared by all tests, so every one is cleared and only slot
		// 0 is put back in the game.
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		playeringame[0] = true;
		consoleplayer = 0;
		player = &players[0];
		body = static_cast<APlayerPawn *>(room->Place("Hero", 384, 384));
		// Pawn and player must point at each other, as morphing swaps both links.
		body->player = player;
		player->mo = body;
		player->health = body->health = 100;
		player->nextWeapon = WP_NOCHANGE;
		player->camera = body;
	}
	void TearDown() override
	{
		// The slots still point at this test's actors, so they are cleared before the base class
		// takes the room down.
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		PlayRoomTest::TearDown();
	}

	player_t *player = nullptr;
	// The real body. It stays valid while the player is morphed, because the morph stores it
	// instead of destroying it; player->mo is the body in use at the moment.
	APlayerPawn *body = nullptr;
};

TEST_F(Morphs, APlayerMorphsWithItsInventoryAndComesBack)
{
	AWeapon *staff = static_cast<AWeapon *>(body->GiveInventoryType(Class("Staff")));
	ASSERT_NE(staff, nullptr);
	// Put in hand directly, so that the morph has a weapon to remember as premorphWeapon.
	player->heldWeapon = staff;
	body->GiveInventoryType(Class("Trinket"));
	// The pickup may be used up on being given and leave its armour in an ABasicArmor item, so
	// either result counts.
	ASSERT_TRUE(body->GiveInventoryType(Class("Green")) != nullptr || body->FindInventory(RUNTIME_CLASS(ABasicArmor)) != nullptr);

	// A duration of 0 asks for the default, 1400 tics, which is 40 seconds at 35 tics a second.
	ASSERT_TRUE(P_MorphPlayer(player, player, Class("Chick"), 0, 0));
	APlayerPawn *chick = player->mo;
	ASSERT_NE(chick, body);
	EXPECT_EQ(chick->GetClass(), Class("Chick"));
	EXPECT_EQ(chick->tracer, body) << "the real body is stored inside";
	EXPECT_TRUE(body->flags & MF_HIDDENBYMORPH);
	EXPECT_TRUE(body->renderflags & RF_INVISIBLE);
	EXPECT_FALSE(body->flags & MF_SOLID);
	// Only one body may belong to the player at a time, so the stored one loses its link until the
	// undo.
	EXPECT_EQ(body->player, nullptr);
	EXPECT_EQ(player->morphTimer, 1400) << "the default duration";
	EXPECT_EQ(player->health, 30);
	EXPECT_EQ(player->camera, chick);
	EXPECT_NE(chick->FindInventory(Class("Trinket")), nullptr) << "the inventory moved across";
	EXPECT_EQ(body->Inventory, nullptr);
	ABasicArmor *armor = static_cast<ABasicArmor *>(chick->FindInventory(RUNTIME_CLASS(ABasicArmor)));
	// The armour item may stay in the inventory as long as it is empty.
	EXPECT_TRUE(armor == nullptr || armor->Amount == 0) << "armour is lost";
	ASSERT_NE(player->heldWeapon, nullptr);
	EXPECT_EQ(player->heldWeapon->GetClass(), Class("Beak"));
	EXPECT_TRUE(player->heldWeapon->IsMorphWeapon);
	EXPECT_EQ(player->premorphWeapon, staff);
	// The stored body takes nothing.
	AInventory *loose = static_cast<AInventory *>(room->Place("Trinket", 64, 64));
	EXPECT_FALSE(loose->CallTryPickup(body));

	// Morphing again fails; then the time runs out.
	EXPECT_FALSE(P_MorphPlayer(player, player, Class("Chick"), 0, 0));
	// The last argument is the force flag. Unforced, the undo succeeds only because nothing stands
	// in the real body's way.
	ASSERT_TRUE(P_UndoPlayerMorph(player, player, MORPH_UNDOBYTIMEOUT, false));
	EXPECT_EQ(player->mo, body);
	EXPECT_EQ(body->player, player);
	EXPECT_FALSE(body->renderflags & RF_INVISIBLE);
	EXPECT_TRUE(body->flags & MF_SOLID);
	EXPECT_EQ(player->morphTimer, 0);
	EXPECT_EQ(player->health, 100);
	EXPECT_NE(body->FindInventory(Class("Trinket")), nullptr);
	EXPECT_EQ(body->FindInventory(Class("Beak")), nullptr) << "the morph weapon went";
	EXPECT_EQ(player->heldWeapon, staff);
	// The chick is only marked for destruction here, so its flags can still be read.
	EXPECT_TRUE(chick->ObjectFlags & OF_EuthanizeMe);
}

// A morph that takes only its own weapon with it leaves a weapon of the same class that the player
// already owned: the morph found it rather than brought it.
TEST_F(Morphs, AnOwnedMorphWeaponStaysAfterTheMorph)
{
	// The unowned case has to come first: it ends with no Beak in the inventory, while the owned
	// case leaves one behind that the other case would then find.
	for (bool owned : { false, true })
	{
		SCOPED_TRACE(owned);
		if (owned)
		{
			body->GiveInventoryType(Class("Beak"));
		}
		ASSERT_TRUE(P_MorphPlayer(player, player, Class("Chick"), 0, MORPH_LOSEACTUALWEAPON));
		ASSERT_NE(player->heldWeapon, nullptr);
		EXPECT_EQ(player->heldWeapon->IsMorphWeapon, !owned);
		ASSERT_TRUE(P_UndoPlayerMorph(player, player, MORPH_UNDOBYTIMEOUT, false));
		EXPECT_EQ(body->FindInventory(Class("Beak")) != nullptr, owned);
	}
}

// A taller form raises the view smoothly from where it was, unless the view is already moving.
TEST_F(Morphs, ATallerFormRaisesTheViewTowardsItsEyes)
{
	// The first pass has no view movement under way; the second has one of 3 units a tic, which
	// the morph must leave as it is.
	for (fixed_t pending : { 0, 3 * FRACUNIT })
	{
		SCOPED_TRACE(pending);
		player->viewHeight = body->ViewHeight;
		player->viewHeightDelta = pending;
		ASSERT_TRUE(P_MorphPlayer(player, player, Class("Giant"), 0, 0));
		// An eighth of the difference in eye height is added each tic: a form with eyes 29 units
		// higher would give 3.625 units.
		fixed_t expected = pending != 0 ? pending : (player->mo->ViewHeight - body->ViewHeight) >> 3;
		EXPECT_GT(player->mo->ViewHeight, body->ViewHeight);
		EXPECT_EQ(player->viewHeightDelta, expected);
		ASSERT_TRUE(P_UndoPlayerMorph(player, player, MORPH_UNDOBYTIMEOUT, true));
	}
}

// Each row: who casts, whether the body is invulnerable, the style, and whether the morph works.
struct InvulCase { const char *what; bool self; bool invulnerable; int style; bool morphs; };

TEST_F(Morphs, InvulnerablePlayersMorphOnlyThemselvesWithTheRightStyle)
{
	const InvulCase cases[] = {
		{ "not invulnerable", false, false, 0, true },
		{ "cast by another", false, true, MORPH_WHENINVULNERABLE, false },
		{ "self without the style", true, true, 0, false },
		{ "self with the style", true, true, MORPH_WHENINVULNERABLE, true },
	};
	for (const InvulCase &c : cases)
	{
		SCOPED_TRACE(c.what);
		// A player who is already morphed is refused, so the morph left by an earlier row is
		// undone first, by force.
		if (player->morphTimer != 0)
		{
			ASSERT_TRUE(P_UndoPlayerMorph(player, player, 0, true));
		}
		if (c.invulnerable) player->mo->flags2 |= MF2_INVULNERABLE;
		else player->mo->flags2 &= ~MF2_INVULNERABLE;
		// A null source stands for a morph cast by someone other than the player.
		EXPECT_EQ(P_MorphPlayer(c.self ? player : nullptr, player, Class("Chick"), 0, c.style), c.morphs);
		EXPECT_EQ(player->morphTimer != 0, c.morphs);
	}
}

// No room for the real body: the undo fails and is tried again 70 tics later; forced, it works.
TEST_F(Morphs, ABlockedUndoWaitsUnlessForced)
{
	ASSERT_TRUE(P_MorphPlayer(player, player, Class("Chick"), 0, 0));
	APlayerPawn *chick = player->mo;
	// At 30 units the statue, radius 20, clears the chick (20 + 8 = 28) but overlaps the Hero (20
	// + 16 = 36), so only the return to the real body is blocked.
	room->Place("Statue", 384 + 30, 384);
	EXPECT_FALSE(P_UndoPlayerMorph(player, player, MORPH_UNDOBYTIMEOUT, false));
	EXPECT_EQ(player->mo, chick);
	EXPECT_EQ(player->morphTimer, 70);
	// The failed attempt must leave the chick solid, or it could be walked through until the next
	// try.
	EXPECT_TRUE(chick->flags & MF_SOLID);
	EXPECT_TRUE(P_UndoPlayerMorph(player, player, MORPH_UNDOBYTIMEOUT, true));
	EXPECT_EQ(player->mo, body);
}

TEST_F(Morphs, DeathUndoesTheMorphWhenTheStyleSaysSo)
{
	ASSERT_TRUE(P_MorphPlayer(player, player, Class("Chick"), 0, MORPH_UNDOBYDEATH | MORPH_UNDOBYDEATHSAVES));
	APlayerPawn *chick = player->mo;
	// The state after a fatal hit: both the player's and the pawn's health are at zero.
	player->health = chick->health = 0;
	AActor *real = nullptr;
	int style = 0, health = 0;
	ASSERT_TRUE(P_MorphedDeath(chick, &real, &style, &health));
	EXPECT_EQ(real, body);
	EXPECT_TRUE(style & MORPH_UNDOBYDEATH);
	EXPECT_EQ(player->mo, body);
	EXPECT_EQ(player->health, 100) << "saved: full health";
	// A plain actor is no morph.
	AActor *imp = room->Place("Imp", 128, 128);
	EXPECT_FALSE(P_MorphedDeath(imp, &real, &style, &health));
}

TEST_F(Morphs, AMonsterMorphsAndComesBackWhenItsTimeIsUp)
{
	AActor *imp = room->Place("Imp", 128, 128);
	// The tid has to be set before AddToHash, which files the actor under it.
	imp->tid = 7;
	imp->AddToHash();
	imp->special = 80;
	EXPECT_FALSE(P_MorphMonster(imp, Class("NotAMorph"))) << "only morphed-monster classes";
	EXPECT_FALSE(P_MorphMonster(room->Place("Statue", 600, 600), Class("Pig"))) << "a decoration cannot be morphed";
	ASSERT_TRUE(P_MorphMonster(imp, Class("Pig"), 100));
	AMorphedMonster *pig = nullptr;
	// Runs at most once and takes the first actor with tid 7. That must now be the pig, since the
	// morph hands over the tid and clears the imp's.
	for (AActor *a = FActorIterator(7).Next(); a != nullptr; a = nullptr)
	{
		pig = static_cast<AMorphedMonster *>(a);
	}
	ASSERT_NE(pig, nullptr);
	EXPECT_TRUE(pig->IsKindOf(Class("Pig")));
	EXPECT_EQ(pig->UnmorphedMe, imp);
	EXPECT_EQ(pig->special, 80);
	EXPECT_EQ(imp->tid, 0);
	EXPECT_TRUE(imp->flags & MF_HIDDENBYMORPH);
	EXPECT_GE(pig->UnmorphTime, 100);
	// Up to 255 random tics come on top of the duration, so only a range can be checked.
	EXPECT_LE(pig->UnmorphTime, 100 + 255);

	// The pig wandered off: the imp comes back where the pig stands, drawn there from the first frame.
	pig->SetOrigin(200 * FRACUNIT, 160 * FRACUNIT, pig->z);
	// UnmorphTime is a point on the level's clock, not a countdown, so moving the clock there
	// makes the morph due.
	level.time = pig->UnmorphTime;
	EXPECT_TRUE(P_UpdateMorphedMonster(pig));
	EXPECT_EQ(imp->x, 200 * FRACUNIT);
	EXPECT_EQ(imp->y, 160 * FRACUNIT);
	// Fraction 0 gives the position at the start of the tic. Had the old one been kept, the imp
	// would be seen sliding in from 128, 128.
	fixedvec3 drawn = imp->InterpolatedPosition(0);
	EXPECT_EQ(drawn.x, imp->x);
	EXPECT_EQ(drawn.y, imp->y);
	EXPECT_EQ(imp->tid, 7);
	EXPECT_EQ(imp->special, 80);
	EXPECT_EQ(imp->health, 60);
	EXPECT_FALSE(imp->renderflags & RF_INVISIBLE);
	EXPECT_TRUE(pig->ObjectFlags & OF_EuthanizeMe);
}

// Morphing again into the same form powers it up, once, and only after its first second.
TEST_F(Morphs, ASuperMorphPowersUpOnceAfterASecond)
{
	ASSERT_TRUE(P_MorphPlayer(player, player, Class("SuperChick"), 0, 0));
	APlayerPawn *chick = player->mo;
	// The power-up needs more than 35 tics to have passed: 1365 left is still too early, 1364 is
	// enough. The repeated last value checks that a second try adds nothing.
	const int timers[] = { 1400, 1400 - 35, 1400 - 36, 1400 - 36 };
	const bool powered[] = { false, false, true, true };
	for (int i = 0; i < 4; ++i)
	{
		player->morphTimer = timers[i];
		// The call returns false even when it grants the power, because no new morph takes place.
		EXPECT_FALSE(P_MorphPlayer(player, player, Class("SuperChick"), 0, 0)) << i;
		EXPECT_EQ(chick->FindInventory(RUNTIME_CLASS(APowerWeaponLevel2), true) != nullptr, powered[i]) << i;
	}
	// FindInventory would not show a duplicate, so the whole chain is counted.
	int count = 0;
	for (AInventory *item = chick->Inventory; item != nullptr; item = item->Inventory)
	{
		count += item->IsKindOf(RUNTIME_CLASS(APowerWeaponLevel2));
	}
	EXPECT_EQ(count, 1);
	ASSERT_TRUE(P_UndoPlayerMorph(player, player, MORPH_UNDOBYTIMEOUT, false));
	EXPECT_EQ(body->FindInventory(RUNTIME_CLASS(APowerWeaponLevel2), true), nullptr) << "the power stays with the form";
}

// A morph bolt's duration in seconds; a boss killed in its morphed form still ends what its death
// ends, and its form stays.
TEST_F(Morphs, AMorphBoltCountsSecondsAndAMorphedBossStillDies)
{
	AMorphProjectile *bolt = static_cast<AMorphProjectile *>(Spawn(Class("PigBolt"), 0, 0, 0, NO_REPLACE));
	// A negative duration is in seconds: -10 becomes 10 * 35 = 350 tics.
	EXPECT_EQ(bolt->Duration, 350);
	// A clock that is not at zero shows that the end time is counted from now.
	level.time = 1000;
	AActor *boss = room->Place("Boss", 128, 128);
	EXPECT_EQ(bolt->DoSpecialDamage(boss, 10, NAME_None), -1) << "the bolt does no damage";
	ASSERT_TRUE(boss->flags & MF_HIDDENBYMORPH);
	AMorphedMonster *pig = nullptr;
	TThinkerIterator<AMorphedMonster> it;
	// The boss has no tid to search by, so its pig is found through the body it stores.
	for (AMorphedMonster *m; (m = it.Next()) != nullptr; )
	{
		if (m->UnmorphedMe == boss) pig = m;
	}
	ASSERT_NE(pig, nullptr);
	EXPECT_GE(pig->UnmorphTime, 1000 + 350);
	EXPECT_LE(pig->UnmorphTime, 1000 + 350 + 255);

	AActor *real = nullptr;
	int style = 0, health = 0;
	// False means that no real body came back, yet the call has set the boss's health to 0 and
	// pinned the form.
	EXPECT_FALSE(P_MorphedDeath(pig, &real, &style, &health));
	EXPECT_EQ(boss->health, 0);
	EXPECT_TRUE(pig->flags3 & MF3_STAYMORPHED);
	level.time = pig->UnmorphTime;
	EXPECT_FALSE(P_UpdateMorphedMonster(pig)) << "the form stays";

	EXPECT_EQ(bolt->DoSpecialDamage(body, 10, NAME_None), -1);
	EXPECT_EQ(player->mo->GetClass(), Class("Chick"));
	// A player's timer counts down and gets no random extra, so it is exactly 350.
	EXPECT_EQ(player->morphTimer, 350);
	bolt->Destroy();
}

// Each row: which pig each of three pigs stores (-1: a plain imp). A savegame can link the stored
// bodies in a ring; destroying the first pig must still end, and take every body with it.
struct ChainCase { const char *what; int stores[3]; };
// In the last row pig 0 leads to 1, 1 to 2 and 2 back to 1, so the ring never returns to the pig
// being destroyed and the plain imp is not stored at all.
static const ChainCase chainCases[] = {
	{ "a plain chain", { 1, 2, -1 } },
	{ "a pig storing itself", { 0, -1, -1 } },
	{ "two pigs storing each other", { 1, 0, -1 } },
	{ "a ring behind the first pig", { 1, 2, 1 } },
};

TEST_F(Morphs, DestroyingAMorphEndsEvenWhenItsStoredBodiesComeRound)
{
	for (const ChainCase &c : chainCases)
	{
		AMorphedMonster *pigs[3];
		for (int i = 0; i < 3; ++i)
		{
			pigs[i] = static_cast<AMorphedMonster *>(room->Place("Pig", 128 + 64 * i, 600));
		}
		AActor *imp = room->Place("Imp", 400, 600);
		for (int i = 0; i < 3; ++i)
		{
			pigs[i]->UnmorphedMe = c.stores[i] >= 0 ? static_cast<AActor *>(pigs[c.stores[i]]) : imp;
		}
		pigs[0]->Destroy();
		for (int i = 0; i < 3; ++i)
		{
			// Only the pigs reachable from the first one go with it.
			bool reached = false;
			// Follows the table from pig 0. Three steps are enough to visit three pigs and also
			// end the walk in a ring: with { 1, 0, -1 } it goes 0, 1, 0 and never meets pig 2.
			for (int p = 0, steps = 0; p >= 0 && steps < 3 && !reached; p = c.stores[p], ++steps)
			{
				reached = p == i;
			}
			EXPECT_EQ(!!(pigs[i]->ObjectFlags & OF_EuthanizeMe), reached) << c.what << ", pig " << i;
			if (!reached)
			{
				// Unlinked first, so that destroying this leftover pig does not take the shared
				// imp along.
				pigs[i]->UnmorphedMe = nullptr;
				pigs[i]->Destroy();
			}
		}
		// Only the plain chain reaches the imp; in the other rows it survives and must go before
		// the next row places its actors on the same spots.
		if (!(imp->ObjectFlags & OF_EuthanizeMe))
		{
			imp->Destroy();
		}
	}
}

// The morph power-up morphs its taker, and its end undoes the morph.
TEST_F(Morphs, TheMorphPowerup)
{
	APowerup *power = static_cast<APowerup *>(Spawn(Class("ChickenPower"), 0, 0, 0, NO_REPLACE));
	AActor *taker = nullptr;
	// The pickup itself replaces the player's body, so the new owner is reported through taker;
	// body is by then the stored one.
	ASSERT_TRUE(power->CallTryPickup(body, &taker));
	EXPECT_EQ(player->mo->GetClass(), Class("Chick"));
	EXPECT_EQ(taker, player->mo) << "the power-up moved to the new body";
	EXPECT_EQ(power->Owner, player->mo);
	power->Destroy();
	EXPECT_EQ(player->mo, body);
	EXPECT_EQ(player->morphTimer, 0);
}

}
