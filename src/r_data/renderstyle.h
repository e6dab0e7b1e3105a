// How an actor is blended into the view: a render style packs the blend operation, the two blend
// factors and a few flags into 32 bits, and the legacy style numbers of the definition language
// name the common combinations.
#ifndef __RENDERSTYLE_H__
#define __RENDERSTYLE_H__

#include "basictypes.h"

enum ERenderStyle
{
	STYLE_None,				// not drawn
	STYLE_Normal,			// opaque
	STYLE_Fuzzy,			// the classic fuzz
	STYLE_SoulTrans,		// translucent by the transsouls setting
	STYLE_OptFuzzy,			// fuzz or translucency, by setting
	STYLE_Stencil,			// one colour, opaque
	STYLE_Translucent,		// by alpha
	STYLE_Add,				// added by alpha
	STYLE_Shaded,			// the shading colour by the sprite's intensity
	STYLE_TranslucentStencil,
	STYLE_Shadow,
	STYLE_Subtract,
	STYLE_AddStencil,
	STYLE_AddShaded,

	STYLE_Count
};

enum ERenderOp { STYLEOP_None, STYLEOP_Add, STYLEOP_Sub, STYLEOP_RevSub, STYLEOP_Fuzz, STYLEOP_FuzzOrAdd, STYLEOP_FuzzOrSub, STYLEOP_FuzzOrRevSub };
enum ERenderAlpha { STYLEALPHA_Zero, STYLEALPHA_One, STYLEALPHA_Src, STYLEALPHA_InvSrc };
enum ERenderFlags
{
	STYLEF_TransSoulsAlpha = 1,
	STYLEF_Alpha1 = 2,
	STYLEF_RedIsAlpha = 4,
	STYLEF_ColorIsFixed = 8,
	STYLEF_InvertSource = 16,
	STYLEF_InvertOverlay = 32,
};

union FRenderStyle
{
	struct
	{
		BYTE BlendOp;
		BYTE SrcAlpha;
		BYTE DestAlpha;
		BYTE Flags;
	};
	uint32 AsDWORD;

	FRenderStyle &operator=(ERenderStyle legacy);
	bool operator==(const FRenderStyle &other) const { return AsDWORD == other.AsDWORD; }
	bool operator!=(const FRenderStyle &other) const { return AsDWORD != other.AsDWORD; }
};

// The render style of each legacy style number.
extern FRenderStyle LegacyRenderStyles[STYLE_Count];

#endif
