// The TiMidity++ device, against a small stand-in program the tests write (the real one is never
// needed): the command line and the argument list, the temporary MIDI file, audio read from the
// program's pipe, the child's end, a failed start, stopping a looping child, and the settings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "music_timidity.h"
#include "i_musicinterns.h"
#include "c_cvars.h"
#include "support/consolecapture.h"
#include "support/genmidi.h"
#include "support/midirecorder.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"

using namespace testsupport;

EXTERN_CVAR(String, timidity_exe);
EXTERN_CVAR(String, timidity_extargs);

namespace
{

const std::string Song = Smf(Bytes({ 0, 0x90, 60, 100, 96, 0x80, 60, 0, 96, 0xB0, 7, 100, 0, 0xFF, 0x2F, 0 }));

// The stand-in: it notes its arguments and a copy of the file it was given, then writes 8,192
// bytes of 0x40 to its standard output and ends; asked to loop, it writes until it is ended.
struct FakeTimidity
{
	FakeTimidity()
	{
		std::string block(1024, '@');
		Program = Dir.AddFile("timidity", "#!/bin/sh\n"
			// Asked to, it ignores the request to end.
			"if [ -e \"" + Dir.Join("ignoreterm") + "\" ]; then trap '' TERM; fi\n"
			"printf '%s\\n' \"$@\" > \"" + Dir.Join("args") + "\"\n"
			"for last; do :; done\n"
			"cp \"$last\" \"" + Dir.Join("song.mid") + "\"\n"
			// A test that must see the program running before it ends holds it until told to go.
			"if [ -e \"" + Dir.Join("hold") + "\" ]; then while [ ! -e \"" + Dir.Join("go") + "\" ]; do sleep 0.01; done; fi\n"
			"case \" $* \" in *\" -idl \"*) while :; do printf '%s' '" + block + "'; done ;; esac\n"
			"i=0; while [ $i -lt 8 ]; do printf '%s' '" + block + "'; i=$((i + 1)); done\n");
		chmod(Program.c_str(), 0755);
		static bool installed = (TimidityPP_InstallChildHandler(), true);
		(void)installed;
	}
	std::string Args() const { return ReadWholeFile(Dir.Join("args")); }
	TempDir Dir;
	std::string Program;
};

// Sets console variables for the life of the object and puts the defaults back.
struct ScopedSettings
{
	explicit ScopedSettings(const std::vector<std::string> &commands)
	{
		for (const std::string &c : commands) RunConsole(c);
	}
	~ScopedSettings()
	{
		for (const char *c : { "timidity_exe timidity", "timidity_extargs \"\"", "timidity_chorus 0", "timidity_reverb 0",
			"timidity_stereo true", "timidity_8bit false", "timidity_byteswap false", "timidity_pipe 90",
			"timidity_frequency 44100", "timidity_mastervolume 1" })
		{
			RunConsole(c);
		}
	}
	ScopedStartedConsole started;
};

// Pulls one fill of the stream as bytes, kept unless the stream reported its end.
bool PullBytes(PulledStream *stream, std::string &out)
{
	std::string buf(size_t(stream->BufferBytes), '\x55');
	bool more = stream->Callback(stream, &buf[0], stream->BufferBytes, stream->UserData);
	if (more) out += buf;
	return more;
}

}

// Each row: settings; the command line after Open and the argument list the program gets, for a
// song that does not loop. %T stands for the temporary file.
TEST(TimidityPPDevice, CommandLineAndArguments)
{
	struct Case { std::vector<std::string> settings; bool stream; const char *line; std::vector<std::string> args; int bytes; };
	const Case cases[] = {
		{ {}, true, "timidity  -EFchorus=0 -EFreverb=0 -s44100 -o - -OrsS1 -id  %T",
			{ "timidity", "-EFchorus=0", "-EFreverb=0", "-s44100", "-o", "-", "-OrsS1", "-id", "%T" }, 15876 },
		{ { "timidity_extargs \"-c my.cfg  -A 80\"", "timidity_chorus 2", "timidity_8bit true", "timidity_stereo false",
			"timidity_byteswap true", "timidity_frequency 22050" }, true,
			"timidity -c my.cfg  -A 80 -EFchorus=2 -EFreverb=0 -s22050 -o - -OrsM8x -id  %T",
			{ "timidity", "-c", "my.cfg", "-A", "80", "-EFchorus=2", "-EFreverb=0", "-s22050", "-o", "-", "-OrsM8x", "-id", "%T" },
			1984 },
		{ { "timidity_pipe 0" }, true, "timidity  -EFchorus=0 -EFreverb=0 -s44100 -OdS1 -id  %T",
			{ "timidity", "-EFchorus=0", "-EFreverb=0", "-s44100", "-OdS1", "-id", "%T" }, 0 },
		// The pipe holds at most a second of audio.
		{ { "timidity_pipe 100000000" }, true, "timidity  -EFchorus=0 -EFreverb=0 -s44100 -o - -OrsS1 -id  %T",
			{ "timidity", "-EFchorus=0", "-EFreverb=0", "-s44100", "-o", "-", "-OrsS1", "-id", "%T" }, 176400 },
		{ {}, false, "timidity  -EFchorus=0 -EFreverb=0 -s44100 -OdS1 -id  %T",
			{ "timidity", "-EFchorus=0", "-EFreverb=0", "-s44100", "-OdS1", "-id", "%T" }, 0 },
	};
	for (const Case &c : cases)
	{
		ScopedSettings settings(c.settings);
		PulledStreamOutput pulled;
		NullSoundRenderer silent;
		ScopedOutput scoped(c.stream ? (SoundRenderer *)&pulled : &silent);
		TimidityPPMIDIDevice device("");
		ASSERT_NE(device.GetTempFileName(), nullptr);
		std::string printed = CaptureConsole([&] { EXPECT_EQ(device.Open(nullptr, nullptr), 0); });
		std::unique_ptr<FileReader> r(ReaderFor(Song));
		MIDISong2 song(*r, MIDIDEV_TIMIDITYPP, "");
		EXPECT_FALSE(device.Preprocess(&song, false));

		std::string temp = device.GetTempFileName();
		std::string line = c.line;
		line.replace(line.find("%T"), 2, temp);
		EXPECT_EQ(std::string(device.GetCommandLine().GetChars()), line);
		std::vector<std::string> want = c.args;
		want.back() = temp;
		EXPECT_EQ(device.GetArguments(), want) << line;
		if (c.bytes != 0)
		{
			ASSERT_NE(pulled.Last, nullptr);
			EXPECT_EQ(pulled.Last->BufferBytes, c.bytes);
			EXPECT_EQ(printed, "");
		}
		else
		{
			EXPECT_NE(printed.find("If your soundcard cannot play more than one\nwave at a time, you will hear no music.\n"),
				std::string::npos) << printed;
		}
		// The song is in the temporary file, made by the device for this user alone.
		EXPECT_EQ(ReadWholeFile(temp).compare(0, 4, "MThd"), 0);
		struct stat st;
		ASSERT_EQ(stat(temp.c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 0777, 0600u);
		EXPECT_EQ(temp.find("/qmid"), temp.rfind('/'));

		// A looping song asks the program to loop.
		EXPECT_FALSE(device.Preprocess(&song, true));
		EXPECT_NE(device.GetCommandLine().IndexOf(" -idl " + FString(temp.c_str())), -1);
	}
}

// The song is played by the program named by timidity_exe: its audio comes through the pipe until
// it ends, then the stream ends and the song stops. The song's own device argument does not
// choose the program.
TEST(TimidityPPDevice, PlaysTheSongThroughThePipe)
{
	FakeTimidity fake;
	ScopedSettings settings({ "timidity_exe \"" + fake.Program + "\"" });
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<FileReader> r(ReaderFor(Song));
	MIDISong2 song(*r, MIDIDEV_TIMIDITYPP, "/bin/touch pwned");
	// The program waits until the song has been seen playing: on a loaded machine it could
	// otherwise write its few blocks and end before the first look.
	fake.Dir.AddFile("hold", "");
	song.Play(false, 0);
	bool playing = song.IsPlaying();
	fake.Dir.AddFile("go", "");
	ASSERT_TRUE(playing);
	ASSERT_NE(out.Last, nullptr);
	EXPECT_EQ(out.Last->Flags, 0);		// 16-bit stereo
	EXPECT_EQ(out.Last->Rate, 44100);

	std::string audio;
	bool ended = false;
	for (int i = 0; i < 2000 && !ended; ++i)
	{
		ended = !PullBytes(out.Last, audio);
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	EXPECT_TRUE(ended) << "the stream ends with the program";
	// What the program wrote; what a fill found no data for is silence.
	// (The end of the child may be seen before the pipe is drained.)
	long heard = long(std::count(audio.begin(), audio.end(), '@'));
	EXPECT_GT(heard, 0);
	EXPECT_LE(heard, 8192);
	EXPECT_TRUE(audio.find_first_not_of(std::string("@\0", 2)) == std::string::npos);
	EXPECT_FALSE(song.IsPlaying());

	std::string args = fake.Args();
	EXPECT_EQ(args.rfind("-EFchorus=0\n-EFreverb=0\n-s44100\n-o\n-\n-OrsS1\n-id\n", 0), 0u) << args;
	EXPECT_EQ(ReadWholeFile(fake.Dir.Join("song.mid")).compare(0, 4, "MThd"), 0);
	EXPECT_FALSE(std::filesystem::exists(fake.Dir.Join("pwned")));
	EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(TimidityPPDevice, AFailedStartIsReported)
{
	ScopedSettings settings({ "timidity_exe /nonexistent/timidity" });
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<FileReader> r(ReaderFor(Song));
	MIDISong2 song(*r, MIDIDEV_TIMIDITYPP, "");
	// The child notes the failure on the standard error it was given.
	TempDir dir;
	int saved = dup(STDERR_FILENO);
	int err = open(dir.Join("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	ASSERT_GE(err, 0);
	dup2(err, STDERR_FILENO);
	close(err);
	std::string printed = CaptureConsole([&] { song.Play(false, 0); });
	fflush(stderr);
	dup2(saved, STDERR_FILENO);
	close(saved);
	EXPECT_FALSE(song.IsPlaying());
	EXPECT_NE(printed.find("Could not start /nonexistent/timidity: No such file or directory"), std::string::npos) << printed;
	EXPECT_NE(ReadWholeFile(dir.Join("stderr")).find("execvp failed\n"), std::string::npos);
}

// A looping song keeps the program running until the song is stopped, which ends the child, also
// one that ignores the request to end (and then waits on the full pipe).
TEST(TimidityPPDevice, StoppingEndsTheChild)
{
	for (bool ignoresTerm : { false, true })
	{
		FakeTimidity fake;
		if (ignoresTerm) fake.Dir.AddFile("ignoreterm", "");
		ScopedSettings settings({ "timidity_exe \"" + fake.Program + "\"" });
		PulledStreamOutput out;
		ScopedOutput scoped(&out);
		TimidityPPMIDIDevice *device = new TimidityPPMIDIDevice("");
		std::unique_ptr<FileReader> r(ReaderFor(Song));
		MIDISong2 song(*r, MIDIDEV_TIMIDITYPP, "");
		song.PlayOnDevice(device, true, 0);
		ASSERT_TRUE(song.IsPlaying());
		pid_t child = device->GetChildPid();
		ASSERT_GT(child, 0);
		std::string audio;
		for (int i = 0; i < 20; ++i)
		{
			EXPECT_TRUE(PullBytes(out.Last, audio));
		}
		EXPECT_GT(std::count(audio.begin(), audio.end(), '@'), 4096);
		EXPECT_TRUE(song.IsPlaying());
		EXPECT_EQ(fake.Args().find("-idl\n"), fake.Args().find("-id"));
		auto start = std::chrono::steady_clock::now();
		song.Stop();
		EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << ignoresTerm;
		EXPECT_FALSE(song.IsPlaying());
		EXPECT_NE(kill(child, 0), 0) << "the child is gone and reaped; ignores the request: " << ignoresTerm;
	}
}

// Each row: a setting and the value it reads back.
TEST(TimidityPPDevice, SettingsAreBounded)
{
	ScopedSettings settings({});
	struct Case { const char *command, *name, *readback; };
	const Case cases[] = {
		{ "timidity_frequency 100000", "timidity_frequency", "65000" },
		{ "timidity_frequency 1000", "timidity_frequency", "4000" },
		{ "timidity_pipe -5", "timidity_pipe", "0" },
		{ "timidity_mastervolume 5", "timidity_mastervolume", "4" },
		{ "timidity_mastervolume -1", "timidity_mastervolume", "0" },
		{ "timidity_exe /opt/timidity", "timidity_exe", "/opt/timidity" },
	};
	for (const Case &c : cases)
	{
		RunConsole(c.command);
		EXPECT_EQ(RunConsole(c.name), std::string("\"") + c.name + "\" is \"" + c.readback + "\"\n") << c.command;
	}
}

namespace
{

// The device reading a pipe the test writes into, as the program would.
struct PipedDevice : TimidityPPMIDIDevice
{
	PipedDevice() : TimidityPPMIDIDevice("")
	{
		if (pipe(Ends) == 0) PipeFds[0] = Ends[0];
		WaitLimit = 20;
	}
	~PipedDevice() { close(Ends[1]); }
	void Write(const std::string &bytes) { ASSERT_EQ(write(Ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
	std::string Fill(int len)
	{
		std::string buffer(size_t(len), 'x');
		FillStream(nullptr, &buffer[0], len, this);
		return buffer;
	}
	int Ends[2] = { -1, -1 };
};

}

// The program's audio arrives in pieces that need not be whole frames (16-bit stereo: four bytes,
// left then right). A fill plays the whole frames it got and silence for the rest; the start of a
// frame cut short is played at the start of the next fill, so left stays left.
TEST(TimidityPPDevice, AShortReadKeepsTheChannelsInStep)
{
	PipedDevice device;
	const std::string frame = "LlRr";
	device.Write(frame + "Ll");
	EXPECT_EQ(device.Fill(8), frame + std::string(4, '\0'));
	device.Write("Rr" + frame + frame);
	EXPECT_EQ(device.Fill(8), frame + frame);
	EXPECT_EQ(device.Fill(8), frame + std::string(4, '\0'));
}

// Each row: timidity_exe and timidity_extargs, and the words the program gets before the chorus
// option. Quotes and backslashes work as in a shell; nothing is expanded.
TEST(TimidityPPDevice, SettingsSplitIntoWordsAsAShellWould)
{
	struct Case { const char *exe, *extargs; std::vector<std::string> words; };
	const Case cases[] = {
		{ "/opt/timidity", "", { "/opt/timidity" } },
		{ "/opt/timidity -A120", "", { "/opt/timidity", "-A120" } },
		{ "'/opt/My Programs/timidity'", "", { "/opt/My Programs/timidity" } },
		{ "timidity", "-c \"/home/me/My Sounds/timidity.cfg\" -A 80", { "timidity", "-c", "/home/me/My Sounds/timidity.cfg", "-A", "80" } },
		{ "timidity", "-c My\\ Sounds.cfg", { "timidity", "-c", "My Sounds.cfg" } },
		{ "timidity", "-c \"a\\\"b\\\\c\\d\"", { "timidity", "-c", "a\"b\\c\\d" } },
		{ "timidity", "-x '' $HOME ~/x `id`", { "timidity", "-x", "", "$HOME", "~/x", "`id`" } },
		{ "timidity", "a\\\nb  \\\n c", { "timidity", "ab", "c" } },
	};
	for (const Case &c : cases)
	{
		ScopedSettings settings({});
		timidity_exe = c.exe;
		timidity_extargs = c.extargs;
		TimidityPPMIDIDevice device("");
		std::vector<std::string> args = device.GetArguments();
		auto chorus = std::find(args.begin(), args.end(), "-EFchorus=0");
		EXPECT_EQ(std::vector<std::string>(args.begin(), chorus), c.words) << c.exe << " | " << c.extargs;
	}
}

// A quote left open in the settings is reported, and no program is started from a guess at what
// was meant.
TEST(TimidityPPDevice, AnOpenQuoteStartsNothing)
{
	for (const char *extargs : { "-c \"/home/me/My Sounds.cfg", "-c '/home/me" })
	{
		FakeTimidity fake;
		ScopedSettings settings({ "timidity_exe \"" + fake.Program + "\"" });
		timidity_extargs = extargs;
		PulledStreamOutput out;
		ScopedOutput scoped(&out);
		std::unique_ptr<TimidityPPMIDIDevice> device;
		std::string printed = CaptureConsole([&] { device.reset(new TimidityPPMIDIDevice("")); });
		EXPECT_NE(printed.find("A quote is left open in timidity_exe or timidity_extargs.\n"), std::string::npos) << printed;
		ASSERT_EQ(device->Open(nullptr, nullptr), 0);
		std::unique_ptr<FileReader> r(ReaderFor(Song));
		MIDISong2 song(*r, MIDIDEV_TIMIDITYPP, "");
		device->Preprocess(&song, false);
		EXPECT_EQ(device->Resume(), 1) << extargs;
		EXPECT_EQ(device->GetChildPid(), -1);
		EXPECT_FALSE(std::filesystem::exists(fake.Dir.Join("args")));
	}
}

// The stream is started looping when the song loops, at timidity_mastervolume.
TEST(TimidityPPDevice, TheStreamLoopsAsTheSongDoes)
{
	for (bool looping : { false, true })
	{
		FakeTimidity fake;
		ScopedSettings settings({ "timidity_exe \"" + fake.Program + "\"", "timidity_mastervolume 2.5" });
		PulledStreamOutput out;
		ScopedOutput scoped(&out);
		TimidityPPMIDIDevice *device = new TimidityPPMIDIDevice("");
		std::unique_ptr<FileReader> r(ReaderFor(Song));
		MIDISong2 song(*r, MIDIDEV_TIMIDITYPP, "");
		song.PlayOnDevice(device, looping, 0);
		ASSERT_NE(out.Last, nullptr);
		EXPECT_TRUE(out.Last->Playing);
		EXPECT_EQ(out.Last->PlayLooping, looping);
		EXPECT_FLOAT_EQ(out.Last->PlayVolume, 2.5f);
		song.Stop();
	}
}
