// The generic actions that create actors and particles: an item in front of the actor, an actor at
// a full offset with what it inherits from its spawner, thrown grenades, debris, a burst of chunks
// that replaces the actor, one particle and a drop item.

#include <algorithm>
#include <stdint.h>

#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"

#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "g_game.h"
#include "basictypes.h"
#include "name.h"
#include "c_cvars.h"
#include "m_fixed.h"
#include "a_action.h"
#include "p_effect.h"
#include "p_enemy.h"
#include "p_map.h"
#include "p_missile.h"
#include "r_translate.h"
#include "templates.h"
#include "dobject.h"
#include "dobjtype.h"
#include "info.h"
#include "m_random.h"
#include "palentry.h"
#include "printing.h"
#include "renderstyle.h"
#include "tables.h"
#include "tflags.h"

// Runs state actions that put new actors or particles into the world around the calling actor.
// Each action reads its arguments from consecutive slots starting at ParameterIndex, and most then
// check the class before computing a position in fixed point and spawning. A_SpawnItem and
// A_SpawnItemEx both hand the new actor to InitSpawnedItem, which settles looks, ownership and
// room, and whose answer becomes the action result. RotateOffset turns forward/right pairs into
// map axes for A_SpawnItemEx and A_SpawnParticle. The one piece of state kept between calls is
// DebrisDepth, which A_SpawnDebris raises while a piece enters its state.
enum
{
	SIXF_TRANSFERTRANSLATION = 0x1,
	SIXF_ABSOLUTEPOSITION = 0x2,
	SIXF_ABSOLUTEANGLE = 0x4,
	SIXF_ABSOLUTEVELOCITY = 0x8,
	SIXF_SETMASTER = 0x10,
	SIXF_NOCHECKPOSITION = 0x20,
	SIXF_TELEFRAG = 0x40,
	SIXF_TRANSFERAMBUSHFLAG = 0x100,
	SIXF_TRANSFERPITCH = 0x200,
	SIXF_TRANSFERPOINTERS = 0x400,
	SIXF_USEBLOODCOLOR = 0x800,
	SIXF_CLEARCALLERTID = 0x1000,
	SIXF_MULTIPLYSPEED = 0x2000,
	SIXF_TRANSFERSCALE = 0x4000,
	SIXF_TRANSFERSPECIAL = 0x8000,
	SIXF_CLEARCALLERSPECIAL = 0x10000,
	SIXF_TRANSFERSTENCILCOL = 0x20000,
	SIXF_TRANSFERALPHA = 0x40000,
	SIXF_TRANSFERRENDERSTYLE = 0x80000,
	SIXF_SETTARGET = 0x100000,
	SIXF_SETTRACER = 0x200000,
	SIXF_NOPOINTERS = 0x400000,
	SIXF_ORIGINATOR = 0x800000,
	SIXF_TRANSFERSPRITEFRAME = 0x1000000,
	SIXF_TRANSFERROLL = 0x2000000,
	SIXF_ISTARGET = 0x4000000,
	SIXF_ISMASTER = 0x8000000,
	SIXF_ISTRACER = 0x10000000,
};

// Prepares a freshly spawned actor: what it takes from its spawner by the flags, and whom it
// belongs to. False when there is none, or when a monster had no room and was removed.
static bool InitSpawnedItem(AActor *self, AActor *mo, int flags)
{
	if (mo == nullptr)
	{
		return false;
	}
	if (!(mo->flags2 & MF2_DONTTRANSLATE))
	{
		if (flags & SIXF_TRANSFERTRANSLATION)
		{
			mo->Translation = self->Translation;
		}
		else if (flags & SIXF_USEBLOODCOLOR)
		{
			PalEntry color = self->GetBloodColor();
			// The top byte of the blood colour serves as the index of the blood translation, so
			// the red, green and blue parts play no role here.
			mo->Translation = TRANSLATION(TRANSLATION_Blood, int(uint32_t(color) >> 24));
		}
	}
	// The pointers are copied before the ownership steps, so those can still override them:
	// SIXF_NOPOINTERS wipes the copies, and the SIXF_SET flags replace single ones.
	if (flags & SIXF_TRANSFERPOINTERS)
	{
		mo->target = self->target;
		mo->master = self->master;
		mo->tracer = self->tracer;
	}
	mo->angle = self->angle;
	if (flags & SIXF_TRANSFERPITCH)
	{
		mo->pitch = self->pitch;
	}

	// Missiles pass their shooter on.
	AActor *originator = self;
	if (!(flags & SIXF_ORIGINATOR))
	{
		// Follows target from missile to missile until it meets something that is not a missile:
		// for a rocket fired by a player, the originator becomes the player. A missile without a
		// target ends the walk at null, which the code below has to allow for. The limit of 1000
		// steps ends the walk when missiles target each other in a circle.
		for (int i = 0; originator != nullptr && (originator->flags & MF_MISSILE) && i < 1000; ++i)
		{
			originator = originator->target;
		}
	}

	if (flags & SIXF_TELEFRAG)
	{
		P_TeleportMove(mo, mo->X(), mo->Y(), mo->Z(), true);
		// The move has already dealt with whatever stood there, so the room test for monsters
		// below is skipped.
		flags |= SIXF_NOCHECKPOSITION;
	}

	if (mo->flags3 & MF3_ISMONSTER)
	{
		// After this removal mo must not be used again; callers may touch it only when the result
		// is true.
		if (!(flags & SIXF_NOCHECKPOSITION) && !P_TestMobjLocation(mo))
		{
			mo->ClearCounters();
			mo->Destroy();
			return false;
		}
		if (originator != nullptr && !(flags & SIXF_NOPOINTERS))
		{
			if (originator->flags3 & MF3_ISMONSTER)
			{
				mo->CopyFriendliness(originator, true);
			}
			else if (originator->player != nullptr)
			{
				player_t *player = originator->player;
				mo->flags |= MF_FRIENDLY;
				// Stored as the player's index plus one, so that 0 can mean no player: the first
				// player gives 1. The deathmatch test below relies on this.
				mo->FriendPlayer = BYTE(int(player - players) + 1);
				AActor *attacker = player->attacker;
				if (attacker != nullptr)
				{
					// The new helper goes straight for whoever last hurt its player, unless that
					// attacker is friendly. In deathmatch a friendly attacker still counts when it
					// belongs to a different player.
					if (!(attacker->flags & MF_FRIENDLY)
						|| (deathmatch && attacker->FriendPlayer != 0 && attacker->FriendPlayer != mo->FriendPlayer))
					{
						mo->heardActor = mo->target = attacker;
					}
				}
			}
		}
	}
	else if (!(flags & SIXF_TRANSFERPOINTERS))
	{
		// For anything but a monster, target names the owner. With SIXF_TRANSFERPOINTERS the
		// copied target stays instead.
		mo->target = originator != nullptr ? originator : self;
	}

	// Clearing comes before the three SIXF_SET flags, so combining them leaves the actor with just
	// the pointers asked for. These flags store the originator even when it is null.
	if (flags & SIXF_NOPOINTERS)
	{
		mo->heardActor = nullptr;
		mo->target = nullptr;
		mo->master = nullptr;
		mo->tracer = nullptr;
	}
	if (flags & SIXF_SETMASTER)
	{
		mo->master = originator;
	}
	if (flags & SIXF_SETTARGET)
	{
		mo->target = originator;
	}
	if (flags & SIXF_SETTRACER)
	{
		mo->tracer = originator;
	}
	if (flags & SIXF_TRANSFERSCALE)
	{
		mo->scaleX = self->scaleX;
		mo->scaleY = self->scaleY;
	}
	if (flags & SIXF_TRANSFERAMBUSHFLAG)
	{
		mo->flags = (mo->flags & ~MF_AMBUSH) | (self->flags & MF_AMBUSH);
	}
	if (flags & SIXF_CLEARCALLERTID)
	{
		// The actor leaves the TID hash before its number changes, so it is not left filed under
		// the old one.
		self->RemoveFromHash();
		self->tid = 0;
	}
	// The special and its arguments must be copied before SIXF_CLEARCALLERSPECIAL zeroes them, or
	// a spawner using both flags would pass on nothing.
	if (flags & SIXF_TRANSFERSPECIAL)
	{
		mo->special = self->special;
		memcpy(mo->args, self->args, sizeof(self->args));
	}
	if (flags & SIXF_CLEARCALLERSPECIAL)
	{
		self->special = 0;
		memset(self->args, 0, sizeof(self->args));
	}
	if (flags & SIXF_TRANSFERSTENCILCOL)
	{
		mo->fillcolor = self->fillcolor;
	}
	if (flags & SIXF_TRANSFERALPHA)
	{
		mo->alpha = self->alpha;
	}
	if (flags & SIXF_TRANSFERRENDERSTYLE)
	{
		mo->RenderStyle = self->RenderStyle;
	}
	if (flags & SIXF_TRANSFERSPRITEFRAME)
	{
		mo->sprite = self->sprite;
		mo->frame = self->frame;
	}
	if (flags & SIXF_TRANSFERROLL)
	{
		mo->roll = self->roll;
	}
	// These three flags point the spawner at the new actor, the reverse of the SIXF_SET flags.
	// They come after the pointer transfer, so the new actor receives the spawner's old pointers
	// and not a reference to itself.
	if (flags & SIXF_ISTARGET)
	{
		self->target = mo;
	}
	if (flags & SIXF_ISMASTER)
	{
		self->master = mo;
	}
	if (flags & SIXF_ISTRACER)
	{
		self->tracer = mo;
	}
	return true;
}

// An actor whose damage type is "Massacre" spawns no monsters (so a massacre does not refill the map).
static bool MassacreStops(AActor *self, const PClass *missile)
{
	// The monster flag is read from the defaults of the class, so nothing has to be spawned first.
	// The class must not be null; both callers check that beforehand.
	return self->DamageType == NAME_Massacre && (GetDefaultByType(missile)->flags3 & MF3_ISMONSTER);
}

// The weapon check of the item spawners: on a weapon layer a ready weapon is needed, and with useammo
// the ammunition. False stops the spawn.
static bool WeaponMaySpawn(AActor *self, FState *CallingState, StateCallData *statecall, bool useammo)
{
	if (!CalledFromWeaponLayer(self, CallingState, statecall))
	{
		return true;
	}
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon == nullptr)
	{
		return false;
	}
	// DepleteAmmo is reached only with useammo set, and its answer decides the spawn. Callers
	// check for a null class first, so a missing class costs no ammunition.
	return !useammo || weapon->DepleteAmmo(weapon->AltFireActive, true, -1);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SpawnItem)
{
	const PClass *missile = EvalExpressionClass(ParameterIndex, self);
	fixed_t distance = EvalExpressionFix(ParameterIndex + 1, self);
	fixed_t zheight = EvalExpressionFix(ParameterIndex + 2, self);
	bool useammo = EvalExpressionI(ParameterIndex + 3, self) != 0;
	bool transfer_translation = EvalExpressionI(ParameterIndex + 4, self) != 0;

	if (missile == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	// This return and the weapon check below leave the action result as it was; a missing class
	// and the outcome of the spawn do set it.
	if (MassacreStops(self, missile))
	{
		return;
	}
	if (distance == 0)
	{
		// A fraction of a unit: the item comes out practically at the actor's centre.
		distance = (self->radius + GetDefaultByType(missile)->radius) >> FRACBITS;
	}
	if (!WeaponMaySpawn(self, CallingState, statecall, useammo))
	{
		return;
	}
	fixedvec3 pos = self->Vec3Angle(distance, self->angle, -self->floorclip + self->GetBobOffset() + zheight);
	AActor *mo = Spawn(missile, pos, ALLOW_REPLACE);
	// Besides using ammunition, useammo makes the originator the master of the item.
	int flags = (transfer_translation ? SIXF_TRANSFERTRANSLATION : 0) | (useammo ? SIXF_SETMASTER : 0);
	SetActionResult(statecall, InitSpawnedItem(self, mo, flags));
}

// Turns the pair (x, y) by the fine angle: (x cos + y sin, x sin - y cos); the second offset points
// to the right of the facing.
static void RotateOffset(angle_t fine, fixed_t &x, fixed_t &y)
{
	// The argument fine indexes the sine tables, so it must already be shifted by
	// ANGLETOFINESHIFT. Facing north, the cosine is about 0 and the sine about 1, so 10 forward
	// and 4 right become about (4, 10): 4 east and 10 north.
	fixed_t c = finecosine[fine], s = finesine[fine];
	fixed_t nx = FixedProduct(x, c) + FixedProduct(y, s);
	fixed_t ny = FixedProduct(x, s) - FixedProduct(y, c);
	// Both results are complete before either parameter is overwritten, because ny still needs the
	// old x.
	x = nx;
	y = ny;
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SpawnItemEx)
{
	const PClass *missile = EvalExpressionClass(ParameterIndex, self);
	fixed_t xofs = EvalExpressionFix(ParameterIndex + 1, self);
	fixed_t yofs = EvalExpressionFix(ParameterIndex + 2, self);
	fixed_t zofs = EvalExpressionFix(ParameterIndex + 3, self);
	fixed_t xvel = EvalExpressionFix(ParameterIndex + 4, self);
	fixed_t yvel = EvalExpressionFix(ParameterIndex + 5, self);
	fixed_t zvel = EvalExpressionFix(ParameterIndex + 6, self);
	angle_t angle = DegreesToAngle(EvalExpressionF(ParameterIndex + 7, self));
	int flags = EvalExpressionI(ParameterIndex + 8, self);
	int chance = EvalExpressionI(ParameterIndex + 9, self);
	int tid = EvalExpressionI(ParameterIndex + 10, self);

	if (missile == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	// The argument is the chance of failure: the draw is 0 to 255, so 64 skips 64 cases out of
	// 256, and 256 or more skips every time. At 0 or below no random number is drawn at all.
	if (chance > 0 && pr_spawnitemex() < chance)
	{
		return;
	}
	if (MassacreStops(self, missile))
	{
		return;
	}
	if (!(flags & SIXF_ABSOLUTEANGLE))
	{
		// The sum wraps around the full circle, and the same total angle then turns the offset,
		// the velocity and the final facing.
		angle += self->angle;
	}
	angle_t fine = angle >> ANGLETOFINESHIFT;
	fixedvec2 pos;
	if (flags & SIXF_ABSOLUTEPOSITION)
	{
		// Absolute here means along the map axes: the offsets are still added to the actor's own
		// position, just not rotated.
		pos = self->Vec2Offset(xofs, yofs);
	}
	else
	{
		RotateOffset(fine, xofs, yofs);
		pos = self->Vec2Offset(xofs, yofs);
	}
	if (!(flags & SIXF_ABSOLUTEVELOCITY))
	{
		RotateOffset(fine, xvel, yvel);
	}
	fixed_t z = self->Z() + self->GetBobOffset() + zofs - self->floorclip;
	AActor *mo = Spawn(missile, pos.x, pos.y, z, ALLOW_REPLACE);
	bool res = InitSpawnedItem(self, mo, flags);
	SetActionResult(statecall, res);
	if (res)
	{
		if (tid != 0)
		{
			// The number is changed while the actor is out of the hash, then it is filed again
			// under the new one.
			mo->RemoveFromHash();
			mo->tid = tid;
			mo->AddToHash();
		}
		if (flags & SIXF_MULTIPLYSPEED)
		{
			// The velocity arguments act as factors of the actor's own Speed: 2.0 with a Speed of
			// 10 gives 20 units per tic.
			mo->velx = FixedProduct(xvel, mo->Speed);
			mo->vely = FixedProduct(yvel, mo->Speed);
			mo->velz = FixedProduct(zvel, mo->Speed);
		}
		else
		{
			mo->velx = xvel;
			mo->vely = yvel;
			mo->velz = zvel;
		}
		// Replaces the spawner's angle that InitSpawnedItem copied.
		mo->angle = angle;
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_ThrowGrenade)
{
	const PClass *missile = EvalExpressionClass(ParameterIndex, self);
	fixed_t zheight = EvalExpressionFix(ParameterIndex + 1, self);
	fixed_t xyvel = EvalExpressionFix(ParameterIndex + 2, self);
	fixed_t zvel = EvalExpressionFix(ParameterIndex + 3, self);
	bool useammo = EvalExpressionI(ParameterIndex + 4, self) != 0;

	if (missile == nullptr)
	{
		return;
	}
	if (!WeaponMaySpawn(self, CallingState, statecall, useammo))
	{
		return;
	}
	// The throw starts 35 units above the thrower's base plus zheight, and follows a player's
	// crouching.
	fixed_t z = self->Z() + zheight + 35 * FRACUNIT + self->GetBobOffset() - self->floorclip
		+ (self->player != nullptr ? self->player->crouchOffset : 0);
	AActor *bo = Spawn(missile, self->X(), self->Y(), z, ALLOW_REPLACE);
	if (bo == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	P_PlaySpawnSound(bo, self);
	// A zero xyvel keeps the Speed the class defines.
	if (xyvel != 0)
	{
		bo->Speed = xyvel;
	}
	// The draw gives -4 to 3 steps of 1/256 turn, a spread from about -5.6 to +4.2 degrees.
	bo->angle = self->angle + angle_t(((pr_grenade() & 7) - 4) << 24);

	// The throw has a part along the line of sight, from Speed, and a part at right angles to it,
	// from zvel; both tilt with the pitch, which is negative when looking up. Looking up 30
	// degrees with Speed 20 and zvel 8, the horizontal speed is 17.3 - 4 = 13.3 and the vertical
	// 10 + 6.9 = 16.9.
	angle_t pitch = angle_t(-self->pitch) >> ANGLETOFINESHIFT;
	angle_t angle = bo->angle >> ANGLETOFINESHIFT;
	angle_t pitch2 = angle_t(self->pitch) >> ANGLETOFINESHIFT;
	fixed_t xy_velz = FixedProduct(bo->Speed, finesine[pitch]);
	fixed_t xy_scale = FixedProduct(bo->Speed, finecosine[pitch]);
	fixed_t z_velz = FixedProduct(zvel, finecosine[pitch2]);
	fixed_t z_scale = FixedProduct(zvel, finesine[pitch2]);
	// Half of the thrower's horizontal velocity is added; the vertical velocity is not inherited.
	bo->velx = FixedProduct(xy_scale, finecosine[angle]) + FixedProduct(z_scale, finecosine[angle]) + (self->velx >> 1);
	bo->vely = FixedProduct(xy_scale, finesine[angle]) + FixedProduct(z_scale, finesine[angle]) + (self->vely >> 1);
	bo->velz = xy_velz + z_velz;
	// Owner and velocity are in place before P_CheckMissileSpawn, and bo is not touched after that
	// call.
	bo->target = self;
	P_CheckMissileSpawn(bo, self->radius);
}

// Debris pieces enter their states at once, actions included; a piece whose state spawns debris
// again would multiply without end. Pieces of pieces therefore spawn no debris of their own.
static int DebrisDepth;
enum { MAX_DEBRIS_PIECES = 255 };

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SpawnDebris)
{
	const PClass *debris = EvalExpressionClass(ParameterIndex, self);
	bool transfer_translation = EvalExpressionI(ParameterIndex + 1, self) != 0;
	fixed_t mult_h = EvalExpressionFix(ParameterIndex + 2, self);
	fixed_t mult_v = EvalExpressionFix(ParameterIndex + 3, self);

	if (debris == nullptr)
	{
		return;
	}
	// The depth is above 0 only during the SetState call below, so reaching this point means a
	// piece's own state action led here.
	if (DebrisDepth > 0)
	{
		DPrintf("%s: debris of debris is not spawned\n", self->GetClass()->TypeName.GetChars());
		return;
	}
	if (mult_v <= 0)
	{
		mult_v = FRACUNIT;
	}
	if (mult_h <= 0)
	{
		mult_h = FRACUNIT;
	}
	FActorInfo *info = debris->ActorInfo;
	// The count is the debris class's health, which a definition may set to anything: a count
	// far beyond any real burst is cut back rather than spawning without end.
	int pieces = std::min(GetDefaultByType(debris)->health, int(MAX_DEBRIS_PIECES));
	for (int i = 0; i < pieces; i++)
	{
		// A draw of 0 to 255 gives offsets from -8 to just under +8 units.
		fixed_t xo = (pr_spawndebris() - 128) << 12;
		fixed_t yo = (pr_spawndebris() - 128) << 12;
		// The 64-bit product matters for tall actors: from 129 units of height, multiplying by 255
		// would overflow 32 bits.
		fixed_t zo = fixed_t(int64_t(self->height) * pr_spawndebris() / 256);
		fixedvec3 pos = self->Vec3Offset(xo, yo, zo + self->GetBobOffset());
		AActor *mo = Spawn(debris, pos, ALLOW_REPLACE);
		if (mo == nullptr)
		{
			continue;
		}
		if (transfer_translation)
		{
			mo->Translation = self->Translation;
		}
		// Each piece starts in a different state of the debris class. With health 5 and 3 states,
		// pieces 0 to 2 enter states 0 to 2, while pieces 3 and 4 stay in the state they spawned
		// with.
		if (info != nullptr && i < info->ClassStateCount)
		{
			DebrisDepth++;
			mo->SetState(info->ClassStates + i);
			DebrisDepth--;
			if (mo->ObjectFlags & OF_EuthanizeMe)
			{
				// The piece's own state removed it: the draws of its velocity are not made.
				continue;
			}
		}
		// Upward speed is 5 to 12 units per tic before mult_v; each sideways component stays just
		// under 4 either way before mult_h.
		mo->velz = FixedProduct(mult_v, ((pr_spawndebris() & 7) + 5) * FRACUNIT);
		mo->velx = FixedProduct(mult_h, pr_spawndebris.Random2() << (FRACBITS - 6));
		mo->vely = FixedProduct(mult_h, pr_spawndebris.Random2() << (FRACBITS - 6));
	}
}

enum { MAX_BURST_CHUNKS = 4096 };

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Burst)
{
	const PClass *chunk = EvalExpressionClass(ParameterIndex, self);

	if (chunk == nullptr)
	{
		return;
	}
	self->velx = self->vely = self->velz = 0;
	// Restores the height of the class, so that chunk count and vertical spread do not depend on a
	// height changed during play.
	self->height = GetDefaultByType(self->GetClass())->height;

	// Whole units; at least 4 so the division below has something to divide.
	int numChunks = MAX<int>(4, (self->radius >> FRACBITS) * (self->height >> FRACBITS) / 32);
	// Varies the count by less than a quarter. Radius 20 and height 56 give 35 chunks and a
	// variation of -7 to 7; since the loop counts down through 0, 29 to 43 chunks appear. Small
	// actors still give 25, and the cap allows 4096.
	int i = pr_burst.Random2() % (numChunks / 4);
	// Size comes from the definition: a giant would otherwise ask for millions of chunks.
	for (i = MIN<int>(MAX<int>(24, numChunks + i), MAX_BURST_CHUNKS - 1); i >= 0; i--)
	{
		fixed_t xo = fixed_t((int64_t(pr_burst() - 128) * self->radius) >> 7);
		fixed_t yo = fixed_t((int64_t(pr_burst() - 128) * self->radius) >> 7);
		fixed_t zo = fixed_t(int64_t(pr_burst()) * self->height / 255) + self->GetBobOffset();
		fixedvec3 pos = self->Vec3Offset(xo, yo, zo);
		AActor *mo = Spawn(chunk, pos, ALLOW_REPLACE);
		if (mo != nullptr)
		{
			// Upward speed grows with the chunk's place in the body: about 0 at the base, 2 units
			// per tic at half height and 4 at the top.
			mo->velz = SafeDivScale16(mo->Z() - self->Z(), self->height) << 2;
			mo->velx = pr_burst.Random2() << (FRACBITS - 7);
			mo->vely = pr_burst.Random2() << (FRACBITS - 7);
			mo->RenderStyle = self->RenderStyle;
			mo->alpha = self->alpha;
			mo->CopyFriendliness(self, true);
		}
	}
	// The boss check and A_Unblock both work on the actor, so Destroy has to come last.
	if (self->flags4 & MF4_BOSSDEATH)
	{
		A_BossDeath(self);
	}
	A_Unblock(self, true);
	self->Destroy();
}

enum
{
	SPF_FULLBRIGHT = 1,
	SPF_RELPOS = 2,
	SPF_RELVEL = 4,
	SPF_RELACCEL = 8,
	// Only changes the angle by which the three other SPF_REL flags turn their pairs; without one
	// of them it has no effect.
	SPF_RELANG = 16,
};

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SpawnParticle)
{
	uint32_t color = EvalExpressionCol(ParameterIndex, self);
	int flags = EvalExpressionI(ParameterIndex + 1, self);
	int lifetime = EvalExpressionI(ParameterIndex + 2, self);
	int size = EvalExpressionI(ParameterIndex + 3, self);
	angle_t angle = DegreesToAngle(EvalExpressionF(ParameterIndex + 4, self));
	fixed_t xoff = EvalExpressionFix(ParameterIndex + 5, self);
	fixed_t yoff = EvalExpressionFix(ParameterIndex + 6, self);
	fixed_t zoff = EvalExpressionFix(ParameterIndex + 7, self);
	fixed_t xvel = EvalExpressionFix(ParameterIndex + 8, self);
	fixed_t yvel = EvalExpressionFix(ParameterIndex + 9, self);
	fixed_t zvel = EvalExpressionFix(ParameterIndex + 10, self);
	fixed_t accelx = EvalExpressionFix(ParameterIndex + 11, self);
	fixed_t accely = EvalExpressionFix(ParameterIndex + 12, self);
	fixed_t accelz = EvalExpressionFix(ParameterIndex + 13, self);
	fixed_t startalphaf = EvalExpressionFix(ParameterIndex + 14, self);
	fixed_t fadestepf = EvalExpressionFix(ParameterIndex + 15, self);

	// Maps 0 to 1.0 onto 0 to 255, rounding down: 0.5 becomes 127.
	BYTE startalpha = BYTE(int64_t(clamp<fixed_t>(startalphaf, 0, FRACUNIT)) * 255 / FRACUNIT);
	// A negative step is passed on as -1, distinct from 0. Small steps lose precision: 0.01
	// becomes 2, and 0.003 becomes 0.
	int fadestep = fadestepf < 0 ? -1 : int(int64_t(clamp<fixed_t>(fadestepf, 0, FRACUNIT)) * 255 / FRACUNIT);
	// A negative lifetime becomes 0 and so spawns nothing; the size limit keeps the later cast to
	// WORD from cutting off bits.
	lifetime = clamp<int>(lifetime, 0, 255);
	size = clamp<int>(size, 0, 65535);
	if (lifetime == 0)
	{
		return;
	}
	if (flags & SPF_RELANG)
	{
		angle += self->angle;
	}
	angle_t fine = angle >> ANGLETOFINESHIFT;
	if (flags & SPF_RELPOS)
	{
		RotateOffset(fine, xoff, yoff);
	}
	if (flags & SPF_RELVEL)
	{
		RotateOffset(fine, xvel, yvel);
	}
	if (flags & SPF_RELACCEL)
	{
		RotateOffset(fine, accelx, accely);
	}
	fixedvec3 pos = self->Vec3Offset(xoff, yoff, zoff);
	P_SpawnParticle(pos.x, pos.y, pos.z, xvel, yvel, zvel, color, (flags & SPF_FULLBRIGHT) != 0, startalpha,
		lifetime, WORD(size), fadestep, accelx, accely, accelz);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_DropItem)
{
	const PClass *spawntype = EvalExpressionClass(ParameterIndex, self);
	int amount = EvalExpressionI(ParameterIndex + 1, self);
	int chance = EvalExpressionI(ParameterIndex + 2, self);

	// The arguments go on as evaluated, a null class included, and no action result is set here.
	P_DropItem(self, spawntype, amount, chance);
}
