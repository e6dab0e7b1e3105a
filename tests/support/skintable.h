// A skin table made by hand, for tests of the code that reads skins without the S_SKIN reader: the
// class's own skin "Base" and one more, "Other", each of a sprite the test gives. The skin table is
// global; ClearSkinTable empties it again.
#ifndef TESTS_SUPPORT_SKINTABLE_H
#define TESTS_SUPPORT_SKINTABLE_H

#include "skins.h"

namespace testsupport
{

// Skins 0 ("Base", sprite basesprite) and 1 ("Other", sprite othersprite), both of scale 1 and
// without a crouch sprite or colour range. Returns skin 1 for the test to change.
FPlayerSkin &MakeSkinTable(int basesprite, int othersprite);
void ClearSkinTable();

}

#endif
