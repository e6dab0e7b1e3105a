// Horizontal movement of actors and what happens when a missile hits something.

#include <math.h>
#include <stdlib.h>

#include "p_xymove.h"

#include "actor.h"
#include "c_cvars.h"
#include "compatibility.h"
#include "d_tkrpatch.h"
#include "d_player.h"
#include "gamedef.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "m_random.h"
#include "p_3dfloors.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "textures.h"
#include "m_fixed.h"
#include "a_decals.h"
#include "p_user.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "p_setup.h"
#include "p_water.h"
#include "r_translate.h"
#include "renderstyle.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_sky.h"
#include "s_sound.h"
#include "tables.h"
#include "templates.h"
#include "d_protocol.h"
#include "dobject.h"
#include "dobjtype.h"
#include "palentry.h"
#include "tarray.h"
#include "tflags.h"

// The level's gravity follows the setting; the level start copies it in as well.
CUSTOM_CVAR(Float, sv_gravity, 800.f, CVF_SERVERINFO | CVF_NOSAVE)
{
	level.gravity = self;
}
CVAR(Bool, cl_missiledecals, true, CVF_ARCHIVE);
CVAR(Bool, addrocketexplosion, true, CVF_ARCHIVE);

static FRandom pr_explodemissile("ExplodeMissile");

namespace
{

const fixed_t MAXMOVE = 30 * FRACUNIT;
const fixed_t STOPSPEED = 0x1000;
const fixed_t CARRYSTOPSPEED = 43690;	// scrolls slower than about 2/3 unit a tic carry nothing over
const fixed_t CARRYFACTOR = 6144;		// the share of a scroll that becomes velocity
const fixed_t CORPSESLIDE = FRACUNIT / 4;
const fixed_t WATERJUMPSPEED = 0x38000;
// 3D floors one can swim in.
const DWORD FF_SWIMMABLE_BIT = 0x10;

// Each horizontal movement stamps the actors it pushes, so that one push happens per move.
int pushtime;
// The three wind strengths of the wind sector specials.
const fixed_t windTab[3] = { 2048 * 5, 2048 * 10, 2048 * 25 };

// How far a move split into equal steps has got after step of them. After the last (most moves
// have only one) it is the whole move, without the 64-bit division.
inline fixed_t StepShare(fixed_t move, int step, int steps)
{
	return step == steps ? move : Scale(move, step, steps);
}

bool IsOwnBody(const AActor *mo)
{
	return mo->player != nullptr && (const AActor *)mo->player->mo == mo;
}

bool PressesMove(const player_t *player)
{
	return (player->cmd.ucmd.forwardmove | player->cmd.ucmd.sidemove) != 0;
}

// The wind specials: 40-42 east, 43-45 north, 46-48 south, 49-51 west, in three strengths.
void ApplyWind(AActor *mo)
{
	int special = mo->Sector->special & 0xFF;
	if (special < 40 || special > 51)
	{
		return;
	}
	static const angle_t directions[4] = { 0, ANGLE_90, ANGLE_270, ANGLE_180 };
	P_ThrustMobj(mo, directions[(special - 40) / 3], windTab[(special - 40) % 3]);
}

// A corpse or ledge slider hanging over a drop keeps its speed: it slides off instead of
// stopping on the edge. Not on a solid 3D floor, which is a real floor under it.
bool KeepsSlidingOffLedge(AActor *mo)
{
	if (!((mo->flags & MF_CORPSE) || ((mo->BounceFlags & BOUNCE_QVBBOUNCER) && mo->Z() > mo->dropoffFloorZ)
		|| (mo->flags6 & MF6_LEDGESLIDE)))
	{
		return false;
	}
	if (!(mo->velx > CORPSESLIDE || mo->velx < -CORPSESLIDE || mo->vely > CORPSESLIDE || mo->vely < -CORPSESLIDE))
	{
		return false;
	}
	if (mo->floorz <= mo->Sector->floorplane.ZatPoint(mo) || mo->dropoffFloorZ == mo->floorz)
	{
		return false;
	}
	if (mo->Sector->e != nullptr)
	{
		for (F3DFloor *rover : mo->Sector->e->XFloor.ffloors)
		{
			if ((rover->flags & FF_EXISTS) && (rover->flags & FF_SOLID) && rover->top.plane->ZatPoint(mo) == mo->floorz)
			{
				return false;
			}
		}
	}
	return true;
}

// The end of a tic's move on the ground: stop when slow, else friction.
void ApplyFriction(AActor *mo)
{
	player_t *player = mo->player;
	bool ownbody = IsOwnBody(mo);
	if (player != nullptr && (player->cheatFlags & CF_NOMOMENTUM))
	{
		mo->velx = mo->vely = 0;
		player->bobVelX = player->bobVelY = 0;
		return;
	}
	if (mo->flags & (MF_MISSILE | MF_SKULLFLY))
	{
		return;
	}
	if (mo->Z() > mo->floorz && !(mo->flags2 & MF2_ONACTOR) && (player == nullptr || !mo->IsNoClip2())
		&& !((mo->flags2 & MF2_FLYING) && (mo->flags & MF_NOGRAVITY)) && mo->waterlevel == 0)
	{
		// In the air: only a player steers, slowed by the level's air friction.
		if (player != nullptr && level.airfriction != FRACUNIT)
		{
			mo->velx = FixedMul(mo->velx, level.airfriction);
			mo->vely = FixedMul(mo->vely, level.airfriction);
			if (ownbody)
			{
				player->bobVelX = FixedMul(player->bobVelX, level.airfriction);
				player->bobVelY = FixedMul(player->bobVelY, level.airfriction);
			}
		}
		return;
	}
	if (KeepsSlidingOffLedge(mo))
	{
		return;
	}
	if (mo->velx > -STOPSPEED && mo->velx < STOPSPEED && mo->vely > -STOPSPEED && mo->vely < STOPSPEED
		&& !(ownbody && PressesMove(player)))
	{
		if (ownbody && !P_PlayerIsPredicting(player))
		{
			player->mo->PlayIdle();
		}
		mo->velx = mo->vely = 0;
		mo->flags4 &= ~MF4_SCROLLMOVED;
		if (ownbody)
		{
			player->bobVelX = player->bobVelY = 0;
		}
		return;
	}
	fixed_t friction = P_GetFriction(mo, nullptr);
	mo->velx = FixedMul(mo->velx, friction);
	mo->vely = FixedMul(mo->vely, friction);
	if (ownbody)
	{
		// The bob keeps the normal friction so the view does not swing wildly on ice.
		player->bobVelX = FixedMul(player->bobVelX, ORIG_FRICTION);
		player->bobVelY = FixedMul(player->bobVelY, ORIG_FRICTION);
	}
}

// A missile reflected by the blocker; false when the blocker refuses and the missile explodes.
bool ReflectMissile(AActor *mo, AActor *blocker)
{
	if (!(blocker->flags7 & MF7_THRUREFLECT))
	{
		angle_t angle = blocker->AngleTo(mo);
		if (mo->AdjustReflectionAngle(blocker, angle))
		{
			return false;
		}
		if ((blocker->flags7 & MF7_AIMREFLECT) && (mo->target != nullptr || blocker->target != nullptr))
		{
			// Back at whoever fired it (or whoever the reflector is after).
			AActor *origin = mo->target != nullptr ? (AActor *)mo->target : (AActor *)blocker->target;
			double dx = double(origin->X()) - mo->X();
			double dy = double(origin->Y()) - mo->Y();
			double dz = double(origin->Z()) + origin->height / 2 - mo->Z();
			double len = sqrt(dx * dx + dy * dy + dz * dz);
			if (len > 0)
			{
				double scale = double(mo->Speed) / len;
				mo->velx = fixed_t(dx * scale);
				mo->vely = fixed_t(dy * scale);
				mo->velz = fixed_t(dz * scale);
			}
		}
		else if ((blocker->flags7 & MF7_MIRRORREFLECT) && (mo->target != nullptr || blocker->target != nullptr))
		{
			mo->angle += ANGLE_180;
			mo->velx = -mo->velx / 2;
			mo->vely = -mo->vely / 2;
			mo->velz = -mo->velz / 2;
		}
		else
		{
			mo->angle = angle;
			unsigned fine = angle >> ANGLETOFINESHIFT;
			mo->velx = FixedMul(mo->Speed >> 1, finecosine[fine]);
			mo->vely = FixedMul(mo->Speed >> 1, finesine[fine]);
			mo->velz = -mo->velz / 2;
		}
	}
	if (mo->flags2 & MF2_SEEKERMISSILE)
	{
		mo->tracer = mo->target;
	}
	mo->target = blocker;
	return true;
}

// A missile stopped in a step: bounce, reflect, vanish into the sky or explode.
void MissileBlocked(AActor *mo, const FCheckPosition &tm)
{
	AActor *blocker = mo->BlockedByActor;
	if (blocker != nullptr && (mo->BounceFlags & BOUNCE_ALLOWBOUNCEONACTORS))
	{
		if (!P_BounceActor(mo, blocker, false))
		{
			P_ExplodeMissile(mo, nullptr, blocker);
		}
		return;
	}
	if (blocker == nullptr && P_BounceWall(mo))
	{
		mo->PlayBounceSound(false);
		return;
	}
	if (blocker != nullptr && (blocker->flags2 & MF2_REFLECTIVE) && ReflectMissile(mo, blocker))
	{
		return;
	}
	if (!(mo->flags3 & MF3_SKYEXPLODE))
	{
		// Into the sky above a wall that is lower than the sky: gone without a blast.
		line_t *ceilingline = tm.ceilingLimitLine;
		if (ceilingline != nullptr && ceilingline->backsector != nullptr
			&& ceilingline->backsector->GetTexture(sector_t::ceiling) == skyflatnum
			&& mo->Z() >= ceilingline->backsector->ceilingplane.ZatPoint(mo))
		{
			mo->Destroy();
			return;
		}
		if (mo->BlockedByLine != nullptr && mo->BlockedByLine->special == Line_Horizon)
		{
			mo->Destroy();
			return;
		}
	}
	P_ExplodeMissile(mo, mo->BlockedByLine, blocker);
}

}

void P_ThrustMobj(AActor *mo, angle_t angle, fixed_t move)
{
	unsigned fine = angle >> ANGLETOFINESHIFT;
	mo->velx += MulScale16(move, finecosine[fine]);
	mo->vely += MulScale16(move, finesine[fine]);
}

fixed_t P_XYMovement(AActor *mo, fixed_t scrollx, fixed_t scrolly)
{
	fixed_t oldfloorz = mo->floorz;
	bool forceslide = scrollx != 0 || scrolly != 0;
	player_t *player = mo->player;
	bool wallrun = (i_compatflags & COMPATF_WALLRUN) != 0;

	// Wading actors move slower, unless crouched low enough to swim.
	fixed_t maxmove = (mo->waterlevel < 1 || (mo->flags & MF_MISSILE)
		|| (player != nullptr && player->crouchOffset < -10 * FRACUNIT)) ? MAXMOVE : MAXMOVE / 4;

	if ((mo->flags2 & MF2_WINDTHRUST) && mo->waterlevel < 2 && !(mo->flags & MF_NOCLIP))
	{
		ApplyWind(mo);
	}

	fixed_t xmove, ymove;
	if ((player != nullptr && wallrun) || mo->waterlevel >= 1
		|| (player != nullptr && player->crouchFactor < 0xC000))
	{
		// Clamp both components by the same factor, so the direction stays.
		fixed_t vx = clamp(mo->velx, -maxmove, maxmove);
		fixed_t vy = clamp(mo->vely, -maxmove, maxmove);
		fixed_t qx = SafeDivScale16(vx, mo->velx);
		fixed_t qy = SafeDivScale16(vy, mo->vely);
		fixed_t q = MIN(qx, qy);
		mo->velx = MulScale16(mo->velx, q);
		mo->vely = MulScale16(mo->vely, q);
	}
	xmove = mo->velx;
	ymove = mo->vely;

	mo->flags4 &= ~MF4_SCROLLMOVED;
	if (abs(scrollx) > CARRYSTOPSPEED)
	{
		scrollx = MulScale16(scrollx, CARRYFACTOR);
		mo->velx += scrollx;
		mo->flags4 |= MF4_SCROLLMOVED;
	}
	if (abs(scrolly) > CARRYSTOPSPEED)
	{
		scrolly = MulScale16(scrolly, CARRYFACTOR);
		mo->vely += scrolly;
		mo->flags4 |= MF4_SCROLLMOVED;
	}
	xmove += scrollx;
	ymove += scrolly;

	if ((xmove | ymove) == 0)
	{
		if (mo->flags & MF_SKULLFLY)
		{
			// A charging skull that has stopped has slammed into something.
			mo->flags &= ~MF_SKULLFLY;
			mo->velx = mo->vely = mo->velz = 0;
			if (!(mo->flags2 & MF2_DORMANT))
			{
				if (mo->SeeState != nullptr)
				{
					mo->SetState(mo->SeeState);
				}
				else
				{
					mo->SetIdle();
				}
			}
			else
			{
				mo->SetIdle();
				mo->tics = -1;
			}
		}
		return oldfloorz;
	}

	const secplane_t *walkplane = P_CheckSlopeWalk(mo, xmove, ymove);

	// No step longer than the radius, so that nothing thin is stepped over.
	fixed_t maxstep = mo->radius - FRACUNIT;
	if (maxstep <= 0)
	{
		maxstep = MAXMOVE;
	}
	int steps = 1;
	fixed_t absx = abs(xmove), absy = abs(ymove);
	if (absx > absy)
	{
		if (absx > maxstep)
		{
			steps = 1 + absx / maxstep;
		}
	}
	else if (absy > maxstep)
	{
		steps = 1 + absy / maxstep;
	}
	fixed_t onestepx = xmove / steps;
	fixed_t onestepy = ymove / steps;
	fixed_t startx = mo->X(), starty = mo->Y();
	pushtime++;
	FCheckPosition tm(!!(mo->flags2 & MF2_RIPPER));

	bool missileblocked = false;
	for (int step = 1; step <= steps; step++)
	{
		if (wallrun)
		{
			pushtime++;
		}
		tm.pushTime = pushtime;
		fixed_t ptryx = startx + StepShare(xmove, step, steps);
		fixed_t ptryy = starty + StepShare(ymove, step, steps);
		fixed_t oldvelx = mo->velx, oldvely = mo->vely;

		if (P_TryMove(mo, ptryx, ptryy, 1, walkplane, tm))
		{
			// Moved somewhere else (a teleporter or a push): go on from there, or stop.
			if (ptryx != mo->X() || ptryy != mo->Y())
			{
				if (mo->velx != 0 || mo->vely != 0)
				{
					startx = mo->X() - StepShare(xmove, step, steps);
					starty = mo->Y() - StepShare(ymove, step, steps);
				}
				else
				{
					break;
				}
			}
			continue;
		}

		AActor *blocker = mo->BlockedByActor;
		if (!(mo->flags & MF_MISSILE) && (mo->BounceFlags & BOUNCE_QVBBOUNCER)
			&& (blocker != nullptr ? P_BounceActor(mo, blocker, false) : P_BounceWall(mo)))
		{
			continue;
		}
		if (((mo->flags2 & (MF2_SLIDESONWALLS | MF2_BLASTED)) || forceslide) && !(mo->flags & MF_MISSILE))
		{
			if (blocker != nullptr)
			{
				// Against an actor: try each axis alone.
				fixed_t tx = 0, ty = onestepy;
				walkplane = P_CheckSlopeWalk(mo, tx, ty);
				if (P_TryMove(mo, mo->X() + tx, mo->Y() + ty, 1, walkplane, tm))
				{
					mo->velx = 0;
				}
				else
				{
					tx = onestepx;
					ty = 0;
					walkplane = P_CheckSlopeWalk(mo, tx, ty);
					if (!P_TryMove(mo, mo->X() + tx, mo->Y() + ty, 1, walkplane, tm))
					{
						mo->velx = 0;
					}
					mo->vely = 0;
				}
				if (player != nullptr)
				{
					if (mo->velx == 0) player->bobVelX = 0;
					if (mo->vely == 0) player->bobVelY = 0;
				}
				break;
			}
			// A swimmer pressing against a ledge climbs out of the water.
			if (player != nullptr && mo->waterlevel >= 1 && mo->waterlevel <= 2 && PressesMove(player)
				&& mo->BlockedByLine != nullptr && mo->BlockedByLine->backsector != nullptr)
			{
				mo->velz = WATERJUMPSPEED;
			}
			if (mo->velx != oldvelx || mo->vely != oldvely)
			{
				break;	// the blocked move changed the velocity (a push special)
			}
			if (player != nullptr && wallrun)
			{
				P_SlideMove(mo, mo->velx, mo->vely, 1);
			}
			else
			{
				P_SlideMove(mo, onestepx, onestepy, steps);
			}
			if ((mo->velx | mo->vely) == 0)
			{
				break;
			}
			if (!(player != nullptr && wallrun))
			{
				xmove = mo->velx;
				ymove = mo->vely;
				onestepx = xmove / steps;
				onestepy = ymove / steps;
				walkplane = P_CheckSlopeWalk(mo, xmove, ymove);
			}
			startx = mo->X() - StepShare(xmove, step, steps);
			starty = mo->Y() - StepShare(ymove, step, steps);
			continue;
		}
		if (mo->flags & MF_MISSILE)
		{
			missileblocked = true;
			break;
		}
		mo->velx = mo->vely = 0;
		break;
	}

	if (missileblocked)
	{
		MissileBlocked(mo, tm);
		return oldfloorz;
	}
	ApplyFriction(mo);
	return oldfloorz;
}

// The missile's decal on the side of the wall it hit that faces it, at the point of the line
// nearest the missile, on a 3D floor's side when the missile is level with one.
static void SpawnMissileDecal(AActor *mo, line_t *line)
{
	int side = P_PointOnLineSidePrecise(mo->X(), mo->Y(), line);
	if (line->sidedef[side] == nullptr)
	{
		side ^= 1;
	}
	if (line->sidedef[side] == nullptr || mo->DecalSource == nullptr)
	{
		return;
	}
	int64_t den = int64_t(line->dx) * line->dx + int64_t(line->dy) * line->dy;
	if (den == 0)
	{
		return;
	}
	int64_t num = int64_t(mo->X() - line->v1->x) * line->dx + int64_t(mo->Y() - line->v1->y) * line->dy;
	int32_t frac;
	if (num <= 0)
	{
		frac = 0;
	}
	else if (num >= den)
	{
		frac = 1 << 30;
	}
	else
	{
		int64_t scale = den >> 30;
		frac = scale != 0 ? int32_t(num / scale) : 0;
	}
	fixed_t x = line->v1->x + MulScale30(line->dx, frac);
	fixed_t y = line->v1->y + MulScale30(line->dy, frac);
	fixed_t z = mo->Z();

	F3DFloor *ffloor = nullptr;
	sector_t *back = line->sidedef[side ^ 1] != nullptr ? line->sidedef[side ^ 1]->sector : nullptr;
	if (back != nullptr && back->e != nullptr)
	{
		for (F3DFloor *rover : back->e->XFloor.ffloors)
		{
			if ((rover->flags & (FF_EXISTS | FF_SOLID | FF_RENDERSIDES)) == (FF_EXISTS | FF_SOLID | FF_RENDERSIDES)
				&& z <= rover->top.plane->ZatPoint(x, y) && z >= rover->bottom.plane->ZatPoint(x, y))
			{
				ffloor = rover;
				break;
			}
		}
	}
	DImpactDecal::StaticCreate(mo->DecalSource, x, y, z, line->sidedef[side], ffloor);
}

void P_ExplodeMissile(AActor *mo, line_t *line, AActor *target)
{
	if (mo->flags3 & MF3_EXPLOCOUNT)
	{
		if (++mo->special2 < mo->special1)
		{
			return;
		}
	}
	mo->velx = mo->vely = mo->velz = 0;
	mo->effects = 0;
	mo->flags &= ~MF_SHOOTABLE;

	FState *nextstate = nullptr;
	if (target != nullptr && ((target->flags & (MF_SHOOTABLE | MF_CORPSE)) || (target->flags6 & MF6_KILLED)))
	{
		if (mo->flags7 & MF7_HITTARGET) mo->target = target;
		if (mo->flags7 & MF7_HITMASTER) mo->master = target;
		if (mo->flags7 & MF7_HITTRACER) mo->tracer = target;
		if (target->flags & MF_NOBLOOD)
		{
			nextstate = mo->FindState(NAME_Crash);
		}
		if (nextstate == nullptr)
		{
			nextstate = mo->FindState(NAME_Death, NAME_Extreme);
		}
	}
	if (nextstate == nullptr)
	{
		nextstate = mo->FindState(NAME_Death);
	}

	if (line != nullptr && line->special == Line_Horizon && !(mo->flags3 & MF3_SKYEXPLODE))
	{
		// The horizon swallows the missile whole.
		mo->Destroy();
		return;
	}

	if (line != nullptr && cl_missiledecals)
	{
		SpawnMissileDecal(mo, line);
	}

	if (int(mo->DeathSound) != 0)
	{
		S_Sound(mo, CHAN_VOICE, mo->DeathSound, 1, (mo->flags3 & MF3_FULLVOLDEATH) ? ATTN_NONE : ATTN_NORM);
	}
	if (!mo->SetState(nextstate) || (mo->ObjectFlags & OF_EuthanizeMe))
	{
		return;
	}
	if (mo->flags5 & MF5_TKREXPLOSION)
	{
		// A binary-table patch's explosion style comes first; without one the setting decides.
		if (tkr.RocketExplosionStyle != 255)
		{
			mo->RenderStyle = int(tkr.RocketExplosionStyle);
			mo->alpha = tkr.RocketExplosionAlpha;
		}
		else if (addrocketexplosion)
		{
			mo->RenderStyle = STYLE_Add;
			mo->alpha = FRACUNIT;
		}
	}
	if (mo->flags4 & MF4_RANDOMIZE)
	{
		mo->tics -= pr_explodemissile() & 3;
		if (mo->tics < 1)
		{
			mo->tics = 1;
		}
	}
	mo->flags &= ~MF_MISSILE;
}

void AActor::PlayBounceSound(bool onfloor)
{
	if ((!onfloor && (BounceFlags & BOUNCE_NOWALLBOUNCESND)) || (BounceFlags & BOUNCE_NOBOUNCESOUND))
	{
		return;
	}
	const float idle = 1.001f;
	if (BounceFlags & BOUNCE_USESEESOUND)
	{
		S_Sound(this, CHAN_VOICE, SeeSound, 1, idle);
	}
	else if (onfloor || int(WallBounceSound) <= 0)
	{
		S_Sound(this, CHAN_VOICE, BounceSound, 1, idle);
	}
	else
	{
		S_Sound(this, CHAN_VOICE, WallBounceSound, 1, idle);
	}
}

// The bounce-type bits a bouncer loses when it comes to rest.
static const ActorBounceFlags BounceTypeBits = ActorBounceFlags::FromInt(
	BOUNCE_ONWALLS | BOUNCE_ONFLOORS | BOUNCE_ONCEILINGS | BOUNCE_ALLOWBOUNCEONACTORS | BOUNCE_AUTOOFF
	| BOUNCE_LIKEUMBRANE | BOUNCE_QVBBOUNCER);

// A bouncer that is used up: a missile explodes, anything else dies.
static void EndBouncing(AActor *mo)
{
	if (mo->flags & MF_MISSILE)
	{
		P_ExplodeMissile(mo, nullptr, nullptr);
	}
	else
	{
		mo->Die(nullptr, nullptr);
	}
}

bool AActor::FloorBounceMissile(secplane_t &plane)
{
	if (z <= floorz && P_HitFloor(this))
	{
		if (BounceFlags & BOUNCE_EXPLODEONWATER)
		{
			EndBouncing(this);
			return true;
		}
		if (!(BounceFlags & BOUNCE_CANBOUNCEWATER))
		{
			Destroy();
			return true;
		}
	}
	if (plane.c < 0)
	{
		if (!(BounceFlags & BOUNCE_ONCEILINGS)) return true;
	}
	else if (!(BounceFlags & BOUNCE_ONFLOORS))
	{
		return true;
	}
	if (bouncecount > 0 && --bouncecount == 0)
	{
		EndBouncing(this);
		return true;
	}

	fixed_t dot = TMulScale16(velx, plane.a, vely, plane.b, velz, plane.c);
	if (BounceFlags & (BOUNCE_LIKEUMBRANE | BOUNCE_QVBBOUNCER))
	{
		velx -= MulScale15(plane.a, dot);
		vely -= MulScale15(plane.b, dot);
		velz -= MulScale15(plane.c, dot);
		angle = R_PointToAngle2(0, 0, velx, vely);
		if (!(BounceFlags & BOUNCE_QVBBOUNCER))
		{
			// Bounces once, the way the second game's missiles do, then dies.
			flags |= MF_INFLOAT;
			SetState(FindState(NAME_Death));
			flags &= ~MF_INFLOAT;
			return false;
		}
		velz = MulScale16(velz, bouncefactor);
	}
	else
	{
		velx = MulScale16(velx - MulScale15(plane.a, dot), bouncefactor);
		vely = MulScale16(vely - MulScale15(plane.b, dot), bouncefactor);
		velz = MulScale16(velz - MulScale15(plane.c, dot), bouncefactor);
		angle = R_PointToAngle2(0, 0, velx, vely);
	}

	PlayBounceSound(true);
	if (BounceFlags & BOUNCE_USEBOUNCESTATE)
	{
		FState *bouncestate = FindState(NAME_Bounce, plane.c < 0 ? NAME_Ceiling : NAME_Floor);
		if (bouncestate != nullptr)
		{
			SetState(bouncestate);
		}
	}

	if (BounceFlags & BOUNCE_QVBBOUNCER)
	{
		if (abs(velz) < int64_t(GetGravity()) * Mass / 64)
		{
			velz = 0;
		}
	}
	else if (BounceFlags & (BOUNCE_AUTOOFF | BOUNCE_AUTOOFFFLOORONLY))
	{
		if ((plane.c > 0 || (BounceFlags & BOUNCE_AUTOOFF)) && !(flags & MF_NOGRAVITY) && velz < 3 * FRACUNIT)
		{
			BounceFlags &= ~BounceTypeBits;
		}
	}
	return false;
}

bool P_HitFloor(AActor *thing)
{
	if ((thing->flags6 & MF6_TOUCHY) && ((thing->flags6 & MF6_TOUCHYARMED) || thing->IsSentient())
		&& thing->velz < -5 * FRACUNIT)
	{
		// A touchy actor dropped hard goes off.
		thing->flags6 &= ~MF6_TOUCHYARMED;
		P_DamageMobj(thing, nullptr, nullptr, thing->health, NAME_Crush, DAMAGE_UNSTOPPABLE);
		return false;
	}
	if (thing->flags3 & MF3_DONTSPLASH)
	{
		return false;
	}
	msecnode_t *m;
	for (m = thing->touchingSectors; m != nullptr; m = m->m_tnext)
	{
		sector_t *sec = m->m_sector;
		if (sec->floorplane.ZatPoint(thing) == thing->Z())
		{
			break;
		}
		if (sec->e == nullptr)
		{
			continue;
		}
		for (F3DFloor *rover : sec->e->XFloor.ffloors)
		{
			if (!(rover->flags & FF_EXISTS) || !(rover->flags & (FF_SOLID | FF_SWIMMABLE_BIT)))
			{
				continue;
			}
			if (rover->top.plane->ZatPoint(thing) == thing->Z())
			{
				// The sector holding the 3D floor: its splash takes the terrain of the floor's top,
				// which the model sector has as its ceiling.
				return P_HitWater(thing, sec);
			}
		}
	}
	if (m == nullptr || m->m_sector->GetHeightSec() != nullptr)
	{
		return false;
	}
	return P_HitWater(thing, m->m_sector);
}

bool P_FaceMobj(AActor *source, AActor *target, angle_t *delta)
{
	angle_t angle1 = source->angle;
	angle_t angle2 = source->AngleTo(target);
	angle_t diff;
	if (angle2 > angle1)
	{
		diff = angle2 - angle1;
		if (diff > ANGLE_180)
		{
			*delta = ANGLE_MAX - diff;
			return false;
		}
		*delta = diff;
		return true;
	}
	diff = angle1 - angle2;
	if (diff > ANGLE_180)
	{
		*delta = ANGLE_MAX - diff;
		return true;
	}
	*delta = diff;
	return false;
}

bool P_SeekerMissile(AActor *actor, angle_t thresh, angle_t turnmax, bool precise, bool usecurspeed)
{
	fixed_t speed;
	if (usecurspeed)
	{
		double vx = actor->velx, vy = actor->vely, vz = actor->velz;
		speed = fixed_t(lround(sqrt(vx * vx + vy * vy + vz * vz)));
	}
	else
	{
		speed = actor->Speed;
	}
	AActor *target = actor->tracer;
	if (target == nullptr || !actor->CanSeek(target))
	{
		return false;
	}
	if (!(target->flags & MF_SHOOTABLE))
	{
		actor->tracer = nullptr;
		return false;
	}
	if (speed == 0)
	{
		return true;
	}
	angle_t delta;
	bool dir = P_FaceMobj(actor, target, &delta);
	if (delta > thresh)
	{
		delta >>= 1;
		if (delta > turnmax)
		{
			delta = turnmax;
		}
	}
	if (dir)
	{
		actor->angle += delta;
	}
	else
	{
		actor->angle -= delta;
	}
	unsigned fine = actor->angle >> ANGLETOFINESHIFT;

	if (!precise)
	{
		actor->velx = FixedMul(speed, finecosine[fine]);
		actor->vely = FixedMul(speed, finesine[fine]);
		if (!(actor->flags3 & (MF3_FLOORHUGGER | MF3_CEILINGHUGGER)))
		{
			if (actor->Top() < target->Z() || target->Top() < actor->Z())
			{
				int dist = actor->AproxDistance(target) / speed;
				if (dist < 1)
				{
					dist = 1;
				}
				actor->velz = (target->Z() + target->height / 2 - actor->Z() - actor->height / 2) / dist;
			}
		}
		return true;
	}

	angle_t pitch = 0;
	if (!(actor->flags3 & (MF3_FLOORHUGGER | MF3_CEILINGHUGGER)))
	{
		double dx = double(target->X()) - actor->X(), dy = double(target->Y()) - actor->Y();
		double dist = MAX(1.0, sqrt(dx * dx + dy * dy));
		fixed_t aimheight = target->height / 2;
		if (target->player != nullptr && target->player->mo != nullptr)
		{
			aimheight = target->player->mo->ViewHeight;
		}
		pitch = R_PointToAngle2(0, actor->Z() + actor->height / 2, fixed_t(lround(dist)), target->Z() + aimheight);
		pitch >>= ANGLETOFINESHIFT;
	}
	fixed_t xyspeed = FixedMul(speed, finecosine[pitch]);
	actor->velx = FixedMul(xyspeed, finecosine[fine]);
	actor->vely = FixedMul(xyspeed, finesine[fine]);
	actor->velz = FixedMul(speed, finesine[pitch]);
	return true;
}

// A sprite that has frames to draw.
static bool HasFrames(const FState *state)
{
	return state != nullptr && state->Sprite < sprites.Size() && sprites[state->Sprite].numframes > 0;
}

// A crushed corpse with nothing left to crush: flat and out of the way.
static void Flatten(AActor *mo)
{
	mo->flags &= ~MF_SOLID;
	mo->flags3 |= MF3_DONTGIB;
	mo->height = mo->radius = 0;
}

static void TranslateToBlood(AActor *mo, PalEntry bloodcolor)
{
	if (bloodcolor != 0)
	{
		mo->Translation = TRANSLATION(TRANSLATION_Blood, bloodcolor.GetAlpha());
	}
}

bool AActor::Grind(bool)
{
	if (!(flags & MF_CORPSE) || (flags3 & MF3_DONTGIB) || health > 0)
	{
		if ((flags6 & MF6_TOUCHY) && ((flags6 & MF6_TOUCHYARMED) || IsSentient()))
		{
			// A touchy actor caught by a crusher goes off.
			flags6 &= ~MF6_TOUCHYARMED;
			P_DamageMobj(this, nullptr, nullptr, health, NAME_Crush, DAMAGE_UNSTOPPABLE);
			return true;
		}
		return (flags & MF_SOLID) && !(flags & MF_NOCLIP) && (flags & MF_SHOOTABLE);
	}

	FState *state = FindState(NAME_Crush);
	bool isgeneric = false;
	if (state == nullptr && gameinfo.DontCrunchCorpses)
	{
		Flatten(this);
		return false;
	}
	if (state == nullptr && !(flags & MF_NOBLOOD) && player == nullptr && (i_compatflags & COMPATF_CORPSEGIBS))
	{
		state = FindState(NAME_GenericCrush);
		isgeneric = true;
		if (!HasFrames(state))
		{
			state = nullptr;
		}
	}
	if (state != nullptr && !(flags & MF_ICECORPSE))
	{
		if (flags4 & MF4_BOSSDEATH)
		{
			A_BossDeath(this);
		}
		Flatten(this);
		SetState(state);
		if (isgeneric)
		{
			S_Sound(this, CHAN_BODY, "misc/fallingsplat", 1, 1.001f);
			TranslateToBlood(this, GetBloodColor());
		}
		return false;
	}
	if (!(flags & MF_NOBLOOD))
	{
		if (flags4 & MF4_BOSSDEATH)
		{
			A_BossDeath(this);
		}
		const PClass *gibs = PClass::FindClass("RealGibs");
		if (gibs != nullptr)
		{
			gibs = gibs->GetReplacement();
		}
		if (gibs == nullptr || !HasFrames(GetDefaultByType(gibs)->SpawnState))
		{
			Flatten(this);
			return false;
		}
		AActor *gib = Spawn(gibs, x, y, z, ALLOW_REPLACE);
		if (gib != nullptr)
		{
			gib->RenderStyle = RenderStyle;
			gib->alpha = alpha;
			gib->height = 0;
			gib->radius = 0;
			TranslateToBlood(gib, GetBloodColor());
		}
		S_Sound(this, CHAN_BODY, "misc/fallingsplat", 1, 1.001f);
	}
	if (flags & MF_ICECORPSE)
	{
		tics = 1;
		velx = vely = velz = 0;
	}
	else if (player != nullptr)
	{
		// A player's corpse stays for the view; it only disappears.
		flags |= MF_NOCLIP;
		flags3 |= MF3_DONTGIB;
		renderflags |= RF_INVISIBLE;
	}
	else
	{
		Destroy();
	}
	return false;
}

bool AActor::Massacre()
{
	if (health <= 0)
	{
		return false;
	}
	flags |= MF_SHOOTABLE;
	flags2 &= ~(MF2_DORMANT | MF2_INVULNERABLE);
	int prevhealth;
	do
	{
		prevhealth = health;
		P_DamageMobj(this, nullptr, nullptr, 1000000, NAME_Massacre, 0);
	} while (health != prevhealth && health > 0);
	return health <= 0;
}

bool AActor::CanSeek(AActor *target) const
{
	if (target->flags5 & MF5_CANTSEEK)
	{
		return false;
	}
	if ((flags2 & MF2_DONTSEEKINVISIBLE) && ((target->flags & MF_SHADOW)
		|| (target->renderflags & RF_INVISIBLE) || !target->RenderStyle.IsVisible(target->alpha)))
	{
		return false;
	}
	return true;
}
