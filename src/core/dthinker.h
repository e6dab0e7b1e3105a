// Thinkers: collected objects kept in per-status-number lists, of which those with status numbers
// 32 to 127 act once per game tic, in ascending order of status number.
// A thinker made during a tic waits in the fresh list of its status number and still ticks in the
// same tic. A thinker is always in exactly one list until destroyed: every override of Destroy in
// a thinker class ends by calling its parent's, which takes the thinker out of its list.
#ifndef __DTHINKER_H__
#define __DTHINKER_H__

#include "dobject.h"
#include "stats.h"

class DThinker;
class FArchive;

// Status numbers the engine uses. Numbers below STAT_FIRST_THINKING never tick.
enum
{
	MAX_STATNUM = 127,

	STAT_INFO = 0,				// the spot-state singleton
	STAT_DECAL = 1,				// decals
	STAT_AUTODECAL = 2,			// impact decals, whose number is limited; the first is the oldest
	STAT_CORPSEPOINTER = 3,		// corpse queue entries
	STAT_TRAVELLING = 4,		// player bodies, their items and bots carried over a level change
	// Console commands waiting out a wait: they outlive level changes, and the game ticker runs
	// this list once per game tic in every game state, not with the play ticker's lists. A
	// savegame carries them; a hub snapshot must not.
	STAT_WAITINGCOMMAND = 5,

	STAT_FIRST_THINKING = 32,
	STAT_SCROLLER = 32,			// scrollers
	STAT_PLAYER = 33,			// player bodies
	STAT_LIGHTNING = 35,		// the lightning thinker
	STAT_DECALTHINKER = 36,		// decal thinkers
	STAT_INVENTORY = 37,		// inventory items
	STAT_LIGHT = 38,			// sector light effects
	STAT_LIGHTTRANSFER = 39,	// light transfers, which tick after the light effects
	STAT_EARTHQUAKE = 40,		// earthquakes
	STAT_MAPMARKER = 41,		// map markers
	STAT_DEFAULT = 100,			// actors and most other thinkers
	STAT_SECTOREFFECT = 101,	// sector effects constructed empty for loading
	STAT_ACTORMOVER = 102,		// actor movers
	STAT_SCRIPTS = 103,			// the level script thinkers
	STAT_BOT = 104,				// bots

	// Holds only player bodies set aside while a hub snapshot is read; never ticks, never saved.
	STAT_SIDELIST = MAX_STATNUM + 1,
};

// One circular doubly linked list of thinkers through a sentinel made on first use.
class FThinkerList
{
public:
	FThinkerList()
		: Sentinel(nullptr)
	{
	}
	// The thinker must be in no list and not destroyed.
	void AddTail(DThinker *thinker);
	DThinker *GetHead() const;
	DThinker *GetTail() const;
	// Empty when there is no sentinel or the sentinel's NextThinker is null. A list that once held
	// thinkers keeps its sentinel and so never counts as empty again (its section is still saved).
	bool IsEmpty() const;

	DThinker *Sentinel;
};

class DThinker : public DObject
{
	DECLARE_CLASS(DThinker, DObject)

public:
	// Appended to the fresh list of statnum (clamped to MAX_STATNUM), unless an archive is reading
	// the thinker lists.
	DThinker(int statnum = STAT_DEFAULT);
	void Destroy() override;
	size_t PropagateMark() override;
	virtual ~DThinker();
	// Both run once per tic for a thinker of a ticking status number; the base does nothing.
	virtual void Tick();
	// Runs once, right before the first Tick.
	virtual void PostBeginPlay();

	// The thinker must be in a list.
	void ChangeStatNum(int statnum);

	// One game tic: the regular lists 32 to 127, then passes over the fresh lists until none is left.
	static void RunThinkers();
	// The same for the one list statnum, ticking or not.
	static void RunThinkerList(int statnum);
	// Every list but the travelling one and the waiting commands is emptied and a full
	// collection runs.
	static void DestroyAllThinkers();
	// The same, except that player bodies still owned by their players are set aside.
	static void DestroyMostThinkers();
	// The thinker-list section of a savegame or snapshot. hubLoad keeps the travelling players;
	// a savegame's load replaces the waiting commands as well.
	static void SerializeAll(FArchive &arc, bool hubLoad);
	// Marks every list's sentinel, and so every thinker. A collector root.
	static void MarkRoots();
	// The head of the regular list of statnum, else of its fresh list, else null.
	static DThinker *FirstThinker(int statnum);

	// Set while an archive reads the thinker lists: the reader links the thinkers it makes.
	static bool bSerialOverride;

	// Decides whether a thinker of list STAT_PLAYER is a player body that its player still names as
	// its body, so that DestroyMostThinkers sets it aside. Installed by the player code; while null,
	// no thinker is kept.
	static bool (*IsOwnedPlayerBody)(DThinker *thinker);

	// Time spent in the last RunThinkers.
	static cycle_t ThinkCycles;

	// Index STAT_SIDELIST is the side list.
	static FThinkerList Thinkers[MAX_STATNUM + 2];
	static FThinkerList FreshThinkers[MAX_STATNUM + 1];

	// Links of the thinker's list; both null while the thinker is in no list. Read only.
	DThinker *NextThinker;
	DThinker *PrevThinker;

private:
	enum no_link_type { NO_LINK };
	// A sentinel: linked by its list.
	DThinker(no_link_type);

	static void DestroyThinkersInList(FThinkerList &list);
	static void DestroyMostThinkersInList(FThinkerList &list, int stat);
	static int TickThinkers(FThinkerList *list, FThinkerList *dest);
	static void SaveList(FArchive &arc, DThinker *node);
	void Remove();

	friend class FThinkerList;
	friend class FThinkerIterator;
};

// The thinker that the running tic loop visits next. A thinker leaving its list moves this on.
extern DThinker *NextToThink;

// Finds the thinkers of a class and its subclasses. Status numbers 0 to 127 restrict the search to
// that number; anything else searches every ticking status number. The caller may destroy the
// thinker Next has just returned, but not the one after it before the next call.
class FThinkerIterator
{
protected:
	const PClass *m_ParentType;

private:
	DThinker *m_CurrThinker;
	BYTE m_Stat;
	bool m_SearchStats;
	bool m_SearchingFresh;

public:
	FThinkerIterator(const PClass *type, int statnum = MAX_STATNUM + 1);
	// Continues after prev (from the start when prev is null or the last of its list).
	FThinkerIterator(const PClass *type, int statnum, DThinker *prev);
	// Null at the end; the next call starts over.
	DThinker *Next();
	void Reinit();
};

template<class T>
class TThinkerIterator : public FThinkerIterator
{
public:
	TThinkerIterator(int statnum = MAX_STATNUM + 1)
		: FThinkerIterator(RUNTIME_CLASS(T), statnum)
	{
	}
	// A name that is no class gives an iterator that finds nothing.
	TThinkerIterator(ENamedName subclass, int statnum = MAX_STATNUM + 1)
		: FThinkerIterator(PClass::FindClass(subclass), statnum)
	{
	}
	TThinkerIterator(FName subclass, int statnum = MAX_STATNUM + 1)
		: FThinkerIterator(PClass::FindClass(subclass), statnum)
	{
	}
	TThinkerIterator(const PClass *subclass, int statnum = MAX_STATNUM + 1)
		: FThinkerIterator(subclass, statnum)
	{
	}
	TThinkerIterator(int statnum, DThinker *prev)
		: FThinkerIterator(RUNTIME_CLASS(T), statnum, prev)
	{
	}
	T *Next()
	{
		return static_cast<T *>(FThinkerIterator::Next());
	}
};

// An object reference with DThinker as the expected class.
FArchive &operator<<(FArchive &arc, DThinker *&object);

#endif
