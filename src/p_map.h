// Position checks: may an actor stand at a horizontal position, and what would it have there
// (floor, ceiling, drop-off, textures, the actor or line that blocks it, the special lines its box
// touches). Also the floor and ceiling finder used when an actor is placed.
#ifndef __P_MAP_H__
#define __P_MAP_H__

#include "basictypes.h"
#include "tarray.h"
#include "tmap.h"
#include "textures/textures.h"

class AActor;
struct sector_t;
struct line_t;
class FBoundingBox;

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
	FTextureID ceilingTex;
	sector_t *ceilingSourceSector;
	bool touchesMidTexture;
	bool aboveMidTexture;
	bool canFloat;
	bool byMonsterMove;
	line_t *ceilingLimitLine;
	AActor *stepActor;
	bool ripMode;
	TMap<AActor *, bool> rippedActors;
	int pushTime;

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

#endif
