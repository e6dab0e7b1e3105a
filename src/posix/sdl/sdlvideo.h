// The screen over SDL: SDLFB owns the window, a renderer with one streaming texture (or, when
// vid_forcesurface is set, the window's own surface) and turns the 8-bit canvas into window pixels
// once a frame through the palette, the gamma ramps and the screen flash. SDLVideo is the
// platform's video-mode service that makes SDLFBs. Game thread only.
#ifndef __SDLVIDEO_H__
#define __SDLVIDEO_H__

#include <SDL.h>

#include "basictypes.h"
#include "c_cvars.h"
#include "stats.h"
#include "v_video.h"

class SDLFB;

class SDLVideo : public IVideo
{
public:
	SDLVideo();
	~SDLVideo();

	EDisplayType GetDisplayType() override { return DISPLAY_Both; }
	void SetWindowedScale(float scale) override;

	// Reuses old when the size matches (switching its window's fullscreen state if needed);
	// otherwise takes old's window and flash, deletes old and makes a new one. A frame buffer
	// that cannot be made is tried at the closest listed size, then in the other fullscreen state
	// at both sizes; after that the program stops.
	DFrameBuffer *CreateFrameBuffer(int width, int height, bool fullscreen, DFrameBuffer *old) override;

	void StartModeIterator(int bits, bool fullscreen) override;
	bool NextMode(int *width, int *height, bool *letterbox) override;

private:
	int IteratorMode;
	int IteratorBits;
};

class SDLFB : public DFrameBuffer
{
	DECLARE_CLASS(SDLFB, DFrameBuffer)
public:
	// window is the window of the frame buffer being replaced, or null to make one. When no
	// window can be made the object is not valid.
	SDLFB(int width, int height, bool fullscreen, SDL_Window *window);
	~SDLFB();

	bool IsValid() override;
	bool Lock(bool buffered) override;
	void Unlock() override;
	// Presents the canvas, which the frame's drawing holds locked exactly once.
	void Update() override;
	PalEntry *GetPalette() override;
	void GetFlashedPalette(PalEntry pal[256]) override;
	void UpdatePalette() override;
	bool SetGamma(float gamma) override;
	bool SetFlash(PalEntry rgb, int amount) override;
	void GetFlash(PalEntry &rgb, int &amount) override;
	int GetPageCount() override;
	bool IsFullscreen() override;
	// Rebuilds the renderer, which reads vid_vsync itself.
	void SetVSync(bool vsync) override;
	// A window position to canvas coordinates, in place.
	void ScaleCoordsFromWindow(SWORD &x, SWORD &y) override;
	// The same for a window of ww x wh pixels, fullscreen (letterboxed to the canvas' aspect
	// ratio) or not (stretched).
	void ScaleCoordsFromWindowSize(int ww, int wh, bool fullscreen, SWORD &x, SWORD &y);

	void SetFullscreen(bool fullscreen);

	// The window; GiveWindow hands it to the caller, leaving this frame buffer without one.
	SDL_Window *GetWindow() const { return Screen; }
	SDL_Window *GiveWindow();

	// What the last present wrote: the renderer and the texture or window surface. For tests and
	// screenshots of the presented picture; null when not made.
	SDL_Renderer *GetRenderer() const { return Renderer; }
	SDL_Texture *GetTexture() const { return UsingRenderer ? Texture : nullptr; }
	SDL_Surface *GetSurface() const { return UsingRenderer ? nullptr : Surface; }
	bool IsUpdatePending() const { return UpdatePending; }
	int GetLockCount() const { return LockCount; }

	// Shrinks (w, h) to the canvas' aspect ratio when the two differ, keeping it centred. Sizes
	// of an unknown aspect class are left alone.
	static void ScaleWithAspect(int &w, int &h, int width, int height);

	// Times of the last present, for the "blit" statistics display.
	static cycle_t BlitCycles;
	static cycle_t SDLFlipCycles;

private:
	SDLFB() {}

	void ResetSDLRenderer();
	void UpdateColors();

	PalEntry SourcePalette[256];
	BYTE GammaTable[3][256];
	PalEntry Flash;
	int FlashAmount;
	float Gamma;
	bool UpdatePending;

	SDL_Window *Screen;
	SDL_Renderer *Renderer;
	union
	{
		SDL_Texture *Texture;
		SDL_Surface *Surface;
	};

	bool UsingRenderer;
	bool NeedPalUpdate;
	bool NeedGammaUpdate;
	bool NotPaletted;
};

EXTERN_CVAR(Int, vid_adapter);
EXTERN_CVAR(Int, vid_displaybits);
EXTERN_CVAR(Bool, vid_forcesurface);
EXTERN_CVAR(Float, rgamma);
EXTERN_CVAR(Float, ggamma);
EXTERN_CVAR(Float, bgamma);

#endif
