// The fourth game's fixed status bar, its full-screen HUD and its three pop-up screens.

#include <stdio.h>

#include <algorithm>

#include "kestel_sbar.h"

#include "a_keys.h"
#include "a_pickups.h"
#include "d_player.h"
#include "g_game.h"
#include "g_level.h"
#include "info.h"
#include "r_main.h"
#include "v_font.h"
#include "v_text.h"
#include "v_video.h"
#include "actor.h"
#include "c_cvars.h"
#include "colormatcher.h"
#include "name.h"
#include "qstring.h"
#include "resourcefile.h"

// Keeps and draws one player's status display: a fixed bar with a health gauge, a full-screen
// layout, and a panel that slides up above the bar or the screen's bottom edge. ShowPop only
// records which panel is wanted; Tick slides the old one away, swaps, then raises the new one, and
// also runs down the flash and key-page timers. Draw works between tics from that state, adding
// the fraction of the tic to moving parts. PopOffset links them: 0 is hidden, -104 fully raised.
// DoCommonInit loads the images and resets this state; NewGame releases the images before running
// it again.
IMPLEMENT_CLASS(DKestelStatusBar)

static const fixed_t SELECT_FLASH = 49152;
// Offset of a fully raised panel from its bottom edge, in unscaled rows. It is four steps of 26,
// so a full slide takes four tics.
static const int POP_HEIGHT = -104;
static const int POP_STEP = 26;
// Fixed-point opacity, with FRACUNIT (65536) as opaque: 49152 is three quarters.
static const int ALPHA_CURSOR = 49152;
static const int ALPHA_BACK = 49152;

// The base bar's image list: only the number drawers' digits are used.
static const char *sharedLumpNames[] =
{
	nullptr, nullptr, "INVFONY0", "INVFONY1", "INVFONY2", "INVFONY3", "INVFONY4",
	"INVFONY5", "INVFONY6", "INVFONY7", "INVFONY8", "INVFONY9", nullptr,
	nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
	nullptr, nullptr, nullptr, "INVFONG0", "INVFONG1", "INVFONG2", "INVFONG3",
	"INVFONG4", "INVFONG5", "INVFONG6", "INVFONG7", "INVFONG8", "INVFONG9"
};

// The order must match the img indices used with BarImages. The ten digits of a set must stay
// together and ascending, because the number drawers add a digit to the index of its zero:
// imgFONG0 + 7 is INVFONG7.
static const char *kestelLumpNames[] =
{
	"INVCURS", "CURSOR01", "INVBACK", "INVTOP", "INVPOP", "INVPOP2", "INVPBAK", "INVPBAK2",
	"INVFONG0", "INVFONG1", "INVFONG2", "INVFONG3", "INVFONG4", "INVFONG5", "INVFONG6", "INVFONG7",
	"INVFONG8", "INVFONG9", "INVFONG%",
	"INVFONY0", "INVFONY1", "INVFONY2", "INVFONY3", "INVFONY4", "INVFONY5", "INVFONY6", "INVFONY7",
	"INVFONY8", "INVFONY9", "INVFONY%",
	"I_COMM", "I_MDKT", "I_ARM1", "I_ARM2"
};

// ---------------------------------------------------------------------------------------------
// The health vial

FHealthBar::FHealthBar()
	: FTexture(nullptr, -1)
{
	// Light and dark shades in pairs. MakeTexture names a pair by its even index, so reordering
	// the rows changes which health gets which colour.
	static const BYTE rgb[8][3] =
	{
		{ 180, 228, 128 }, { 128, 180, 80 },	// green
		{ 196, 204, 252 }, { 148, 152, 200 },	// blue
		{ 224, 188, 0 }, { 208, 128, 0 },		// gold
		{ 216, 44, 44 }, { 172, 28, 28 },		// red
	};
	// A hundred points, two columns to a point. CalcBitSize works from the size, so both values
	// must be set before it.
	Width = 200;
	Height = 2;
	CalcBitSize();
	for (int i = 0; i < 8; ++i)
	{
		BarColours[i] = BYTE(ColorMatcher.Pick(rgb[i][0], rgb[i][1], rgb[i][2]));
	}
	memset(BarPixels, 0, sizeof(BarPixels));
}

FHealthBar::~FHealthBar()
{
}

// Only a changed value marks the pixels stale, so steady health costs no rebuild. 999 passes the
// limit of 200 as the mark for god mode.
void FHealthBar::SetVial(int value)
{
	if (value < 0)
	{
		value = 0;
	}
	else if (value > 200 && value != 999)
	{
		value = 200;
	}
	if (VialValue != value)
	{
		VialValue = value;
		Dirty = true;
	}
}

// Pixels are stored column by column, two bytes to a column, so column 30 starts at byte 60. A
// column past the end gets the last one.
const BYTE *FHealthBar::GetColumn(unsigned int column, const Span **spans_out)
{
	static const Span full[2] = { { 0, 2 }, { 0, 0 } };
	static const Span empty[1] = { { 0, 0 } };
	if (Dirty)
	{
		MakeTexture();
	}
	if (column > 199)
	{
		column = 199;
	}
	// The filled part is solid and the rest has no span, so the background shows there. Health 30
	// makes columns 0 to 59 solid; from 100 upwards all 200 are.
	if (spans_out != nullptr)
	{
		*spans_out = int(column) < VialValue * 2 ? full : empty;
	}
	return BarPixels + column * 2;
}

const BYTE *FHealthBar::GetPixels()
{
	if (Dirty)
	{
		MakeTexture();
	}
	return BarPixels;
}

// Fills points [from, to) of the vial with a colour pair.
static void FillPoints(BYTE *pixels, int from, int to, BYTE light, BYTE dark)
{
	// Clamping keeps the writes within the gauge's 200 columns. Point i covers columns 2i and 2i +
	// 1.
	from = std::max(0, from);
	to = std::min(100, to);
	for (int i = from; i < to; ++i)
	{
		for (int c = 0; c < 2; ++c)
		{
			pixels[(i * 2 + c) * 2] = light;
			pixels[(i * 2 + c) * 2 + 1] = dark;
		}
	}
}

void FHealthBar::MakeTexture()
{
	int v = VialValue;
	memset(BarPixels, 0, sizeof(BarPixels));
	if (v == 999)
	{
		FillPoints(BarPixels, 0, 100, BarColours[4], BarColours[5]);
	}
	else if (v > 100)
	{
		// The blue part on the right is the health above 100.
		FillPoints(BarPixels, 0, 200 - v, BarColours[0], BarColours[1]);
		// At 150 the split is 200 - 150 = 50: points 0 to 49 are green and 50 to 99 blue. At 200
		// the green part is empty.
		FillPoints(BarPixels, 200 - v, 100, BarColours[2], BarColours[3]);
	}
	else
	{
		// Red up to 10, gold from 11 to 20, green from 21 to 100. At 0 the range is empty and the
		// gauge stays blank.
		int c = v <= 10 ? 6 : v <= 20 ? 4 : 0;
		FillPoints(BarPixels, 0, v, BarColours[c], BarColours[c + 1]);
	}
	Dirty = false;
}

// ---------------------------------------------------------------------------------------------
// The bar

DKestelStatusBar::DKestelStatusBar()
	: DBaseStatusBar(32, 320, 200)
{
	ImageList.Init(sharedLumpNames, NUM_BASESB_IMAGES);
	DoCommonInit();
}

DBaseStatusBar *CreateKestelStatusBar()
{
	return new DKestelStatusBar;
}

void DKestelStatusBar::Destroy()
{
	BarImages.Uninit();
	Super::Destroy();
}

void DKestelStatusBar::DoCommonInit()
{
	BarImages.Init(kestelLumpNames, NUM_KESTELSB_IMAGES, ns_global);
	// INVCURS is preferred when it was found; otherwise CURSOR01 serves as the selection cursor in
	// both layouts.
	CursorIndex = BarImages[imgCURS] != nullptr ? imgCURS : imgCURSOR01;
	ST_SetNeedRefresh();
	ShownPop = 0;
	// -1 means no change is waiting. 0 is a real request, to close the panel.
	NextPop = -1;
	PopOffset = 0;
	PopOffsetStep = 0;
	KeyPageStart = 0;
	KeyPageScroll = 0;
	SelectFlash = 0;
}

void DKestelStatusBar::NewGame()
{
	BarImages.Uninit();
	DoCommonInit();
	if (CPlayer != nullptr)
	{
		AttachToPlayer(CPlayer);
	}
}

bool DKestelStatusBar::MustDrawLog(EHudState)
{
	// The log has its own pop-up screen here.
	return false;
}

void DKestelStatusBar::FlashItem(const PClass *)
{
	SelectFlash = SELECT_FLASH;
}

void DKestelStatusBar::Tick()
{
	Super::Tick();
	if (SelectFlash > 0)
	{
		// A flash lasts 11 tics: ten steps leave 49152 - 46810 = 2342, and the last is held at 0.
		SelectFlash = std::max(0, SelectFlash - 4681);
	}
	// Cleared first so that a panel at rest is not moved by the drawing code's tic fraction.
	PopOffsetStep = 0;
	if (NextPop != -1)
	{
		// A waiting change first lowers the current panel. Going from one raised panel to another
		// takes four tics down, one for the swap and four up.
		if (PopOffset < 0)
		{
			PopOffsetStep = std::min(POP_STEP, -PopOffset);
			PopOffset += PopOffsetStep;
		}
		else
		{
			ShownPop = NextPop;
			NextPop = -1;
		}
	}
	else
	{
		if (ShownPop == 0)
		{
			PopOffset = 0;
		}
		else if (PopOffset > POP_HEIGHT)
		{
			PopOffset -= POP_STEP;
			if (PopOffset < POP_HEIGHT)
			{
				PopOffset = POP_HEIGHT;
			}
			else
			{
				PopOffsetStep = -POP_STEP;
			}
		}
		// The page slide runs only while no change is waiting. From 280 it reaches 0 in 12 tics.
		if (KeyPageScroll > 0)
		{
			KeyPageScroll = std::max(0, KeyPageScroll - 25);
		}
	}
}

// The keys the body carries, in inventory-chain order.
static int CountKeys(AActor *body)
{
	// A null body counts as carrying no keys.
	int count = 0;
	for (AInventory *item = body != nullptr ? body->Inventory : nullptr; item != nullptr; item = item->Inventory)
	{
		if (item->IsKindOf(RUNTIME_CLASS(AKey))) ++count;
	}
	return count;
}

void DKestelStatusBar::ShowPop(int popnum)
{
	Super::ShowPop(popnum);
	// Asking for the panel already up closes it, except that the key list first steps through its
	// pages of ten. With 23 keys, two more requests show the pages starting at 10 and 20, and the
	// next one closes it.
	if (popnum == ShownPop)
	{
		if (popnum == 2)
		{
			KeyPageStart += 10;
			KeyPageScroll = 280;
			if (CPlayer != nullptr && CountKeys(CPlayer->mo) > KeyPageStart)
			{
				return;
			}
		}
		NextPop = 0;
		KeyPageScroll = 0;
		// Takes back the page step so that the last page stays visible while the list slides down.
		// Other panels pass here too, but the branch below sets the start to 0 before the key list
		// can open.
		KeyPageStart -= 10;
	}
	else
	{
		KeyPageStart = 0;
		NextPop = popnum;
	}
}

void DKestelStatusBar::Draw(EHudState state)
{
	Super::Draw(state);
	if (state == HUD_StatusBar)
	{
		// The bar draws the panel itself, beneath its own artwork, so this branch returns before
		// the panel code below.
		if (SB_state > 0) --SB_state;
		DrawMainBar();
		return;
	}
	if (state == HUD_Fullscreen)
	{
		ST_SetNeedRefresh();
		DrawFullScreenStuff();
	}
	if (ShownPop != 0 && PopOffset < 0 && screen != nullptr)
	{
		DrawPopScreen(screen->GetHeight());
	}
}

// Draws right to left, with x as the right edge and 7 units to a digit: 125 at x = 79 puts the 5
// at 72, the 2 at 65 and the 1 at 58. Zero and negative values show a single 0.
void DKestelStatusBar::DrINumber(int val, int x, int y, int imgBase) const
{
	x -= 7;
	if (val <= 0)
	{
		DrawImage(BarImages[imgBase], x, y);
		return;
	}
	while (val != 0)
	{
		DrawImage(BarImages[imgBase + val % 10], x, y);
		val /= 10;
		x -= 7;
	}
}

// Like DrINumber, but x, y and width are real screen pixels, so callers scale the digit width
// themselves. The loop tests at its end so that 0 still draws one digit.
void DKestelStatusBar::DrINumber2(int val, int x, int y, int width, int imgBase) const
{
	x -= width;
	if (val < 0) val = 0;
	do
	{
		FTexture *digit = BarImages[imgBase + val % 10];
		if (digit != nullptr)
		{
			screen->DrawTexture(digit, x, y, DrawTag_CleanSize, true, DrawTag_End);
		}
		val /= 10;
		x -= width;
	} while (val != 0);
}

void DKestelStatusBar::DrawMainBar()
{
	if (CPlayer == nullptr || CPlayer->mo == nullptr || screen == nullptr) return;
	APlayerPawn *body = CPlayer->mo;

	// Drawn before the bar's images so that they cover any overlap.
	if (ShownPop != 0 && PopOffset < 0)
	{
		// The panel rests on the strip drawn 8 rows above the bar. When scaled, this is a row of a
		// 200-row screen and must be converted: 160 becomes 800 on a 1000-row screen.
		int bottom = TopY - 8;
		if (IsScaled)
		{
			bottom = bottom * screen->GetHeight() / 200;
		}
		DrawPopScreen(bottom);
	}

	DrawImage(BarImages[imgINVBACK], 0, 0);
	DrawImage(BarImages[imgINVTOP], 0, -8);

	// Health and its vial.
	DrINumber(CPlayer->health, 79, -6, imgFONG0);
	// The gauge must get its value before it is drawn; both strips below use the same texture.
	HealthGauge.SetVial((CPlayer->cheatFlags & CF_GODMODE) ? 999 : CPlayer->health);
	DrawImage(&HealthGauge, 49, 4);
	DrawImage(&HealthGauge, 49, 7);

	ABasicArmor *armor = body->FindInventory<ABasicArmor>();
	if (armor != nullptr && armor->Amount > 0)
	{
		DrawImage(armor->Icon.isValid() ? TexMan[armor->Icon] : nullptr, 2, 9);
		DrINumber(armor->Amount, 27, 23, imgFONY0);
	}

	AAmmo *ammo1, *ammo2;
	int ammocount1, ammocount2;
	GetCurrentAmmo(ammo1, ammo2, ammocount1, ammocount2);
	if (ammo1 != nullptr)
	{
		DrINumber(ammo1->Amount, 311, -6, imgFONG0);
		DrawImage(ammo1->Icon.isValid() ? TexMan[ammo1->Icon] : nullptr, 290, 13);
	}

	const PClass *sigilType = PClass::FindClass("Sigil");
	AInventory *sigil = sigilType != nullptr ? body->FindInventory(sigilType) : nullptr;
	if (sigil != nullptr && sigil->Icon.isValid())
	{
		DrawImage(TexMan[sigil->Icon], 253, 7);
	}

	// The bar shows its item row regardless of this timer. Clearing it keeps the full-screen
	// layout from opening its own row on a switch.
	CPlayer->inventoryTics = 0;
	AInventory *first = ValidateInvFirst(6);
	body->InvFirst = first;
	int i = 0;
	for (AInventory *item = first; item != nullptr && i < 6; item = item->NextInv(), ++i)
	{
		if (item == body->InvSel)
		{
			// The value passed starts at 65536 - 49152 = 16384 when a flash begins and climbs to
			// FRACUNIT as it runs out.
			DrawFadedImage(BarImages[CursorIndex], i * 35 + 42, 12, FRACUNIT - SelectFlash);
		}
		if (item->Icon.isValid())
		{
			DrawDimImage(TexMan[item->Icon], i * 35 + 48, 14, item->Amount <= 0);
		}
		DrINumber(item->Amount, i * 35 + 74, 23, imgFONY0);
	}
}

void DKestelStatusBar::DrawHudImage(FTexture *img, int x, int y, bool centerBottom, int rules, int alpha, uint32_t overlay) const
{
	if (img == nullptr) return;
	screen->DrawTexture(img, x, y,
		DrawTag_HudRules, rules,
		DrawTag_CenterBottomOffsets, centerBottom,
		DrawTag_Alpha, alpha,
		DrawTag_ColorOverlay, overlay,
		DrawTag_End);
}

static FTexture *IconOf(AInventory *item)
{
	return item != nullptr && item->Icon.isValid() ? TexMan[item->Icon] : nullptr;
}

void DKestelStatusBar::DrawFullScreenStuff()
{
	if (CPlayer == nullptr || CPlayer->mo == nullptr || screen == nullptr) return;
	APlayerPawn *body = CPlayer->mo;

	DrINumberOuter(CPlayer->health, 4, -10, false, 7);
	DrawHudImage(BarImages[imgMEDI], 14, -17, true, HUD_Normal, FRACUNIT, 0);

	ABasicArmor *armor = body->FindInventory<ABasicArmor>();
	if (armor != nullptr && armor->Amount != 0)
	{
		DrINumberOuter(armor->Amount, 35, -10, false, 7);
		DrawHudImage(IconOf(armor), 45, -17, true, HUD_Normal, FRACUNIT, 0);
	}

	AAmmo *ammo1, *ammo2;
	int ammocount1, ammocount2;
	GetCurrentAmmo(ammo1, ammo2, ammocount1, ammocount2);
	if (ammo1 != nullptr)
	{
		DrINumberOuter(ammo1->Amount, -23, -10, false, 7);
		DrawHudImage(IconOf(ammo1), -14, -17, true, HUD_Normal, FRACUNIT, 0);
		// A weapon may use one ammunition for both attacks; the second check avoids listing it
		// twice.
		if (ammo2 != nullptr && ammo2 != ammo1)
		{
			DrINumberOuter(ammo2->Amount, -23, -48, false, 7);
			DrawHudImage(IconOf(ammo2), -14, -55, true, HUD_Normal, FRACUNIT, 0);
		}
	}

	if (deathmatch)
	{
		DrBNumberOuterFont(CPlayer->fragCount, -44, 1, 3);
	}

	// The item row shows while the timer runs; otherwise only the selected item is drawn.
	if (CPlayer->inventoryTics != 0)
	{
		AInventory *first = ValidateInvFirst(6);
		body->InvFirst = first;
		if (first == nullptr) return;
		int i = 0;
		for (AInventory *item = first; item != nullptr && i < 6; item = item->NextInv(), ++i)
		{
			if (item == body->InvSel)
			{
				DrawHudImage(BarImages[CursorIndex], i * 35 - 100, -21, false, HUD_HorizCenter, ALPHA_CURSOR, 0);
			}
			DrawHudImage(IconOf(item), i * 35 - 94, -19, false, HUD_HorizCenter, FRACUNIT, item->Amount <= 0 ? 0xAA000000u : 0u);
			DrINumberOuter(item->Amount, i * 35 - 89, -10, true, 7);
		}
	}
	else if (body->InvSel != nullptr)
	{
		FTexture *cursor = BarImages[CursorIndex];
		// Here the cursor appears only during a flash, with the remaining flash as its opacity, so
		// it fades out. In the bar it stays.
		if (SelectFlash > 0 && cursor != nullptr)
		{
			screen->DrawTexture(cursor, -28, -15,
				DrawTag_HudRules, HUD_Normal,
				DrawTag_LeftOffset, cursor->GetWidth(),
				DrawTag_TopOffset, cursor->GetHeight(),
				DrawTag_Alpha, SelectFlash,
				DrawTag_End);
		}
		DrINumberOuter(body->InvSel->Amount, -51, -10, false, 7);
		DrawHudImage(IconOf(body->InvSel), -42, -17, true, HUD_Normal, FRACUNIT, body->InvSel->Amount < 1 ? 0xAA000000u : 0u);
	}
}

// The ammunition and weapons the status screen lists.
struct FPopAmmo
{
	const char *name;
	int y;
};
// Class names looked up at draw time, with the panel row for their counts. They must name
// inventory classes, since the defaults are cast to that type.
static const FPopAmmo popAmmos[] =
{
	{ "ClipOfBullets", 19 }, { "PoisonBolts", 35 }, { "ElectricBolts", 43 }, { "HEGrenadeRounds", 59 },
	{ "PhosphorusGrenadeRounds", 67 }, { "MiniMissiles", 75 }, { "EnergyPod", 83 },
};
struct FPopWeapon
{
	const char *name;
	int x, y;
};
static const FPopWeapon popWeapons[] =
{
	{ "KestelCrossbow", 23, 19 }, { "AssaultGun", 21, 41 }, { "FlameThrower", 57, 50 },
	{ "MiniMissileLauncher", 20, 64 }, { "KestelGrenadeLauncher", 55, 20 }, { "Mauler", 52, 75 },
};

void DKestelStatusBar::DrawPopScreen(int bottom)
{
	if (CPlayer == nullptr || CPlayer->mo == nullptr || screen == nullptr) return;
	APlayerPawn *body = CPlayer->mo;
	int cx = CleanXfac, cy = CleanYfac;
	// Carries the last step on by the tic's fraction: at -78 with a step of -26, half a tic gives
	// -91. The clamp below stops the final step from passing -104 or 0.
	int h = PopOffset + int((int64_t(PopOffsetStep) * r_TicFrac) >> FRACBITS);
	h = std::max(POP_HEIGHT, std::min(0, h));
	// Centres a 320-unit panel. Positions inside it are multiplied by cx and cy and added to left
	// and top.
	int left = screen->GetWidth() / 2 - 160 * cx;
	int top = bottom + h * cy;

	// The translucent backing goes first and the frame over it. The status screen has its own
	// pair; the other two share one.
	screen->DrawTexture(BarImages[ShownPop == 3 ? imgINVPBAK : imgINVPBAK2], left, top,
		DrawTag_CleanSize, true, DrawTag_Alpha, ALPHA_BACK, DrawTag_End);
	screen->DrawTexture(BarImages[ShownPop == 3 ? imgINVPOP : imgINVPOP2], left, top,
		DrawTag_CleanSize, true, DrawTag_End);

	FFont *font = SmallFont2 != nullptr ? SmallFont2 : SmallFont;
	if (font == nullptr) return;
	char buff[64];

	switch (ShownPop)
	{
	case 1:
	{
		int seconds = Tics2Seconds(level.time);
		snprintf(buff, sizeof(buff), "%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
		screen->DrawText(font, CR_UNTRANSLATED, left + 210 * cx, top + 8 * cy, buff, DrawTag_CleanSize, true, DrawTag_End);
		if (!CPlayer->logText.IsEmpty())
		{
			FBrokenLines *lines = V_BreakLines(font, 272, CPlayer->logText.GetChars());
			// A negative width marks the end of the broken lines, which are freed after drawing.
			for (int i = 0; lines[i].Width >= 0; ++i)
			{
				screen->DrawText(font, CR_UNTRANSLATED, left + 24 * cx, top + (18 + i * 12) * cy, lines[i].Text.GetChars(),
					DrawTag_CleanSize, true, DrawTag_End);
			}
			V_FreeBrokenLines(lines);
		}
		break;
	}

	case 2:
	{
		// Counts keys only, not other items, so it can be compared with the page bounds.
		int pos = 0, endpos = KeyPageStart + 10;
		int x0 = 20, columns = 2;
		int first = KeyPageStart;
		if (KeyPageScroll > 0)
		{
			// The previous page slides out to the left while the new one comes in.
			first = KeyPageStart - 10;
			columns = 4;
			// At 280 the old page's columns stand at 20 and 160 and the new page's at 300 and 440.
			// At 0 everything has moved 280 left, leaving the new page at 20 and 160.
			int s = std::max(0, KeyPageScroll - int((25 * int64_t(r_TicFrac)) >> FRACBITS));
			x0 = 20 + s - 280;
		}
		// Cuts off icons and names that are outside the panel's frame during a slide.
		int clipleft = left + 17 * cx, clipright = left + 303 * cx;
		for (AInventory *item = body->Inventory; item != nullptr && pos < endpos; item = item->Inventory)
		{
			if (!item->IsKindOf(RUNTIME_CLASS(AKey))) continue;
			if (pos >= first)
			{
				// Five keys fill a column. Pages start at multiples of ten, so pos % 5 gives the
				// row on both pages: key 17 is in the second column of its page, third row.
				int column = ((pos - first) / 5) % columns;
				int row = (pos % 5) * 18;
				int x = 140 * column + x0;
				FTexture *icon = IconOf(item);
				if (icon != nullptr)
				{
					screen->DrawTexture(icon, left + x * cx, top + (6 + row) * cy, DrawTag_CleanSize, true,
						DrawTag_ClipLeft, clipleft, DrawTag_ClipRight, clipright, DrawTag_End);
				}
				screen->DrawText(font, CR_UNTRANSLATED, left + (x + 17) * cx, top + (11 + row) * cy, item->GetTag(),
					DrawTag_CleanSize, true, DrawTag_ClipLeft, clipleft, DrawTag_ClipRight, clipright, DrawTag_End);
			}
			++pos;
		}
		break;
	}

	case 3:
	{
		int x = left + 268 * cx;
		DrINumber2(body->accuracy, x, top + 28 * cy, 7 * cx, imgFONY0);
		DrINumber2(body->stamina, x, top + 52 * cy, 7 * cx, imgFONY0);
		DrINumber2(CountKeys(body), x, top + 76 * cy, 7 * cx, imgFONY0);

		const PClass *commType = PClass::FindClass(NAME_Communicator);
		FTexture *comm = commType != nullptr ? IconOf(body->FindInventory(commType)) : nullptr;
		if (comm != nullptr)
		{
			screen->DrawTexture(comm, left + 280 * cx, top + 74 * cy, DrawTag_CleanSize, true, DrawTag_End);
		}

		for (const FPopAmmo &a : popAmmos)
		{
			const PClass *type = PClass::FindClass(a.name);
			if (type == nullptr) continue;
			AInventory *owned = body->FindInventory(type);
			// The carried item comes first because its maximum may differ from the class default,
			// which is used only when none is carried.
			AInventory *def = owned != nullptr ? owned : static_cast<AInventory *>(GetDefaultByType(type));
			DrINumber2(owned != nullptr ? owned->Amount : 0, left + 206 * cx, top + a.y * cy, 7 * cx, imgFONY0);
			DrINumber2(def != nullptr ? def->MaxAmount : 0, left + 239 * cx, top + a.y * cy, 7 * cx, imgFONY0);
		}
		for (const FPopWeapon &w : popWeapons)
		{
			const PClass *type = PClass::FindClass(w.name);
			FTexture *icon = type != nullptr ? IconOf(body->FindInventory(type)) : nullptr;
			if (icon != nullptr)
			{
				// Zero offsets override the icon's own, so the table gives its top left corner.
				screen->DrawTexture(icon, left + w.x * cx, top + w.y * cy, DrawTag_CleanSize, true,
					DrawTag_LeftOffset, 0, DrawTag_TopOffset, 0, DrawTag_End);
			}
		}
		break;
	}

	default:
		break;
	}
}
