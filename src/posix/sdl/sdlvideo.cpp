// The SDL screen and video-mode service.

#include <string.h>

#include "sdlvideo.h"
#include "hardware.h"
#include "templates.h"
#include "v_palette.h"
#include "v_pfx.h"
#include "version.h"
#include "errorexits.h"
#include "qstring.h"

EXTERN_CVAR(Bool, vid_vsync);
EXTERN_CVAR(Float, Gamma);

IMPLEMENT_CLASS(SDLFB)

cycle_t SDLFB::BlitCycles;
cycle_t SDLFB::SDLFlipCycles;

// The display a new window opens on.
CVAR(Int, vid_adapter, 0, CVF_ARCHIVE | CVF_GLOBAL);
// The texture format: 15, 16, 24 or 30 bits, anything else 32.
CVAR(Int, vid_displaybits, 32, CVF_ARCHIVE | CVF_GLOBAL);
// Present through the window's own surface instead of a renderer.
CVAR(Bool, vid_forcesurface, false, CVF_ARCHIVE | CVF_GLOBAL);

// Per-channel factors on the gamma; 0 leaves the channel at the plain gamma.
CUSTOM_CVAR(Float, rgamma, 1.f, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (screen != nullptr)
	{
		screen->SetGamma(Gamma);
	}
}
CUSTOM_CVAR(Float, ggamma, 1.f, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (screen != nullptr)
	{
		screen->SetGamma(Gamma);
	}
}
CUSTOM_CVAR(Float, bgamma, 1.f, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (screen != nullptr)
	{
		screen->SetGamma(Gamma);
	}
}

// The window sizes offered in a window and fullscreen alike. They do not come from the display:
// any of them works in a window, and fullscreen scales the picture to the display.
static const struct MiniModeInfo
{
	WORD Width, Height;
}
WinModes[] =
{
	{ 320, 200 }, { 320, 240 }, { 400, 225 }, { 400, 300 }, { 426, 200 }, { 480, 270 }, { 480, 360 },
	{ 512, 288 }, { 512, 384 }, { 640, 360 }, { 640, 400 }, { 640, 480 }, { 720, 480 }, { 720, 540 },
	{ 800, 450 }, { 800, 480 }, { 800, 500 }, { 800, 600 }, { 848, 480 }, { 960, 600 }, { 960, 720 },
	{ 1024, 576 }, { 1024, 600 }, { 1024, 640 }, { 1024, 768 }, { 1088, 612 }, { 1152, 648 },
	{ 1152, 720 }, { 1152, 864 }, { 1280, 540 }, { 1280, 720 }, { 1280, 854 }, { 1280, 800 },
	{ 1280, 960 }, { 1280, 1024 }, { 1360, 768 }, { 1366, 768 }, { 1400, 787 }, { 1400, 875 },
	{ 1400, 1050 }, { 1440, 900 }, { 1440, 960 }, { 1440, 1080 }, { 1600, 900 }, { 1600, 1000 },
	{ 1600, 1200 }, { 1680, 1050 }, { 1920, 1080 }, { 1920, 1200 }, { 2048, 1536 }, { 2560, 1080 },
	{ 2560, 1440 }, { 2560, 1600 }, { 2560, 2048 }, { 2880, 1800 }, { 3200, 1800 }, { 3440, 1440 },
	{ 3840, 2160 }, { 3840, 2400 }, { 4096, 2160 }, { 5120, 2160 }, { 5120, 2880 },
};

// The statistics page "blit": the time of the last conversion and present, and of the present
// alone.
class FBlitStat : public FStat
{
public:
	FBlitStat() : FStat("blit") {}
	FString GetStats() override
	{
		FString out;
		out.Format("blit=%04.1f ms  flip=%04.1f ms", SDLFB::BlitCycles.TimeMS(), SDLFB::SDLFlipCycles.TimeMS());
		return out;
	}
};
static FBlitStat BlitStat;

// ---------------------------------------------------------------------------------------------
// SDLVideo

SDLVideo::SDLVideo()
	: IteratorMode(0), IteratorBits(0)
{
}

SDLVideo::~SDLVideo()
{
}

void SDLVideo::SetWindowedScale(float)
{
}

void SDLVideo::StartModeIterator(int bits, bool)
{
	IteratorMode = 0;
	IteratorBits = bits;
}

bool SDLVideo::NextMode(int *width, int *height, bool *letterbox)
{
	if (IteratorBits != 8)
	{
		return false;
	}
	if (unsigned(IteratorMode) < countof(WinModes))
	{
		*width = WinModes[IteratorMode].Width;
		*height = WinModes[IteratorMode].Height;
		if (letterbox != nullptr)
		{
			*letterbox = false;
		}
		++IteratorMode;
		return true;
	}
	return false;
}

DFrameBuffer *SDLVideo::CreateFrameBuffer(int width, int height, bool fullscreen, DFrameBuffer *old)
{
	// Shared by the nested calls of the fallback chain below.
	static int retry = 0;
	static int owidth, oheight;

	PalEntry flashColor = 0;
	int flashAmount = 0;
	SDL_Window *oldwin = nullptr;

	if (old != nullptr)
	{
		SDLFB *oldfb = old->IsKindOf(RUNTIME_CLASS(SDLFB)) ? static_cast<SDLFB *>(old) : nullptr;
		if (oldfb != nullptr && old->GetWidth() == width && old->GetHeight() == height)
		{
			if (oldfb->IsFullscreen() != fullscreen)
			{
				oldfb->SetFullscreen(fullscreen);
			}
			return old;
		}
		if (oldfb != nullptr)
		{
			oldwin = oldfb->GiveWindow();
		}
		old->GetFlash(flashColor, flashAmount);
		old->ObjectFlags |= OF_DeleteAllowed;
		if (old == screen)
		{
			screen = nullptr;
		}
		delete old;
	}

	SDLFB *fb = new SDLFB(width, height, fullscreen, oldwin);

	// The requested size and state, the closest listed size, the requested size in the other
	// state, the closest listed size in the other state; then give up.
	while (fb == nullptr || !fb->IsValid())
	{
		if (fb != nullptr)
		{
			fb->ObjectFlags |= OF_DeleteAllowed;
			delete fb;
			fb = nullptr;
		}
		switch (retry)
		{
		case 0:
			owidth = width;
			oheight = height;
			[[fallthrough]];
		case 2:
			I_ClosestResolution(&width, &height, 8);
			break;
		case 1:
			width = owidth;
			height = oheight;
			fullscreen = !fullscreen;
			break;
		default:
			I_FatalError("Could not create new screen (%d x %d)", owidth, oheight);
		}
		++retry;
		fb = static_cast<SDLFB *>(CreateFrameBuffer(width, height, fullscreen, nullptr));
	}
	retry = 0;

	fb->SetFlash(flashColor, flashAmount);
	return fb;
}

// ---------------------------------------------------------------------------------------------
// SDLFB

SDLFB::SDLFB(int width, int height, bool fullscreen, SDL_Window *window)
	: DFrameBuffer(width, height)
{
	Flash = 0;
	FlashAmount = 0;
	Gamma = 1.f;
	UpdatePending = false;
	Screen = nullptr;
	Renderer = nullptr;
	Texture = nullptr;
	UsingRenderer = false;
	NeedPalUpdate = false;
	NeedGammaUpdate = false;
	NotPaletted = false;

	if (window != nullptr)
	{
		Screen = window;
		SDL_SetWindowSize(Screen, width, height);
		SetFullscreen(fullscreen);
	}
	else
	{
		FString caption;
		caption.Format("TARVEL %s ", GetVersionString());
		int display = MAX(0, *vid_adapter);
		Screen = SDL_CreateWindow(caption.GetChars(),
			SDL_WINDOWPOS_UNDEFINED_DISPLAY(display), SDL_WINDOWPOS_UNDEFINED_DISPLAY(display),
			width, height, (fullscreen ? SDL_WINDOW_FULLSCREEN : 0) | SDL_WINDOW_RESIZABLE);
		if (Screen == nullptr)
		{
			return;
		}
	}

	ResetSDLRenderer();
	for (int i = 0; i < 256; ++i)
	{
		GammaTable[0][i] = GammaTable[1][i] = GammaTable[2][i] = BYTE(i);
	}
	memcpy(SourcePalette, GPalette.Entries, sizeof(SourcePalette));
	UpdateColors();
}

SDLFB::~SDLFB()
{
	// After a fatal error the alert has ended SDL, which freed the window with its renderer and
	// texture: nothing of them is left to destroy, and SDL may not be called on them.
	if (!SDL_WasInit(SDL_INIT_VIDEO))
	{
		return;
	}
	if (Renderer != nullptr)
	{
		if (Texture != nullptr)
		{
			SDL_DestroyTexture(Texture);
		}
		SDL_DestroyRenderer(Renderer);
	}
	if (Screen != nullptr)
	{
		SDL_DestroyWindow(Screen);
	}
}

SDL_Window *SDLFB::GiveWindow()
{
	// The renderer belongs to the window; the new frame buffer makes its own.
	if (Renderer != nullptr)
	{
		if (Texture != nullptr)
		{
			SDL_DestroyTexture(Texture);
		}
		SDL_DestroyRenderer(Renderer);
		Renderer = nullptr;
	}
	Texture = nullptr;
	SDL_Window *window = Screen;
	Screen = nullptr;
	return window;
}

bool SDLFB::IsValid()
{
	return DFrameBuffer::IsValid() && Screen != nullptr;
}

bool SDLFB::Lock(bool)
{
	return DSimpleCanvas::Lock(true);
}

void SDLFB::Unlock()
{
	if (UpdatePending && LockCount == 1)
	{
		Update();
	}
	else if (--LockCount <= 0)
	{
		Buffer = nullptr;
		LockCount = 0;
	}
}

// Points the surface converter at the window surface's format; the palette must be rebuilt for
// it afterwards.
static bool SetupSurfaceFormat(SDL_Surface *surface)
{
	if (surface->format->palette == nullptr)
	{
		GPfx.SetFormat(surface->format->BitsPerPixel, surface->format->Rmask,
			surface->format->Gmask, surface->format->Bmask);
		return true;
	}
	return false;
}

void SDLFB::Update()
{
	if (LockCount != 1)
	{
		if (LockCount > 0)
		{
			UpdatePending = true;
			--LockCount;
		}
		return;
	}

	DrawRateStuff();

	Buffer = nullptr;
	LockCount = 0;
	UpdatePending = false;

	BlitCycles.Reset();
	SDLFlipCycles.Reset();
	BlitCycles.Clock();

	void *pixels;
	int pitch;
	int destwidth = Width, destheight = Height;
	if (UsingRenderer)
	{
		if (Texture == nullptr || SDL_LockTexture(Texture, nullptr, &pixels, &pitch) != 0)
		{
			return;
		}
	}
	else
	{
		// A resized window gets a new surface; the old one must not be written.
		SDL_Surface *current = Screen != nullptr ? SDL_GetWindowSurface(Screen) : nullptr;
		if (current != Surface)
		{
			Surface = current;
			if (Surface != nullptr)
			{
				NotPaletted = SetupSurfaceFormat(Surface);
				UpdateColors();
			}
		}
		if (Surface == nullptr || SDL_LockSurface(Surface) != 0)
		{
			return;
		}
		pixels = Surface->pixels;
		pitch = Surface->pitch;
		// The user may have made the window smaller than the canvas.
		destwidth = MIN(Width, Surface->w);
		destheight = MIN(Height, Surface->h);
	}

	if (NotPaletted)
	{
		GPfx.Convert(OwnPixels, Pitch, pixels, pitch, destwidth, destheight, FRACUNIT, FRACUNIT, 0, 0);
	}
	else if (pitch == Pitch && destheight == Height)
	{
		memcpy(pixels, OwnPixels, size_t(Pitch) * Height);
	}
	else
	{
		for (int y = 0; y < destheight; ++y)
		{
			memcpy((BYTE *)pixels + size_t(y) * pitch, OwnPixels + size_t(y) * Pitch, destwidth);
		}
	}

	if (UsingRenderer)
	{
		SDL_UnlockTexture(Texture);

		SDLFlipCycles.Clock();
		SDL_RenderClear(Renderer);
		SDL_RenderCopy(Renderer, Texture, nullptr, nullptr);
		SDL_RenderPresent(Renderer);
		SDLFlipCycles.Unclock();
	}
	else
	{
		SDL_UnlockSurface(Surface);

		SDLFlipCycles.Clock();
		SDL_UpdateWindowSurface(Screen);
		SDLFlipCycles.Unclock();
	}

	BlitCycles.Unclock();

	// Palette and gamma changes show from the next frame on.
	if (NeedGammaUpdate)
	{
		NeedGammaUpdate = false;
		const float factors[3] = { rgamma, ggamma, bgamma };
		for (int i = 0; i < 3; ++i)
		{
			CalcGamma(factors[i] == 0.f ? Gamma : Gamma * factors[i], GammaTable[i]);
		}
		NeedPalUpdate = true;
	}
	if (NeedPalUpdate)
	{
		NeedPalUpdate = false;
		UpdateColors();
	}
}

void SDLFB::UpdateColors()
{
	PalEntry palette[256];

	for (int i = 0; i < 256; ++i)
	{
		// Opaque: the texture formats with alpha bits must show the picture, not blend it.
		palette[i] = PalEntry(255,
			GammaTable[0][SourcePalette[i].GetRed()],
			GammaTable[1][SourcePalette[i].GetGreen()],
			GammaTable[2][SourcePalette[i].GetBlue()]);
	}
	if (FlashAmount != 0)
	{
		DoBlending(palette, palette, 256,
			GammaTable[0][Flash.GetRed()], GammaTable[1][Flash.GetGreen()], GammaTable[2][Flash.GetBlue()],
			FlashAmount);
	}

	if (NotPaletted)
	{
		if (GPfx.SetPalette != nullptr)
		{
			GPfx.SetPalette(palette);
		}
	}
	else if (!UsingRenderer && Surface != nullptr && Surface->format->palette != nullptr)
	{
		SDL_Color colors[256];
		for (int i = 0; i < 256; ++i)
		{
			colors[i].r = palette[i].GetRed();
			colors[i].g = palette[i].GetGreen();
			colors[i].b = palette[i].GetBlue();
			colors[i].a = 255;
		}
		SDL_SetPaletteColors(Surface->format->palette, colors, 0, 256);
	}
}

PalEntry *SDLFB::GetPalette()
{
	return SourcePalette;
}

void SDLFB::UpdatePalette()
{
	NeedPalUpdate = true;
}

bool SDLFB::SetGamma(float gamma)
{
	Gamma = gamma;
	NeedGammaUpdate = true;
	return true;
}

bool SDLFB::SetFlash(PalEntry rgb, int amount)
{
	Flash = rgb;
	FlashAmount = amount;
	NeedPalUpdate = true;
	return true;
}

void SDLFB::GetFlash(PalEntry &rgb, int &amount)
{
	rgb = Flash;
	amount = FlashAmount;
}

void SDLFB::GetFlashedPalette(PalEntry pal[256])
{
	memcpy(pal, SourcePalette, 256 * sizeof(PalEntry));
	if (FlashAmount != 0)
	{
		DoBlending(pal, pal, 256, Flash.GetRed(), Flash.GetGreen(), Flash.GetBlue(), FlashAmount);
	}
}

int SDLFB::GetPageCount()
{
	return 1;
}

bool SDLFB::IsFullscreen()
{
	return Screen != nullptr && (SDL_GetWindowFlags(Screen) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SDLFB::SetFullscreen(bool fullscreen)
{
	if (Screen == nullptr || IsFullscreen() == fullscreen)
	{
		return;
	}
	SDL_SetWindowFullscreen(Screen, fullscreen ? SDL_WINDOW_FULLSCREEN : 0);
	if (!fullscreen)
	{
		// Leaving fullscreen restores the window to the canvas size.
		SDL_SetWindowSize(Screen, Width, Height);
	}
	ResetSDLRenderer();
}

void SDLFB::SetVSync(bool)
{
	ResetSDLRenderer();
}

void SDLFB::ResetSDLRenderer()
{
	if (Renderer != nullptr)
	{
		if (Texture != nullptr)
		{
			SDL_DestroyTexture(Texture);
		}
		SDL_DestroyRenderer(Renderer);
		Renderer = nullptr;
	}
	Texture = nullptr;
	if (Screen == nullptr)
	{
		return;
	}

	UsingRenderer = !vid_forcesurface;
	if (!UsingRenderer)
	{
		Surface = SDL_GetWindowSurface(Screen);
		NotPaletted = Surface != nullptr && SetupSurfaceFormat(Surface);
		NeedPalUpdate = true;
		return;
	}

	Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | (vid_vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
	Renderer = SDL_CreateRenderer(Screen, -1, flags);
	if (Renderer == nullptr)
	{
		// No accelerated driver (a headless display, a machine without graphics drivers): SDL's
		// software renderer still shows the picture.
		Renderer = SDL_CreateRenderer(Screen, -1, SDL_RENDERER_SOFTWARE);
	}
	if (Renderer == nullptr)
	{
		return;
	}
	SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);

	Uint32 fmt;
	switch (*vid_displaybits)
	{
	case 15:	fmt = SDL_PIXELFORMAT_ARGB1555; break;
	case 16:	fmt = SDL_PIXELFORMAT_RGB565; break;
	case 24:	fmt = SDL_PIXELFORMAT_RGB888; break;
	case 30:	fmt = SDL_PIXELFORMAT_ARGB2101010; break;
	default:	fmt = SDL_PIXELFORMAT_ARGB8888; break;
	}
	Texture = SDL_CreateTexture(Renderer, fmt, SDL_TEXTUREACCESS_STREAMING, Width, Height);
	if (Texture == nullptr)
	{
		return;
	}
	// The converter leaves the alpha bits alone; the picture is copied, never blended.
	SDL_SetTextureBlendMode(Texture, SDL_BLENDMODE_NONE);
	NotPaletted = true;

	Uint32 realfmt;
	int bpp;
	Uint32 rmask, gmask, bmask, amask;
	SDL_QueryTexture(Texture, &realfmt, nullptr, nullptr, nullptr);
	SDL_PixelFormatEnumToMasks(realfmt, &bpp, &rmask, &gmask, &bmask, &amask);
	GPfx.SetFormat(bpp, rmask, gmask, bmask);
	NeedPalUpdate = true;

	if (IsFullscreen())
	{
		// Letterbox or pillarbox the picture instead of stretching it over the display.
		int w, h;
		SDL_GetWindowSize(Screen, &w, &h);
		ScaleWithAspect(w, h, Width, Height);
		SDL_RenderSetLogicalSize(Renderer, w, h);
	}
}

void SDLFB::ScaleWithAspect(int &w, int &h, int width, int height)
{
	int resRatio = CheckRatio(width, height);
	int screenRatio;
	CheckRatio(w, h, &screenRatio);
	if (resRatio == screenRatio)
	{
		return;
	}

	double ratio;
	switch (resRatio)
	{
	case 0:	ratio = 1.3333333333333333; break;
	case 1:	ratio = 1.7777777777777777; break;
	case 2:	ratio = 1.6; break;
	case 3:	ratio = 1.7; break;
	case 4:	ratio = 1.25; break;
	default: return;
	}

	if (double(w) / ratio > double(h))
	{
		w = int(double(h) * ratio);
	}
	else
	{
		h = int(double(w) / ratio);
	}
}

void SDLFB::ScaleCoordsFromWindow(SWORD &x, SWORD &y)
{
	if (Screen == nullptr)
	{
		return;
	}
	int ww, wh;
	SDL_GetWindowSize(Screen, &ww, &wh);
	ScaleCoordsFromWindowSize(ww, wh, IsFullscreen(), x, y);
}

void SDLFB::ScaleCoordsFromWindowSize(int ww, int wh, bool fullscreen, SWORD &x, SWORD &y)
{
	// A window of no size (minimised on some systems) maps nothing.
	if (ww <= 0 || wh <= 0)
	{
		return;
	}
	if (!fullscreen)
	{
		x = SWORD(x * Width / ww);
		y = SWORD(y * Height / wh);
		return;
	}

	int rw = ww, rh = wh;
	ScaleWithAspect(rw, rh, Width, Height);
	if (rw == Width && rh == Height)
	{
		return;
	}
	double sx = double(Width) / rw;
	double sy = double(Height) / rh;
	if (rw < ww)
	{
		x = SWORD((x - (ww - rw) / 2) * sx);
		y = SWORD(y * sy);
	}
	else
	{
		y = SWORD((y - (wh - rh) / 2) * sy);
		x = SWORD(x * sx);
	}
}
