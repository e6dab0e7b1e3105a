// Standard MIDI File songs: events of one and several tracks, header checks, the extended
// controllers (designations, overrides, loops), system-exclusive messages and tempo changes.
#include <gtest/gtest.h>

#include "i_musicinterns.h"
#include "support/midirecorder.h"

using namespace testsupport;

static std::string Smf(int format, int division, const std::vector<std::string> &tracks, int count = -1)
{
	std::string s = "MThd";
	PutBE32(s, 6);
	PutBE16(s, format);
	PutBE16(s, count >= 0 ? count : int(tracks.size()));
	PutBE16(s, division);
	for (const std::string &t : tracks)
	{
		s += "MTrk";
		PutBE32(s, uint32_t(t.size()));
		s += t;
	}
	return s;
}

static const std::string EndOfTrack = Bytes({ 0, 0xFF, 0x2F, 0 });

static std::unique_ptr<MIDISong2> Load(const std::string &file, EMidiDevice dev = MIDIDEV_DEFAULT)
{
	std::unique_ptr<FileReader> r(ReaderFor(file));
	return std::unique_ptr<MIDISong2>(new MIDISong2(*r, dev, ""));
}

TEST(MIDISong, TrackBecomesMidiEvents)
{
	std::string track = Bytes({
		0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20,	// tempo at the start: the song's start tempo
		0, 0x90, 60, 100,
		10, 62, 101,						// running status
		0, 0xB0, 7, 90,						// volume
		5, 0xF0, 3, 0x43, 0x10, 0xF7,		// system exclusive
		0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40,	// a later tempo change
		20, 0xFF, 0x01, 2, 'h', 'i',		// a text event is skipped
		0, 0x80, 60, 0,
	}) + EndOfTrack;
	auto song = Load(Smf(0, 96, { track }));
	ASSERT_TRUE(song->IsValid());
	std::vector<MidiEvent> expected = {
		Short(0, 0x90, 60, 100),
		Short(10, 0x90, 62, 101),
		Short(0, 0xB0, 7, 90),
		Long(5, { 0xF0, 0x43, 0x10, 0xF7 }),
		Tempo(0, 1000000),
		// The skipped text event keeps its time: 20 ticks at the new tempo outlast a block
		// (9.6 ticks), so the pause is waited out block by block.
		Nop(9),
		Nop(9),
		Nop(2),
		Short(0, 0x80, 60, 0),
	};
	EXPECT_EQ(ReadSong(*song), expected);
	EXPECT_EQ(song->GetStartTempo(), 500000);
}

// A song whose one note is held for seconds: no block holds more than its own time, so the
// song's end is read only when its last note is due, and the streamer plays the note through.
TEST(MIDISong, APauseLongerThanABlockSpansBlocks)
{
	// Eight beats of 0.5 s at 96 ticks a beat.
	auto song = Load(Smf(0, 96, { Bytes({ 0, 0x90, 60, 100 }) + VarLen(8 * 96) + Bytes({ 0x80, 60, 0 }) + EndOfTrack }));
	ASSERT_TRUE(song->IsValid());
	std::vector<MidiEvent> events = ReadSong(*song);
	ASSERT_GE(events.size(), 3u);
	uint32_t total = 0;
	size_t nops = 0;
	for (size_t i = 1; i < events.size(); ++i)
	{
		total += events[i].delta;
		nops += events[i].type == MIDIEV_NOP;
	}
	EXPECT_EQ(total, 8u * 96) << "the pause keeps its length";
	EXPECT_EQ(nops, events.size() - 2) << "only the note on and the note off are messages";
	// 100 ms a block is 19.2 ticks: the pause is 40 blocks of 19 ticks, and the note off comes
	// 8 ticks into the next.
	EXPECT_EQ(events.size(), 2u + 40u);
	EXPECT_EQ(events.back(), Short(8, 0x80, 60, 0));
}

// A walk through the whole song (the precache at every start and the file export ask for ten
// minutes at a time) takes a pause whole: at the slowest tempo and one tick a beat, a pause of
// 2^28 - 1 ticks split into ten-minute pieces would take millions of calls.
TEST(MIDISong, AWalkThroughTheSongTakesPausesWhole)
{
	auto song = Load(Smf(0, 1, { Bytes({ 0, 0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF, 0, 0x90, 60, 1 }) + VarLen(0x0FFFFFFF)
		+ Bytes({ 0x80, 60, 0 }) + EndOfTrack }));
	ASSERT_TRUE(song->IsValid());
	song->DoRestart();
	static uint32_t block[BLOCK_WORDS];
	std::vector<MidiEvent> events;
	for (int calls = 0; calls < 4 && !song->CheckDone(); ++calls)
	{
		uint32_t *end = song->MakeEvents(block, block + (EVENTS_PER_BLOCK - 1) * 3, 600000000);
		std::vector<MidiEvent> got = DecodeEvents(block, end);
		events.insert(events.end(), got.begin(), got.end());
	}
	EXPECT_TRUE(song->CheckDone());
	std::vector<TimedMessage> expected = { { 0, 0x013C90 }, { 0x0FFFFFFF, 0x003C80 } };
	EXPECT_EQ(Timeline(events), expected);
}

TEST(MIDISong, FormatOneTracksMergeInTimeOrder)
{
	std::string t1 = Bytes({ 5, 0x90, 60, 1, 5, 0x90, 61, 1 }) + EndOfTrack;
	std::string t2 = Bytes({ 5, 0x91, 70, 2, 3, 0x91, 71, 2 }) + EndOfTrack;
	auto song = Load(Smf(1, 96, { t1, t2 }));
	std::vector<TimedMessage> expected = {
		{ 5, 0x013C90 }, { 5, 0x024691 },	// equal times: the earlier track first
		{ 8, 0x024791 }, { 10, 0x013D90 },
	};
	EXPECT_EQ(Timeline(ReadSong(*song)), expected);
}

// A later track's first delay counts from the end of the track before it, not from the song's start.
TEST(MIDISong, FormatTwoPlaysTracksOneAfterAnother)
{
	std::string t1 = Bytes({ 5, 0x90, 60, 1 }) + EndOfTrack;
	std::string t2 = Bytes({ 1, 0x91, 70, 2 }) + EndOfTrack;
	auto song = Load(Smf(2, 96, { t1, t2 }));
	std::vector<TimedMessage> expected = { { 5, 0x013C90 }, { 6, 0x024691 } };
	EXPECT_EQ(Timeline(ReadSong(*song)), expected);
}

TEST(MIDISong, FormatZeroReadsOneTrackWhateverTheCount)
{
	std::string t1 = Bytes({ 0, 0x90, 60, 1 }) + EndOfTrack;
	std::string t2 = Bytes({ 0, 0x91, 70, 2 }) + EndOfTrack;
	auto song = Load(Smf(0, 96, { t1, t2, t2 }, 3));
	std::vector<TimedMessage> expected = { { 0, 0x013C90 } };
	EXPECT_EQ(Timeline(ReadSong(*song)), expected);
}

// Each row: what is damaged and the file.
TEST(MIDISong, DamagedHeadersAreRefused)
{
	std::string good = Smf(0, 96, { Bytes({ 0, 0x90, 60, 1 }) + EndOfTrack });
	std::string len7 = good; len7[7] = 7;
	std::string fmt3 = good; fmt3[9] = 3;
	std::string fmthi = good; fmthi[8] = 1;
	std::string div0 = good; div0[12] = 0; div0[13] = 0;
	struct Case { const char *what; std::string file; bool valid; };
	const Case cases[] = {
		{ "good", good, true },
		{ "header length 7", len7, false },
		{ "format 3", fmt3, false },
		{ "format high byte", fmthi, false },
		{ "division 0", div0, false },
		{ "cut header", good.substr(0, 13), false },
		{ "no track chunk", good.substr(0, 14), false },
		{ "65535 tracks claimed, one there", Smf(1, 96, { Bytes({ 0, 0x90, 60, 1 }) + EndOfTrack }, 65535), true },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Load(c.file)->IsValid(), c.valid) << c.what;
	}
}

TEST(MIDISong, TrackRunningPastTheFileIsCut)
{
	std::string file = Smf(0, 96, { Bytes({ 0, 0x90, 60, 1, 4, 0x90, 61, 1, 4, 0x90 }) });
	file[18] = 0x10;	// the chunk claims far more than the file holds
	auto song = Load(file);
	ASSERT_TRUE(song->IsValid());
	std::vector<TimedMessage> expected = { { 0, 0x013C90 }, { 4, 0x013D90 } };
	EXPECT_EQ(Timeline(ReadSong(*song)), expected);
	EXPECT_TRUE(song->CheckDone());
}

// Each row: the device technology and whether a track designated for device 4 (FM) plays.
TEST(MIDISong, DesignatedTracksPlayOnTheirDevicesOnly)
{
	std::string designated = Bytes({ 0, 0xB0, 110, 4, 0, 0x90, 60, 1 }) + EndOfTrack;
	std::string plain = Bytes({ 0, 0x91, 61, 1 }) + EndOfTrack;
	struct Case { int tech; bool plays; };
	const Case cases[] = { { 4, true }, { 1, false }, { 7, false } };
	for (const Case &c : cases)
	{
		auto song = Load(Smf(1, 96, { designated, plain }));
		std::vector<TimedMessage> got = Timeline(ReadSong(*song, false, c.tech));
		std::vector<TimedMessage> expected;
		if (c.plays) expected.push_back({ 0, 0x013C90 });
		expected.push_back({ 0, 0x013D91 });
		EXPECT_EQ(got, expected) << "technology " << c.tech;
	}
}

TEST(MIDISong, DesignationAfterTheFirstBeatPasses)
{
	std::string track = Bytes({ 0x60, 0xB0, 110, 4 }) + EndOfTrack;	// at tick 96 = the division
	auto song = Load(Smf(0, 96, { track }));
	std::vector<TimedMessage> expected = { { 96, 0x046EB0 } };
	EXPECT_EQ(Timeline(ReadSong(*song)), expected);
}

TEST(MIDISong, ExtendedProgramAndVolumeOverrideTheOrdinaryOnes)
{
	std::string track = Bytes({
		0, 0xB0, 112, 5,	// extended program: becomes a program change
		0, 0xB0, 113, 80,	// extended volume: becomes controller 7
		0, 0xC0, 9,			// dropped
		0, 0xB0, 7, 10,		// dropped
		0, 0x90, 60, 1,
	}) + EndOfTrack;
	auto song = Load(Smf(0, 96, { track }));
	std::vector<TimedMessage> expected = { { 0, 0x0005C0 }, { 0, 0x5007B0 }, { 0, 0x013C90 } };
	EXPECT_EQ(Timeline(ReadSong(*song)), expected);
}

static std::string LoopTrack(int count)
{
	return Bytes({ 0, 0xB0, 116, count, 10, 0x90, 60, 1, 0, 0xB0, 117, 127, 0, 0x90, 61, 1 }) + EndOfTrack;
}

TEST(MIDISong, LoopCountOneMeansTwoPlays)
{
	auto song = Load(Smf(0, 96, { LoopTrack(1) }));
	std::vector<TimedMessage> expected = { { 10, 0x013C90 }, { 20, 0x013C90 }, { 20, 0x013D90 } };
	EXPECT_EQ(Timeline(ReadSong(*song)), expected);
}

TEST(MIDISong, EndlessLoopEndsTheTrackWhenTheSongDoesNotLoop)
{
	auto song = Load(Smf(0, 96, { LoopTrack(0) }));
	std::vector<TimedMessage> expected = { { 10, 0x013C90 } };
	EXPECT_EQ(Timeline(ReadSong(*song, false)), expected);

	auto looping = Load(Smf(0, 96, { LoopTrack(0) }));
	std::vector<TimedMessage> got = Timeline(ReadSong(*looping, true, 7, 50));
	ASSERT_GE(got.size(), 5u);
	for (size_t i = 0; i < got.size(); ++i)
	{
		EXPECT_EQ(got[i], (TimedMessage{ uint32_t(10 * (i + 1)), 0x013C90 }));
	}
	EXPECT_FALSE(looping->CheckDone());
}

TEST(MIDISong, LoopWithoutTimeDoesNotHang)
{
	// An endless loop with nothing in it: every refill must still return.
	std::string track = Bytes({ 0, 0xB0, 116, 0, 0, 0xB0, 117, 127 }) + EndOfTrack;
	auto song = Load(Smf(0, 96, { track }));
	std::vector<MidiEvent> events = ReadSong(*song, true, 7, 3);
	EXPECT_TRUE(events.empty());
}

// Each row: the device the song was created for and whether its system-exclusive message stays.
TEST(MIDISong, SystemExclusiveIsSkippedForTheSoundSystemDevice)
{
	std::string track = Bytes({ 0, 0xF0, 3, 0x43, 0x10, 0xF7, 0, 0x90, 60, 1 }) + EndOfTrack;
	struct Case { EMidiDevice dev; bool kept; };
	const Case cases[] = { { MIDIDEV_DEFAULT, true }, { MIDIDEV_SOUNDSYS, false }, { MIDIDEV_OPL, true } };
	for (const Case &c : cases)
	{
		auto song = Load(Smf(0, 96, { track }), c.dev);
		std::vector<MidiEvent> events = ReadSong(*song);
		ASSERT_EQ(events.size(), c.kept ? 2u : 1u) << "device " << c.dev;
		EXPECT_EQ(events.back(), Short(0, 0x90, 60, 1));
	}
}

TEST(MIDISong, SystemExclusiveLongerThanABlockIsSkipped)
{
	// 1515 bytes fit under the old limit of 1524 but in no block; the song must go on.
	std::string sysex(1515, 0x11);
	sysex.back() = char(0xF7);
	std::string track = Bytes({ 0, 0xF0 }) + VarLen(uint32_t(sysex.size())) + sysex +
		Bytes({ 0, 0xF0, 3, 0x43, 0x10, 0xF7, 0, 0x90, 60, 1 }) + EndOfTrack;
	auto song = Load(Smf(0, 96, { track }));
	std::vector<MidiEvent> events = ReadSong(*song, false, 7, 10);
	std::vector<MidiEvent> expected = { Long(0, { 0xF0, 0x43, 0x10, 0xF7 }), Short(0, 0x90, 60, 1) };
	EXPECT_EQ(events, expected);
	EXPECT_TRUE(song->CheckDone());
}

TEST(MIDISong, SystemExclusiveThatFitsALaterBlockWaitsForIt)
{
	// A message of 1400 bytes after 100 notes: it does not fit the rest of the first block.
	std::string track;
	for (int i = 0; i < 100; ++i) track += Bytes({ 0, 0x90, 60, 1 });
	std::string sysex(1400, 0x22);
	track += Bytes({ 0, 0xF7 }) + VarLen(uint32_t(sysex.size())) + sysex + EndOfTrack;
	auto song = Load(Smf(0, 96, { track }));
	std::vector<MidiEvent> events = ReadSong(*song, false, 7, 10);
	ASSERT_EQ(events.size(), 101u);
	EXPECT_EQ(events.back().type, uint32_t(MIDIEV_LONG));
	EXPECT_EQ(events.back().bytes.size(), 1400u);
}

// A message that does not fit the rest of a block waits for the next one; the time before it stays
// in the first, so it and everything after it keep their ticks.
TEST(MIDISong, SystemExclusiveForTheNextBlockKeepsItsTime)
{
	std::string track;
	for (int i = 0; i < 100; ++i) track += Bytes({ 0, 0xC0, 1 });
	track += Bytes({ 5, 0xF0 }) + VarLen(1400) + std::string(1399, '\x11') + Bytes({ 0xF7 });
	track += Bytes({ 10, 0xC0, 2 }) + EndOfTrack;
	auto song = Load(Smf(0, 96, { track }));
	std::vector<MidiEvent> got = ReadSong(*song);
	EXPECT_EQ(LongMessageTicks(got), std::vector<uint32_t>{ 5 });
	std::vector<TimedMessage> timeline = Timeline(got);
	ASSERT_FALSE(timeline.empty());
	EXPECT_EQ(timeline.back(), (TimedMessage{ 15, 0x0002C0 }));
}

TEST(MIDISong, TempoOfZeroIsIgnored)
{
	std::string track = Bytes({
		0, 0xFF, 0x51, 3, 0, 0, 0,			// at the start
		0, 0x90, 60, 1,
		10, 0xFF, 0x51, 3, 0, 0, 0,			// later
		0, 0x90, 61, 1,
	}) + EndOfTrack;
	auto song = Load(Smf(0, 96, { track }));
	std::vector<MidiEvent> expected = { Short(0, 0x90, 60, 1), Nop(10), Short(0, 0x90, 61, 1) };
	EXPECT_EQ(ReadSong(*song), expected);
	EXPECT_EQ(song->GetStartTempo(), 500000);
	EXPECT_EQ(song->GetTempo(), 500000);
}

// A track that stops without its end-of-track event plays to the end of its data. Each row: the
// track and the notes heard.
TEST(MIDISong, ATrackWithoutItsEndPlaysToTheEndOfTheData)
{
	struct Case { const char *what; std::string track; std::vector<TimedMessage> notes; };
	const Case cases[] = {
		{ "one note", Bytes({ 0, 0x90, 60, 1 }), { { 0, 0x013C90 } } },
		{ "a tempo, then a note", Bytes({ 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0x90, 60, 1 }), { { 0, 0x013C90 } } },
		{ "two notes", Bytes({ 0, 0x90, 60, 1, 8, 0x90, 61, 1 }), { { 0, 0x013C90 }, { 8, 0x013D90 } } },
	};
	for (const Case &c : cases)
	{
		auto song = Load(Smf(0, 96, { c.track }));
		ASSERT_TRUE(song->IsValid()) << c.what;
		EXPECT_EQ(Timeline(ReadSong(*song)), c.notes) << c.what;
	}
}

// In a format-2 file each track is a song of its own: its opening tempo applies when it starts,
// and the restart sets only the first track's.
TEST(MIDISong, FormatTwoTracksKeepTheirOwnOpeningTempo)
{
	std::string t1 = Bytes({ 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0x90, 60, 1 }) + EndOfTrack;
	std::string t2 = Bytes({ 0, 0xFF, 0x51, 3, 0x03, 0xD0, 0x90, 1, 0x91, 70, 2 }) + EndOfTrack;
	auto song = Load(Smf(2, 96, { t1, t2 }));
	song->DoRestart();
	EXPECT_EQ(song->GetStartTempo(), 500000);
	std::vector<MidiEvent> events = ReadSong(*song);
	std::vector<uint32_t> tempos;
	for (const MidiEvent &e : events) if (e.type == MIDIEV_TEMPO) tempos.push_back(e.parm);
	EXPECT_EQ(tempos, std::vector<uint32_t>{ 250000 });
	EXPECT_EQ(song->GetStartTempo(), 500000);
}

// A track whose data stops right after an event's first byte (no end-of-track event) is cut
// there: a system-exclusive message without its length, or a data byte that would reuse the
// running status, sends nothing. Each row: the track and the events heard.
TEST(MIDISong, ATrackCutAfterAnEventsFirstByteSendsNothingOfIt)
{
	struct Case { const char *what; std::string track; std::vector<MidiEvent> events; };
	const Case cases[] = {
		{ "system exclusive", Bytes({ 0, 0x90, 60, 1, 0, 0xF0 }), { Short(0, 0x90, 60, 1) } },
		{ "system exclusive continued", Bytes({ 0, 0x90, 60, 1, 0, 0xF7 }), { Short(0, 0x90, 60, 1) } },
		{ "running status", Bytes({ 0, 0xC0, 5, 0, 6 }), { Short(0, 0xC0, 5) } },
		{ "system exclusive length cut off", Bytes({ 0, 0x90, 60, 1, 0, 0xF0, 0x80 }), { Short(0, 0x90, 60, 1) } },
		{ "status byte", Bytes({ 0, 0xC0, 5, 0, 0xC1 }), { Short(0, 0xC0, 5) } },
	};
	for (const Case &c : cases)
	{
		auto song = Load(Smf(0, 96, { c.track }));
		ASSERT_TRUE(song->IsValid()) << c.what;
		EXPECT_EQ(ReadSong(*song), c.events) << c.what;
		EXPECT_TRUE(song->CheckDone()) << c.what;
	}
}

// System common and real-time messages take their own number of data bytes and no running
// status; none reaches the device, and the events around them keep their places and times.
TEST(MIDISong, CommonMessagesTakeTheirDataBytesAndAreNotSent)
{
	std::string track = Bytes({
		0, 0x90, 60, 1,
		2, 0xF2, 0x10, 0x20,	// song position: two data bytes
		3, 0xF3, 0x05,			// song select: one
		4, 0xF8,				// timing clock: none
		5, 0x3D, 2,				// running status is still the note on's
	}) + EndOfTrack;
	auto song = Load(Smf(0, 96, { track }));
	std::vector<TimedMessage> expected = { { 0, 0x013C90 }, { 14, 0x023D90 } };
	EXPECT_EQ(Timeline(ReadSong(*song)), expected);
}
