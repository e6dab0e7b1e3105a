// The crosshair: its colour by health, the choice of number and picture (weapon, setting, size
// letter, fallbacks), golden frames of every style at both sizes, scaled and grown, the settings
// as command text, and the pick-up and item-use flashes that reach the bar.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/canvas2d.h"
#include "support/consolecapture.h"
#include "support/goldenpng.h"
#include "support/sbarscript.h"

#include "a_pickups.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "g_game.h"
#include "r_main.h"
#include "sbar.h"
#include "w_wad.h"

EXTERN_CVAR(Int, crosshair);
EXTERN_CVAR(Bool, crosshairforce);
EXTERN_CVAR(Color, crosshaircolor);
EXTERN_CVAR(Bool, crosshairhealth);
EXTERN_CVAR(Bool, crosshairscale);
EXTERN_CVAR(Bool, crosshairgrow);

using namespace testsupport;

namespace
{

class Crosshairs : public SBarRoomTest
{
protected:
	void SetUp() override
	{
		// The engine's own crosshair pictures, as the resource archive has them.
		for (int i = 1; i <= 7; ++i)
		{
			for (char size : { 'S', 'B' })
			{
				std::string name = std::string("XHAIR") + size + char('0' + i);
				extraLumps.push_back({ name, EngineResource("graphics/" + name + ".png") });
			}
		}
		SBarRoomTest::SetUp();
		players[0].camera = body;
		savedState = gamestate;
		gamestate = GS_LEVEL;
		saved = { viewwindowx, viewwindowy, viewwidth, viewheight };
		CrosshairImage = nullptr;
		CrosshairNum = 0;
	}
	// The pictures are read while their lumps are loaded, into textures of their own, since the
	// room's map replaces the lump directory.
	void AfterDefinitions() override
	{
		SetColorTestPalette();
		for (const ArchiveEntry &lump : extraLumps)
		{
			if (TexMan.CheckForTexture(lump.name.c_str(), TEXUSE_Graphic, 0).isValid()) continue;
			int lumpnum = Wads.CheckNumForName(lump.name.c_str());
			std::unique_ptr<FTexture> png(FTexture::CreateTexture(lumpnum, TEXUSE_Graphic));
			ASSERT_NE(png, nullptr) << lump.name;
			const BYTE *pixels = png->GetPixels();
			int w = png->GetWidth(), h = png->GetHeight();
			std::vector<std::vector<BYTE>> rows(size_t(h), std::vector<BYTE>(size_t(w), BYTE(0)));
			for (int x = 0; x < w; ++x)
			{
				for (int y = 0; y < h; ++y) rows[size_t(y)][size_t(x)] = pixels[x * h + y];
			}
			TestTexture *tex = new TestTexture(rows, lump.name.c_str());
			tex->LeftOffset = png->LeftOffset;
			tex->TopOffset = png->TopOffset;
			tex->UseType = TEXUSE_Graphic;
			TexMan.AddTexture(tex);
		}
	}
	void TearDown() override
	{
		crosshair = 0;
		crosshairforce = false;
		crosshaircolor = 0xff0000;
		crosshairhealth = true;
		crosshairscale = false;
		crosshairgrow = false;
		CrosshairImage = nullptr;
		CrosshairNum = 0;
		gamestate = savedState;
		viewwindowx = saved[0];
		viewwindowy = saved[1];
		viewwidth = saved[2];
		viewheight = saved[3];
		SBarRoomTest::TearDown();
	}
	std::string Loaded()
	{
		return CrosshairImage != nullptr ? CrosshairImage->Name.GetChars() : "none";
	}
	// The crosshairs numbered from first, each in a cell of the screen: a view of that size.
	void DrawRow(DBaseStatusBar *bar, int first, int count, int cell)
	{
		for (int i = 0; i < count; ++i)
		{
			crosshair = first + i;
			viewwindowx = i * cell;
			viewwindowy = 0;
			viewwidth = cell;
			viewheight = cell;
			bar->DrawCrosshair();
		}
	}

	gamestate_t savedState;
	std::vector<int> saved;
};

TEST_F(Crosshairs, TheColourFollowsHealth)
{
	struct Case
	{
		int health;
		uint32_t rgb;
	};
	const Case cases[] = {
		{ 100, 0x00ff00 }, { 85, 0x00ff00 }, { 84, 0x08ff00 }, { 55, 0xffff00 }, { 40, 0xff7f00 },
		{ 25, 0xff0000 }, { 0, 0xff0000 }, { -50, 0xff0000 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(ST_CrosshairHealthColor(c.health), c.rgb) << c.health;
	}
}

TEST_F(Crosshairs, TheNumberComesFromTheWeaponOrTheSetting)
{
	ScopedScreen screen(640, 400);
	struct Case
	{
		const char *title;
		int setting;
		int weapon;			// -1: no weapon in hand
		bool force;
		int num;
		const char *picture;
	};
	const Case cases[] = {
		{ "none", 0, -1, false, 0, "none" },
		{ "the setting, big", 3, -1, false, 3, "XHAIRB3" },
		{ "negative counts as positive", -3, -1, false, 3, "XHAIRB3" },
		{ "missing: number 1 of the size", 9, -1, false, 9, "XHAIRB1" },
		{ "the weapon's own", 2, 5, false, 5, "XHAIRB5" },
		{ "the weapon's 0: the setting", 2, 0, false, 2, "XHAIRB2" },
		{ "forced: the setting", 2, 5, true, 2, "XHAIRB2" },
	};
	Ready("TGun");
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.title);
		crosshair = c.setting;
		crosshairforce = c.force;
		player->heldWeapon->Crosshair = c.weapon < 0 ? 0 : c.weapon;
		ST_LoadCrosshair(true);
		EXPECT_EQ(CrosshairNum, c.num);
		EXPECT_EQ(Loaded(), c.picture);
	}

	// Below 640 pixels the small pictures; reloaded only when the choice changes or on request.
	ScopedScreen small(320, 200);
	crosshairforce = false;
	player->heldWeapon->Crosshair = 0;
	crosshair = 4;
	ST_LoadCrosshair(false);
	EXPECT_EQ(Loaded(), "XHAIRS4");
	ScopedScreen wide(800, 600);
	ST_LoadCrosshair(false);
	EXPECT_EQ(Loaded(), "XHAIRS4") << "same number, kept";
	ST_LoadCrosshair(true);
	EXPECT_EQ(Loaded(), "XHAIRB4");

	// ST_Clear forgets it.
	ST_Clear();
	EXPECT_EQ(CrosshairImage, nullptr);
	EXPECT_EQ(CrosshairNum, 0);
}

TEST_F(Crosshairs, GoldenFramesOfEveryStyleAndSize)
{
	DBaseStatusBar *bar = new DBaseStatusBar(0);
	bar->AttachToPlayer(player);
	player->health = body->health;
	{
		// Small pictures below 640 pixels, coloured by full health.
		ScopedScreen screen(320, 40);
		DrawRow(bar, 1, 7, 40);
		ExpectGoldenCanvas(screen.Get(), 0, 0, 280, 40, "hud/crosshairs_small");
	}
	{
		// Big pictures from 640, in the setting's colour.
		ScopedScreen screen(640, 64);
		crosshairhealth = false;
		crosshaircolor = 0x4080ff;
		DrawRow(bar, 1, 7, 64);
		ExpectGoldenCanvas(screen.Get(), 0, 0, 448, 64, "hud/crosshairs_big");
	}
	{
		// Scaled with the screen height (400 lines: twice), and grown right after a pick-up.
		ScopedScreen screen(640, 400);
		crosshairhealth = true;
		player->health = body->health * 40 / 100;
		crosshairscale = true;
		DrawRow(bar, 1, 2, 80);
		crosshairscale = false;
		crosshairgrow = true;
		bar->FlashCrosshair();
		crosshair = 3;
		viewwindowx = 160;
		viewwidth = 80;
		bar->DrawCrosshair();
		ExpectGoldenCanvas(screen.Get(), 0, 0, 240, 80, "hud/crosshairs_scaled_grown");
	}
	{
		// Nothing on the title level, for a dead camera or with the chase camera.
		ScopedScreen screen(320, 40);
		gamestate = GS_TITLELEVEL;
		DrawRow(bar, 1, 1, 40);
		gamestate = GS_LEVEL;
		body->health = 0;
		DrawRow(bar, 1, 1, 40);
		body->health = 100;
		player->cheatFlags |= CF_CHASECAM;
		DrawRow(bar, 1, 1, 40);
		player->cheatFlags &= ~CF_CHASECAM;
		int drawn = 0;
		for (int i = 0; i < 320 * 40; ++i) drawn += screen->GetBuffer()[i] != 0;
		EXPECT_EQ(drawn, 0);
	}
	bar->Destroy();
}

TEST_F(Crosshairs, TheSettingsAreReachableAsCommandText)
{
	CaptureConsole([] {
		C_DoCommand("crosshair 5");
		C_DoCommand("crosshairforce true");
		C_DoCommand("crosshaircolor \"00 ff 00\"");
		C_DoCommand("crosshairhealth false");
		C_DoCommand("crosshairscale true");
		C_DoCommand("crosshairgrow true");
	});
	EXPECT_EQ(*crosshair, 5);
	EXPECT_TRUE(*crosshairforce);
	EXPECT_EQ(uint32_t(*crosshaircolor) & 0xffffff, 0x00ff00u);
	EXPECT_FALSE(*crosshairhealth);
	EXPECT_TRUE(*crosshairscale);
	EXPECT_TRUE(*crosshairgrow);
	for (const char *name : { "crosshair", "crosshairforce", "crosshaircolor", "crosshairhealth", "crosshairscale",
		"crosshairgrow" })
	{
		FBaseCVar *var = FindCVar(name, nullptr);
		ASSERT_NE(var, nullptr) << name;
		EXPECT_TRUE(var->GetFlags() & CVF_ARCHIVE) << name;
	}
}

// A bar that counts the flashes it is asked for.
class FlashCountingBar : public DBaseStatusBar
{
public:
	FlashCountingBar() : DBaseStatusBar(0) {}
	void FlashItem(const PClass *type) override
	{
		items++;
		lastItem = type;
	}
	void FlashCrosshair() override
	{
		crosshairs++;
	}
	int items = 0, crosshairs = 0;
	const PClass *lastItem = nullptr;
};

TEST_F(Crosshairs, PickupsFlashTheCrosshairAndUsedItemsFlashTheBar)
{
	FlashCountingBar *bar = new FlashCountingBar;
	DBaseStatusBar *savedBar = StatusBar;
	StatusBar = bar;
	AInventory *giver = static_cast<AInventory *>(Spawn("TGiver"));
	ASSERT_NE(giver, nullptr);
	giver->flags &= ~MF_SPECIAL;
	giver->AttachToOwner(body);
	EXPECT_TRUE(body->UseInventory(giver));
	EXPECT_EQ(bar->items, 1);
	EXPECT_EQ(bar->lastItem, Class("TGiver"));

	AInventory *box = static_cast<AInventory *>(Spawn("TBox"));
	CaptureConsole([&] { box->Touch(body); });
	EXPECT_EQ(bar->crosshairs, 1);
	StatusBar = savedBar;
	bar->Destroy();
}

}
