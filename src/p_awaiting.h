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
// Autoaim and hitscans have their module now.
#include "p_hitscan.h"

// Damage, thing specials and the rest of the movement code's waiting calls.
#include "p_mapawaiting.h"
// The nightmare respawn and falling damage.
// Teleport fog at a point, before or after the teleport.
void P_SpawnTeleportFog(AActor *mobj, fixed_t x, fixed_t y, fixed_t z, bool beforeTele, bool setTarget);
void P_FallingDamage(AActor *mo);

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
void P_PlayerThink(player_t *player);
void P_ThinkParticles();
void P_UpdateSpecials();
void P_RunEffects();

// Terrain definitions: a terrain's foot clip, and the splash of an actor meeting a liquid
// (P_HitWater, declared in p_water.h, needs the terrain's splash definition).
fixed_t P_TerrainFootClip(int terrain);

// Particles: a splash of count particles along the angle (kind: the surface hit; colour: a blood
// colour or a scheme number).
void P_DrawSplash2(int count, fixed_t x, fixed_t y, fixed_t z, angle_t angle, int kind, int colour);

// Particles: one particle record, the pool's hand-out calls (null when the pool is exhausted; with
// no pool yet, always) and the packed colours the rail trails use.
struct subsector_t;
struct particle_t
{
	fixed_t x, y, z;
	fixed_t velx, vely, velz;
	fixed_t accx, accy, accz;
	BYTE ttl;
	BYTE trans;
	WORD size;
	BYTE bright : 1;
	BYTE fade;
	int color;
	WORD tnext;
	WORD snext;
	subsector_t *subsector;
};
particle_t *NewParticle();
particle_t *JitterParticle(int ttl, double drift = 1.0);
int ParticleColor(int rgb);
int ParticleColor(int red, int green, int blue);
extern int grey1, grey2, grey4, rblue1, rblue2, rblue3, rblue4;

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

// Sound: whether the actor plays soundid (-1 or 0: any sound) on the channel (0: any channel); whether
// two logical names give the same sound for the actor.
bool S_IsActorPlayingSomething(AActor *actor, int channel, int soundid);
bool S_AreSoundsEquivalent(AActor *actor, const char *name1, const char *name2);

#include "tables.h"
// Monster facing: turns self towards other, by at most maxturn (0: no limit) and pitches it by at
// most maxpitch.
void A_Face(AActor *self, AActor *other, angle_t maxturn = 0, angle_t maxpitch = ANGLE_270, angle_t angleoffset = 0,
	angle_t pitchoffset = 0, int flags = 0, fixed_t zoffset = 0);

#endif
