// XMI songs: the IFF walk over forms and catalogues, events with note durations and delay runs,
// nested loops, subsongs, and damaged or deeply nested chunks.
#include <gtest/gtest.h>

#include "i_musicinterns.h"
#include "support/midirecorder.h"

using namespace testsupport;

static std::string Chunk(const char *id, const std::string &data)
{
	std::string s = id;
	PutBE32(s, uint32_t(data.size()));
	s += data;
	if (data.size() & 1) s += '\0';
	return s;
}

// One XMID form with its events (and a timbre chunk of odd length before them).
static std::string XmidForm(const std::string &events)
{
	return Chunk("FORM", "XMID" + Chunk("TIMB", Bytes({ 1, 0, 5 })) + Chunk("EVNT", events));
}

// The usual file: a FORM XDIR with the song count, then a CAT of XMID forms.
static std::string Xmi(const std::vector<std::string> &songs)
{
	std::string forms;
	for (const std::string &e : songs) forms += XmidForm(e);
	return Chunk("FORM", "XDIR" + Chunk("INFO", Bytes({ int(songs.size()), 0 }))) + Chunk("CAT ", "XMID" + forms);
}

static std::unique_ptr<XMISong> Load(const std::string &file)
{
	std::unique_ptr<FileReader> r(ReaderFor(file));
	return std::unique_ptr<XMISong>(new XMISong(*r, MIDIDEV_DEFAULT, ""));
}

static const std::string EndOfTrack = Bytes({ 0xFF, 0x2F, 0 });

TEST(XMISong, EventsBecomeMidiEvents)
{
	std::string events = Bytes({
		0x90, 60, 100, 20,			// note with a duration of 20
		0x7F, 0x7F, 0x10,			// delay 270
		0xB0, 7, 90,
		0xB0, 114, 2,				// becomes bank select
		0xB0, 110, 1,				// dropped
		0xFF, 0x51, 3, 0, 0, 1,		// tempo: no effect
		5,
		0xC0, 4,
	}) + EndOfTrack;
	auto song = Load(Xmi({ events }));
	ASSERT_TRUE(song->IsValid());
	EXPECT_EQ(song->GetDivision(), 60);
	EXPECT_EQ(song->GetStartTempo(), 500000);
	std::vector<TimedMessage> expected = {
		{ 0, 0x643C90 }, { 20, 0x003C90 }, { 270, 0x5A07B0 }, { 270, 0x0200B0 }, { 275, 0x0004C0 },
	};
	EXPECT_EQ(Timeline(ReadSong(*song)), expected);
	EXPECT_EQ(song->GetTempo(), 500000);
}

TEST(XMISong, CatalogueHoldsSubsongs)
{
	auto song = Load(Xmi({ Bytes({ 0xC0, 1 }) + EndOfTrack, Bytes({ 0xC0, 2 }) + EndOfTrack,
		Bytes({ 0xC0, 3 }) + EndOfTrack }));
	ASSERT_TRUE(song->IsValid());
	EXPECT_EQ(song->GetSongCount(), 3);
	EXPECT_TRUE(song->SetMIDISubsong(2));
	std::vector<TimedMessage> expected = { { 0, 0x0003C0 } };
	EXPECT_EQ(Timeline(ReadSong(*song)), expected);
	EXPECT_FALSE(song->SetMIDISubsong(3));
	EXPECT_FALSE(song->SetMIDISubsong(-1));
	EXPECT_EQ(Timeline(ReadSong(*song)), expected);
}

TEST(XMISong, PlainFormIsOneSong)
{
	auto song = Load(XmidForm(Bytes({ 0xC0, 7 }) + EndOfTrack) + std::string(20, '\0'));
	ASSERT_TRUE(song->IsValid());
	EXPECT_EQ(song->GetSongCount(), 1);
}

static std::string LoopSong(int count, int endvalue = 127)
{
	return Bytes({ 0xB0, 116, count, 0x90, 60, 1, 0, 10, 0xB0, 117, endvalue, 0x90, 61, 1, 0 }) + EndOfTrack;
}

// Each row: the loop start value, the loop end value, and how often the body plays.
TEST(XMISong, LoopsRepeatTheirBody)
{
	struct Case { int count; int endvalue; size_t plays; };
	const Case cases[] = { { 3, 127, 3 }, { 1, 127, 1 }, { 3, 40, 1 }, { 0, 127, 1 } };
	for (const Case &c : cases)
	{
		auto song = Load(Xmi({ LoopSong(c.count, c.endvalue) }));
		std::vector<TimedMessage> got = Timeline(ReadSong(*song, false));
		size_t plays = 0, after = 0;
		for (const TimedMessage &m : got)
		{
			if (m.message == 0x013C90) plays++;
			if (m.message == 0x013D90) after++;
		}
		EXPECT_EQ(plays, c.plays) << c.count << " " << c.endvalue;
		EXPECT_EQ(after, 1u) << "the song goes on after the loop";
	}
}

TEST(XMISong, EndlessLoopRepeatsWhileTheSongLoops)
{
	auto song = Load(Xmi({ LoopSong(0) }));
	std::vector<TimedMessage> got = Timeline(ReadSong(*song, true, 7, 30));
	size_t plays = 0;
	for (const TimedMessage &m : got) if (m.message == 0x013C90) plays++;
	EXPECT_GT(plays, 5u);
	EXPECT_FALSE(song->CheckDone());
}

TEST(XMISong, FifthNestedLoopIsOnlyClosed)
{
	std::string events;
	for (int i = 0; i < 5; ++i) events += Bytes({ 0xB0, 116, 2 });
	events += Bytes({ 0x90, 60, 1, 0, 1 });
	for (int i = 0; i < 5; ++i) events += Bytes({ 0xB0, 117, 127 });
	events += EndOfTrack;
	auto song = Load(Xmi({ events }));
	std::vector<TimedMessage> got = Timeline(ReadSong(*song, false, 7, 50));
	// Four recorded loops of two plays each: 16 plays of the body.
	size_t plays = 0;
	for (const TimedMessage &m : got) if (m.message == 0x013C90) plays++;
	EXPECT_EQ(plays, 16u);
}

TEST(XMISong, LoopWithoutTimeDoesNotHang)
{
	std::string events = Bytes({ 0xB0, 116, 0, 0xB0, 117, 127 }) + EndOfTrack;
	auto song = Load(Xmi({ events }));
	EXPECT_TRUE(ReadSong(*song, true, 7, 3).empty());
}

// Each row: what is damaged and the file; none may make a valid song or be read outside the data.
TEST(XMISong, DamagedFilesAreRefusedOrBounded)
{
	std::string song = Bytes({ 0xC0, 1 }) + EndOfTrack;
	std::string good = Xmi({ song });
	std::string negative = good;
	negative[4] = char(0x80);	// the first chunk's length is negative
	std::string longevents = XmidForm(song);
	longevents[4 + 4 + 4 + 4 + 12 + 4 + 3] = 0x7F;	// the EVNT length runs far past the file
	std::string deep = XmidForm(song);
	for (int i = 0; i < 40; ++i) deep = Chunk("CAT ", "XMID" + deep);
	struct Case { const char *what; std::string file; bool valid; };
	const Case cases[] = {
		{ "good", good, true },
		{ "negative chunk length", negative, false },
		{ "no XMID form", Chunk("FORM", "XDIR" + std::string(30, '\0')), false },
		{ "events past the end", longevents, true },
		{ "catalogues nested 40 deep", deep, false },
		{ "empty", std::string(), false },
	};
	for (const Case &c : cases)
	{
		auto s = Load(c.file);
		EXPECT_EQ(s->IsValid(), c.valid) << c.what;
		if (s->IsValid())
		{
			ReadSong(*s, false, 7, 20);
		}
	}
}

// Events that stop at the end of the events chunk send nothing of themselves: a system-exclusive
// message without its length or its whole length, a common message, a note whose duration is
// missing. A whole event at the very end still plays. Each row: the events and every event sent.
TEST(XMISong, EventCutAtTheEndSendsNothingOfIt)
{
	struct Case { const char *what; std::string events; std::vector<MidiEvent> sent; };
	const MidiEvent program = Short(0, 0xC0, 5);
	const Case cases[] = {
		{ "system exclusive", Bytes({ 0xC0, 5, 0xF0 }), { program } },
		{ "system exclusive continued", Bytes({ 0xC0, 5, 0xF7 }), { program } },
		{ "system exclusive cut in its length", Bytes({ 0xC0, 5, 0xF0, 0x80 }), { program } },
		{ "common message", Bytes({ 0xC0, 5, 4, 0xF8 }), { program } },
		{ "note without its duration", Bytes({ 0xC0, 5, 0x90, 60, 100 }), { program } },
		{ "note cut in its duration", Bytes({ 0xC0, 5, 0x90, 60, 100, 0x81 }), { program } },
		{ "whole note", Bytes({ 0xC0, 5, 0x90, 60, 100, 3 }), { program, Short(0, 0x90, 60, 100), Short(3, 0x90, 60) } },
		{ "whole system exclusive", Bytes({ 0xC0, 5, 0xF0, 1, 0x7E }), { program, Long(0, { 0xF0, 0x7E }) } },
	};
	for (const Case &c : cases)
	{
		auto song = Load(Xmi({ c.events }));
		ASSERT_TRUE(song->IsValid()) << c.what;
		EXPECT_EQ(ReadSong(*song), c.sent) << c.what;
		EXPECT_TRUE(song->CheckDone()) << c.what;
	}
}

// A system-exclusive message that does not fit in the rest of a block waits for the next one; the
// time before it stays in the first, so it and everything after it keep their ticks.
TEST(XMISong, SystemExclusiveForTheNextBlockKeepsItsTime)
{
	std::string events;
	for (int i = 0; i < 100; ++i) events += Bytes({ 0xC0, 1 });
	events += Bytes({ 50, 0xF0 }) + VarLen(400) + std::string(399, '\x11') + Bytes({ 0xF7 });
	events += Bytes({ 10, 0xC0, 2 }) + EndOfTrack;
	auto song = Load(Xmi({ events }));
	std::vector<MidiEvent> got = ReadSong(*song);
	EXPECT_EQ(LongMessageTicks(got), std::vector<uint32_t>{ 50 });
	std::vector<TimedMessage> timeline = Timeline(got);
	ASSERT_FALSE(timeline.empty());
	EXPECT_EQ(timeline.back(), (TimedMessage{ 60, 0x0002C0 }));
}
