// Songs over a stream that the sound output decodes, and CD songs, which this platform's CD player
// (it has none) never lets play.
#include <gtest/gtest.h>

#include "music_streamsong.h"
#include "i_musicinterns.h"
#include "i_sound.h"
#include "files.h"
#include "support/consolecapture.h"
#include "support/genmidi.h"
#include "support/midirecorder.h"
#include "support/startedconsole.h"

using namespace testsupport;

namespace
{

// A decoded stream that records what the song asks of it.
class DecodedStream : public SoundStream
{
public:
	explicit DecodedStream(std::vector<std::string> *log) : Log(log) {}
	bool Play(bool looping, float volume) override
	{
		Log->push_back(std::string("play ") + (looping ? "loop " : "once ") + std::to_string(volume));
		return PlayWorks;
	}
	void Stop() override { Log->push_back("stop"); }
	void SetVolume(float) override {}
	bool SetPaused(bool paused) override { Log->push_back(paused ? "pause" : "resume"); return true; }
	unsigned int GetPosition() override { return 0; }
	bool IsEnded() override { return Ended; }
	bool SetPosition(unsigned int ms) override { Log->push_back("position " + std::to_string(ms)); return true; }
	bool SetOrder(int order) override { Log->push_back("order " + std::to_string(order)); return true; }
	FString GetStats() override { return "decoded"; }

	std::vector<std::string> *Log;
	bool PlayWorks = true;
	bool Ended = false;
};

// An output that decodes anything given to it, or nothing, and remembers the flags and size.
class DecodingOutput : public NullSoundRenderer
{
public:
	SoundStream *OpenStream(FileReader *reader, int flags) override
	{
		Flags = flags;
		Length = reader->GetLength();
		delete reader;
		return Decodes ? Last = new DecodedStream(&Log) : nullptr;
	}
	SoundStream *OpenStream(const char *url, int flags) override
	{
		Flags = flags;
		Url = url;
		return Decodes ? Last = new DecodedStream(&Log) : nullptr;
	}
	bool Decodes = true;
	int Flags = 0;
	long Length = 0;
	std::string Url;
	DecodedStream *Last = nullptr;
	std::vector<std::string> Log;
};

}

// Each row: the data, and whether the output is offered it. Unknown data needs 1,024 bytes; a MIDI
// file that its reader refused goes to the output at any size.
TEST(StreamSong, TheOutputGetsWhatNoReaderClaims)
{
	std::string brokenmidi = "MThd";
	PutBE32(brokenmidi, 6);
	brokenmidi += std::string(40, '\xFF');
	struct Case { const char *what; std::string data; bool offered; };
	const Case cases[] = {
		{ "1,024 unknown bytes", std::string(1024, 'x'), true },
		{ "1,023 unknown bytes", std::string(1023, 'x'), false },
		{ "a MIDI file its reader refuses", brokenmidi, true },
		// Claimed by the raw OPL log reader, whatever follows the five letters: the log player
		// refuses the version, and the output is not asked.
		{ "an \"ADLIB\" log of another version", "ADLIB\2" + std::string(2000, 'x'), false },
	};
	for (const Case &c : cases)
	{
		DecodingOutput out;
		ScopedOutput scoped(&out);
		std::unique_ptr<MusInfo> song(I_RegisterSong(ReaderFor(c.data), nullptr));
		EXPECT_EQ(song != nullptr, c.offered) << c.what;
		if (c.offered)
		{
			EXPECT_NE(dynamic_cast<StreamSong *>(song.get()), nullptr) << c.what;
			EXPECT_EQ(out.Flags, SSF_LOOP) << c.what;
			EXPECT_EQ(out.Length, long(c.data.size())) << c.what;
		}
	}
	// An output that cannot decode it: no song.
	DecodingOutput none;
	none.Decodes = false;
	ScopedOutput scoped(&none);
	EXPECT_EQ(I_RegisterSong(ReaderFor(std::string(2000, 'x')), nullptr), nullptr);
}

TEST(StreamSong, PlaysPausesAndStopsItsStream)
{
	DecodingOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<MusInfo> song(I_RegisterSong(ReaderFor(std::string(1024, 'x')), nullptr));
	ASSERT_NE(song, nullptr);
	EXPECT_FALSE(song->IsPlaying());
	song->Play(true, 0);
	EXPECT_TRUE(song->IsPlaying());
	song->Pause();
	EXPECT_EQ(song->Status, MusInfo::STATUS_PAUSED);
	song->Pause();
	song->Resume();
	song->Resume();
	EXPECT_TRUE(song->SetPosition(1500));
	EXPECT_TRUE(song->SetSubsong(2));
	EXPECT_EQ(song->GetStats(), "decoded");
	song->Stop();
	song->Stop();
	// A subsong other than 0 sets the order once the stream plays.
	song->Play(false, 3);
	const std::vector<std::string> want = { "play loop 1.000000", "pause", "resume", "position 1500", "order 2",
		"stop", "play once 1.000000", "order 3" };
	EXPECT_EQ(out.Log, want);

	// A stream at its end stops the song on the next poll.
	out.Last->Ended = true;
	EXPECT_FALSE(song->IsPlaying());
	EXPECT_EQ(song->Status, MusInfo::STATUS_STOPPED);
	EXPECT_EQ(out.Log.back(), "stop");

	// A stream that refuses to play leaves the song stopped.
	out.Last->Ended = false;
	out.Last->PlayWorks = false;
	song->Play(true, 0);
	EXPECT_EQ(song->Status, MusInfo::STATUS_STOPPED);
}

TEST(StreamSong, AddressesGoToTheOutput)
{
	DecodingOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<MusInfo> song(I_RegisterURLSong("http://radio.example/stream"));
	ASSERT_NE(song, nullptr);
	EXPECT_EQ(out.Url, "http://radio.example/stream");
	EXPECT_EQ(out.Flags, SSF_LOOP);
	out.Decodes = false;
	EXPECT_EQ(I_RegisterURLSong("http://radio.example/other"), nullptr);

	NullSoundRenderer silent;
	ScopedOutput none(&silent);
	StreamSong nostream("http://radio.example/stream");
	EXPECT_FALSE(nostream.IsValid());
	EXPECT_EQ(nostream.GetStats(), "No song loaded\n");
	EXPECT_FALSE(nostream.SetSubsong(1));
	EXPECT_FALSE(nostream.SetPosition(1));
}

// A CDDA file as a CD file system shows a track: RIFF form "CDDA" with a "fmt " chunk, after
// chunks before it.
static std::string CddaFile(int track, uint32_t discid, const std::string &before = "")
{
	std::string body = "CDDA" + before + "fmt ";
	PutLE32(body, 24);
	PutLE16(body, 1);
	PutLE16(body, uint32_t(track));
	PutLE32(body, discid);
	body += std::string(20, '\0');
	std::string s = "RIFF";
	PutLE32(s, uint32_t(body.size()));
	return s + body;
}

TEST(CDSong, TheTrackOfACddaFileIsRead)
{
	std::string skipped = "junk";
	PutLE32(skipped, 5);
	skipped += "12345";
	std::string toolong = "junk";
	PutLE32(toolong, 0x7FFFFFF0);
	toolong += "12345";
	struct Case { const char *what; std::string data; bool found; int track; uint32_t id; };
	const Case cases[] = {
		{ "plain", CddaFile(7, 0x12345678), true, 7, 0x12345678 },
		{ "after another chunk", CddaFile(2, 0xABCD, skipped), true, 2, 0xABCD },
		{ "a chunk size past the end", CddaFile(2, 0xABCD, toolong), false, 0, 0 },
		{ "no fmt chunk", std::string("RIFF\x20\0\0\0CDDAjunk\4\0\0\0abcd", 24) + std::string(20, '\0'), false, 0, 0 },
		{ "cut off", CddaFile(7, 1).substr(0, 22), false, 0, 0 },
	};
	for (const Case &c : cases)
	{
		MemoryArrayReader reader(c.data.data(), long(c.data.size()));
		int track = 0;
		uint32_t id = 0;
		EXPECT_EQ(CDDAFile::ReadTrack(reader, track, id), c.found) << c.what;
		if (c.found)
		{
			EXPECT_EQ(track, c.track) << c.what;
			EXPECT_EQ(id, c.id) << c.what;
		}
	}
}

// There is no CD player here: no track of any disc gives a song, neither does a CDDA file, and
// the CD commands do nothing.
TEST(CDSong, NothingPlaysFromACD)
{
	for (int track : { 0, 1, 99 })
	{
		for (int id : { 0, 0x1A2B })
		{
			EXPECT_EQ(I_RegisterCDSong(track, id), nullptr) << track << " " << id;
		}
	}
	CDSong song(3, 0);
	EXPECT_FALSE(song.IsValid());
	song.Play(true, 0);
	EXPECT_FALSE(song.IsPlaying());

	DecodingOutput out;
	ScopedOutput scoped(&out);
	// Large enough for the output, which would take it: still no song.
	std::string cdda = CddaFile(5, 0x99);
	cdda.resize(2048);
	EXPECT_EQ(I_RegisterSong(ReaderFor(cdda), nullptr), nullptr);
	// A RIFF file of another form is not a CD song: a large one goes to the output.
	std::string wave = CddaFile(5, 0x99);
	memcpy(&wave[8], "WAVE", 4);
	wave.resize(2048);
	std::unique_ptr<MusInfo> streamed(I_RegisterSong(ReaderFor(wave), nullptr));
	EXPECT_NE(dynamic_cast<StreamSong *>(streamed.get()), nullptr);
}

TEST(CDSong, TheCDCommandsDoNothing)
{
	ScopedStartedConsole started;
	for (const char *cmd : { "cd_play", "cd_play 4", "cd_stop", "cd_eject", "cd_close", "cd_pause", "cd_resume" })
	{
		EXPECT_EQ(RunConsole(cmd), "") << cmd;
		EXPECT_EQ(currSong, nullptr) << cmd;
	}
}
