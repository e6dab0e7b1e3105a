// Level snapshots: the whole live state of a map written into a compressed archive in memory and
// kept in the map's definition while the players are away from it inside a hub, and the savegame
// chunks that carry every snapshot, the visited maps, the player classes and the deferred script
// requests. G_SerializeLevel is the one level archive order, shared by snapshots and savegames.
#ifndef __G_SNAPSHOT_H__
#define __G_SNAPSHOT_H__

#include <stdio.h>

class FArchive;
struct PNGHandle;

void G_SerializeLevel(FArchive &arc, bool hubLoad);
// Snapshots the current map into its definition (replacing an older snapshot). forHub: for the
// players' return inside a hub, not as part of a savegame.
void G_SnapshotLevel(bool forHub);
// Restores the current map from its definition's snapshot, if any, and drops the snapshot.
void G_UnSnapshotLevel(bool hubLoad);
void G_ClearSnapshots();
void G_WriteSnapshots(FILE *file);
void G_ReadSnapshots(PNGHandle *png);
void P_WriteACSDefereds(FILE *file);
void P_ReadACSDefereds(PNGHandle *png);

#endif
