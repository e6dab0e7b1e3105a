// A bot's eyes and trigger finger: whom it sees, fights and follows, when it fires and where it
// aims; and whether it can walk straight to something. Hitscan weapons get a skill-dependent aim
// error, projectiles a predicted aim point, and explosive weapons a trial shot so that a bot does
// not blow itself up.

#include <math.h>
#include <stdlib.h>

#include "b_bot.h"
#include "actor.h"
#include "a_pickups.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_game.h"
#include "info.h"
#include "m_random.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_sight.h"
#include "r_defs.h"
#include "basictypes.h"
#include "c_cvars.h"
#include "d_protocol.h"
#include "dobject.h"
#include "dobjtype.h"
#include "m_fixed.h"
#include "tables.h"
#include "tflags.h"

static FRandom pr_botdofire("BotDoFire");

// The least distance at which an explosive shot is safe: 140 map units.
static const fixed_t SAFE_SELF_MISDIST = 9175040;
// A player farther than 76 units in a sector darker than 50 is not noticed.
static const fixed_t DARK_SIGHT_DIST = 5000000;
static const int DARK_LIGHT_LEVEL = 50;
// A melee weapon with no missile (or no ammunition for it) is swung within 256 units, measured
// where both will be next tic.
static const fixed_t MELEE_FIRE_DIST = 256 * FRACUNIT;
// The reach test looks along 1526 units of the path, and stops 4 units short of each crossing.
static const fixed_t REACH_TRACE_DIST = 100000000;
static const fixed_t REACH_SHORT = 4 * FRACUNIT;
// The trial shot starts 32 units above the shooter's feet, about where a player's gun fires from.
static const fixed_t TRIAL_SHOT_RAISE = 32 * FRACUNIT;
// Cooperative bots look for monsters within 20 blockmap cells (2560 units).
static const int MONSTER_SEARCH_CELLS = 20;

// Fields of view, whole (half on each side of the facing): what is outside is not noticed or fired at.
static const angle_t ENEMY_VIEW = ANGLE_1 * 120;		// a deathmatch bot not looking around sees this wide
static const angle_t MISSILE_FIRE_VIEW = ANGLE_1 * 60;	// a projectile or BFG shot needs the enemy this near ahead
static const angle_t HITSCAN_FIRE_VIEW = ANGLE_1 * 30;	// a hitscan shot needs it nearer
static const angle_t ROCKET_AIM_SLACK = ANGLE_1 * 12;	// an explosive shot goes only with the facing this near its safe aim,
static const int ROCKET_HOLD_TICS = 9;					// and then holds the aim while the shot leaves

// The hitscan aim error: AIM_ERROR_MAX at an aiming of 0, shrinking to nothing at the skill's top;
// it swings to the other side once the facing comes within AIM_SWING of the aimed angle.
static const angle_t AIM_ERROR_MAX = ANGLE_1 * 30;
static const angle_t AIM_SWING = ANGLE_1 * 4;
// Lost aiming points: a shadowy enemy costs 10 to 34, a dark one 0 to 39.
static const int SHADOW_AIM_COST = 10, SHADOW_AIM_SPREAD = 25;
static const int DARK_AIM_SPREAD = 40;

// The delay before a first shot: (100 - reaction + 1) tics divided by 3 to 5.
static const int REACTION_DIVISOR = 3, REACTION_DIVISOR_SPREAD = 3;
// A BFG is fired on about reaction in 200 of the thinks that see the enemy, so it is not wasted.
static const int BFG_FIRE_ODDS = 200;

// Aim leads: an explosive shot at where the enemy stands 2 tics after the rocket's flight time,
// seen from where the bot will be 5 tics from now; a projectile at twice its flight time ahead.
static const fixed_t ROCKET_LEAD = 2 * FRACUNIT;
static const fixed_t SELF_LEAD = 5 * FRACUNIT;
static const int MISSILE_LEAD_FACTOR = 2;

static fixed_t Distance(AActor *a, AActor *b)
{
	return P_AproxDistance(a->x - b->x, a->y - b->y);
}

// The body the observer setting hides from the bots, if any.
static AActor *ObserverBody()
{
	return *bot_observer ? players[consoleplayer].mo : nullptr;
}

bool DBot::Check_LOS(AActor *to, angle_t vangle)
{
	AActor *mo = player->mo;
	if (!P_CheckSight(mo, to, SIGHT_SEEPASTBLOCKING))
	{
		return false;
	}
	if (vangle == 0xFFFFFFFFu)
	{
		return true;
	}
	if (vangle == 0)
	{
		return false;
	}
	return absangle(mo->AngleTo(to) - mo->angle) <= vangle / 2;
}

AActor *DBot::Find_enemy()
{
	AActor *mo = player->mo;
	if (!deathmatch)
	{
		return P_RoughMonsterSearch(mo, MONSTER_SEARCH_CELLS, false);
	}

	angle_t vangle = (lookAround || mate != nullptr) ? 0xFFFFFFFFu : ENEMY_VIEW;
	lookAround = false;
	AActor *observer = ObserverBody();

	AActor *target = nullptr;
	fixed_t closest = 0x7FFFFFFF;
	for (int count = 0; count < MAXPLAYERS; ++count)
	{
		player_t *client = &players[count];
		AActor *body = client->mo;
		if (!playeringame[count] || body == nullptr)
		{
			continue;
		}
		if (mo->IsTeammate(body) || body == observer || body->health <= 0 || body == mo || !Check_LOS(body, vangle))
		{
			continue;
		}
		fixed_t d = Distance(mo, body);
		if (d > DARK_SIGHT_DIST && body->Sector->GetLightLevel() < DARK_LIGHT_LEVEL)
		{
			continue;
		}
		if (d < closest)
		{
			closest = d;
			target = body;
		}
	}
	return target;
}

AActor *DBot::Choose_Mate()
{
	AActor *mo = player->mo;
	if (mate != nullptr)
	{
		if (mate->health > 0)
		{
			lastMate = mate;
		}
		else
		{
			mate = nullptr;
		}
	}
	if (mate != nullptr)
	{
		return mate;
	}
	if (lastMate != nullptr && lastMate->health <= 0)
	{
		lastMate = nullptr;
	}
	AActor *observer = ObserverBody();

	AActor *target = nullptr;
	fixed_t closest = 0x7FFFFFFF;
	for (int count = 0; count < MAXPLAYERS; ++count)
	{
		player_t *client = &players[count];
		AActor *body = client->mo;
		if (!playeringame[count] || body == nullptr || body == mo)
		{
			continue;
		}
		if (!(mo->IsTeammate(body) || !deathmatch) || body->health <= 0 || body == observer)
		{
			continue;
		}
		// In deathmatch a bot follows no one with less than half its health.
		if (deathmatch && mo->health / 2 > body->health)
		{
			continue;
		}
		if (bglobal.IsLeader(client) || !P_CheckSight(mo, body, SIGHT_IGNOREINVISIBILITY))
		{
			continue;
		}
		fixed_t d = Distance(mo, body);
		if (d < closest)
		{
			closest = d;
			target = body;
		}
	}
	return target;
}

bool FPelvarMaster::IsLeader(player_t *player)
{
	for (int count = 0; count < MAXPLAYERS; ++count)
	{
		if (players[count].bot != nullptr && player->mo != nullptr && players[count].bot->mate == player->mo)
		{
			return true;
		}
	}
	return false;
}

void FPelvarMaster::SetBodyAt(fixed_t x, fixed_t y, fixed_t z, int which)
{
	if (which != BOTNODE_Aim && which != BOTNODE_Self)
	{
		return;
	}
	TObjPtr<AActor> &node = which == BOTNODE_Aim ? aimNode : selfNode;
	if (node != nullptr)
	{
		if (z == SPAWNZ_FLOOR)
		{
			node->SetOrigin(x, y, 0, false);
			node->z = node->floorz;
		}
		else
		{
			node->SetOrigin(x, y, z, false);
		}
		return;
	}
	const PClass *cls = PClass::FindClass("PelvarBodyNode");
	if (cls == nullptr)
	{
		return;
	}
	node = AActor::StaticSpawn(cls, x, y, z, NO_REPLACE);
}

fixed_t FPelvarMaster::FakeFire(AActor *source, AActor *dest, ticcmd_t *cmd)
{
	const PClass *cls = PClass::FindClass("PelvarTrace");
	if (cls == nullptr)
	{
		return 0;
	}
	AActor *th = AActor::StaticSpawn(cls, source->x, source->y, source->z + TRIAL_SHOT_RAISE, NO_REPLACE);
	if (th == nullptr)
	{
		return 0;
	}
	th->target = source;

	double dx = double(dest->x - source->x);
	double dy = double(dest->y - source->y);
	double dz = double(dest->z - source->z);
	double len = sqrt(dx * dx + dy * dy + dz * dz);
	if (len > 0)
	{
		double speed = double(th->Speed);
		th->velx = fixed_t(lround(dx / len * speed));
		th->vely = fixed_t(lround(dy / len * speed));
		th->velz = fixed_t(lround(dz / len * speed));
	}

	fixed_t dist = 0;
	// A trace without speed would never get anywhere.
	while (dist < SAFE_SELF_MISDIST && th->Speed > 0)
	{
		dist += th->Speed;
		th->SetOrigin(th->x + th->velx, th->y + th->vely, th->z + th->velz, true);
		if (!CleanAhead(th, th->x, th->y, cmd))
		{
			break;
		}
	}
	th->Destroy();
	return dist;
}

// The speed of a class's defaults, none for a class without defaults.
static fixed_t DefaultSpeed(const PClass *cls)
{
	AActor *def = cls != nullptr ? GetDefaultByType(cls) : nullptr;
	return def != nullptr ? def->Speed : 0;
}

angle_t DBot::FireRox(AActor *enemy, ticcmd_t *cmd)
{
	AActor *mo = player->mo;
	bglobal.SetBodyAt(mo->x + FixedMul(mo->velx, SELF_LEAD), mo->y + FixedMul(mo->vely, SELF_LEAD),
		mo->z + (mo->height / 2), BOTNODE_Self);
	AActor *self = bglobal.selfNode;
	if (self == nullptr)
	{
		return 0;
	}

	fixed_t actualDist = Distance(self, enemy);
	if (actualDist < SAFE_SELF_MISDIST)
	{
		return 0;
	}
	// A rocket without speed reaches nothing; there is nothing to predict.
	fixed_t speed = DefaultSpeed(PClass::FindClass("Rocket"));
	if (speed <= 0)
	{
		return 0;
	}
	fixed_t m = ((actualDist + 1) / FRACUNIT) / speed;
	bglobal.SetBodyAt(enemy->x + FixedMul(enemy->velx, m + ROCKET_LEAD), enemy->y + FixedMul(enemy->vely, m + ROCKET_LEAD),
		SPAWNZ_FLOOR, BOTNODE_Aim);
	AActor *aim = bglobal.aimNode;

	FCheckPosition tm;
	if (aim != nullptr && P_CheckSight(self, aim, SIGHT_IGNOREINVISIBILITY)
		&& bglobal.SafeCheckPosition(mo, self->x, self->y, tm)
		&& bglobal.FakeFire(self, aim, cmd) >= SAFE_SELF_MISDIST)
	{
		return self->AngleTo(aim);
	}
	if (P_CheckSight(self, enemy) && bglobal.FakeFire(mo, enemy, cmd) >= SAFE_SELF_MISDIST)
	{
		return mo->AngleTo(enemy);
	}
	return 0;
}

void DBot::Dofire(ticcmd_t *cmd)
{
	AActor *mo = player->mo;
	bool no_fire = true;

	if (enemy == nullptr || !(enemy->flags & MF_SHOOTABLE) || enemy->health <= 0)
	{
		return;
	}
	AWeapon *weapon = player->heldWeapon;
	if (weapon == nullptr)
	{
		return;
	}
	if (player->damageCount > skill.isp)
	{
		firstShot = true;
		return;
	}

	if (firstShot && !(weapon->WeaponFlags & WIF_BOT_REACTION_SKILL_THING))
	{
		// A reaction past the scale (bots.cfg takes any number) would make a negative delay,
		// which the countdown would take some two billion tics to end: none then, as at 100.
		reactionDelay = (BOT_SKILL_SCALE - skill.reaction + 1) / (pr_botdofire() % REACTION_DIVISOR_SPREAD + REACTION_DIVISOR);
		if (reactionDelay < 0)
		{
			reactionDelay = 0;
		}
	}
	firstShot = false;
	if (reactionDelay)
	{
		return;
	}

	fixed_t Dist = P_AproxDistance(mo->x + mo->velx - enemy->velx - enemy->x, mo->y + mo->vely - enemy->vely - enemy->y);
	bool aimMissile = false;

	if (weapon->WeaponFlags & WIF_MELEEWEAPON)
	{
		if (weapon->BotMissileType != nullptr)
		{
			if (weapon->CheckAmmo(AWeapon::PrimaryFire, false, true))
			{
				aimMissile = true;
			}
		}
		else if (Dist <= MELEE_FIRE_DIST)
		{
			no_fire = false;
		}
	}
	else if (weapon->WeaponFlags & WIF_BFG)
	{
		if (pr_botdofire() % BFG_FIRE_ODDS <= skill.reaction && Check_LOS(enemy, MISSILE_FIRE_VIEW))
		{
			no_fire = false;
		}
	}
	else if (weapon->BotMissileType != nullptr)
	{
		if (weapon->WeaponFlags & WIF_EXPLOSIVE)
		{
			angle_t an = FireRox(enemy, cmd);
			if (an != 0)
			{
				aimAngle = an;
				if (absangle(an - mo->angle) < ROCKET_AIM_SLACK)
				{
					rocketTimer = ROCKET_HOLD_TICS;
					no_fire = false;
				}
			}
		}
		aimMissile = true;
	}
	else
	{
		// A hitscan weapon: aim with an error that skill, shadows, darkness and pain widen.
		aimAngle = mo->AngleTo(enemy);
		int penalty = 0;
		if (enemy->flags & MF_SHADOW)
		{
			penalty += pr_botdofire() % SHADOW_AIM_SPREAD + SHADOW_AIM_COST;
		}
		if (enemy->Sector->GetLightLevel() < DARK_LIGHT_LEVEL)
		{
			penalty += pr_botdofire() % DARK_AIM_SPREAD;
		}
		penalty += player->damageCount;
		int aiming = skill.aiming - penalty;
		if (aiming <= 0)
		{
			aiming = 1;
		}
		int64_t m = int64_t(AIM_ERROR_MAX) - int64_t(aiming) * int64_t(2 * AIM_ERROR_MAX) / (2 * BOT_SKILL_SCALE);
		if (m <= 0)
		{
			m = 1;
		}
		if (aimLeft)
		{
			aimAngle += angle_t(m);
		}
		else
		{
			aimAngle -= angle_t(m);
		}
		if (absangle(aimAngle - mo->angle) < AIM_SWING)
		{
			aimLeft = !aimLeft;
		}
		if (Check_LOS(enemy, HITSCAN_FIRE_VIEW))
		{
			no_fire = false;
		}
	}

	if (aimMissile)
	{
		fixed_t speed = DefaultSpeed(weapon->BotMissileType);
		// A projectile without speed gets no lead: the bot aims at the enemy itself.
		fixed_t t = speed > 0 ? Distance(mo, enemy) / speed : 0;
		bglobal.SetBodyAt(enemy->x + enemy->velx * t * MISSILE_LEAD_FACTOR, enemy->y + enemy->vely * t * MISSILE_LEAD_FACTOR,
			enemy->z, BOTNODE_Aim);
		if (bglobal.aimNode != nullptr)
		{
			aimAngle = mo->AngleTo(bglobal.aimNode);
		}
		else
		{
			aimAngle = mo->AngleTo(enemy);
		}
		if (Check_LOS(enemy, MISSILE_FIRE_VIEW))
		{
			no_fire = false;
		}
	}

	if (!no_fire)
	{
		cmd->ucmd.buttons |= BT_ATTACK;
	}
}

bool FPelvarMaster::SafeCheckPosition(AActor *actor, fixed_t x, fixed_t y, FCheckPosition &tm)
{
	ActorFlags savedFlags = actor->flags;
	actor->flags &= ~ActorFlags::FromInt(MF_PICKUP);
	bool res = P_CheckPosition(actor, x, y, tm);
	actor->flags = savedFlags;
	return res;
}

bool DBot::Reachable(AActor *rtarget)
{
	AActor *mo = player->mo;
	if (mo == rtarget)
	{
		return false;
	}
	if ((rtarget->Sector->ceilingplane.ZatPoint(rtarget->x, rtarget->y)
		- rtarget->Sector->floorplane.ZatPoint(rtarget->x, rtarget->y)) < mo->height)
	{
		return false;
	}

	sector_t *last_s = mo->Sector;
	fixed_t last_z = last_s->floorplane.ZatPoint(mo->x, mo->y);
	fixed_t estimated_dist = Distance(mo, rtarget);
	bool reachable = true;

	fixed_t sx = mo->x + mo->velx, sy = mo->y + mo->vely;
	FPathTraverse it(sx, sy, rtarget->x, rtarget->y, TRAVERSE_LINES | TRAVERSE_THINGS);
	intercept_t *in;
	while ((in = it.Next()) != nullptr)
	{
		fixed_t frac = in->frac - FixedDiv(REACH_SHORT, REACH_TRACE_DIST);
		fixed_t dist = FixedMul(frac, REACH_TRACE_DIST);
		fixed_t hitx = sx + FixedMul(mo->velx, frac);
		fixed_t hity = sy + FixedMul(mo->vely, frac);

		if (in->isLine)
		{
			line_t *line = in->d.line;
			if (line->backsector == nullptr || (line->flags & (ML_BLOCKING | ML_BLOCK_PLAYERS | ML_BLOCKEVERYTHING)))
			{
				return false;
			}
			sector_t *s = line->frontsector == last_s ? line->backsector : line->frontsector;
			fixed_t ceilingheight = s->ceilingplane.ZatPoint(hitx, hity);
			fixed_t floorheight = s->floorplane.ZatPoint(hitx, hity);
			if (!bglobal.IsDangerous(s) && floorheight <= last_z + BOT_MAX_CLIMB
				&& ((ceilingheight == floorheight && line->special) || (ceilingheight - floorheight) >= mo->height))
			{
				last_s = s;
				last_z = floorheight;
				continue;
			}
			return false;
		}
		else
		{
			if (dist > estimated_dist)
			{
				return true;
			}
			AActor *thing = in->d.thing;
			if (thing == mo)
			{
				continue;
			}
			if (thing == rtarget)
			{
				if (rtarget->Sector->floorplane.ZatPoint(rtarget->x, rtarget->y) <= last_z + BOT_MAX_CLIMB)
				{
					return true;
				}
			}
			reachable = false;
		}
	}
	return reachable;
}
