// Reverb environments: named sets of reverb settings with a 16-bit id (first number in the high
// byte, second in the low byte). The built-in environments live for the whole run; REVERBS lumps
// add more. The list is kept sorted by id; sound zones, sound-environment actors and archives
// name environments by id, map definitions by name.
#ifndef __S_ENVIRONMENT_H__
#define __S_ENVIRONMENT_H__

#include "basictypes.h"

// The reverb parameters. Levels are in hundredths of a decibel, times in seconds.
struct REVERB_PROPERTIES
{
	int Instance;
	int Environment;
	float EnvironmentSize;
	float EnvironmentDiffusion;
	int Room;
	int RoomHF;
	int RoomLF;
	float DecayTime;
	float DecayHFRatio;
	float DecayLFRatio;
	int Reflections;
	float ReflectionsDelay;
	float ReflectionsPan[3];
	int Reverb;
	float ReverbDelay;
	float ReverbPan[3];
	float EchoTime;
	float EchoDepth;
	float ModulationTime;
	float ModulationDepth;
	float AirAbsorptionHF;
	float HFReference;
	float LFReference;
	float RoomRolloffFactor;
	float Diffusion;
	float Density;
	unsigned int Flags;
};

// Flag bits of REVERB_PROPERTIES::Flags that a REVERBS lump can set.
enum
{
	REVERB_FLAGS_DECAYTIMESCALE = 0x1,
	REVERB_FLAGS_REFLECTIONSSCALE = 0x2,
	REVERB_FLAGS_REFLECTIONSDELAYSCALE = 0x4,
	REVERB_FLAGS_REVERBSCALE = 0x8,
	REVERB_FLAGS_REVERBDELAYSCALE = 0x10,
	REVERB_FLAGS_DECAYHFLIMIT = 0x20,
	REVERB_FLAGS_ECHOTIMESCALE = 0x40,
	REVERB_FLAGS_MODULATIONTIMESCALE = 0x80,
};

struct ReverbContainer
{
	ReverbContainer *Next;
	const char *Name;			// owned by environments read from lumps
	WORD ID;
	bool IsBuiltIn;				// never freed or replaced
	bool NeedsApply;			// the output applies it again even when it is already active
	REVERB_PROPERTIES Properties;
	bool UseWaterEffect;		// the output treats the listener as under water while it is active
};

// Every known environment, sorted by id.
extern ReverbContainer *Environments;
// The 26 built-in environments whose Environment value is their index; the first is "Off", the
// environment wherever none is set.
extern ReverbContainer *DefaultEnvironments[26];
// When set, the output uses this environment instead of the listener's.
extern ReverbContainer *ForcedEnvironment;

ReverbContainer *S_FindEnvironment(int id);
ReverbContainer *S_FindEnvironment(const char *name);
// Inserts into the sorted list: replaces a lump environment of the same id, never a built-in one
// (the newcomer is then freed).
void S_AddEnvironment(ReverbContainer *settings);
// Reads every REVERBS lump, after dropping what earlier ones defined.
void S_ParseReverbDef();
// Frees every environment that is not built in.
void S_UnloadReverbDef();
// Reads one REVERBS lump's text.
void S_ReadReverbDefText(const char *name, const char *text, int length);

#endif
