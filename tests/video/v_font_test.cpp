// Tests of the font of separate glyph pictures: the colours its translations are made from.

#include <gtest/gtest.h>

#include "textures.h"
#include "v_font.h"
#include "w_wad.h"
#include "support/canvas2d.h"
#include "support/fontlumps.h"

using namespace testsupport;

namespace
{

class PatchFontTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetColorTestPalette();
		LoadFontTestWad(dir, {});
		TexMan.Init();
	}
	void TearDown() override
	{
		V_ClearFonts();
		TexMan.DeleteAll();
		Wads.DeleteAll();
	}
	void AddGlyph(const char *name, int size, BYTE color)
	{
		TexMan.AddTexture(new TestTexture(std::vector<std::vector<BYTE>>(size_t(size), std::vector<BYTE>(size_t(size), color)), name));
	}
	TempDir dir;
};

// A colour is used or not however many pixels show it: one used by exactly 256 pixels (or any
// multiple) is still one of the font's colours and not drawn transparent.
TEST_F(PatchFontTest, AColourOfManyPixelsStaysInTheFont)
{
	AddGlyph("TFNT065", 16, 0x30);		// 'A': 256 pixels of one colour
	AddGlyph("TFNT066", 1, 0x50);		// 'B': one pixel of another
	FFont *font = new FFont("TestPatchFont", "TFNT%03d", 'A', 2, 'A', -1);
	EXPECT_EQ(font->GetUsedColors(), 3) << "two colours and the transparent one";
	int width;
	FTexture *a = font->GetChar('A', &width);
	ASSERT_NE(a, nullptr);
	EXPECT_NE(a->GetPixels()[0], 0) << "the glyph of 'A' is not transparent";
	FRemapTable *plain = font->GetColorTranslation(CR_UNTRANSLATED);
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(plain->Remap[a->GetPixels()[0]], 0x30) << "drawn untranslated, 'A' shows its own colour";
}

}
