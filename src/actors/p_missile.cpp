// Missile spawning.

#include "p_missile.h"

#include <math.h>

#include "actor.h"
#include "d_player.h"
#include "name.h"
#include "s_sound.h"
#include <stdint.h>
#include "basictypes.h"
#include "p_hitscan.h"
#include "p_xymove.h"
#include "m_fixed.h"
#include "g_level.h"
#include "a_pickups.h"
#include "info.h"
#include "m_random.h"
#include "p_map.h"
#include "p_maputl.h"
#include "r_defs.h"
#include "r_main.h"
#include "dobject.h"
#include "dobjtype.h"
#include "printing.h"
#include "tables.h"
#include "tflags.h"

// Turns a shooter, a missile class and a target, an angle or a player's aim into a moving actor.
// The short forms fill in a height, an angle or a speed and hand over to a long form, which spawns
// the actor, plays its sound, records the firer in target and sets velocity. P_CheckMissileSpawn
// comes last because it pushes the missile along that velocity before testing the spot. Target
// forms split the missile's speed over three axes, while angle forms take horizontal and vertical
// speed separately.
static FRandom pr_checkmissilespawn("CheckMissileSpawn");
static FRandom pr_spawnmissile("SpawnMissile");

enum { Line_Horizon = 9 };

fixed_t GetDefaultSpeed(const PClass *type)
{
	if (type == nullptr)
	{
		return 0;
	}
	AActor *def = GetDefaultByType(type);
	if (G_SkillProperty(SKILLP_FastMonsters))
	{
		// The ordinary speed is passed as the fallback, so a class with no fast speed of its own
		// keeps its usual one.
		return type->Meta.GetMetaFixed(AMETA_FastSpeed, def->Speed);
	}
	return def->Speed;
}

void P_PlaySpawnSound(AActor *missile, AActor *spawner)
{
	if (int(missile->SeeSound) == 0)
	{
		return;
	}
	// The flag moves the sound from the missile to whoever fired it. With no spawner it is played
	// at a bare point, and there the sector's silent flag is tested first.
	if (!(missile->flags & MF_SPAWNSOUNDSOURCE))
	{
		S_Sound(missile, CHAN_VOICE, missile->SeeSound, 1, ATTN_NORM);
	}
	else if (spawner != nullptr)
	{
		S_Sound(spawner, CHAN_WEAPON, missile->SeeSound, 1, ATTN_NORM);
	}
	else if (!(missile->Sector->Flags & SECF_SILENT))
	{
		S_Sound(missile->x, missile->y, missile->z, CHAN_WEAPON, missile->SeeSound, 1, ATTN_NORM);
	}
}

// True means the missile is under way. False also covers one that was removed at a horizon line or
// handed to P_BounceWall, so a caller cannot take it to mean a death state.
bool P_CheckMissileSpawn(AActor *th, fixed_t maxdist)
{
	if ((th->flags4 & MF4_RANDOMIZE) && th->tics > 0)
	{
		// Takes 0 to 3 tics off the first state so that missiles fired together do not animate in
		// step. With 2 tics and a draw of 3 the result is -1, which is raised to 1.
		th->tics -= pr_checkmissilespawn() & 3;
		if (th->tics < 1)
		{
			th->tics = 1;
		}
	}

	if (maxdist > 0)
	{
		// A missile that blows up at once still needs a direction to blow up along.
		double vx = th->velx / 65536., vy = th->vely / 65536., vz = th->velz / 65536.;
		double limit = maxdist / 65536.;
		// Halves the step at least once, until its horizontal length is below the limit. At speed
		// 60 with a radius of 20 it goes 30, then 15, and the missile starts 15 units ahead. The
		// vertical part is halved as often to keep the direction but is not bounded itself: a
		// missile going straight down moves half its velz.
		do
		{
			vx /= 2;
			vy /= 2;
			vz /= 2;
		} while (vx * vx + vy * vy >= limit * limit && (vx != 0 || vy != 0));
		th->x += fixed_t(lround(vx * 65536.));
		th->y += fixed_t(lround(vy * 65536.));
		th->z += fixed_t(lround(vz * 65536.));
	}

	FCheckPosition tm(!!(th->flags2 & MF2_RIPPER));
	// The nudge above wrote the position directly. This move to the place the missile already has
	// is what finds a wall or an actor there.
	bool besteffort = P_TryMove(th, th->x, th->y, 0, nullptr, tm, true);
	if (besteffort)
	{
		return true;
	}
	// A ripper that starts inside an actor it may rip is not stopped by it and flies on.
	if (th->BlockedByActor != nullptr && (th->flags2 & MF2_RIPPER) && !(th->BlockedByActor->flags5 & MF5_DONTRIP))
	{
		return true;
	}
	// Monsters fired as projectiles leave the level totals.
	th->ClearCounters();
	if (th->BlockedByLine != nullptr && th->BlockedByLine->special == Line_Horizon)
	{
		th->Destroy();
	}
	else if (th->BlockedByLine != nullptr
		&& (!(th->flags & MF_MISSILE) || (th->BounceFlags & BOUNCE_QVBBOUNCER)))
	{
		P_BounceWall(th);
	}
	else
	{
		P_ExplodeMissile(th, nullptr, th->BlockedByActor);
	}
	return false;
}

// The spawn height of the target and angle forms: given heights are above the shooter's feet,
// which sink into a liquid floor by its foot clip.
static fixed_t ClipSpawnZ(AActor *source, fixed_t z)
{
	// The two SPAWNZ values are markers, not heights. Subtracting the foot clip would turn them
	// into ordinary numbers.
	if (z != SPAWNZ_FLOOR && z != SPAWNZ_CEILING)
	{
		z -= source->floorclip;
	}
	return z;
}

// The old form takes its owner as given, which may be nobody: then the missile is no player's friend.
static void SpectralRule(AActor *th, AActor *owner)
{
	if (th->flags4 & MF4_SPECTRAL)
	{
		th->SetFriendPlayer(owner != nullptr ? owner->player : nullptr);
	}
}

AActor *P_SpawnMissile(AActor *source, AActor *dest, const PClass *type, AActor *owner)
{
	if (source == nullptr)
	{
		return nullptr;
	}
	return P_SpawnMissileXYZ(source->x, source->y, source->z + source->GetBobOffset() + 32 * FRACUNIT,
		source, dest, type, true, owner);
}

AActor *P_SpawnMissileZ(AActor *source, fixed_t z, AActor *dest, const PClass *type)
{
	if (source == nullptr)
	{
		return nullptr;
	}
	// The height is a world coordinate, not an offset from the shooter; the foot clip is still
	// taken off it later.
	return P_SpawnMissileXYZ(source->x, source->y, z, source, dest, type);
}

// Sets the missile moving at its speed along (vx, vy, vz); a zero direction (a target at the
// spawn point) leaves it at rest rather than dividing by zero.
static void SetSpeedAlong(AActor *mo, float vx, float vy, float vz)
{
	// Worked out in floats because squares of fixed-point distances do not fit 32 bits: 1000 units
	// is already 65,536,000. A speed of 10 along (3, 4, 0) has length 5 and scale 2, giving (6, 8,
	// 0).
	float length = sqrtf(vx * vx + vy * vy + vz * vz);
	if (length > 0)
	{
		float scale = float(mo->Speed) / length;
		mo->velx = fixed_t(vx * scale);
		mo->vely = fixed_t(vy * scale);
		mo->velz = fixed_t(vz * scale);
	}
	else
	{
		mo->velx = mo->vely = mo->velz = 0;
	}
}

AActor *P_SpawnMissileXYZ(fixed_t x, fixed_t y, fixed_t z, AActor *source, AActor *dest,
	const PClass *type, bool checkspawn, AActor *owner)
{
	if (source == nullptr)
	{
		return nullptr;
	}
	if (dest == nullptr)
	{
		Printf("P_SpawnMissilyXYZ: Tried to shoot %s from %s with no dest\n",
			type != nullptr ? type->TypeName.GetChars() : "nothing", source->GetClass()->TypeName.GetChars());
		return nullptr;
	}
	z = ClipSpawnZ(source, z);
	// Replacement may yield another class than the one asked for, so flags and speed are read from
	// the spawned actor below.
	AActor *th = Spawn(type, x, y, z, ALLOW_REPLACE);
	if (th == nullptr)
	{
		return nullptr;
	}
	P_PlaySpawnSound(th, source);
	if (owner == nullptr)
	{
		owner = source;
	}
	th->target = owner;

	// The direction runs from the shooter's origin to the target's, not from the spawn point. A
	// missile spawned off to one side therefore flies parallel to that line, and one spawned 32
	// units up arrives 32 units up.
	fixedvec3 dir = source->Vec3To(dest);
	float vx = float(dir.x), vy = float(dir.y), vz = float(dir.z);
	// Huggers get no vertical part. For the rest, a spawn height of 32 over a target 16 tall adds
	// 16 - 32 = -16, which lowers the arrival point to the target's top.
	if (th->flags3 & (MF3_FLOORHUGGER | MF3_CEILINGHUGGER))
	{
		vz = 0;
	}
	else if (z - source->z >= dest->height)
	{
		// Do not fly over the target's head.
		vz += float(dest->height - z + source->z);
	}
	SetSpeedAlong(th, vx, vy, vz);

	// A shadowy target spoils the aim unless the shooter sees the invisible. The turn is at most
	// 255 << 20, about 22.4 degrees either way.
	if ((dest->flags & MF_SHADOW) && !(source->flags6 & MF6_SEEINVISIBLE))
	{
		angle_t an = angle_t(pr_spawnmissile.Random2(255)) << 20;
		unsigned fine = an >> ANGLETOFINESHIFT;
		// Rotates the horizontal velocity, leaving its length and velz alone. The products need 64
		// bits; both are summed before the single shift back to fixed point.
		int64_t nx = int64_t(th->velx) * finecosine[fine] - int64_t(th->vely) * finesine[fine];
		int64_t ny = int64_t(th->velx) * finesine[fine] + int64_t(th->vely) * finecosine[fine];
		th->velx = fixed_t(nx >> 16);
		th->vely = fixed_t(ny >> 16);
	}
	// Taken from the final velocity, so the facing includes the turn made for a shadowy target.
	th->angle = R_PointToAngle2(0, 0, th->velx, th->vely);
	SpectralRule(th, owner);
	// With checkspawn false the missile is returned unmoved and untested at its spawn point.
	if (checkspawn && !P_CheckMissileSpawn(th, source->radius))
	{
		return nullptr;
	}
	return th;
}

AActor *P_OldSpawnMissile(AActor *source, AActor *owner, AActor *dest, const PClass *type)
{
	if (source == nullptr)
	{
		return nullptr;
	}
	AActor *th = Spawn(type, source->x, source->y, source->z + 32 * FRACUNIT, ALLOW_REPLACE);
	if (th == nullptr)
	{
		return nullptr;
	}
	P_PlaySpawnSound(th, source);
	th->target = owner;
	th->angle = source->AngleTo(dest);
	unsigned fine = th->angle >> ANGLETOFINESHIFT;
	th->velx = FixedMul(th->Speed, finecosine[fine]);
	th->vely = FixedMul(th->Speed, finesine[fine]);
	// Flight time in tics, with a minimum of 1 to keep the division below valid. A target 640
	// units away at speed 20 takes 32 tics; if it stands 64 units higher, velz becomes 2. This
	// climb comes on top of the full horizontal speed.
	int dist = th->Speed != 0 ? P_AproxDistance(dest->x - source->x, dest->y - source->y) / th->Speed : 0;
	if (dist < 1)
	{
		dist = 1;
	}
	th->velz = (dest->z - source->z) / dist;
	SpectralRule(th, owner);
	P_CheckMissileSpawn(th, source->radius);
	return th;
}

AActor *P_SpawnMissileAngle(AActor *source, const PClass *type, angle_t angle, fixed_t velz)
{
	if (source == nullptr)
	{
		return nullptr;
	}
	return P_SpawnMissileAngleZSpeed(source, source->z + source->GetBobOffset() + 32 * FRACUNIT,
		type, angle, velz, GetDefaultSpeed(type));
}

AActor *P_SpawnMissileAngleZ(AActor *source, fixed_t z, const PClass *type, angle_t angle, fixed_t velz)
{
	// The shooter is not read here, so the null test is left to the long form.
	return P_SpawnMissileAngleZSpeed(source, z, type, angle, velz, GetDefaultSpeed(type));
}

AActor *P_SpawnMissileAngleSpeed(AActor *source, const PClass *type, angle_t angle, fixed_t velz, fixed_t speed)
{
	if (source == nullptr)
	{
		return nullptr;
	}
	return P_SpawnMissileAngleZSpeed(source, source->z + source->GetBobOffset() + 32 * FRACUNIT,
		type, angle, velz, speed);
}

AActor *P_SpawnMissileAngleZSpeed(AActor *source, fixed_t z, const PClass *type, angle_t angle,
	fixed_t velz, fixed_t speed, AActor *owner, bool checkspawn)
{
	if (source == nullptr)
	{
		return nullptr;
	}
	z = ClipSpawnZ(source, z);
	AActor *mo = Spawn(type, source->x, source->y, z, ALLOW_REPLACE);
	if (mo == nullptr)
	{
		return nullptr;
	}
	P_PlaySpawnSound(mo, source);
	if (owner == nullptr)
	{
		owner = source;
	}
	mo->target = owner;
	mo->angle = angle;
	// The top bits of the angle index the sine tables: a quarter turn, 0x40000000, becomes entry
	// 2048 of 8192.
	unsigned fine = angle >> ANGLETOFINESHIFT;
	mo->velx = FixedMul(speed, finecosine[fine]);
	mo->vely = FixedMul(speed, finesine[fine]);
	mo->velz = velz;
	SpectralRule(mo, owner);
	if (checkspawn && !P_CheckMissileSpawn(mo, source->radius))
	{
		return nullptr;
	}
	return mo;
}

AActor *P_SpawnMissileZAimed(AActor *source, fixed_t z, AActor *dest, const PClass *type)
{
	if (source == nullptr || dest == nullptr)
	{
		return nullptr;
	}
	// The missile leaves along the shooter's own facing; the target supplies only the vertical aim
	// and the shadow spread.
	angle_t an = source->angle;
	if (dest->flags & MF_SHADOW)
	{
		an += angle_t(pr_spawnmissile.Random2(255)) << 20;
	}
	fixed_t dist = P_AproxDistance(dest->x - source->x, dest->y - source->y);
	fixed_t speed = GetDefaultSpeed(type);
	// A class without speed gets no vertical aim instead of a division by zero.
	int flighttics = speed != 0 ? dist / speed : 0;
	// A target nearer than one tic of flight gives zero flighttics, and the missile then climbs at
	// its own speed.
	fixed_t velz = flighttics != 0 ? (dest->z - source->z) / flighttics : speed;
	return P_SpawnMissileAngleZSpeed(source, z, type, an, velz, speed);
}

AActor *P_SpawnPlayerMissile(AActor *source, const PClass *type)
{
	if (source == nullptr)
	{
		return nullptr;
	}
	// A z of 0 asks for the usual firing height, since the long form counts z from the shooter's
	// middle.
	return P_SpawnPlayerMissile(source, 0, 0, 0, type, source->angle);
}

AActor *P_SpawnPlayerMissile(AActor *source, const PClass *type, angle_t angle)
{
	return P_SpawnPlayerMissile(source, 0, 0, 0, type, angle);
}

AActor *P_SpawnPlayerMissile(AActor *source, fixed_t x, fixed_t y, fixed_t z, const PClass *type,
	angle_t angle, AActor **pLineTarget, AActor **pMissileActor, bool nofreeaim, bool noautoaim)
{
	// Tried from the last entry: straight ahead first, then to one side and the other.
	static const angle_t angdiff[3] = { angle_t(-0x04000000), 0x04000000, 0 };
	if (source == nullptr)
	{
		return nullptr;
	}
	player_t *player = source->player;
	const int vrange = nofreeaim ? 417566240 : 0;
	int pitch = 0;
	AActor *linetarget = nullptr;
	bool freelook = level.IsFreelookAllowed();

	// A weapon may fire where its holder looks, whatever the autoaim setting.
	if (player != nullptr && player->heldWeapon != nullptr && (player->heldWeapon->WeaponFlags & WIF_NOAUTOAIM))
	{
		noautoaim = true;
	}
	if (noautoaim)
	{
		pitch = source->pitch;
	}
	else
	{
		AActor *def = GetDefaultByType(type);
		fixed_t range = def->maxtargetrange > 0 ? def->maxtargetrange * 64 : 1024 * FRACUNIT;
		angle_t aimangle = angle;
		// The side tries lie 0x04000000 away, a 64th of a turn or 5.625 degrees. The first one
		// that finds a target sets both angle and pitch.
		for (int i = 2; i >= 0; i--)
		{
			aimangle = angle + angdiff[i];
			pitch = P_AimLineAttack(source, aimangle, range, &linetarget, vrange);
			// With free look and so small an aim distance the player gets no side tries; the pitch
			// of the straight trace is used.
			if (player != nullptr && !nofreeaim && freelook && player->userinfo.GetAimDist() <= 5965232)
			{
				break;
			}
			if (linetarget != nullptr)
			{
				break;
			}
		}
		// Without a target the shot goes back to the asked angle. The last trace's pitch stands
		// only when free look applies.
		if (linetarget == nullptr)
		{
			aimangle = angle;
			if (nofreeaim || !freelook)
			{
				pitch = 0;
			}
		}
		angle = aimangle;
	}
	if (pLineTarget != nullptr)
	{
		*pLineTarget = linetarget;
	}

	if (z != SPAWNZ_FLOOR && z != SPAWNZ_CEILING)
	{
		// For a shooter 56 tall the middle is 28 up. A standing player with an AttackZOffset of 8
		// adds 4, which gives 32, the same as for a shooter that is no player.
		z += source->z + (source->height >> 1) - source->floorclip;
		if (player != nullptr && player->mo != nullptr)
		{
			// A crouching player fires from lower down.
			z += FixedMul(player->mo->AttackZOffset - 4 * FRACUNIT, player->crouchFactor);
		}
		else
		{
			z += 4 * FRACUNIT;
		}
		if (z < source->floorz)
		{
			z = source->floorz;
		}
	}

	fixedvec2 pos = source->Vec2Offset(x, y);
	AActor *mo = Spawn(type, pos.x, pos.y, z, ALLOW_REPLACE);
	if (mo == nullptr)
	{
		return nullptr;
	}
	// Filled in before the spawn check, so the caller can reach a missile that blows up at once
	// even though the result is null.
	if (pMissileActor != nullptr)
	{
		*pMissileActor = mo;
	}
	P_PlaySpawnSound(mo, source);
	mo->target = source;
	mo->angle = angle;

	unsigned fineangle = angle >> ANGLETOFINESHIFT;
	// The cast makes a negative pitch wrap round to the upper end of the table instead of giving a
	// negative index. Positive pitch looks down, hence the minus sign on vz.
	unsigned finepitch = angle_t(pitch) >> ANGLETOFINESHIFT;
	float vx = float(FixedMul(finecosine[finepitch], finecosine[fineangle]));
	float vy = float(FixedMul(finecosine[finepitch], finesine[fineangle]));
	float vz = float(-finesine[finepitch]);
	// Dropping vz before the scaling gives a hugger its full speed along the floor or ceiling,
	// however steep the aim.
	if (mo->flags3 & (MF3_FLOORHUGGER | MF3_CEILINGHUGGER))
	{
		vz = 0;
	}
	SetSpeedAlong(mo, vx, vy, vz);
	SpectralRule(mo, source);
	if (P_CheckMissileSpawn(mo, source->radius))
	{
		return mo;
	}
	return nullptr;
}
