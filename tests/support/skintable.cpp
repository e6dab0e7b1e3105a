/*
 * Builds and empties the two-entry global skin table, keeping numskins in step with it.
 */
#include <string.h>

#include "skintable.h"

namespace testsupport
{

FPlayerSkin &MakeSkinTable(int basesprite, int othersprite)
{
	FPlayerSkin base = FPlayerSkin();
	strcpy(base.name, "Base");
	base.sprite = basesprite;
	base.crouchsprite = -1;
	base.ScaleX = base.ScaleY = FRACUNIT;
	FPlayerSkin other = base;
	strcpy(other.name, "Other");
	other.sprite = othersprite;
	skins.Clear();
	skins.Push(base);
	skins.Push(other);
	numskins = skins.Size();
	// This reference points into the table, so later pushes or ClearSkinTable can invalidate it.
	return skins[1];
}

void ClearSkinTable()
{
	skins.Clear();
	numskins = 0;
}

}
