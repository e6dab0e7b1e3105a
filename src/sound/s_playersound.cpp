// Player sounds: the class and gender tables behind reference names, their lookups with the
// fall-backs, the sounds that skins define and the listing of the tables.

#include <algorithm>
#include <string.h>
#include <vector>

#include "s_playersound.h"
#include "actor.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "gi.h"
#include "w_wad.h"
#include "dobject.h"
#include "gamedataoptions.h"
#include "printing.h"
#include "resourcefile.h"

// Each entry holds a class name and three indices into PlayerSounds, one per gender; 0xffff in a
// slot means that gender has no table yet.
TArray<FPlayerClassLookup> PlayerClassLookups;
TArray<FPlayerSoundHashTable> PlayerSounds;
// Definitions that came from skins, kept in the order they were made so that S_RestorePlayerSounds
// can replay them after the tables are cleared.
TArray<FSavedPlayerSoundInfo> SavedPlayerSounds;
// Decides two things: whether S_FindPlayerClass may search by halves, and whether a lookup
// replaces an unavailable sound with a fall-back.
bool PlayerClassesIsSorted;
// An index into PlayerClassLookups, so sorting makes it stale; the name beside it is what finds
// the class again.
int DefPlayerClass;
FString DefPlayerClassName;
int NumPlayerReserves;

// ---------------------------------------------------------------------------------------------
// One class and gender's table

FPlayerSoundHashTable::FPlayerSoundHashTable()
{
	memset(Buckets, 0, sizeof(Buckets));
}

FPlayerSoundHashTable::FPlayerSoundHashTable(const FPlayerSoundHashTable &other)
{
	// The buckets must be null before copying, since CopyFrom goes through AddSound, which walks
	// them looking for an existing key.
	memset(Buckets, 0, sizeof(Buckets));
	CopyFrom(other);
}

FPlayerSoundHashTable &FPlayerSoundHashTable::operator=(const FPlayerSoundHashTable &other)
{
	// Without this test, assigning a table to itself would free the entries it is about to copy.
	if (&other != this)
	{
		Clear();
		CopyFrom(other);
	}
	return *this;
}

FPlayerSoundHashTable::~FPlayerSoundHashTable()
{
	Clear();
}

void FPlayerSoundHashTable::Clear()
{
	for (Entry *&bucket : Buckets)
	{
		while (bucket != nullptr)
		{
			Entry *next = bucket->Next;
			delete bucket;
			bucket = next;
		}
	}
}

// Adds to what is already here and overwrites equal keys; callers start from empty buckets to get
// an exact copy. Chains may come out in reverse order, which doesn't matter because a key occurs
// once per table.
void FPlayerSoundHashTable::CopyFrom(const FPlayerSoundHashTable &other)
{
	for (const Entry *bucket : other.Buckets)
	{
		for (const Entry *e = bucket; e != nullptr; e = e->Next)
		{
			AddSound(e->ReserveNumber, e->SoundIndex);
		}
	}
}

const FPlayerSoundHashTable::Entry *FPlayerSoundHashTable::FindEntry(unsigned key) const
{
	for (const Entry *e = Buckets[key % NUM_BUCKETS]; e != nullptr; e = e->Next)
	{
		if (e->ReserveNumber == key)
		{
			return e;
		}
	}
	return nullptr;
}

void FPlayerSoundHashTable::AddSound(unsigned reserve, int sound)
{
	Entry *e = const_cast<Entry *>(FindEntry(reserve));
	if (e != nullptr)
	{
		// A later definition replaces the earlier one in place, which keeps every reserve number
		// unique in its chain.
		e->SoundIndex = sound;
		return;
	}
	unsigned bucket = reserve % NUM_BUCKETS;
	e = new Entry;
	e->Next = Buckets[bucket];
	e->ReserveNumber = reserve;
	e->SoundIndex = sound;
	Buckets[bucket] = e;
}

int FPlayerSoundHashTable::LookupSound(unsigned reserve) const
{
	const Entry *e = FindEntry(reserve);
	// 0 is the "no sound" id, so a caller can't tell a missing entry from one bound to 0.
	return e != nullptr ? e->SoundIndex : 0;
}

void FPlayerSoundHashTable::MarkUsed() const
{
	for (const Entry *bucket : Buckets)
	{
		for (const Entry *e = bucket; e != nullptr; e = e->Next)
		{
			S_MarkSoundUsed(e->SoundIndex);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Classes

int S_FindPlayerClass(const char *name)
{
	if (name == nullptr)
	{
		return -1;
	}
	// While classes are still being added the array is in order of arrival, so only a linear
	// search is reliable.
	if (!PlayerClassesIsSorted)
	{
		for (unsigned i = 0; i < PlayerClassLookups.Size(); ++i)
		{
			if (PlayerClassLookups[i].Name.CompareNoCase(name) == 0)
			{
				return int(i);
			}
		}
		return -1;
	}
	int min = 0, max = int(PlayerClassLookups.Size()) - 1;
	while (min <= max)
	{
		int mid = (min + max) / 2;
		int cmp = PlayerClassLookups[mid].Name.CompareNoCase(name);
		if (cmp == 0)
		{
			return mid;
		}
		// The halves rely on the same case-insensitive order that S_ShrinkPlayerSoundLists sorts
		// by. With five classes the first probe is index 2; if its name sorts before the wanted
		// one, the search goes on in 3 to 4.
		if (cmp < 0)
		{
			min = mid + 1;
		}
		else
		{
			max = mid - 1;
		}
	}
	return -1;
}

static int AddPlayerClass(const char *name)
{
	int cnum = S_FindPlayerClass(name);
	if (cnum == -1)
	{
		FPlayerClassLookup lookup;
		lookup.Name = name;
		lookup.ListIndex[0] = lookup.ListIndex[1] = lookup.ListIndex[2] = 0xffff;
		cnum = int(PlayerClassLookups.Push(lookup));
		// The new class goes at the end, which breaks any sorted order, so searches turn linear
		// again until the next sort.
		PlayerClassesIsSorted = false;
		// The first class ever added becomes the default, the one lookups use for unknown classes
		// and missing sounds.
		if (DefPlayerClassName.IsEmpty())
		{
			DefPlayerClassName = name;
			DefPlayerClass = cnum;
		}
	}
	return cnum;
}

// Whether this pass has said that the lists are used up (once is enough).
static bool ListsFullReported;

// The list of the class and gender, made when new; -1 when the 16-bit list numbers are used up,
// since a wrapped number would put the definitions into another class's list.
static int AddPlayerGender(int classnum, int gender)
{
	unsigned index = PlayerClassLookups[classnum].ListIndex[gender];
	if (index == 0xffff)
	{
		// 0xffff marks an empty slot, so the highest usable index is 0xfffe and the array may hold
		// 0xffff tables at most.
		if (PlayerSounds.Size() >= 0xffff)
		{
			if (!ListsFullReported)
			{
				Printf("Too many player sound lists: the sounds of class %s and later ones are left out.\n",
					PlayerClassLookups[classnum].Name.GetChars());
				ListsFullReported = true;
			}
			return -1;
		}
		index = PlayerSounds.Push(FPlayerSoundHashTable());
		PlayerClassLookups[classnum].ListIndex[gender] = WORD(index);
	}
	return int(index);
}

// Genders outside 0..2 (a bad skin or user setting) count as male.
static int ClampGender(int gender)
{
	return gender < 0 || gender > 2 ? 0 : gender;
}

// Ends the defining phase. Classes move but carry their ListIndex values along, so PlayerSounds
// needs no reordering; class indices obtained before this call are no longer valid.
void S_ShrinkPlayerSoundLists()
{
	PlayerSounds.ShrinkToFit();
	PlayerClassLookups.ShrinkToFit();

	std::vector<FPlayerClassLookup> sorted(PlayerClassLookups.Size());
	for (unsigned i = 0; i < PlayerClassLookups.Size(); ++i)
	{
		sorted[i] = PlayerClassLookups[i];
	}
	std::stable_sort(sorted.begin(), sorted.end(), [](const FPlayerClassLookup &a, const FPlayerClassLookup &b)
	{
		return a.Name.CompareNoCase(b.Name) < 0;
	});
	for (unsigned i = 0; i < PlayerClassLookups.Size(); ++i)
	{
		PlayerClassLookups[i] = sorted[i];
	}
	PlayerClassesIsSorted = true;
	// With no classes at all this gives -1 and then 0; lookups check for an empty array before
	// using the index.
	DefPlayerClass = S_FindPlayerClass(DefPlayerClassName.GetChars());
	if (DefPlayerClass < 0)
	{
		DefPlayerClass = 0;
	}
}

// ---------------------------------------------------------------------------------------------
// Defining

static unsigned ReserveOf(int refid)
{
	// For a player-reserved sound, Link holds its reserve number, which is the key in every
	// class's table.
	return refid > 0 && unsigned(refid) < S_sfx.Size() ? S_sfx[refid].Link : sfxinfo_t::NO_LINK;
}

int S_AddPlayerSound(const char *pclass, int gender, int refid, const char *lumpname)
{
	int lump = lumpname != nullptr ? Wads.CheckNumForFullName(lumpname, true, ns_sounds) : -1;
	return S_AddPlayerSound(pclass, gender, refid, lump);
}

int S_AddPlayerSound(const char *pclass, int gender, int refid, int lumpnum, bool fromskin)
{
	gender = ClampGender(gender);
	if (refid <= 0 || unsigned(refid) >= S_sfx.Size())
	{
		return 0;
	}
	FString fakename;
	// The quotes set the parts apart: class "player", gender 0 and a sound named "death" give
	// player"0"death, so each class and gender gets its own entry for the same reference.
	fakename.Format("%s\"%d\"%s", pclass, gender, S_sfx[refid].Name.GetChars());
	// The sound is registered before a table is sought, so the caller gets a valid id even when
	// the tables are used up.
	int id = S_AddSoundLump(fakename.GetChars(), lumpnum);
	int classnum = AddPlayerClass(pclass);
	int soundlist = AddPlayerGender(classnum, gender);
	if (soundlist < 0)
	{
		return id;
	}
	PlayerSounds[soundlist].AddSound(ReserveOf(refid), id);

	if (fromskin)
	{
		// The last field tells the replay how to read the fourth: false for a lump number, true
		// for a sound id.
		FSavedPlayerSoundInfo saved = { pclass, gender, refid, lumpnum, false };
		SavedPlayerSounds.Push(saved);
	}
	return id;
}

int S_AddPlayerSoundExisting(const char *pclass, int gender, int refid, int aliasto, bool fromskin)
{
	gender = ClampGender(gender);
	if (refid <= 0 || unsigned(refid) >= S_sfx.Size())
	{
		return aliasto;
	}
	int classnum = AddPlayerClass(pclass);
	int soundlist = AddPlayerGender(classnum, gender);
	if (soundlist < 0)
	{
		return aliasto;
	}
	PlayerSounds[soundlist].AddSound(ReserveOf(refid), aliasto);

	if (fromskin)
	{
		FSavedPlayerSoundInfo saved = { pclass, gender, refid, aliasto, true };
		SavedPlayerSounds.Push(saved);
	}
	return aliasto;
}

int S_DupPlayerSound(const char *pclass, int gender, int refid, int aliasref)
{
	// The alias is resolved now, not at play time: redefining aliasref later leaves refid bound to
	// the sound found here. A class not yet known resolves through the default class.
	int aliasto = S_LookupPlayerSound(pclass, gender, FSoundID(aliasref));
	return S_AddPlayerSoundExisting(pclass, gender, refid, aliasto);
}

void S_RestorePlayerSounds()
{
	for (unsigned i = 0; i < SavedPlayerSounds.Size(); ++i)
	{
		const FSavedPlayerSoundInfo &saved = SavedPlayerSounds[i];
		if (saved.IsAlias)
		{
			S_AddPlayerSoundExisting(saved.ClassName.GetChars(), saved.Gender, saved.RefIndex, saved.SoundOrLump);
		}
		else
		{
			S_AddPlayerSound(saved.ClassName.GetChars(), saved.Gender, saved.RefIndex, saved.SoundOrLump);
		}
	}
}

// SavedPlayerSounds is left alone on purpose, since it is the source for putting the skins' sounds
// back afterwards.
void S_ClearPlayerSoundData()
{
	ListsFullReported = false;
	NumPlayerReserves = 0;
	PlayerClassesIsSorted = false;
	PlayerClassLookups.Clear();
	PlayerSounds.Clear();
	DefPlayerClass = 0;
	DefPlayerClassName = "";
}

// ---------------------------------------------------------------------------------------------
// Lookups

int S_LookupPlayerSound(const char *pclass, int gender, const char *refname)
{
	int refid = S_FindSound(refname);
	if (refid == 0)
	{
		return 0;
	}
	return S_LookupPlayerSound(pclass, gender, FSoundID(refid));
}

int S_LookupPlayerSound(const char *pclass, int gender, FSoundID refid)
{
	int id = int(refid);
	// Only player-reserved references depend on class and gender; any other id is already the
	// final sound and passes through unchanged.
	if (id > 0 && unsigned(id) < S_sfx.Size() && S_sfx[id].IsPlayerReserved)
	{
		return S_LookupPlayerSound(S_FindPlayerClass(pclass), gender, refid);
	}
	return id;
}

// A sound that cannot play for the class, so the lookup tries a fall-back instead. A sound bound
// to "dsempty" on purpose is silent but present.
static bool SoundIsUnavailable(int sound)
{
	if (sound <= 0 || unsigned(sound) >= S_sfx.Size())
	{
		return true;
	}
	const sfxinfo_t &sfx = S_sfx[sound];
	return (sfx.LumpNum == -1 || sfx.LumpNum == sfx_empty) && !sfx.HasLink() && !sfx.IsPlayerSilent;
}

// Falls back in steps: another gender's table if this one has none, then the class's male sound,
// then the default class. For class 2, female, with default class 0, a missing sound is tried as
// (2, male), then (0, male). Each step drops a gender or a class, so the recursion ends.
int S_LookupPlayerSound(int classidx, int gender, FSoundID refid)
{
	if (PlayerClassLookups.Size() == 0)
	{
		return 0;
	}
	if (classidx < 0 || unsigned(classidx) >= PlayerClassLookups.Size())
	{
		classidx = DefPlayerClass;
		if (classidx < 0 || unsigned(classidx) >= PlayerClassLookups.Size())
		{
			return 0;
		}
	}
	gender = ClampGender(gender);

	// Keeps the gender asked for, because the variable may be changed below to the one whose table
	// was found.
	int ingender = gender;
	int listidx = PlayerClassLookups[classidx].ListIndex[gender];
	if (listidx == 0xffff)
	{
		int g;
		for (g = 0; g < 3 && listidx == 0xffff; ++g)
		{
			listidx = PlayerClassLookups[classidx].ListIndex[g];
		}
		if (listidx == 0xffff)
		{
			if (classidx != DefPlayerClass)
			{
				return S_LookupPlayerSound(DefPlayerClass, gender, refid);
			}
			return 0;
		}
		// The loop steps g once more after the hit: a table found at gender 1 leaves g at 2.
		gender = g - 1;
	}
	if (unsigned(listidx) >= PlayerSounds.Size())
	{
		return 0;
	}

	int sound = PlayerSounds[listidx].LookupSound(ReserveOf(int(refid)));
	// Until the classes are sorted the stored value is returned as it is, even 0, so definitions
	// still being read don't pick up fall-backs.
	if (PlayerClassesIsSorted && SoundIsUnavailable(sound))
	{
		if (ingender != 0)
		{
			return S_LookupPlayerSound(classidx, 0, refid);
		}
		if (classidx != DefPlayerClass)
		{
			return S_LookupPlayerSound(DefPlayerClass, gender, refid);
		}
	}
	// Reached with an unavailable sound only when the default class's male entry was the last
	// resort, or before sorting.
	return sound;
}

int S_FindSkinnedSound(AActor *actor, FSoundID refid)
{
	FName pclass;
	int gender = 0;

	if (actor != nullptr && actor->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		pclass = static_cast<APlayerPawn *>(actor)->GetSoundClass();
		if (actor->player != nullptr)
		{
			gender = actor->player->userinfo.GetGender();
		}
	}
	else
	{
		// Actors that aren't player pawns, and a null actor, use a fixed class chosen by game,
		// with male gender.
		pclass = gameinfo.gametype == GAME_Sorvu ? "fighter" : "player";
	}
	return S_LookupPlayerSound(pclass.GetChars(), gender, refid);
}

int S_FindSkinnedSound(AActor *actor, FName refname)
{
	return S_FindSkinnedSound(actor, FSoundID(S_FindSound(refname.GetChars())));
}

int S_FindSkinnedSoundEx(AActor *actor, const char *name, const char *extendedname)
{
	FString fullname;
	fullname.Format("%s-%s", name, extendedname);
	// For "pain" and "fire" this tries "pain-fire" first, then plain "pain". The choice depends on
	// which name exists at all, not on whether the actor's class defines it.
	int id = S_FindSound(fullname.GetChars());
	if (id == 0)
	{
		id = S_FindSound(name);
	}
	return S_FindSkinnedSound(actor, FSoundID(id));
}

void S_MarkPlayerSounds(const char *playerclass)
{
	int classidx = S_FindPlayerClass(playerclass);
	if (classidx < 0)
	{
		classidx = DefPlayerClass;
	}
	if (classidx < 0 || unsigned(classidx) >= PlayerClassLookups.Size())
	{
		return;
	}
	for (int g = 0; g < 3; ++g)
	{
		int listidx = PlayerClassLookups[classidx].ListIndex[g];
		if (listidx != 0xffff && unsigned(listidx) < PlayerSounds.Size())
		{
			PlayerSounds[listidx].MarkUsed();
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Listing

CCMD(playersounds)
{
	static const char *const GenderNames[3] = { "male", "female", "other" };

	// Indexed by reserve number. The pointers refer to names held in S_sfx, which stays unchanged
	// while the list is printed.
	std::vector<const char *> reserveNames(unsigned(NumPlayerReserves > 0 ? NumPlayerReserves : 0), "");
	unsigned found = 0;
	for (unsigned i = 0; i < S_sfx.Size() && found < reserveNames.size(); ++i)
	{
		const sfxinfo_t &sfx = S_sfx[i];
		if (sfx.IsPlayerReserved && sfx.Link < reserveNames.size())
		{
			reserveNames[sfx.Link] = sfx.Name.GetChars();
			++found;
		}
	}

	for (unsigned i = 0; i < PlayerClassLookups.Size(); ++i)
	{
		for (int g = 0; g < 3; ++g)
		{
			int listidx = PlayerClassLookups[i].ListIndex[g];
			if (listidx == 0xffff || unsigned(listidx) >= PlayerSounds.Size())
			{
				continue;
			}
			Printf("\n%s, %s:\n", PlayerClassLookups[i].Name.GetChars(), GenderNames[g]);
			for (unsigned r = 0; r < reserveNames.size(); ++r)
			{
				// Reads the table directly, without fall-backs, so the listing shows what each
				// class and gender defines itself.
				int sound = PlayerSounds[listidx].LookupSound(r);
				const char *soundname = sound > 0 && unsigned(sound) < S_sfx.Size() ? S_sfx[sound].Name.GetChars() : "{ no sound }";
				Printf(" %-16s%s\n", reserveNames[r], soundname);
			}
		}
	}
}
