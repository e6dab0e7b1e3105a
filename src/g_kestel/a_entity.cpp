// The fourth game's final boss: the pod that releases it, its five attacks, and its split into
// three lesser halves whose deaths end the level.

#include "a_spectral.h"

#include "g_levelexit.h"
#include "info.h"
#include "m_random.h"
#include "p_enemy.h"
#include "tables.h"
#include "thingdef.h"
#include "actor.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "m_fixed.h"

// Three of these routines are linked by the tracer pointer. The spawner stores itself as the
// tracer of the boss it releases, so the boss can later split around that spot, 70 units up,
// instead of where it died; without a tracer its own position is the centre. The level exit waits
// until CheckBossDeath accepts a dying half.
static FRandom pr_entity("Entity");

DEFINE_ACTION_FUNCTION(AActor, A_EntityAttack)
{
	// Spectre fan, bolts, big balls and beams by turns, picked by the draw.
	switch (pr_entity() % 5)
	{
	case 0:
		A_SpotLightning(self);
		break;
	case 1:
		A_SpectralMissile(self, "SpectralLightningBigBall2");
		break;
	case 2:
		A_SpectralMissile(self, "SpectralLightningH3");
		break;
	case 3:
		A_Spectre3Attack(self);
		break;
	default:
		A_SpectralMissile(self, "SpectralLightningBigV2");
		break;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SpawnEntity)
{
	AActor *entity = Spawn("EntityBoss", self->x, self->y, self->z + 70 * FRACUNIT, ALLOW_REPLACE);
	if (entity != nullptr)
	{
		entity->angle = self->angle;
		entity->CopyFriendliness(self, true, true);
		entity->velz = 5 * FRACUNIT;
		entity->tracer = self;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_EntityDeath)
{
	const PClass *cls = KestelNeedClass("EntitySecond");
	// Twice the default radius keeps the halves clear of the centre: a radius of 40 puts them 80
	// units out.
	fixed_t distance = GetDefaultByType(cls)->radius * 2;
	AActor *spot = self->tracer != nullptr ? self->tracer.Get() : self;
	fixed_t dz = self->tracer != nullptr ? 70 * FRACUNIT : 0;
	angle_t an = self->angle;

	AActor *second = Spawn(cls, spot->Vec3Angle(distance, an, dz), ALLOW_REPLACE);
	if (second != nullptr)
	{
		second->CopyFriendliness(self, true, true);
		// Facing the target comes first here, because the push of about 4.9 units is taken from
		// the new angle.
		A_FaceTarget(second);
		unsigned fine = second->angle >> ANGLETOFINESHIFT;
		second->velx += FixedMul(finecosine[fine], 320000);
		second->vely += FixedMul(finesine[fine], 320000);
	}
	for (angle_t side : { an + ANGLE_90, an - ANGLE_90 })
	{
		second = Spawn(cls, spot->Vec3Angle(distance, side, dz), ALLOW_REPLACE);
		if (second != nullptr)
		{
			second->CopyFriendliness(self, true, true);
			// The side halves fly outward along their spawn angle, at four times the distance, and
			// turn to the target afterwards.
			unsigned fine = side >> ANGLETOFINESHIFT;
			second->velx = FixedMul(distance, finecosine[fine]) * 4;
			second->vely = FixedMul(distance, finesine[fine]) * 4;
			A_FaceTarget(second);
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SubEntityDeath)
{
	if (CheckBossDeath(self))
	{
		G_ExitLevel(0, false);
	}
}
