// Using lines and actors, puzzle items, starting a conversation and placing the chase camera. Each
// walks a path or traces a ray from an actor along its angle; all run on the game thread and use
// the movement code's globals (validcount, the intercept list), so none may run inside another
// path walk.
#ifndef __P_USE_H__
#define __P_USE_H__

#include "basictypes.h"

class AActor;
struct player_t;
struct sector_t;

// The player's use action: the first usable line or actor in front of the body, else the body's
// sector actions; a wall in the way without anything taking the use makes the body grunt.
void P_UseLines(player_t *player);
// Walks from the user to (endx, endy); true when the use was taken (something was activated, or a
// wall ended the way). foundline is set when a plain line was passed on the way.
bool P_UseTraverse(AActor *usething, fixed_t endx, fixed_t endy, bool &foundline);
// True when a wall without a special blocks the user's way to (endx, endy).
bool P_NoWayTraverse(AActor *usething, fixed_t endx, fixed_t endy);
// Uses puzzle item number puzzleItemType on the line or actor in front of the user; true when one
// waited for that item (its script then started and its special is cleared).
bool P_UsePuzzleItem(AActor *PuzzleItemUser, int PuzzleItemType);
// Starts the conversation of the talker in front of the player's body; true when one started.
bool P_TalkFacing(AActor *player);
// The chase camera's place behind the actor, in front of any wall, and its sector.
void P_AimCamera(AActor *t1, fixed_t &CameraX, fixed_t &CameraY, fixed_t &CameraZ, sector_t *&CameraSector);

#endif
