// Teleporters: the core move with its fog, zoom and freeze, the choice of a destination spot, the
// line, thing, group and sector teleports, the silent line-to-line teleport, and the fog actor.
#ifndef __P_TELEPORT_H__
#define __P_TELEPORT_H__

#include "actor.h"
#include "c_cvars.h"

struct line_t;

enum
{
	TELEPORT_DestFog = 1,			// fog at the arrival, the view zoom and the player freeze
	TELEPORT_SourceFog = 2,			// fog at the place left
	TELEPORT_KeepOrientation = 4,	// keep the angle (turned relative to the line, with one)
	TELEPORT_KeepVelocity = 8,		// keep the velocity: no zoom, no freeze
	TELEPORT_KeepHeight = 16,		// keep the height above the floor
};

// z value of P_Teleport: on the floor.
enum : fixed_t { TELEPORT_ONFLOOR = fixed_t(0x80000000) };

// The fog an actor leaves (beforeTele) or arrives in; nothing when its class has none.
void P_SpawnTeleportFog(AActor *mobj, fixed_t x, fixed_t y, fixed_t z, bool beforeTele, bool setTarget);
// Moves thing to the point (z TELEPORT_ONFLOOR: on the floor there) facing angle, as flags say.
// False when something it may not telefrag is in the way.
bool P_Teleport(AActor *thing, fixed_t x, fixed_t y, fixed_t z, angle_t angle, int flags);
// The destination spot of a thing id and sector tag; norandom picks the last match.
AActor *SelectTeleDest(int tid, int tag, bool norandom);
bool EV_Teleport(int tid, int tag, line_t *line, int side, AActor *thing, int flags);
// Moves thing through line to the line of id, keeping its place along the line; reverse keeps its
// direction along the line too. A source line of no length sends it to the exit line's start.
// Fails when the first usable exit line is blocked where it would arrive, or there is none.
bool EV_SilentLineTeleport(line_t *line, int side, AActor *thing, int id, INTBOOL reverse);
bool EV_TeleportOther(int other_tid, int dest_tid, bool fog);
bool EV_TeleportGroup(int group_tid, AActor *victim, int source_tid, int dest_tid, bool moveSource, bool fog);
bool EV_TeleportSector(int tag, int source_tid, int dest_tid, bool fog, int group_tid);
// Moves victim as the source spot would move to the destination spot.
bool DoGroupForOne(AActor *victim, AActor *source, AActor *dest, bool floorz, bool fog);

// The teleport fog: sounds when it appears, and shows the running game's look.
class ATeleportFog : public AActor
{
	DECLARE_CLASS(ATeleportFog, AActor)
public:
	void PostBeginPlay() override;
};

EXTERN_CVAR(Bool, telezoom);

#endif
