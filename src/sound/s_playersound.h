// Player sounds: one reference name (such as "*pain100") plays a different sound for each player
// class and gender. A reference name is a sound-table entry marked IsPlayerReserved whose Link is
// its reserve number; per class and gender a small hash table maps reserve numbers to the entries
// that play. Lookups fall back from the requested gender to male and from the class to the default
// class (the first one defined).
#ifndef __S_PLAYERSOUND_H__
#define __S_PLAYERSOUND_H__

#include "name.h"
#include "s_sound.h"

class AActor;

// The sounds of one player class and gender: reserve number -> sound index.
class FPlayerSoundHashTable
{
public:
	enum { NUM_BUCKETS = 23 };

	FPlayerSoundHashTable();
	FPlayerSoundHashTable(const FPlayerSoundHashTable &other);
	FPlayerSoundHashTable &operator=(const FPlayerSoundHashTable &other);
	~FPlayerSoundHashTable();

	// Maps the key to the sound, replacing an existing mapping.
	void AddSound(unsigned reserve, int sound);
	// The sound of the key; 0 when not mapped.
	int LookupSound(unsigned reserve) const;
	// Marks every mapped sound used.
	void MarkUsed() const;

protected:
	struct Entry
	{
		Entry *Next;
		unsigned ReserveNumber;
		int SoundIndex;
	};
	Entry *Buckets[NUM_BUCKETS];

	void Clear();
	void CopyFrom(const FPlayerSoundHashTable &other);
	const Entry *FindEntry(unsigned key) const;
};

struct FPlayerClassLookup
{
	FString Name;
	WORD ListIndex[3];	// into PlayerSounds per gender; 0xffff for none
};

// A player sound that a skin defined, re-added after every rebuild of the sound table.
struct FSavedPlayerSoundInfo
{
	FName ClassName;
	int Gender;
	int RefIndex;
	int SoundOrLump;	// a sound index for an alias, else a lump
	bool IsAlias;
};

extern TArray<FPlayerClassLookup> PlayerClassLookups;
extern TArray<FPlayerSoundHashTable> PlayerSounds;
extern TArray<FSavedPlayerSoundInfo> SavedPlayerSounds;
extern bool PlayerClassesIsSorted;
extern int DefPlayerClass;
extern FString DefPlayerClassName;
extern int NumPlayerReserves;

// Defining. lumpname is looked up in the sounds namespace (null: no lump). With fromskin the
// definition is also saved, so it survives rebuilds of the table.
int S_AddPlayerSound(const char *pclass, int gender, int refid, const char *lumpname);
int S_AddPlayerSound(const char *pclass, int gender, int refid, int lumpnum, bool fromskin = false);
int S_AddPlayerSoundExisting(const char *pclass, int gender, int refid, int aliasto, bool fromskin = false);
int S_DupPlayerSound(const char *pclass, int gender, int refid, int aliasref);

// The class by name (case-insensitive), -1 when none.
int S_FindPlayerClass(const char *name);
// Ends a definition pass: shrinks the tables, sorts the classes by name and finds the default
// class again.
void S_ShrinkPlayerSoundLists();

// The sound a reference gives for a class and gender (0 when none); any other sound unchanged.
int S_LookupPlayerSound(const char *pclass, int gender, const char *refname);
int S_LookupPlayerSound(const char *pclass, int gender, FSoundID refid);
int S_LookupPlayerSound(int classidx, int gender, FSoundID refid);

// The sound a reference gives for the actor: a player body's sound class and gender, else the
// game's base class and male.
int S_FindSkinnedSound(AActor *actor, FSoundID refname);
int S_FindSkinnedSound(AActor *actor, FName refname);
// name-extension first (a death sound by damage type), then the plain name.
int S_FindSkinnedSoundEx(AActor *actor, const char *name, const char *extendedname);
// Marks every sound of the class (the default class when the name is not one) used.
void S_MarkPlayerSounds(const char *playerclass);

// Re-adds the skins' saved sounds after a full definition pass.
void S_RestorePlayerSounds();
// Empties the class and sound tables (not the saved skin sounds).
void S_ClearPlayerSoundData();

#endif
