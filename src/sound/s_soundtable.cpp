// The sound table: entries, the name hash, lookups, adding and redefining sounds, random lists, the
// sound id and the listings of the table. Indices stay stable between two rebuilds of the table, so
// anything that outlives a rebuild (archives) keeps names, never indices.

#include <string.h>

#include "s_sound.h"
#include "s_playersound.h"
#include "c_dispatch.h"
#include "farchive.h"
#include "m_random.h"
#include "sc_man.h"
#include "w_wad.h"
#include "basictypes.h"
#include "errorexits.h"
#include "printing.h"
#include "qstring.h"
#include "resourcefile.h"
#include "tarray.h"

TArray<sfxinfo_t> S_sfx(128);
TArray<FRandomSoundList> S_rnd;
BYTE CurrentPitchMask;
int sfx_empty = -1;
// Data that sets no default rolloff of its own is heard as the first game heard its sounds: full
// up to 200 units, silent from 1200. All zero would silence every sound with a position.
FRolloffInfo S_Rolloff = { RK_CLASSIC, 200, 1200 };
unsigned int (*S_SampleLength)(sfxinfo_t *sfx);

static FRandom pr_randsound("RandSound");

// ---------------------------------------------------------------------------------------------
// Sound ids

FSoundID::FSoundID(const char *name)
	: ID(S_FindSound(name))
{
}

FSoundID::FSoundID(const FString &name)
	: ID(S_FindSound(name.GetChars()))
{
}

FSoundID &FSoundID::operator=(const char *name)
{
	ID = S_FindSound(name);
	return *this;
}

FSoundID &FSoundID::operator=(const FString &name)
{
	ID = S_FindSound(name.GetChars());
	return *this;
}

FSoundID::operator const char *() const
{
	return ID > 0 && unsigned(ID) < S_sfx.Size() ? S_sfx[ID].Name.GetChars() : nullptr;
}

void FSoundID::MarkUsed() const
{
	S_MarkSoundUsed(ID);
}

// A sound travels in an archive by its logical name, in the archive's name table (sound 0 as no
// name), so a savegame survives changed sound definitions; a name the table no longer holds loads
// as no sound.
FArchive &operator<<(FArchive &arc, FSoundID &sid)
{
	if (arc.IsStoring())
	{
		arc.WriteName(static_cast<const char *>(sid));
	}
	else
	{
		sid = S_FindSound(arc.ReadName());
	}
	return arc;
}

// ---------------------------------------------------------------------------------------------
// Lookups

int S_FindSound(const char *logicalname)
{
	// An empty table has no buckets to divide by.
	if (logicalname == nullptr || S_sfx.Size() == 0)
	{
		return 0;
	}
	unsigned i = S_sfx[MakeKey(logicalname) % S_sfx.Size()].HashHead;
	while (i != 0 && i < S_sfx.Size() && S_sfx[i].Name.CompareNoCase(logicalname) != 0)
	{
		i = S_sfx[i].HashNext;
	}
	return i < S_sfx.Size() ? int(i) : 0;
}

int S_FindSoundNoHash(const char *logicalname)
{
	if (logicalname == nullptr)
	{
		return 0;
	}
	for (unsigned i = 1; i < S_sfx.Size(); ++i)
	{
		if (S_sfx[i].Name.CompareNoCase(logicalname) == 0)
		{
			return int(i);
		}
	}
	return 0;
}

int S_FindSoundByLump(int lump)
{
	if (lump != -1)
	{
		for (unsigned i = 1; i < S_sfx.Size(); ++i)
		{
			if (S_sfx[i].LumpNum == lump)
			{
				return int(i);
			}
		}
	}
	return 0;
}

void S_HashSounds()
{
	S_sfx.ShrinkToFit();
	const unsigned size = S_sfx.Size();
	for (unsigned i = 0; i < size; ++i)
	{
		S_sfx[i].HashHead = 0;
	}
	for (unsigned i = 1; i < size; ++i)
	{
		unsigned j = MakeKey(S_sfx[i].Name.GetChars()) % size;
		S_sfx[i].HashNext = S_sfx[j].HashHead;
		S_sfx[j].HashHead = i;
	}
}

// ---------------------------------------------------------------------------------------------
// Adding and redefining

int S_AddSoundLump(const char *logicalname, int lump)
{
	sfxinfo_t newsfx;

	newsfx.Name = logicalname;
	newsfx.LumpNum = lump;
	newsfx.HashNext = 0;
	newsfx.HashHead = 0;
	newsfx.Volume = 1;
	newsfx.PitchMask = CurrentPitchMask;
	newsfx.NearLimit = 2;
	newsfx.LimitRange = 256 * 256;
	newsfx.IsRandom = false;
	newsfx.IsPlayerReserved = false;
	newsfx.IsRaw = false;
	newsfx.IsPlayerCompat = false;
	newsfx.IsUsed = false;
	newsfx.IsSingular = false;
	newsfx.IsTentative = false;
	newsfx.IsPlayerSilent = false;
	newsfx.RawSampleRate = 0;
	newsfx.RawLoopStart = -1;
	newsfx.Link = sfxinfo_t::NO_LINK;
	newsfx.Rolloff.Kind = 0;
	newsfx.Rolloff.MinDist = 0;
	newsfx.Rolloff.MaxDist = 0;
	newsfx.Attenuation = 1;
	return int(S_sfx.Push(newsfx));
}

int S_FindSoundTentative(const char *name)
{
	int id = S_FindSoundNoHash(name);
	if (id == 0)
	{
		id = S_AddSoundLump(name, -1);
		S_sfx[id].IsTentative = true;
	}
	return id;
}

int S_AddSound(const char *logicalname, const char *lumpname, FScanner *sc)
{
	int lump = lumpname != nullptr ? Wads.CheckNumForFullName(lumpname, true, ns_sounds) : -1;
	return S_AddSound(logicalname, lump, sc);
}

int S_AddSound(const char *logicalname, int lumpnum, FScanner *sc)
{
	int sfxid = S_FindSoundNoHash(logicalname);
	if (sfxid == 0)
	{
		return S_AddSoundLump(logicalname, lumpnum);
	}

	sfxinfo_t *sfx = &S_sfx[sfxid];
	if (sfx->IsPlayerReserved)
	{
		if (sc != nullptr)
		{
			sc->ScriptError("Sounds that are reserved for players cannot be reassigned");
		}
		I_Error("Sounds that are reserved for players cannot be reassigned");
	}
	// A compatibility name stands for its player sound: the definition changes that sound. One that
	// found nothing to stand for links to entry 0, which must stay "no sound": it is redefined itself.
	if (sfx->IsPlayerCompat)
	{
		if (sfx->Link > 0 && sfx->Link < S_sfx.Size())
		{
			sfx = &S_sfx[sfx->Link];
		}
		else
		{
			sfx->IsPlayerCompat = false;
		}
	}
	if (sfx->IsRandom && sfx->Link < S_rnd.Size())
	{
		FRandomSoundList &list = S_rnd[sfx->Link];
		list.Sounds.Clear();
		list.Sounds.ShrinkToFit();
		list.NumSounds = 0;
		list.Owner = 0;
	}
	sfx->LumpNum = lumpnum;
	sfx->IsRandom = false;
	sfx->IsTentative = false;
	sfx->Link = sfxinfo_t::NO_LINK;
	if (sfx->NearLimit == -1)
	{
		sfx->NearLimit = 2;
		sfx->LimitRange = 256 * 256;
	}
	return sfxid;
}

int S_AddSoundName(const char *logicalname)
{
	if (logicalname == nullptr || *logicalname == 0)
	{
		return 0;
	}
	if (S_sfx.Size() == 0)
	{
		S_AddSoundLump("{ no sound }", -1);
	}
	int id = S_FindSoundNoHash(logicalname);
	if (id == 0)
	{
		id = S_AddSoundLump(logicalname, -1);
		S_HashSounds();
	}
	return id;
}

// ---------------------------------------------------------------------------------------------
// Random lists, lengths and equivalence

int S_PickReplacement(int refid)
{
	if (refid > 0 && unsigned(refid) < S_sfx.Size() && S_sfx[refid].IsRandom)
	{
		unsigned link = S_sfx[refid].Link;
		// A list emptied by a redefinition has nothing to pick.
		if (link < S_rnd.Size() && S_rnd[link].NumSounds > 0)
		{
			const FRandomSoundList &list = S_rnd[link];
			return list.Sounds[unsigned(pr_randsound()) % list.NumSounds];
		}
	}
	return refid;
}

// Definitions may tie random lists into a cycle (a list that holds another list that holds the
// first); walks through nested lists stop at this depth (a length counts such a member as 0 ms).
enum { MAX_RANDOM_NESTING = 16 };

// Members are loaded here, not left to the precache pass: that pass has already gone by members
// listed before their head, and the cachesound command has no pass at all.
void S_CacheRandomSound(sfxinfo_t *sfx)
{
	static int nesting;
	if (sfx->IsRandom && sfx->Link < S_rnd.Size() && nesting < MAX_RANDOM_NESTING)
	{
		++nesting;
		const FRandomSoundList &list = S_rnd[sfx->Link];
		for (unsigned i = 0; i < list.NumSounds; ++i)
		{
			S_MarkSoundUsed(list.Sounds[i]);
			if (list.Sounds[i] > 0 && list.Sounds[i] < S_sfx.Size())
			{
				S_CacheSound(&S_sfx[list.Sounds[i]]);
			}
		}
		--nesting;
	}
}

static unsigned int GetMSLength(int id, int depth)
{
	if (id < 0 || unsigned(id) >= S_sfx.Size() || depth > MAX_RANDOM_NESTING)
	{
		return 0;
	}
	sfxinfo_t *sfx = &S_sfx[id];
	if (sfx->HasLink())
	{
		if (sfx->IsPlayerReserved)
		{
			int skinned = S_FindSkinnedSound(nullptr, FSoundID(id));
			if (skinned <= 0 || unsigned(skinned) >= S_sfx.Size())
			{
				return 0;
			}
			sfx = &S_sfx[skinned];
		}
		else if (sfx->IsRandom)
		{
			unsigned int length = 0;
			if (sfx->Link < S_rnd.Size())
			{
				const FRandomSoundList &list = S_rnd[sfx->Link];
				for (unsigned i = 0; i < list.NumSounds; ++i)
				{
					unsigned int member = GetMSLength(list.Sounds[i], depth + 1);
					if (member > length)
					{
						length = member;
					}
				}
			}
			return length;
		}
		else if (sfx->Link < S_sfx.Size())
		{
			sfx = &S_sfx[sfx->Link];
		}
		else
		{
			return 0;
		}
	}
	return S_SampleLength != nullptr ? S_SampleLength(sfx) : 0;
}

unsigned int S_GetMSLength(FSoundID sound)
{
	return GetMSLength(int(sound), 0);
}

// Follows links as a start would, but stops at a random head. A cycle of aliases ends after as
// many steps as the table has entries; the entry reached then is the answer.
static int ResolveForComparison(AActor *actor, int id)
{
	for (unsigned steps = 0; steps < S_sfx.Size(); ++steps)
	{
		if (id <= 0 || unsigned(id) >= S_sfx.Size())
		{
			break;
		}
		const sfxinfo_t &sfx = S_sfx[id];
		if (!sfx.HasLink() || sfx.IsRandom)
		{
			break;
		}
		if (sfx.IsPlayerReserved)
		{
			int next = S_FindSkinnedSound(actor, FSoundID(id));
			if (next == id)
			{
				break;
			}
			id = next;
		}
		else
		{
			id = int(sfx.Link);
		}
	}
	return id;
}

bool S_AreSoundsEquivalent(AActor *actor, int id1, int id2)
{
	if (id1 == id2)
	{
		return true;
	}
	if (id1 == 0 || id2 == 0)
	{
		return false;
	}
	return ResolveForComparison(actor, id1) == ResolveForComparison(actor, id2);
}

bool S_AreSoundsEquivalent(AActor *actor, const char *name1, const char *name2)
{
	return S_AreSoundsEquivalent(actor, S_FindSound(name1), S_FindSound(name2));
}

void S_MarkSoundUsed(int soundid)
{
	if (soundid > 0 && unsigned(soundid) < S_sfx.Size())
	{
		S_sfx[soundid].MarkUsed();
	}
}

// ---------------------------------------------------------------------------------------------
// Listings

static const char *TargetName(unsigned link)
{
	return link < S_sfx.Size() ? S_sfx[link].Name.GetChars() : "";
}

CCMD(soundlist)
{
	char lumpname[9];

	for (unsigned i = 0; i < S_sfx.Size(); ++i)
	{
		const sfxinfo_t *sfx = &S_sfx[i];
		if (sfx->IsRandom)
		{
			Printf("%3u. %s -> #%u {", i, sfx->Name.GetChars(), sfx->Link);
			if (sfx->Link < S_rnd.Size())
			{
				const FRandomSoundList &list = S_rnd[sfx->Link];
				for (unsigned j = 0; j < list.NumSounds; ++j)
				{
					Printf(" %s ", TargetName(list.Sounds[j]));
				}
			}
			Printf("}\n");
		}
		else if (sfx->IsPlayerReserved)
		{
			Printf("%3u. %s <<player sound %u>>\n", i, sfx->Name.GetChars(), sfx->Link);
		}
		else if (sfx->LumpNum != -1)
		{
			Wads.GetLumpName(lumpname, sfx->LumpNum);
			lumpname[8] = 0;
			Printf("%3u. %s (%s)\n", i, sfx->Name.GetChars(), lumpname);
		}
		else if (!sfx->HasLink())
		{
			Printf("%3u. %s **not present**\n", i, sfx->Name.GetChars());
		}
		else
		{
			Printf("%3u. %s -> %s\n", i, sfx->Name.GetChars(), TargetName(sfx->Link));
		}
	}
}

CCMD(soundlinks)
{
	for (unsigned i = 0; i < S_sfx.Size(); ++i)
	{
		const sfxinfo_t *sfx = &S_sfx[i];
		if (sfx->HasLink() && !sfx->IsRandom && !sfx->IsPlayerReserved)
		{
			Printf("%s -> %s\n", sfx->Name.GetChars(), TargetName(sfx->Link));
		}
	}
}
