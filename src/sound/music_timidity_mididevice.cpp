// The TiMidity++ MIDI device. The program is the one the user's timidity_exe names; its arguments
// are built as a list and handed to it directly (no shell and no word expansion), so nothing a
// song or an add-on says can change what runs. The temporary MIDI file is made by mkstemp.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "music_timidity.h"
#include "i_music.h"
#include "i_sound.h"
#include "c_cvars.h"
#include "m_specialpaths.h"
#include "music_midistream.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"

CVAR(String, timidity_exe, "timidity", CVF_ARCHIVE | CVF_GLOBAL);
CVAR(String, timidity_extargs, "", CVF_ARCHIVE | CVF_GLOBAL);
CVAR(String, timidity_chorus, "0", CVF_ARCHIVE | CVF_GLOBAL);
CVAR(String, timidity_reverb, "0", CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, timidity_stereo, true, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, timidity_8bit, false, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, timidity_byteswap, false, CVF_ARCHIVE | CVF_GLOBAL);

CUSTOM_CVAR(Float, timidity_mastervolume, 1.f, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < 0.f)
		self = 0.f;
	else if (self > 4.f)
		self = 4.f;
	if (currSong != nullptr)
		currSong->TimidityVolumeChanged();
}

// Milliseconds of audio the pipe holds.
CUSTOM_CVAR(Int, timidity_pipe, 90, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < 0)
		self = 0;
}

CUSTOM_CVAR(Int, timidity_frequency, 44100, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < 4000)
		self = 4000;
	else if (self > 65000)
		self = 65000;
}

volatile pid_t ChildQuit;
// The child the handler may reap: the one device that runs the program.
static volatile pid_t TimidityChild = -1;

static void ChildSigHandler(int)
{
	int saved = errno;
	pid_t child = TimidityChild;
	if (child > 0 && waitpid(child, nullptr, WNOHANG) == child)
	{
		ChildQuit = child;
	}
	errno = saved;
}

void TimidityPP_InstallChildHandler()
{
	struct sigaction action;
	memset(&action, 0, sizeof(action));
	action.sa_handler = ChildSigHandler;
	sigemptyset(&action.sa_mask);
	// Calls interrupted by the signal go on; stopped children are no news.
	action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
	sigaction(SIGCHLD, &action, nullptr);
}

// Splits a setting into words as a shell reads plain words: white space separates them, quotes
// and backslashes keep what they enclose together ("My Sounds/timidity.cfg" stays one word), and
// nothing is expanded. False for a quote left open; words already found stay in words.
static bool SplitWords(const char *text, std::vector<std::string> &words)
{
	std::string word;
	bool inword = false;
	for (const char *p = text; *p != 0; ++p)
	{
		char c = *p;
		if (c == ' ' || c == '\t' || c == '\n')
		{
			if (inword)
			{
				words.push_back(word);
				word.clear();
				inword = false;
			}
			continue;
		}
		if (c == '\\' && p[1] == '\n')
		{
			++p;	// a line continued
			continue;
		}
		inword = true;
		if (c == '\\')
		{
			// A backslash at the very end stands for itself.
			word += p[1] != 0 ? *++p : c;
		}
		else if (c == '\'')
		{
			const char *close = strchr(p + 1, '\'');
			if (close == nullptr)
			{
				return false;
			}
			word.append(p + 1, close);
			p = close;
		}
		else if (c == '"')
		{
			for (++p; *p != '"'; ++p)
			{
				if (*p == 0)
				{
					return false;
				}
				// Inside double quotes a backslash keeps only these characters from their meaning.
				if (*p == '\\' && p[1] != 0 && strchr("\"\\$`\n", p[1]) != nullptr)
				{
					++p;
					if (*p == '\n')
					{
						continue;
					}
				}
				word += *p;
			}
		}
		else
		{
			word += c;
		}
	}
	if (inword)
	{
		words.push_back(word);
	}
	return true;
}

// Waits up to ms milliseconds (for ever when negative) for the child to end; true when it has,
// including when the child-exit handler reaped it first.
static bool WaitForChild(pid_t pid, int ms)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
	for (;;)
	{
		pid_t got = waitpid(pid, nullptr, ms < 0 ? 0 : WNOHANG);
		if (got == pid || (got < 0 && errno == ECHILD))
		{
			return true;
		}
		if (got < 0 && errno != EINTR)
		{
			return false;
		}
		if (ms >= 0)
		{
			if (std::chrono::steady_clock::now() >= deadline)
			{
				return false;
			}
			usleep(5000);
		}
	}
}

TimidityPPMIDIDevice::TimidityPPMIDIDevice(const char *args)
	: TempFile("qmid")
{
	if (TempFile.GetName() == nullptr)
	{
		Printf(PRINT_BOLD, "Could not create temp music file\n");
	}
	if (args != nullptr && *args != 0)
	{
		DPrintf("TiMidity++ plays with timidity_exe; the song's device argument \"%s\" is not used.\n", args);
	}
	CmdLine.Format("%s %s -EFchorus=%s -EFreverb=%s -s%d ", *timidity_exe, *timidity_extargs, *timidity_chorus,
		*timidity_reverb, *timidity_frequency);
	// The program may be named with options of its own, as the extra arguments are given.
	if (!SplitWords(timidity_exe, Words) || !SplitWords(timidity_extargs, Words))
	{
		Printf(PRINT_BOLD, "A quote is left open in timidity_exe or timidity_extargs.\n");
		WordsValid = false;
	}
	Words.push_back(std::string("-EFchorus=") + *timidity_chorus);
	Words.push_back(std::string("-EFreverb=") + *timidity_reverb);
	Words.push_back("-s" + std::to_string(*timidity_frequency));
}

TimidityPPMIDIDevice::~TimidityPPMIDIDevice()
{
	TimidityPPMIDIDevice::Stop();
	for (int &fd : PipeFds)
	{
		if (fd >= 0)
		{
			close(fd);
			fd = -1;
		}
	}
}

int TimidityPPMIDIDevice::Open(MidiCallback, void *)
{
	// The pipe holds at most a second of audio: a longer one would make the stream's buffer huge
	// (or, past the range of a size, no size at all) and a fill wait that long for the program.
	int pipems = *timidity_pipe < MaxPipeMilliseconds ? *timidity_pipe : MaxPipeMilliseconds;
	int size = pipems * *timidity_frequency / 1000;
	FrameSize = (timidity_8bit ? 1 : 2) * (timidity_stereo ? 2 : 1);
	CarryBytes = 0;
	WaitLimit = pipems > 0 ? pipems : 1;
	if (!timidity_8bit)
	{
		size <<= 1;
	}
	if (timidity_stereo)
	{
		size <<= 1;
	}
	if (size != 0)
	{
		if (pipe(PipeFds) != 0)
		{
			Printf(PRINT_BOLD, "Could not create a data pipe for TiMidity++.\n");
			PipeFds[0] = PipeFds[1] = -1;
			size = 0;
		}
		else
		{
			// The read end stays in this process only.
			fcntl(PipeFds[0], F_SETFD, FD_CLOEXEC);
			Stream = GSnd != nullptr ? GSnd->CreateStream(FillStream, size,
				(timidity_8bit ? SSF_BITS8 : 0) | (timidity_stereo ? 0 : SSF_MONO), timidity_frequency, this) : nullptr;
			if (Stream == nullptr)
			{
				Printf(PRINT_BOLD, "Could not create music stream.\n");
				close(PipeFds[0]);
				close(PipeFds[1]);
				PipeFds[0] = PipeFds[1] = -1;
				size = 0;
			}
		}
	}
	if (size != 0)
	{
		CmdLine += "-o - -Ors";
		Words.push_back("-o");
		Words.push_back("-");
		OutputOption = "-Ors";
	}
	else
	{
		Printf(PRINT_BOLD, "If your soundcard cannot play more than one\nwave at a time, you will hear no music.\n");
		CmdLine += "-Od";
		OutputOption = "-Od";
	}
	const char *format = timidity_stereo ? "S" : "M";
	const char *width = timidity_8bit ? "8" : "1";
	CmdLine += format;
	CmdLine += width;
	OutputOption += format;
	OutputOption += width;
	if (timidity_byteswap)
	{
		CmdLine += "x";
		OutputOption += "x";
	}
	LoopFlagPos = int(CmdLine.Len()) + 4;
	CmdLine += " -idl ";
	CmdLine += TempFile.GetName() != nullptr ? TempFile.GetName() : "";
	return 0;
}

std::vector<std::string> TimidityPPMIDIDevice::GetArguments() const
{
	std::vector<std::string> args = Words;
	if (!OutputOption.empty())
	{
		args.push_back(OutputOption);
	}
	bool looping = LoopFlagPos >= 0 && LoopFlagPos < int(CmdLine.Len()) && CmdLine[LoopFlagPos] == 'l';
	args.push_back(looping ? "-idl" : "-id");
	args.push_back(TempFile.GetName() != nullptr ? TempFile.GetName() : "");
	return args;
}

bool TimidityPPMIDIDevice::Preprocess(MIDIStreamer *song, bool looping)
{
	if (CmdLine.IsEmpty() || LoopFlagPos < 0)
	{
		return false;
	}
	CmdLine.LockBuffer()[LoopFlagPos] = looping ? 'l' : ' ';
	CmdLine.UnlockBuffer();
	Looping = looping;

	TArray<uint8_t> midi;
	song->CreateSMF(midi, looping ? 0 : 1);
	FILE *f = TempFile.GetName() != nullptr ? fopen(TempFile.GetName(), "wb") : nullptr;
	if (f == nullptr)
	{
		Printf(PRINT_BOLD, "Could not open temp music file\n");
		return false;
	}
	size_t written = midi.Size() > 0 ? fwrite(&midi[0], 1, midi.Size(), f) : 0;
	if (fclose(f) != 0 || written != midi.Size())
	{
		Printf(PRINT_BOLD, "Could not write temp music file\n");
	}
	return false;
}

bool TimidityPPMIDIDevice::LaunchTimidity()
{
	if (CmdLine.IsEmpty() || ChildPid != -1)
	{
		return false;
	}
	DPrintf("cmd: \034G%s\n", CmdLine.GetChars());
	if (!WordsValid || Words.empty())
	{
		return false;
	}

	std::vector<std::string> args = GetArguments();
	std::vector<char *> argv;
	for (std::string &a : args)
	{
		argv.push_back(&a[0]);
	}
	argv.push_back(nullptr);

	// A second pipe, closed by a successful exec, tells whether the program started.
	int status[2];
	if (pipe(status) != 0)
	{
		Printf(PRINT_BOLD, "Could not fork when trying to start timidity\n");
		return false;
	}
	fcntl(status[1], F_SETFD, FD_CLOEXEC);

	pid_t pid = fork();
	if (pid == 0)
	{
		close(status[0]);
		if (PipeFds[0] >= 0)
		{
			close(PipeFds[0]);
		}
		if (PipeFds[1] >= 0)
		{
			dup2(PipeFds[1], STDOUT_FILENO);
			close(PipeFds[1]);
		}
		int null = open("/dev/null", O_RDONLY);
		if (null >= 0)
		{
			dup2(null, STDIN_FILENO);
			close(null);
		}
		execvp(argv[0], argv.data());
		int err = errno;
		static const char failed[] = "execvp failed\n";
		ssize_t unused = write(STDERR_FILENO, failed, sizeof(failed) - 1);
		unused = write(status[1], &err, sizeof(err));
		(void)unused;
		// Nothing of the program may run in the child: no exit handlers, no buffered output.
		_exit(127);
	}
	close(status[1]);
	if (pid == -1)
	{
		close(status[0]);
		Printf(PRINT_BOLD, "Could not fork when trying to start timidity\n");
		return false;
	}
	ChildPid = pid;
	TimidityChild = pid;
	if (PipeFds[1] >= 0)
	{
		close(PipeFds[1]);
		PipeFds[1] = -1;
	}
	int err = 0;
	ssize_t got;
	do
	{
		got = read(status[0], &err, sizeof(err));
	} while (got < 0 && errno == EINTR);
	close(status[0]);
	if (got > 0)
	{
		Printf(PRINT_BOLD, "Could not start %s: %s\n", argv[0], strerror(err));
		if (ChildQuit != pid)
		{
			waitpid(pid, nullptr, 0);
		}
		TimidityChild = -1;
		ChildPid = -1;
		return false;
	}
	return true;
}

int TimidityPPMIDIDevice::Resume()
{
	if (Started)
	{
		return 0;
	}
	if (!LaunchTimidity())
	{
		return 1;
	}
	if (Stream != nullptr && !Stream->Play(Looping, timidity_mastervolume))
	{
		return 1;
	}
	Started = true;
	return 0;
}

void TimidityPPMIDIDevice::Stop()
{
	if (Started && Stream != nullptr)
	{
		Stream->Stop();
	}
	if (ChildPid != -1)
	{
		// A child the handler already reaped is not signalled: its number may be another's now.
		if (ChildQuit != ChildPid)
		{
			if (kill(ChildPid, SIGTERM) != 0)
			{
				kill(ChildPid, SIGKILL);
			}
			// A program that does not end when asked (it ignores the request, or waits to write
			// into the pipe nobody reads now) is ended outright: stopping a song never hangs.
			if (!WaitForChild(ChildPid, StopWaitLimit))
			{
				kill(ChildPid, SIGKILL);
				WaitForChild(ChildPid, -1);
			}
		}
		if (TimidityChild == ChildPid)
		{
			TimidityChild = -1;
		}
		ChildPid = -1;
	}
	Started = false;
}

bool TimidityPPMIDIDevice::IsOpen() const
{
	if (ChildPid == -1)
	{
		return false;
	}
	if (ChildQuit == ChildPid || waitpid(ChildPid, nullptr, WNOHANG) == ChildPid)
	{
		if (TimidityChild == ChildPid)
		{
			TimidityChild = -1;
		}
		ChildPid = -1;
		return false;
	}
	return true;
}

void TimidityPPMIDIDevice::TimidityVolumeChanged()
{
	if (Stream != nullptr)
	{
		Stream->SetVolume(timidity_mastervolume);
	}
}

bool TimidityPPMIDIDevice::FillStream(SoundStream *, void *buff, int len, void *userdata)
{
	TimidityPPMIDIDevice *device = (TimidityPPMIDIDevice *)userdata;
	if (device->ChildPid != -1 && ChildQuit == device->ChildPid)
	{
		ChildQuit = 0;
		fprintf(stderr, "child gone\n");
		device->ChildPid = -1;
		return false;
	}
	// The program writes when it can; a fill takes what arrives within about a buffer's time and
	// plays silence for the rest. Only whole frames are played: a frame cut short waits for its
	// remaining bytes, or the channels would change places for the rest of the song.
	uint8_t *out = (uint8_t *)buff;
	int got = 0;
	if (device->CarryBytes > 0 && device->CarryBytes < len)
	{
		memcpy(out, device->Carry, size_t(device->CarryBytes));
		got = device->CarryBytes;
	}
	device->CarryBytes = 0;
	if (device->PipeFds[0] >= 0)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(device->WaitLimit);
		while (got < len)
		{
			int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
			pollfd fds = { device->PipeFds[0], POLLIN, 0 };
			int ready = poll(&fds, 1, left > 0 ? left : 0);
			if (ready < 0 && errno == EINTR)
			{
				continue;
			}
			if (ready <= 0)
			{
				break;
			}
			ssize_t n = read(device->PipeFds[0], out + got, size_t(len - got));
			if (n < 0 && errno == EINTR)
			{
				continue;
			}
			if (n <= 0)
			{
				break;
			}
			got += int(n);
		}
	}
	int frame = device->FrameSize > 0 && device->FrameSize <= int(sizeof(device->Carry)) ? device->FrameSize : 1;
	int whole = got - got % frame;
	if (whole < got)
	{
		device->CarryBytes = got - whole;
		memcpy(device->Carry, out + whole, size_t(device->CarryBytes));
	}
	if (whole < len)
	{
		memset(out + whole, 0, size_t(len - whole));
	}
	return true;
}
