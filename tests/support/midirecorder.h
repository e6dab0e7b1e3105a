// Test helpers for the song readers: a MIDI device that records the event blocks the streamer
// hands it, a decoder from blocks to events, a reader that walks a whole song, and builders for
// the byte forms the formats share (big- and little-endian numbers, variable-length numbers).
#ifndef TESTS_SUPPORT_MIDIRECORDER_H
#define TESTS_SUPPORT_MIDIRECORDER_H

#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>
#include <ostream>

#include "music_midistream.h"
#include "files.h"

namespace testsupport
{

// One decoded event of a block: its delta, type and parameter, and the bytes of a long message.
struct MidiEvent
{
	uint32_t delta;
	uint32_t type;
	uint32_t parm;
	std::vector<uint8_t> bytes;

	bool operator==(const MidiEvent &o) const
	{
		return delta == o.delta && type == o.type && parm == o.parm && bytes == o.bytes;
	}
};

inline std::ostream &operator<<(std::ostream &os, const MidiEvent &e)
{
	char buf[64];
	snprintf(buf, sizeof(buf), "{delta %u type %02x parm %06x", e.delta, e.type, e.parm);
	os << buf;
	for (uint8_t b : e.bytes)
	{
		snprintf(buf, sizeof(buf), " %02X", b);
		os << buf;
	}
	return os << "}";
}

// A short message: status, first and second data byte.
inline MidiEvent Short(uint32_t delta, uint8_t status, uint8_t d1, uint8_t d2 = 0)
{
	return MidiEvent{ delta, MIDIEV_SHORT, uint32_t(status | (d1 << 8) | (d2 << 16)), {} };
}
inline MidiEvent Tempo(uint32_t delta, uint32_t tempo)
{
	return MidiEvent{ delta, MIDIEV_TEMPO, tempo, {} };
}
inline MidiEvent Nop(uint32_t delta)
{
	return MidiEvent{ delta, MIDIEV_NOP, 0, {} };
}
inline MidiEvent Long(uint32_t delta, std::vector<uint8_t> bytes)
{
	return MidiEvent{ delta, MIDIEV_LONG, uint32_t(bytes.size()), bytes };
}

// The events of a block of words, stepped over as every device does.
inline std::vector<MidiEvent> DecodeEvents(const uint32_t *words, const uint32_t *end)
{
	std::vector<MidiEvent> out;
	while (words < end)
	{
		MidiEvent e;
		e.delta = words[0];
		e.type = MEVENT_EVENTTYPE(words[2]);
		e.parm = MEVENT_EVENTPARM(words[2]);
		if (e.type == MIDIEV_LONG)
		{
			const uint8_t *b = (const uint8_t *)&words[3];
			e.bytes.assign(b, b + e.parm);
		}
		out.push_back(e);
		words += MIDI_EventWords(words[2]);
	}
	return out;
}

inline std::vector<MidiEvent> DecodeBlock(const MIDIHDR &hdr)
{
	const uint32_t *w = (const uint32_t *)hdr.Data;
	return DecodeEvents(w, w + hdr.BytesRecorded / 4);
}

// Every event of a song read from its start, as the streamer would ask for them (blocks of 128
// events, 0.1 s each), for a device of the given technology; stops after maxblocks blocks.
inline std::vector<MidiEvent> ReadSong(MIDIStreamer &song, bool looping = false, int tech = 7, int maxblocks = 1000)
{
	std::vector<MidiEvent> out;
	song.Looping = looping;
	song.CheckCaps(tech);
	song.DoRestart();
	static uint32_t block[BLOCK_WORDS];
	for (int i = 0; i < maxblocks && !song.CheckDone(); ++i)
	{
		uint32_t *end = song.MakeEvents(block, block + (EVENTS_PER_BLOCK - 1) * 3, BLOCK_TIME);
		std::vector<MidiEvent> ev = DecodeEvents(block, end);
		out.insert(out.end(), ev.begin(), ev.end());
	}
	return out;
}

// The short messages alone, with their times added up from the deltas, for comparing songs whose
// blocks split differently.
struct TimedMessage
{
	uint32_t tick;
	uint32_t message;
	bool operator==(const TimedMessage &o) const { return tick == o.tick && message == o.message; }
};
inline std::ostream &operator<<(std::ostream &os, const TimedMessage &m)
{
	char buf[48];
	snprintf(buf, sizeof(buf), "{tick %u msg %06x}", m.tick, m.message);
	return os << buf;
}
inline std::vector<TimedMessage> Timeline(const std::vector<MidiEvent> &events)
{
	std::vector<TimedMessage> out;
	uint32_t tick = 0;
	for (const MidiEvent &e : events)
	{
		tick += e.delta;
		if (e.type == MIDIEV_SHORT)
		{
			out.push_back({ tick, e.parm });
		}
	}
	return out;
}

// The ticks at which the long (system-exclusive) messages come, from the deltas.
inline std::vector<uint32_t> LongMessageTicks(const std::vector<MidiEvent> &events)
{
	std::vector<uint32_t> out;
	uint32_t tick = 0;
	for (const MidiEvent &e : events)
	{
		tick += e.delta;
		if (e.type == MIDIEV_LONG)
		{
			out.push_back(tick);
		}
	}
	return out;
}

// A device that keeps every block it is handed and finishes blocks when the test says so.
class RecordingMIDIDevice : public MIDIDevice
{
public:
	int Technology = 7;
	bool FakesVolume = false;
	bool PausesItself = false;
	int OpenResult = 0;
	int TempoResult = 0;
	int ResumeResult = 0;

	bool Opened = false;
	int TimeDiv = 0;
	int CurrentTempo = 0;
	std::vector<MIDIHDR *> Queue;
	std::vector<std::vector<MidiEvent>> Blocks;
	std::vector<uint16_t> Precached;
	MidiCallback Callback = nullptr;
	void *CallbackData = nullptr;

	int Open(MidiCallback callback, void *userdata) override
	{
		if (OpenResult != 0) return OpenResult;
		Callback = callback;
		CallbackData = userdata;
		Opened = true;
		return 0;
	}
	void Close() override { Opened = false; }
	bool IsOpen() const override { return Opened; }
	int GetTechnology() const override { return Technology; }
	int SetTempo(int tempo) override { if (TempoResult == 0) CurrentTempo = tempo; return TempoResult; }
	int SetTimeDiv(int timediv) override { TimeDiv = timediv; return 0; }
	int StreamOut(MIDIHDR *data) override
	{
		Queue.push_back(data);
		Blocks.push_back(DecodeBlock(*data));
		return 0;
	}
	int StreamOutSync(MIDIHDR *data) override { return StreamOut(data); }
	int Resume() override { return ResumeResult; }
	void Stop() override { Queue.clear(); }
	bool FakeVolume() override { return FakesVolume; }
	bool Pause(bool) override { return PausesItself; }
	void PrecacheInstruments(const uint16_t *instruments, int count) override
	{
		Precached.assign(instruments, instruments + count);
	}

	// Reports the oldest queued block as played, as a device does from its own callback.
	bool FinishBlock()
	{
		if (Queue.empty() || Callback == nullptr) return false;
		Queue.erase(Queue.begin());
		Callback(BLOCK_DONE, CallbackData, 0, 0);
		return true;
	}
};

// Byte builders for song files.
inline void PutBE32(std::string &s, uint32_t v)
{
	s += char(v >> 24); s += char(v >> 16); s += char(v >> 8); s += char(v);
}
inline void PutBE16(std::string &s, uint32_t v)
{
	s += char(v >> 8); s += char(v);
}
inline void PutLE32(std::string &s, uint32_t v)
{
	s += char(v); s += char(v >> 8); s += char(v >> 16); s += char(v >> 24);
}
inline void PutLE16(std::string &s, uint32_t v)
{
	s += char(v); s += char(v >> 8);
}
inline void SetLE32(std::string &s, size_t at, uint32_t v)
{
	s[at] = char(v); s[at + 1] = char(v >> 8); s[at + 2] = char(v >> 16); s[at + 3] = char(v >> 24);
}
inline void SetLE16(std::string &s, size_t at, uint32_t v)
{
	s[at] = char(v); s[at + 1] = char(v >> 8);
}
// A MIDI variable-length number, most significant group first.
inline std::string VarLen(uint32_t v)
{
	std::string out(1, char(v & 0x7F));
	while ((v >>= 7) != 0)
	{
		out.insert(out.begin(), char((v & 0x7F) | 0x80));
	}
	return out;
}
inline std::string Bytes(std::initializer_list<int> b)
{
	std::string s;
	for (int c : b) s += char(c);
	return s;
}

// A format-0 standard MIDI file of one track at 96 ticks a beat (0.5 s a beat by default).
inline std::string Smf(const std::string &track, int division = 96)
{
	std::string s = "MThd";
	PutBE32(s, 6);
	PutBE16(s, 0);
	PutBE16(s, 1);
	PutBE16(s, division);
	s += "MTrk";
	PutBE32(s, uint32_t(track.size()));
	return s + track;
}
const std::string SmfEndOfTrack = Bytes({ 0, 0xFF, 0x2F, 0 });

// A MUS song of the first game: one note on channel 0 held for two seconds, a tenth of a second
// of rest, then the end.
inline std::string HeldNoteMus()
{
	std::string score = Bytes({ 0x40, 0, 0, 0x90, 0x80 | 60, 127, 0x81, 0x18, 0x80, 60, 14, 0x60 });
	std::string mus = "MUS\x1A";
	PutLE16(mus, uint32_t(score.size()));
	PutLE16(mus, 18);
	PutLE16(mus, 1);
	PutLE16(mus, 0);
	PutLE16(mus, 1);
	PutLE16(mus, 0);
	PutLE16(mus, 0);
	mus += score;
	mus += std::string(16, '\0');	// songs are at least 32 bytes long
	return mus;
}

// A reader over a copy of the bytes.
inline MemoryArrayReader *ReaderFor(const std::string &data)
{
	return new MemoryArrayReader(data.data(), long(data.size()));
}

}

#endif
