// Golden pictures of 2D drawing: a part of a canvas written as a paletted PNG file and compared
// with a committed one, index for index. With TARVEL_UPDATE_GOLDEN set (and not "0") in the
// environment the golden file is written instead; open it to look at what was drawn.
#ifndef TESTS_SUPPORT_GOLDENPNG_H
#define TESTS_SUPPORT_GOLDENPNG_H

#include <string>

#include <gtest/gtest.h>

#include "v_video.h"

namespace testsupport
{

// Writes w x h pixels of the canvas from (x, y) with the game palette; false when it could not.
bool WriteCanvasPNG(DCanvas *canvas, int x, int y, int w, int h, const std::string &path);
// The comparison of that area with the PNG file at path; the message says where they differ.
::testing::AssertionResult CanvasMatchesPNG(DCanvas *canvas, int x, int y, int w, int h, const std::string &path);

// The whole canvas compared with the picture at that full path, or written there on request.
void ExpectGoldenPNGFile(DCanvas *canvas, const std::string &fullpath);

#ifdef TARVEL_TEST_DATA
// The whole canvas and a path relative to the test data folder, e.g. "g_shared/althud.png".
inline void ExpectGoldenPNG(DCanvas *canvas, const std::string &path)
{
	ExpectGoldenPNGFile(canvas, std::string(TARVEL_TEST_DATA) + "/" + path);
}

// Compares the area with tests/data/<name>.png, or rewrites that file on request.
inline void ExpectGoldenCanvas(DCanvas *canvas, int x, int y, int w, int h, const std::string &name)
{
	std::string path = std::string(TARVEL_TEST_DATA) + "/" + name + ".png";
	const char *update = getenv("TARVEL_UPDATE_GOLDEN");
	if (update != nullptr && *update != 0 && *update != '0')
	{
		EXPECT_TRUE(WriteCanvasPNG(canvas, x, y, w, h, path)) << path;
		return;
	}
	EXPECT_TRUE(CanvasMatchesPNG(canvas, x, y, w, h, path)) << "TARVEL_UPDATE_GOLDEN=1 rewrites " << path;
}
inline void ExpectGoldenCanvas(DCanvas *canvas, const std::string &name)
{
	ExpectGoldenCanvas(canvas, 0, 0, canvas->GetWidth(), canvas->GetHeight(), name);
}
#endif

}

#endif
