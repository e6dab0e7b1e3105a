// Image collections.

#include "v_collection.h"
#include "w_wad.h"

// Turns lists of names into texture ids whose positions match the names, so callers can draw by
// number. Add does the lookups for both the constructor and Init, and the index operator turns an
// id into a texture.
FImageCollection::FImageCollection(const char **patchNames, int numPatches)
{
	Add(patchNames, numPatches);
}

void FImageCollection::Init(const char **patchNames, int numPatches, int namespc)
{
	ImageMap.Clear();
	Add(patchNames, numPatches, namespc);
}

void FImageCollection::Add(const char **patchNames, int numPatches, int namespc)
{
	if (patchNames == nullptr || numPatches <= 0)
	{
		return;
	}
	// New entries follow the existing ones: five names added to ten take indices 10 to 14.
	unsigned first = ImageMap.Reserve(unsigned(numPatches));
	for (int i = 0; i < numPatches; ++i)
	{
		FTextureID picnum = TexMan.CheckForTexture(patchNames[i], namespc, TEXFIND_AnyType);
		if (!picnum.isValid() && patchNames[i] != nullptr)
		{
			int lumpnum = Wads.CheckNumForName(patchNames[i], namespc);
			if (lumpnum >= 0)
			{
				picnum = TexMan.CreateTexture(lumpnum, namespc);
			}
		}
		ImageMap[first + i] = picnum;
	}
}

void FImageCollection::Uninit()
{
	ImageMap.Clear();
}

FTexture *FImageCollection::operator[](int index) const
{
	// The cast turns a negative index into a huge one, so one comparison rejects both ends.
	if (unsigned(index) >= ImageMap.Size())
	{
		return nullptr;
	}
	FTextureID id = ImageMap[index];
	if (!id.Exists())
	{
		return nullptr;
	}
	return TexMan[id];
}
