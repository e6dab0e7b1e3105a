// Choosing the sound output: the silent output for -nosound, "null" and a failed start, the
// unknown-name message, the effect volume chain, and the output commands as command text.

#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/startedconsole.h"

#include "c_cvars.h"
#include "i_music.h"
#include "i_sound.h"
#include "m_argv.h"
#include "s_sound.h"

using namespace testsupport;

EXTERN_CVAR(String, snd_backend);
EXTERN_CVAR(Float, snd_sfxvolume);
EXTERN_CVAR(Float, snd_mastervolume);

namespace
{

// An output that starts and counts the effect volumes it is given.
class VolumeOutput : public NullSoundRenderer
{
public:
	bool IsNull() override { return false; }
	void SetSfxVolume(float volume) override { volumes.push_back(volume); }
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

class SoundOutputChoice : public StartedConsoleTest
{
protected:
	void SetUp() override
	{
		StartedConsoleTest::SetUp();
		savedArgs = Args;
		Args = new DArgs;
		Args->AppendArg("tarvel");
		savedGSnd = GSnd;
		GSnd = nullptr;
		VolumeOutput::volumes.clear();
		VolumeOutput::made = 0;
	}
	void TearDown() override
	{
		I_CloseSound();
		GSnd = savedGSnd;
		delete Args;
		Args = savedArgs;
		snd_backend = "fmod";
		I_CreateSoundOutput = nullptr;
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
	EXPECT_FLOAT_EQ(VolumeOutput::volumes[0], 0.5f);
	VolumeOutput::volumes.clear();
	RunConsole("snd_sfxvolume 1.5");
	EXPECT_FLOAT_EQ(snd_sfxvolume, 1.f);
	EXPECT_EQ(VolumeOutput::volumes, (std::vector<float>{ 0.5f })) << "applied once, in range";
	VolumeOutput::volumes.clear();
	RunConsole("snd_mastervolume 0.25");
	EXPECT_EQ(VolumeOutput::volumes, (std::vector<float>{ 0.25f }));
}

TEST_F(SoundOutputChoice, OutputCommandsAsCommandText)
{
	snd_backend = "null";
	I_InitSound();
	EXPECT_EQ(RunConsole("snd_status"), "Null sound module active.\n");
	EXPECT_EQ(RunConsole("snd_listdrivers"), "Null sound module uses no drivers.\n");
	EXPECT_EQ(GSnd->GatherStats(), "Null sound module has no stats.");

	snd_backend = "fmod";
	I_CreateSoundOutput = MakeVolumeOutput;
	RunConsole("snd_reset");
	EXPECT_EQ(VolumeOutput::made, 1);
	EXPECT_FALSE(GSnd->IsNull());
}

}
