// Teleporters and the teleport specials.

#include "p_teleport.h"
#include "a_pickups.h"

#include <math.h>

#include "compatibility.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "gi.h"
#include "m_random.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_user.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "c_cvars.h"
#include "m_fixed.h"
#include "p_tags.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_state.h"
#include "s_sound.h"
#include "tables.h"
#include "dobjtype.h"
#include "dthinker.h"
#include "gamedataoptions.h"
#include "tarray.h"
#include "tflags.h"

// Carries actors from one place on the map to another and settles their height, facing, speed,
// view and fog on arrival. The handlers of the line specials at the end turn their arguments into
// TELEPORT_ flags and call the EV_ functions, which find the destination. Single, tagged and group
// moves then end in P_Teleport. The silent line teleport works out its own arrival point and calls
// P_TeleportMove directly, without fog or freeze. Both paths alter facing and velocity only once
// P_TeleportMove has accepted the new place. The random generator is drawn from only when a choice
// between several destinations is not made for prediction.
static FRandom pr_teleport("Teleport");

CVAR(Bool, telezoom, true, CVF_ARCHIVE | CVF_GLOBAL);

IMPLEMENT_CLASS(ATeleportFog)

// Tics a player stays frozen after a teleport.
enum { TELEPORT_FREEZE = 18 };

// The sound is started on the fog itself, so it comes from the place of the fog and not from the
// actor that has moved on. Games without a case of their own keep the state the fog spawned in.
void ATeleportFog::PostBeginPlay()
{
	Super::PostBeginPlay();
	S_Sound(this, CHAN_BODY, "misc/teleport", 1.f, ATTN_NORM);
	switch (gameinfo.gametype)
	{
	case GAME_Umbrane:
	case GAME_Sorvu:
		SetState(FindState(FName("Oxbel")));
		break;
	case GAME_Kestel:
		SetState(FindState(FName("Kestel")));
		break;
	default:
		break;
	}
}

void P_SpawnTeleportFog(AActor *mobj, fixed_t x, fixed_t y, fixed_t z, bool beforeTele, bool setTarget)
{
	const PClass *fogClass = beforeTele ? mobj->TeleFogSourceType : mobj->TeleFogDestType;
	if (fogClass == nullptr)
	{
		return;
	}
	AActor *fog = Spawn(fogClass, x, y, z, ALLOW_REPLACE);
	if (fog != nullptr && setTarget)
	{
		fog->target = mobj;
	}
}

bool P_Teleport(AActor *thing, fixed_t x, fixed_t y, fixed_t z, angle_t angle, int flags)
{
	// A predicted move is run ahead of the real one, which will spawn the fogs itself. The flag
	// therefore holds back both fogs below, while position, angle and velocity are still worked
	// out in full.
	bool predicting = thing->player != nullptr && (thing->player->cheatFlags & CF_PREDICTING);

	// The old place and the height above the old floor must be read before P_TeleportMove, which
	// changes the thing's position. The source fog and the height rules below depend on them.
	fixed_t oldx = thing->x, oldy = thing->y, oldz = thing->z;
	fixed_t aboveFloor = thing->z - thing->floorz;
	sector_t *destsect = P_PointInSector(x, y);
	fixed_t floorheight = destsect->floorplane.ZatPoint(x, y);
	fixed_t ceilingheight = destsect->ceilingplane.ZatPoint(x, y);
	// A voodoo doll is not its player's body.
	player_t *player = thing->player != nullptr && thing->player->mo == thing ? thing->player : nullptr;

	fixed_t missilespeed = 0;
	if (thing->flags & MF_MISSILE)
	{
		// The sum of squares is taken in double because squared fixed-point speeds do not fit in
		// 32 bits. A missile moving 3 units in x and 4 in y has speed 5, which is given back along
		// the arrival angle further down. Its velz is not part of this and stays as it was.
		missilespeed = fixed_t(lround(sqrt(double(thing->velx) * thing->velx + double(thing->vely) * thing->vely)));
	}

	if (flags & TELEPORT_KeepHeight)
	{
		z = floorheight + aboveFloor;
	}
	else if (z == TELEPORT_ONFLOOR)
	{
		if (player != nullptr)
		{
			// A flier sunk below its floor lands on the floor rather than as deep under it.
			if ((thing->flags & MF_NOGRAVITY) && aboveFloor > 0)
			{
				// The height above the old floor is carried over, then lowered if the head would
				// pass through the ceiling. With 40 above the floor, height 56, and a destination
				// floor at 0 and ceiling at 80, the top would be at 96, so z becomes 80 - 56 = 24.
				z = floorheight + aboveFloor;
				if (z + thing->height > ceilingheight)
				{
					z = ceilingheight - thing->height;
				}
			}
			else
			{
				z = floorheight;
			}
		}
		else if (thing->flags & MF_MISSILE)
		{
			z = floorheight + aboveFloor;
			if (z + thing->height > ceilingheight)
			{
				z = ceilingheight - thing->height;
			}
		}
		else
		{
			z = floorheight;
		}
	}
	// Up to here only locals have changed, so a refused move returns with the thing's angle,
	// velocity and reaction time untouched. Keep side effects below this test.
	if (!P_TeleportMove(thing, x, y, z, false))
	{
		return false;
	}
	if (player != nullptr)
	{
		// The eye is moved along with the body at once, so the view does not stay at the height of
		// the old place. A voodoo doll must not do this to its player's view.
		player->viewZ = thing->z + player->viewHeight;
	}
	if (!(flags & TELEPORT_KeepOrientation))
	{
		thing->angle = angle;
	}
	else
	{
		// The fog offset and the missile's new direction below both read the local angle, so it
		// has to hold the facing that was kept instead of the one passed in.
		angle = thing->angle;
	}
	if ((flags & TELEPORT_SourceFog) && !predicting)
	{
		P_SpawnTeleportFog(thing, oldx, oldy, oldz, true, true);
	}
	if (flags & TELEPORT_DestFog)
	{
		if (!predicting)
		{
			// Missiles get the fog at their own height, other things get it raised by the height
			// the running game defines.
			fixed_t fogDelta = (thing->flags & MF_MISSILE) ? 0 : gameinfo.TelefogHeight;
			angle_t fineangle = angle >> ANGLETOFINESHIFT;
			// The fog stands 20 units in front of the arrival point. The sine and cosine tables
			// hold 1.0 as a fixed-point unit, so the plain product by 20 is already a fixed-point
			// distance. Facing north, angle 0x40000000, gives table index 2048 and an offset of 20
			// in y and about 0 in x.
			P_SpawnTeleportFog(thing, x + 20 * finecosine[fineangle], y + 20 * finesine[fineangle],
				thing->z + fogDelta, false, true);
		}
		if (thing->player != nullptr && thing->player->mo == thing && telezoom && !(flags & TELEPORT_KeepVelocity))
		{
			// The view starts 45 degrees wider than the player's chosen field, capped at 175: 90
			// becomes 135, while 140 becomes 175 and not 185.
			float fov = thing->player->desiredFov + 45.f;
			thing->player->fov = fov < 175.f ? fov : 175.f;
		}
	}
	// A silent teleport that keeps the orientation does not freeze the player, since it is meant
	// to pass unnoticed; one that turns the player does, even without fog.
	if (thing->player != nullptr && ((flags & TELEPORT_DestFog) || !(flags & TELEPORT_KeepOrientation))
		&& !(flags & TELEPORT_KeepVelocity))
	{
		if (thing->Inventory == nullptr || !thing->Inventory->GetNoTeleportFreeze())
		{
			thing->reactiontime = TELEPORT_FREEZE;
		}
	}
	// This test comes first, so a missile keeps its speed whatever the flags say and is only
	// turned to the arrival angle. Other things stop dead unless a flag keeps their orientation or
	// velocity.
	if (thing->flags & MF_MISSILE)
	{
		angle_t fineangle = angle >> ANGLETOFINESHIFT;
		thing->velx = FixedMul(missilespeed, finecosine[fineangle]);
		thing->vely = FixedMul(missilespeed, finesine[fineangle]);
	}
	else if (!(flags & (TELEPORT_KeepOrientation | TELEPORT_KeepVelocity)))
	{
		thing->velx = thing->vely = thing->velz = 0;
		if (thing->player != nullptr)
		{
			thing->player->bobVelX = thing->player->bobVelY = 0;
		}
	}
	return true;
}

// Tag 0 means no restriction and accepts a spot even when it has no sector. With a tag, a spot
// without a sector is refused.
static bool SpotInTag(AActor *spot, int tag)
{
	return tag == 0 || (spot->Sector != nullptr && tagManager.SectorHasTag(spot->Sector, tag));
}

AActor *SelectTeleDest(int tid, int tag, bool norandom)
{
	if (ib_compatflags & BCOMPATF_BADTELEPORTERS)
	{
		// With this compatibility flag a thing id alone decides, wherever the spot stands. A call
		// that gives only a tag then finds nothing.
		tag = 0;
	}
	const PClass *destClass = PClass::FindClass(NAME_TeleportDest);
	if (tid != 0)
	{
		int count = 0;
		if (destClass != nullptr)
		{
			FActorIterator it(tid);
			AActor *searcher;
			while ((searcher = it.Next()) != nullptr)
			{
				if (searcher->IsKindOf(destClass) && SpotInTag(searcher, tag))
				{
					count++;
				}
			}
		}
		if (count == 0)
		{
			// A tag that rules out the matching spots is a real failure. The looser fallbacks
			// below are only for calls that name a thing id alone.
			if (tag != 0)
			{
				return nullptr;
			}
			// Map spots, then anything that does not block, serve when no destination does.
			const PClass *mapspot = PClass::FindClass(FName("MapSpot"));
			FActorIterator it(tid);
			AActor *searcher;
			if (mapspot != nullptr)
			{
				while ((searcher = it.Next()) != nullptr)
				{
					if (searcher->IsKindOf(mapspot))
					{
						return searcher;
					}
				}
			}
			FActorIterator it2(tid);
			while ((searcher = it2.Next()) != nullptr)
			{
				if (!(searcher->flags & MF_SOLID))
				{
					return searcher;
				}
			}
			return nullptr;
		}
		if (count != 1 && !norandom)
		{
			// From here count is the number of the match to stop at, starting from 1. With three
			// matches and a random value of 7, it is 1 + 7 % 3 = 2, the second one. Under norandom
			// it stays at 3, so the walk ends at the last match and no random number is used up.
			count = 1 + (pr_teleport() % count);
		}
		FActorIterator it(tid);
		AActor *searcher = nullptr;
		while (count > 0 && (searcher = it.Next()) != nullptr)
		{
			if (searcher->IsKindOf(destClass) && SpotInTag(searcher, tag))
			{
				count--;
			}
		}
		return searcher;
	}
	if (tag != 0 && destClass != nullptr && numsectors > 0)
	{
		// For the first sector of the tag (in tag order) that has one, its first destination. They
		// may not be linked into their sectors, so every destination is looked at, in one walk for
		// all the tag's sectors: a map may give one tag to thousands of sectors.
		TArray<int> place;
		place.Resize(numsectors);
		for (int i = 0; i < numsectors; i++)
		{
			place[i] = -1;
		}
		int count = 0;
		FSectorTagIterator it(tag);
		int secnum;
		while ((secnum = it.Next()) >= 0)
		{
			if (secnum < numsectors && place[secnum] < 0)
			{
				// The sector's rank in tag order is stored, and a sector the iterator yields twice
				// keeps its first rank. Sectors without the tag stay at -1.
				place[secnum] = count++;
			}
		}
		AActor *best = nullptr;
		int bestPlace = count;
		TThinkerIterator<AActor> things(destClass);
		AActor *thing;
		// If the tag yields sectors 12 and 5, they have ranks 0 and 1. A destination met in sector
		// 5 is held until one in sector 12 replaces it, and rank 0 ends the walk because nothing
		// can beat it. The strict comparison keeps the first destination met within a sector. With
		// no tagged sector count is 0 and the loop does not run.
		while (bestPlace > 0 && (thing = things.Next()) != nullptr)
		{
			ptrdiff_t sec = thing->Sector != nullptr ? thing->Sector - sectors : -1;
			if (sec >= 0 && sec < numsectors && place[sec] >= 0 && place[sec] < bestPlace)
			{
				best = thing;
				bestPlace = place[sec];
			}
		}
		return best;
	}
	return nullptr;
}

bool EV_Teleport(int tid, int tag, line_t *line, int side, AActor *thing, int flags)
{
	// Crossing from the back has side 1 and does nothing, which lets a player step off a
	// teleporter line again. Callers that have no line pass side 0 to get past this test.
	if (thing == nullptr || (thing->flags2 & MF2_NOTELEPORT) || side != 0)
	{
		return false;
	}
	bool predicting = thing->player != nullptr && (thing->player->cheatFlags & CF_PREDICTING);
	// Prediction asks for the fixed choice so that it does not advance the random sequence that
	// the real move draws from.
	AActor *searcher = SelectTeleDest(tid, tag, predicting);
	if (searcher == nullptr)
	{
		return false;
	}

	angle_t turn = 0;
	fixed_t s = 0, c = 0;
	fixed_t velx = 0, vely = 0;
	fixed_t z;
	const PClass *dest2 = PClass::FindClass(NAME_TeleportDest2);
	if ((flags & TELEPORT_KeepOrientation) && line != nullptr)
	{
		turn = R_PointToAngle2(0, 0, line->dx, line->dy) - searcher->angle + ANGLE_90;
		s = finesine[turn >> ANGLETOFINESHIFT];
		c = finecosine[turn >> ANGLETOFINESHIFT];
		velx = thing->velx;
		vely = thing->vely;
		z = searcher->z;
	}
	else if (dest2 != nullptr && searcher->IsKindOf(dest2))
	{
		z = searcher->z;
	}
	else
	{
		z = TELEPORT_ONFLOOR;
	}
	angle_t badangle = 0;
	if ((i_compatflags2 & COMPATF2_BADANGLES) && thing->player != nullptr)
	{
		// This is one step of the fine angle table, added to the facing of players only.
		badangle = 1 << ANGLETOFINESHIFT;
	}
	if (!P_Teleport(thing, searcher->x, searcher->y, z, searcher->angle + badangle, flags))
	{
		return false;
	}
	if (!(flags & TELEPORT_DestFog) && line != nullptr && (flags & TELEPORT_KeepOrientation))
	{
		thing->angle += turn;
		thing->velx = FixedMul(velx, c) - FixedMul(vely, s);
		thing->vely = FixedMul(vely, c) + FixedMul(velx, s);
	}
	// velx and vely are filled only by the branch that keeps the orientation relative to a line.
	// In the other cases they are still 0, so a real player goes to the idle animation; after a
	// silent teleport that happens only if the player was standing still.
	if ((velx | vely) == 0 && thing->player != nullptr && thing->player->mo == thing && !predicting)
	{
		thing->player->mo->PlayIdle();
	}
	return true;
}

bool EV_SilentLineTeleport(line_t *line, int side, AActor *thing, int id, INTBOOL reverse)
{
	if (side != 0 || thing == nullptr || (thing->flags2 & MF2_NOTELEPORT) || line == nullptr
		|| line->sidedef[1] == nullptr)
	{
		return false;
	}

	FLineIdIterator itr(id);
	int i;
	while ((i = itr.Next()) >= 0)
	{
		line_t *l = &lines[i];
		// The source line may carry the same id as its partner and has to be passed over.
		// One-sided lines are skipped because both floors are read below.
		if (l == line || l->backsector == nullptr || l->frontsector == nullptr)
		{
			continue;
		}

		// Where along the source line the thing is, in 2.30 fixed point, and how far off it.
		fixed_t nposx, nposy;
		fixed_t pos;
		int64_t den = int64_t(line->dx) * line->dx + int64_t(line->dy) * line->dy;
		int64_t dot = int64_t(thing->x - line->v1->x) * line->dx + int64_t(thing->y - line->v1->y) * line->dy;
		if (den == 0 || dot <= 0)
		{
			// A line of no length has no direction to measure along: the thing sits at its start.
			pos = 0;
			nposx = den == 0 ? 0 : thing->x - line->v1->x;
			nposy = den == 0 ? 0 : thing->y - line->v1->y;
		}
		else
		{
			// Past the end of the line the position is held at 1.0, and the offset computed below
			// is then measured from the end point, so the overshoot is not lost.
			if (dot >= den)
			{
				pos = 1 << 30;
			}
			else
			{
				int64_t scale = den >> 30;
				pos = scale != 0 ? fixed_t(dot / scale) : fixed_t((dot << 30) / den);
				if (pos > (1 << 30)) pos = 1 << 30;
			}
			nposx = thing->x - line->v1->x - fixed_t((int64_t(line->dx) * pos) >> 30);
			nposy = thing->y - line->v1->y - fixed_t((int64_t(line->dy) * pos) >> 30);
		}

		angle_t angle = R_PointToAngle2(0, 0, l->dx, l->dy) - R_PointToAngle2(0, 0, line->dx, line->dy);
		// Without reverse the thing leaves by the front of the exit line. For two parallel lines
		// that means turning half round, and a quarter of the way along becomes three quarters, so
		// left and right stay consistent for the traveller.
		if (!reverse)
		{
			angle += ANGLE_180;
			pos = (1 << 30) - pos;
		}
		fixed_t s = finesine[angle >> ANGLETOFINESHIFT];
		fixed_t c = finecosine[angle >> ANGLETOFINESHIFT];
		fixed_t rx = FixedMul(nposx, c) - FixedMul(nposy, s);
		fixed_t ry = FixedMul(nposy, c) + FixedMul(nposx, s);

		fixed_t x = l->v1->x + fixed_t((int64_t(l->dx) * pos) >> 30) + rx;
		fixed_t y = l->v1->y + fixed_t((int64_t(l->dy) * pos) >> 30) + ry;

		// True when the back floor is the higher of the two. The arrival height below is then
		// measured from that floor, so the thing does not come out sunk into the step.
		bool stepdown = l->frontsector->floorplane.ZatPoint(x, y) < l->backsector->floorplane.ZatPoint(x, y);
		int side2 = reverse || (thing->player != nullptr && thing->player->mo == thing && stepdown);

		// Nudge the point onto the exit side of the exit line.
		int fudge = 10;
		// Rounding can leave the point on the wrong side of the line. Each pass moves it by the
		// smallest fixed-point step across the line's longer axis, ten times at most, so the shift
		// is not visible.
		while (P_PointOnLineSidePrecise(x, y, l) != side2 && --fudge >= 0)
		{
			if (abs(l->dx) > abs(l->dy))
			{
				y -= ((l->dx < 0) != side2) ? -1 : 1;
			}
			else
			{
				x += ((l->dy < 0) != side2) ? -1 : 1;
			}
		}

		sector_t *exitsec = stepdown ? l->backsector : l->frontsector;
		fixed_t z = thing->z - thing->floorz + exitsec->floorplane.ZatPoint(x, y);

		if (!P_TeleportMove(thing, x, y, z, false))
		{
			return false;
		}
		if (thing == players[consoleplayer].camera)
		{
			// Without this the renderer would blend from the old place to the new one and show a
			// sweep across the map.
			R_ResetViewInterpolation();
		}
		thing->angle += angle;
		fixed_t vx = thing->velx, vy = thing->vely;
		thing->velx = FixedMul(vx, c) - FixedMul(vy, s);
		thing->vely = FixedMul(vy, c) + FixedMul(vx, s);
		if (thing->player != nullptr && thing->player->mo == thing)
		{
			player_t *player = thing->player;
			fixed_t bx = player->bobVelX, by = player->bobVelY;
			player->bobVelX = FixedMul(bx, c) - FixedMul(by, s);
			player->bobVelY = FixedMul(by, c) + FixedMul(bx, s);
			fixed_t held = player->viewHeightDelta;
			// P_CalcHeight must set the view for the new place without advancing a step-up or
			// step-down in progress. The delta is put back afterwards so that the movement goes on
			// as before.
			player->viewHeightDelta = 0;
			P_CalcHeight(player);
			player->viewHeightDelta = held;
		}
		return true;
	}
	return false;
}

bool EV_TeleportOther(int other_tid, int dest_tid, bool fog)
{
	bool didSomething = false;
	if (other_tid != 0 && dest_tid != 0)
	{
		FActorIterator iterator(other_tid);
		AActor *victim;
		while ((victim = iterator.Next()) != nullptr)
		{
			// The call stands on the right of |=, so it runs for each victim even after one has
			// succeeded. There is no line, so a victim without fog keeps its angle as it is.
			didSomething |= EV_Teleport(dest_tid, 0, nullptr, 0, victim,
				fog ? (TELEPORT_DestFog | TELEPORT_SourceFog) : TELEPORT_KeepOrientation);
		}
	}
	return didSomething;
}

// The victim's offset from the source spot is turned by the difference between the two spots'
// angles and added to the destination. With the source facing 0, the destination facing 90 degrees
// and the victim 32 units east of the source, it arrives about 32 units north of the destination.
// Its facing keeps the same difference to the spot.
bool DoGroupForOne(AActor *victim, AActor *source, AActor *dest, bool floorz, bool fog)
{
	int an = (dest->angle - source->angle) >> ANGLETOFINESHIFT;
	fixed_t offX = victim->x - source->x;
	fixed_t offY = victim->y - source->y;
	angle_t offAngle = victim->angle - source->angle;
	fixed_t newX = DMulScale16(offX, finecosine[an], -offY, finesine[an]);
	fixed_t newY = DMulScale16(offX, finesine[an], offY, finecosine[an]);

	bool res = P_Teleport(victim, dest->x + newX, dest->y + newY,
		floorz ? TELEPORT_ONFLOOR : dest->z + victim->z - source->z, 0,
		fog ? (TELEPORT_DestFog | TELEPORT_SourceFog) : TELEPORT_KeepOrientation);
	victim->angle = dest->angle + offAngle;
	return res;
}

// Moves each actor of the list that has the group's thing id (any, for 0) as the source spot would
// move. The list is gathered before anything moves: a telefrag may remove an actor further down
// it, which leaves the thing-id chain and frees its sector nodes; such an actor is skipped, not
// brought back into the map.
static bool DoGroupForAll(const TArray<AActor *> &actors, int group_tid, AActor *source, AActor *dest,
	bool floorz, bool fog)
{
	bool didSomething = false;
	for (unsigned i = 0; i < actors.Size(); i++)
	{
		AActor *actor = actors[i];
		if (!(actor->ObjectFlags & OF_EuthanizeMe) && (group_tid == 0 || actor->tid == group_tid))
		{
			didSomething |= DoGroupForOne(actor, source, dest, floorz, fog);
		}
	}
	return didSomething;
}

// The first destination spot of a thing id, and whether things arrive on its floor.
static AActor *FindGroupDest(int dest_tid, bool &floorz)
{
	const PClass *destClass = PClass::FindClass(NAME_TeleportDest);
	const PClass *dest2 = PClass::FindClass(NAME_TeleportDest2);
	if (destClass == nullptr)
	{
		return nullptr;
	}
	FActorIterator it(dest_tid);
	AActor *dest;
	while ((dest = it.Next()) != nullptr)
	{
		if (dest->IsKindOf(destClass))
		{
			// Spots of the second class keep their own height, others put arrivals on the floor.
			// The flag is written only when a spot is found, so callers must test the result
			// before they read it.
			floorz = dest2 == nullptr || !dest->IsKindOf(dest2);
			return dest;
		}
	}
	return nullptr;
}

bool EV_TeleportGroup(int group_tid, AActor *victim, int source_tid, int dest_tid, bool moveSource, bool fog)
{
	AActor *sourceOrigin = FActorIterator(source_tid).Next();
	if (sourceOrigin == nullptr)
	{
		// Without a source spot there is nothing to measure offsets from, so the members all go to
		// the destination itself.
		return EV_TeleportOther(group_tid, dest_tid, fog);
	}
	bool floorz;
	AActor *destOrigin = FindGroupDest(dest_tid, floorz);
	if (destOrigin == nullptr)
	{
		return false;
	}

	bool didSomething = false;
	if (group_tid == 0 && victim != nullptr)
	{
		didSomething = DoGroupForOne(victim, sourceOrigin, destOrigin, floorz, fog);
	}
	else
	{
		TArray<AActor *> members;
		FActorIterator it(group_tid);
		for (AActor *member; (member = it.Next()) != nullptr;)
		{
			members.Push(member);
		}
		didSomething = DoGroupForAll(members, group_tid, sourceOrigin, destOrigin, floorz, fog);
	}
	// A source spot that a member telefragged and removed stays out of the map.
	if (moveSource && didSomething && !(sourceOrigin->ObjectFlags & OF_EuthanizeMe))
	{
		// The source spot goes last, because the members' offsets are measured from where it
		// stands. Its angle is kept by the flag and then set by hand to the destination's.
		didSomething |= P_Teleport(sourceOrigin, destOrigin->x, destOrigin->y,
			floorz ? TELEPORT_ONFLOOR : destOrigin->z, 0, TELEPORT_KeepOrientation);
		sourceOrigin->angle = destOrigin->angle;
	}
	return didSomething;
}

bool EV_TeleportSector(int tag, int source_tid, int dest_tid, bool fog, int group_tid)
{
	AActor *sourceOrigin = FActorIterator(source_tid).Next();
	if (sourceOrigin == nullptr)
	{
		return false;
	}
	bool floorz;
	AActor *destOrigin = FindGroupDest(dest_tid, floorz);
	if (destOrigin == nullptr)
	{
		return false;
	}

	bool didSomething = false;
	TArray<AActor *> touching;
	FSectorTagIterator itr(tag);
	int secnum;
	while ((secnum = itr.Next()) >= 0)
	{
		// The list is copied for one sector at a time, because moving an actor relinks the nodes
		// this loop walks. It holds whatever touches the sector, including actors whose centre is
		// outside it.
		touching.Clear();
		for (msecnode_t *node = sectors[secnum].touching_thinglist; node != nullptr; node = node->m_snext)
		{
			touching.Push(node->m_thing);
		}
		didSomething |= DoGroupForAll(touching, group_tid, sourceOrigin, destOrigin, floorz, fog);
	}
	return didSomething;
}

//==========================================================================
//
// The teleport specials
//
//==========================================================================

static int LS_Teleport(line_t *ln, AActor *it, bool backSide, int tid, int tag, int nosourcefog, int, int)
{
	int flags = TELEPORT_DestFog;
	if (!nosourcefog)
	{
		flags |= TELEPORT_SourceFog;
	}
	return EV_Teleport(tid, tag, ln, backSide, it, flags);
}

static int LS_Teleport_NoStop(line_t *ln, AActor *it, bool backSide, int tid, int tag, int nosourcefog, int, int)
{
	int flags = TELEPORT_DestFog | TELEPORT_KeepVelocity;
	if (!nosourcefog)
	{
		flags |= TELEPORT_SourceFog;
	}
	return EV_Teleport(tid, tag, ln, backSide, it, flags);
}

// The order of the arguments differs from the other teleports: the tag comes third, after
// useangle. A zero useangle means the thing keeps its orientation relative to the line.
static int LS_Teleport_NoFog(line_t *ln, AActor *it, bool backSide, int tid, int useangle, int tag,
	int keepheight, int)
{
	int flags = 0;
	if (!useangle)
	{
		flags |= TELEPORT_KeepOrientation;
	}
	if (keepheight)
	{
		flags |= TELEPORT_KeepHeight;
	}
	return EV_Teleport(tid, tag, ln, backSide, it, flags);
}

static int LS_Teleport_ZombieChanger(line_t *ln, AActor *it, bool backSide, int tid, int tag, int, int, int)
{
	if (it == nullptr)
	{
		return 0;
	}
	// The result is ignored: the thing goes into its pain state and the special reports success
	// even when the teleport was refused.
	EV_Teleport(tid, tag, ln, backSide, it, 0);
	if (it->health >= 0)
	{
		// A missing pain state removes the thing, but never a player's body: the game cannot go
		// on without it.
		FState *pain = it->FindState(NAME_Pain);
		bool playerBody = it->player != nullptr && it->player->mo == it;
		if (pain != nullptr || !playerBody)
		{
			it->SetState(pain);
		}
	}
	return 1;
}

static int LS_TeleportOther(line_t *, AActor *, bool, int other, int dest, int fog, int, int)
{
	return EV_TeleportOther(other, dest, !!fog);
}

static int LS_TeleportGroup(line_t *, AActor *it, bool, int group, int source, int dest, int movesource, int fog)
{
	return EV_TeleportGroup(group, it, source, dest, !!movesource, !!fog);
}

static int LS_TeleportInSector(line_t *, AActor *, bool, int tag, int source, int dest, int fog, int group)
{
	return EV_TeleportSector(tag, source, dest, !!fog, group);
}

static int LS_Teleport_Line(line_t *ln, AActor *it, bool backSide, int, int id, int reverse, int, int)
{
	return EV_SilentLineTeleport(ln, backSide, it, id, reverse);
}

// The handlers are static, so this table is their only link to the special numbers. A new special
// needs an entry here as well as its handler.
static FLineSpecialSlots TeleportSpecials = {
	{ Teleport, LS_Teleport },
	{ Teleport_NoStop, LS_Teleport_NoStop },
	{ Teleport_NoFog, LS_Teleport_NoFog },
	{ Teleport_ZombieChanger, LS_Teleport_ZombieChanger },
	{ TeleportOther, LS_TeleportOther },
	{ TeleportGroup, LS_TeleportGroup },
	{ TeleportInSector, LS_TeleportInSector },
	{ Teleport_Line, LS_Teleport_Line },
};
