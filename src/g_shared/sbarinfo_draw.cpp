// The scripted bar's two drawing primitives and the coordinate and colour parsers every command
// uses. Two coordinate models: the status-bar model (virtual pixels of the script's resolution,
// anchored at the screen bottom and scaled with the bar) and the full-screen model (screen pixels,
// negative values from the right or bottom edge, optionally relative to the centre).

#include <string.h>

#include "sbarinfo.h"
#include "m_clampint.h"

#include "c_cvars.h"
#include "d_player.h"
#include "gi.h"
#include "r_translate.h"
#include "sc_man.h"
#include "v_font.h"
#include "v_text.h"
#include "v_video.h"
#include "basictypes.h"
#include "colormatcher.h"
#include "gamedataoptions.h"
#include "name.h"
#include "textures.h"

// Places the scripted bar's pictures and text on the screen. GetCoordinates and the parsing
// GetTranslation run while a script is read; the drawing methods later take the values they
// produced. DrawGraphic places one picture, while DrawString lays out a string glyph by glyph.
// Both work in doubles, apply the offsets first, convert to screen pixels and call the screen
// last. Scales and resolution come from script, and LeftX, TopY and IsScaled from the bar, so
// these must be current before a draw.
EXTERN_CVAR(Bool, hud_scale);
EXTERN_CVAR(Bool, vid_fps);

void SBarInfoCommand::GetCoordinates(FScanner &sc, bool fullScreenOffsets, SBarInfoCoordinate &x, SBarInfoCoordinate &y)
{
	SBarInfoCoordinate *coords[2] = { &x, &y };
	for (int i = 0; i < 2; ++i)
	{
		if (i == 1)
			sc.MustGetToken(',');
		bool negative = sc.CheckToken('-');
		sc.MustGetToken(TK_IntConst);
		int value = SaturateInt32(negative ? -int64_t(sc.IntValue) : int64_t(sc.IntValue),
			-SBarInfoCoordinate::MaxCoordinate, SBarInfoCoordinate::MaxCoordinate);
		bool center = false;
		if (sc.CheckToken('+'))
		{
			sc.MustGetToken(TK_Identifier);
			if (!sc.Compare("center"))
				sc.ScriptError("Expected 'center' but got '%s' instead.", sc.TokenText);
			center = true;
		}
		coords[i]->Set(value, fullScreenOffsets && center);
	}
}

int SBarInfoCommand::GetTranslation(FScanner &sc)
{
	sc.MustGetToken(TK_Identifier);
	// The colour table answers the untranslated range for names it does not hold, so only the
	// name of that range itself may come back as it.
	EColorRange range = V_FindFontColor(FName(sc.TokenText));
	if (range == CR_UNTRANSLATED && strcasecmp(sc.TokenText, "untranslated") != 0)
		sc.ScriptError("Missing definition for color %s.", sc.TokenText);
	return range;
}

// The index comes from pointer arithmetic, so CPlayer has to point into the players array. Without
// a player the answer is null, and the picture is drawn without a translation.
FRemapTable *DSBarInfo::GetTranslation() const
{
	if (CPlayer == nullptr) return nullptr;
	int kind = (gameinfo.gametype & GAME_Oxbel) ? TRANSLATION_PlayersExtra : TRANSLATION_Players;
	return TranslationToTable(TRANSLATION(kind, int(CPlayer - players)));
}

// With hud_scale on, half the screen is divided by the scale because the caller multiplies the
// result by it afterwards: 640 pixels at scale 2 give 160 here, which becomes 320, the middle.
// Without a screen, 320 by 200 is assumed.
void adjustRelCenter(bool relX, bool relY, double x, double y, double &outX, double &outY, double xScale, double yScale)
{
	double w = screen != nullptr ? screen->GetWidth() : 320;
	double h = screen != nullptr ? screen->GetHeight() : 200;
	outX = x;
	outY = y;
	if (relX)
		outX += hud_scale ? w / (2 * xScale) : w / 2;
	if (relY)
		outY += hud_scale ? h / (2 * yScale) : h / 2;
}

// Converting a double outside the int range is undefined in C++, and an open right or bottom clip
// is 2147483647.0, possibly scaled up further, so both ends saturate first.
static int ClipInt(double v)
{
	if (v >= 2147483647.0) return 2147483647;
	if (v <= -2147483647.0) return -2147483647;
	return int(v);
}

void DSBarInfo::DrawGraphic(FTexture *texture, SBarInfoCoordinate x, SBarInfoCoordinate y, int xOffset, int yOffset,
	int alpha, bool fullScreenOffsets, bool translate, bool dim, int offsetflags, bool alphaMap, int forceWidth,
	int forceHeight, fixed_t cx, fixed_t cy, fixed_t cr, fixed_t cb, bool clearDontDraw) const
{
	if (texture == nullptr || screen == nullptr)
		return;

	double w = texture->GetScaledWidthDouble(), h = texture->GetScaledHeightDouble();
	double lo = texture->GetScaledLeftOffsetDouble(), to = texture->GetScaledTopOffsetDouble();
	double dx = *x, dy = *y;
	// Drawing takes the picture's own offset off again, so centring must allow for it: with w 20
	// and lo 4 the position moves left by 6, and the offset supplies the other 4, half the width
	// in all.
	if ((offsetflags & SBARINFO_CENTER) == SBARINFO_CENTER)
	{
		if (forceWidth < 0) dx -= w / 2 - lo;
		else dx -= forceWidth * (0.5 - (w > 0 ? lo / w : 0));
		if (forceHeight < 0) dy -= h / 2 - to;
		else dy -= forceHeight * (0.5 - (h > 0 ? to / h : 0));
	}
	dx += xOffset;
	dy += yOffset;

	double rx, ry, rw, rh;
	double dcx = 0, dcy = 0, dcr = 2147483647.0, dcb = 2147483647.0;
	double sw = screen->GetWidth(), sh = screen->GetHeight();
	if (fullScreenOffsets)
	{
		double xScale = hud_scale ? script->cleanScaleX : 1;
		double yScale = hud_scale ? script->cleanScaleY : 1;
		adjustRelCenter(x.RelCenter(), y.RelCenter(), dx, dy, rx, ry, xScale, yScale);
		// The edge is chosen by the script's own value, before offsets are added, so a coordinate
		// of -5 with an offset of 10 still counts from the right edge.
		bool xright = *x < 0 && !x.RelCenter();
		bool ybot = *y < 0 && !y.RelCenter();
		rw = forceWidth < 0 ? w : forceWidth;
		rh = forceHeight < 0 ? h : forceHeight;
		// Pictures hung from the top right move down 10 units to clear the frame rate display. The
		// test needs rx while it is still negative, before the screen width is added.
		if (vid_fps && rx < 0 && ry >= 0)
			ry += 10;
		if (hud_scale)
		{
			rx *= xScale;
			ry *= yScale;
			rw *= xScale;
			rh *= yScale;
		}
		if (xright) rx += sw;
		if (ybot) ry += sh;
		// Clip distances are 16.16 fixed point, measured inwards from the picture's edges, and
		// zero leaves that side open. Subtracting lo and to finds the edges where the picture is
		// really drawn.
		if (cx != 0 || cy != 0 || cr != 0 || cb != 0)
		{
			dcx = cx == 0 ? 0 : rx + (cx / 65536.0 - lo) * xScale;
			dcy = cy == 0 ? 0 : ry + (cy / 65536.0 - to) * yScale;
			dcr = cr == 0 ? 2147483647.0 : rx + rw - (cr / 65536.0 + lo) * xScale;
			dcb = cb == 0 ? 2147483647.0 : ry + rh - (cb / 65536.0 + to) * yScale;
		}
	}
	else
	{
		dx += LeftX;
		// Rows are counted from the top of the virtual screen: with a resolution height of 200 and
		// a bar height of 32, row 168 becomes TopY + 168 + 32 - 200 = TopY, the bar's first row.
		dy += TopY + script->height - (IsScaled ? script->resolutionHeight : 200);
		rw = forceWidth < 0 ? w : forceWidth;
		rh = forceHeight < 0 ? h : forceHeight;
		dcx = cx == 0 ? 0 : dx + cx / 65536.0 - lo;
		dcy = cy == 0 ? 0 : dy + cy / 65536.0 - to;
		dcr = cr == 0 ? 2147483647.0 : dx + rw - cr / 65536.0 - lo;
		dcb = cb == 0 ? 2147483647.0 : dy + rh - cb / 65536.0 - to;
		if (IsScaled)
		{
			if (cx != 0 || cy != 0)
			{
				// VirtualToRealCoords converts a size along with the position. The dummies take
				// that part, so that rw and rh are converted just once, further down.
				double dummyw = 0, dummyh = 0;
				screen->VirtualToRealCoords(dcx, dcy, dummyw, dummyh, script->resolutionWidth, script->resolutionHeight, true, true);
				if (cx == 0) dcx = 0;
				if (cy == 0) dcy = 0;
			}
			if (cr != 0 || cb != 0 || clearDontDraw)
			{
				double dummyw = 0, dummyh = 0;
				screen->VirtualToRealCoords(dcr, dcb, dummyw, dummyh, script->resolutionWidth, script->resolutionHeight, true, true);
			}
			screen->VirtualToRealCoords(dx, dy, rw, rh, script->resolutionWidth, script->resolutionHeight, true, true);
		}
		else
		{
			dy += 200 - script->resolutionHeight;
			dcy += 200 - script->resolutionHeight;
			dcb += 200 - script->resolutionHeight;
		}
		rx = dx;
		ry = dy;
	}

	if (clearDontDraw)
	{
		double left = rx > dcx ? rx : dcx;
		double top = ry > dcy ? ry : dcy;
		double right = dcr < left + rw ? dcr : left + rw;
		double bottom = dcb < top + rh ? dcb : top + rh;
		screen->Clear(ClipInt(left), ClipInt(top), ClipInt(right), ClipInt(bottom), ColorMatcher.Pick(0, 0, 0), 0);
		return;
	}
	screen->DrawTexture(texture, rx, ry,
		DrawTag_DestWidthF, rw,
		DrawTag_DestHeightF, rh,
		DrawTag_ClipLeft, ClipInt(dcx),
		DrawTag_ClipTop, ClipInt(dcy),
		DrawTag_ClipRight, ClipInt(dcr),
		DrawTag_ClipBottom, ClipInt(dcb),
		DrawTag_Translation, translate ? GetTranslation() : nullptr,
		DrawTag_ColorOverlay, dim ? 0xAA000000u : 0u,
		DrawTag_CenterBottomOffsets, (offsetflags & SBARINFO_CENTERBOTTOM) == SBARINFO_CENTERBOTTOM,
		DrawTag_Alpha, alpha,
		DrawTag_AlphaChannel, int(alphaMap),
		alphaMap ? DrawTag_FillColor : DrawTag_Skip, 0,
		DrawTag_End);
}

void DSBarInfo::DrawString(FFont *font, const char *str, SBarInfoCoordinate x, SBarInfoCoordinate y, int xOffset,
	int yOffset, int alpha, bool fullScreenOffsets, int translation, int spacing, bool drawshadow, int shadowX,
	int shadowY) const
{
	if (font == nullptr || str == nullptr || screen == nullptr)
		return;
	x += spacing;
	double ax = *x, ay = *y;
	double xScale = 1, yScale = 1;
	FRemapTable *remap = font->GetColorTranslation(EColorRange(translation));
	int boldTranslation = translation != 0 ? translation - 1 : NumTextColors - 1;
	if (fullScreenOffsets)
	{
		if (hud_scale)
		{
			xScale = script->cleanScaleX;
			yScale = script->cleanScaleY;
		}
		adjustRelCenter(x.RelCenter(), y.RelCenter(), *x, *y, ax, ay, xScale, yScale);
	}
	double sw = screen->GetWidth(), sh = screen->GetHeight();
	bool mono = script->spacingCharacter != '\0';
	const BYTE *p = (const BYTE *)str;
	while (*p != '\0')
	{
		if (*p == ' ')
		{
			ax += mono ? font->GetCharWidth(BYTE(script->spacingCharacter)) : font->GetSpaceWidth();
			++p;
			continue;
		}
		if (*p == TEXTCOLOR_ESCAPE)
		{
			// V_ParseFontColor moves p past the colour code. A code that gives no colour leaves
			// the current remap in force.
			++p;
			EColorRange newColor = V_ParseFontColor(p, translation, boldTranslation);
			if (newColor != CR_UNDEFINED)
				remap = font->GetColorTranslation(newColor);
			continue;
		}
		int width = mono ? font->GetCharWidth(BYTE(script->spacingCharacter)) : font->GetCharWidth(*p);
		int glyphWidth = width;
		FTexture *glyph = font->GetChar(*p, &glyphWidth);
		if (!mono)
			width = glyphWidth;
		++p;
		if (glyph == nullptr)
			continue;
		double lo = glyph->GetScaledLeftOffsetDouble();
		// The step of lo + 1 is taken back after drawing, so the net advance is width + spacing: a
		// glyph 8 wide with lo 0 and spacing 1 is drawn at ax + 1, and the next starts from ax +
		// 9.
		if (!mono)
			ax += lo + 1;
		double rx = ax + xOffset, ry = ay + yOffset;
		double rw = glyph->GetScaledWidthDouble(), rh = glyph->GetScaledHeightDouble();
		if (mono)
		{
			// A narrow glyph stays at the left of its cell unless the alignment is 1 for the
			// middle or 2 for the right: in a cell of 8, a glyph 4 wide moves by 2 or by 4.
			double cell = font->GetCharWidth(BYTE(script->spacingCharacter));
			if (script->spacingAlignment == 1)
				rx += cell / 2 - rw / 2;
			else if (script->spacingAlignment == 2)
				rx += cell - rw;
		}
		if (fullScreenOffsets)
		{
			if (vid_fps && ax < 0 && ay >= 0)
				ry += 10;
			bool xright = rx < 0, ybot = ry < 0;
			if (hud_scale)
			{
				rx *= xScale;
				ry *= yScale;
				rw *= xScale;
				rh *= yScale;
			}
			if (xright) rx += sw;
			if (ybot) ry += sh;
		}
		else
		{
			rx += LeftX;
			ry += TopY + script->height - (IsScaled ? script->resolutionHeight : 200);
			if (IsScaled)
				screen->VirtualToRealCoords(rx, ry, rw, rh, script->resolutionWidth, script->resolutionHeight, true, true);
			else
				ry += 200 - script->resolutionHeight;
		}
		// The shadow goes first so that the glyph covers it. At 0.40625 of the text's alpha, 65536
		// becomes 26624.
		if (drawshadow)
		{
			screen->DrawTexture(glyph, rx + shadowX * xScale, ry + shadowY * yScale,
				DrawTag_DestWidthF, rw,
				DrawTag_DestHeightF, rh,
				DrawTag_Alpha, int(alpha * 0.40625),
				DrawTag_AlphaChannel, 1,
				DrawTag_FillColor, 0,
				DrawTag_End);
		}
		screen->DrawTexture(glyph, rx, ry,
			DrawTag_DestWidthF, rw,
			DrawTag_DestHeightF, rh,
			DrawTag_Translation, remap,
			DrawTag_Alpha, alpha,
			DrawTag_End);
		if (!mono)
			ax += width + spacing - (lo + 1);
		else
			ax += font->GetCharWidth(BYTE(script->spacingCharacter)) + spacing;
	}
}
