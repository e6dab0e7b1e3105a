// Weapons: ammunition given on pickup, switching on pickup and on empty ammunition, weapon stay,
// the ammunition checks and use of firing, tossing, sister weapons, the weapon giver, and weapons
// assembled from pieces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_pickups.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "p_pspr.h"
#include "sbar.h"

using namespace testsupport;

EXTERN_CVAR(Int, dmflags);

namespace
{

std::string Gun(const char *name, const char *extra, bool altfire = false)
{
	return std::string("actor ") + name + " : Weapon { " + extra + " states {\n Ready:\n  PISG A 1\n  loop\n"
		" Select:\n  PISG A 1\n  loop\n Deselect:\n  PISG A 1\n  loop\n Fire:\n  PISG A 4\n  goto Ready\n"
		+ (altfire ? " AltFire:\n  PISG B 4\n  goto Ready\n" : "") + " Spawn:\n  PIST A -1\n  stop\n }\n}\n";
}

const std::string Defs =
	"actor Clip : Ammo { inventory.amount 10 inventory.maxamount 200 states {\n Spawn:\n  CLIP A -1\n  stop\n }\n}\n"
	"actor Cell : Ammo { inventory.amount 20 inventory.maxamount 300 }\n"
	+ Gun("Fist", "+WEAPON.AMMO_OPTIONAL weapon.selectionorder 3700 +WEAPON.WIMPY_WEAPON")
	+ Gun("Pistol", "weapon.selectionorder 1900 weapon.ammotype Clip weapon.ammogive 20 weapon.ammouse 1")
	+ Gun("Rifle", "weapon.selectionorder 100 weapon.ammotype Clip weapon.ammogive 20 weapon.ammouse 2")
	+ Gun("Quiet", "weapon.selectionorder 50 weapon.ammotype Clip weapon.ammogive 20 +WEAPON.NO_AUTO_SWITCH")
	+ Gun("Dual", "weapon.ammotype1 Clip weapon.ammouse1 1 weapon.ammotype2 Cell weapon.ammouse2 5 +WEAPON.PRIMARY_USES_BOTH", true)
	+ Gun("Either", "weapon.ammotype1 Clip weapon.ammouse1 1 weapon.ammotype2 Cell weapon.ammouse2 5 +WEAPON.AMMO_CHECKBOTH")
	+ Gun("NoAlt", "weapon.ammotype1 Clip weapon.ammouse1 1 weapon.ammotype2 Cell weapon.ammouse2 1")
	+ Gun("Wand", "weapon.ammotype Clip weapon.ammogive 0 weapon.sisterweapon \"Wand2\"")
	+ Gun("Wand2", "weapon.ammotype Clip weapon.ammogive 0 +WEAPON.POWERED_UP weapon.sisterweapon \"Wand\"")
	+ Gun("Staff", "weapon.ammotype Clip weapon.ammogive 15 weapon.sisterweapon \"Staff2\"")
	+ Gun("Staff2", "weapon.ammotype Clip weapon.ammogive 0 +WEAPON.POWERED_UP weapon.sisterweapon \"Staff\"")
	+ Gun("Mirror", "weapon.ammotype Clip weapon.ammogive 5 weapon.sisterweapon \"Mirror\"")
	+ Gun("Rod", "weapon.ammotype Clip weapon.ammogive 15 weapon.sisterweapon \"Rod2\"")
	+ "actor Rod2 : Rod { weapon.ammogive 0 +WEAPON.POWERED_UP weapon.sisterweapon \"Rod\" }\n"
	+ "actor DropGun : WeaponGiver { dropitem \"Pistol\" weapon.ammogive1 3 }\n"
	+ "actor EmptyGiver : WeaponGiver { dropitem \"Clip\" }\n"
	+ "actor LoopGiver : WeaponGiver { dropitem \"LoopGiver\" }\n"
	+ "actor OuterGiver : WeaponGiver { dropitem \"DropGun\" }\n"
	+ Gun("Hammer", "health 3 weapon.ammotype Clip weapon.ammogive 5")
	+ "actor Piece1 : WeaponPiece { weaponpiece.number 1 weaponpiece.weapon Hammer }\n"
	+ "actor Piece2 : WeaponPiece { weaponpiece.number 2 weaponpiece.weapon Hammer }\n"
	+ "actor Piece3 : WeaponPiece { weaponpiece.number 3 weaponpiece.weapon Hammer }\n"
	+ Gun("Colossus", "health 40 weapon.ammotype Clip weapon.ammogive 1")
	+ "actor BigPiece : WeaponPiece { weaponpiece.number 1 weaponpiece.weapon Colossus }\n"
	+ "actor Hero : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	+ "actor Scope : Pistol { states {\n"
	" ZoomLow:\n  PISG A -1 A_ZoomFactor(0)\n  stop\n ZoomHigh:\n  PISG A -1 A_ZoomFactor(100)\n  stop\n"
	" ZoomNow:\n  PISG A -1 A_ZoomFactor(2, 1)\n  stop\n ZoomFree:\n  PISG A -1 A_ZoomFactor(4, 2)\n  stop\n"
	" Crosshair:\n  PISG A -1 A_SetCrosshair(5)\n  stop\n }\n}\n"
	+ "actor Other : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	+ Gun("HeroOnly", "weapon.ammotype Clip weapon.ammogive 20 inventory.restrictedto Hero");

class Weapons : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Defs }, RoomGrid(2, 1, 256)));
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		AllSkills[0].AmmoFactor = FRACUNIT;
		dmflags = 0;
		players[0] = player_t();
		playeringame[0] = true;
		consoleplayer = 0;
		player = &players[0];
		body = static_cast<APlayerPawn *>(room->Place("Hero", 128, 128));
		body->player = player;
		player->mo = body;
		player->health = 100;
		player->nextWeapon = WP_NOCHANGE;
	}
	void TearDown() override
	{
		dmflags = 0;
		multiplayer = false;
		deathmatch = 0;
		gameinfo.gametype = 0;
		AllSkills.Clear();
		players[0] = player_t();
		playeringame[0] = false;
		PlayRoomTest::TearDown();
	}
	AInventory *Lying(const char *cls, bool dropped = false)
	{
		AInventory *item = static_cast<AInventory *>(room->Place(cls, 64, 64));
		if (dropped) item->flags |= MF_DROPPED;
		else item->flags &= ~MF_DROPPED;
		item->flags |= MF_SPECIAL;
		return item;
	}
	int Amount(const char *cls)
	{
		AInventory *item = body->FindInventory(Class(cls));
		return item != nullptr ? item->Amount : -1;
	}
	AWeapon *Weapon(const char *cls)
	{
		return static_cast<AWeapon *>(body->FindInventory(Class(cls)));
	}

	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
};

TEST_F(Weapons, PickupGivesAmmunitionAndSelects)
{
	ASSERT_TRUE(Lying("Pistol")->CallTryPickup(body));
	AWeapon *pistol = Weapon("Pistol");
	ASSERT_NE(pistol, nullptr);
	EXPECT_EQ(Amount("Clip"), 20);
	EXPECT_EQ(pistol->Ammo1, body->FindInventory(Class("Clip")));
	EXPECT_EQ(player->nextWeapon, pistol) << "switched to on pickup";
	// A second one only tops up the ammunition.
	player->nextWeapon = WP_NOCHANGE;
	ASSERT_TRUE(Lying("Pistol")->CallTryPickup(body));
	EXPECT_EQ(Amount("Clip"), 40);
	EXPECT_EQ(player->nextWeapon, WP_NOCHANGE);
	// Full ammunition: the weapon stays in the world.
	body->FindInventory(Class("Clip"))->Amount = 200;
	AInventory *third = Lying("Pistol");
	EXPECT_FALSE(third->CallTryPickup(body));
	EXPECT_TRUE(third->flags & MF_SPECIAL);
	// A weapon that never switches on pickup.
	ASSERT_TRUE(Lying("Quiet")->CallTryPickup(body));
	EXPECT_EQ(player->nextWeapon, WP_NOCHANGE);
	// A player who asked never to switch on pickup keeps the weapon in hand.
	player->userinfo.NeverSwitch = true;
	ASSERT_TRUE(Lying("Rifle")->CallTryPickup(body));
	EXPECT_NE(Weapon("Rifle"), nullptr);
	EXPECT_EQ(player->nextWeapon, WP_NOCHANGE);
	player->userinfo.NeverSwitch = false;
}

// A bar that counts the weapons it hears of.
class WeaponCountingBar : public DBaseStatusBar
{
public:
	WeaponCountingBar() : DBaseStatusBar(0) {}
	void ReceivedWeapon(AWeapon *) override
	{
		weapons++;
	}
	int weapons = 0;
};

// The status bar shows the body the console player watches: it hears of that body's new weapons,
// and not of the console player's own while he watches someone else.
TEST_F(Weapons, TheWatchedBodysStatusBarHearsOfNewWeapons)
{
	WeaponCountingBar *bar = new WeaponCountingBar;
	DBaseStatusBar *savedBar = StatusBar;
	StatusBar = bar;
	player->camera = body;
	ASSERT_TRUE(Lying("Pistol")->CallTryPickup(body));
	EXPECT_EQ(bar->weapons, 1);

	players[1] = player_t();
	playeringame[1] = true;
	APlayerPawn *other = static_cast<APlayerPawn *>(room->Place("Hero", 300, 128));
	other->player = &players[1];
	players[1].mo = other;
	players[1].nextWeapon = WP_NOCHANGE;
	player->camera = other;
	ASSERT_TRUE(Lying("Rifle")->CallTryPickup(body));
	EXPECT_EQ(bar->weapons, 1) << "the console player's own pickup while watching another";
	ASSERT_TRUE(Lying("Pistol")->CallTryPickup(other));
	EXPECT_EQ(bar->weapons, 2) << "the watched player's pickup";

	StatusBar = savedBar;
	bar->Destroy();
	players[1] = player_t();
	playeringame[1] = false;
}

// Deathmatch in the first game gives two and a half times the ammunition, times the skill.
TEST_F(Weapons, DeathmatchAndSkillScaleWeaponAmmunition)
{
	gameinfo.gametype = GAME_Tolm;
	deathmatch = 1;
	AllSkills[0].AmmoFactor = 2 * FRACUNIT;
	ASSERT_TRUE(Lying("Pistol")->CallTryPickup(body));
	EXPECT_EQ(Amount("Clip"), 100);
}

// In a cooperative game a placed weapon stays for the others; a second pickup by the same player
// gives nothing; a dropped weapon is taken normally.
TEST_F(Weapons, WeaponsStayInCooperativeGames)
{
	multiplayer = true;
	AInventory *placed = Lying("Pistol");
	ASSERT_TRUE(placed->CallTryPickup(body));
	EXPECT_TRUE(placed->flags & MF_SPECIAL) << "still there";
	EXPECT_EQ(Amount("Clip"), 20);
	EXPECT_FALSE(placed->CallTryPickup(body));
	EXPECT_EQ(Amount("Clip"), 20);
	AInventory *dropped = Lying("Pistol", true);
	EXPECT_TRUE(dropped->CallTryPickup(body));
	EXPECT_EQ(Amount("Clip"), 40);
	EXPECT_FALSE(dropped->flags & MF_SPECIAL);
}

// A player of a class the weapon is not for gets its ammunition, even when already full.
TEST_F(Weapons, RestrictedWeaponsGiveOnlyAmmunition)
{
	APlayerPawn *other = static_cast<APlayerPawn *>(room->Place("Other", 300, 128));
	other->GiveInventoryType(Class("Clip"))->Amount = 200;
	AInventory *gun = Lying("HeroOnly");
	EXPECT_TRUE(gun->CallTryPickup(other));
	EXPECT_EQ(other->FindInventory(Class("HeroOnly")), nullptr);
	EXPECT_FALSE(gun->flags & MF_SPECIAL) << "the weapon left the world";
}

// Each row: the weapon, its ammunition amounts, the fire mode and whether there is enough.
struct CheckCase { const char *weapon; int clip; int cell; int mode; bool enough; };

TEST_F(Weapons, AmmunitionChecksByTable)
{
	const CheckCase cases[] = {
		{ "Pistol", 1, 0, AWeapon::PrimaryFire, true },
		{ "Pistol", 0, 0, AWeapon::PrimaryFire, false },
		{ "Rifle", 1, 0, AWeapon::PrimaryFire, false },
		{ "Dual", 5, 4, AWeapon::PrimaryFire, false },
		{ "Dual", 5, 5, AWeapon::PrimaryFire, true },
		{ "Either", 0, 5, AWeapon::PrimaryFire, true },
		{ "NoAlt", 0, 5, AWeapon::AltFire, false },
		{ "NoAlt", 5, 0, AWeapon::EitherFire, true },
		{ "Fist", 0, 0, AWeapon::PrimaryFire, true },
	};
	for (const CheckCase &c : cases)
	{
		body->DestroyAllInventory();
		AWeapon *weapon = static_cast<AWeapon *>(body->GiveInventoryType(Class(c.weapon)));
		ASSERT_NE(weapon, nullptr) << c.weapon;
		if (weapon->Ammo1 != nullptr) weapon->Ammo1->Amount = c.clip;
		if (weapon->Ammo2 != nullptr) weapon->Ammo2->Amount = c.cell;
		EXPECT_EQ(weapon->CheckAmmo(c.mode, false), c.enough) << c.weapon << " mode " << c.mode;
	}
}

// Firing with too little ammunition is refused when checked; unchecked it never goes below 0.
TEST_F(Weapons, DepletingAmmunition)
{
	AWeapon *rifle = static_cast<AWeapon *>(body->GiveInventoryType(Class("Rifle")));
	ASSERT_NE(rifle, nullptr);
	rifle->Ammo1->Amount = 1;
	EXPECT_FALSE(rifle->DepleteAmmo(false, true));
	EXPECT_EQ(rifle->Ammo1->Amount, 1);
	EXPECT_TRUE(rifle->DepleteAmmo(false, false));
	EXPECT_EQ(rifle->Ammo1->Amount, 0);
	// Infinite ammunition uses nothing.
	rifle->Ammo1->Amount = 4;
	dmflags = DF_INFINITE_AMMO;
	EXPECT_TRUE(rifle->DepleteAmmo(false, true));
	EXPECT_EQ(rifle->Ammo1->Amount, 4);
}

// Running dry with auto switch picks the best weapon that still has ammunition.
TEST_F(Weapons, EmptyAmmunitionSwitchesWeapons)
{
	AWeapon *fist = static_cast<AWeapon *>(body->GiveInventoryType(Class("Fist")));
	AWeapon *rifle = static_cast<AWeapon *>(body->GiveInventoryType(Class("Rifle")));
	ASSERT_NE(fist, nullptr);
	ASSERT_NE(rifle, nullptr);
	player->heldWeapon = rifle;
	player->nextWeapon = WP_NOCHANGE;
	rifle->Ammo1->Amount = 1;
	EXPECT_FALSE(rifle->CheckAmmo(AWeapon::PrimaryFire, true));
	EXPECT_EQ(player->nextWeapon, fist);
	// Ammunition for an empty better weapon switches away from a wimpy one.
	player->heldWeapon = fist;
	player->nextWeapon = WP_NOCHANGE;
	rifle->Ammo1->Amount = 0;
	ASSERT_TRUE(Lying("Clip")->CallTryPickup(body));
	EXPECT_EQ(player->nextWeapon, rifle);
}

TEST_F(Weapons, SistersComeAndGoTogether)
{
	AWeapon *staff = static_cast<AWeapon *>(body->GiveInventoryType(Class("Staff")));
	ASSERT_NE(staff, nullptr);
	AWeapon *staff2 = Weapon("Staff2");
	ASSERT_NE(staff2, nullptr);
	EXPECT_EQ(staff->SisterWeapon, staff2);
	EXPECT_EQ(staff2->SisterWeapon, staff);
	EXPECT_FALSE(staff2->Use(false)) << "a powered form is never chosen by itself";
	// Tossing the powered form throws the plain one, the form in levels; no ammunition goes with it.
	staff->Amount = 1;
	AInventory *thrown = body->DropInventory(staff2);
	ASSERT_NE(thrown, nullptr);
	EXPECT_EQ(thrown->GetClass(), Class("Staff"));
	EXPECT_EQ(static_cast<AWeapon *>(thrown)->AmmoGive1, 0);
	EXPECT_EQ(Weapon("Staff2"), nullptr);
	EXPECT_EQ(Weapon("Staff"), nullptr);
}

// A weapon that names itself as its sister is thrown whole, whether it is the last one or not.
TEST_F(Weapons, ASelfSisterIsThrownWhole)
{
	for (int amount : { 2, 1 })
	{
		AWeapon *mirror = static_cast<AWeapon *>(body->GiveInventoryType(Class("Mirror")));
		ASSERT_NE(mirror, nullptr);
		ASSERT_EQ(mirror->SisterWeapon, mirror);
		mirror->Amount = amount;
		AInventory *thrown = body->DropInventory(mirror);
		ASSERT_NE(thrown, nullptr) << amount;
		EXPECT_FALSE(thrown->ObjectFlags & OF_EuthanizeMe) << amount;
		EXPECT_EQ(thrown->Owner, nullptr) << amount;
		EXPECT_EQ(static_cast<AWeapon *>(thrown)->AmmoGive1, 0) << amount;
		EXPECT_FALSE(mirror->ObjectFlags & OF_EuthanizeMe) << amount;
		EXPECT_EQ(Weapon("Mirror") != nullptr, amount > 1) << amount;
		if (amount > 1) mirror->Destroy();
	}
}

TEST_F(Weapons, TheWeaponGiverHandsOutItsWeapon)
{
	AInventory *giver = Lying("DropGun");
	EXPECT_TRUE(giver->CallTryPickup(body));
	ASSERT_NE(Weapon("Pistol"), nullptr);
	EXPECT_EQ(Amount("Clip"), 3) << "the giver's own ammunition";
	AInventory *empty = Lying("EmptyGiver");
	EXPECT_FALSE(empty->CallTryPickup(body)) << "a drop list naming no weapon";
	for (const char *cls : { "LoopGiver", "OuterGiver" })
	{
		AInventory *nested = Lying(cls);
		EXPECT_FALSE(nested->CallTryPickup(body)) << cls << " names a giver, not a weapon";
		EXPECT_TRUE(nested->flags & MF_SPECIAL) << cls;
	}
}

// Three pieces make the weapon, in any order; a duplicate piece is ammunition only.
TEST_F(Weapons, WeaponPiecesAssembleTheWeapon)
{
	const char *order[] = { "Piece3", "Piece1" };
	for (const char *piece : order)
	{
		ASSERT_TRUE(Lying(piece)->CallTryPickup(body)) << piece;
		EXPECT_EQ(Weapon("Hammer"), nullptr);
	}
	EXPECT_EQ(Amount("Clip"), 10);
	AInventory *again = Lying("Piece1");
	EXPECT_TRUE(again->CallTryPickup(body)) << "a duplicate gives its ammunition";
	EXPECT_EQ(Amount("Clip"), 15);
	AWeaponPiece *last = static_cast<AWeaponPiece *>(Lying("Piece2"));
	ASSERT_TRUE(last->CallTryPickup(body));
	AWeapon *hammer = Weapon("Hammer");
	ASSERT_NE(hammer, nullptr);
	EXPECT_EQ(last->FullWeapon, hammer);
	EXPECT_EQ(Amount("Clip"), 20) << "the weapon itself gave nothing more";
	EXPECT_EQ(hammer->AmmoGive1, 5);
	// With full ammunition a duplicate stays in the world.
	body->FindInventory(Class("Clip"))->Amount = 200;
	AInventory *full = Lying("Piece3");
	EXPECT_FALSE(full->CallTryPickup(body));
	EXPECT_TRUE(full->flags & MF_SPECIAL);
}

// In a cooperative game a piece stays in the world and each player takes it once; completing the
// set while the weapon is already held makes no second one.
TEST_F(Weapons, CooperativePiecesStayAndAHeldWeaponIsNotMadeAgain)
{
	multiplayer = true;
	deathmatch = 0;
	AInventory *first = Lying("Piece1");
	ASSERT_TRUE(first->CallTryPickup(body));
	EXPECT_TRUE(first->flags & MF_SPECIAL) << "left for the other players";
	EXPECT_EQ(Amount("Clip"), 5);
	EXPECT_FALSE(first->CallTryPickup(body)) << "a piece owned is not taken again";
	EXPECT_EQ(Amount("Clip"), 5);

	ASSERT_NE(body->GiveInventoryType(Class("Hammer")), nullptr);
	ASSERT_TRUE(Lying("Piece2")->CallTryPickup(body));
	AWeaponPiece *last = static_cast<AWeaponPiece *>(Lying("Piece3"));
	ASSERT_TRUE(last->CallTryPickup(body));
	EXPECT_EQ(last->FullWeapon, nullptr);
	int hammers = 0;
	for (AInventory *item = body->Inventory; item != nullptr; item = item->Inventory)
	{
		if (item->GetClass() == Class("Hammer")) hammers++;
	}
	EXPECT_EQ(hammers, 1);
}

// A weapon of more pieces than the mask has bits needs every bit; one piece never completes it,
// and nothing shifts past the mask's width on the way.
TEST_F(Weapons, AWeaponOfTooManyPiecesIsNeverCompletedByOne)
{
	ASSERT_TRUE(Lying("BigPiece")->CallTryPickup(body));
	EXPECT_EQ(Weapon("Colossus"), nullptr);
	AWeaponHolder *holder = static_cast<AWeaponHolder *>(body->FindInventory(RUNTIME_CLASS(AWeaponHolder)));
	ASSERT_NE(holder, nullptr);
	EXPECT_EQ(holder->PieceMask, 1);
}

// A piece whose weapon is some other class (a damaged savegame can name any) gives nothing and
// stays, whether the toucher may have the weapon or not.
TEST_F(Weapons, APieceOfAClassThatIsNoWeaponIsNotTaken)
{
	for (bool restricted : { false, true })
	{
		AWeaponPiece *piece = static_cast<AWeaponPiece *>(Lying("Piece1"));
		piece->WeaponClass = Class("Clip");
		AActor *toucher = body;
		EXPECT_FALSE(restricted ? piece->TryPickupRestricted(toucher) : piece->TryPickup(toucher)) << restricted;
		EXPECT_TRUE(piece->flags & MF_SPECIAL) << restricted;
	}
	EXPECT_EQ(Amount("Clip"), -1);
	EXPECT_EQ(body->FindInventory(RUNTIME_CLASS(AWeaponHolder)), nullptr);
}

}

// Each row: a zooming state of the player's body, and the zoom and field of view it must leave.
TEST_F(Weapons, ZoomFactorAndCrosshairChangeTheReadyWeapon)
{
	struct Case { const char *label; float zoom; float fov; };
	const Case cases[] = {
		{ "ZoomLow", 10.f, 90.f },		// 0 is taken as 0.1
		{ "ZoomHigh", 0.02f, 90.f },	// 100 is taken as 50
		{ "ZoomNow", 0.5f, 45.f },		// flags 1: the view follows at once
		{ "ZoomFree", -0.25f, 90.f },	// flags 2: turning is not scaled
	};
	AWeapon *pistol = static_cast<AWeapon *>(body->GiveInventoryType(Class("Scope")));
	ASSERT_NE(pistol, nullptr);
	P_SetPsprite(player, PSPR_WEAPON, pistol->FindState(FName("ZoomLow")));
	EXPECT_EQ(pistol->ZoomScale, 0.f) << "no ready weapon, no zoom";
	player->heldWeapon = pistol;
	for (const Case &c : cases)
	{
		player->desiredFov = player->fov = 90.f;
		P_SetPsprite(player, PSPR_WEAPON, pistol->FindState(FName(c.label)));
		EXPECT_FLOAT_EQ(pistol->ZoomScale, c.zoom) << c.label;
		EXPECT_FLOAT_EQ(player->fov, c.fov) << c.label;
	}
	P_SetPsprite(player, PSPR_WEAPON, pistol->FindState(FName("Crosshair")));
	EXPECT_EQ(pistol->Crosshair, 5);
}

// Under the weapon power-up using the plain weapon chooses the powered one; when the power-up ends
// the plain one comes back: raised when its hands differ, swapped in place when they are the same.
TEST_F(Weapons, PowerUpChoosesAndReturnsTheSister)
{
	AWeapon *staff = static_cast<AWeapon *>(body->GiveInventoryType(Class("Staff")));
	AWeapon *rod = static_cast<AWeapon *>(body->GiveInventoryType(Class("Rod")));
	ASSERT_NE(staff, nullptr);
	ASSERT_NE(rod, nullptr);
	player->nextWeapon = WP_NOCHANGE;
	player->heldWeapon = rod;
	staff->Use(false);
	EXPECT_EQ(player->nextWeapon, staff) << "without the power-up";
	AInventory *power = static_cast<AInventory *>(Spawn(Class("PowerWeaponLevel2"), 0, 0, 0, NO_REPLACE));
	power->BecomeItem();
	body->AddInventory(power);
	EXPECT_FALSE(staff->Use(false)) << "using a weapon never uses it up";
	EXPECT_EQ(player->nextWeapon, staff->SisterWeapon);

	player->heldWeapon = staff->SisterWeapon;
	player->nextWeapon = WP_NOCHANGE;
	staff->SisterWeapon->EndPowerup();
	EXPECT_EQ(player->nextWeapon, staff) << "other hands: lowered and raised";
	EXPECT_EQ(player->heldWeapon, staff->SisterWeapon);
	player->nextWeapon = rod;
	staff->SisterWeapon->EndPowerup();
	EXPECT_EQ(player->nextWeapon, rod) << "a change already pending stays";

	player->heldWeapon = rod->SisterWeapon;
	player->nextWeapon = WP_NOCHANGE;
	rod->SisterWeapon->EndPowerup();
	EXPECT_EQ(player->heldWeapon, rod) << "the same hands: swapped at once";
	EXPECT_EQ(player->nextWeapon, WP_NOCHANGE);
}
