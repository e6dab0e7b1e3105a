// The TiMidity++ MIDI device: the whole song is written to a temporary MIDI file, the outside
// TiMidity++ program is started on it as a child process, and the audio it writes to a pipe is
// played through a stream of the sound output (or, without a pipe, by the program itself).
#ifndef MUSIC_TIMIDITY_H
#define MUSIC_TIMIDITY_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "music_pseudo_mididevice.h"
#include "m_specialpaths.h"

// The process number of the TiMidity++ child that the child-exit handler last reaped.
extern volatile pid_t ChildQuit;
// Installs the child-exit handler; once, at music start-up. It reaps only the device's own child,
// so other children of the program keep their exit status for whoever waits for them.
void TimidityPP_InstallChildHandler();

class TimidityPPMIDIDevice : public PseudoMIDIDevice
{
public:
	// The song's device argument does not choose the program: that is timidity_exe alone.
	explicit TimidityPPMIDIDevice(const char *args);
	~TimidityPPMIDIDevice();

	int Open(MidiCallback callback, void *userdata) override;
	bool IsOpen() const override;
	int Resume() override;
	void Stop() override;
	void TimidityVolumeChanged() override;
	bool Preprocess(MIDIStreamer *song, bool looping) override;

	// The command line as it would be typed (for the developer message), and the words the
	// program is given, the program first.
	const FString &GetCommandLine() const { return CmdLine; }
	std::vector<std::string> GetArguments() const;
	const char *GetTempFileName() const { return TempFile.GetName(); }
	pid_t GetChildPid() const { return ChildPid; }

	static bool FillStream(SoundStream *stream, void *buff, int len, void *userdata);

protected:
	bool LaunchTimidity();

	FTempFileName TempFile;
	int PipeFds[2] = { -1, -1 };
	mutable pid_t ChildPid = -1;
	FString CmdLine;
	int LoopFlagPos = -1;
	// Bytes of one frame of the pipe's audio, and the start of a frame that a read cut short,
	// kept for the next fill so that the channels stay in step.
	int FrameSize = 4;
	uint8_t Carry[4];
	int CarryBytes = 0;
	// How long a fill waits for the program's audio, in milliseconds.
	int WaitLimit = 90;
	// The longest pipe, in milliseconds of audio, whatever timidity_pipe says.
	static constexpr int MaxPipeMilliseconds = 1000;
	// How long Stop waits for the program to end when asked before it ends it, in milliseconds.
	static constexpr int StopWaitLimit = 500;
	// The words before the output options, and the output options themselves; WordsValid is false
	// when the settings could not be split into words, and the program is then not started.
	std::vector<std::string> Words;
	bool WordsValid = true;
	std::string OutputOption;
};

#endif
