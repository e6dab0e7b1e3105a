// What a bot does each tic: choose an enemy, choose where to go (dodge, fight, follow the mate or
// roam to a goal) and write that as its player's next tic command; and the item offers that the
// actor ticker makes as items come into the world.

#include <stdlib.h>

#include "b_bot.h"
#include "actor.h"
#include "a_pickups.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_player.h"
#include "d_tkrpatch.h"
#include "gamedef.h"
#include "gamestat.h"
#include "g_game.h"
#include "m_random.h"
#include "p_maputl.h"
#include "p_sight.h"
#include "basictypes.h"
#include "d_protocol.h"
#include "dobject.h"
#include "dobjtype.h"
#include "dthinker.h"
#include "name.h"
#include "stats.h"
#include "tables.h"
#include "tflags.h"

EXTERN_CVAR(Bool, teamplay);
EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Bool, alwaysapplydmflags);

static FRandom pr_botmove("BotMove");

// The bot's distances, in fixed-point map units (65536 to a unit) as Distance measures them.
static const fixed_t STUCK_DIST = 50000;			// moved less than 0.76 units since the last think
static const fixed_t DODGE_DIST = 45000000;			// a missile nearer than 687 units is dodged
static const fixed_t ITEM_DETOUR_DIST = 8750000;	// any item within 134 units is worth a detour in a fight
static const fixed_t ITEM_REACH_DIST = 35000000;	// beyond 534 units only a bot with a weak weapon leaves a fight
static const fixed_t MATE_RUN_DIST = 30000000;		// farther than 458 units from its mate, the bot runs after it
static const fixed_t MATE_WALK_DIST = 15000000;		// farther than 229 units, it walks after it
static const fixed_t MATE_BACK_DIST = 10000000;		// nearer than 153 units, it backs away
static const fixed_t MONSTER_NOTICE_DIST = 50000000;	// a monster seen within 763 units becomes the enemy of a bot without one

// Its angles.
static const angle_t DODGE_FIRE_VIEW = ANGLE_1 * 60;	// a dodging bot fires only at an enemy within 30 degrees of its facing

// Its tic counts.
static const int STRAFE_TICS = 5;				// a new strafing side is kept at least this long
static const int CHASE_TICS = 70;				// a player enemy lost from sight is hunted for 2 seconds
static const int DROPOFF_CHASE_TICS = 35;		// in the chase's last second the bot may step off ledges again
static const int GOAL_TICS = 140;				// a goal not reached within 4 seconds is given up

// Its chances, against a byte drawn from the bots' movement stream (0 to 255).
static const int STRAFE_CHANGE_ODDS = 30;		// about one think in 30 a fighting bot changes its strafing side,
static const int STRAFE_CHANGE_DRAW = 10;		// when the draw modulo 30 is this one (recorded games depend on which)
static const int MATE_GIVE_UP_CHANCE = 32;		// an unreachable mate is given up as the goal one think in 8
static const int ITEM_GOAL_CHANCE = 128;		// half the random goals are items,
static const int ITEM_SKIP_MASK = 63;			// up to 63 items past the last one picked, to spread the goals
static const int MATE_GOAL_CHANCE = 179;		// and a fifth go to the mate even out of sight

// Each think eases a tilted view back toward level by this many raw angle units, a slow drift that
// the aim set by Pitch overrides; a view tilted up by less than LEVEL_SLACK is left alone.
static const int LEVEL_STEP = 80;
static const int LEVEL_SLACK = 60;

// Whether an actor is of the named class or a descendant; a name that is no class matches nothing.
// The names are made once: making a name from text is a string lookup, every bot asks every tic.
static bool IsClass(AActor *actor, FName name)
{
	const PClass *cls = PClass::FindClass(name);
	return cls != nullptr && actor->IsKindOf(cls);
}

static const FName ClassMedikit("Medikit"), ClassStimpack("Stimpack"), ClassCrystalVial("CrystalVial"),
	ClassInvulnerability("Invulnerability"), ClassInvisibility("Invisibility"), ClassHealthBonus("HealthBonus");

static fixed_t Distance(AActor *a, AActor *b)
{
	return P_AproxDistance(a->x - b->x, a->y - b->y);
}

void DBot::Think()
{
	AActor *mo = player->mo;
	int pnum = int(player - players);
	int dup = ticdup > 0 ? ticdup : 1;
	ticcmd_t *cmd = &netcmds[pnum][((gametic + 1) / dup) % BACKUPTICS];
	*cmd = ticcmd_t{};

	if (enemy != nullptr && enemy->health <= 0)
	{
		enemy = nullptr;
	}

	if (mo->health > 0)
	{
		if (teamplay || !deathmatch)
		{
			mate = Choose_Mate();
		}

		angle_t oldyaw = mo->angle;
		int oldpitch = mo->pitch;

		Set_enemy();
		ThinkForMove(cmd);
		TurnToAng();

		cmd->ucmd.yaw = int16_t(int16_t((mo->angle - oldyaw) >> 16) / dup);
		int pitch = int16_t((oldpitch - mo->pitch) >> 16);
		// The least 16-bit look asks the player code to centre the view, which the bot never means.
		if (pitch == -32768)
		{
			pitch = -32767;
		}
		cmd->ucmd.pitch = int16_t(pitch / dup);
		mo->angle = oldyaw + (angle_t(cmd->ucmd.yaw) << 16) * angle_t(dup);
		mo->pitch = oldpitch - int(cmd->ucmd.pitch) * 65536 * dup;
	}

	if (idleCount) idleCount--;
	if (strafeTimer) strafeTimer--;
	if (reactionDelay) reactionDelay--;
	if (chaseTimer) chaseTimer--;
	if (rocketTimer) rocketTimer--;
	if (goalTimer) goalTimer--;

	if (respawnDelay != 0)
	{
		respawnDelay--;
	}
	else if (mo->health <= 0)
	{
		// Pressing use respawns a dead player.
		cmd->ucmd.buttons |= BT_USE;
	}
}

void DBot::Set_enemy()
{
	AActor *mo = player->mo;
	AActor *oldenemy = nullptr;
	if (enemy != nullptr && enemy->health > 0 && P_CheckSight(mo, enemy))
	{
		oldenemy = enemy;
	}

	if (deathmatch || enemy == nullptr)
	{
		lookAround = enemy != nullptr;
		enemy = Find_enemy();
		if (enemy == nullptr)
		{
			enemy = oldenemy;
		}
	}
	if (enemy != nullptr && (enemy->health < 0 || !(enemy->flags & MF_SHOOTABLE) || mo->IsFriend(enemy)))
	{
		enemy = nullptr;
	}
}

void DBot::ThinkForMove(ticcmd_t *cmd)
{
	AActor *mo = player->mo;
	fixed_t dist = goal != nullptr ? Distance(mo, goal) : 0;
	bool stuck = P_AproxDistance(mo->x - lastX, mo->y - lastY) < STUCK_DIST;
	AWeapon *weapon = player->heldWeapon;

	// A missile that no longer comes at the bot is dropped, and the bot strafes the other way.
	if (incoming != nullptr && (incoming->velx == 0 || incoming->vely == 0 || !Check_LOS(incoming, ANGLE_90)))
	{
		strafeLeft = !strafeLeft;
		incoming = nullptr;
	}

	// Level the view.
	if (mo->pitch > 0)
	{
		mo->pitch -= LEVEL_STEP;
	}
	else if (mo->pitch <= -LEVEL_SLACK)
	{
		mo->pitch += LEVEL_STEP;
	}

	bool roam = false;
	if (incoming != nullptr && Distance(mo, incoming) < DODGE_DIST)
	{
		// Dodge.
		Pitch(incoming);
		aimAngle = mo->AngleTo(incoming);
		cmd->ucmd.sidemove = strafeLeft ? -BOT_RUN_SIDE : BOT_RUN_SIDE;
		cmd->ucmd.forwardmove = -BOT_RUN_FORWARD;
		if (stuck && strafeTimer <= 0)
		{
			strafeTimer = STRAFE_TICS;
			strafeLeft = !strafeLeft;
		}
		if (enemy != nullptr && Check_LOS(enemy, DODGE_FIRE_VIEW))
		{
			Dofire(cmd);
		}
	}
	else if (enemy != nullptr && P_CheckSight(mo, enemy))
	{
		// Fight.
		Pitch(enemy);

		bool wantsItem = false;
		if (goal != nullptr && (goal->flags & MF_SPECIAL))
		{
			bool healing = mo->health < skill.isp && (IsClass(goal, ClassMedikit) || IsClass(goal, ClassStimpack)
				|| IsClass(goal, NAME_Soulsphere) || IsClass(goal, NAME_Megasphere) || IsClass(goal, ClassCrystalVial));
			bool power = IsClass(goal, ClassInvulnerability) || IsClass(goal, ClassInvisibility) || IsClass(goal, NAME_Megasphere);
			bool weak = weapon == nullptr || (weapon->WeaponFlags & WIF_WIMPY_WEAPON);
			if ((healing || power || dist < ITEM_DETOUR_DIST || weak) && (dist < ITEM_REACH_DIST || weak) && Reachable(goal))
			{
				wantsItem = true;
			}
		}
		if (wantsItem)
		{
			roam = true;
		}
		else
		{
			goal = nullptr;
			if (weapon != nullptr && !(weapon->WeaponFlags & WIF_WIMPY_WEAPON))
			{
				mo->flags &= ~ActorFlags::FromInt(MF_DROPOFF);
			}
			bool monster = (enemy->flags3 & MF3_ISMONSTER) != 0;
			if (!monster)
			{
				chaseTimer = CHASE_TICS;
			}

			bool strafeChange = false;
			if (strafeTimer <= 0 && (stuck || pr_botmove() % STRAFE_CHANGE_ODDS == STRAFE_CHANGE_DRAW))
			{
				strafeChange = true;
				strafeTimer = STRAFE_TICS;
				strafeLeft = !strafeLeft;
			}

			aimAngle = mo->AngleTo(enemy);

			if (weapon == nullptr || Distance(mo, enemy) > weapon->BotCombatDistance)
			{
				cmd->ucmd.forwardmove = monster ? BOT_WALK_FORWARD : BOT_RUN_FORWARD;
			}
			else if (!strafeChange)
			{
				cmd->ucmd.forwardmove = monster ? -BOT_WALK_FORWARD : -BOT_RUN_FORWARD;
			}
			if (monster)
			{
				cmd->ucmd.sidemove = strafeLeft ? -BOT_WALK_SIDE : BOT_WALK_SIDE;
			}
			else
			{
				cmd->ucmd.sidemove = strafeLeft ? -BOT_RUN_SIDE : BOT_RUN_SIDE;
			}
			Dofire(cmd);
		}
	}
	else if (mate != nullptr && enemy == nullptr && (goal == nullptr || goal == mate))
	{
		// Follow the mate.
		Pitch(mate);
		if (!Reachable(mate))
		{
			if (goal == mate && pr_botmove() < MATE_GIVE_UP_CHANCE)
			{
				goal = nullptr;
			}
			roam = true;
		}
		else
		{
			aimAngle = mo->AngleTo(mate);
			fixed_t matedist = Distance(mo, mate);
			if (matedist > MATE_RUN_DIST)
			{
				cmd->ucmd.forwardmove = BOT_RUN_FORWARD;
			}
			else if (matedist > MATE_WALK_DIST)
			{
				cmd->ucmd.forwardmove = BOT_WALK_FORWARD;
			}
			else if (matedist < MATE_BACK_DIST)
			{
				cmd->ucmd.forwardmove = -BOT_WALK_FORWARD;
			}
		}
	}
	else
	{
		firstShot = true;
		roam = true;
	}

	if (roam)
	{
		if (enemy != nullptr && Check_LOS(enemy, ANGLE_90))
		{
			Dofire(cmd);
		}
		if (goal != nullptr && !(goal->flags & MF_SPECIAL) && goal->health < 0)
		{
			goal = nullptr;
		}
		if (goal == nullptr)
		{
			if (chaseTimer != 0 && enemy != nullptr)
			{
				if (enemy->player != nullptr)
				{
					AWeapon *theirs = enemy->player->heldWeapon;
					if (((theirs != nullptr && (theirs->WeaponFlags & WIF_EXPLOSIVE)) || pr_botmove() % BOT_SKILL_SCALE > skill.isp)
						&& weapon != nullptr && !(weapon->WeaponFlags & WIF_WIMPY_WEAPON))
					{
						goal = enemy;
					}
					else
					{
						aimAngle = mo->AngleTo(enemy);
					}
				}
				else
				{
					goal = enemy;
				}
			}
			else
			{
				int r = pr_botmove();
				if (r < ITEM_GOAL_CHANCE)
				{
					TThinkerIterator<AInventory> it(STAT_INVENTORY, bglobal.itemCursor);
					AInventory *item = it.Next();
					if (item == nullptr)
					{
						item = it.Next();
					}
					if (item != nullptr)
					{
						int c = r & ITEM_SKIP_MASK;
						while (c-- > 0)
						{
							item = it.Next();
						}
						if (item == nullptr)
						{
							item = it.Next();
						}
						bglobal.itemCursor = item;
						goal = item;
					}
				}
				else if (mate != nullptr && (r < MATE_GOAL_CHANCE || P_CheckSight(mo, mate)))
				{
					goal = mate;
				}
				else if (playeringame[r & (MAXPLAYERS - 1)])
				{
					AActor *body = players[r & (MAXPLAYERS - 1)].mo;
					if (body != nullptr && body->health > 0)
					{
						goal = body;
					}
				}
			}
			if (goal != nullptr)
			{
				goalTimer = GOAL_TICS;
			}
		}
		if (goal != nullptr)
		{
			Roam(cmd);
		}
	}

	if (goalTimer == 0 && goal != nullptr)
	{
		lastGoal = goal;
		goal = nullptr;
	}
	if (chaseTimer < DROPOFF_CHASE_TICS)
	{
		mo->flags |= ActorFlags::FromInt(MF_DROPOFF);
	}
	lastX = mo->x;
	lastY = mo->y;
}

void DBot::WhatToGet(AActor *item)
{
	AActor *mo = player->mo;
	if (mo == nullptr)
	{
		return;
	}
	if ((item->renderflags & RF_INVISIBLE) || item == lastGoal)
	{
		return;
	}
	bool weaponsRespawn = (deathmatch || alwaysapplydmflags) && !(dmflags & DF_WEAPONS_STAY);

	if (item->IsKindOf(RUNTIME_CLASS(AWeapon)))
	{
		AWeapon *held = static_cast<AWeapon *>(mo->FindInventory(item->GetClass()));
		if (held != nullptr)
		{
			if (!weaponsRespawn)
			{
				return;
			}
			bool wantsAmmo = (held->Ammo1 != nullptr && held->Ammo1->Amount < held->Ammo1->MaxAmount)
				|| (held->Ammo2 != nullptr && held->Ammo2->Amount < held->Ammo2->MaxAmount);
			if (!wantsAmmo)
			{
				return;
			}
		}
	}
	else if (item->IsKindOf(RUNTIME_CLASS(AAmmo)))
	{
		const PClass *parent = static_cast<AAmmo *>(item)->GetParentAmmo();
		AInventory *held = parent != nullptr ? mo->FindInventory(parent) : nullptr;
		if (held != nullptr && held->Amount >= held->MaxAmount)
		{
			return;
		}
	}
	else
	{
		if ((IsClass(item, NAME_Megasphere) || IsClass(item, NAME_Soulsphere) || IsClass(item, ClassHealthBonus))
			&& mo->health >= tkr.MaxSoulsphere)
		{
			return;
		}
		if (item->IsKindOf(RUNTIME_CLASS(AHealth)) && mo->health >= tkr.MaxHealth)
		{
			return;
		}
	}

	if (goal == nullptr || !(goal->flags & MF_SPECIAL))
	{
		lastGoal = goal;
		goal = item;
		goalTimer = GOAL_TICS;
	}
}

// ---------------------------------------------------------------------------------------------
// The actor ticker's step: what each brain learns of an actor as it ticks.

void FPelvarMaster::SupportStep(AActor *actor)
{
	BotSupportCycles.Clock();
	feedingBots = true;
	thinking = true;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (!playeringame[i] || players[i].bot == nullptr)
		{
			continue;
		}
		DBot *bot = players[i].bot;
		AActor *body = players[i].mo;
		if (body == nullptr)
		{
			continue;
		}
		if (actor->flags3 & MF3_ISMONSTER)
		{
			if (actor->health > 0 && bot->enemy == nullptr
				&& (actor->player == nullptr || !body->IsTeammate(actor))
				&& P_AproxDistance(actor->x - body->x, actor->y - body->y) < MONSTER_NOTICE_DIST
				&& P_CheckSight(body, actor, SIGHT_SEEPASTBLOCKING))
			{
				bot->enemy = actor;
			}
		}
		else if (actor->flags & MF_SPECIAL)
		{
			bot->WhatToGet(actor);
			BotWTG++;
		}
		else if (actor->flags & MF_MISSILE)
		{
			if (bot->incoming == nullptr && (actor->flags3 & MF3_WARNBOT) && actor->target != body
				&& bot->Check_LOS(actor, ANGLE_90))
			{
				bot->incoming = actor;
			}
		}
	}
	thinking = false;
	feedingBots = false;
	BotSupportCycles.Unclock();
}
