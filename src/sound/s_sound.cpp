// Sound effects. The channel system and the sound output join here; until then only the pause
// that follows the window's focus has effect.

#include "s_sound.h"
#include "d_main.h"
#include "doomstat.h"
#include "farchive.h"
#include "qstring.h"
#include "tarray.h"

void S_SetSoundPaused(int state)
{
	// A game that cannot stop for one player (network play) or must run as recorded (a demo)
	// keeps going without focus.
	if (!netgame && !demoplayback)
	{
		pauseext = !state;
	}
}

// Until the channel system exists there is nothing to play: the output stays silent.
void S_Init()
{
}

void S_Shutdown()
{
}

void S_InitData()
{
}

void S_ParseMusInfo()
{
}

void S_ParseReverbDef()
{
}

void S_Sound(int, const char *, float, float)
{
}

void S_StopMusic(bool)
{
}

void S_StopAllChannels()
{
}

void S_UpdateSounds(AActor *)
{
}

void S_SetSfxPaused(bool, int)
{
}

FSoundID::FSoundID(const char *name)
	: ID(S_FindSound(name))
{
}

// The logical sound names; index 0 stands for no sound. The sound definitions fill it.
static TArray<FString> SoundNames;

int S_FindSound(const char *logicalname)
{
	if (logicalname == nullptr || *logicalname == 0)
	{
		return 0;
	}
	for (unsigned i = 1; i < SoundNames.Size(); ++i)
	{
		if (SoundNames[i].CompareNoCase(logicalname) == 0)
		{
			return int(i);
		}
	}
	return 0;
}

int S_AddSoundName(const char *logicalname)
{
	int id = S_FindSound(logicalname);
	if (id == 0 && logicalname != nullptr && *logicalname != 0)
	{
		if (SoundNames.Size() == 0)
		{
			SoundNames.Push(FString());
		}
		id = int(SoundNames.Push(logicalname));
	}
	return id;
}

// A sound travels in an archive by its logical name, so a savegame survives changed sound
// definitions; a name the table no longer holds loads as no sound.
FArchive &operator<<(FArchive &arc, FSoundID &sid)
{
	FString name;
	if (arc.IsStoring())
	{
		int id = sid;
		if (id > 0 && unsigned(id) < SoundNames.Size())
		{
			name = SoundNames[id];
		}
		arc << name;
	}
	else
	{
		arc << name;
		sid = S_FindSound(name.GetChars());
	}
	return arc;
}
