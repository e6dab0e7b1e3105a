// MUS songs: the score turned into MIDI events, the header checks, the instrument list, and the
// conversion to a Standard MIDI File.
#include <gtest/gtest.h>

#include "i_musicinterns.h"
#include "support/midirecorder.h"

using namespace testsupport;

// A MUS file: header, instrument list (16-bit numbers) and score; prefix goes before the signature.
static std::string MusFile(const std::string &score, int primary = 4, std::vector<int> instruments = {},
	const std::string &prefix = "", int scorelen = -1)
{
	std::string s = prefix + "MUS\x1A";
	PutLE16(s, scorelen >= 0 ? scorelen : int(score.size()));
	PutLE16(s, 16 + 2 * int(instruments.size()));
	PutLE16(s, primary);
	PutLE16(s, 0);
	PutLE16(s, int(instruments.size()));
	PutLE16(s, 0);
	for (int i : instruments) PutLE16(s, i);
	s += score;
	while (s.size() < 32 + prefix.size()) s += char(0x60);	// score-end padding
	return s;
}

static std::unique_ptr<MUSSong2> Load(const std::string &file)
{
	std::unique_ptr<FileReader> r(ReaderFor(file));
	return std::unique_ptr<MUSSong2>(new MUSSong2(*r, MIDIDEV_DEFAULT, ""));
}

TEST(MUSSong, ScoreBecomesMidiEvents)
{
	std::string score = Bytes({
		0x90, 0x80 | 60, 127, 10,	// play note ch0 with velocity, then 10 ticks
		0x00, 60,					// release note ch0
		0x1F, 35,					// play note on MUS ch15: percussion, previous velocity (100)
		0x29, 128,					// pitch wheel on MUS ch9 (MIDI ch10): centre
		0x31, 12,					// system event 12 on ch1: mono mode with the channel count
		0x42, 3, 200,				// volume 200 on ch2, clamped to 127
		0x42, 0, 30,				// controller 0: program change
		0x40 | 0x80 | 2, 4, 64, 0x81, 0x00,	// pan, then a delay of 128
		0x80, 61, 5,				// release with a delay of 5
		0x60,						// score end
	});
	auto song = Load(MusFile(score, 6));
	ASSERT_TRUE(song->IsValid());
	std::vector<MidiEvent> expected = {
		Short(0, 0x90, 60, 127),
		Short(10, 0x90, 60, 0),
		Short(0, 0x99, 35, 100),
		Short(0, 0xEA, 0, 64),
		Short(0, 0xB1, 126, 6),
		Short(0, 0xB2, 7, 127),
		Short(0, 0xC2, 30, 0),
		Short(0, 0xB2, 10, 64),
		// 128 ticks outlast a block's 0.1 s (14 ticks): the block ends with the 4 ticks it has
		// left, eight blocks wait 14 ticks each, and the release comes 12 ticks into the next.
		Nop(4),
		Nop(14), Nop(14), Nop(14), Nop(14), Nop(14), Nop(14), Nop(14), Nop(14),
		Short(12, 0x90, 61, 0),
		Nop(2),		// the release's delay of 5, split at the block's end
		Nop(3),
	};
	EXPECT_EQ(ReadSong(*song), expected);
}

// A note held for eight seconds (1120 ticks of 1/140 s), with and without a score-end event after
// the pause: no block holds more than its own 0.1 s, so the song is not done while its last pause
// still plays.
TEST(MUSSong, APauseLongerThanABlockSpansBlocks)
{
	struct Case { const char *what; std::string score; size_t events; };
	const Case cases[] = {
		{ "released, then the score ends", Bytes({ 0x90, 60, 0x88, 0x60, 0x00, 60, 0x60 }), 81 },
		{ "the score ends in the pause", Bytes({ 0x90, 60, 0x88, 0x60 }), 81 },
	};
	for (const Case &c : cases)
	{
		auto song = Load(MusFile(c.score, 4, {}, "", int(c.score.size())));
		ASSERT_TRUE(song->IsValid()) << c.what;
		song->DoRestart();
		uint32_t total = 0;
		size_t count = 0, blocks = 0;
		static uint32_t block[BLOCK_WORDS];
		while (!song->CheckDone() && blocks < 1000)
		{
			uint32_t *end = song->MakeEvents(block, block + (EVENTS_PER_BLOCK - 1) * 3, BLOCK_TIME);
			uint32_t length = 0;
			for (const MidiEvent &e : DecodeEvents(block, end))
			{
				length += e.delta;
				count += 1;
				EXPECT_TRUE(e.type == MIDIEV_NOP || (e.type == MIDIEV_SHORT && (e.parm & 0xFF) == 0x90)) << c.what;
			}
			EXPECT_LE(length, 14u) << c.what << ", block " << blocks;
			total += length;
			blocks += 1;
		}
		EXPECT_EQ(total, 1120u) << c.what << ": the pause keeps its length";
		EXPECT_EQ(count, c.events) << c.what;
	}
}

// A walk through the whole song (the file export asks for ten minutes at a time) takes a pause
// whole, however long: split into pieces of minutes, a score of pauses of days would cost it
// billions of calls.
TEST(MUSSong, AWalkThroughTheSongTakesPausesWhole)
{
	// A note held for 2^28 - 1 ticks (22 days), then released.
	std::string score = Bytes({ 0x90, 60, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 60, 0x60 });
	auto song = Load(MusFile(score));
	song->DoRestart();
	static uint32_t block[BLOCK_WORDS];
	uint32_t *end = song->MakeEvents(block, block + (EVENTS_PER_BLOCK - 1) * 3, 600000000);
	std::vector<MidiEvent> expected = { Short(0, 0x90, 60, 100), Nop(0x0FFFFFFF) };
	EXPECT_EQ(DecodeEvents(block, end), expected);
	end = song->MakeEvents(block, block + (EVENTS_PER_BLOCK - 1) * 3, 600000000);
	expected = { Short(0, 0x90, 60, 0) };
	EXPECT_EQ(DecodeEvents(block, end), expected);
	EXPECT_TRUE(song->CheckDone());
}

// Played through the streamer, the held note sounds for its whole pause before the song stops,
// whether or not an event follows the pause; the streamer stops a song once its end is read, with
// the last block (14 ticks) still queued.
TEST(MUSSong, SongEndingInALongPausePlaysItThrough)
{
	for (const std::string &score : { Bytes({ 0x90, 60, 0x88, 0x60, 0x60 }), Bytes({ 0x90, 60, 0x88, 0x60 }) })
	{
		auto song = Load(MusFile(score, 4, {}, "", int(score.size())));
		RecordingMIDIDevice *dev = new RecordingMIDIDevice;
		song->PlayOnDevice(dev, false, 0);
		uint32_t played = 0;
		size_t finished = 0;
		while (song->IsPlaying() && finished < 1000)
		{
			for (const MidiEvent &e : dev->Blocks[finished]) played += e.delta;
			finished += 1;
			dev->FinishBlock();
		}
		EXPECT_GE(played, 1120u - 14u) << score.size() << " score bytes";
	}
}

TEST(MUSSong, HeaderOffsetsCountFromTheSignature)
{
	std::string score = Bytes({ 0x10, 60, 0x60 });
	auto song = Load(MusFile(score, 4, {}, "junk"));
	ASSERT_TRUE(song->IsValid());
	std::vector<MidiEvent> expected = { Short(0, 0x90, 60, 100) };
	EXPECT_EQ(ReadSong(*song), expected);
}

// Each row: the file and whether it makes a valid song.
TEST(MUSSong, HeaderChecks)
{
	std::string shortfile = MusFile(Bytes({ 0x60 })).substr(0, 31);
	struct Case { const char *what; std::string file; bool valid; };
	const Case cases[] = {
		{ "15 primary channels", MusFile(Bytes({ 0x60 }), 15), true },
		{ "16 primary channels", MusFile(Bytes({ 0x60 }), 16), false },
		{ "shorter than 32 bytes", shortfile, false },
		{ "no signature", std::string(40, 'x'), false },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Load(c.file)->IsValid(), c.valid) << c.what;
	}
}

TEST(MUSSong, ScoreCutByTheFileEndsWhereTheFileEnds)
{
	// The header claims 1000 score bytes; the file ends after seven notes and half an event.
	std::string score;
	for (int i = 0; i < 7; ++i) score += Bytes({ 0x10, 60 + i });
	score += Bytes({ 0x42, 3 });
	std::string file = MusFile(score, 4, {}, "", 1000);
	ASSERT_EQ(file.size(), 32u);
	auto song = Load(file);
	ASSERT_TRUE(song->IsValid());
	std::vector<MidiEvent> events = ReadSong(*song);
	ASSERT_EQ(events.size(), 7u);
	EXPECT_EQ(events[6], Short(0, 0x90, 66, 100));
	EXPECT_TRUE(song->CheckDone());
}

TEST(MUSSong, TruncatedEventEndsTheSong)
{
	struct Case { const char *what; std::string score; };
	const Case cases[] = {
		{ "a change-controller event missing its value byte", Bytes({ 0x10, 60, 0x42, 3 }) },
		// Not a pause of 8 x 128 ticks made up from the missing byte.
		{ "a pause missing its last byte", Bytes({ 0x90, 60, 0x88 }) },
	};
	for (const Case &c : cases)
	{
		std::string file = MusFile(c.score, 4, {}, "", int(c.score.size()));
		auto song = Load(file);
		ASSERT_TRUE(song->IsValid()) << c.what;
		std::vector<MidiEvent> expected = { Short(0, 0x90, 60, 100) };
		EXPECT_EQ(ReadSong(*song), expected) << c.what;
	}
}

TEST(MUSSong, InstrumentListIsPrecached)
{
	// 16-bit entries: program 5, percussion 135 (note 35); then a byte list that the reader
	// walks byte by byte: 200 with a count of 2 is skipped with its two bytes.
	// The song lasts long enough to keep playing while the test looks at the device.
	std::string file = MusFile(Bytes({ 0x90, 60, 100, 0x00, 60, 0x60 }), 4, { 5, 135, 200 | (2 << 8), 0x0101, 7 });
	// In bytes: 5 0, 135 0, then 200 with a count of 2 that skips "1 1", then 7 0: four entries.
	SetLE16(file, 12, 4);
	auto song = Load(file);
	RecordingMIDIDevice *dev = new RecordingMIDIDevice;
	song->PlayOnDevice(dev, false, 0);
	std::vector<uint16_t> expected = { 5, 35 + 16384, 7 };
	EXPECT_EQ(dev->Precached, expected);
}

TEST(MUSSong, ConvertsToStandardMidiFile)
{
	std::string score = Bytes({ 0x90, 0x80 | 60, 90, 0x81, 0x00, 0x00, 60, 0x60 });
	auto song = Load(MusFile(score));
	TArray<uint8_t> smf;
	song->CreateSMF(smf, 1);
	std::vector<uint8_t> bytes(&smf[0], &smf[0] + smf.Size());
	std::vector<uint8_t> head = { 'M','T','h','d', 0,0,0,6, 0,0, 0,1, 0,140, 'M','T','r','k' };
	ASSERT_GE(bytes.size(), 29u);
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 18), head);
	std::vector<uint8_t> tempo = { 0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40 };
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 22, bytes.begin() + 29), tempo);
	// A tempo event, the 32 stop messages, then the note on, the note off with running status
	// after 128 ticks, and the end of the track.
	std::vector<uint8_t> tail = { 0x81, 0x00, 60, 0, 0, 0xFF, 0x2F, 0 };
	EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 8, bytes.end()), tail);
	uint32_t len = (bytes[18] << 24) | (bytes[19] << 16) | (bytes[20] << 8) | bytes[21];
	EXPECT_EQ(len, bytes.size() - 22);
}

TEST(MUSSong, CaptureCopyOfAScoreStartPastTheEnd)
{
	std::string file = MusFile(Bytes({ 0x60 }));
	SetLE16(file, 6, 0xFFF0);	// the score would start far past the file
	auto song = Load(file);
	ASSERT_TRUE(song->IsValid());
	EXPECT_TRUE(ReadSong(*song).empty());
	std::unique_ptr<MusInfo> copy(song->GetOPLDumper("unused.dro"));
	ASSERT_NE(copy, nullptr);
	EXPECT_TRUE(ReadSong(*static_cast<MUSSong2 *>(copy.get())).empty());
}
