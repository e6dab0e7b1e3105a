// The wave file writer: the header of a 32-bit float stereo file, and the bound on its size that
// keeps a song that runs on from filling the disk.
#include <gtest/gtest.h>

#include <string.h>

#include "music_wavewriter.h"
#include "music_softsynth.h"
#include "support/consolecapture.h"
#include "support/tempfile.h"
#include "support/midirecorder.h"

using namespace testsupport;

namespace
{

// A song of Blocks fills of one value each; the fill after them reports the end.
class CountedSong : public SoftSynthMIDIDevice
{
public:
	explicit CountedSong(int blocks) : Blocks(blocks) {}
	int Open(MidiCallback, void *) override { return 0; }
	void HandleEvent(int, int, int) override {}
	void HandleLongEvent(const uint8_t *, int) override {}
	void ComputeOutput(float *, int) override {}
	bool ServiceStream(void *buff, int numbytes) override
	{
		float *samples = (float *)buff;
		for (int i = 0; i < numbytes / 4; ++i) samples[i] = float(Filled);
		return Filled++ < Blocks;
	}
	int Blocks;
	int Filled = 0;
};

}

// Each row: the blocks the song fills, the bound on the samples, the sample bytes in the file
// and whether the file's bound was met. The header is the same for every row.
TEST(WaveWriter, WritesTheHeaderAndAtMostTheBound)
{
	const uint32_t block = 16384;
	struct Case { int blocks; uint32_t bound; uint32_t datalen; bool full; };
	const Case cases[] = {
		{ 3, WAVE_MAX_DATA, 3 * block, false },
		{ 0, WAVE_MAX_DATA, 0, false },
		{ 3, 3 * block, 3 * block, false },
		{ 100, 5 * block, 5 * block, true },
		{ 100, 5 * block + 100, 5 * block, true },
	};
	for (const Case &c : cases)
	{
		TempDir dir;
		std::string path = dir.Path() + "/song.wav";
		FReplacementFile out;
		ASSERT_TRUE(WaveWriter_Start(out, path.c_str(), 44100));
		CountedSong song(c.blocks);
		int result = 1;
		std::string printed = CaptureConsole([&] { result = WaveWriter_Render(&song, out.GetFile(), c.bound); });
		EXPECT_EQ(result, 0) << c.blocks << " blocks, bound " << c.bound;
		EXPECT_EQ(printed.find("size limit") != std::string::npos, c.full) << printed;
		ASSERT_TRUE(WaveWriter_Finish(out, true));

		std::string f = ReadWholeFile(path);
		ASSERT_EQ(f.size(), 68u + c.datalen) << c.blocks << " blocks, bound " << c.bound;
		static const uint8_t header[60] = {
			'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 40, 0, 0, 0,
			0xFE, 0xFF, 2, 0, 0x44, 0xAC, 0, 0, 0x20, 0x62, 0x05, 0, 8, 0, 32, 0, 22, 0, 32, 0,
			3, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71,
		};
		std::string expected((const char *)header, sizeof(header));
		expected += "data";
		SetLE32(expected, 4, 60 + c.datalen);
		PutLE32(expected, c.datalen);
		EXPECT_EQ(f.substr(0, 68), expected) << c.blocks << " blocks, bound " << c.bound;
		// The first block rendered is the first written.
		if (c.datalen > 0)
		{
			float first;
			memcpy(&first, f.data() + 68, 4);
			EXPECT_EQ(first, 0.f);
		}
	}
}
