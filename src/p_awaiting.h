// Calls of the play ticker and the actor code into subsystems that are not built yet: the
// players' think step, particles, specials, effects, dialogue and the sound system's positional calls. Each has the name and arguments its
// subsystem will give it and a least body in p_awaiting.cpp; when the subsystem lands, its module
// takes the declaration and the definition, and the entry here goes.
#ifndef __P_AWAITING_H__
#define __P_AWAITING_H__

#include "basictypes.h"
#include "name.h"
#include "textures/textures.h"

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
int P_AimLineAttack(AActor *t1, angle_t angle, fixed_t distance, AActor **pLineTarget, int vrange = 0,
	int flags = 0, AActor *target = nullptr, AActor *friender = nullptr);
// The player's autoaim setting (the userinfo's aim distance) as an angle.
angle_t P_GetAimDist(player_t *player);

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
// Actor effects have their module now.
#include "p_actoreffects.h"

// Terrain definitions have their module now.
#include "p_terrain.h"

// The particle pool: the particle record, a particle from the free list and one with a random
// drift that fades over its lifetime (both null when the pool is exhausted), the packed colour of
// an RGB value, and the named colours of the colour table.
struct subsector_t;
struct particle_t
{
	fixed_t x, y, z;
	fixed_t velx, vely, velz;
	fixed_t accx, accy, accz;
	BYTE ttl;
	BYTE trans;
	WORD size;
	BYTE bright;
	BYTE fade;
	int color;
	WORD tnext;
	WORD snext;
	subsector_t *subsector;
};
particle_t *NewParticle();
particle_t *JitterParticle(int ttl, double drift = 1.0);
int ParticleColor(int rgb);
int ParticleColor(int r, int g, int b);
extern int grey1, grey2, grey3, grey4, grey5, red, green, blue, yellow, black, red1, green1, blue1, yellow1, purple,
	purple1, white, rblue1, rblue2, rblue3, rblue4, orange, yorange, dred, maroon1, maroon2, blood1, blood2;

// Particles: a splash of count particles along the angle (kind: the surface hit; colour: a blood
// colour or a scheme number).
void P_DrawSplash2(int count, fixed_t x, fixed_t y, fixed_t z, angle_t angle, int kind, int colour);

// Dialogue: a page in an archive, as its index in the page list plus 1 (0: none). A page index
// that the list does not hold ends the load.
class FArchive;
FArchive &operator<<(FArchive &arc, FKestelDialogueNode *&node);

// Compiled level scripts: a script number in an archive (the flag: the number may be a named
// script's negative index).
void P_SerializeACSScriptNumber(FArchive &arc, int &scriptnum, bool was2byte);

// Dialogue: the first page of a class's conversation, -1 for none.
int GetConversation(FName classname);
FKestelDialogueNode *GetConversationPage(int index);

// Traces (hitscan code): the result of one ray, and the ray through sectors, walls and actors.
// The least Trace meets nothing: the ray ends at its full length in the start sector.
struct sector_t;
struct line_t;
struct F3DFloor;
struct FTraceResults
{
	sector_t *Sector;
	FTextureID Texture;
	fixed_t X, Y, Z;
	fixed_t Distance;
	fixed_t Fraction;
	AActor *Actor;
	line_t *Line;
	BYTE Side;
	BYTE HitPart;
	int HitKind;			// 0 nothing, 1 floor, 2 ceiling, 3 wall, 4 actor
	sector_t *WaterSector;
	F3DFloor *Water3DFloor;
	F3DFloor *Hit3DFloor;
};
enum ETraceStatus
{
	TRACE_Stop,
	TRACE_Continue,
	TRACE_Skip,
	TRACE_Abort,
};
bool Trace(fixed_t x, fixed_t y, fixed_t z, sector_t *sector, fixed_t vx, fixed_t vy, fixed_t vz,
	fixed_t maxDist, DWORD actorMask, DWORD wallMask, AActor *ignore, FTraceResults &res, DWORD traceFlags = 0,
	ETraceStatus (*callback)(FTraceResults &res, void *data) = nullptr, void *callbackdata = nullptr);

// Monsters: the noise that wakes them, made by emitter and heard as coming from target (splash:
// the noise of a splash; maxdist 0: no limit).
void P_NoiseAlert(AActor *target, AActor *emitter, bool splash = false, int maxdist = 0);

// Sound: sounds of an actor left behind at its last position; pausing for menus.
void S_RelinkSound(AActor *from, AActor *to);
void S_PauseSound(bool notmusic, bool notsfx);
void S_ResumeSound(bool notsfx);
void S_MarkSoundUsed(int soundid);
// A sound from an actor, or at a point.
void S_Sound(AActor *ent, int channel, int soundid, float volume, float attenuation);
void S_Sound(fixed_t x, fixed_t y, fixed_t z, int channel, int soundid, float volume, float attenuation);

#endif
