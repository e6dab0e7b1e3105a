// Morphing: a player or monster turned into another creature for a time. The replaced body is
// stored, invisible and untouchable (MF_HIDDENBYMORPH), inside the new one and comes back when the
// morph ends by time, item, death or force.
#ifndef __A_MORPH_H__
#define __A_MORPH_H__

#include "a_pickups.h"

// Morph style flags.
enum
{
	MORPH_ADDSTAMINA = 0x00000001,
	MORPH_FULLHEALTH = 0x00000002,
	MORPH_UNDOBYTOMEOFPOWER = 0x00000004,
	MORPH_UNDOBYCHAOSDEVICE = 0x00000008,
	MORPH_FAILNOTELEFRAG = 0x00000010,
	MORPH_FAILNOLAUGH = 0x00000020,
	MORPH_WHENINVULNERABLE = 0x00000040,
	MORPH_LOSEACTUALWEAPON = 0x00000080,
	MORPH_NEWTIDBEHAVIOUR = 0x00000100,
	MORPH_UNDOBYDEATH = 0x00000200,
	MORPH_UNDOBYDEATHFORCED = 0x00000400,
	MORPH_UNDOBYDEATHSAVES = 0x00000800,
	MORPH_UNDOBYTIMEOUT = 0x00001000,	// the player code's undo when the time runs out
	MORPH_UNDOALWAYS = 0x00002000,
};

class AMorphProjectile : public AActor
{
	DECLARE_CLASS(AMorphProjectile, AActor)
public:
	void Serialize(FArchive &arc) override;
	// Morphs what it hits and does no damage.
	int DoSpecialDamage(AActor *target, int damage, FName damagetype) override;

	FNameNoInit PlayerClass, MonsterClass, MorphFlash, UnMorphFlash;
	int Duration, MorphStyle;
};

// The class that monster morph classes derive from.
class AMorphedMonster : public AActor
{
	DECLARE_CLASS(AMorphedMonster, AActor)
	HAS_OBJECT_POINTERS
public:
	void Serialize(FArchive &arc) override;
	void Destroy() override;
	void Tick() override;
	void Die(AActor *source, AActor *inflictor, int dmgflags = 0) override;

	TObjPtr<AActor> UnmorphedMe;
	int UnmorphTime;			// level time of the undo; 0 never
	int MorphStyle;
	const PClass *MorphExitFlash;
	ActorFlags FlagsSave;
};

class APowerMorph : public APowerup
{
	DECLARE_CLASS(APowerMorph, APowerup)
public:
	void Serialize(FArchive &arc) override;
	void InitEffect() override;
	void EndEffect() override;
	// The morph was undone another way: ending the power-up must not undo it again.
	void SetNoCallUndoMorph() { bNoCallUndoMorph = true; }

	FNameNoInit PlayerClass, MorphFlash, UnMorphFlash;
	int MorphStyle;
	player_t *Player;
	bool bNoCallUndoMorph;
	bool bEnding;				// its own end is undoing the morph: the undo must not destroy it
};

bool P_MorphPlayer(player_t *activator, player_t *player, const PClass *morphclass, int duration = 0,
	int style = 0, const PClass *enter_flash = nullptr, const PClass *exit_flash = nullptr);
bool P_UndoPlayerMorph(player_t *activator, player_t *player, int unmorphflag = 0, bool force = false);
bool P_MorphMonster(AActor *actor, const PClass *morphclass, int duration = 0, int style = 0,
	const PClass *enter_flash = nullptr, const PClass *exit_flash = nullptr);
bool P_UndoMonsterMorph(AMorphedMonster *beast, bool force = false);
bool P_UpdateMorphedMonster(AMorphedMonster *beast);
// Called before an actor dies: a morph undone by death gives back the real body, its morph style
// and the dying form's health.
bool P_MorphedDeath(AActor *actor, AActor **morphed, int *morphedstyle, int *morphedhealth);
// Starts or ends the effects of every power-up of the chain, in chain order.
void EndAllPowerupEffects(AInventory *item);
void InitAllPowerupEffects(AInventory *item);

#endif
