// Translations: tables that recolour paletted graphics, one destination index and one colour per
// palette index. The software drawers read Remap; Colors is the resulting colour of each entry.
#ifndef __R_TRANSLATE_H__
#define __R_TRANSLATE_H__

#include "basictypes.h"
#include "v_palette.h"

class FNativePalette;

class FRemapTable
{
public:
	explicit FRemapTable(int count = 256);
	FRemapTable(const FRemapTable &o);
	~FRemapTable();
	FRemapTable &operator=(const FRemapTable &o);
	// The same object, or the same count and colours (the remap bytes are not compared).
	bool operator==(const FRemapTable &o) const;

	// Every index to itself with the game palette's colours; entry 0 keeps its (transparent) alpha.
	void MakeIdentity();
	bool IsIdentity() const;

	BYTE *Remap;		// Count bytes, then Colors in the same block (aligned)
	PalEntry *Colors;
	FNativePalette *NativePal;
	int Count;
	bool Inert;			// an identity in effect: drawers use no translation

private:
	void Alloc(int count);
	void Free();
};

#endif
