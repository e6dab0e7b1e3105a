// Calls of the movement code into subsystems that are not built yet: damage and healing, blood,
// poison, pickups, line and thing specials, the bots' danger test, terrain friction and
// positional sound. Each has the name and arguments its subsystem will give it and a least body
// in p_mapawaiting.cpp; when the subsystem lands, its module takes the definition, and the entry
// here goes. AActor::IsOkayToAttack, Slam, SpecialMissileHit, GetMissileDamage,
// FloorBounceMissile, IsFriend, IsHostile and CheckSectorTransition are declared with the actor.
#ifndef __P_MAPAWAITING_H__
#define __P_MAPAWAITING_H__

#include "basictypes.h"
#include "name.h"
// Blood has its module now.
#include "p_blood.h"

class AActor;
struct line_t;
struct sector_t;
struct player_t;

// Damage flags.
enum
{
	DMG_NO_ARMOR = 1,
	DMG_INFLICTOR_IS_PUFF = 2,
	DMG_THRUSTLESS = 4,
	DMG_FORCED = 8,
};
int P_DamageMobj(AActor *target, AActor *inflictor, AActor *source, int damage, FName mod, int flags);
bool P_GiveBody(AActor *actor, int num, int max);
bool P_PoisonMobj(AActor *target, AActor *inflictor, AActor *source, int damage, int duration, int period,
	FName type);
void P_TouchSpecialThing(AActor *special, AActor *toucher);
void P_TraceBleed(int damage, AActor *target, AActor *missile);

// Line and thing specials.
bool P_ActivateLine(line_t *line, AActor *mo, int side, int activationType);
bool P_PredictLine(line_t *line, AActor *mo, int side, int activationType);
bool P_ActivateThingSpecial(AActor *thing, AActor *trigger, bool death = false);

// Actor activation flags.
enum
{
	THINGSPEC_Default = 0,
	THINGSPEC_ThingActs = 1,
	THINGSPEC_ThingTargets = 2,
	THINGSPEC_TriggerTargets = 4,
	THINGSPEC_MonsterTrigger = 8,
	THINGSPEC_MissileTrigger = 16,
	THINGSPEC_ClearSpecial = 32,
	THINGSPEC_NoDeathSpecial = 64,
	THINGSPEC_TriggerActs = 128,
	THINGSPEC_Activate = 256,
	THINGSPEC_Deactivate = 512,
	THINGSPEC_Switch = 1024,
};

// Computer-controlled players: whether the bot brain of the body keeps out of the sector (and
// has then dropped its destination).
bool P_BotAvoidsSector(AActor *body, sector_t *sector);

// 3D floors: rebuild a sector's list after a plane moved. Fake-floor triggers for an actor that
// moved from oldz.
void P_Recalculate3DFloors(sector_t *sector);
void P_CheckFakeFloorTriggers(AActor *mo, fixed_t oldz, bool oldz_has_viewheight = false);

// Terrain friction and movement factor of a terrain index; 0 for none.
fixed_t P_TerrainFriction(int terrain);
fixed_t P_TerrainMoveFactor(int terrain);

// Positional sound from an actor.
void S_Sound(AActor *ent, int channel, const char *name, float volume, float attenuation);

#endif
