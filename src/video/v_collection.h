// An image collection: textures loaded by lump name that a status bar indexes by number.
#ifndef __V_COLLECTION_H__
#define __V_COLLECTION_H__

#include "tarray.h"
#include "textures.h"

class FImageCollection
{
public:
	FImageCollection() {}
	FImageCollection(const char **patchNames, int numPatches);
	~FImageCollection() {}

	// Empties the collection, then adds the names.
	void Init(const char **patchnames, int numpatches, int namespc = 0);
	// One entry per name: the texture of that name, else a texture made from a lump of that name
	// in the namespace, else an invalid id.
	void Add(const char **patchnames, int numpatches, int namespc = 0);
	void Uninit();

	// Null for an index outside the collection or an entry that was not found.
	FTexture *operator[](int index) const;

protected:
	TArray<FTextureID> ImageMap;
};

#endif
