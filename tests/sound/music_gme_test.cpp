// Chip music through Game_Music_Emu: recognised by its first bytes, rendered into a stream of the
// sound output, faded out when it does not loop, and refused when the emulator rejects it.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <memory>

#include "music_streamsong.h"
#include "i_sound.h"
#include "files.h"
#include "support/consolecapture.h"
#include "support/genmidi.h"
#include "support/midirecorder.h"
#include "support/startedconsole.h"

using namespace testsupport;

// A Genesis register log: its header, then a square tone of the PSG at full volume for the given
// number of 1/60 s frames, then silence for as many.
static std::string GymSong(int frames)
{
	std::string s = "GYMX";
	s += std::string(32 * 5 + 256, '\0');	// song, game, publisher, emulator, dumper, comment
	PutLE32(s, 0);	// loop start: none
	PutLE32(s, 0);	// not packed
	// Tone 0: period 0x0FE, volume 0 (loudest).
	s += Bytes({ 3, 0x8E, 3, 0x0F, 3, 0x90 });
	s += std::string(size_t(frames), '\0');
	s += Bytes({ 3, 0x9F });
	s += std::string(size_t(frames), '\0');
	return s;
}

// Pulls a stream's callback as signed 16-bit samples; false once it reported its end.
static bool PullShorts(PulledStream *stream, std::vector<short> &out)
{
	std::vector<short> buf(size_t(stream->BufferBytes) / 2);
	bool more = stream->Callback(stream, buf.data(), stream->BufferBytes, stream->UserData);
	out.insert(out.end(), buf.begin(), buf.end());
	return more;
}

TEST(GMESong, RecognisedAndRenderedIntoAStream)
{
	std::string gym = GymSong(60);
	uint32_t id;
	memcpy(&id, gym.data(), 4);
	EXPECT_STREQ(GME_CheckFormat(id), "GYM");
	memcpy(&id, "MThd", 4);
	EXPECT_STREQ(GME_CheckFormat(id), "");

	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<MusInfo> song(I_RegisterSong(ReaderFor(gym), nullptr));
	ASSERT_NE(song, nullptr);
	ASSERT_NE(dynamic_cast<GMESong *>(song.get()), nullptr);
	ASSERT_NE(out.Last, nullptr);
	EXPECT_EQ(out.Last->Rate, 44100);
	EXPECT_EQ(out.Last->Flags, 0);		// signed 16-bit stereo
	EXPECT_EQ(out.Last->BufferBytes, 32768);

	song->Play(false, 0);
	EXPECT_TRUE(song->IsPlaying());
	EXPECT_TRUE(out.Last->Playing);
	std::vector<short> samples;
	ASSERT_TRUE(PullShorts(out.Last, samples));
	int peak = 0;
	for (short v : samples) peak = std::max(peak, abs(int(v)));
	EXPECT_GT(peak, 1000);
	EXPECT_NE(song->GetStats().IndexOf("System: \034K"), -1) << song->GetStats().GetChars();
	EXPECT_NE(song->GetStats().IndexOf("Track: \034K0\034-"), -1) << song->GetStats().GetChars();

	// The track playing again is no change of subsong.
	EXPECT_FALSE(song->SetSubsong(0));
}

// A song that does not loop ends: the callback zeroes the rest and reports the end. A looping one
// starts over and goes on.
TEST(GMESong, EndsUnlessLooping)
{
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	// The song lasts a second, about six fills of the stream; emulating the chip is slow, so the
	// looping one is followed for five times as long, far enough to have started over a few times.
	const int limit = 30;
	int ended = 0;
	for (bool looping : { false, true })
	{
		std::unique_ptr<MusInfo> song(I_RegisterSong(ReaderFor(GymSong(30)), nullptr));
		ASSERT_NE(song, nullptr);
		song->Play(looping, 0);
		std::vector<short> samples;
		int fills = 0;
		while (PullShorts(out.Last, samples) && ++fills < limit)
		{
		}
		if (looping)
		{
			EXPECT_EQ(fills, limit);
			// Past the point where the song ended without looping, its tone sounds again.
			int peak = 0;
			for (size_t i = samples.size() * size_t(ended + 1) / size_t(limit); i < samples.size(); ++i)
			{
				peak = std::max(peak, abs(int(samples[i])));
			}
			EXPECT_GT(peak, 1000);
		}
		else
		{
			EXPECT_LT(fills, limit);
			EXPECT_EQ(samples.back(), 0);
			ended = fills;
		}
	}
}

// Each row: the track's length, intro and loop in milliseconds and whether the file gave any;
// the fade-out point of a song that does not loop.
TEST(GMESong, FadesOutAtTheSongLength)
{
	struct Case { int length, intro, loop; bool info; int want; };
	const Case cases[] = {
		{ 0, 0, 0, false, 150000 },
		{ -1, -1, -1, true, 150000 },
		{ 61000, 5000, 20000, true, 61000 },
		{ -1, 5000, 20000, true, 45000 },
		{ 0, -1, 20000, true, 40000 },
		{ -1, 2000000000, 2000000000, true, 0x7FFFFFFF },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(GME_SongLength(c.length, c.intro, c.loop, c.info), c.want) << c.length << " " << c.intro << " " << c.loop;
	}
}

TEST(GMESong, RejectedDataIsNoSong)
{
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	// An NSF header cut short: the emulator refuses it and says why.
	std::string nsf = "NESM\x1A";
	nsf += std::string(40, '\0');
	MusInfo *song = nullptr;
	std::string printed = CaptureConsole([&] { song = I_RegisterSong(ReaderFor(nsf), nullptr); });
	EXPECT_EQ(song, nullptr);
	EXPECT_NE(printed.find("Failed loading song: "), std::string::npos) << printed;
	delete song;

	// The reader is where it was after a refusal.
	MemoryArrayReader reader(nsf.data(), long(nsf.size()));
	CaptureConsole([&] { EXPECT_EQ(GME_OpenSong(reader, "NSF"), nullptr); });
	EXPECT_EQ(reader.Tell(), 0);
	EXPECT_EQ(GME_OpenSong(reader, "not a type"), nullptr);

	// Without an output stream the song is not valid.
	NullSoundRenderer silent;
	ScopedOutput none(&silent);
	EXPECT_EQ(I_RegisterSong(ReaderFor(GymSong(10)), nullptr), nullptr);
}

TEST(GMESong, StereoDepthSettingReachesTheSong)
{
	ScopedStartedConsole started;
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<MusInfo> song(I_RegisterSong(ReaderFor(GymSong(30)), nullptr));
	ASSERT_NE(song, nullptr);
	song->Play(true, 0);
	currSong = song.get();
	EXPECT_EQ(RunConsole("gme_stereodepth 2"), "");
	EXPECT_EQ(RunConsole("gme_stereodepth"), "\"gme_stereodepth\" is \"2\"\n");
	std::vector<short> samples;
	EXPECT_TRUE(PullShorts(out.Last, samples));
	EXPECT_EQ(RunConsole("gme_stereodepth 0"), "");
	currSong = nullptr;
}

// A VGM file whose header points past its end, or whose loop never waits or holds far more
// commands than samples it waits (the emulator would go round it for ever, or never catch up
// with the output), is refused before the emulator sees it. Each row: a header field (by
// offset) and the value put there.
TEST(GMESong, VgmOffsetsAreChecked)
{
	auto vgm = [](uint32_t at, uint32_t value) {
		std::string s = "Vgm ";
		PutLE32(s, 0x50);			// end of file, relative
		PutLE32(s, 0x150);			// version 1.50
		PutLE32(s, 3579545);		// tone chip clock
		s += std::string(0x40 - 16, '\0');
		s += Bytes({ 0x50, 0x8E, 0x50, 0x0F, 0x50, 0x90, 0x61, 0x44, 0xAC, 0x66 });
		s += std::string(6, '\0');
		SetLE32(s, at, value);
		return s;
	};
	struct Case { uint32_t at, value; const char *refusal; };
	const Case cases[] = {
		{ 0x1C, 0, nullptr },
		{ 0x1C, 0x24, nullptr },
		{ 0x1C, 0x25, "VGM loop offset not on a command" },
		{ 0x1C, 0x2A, nullptr },
		{ 0x1C, 0x2D, "VGM loop without a wait" },
		{ 0x46, 0x00000000, "VGM command unknown" },
		{ 0x46, 0x67006661, "VGM commands run past the end" },
		{ 0x1C, 0x0F500400, "VGM loop offset past the end" },
		{ 0x1C, 0x34, "VGM loop offset past the end" },
		{ 0x34, 0x0C, nullptr },
		{ 0x34, 0x7FFFFFFF, "VGM data offset past the end" },
		{ 0x14, 0x100, "VGM tag past the end" },
		{ 0x14, 0x34, "VGM tag past the end" },
		{ 0x10, 0x36, "VGM chip clock out of range" },
		{ 0x0C, 0x80000000 | 0x36, "VGM chip clock out of range" },
		{ 0x2C, 7670453, nullptr },
		{ 0x2C, 0x40000000, "VGM chip clock out of range" },
		{ 0x2C, 0x40000000 | 7670453, "VGM chip clock out of range" },
		{ 0x30, 500000000, "VGM chip clock out of range" },
		{ 0x0C, 80372070, "VGM chip clock out of range" },
		{ 0x0C, 4000000, nullptr },
		{ 0x0C, 15000000, "VGM chip clock out of range" },
		{ 0x08, 0xFFFFFEB0, "VGM version unknown" },
		{ 0x08, 0x50, "VGM version unknown" },
	};
	for (const Case &c : cases)
	{
		std::string data = vgm(c.at, c.value);
		const char *got = GME_CheckData("VGM", (const uint8_t *)data.data(), int(data.size()));
		EXPECT_STREQ(got, c.refusal) << c.at << " " << c.value;
	}
	EXPECT_STREQ(GME_CheckData("VGM", (const uint8_t *)"Vgm ", 4), "VGM header cut off");
	// A wait of no samples is no wait.
	std::string nowait = vgm(0x1C, 0x24);
	SetLE16(nowait, 0x47, 0);
	EXPECT_STREQ(GME_CheckData("VGM", (const uint8_t *)nowait.data(), int(nowait.size())), "VGM loop without a wait");
	// A loop may hold 16 commands for each sample it waits, and 64 more. Each row: the tone-chip
	// writes in a loop that waits one sample; what is said of it.
	struct Busy { int writes; const char *refusal; };
	for (const Busy &b : { Busy{ 79, nullptr }, Busy{ 80, "VGM loop of too many commands for its length" },
		Busy{ 200000, "VGM loop of too many commands for its length" } })
	{
		std::string s = vgm(0x1C, 0x24).substr(0, 0x40);
		s += char(0x70);
		for (int i = 0; i < b.writes; ++i) s += Bytes({ 0x50, 0x90 });
		s += char(0x66);
		SetLE32(s, 0x04, uint32_t(s.size() - 4));
		EXPECT_STREQ(GME_CheckData("VGM", (const uint8_t *)s.data(), int(s.size())), b.refusal) << b.writes;
	}

	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	MusInfo *song = nullptr;
	std::string bad = vgm(0x1C, 0x0F500400);
	std::string printed = CaptureConsole([&] { song = I_RegisterSong(ReaderFor(bad), nullptr); });
	EXPECT_EQ(song, nullptr);
	EXPECT_NE(printed.find("Failed loading song: VGM loop offset past the end"), std::string::npos) << printed;
	delete song;
	std::unique_ptr<MusInfo> good(I_RegisterSong(ReaderFor(vgm(0x1C, 0)), nullptr));
	EXPECT_NE(good, nullptr);
}

// Chip music whose emulator would crash or stop the program is refused before it sees the file:
// NSFE files without their header or program chunk, and the kinds whose emulator can crash on a
// program that leaves its memory. Each row: the data and what is said of it (null: taken).
TEST(GMESong, FilesTheEmulatorCannotTakeAreRefused)
{
	auto chunk = [](const char *id, const std::string &data) {
		std::string s;
		PutLE32(s, uint32_t(data.size()));
		return s + id + data;
	};
	std::string info;
	PutLE16(info, 0x8000);		// load
	PutLE16(info, 0x8000);		// init
	PutLE16(info, 0x8003);		// play
	info += Bytes({ 0, 0, 2, 0 });
	const std::string code = Bytes({ 0xA9, 0x0F, 0x8D, 0x15, 0x40, 0x60, 0x60, 0x60 });
	const std::string times = chunk("time", std::string(8, '\0'));
	struct Case { const char *what, *fmt; std::string data; const char *refusal; };
	const Case cases[] = {
		{ "NSFE", "NSFE", "NSFE" + chunk("INFO", info) + chunk("DATA", code) + times + chunk("NEND", ""), nullptr },
		{ "NSFE without DATA", "NSFE", "NSFE" + chunk("INFO", info) + times + chunk("NEND", ""), "NSFE without its INFO or DATA chunk" },
		{ "NSFE with an empty DATA", "NSFE", "NSFE" + chunk("INFO", info) + chunk("DATA", "") + times + chunk("NEND", ""),
			"NSFE without its INFO or DATA chunk" },
		{ "NSFE without INFO", "NSFE", "NSFE" + chunk("DATA", code) + times + chunk("NEND", ""), "NSFE without its INFO or DATA chunk" },
		{ "NSFE chunk past the end", "NSFE", "NSFE" + chunk("INFO", info) + chunk("DATA", code).substr(0, 12), "NSFE chunk past the end" },
		{ "GBS", "GBS", "GBS\x01" + std::string(0x80, '\0'), "this kind of chip music is not played: its emulator can crash on a damaged file" },
		{ "HES", "HES", "HESM" + std::string(0x40, '\0'), "this kind of chip music is not played: its emulator can crash on a damaged file" },
		{ "AY", "AY", "ZXAYEMUL" + std::string(0x40, '\0'), "this kind of chip music is not played: its emulator can crash on a damaged file" },
		{ "GYM", "GYM", GymSong(10), nullptr },
	};
	for (const Case &c : cases)
	{
		EXPECT_STREQ(GME_CheckData(c.fmt, (const uint8_t *)c.data.data(), int(c.data.size())), c.refusal) << c.what;
	}

	// A refused file is no song, with the reason said; an NSFE file with both chunks plays.
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	for (const Case &c : cases)
	{
		if (strcmp(c.fmt, "GYM") == 0 || c.data.size() < 32)
		{
			continue;
		}
		MusInfo *song = nullptr;
		std::string printed = CaptureConsole([&] { song = I_RegisterSong(ReaderFor(c.data), nullptr); });
		std::unique_ptr<MusInfo> owned(song);
		if (c.refusal == nullptr)
		{
			ASSERT_NE(dynamic_cast<GMESong *>(song), nullptr) << c.what;
			song->Play(false, 0);
			std::vector<short> samples;
			EXPECT_TRUE(PullShorts(out.Last, samples)) << c.what;
		}
		else
		{
			EXPECT_EQ(dynamic_cast<GMESong *>(song), nullptr) << c.what;
			EXPECT_NE(printed.find(std::string("Failed loading song: ") + c.refusal), std::string::npos) << c.what << ": " << printed;
		}
	}
}
