// A font for tests of text layout.

#include "testfont.h"

namespace testsupport
{

TestFont::TestFont(int charwidth, int height)
	: FFont(-1)
{
	FirstChar = 32;
	LastChar = 126;
	SpaceWidth = charwidth;
	Height = height;
	// One glyph per code: 126 - 32 + 1 = 95, with code 32 at index 0.
	Glyphs.Resize(LastChar - FirstChar + 1);
	for (unsigned i = 0; i < Glyphs.Size(); ++i)
	{
		Glyphs[i].Texture = nullptr;
		Glyphs[i].Advance = charwidth;
	}
}

int TestFont::GetCharWidth(int code) const
{
	// WidthCalls is mutable because this method is const.
	++WidthCalls;
	return FFont::GetCharWidth(code);
}

}
