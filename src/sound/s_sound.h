// The sound system's entry points that the rest of the engine calls. The channel system and the
// sound output join here.
#ifndef __S_SOUND_H__
#define __S_SOUND_H__

#include "basictypes.h"
#include "qstring.h"
#include "tarray.h"

// The program's window gained (1) or lost (0) keyboard focus. Unless the game is paused anyway,
// sound stops while the window has no focus; outside network games and demos the game pauses too
// (pauseext).
void S_SetSoundPaused(int state);


class AActor;

// Sound channels and attenuations of S_Sound.
enum { CHAN_AUTO = 0, CHAN_WEAPON = 1, CHAN_VOICE = 2, CHAN_ITEM = 3, CHAN_BODY = 4 };
#define ATTN_NONE 0.f
#define ATTN_NORM 1.f

void S_Init();
void S_Shutdown();
// Reads the sound definitions of the loaded data.
void S_InitData();
void S_ParseMusInfo();
void S_ParseReverbDef();
// Plays a sound not tied to a place.
void S_Sound(int channel, const char *name, float volume, float attenuation);
void S_StopMusic(bool force);
void S_StopAllChannels();
// Pauses (true) or resumes sound effects for one of the pause reasons (1: a screen wipe).
void S_SetSfxPaused(bool paused, int slot);
void S_UpdateSounds(AActor *listener);

// ---------------------------------------------------------------------------------------------
// The sound table: every sound effect the engine can play, named everywhere else by its index.

// A loaded sample as the sound output knows it; the empty handle is null.
struct SoundHandle
{
	void *data = nullptr;
	bool isValid() const { return data != nullptr; }
	void Clear() { data = nullptr; }
};

// How a sound's volume falls with distance. For RK_INVERSE, MaxDist holds the rolloff factor.
enum { RK_CLASSIC = 0, RK_LINEAR = 1, RK_INVERSE = 2, RK_CURVE = 3 };
struct FRolloffInfo
{
	int Kind;
	float MinDist;
	float MaxDist;
};

// One entry of the sound table. An entry either plays its own lump or links to others: an alias,
// a random list, a player-sound reference or a compatibility name for a player sound (Link says
// which, by the flags).
struct sfxinfo_t
{
	enum : unsigned { NO_LINK = 0xffffffffu };

	SoundHandle Handle;
	FString Name;
	int LumpNum;
	unsigned HashNext;			// next entry of the same chain; 0 ends it
	unsigned HashHead;			// first entry of the chain whose bucket is this entry's index
	float Volume;
	BYTE PitchMask;
	SWORD NearLimit;			// 0: no limit; -1: alias or random head
	float LimitRange;			// squared distance within which NearLimit counts

	bool IsRandom;
	bool IsPlayerReserved;
	bool IsRaw;
	bool IsPlayerCompat;
	bool IsUsed;
	bool IsSingular;
	bool IsTentative;
	bool IsPlayerSilent;

	WORD RawSampleRate;
	int RawLoopStart;
	unsigned Link;
	FRolloffInfo Rolloff;
	float Attenuation;

	bool HasLink() const { return Link != NO_LINK; }
	void MarkUsed() { IsUsed = true; }
};

// A random list: the members one of which plays each time its head starts. Indices are 16-bit.
struct FRandomSoundList
{
	TArray<WORD> Sounds;
	WORD Owner = 0;
	WORD NumSounds = 0;
};

extern TArray<sfxinfo_t> S_sfx;
extern TArray<FRandomSoundList> S_rnd;
extern BYTE CurrentPitchMask;
extern int sfx_empty;
extern FRolloffInfo S_Rolloff;

// A sound by its index in the sound table; 0 is no sound. Plain data: it is copied with the actor
// records that hold it. In archives it travels as its name.
class FSoundID
{
public:
	enum EDummy { NoInit };

	FSoundID() : ID(0) {}
	FSoundID(int id) : ID(id) {}
	// Looks the logical sound name up; 0 for a name not in the table.
	explicit FSoundID(const char *name);
	explicit FSoundID(const FString &name);
	// Leaves the value unset, for records that are filled in later.
	FSoundID(EDummy) {}
	FSoundID &operator=(int id) { ID = id; return *this; }
	FSoundID &operator=(const char *name);
	FSoundID &operator=(const FString &name);
	operator int() const { return ID; }
	// The entry's logical name; null for no sound or an index outside the table.
	explicit operator const char *() const;
	bool operator==(const FSoundID &other) const { return ID == other.ID; }
	bool operator!=(const FSoundID &other) const { return ID != other.ID; }
	// Marks the sound as wanted by the level, so it is precached.
	void MarkUsed() const;

protected:
	int ID;
};

// A sound id whose default construction leaves the value unset (members filled in later).
class FSoundIDNoInit : public FSoundID
{
public:
	FSoundIDNoInit() : FSoundID(NoInit) {}
	FSoundIDNoInit(const FSoundID &other) : FSoundID(other) {}
	FSoundIDNoInit &operator=(const FSoundID &other) { ID = int(other); return *this; }
	FSoundIDNoInit &operator=(const char *name) { FSoundID::operator=(name); return *this; }
	FSoundIDNoInit &operator=(const FString &name) { FSoundID::operator=(name); return *this; }
};

// Archives a sound by its logical name.
class FArchive;
FArchive &operator<<(FArchive &arc, FSoundID &sid);

// Lookups. All give 0 for a name or lump not in the table. S_FindSound uses the hash, which is valid
// only after S_HashSounds; while definitions are read, S_FindSoundNoHash serves.
int S_FindSound(const char *logicalname);
int S_FindSoundNoHash(const char *logicalname);
int S_FindSoundByLump(int lump);
// Appends a new entry with the defaults; no duplicate check.
int S_AddSoundLump(const char *logicalname, int lump);
// The entry of the name, created without a lump and marked tentative when there is none.
int S_FindSoundTentative(const char *name);
// Adds or redefines a sound bound to a lump (looked up by full name in the sounds namespace, -1 when
// absent). A player-sound reference cannot be redefined: the error goes to the script when one is
// given, else to I_Error.
class FScanner;
int S_AddSound(const char *logicalname, const char *lumpname, FScanner *sc = nullptr);
int S_AddSound(const char *logicalname, int lumpnum, FScanner *sc = nullptr);
// Rebuilds the name hash; call after every change of the table's names.
void S_HashSounds();
// One member of a random head's list (one level only); any other index itself.
int S_PickReplacement(int refid);
// Marks every member of a random head used (caching follows when the output exists).
void S_CacheRandomSound(sfxinfo_t *sfx);
// Length in milliseconds; 0 when it cannot be determined.
unsigned int S_GetMSLength(FSoundID sound);
// The length query of a loaded sample, set by the sound output once it can load samples; while
// none is set, lengths are 0.
extern unsigned int (*S_SampleLength)(sfxinfo_t *sfx);
// Whether both sounds resolve to the same entry for the actor (random heads compare themselves).
bool S_AreSoundsEquivalent(AActor *actor, int id1, int id2);
bool S_AreSoundsEquivalent(AActor *actor, const char *name1, const char *name2);
// Marks the sound as wanted by the level.
void S_MarkSoundUsed(int soundid);
// Lists a logical sound name (once, without a lump) and returns its index, the hash kept current;
// for code that needs a name in the table outside a definition pass.
int S_AddSoundName(const char *logicalname);

#endif
