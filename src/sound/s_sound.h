// The sound system's entry points that the rest of the engine calls. The channel system and the
// sound output join here.
#ifndef __S_SOUND_H__
#define __S_SOUND_H__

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

// A sound by its index in the sound table; 0 is no sound. Plain data: it is copied with the actor
// records that hold it.
class FSoundID
{
public:
	FSoundID() = default;
	FSoundID(int id) : ID(id) {}
	// Looks the logical sound name up; 0 for a name not in the table.
	explicit FSoundID(const char *name);
	FSoundID &operator=(int id) { ID = id; return *this; }
	operator int() const { return ID; }
	bool operator==(const FSoundID &other) const { return ID == other.ID; }
	bool operator!=(const FSoundID &other) const { return ID != other.ID; }

private:
	int ID;
};

// Archives a sound by its logical name.
class FArchive;
FArchive &operator<<(FArchive &arc, FSoundID &sid);

// The index of a logical sound name in the sound table, 0 for a name the table does not hold.
int S_FindSound(const char *logicalname);
// Lists a logical sound name (once) and returns its index; the sound definitions call it.
int S_AddSoundName(const char *logicalname);

#endif
