// Render styles.

#include "renderstyle.h"
#include "c_cvars.h"
#include "farchive.h"

// Turns legacy style numbers into four-byte blend descriptions and settles what a drawer has to
// know before using one. Assigning a number copies a row of LegacyRenderStyles. CheckFuzz then
// rewrites the operation in place from the two console variables here, while IsVisible only reads
// the style and gets both blend factors from GetAlpha.
CVAR(Bool, r_drawtrans, true, 0);
// 0: optional fuzz is drawn translucent, 1: as fuzz, 2: as a shadow.
CVAR(Int, r_drawfuzz, 1, CVF_ARCHIVE);

#define STYLE(op, src, dest, flags) FRenderStyle{ { uint8_t(op), uint8_t(src), uint8_t(dest), uint8_t(flags) } }

// Indexed by ERenderStyle, so the rows must keep the order of that enum.
const FRenderStyle LegacyRenderStyles[STYLE_Count] =
{
	STYLE(STYLEOP_None, STYLEALPHA_Zero, STYLEALPHA_Zero, 0),
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_InvSrc, STYLEF_Alpha1),
	STYLE(STYLEOP_Fuzz, STYLEALPHA_Src, STYLEALPHA_InvSrc, 0),
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_InvSrc, STYLEF_TransSoulsAlpha),
	STYLE(STYLEOP_FuzzOrAdd, STYLEALPHA_Src, STYLEALPHA_InvSrc, 0),
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_InvSrc, STYLEF_ColorIsFixed | STYLEF_Alpha1),
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_InvSrc, 0),
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_One, 0),
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_InvSrc, STYLEF_ColorIsFixed | STYLEF_RedIsAlpha),
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_InvSrc, STYLEF_ColorIsFixed),
	STYLE(STYLEOP_Shadow, STYLEALPHA_Zero, STYLEALPHA_Zero, 0),
	STYLE(STYLEOP_RevSub, STYLEALPHA_Src, STYLEALPHA_One, 0),
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_One, STYLEF_ColorIsFixed),
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_One, STYLEF_ColorIsFixed | STYLEF_RedIsAlpha),
};

FRenderStyle &FRenderStyle::operator=(int legacy)
{
	*this = (legacy < 0 || legacy >= STYLE_Count) ? LegacyRenderStyles[STYLE_None] : LegacyRenderStyles[legacy];
	return *this;
}

int GetAlpha(int type, int alpha)
{
	switch (type)
	{
	case STYLEALPHA_One: return 65536;
	case STYLEALPHA_Src: return alpha;
	case STYLEALPHA_InvSrc: return 65536 - alpha;
	default: return 0;
	}
}

bool FRenderStyle::IsVisible(int alpha) const
{
	if (BlendOp == STYLEOP_None)
	{
		return false;
	}
	if (BlendOp != STYLEOP_Add && BlendOp != STYLEOP_RevSub)
	{
		return true;
	}
	// The caller's alpha is ignored here, so STYLE_Normal stays visible even at alpha 0.
	if (Flags & STYLEF_Alpha1)
	{
		alpha = 65536;
	}
	else
	{
		alpha = alpha < 0 ? 0 : alpha > 65536 ? 65536 : alpha;
	}
	// A source factor of 0 with a destination factor of 65536 leaves the canvas as it was:
	// STYLE_Translucent at alpha 0 gives exactly that pair.
	return !(GetAlpha(SrcAlpha, alpha) == 0 && GetAlpha(DestAlpha, alpha) == 65536);
}

void FRenderStyle::CheckFuzz()
{
	if (BlendOp >= STYLEOP_FuzzOrAdd && BlendOp <= STYLEOP_FuzzOrRevSub)
	{
		if (r_drawtrans && r_drawfuzz == 0)
		{
			// Relies on both groups having the same order in ERenderOp: FuzzOrRevSub is 7, and 7 -
			// 5 + 1 gives 3, RevSub.
			BlendOp = uint8_t(BlendOp - STYLEOP_FuzzOrAdd + STYLEOP_Add);
		}
		else
		{
			BlendOp = r_drawfuzz == 2 ? STYLEOP_Shadow : STYLEOP_Fuzz;
		}
	}
}

FArchive &operator<<(FArchive &arc, FRenderStyle &style)
{
	arc << style.BlendOp << style.SrcAlpha << style.DestAlpha << style.Flags;
	return arc;
}
