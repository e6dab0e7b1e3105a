// The FluidSynth MIDI device: a software synthesizer device whose sound comes from the FluidSynth
// library and SoundFont patch sets. The library is not linked: the device loads it by name when it
// is made and looks up the functions it calls, so the program runs without it.
#ifndef MUSIC_FLUIDSYNTH_H
#define MUSIC_FLUIDSYNTH_H

#include "music_softsynth.h"

// The file name of the library the device loads (the platform's; a test may point it elsewhere).
extern const char *FluidSynthLibraryName;

class FluidSynthMIDIDevice : public SoftSynthMIDIDevice
{
public:
	// args: a colon-separated list of patch sets, tried before fluid_patchset.
	explicit FluidSynthMIDIDevice(const char *args);
	~FluidSynthMIDIDevice();

	int Open(MidiCallback callback, void *userdata) override;
	void FluidSettingInt(const char *setting, int value) override;
	void FluidSettingNum(const char *setting, double value) override;
	void FluidSettingStr(const char *setting, const char *value) override;
	FString GetStats() override;
	FString MissingInstruments() const override;

	void HandleEvent(int status, int parm1, int parm2) override;
	void HandleLongEvent(const uint8_t *data, int len) override;
	void ComputeOutput(float *buffer, int len) override;

	bool IsUsable() const { return SynthHandle != nullptr; }
	// The patch sets of the list that loaded.
	int LoadPatchSets(const char *paths);

	// The rate a new device renders at: fluid_samplerate when it is a usable rate, else the sound
	// output's rate, both within 22,050 to 96,000.
	static int ChooseSampleRate(int setting, double output_rate);

protected:
	bool LoadFluidSynth();
	void UnloadFluidSynth();

	struct fluid_settings_t *SettingsHandle = nullptr;
	struct fluid_synth_t *SynthHandle = nullptr;
	bool NoPatches = false;		// no patch set named by the arguments or fluid_patchset loaded

	struct fluid_settings_t *(*new_fluid_settings)() = nullptr;
	struct fluid_synth_t *(*new_fluid_synth)(struct fluid_settings_t *) = nullptr;
	int (*delete_fluid_synth)(struct fluid_synth_t *) = nullptr;
	void (*delete_fluid_settings)(struct fluid_settings_t *) = nullptr;
	int (*fluid_settings_setnum)(struct fluid_settings_t *, const char *, double) = nullptr;
	int (*fluid_settings_setstr)(struct fluid_settings_t *, const char *, const char *) = nullptr;
	int (*fluid_settings_setint)(struct fluid_settings_t *, const char *, int) = nullptr;
	int (*fluid_settings_getstr_default)(struct fluid_settings_t *, const char *, char **) = nullptr;
	int (*fluid_settings_getint)(struct fluid_settings_t *, const char *, int *) = nullptr;
	void (*fluid_synth_set_reverb_on)(struct fluid_synth_t *, int) = nullptr;
	void (*fluid_synth_set_chorus_on)(struct fluid_synth_t *, int) = nullptr;
	int (*fluid_synth_set_interp_method)(struct fluid_synth_t *, int, int) = nullptr;
	int (*fluid_synth_set_polyphony)(struct fluid_synth_t *, int) = nullptr;
	int (*fluid_synth_get_polyphony)(struct fluid_synth_t *) = nullptr;
	int (*fluid_synth_get_active_voice_count)(struct fluid_synth_t *) = nullptr;
	double (*fluid_synth_get_cpu_load)(struct fluid_synth_t *) = nullptr;
	int (*fluid_synth_system_reset)(struct fluid_synth_t *) = nullptr;
	int (*fluid_synth_noteon)(struct fluid_synth_t *, int, int, int) = nullptr;
	int (*fluid_synth_noteoff)(struct fluid_synth_t *, int, int) = nullptr;
	int (*fluid_synth_cc)(struct fluid_synth_t *, int, int, int) = nullptr;
	int (*fluid_synth_program_change)(struct fluid_synth_t *, int, int) = nullptr;
	int (*fluid_synth_channel_pressure)(struct fluid_synth_t *, int, int) = nullptr;
	int (*fluid_synth_pitch_bend)(struct fluid_synth_t *, int, int) = nullptr;
	int (*fluid_synth_write_float)(struct fluid_synth_t *, int, void *, int, int, void *, int, int) = nullptr;
	int (*fluid_synth_sfload)(struct fluid_synth_t *, const char *, int) = nullptr;
	void (*fluid_synth_set_reverb)(struct fluid_synth_t *, double, double, double, double) = nullptr;
	void (*fluid_synth_set_chorus)(struct fluid_synth_t *, int, double, double, double, int) = nullptr;
	int (*fluid_synth_sysex)(struct fluid_synth_t *, const char *, int, char *, int *, int *, int) = nullptr;

	void *LibHandle = nullptr;
};

#endif
