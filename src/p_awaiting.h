// Calls of the play ticker and the actor code into subsystems that are not built yet: the
// players' think step, particles, specials, effects, dialogue and the sound system's positional calls. Each has the name and arguments its
// subsystem will give it and a least body in p_awaiting.cpp; when the subsystem lands, its module
// takes the declaration and the definition, and the entry here goes.
#ifndef __P_AWAITING_H__
#define __P_AWAITING_H__

#include "basictypes.h"
#include "name.h"

class AActor;
struct player_t;
struct msecnode_t;
struct FKestelDialogueNode;

// The movement code's world links, floor search and sector lists have their modules now.
#include "p_map.h"
#include "p_maputl.h"
enum
{
	FFCF_ONLYSPAWNPOS = FLOORCEIL_SPAWNSPOT,
};

// Movement code: the horizontal move (returns the floor height before it), the actor this one
// would land on, bounces off actors and the thing specials they bump.
fixed_t P_XYMovement(AActor *mo, fixed_t scrollx, fixed_t scrolly);
AActor *P_CheckOnmobj(AActor *thing);
bool P_BounceActor(AActor *mo, AActor *bouncemo, bool ontop);
void P_ExplodeMissile(AActor *missile, struct line_t *explodeline, AActor *target);
void P_HitFloor(AActor *thing);
// A bounce off the wall that blocked the actor.
bool P_BounceWall(AActor *mo);
// The pitch of an aim line from the shooter along the angle; the actor it found, or null.
int P_AimLineAttack(AActor *t1, angle_t angle, fixed_t distance, AActor **pLineTarget, int vrange = 0);
// The player's autoaim setting (the userinfo's aim distance) as an angle.
angle_t P_GetAimDist(player_t *player);

// Damage, thing specials and the rest of the movement code's waiting calls.
#include "p_mapawaiting.h"
// The nightmare respawn and falling damage.
// Teleport fog at a point, before or after the teleport.
void P_SpawnTeleportFog(AActor *mobj, fixed_t x, fixed_t y, fixed_t z, bool beforeTele, bool setTarget);

// The bot manager: the freeze switch the ticker flips.
struct FPelvarMaster
{
	bool freezeBots = false;
	bool freezeBotsPending = false;
	int botCount = 0;
	bool feedingBots = false;
};
extern FPelvarMaster bglobal;

// The status bar's tic.
void ST_Tick();

// Players, particles, specials and effects run by the play ticker.
void P_NewPspriteTick();
void P_ThinkParticles();
void P_UpdateSpecials();
void P_RunEffects();

// Terrain definitions: a terrain's foot clip, and the splash of an actor meeting a liquid
// (P_HitWater, declared in p_water.h, needs the terrain's splash definition).
fixed_t P_TerrainFootClip(int terrain);

// Particles: a splash of count particles along the angle (kind: the surface hit; colour: a blood
// colour or a scheme number).
void P_DrawSplash2(int count, fixed_t x, fixed_t y, fixed_t z, angle_t angle, int kind, int colour);

// Dialogue: the first page of a class's conversation, -1 for none.
int GetConversation(FName classname);
FKestelDialogueNode *GetConversationPage(int index);

// Sound: sounds of an actor left behind at its last position; pausing for menus.
void S_RelinkSound(AActor *from, AActor *to);
void S_PauseSound(bool notmusic, bool notsfx);
void S_ResumeSound(bool notsfx);
void S_MarkSoundUsed(int soundid);
// A sound from an actor, or at a point.
void S_Sound(AActor *ent, int channel, int soundid, float volume, float attenuation);
void S_Sound(fixed_t x, fixed_t y, fixed_t z, int channel, int soundid, float volume, float attenuation);

// The player think's calls: sector and floor effects of the player's sector, using lines and
// talking, weapon sprites, morphing, poison damage, noise, facing and the level music.
void P_PlayerOnSpecial3DFloor(player_t *player);
void P_PlayerInSpecialSector(player_t *player, struct sector_t *sector);
void P_PlayerOnSpecialFlat(player_t *player, int floorType);
bool P_TalkFacing(AActor *player);
void P_UseLines(player_t *player);
void P_MovePsprites(player_t *player);
bool P_UndoPlayerMorph(player_t *activator, player_t *player, int unmorphflag, bool force);
void P_PoisonDamage(player_t *player, AActor *source, int damage, bool playPainSound);
void P_NoiseAlert(AActor *target, AActor *emitter, bool splash);
// The angle difference (below a half turn) from source's facing to target in delta; true when the
// turn is toward larger angles.
bool P_FaceMobj(AActor *source, AActor *target, angle_t *delta);
bool S_ChangeMusic(const char *musicname, int order, bool looping, bool force);
void S_StopSound(AActor *ent, int channel);
bool S_IsActorPlayingSomething(AActor *actor, int channel, int soundid);
// The sound of a player's sound class for a logical name such as "*falling", 0 for none.
int S_FindSkinnedSound(AActor *actor, FName refname);

#endif
