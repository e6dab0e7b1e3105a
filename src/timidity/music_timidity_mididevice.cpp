// The sample synthesizer's MIDI device: one renderer per playback, fed from the sound library's
// stream thread under the device's lock; and its wave-file capture form.
#include <string.h>

#include "music_timidity_mididevice.h"
#include "music_wavewriter.h"
#include "timidity.h"
#include "c_cvars.h"
#include "w_wad.h"
#include "i_criticalsection.h"

// Connects a MIDI device to a Timidity renderer, which turns events into samples. Open resets the
// renderer, PrecacheInstruments loads what the song uses and records whether anything was found,
// and from then on events and output requests pass straight through. The wave writer derives from
// this device but opens no stream: its constructor starts the file, Resume renders the song into
// it, and its destructor finishes it.
EXTERN_CVAR(Bool, midi_dmxgus);
EXTERN_CVAR(String, midi_config);
EXTERN_CVAR(String, gus_patchdir);

TimidityMIDIDevice::TimidityMIDIDevice(const char *args)
{
	Renderer = new Timidity::Renderer(float(SampleRate), args);
}

TimidityMIDIDevice::~TimidityMIDIDevice()
{
	// The stream must be closed before the renderer goes, because its thread calls into the
	// renderer through ComputeOutput.
	Close();
	delete Renderer;
}

int TimidityMIDIDevice::Open(MidiCallback callback, void *userdata)
{
	int ret = OpenStream(2, 0, callback, userdata);
	if (ret == 0)
	{
		Renderer->Reset();
	}
	return ret;
}

void TimidityMIDIDevice::PrecacheInstruments(const uint16_t *instruments, int count)
{
	for (int i = 0; i < count; ++i)
	{
		// Each entry packs three values: bits 0 to 6, bits 7 to 13, and the rest from bit 14 up.
		// 0x4123 is passed on as 2, 1, 35.
		Renderer->MarkInstrument((instruments[i] >> 7) & 127, instruments[i] >> 14, instruments[i] & 127);
	}
	if (count == 0)
	{
		// A song that never changes program plays the first one.
		Renderer->MarkInstrument(0, 0, 0);
	}
	Renderer->load_missing_instruments();
	// Starts from the default instrument and then searches the banks for one loaded entry. Each
	// loop also tests NoInstruments, so the first find ends the whole search.
	NoInstruments = Renderer->default_instrument == nullptr;
	for (int b = 0; b < 128 && NoInstruments; ++b)
	{
		for (Timidity::ToneBank *bank : { Timidity::tonebank[b], Timidity::drumset[b] })
		{
			for (int i = 0; bank != nullptr && i < 128 && NoInstruments; ++i)
			{
				// An entry that still holds the load marker after loading counts as absent, just
				// like a null one.
				NoInstruments = bank->instrument[i] == nullptr || bank->instrument[i] == MAGIC_LOAD_INSTRUMENT;
			}
		}
	}
}

// Names what the configured instrument map would need; the configuration cannot be told from here
// beyond its source, so the message names that and where the files are looked for.
FString TimidityMIDIDevice::MissingInstruments() const
{
	// An empty string tells the caller that at least one instrument was loaded.
	if (!NoInstruments)
	{
		return FString();
	}
	FString what;
	if (midi_dmxgus && (Wads.CheckNumForName("DMXGUS") >= 0 || Wads.CheckNumForName("DMXGUSC") >= 0))
	{
		what.Format("the GUS patches that DMXGUS names are not in gus_patchdir \"%s\"", *gus_patchdir);
	}
	else
	{
		what.Format("the instruments that midi_config \"%s\" names were not found", *midi_config);
	}
	return what;
}

void TimidityMIDIDevice::HandleEvent(int status, int parm1, int parm2)
{
	Renderer->HandleEvent(status, parm1, parm2);
}

void TimidityMIDIDevice::HandleLongEvent(const uint8_t *data, int len)
{
	Renderer->HandleLongMessage(data, len);
}

void TimidityMIDIDevice::ComputeOutput(float *buffer, int len)
{
	Renderer->ComputeOutput(buffer, len);
}

FString TimidityMIDIDevice::GetStats()
{
	FString dots;
	FString out;
	int i, used;

	{
		// The stream thread changes the voices while it renders, so the lock is held for the whole
		// walk and let go before the final formatting.
		FCriticalSectionGuard guard(Lock);
		for (i = used = 0; i < Renderer->voices; ++i)
		{
			const Timidity::Voice &v = Renderer->voice[i];
			int status = v.status;
			if (!(status & Timidity::VOICE_RUNNING))
			{
				dots << "\034T" "." ;
			}
			else
			{
				used++;
				if (status & Timidity::VOICE_SUSTAINING)
				{
					dots << "\034H";
				}
				else if (status & Timidity::VOICE_RELEASING)
				{
					dots << "\034I";
				}
				else if (status & Timidity::VOICE_STOPPING)
				{
					dots << "\034G";
				}
				else
				{
					dots << "\034D";
				}
				if (v.envelope.gf1.updating)
				{
					// A moving envelope shows its stage as a digit, and one that rests shows a
					// plus sign. Reading through gf1 serves SF2 voices too, since both kinds begin
					// with these two fields.
					dots << char('0' + v.envelope.gf1.stage);
				}
				else
				{
					dots << '+';
				}
			}
		}
	}
	out.Format("\034K%3d/%3d ", used, Renderer->voices);
	out += dots;
	if (Renderer->cut_notes + Renderer->lost_notes != 0)
	{
		out.AppendFormat("\034G %d/%d", Renderer->cut_notes, Renderer->lost_notes);
	}
	return out;
}

TimidityWaveWriterMIDIDevice::TimidityWaveWriterMIDIDevice(const char *filename, int)
	: TimidityMIDIDevice(nullptr)
{
	File = WaveWriter_Start(Out, filename, SampleRate) ? Out.GetFile() : nullptr;
}

TimidityWaveWriterMIDIDevice::~TimidityWaveWriterMIDIDevice()
{
	if (File != nullptr)
	{
		WaveWriter_Finish(Out, !Failed);
		File = nullptr;
	}
}

int TimidityWaveWriterMIDIDevice::Open(MidiCallback callback, void *userdata)
{
	// The file takes the place of the sound output: no stream is opened.
	Callback = callback;
	CallbackData = userdata;
	// 500000 microseconds per quarter note is the MIDI default of 120 beats per minute. Tempo and
	// Division are set before CalcTickRate runs so that it works from these values.
	Tempo = 500000;
	Division = 100;
	CalcTickRate();
	Renderer->Reset();
	Opened = true;
	return 0;
}

void TimidityWaveWriterMIDIDevice::Close()
{
	Opened = false;
	TimidityMIDIDevice::Close();
}

int TimidityWaveWriterMIDIDevice::Resume()
{
	if (File == nullptr)
	{
		return 0;
	}
	int result = WaveWriter_Render(this, File);
	// Failed keeps its value once set, so a later successful Resume does not hide an earlier error
	// from the destructor, which passes it to WaveWriter_Finish.
	Failed = Failed || result != 0;
	return result;
}
