// The MIDI streamer: the blocks it hands a device at start, on refills, at loops and at the end;
// pausing, volume, instrument lists, opening failures and the Standard MIDI File export.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "i_musicinterns.h"
#include "support/midirecorder.h"
#include "support/consolecapture.h"
#include "support/genmidi.h"
#include "support/notetimingsynth.h"
#include "music_opl_mididevice.h"
#include "music_softsynth.h"
#include "timidity.h"

using namespace testsupport;

static const std::string EndOfTrack = Bytes({ 0, 0xFF, 0x2F, 0 });

// Three notes 50 ticks apart at 96 ticks a beat and 0.5 s a beat: about 19 ticks per block.
static const std::string ThreeNotes = Bytes({ 0, 0x90, 60, 1, 50, 0x90, 61, 1, 50, 0x90, 62, 1 }) + EndOfTrack;

// Songs played here must outlast the first two blocks, or the streamer stops them (and deletes
// the device) before the test looks.
static std::unique_ptr<MIDISong2> Load(const std::string &file)
{
	std::unique_ptr<FileReader> r(ReaderFor(file));
	return std::unique_ptr<MIDISong2>(new MIDISong2(*r, MIDIDEV_DEFAULT, ""));
}

static bool IsStopNotes(const std::vector<MidiEvent> &ev, size_t at)
{
	if (ev.size() < at + 32) return false;
	for (int ch = 0; ch < 16; ++ch)
	{
		if (!(ev[at + 2 * ch] == Short(0, 0xB0 | ch, 123, 0)) || !(ev[at + 2 * ch + 1] == Short(0, 0xB0 | ch, 121, 0)))
		{
			return false;
		}
	}
	return true;
}

TEST(MIDIStreamer, FirstBlockStartsTheDevice)
{
	auto song = Load(Smf(ThreeNotes));
	RecordingMIDIDevice *dev = new RecordingMIDIDevice;
	song->PlayOnDevice(dev, false, 0);
	ASSERT_TRUE(song->IsPlaying());
	EXPECT_EQ(dev->TimeDiv, 96);
	EXPECT_EQ(dev->CurrentTempo, 500000);
	ASSERT_EQ(dev->Blocks.size(), 2u);
	const std::vector<MidiEvent> &first = dev->Blocks[0];
	ASSERT_GE(first.size(), 36u);
	EXPECT_EQ(first[0], Long(0, { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }));
	EXPECT_EQ(first[1], Long(0, { 0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7 }));
	EXPECT_EQ(first[2], Tempo(0, 500000));
	EXPECT_TRUE(IsStopNotes(first, 3));
	EXPECT_EQ(first[35], Short(0, 0x90, 60, 1));
	// The second block starts without any of that.
	EXPECT_NE(dev->Blocks[1][0].type, uint32_t(MIDIEV_LONG));
}

TEST(MIDIStreamer, SongThatFitsTheFirstBlockStopsAtOnce)
{
	for (bool looping : { false, true })
	{
		auto song = Load(Smf(Bytes({ 0, 0x90, 60, 1 }) + EndOfTrack));
		song->PlayOnDevice(new RecordingMIDIDevice, looping, 0);
		EXPECT_FALSE(song->IsPlaying()) << looping;
		EXPECT_EQ(song->GetDevice(), nullptr);
	}
}

// Plays the device's blocks until the song has queued n blocks or stopped asking.
static void RunBlocks(RecordingMIDIDevice *dev, size_t n)
{
	while (dev->Blocks.size() < n && dev->FinishBlock())
	{
	}
}

TEST(MIDIStreamer, NonLoopingSongEndsWithAStopBlock)
{
	auto song = Load(Smf(ThreeNotes));
	RecordingMIDIDevice *dev = new RecordingMIDIDevice;
	song->PlayOnDevice(dev, false, 0);
	RunBlocks(dev, 100);
	ASSERT_LT(dev->Blocks.size(), 100u);
	const std::vector<MidiEvent> &last = dev->Blocks.back();
	ASSERT_EQ(last.size(), 33u);
	EXPECT_TRUE(IsStopNotes(last, 0));
	EXPECT_EQ(last[32], Nop(500));
	std::vector<MidiEvent> all;
	for (auto &b : dev->Blocks) all.insert(all.end(), b.begin(), b.end());
	std::vector<TimedMessage> notes;
	for (const TimedMessage &m : Timeline(all)) if ((m.message & 0xF0) == 0x90) notes.push_back(m);
	std::vector<TimedMessage> expected = { { 0, 0x013C90 }, { 50, 0x013D90 }, { 100, 0x013E90 } };
	EXPECT_EQ(notes, expected);
	EXPECT_FALSE(song->IsPlaying());
}

TEST(MIDIStreamer, LoopingSongRestartsWithoutAnEmptyBlock)
{
	auto song = Load(Smf(ThreeNotes));
	RecordingMIDIDevice *dev = new RecordingMIDIDevice;
	song->PlayOnDevice(dev, true, 0);
	RunBlocks(dev, 30);
	ASSERT_EQ(dev->Blocks.size(), 30u);
	// Find the block after the first pass: a tempo event, the stop messages, the first note.
	bool found = false;
	for (size_t i = 1; i < dev->Blocks.size() && !found; ++i)
	{
		const std::vector<MidiEvent> &b = dev->Blocks[i];
		if (!b.empty() && b[0].type == MIDIEV_TEMPO)
		{
			ASSERT_GE(b.size(), 34u);
			EXPECT_TRUE(IsStopNotes(b, 1));
			EXPECT_EQ(b[33], Short(0, 0x90, 60, 1));
			found = true;
		}
	}
	EXPECT_TRUE(found);
	EXPECT_TRUE(song->IsPlaying());
	song->Stop();
	EXPECT_FALSE(song->IsPlaying());
}

TEST(MIDIStreamer, PauseFeedsOnlyNoOps)
{
	auto song = Load(Smf(ThreeNotes));
	RecordingMIDIDevice *dev = new RecordingMIDIDevice;
	dev->FakesVolume = true;
	song->PlayOnDevice(dev, true, 0);
	song->Pause();
	size_t before = dev->Blocks.size();
	RunBlocks(dev, before + 1);
	const std::vector<MidiEvent> &paused = dev->Blocks.back();
	// The device does not pause itself and fakes volume: 16 silent volumes, then a no-op of a
	// third of a block's time (100000 / 3 * 96 / 500000 = 6 ticks).
	ASSERT_EQ(paused.size(), 17u);
	for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(paused[ch], Short(0, 0xB0 | ch, 7, 0));
	EXPECT_EQ(paused[16], Nop(6));
	RunBlocks(dev, before + 2);
	EXPECT_EQ(dev->Blocks.back(), std::vector<MidiEvent>{ Nop(6) });

	song->Resume();
	RunBlocks(dev, before + 3);
	const std::vector<MidiEvent> &resumed = dev->Blocks.back();
	ASSERT_GE(resumed.size(), 16u);
	// The channel volumes come back from the song's own values (100 for MIDI files), scaled by
	// the music volume (0.5 by default) times the master volume (0.5 by default):
	// (100 + 1) * 16383 >> 16 = 25.
	for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(resumed[ch], Short(0, 0xB0 | ch, 7, 25));
}

TEST(MIDIStreamer, VolumeControllersPassUnchangedWithoutFakedVolume)
{
	std::string track;
	for (int v : { 0, 1, 64, 100, 127 }) track += Bytes({ 0, 0xB0, 7, v });
	auto song = Load(Smf(track + EndOfTrack));
	std::vector<TimedMessage> got = Timeline(ReadSong(*song));
	ASSERT_EQ(got.size(), 5u);
	const int values[] = { 0, 1, 64, 100, 127 };
	for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i].message, uint32_t(0xB0 | (7 << 8) | (values[i] << 16)));
}

TEST(MIDIStreamer, InstrumentsArePrecached)
{
	std::string track = Bytes({
		0, 0xC0, 5, 0, 0xC1, 20, 0, 0x99, 36, 100, 0, 0x99, 38, 0,	// a silent percussion note is not listed
	}) + Bytes({ 100, 0x90, 60, 1, 50, 0x90, 61, 1 }) + EndOfTrack;
	auto song = Load(Smf(track));
	RecordingMIDIDevice *dev = new RecordingMIDIDevice;
	song->PlayOnDevice(dev, false, 0);
	std::vector<uint16_t> expected = { 5, 20, 36 | (1 << 14) };
	EXPECT_EQ(dev->Precached, expected);
}

TEST(MIDIStreamer, BankSelectListsEveryBank)
{
	std::string track = Bytes({ 0, 0xB0, 0, 2, 0, 0xC0, 5 }) + Bytes({ 100, 0x90, 60, 1, 50, 0x90, 61, 1 }) + EndOfTrack;
	auto song = Load(Smf(track));
	RecordingMIDIDevice *dev = new RecordingMIDIDevice;
	song->PlayOnDevice(dev, false, 0);
	std::vector<uint16_t> expected = { 5, 5 | (2 << 7) };
	EXPECT_EQ(dev->Precached, expected);
}

// Each row: what fails and the message printed.
TEST(MIDIStreamer, FailuresAreReported)
{
	struct Case { const char *what; int open, tempo, resume; bool device; const char *message; };
	const Case cases[] = {
		{ "no device", 0, 0, 0, false, "Could not open MIDI out device" },
		{ "open fails", 5, 0, 0, true, "Could not open MIDI out device" },
		{ "tempo fails", 0, 3, 0, true, "Setting MIDI stream speed failed" },
		{ "resume fails", 0, 0, 7, true, "Starting MIDI playback failed" },
	};
	for (const Case &c : cases)
	{
		auto song = Load(Smf(ThreeNotes));
		std::string out = CaptureConsole([&] {
			RecordingMIDIDevice *dev = nullptr;
			if (c.device)
			{
				dev = new RecordingMIDIDevice;
				dev->OpenResult = c.open;
				dev->TempoResult = c.tempo;
				dev->ResumeResult = c.resume;
			}
			song->PlayOnDevice(dev, false, 0);
		});
		EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
		if (c.resume != 0 || !c.device || c.open != 0)
		{
			EXPECT_FALSE(song->IsPlaying()) << c.what;
		}
	}
}

TEST(MIDIStreamer, PlayWithoutAvailableDeviceStaysStopped)
{
	// A device kind that is not built into the program.
	std::unique_ptr<FileReader> r(ReaderFor(Smf(ThreeNotes)));
	auto song = std::unique_ptr<MIDISong2>(new MIDISong2(*r, MIDIDEV_FLUIDSYNTH, ""));
	std::string out = CaptureConsole([&] { song->Play(false, 0); });
	EXPECT_NE(out.find("Could not open MIDI out device"), std::string::npos);
	EXPECT_FALSE(song->IsPlaying());
	EXPECT_EQ(song->GetStats(), FString("No MIDI device in use."));
}

TEST(MIDIStreamer, ExportsAStandardMidiFile)
{
	std::string track = Bytes({
		0, 0x90, 60, 100, 10, 0x90, 62, 100,	// running status on export
		0, 0xF0, 3, 0x43, 0x10, 0xF7,
		5, 0xC0, 9,
	}) + EndOfTrack;
	auto song = Load(Smf(track, 140));
	TArray<uint8_t> file;
	song->CreateSMF(file, 1);
	std::vector<uint8_t> bytes(&file[0], &file[0] + file.Size());
	std::vector<uint8_t> head = { 0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x8C, 0x4D, 0x54, 0x72, 0x6B };
	ASSERT_GT(bytes.size(), 29u);
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 18), head);
	std::vector<uint8_t> tempo = { 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20 };
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 22, bytes.begin() + 29), tempo);
	std::vector<uint8_t> body = {
		0, 0x90, 60, 100, 10, 62, 100,
		0, 0xF0, 3, 0x43, 0x10, 0xF7,
		5, 0xC0, 9,
		0, 0xFF, 0x2F, 0,
	};
	EXPECT_EQ(std::vector<uint8_t>(bytes.end() - body.size(), bytes.end()), body);
	uint32_t len = (bytes[18] << 24) | (bytes[19] << 16) | (bytes[20] << 8) | bytes[21];
	EXPECT_EQ(len, bytes.size() - 22);
}

TEST(MIDIStreamer, ExportRepeatsEndlessLoopsThirtyTimes)
{
	std::string track = Bytes({ 0, 0xB0, 116, 0, 10, 0x90, 60, 1, 0, 0xB0, 117, 127 }) + EndOfTrack;
	auto song = Load(Smf(track));
	TArray<uint8_t> file;
	song->CreateSMF(file, 0);
	int notes = 0;
	for (unsigned i = 0; i + 2 < file.Size(); ++i)
	{
		if (file[i] == 60 && file[i + 1] == 1) notes++;
	}
	EXPECT_EQ(notes, 30);
}

// Exporting a song that plays reads it from its start on the sound system's tracks; what the
// device plays stays as it was: the blocks it holds, its tempo and, from the next refill on, the
// song from its start on the device's own tracks. The track here is meant for software
// synthesizers only (designation 1), so the sound system's tracks lack its notes.
TEST(MIDIStreamer, ExportingAPlayingSongLeavesWhatTheDevicePlays)
{
	std::string track = Bytes({ 0, 0xFF, 0x51, 3, 0x06, 0x1A, 0x80, 0, 0xB0, 110, 1 }) + ThreeNotes;
	auto song = Load(Smf(track));
	RecordingMIDIDevice *dev = new RecordingMIDIDevice;
	song->PlayOnDevice(dev, true, 0);
	RunBlocks(dev, 4);
	ASSERT_EQ(dev->Queue.size(), 2u);
	std::vector<std::vector<MidiEvent>> queued;
	for (MIDIHDR *h : dev->Queue) queued.push_back(DecodeBlock(*h));
	dev->CurrentTempo = 0;

	TArray<uint8_t> file;
	song->CreateSMF(file, 1);
	for (size_t i = 0; i < queued.size(); ++i) EXPECT_EQ(DecodeBlock(*dev->Queue[i]), queued[i]) << "queued block " << i;
	EXPECT_EQ(dev->CurrentTempo, 0) << "the export's rewind does not reach the device";

	RunBlocks(dev, dev->Blocks.size() + 1);
	const std::vector<MidiEvent> &next = dev->Blocks.back();
	ASSERT_GE(next.size(), 34u);
	EXPECT_EQ(next[0], Tempo(0, 400000));
	EXPECT_TRUE(IsStopNotes(next, 1));
	EXPECT_EQ(next[33], Short(0, 0x90, 60, 1));
	song->Stop();
}

namespace
{

// A song of 40 notes, one per block, whose reading the test can hold up once.
class HeldSong : public MIDIStreamer
{
public:
	HeldSong() : MIDIStreamer(MIDIDEV_DEFAULT, "") { Division = 96; }
	void DoInitialSetup() override {}
	void DoRestart() override { Next = 0; }
	bool CheckDone() override { return Next >= 40; }
	uint32_t *MakeEvents(uint32_t *events, uint32_t *, uint32_t) override
	{
		std::function<void()> hook;
		hook.swap(Hook);
		if (hook) hook();
		events[0] = 10;
		events[1] = 0;
		events[2] = uint32_t(MIDIEV_SHORT << 24) | 0x90 | (Next << 8) | (1 << 16);
		++Next;
		return events + 3;
	}
	std::function<void()> Hook;
	int Next = 0;
};

}

// A device that reports a finished block from its own thread while the song is being exported
// waits for the export; its refill then starts the song over.
TEST(MIDIStreamer, AnExportHoldsOffARefillFromTheDevicesThread)
{
	HeldSong song;
	RecordingMIDIDevice *dev = new RecordingMIDIDevice;
	song.PlayOnDevice(dev, false, 0);
	ASSERT_TRUE(song.IsPlaying());
	std::atomic<bool> refilled(false);
	bool refilledDuringExport = true;
	std::thread device;
	song.Hook = [&] {
		device = std::thread([&] { dev->FinishBlock(); refilled = true; });
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		refilledDuringExport = refilled;
	};
	TArray<uint8_t> file;
	song.CreateSMF(file, 1);
	device.join();
	EXPECT_FALSE(refilledDuringExport);
	ASSERT_EQ(dev->Blocks.size(), 3u);
	EXPECT_EQ(dev->Blocks[2][0], Tempo(0, 500000));
	song.Stop();
}

// A device whose instruments are nowhere to be found says in one line what it misses, and the song
// plays through the OPL synthesizer on the game data's instrument bank; without that bank the
// song stays where it was. Each row: the game data's lumps and what must follow.
TEST(MIDIStreamer, ADeviceWithoutInstrumentsFallsBackToTheOPLSynthesizer)
{
	const std::string gusmap = "0, 0, 0, 0, 0, acpiano\n";
	struct Case { const char *what; std::vector<ArchiveEntry> lumps; const char *printed; bool opl; };
	const Case cases[] = {
		{ "bank and map", { { "GENMIDI", SineBank() }, { "DMXGUS", gusmap } },
			"No MIDI instruments: the GUS patches that DMXGUS names are not in gus_patchdir \"\"; "
			"playing music through the OPL synthesizer\n", true },
		{ "map alone", { { "DMXGUS", gusmap } },
			"No MIDI instruments: the GUS patches that DMXGUS names are not in gus_patchdir \"\"; "
			"music stays silent\n", false },
	};
	for (const Case &c : cases)
	{
		InstrumentData data(c.lumps);
		Timidity::FreeAll();
		Timidity::LoadConfig();
		PulledStreamOutput out;
		ScopedOutput scoped(&out);
		std::unique_ptr<FileReader> r(ReaderFor(Smf(Bytes({ 0, 0x90, 60, 100, 96, 0x80, 60, 0 }) + EndOfTrack)));
		MIDISong2 song(*r, MIDIDEV_GUS, "");
		std::string printed = CaptureConsole([&] { song.Play(true, 0); });
		EXPECT_NE(printed.find(c.printed), std::string::npos) << c.what << ": " << printed;
		EXPECT_EQ(dynamic_cast<OPLMIDIDevice *>(song.GetDevice()) != nullptr, c.opl) << c.what;
		EXPECT_TRUE(song.IsPlaying()) << c.what;
		if (c.opl)
		{
			ASSERT_NE(out.Last, nullptr);
			std::vector<float> samples;
			out.Last->Pull(samples);
			float peak = 0;
			for (float v : samples) peak = std::max(peak, fabsf(v));
			EXPECT_GT(peak, 0.01f) << c.what;
		}
		song.Stop();
		Timidity::FreeAll();
	}
}

// A looping song that sets its tempo at the start and changes it later comes round exactly one
// song's length later in the rendered sound: a beat of 0.4 s, then two of 0.25 s at 96 ticks a
// beat, 0.9 s or 39,690 samples in all.
TEST(MIDIStreamer, ALoopingSongWithATempoChangeRestartsOnTime)
{
	std::string track = Bytes({ 0, 0xFF, 0x51, 3, 0x06, 0x1A, 0x80, 0, 0x90, 60, 100, 96, 0xFF, 0x51, 3, 0x03, 0xD0, 0x90,
		0, 0x90, 62, 100, 96, 0x80, 62, 0, 96, 0xFF, 0x2F, 0 });
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	auto song = Load(Smf(track));
	NoteTimingSynth *synth = new NoteTimingSynth;
	song->PlayOnDevice(synth, true, 0);
	ASSERT_NE(out.Last, nullptr);
	std::vector<float> samples;
	while (synth->Rendered < 4 * 44100 && out.Last->Pull(samples)) samples.clear();
	std::vector<long> starts;
	for (const auto &n : synth->NoteOns) if (n.first == 60) starts.push_back(n.second);
	ASSERT_GE(starts.size(), 3u);
	for (size_t i = 1; i < starts.size(); ++i)
	{
		EXPECT_NEAR(starts[i] - starts[i - 1], 39690, 1) << "pass " << i;
	}
	song->Stop();
}

// A device steps over every event whose bit 31 is set by the length it carries, also when it does
// not act on its type: the note after such an event plays at once, and its bytes are never read
// as an event of their own.
TEST(MIDIStreamer, ADeviceStepsOverTheBytesOfAnEventTypeItDoesNotKnow)
{
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	NoteTimingSynth synth;
	ASSERT_EQ(synth.Open(nullptr, nullptr), 0);
	synth.SetTimeDiv(96);
	// Type 0x81 with 4 bytes (4 words in all), then a note-on.
	uint32_t block[] = { 0, 0, (0x81u << 24) | 4, 0, 0, 0, uint32_t(MIDIEV_SHORT << 24) | 0x90 | (60 << 8) | (100 << 16) };
	MIDIHDR hdr = {};
	hdr.Data = (uint8_t *)block;
	hdr.BufferLength = hdr.BytesRecorded = sizeof(block);
	synth.StreamOut(&hdr);
	ASSERT_EQ(synth.Resume(), 0);
	ASSERT_NE(out.Last, nullptr);
	std::vector<float> samples;
	out.Last->Pull(samples);
	std::vector<std::pair<int, long>> expected = { { 60, 0 } };
	EXPECT_EQ(synth.NoteOns, expected);
	synth.Close();
}
