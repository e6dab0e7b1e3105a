// Raw OPL log songs: recognised by song detection, played through a stream of the sound output,
// refused without a stream, captured by writeopl, and given new chips when opl_numchips changes.
#include <gtest/gtest.h>

#include <math.h>

#include "i_musicinterns.h"
#include "opl_mus_player.h"
#include "files.h"
#include "support/genmidi.h"
#include "support/midirecorder.h"
#include "support/consolecapture.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

// A sine note on channel 0 for 20 ticks of 200 frames, then 10 silent ticks.
static std::string NoteLog()
{
	std::string s = "RAWADATA";
	PutLE16(s, 4800);
	s += Bytes({ 0x21, 0x20, 0x21, 0x23, 0x3F, 0x40, 0x00, 0x43, 0xF0, 0x60, 0xF0, 0x63,
		0x0F, 0x80, 0x0F, 0x83, 0x30, 0xC0, 0x44, 0xA0, 0x32, 0xB0, 20, 0, 0x12, 0xB0, 10, 0, 0xFF, 0xFF });
	return s;
}

static MusInfo *Register(const std::string &data)
{
	return I_RegisterSong(ReaderFor(data), nullptr);
}

TEST(OPLMUSSong, DetectedAndPlayedThroughAStream)
{
	ScopedStartedConsole started;
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<MusInfo> song(Register(NoteLog()));
	ASSERT_NE(song, nullptr);
	EXPECT_FALSE(song->IsMIDI());
	ASSERT_NE(out.Last, nullptr);
	EXPECT_EQ(out.Last->Rate, OPL_SAMPLE_RATE);
	EXPECT_TRUE(out.Last->Flags & SSF_MONO);	// the OPL2 core
	song->Play(false, 0);
	EXPECT_TRUE(song->IsPlaying());
	EXPECT_TRUE(out.Last->Playing);

	std::vector<float> samples;
	int fills = 0;
	while (out.Last->Pull(samples) && ++fills < 50)
	{
	}
	EXPECT_LT(fills, 50);
	// 30 ticks of 200 frames fit in the first two fills of 3,551 frames.
	EXPECT_EQ(samples.size(), 2 * 3551u);
	float peak = 0;
	for (size_t i = 0; i < 4000; ++i) peak = std::max(peak, fabsf(samples[i]));
	EXPECT_GT(peak, 0.05f);

	// A change of the chip count while the song plays makes the chips again.
	RunConsole("opl_numchips 1");
	song->Play(false, 0);
	samples.clear();
	out.Last->Pull(samples);
	peak = 0;
	for (size_t i = 0; i < 3551; ++i) peak = std::max(peak, fabsf(samples[i]));
	EXPECT_GT(peak, 0.05f);
	RunConsole("opl_numchips 2");
	song->Stop();
	EXPECT_FALSE(song->IsPlaying());
}

TEST(OPLMUSSong, NoStreamNoSong)
{
	NullSoundRenderer silent;
	ScopedOutput scoped(&silent);
	MusInfo *song = nullptr;
	std::string printed = CaptureConsole([&] { song = Register(NoteLog()); });
	EXPECT_EQ(song, nullptr);
	EXPECT_NE(printed.find("Could not create music stream."), std::string::npos);
	delete song;
}

TEST(OPLMUSSong, WriteoplCapturesTheLogOnce)
{
	ScopedStartedConsole started;
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<MusInfo> song(Register(NoteLog()));
	ASSERT_NE(song, nullptr);
	song->Play(true, 0);
	currSong = song.get();
	TempDir dir;
	std::string path = dir.Path() + "/log.dro";
	EXPECT_EQ(RunConsole("writeopl " + path), "");
	currSong = nullptr;
	std::string f = ReadWholeFile(path);
	ASSERT_GE(f.size(), 24u);
	EXPECT_EQ(f.compare(0, 8, "DBRAWOPL"), 0);
	// 30 ticks of 200 frames: 120.7 ms, once although the song loops.
	EXPECT_EQ(GetLE32(f, 12), 121u);
}
