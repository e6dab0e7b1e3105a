// Translation tables: palette remaps for the drawers and true-colour copies. Only the table's
// layout is here so far; the tables themselves are built with the translation code.
#ifndef __R_TRANSLATE_H__
#define __R_TRANSLATE_H__

#include "basictypes.h"
#include "v_palette.h"

class FNativePalette;

class FRemapTable
{
public:
	explicit FRemapTable(int count = 256);
	~FRemapTable();
	FRemapTable(const FRemapTable &) = delete;
	FRemapTable &operator=(const FRemapTable &) = delete;

	// Every index to itself with the game palette's colours; entry 0 keeps its (transparent) alpha.
	void MakeIdentity();

	BYTE *Remap;		// Count bytes, then Colors in the same block
	PalEntry *Colors;
	FNativePalette *NativePal;
	int Count;
	bool Inert;			// an identity in effect: drawers use no translation
};

#endif
