// Graphics start-up and video modes of the platform layer, the mouse cursor, and the video
// settings and commands that belong to this platform.

#include <SDL.h>
#include <string.h>

#include "hardware.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "m_argv.h"
#include "r_renderer.h"
#include "bitmap.h"
#include "textures.h"
#include "sdlvideo.h"
#include "basictypes.h"
#include "dobject.h"
#include "errorexits.h"
#include "printing.h"

EXTERN_CVAR(Bool, ticker);

IVideo *Video;

// The 35 Hz tic rate: frame limits below it make no sense.
enum { FPS_TICRATE = 35 };

static void I_ChangeModeToCurrentSize()
{
	if (screen != nullptr)
	{
		NewWidth = screen->GetWidth();
		NewHeight = screen->GetHeight();
		NewBits = DisplayBits;
		setmodeneeded = true;
	}
}

// Picked up by the next mode set, at the current size.
CUSTOM_CVAR(Bool, fullscreen, false, CVF_ARCHIVE | CVF_GLOBAL | CVF_NOSTARTCALL)
{
	I_ChangeModeToCurrentSize();
}

CUSTOM_CVAR(Float, vid_winscale, 1.f, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < 1.f)
	{
		self = 1.f;
	}
	else if (Video != nullptr)
	{
		Video->SetWindowedScale(self);
		I_ChangeModeToCurrentSize();
	}
}

// 0: no limit.
CUSTOM_CVAR(Int, vid_maxfps, 200, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < FPS_TICRATE && self != 0)
	{
		self = FPS_TICRATE;
	}
	else if (self > 1000)
	{
		self = 1000;
	}
	else
	{
		// The frame cap of the network code (cl_capfps), when set, limits frames by itself.
		FBaseCVar *capfps = FindCVar("cl_capfps", nullptr);
		if (capfps == nullptr || !capfps->GetGenericRep(CVT_Bool).Bool)
		{
			I_SetFPSLimit(self);
		}
	}
}

void I_SetFPSLimit(int)
{
}

void I_ShutdownGraphics()
{
	if (screen != nullptr)
	{
		DFrameBuffer *s = screen;
		screen = nullptr;
		s->ObjectFlags |= OF_DeleteAllowed;
		delete s;
	}
	if (Video != nullptr)
	{
		delete Video;
		Video = nullptr;
	}
	I_SetCursorPixels(nullptr, 0, 0, 0);
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void I_ReleaseWindow()
{
	SDLFB *fb = dynamic_cast<SDLFB *>(screen);
	if (fb != nullptr && SDL_WasInit(SDL_INIT_VIDEO))
	{
		SDL_Window *window = fb->GiveWindow();
		if (window != nullptr) SDL_DestroyWindow(window);
	}
}

void I_InitGraphics()
{
	if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0)
	{
		I_FatalError("Could not initialize SDL video:\n%s\n", SDL_GetError());
	}
	Printf("Using video driver %s\n", SDL_GetCurrentVideoDriver());

	// The tic ticker shows by default for developers.
	UCVarValue val;
	val.Bool = Args != nullptr && Args->CheckParm("-devparm") != 0;
	ticker.SetGenericRepDefault(val, CVT_Bool);

	Video = new SDLVideo;
	if (Video == nullptr)
	{
		I_FatalError("Failed to initialize display");
	}

	addterm(I_ShutdownGraphics, "I_ShutdownGraphics");

	Video->SetWindowedScale(vid_winscale);
}

DFrameBuffer *I_SetMode(int &width, int &height, DFrameBuffer *old)
{
	bool fs = false;
	switch (Video->GetDisplayType())
	{
	case DISPLAY_WindowOnly:
		fs = false;
		break;
	case DISPLAY_FullscreenOnly:
		fs = true;
		break;
	case DISPLAY_Both:
		fs = fullscreen;
		break;
	}
	return Video->CreateFrameBuffer(width, height, fs, old);
}

// The fullscreen state that mode queries use: the screen's when there is one.
static bool ModeQueryFullscreen()
{
	return screen != nullptr ? screen->IsFullscreen() : *fullscreen;
}

bool I_CheckResolution(int width, int height, int bits)
{
	if (Video == nullptr)
	{
		return false;
	}
	int twidth, theight;

	Video->StartModeIterator(bits, ModeQueryFullscreen());
	while (Video->NextMode(&twidth, &theight, nullptr))
	{
		if (width == twidth && height == theight)
		{
			return true;
		}
	}
	return false;
}

void I_ClosestResolution(int *width, int *height, int bits)
{
	if (Video == nullptr)
	{
		return;
	}
	int twidth, theight;
	int cwidth = 0, cheight = 0;
	uint32_t closest = 0xFFFFFFFFu;
	bool fs = ModeQueryFullscreen();

	// The first pass looks only at modes at least as large, so nothing of the picture is lost.
	for (int iteration = 0; iteration < 2; iteration++)
	{
		Video->StartModeIterator(bits, fs);
		while (Video->NextMode(&twidth, &theight, nullptr))
		{
			if (twidth == *width && theight == *height)
			{
				return;
			}
			if (iteration == 0 && (twidth < *width || theight < *height))
			{
				continue;
			}
			uint32_t dx = uint32_t(twidth - *width), dy = uint32_t(theight - *height);
			uint32_t dist = dx * dx + dy * dy;
			if (dist < closest)
			{
				closest = dist;
				cwidth = twidth;
				cheight = theight;
			}
		}
		if (closest != 0xFFFFFFFFu)
		{
			*width = cwidth;
			*height = cheight;
			return;
		}
	}
}

// ---------------------------------------------------------------------------------------------
// The mouse cursor

static SDL_Cursor *cursor;
static SDL_Surface *cursorSurface;

bool I_SetCursorPixels(const uint8_t *pixels, int width, int height, int pitch)
{
	if (pixels == nullptr)
	{
		// Freeing the current cursor puts the system's default cursor back.
		if (cursor != nullptr)
		{
			SDL_FreeCursor(cursor);
			cursor = nullptr;
		}
		if (cursorSurface != nullptr)
		{
			SDL_FreeSurface(cursorSurface);
			cursorSurface = nullptr;
		}
		return true;
	}
	if (width > 32 || height > 32 || width < 0 || height < 0)
	{
		return false;
	}

	if (cursorSurface == nullptr)
	{
		cursorSurface = SDL_CreateRGBSurface(0, 32, 32, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
		if (cursorSurface == nullptr)
		{
			return false;
		}
	}
	if (SDL_LockSurface(cursorSurface) != 0)
	{
		return false;
	}
	// A 32 x 32 picture, transparent where the cursor is smaller.
	BYTE *dest = (BYTE *)cursorSurface->pixels;
	for (int y = 0; y < 32; ++y)
	{
		BYTE *row = dest + size_t(y) * cursorSurface->pitch;
		memset(row, 0, 32 * 4);
		if (y < height)
		{
			memcpy(row, pixels + size_t(y) * pitch, size_t(width) * 4);
		}
	}
	SDL_UnlockSurface(cursorSurface);

	if (cursor != nullptr)
	{
		SDL_FreeCursor(cursor);
	}
	cursor = SDL_CreateColorCursor(cursorSurface, 0, 0);
	SDL_SetCursor(cursor);
	return true;
}

bool I_SetCursor(FTexture *cursorpic)
{
	if (cursorpic == nullptr || cursorpic->UseType == TEXUSE_Null)
	{
		return I_SetCursorPixels(nullptr, 0, 0, 0);
	}
	if (cursorpic->GetWidth() > 32 || cursorpic->GetHeight() > 32)
	{
		return false;
	}
	// The picture in true colour on a transparent 32 x 32 field, its top-left corner the hot spot.
	BYTE pixels[32 * 32 * 4] = {};
	FBitmap bmp(pixels, 32 * 4, 32, 32);
	cursorpic->CopyTrueColorPixels(&bmp, 0, 0);
	return I_SetCursorPixels(pixels, 32, 32, 32 * 4);
}

const SDL_Surface *I_GetCursorSurface()
{
	return cursorSurface;
}

// ---------------------------------------------------------------------------------------------
// Commands

CCMD(vid_listmodes)
{
	static const char *const ratios[5] = { "", " - 16:9", " - 16:10", "", " - 5:4" };
	int width, height;
	bool letterbox;

	if (Video == nullptr)
	{
		return;
	}
	for (int bits = 1; bits <= 32; bits++)
	{
		Video->StartModeIterator(bits, ModeQueryFullscreen());
		while (Video->NextMode(&width, &height, &letterbox))
		{
			bool thisMode = width == DisplayWidth && height == DisplayHeight && bits == DisplayBits;
			int ratio = CheckRatio(width, height);
			// Wide modes are coloured, letterboxed modes marked.
			bool wide = ratio >= 1 && ratio <= 3;
			Printf(thisMode ? PRINT_BOLD : PRINT_HIGH, "%s%4d x%5d x%3d%s%s\n",
				thisMode || !wide ? "" : "\x1c" "F",
				width, height, bits,
				ratio >= 0 && ratio < 5 ? ratios[ratio] : "",
				thisMode || !letterbox ? "" : "\x1c" "E LB");
		}
	}
}

CCMD(vid_currentmode)
{
	Printf("%dx%dx%d\n", DisplayWidth, DisplayHeight, DisplayBits);
}

static void I_DeleteRenderer()
{
	delete Renderer;
}

void I_CreateRenderer()
{
	if (Renderer == nullptr)
	{
		new FSoftwareRenderer;
		addterm(I_DeleteRenderer, "I_DeleteRenderer");
	}
}
