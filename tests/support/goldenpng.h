// Golden 2D frames stored as paletted PNG files under tests/data/: a canvas is compared index for
// index with its golden picture; with TARVEL_UPDATE_GOLDEN set the picture is written instead,
// in the game palette, so it can be looked at.
#ifndef TESTS_SUPPORT_GOLDENPNG_H
#define TESTS_SUPPORT_GOLDENPNG_H

#include <string>

class DCanvas;

namespace testsupport
{

// The comparison with the picture at that full path. A non-fatal failure names the number of
// differing pixels and the first one.
void ExpectGoldenPNGFile(DCanvas *canvas, const std::string &fullpath);

#ifdef TARVEL_TEST_DATA
// path is relative to the test data folder, e.g. "g_shared/althud.png".
inline void ExpectGoldenPNG(DCanvas *canvas, const std::string &path)
{
	ExpectGoldenPNGFile(canvas, std::string(TARVEL_TEST_DATA) + "/" + path);
}
#endif

}

#endif
