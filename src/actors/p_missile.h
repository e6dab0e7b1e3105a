// Projectiles: spawned near the shooter, sent towards a target, along an angle or along a
// player's aim, and checked for starting inside a wall or an actor.
#ifndef __P_MISSILE_H__
#define __P_MISSILE_H__

#include "basictypes.h"

class AActor;
struct PClass;

// Every routine returns the missile, or null when the shooter is null or the missile blew up at
// once (it then stays in the world in its death state).
AActor *P_SpawnMissile(AActor *source, AActor *dest, const PClass *type, AActor *owner = nullptr);
AActor *P_SpawnMissileZ(AActor *source, fixed_t z, AActor *dest, const PClass *type);
AActor *P_SpawnMissileXYZ(fixed_t x, fixed_t y, fixed_t z, AActor *source, AActor *dest,
	const PClass *type, bool checkspawn = true, AActor *owner = nullptr);
AActor *P_OldSpawnMissile(AActor *source, AActor *owner, AActor *dest, const PClass *type);
AActor *P_SpawnMissileAngle(AActor *source, const PClass *type, angle_t angle, fixed_t velz);
AActor *P_SpawnMissileAngleZ(AActor *source, fixed_t z, const PClass *type, angle_t angle, fixed_t velz);
AActor *P_SpawnMissileAngleSpeed(AActor *source, const PClass *type, angle_t angle, fixed_t velz, fixed_t speed);
AActor *P_SpawnMissileAngleZSpeed(AActor *source, fixed_t z, const PClass *type, angle_t angle,
	fixed_t velz, fixed_t speed, AActor *owner = nullptr, bool checkspawn = true);
AActor *P_SpawnMissileZAimed(AActor *source, fixed_t z, AActor *dest, const PClass *type);
AActor *P_SpawnPlayerMissile(AActor *source, const PClass *type);
AActor *P_SpawnPlayerMissile(AActor *source, const PClass *type, angle_t angle);
AActor *P_SpawnPlayerMissile(AActor *source, fixed_t x, fixed_t y, fixed_t z, const PClass *type,
	angle_t angle, AActor **pLineTarget = nullptr, AActor **pMissileActor = nullptr,
	bool nofreeaim = false, bool noautoaim = false);

// The class's speed, its fast speed when the skill has fast monsters; 0 for no class.
fixed_t GetDefaultSpeed(const PClass *type);
void P_PlaySpawnSound(AActor *missile, AActor *spawner);
// False when the missile blew up at once; maxdist (the shooter's radius) bounds the forward nudge.
bool P_CheckMissileSpawn(AActor *missile, fixed_t maxdist);

#endif
