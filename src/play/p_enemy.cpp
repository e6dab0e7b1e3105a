// Monster walking, hearing, attack ranges and target searches. The chase core, resurrection and
// the actions built on all of it are in p_enemychase.cpp.

#include "p_enemy.h"

#include <stdlib.h>

#include "c_cvars.h"
#include "compatibility.h"
#include "d_net.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "a_pickups.h"
#include "gi.h"
#include "m_bbox.h"
#include "m_fixed.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "p_hitscan.h"
#include "p_spec.h"
#include "p_3dfloors.h"
#include "a_sectoraction.h"
#include "p_blockmap.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_setup.h"
#include "p_sight.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_state.h"
#include "dobject.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "printing.h"
#include "tarray.h"
#include "tflags.h"

// A monster's walking step is not interpolated on screen.
CVAR(Bool, nomonsterinterpolation, false, CVF_GLOBAL | CVF_ARCHIVE);
EXTERN_CVAR(Int, compatflags);
EXTERN_CVAR(Bool, teamplay);

// These streams decide what monsters do, so the number and order of draws matter: a draw added,
// dropped or moved behind a short-circuit changes the later decisions taken from the same stream.
static FRandom pr_dropoff("Dropoff");
static FRandom pr_opendoor("OpenDoor");
static FRandom pr_trywalk("TryWalk");
FRandom pr_newchasedir("NewChaseDir");
static FRandom pr_enemystrafe("EnemyStrafe");
static FRandom pr_checkmissilerange("CheckMissileRange");
static FRandom pr_defect("Defect");
static FRandom pr_lookforplayers("LookForPlayers");
static FRandom pr_lookformonsters("LookForMonsters");
FRandom pr_look2("LookyLooky");
static FRandom pr_look3("IGotHooky");
static FRandom pr_skiptarget("SkipTarget");
static FRandom pr_slook("SlooK");

// Line activation kinds a blocked walker may use.
static const int ActivateUse = SPAC_Use;
static const int ActivatePush = SPAC_Push;

// A step of about one unit per direction, indexed by movedir counterclockwise from east. 46341 is
// 65536 / sqrt 2, so a diagonal step is no longer than a straight one.
const fixed_t xspeed[8] = { FRACUNIT, 46341, 0, -46341, -FRACUNIT, -46341, 0, 46341 };
const fixed_t yspeed[8] = { 0, 46341, FRACUNIT, 46341, 0, -46341, -FRACUNIT, -46341 };
const dirtype_t opposite[9] = { DIR_WEST, DIR_SOUTHWEST, DIR_SOUTH, DIR_SOUTHEAST, DIR_EAST, DIR_NORTHEAST,
	DIR_NORTH, DIR_NORTHWEST, DIR_NONE };
// Indexed by ((dy < 0) << 1) + (dx > 0): dy -5 and dx 3 give 2 + 1 = 3, south-east.
const dirtype_t diags[4] = { DIR_NORTHWEST, DIR_NORTHEAST, DIR_SOUTHWEST, DIR_SOUTHEAST };

bool PlayerHasCheat(const AActor *body, int cheat)
{
	return body != nullptr && body->player != nullptr && (body->player->cheatFlags & cheat) != 0;
}

static fixed_t DistanceTo(const AActor *a, const AActor *b)
{
	return P_AproxDistance(b->x - a->x, b->y - a->y);
}

//==========================================================================
//
// Walking
//
//==========================================================================

static bool AirborneWalker(const AActor *actor)
{
	// P_Move asks this twice: first to refuse a step in mid-air, then to find a walker that has
	// just stepped off an edge.
	return !(actor->flags & MF_NOGRAVITY) && !(actor->flags6 & MF6_CANJUMP) && actor->z > actor->floorz
		&& !(actor->flags2 & MF2_ONACTOR);
}

// Tries one step along movedir and returns whether it counts as made. After the refusals it works
// out the speed, moves in sub-steps, and then handles ice or landing; on failure it tries a change
// of height, then the special lines touched. Callers must expect movedir to change: those lines
// leave it DIR_NONE even when the result is true.
bool P_Move(AActor *actor)
{
	if (actor->flags2 & MF2_BLASTED)
	{
		return true;
	}
	if (actor->movedir == DIR_NONE)
	{
		return false;
	}
	if (AirborneWalker(actor))
	{
		return false;
	}
	// The speed tables have eight entries, so a value past DIR_NONE must not get further.
	if (actor->movedir > DIR_NONE)
	{
		I_Error("Weird actor->movedir!");
	}

	fixed_t speed = actor->Speed;
	int movefactor = ORIG_FRICTION_FACTOR;
	int friction = ORIG_FRICTION;

	int dropoff = 0;
	AActor *target = actor->target;
	if ((actor->flags6 & MF6_JUMPDOWN) && target != nullptr && !target->IsFriend(actor)
		&& DistanceTo(actor, target) < 144 * FRACUNIT && pr_dropoff() < 235)
	{
		dropoff = 2;
	}

	// Sludge slows a walker only under the option; the per-map flags do not turn it on.
	if (*compatflags & COMPATF_QVBMONSTERMOVE)
	{
		// Without the option friction stays at ORIG_FRICTION, so neither the slowing below nor the
		// ice push can happen.
		movefactor = P_GetMoveFactor(actor, &friction);
		if (friction < ORIG_FRICTION)
		{
			// Half of the loss in movefactor is applied: a factor at half of normal leaves three
			// quarters of the speed. The product needs 64 bits.
			speed = int((int64_t(ORIG_FRICTION_FACTOR - (ORIG_FRICTION_FACTOR - movefactor) / 2) * speed)
				/ ORIG_FRICTION_FACTOR);
			if (speed == 0)
			{
				// Rounding must not bring a slow walker to a stop, and a negative speed keeps its
				// sign.
				speed = actor->Speed > 0 ? 1 : actor->Speed < 0 ? -1 : 0;
			}
		}
	}

	fixed_t deltax = FixedMul(speed, xspeed[actor->movedir]);
	fixed_t deltay = FixedMul(speed, yspeed[actor->movedir]);
	// Saved before any move, since the sub-steps are measured from here and the ice branch puts
	// the actor back here.
	fixed_t origx = actor->x, origy = actor->y;
	fixed_t tryx = origx + deltax, tryy = origy + deltay;

	// Steps longer than the actor is wide are cut up so that no sub-step jumps a thin wall.
	fixed_t maxmove = actor->radius - FRACUNIT;
	int steps = 1;
	if (maxmove > 0)
	{
		fixed_t xmove = abs(deltax), ymove = abs(deltay);
		fixed_t longest = xmove > ymove ? xmove : ymove;
		if (longest > maxmove)
		{
			// Radius 20 gives maxmove 19, so a 30 unit step becomes 1 + 30 / 19 = 2 sub-steps of
			// 15 units. The added one keeps a sub-step shorter than maxmove.
			steps = 1 + longest / maxmove;
		}
	}
	FCheckPosition tm;
	tm.byMonsterMove = true;
	bool try_ok = true;
	for (int i = 1; i < steps; i++)
	{
		try_ok = P_TryMove(actor, origx + Scale(deltax, i, steps), origy + Scale(deltay, i, steps), dropoff,
			nullptr, tm);
		if (!try_ok)
		{
			break;
		}
	}
	if (try_ok)
	{
		try_ok = P_TryMove(actor, tryx, tryy, dropoff, nullptr, tm);
	}

	if (nomonsterinterpolation)
	{
		actor->TicStartX = actor->x;
		actor->TicStartY = actor->y;
		actor->TicStartZ = actor->z;
	}

	// On ice the step becomes a push.
	if (try_ok && friction > ORIG_FRICTION)
	{
		// The move has shown that the way is free; the actor goes back and gains velocity instead,
		// so it slides.
		actor->SetOrigin(origx, origy, actor->z, true);
		movefactor *= 8;
		actor->velx += FixedMul(deltax, movefactor);
		actor->vely += FixedMul(deltay, movefactor);
	}

	// Walkers stay on the ground going down steps.
	if (try_ok && AirborneWalker(actor) && actor->z <= actor->floorz + actor->MaxStepHeight)
	{
		fixed_t savedz = actor->z;
		actor->z = actor->floorz;
		if (!P_TestMobjZ(actor, true))
		{
			actor->z = savedz;
		}
		else
		{
			// Landed: the floor's sector actions see it as a hit on the floor.
			sector_t *floorsec = actor->floorSourceSector;
			if (floorsec != nullptr && floorsec->SecActTarget != nullptr
				&& actor->floorz == floorsec->floorplane.ZatPoint(actor->x, actor->y))
			{
				P_TriggerSectorActions(floorsec, actor, SECSPAC_HitFloor);
			}
			P_CheckFor3DFloorHit(actor);
		}
	}

	if (try_ok)
	{
		actor->flags &= ~MF_INFLOAT;
		return true;
	}

	// A flier or jumper that is blocked goes up or down by FloatSpeed, and that counts as the
	// step. MF_INFLOAT marks it until a later move succeeds.
	if (((actor->flags6 & MF6_CANJUMP) || (actor->flags & MF_FLOAT)) && tm.canFloat)
	{
		fixed_t savedz = actor->z;
		if (actor->z < tm.floorz)
		{
			actor->z += actor->FloatSpeed;
		}
		else
		{
			actor->z -= actor->FloatSpeed;
		}
		if (P_TestMobjZ(actor, true))
		{
			actor->flags |= MF_INFLOAT;
			return true;
		}
		actor->z = savedz;
	}

	if (spechit.Size() == 0)
	{
		return false;
	}

	// Blocked by special lines: open them, and count the step as made most of the time when the
	// blocking line itself gave way.
	actor->movedir = DIR_NONE;
	int good = 0;
	if (actor->flags6 & MF6_NOTRIGGER)
	{
		spechit.Clear();
	}
	else
	{
		line_t *ld;
		// The loop goes on after a line has given way, so one blocked step can work several lines.
		while (spechit.Pop(ld))
		{
			bool used = ((actor->flags4 & MF4_CANUSEWALLS) && P_ActivateLine(ld, actor, 0, ActivateUse))
				|| ((actor->flags2 & MF2_CANPUSHWALLS) && P_ActivateLine(ld, actor, 0, ActivatePush));
			if (used)
			{
				// Value 1 marks the line that blocked the actor, value 2 another line.
				good |= ld == actor->BlockedByLine ? 1 : 2;
			}
		}
	}
	// With the blocking line used, draws 0..202 give true, about 79%; with only other lines used,
	// draws 203..255 do, about 21%. No draw is made when nothing was used.
	return good != 0 && ((pr_opendoor() >= 203) ^ (good & 1));
}

bool P_TryWalk(AActor *actor)
{
	if (!P_Move(actor))
	{
		return false;
	}
	// Drawn only after the step is made, so a failed try leaves the old count and this stream
	// untouched.
	actor->moveStepsLeft = pr_trywalk() & 15;
	return true;
}

// Sets movedir and walks it, marking it tried; true when the walk succeeded.
static bool TryDirection(AActor *actor, int dir, bool tried[8])
{
	// Marked from the argument and not from movedir, which P_Move may reset to DIR_NONE.
	tried[dir] = true;
	actor->movedir = BYTE(dir);
	return P_TryWalk(actor);
}

// The axis directions toward (dx, dy): east or west, and south or north, each none within near
// units of the line.
static void AxisDirections(fixed_t dx, fixed_t dy, fixed_t near, int &d1, int &d2)
{
	// With near at 10 units, dx 40 and dy -3 give east and none, so a small offset causes no
	// sideways step.
	d1 = dx > near ? DIR_EAST : dx < -near ? DIR_WEST : DIR_NONE;
	d2 = dy < -near ? DIR_SOUTH : dy > near ? DIR_NORTH : DIR_NONE;
}

// Orders the axis directions for trying: the longer axis first, now and then the other way round;
// the way back is not tried.
static void OrderDirections(int &d1, int &d2, fixed_t dx, fixed_t dy, int turnaround)
{
	// The draw stands first so that it is made on each call. With x the longer axis, 55 of 256
	// draws still put y first; with y longer, y goes first whatever the draw.
	if (pr_newchasedir() > 200 || abs(dx) < abs(dy))
	{
		int t = d1;
		d1 = d2;
		d2 = t;
	}
	if (d1 == turnaround) d1 = DIR_NONE;
	if (d2 == turnaround) d2 = DIR_NONE;
}

// Takes the first direction that can be walked, in order of preference: the diagonal toward the
// delta, the two axes, the old direction, the rest in a sweep, and the way back last. The delta
// supplies signs and rough sizes, so a push serves as well as a distance. If nothing works,
// movedir ends as DIR_NONE.
void P_DoNewChaseDir(AActor *actor, fixed_t deltax, fixed_t deltay)
{
	bool tried[8] = {};
	int olddir = actor->movedir <= DIR_NONE ? int(actor->movedir) : int(DIR_NONE);
	int turnaround = opposite[olddir];
	const fixed_t near = 10 * FRACUNIT;

	int d1, d2;
	AxisDirections(deltax, deltay, near, d1, d2);

	if (d1 != DIR_NONE && d2 != DIR_NONE)
	{
		int dir = diags[((deltay < 0) << 1) + (deltax > 0)];
		actor->movedir = BYTE(dir);
		if (dir != turnaround && TryDirection(actor, dir, tried))
		{
			return;
		}
	}

	// Backing off a ledge keeps the axes of the push as they are, even one that leads straight
	// back, and makes no draw here.
	if (!(actor->flags5 & MF5_AVOIDINGLEDGE))
	{
		OrderDirections(d1, d2, deltax, deltay, turnaround);
	}

	if (d1 != DIR_NONE && !tried[d1] && TryDirection(actor, d1, tried))
	{
		return;
	}
	if (d2 != DIR_NONE && !tried[d2] && TryDirection(actor, d2, tried))
	{
		return;
	}

	if (!(actor->flags5 & MF5_AVOIDINGLEDGE) && olddir != DIR_NONE && !tried[olddir]
		&& TryDirection(actor, olddir, tried))
	{
		return;
	}

	// One draw picks the sweep order, so blocked monsters do not all turn off to the same side.
	if (pr_newchasedir() & 1)
	{
		for (int dir = DIR_EAST; dir <= DIR_SOUTHEAST; dir++)
		{
			if (dir != turnaround && !tried[dir] && TryDirection(actor, dir, tried))
			{
				return;
			}
		}
	}
	else
	{
		for (int dir = DIR_SOUTHEAST; dir >= DIR_EAST; dir--)
		{
			if (dir != turnaround && !tried[dir] && TryDirection(actor, dir, tried))
			{
				return;
			}
		}
	}

	if (turnaround != DIR_NONE && !tried[turnaround] && TryDirection(actor, turnaround, tried))
	{
		return;
	}
	actor->movedir = DIR_NONE;
}

// The push away from the drops under the actor's box: 32 units at right angles to each line whose
// far side lies deeper than the actor may step down.
static void DropoffPush(AActor *actor, fixed_t &px, fixed_t &py)
{
	// Both stay zero when no line qualifies, and the caller then goes on with its normal chase.
	px = py = 0;
	FBoundingBox box(actor->x, actor->y, actor->radius);
	FBlockLinesIterator it(box);
	line_t *line;
	while ((line = it.Next()) != nullptr)
	{
		if (line->backsector == nullptr || box.Right() <= line->bbox[BOXLEFT] || box.Left() >= line->bbox[BOXRIGHT]
			|| box.Top() <= line->bbox[BOXBOTTOM] || box.Bottom() >= line->bbox[BOXTOP]
			|| box.BoxOnLineSide(line) != -1)
		{
			continue;
		}
		fixed_t front = line->frontsector->floorplane.ZatPoint(actor->x, actor->y);
		fixed_t back = line->backsector->floorplane.ZatPoint(actor->x, actor->y);
		angle_t angle;
		// The front is the drop here. For a line running east the angle is 0 and the front lies
		// south, so the sums below add about 32 units to py, a push north.
		if (back == actor->z && front < actor->z - actor->MaxDropOffHeight)
		{
			angle = R_PointToAngle2(0, 0, line->dx, line->dy);
		}
		else if (front == actor->z && back < actor->z - actor->MaxDropOffHeight)
		{
			// The reversed vector turns the angle by 180 degrees, so the same two sums push the
			// other way.
			angle = R_PointToAngle2(line->dx, line->dy, 0, 0);
		}
		else
		{
			continue;
		}
		px -= finesine[angle >> ANGLETOFINESHIFT] * 32;
		py += finecosine[angle >> ANGLETOFINESHIFT] * 32;
	}
}

// Turns the actor's situation into a delta for P_DoNewChaseDir. The goal supplies it when it has
// priority or is already the target, fear or a melee attacker in reach reverses it, and a ledge
// replaces it altogether. strafeStepsLeft is cleared first, so a value found at the end comes from
// this call.
void P_NewChaseDir(AActor *actor)
{
	fixed_t deltax, deltay;
	actor->strafeStepsLeft = 0;
	AActor *target = actor->target;
	AActor *goal = actor->goal;

	if (goal != nullptr && ((actor->flags5 & MF5_GOALFIRST) || goal == target))
	{
		deltax = goal->x - actor->x;
		deltay = goal->y - actor->y;
	}
	else if (target == nullptr)
	{
		Printf("P_NewChaseDir: called with no target\n");
		P_RandomChaseDir(actor);
		return;
	}
	else
	{
		deltax = target->x - actor->x;
		deltay = target->y - actor->y;
		if (!(actor->flags6 & MF6_NOFEAR)
			&& (PlayerHasCheat(target, CF_FRIGHTENING) || (actor->flags4 & MF4_FRIGHTENED)))
		{
			deltax = -deltax;
			deltay = -deltay;
		}
	}

	// Standing at a drop it may not take, the monster backs away from it first.
	if (actor->floorz - actor->dropoffFloorZ > actor->MaxDropOffHeight && actor->z <= actor->floorz
		&& !(actor->flags & (MF_DROPOFF | MF_FLOAT)) && !(actor->flags2 & MF2_ONACTOR)
		&& !(i_compatflags & COMPATF_DROPOFF))
	{
		fixed_t px, py;
		DropoffPush(actor, px, py);
		if (px != 0 || py != 0)
		{
			// The flag is up for this one call and must come down before the return, or later
			// chases would keep the ledge rules.
			actor->flags5 |= MF5_AVOIDINGLEDGE;
			P_DoNewChaseDir(actor, px, py);
			actor->flags5 &= ~MF5_AVOIDINGLEDGE;
			// Set after the call, because the walk has drawn a count of its own; 1 keeps the
			// retreat short.
			actor->moveStepsLeft = 1;
			return;
		}
	}

	// Keep out of reach of a melee attacker.
	if (target != nullptr && target->health > 0 && !actor->IsFriend(target) && target != goal
		&& (actor->flags3 & MF3_AVOIDMELEE))
	{
		fixed_t dist = DistanceTo(actor, target);
		bool meleeattacker;
		if (target->player != nullptr)
		{
			AWeapon *weapon = target->player->heldWeapon;
			meleeattacker = weapon != nullptr && (weapon->WeaponFlags & WIF_MELEEWEAPON) && dist < 192 * FRACUNIT;
		}
		else
		{
			// A target without a missile attack counts within twice its reach and radius:
			// meleerange 44 and radius 20 give 128 units.
			meleeattacker = target->MissileState == nullptr && dist < (target->meleerange + target->radius) * 2;
		}
		if (meleeattacker)
		{
			// On a draw of 0 the check after the walk leaves the count the walk has drawn.
			actor->strafeStepsLeft = pr_enemystrafe() & 15;
			deltax = -deltax;
			deltay = -deltay;
		}
	}

	P_DoNewChaseDir(actor, deltax, deltay);
	if (actor->strafeStepsLeft != 0)
	{
		actor->moveStepsLeft = actor->strafeStepsLeft;
	}
}

// The player a friendly monster belongs to or follows, or -1.
int P_FriendlyPlayer(AActor *actor, FRandom &rng)
{
	// The number counts from 1, so 3 means player index 2; one past MAXPLAYERS gives -1, which the
	// caller must test before indexing.
	if (actor->FriendPlayer != 0)
	{
		return actor->FriendPlayer <= MAXPLAYERS ? actor->FriendPlayer - 1 : -1;
	}
	if (!multiplayer)
	{
		return 0;
	}
	// A random start shares ownerless friends out among the players. The mask wraps correctly only
	// while MAXPLAYERS is a power of two.
	int start = rng() & (MAXPLAYERS - 1);
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		int p = (start + i) & (MAXPLAYERS - 1);
		if (playeringame[p])
		{
			return p;
		}
	}
	return -1;
}

// Walks without a target: a friendly monster may first head for its player, then the actor may
// keep its direction, then it turns round to one side, with the way back last.
void P_RandomChaseDir(AActor *actor)
{
	int olddir = actor->movedir <= DIR_NONE ? int(actor->movedir) : int(DIR_NONE);
	int turnaround = opposite[olddir];

	if (actor->flags & MF_FRIENDLY)
	{
		int p = P_FriendlyPlayer(actor, pr_newchasedir);
		AActor *body = p >= 0 ? players[p].mo : nullptr;
		// Half of the draws follow the player even in plain sight; on the other half the sight
		// check runs, and the player is followed only when hidden.
		if (body != nullptr && playeringame[p] && ((pr_newchasedir() & 1) || !P_CheckSight(actor, body, 0)))
		{
			fixed_t dx = body->x - actor->x, dy = body->y - actor->y;
			const fixed_t near = 128 * FRACUNIT;
			int d1, d2;
			// A friend within 128 units on both axes gets no direction here and falls through to
			// the random walk.
			AxisDirections(dx, dy, near, d1, d2);
			if (d1 != DIR_NONE && d2 != DIR_NONE)
			{
				actor->movedir = BYTE(diags[((dy < 0) << 1) + (dx > 0)]);
				if (actor->movedir != turnaround && P_TryWalk(actor))
				{
					return;
				}
			}
			OrderDirections(d1, d2, dx, dy, turnaround);
			if (d1 != DIR_NONE)
			{
				actor->movedir = BYTE(d1);
				if (P_TryWalk(actor)) return;
			}
			if (d2 != DIR_NONE)
			{
				actor->movedir = BYTE(d2);
				if (P_TryWalk(actor)) return;
			}
		}
	}

	if (pr_newchasedir() < 150 && P_TryWalk(actor))
	{
		return;
	}

	int turn = (pr_newchasedir() & 1) ? -1 : 1;
	if (olddir == DIR_NONE)
	{
		olddir = pr_newchasedir() & 7;
	}
	// An old direction of 2 and a turn of 1 try 3, 4, 5, 7, 0, 1; 6 is the way back and waits for
	// the end.
	for (int tdir = (olddir + turn) & 7; tdir != olddir; tdir = (tdir + turn) & 7)
	{
		if (tdir != turnaround)
		{
			actor->movedir = BYTE(tdir);
			if (P_TryWalk(actor)) return;
		}
	}
	if (turnaround != DIR_NONE)
	{
		actor->movedir = BYTE(turnaround);
		if (P_TryWalk(actor))
		{
			actor->moveStepsLeft = pr_newchasedir() & 15;
			return;
		}
	}
	actor->movedir = DIR_NONE;
}

//==========================================================================
//
// Hearing
//
//==========================================================================

// Whether the opening between two sectors at a line is shut at both vertices.
static bool OpeningClosed(const line_t *line, const sector_t *sec, const sector_t *other)
{
	for (const vertex_t *v : { line->v1, line->v2 })
	{
		if (!(sec->floorplane.ZatPoint(v) >= other->ceilingplane.ZatPoint(v)
			|| other->floorplane.ZatPoint(v) >= sec->ceilingplane.ZatPoint(v)
			|| other->floorplane.ZatPoint(v) >= other->ceilingplane.ZatPoint(v)))
		{
			return false;
		}
	}
	return true;
}

// One sector of the flood: marks it and its actors. Returns false when the noise reached it
// before at least as loudly.
static bool SoundReachesSector(sector_t *sec, AActor *soundtarget, bool splash, int soundblocks, AActor *emitter,
	fixed_t maxdist)
{
	// soundtraversed holds the sound blocks passed plus one, so lower is louder. A sector first
	// reached through a blocking line (2) is entered again when an open way (1) turns up.
	if (sec->validcount == validcount && sec->soundtraversed <= soundblocks + 1)
	{
		return false;
	}
	sec->validcount = validcount;
	sec->soundtraversed = BYTE(soundblocks + 1);
	sec->SoundTarget = soundtarget;
	for (AActor *actor = sec->thinglist; actor != nullptr; actor = actor->sectorNext)
	{
		// The distance limit applies to the actors and not to the flood, so a far sector can still
		// pass the noise on to one nearer by.
		if (actor != soundtarget && (!splash || !(actor->flags4 & MF4_NOSPLASHALERT))
			&& (maxdist == 0 || DistanceTo(actor, emitter) <= maxdist))
		{
			actor->heardActor = soundtarget;
		}
	}
	return true;
}

// The flood keeps its own stack of (sector, next line, sound blocks) so that a map of many
// thousands of joined sectors cannot run the game thread out of stack. The visiting order is that
// of a depth-first walk over each sector's lines in order.
void P_RecursiveSound(sector_t *start, AActor *soundtarget, bool splash, int soundblocks, AActor *emitter,
	fixed_t maxdist)
{
	struct Frame
	{
		sector_t *sec;
		int line;
		int soundblocks;
	};
	static TArray<Frame> stack;
	// The static stack is shared between calls; a nested call would work above this base and leave
	// the outer frames alone.
	unsigned base = stack.Size();
	if (!SoundReachesSector(start, soundtarget, splash, soundblocks, emitter, maxdist))
	{
		return;
	}
	stack.Push(Frame{ start, 0, soundblocks });
	while (stack.Size() > base)
	{
		Frame &top = stack[stack.Size() - 1];
		sector_t *sec = top.sec;
		if (top.line >= sec->linecount)
		{
			stack.Pop();
			continue;
		}
		// The index advances before a push, so this frame resumes at its next line. What is needed
		// from top is read first, because a push may move the array.
		line_t *check = sec->lines[top.line++];
		int blocks = top.soundblocks;
		if (check->sidedef[1] == nullptr || !(check->flags & ML_TWOSIDED)
			|| check->sidedef[0]->sector == check->sidedef[1]->sector)
		{
			continue;
		}
		sector_t *other = check->sidedef[0]->sector == sec ? check->sidedef[1]->sector : check->sidedef[0]->sector;
		if (OpeningClosed(check, sec, other))
		{
			continue;
		}
		if (check->flags & ML_SOUNDBLOCK)
		{
			// The first sound-blocking line lets the noise through and raises blocks to 1; a
			// second one on the same path stops it.
			if (blocks != 0)
			{
				continue;
			}
			blocks = 1;
		}
		if (SoundReachesSector(other, soundtarget, splash, blocks, emitter, maxdist))
		{
			stack.Push(Frame{ other, 0, blocks });
		}
	}
}

void P_NoiseAlert(AActor *target, AActor *emitter, bool splash, fixed_t maxdist)
{
	if (emitter == nullptr || emitter->Sector == nullptr)
	{
		return;
	}
	if (PlayerHasCheat(target, CF_NOTARGET))
	{
		return;
	}
	// A new validcount makes the marks of earlier floods stale without a clearing pass.
	validcount++;
	P_RecursiveSound(emitter->Sector, target, splash, 0, emitter, maxdist);
}

//==========================================================================
//
// Attack ranges
//
//==========================================================================

bool AActor::CheckMeleeRange()
{
	AActor *pl = target;
	if (pl == nullptr)
	{
		return false;
	}
	if (DistanceTo(this, pl) >= meleerange + pl->radius)
	{
		return false;
	}
	// A goal is reached by being near it: height, friendship and sight are not asked.
	if (pl == goal)
	{
		return true;
	}
	if (!(flags5 & MF5_NOVERTICALMELEERANGE))
	{
		if (pl->z > z + height || pl->z + pl->height < z)
		{
			return false;
		}
	}
	if (IsFriend(pl))
	{
		return false;
	}
	return P_CheckSight(this, pl, 0);
}

bool P_CheckMeleeRange2(AActor *actor)
{
	AActor *pl = actor->target;
	if (pl == nullptr)
	{
		return false;
	}
	fixed_t dist = P_AproxDistance(actor->x - pl->x, actor->y - pl->y);
	// The reach is a ring: with a target radius of 16 the distance must be at least 60 and below
	// 128 units.
	if (dist >= 128 * FRACUNIT || dist < pl->radius + 44 * FRACUNIT)
	{
		return false;
	}
	if (pl->z > actor->z + actor->height || actor->z > pl->z + pl->height)
	{
		return false;
	}
	if (actor->IsFriend(pl))
	{
		return false;
	}
	return P_CheckSight(actor, pl, 0);
}

bool P_HitFriend(AActor *actor)
{
	AActor *target = actor->target;
	if (!(actor->flags & MF_FRIENDLY) || target == nullptr)
	{
		return false;
	}
	angle_t angle = actor->AngleTo(target);
	fixed_t dist = DistanceTo(actor, target);
	AActor *linetarget = nullptr;
	// The aim reaches only as far as the target, so another actor found by it stands in the way.
	P_AimLineAttack(actor, angle, dist, &linetarget, 0, ALF_FORCENOSMART);
	return linetarget != nullptr && linetarget != target && actor->IsFriend(linetarget);
}

bool AActor::SuggestMissileAttack(fixed_t dist)
{
	if (maxtargetrange > 0 && dist > maxtargetrange)
	{
		return false;
	}
	if (MeleeState != nullptr && dist < meleethreshold)
	{
		return false;
	}
	if (flags4 & MF4_MISSILEMORE)
	{
		dist >>= 1;
	}
	if (flags4 & MF4_MISSILEEVENMORE)
	{
		dist >>= 3;
	}
	int chance = FixedMul(minmissilechance, G_SkillProperty(SKILLP_Aggressiveness));
	int reach = dist >> FRACBITS;
	// The smaller value is the draw to reach: 100 units against a chance of 200 attack on draws
	// 100..255, about 61%. From 200 units on the rate stays at draws 200..255, about 22%. A
	// negative distance passes on any draw.
	return pr_checkmissilerange() >= (reach < chance ? reach : chance);
}

bool P_CheckMissileRange(AActor *actor)
{
	AActor *target = actor->target;
	// The sight test comes first, so an actor hit by an unseen target keeps MF_JUSTHIT for a later
	// call.
	if (target == nullptr || !P_CheckSight(actor, target, 4))
	{
		return false;
	}
	if (actor->flags & MF_JUSTHIT)
	{
		// The target just hurt us: fight back. A friend hurt by a friend defects now and then.
		actor->flags &= ~MF_JUSTHIT;
		if (!(actor->flags & MF_FRIENDLY))
		{
			return true;
		}
		if (target->health <= 0)
		{
			return false;
		}
		if (!actor->IsFriend(target))
		{
			return true;
		}
		if (target->player == nullptr && (target->flags & MF_JUSTHIT))
		{
			return false;
		}
		return pr_defect() > 128;
	}
	if (actor->reactiontime != 0)
	{
		return false;
	}
	if (actor->IsFriend(target))
	{
		return false;
	}
	if ((actor->flags & MF_FRIENDLY) && P_HitFriend(actor))
	{
		return false;
	}
	// 64 units come off, and 128 more without a melee attack, so 300 units count as 236 or 108 and
	// an attack grows likelier.
	fixed_t dist = DistanceTo(actor, target) - 64 * FRACUNIT;
	if (actor->MeleeState == nullptr)
	{
		dist -= 128 * FRACUNIT;
	}
	return actor->SuggestMissileAttack(dist);
}

//==========================================================================
//
// Target searches
//
//==========================================================================

NActorIterator::NActorIterator(FName cls, int id)
	: FActorIterator(id), type(PClass::FindClass(cls))
{
}

AActor *NActorIterator::Next()
{
	// A class that was not found makes the walk empty; it must not fall back to matching all
	// actors.
	if (type == nullptr)
	{
		return nullptr;
	}
	AActor *actor;
	do
	{
		actor = FActorIterator::Next();
	} while (actor != nullptr && !actor->IsKindOf(type));
	return actor;
}

// Tests distance, then the view angle, then sight. With params given, allaround has no effect,
// because the angle comes from params->fov.
bool P_IsVisible(AActor *lookee, AActor *other, bool allaround, FLookExParams *params)
{
	angle_t fov;
	fixed_t mindist = 0, maxdist = 0;
	if (params != nullptr)
	{
		fov = params->fov;
		mindist = params->mindist;
		maxdist = params->maxdist;
	}
	else
	{
		fov = allaround ? 0 : ANGLE_180;
	}
	fixed_t dist = DistanceTo(lookee, other);
	if ((maxdist != 0 && dist > maxdist) || (mindist != 0 && dist < mindist))
	{
		return false;
	}
	if (fov != 0 && fov != 0xFFFFFFFFu)
	{
		// The unsigned difference wraps, so one range covers both sides: at 180 degrees of view,
		// 330 (30 to the right) passes, while 170 lies between 90 and 270 and is outside.
		angle_t an = lookee->AngleTo(other) - lookee->angle;
		if (an > fov / 2 && an < 0xFFFFFFFFu - fov / 2)
		{
			// Outside the view; only a very near target is noticed.
			if (mindist != 0 || dist > 64 * FRACUNIT)
			{
				return false;
			}
		}
	}
	return P_CheckSight(lookee, other, 2);
}

static bool ChaseGoal(FLookExParams *params)
{
	return params == nullptr || !(params->flags & LOOK_NOGOAL);
}

// Takes the found actor as the target, waking a monster that waited at its goal.
static void TakeTarget(AActor *actor, AActor *found)
{
	// This must run before target is overwritten, because it compares the old target with the
	// goal.
	if (actor->goal != nullptr && actor->target == actor->goal)
	{
		actor->reactiontime = 0;
	}
	actor->target = found;
}

// The searches' fallback: the goal, else the remembered enemy when it lives and is no friend.
static bool FallBackTarget(AActor *actor, bool chasegoal)
{
	if (actor->goal != nullptr && chasegoal)
	{
		actor->target = actor->goal;
		return true;
	}
	AActor *prev = actor->previousTarget;
	if (prev != nullptr && prev->health > 0)
	{
		// A living remembered enemy is forgotten whether it is taken or turns out to be a friend,
		// so it serves once.
		if (actor->IsFriend(prev))
		{
			actor->previousTarget = nullptr;
		}
		else
		{
			actor->target = prev;
			actor->previousTarget = nullptr;
			return true;
		}
	}
	return false;
}

static bool UsableHateTarget(const AActor *actor, const AActor *other)
{
	return (other->flags & MF_SHOOTABLE) && other != actor && other->health > 0 && !(other->flags2 & MF2_DORMANT);
}

// Searches one blockmap cell. An actor whose target has the hated TID counts too, and then that
// target is taken, even from outside the cell.
AActor *LookForTIDInBlock(AActor *actor, int index, void *param)
{
	FLookExParams *params = static_cast<FLookExParams *>(param);
	for (FBlockNode *link = blocklinks[index]; link != nullptr; link = link->cellNext)
	{
		AActor *other = link->actor;
		if (!UsableHateTarget(actor, other))
		{
			continue;
		}
		AActor *candidate;
		if (other->tid == actor->TIDtoHate)
		{
			candidate = other;
		}
		else if (other->target != nullptr && other->target->tid == actor->TIDtoHate)
		{
			candidate = other->target;
			if (!(candidate->flags & MF_SHOOTABLE) || candidate->health <= 0 || (candidate->flags2 & MF2_DORMANT))
			{
				continue;
			}
		}
		else
		{
			continue;
		}
		if (!(actor->flags3 & MF3_HATENOSIGHT) && !P_IsVisible(actor, candidate, true, params))
		{
			continue;
		}
		return candidate;
	}
	return nullptr;
}

// Looks nearby through the blockmap first, then walks the actors with the hated TID.
// LookCursorActor carries the place in that walk from call to call, so a long list is covered bit
// by bit.
bool P_LookForTID(AActor *actor, bool allaround, FLookExParams *params)
{
	bool chasegoal = ChaseGoal(params);
	AActor *found = P_BlockmapSearch(actor, 0, LookForTIDInBlock, params);
	if (found != nullptr)
	{
		TakeTarget(actor, found);
		actor->LookCursorActor = found;
		return true;
	}

	AActor *last = actor->LookCursorActor;
	// A TID can change, and a cursor no longer among the hated actors would not come up again as
	// the stopping point.
	if (last != nullptr && last->tid != actor->TIDtoHate)
	{
		actor->LookCursorActor = last = nullptr;
	}

	FActorIterator iterator(actor->TIDtoHate, last);
	// The budget is 7 to 38 and is counted down before the sight test, so at most 6 to 37 usable
	// actors are tested.
	int budget = (pr_look3() & 31) + 7;
	int wraps = 0;
	AActor *other = nullptr;
	for (;;)
	{
		other = iterator.Next();
		if (other == nullptr)
		{
			// The first end of the list starts it over from the top; the second means the cursor
			// was not met, and the search stops.
			if (++wraps > 1)
			{
				break;
			}
			iterator = FActorIterator(actor->TIDtoHate);
			continue;
		}
		if (other == last)
		{
			break;
		}
		if (!UsableHateTarget(actor, other))
		{
			continue;
		}
		if (--budget == 0)
		{
			break;
		}
		if (!(actor->flags3 & MF3_HATENOSIGHT) && !P_IsVisible(actor, other, allaround, params))
		{
			continue;
		}
		TakeTarget(actor, other);
		actor->LookCursorActor = other;
		return true;
	}
	actor->LookCursorActor = other;
	if (actor->target == nullptr)
	{
		return FallBackTarget(actor, chasegoal);
	}
	return false;
}

AActor *LookForEnemiesInBlock(AActor *actor, int index, void *param)
{
	FLookExParams *params = static_cast<FLookExParams *>(param);
	for (FBlockNode *link = blocklinks[index]; link != nullptr; link = link->cellNext)
	{
		AActor *other = link->actor;
		if (!UsableHateTarget(actor, other) || !(other->flags3 & MF3_ISMONSTER) || (other->flags7 & MF7_NEVERTARGET))
		{
			continue;
		}
		AActor *candidate;
		if (!(other->flags & MF_FRIENDLY) || !actor->IsFriend(other))
		{
			candidate = other;
		}
		else
		{
			AActor *t = other->target;
			if (t == nullptr || (t->flags & MF_FRIENDLY) || !(t->flags & MF_SHOOTABLE) || t->health <= 0
				|| (t->flags2 & MF2_DORMANT))
			{
				continue;
			}
			candidate = t;
		}
		// Leave an enemy that a healthy friend is already fighting, most of the time.
		AActor *t = candidate->target;
		// Draws 101..255, about 61%, leave the enemy to the friend. The draw comes before the
		// friend and health tests, so it is made for any pair fighting each other. A friend with
		// 40 of 100 health fails 80 >= 100 and gets help.
		if (t != nullptr && t->target == candidate && pr_skiptarget() >= 101 && actor->IsFriend(t)
			&& t->health * 2 >= t->SpawnHealth())
		{
			continue;
		}
		if (P_IsVisible(actor, candidate, true, params))
		{
			return candidate;
		}
	}
	return nullptr;
}

bool P_LookForEnemies(AActor *actor, bool allaround, FLookExParams *params)
{
	(void)allaround;
	AActor *found = P_BlockmapSearch(actor, 10, LookForEnemiesInBlock, params);
	if (found != nullptr)
	{
		TakeTarget(actor, found);
		return true;
	}
	if (actor->target != nullptr)
	{
		return false;
	}
	if (actor->goal != nullptr)
	{
		actor->target = actor->goal;
		return true;
	}
	// The goal was handled above, so only the remembered enemy is left to try.
	return FallBackTarget(actor, false);
}

bool P_LookForMonsters(AActor *actor)
{
	AActor *body = players[0].mo;
	if (body == nullptr || !P_CheckSight(body, actor, 4))
	{
		return false;
	}
	TThinkerIterator<AActor> it;
	AActor *mo;
	int count = 0;
	while ((mo = it.Next()) != nullptr)
	{
		if (!(mo->flags3 & MF3_ISMONSTER) || mo == actor || mo->health <= 0)
		{
			continue;
		}
		if (DistanceTo(mo, actor) > 1280 * FRACUNIT)
		{
			continue;
		}
		// One candidate in sixteen is passed over at random, before the count and the sight test.
		// The 64th counted candidate ends the search, so at most 63 are examined.
		if (pr_lookformonsters() < 16)
		{
			continue;
		}
		if (++count >= 64)
		{
			break;
		}
		if (mo->GetSpecies() == actor->GetSpecies())
		{
			continue;
		}
		if (!P_CheckSight(actor, mo, 4))
		{
			continue;
		}
		actor->target = mo;
		return true;
	}
	return false;
}

// Chooses the search by the kind of actor: a hater looks for its TID and needs MF3_HATEHUNTPLAYERS
// to go on to players, a friendly actor looks for enemies first, and others go round the players.
// When no player qualifies, the goal or the remembered enemy may still be taken.
bool P_LookForPlayers(AActor *actor, bool allaround, FLookExParams *params)
{
	bool chasegoal = ChaseGoal(params);
	bool hating = actor->TIDtoHate != 0;

	if (hating)
	{
		if (P_LookForTID(actor, allaround, params))
		{
			return true;
		}
		if (!(actor->flags3 & MF3_HATEHUNTPLAYERS))
		{
			return false;
		}
	}
	else if (actor->flags & MF_FRIENDLY)
	{
		bool result = P_LookForEnemies(actor, allaround, params);
		bool owned = actor->FriendPlayer != 0 || (teamplay && actor->GetTeam() != 255);
		if (!owned)
		{
			return result;
		}
		// Only an owned or team friend in a deathmatch that found no enemy goes on to search the
		// players.
		if (result || !deathmatch)
		{
			return true;
		}
	}

	if (!(gameinfo.gametype & (GAME_Tolm | GAME_Kestel | GAME_Plim)) && !multiplayer && players[0].health <= 0
		&& actor->goal == nullptr && gamestate != GS_TITLELEVEL)
	{
		return P_LookForMonsters(actor);
	}

	// A hater starts at a random place and leaves the cursor alone; others carry on after the
	// player they looked at last.
	int pnum = hating ? (pr_look2() & 7) : actor->LookCursorPlayer;
	for (int c = 0; c < MAXPLAYERS; c++)
	{
		pnum = (pnum + 1) & (MAXPLAYERS - 1);
		if (!playeringame[pnum])
		{
			continue;
		}
		if (!hating)
		{
			actor->LookCursorPlayer = SBYTE(pnum);
		}
		player_t *player = &players[pnum];
		AActor *body = player->mo;
		if (body == nullptr || !(body->flags & MF_SHOOTABLE) || (player->cheatFlags & CF_NOTARGET)
			|| player->health <= 0)
		{
			continue;
		}
		if (!P_IsVisible(actor, body, allaround, params))
		{
			continue;
		}
		if ((actor->flags & MF_FRIENDLY) && actor->IsFriend(body))
		{
			continue;
		}
		if (!(actor->flags6 & MF6_SEEINVISIBLE))
		{
			bool shadowy = (body->flags3 & MF3_GHOST)
				|| ((body->flags & MF_SHADOW) && !(i_compatflags & COMPATF_INVISIBILITY));
			if (shadowy)
			{
				// Beyond 128 units and slower than 5 units per tic, a shadowy player is not
				// noticed at all.
				if (DistanceTo(actor, body) > 128 * FRACUNIT && P_AproxDistance(body->velx, body->vely) < 5 * FRACUNIT)
				{
					continue;	// sneaking
				}
				// Otherwise 225 of 256 draws, about 88%, still miss the player on this call.
				if (pr_lookforplayers() < 225)
				{
					continue;
				}
			}
		}
		TakeTarget(actor, body);
		return true;
	}

	if (actor->target == nullptr && FallBackTarget(actor, chasegoal))
	{
		return true;
	}
	// A goal held as the target counts as success, even when the actor had it before this call.
	return actor->goal != nullptr && actor->target == actor->goal;
}
