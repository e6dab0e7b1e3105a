/*
 * Writes a canvas area to a paletted PNG and compares such an area with a stored picture by
 * palette index. ExpectGoldenPNGFile applies one or the other to the whole canvas, as the
 * environment variable decides. Both address pixels directly through GetBuffer and GetPitch, so
 * the buffer must be available first.
 */
#include "goldenpng.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>

#include "pngfile.h"

#include "m_png.h"
#include "v_palette.h"

namespace testsupport
{

bool WriteCanvasPNG(DCanvas *canvas, int x, int y, int w, int h, const std::string &path)
{
	if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > canvas->GetWidth() || y + h > canvas->GetHeight())
	{
		return false;
	}
	FILE *f = fopen(path.c_str(), "wb");
	if (f == nullptr)
	{
		return false;
	}
	// Rows are a pitch apart, not a width: with pitch 320, area (8, 2) starts at byte 648.
	const BYTE *start = canvas->GetBuffer() + y * canvas->GetPitch() + x;
	bool ok = M_CreatePNG(f, start, GPalette.Entries, SS_PAL, w, h, canvas->GetPitch()) && M_FinishPNG(f);
	// fclose comes first so the file is closed even after a failed write; its own failure also
	// gives false.
	return fclose(f) == 0 && ok;
}

::testing::AssertionResult CanvasMatchesPNG(DCanvas *canvas, int x, int y, int w, int h, const std::string &path)
{
	PalettedPNG want = ReadPalettedPNG(path);
	if (!want.ok)
	{
		return ::testing::AssertionFailure() << path << " is missing or unreadable";
	}
	if (want.width != w || want.height != h)
	{
		return ::testing::AssertionFailure() << path << " is " << want.width << "x" << want.height << ", the area "
			<< w << "x" << h;
	}
	int differ = 0, firstx = 0, firsty = 0;
	for (int row = 0; row < h; ++row)
	{
		const BYTE *line = canvas->GetBuffer() + (y + row) * canvas->GetPitch() + x;
		for (int col = 0; col < w; ++col)
		{
			// differ++ runs only on a mismatch, so 0 marks the first one, counted from the area's
			// corner.
			if (line[col] != want.pixels[size_t(row) * size_t(w) + size_t(col)] && differ++ == 0)
			{
				firstx = col;
				firsty = row;
			}
		}
	}
	if (differ != 0)
	{
		return ::testing::AssertionFailure() << differ << " pixels differ from " << path << ", the first at ("
			<< firstx << ", " << firsty << ")";
	}
	return ::testing::AssertionSuccess();
}

void ExpectGoldenPNGFile(DCanvas *canvas, const std::string &fullpath)
{
	ASSERT_NE(canvas->GetBuffer(), nullptr) << "the canvas must be locked";
	int w = canvas->GetWidth(), h = canvas->GetHeight();
	const char *update = getenv("TARVEL_UPDATE_GOLDEN");
	// Only the first character counts: "01" still compares, "1" writes.
	if (update != nullptr && *update != 0 && *update != '0')
	{
		std::filesystem::create_directories(std::filesystem::path(fullpath).parent_path());
		EXPECT_TRUE(WriteCanvasPNG(canvas, 0, 0, w, h, fullpath)) << fullpath;
		return;
	}
	EXPECT_TRUE(CanvasMatchesPNG(canvas, 0, 0, w, h, fullpath)) << "TARVEL_UPDATE_GOLDEN=1 rewrites " << fullpath;
}

}
