// Tinkrite patches: the text patch format for the game's tables.
#ifndef D_TKRPATCH_H
#define D_TKRPATCH_H

// The game constants that patch Misc sections set and the player, item and weapon code read.
struct TkrValues
{
	int InitialHealth = 100;
	int InitialBullets = 50;
	int MaxHealth = 100;
	int MaxArmor = 200;
	int GreenArmorClass = 1;
	int BlueArmorClass = 2;
	int MaxSoulsphere = 200;
	int SoulsphereHealth = 100;
	int MegasphereHealth = 200;
	int GodModeHealth = 100;
	int WeaponsCheatArmor = 200;
	int WeaponsCheatArmorClass = 2;
	int KeysCheatArmor = 200;
	int KeysCheatArmorClass = 2;
	char BodySprite[5] = { 'P', 'L', 'A', 'Y', 0 };
	unsigned char RocketExplosionStyle = 255;
	int RocketExplosionAlpha = 0xAAAA;
	int NoAutofreeze = 0;
	int BFGCells = 40;			// the big gun's ammunition per shot
};
extern TkrValues tkr;

struct FState;

// Applies a patch file; false when it could not be read or applied nothing.
bool D_LoadTkrFile(const char *patchfile);
// Applies one patch lump; false when it was not applied.
bool D_LoadTkrLump(int lumpnum);
// Applies the patch lumps of the loaded data; the number applied.
int D_LoadTkrLumps();
// Ends patching: what the patches changed takes effect.
void FinishTkrPatch();

// The support tables: taken by each patch and released after it. Exposed for the tests.
bool LoadTkrSupp();
void UnloadTkrSupp();
// The state numbered n in the old frame numbering, or null.
FState *FindState(int statenum);
// Whether a lump's name marks it as a patch by its extension.
bool isTkrFile(int lumpnum);
// Rewrites backslash escapes in place.
void ReplaceSpecialChars(char *str);

#endif
