// A font for tests of text layout: the printable characters 32 to 126, each a fixed number of
// pixels wide and without a glyph picture. It counts the width queries, so a test can tell
// whether text was measured (wrapped) again.
#ifndef TESTS_SUPPORT_TESTFONT_H
#define TESTS_SUPPORT_TESTFONT_H

#include "v_font.h"

namespace testsupport
{

class TestFont : public FFont
{
public:
	explicit TestFont(int charwidth = 8, int height = 8);

	int GetCharWidth(int code) const override;

	mutable int WidthCalls = 0;
};

}

#endif
