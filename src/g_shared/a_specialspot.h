// Special spots: map things that mark places for the game (boss teleport targets, the brain's
// cube targets, item respawn points). One registry per level keeps a list of spots per exact
// class and answers: the next spot in turn, a random one, and a random one within a distance band.
#ifndef __A_SPECSPOT_H__
#define __A_SPECSPOT_H__

#include "actor.h"
#include "dthinker.h"
#include "tarray.h"

class ASpecialSpot : public AActor
{
	DECLARE_CLASS(ASpecialSpot, AActor)
public:
	void BeginPlay() override;
	void Destroy() override;
};

// The spots of one class, in the order they were added.
struct FSpotList
{
	const PClass *Type = nullptr;
	TArray<ASpecialSpot *> Spots;
	DWORD Index = 0;		// the next spot handed out in turn
	int Skipped = 0;		// calls since the last spot handed out in turn
	int GivenOut = 0;		// spots this list has given out

	FSpotList() = default;
	explicit FSpotList(const PClass *type) : Type(type) {}

	bool Add(ASpecialSpot *newspot);
	bool Remove(ASpecialSpot *spot);
	ASpecialSpot *GetNextInList(int skipcounter);
	ASpecialSpot *GetSpotWithMinMaxDistance(fixed_t x, fixed_t y, fixed_t mindist, fixed_t maxdist);
	ASpecialSpot *GetRandomSpot(bool onlyfirst);
};

class DSpotState : public DThinker
{
	DECLARE_CLASS(DSpotState, DThinker)
public:
	DSpotState();
	void Destroy() override;
	void Tick() override;
	void Serialize(FArchive &arc) override;
	size_t PropagateMark() override;

	// The level's registry; made when there is none and create is set, else null then.
	static DSpotState *GetSpotState(bool create = true);
	// The list of exactly that class, appended empty when there is none.
	FSpotList *FindSpotList(const PClass *type);
	bool AddSpot(ASpecialSpot *spot);
	bool RemoveSpot(ASpecialSpot *spot);
	ASpecialSpot *GetNextInList(const PClass *type, int skipcounter);
	ASpecialSpot *GetSpotWithMinMaxDistance(const PClass *type, fixed_t x, fixed_t y, fixed_t mindist, fixed_t maxdist);
	ASpecialSpot *GetRandomSpot(const PClass *type, bool onlyonce = false);

	static TObjPtr<DSpotState> SpotState;

private:
	TDeletingArray<FSpotList *> SpotLists;
};

#endif
