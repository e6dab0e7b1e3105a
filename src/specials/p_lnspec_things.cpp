// The thing and player specials: spawning, projectiles, moving, thrusting, stopping, damaging,
// healing and removing things, raising corpses, activation, thing ids, specials, translations,
// goals and hatred, dialogues, noise, quakes, puzzle items, the communicator, the camera and
// player properties. A special that walks a thing id fetches the next actor before it acts on
// the current one, so removing or re-tagging it does not break the walk.

#include <stdio.h>

#include "actor.h"
#include "a_pickups.h"
#include "colormaps.h"
#include "compatibility.h"
#include "d_player.h"
#include "d_tkrpatch.h"
#include "gamedef.h"
#include "gamestat.h"
#include "g_level.h"
#include "gstrings.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "p_conversation.h"
#include "a_quake.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_lnspec.h"
#include "p_tags.h"
#include "p_things.h"
#include "p_xymove.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_translate.h"
#include "s_sound.h"
#include "tables.h"
#include "dobject.h"
#include "dobjtype.h"
#include "dthinker.h"
#include "palentry.h"
#include "printing.h"
#include "stringtable.h"
#include "tflags.h"

// Implements the specials that act on actors and players. A handler turns its integer arguments
// into angles, speeds and flags, then picks its targets: a nonzero thing id usually selects the
// actors found by FActorIterator, and zero usually means the activator, which can be null and is
// tested where it is used directly. Walks that may remove or re-tag an actor fetch the next one
// first, while those that only write fields, such as stopping and thrusting, do not need to. The
// meaning of the result differs: some handlers return 1 even if nothing matched. ThingSpecials
// binds the special numbers to the handlers.
static angle_t ByteAngle(int a)
{
	return angle_t(unsigned(a) << 24);
}

// speed: eighths of a unit a tic.
static fixed_t SpeedArg(int s)
{
	// Multiplying as unsigned keeps negative speeds right: 8 gives 65536, one unit a tic, and -8
	// gives -65536.
	return fixed_t(unsigned(s) * (FRACUNIT / 8));
}

static int LS_Thing_Spawn(line_t *, AActor *it, bool, int tid, int type, int angle, int newtid, int)
{
	// The angle argument is a byte, so 192 becomes 0xC0000000, or 270 degrees. The true asks for
	// fog, which the NoFog version turns off.
	return P_Thing_Spawn(tid, it, type, ByteAngle(angle), true, newtid);
}

static int LS_Thing_SpawnNoFog(line_t *, AActor *it, bool, int tid, int type, int angle, int newtid, int)
{
	return P_Thing_Spawn(tid, it, type, ByteAngle(angle), false, newtid);
}

static int LS_Thing_SpawnFacing(line_t *, AActor *it, bool, int tid, int type, int nofog, int newtid, int)
{
	// ByteAngle leaves the low 24 bits at zero, so it can never yield 0xFFFFFFFF; this value stays
	// distinct from any direction that a map can give.
	return P_Thing_Spawn(tid, it, type, 0xFFFFFFFFu, !nofog, newtid);
}

static int LS_Thing_Projectile(line_t *, AActor *it, bool, int tid, int type, int angle, int speed, int vspeed)
{
	return P_Thing_Projectile(tid, it, type, NAME_None, ByteAngle(angle), SpeedArg(speed), SpeedArg(vspeed), 0,
		nullptr, 0, 0, false);
}

static int LS_Thing_ProjectileGravity(line_t *, AActor *it, bool, int tid, int type, int angle, int speed, int vspeed)
{
	// Differs from LS_Thing_Projectile only in passing 1 instead of 0 for gravity.
	return P_Thing_Projectile(tid, it, type, NAME_None, ByteAngle(angle), SpeedArg(speed), SpeedArg(vspeed), 0,
		nullptr, 1, 0, false);
}

static int LS_Thing_ProjectileAimed(line_t *, AActor *it, bool, int tid, int type, int speed, int target, int newtid)
{
	// There is no angle or vertical speed here: the target id is passed on together with the
	// activator. The intercept version differs only in its last flag.
	return P_Thing_Projectile(tid, it, type, NAME_None, 0, SpeedArg(speed), 0, target, it, 0, newtid, false);
}

static int LS_Thing_ProjectileIntercept(line_t *, AActor *it, bool, int tid, int type, int speed, int target, int newtid)
{
	return P_Thing_Projectile(tid, it, type, NAME_None, 0, SpeedArg(speed), 0, target, it, 0, newtid, true);
}

static int LS_Thing_Move(line_t *, AActor *it, bool, int tid, int mapspot, int nofog, int, int)
{
	return P_Thing_Move(tid, it, mapspot, !nofog);
}

static int LS_Thing_Damage(line_t *, AActor *it, bool, int tid, int amount, int mod, int, int)
{
	P_Thing_Damage(tid, it, amount, MODtoDamageType(mod));
	return 1;
}

static int LS_Thing_Remove(line_t *, AActor *it, bool, int tid, int, int, int, int)
{
	if (tid != 0)
	{
		FActorIterator iterator(tid);
		AActor *actor = iterator.Next();
		while (actor != nullptr)
		{
			// Fetched before the removal, because the iterator could not go on from an actor that
			// has left the list.
			AActor *next = iterator.Next();
			P_RemoveThing(actor);
			actor = next;
		}
	}
	else if (it != nullptr)
	{
		P_RemoveThing(it);
	}
	return 1;
}

// Tag 0 accepts every actor, and is tested first so that the sector is not looked at then.
static bool InTaggedSector(AActor *actor, int tag)
{
	return tag == 0 || (actor->Sector != nullptr && tagManager.SectorHasTag(actor->Sector, tag));
}

// Covers three cases: no id and no tag calls P_Massacre, an id walks its actors and filters them
// by the tag, and a tag alone walks all actors. Only shootable ones are damaged.
static int LS_Thing_Destroy(line_t *, AActor *it, bool, int tid, int extreme, int tag, int, int)
{
	if (tid == 0 && tag == 0)
	{
		P_Massacre();
		return 1;
	}
	if (tid != 0)
	{
		FActorIterator iterator(tid);
		AActor *actor = iterator.Next();
		while (actor != nullptr)
		{
			AActor *next = iterator.Next();
			if ((actor->flags & MF_SHOOTABLE) && InTaggedSector(actor, tag))
			{
				// The normal damage equals the health left, so an actor with 60 health takes 60;
				// extreme deals 1000000, far past that. The activator is passed as the source.
				P_DamageMobj(actor, nullptr, it, extreme ? 1000000 : actor->health, NAME_None);
			}
			actor = next;
		}
	}
	else
	{
		TThinkerIterator<AActor> iterator;
		AActor *actor = iterator.Next();
		while (actor != nullptr)
		{
			AActor *next = iterator.Next();
			if ((actor->flags & MF_SHOOTABLE) && InTaggedSector(actor, tag))
			{
				P_DamageMobj(actor, nullptr, it, extreme ? 1000000 : actor->health, NAME_None);
			}
			actor = next;
		}
	}
	return 1;
}

static int LS_Thing_Raise(line_t *, AActor *it, bool, int tid, int, int, int, int)
{
	bool ok = false;
	if (tid == 0)
	{
		return it != nullptr ? P_Thing_Raise(it, nullptr) : 0;
	}
	FActorIterator iterator(tid);
	AActor *target;
	while ((target = iterator.Next()) != nullptr)
	{
		// The |= attempts every actor with the id, and the result is success if at least one was
		// raised.
		ok |= P_Thing_Raise(target, nullptr);
	}
	return ok;
}

static void StopThing(AActor *actor)
{
	actor->velx = actor->vely = actor->velz = 0;
	if (actor->player != nullptr)
	{
		// A player keeps a separate bobbing velocity, which has to be cleared as well as the
		// movement.
		actor->player->bobVelX = actor->player->bobVelY = 0;
	}
}

static int LS_Thing_Stop(line_t *, AActor *it, bool, int tid, int, int, int, int)
{
	bool ok = false;
	if (tid == 0)
	{
		if (it != nullptr)
		{
			StopThing(it);
			ok = true;
		}
		return ok;
	}
	FActorIterator iterator(tid);
	AActor *target;
	while ((target = iterator.Next()) != nullptr)
	{
		StopThing(target);
		ok = true;
	}
	return ok;
}

// Adds force whole units along the angle, then limits the total velocity unless nolimit is set. At
// angle 0, 28 units a tic plus a force of 5 would come to about 33 and is cut to 30. The limit
// also covers velz, which the thrust itself does not change.
static void ThrustOne(AActor *actor, angle_t angle, int force, bool nolimit)
{
	// Reduces the full-range angle to an index into the fine sine and cosine tables; the unreduced
	// angle would run far past their ends.
	angle >>= ANGLETOFINESHIFT;
	actor->velx += force * finecosine[angle];
	actor->vely += force * finesine[angle];
	if (!nolimit)
	{
		const fixed_t limit = 30 * FRACUNIT;
		actor->velx = actor->velx > limit ? limit : actor->velx < -limit ? -limit : actor->velx;
		actor->vely = actor->vely > limit ? limit : actor->vely < -limit ? -limit : actor->vely;
		actor->velz = actor->velz > limit ? limit : actor->velz < -limit ? -limit : actor->velz;
	}
}

// Returns 1 for a nonzero id even if no actor has it; the call fails only when the id is 0 and
// there is no activator.
static int LS_ThrustThing(line_t *, AActor *it, bool, int angle, int force, int nolimit, int tid, int)
{
	if (tid != 0)
	{
		FActorIterator iterator(tid);
		AActor *victim;
		while ((victim = iterator.Next()) != nullptr)
		{
			ThrustOne(victim, ByteAngle(angle), force, !!nolimit);
		}
		return 1;
	}
	if (it != nullptr)
	{
		ThrustOne(it, ByteAngle(angle), force, !!nolimit);
		return 1;
	}
	return 0;
}

static int LS_ThrustThingZ(line_t *, AActor *it, bool, int tid, int speed, int down, int add, int)
{
	// The speed is in quarter units: 10 gives 163840, or 2.5 units a tic. Multiplying before
	// dividing keeps the fraction.
	fixed_t thrust = speed * FRACUNIT / 4;
	if (down)
	{
		thrust = -thrust;
	}
	// With add set the thrust joins the present vertical velocity; otherwise it replaces it,
	// cancelling a fall or a rise.
	auto apply = [&](AActor *victim) {
		if (add) victim->velz += thrust;
		else victim->velz = thrust;
	};
	if (tid != 0)
	{
		FActorIterator iterator(tid);
		AActor *victim;
		while ((victim = iterator.Next()) != nullptr)
		{
			apply(victim);
		}
		return 1;
	}
	if (it != nullptr)
	{
		apply(it);
		return 1;
	}
	return 0;
}

// THINGSPEC_Activate is used up by the call, and a thing with THINGSPEC_Switch is armed for
// deactivation instead, so the two flags alternate through DoActivate and DoDeactivate. The flags
// do not gate the call: Activate runs either way.
static void DoActivate(AActor *actor, AActor *activator)
{
	if (actor->activationFlags & THINGSPEC_Activate)
	{
		actor->activationFlags &= ~THINGSPEC_Activate;
		if (actor->activationFlags & THINGSPEC_Switch)
		{
			actor->activationFlags |= THINGSPEC_Deactivate;
		}
	}
	actor->Activate(activator);
}

static void DoDeactivate(AActor *actor, AActor *activator)
{
	if (actor->activationFlags & THINGSPEC_Deactivate)
	{
		actor->activationFlags &= ~THINGSPEC_Deactivate;
		if (actor->activationFlags & THINGSPEC_Switch)
		{
			actor->activationFlags |= THINGSPEC_Activate;
		}
	}
	actor->Deactivate(activator);
}

// Runs act(actor, activator) on the things of tid, or on the activator itself when tid is 0; the
// next thing is found before each call, which may remove the thing. Success when any was found.
template<class F>
static int ForTidOrActivator(int tid, AActor *it, F act)
{
	if (tid == 0)
	{
		if (it == nullptr)
		{
			return 0;
		}
		// With id 0 the activator is both the thing acted on and the one acting.
		act(it, it);
		return 1;
	}
	int count = 0;
	FActorIterator iterator(tid);
	AActor *actor = iterator.Next();
	while (actor != nullptr)
	{
		AActor *next = iterator.Next();
		act(actor, it);
		count++;
		actor = next;
	}
	return count != 0;
}

static int LS_Thing_Activate(line_t *, AActor *it, bool, int tid, int, int, int, int)
{
	return ForTidOrActivator(tid, it, DoActivate);
}

static int LS_Thing_Deactivate(line_t *, AActor *it, bool, int tid, int, int, int, int)
{
	return ForTidOrActivator(tid, it, DoDeactivate);
}

static void ChangeTID(AActor *actor, int newtid)
{
	// An actor already marked for destruction stays out of the hash, where a lookup by id could
	// otherwise find it again.
	if (actor->ObjectFlags & OF_EuthanizeMe)
	{
		return;
	}
	// The order matters: the actor leaves the hash under its old id, takes the new one, then is
	// entered under it, so the field and the hash agree.
	actor->RemoveFromHash();
	actor->tid = newtid;
	actor->AddToHash();
}

static int LS_Thing_ChangeTID(line_t *, AActor *it, bool, int oldtid, int newtid, int, int, int)
{
	if (oldtid == 0)
	{
		if (it != nullptr)
		{
			ChangeTID(it, newtid);
		}
		return 1;
	}
	FActorIterator iterator(oldtid);
	AActor *actor = iterator.Next();
	while (actor != nullptr)
	{
		// The next one is fetched first: the change moves this one in the hash.
		AActor *next = iterator.Next();
		ChangeTID(actor, newtid);
		actor = next;
	}
	return 1;
}

static int LS_Thing_SetSpecial(line_t *, AActor *it, bool, int tid, int special, int arg1, int arg2, int arg3)
{
	// Writes the special and the first three arguments only; later entries of args keep their
	// values.
	auto set = [&](AActor *actor) {
		actor->special = special;
		actor->args[0] = arg1;
		actor->args[1] = arg2;
		actor->args[2] = arg3;
	};
	if (tid == 0)
	{
		if (it != nullptr) set(it);
		return 1;
	}
	FActorIterator iterator(tid);
	AActor *actor;
	while ((actor = iterator.Next()) != nullptr)
	{
		set(actor);
	}
	return 1;
}

// Chooses a translation once and then gives it to every target. -1 copies the activator's, 1 to
// 65534 select scripted translations counted from 0, so 1 means entry 0, and 0x100007 selects
// standard entry 7. Other values, and -1 without an activator, fall back to the class default.
static int LS_Thing_SetTranslation(line_t *, AActor *it, bool, int tid, int translation, int, int, int)
{
	int range;
	if (translation == -1 && it != nullptr)
	{
		range = int(it->Translation);
	}
	else if (translation >= 1 && translation < 0xFFFF)
	{
		range = TRANSLATION(TRANSLATION_LevelScripted, translation - 1);
	}
	else if (translation == 0x100007)
	{
		range = TRANSLATION(TRANSLATION_Standard, 7);
	}
	else
	{
		range = 0;
	}
	auto set = [&](AActor *actor) {
		// No translation: back to what the class gives.
		actor->Translation = range == 0 ? actor->GetDefault()->Translation : DWORD(range);
	};
	bool ok = false;
	if (tid == 0)
	{
		if (it != nullptr)
		{
			set(it);
			ok = true;
		}
		return ok;
	}
	FActorIterator iterator(tid);
	AActor *actor;
	while ((actor = iterator.Next()) != nullptr)
	{
		set(actor);
		ok = true;
	}
	return ok;
}

static int LS_Thing_SetGoal(line_t *, AActor *, bool, int tid, int goaltid, int delay, int chasegoal, int)
{
	const PClass *patrol = PClass::FindClass(FName("PatrolPoint"));
	AActor *goal = nullptr;
	if (patrol != nullptr)
	{
		FActorIterator goals(goaltid);
		// Stops at the first patrol point with the goal id and passes over other actors that share
		// it. If there is none, goal ends up null, and the walk below then clears the actors'
		// goals.
		while ((goal = goals.Next()) != nullptr && !goal->IsKindOf(patrol))
		{
		}
	}
	bool ok = false;
	FActorIterator iterator(tid);
	AActor *self;
	while ((self = iterator.Next()) != nullptr)
	{
		// Counts as success as soon as an actor has the id, even if it is not shootable and is
		// skipped next.
		ok = true;
		if (!(self->flags & MF_SHOOTABLE))
		{
			continue;
		}
		// A target equal to the old goal means that the actor was heading there. It must be
		// dropped before the goal is replaced, or the actor would go on chasing the old point.
		if (self->target == self->goal)
		{
			self->target = nullptr;
		}
		self->goal = goal;
		if (chasegoal) self->flags5 |= MF5_CHASEGOAL;
		else self->flags5 &= ~MF5_CHASEGOAL;
		if (self->target == nullptr)
		{
			// The delay is in seconds and is turned into tics. It applies only to an actor without
			// a target, so one that is busy with an enemy is not held up.
			self->reactiontime = delay * TICRATE;
		}
	}
	return ok;
}

// The sign of the amount picks the action: positive damages the activator, negative heals it, and
// 0 deals 1000000.
static int LS_DamageThing(line_t *, AActor *it, bool, int amount, int mod, int, int, int)
{
	if (it == nullptr)
	{
		return 0;
	}
	if (amount > 0)
	{
		P_DamageMobj(it, nullptr, nullptr, amount, MODtoDamageType(mod));
	}
	else if (amount < 0)
	{
		amount = -amount;
		if (it->player != nullptr)
		{
			P_GiveBody(it, amount);
		}
		else
		{
			int spawn = it->SpawnHealth();
			// Healing stops at the spawn health: 80 plus 30 with a spawn health of 100 gives 100.
			it->health = it->health + amount > spawn ? spawn : it->health + amount;
		}
	}
	else
	{
		P_DamageMobj(it, nullptr, nullptr, 1000000, MODtoDamageType(mod));
	}
	return 1;
}

// Adds health directly only for a player with a nonzero max; other cases go through P_GiveBody. A
// max of 1 stands for the soulsphere limit. For example, 90 health plus 50 with a max of 120 gives
// 120, while a player already at 120 gets nothing.
static int LS_HealThing(line_t *, AActor *it, bool, int amount, int max, int, int, int)
{
	if (it == nullptr)
	{
		return 0;
	}
	if (max == 0 || it->player == nullptr)
	{
		P_GiveBody(it, amount);
		return 1;
	}
	if (max == 1)
	{
		max = tkr.MaxSoulsphere;
	}
	if (it->health < max)
	{
		it->health += amount;
		if (max > 0 && it->health > max)
		{
			it->health = max;
		}
		// The player record holds its own copy of the health, which has to follow the actor's.
		it->player->health = it->health;
	}
	return 1;
}

static int LS_ForceField(line_t *, AActor *it, bool, int, int, int, int, int)
{
	if (it != nullptr)
	{
		P_DamageMobj(it, nullptr, nullptr, 16, NAME_None);
		// Adding half a turn to the facing angle pushes the activator backwards; the sum wraps
		// round as an unsigned angle.
		P_ThrustMobj(it, it->angle + ANGLE_180, 0x7D000);
	}
	return 1;
}

// Id 0 means the activator for either role, and a nonzero id takes the first actor that has it.
// When the ids are equal the emitter reuses the target already found.
static int LS_NoiseAlert(line_t *, AActor *it, bool, int target, int emitter, int, int, int)
{
	AActor *target_actor = target == 0 ? it : FActorIterator(target).Next();
	AActor *emitter_actor;
	if (emitter == 0)
	{
		emitter_actor = it;
	}
	else if (emitter == target)
	{
		emitter_actor = target_actor;
	}
	else
	{
		emitter_actor = FActorIterator(emitter).Next();
	}
	P_NoiseAlert(target_actor, emitter_actor);
	return 1;
}

static int LS_Radius_Quake(line_t *, AActor *it, bool, int intensity, int duration, int damrad, int tremrad, int tid)
{
	// Radii arrive in steps of 64 units, so 8 means 512. The thing id comes last in the special
	// but goes second here.
	return P_StartQuake(it, tid, intensity, duration, damrad * 64, tremrad * 64, S_FindSound("world/quake"));
}

// Only the first puzzle item with the wanted number is tried. If using it fails, the break leads
// to the same failure sound as having no such item.
static int LS_UsePuzzleItem(line_t *, AActor *it, bool, int itemType, int, int, int, int)
{
	if (it == nullptr)
	{
		return 0;
	}
	for (AInventory *item = it->Inventory; item != nullptr; item = item->Inventory)
	{
		if (item->IsKindOf(RUNTIME_CLASS(APuzzleItem)))
		{
			if (static_cast<APuzzleItem *>(item)->PuzzleItemNumber == itemType)
			{
				if (it->UseInventory(item))
				{
					return 1;
				}
				break;
			}
		}
	}
	S_Sound(it, CHAN_VOICE, "*puzzfail", 1.f, 1.001f);
	return 0;
}

static int LS_StartConversation(line_t *, AActor *it, bool, int target, int facetalker, int, int, int)
{
	AActor *talker = FActorIterator(target).Next();
	// The null tests come first because the later ones read through these pointers. it->player->mo
	// != it turns away a body that belongs to a player but is not the one the player controls.
	// Both sides must be alive, and the talker must be out of combat and have a dialogue.
	if (talker == nullptr || it == nullptr || it->player == nullptr || it->player->mo != it || it->health <= 0
		|| talker->health <= 0 || (talker->flags4 & MF4_INCOMBAT) || talker->Conversation == nullptr)
	{
		return 0;
	}
	talker->ConversationAnimation(0);
	P_StartConversation(talker, it, !!facetalker, true);
	return 1;
}

// Looks the dialogue up once and stores its index and first node in each target. Id 0 clears the
// dialogue with -1 and null, while an unknown id returns 0 and leaves every actor as it was.
static int LS_Thing_SetConversation(line_t *, AActor *it, bool, int tid, int dlg_id, int, int, int)
{
	int dlg_index = -1;
	FKestelDialogueNode *node = nullptr;
	if (dlg_id != 0)
	{
		dlg_index = GetConversation(dlg_id);
		if (dlg_index == -1)
		{
			return 0;
		}
		node = GetConversationPage(dlg_index);
	}
	auto set = [&](AActor *actor) {
		actor->DialogueRootIndex = dlg_index;
		actor->Conversation = node;
	};
	if (tid != 0)
	{
		FActorIterator iterator(tid);
		AActor *actor;
		while ((actor = iterator.Next()) != nullptr)
		{
			set(actor);
		}
	}
	else if (it != nullptr)
	{
		set(it);
	}
	return 1;
}

static int LS_SendToCommunicator(line_t *, AActor *it, bool backSide, int message, int front, int text, int nolog, int)
{
	// With front set, the special answers only from the front side of the line.
	if (front && backSide)
	{
		return 0;
	}
	if (it == nullptr || it->player == nullptr || it->FindInventory(FName("Communicator")) == nullptr)
	{
		return 0;
	}
	if (!nolog)
	{
		it->player->logNumber = message;
	}
	// The log entry above is stored for whichever player triggered this, but the voice and the
	// text are only for a view on the local machine.
	if (it->CheckLocalView(consoleplayer))
	{
		S_StopSound(it, CHAN_VOICE);
		char name[32];
		// Message 12 gives "kvox/voc12". The prefix, the longest int and the terminator take 20
		// characters, so 32 are enough; the same holds for the text key below.
		snprintf(name, sizeof(name), "kvox/voc%d", message);
		S_Sound(nullptr, CHAN_VOICE, name, 1.f, ATTN_NORM);
		char key[32];
		snprintf(key, sizeof(key), "TXT_COMM%d", text);
		const char *str = GStrings[key];
		if (str != nullptr)
		{
			Printf(PRINT_CHAT, "%s\n", str);
		}
	}
	return 1;
}

static int LS_ChangeCamera(line_t *, AActor *it, bool, int tid, int who, int revert, int, int)
{
	// Null both for id 0 and for an id that no actor has; either way the view goes back to the
	// player's own body and the revert flag is cleared.
	AActor *camera = tid != 0 ? FActorIterator(tid).Next() : nullptr;
	auto change = [&](player_t *player) {
		AActor *oldcamera = player->camera;
		if (camera != nullptr)
		{
			player->camera = camera;
			if (revert) player->cheatFlags |= CF_REVERTPLEASE;
		}
		else
		{
			player->camera = player->mo;
			player->cheatFlags &= ~CF_REVERTPLEASE;
		}
		if (oldcamera != player->camera)
		{
			R_ClearPastViewer(player->camera);
		}
	};
	// Only who equal to 0 with a player activator limits the change to that player; any other case
	// changes every player in the game.
	if (it != nullptr && it->player != nullptr && who == 0)
	{
		change(it->player);
	}
	else
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (playeringame[i]) change(&players[i]);
		}
	}
	return 1;
}

// Splits by property: 5 to 15 give or take power-ups and return early, while the rest switch cheat
// flags through mask, and 3 switches flying on the body. allplayers chooses between everyone in
// the game and the activator, who must then be a player.
static int LS_SetPlayerProperty(line_t *, AActor *it, bool, int allplayers, int on, int property, int, int)
{
	if (!allplayers && (it == nullptr || it->player == nullptr))
	{
		return 0;
	}
	// A property that the switch does not list leaves the mask at 0, so the flag updates further
	// down change nothing.
	int mask = 0;
	switch (property)
	{
	case 0: mask = CF_FROZEN; break;
	case 1: mask = CF_NOTARGET; break;
	case 2: mask = CF_INSTANTWEAPSWITCH; break;
	case 3: mask = 0; break;		// flight: no cheat flag of its own
	case 4: mask = CF_TOTALLYFROZEN; break;
	case 16: mask = CF_BUDDHA; break;
	}

	if (property >= 5 && property <= 15)
	{
		// Power-ups.
		static const char *const powers[11] = {
			"PowerInvulnerable", "PowerStrength", "PowerInvisibility", "PowerIronFeet", nullptr,
			"PowerLightAmp", "PowerWeaponLevel2", "PowerFlight", nullptr, nullptr, "PowerSpeed",
		};
		// Indexes the table from property 5, so 12 gives entry 7, PowerFlight. The null entries
		// never reach FindClass: 13 and 14 return at once, and entry 4 is handled inside apply.
		int power = property - 5;
		if (property == 13 || property == 14)
		{
			return 0;
		}
		auto apply = [&](AActor *body, bool subclasses, bool local) {
			if (power == 4)
			{
				// The all-map: the level's map-revealed flag, for the local player.
				if (local)
				{
					if (on) level.flags2 |= LEVEL2_ALLMAP;
					else level.flags2 &= ~LEVEL2_ALLMAP;
				}
				return;
			}
			const PClass *type = PClass::FindClass(FName(powers[power]));
			if (type == nullptr)
			{
				return;
			}
			if (on)
			{
				AInventory *item = body->GiveInventoryType(type);
				// The colour map is set only for invulnerability, and only when on is exactly 1;
				// other nonzero values give the power with its own blend.
				if (item != nullptr && power == 0 && on == 1 && item->IsKindOf(RUNTIME_CLASS(APowerup)))
				{
					static_cast<APowerup *>(item)->BlendColor = MakeSpecialColormap(0);
				}
			}
			else
			{
				AInventory *item = body->FindInventory(type, subclasses);
				if (item != nullptr)
				{
					item->Destroy();
				}
			}
		};
		if (allplayers)
		{
			for (int i = 0; i < MAXPLAYERS; ++i)
			{
				if (playeringame[i] && players[i].mo != nullptr)
				{
					apply(players[i].mo, false, i == consoleplayer);
				}
			}
		}
		else
		{
			// Subtracting the start of the players array gives the activator's player number,
			// which is compared with the local one.
			apply(it, true, it->player - players == consoleplayer);
		}
		return 1;
	}

	if (allplayers)
	{
		// With this compatibility flag, freezing or unfreezing all players by either property
		// switches both freeze flags together.
		if ((ib_compatflags & BCOMPATF_LINKFROZENPROPS) && (mask & (CF_FROZEN | CF_TOTALLYFROZEN)))
		{
			mask = CF_FROZEN | CF_TOTALLYFROZEN;
		}
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (!playeringame[i])
			{
				continue;
			}
			if (on) players[i].cheatFlags |= mask;
			else players[i].cheatFlags &= ~mask;
			if (property == 3 && players[i].mo != nullptr)
			{
				if (on)
				{
					players[i].mo->flags2 |= MF2_FLYING;
					players[i].mo->flags |= MF_NOGRAVITY;
				}
				else
				{
					players[i].mo->flags2 &= ~MF2_FLYING;
					players[i].mo->flags &= ~MF_NOGRAVITY;
				}
			}
		}
	}
	else
	{
		// it->player needs no test here: the check at the top has already returned when there is
		// no player activator.
		if (on) it->player->cheatFlags |= mask;
		else it->player->cheatFlags &= ~mask;
		if (property == 3)
		{
			if (on)
			{
				it->flags2 |= MF2_FLYING;
				it->flags |= MF_NOGRAVITY;
				it->flags7 |= MF7_FLYCHEAT;
			}
			else
			{
				it->flags2 &= ~MF2_FLYING;
				it->flags &= ~MF_NOGRAVITY;
				it->flags7 &= ~MF7_FLYCHEAT;
			}
		}
	}
	return mask != 0;
}

// A hatee candidate: shootable, alive and awake.
static bool CanBeHated(AActor *actor)
{
	return (actor->flags & MF_SHOOTABLE) && actor->health > 0 && !(actor->flags2 & MF2_DORMANT);
}

// The next actor of tid after prev (from the start when prev is null) that may be hated and is
// not the hater. The walk goes round the thing id's list at most once, so a list where only the
// hater qualifies ends with null instead of circling for ever.
static AActor *NextHatee(int tid, AActor *prev, AActor *hater)
{
	FActorIterator iterator(tid);
	AActor *actor;
	if (prev != nullptr)
	{
		// Skip up to the previous pick.
		while ((actor = iterator.Next()) != nullptr && actor != prev)
		{
		}
		if (actor == nullptr)
		{
			// The previous pick has left the id: start over.
			iterator = FActorIterator(tid);
		}
	}
	while ((actor = iterator.Next()) != nullptr)
	{
		if (actor != hater && CanBeHated(actor))
		{
			return actor;
		}
	}
	// Without a previous pick the loop above has already seen the whole list, so a second pass
	// would find nothing new.
	if (prev == nullptr)
	{
		return nullptr;
	}
	// Round again from the start, up to and including the previous pick.
	FActorIterator again(tid);
	while ((actor = again.Next()) != nullptr)
	{
		// Tested before the stop at prev, so the previous pick can be chosen again when it is the
		// only candidate. With A, B and C on the list, B picked last and C as the hater, this pass
		// returns A.
		if (actor != hater && CanBeHated(actor))
		{
			return actor;
		}
		if (actor == prev)
		{
			break;
		}
	}
	return nullptr;
}

// Goes through the haters one by one, sets their hate fields and flags from the type, and may give
// each a target. Type 0 sets a target directly without recording the id; other types record it and
// spread the haters over the hatee's actors with NextHatee.
static int LS_Thing_Hate(line_t *, AActor *it, bool, int hater, int hatee, int type, int, int)
{
	AActor *hatee_actor = nullptr;
	bool nothingToHate = false;
	if (hatee != 0)
	{
		FActorIterator hatees(hatee);
		while ((hatee_actor = hatees.Next()) != nullptr && !CanBeHated(hatee_actor))
		{
		}
		// Tells an id without a fit hatee apart from id 0, which means the activator and also
		// leaves hatee_actor null.
		nothingToHate = hatee_actor == nullptr;
	}

	FActorIterator haters(hater);
	AActor *hater_actor;
	if (hater == 0)
	{
		// Players cannot be given hatred; a script without an activator simply has no hater.
		if (it != nullptr && it->player != nullptr)
		{
			return 0;
		}
		hater_actor = it;
	}
	else
	{
		// Passes over haters that are dead or cannot be shot; the same test is repeated at the end
		// of the loop.
		while ((hater_actor = haters.Next()) != nullptr && (hater_actor->health <= 0 || !(hater_actor->flags & MF_SHOOTABLE)))
		{
		}
	}

	// The rotation starts after this actor: with hatees A, B and C, three haters from outside that
	// list get B, C and then A.
	AActor *pick = hatee_actor;
	while (hater_actor != nullptr)
	{
		if (hater_actor->SeeState != nullptr)
		{
			if (type != 0)
			{
				hater_actor->TIDtoHate = hatee;
				hater_actor->LookCursorActor = nullptr;
				if (hatee != 0)
				{
					// Targets from another id are dropped, so that an old enemy does not take the
					// place of the new one.
					if (hater_actor->target != nullptr && hater_actor->target->tid != hatee)
					{
						hater_actor->target = nullptr;
					}
					if (hater_actor->previousTarget != nullptr && hater_actor->previousTarget->tid != hatee)
					{
						hater_actor->previousTarget = nullptr;
					}
				}
			}
			// The types overlap: 2, 4 and 6 hate without sight, 3 and 4 also hunt players, and 5
			// and 6 ignore players. Each flag is either set or cleared, so nothing remains from an
			// earlier call, and type 0 clears all three.
			if (type == 2 || type == 4 || type == 6) hater_actor->flags3 |= MF3_HATENOSIGHT;
			else hater_actor->flags3 &= ~MF3_HATENOSIGHT;
			if (type == 3 || type == 4) hater_actor->flags3 |= MF3_HATEHUNTPLAYERS;
			else hater_actor->flags3 &= ~MF3_HATEHUNTPLAYERS;
			if (type == 5 || type == 6) hater_actor->flags4 |= MF4_HATEIGNOREPLAYERS;
			else hater_actor->flags4 &= ~MF4_HATEIGNOREPLAYERS;

			AActor *target;
			if (hatee == 0)
			{
				target = it;
			}
			else if (nothingToHate)
			{
				target = nullptr;
			}
			else if (type != 0)
			{
				// Round robin over the hatee's thing id; null when only the hater itself qualifies.
				AActor *next = NextHatee(hatee, pick, hater_actor);
				if (next != nullptr)
				{
					pick = next;
				}
				target = next;
			}
			else
			{
				target = hatee_actor;
			}

			// Type 0 takes its target at once. Other types do so only for a hater that has a goal
			// and is not targeting it at the moment; the rest are left with the recorded id and
			// the flags.
			if (target != nullptr && target != hater_actor
				&& (type == 0 || (hater_actor->goal != nullptr && hater_actor->target != hater_actor->goal)))
			{
				if (hater_actor->target != nullptr)
				{
					hater_actor->previousTarget = hater_actor->target;
				}
				hater_actor->target = target;
				// An activator acting as the hater did not pass the health test of the walk, so it
				// is checked here before it is woken into its see state.
				if (!(hater_actor->flags2 & MF2_DORMANT) && hater_actor->health > 0)
				{
					hater_actor->SetState(hater_actor->SeeState);
				}
			}
		}
		if (hater == 0)
		{
			// With hater id 0 the activator is the only hater, and there is no list to go on with.
			break;
		}
		while ((hater_actor = haters.Next()) != nullptr && (hater_actor->health <= 0 || !(hater_actor->flags & MF_SHOOTABLE)))
		{
		}
	}
	return 1;
}

// The handlers are static, so a special can be reached only through its row in this table.
static FLineSpecialSlots ThingSpecials = {
	{ Thing_Spawn, LS_Thing_Spawn },
	{ Thing_SpawnNoFog, LS_Thing_SpawnNoFog },
	{ Thing_SpawnFacing, LS_Thing_SpawnFacing },
	{ Thing_Projectile, LS_Thing_Projectile },
	{ Thing_ProjectileGravity, LS_Thing_ProjectileGravity },
	{ Thing_ProjectileAimed, LS_Thing_ProjectileAimed },
	{ Thing_ProjectileIntercept, LS_Thing_ProjectileIntercept },
	{ Thing_Move, LS_Thing_Move },
	{ Thing_Damage, LS_Thing_Damage },
	{ Thing_Remove, LS_Thing_Remove },
	{ Thing_Destroy, LS_Thing_Destroy },
	{ Thing_Raise, LS_Thing_Raise },
	{ Thing_Stop, LS_Thing_Stop },
	{ ThrustThing, LS_ThrustThing },
	{ ThrustThingZ, LS_ThrustThingZ },
	{ Thing_Activate, LS_Thing_Activate },
	{ Thing_Deactivate, LS_Thing_Deactivate },
	{ Thing_ChangeTID, LS_Thing_ChangeTID },
	{ Thing_SetSpecial, LS_Thing_SetSpecial },
	{ Thing_SetTranslation, LS_Thing_SetTranslation },
	{ Thing_SetGoal, LS_Thing_SetGoal },
	{ DamageThing, LS_DamageThing },
	{ HealThing, LS_HealThing },
	{ ForceField, LS_ForceField },
	{ NoiseAlert, LS_NoiseAlert },
	{ Radius_Quake, LS_Radius_Quake },
	{ UsePuzzleItem, LS_UsePuzzleItem },
	{ StartConversation, LS_StartConversation },
	{ Thing_SetConversation, LS_Thing_SetConversation },
	{ SendToCommunicator, LS_SendToCommunicator },
	{ ChangeCamera, LS_ChangeCamera },
	{ SetPlayerProperty, LS_SetPlayerProperty },
	{ Thing_Hate, LS_Thing_Hate },
};
