// Translations: tables that recolour paletted graphics, one destination index and one colour per
// palette index. The software drawers read Remap; Colors is the resulting colour of each entry.
#ifndef __R_TRANSLATE_H__
#define __R_TRANSLATE_H__

#include "basictypes.h"
#include "tarray.h"
#include "palentry.h"

class FArchive;
class FNativePalette;

// The kinds of translation; a translation number is (kind << 16) | index, 0 for none.
enum
{
	TRANSLATION_Invalid,
	TRANSLATION_Players,
	TRANSLATION_PlayersExtra,
	TRANSLATION_Standard,
	TRANSLATION_LevelScripted,
	TRANSLATION_Decals,
	TRANSLATION_PlayerCorpses,
	TRANSLATION_Decorate,
	TRANSLATION_Blood,
	TRANSLATION_RainPillar,

	NUM_TRANSLATION_TABLES
};

// Level scripts may number their translations 1 to this.
enum { MAX_ACS_TRANSLATIONS = 65535 };
enum { MAX_DECORATE_TRANSLATIONS = 65535 };

inline constexpr int TRANSLATION(int kind, int index)
{
	return (int(BYTE(kind)) << 16) | index;
}
inline constexpr int GetTranslationType(int trans)
{
	return (trans >> 16) & 0xFF;
}
inline constexpr int GetTranslationIndex(int trans)
{
	return trans & 0xFFFF;
}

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
	// Tells the native palette, if any, that the colours changed.
	void UpdateNative();
	// The native palette of the screen, made on first use.
	FNativePalette *GetNative();
	void KillNative();

	// Indices start..end become pal1..pal2, both ends through the palette's own remap.
	void AddIndexRange(int start, int end, int pal1, int pal2);
	// Indices start..end become the colours from (r1, g1, b1) to (r2, g2, b2).
	void AddColorRange(int start, int end, int r1, int g1, int b1, int r2, int g2, int b2);
	// Indices start..end become their grey level spread between two colours of factors 0 to 2.
	void AddDesaturation(int start, int end, double r1, double g1, double b1, double r2, double g2, double b2);
	// Applies one range of the text syntax "start:end=..."; errors are printed and what was
	// applied before them stays.
	void AddToTranslation(const char *range);
	// The number of an equal definition translation, storing a copy when there is none.
	int StoreTranslation();
	// The count, the remap bytes and the colours. A count read outside 1 to 256 is an error.
	void Serialize(FArchive &arc);

	BYTE *Remap;		// Count bytes, then Colors in the same block (aligned)
	PalEntry *Colors;
	FNativePalette *NativePal;
	int Count;
	bool Inert;			// an identity in effect: drawers use no translation

private:
	void Alloc(int count);
	void Free();
};

// A holder of a table that the table arrays own; copying copies the pointer.
struct FRemapTablePtr
{
	FRemapTable *Ptr = nullptr;
	FRemapTablePtr() = default;
	FRemapTablePtr(FRemapTable *p) : Ptr(p) {}
	operator FRemapTable *() const { return Ptr; }
	FRemapTable *operator->() const { return Ptr; }
};

extern TArray<FRemapTablePtr> translationtables[NUM_TRANSLATION_TABLES];
extern TArray<PalEntry> BloodTranslationColors;

// The table of a translation number, or null for none, an unknown kind or an index past the end.
FRemapTable *TranslationToTable(int translation);
// A new identity table appended to the kind's tables; returns its index.
int PushIdentityTable(int kind);
void R_InitTranslationTables();
void R_DeinitTranslationTables();
// Frees the tables the level's scripts made (TRANSLATION_LevelScripted): they go with the level.
void R_FreeScriptedTranslations();
struct FPlayerColorSet;
struct FPlayerSkin;
// Fills a player's tables from the colour (hue in degrees, saturation and value 0 to 1), the colour
// set of the class (may be null) and the skin: the main table over the skin's colour range, and
// when given, the alternate and pillar tables of the games that have them.
void R_CreatePlayerTranslation(float h, float s, float v, const FPlayerColorSet *colorset, FPlayerSkin *skin,
	FRemapTable *table, FRemapTable *altMap, FRemapTable *pillarMap);
// Rebuilds the player tables of a player slot from the player's colour, colour set and skin.
void R_BuildPlayerTranslation(int player);
// One table for a colour (0xRRGGBB), a colour set and a skin, for menus.
void R_GetPlayerTranslation(int color, const FPlayerColorSet *colorset, FPlayerSkin *skin, FRemapTable *table);

// The blood index of a colour (the tables are kind TRANSLATION_Blood), made on first use.
int CreateBloodTranslation(PalEntry color);

#endif
