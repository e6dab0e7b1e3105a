// Armour: what the basic armour absorbs per hit and per tic, pickups that replace it and bonuses
// that add to it, stored armour put on when the worn one is gone, and the slot armour.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "p_pspr.h"

using namespace testsupport;

namespace
{

const char *const Defs =
	"actor Green : BasicArmorPickup { armor.savepercent 33.335 armor.saveamount 100 states {\n Spawn:\n  ARM1 A -1\n  stop\n }\n}\n"
	"actor Blue : BasicArmorPickup { armor.savepercent 50 armor.saveamount 200 states {\n Spawn:\n  ARM2 A -1\n  stop\n }\n}\n"
	"actor Stored : BasicArmorPickup { armor.savepercent 80 armor.saveamount 50 inventory.maxamount 3 }\n"
	"actor Stored2 : BasicArmorPickup { armor.savepercent 60 armor.saveamount 50 inventory.maxamount 3 }\n"
	"actor Bit : BasicArmorBonus { armor.savepercent 33.335 armor.saveamount 1 armor.maxsaveamount 200 }\n"
	"actor Raiser : BasicArmorBonus { armor.saveamount 1 armor.maxsaveamount 200 armor.maxbonus 10 armor.maxbonusmax 30 }\n"
	"actor Fireproof : BasicArmorPickup { armor.savepercent 50 armor.saveamount 100 damagefactor \"Fire\", 0.5 }\n"
	"actor Piece : SorvuArmor { health 0 inventory.amount 0 }\n"
	"actor PieceUp : SorvuArmor { health 1 inventory.amount 1 }\n"
	"actor PieceHuge : SorvuArmor { health 2 inventory.amount 10000 }\n"
	"actor Hero : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";

class Armour : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Defs }, RoomGrid(2, 1, 256)));
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		AllSkills[0].ArmorFactor = FRACUNIT;
		players[0] = player_t();
		playeringame[0] = true;
		body = static_cast<APlayerPawn *>(room->Place("Hero", 128, 128));
		body->player = &players[0];
		players[0].mo = body;
		players[0].nextWeapon = WP_NOCHANGE;
	}
	void TearDown() override
	{
		AllSkills.Clear();
		players[0] = player_t();
		playeringame[0] = false;
		PlayRoomTest::TearDown();
	}
	AInventory *Lying(const char *cls)
	{
		AInventory *item = static_cast<AInventory *>(room->Place(cls, 64, 64));
		item->flags &= ~MF_DROPPED;
		item->flags |= MF_SPECIAL;
		return item;
	}
	// Worn armour of these values, made as the body's start inventory makes it.
	ABasicArmor *Wear(int amount, fixed_t percent, int maxabsorb = 0, int maxfull = 0)
	{
		ABasicArmor *armor = Armor();
		if (armor == nullptr)
		{
			armor = Spawn<ABasicArmor>(0, 0, 0, NO_REPLACE);
			armor->BecomeItem();
			body->AddInventory(armor);
		}
		armor->Amount = amount;
		armor->SavePercent = percent;
		armor->MaxAbsorb = maxabsorb;
		armor->MaxFullAbsorb = maxfull;
		armor->AbsorbCount = 0;
		armor->ArmorType = FName("Green");
		return armor;
	}
	ABasicArmor *Armor()
	{
		return static_cast<ABasicArmor *>(body->FindInventory(RUNTIME_CLASS(ABasicArmor)));
	}
	// The damage left of a hit after the body's armour chain.
	int Hit(int damage, FName type = NAME_None)
	{
		int newdamage = damage;
		body->Inventory->AbsorbDamage(damage, type, newdamage);
		return newdamage;
	}

	APlayerPawn *body = nullptr;
};

// Each row: armour points, save percent, per-tic limits, the hits of one tic, and the damage left
// of each with the armour left at the end.
struct AbsorbCase { const char *what; int amount; fixed_t percent; int maxabsorb; int maxfull;
	std::vector<int> hits; std::vector<int> left; int armorleft; };

TEST_F(Armour, AbsorptionByType)
{
	const fixed_t third = 21845;
	const AbsorbCase cases[] = {
		{ "a third, truncated", 100, third, 0, 0, { 30 }, { 21 }, 91 },
		{ "a half", 100, FRACUNIT / 2, 0, 0, { 30 }, { 15 }, 85 },
		{ "cut to what is left", 5, third, 0, 0, { 30 }, { 25 }, 0 },
		{ "full absorption first", 100, FRACUNIT / 2, 0, 10, { 8, 8 }, { 0, 3 }, 87 },
		{ "at most 20 a tic", 100, FRACUNIT, 20, 0, { 15, 15 }, { 0, 10 }, 80 },
	};
	for (const AbsorbCase &c : cases)
	{
		SCOPED_TRACE(c.what);
		ABasicArmor *armor = Wear(c.amount, c.percent, c.maxabsorb, c.maxfull);
		for (size_t i = 0; i < c.hits.size(); ++i)
		{
			EXPECT_EQ(Hit(c.hits[i]), c.left[i]) << "hit " << i;
		}
		EXPECT_EQ(armor->Amount, c.armorleft);
		// The next tic starts a new count.
		armor->Tick();
		EXPECT_EQ(armor->AbsorbCount, 0);
	}
}

TEST_F(Armour, WornOutArmourPutsOnTheBestStored)
{
	ABasicArmor *armor = Wear(5, FRACUNIT / 3);
	body->GiveInventoryType(Class("Stored2"));
	body->GiveInventoryType(Class("Stored"));
	ASSERT_NE(body->FindInventory(Class("Stored")), nullptr) << "storable armour waits while armour is worn";
	EXPECT_EQ(Hit(30), 25);
	EXPECT_EQ(armor->Amount, 50) << "the best one went on";
	EXPECT_EQ(armor->SavePercent, FRACUNIT * 8 / 10);
	EXPECT_EQ(armor->ArmorType, FName("Stored"));
	EXPECT_EQ(body->FindInventory(Class("Stored")), nullptr);
	EXPECT_NE(body->FindInventory(Class("Stored2")), nullptr);
}

// Each row: worn points before, the pickup, and afterwards whether it was taken and the points.
struct PickupCase { const char *what; int worn; const char *pickup; bool taken; int after; fixed_t percent; };

TEST_F(Armour, PickupsReplaceWeakerArmour)
{
	const PickupCase cases[] = {
		{ "none worn", 0, "Green", true, 100, 21846 },
		{ "replaces 50 points", 50, "Green", true, 100, 21846 },
		{ "refused over 100", 100, "Green", false, 100, FRACUNIT / 3 },
		{ "better armour", 100, "Blue", true, 200, FRACUNIT / 2 },
	};
	for (const PickupCase &c : cases)
	{
		SCOPED_TRACE(c.what);
		ABasicArmor *armor = Wear(c.worn, FRACUNIT / 3);
		AInventory *pickup = Lying(c.pickup);
		EXPECT_EQ(pickup->CallTryPickup(body), c.taken);
		EXPECT_EQ(armor->Amount, c.after);
		EXPECT_NEAR(armor->SavePercent, c.percent, 1);
		if (c.taken) EXPECT_EQ(armor->ArmorType, FName(c.pickup));
	}
}

TEST_F(Armour, TheSkillScalesArmourPoints)
{
	AllSkills[0].ArmorFactor = FRACUNIT / 2;
	ABasicArmor *armor = Wear(0, 0);
	EXPECT_TRUE(Lying("Green")->CallTryPickup(body));
	EXPECT_EQ(armor->Amount, 50);
}

// Each row: worn points and bonus count before, the bonus, and afterwards whether it was taken,
// the points and the bonus count.
struct BonusCase { const char *what; int worn; int bonuscount; const char *bonus; bool taken; int after; int bonusafter; };

TEST_F(Armour, BonusesAddPointsUpToTheirMaximum)
{
	const BonusCase cases[] = {
		{ "adds a point", 100, 0, "Bit", true, 101, 0 },
		{ "none worn: makes armour", 0, 0, "Bit", true, 1, 0 },
		{ "full: refused", 200, 0, "Bit", false, 200, 0 },
		{ "full, but raises the bonus count", 200, 0, "Raiser", true, 201, 10 },
		{ "bonus count at its maximum", 230, 30, "Raiser", false, 230, 30 },
	};
	for (const BonusCase &c : cases)
	{
		SCOPED_TRACE(c.what);
		ABasicArmor *armor = Wear(c.worn, c.worn > 0 ? FRACUNIT / 3 : 0);
		armor->BonusCount = c.bonuscount;
		EXPECT_EQ(Lying(c.bonus)->CallTryPickup(body), c.taken);
		EXPECT_EQ(armor->Amount, c.after);
		EXPECT_EQ(armor->BonusCount, c.bonusafter);
	}
}

TEST_F(Armour, TheArmoursOwnDamageFactors)
{
	ABasicArmor *armor = Wear(0, 0);
	ASSERT_TRUE(Lying("Fireproof")->CallTryPickup(body));
	EXPECT_EQ(Hit(40, FName("Fire")), 10) << "half saved, half of the rest";
	EXPECT_EQ(armor->Amount, 80);
	EXPECT_EQ(Hit(40, FName("Ice")), 20);
}

TEST_F(Armour, SlotArmour)
{
	ASorvuArmor *slots = Spawn<ASorvuArmor>(0, 0, 0, NO_REPLACE);
	slots->BecomeItem();
	body->AddInventory(slots);
	const fixed_t inc[4] = { 25 * FRACUNIT, 20 * FRACUNIT, 15 * FRACUNIT, 10 * FRACUNIT };
	for (int i = 0; i < 4; ++i) slots->SlotsIncrement[i] = inc[i];
	slots->Slots[4] = 10 * FRACUNIT;

	// A piece with no amount fills its slot to a full piece, once.
	EXPECT_TRUE(Lying("Piece")->CallTryPickup(body));
	EXPECT_EQ(slots->Slots[0], inc[0]);
	AInventory *again = Lying("Piece");
	EXPECT_FALSE(again->CallTryPickup(body));
	EXPECT_TRUE(again->flags & MF_SPECIAL) << "stays in the world";
	// A piece with an amount adds five points a unit until the sum reaches the full pieces plus 20.
	int taken = 0;
	while (Lying("PieceUp")->CallTryPickup(body) && taken < 100) taken++;
	fixed_t sum = slots->Slots[0] + slots->Slots[1] + slots->Slots[2] + slots->Slots[3] + slots->Slots[4];
	EXPECT_GE(sum, inc[0] + inc[1] + inc[2] + inc[3] + slots->Slots[4] + 20 * FRACUNIT);
	EXPECT_LT(taken, 100);

	// A hit with the slots summing to 90: 45 of 50 saved; each piece wears by 50 * its worth / 300.
	slots->Slots[0] = 40 * FRACUNIT;
	slots->Slots[1] = 20 * FRACUNIT;
	slots->Slots[2] = 20 * FRACUNIT;
	slots->Slots[3] = 0;
	EXPECT_EQ(Hit(50), 5);
	EXPECT_EQ(slots->Slots[0], 40 * FRACUNIT - Scale(50, inc[0], 300));
	EXPECT_EQ(slots->Slots[1], 20 * FRACUNIT - Scale(50, inc[1], 300));
	EXPECT_EQ(slots->Slots[3], 0);
	EXPECT_EQ(slots->CreateTossable(), nullptr) << "never dropped";
}

// A piece worth more points than a slot holds fills it to the top instead of wrapping it negative.
TEST_F(Armour, AHugePieceFillsItsSlot)
{
	ASorvuArmor *slots = Spawn<ASorvuArmor>(0, 0, 0, NO_REPLACE);
	slots->BecomeItem();
	body->AddInventory(slots);
	for (int i = 0; i < 4; ++i) slots->SlotsIncrement[i] = 10 * FRACUNIT;
	EXPECT_TRUE(Lying("PieceHuge")->CallTryPickup(body));
	EXPECT_EQ(slots->Slots[2], INT32_MAX);
	EXPECT_EQ(Hit(50), 0) << "the armour takes the whole hit";
}

}
