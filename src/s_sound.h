// The sound system's entry points that the rest of the engine calls. The channel system and the
// sound output join here.
#ifndef __S_SOUND_H__
#define __S_SOUND_H__

// A sound by its index in the sound table; 0 is no sound. Made from a name, it looks the logical
// sound name up (ignoring case), and a name not in the table gives 0.
class FSoundID
{
public:
	FSoundID() = default;
	explicit FSoundID(int id) : ID(id) {}
	explicit FSoundID(const char *name);
	operator int() const { return ID; }

private:
	int ID = 0;
};

// The index of the logical sound of that name, 0 when there is none.
int S_FindSound(const char *logicalname);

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

#endif
