// Calls of the line activation, the sector specials and the teleporters into subsystems that are
// not built yet: locks, level exits, and the lights, scrollers, pushers, friction, portals,
// sector links, timed doors and 3D middle textures that map specials set up. Each has the name
// and arguments its subsystem will give it (the thinkers built by constructor get a creating call
// here) and a least body in p_specawaiting.cpp; when the subsystem lands, its module takes the
// declaration and the definition, and the entry here goes.
#ifndef __P_SPECAWAITING_H__
#define __P_SPECAWAITING_H__

#include "m_fixed.h"

class AActor;
class ASkyViewpoint;
struct line_t;
struct sector_t;

#include "a_keys.h"

// Portals and sky viewpoints have their module.
#include "p_portals.h"

// Linked sectors and 3D middle textures have their modules.
#include "p_linkedsectors.h"
#include "p_3dmidtex.h"

// Level exits have their module now.
#include "g_levelexit.h"

// Dialogues have their module now.
#include "p_conversation.h"
// Binary-table patches: the patchable soul-sphere maximum ("Max Soulsphere").
int DehMaxSoulsphere();

#endif
