// The sound system's entry points that the rest of the engine calls. The channel system and the
// sound output join here.
#ifndef __S_SOUND_H__
#define __S_SOUND_H__

// The program's window gained (1) or lost (0) keyboard focus. Unless the game is paused anyway,
// sound stops while the window has no focus; outside network games and demos the game pauses too
// (pauseext).
void S_SetSoundPaused(int state);

// A sound by its index in the sound table; 0 is no sound. Plain data: it is copied with the actor
// records that hold it.
class FSoundID
{
public:
	FSoundID() = default;
	FSoundID(int id) : ID(id) {}
	FSoundID &operator=(int id) { ID = id; return *this; }
	operator int() const { return ID; }
	bool operator==(const FSoundID &other) const { return ID == other.ID; }
	bool operator!=(const FSoundID &other) const { return ID != other.ID; }

private:
	int ID;
};

// The index of a logical sound name in the sound table, 0 for a name the table does not hold.
int S_FindSound(const char *logicalname);
// Lists a logical sound name (once) and returns its index; the sound definitions call it.
int S_AddSoundName(const char *logicalname);

#endif
