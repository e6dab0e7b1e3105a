// Monster behaviour: walking in the eight compass directions, hearing noises, judging attack
// ranges, finding targets, chasing, raising corpses, facing, and the small pain and death actions.
// Everything here runs on the game thread inside the play ticker, from state actions; every
// random choice draws from a named stream so that demos and network games stay in step.
#ifndef __P_ENEMY_H__
#define __P_ENEMY_H__

#include "actor.h"
#include "tables.h"

struct sector_t;
struct FState;

// The walking directions: east first, counter-clockwise in 45-degree steps.
enum dirtype_t
{
	DIR_EAST,
	DIR_NORTHEAST,
	DIR_NORTH,
	DIR_NORTHWEST,
	DIR_WEST,
	DIR_SOUTHWEST,
	DIR_SOUTH,
	DIR_SOUTHEAST,
	DIR_NONE,
	NUMDIRS
};

// Step per unit of speed along each direction (16.16), the reverse of each direction, and the
// diagonal chosen by 2 * (dy < 0) + (dx > 0).
extern const fixed_t xspeed[8];
extern const fixed_t yspeed[8];
extern const dirtype_t opposite[9];
extern const dirtype_t diags[4];

// Internal flag bits the monster code keeps while it works.
constexpr ActorFlag MF_CHASING = ActorFlag(1u << 13);			// a chase call is running
constexpr ActorFlag5 MF5_GOALFIRST = ActorFlag5(1u << 7);		// walk to the goal even with a target
constexpr ActorFlag5 MF5_INDIALOGUE = ActorFlag5(1u << 29);		// talking: the idle and chase actions rest

// Walking.
// Whether body is a player's body with a cheat bit (CF_ of the player record) set.
bool PlayerHasCheat(const AActor *body, int cheat);
// The player a friendly monster belongs to or follows, or -1.
class FRandom;
int P_FriendlyPlayer(AActor *actor, FRandom &rng);

bool P_Move(AActor *actor);
bool P_TryWalk(AActor *actor);
void P_NewChaseDir(AActor *actor);
void P_DoNewChaseDir(AActor *actor, fixed_t deltax, fixed_t deltay);
void P_RandomChaseDir(AActor *actor);

// Hearing and attack ranges. P_NoiseAlert floods from the emitter's sector; maxdist 0 is no limit.
void P_NoiseAlert(AActor *target, AActor *emitter, bool splash = false, fixed_t maxdist = 0);
void P_RecursiveSound(sector_t *sec, AActor *soundtarget, bool splash, int soundblocks, AActor *emitter,
	fixed_t maxdist);
bool P_CheckMeleeRange2(AActor *actor);
bool P_CheckMissileRange(AActor *actor);
bool P_HitFriend(AActor *actor);

// Target acquisition.
enum
{
	LOOK_NOSIGHT = 1,
	LOOK_NOSOUND = 2,
	LOOK_NOGOAL = 4,
	LOOK_NOSEESOUND = 8,
	LOOK_FULLVOLSEESOUND = 16,
	LOOK_NOJUMP = 32,
};

struct FLookExParams
{
	angle_t fov;
	fixed_t mindist;
	fixed_t maxdist;
	fixed_t maxheardist;
	int flags;
	FState *seestate;
};

bool P_IsVisible(AActor *lookee, AActor *other, bool allaround, FLookExParams *params);
bool P_LookForPlayers(AActor *actor, bool allaround, FLookExParams *params);
bool P_LookForTID(AActor *actor, bool allaround, FLookExParams *params);
AActor *LookForTIDInBlock(AActor *actor, int index, void *params);
bool P_LookForEnemies(AActor *actor, bool allaround, FLookExParams *params);
AActor *LookForEnemiesInBlock(AActor *actor, int index, void *params);
bool P_LookForMonsters(AActor *actor);

// The actors with one thing id that are of a class or derive from it; nothing when the class
// is not registered.
class NActorIterator : public FActorIterator
{
public:
	NActorIterator(FName cls, int id);
	AActor *Next();

private:
	const PClass *type;
};

// The native forms of the actions, for other actions and the tests.
void A_Look(AActor *actor);
// fov in degrees; 0 is the default half circle, 360 all around.
void A_LookEx(AActor *actor, int flags, fixed_t minseedist, fixed_t maxseedist, fixed_t maxheardist, double fov,
	FState *seestate);
void A_Wander(AActor *actor);
void A_Chase(AActor *actor);
void A_DoChase(AActor *actor, bool fastchase, FState *meleestate, FState *missilestate, bool playactive,
	bool nightmarefast, bool dontmove);
bool P_CheckForResurrection(AActor *actor, bool usevilestates);

// Chase flags (third argument of A_Chase).
enum
{
	CHASE_FAST = 1,
	CHASE_NOACTIVESOUND = 2,
	CHASE_NIGHTMAREFAST = 4,
	CHASE_RESURRECT = 8,
	CHASE_DONTMOVE = 16,
};

// Facing.
enum
{
	FACE_BOTTOM = 1,
	FACE_MIDDLE = 2,
	FACE_TOP = 4,
};
angle_t rad2bam(double radians);
void A_Face(AActor *self, AActor *other, angle_t maxturn = 0, angle_t maxpitch = ANGLE_270, angle_t angleoffset = 0,
	angle_t pitchoffset = 0, int flags = 0, fixed_t zoffset = 0);
void A_FaceTarget(AActor *actor);

// Pain and death.
class AInventory;
void A_Pain(AActor *actor);
void A_Scream(AActor *actor);
void A_BossDeath(AActor *actor);
bool A_SinkMobj(AActor *actor, fixed_t speed);
bool A_RaiseMobj(AActor *actor, fixed_t speed);
// Drops an item of the class from the source with the chance (0..255) of dropping at all; the
// item, or null when none was dropped, the drop was not an item or the item acted at once.
AInventory *P_DropItem(AActor *source, const PClass *type, int dropamount, int chance);
void ModifyDropAmount(AInventory *item, int dropamount);
void P_TossItem(AActor *item);
// Whether the actor's death is the last of its class while a player lives.
bool CheckBossDeath(AActor *actor);
int P_Massacre();

#endif
