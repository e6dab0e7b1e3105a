// Player skins: the player classes' own looks followed by the skins that S_SKIN lumps add, each a
// sprite (and a crouch sprite), a face prefix, a gender, sounds and the colour range that player
// colours translate. Built by the sprite start-up; a skin number indexes `skins` and is below
// `numskins` while the table lives.
#ifndef __RES_SKINS_H__
#define __RES_SKINS_H__

#include <stddef.h>

#include "qstring.h"
#include "tarray.h"
#include "basictypes.h"
#include "palentry.h"

class FScanner;

struct FPlayerSkin
{
	char name[17];			// up to 16 characters
	char face[4];			// status-bar face prefix; face[0] == 0: no usable face
	BYTE gender;			// 0 male, 1 female, 2 other
	BYTE range0start;		// the colour range player colours translate
	BYTE range0end;
	bool othergame;			// the pictures use the other game's palette
	fixed_t ScaleX;
	fixed_t ScaleY;
	int sprite;
	int crouchsprite;		// -1 none
	int namespc;			// the namespace of the skin's S_SKIN lump
};

// The first records, one per player class, are the classes' own skins. Removed skins shrink the
// table, so every record below numskins is a valid skin.
extern TArray<FPlayerSkin> skins;
extern size_t numskins;

// The other game's skin palette and its nearest colours in the current palette.
extern BYTE OtherGameSkinRemap[256];
extern PalEntry OtherGameSkinPalette[256];

// Reads a 768-byte palette lump as the other game's skin palette. A missing lump leaves the
// current palette in its place (skins of the other game keep their indexes), a short one is padded
// with black; both print why.
void R_CreateSkinTranslation(const char *palname);
// Empties the skin table and makes numskins records for the classes and the S_SKIN lumps, each
// with the first class's colour range and scales.
void R_AllocateSkins();
// Reads the S_SKIN lumps into the records after the base skins.
void R_InitSkins();
// Fills the base skin of every player class.
void R_InitBaseSkins();
// The skin number for a name that the class may use; "base", an unknown name or a skin the class
// may not use gives the class's own skin.
int R_FindSkin(const char *name, int pclass);
// The skin of a number; null when the number is no skin (the table is empty or smaller).
FPlayerSkin *R_SkinOf(int skin);
// Frees the skin table.
void R_DeinitSkins();

// Reads the next key = value pair of an S_SKIN text (the key cut to 64 characters); false at the
// end of the text, or after printing the bad-format message for the skin when a key has no '='
// after it. The caller stops reading at the first false; what was read before stays.
bool R_ReadSkinPair(FScanner &sc, int skinnum, FString &key, FString &value);

#endif
