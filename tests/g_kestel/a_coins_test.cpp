// The fourth game's gold: piles go into one purse of plain coins (all of a pile when there is
// room, none when the purse is full), dropping throws the largest pile the purse pays for, and the
// gold text is filled in without ever being used as a printf format.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_coins.h"
#include "a_pickups.h"
#include "actor.h"
#include "gstrings.h"

using namespace testsupport;

namespace
{

const char Toucher[] = "actor Toucher { +SOLID +PICKUP radius 16 height 56 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";

class Coins : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Toucher }, RoomGrid(1, 1, 512)));
		toucher = AActor::StaticSpawn(Class("Toucher"), 128 * FRACUNIT, 128 * FRACUNIT, 0, NO_REPLACE);
	}
	// A pile of the class with that amount, offered to the toucher; whether it was taken.
	bool Offer(const char *cls, int amount, AInventory **pile = nullptr)
	{
		AInventory *item = static_cast<AInventory *>(Make(cls));
		item->Amount = amount;
		if (pile != nullptr) *pile = item;
		return item->CallTryPickup(toucher);
	}
	AActor *Make(const char *cls)
	{
		return AActor::StaticSpawn(Class(cls), 128 * FRACUNIT, 128 * FRACUNIT, 0, NO_REPLACE);
	}
	AInventory *Purse()
	{
		return toucher->FindInventory(RUNTIME_CLASS(ACoin));
	}
	AActor *toucher = nullptr;
};

TEST_F(Coins, PilesGoIntoOnePurseOfPlainCoins)
{
	AInventory *pile = nullptr;
	ASSERT_TRUE(Offer("Gold25", 25, &pile));
	ASSERT_NE(Purse(), nullptr);
	EXPECT_EQ(Purse()->GetClass(), RUNTIME_CLASS(ACoin)) << "a derived pile is held as plain coins";
	EXPECT_EQ(Purse()->Amount, 25);
	EXPECT_EQ(toucher->FindInventory(Class("Gold25")), nullptr);
	ASSERT_TRUE(Offer("Gold10", 10));
	ASSERT_TRUE(Offer("Coin", 1));
	EXPECT_EQ(Purse()->Amount, 36);
	int purses = 0;
	for (AInventory *item = toucher->Inventory; item != nullptr; item = item->Inventory)
	{
		purses += item->IsKindOf(RUNTIME_CLASS(ACoin));
	}
	EXPECT_EQ(purses, 1);
}

TEST_F(Coins, APurseWithRoomTakesTheWholePileAndAFullOneRefusesIt)
{
	ASSERT_TRUE(Offer("Coin", 990));
	Purse()->MaxAmount = 1000;
	AInventory *pile = nullptr;
	EXPECT_TRUE(Offer("Coin", 30, &pile));
	EXPECT_EQ(Purse()->Amount, 1000) << "capped at the purse's size";
	AInventory *refused = nullptr;
	EXPECT_FALSE(Offer("Gold10", 10, &refused)) << "a full purse refuses gold";
	ASSERT_FALSE(refused->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(refused->Owner, nullptr) << "the pile stays where it lies";
	EXPECT_TRUE(refused->flags & MF_SPECIAL);
	EXPECT_EQ(Purse()->Amount, 1000);
}

// Each row: the purse before a drop, whether it keeps itself when empty, what is thrown, and the
// purse after (-1: no purse held any more).
struct TossCase { int held; bool keepDepleted; const char *thrown; int after; };
const TossCase TossCases[] = {
	{ 60, false, "Gold50", 10 }, { 50, false, "Gold50", -1 }, { 49, false, "Gold25", 24 }, { 25, false, "Gold25", -1 },
	{ 24, false, "Gold10", 14 }, { 10, false, "Gold10", -1 }, { 9, false, "Coin", 8 }, { 2, false, "Coin", 1 },
	{ 1, true, "Coin", -1 }, { 1, false, "Coin", -1 },
};

TEST_F(Coins, DroppingThrowsTheLargestPileThePursePaysFor)
{
	for (const TossCase &c : TossCases)
	{
		ASSERT_TRUE(Offer("Coin", c.held)) << c.held;
		AInventory *purse = Purse();
		if (c.keepDepleted) purse->ItemFlags |= IF_KEEPDEPLETED;
		AInventory *thrown = toucher->DropInventory(purse);
		ASSERT_NE(thrown, nullptr) << c.held;
		EXPECT_STREQ(thrown->GetClass()->TypeName.GetChars(), c.thrown) << c.held;
		EXPECT_FALSE(thrown->flags & (MF_SPECIAL | MF_SOLID)) << c.held;
		EXPECT_EQ(thrown->PickupDelay, 30) << c.held;
		EXPECT_EQ(thrown->Owner, nullptr) << c.held;
		if (c.held == 1 && !c.keepDepleted)
		{
			EXPECT_EQ(thrown, purse) << "the last coin itself is thrown";
		}
		if (c.after < 0)
		{
			EXPECT_EQ(Purse(), nullptr) << c.held;
		}
		else
		{
			ASSERT_NE(Purse(), nullptr) << c.held;
			EXPECT_EQ(Purse()->Amount, c.after) << c.held;
			Purse()->Destroy();
		}
		thrown->Destroy();
	}
	// An undroppable purse, or an empty one, throws nothing.
	ASSERT_TRUE(Offer("Coin", 5));
	Purse()->ItemFlags |= IF_UNDROPPABLE;
	EXPECT_EQ(toucher->DropInventory(Purse()), nullptr);
	Purse()->ItemFlags &= ~IF_UNDROPPABLE;
	Purse()->Amount = 0;
	EXPECT_EQ(Purse()->CreateTossable(), nullptr);
}

// Each row: the gold text of the string table, the amount, and the message shown. Conversion
// letters other than the first %d are shown as they stand: the text is never a printf format.
struct TextCase { const char *text; int amount; const char *shown; };
const TextCase TextCases[] = {
	{ "You picked up %d gold.", 25, "You picked up 25 gold." },
	{ "%d gold", -7, "-7 gold" },
	{ "%i gold (100%%)", 300, "300 gold (100%)" },
	{ "%s%n%x %d %d %p", 12, "%s%n%x 12 %d %p" },
	{ "no number", 40, "no number" },
	{ "trailing %", 40, "trailing %" },
	{ "%d and a text far longer than the sixty-four characters of the message buffer, cut short", 1000,
		"1000 and a text far longer than the sixty-four characters of th" },
};

TEST_F(Coins, TheGoldTextIsFilledInNeverFormatted)
{
	for (const TextCase &c : TextCases)
	{
		GStrings.SetString("TXT_XGOLD", c.text);
		AInventory *pile = static_cast<AInventory *>(Make("Coin"));
		pile->Amount = c.amount;
		EXPECT_STREQ(pile->PickupMessage(), c.shown) << c.text;
		pile->Destroy();
	}
	// A single coin shows its class's own message.
	AInventory *coin = static_cast<AInventory *>(Make("Coin"));
	coin->Amount = 1;
	EXPECT_STREQ(coin->PickupMessage(), static_cast<AInventory *>(Make("Coin"))->AInventory::PickupMessage());
	char small[4];
	P_FormatCoinText(small, sizeof(small), "%d!", 12345);
	EXPECT_STREQ(small, "123");
	P_FormatCoinText(small, sizeof(small), nullptr, 1);
	EXPECT_STREQ(small, "");
}

}
