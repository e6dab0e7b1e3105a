// OPL music: the instrument bank of the GENMIDI lump, the register writer of the emulated chip set
// and the MIDI-to-FM voice driver. The driver turns note, controller, program and pitch-wheel
// messages into register writes and decides which OPL channel sounds which note. None of this
// locks: its owner (the OPL player) calls it under its own lock or before its stream starts.
#ifndef MUSLIB_H
#define MUSLIB_H

#include <stdint.h>

#include "opl.h"

class FileReader;

enum
{
	GENMIDI_NUM_INSTRS = 128,
	GENMIDI_NUM_PERCUSSION = 47,
	GENMIDI_NUM_TOTAL = GENMIDI_NUM_INSTRS + GENMIDI_NUM_PERCUSSION,
	GENMIDI_SIGNATURE_SIZE = 8,
	GENMIDI_RECORD_SIZE = 36,

	MAXOPL2CHIPS = 8,
	MAX_VOICES = 72,		// 8 chips of 9 channels (or 4 OPL3 cores of 18)
	CHANNELS = 16,
	PERCUSSION = 15,		// the driver's percussion channel; MIDI's 9 is swapped in by the device
};

// One operator pair of an instrument, in the order of the lump; each byte is written to the
// register named in its comment.
struct OPL2instrument
{
	uint8_t modChar;		// 0x20 modulator
	uint8_t modAttack;		// 0x60
	uint8_t modSustain;		// 0x80
	uint8_t modWave;		// 0xE0
	uint8_t modScale;		// 0x40 key scaling bits
	uint8_t modLevel;		// 0x40 output level
	uint8_t feedbackConn;	// 0xC0; bit 0 set: both operators are heard
	uint8_t carChar;		// 0x20 carrier
	uint8_t carAttack;		// 0x60
	uint8_t carSustain;		// 0x80
	uint8_t carWave;		// 0xE0
	uint8_t carScale;		// 0x40 key scaling bits
	uint8_t carLevel;		// 0x40 output level
	uint8_t reserved;
	int16_t noteOffset;		// semitones added to the played note
};

enum
{
	INSTR_FIXEDNOTE = 0x0001,
	INSTR_TWOVOICE = 0x0004,
};

struct OP2instrEntry
{
	uint16_t flags;
	uint8_t fineTune;		// detune of the second voice, 128 = none
	uint8_t fixedNote;
	OPL2instrument voice1;
	OPL2instrument voice2;
};

static_assert(sizeof(OPL2instrument) == 16, "instrument voices are read straight from the lump");
static_assert(sizeof(OP2instrEntry) == GENMIDI_RECORD_SIZE, "instrument records are read straight from the lump");

// The core kind new OPL songs and devices use: 0 the OPL2 core, 1 to 3 the OPL3 cores.
extern int current_opl_core;
// Picks the core from opl_core, or from the first character of a device argument when that is a
// digit 0 to 3.
void OPL_SetCore(const char *args);

// The register writer of the emulated chip set. Chips are numbered OPL2 chips of 9 channels; with
// OPL3 cores two consecutive numbers share one core (the odd one its high bank).
class OPLio
{
public:
	virtual ~OPLio();

	// Makes the cores for numchips OPL2 chips (1 to 8) and writes the start-up state; the number of
	// cores made, 0 when OPL playback is impossible.
	virtual int OPLinit(uint32_t numchips, bool stereo = false, bool initopl3 = false);
	virtual void OPLdeinit();
	virtual void OPLwriteReg(int which, uint32_t reg, uint8_t data);
	// Only the capture writers use these, to time their files.
	virtual void SetClockRate(double /*samples_per_tick*/) {}
	virtual void WriteDelay(int /*ticks*/) {}

	void OPLwriteChannel(uint32_t regbase, uint32_t channel, uint8_t data1, uint8_t data2);
	void OPLwriteValue(uint32_t regbase, uint32_t channel, uint8_t value);
	void OPLwriteFreq(uint32_t channel, uint32_t freq, uint32_t pitch, uint32_t keyon);
	static uint32_t OPLconvertVolume(uint32_t data, uint32_t volume);
	void OPLwriteVolume(uint32_t channel, const OPL2instrument *instr, uint32_t volume);
	void OPLwritePan(uint32_t channel, const OPL2instrument *instr, int pan);
	void OPLwriteInstrument(uint32_t channel, const OPL2instrument *instr);
	void OPLshutup();
	void OPLwriteInitState(bool initopl3);

	OPLEmul *chips[MAXOPL2CHIPS] = {};
	uint32_t channelCount = 0;
	uint32_t coreCount = 0;
	bool opl3Mode = false;
};

enum
{
	VS_SECOND = 1,
	VS_HELD = 2,
	VS_VIBRATO = 4,
	VS_FREE = 0x80,
};

struct VoiceState
{
	uint8_t midiChannel;	// bit 7 set once released, so a free voice matches no channel
	uint8_t note;
	uint8_t flags;
	uint8_t realNote;
	int8_t fineTune;
	int pitch;
	int velocity;
	int finalVolume;
	const OPL2instrument *instrument;
	uint64_t lastUsed;
};

// The voice driver. Channel 15 is its percussion channel.
class musicBlock
{
public:
	musicBlock();
	~musicBlock();

	// Reads a GENMIDI lump: 0, -2 for a wrong signature (the old bank stays), -3 out of memory.
	// A short lump leaves the missing records zero.
	int OPLloadBank(FileReader &data);

	void OPLplayMusic(int vol);
	void OPLstopMusic();
	void OPLresetControllers(uint32_t channel, int vol);
	void OPLplayNote(uint32_t channel, uint8_t note, int volume);
	void OPLreleaseNote(uint32_t channel, uint8_t note);
	// value is the 14-bit wheel position, 8192 the centre.
	void OPLpitchWheel(uint32_t channel, int value);
	// The driver's own controller numbering (the device maps MIDI's onto it).
	void OPLchangeControl(uint32_t channel, uint8_t controller, int value);
	void OPLprogramChange(uint32_t channel, int value);

	const uint8_t *scorePos = nullptr;
	const uint8_t *scoreData = nullptr;
	int chanProgram[CHANNELS];
	uint8_t chanMainVol[CHANNELS];
	uint8_t chanVelocity[CHANNELS];
	int8_t chanPan[CHANNELS];
	// 1/32 semitone, 64 unbent; a range of up to 127 semitones bends by about ±4,100 steps.
	int16_t chanBend[CHANNELS];
	uint8_t chanHold[CHANNELS];
	uint8_t chanModWheel[CHANNELS];
	uint16_t chanBendRange[CHANNELS];
	uint16_t chanParamNum[CHANNELS];
	uint8_t chanExpression[CHANNELS];

	OPLio *oplIO = nullptr;
	OP2instrEntry *bank = nullptr;
	uint64_t tickClock = 0;
	VoiceState voices[MAX_VOICES];

protected:
	const OP2instrEntry *getInstrument(uint32_t channel, uint8_t note) const;
	int findFreeChannel(uint32_t flag, uint32_t channel, uint8_t note);
	void occupyChannel(uint32_t slot, uint32_t channel, int note, int volume, const OP2instrEntry *instrument,
		uint8_t secondary);
	void releaseChannel(uint32_t slot, uint32_t killed);
	void releaseSustain(uint32_t channel);
	static uint32_t calcVolume(uint32_t channelVolume, uint32_t channelExpression, uint32_t noteVolume);
	void writeFrequency(uint32_t slot, uint32_t note, int pitch, uint32_t keyOn);
	void writeModulation(uint32_t slot, const OPL2instrument *instr, int state);
};

#endif
