// The monster actions: looking, wandering, the chase core and its front ends, raising corpses,
// facing and the monster rail.

#include <math.h>
#include <stdlib.h>

#include "p_enemy.h"

#include "c_cvars.h"
#include "compatibility.h"
#include "d_net.h"
#include "d_player.h"
#include "gamedef.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "m_bbox.h"
#include "m_fixed.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "textures.h"
#include "p_hitscan.h"
#include "p_3dfloors.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_sight.h"
#include "r_translate.h"
#include "r_defs.h"
#include "r_main.h"
#include "s_sound.h"
#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"
#include "actor.h"
#include "dobject.h"
#include "dobjtype.h"
#include "renderstyle.h"
#include "tables.h"
#include "tarray.h"
#include "tflags.h"

// Runs the per-tic decisions of monsters. The look actions turn a noise or a sighting into a
// target and move the actor to its see state. The chase core then checks that target, works
// through patrol goals, attacks or walks, and falls back to looking, wandering or idling when the
// target is gone. Corpse raising can take the place of a chase call, and the facing code turns the
// actor for attacks. The steps share state through the actor's own fields, chiefly target, goal,
// threshold, reactiontime and the step counters, and MF_CHASING marks a running chase so that it
// is not entered twice.
EXTERN_CVAR(Bool, nomonsterinterpolation);

extern FRandom pr_newchasedir;
extern FRandom pr_look2;

static FRandom pr_chase("Chase");
static FRandom pr_scaredycat("Anubis");
static FRandom pr_facetarget("FaceTarget");
static FRandom pr_railface("RailFace");

static const int ThingSetGoal = 229;

// A SeeSound of zero means there is nothing to play. ATTN_NONE makes the sound carry across the
// whole level, ATTN_NORM lets it fade with distance.
static void PlaySeeSound(AActor *actor, bool fullvolume)
{
	if (int(actor->SeeSound) != 0)
	{
		S_Sound(actor, CHAN_VOICE, int(actor->SeeSound), 1.f, fullvolume ? ATTN_NONE : ATTN_NORM);
	}
}

// Turns the actor 45 degrees toward its walking direction, from the nearest lower multiple.
static void TurnTowardMovedir(AActor *actor)
{
	if (actor->movedir < DIR_NONE)
	{
		// Keeps the top three bits, so the angle becomes a multiple of 45 degrees: 100 becomes 90.
		// With movedir east the difference is then +90 and the actor turns down to 45.
		actor->angle &= angle_t(7u << 29);
		// The signed difference picks the shorter way round. An exact half turn comes out as the
		// most negative int, so the actor then turns by adding 45 degrees.
		int delta = int(actor->angle - angle_t(actor->movedir << 29));
		if (delta > 0)
		{
			actor->angle -= ANGLE_45;
		}
		else if (delta < 0)
		{
			actor->angle += ANGLE_45;
		}
	}
}

//==========================================================================
//
// Looking
//
//==========================================================================

// A Thing_SetGoal special waiting on the actor starts its patrol.
static void StartPatrol(AActor *actor)
{
	if (actor->special == ThingSetGoal && actor->args[0] == 0)
	{
		NActorIterator iterator(NAME_PatrolPoint, actor->args[1]);
		// Cleared so that the patrol is set up once and not again on the next look call.
		actor->special = 0;
		actor->goal = iterator.Next();
		// Stored as the map time at which the wait ends, not as a countdown: a delay of 3 seconds
		// at map time 700 gives 3 * 35 + 700 = 805. SightTarget compares it with level.maptime.
		actor->reactiontime = actor->args[2] * TICRATE + level.maptime;
		if (actor->args[3] == 0)
		{
			actor->flags5 &= ~MF5_GOALFIRST;
		}
		else
		{
			actor->flags5 |= MF5_GOALFIRST;
		}
	}
}

// The sighting: wait at a goal while its delay runs, else announce and start the chase (not while
// a chase call of the actor's own runs, when notwhilechasing).
static void SightTarget(AActor *actor, int lookflags, FState *seestate, bool fullvolume, bool notwhilechasing)
{
	// A goal is not announced with a see sound. While its delay runs the target is dropped, which
	// also blocks the state change below; once the delay is over the actor sets off silently.
	if (actor->target != nullptr && actor->target == actor->goal)
	{
		if (actor->reactiontime > level.maptime)
		{
			actor->target = nullptr;
		}
	}
	else if (!(lookflags & LOOK_NOSEESOUND))
	{
		PlaySeeSound(actor, fullvolume);
	}
	if (actor->target != nullptr && !(lookflags & LOOK_NOJUMP) && !(notwhilechasing && (actor->flags & MF_CHASING)))
	{
		actor->SetState(seestate != nullptr ? seestate : actor->SeeState);
	}
}

// The heard actor of a look call, none when dead.
static AActor *HeardActor(AActor *actor)
{
	AActor *heard;
	// An actor with a thing id to hate ignores noise and works from the target it already has.
	if (actor->TIDtoHate != 0)
	{
		heard = actor->target;
	}
	else if ((i_compatflags & COMPATF_SOUNDTARGET) || (actor->flags & MF_AMBUSH))
	{
		// The sector's sound target belongs to the place, so an ambusher or a compatibility game
		// reacts to whatever was last recorded where the actor stands, not to what reached the
		// actor itself.
		heard = actor->Sector != nullptr ? actor->Sector->SoundTarget.Get() : nullptr;
	}
	else
	{
		heard = actor->heardActor;
	}
	if (heard != nullptr && heard->health <= 0)
	{
		heard = nullptr;
	}
	return heard;
}

// The start of a look call: none while the actor talks; else its patrol starts and it has no
// threshold. False when it does not look.
static bool StartLook(AActor *actor)
{
	if (actor->flags5 & MF5_INDIALOGUE)
	{
		return false;
	}
	StartPatrol(actor);
	actor->threshold = 0;
	return true;
}

// A looker with a friend for its sound target goes to its see state (seestate, else its own) to
// look for enemies, or wanders when it has none.
static void GoLooking(AActor *actor, FState *seestate)
{
	if (seestate != nullptr)
	{
		actor->SetState(seestate);
	}
	else if (actor->SeeState != nullptr)
	{
		actor->SetState(actor->SeeState);
	}
	else
	{
		A_Wander(actor);
	}
}

// A noise is tried first and sight second. Both ways end in SightTarget with actor->target set;
// when neither finds anything the actor stays in its current state.
void A_Look(AActor *actor)
{
	if (!StartLook(actor))
	{
		return;
	}

	AActor *heard = HeardActor(actor);
	if (actor->TIDtoHate == 0 && PlayerHasCheat(heard, CF_NOTARGET))
	{
		return;
	}
	if (actor->flags & MF_STEALTH)
	{
		actor->fadedir = -1;
	}

	bool seen = false;
	if (heard != nullptr && (heard->flags & MF_SHOOTABLE))
	{
		// A noise made by a friend is no target. It prompts a look around, and if nobody is found
		// the actor leaves its idle state to search.
		if (actor->IsFriend(heard))
		{
			if (P_LookForPlayers(actor, (actor->flags4 & MF4_LOOKALLAROUND) != 0, nullptr))
			{
				seen = true;
			}
			else
			{
				GoLooking(actor, nullptr);
			}
		}
		else
		{
			actor->target = heard;
			// An ambusher must also see the noisemaker. If it does not, target stays set to the
			// heard actor and the search by sight below still gets its turn.
			if (!(actor->flags & MF_AMBUSH) || P_CheckSight(actor, actor->target, 4))
			{
				seen = true;
			}
		}
	}
	if (!seen && !P_LookForPlayers(actor, (actor->flags4 & MF4_LOOKALLAROUND) != 0, nullptr))
	{
		return;
	}
	SightTarget(actor, 0, nullptr, (actor->flags2 & MF2_BOSS) != 0, false);
}

void A_LookEx(AActor *actor, int flags, fixed_t minseedist, fixed_t maxseedist, fixed_t maxheardist,
	double fov, FState *seestate)
{
	if (!StartLook(actor))
	{
		return;
	}
	// The field of view starts as a half circle, and a nonzero fov replaces it. The same block
	// goes to both searches by sight below, so the distance limits and flags apply to them alike.
	FLookExParams params = { ANGLE_180, minseedist, maxseedist, maxheardist, flags, seestate };
	if (fov != 0)
	{
		params.fov = DegreesToAngle(fov);
	}

	AActor *heard = nullptr;
	if (actor->TIDtoHate != 0)
	{
		// A hated target skips the no-sound flag, the hearing limit and the no-target cheat, which
		// are checked for ordinary noises in the other branch.
		heard = actor->target;
	}
	else
	{
		if (!(flags & LOOK_NOSOUND))
		{
			heard = HeardActor(actor);
			// The limit is measured from the current position of the noisemaker, and 0 means no
			// limit. A noise beyond it is also wiped from heardActor, so that a later call does
			// not pick it up from there.
			if (heard != nullptr && maxheardist != 0
				&& P_AproxDistance(heard->x - actor->x, heard->y - actor->y) > maxheardist)
			{
				heard = nullptr;
				actor->heardActor = nullptr;
			}
		}
		if (PlayerHasCheat(heard, CF_NOTARGET))
		{
			return;
		}
	}
	if (actor->flags & MF_STEALTH)
	{
		actor->fadedir = -1;
	}

	bool seen = false;
	if (heard != nullptr && (heard->flags & MF_SHOOTABLE))
	{
		if (actor->IsFriend(heard))
		{
			if (!(actor->flags4 & MF4_STANDSTILL))
			{
				if (!(flags & LOOK_NOSIGHT) && P_LookForPlayers(actor, true, &params))
				{
					seen = true;
				}
				else if (!(actor->flags & MF_CHASING))
				{
					GoLooking(actor, seestate);
				}
			}
		}
		else if (heard != actor)
		{
			actor->target = heard;
			fixed_t dist = P_AproxDistance(heard->x - actor->x, heard->y - actor->y);
			// The seeing distances bind only an ambusher here; without that flag, hearing is
			// enough. Both comparisons are strict, so a noisemaker exactly at minseedist or
			// maxseedist fails.
			if (!(actor->flags & MF_AMBUSH)
				|| (P_CheckSight(actor, heard, 4) && (minseedist == 0 || dist > minseedist)
					&& (maxseedist == 0 || dist < maxseedist)))
			{
				seen = true;
			}
		}
	}
	if (!seen)
	{
		if ((flags & LOOK_NOSIGHT) || !P_LookForPlayers(actor, true, &params))
		{
			return;
		}
	}
	SightTarget(actor, flags, seestate, (flags & LOOK_FULLVOLSEESOUND) != 0, true);
}

// Enters the state offset places after the Spawn state. A definition whose Spawn sequence is
// shorter than the fidgeting expects keeps its current state rather than running into memory
// beyond its class's states.
static void SetStateAfterSpawn(AActor *actor, int offset)
{
	FState *state = CheckedStateOffset(actor, actor->SpawnState, offset);
	if (state != nullptr)
	{
		actor->SetState(state);
	}
}

// A look action that fidgets between states near Spawn while nothing happens. It judges the
// noisemaker by comparing the friendly flags of both actors rather than through IsFriend, and
// unlike A_Look it starts no patrol.
static void A_Look2(AActor *actor)
{
	if (actor->flags5 & MF5_INDIALOGUE)
	{
		return;
	}
	actor->threshold = 0;
	AActor *heard = actor->heardActor;
	if (heard != nullptr && heard->health <= 0)
	{
		heard = nullptr;
	}
	if (heard != nullptr && (heard->flags & MF_SHOOTABLE))
	{
		// With allies switched off everyone counts as an enemy; otherwise two actors are enemies
		// when exactly one of them is friendly.
		bool enemy = (level.flags & LEVEL_NOALLIES)
			|| (((actor->flags & MF_FRIENDLY) != 0) != ((heard->flags & MF_FRIENDLY) != 0));
		if (enemy)
		{
			if (!(actor->flags & MF_AMBUSH) || P_CheckSight(actor, heard, 4))
			{
				actor->target = heard;
				actor->threshold = 10;
				actor->SetState(actor->SeeState);
				return;
			}
		}
		else if (P_LookForPlayers(actor, (actor->flags4 & MF4_LOOKALLAROUND) != 0, nullptr))
		{
			actor->SetState(actor->SeeState);
			actor->flags4 |= MF4_INCOMBAT;
			return;
		}
	}
	// About 30 chances in 256 for the first fidget, with a second draw choosing offset 1 or 2.
	if (pr_look2() < 30)
	{
		SetStateAfterSpawn(actor, 1 + (pr_look2() & 1));
	}
	// A separate roll, so it can replace the state chosen just above. An actor that stands still
	// fails the first test and makes no draw, which matters for the order of numbers in the
	// stream.
	if (!(actor->flags4 & MF4_STANDSTILL) && pr_look2() < 40)
	{
		SetStateAfterSpawn(actor, 3);
	}
}

void A_Wander(AActor *actor)
{
	actor->flags4 &= ~MF4_INCOMBAT;
	if ((actor->flags5 & MF5_INDIALOGUE) || (actor->flags4 & MF4_STANDSTILL))
	{
		return;
	}
	// Here reactiontime is a plain countdown, one for each call, and the actor does not move until
	// it reaches zero.
	if (actor->reactiontime != 0)
	{
		actor->reactiontime--;
		return;
	}
	TurnTowardMovedir(actor);
	// The count drops before the test, so an actor with 0 steps left goes to -1 and picks a new
	// direction without trying to move. A blocked move leads to the same place.
	if (--actor->moveStepsLeft < 0 || !P_Move(actor))
	{
		P_RandomChaseDir(actor);
		actor->moveStepsLeft += 5;
	}
}

//==========================================================================
//
// Chasing
//
//==========================================================================

// A goal reached: run the patrol specials, take the next point and wait there when it says so.
static void ReachGoal(AActor *actor)
{
	AActor *goal = actor->goal;
	AActor *spec;
	// The specials to run carry the same thing id as the reached goal, while the next patrol point
	// is found through the goal's first argument.
	NActorIterator specials(NAME_PatrolSpecial, goal->tid);
	while ((spec = specials.Next()) != nullptr)
	{
		P_ExecuteSpecial(spec->special, nullptr, actor, false, spec->args[0], spec->args[1], spec->args[2],
			spec->args[3], spec->args[4]);
		// A special that removed the monster leaves nothing more for it to do, not even going idle.
		if (actor->ObjectFlags & OF_EuthanizeMe)
		{
			return;
		}
	}
	NActorIterator points(NAME_PatrolPoint, goal->args[0]);
	AActor *newgoal = points.Next();
	int delay;
	// The wait applies only when the actor was really heading for the goal as its target. Its
	// length comes from the next point, not from the one just reached: a second argument of 2
	// gives 2 * 35 = 70 tics from now.
	if (newgoal != nullptr && goal == actor->target)
	{
		delay = newgoal->args[1];
		actor->reactiontime = delay * TICRATE + level.maptime;
	}
	else
	{
		delay = 0;
		// With no next point, or when the goal was reached while another target was held, there is
		// no wait. The actor gets its class's normal reaction time and takes the goal's facing.
		actor->reactiontime = actor->GetDefault()->reactiontime;
		actor->angle = goal->angle;
	}
	if (actor->target == goal)
	{
		actor->target = nullptr;
	}
	// Makes the next chase call that gets as far as this flag's test choose a new direction and
	// stop there, instead of attacking at once.
	actor->flags |= MF_JUSTATTACKED;
	if (newgoal != nullptr && delay != 0)
	{
		actor->flags4 |= MF4_INCOMBAT;
		actor->SetIdle();
	}
	actor->goal = newgoal;
}

// A friendly monster without a target turns on whoever hurt its player.
static void HelpPlayer(AActor *actor)
{
	int p = P_FriendlyPlayer(actor, pr_newchasedir);
	if (p < 0)
	{
		return;
	}
	AActor *attacker = players[p].attacker;
	// The random draw stands last, so numbers leave the stream only when there is a live,
	// shootable attacker. About 80 in 256 calls then go on to the friendship test.
	if (attacker != nullptr && attacker->health > 0 && (attacker->flags & MF_SHOOTABLE) && pr_newchasedir() < 80)
	{
		// A friendly attacker is spared except in deathmatch, where it must belong to a different
		// player and both sides must have an owner.
		if (!(attacker->flags & MF_FRIENDLY)
			|| (deathmatch && actor->FriendPlayer != 0 && attacker->FriendPlayer != 0
				&& actor->FriendPlayer != attacker->FriendPlayer))
		{
			actor->target = attacker;
		}
	}
}

// Works in a fixed order: counters, target checks, a new target if needed, the pause after an
// attack, the goal, attacks, retargeting and at last the walk. An early return means the later
// steps wait for another call. A null meleestate or missilestate switches that attack off.
void A_DoChase(AActor *actor, bool fastchase, FState *meleestate, FState *missilestate, bool playactive,
	bool nightmarefast, bool dontmove)
{
	if (actor->flags5 & MF5_INDIALOGUE)
	{
		return;
	}
	// Stops a nested call, for example from an action run by a state change below. Each return
	// after the flag is set has to clear it again, or the monster would refuse to chase from then
	// on.
	if (actor->flags & MF_CHASING)
	{
		return;
	}
	actor->flags |= MF_CHASING;

	if (actor->flags & MF_STEALTH)
	{
		actor->fadedir = -1;
	}
	if (actor->reactiontime != 0)
	{
		actor->reactiontime--;
	}
	// The goal is exempt, so an invisible patrol point can still be walked to.
	if (actor->target != nullptr && (actor->target->renderflags & RF_INVISIBLE) && actor->target != actor->goal)
	{
		actor->target = nullptr;
	}
	// While threshold is above zero the search for a better target further down is held off. It
	// falls by one for each call and is cut to zero when the target is dead or gone.
	if (actor->threshold != 0)
	{
		if (actor->target == nullptr || actor->target->health <= 0)
		{
			actor->threshold = 0;
		}
		else
		{
			actor->threshold--;
		}
	}
	if (nightmarefast && G_SkillProperty(SKILLP_FastMonsters))
	{
		if (actor->tics > 3)
		{
			// Halves the state's remaining time, rounding the remainder up, but not below 3 tics:
			// 8 becomes 4, 5 becomes 3, and 4 would become 2 and is raised to 3.
			actor->tics -= actor->tics / 2;
			if (actor->tics < 3)
			{
				actor->tics = 3;
			}
		}
	}

	if (actor->strafeStepsLeft != 0)
	{
		A_FaceTarget(actor);
	}
	else
	{
		TurnTowardMovedir(actor);
	}

	if (actor->target != nullptr && actor->target != actor->goal
		&& (actor->target->health <= 0 || actor->IsFriend(actor->target)))
	{
		actor->target = nullptr;
	}

	if ((actor->flags & MF_FRIENDLY) && actor->target == nullptr)
	{
		HelpPlayer(actor);
	}

	// A patrol goal that is not shootable also lands here, so a patrolling monster looks for
	// players on each such call. If it finds none it keeps the goal as its target and carries on
	// below.
	if (actor->target == nullptr || !(actor->target->flags & MF_SHOOTABLE))
	{
		if (actor->target != nullptr && (actor->target->flags2 & MF2_NONSHOOTABLE))
		{
			actor->previousTarget = actor->target;
			actor->threshold = 0;
		}
		if (P_LookForPlayers(actor, true, nullptr) && actor->target != actor->goal)
		{
			actor->flags &= ~MF_CHASING;
			return;
		}
		// Past this block target is not null, and the attack and sight code below relies on that.
		if (actor->target == nullptr)
		{
			if (actor->flags & MF_FRIENDLY)
			{
				if (!dontmove)
				{
					A_Wander(actor);
				}
			}
			else
			{
				actor->SetIdle();
			}
			actor->flags &= ~MF_CHASING;
			return;
		}
	}

	// The pause after a missile attack or a reached goal. A fast monster skips the new direction
	// but still gives up this call.
	if (actor->flags & MF_JUSTATTACKED)
	{
		actor->flags &= ~MF_JUSTATTACKED;
		if (!actor->isFast() && !dontmove)
		{
			P_NewChaseDir(actor);
		}
		actor->flags &= ~MF_CHASING;
		return;
	}

	bool attackgoal = false;
	if (actor->goal != nullptr && (actor->target == actor->goal || (actor->flags5 & MF5_GOALFIRST)))
	{
		// CheckMeleeRange measures against target, so the goal is swapped in for the test and the
		// real target put back straight after.
		AActor *savedtarget = actor->target;
		actor->target = actor->goal;
		bool reached = actor->CheckMeleeRange();
		actor->target = savedtarget;
		if (reached)
		{
			ReachGoal(actor);
			actor->flags &= ~MF_CHASING;
			return;
		}
		// False when the actor walks goal first but holds a real target, so it can still attack
		// that target on the way. True leaves out both strafing and attacks.
		attackgoal = actor->target == actor->goal;
	}

	if (!attackgoal)
	{
		if (fastchase && !dontmove)
		{
			if (actor->fastStrafeStepsLeft > 0)
			{
				actor->fastStrafeStepsLeft--;
			}
			else
			{
				actor->fastStrafeStepsLeft = 0;
				actor->velx = actor->vely = 0;
				fixed_t dist = P_AproxDistance(actor->x - actor->target->x, actor->y - actor->target->y);
				// Within 640 map units there are about 100 chances in 256 of a sidestep. Beyond
				// that distance no number is drawn.
				if (dist < 640 * FRACUNIT && pr_chase() < 100)
				{
					angle_t ang = actor->AngleTo(actor->target);
					// An even chance of left or right, at a right angle to the line to the target.
					// With a target due east and +90 the actor slides north at 13 units a tic,
					// because the sine table holds 1.0 as FRACUNIT.
					ang += pr_chase() < 128 ? ANGLE_90 : angle_t(0) - ANGLE_90;
					actor->velx = 13 * finecosine[ang >> ANGLETOFINESHIFT];
					actor->vely = 13 * finesine[ang >> ANGLETOFINESHIFT];
					// This call and the next two, which count down to 2 and 1, skip the walk
					// below. At 0 walking resumes, and the call after that clears the velocity or
					// starts a new sidestep.
					actor->fastStrafeStepsLeft = 3;
				}
			}
		}

		bool scared = PlayerHasCheat(actor->target, CF_FRIGHTENING) || (actor->flags4 & MF4_FRIGHTENED);
		// A frightened monster still attacks on about 43 of 256 tries. One that is not scared
		// makes no draw here.
		if (!scared || pr_scaredycat() < 43)
		{
			if (meleestate != nullptr && actor->CheckMeleeRange())
			{
				if (int(actor->AttackSound) != 0)
				{
					S_Sound(actor, CHAN_WEAPON, int(actor->AttackSound), 1.f, ATTN_NORM);
				}
				actor->SetState(meleestate);
				actor->flags &= ~MF_CHASING;
				return;
			}
			// A monster that is not fast may shoot only when its current walk has run out of
			// steps; a fast one may try on each call.
			if (missilestate != nullptr && (actor->isFast() || actor->moveStepsLeft == 0)
				&& P_CheckMissileRange(actor))
			{
				actor->SetState(missilestate);
				actor->flags |= MF_JUSTATTACKED;
				actor->flags4 |= MF4_INCOMBAT;
				actor->flags &= ~MF_CHASING;
				return;
			}
		}
	}

	// Out of sight in a game with other players or hated actors: look for another target.
	if ((multiplayer || actor->TIDtoHate != 0) && actor->threshold == 0
		&& !P_CheckSight(actor, actor->target, 0))
	{
		AActor *oldtarget = actor->target;
		// The flag is lifted only for this search and put back whatever the result, so the search
		// runs without it.
		bool nosight = (actor->flags3 & MF3_HATENOSIGHT) != 0;
		actor->flags3 &= ~MF3_HATENOSIGHT;
		bool found = P_LookForPlayers(actor, true, nullptr);
		if (nosight)
		{
			actor->flags3 |= MF3_HATENOSIGHT;
		}
		// A new target ends the call. If the search kept the old one, the monster goes on chasing
		// it even though it is out of sight.
		if (found && actor->target != oldtarget)
		{
			actor->flags &= ~MF_CHASING;
			return;
		}
	}

	if (actor->strafeStepsLeft != 0)
	{
		actor->strafeStepsLeft--;
	}

	if (!(fastchase && actor->fastStrafeStepsLeft != 0) && !dontmove)
	{
		fixed_t oldx = actor->x, oldy = actor->y;
		FTextureID oldfloor = actor->floorTex;
		// When the steps are used up the move is not attempted at all; P_Move runs only while the
		// count is still zero or more after the decrement.
		if (--actor->moveStepsLeft < 0 || !P_Move(actor))
		{
			P_NewChaseDir(actor);
		}
		// A monster bound to its floor texture is moved back if the step brought it onto another
		// one, and then picks a new direction. This is why position and texture are saved before
		// the move.
		if ((actor->flags2 & MF2_CANTLEAVEFLOORPIC) && FTextureID(actor->floorTex) != oldfloor)
		{
			if (P_TryMove(actor, oldx, oldy, 0) && nomonsterinterpolation)
			{
				actor->TicStartX = oldx;
				actor->TicStartY = oldy;
			}
			P_NewChaseDir(actor);
		}
	}
	else if (dontmove && actor->moveStepsLeft > 0)
	{
		// Steps are counted down even though nobody walks, because the missile check above waits
		// for zero. Without this a monster that may not move and is not fast could stay unable to
		// shoot.
		actor->moveStepsLeft--;
	}

	// An active sound never cuts off what the monster is already saying.
	if (playactive && pr_chase() < 3)
	{
		actor->PlayActiveSound();
	}
	actor->flags &= ~MF_CHASING;
}

void A_Chase(AActor *actor)
{
	A_DoChase(actor, false, actor->MeleeState, actor->MissileState, true, gameinfo.NightmareFast, false);
}

//==========================================================================
//
// Raising corpses
//
//==========================================================================

bool P_CheckForResurrection(AActor *actor, bool usevilestates)
{
	// Tests the spot one step ahead, not the one the actor stands on, so it needs a real walking
	// direction. The first corpse that passes every test is raised and ends the search; the others
	// wait for later calls.
	if (actor->movedir >= DIR_NONE)
	{
		return false;
	}
	fixed_t speed = abs(actor->Speed);
	fixed_t viletryx = actor->x + FixedMul(speed, xspeed[actor->movedir]);
	fixed_t viletryy = actor->y + FixedMul(speed, yspeed[actor->movedir]);

	FBlockThingsIterator it(FBoundingBox(viletryx, viletryy, 32 * FRACUNIT));
	AActor *corpse;
	while ((corpse = it.Next()) != nullptr)
	{
		if (corpse == actor || corpse->GetRaiseState() == nullptr)
		{
			continue;
		}
		AActor *cdef = corpse->GetDefault();
		// The corpse's radius comes from its class defaults, since a dead body may have been given
		// other dimensions.
		fixed_t maxdist = cdef->radius + actor->radius;
		if (abs(corpse->x - viletryx) > maxdist || abs(corpse->y - viletryy) > maxdist)
		{
			continue;
		}
		// A corpse on another 3D floor level than the healer's is out of reach.
		sector_t *testsec = nullptr;
		if (actor->Sector->e != nullptr && actor->Sector->e->XFloor.ffloors.Size() > 0)
		{
			testsec = actor->Sector;
		}
		else if (corpse->Sector != actor->Sector && corpse->Sector->e != nullptr
			&& corpse->Sector->e->XFloor.ffloors.Size() > 0)
		{
			testsec = corpse->Sector;
		}
		if (testsec != nullptr)
		{
			fixed_t corpseheight, actorheight;
			int corpsefloor = P_Find3DFloor(testsec, corpse->x, corpse->y, corpse->z, false, true, corpseheight);
			int actorfloor = P_Find3DFloor(testsec, actor->x, actor->y, actor->z, false, true, actorheight);
			// In the same sector a different 3D floor is enough to refuse. Across sectors the
			// heights must also lie more than the healer's own height apart, so a corpse just over
			// a sector border stays within reach.
			if (corpsefloor != actorfloor
				&& (corpse->Sector == actor->Sector || abs(corpseheight - actor->z) > actor->height))
			{
				continue;
			}
		}

		// Room to stand at full height.
		corpse->velx = corpse->vely = 0;
		fixed_t oldheight = corpse->height, oldradius = corpse->radius;
		ActorFlags oldflags = corpse->flags;
		// Solidity and full height are borrowed for the position test alone. They are restored
		// before the result is used, so a corpse without room is left as it was.
		corpse->flags |= MF_SOLID;
		corpse->height = cdef->height;
		bool fits = P_CheckPosition(corpse, corpse->x, corpse->y);
		corpse->flags = oldflags;
		corpse->radius = oldradius;
		corpse->height = oldheight;
		if (!fits)
		{
			continue;
		}

		AActor *oldtarget = actor->target;
		// A_FaceTarget turns toward target, so the corpse stands in for it briefly. The old target
		// returns before the heal state is entered.
		actor->target = corpse;
		A_FaceTarget(actor);
		if (actor->flags & MF_FRIENDLY)
		{
			// The corpse is about to become an ally, so a friendly healer must not keep it as its
			// present or previous target.
			if (actor->previousTarget == oldtarget || actor->previousTarget == corpse)
			{
				actor->previousTarget = nullptr;
			}
			if (oldtarget == corpse)
			{
				oldtarget = nullptr;
			}
		}
		actor->target = oldtarget;

		FState *heal = actor->FindState(NAME_Heal);
		// The healer's own Heal state comes first. The Archvile's is borrowed only when the caller
		// allows it, and if neither exists the corpse still rises without a healing animation.
		if (heal != nullptr)
		{
			actor->SetState(heal);
		}
		else if (usevilestates)
		{
			const PClass *archvile = PClass::FindClass("Archvile");
			if (archvile != nullptr)
			{
				FState *vileheal = archvile->ActorInfo->FindState(NAME_Heal);
				if (vileheal != nullptr)
				{
					actor->SetState(vileheal);
				}
			}
		}
		S_Sound(corpse, CHAN_BODY, "vile/raise", 1.f, 1.001f);

		if (GetTranslationType(corpse->Translation) == TRANSLATION_Blood)
		{
			corpse->Translation = cdef->Translation;
		}
		if (ib_compatflags & BCOMPATF_VILEGHOSTS)
		{
			// The current height is multiplied by four, so 14 becomes 56, but a crushed corpse of
			// height 0 stays at 0. That one rises as a ghost, at half its alpha if it was more
			// than half opaque.
			corpse->height <<= 2;
			if (corpse->height == 0)
			{
				if (corpse->alpha > FRACUNIT / 2)
				{
					corpse->alpha /= 2;
				}
				if (corpse->RenderStyle == LegacyRenderStyles[STYLE_Normal])
				{
					corpse->RenderStyle = LegacyRenderStyles[STYLE_Translucent];
				}
			}
		}
		else
		{
			corpse->height = cdef->height;
			corpse->radius = cdef->radius;
		}
		FState *raise = corpse->GetRaiseState();
		corpse->Revive();
		// The raised monster takes over the healer's side before its raise state starts, so
		// actions run by that state already see the right allegiance.
		corpse->CopyFriendliness(actor, false);
		corpse->SetState(raise);
		return true;
	}
	return false;
}

//==========================================================================
//
// Facing
//
//==========================================================================

angle_t rad2bam(double radians)
{
	// The factor is 2^30 / pi, and the shift doubles the result, so pi radians become 2^31, a half
	// turn. Going through int64_t keeps negative angles valid, and they wrap round as binary
	// angles should.
	const double factor = 341782637.7882158;
	return angle_t(uint64_t(int64_t(radians * factor)) << 1);
}

void A_Face(AActor *self, AActor *other, angle_t maxturn, angle_t maxpitch, angle_t angleoffset,
	angle_t pitchoffset, int flags, fixed_t zoffset)
{
	if (other == nullptr)
	{
		return;
	}
	if (self->flags & MF_STEALTH)
	{
		self->fadedir = 1;
	}
	self->flags &= ~MF_AMBUSH;

	angle_t other_angle = self->AngleTo(other);
	angle_t diff = self->angle - other_angle;
	// Unsigned angles wrap, so this gives the smaller of the two ways round: from 350 to 10
	// degrees diff is 340 and absdiff is 20.
	angle_t absdiff = diff < ANGLE_180 ? diff : angle_t(0) - diff;
	// A maxturn of 0 means no limit, and the actor then faces the target at once.
	if (maxturn != 0 && maxturn < absdiff)
	{
		bool sub;
		// Finds the shorter direction. From 350 to 10 the gap is 340, not below 180, so sub is
		// false and the angle grows through zero.
		if (self->angle > other_angle)
		{
			sub = self->angle - other_angle < ANGLE_180;
		}
		else
		{
			sub = !(other_angle - self->angle < ANGLE_180);
		}
		if (sub)
		{
			self->angle -= maxturn + angleoffset;
		}
		else
		{
			self->angle += maxturn + angleoffset;
		}
	}
	else
	{
		self->angle = other_angle + angleoffset;
	}

	// The default limit of ANGLE_270 fails this test and so leaves the pitch untouched. A limit of
	// 0 passes and means an unlimited pitch change.
	if (maxpitch <= ANGLE_180)
	{
		double sourcez = double(self->z) + 32 * FRACUNIT + self->GetBobOffset();
		fixed_t aimz = other->z + 32 * FRACUNIT + other->GetBobOffset();
		// The aim point is normally 32 units above the target's base. For a target no taller than
		// that it would pass over the top, so half the height is used: 12 for a height of 24.
		if (aimz >= other->z + other->height)
		{
			aimz = other->z + other->height / 2;
		}
		// Each flag overwrites the aim height, so with several set the highest part wins. The
		// offset is added afterwards in any case.
		if (flags & FACE_BOTTOM) aimz = other->z + other->GetBobOffset();
		if (flags & FACE_MIDDLE) aimz = other->z + other->height / 2 + other->GetBobOffset();
		if (flags & FACE_TOP) aimz = other->z + other->height + other->GetBobOffset();
		aimz += zoffset;
		double dx = double(other->x) - self->x, dy = double(other->y) - self->y;
		double dz = double(aimz) - sourcez;
		double dist = sqrt(dx * dx + dy * dy + dz * dz);
		int target_pitch = dist > 0 ? int(rad2bam(asin(dz / dist))) : 0;
		if (maxpitch != 0)
		{
			// In 64 bits: a limit of a half turn does not fit an int, nor does the gap between two
			// opposite pitches.
			int64_t step = int64_t(maxpitch);
			int64_t remaining = int64_t(target_pitch) - self->pitch;
			if (remaining <= step && remaining >= -step)
			{
				self->pitch = target_pitch;
			}
			else
			{
				self->pitch += int(remaining > 0 ? step : -step);
			}
		}
		else
		{
			self->pitch = target_pitch;
		}
		self->pitch += int(pitchoffset);
	}

	// A shadowy target spoils the aim only for an unlimited turn that ended exactly on it; a turn
	// limit or an angle offset skips the error. Random2 lies between -255 and 255, which after the
	// shift is just under 45 degrees either way.
	if (maxturn == 0 && self->angle == other_angle && (other->flags & MF_SHADOW)
		&& !(self->flags6 & MF6_SEEINVISIBLE))
	{
		self->angle += angle_t(pr_facetarget.Random2() << 21);
	}
}

void A_FaceTarget(AActor *actor)
{
	A_Face(actor, actor->target, 0, ANGLE_270, 0, 0, 0, 0);
}

//==========================================================================
//
// The actions as the definitions call them
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_Look)
{
	A_Look(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_LookEx)
{
	int flags = EvalExpressionI(ParameterIndex, self);
	fixed_t minseedist = EvalExpressionFix(ParameterIndex + 1, self);
	fixed_t maxseedist = EvalExpressionFix(ParameterIndex + 2, self);
	fixed_t maxheardist = EvalExpressionFix(ParameterIndex + 3, self);
	double fov = EvalExpressionF(ParameterIndex + 4, self);
	FState *seestate = EvalExpressionState(ParameterIndex + 5, self);
	A_LookEx(self, flags, minseedist, maxseedist, maxheardist, fov, seestate);
}

DEFINE_ACTION_FUNCTION(AActor, A_Look2)
{
	A_Look2(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_Wander)
{
	A_Wander(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_ClearLastHeard)
{
	self->heardActor = nullptr;
}

DEFINE_ACTION_FUNCTION(AActor, A_Chase)
{
	FState *melee = EvalExpressionState(ParameterIndex, self);
	FState *missile = EvalExpressionState(ParameterIndex + 1, self);
	int flags = EvalExpressionI(ParameterIndex + 2, self);
	// The pointer value -1 marks a call without its own states, which gets the plain chase; any
	// flags are then ignored.
	if (melee == (FState *)(intptr_t)-1)
	{
		A_Chase(self);
		return;
	}
	// A successful raise uses up the call. Chasing on could replace the heal state just entered.
	if ((flags & CHASE_RESURRECT) && P_CheckForResurrection(self, false))
	{
		return;
	}
	A_DoChase(self, (flags & CHASE_FAST) != 0, melee, missile, !(flags & CHASE_NOACTIVESOUND),
		(flags & CHASE_NIGHTMAREFAST) != 0, (flags & CHASE_DONTMOVE) != 0);
}

DEFINE_ACTION_FUNCTION(AActor, A_FastChase)
{
	A_DoChase(self, true, self->MeleeState, self->MissileState, true, true, false);
}

DEFINE_ACTION_FUNCTION(AActor, A_VileChase)
{
	if (!P_CheckForResurrection(self, true))
	{
		A_Chase(self);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_ExtChase)
{
	bool usemelee = EvalExpressionI(ParameterIndex, self) != 0;
	bool usemissile = EvalExpressionI(ParameterIndex + 1, self) != 0;
	bool playactive = EvalExpressionI(ParameterIndex + 2, self) != 0;
	bool nightmarefast = EvalExpressionI(ParameterIndex + 3, self) != 0;
	// A null state is how the chase core is told to leave out that attack.
	A_DoChase(self, false, usemelee ? self->MeleeState : nullptr, usemissile ? self->MissileState : nullptr,
		playactive, nightmarefast, false);
}

// The face actions share their parameter list: turn limit, pitch limit, angle and pitch offsets in
// degrees, face flags and a height offset.
static void FaceAction(AActor *self, AActor *other, int ParameterIndex)
{
	angle_t maxturn = DegreesToAngle(EvalExpressionF(ParameterIndex, self));
	angle_t maxpitch = DegreesToAngle(EvalExpressionF(ParameterIndex + 1, self));
	angle_t angleoffset = DegreesToAngle(EvalExpressionF(ParameterIndex + 2, self));
	angle_t pitchoffset = DegreesToAngle(EvalExpressionF(ParameterIndex + 3, self));
	int flags = EvalExpressionI(ParameterIndex + 4, self);
	fixed_t zoffset = EvalExpressionFix(ParameterIndex + 5, self);
	A_Face(self, other, maxturn, maxpitch, angleoffset, pitchoffset, flags, zoffset);
}

DEFINE_ACTION_FUNCTION(AActor, A_FaceTarget)
{
	// A null target, master or tracer is harmless to the face actions, because A_Face returns
	// first thing. The parameters have been evaluated by then all the same.
	FaceAction(self, self->target, ParameterIndex);
}

DEFINE_ACTION_FUNCTION(AActor, A_FaceMaster)
{
	FaceAction(self, self->master, ParameterIndex);
}

DEFINE_ACTION_FUNCTION(AActor, A_FaceTracer)
{
	FaceAction(self, self->tracer, ParameterIndex);
}

DEFINE_ACTION_FUNCTION(AActor, A_MonsterRail)
{
	AActor *target = self->target;
	if (target == nullptr)
	{
		return;
	}
	// The pitch is changed only for the shot and put back at the end, while the new angle stays.
	int savedpitch = self->pitch;
	if (self->flags & MF_STEALTH)
	{
		self->fadedir = 1;
	}
	self->flags &= ~MF_AMBUSH;
	self->angle = self->AngleTo(target);

	AActor *linetarget = nullptr;
	self->pitch = P_AimLineAttack(self, self->angle, 2048 * FRACUNIT, &linetarget, ANGLE_1 * 60, 0, self->target);
	if (linetarget == nullptr)
	{
		// Aim at the target anyway.
		double dz = double(target->z + target->height / 2) - double(self->z + self->height / 2 - self->floorclip);
		double dist = P_AproxDistance(target->x - self->x, target->y - self->y);
		// Upward pitch is negative, hence the division by -pi: a target as far above as it is away
		// gives pi/4, which becomes -2^29, or 45 degrees up.
		self->pitch = int(atan2(dz, dist) * 2147483648.0 / -M_PI);
	}
	// The aim trails a moving target.
	self->angle = R_PointToAngle2(self->x, self->y, target->x - target->velx * 3, target->y - target->vely * 3);
	if ((target->flags & MF_SHADOW) && !(self->flags6 & MF6_SEEINVISIBLE))
	{
		// Draws from a stream of its own and, like the error in A_Face, throws the shot off by up
		// to nearly 45 degrees either way.
		self->angle += angle_t(pr_railface.Random2() << 21);
	}
	P_RailAttack(self, self->GetMissileDamage(0, 1), 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 8192 * FRACUNIT, 0, 1.0, 1.0,
		nullptr, 270);
	self->pitch = savedpitch;
}
