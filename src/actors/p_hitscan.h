// Instant attacks: the autoaim search that picks a target and the pitch that hits it, hitscans that
// damage the first actor on their line and leave puffs, blood, decals and splashes, rails that
// pierce every actor to the first wall, and the wall blood sprayed behind a wounded actor.
#ifndef __P_HITSCAN_H__
#define __P_HITSCAN_H__

#include "actor.h"
#include "basictypes.h"
#include "c_cvars.h"
#include "name.h"
#include "dobjtype.h"

struct PClass;
struct player_t;

// P_AimLineAttack's flags.
enum
{
	ALF_FORCENOSMART = 1,			// ignore sv_smartaim
	ALF_CHECK3D = 2,				// the first hittable actor beyond the range in 3D ends the search
	ALF_CHECKNONSHOOTABLE = 4,		// accept actors that are not shootable, ghosts too
	ALF_CHECKCONVERSATION = 8,		// accept actors with a dialogue even when not shootable
	ALF_NOFRIENDS = 16,				// skip the friender's friends
};

// P_LineAttack's flags.
enum
{
	LAF_ISMELEEATTACK = 1,
	LAF_NORANDOMPUFFZ = 2,
	LAF_NOIMPACTDECAL = 4,
};

// P_RailAttack's flags (the trail reads the whole value too).
enum
{
	RAF_SILENT = 1,
	RAF_NOPIERCE = 2,
	RAF_FULLBRIGHT = 8,
	RAF_CENTERZ = 16,
};


EXTERN_CVAR(Int, sv_smartaim);
EXTERN_CVAR(Bool, cl_doautoaim);
EXTERN_CVAR(Bool, cl_bloodsplats);

// The height attacks start from: the middle of the shooter, raised to a player's attack height
// (scaled by crouching) or by 8 units for anything else.
fixed_t P_ShootHeight(AActor *t1);

// The pitch to fire at along angle, and through pLineTarget the actor it aims at (null for none).
// vrange 0 lets the shooter's kind and settings choose the vertical window; a given target is the
// only actor considered; friender (the shooter when null) decides who counts as a friend.
int P_AimLineAttack(AActor *t1, angle_t angle, fixed_t distance, AActor **pLineTarget = nullptr,
	angle_t vrange = 0, int flags = 0, AActor *target = nullptr, AActor *friender = nullptr);

// Fires a hitscan. Returns the puff left in the world, or null; victim and actualdamage (cleared
// first) receive the actor hit and the damage the damage code dealt.
// A null pufftype means "BulletPuff" by name.
AActor *P_LineAttack(AActor *t1, angle_t angle, fixed_t distance, int pitch, int damage, FName damageType,
	const PClass *pufftype, int flags = 0, AActor **victim = nullptr, int *actualdamage = nullptr);
AActor *P_LineAttack(AActor *t1, angle_t angle, fixed_t distance, int pitch, int damage, FName damageType,
	FName pufftype, int flags = 0, AActor **victim = nullptr, int *actualdamage = nullptr);

// The first actor with one of actorMask's flags on the line, without any effect; lines with a flag
// of wallMask stop the line.
AActor *P_LinePickActor(AActor *t1, angle_t angle, fixed_t distance, int pitch, ActorFlags actorMask,
	DWORD wallMask);

// Blood decals on the walls behind a wounded actor: from a point along angle and pitch, from the
// actor's middle, from its middle in a random direction, or away from the missile that hit it.
void P_TraceBleed(int damage, fixed_t x, fixed_t y, fixed_t z, AActor *actor, angle_t angle, int pitch);
void P_TraceBleed(int damage, AActor *target, angle_t angle, int pitch);
void P_TraceBleed(int damage, AActor *target, AActor *missile);
void P_TraceBleed(int damage, AActor *target);

// A piercing rail along the shooter's angle and pitch plus the offsets, started sideways and
// vertically offset; pufftype null means "BulletPuff". Draws its trail when done.
void P_RailAttack(AActor *source, int damage, int offset_xy, fixed_t offset_z = 0, int color1 = 0, int color2 = 0,
	double maxdiff = 0, int flags = 0, const PClass *puffclass = nullptr, angle_t angleoffset = 0,
	angle_t pitchoffset = 0, fixed_t distance = 8192 * FRACUNIT, int duration = 0, double sparsity = 1.0,
	double drift = 1.0, const PClass *spawnclass = nullptr, int SpiralOffset = 270);

#endif
