// Choosing the sound output: the silent output for -nosound, "null" and a failed start, the
// unknown-name message, the effect volume chain, and the output commands as command text.

#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/recordingsound.h"
#include "support/startedconsole.h"

#include "c_cvars.h"
#include "i_music.h"
#include "i_sound.h"
#include "i_system.h"
#include "m_argv.h"
#include "s_sound.h"

using namespace testsupport;

// Checks how the sound output is picked, replaced and closed, how volume changes reach it, and how
// Creative Voice data is decoded. The output tests share a fixture that swaps the global Args and
// GSnd for fresh ones; where a test needs a fake output, it sets I_CreateSoundOutput before
// I_InitSound, I_Init or snd_reset builds one. The fakes report through static members or stderr,
// because the tests create them only through that hook. The voice tests need no fixture: they
// build files in memory, pass them to LoadSoundVoc on a RecordingOutput and compare what it
// recorded.
EXTERN_CVAR(String, snd_backend);
EXTERN_CVAR(Float, snd_sfxvolume);
EXTERN_CVAR(Float, snd_mastervolume);
EXTERN_CVAR(Int, snd_samplerate);
EXTERN_CVAR(Int, snd_buffersize);
EXTERN_CVAR(String, snd_output);
EXTERN_CVAR(Bool, snd_pitched);

namespace
{

// An output that starts and counts the effect volumes it is given.
class VolumeOutput : public NullSoundRenderer
{
public:
	// Answers false although the base is the silent output, so a test can tell this fake from the
	// fallback.
	bool IsNull() override { return false; }
	void SetSfxVolume(float volume) override { volumes.push_back(volume); }
	// Static, so the record can be read without a pointer to the object that I_InitSound made;
	// SetUp clears both members because they outlast each test.
	static std::vector<float> volumes;
	static int made;
};
std::vector<float> VolumeOutput::volumes;
int VolumeOutput::made;

SoundRenderer *MakeVolumeOutput()
{
	VolumeOutput::made++;
	return new VolumeOutput;
}

// An output that tells, when it is closed, whether the music had been shut down before it.
class ClosingOutput : public NullSoundRenderer
{
public:
	bool IsNull() override { return false; }
	// Written to stderr because the exit test matches its pattern against the child process's
	// stderr.
	~ClosingOutput() override { fprintf(stderr, MusicDown ? "music was down\n" : "music still up\n"); }
};

SoundRenderer *MakeClosingOutput()
{
	return new ClosingOutput;
}

class SoundOutputChoice : public StartedConsoleTest
{
protected:
	// GSnd is emptied after its old value is saved, so that closing the sound during a test cannot
	// touch the output that was there before.
	void SetUp() override
	{
		StartedConsoleTest::SetUp();
		savedArgs = Args;
		Args = new DArgs;
		// Fills argument 0, the program name's place, so that options a test appends come after
		// it.
		Args->AppendArg("tarvel");
		savedGSnd = GSnd;
		GSnd = nullptr;
		VolumeOutput::volumes.clear();
		VolumeOutput::made = 0;
	}
	void TearDown() override
	{
		// Must run while GSnd still points to the test's own output; after the next line it would
		// act on the saved one instead.
		I_CloseSound();
		GSnd = savedGSnd;
		Args->ObjectFlags |= OF_DeleteAllowed;
		delete Args;
		Args = savedArgs;
		snd_backend = "fmod";
		I_CreateSoundOutput = nullptr;
		// The volume test sets neither volume before its first check and counts on 1 and 0.5, so
		// these values must be put back here.
		snd_sfxvolume = 1.f;
		snd_mastervolume = 0.5f;
		StartedConsoleTest::TearDown();
	}
	DArgs *savedArgs = nullptr;
	SoundRenderer *savedGSnd = nullptr;
};

TEST_F(SoundOutputChoice, NoSoundTakesTheSilentOutputQuietly)
{
	Args->AppendArg("-nosound");
	std::string printed = CaptureConsole([] { I_InitSound(); });
	EXPECT_EQ(printed, "");
	ASSERT_NE(GSnd, nullptr);
	EXPECT_TRUE(GSnd->IsNull());
	EXPECT_TRUE(nosound);
	EXPECT_FALSE(MusicDown) << "music still starts";
}

TEST_F(SoundOutputChoice, BackendNamesAndFailures)
{
	// The columns are the name set, whether a creator is installed, the console text, the name
	// held afterwards, and whether a real output results. Names match in either case. An unknown
	// name is replaced by "null", while a known one whose start fails is kept.
	struct Case { const char *backend; bool creator; const char *printed; const char *after; bool real; };
	const Case cases[] = {
		{ "null", true, "", "null", false },
		{ "NULL", false, "", "NULL", false },
		{ "FMOD", true, "", "FMOD", true },
		{ "fmod", false, "Sound init failed. Using nosound.\n", "fmod", false },
		{ "openal", true, "openal: Unknown sound system specified\nSound init failed. Using nosound.\n", "null", false },
	};
	for (const Case &c : cases)
	{
		// Closes the output of the row before; on the first row GSnd is still null.
		I_CloseSound();
		snd_backend = c.backend;
		I_CreateSoundOutput = c.creator ? MakeVolumeOutput : nullptr;
		std::string printed = CaptureConsole([] { I_InitSound(); });
		EXPECT_EQ(printed, c.printed) << c.backend;
		EXPECT_STREQ(*snd_backend, c.after) << c.backend;
		ASSERT_NE(GSnd, nullptr);
		EXPECT_EQ(GSnd->IsNull(), !c.real) << c.backend;
	}
}

TEST_F(SoundOutputChoice, EffectVolumeIsClampedAndScaledByTheMaster)
{
	snd_backend = "fmod";
	I_CreateSoundOutput = MakeVolumeOutput;
	I_InitSound();
	ASSERT_EQ(VolumeOutput::volumes.size(), 1u) << "the new output gets its volume";
	// 1 (effects) x 0.5 (master) = 0.5.
	EXPECT_FLOAT_EQ(VolumeOutput::volumes[0], 0.5f);
	VolumeOutput::volumes.clear();
	RunConsole("snd_sfxvolume 1.5");
	EXPECT_FLOAT_EQ(snd_sfxvolume, 1.f);
	// 1.5 is clamped to 1, and 1 x 0.5 = 0.5. The single entry shows that correcting the variable
	// does not send the volume a second time.
	EXPECT_EQ(VolumeOutput::volumes, (std::vector<float>{ 0.5f })) << "applied once, in range";
	VolumeOutput::volumes.clear();
	RunConsole("snd_mastervolume 0.25");
	EXPECT_EQ(VolumeOutput::volumes, (std::vector<float>{ 0.25f }));
	// A value that is not a number is silence, never a NaN gain.
	for (const char *cmd : { "snd_sfxvolume nan", "snd_mastervolume nan" })
	{
		VolumeOutput::volumes.clear();
		RunConsole(cmd);
		ASSERT_EQ(VolumeOutput::volumes.size(), 1u) << cmd;
		// The effect volume is already 0 when the master is set to nan, but 0 x NaN is still NaN,
		// so the second command is a real check too.
		EXPECT_EQ(VolumeOutput::volumes[0], 0.f) << cmd;
	}
	EXPECT_EQ(snd_sfxvolume, 0.f);
	EXPECT_EQ(snd_mastervolume, 0.f);
}

// The songs' streams belong to the output, so at process exit the music must stop first.
TEST_F(SoundOutputChoice, AtExitTheMusicStopsBeforeTheOutputCloses)
{
	// A fresh process: the exit functions that earlier tests registered would change the order.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The block runs in a child process, so its settings do not leak into this one. Leaving
	// through exit(0) is what runs the registered exit functions, and the test passes only if the
	// code is 0 and the closing output reported the music as down.
	EXPECT_EXIT(
		{
			snd_backend = "fmod";
			I_CreateSoundOutput = MakeClosingOutput;
			I_Init();
			exit(0);
		},
		testing::ExitedWithCode(0), "music was down");
}

TEST_F(SoundOutputChoice, OutputCommandsAsCommandText)
{
	snd_backend = "null";
	I_InitSound();
	EXPECT_EQ(RunConsole("snd_status"), "Null sound module active.\n");
	EXPECT_EQ(RunConsole("snd_listdrivers"), "Null sound module uses no drivers.\n");
	EXPECT_EQ(GSnd->GatherStats(), "Null sound module has no stats.");

	RunConsole("snd_backend fmod");
	EXPECT_STREQ(*snd_backend, "fmod");
	// Set only after snd_backend has changed, so the one creation counted below comes from
	// snd_reset.
	I_CreateSoundOutput = MakeVolumeOutput;
	RunConsole("snd_reset");
	EXPECT_EQ(VolumeOutput::made, 1);
	EXPECT_FALSE(GSnd->IsNull());
}

TEST_F(SoundOutputChoice, OutputSettingsAreReachableAsCommandText)
{
	RunConsole("snd_samplerate 48000");
	RunConsole("snd_buffersize 1024");
	RunConsole("snd_output alsa");
	RunConsole("snd_pitched true");
	EXPECT_EQ(snd_samplerate, 48000);
	EXPECT_EQ(snd_buffersize, 1024);
	EXPECT_STREQ(*snd_output, "alsa");
	EXPECT_TRUE(snd_pitched);
	// TearDown does not restore these four settings, so the test does it itself.
	RunConsole("snd_samplerate 44100");
	RunConsole("snd_buffersize 512");
	RunConsole("snd_output default");
	RunConsole("snd_pitched false");
}

// ---------------------------------------------------------------------------------------------
// Creative Voice files

// A file: the 26-byte header, then the blocks (type, 24-bit length, body) and the end byte.
std::string Voc(const std::vector<std::pair<int, std::string>> &blocks)
{
	std::string f = "Creative Voice File\x1a";
	// The signature takes 20 bytes and the other six header bytes stay zero; the rows that load do
	// so with them zero.
	f.resize(26, '\0');
	for (const auto &b : blocks)
	{
		f += char(b.first);
		size_t n = b.second.size();
		// The length is stored low byte first: a 5-byte body gives 5, 0, 0.
		f += char(n & 255);
		f += char((n >> 8) & 255);
		f += char((n >> 16) & 255);
		f += b.second;
	}
	// The end mark is a lone type byte 0 with no length, so a file without blocks is 27 bytes
	// long.
	f += '\0';
	return f;
}

// Takes ints because values such as 156 do not fit a signed char in a braced list, and keeps zero
// bytes that would end a C string.
std::string Raw(std::initializer_list<int> bytes)
{
	std::string s;
	for (int b : bytes) s += char(b);
	return s;
}

TEST(CreativeVoice, BlocksDecodeToRawSamples)
{
	RecordingOutput out;
	struct Case
	{
		const char *what;
		std::string file;
		bool loads;
		// An 8-bit rate code c means 1000000 / (256 - c), and a 16-bit time constant t with one
		// channel means 256000000 / (65536 - t). Block type 9 holds the rate itself: 0x22, 0x56 is
		// 0x5622 = 22050. A loop point of -1 means none. In the 16-bit loop row, 4 bytes precede
		// the start marker, giving frame 2, and 10 precede the end marker, giving 5 frames, the
		// last being 4. A silence length is stored less one, so 1 gives two 0x80 samples.
		int rate, channels, bits, loopstart, loopend;
		std::string data;
	};
	// Rate code 156 is 10000 Hz; 0xF000 as time constant with 1 channel is 62500 Hz.
	const Case cases[] = {
		{ "8-bit sound data", Voc({ { 1, Raw({ 156, 0, 1, 2, 3 }) } }), true, 10000, 1, 8, -1, -1, Raw({ 1, 2, 3 }) },
		{ "new-format 16-bit only", Voc({ { 9, Raw({ 0x22, 0x56, 0, 0, 16, 1, 4, 0, 0, 0, 0, 0, 7, 8 }) } }), true,
			22050, 1, 16, -1, -1, Raw({ 7, 8 }) },
		{ "continuation and silence", Voc({ { 1, Raw({ 156, 0, 9 }) }, { 2, Raw({ 10 }) }, { 3, Raw({ 1, 0, 156 }) } }), true,
			10000, 1, 8, -1, -1, Raw({ 9, 10, 0x80, 0x80 }) },
		// Loop points reach the output in frames, the end on the loop's last frame.
		{ "loop markers", Voc({ { 1, Raw({ 156, 0, 1 }) }, { 6, Raw({ 0, 0 }) }, { 2, Raw({ 2, 3 }) }, { 7, "" } }), true,
			10000, 1, 8, 1, 2, Raw({ 1, 2, 3 }) },
		{ "16-bit loop markers", Voc({ { 9, Raw({ 0x22, 0x56, 0, 0, 16, 1, 4, 0, 0, 0, 0, 0, 1, 0, 2, 0 }) }, { 6, "" },
			{ 2, Raw({ 3, 0, 4, 0, 5, 0 }) }, { 7, "" }, { 2, Raw({ 6, 0 }) } }), true,
			22050, 1, 16, 2, 4, Raw({ 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0 }) },
		{ "loop start without end", Voc({ { 9, Raw({ 0x22, 0x56, 0, 0, 16, 2, 4, 0, 0, 0, 0, 0, 1, 0, 2, 0 }) }, { 6, "" },
			{ 2, Raw({ 3, 0, 4, 0 }) } }), true, 22050, 2, 16, 1, -1, Raw({ 1, 0, 2, 0, 3, 0, 4, 0 }) },
		{ "empty loop", Voc({ { 1, Raw({ 156, 0, 1 }) }, { 6, "" }, { 7, "" }, { 2, Raw({ 2 }) } }), true,
			10000, 1, 8, -1, -1, Raw({ 1, 2 }) },
		{ "loop end without start", Voc({ { 1, Raw({ 156, 0, 1 }) }, { 7, "" } }), true, 10000, 1, 8, -1, 0, Raw({ 1 }) },
		{ "extra information keeps its rate", Voc({ { 8, Raw({ 0x00, 0xF0, 0, 0 }) }, { 1, Raw({ 100, 0, 5, 6 }) } }), true,
			62500, 1, 8, -1, -1, Raw({ 5, 6 }) },
		{ "continuation first", Voc({ { 2, Raw({ 1 }) } }), false, 0, 0, 0, 0, 0, "" },
		{ "silence at another rate", Voc({ { 1, Raw({ 156, 0, 1 }) }, { 3, Raw({ 1, 0, 100 }) } }), false, 0, 0, 0, 0, 0, "" },
		{ "unknown codec", Voc({ { 1, Raw({ 156, 2, 1 }) } }), false, 0, 0, 0, 0, 0, "" },
		{ "unknown block type", Voc({ { 1, Raw({ 156, 0, 1 }) }, { 12, "" } }), false, 0, 0, 0, 0, 0, "" },
		{ "short sound-data block", Voc({ { 1, Raw({ 156 }) } }), false, 0, 0, 0, 0, 0, "" },
	};
	for (const Case &c : cases)
	{
		size_t before = out.samples.size();
		// The rows are const and the loader takes a non-const pointer, so it gets a copy.
		std::string file = c.file;
		SoundHandle h = out.LoadSoundVoc((BYTE *)&file[0], int(file.size()));
		EXPECT_EQ(h.isValid(), c.loads) << c.what;
		if (!c.loads || !h.isValid())
		{
			// A refused file must not reach the output at all; going on would compare a sample
			// left by an earlier row.
			EXPECT_EQ(out.samples.size(), before) << c.what;
			continue;
		}
		const RecordedSample &s = out.samples.back();
		EXPECT_EQ(s.frequency, c.rate) << c.what;
		EXPECT_EQ(s.channels, c.channels) << c.what;
		EXPECT_EQ(s.bits, c.bits) << c.what;
		EXPECT_EQ(s.loopstart, c.loopstart) << c.what;
		EXPECT_EQ(s.loopend, c.loopend) << c.what;
		EXPECT_EQ(s.data, c.data) << c.what;
	}
}

TEST(CreativeVoice, BlocksThatRunPastTheFileAreRefused)
{
	RecordingOutput out;
	std::string file = Voc({ { 1, Raw({ 156, 0, 1, 2, 3 }) } });
	// Byte 26 is the block type and byte 27 the low length byte, so the length goes from 5 to 200.
	file[27] = char(200);		// the block claims 200 bytes
	EXPECT_FALSE(out.LoadSoundVoc((BYTE *)&file[0], int(file.size())).isValid());
	std::string header = Voc({});
	// Passing 26 leaves out the end byte, so the loader sees the header alone.
	EXPECT_FALSE(out.LoadSoundVoc((BYTE *)&header[0], 26).isValid()) << "26 bytes or fewer";
	// Many silence blocks cannot ask for more than the loader makes.
	std::vector<std::pair<int, std::string>> blocks = { { 1, Raw({ 156, 0, 1 }) } };
	// Each block asks for 0xffff + 1 = 65536 samples, so 1100 of them ask for 72,089,600 from a
	// file of under 8 KB.
	for (int i = 0; i < 1100; ++i) blocks.push_back({ 3, Raw({ 0xff, 0xff, 156 }) });
	std::string big = Voc(blocks);
	EXPECT_FALSE(out.LoadSoundVoc((BYTE *)&big[0], int(big.size())).isValid());
	// Covers all three refusals above, since they share one output.
	EXPECT_TRUE(out.samples.empty());
}

}
