// Calls of the movement code into subsystems that are not built yet: damage and healing, blood,
// poison, pickups, line and thing specials, the bots' danger test, terrain friction and
// positional sound. Each has the name and arguments its subsystem will give it and a least body
// in p_mapawaiting.cpp; when the subsystem lands, its module takes the definition, and the entry
// here goes. AActor::IsOkayToAttack, IsFriend, IsHostile and CheckSectorTransition are declared
// with the actor, and APlayerPawn::PlayIdle with the player body.
#ifndef __P_MAPAWAITING_H__
#define __P_MAPAWAITING_H__

#include "basictypes.h"
#include "name.h"
// Blood has its module now.
#include "p_blood.h"
// So have damage, healing, poison and pickups.
#include "p_interaction.h"

class AActor;
struct line_t;
struct sector_t;
struct player_t;

// Wall blood has its module now.
#include "p_hitscan.h"

// Impact decals have their module now.
#include "a_decals.h"

// The player's cheat word and bob have their module now.
#include "p_user.h"

// Line activation has its module now.
#include "p_spec.h"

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

// Computer-controlled players' danger test has its module now.
#include "b_bot.h"

// 3D floors have their module now.
#include "p_3dfloors.h"
// Fake-floor triggers have their module (p_water.h).
#include "p_water.h"

// Terrain friction and movement factor have their module now.
#include "p_terrain.h"

// Positional sound has its module.
#include "s_sound.h"

// Sector actions have their module now.
#include "a_sectoraction.h"

// Compiled level scripts have their module now.
#include "p_acs.h"

// Dialogues have their module now.
#include "p_conversation.h"

#endif
