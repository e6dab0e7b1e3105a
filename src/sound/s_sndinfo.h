// Sound definitions (SNDINFO): the lumps that fill the sound table, with ambient sounds, per-song
// volumes, MIDI devices, music aliases and music by map number. A full pass starts from empty
// tables; a map's own definitions are read on top of it until the next full pass.
#ifndef __S_SNDINFO_H__
#define __S_SNDINFO_H__

#include "i_music.h"
#include "name.h"
#include "s_sound.h"
#include "tmap.h"

// One ambient definition. Type bits: 1 random, 2 periodic (both: continuous), 4 point, 16 surround.
struct FAmbientSound
{
	unsigned Type;
	int PeriodMin;		// tics
	int PeriodMax;		// tics
	float Volume;
	float Attenuation;
	FSoundID Sound;
};

// A "$musicvolume" entry; the list is newest first.
struct FMusicVolume
{
	FMusicVolume *Next;
	float Volume;
	FString MusicName;
};

extern TMap<int, FAmbientSound> Ambients;
extern FMusicVolume *MusicVolumes;
extern TMap<FName, FName> MusicAliases;
extern TMap<FName, MidiDeviceSetting> MidiDevices;
extern TMap<int, FString> SorvuMusic;

// Rebuilds every sound definition from the loaded lumps. redefine keeps the player sounds that skins
// defined (a level start); start-up passes false.
void S_ParseSndInfo(bool redefine);
// Reads one more SNDINFO lump (a map's own) into the built table.
void S_AddLocalSndInfo(int lump);
// Reads one SNDINFO text into the table being built, as a lump does during a pass. lump names the
// lump the text came from (-1: none) for the music alias rules.
void S_ReadSndInfoText(const char *name, const char *text, int length, int lump);
// Empties every table the sound definitions fill.
void S_ClearSoundData();
// The volume "$musicvolume" gives the song (the last definition wins); 1 when none.
float S_GetMusicVolume(const char *music);
// Parses a loop-point tag: a number of samples (sample set) or [[h:]m:]s[.fff] (milliseconds).
// False for any other text; the outputs are then untouched.
bool S_ParseTimeTag(const char *tag, bool *as_samples, unsigned int *time);

#endif
