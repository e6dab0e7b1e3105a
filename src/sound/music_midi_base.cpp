// The user's choice of MIDI device: snd_mididevice (changing it restarts the MIDI music on the new
// device), the list printed by snd_listmididevices and the menu's list of devices.
#include <limits.h>

#include "i_music.h"
#include "s_sound.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "menu.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"

static void MIDIDeviceChanged(int newdev)
{
	// The first call always counts as a change.
	static int oldmididev = INT_MIN;

	if (oldmididev != newdev)
	{
		if (currSong != nullptr && currSong->IsMIDI())
		{
			if (currSong->Status == MusInfo::STATUS_PLAYING)
			{
				MusInfo *song = currSong;
				song->Stop();
				song->Start(song->Looping, -1, 0);
			}
		}
		else
		{
			S_MIDIDeviceChanged();
		}
	}
	oldmididev = newdev;
}

CUSTOM_CVAR(Int, snd_mididevice, -1, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < -6)
	{
		self = -6;
	}
	else if (self >= 0)
	{
		self = -1;
	}
	else
	{
		MIDIDeviceChanged(self);
	}
}

void I_BuildMIDIMenuList(FOptionValues *opt)
{
	static const struct { int value; const char *text; } devices[] =
	{
		{ -5, "FluidSynth" },
		{ -4, "GUS" },
		{ -3, "OPL Synth Emulation" },
		{ -2, "TiMidity++" },
		{ -6, "WildMidi" },
		{ -1, "Sound System" },
	};
	for (const auto &d : devices)
	{
		FOptionValues::Pair *pair = &opt->values[opt->values.Reserve(1)];
		pair->value = d.value;
		pair->text = d.text;
	}
}

CCMD(snd_listmididevices)
{
	static const char *const lines[] =
	{
		"%s-6. WildMidi\n",
		"%s-5. FluidSynth\n",
		"%s-4. Gravis Ultrasound Emulation\n",
		"%s-3. Emulated OPL FM Synth\n",
		"%s-2. TiMidity++\n",
		"%s-1. Sound System\n",
	};
	for (int i = 0; i < 6; ++i)
	{
		Printf(lines[i], snd_mididevice == i - 6 ? "\034+" : "");
	}
}
