// The base bar's drawing operations for its subclasses: images in the bar's virtual screen, the
// number drawers over the digit slots of ImageList, the inventory window and the ready weapon's
// ammunition.

#include "sbar.h"

#include "a_pickups.h"
#include "d_player.h"
#include "v_font.h"
#include "v_video.h"

// Draws in the bar's virtual screen: bottom-aligned and stretched when scaled, pixel for pixel
// when not. Tags after alpha are the caller's extras.
static void DrawBarImage(const DBaseStatusBar *bar, FTexture *img, double x, double y, FRemapTable *remap,
	int alpha, uint32_t overlay, int partialLeft = -1, int partialWidth = 0)
{
	// An empty picture is skipped, so callers can pass ImageList slots without testing them.
	if (img == nullptr || screen == nullptr) return;
	double w = img->GetScaledWidthDouble(), h = img->GetScaledHeightDouble();
	x += bar->LeftX;
	y += bar->TopY;
	double clipl = -2147483647.0, clipr = 2147483647.0;
	if (partialLeft >= 0)
	{
		// The window counts from the picture's left edge, which lies its left offset away from x.
		// With x 50, offset 0, partialLeft 10 and partialWidth 30, columns 60 to 90 remain.
		clipl = x + partialLeft - img->GetScaledLeftOffsetDouble();
		clipr = clipl + partialWidth;
	}
	if (bar->IsScaled)
	{
		double dw = 0, dh = 0;
		if (partialLeft >= 0)
		{
			double cy = 0;
			// Only the horizontal value matters here. The call changes its arguments in place, so
			// cy is set back to 0 before the second edge, and dw and dh are thrown away.
			screen->VirtualToRealCoords(clipl, cy, dw, dh, bar->VirtualWidth, bar->VirtualHeight, true, true);
			cy = 0;
			screen->VirtualToRealCoords(clipr, cy, dw, dh, bar->VirtualWidth, bar->VirtualHeight, true, true);
		}
		// Turns position and size into real pixels; an unscaled bar skips this because LeftX and
		// TopY are real already.
		screen->VirtualToRealCoords(x, y, w, h, bar->VirtualWidth, bar->VirtualHeight, true, true);
	}
	screen->DrawTexture(img, x, y,
		DrawTag_DestWidthF, w,
		DrawTag_DestHeightF, h,
		DrawTag_Translation, remap,
		DrawTag_Alpha, alpha,
		DrawTag_ColorOverlay, overlay,
		DrawTag_ClipLeft, partialLeft >= 0 ? int(clipl) : -2147483647,
		DrawTag_ClipRight, partialLeft >= 0 ? int(clipr) : 2147483647,
		DrawTag_End);
}

void DBaseStatusBar::DrawImage(FTexture *image, int x, int y, int translation) const
{
	// Translation 0 means the picture's own colours, so no table is looked up.
	DrawBarImage(this, image, x, y, translation != 0 ? TranslationToTable(translation) : nullptr, FRACUNIT, 0);
}

void DBaseStatusBar::DrawDimImage(FTexture *image, int x, int y, bool dimmed) const
{
	DrawBarImage(this, image, x, y, nullptr, FRACUNIT, dimmed ? 0xAA000000u : 0u);
}

void DBaseStatusBar::DrawFadedImage(FTexture *image, int x, int y, fixed_t shade) const
{
	// The shade is used as the alpha, with FRACUNIT fully opaque.
	DrawBarImage(this, image, x, y, nullptr, shade, 0);
}

// Draws the columns wx to wx + ww of a picture placed at the bar's corner. A negative wx would
// switch the clipping off and draw it whole.
void DBaseStatusBar::DrawPartialImage(FTexture *image, int wx, int ww) const
{
	DrawBarImage(this, image, 0, 0, nullptr, FRACUNIT, 0, wx, ww);
}

// Draws -9 to 999 right-aligned in three cells of 9 columns: 57 puts its digits at x + 9 and x +
// 18. Larger values show as 999, and those below -9 as a single picture.
void DBaseStatusBar::DrINumber(int val, int x, int y, int imgBase) const
{
	if (val > 999) val = 999;
	if (val < -9)
	{
		DrawImage(ImageList[imgLAME], x + 1, y + 1);
		return;
	}
	if (val < 0)
	{
		// The minus takes the tens cell, so only one digit fits after it.
		DrawImage(ImageList[imgNEGATIVE], x + 9, y);
		DrawImage(ImageList[imgBase + (-val)], x + 18, y);
		return;
	}
	if (val > 99)
		DrawImage(ImageList[imgBase + val / 100], x, y);
	if (val > 9)
		DrawImage(ImageList[imgBase + (val / 10) % 10], x + 9, y);
	DrawImage(ImageList[imgBase + val % 10], x + 18, y);
}

// Draws val with its right edge at x, working leftwards in cells as wide as the zero. At most size
// characters are used, the minus included.
void DBaseStatusBar::DrBNumber(int val, int x, int y, int size) const
{
	FTexture *zero = ImageList[imgBNumbers];
	if (zero == nullptr) return;
	int w = zero->GetScaledWidth();
	bool neg = val < 0;
	if (neg)
	{
		val = -val;
		--size;
	}
	// The largest value that fits is limit - 1: with size 3 that is 999, and for a negative
	// number, which has two digits left, 99, so -150 shows as -99. The loop stops at 1000000000,
	// the last power of ten an int can hold.
	int limit = 1;
	for (int i = 0; i < size && limit < 1000000000; ++i) limit *= 10;
	if (val > limit - 1) val = limit - 1;
	// The digit loop ends at 0 and would draw nothing.
	if (val == 0)
	{
		DrawImage(zero, x - w, y);
		return;
	}
	int digits = 0;
	while (val != 0 && digits < size)
	{
		x -= w;
		DrawImage(ImageList[imgBNumbers + val % 10], x, y);
		val /= 10;
		++digits;
	}
	if (neg)
	{
		// By now x is the left edge of the first digit, so the minus goes right before it.
		FTexture *minus = ImageList[imgBNEGATIVE];
		if (minus != nullptr) DrawImage(minus, x - minus->GetScaledWidth(), y);
	}
}

// Draws 0 to 999 in cells of 4 columns; values outside that range are clamped. 105 draws 1, 0 and
// 5 at x, x + 4 and x + 8.
void DBaseStatusBar::DrSmallNumber(int val, int x, int y) const
{
	if (val > 999) val = 999;
	if (val < 0) val = 0;
	int digit = 0;
	if (val > 99)
	{
		digit = val / 100;
		DrawImage(ImageList[imgSmNumbers + digit], x, y);
	}
	if (val > 9 || digit != 0)
		DrawImage(ImageList[imgSmNumbers + (val / 10) % 10], x + 4, y);
	DrawImage(ImageList[imgSmNumbers + val % 10], x + 8, y);
}

// The full-screen HUD places by the HUD rules: negative positions from the right or bottom edge.
static void DrawOuter(FTexture *img, int x, int y, bool center, bool shadow, int shadowofs, FRemapTable *remap = nullptr)
{
	if (img == nullptr || screen == nullptr) return;
	if (shadow)
	{
		// The shadow uses the picture only as a shape, filled with colour 0 at about 40 percent
		// opacity and moved right and down by shadowofs.
		screen->DrawTexture(img, x + shadowofs, y + shadowofs, DrawTag_HudRules, center ? HUD_HorizCenter : HUD_Normal,
			DrawTag_AlphaChannel, 1, DrawTag_FillColor, 0, DrawTag_Alpha, 0x6800, DrawTag_End);
	}
	else
	{
		screen->DrawTexture(img, x, y, DrawTag_HudRules, center ? HUD_HorizCenter : HUD_Normal,
			DrawTag_Translation, remap, DrawTag_End);
	}
}

void DBaseStatusBar::DrINumberOuter(int val, int x, int y, bool center, int w) const
{
	bool negative = val < 0;
	// The last digit goes in the third cell and the others follow to the left. There is no upper
	// limit: with w 9, 1234 puts its 1 at x - 9.
	int pos = x + 2 * w;
	// The first pass draws all shadows and the second the digits, so no shadow falls on a
	// neighbouring digit.
	for (int pass = 0; pass < 2; ++pass)
	{
		int v = negative ? -val : val;
		int px = pos;
		if (v == 0)
		{
			DrawOuter(ImageList[imgINumbers], px, y, center, pass == 0, 1);
		}
		while (v != 0)
		{
			DrawOuter(ImageList[imgINumbers + v % 10], px, y, center, pass == 0, 1);
			v /= 10;
			px -= w;
		}
		if (negative)
			DrawOuter(ImageList[imgNEGATIVE], px, y, center, pass == 0, 1);
	}
}

// Like DrINumberOuter in two passes, but each picture is centred in its cell, which suits digits
// of unequal width. The cell is as wide as the 3.
void DBaseStatusBar::DrBNumberOuter(int val, int x, int y, int size) const
{
	FTexture *three = ImageList[imgBNumbers + 3];
	if (three == nullptr) return;
	int w = three->GetScaledWidth();
	bool negative = val < 0;
	for (int pass = 0; pass < 2; ++pass)
	{
		int v = negative ? -val : val;
		// The middle of the last cell: with w 14 and size 3 it is x + 7 + 28 = x + 35. A number of
		// more than size digits runs out to the left of x.
		int cell = x + w / 2 + w * (size - 1);
		// Tests at the end, so that 0 still draws one digit.
		do
		{
			FTexture *pic = ImageList[imgBNumbers + v % 10];
			if (pic != nullptr)
				DrawOuter(pic, cell - pic->GetScaledWidth() / 2, y, false, pass == 0, 2);
			v /= 10;
			cell -= w;
		} while (v != 0);
		if (negative)
		{
			FTexture *minus = ImageList[imgBNEGATIVE];
			if (minus != nullptr)
				DrawOuter(minus, cell - minus->GetScaledWidth() / 2, y, false, pass == 0, 2);
		}
	}
}

// The layout of DrBNumberOuter with characters of BigFont instead of ImageList pictures. It needs
// the font's own translation to colour them.
void DBaseStatusBar::DrBNumberOuterFont(int val, int x, int y, int size) const
{
	if (BigFont == nullptr) return;
	int width;
	FTexture *zero = BigFont->GetChar('0', &width);
	if (zero == nullptr) return;
	// Cells are one column narrower than the zero, which moves the digits closer together.
	int w = width > 1 ? width - 1 : width;
	bool negative = val < 0;
	FRemapTable *remap = BigFont->GetColorTranslation(CR_UNTRANSLATED);
	for (int pass = 0; pass < 2; ++pass)
	{
		int v = negative ? -val : val;
		int cell = x + w / 2 + w * (size - 1);
		do
		{
			int cw;
			FTexture *pic = BigFont->GetChar('0' + v % 10, &cw);
			if (pic != nullptr)
				DrawOuter(pic, cell - pic->GetScaledWidth() / 2, y, false, pass == 0, 2, remap);
			v /= 10;
			cell -= w;
		} while (v != 0);
		if (negative)
		{
			int cw;
			FTexture *pic = BigFont->GetChar('-', &cw);
			if (pic != nullptr)
				DrawOuter(pic, cell - pic->GetScaledWidth() / 2, y, false, pass == 0, 2, remap);
		}
	}
}

// The cells and limits of DrSmallNumber, placed by the HUD rules and without a shadow.
void DBaseStatusBar::DrSmallNumberOuter(int val, int x, int y, bool center) const
{
	if (val > 999) val = 999;
	if (val < 0) val = 0;
	int digit = 0;
	if (val > 99)
	{
		digit = val / 100;
		DrawOuter(ImageList[imgSmNumbers + digit], x, y, center, false, 0);
	}
	if (val > 9 || digit != 0)
		DrawOuter(ImageList[imgSmNumbers + (val / 10) % 10], x + 4, y, center, false, 0);
	DrawOuter(ImageList[imgSmNumbers + val % 10], x + 8, y, center, false, 0);
}

// Finds the first item to show so that the selected one lies among numVisible items. It may move
// the pawn's InvFirst although the method is const; the scrolled position is only returned, not
// stored. Null means there is no pawn or nothing to show.
AInventory *DBaseStatusBar::ValidateInvFirst(int numVisible) const
{
	if (CPlayer == nullptr || CPlayer->mo == nullptr) return nullptr;
	APlayerPawn *mo = CPlayer->mo;
	if (mo->InvFirst == nullptr)
	{
		mo->InvFirst = mo->FirstInv();
		if (mo->InvFirst == nullptr)
			return nullptr;
	}
	// The window moves left until numVisible items fit.
	int count = 1;
	for (AInventory *item = mo->InvFirst->NextInv(); item != nullptr && count < numVisible; item = item->NextInv())
		++count;
	// With 7 places and only 4 items from InvFirst on, the window moves up to 3 items left, or
	// less when the list begins sooner.
	while (count < numVisible)
	{
		AInventory *prev = mo->InvFirst->PrevInv();
		if (prev == nullptr) break;
		mo->InvFirst = prev;
		++count;
	}
	if (mo->InvSel == nullptr)
		return mo->InvFirst;

	AInventory *item = mo->InvFirst;
	int i;
	// When this loop ends without a match, item is the first one right of the window.
	for (i = 0; item != nullptr && i < numVisible; ++i, item = item->NextInv())
	{
		if (item == mo->InvSel)
			return mo->InvFirst;
	}
	// Further right: scroll just enough.
	int n = 0;
	// With 3 places showing A, B, C and E selected, the count starts at D and reaches 2 at E, so
	// the start moves two on to C and the window shows C, D, E.
	for (AInventory *it = item; it != nullptr; it = it->NextInv())
	{
		++n;
		if (it == mo->InvSel)
		{
			AInventory *first = mo->InvFirst;
			for (int k = 0; k < n && first != nullptr; ++k) first = first->NextInv();
			return first != nullptr ? first : mo->InvFirst.Get();
		}
	}
	// To the left of the window: the selected item itself.
	for (AInventory *it = mo->FirstInv(); it != nullptr; it = it->NextInv())
	{
		if (it == mo->InvSel)
			return it;
	}
	// The selected item is not in the list, so the window stays where it is.
	return mo->InvFirst;
}

void DBaseStatusBar::GetCurrentAmmo(AAmmo *&ammo1, AAmmo *&ammo2, int &ammocount1, int &ammocount2) const
{
	ammo1 = ammo2 = nullptr;
	AWeapon *weapon = CPlayer != nullptr ? CPlayer->heldWeapon : nullptr;
	if (weapon != nullptr)
	{
		ammo1 = weapon->Ammo1;
		ammo2 = weapon->Ammo2;
		// A weapon with only a second kind of ammunition reports it as the first, so ammo2 is set
		// only when ammo1 is too. Without a weapon both are null and the counts 0.
		if (ammo1 == nullptr)
		{
			ammo1 = ammo2;
			ammo2 = nullptr;
		}
	}
	ammocount1 = ammo1 != nullptr ? ammo1->Amount : 0;
	ammocount2 = ammo2 != nullptr ? ammo2->Amount : 0;
}
