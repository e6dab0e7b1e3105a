// Texture drawing with its tag list: the parser that turns a tag list into DrawParms, the mapping of
// virtual screens onto the real one with its aspect correction, the column loop that draws the
// picture into the canvas, and the bars beside a 4:3 picture on other screen shapes.
//
// The columns are drawn here, not by the 3D renderer's drawers: the 2D layer draws 8-bit palette
// indices in every render style the tag list can select (normal, translucent, additive, stencil,
// shaded and subtractive), clipped to the clip rectangle and the canvas.

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "c_cvars.h"
#include "colormatcher.h"
#include "m_clampint.h"
#include "r_translate.h"
#include "textures.h"
#include "v_drawtags.h"
#include "v_palette.h"
#include "v_video.h"
#include "xs_Float.h"

CVAR(Bool, hud_scale, false, CVF_ARCHIVE);

void (*V_PictureDrawnHook)();

static inline BYTE BlendIndex(uint32_t c)
{
	c |= 0x01F07C1F;
	return RGB32k.All[c & (c >> 15)];
}

void DCanvas::DrawTexture(FTexture *img, double x, double y, int tags_first, ...)
{
	va_list tags;
	va_start(tags, tags_first);
	DrawTextureV(img, x, y, uint32_t(tags_first), tags);
	va_end(tags);
}

//==========================================================================
//
// The tag list
//
//==========================================================================

bool DCanvas::ParseDrawTextureTags(FTexture *img, double x, double y, uint32_t tag, va_list tags,
	DrawParms *parms, bool fortext) const
{
	(void)fortext;
	if (img == nullptr || img->UseType == TEXUSE_Null)
	{
		return false;
	}
	// Positions beyond this are certainly a mistake, and would overflow the 16.16 maths; a
	// position that is not a number lies nowhere.
	if (!(x >= -16383 && x <= 16383 && y >= -16383 && y <= 16383))
	{
		return false;
	}

	bool virtBottom = false;
	parms->x = x;
	parms->y = y;
	parms->texwidth = img->GetScaledWidthDouble();
	parms->texheight = img->GetScaledHeightDouble();
	parms->destwidth = parms->texwidth;
	parms->destheight = parms->texheight;
	parms->virtWidth = Width;
	parms->virtHeight = Height;
	parms->windowleft = 0;
	parms->windowright = parms->texwidth;
	parms->dclip = Height;
	parms->uclip = 0;
	parms->lclip = 0;
	parms->rclip = Width;
	parms->top = img->GetScaledTopOffset();
	parms->left = img->GetScaledLeftOffset();
	parms->alpha = 65536;
	parms->fillcolor = -1;
	parms->remap = nullptr;
	parms->translation = nullptr;
	parms->colorOverlay = 0;
	parms->alphaChannel = 0;
	parms->flipX = 0;
	parms->shadowAlpha = 0;
	parms->shadowColor = 0;
	parms->keepratio = 0;
	parms->masked = 1;
	parms->basic = 0;
	parms->style.BlendOp = 255;	// unset
	parms->style.SrcAlpha = 0;
	parms->style.DestAlpha = 0;
	parms->style.Flags = 0;
	parms->reserved1 = parms->reserved2 = nullptr;
	bool fillcolorset = false;

	for (FTagReader reader(tag, tags); reader.Tag != DrawTag_End; reader.Next())
	{
		bool boolval;
		int intval;
		switch (reader.Tag)
		{
		default:
			reader.Int();
			break;

		case DrawTag_DestWidth:
			parms->destwidth = reader.Int();
			break;
		case DrawTag_DestWidthF:
			parms->destwidth = reader.Double();
			break;
		case DrawTag_DestHeight:
			parms->destheight = reader.Int();
			break;
		case DrawTag_DestHeightF:
			parms->destheight = reader.Double();
			break;

		case DrawTag_Clean:
			if (reader.Int())
			{
				parms->x = (parms->x - 160.0) * CleanXfac + (Width * 0.5);
				parms->y = (parms->y - 100.0) * CleanYfac + (Height * 0.5);
				parms->destwidth = parms->texwidth * CleanXfac;
				parms->destheight = parms->texheight * CleanYfac;
			}
			break;
		case DrawTag_CleanSize:
			if (reader.Int())
			{
				parms->destwidth = parms->texwidth * CleanXfac;
				parms->destheight = parms->texheight * CleanYfac;
			}
			break;
		case DrawTag_CleanSizeReduced:
			if (reader.Int())
			{
				parms->destwidth = parms->texwidth * CleanXfac_1;
				parms->destheight = parms->texheight * CleanYfac_1;
			}
			break;

		case DrawTag_Virtual320x200Bottom:
			virtBottom = true;
			// fall through
		case DrawTag_Virtual320x200:
			if (reader.Int())
			{
				parms->virtWidth = 320;
				parms->virtHeight = 200;
			}
			break;

		case DrawTag_HudRules:
		{
			intval = reader.Int();
			bool xright = parms->x < 0;
			bool ybot = parms->y < 0;
			if (hud_scale)
			{
				parms->x *= CleanXfac;
				if (intval == HUD_HorizCenter)
					parms->x += Width * 0.5;
				else if (xright)
					parms->x = Width + parms->x;
				parms->y *= CleanYfac;
				if (ybot)
					parms->y = Height + parms->y;
				parms->destwidth = parms->texwidth * CleanXfac;
				parms->destheight = parms->texheight * CleanYfac;
			}
			else
			{
				if (intval == HUD_HorizCenter)
					parms->x += Width * 0.5;
				else if (xright)
					parms->x = Width + parms->x;
				if (ybot)
					parms->y = Height + parms->y;
			}
			break;
		}

		case DrawTag_VirtualWidth:
			parms->virtWidth = reader.Int();
			break;
		case DrawTag_VirtualWidthF:
			parms->virtWidth = reader.Double();
			break;
		case DrawTag_VirtualHeight:
			parms->virtHeight = reader.Int();
			break;
		case DrawTag_VirtualHeightF:
			parms->virtHeight = reader.Double();
			break;

		case DrawTag_Alpha:
			intval = reader.Int();
			parms->alpha = intval > 65536 ? 65536 : intval;
			break;
		case DrawTag_AlphaChannel:
			parms->alphaChannel = reader.Int();
			break;
		case DrawTag_FillColor:
			parms->fillcolor = reader.Int();
			fillcolorset = true;
			break;
		case DrawTag_Translation:
		{
			FRemapTable *remap = static_cast<FRemapTable *>(reader.Pointer());
			parms->remap = (remap != nullptr && remap->Inert) ? nullptr : remap;
			break;
		}
		case DrawTag_ColorOverlay:
			parms->colorOverlay = reader.UInt();
			break;

		case DrawTag_MirrorX:
			parms->flipX = reader.Int();
			break;

		case DrawTag_TopOffset:
			parms->top = reader.Int();
			break;
		case DrawTag_TopOffsetF:
			parms->top = reader.Double();
			break;
		case DrawTag_LeftOffset:
			parms->left = reader.Int();
			break;
		case DrawTag_LeftOffsetF:
			parms->left = reader.Double();
			break;
		case DrawTag_CenterOffsets:
			if (reader.Int())
			{
				parms->left = parms->texwidth * 0.5;
				parms->top = parms->texheight * 0.5;
			}
			break;
		case DrawTag_CenterBottomOffsets:
			if (reader.Int())
			{
				parms->left = parms->texwidth * 0.5;
				parms->top = parms->texheight;
			}
			break;

		case DrawTag_WindowLeft:
			parms->windowleft = reader.Int();
			break;
		case DrawTag_WindowLeftF:
			parms->windowleft = reader.Double();
			break;
		case DrawTag_WindowRight:
			parms->windowright = reader.Int();
			break;
		case DrawTag_WindowRightF:
			parms->windowright = reader.Double();
			break;

		case DrawTag_ClipTop:
			intval = reader.Int();
			parms->uclip = intval < 0 ? 0 : intval;
			break;
		case DrawTag_ClipBottom:
			intval = reader.Int();
			parms->dclip = intval > Height ? Height : intval;
			break;
		case DrawTag_ClipLeft:
			intval = reader.Int();
			parms->lclip = intval < 0 ? 0 : intval;
			break;
		case DrawTag_ClipRight:
			intval = reader.Int();
			parms->rclip = intval > Width ? Width : intval;
			break;

		case DrawTag_ShadowAlpha:
			intval = reader.Int();
			parms->shadowAlpha = intval > 65536 ? 65536 : intval;
			break;
		case DrawTag_ShadowColor:
			parms->shadowColor = reader.Int();
			break;
		case DrawTag_Shadow:
			boolval = reader.Int() != 0;
			if (boolval)
			{
				parms->shadowAlpha = 32768;
				parms->shadowColor = 0;
			}
			else
			{
				parms->shadowAlpha = 0;
			}
			break;

		case DrawTag_Masked:
			parms->masked = reader.Int();
			break;
		case DrawTag_KeepRatio:
			parms->keepratio = reader.Int();
			break;
		case DrawTag_RenderStyle:
			parms->style.AsDWORD = reader.UInt();
			break;

		case DrawTag_ReservedFlag:
			parms->basic = reader.Int();
			break;
		case DrawTag_ReservedPointer1:
			parms->reserved1 = reader.Pointer();
			break;
		case DrawTag_ReservedPointer2:
			parms->reserved2 = reader.Pointer();
			break;

		case DrawTag_FillScreen:
			if (reader.Int())
			{
				parms->x = parms->y = 0;
				parms->virtWidth = parms->texwidth;
				parms->virtHeight = parms->texheight;
			}
			break;
		}
	}

	if (parms->uclip >= parms->dclip || parms->lclip >= parms->rclip)
	{
		return false;
	}
	if (parms->virtWidth != Width || parms->virtHeight != Height)
	{
		VirtualToRealCoords(parms->x, parms->y, parms->destwidth, parms->destheight,
			parms->virtWidth, parms->virtHeight, virtBottom, !parms->keepratio);
	}
	if (parms->destwidth <= 0 || parms->destheight <= 0)
	{
		return false;
	}
	if (parms->remap != nullptr)
	{
		parms->translation = parms->remap->Remap;
	}
	if (parms->style.BlendOp == 255)
	{
		if (fillcolorset)
		{
			if (parms->alphaChannel)
				parms->style = STYLE_Shaded;
			else if (parms->alpha < 65536)
				parms->style = STYLE_TranslucentStencil;
			else
				parms->style = STYLE_Stencil;
		}
		else if (parms->alpha < 65536)
		{
			parms->style = STYLE_Translucent;
		}
		else
		{
			parms->style = STYLE_Normal;
		}
	}
	return true;
}

//==========================================================================
//
// Virtual screens
//
//==========================================================================

void DCanvas::VirtualToRealCoords(double &x, double &y, double &w, double &h, double vwidth, double vheight,
	bool vbottom, bool handleaspect) const
{
	int myratio = handleaspect ? CheckRatio(Width, Height) : 0;
	double right = x + w;
	double bottom = y + h;

	if (myratio != 0 && myratio != 4)
	{
		// A wide screen: the 4:3 area is centred between bars.
		x = (x - vwidth * 0.5) * Width * 960 / (vwidth * BaseRatioSizes[myratio][0]) + Width * 0.5;
		w = (right - vwidth * 0.5) * Width * 960 / (vwidth * BaseRatioSizes[myratio][0]) + Width * 0.5 - x;
	}
	else
	{
		x = x * Width / vwidth;
		w = right * Width / vwidth - x;
	}
	if (myratio == 4)
	{
		// 5:4: the 4:3 area is centred, or put at the bottom, between bars above and below.
		y = (y - vheight * 0.5) * Height * 600 / (vheight * BaseRatioSizes[myratio][1]) + Height * 0.5;
		h = (bottom - vheight * 0.5) * Height * 600 / (vheight * BaseRatioSizes[myratio][1]) + Height * 0.5;
		if (vbottom)
		{
			y += (Height - Height * BaseRatioSizes[myratio][3] / 48) * 0.5;
			h += (Height - Height * BaseRatioSizes[myratio][3] / 48) * 0.5;
		}
		h -= y;
	}
	else
	{
		y = y * Height / vheight;
		h = bottom * Height / vheight - y;
	}
}

void DCanvas::VirtualToRealCoordsFixed(fixed_t &x, fixed_t &y, fixed_t &w, fixed_t &h, int vwidth, int vheight,
	bool vbottom, bool handleaspect) const
{
	double dx = float(x / 65536.0), dy = float(y / 65536.0), dw = float(w / 65536.0), dh = float(h / 65536.0);
	VirtualToRealCoords(dx, dy, dw, dh, vwidth, vheight, vbottom, handleaspect);
	x = xs_Fix<16>::ToFix(dx);
	y = xs_Fix<16>::ToFix(dy);
	w = xs_Fix<16>::ToFix(dw);
	h = xs_Fix<16>::ToFix(dh);
}

void DCanvas::VirtualToRealCoordsInt(int &x, int &y, int &w, int &h, int vwidth, int vheight,
	bool vbottom, bool handleaspect) const
{
	double dx = x, dy = y, dw = w, dh = h;
	VirtualToRealCoords(dx, dy, dw, dh, vwidth, vheight, vbottom, handleaspect);
	// Scripts choose these rectangles: one far outside the screen saturates instead of wrapping.
	x = ClampToInt(dx + 0.5);
	y = ClampToInt(dy + 0.5);
	w = SaturateInt32(int64_t(ClampToInt(dx + dw + 0.5)) - x);
	h = SaturateInt32(int64_t(ClampToInt(dy + dh + 0.5)) - y);
}

//==========================================================================
//
// Drawing
//
//==========================================================================

namespace
{
// How one picture's pixels meet the canvas.
struct PixelWriter
{
	const BYTE *Translation;	// null: the picture's own indices
	int Mode;					// below
	int Alpha;					// 0 to 64
	BYTE FillIndex;				// for stencils
	bool Coverage;				// the red of the pixel's colour is the coverage (shaded styles)
	bool Stencil;				// every pixel in FillIndex

	enum { OPAQUE, BLEND, ADD, REVSUB, SUB, SHADOW };

	void Put(BYTE *dest, BYTE pixel) const
	{
		BYTE color = Translation != nullptr ? Translation[pixel] : pixel;
		int alpha = Alpha;
		if (Coverage)
		{
			// By the colour's red, not the index: a picture converted to the game palette keeps
			// its strength whatever index its grey landed on.
			alpha = (alpha * GPalette.Entries[pixel].GetRed() + 128) / 255;
			if (alpha > 64) alpha = 64;
			color = FillIndex;
		}
		else if (Stencil)
		{
			color = FillIndex;
		}
		switch (Mode)
		{
		case OPAQUE:
			if (Coverage)
				*dest = BlendIndex(Col2RGB8[alpha][color] + Col2RGB8[64 - alpha][*dest]);
			else
				*dest = color;
			break;
		case BLEND:
			*dest = BlendIndex(Col2RGB8[alpha][color] + Col2RGB8[64 - alpha][*dest]);
			break;
		case ADD:
		{
			uint32_t a = Col2RGB8_LessPrecision[alpha][color] + Col2RGB8_LessPrecision[64][*dest];
			uint32_t b = a;
			a |= 0x01f07c1f;
			b &= 0x40100400;
			a &= 0x3fffffff;
			b = b - (b >> 5);
			a |= b;
			*dest = RGB32k.All[a & (a >> 15)];
			break;
		}
		case REVSUB:
		case SUB:
		{
			// Subtract component by component, each clamped at 0.
			PalEntry s = GPalette.Entries[color], d = GPalette.Entries[*dest];
			int r, g, bl;
			if (Mode == REVSUB)
			{
				r = d.GetRed() - s.GetRed() * alpha / 64;
				g = d.GetGreen() - s.GetGreen() * alpha / 64;
				bl = d.GetBlue() - s.GetBlue() * alpha / 64;
			}
			else
			{
				r = s.GetRed() * alpha / 64 - d.GetRed();
				g = s.GetGreen() * alpha / 64 - d.GetGreen();
				bl = s.GetBlue() * alpha / 64 - d.GetBlue();
			}
			r = r < 0 ? 0 : r; g = g < 0 ? 0 : g; bl = bl < 0 ? 0 : bl;
			*dest = RGB32k.RGB[r >> 3][g >> 3][bl >> 3];
			break;
		}
		case SHADOW:
			// Fuzz and shadow darken what lies below by a quarter.
			*dest = BlendIndex(Col2RGB8[16][GPalette.NearestBlack] + Col2RGB8[48][*dest]);
			break;
		}
	}
};

// The light row of a fade toward overlay: each palette colour moved toward it by row / 32.
void BuildOverlayMap(BYTE map[256], PalEntry overlay, int row)
{
	for (int i = 0; i < 256; ++i)
	{
		PalEntry c = GPalette.Entries[i];
		int r = c.GetRed() + (overlay.GetRed() - c.GetRed()) * row / 32;
		int g = c.GetGreen() + (overlay.GetGreen() - c.GetGreen()) * row / 32;
		int b = c.GetBlue() + (overlay.GetBlue() - c.GetBlue()) * row / 32;
		map[i] = ColorMatcher.Pick(r, g, b);
	}
}
}

// One colour over a short run of a row, given as the colour repeated in every byte of a word.
// Stretched pictures repeat each column a few times; a library call per run of a handful of bytes
// costs more than the bytes.
static inline void FillRun(BYTE *dest, uint64_t pattern, int run)
{
	if (run > 15)
	{
		memset(dest, BYTE(pattern), size_t(run));
		return;
	}
	if (run & 8) { memcpy(dest, &pattern, 8); dest += 8; }
	if (run & 4) { memcpy(dest, &pattern, 4); dest += 4; }
	if (run & 2) { memcpy(dest, &pattern, 2); dest += 2; }
	if (run & 1) { *dest = BYTE(pattern); }
}

void DCanvas::DrawTextureV(FTexture *img, double x, double y, uint32_t tag, va_list tags)
{
	DrawParms parms;
	if (!ParseDrawTextureTags(img, x, y, tag, tags, &parms, false))
	{
		return;
	}
	// Whichever way the drawing below ends, once the canvas is unlocked.
	struct AfterPicture
	{
		~AfterPicture()
		{
			if (V_PictureDrawnHook != nullptr) V_PictureDrawnHook();
		}
	} afterPicture;
	Lock(true);
	if (Buffer == nullptr || img->GetWidth() == 0 || img->GetHeight() == 0)
	{
		Unlock();
		return;
	}

	// A translation shorter than the palette (a font's colour ranges) maps the indices it has;
	// the others draw as themselves.
	BYTE fullmap[256];
	if (parms.remap != nullptr && parms.translation == parms.remap->Remap && parms.remap->Count < 256)
	{
		int count = parms.remap->Count < 0 ? 0 : parms.remap->Count;
		memcpy(fullmap, parms.remap->Remap, count);
		for (int i = count; i < 256; ++i) fullmap[i] = BYTE(i);
		parms.translation = fullmap;
	}

	BYTE overlaymap[256];
	if (PalEntry(parms.colorOverlay).GetAlpha() != 0)
	{
		PalEntry overlay(parms.colorOverlay);
		int inv = parms.style.Flags & (STYLEF_InvertOverlay | STYLEF_InvertSource);
		if (inv == STYLEF_InvertOverlay || inv == STYLEF_InvertSource)
		{
			overlay = overlay.InverseColor();
		}
		int row = overlay.GetAlpha() * 32 / 255;
		if (row > 31) row = 31;
		BuildOverlayMap(overlaymap, overlay, row);
		parms.translation = overlaymap;
	}

	if (!parms.style.IsVisible(parms.alpha))
	{
		Unlock();
		return;
	}

	PixelWriter writer;
	writer.Translation = parms.translation;
	writer.Coverage = (parms.style.Flags & STYLEF_RedIsAlpha) != 0;
	writer.FillIndex = 0;
	int alpha = (parms.style.Flags & STYLEF_Alpha1) ? 65536 : parms.alpha;
	if (alpha < 0) alpha = 0;
	if (alpha > 65536) alpha = 65536;
	writer.Alpha = alpha >> 10;
	bool stencil = (parms.style.Flags & STYLEF_ColorIsFixed) != 0;
	writer.Stencil = stencil;
	if (stencil)
	{
		PalEntry fill(uint32_t(parms.fillcolor));
		writer.FillIndex = ColorMatcher.Pick(fill.GetRed(), fill.GetGreen(), fill.GetBlue());
	}
	switch (parms.style.BlendOp)
	{
	case STYLEOP_Add:
		if (parms.style.DestAlpha == STYLEALPHA_One)
			writer.Mode = PixelWriter::ADD;
		else if (writer.Alpha >= 64 && !writer.Coverage)
			writer.Mode = PixelWriter::OPAQUE;
		else
			writer.Mode = PixelWriter::BLEND;
		break;
	case STYLEOP_RevSub:
		writer.Mode = PixelWriter::REVSUB;
		break;
	case STYLEOP_Sub:
		writer.Mode = PixelWriter::SUB;
		break;
	default:
		writer.Mode = PixelWriter::SHADOW;
		break;
	}

	double x0 = parms.x - parms.left * parms.destwidth / parms.texwidth;
	double y0 = parms.y - parms.top * parms.destheight / parms.texheight;

	// Vertical mapping in 16.16: the picture's top row at the whole pixel of y0, the scale the
	// drawn height over the pixel height. The tags are the caller's numbers: a top edge or a
	// scale that is not finite, or so far out that the 16.16 maths would overflow, draws nothing.
	int texheight = img->GetHeight();
	const double yscalef = parms.destheight * 65536.0 / texheight;
	const double limit = 1073741824.0;	// 2^30 pixels
	if (!(yscalef > 2) || !(yscalef < limit * 65536) || !(fabs(y0) < limit) || !isfinite(x0))
	{
		Unlock();
		return;
	}
	int64_t yscale = int64_t(yscalef);
	int64_t spritetop = int64_t(floor(y0)) << 16;
	int64_t iscale = (int64_t(1) << 32) / yscale;

	double x1 = x0 + parms.destwidth;
	double frac = 0;
	double xstep = img->GetWidth() / parms.destwidth;
	if (parms.flipX)
	{
		frac = img->GetWidth() - 1.0 / 65536;
		xstep = -xstep;
	}
	if (parms.windowleft > 0 || parms.windowright < parms.texwidth)
	{
		double k = parms.destwidth / parms.texwidth;
		x0 += parms.windowleft * k;
		frac += parms.windowleft * (img->GetWidth() / parms.texwidth) * (parms.flipX ? -1 : 1);
		x1 -= (parms.texwidth - parms.windowright) * k;
	}
	int lclip = parms.lclip < 0 ? 0 : parms.lclip;
	int rclip = parms.rclip > Width ? Width : parms.rclip;
	int uclip = parms.uclip < 0 ? 0 : parms.uclip;
	int dclip = parms.dclip > Height ? Height : parms.dclip;
	// The edges are clamped to the clip rectangle while they are still doubles: a huge or
	// non-finite edge never becomes a pixel number outside the canvas.
	if (!isfinite(x0) || isnan(x1) || isnan(frac) || isnan(xstep))
	{
		Unlock();
		return;
	}
	if (x0 < lclip)
	{
		frac += (lclip - x0) * xstep;
		x0 = lclip;
	}
	if (x1 > rclip)
	{
		x1 = rclip;
	}
	if (!(x0 < x1))
	{
		Unlock();
		return;
	}
	// Past the texture's edges every column is clamped to the edge column anyway; these bounds
	// only keep the 16.16 sums below from overflowing.
	const double fraclimit = 1073741824.0;	// 2^30 texels
	frac = frac < -fraclimit ? -fraclimit : frac > fraclimit ? fraclimit : isnan(frac) ? 0 : frac;
	xstep = xstep < -fraclimit ? -fraclimit : xstep > fraclimit ? fraclimit : xstep;

	// Opaque pictures, the common case, write through one table without the writer's choices.
	bool plain = writer.Mode == PixelWriter::OPAQUE && !writer.Coverage && !writer.Stencil;
	BYTE identity[256];
	const BYTE *colormap = writer.Translation;
	if (colormap == nullptr)
	{
		for (int i = 0; i < 256; ++i) identity[i] = BYTE(i);
		colormap = identity;
	}

	int64_t fixfrac = int64_t(frac * 65536.0);
	int64_t fixstep = int64_t(xstep * 65536.0);
	int colstart = int(x0), colend = int(x1);
	FTexture::Span fullspan[2] = { { 0, WORD(texheight) }, { 0, 0 } };
	for (int col = colstart; col < colend; ++col, fixfrac += fixstep)
	{
		int64_t texpos = fixfrac >> 16;
		int texcol = texpos < 0 ? 0 : texpos >= img->GetWidth() ? img->GetWidth() - 1 : int(texpos);
		// A picture stretched wider than it is repeats each of its columns: opaque writes of the
		// repeated columns go row by row, a run at a time, which keeps the writes together in
		// memory instead of one cache line per pixel.
		int run = 1;
		if (plain && fixstep > 0 && fixstep < 65536)
		{
			int64_t next = fixfrac + fixstep;
			while (col + run < colend && (next >> 16) == texpos)
			{
				++run;
				next += fixstep;
			}
		}
		const FTexture::Span *spans;
		const BYTE *pixels = img->GetColumn(texcol, parms.masked ? &spans : nullptr);
		if (pixels == nullptr)
		{
			continue;
		}
		if (!parms.masked)
		{
			spans = fullspan;
		}
		for (; spans != nullptr && spans->Length != 0; ++spans)
		{
			int64_t top = spritetop + yscale * spans->TopOffset;
			int64_t bottom = top + yscale * spans->Length;
			int64_t ylfull = (top + 0xFFFF) >> 16;
			int64_t yhfull = (bottom - 1) >> 16;
			if (ylfull < uclip) ylfull = uclip;
			if (yhfull >= dclip) yhfull = dclip - 1;
			if (ylfull > yhfull)
			{
				continue;
			}
			int yl = int(ylfull), yh = int(yhfull);
			int spanend = spans->TopOffset + spans->Length;
			BYTE *dest = Buffer + size_t(yl) * Pitch + col;
			int64_t texfrac = ((int64_t(yl) << 16) - spritetop) * iscale;	// 32.32 rows
			int64_t texstep = iscale << 16;
			if (plain)
			{
				if (run == 1)
				{
					for (int yy = yl; yy <= yh; ++yy, dest += Pitch, texfrac += texstep)
					{
						int row = int(texfrac >> 32);
						row = row < spans->TopOffset ? spans->TopOffset : row >= spanend ? spanend - 1 : row;
						*dest = colormap[pixels[row]];
					}
					continue;
				}
				for (int yy = yl; yy <= yh; ++yy, dest += Pitch, texfrac += texstep)
				{
					int row = int(texfrac >> 32);
					row = row < spans->TopOffset ? spans->TopOffset : row >= spanend ? spanend - 1 : row;
					FillRun(dest, 0x0101010101010101ull * colormap[pixels[row]], run);
				}
				continue;
			}
			for (int yy = yl; yy <= yh; ++yy, dest += Pitch, texfrac += texstep)
			{
				int row = int(texfrac >> 32);
				row = row < spans->TopOffset ? spans->TopOffset : row >= spanend ? spanend - 1 : row;
				writer.Put(dest, pixels[row]);
			}
		}
		col += run - 1;
		fixfrac += fixstep * (run - 1);
	}
	Unlock();
}

void DCanvas::FillBorder(FTexture *img)
{
	int myratio = CheckRatio(Width, Height);
	if (myratio == 0)
	{
		return;
	}
	int bordtop, bordbottom, bordleft, bordright, bord;
	if (myratio == 4)
	{
		bord = Height - Height * BaseRatioSizes[myratio][3] / 48;
		bordtop = bord / 2;
		bordbottom = bord - bordtop;
		bordleft = bordright = 0;
	}
	else
	{
		bord = Width - Width * BaseRatioSizes[myratio][3] / 48;
		bordleft = bord / 2;
		bordright = bord - bordleft;
		bordtop = bordbottom = 0;
	}

	auto fill = [&](int left, int top, int right, int bottom)
	{
		if (left >= right || top >= bottom)
		{
			return;
		}
		if (img != nullptr)
		{
			FlatFill(left, top, right, bottom, img);
		}
		else
		{
			Clear(left, top, right, bottom, GPalette.NearestBlack, 0);
		}
	};
	fill(0, 0, Width, bordtop);
	fill(0, bordtop, bordleft, Height - bordbottom);
	fill(Width - bordright, bordtop, Width, Height - bordbottom);
	fill(0, Height - bordbottom, Width, Height);
}
