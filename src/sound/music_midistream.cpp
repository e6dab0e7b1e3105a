// The MIDI streamer: fills event blocks from a song reader and feeds them to a MIDI device, with
// looping, pausing, volume re-sends and the final stop block; and renders a song into a Standard
// MIDI File.
#include <string.h>

#include "music_midistream.h"
#include "music_opl_mididevice.h"
#include "music_timidity_mididevice.h"
#include "music_wildmidi_mididevice.h"
#include "music_pseudo_mididevice.h"
#include "c_cvars.h"
#include "engineerrors.h"
#include "music_fluidsynth.h"
#include "music_timidity.h"
#include "w_wad.h"
#include "printing.h"

EXTERN_CVAR(Int, snd_mididevice);

static const uint8_t GMSystemOn[] = { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 };
static const uint8_t MasterVolumeFull[] = { 0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7 };

FString MIDIDevice::GetStats()
{
	return "This MIDI device does not have any stats.";
}

MIDIStreamer::MIDIStreamer(EMidiDevice type, const char *args)
	: DeviceType(type), DeviceArgs(args)
{
	memset(EventBlocks, 0, sizeof(EventBlocks));
	memset(BlockHeaders, 0, sizeof(BlockHeaders));
	memset(ChannelVolume, 127, sizeof(ChannelVolume));
}

MIDIStreamer::MIDIStreamer(const char *dumpname, EMidiDevice type)
	: DeviceType(type), DumpFilename(dumpname)
{
	memset(EventBlocks, 0, sizeof(EventBlocks));
	memset(BlockHeaders, 0, sizeof(BlockHeaders));
	memset(ChannelVolume, 127, sizeof(ChannelVolume));
}

MIDIStreamer::~MIDIStreamer()
{
	Stop();
	delete OutDevice;
	OutDevice = nullptr;
}

// The device the user chose for songs that did not ask for one.
EMidiDevice MIDIStreamer::SelectMIDIDevice(EMidiDevice device)
{
	if (device != MIDIDEV_DEFAULT)
	{
		return device;
	}
	switch (snd_mididevice)
	{
	case -6: return MIDIDEV_WILDMIDI;
	case -5: return MIDIDEV_FLUIDSYNTH;
	case -4: return MIDIDEV_GUS;
	case -3: return MIDIDEV_OPL;
	case -2: return MIDIDEV_TIMIDITYPP;
	default: return MIDIDEV_SOUNDSYS;
	}
}

// A song's device arguments come from the sound definitions of whatever data is loaded. The sample
// synthesizers would open them as files (instrument sets, configurations), so those devices take
// their files from the player's own settings only, and the arguments are set aside.
const char *MIDIStreamer::PlayerFilesOnly() const
{
	if (!DeviceArgs.IsEmpty())
	{
		DPrintf("The song's device argument \"%s\" names files; the device's own settings are used.\n",
			DeviceArgs.GetChars());
	}
	return nullptr;
}

// A kind whose device is not built into the program gives null, which Play reports.
MIDIDevice *MIDIStreamer::CreateMIDIDevice(EMidiDevice devtype) const
{
	switch (devtype)
	{
	case MIDIDEV_OPL:
		try
		{
			return new OPLMIDIDevice(DeviceArgs.GetChars());
		}
		catch (CRecoverableError &err)
		{
			// Without the instrument lump there is no OPL music; the sound system plays the song.
			Printf("Unable to create OPL MIDI device: %s\nFalling back to Sound System playback\n", err.GetMessage());
			return new SndSysMIDIDevice;
		}

	case MIDIDEV_SOUNDSYS:
		return new SndSysMIDIDevice;

	case MIDIDEV_GUS:
		return new TimidityMIDIDevice(PlayerFilesOnly());

	case MIDIDEV_FLUIDSYNTH:
		return new FluidSynthMIDIDevice(PlayerFilesOnly());

	case MIDIDEV_TIMIDITYPP:
		return new TimidityPPMIDIDevice(DeviceArgs.GetChars());

	case MIDIDEV_WILDMIDI:
	{
		WildMIDIDevice *wildmidi = new WildMIDIDevice(PlayerFilesOnly());
		if (wildmidi->GetRenderer() == nullptr)
		{
			// Without a configuration there is no song to render; the sound system plays it.
			delete wildmidi;
			Printf("Unable to create WildMidi MIDI device\nFalling back to Sound System playback\n");
			return new SndSysMIDIDevice;
		}
		return wildmidi;
	}

	default:
		return nullptr;
	}
}

bool MIDIStreamer::FallBackToOPL(const FString &missing, bool looping, int subsong)
{
	// A capture writes what its own synthesizer makes, heard or not.
	if (missing.IsEmpty() || !DumpFilename.IsEmpty() || dynamic_cast<OPLMIDIDevice *>(OutDevice) != nullptr)
	{
		return false;
	}
	// A device without instruments plays silence; the OPL synthesizer's bank comes with the game.
	MIDIDevice *opl = nullptr;
	if (Wads.CheckNumForName("GENMIDI") >= 0)
	{
		try
		{
			opl = new OPLMIDIDevice("");
		}
		catch (CRecoverableError &)
		{
			opl = nullptr;
		}
	}
	Printf("No MIDI instruments: %s; %s\n", missing.GetChars(),
		opl != nullptr ? "playing music through the OPL synthesizer" : "music stays silent");
	if (opl == nullptr)
	{
		return false;
	}
	PlayOnDevice(opl, looping, subsong);
	return true;
}

void MIDIStreamer::Play(bool looping, int subsong)
{
	Status = STATUS_STOPPED;
	Looping = looping;
	EndStage = 0;
	VolumeDirty = false;
	RestartPending = true;
	FirstBlock = true;

	EMidiDevice devtype = SelectMIDIDevice(DeviceType);
	MIDIDevice *device = nullptr;
	if (DumpFilename.IsEmpty())
	{
		device = CreateMIDIDevice(devtype);
	}
	else
	{
		// The capture copies render without the sound output: OPL captures through the OPL
		// synthesizer, wave files through the sample synthesizer.
		try
		{
			if (devtype == MIDIDEV_OPL)
			{
				device = new OPLDumperMIDIDevice(DumpFilename.GetChars());
			}
			else if (devtype == MIDIDEV_GUS)
			{
				device = new TimidityWaveWriterMIDIDevice(DumpFilename.GetChars(), 0);
			}
		}
		catch (CRecoverableError &err)
		{
			Printf("Unable to create OPL MIDI device: %s\n", err.GetMessage());
			device = nullptr;
		}
	}
	PlayOnDevice(device, looping, subsong);
}

void MIDIStreamer::PlayOnDevice(MIDIDevice *device, bool looping, int subsong)
{
	if (OutDevice != nullptr && OutDevice != device)
	{
		Stop();
	}
	Status = STATUS_STOPPED;
	Looping = looping;
	EndStage = 0;
	VolumeDirty = false;
	RestartPending = true;
	FirstBlock = true;
	OutDevice = device;

	if (OutDevice != nullptr && FallBackToOPL(OutDevice->MissingInstruments(), looping, subsong))
	{
		return;
	}
	// Blocks are refilled from inside the device's own callback; no device may need another thread.
	if (OutDevice == nullptr || OutDevice->NeedThreadedCallback() || OutDevice->Open(Callback, this) != 0)
	{
		Printf(PRINT_BOLD, "Could not open MIDI out device\n");
		delete OutDevice;
		OutDevice = nullptr;
		return;
	}

	SetMIDISubsong(subsong);
	CheckCaps(OutDevice->GetTechnology());

	if (OutDevice->Preprocess(this, looping))
	{
		Precache();
		if (FallBackToOPL(OutDevice->MissingInstruments(), looping, subsong))
		{
			return;
		}
		StartPlayback();
		if (OutDevice == nullptr)
		{
			return;
		}
	}

	if (OutDevice->Resume() != 0)
	{
		Printf("Starting MIDI playback failed\n");
		Stop();
	}
	else
	{
		Status = STATUS_PLAYING;
	}
}

void MIDIStreamer::StartPlayback()
{
	LoopLimit = 0;

	bool speedset = OutDevice->SetTimeDiv(Division) == 0;
	if (speedset)
	{
		Tempo = StartTempo;
		speedset = OutDevice->SetTempo(Tempo) == 0;
	}
	if (!speedset)
	{
		Printf(PRINT_BOLD, "Setting MIDI stream speed failed\n");
		OutDevice->Close();
		return;
	}

	MusicVolumeChanged();
	OutputVolume(Volume);

	CurrentBlock = 0;
	do
	{
		int res = FillBuffer(CurrentBlock, EVENTS_PER_BLOCK, BLOCK_TIME);
		if (res == FILL_MORE)
		{
			if (OutDevice->StreamOutSync(&BlockHeaders[CurrentBlock]) != 0)
			{
				Printf("Initial midiStreamOut failed\n");
				Stop();
				return;
			}
			CurrentBlock ^= 1;
		}
		else
		{
			Stop();
			return;
		}
	} while (CurrentBlock != 0);
}

void MIDIStreamer::Pause()
{
	if (Status == STATUS_PLAYING)
	{
		Status = STATUS_PAUSED;
		if (OutDevice != nullptr && !OutDevice->Pause(true))
		{
			OutputVolume(0);
		}
	}
}

void MIDIStreamer::Resume()
{
	if (Status == STATUS_PAUSED)
	{
		if (OutDevice != nullptr && !OutDevice->Pause(false))
		{
			OutputVolume(Volume);
		}
		Status = STATUS_PLAYING;
	}
}

void MIDIStreamer::Stop()
{
	EndStage = 4;
	if (OutDevice != nullptr && OutDevice->IsOpen())
	{
		OutDevice->Stop();
		OutDevice->UnprepareHeader(&BlockHeaders[0]);
		OutDevice->UnprepareHeader(&BlockHeaders[1]);
		OutDevice->Close();
	}
	delete OutDevice;
	OutDevice = nullptr;
	Status = STATUS_STOPPED;
}

bool MIDIStreamer::IsPlaying()
{
	if (Status != STATUS_STOPPED && (OutDevice == nullptr || (EndStage >= 1 && EndStage <= 3)))
	{
		Stop();
	}
	if (Status != STATUS_STOPPED && !OutDevice->IsOpen())
	{
		Stop();
	}
	return Status != STATUS_STOPPED;
}

void MIDIStreamer::MusicVolumeChanged()
{
	if (OutDevice != nullptr && OutDevice->FakeVolume())
	{
		float realvolume = I_GetMusicVolumeProduct();
		if (realvolume < 0) realvolume = 0;
		if (realvolume > 1) realvolume = 1;
		double v = realvolume * 65535.;
		Volume = v <= 0 ? 0 : v >= 65535 ? 65535 : uint32_t(v);
	}
	else
	{
		Volume = 65535;
	}
	if (Status == STATUS_PLAYING)
	{
		OutputVolume(Volume);
	}
}

void MIDIStreamer::TimidityVolumeChanged()
{
	if (OutDevice != nullptr) OutDevice->TimidityVolumeChanged();
}

void MIDIStreamer::FluidSettingInt(const char *setting, int value)
{
	if (OutDevice != nullptr) OutDevice->FluidSettingInt(setting, value);
}

void MIDIStreamer::FluidSettingNum(const char *setting, double value)
{
	if (OutDevice != nullptr) OutDevice->FluidSettingNum(setting, value);
}

void MIDIStreamer::FluidSettingStr(const char *setting, const char *value)
{
	if (OutDevice != nullptr) OutDevice->FluidSettingStr(setting, value);
}

void MIDIStreamer::WildMidiSetOption(int opt, int set)
{
	if (OutDevice != nullptr) OutDevice->WildMidiSetOption(opt, set);
}

bool MIDIStreamer::SetSubsong(int subsong)
{
	if (SetMIDISubsong(subsong))
	{
		Stop();
		Play(Looping, subsong);
		return true;
	}
	return false;
}

FString MIDIStreamer::GetStats()
{
	if (OutDevice == nullptr)
	{
		return "No MIDI device in use.";
	}
	return OutDevice->GetStats();
}

void MIDIStreamer::OutputVolume(uint32_t volume)
{
	if (OutDevice != nullptr && OutDevice->FakeVolume())
	{
		PendingVolume = volume;
		VolumeDirty = true;
	}
}

int MIDIStreamer::VolumeControllerChange(int channel, int volume)
{
	ChannelVolume[channel & 15] = uint8_t(volume);
	if (LoopLimit != 0)
	{
		return volume;
	}
	return int(((unsigned(volume) + 1) * Volume) >> 16);
}

int MIDIStreamer::ClampLoopCount(int loopcount)
{
	if (LoopLimit == 0)
	{
		return loopcount;
	}
	if (LoopLimit == 1)
	{
		return 1;
	}
	return loopcount == 0 ? LoopLimit : loopcount;
}

void MIDIStreamer::SetTempo(int new_tempo)
{
	// A tempo of 0 would stop time, and devices divide by it.
	if (new_tempo <= 0)
	{
		return;
	}
	StartTempo = new_tempo;
	if (!Restarting && OutDevice != nullptr && OutDevice->SetTempo(new_tempo) == 0)
	{
		Tempo = new_tempo;
	}
}

void MIDIStreamer::Callback(unsigned int uMsg, void *userdata, unsigned int, unsigned int)
{
	MIDIStreamer *self = (MIDIStreamer *)userdata;
	if (self->EndStage < 4 && uMsg == BLOCK_DONE)
	{
		self->ServiceEvent();
	}
}

int MIDIStreamer::ServiceEvent()
{
	FCriticalSectionGuard guard(ReadLock);
	if (EndStage == 2)
	{
		return 0;
	}
	int res = OutDevice->UnprepareHeader(&BlockHeaders[CurrentBlock]);
	if (res != 0)
	{
		return res;
	}
	for (;;)
	{
		if (EndStage == 1)
		{
			res = FillStopBuffer(CurrentBlock);
			if ((res & 3) != FILL_ERROR)
			{
				EndStage = 2;
			}
		}
		else
		{
			res = FillBuffer(CurrentBlock, EVENTS_PER_BLOCK, BLOCK_TIME);
		}
		switch (res & 3)
		{
		case FILL_MORE:
			res = OutDevice->NeedThreadedCallback() ? OutDevice->StreamOutSync(&BlockHeaders[CurrentBlock])
				: OutDevice->StreamOut(&BlockHeaders[CurrentBlock]);
			if (res != 0)
			{
				return res;
			}
			CurrentBlock ^= 1;
			return 0;

		case FILL_DONE:
			if (Looping)
			{
				RestartPending = true;
				continue;
			}
			EndStage = 1;
			return 0;

		default:
			return res >> 2;
		}
	}
}

// Two short events per channel: all notes off and reset all controllers.
uint32_t *MIDIStreamer::WriteStopNotes(uint32_t *events)
{
	for (int i = 0; i < 16; ++i)
	{
		events[0] = 0;
		events[1] = 0;
		events[2] = MIDIEV_SHORT << 24 | (0xB0 | i) | (123 << 8);
		events[3] = 0;
		events[4] = 0;
		events[5] = MIDIEV_SHORT << 24 | (0xB0 | i) | (121 << 8);
		events += 6;
	}
	return events;
}

static uint32_t *WriteLong(uint32_t *events, const uint8_t *bytes, uint32_t len)
{
	events[0] = 0;
	events[1] = 0;
	events[2] = (MIDIEV_LONG << 24) | len;
	uint32_t words = (len + 3) / 4;
	memset(&events[3], 0, words * 4);
	memcpy(&events[3], bytes, len);
	return events + 3 + words;
}

int MIDIStreamer::PrepareBlock(int buffer_num, uint32_t *end)
{
	MIDIHDR *hdr = &BlockHeaders[buffer_num];
	memset(hdr, 0, sizeof(*hdr));
	hdr->Data = (uint8_t *)EventBlocks[buffer_num];
	hdr->BufferLength = hdr->BytesRecorded = uint32_t((uint8_t *)end - hdr->Data);
	int res = OutDevice != nullptr ? OutDevice->PrepareHeader(hdr) : 0;
	if (res != 0)
	{
		return FILL_ERROR | (res << 2);
	}
	return FILL_MORE;
}

int MIDIStreamer::FillBuffer(int buffer_num, int max_events, uint32_t max_time)
{
	if (!RestartPending && CheckDone())
	{
		return FILL_DONE;
	}
	uint32_t *events = EventBlocks[buffer_num];
	uint32_t *max_event_p = EventBlocks[buffer_num] + (max_events - 1) * 3;

	if (FirstBlock)
	{
		FirstBlock = false;
		events = WriteLong(events, GMSystemOn, sizeof(GMSystemOn));
		events = WriteLong(events, MasterVolumeFull, sizeof(MasterVolumeFull));
		DoInitialSetup();
	}
	if (VolumeDirty && (Status != STATUS_PAUSED || PendingVolume == 0))
	{
		VolumeDirty = false;
		for (int i = 0; i < 16; ++i)
		{
			events[0] = 0;
			events[1] = 0;
			events[2] = MIDIEV_SHORT << 24 | (0xB0 | i) | (7 << 8) |
				(uint8_t(((ChannelVolume[i] + 1) * PendingVolume) >> 16) << 16);
			events += 3;
		}
	}
	if (Status == STATUS_PAUSED)
	{
		// A zero tempo never comes from a reader's checks, but it must not divide here either.
		uint32_t tempo = Tempo > 0 ? uint32_t(Tempo) : 1;
		uint32_t delta = (max_time / 3) * uint32_t(Division) / tempo;
		events[0] = delta < 1 ? 1 : delta;
		events[1] = 0;
		events[2] = MIDIEV_NOP << 24;
		events += 3;
	}
	else
	{
		if (RestartPending)
		{
			// The song's opening tempo travels in the block: set on the device now, it would also
			// time what is left of the block still playing.
			RestartPending = false;
			Restarting = true;
			DoRestart();
			Restarting = false;
			Tempo = StartTempo;
			events[0] = 0;
			events[1] = 0;
			events[2] = (MIDIEV_TEMPO << 24) | (uint32_t(StartTempo) & 0xFFFFFF);
			events += 3;
			events = WriteStopNotes(events);
		}
		events = MakeEvents(events, max_event_p, max_time);
	}
	return PrepareBlock(buffer_num, events);
}

int MIDIStreamer::FillStopBuffer(int buffer_num)
{
	uint32_t *events = WriteStopNotes(EventBlocks[buffer_num]);
	events[0] = 500;
	events[1] = 0;
	events[2] = MIDIEV_NOP << 24;
	events += 3;
	return PrepareBlock(buffer_num, events);
}

void MIDIStreamer::Precache()
{
	uint8_t found_instruments[256] = { 0 };
	uint8_t found_banks[256] = { 0 };
	bool multiple_banks = false;
	// A channel plays program 0 until it is told otherwise.
	bool program_set[16] = { false };

	LoopLimit = 1;
	DoRestart();
	found_banks[0] = true;
	found_banks[128] = true;

	// A song whose reader writes no events would never reach its end; bound the walk.
	int idle = 0;
	while (!CheckDone() && idle < 16)
	{
		// The limit keeps room for the no-op a reader may write after its last event.
		uint32_t *event_end = MakeEvents(EventBlocks[0], &EventBlocks[0][BLOCK_WORDS - 3], 600000000);
		idle = event_end == EventBlocks[0] ? idle + 1 : 0;
		for (uint32_t *event = EventBlocks[0]; event < event_end; )
		{
			if (MEVENT_EVENTTYPE(event[2]) == MIDIEV_SHORT)
			{
				int command = event[2] & 0x70;
				int channel = event[2] & 0x0F;
				int data1 = (event[2] >> 8) & 0x7F;
				int data2 = (event[2] >> 16) & 0x7F;

				if (channel != 9 && command == (0xC0 & 0x70))
				{
					found_instruments[data1] = true;
					program_set[channel] = true;
				}
				else if (channel != 9 && command == (0x90 & 0x70) && data2 != 0 && !program_set[channel])
				{
					found_instruments[0] = true;
				}
				else if (channel == 9 && command == (0xC0 & 0x70) && data1 != 0)
				{
					multiple_banks = true;
					found_banks[data1 + 128] = true;
				}
				else if (channel == 9 && command == (0x90 & 0x70) && data2 != 0)
				{
					found_instruments[data1 + 128] = true;
				}
				else if (command == (0xB0 & 0x70) && data1 == 0 && data2 != 0)
				{
					multiple_banks = true;
					if (channel == 9)
					{
						found_banks[data2 + 128] = true;
					}
					else
					{
						found_banks[data2] = true;
					}
				}
			}
			event += MIDI_EventWords(event[2]);
		}
	}
	DoRestart();

	TArray<uint16_t> packed;
	for (int i = 0; i < 256; ++i)
	{
		if (!found_instruments[i])
		{
			continue;
		}
		uint16_t packnum = uint16_t((i & 127) | ((i & 128) << 7));
		if (!multiple_banks)
		{
			packed.Push(packnum);
		}
		else
		{
			int j = i & 128;
			for (int b = j; b < j + 128; ++b)
			{
				if (found_banks[b])
				{
					packed.Push(uint16_t(packnum | ((b & 127) << 7)));
				}
			}
		}
	}
	if (OutDevice != nullptr)
	{
		OutDevice->PrecacheInstruments(packed.Size() > 0 ? &packed[0] : nullptr, packed.Size());
	}
}

static void WriteVarLen(TArray<uint8_t> &file, uint32_t value)
{
	uint32_t buffer = value & 0x7F;
	while ((value >>= 7) != 0)
	{
		buffer <<= 8;
		buffer |= (value & 0x7F) | 0x80;
	}
	for (;;)
	{
		file.Push(uint8_t(buffer));
		if (buffer & 0x80)
		{
			buffer >>= 8;
		}
		else
		{
			break;
		}
	}
}

void MIDIStreamer::CreateSMF(TArray<uint8_t> &file, int looplimit)
{
	// A device that pulls blocks refills them from this same reading state, on its own thread:
	// the export waits for a refill in progress and holds the next one off, reads into a block of
	// its own so the queued ones stay as they are, and keeps the song's tempo off the device.
	FCriticalSectionGuard guard(ReadLock);
	uint32_t block[BLOCK_WORDS];
	int playtempo = Tempo;
	uint32_t delay = 0;
	uint8_t running_status = 255;

	Restarting = true;
	CheckCaps(1);
	LoopLimit = looplimit <= 0 ? 30 : looplimit;
	DoRestart();
	Tempo = StartTempo;

	static const uint8_t StaticMIDIhead[] =
	{
		'M','T','h','d', 0, 0, 0, 6,
		0, 0,	// format 0: only one track
		0, 1,	// yes, there is really only one track
		0, 0,	// divisions (filled in)
		'M','T','r','k', 0, 0, 0, 0,
		// The first event sets the tempo (filled in)
		0, 255, 81, 3, 0, 0, 0
	};
	unsigned start = file.Size();
	for (uint8_t b : StaticMIDIhead)
	{
		file.Push(b);
	}
	file[start + 12] = uint8_t(Division >> 8);
	file[start + 13] = uint8_t(Division & 0xFF);
	file[start + 26] = uint8_t(StartTempo >> 16);
	file[start + 27] = uint8_t(StartTempo >> 8);
	file[start + 28] = uint8_t(StartTempo);

	// A reader that writes nothing more would never reach its end, and nested loops repeated
	// LoopLimit times each can multiply a song; bound the walk and the file.
	int idle = 0;
	while (!CheckDone() && idle < 16 && file.Size() - start < unsigned(MAX_MUSIC_SIZE))
	{
		uint32_t *event_end = MakeEvents(block, &block[BLOCK_WORDS - 3], 600000000);
		idle = event_end == block ? idle + 1 : 0;
		for (uint32_t *event = block; event < event_end; )
		{
			delay += event[0];
			uint32_t type = MEVENT_EVENTTYPE(event[2]);
			if (type == MIDIEV_TEMPO)
			{
				WriteVarLen(file, delay);
				delay = 0;
				uint32_t tempo = MEVENT_EVENTPARM(event[2]);
				file.Push(0xFF);
				file.Push(0x51);
				file.Push(3);
				file.Push(uint8_t(tempo >> 16));
				file.Push(uint8_t(tempo >> 8));
				file.Push(uint8_t(tempo));
				running_status = 255;
			}
			else if (type == MIDIEV_LONG)
			{
				WriteVarLen(file, delay);
				delay = 0;
				uint32_t len = MEVENT_EVENTPARM(event[2]);
				const uint8_t *bytes = (const uint8_t *)&event[3];
				if (len > 0 && bytes[0] == 0xF0)
				{
					file.Push(0xF0);
					WriteVarLen(file, len - 1);
					for (uint32_t i = 1; i < len; ++i) file.Push(bytes[i]);
				}
				else
				{
					file.Push(0xF7);
					WriteVarLen(file, len);
					for (uint32_t i = 0; i < len; ++i) file.Push(bytes[i]);
				}
				running_status = 255;
			}
			else if (type == MIDIEV_SHORT)
			{
				WriteVarLen(file, delay);
				delay = 0;
				uint8_t status = uint8_t(event[2]);
				if (status != running_status)
				{
					running_status = status;
					file.Push(status);
				}
				file.Push(uint8_t((event[2] >> 8) & 0x7F));
				uint8_t hi = status >> 4;
				if (hi == 0x8 || hi == 0x9 || hi == 0xA || hi == 0xB || hi == 0xE)
				{
					file.Push(uint8_t((event[2] >> 16) & 0x7F));
				}
			}
			event += MIDI_EventWords(event[2]);
		}
	}

	WriteVarLen(file, delay);
	file.Push(0xFF);
	file.Push(0x2F);
	file.Push(0);

	uint32_t len = file.Size() - start - 22;
	file[start + 18] = uint8_t(len >> 24);
	file[start + 19] = uint8_t(len >> 16);
	file[start + 20] = uint8_t(len >> 8);
	file[start + 21] = uint8_t(len);

	// The song is at its end now. Playing, it starts over with the next refill (its tempo, the
	// stop notes, its first events), on the tracks its device plays.
	LoopLimit = 0;
	Restarting = false;
	Tempo = playtempo;
	if (OutDevice != nullptr)
	{
		CheckCaps(OutDevice->GetTechnology());
	}
	RestartPending = true;
}
