// The legacy render style numbers as blend settings.

#include "r_data/renderstyle.h"

#define STYLE(op, src, dest, flags) {{ BYTE(op), BYTE(src), BYTE(dest), BYTE(flags) }}

FRenderStyle LegacyRenderStyles[STYLE_Count] = {
	STYLE(STYLEOP_None, STYLEALPHA_Zero, STYLEALPHA_Zero, 0),								// None
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_InvSrc, STYLEF_Alpha1),					// Normal
	STYLE(STYLEOP_Fuzz, STYLEALPHA_Src, STYLEALPHA_InvSrc, 0),								// Fuzzy
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_InvSrc, STYLEF_TransSoulsAlpha),			// SoulTrans
	STYLE(STYLEOP_FuzzOrAdd, STYLEALPHA_Src, STYLEALPHA_InvSrc, 0),							// OptFuzzy
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_InvSrc, STYLEF_Alpha1 | STYLEF_ColorIsFixed),	// Stencil
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_InvSrc, 0),								// Translucent
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_One, 0),									// Add
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_InvSrc, STYLEF_RedIsAlpha | STYLEF_ColorIsFixed),	// Shaded
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_InvSrc, STYLEF_ColorIsFixed),				// TranslucentStencil
	STYLE(STYLEOP_Add, STYLEALPHA_Zero, STYLEALPHA_InvSrc, STYLEF_RedIsAlpha | STYLEF_ColorIsFixed),	// Shadow
	STYLE(STYLEOP_RevSub, STYLEALPHA_Src, STYLEALPHA_One, 0),								// Subtract
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_One, STYLEF_ColorIsFixed),				// AddStencil
	STYLE(STYLEOP_Add, STYLEALPHA_Src, STYLEALPHA_One, STYLEF_RedIsAlpha | STYLEF_ColorIsFixed),	// AddShaded
};

FRenderStyle &FRenderStyle::operator=(ERenderStyle legacy)
{
	if (legacy < STYLE_None || legacy >= STYLE_Count)
	{
		legacy = STYLE_None;
	}
	*this = LegacyRenderStyles[legacy];
	return *this;
}
