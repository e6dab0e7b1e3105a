// Render styles: how a sprite, masked wall or 2D picture is blended into the canvas. A style is four
// bytes; the fourteen legacy styles are kept in a table that definitions, maps and scripts pick from.
#ifndef __R_RENDERSTYLE_H__
#define __R_RENDERSTYLE_H__

#include <stdint.h>

enum ERenderStyle
{
	STYLE_None,
	STYLE_Normal,
	STYLE_Fuzzy,
	STYLE_SoulTrans,
	STYLE_OptFuzzy,
	STYLE_Stencil,
	STYLE_Translucent,
	STYLE_Add,
	STYLE_Shaded,
	STYLE_TranslucentStencil,
	STYLE_Shadow,
	STYLE_Subtract,
	STYLE_AddStencil,
	STYLE_AddShaded,

	STYLE_Count
};

enum ERenderOp
{
	STYLEOP_None,
	STYLEOP_Add,
	STYLEOP_Sub,
	STYLEOP_RevSub,
	STYLEOP_Fuzz,
	STYLEOP_FuzzOrAdd,
	STYLEOP_FuzzOrSub,
	STYLEOP_FuzzOrRevSub,
	STYLEOP_Shadow,
};

enum ERenderAlpha
{
	STYLEALPHA_Zero,
	STYLEALPHA_One,
	STYLEALPHA_Src,
	STYLEALPHA_InvSrc,
};

enum ERenderFlags
{
	STYLEF_TransSoulsAlpha = 1,
	STYLEF_Alpha1 = 2,
	STYLEF_RedIsAlpha = 4,
	STYLEF_ColorIsFixed = 8,
	STYLEF_InvertSource = 16,
	STYLEF_InvertOverlay = 32,
	STYLEF_FadeToBlack = 64,
};

union FRenderStyle
{
	struct
	{
		uint8_t BlendOp;
		uint8_t SrcAlpha;
		uint8_t DestAlpha;
		uint8_t Flags;
	};
	uint32_t AsDWORD;

	// A legacy style number; numbers outside the table give STYLE_None.
	FRenderStyle &operator=(int legacy);
	bool operator==(const FRenderStyle &o) const { return AsDWORD == o.AsDWORD; }
	bool operator!=(const FRenderStyle &o) const { return AsDWORD != o.AsDWORD; }
	// Whether drawing with this style at this 16.16 alpha changes the canvas.
	bool IsVisible(int alpha) const;
	// Replaces the fuzz-or-blend operations by what r_drawtrans and r_drawfuzz choose.
	void CheckFuzz();
};
static_assert(sizeof(FRenderStyle) == 4, "a render style is four bytes");

// The 16.16 value of a factor code at an alpha.
int GetAlpha(int type, int alpha);

extern const FRenderStyle LegacyRenderStyles[STYLE_Count];

class FArchive;
// The four bytes in field order.
FArchive &operator<<(FArchive &arc, FRenderStyle &style);

#endif
