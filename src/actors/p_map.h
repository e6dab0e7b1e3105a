// Position checks: may an actor stand at a horizontal position, and what would it have there
// (floor, ceiling, drop-off, textures, the actor or line that blocks it, the special lines its box
// touches). Also the floor and ceiling finder used when an actor is placed.
#ifndef __P_MAP_H__
#define __P_MAP_H__

#include <memory>

#include "basictypes.h"
#include "tarray.h"
#include "tmap.h"
#include "textures.h"

// Floors steeper than this (the normal's z below cos 45 degrees) are walls: they cannot be
// climbed and block like one.
const fixed_t STEEPSLOPE = 46342;

class AActor;
struct sector_t;
struct line_t;
class FBoundingBox;
struct fixedvec3;

// The actors a ripping record has ripped, as a map from actor to true. The map is made on the
// first rip: most records never rip, and even an empty map allocates.
class FRippedActors
{
public:
	bool *CheckKey(AActor *actor)
	{
		return Map != nullptr ? Map->CheckKey(actor) : nullptr;
	}
	bool &operator[](AActor *actor)
	{
		if (Map == nullptr)
		{
			Map.reset(new TMap<AActor *, bool>);
		}
		return (*Map)[actor];
	}
	// Forgets every actor ripped through, so they may be hit again.
	void Clear()
	{
		Map.reset();
	}

private:
	std::unique_ptr<TMap<AActor *, bool>> Map;
};

// The record of one position test, on the caller's stack.
struct FCheckPosition
{
	AActor *thing;
	fixed_t x, y, z;
	sector_t *sector;
	fixed_t floorz, ceilingz;
	fixed_t dropoffFloorZ;
	FTextureID floorTex;
	int floorterrain;
	sector_t *floorSourceSector;
	sector_t *ceilingSourceSector;
	line_t *ceilingLimitLine;
	AActor *stepActor;
	// Most of what a new record starts with, side by side, so that it is set by few stores.
	FTextureID ceilingTex;
	int pushTime;
	bool ripMode;
	bool byMonsterMove;
	bool touchesMidTexture;
	bool aboveMidTexture;
	bool canFloat;
	FRippedActors rippedActors;

	explicit FCheckPosition(bool rip = false)
	{
		ripMode = rip;
		pushTime = 0;
		byMonsterMove = false;
	}
};

// The special lines the last position test touched without being blocked by them.
extern TArray<line_t *> spechit;

// Where along the line the point nearest to the record's (x, y) lies: 0 at the first vertex,
// 1 << 24 at the second.
fixed_t GetCoefficientClosestPointInLine24(const line_t *ld, const FCheckPosition &tm);
void P_GetFloorCeilingZ(FCheckPosition &tmf, int flags = 0);
bool PIT_FindFloorCeiling(line_t *ld, const FBoundingBox &box, FCheckPosition &tmf, int flags);
void P_FindFloorCeiling(AActor *actor, int flags = 0);

// May the actor stand at (x, y)? Fills the record and the actor's BlockedByActor and
// BlockedByLine; the actor is not moved. actorsonly skips the lines.
bool P_CheckPosition(AActor *thing, fixed_t x, fixed_t y, FCheckPosition &tm, bool actorsonly = false);
// Gives the actor the floor and ceiling a position check found.
void P_TakeFloorAndCeiling(AActor *thing, const FCheckPosition &tm);
bool P_CheckPosition(AActor *thing, fixed_t x, fixed_t y, bool actorsonly = false);
// The same at the position's x and y; its z is not read.
bool P_CheckPosition(AActor *thing, const fixedvec3 &pos, bool actorsonly = false);
bool PIT_CheckLine(line_t *ld, const FBoundingBox &box, FCheckPosition &tm);
bool PIT_CheckThing(AActor *thing, FCheckPosition &tm);
// Whether a missile fired by shooter may hurt victim (infighting rules).
bool CanAttackHurt(AActor *victim, AActor *shooter);
// Whether the ripper's level lets it rip through victim.
bool CheckRipLevel(AActor *victim, AActor *ripper);
bool P_TestMobjLocation(AActor *mobj);
// Whether no solid actor overlaps the actor's height range where it stands; the one found (the
// highest with quick off) goes to onmobj.
bool P_TestMobjZ(AActor *actor, bool quick = true, AActor **onmobj = nullptr);
// One tic of vertical movement applied to the actor's z alone (not relinked).
void P_FakeZMovement(AActor *actor);
// The actor this one would land on after one tic of vertical movement, or null.
AActor *P_CheckOnmobj(AActor *actor);

// Moves the actor to (x, y) when the position allows it, relinks it and runs the specials of the
// lines it crossed; a refused move runs the push specials of the lines that blocked it. dropoff:
// 0 refuses drop-offs, 1 allows them, 2 allows a jump of up to 128 units down towards a target.
bool P_TryMove(AActor *thing, fixed_t x, fixed_t y, int dropoff, const struct secplane_t *onfloor,
	FCheckPosition &tm, bool missileCheck = false);
bool P_TryMove(AActor *thing, fixed_t x, fixed_t y, int dropoff, const struct secplane_t *onfloor = nullptr);
// Whether P_TryMove would accept the move (drop-offs aside), without moving.
bool P_CheckMove(AActor *thing, fixed_t x, fixed_t y);
void CheckForPushSpecial(line_t *line, int side, AActor *mobj, bool windowcheck);
// Places the actor at the point when nothing that it may not telefrag stands there (telefrag: it
// may kill what stands there); modifyactor false only tests. Actors killed on the way stay dead
// when a later one blocks.
bool P_TeleportMove(AActor *thing, fixed_t x, fixed_t y, fixed_t z, bool telefrag, bool modifyactor = true);
// A player spawned on a start kills the players' bodies and monsters standing there (only the
// monsters with mononly).
void P_PlayerStartStomp(AActor *actor, bool mononly = false);
// Runs an actor's own special when something bumps, uses or kills it (death), and turns it on or
// off when its activation flags ask; the flags also say who becomes whose target and who is the
// activator. True when it was switched or its special succeeded.
bool P_ActivateThingSpecial(AActor *thing, AActor *trigger, bool death = false);

// Slides the actor along the wall that refused (tryx, tryy); numsteps is the number of steps the
// caller split the tic's move into.
void P_SlideMove(AActor *mo, fixed_t tryx, fixed_t tryy, int numsteps);
// Bends a walking step to follow a sloped floor, or pushes the actor back from one too steep; the
// plane to walk on, or null. The returned plane may be a static copy, valid until the next call.
const secplane_t *P_CheckSlopeWalk(AActor *actor, fixed_t &xmove, fixed_t &ymove);
// Bounces the actor off the wall that blocked it (or off the floor or ceiling when no wall did);
// false when it does not bounce off walls.
bool P_BounceWall(AActor *mo);
// Bounces the actor off the blocker, sideways or (ontop) off its top; false when it does not
// bounce, and the caller explodes or stops it.
bool P_BounceActor(AActor *mo, AActor *blocker, bool ontop);

// Brings the actors touching the sector into line after its floor (0), ceiling (1) or both (2,
// a moving 3D middle texture) moved by amt; crushes with crunch damage (0 or less: none). True
// when some actor did not fit.
bool P_ChangeSector(sector_t *sector, int crunch, int amt, int floorOrCeil, bool isreset);

// Friction (16.16 factor on horizontal velocity per tic on the ground) and the thrust factor.
// Normal values are ORIG_FRICTION and ORIG_FRICTION_FACTOR (p_setup.h).
enum
{
	FRICTION_FLY = 0xEB00,
};
int P_GetFriction(const AActor *mo, int *frictionfactor);
int P_GetMoveFactor(const AActor *mo, int *frictionp);
int FrictionToMoveFactor(int friction);
fixed_t secfriction(const sector_t *sec, int plane = 0);
fixed_t secmovefac(const sector_t *sec, int plane = 0);

#endif
