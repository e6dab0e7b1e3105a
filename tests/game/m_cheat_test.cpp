// Cheat effects on a player with a body in a room: the flags each kind toggles, the healing of god
// mode, the announcement on every node, the power-up switch and the suicide a thinker carries out.

#include <gtest/gtest.h>

#include <stdint.h>
#include <memory>
#include <string>

#include "a_pickups.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "m_cheat.h"
#include "gstrings.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playerroom.h"

#include "a_sigil.h"
#include "d_tkrpatch.h"

using namespace testsupport;

namespace
{

// Items the gift cheats name, with the look the cheats test for.
const char Items[] =
	"actor TestClip : Ammo { inventory.maxamount 200 }\n"
	"actor TestWeapon : Weapon { states {\n Ready:\n  TNT1 A 1\n  loop\n Select:\n  TNT1 A 1\n  loop\n"
	" Deselect:\n  TNT1 A 1\n  loop\n Fire:\n  TNT1 A 1\n  goto Ready\n Spawn:\n  TNT1 A -1\n  stop\n } }\n"
	"actor TestFist : TestWeapon { +WEAPON.WIMPY_WEAPON }\n"
	"actor TestWimpyGun : TestWeapon { +WEAPON.WIMPY_WEAPON weapon.ammotype \"TestClip\" }\n"
	"actor Chainsaw : TestWeapon { }\n"
	"actor TestWand : TestWeapon { weapon.sisterweapon \"TestWandPowered\" }\n"
	"actor TestSecretGun : TestWeapon { +WEAPON.CHEATNOTWEAPON }\n"
	"actor TestWandPowered : TestWeapon { +WEAPON.POWERED_UP weapon.sisterweapon \"TestWand\" }\n"
	"actor PowerInvisibility : Powerup { powerup.duration 100 }\n";

class CheatTest : public testing::Test
{
protected:
	void SetUp() override
	{
		gamestate = GS_LEVEL;
		consoleplayer = 0;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = i < 2;
		}
		players[1].userinfo.Name = "Other";
		room = std::make_unique<PlayerRoom>(ResourcesPath(), nullptr, Items);
		ASSERT_TRUE(room->ok) << room->error;
	}
	void TearDown() override
	{
		room.reset();
		playeringame[0] = playeringame[1] = false;
		level.flags2 &= ~LEVEL2_ALLMAP;
		gamestate = GS_STARTUP;
	}
	std::string Cheat(int player, int kind)
	{
		return CaptureConsole([&] { cht_DoCheat(&players[player], kind); });
	}
	std::unique_ptr<PlayerRoom> room;
};

}

// The flag cheats switch their bit on and then off again, each time saying so.
TEST_F(CheatTest, FlagCheatsToggle)
{
	struct Case
	{
		int kind;
		int flag;
	};
	const Case cases[] = {
		{ CHEAT_GOD, CF_GODMODE }, { CHEAT_GOD2, CF_GODMODE2 }, { CHEAT_NOCLIP, CF_NOCLIP },
		{ CHEAT_NOTARGET, CF_NOTARGET }, { CHEAT_CHASECAM, CF_CHASECAM }, { CHEAT_FRIGHTENING, CF_FRIGHTENING },
		{ CHEAT_LEADBOOTS, CF_NOMOMENTUM }, { CHEAT_BUDDHA, CF_BUDDHA }, { CHEAT_BUDDHA2, CF_BUDDHA2 },
		{ CHEAT_NOCLIP2, CF_NOCLIP2 | CF_NOCLIP },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.kind);
		std::string on = Cheat(0, c.kind);
		EXPECT_EQ(players[0].cheatFlags & c.flag, c.flag);
		std::string off = Cheat(0, c.kind);
		EXPECT_EQ(players[0].cheatFlags & c.flag, 0);
		EXPECT_FALSE(on.empty());
		EXPECT_FALSE(off.empty());
		EXPECT_NE(on, off);
	}
}

// God mode with healing heals only when it switches on; switched off it only switches off.
TEST_F(CheatTest, GodModeWithHealingHealsOnlyWhenSwitchingOn)
{
	players[0].mo->health = players[0].health = 5;
	Cheat(0, CHEAT_GOD_HEAL);
	EXPECT_TRUE(players[0].cheatFlags & CF_GODMODE);
	EXPECT_EQ(players[0].health, tkr.GodModeHealth);
	EXPECT_EQ(players[0].mo->health, tkr.GodModeHealth);
	players[0].mo->health = players[0].health = 7;
	Cheat(0, CHEAT_GOD_HEAL);
	EXPECT_FALSE(players[0].cheatFlags & CF_GODMODE);
	EXPECT_EQ(players[0].health, 7);
}

// A binary-table patch's god-mode health and blue armour class are what the god and armour cheats
// give.
TEST_F(CheatTest, GodHealthAndArmourGiftFollowThePatchSettings)
{
	const TkrValues saved = tkr;
	tkr.GodModeHealth = 150;
	tkr.BlueArmorClass = 3;
	players[0].mo->health = players[0].health = 5;
	Cheat(0, CHEAT_GOD_HEAL);
	EXPECT_EQ(players[0].health, 150);
	EXPECT_EQ(players[0].mo->health, 150);
	cht_Give(&players[0], "armor", 0);
	AInventory *armor = players[0].mo->FindInventory(RUNTIME_CLASS(ABasicArmor));
	ASSERT_NE(armor, nullptr);
	EXPECT_EQ(armor->Amount, 300);
	tkr = saved;
}

// The weapons gift gives the weapons of the player's slots, also one whose frames a binary-table
// patch touched (its pickup is replaced by one that picks the item by sprite), but not one that an
// add-on replaced.
TEST_F(CheatTest, WeaponsGiftIncludesWeaponsAPatchTouched)
{
	const PClass *chainsaw = PClass::FindClass("Chainsaw");
	const PClass *gun = PClass::FindClass("TestWimpyGun");
	ASSERT_NE(chainsaw, nullptr);
	ASSERT_NE(gun, nullptr);
	PClass *bySprite = RUNTIME_CLASS(ATinkritePickup)->CreateDerivedClass(FName("TestPatchedChainsaw"),
		sizeof(ATinkritePickup));
	ASSERT_NE(bySprite->ActorInfo, nullptr);
	chainsaw->ActorInfo->Replacement = bySprite->ActorInfo;
	gun->ActorInfo->Replacement = PClass::FindClass("TestFist")->ActorInfo;
	players[0].weapons.Slots[1].AddWeapon(chainsaw);
	players[0].weapons.Slots[2].AddWeapon(gun);
	cht_Give(&players[0], "weapons", 0);
	EXPECT_NE(players[0].mo->FindInventory(chainsaw), nullptr);
	EXPECT_EQ(players[0].mo->FindInventory(gun), nullptr);
	chainsaw->ActorInfo->Replacement = nullptr;
	gun->ActorInfo->Replacement = nullptr;
}

// The second no-clipping mode gives a body at rest the smallest push; fly switches gravity off.
TEST_F(CheatTest, NoClip2PushesABodyAtRestAndFlyLiftsGravity)
{
	players[0].mo->velx = 0;
	Cheat(0, CHEAT_NOCLIP2);
	EXPECT_EQ(players[0].mo->velx, 1);
	Cheat(0, CHEAT_FLY);
	EXPECT_TRUE(players[0].mo->flags & MF_NOGRAVITY);
	EXPECT_TRUE(players[0].mo->flags2 & MF2_FLYING);
	Cheat(0, CHEAT_FLY);
	EXPECT_FALSE(players[0].mo->flags & MF_NOGRAVITY);
}

// The morph cheat turns the player into the game's morph class and says so with the text of the
// game's strings, whole; typed again it turns him back and says that.
TEST_F(CheatTest, MorphCheatTurnsThePlayerAndSaysSo)
{
	ASSERT_NE(PClass::FindClass("PigPlayer"), nullptr);
	std::string said = Cheat(0, CHEAT_MORPH);
	ASSERT_NE(players[0].mo, nullptr);
	EXPECT_EQ(players[0].mo->GetClass()->TypeName, FName("PigPlayer"));
	EXPECT_GT(players[0].morphTimer, 0);
	EXPECT_NE(said.find(GStrings("TXT_STRANGE")), std::string::npos) << said;
	said = Cheat(0, CHEAT_MORPH);
	ASSERT_NE(players[0].mo, nullptr);
	EXPECT_EQ(players[0].morphTimer, 0);
	EXPECT_NE(players[0].mo->GetClass()->TypeName, FName("PigPlayer"));
	EXPECT_NE(said.find(GStrings("TXT_NOTSTRANGE")), std::string::npos) << said;
}

// The map-revealing power toggles the level's whole-map flag, even without a body.
TEST_F(CheatTest, TheMapPowerRevealsTheMapWithoutABody)
{
	players[0].mo = nullptr;
	std::string said = Cheat(0, CHEAT_POWER_4);
	EXPECT_TRUE(level.flags2 & LEVEL2_ALLMAP);
	EXPECT_FALSE(said.empty());
	Cheat(0, CHEAT_POWER_4);
	EXPECT_FALSE(level.flags2 & LEVEL2_ALLMAP);
}

// Another player's cheat is announced with the cheater's name, except the chase camera; a kind
// beyond the list does nothing and says nothing.
TEST_F(CheatTest, OtherPlayersCheatsAreNamedAndUnknownKindsIgnored)
{
	EXPECT_NE(Cheat(1, CHEAT_NOTARGET).find("Other cheats: notarget ON"), std::string::npos);
	EXPECT_EQ(Cheat(1, CHEAT_CHASECAM), "");
	EXPECT_TRUE(players[1].cheatFlags & CF_CHASECAM);
	int before = players[0].cheatFlags;
	EXPECT_EQ(Cheat(0, NUM_CHEATS), "");
	EXPECT_EQ(Cheat(0, 255), "");
	EXPECT_EQ(players[0].cheatFlags, before);
}

// Suicide waits for the next thinker pass; then the body, god mode or not, dies of it.
TEST_F(CheatTest, SuicideKillsTheBodyAtTheNextThinkerPass)
{
	players[0].cheatFlags |= CF_GODMODE;
	players[0].mo->flags2 |= MF2_INVULNERABLE;
	Cheat(0, CHEAT_SUICIDE);
	EXPECT_GT(players[0].mo->health, 0);
	CaptureConsole([] { DThinker::RunThinkers(); });
	EXPECT_LE(players[0].mo->health, 0);
	EXPECT_FALSE(players[0].mo->flags & MF_SHOOTABLE);
}

// Taking some health takes that much; taking all of it, or more, or with no amount, is the suicide
// cheat, which waits for the next thinker pass and then kills by damage.
TEST_F(CheatTest, TakingAllHealthIsSuicide)
{
	AActor *body = players[0].mo;
	body->health = players[0].health = 50;
	cht_Take(&players[0], "health", 20);
	EXPECT_EQ(body->health, 30);
	EXPECT_EQ(players[0].health, 30);
	for (int amount : { 30, 1000, 0 })
	{
		cht_Take(&players[0], "health", amount);
		EXPECT_EQ(body->health, 30) << amount;
	}
	CaptureConsole([] { DThinker::RunThinkers(); });
	EXPECT_LE(body->health, 0);
	EXPECT_FALSE(body->flags & MF_SHOOTABLE);
}

// The amounts of give and take come from other machines and demos: a health gift stops at the top
// of the range instead of wrapping into death, and a negative take gives nothing.
TEST_F(CheatTest, GiftAmountsCannotWrapOrReverse)
{
	AActor *body = players[0].mo;
	body->health = players[0].health = INT32_MAX - 10;
	CaptureConsole([] { cht_Give(&players[0], "health", 32767); });
	EXPECT_EQ(body->health, INT32_MAX);
	EXPECT_EQ(players[0].health, INT32_MAX);

	const PClass *clip = PClass::FindClass("TestClip");
	ASSERT_NE(clip, nullptr);
	cht_Give(&players[0], "TestClip", 50);
	AInventory *held = body->FindInventory(clip);
	ASSERT_NE(held, nullptr);
	cht_Take(&players[0], "TestClip", -32768);
	EXPECT_EQ(held->Amount, 50);
	cht_Take(&players[0], "TestClip", 20);
	EXPECT_EQ(held->Amount, 30);
}

// Resurrection brings a dead player back to the class's health, standing.
TEST_F(CheatTest, ResurrectionBringsADeadPlayerBack)
{
	Cheat(0, CHEAT_SUICIDE);
	CaptureConsole([] { DThinker::RunThinkers(); });
	players[0].playerState = PST_DEAD;
	Cheat(0, CHEAT_RESURRECT);
	EXPECT_EQ(players[0].playerState, PST_LIVE);
	EXPECT_EQ(players[0].mo->health, players[0].mo->GetDefault()->health);
	EXPECT_EQ(players[0].health, players[0].mo->health);
	EXPECT_TRUE(players[0].mo->flags & MF_SHOOTABLE);
}

// The chainsaw cheat gives one only to a body that has none; a power-up cheat gives the power, and
// takes it away when typed again.
TEST_F(CheatTest, GiftCheatsGiveOnceAndPowersSwitch)
{
	AActor *body = players[0].mo;
	Cheat(0, CHEAT_CHAINSAW);
	Cheat(0, CHEAT_CHAINSAW);
	int saws = 0;
	for (AInventory *item = body->Inventory; item != nullptr; item = item->Inventory)
	{
		saws += item->GetClass()->TypeName == FName("Chainsaw");
	}
	EXPECT_EQ(saws, 1);

	const PClass *power = PClass::FindClass("PowerInvisibility");
	ASSERT_NE(power, nullptr);
	std::string said = Cheat(0, CHEAT_POWER_2);
	EXPECT_NE(body->FindInventory(power), nullptr) << said;
	Cheat(0, CHEAT_POWER_2);
	EXPECT_EQ(body->FindInventory(power), nullptr);
}

// The first power cheat gives the pickup, which makes the power with the pickup's colours, not the
// bare power; typed again it takes the power away.
TEST_F(CheatTest, TheInvulnerabilityCheatGivesThePickup)
{
	AActor *body = players[0].mo;
	const PClass *power = PClass::FindClass("PowerInvulnerable");
	ASSERT_NE(power, nullptr);
	Cheat(0, CHEAT_POWER_0);
	APowerup *held = static_cast<APowerup *>(body->FindInventory(power));
	ASSERT_NE(held, nullptr);
	EXPECT_NE(uint32_t(held->BlendColor), 0u) << "the sphere's colour map";
	Cheat(0, CHEAT_POWER_0);
	EXPECT_EQ(body->FindInventory(power), nullptr);
}

// Giving or taking "all" leaves the health alone; only "everything" also gives the weapons marked
// as no cheat gift.
TEST_F(CheatTest, GroupGiftsLeaveHealthAndOnlyEverythingGivesHiddenWeapons)
{
	AActor *body = players[0].mo;
	const PClass *secret = PClass::FindClass("TestSecretGun");
	ASSERT_NE(secret, nullptr);
	players[0].weapons.Slots[3].AddWeapon(secret);
	body->health = players[0].health = 5;
	cht_Give(&players[0], "all", 0);
	EXPECT_EQ(body->health, 5);
	EXPECT_EQ(body->FindInventory(secret), nullptr);
	cht_Give(&players[0], "everything", 0);
	EXPECT_EQ(body->health, 5);
	EXPECT_NE(body->FindInventory(secret), nullptr);
	cht_Take(&players[0], "all", 0);
	EXPECT_EQ(body->health, 5);
	EXPECT_EQ(body->FindInventory(secret), nullptr);
}

// Taking the weapons keeps a wimpy weapon without ammunition (a fist) and takes one that uses
// ammunition, wimpy or not; a body that is dead keeps everything.
TEST_F(CheatTest, TakingWeaponsKeepsOnlyTheFist)
{
	AActor *body = players[0].mo;
	for (const char *name : { "TestFist", "TestWimpyGun", "Chainsaw" })
	{
		body->GiveInventoryType(PClass::FindClass(name));
	}
	std::string said = Cheat(0, CHEAT_TAKEWEAPONS);
	EXPECT_NE(body->FindInventory(PClass::FindClass("TestFist")), nullptr) << said;
	EXPECT_EQ(body->FindInventory(PClass::FindClass("TestWimpyGun")), nullptr);
	EXPECT_EQ(body->FindInventory(PClass::FindClass("Chainsaw")), nullptr);
	EXPECT_FALSE(said.empty());

	body->GiveInventoryType(PClass::FindClass("Chainsaw"));
	body->health = 0;
	EXPECT_EQ(Cheat(0, CHEAT_TAKEWEAPONS), "");
	EXPECT_NE(body->FindInventory(PClass::FindClass("Chainsaw")), nullptr);
}

// A weapon with a powered-up twin takes the twin with it when destroyed; taking the weapons, by
// cheat or by command, still takes every weapon held after the pair.
TEST_F(CheatTest, TakingWeaponsTakesThoseHeldAfterAPoweredPair)
{
	AActor *body = players[0].mo;
	for (bool bycommand : { false, true })
	{
		SCOPED_TRACE(bycommand);
		for (const char *name : { "Chainsaw", "TestWimpyGun", "TestWand" })
		{
			body->GiveInventoryType(PClass::FindClass(name));
		}
		ASSERT_NE(body->FindInventory(PClass::FindClass("TestWandPowered")), nullptr);
		if (bycommand)
		{
			cht_Take(&players[0], "weapons", 0);
		}
		else
		{
			Cheat(0, CHEAT_TAKEWEAPONS);
		}
		for (const char *name : { "TestWand", "TestWandPowered", "TestWimpyGun", "Chainsaw" })
		{
			EXPECT_EQ(body->FindInventory(PClass::FindClass(name)), nullptr) << name;
		}
	}
}

// The Sigil cheat adds one piece a use to the held Sigil and brings it up; after all five the
// next use takes it away, and the one after starts again with one piece.
TEST_F(CheatTest, SigilCheatAddsAPieceEachTime)
{
	AActor *body = players[0].mo;
	ASSERT_NE(body, nullptr);
	const int expected[] = { 1, 2, 3, 4, 5, 0, 1 };
	for (int count : expected)
	{
		Cheat(0, CHEAT_SIGIL);
		ASigil *sigil = static_cast<ASigil *>(body->FindInventory(RUNTIME_CLASS(ASigil)));
		if (count == 0)
		{
			EXPECT_EQ(sigil, nullptr);
			continue;
		}
		ASSERT_NE(sigil, nullptr);
		EXPECT_EQ(sigil->PieceCount, count);
		EXPECT_EQ(players[0].nextWeapon, sigil);
	}
}
