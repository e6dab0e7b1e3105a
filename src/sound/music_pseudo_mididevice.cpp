// The pseudo MIDI devices: a song played whole through a sound-output stream.
#include "music_pseudo_mididevice.h"
#include "i_sound.h"
#include "files.h"

PseudoMIDIDevice::~PseudoMIDIDevice()
{
	PseudoMIDIDevice::Close();
}

void PseudoMIDIDevice::Close()
{
	if (Stream != nullptr)
	{
		delete Stream;
		Stream = nullptr;
	}
	Started = false;
}

bool PseudoMIDIDevice::IsOpen() const
{
	return Stream != nullptr;
}

int PseudoMIDIDevice::GetTechnology() const
{
	return 1;	// a MIDI port
}

int PseudoMIDIDevice::Resume()
{
	if (!Started)
	{
		if (Stream != nullptr && Stream->Play(Looping, 1))
		{
			Started = true;
			return 0;
		}
		return 1;
	}
	return 0;
}

void PseudoMIDIDevice::Stop()
{
	if (Started)
	{
		if (Stream != nullptr)
		{
			Stream->Stop();
		}
		Started = false;
	}
}

bool PseudoMIDIDevice::Pause(bool paused)
{
	if (Stream != nullptr)
	{
		return Stream->SetPaused(paused);
	}
	return true;
}

FString PseudoMIDIDevice::GetStats()
{
	if (Stream != nullptr)
	{
		return Stream->GetStats();
	}
	return "Pseudo MIDI device not open";
}

bool SndSysMIDIDevice::Preprocess(MIDIStreamer *song, bool looping)
{
	MemoryArrayReader *reader = new MemoryArrayReader(nullptr, 0);
	// Looping songs repeat their own loops at most 30 times; others play them once.
	song->CreateSMF(reader->GetArray(), looping ? 0 : 1);
	reader->UpdateLength();
	Looping = looping;
	if (Stream != nullptr)
	{
		delete Stream;
	}
	Stream = GSnd != nullptr ? GSnd->OpenStream(reader, looping ? SSF_LOOP : 0) : (delete reader, nullptr);
	return false;
}
