// MIDI data opened as a stream (the sound-system MIDI device hands the output a whole standard
// MIDI file) plays through the built-in sample synthesizer, with a device of its own. The file is
// read by the standard MIDI file reader, so everything a song may hold is checked there.
// snd_midipatchset names a SoundFont or DLS collection to play such songs with: while the stream
// lives that set comes before the configured instruments, and closing the stream reads the
// configured instrument map afresh, so no instrument of the set stays behind for other devices.
#include <string.h>

#include "i_mixer.h"
#include "i_musicinterns.h"
#include "music_timidity_mididevice.h"
#include "timidity.h"
#include "c_cvars.h"
#include "cmdlib.h"
#include "files.h"
#include "basictypes.h"
#include "i_music.h"
#include "i_sound.h"
#include "music_midistream.h"
#include "printing.h"
#include "qstring.h"

EXTERN_CVAR(String, snd_midipatchset);

namespace
{

// Puts the configured instrument map back in place of one that a patch set came before.
void ReloadConfiguredInstruments()
{
	Timidity::FreeAll();
	Timidity::LoadConfig();
}

class FMixMidiStream : public SoundStream
{
public:
	FMixMidiStream(MIDIStreamer *song, bool patchset) : Song(song), PatchSet(patchset) {}
	~FMixMidiStream() override
	{
		Song->Stop();
		delete Song;
		if (PatchSet)
		{
			ReloadConfiguredInstruments();
		}
	}
	bool Play(bool looping, float volume) override
	{
		Volume = volume;
		Song->PlayOnDevice(new TimidityMIDIDevice(""), looping, 0);
		return Song->IsPlaying();
	}
	void Stop() override { Song->Stop(); }
	// The device's own stream plays in the music group, whose volume is the music volume.
	void SetVolume(float volume) override { Volume = volume; }
	bool SetPaused(bool paused) override
	{
		if (!Song->IsPlaying())
		{
			return false;
		}
		if (paused)
		{
			Song->Pause();
		}
		else
		{
			Song->Resume();
		}
		return true;
	}
	unsigned int GetPosition() override { return 0; }
	bool IsEnded() override { return !Song->IsPlaying(); }
	FString GetStats() override { return Song->GetStats(); }

private:
	MIDIStreamer *Song;
	bool PatchSet;
	float Volume = 1.f;
};

}

bool I_IsMidiStreamData(const BYTE *head, long length)
{
	return length >= 4 && memcmp(head, "MThd", 4) == 0;
}

SoundStream *I_OpenMidiStream(FileReader *reader)
{
	bool patchset = false;
	FString unsupported;
	if (*snd_midipatchset != 0)
	{
		FString path = NicePath(snd_midipatchset);
		ReloadConfiguredInstruments();
		Timidity::font_add(path.GetChars(), 0);
		if (Timidity::font_find(path.GetChars()) != nullptr)
		{
			patchset = true;
		}
		else
		{
			unsupported = path;
		}
	}
	MIDISong2 *song = new MIDISong2(*reader, MIDIDEV_GUS, "");
	delete reader;
	if (!song->IsValid())
	{
		delete song;
		if (patchset)
		{
			ReloadConfiguredInstruments();
		}
		return nullptr;
	}
	if (unsupported.IsNotEmpty())
	{
		// The song plays with the configured instruments instead.
		Printf("%s is an unsupported format.\n", unsupported.GetChars());
	}
	return new FMixMidiStream(song, patchset);
}
