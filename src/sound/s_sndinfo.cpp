// Reading the sound definitions: SNDINFO lumps with every keyword, the game conditions, the import
// of Blood sound records and of voice lumps, a map's own definitions, the per-song volumes and the
// loop-point tags of sound and music files.

#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <vector>

#include "s_sndinfo.h"
#include "s_playersound.h"
#include "d_netinf.h"
#include "gi.h"
#include "m_clampint.h"
#include "sc_man.h"
#include "w_wad.h"
#include "basictypes.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "printing.h"
#include "resourcefile.h"
#include "tarray.h"

TMap<int, FAmbientSound> Ambients;
FMusicVolume *MusicVolumes;
TMap<FName, FName> MusicAliases;
TMap<FName, MidiDeviceSetting> MidiDevices;
TMap<int, FString> SorvuMusic;

enum SICommands
{
	SI_Ambient,
	SI_Random,
	SI_PlayerSound,
	SI_PlayerSoundDup,
	SI_PlayerCompat,
	SI_PlayerAlias,
	SI_Alias,
	SI_Limit,
	SI_Singular,
	SI_PitchShift,
	SI_PitchShiftRange,
	SI_Map,
	SI_ArchivePath,
	SI_MusicVolume,
	SI_MidiDevice,
	SI_IfTolm,
	SI_IfUmbrane,
	SI_IfSorvu,
	SI_IfKestel,
	SI_Rolloff,
	SI_Volume,
	SI_MusicAlias,
	SI_VyxOverride,
	SI_Attenuation,
};

static const char *const SICommandStrings[] =
{
	"$ambient",
	"$random",
	"$playersound",
	"$playersounddup",
	"$playercompat",
	"$playeralias",
	"$alias",
	"$limit",
	"$singular",
	"$pitchshift",
	"$pitchshiftrange",
	"$map",
	"$archivepath",
	"$musicvolume",
	"$mididevice",
	"$iftolm",
	"$ifumbrane",
	"$ifsorvu",
	"$ifkestel",
	"$rolloff",
	"$volume",
	"$musicalias",
	"$vyxoverride",
	"$attenuation",
	nullptr
};

// The MIDI device words and their device kinds.
static const char *const MidiDeviceWords[] =
{
	"timidity", "fmod", "sndsys", "standard", "opl", "default", "fluidsynth", "gus", "wildmidi", nullptr
};
static const EMidiDevice MidiDeviceKinds[] = { MIDIDEV_TIMIDITYPP, MIDIDEV_SOUNDSYS, MIDIDEV_SOUNDSYS,
	MIDIDEV_SYSTEM, MIDIDEV_OPL, MIDIDEV_DEFAULT, MIDIDEV_FLUIDSYNTH, MIDIDEV_GUS, MIDIDEV_WILDMIDI };

// Random lists hold 16-bit sound indices and counts.
enum { MAX_RANDOM_SOUNDS = 65535, MAX_RANDOM_SOUND_INDEX = 65535 };

// ---------------------------------------------------------------------------------------------
// Clearing

void S_ClearSoundData()
{
	S_StopAllChannels();
	// The samples go back to the output: at exit this runs before the output closes, which would
	// otherwise find an empty table and keep every sample it had loaded.
	for (unsigned i = 0; i < S_sfx.Size(); ++i)
	{
		S_UnloadSound(&S_sfx[i]);
	}
	S_sfx.Clear();
	Ambients.Clear();
	while (MusicVolumes != nullptr)
	{
		FMusicVolume *next = MusicVolumes->Next;
		delete MusicVolumes;
		MusicVolumes = next;
	}
	S_rnd.Clear();
	S_ClearPlayerSoundData();
	MusicAliases.Clear();
	MidiDevices.Clear();
	SorvuMusic.Clear();
}

float S_GetMusicVolume(const char *music)
{
	for (FMusicVolume *mv = MusicVolumes; mv != nullptr; mv = mv->Next)
	{
		if (music != nullptr && mv->MusicName.CompareNoCase(music) == 0)
		{
			return mv->Volume;
		}
	}
	return 1.f;
}

// ---------------------------------------------------------------------------------------------
// Cycles

// Whether following the links of sound from (alias targets, random members, the sounds a player
// reference maps to in any class) can lead to sound to. A start follows these links until it finds
// a lump, so a definition that closes such a cycle would leave it following them forever.
static bool LinksReach(int from, int to)
{
	const unsigned size = S_sfx.Size();
	if (from <= 0 || unsigned(from) >= size)
	{
		return false;
	}
	std::vector<bool> seen(size, false);
	std::vector<int> pending;
	pending.push_back(from);
	while (!pending.empty())
	{
		int id = pending.back();
		pending.pop_back();
		if (id <= 0 || unsigned(id) >= size || seen[id])
		{
			continue;
		}
		if (id == to)
		{
			return true;
		}
		seen[id] = true;
		const sfxinfo_t &sfx = S_sfx[id];
		if (!sfx.HasLink())
		{
			continue;
		}
		if (sfx.IsRandom)
		{
			if (sfx.Link < S_rnd.Size())
			{
				const FRandomSoundList &list = S_rnd[sfx.Link];
				for (unsigned i = 0; i < list.NumSounds; ++i)
				{
					pending.push_back(list.Sounds[i]);
				}
			}
		}
		else if (sfx.IsPlayerReserved)
		{
			for (unsigned i = 0; i < PlayerSounds.Size(); ++i)
			{
				pending.push_back(PlayerSounds[i].LookupSound(sfx.Link));
			}
		}
		else
		{
			pending.push_back(int(sfx.Link));
		}
	}
	return false;
}

// ---------------------------------------------------------------------------------------------
// Reading one lump

// Whether a conditional block names the running game; the fifth game reads the first game's blocks.
static bool CheckGame(const char *name)
{
	static const struct { const char *name; uint32_t mask; } games[] =
	{
		{ "tolm", GAME_Tolm | GAME_Plim },
		{ "umbrane", GAME_Umbrane },
		{ "sorvu", GAME_Sorvu },
		{ "kestel", GAME_Kestel },
	};
	for (const auto &g : games)
	{
		if (strcasecmp(name, g.name) == 0)
		{
			return (gameinfo.gametype & g.mask) != 0;
		}
	}
	return false;
}

// Seconds from a definition as whole tics; values past the range of a tic count are clamped.
static int SecondsToTics(double seconds)
{
	return ClampToInt(seconds * 35);
}

static int ClampInt(int value, int low, int high)
{
	return value < low ? low : value > high ? high : value;
}

// "$ambient" number sound [point [attenuation] | surround | world] mode ... volume
static void ParseAmbient(FScanner &sc)
{
	sc.MustGetClampedNumber();
	FAmbientSound &ambient = Ambients[sc.IntValue];
	ambient.Type = 0;
	ambient.PeriodMin = 0;
	ambient.PeriodMax = 0;
	ambient.Volume = 0;
	ambient.Attenuation = 0;
	ambient.Sound = 0;

	sc.MustGetString();
	ambient.Sound = FSoundID(S_FindSoundTentative(sc.TokenText));

	sc.MustGetString();
	if (sc.Compare("point"))
	{
		ambient.Type = 4;
		if (sc.CheckFloat())
		{
			ambient.Attenuation = sc.FloatValue > 0 ? float(sc.FloatValue) : 1.f;
		}
		else
		{
			ambient.Attenuation = 1;
		}
		sc.MustGetString();
	}
	else if (sc.Compare("surround"))
	{
		ambient.Type = 16;
		ambient.Attenuation = -1;
		sc.MustGetString();
	}
	else if (sc.Compare("world"))
	{
		sc.MustGetString();
	}

	if (sc.Compare("continuous"))
	{
		ambient.Type |= 3;
	}
	else if (sc.Compare("random"))
	{
		ambient.Type |= 1;
		sc.MustGetFloat();
		ambient.PeriodMin = SecondsToTics(sc.FloatValue);
		sc.MustGetFloat();
		ambient.PeriodMax = SecondsToTics(sc.FloatValue);
	}
	else if (sc.Compare("periodic"))
	{
		ambient.Type |= 2;
		sc.MustGetFloat();
		ambient.PeriodMin = SecondsToTics(sc.FloatValue);
	}
	else
	{
		Printf("Unknown ambient type (%s)\n", sc.TokenText);
	}

	sc.MustGetFloat();
	double volume = sc.FloatValue;
	ambient.Volume = float(volume < 0 ? 0 : volume > 1 ? 1 : volume);
}

// "$random" name { members }
static void ParseRandom(FScanner &sc)
{
	sc.MustGetString();
	FString name = sc.TokenText;
	int owner = S_AddSound(name.GetChars(), -1, &sc);
	TArray<WORD> list;

	sc.MustGetStringName("{");
	while (sc.GetString() && !sc.Compare("}"))
	{
		int member = S_FindSoundTentative(sc.TokenText);
		if (member == owner)
		{
			Printf("Definition of random sound '%s' refers to itself recursively.\n", sc.TokenText);
		}
		else if (LinksReach(member, owner))
		{
			// A member that leads back to the list would make every start of it go round forever.
			Printf("Random sound '%s' is reached again through its member '%s'; the member is left out.\n",
				name.GetChars(), sc.TokenText);
		}
		else if (member > MAX_RANDOM_SOUND_INDEX)
		{
			Printf("Random sound '%s': member '%s' lies past the 65535 sounds a list can name; left out.\n",
				name.GetChars(), sc.TokenText);
		}
		else if (list.Size() >= MAX_RANDOM_SOUNDS)
		{
			Printf("Random sound '%s' has more than 65535 members; '%s' is left out.\n", name.GetChars(), sc.TokenText);
		}
		else
		{
			list.Push(WORD(member));
		}
	}

	sfxinfo_t &sfx = S_sfx[owner];
	if (list.Size() == 1)
	{
		sfx.Link = list[0];
		sfx.NearLimit = -1;
	}
	else if (list.Size() > 1)
	{
		FRandomSoundList random;
		random.Sounds = list;
		random.Owner = WORD(owner);
		random.NumSounds = WORD(list.Size());
		sfx.Link = S_rnd.Push(random);
		sfx.IsRandom = true;
		sfx.NearLimit = -1;
	}
}

// The head shared by the player sound keywords: class, gender and reference name, which becomes a
// reference name here when it is new. The keyword's last argument is left in sc.
static int S_ParsePlayerSoundCommon(FScanner &sc, FString &pclass, int &gender)
{
	sc.MustGetString();
	pclass = sc.TokenText;
	sc.MustGetString();
	gender = D_GenderToInt(sc.TokenText);
	sc.MustGetString();
	int refid = S_FindSoundNoHash(sc.TokenText);
	if (refid != 0 && !S_sfx[refid].IsPlayerReserved && !S_sfx[refid].IsTentative)
	{
		sc.ScriptError("%s has already been used for a non-player sound.", sc.TokenText);
	}
	if (refid == 0)
	{
		refid = S_AddSound(sc.TokenText, -1, &sc);
		S_sfx[refid].IsTentative = true;
	}
	if (S_sfx[refid].IsTentative)
	{
		S_sfx[refid].Link = unsigned(NumPlayerReserves++);
		S_sfx[refid].IsTentative = false;
		S_sfx[refid].IsPlayerReserved = true;
	}
	sc.MustGetString();
	return refid;
}

// "$rolloff" sound-or-* [linear|log|custom] min max
static void ParseRolloff(FScanner &sc)
{
	sc.MustGetString();
	FRolloffInfo *rolloff = sc.Compare("*") ? &S_Rolloff : &S_sfx[S_FindSoundTentative(sc.TokenText)].Rolloff;
	if (!sc.CheckFloat())
	{
		static const char *const kinds[] = { "linear", "log", "custom", nullptr };
		sc.MustGetString();
		int kind = sc.MatchString(kinds);
		if (kind < 0)
		{
			sc.ScriptError("Unknown rolloff type '%s'", sc.TokenText);
		}
		rolloff->Kind = kind + 1;
		sc.MustGetFloat();
	}
	rolloff->MinDist = float(sc.FloatValue);
	sc.MustGetFloat();
	rolloff->MaxDist = float(sc.FloatValue);
}

// "$mididevice" music device [, arguments]
static void ParseMidiDevice(FScanner &sc)
{
	sc.MustGetString();
	FName music = sc.TokenText;
	FScanner::SavedPos afterName = sc.SavePos();
	MidiDeviceSetting setting;

	sc.SetCMode(true);
	sc.MustGetString();
	int device = sc.MatchString(MidiDeviceWords);
	if (device < 0)
	{
		sc.SetCMode(false);
		sc.ScriptError("Unknown MIDI device %s\n", sc.TokenText);
	}
	setting.Device = MidiDeviceKinds[device];
	if (sc.CheckString(","))
	{
		sc.SetCMode(false);
		sc.MustGetString();
		setting.Args = sc.TokenText;
	}
	else
	{
		// Without arguments the device word is read again as a plain word, so that reading goes on
		// from the same place it would have without the look-ahead.
		sc.SetCMode(false);
		sc.RestorePos(afterName);
		sc.MustGetString();
	}
	MidiDevices[music] = setting;
}

// "$musicalias" music target
static void ParseMusicAlias(FScanner &sc, int lump)
{
	sc.MustGetString();
	FString music = sc.TokenText;
	sc.MustGetString();
	FString target = sc.TokenText;

	int musiclump = Wads.CheckNumForFullName(music.GetChars(), true, ns_music);
	if (musiclump >= 0 && lump >= 0 && Wads.GetLumpFile(musiclump) > Wads.GetLumpFile(lump))
	{
		// A later file that brings its own song of that name wins over this alias.
		return;
	}
	if (target.CompareNoCase("None") != 0 && Wads.CheckNumForFullName(target.GetChars(), true, ns_music) < 0)
	{
		return;
	}
	MusicAliases[FName(music)] = FName(target);
}

static void ParseSndInfo(FScanner &sc, int lump)
{
	bool skipToEndIf = false;
	FString pclass;
	int gender;

	while (sc.GetString())
	{
		if (skipToEndIf)
		{
			if (sc.Compare("$endif"))
			{
				skipToEndIf = false;
			}
			continue;
		}

		if (sc.TokenText[0] != '$')
		{
			// A plain definition: logical name, then the lump that holds the sound.
			FString name = sc.TokenText;
			sc.MustGetString();
			S_AddSound(name.GetChars(), sc.TokenText, &sc);
			continue;
		}

		switch (sc.MatchString(SICommandStrings))
		{
		case SI_Ambient:
			ParseAmbient(sc);
			break;

		case SI_Random:
			ParseRandom(sc);
			break;

		case SI_PlayerSound:
		{
			int refid = S_ParsePlayerSoundCommon(sc, pclass, gender);
			int id = S_AddPlayerSound(pclass.GetChars(), gender, refid, sc.TokenText);
			if (strcasecmp(sc.TokenText, "dsempty") == 0)
			{
				S_sfx[id].IsPlayerSilent = true;
			}
			break;
		}

		case SI_PlayerSoundDup:
		{
			int refid = S_ParsePlayerSoundCommon(sc, pclass, gender);
			int targid = S_FindSoundNoHash(sc.TokenText);
			if (targid == 0 || !S_sfx[targid].IsPlayerReserved)
			{
				sc.ScriptError("%s is not a player sound", sc.TokenText);
			}
			int aliasto = S_LookupPlayerSound(pclass.GetChars(), gender, FSoundID(targid));
			if (aliasto == refid || LinksReach(aliasto, refid))
			{
				Printf("Player sound '%s' cannot duplicate '%s', which leads back to it; left out.\n",
					S_sfx[refid].Name.GetChars(), sc.TokenText);
				break;
			}
			S_DupPlayerSound(pclass.GetChars(), gender, refid, targid);
			break;
		}

		case SI_PlayerCompat:
		{
			int refid = S_ParsePlayerSoundCommon(sc, pclass, gender);
			int sfxfrom = S_AddSound(sc.TokenText, -1, &sc);
			int aliasto = S_LookupPlayerSound(pclass.GetChars(), gender, FSoundID(refid));
			if (aliasto == sfxfrom || LinksReach(aliasto, sfxfrom))
			{
				Printf("Player sound compatibility name '%s' would stand for itself; left silent.\n", sc.TokenText);
				break;
			}
			S_sfx[sfxfrom].Link = unsigned(aliasto);
			S_sfx[sfxfrom].IsPlayerCompat = true;
			break;
		}

		case SI_PlayerAlias:
		{
			int refid = S_ParsePlayerSoundCommon(sc, pclass, gender);
			int soundnum = S_FindSoundTentative(sc.TokenText);
			if (soundnum == refid || LinksReach(soundnum, refid))
			{
				Printf("Player sound '%s' cannot be an alias of '%s', which leads back to it; left out.\n",
					S_sfx[refid].Name.GetChars(), sc.TokenText);
				break;
			}
			S_AddPlayerSoundExisting(pclass.GetChars(), gender, refid, soundnum);
			break;
		}

		case SI_Alias:
		{
			sc.MustGetString();
			FString name = sc.TokenText;
			int sfxfrom = S_AddSound(name.GetChars(), -1, &sc);
			if (S_sfx[sfxfrom].IsPlayerCompat && S_sfx[sfxfrom].Link > 0 && S_sfx[sfxfrom].Link < S_sfx.Size())
			{
				sfxfrom = int(S_sfx[sfxfrom].Link);
			}
			sc.MustGetString();
			int target = S_FindSoundTentative(sc.TokenText);
			if (target == sfxfrom || LinksReach(target, sfxfrom))
			{
				Printf("Alias '%s' of '%s' would lead back to itself; left silent.\n", name.GetChars(), sc.TokenText);
				break;
			}
			S_sfx[sfxfrom].Link = unsigned(target);
			S_sfx[sfxfrom].NearLimit = -1;
			break;
		}

		case SI_Limit:
		{
			sc.MustGetString();
			int sfx = S_FindSoundTentative(sc.TokenText);
			sc.MustGetClampedNumber();
			S_sfx[sfx].NearLimit = SWORD(ClampInt(sc.IntValue, 0, 255));
			if (sc.CheckFloat())
			{
				S_sfx[sfx].LimitRange = float(sc.FloatValue * sc.FloatValue);
			}
			break;
		}

		case SI_Singular:
			sc.MustGetString();
			S_sfx[S_FindSoundTentative(sc.TokenText)].IsSingular = true;
			break;

		case SI_PitchShift:
		{
			sc.MustGetString();
			int sfx = S_FindSoundTentative(sc.TokenText);
			sc.MustGetClampedNumber();
			S_sfx[sfx].PitchMask = BYTE((1 << ClampInt(sc.IntValue, 0, 7)) - 1);
			break;
		}

		case SI_PitchShiftRange:
			sc.MustGetClampedNumber();
			CurrentPitchMask = BYTE((1 << ClampInt(sc.IntValue, 0, 7)) - 1);
			break;

		case SI_Map:
		{
			sc.MustGetClampedNumber();
			int mapnum = sc.IntValue;
			sc.MustGetString();
			if (mapnum != 0)
			{
				SorvuMusic[mapnum] = sc.TokenText;
			}
			break;
		}

		case SI_ArchivePath:
			sc.MustGetString();
			break;

		case SI_MusicVolume:
		{
			sc.MustGetString();
			FString music = sc.TokenText;
			sc.MustGetFloat();
			FMusicVolume *mv = new FMusicVolume;
			mv->MusicName = music;
			mv->Volume = float(sc.FloatValue);
			mv->Next = MusicVolumes;
			MusicVolumes = mv;
			break;
		}

		case SI_MidiDevice:
			ParseMidiDevice(sc);
			break;

		case SI_IfTolm:
		case SI_IfUmbrane:
		case SI_IfSorvu:
		case SI_IfKestel:
			if (!CheckGame(sc.TokenText + 3))
			{
				skipToEndIf = true;
			}
			break;

		case SI_Rolloff:
			ParseRolloff(sc);
			break;

		case SI_Volume:
		{
			sc.MustGetString();
			int sfx = S_FindSoundTentative(sc.TokenText);
			sc.MustGetFloat();
			S_sfx[sfx].Volume = float(sc.FloatValue);
			break;
		}

		case SI_MusicAlias:
			ParseMusicAlias(sc, lump);
			break;

		case SI_VyxOverride:
			break;

		case SI_Attenuation:
		{
			sc.MustGetString();
			int sfx = S_FindSoundTentative(sc.TokenText);
			sc.MustGetFloat();
			S_sfx[sfx].Attenuation = float(sc.FloatValue);
			break;
		}

		default:
			// An unknown keyword is skipped by itself.
			break;
		}
	}
}

void S_ReadSndInfoText(const char *name, const char *text, int length, int lump)
{
	FScanner sc;
	sc.OpenMem(name, text, length);
	ParseSndInfo(sc, lump);
}

// ---------------------------------------------------------------------------------------------
// Imports

// A Blood sound record: rate code at 12, loop start at 16, the raw sample's name from 20.
static void ImportBloodSfx(int lump)
{
	enum { RECORD_MIN = 21, RECORD_NAME_AT = 20, RECORD_NAME_LEN = 9 };
	FMemLump data = Wads.ReadLump(lump);
	const BYTE *bytes = static_cast<const BYTE *>(data.GetMem());
	// The lump's own length: the block read may carry a terminating zero beyond it.
	int lumplen = Wads.LumpLength(lump);
	size_t size = lumplen > 0 && size_t(lumplen) <= data.GetSize() ? size_t(lumplen) : 0;
	if (bytes == nullptr || size < RECORD_MIN)
	{
		Printf("Sound record %s is too short\n", Wads.GetLumpFullName(lump));
		return;
	}

	char name[RECORD_NAME_LEN + 1] = {};
	size_t namelen = size - RECORD_NAME_AT < size_t(RECORD_NAME_LEN) ? size - RECORD_NAME_AT : size_t(RECORD_NAME_LEN);
	memcpy(name, bytes + RECORD_NAME_AT, namelen);
	name[8] = 0;

	int rawlump = Wads.CheckNumForName(name, ns_bloodraw);
	if (rawlump < 0)
	{
		return;
	}
	uint32_t ratecode = uint32_t(bytes[12]) | uint32_t(bytes[13]) << 8 | uint32_t(bytes[14]) << 16 | uint32_t(bytes[15]) << 24;
	int32_t loopstart = int32_t(uint32_t(bytes[16]) | uint32_t(bytes[17]) << 8 | uint32_t(bytes[18]) << 16 | uint32_t(bytes[19]) << 24);

	int id = S_AddSound(Wads.GetLumpFullName(lump), rawlump);
	sfxinfo_t &sfx = S_sfx[id];
	sfx.RawSampleRate = ratecode < 5 || ratecode > 12 ? 11025 : ratecode <= 8 ? 22050 : 44100;
	sfx.IsRaw = true;
	sfx.RawLoopStart = loopstart;

	FAmbientSound &ambient = Ambients[Wads.GetLumpIndexNum(lump)];
	ambient.Type = 3;
	ambient.PeriodMin = 0;
	ambient.PeriodMax = 0;
	ambient.Volume = 1;
	ambient.Attenuation = 1;
	ambient.Sound = FSoundID(id);
}

static void ImportVoice(int lump)
{
	char name[9];
	Wads.GetLumpName(name, lump);
	name[8] = 0;
	FString logical;
	logical.Format("kvox/%s", name);
	S_AddSound(logical.GetChars(), lump);
}

// ---------------------------------------------------------------------------------------------
// Passes

static void FinishPass()
{
	S_HashSounds();
	S_sfx.ShrinkToFit();
	if (S_rnd.Size() > 0)
	{
		S_rnd.ShrinkToFit();
	}
	S_ShrinkPlayerSoundLists();
}

void S_ParseSndInfo(bool redefine)
{
	if (!redefine)
	{
		SavedPlayerSounds.Clear();
	}
	addterm(S_ClearSoundData, "S_ClearSoundData");
	S_ClearSoundData();

	CurrentPitchMask = 0;
	S_AddSound("{ no sound }", "DSEMPTY");

	for (int lump = 0; lump < Wads.GetNumLumps(); ++lump)
	{
		switch (Wads.GetLumpNamespace(lump))
		{
		case ns_global:
			if (Wads.CheckLumpName(lump, "SNDINFO"))
			{
				FScanner sc(lump);
				ParseSndInfo(sc, lump);
			}
			break;

		case ns_bloodsfx:
			ImportBloodSfx(lump);
			break;

		case ns_voices:
			ImportVoice(lump);
			break;

		default:
			break;
		}
	}
	S_RestorePlayerSounds();
	FinishPass();
	sfx_empty = Wads.CheckNumForName("dsempty", ns_sounds);
}

void S_AddLocalSndInfo(int lump)
{
	FScanner sc(lump);
	ParseSndInfo(sc, lump);
	FinishPass();
}

// ---------------------------------------------------------------------------------------------
// Loop-point tags

// Tags come from sound and music files: a value past 32 bits saturates rather than wrapping to
// a small loop point.
bool S_ParseTimeTag(const char *tag, bool *as_samples, unsigned int *time)
{
	const int time_count = 3;
	const uint64_t most = UINT_MAX;
	int count = 0;
	uint64_t times[time_count] = {};
	int ms = 0;
	int msdigit = 100;
	bool pastpoint = false;

	for (const char *bit = tag; *bit != 0; ++bit)
	{
		char c = *bit;
		if (c >= '0' && c <= '9')
		{
			if (!pastpoint)
			{
				times[count] = times[count] * 10 + unsigned(c - '0');
				if (times[count] > most)
				{
					times[count] = most + 1;
				}
			}
			else if (msdigit > 0)
			{
				ms += (c - '0') * msdigit;
				msdigit /= 10;
			}
		}
		else if (c == ':')
		{
			if (pastpoint || ++count == time_count)
			{
				return false;
			}
		}
		else if (c == '.')
		{
			if (pastpoint || count == 0)
			{
				return false;
			}
			pastpoint = true;
		}
		else
		{
			return false;
		}
	}
	if (count == 0)
	{
		*as_samples = true;
		*time = unsigned(times[0] > most ? most : times[0]);
	}
	else
	{
		// Each component is at most 2^32, so the sum stays far inside 64 bits until it saturates.
		uint64_t total = 0;
		for (int i = 0; i <= count; ++i)
		{
			total = total * 60 + times[i];
			if (total > most)
			{
				total = most + 1;
			}
		}
		total = total * 1000 + unsigned(ms);
		*as_samples = false;
		*time = unsigned(total > most ? most : total);
	}
	return true;
}
