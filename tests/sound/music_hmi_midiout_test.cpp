// HMI and HMP songs: events with automatic note-offs, device designations, the two variable-length
// number forms, the extended 0xFE events, and damaged headers, directories and chunks.
#include <gtest/gtest.h>

#include "i_musicinterns.h"
#include "support/midirecorder.h"

using namespace testsupport;

struct HmiTrack
{
	std::string events;
	std::vector<uint16_t> designations;
};

// An HMI file: the song header, a directory at 0x100, then each track chunk with its header of
// 0xA9 bytes (the event data offset at 0x57, the designations at 0x99).
static std::string Hmi(const std::vector<HmiTrack> &tracks, int ticks = 60)
{
	std::string s = std::string("HMI-MIDISONG061595") + '\0';
	s.resize(0x100, '\0');
	SetLE16(s, 0xD4, ticks);
	SetLE16(s, 0xE4, int(tracks.size()));
	SetLE32(s, 0xE8, 0x100);
	size_t dir = s.size();
	s.resize(dir + 4 * tracks.size(), '\0');
	for (size_t i = 0; i < tracks.size(); ++i)
	{
		SetLE32(s, dir + 4 * i, uint32_t(s.size()));
		std::string chunk = "HMI-MIDITRACK";
		chunk.resize(0xA9, '\0');
		SetLE32(chunk, 0x57, 0xA9);
		for (size_t j = 0; j < tracks[i].designations.size() && j < 8; ++j)
		{
			SetLE16(chunk, 0x99 + 2 * j, tracks[i].designations[j]);
		}
		s += chunk + tracks[i].events;
	}
	return s;
}

// An HMP file of either layout with its tracks (12-byte chunk headers).
static std::string Hmp(const std::vector<std::string> &tracks, bool newlayout = false, int ticks = 60)
{
	std::string s = "HMIMIDIP";
	if (newlayout) s += std::string("013195") + '\0';
	s.resize(newlayout ? 0x388 : 0x308, '\0');
	SetLE32(s, 0x30, uint32_t(tracks.size()));
	SetLE32(s, 0x38, ticks);
	for (size_t i = 0; i < tracks.size(); ++i)
	{
		PutLE32(s, uint32_t(i));
		PutLE32(s, uint32_t(tracks[i].size() + 12));
		PutLE32(s, 0);
		s += tracks[i];
	}
	return s;
}

static std::unique_ptr<HMISong> Load(const std::string &file)
{
	std::unique_ptr<FileReader> r(ReaderFor(file));
	return std::unique_ptr<HMISong>(new HMISong(*r, MIDIDEV_DEFAULT, ""));
}

static const std::string EndOfTrack = Bytes({ 0, 0xFF, 0x2F, 0 });

TEST(HMISong, TrackBecomesMidiEventsWithAutomaticNoteOffs)
{
	std::string events = Bytes({
		0, 0x90, 60, 100, 10,			// note with a duration of 10
		4, 0xB0, 7, 90,
		0, 0xFE, 0x13, 1, 2, 3, 4, 5, 6,	// extended event: skipped
		6, 0x90, 62, 100, 0x81, 0x00,	// at tick 10, a note of 128 ticks
		0, 0xC0, 5,
	}) + Bytes({ 0x82, 0x00, 0xFF, 0x2F, 0 });
	auto song = Load(Hmi({ { events, { 0xA000 } } }));
	ASSERT_TRUE(song->IsValid());
	EXPECT_EQ(song->GetDivision(), 240);
	EXPECT_EQ(song->GetStartTempo(), 4000000);
	std::vector<TimedMessage> expected = {
		{ 0, 0x643C90 },
		{ 4, 0x5A07B0 },
		{ 10, 0x003C90 },	// the note-off wins the tie with the track's event
		{ 10, 0x643E90 },
		{ 10, 0x0005C0 },
		{ 138, 0x003E90 },
	};
	EXPECT_EQ(Timeline(ReadSong(*song)), expected);
	EXPECT_TRUE(song->CheckDone());
}

// Each row: the track's first designation, the device technology, and whether the track plays.
TEST(HMISong, DesignationsChooseTheDevices)
{
	struct Case { uint16_t designation; int tech; bool plays; };
	const Case cases[] = {
		{ 0, 1, false }, { 0, 4, false }, { 0, 7, false },
		{ 0xA000, 1, true }, { 0xA000, 7, true }, { 0xA000, 4, false },
		{ 0xA002, 4, true }, { 0xA002, 1, false }, { 0xA002, 7, false },
		{ 0xA009, 4, true }, { 0xA001, 1, true }, { 0xA008, 7, true },
	};
	std::string events = Bytes({ 0, 0xC0, 5 }) + EndOfTrack;
	for (const Case &c : cases)
	{
		auto song = Load(Hmi({ { events, { c.designation } } }));
		std::vector<TimedMessage> got = Timeline(ReadSong(*song, false, c.tech));
		EXPECT_EQ(got.size(), c.plays ? 1u : 0u) << std::hex << c.designation << " on " << c.tech;
	}
}

TEST(HMISong, HmpReadsBothLayoutsAndItsDelays)
{
	// HMP delays: least significant group first, the last byte with bit 7 set.
	std::string events = Bytes({ 0x80, 0x90, 60, 100, 0x05, 0x81, 0x80, 60, 0, 0x80, 0xFF, 0x2F, 0 });
	for (bool newlayout : { false, true })
	{
		auto song = Load(Hmp({ events }, newlayout));
		ASSERT_TRUE(song->IsValid()) << newlayout;
		EXPECT_EQ(song->GetDivision(), 60);
		EXPECT_EQ(song->GetStartTempo(), 1000000);
		std::vector<TimedMessage> expected = { { 0, 0x643C90 }, { 133, 0x003C80 } };
		// HMP tracks play on every device.
		for (int tech : { 1, 4, 7 })
		{
			EXPECT_EQ(Timeline(ReadSong(*song, false, tech)), expected) << newlayout << " " << tech;
		}
	}
}

// Each row: what is damaged, the file, and whether it still makes a valid song.
TEST(HMISong, DamagedFilesAreRefused)
{
	std::string events = Bytes({ 0, 0xC0, 5 }) + EndOfTrack;
	std::string good = Hmi({ { events, { 0xA000 } } });
	std::string hmp = Hmp({ events });
	struct Case { const char *what; std::string file; bool valid; };
	std::vector<Case> cases;
	auto with = [](std::string s, size_t at, uint32_t v, int size) {
		if (size == 4) SetLE32(s, at, v); else SetLE16(s, at, v);
		return s;
	};
	const size_t chunk = 0x104;
	cases.push_back({ "good", good, true });
	cases.push_back({ "shorter than 256 bytes", good.substr(0, 255), false });
	cases.push_back({ "signature followed by a non-zero byte", with(good, 18, 0x31, 2), false });
	cases.push_back({ "0 ticks per second", with(good, 0xD4, 0, 2), false });
	cases.push_back({ "negative ticks per second", with(good, 0xD4, 0xFFF0, 2), false });
	cases.push_back({ "no tracks", with(good, 0xE4, 0, 2), false });
	cases.push_back({ "negative track count", with(good, 0xE4, 0x8000, 2), false });
	cases.push_back({ "more tracks than the directory holds", with(good, 0xE4, 0x7FFF, 2), true });
	cases.push_back({ "negative directory offset", with(good, 0xE8, 0xFFFFFFF0, 4), false });
	cases.push_back({ "directory past the end", with(good, 0xE8, uint32_t(good.size()), 4), false });
	cases.push_back({ "negative track offset", with(good, 0x100, 0xFFFFFF00, 4), false });
	cases.push_back({ "designations past the end", with(good, 0x100, uint32_t(good.size() - 0xA0), 4), false });
	cases.push_back({ "negative event data offset", with(good, chunk + 0x57, 0xFFFFFF00, 4), false });
	cases.push_back({ "event data past the chunk", with(good, chunk + 0x57, 0x1000, 4), false });
	cases.push_back({ "good HMP", hmp, true });
	cases.push_back({ "HMP 0 ticks per second", with(hmp, 0x38, 0, 4), false });
	cases.push_back({ "HMP negative ticks per second", with(hmp, 0x38, 0x80000000, 4), false });
	cases.push_back({ "HMP negative track count", with(hmp, 0x30, 0xFFFFFFFF, 4), false });
	cases.push_back({ "HMP huge track count", with(hmp, 0x30, 0x7FFFFFFF, 4), true });
	cases.push_back({ "HMP chunk shorter than its header", with(hmp, 0x308 + 4, 4, 4), false });
	cases.push_back({ "HMP negative chunk length", with(hmp, 0x308 + 4, 0xFFFFFFF0, 4), false });
	cases.push_back({ "HMP bad date", with(hmp, 8, 0x3131, 2), false });
	for (const Case &c : cases)
	{
		auto song = Load(c.file);
		EXPECT_EQ(song->IsValid(), c.valid) << c.what;
		if (song->IsValid())
		{
			ReadSong(*song, false, 7, 20);
		}
	}
}

TEST(HMISong, TrackCutInAnEventEndsWithoutIt)
{
	std::string events = Bytes({ 0, 0x90, 60, 100, 5, 0, 0x90, 61 });
	auto song = Load(Hmi({ { events, { 0xA000 } } }));
	std::vector<TimedMessage> expected = { { 0, 0x643C90 }, { 5, 0x003C90 } };
	EXPECT_EQ(Timeline(ReadSong(*song)), expected);
	EXPECT_TRUE(song->CheckDone());
}

TEST(NoteOffQueue, PopsInOrderOfDelay)
{
	NoteOffQueue q;
	const uint32_t delays[] = { 50, 10, 30, 10, 90, 0, 70, 20 };
	for (uint32_t d : delays)
	{
		q.AddNoteOff(d, uint8_t(d & 15), uint8_t(d));
	}
	q.AdvanceTime(5);
	AutoNoteOff off;
	std::vector<uint32_t> order;
	while (q.Pop(off)) order.push_back(off.Delay);
	std::vector<uint32_t> expected = { 0, 5, 5, 15, 25, 45, 65, 85 };
	EXPECT_EQ(order, expected);
	EXPECT_FALSE(q.Pop(off));
}

// At one tick the first track in order goes first, and a track that has just written an event
// goes on while its next delay is 0, ahead even of a note-off that falls due then.
TEST(HMISong, TrackThatJustPlayedGoesOnBeforeTheNoteOffs)
{
	std::string first = Bytes({ 0, 0xC0, 1, 10, 0xC0, 2 }) + EndOfTrack;
	std::string second = Bytes({ 10, 0x90, 60, 100, 0, 0, 0xC1, 3 }) + EndOfTrack;
	auto song = Load(Hmi({ { first, { 0xA000 } }, { second, { 0xA000 } } }));
	std::vector<TimedMessage> expected = {
		{ 0, 0x0001C0 }, { 10, 0x0002C0 }, { 10, 0x643C90 }, { 10, 0x0003C1 }, { 10, 0x003C90 },
	};
	EXPECT_EQ(Timeline(ReadSong(*song)), expected);
}

// A track whose data stops inside an event (no end-of-track event) sends nothing of that event:
// not a system-exclusive message without its length or its whole length, not a data byte that
// would reuse the running status, not a note whose duration is missing. A whole event at the very
// end still plays. Each row: the file and every event sent.
TEST(HMISong, TrackCutInsideAnEventSendsNothingOfIt)
{
	struct Case { const char *what; std::string file; std::vector<MidiEvent> events; };
	auto hmi = [](std::initializer_list<int> b) { return Hmi({ { Bytes({ 0, 0xC0, 5 }) + Bytes(b), { 0xA000 } } }); };
	auto hmp = [](std::initializer_list<int> b) { return Hmp({ Bytes({ 0x80, 0xC0, 5 }) + Bytes(b) }); };
	const MidiEvent program = Short(0, 0xC0, 5);
	const Case cases[] = {
		{ "system exclusive", hmi({ 0, 0xF0 }), { program } },
		{ "system exclusive continued", hmi({ 0, 0xF7 }), { program } },
		{ "system exclusive cut in its length", hmi({ 0, 0xF0, 0x80 }), { program } },
		{ "running status", hmi({ 0, 6 }), { program } },
		{ "common message", hmi({ 4, 0xF8 }), { program } },
		{ "note without its duration", hmi({ 0, 0x90, 60, 100 }), { program } },
		{ "note cut in its duration", hmi({ 0, 0x90, 60, 100, 0x81 }), { program } },
		{ "whole note", hmi({ 0, 0x90, 60, 100, 3 }), { program, Short(0, 0x90, 60, 100), Short(3, 0x90, 60) } },
		{ "HMP system exclusive", hmp({ 0x80, 0xF0 }), { program } },
		{ "HMP system exclusive cut in its length", hmp({ 0x80, 0xF0, 0x00 }), { program } },
		{ "HMP whole system exclusive", hmp({ 0x80, 0xF0, 0x81, 0x7E }), { program, Long(0, { 0xF0, 0x7E }) } },
	};
	for (const Case &c : cases)
	{
		auto song = Load(c.file);
		ASSERT_TRUE(song->IsValid()) << c.what;
		EXPECT_EQ(ReadSong(*song), c.events) << c.what;
		EXPECT_TRUE(song->CheckDone()) << c.what;
	}
}

// A system-exclusive message that does not fit in the rest of a block waits for the next one; the
// time before it stays in the first, so it and everything after it keep their ticks.
TEST(HMISong, SystemExclusiveForTheNextBlockKeepsItsTime)
{
	std::string events;
	for (int i = 0; i < 100; ++i) events += Bytes({ 0, 0xC0, 1 });
	events += Bytes({ 50, 0xF0 }) + VarLen(400) + std::string(399, '\x11') + Bytes({ 0xF7 });
	events += Bytes({ 10, 0xC0, 2 }) + EndOfTrack;
	auto song = Load(Hmi({ { events, { 0xA000 } } }));
	std::vector<MidiEvent> got = ReadSong(*song);
	EXPECT_EQ(LongMessageTicks(got), std::vector<uint32_t>{ 50 });
	std::vector<TimedMessage> timeline = Timeline(got);
	ASSERT_FALSE(timeline.empty());
	EXPECT_EQ(timeline.back(), (TimedMessage{ 60, 0x0002C0 }));
}
