// The local tic command builder, the game ticker with its game actions, and the game responder.

#include <math.h>
#include <limits.h>

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <stdint.h>
#include <string>
#include <vector>

#include "actor.h"
#include "c_bind.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_main.h"
#include "d_net.h"
#include "d_player.h"
#include "engineerrors.h"
#include "d_main.h"
#include "gamestat.h"
#include "dobjgc.h"
#include "d_event.h"
#include "name.h"
#include "c_console.h"
#include "menu.h"
#include "am_map.h"
#include "s_sound.h"
#include "p_tick.h"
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
#include "gamedef.h"
#include "a_pickups.h"
#include "m_joy.h"
#include "r_3dfloors.h"
#include "r_plane.h"
#include "r_main.h"
#include "r_renderer.h"
#include "support/consolecapture.h"
#include "support/tempfile.h"
#include "support/fakescreen.h"
#include "support/definitions.h"
#include "support/playerroom.h"
#include "support/netcommands.h"

using testsupport::CaptureConsole;
using testsupport::RunConsole;

EXTERN_CVAR(Float, turbo);
EXTERN_CVAR(Bool, cl_run);
EXTERN_CVAR(Int, deathmatch);
EXTERN_CVAR(Int, dmflags2);

namespace
{

class GameTest : public testing::Test
{
protected:
	void SetUp() override
	{
		FBaseCVar::m_UseCallback = true;
		gamestate = GS_LEVEL;
		gameaction = ga_nothing;
		consoleplayer = 0;
		ticdup = 1;
		maketic = gametic = 0;
		turnheld = mousex = mousey = 0;
		LocalViewAngle = LocalViewPitch = 0;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = i == 0;
		}
		// The game tics these tests run move every player in the game, which needs a body.
		room = std::make_unique<testsupport::PlayerRoom>(testsupport::ResourcesPath());
		ASSERT_TRUE(room->ok) << room->error;
	}
	void TearDown() override
	{
		room.reset();
		for (const FActionMap &action : ActionMaps)
		{
			memset(action.Button, 0, sizeof(*action.Button));
		}
		gamestate = GS_STARTUP;
		gameaction = ga_nothing;
		netgame = false;
		ticdup = 0;
		maketic = gametic = 0;
		SendLand = sendpause = sendsave = sendturn180 = false;
		turbo = 100.f;
		FBaseCVar::m_UseCallback = false;
		playeringame[0] = false;
	}

	std::unique_ptr<testsupport::PlayerRoom> room;

	ticcmd_t Build()
	{
		ticcmd_t cmd;
		G_BuildTiccmd(&cmd);
		return cmd;
	}
};

}

TEST_F(GameTest, AHeldTurnStartsSlow)
{
	Button_Right.bDown = true;
	std::vector<int> yaws;
	for (int i = 0; i < 7; ++i)
	{
		yaws.push_back(Build().ucmd.yaw);
	}
	// Five slow tics, then the full walking turn (right turns lower the angle).
	EXPECT_EQ(yaws, (std::vector<int>{ -320, -320, -320, -320, -320, -640, -640 }));

	Button_Speed.bDown = true;
	EXPECT_EQ(Build().ucmd.yaw, -1280);
	Button_Right.bDown = false;
	Build();
	Button_Left.bDown = true;
	EXPECT_EQ(Build().ucmd.yaw, 320);		// running slow turn, leftwards
}

TEST_F(GameTest, TurboScalesTheMovesAndTheTotalStaysWithinTheRunSpeed)
{
	turbo = 200.f;
	EXPECT_EQ(forwardmove[0], 50);
	EXPECT_EQ(forwardmove[1], 100);
	EXPECT_EQ(sidemove[0], 48);
	EXPECT_EQ(sidemove[1], 80);

	Button_Forward.bDown = true;
	Button_Speed.bDown = true;
	mousey = 1000;
	EXPECT_EQ(Build().ucmd.forwardmove, 100 * 256);

	turbo = 5.f;
	EXPECT_EQ(*turbo, 10.f);
	turbo = 300.f;
	EXPECT_EQ(*turbo, 255.f);
	turbo = 100.f;
	EXPECT_EQ(forwardmove[1], 50);
}

// Without network timing (a timed demo) each pass of the main loop builds the console player's
// command itself: the tic it runs moves by what the player held.
TEST_F(GameTest, ASingleTicRunsTheCommandItBuilt)
{
	Button_Forward.bDown = true;
	CaptureConsole([] { D_SingleTic(); });
	EXPECT_EQ(gametic, 1);
	EXPECT_EQ(maketic, 1);
	EXPECT_GT(players[0].cmd.ucmd.forwardmove, 0);
}

TEST_F(GameTest, LandingAndFlying)
{
	Button_MoveUp.bDown = true;
	EXPECT_EQ(Build().ucmd.upmove, 256);
	cl_run = true;
	EXPECT_EQ(Build().ucmd.upmove, 768);
	cl_run = false;

	SendLand = true;
	EXPECT_EQ(Build().ucmd.upmove, -32768);
	EXPECT_FALSE(SendLand);
	EXPECT_EQ(Build().ucmd.upmove, 256);
}

TEST_F(GameTest, ALargeMouseLookStopsAtTheLimitInsteadOfWrapping)
{
	// One tic's mouse move of 40000 units up: 40000 × 65536 passes the 32-bit range.
	G_AddViewPitch(40000);
	EXPECT_EQ(LocalViewPitch, 0x78000000);
	EXPECT_EQ(Build().ucmd.pitch, 0x7800);

	G_AddViewPitch(-40000);
	EXPECT_EQ(LocalViewPitch, int32_t(0x88000000u));
	EXPECT_EQ(Build().ucmd.pitch, int16_t(0x8800));

	// Limits also hold for a sum of small moves.
	G_AddViewPitch(0x7000);
	G_AddViewPitch(0x1000);
	EXPECT_EQ(LocalViewPitch, 0x78000000);
	LocalViewPitch = 0;

	// Turning wraps round as angles do.
	G_AddViewAngle(40000);
	EXPECT_EQ(Build().ucmd.yaw, int16_t(-40000));

	// Title levels take no view changes.
	gamestate = GS_TITLELEVEL;
	G_AddViewPitch(100);
	EXPECT_EQ(LocalViewPitch, 0);
}

// Each row: the ready weapon's zoom, whether the player is dead, and the yaw a turn of 1000 sends.
TEST_F(GameTest, AZoomedWeaponSlowsTurningAndLooking)
{
	static const struct { float zoom; bool dead; int yaw; } rows[] = {
		{ 0.5f, false, -500 }, { 0.25f, false, -250 }, { -0.5f, false, -1000 }, { 0.5f, true, -1000 },
	};
	room->Body(0, 0, 0);
	AWeapon *weapon = static_cast<AWeapon *>(Spawn("Pistol", 0, 0, 0, NO_REPLACE));
	ASSERT_NE(weapon, nullptr);
	for (const auto &row : rows)
	{
		weapon->ZoomScale = row.zoom;
		players[0].heldWeapon = weapon;
		players[0].playerState = row.dead ? PST_DEAD : PST_LIVE;
		LocalViewAngle = LocalViewPitch = 0;
		G_AddViewAngle(1000);
		EXPECT_EQ(Build().ucmd.yaw, row.yaw) << row.zoom << " " << row.dead;
		G_AddViewPitch(1000);
		EXPECT_EQ(LocalViewPitch, -row.yaw * 65536) << row.zoom << " " << row.dead;
	}
	players[0].heldWeapon = nullptr;
	players[0].playerState = PST_LIVE;
	LocalViewAngle = LocalViewPitch = 0;
}

TEST_F(GameTest, JoyintRoundsAwayFromZero)
{
	const struct { double in; int out; } cases[] = {
		{ -0.2, -1 }, { 0.2, 1 }, { 0.0, 0 }, { 2.0, 2 }, { -2.5, -3 },
		// A huge scale from the settings stops at the ends of the range; not a number moves nothing.
		{ 1e30, INT_MAX }, { -1e30, INT_MIN }, { NAN, 0 },
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(joyint(c.in), c.out) << c.in;
	}
}

TEST_F(GameTest, TurnSpeedsFillWhatIsNotGiven)
{
	const struct { const char *cmd; int speeds[4]; } cases[] = {
		{ "turnspeeds 800", { 800, 1600, 400, 400 } },
		{ "turnspeeds 100 300", { 100, 300, 50, 50 } },
		{ "turnspeeds 100 300 20", { 100, 300, 20, 20 } },
		{ "turnspeeds 99999999999 -99999999999", { 32768, -32768, 16384, 16384 } },
		{ "turnspeeds 1 2 3 4", { 1, 2, 3, 4 } },
	};
	for (const auto &c : cases)
	{
		RunConsole(c.cmd);
		EXPECT_EQ(std::vector<int>(angleturn, angleturn + 4), std::vector<int>(c.speeds, c.speeds + 4)) << c.cmd;
	}
	EXPECT_EQ(RunConsole("turnspeeds"), "Current turn speeds: 1 2 3 4\n");
	RunConsole("turnspeeds 640 1280 320 320");
}

TEST_F(GameTest, OneShotRequestsTravelAsNetCommands)
{
	FNetCommandCapture sent;
	RunConsole("pause; turn180; centerview; crouch; invuseall");
	savegamefile = "x.tsg";
	strcpy(savedescription, "here");
	sendsave = true;
	ticcmd_t cmd = Build();
	EXPECT_TRUE(cmd.ucmd.buttons & BT_TURN180);
	EXPECT_EQ(sent.Take(), (std::vector<uint8_t>{ DEM_VIEWLEVEL, DEM_CROUCHTOGGLE, DEM_TOGGLEPAUSE,
		DEM_SAVE, 'x', '.', 't', 's', 'g', 0, 'h', 'e', 'r', 'e', 0, DEM_USEALLITEMS }));
	EXPECT_STREQ(savegamefile.GetChars(), "");
	EXPECT_FALSE(Build().ucmd.buttons & BT_TURN180);
	EXPECT_TRUE(sent.Take().empty());
}

TEST_F(GameTest, ANewGameAskedForWithTheSecondFormWaitsOneTic)
{
	// The new game starts at the second tic; a map that is not there stops it there.
	G_DeferedInitNew("NOMAP");
	G_Ticker();
	EXPECT_EQ(gameaction, ga_newgame);
	std::string error;
	CaptureConsole([&] {
		try
		{
			G_Ticker();
		}
		catch (CRecoverableError &err)
		{
			error = err.GetMessage();
		}
	});
	EXPECT_EQ(error, "Could not find map NOMAP\n");
	gameaction = ga_nothing;
}

TEST_F(GameTest, StartUpBecomesTheFullConsole)
{
	gamestate = GS_STARTUP;
	G_Ticker();
	EXPECT_EQ(gamestate, GS_FULLCONSOLE);
	EXPECT_EQ(gameaction, ga_fullconsole);
	G_Ticker();
	EXPECT_EQ(gameaction, ga_nothing);
	EXPECT_EQ(gamestate, GS_FULLCONSOLE);
}

// A level whose player 1 never got a body (the map has no start for it): the player is still
// entering, so each game tic in single play would start the map again, fail again and be cleaned
// up again. The main loop's clean-up after the error must end that: one error, then the console.
TEST_F(GameTest, AnErrorWhileAPlayerEntersIsReportedOnceAndTheMapIsNotStartedAgain)
{
	testsupport::FakeScreen *fake = new testsupport::FakeScreen(320, 200);
	GC::AddSoftRoot(fake);
	DFrameBuffer *oldscreen = screen;
	screen = fake;
	level.MapName = "NOMAP";
	players[0].playerState = PST_ENTER;
	// A frame of the failed game left a sky box entered.
	FSoftwareRenderer renderer;
	FRenderer *oldrenderer = Renderer;
	Renderer = &renderer;
	R_3D_EnterSkybox();
	int errors = 0;
	CaptureConsole([&] {
		for (int tic = 0; tic < 35; ++tic)
		{
			try
			{
				G_Ticker();
			}
			catch (CRecoverableError &)
			{
				++errors;
				D_ErrorCleanup();
			}
		}
	});
	screen = oldscreen;
	Renderer = oldrenderer;
	GC::DelSoftRoot(fake);
	fake->ObjectFlags |= OF_DeleteAllowed;
	delete fake;
	EXPECT_EQ(errors, 1);
	EXPECT_EQ(CurrentSkybox, 0);
	EXPECT_EQ(players[0].playerState, PST_LIVE);
	EXPECT_TRUE(playeringame[0]);
	EXPECT_EQ(gamestate, GS_FULLCONSOLE);
	EXPECT_EQ(gameaction, ga_nothing);
}

// A player who is gone leaves at the start of the tic, before its game actions: the level he
// left in the same tic no longer counts him.
TEST_F(GameTest, AGonePlayerLeavesBeforeTheTicsActions)
{
	playeringame[1] = true;
	APlayerPawn *body = room->Body(1, 64, 64);
	ASSERT_NE(body, nullptr);
	players[1].playerState = PST_GONE;
	players[0].camera = body;
	nextlevel = "MAP02";
	gameaction = ga_completed;
	CaptureConsole([] { G_Ticker(); });
	EXPECT_EQ(gamestate, GS_INTERMISSION);
	EXPECT_FALSE(playeringame[1]);
	EXPECT_EQ(wminfo.results[0].present, 1);
	EXPECT_EQ(wminfo.results[1].present, 0);
	EXPECT_TRUE(body->ObjectFlags & OF_EuthanizeMe);
	gameaction = ga_nothing;
	gamestate = GS_LEVEL;
}

TEST_F(GameTest, ActionsThatRunOnceAreCleared)
{
	D_FrameShown = true;
	const gameaction_t actions[] = { ga_slideshow, ga_screenshot, ga_togglemap, ga_savegame, ga_autosave };
	for (gameaction_t action : actions)
	{
		gameaction = action;
		CaptureConsole([] { G_Ticker(); });
		EXPECT_EQ(gameaction, ga_nothing) << int(action);
	}
	G_ScreenShot("shot.png");
	EXPECT_EQ(gameaction, ga_screenshot);
	EXPECT_STREQ(shotfile.GetChars(), "shot.png");
	G_Ticker();
	EXPECT_STREQ(shotfile.GetChars(), "");
}

// A screenshot and a map toggle asked for in one tic, in either order, both happen: the shot
// waits on its own rather than in the one pending game action.
TEST_F(GameTest, AScreenshotAndAMapToggleInOneTicBothHappen)
{
	D_FrameShown = true;
	testsupport::TempDir dir;
	const std::string shot = dir.Join("both");
	for (bool shotFirst : { false, true })
	{
		SCOPED_TRACE(shotFirst ? "screenshot first" : "togglemap first");
		bool mapBefore = automapactive;
		std::string text = shotFirst ? "screenshot " + shot + "; togglemap" : "togglemap; screenshot " + shot;
		CaptureConsole([&] {
			AddCommandString(text.c_str());
			G_Ticker();
		});
		EXPECT_NE(automapactive, mapBefore);
		EXPECT_FALSE(G_ScreenShotPending());
		EXPECT_STREQ(shotfile.GetChars(), "");
		EXPECT_EQ(gameaction, ga_nothing);
	}
	if (automapactive) AM_Stop();
}

// Forbidding spying or the automap takes effect at once: the view goes back to the player's own
// body and an open automap closes.
TEST_F(GameTest, ForbiddingSpyingOrTheAutomapTakesEffectAtOnce)
{
	AActor *body = room->Body(0, 64, 32, 0);
	AActor *other = room->Body(1, 200, 200, 0);
	players[0].camera = other;
	CaptureConsole([] {
		AddCommandString("togglemap");
		G_Ticker();
	});
	ASSERT_TRUE(automapactive);
	// Set directly (in a level a server setting travels as a net command first).
	gamestate = GS_STARTUP;
	dmflags2 = DF2_DISALLOW_SPYING | DF2_NO_AUTOMAP;
	EXPECT_EQ(players[0].camera, body);
	EXPECT_FALSE(automapactive);
	dmflags2 = 0;
	if (automapactive) AM_Stop();
}

// Before the first frame has shown the game the screen holds nothing: a screenshot waits for it.
TEST_F(GameTest, AScreenshotWaitsForTheFirstFrame)
{
	D_FrameShown = false;
	G_ScreenShot("first.png");
	CaptureConsole([] { G_Ticker(); });
	EXPECT_EQ(gameaction, ga_screenshot);
	EXPECT_STREQ(shotfile.GetChars(), "first.png");
	D_FrameShown = true;
	CaptureConsole([] { G_Ticker(); });
	EXPECT_EQ(gameaction, ga_nothing);
	EXPECT_STREQ(shotfile.GetChars(), "");
}

TEST_F(GameTest, TheTickerHandsEachPlayerItsReceivedCommand)
{
	playeringame[2] = true;
	netcmds[2][5].ucmd.yaw = 7;
	netcmds[2][5].ucmd.buttons = BT_USE;
	netcmds[2][5].consistancy = 99;
	players[2].cmd.ucmd.buttons = BT_JUMP;
	gametic = 5;
	G_Ticker();
	EXPECT_EQ(players[2].cmd.ucmd.yaw, 7);
	EXPECT_EQ(players[2].cmd.consistancy, 99);
	EXPECT_EQ(players[2].oldButtons, uint32_t(BT_JUMP));
	playeringame[2] = false;
}

TEST_F(GameTest, TurboPlayersAreNamedOnceEvery256Tics)
{
	playeringame[3] = true;
	players[3].userinfo.Name = "Fast";
	for (auto &slot : netcmds[3])
	{
		slot.ucmd.forwardmove = 12801;
	}
	std::string out;
	for (gametic = 0; gametic < 512; ++gametic)
	{
		out += CaptureConsole([] { G_Ticker(); });
	}
	// Player 3's turn comes when bits 5 to 7 of the tic are 3.
	EXPECT_EQ(out, "Fast is turbo!\nFast is turbo!\n");
	playeringame[3] = false;
}

TEST_F(GameTest, InconsistenciesAreMarkedOnlyAfterTheFirstRing)
{
	netgame = true;
	playeringame[1] = true;
	for (auto &slot : netcmds[1])
	{
		slot.consistancy = 12345;
	}
	for (gametic = 0; gametic <= BACKUPTICS + 1; ++gametic)
	{
		G_Ticker();
		if (gametic <= BACKUPTICS)
		{
			EXPECT_EQ(players[1].inconsistency, 0) << gametic;
		}
	}
	EXPECT_EQ(players[1].inconsistency, 1);
	playeringame[1] = false;
}

TEST_F(GameTest, OnTheTitleScreenUnboundKeysOpenTheMenuAndKeptBindingsRun)
{
	gamestate = GS_DEMOSCREEN;
	Bindings.SetBind(10, "+attack");
	Bindings.SetBind(11, "+showscores");
	event_t ev = {};
	ev.type = EV_KeyDown;
	ev.data1 = 10;
	EXPECT_TRUE(G_Responder(&ev));		// opens the menu instead
	EXPECT_FALSE(Button_Attack.bDown);
	ev.data1 = 11;
	EXPECT_TRUE(G_Responder(&ev));
	EXPECT_TRUE(Button_ShowScores.bDown);	// a binding that works on the title screen

	// A release of a button binding runs, so held buttons come up.
	Button_Attack.bDown = true;
	Button_Attack.Keys[0] = 10;
	ev.type = EV_KeyUp;
	ev.data1 = 10;
	G_Responder(&ev);
	EXPECT_FALSE(Button_Attack.bDown);
	Bindings.UnbindAll();
}

// The full map takes a key before the game's bindings; over the overlay map the game's bindings
// come first and the map sees only what they leave, so the player can still move and fire.
TEST_F(GameTest, TheOverlayMapSeesKeysAfterTheGameAndTheFullMapBefore)
{
	Bindings.SetBind(10, "+attack");
	AutomapBindings.SetBind(10, "+use");
	AutomapBindings.SetBind(11, "+speed");
	struct MapCase { bool view; int key; bool attack, use, speed; };
	const MapCase cases[] = {
		{ true, 10, true, false, false },	// overlay: the game's binding wins
		{ true, 11, false, false, true },	// overlay: a key the game leaves reaches the map
		{ false, 10, false, true, false },	// full map: the map's binding wins
	};
	automapactive = true;
	for (const MapCase &c : cases)
	{
		viewactive = c.view;
		for (FButtonStatus *button : { &Button_Attack, &Button_Use, &Button_Speed })
		{
			memset(button, 0, sizeof(*button));
		}
		event_t ev = {};
		ev.type = EV_KeyDown;
		ev.data1 = c.key;
		EXPECT_TRUE(G_Responder(&ev)) << c.view << " " << c.key;
		EXPECT_EQ(Button_Attack.bDown, c.attack) << c.view << " " << c.key;
		EXPECT_EQ(Button_Use.bDown, c.use) << c.view << " " << c.key;
		EXPECT_EQ(Button_Speed.bDown, c.speed) << c.view << " " << c.key;
	}
	automapactive = false;
	viewactive = true;
	Bindings.UnbindAll();
	AutomapBindings.UnbindAll();
}

TEST_F(GameTest, MouseMotionIsScaledBySensitivity)
{
	gamestate = GS_FULLCONSOLE;
	event_t ev = {};
	ev.type = EV_Mouse;
	ev.x = 10;
	ev.y = -3;
	EXPECT_TRUE(G_Responder(&ev));
	EXPECT_EQ(mousex, 10);
	EXPECT_EQ(mousey, -3);
}

// The consistency value of a network game sees the player's body: its place, facing and the
// player's health, folded into 16 bits; without a body only the random sum counts.
TEST_F(GameTest, TheConsistencyValueSeesTheBody)
{
	player_t p;
	EXPECT_EQ(G_ConsistencyValue(p, 0x12345), 0x2345u);
	AActor *body = room->Body(0, 64, 32, 0);
	ASSERT_NE(body, nullptr);
	p.mo = static_cast<APlayerPawn *>(body);
	p.health = 100;
	const uint32_t base = G_ConsistencyValue(p, 0x12345);
	EXPECT_EQ(base, ((0x12345u + uint32_t(body->x) + uint32_t(body->y) + uint32_t(body->z) + body->angle +
		uint32_t(body->pitch)) ^ 100u) & 0xFFFF);
	struct Change { const char *what; std::function<void()> apply, undo; };
	const Change changes[] = {
		{ "x", [&] { body->x += 1; }, [&] { body->x -= 1; } },
		{ "z", [&] { body->z += 1; }, [&] { body->z -= 1; } },
		{ "angle", [&] { body->angle += 1; }, [&] { body->angle -= 1; } },
		{ "pitch", [&] { body->pitch += 1; }, [&] { body->pitch -= 1; } },
		{ "health", [&] { p.health = 99; }, [&] { p.health = 100; } },
	};
	for (const Change &c : changes)
	{
		c.apply();
		EXPECT_NE(G_ConsistencyValue(p, 0x12345), base) << c.what;
		c.undo();
	}
	p.mo = nullptr;
}

// The spy commands look through the other players' eyes in turn, forward and back, and spycancel
// returns to the own body. In deathmatch only teammates may be watched; the server's flag forbids
// spying; a camera that is no player's body is given back through the network.
TEST_F(GameTest, SpyCommandsWalkThroughThePlayersInTheGame)
{
	APlayerPawn *bodies[MAXPLAYERS] = {};
	for (int i : { 0, 2, 5 })
	{
		bodies[i] = room->Body(i, 64 + 64 * i, 64);
		ASSERT_NE(bodies[i], nullptr);
		playeringame[i] = true;
	}
	players[0].camera = bodies[0];
	auto watched = [] { return int(players[0].camera->player - players); };

	RunConsole("spynext");
	EXPECT_EQ(watched(), 2);
	RunConsole("spynext");
	EXPECT_EQ(watched(), 5);
	RunConsole("spynext");
	EXPECT_EQ(watched(), 0) << "the walk wraps to the own body";
	RunConsole("spyprev");
	EXPECT_EQ(watched(), 5);
	RunConsole("spycancel");
	EXPECT_EQ(watched(), 0);

	// Server settings change through the network in a game; set them straight.
	auto force = [](FIntCVar &var, int value) {
		UCVarValue v;
		v.Int = value;
		var.ForceSet(v, CVT_Int);
	};
	// In deathmatch without teams nobody else may be watched.
	force(deathmatch, 1);
	RunConsole("spynext");
	EXPECT_EQ(watched(), 0);
	force(deathmatch, 0);

	force(dmflags2, 0x100000);
	RunConsole("spynext");
	EXPECT_EQ(watched(), 0) << "spying is forbidden";
	force(dmflags2, 0);

	// A camera that is no player's body goes back to the own view for everyone.
	AActor *thing = Spawn("TestPlayer", 256 * FRACUNIT, 256 * FRACUNIT, 0, NO_REPLACE);
	thing->player = nullptr;
	players[0].camera = thing;
	FNetCommandCapture sent;
	RunConsole("spynext");
	EXPECT_EQ(sent.Take(), (std::vector<uint8_t>{ DEM_OWNVIEW }));
	EXPECT_EQ(players[0].camera, thing) << "the view changes when the command comes back";

	// Outside a level the commands do nothing.
	players[0].camera = bodies[0];
	gamestate = GS_INTERMISSION;
	RunConsole("spynext");
	EXPECT_EQ(watched(), 0);
	for (int i : { 2, 5 }) playeringame[i] = false;
}
