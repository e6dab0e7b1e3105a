// Weapon sprites: raising, lowering, readiness, firing and refiring, the flash, zero-tic chains
// (and the cut of a chain that loops), sv_fastweapons and the bob offsets.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "actor.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "farchive.h"
#include "m_compress.h"
#include "g_game.h"
#include "g_level.h"
#include "a_pickups.h"
#include "m_random.h"
#include "p_pspr.h"
#include "tables.h"
#include "thingdef.h"
#include "thingdef_exp.h"

using namespace testsupport;

EXTERN_CVAR(Int, sv_fastweapons);
EXTERN_CVAR(Bool, sv_weaponhalfbob);
EXTERN_CVAR(Bool, sv_weapondisablebob);

// Each call of the logging action records its argument.
static std::vector<int> PsprLog;
DEFINE_ACTION_FUNCTION(AActor, A_PsprTestLog)
{
	PsprLog.push_back(EvalExpressionI(ParameterIndex, self));
}

// Logs, then turns the weapon layer off.
DEFINE_ACTION_FUNCTION(AActor, A_PsprTestOff)
{
	PsprLog.push_back(-1);
	P_SetPsprite(self->player, PSPR_WEAPON, nullptr);
}

static const char *const Weapons =
	"actor TestBody : PlayerPawn { states {\n"
	" Spawn:\n  PLAY A -1\n  stop\n"
	" See:\n  PLAY B 4\n  loop\n"
	" Missile:\n  PLAY E 12\n  goto Spawn\n"
	" Melee:\n  PLAY F 6\n  goto Missile\n }\n}\n"
	"actor TestPistol : TestWeapon { Weapon.SelectionOrder 100 states {\n"
	" Ready:\n  PISG A 1 A_WeaponReady\n  loop\n"
	" Deselect:\n  PISG A 1 A_Lower\n  loop\n"
	" Select:\n  PISG A 1 A_Raise\n  loop\n"
	" Fire:\n  PISG B 4\n  PISG C 4 A_ReFire\n  goto Ready\n"
	" Hold:\n  PISG D 4\n  PISG C 4 A_ReFire\n  goto Ready\n"
	" Flash:\n  PISF A 3 A_Light1\n  TNT1 A 0 A_Light0\n  stop\n"
	" AltFire:\n  PISG E 2 A_GunFlash\n  goto Ready\n"
	" AltFlash:\n  PISF B 2 bright\n  stop\n"
	" Zoom:\n  PISG Z 5\n  goto Ready\n }\n}\n"
	"actor TestSemi : TestPistol { +WEAPON.NOAUTOFIRE Weapon.SelectionOrder 200 }\n"
	"actor TestShells : Ammo { Inventory.MaxAmount 50 }\n"
	"actor TestShotgun : TestPistol { Weapon.AmmoType1 TestShells Weapon.AmmoUse1 1 Weapon.SelectionOrder 50 }\n"
	"actor TestPowered : TestPistol { +WEAPON.POWERED_UP Weapon.SelectionOrder 400 }\n"

	"actor TestAltNoFlash : TestWeapon { Weapon.SelectionOrder 500 states {\n"
	" Ready:\n  PISG A 1 A_WeaponReady\n  loop\n"
	" Deselect:\n  PISG A 1 A_Lower\n  loop\n"
	" Select:\n  PISG A 1 A_Raise\n  loop\n"
	" Fire:\n  PISG B 4\n  goto Ready\n"
	" AltFire:\n  PISG E 2 A_GunFlash\n  goto Ready\n"
	" Flash:\n  PISF A 3 A_Light1\n  TNT1 A 0 A_Light0\n  stop\n }\n}\n"

	"actor TestChain : TestPistol { Weapon.SelectionOrder 300 states {\n"
	" Fire:\n  PISG B 0 A_PsprTestLog(1)\n  PISG C 0 A_PsprTestLog(2)\n  PISG D 0 A_PsprTestOff\n"
	"  PISG E 0 A_PsprTestLog(4)\n  goto Ready\n"
	" AltFire:\n  PISG B 1\n  PISG C 1\n  loop\n"
	" User1:\n  PISG F 3\n  PISG G 0\n  PISG H 2 A_PsprTestLog(5)\n  PISG I 0 A_PsprTestLog(6)\n  goto Ready\n }\n}\n";

// A_WeaponReady's flag word and the weaponState bits it leaves set.
struct ReadyCase { int flags; int expected; };
static const ReadyCase ReadyCases[] = {
	{ 0, WF_WEAPONREADY | WF_WEAPONREADYALT | WF_WEAPONBOBBING | WF_WEAPONSWITCHOK | WF_REFIRESWITCHOK },
	{ WRF_NoBob, WF_WEAPONREADY | WF_WEAPONREADYALT | WF_WEAPONSWITCHOK | WF_REFIRESWITCHOK },
	{ WRF_NoSwitch, WF_WEAPONREADY | WF_WEAPONREADYALT | WF_WEAPONBOBBING },
	{ WRF_NoFire, WF_WEAPONBOBBING | WF_WEAPONSWITCHOK | WF_REFIRESWITCHOK },
	{ WRF_NoPrimary, WF_WEAPONREADYALT | WF_WEAPONBOBBING | WF_WEAPONSWITCHOK | WF_REFIRESWITCHOK },
	{ WRF_NoSecondary, WF_WEAPONREADY | WF_WEAPONBOBBING | WF_WEAPONSWITCHOK | WF_REFIRESWITCHOK },
	{ WRF_DisableSwitch, WF_WEAPONREADY | WF_WEAPONREADYALT | WF_WEAPONBOBBING | WF_WEAPONSWITCHOK | WF_DISABLESWITCH },
	{ WRF_AllowReload | WRF_AllowUser4 | WRF_NoFire | WRF_NoBob | WRF_NoSwitch, WF_WEAPONRELOADOK | WF_USER4OK },
	{ WRF_AllowZoom | WRF_AllowUser1 | WRF_AllowUser2 | WRF_AllowUser3 | WRF_NoFire | WRF_NoBob | WRF_NoSwitch,
		WF_WEAPONZOOMOK | WF_USER1OK | WF_USER2OK | WF_USER3OK },
};

// A_Light's argument and the light that results.
struct LightCase { int arg; int light; };
static const LightCase LightCases[] = { { 5, 5 }, { 40, 20 }, { -40, -20 }, { 0, 0 }, { -3, -3 } };

// One state per case: Rn runs A_WeaponReady with case n's flags, Ln A_Light with its argument.
static std::string FlagStates()
{
	std::string text = "actor TestFlags : TestPistol { states {\n";
	for (size_t i = 0; i < sizeof(ReadyCases) / sizeof(ReadyCases[0]); ++i)
	{
		text += " R" + std::to_string(i) + ":\n  PISG A 1 A_WeaponReady(" + std::to_string(ReadyCases[i].flags) + ")\n  stop\n";
	}
	for (size_t i = 0; i < sizeof(LightCases) / sizeof(LightCases[0]); ++i)
	{
		text += " L" + std::to_string(i) + ":\n  PISG A 1 A_Light(" + std::to_string(LightCases[i].arg) + ")\n  stop\n";
	}
	return text + " }\n}\n";
}

static const char *const WeaponBase =
	"actor TestWeapon : Weapon {\n"
	"  action native A_PsprTestLog(int n = 0);\n"
	"  action native A_PsprTestOff();\n"
	"}\n";

class WeaponSprites : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ Weapons, FlagStates() }, WeaponBase);
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		R_InitTables();
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 256));
		ASSERT_TRUE(room->ok);
		level.time = 0;
		sv_fastweapons = 0;
		sv_weaponhalfbob = false;
		sv_weapondisablebob = false;
		body = room->PlacePlayer("TestBody", 128, 128);
		ASSERT_NE(body, nullptr);
		player = body->player;
		PsprLog.clear();
	}
	void TearDown() override
	{
		sv_fastweapons = 0;
		players[0] = player_t();
		playeringame[0] = false;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	// The weapon, held but not switched to: picking it up would make it the pending weapon.
	AWeapon *Give(const char *cls)
	{
		AWeapon *pending = player->nextWeapon;
		AWeapon *weapon = static_cast<AWeapon *>(body->GiveInventoryType(Class(cls)));
		player->nextWeapon = pending;
		return weapon;
	}
	// One tic of the weapon layers with these buttons held.
	void Tic(uint32_t buttons = 0)
	{
		player->cmd.ucmd.buttons = buttons;
		P_NewPspriteTick();
		P_MovePsprites(player);
	}
	// The weapon held, fully raised and in its ready state.
	AWeapon *Ready(const char *cls)
	{
		AWeapon *weapon = Give(cls);
		player->heldWeapon = weapon;
		player->nextWeapon = WP_NOCHANGE;
		P_BringUpWeapon(player);
		Tic();
		return weapon;
	}
	pspdef_t &Layer(int i) { return player->psprites[i]; }
	FState *State(AWeapon *weapon, const char *label, int offset = 0)
	{
		FState *state = weapon->FindState(FName(label));
		return state != nullptr ? state + offset : nullptr;
	}

	std::unique_ptr<PlayLevel> room;
	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
};

// Raising: entering Select takes the first step at once, then one step of WeaponSwitchSpeed per
// tic until WeaponTop, where the ready state begins; with the instant-switch flag the weapon starts
// at the top and is ready at once.
TEST_F(WeaponSprites, RaisingStepsUpToTheReadyState)
{
	const int steps = (WeaponBottom - WeaponTop + WeaponSwitchSpeed - 1) / WeaponSwitchSpeed;
	struct Case { const char *name; int cheats; int ticsToReady; };
	const Case cases[] = {
		{ "normal", 0, steps - 1 },
		{ "instant switch", CF_INSTANTWEAPSWITCH, 0 },
	};
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		player->cheatFlags = c.cheats;
		AWeapon *pistol = Give("TestPistol");
		player->nextWeapon = pistol;
		P_BringUpWeapon(player);
		EXPECT_EQ(player->heldWeapon, pistol) << c.name;
		EXPECT_EQ(player->nextWeapon, WP_NOCHANGE) << c.name;
		if (c.ticsToReady > 0)
		{
			EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Select")) << c.name;
			EXPECT_EQ(Layer(PSPR_WEAPON).offsetY, WeaponBottom - WeaponSwitchSpeed) << c.name;
		}

		int tics = 0;
		while (Layer(PSPR_WEAPON).state != State(pistol, "Ready") && tics < 100)
		{
			fixed_t before = Layer(PSPR_WEAPON).offsetY;
			Tic();
			++tics;
			if (Layer(PSPR_WEAPON).state == State(pistol, "Select"))
			{
				EXPECT_EQ(Layer(PSPR_WEAPON).offsetY, before - WeaponSwitchSpeed) << c.name << " tic " << tics;
			}
		}
		EXPECT_EQ(tics, c.ticsToReady) << c.name;
		EXPECT_EQ(Layer(PSPR_WEAPON).offsetY, WeaponTop) << c.name;
		// The ready state gave its permissions.
		EXPECT_EQ(player->weaponState & (WF_WEAPONREADY | WF_WEAPONREADYALT | WF_WEAPONSWITCHOK | WF_WEAPONBOBBING),
			WF_WEAPONREADY | WF_WEAPONREADYALT | WF_WEAPONSWITCHOK | WF_WEAPONBOBBING) << c.name;
	}
}

// A pending change lowers the held weapon to the bottom, then raises the new one.
TEST_F(WeaponSprites, SwitchingLowersTheOldWeaponThenRaisesTheNew)
{
	const int steps = (WeaponBottom - WeaponTop + WeaponSwitchSpeed - 1) / WeaponSwitchSpeed;
	AWeapon *pistol = Ready("TestPistol");
	AWeapon *semi = Give("TestSemi");
	player->nextWeapon = semi;
	Tic();		// the ready state allows the switch: Deselect, whose A_Lower takes the first step
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Deselect"));
	EXPECT_EQ(Layer(PSPR_WEAPON).offsetY, WeaponTop + WeaponSwitchSpeed);
	int tics = 0;
	while (player->heldWeapon == pistol && tics < 100)
	{
		EXPECT_LT(Layer(PSPR_WEAPON).offsetY, WeaponBottom);
		Tic();
		++tics;
	}
	EXPECT_EQ(tics, steps - 1);
	EXPECT_EQ(player->heldWeapon, semi);
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(semi, "Select"));
	EXPECT_EQ(Layer(PSPR_WEAPON).offsetY, WeaponBottom - WeaponSwitchSpeed);

	// With the instant-switch flag the old weapon drops at once and the new one is up in the same tic.
	while (Layer(PSPR_WEAPON).state != State(semi, "Ready"))
	{
		Tic();
	}
	player->cheatFlags |= CF_INSTANTWEAPSWITCH;
	player->nextWeapon = pistol;
	Tic();
	EXPECT_EQ(player->heldWeapon, pistol);
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Ready"));
	EXPECT_EQ(Layer(PSPR_WEAPON).offsetY, WeaponTop);
}

TEST_F(WeaponSprites, ADeadPlayersWeaponStaysDownWithTheLayerOff)
{
	AWeapon *pistol = Ready("TestPistol");
	player->health = 0;
	player->playerState = PST_DEAD;
	body->DamageType = NAME_None;
	Tic();		// health 0 with switching allowed: the weapon goes down
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Deselect"));
	for (int i = 0; i < 30 && Layer(PSPR_WEAPON).state != nullptr; ++i)
	{
		Tic();
	}
	EXPECT_EQ(Layer(PSPR_WEAPON).state, nullptr);
	EXPECT_EQ(Layer(PSPR_WEAPON).offsetY, WeaponBottom);
	EXPECT_EQ(player->heldWeapon, pistol);
}

// Firing enters the attack state, the body its attack pose; A_ReFire with the button still down
// fires again through Hold and counts the refire; released, the count resets.
TEST_F(WeaponSprites, FireAndRefire)
{
	AWeapon *pistol = Ready("TestPistol");
	Tic(BT_ATTACK);
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Fire"));
	EXPECT_EQ(body->state, body->MissileState);
	EXPECT_FALSE(pistol->AltFireActive);
	EXPECT_TRUE(player->attackHeld);
	for (int i = 0; i < 4; ++i) Tic(BT_ATTACK);		// Fire B 4, then C runs A_ReFire
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Hold"));
	EXPECT_EQ(player->refireCount, 1);
	for (int i = 0; i < 4; ++i) Tic();					// Hold D 4, then A_ReFire without the button
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Hold", 1));
	EXPECT_EQ(player->refireCount, 0);
	for (int i = 0; i < 4; ++i) Tic();
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Ready"));
	EXPECT_FALSE(player->attackHeld);
}

// A pending switch that may interrupt refiring stops the refire and resets the count.
TEST_F(WeaponSprites, RefireStopsForAPendingSwitch)
{
	AWeapon *pistol = Ready("TestPistol");
	AWeapon *semi = Give("TestSemi");
	Tic(BT_ATTACK);
	player->nextWeapon = semi;		// the ready state left WF_REFIRESWITCHOK set
	player->refireCount = 3;
	for (int i = 0; i < 4; ++i) Tic(BT_ATTACK);
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Fire", 1));
	EXPECT_EQ(player->refireCount, 0);
}

// Holding attack with a NOAUTOFIRE weapon fires once until the button is released.
TEST_F(WeaponSprites, NoAutoFireNeedsTheButtonReleased)
{
	AWeapon *semi = Ready("TestSemi");
	struct Step { uint32_t buttons; bool fires; };
	const Step steps[] = { { BT_ATTACK, true }, { BT_ATTACK, false }, { BT_ATTACK, false }, { 0, false }, { BT_ATTACK, true } };
	int n = 0;
	for (const Step &s : steps)
	{
		// Back in the ready state with the permissions it gives, as between shots.
		P_SetPsprite(player, PSPR_WEAPON, State(semi, "Ready"));
		player->refireCount = 0;
		Tic(s.buttons);
		EXPECT_EQ(Layer(PSPR_WEAPON).state == State(semi, "Fire"), s.fires) << "step " << n;
		++n;
	}
}

// The alternate attack sets AltFireActive and A_GunFlash picks the AltFlash label and the body's
// second attack pose; the primary Flash state lights the view, its zero-tic end clears it.
TEST_F(WeaponSprites, AltFireAndFlash)
{
	AWeapon *pistol = Ready("TestPistol");
	Tic(BT_ALTATTACK);
	EXPECT_TRUE(pistol->AltFireActive);
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "AltFire"));
	EXPECT_EQ(Layer(PSPR_FLASH).state, State(pistol, "AltFlash"));
	EXPECT_EQ(body->state, body->MeleeState);

	P_SetPsprite(player, PSPR_FLASH, State(pistol, "Flash"));
	EXPECT_EQ(player->extraLight, 1);
	for (int i = 0; i < 3; ++i) Tic();
	EXPECT_EQ(player->extraLight, 0);
	EXPECT_EQ(Layer(PSPR_FLASH).state, nullptr);
	// The flash layer follows the weapon layer's offsets.
	EXPECT_EQ(Layer(PSPR_FLASH).offsetY, Layer(PSPR_WEAPON).offsetY);
}

// An alternate attack whose weapon has no AltFlash shows the primary flash.
TEST_F(WeaponSprites, AltFireWithoutItsOwnFlashShowsThePrimaryFlash)
{
	AWeapon *weapon = Ready("TestAltNoFlash");
	Tic(BT_ALTATTACK);
	EXPECT_TRUE(weapon->AltFireActive);
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(weapon, "AltFire"));
	EXPECT_EQ(Layer(PSPR_FLASH).state, State(weapon, "Flash"));
	EXPECT_EQ(player->extraLight, 1);
}

// Zero-tic states run in one call, each action once; an action that turns its layer off ends it.
TEST_F(WeaponSprites, ZeroTicChainRunsOnceAndStopsWhenTheLayerGoesOff)
{
	AWeapon *chain = Ready("TestChain");
	Tic(BT_ATTACK);
	EXPECT_EQ(PsprLog, (std::vector<int>{ 1, 2, -1 }));
	EXPECT_EQ(Layer(PSPR_WEAPON).state, nullptr);
	(void)chain;
}

// Under sv_fastweapons 2 a loop of states without actions lasts 0 tics all round: the chain is
// cut, the call returns and the layer waits one tic on the state it reached, then goes on.
TEST_F(WeaponSprites, ALoopingZeroTicChainIsCut)
{
	AWeapon *chain = Ready("TestChain");
	C_DoCommand("sv_fastweapons 2");
	Tic(BT_ALTATTACK);
	FState *altfire = State(chain, "AltFire");
	FState *reached = Layer(PSPR_WEAPON).state;
	EXPECT_TRUE(reached == altfire || reached == altfire + 1);
	EXPECT_EQ(Layer(PSPR_WEAPON).tics, 1);
	Tic();
	EXPECT_TRUE(Layer(PSPR_WEAPON).state == altfire || Layer(PSPR_WEAPON).state == altfire + 1);
	EXPECT_EQ(Layer(PSPR_WEAPON).tics, 1);
}

// sv_fastweapons: the durations a layer gives the User1 chain (F 3, G 0, H 2 with an action,
// I 0 with an action), from the console.
TEST_F(WeaponSprites, FastWeaponsDurations)
{
	struct Case { const char *command; int first; bool skipsG; int third; };
	const Case cases[] = {
		{ "sv_fastweapons 0", 3, true, 2 },
		{ "sv_fastweapons 1", 1, false, 1 },
		{ "sv_fastweapons 2", 0, true, 1 },	// F and G have no action: both skipped
		{ "sv_fastweapons 3", 1, true, 1 },
		{ "sv_fastweapons 4", 1, false, 1 },
	};
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		AWeapon *chain = Ready("TestChain");
		C_DoCommand(c.command);
		FState *user1 = State(chain, "User1");
		P_SetPsprite(player, PSPR_WEAPON, user1);
		if (c.first != 0)
		{
			EXPECT_EQ(Layer(PSPR_WEAPON).state, user1) << c.command;
			EXPECT_EQ(Layer(PSPR_WEAPON).tics, c.first) << c.command;
			Tic();
			for (int i = 1; i < c.first; ++i) Tic();
		}
		if (!c.skipsG)
		{
			EXPECT_EQ(Layer(PSPR_WEAPON).state, user1 + 1) << c.command;
			Tic();
		}
		EXPECT_EQ(Layer(PSPR_WEAPON).state, user1 + 2) << c.command;
		EXPECT_EQ(Layer(PSPR_WEAPON).tics, c.third) << c.command;
	}
}

// The extra buttons enter their label only when A_WeaponReady allowed them.
TEST_F(WeaponSprites, ExtraButtonsNeedTheReadyFlag)
{
	AWeapon *pistol = Ready("TestPistol");
	Tic(BT_ZOOM);
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Ready"));
	P_SetPsprite(player, PSPR_WEAPON, State(pistol, "Ready"));
	DoReadyWeaponToGeneric(body, WRF_AllowZoom);
	EXPECT_TRUE(player->weaponState & WF_WEAPONZOOMOK);
	player->cmd.ucmd.buttons = BT_ZOOM;
	P_CheckWeaponButtons(player);
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Zoom"));
}

// A_WeaponReady's flag word decides the permissions of the ready state.
TEST_F(WeaponSprites, WeaponReadyFlags)
{
	Ready("TestPistol");
	AWeapon *flags = Give("TestFlags");
	player->heldWeapon = flags;
	for (size_t i = 0; i < sizeof(ReadyCases) / sizeof(ReadyCases[0]); ++i)
	{
		player->weaponState = 0;
		P_SetPsprite(player, PSPR_WEAPON, State(flags, ("R" + std::to_string(i)).c_str()));
		EXPECT_EQ(player->weaponState, ReadyCases[i].expected) << "flags " << ReadyCases[i].flags;
	}
}

// The bob offsets at a quarter-turn step of the bob angle for every style; the bob speed and
// sv_weaponhalfbob set how fast the angle runs with the level's time.
TEST_F(WeaponSprites, BobOffsetsByStyle)
{
	AWeapon *pistol = Ready("TestPistol");
	player->bobAmount = 8 * FRACUNIT;
	const fixed_t b = 8 * FRACUNIT;		// ranges of 1.0
	struct Case { int style; bool half; int time; fixed_t x, y; };
	const Case cases[] = {
		{ AF_BobNormal, false, 0, b, 0 },
		{ AF_BobNormal, false, 16, 0, b },			// 128 fine angles per tic: a quarter turn
		{ AF_BobNormal, true, 32, 0, b },			// half speed: twice the time
		{ AF_BobInverse, false, 0, b, b },
		{ AF_BobInverse, false, 16, 0, 0 },
		{ AF_BobAlpha, false, 0, 0, 0 },
		{ AF_BobAlpha, false, 16, b, b },
		{ AF_BobInverseAlpha, false, 16, b, 0 },
		{ AF_BobSmooth, false, 0, b, 0 },
		{ AF_BobSmooth, false, 16, 0, b },
		{ AF_BobInverseSmooth, false, 0, b, b },
		{ AF_BobInverseSmooth, false, 16, 0, 0 },
	};
	// Let the smoothed value reach the target first.
	fixed_t x, y;
	for (int i = 0; i < 20; ++i) P_BobWeapon(player, &Layer(PSPR_WEAPON), &x, &y);
	for (const Case &c : cases)
	{
		pistol->BobStyle = c.style;
		sv_weaponhalfbob = c.half;
		level.time = c.time;
		P_BobWeapon(player, &Layer(PSPR_WEAPON), &x, &y);
		EXPECT_NEAR(x, c.x, 16) << "style " << c.style << " time " << c.time;
		EXPECT_NEAR(y, c.y, 16) << "style " << c.style << " time " << c.time;
	}

	// A weapon that does not bob, and a smoothed value back at 0, give no offsets.
	pistol->WeaponFlags |= WIF_DONTBOB;
	P_BobWeapon(player, &Layer(PSPR_WEAPON), &x, &y);
	EXPECT_EQ(x, 0);
	EXPECT_EQ(y, 0);
	pistol->WeaponFlags &= ~WIF_DONTBOB;
	player->weaponState &= ~WF_WEAPONBOBBING;
	for (int i = 0; i < 20; ++i) P_BobWeapon(player, &Layer(PSPR_WEAPON), &x, &y);
	EXPECT_EQ(x, 0);
	EXPECT_EQ(y, 0);
}

// The settings are console variables.
TEST_F(WeaponSprites, SettingsRunFromTheConsole)
{
	C_DoCommand("sv_weaponhalfbob true");
	C_DoCommand("sv_weapondisablebob 1");
	C_DoCommand("sv_fastweapons 3");
	EXPECT_TRUE(*sv_weaponhalfbob);
	EXPECT_TRUE(*sv_weapondisablebob);
	EXPECT_EQ(*sv_fastweapons, 3);
}

// A_Light clamps its argument to -20..20.
TEST_F(WeaponSprites, LightIsClamped)
{
	Ready("TestPistol");
	AWeapon *flags = Give("TestFlags");
	for (size_t i = 0; i < sizeof(LightCases) / sizeof(LightCases[0]); ++i)
	{
		P_SetPsprite(player, PSPR_FLASH, State(flags, ("L" + std::to_string(i)).c_str()));
		EXPECT_EQ(player->extraLight, LightCases[i].light) << LightCases[i].arg;
	}
}

// A layer's savegame form keeps state, tics, offsets, sprite and frame; tickPending is not saved.
TEST_F(WeaponSprites, LayerArchiveRoundTrip)
{
	AWeapon *pistol = Ready("TestPistol");
	pspdef_t saved = { State(pistol, "Fire", 1), 3, -5 * FRACUNIT, WeaponTop + 7, 12, 4, true };
	pspdef_t off = {};
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		arc << saved << off;
	}
	ASSERT_TRUE(file.Reopen());
	pspdef_t loaded = {}, loadedOff = { State(pistol, "Ready"), 9, 9, 9, 9, 9, false };
	{
		FArchive arc(file);
		arc << loaded << loadedOff;
	}
	EXPECT_EQ(loaded.state, saved.state);
	EXPECT_EQ(loaded.tics, 3);
	EXPECT_EQ(loaded.offsetX, -5 * FRACUNIT);
	EXPECT_EQ(loaded.offsetY, WeaponTop + 7);
	EXPECT_EQ(loaded.sprite, 12);
	EXPECT_EQ(loaded.frame, 4);
	EXPECT_FALSE(loaded.tickPending);
	EXPECT_EQ(loadedOff.state, nullptr);
	EXPECT_EQ(loadedOff.tics, 0);
}

// The weapon-level-2 power-up brings up the powered sister instead of the weapon chosen.
TEST_F(WeaponSprites, WeaponLevel2BringsUpThePoweredSister)
{
	AWeapon *pistol = Give("TestPistol");
	AWeapon *powered = Give("TestPowered");
	pistol->SisterWeapon = powered;
	player->nextWeapon = pistol;
	P_BringUpWeapon(player);
	EXPECT_EQ(player->heldWeapon, pistol);

	ASSERT_NE(body->GiveInventoryType(Class("PowerWeaponLevel2")), nullptr);
	player->nextWeapon = pistol;
	P_BringUpWeapon(player);
	EXPECT_EQ(player->heldWeapon, powered);
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(powered, "Select"));
}

// A human player watching the bots cannot fire.
TEST_F(WeaponSprites, ObserverCannotFire)
{
	AWeapon *pistol = Ready("TestPistol");
	C_DoCommand("bot_observer 1");
	Tic(BT_ATTACK);
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Ready"));
	C_DoCommand("bot_observer 0");
	Tic(BT_ATTACK);
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Fire"));
}

// Without a weapon the layers are off and a pending weapon comes up; a dead player burning to
// death keeps running his layers.
TEST_F(WeaponSprites, EmptyHands)
{
	AWeapon *pistol = Give("TestPistol");
	P_SetPsprite(player, PSPR_FLASH, State(pistol, "Flash"));
	Tic();
	EXPECT_EQ(Layer(PSPR_FLASH).state, nullptr);
	player->nextWeapon = pistol;
	Tic();
	EXPECT_EQ(player->heldWeapon, pistol);
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Select"));

	player->heldWeapon = nullptr;
	player->nextWeapon = WP_NOCHANGE;
	player->health = 0;
	body->DamageType = NAME_Fire;
	P_SetPsprite(player, PSPR_FLASH, State(pistol, "Flash"));		// 3 tics
	Tic();
	EXPECT_EQ(Layer(PSPR_FLASH).state, State(pistol, "Flash"));
	EXPECT_EQ(Layer(PSPR_FLASH).tics, 2);
}

// The double firing speed flag takes two tics off a layer's count per tic.
TEST_F(WeaponSprites, DoubleFiringSpeed)
{
	AWeapon *pistol = Ready("TestPistol");
	player->cheatFlags |= CF_DOUBLEFIRINGSPEED;
	Tic(BT_ATTACK);		// Fire: 4 tics
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Fire"));
	Tic();
	Tic();
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(pistol, "Fire", 1));
}

// Refiring without ammunition switches to the best weapon left and lowers the empty one.
TEST_F(WeaponSprites, RefireOutOfAmmoSwitches)
{
	AWeapon *pistol = Give("TestPistol");
	AInventory *shells = body->GiveInventoryType(Class("TestShells"));
	shells->Amount = 1;
	AWeapon *shotgun = Ready("TestShotgun");
	Tic(BT_ATTACK);
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(shotgun, "Fire"));
	shells->Amount = 0;		// spent by the shot
	for (int i = 0; i < 4; ++i) Tic(BT_ATTACK);
	EXPECT_EQ(player->nextWeapon, pistol);
	EXPECT_EQ(Layer(PSPR_WEAPON).state, State(shotgun, "Deselect"));
}
