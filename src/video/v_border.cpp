// The view border: the flat tiled around a 3D view smaller than the screen and the frame of
// border patches around it, also used to frame save pictures and the player preview.

#include <string.h>

#include "c_cvars.h"
#include "sbar.h"
#include "gi.h"
#include "g_level.h"
#include "r_main.h"
#include "textures.h"
#include "v_video.h"

// Draws the area around a reduced 3D view only while it is needed: two counters hold how many more
// calls of V_RefreshViewBorder should draw the whole border or just its top rows.
// V_SetBorderNeedRefresh loads the first counter, and each refresh spends one and draws. Flats go
// down first and the frame patches over them, so reversing that order would hide the frame.
int BorderNeedRefresh, BorderTopRefresh;

// The border flat: 0 to 23 pick one of the games' flats, 50 the game's own, anything else none.
CUSTOM_CVAR(Int, r_bordertexture, 50, CVF_ARCHIVE)
{
	// The border is drawn only while a counter is above zero, so without this a newly chosen flat
	// would stay unseen.
	V_SetBorderNeedRefresh();
}

// The archived setting is an index into this table, so reordering the names would change what
// saved settings mean.
static const char *const BorderFlats[24] =
{
	"FLOOR3_3", "FLOOR7_1", "FLOOR4_8", "FLOOR6_2", "FLAT5_5", "CEIL5_2", "FLOOR03", "FLOOR05",
	"FLOOR26", "FLOOR18", "FLOOR27", "FLOOR17", "F_004", "F_008", "F_012", "F_065", "F_0082", "F_074",
	"F_GDCONC", "F_BASHXL", "F_DECK", "F_TEKABS", "F_FANTEK", "F_SIGWIN",
};


// The frame of the game information, which the game's definitions choose.
static const gameborder_t *Border()
{
	return &gameinfo.Border;
}

void V_SetBorderNeedRefresh()
{
	// One redraw is due per page: with two pages, the next two refreshes both draw, so neither
	// page keeps the old border.
	if (screen != nullptr)
	{
		BorderNeedRefresh = screen->GetPageCount();
	}
}

void V_MarkRect(int, int, int, int)
{
}

// The first source that applies decides alone: a map texture that cannot be found does not fall
// back to the setting, but leaves picnum invalid, and the area is cleared to palette index 0.
void V_DrawBorder(int x1, int y1, int x2, int y2)
{
	const char *name = nullptr;
	// The current map's own border texture comes before the setting.
	if (level.info != nullptr && level.info->BorderTexture.IsNotEmpty())
	{
		name = level.info->BorderTexture.GetChars();
	}
	else if (r_bordertexture >= 0 && r_bordertexture < 24)
	{
		name = BorderFlats[r_bordertexture];
	}
	else if (r_bordertexture == 50)
	{
		name = gameinfo.BorderFlat.GetChars();
	}
	FTextureID picnum;
	picnum.SetInvalid();
	if (name != nullptr && *name != 0)
	{
		picnum = TexMan.CheckForTexture(name, TEXUSE_Flat, TEXFIND_AnyType);
	}
	if (picnum.isValid())
	{
		screen->FlatFill(x1, y1, x2, y2, TexMan(picnum));
	}
	else
	{
		screen->Clear(x1, y1, x2, y2, 0, 0);
	}
}

// A patch tiled over a rectangle from the rectangle's corner.
static void TilePatch(FTexture *p, int x1, int y1, int x2, int y2)
{
	if (p != nullptr)
	{
		screen->FlatFill(x1, y1, x2, y2, p, true);
	}
}

// The rectangle is the inside of the frame. Edges lie outside it by their own size: with top at
// 40, a patch 8 high fills rows 32 to 39. Left and top corners step back by offset, while right
// and bottom ones start at the edge itself. A missing patch is skipped without affecting the
// others.
void V_DrawFrame(int left, int top, int width, int height)
{
	const gameborder_t *border = Border();
	int offset = border->offset;
	int right = left + width;
	int bottom = top + height;

	FTexture *p;
	p = TexMan[border->t];
	if (p != nullptr) TilePatch(p, left, top - p->GetHeight(), right, top);
	p = TexMan[border->b];
	if (p != nullptr) TilePatch(p, left, bottom, right, bottom + p->GetHeight());
	p = TexMan[border->l];
	if (p != nullptr) TilePatch(p, left - p->GetWidth(), top, left, bottom);
	p = TexMan[border->r];
	if (p != nullptr) TilePatch(p, right, top, right + p->GetWidth(), bottom);

	if ((p = TexMan[border->tl]) != nullptr) screen->DrawTexture(p, left - offset, top - offset, DrawTag_End);
	if ((p = TexMan[border->tr]) != nullptr) screen->DrawTexture(p, right, top - offset, DrawTag_End);
	if ((p = TexMan[border->bl]) != nullptr) screen->DrawTexture(p, left - offset, bottom, DrawTag_End);
	if ((p = TexMan[border->br]) != nullptr) screen->DrawTexture(p, right, bottom, DrawTag_End);
}

void V_DrawViewBorder()
{
	int width = screen->GetWidth();
	// This comes before the full-width return, so the status bar is refreshed even when there is
	// no border to draw.
	if (width > 320)
	{
		ST_SetNeedRefresh();
	}
	if (viewwidth == width)
	{
		return;
	}
	// The four strips meet without overlapping: top and bottom span the screen, the sides cover
	// only the view's rows, and nothing goes below ST_Y.
	V_DrawBorder(0, 0, width, viewwindowy);
	V_DrawBorder(0, viewwindowy, viewwindowx, viewheight + viewwindowy);
	V_DrawBorder(viewwindowx + viewwidth, viewwindowy, width, viewheight + viewwindowy);
	V_DrawBorder(0, viewwindowy + viewheight, width, ST_Y);
	V_DrawFrame(viewwindowx, viewwindowy, viewwidth, viewheight);
	V_MarkRect(0, 0, width, ST_Y);
}

void V_DrawTopBorder()
{
	int width = screen->GetWidth();
	if (viewwidth == width)
	{
		return;
	}
	if (viewwindowy >= 34)
	{
		V_DrawBorder(0, 0, width, 34);
		return;
	}
	const gameborder_t *border = Border();
	int offset = border->offset;
	// The view reaches into the top 34 rows here. If it starts at row 20, the middle strip stops
	// there while the side strips go on to 34, which keeps the flat off the view.
	V_DrawBorder(0, 0, viewwindowx, 34);
	V_DrawBorder(viewwindowx, 0, viewwindowx + viewwidth, viewwindowy);
	V_DrawBorder(viewwindowx + viewwidth, 0, width, 34);

	FTexture *p;
	if ((p = TexMan(border->t)) != nullptr)
		TilePatch(p, viewwindowx, viewwindowy - p->GetHeight(), viewwindowx + viewwidth, viewwindowy);
	if ((p = TexMan(border->l)) != nullptr)
		TilePatch(p, viewwindowx - p->GetWidth(), viewwindowy, viewwindowx, 35);
	if ((p = TexMan(border->r)) != nullptr)
		TilePatch(p, viewwindowx + viewwidth, viewwindowy, viewwindowx + viewwidth + p->GetWidth(), 35);
	if ((p = TexMan(border->tl)) != nullptr)
		screen->DrawTexture(p, viewwindowx - offset, viewwindowy - offset, DrawTag_End);
	if ((p = TexMan(border->tr)) != nullptr)
		screen->DrawTexture(p, viewwindowx + viewwidth, viewwindowy - offset, DrawTag_End);
}

void V_RefreshViewBorder()
{
	if (setblocks > 9)
	{
		return;
	}
	if (BorderNeedRefresh > 0)
	{
		BorderNeedRefresh--;
		// A full redraw includes the top rows, so it pays off a top redraw too: with counters of 2
		// and 3, two calls draw everything and the third only the top.
		if (BorderTopRefresh > 0)
		{
			BorderTopRefresh--;
		}
		V_DrawViewBorder();
	}
	else if (BorderTopRefresh > 0)
	{
		BorderTopRefresh--;
		V_DrawTopBorder();
	}
}
