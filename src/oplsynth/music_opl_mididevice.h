// The OPL MIDI device: plays MIDI event blocks on the emulated OPL chips through the voice driver,
// rendering with the OPL player. Its capture form writes the register log to a file
// (OPLDumperMIDIDevice) instead of playing; that needs no sound output.
#ifndef MUSIC_OPL_MIDIDEVICE_H
#define MUSIC_OPL_MIDIDEVICE_H

#include <stdio.h>

#include "music_softsynth.h"
#include "opl_mus_player.h"

class FileReader;

class OPLMIDIDevice : public SoftSynthMIDIDevice, public OPLmusicBlock
{
public:
	// Loads the instruments from the GENMIDI lump; a missing lump is a recoverable error.
	OPLMIDIDevice(const char *args);
	// The same with the instruments from a reader (the lump's bytes); for tools and tests.
	OPLMIDIDevice(const char *args, FileReader &bank);
	~OPLMIDIDevice();

	int Open(MidiCallback, void *userdata) override;
	void Close() override;
	int GetTechnology() const override;
	FString GetStats() override;
	void CalcTickRate() override;
	bool ServiceStream(void *buff, int numbytes) override;
	void HandleEvent(int status, int parm1, int parm2) override;
	void HandleLongEvent(const uint8_t *, int) override {}
	void ComputeOutput(float *, int) override {}
	int PlayTick() override;

	// Output frames are stereo when the chips pan per channel or are OPL3 chips.
	bool IsStereo() const { return WidePan || oplIO->opl3Mode; }
	int OPLSampleRate() const { return SampleRate; }

protected:
	// Opens the chips; without a stream for the capture forms.
	int OpenChips(MidiCallback callback, void *userdata, bool stream);
};

// Writes the song as a log of register writes: RDos raw data, or DOSBox raw data for names ending
// in ".dro".
class OPLDumperMIDIDevice : public OPLMIDIDevice
{
public:
	OPLDumperMIDIDevice(const char *filename);
	OPLDumperMIDIDevice(const char *filename, FileReader &bank);
	~OPLDumperMIDIDevice();
	int Open(MidiCallback callback, void *userdata) override;
	bool IsOpen() const override { return Opened; }
	void Close() override;
	int Resume() override;
	void Stop() override {}

private:
	bool Opened = false;
};

// The register writer whose chip is a capture file.
class DiskWriterIO : public OPLio
{
public:
	DiskWriterIO(const char *filename);
	~DiskWriterIO();

	int OPLinit(uint32_t numchips, bool notused, bool initopl3) override;
	void SetClockRate(double samples_per_tick) override;
	void WriteDelay(int ticks) override;

	FString FileName;
};

#endif
