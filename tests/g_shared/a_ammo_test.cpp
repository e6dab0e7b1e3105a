// Ammunition, backpacks, health and the other plain pickups: amounts and maximums, the skill's
// factors, backpack limits, healing rules and items written as state chains.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_pickups.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "p_interaction.h"
#include "p_pspr.h"
#include "d_protocol.h"
#include "support/consolecapture.h"

using namespace testsupport;


namespace
{

const char *const Defs =
	"actor Clip : Ammo { inventory.amount 10 inventory.maxamount 200 ammo.backpackamount 10"
	" ammo.backpackmaxamount 400 states {\n Spawn:\n  CLIP A -1\n  stop\n }\n}\n"
	"actor ClipBox : Clip { inventory.amount 50 }\n"
	"actor Shell : Ammo { inventory.amount 4 inventory.maxamount 50 ammo.backpackamount 4"
	" ammo.backpackmaxamount 100 states {\n Spawn:\n  SHEL A -1\n  stop\n }\n}\n"
	// An add-on's ammunition whose backpack amount is below nothing.
	"actor Cell : Ammo { inventory.amount 20 inventory.maxamount 300 ammo.backpackamount -100"
	" ammo.backpackmaxamount 600 states {\n Spawn:\n  CELL A -1\n  stop\n }\n}\n"
	"actor Pack : BackpackItem { states {\n Spawn:\n  BPAK A -1\n  stop\n }\n}\n"
	"actor Bonus : Health { inventory.amount 1 inventory.maxamount 200 }\n"
	"actor Stim : Health { inventory.amount 10 }\n"
	"actor Soul : Health { inventory.amount -50 }\n"
	"actor Kit : HealthPickup { health 25 inventory.maxamount 3 states {\n Spawn:\n  KIT1 A -1\n  stop\n }\n}\n"
	"actor BigKit : Kit { health 50 }\n"
	"actor Succeeds : CustomInventory { states {\n Pickup:\n  TNT1 A 0 A_Scream\n  stop\n }\n}\n"
	"actor Fails : CustomInventory { states {\n Pickup:\n  TNT1 A 0\n  stop\n }\n}\n"
	"actor Keeps : CustomInventory { inventory.maxamount 2 states {\n Pickup:\n  TNT1 A 0 A_Scream\n  stop\n"
	" Use:\n  TNT1 A 0 A_Scream\n  stop\n }\n}\n"
	"actor Points : ScoreItem { inventory.amount 250 }\n"
	"actor Reveal : MapRevealer {}\n"
	"actor Hero : PlayerPawn { player.maxhealth 100 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";

class Pickups : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Defs }, RoomGrid(2, 1, 256)));
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		AllSkills[0].AmmoFactor = AllSkills[0].DoubleAmmoFactor = FRACUNIT;
		AllSkills[0].ArmorFactor = AllSkills[0].HealthFactor = FRACUNIT;
		players[0] = player_t();
		playeringame[0] = true;
		consoleplayer = 0;
		player = &players[0];
		body = static_cast<APlayerPawn *>(room->Place("Hero", 128, 128));
		body->player = player;
		player->mo = body;
		player->health = body->health = 100;
		player->nextWeapon = WP_NOCHANGE;
	}
	void TearDown() override
	{
		sv_unlimited_pickup = false;
		AllSkills.Clear();
		players[0] = player_t();
		playeringame[0] = false;
		PlayRoomTest::TearDown();
	}
	// A pickup lying in the world as a map would place it.
	AInventory *Lying(const char *cls, int amount = -1)
	{
		AInventory *item = static_cast<AInventory *>(room->Place(cls, 64, 64));
		item->flags &= ~MF_DROPPED;
		item->flags |= MF_SPECIAL;
		if (amount >= 0) item->Amount = amount;
		return item;
	}
	int Amount(const char *cls)
	{
		AInventory *item = body->FindInventory(Class(cls));
		return item != nullptr ? item->Amount : -1;
	}
	int Max(const char *cls)
	{
		AInventory *item = body->FindInventory(Class(cls));
		return item != nullptr ? item->MaxAmount : -1;
	}

	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
};

// Each row: the ammunition held before (-1: none), the pickup, the skill's ammunition factor, and
// the amount held afterwards with whether the pickup was taken.
struct AmmoCase { const char *what; int held; const char *pickup; double factor; bool ignoreskill; int after; bool taken; };

TEST_F(Pickups, AmmunitionAmountsMaximumsAndSkillFactors)
{
	const AmmoCase cases[] = {
		{ "first clip", -1, "Clip", 1.0, false, 10, true },
		{ "adds up", 20, "Clip", 1.0, false, 30, true },
		{ "capped at the maximum", 195, "Clip", 1.0, false, 200, true },
		{ "full: refused", 200, "Clip", 1.0, false, 200, false },
		{ "a subclass adds to its base type", 20, "ClipBox", 1.0, false, 70, true },
		{ "a subclass makes the base type", -1, "ClipBox", 1.0, false, 50, true },
		{ "doubled by the skill", 0, "Clip", 2.0, false, 20, true },
		{ "first one doubled too", -1, "Clip", 2.0, false, 20, true },
		{ "halved by the skill", 0, "Clip", 0.5, false, 5, true },
		{ "exact when the item ignores the skill", 0, "Clip", 2.0, true, 10, true },
		{ "a skill without a factor is no factor", 0, "Clip", 0.0, false, 10, true },
	};
	for (const AmmoCase &c : cases)
	{
		SCOPED_TRACE(c.what);
		body->DestroyAllInventory();
		AllSkills[0].AmmoFactor = fixed_t(c.factor * FRACUNIT);
		if (c.held >= 0)
		{
			AInventory *ammo = body->GiveInventoryType(Class("Clip"));
			ASSERT_NE(ammo, nullptr);
			ammo->Amount = c.held;
		}
		AInventory *pickup = Lying(c.pickup);
		if (c.ignoreskill) pickup->ItemFlags |= IF_IGNORESKILL;
		EXPECT_EQ(pickup->CallTryPickup(body), c.taken);
		EXPECT_EQ(Amount("Clip"), c.after);
		EXPECT_EQ(body->FindInventory(Class("ClipBox")), nullptr) << "only base types are held";
		EXPECT_EQ(pickup->flags & MF_SPECIAL, c.taken ? 0u : unsigned(MF_SPECIAL)) << "a refused pickup stays";
	}
}

// The base type of each ammunition class: a direct kind of ammunition is its own base, a subclass
// its parent's; an item of the bare ammunition class is its own base too, never a class above it.
TEST_F(Pickups, TheBaseTypeOfAmmunition)
{
	const struct
	{
		const char *item, *base;
	} cases[] = { { "Clip", "Clip" }, { "ClipBox", "Clip" }, { "Shell", "Shell" }, { "Ammo", "Ammo" } };
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.item);
		AAmmo *item = static_cast<AAmmo *>(Lying(c.item));
		ASSERT_NE(item, nullptr);
		EXPECT_EQ(item->GetParentAmmo(), Class(c.base));
	}
}

TEST_F(Pickups, UnlimitedPickupGrowsPastTheMaximumButSaturates)
{
	AInventory *ammo = body->GiveInventoryType(Class("Clip"));
	ammo->Amount = 200;
	sv_unlimited_pickup = true;
	EXPECT_TRUE(Lying("Clip")->CallTryPickup(body));
	EXPECT_EQ(ammo->Amount, 210);
	ammo->Amount = 0x7FFFFFFA;
	EXPECT_TRUE(Lying("Clip")->CallTryPickup(body));
	EXPECT_EQ(ammo->Amount, 0x7FFFFFFF);
}

// Thrown ammunition gives back exactly what was thrown, whatever the skill.
TEST_F(Pickups, ThrownAmmunitionIsExact)
{
	AllSkills[0].AmmoFactor = 2 * FRACUNIT;
	AInventory *ammo = body->GiveInventoryType(Class("Clip"));
	ASSERT_NE(ammo, nullptr);
	ammo->Amount = 5;
	AInventory *thrown = body->DropInventory(ammo);
	ASSERT_NE(thrown, nullptr);
	EXPECT_NE(thrown, ammo) << "ammunition is kept at zero, so a copy flies";
	EXPECT_EQ(thrown->Amount, 1);
	EXPECT_EQ(ammo->Amount, 4);
	EXPECT_TRUE(thrown->ItemFlags & IF_IGNORESKILL);
	EXPECT_EQ(thrown->PickupDelay, 30);
	EXPECT_FALSE(thrown->flags & MF_SPECIAL);
	thrown->flags |= MF_SPECIAL;
	EXPECT_TRUE(thrown->CallTryPickup(body));
	EXPECT_EQ(ammo->Amount, 5);
}

// Each row: the ammunition held before the backpack, and afterwards the amount and maximum.
struct PackCase { const char *what; int clip; bool depleted; int clipafter; int clipmax; int shellafter; int shellmax; };

TEST_F(Pickups, BackpacksRaiseLimitsAndGiveAmmunition)
{
	const PackCase cases[] = {
		{ "nothing held: both made", -1, false, 10, 400, 4, 100 },
		{ "clips held", 150, false, 160, 400, 4, 100 },
		{ "full clips still go up", 200, false, 210, 400, 4, 100 },
		{ "thrown: limits only", 150, true, 150, 400, 0, 100 },
	};
	for (const PackCase &c : cases)
	{
		SCOPED_TRACE(c.what);
		body->DestroyAllInventory();
		if (c.clip >= 0)
		{
			body->GiveInventoryType(Class("Clip"))->Amount = c.clip;
		}
		AInventory *pack = Lying("Pack");
		static_cast<ABackpackItem *>(pack)->Depleted = c.depleted;
		ASSERT_TRUE(pack->CallTryPickup(body));
		EXPECT_EQ(Amount("Clip"), c.clipafter);
		EXPECT_EQ(Max("Clip"), c.clipmax);
		EXPECT_EQ(Amount("Shell"), c.shellafter);
		EXPECT_EQ(Max("Shell"), c.shellmax);
	}
	// A second backpack gives the amounts again, even with nothing added it is taken.
	body->FindInventory(Class("Clip"))->Amount = 400;
	AInventory *second = Lying("Pack");
	EXPECT_TRUE(second->CallTryPickup(body));
	EXPECT_EQ(Amount("Clip"), 400);
	EXPECT_EQ(Amount("Shell"), 4);
	// The skill doubles what a backpack gives.
	AllSkills[0].AmmoFactor = 2 * FRACUNIT;
	EXPECT_TRUE(Lying("Pack")->CallTryPickup(body));
	EXPECT_EQ(Amount("Shell"), 12);
	// A backpack amount below nothing gives nothing, by the first backpack or by another.
	EXPECT_EQ(Amount("Cell"), 0);
	EXPECT_EQ(Max("Cell"), 600);
	body->FindInventory(Class("Cell"))->Amount = 50;
	EXPECT_TRUE(Lying("Pack")->CallTryPickup(body));
	EXPECT_EQ(Amount("Cell"), 50);
	// Losing the backpack puts the limits back and cuts what is above them.
	body->FindInventory(Class("Pack"))->Destroy();
	EXPECT_EQ(Max("Clip"), 200);
	EXPECT_EQ(Amount("Clip"), 200);
	EXPECT_EQ(Max("Shell"), 50);
}

// A thrown backpack raises the limits of one who has none but gives no ammunition; picked up by
// one who has a backpack, it gives the backpack amounts.
TEST_F(Pickups, AThrownBackpack)
{
	ASSERT_TRUE(Lying("Pack")->CallTryPickup(body));
	AInventory *pack = body->FindInventory(Class("Pack"));
	ASSERT_NE(pack, nullptr);
	pack->Amount = 1;
	AInventory *thrown = body->DropInventory(pack);
	ASSERT_NE(thrown, nullptr);
	EXPECT_TRUE(static_cast<ABackpackItem *>(thrown)->Depleted);
	EXPECT_EQ(Max("Clip"), 200) << "the limits went with the backpack";
	body->FindInventory(Class("Clip"))->Amount = 0;
	thrown->flags |= MF_SPECIAL;
	ASSERT_TRUE(thrown->CallTryPickup(body));
	EXPECT_EQ(Max("Clip"), 400);
	EXPECT_EQ(Amount("Clip"), 0);
}

// Each row: the player's health before, the item, and the health after with whether it was taken.
struct HealthCase { const char *what; int before; const char *item; int morphstyle; int after; bool taken; };

TEST_F(Pickups, HealthItemsHealUpToTheirMaximum)
{
	const HealthCase cases[] = {
		{ "heals", 50, "Stim", -1, 60, true },
		{ "capped at the body's maximum", 95, "Stim", -1, 100, true },
		{ "full: stays", 100, "Stim", -1, 100, false },
		{ "a bonus goes past it to its own maximum", 100, "Bonus", -1, 101, true },
		{ "a bonus at its maximum stays", 200, "Bonus", -1, 200, false },
		{ "a percentage raises to half", 30, "Soul", -1, 50, true },
		{ "a percentage never lowers", 60, "Soul", -1, 60, false },
		{ "morphed: 30 at most", 25, "Stim", 0, 30, true },
	};
	for (const HealthCase &c : cases)
	{
		SCOPED_TRACE(c.what);
		player->health = body->health = c.before;
		player->morphTimer = c.morphstyle >= 0 ? 100 : 0;
		player->morphStyle = c.morphstyle >= 0 ? c.morphstyle : 0;
		AInventory *item = Lying(c.item);
		EXPECT_EQ(item->CallTryPickup(body), c.taken);
		EXPECT_EQ(player->health, c.after);
		EXPECT_EQ(body->health, c.after);
	}
	player->morphTimer = 0;
}

TEST_F(Pickups, TheSkillsHealthFactorScalesHealing)
{
	AllSkills[0].HealthFactor = FRACUNIT / 2;
	player->health = body->health = 50;
	EXPECT_TRUE(Lying("Stim")->CallTryPickup(body));
	EXPECT_EQ(player->health, 55);
	EXPECT_TRUE(Lying("Bonus")->CallTryPickup(body));
	EXPECT_EQ(player->health, 56) << "at least one point";
}

// Monsters heal to their spawn health, whatever maximum is asked.
TEST_F(Pickups, OtherActorsHealToTheirSpawnHealth)
{
	AActor *thing = room->Place("Kit", 200, 200);
	thing->health = 10;
	int spawn = thing->SpawnHealth();
	EXPECT_TRUE(P_GiveBody(thing, 5, 1000));
	EXPECT_EQ(thing->health, 15 < spawn ? 15 : spawn);
	EXPECT_TRUE(P_GiveBody(thing, 100000, 0));
	EXPECT_EQ(thing->health, spawn);
	EXPECT_FALSE(P_GiveBody(thing, 5, 0));
}

// Kept health items stack by class and by how much they heal, and heal by their health when used.
TEST_F(Pickups, KeptHealthItemsStackAndHealWhenUsed)
{
	ASSERT_TRUE(Lying("Kit")->CallTryPickup(body));
	ASSERT_TRUE(Lying("Kit")->CallTryPickup(body));
	EXPECT_EQ(Amount("Kit"), 2);
	ASSERT_TRUE(Lying("BigKit")->CallTryPickup(body));
	EXPECT_EQ(Amount("BigKit"), 1) << "another class is another stack";
	player->health = body->health = 40;
	AInventory *kit = body->FindInventory(Class("Kit"));
	EXPECT_TRUE(body->UseInventory(kit));
	EXPECT_EQ(player->health, 65);
	EXPECT_EQ(kit->Amount, 1);
	player->health = body->health = 100;
	EXPECT_FALSE(body->UseInventory(kit)) << "nothing to heal";
	EXPECT_EQ(kit->Amount, 1);
}

// A custom item with only a Pickup chain is consumed when the chain succeeds; with a Use chain
// too it goes into the inventory.
TEST_F(Pickups, CustomItemsRunTheirChains)
{
	AInventory *ok = Lying("Succeeds");
	EXPECT_TRUE(ok->CallTryPickup(body));
	EXPECT_EQ(body->FindInventory(Class("Succeeds")), nullptr);
	EXPECT_FALSE(ok->flags & MF_SPECIAL);

	AInventory *bad = Lying("Fails");
	EXPECT_FALSE(bad->CallTryPickup(body));
	EXPECT_TRUE(bad->flags & MF_SPECIAL);

	EXPECT_TRUE(Lying("Keeps")->CallTryPickup(body));
	AInventory *kept = body->FindInventory(Class("Keeps"));
	ASSERT_NE(kept, nullptr);
	EXPECT_TRUE(body->UseInventory(kept));
}

TEST_F(Pickups, ScoreAndMapItems)
{
	body->Score = 5;
	EXPECT_TRUE(Lying("Points")->CallTryPickup(body));
	EXPECT_EQ(body->Score, 255);
	level.flags2 &= ~LEVEL2_ALLMAP;
	EXPECT_TRUE(Lying("Reveal")->CallTryPickup(body));
	EXPECT_TRUE(level.flags2 & LEVEL2_ALLMAP);
	level.flags2 &= ~LEVEL2_ALLMAP;
}

// Give and take as net commands: the name is bounded and must name an item; groups work.
TEST_F(Pickups, GiveAndTakeNetCommands)
{
	auto run = [&](int code, const std::string &name, int amount) {
		std::vector<uint8_t> bytes(name.begin(), name.end());
		bytes.push_back(0);
		bytes.push_back(uint8_t(amount >> 8));
		bytes.push_back(uint8_t(amount));
		FByteReader args(bytes.data(), bytes.size());
		return CaptureConsole([&] { EXPECT_TRUE(P_DoInventoryNetCommand(code, args, 0)); });
	};
	run(DEM_GIVE, "Clip", 30);
	EXPECT_EQ(Amount("Clip"), 30);
	run(DEM_GIVE, "ammo", 0);
	EXPECT_EQ(Amount("Clip"), 200);
	EXPECT_EQ(Amount("Shell"), 50);
	run(DEM_TAKE, "Clip", 20);
	EXPECT_EQ(Amount("Clip"), 180);
	EXPECT_NE(run(DEM_GIVE, "NoSuchThing", 1).find("Unknown item \"NoSuchThing\""), std::string::npos);
	std::string longname(300, 'A');
	EXPECT_NE(run(DEM_GIVE, longname, 1).find("names no item"), std::string::npos);
	run(DEM_TAKE, "ammo", 0);
	EXPECT_EQ(Amount("Clip"), 0) << "ammunition is emptied, not removed";
}

// Using and dropping as net commands: by the item's id, on the body of a living player, in a level
// that is not paused; use-all uses what the inventory bar shows. Each row: the command, the item it
// names (null: an id nobody has), how the game stands, and the kits and charms held afterwards;
// the body starts with two of each, a kit shows in the bar and a charm does not.
TEST_F(Pickups, UseAndDropNetCommandsActOnlyForALivingPlayerInAPlayedLevel)
{
	enum Stand { Playing, Dead, Paused, Intermission };
	struct Row { const char *what; int code; const char *item; Stand stand; int kits, charms; };
	const Row rows[] = {
		{ "use a kit", DEM_USEITEM, "Kit", Playing, 1, 2 },
		{ "use a charm", DEM_USEITEM, "Keeps", Playing, 2, 1 },
		{ "use an id the body lacks", DEM_USEITEM, nullptr, Playing, 2, 2 },
		{ "use while dead", DEM_USEITEM, "Kit", Dead, 2, 2 },
		{ "use while paused", DEM_USEITEM, "Kit", Paused, 2, 2 },
		{ "use between levels", DEM_USEITEM, "Kit", Intermission, 2, 2 },
		{ "drop a kit", DEM_DROPITEM, "Kit", Playing, 1, 2 },
		{ "drop an id the body lacks", DEM_DROPITEM, nullptr, Playing, 2, 2 },
		{ "drop while dead", DEM_DROPITEM, "Kit", Dead, 2, 2 },
		{ "use all", DEM_USEALLITEMS, nullptr, Playing, 1, 2 },
		{ "use all while paused", DEM_USEALLITEMS, nullptr, Paused, 2, 2 },
		{ "use all between levels", DEM_USEALLITEMS, nullptr, Intermission, 2, 2 },
	};
	const gamestate_t savedstate = gamestate;
	for (const Row &r : rows)
	{
		for (const char *cls : { "Kit", "Keeps" })
		{
			AInventory *held = body->FindInventory(Class(cls));
			if (held != nullptr) held->Destroy();
			ASSERT_TRUE(Lying(cls)->CallTryPickup(body)) << r.what;
			body->FindInventory(Class(cls))->Amount = 2;
		}
		player->health = body->health = 40;
		player->playerState = r.stand == Dead ? PST_DEAD : PST_LIVE;
		paused = r.stand == Paused ? 1 : 0;
		gamestate = r.stand == Intermission ? GS_INTERMISSION : GS_LEVEL;
		// Ids are given in order, so one past the newest is held by nobody.
		uint32_t id = r.item != nullptr ? body->FindInventory(Class(r.item))->ItemID : body->Inventory->ItemID + 1;
		std::vector<uint8_t> bytes;
		if (r.code != DEM_USEALLITEMS)
		{
			bytes = { uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id) };
		}
		FByteReader args(bytes.data(), bytes.size());
		CaptureConsole([&] { EXPECT_TRUE(P_DoInventoryNetCommand(r.code, args, 0)); });
		EXPECT_TRUE(args.AtEnd() && !args.Overrun()) << r.what << ": the id is read in any case";
		EXPECT_EQ(Amount("Kit"), r.kits) << r.what;
		EXPECT_EQ(Amount("Keeps"), r.charms) << r.what;
	}
	paused = 0;
	player->playerState = PST_LIVE;
	gamestate = savedstate;
}

}
