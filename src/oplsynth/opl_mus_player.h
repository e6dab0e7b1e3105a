// The OPL player: runs the emulated chips between ticks of a timed event source, asks its subclass
// for each tick's events, and removes the DC offset that FM synthesis leaves in the output. The
// OPL MIDI device and the raw OPL log song derive from it.
#ifndef OPL_MUS_PLAYER_H
#define OPL_MUS_PLAYER_H

#include "muslib.h"
#include "i_criticalsection.h"

class OPLmusicBlock : public musicBlock
{
public:
	OPLmusicBlock();
	virtual ~OPLmusicBlock();

	// Fills len bytes of 32-bit float frames (stereo when WidePan or OPL3, else mono); false once
	// the song has ended.
	bool ServiceStream(void *buff, int numbytes);
	// Pulls the DC offset of count samples toward zero.
	void OffsetSamples(float *buff, int count);
	// Back to the start of the song.
	virtual void Restart();
	// Called from the game thread: makes the chips again for the current settings.
	void ResetChips();

protected:
	// Plays the events due now and returns the ticks to the next one, 0 at the song's end.
	virtual int PlayTick() = 0;

	double NextTickIn = 0;
	double TickSamples = 0;
	int ChipCount;
	bool LoopSong = false;
	double DCOffset = 0;
	bool WidePan = false;
	FCriticalSection ChipLock;
};

class FileReader;

// The player of recorded OPL register logs: RDos raw data, the "ADLIB" tick log and DOSBox raw
// data versions 1 and 2. PlayTick replays the register writes and returns the log's delays.
class OPLmusicFile : public OPLmusicBlock
{
public:
	// Reads and identifies the whole log; IsValid tells whether it was accepted.
	OPLmusicFile(FileReader *reader);
	// The capture copy of source, replaying into a register log file.
	OPLmusicFile(const OPLmusicFile *source, const char *dumpname);
	~OPLmusicFile();

	bool IsValid() const { return scoreData != nullptr; }
	void SetLooping(bool loop) { LoopSong = loop; }
	// Replays the whole log once into the chip writer (for captures).
	void Dump();
	void Restart() override;
	int GetLogKind() const { return LogKind; }
	double GetTickSamples() const { return TickSamples; }

protected:
	OPLmusicFile() {}
	int PlayTick() override;
	// Where the records of an "ADLIB" log begin, or -1 when the header is cut short.
	int AdlibStart() const;

	enum { RDosPlay, IMF, DosBox1, DosBox2 };
	int LogKind = RDosPlay;
	int LogLength = 0;
	int SelectedChip = 0;
	uint8_t *LogData = nullptr;
};

#endif
