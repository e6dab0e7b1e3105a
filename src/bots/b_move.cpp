// How a bot walks: toward its goal in a straight line when it can, else by eight compass
// directions like a monster chasing; whether the next step is clean (and whether it needs a
// jump); doors opened on the way; and turning and looking with a limited rate. The body moves
// only through the tic command the brain writes.

#include <math.h>
#include <stdlib.h>

#include "b_bot.h"
#include "actor.h"
#include "a_keys.h"
#include "a_pickups.h"
#include "d_player.h"
#include "engineerrors.h"
#include "g_game.h"
#include "m_random.h"
#include "p_enemy.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_spec.h"
#include "r_defs.h"
#include "basictypes.h"
#include "d_protocol.h"
#include "dobject.h"
#include "tables.h"
#include "tarray.h"
#include "tflags.h"

static FRandom pr_botopendoor("BotOpenDoor");
static FRandom pr_bottrywalk("BotTryWalk");
static FRandom pr_botnewchasedir("BotNewChaseDir");

// Line specials that need a key, and the argument that names it.
enum
{
	SPECIAL_Door_LockedRaise = 13,
	SPECIAL_Generic_Door = 202,
};

// A step is tried 8 units ahead along the direction of travel.
static const int STEP_PROBE = 8;
// A goal within 10 units along an axis lies straight along the other one.
static const fixed_t CHASE_AXIS_SLACK = 10 * FRACUNIT;
// The usable line that blocks the step is used when a byte drawn is below this (203 in 256); a
// usable line the step only touched, when the byte is at least this (53 in 256).
static const int DOOR_USE_DRAW = 203;
// A direction that works is kept for 0 to 60 steps, in fours.
static const int WALK_STEPS_MASK = 60;
// The chase tries the north-south step before the east-west one when that is the longer way, or
// when a byte drawn is above this (55 in 256).
static const int CHASE_SWAP_DRAW = 200;

// Turning: at most 15 degrees a tic, a third of the way at a time; a hitscan aim on an enemy in
// view turns by at most 3 angle units, which holds it nearly still; with no enemy, an aim within 5
// degrees is near enough.
static const int MAX_TURN = ANGLE_1 * 15;
static const int TURN_PARTS = 3;
static const int HOLD_AIM_TURN = 3;
static const angle_t HOLD_AIM_VIEW = ANGLE_1 * 65;
static const int64_t AIM_NEAR_ENOUGH = int64_t(ANGLE_1) * 5;

void DBot::Roam(ticcmd_t *cmd)
{
	AActor *mo = player->mo;
	if (Reachable(goal))
	{
		aimAngle = mo->AngleTo(goal);
	}
	else if (mo->movedir < DIR_NONE)
	{
		// Down to the compass direction it lies in.
		aimAngle &= ~angle_t(ANGLE_45 - 1);
		int delta = int(aimAngle - angle_t(mo->movedir) * ANGLE_45);
		if (delta > 0)
		{
			aimAngle -= ANGLE_45;
		}
		else if (delta < 0)
		{
			aimAngle += ANGLE_45;
		}
	}

	if (--mo->moveStepsLeft < 0 || !Move(cmd))
	{
		NewChaseDir(cmd);
	}
}

bool DBot::Move(ticcmd_t *cmd)
{
	AActor *mo = player->mo;
	if (mo->movedir == DIR_NONE)
	{
		return false;
	}
	if (mo->movedir > DIR_SOUTHEAST)
	{
		throw CRecoverableError("Weird bot movedir!");
	}

	fixed_t tryx = mo->x + STEP_PROBE * xspeed[mo->movedir];
	fixed_t tryy = mo->y + STEP_PROBE * yspeed[mo->movedir];

	if (bglobal.CleanAhead(mo, tryx, tryy, cmd))
	{
		cmd->ucmd.forwardmove = BOT_RUN_FORWARD;
		return true;
	}
	if (spechit.Size() == 0)
	{
		return false;
	}

	mo->movedir = DIR_NONE;
	int good = 0;	// 1: the line that blocks the body can be used; 2: another one can
	line_t *ld;
	while (spechit.Pop(ld))
	{
		bool tryit = true;
		if (ld->special == SPECIAL_Door_LockedRaise && !P_CheckKeys(mo, ld->args[3], false, true))
		{
			tryit = false;
		}
		else if (ld->special == SPECIAL_Generic_Door && !P_CheckKeys(mo, ld->args[4], false, true))
		{
			tryit = false;
		}
		if (tryit && (P_TestActivateLine(ld, mo, 0, SPAC_Use) || P_TestActivateLine(ld, mo, 0, SPAC_Push)))
		{
			good |= ld == mo->BlockedByLine ? 1 : 2;
		}
	}
	if (good && ((pr_botopendoor() >= DOOR_USE_DRAW) ^ (good & 1)))
	{
		cmd->ucmd.buttons |= BT_USE;
		cmd->ucmd.forwardmove = BOT_RUN_FORWARD;
		return true;
	}
	return false;
}

bool DBot::TryWalk(ticcmd_t *cmd)
{
	if (!Move(cmd))
	{
		return false;
	}
	player->mo->moveStepsLeft = SWORD(pr_bottrywalk() & WALK_STEPS_MASK);
	return true;
}

void DBot::NewChaseDir(ticcmd_t *cmd)
{
	AActor *mo = player->mo;
	if (goal == nullptr)
	{
		return;
	}

	dirtype_t olddir = dirtype_t(mo->movedir);
	dirtype_t turnaround = opposite[olddir <= DIR_NONE ? olddir : DIR_NONE];
	dirtype_t d[3];

	fixed_t deltax = goal->x - mo->x;
	fixed_t deltay = goal->y - mo->y;

	if (deltax > CHASE_AXIS_SLACK)
	{
		d[1] = DIR_EAST;
	}
	else if (deltax < -CHASE_AXIS_SLACK)
	{
		d[1] = DIR_WEST;
	}
	else
	{
		d[1] = DIR_NONE;
	}
	if (deltay < -CHASE_AXIS_SLACK)
	{
		d[2] = DIR_SOUTH;
	}
	else if (deltay > CHASE_AXIS_SLACK)
	{
		d[2] = DIR_NORTH;
	}
	else
	{
		d[2] = DIR_NONE;
	}

	// Try the direct route first.
	if (d[1] != DIR_NONE && d[2] != DIR_NONE)
	{
		mo->movedir = diags[((deltay < 0) << 1) + (deltax > 0)];
		if (mo->movedir != turnaround && TryWalk(cmd))
		{
			return;
		}
	}

	// Try the other directions.
	if (pr_botnewchasedir() > CHASE_SWAP_DRAW || abs(deltay) > abs(deltax))
	{
		dirtype_t tdir = d[1];
		d[1] = d[2];
		d[2] = tdir;
	}
	if (d[1] == turnaround)
	{
		d[1] = DIR_NONE;
	}
	if (d[2] == turnaround)
	{
		d[2] = DIR_NONE;
	}

	if (d[1] != DIR_NONE)
	{
		mo->movedir = d[1];
		if (TryWalk(cmd))
		{
			return;
		}
	}
	if (d[2] != DIR_NONE)
	{
		mo->movedir = d[2];
		if (TryWalk(cmd))
		{
			return;
		}
	}

	// No direct path to the goal: try the old direction.
	if (olddir != DIR_NONE)
	{
		mo->movedir = olddir;
		if (TryWalk(cmd))
		{
			return;
		}
	}

	// Randomly determine the direction of the search.
	if (pr_botnewchasedir() & 1)
	{
		for (int tdir = DIR_EAST; tdir <= DIR_SOUTHEAST; ++tdir)
		{
			if (tdir != turnaround)
			{
				mo->movedir = tdir;
				if (TryWalk(cmd))
				{
					return;
				}
			}
		}
	}
	else
	{
		for (int tdir = DIR_SOUTHEAST; tdir >= DIR_EAST; --tdir)
		{
			if (tdir != turnaround)
			{
				mo->movedir = tdir;
				if (TryWalk(cmd))
				{
					return;
				}
			}
		}
	}

	if (turnaround != DIR_NONE)
	{
		mo->movedir = turnaround;
		if (TryWalk(cmd))
		{
			return;
		}
	}

	mo->movedir = DIR_NONE;
}

bool FPelvarMaster::CleanAhead(AActor *thing, fixed_t x, fixed_t y, ticcmd_t *cmd)
{
	FCheckPosition tm;
	if (!SafeCheckPosition(thing, x, y, tm))
	{
		return false;
	}
	if (thing->flags & MF_NOCLIP)
	{
		return true;
	}
	if (tm.ceilingz - tm.floorz < thing->height)
	{
		return false;
	}
	if (thing->flags & MF_MISSILE)
	{
		return true;
	}
	fixed_t currentFloor = thing->Sector->floorplane.ZatPoint(x, y);
	if (tm.floorz > currentFloor + BOT_MAX_CLIMB)
	{
		return false;
	}
	if (tm.floorz > currentFloor + thing->MaxStepHeight)
	{
		cmd->ucmd.buttons |= BT_JUMP;
	}
	if (!(thing->flags & MF_TELEPORT))
	{
		if (tm.ceilingz - thing->z < thing->height)
		{
			return false;
		}
		if (tm.floorz - thing->z > thing->MaxStepHeight)
		{
			return false;
		}
	}
	if (!(thing->flags & (MF_DROPOFF | MF_FLOAT)) && tm.floorz - tm.dropoffFloorZ > thing->MaxDropOffHeight)
	{
		return false;
	}
	return true;
}

bool FPelvarMaster::IsDangerous(sector_t *sec)
{
	return sec != nullptr && sec->damageamount > 0;
}

bool P_BotAvoidsSector(AActor *body, sector_t *sector)
{
	if (body == nullptr || body->player == nullptr || body->player->bot == nullptr)
	{
		return false;
	}
	if (!(body->flags & MF_SHOOTABLE) || sector == body->Sector || !bglobal.IsDangerous(sector))
	{
		return false;
	}
	DBot *bot = body->player->bot;
	bot->lastGoal = bot->goal;
	bot->goal = nullptr;
	body->velx = body->vely = 0;
	return true;
}

void DBot::TurnToAng()
{
	AActor *mo = player->mo;
	int maxturn = MAX_TURN;
	AWeapon *weapon = player->heldWeapon;

	if (weapon != nullptr)
	{
		if ((weapon->WeaponFlags & WIF_EXPLOSIVE) && rocketTimer != 0 && incoming == nullptr)
		{
			return;
		}
		if (enemy != nullptr && goal == nullptr && weapon->BotMissileType == nullptr
			&& !(weapon->WeaponFlags & WIF_MELEEWEAPON) && Check_LOS(enemy, HOLD_AIM_VIEW))
		{
			maxturn = HOLD_AIM_TURN;
		}
	}

	// Widened, so that half a turn (the least signed value) has a magnitude.
	int64_t distance = int32_t(aimAngle - mo->angle);
	if (llabs(distance) < AIM_NEAR_ENOUGH && enemy == nullptr)
	{
		return;
	}
	distance /= TURN_PARTS;
	if (llabs(distance) > maxturn)
	{
		distance = distance < 0 ? -maxturn : maxturn;
	}
	mo->angle += angle_t(int32_t(distance));
}

void DBot::Pitch(AActor *target)
{
	AActor *mo = player->mo;
	double diff = double(target->z - mo->z);
	double aim = double(P_AproxDistance(mo->x - target->x, mo->y - target->y));
	// Straight above or below: look the whole way up or down.
	if (aim == 0)
	{
		mo->pitch = diff > 0 ? -int(ANGLE_90) : diff < 0 ? int(ANGLE_90) : 0;
		return;
	}
	mo->pitch = -int(atan(diff / aim) * 2147483648.0 / M_PI);
}
