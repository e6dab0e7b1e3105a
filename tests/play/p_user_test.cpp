// The player's tic: movement from tic commands (walking, running, strafing, turning, jumping,
// crouching), ground friction, the view height and bob, the field of view and pitch, the dead
// player's respawn, falling damage, the player record (pointers, savegame record, log text, pitch
// limits), prediction and the player's net commands.

#include <gtest/gtest.h>
#include <limits>

#include <memory>
#include <string>
#include <vector>

#include "support/archivefile.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/netcommands.h"
#include "support/playerroom.h"
#include "support/playmaps.h"
#include "support/serversetting.h"

#include "actor.h"
#include "b_bot.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_net.h"
#include "d_player.h"
#include "d_tkrpatch.h"
#include "p_mapthings.h"
#include "d_protocol.h"
#include "gamedef.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "dthinker.h"
#include "d_event.h"
#include "name.h"
#include "c_console.h"
#include "d_main.h"
#include "menu.h"
#include "am_map.h"
#include "s_sound.h"
#include "textures.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_levelexit.h"
#include "g_save.h"
#include "sbar.h"
#include "m_cheat.h"
#include "d_netinf.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "c_bind.h"
#include "info.h"
#include "thingdef.h"
#include "m_random.h"
#include "p_map.h"
#include "p_blockmap.h"
#include "p_setup.h"
#include "p_maputl.h"
#include "p_tick.h"
#include "p_user.h"
#include "dobjgc.h"
#include "a_pickups.h"
#include <algorithm>
#include "r_defs.h"
#include "r_state.h"
#include "tables.h"

using namespace testsupport;

EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);

namespace
{

// Moves are in tic-command units. On normal ground the body gains eight times the move as
// velocity, so these give 6400 * 8 = 51200 for a walk, 102400 for a run, 49152 for a walking
// strafe and 81920 for a running one.
const fixed_t WalkMove = 25 * 256, RunMove = 50 * 256, StrafeWalk = 24 * 256, StrafeRun = 40 * 256;

// Sets up slot 0 as the sole player in a one-skill game and gives two ways to pass time. Think
// runs just the player's step, so the body keeps its place and a test can read the bare thrust;
// Tic runs the game's ticker, which also moves the body. Globals changed here are shared by the
// whole test program, so whatever a test alters beyond the TearDown list it must put back itself.
class PlayerTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		FRandom::StaticClearRandom();
		// One plain skill: damage to players is scaled by the skill's factor.
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		// The room is built after the skill list is filled. A failed ASSERT here ends SetUp, and
		// the test framework then skips the test body, so tests may use body and player without
		// checking them.
		room = std::make_unique<PlayerRoom>(ResourcesPath());
		ASSERT_TRUE(room->ok) << room->error;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			playeringame[i] = i == 0;
		}
		consoleplayer = 0;
		gamestate = GS_LEVEL;
		level.time = 0;
		level.flags = level.flags2 = 0;
		// 256 out of FRACUNIT: a player off the ground gets just 1/256 of the normal thrust unless
		// a test sets another value.
		level.aircontrol = 1 << 8;
		level.gravity = 800;
		SetServerInt(dmflags, 0);
		SetServerInt(dmflags2, 0);
		body = room->Body(0, 256, 256);
		ASSERT_NE(body, nullptr);
		player = &players[0];
		// Positive pitch looks down and negative pitch looks up, so the highest value is the lower
		// limit of the view: 56 degrees down, 32 degrees up.
		player->maxPitch = 56 * int(ANGLE_1);
		player->minPitch = -32 * int(ANGLE_1);
	}
	void TearDown() override
	{
		playeringame[0] = false;
		gamestate = GS_STARTUP;
		dmflags = 0;
		dmflags2 = 0;
		netgame = multiplayer = false;
		gametic = maketic = 0;
		ticdup = 0;
		level.time = 0;
		level.flags = level.flags2 = 0;
		AllSkills.Clear();
		room.reset();
		// Each slot gets a fresh record, so cheats, counters and pointers to bodies set by one
		// test do not reach the next.
		for (player_t &p : players)
		{
			p = player_t();
		}
	}

	// One tic of the player's own step with this command.
	void Think(uint32_t buttons, int forward = 0, int side = 0, int yaw = 0, int pitch = 0, int up = 0)
	{
		// The whole command is wiped first, so the fields not passed are zero. Values are cut to
		// 16 bits as in the real command, which lets -32768 through as the special pitch and up
		// value.
		player->cmd = {};
		player->cmd.ucmd.buttons = buttons;
		player->cmd.ucmd.forwardmove = int16_t(forward);
		player->cmd.ucmd.sidemove = int16_t(side);
		player->cmd.ucmd.yaw = int16_t(yaw);
		player->cmd.ucmd.pitch = int16_t(pitch);
		player->cmd.ucmd.upmove = int16_t(up);
		P_PlayerThink(player);
		// The buttons are remembered by hand, because a press counts only when the button was up
		// the tic before. They are read back from the command after the step, since the step may
		// drop some of them, as it does for a totally frozen player.
		player->oldButtons = player->cmd.ucmd.buttons;
	}

	// A whole game tic: the player's step, then the body's own move.
	void Tic(uint32_t buttons, int forward = 0, int side = 0, int yaw = 0)
	{
		// Pitch and up stay zero here; tests that need them go through Think. The command is set
		// before the ticker because the ticker runs the player's step from it.
		player->cmd = {};
		player->cmd.ucmd.buttons = buttons;
		player->cmd.ucmd.forwardmove = int16_t(forward);
		player->cmd.ucmd.sidemove = int16_t(side);
		player->cmd.ucmd.yaw = int16_t(yaw);
		P_Ticker();
		player->oldButtons = player->cmd.ucmd.buttons;
	}

	std::unique_ptr<PlayerRoom> room;
	APlayerPawn *body = nullptr;
	player_t *player = nullptr;
};

}

//==========================================================================
// Movement
//==========================================================================

TEST_F(PlayerTest, ATicOfInputGivesTheBodyItsThrustAndTurn)
{
	// Body facing east (angle 0) on normal ground: 2048 move factor, so a move of m gives m x 8
	// units of thrust (16.16).
	struct Case { const char *what; int forward, side, yaw; fixed_t velx, vely; angle_t turn; };
	// The body faces east, so forward is +x and a strafe to the right is -y. A yaw of 1024 turns
	// by 1024 << 16, and a right turn wraps below zero, hence the unsigned subtraction.
	const Case cases[] = {
		{ "walk", WalkMove, 0, 0, 51200, 0, 0 },
		{ "run", RunMove, 0, 0, 102400, 0, 0 },
		{ "back", -WalkMove, 0, 0, -51200, 0, 0 },
		{ "strafe right", 0, StrafeWalk, 0, 0, -49152, 0 },
		{ "strafe left, running", 0, -StrafeRun, 0, 0, 81920, 0 },
		{ "turn left", 0, 0, 1024, 0, 0, 1024u << 16 },
		{ "turn right", 0, 0, -1024, 0, 0, 0u - (1024u << 16) },
	};
	for (const Case &c : cases)
	{
		// Thrust is added to the velocity that is already there, and Think does not slow the body
		// down, so each row has to start from rest.
		body->velx = body->vely = 0;
		body->angle = 0;
		Think(0, c.forward, c.side, c.yaw);
		// The thrust follows the angle the body turned to this tic; these cases do not turn and move at once.
		EXPECT_EQ(body->velx, c.velx) << c.what;
		EXPECT_EQ(body->vely, c.vely) << c.what;
		EXPECT_EQ(body->angle, c.turn) << c.what;
	}
}

TEST_F(PlayerTest, TooHurtToRunWalksAtMost)
{
	// Health 5 is under the RunHealth of 10, so both moves are cut to walking pace: 12800 forward
	// becomes 6400, and 20480 sideways becomes 6144, with its sign kept.
	body->health = 5;
	body->RunHealth = 10;
	Think(0, RunMove, 2 * StrafeRun);
	EXPECT_EQ(body->velx, 6400 * 8);
	EXPECT_EQ(body->vely, -6144 * 8);
}

// A speed power-up multiplies the walk by its factor (1.5 here); a morphed player keeps its pace.
TEST_F(PlayerTest, ASpeedPowerupQuickensTheWalkUnlessMorphed)
{
	ASSERT_NE(body->GiveInventoryType(RUNTIME_CLASS(APowerSpeed)), nullptr);
	// The power-up stays in the inventory for both rounds, so the second shows that the morph
	// alone turns it off: 51200 * 3 / 2 = 76800 unmorphed, then plain 51200.
	for (int morph : { 0, 100 })
	{
		player->morphTimer = morph;
		body->velx = body->vely = 0;
		body->angle = 0;
		Think(0, WalkMove, StrafeWalk);
		EXPECT_EQ(body->velx, morph ? 51200 : 51200 * 3 / 2) << morph;
		EXPECT_EQ(body->vely, morph ? -49152 : -49152 * 3 / 2) << morph;
	}
	player->morphTimer = 0;
}

// The spawned player walks and turns from tic commands through the game's ticker.
TEST_F(PlayerTest, APlayerWalksAndTurnsFromTicCommands)
{
	fixed_t x0 = body->x, y0 = body->y;
	// Each step holds one command for a number of tics. A yaw of 0x4000 is shifted up by 16 to
	// 0x40000000, which is ANGLE_90.
	struct Step { int tics; int forward, side, yaw; };
	const Step steps[] = {
		{ 4, WalkMove, 0, 0 },		// east
		{ 1, 0, 0, 0x4000 },	// a quarter turn to the left in one tic
		{ 4, RunMove, 0, 0 },		// north
		{ 1, 0, 0, 0x4000 },	// facing west
		{ 3, 0, StrafeWalk, 0 },	// strafing right: north again
	};
	// Positions after each step: moved along the body's facing each time.
	fixed_t lastx = x0, lasty = y0;
	int n = 0;
	for (const Step &s : steps)
	{
		for (int i = 0; i < s.tics; ++i)
		{
			Tic(0, s.forward, s.side, s.yaw);
		}
		fixed_t dx = body->x - lastx, dy = body->y - lasty;
		// Just the direction of travel is checked for the moving steps, since distances depend on
		// friction. In step 2 some eastward speed may be left from step 0, so the test asks that
		// the northward way be longer than the sideways one.
		switch (n)
		{
		case 0:
			EXPECT_GT(dx, 0);
			EXPECT_EQ(dy, 0);
			break;
		case 1:
			EXPECT_EQ(body->angle, ANGLE_90);
			break;
		case 2:
			EXPECT_GT(dy, dx < 0 ? -dx : dx);
			break;
		case 3:
			EXPECT_EQ(body->angle, ANGLE_180);
			break;
		case 4:
			EXPECT_GT(dy, 0);
			break;
		}
		// Every step is measured from where the previous one ended, not from the start.
		lastx = body->x;
		lasty = body->y;
		++n;
	}
	EXPECT_GT(body->x, x0);
	EXPECT_GT(body->y, y0);
}

TEST_F(PlayerTest, TheTurnAroundButtonTurnsHalfAWayInNineTics)
{
	body->angle = 0x1234;
	Think(BT_TURN180);
	for (int i = 0; i < 12; ++i)
	{
		// Held down: pressed only once.
		Think(BT_TURN180);
	}
	// Nine turns of 0xE38E38E add up to 0x7FFFFFFE, two short of an exact half turn, so the body
	// ends at 0x80001232. The button is held for 13 tics in all; a second turn would have shown in
	// the angle or left turnTicks above zero.
	EXPECT_EQ(body->angle, angle_t(0x1234 + 9u * 0xE38E38Eu));
	EXPECT_EQ(player->turnTicks, 0);
}

TEST_F(PlayerTest, NoMoveInputLeavesVelocityBobAndARevertRequestAlone)
{
	// Odd values are used so that any change shows. Without move input the player's step must
	// leave them as they are; the body's own move, which would apply friction, is not run by
	// Think.
	body->velx = 12345;
	body->vely = -777;
	player->bobVelX = 99;
	player->cheatFlags |= CF_REVERTPLEASE;
	player->camera = nullptr;
	Think(0, 0, 0, 0);
	EXPECT_EQ(body->velx, 12345);
	EXPECT_EQ(body->vely, -777);
	EXPECT_EQ(player->bobVelX, 99);
	EXPECT_TRUE(player->cheatFlags & CF_REVERTPLEASE);
	// The first move input answers the revert request: the flag is cleared and the camera, emptied
	// above, looks through the player's own body again.
	Think(0, WalkMove);
	EXPECT_FALSE(player->cheatFlags & CF_REVERTPLEASE);
	EXPECT_EQ(static_cast<AActor *>(player->camera), static_cast<AActor *>(body));
}

TEST_F(PlayerTest, FrictionUnderTheBodySetsThrustAndBob)
{
	// Ice (friction above normal) halves the thrust but bobs as on normal ground; mud (below
	// normal) lowers both.
	struct Case { const char *what; int friction; fixed_t velx; fixed_t bobx; };
	// Thrust is move * factor * 35 / 8960, which for the normal factor 2048 is move * 8. Bob is
	// move * factor >> 8, so 6400 * 2048 >> 8 = 51200 as well. The mud row works its numbers out
	// from FrictionToMoveFactor, in the same order of integer steps, so that the rounding agrees.
	const Case cases[] = {
		{ "normal", ORIG_FRICTION, 51200, (WalkMove * 2048) >> 8 },
		{ "ice", 0xF900, 25600, (WalkMove * 2048) >> 8 },
		{ "mud", 0xE000, WalkMove * FrictionToMoveFactor(0xE000) * 35 / 8960, (WalkMove * FrictionToMoveFactor(0xE000)) >> 8 },
	};
	for (const Case &c : cases)
	{
		// The sector under the body is changed directly, with a move factor that matches its
		// friction. Velocity and bob are cleared for each row because both build up from tic to
		// tic.
		body->Sector->friction = c.friction;
		body->Sector->movefactor = FrictionToMoveFactor(c.friction);
		body->Sector->Flags |= 0x10;
		body->velx = body->vely = 0;
		player->bobVelX = player->bobVelY = 0;
		body->angle = 0;
		Think(0, WalkMove);
		EXPECT_EQ(body->velx, c.velx) << c.what;
		EXPECT_EQ(player->bobVelX, c.bobx) << c.what;
	}
}

TEST_F(PlayerTest, AJumpLeavesTheGroundOnceAndJumpBeatsCrouch)
{
	Think(BT_JUMP | BT_CROUCH);
	EXPECT_EQ(body->velz, body->JumpZ);
	// A jumpTics of -1 marks a player who has jumped and not yet got over it; it has to come back
	// to 0 before the next jump from the ground.
	EXPECT_EQ(player->jumpTics, -1);
	EXPECT_EQ(player->crouchFactor, FRACUNIT) << "jump and crouch together do not crouch";

	// In the air no second jump.
	body->z += 10 * FRACUNIT;
	Think(BT_JUMP);
	EXPECT_EQ(body->velz, body->JumpZ);

	// The high-jump power doubles it; the jump delay runs out below -18 once landed.
	body->z = body->floorz;
	body->velz = 0;
	player->cheatFlags |= CF_HIGHJUMP;
	for (int i = 0; i < 20; ++i)
	{
		Think(0);
	}
	// Twenty idle tics on the ground are enough to count from -1 past -18, where the delay ends
	// and the counter is set to 0.
	EXPECT_EQ(player->jumpTics, 0);
	Think(BT_JUMP);
	EXPECT_EQ(body->velz, 2 * body->JumpZ);
}

TEST_F(PlayerTest, AJumpThroughTheTickerRisesAndComesDown)
{
	// This goes through Tic, since the body must really rise and fall. 60 further tics leave time
	// to land, and the body must come to rest exactly at its starting height.
	fixed_t floor = body->z;
	Tic(BT_JUMP);
	EXPECT_GT(body->z, floor);
	fixed_t top = body->z;
	for (int i = 0; i < 60; ++i)
	{
		Tic(0);
		top = std::max(top, body->z);
	}
	EXPECT_GT(top, floor + 8 * FRACUNIT);
	EXPECT_EQ(body->z, floor);
}

TEST_F(PlayerTest, HoldingCrouchLowersTheViewByTwelfths)
{
	// Tics of crouching -> crouch factor; it stops at one half.
	const fixed_t expected[] = { FRACUNIT - 0x1555, FRACUNIT - 2 * 0x1555, FRACUNIT - 3 * 0x1555,
		FRACUNIT - 4 * 0x1555, FRACUNIT - 5 * 0x1555, FRACUNIT - 6 * 0x1555, FRACUNIT / 2, FRACUNIT / 2 };
	// A twelfth of FRACUNIT is cut down to 0x1555 = 5461. Six steps take off 32766 and leave
	// 32770, two above the half, so the seventh step is cut short at FRACUNIT / 2 and the eighth
	// changes nothing.
	for (fixed_t factor : expected)
	{
		Think(BT_CROUCH);
		EXPECT_EQ(player->crouchFactor, factor);
		EXPECT_EQ(player->viewHeight, FixedMul(body->ViewHeight, factor));
		EXPECT_EQ(player->crouchDir, -1);
	}
	// A crouched player moves at half speed.
	body->velx = 0;
	body->angle = 0;
	Think(BT_CROUCH, WalkMove);
	EXPECT_EQ(body->velx, 51200 / 2);
	// Letting go stands up again.
	for (int i = 0; i < 7; ++i)
	{
		// Seven tics are needed to stand: six steps of 5461 from 32768 reach just 65534, and the
		// seventh is cut to the full FRACUNIT.
		Think(0);
	}
	EXPECT_EQ(player->crouchFactor, FRACUNIT);
	EXPECT_EQ(player->crouchOffset, 0);
}

TEST_F(PlayerTest, StandingUpUnderALowCeilingWaits)
{
	MapBuilder low = RoomGrid(1, 1, 256, [](int) { MapSector s; s.ceiling = 30; return s; });
	// The first room is taken down before the second is built. Assigning the new one directly
	// would build it while the old one still existed. The body belongs to the old room and is
	// fetched again; player still points at slot 0.
	room.reset();
	room = std::make_unique<PlayerRoom>(ResourcesPath(), &low);
	ASSERT_TRUE(room->ok) << room->error;
	body = room->Body(0, 128, 128);
	// At half crouch the height is 28, so it would be 56 standing. One step up gives about 32.7,
	// which does not fit under the ceiling of 30, so the crouch factor must not move.
	body->height = 28 * FRACUNIT;	// crouched
	player->crouchFactor = FRACUNIT / 2;
	P_CrouchMove(player, 1);
	EXPECT_EQ(player->crouchFactor, FRACUNIT / 2);
}

TEST_F(PlayerTest, FlyingUpMovesAreLimited)
{
	body->flags |= MF_NOGRAVITY;
	body->flags2 |= MF2_FLYING;
	Think(0, 0, 0, 0, 0, 1000);
	// The move of 1000 is cut to 768, and 768 << 9 = 393216 is a climb of six units a tic.
	EXPECT_EQ(body->velz, 768 << 9);
	// -32768 stops flying.
	Think(0, 0, 0, 0, 0, -32768);
	EXPECT_FALSE(body->flags & MF_NOGRAVITY);
}

TEST_F(PlayerTest, FrozenPlayersDropTheirInput)
{
	player->cheatFlags |= CF_FROZEN;
	Think(0, WalkMove, 0, 512);
	EXPECT_EQ(body->velx, 0);
	EXPECT_EQ(body->angle, 512u << 16) << "a frozen player still turns";
	// The flags are assigned, not added, so CF_FROZEN is gone and this tests the stronger freeze
	// alone. The yaw is now ignored too, leaving the angle of the first tic, and of the two
	// buttons just use remains.
	player->cheatFlags = CF_TOTALLYFROZEN;
	Think(BT_USE | BT_ATTACK, WalkMove, 0, 512);
	EXPECT_EQ(body->angle, 512u << 16);
	EXPECT_EQ(player->cmd.ucmd.buttons, uint32_t(BT_USE));
}

//==========================================================================
// View
//==========================================================================

TEST_F(PlayerTest, TheViewBobsWithTheBobMomentum)
{
	// Bob momentum -> amplitude (with the default move bob of a quarter), capped at 16.
	struct Case { fixed_t bobx, boby; fixed_t amount; };
	// The amplitude is the squared momentum over four: (3 * 3 + 4 * 4) / 4 = 6.25 units. A
	// momentum of 20 would give 100 and is cut to 16. With the sine at its top, half the amplitude
	// is added to the height of the view.
	const Case cases[] = {
		{ 0, 0, 0 },
		{ 4 * FRACUNIT, 0, 4 * FRACUNIT },
		{ 3 * FRACUNIT, 4 * FRACUNIT, 25 * FRACUNIT / 4 },
		{ 20 * FRACUNIT, 0, 16 * FRACUNIT },
	};
	for (const Case &c : cases)
	{
		player->bobVelX = c.bobx;
		player->bobVelY = c.boby;
		level.time = 5;	// a quarter of the 20-tic bob cycle: the sine is at its top
		P_CalcHeight(player);
		EXPECT_EQ(player->bobAmount, c.amount);
		EXPECT_EQ(player->viewZ, body->z + body->ViewHeight + (c.amount >> 1)) << c.bobx;
	}
}

TEST_F(PlayerTest, TheViewStaysFourUnitsInsideTheRoom)
{
	struct Case { const char *what; fixed_t floor, ceiling; int cheats; fixed_t viewz; };
	// The view is first kept four units under the ceiling, then four above the floor. In a gap of
	// six the ceiling asks for 2 and the floor for 4, and the floor wins. With CF_NOMOMENTUM the
	// floor is not looked at, so 2 stands.
	const Case cases[] = {
		{ "open room", 0, 128 * FRACUNIT, 0, 41 * FRACUNIT },
		{ "low ceiling", 0, 40 * FRACUNIT, 0, 36 * FRACUNIT },
		{ "gap under eight", 0, 6 * FRACUNIT, 0, 4 * FRACUNIT },
		{ "no momentum: only the ceiling", 0, 6 * FRACUNIT, CF_NOMOMENTUM, 2 * FRACUNIT },
	};
	for (const Case &c : cases)
	{
		body->floorz = c.floor;
		body->ceilingz = c.ceiling;
		body->z = 0;
		player->cheatFlags = c.cheats;
		player->bobVelX = player->bobVelY = 0;
		P_CalcHeight(player);
		EXPECT_EQ(player->viewZ, c.viewz) << c.what;
	}
}

TEST_F(PlayerTest, ALandingSquatRecovers)
{
	// The view starts 11 units below its normal 41, and the recovery speed is an eighth of what is
	// missing, 1.375 units a tic. The limit of 50 tics in the loop keeps a view that never
	// recovers from hanging the test.
	player->viewHeight = 30 * FRACUNIT;
	player->viewHeightDelta = player->GetDeltaViewHeight();
	EXPECT_EQ(player->viewHeightDelta, (11 * FRACUNIT) >> 3);
	int tics = 0;
	while (player->viewHeight < body->ViewHeight && tics < 50)
	{
		P_CalcHeight(player);
		++tics;
	}
	EXPECT_EQ(player->viewHeight, body->ViewHeight);
	EXPECT_EQ(player->viewHeightDelta, 0);
	EXPECT_LT(tics, 10);
}

TEST_F(PlayerTest, TheFieldOfViewEasesBySevenDegrees)
{
	player->fov = 90;
	player->desiredFov = 60;
	// From 62 just two degrees are missing, less than a full step of seven, so the view lands on
	// 60 and does not swing past it.
	const float expected[] = { 83, 76, 69, 62, 60, 60 };
	for (float fov : expected)
	{
		Think(0);
		EXPECT_FLOAT_EQ(player->fov, fov);
	}
}

// A weapon that zooms narrows the view by its scale (the sign only says whether turning slows too)
// while its holder lives.
TEST_F(PlayerTest, AZoomingWeaponNarrowsTheView)
{
	AWeapon *weapon = static_cast<AWeapon *>(AActor::StaticSpawn(Class("Weapon"), 0, 0, 0, NO_REPLACE));
	ASSERT_NE(weapon, nullptr);
	player->heldWeapon = weapon;
	struct Case { float scale; float fov; };
	// A scale of 0 means no zoom. The longest way is from 90 to 22.5, which is 67.5 degrees;
	// twelve tics of seven degrees cover 84, so every row has settled when it is checked.
	const Case cases[] = { { 0, 90 }, { 0.5f, 45 }, { -0.5f, 45 }, { 0.25f, 22.5f } };
	for (const Case &c : cases)
	{
		player->fov = 90;
		player->desiredFov = 90;
		weapon->ZoomScale = c.scale;
		for (int i = 0; i < 12; i++)
		{
			Think(0);
		}
		EXPECT_FLOAT_EQ(player->fov, c.fov) << c.scale;
	}
	player->heldWeapon = nullptr;

	// A saved zoom that is no number zooms nothing, and one past ten times either way is ten times.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// Here the second number is the scale expected after loading, not a field of view. A scale too
	// small to use comes back as 0.02 with its sign kept, while an exact 0 is left alone because
	// it means no zoom.
	const Case saved[] = { { nan, 0 }, { 1e30f, 10 }, { -1e-30f, -0.02f }, { 0.5f, 0.5f }, { 0, 0 } };
	TexMan.Init();	// the record names its icon
	// The destructor empties the texture manager however the test ends, also when an ASSERT
	// returns early.
	struct TexturesGone { ~TexturesGone() { TexMan.DeleteAll(); } } texturesGone;
	for (const Case &c : saved)
	{
		weapon->ZoomScale = c.scale;
		Bytes bytes = Store([&](FArchive &arc) { weapon->Serialize(arc); });
		AWeapon *loaded = static_cast<AWeapon *>(AActor::StaticSpawn(Class("Weapon"), 0, 0, 0, NO_REPLACE));
		loaded->UnlinkFromWorld();
		EXPECT_EQ(LoadError(bytes, [&](FArchive &arc) { loaded->Serialize(arc); }), "no error") << c.scale;
		EXPECT_EQ(loaded->ZoomScale, c.fov) << c.scale;
		loaded->Destroy();
	}
	weapon->Destroy();
}

TEST_F(PlayerTest, LookingIsLimitedAndCentringEnds)
{
	// Looking down as far as it goes stops at the limit.
	for (int i = 0; i < 40; ++i)
	{
		// A negative pitch command looks down, towards maxPitch. The way up gets twice as many
		// tics because it runs the whole range from 56 degrees down to 32 up.
		Think(0, 0, 0, 0, -2000);
	}
	EXPECT_EQ(body->pitch, player->maxPitch);
	for (int i = 0; i < 80; ++i)
	{
		Think(0, 0, 0, 0, 2000);
	}
	EXPECT_EQ(body->pitch, player->minPitch);

	// -32768 is not an amount to look up or down but the order to centre the view. This call
	// counts as the first of the tics.
	Think(0, 0, 0, 0, -32768);
	EXPECT_TRUE(player->centering);
	int tics = 1;
	while (player->centering && tics < 30)
	{
		Think(0);
		++tics;
	}
	EXPECT_FALSE(player->centering);
	EXPECT_EQ(body->pitch, 0);
	EXPECT_LT(tics, 10);
}

//==========================================================================
// The counters, death and landing
//==========================================================================

TEST_F(PlayerTest, ExtraHealthDecaysWithDegeneration)
{
	// Each row: the maximum health a patch set, the health at the start and the health after each
	// of eight seconds.
	struct Case { int maxHealth, start; std::vector<int> seconds; };
	// Health goes down by one a second while it is at least five above the maximum, then drops
	// straight to it: 105 becomes 104, but 104 becomes 100. A patched maximum of 150 leaves 110
	// alone.
	const Case cases[] = {
		{ 100, 110, { 109, 108, 107, 106, 105, 104, 100, 100 } },
		{ 50, 60, { 59, 58, 57, 56, 55, 54, 50, 50 } },
		{ 150, 110, { 110, 110, 110, 110, 110, 110, 110, 110 } },
	};
	const int savedMax = tkr.MaxHealth;
	SetServerInt(dmflags2, DF2_YES_DEGENERATION);
	for (const Case &c : cases)
	{
		tkr.MaxHealth = c.maxHealth;
		player->health = body->health = c.start;
		std::vector<int> seconds;
		for (int s = 0; s < 8; ++s)
		{
			// The time is put on a whole second for each call, so eight calls stand for eight
			// seconds.
			level.time = s * TICRATE;
			Think(0);
			seconds.push_back(player->health);
		}
		EXPECT_EQ(seconds, c.seconds) << "maximum " << c.maxHealth;
		EXPECT_EQ(body->health, c.seconds.back()) << "maximum " << c.maxHealth;
	}
	// The patch value is global and is not among the things TearDown resets.
	tkr.MaxHealth = savedMax;
}

TEST_F(PlayerTest, DrowningHurtsEvery32TicsMoreAsTimePasses)
{
	// The body has to be shootable to take damage, and waterlevel 3 puts it fully under water.
	// With airFinished at 0 the air has been gone for level.time tics.
	body->flags |= MF_SHOOTABLE;
	player->health = body->health = 100;
	player->airFinished = 0;
	body->waterlevel = 3;
	level.time = 3 * TICRATE + 11;		// 116: not a multiple of 32
	Think(0);
	EXPECT_EQ(body->health, 100);
	level.time = 128;					// 128 tics without air: 128 / 35 + 2 = 5
	Think(0);
	EXPECT_EQ(body->health, 95);
}

TEST_F(PlayerTest, ADeadPlayerRespawnsByTheRules)
{
	struct Case { const char *what; bool use, multi, force, bot, timeReached; BYTE state; };
	// Use brings a single player back at once, whatever respawnTime says. In a net game the time
	// has to be reached, also for a bot that presses use; forcing the respawn takes away the need
	// to press, not the wait.
	const Case cases[] = {
		{ "single player, waits for use", false, false, false, false, true, PST_DEAD },
		{ "single player, use", true, false, false, false, false, PST_ENTER },
		{ "forced respawn in a net game, in time", false, true, true, false, true, PST_REBORN },
		{ "forced respawn in a net game, too early", false, true, true, false, false, PST_DEAD },
		{ "a bot pressing use too early", true, true, false, true, false, PST_DEAD },
		{ "a bot pressing use in time", true, true, false, true, true, PST_REBORN },
	};
	for (const Case &c : cases)
	{
		player->playerState = PST_DEAD;
		multiplayer = c.multi;
		SetServerInt(dmflags, c.force ? DF_FORCE_RESPAWN : 0);
		// The body's address serves as a bot pointer that is not null. It is no DBot, so the
		// pointer is cleared again after the loop.
		player->bot = c.bot ? reinterpret_cast<DBot *>(body) : nullptr;
		player->respawnTime = c.timeReached ? 0 : 1000;
		level.time = 10;
		Think(c.use ? BT_USE : 0);
		EXPECT_EQ(player->playerState, c.state) << c.what;
	}
	player->bot = nullptr;
	multiplayer = false;
}

TEST_F(PlayerTest, TheDeadViewSinksToSixUnits)
{
	// The view sinks from its standing height to six units above the floor while the pitch eases
	// from ten degrees down to level. 60 tics are more than enough for both.
	player->playerState = PST_DEAD;
	body->pitch = 10 * int(ANGLE_1);
	for (int i = 0; i < 60; ++i)
	{
		Think(0);
	}
	EXPECT_EQ(player->viewHeight, 6 * FRACUNIT);
	EXPECT_EQ(body->pitch, 0);
}

TEST_F(PlayerTest, ASlotInTheGameWithoutABodyStopsTheGame)
{
	players[1].mo = nullptr;
	try
	{
		// Player numbers in messages start at one, so slot 1 is reported as player 2.
		P_PlayerThink(&players[1]);
		FAIL() << "no error";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(), "No player 2 start\n");
	}
}

TEST_F(PlayerTest, FallingDamageByMode)
{
	struct Case { const char *what; int mode; double speed; int health; int damage; };
	// The modes are bits of dmflags: 8 and 16 choose a rule each, and 24 is both together, which
	// makes a third rule. A fatal fall takes health below zero, from 20 to -76 for a damage of 96.
	// The row with health 5 loses 4 and is left with 1.
	const Case cases[] = {
		{ "old rule at 19: nothing", 8, 19.0, 100, 0 },
		{ "old rule at 19.5: one", 8, 19.5, 100, 1 },
		{ "falldamage at 23: nothing", 16, 23.0, 100, 0 },
		{ "falldamage at 50, fast enough to kill", 16, 50.0, 20, 96 },
		{ "falldamage at 30 never kills", 16, 30.0, 5, 4 },
		{ "both at 30", 24, 30.0, 100, 78 },
		{ "both at 20: nothing", 24, 20.0, 100, 0 },
	};
	// A fresh body each time: a fatal fall leaves a corpse that takes no more damage.
	auto fall = [&](int mode, double speed, int health) {
		// The body member is replaced as well, so later checks read the new body. Health is
		// written to body and record alike, and the speed is negative because the body falls.
		body = room->Body(0, 256, 256);
		body->flags |= MF_SHOOTABLE;
		SetServerInt(dmflags, mode);
		body->health = player->health = health;
		body->velz = -fixed_t(speed * 65536);
		P_FallingDamage(body);
	};
	for (const Case &c : cases)
	{
		fall(c.mode, c.speed, c.health);
		EXPECT_EQ(c.health - body->health, c.damage) << c.what;
	}
	// The old rule's deadly fall kills outright.
	fall(8, 84.0, 100);
	EXPECT_LE(body->health, 0);
	// God mode survives a deadly fall: the fall deals less than the damage that passes it.
	player->cheatFlags = CF_GODMODE;
	fall(8, 90.0, 100);
	EXPECT_EQ(body->health, 100);
	player->cheatFlags = 0;
}

//==========================================================================
// The record
//==========================================================================

TEST_F(PlayerTest, FixPointersReplacesOnlyWhatTheRecordHolds)
{
	AActor *other = room->level->Place("TestPlayer", 100, 100);
	AActor *stranger = room->level->Place("TestPlayer", 150, 100);
	player->attacker = other;
	player->poisoner = other;
	player->ConversationNPC = other;
	player->nextWeapon = WP_NOCHANGE;
	// The record does not hold this actor anywhere, so nothing is replaced and the count is 0. The
	// next call replaces the attacker, the poisoner and the conversation partner, which makes 3.
	EXPECT_EQ(player->FixPointers(stranger, nullptr), 0u);
	EXPECT_EQ(static_cast<AActor *>(player->attacker), other);
	EXPECT_EQ(player->FixPointers(other, stranger), 3u);
	EXPECT_EQ(static_cast<AActor *>(player->attacker), stranger);
	EXPECT_EQ(static_cast<AActor *>(player->ConversationNPC), stranger);
	// The marker is not a real object and must come through a replacement pass as it was.
	EXPECT_EQ(player->nextWeapon, WP_NOCHANGE);
	EXPECT_EQ(player->PropagateMark(), sizeof(player_t));
}

TEST_F(PlayerTest, TheSavegameRecordLoadsBackAndHeldButtonsDoNotFireAgain)
{
	player->viewHeight = 33 * FRACUNIT;
	player->fragCount = 7;
	player->frags[3] = 2;
	player->cheatFlags = CF_NOTARGET;
	player->weaponState = 0x123;
	player->oldButtons = BT_ATTACK;
	player->logText = "a log";
	player->crouchFactor = FRACUNIT * 3 / 4;
	player->musicTics = 5;
	player->poisonType = "Fire";
	int savedversion = SaveVersion;
	// The versions lie on both sides of 4527, where the weapon state grew beyond one byte: 0x123
	// keeps just its low byte 0x23 in the older layout.
	for (int version : { 4526, 4527, 4531 })
	{
		SaveVersion = version;
		// A copy without body and camera is stored, so the archive holds the record and does not
		// pull those actors in with it.
		player_t copy = *player;
		copy.mo = nullptr;
		copy.camera = nullptr;
		Bytes bytes = Store([&](FArchive &arc) { copy.Serialize(arc); });
		player_t loaded;
		Load(bytes, [&](FArchive &arc) { loaded.Serialize(arc); });
		EXPECT_EQ(loaded.viewHeight, 33 * FRACUNIT) << version;
		EXPECT_EQ(loaded.fragCount, 7);
		EXPECT_EQ(loaded.frags[3], 2);
		EXPECT_EQ(loaded.cheatFlags, CF_NOTARGET);
		// A one-byte weapon state before 4527.
		EXPECT_EQ(loaded.weaponState, version < 4527 ? 0x23 : 0x123) << version;
		EXPECT_STREQ(loaded.logText.GetChars(), "a log");
		EXPECT_EQ(loaded.crouchFactor, FRACUNIT * 3 / 4);
		EXPECT_EQ(loaded.musicTics, 5);
		EXPECT_EQ(loaded.poisonType, FName("Fire"));
		// Every bit is set after loading, so in the first tic all buttons look as if they were
		// already held. A fire button that is down while the game loads therefore does not count
		// as a new press.
		EXPECT_EQ(loaded.oldButtons, 0xFFFFFFFFu);
		EXPECT_EQ(loaded.lastUserButtons, 0xFFFFFFFFu);
	}
	SaveVersion = savedversion;
}

// Before brains were objects of their own the player record carried a bot's fields at its end,
// behind a flag in the middle, without the aim side.
TEST_F(PlayerTest, AnOldSavegameCarriesTheBotInsideThePlayerRecord)
{
	int savedversion = SaveVersion;
	SaveVersion = 4513;
	player_t copy = *player;
	copy.mo = nullptr;
	copy.camera = nullptr;
	copy.bot = nullptr;
	// The same record is stored first without a bot and then with one. The difference between the
	// two is exactly what the bot adds.
	Bytes plain = Store([&](FArchive &arc) { copy.Serialize(arc); });

	DBot *brain = new DBot;
	brain->aimAngle = 0x12345678;
	brain->skill.aiming = 11;
	brain->skill.isp = 44;
	brain->respawnDelay = 41;
	brain->rocketTimer = 7;
	brain->firstShot = false;
	brain->lookAround = true;
	brain->aimLeft = true;
	brain->lastX = 5 * FRACUNIT;
	brain->lastY = -3;
	copy.bot = brain;
	Bytes withBot = Store([&](FArchive &arc) { copy.Serialize(arc); });

	// Writes the expected tail by hand: the angle, six empty pointers, the skill, seven countdowns
	// with respawnDelay second and rocketTimer last, three flags and the last position. The order
	// is the layout of old savegames, so it must stay even if DBot's members are moved about.
	Bytes fields = Store([&](FArchive &arc) {
		uint32_t angle = 0x12345678;
		AActor *none = nullptr;
		botskill_t skill = brain->skill;
		int countdowns[7] = { 0, 41, 0, 0, 0, 0, 7 };
		bool flags[3] = { false, false, true };
		fixed_t last[2] = { 5 * FRACUNIT, -3 };
		arc << angle;
		for (int i = 0; i < 6; ++i) arc << none;
		arc << skill;
		for (int &c : countdowns) arc << c;
		for (bool &f : flags) arc << f;
		arc << last[0] << last[1];
	});
	// The sizes must differ by just these fields, which shows that the flag in the middle takes
	// the same room with or without a bot.
	ASSERT_EQ(withBot.size(), plain.size() + fields.size());
	EXPECT_TRUE(std::equal(fields.begin(), fields.end(), withBot.end() - fields.size()));

	player_t loaded;
	Load(withBot, [&](FArchive &arc) { loaded.Serialize(arc); });
	ASSERT_NE(loaded.bot, nullptr);
	// Loading makes a new bot and ties it to the record that was loaded, not to the one that was
	// stored.
	EXPECT_NE(loaded.bot, brain);
	EXPECT_EQ(loaded.bot->player, &loaded);
	EXPECT_EQ(loaded.bot->aimAngle, 0x12345678u);
	EXPECT_EQ(loaded.bot->skill.aiming, 11);
	EXPECT_EQ(loaded.bot->skill.isp, 44);
	EXPECT_EQ(loaded.bot->respawnDelay, 41);
	EXPECT_EQ(loaded.bot->rocketTimer, 7);
	EXPECT_FALSE(loaded.bot->firstShot);
	EXPECT_TRUE(loaded.bot->lookAround);
	// aimLeft was true when stored, but the old layout has no place for it, so it comes back
	// false.
	EXPECT_FALSE(loaded.bot->aimLeft);
	EXPECT_EQ(loaded.bot->lastX, 5 * FRACUNIT);
	EXPECT_EQ(loaded.bot->lastY, -3);

	player_t none;
	Load(plain, [&](FArchive &arc) { none.Serialize(arc); });
	EXPECT_EQ(none.bot, nullptr);
	SaveVersion = savedversion;
}

TEST_F(PlayerTest, ASavegameWithABadClassIndexOrStateIsMendedWithAWarning)
{
	player_t copy = *player;
	copy.mo = nullptr;
	copy.camera = nullptr;
	copy.classIndex = 200;
	copy.playerState = 77;
	Bytes bytes = Store([&](FArchive &arc) { copy.Serialize(arc); });
	player_t loaded;
	std::string out = CaptureConsole([&] { Load(bytes, [&](FArchive &arc) { loaded.Serialize(arc); }); });
	// Bad values do not stop the load. The class falls back to the first one, the state to
	// PST_ENTER, and the console names the values that were found.
	EXPECT_EQ(loaded.classIndex, 0);
	EXPECT_EQ(loaded.playerState, PST_ENTER);
	EXPECT_NE(out.find("class 200"), std::string::npos) << out;
	EXPECT_NE(out.find("unknown state 77"), std::string::npos) << out;
}

// Angles of view that are no number, or past what the game makes, come back within its range.
TEST_F(PlayerTest, ASavegamesFieldsOfViewComeBackWithinRange)
{
	struct Case { float desired, fov, wantDesired, wantFov; };
	const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
	// The desired angle is held between 5 and 179, and one that is no number becomes 90. A current
	// angle that is not finite takes the mended desired one, as -inf becomes 179 in the third row;
	// finite ones are held between 0.1 and 1790, ten times the widest desired angle.
	static const Case cases[] = {
		{ 90.f, 45.f, 90.f, 45.f },
		{ nan, nan, 90.f, 90.f },
		{ 1e30f, -inf, 179.f, 179.f },
		{ -3.f, 1e30f, 5.f, 1790.f },
		{ 120.f, 0.f, 120.f, 0.1f },
	};
	for (const Case &c : cases)
	{
		player_t copy = *player;
		copy.mo = nullptr;
		copy.camera = nullptr;
		copy.desiredFov = c.desired;
		copy.fov = c.fov;
		Bytes bytes = Store([&](FArchive &arc) { copy.Serialize(arc); });
		player_t loaded;
		Load(bytes, [&](FArchive &arc) { loaded.Serialize(arc); });
		EXPECT_EQ(loaded.desiredFov, c.wantDesired) << c.desired;
		EXPECT_EQ(loaded.fov, c.wantFov) << c.fov;
	}
}

TEST_F(PlayerTest, APlayerPointerIsArchivedAsItsSlotAndCheckedOnLoad)
{
	player_t *p = &players[5];
	Bytes bytes = Store([&](FArchive &arc) { arc << p; });
	player_t *back = nullptr;
	Load(bytes, [&](FArchive &arc) { arc << back; });
	EXPECT_EQ(back, &players[5]);

	// A slot number is written by hand where the pointer would be. Loading has to stop with an
	// error rather than turn it into a pointer past the table.
	Bytes bad = Store([&](FArchive &arc) { arc.WriteCount(8); });
	EXPECT_NE(LoadError(bad, [&](FArchive &arc) { arc << back; }), "no error");
}

TEST_F(PlayerTest, UncrouchingAndCrouchingPermission)
{
	player->crouchFactor = FRACUNIT / 2;
	player->crouchViewDelta = -10 * FRACUNIT;
	player->crouching = -1;
	player->Uncrouch();
	EXPECT_EQ(player->crouchFactor, FRACUNIT);
	EXPECT_EQ(player->crouchViewDelta, 0);
	EXPECT_EQ(player->crouching, 0);
	EXPECT_EQ(player->viewHeight, body->ViewHeight);

	EXPECT_TRUE(player->CanCrouch());
	// A morphed player may crouch only if the body's flag allows it, so the same morph gives both
	// answers below.
	player->morphTimer = 10;
	EXPECT_FALSE(player->CanCrouch());
	body->PlayerFlags |= PPF_CROUCHABLEMORPH;
	EXPECT_TRUE(player->CanCrouch());
}

TEST_F(PlayerTest, SetLogNumberLooksForItsLumpAndKeepsTheTextWithoutIt)
{
	player->logText = "old";
	// No lump exists for entry 12, so the old text stays and nothing is printed.
	std::string out = CaptureConsole([&] { player->SetLogNumber(12); });
	EXPECT_STREQ(player->logText.GetChars(), "old");
	EXPECT_EQ(out, "");
	out = CaptureConsole([&] { player->SetLogText("Find the key"); });
	EXPECT_STREQ(player->logText.GetChars(), "Find the key");
}

//==========================================================================
// Net commands of the player
//==========================================================================

TEST_F(PlayerTest, PitchLimitsFromTheNetAreClampedToAQuarterTurn)
{
	struct Case { int up, down; int minPitch, maxPitch; };
	// The two bytes are degrees up and down. Up is stored as a negative pitch, and anything over
	// 90 is cut to 90, so 255 gives -90 and 200 gives 90.
	const Case cases[] = {
		{ 32, 56, -32 * int(ANGLE_1), 56 * int(ANGLE_1) },
		{ 90, 90, -90 * int(ANGLE_1), 90 * int(ANGLE_1) },
		{ 255, 200, -90 * int(ANGLE_1), 90 * int(ANGLE_1) },
	};
	for (const Case &c : cases)
	{
		std::vector<uint8_t> bytes = { DEM_PITCHLIMITS, uint8_t(c.up), uint8_t(c.down) };
		FByteReader in(bytes.data(), bytes.size());
		Net_DoCommand(ReadByte(in), in, 0);
		EXPECT_EQ(players[0].minPitch, c.minPitch) << c.up;
		EXPECT_EQ(players[0].maxPitch, c.maxPitch) << c.down;
	}
}

TEST_F(PlayerTest, NetCommandsOfASlotOutsideThePlayersAreRefused)
{
	for (int bad : { -1, int(MAXPLAYERS), 200 })
	{
		std::vector<uint8_t> bytes = { DEM_PITCHLIMITS, 10, 10, DEM_VIEWLEVEL };
		FByteReader in(bytes.data(), bytes.size());
		std::string out = CaptureConsole([&] { Net_DoCommand(ReadByte(in), in, bad); });
		EXPECT_NE(out.find("names no player"), std::string::npos) << bad;
		// The command's bytes are consumed, so the stream stays in step.
		EXPECT_EQ(in.Left(), 1u);
		EXPECT_FALSE(in.Overrun());
	}
}

TEST_F(PlayerTest, TheCrouchCommandTogglesForALivingPlayer)
{
	std::vector<uint8_t> bytes = { DEM_CROUCHTOGGLE, DEM_CROUCHTOGGLE };
	FByteReader in(bytes.data(), bytes.size());
	Net_DoCommand(ReadByte(in), in, 0);
	EXPECT_EQ(player->crouching, -1);
	player->crouchDir = -1;
	player->health = 0;
	// Both commands come from one reader, so this is the second toggle. For a living player it
	// would stand the player up again; with health 0 the order from the first toggle stays.
	Net_DoCommand(ReadByte(in), in, 0);
	EXPECT_EQ(player->crouching, -1) << "a dead player does not toggle";
}

TEST_F(PlayerTest, SendPitchLimitsIsOnlyForTheConsolePlayer)
{
	FNetCommandCapture capture;
	players[1].SendPitchLimits();
	EXPECT_TRUE(capture.Take().empty());
}

//==========================================================================
// Prediction
//==========================================================================

namespace
{

// The order of every list the body is linked into.
struct LinkState
{
	fixed_t x, y, z;
	std::vector<AActor *> sectorThings;
	std::vector<sector_t *> touching;
	std::vector<std::vector<AActor *>> touchingThings;
	std::vector<std::vector<AActor *>> cells;

	// Comparing the vectors checks order as well as content, so a body put back into the right
	// list at another place counts as a difference.
	bool operator==(const LinkState &o) const
	{
		return x == o.x && y == o.y && z == o.z && sectorThings == o.sectorThings && touching == o.touching &&
			touchingThings == o.touchingThings && cells == o.cells;
	}
};

LinkState Links(AActor *mo)
{
	LinkState s;
	s.x = mo->x;
	s.y = mo->y;
	s.z = mo->z;
	for (AActor *a = mo->Sector->thinglist; a != nullptr; a = a->sectorNext)
	{
		s.sectorThings.push_back(a);
	}
	// Two kinds of chain cross in these nodes: m_tnext leads through the sectors the body touches,
	// and m_snext through the things that touch one sector. The whole list of each sector is kept,
	// so the body's place among its neighbours is known.
	for (msecnode_t *n = mo->touchingSectors; n != nullptr; n = n->m_tnext)
	{
		s.touching.push_back(n->m_sector);
		std::vector<AActor *> things;
		for (msecnode_t *t = n->m_sector->touching_thinglist; t != nullptr; t = t->m_snext)
		{
			things.push_back(t->m_thing);
		}
		s.touchingThings.push_back(things);
	}
	// In the same way chainNext leads through the blockmap cells of this body, and cellNext
	// through the actors in one cell.
	for (FBlockNode *b = mo->blockNodes; b != nullptr; b = b->chainNext)
	{
		std::vector<AActor *> cell;
		for (FBlockNode *c = blocklinks[b->cellIndex]; c != nullptr; c = c->cellNext)
		{
			cell.push_back(c->actor);
		}
		s.cells.push_back(cell);
	}
	return s;
}

}

// Adds the state of a net game that runs ahead: four local commands wait between gametic 10 and
// maketic 14, each a run forward with a slight turn, so the predicted path is a curve.
class PredictTest : public PlayerTest
{
protected:
	void SetUp() override
	{
		PlayerTest::SetUp();
		// Put other players' bodies around, so the lists have neighbours on both sides; clear of
		// the predicted body's path, which they would otherwise block.
		for (int i = 1; i < 4; ++i)
		{
			room->Body(i, 220 + 20 * i, 290);
		}
		// The predicted body is placed after three of the others and before the fourth, which puts
		// it in the middle of the lists. It replaces the body made by the base fixture, so tests
		// must not keep that one.
		body = room->Body(0, 256, 240);
		room->Body(4, 256, 200);
		netgame = true;
		ticdup = 1;
		gametic = 10;
		maketic = 14;
		for (int t = gametic; t < maketic; ++t)
		{
			// The commands lie in a ring buffer, so the tic number is taken modulo its length, as
			// in the replay further down.
			localcmds[t % LOCALCMDTICS] = {};
			localcmds[t % LOCALCMDTICS].ucmd.forwardmove = RunMove;
			localcmds[t % LOCALCMDTICS].ucmd.yaw = 100;
		}
		cl_noprediction = false;
		// Drops what an earlier test left behind for the smoothing, which would otherwise pull the
		// first predicted position towards an old place.
		P_PredictionLerpReset();
	}
};

TEST_F(PredictTest, APredictionIsUndoneExactlyListsIncluded)
{
	// The lists are recorded before the prediction, because moving the body unlinks it and links
	// it in again at another place.
	LinkState before = Links(body);
	player_t recordBefore = *player;
	P_PredictPlayer(player);
	EXPECT_TRUE(player->cheatFlags & CF_PREDICTING);
	EXPECT_GT(body->x, before.x) << "the body moved ahead";
	P_UnPredictPlayer();
	EXPECT_FALSE(player->cheatFlags & CF_PREDICTING);
	EXPECT_TRUE(Links(body) == before);
	EXPECT_EQ(body->angle, 0u);
	EXPECT_EQ(body->velx, 0);
	EXPECT_EQ(player->bobVelX, recordBefore.bobVelX);
	EXPECT_EQ(player->viewZ, recordBefore.viewZ);
	// The undo must also leave the flag in place that lets the body pick things up.
	EXPECT_TRUE(body->flags & MF_PICKUP);
}

TEST_F(PredictTest, ThePredictedPositionIsWhereTheRealTicsLead)
{
	cl_predict_lerpscale = 0.f;		// no smoothing
	P_PredictPlayer(player);
	fixed_t px = body->x, py = body->y, pz = body->z;
	angle_t pangle = body->angle;
	// The prediction is undone before the commands run for real; otherwise they would be applied a
	// second time from the predicted place.
	P_UnPredictPlayer();

	// RunMove the same commands for real.
	for (int t = gametic; t < maketic; ++t)
	{
		// One real tic is the player's step followed by the body's own move. Leaving out either
		// would end at another place than the prediction.
		player->cmd = localcmds[t % LOCALCMDTICS];
		P_PlayerThink(player);
		body->Tick();
	}
	EXPECT_EQ(body->x, px);
	EXPECT_EQ(body->y, py);
	EXPECT_EQ(body->z, pz);
	EXPECT_EQ(body->angle, pangle);
	cl_predict_lerpscale = 0.05f;
}

TEST_F(PredictTest, NothingIsPredictedWithoutWaitingCommandsOrForTheDead)
{
	struct Case { const char *what; int maketic; BYTE state; bool net; };
	const Case cases[] = {
		{ "no command waits", 10, PST_LIVE, true },
		{ "dead", 14, PST_DEAD, true },
		{ "not a net game", 14, PST_LIVE, false },
	};
	for (const Case &c : cases)
	{
		maketic = c.maketic;
		player->playerState = c.state;
		netgame = c.net;
		fixed_t x = body->x;
		P_PredictPlayer(player);
		EXPECT_FALSE(player->cheatFlags & CF_PREDICTING) << c.what;
		EXPECT_EQ(body->x, x) << c.what;
		// Undoing is called every time, also when no prediction ran. It must then do nothing, and
		// not restore an old backup.
		P_UnPredictPlayer();
		EXPECT_EQ(body->x, x) << c.what;
	}
}

TEST_F(PredictTest, InventoryBrowsingSurvivesTheUndo)
{
	AActor *item = AActor::StaticSpawn(Class("Inventory"), 0, 0, 0, NO_REPLACE);
	ASSERT_NE(item, nullptr);
	body->InvSel = static_cast<AInventory *>(item);
	P_PredictPlayer(player);
	// The player browses the inventory bar while the frame is predicted.
	player->inventoryTics = 77;
	body->InvSel = nullptr;
	// The undo puts the record back, but the chosen item and the time the bar stays up belong to
	// the player's own browsing. They keep the values set during the prediction.
	P_UnPredictPlayer();
	EXPECT_EQ(player->inventoryTics, 77);
	EXPECT_EQ(static_cast<AInventory *>(body->InvSel), nullptr);
}

TEST_F(PredictTest, TheBackupIsSeenByTheCollector)
{
	AActor *kept = room->level->Place("TestPlayer", 400, 400);
	AActor *gone = room->level->Place("TestPlayer", 450, 400);
	player->attacker = kept;
	player->poisoner = gone;
	P_PredictPlayer(player);
	// The replay drops the attacker; the poisoner is destroyed meanwhile. A full collection must
	// neither free what the backup still holds nor leave it pointing at freed memory.
	player->attacker = nullptr;
	gone->Destroy();
	GC::FullGC();
	P_UnPredictPlayer();
	EXPECT_EQ(static_cast<AActor *>(player->attacker), kept);
	EXPECT_FALSE(kept->ObjectFlags & OF_EuthanizeMe);
	// ObjRef gives the stored pointer itself, so this shows that it was really emptied and does
	// not still hold the address of the destroyed actor.
	EXPECT_EQ(player->poisoner.ObjRef(), nullptr);
}

// A new body (a respawn, a second start) starts the smoothing afresh: the first prediction after it
// shows the new body where its commands lead, not part of the way from where the old body was.
TEST_F(PredictTest, ANewBodyIsNotSmoothedFromTheOldOne)
{
	// This round on the old body leaves a last position behind for the smoothing, which is what
	// the new body must not be drawn from.
	P_PredictPlayer(player);
	P_UnPredictPlayer();
	FPlayerStart start;
	start.x = 100 * FRACUNIT;
	start.y = 400 * FRACUNIT;
	start.type = 1;
	player->bodyClass = body->GetClass();
	player->playerState = PST_LIVE;
	APlayerPawn *newbody = P_SpawnPlayer(&start, 0, 0);
	ASSERT_NE(newbody, nullptr);
	ASSERT_EQ(player->mo, newbody);
	body->Destroy();

	// The same commands from the new spot, unsmoothed, lead here.
	cl_predict_lerpscale = 0.f;
	P_PredictPlayer(player);
	fixed_t wantx = newbody->x, wanty = newbody->y;
	P_UnPredictPlayer();
	cl_predict_lerpscale = 0.05f;

	// Smoothing is on again and the body starts from the same undone place. The result must match
	// the unsmoothed one exactly, not lie between the two bodies.
	P_PredictPlayer(player);
	EXPECT_EQ(newbody->x, wantx);
	EXPECT_EQ(newbody->y, wanty);
	P_UnPredictPlayer();
}

TEST_F(PlayerTest, LerpThresholdHasAFloorAndTheVariablesRunFromCommandText)
{
	bool savedcallback = FBaseCVar::m_UseCallback;
	// The lower limit is applied in the variable's callback, so callbacks must be on: 0.05 is then
	// raised to 0.1, while 2 is taken as it is. The old setting is put back at the end.
	FBaseCVar::m_UseCallback = true;
	C_DoCommand("cl_predict_lerpthreshold 0.05");
	EXPECT_FLOAT_EQ(cl_predict_lerpthreshold, 0.1f);
	C_DoCommand("cl_predict_lerpthreshold 2");
	EXPECT_FLOAT_EQ(cl_predict_lerpthreshold, 2.f);
	C_DoCommand("cl_noprediction 1");
	EXPECT_TRUE(cl_noprediction);
	C_DoCommand("cl_noprediction 0");
	C_DoCommand("cl_predict_specials 0");
	EXPECT_FALSE(cl_predict_specials);
	C_DoCommand("cl_predict_specials 1");
	C_DoCommand("cl_predict_lerpscale 0.5");
	EXPECT_FLOAT_EQ(cl_predict_lerpscale, 0.5f);
	C_DoCommand("cl_predict_lerpscale 0.05");
	FBaseCVar::m_UseCallback = savedcallback;
}

TEST(PlayerLerp, TheSmoothingStepsTowardTheTargetAndStopsClose)
{
	cl_predict_lerpthreshold = 2.f;
	// The way is 100 units. A quarter of it gives 25; at 0.99 one unit is left, less than the
	// threshold of 2, so the smoothing ends. False tells the caller that no smoothed position is
	// to be used.
	PredictPos from = { 1, 0, 0, 0 }, to = { 2, 100 * FRACUNIT, 0, 0 }, result = {};
	EXPECT_TRUE(P_LerpCalculate(from, to, result, 0.25f));
	EXPECT_EQ(result.x, 25 * FRACUNIT);
	EXPECT_FALSE(P_LerpCalculate(from, to, result, 0.99f)) << "within the threshold";
	EXPECT_FALSE(P_LerpCalculate(from, to, result, 1.5f)) << "past the target";
}

//==========================================================================
// Player classes and colour sets
//==========================================================================

namespace
{

// Each class meets one case of the list: Fighter is complete, Cleric is hidden from the menu,
// Nameless has no display name and NotAPlayer does not come from PlayerPawn.
const char *const ClassActors =
	"actor Fighter : PlayerPawn { player.displayname \"Fighter\" }\n"
	"actor Cleric : PlayerPawn { player.displayname \"Cleric\" +NOMENU }\n"
	"actor Nameless : PlayerPawn {}\n"
	"actor NotAPlayer {}\n";

// Loads these classes for each test and restores the game's class list afterwards.
// SetupPlayerClasses builds PlayerClasses from gameinfo.PlayerClasses, so tests fill the second
// and check the first through Names.
class PlayerClassTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::string(ClassActors));
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		saved = gameinfo.PlayerClasses;
		gamestate = GS_FULLCONSOLE;
	}
	void TearDown() override
	{
		gamestate = GS_STARTUP;
		gameinfo.PlayerClasses = saved;
		PlayerClasses.Clear();
	}
	std::vector<std::string> Names()
	{
		std::vector<std::string> names;
		for (const FPlayerClass &c : PlayerClasses)
		{
			names.push_back(std::string(c.Type->TypeName.GetChars()) + ((c.Flags & PCF_NOMENU) ? "/nomenu" : ""));
		}
		return names;
	}
	TArray<FName> saved;
};

}

TEST_F(PlayerClassTest, TheGamesListKeepsValidClassesInOrder)
{
	gameinfo.PlayerClasses.Clear();
	for (const char *n : { "Fighter", "NotAPlayer", "Cleric", "Nameless", "Nobody" })
	{
		gameinfo.PlayerClasses.Push(FName(n));
	}
	std::string out = CaptureConsole([] { SetupPlayerClasses(); });
	// Three of the five names are refused, each with its own message, and the remaining two keep
	// the order of the game's list.
	EXPECT_EQ(Names(), (std::vector<std::string>{ "Fighter", "Cleric/nomenu" }));
	EXPECT_EQ(out,
		"Invalid player class 'NotAPlayer'\n"
		"Missing displayname for player class 'Nameless'\n"
		"Unknown player class 'Nobody'\n");
	out = CaptureConsole([] { C_DoCommand("playerclasses"); });
	EXPECT_EQ(out, "  0: Class = Fighter, Name = Fighter\n  1: Class = Cleric, Name = Cleric\n");
}

TEST_F(PlayerClassTest, KeyConfigurationRewritesTheListAndTheConsoleCannot)
{
	gameinfo.PlayerClasses.Clear();
	gameinfo.PlayerClasses.Push(FName("Fighter"));
	SetupPlayerClasses();
	// Outside a key configuration both commands do nothing and print nothing, so Fighter is still
	// there afterwards.
	std::string out = CaptureConsole([] {
		C_DoCommand("clearplayerclasses");
		C_DoCommand("addplayerclass Cleric");
	});
	EXPECT_EQ(out, "");
	EXPECT_EQ(Names(), (std::vector<std::string>{ "Fighter" }));

	const char keyconf[] = "clearplayerclasses\naddplayerclass Cleric\naddplayerclass Fighter NOMENU extra\n";
	// As the start-up runs the KEYCONF lumps.
	ParsingKeyConf = true;
	// The length leaves out the terminating zero. The unknown flag is reported, but the class is
	// still added with the flag that was known.
	out = CaptureConsole([&] { D_RunKeyConf(keyconf, sizeof(keyconf) - 1); });
	ParsingKeyConf = false;
	EXPECT_EQ(Names(), (std::vector<std::string>{ "Cleric", "Fighter/nomenu" }));
	EXPECT_EQ(out, "Unknown flag 'extra' for player class 'Fighter'\n");
}

TEST_F(PlayerClassTest, ColourSetsAreListedByNumber)
{
	const PClass *fighter = Class("Fighter");
	ASSERT_NE(fighter, nullptr);
	FPlayerColorSet set = {};
	set.Lump = -1;
	// The sets are added out of order, 5, 0, 2, so that the listing has to sort them by number.
	// The representative colour repeats the number and shows later that the right set was found.
	for (int n : { 5, 0, 2 })
	{
		set.RepresentativeColor = BYTE(n);
		fighter->ActorInfo->SetColorSet(n, &set);
	}
	TArray<int> numbers;
	P_EnumPlayerColorSets("Fighter", &numbers);
	ASSERT_EQ(numbers.Size(), 3u);
	EXPECT_EQ(numbers[0], 0);
	EXPECT_EQ(numbers[1], 2);
	EXPECT_EQ(numbers[2], 5);
	ASSERT_NE(P_GetPlayerColorSet("Fighter", 5), nullptr);
	EXPECT_EQ(P_GetPlayerColorSet("Fighter", 5)->RepresentativeColor, 5);
	EXPECT_EQ(P_GetPlayerColorSet("Fighter", 3), nullptr);
	// The array still holds three numbers from Fighter. A class without sets must empty it and not
	// leave the old ones.
	P_EnumPlayerColorSets("Cleric", &numbers);
	EXPECT_EQ(numbers.Size(), 0u);
	EXPECT_EQ(GetPlayerColors("NoSuchClass"), nullptr);

	FPlayerClass entry;
	entry.Skins.Push(3);
	EXPECT_TRUE(entry.CheckSkin(3));
	EXPECT_FALSE(entry.CheckSkin(4));
}

//==========================================================================
// Death-state actions
//==========================================================================

void AF_A_SkullPop(AActor *self, AActor *stateowner, FState *CallingState, int ParameterIndex, StateCallData *statecall);
void AF_A_CheckPlayerDone(AActor *self, AActor *stateowner, FState *CallingState, int ParameterIndex,
	StateCallData *statecall);

TEST(PlayerDeathActions, TheHeadTakesThePlayerAndALeftBodyGoes)
{
	MapBuilder map = RoomGrid(1, 1, 512);
	PlayerRoom room(ResourcesPath(), &map,
		"actor PlayerChunk : PlayerPawn {}\n"
		"actor BloodySkull : PlayerChunk { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n");
	ASSERT_TRUE(room.ok) << room.error;
	playeringame[0] = playeringame[1] = true;
	APlayerPawn *body = room.Body(0, 200, 200, 90);
	body->flags |= MF_SOLID;
	body->health = -20;
	// Another player watches through this body, to show that such cameras follow the head as well.
	players[1].camera = body;

	// The player's record moves to the new head: slot 0 now has it as its body, and the old body
	// loses its player. Health and angle are carried over, and the head starts 48 units up with an
	// upward speed of at least two.
	AF_A_SkullPop(body, body, nullptr, -1, nullptr);
	AActor *head = players[0].mo;
	ASSERT_NE(head, static_cast<AActor *>(body));
	EXPECT_STREQ(head->GetClass()->TypeName.GetChars(), "BloodySkull");
	EXPECT_EQ(head->player, &players[0]);
	EXPECT_EQ(body->player, nullptr);
	EXPECT_EQ(head->z, body->z + 48 * FRACUNIT);
	EXPECT_EQ(head->health, -20);
	EXPECT_EQ(head->angle, body->angle);
	EXPECT_GE(head->velz, 2 * FRACUNIT);
	EXPECT_FALSE(body->flags & MF_SOLID);
	EXPECT_EQ(players[0].damageCount, 32);
	EXPECT_EQ(static_cast<AActor *>(players[1].camera), head);

	// The body left behind removes itself; the head, which has the player, stays.
	AF_A_CheckPlayerDone(body, body, nullptr, -1, nullptr);
	EXPECT_TRUE(body->ObjectFlags & OF_EuthanizeMe);
	AF_A_CheckPlayerDone(head, head, nullptr, -1, nullptr);
	EXPECT_FALSE(head->ObjectFlags & OF_EuthanizeMe);
	// This test has no fixture, so it takes both players out of the game and clears the records
	// itself.
	playeringame[0] = playeringame[1] = false;
	for (player_t &p : players)
	{
		p = player_t();
	}
}

TEST_F(PlayerTest, AirControlScalesThrustInTheAirAndIsSetFromCommandText)
{
	bool savedcallback = FBaseCVar::m_UseCallback;
	FBaseCVar::m_UseCallback = true;
	gamestate = GS_STARTUP;
	C_DoCommand("sv_aircontrol 0.5");
	EXPECT_EQ(level.aircontrol, FRACUNIT / 2);
	// Air friction follows from the control by a straight line: 0.5 gives about 0.95335. At 0 the
	// line would give 1.0004, slightly more than one, so that case is set to exactly FRACUNIT and
	// keeps the speed.
	EXPECT_EQ(level.airfriction, fixed_t((0.5f * -0.0941f + 1.0004f) * 65536.f));
	C_DoCommand("sv_aircontrol 0");
	EXPECT_EQ(level.aircontrol, 0);
	EXPECT_EQ(level.airfriction, FRACUNIT);
	// A value past the fixed-point range is as much control as it can hold, not a wrapped one.
	C_DoCommand("sv_aircontrol 1e30");
	EXPECT_EQ(level.aircontrol, INT32_MAX);
	C_DoCommand("sv_aircontrol -1e30");
	EXPECT_EQ(level.aircontrol, INT32_MIN);
	C_DoCommand("sv_aircontrol 0");
	gamestate = GS_LEVEL;
	FBaseCVar::m_UseCallback = savedcallback;

	// Off the ground the thrust is scaled by the air control; none at all with 0.
	struct Case { fixed_t aircontrol; fixed_t velx; };
	const Case cases[] = { { FRACUNIT / 2, 51200 / 2 }, { 0, 0 }, { FRACUNIT, 51200 } };
	for (const Case &c : cases)
	{
		level.aircontrol = c.aircontrol;
		// Think does not move the body, but each row still sets the height, so the player is
		// surely off the ground when the thrust is worked out.
		body->z = body->floorz + 20 * FRACUNIT;
		body->velx = 0;
		body->angle = 0;
		Think(0, WalkMove);
		EXPECT_EQ(body->velx, c.velx) << c.aircontrol;
	}
}

TEST_F(PlayerTest, TheViewCommandsOfThePlayer)
{
	player->camera = nullptr;
	player->centering = false;
	// Three commands in one stream; only DEM_FOVSELF has an argument, the 75. If a command read
	// too much or too little, the following one would be misread or the reader overrun.
	std::vector<uint8_t> bytes = { DEM_VIEWLEVEL, DEM_FOVSELF, 75, DEM_OWNVIEW };
	FByteReader in(bytes.data(), bytes.size());
	while (!in.AtEnd())
	{
		Net_DoCommand(ReadByte(in), in, 0);
	}
	EXPECT_TRUE(player->centering);
	EXPECT_FLOAT_EQ(player->desiredFov, 75.f);
	EXPECT_EQ(static_cast<AActor *>(player->camera), static_cast<AActor *>(body));
	EXPECT_FALSE(in.Overrun());
}

TEST_F(PlayerTest, ACrouchedPlayerIsDrawnWithItsCrouchSpriteOrSquashed)
{
	ASSERT_NE(body->SpawnState, nullptr);
	int standing = body->SpawnState->Sprite;
	struct Case { fixed_t factor; int crouchsprite; BYTE state; int sprite; fixed_t scaley; };
	const Case cases[] = {
		{ FRACUNIT, 0, PST_LIVE, standing, FRACUNIT },				// standing: unchanged
		{ FRACUNIT / 2, 0, PST_LIVE, standing, FRACUNIT / 2 },		// no crouch sprite: squashed
		{ FRACUNIT / 2, 0, PST_DEAD, standing, FRACUNIT },			// the dead are not squashed
		{ FRACUNIT / 2, standing + 1, PST_LIVE, standing + 1, FRACUNIT },
	};
	for (const Case &c : cases)
	{
		player->crouchFactor = c.factor;
		player->playerState = c.state;
		body->crouchsprite = c.crouchsprite;
		// Sprite and scales are passed by reference and changed in place, so every row starts
		// again from the standing sprite at full size. A crouchsprite of 0 means the body has
		// none.
		int sprite = standing;
		fixed_t scalex = FRACUNIT, scaley = FRACUNIT;
		P_CheckPlayerSprite(body, sprite, scalex, scaley);
		EXPECT_EQ(sprite, c.sprite) << c.factor << " " << c.crouchsprite;
		EXPECT_EQ(scaley, c.scaley) << c.factor << " " << c.crouchsprite;
		EXPECT_EQ(scalex, FRACUNIT);
	}
	player->playerState = PST_LIVE;
}

// The all-ones marker is the pending weapon's "no change" and is read back there; in any other
// field of the record the load is refused, in the oldest layout read and the newest.
TEST_F(PlayerTest, AStoredAllOnesPointerIsOnlyANoChangeWeapon)
{
	int savedversion = SaveVersion;
	DObject *allOnes = reinterpret_cast<DObject *>(~uintptr_t(0));
	for (int version : { 3400, 4531 })
	{
		SaveVersion = version;
		player_t copy;
		copy.nextWeapon = WP_NOCHANGE;
		Bytes bytes = Store([&](FArchive &arc) { copy.Serialize(arc); });
		player_t loaded;
		Load(bytes, [&](FArchive &arc) { loaded.Serialize(arc); });
		EXPECT_EQ(loaded.nextWeapon, WP_NOCHANGE) << version;

		// The reference leads to the raw pointer inside copy, so writing to ref changes the record
		// that is stored next. The since value is the first version that stores the field; older
		// layouts would not contain it and could not refuse it.
		struct Field { const char *name; DObject *&ref; int since; };
		const Field fields[] = {
			{ "attacker", copy.attacker.ObjRef(), 0 },
			{ "camera", copy.camera.ObjRef(), 0 },
			{ "music actor", copy.musicActor.ObjRef(), 4522 },
		};
		for (const Field &f : fields)
		{
			if (version < f.since) continue;
			f.ref = allOnes;
			bytes = Store([&](FArchive &arc) { copy.Serialize(arc); });
			// Cleared at once, so each archive has one bad field and the marker is not left in the
			// copy when it is destroyed.
			f.ref = nullptr;
			player_t refused;
			EXPECT_EQ(LoadError(bytes, [&](FArchive &arc) { refused.Serialize(arc); }),
				"An object reference in the archive is no object\n") << f.name << " " << version;
		}
	}
	SaveVersion = savedversion;
}

TEST_F(PlayerTest, OldSavegamesLoseTheWeaponBitsOfTheCheatWord)
{
	int savedversion = SaveVersion;
	struct Case { int version; int stored; int loaded; };
	// What is dropped depends on the version. In the 4000 row 0x8000 is kept because it has its
	// present meaning since 3599; in the 3500 row both it and 0x20000 go. The current layout loads
	// the word unchanged.
	const Case cases[] = {
		{ 4000, 0x37004000 | CF_NOTARGET | 0x8000, CF_NOTARGET | 0x8000 },	// the weapon bits go
		{ 3500, CF_NOTARGET | 0x8000 | 0x20000, CF_NOTARGET },		// 0x8000 before 3599, 0x20000 before 3640
		{ 4531, CF_NOTARGET | 0x8000, CF_NOTARGET | 0x8000 },
	};
	for (const Case &c : cases)
	{
		SaveVersion = c.version;
		player_t copy;
		copy.cheatFlags = c.stored;
		Bytes bytes = Store([&](FArchive &arc) { copy.Serialize(arc); });
		player_t loaded;
		Load(bytes, [&](FArchive &arc) { loaded.Serialize(arc); });
		EXPECT_EQ(loaded.cheatFlags, c.loaded) << c.version;
	}
	SaveVersion = savedversion;
}

// A slot in the game without a body is stood up when the level changes, without a body to ask.
TEST(PlayerUncrouch, ASlotWithoutABodyIsStoodUp)
{
	player_t player;
	player.mo = nullptr;
	player.crouchFactor = FRACUNIT / 2;
	player.viewHeight = 20 * FRACUNIT;
	// The normal view height is read from the body. Without one the crouch factor is still reset,
	// but the view height stays at 20 units.
	player.Uncrouch();
	EXPECT_EQ(player.crouchFactor, FRACUNIT);
	EXPECT_EQ(player.viewHeight, 20 * FRACUNIT);
}
