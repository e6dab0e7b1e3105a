// Cost of one frame of the alternative HUD for a well-stocked player: statistics, health, armour,
// four keys, six kinds of ammunition, six weapons and a full inventory row, over a 1920 x 1080
// screen (a 960 x 540 virtual screen) and a 640 x 480 one. Compare with sbarinfo_bench's frame
// of the scripted bar.

#include <benchmark/benchmark.h>
#include <string.h>
#include <string>
#include <vector>

#include "../tests/support/benchlevel.h"

#include "a_keys.h"
#include "a_pickups.h"
#include "a_weaponslots.h"
#include "colormatcher.h"
#include "d_player.h"
#include "dthinker.h"
#include "sbar.h"
#include "shared_hud.h"
#include "textures.h"
#include "v_font.h"
#include "v_palette.h"
#include "v_video.h"
#include "benchcanvas.h"

using namespace testsupport;

namespace
{

using benchsupport::BenchPicture;
using benchsupport::BenchScreen;

// Every printable character a 6 x 8 block.
class BenchFont : public FFont
{
public:
	BenchFont() : FFont(-1)
	{
		FirstChar = 33;
		LastChar = 126;
		SpaceWidth = 6;
		Height = 8;
		// Characters 33 to 126 make 94 glyphs, coloured 100 to 193, which still fits a BYTE. The
		// space lies below FirstChar and has no glyph, only SpaceWidth.
		Glyphs.Resize(LastChar - FirstChar + 1);
		for (unsigned i = 0; i < Glyphs.Size(); ++i)
		{
			Glyphs[i].Texture = new BenchPicture(nullptr, 6, 8, BYTE(100 + i));
			// One more than the glyph's width, which leaves a pixel between letters.
			Glyphs[i].Advance = 7;
		}
	}
};

// Builds the actor text for the body, guns, ammunition, items and keys. The class names and icon
// names must match the ones SetUpPlayer looks up and registers as textures.
std::string HudDefinitions()
{
	std::string text = "actor BenchHudBody : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";
	for (int i = 0; i < 6; ++i)
	{
		std::string n = std::to_string(i);
		text += "actor BenchAmmo" + n + " : Ammo { inventory.maxamount 200 inventory.icon \"BHAMMO" + n + "\" }\n";
		// With ammogive 0 the gun brings no ammunition of its own; SetUpPlayer sets the amounts.
		text += "actor BenchGun" + n + " : Weapon { inventory.icon \"BHGUN" + n + "\" weapon.ammotype \"BenchAmmo" + n
			+ "\" weapon.ammogive 0 states {\n Ready:\n  PISG A 1\n  loop\n Select:\n  PISG A 1\n  loop\n"
			" Deselect:\n  PISG A 1\n  loop\n Fire:\n  PISG A 4\n  goto Ready\n } }\n";
		text += "actor BenchItem" + n + " : Inventory { +INVENTORY.INVBAR inventory.maxamount 9 inventory.icon \"BHITEM" + n + "\" }\n";
	}
	for (int i = 0; i < 4; ++i)
	{
		std::string n = std::to_string(i);
		text += "actor BenchKey" + n + " : Key { inventory.icon \"BHKEY" + n + "\" }\n";
	}
	return text;
}

// The player's body in a bench level, with its inventory; null when the level did not load.
APlayerPawn *SetUpPlayer(benchmark::State &state)
{
	// The initialiser of a static runs once, though this function is called again for each screen
	// size and repeat, so the pictures and the font are registered a single time and stay for the
	// whole run.
	static bool textures = [] {
		BYTE pal[768];
		// The product wraps at 256: byte 52 would be 260 and is stored as 4.
		for (int i = 0; i < 768; ++i) pal[i] = BYTE(i * 5);
		GPalette.SetPalette(pal);
		// The matcher and the blending table are built from GPalette's entries, so the palette has
		// to be set first.
		ColorMatcher.SetPalette(GPalette.Entries);
		BuildTransTable(GPalette.Entries);
		TexMan.AddTexture(new BenchPicture("BHFILLER", 1, 1, 1));
		for (int i = 0; i < 6; ++i)
		{
			std::string n = std::to_string(i);
			TexMan.AddTexture(new BenchPicture(("BHAMMO" + n).c_str(), 10, 6, BYTE(20 + i)));
			TexMan.AddTexture(new BenchPicture(("BHGUN" + n).c_str(), 24, 10, BYTE(30 + i)));
			TexMan.AddTexture(new BenchPicture(("BHITEM" + n).c_str(), 20, 24, BYTE(40 + i)));
		}
		for (int i = 0; i < 4; ++i)
			TexMan.AddTexture(new BenchPicture(("BHKEY" + std::to_string(i)).c_str(), 7, 9, BYTE(50 + i)));
		TexMan.AddTexture(new BenchPicture("MEDIA0", 28, 19, 60));
		TexMan.AddTexture(new BenchPicture("HU_FRAGS", 20, 12, 61));
		SmallFont = ConFont = BigFont = new BenchFont();
		return true;
	}();
	(void)textures;
	static const std::string text = HudDefinitions();
	if (!SetUpBenchLevel(state, text.c_str(), "BenchHudBody", 2, 2, 256, 0))
	{
		return nullptr;
	}
	APlayerPawn *body = static_cast<APlayerPawn *>(AActor::StaticSpawn(PClass::FindClass("BenchHudBody"),
		64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE));
	// Wipes what an earlier run left. It has to come before the body, health and weapon slots are
	// filled in, or it would erase them.
	players[0] = player_t();
	playeringame[0] = true;
	consoleplayer = 0;
	players[0].mo = body;
	body->player = &players[0];
	players[0].health = body->health = 87;
	for (int i = 0; i < 6; ++i)
	{
		std::string n = std::to_string(i);
		// Gun 0 goes into slot 1 and gun 5 into slot 6; slot 0 stays empty.
		players[0].weapons.Slots[i + 1].AddWeapon(("BenchGun" + n).c_str());
		body->GiveInventoryType(PClass::FindClass(("BenchGun" + n).c_str()));
		AInventory *ammo = body->GiveInventoryType(PClass::FindClass(("BenchAmmo" + n).c_str()));
		if (ammo != nullptr) ammo->Amount = 40 * i + 3;
		AInventory *item = body->GiveInventoryType(PClass::FindClass(("BenchItem" + n).c_str()));
		// Stacks of 1 to 6, within the maximum of 9 in the definitions.
		if (item != nullptr) item->Amount = i + 1;
	}
	for (int i = 0; i < 4; ++i)
		body->GiveInventoryType(PClass::FindClass(("BenchKey" + std::to_string(i)).c_str()));
	AInventory *armor = body->GiveInventoryType(RUNTIME_CLASS(ABasicArmor));
	if (armor != nullptr)
	{
		armor->Amount = 50;
		// The armour borrows the first item's picture, as the definitions above give it none.
		armor->Icon = TexMan.CheckForTexture("BHITEM0", TEXUSE_Any);
	}
	// The weapon in hand and the selected item are looked up in the inventory, so both lines must
	// follow the gives above.
	players[0].heldWeapon = static_cast<AWeapon *>(body->FindInventory(PClass::FindClass("BenchGun2")));
	body->InvSel = body->FindInventory(PClass::FindClass("BenchItem3"));
	HUD_InitHud();
	// The caller destroys this bar after its timed loop.
	StatusBar = new DBaseStatusBar(0);
	StatusBar->AttachToPlayer(&players[0]);
	return body;
}

void BM_AltHudFrame(benchmark::State &state)
{
	APlayerPawn *body = SetUpPlayer(state);
	// Nothing has been swapped or locked yet, so there is nothing to undo here.
	if (body == nullptr) return;
	BenchScreen *bench = new BenchScreen(int(state.range(0)), int(state.range(1)));
	// DrawHUD takes no target and draws to the global screen, so the bench buffer stands in for it
	// during the run.
	DFrameBuffer *saved = screen;
	screen = bench;
	// Locked once outside the loop, so the time covers drawing alone.
	bench->Lock(true);
	for (auto _ : state)
	{
		DrawHUD();
		// Makes the compiler treat the drawn pixels as read, so the writes cannot be dropped.
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations());
	bench->Unlock();
	// The global goes back before the buffer is destroyed, so it never points at a dead screen.
	screen = saved;
	bench->Destroy();
	StatusBar->Destroy();
	StatusBar = nullptr;
	// Drops the player's pointers to the body and weapon before the thinkers they refer to are
	// destroyed.
	players[0] = player_t();
	playeringame[0] = false;
	DThinker::DestroyAllThinkers();
}
// Each pair arrives as range(0) and range(1), width then height, and is reported as a benchmark of
// its own with a full setup and teardown.
BENCHMARK(BM_AltHudFrame)->Args({ 1920, 1080 })->Args({ 640, 480 })->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
