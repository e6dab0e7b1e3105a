// Tests of the view math and the view window: angles, the field of view and its widening on wide
// screens, the projection tables at the edges of what they hold, freelook, visibility and the
// console interface of the view.
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "gamestat.h"
#include "g_game.h"
#include "r_main.h"
#include "r_renderer.h"
#include "r_state.h"
#include "warptexture.h"
#include "stats.h"
#include "tables.h"
#include "v_video.h"
#include "i_timer.h"
#include "d_player.h"
#include "support/canvas2d.h"
#include "sbar.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playerroom.h"
#include "support/renderfixture.h"
#include "support/startedconsole.h"

using namespace testsupport;

EXTERN_CVAR(Int, screenblocks);
EXTERN_CVAR(Bool, cl_capfps);

namespace
{

class ViewMath : public StartedConsoleTest
{
protected:
	void SetUp() override
	{
		StartedConsoleTest::SetUp();
		R_InitTables();
		R_SetFOV(90.f);
	}
	void TearDown() override
	{
		R_SetFOV(90.f);
		camera = nullptr;
		viewpitch = 0;
		StartedConsoleTest::TearDown();
	}
};

TEST(PointToAngle, AxesOctantsAndTheSmallVectorGuard)
{
	struct Case { fixed_t x, y; angle_t angle; };
	const Case cases[] = {
		{ 0, 0, 0 },
		{ 65536, 0, 0 },
		{ 0, 65536, 0x3FFFFFFF },
		{ -65536, 0, 0x7FFFFFFF },
		{ 0, -65536, 0xC0000000 },
		{ 1, 0, 0x1FFFFFFF },			// under 512 raw units: the guard of the slope division
		{ 65536, 65536, 0x20000000 },	// the diagonal, through tantoangle's last entry
		{ 0x40000000, 0x40000000, 0x20000000 },	// beyond the octant division: through atan2
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(R_PointToAngle2(0, 0, c.x, c.y), c.angle) << c.x << ", " << c.y;
	}
	EXPECT_EQ(tantoangle[2048], 0x1FFFFFFFu);
}

TEST_F(ViewMath, FieldOfViewIsClampedAndAsksForANewWindowOnlyWhenItChanges)
{
	struct Case { float asked, got; };
	for (const Case &c : { Case{ 1.f, 5.f }, Case{ 180.f, 170.f }, Case{ 60.f, 60.f } })
	{
		R_SetFOV(c.asked);
		EXPECT_EQ(R_GetFOV(), c.got);
	}
	setsizeneeded = false;
	R_SetFOV(60.f);
	EXPECT_FALSE(setsizeneeded);
	R_SetFOV(75.f);
	EXPECT_TRUE(setsizeneeded);
	EXPECT_EQ(FieldOfView, int(8192.0 * 75 / 360));
}

TEST_F(ViewMath, AFourThreeFieldOfViewWidensOnASixteenNineScreen)
{
	R_SetWindow(12, 1920, 1080, 1080);
	EXPECT_EQ(centerx, 960);
	EXPECT_EQ(centerxwide, 720);
	EXPECT_EQ(FocalTangent, finetangent[3257]);
	EXPECT_EQ(FocalTangent, 87381);
}

TEST_F(ViewMath, ScreenblocksIsClampedFromCommandText)
{
	struct Case { const char *command; int value; };
	for (const Case &c : { Case{ "screenblocks 3", 10 }, Case{ "screenblocks 15", 12 }, Case{ "screenblocks 11", 11 } })
	{
		C_DoCommand(c.command);
		EXPECT_EQ(int(screenblocks), c.value) << c.command;
	}
	EXPECT_EQ(setblocks, 11);
	C_DoCommand("screenblocks 10");
}

// A new view size centres the view above the status bar and has the border around it redrawn.
TEST_F(ViewMath, ANewViewSizeCentresTheViewAndRedrawsTheBorder)
{
	ScopedScreen scr(320, 200);
	const int savedblocks = setblocks, savedsty = ST_Y;
	ST_Y = 168;
	struct Case { int blocks; int x, y, width, height; };
	const Case cases[] = {
		{ 12, 0, 0, 320, 200 },
		{ 10, 0, 0, 320, 168 },
		{ 5, 80, 44, 160, 80 },
	};
	for (const Case &c : cases)
	{
		setblocks = c.blocks;
		BorderNeedRefresh = 0;
		R_ExecuteSetViewSize();
		EXPECT_EQ(viewwindowx, c.x) << c.blocks;
		EXPECT_EQ(viewwindowy, c.y) << c.blocks;
		EXPECT_EQ(viewwidth, c.width) << c.blocks;
		EXPECT_EQ(viewheight, c.height) << c.blocks;
		EXPECT_EQ(BorderNeedRefresh, scr->GetPageCount()) << c.blocks;
		EXPECT_FALSE(setsizeneeded);
	}
	setblocks = savedblocks;
	ST_Y = savedsty;
	BorderNeedRefresh = 0;
}

TEST_F(ViewMath, VisibilityCommand)
{
	R_SetWindow(12, 320, 200, 200);
	C_DoCommand("r_visibility 300");
	EXPECT_FLOAT_EQ(R_GetVisibility(), 204.7f);
	EXPECT_EQ(CaptureConsole([] { C_DoCommand("r_visibility"); }), "Visibility is 204.7\n");
	netgame = true;
	EXPECT_EQ(CaptureConsole([] { C_DoCommand("r_visibility 4"); }), "Visibility cannot be changed in net games.\n");
	netgame = false;
	EXPECT_FLOAT_EQ(R_GetVisibility(), 204.7f);
	C_DoCommand("r_visibility 8");
	EXPECT_EQ(r_BaseVisibility, 8 * 65536);
	EXPECT_GT(r_WallVisibility, 0);
	EXPECT_GT(r_FloorVisibility, 0);
	EXPECT_EQ(r_SpriteVisibility, r_WallVisibility);
}

// The sloped planes' fall-off: the visibility times the focal tangent times 5120, then divided
// by the view's width, each step in single precision and in that order.
TEST_F(ViewMath, TiltVisibilityMultipliesBeforeItDivides)
{
	const int widths[] = { 320, 333, 640, 800, 1366, 1920 };
	const float visibilities[] = { 8.f, 3.7f, -5.25f, 204.7f, 0.1f };
	int differs = 0;
	for (int width : widths)
	{
		R_SetWindow(12, width, width * 10 / 16, width * 10 / 16);
		for (float vis : visibilities)
		{
			R_SetVisibility(vis);
			volatile float product = vis * float(FocalTangent);
			volatile float scaled = product * 5120.0f;
			const float expected = scaled / float(viewwidth);
			volatile float early = 5120.0f / float(viewwidth);
			if (vis * float(FocalTangent) * early != expected) differs++;
			EXPECT_EQ(r_TiltVisibility, expected) << "width " << width << " visibility " << vis;
		}
	}
	EXPECT_GT(differs, 0) << "no case tells the two orders apart";
	R_SetWindow(12, 320, 200, 200);
	R_SetVisibility(8.f);
}

// Views narrower or lower than 2 pixels would divide by zero in the aspect and focal length
// steps; views beyond the fixed per-column and per-row arrays would overrun them.
TEST_F(ViewMath, WindowSizesAreKeptInsideWhatTheArraysHold)
{
	struct Case { int width, height, viewwidth, viewheight; };
	const Case cases[] = {
		{ 1, 1, 2, 2 },
		{ 0, 200, 2, 200 },
		{ 320, -5, 320, 2 },
		{ MAXWIDTH + 100, MAXHEIGHT + 100, MAXWIDTH, MAXHEIGHT },
	};
	for (const Case &c : cases)
	{
		R_SetWindow(12, c.width, c.height, c.height);
		EXPECT_EQ(viewwidth, c.viewwidth) << c.width;
		EXPECT_EQ(viewheight, c.viewheight) << c.height;
		EXPECT_GT(FocalLengthX, 0) << c.width;
		EXPECT_GT(FocalLengthY, 0) << c.width;
	}

	FTestCanvas canvas(MAXWIDTH + 8, 4);
	for (int width : { 1, MAXWIDTH + 1 })
	{
		EXPECT_FALSE(R_RenderViewToCanvas(TestCameraActor(), &*canvas, 0, 0, width, 4)) << width;
	}
	EXPECT_FALSE(R_RenderViewToCanvas(TestCameraActor(), &*canvas, 0, 0, 8, 1));
	EXPECT_FALSE(R_RenderViewToCanvas(TestCameraActor(), &*canvas, 8, 0, MAXWIDTH + 1, 4));
}

// A narrow field of view on a wide view has a focal length far beyond the view: the column
// angles are computed in 64 bits, stay inside the tables and still run from left to right.
TEST_F(ViewMath, NarrowFieldOfViewOnAWideView)
{
	for (float fov : { 5.f, 20.f, 90.f, 170.f })
	{
		R_SetFOV(fov);
		R_SetWindow(12, MAXWIDTH, 400, 400);
		EXPECT_GT(FocalLengthX, 0) << fov;
		EXPECT_GT(int(xtoviewangle[0]), 0) << fov;
		EXPECT_LT(int(xtoviewangle[viewwidth]), 0) << fov;
		for (int x = 1; x <= viewwidth; ++x)
		{
			ASSERT_LE(int(xtoviewangle[x]), int(xtoviewangle[x - 1])) << fov << " at column " << x;
		}
	}
}

// The pitch is clamped into the tangent table, and every row's slope is measured from the
// row's centre to the horizon: positive and finite at any pitch, with the horizon row too.
TEST_F(ViewMath, FreelookAtAnyPitch)
{
	R_SetWindow(12, 320, 200, 200);
	camera = TestCameraActor();
	const int pitches[] = { INT_MIN, -0x40000000, -ANGLE_1 * 32, -1, 0, 0x4000, ANGLE_1 * 56, 0x40000000, INT_MAX };
	for (int pitch : pitches)
	{
		viewpitch = pitch;
		R_SetupFreelook();
		for (int y = 0; y < viewheight; ++y)
		{
			ASSERT_GT(yslope[y], 0) << "pitch " << pitch << " row " << y;
			ASSERT_LT(yslope[y], 0x7FFFFFFF) << "pitch " << pitch << " row " << y;
		}
		EXPECT_LT(globaluclip, globaldclip) << pitch;
	}
	// Level: the rows next to the centre are the farthest, symmetrically.
	viewpitch = 0;
	R_SetupFreelook();
	EXPECT_EQ(centery, 100);
	EXPECT_EQ(yslope[99], yslope[100]);
	EXPECT_GT(yslope[100], yslope[101]);
	EXPECT_EQ(yslope[0], yslope[199]);
}

TEST_F(ViewMath, RendererInterface)
{
	FSoftwareRenderer renderer;
	EXPECT_EQ(Renderer, &renderer);
	EXPECT_EQ(renderer.GetMaxViewPitch(true), 56);
	EXPECT_EQ(renderer.GetMaxViewPitch(false), 32);
	EXPECT_TRUE(renderer.UsesColormap());
	EXPECT_FALSE(renderer.RequireGLNodes());

	FTestCanvas canvas(8, 4);
	RenderTarget = &*canvas;
	renderer.ClearBuffer(0x1FF);
	for (int i = 0; i < canvas->GetPitch() * 4; ++i)
	{
		ASSERT_EQ(canvas->GetBuffer()[i], 0xFF) << i;
	}
	RenderTarget = nullptr;
}

// The renderer's start points every drawer selector at its textured drawer, the four-column ones
// included, whatever a flat-colour frame left behind.
TEST_F(ViewMath, TheRenderersStartChoosesTheTexturedDrawers)
{
	hcolfunc_pre = R_FillColumnHorizP;
	hcolfunc_post1 = rt_copy1col_c;
	hcolfunc_post4 = rt_copy4cols_c;
	colfunc = R_FillColumnP;
	spanfunc = R_FillSpan;
	R_InitRenderer();
	EXPECT_EQ(hcolfunc_pre, R_DrawColumnHoriz);
	EXPECT_EQ(hcolfunc_post1, rt_map1col_c);
	EXPECT_EQ(hcolfunc_post4, rt_map4cols);
	EXPECT_EQ(colfunc, R_DrawColumn);
	EXPECT_EQ(basecolfunc, R_DrawColumn);
	EXPECT_EQ(spanfunc, R_DrawSpan);
}

TEST_F(ViewMath, WallCyclePagesShowInfinityUntilTimed)
{
	C_DoCommand("clearwallcycles");
	C_DoCommand("clearscancycles");
	for (const char *page : { "wallcycles", "scancycles" })
	{
		FStat *stat = FStat::FindStat(page);
		ASSERT_NE(stat, nullptr) << page;
		EXPECT_STREQ(stat->GetStats().GetChars(), "inf") << page;
	}

	FStat *fps = FStat::FindStat("fps");
	ASSERT_NE(fps, nullptr);
	EXPECT_STREQ(fps->GetStats().GetChars(), "frame=00.0 ms  walls=00.0 ms  planes=00.0 ms  masked=00.0 ms");
	FStat *acc = FStat::FindStat("fps_accumulated");
	ASSERT_NE(acc, nullptr);
	EXPECT_EQ(CaptureConsole([&] { acc->GetStats(); }), "");		// the log file only
	EXPECT_NE(strstr(acc->GetStats().GetChars(), "  2 counts"), nullptr);
}


// The time of the next tic is taken every frame, also when views are held on whole tics (frame
// rate capped, or no interpolation), so that the warping textures keep moving.
TEST_F(ViewMath, TheFrameTimeMovesWhileViewsStayOnWholeTics)
{
	struct Case { bool capfps, nointerpolate; };
	const Case cases[] = { { false, false }, { true, false }, { false, true }, { true, true } };
	const int savedticstart = TicStart;
	const bool savednointerpolate = r_NoInterpolate;
	int tic = 1000;
	for (const Case &c : cases)
	{
		cl_capfps = c.capfps;
		r_NoInterpolate = c.nointerpolate;
		TicStart = tic;
		ViewCamera = FViewCamera();
		ViewCamera.actor = TestCameraActor();
		R_SetupFrame(ViewCamera.actor);
		EXPECT_EQ(r_FrameTime, uint32_t(tic + 28)) << c.capfps << c.nointerpolate;
		if (c.capfps || c.nointerpolate) EXPECT_EQ(r_TicFrac, FRACUNIT) << c.capfps << c.nointerpolate;
		tic += 28;
	}
	cl_capfps = false;
	r_NoInterpolate = savednointerpolate;
	TicStart = savedticstart;
	ViewCamera = FViewCamera();
	R_FreePastViewers();
}

// The eye between two tics: position by the fraction, angles the short way round.
TEST_F(ViewMath, ViewInterpolationBetweenTwoTics)
{
	InterpolationViewer iview = {};
	iview.oviewx = 0;
	iview.nviewx = 64 << FRACBITS;
	iview.oviewy = 10 << FRACBITS;
	iview.nviewy = 10 << FRACBITS;
	iview.oviewz = 41 << FRACBITS;
	iview.nviewz = 49 << FRACBITS;
	iview.oviewangle = 0xF0000000;		// turning left through angle 0
	iview.nviewangle = 0x10000000;
	iview.oviewpitch = 0;
	iview.nviewpitch = -0x1000000;
	struct Case { fixed_t frac; fixed_t x, z; angle_t angle; int pitch; };
	const Case cases[] = {
		{ 0, 0, 41 << FRACBITS, 0xF0000000, 0 },
		{ FRACUNIT / 4, 16 << FRACBITS, 43 << FRACBITS, 0xF8000000, -0x400000 },
		{ FRACUNIT / 2, 32 << FRACBITS, 45 << FRACBITS, 0, -0x800000 },
		{ FRACUNIT, 64 << FRACBITS, 49 << FRACBITS, 0x10000000, -0x1000000 },
	};
	for (const Case &c : cases)
	{
		R_InterpolateView(nullptr, c.frac, &iview);
		EXPECT_EQ(viewx, c.x) << c.frac;
		EXPECT_EQ(viewy, 10 << FRACBITS) << c.frac;
		EXPECT_EQ(viewz, c.z) << c.frac;
		EXPECT_EQ(viewangle, c.angle) << c.frac;
		EXPECT_EQ(viewpitch, c.pitch) << c.frac;
	}

	// After a teleport the next frame starts from the new values.
	R_ResetViewInterpolation();
	EXPECT_TRUE(R_GetViewInterpolationStatus());
	R_InterpolateView(nullptr, FRACUNIT / 2, &iview);
	EXPECT_FALSE(R_GetViewInterpolationStatus());
	EXPECT_EQ(viewx, 64 << FRACBITS);
	EXPECT_EQ(iview.oviewangle, 0x10000000u);
}

}

// Fresh player records, with only the first one in the game.
static void OnlyTheFirstPlayer()
{
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		players[i] = player_t();
		playeringame[i] = i == 0;
	}
}

// The first player's body near the room's south wall, looking north with its eyes 41 units up.
static APlayerPawn *FirstBodyAtTheRoomsSouthWall(PlayerRoom &room)
{
	APlayerPawn *body = room.Body(0, 128, 40, 90);
	if (body != nullptr)
	{
		players[0].viewZ = body->z + (41 << FRACBITS);
	}
	return body;
}

EXTERN_CVAR(Bool, r_deathcamera);

// The camera of a view from an actor: a player's body views through the player's camera, with the
// player's eye height and fixed light; a chase camera and, with r_deathcamera, a dead player view
// from behind and show the body; any other actor views from its class's camera height.
TEST(ViewCamera, SetUpFromTheViewingActor)
{
	OnlyTheFirstPlayer();
	PlayerRoom room(ResourcesPath(), nullptr, "ACTOR TestViewCam { CameraHeight 20 }\n");
	ASSERT_TRUE(room.ok) << room.error;
	APlayerPawn *body = room.Body(0, 256, 256, 0);
	ASSERT_NE(body, nullptr);
	player_t &player = players[0];

	EXPECT_EQ(R_SetViewCamera(nullptr), nullptr);

	player.camera = nullptr;
	player.viewZ = body->z + 41 * FRACUNIT;
	player.fixedLightLevel = 3;
	body->pitch = 1000;
	EXPECT_EQ(R_SetViewCamera(body), body);
	EXPECT_EQ(player.camera, body) << "a player without a camera views through the body";
	EXPECT_EQ(ViewCamera.actor, body);
	EXPECT_EQ(ViewCamera.player, &player);
	EXPECT_EQ(ViewCamera.x, body->x);
	EXPECT_EQ(ViewCamera.z, player.viewZ);
	EXPECT_EQ(ViewCamera.pitch, 1000);
	EXPECT_EQ(ViewCamera.fixedlightlevel, 3);
	EXPECT_FALSE(ViewCamera.showviewer);

	// The chase camera stands behind the body (facing east: to the west of it), and so does the
	// death camera when it is on.
	player.cheatFlags |= CF_CHASECAM;
	R_SetViewCamera(body);
	EXPECT_TRUE(ViewCamera.showviewer);
	EXPECT_LT(ViewCamera.x, body->x);
	player.cheatFlags &= ~CF_CHASECAM;
	body->health = 0;
	r_deathcamera = true;
	R_SetViewCamera(body);
	EXPECT_TRUE(ViewCamera.showviewer);
	r_deathcamera = false;
	R_SetViewCamera(body);
	EXPECT_FALSE(ViewCamera.showviewer);
	body->health = 100;

	// Through another actor: its camera height, and none of the player's fixed light.
	AActor *cam = room.level->Place("TestViewCam", 100, 200, 8);
	ASSERT_NE(cam, nullptr);
	cam->angle = ANG90;
	player.camera = cam;
	EXPECT_EQ(R_SetViewCamera(body), cam);
	EXPECT_EQ(ViewCamera.actor, cam);
	EXPECT_EQ(ViewCamera.z, cam->z + 20 * FRACUNIT);
	EXPECT_EQ(ViewCamera.angle, ANG90);
	EXPECT_EQ(ViewCamera.player, &player);
	EXPECT_EQ(ViewCamera.fixedlightlevel, -1);
	player.camera = body;
	player.fixedLightLevel = -1;
}

// The console player looking through its own live body sees the newest angles plus the mouse
// turning not yet sent; any other view is interpolated between the two tics.
TEST(ViewCamera, TheLocalViewAddsTheUnsentTurning)
{
	OnlyTheFirstPlayer();
	consoleplayer = 0;
	PlayerRoom room(ResourcesPath());
	ASSERT_TRUE(room.ok) << room.error;
	APlayerPawn *body = room.Body(0, 256, 256, 0);
	ASSERT_NE(body, nullptr);
	player_t &player = players[0];
	player.minPitch = -0x10000000;
	player.maxPitch = 0x18000000;
	camera = body;

	InterpolationViewer iview;
	memset(&iview, 0, sizeof(iview));
	iview.viewedActor = body;
	iview.oviewx = iview.nviewx = body->x;
	iview.oviewy = iview.nviewy = body->y;
	iview.oviewangle = 0;
	iview.nviewangle = 0x10000000;
	iview.oviewpitch = 0;
	iview.nviewpitch = 0x10000000;

	enum { Local, Lerped };
	struct Case { const char *what; int turn, look; int cheats; bool demo, keys, centering; int kind; angle_t angle; int pitch; };
	const Case cases[] = {
		{ "mouse turning", 0x02345678, 0, 0, false, false, false, Local, 0x12340000, 0x10000000 },
		{ "looking up", 0, 0x04000000, 0, false, false, false, Local, 0x10000000, 0x0C000000 },
		{ "looking down to the limit", 0, -0x0C000000, 0, false, false, false, Local, 0x10000000, 0x18000000 },
		{ "centering the view", 0, 0x04000000, 0, false, false, true, Local, 0x10000000, 0x10000000 },
		{ "the view asked to be interpolated", 0x02345678, 0, CF_INTERPVIEW, false, false, false, Lerped, 0x08000000, 0x08000000 },
		{ "frozen", 0x02345678, 0, CF_FROZEN, false, false, false, Lerped, 0x08000000, 0x08000000 },
		{ "a demo", 0x02345678, 0, 0, true, false, false, Lerped, 0x08000000, 0x08000000 },
		{ "keys turned", 0x02345678, 0, 0, false, true, false, Lerped, 0x08000000, 0x08000000 },
	};
	for (const Case &c : cases)
	{
		LocalViewAngle = c.turn;
		LocalViewPitch = c.look;
		LocalKeyboardTurner = c.keys;
		demoplayback = c.demo;
		player.cheatFlags = c.cheats;
		player.centering = c.centering;
		R_InterpolateView(&player, FRACUNIT / 2, &iview);
		EXPECT_EQ(viewangle, c.angle) << c.what;
		EXPECT_EQ(viewpitch, c.pitch) << c.what;
	}
	// Another player's view is always interpolated.
	LocalViewAngle = 0x02345678;
	LocalViewPitch = 0;
	LocalKeyboardTurner = false;
	demoplayback = false;
	player.cheatFlags = 0;
	player.centering = false;
	consoleplayer = 1;
	R_InterpolateView(&player, FRACUNIT / 2, &iview);
	EXPECT_EQ(viewangle, 0x08000000u);
	consoleplayer = 0;
	LocalViewAngle = LocalViewPitch = 0;
	camera = nullptr;
}

// The savegame picture: the player's view as a paletted PNG of the size asked for, and the
// placeholder for sizes no view can have.
TEST(ViewCamera, TheSavegamePictureIsThePlayersView)
{
	OnlyTheFirstPlayer();
	PlayerRoom room(ResourcesPath());
	ASSERT_TRUE(room.ok) << room.error;
	APlayerPawn *body = FirstBodyAtTheRoomsSouthWall(room);
	ASSERT_NE(body, nullptr);
	R_InitTables();
	R_InitRenderer();
	FSoftwareRenderer renderer;
	r_NoInterpolate = true;

	struct Case { int width, height, pngwidth, pngheight; };
	for (const Case &c : { Case{ 216, 162, 216, 162 }, Case{ 0, 162, 1, 1 } })
	{
		FILE *f = tmpfile();
		ASSERT_NE(f, nullptr);
		renderer.WriteSavePic(&players[0], f, c.width, c.height);
		std::string png(64, '\0');
		rewind(f);
		png.resize(fread(&png[0], 1, png.size(), f));
		fclose(f);
		ASSERT_GE(png.size(), 24u);
		EXPECT_EQ(png.substr(1, 3), "PNG");
		auto be32 = [&](size_t at) { return (BYTE(png[at]) << 24) | (BYTE(png[at + 1]) << 16) | (BYTE(png[at + 2]) << 8) | BYTE(png[at + 3]); };
		EXPECT_EQ(be32(16), c.pngwidth) << c.width;
		EXPECT_EQ(be32(20), c.pngheight) << c.width;
	}
	EXPECT_EQ(ViewCamera.actor, body);
	EXPECT_EQ(ViewCamera.z, players[0].viewZ);
}

// A camera texture whose viewpoint is a player's body is set up as the player's own view: the
// player's extra light and fixed light level apply to it.
TEST(ViewCamera, ACameraTextureFromAPlayersBodySeesWithThePlayersLight)
{
	OnlyTheFirstPlayer();
	PlayerRoom room(ResourcesPath());
	ASSERT_TRUE(room.ok) << room.error;
	APlayerPawn *body = FirstBodyAtTheRoomsSouthWall(room);
	ASSERT_NE(body, nullptr);
	players[0].extraLight = 2;
	players[0].fixedLightLevel = 5;
	R_InitTables();
	R_InitRenderer();
	FSoftwareRenderer renderer;
	r_NoInterpolate = true;

	FCanvasTexture camtex("CAMTEX", 64, 64);
	ViewCamera = FViewCamera();
	renderer.RenderTextureView(&camtex, body, 90);
	EXPECT_EQ(viewz, players[0].viewZ);
	EXPECT_EQ(extralight, 2);
	EXPECT_EQ(fixedlightlev, 5 * 256);
	EXPECT_EQ(ViewCamera.actor, nullptr) << "the frame's own camera is restored";
	players[0].extraLight = 0;
	players[0].fixedLightLevel = -1;
}
