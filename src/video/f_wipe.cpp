// Screen wipes: melt, burn and crossfade. Random draws come from M_Random, which only shows: the
// play simulation never sees them.

#include <stdint.h>
#include <string.h>

#include "f_wipe.h"
#include "m_random.h"
#include "v_video.h"
#include "basictypes.h"

int CurrentWipeType;

static BYTE *wipe_scr_start;
static BYTE *wipe_scr_end;
static int WipeWidth, WipeHeight;	// the size the pictures were captured at

// Mixes two palette indices with weights a / 64 (new) and (64 - a) / 64 (old) through the
// translucency tables.
static inline BYTE Mix(BYTE newpix, BYTE oldpix, int a)
{
	uint32_t c = Col2RGB8[a][newpix] + Col2RGB8[64 - a][oldpix];
	c |= 0x01F07C1F;
	return RGB32k.All[c & (c >> 15)];
}

// The screen's size now, or false when there is nothing to draw on, or the screen changed size
// since the pictures were taken.
static bool ScreenMatches()
{
	return screen != nullptr && screen->GetBuffer() != nullptr &&
		screen->GetWidth() == WipeWidth && screen->GetHeight() == WipeHeight;
}

static void DrawPicture(const BYTE *picture)
{
	screen->DrawBlock(0, 0, WipeWidth, WipeHeight, picture);
}

//==========================================================================
//
// Melt
//
//==========================================================================

enum { MELT_COLUMNS = 160 };
static int *worms;	// y of the text: how far each column has moved, in 200ths of the height
static uint16_t *melt_start, *melt_end;	// pair columns, each WipeHeight long
static BYTE *melt_oddstart, *melt_oddend;	// the last pixel column of an odd-width screen

// Transposes a picture's pixel pairs so each pair column is contiguous.
static uint16_t *PairColumns(const BYTE *picture, BYTE **oddcolumn)
{
	int pairs = WipeWidth / 2;
	uint16_t *cols = new uint16_t[size_t(pairs) * WipeHeight + 1];
	for (int y = 0; y < WipeHeight; ++y)
	{
		const BYTE *row = picture + size_t(y) * WipeWidth;
		for (int c = 0; c < pairs; ++c)
		{
			uint16_t pair;
			memcpy(&pair, row + c * 2, 2);
			cols[size_t(c) * WipeHeight + y] = pair;
		}
	}
	// An odd width leaves one pixel column over; it goes down with the last melt column.
	*oddcolumn = nullptr;
	if (WipeWidth & 1)
	{
		*oddcolumn = new BYTE[WipeHeight];
		for (int y = 0; y < WipeHeight; ++y)
		{
			(*oddcolumn)[y] = picture[size_t(y) * WipeWidth + WipeWidth - 1];
		}
	}
	return cols;
}

static void wipe_initMelt(int)
{
	DrawPicture(wipe_scr_start);
	melt_start = PairColumns(wipe_scr_start, &melt_oddstart);
	melt_end = PairColumns(wipe_scr_end, &melt_oddend);
	worms = new int[MELT_COLUMNS];
	worms[0] = -(M_Random() & 15);
	for (int i = 1; i < MELT_COLUMNS; ++i)
	{
		int r = (M_Random() % 3) - 1;
		worms[i] = worms[i - 1] + r;
		if (worms[i] > 0) worms[i] = 0;
		else if (worms[i] == -16) worms[i] = -15;
	}
}

static void DrawMelt()
{
	int pairs = WipeWidth / 2;
	BYTE *buffer = screen->GetBuffer();
	int pitch = screen->GetPitch();
	for (int i = 0; i < MELT_COLUMNS; ++i)
	{
		if (worms[i] < 0)
		{
			continue;
		}
		int depth = worms[i] * WipeHeight / 200;
		int first = pairs * i / MELT_COLUMNS;
		int last = pairs * (i + 1) / MELT_COLUMNS;
		for (int c = first; c < last; ++c)
		{
			const uint16_t *newcol = melt_end + size_t(c) * WipeHeight;
			const uint16_t *oldcol = melt_start + size_t(c) * WipeHeight;
			BYTE *dest = buffer + c * 2;
			for (int y = 0; y < WipeHeight; ++y, dest += pitch)
			{
				uint16_t pair = y < depth ? newcol[y] : oldcol[y - depth];
				memcpy(dest, &pair, 2);
			}
		}
		if (i == MELT_COLUMNS - 1 && melt_oddend != nullptr)
		{
			BYTE *dest = buffer + WipeWidth - 1;
			for (int y = 0; y < WipeHeight; ++y, dest += pitch)
			{
				*dest = y < depth ? melt_oddend[y] : melt_oddstart[y - depth];
			}
		}
	}
}

static bool wipe_doMelt(int ticks)
{
	bool done = true;
	while (ticks-- > 0)
	{
		done = true;
		for (int i = 0; i < MELT_COLUMNS; ++i)
		{
			if (worms[i] < 0)
			{
				worms[i]++;
				done = false;
			}
			else if (worms[i] < 200)
			{
				int dy = worms[i] < 16 ? worms[i] + 1 : 8;
				worms[i] = worms[i] + dy > 200 ? 200 : worms[i] + dy;
				done = false;
			}
		}
	}
	if (ScreenMatches())
	{
		DrawMelt();
	}
	return done;
}

static void wipe_exitMelt(int)
{
	delete[] worms;
	delete[] melt_start;
	delete[] melt_end;
	delete[] melt_oddstart;
	delete[] melt_oddend;
	worms = nullptr;
	melt_start = melt_end = nullptr;
	melt_oddstart = melt_oddend = nullptr;
}

//==========================================================================
//
// Burn
//
//==========================================================================

enum { FIREWIDTH = 64, FIREHEIGHT = 64, FIREROWS = FIREHEIGHT + 5 };
static BYTE *burnarray;
static int density;
static int burntime;
int voop;	// where the next seeds start; carries over from one burn to the next

// One step of the fire. True when the fire covers every visible cell.
static bool wipe_CalcBurn(BYTE *burn, int width, int height, int &dens)
{
	int s = voop;
	voop += dens / 3;
	for (int i = 0; i < dens / 8; ++i)
	{
		int x = (s + i) & (width - 1);
		int r1 = M_Random();
		int r2 = M_Random();
		int v = burn[x + width * height] + 4 + (r1 & 15) + (r1 >> 3) + (r2 & 31);
		if (v > 255) v = 255;
		burn[x + width * height] = BYTE(v);
		burn[((x + width * 3 / 2) & (width - 1)) + width * (height + 2)] = BYTE(v);
	}
	dens += 10;
	if (dens > width * 7)
	{
		dens = width * 7;
	}

	for (int r = 0; r <= height; r += 2)
	{
		BYTE *row = burn + r * width;
		const BYTE *src = row + width * 2;
		const BYTE *src2 = row + width * 4;
		for (int x = 0; x < width; ++x)
		{
			int a = src[(x - 1) & (width - 1)] + src[x] + src[(x + 1) & (width - 1)];
			int b = src2[x];
			int v = (a + b) >> 2;
			if (v > 1) v--;
			row[x] = BYTE(v);
			row[x + width] = BYTE((v + b) >> 1);
		}
	}

	for (int i = 0; i < width * height; ++i)
	{
		if (burn[i] < 126)
		{
			return false;
		}
	}
	return true;
}

static void wipe_initBurn(int)
{
	burnarray = new BYTE[FIREWIDTH * FIREROWS];
	memset(burnarray, 0, FIREWIDTH * FIREROWS);
	density = 4;
	burntime = 0;
}

static bool wipe_doBurn(int ticks)
{
	bool done = false;
	burntime += ticks;
	for (int i = 0; i < ticks * 2 && !done; ++i)
	{
		done = wipe_CalcBurn(burnarray, FIREWIDTH, FIREHEIGHT, density);
	}

	if (ScreenMatches())
	{
		BYTE *buffer = screen->GetBuffer();
		int pitch = screen->GetPitch();
		uint32_t xstep = 0x400000u / uint32_t(WipeWidth);
		uint32_t ystep = 0x400000u / uint32_t(WipeHeight);
		for (int y = 0; y < WipeHeight; ++y)
		{
			const BYTE *firerow = burnarray + ((uint32_t(y) * ystep) >> 16) * FIREWIDTH;
			const BYTE *newrow = wipe_scr_end + size_t(y) * WipeWidth;
			const BYTE *oldrow = wipe_scr_start + size_t(y) * WipeWidth;
			BYTE *dest = buffer + size_t(y) * pitch;
			for (int x = 0; x < WipeWidth; ++x)
			{
				int fglevel = firerow[(uint32_t(x) * xstep) >> 16] / 2;
				if (fglevel >= 63)
				{
					dest[x] = newrow[x];
				}
				else if (fglevel == 0)
				{
					dest[x] = oldrow[x];
				}
				else
				{
					dest[x] = Mix(newrow[x], oldrow[x], fglevel);
				}
			}
		}
	}
	return done || burntime > 40;
}

static void wipe_exitBurn(int)
{
	delete[] burnarray;
	burnarray = nullptr;
}

//==========================================================================
//
// Crossfade
//
//==========================================================================

static int fade;

static void wipe_initFade(int)
{
	fade = 0;
}

static bool wipe_doFade(int ticks)
{
	fade += ticks * 2;
	if (!ScreenMatches())
	{
		return fade > 64;
	}
	if (fade > 64)
	{
		DrawPicture(wipe_scr_end);
		return true;
	}
	BYTE *buffer = screen->GetBuffer();
	int pitch = screen->GetPitch();
	for (int y = 0; y < WipeHeight; ++y)
	{
		const BYTE *newrow = wipe_scr_end + size_t(y) * WipeWidth;
		const BYTE *oldrow = wipe_scr_start + size_t(y) * WipeWidth;
		BYTE *dest = buffer + size_t(y) * pitch;
		for (int x = 0; x < WipeWidth; ++x)
		{
			dest[x] = Mix(newrow[x], oldrow[x], fade);
		}
	}
	return false;
}

static void wipe_exitFade(int)
{
}

//==========================================================================
//
// The driver
//
//==========================================================================

struct WipeOps
{
	void (*init)(int ticks);
	bool (*run)(int ticks);
	void (*exit)(int ticks);
};

static const WipeOps wipes[3] =
{
	{ wipe_initMelt, wipe_doMelt, wipe_exitMelt },
	{ wipe_initBurn, wipe_doBurn, wipe_exitBurn },
	{ wipe_initFade, wipe_doFade, wipe_exitFade },
};

// A copy of the whole screen, row after row without gaps; null when the screen has no pixels.
static BYTE *CapturePicture()
{
	if (screen == nullptr)
	{
		return nullptr;
	}
	screen->Lock(true);
	BYTE *picture = nullptr;
	if (screen->GetBuffer() != nullptr)
	{
		WipeWidth = screen->GetWidth();
		WipeHeight = screen->GetHeight();
		picture = new BYTE[size_t(WipeWidth) * WipeHeight];
		screen->GetBlock(0, 0, WipeWidth, WipeHeight, picture);
	}
	screen->Unlock();
	return picture;
}

bool wipe_StartScreen(int type)
{
	CurrentWipeType = type < wipe_None ? wipe_None : type >= wipe_NUMWIPES ? wipe_NUMWIPES - 1 : type;
	if (CurrentWipeType == wipe_None)
	{
		return false;
	}
	delete[] wipe_scr_start;
	wipe_scr_start = CapturePicture();
	return true;
}

void wipe_EndScreen()
{
	if (CurrentWipeType == wipe_None || wipe_scr_start == nullptr || screen == nullptr)
	{
		return;
	}
	delete[] wipe_scr_end;
	int width = WipeWidth, height = WipeHeight;
	wipe_scr_end = CapturePicture();
	if (wipe_scr_end == nullptr || WipeWidth != width || WipeHeight != height)
	{
		// The screen changed under the wipe: there is nothing to wipe between.
		delete[] wipe_scr_end;
		wipe_scr_end = nullptr;
		delete[] wipe_scr_start;
		wipe_scr_start = nullptr;
		CurrentWipeType = wipe_None;
		return;
	}
	screen->Lock(true);
	DrawPicture(wipe_scr_start);
	wipes[CurrentWipeType - 1].init(0);
	screen->Unlock();
}

bool wipe_ScreenWipe(int ticks)
{
	if (CurrentWipeType == wipe_None || wipe_scr_start == nullptr || wipe_scr_end == nullptr)
	{
		return true;
	}
	screen->Lock(true);
	bool done = wipes[CurrentWipeType - 1].run(ticks);
	screen->Unlock();
	return done;
}

void wipe_Cleanup()
{
	bool started = wipe_scr_start != nullptr && wipe_scr_end != nullptr;
	delete[] wipe_scr_start;
	delete[] wipe_scr_end;
	wipe_scr_start = wipe_scr_end = nullptr;
	if (CurrentWipeType > wipe_None && started)
	{
		wipes[CurrentWipeType - 1].exit(0);
	}
}

bool DFrameBuffer::WipeStartScreen(int type)
{
	return wipe_StartScreen(type);
}

// The frame being drawn holds one lock, which Update would give back. The wipe takes over from
// that frame, so ending its screen gives the lock back here, and each step locks the screen for
// what is drawn over the wipe until its own Update presents it.
void DFrameBuffer::WipeEndScreen()
{
	wipe_EndScreen();
	Unlock();
}

bool DFrameBuffer::WipeDo(int ticks)
{
	Lock(true);
	return wipe_ScreenWipe(ticks);
}

void DFrameBuffer::WipeCleanup()
{
	wipe_Cleanup();
}
