// The player's tic: turning a tic command into view changes and movement of the body, the view
// height and bob, crouching, landing damage, the dead player's tic, and the client-side
// prediction of the local player in a network game. All of it runs on the game thread; the
// movement arithmetic is 16.16 fixed point only, so every node computes the same result.
#ifndef __P_USER_H__
#define __P_USER_H__

#include "basictypes.h"
#include "c_cvars.h"
#include "a_pickups.h"
#include "actor.h"

class AActor;
struct player_t;

// The per-tic step of a player in the game; a slot without a body stops the game with an error.
void P_PlayerThink(player_t *player);
// The dead player's step: sinking view, turning toward the killer, respawning.
void P_DeathThink(player_t *player);
bool P_IsPlayerTotallyFrozen(const player_t *player);

// Turning, ground test, thrust and bob of one tic.
void P_MovePlayer(player_t *player);
void P_ForwardThrust(player_t *player, angle_t angle, fixed_t move);
void P_SideThrust(player_t *player, angle_t angle, fixed_t move);
// Adds to the player's bob momentum record.
void P_Bob(player_t *player, angle_t angle, fixed_t move, bool forward);
// Bob amplitude, view height recovery and viewZ.
void P_CalcHeight(player_t *player);
// One crouch step: direction 1 stands up, -1 crouches down. A ceiling too low undoes standing up.
void P_CrouchMove(player_t *player, int direction);
// Landing damage of an actor; sounds and noise only for a player's body.
void P_FallingDamage(AActor *actor);
// May change the sprite and scale of an actor that belongs to a player (crouching, skins).
void P_CheckPlayerSprite(AActor *actor, int &spritenum, fixed_t &scalex, fixed_t &scaley);

// The cheat word read by the movement code: a prediction replay, the second no-clipping mode.
bool P_PlayerIsPredicting(const player_t *player);
bool P_PlayerHasNoClip2(const player_t *player);
// The view bob follows a body slowed by a wall: each bob component is limited to the body's new
// velocity component.
void P_PlayerClipBob(AActor *body);

// Prediction. P_UnPredictPlayer restores the record and the body exactly, list orders included;
// it must run before any real game tic.
void P_PredictPlayer(player_t *player);
void P_UnPredictPlayer();
void P_PredictionLerpReset();

// A predicted position; tic 0 or below means none.
struct PredictPos
{
	int tic;
	fixed_t x, y, z;
};
// Eases from toward to by scale; false once the result is close enough to stop.
bool P_LerpCalculate(const PredictPos &from, const PredictPos &to, PredictPos &result, float scale);

EXTERN_CVAR(Float, sv_aircontrol);
EXTERN_CVAR(Bool, cl_noprediction);
EXTERN_CVAR(Bool, cl_predict_specials);
EXTERN_CVAR(Float, cl_predict_lerpscale);
EXTERN_CVAR(Float, cl_predict_lerpthreshold);

#endif
