// Canvases and the screen, video modes, the clean scale factors and the translucency tables.
// A canvas is a rectangle of 8-bit palette indices in memory, one flat block of rows addressed by
// Pitch. Anything that draws into a canvas locks it first: Buffer is null while it is unlocked.
// The screen is a DFrameBuffer that the platform layer derives from and presents once a frame.
#ifndef __V_VIDEO_H__
#define __V_VIDEO_H__

#include <stdarg.h>
#include <stdint.h>

#include "basictypes.h"
#include "colormatcher.h"
#include "dobject.h"
#include "m_png.h"
#include "qstring.h"
#include "renderstyle.h"
#include "c_console.h"
#include "palentry.h"

class FTexture;
class FFont;
class FRemapTable;
struct FDynamicColormap;
class DFrameBuffer;

// The tags of DrawTexture's list: each is followed by one argument of the type noted; 0 ends the
// list. DrawTag_MoreTags takes a pointer to a va_list and continues with that list.
enum
{
	DrawTag_End = 0,
	DrawTag_Skip = 1,			// int, ignored
	DrawTag_MoreTags = 2,		// va_list *

	DrawTag_DestWidth = 0x40001389,	// int
	DrawTag_DestHeight,			// int
	DrawTag_Alpha,				// int, 16.16, capped at 1.0
	DrawTag_FillColor,			// int, packed RGB
	DrawTag_Translation,		// FRemapTable *
	DrawTag_AlphaChannel,		// bool
	DrawTag_Clean,				// bool
	DrawTag_Virtual320x200,		// bool
	DrawTag_Virtual320x200Bottom,	// bool
	DrawTag_CleanSize,			// bool
	DrawTag_CleanSizeReduced,	// bool
	DrawTag_MirrorX,			// bool
	DrawTag_ShadowColor,		// int
	DrawTag_ShadowAlpha,		// int, 16.16
	DrawTag_Shadow,				// bool
	DrawTag_VirtualWidth,		// int
	DrawTag_VirtualHeight,		// int
	DrawTag_TopOffset,			// int
	DrawTag_LeftOffset,			// int
	DrawTag_CenterOffsets,		// bool
	DrawTag_CenterBottomOffsets,	// bool
	DrawTag_WindowLeft,			// int
	DrawTag_WindowRight,		// int
	DrawTag_ClipTop,			// int
	DrawTag_ClipBottom,			// int
	DrawTag_ClipLeft,			// int
	DrawTag_ClipRight,			// int
	DrawTag_Masked,				// bool
	DrawTag_HudRules,			// int: HUD_Normal or HUD_HorizCenter
	DrawTag_KeepRatio,			// bool
	DrawTag_RenderStyle,		// FRenderStyle, as a 32-bit value
	DrawTag_ColorOverlay,		// int, packed colour with alpha
	DrawTag_ReservedFlag,		// int
	DrawTag_ReservedPointer1,	// pointer
	DrawTag_ReservedPointer2,	// pointer
	DrawTag_FillScreen,			// bool
	DrawTag_DestWidthF,			// double
	DrawTag_DestHeightF,		// double
	DrawTag_TopOffsetF,			// double
	DrawTag_LeftOffsetF,		// double
	DrawTag_VirtualWidthF,		// double
	DrawTag_VirtualHeightF,		// double
	DrawTag_WindowLeftF,		// double
	DrawTag_WindowRightF,		// double

	// Text only; the picture parser skips them.
	DrawTag_TextLength,			// int
	DrawTag_CellWidth,			// int
	DrawTag_CellHeight,			// int
};

enum
{
	HUD_Normal,
	HUD_HorizCenter
};

// A drawing surface of palette indices. Every canvas is in the list headed by CanvasChain from its
// construction to its destruction. Abstract: the subclass owns the pixels and sets Pitch.
class DCanvas : public DObject
{
	DECLARE_CLASS(DCanvas, DObject)
public:
	DCanvas(int width, int height);
	virtual ~DCanvas();

	int GetWidth() const { return Width; }
	int GetHeight() const { return Height; }
	int GetPitch() const { return Pitch; }
	// The pixels while locked, else null.
	BYTE *GetBuffer() const { return Buffer; }

	virtual bool IsValid();
	// Locks nest; each Lock wants one Unlock. buffered asks for a lock whose contents survive to the
	// next frame. The result is true when the surface's contents were lost.
	virtual bool Lock(bool buffered = true) = 0;
	virtual void Unlock() = 0;
	virtual bool IsLocked() { return Buffer != nullptr; }

	// Locks the canvas and gives its pixels for a screenshot; ReleaseScreenshotBuffer unlocks it.
	virtual void GetScreenshotBuffer(const BYTE *&buffer, int &pitch, ESSType &color_type);
	virtual void ReleaseScreenshotBuffer();

	// The gamma ramp of the platform's frame buffers: ramp[i] = 255 * (i / 255) ^ (1 / gamma),
	// truncated.
	static void CalcGamma(float gamma, BYTE gammalookup[256]);

	// 2D primitives. A colour comes as a palette index, or -1 and a packed 0xAARRGGBB colour that is
	// matched to the palette. The canvas must be locked.

	// Fills [left, right) x [top, bottom), clipped to the canvas; a packed colour with alpha below
	// 255 is blended over the rectangle instead.
	virtual void Clear(int left, int top, int right, int bottom, int palcolor, uint32_t color);
	// Tints the whole canvas with the dim settings, behind menus.
	virtual void Dim(PalEntry color = 0);
	// Blends color over a rectangle by amount (0 to 1).
	virtual void Dim(PalEntry color, float amount, int x1, int y1, int w, int h);
	// Tiles a texture over a rectangle, aligned to the canvas origin unless local_origin is set.
	virtual void FlatFill(int left, int top, int right, int bottom, FTexture *src, bool local_origin = false);
	// Fills a polygon of count points (x, y pairs in canvas pixels) with a texture.
	virtual void FillSimplePoly(FTexture *tex, const float *points, int count, double originx, double originy,
		double scalex, double scaley, uint32_t rotation, FDynamicColormap *colormap, int lightlevel);
	// An anti-aliased line; the points are clipped to the canvas.
	virtual void DrawLine(int x0, int y0, int x1, int y1, int palcolor, uint32_t realcolor);
	// One pixel; a point outside the canvas draws nothing.
	virtual void DrawPixel(int x, int y, int palcolor, uint32_t realcolor);
	// Copies a block of width x height bytes in, clipped to the canvas.
	virtual void DrawBlock(int x, int y, int width, int height, const BYTE *src) const;
	// Copies a block out; it must lie wholly inside the canvas, else "Bad V_GetBlock" is raised.
	virtual void GetBlock(int x, int y, int width, int height, BYTE *dest) const;
	// Clips a block to the canvas, moving src to the first pixel kept; true when nothing is left.
	bool ClipBox(int &left, int &top, int &width, int &height, const BYTE *&src, const int srcpitch) const;
	// Blends a palette index into the pixel at (x, y) at level 0 (nearly solid) to 63 (no change).
	void PUTTRANSDOT(int x, int y, int basecolor, int level);

	// Texture drawing with a tag list ended by DrawTag_End.
	void DrawTexture(FTexture *img, double x, double y, int tags, ...);
	virtual void DrawTextureV(FTexture *img, double x, double y, uint32_t tag, va_list tags);
	// Fills the bars beside or above the 4:3 area with a texture, or black without one.
	void FillBorder(FTexture *img);

	void VirtualToRealCoords(double &x, double &y, double &w, double &h, double vwidth, double vheight,
		bool vbottom = false, bool handleaspect = true) const;
	void VirtualToRealCoordsFixed(fixed_t &x, fixed_t &y, fixed_t &w, fixed_t &h, int vwidth, int vheight,
		bool vbottom = false, bool handleaspect = true) const;
	void VirtualToRealCoordsInt(int &x, int &y, int &w, int &h, int vwidth, int vheight,
		bool vbottom = false, bool handleaspect = true) const;

	// Text in a font and text colour, with colour escapes and line feeds. The tag list follows the
	// text and ends with DrawTag_End; DrawTag_DestWidth, DrawTag_DestHeight and DrawTag_Translation
	// may not be in it.
	void DrawChar(FFont *font, int normalcolor, int x, int y, int character, ...);
	void DrawText(FFont *font, int normalcolor, int x, int y, const char *string, ...);
	void DrawTextA(FFont *font, int normalcolor, int x, int y, const char *string, ...);
	// taglist begins with the first tag.
	void DrawTextV(FFont *font, int normalcolor, int x, int y, const char *string, va_list taglist);

	// The parsed tag list of a picture.
	struct DrawParms
	{
		double x, y;
		double texwidth, texheight;
		double destwidth, destheight;
		double virtWidth, virtHeight;
		double windowleft, windowright;
		int32_t uclip, dclip, lclip, rclip;	// clipTop, clipBottom, clipLeft, clipRight
		double top, left;					// topOffset, leftOffset
		int32_t alpha;
		int32_t fillcolor;
		FRemapTable *remap;
		const BYTE *translation;
		uint32_t colorOverlay;
		int32_t alphaChannel;
		int32_t flipX;
		int32_t shadowAlpha;
		int32_t shadowColor;
		int32_t keepratio;
		int32_t masked;
		int32_t basic;					// reservedFlag
		FRenderStyle style;
		void *reserved1, *reserved2;
	};
	// False when nothing is to be drawn. fortext does not change the parsing.
	bool ParseDrawTextureTags(FTexture *img, double x, double y, uint32_t tag, va_list tags,
		DrawParms *parms, bool fortext) const;

	static DCanvas *CanvasChain;

protected:
	DCanvas() {}	// for the class registry: sets no field

	BYTE *Buffer;
	int Width;
	int Height;
	int Pitch;
	int LockCount;
	DCanvas *ChainNext;
};

// A canvas that owns its pixels: Pitch * Height bytes, zeroed when made.
class DSimpleCanvas : public DCanvas
{
	DECLARE_CLASS(DSimpleCanvas, DCanvas)
public:
	DSimpleCanvas(int width, int height);
	~DSimpleCanvas();

	bool IsValid() override;
	// Always false: the pixels are never lost.
	bool Lock(bool buffered = true) override;
	// An unlock more than the locks is harmless.
	void Unlock() override;

protected:
	DSimpleCanvas() {}

	BYTE *OwnPixels;
};

// Hooks for a display device that keeps palettes and textures of its own. Nothing here makes one.
class FNativePalette
{
public:
	virtual ~FNativePalette();
	virtual bool Update() = 0;
};

class FNativeTexture
{
public:
	virtual ~FNativeTexture();
	virtual bool Update() = 0;
	virtual bool CheckWrapping(bool wrapping);
};

// The screen. The platform's frame buffer implements the pure operations; its Update presents the
// canvas and calls DrawRateStuff while the canvas is still locked once, just before unlocking it.
class DFrameBuffer : public DSimpleCanvas
{
	DECLARE_CLASS(DFrameBuffer, DSimpleCanvas)
public:
	DFrameBuffer(int width, int height);

	// True for a device that applies special colormaps and draws its 2D layer itself; such a
	// screen takes the weapon layers as 2D pictures after the view. The software screen does not.
	bool Accel2D = false;

	bool Lock(bool buffered = true) override = 0;

	// Presents the drawn frame.
	virtual void Update() = 0;
	// The 256 source colours, for the palette code to write into; UpdatePalette makes them take
	// effect.
	virtual PalEntry *GetPalette() = 0;
	// The source colours blended toward the flash, without gamma.
	virtual void GetFlashedPalette(PalEntry palette[256]) = 0;
	virtual void UpdatePalette() = 0;
	virtual bool SetGamma(float gamma) = 0;
	// The screen flash: a colour and an amount from 0 (none) to 256 (solid colour).
	virtual bool SetFlash(PalEntry rgb, int amount) = 0;
	virtual void GetFlash(PalEntry &rgb, int &amount) = 0;
	virtual int GetPageCount() = 0;
	virtual bool IsFullscreen() = 0;

	// The base versions do nothing, make nothing or answer as a plain software screen does.
	virtual void SetVSync(bool vsync);
	virtual void NewRefreshRate();
	virtual void SetBlendingRect(int x1, int y1, int x2, int y2);
	// True when the device draws 2D itself; the software screen does not.
	virtual bool Begin2D(bool copy3d);
	virtual void DrawBlendingRect();
	virtual FNativeTexture *CreateTexture(FTexture *gametex, bool wrapping);
	virtual FNativePalette *CreatePalette(FRemapTable *remap);
	// Marks in hitlist (one byte per texture, zeroed by the caller) the textures the current level
	// uses: 1 wall, 2 flat, 4 sky, 8 sprite.
	virtual void GetHitlist(BYTE *hitlist);
	virtual void GameRestart();
	virtual int GetPixelDoubling() const;
	virtual int GetTrueHeight();
	virtual void ScaleCoordsFromWindow(SWORD &x, SWORD &y);

	// The frame-rate counter, the tic ticker and the palette tester drawn over each frame.
	void DrawRateStuff();

	// Screen wipes between two pictures (f_wipe.h): start captures the old picture (false for no
	// wipe), end the new one, Do advances the wipe by ticks and is true when it is done.
	virtual bool WipeStartScreen(int type);
	virtual void WipeEndScreen();
	virtual bool WipeDo(int ticks);
	virtual void WipeCleanup();

protected:
	DFrameBuffer() {}

	int FpsLastMs;		// time of the previous frame
	int FpsLastSecond;	// the whole second in which the frames were last counted
	int FpsFrameCount;	// frames counted in the current second
	int FpsLastCount;	// frames per second last shown
	int TickerLastTic;	// tic count of the previous frame
};

// The screen during start-up: a size and no pixels, so size questions can be answered before the
// real screen exists. Its lock never gives pixels.
class DDummyFrameBuffer : public DFrameBuffer
{
	DECLARE_CLASS(DDummyFrameBuffer, DFrameBuffer)
public:
	DDummyFrameBuffer(int width, int height);

	bool Lock(bool buffered = true) override;
	void Update() override;
	PalEntry *GetPalette() override;
	void GetFlashedPalette(PalEntry palette[256]) override;
	void UpdatePalette() override;
	// Keeps the value for the real screen that replaces this one.
	bool SetGamma(float gamma) override;
	bool SetFlash(PalEntry rgb, int amount) override;
	void GetFlash(PalEntry &rgb, int &amount) override;
	int GetPageCount() override;
	bool IsFullscreen() override;

	float StoredGamma;

protected:
	DDummyFrameBuffer() {}
};

enum EDisplayType
{
	DISPLAY_WindowOnly,
	DISPLAY_FullscreenOnly,
	DISPLAY_Both
};

// The video-mode service that the platform layer implements (global Video).
class IVideo
{
public:
	virtual ~IVideo() {}

	virtual EDisplayType GetDisplayType() = 0;
	virtual void SetWindowedScale(float scale) = 0;
	// A new frame buffer; old is the current one or null.
	virtual DFrameBuffer *CreateFrameBuffer(int width, int height, bool fullscreen, DFrameBuffer *old) = 0;
	virtual void StartModeIterator(int bits, bool fullscreen) = 0;
	// The next listed mode of the iteration; false at the end.
	virtual bool NextMode(int *width, int *height, bool *letterbox) = 0;

	// Sets the closest listed mode, falling back to the current one; false when neither is listed.
	virtual bool SetResolution(int width, int height, int bits);
	// Lists the display adapters; the base cannot tell them apart.
	virtual void DumpAdapters();
};

// The video-mode service; created by the platform layer's graphics start-up, null before.
extern IVideo *Video;

// The screen; null until V_Init. A collector root.
extern DFrameBuffer *screen;

// The nearest-colour picker over the game palette (set up with the palette).
extern FColorMatcher ColorMatcher;

// Runs after each picture that DrawTexture gets past its tag list, so that a frame of many
// pictures keeps the network serviced between them. The network layer installs it; null before.
extern void (*V_PictureDrawnHook)();

// Video start-up: the game palette, the start-up placeholder screen and the translucency tables.
// restart is true when the engine starts again after a restart command.
void V_Init(bool restart);
// Replaces the placeholder screen with the platform's real one in the closest listed mode.
void V_Init2();
// Destroys the screen. Registered as an exit function by V_Init.
void V_Shutdown();

// Makes the platform's frame buffer of a mode the screen and recomputes the clean scale factors.
bool V_DoModeSetup(int width, int height, int bits);

// Sets CleanXfac to CleanHeight_1 for a screen of that size; part of every mode set.
void V_SetCleanScales(int width, int height);

// The clean factors for a design size shown on a real size, always equal on both axes. The
// aspect-corrected and the plain x factors go to the last two outputs when they are not null.
void V_CalcCleanFacs(int designwidth, int designheight, int realwidth, int realheight,
	int *cleanx, int *cleany, int *cx1 = nullptr, int *cx2 = nullptr);

// The aspect ratio to use for a screen size: 0 4:3, 1 16:9, 2 16:10, 3 17:10, 4 5:4. The settings
// vid_aspect and vid_nowidescreen may force one; the measured one goes to *trueratio.
int CheckRatio(int width, int height, int *trueratio = nullptr);

// Fills the translucency tables from a 256-colour palette, matching through ColorMatcher.
void BuildTransTable(const PalEntry *palette);

// Clean scale factors for 320 x 200 artwork and the screen sizes in those units; the _1 forms
// are one step smaller on large screens.
extern int CleanXfac, CleanYfac, CleanWidth, CleanHeight;
extern int CleanXfac_1, CleanYfac_1, CleanWidth_1, CleanHeight_1;
// The mode last set.
extern int DisplayWidth, DisplayHeight, DisplayBits;
// A mode change waits for the main loop.
extern bool setmodeneeded;
extern int NewWidth, NewHeight, NewBits;

// Per aspect ratio: the screen width in units where 4:3 is 960 wide, a height in units where 4:3
// is 600 high, the weapon sprites' vertical offset (16.16) and the 48ths that shrink a 4:3 picture
// to fit (the width, or for 5:4 the height).
extern const int BaseRatioSizes[5][4];

// The palette index of a 15-bit colour, red most significant.
extern union ColorTable32k
{
	BYTE RGB[32][32][32];
	BYTE All[32 * 32 * 32];
} RGB32k;

// Packed colours of the palette weighted by w / 64 for w 0 to 64: green in bits 0-9, blue in
// bits 10-19, red in bits 20-29. A blend of weights summing to 64 is c = (a + b) | 0x01F07C1F,
// and RGB32k.All[c & (c >> 15)] is the index of the mix.
extern uint32 Col2RGB8[65][256];
// Rows of Col2RGB8 with the lowest bit of blue and red and bits 30-31 cleared (rows 1 to 63);
// rows 0 and 64 are Col2RGB8's own.
extern uint32 *Col2RGB8_LessPrecision[65];
// As Col2RGB8 for the inverted colours, with the same bits cleared.
extern uint32 Col2RGB8_Inverse[65][256];

// A colour text: "#rrggbb", "#rgb", "rrggbb", or up to three blank-separated hexadecimal fields
// of which the first two characters count. Without a palette the packed colour 0xRRGGBB; with
// one, the nearest index of the game palette.
uint32_t V_GetColorFromString(const uint32_t *palette, const char *colorstring);
// The colour of a name of the "X11R6RGB" lump as "#rrggbb" text, or empty when it is not listed.
// A missing lump prints "X11R6RGB lump not found", a malformed one "X11R6RGB lump is corrupt".
FString V_GetColorStringByName(const char *colorname);
// A colour name or colour text, as V_GetColorFromString gives it.
uint32_t V_GetColor(const uint32_t *palette, const char *str);

// The view border: the tiled flat around a reduced 3D view and the frame of border patches.
// BorderNeedRefresh counts the frames that still must redraw the whole border, BorderTopRefresh
// those that must redraw the strip at the top (where notify text and the chat line draw).
extern int BorderNeedRefresh, BorderTopRefresh;
// BorderNeedRefresh = the screen's page count.
void V_SetBorderNeedRefresh();
// Once a frame: redraws the border when a refresh is pending.
void V_RefreshViewBorder();
void V_DrawViewBorder();
void V_DrawTopBorder();
// Fills a rectangle with the border flat (index 0 when there is none).
void V_DrawBorder(int x1, int y1, int x2, int y2);
// Frames a rectangle with the border patches.
void V_DrawFrame(int left, int top, int width, int height);
void V_MarkRect(int x, int y, int width, int height);

// The palette index of a packed colour: opaque black and white give the palette's nearest black
// and white, anything else the nearest colour. The last answer is kept until the colour or the
// palette changes.
int PalFromRGB(uint32_t rgb);

#endif
