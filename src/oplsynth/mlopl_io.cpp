// The register writer of the emulated OPL chip set: core creation, channel and operator register
// mapping, and the composite writes of the voice driver (instrument, volume, pan, frequency).
#include <assert.h>
#include <math.h>
#include <string.h>

#include "muslib.h"
#include "c_cvars.h"
#include "basictypes.h"
#include "i_musicinterns.h"

int current_opl_core;

CVAR(Int, opl_core, 0, CVF_ARCHIVE | CVF_GLOBAL);

CUSTOM_CVAR(Int, opl_numchips, 2, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self <= 0)
	{
		self = 1;
	}
	else if (self > MAXOPL2CHIPS)
	{
		self = MAXOPL2CHIPS;
	}
	else
	{
		// A raw OPL log song that plays takes the new count at once.
		OPL_ResetActiveChips();
	}
}

void OPL_SetCore(const char *args)
{
	current_opl_core = opl_core;
	if (args != nullptr && *args >= '0' && *args < '4')
	{
		current_opl_core = *args - '0';
	}
}

// Modulator register offsets of a chip's 9 channels; the carrier is 3 higher.
static const uint8_t op_num[9] = { 0, 1, 2, 8, 9, 10, 16, 17, 18 };

// F-numbers in 1/32-semitone steps: entries 284-667 are one octave, those below extend it down.
struct FFreqTable
{
	uint16_t v[668];
	FFreqTable()
	{
		for (int c = 0; c < 668; ++c)
		{
			v[c] = uint16_t(floor(513.0 * pow(2.0, (c - 284) / 384.0)));
		}
		v[352] = 580;
		v[651] = 995;
		v[667] = 876;
	}
};
static const FFreqTable frequencies;

static const uint8_t volumetable[128] = {
	0, 1, 3, 5, 6, 8, 10, 11, 13, 14, 16, 17, 19, 20, 22, 23, 25, 26, 27, 29, 30, 32, 33, 34, 36, 37, 39,
	41, 43, 45, 47, 49, 50, 52, 54, 55, 57, 59, 60, 61, 63, 64, 66, 67, 68, 69, 71, 72, 73, 74, 75, 76,
	77, 79, 80, 81, 82, 83, 84, 84, 85, 86, 87, 88, 89, 90, 91, 92, 92, 93, 94, 95, 96, 96, 97, 98, 99,
	99, 100, 101, 101, 102, 103, 103, 104, 105, 105, 106, 107, 107, 108, 109, 109, 110, 110, 111, 112,
	112, 113, 113, 114, 114, 115, 115, 116, 117, 117, 118, 118, 119, 119, 120, 120, 121, 121, 122, 122,
	123, 123, 123, 124, 124, 125, 125, 126, 126, 127, 127
};

OPLio::~OPLio()
{
}

void OPLio::OPLwriteReg(int chip, uint32_t reg, uint8_t data)
{
	if (opl3Mode)
	{
		reg |= (chip & 1) << 8;
		chip >>= 1;
	}
	if (chip >= 0 && chip < MAXOPL2CHIPS && chips[chip] != nullptr)
	{
		chips[chip]->WriteReg(reg, data);
	}
}

void OPLio::OPLwriteChannel(uint32_t regbase, uint32_t channel, uint8_t data1, uint8_t data2)
{
	uint32_t chip = channel / 9;
	uint32_t reg = regbase + op_num[channel % 9];
	OPLwriteReg(chip, reg, data1);
	OPLwriteReg(chip, reg + 3, data2);
}

void OPLio::OPLwriteValue(uint32_t regbase, uint32_t channel, uint8_t value)
{
	OPLwriteReg(channel / 9, regbase + (channel % 9), value);
}

void OPLio::OPLwriteFreq(uint32_t channel, uint32_t note, uint32_t pitch, uint32_t keyon)
{
	int i = int(note * 32 + pitch);
	int octave = 0;
	if (i < 0)
	{
		i = 0;
	}
	else if (i >= 284)
	{
		i -= 284;
		octave = i / 384;
		i = (i % 384) + 284;
		if (octave > 7)
		{
			octave = 7;
		}
	}
	uint32_t word = frequencies.v[i] | (octave << 10);
	OPLwriteValue(0xA0, channel, uint8_t(word));
	OPLwriteValue(0xB0, channel, uint8_t((word >> 8) | (keyon << 5)));
}

uint32_t OPLio::OPLconvertVolume(uint32_t data, uint32_t volume)
{
	if (volume > 127)
	{
		volume = 127;
	}
	return 0x3F - (((0x3F - data) * volumetable[volume]) >> 7);
}

void OPLio::OPLwriteVolume(uint32_t channel, const OPL2instrument *instr, uint32_t volume)
{
	if (instr != nullptr)
	{
		uint8_t mod = (instr->feedbackConn & 1) ? uint8_t(OPLconvertVolume(instr->modLevel, volume)) : instr->modLevel;
		OPLwriteChannel(0x40, channel, mod | instr->modScale,
			uint8_t(OPLconvertVolume(instr->carLevel, volume) | instr->carScale));
	}
}

void OPLio::OPLwritePan(uint32_t channel, const OPL2instrument *instr, int pan)
{
	if (instr == nullptr)
	{
		return;
	}
	uint8_t bits = pan < -36 ? 0x10 : pan > 36 ? 0x20 : 0x30;
	OPLwriteValue(0xC0, channel, instr->feedbackConn | bits);

	uint32_t perCore = opl3Mode ? 18 : 9;
	uint32_t which = channel / perCore;
	if (which < MAXOPL2CHIPS && chips[which] != nullptr)
	{
		// Equal-power panning across the full pan range for the stereo cores.
		double f = pan <= -63 ? 0 : (pan + 63) / 126.0;
		chips[which]->SetPanning(channel % perCore, float(cos(f * M_PI / 2)), float(sin(f * M_PI / 2)));
	}
}

void OPLio::OPLwriteInstrument(uint32_t channel, const OPL2instrument *instr)
{
	OPLwriteChannel(0x40, channel, 0x3F, 0x3F);	// no sound while the registers change
	OPLwriteChannel(0x20, channel, instr->modChar, instr->carChar);
	OPLwriteChannel(0x60, channel, instr->modAttack, instr->carAttack);
	OPLwriteChannel(0x80, channel, instr->modSustain, instr->carSustain);
	OPLwriteChannel(0xE0, channel, instr->modWave, instr->carWave);
	OPLwriteValue(0xC0, channel, instr->feedbackConn | 0x30);
}

void OPLio::OPLshutup()
{
	for (uint32_t i = 0; i < channelCount; ++i)
	{
		OPLwriteChannel(0x40, i, 0x3F, 0x3F);	// silent
		OPLwriteChannel(0x60, i, 0xFF, 0xFF);	// fastest attack and decay
		OPLwriteChannel(0x80, i, 0x0F, 0x0F);	// lowest sustain, fastest release
		OPLwriteValue(0xB0, i, 0);				// key off
	}
}

int OPLio::OPLinit(uint32_t numchips, bool stereo, bool initopl3)
{
	assert(numchips >= 1 && numchips <= countof(chips));
	// Callers clamp; a count outside the range never reaches past the slots.
	numchips = numchips < 1 ? 1 : numchips > countof(chips) ? uint32_t(countof(chips)) : numchips;
	opl3Mode = current_opl_core >= 1 && current_opl_core <= 3;
	memset(chips, 0, sizeof(chips));
	uint32_t wanted = opl3Mode ? (numchips + 1) / 2 : numchips;
	uint32_t made;
	for (made = 0; made < wanted; ++made)
	{
		OPLEmul *chip;
		switch (current_opl_core)
		{
		case 1: chip = DBOPLCreate(stereo); break;
		case 2: chip = JavaOPLCreate(stereo); break;
		case 3: chip = VraskOPL3Create(stereo); break;
		default: chip = YM3812Create(stereo); break;
		}
		if (chip == nullptr)
		{
			break;
		}
		chips[made] = chip;
	}
	coreCount = made;
	channelCount = made * (opl3Mode ? 18 : 9);
	OPLwriteInitState(initopl3);
	return int(made);
}

void OPLio::OPLwriteInitState(bool initopl3)
{
	for (uint32_t i = 0; i < coreCount; ++i)
	{
		int chip = opl3Mode ? int(i * 2) : int(i);
		if (opl3Mode && initopl3)
		{
			OPLwriteReg(chip, 0x105, 0x01);	// OPL3 mode on
			OPLwriteReg(chip, 0x104, 0x00);	// no four-operator channels
		}
		OPLwriteReg(chip, 0x01, 0x20);	// waveform select on
		OPLwriteReg(chip, 0x0B, 0x40);
		OPLwriteReg(chip, 0xBD, 0x00);	// no rhythm mode, no deep vibrato or tremolo
	}
	OPLshutup();
}

void OPLio::OPLdeinit()
{
	for (OPLEmul *&chip : chips)
	{
		delete chip;
		chip = nullptr;
	}
}
