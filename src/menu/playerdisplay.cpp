// The player preview: a class's portrait, or its sprite walking in front of a moving plasma
// backdrop, framed and in the player's colours. The player set-up menu tells it what to show; in
// the class selection menu it follows the selected class, and with no class chosen it cycles.

#include <string.h>

#include "d_player.h"
#include "gamestat.h"
#include "g_game.h"
#include "info.h"
#include "menu.h"
#include "playermenu.h"
#include "r_translate.h"
#include "skins.h"
#include "sprites.h"
#include "tables.h"
#include "textures.h"
#include "thingdef.h"
#include "v_video.h"

// ---------------------------------------------------------------------------------------------
// The backdrop.

// The two patterns, 32 by 32, row by row. The first row of each is the one the game shows; the
// other rows are made from it here, each a shifted blend of that row, so the pattern stays
// within 0 to 31 and tiles seamlessly as it turns.
static BYTE pattern1[32 * 32];
// Both patterns stay empty until InitPatterns has run, and nothing writes to them afterwards.
static BYTE pattern2[32 * 32];

static const BYTE patternRow1[32] = {
	5, 9, 7, 10, 9, 15, 9, 7, 8, 10, 5, 3, 5, 7, 9, 8, 14, 8, 4, 7, 8, 9, 5, 7, 14, 7, 0, 7, 13, 13, 9, 6,
};
static const BYTE patternRow2[32] = {
	9, 9, 8, 8, 8, 8, 6, 6, 13, 13, 11, 21, 19, 21, 23, 18, 23, 24, 19, 19, 24, 17, 18, 12, 9, 14, 8, 12, 12,
	5, 8, 6,
};

// Row 0 is the given row itself. Cell c of row r averages that row at c + r * shift and at c * 3 +
// r, both modulo 32, with odd rows rounding up. With patternRow1 and a shift of 5, cell 0 of row 1
// is (15 + 9 + 1) / 2 = 12.
static void MakePattern(BYTE *out, const BYTE *row, int shift)
{
	for (int c = 0; c < 32; ++c)
	{
		out[c] = row[c];
	}
	for (int r = 1; r < 32; ++r)
	{
		for (int c = 0; c < 32; ++c)
		{
			int a = row[(c + r * shift) & 31];
			int b = row[(c * 3 + r) & 31];
			out[r * 32 + c] = BYTE((a + b + (r & 1)) / 2 & 31);
		}
	}
}

// The constructor must call this, because Render reads the two arrays directly and not through
// Pattern.
static void InitPatterns()
{
	static bool done;
	if (!done)
	{
		MakePattern(pattern1, patternRow1, 5);
		MakePattern(pattern2, patternRow2, 11);
		done = true;
	}
}

const BYTE *FBackdropTexture::Pattern(int which)
{
	InitPatterns();
	return which == 0 ? pattern1 : pattern2;
}

FBackdropTexture::FBackdropTexture()
{
	InitPatterns();
	Width = 144;
	Height = 160;
	WidthBits = 8;
	HeightBits = 8;
	// The width of 144 is no power of two, so a column masked with 255 can still lie past the
	// image; GetColumn clamps it to the last one.
	WidthMask = 255;
	SourceLump = -1;
	Name = "";
	memset(pixels, 0, sizeof(pixels));
	lastRenderTic = 0;
	// The start angles of the waves, turns and zooms. A full circle is 2^32, so unsigned overflow
	// simply begins the next turn.
	phase1 = 0x7FFFFF80u;
	phase2 = 0x27D27D00u;
	phase3 = 0x46666620u;
	phase4 = 0x00B60B60u;
	spin1 = 0x40000000u;
	spin2 = 0;
	zoom1 = 0;
	zoom2 = 0x20000000u;
	// One span covers the whole column and the span of length 0 ends the list, so the columns have
	// no gaps.
	spans[0].TopOffset = 0;
	spans[0].Length = 160;
	spans[1].TopOffset = 0;
	spans[1].Length = 0;
}

// True once gametic has moved on since the last Render, so the picture advances at most one step
// per tic however often it is read.
bool FBackdropTexture::CheckModified()
{
	return lastRenderTic != gametic;
}

void FBackdropTexture::Unload()
{
}

const BYTE *FBackdropTexture::GetColumn(unsigned int column, const Span **spans_out)
{
	if (lastRenderTic != gametic)
	{
		Render();
	}
	if (column > 143)
	{
		column = 143;
	}
	if (spans_out != nullptr)
	{
		*spans_out = spans;
	}
	// Columns lie one after another, 160 bytes each: column 2 starts at byte 320.
	return pixels + column * 160;
}

const BYTE *FBackdropTexture::GetPixels()
{
	if (lastRenderTic != gametic)
	{
		Render();
	}
	return pixels;
}

// The top 13 bits of the angle index the table's 8192 steps: a quarter turn, 0x40000000, gives
// entry 2048.
static inline int32_t FineCos(uint32_t a)
{
	return finecosine[a >> 19];
}

static inline int32_t FineSin(uint32_t a)
{
	return finesine[a >> 19];
}

// Both factors are 16.16 fixed point, so 1.0 times 1.0 is 2^32 and needs the 64-bit product.
// Shifted down by 5 it becomes 2^27, which is one pattern cell per pixel in Render.
static inline uint32_t ProductShift5(int32_t a, int32_t b)
{
	return uint32_t(int64_t(a) * b >> 5);
}

// One step of the plasma and the two turning patterns; all sums wrap in 32 bits.
void FBackdropTexture::Render()
{
	uint32_t a3 = phase3, a4 = phase4;
	// A quarter of the cosine swings by 0.25 either way, so z1 runs from about 0.25 to 0.75 and z2
	// from about 0.5 to 1.0; neither zoom reaches zero.
	int32_t z1 = (FineCos(zoom2) >> 2) + 0x8000;
	int32_t z2 = (FineCos(zoom1) >> 2) + 0xC000;
	uint32_t tc = ProductShift5(FineCos(spin1), z1);
	uint32_t ts = ProductShift5(FineSin(spin1), z1);
	uint32_t uc = ProductShift5(FineCos(spin2), z2);
	uint32_t us = ProductShift5(FineSin(spin2), z2);
	// Starting 80 steps back, and counting dy from column 72, puts the centre of both turns in the
	// middle of the 144 by 160 image.
	uint32_t ltx = 0u - 80u * tc, lty = 0u - 80u * ts;
	uint32_t lux = 0u - 80u * uc, luy = 0u - 80u * us;

	// Here y counts the columns and x runs down each one, to match the layout GetColumn hands out.
	for (int y = 0; y < 144; ++y)
	{
		uint32_t a1 = phase1, a2 = phase2;
		int32_t c3 = FineCos(a3), c4 = FineCos(a4);
		uint32_t dy = uint32_t(y - 72);
		uint32_t tx = ltx - dy * ts, ty = lty + dy * tc;
		uint32_t ux = lux - dy * us, uy = luy + dy * uc;
		BYTE *col = pixels + y * 160;
		for (int x = 0; x < 160; ++x)
		{
			int32_t c1 = FineCos(a1), c2 = FineCos(a2);
			// The four waves shifted by 12 give -64 to 64; with 128 and two pattern values of at
			// most 31 added, the sum stays between 64 and 254 and fits a byte. The top 5 bits of
			// tx pick the pattern column and those of ty, moved to bits 5 to 9, the row, so the
			// 32-bit wrap falls on the tile's edge.
			uint32_t v = uint32_t(((c1 + c2 + c3 + c4) >> 12) + 128) + pattern1[(tx >> 27) + ((ty >> 22) & 992)] +
				pattern2[(ux >> 27) + ((uy >> 22) & 992)];
			col[x] = BYTE(v);
			tx += tc;
			ty += ts;
			ux += uc;
			uy += us;
			a1 += 0x5B05B0u;
			a2 -= 0xB60B61u;
		}
		a3 += 0x820820u;
		a4 -= 0xF2B9D6u;
	}
	// The start angles move by one step per rendered image, not per elapsed tic, and storing the
	// tic below keeps later reads in the same tic from moving them again.
	phase1 -= 0x16C16C1u;
	phase2 -= 0x203CAE7u;
	phase3 += 0x1A01A00u;
	phase4 -= 0x795CEBu;
	spin1 += 0x280000u;
	spin2 -= 0x680001u;
	zoom1 += 0x180000u;
	zoom2 += 0x200000u;
	lastRenderTic = gametic;
}

// ---------------------------------------------------------------------------------------------
// The preview item.

FListMenuItemPlayerDisplay::FListMenuItemPlayerDisplay(FListMenuDescriptor *menu, int x, int y, PalEntry c1,
	PalEntry c2, bool np, FName act)
	: FListMenuItem(x, y, act), owner(menu), backdropRemap(256)
{
	// The backdrop's pixels are positions on this ramp. c2 is the amount added to c1 over the
	// ramp, not its end colour: with red 32 in c1 and 64 in c2, entry 128 has 32 + 64 * 128 / 255
	// = 64.
	for (int i = 0; i < 256; ++i)
	{
		int r = c1.GetRed() + c2.GetRed() * i / 255;
		int g = c1.GetGreen() + c2.GetGreen() * i / 255;
		int b = c1.GetBlue() + c2.GetBlue() * i / 255;
		backdropRemap.Remap[i] = ColorMatcher.Pick(r, g, b);
		backdropRemap.Colors[i] = PalEntry(255, r, g, b);
	}
	backdropRemap.Inert = false;
	backdrop = new FBackdropTexture;
	playerClass = nullptr;
	playerState = nullptr;
	playerTics = 0;
	noPortrait = np;
	mode = 0;
	rotation = 0;
	translate = 0;
	skin = 0;
	randomClass = 0;
	randomTimer = 0;
	classNum = -1;
}

FListMenuItemPlayerDisplay::~FListMenuItemPlayerDisplay()
{
	delete backdrop;
}

// Restarts the animation at the class's See state, or at Spawn when it has none. With neither,
// playerState stays null and Drawer leaves the frame without a sprite.
void FListMenuItemPlayerDisplay::SetPlayerState(FPlayerClass *cls)
{
	playerClass = cls;
	playerState = nullptr;
	if (cls != nullptr && cls->Type != nullptr && cls->Type->ActorInfo != nullptr)
	{
		FName see = NAME_See, spawn = NAME_Spawn;
		playerState = cls->Type->ActorInfo->FindState(1, &see);
		if (playerState == nullptr)
		{
			playerState = cls->Type->ActorInfo->FindState(1, &spawn);
		}
	}
	playerTics = playerState != nullptr ? playerState->GetTics() : -1;
}

// After a switch the timer is 6, so the next six calls only count down and the seventh switches
// again. The translation is rebuilt each time because it depends on the class shown.
void FListMenuItemPlayerDisplay::UpdateRandomClass()
{
	if (--randomTimer < 0)
	{
		if (PlayerClasses.Size() == 0)
		{
			randomTimer = 0;
			return;
		}
		if (++randomClass >= int(PlayerClasses.Size()))
		{
			randomClass = 0;
		}
		SetPlayerState(&PlayerClasses[randomClass]);
		randomTimer = 6;
		UpdateTranslation();
	}
}

void FListMenuItemPlayerDisplay::UpdateTranslation()
{
	if (playerClass != nullptr)
	{
		M_BuildMenuPlayerTranslation(playerClass);
	}
}

// A number outside the list starts the cycling, at once since the timer is cleared; repeating it
// while already cycling changes nothing. Without force, naming the class already shown keeps its
// animation running, which matters as Drawer gets here on every frame in mode 0.
void FListMenuItemPlayerDisplay::SetPlayerClass(int classnum, bool force)
{
	if (classnum < 0 || classnum >= int(PlayerClasses.Size()))
	{
		if (classNum != -1)
		{
			classNum = -1;
			randomTimer = 0;
			UpdateRandomClass();
		}
	}
	else if (playerClass != &PlayerClasses[classnum] || force)
	{
		SetPlayerState(&PlayerClasses[classnum]);
		classNum = classnum;
	}
}

// True only when the selected row opens the episode menu, whose action parameter is the class
// number; for other rows Drawer shows nothing.
bool FListMenuItemPlayerDisplay::UpdatePlayerClass()
{
	if (owner->selectedItem >= 0 && owner->selectedItem < int(owner->items.Size()))
	{
		int classnum;
		FName seltype = owner->items[owner->selectedItem]->GetAction(&classnum);
		if (seltype != NAME_Episodemenu)
		{
			return false;
		}
		if (PlayerClasses.Size() == 0)
		{
			return false;
		}
		SetPlayerClass(classnum, false);
		return true;
	}
	return false;
}

// The result does not tell whether the value was taken: skin, class and translation are stored
// although false is returned.
bool FListMenuItemPlayerDisplay::SetValue(int i, int value)
{
	switch (i)
	{
	case PD_Rotation:
		rotation = BYTE(value);
		return true;
	case PD_Skin:
		skin = value;
		return false;
	case PD_Class:
		SetPlayerClass(value, true);
		return false;
	case PD_Mode:
		mode = BYTE(value);
		return true;
	case PD_Translate:
		translate = BYTE(value);
		SetPlayerClass(value, true);
		return false;
	default:
		return false;
	}
}

void FListMenuItemPlayerDisplay::Ticker()
{
	if (classNum < 0)
	{
		UpdateRandomClass();
	}
	// A state with -1 tics or without a successor is held. At most one state is passed per call,
	// so even a state of 0 tics is shown for one tick.
	if (playerState != nullptr && playerState->GetTics() != -1 && playerState->GetNextState() != nullptr)
	{
		if (--playerTics <= 0)
		{
			playerState = playerState->GetNextState();
			playerTics = playerState->GetTics();
		}
	}
}

void FListMenuItemPlayerDisplay::Drawer(bool)
{
	if (mode == 0 && !UpdatePlayerClass())
	{
		return;
	}
	if (playerClass == nullptr || playerClass->Type == nullptr)
	{
		return;
	}

	const char *portrait = playerClass->Type->Meta.GetMetaString(APMETA_Portrait);
	if (portrait != nullptr && !noPortrait)
	{
		FTextureID picnum = TexMan.CheckForTexture(portrait, TEXUSE_Graphic, TEXFIND_AnyType);
		if (picnum.isValid())
		{
			FTexture *tex = TexMan(picnum);
			if (tex != nullptr)
			{
				screen->DrawTexture(tex, x, y, DrawTag_Clean, true, DrawTag_End);
				return;
			}
		}
	}

	// The same centred 320x200 mapping that DrawTag_Clean gives, done by hand because the
	// backdrop, frame and sprite need explicit sizes in screen pixels.
	int sx = (x - 160) * CleanXfac + (screen->GetWidth() >> 1);
	int sy = (y - 100) * CleanYfac + (screen->GetHeight() >> 1);
	screen->DrawTexture(backdrop, sx, sy - 1, DrawTag_DestWidth, 72 * CleanXfac, DrawTag_DestHeight,
		80 * CleanYfac, DrawTag_Translation, &backdropRemap, DrawTag_Masked, true, DrawTag_End);
	V_DrawFrame(sx, sy, 72 * CleanXfac, 80 * CleanYfac - 1);

	if (playerState == nullptr)
	{
		return;
	}
	AActor *def = GetDefaultByType(playerClass->Type);
	int sprite;
	fixed_t scaleX, scaleY;
	// Skin 0 means the class's own look, taken from its state and default scale.
	FPlayerSkin *sk = skin != 0 ? R_SkinOf(skin) : nullptr;
	if (sk == nullptr)
	{
		sprite = playerState->Sprite;
		scaleX = def != nullptr ? def->scaleX : FRACUNIT;
		scaleY = def != nullptr ? def->scaleY : FRACUNIT;
	}
	else
	{
		sprite = sk->sprite;
		scaleX = sk->ScaleX;
		scaleY = sk->ScaleY;
	}
	// Sprite, frame and frame index are each checked before use, as a skin's sprite may have fewer
	// frames than the class's state asks for.
	if (sprite < 0 || unsigned(sprite) >= sprites.Size())
	{
		return;
	}
	spritedef_t &sprdef = sprites[sprite];
	if (playerState->GetFrame() >= sprdef.numframes)
	{
		return;
	}
	unsigned frameindex = sprdef.spriteframes + playerState->GetFrame();
	if (frameindex >= SpriteFrames.Size())
	{
		return;
	}
	spriteframe_t *sprframe = &SpriteFrames[frameindex];
	FTextureID picnum = sprframe->Texture[rotation & 15];
	if (!picnum.isValid())
	{
		return;
	}
	FTexture *tex = TexMan(picnum);
	if (tex == nullptr || tex->UseType == TEXUSE_Null)
	{
		return;
	}
	// The scale is 16.16 fixed point: a 40 wide sprite at CleanXfac 3 and scale 1.0 gives 40 * 3 *
	// 65536 >> 16 = 120 pixels. The 64-bit product keeps large sprites from overflowing.
	int w = int((int64_t(tex->GetScaledWidth()) * CleanXfac * scaleX) >> 16);
	int h = int((int64_t(tex->GetScaledHeight()) * CleanYfac * scaleY) >> 16);
	// Slot MAXPLAYERS lies just past the real players' slots and is the one
	// M_BuildMenuPlayerTranslation fills.
	FRemapTable *trans = translate ? TranslationToTable(TRANSLATION(TRANSLATION_Players, MAXPLAYERS)) : nullptr;
	screen->DrawTexture(tex, sx + 36 * CleanXfac, sy + 71 * CleanYfac, DrawTag_DestWidth, w, DrawTag_DestHeight, h,
		DrawTag_Translation, trans, DrawTag_MirrorX, (sprframe->Flip & (1 << (rotation & 15))) != 0, DrawTag_End);
}
