// The special colour maps and the desaturation maps built from the palette.
#include <gtest/gtest.h>

#include "r_data/colormaps.h"
#include "support/texturefixture.h"

using namespace testsupport;

TEST(SpecialColormaps, StandardRampsComeFirstAndEqualRampsAreShared)
{
	SetTestPalette();
	R_InitColormaps();
	ASSERT_EQ(SpecialColormaps.Size(), 5u);
	EXPECT_EQ(AddSpecialColormap(1, 1, 1, 0, 0, 0), 0);
	EXPECT_EQ(AddSpecialColormap(0, 0, 0, 1.25f, 1.5f, 1), 3);
	// Values above 2 are clamped before they are compared.
	int big = AddSpecialColormap(0, 0, 0, 2, 3, 2);
	EXPECT_EQ(big, 5);
	EXPECT_EQ(AddSpecialColormap(0, 0, 0, 5, 2, 9), big);

	// The inverse ramp: grey level j becomes 255 - j; on the grey test palette index 200 maps to
	// the grey nearest 255 - 200 * 257 / 256 (the brightness weights sum to 257).
	const FSpecialColormap &inverse = SpecialColormaps[0];
	EXPECT_EQ(inverse.GrayscaleToColor[200].GetRed(), 55);
	EXPECT_EQ(inverse.Colormap[200], 54);

	// Row 30 of the desaturation maps all but greys a colour; on a grey palette every row is the
	// identity for indexes 1 to 254.
	EXPECT_EQ(DesaturateColormap[30][100], 100);
	EXPECT_EQ(DesaturateColormap[0][17], 17);
	R_DeinitColormaps();
	EXPECT_EQ(SpecialColormaps.Size(), 0u);
}
