// The OPL MIDI device: MIDI messages to the voice driver (with MIDI's percussion channel 9 swapped
// for the driver's 15), rendering through the OPL player on the device's stream.
#include "music_opl_mididevice.h"
#include "c_cvars.h"
#include "w_wad.h"
#include "i_sound.h"

// Both constructors copy this into WidePan, so a change reaches a device made afterwards, not one
// already built.
CVAR(Bool, opl_fullpan, true, CVF_ARCHIVE | CVF_GLOBAL);
EXTERN_CVAR(Int, opl_numchips);

OPLMIDIDevice::OPLMIDIDevice(const char *args)
{
	// This sets the global core choice that OPLinit reads in OpenChips, so it has to run before
	// the device is opened. A null args leaves the choice to opl_core.
	OPL_SetCore(args);
	WidePan = opl_fullpan;
	FWadLump data = Wads.OpenLumpName("GENMIDI");
	OPLloadBank(data);
	SampleRate = OPL_SAMPLE_RATE;
}

OPLMIDIDevice::OPLMIDIDevice(const char *args, FileReader &bankdata)
{
	OPL_SetCore(args);
	WidePan = opl_fullpan;
	OPLloadBank(bankdata);
	SampleRate = OPL_SAMPLE_RATE;
}

OPLMIDIDevice::~OPLMIDIDevice()
{
	OPLMIDIDevice::Close();
}

// Makes the chips, then either opens a sound stream or sets the timing by hand for a capture.
// Returns 0 on success and a nonzero code on failure.
int OPLMIDIDevice::OpenChips(MidiCallback callback, void *userdata, bool stream)
{
	if (oplIO == nullptr)
	{
		return 1;
	}
	int chips = opl_numchips < 1 ? 1 : opl_numchips > MAXOPL2CHIPS ? MAXOPL2CHIPS : int(opl_numchips);
	// The result counts cores, not OPL2 chips: a setting of 3 with an OPL3 core gives (3 + 1) / 2
	// = 2.
	ChipCount = oplIO->OPLinit(uint32_t(chips), WidePan, true);
	if (ChipCount == 0)
	{
		return 1;
	}
	if (stream)
	{
		int ret = OpenStream(14, IsStereo() ? 0 : SSF_MONO, callback, userdata);
		if (ret != 0)
		{
			// Without a stream nothing would render the new cores, so they are freed before the
			// error is returned.
			oplIO->OPLdeinit();
			return ret;
		}
	}
	else
	{
		Callback = callback;
		CallbackData = userdata;
		// 500000 microseconds per quarter note over 100 ticks makes a tick 5 ms long. CalcTickRate
		// must follow, as it passes the clock on to the capture writer.
		Tempo = 500000;
		Division = 100;
		CalcTickRate();
	}
	OPLstopMusic();
	OPLplayMusic(100);
	return 0;
}

int OPLMIDIDevice::Open(MidiCallback callback, void *userdata)
{
	return OpenChips(callback, userdata, true);
}

void OPLMIDIDevice::Close()
{
	// The destructor closes again after an explicit Close. That is harmless for the chips, because
	// OPLdeinit nulls the slots it has deleted.
	SoftSynthMIDIDevice::Close();
	FCriticalSectionGuard guard(ChipLock);
	if (oplIO != nullptr)
	{
		oplIO->OPLdeinit();
	}
}

int OPLMIDIDevice::GetTechnology() const
{
	return 4;	// FM synthesizer
}

// The base works out SamplesPerTick first; the copies for the player and the register writer
// depend on it.
void OPLMIDIDevice::CalcTickRate()
{
	SoftSynthMIDIDevice::CalcTickRate();
	TickSamples = SamplesPerTick;
	if (oplIO != nullptr)
	{
		oplIO->SetClockRate(SamplesPerTick);
	}
}

bool OPLMIDIDevice::ServiceStream(void *buff, int numbytes)
{
	return OPLmusicBlock::ServiceStream(buff, numbytes);
}

int OPLMIDIDevice::PlayTick()
{
	int next = SoftSynthMIDIDevice::PlayTick();
	// The streamer feeds blocks from inside PlayTick; once it sends none, the song is over.
	return Events == nullptr ? 0 : next;
}

// Channels 9 and 15 trade places, so a melodic part on MIDI channel 15 is still played, on the
// driver's channel 9.
void OPLMIDIDevice::HandleEvent(int status, int parm1, int parm2)
{
	int command = status & 0xF0;
	int channel = status & 0x0F;

	// The voice driver plays percussion on 15.
	if (channel == 9)
	{
		channel = 15;
	}
	else if (channel == 15)
	{
		channel = 9;
	}

	switch (command)
	{
	case 0x80:
		OPLreleaseNote(channel, uint8_t(parm1));
		break;

	case 0x90:
		OPLplayNote(channel, uint8_t(parm1), parm2);
		break;

	// MIDI controller numbers become the driver's own: volume 7, for instance, turns into 3.
	// Numbers without a case are dropped.
	case 0xB0:
		switch (parm1)
		{
		case 0:		OPLchangeControl(channel, 1, parm2); break;
		case 1:		OPLchangeControl(channel, 2, parm2); break;
		case 6:		OPLchangeControl(channel, 14, parm2); break;
		case 7:		OPLchangeControl(channel, 3, parm2); break;
		case 10:	OPLchangeControl(channel, 4, parm2); break;
		case 11:	OPLchangeControl(channel, 5, parm2); break;
		case 38:	OPLchangeControl(channel, 15, parm2); break;
		case 64:	OPLchangeControl(channel, 8, parm2); break;
		case 67:	OPLchangeControl(channel, 9, parm2); break;
		case 91:	OPLchangeControl(channel, 6, parm2); break;
		case 93:	OPLchangeControl(channel, 7, parm2); break;
		case 98:	OPLchangeControl(channel, 13, parm2); break;
		case 99:	OPLchangeControl(channel, 12, parm2); break;
		case 100:	OPLchangeControl(channel, 11, parm2); break;
		case 101:	OPLchangeControl(channel, 10, parm2); break;
		case 120:	OPLchangeControl(channel, 16, parm2); break;
		case 121:	OPLresetControllers(channel, 100); break;
		case 123:	OPLchangeControl(channel, 17, parm2); break;
		case 126:	OPLchangeControl(channel, 18, parm2); break;
		case 127:	OPLchangeControl(channel, 19, parm2); break;
		default:	break;
		}
		break;

	case 0xC0:
		OPLprogramChange(channel, parm1);
		break;

	case 0xE0:
		// The first byte holds the low 7 bits: 0 and 64 give 64 << 7 = 8192, the centre.
		OPLpitchWheel(channel, parm1 | (parm2 << 7));
		break;

	default:	// key and channel pressure
		break;
	}
}

FString OPLMIDIDevice::GetStats()
{
	FString out;
	FCriticalSectionGuard guard(ChipLock);
	// Builds one coloured star per chip channel. The flags are tested in order, so a held second
	// voice shows as held.
	for (uint32_t i = 0; i < oplIO->channelCount; ++i)
	{
		char color;
		if (voices[i].flags & VS_FREE)
		{
			color = 'A';
		}
		else if (voices[i].flags & VS_HELD)
		{
			color = 'I';
		}
		else if (voices[i].flags & VS_SECOND)
		{
			color = 'H';
		}
		else
		{
			color = 'D';
		}
		char text[4] = { '\x1c', color, '*', 0 };
		out += text;
	}
	return out;
}
