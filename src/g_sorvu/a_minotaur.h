// The minotaur of the second and third games, the friendly minotaur a player summons for a while,
// and the self-teleport artifact that also spares a player from a deadly blow.
#ifndef __A_MINOTAUR_H__
#define __A_MINOTAUR_H__

#include "actor.h"
#include "a_pickups.h"
#include "gamedef.h"

struct player_t;

// A summoned friend lives this many tics (25 seconds).
enum { MAULATORTICS = 25 * TICRATE };

class AMinotaur : public AActor
{
	DECLARE_CLASS(AMinotaur, AActor)
public:
	void Tick() override;
	int DoSpecialDamage(AActor *target, int damage, FName damagetype) override;
	bool Slam(AActor *thing) override;
};

class AMinotaurFriend : public AMinotaur
{
	DECLARE_CLASS(AMinotaurFriend, AMinotaur)
public:
	void Serialize(FArchive &arc) override;
	void BeginPlay() override;
	void Die(AActor *source, AActor *inflictor, int dmgflags = 0) override;
	bool OkayToSwitchTarget(AActor *other) override;

	// Whether the friend was summoned long enough ago to vanish.
	bool Expired() const;

	// The level time of the summoning; -1: not timed.
	int StartTime;
};

class AArtiTeleport : public AInventory
{
	DECLARE_CLASS(AArtiTeleport, AInventory)
public:
	bool Use(bool pickup) override;
};

// The charge's impact: pushes the target away, hurts it and stuns a player.
void P_MinotaurSlam(AActor *source, AActor *target);
// Uses the player's self-teleport to escape a deadly hit; the player keeps half its health.
bool P_AutoUseChaosDevice(player_t *player);

#endif
