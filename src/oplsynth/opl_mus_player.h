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

#endif
