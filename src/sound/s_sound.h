// The sound system's entry points that the rest of the engine calls. The channel system and the
// sound output join here.
#ifndef __S_SOUND_H__
#define __S_SOUND_H__

#include "basictypes.h"
#include "qstring.h"
#include "tarray.h"
#include "vectors.h"
#include <cstddef>

class AActor;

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
	bool operator==(int other) const { return ID == other; }
	bool operator!=(int other) const { return ID != other; }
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


// ---------------------------------------------------------------------------------------------
// The channel system: every sound that plays, or waits to play again, has a channel record.

class AActor;
struct sector_t;
struct FPolyObj;

// The part of a playing channel that the sound output reads and writes.
struct FISoundChannel
{
	void *OutputChannel;		// the output's own channel; null while not playing in the output
	QWORD StartClock;			// output clock at the start, or (CHAN_RESUME_POSITION) the resume position
	FRolloffInfo ChannelRolloff;
	float DistanceFactor;
};

// The channel word of every start request: the low 3 bits pick one of the source's eight slots,
// the bits above are flags.
enum
{
	CHAN_AUTO = 0,
	CHAN_ANY = 0,
	CHAN_WEAPON = 1,
	CHAN_VOICE = 2,
	CHAN_ITEM = 3,
	CHAN_BODY = 4,

	CHAN_LISTENER_HEIGHT = 0x8,		// the height follows the listener
	CHAN_LOCAL_ONLY = 0x10,			// with compat_silentpickup, only the camera hears it
	CHAN_INTERFACE = 0x20,			// plays while paused, no reverb, never saved
	CHAN_IGNORE_PAUSE = 0x40,
	CHAN_AREA_SOUND = 0x80,			// heard from all around when near
	CHAN_LOOPING = 0x100,

	// Set by the channel system and the output's callbacks.
	CHAN_POSITIONAL = 0x1,
	CHAN_EVICTED = 0x2,				// in the list, but nothing plays in the output
	CHAN_DISCARDABLE = 0x4,			// stopped by request: freed when the output reports the end
	CHAN_STARTED_NOW = 0x200,		// since the last per-frame update
	CHAN_RESUME_POSITION = 0x400,	// StartClock holds the sample position to resume at
	CHAN_VIRTUALISED = 0x800,
};

#define ATTN_NONE 0.f
#define ATTN_NORM 1.f
#define ATTN_IDLE 1.001f
#define ATTN_STATIC 3.f

enum
{
	SRC_NONE,
	SRC_ACTOR,
	SRC_SECTOR,
	SRC_POLYOBJ,
	SRC_POINT,
};

// A channel record. Records are never freed while the system runs: they move between Channels
// (newest first) and the free list, and a record in the free list is zero apart from its links.
struct FSoundChan : public FISoundChannel
{
	FSoundChan *Next;
	FSoundChan **PrevLink;
	FSoundID PlayedSound;		// after aliases, random lists and player sounds
	FSoundID RequestedSound;
	float Volume;
	int ChanFlags;
	SWORD Pitch;				// 128: the sample's own
	BYTE SourceChannel;			// slot 0-7
	SBYTE Priority;
	SWORD NearLimit;
	BYTE SourceKind;
	float LimitRange;
	union
	{
		AActor *SourceActor;
		const sector_t *SourceSector;
		const FPolyObj *SourcePolyobj;
		float SourcePoint[3];	// map x, map height, map y
	};

	FSoundChan() : PlayedSound(0), RequestedSound(0) {}
};

extern FSoundChan *Channels;
extern FSoundChan *FreeChannels;
extern bool SoundPaused;
extern bool MusicPaused;
extern int RestartEvictionsAt;
extern BYTE *S_SoundCurve;
extern int S_SoundCurveSize;

// Channel records. The output calls S_GetChannel for a channel it starts without a record.
FSoundChan *S_GetChannel(void *syschan);
void S_ReturnChannel(FSoundChan *chan);
void S_LinkChannel(FSoundChan *chan, FSoundChan **head);
void S_UnlinkChannel(FSoundChan *chan);

// Starting sounds. An actor in a silenced sector makes no sound.
void S_Sound(int channel, FSoundID sound_id, float volume, float attenuation);
void S_Sound(int channel, const char *name, float volume, float attenuation);
void S_Sound(AActor *ent, int channel, FSoundID sound_id, float volume, float attenuation);
void S_Sound(AActor *ent, int channel, const char *name, float volume, float attenuation);
void S_Sound(std::nullptr_t, int channel, FSoundID sound_id, float volume, float attenuation);
void S_Sound(std::nullptr_t, int channel, const char *name, float volume, float attenuation);
void S_SoundMinMaxDist(AActor *source, int channel, FSoundID sound_id, float volume, float mindist, float maxdist);
void S_Sound(const FPolyObj *poly, int channel, FSoundID sound_id, float volume, float attenuation);
void S_Sound(const sector_t *sec, int channel, FSoundID sound_id, float volume, float attenuation);
// x, y, z in 16.16 map coordinates.
void S_Sound(fixed_t x, fixed_t y, fixed_t z, int channel, FSoundID sound_id, float volume, float attenuation);

// Stopping.
void S_StopChannel(FSoundChan *chan);
void S_StopAllChannels();
void S_StopSound(int channel);
void S_StopSound(AActor *ent, int channel);
void S_StopSound(const sector_t *sec, int channel);
void S_StopSound(const FPolyObj *poly, int channel);

// Queries and changes.
bool S_GetSoundPlayingInfo(const AActor *actor, int sound_id);
bool S_GetSoundPlayingInfo(const sector_t *sector, int sound_id);
bool S_GetSoundPlayingInfo(const FPolyObj *poly, int sound_id);
// Whether the actor plays sound_id (0 or less: anything) on the slot (0: any slot).
bool S_IsActorPlayingSomething(AActor *actor, int channel, int sound_id);
bool S_ChangeSoundVolume(AActor *actor, int channel, float volume);
// Hands the old owner's channels to the new one; without one, non-looping sounds finish where
// the actor was and looping ones stop.
void S_RelinkSound(AActor *from, AActor *to);
// Whether any channel but except, evicted ones included, was asked for sound_id.
bool S_CheckSingular(int sound_id, const FSoundChan *except = nullptr);

// Positions (output space: map x, height, map y, in map units) and rolloff.
void CalcPosVel(int type, const AActor *actor, const sector_t *sector, const FPolyObj *poly,
	const float pt[3], int channum, int chanflags, TVector3<float> *pos, TVector3<float> *vel);
void CalcPosVel(FSoundChan *chan, TVector3<float> *pos, TVector3<float> *vel);
void CalcSectorSoundOrg(const sector_t *sec, int channum, fixed_t *x, fixed_t *y, fixed_t *z);
void CalcPolyobjSoundOrg(const FPolyObj *poly, fixed_t *x, fixed_t *y, fixed_t *z);
float S_GetRolloff(FRolloffInfo *rolloff, float distance, bool logarithmic);

// The listener and the per-frame update.
struct SoundListener;
void S_SetListener(SoundListener &listener, AActor *listenactor);
void S_UpdateSounds(AActor *listenactor);
void S_ChannelEnded(FISoundChannel *ichan);
void S_ChannelVirtualChanged(FISoundChannel *ichan, bool is_virtual);
void S_EvictAllChannels();
void S_RestoreEvictedChannels();
void S_RestartSound(FSoundChan *chan);
// Pausing for the game's own reasons and for the window's focus (1 gained, 0 lost).
void S_PauseSound(bool notmusic, bool notsfx);
void S_ResumeSound(bool notsfx);
void S_SetSoundPaused(int state);
// Pauses (true) or resumes sound effects for one of the output's pause reasons (1: a screen wipe).
void S_SetSfxPaused(bool paused, int slot);

// Start-up, levels, loading and caching.
void S_Init();
void S_InitData();
void S_Shutdown();
void S_Start();
void S_PrecacheLevel();
void S_CacheSound(sfxinfo_t *sfx);
sfxinfo_t *S_LoadSound(sfxinfo_t *sfx);
void S_UnloadSound(sfxinfo_t *sfx);
void S_ParseReverbDef();

// Music. The current music: a name without a song is music that waits for its volume.
class MusInfo;
class FPlayList;
struct MusPlayingInfo
{
	FString Name;
	MusInfo *Song;		// owned
	int Order;
	bool LoopSong;
};
extern MusPlayingInfo mus_playing;
extern FString LastSong;		// what S_RestartMusic plays
extern FPlayList *PlayList;		// the active playlist, owned
bool S_ChangeMusic(const char *music_name, int order = 0, bool looping = true, bool force = false);
// The same, for names the user gave (console, playlists): files on disk and addresses are also
// tried. Names from maps, scripts and peers go through S_ChangeMusic and open lumps only.
bool S_ChangeUserMusic(const char *music_name, int order, bool looping, bool force);
bool S_StartMusic(const char *music_name);
bool S_ChangeCDMusic(int track, unsigned int id = 0, bool looping = true);
void S_StopMusic(bool force);
void S_RestartMusic();
void S_MIDIDeviceChanged();
// A new[] copy of the current music's name (empty when none) for the caller to delete[]; the order.
int S_GetMusic(char **name);
void S_UpdateMusic();
void S_ActivatePlayList(bool goBack);
void S_ParseMusInfo();
// A music changer's countdown ran out for the player: the console player's music changes.
struct player_t;
void S_MusicChangerTakesEffect(player_t *player, AActor *changer);
// The seed of the generator behind the random intervals of ambient sounds.
void S_SeedAmbientRandom(uint32_t seed);

// Savegames.
void S_SerializeSounds(FArchive &arc);
FArchive &operator<<(FArchive &arc, FSoundChan &chan);

// The channel display the status bar draws while noise is on.
void S_NoiseDebug();

#endif
