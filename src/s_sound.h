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

#endif
