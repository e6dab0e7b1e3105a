// Calls of the level set-up, the new-game code and the map-thing spawner into subsystems that are
// not built yet (level scripts, dialogues, slopes, 3D floors, specials, polyobjects, sound,
// particles, the automap, hubs and statistics). Each has the name its subsystem will give it and a
// least body in p_setupawaiting.cpp; when the subsystem lands, its module takes the declaration
// and the definition, and the entry here goes.
#ifndef __P_SETUPAWAITING_H__
#define __P_SETUPAWAITING_H__

struct MapData;
class AActor;

// Dialogues have their module now.
#include "p_conversation.h"
// The compiled level scripts' requests for this map have their module.
#include "p_acs.h"

// Slopes, 3D floors, particles and sight; the sector and line specials and the polyobjects have
// their modules.
#include "p_spec.h"
#include "po_man.h"
// Slopes and 3D floors have their modules.
#include "p_slopes.h"
#include "p_3dfloors.h"

// Sound has its module.
#include "s_sound.h"

// Game flow pieces of other parts: announcer, automap, hub snapshots, travel and statistics.
void AnnounceGameStart();
// Hubs, snapshots, travel and statistics have their modules now.
#include "g_hub.h"
#include "g_snapshot.h"
#include "g_levelexit.h"
#include "statistics.h"

#endif
