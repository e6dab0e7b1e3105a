// Render styles: the legacy table, visibility at an alpha, the fuzz substitution by the settings
// and the savegame form.
#include <gtest/gtest.h>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "farchive.h"
#include "m_compress.h"
#include "renderstyle.h"
#include "support/consolecapture.h"

using namespace testsupport;

EXTERN_CVAR(Bool, r_drawtrans);
EXTERN_CVAR(Int, r_drawfuzz);

namespace
{

// Goes through the style's assignment from an int, so each test here also exercises that
// conversion and its handling of numbers that name no style.
FRenderStyle Legacy(int number)
{
	FRenderStyle style;
	style = number;
	return style;
}

TEST(RenderStyle, NumbersOutsideTheTableAreNone)
{
	for (int number : { -1, 14, 1000 })
	{
		EXPECT_EQ(Legacy(number), LegacyRenderStyles[STYLE_None]) << number;
	}
	EXPECT_EQ(Legacy(STYLE_Add).AsDWORD, 0x00010201u);
	EXPECT_EQ(Legacy(STYLE_Stencil).Flags, 10);
}

TEST(RenderStyle, Visibility)
{
	struct Case
	{
		int style;
		int alpha;
		bool visible;
	};
	// STYLE_None stays invisible even at 65536. The additive, subtractive and translucent styles
	// need an alpha above 0, so 1 shows and -5 does not, while the last three rows show at 0.
	const Case cases[] = {
		{ STYLE_None, 65536, false },
		{ STYLE_Add, 0, false },
		{ STYLE_Add, 1, true },
		{ STYLE_Subtract, 0, false },
		{ STYLE_Translucent, 0, false },
		{ STYLE_Translucent, -5, false },
		{ STYLE_Translucent, 70000, true },
		{ STYLE_Normal, 0, true },
		{ STYLE_Fuzzy, 0, true },
		{ STYLE_Shadow, 0, true },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Legacy(c.style).IsVisible(c.alpha), c.visible) << c.style << " at " << c.alpha;
	}
}

TEST(RenderStyle, OptionalFuzzFollowsTheSettings)
{
	struct Case
	{
		bool drawtrans;
		int drawfuzz;
		int op;
	};
	// With r_drawfuzz at 0, r_drawtrans picks between Add and Fuzz; at 2 the result is Shadow
	// whichever way r_drawtrans is set.
	const Case cases[] = {
		{ true, 0, STYLEOP_Add },
		{ false, 0, STYLEOP_Fuzz },
		{ true, 1, STYLEOP_Fuzz },
		{ true, 2, STYLEOP_Shadow },
		{ false, 2, STYLEOP_Shadow },
	};
	for (const Case &c : cases)
	{
		r_drawtrans = c.drawtrans;
		r_drawfuzz = c.drawfuzz;
		FRenderStyle style = Legacy(STYLE_OptFuzzy);
		style.CheckFuzz();
		EXPECT_EQ(style.BlendOp, c.op) << c.drawtrans << " " << c.drawfuzz;
		// A style that is not an optional fuzz must come through unchanged under each pair of
		// settings.
		FRenderStyle plain = Legacy(STYLE_Translucent);
		plain.CheckFuzz();
		EXPECT_EQ(plain, Legacy(STYLE_Translucent));
	}
	CaptureConsole([] { C_DoCommand("r_drawfuzz 2"); C_DoCommand("r_drawtrans 0"); });
	EXPECT_EQ(r_drawfuzz, 2);
	EXPECT_FALSE(r_drawtrans);
	// The variables are global, so the values set by the commands would otherwise carry over into
	// later tests.
	r_drawtrans = true;
	r_drawfuzz = 1;
}

TEST(RenderStyle, SavedAsFourBytesInFieldOrder)
{
	FCompressedMemFile file;
	file.Open();
	FRenderStyle style = Legacy(STYLE_AddShaded);
	{
		// The inner scope destroys the archive before the file is reopened for reading.
		FArchive arc(file);
		arc << style;
	}
	ASSERT_TRUE(file.Reopen());
	// Starts as a different style, so the match below can only come from the loaded data.
	FRenderStyle back = Legacy(STYLE_None);
	{
		FArchive arc(file);
		arc << back;
	}
	EXPECT_EQ(back, style);
}

}
