// The reverb environments: the built-in ones, the REVERBS lumps that add more, and the sorted list
// with lookup by name and id.
#include "s_environment.h"

#include <stddef.h>
#include <string.h>
#include <strings.h>

#include "sc_man.h"
#include "w_wad.h"
#include "errorexits.h"
#include "qstring.h"

// Every built-in environment shares these: no LF cut, neutral LF decay, centred pans, the usual
// air absorption and reference frequencies, no room rolloff.
#define ENV(obj, name, id1, id2, env, size, envdiff, room, roomhf, decay, decayhf, refl, refldelay, \
	reverb, reverbdelay, echotime, echodepth, modtime, moddepth, diffusion, density, flags, water) \
	static ReverbContainer obj = { nullptr, name, WORD((id1 << 8) | id2), true, false, \
		{ 0, env, size, envdiff, room, roomhf, 0, decay, decayhf, 1.f, refl, refldelay, { 0, 0, 0 }, \
			reverb, reverbdelay, { 0, 0, 0 }, echotime, echodepth, modtime, moddepth, -5.f, 5000.f, \
			250.f, 0.f, diffusion, density, flags }, \
		water };

// Keeps the reverb environments in one linked list, sorted by ascending id and headed by
// Environments. The built-in records are static; S_ParseReverbDef drops what an earlier parse
// added and passes each REVERBS lump to ReadReverbDef, which limits the values, fills gaps from a
// built-in environment and hands a heap record to S_AddEnvironment. The list then owns that record
// until another replaces it or S_UnloadReverbDef frees it. A pointer to an added environment lasts
// only that long, and ForcedEnvironment is cleared when its record goes.
ENV(Off, "Off", 0, 0, 0, 7.5f, 1.f, -10000, -10000, 1.f, 1.f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.f, 0.25f, 0.f, 0.f, 0.f, 0x33f, false)
ENV(Generic, "Generic", 0, 1, 0, 7.5f, 1.f, -1000, -100, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.f, 0.25f, 0.f, 100.f, 100.f, 0x3f, false)
ENV(PaddedCell, "Padded Cell", 1, 0, 1, 1.4f, 1.f, -1000, -6000, 0.17f, 0.1f, -1204, 0.001f, 207, 0.002f, 0.25f, 0.f, 0.25f, 0.f, 100.f, 100.f, 0x3f, false)
ENV(Room, "Room", 2, 0, 2, 1.9f, 1.f, -1000, -454, 0.4f, 0.83f, -1646, 0.002f, 53, 0.003f, 0.25f, 0.f, 0.25f, 0.f, 100.f, 100.f, 0x3f, false)
ENV(Bathroom, "Bathroom", 3, 0, 3, 1.4f, 1.f, -1000, -1200, 1.49f, 0.54f, -370, 0.007f, 1030, 0.011f, 0.25f, 0.f, 0.25f, 0.f, 100.f, 60.f, 0x3f, false)
ENV(LivingRoom, "Living Room", 4, 0, 4, 2.5f, 1.f, -1000, -6000, 0.5f, 0.1f, -1376, 0.003f, -1104, 0.004f, 0.25f, 0.f, 0.25f, 0.f, 100.f, 100.f, 0x3f, false)
ENV(StoneRoom, "Stone Room", 5, 0, 5, 11.6f, 1.f, -1000, -300, 2.31f, 0.64f, -711, 0.012f, 83, 0.017f, 0.25f, 0.f, 0.25f, 0.f, 100.f, 100.f, 0x3f, false)
ENV(Auditorium, "Auditorium", 6, 0, 6, 21.6f, 1.f, -1000, -476, 4.32f, 0.59f, -789, 0.02f, -289, 0.03f, 0.25f, 0.f, 0.25f, 0.f, 100.f, 100.f, 0x3f, false)
ENV(ConcertHall, "Concert Hall", 7, 0, 7, 19.6f, 1.f, -1000, -500, 3.92f, 0.7f, -1230, 0.02f, -2, 0.029f, 0.25f, 0.f, 0.25f, 0.f, 100.f, 100.f, 0x3f, false)
ENV(Cave, "Cave", 8, 0, 8, 14.6f, 1.f, -1000, 0, 2.91f, 1.3f, -602, 0.015f, -302, 0.022f, 0.25f, 0.f, 0.25f, 0.f, 100.f, 100.f, 0x1f, false)
ENV(Arena, "Arena", 9, 0, 9, 36.2f, 1.f, -1000, -698, 7.24f, 0.33f, -1166, 0.02f, 16, 0.03f, 0.25f, 0.f, 0.25f, 0.f, 100.f, 100.f, 0x3f, false)
ENV(Hangar, "Hangar", 10, 0, 10, 50.3f, 1.f, -1000, -1000, 10.05f, 0.23f, -602, 0.02f, 198, 0.03f, 0.25f, 0.f, 0.25f, 0.f, 100.f, 100.f, 0x3f, false)
ENV(CarpettedHallway, "Carpetted Hallway", 11, 0, 11, 1.9f, 1.f, -1000, -4000, 0.3f, 0.1f, -1831, 0.002f, -1630, 0.03f, 0.25f, 0.f, 0.25f, 0.f, 100.f, 100.f, 0x3f, false)
ENV(Hallway, "Hallway", 12, 0, 12, 1.8f, 1.f, -1000, -300, 1.49f, 0.59f, -1219, 0.007f, 441, 0.011f, 0.25f, 0.f, 0.25f, 0.f, 100.f, 100.f, 0x3f, false)
ENV(StoneCorridor, "Stone Corridor", 13, 0, 13, 13.5f, 1.f, -1000, -237, 2.7f, 0.79f, -1214, 0.013f, 395, 0.02f, 0.25f, 0.f, 0.25f, 0.f, 100.f, 100.f, 0x3f, false)
ENV(Alley, "Alley", 14, 0, 14, 7.5f, 0.3f, -1000, -270, 1.49f, 0.86f, -1204, 0.007f, -4, 0.011f, 0.125f, 0.95f, 0.25f, 0.f, 100.f, 100.f, 0x3f, false)
ENV(Forest, "Forest", 15, 0, 15, 38.f, 0.3f, -1000, -3300, 1.49f, 0.54f, -2560, 0.162f, -229, 0.088f, 0.125f, 1.f, 0.25f, 0.f, 79.f, 100.f, 0x3f, false)
ENV(City, "City", 16, 0, 16, 7.5f, 0.5f, -1000, -800, 1.49f, 0.67f, -2273, 0.007f, -1691, 0.011f, 0.25f, 0.f, 0.25f, 0.f, 50.f, 100.f, 0x3f, false)
ENV(Mountains, "Mountains", 17, 0, 17, 100.f, 0.27f, -1000, -2500, 1.49f, 0.21f, -2780, 0.3f, -1434, 0.1f, 0.25f, 1.f, 0.25f, 0.f, 27.f, 100.f, 0x1f, false)
ENV(Quarry, "Quarry", 18, 0, 18, 17.5f, 1.f, -1000, -1000, 1.49f, 0.83f, -10000, 0.061f, 500, 0.025f, 0.125f, 0.7f, 0.25f, 0.f, 100.f, 100.f, 0x3f, false)
ENV(Plain, "Plain", 19, 0, 19, 42.5f, 0.21f, -1000, -2000, 1.49f, 0.5f, -2466, 0.179f, -1926, 0.1f, 0.25f, 1.f, 0.25f, 0.f, 21.f, 100.f, 0x3f, false)
ENV(ParkingLot, "Parking Lot", 20, 0, 20, 8.3f, 1.f, -1000, 0, 1.65f, 1.5f, -1363, 0.008f, -1153, 0.012f, 0.25f, 0.f, 0.25f, 0.f, 100.f, 100.f, 0x1f, false)
ENV(SewerPipe, "Sewer Pipe", 21, 0, 21, 1.7f, 0.8f, -1000, -1000, 2.81f, 0.14f, 429, 0.014f, 1023, 0.021f, 0.25f, 0.f, 0.25f, 0.f, 80.f, 60.f, 0x3f, false)
ENV(Underwater, "Underwater", 22, 0, 22, 1.8f, 1.f, -1000, -4000, 1.49f, 0.1f, -449, 0.007f, 1700, 0.011f, 0.25f, 0.f, 1.18f, 0.348f, 100.f, 100.f, 0x3f, false)
ENV(Drugged, "Drugged", 23, 0, 23, 1.9f, 0.5f, -1000, 0, 8.39f, 1.39f, -115, 0.002f, 985, 0.03f, 0.25f, 0.f, 0.25f, 1.f, 100.f, 100.f, 0x1f, false)
ENV(Dizzy, "Dizzy", 24, 0, 24, 1.8f, 0.6f, -1000, -400, 17.23f, 0.56f, -1713, 0.02f, -613, 0.03f, 0.25f, 1.f, 0.81f, 0.31f, 100.f, 100.f, 0x1f, false)
ENV(Psychotic, "Psychotic", 25, 0, 25, 1.f, 0.5f, -1000, -151, 7.56f, 0.91f, -626, 0.02f, 774, 0.03f, 0.25f, 0.f, 4.f, 1.f, 100.f, 100.f, 0x1f, false)
ENV(DSPWater, "DSP Water", 255, 255, 0, 7.5f, 1.f, -10000, -10000, 1.f, 1.f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.f, 0.25f, 0.f, 0.f, 0.f, 0x33f, true)

#undef ENV

// The built-ins in id order, as the list links them after an unload.
static ReverbContainer *const BuiltIns[] =
{
	&Off, &Generic, &PaddedCell, &Room, &Bathroom, &LivingRoom, &StoneRoom, &Auditorium, &ConcertHall,
	&Cave, &Arena, &Hangar, &CarpettedHallway, &Hallway, &StoneCorridor, &Alley, &Forest, &City,
	&Mountains, &Quarry, &Plain, &ParkingLot, &SewerPipe, &Underwater, &Drugged, &Dizzy, &Psychotic,
	&DSPWater,
};

// Indexed by a definition's Environment number, 0 to 25, to find the base for the fields it leaves
// out, so the order is fixed. Generic has number 0 as well, but slot 0 belongs to Off; DSPWater
// has no slot.
ReverbContainer *DefaultEnvironments[26] =
{
	&Off, &PaddedCell, &Room, &Bathroom, &LivingRoom, &StoneRoom, &Auditorium, &ConcertHall, &Cave,
	&Arena, &Hangar, &CarpettedHallway, &Hallway, &StoneCorridor, &Alley, &Forest, &City, &Mountains,
	&Quarry, &Plain, &ParkingLot, &SewerPipe, &Underwater, &Drugged, &Dizzy, &Psychotic,
};

// Points at a list record without owning it, so code that frees a record has to clear this first
// if it is the same one.
ReverbContainer *ForcedEnvironment;

// Restores the links among the built-ins alone. Added records sit between them in the list, so
// each built-in's link has to be set again once those are gone.
static void LinkBuiltIns()
{
	const size_t count = sizeof(BuiltIns) / sizeof(BuiltIns[0]);
	for (size_t i = 0; i < count; ++i)
	{
		BuiltIns[i]->Next = i + 1 < count ? BuiltIns[i + 1] : nullptr;
	}
}

// The static records start unlinked; the list is made before anything can look at it.
static ReverbContainer *FirstEnvironment()
{
	LinkBuiltIns();
	return &Off;
}
ReverbContainer *Environments = FirstEnvironment();

// Stops at the first id that is not below the wanted one, which works only while the list is
// sorted. An id packs two numbers: Padded Cell, with 1 and 0, is 1 * 256 + 0 = 256. Null when
// there is no match.
ReverbContainer *S_FindEnvironment(int id)
{
	ReverbContainer *env = Environments;
	while (env != nullptr && env->ID < id)
	{
		env = env->Next;
	}
	return env != nullptr && env->ID == id ? env : nullptr;
}

// Ignores case. Names need not be unique, since S_AddEnvironment compares only ids; of several
// matches the one with the lowest id is returned.
ReverbContainer *S_FindEnvironment(const char *name)
{
	if (name == nullptr) return nullptr;
	for (ReverbContainer *env = Environments; env != nullptr; env = env->Next)
	{
		if (strcasecmp(env->Name, name) == 0)
		{
			return env;
		}
	}
	return nullptr;
}

// For heap records only: the name must come from new[] and the record from new, as in
// ReadReverbDef. The built-ins are static and have string literals for names.
static void FreeEnvironment(ReverbContainer *env)
{
	delete[] const_cast<char *>(env->Name);
	delete env;
}

// Takes ownership of settings and puts it in id order. The record may already be freed on return,
// so the caller must not touch it afterwards.
void S_AddEnvironment(ReverbContainer *settings)
{
	// Following the address of each link, not the record, lets an insertion at the head work like
	// one anywhere else.
	ReverbContainer **link = &Environments;
	while (*link != nullptr && (*link)->ID < settings->ID)
	{
		link = &(*link)->Next;
	}
	ReverbContainer *found = *link;
	if (found != nullptr && found->ID == settings->ID)
	{
		// A built-in keeps its id: an added record with the same one is discarded.
		if (found->IsBuiltIn)
		{
			FreeEnvironment(settings);
			return;
		}
		// The new record takes the old one's place, and has to copy its Next before the old one is
		// freed.
		settings->Next = found->Next;
		*link = settings;
		if (ForcedEnvironment == found)
		{
			ForcedEnvironment = nullptr;
		}
		FreeEnvironment(found);
		return;
	}
	// Here found is the first record with a higher id, or null at the end of the list.
	settings->Next = found;
	*link = settings;
}

void S_UnloadReverbDef()
{
	ReverbContainer *env = Environments;
	while (env != nullptr)
	{
		// Fetched first, because the record may be freed below.
		ReverbContainer *next = env->Next;
		if (!env->IsBuiltIn)
		{
			if (ForcedEnvironment == env)
			{
				ForcedEnvironment = nullptr;
			}
			FreeEnvironment(env);
		}
		env = next;
	}
	// Until this runs, built-ins can still point at records that were just freed.
	LinkBuiltIns();
	Environments = &Off;
}

// ---------------------------------------------------------------------------------------------
// REVERBS lumps

// The keywords, "}" (which ends a definition) and the end of the table.
static const char *const ReverbFieldNames[] =
{
	"Environment", "EnvironmentSize", "EnvironmentDiffusion", "Room", "RoomHF", "RoomLF",
	"DecayTime", "DecayHFRatio", "DecayLFRatio", "Reflections", "ReflectionsDelay",
	"ReflectionsPanX", "ReflectionsPanY", "ReflectionsPanZ", "Reverb", "ReverbDelay",
	"ReverbPanX", "ReverbPanY", "ReverbPanZ", "EchoTime", "EchoDepth", "ModulationTime",
	"ModulationDepth", "AirAbsorptionHF", "HFReference", "LFReference", "RoomRolloffFactor",
	"Diffusion", "Density", "bReflectionsScale", "bReflectionsDelayScale", "bDecayTimeScale",
	"bDecayHFLimit", "bReverbScale", "bReverbDelayScale", "bEchoTimeScale", "bModulationTimeScale",
	"}", nullptr
};

enum EFieldKind { FIELD_INT, FIELD_FLOAT, FIELD_FLAG };

// One keyword's range (float bounds times 1000), the field it sets by offset, or its flag bit.
struct FReverbField
{
	// Integer keywords use these as they stand. For floats they are thousandths, so the 75 and 250
	// of EchoTime mean 0.075 to 0.25.
	int Min, Max;
	EFieldKind Kind;
	size_t Offset;
	unsigned Flag;
};

#define IFIELD(f, lo, hi) { lo, hi, FIELD_INT, offsetof(REVERB_PROPERTIES, f), 0 }
#define FFIELD(f, lo, hi) { lo, hi, FIELD_FLOAT, offsetof(REVERB_PROPERTIES, f), 0 }
#define BFIELD(bit) { 0, 0, FIELD_FLAG, 0, bit }

// Matched to ReverbFieldNames by position: the index of a keyword there picks the entry here, so a
// new keyword goes at the same place in both tables. Environment has to stay first, because
// ReadReverbDef tests given[0] for it.
static const FReverbField ReverbFields[] =
{
	IFIELD(Environment, 0, 25),
	FFIELD(EnvironmentSize, 1000, 100000),
	FFIELD(EnvironmentDiffusion, 0, 1000),
	IFIELD(Room, -10000, 0),
	IFIELD(RoomHF, -10000, 0),
	IFIELD(RoomLF, -10000, 0),
	FFIELD(DecayTime, 100, 20000),
	FFIELD(DecayHFRatio, 100, 2000),
	FFIELD(DecayLFRatio, 100, 2000),
	IFIELD(Reflections, -10000, 1000),
	FFIELD(ReflectionsDelay, 0, 300),
	FFIELD(ReflectionsPan[0], -2000000, 2000000),
	FFIELD(ReflectionsPan[1], -2000000, 2000000),
	FFIELD(ReflectionsPan[2], -2000000, 2000000),
	IFIELD(Reverb, -10000, 2000),
	FFIELD(ReverbDelay, 0, 100),
	FFIELD(ReverbPan[0], -2000000, 2000000),
	FFIELD(ReverbPan[1], -2000000, 2000000),
	FFIELD(ReverbPan[2], -2000000, 2000000),
	FFIELD(EchoTime, 75, 250),
	FFIELD(EchoDepth, 0, 1000),
	FFIELD(ModulationTime, 40, 4000),
	FFIELD(ModulationDepth, 0, 1000),
	FFIELD(AirAbsorptionHF, -100000, 0),
	FFIELD(HFReference, 1000000, 20000000),
	FFIELD(LFReference, 20000, 1000000),
	FFIELD(RoomRolloffFactor, 0, 10000),
	FFIELD(Diffusion, 0, 100000),
	FFIELD(Density, 0, 100000),
	BFIELD(REVERB_FLAGS_REFLECTIONSSCALE),
	BFIELD(REVERB_FLAGS_REFLECTIONSDELAYSCALE),
	BFIELD(REVERB_FLAGS_DECAYTIMESCALE),
	BFIELD(REVERB_FLAGS_DECAYHFLIMIT),
	BFIELD(REVERB_FLAGS_REVERBSCALE),
	BFIELD(REVERB_FLAGS_REVERBDELAYSCALE),
	BFIELD(REVERB_FLAGS_ECHOTIMESCALE),
	BFIELD(REVERB_FLAGS_MODULATIONTIMESCALE),
};
enum { NUM_REVERB_FIELDS = sizeof(ReverbFields) / sizeof(ReverbFields[0]) };
// The 2 covers the closing brace and the null at the end of the names. Only the counts are
// compared, so entries in a different order would still pass.
static_assert(NUM_REVERB_FIELDS + 2 == sizeof(ReverbFieldNames) / sizeof(ReverbFieldNames[0]),
	"every keyword has a field");

// The order matters, as index 1 is what sets a flag.
static const char *const BoolNames[] = { "False", "True", nullptr };

// A definition read from text keeps only these low eight flag bits; the 0x300 part of Off's 0x33f,
// for one, is not carried over.
static const unsigned KeywordFlags = 0xff;

// Reads definitions until the text ends, each a name, two id numbers and a block of keywords. The
// tables turn a keyword into an offset in props or a flag bit, so the loop needs no case for each
// field.
static void ReadReverbDef(FScanner &sc)
{
	while (sc.GetString())
	{
		// Copied because the reads that follow change TokenText.
		FString name = sc.TokenText;
		sc.MustGetNumber();
		int id1 = sc.IntValue;
		sc.MustGetNumber();
		int id2 = sc.IntValue;
		sc.MustGetStringName("{");

		REVERB_PROPERTIES props;
		memset(&props, 0, sizeof(props));
		// Records which keywords appeared, since a zero in props could be either a given value or
		// a gap.
		bool given[NUM_REVERB_FIELDS] = {};
		for (;;)
		{
			sc.MustGetString();
			int i = sc.MustMatchString(ReverbFieldNames);
			// The closing brace follows the last field name, so its index equals the number of
			// fields.
			if (i == NUM_REVERB_FIELDS)
			{
				break;	// "}"
			}
			const FReverbField &field = ReverbFields[i];
			char *target = (char *)&props + field.Offset;
			switch (field.Kind)
			{
			case FIELD_INT:
			{
				sc.MustGetNumber();
				int value = sc.IntValue;
				// Tested before the clamp below, which would otherwise hide a bad number. The
				// value later serves as the index into DefaultEnvironments.
				if (field.Offset == offsetof(REVERB_PROPERTIES, Environment) && (value < 0 || value > 25))
				{
					sc.ScriptError("The Environment field is out of range.");
				}
				// Values outside the range move to the nearest bound: a Room of 500 becomes 0.
				value = value < field.Min ? field.Min : value > field.Max ? field.Max : value;
				memcpy(target, &value, sizeof(value));
				break;
			}
			case FIELD_FLOAT:
			{
				sc.MustGetFloat();
				double value = sc.FloatValue;
				// An EchoTime of 1, for instance, is above 250 / 1000 and is stored as 0.25.
				double lo = field.Min / 1000.0, hi = field.Max / 1000.0;
				// The comparison order also turns a NaN into the lower bound.
				value = !(value >= lo) ? lo : value > hi ? hi : value;
				float stored = float(value);
				memcpy(target, &stored, sizeof(stored));
				break;
			}
			case FIELD_FLAG:
				sc.MustGetString();
				if (sc.MustMatchString(BoolNames) == 1)
				{
					props.Flags |= field.Flag;
				}
				else
				{
					props.Flags &= ~field.Flag;
				}
				break;
			}
			given[i] = true;
		}
		// Environment is the one keyword that has to be given, since it selects the base for the
		// others.
		if (!given[0])
		{
			sc.ScriptError("Sound %s is missing an Environment field.", name.GetChars());
		}

		// What was not given comes from the built-in environment of the same Environment number.
		const REVERB_PROPERTIES &base = DefaultEnvironments[props.Environment]->Properties;
		// With Environment 8 and no Room keyword, for example, Room is taken from Cave as -1000.
		for (int i = 0; i < NUM_REVERB_FIELDS; ++i)
		{
			const FReverbField &field = ReverbFields[i];
			if (given[i])
			{
				continue;
			}
			if (field.Kind == FIELD_FLAG)
			{
				// The flags share one word, so only this keyword's bit is taken over; copying the
				// whole word would undo the flags that were given.
				props.Flags = (props.Flags & ~field.Flag) | (base.Flags & field.Flag);
			}
			else
			{
				// The int and float fields are both four bytes wide, so one copy serves both
				// kinds.
				memcpy((char *)&props + field.Offset, (const char *)&base + field.Offset, 4);
			}
		}
		props.Instance = 0;
		props.Flags &= KeywordFlags;

		ReverbContainer *env = new ReverbContainer;
		// The record outlives the local string, so it gets its own copy with the terminator, which
		// FreeEnvironment later deletes.
		char *copy = new char[name.Len() + 1];
		memcpy(copy, name.GetChars(), name.Len() + 1);
		env->Next = nullptr;
		env->Name = copy;
		// The same id that map definitions and sound-environment actors make of two numbers; done
		// unsigned so a negative or huge number cannot make the shift undefined.
		env->ID = WORD((unsigned(id1) << 8) | unsigned(id2));
		env->IsBuiltIn = false;
		env->NeedsApply = false;
		env->Properties = props;
		env->UseWaterEffect = false;
		S_AddEnvironment(env);
	}
}

// Adds definitions from memory to the list as it stands; unlike S_ParseReverbDef it does not
// unload earlier ones first.
void S_ReadReverbDefText(const char *name, const char *text, int length)
{
	FScanner sc;
	sc.OpenMem(name, text, length);
	ReadReverbDef(sc);
}

void S_ParseReverbDef()
{
	// Keeps a later parse from registering the unload function a second time.
	static bool registered;
	if (!registered)
	{
		addterm(S_UnloadReverbDef, "S_UnloadReverbDef");
		registered = true;
	}
	// Going back to the built-ins first keeps definitions of an earlier parse from lingering.
	// Among the lumps read below, a later definition replaces an earlier one with the same id.
	S_UnloadReverbDef();
	int lastlump = 0, lump;
	while ((lump = Wads.FindLump("REVERBS", &lastlump)) != -1)
	{
		FScanner sc(lump);
		ReadReverbDef(sc);
	}
}
