// The FluidSynth MIDI device: the library loaded at run time, its settings from console variables
// that reach the playing song's device, the streamer's events passed on, and stereo float output.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <functional>

#include "music_fluidsynth.h"
#include "i_music.h"
#include "i_sound.h"
#include "c_cvars.h"
#include "cmdlib.h"
#include "i_criticalsection.h"
#include "music_midistream.h"
#include "printing.h"
#include "qstring.h"

const char *FluidSynthLibraryName = "libfluidsynth.so.3";

// The settings reach the device of the current song, when there is one.
CVAR(String, fluid_patchset, "", CVF_ARCHIVE | CVF_GLOBAL);

CUSTOM_CVAR(Float, fluid_gain, 0.5f, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < 0)
		self = 0;
	else if (self > 10)
		self = 10;
	else if (currSong != nullptr)
		currSong->FluidSettingNum("synth.gain", self);
}

CUSTOM_CVAR(Bool, fluid_reverb, true, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (currSong != nullptr)
		currSong->FluidSettingInt("synth.reverb.active", self);
}

CUSTOM_CVAR(Bool, fluid_chorus, true, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (currSong != nullptr)
		currSong->FluidSettingInt("synth.chorus.active", self);
}

CUSTOM_CVAR(Int, fluid_voices, 128, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < 16)
		self = 16;
	else if (self > 4096)
		self = 4096;
	else if (currSong != nullptr)
		currSong->FluidSettingInt("synth.polyphony", self);
}

// The library's methods are 0 (none), 1 (linear), 4 (fourth order) and 7 (seventh order); other
// values go to the nearest of them.
CUSTOM_CVAR(Int, fluid_interp, 1, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < 0)
		self = 0;
	else if (self == 2)
		self = 1;
	else if (self == 3 || self == 5)
		self = 4;
	else if (self == 6 || self > 7)
		self = 7;
	else if (currSong != nullptr)
		currSong->FluidSettingInt("synth.interpolation", self);
}

CVAR(Int, fluid_samplerate, 0, CVF_ARCHIVE | CVF_GLOBAL);

// Applies to the next device made.
CUSTOM_CVAR(Int, fluid_threads, 1, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < 1)
		self = 1;
	else if (self > 256)
		self = 256;
}

// A range setting of the reverb or chorus: out of range it is set to the bound; else the device
// applies the whole group again.
#define FLUID_RANGE_CVAR(type, name, def, lo, hi, group) \
	CUSTOM_CVAR(type, name, def, CVF_ARCHIVE | CVF_GLOBAL) \
	{ \
		if (self < lo) \
			self = lo; \
		else if (self > hi) \
			self = hi; \
		else if (currSong != nullptr) \
			currSong->FluidSettingInt(group, 0); \
	}

FLUID_RANGE_CVAR(Float, fluid_reverb_roomsize, 0.61f, 0.f, 1.2f, "z.reverb-changed")
FLUID_RANGE_CVAR(Float, fluid_reverb_damping, 0.23f, 0.f, 1.f, "z.reverb-changed")
FLUID_RANGE_CVAR(Float, fluid_reverb_width, 0.76f, 0.f, 100.f, "z.reverb-changed")
FLUID_RANGE_CVAR(Float, fluid_reverb_level, 0.57f, 0.f, 1.f, "z.reverb-changed")
FLUID_RANGE_CVAR(Int, fluid_chorus_voices, 3, 0, 99, "z.chorus-changed")
FLUID_RANGE_CVAR(Float, fluid_chorus_level, 1.2f, 0.f, 1.f, "z.chorus-changed")
FLUID_RANGE_CVAR(Float, fluid_chorus_speed, 0.3f, 0.29f, 5.f, "z.chorus-changed")
FLUID_RANGE_CVAR(Float, fluid_chorus_depth, 8.f, 0.f, 21.f, "z.chorus-changed")

CUSTOM_CVAR(Int, fluid_chorus_type, 0, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self != 0 && self != 1)
		self = 0;
	else if (currSong != nullptr)
		currSong->FluidSettingInt("z.chorus-changed", 0);
}

int FluidSynthMIDIDevice::ChooseSampleRate(int setting, double output_rate)
{
	if (setting >= 22050 && setting <= 96000)
	{
		return setting;
	}
	int rate = int(output_rate);
	return rate < 22050 ? 22050 : rate > 96000 ? 96000 : rate;
}

FluidSynthMIDIDevice::FluidSynthMIDIDevice(const char *args)
{
	if (!LoadFluidSynth())
	{
		return;
	}
	SettingsHandle = new_fluid_settings();
	if (SettingsHandle == nullptr)
	{
		printf("Failed to create FluidSettings.\n");
		return;
	}
	SampleRate = ChooseSampleRate(fluid_samplerate, GSnd != nullptr ? GSnd->GetOutputRate() : 44100);
	fluid_settings_setnum(SettingsHandle, "synth.sample-rate", SampleRate);
	fluid_settings_setnum(SettingsHandle, "synth.gain", fluid_gain);
	fluid_settings_setint(SettingsHandle, "synth.reverb.active", fluid_reverb);
	fluid_settings_setint(SettingsHandle, "synth.chorus.active", fluid_chorus);
	fluid_settings_setint(SettingsHandle, "synth.polyphony", fluid_voices);
	fluid_settings_setint(SettingsHandle, "synth.cpu-cores", fluid_threads);
	SynthHandle = new_fluid_synth(SettingsHandle);
	if (SynthHandle == nullptr)
	{
		Printf("Failed to create FluidSynth.\n");
		return;
	}
	fluid_synth_set_interp_method(SynthHandle, -1, fluid_interp);
	fluid_synth_set_reverb(SynthHandle, fluid_reverb_roomsize, fluid_reverb_damping, fluid_reverb_width,
		fluid_reverb_level);
	fluid_synth_set_chorus(SynthHandle, fluid_chorus_voices, fluid_chorus_level, fluid_chorus_speed,
		fluid_chorus_depth, fluid_chorus_type);

	if ((args == nullptr || *args == 0 || LoadPatchSets(args) == 0) && LoadPatchSets(fluid_patchset) == 0)
	{
		Printf("Failed to load any MIDI patches.\n");
		delete_fluid_synth(SynthHandle);
		SynthHandle = nullptr;
		NoPatches = true;
	}
}

FString FluidSynthMIDIDevice::MissingInstruments() const
{
	FString what;
	if (NoPatches)
	{
		what.Format("no SoundFont loaded from fluid_patchset \"%s\"", *fluid_patchset);
	}
	else if (SynthHandle == nullptr)
	{
		what.Format("the FluidSynth synthesizer (%s) did not start", FluidSynthLibraryName);
	}
	return what;
}

FluidSynthMIDIDevice::~FluidSynthMIDIDevice()
{
	Close();
	if (SynthHandle != nullptr)
	{
		delete_fluid_synth(SynthHandle);
	}
	if (SettingsHandle != nullptr)
	{
		delete_fluid_settings(SettingsHandle);
	}
	UnloadFluidSynth();
}

int FluidSynthMIDIDevice::Open(MidiCallback callback, void *userdata)
{
	if (SynthHandle == nullptr)
	{
		return 2;
	}
	int ret = OpenStream(4, 0, callback, userdata);
	if (ret == 0)
	{
		fluid_synth_system_reset(SynthHandle);
	}
	return ret;
}

void FluidSynthMIDIDevice::HandleEvent(int status, int parm1, int parm2)
{
	int chan = status & 0x0F;
	switch (status & 0xF0)
	{
	case 0x80:
		fluid_synth_noteoff(SynthHandle, chan, parm1);
		break;
	case 0x90:
		fluid_synth_noteon(SynthHandle, chan, parm1, parm2);
		break;
	case 0xB0:
		fluid_synth_cc(SynthHandle, chan, parm1, parm2);
		break;
	case 0xC0:
		fluid_synth_program_change(SynthHandle, chan, parm1);
		break;
	case 0xD0:
		fluid_synth_channel_pressure(SynthHandle, chan, parm1);
		break;
	case 0xE0:
		fluid_synth_pitch_bend(SynthHandle, chan, (parm1 & 0x7F) | ((parm2 & 0x7F) << 7));
		break;
	default:
		// Key pressure and everything else is not passed on.
		break;
	}
}

// The library takes a system-exclusive message without its first byte and without its end mark,
// and reads what is between as 7-bit data; a message cut short, empty, or with a status byte
// inside is not passed on.
void FluidSynthMIDIDevice::HandleLongEvent(const uint8_t *data, int len)
{
	if (len < 3 || (data[0] != 0xF0 && data[0] != 0xF7) || data[len - 1] != 0xF7)
	{
		return;
	}
	for (int i = 1; i < len - 1; ++i)
	{
		if (data[i] & 0x80)
		{
			return;
		}
	}
	fluid_synth_sysex(SynthHandle, (const char *)data + 1, len - 2, nullptr, nullptr, nullptr, 0);
}

void FluidSynthMIDIDevice::ComputeOutput(float *buffer, int len)
{
	fluid_synth_write_float(SynthHandle, len, buffer, 0, 2, buffer, 1, 2);
}

static const char NoSuchFile[] = "there is no such file";

// What makes the file at path unfit to hand to the library, or null. The library reads a patch set
// trusting its layout, so only a regular file (not a pipe or a device, which could block the game
// for ever) that is a SoundFont gets there: the RIFF form "sfbk" inside the file, its INFO, sdta
// and pdta lists in that order inside the form, a version 2 or 3 (compressed samples) in INFO,
// and each of the nine preset tables present, inside pdta, and a whole number of its records.
static const char *SoundFontProblem(const char *path)
{
	struct stat st;
	if (stat(path, &st) != 0)
	{
		return NoSuchFile;
	}
	if (!S_ISREG(st.st_mode))
	{
		return "it is not a regular file";
	}
	FILE *f = fopen(path, "rb");
	if (f == nullptr)
	{
		return "it cannot be opened";
	}
	auto readAt = [f](int64_t pos, void *buf, size_t len)
	{
		return fseeko(f, off_t(pos), SEEK_SET) == 0 && fread(buf, 1, len, f) == len;
	};
	auto le32 = [](const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; };
	// Calls each chunk of [start, end) with its id, the start of its data and its length; false
	// when a chunk runs past the end or the handler refuses it.
	auto walk = [&](int64_t start, int64_t end, const std::function<bool(const uint8_t *, int64_t, uint32_t)> &each)
	{
		for (int64_t pos = start; pos < end; )
		{
			uint8_t head[8];
			if (end - pos < 8 || !readAt(pos, head, 8))
			{
				return false;
			}
			uint32_t len = le32(head + 4);
			if (int64_t(len) > end - pos - 8 || !each(head, pos + 8, len))
			{
				return false;
			}
			pos += 8 + int64_t(len) + (len & 1);
		}
		return true;
	};

	const char *problem = "it is not a SoundFont";
	uint8_t head[12];
	if (readAt(0, head, 12) && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "sfbk", 4) == 0)
	{
		int64_t formEnd = 8 + int64_t(le32(head + 4));
		static const char *const lists[3] = { "INFO", "sdta", "pdta" };
		static const struct { const char *id; uint32_t size; } tables[9] = {
			{ "phdr", 38 }, { "pbag", 4 }, { "pmod", 10 }, { "pgen", 4 }, { "inst", 22 },
			{ "ibag", 4 }, { "imod", 10 }, { "igen", 4 }, { "shdr", 46 },
		};
		int listsSeen = 0;
		bool version = false;
		int tablesSeen = 0;
		bool ok = formEnd <= int64_t(st.st_size) && walk(12, formEnd, [&](const uint8_t *chunk, int64_t data, uint32_t len)
		{
			uint8_t type[4];
			if (memcmp(chunk, "LIST", 4) != 0)
			{
				return true;
			}
			if (listsSeen >= 3 || len < 4 || !readAt(data, type, 4) || memcmp(type, lists[listsSeen], 4) != 0)
			{
				return false;
			}
			int list = listsSeen++;
			return walk(data + 4, data + len, [&](const uint8_t *sub, int64_t subdata, uint32_t sublen)
			{
				if (list == 0 && memcmp(sub, "ifil", 4) == 0)
				{
					uint8_t v[4];
					if (sublen != 4 || !readAt(subdata, v, 4) || (v[0] != 2 && v[0] != 3) || v[1] != 0)
					{
						return false;
					}
					version = true;
				}
				else if (list == 2)
				{
					for (int i = 0; i < 9; ++i)
					{
						if (memcmp(sub, tables[i].id, 4) == 0)
						{
							if (sublen == 0 || sublen % tables[i].size != 0 || (tablesSeen & (1 << i)))
							{
								return false;
							}
							tablesSeen |= 1 << i;
						}
					}
				}
				return true;
			});
		});
		if (ok && listsSeen == 3 && version && tablesSeen == 0x1FF)
		{
			problem = nullptr;
		}
		else if (formEnd > int64_t(st.st_size))
		{
			problem = "the file is cut short";
		}
		else
		{
			problem = "its SoundFont structure is damaged";
		}
	}
	fclose(f);
	return problem;
}

int FluidSynthMIDIDevice::LoadPatchSets(const char *paths)
{
	if (paths == nullptr)
	{
		return 0;
	}
	FString list = paths;
	int count = 0;
	long start = 0;
	for (;;)
	{
		long colon = list.IndexOf(':', start);
		FString piece = colon < 0 ? list.Mid(start) : list.Mid(start, colon - start);
		if (!piece.IsEmpty())
		{
			FString path = NicePath(piece.GetChars());
			const char *problem = SoundFontProblem(path.GetChars());
			if (problem != nullptr)
			{
				// A name that is not there is the usual reason to list several; no noise for it.
				if (strcmp(problem, NoSuchFile) != 0)
				{
					Printf("Patch set %s is not used: %s.\n", piece.GetChars(), problem);
				}
				DPrintf("Failed to load patch set %s.\n", piece.GetChars());
			}
			else if (fluid_synth_sfload(SynthHandle, path.GetChars(), count == 0) == -1)
			{
				DPrintf("Failed to load patch set %s.\n", piece.GetChars());
			}
			else
			{
				DPrintf("Loaded patch set %s.\n", piece.GetChars());
				count++;
			}
		}
		if (colon < 0)
		{
			break;
		}
		start = colon + 1;
	}
	return count;
}

void FluidSynthMIDIDevice::FluidSettingInt(const char *setting, int value)
{
	if (SettingsHandle == nullptr || SynthHandle == nullptr)
	{
		return;
	}
	if (strcmp(setting, "synth.interpolation") == 0)
	{
		if (fluid_synth_set_interp_method(SynthHandle, -1, value) != 0)
		{
			Printf("Setting interpolation method %d failed.\n", value);
		}
	}
	else if (strcmp(setting, "synth.polyphony") == 0)
	{
		if (fluid_synth_set_polyphony(SynthHandle, value) != 0)
		{
			Printf("Setting polyphony to %d failed.\n", value);
		}
	}
	else if (strcmp(setting, "z.reverb-changed") == 0)
	{
		fluid_synth_set_reverb(SynthHandle, fluid_reverb_roomsize, fluid_reverb_damping, fluid_reverb_width,
			fluid_reverb_level);
	}
	else if (strcmp(setting, "z.chorus-changed") == 0)
	{
		fluid_synth_set_chorus(SynthHandle, fluid_chorus_voices, fluid_chorus_level, fluid_chorus_speed,
			fluid_chorus_depth, fluid_chorus_type);
	}
	else if (fluid_settings_setint(SettingsHandle, setting, value) == 0)
	{
		Printf("Failed to set %s to %d.\n", setting, value);
	}
	else if (strcmp(setting, "synth.reverb.active") == 0)
	{
		fluid_synth_set_reverb_on(SynthHandle, value);
	}
	else if (strcmp(setting, "synth.chorus.active") == 0)
	{
		fluid_synth_set_chorus_on(SynthHandle, value);
	}
}

void FluidSynthMIDIDevice::FluidSettingNum(const char *setting, double value)
{
	if (SettingsHandle != nullptr && fluid_settings_setnum(SettingsHandle, setting, value) == 0)
	{
		Printf("Failed to set %s to %g.\n", setting, value);
	}
}

void FluidSynthMIDIDevice::FluidSettingStr(const char *setting, const char *value)
{
	if (SettingsHandle != nullptr && fluid_settings_setstr(SettingsHandle, setting, value) == 0)
	{
		Printf("Failed to set %s to %s.\n", setting, value);
	}
}

FString FluidSynthMIDIDevice::GetStats()
{
	if (SynthHandle == nullptr || SettingsHandle == nullptr)
	{
		return "FluidSynth is invalid";
	}
	FCriticalSectionGuard hold(Lock);
	int polyphony = fluid_synth_get_polyphony(SynthHandle);
	int voices = fluid_synth_get_active_voice_count(SynthHandle);
	double load = fluid_synth_get_cpu_load(SynthHandle);
	char *chorus = nullptr, *reverb = nullptr;
	int maxpoly = 0;
	fluid_settings_getstr_default(SettingsHandle, "synth.chorus.active", &chorus);
	fluid_settings_getstr_default(SettingsHandle, "synth.reverb.active", &reverb);
	fluid_settings_getint(SettingsHandle, "synth.polyphony", &maxpoly);

	FString out;
	out.Format("Voices: \034K%3d\034-/\034I%3d\034-(\034G%3d\034-)\034K%6.2f\034-%% CPU   Reverb: \034K%3s\034- Chorus: \034K%3s",
		voices, polyphony, maxpoly, load, reverb != nullptr ? reverb : "", chorus != nullptr ? chorus : "");
	return out;
}

bool FluidSynthMIDIDevice::LoadFluidSynth()
{
	LibHandle = dlopen(FluidSynthLibraryName, RTLD_LAZY);
	if (LibHandle == nullptr)
	{
		const char *err = dlerror();
		Printf("\034GCould not load %s: %s\n", FluidSynthLibraryName, err != nullptr ? err : "");
		return false;
	}

	struct Import { void *target; const char *name; };
	const Import imports[] =
	{
#define IMPORT(f) { (void *)&f, #f }
		IMPORT(new_fluid_settings),
		IMPORT(new_fluid_synth),
		IMPORT(delete_fluid_synth),
		IMPORT(delete_fluid_settings),
		IMPORT(fluid_settings_setnum),
		IMPORT(fluid_settings_setstr),
		IMPORT(fluid_settings_setint),
		IMPORT(fluid_settings_getstr_default),
		IMPORT(fluid_settings_getint),
		IMPORT(fluid_synth_set_reverb_on),
		IMPORT(fluid_synth_set_chorus_on),
		IMPORT(fluid_synth_set_interp_method),
		IMPORT(fluid_synth_set_polyphony),
		IMPORT(fluid_synth_get_polyphony),
		IMPORT(fluid_synth_get_active_voice_count),
		IMPORT(fluid_synth_get_cpu_load),
		IMPORT(fluid_synth_system_reset),
		IMPORT(fluid_synth_noteon),
		IMPORT(fluid_synth_noteoff),
		IMPORT(fluid_synth_cc),
		IMPORT(fluid_synth_program_change),
		IMPORT(fluid_synth_channel_pressure),
		IMPORT(fluid_synth_pitch_bend),
		IMPORT(fluid_synth_write_float),
		IMPORT(fluid_synth_sfload),
		IMPORT(fluid_synth_set_reverb),
		IMPORT(fluid_synth_set_chorus),
		IMPORT(fluid_synth_sysex),
#undef IMPORT
	};
	bool failed = false;
	for (const Import &imp : imports)
	{
		void *proc = dlsym(LibHandle, imp.name);
		if (proc == nullptr)
		{
			Printf("\034GFailed to find %s in %s\n", imp.name, FluidSynthLibraryName);
			failed = true;
		}
		// Function pointers and object pointers have one size and form on every platform this
		// builds for.
		memcpy(imp.target, &proc, sizeof(proc));
	}
	if (failed)
	{
		dlclose(LibHandle);
		LibHandle = nullptr;
		return false;
	}
	return true;
}

void FluidSynthMIDIDevice::UnloadFluidSynth()
{
	if (LibHandle != nullptr)
	{
		dlclose(LibHandle);
		LibHandle = nullptr;
	}
}
