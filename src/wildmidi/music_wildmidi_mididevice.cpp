// The second sample synthesizer's MIDI device and its console settings.
#include <stdlib.h>

#include "music_wildmidi_mididevice.h"
#include "wildmidi_lib.h"
#include "c_cvars.h"
#include "i_criticalsection.h"
#include "i_music.h"

static FString CurrentConfig;
static int CurrentRate;

CVAR(String, wildmidi_config, "", CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, wildmidi_frequency, 0, CVF_ARCHIVE | CVF_GLOBAL);

CUSTOM_CVAR(Bool, wildmidi_reverb, false, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (currSong != nullptr)
	{
		currSong->WildMidiSetOption(WM_MO_REVERB, *self ? WM_MO_REVERB : 0);
	}
}

CUSTOM_CVAR(Bool, wildmidi_enhanced_resampling, true, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (currSong != nullptr)
	{
		currSong->WildMidiSetOption(WM_MO_ENHANCED_RESAMPLING, *self ? WM_MO_ENHANCED_RESAMPLING : 0);
	}
}

bool WildMidi_Prepare(const char *config, int rate)
{
	if (WM_Initialized && CurrentConfig.CompareNoCase(config) == 0 && CurrentRate == rate)
	{
		return true;
	}
	// Songs still open belong to devices that may be rendering: the library they use stays
	// until they are gone, and the new settings apply to the next device made after them.
	if (WM_Initialized && WM_OpenSongCount() > 0)
	{
		return true;
	}
	WildMidi_Shutdown();
	CurrentConfig = "";
	if (WildMidi_Init(config, uint16_t(rate < 11025 ? 11025 : rate > 65535 ? 65535 : rate), 0) != 0)
	{
		return false;
	}
	// The music shutdown at exit releases the library, after it has closed the last song.
	CurrentConfig = config;
	CurrentRate = rate;
	return true;
}

void WildMidi_Release()
{
	WildMidi_Shutdown();
	CurrentConfig = "";
}

WildMIDIDevice::WildMIDIDevice(const char *args)
{
	Renderer = nullptr;
	if (wildmidi_frequency >= 11025 && wildmidi_frequency <= 65535)
	{
		SampleRate = wildmidi_frequency;
	}
	const char *config = (args != nullptr && args[0] != 0) ? args : *wildmidi_config;
	if (WildMidi_Prepare(config, SampleRate))
	{
		// The library may still run at the rate of an earlier device.
		SampleRate = WildMidi_GetSampleRate();
		Renderer = new WildMidi_Renderer();
	}
}

WildMIDIDevice::~WildMIDIDevice()
{
	Close();
	delete Renderer;
}

int WildMIDIDevice::Open(MidiCallback callback, void *userdata)
{
	if (Renderer == nullptr || Renderer->Song() == nullptr)
	{
		return 1;
	}
	int ret = OpenStream(2, 0, callback, userdata);
	if (ret == 0)
	{
		int flags = 0;
		if (wildmidi_enhanced_resampling) flags |= WM_MO_ENHANCED_RESAMPLING;
		if (wildmidi_reverb) flags |= WM_MO_REVERB;
		Renderer->SetOption(WM_MO_ENHANCED_RESAMPLING | WM_MO_REVERB, flags);
	}
	return ret;
}

// Instruments come as program in bits 0-6, bank in bits 7-13 and the percussion flag in bit 14.
void WildMIDIDevice::PrecacheInstruments(const uint16_t *instruments, int count)
{
	if (Renderer == nullptr)
	{
		return;
	}
	for (int i = 0; i < count; ++i)
	{
		Renderer->LoadInstrument((instruments[i] >> 7) & 127, instruments[i] >> 14, instruments[i] & 127);
	}
}

void WildMIDIDevice::HandleEvent(int status, int parm1, int parm2)
{
	if (Renderer != nullptr) Renderer->ShortEvent(status, parm1, parm2);
}

void WildMIDIDevice::HandleLongEvent(const uint8_t *data, int len)
{
	if (Renderer != nullptr) Renderer->LongEvent(data, len);
}

void WildMIDIDevice::ComputeOutput(float *buffer, int len)
{
	if (Renderer != nullptr)
	{
		Renderer->ComputeOutput(buffer, len);
	}
	else
	{
		memset(buffer, 0, sizeof(float) * 2 * size_t(len));
	}
}

void WildMIDIDevice::WildMidiSetOption(int opt, int set)
{
	FCriticalSectionGuard guard(Lock);
	if (Renderer != nullptr) Renderer->SetOption(opt, set);
}

FString WildMIDIDevice::GetStats()
{
	FString out;
	FCriticalSectionGuard guard(Lock);
	out.Format("%3d voices", Renderer != nullptr ? Renderer->GetVoiceCount() : 0);
	return out;
}
