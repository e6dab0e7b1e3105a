// The emulated FM sound chips behind OPL music. Four interchangeable cores share this interface:
// the music player writes registers and asks for blocks of samples at OPL_SAMPLE_RATE. A core is not
// thread-safe: its caller serialises every call (and the OPL2 core's scratch values are shared by
// all its instances, so two of them never render at the same time).
#ifndef __OPL_H__
#define __OPL_H__

// Every core produces one output frame per emulated chip sample.
enum { OPL_SAMPLE_RATE = 49716 };

class OPLEmul
{
public:
	OPLEmul() {}
	virtual ~OPLEmul() {}

	// Returns the chip to its power-on state.
	virtual void Reset() = 0;
	// Writes register reg (0x000-0x1FF; the OPL2 core drops bit 8) with v; higher bits of v are
	// ignored, and registers the chip does not have change nothing.
	virtual void WriteReg(int reg, int v) = 0;
	// Renders samples frames and adds them into buffer (mono or interleaved stereo, per core); the
	// caller zeroes the buffer first. 0 or fewer frames change nothing.
	virtual void Update(float *buffer, int samples) = 0;
	// The left and right gain of one melodic channel; how a core uses them depends on its stereo flag.
	virtual void SetPanning(int c, float left, float right) = 0;
};

// Each allocates one core, owned by the caller. The stereo flag is fixed for the core's life.
OPLEmul *YM3812Create(bool stereo);
OPLEmul *DBOPLCreate(bool stereo);
OPLEmul *JavaOPLCreate(bool stereo);
OPLEmul *VraskOPL3Create(bool stereo);

#endif
