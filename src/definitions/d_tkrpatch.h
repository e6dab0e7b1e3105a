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

#include "a_pickups.h"

// The pickup type of classes whose pickups a patch touched: at pickup time it looks at the sprite
// it shows and gives the real item that sprite stood for in the game.
class ATinkritePickup : public AInventory
{
	DECLARE_CLASS(ATinkritePickup, AInventory)
	HAS_OBJECT_POINTERS
public:
	void Serialize(FArchive &arc) override;
	void Destroy() override;
	bool ShouldRespawn() override;
	bool ShouldStay() override;
	void DoPickupSpecial(AActor *toucher) override;
	const char *PickupMessage() override;
	void PlayPickupSound(AActor *toucher) override;
	bool TryPickup(AActor *&toucher) override;

	// The class of the real item, or null.
	const PClass *DetermineType();

	TObjPtr<AInventory> DelegateItem;	// the item picked up in this one's place
	bool fromMonsterDrop;
};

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
// Drops what was read from the support lump and forgets the patches read before (that there were
// any, and their renames in the pickups' sprite table); called whenever the classes are made again.
void ForgetTkrSupp();
// The state numbered n in the old frame numbering, or null.
FState *FindState(int statenum);
// Whether a lump's name marks it as a patch by its extension.
bool isTkrFile(int lumpnum);
// Rewrites backslash escapes in place.
void ReplaceSpecialChars(char *str);

#endif
