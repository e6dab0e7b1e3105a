// Power-ups: stacking rules of a second pickup, the blink of the last 128 tics, the giver, and
// each kind's effect and its end (colour blend, colormap, invulnerability, time freeze, weapon
// level 2, damage and protection, strength, the cheat-flag kinds).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/canvas2d.h"
#include "support/definitions.h"
#include "support/playmaps.h"
#include "support/playroom.h"
#include "support/texturefixture.h"

#include "a_artifacts.h"
#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "p_pspr.h"
#include "p_tick.h"
#include "textures.h"
#include "colormaps.h"

using namespace testsupport;

namespace
{

const char *const Defs =
	"actor Invul : PowerInvulnerable { powerup.duration 300 powerup.color InverseMap }\n"
	"actor Ghostly : PowerInvulnerable { powerup.duration 300 powerup.mode \"Ghost\" }\n"
	"actor Tint : PowerIronFeet { powerup.duration 300 powerup.color 255, 0, 0, 0.5 }\n"
	"actor LongTint : Tint { powerup.duration 600 }\n"
	"actor AddTint : Tint { +INVENTORY.ADDITIVETIME }\n"
	"actor ForcedTint : Tint { +INVENTORY.ALWAYSPICKUP }\n"
	"actor Forever : Tint { powerup.duration 0 }\n"
	"actor Giver : PowerupGiver { powerup.type \"Tint\" +INVENTORY.AUTOACTIVATE inventory.maxamount 0 }\n"
	"actor Plain : PowerupGiver { powerup.type \"Tint\" powerup.color \"none\" +INVENTORY.AUTOACTIVATE inventory.maxamount 0 }\n"
	"actor Freeze : PowerTimeFreezer { powerup.duration 100 }\n"
	"actor Berserk : PowerStrength {}\n"
	"actor Quad : PowerDamage { damagefactor \"Normal\", 0.5 }\n"
	"actor Shield : PowerProtection {}\n"
	"actor Tome : PowerWeaponLevel2 { powerup.duration 100 }\n"
	"actor Wand : Weapon { weapon.sisterweapon \"Wand2\" states {\n Ready:\n  WAND A 1\n  loop\n Select:\n  WAND A 1\n  loop\n"
	" Deselect:\n  WAND A 1\n  loop\n Fire:\n  WAND B 4\n  goto Ready\n }\n}\n"
	"actor Wand2 : Wand { +WEAPON.POWERED_UP weapon.sisterweapon \"Wand\" }\n"
	"actor Hasty : PowerDoubleFiringSpeed { powerup.duration 50 }\n"
	"actor Hero : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor Gilded : Powerup { powerup.duration 300 powerup.color GoldMap }\n"
	"actor Sight : PowerTargeter { powerup.duration 300 }\n"
	"actor ShortSight : PowerTargeter { powerup.duration 300 states {\n Targeter:\n  TRGT A -1\n  stop\n }\n}\n";

class Powerups : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Defs }, RoomGrid(2, 1, 256)));
		level.time = level.maptime = 0;
		level.flags2 = 0;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		playeringame[0] = true;
		consoleplayer = 0;
		player = &players[0];
		body = static_cast<APlayerPawn *>(room->Place("Hero", 128, 128));
		body->player = player;
		player->mo = body;
		player->health = body->health;
		player->nextWeapon = WP_NOCHANGE;
		player->fixedColormap = player->fixedLightLevel = -1;
	}
	void TearDown() override
	{
		level.flags2 = 0;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		PlayRoomTest::TearDown();
	}
	APowerup *Give(const char *cls)
	{
		return static_cast<APowerup *>(body->GiveInventoryType(Class(cls)));
	}
	// A fresh power-up item offered to the body as a pickup would be.
	bool Offer(const char *cls)
	{
		AInventory *item = static_cast<AInventory *>(Spawn(Class(cls), 0, 0, 0, NO_REPLACE));
		bool taken = item->CallTryPickup(body);
		if (!taken) item->Destroy();
		return taken;
	}
	APowerup *Held(const char *cls)
	{
		return static_cast<APowerup *>(body->FindInventory(Class(cls)));
	}
	// One tic of the body's items: effects, then the power-ups' own count.
	void Tic()
	{
		for (AInventory *item = body->Inventory; item != nullptr; )
		{
			AInventory *next = item->Inventory;
			item->DoEffect();
			item = next;
		}
		for (AInventory *item = body->Inventory; item != nullptr; )
		{
			AInventory *next = item->Inventory;
			item->Tick();
			item = next;
		}
		level.time++;
	}

	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
};

// Each row: the time left on the held power-up, the second pickup's flags and time, whether it is
// taken and the time left afterwards.
struct StackCase { const char *what; int left; DWORD flags; int tics; bool taken; int after; };

TEST_F(Powerups, ASecondPickupStacksByTheRules)
{
	const StackCase cases[] = {
		{ "plenty left: refused", 200, 0, 300, false, 200 },
		{ "running out: renewed", 100, 0, 300, true, 300 },
		{ "always taken: a longer one replaces", 200, IF_ALWAYSPICKUP, 300, true, 300 },
		{ "additive time adds", 200, IF_ADDITIVETIME, 300, true, 500 },
		{ "no time: consumed without a change", 200, 0, 0, true, 200 },
	};
	for (const StackCase &c : cases)
	{
		SCOPED_TRACE(c.what);
		body->DestroyAllInventory();
		APowerup *held = Give("Tint");
		ASSERT_NE(held, nullptr);
		held->EffectTics = c.left;
		APowerup *item = static_cast<APowerup *>(Spawn(Class("Tint"), 0, 0, 0, NO_REPLACE));
		item->ItemFlags |= c.flags;
		item->EffectTics = c.tics;
		bool taken = item->CallTryPickup(body);
		EXPECT_EQ(taken, c.taken);
		if (!taken) item->Destroy();
		EXPECT_EQ(held->EffectTics, c.after);
		EXPECT_EQ(Held("Tint"), held) << "one power-up of the class";
	}
}

// Blend near the end: on at 129, off at 128, on from 127 to 120, off from 119 to 112, ...
// The icon: drawn at 129 and 128, hidden from 127 to 112, drawn from 111 to 96.
TEST_F(Powerups, TheLastTicsBlink)
{
	APowerup *tint = Give("Tint");
	ASSERT_NE(tint, nullptr);
	// The play room has no textures; the icon's texture lives for this test only.
	struct IconTextures
	{
		IconTextures() { TexMan.Init(); }
		~IconTextures() { TexMan.DeleteAll(); }
	} textures;
	SetColorTestPalette();
	TexMan.AddTexture(NewSolidTexture("TINTICON", TEXUSE_Graphic, 4, 4, 40));
	tint->Icon = TexMan.CheckForTexture("TINTICON", TEXUSE_Graphic);
	ASSERT_TRUE(tint->Icon.isValid());
	ScopedScreen scr(320, 200);
	struct Row { int tics; bool blend; bool icon; };
	const Row rows[] = {
		{ 129, true, true }, { 128, false, true }, { 127, true, false }, { 120, true, false },
		{ 119, false, false }, { 112, false, false }, { 111, true, true }, { 104, true, true },
		{ 96, false, true }, { 95, true, false }, { 0, false, true },
	};
	for (const Row &r : rows)
	{
		tint->EffectTics = r.tics;
		EXPECT_EQ(DWORD(tint->GetBlend()) != 0, r.blend) << r.tics;
		BYTE *pixel = scr->GetBuffer() + 11 * scr->GetPitch() + 11;
		*pixel = 0;
		EXPECT_TRUE(tint->DrawPowerup(10, 10)) << "it answers that it has an icon on the blink-off tics too: " << r.tics;
		EXPECT_EQ(*pixel == 40, r.icon) << r.tics;
	}
	tint->EffectTics = 300;
	EXPECT_EQ(DWORD(tint->GetBlend()), DWORD(PalEntry(127, 255, 0, 0)));
}

TEST_F(Powerups, PowerupsRunOutAndAreRemoved)
{
	APowerup *tint = Give("Tint");
	ASSERT_NE(tint, nullptr);
	EXPECT_EQ(tint->EffectTics, 300);
	for (int i = 0; i < 299; ++i) Tic();
	EXPECT_EQ(Held("Tint"), tint);
	Tic();
	EXPECT_EQ(Held("Tint"), nullptr);
	// One with no time never runs out by counting.
	APowerup *forever = Give("Forever");
	for (int i = 0; i < 1000; ++i) Tic();
	EXPECT_EQ(Held("Forever"), forever);
	EXPECT_EQ(forever->CreateTossable(), nullptr) << "never thrown";
}

TEST_F(Powerups, GiversMakeTheirPowerup)
{
	AInventory *giver = static_cast<AInventory *>(room->Place("Giver", 64, 64));
	giver->flags |= MF_SPECIAL;
	EXPECT_TRUE(giver->CallTryPickup(body));
	APowerup *tint = Held("Tint");
	ASSERT_NE(tint, nullptr);
	EXPECT_NE(DWORD(tint->BlendColor), 0u);
	body->DestroyAllInventory();
	// A giver whose colour is "none" makes a power-up without a blend.
	AInventory *plain = static_cast<AInventory *>(room->Place("Plain", 64, 64));
	plain->flags |= MF_SPECIAL;
	EXPECT_TRUE(plain->CallTryPickup(body));
	ASSERT_NE(Held("Tint"), nullptr);
	EXPECT_EQ(DWORD(Held("Tint")->BlendColor), 0u);
}

// A colormap power-up sets the player's fixed colormap, blinks it off near the end, and at the
// end gives it back only if it is still its own.
TEST_F(Powerups, InvulnerabilityAndItsColormap)
{
	APowerup *invul = Give("Invul");
	ASSERT_NE(invul, nullptr);
	EXPECT_TRUE(body->flags2 & MF2_INVULNERABLE);
	Tic();
	EXPECT_EQ(player->fixedColormap, GetSpecialColormap(MakeSpecialColormap(0)));
	invul->EffectTics = 119;		// in the blink, bit 8 clear: off
	Tic();
	EXPECT_EQ(player->fixedColormap, -1);
	invul->EffectTics = 300;
	Tic();
	player->fixedColormap = 5;		// someone else's colormap now
	invul->Destroy();
	EXPECT_FALSE(body->flags2 & MF2_INVULNERABLE);
	EXPECT_EQ(player->fixedColormap, -1) << "invulnerability clears the colormap whatever it is";
}

// A plain colormap power-up turns the fixed colormap off, on its blink-off tics and at its end,
// only while the colormap is still its own. Each row: the colormap someone else set meanwhile
// (-1: none) and the colormap left after the blink-off tic and after the end.
struct OwnColormapCase { const char *what; int other; int afterBlink; int afterEnd; };
static const OwnColormapCase ownColormapCases[] = {
	{ "still its own", -1, -1, -1 },
	{ "another's by then", 5, 5, 5 },
};

TEST_F(Powerups, AColormapIsTurnedOffOnlyWhileItIsItsOwn)
{
	const int gold = GetSpecialColormap(MakeSpecialColormap(1));
	for (const OwnColormapCase &c : ownColormapCases)
	{
		body->DestroyAllInventory();
		player->fixedColormap = -1;
		APowerup *gilded = Give("Gilded");
		ASSERT_NE(gilded, nullptr);
		Tic();
		EXPECT_EQ(player->fixedColormap, gold) << c.what;
		if (c.other >= 0) player->fixedColormap = c.other;
		gilded->EffectTics = 119;		// in the blink, bit 8 clear: off
		gilded->DoEffect();
		EXPECT_EQ(player->fixedColormap, c.afterBlink) << c.what;
		gilded->EffectTics = 300;
		gilded->DoEffect();
		if (c.other >= 0) player->fixedColormap = c.other;
		gilded->Destroy();
		EXPECT_EQ(player->fixedColormap, c.afterEnd) << c.what;
	}
}

TEST_F(Powerups, GhostInvulnerabilityFlickersAndEnds)
{
	APowerup *ghost = Give("Ghostly");
	ASSERT_NE(ghost, nullptr);
	body->alpha = 0x9800;
	level.time = 8;
	ghost->DoEffect();
	EXPECT_EQ(body->alpha, 0x6800);
	level.time = 16;
	ghost->DoEffect();
	EXPECT_EQ(body->alpha, 0);
	EXPECT_TRUE(body->flags2 & MF2_NONSHOOTABLE);
	level.time = 32;
	ghost->DoEffect();
	EXPECT_EQ(body->alpha, 0x6800);
	EXPECT_FALSE(body->flags2 & MF2_NONSHOOTABLE);
	ghost->Destroy();
	EXPECT_EQ(body->alpha, FRACUNIT);
	FRenderStyle normal;
	normal = STYLE_Normal;
	EXPECT_EQ(body->RenderStyle, normal);
}

TEST_F(Powerups, TimeFreezeStartsOnAnEvenTicAndEndsWithTheLastFreezer)
{
	level.time = 1;
	APowerup *freeze = Give("Freeze");
	ASSERT_NE(freeze, nullptr);
	EXPECT_EQ(freeze->EffectTics, 102) << "made odd, then one longer for the odd tic";
	EXPECT_FALSE(level.flags2 & LEVEL2_FROZEN) << "starts on the next even tic";
	EXPECT_EQ(player->timeFreezer, 1);
	level.time = 2;
	freeze->DoEffect();
	EXPECT_TRUE(level.flags2 & LEVEL2_FROZEN);

	// A second player freezes too; the first one's end leaves time stopped.
	playeringame[1] = true;
	players[1].mo = static_cast<APlayerPawn *>(room->Place("Hero", 300, 128));
	players[1].mo->player = &players[1];
	players[1].health = 100;
	APowerup *second = static_cast<APowerup *>(players[1].mo->GiveInventoryType(Class("Freeze")));
	ASSERT_NE(second, nullptr);
	freeze->Destroy();
	EXPECT_TRUE(level.flags2 & LEVEL2_FROZEN);
	EXPECT_FALSE(player->timeFreezer & 1) << "the first freezer's bit is gone";
	second->Destroy();
	EXPECT_FALSE(level.flags2 & LEVEL2_FROZEN);
}

// Time runs for short moments more and more often near the end.
TEST_F(Powerups, TimeFreezeThawsInStepsNearTheEnd)
{
	level.time = 0;
	APowerup *freeze = Give("Freeze");
	ASSERT_NE(freeze, nullptr);
	struct Row { int tics; bool frozen; };
	const Row rows[] = { { 129, true }, { 111, false }, { 110, true }, { 95, false }, { 33, true }, { 31, false },
		{ 30, true }, { 0, false } };
	for (const Row &r : rows)
	{
		freeze->EffectTics = r.tics;
		freeze->DoEffect();
		EXPECT_EQ(!!(level.flags2 & LEVEL2_FROZEN), r.frozen) << r.tics;
	}
}

TEST_F(Powerups, WeaponLevel2BringsUpThePoweredSisterAndBack)
{
	AWeapon *wand = static_cast<AWeapon *>(body->GiveInventoryType(Class("Wand")));
	ASSERT_NE(wand, nullptr);
	ASSERT_NE(wand->SisterWeapon, nullptr);
	player->heldWeapon = wand;
	player->nextWeapon = WP_NOCHANGE;
	APowerup *tome = Give("Tome");
	ASSERT_NE(tome, nullptr);
	EXPECT_EQ(player->heldWeapon, wand->SisterWeapon);
	tome->Destroy();
	EXPECT_EQ(player->heldWeapon, wand) << "the same ready state: swapped back at once";
}

TEST_F(Powerups, DamageAndProtectionFactors)
{
	APowerup *quad = Give("Quad");
	ASSERT_NE(quad, nullptr);
	int newdamage = 1;
	quad->ModifyDamage(1, NAME_None, newdamage, false);
	EXPECT_EQ(newdamage, 1) << "a positive factor never makes 0";
	newdamage = 10;
	quad->ModifyDamage(10, NAME_None, newdamage, true);
	EXPECT_EQ(newdamage, 10) << "only outgoing damage";
	quad->Destroy();

	APowerup *shield = Give("Shield");
	ASSERT_NE(shield, nullptr);
	newdamage = 3;
	shield->ModifyDamage(3, NAME_None, newdamage, true);
	EXPECT_EQ(newdamage, 0) << "a quarter of 3";
	newdamage = 40;
	shield->ModifyDamage(40, NAME_None, newdamage, true);
	EXPECT_EQ(newdamage, 10);
}

TEST_F(Powerups, StrengthLastsAndItsFadeRestarts)
{
	APowerup *berserk = Give("Berserk");
	ASSERT_NE(berserk, nullptr);
	EXPECT_NE(DWORD(berserk->GetBlend()), 0u);
	for (int i = 0; i < 800; ++i) Tic();
	EXPECT_EQ(Held("Berserk"), berserk) << "the power does not end";
	EXPECT_EQ(DWORD(berserk->GetBlend()), 0u) << "its fade has";
	EXPECT_TRUE(Offer("Berserk"));
	EXPECT_NE(DWORD(berserk->GetBlend()), 0u);
}

TEST_F(Powerups, CheatFlagKindsSetTheirBitWhileTheyLast)
{
	APowerup *hasty = Give("Hasty");
	ASSERT_NE(hasty, nullptr);
	EXPECT_TRUE(player->cheatFlags & CF_DOUBLEFIRINGSPEED);
	for (int i = 0; i < 50; ++i) Tic();
	EXPECT_EQ(Held("Hasty"), nullptr);
	EXPECT_FALSE(player->cheatFlags & CF_DOUBLEFIRINGSPEED);
}

// The targeter shows its centre and the two states after it as side marks, which alternate as it
// runs out; a class with only a centre state shows no side marks at all, at its start or its end.
TEST_F(Powerups, TargeterMarksComeFromTheirOwnClassStates)
{
	struct Case { const char *cls; bool sides; };
	const Case cases[] = { { "Sight", true }, { "ShortSight", false } };
	for (const Case &c : cases)
	{
		APowerup *sight = Give(c.cls);
		ASSERT_NE(sight, nullptr) << c.cls;
		FState *centre = sight->FindState(FName("Targeter"));
		ASSERT_NE(centre, nullptr) << c.cls;
		FState *left = c.sides ? centre + 1 : nullptr;
		FState *right = c.sides ? centre + 2 : nullptr;
		const pspdef_t *psp = player->psprites;
		EXPECT_EQ(psp[PSPR_TARGETCENTER].state, centre) << c.cls;
		EXPECT_EQ(psp[PSPR_TARGETLEFT].state, left) << c.cls;
		EXPECT_EQ(psp[PSPR_TARGETRIGHT].state, right) << c.cls;
		EXPECT_EQ(psp[PSPR_TARGETCENTER].offsetX, 157 * FRACUNIT);
		EXPECT_EQ(psp[PSPR_TARGETLEFT].offsetX, (157 - (100 - body->accuracy)) * FRACUNIT);
		EXPECT_EQ(psp[PSPR_TARGETRIGHT].offsetX, (157 + (100 - body->accuracy)) * FRACUNIT);

		sight->EffectTics = 160;	// bit 32: the left mark alone
		sight->DoEffect();
		EXPECT_EQ(psp[PSPR_TARGETLEFT].state, left) << c.cls;
		EXPECT_EQ(psp[PSPR_TARGETRIGHT].state, nullptr) << c.cls;
		sight->EffectTics = 144;	// bit 16 alone: the right mark alone
		sight->DoEffect();
		EXPECT_EQ(psp[PSPR_TARGETLEFT].state, nullptr) << c.cls;
		EXPECT_EQ(psp[PSPR_TARGETRIGHT].state, right) << c.cls;

		sight->Destroy();
		for (int layer : { PSPR_TARGETCENTER, PSPR_TARGETLEFT, PSPR_TARGETRIGHT })
		{
			EXPECT_EQ(psp[layer].state, nullptr) << c.cls << " layer " << layer;
		}
	}
}

}
