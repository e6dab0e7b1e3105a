// The sound-system MIDI device: the song handed whole to the sound output as a Standard MIDI File,
// looping or not; pausing, statistics and a stream that cannot be opened.
#include <gtest/gtest.h>

#include <memory>

#include "music_pseudo_mididevice.h"
#include "i_musicinterns.h"
#include "i_sound.h"
#include "files.h"
#include "support/genmidi.h"
#include "support/midirecorder.h"
#include "support/consolecapture.h"

using namespace testsupport;

class FileStream : public SoundStream
{
public:
	bool Play(bool looping, float) override { Looping = looping; Playing = true; return true; }
	void Stop() override { Playing = false; }
	void SetVolume(float) override {}
	bool SetPaused(bool paused) override { Paused = paused; return false; }
	unsigned int GetPosition() override { return 0; }
	bool IsEnded() override { return false; }
	FString GetStats() override { return "file stream"; }
	bool Looping = false, Playing = false, Paused = false;
};

// Keeps the bytes and flags of the last file it was asked to play; makes no stream when refuse.
class FileOutput : public NullSoundRenderer
{
public:
	SoundStream *OpenStream(FileReader *reader, int flags) override
	{
		long len = reader->GetLength();
		Bytes.resize(size_t(len));
		reader->Read(&Bytes[0], len);
		delete reader;
		Flags = flags;
		return Refuse ? nullptr : (Last = new FileStream);
	}
	using NullSoundRenderer::OpenStream;
	std::string Bytes;
	int Flags = -1;
	bool Refuse = false;
	FileStream *Last = nullptr;
};

static std::string Song()
{
	std::string track = Bytes({ 0, 0x90, 60, 100, 96, 0x80, 60, 0, 0, 0xFF, 0x2F, 0 });
	std::string s = "MThd";
	PutBE32(s, 6); PutBE16(s, 0); PutBE16(s, 1); PutBE16(s, 96);
	s += "MTrk";
	PutBE32(s, uint32_t(track.size()));
	return s + track;
}

TEST(SndSysMIDIDevice, PlaysTheSongAsAMidiFile)
{
	for (bool looping : { false, true })
	{
		FileOutput out;
		ScopedOutput scoped(&out);
		std::unique_ptr<FileReader> r(ReaderFor(Song()));
		MIDISong2 song(*r, MIDIDEV_SOUNDSYS, "");
		song.Play(looping, 0);
		EXPECT_TRUE(song.IsPlaying());
		ASSERT_NE(out.Last, nullptr);
		EXPECT_EQ(out.Bytes.compare(0, 4, "MThd"), 0);
		EXPECT_NE(out.Bytes.find("MTrk"), std::string::npos);
		EXPECT_EQ(out.Flags, looping ? SSF_LOOP : 0);
		EXPECT_TRUE(out.Last->Playing);
		EXPECT_EQ(out.Last->Looping, looping);
		EXPECT_EQ(song.GetDevice()->GetTechnology(), 1);
		EXPECT_EQ(song.GetStats(), FString("file stream"));
		// The stream's own pause result: here it did not pause itself.
		EXPECT_FALSE(song.GetDevice()->Pause(true));
		EXPECT_TRUE(out.Last->Paused);
		song.Stop();
	}
}

TEST(SndSysMIDIDevice, StreamThatCannotOpen)
{
	FileOutput out;
	out.Refuse = true;
	ScopedOutput scoped(&out);
	SndSysMIDIDevice device;
	std::unique_ptr<FileReader> r(ReaderFor(Song()));
	MIDISong2 song(*r, MIDIDEV_SOUNDSYS, "");
	EXPECT_EQ(device.Open(nullptr, nullptr), 0);
	EXPECT_FALSE(device.Preprocess(&song, false));
	EXPECT_EQ(device.GetStats(), FString("Pseudo MIDI device not open"));
	EXPECT_TRUE(device.Pause(true));
	EXPECT_EQ(device.Resume(), 1);

	std::string printed = CaptureConsole([&] { song.Play(false, 0); });
	EXPECT_NE(printed.find("Starting MIDI playback failed"), std::string::npos);
	EXPECT_FALSE(song.IsPlaying());
}
