// The software synthesizer device base: stream set-up, the queue of event blocks, and the fill
// loop that renders between events and plays each event on its tick.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "music_softsynth.h"
#include "i_sound.h"
#include "c_cvars.h"

// Turns queued MIDI event blocks into floating-point stereo audio, with the sound itself supplied
// by a derived class. OpenStream creates the output stream, StreamOut chains blocks onto Events,
// and the stream pulls audio through FillStream into ServiceStream, which alternates ComputeOutput
// with PlayTick. PlayTick passes events to HandleEvent and HandleLongEvent and reports each
// finished block through the callback. Lock is held while a buffer is filled, and StreamOutSync
// takes the same lock to add a block.
CVAR(Bool, synth_watch, false, 0);

SoftSynthMIDIDevice::SoftSynthMIDIDevice()
{
	SampleRate = GSnd != nullptr ? int(GSnd->GetOutputRate()) : 44100;
	if (SampleRate <= 0)
	{
		SampleRate = 44100;
	}
}

SoftSynthMIDIDevice::~SoftSynthMIDIDevice()
{
	SoftSynthMIDIDevice::Close();
}

int SoftSynthMIDIDevice::OpenStream(int chunks, int flags, MidiCallback callback, void *userdata)
{
	// The size is in bytes, four to a sample, doubled below for stereo: 44100 Hz in 4 chunks gives
	// 44100 bytes, then 88200. chunks must not be 0.
	int chunksize = (SampleRate / chunks) * 4;
	if (!(flags & SSF_MONO))
	{
		chunksize *= 2;
	}
	Stream = GSnd != nullptr ? GSnd->CreateStream(FillStream, chunksize, flags | SSF_FLOAT, SampleRate, this) : nullptr;
	if (Stream == nullptr)
	{
		return 2;
	}
	Callback = callback;
	CallbackData = userdata;
	Tempo = 500000;
	Division = 100;
	CalcTickRate();
	return 0;
}

void SoftSynthMIDIDevice::Close()
{
	if (Stream != nullptr)
	{
		// The stream holds this object as its callback data, so it must go before the object does.
		delete Stream;
		Stream = nullptr;
	}
	Started = false;
}

bool SoftSynthMIDIDevice::IsOpen() const
{
	return Stream != nullptr;
}

int SoftSynthMIDIDevice::GetTechnology() const
{
	return 7;
}

// A tempo or division of 0 or less would stop time (or run it backwards); it is ignored.
int SoftSynthMIDIDevice::SetTempo(int tempo)
{
	if (tempo <= 0)
	{
		return 0;
	}
	Tempo = tempo;
	CalcTickRate();
	return 0;
}

int SoftSynthMIDIDevice::SetTimeDiv(int timediv)
{
	if (timediv <= 0)
	{
		return 0;
	}
	Division = timediv;
	CalcTickRate();
	return 0;
}

void SoftSynthMIDIDevice::CalcTickRate()
{
	// Tempo is in microseconds per quarter note, Division in ticks per quarter note. OpenStream's
	// defaults at 44100 Hz give 44100 / 2 / 100 = 220.5 samples, fraction kept.
	SamplesPerTick = SampleRate / (1000000.0 / Tempo) / Division;
}

int SoftSynthMIDIDevice::Resume()
{
	if (!Started)
	{
		if (Stream == nullptr || !Stream->Play(true, 1))
		{
			return 1;
		}
		Started = true;
	}
	return 0;
}

void SoftSynthMIDIDevice::Stop()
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

bool SoftSynthMIDIDevice::Pause(bool paused)
{
	if (Stream != nullptr)
	{
		return Stream->SetPaused(paused);
	}
	return true;
}

int SoftSynthMIDIDevice::StreamOutSync(MIDIHDR *header)
{
	FCriticalSectionGuard guard(Lock);
	StreamOut(header);
	return 0;
}

int SoftSynthMIDIDevice::StreamOut(MIDIHDR *header)
{
	header->Next = nullptr;
	if (Events == nullptr)
	{
		Events = header;
		// A block that starts an empty queue sets the clock from its first event's delay: 48 ticks
		// of 220.5 samples make 10584. A block too short for one event starts at once.
		NextTickIn = SamplesPerTick * (header->BytesRecorded >= 12 ? *(uint32_t *)header->Data : 0);
		Position = 0;
	}
	else
	{
		MIDIHDR **p;
		for (p = &Events; *p != nullptr; p = &(*p)->Next)
		{
		}
		*p = header;
	}
	return 0;
}

int SoftSynthMIDIDevice::PlayTick()
{
	uint32_t delay = 0;

	while (delay == 0 && Events != nullptr)
	{
		if (EventCredit < 1)
		{
			return 0;
		}
		EventCredit -= 1;
		// Blocks come from the streamer, which never writes a partial event; still, an event that
		// would run past the block's end is not read.
		if (Position + 12 > Events->BytesRecorded)
		{
			Position = Events->BytesRecorded;
		}
		else
		{
			uint32_t *event = (uint32_t *)(Events->Data + Position);
			uint32_t type = MEVENT_EVENTTYPE(event[2]);
			uint32_t parm = MEVENT_EVENTPARM(event[2]);
			if (type == MIDIEV_TEMPO)
			{
				SetTempo(int(parm));
			}
			else if (type == MIDIEV_LONG)
			{
				uint32_t len = parm;
				if (Position + 12 + len > Events->BytesRecorded)
				{
					len = Events->BytesRecorded - Position - 12;
				}
				HandleLongEvent((const uint8_t *)&event[3], int(len));
			}
			else if (type == MIDIEV_SHORT)
			{
				// The short message is packed from the low byte up: 0x643C90 gives status 0x90,
				// parm1 60 and parm2 100.
				int status = event[2] & 0xFF;
				int parm1 = (event[2] >> 8) & 0x7F;
				int parm2 = (event[2] >> 16) & 0x7F;
				HandleEvent(status, parm1, parm2);

				if (synth_watch)
				{
					static const char *const commands[8] =
					{
						"Note off", "Note on", "Poly press", "Ctrl change",
						"Prgm change", "Chan press", "Pitch bend", "SysEx"
					};
					char buffer[128];
					snprintf(buffer, sizeof(buffer), "C%02d: %11s %3d %3d\n", (status & 15) + 1,
						commands[(status >> 4) & 7], parm1, parm2);
					fputs(buffer, stderr);
				}
			}

			// Any event with bit 31 set carries bytes, whether this device acts on its type or not.
			uint32_t step = uint32_t(MIDI_EventWords(event[2])) * 4;
			Position = Position + step > Events->BytesRecorded ? Events->BytesRecorded : Position + step;
		}

		if (Position >= Events->BytesRecorded)
		{
			// The block is unlinked before the callback runs: if the callback queued the same
			// header again, StreamOut would clear its Next and lose the blocks behind it.
			Events = Events->Next;
			Position = 0;
			if (Callback != nullptr)
			{
				Callback(BLOCK_DONE, CallbackData, 0, 0);
			}
		}

		if (Events == nullptr)
		{
			// Nothing queued: wait a quarter note for the streamer to catch up.
			return int(Division);
		}
		if (Position + 12 <= Events->BytesRecorded)
		{
			delay = *(uint32_t *)(Events->Data + Position);
		}
	}
	double earned = double(delay) * SamplesPerTick * EVENTS_PER_SAMPLE;
	if (earned > 0)
	{
		EventCredit = earned >= MAX_EVENT_CREDIT - EventCredit ? double(MAX_EVENT_CREDIT) : EventCredit + earned;
	}
	return int(delay);
}

bool SoftSynthMIDIDevice::ServiceStream(void *buff, int numbytes)
{
	float *samples = (float *)buff;
	float *samples1;
	int numsamples = numbytes / sizeof(float) / 2;
	bool res = true;

	memset(buff, 0, numbytes);

	FCriticalSectionGuard guard(Lock);
	samples1 = samples;
	while (Events != nullptr && numsamples > 0)
	{
		double ticky = NextTickIn;
		// The comparison is made in double because converting a value too large for an int is
		// undefined.
		int tick_in = ticky > double(numsamples) ? numsamples : int(ticky);
		int samplesleft = numsamples < tick_in ? numsamples : tick_in;

		if (samplesleft > 0)
		{
			ComputeOutput(samples1, samplesleft);
			// Only whole samples are taken off, so the fraction carries over: 220.5 renders 220
			// and leaves 0.5, and adding the next 220.5 makes 221.
			NextTickIn -= samplesleft;
			numsamples -= samplesleft;
			samples1 += samplesleft * 2;
		}

		if (NextTickIn < 1)
		{
			int next = PlayTick();
			if (next == 0)
			{
				if (numsamples > 0)
				{
					// The song is over, but the rest of this buffer is still rendered so that
					// sounding notes do not break off in the middle of it.
					ComputeOutput(samples1, numsamples);
				}
				res = false;
				break;
			}
			double step = SamplesPerTick * next;
			// A negative or non-finite step would stall or wreck the clock, so it counts as one
			// sample.
			NextTickIn += std::isfinite(step) && step >= 0 ? step : 1.0;
		}
	}

	if (Events == nullptr)
	{
		res = false;
	}
	return res;
}

bool SoftSynthMIDIDevice::FillStream(SoundStream *, void *buff, int len, void *userdata)
{
	SoftSynthMIDIDevice *device = (SoftSynthMIDIDevice *)userdata;
	return device->ServiceStream(buff, len);
}
