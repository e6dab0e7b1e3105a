// Calls of the play ticker and the actor code into subsystems that are not built yet: the
// players' think step, particles, specials, effects, dialogue and the sound system's positional calls. Each has the name and arguments its
// subsystem will give it and a least body in p_awaiting.cpp; when the subsystem lands, its module
// takes the declaration and the definition, and the entry here goes.
#ifndef __P_AWAITING_H__
#define __P_AWAITING_H__

#include <stdint.h>

#include "basictypes.h"
#include "name.h"
#include "c_cvars.h"
#include "textures.h"

class AActor;
class PClass;
struct player_t;
struct msecnode_t;
struct FKestelDialogueNode;

// The movement code's world links, floor search and sector lists have their modules now.
#include "p_map.h"
#include "p_maputl.h"

// Autoaim and hitscans have their module now.
#include "p_hitscan.h"
// Horizontal movement and missile impact have their module now.
#include "p_xymove.h"

// The floor and door movers have their module now.
#include "p_movers.h"
#include "p_specawaiting.h"

// Movers' attached parts have their modules: 3D middle textures and linked sectors.
#include "p_3dmidtex.h"
#include "p_linkedsectors.h"

// Sound sequences have their module.
#include "s_sndseq.h"

// Lightning and the dying actors' unblocking have their modules now.
#include "a_lightning.h"
#include "a_action.h"

// Damage, thing specials and the rest of the movement code's waiting calls.
#include "p_mapawaiting.h"
// The nightmare respawn and falling damage.
// Teleport fog has its module now.
#include "p_teleport.h"

// The bot manager and the bots' observer setting have their module now.
#include "b_bot.h"

// Players, particles, specials and effects run by the play ticker; the specials have their module.
#include "p_spec.h"
// Actor effects have their module now.
#include "p_actoreffects.h"

// Terrain definitions have their module now.
#include "p_terrain.h"

// Particles have their module now.
#include "p_effect.h"

// Dialogues have their module now.
#include "p_conversation.h"

// Traces have their module now; the monsters' noise alert too.
#include "p_trace.h"
#include "p_enemy.h"

// The sound channels have their module.
#include "s_sound.h"

// Earthquakes have their module now.
#include "a_quake.h"

// Special spots have their module now.
#include "a_specialspot.h"

// Screen faders have their module now.
#include "a_sharedglobal.h"

// The fourth game's dagger alert has its module now.
#include "a_kestelweapons.h"

// The announcer has its module now.
#include "announcer.h"
// The status bar's fading message has its module now.
#include "sbar.h"
// Compiled scripts have their module now.
#include "p_acs.h"
// The player think's calls: the 3D floors' sector effects have their module now. (Morphing has
// its module now: a_morph.h.)
#include "p_3dfloors.h"
// The sound table and player sounds have their modules.
#include "s_playersound.h"

#endif
