// Canvases and the screen, video start-up and shut-down, video modes, the clean scale factors and
// the translucency tables.

#include <assert.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "gamestat.h"
#include "hardware.h"
#include "i_system.h"
#include "i_timer.h"
#include "m_argv.h"
#include "m_cpu.h"
#include "r_renderer.h"
#include "r_main.h"
#include "r_defs.h"
#include "r_translate.h"
#include "r_sky.h"
#include "r_state.h"
#include "sbar.h"
#include "sprites.h"
#include "actor.h"
#include "qstrformat.h"
#include "templates.h"
#include "v_palette.h"
#include "v_video.h"
#include "v_font.h"
#include "textures.h"
#include "m_clampint.h"

namespace
{
// Every colour of the palette as a 16 x 16 picture, for vid_showpalette.
class FPaletteTester : public FTexture
{
public:
	FPaletteTester();
	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override;
	void Unload() override {}
	bool CheckModified() override;
	// Takes numbers 1 to 9.
	void SetTranslation(int num);

private:
	void MakeTexture();

	BYTE Pixels[16 * 16];
	int CurTranslation = 0;
	int WantTranslation = 1;
	static const Span DummySpan[2];
};
const FTexture::Span FPaletteTester::DummySpan[2] = { { 0, 16 }, { 0, 0 } };
}

EXTERN_CVAR(Float, Gamma);

// An abstract class registers without a constructor; the registry refuses to make one.
#define IMPLEMENT_ABSTRACT_CLASS(cls) \
	PClass cls::_StaticType; \
	const ClassReg cls::RegistrationInfo = { \
		&cls::_StaticType, #cls, &cls::Super::_StaticType, unsigned(sizeof(cls)), nullptr, nullptr }; \
	FClassRegSlot *const cls::RegistrationInfoPtr = CRegAdd(&cls::RegistrationInfo);

IMPLEMENT_ABSTRACT_CLASS(DCanvas)
IMPLEMENT_CLASS(DSimpleCanvas)
IMPLEMENT_ABSTRACT_CLASS(DFrameBuffer)
IMPLEMENT_CLASS(DDummyFrameBuffer)

DFrameBuffer *screen;
DCanvas *DCanvas::CanvasChain;

int CleanXfac = 1, CleanYfac = 1, CleanWidth = 320, CleanHeight = 200;
int CleanXfac_1 = 1, CleanYfac_1 = 1, CleanWidth_1 = 320, CleanHeight_1 = 200;
int DisplayWidth, DisplayHeight, DisplayBits;
bool setmodeneeded;
int NewWidth, NewHeight, NewBits;

// Three times the 320-wide picture's size at each ratio.
const int BaseRatioSizes[5][4] =
{
	{  960, 600, 0,      48 },	// 4:3
	{ 1280, 450, 0,      36 },	// 16:9
	{ 1152, 500, 0,      40 },	// 16:10
	{ 1224, 471, 0,      37 },	// 17:10
	{  960, 640, 425984, 45 },	// 5:4, weapon sprites 6.5 units lower
};

ColorTable32k RGB32k;
uint32 Col2RGB8[65][256];
uint32 *Col2RGB8_LessPrecision[65];
uint32 Col2RGB8_Inverse[65][256];
// Rows 1 to 63 of the less precise table; rows 0 and 64 are Col2RGB8's own.
static uint32 Col2RGB8_2[63][256];

CVAR(Int, vid_defwidth, 640, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, vid_defheight, 480, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, vid_defbits, 8, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, vid_fps, false, 0);
CVAR(Bool, ticker, false, 0);
CVAR(Int, vid_showpalette, 0, 0);
// Also the video-mode menu's choice of whether 1280 x 1024 and its kin are 5:4 screens.
// Defined with the screen mode menu, whose ratio row follows it.
EXTERN_CVAR(Bool, vid_tft);

// A forced aspect ratio reshapes the view and everything laid out in 4:3 areas at once.
static void AspectChanged()
{
	setsizeneeded = true;
	if (StatusBar != nullptr)
	{
		StatusBar->ScreenSizeChanged();
	}
}
CUSTOM_CVAR(Bool, vid_nowidescreen, false, CVF_ARCHIVE | CVF_GLOBAL)
{
	AspectChanged();
}
CUSTOM_CVAR(Int, vid_aspect, 0, CVF_ARCHIVE | CVF_GLOBAL)
{
	AspectChanged();
}

CUSTOM_CVAR(Bool, vid_vsync, false, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (screen != nullptr)
	{
		screen->SetVSync(self);
	}
}

static void cvarfunc_vid_refreshrate(FIntCVar &)
{
	if (screen != nullptr)
	{
		screen->NewRefreshRate();
	}
}
FIntCVar vid_refreshrate("vid_refreshrate", 0, CVF_ARCHIVE | CVF_GLOBAL, cvarfunc_vid_refreshrate);

// -1 means the game's own dim amount.
CUSTOM_CVAR(Float, dimamount, -1.f, CVF_ARCHIVE)
{
	if (self < 0.f && self != -1.f)
	{
		self = -1.f;
	}
	else if (self > 1.f)
	{
		self = 1.f;
	}
}
CVAR(Color, dimcolor, 0xffd700, CVF_ARCHIVE);

static void MarkScreen()
{
	GC::Mark(screen);
}

//==========================================================================
//
// Canvases
//
//==========================================================================

DCanvas::DCanvas(int width, int height)
{
	Width = width;
	Height = height;
	Pitch = 0;
	Buffer = nullptr;
	LockCount = 0;
	ChainNext = CanvasChain;
	CanvasChain = this;
}

DCanvas::~DCanvas()
{
	for (DCanvas **probe = &CanvasChain; *probe != nullptr; probe = &(*probe)->ChainNext)
	{
		if (*probe == this)
		{
			*probe = ChainNext;
			break;
		}
	}
}

bool DCanvas::IsValid()
{
	return false;
}

void DCanvas::GetScreenshotBuffer(const BYTE *&buffer, int &pitch, ESSType &color_type)
{
	Lock(true);
	buffer = Buffer;
	pitch = Pitch;
	color_type = SS_PAL;
}

void DCanvas::ReleaseScreenshotBuffer()
{
	Unlock();
}

void DCanvas::CalcGamma(float gamma, BYTE gammalookup[256])
{
	double invgamma = 1.0 / gamma;
	for (int i = 0; i < 256; i++)
	{
		// A negative gamma, which the console lets through, raises the steps past 255 (and 0 to
		// infinity): they stop at white instead of wrapping to dark colours.
		double level = 255.0 * pow(i / 255.0, invgamma);
		gammalookup[i] = level >= 255.0 ? BYTE(255) : level > 0.0 ? BYTE(level) : BYTE(0);
	}
}

DSimpleCanvas::DSimpleCanvas(int width, int height)
	: DCanvas(width, height)
{
	// Wide rows are padded so that consecutive rows do not map onto the same cache lines.
	if (width <= 640)
	{
		Pitch = width;
	}
	else
	{
		if (CPU.DataL1LineSize == 0)
		{
			CPU.DataL1LineSize = 32;
		}
		if (CPU.bIsAMD)
		{
			Pitch = width + CPU.DataL1LineSize;
		}
		else
		{
			Pitch = width + MAX(0, CPU.DataL1LineSize - 8);
		}
	}
	if (width > 0 && height > 0)
	{
		size_t size = size_t(Pitch) * size_t(height);
		OwnPixels = static_cast<BYTE *>(M_Malloc(size));
		memset(OwnPixels, 0, size);
	}
	else
	{
		OwnPixels = nullptr;
	}
}

DSimpleCanvas::~DSimpleCanvas()
{
	if (OwnPixels != nullptr)
	{
		M_Free(OwnPixels);
		OwnPixels = nullptr;
	}
}

bool DSimpleCanvas::IsValid()
{
	return OwnPixels != nullptr;
}

bool DSimpleCanvas::Lock(bool)
{
	if (LockCount == 0)
	{
		Buffer = OwnPixels;
	}
	LockCount++;
	return false;
}

void DSimpleCanvas::Unlock()
{
	if (--LockCount <= 0)
	{
		LockCount = 0;
		Buffer = nullptr;
	}
}

FNativePalette::~FNativePalette()
{
}

FNativeTexture::~FNativeTexture()
{
}

bool FNativeTexture::CheckWrapping(bool)
{
	return true;
}

//==========================================================================
//
// The frame buffer
//
//==========================================================================

DFrameBuffer::DFrameBuffer(int width, int height)
	: DSimpleCanvas(width, height)
{
	FpsLastMs = 0;
	FpsLastSecond = 0;
	FpsFrameCount = 0;
	FpsLastCount = 0;
	TickerLastTic = 0;
}

void DFrameBuffer::DrawRateStuff()
{
	// The time of the last frame and the frames counted in the last whole second.
	if (vid_fps)
	{
		uint32_t ms = I_FPSTime();
		int howlong = int(ms - uint32_t(FpsLastMs));
		if (howlong >= 0)
		{
			char fpsbuff[40];
			mysnprintf(fpsbuff, sizeof(fpsbuff), "%2u ms (%3u fps)", unsigned(howlong), unsigned(FpsLastCount));
			if (ConFont != nullptr && Buffer != nullptr)
			{
				int textwidth = ConFont->StringWidth(fpsbuff);
				Clear(Width - textwidth, 0, Width, ConFont->GetHeight(), GPalette.NearestBlack, 0);
				DrawText(ConFont, CR_WHITE, Width - textwidth, 0, fpsbuff, DrawTag_End);
			}
			uint32_t thisSec = ms / 1000;
			if (uint32_t(FpsLastSecond) < thisSec)
			{
				FpsLastCount = int(uint32_t(FpsFrameCount) / (thisSec - uint32_t(FpsLastSecond)));
				FpsLastSecond = int(thisSec);
				FpsFrameCount = 0;
			}
			FpsFrameCount++;
		}
		FpsLastMs = int(ms);
	}

	// Dots along the bottom row: one per tic since the last frame, up to 20.
	if (ticker && Buffer != nullptr && Height > 0)
	{
		int i = I_GetTime(false);
		int tics = i - TickerLastTic;
		TickerLastTic = i;
		if (tics > 20) tics = 20;

		BYTE *row = Buffer + size_t(Height - 1) * size_t(Pitch);
		for (i = 0; i < tics * 2 && i < Width; i += 2)
		{
			row[i] = 0xff;
		}
		for (; i < 20 * 2 && i < Width; i += 2)
		{
			row[i] = 0x00;
		}
	}

	// The palette tester: every colour of the palette in a 16 x 16 square.
	if (vid_showpalette != 0 && Buffer != nullptr)
	{
		static FPaletteTester *tester;
		if (tester == nullptr)
		{
			tester = new FPaletteTester;
		}
		tester->SetTranslation(vid_showpalette);
		DrawTexture(tester, 0, 0, DrawTag_DestWidth, 112, DrawTag_DestHeight, 112, DrawTag_End);
	}
}

FPaletteTester::FPaletteTester()
{
	Width = Height = 16;
	WidthBits = HeightBits = 4;
	WidthMask = 15;
	UseType = TEXUSE_Graphic;
	Masked = false;
	MakeTexture();
}

bool FPaletteTester::CheckModified()
{
	return CurTranslation != WantTranslation;
}

void FPaletteTester::SetTranslation(int num)
{
	if (num >= 1 && num <= 9)
	{
		WantTranslation = num;
	}
}

const BYTE *FPaletteTester::GetColumn(unsigned int column, const Span **spans_out)
{
	if (CurTranslation != WantTranslation)
	{
		MakeTexture();
	}
	column &= 15;
	if (spans_out != nullptr)
	{
		*spans_out = DummySpan;
	}
	return Pixels + column * 16;
}

const BYTE *FPaletteTester::GetPixels()
{
	if (CurTranslation != WantTranslation)
	{
		MakeTexture();
	}
	return Pixels;
}

void FPaletteTester::MakeTexture()
{
	// 1 shows the palette itself; 2 to 9 show it through the eight standard translations.
	const FRemapTable *table = nullptr;
	if (WantTranslation >= 2)
	{
		table = TranslationToTable(TRANSLATION(TRANSLATION_Standard, WantTranslation - 2));
	}
	for (int x = 0; x < 16; ++x)
	{
		for (int y = 0; y < 16; ++y)
		{
			BYTE color = BYTE(y * 16 + x);
			Pixels[x * 16 + y] = table != nullptr && color < table->Count ? table->Remap[color] : color;
		}
	}
	CurTranslation = WantTranslation;
}

void DFrameBuffer::SetVSync(bool)
{
}

void DFrameBuffer::NewRefreshRate()
{
}

void DFrameBuffer::SetBlendingRect(int, int, int, int)
{
}

bool DFrameBuffer::Begin2D(bool)
{
	return false;
}

void DFrameBuffer::DrawBlendingRect()
{
}

FNativeTexture *DFrameBuffer::CreateTexture(FTexture *, bool)
{
	return nullptr;
}

FNativePalette *DFrameBuffer::CreatePalette(FRemapTable *)
{
	return nullptr;
}

void DFrameBuffer::GetHitlist(BYTE *hitlist)
{
	// The sprites of every actor of the level, whatever its status list.
	TArray<BYTE> spritelist;
	spritelist.Resize(sprites.Size());
	if (sprites.Size() > 0)
	{
		memset(&spritelist[0], 0, sprites.Size());
	}
	TThinkerIterator<AActor> iterator;
	for (AActor *actor; (actor = iterator.Next()) != nullptr; )
	{
		if (actor->sprite < sprites.Size())
		{
			spritelist[actor->sprite] = 1;
		}
	}
	auto store = [&](FTextureID id, BYTE bits)
	{
		if (id.isValid() && id.GetIndex() < TexMan.NumTextures())
		{
			hitlist[id.GetIndex()] = bits;
		}
	};
	auto add = [&](FTextureID id, BYTE bits)
	{
		if (id.isValid() && id.GetIndex() < TexMan.NumTextures())
		{
			hitlist[id.GetIndex()] |= bits;
		}
	};
	for (int i = int(sprites.Size()) - 1; i >= 0; i--)
	{
		if (!spritelist[i])
		{
			continue;
		}
		const spritedef_t &sprite = sprites[i];
		for (int frame = 0; frame < sprite.numframes; ++frame)
		{
			unsigned index = unsigned(sprite.spriteframes) + unsigned(frame);
			if (index >= SpriteFrames.Size())
			{
				break;
			}
			for (int r = 0; r < 16; ++r)
			{
				store(SpriteFrames[index].Texture[r], 8);
			}
		}
	}
	// A texture used both as a flat or wall and as something else keeps every use: each bit is
	// added, so one use does not wipe out what another marked.
	for (int i = numsectors - 1; i >= 0; i--)
	{
		add(sectors[i].GetTexture(sector_t::ceiling), 2);
		add(sectors[i].GetTexture(sector_t::floor), 2);
	}
	for (int i = numsides - 1; i >= 0; i--)
	{
		add(sides[i].GetTexture(side_t::bottom), 1);
		add(sides[i].GetTexture(side_t::mid), 1);
		add(sides[i].GetTexture(side_t::top), 1);
	}
	add(sky1texture, 4);
	add(sky2texture, 4);
}

void DFrameBuffer::GameRestart()
{
}

int DFrameBuffer::GetPixelDoubling() const
{
	return 0;
}

int DFrameBuffer::GetTrueHeight()
{
	return Height;
}

void DFrameBuffer::ScaleCoordsFromWindow(SWORD &, SWORD &)
{
}

DDummyFrameBuffer::DDummyFrameBuffer(int width, int height)
	: DFrameBuffer(0, 0)
{
	Width = width;
	Height = height;
	StoredGamma = 1.f;
}

bool DDummyFrameBuffer::Lock(bool)
{
	Buffer = nullptr;
	return false;
}

void DDummyFrameBuffer::Update()
{
}

PalEntry *DDummyFrameBuffer::GetPalette()
{
	return nullptr;
}

void DDummyFrameBuffer::GetFlashedPalette(PalEntry *)
{
}

void DDummyFrameBuffer::UpdatePalette()
{
}

bool DDummyFrameBuffer::SetGamma(float gamma)
{
	StoredGamma = gamma;
	return true;
}

bool DDummyFrameBuffer::SetFlash(PalEntry, int)
{
	return false;
}

void DDummyFrameBuffer::GetFlash(PalEntry &, int &)
{
}

int DDummyFrameBuffer::GetPageCount()
{
	return 0;
}

bool DDummyFrameBuffer::IsFullscreen()
{
	return false;
}

//==========================================================================
//
// Video modes
//
//==========================================================================

bool IVideo::SetResolution(int width, int height, int bits)
{
	int oldwidth, oldheight, oldbits;

	if (screen != nullptr)
	{
		oldwidth = screen->GetWidth();
		oldheight = screen->GetHeight();
		oldbits = DisplayBits;
	}
	else
	{
		// Before the first mode the request is its own fallback.
		oldwidth = width;
		oldheight = height;
		oldbits = bits;
	}

	I_ClosestResolution(&width, &height, bits);
	if (!I_CheckResolution(width, height, bits))
	{
		// Keep the current mode when the new one is not listed.
		if (!I_CheckResolution(oldwidth, oldheight, oldbits))
		{
			return false;
		}
		width = oldwidth;
		height = oldheight;
		bits = oldbits;
	}
	return V_DoModeSetup(width, height, bits);
}

void IVideo::DumpAdapters()
{
	Printf("Multi-monitor support unavailable.\n");
}

CCMD(vid_listadapters)
{
	if (Video != nullptr)
	{
		Video->DumpAdapters();
	}
}

void V_SetCleanScales(int width, int height)
{
	int cx1, cx2;
	V_CalcCleanFacs(320, 200, width, height, &CleanXfac, &CleanYfac, &cx1, &cx2);

	CleanWidth = width / CleanXfac;
	CleanHeight = height / CleanYfac;
	assert(CleanWidth >= 320);
	assert(CleanHeight >= 200);

	if (width < 800 || width >= 960)
	{
		if (cx1 < cx2)
		{
			// The aspect-corrected factor is already the smaller one.
			CleanXfac_1 = CleanYfac_1 = cx1;
		}
		else
		{
			CleanXfac_1 = MAX(CleanXfac - 1, 1);
			CleanYfac_1 = MAX(CleanYfac - 1, 1);
			// On large screens one step is not enough: keep the artwork within 3/4 of the width.
			while (CleanXfac_1 * 320 > width * 3 / 4 && CleanXfac_1 > 2)
			{
				CleanXfac_1--;
				CleanYfac_1--;
			}
		}
		CleanWidth_1 = width / CleanXfac_1;
		CleanHeight_1 = height / CleanYfac_1;
	}
	else
	{
		// Between 800 and 959 wide, one step smaller would leave too much of the screen empty.
		CleanXfac_1 = CleanXfac;
		CleanYfac_1 = CleanYfac;
		CleanWidth_1 = CleanWidth;
		CleanHeight_1 = CleanHeight;
	}
}

bool V_DoModeSetup(int width, int height, int bits)
{
	DFrameBuffer *buff = I_SetMode(width, height, screen);
	if (buff == nullptr)
	{
		return false;
	}

	screen = buff;
	GC::AddRootMarker(GC::ROOT_Screen, MarkScreen);
	GC::WriteBarrier(screen);
	screen->SetGamma(Gamma);
	FFont::StaticPreloadFonts();

	V_SetCleanScales(width, height);

	DisplayWidth = width;
	DisplayHeight = height;
	DisplayBits = bits;
	// No blend can equal this one, so the next frame's blend reaches the new screen even when
	// it has not changed.
	BlendR = BlendG = BlendB = BlendA = -1;
	if (Renderer != nullptr)
	{
		Renderer->OnModeSet();
	}
	return true;
}

void V_CalcCleanFacs(int designwidth, int designheight, int realwidth, int realheight,
	int *cleanx, int *cleany, int *_cx1, int *_cx2)
{
	int ratio;
	int cwidth;
	int cheight;
	int cx1, cy1, cx2, cy2;

	ratio = CheckRatio(realwidth, realheight);
	if (ratio == 4)
	{
		cwidth = realwidth;
		cheight = realheight * BaseRatioSizes[ratio][3] / 48;
	}
	else
	{
		cwidth = realwidth * BaseRatioSizes[ratio][3] / 48;
		cheight = realheight;
	}
	// Take the pair of factors, aspect-corrected or plain, whose x and y differ least.
	cx1 = MAX(cwidth / designwidth, 1);
	cy1 = MAX(cheight / designheight, 1);
	cx2 = MAX(realwidth / designwidth, 1);
	cy2 = MAX(realheight / designheight, 1);
	if (abs(cx1 - cy1) <= abs(cx2 - cy2))
	{
		*cleanx = cx1;
		*cleany = cy1;
	}
	else
	{
		*cleanx = cx2;
		*cleany = cy2;
	}

	if (*cleanx < *cleany)
		*cleany = *cleanx;
	else
		*cleanx = *cleany;

	if (_cx1 != nullptr) *_cx1 = cx1;
	if (_cx2 != nullptr) *_cx2 = cx2;
}

int CheckRatio(int width, int height, int *trueratio)
{
	int fakeratio = -1;
	int ratio;

	if (vid_aspect >= 1 && vid_aspect <= 5)
	{
		// Settings 1 to 5 in menu order: 16:9, 16:10, 4:3, 5:4, 17:10.
		static const int forcedRatio[6] = { -1, 1, 2, 0, 4, 3 };
		fakeratio = forcedRatio[vid_aspect];
	}
	if (vid_nowidescreen)
	{
		fakeratio = (vid_tft && width == height * 5 / 4) ? 4 : 0;
	}
	// The measured ratio; the wide ones within a few pixels.
	if (abs(height * 16 / 9 - width) < 10)
	{
		ratio = 1;
	}
	else if (abs(height * 17 / 10 - width) < 10)
	{
		ratio = 3;
	}
	// 16:10 screens come in more varied sizes.
	else if (abs(height * 16 / 10 - width) < 60)
	{
		// The classic modes of that shape were shown on 4:3 monitors.
		if ((width == 320 && height == 200) || (width == 640 && height == 400))
		{
			ratio = 0;
		}
		else
		{
			ratio = 2;
		}
	}
	// 1280 x 1024 and its kin are 5:4 only on flat panels.
	else if (width == height * 5 / 4 && vid_tft)
	{
		ratio = 4;
	}
	else
	{
		ratio = 0;
	}

	if (trueratio != nullptr)
	{
		*trueratio = ratio;
	}
	return (fakeratio >= 0) ? fakeratio : ratio;
}

void BuildTransTable(const PalEntry *palette)
{
	FColorMatcher matcher(palette);
	int r, g, b;

	// The palette index of every 15-bit colour.
	for (r = 0; r < 32; r++)
		for (g = 0; g < 32; g++)
			for (b = 0; b < 32; b++)
				RGB32k.RGB[r][g][b] = matcher.Pick((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));

	// Weighted colours with room between the fields for the carries of an addition.
	for (int x = 0; x < 65; x++)
	{
		for (int y = 0; y < 256; y++)
		{
			Col2RGB8[x][y] = (((palette[y].GetRed() * x) >> 4) << 20) |
				((palette[y].GetGreen() * x) >> 4) |
				(((palette[y].GetBlue() * x) >> 4) << 10);
		}
	}

	// The same with the lowest bit of red and blue cleared, so that the sum of two entries
	// cannot carry into the next field.
	for (int x = 1; x < 64; x++)
	{
		Col2RGB8_LessPrecision[x] = Col2RGB8_2[x - 1];
		for (int y = 0; y < 256; y++)
		{
			Col2RGB8_2[x - 1][y] = Col2RGB8[x][y] & 0x3feffbff;
		}
	}
	Col2RGB8_LessPrecision[0] = Col2RGB8[0];
	Col2RGB8_LessPrecision[64] = Col2RGB8[64];

	// Inverted colours, for subtractive styles.
	for (int x = 0; x < 65; x++)
	{
		for (int y = 0; y < 256; y++)
		{
			Col2RGB8_Inverse[x][y] = (((((255 - palette[y].GetRed()) * x) >> 4) << 20) |
				(((255 - palette[y].GetGreen()) * x) >> 4) |
				((((255 - palette[y].GetBlue()) * x) >> 4) << 10)) & 0x3feffbff;
		}
	}
}

CCMD(clean)
{
	Printf("CleanXfac: %d\nCleanYfac: %d\n", CleanXfac, CleanYfac);
}

UNSAFE_CCMD(vid_setmode)
{
	bool goodmode = false;
	int width = 0, height = screen != nullptr ? screen->GetHeight() : 0;
	int bits = DisplayBits;

	if (argv.argc() > 1)
	{
		width = ClampedDigits(argv[1]);
		if (argv.argc() > 2)
		{
			height = ClampedDigits(argv[2]);
			if (argv.argc() > 3)
			{
				bits = ClampedDigits(argv[3]);
			}
		}
	}

	if (width && I_CheckResolution(width, height, bits))
	{
		goodmode = true;
	}

	if (goodmode)
	{
		// The main loop applies the change before it draws the next frame.
		if (gamestate != GS_STARTUP)
		{
			setmodeneeded = true;
			NewWidth = width;
			NewHeight = height;
			NewBits = bits;
		}
	}
	else if (width)
	{
		Printf("Unknown resolution %d x %d x %d\n", width, height, bits);
	}
	else
	{
		Printf("Usage: vid_setmode <width> <height> <mode>\n");
	}
}

//==========================================================================
//
// Start-up and shut-down
//
//==========================================================================

void V_Shutdown()
{
	if (screen != nullptr)
	{
		DFrameBuffer *s = screen;
		screen = nullptr;
		s->ObjectFlags |= OF_DeleteAllowed;
		delete s;
	}
	V_ClearFonts();
}

void V_Init(bool restart)
{
	addterm(V_Shutdown, "V_Shutdown");

	// The palette comes first: the screen and the tables are made from it.
	InitPalette();

	if (restart)
	{
		if (screen != nullptr && screen->GetPalette() != nullptr)
		{
			memcpy(screen->GetPalette(), GPalette.Entries, sizeof(GPalette.Entries));
			screen->UpdatePalette();
		}
	}
	else
	{
		int width = 0, height = 0;
		const char *i;

		if ((i = Args->CheckValue("-width")))
			width = ClampedDigits(i);

		if ((i = Args->CheckValue("-height")))
			height = ClampedDigits(i);

		if (width == 0)
		{
			if (height == 0)
			{
				width = vid_defwidth;
				height = vid_defheight;
			}
			else
			{
				width = (height * 8) / 6;
			}
		}
		else if (height == 0)
		{
			height = (width * 6) / 8;
		}
		screen = new DDummyFrameBuffer(width, height);
		GC::AddRootMarker(GC::ROOT_Screen, MarkScreen);
		GC::WriteBarrier(screen);
	}
	BuildTransTable(GPalette.Entries);
}

void V_Init2()
{
	assert(screen->IsKindOf(RUNTIME_CLASS(DDummyFrameBuffer)));
	int width = screen->GetWidth();
	int height = screen->GetHeight();
	float gamma = static_cast<DDummyFrameBuffer *>(screen)->StoredGamma;

	{
		DFrameBuffer *s = screen;
		screen = nullptr;
		s->ObjectFlags |= OF_DeleteAllowed;
		delete s;
	}

	I_InitGraphics();
	I_ClosestResolution(&width, &height, 8);

	if (!Video->SetResolution(width, height, 8))
	{
		I_FatalError("Could not set resolution to %d x %d x %d", width, height, 8);
	}
	else
	{
		Printf("Resolution: %d x %d\n", screen->GetWidth(), screen->GetHeight());
	}

	screen->SetGamma(gamma);
	// The voxel models kept their own palettes until the game's was known.
	if (Renderer != nullptr) Renderer->RemapVoxels();
	FBaseCVar::ResetColors();
	// The real screen is new: its border and view size are made anew.
	V_SetBorderNeedRefresh();
	setsizeneeded = true;
}
