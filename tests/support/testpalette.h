// Palettes for tests of colour code: distinct entries, so that every nearest-colour search has one
// answer.
#ifndef TESTS_SUPPORT_TESTPALETTE_H
#define TESTS_SUPPORT_TESTPALETTE_H

#include <string>

namespace testsupport
{

// 768 bytes of a palette whose entry i is (i, 255 - i, i / 2): no two entries alike.
std::string DistinctPalette();

// Makes DistinctPalette the game palette, points the colour matcher at it and builds the blend
// tables from it.
void UseDistinctPalette();

}

#endif
