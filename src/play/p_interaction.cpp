// Harm between actors: friends, teams and hostility, which actors a seeking or summoned actor may
// pick as a target, damage, death and the obituary line, poison, automatic use of healing items
// and the choice of a hurt monster's new target.

#include <cassert>
#include <math.h>
#include <string.h>
#include <strings.h>

#include "am_map.h"
#include "m_clampint.h"
#include "p_interaction.h"
#include "p_pspr.h"
#include "actor.h"
#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_net.h"
#include "d_netinf.h"
#include "d_player.h"
#include "gamedef.h"
#include "name.h"
#include "s_sound.h"
#include "sbar.h"
#include "m_cheat.h"
#include <stdint.h>
#include "basictypes.h"
#include "p_map.h"
#include "p_xymove.h"
#include "m_fixed.h"
#include "b_bot.h"
#include "i_system.h"
#include "p_acs.h"
#include "announcer.h"
#include "g_game.h"
#include "g_level.h"
#include "a_pickups.h"
#include "a_morph.h"
#include "gi.h"
#include "gstrings.h"
#include "info.h"
#include "m_random.h"
#include "p_sight.h"
#include "r_defs.h"
#include "r_main.h"
#include "tables.h"
#include "templates.h"
#include "d_protocol.h"
#include "d_tkrpatch.h"
#include "dobject.h"
#include "dobjtype.h"
#include "gamestat.h"
#include "printing.h"
#include "qstring.h"
#include "stringtable.h"
#include "tarray.h"
#include "tflags.h"

EXTERN_CVAR(Bool, teamplay);

enum { TEAM_NONE = 255 };

// The body of the player a friendly actor belongs to; null without one, or when that player has
// no body (a player who left: then no teammate rule holds).
static AActor *FriendPlayerBody(const AActor *actor)
{
	if (actor->FriendPlayer == 0 || actor->FriendPlayer > MAXPLAYERS)
	{
		return nullptr;
	}
	return players[actor->FriendPlayer - 1].mo;
}

static bool FriendBodiesAreTeammates(const AActor *a, const AActor *b)
{
	AActor *fa = FriendPlayerBody(a), *fb = FriendPlayerBody(b);
	return fa != nullptr && fb != nullptr && fa->IsTeammate(fb);
}

int AActor::GetTeam()
{
	if (player != nullptr)
	{
		return player->userinfo.GetTeam();
	}
	int team = DesignatedTeam;
	if (team == TEAM_NONE && FriendPlayer != 0 && FriendPlayer <= MAXPLAYERS)
	{
		team = players[FriendPlayer - 1].userinfo.GetTeam();
	}
	return team;
}

bool AActor::IsTeammate(AActor *other)
{
	if (other == nullptr)
	{
		return false;
	}
	// Everyone is on one team in cooperative play.
	if (!deathmatch && player != nullptr && other->player != nullptr)
	{
		return true;
	}
	if (!teamplay)
	{
		return false;
	}
	int team = GetTeam();
	return team != TEAM_NONE && team == other->GetTeam();
}

bool AActor::IsFriend(AActor *other)
{
	if (!(flags & MF_FRIENDLY) || !(other->flags & MF_FRIENDLY))
	{
		return false;
	}
	if (deathmatch && teamplay)
	{
		return IsTeammate(other) || (FriendPlayer != 0 && other->FriendPlayer != 0 && FriendBodiesAreTeammates(this, other));
	}
	return !deathmatch || FriendPlayer == other->FriendPlayer || FriendPlayer == 0 || other->FriendPlayer == 0
		|| FriendBodiesAreTeammates(this, other);
}

bool AActor::IsHostile(AActor *other)
{
	bool mine = !!(flags & MF_FRIENDLY), theirs = !!(other->flags & MF_FRIENDLY);
	if (!mine && !theirs)
	{
		// Ordinary monsters fight each other only by the infighting rules.
		return false;
	}
	if (mine != theirs)
	{
		return true;
	}
	if (deathmatch && teamplay)
	{
		return !IsTeammate(other)
			&& !(FriendPlayer != 0 && other->FriendPlayer != 0 && FriendBodiesAreTeammates(this, other));
	}
	return deathmatch && FriendPlayer != other->FriendPlayer && FriendPlayer != 0 && other->FriendPlayer != 0
		&& !FriendBodiesAreTeammates(this, other);
}

bool AActor::IsOkayToAttack(AActor *link)
{
	if (player == nullptr && !(flags5 & MF5_SUMMONEDMONSTER) && !(flags2 & MF2_SEEKERMISSILE))
	{
		return false;
	}
	if (link == this || (link->player == nullptr && !(link->flags3 & MF3_ISMONSTER))
		|| !(link->flags & MF_SHOOTABLE) || (link->flags2 & MF2_DORMANT))
	{
		return false;
	}
	AActor *friendref = nullptr;
	if (player != nullptr) friendref = this;
	else if (flags5 & MF5_SUMMONEDMONSTER) friendref = tracer;
	else if (flags2 & MF2_SEEKERMISSILE) friendref = target;
	else if ((flags & MF_FRIENDLY) && FriendPlayer != 0) friendref = FriendPlayerBody(this);

	if (link == friendref || friendref == nullptr || friendref->IsFriend(link))
	{
		return false;
	}
	if ((link->flags5 & MF5_SUMMONEDMONSTER) && link->tracer == friendref)
	{
		return false;
	}
	if (multiplayer && !deathmatch && link->player != nullptr && friendref->player != nullptr)
	{
		return false;
	}
	if ((flags & MF_FRIENDLY) && (link->flags & MF_FRIENDLY) && IsFriend(link))
	{
		return false;
	}
	if (!P_CheckSight(this, link))
	{
		return false;
	}
	if (flags3 & MF3_SCREENSEEKER)
	{
		// A cone of about 42 degrees either side of the friend's facing; the difference wraps.
		angle_t d = R_PointToAngle2(friendref->x, friendref->y, link->x, link->y) - friendref->angle;
		d >>= 24;
		return d > 226 || d < 30;
	}
	return true;
}

//
// Damage
//

FName MeansOfDeath;

static FRandom pr_damagemobj("ActorTakeDamage");
static FRandom pr_kickbackdir("KickbackDir");
static FRandom pr_lightning("LightningDamage");
static FRandom pr_poison("PoisonDamage");
static FRandom pr_switcher("SwitchTarget");
static FRandom pr_killmobj("ActorDie");
// Unnamed: obituaries are printed only where shown, so their draws must stay off the synchronised streams.
static FRandom pr_obituary;
static FRandom pr_botrespawn("BotRespawn");

// Pain without damage: the hit may send the target into pain although it takes nothing.
static bool isFakePain(AActor *target, AActor *inflictor, int damage)
{
	return ((target->flags7 & MF7_ALLOWPAIN) && damage > 0) || (inflictor != nullptr && (inflictor->flags7 & MF7_CAUSEPAIN));
}

static bool MustForcePain(AActor *target, AActor *inflictor)
{
	return !(target->flags5 & MF5_NOPAIN) && inflictor != nullptr && (inflictor->flags6 & MF6_FORCEPAIN)
		&& !(inflictor->flags5 & MF5_PAINLESS);
}

// The push of a hit away from the thing that dealt it.
static void DamageThrust(AActor *target, AActor *inflictor, AActor *source, int damage, FName mod, int flags)
{
	AWeapon *weapon = (source != nullptr && source->player != nullptr) ? source->player->heldWeapon : nullptr;
	int kickback;
	if (inflictor->projectilekickback != 0)
	{
		kickback = inflictor->projectilekickback;
	}
	else if (weapon != nullptr)
	{
		kickback = weapon->Kickback;
	}
	else
	{
		kickback = gameinfo.DefKickback;
	}
	if (kickback == 0)
	{
		return;
	}
	AActor *origin = (source != nullptr && (flags & DAMAGE_PUFFHIT)) ? source : inflictor;
	angle_t ang;
	if (origin->x == target->x && origin->y == target->y)
	{
		ang = pr_kickbackdir.GenRand32();
	}
	else
	{
		ang = R_PointToAngle2(origin->x, origin->y, target->x, target->y);
	}
	double cap = mod == NAME_MDK ? 10 : 32;
	double units = cap;
	if (target->Mass > 0)
	{
		units = damage * 0.125 * kickback / target->Mass;
		units = units < 0 ? 0 : units > cap ? cap : units;
	}
	fixed_t thrust = fixed_t(lround(units * 65536.0));
	if (thrust < 655)
	{
		thrust = 0;
	}
	// A victim on a ledge above the shooter may topple off towards it.
	if (damage < 40 && damage > target->health && target->z - origin->z > 64 * FRACUNIT && (pr_damagemobj() & 1)
		&& thrust < 10 * FRACUNIT && !(target->flags & MF_NOGRAVITY) && !(inflictor->flags5 & MF5_NOFORWARDFALL))
	{
		ang += ANG180;
		thrust *= 4;
	}
	unsigned fine = ang >> ANGLETOFINESHIFT;
	if (weapon != nullptr && (weapon->WeaponFlags & WIF_STAFF2_KICKBACK) && (flags & DAMAGE_PUFFHIT))
	{
		target->velx += FixedMul(10 * FRACUNIT, finecosine[fine]);
		target->vely += FixedMul(10 * FRACUNIT, finesine[fine]);
		if (!(target->flags & MF_NOGRAVITY))
		{
			target->velz += 5 * FRACUNIT;
		}
	}
	else
	{
		target->velx += FixedMul(thrust, finecosine[fine]);
		target->vely += FixedMul(thrust, finesine[fine]);
	}
}

// One hit on its way through the damage steps: who is hurt, by what and for whom, the working
// amount, and what the early steps found out for the later ones.
struct FDamageHit
{
	AActor *target, *inflictor, *source;
	int damage;					// the working amount; the given one only decides massive
	FName mod;
	int flags;
	bool massive;				// a telefrag or kill: several steps pass it unchanged
	bool fakedPain = false;		// may cause pain although it deals nothing
	bool forcedPain = false;	// the inflictor forces pain
	bool noThrust = false;		// an invulnerable player body that may not be pushed
	bool invulPain = false;		// the call's result is -1 whatever happens
	bool justHit = false;		// the target went into pain and may fight back at once
	player_t *player = nullptr;	// the hurt player, once the damage has reached one
	int result = -1;			// the call's result when a step ends it

	FDamageHit(AActor *target, AActor *inflictor, AActor *source, int damage, FName mod, int flags)
		: target(target), inflictor(inflictor), source(source), damage(damage), mod(mod), flags(flags),
		massive(damage >= TELEFRAG_DAMAGE)
	{
	}

	// What the call returns once the hit has been dealt, or has only caused pain.
	int Dealt() const { return invulPain ? -1 : damage; }
};

// Where a hit goes after a step: on to the next step, out of the call with its result, to the
// pain decision, or straight into the pain state.
enum class EHitNext { Go, Done, PainChance, Pain };

static EHitNext EndWith(FDamageHit &hit, int result)
{
	hit.result = result;
	return EHitNext::Done;
}

// A hit that now deals nothing: forced pain still hurts, pain without damage still may.
static EHitNext PainOnly(FDamageHit &hit)
{
	if (hit.forcedPain)
	{
		return EHitNext::Pain;
	}
	if (hit.fakedPain)
	{
		return EHitNext::PainChance;
	}
	return EndWith(hit, -1);
}

// The early refusals: no target or one that cannot be hurt, a spectral target struck by anything
// not spectral, the dead (a frozen corpse shatters first) and the invulnerable. A hit that gets
// past them unmasks a stealthy target and stops a charging one.
static EHitNext AdmitHit(FDamageHit &hit)
{
	AActor *target = hit.target, *inflictor = hit.inflictor;
	if (hit.damage < 0)
	{
		hit.damage = 0;
	}
	if (target == nullptr || !((target->flags & MF_SHOOTABLE) || (target->flags6 & MF6_VULNERABLE)))
	{
		return EndWith(hit, -1);
	}
	hit.fakedPain = isFakePain(target, inflictor, hit.damage);
	hit.forcedPain = MustForcePain(target, inflictor);

	if ((target->flags4 & MF4_SPECTRAL) && !hit.massive && (inflictor == nullptr || !(inflictor->flags4 & MF4_SPECTRAL)))
	{
		return EndWith(hit, -1);
	}
	if (target->health <= 0)
	{
		// Anything but an ice attack breaks a frozen corpse.
		if (!(inflictor != nullptr && hit.mod == NAME_Ice && !(inflictor->flags7 & MF7_ICESHATTER))
			&& (target->flags & MF_ICECORPSE))
		{
			target->tics = 1;
			target->flags6 |= MF6_SHATTERING;
			target->velx = target->vely = target->velz = 0;
		}
		return EndWith(hit, -1);
	}

	if ((target->flags2 & MF2_INVULNERABLE) && !hit.massive && !(hit.flags & DAMAGE_UNSTOPPABLE))
	{
		if (target->player != nullptr)
		{
			// The player section stops the damage; here only the thrust may be forbidden.
			if (target->IsKindOf(RUNTIME_CLASS(APlayerPawn))
				&& (static_cast<APlayerPawn *>(target)->PlayerFlags & PPF_NOTHRUSTWHENINVUL))
			{
				if (!hit.fakedPain)
				{
					return EndWith(hit, -1);
				}
				hit.noThrust = true;
			}
		}
		else if (!(inflictor != nullptr && ((inflictor->flags3 & MF3_FOILINVUL) || (hit.flags & DAMAGE_PIERCEINVUL))))
		{
			if (!hit.fakedPain)
			{
				return EndWith(hit, -1);
			}
			hit.damage = 0;
			hit.invulPain = true;
			return EHitNext::PainChance;
		}
	}

	if (inflictor != nullptr && (inflictor->flags5 & MF5_PIERCEARMOR))
	{
		hit.flags |= DAMAGE_SKIPARMOR;
	}
	MeansOfDeath = hit.mod;
	if (target->flags & MF_STEALTH)
	{
		target->alpha = FRACUNIT;
		target->fadedir = -1;
	}
	if (target->flags & MF_SKULLFLY)
	{
		target->velx = target->vely = target->velz = 0;
	}
	return EHitNext::Go;
}

// The amount the target really takes: the skill, the inflictor's and the target's special damage,
// the source's strength and the powers both carry, and the target's damage factors. Massive damage
// passes unscaled unless the target asks otherwise; unstoppable damage passes untouched.
static EHitNext ScaleDamage(FDamageHit &hit)
{
	AActor *target = hit.target, *inflictor = hit.inflictor, *source = hit.source;
	if (!(hit.flags & DAMAGE_UNSTOPPABLE))
	{
		if (target->flags2 & MF2_DORMANT)
		{
			return EndWith(hit, -1);
		}
		if (!hit.massive || (target->flags7 & MF7_LAXTELEFRAGDMG))
		{
			if (target->player != nullptr && hit.damage > 1)
			{
				hit.damage = ScaleByFactor(hit.damage, G_SkillProperty(SKILLP_DamageFactor));
			}
			if (inflictor != nullptr)
			{
				if (inflictor->flags4 & MF4_SPECTRAL)
				{
					if (target->player == nullptr && (target->flags4 & MF4_SPECTRAL) && inflictor->FriendPlayer == 0
						&& !target->IsHostile(inflictor))
					{
						return EndWith(hit, -1);
					}
					if (target->player != nullptr && !deathmatch && inflictor->FriendPlayer != 0)
					{
						return EndWith(hit, -1);
					}
				}
				hit.damage = inflictor->DoSpecialDamage(target, hit.damage, hit.mod);
				if (hit.damage < 0)
				{
					return EndWith(hit, -1);
				}
			}
			const int unprotected = hit.damage;
			if (source != nullptr && hit.damage > 0)
			{
				hit.damage = ScaleByFactor(hit.damage, source->DealtDamageFactor);
				if (hit.damage > 0 && source->Inventory != nullptr)
				{
					source->Inventory->ModifyDamage(hit.damage, hit.mod, hit.damage, false);
				}
			}
			if (hit.damage > 0 && target->Inventory != nullptr && !(hit.flags & DAMAGE_SKIPPROTECTION))
			{
				target->Inventory->ModifyDamage(hit.damage, hit.mod, hit.damage, true);
			}
			if (hit.damage > 0 && !(hit.flags & DAMAGE_UNSCALED))
			{
				hit.damage = ScaleByFactor(hit.damage, target->DamageFactor);
				if (hit.damage > 0)
				{
					FActorInfo *info = target->GetClass()->ActorInfo;
					hit.damage = DamageTypeDefinition::ApplyMobjDamageFactor(hit.damage, hit.mod,
						info != nullptr ? info->DamageFactorTable : nullptr);
				}
			}
			if (hit.damage >= 0)
			{
				hit.damage = target->TakeSpecialDamage(inflictor, source, hit.damage, hit.mod);
			}
			// Protection that swallowed the whole hit leaves only its pain.
			if (hit.damage == 0 && unprotected > 0)
			{
				return PainOnly(hit);
			}
		}
		if (target->flags5 & MF5_NODAMAGE)
		{
			hit.damage = 0;
		}
	}
	if (hit.damage < 0)
	{
		return EndWith(hit, -1);
	}
	return EHitNext::Go;
}

// Whether the hit pushes its target: only an inflictor other than the target pushes, and either
// side may refuse.
static bool HitPushes(const FDamageHit &hit)
{
	const AActor *target = hit.target, *inflictor = hit.inflictor, *source = hit.source;
	return !hit.noThrust && inflictor != nullptr && inflictor != target && !(target->flags & MF_NOCLIP)
		&& !(target->flags7 & MF7_DONTTHRUST) && !(inflictor->flags2 & MF2_NODAMAGETHRUST)
		&& !(hit.flags & DAMAGE_NOPUSH) && !(IsPlayerBody(source) && (source->flags2 & MF2_NODAMAGETHRUST));
}

// Teammates hurt each other by the level's factor.
static EHitNext ShareTeamDamage(FDamageHit &hit)
{
	AActor *target = hit.target, *source = hit.source;
	if (!(hit.flags & DAMAGE_UNSTOPPABLE) && source != nullptr && source != target
		&& (target->player == nullptr || source->player != target->player) && target->IsTeammate(source)
		&& (!hit.massive || (target->flags7 & MF7_LAXTELEFRAGDMG)))
	{
		hit.damage = ClampToInt(float(hit.damage) * level.teamdamage);
		if (hit.damage < 0)
		{
			return EndWith(hit, hit.damage);
		}
		if (hit.damage == 0)
		{
			return PainOnly(hit);
		}
	}
	return EHitNext::Go;
}

// A monster or object takes the hit, less what its armour absorbs.
static EHitNext HurtMonster(FDamageHit &hit)
{
	AActor *target = hit.target;
	if (!(hit.flags & (DAMAGE_SKIPARMOR | DAMAGE_UNSTOPPABLE)) && target->Inventory != nullptr && hit.damage > 0)
	{
		int newdam = hit.damage;
		target->Inventory->AbsorbDamage(hit.damage, hit.mod, newdam);
		hit.damage = newdam;
		if (hit.damage < 1)
		{
			if (hit.fakedPain)
			{
				return EHitNext::PainChance;
			}
			return EndWith(hit, hit.damage);
		}
	}
	target->health -= hit.damage;
	return EHitNext::Go;
}

// What stands between a player and a stoppable hit: invulnerability, god mode and NODAMAGE, which
// leave at most pain; armour; and the healing items used on the player's behalf before a hit
// that would kill.
static EHitNext ShieldPlayer(FDamageHit &hit, AActor *body)
{
	AActor *target = hit.target, *inflictor = hit.inflictor;
	player_t *player = hit.player;
	const uint32_t god = player->cheatFlags & (CF_GODMODE | CF_GODMODE2);
	if ((!hit.massive && ((target->flags2 & MF2_INVULNERABLE) || (player->cheatFlags & CF_GODMODE)))
		|| (player->cheatFlags & CF_GODMODE2) || (body->flags5 & MF5_NODAMAGE))
	{
		if (god || (body->flags5 & MF5_NOPAIN))
		{
			return EndWith(hit, -1);
		}
		if ((body->flags7 & MF7_ALLOWPAIN) || (body->flags5 & MF5_NODAMAGE)
			|| (inflictor != nullptr && (inflictor->flags7 & MF7_CAUSEPAIN)))
		{
			hit.invulPain = true;
			return EHitNext::PainChance;
		}
		return EndWith(hit, -1);
	}
	if (!(hit.flags & DAMAGE_SKIPARMOR) && body->Inventory != nullptr)
	{
		int newdam = hit.damage;
		if (hit.damage > 0)
		{
			body->Inventory->AbsorbDamage(hit.damage, hit.mod, newdam);
		}
		// Armour never lessens massive damage.
		if (!hit.massive || (body->flags7 & MF7_LAXTELEFRAGDMG))
		{
			hit.damage = newdam;
		}
		if (hit.damage < 1)
		{
			if (!(body->flags5 & MF5_NOPAIN) && inflictor != nullptr && (inflictor->flags6 & MF6_FORCEPAIN)
				&& !(inflictor->flags5 & MF5_PAINLESS) && !(body->flags2 & MF2_INVULNERABLE) && !god)
			{
				return EHitNext::Pain;
			}
			return EndWith(hit, hit.damage);
		}
	}
	if (hit.damage >= player->health && !hit.massive && (G_SkillProperty(SKILLP_AutoUseHealth) || deathmatch)
		&& player->morphTimer == 0)
	{
		P_AutoUseHealth(player, hit.damage - player->health + 1);
	}
	return EHitNext::Go;
}

// A player takes the hit: on the player record and the body alike, held at 1 health by buddha
// mode, and remembered for the screen's pain flash and the status bar's face.
static EHitNext HurtPlayer(FDamageHit &hit)
{
	AActor *target = hit.target;
	player_t *player = hit.player = target->player;
	AActor *body = player->mo != nullptr ? player->mo : target;
	// A hurt bot looks all around for whoever hurt it.
	if (player->bot != nullptr)
	{
		player->bot->lookAround = true;
	}
	// The end-level sector lets the player live to reach the exit.
	if (target->Sector != nullptr && (target->Sector->Flags & SECF_ENDLEVEL) && hit.damage >= player->health)
	{
		hit.damage = player->health - 1;
	}
	if (!(hit.flags & DAMAGE_UNSTOPPABLE))
	{
		EHitNext next = ShieldPlayer(hit, body);
		if (next != EHitNext::Go)
		{
			return next;
		}
	}
	player->health -= hit.damage;
	body->health -= hit.damage;
	target->health = body->health;
	if (player->health < 50 && !deathmatch && !(hit.flags & DAMAGE_UNSTOPPABLE))
	{
		P_AutoUseKestelHealth(player);
		body->health = player->health;
	}
	if (player->health <= 0)
	{
		bool buddha = !(hit.flags & DAMAGE_UNSTOPPABLE)
			&& ((player->cheatFlags & CF_BUDDHA2)
				|| (((player->cheatFlags & CF_BUDDHA) || (body->flags7 & MF7_BUDDHA)) && !hit.massive));
		if (buddha && player->playerState != PST_DEAD)
		{
			target->health = body->health = player->health = 1;
		}
		else
		{
			player->health = 0;
		}
	}
	player->lastDamageType = hit.mod;
	player->attacker = hit.source;
	player->damageCount += hit.damage;
	if (player->damageCount > 100)
	{
		player->damageCount = 100;
	}
	if (player == &players[consoleplayer])
	{
		// Force feedback, harder for heavier hits.
		I_Tactile(40, 10, 40 + 2 * MIN(hit.damage, 100));
	}
	return EHitNext::Go;
}

// A source with the drain power heals by half of what it dealt.
static void DrainHealth(FDamageHit &hit)
{
	AActor *target = hit.target, *source = hit.source;
	if (IsPlayerBody(source) && (source->player->cheatFlags & CF_DRAIN) && !(target->flags5 & MF5_DONTDRAIN)
		&& target->player != source->player)
	{
		if (P_GiveBody(source, hit.damage / 2, 0))
		{
			S_Sound(source, 3, "*drainhealth", 1, 1);
		}
	}
}

// A target brought below 1 health dies, unless buddha holds it at 1; a badly hurt one may show its
// wound instead of pain. Anything else goes on to the pain decision.
static EHitNext DieOrWound(FDamageHit &hit)
{
	AActor *target = hit.target, *inflictor = hit.inflictor, *source = hit.source;
	FName mod = hit.mod;
	if (target->health <= 0)
	{
		if ((target->flags7 & MF7_BUDDHA) && !(hit.flags & (DAMAGE_UNSTOPPABLE | DAMAGE_PIERCEBUDDHA)) && !hit.massive
			&& !(inflictor != nullptr && (inflictor->flags7 & MF7_FOILBUDDHA)))
		{
			target->health = 1;
		}
		else
		{
			target->special1 = hit.damage;
			if (inflictor != nullptr && inflictor->DeathType != NAME_None)
			{
				mod = inflictor->DeathType;
			}
			player_t *player = hit.player;
			if (mod != NAME_Fire || player == nullptr || player->morphTimer != 0
				|| !(inflictor != nullptr && (inflictor->flags5 & MF5_SPECIALFIREDAMAGE)
					&& (target->health <= -50 || hit.damage <= 25)))
			{
				target->DamageType = mod;
			}
			// A summoned monster's kills go to its summoner.
			if (source != nullptr && (source->flags5 & MF5_SUMMONEDMONSTER) && IsPlayerBody(source->tracer))
			{
				source = source->tracer;
			}
			target->Die(source, inflictor, hit.flags);
			return EndWith(hit, hit.damage);
		}
	}

	FState *woundstate = target->FindState(NAME_Wound, mod);
	if (woundstate != nullptr && target->health <= target->GetClass()->Meta.GetMetaInt(AMETA_WoundHealth, 6))
	{
		target->SetState(woundstate);
		return EndWith(hit, hit.damage);
	}
	return EHitNext::PainChance;
}

// The pain decision: whether this hit sends the target into pain, by its pain chance for the
// damage type, or always when the inflictor forces it.
static EHitNext RollPain(FDamageHit &hit)
{
	AActor *target = hit.target, *inflictor = hit.inflictor;
	if ((target->flags5 & MF5_NOPAIN) || (inflictor != nullptr && (inflictor->flags5 & MF5_PAINLESS))
		|| (target->flags & MF_SKULLFLY) || (target->player == nullptr && G_SkillProperty(SKILLP_NoPain)))
	{
		return EHitNext::Go;
	}
	int painchance = target->PainChance;
	if (target->GetClass()->ActorInfo != nullptr && target->GetClass()->ActorInfo->PainChanceTable != nullptr)
	{
		int *chance = target->GetClass()->ActorInfo->PainChanceTable->CheckKey(hit.mod);
		if (chance != nullptr)
		{
			painchance = *chance;
		}
	}
	if ((hit.damage >= target->PainThreshold && pr_damagemobj() < painchance)
		|| (inflictor != nullptr && (inflictor->flags6 & MF6_FORCEPAIN)))
	{
		return EHitNext::Pain;
	}
	return EHitNext::Go;
}

// The pain state for the damage type. Electricity mostly only flashes the target; poison gas may
// make a monster howl.
static void EnterPain(FDamageHit &hit)
{
	AActor *target = hit.target, *inflictor = hit.inflictor;
	if (hit.mod == NAME_Electric)
	{
		if (pr_lightning() < 96)
		{
			hit.justHit = true;
			FState *painstate = target->FindState(NAME_Pain, hit.mod);
			if (painstate != nullptr)
			{
				target->SetState(painstate);
			}
		}
		else
		{
			// Only a flash until the next state.
			target->renderflags |= RF_STATEBRIGHT;
			if ((target->flags3 & MF3_ISMONSTER) && pr_lightning() < 128)
			{
				target->Howl();
			}
		}
	}
	else
	{
		hit.justHit = true;
		FName paintype = (inflictor != nullptr && inflictor->PainType != NAME_None) ? FName(inflictor->PainType) : hit.mod;
		FState *painstate = target->FindState(NAME_Pain, paintype);
		if (painstate != nullptr)
		{
			target->SetState(painstate);
		}
		if (hit.mod == NAME_PoisonCloud && (target->flags3 & MF3_ISMONSTER) && pr_poison() < 128)
		{
			target->Howl();
		}
	}
}

// The hurt target turns on whoever hurt it, unless it may not switch; one just sent into pain
// fights back at once.
static void React(FDamageHit &hit)
{
	AActor *target = hit.target, *source = hit.source;
	target->reactiontime = 0;
	if (source != nullptr)
	{
		if (source == target->target)
		{
			target->targetlock = 100;
			if (target->state == target->SpawnState && target->SeeState != nullptr)
			{
				target->SetState(target->SeeState);
			}
		}
		else if (target->OkayToSwitchTarget(source))
		{
			AActor *prev = target->previousTarget;
			if (prev == nullptr || (!IsPlayerBody(prev) && target->TIDtoHate == 0) || prev->health <= 0)
			{
				target->previousTarget = target->target;
			}
			target->target = source;
			target->targetlock = 100;
			if (target->state == target->SpawnState && target->SeeState != nullptr)
			{
				target->SetState(target->SeeState);
			}
		}
	}
	if (hit.justHit && !(target->ObjectFlags & OF_EuthanizeMe)
		&& (target->target == source || target->target == nullptr || !target->IsFriend(target->target)))
	{
		target->flags |= MF_JUSTHIT;
	}
}

int P_DamageMobj(AActor *target, AActor *inflictor, AActor *source, int damage, FName mod, int flags)
{
	FDamageHit hit(target, inflictor, source, damage, mod, flags);
	EHitNext next = AdmitHit(hit);
	if (next == EHitNext::Go)
	{
		next = ScaleDamage(hit);
	}
	if (next == EHitNext::Go)
	{
		if (HitPushes(hit))
		{
			DamageThrust(target, inflictor, source, hit.damage, mod, hit.flags);
		}
		next = ShareTeamDamage(hit);
	}
	if (next == EHitNext::Go)
	{
		next = target->player == nullptr ? HurtMonster(hit) : HurtPlayer(hit);
	}
	if (next == EHitNext::Go)
	{
		target->LastDamageType = mod;
		DrainHealth(hit);
		next = DieOrWound(hit);
	}
	if (next == EHitNext::Done)
	{
		return hit.result;
	}
	if (next == EHitNext::PainChance)
	{
		next = RollPain(hit);
	}
	if (next == EHitNext::Pain)
	{
		EnterPain(hit);
		// A pain state that removed the target leaves nothing to react.
		if (target->ObjectFlags & OF_EuthanizeMe)
		{
			return hit.Dealt();
		}
	}
	React(hit);
	return hit.Dealt();
}

//
// Healing, poison and automatic health use
//

CVAR(Bool, sv_disableautohealth, false, CVF_ARCHIVE | CVF_SERVERINFO);

// The most a living actor may be healed to: a body's class maximum, else its spawn health.
static int MaxHealthOf(AActor *actor)
{
	if (actor->player != nullptr && actor->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		int max = static_cast<APlayerPawn *>(actor)->MaxHealth;
		return max > 0 ? max : 100;
	}
	return actor->SpawnHealth();
}

bool P_GiveBody(AActor *actor, int num, int max)
{
	if (actor == nullptr || actor->health <= 0
		|| (actor->player != nullptr && actor->player->playerState == PST_DEAD))
	{
		return false;
	}
	num = clamp(num, -65536, 65536);
	player_t *player = actor->player;
	if (player != nullptr && player->mo == actor)
	{
		if (max <= 0)
		{
			max = MaxHealthOf(actor) + actor->stamina;
			// A morphed player heals by the morph's rules: a small body, unless the style
			// asks for the full one.
			if (player->morphTimer != 0)
			{
				int style = player->morphStyle;
				if (!(style & 2))
				{
					max = (style & 1) ? 30 + actor->stamina : 30;
				}
				else if (!(style & 1))
				{
					max = MaxHealthOf(actor);
				}
			}
		}
		if (num < 0)
		{
			int64_t percent = int64_t(max) * -int64_t(num) / 100;
			if (percent <= player->health)
			{
				return false;
			}
			player->health = int(percent < INT32_MAX ? percent : INT32_MAX);
		}
		else if (num > 0)
		{
			if (player->health >= max)
			{
				return false;
			}
			// The skill's health factor, but every pickup heals at least one point.
			// A skill without a factor (0) heals by the full amount, not by one point.
			int factor = G_SkillProperty(SKILLP_HealthFactor);
			if (factor <= 0)
			{
				factor = FRACUNIT;
			}
			int64_t add = (int64_t(num) * factor) >> 16;
			if (add < 1)
			{
				add = 1;
			}
			int64_t health = int64_t(player->health) + add;
			player->health = int(health > max ? max : health);
		}
		else
		{
			return false;
		}
		actor->health = player->health;
		return true;
	}

	// Other actors heal up to their spawn health, whatever maximum was asked.
	max = actor->SpawnHealth();
	if (num < 0)
	{
		int64_t percent = int64_t(max) * -int64_t(num) / 100;
		if (percent <= actor->health)
		{
			return false;
		}
		actor->health = int(percent < INT32_MAX ? percent : INT32_MAX);
		return true;
	}
	if (num > 0 && actor->health < max)
	{
		int64_t health = int64_t(actor->health) + num;
		actor->health = int(health > max ? max : health);
		return true;
	}
	return false;
}

void P_PoisonMobj(AActor *target, AActor *inflictor, AActor *source, int damage, int duration, int period,
	FName type)
{
	if (target == nullptr)
	{
		return;
	}
	if (!(inflictor != nullptr && (inflictor->flags6 & MF6_POISONALWAYS)) && (target->flags2 & MF2_INVULNERABLE)
		&& (target->player != nullptr || inflictor == nullptr || !(inflictor->flags3 & MF3_FOILINVUL)))
	{
		return;
	}
	target->PoisonSource = source;
	target->SufferedPoisonType = type;
	// 0 is the default of once a second; a negative period means the same.
	target->SufferedPoisonPeriod = period > 0 ? period : 0;
	if (inflictor != nullptr && (inflictor->flags6 & MF6_ADDITIVEPOISONDAMAGE))
	{
		target->SufferedPoisonDamage += damage;
	}
	else
	{
		target->SufferedPoisonDamage = damage;
	}
	if (inflictor != nullptr && (inflictor->flags6 & MF6_ADDITIVEPOISONDURATION))
	{
		target->SufferedPoisonDuration += duration;
	}
	else
	{
		target->SufferedPoisonDuration = duration;
	}
}

bool P_PoisonPlayer(player_t *player, AActor *inflictor, AActor *source, int poison)
{
	if (player == nullptr || (player->cheatFlags & (CF_GODMODE | CF_GODMODE2))
		|| (player->mo != nullptr && (player->mo->flags2 & MF2_INVULNERABLE)))
	{
		return false;
	}
	if (source != nullptr && source != player->mo && player->mo != nullptr && player->mo->IsTeammate(source))
	{
		poison = ClampToInt(float(poison) * level.teamdamage);
	}
	if (poison > 0)
	{
		player->poisonCount = poison > 100 - player->poisonCount ? 100 : player->poisonCount + poison;
		player->poisoner = source;
		if (inflictor == nullptr)
		{
			player->poisonType = player->poisonPainType = NAME_None;
		}
		else
		{
			player->poisonType = inflictor->DamageType;
			player->poisonPainType = inflictor->PainType != NAME_None ? FName(inflictor->PainType) : FName(inflictor->DamageType);
		}
		if (player->poisonCount > 100)
		{
			player->poisonCount = 100;
		}
	}
	return true;
}

void P_PoisonDamage(player_t *player, AActor *source, int damage, bool playPainState)
{
	AActor *target = player != nullptr ? player->mo : nullptr;
	if (target == nullptr || target->health <= 0)
	{
		return;
	}
	const bool massive = damage >= TELEFRAG_DAMAGE;
	if ((!massive && ((target->flags2 & MF2_INVULNERABLE) || (player->cheatFlags & CF_GODMODE)))
		|| (player->cheatFlags & CF_GODMODE2))
	{
		return;
	}
	damage = ScaleByFactor(damage, G_SkillProperty(SKILLP_DamageFactor));
	if (target->Inventory != nullptr)
	{
		target->Inventory->ModifyDamage(damage, player->poisonType, damage, true);
	}
	damage = ScaleByFactor(damage, target->DamageFactor);
	if (damage > 0)
	{
		FActorInfo *info = target->GetClass()->ActorInfo;
		damage = DamageTypeDefinition::ApplyMobjDamageFactor(damage, player->poisonType,
			info != nullptr ? info->DamageFactorTable : nullptr);
	}
	if (damage <= 0)
	{
		return;
	}
	if (damage >= player->health && (G_SkillProperty(SKILLP_AutoUseHealth) || deathmatch) && player->morphTimer == 0)
	{
		P_AutoUseHealth(player, damage - player->health + 1);
	}
	player->health -= damage;
	if (player->health < 50 && !deathmatch)
	{
		P_AutoUseKestelHealth(player);
	}
	if (player->health < 0)
	{
		player->health = 0;
	}
	player->attacker = source;
	target->health -= damage;
	if (target->health <= 0)
	{
		if ((player->cheatFlags & CF_BUDDHA2)
			|| (((player->cheatFlags & CF_BUDDHA) || (target->flags7 & MF7_BUDDHA)) && !massive))
		{
			target->health = player->health = 1;
		}
		else
		{
			target->special1 = damage;
			if (player->morphTimer == 0)
			{
				target->DamageType = player->poisonType;
			}
			target->Die(source, source);
			return;
		}
	}
	if (playPainState && level.time % 64 == 0)
	{
		FState *painstate = target->FindState(NAME_Pain, player->poisonPainType);
		if (painstate != nullptr)
		{
			target->SetState(painstate);
		}
	}
}

// The worth of a list of healing items in points.
static int64_t HealthWorth(const TArray<AInventory *> &items)
{
	int64_t worth = 0;
	for (unsigned i = 0; i < items.Size(); i++)
	{
		worth += int64_t(items[i]->Amount) * items[i]->health;
	}
	return worth;
}

// The item that heals the most (the first of equal ones) and its points; -1 when none heals
// anything.
static int BestHealthItem(const TArray<AInventory *> &items, int &best)
{
	int index = -1;
	best = 0;
	for (unsigned i = 0; i < items.Size(); i++)
	{
		if (items[i]->health > best)
		{
			index = int(i);
			best = items[i]->health;
		}
	}
	return index;
}

// Uses the items that heal the most first until saveHealth points are covered; returns the points
// healed. Items that heal nothing are never picked, so the list always ends.
static int UseHealthItems(TArray<AInventory *> &items, int &saveHealth)
{
	int saved = 0;
	while (items.Size() > 0 && saveHealth > 0)
	{
		int best;
		int index = BestHealthItem(items, best);
		if (index < 0)
		{
			break;
		}
		assert(best > 0);
		int64_t count = (int64_t(saveHealth) + best - 1) / best;
		for (int64_t c = 0; c < count; c++)
		{
			saved += best;
			saveHealth -= best;
			if (--items[index]->Amount == 0)
			{
				items[index]->DepleteOrDestroy();
				items.Delete(index);
				break;
			}
		}
	}
	return saved;
}

// The body's healing items with something left of the given automatic-use kind.
static void CollectHealthItems(AActor *body, int kind, TArray<AInventory *> &items)
{
	for (AInventory *item = body->Inventory; item != nullptr; item = item->Inventory)
	{
		if (item->Amount > 0 && item->IsKindOf(RUNTIME_CLASS(AHealthPickup))
			&& static_cast<AHealthPickup *>(item)->AutoUse == kind)
		{
			items.Push(item);
		}
	}
}

void P_AutoUseHealth(player_t *player, int saveHealth)
{
	if (player == nullptr || player->mo == nullptr)
	{
		return;
	}
	TArray<AInventory *> normal, large;
	CollectHealthItems(player->mo, 1, normal);
	CollectHealthItems(player->mo, 2, large);
	int64_t normalWorth = HealthWorth(normal), largeWorth = HealthWorth(large);
	bool skilluse = !!G_SkillProperty(SKILLP_AutoUseHealth);

	if (skilluse && normalWorth >= saveHealth)
	{
		player->health += UseHealthItems(normal, saveHealth);
	}
	else if (largeWorth < saveHealth)
	{
		if (skilluse && normalWorth + largeWorth >= saveHealth)
		{
			player->health += UseHealthItems(normal, saveHealth);
			if (saveHealth > 0)
			{
				player->health += UseHealthItems(large, saveHealth);
			}
		}
	}
	else
	{
		player->health += UseHealthItems(large, saveHealth);
	}
	player->mo->health = player->health;
}

void P_AutoUseKestelHealth(player_t *player)
{
	if (player == nullptr || player->mo == nullptr)
	{
		return;
	}
	TArray<AInventory *> items;
	CollectHealthItems(player->mo, 3, items);
	if (sv_disableautohealth)
	{
		return;
	}
	while (items.Size() > 0)
	{
		int best;
		int index = BestHealthItem(items, best);
		if (index < 0)
		{
			return;
		}
		while (player->health < 50)
		{
			if (!player->mo->UseInventory(items[index]))
			{
				break;
			}
		}
		if (player->health >= 50)
		{
			return;
		}
		items.Delete(index);
	}
}

bool AActor::OkayToSwitchTarget(AActor *other)
{
	if (other == this || (other->flags7 & MF7_NEVERTARGET) || !(other->flags & MF_SHOOTABLE))
	{
		return false;
	}
	if ((flags4 & MF4_NOTARGETSWITCH) && target != nullptr)
	{
		return false;
	}
	const bool hatedByMe = TIDtoHate != 0 && other->tid == TIDtoHate;
	if ((master != nullptr && other->GetClass() == master->GetClass())
		|| (other->master != nullptr && GetClass() == other->master->GetClass()))
	{
		if (!IsHostile(other) && !hatedByMe && other->TIDtoHate == TIDtoHate)
		{
			return false;
		}
	}
	if ((other->flags3 & MF3_NOTARGET) && !hatedByMe && !IsHostile(other))
	{
		return false;
	}
	if (targetlock != 0 && !(flags4 & MF4_QUICKTORETALIATE))
	{
		return false;
	}
	if (IsFriend(other))
	{
		return false;
	}
	int infight = (flags5 & MF5_NOINFIGHTING) ? -1 : G_SkillProperty(SKILLP_Infight);
	if (infight < 0 && !IsPlayerBody(other) && !IsHostile(other))
	{
		return false;
	}
	if (TIDtoHate != 0 && TIDtoHate == other->TIDtoHate)
	{
		return false;
	}
	// The thing-hate special's hate-only-the-thing-id bit.
	if (IsPlayerBody(other) && (flags4 & MF4_HATEIGNOREPLAYERS))
	{
		return false;
	}
	if (target != nullptr && target->health > 0 && TIDtoHate != 0 && target->tid == TIDtoHate && pr_switcher() < 128
		&& P_CheckSight(this, target))
	{
		return false;
	}
	return true;
}

EXTERN_CVAR(Int, dmflags2);

// The massacre cheat's number in the cheat net command.
enum { CHT_MASSACRE = 19 };

// Suicide, massacre and class kills go through the network so every node runs them.
CCMD(kill)
{
	if (argv.argc() > 1)
	{
		if (CheckCheatmode())
		{
			return;
		}
		if (!strcasecmp(argv[1], "monsters"))
		{
			if (CheckCheatmode())
			{
				return;
			}
			Net_WriteByte(DEM_CHEAT);
			Net_WriteByte(CHT_MASSACRE);
		}
		else
		{
			Net_WriteByte(DEM_KILLBYCLASS);
			Net_WriteString(argv[1]);
		}
	}
	else
	{
		if (dmflags2 & DF2_NOSUICIDE)
		{
			return;
		}
		Net_WriteByte(DEM_KILLSELF);
	}
	C_HideConsole();
}

CCMD(remove)
{
	if (argv.argc() != 2)
	{
		Printf("Usage: remove <actor class name>\n");
		return;
	}
	if (CheckCheatmode())
	{
		return;
	}
	Net_WriteByte(DEM_REMOVEBYCLASS);
	Net_WriteString(argv[1]);
	C_HideConsole();
}

//
// Death and obituaries
//

CVAR(Bool, cl_showsprees, true, CVF_ARCHIVE);
CVAR(Bool, cl_showmultikills, true, CVF_ARCHIVE);
CVAR(Bool, sv_insanegibs, false, CVF_ARCHIVE);
CVAR(Bool, show_obituaries, true, CVF_ARCHIVE);
EXTERN_CVAR(Int, fraglimit);

// Text colours of the kill messages (escape letters j and g).
enum { KILLMSG_SPREECOLOR = 9, KILLMSG_MULTICOLOR = 6 };

static constexpr uint32_t MessageId(char a, char b, char c, char d)
{
	return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) | (uint32_t(uint8_t(d)) << 24);
}

// Expands a message into an FString, so no name is ever cut or overflows a buffer.
static FString ExpandSexMessage(const char *format, int gender, const char *victim, const char *killer)
{
	static const char *const subject[3] = { "he", "she", "it" };
	static const char *const object[3] = { "him", "her", "it" };
	static const char *const possessive[3] = { "his", "her", "its" };
	if (gender < 0 || gender > 2)
	{
		gender = 2;
	}
	FString out;
	for (const char *p = format; *p != '\0'; p++)
	{
		if (*p != '%')
		{
			out += *p;
			continue;
		}
		const char *sub = nullptr;
		switch (p[1])
		{
		case 'o': sub = victim; break;
		case 'k': sub = killer; break;
		case 'g': sub = subject[gender]; break;
		case 'h': sub = object[gender]; break;
		case 'p': sub = possessive[gender]; break;
		}
		if (sub != nullptr)
		{
			out += sub;
			p++;
		}
		else
		{
			// Any other character after % is copied as it stands; a % at the end stays.
			out += '%';
		}
	}
	return out;
}

char *SexMessage(const char *format, char *buffer, size_t size, int gender, const char *victim, const char *killer)
{
	if (buffer == nullptr || size == 0)
	{
		return buffer;
	}
	FString text = ExpandSexMessage(format != nullptr ? format : "", gender, victim != nullptr ? victim : "",
		killer != nullptr ? killer : "");
	size_t len = text.Len() < size - 1 ? text.Len() : size - 1;
	memcpy(buffer, text.GetChars(), len);
	buffer[len] = '\0';
	return buffer;
}

static void ShowKillMessage(const char *key, player_t *victim, player_t *killer, float y, int color, uint32_t id)
{
	FString text = ExpandSexMessage(GStrings(key), victim->userinfo.GetGender(), victim->userinfo.GetName(),
		killer->userinfo.GetName());
	ST_AttachFadeMessage(text.GetChars(), 1.5f, y, color, id);
}

// Kills, frags, sprees and multi-kills of a player's kill.
static void ScorePlayerKill(AActor *self, AActor *source)
{
	player_t *killer = source->player;
	player_t *victim = self->player;
	if (self->CountsAsKill())
	{
		killer->killCount++;
	}
	if (victim == nullptr || level.maptime == 0)
	{
		return;
	}
	killer->frags[victim - players]++;
	if (victim == killer)
	{
		victim->fragCount--;
		if (deathmatch && victim->spreeCount >= 5 && cl_showsprees)
		{
			ShowKillMessage("SPREEKILLSELF", victim, victim, 0.2f, KILLMSG_SPREECOLOR, MessageId('K', 'S', 'P', 'R'));
		}
	}
	else
	{
		if (deathmatch && (dmflags2 & DF2_YES_LOSEFRAG))
		{
			victim->fragCount--;
		}
		if (!self->IsTeammate(source))
		{
			killer->fragCount++;
			killer->spreeCount++;
		}
		else
		{
			killer->fragCount--;
		}
		if (killer->morphTimer != 0)
		{
			const PClass *power = PClass::FindClass("PowerWeaponLevel2");
			if (power != nullptr)
			{
				source->GiveInventoryType(power);
			}
		}
		if (deathmatch && cl_showsprees)
		{
			const char *spree = nullptr;
			switch (killer->spreeCount)
			{
			case 5: spree = "SPREE5"; break;
			case 10: spree = "SPREE10"; break;
			case 15: spree = "SPREE15"; break;
			case 20: spree = "SPREE20"; break;
			case 25: spree = "SPREE25"; break;
			}
			if (spree == nullptr)
			{
				if (victim->spreeCount >= 5 && !AnnounceSpreeLoss(self))
				{
					ShowKillMessage("SPREEOVER", victim, killer, 0.2f, KILLMSG_SPREECOLOR, MessageId('K', 'S', 'P', 'R'));
				}
			}
			else if (!AnnounceSpree(source))
			{
				ShowKillMessage(spree, victim, killer, 0.2f, KILLMSG_SPREECOLOR, MessageId('K', 'S', 'P', 'R'));
			}
		}
	}
	if (victim != killer)
	{
		killer->multiKillCount++;
		if (killer->lastKillTime > 0)
		{
			if (killer->lastKillTime < level.time - 3 * TICRATE)
			{
				killer->multiKillCount = 1;
			}
			if (deathmatch && source->CheckLocalView(consoleplayer) && cl_showmultikills)
			{
				const char *multi = nullptr;
				switch (killer->multiKillCount)
				{
				case 1: break;
				case 2: multi = "MULTI2"; break;
				case 3: multi = "MULTI3"; break;
				case 4: multi = "MULTI4"; break;
				default: multi = "MULTI5"; break;
				}
				if (multi != nullptr && !AnnounceMultikill(source))
				{
					ShowKillMessage(multi, victim, killer, 0.8f, KILLMSG_MULTICOLOR, MessageId('M', 'K', 'I', 'L'));
				}
			}
		}
		killer->lastKillTime = level.time;
	}
	if (deathmatch && fraglimit != 0 && fraglimit <= D_GetFragCount(int(killer - players)))
	{
		Printf("%s\n", GStrings("TXT_FRAGLIMIT"));
		G_ExitLevel(0, false);
	}
}

void AActor::Die(AActor *source, AActor *inflictor, int dmgflags)
{
	bool gibbed = health < GibHealth();

	AActor *realthis = nullptr;
	int realstyle = 0, realhealth = 0;
	if (P_MorphedDeath(this, &realthis, &realstyle, &realhealth))
	{
		if (!(realstyle & MORPH_UNDOBYDEATHSAVES) && realthis != nullptr)
		{
			if (gibbed && realthis->health >= realthis->GibHealth())
			{
				realthis->health = realthis->GibHealth() - 1;
			}
			realthis->Die(source, inflictor, dmgflags);
		}
		return;
	}

	effects &= ~FX_RESPAWNSHIMMER;
	if (debugfile != nullptr && player != nullptr)
	{
		int pnum = int(player - players);
		fprintf(debugfile, "died (%d) on tic %d (%s)\n", pnum, gametic,
			(player->cheatFlags & CF_PREDICTING) ? "predicting" : "real");
	}

	for (AInventory *item = Inventory; item != nullptr;)
	{
		AInventory *next = item->Inventory;
		item->OwnerDied();
		item = next;
	}

	if (flags & MF_MISSILE)
	{
		P_ExplodeMissile(this, nullptr, nullptr);
		return;
	}
	if (source != nullptr)
	{
		target = source;
	}

	flags &= ~(MF_SHOOTABLE | MF_FLOAT | MF_SKULLFLY);
	if (!(flags4 & MF4_DONTFALL))
	{
		flags &= ~MF_NOGRAVITY;
	}
	flags |= MF_DROPOFF;
	if (((flags3 & MF3_ISMONSTER) || FindState(NAME_Raise) != nullptr || IsKindOf(RUNTIME_CLASS(APlayerPawn)))
		&& !(flags6 & MF6_DONTCORPSE))
	{
		flags |= MF_CORPSE;
	}
	flags6 |= MF6_KILLED;

	fixed_t deathheight = 0;
	if (DamageType == NAME_Fire)
	{
		deathheight = GetClass()->Meta.GetMetaFixed(AMETA_BurnHeight);
	}
	if (deathheight == 0)
	{
		deathheight = GetClass()->Meta.GetMetaFixed(AMETA_DeathHeight);
	}
	height = deathheight == 0 ? height >> 2 : deathheight < 0 ? 0 : deathheight;

	if (special != 0 && !(activationFlags & THINGSPEC_NoDeathSpecial)
		&& !((flags & MF_SPECIAL) && !(flags3 & MF3_ISMONSTER)))
	{
		P_ActivateThingSpecial(this, source, true);
	}

	if (CountsAsKill())
	{
		level.killed_monsters++;
	}
	if (IsPlayerBody(source))
	{
		ScorePlayerKill(this, source);
	}
	else if (!multiplayer && CountsAsKill())
	{
		players[0].killCount++;
	}

	if (player != nullptr)
	{
		ClientObituary(this, inflictor, source, dmgflags);
		P_StartTypedScripts(3, this, true);
		player->respawnTime = level.time + TICRATE;
		if (bglobal.botCount > 0)
		{
			if (player->bot != nullptr)
			{
				player->bot->respawnDelay = (pr_botrespawn() % 15) + ((bglobal.botCount - 1) * 2) + 36;
			}
			for (int i = 0; i < MAXPLAYERS; ++i)
			{
				DBot *bot = players[i].bot;
				if (bot != nullptr && bot->enemy == this)
				{
					if (bot->goal == bot->enemy)
					{
						bot->goal = nullptr;
					}
					bot->enemy = nullptr;
				}
			}
			player->spreeCount = 0;
			player->multiKillCount = 0;
		}
		if (source == nullptr)
		{
			player->frags[player - players]++;
			player->fragCount--;
		}
		flags &= ~MF_SOLID;
		player->playerState = PST_DEAD;
		P_DropWeapon(player);
		if (this == players[consoleplayer].camera && automapactive)
		{
			AM_Stop();
		}
		player->extraLight = 0;
	}

	if (flags & MF_HIDDENBYMORPH)
	{
		Destroy();
		return;
	}

	bool extremelydead = (gibbed || (inflictor != nullptr && (inflictor->flags4 & MF4_EXTREMEDEATH)))
		&& !(inflictor != nullptr && (inflictor->flags4 & MF4_NOEXTREMEDEATH));
	if (DamageType == NAME_Extreme)
	{
		extremelydead = true;
		DamageType = NAME_None;
	}
	FState *diestate = nullptr;
	if (DamageType != NAME_None)
	{
		if (sv_insanegibs)
		{
			extremelydead = true;
		}
		if (extremelydead)
		{
			FName labels[] = { NAME_Death, NAME_Extreme, FName(DamageType) };
			diestate = FindState(3, labels, true);
		}
		if (diestate == nullptr)
		{
			diestate = FindState(NAME_Death, DamageType, true);
			if (diestate != nullptr)
			{
				extremelydead = false;
			}
		}
		if (diestate == nullptr && DamageType == NAME_Ice && !tkr.NoAutofreeze && !(flags4 & MF4_NOICEDEATH)
			&& (player != nullptr || (flags3 & MF3_ISMONSTER)))
		{
			diestate = FindState(NAME_GenericFreezeDeath);
			extremelydead = false;
		}
	}
	if (diestate == nullptr)
	{
		if (DamageType != NAME_Massacre)
		{
			DamageType = NAME_None;
		}
		if (extremelydead)
		{
			diestate = FindState(NAME_Death, NAME_Extreme, true);
		}
		if (diestate == nullptr)
		{
			extremelydead = false;
			diestate = FindState(NAME_Death);
		}
	}

	if (extremelydead)
	{
		if (player == nullptr)
		{
			int gib = GibHealth();
			if (health >= gib)
			{
				health = gib - 1;
			}
		}
		else
		{
			player->cheatFlags |= CF_EXTREMELYDEAD;
		}
	}

	if (diestate == nullptr)
	{
		Destroy();
		return;
	}
	if (SetState(diestate) && tics > 1)
	{
		tics -= pr_killmobj() & 3;
		if (tics < 1)
		{
			tics = 1;
		}
	}
}

// A class's obituary text, a "$" text through the language table; null without one.
static const char *ObituaryOf(const PClass *cls, uint32_t key)
{
	const char *text = cls->Meta.GetMetaString(key);
	if (text == nullptr || *text == '\0')
	{
		return nullptr;
	}
	return text;
}

void ClientObituary(AActor *self, AActor *inflictor, AActor *attacker, int dmgflags)
{
	if (self->player == nullptr || self->player->mo != self || !show_obituaries)
	{
		return;
	}
	int gender = self->player->userinfo.GetGender();
	const bool voodoo = inflictor != nullptr && inflictor->player != nullptr && inflictor->player->mo != inflictor;
	if (voodoo)
	{
		MeansOfDeath = NAME_None;
	}
	FName mod = MeansOfDeath;

	if (attacker == nullptr || attacker->player != nullptr)
	{
		if (mod == NAME_Telefrag ? AnnounceTelefrag(attacker, self) : AnnounceKill(attacker, self))
		{
			return;
		}
	}

	const char *message = nullptr;
	switch (mod)
	{
	case NAME_Crush: message = "$OB_CRUSH"; break;
	case NAME_Fire: if (attacker == nullptr) message = "$OB_LAVA"; break;
	case NAME_Drowning: message = "$OB_WATER"; break;
	case NAME_Slime: message = "$OB_SLIME"; break;
	case NAME_Falling: message = "$OB_FALLING"; break;
	case NAME_Suicide: message = "$OB_SUICIDE"; break;
	case NAME_Exit: message = "$OB_EXIT"; break;
	default: break;
	}
	if (voodoo)
	{
		message = "$OB_VOODOO";
	}

	FString friendly;
	if (attacker != nullptr && message == nullptr)
	{
		if (attacker == self)
		{
			message = "$OB_KILLEDSELF";
		}
		else if (attacker->player == nullptr)
		{
			if (mod == NAME_Telefrag)
			{
				message = "$OB_MONTELEFRAG";
			}
			else
			{
				if (mod == NAME_Melee)
				{
					message = ObituaryOf(attacker->GetClass(), AMETA_HitObituary);
				}
				if (message == nullptr)
				{
					message = ObituaryOf(attacker->GetClass(), AMETA_Obituary);
				}
			}
		}
	}

	if (message == nullptr && attacker != nullptr && attacker->player != nullptr)
	{
		if (self->player != attacker->player && self->IsTeammate(attacker))
		{
			// The killer takes the victim's place for names and gender.
			self = attacker;
			gender = self->player->userinfo.GetGender();
			friendly.Format("$OB_FRIENDLY%c", '1' + (pr_obituary() & 3));
			message = friendly.GetChars();
		}
		else
		{
			if (mod == NAME_Telefrag)
			{
				message = "$OB_MPTELEFRAG";
			}
			if (message == nullptr && inflictor != nullptr)
			{
				message = ObituaryOf(inflictor->GetClass(), AMETA_Obituary);
			}
			if (message == nullptr && (dmgflags & DAMAGE_FROMWEAPON) && attacker->player->heldWeapon != nullptr)
			{
				message = ObituaryOf(attacker->player->heldWeapon->GetClass(), AMETA_Obituary);
			}
			if (message == nullptr)
			{
				if (mod == NAME_Railgun)
				{
					message = "$OB_RAILGUN";
				}
				else if (mod == NAME_BFGSplash)
				{
					message = "$OB_MPBFG_SPLASH";
				}
			}
			if (message == nullptr)
			{
				message = ObituaryOf(attacker->GetClass(), AMETA_Obituary);
			}
		}
	}
	else
	{
		attacker = self;
	}

	if (message != nullptr && *message == '$')
	{
		message = GStrings(message + 1);
	}
	if (message == nullptr)
	{
		message = GStrings("OB_DEFAULT");
	}
	if (*message != '\0')
	{
		const char *killer = attacker->player != nullptr ? attacker->player->userinfo.GetName() : self->player->userinfo.GetName();
		FString text = ExpandSexMessage(message, gender, self->player->userinfo.GetName(), killer);
		Printf(PRINT_MEDIUM, "%s\n", text.GetChars());
	}
}

void P_TouchSpecialThing(AActor *special, AActor *toucher)
{
	fixed_t delta = special->z - toucher->z;
	fixed_t below = -special->height < -32 * FRACUNIT ? -special->height : -32 * FRACUNIT;
	if (delta > toucher->height || delta < below)
	{
		return;
	}
	if (toucher->health <= 0)
	{
		return;
	}
	// A bot that reaches the item it walked to looks for something else.
	if (toucher->player != nullptr && toucher->player->bot != nullptr && special == toucher->player->bot->goal)
	{
		toucher->player->bot->lastGoal = special;
		toucher->player->bot->goal = nullptr;
	}
	special->Touch(toucher);
}
