// Golden frames as paletted PNG files.

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "goldenpng.h"
#include "pngfile.h"

#include "m_png.h"
#include "v_palette.h"
#include "v_video.h"

namespace testsupport
{

void ExpectGoldenPNGFile(DCanvas *canvas, const std::string &full)
{
	int w = canvas->GetWidth(), h = canvas->GetHeight();
	const BYTE *buffer = canvas->GetBuffer();
	ASSERT_NE(buffer, nullptr) << "the canvas must be locked";
	if (getenv("TARVEL_UPDATE_GOLDEN") != nullptr)
	{
		std::filesystem::create_directories(std::filesystem::path(full).parent_path());
		FILE *f = fopen(full.c_str(), "wb");
		ASSERT_NE(f, nullptr) << full;
		M_CreatePNG(f, buffer, GPalette.Entries, SS_PAL, w, h, canvas->GetPitch());
		M_FinishPNG(f);
		fclose(f);
		return;
	}
	PalettedPNG want = ReadPalettedPNG(full);
	ASSERT_TRUE(want.ok) << full << " is missing: run with TARVEL_UPDATE_GOLDEN=1 to write it";
	ASSERT_EQ(want.width, w) << full;
	ASSERT_EQ(want.height, h) << full;
	size_t differ = 0, first = 0;
	for (int y = 0; y < h; ++y)
	{
		for (int x = 0; x < w; ++x)
		{
			if (want.pixels[size_t(y) * w + x] != buffer[y * canvas->GetPitch() + x])
			{
				if (differ++ == 0) first = size_t(y) * w + x;
			}
		}
	}
	EXPECT_EQ(differ, 0u) << differ << " pixels differ from " << full << ", the first at (" << first % size_t(w)
		<< ", " << first / size_t(w) << "); TARVEL_UPDATE_GOLDEN=1 rewrites it";
}

}
