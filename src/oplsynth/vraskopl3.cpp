// The cycle-stepped OPL3 core: the chip's integer pipeline stepped once per output frame, with its
// logarithmic sine and exponential tables, its envelope increment patterns, its fixed order of
// operator evaluation within a frame and its 16-bit output saturation.

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "opl.h"

namespace
{

// Emulates a chip of 36 operator slots grouped into 18 channels. WriteReg decodes a register write
// into slot and channel fields and refreshes what derives from them, such as envelope rates, key
// scaling and the pointers that wire slots together. Update then runs chip_generate once a frame,
// which steps feedback, phase and envelope, looks up the samples in the tables and mixes the
// channels through their out pointers. The timer in opl_chip paces envelope, vibrato and tremolo
// alike. BuildRoms has to run before the first sample is made.
enum EEnvState { EG_OFF, EG_ATTACK, EG_DECAY, EG_SUSTAIN, EG_RELEASE };
enum EChanType { CH_2OP, CH_4OP, CH_4OP2, CH_DRUM };

uint16_t logsinrom[256];
uint16_t exprom[256];
bool romsBuilt;

void BuildWaveTables();

void BuildRoms()
{
	if (romsBuilt) return;
	for (int i = 0; i < 256; ++i)
	{
		// Levels are logarithmic, 256 units to a halving of amplitude, so adding attenuation
		// replaces a multiplication. Entry 0, the quietest, is 2137 and entry 255 rounds to 0.
		logsinrom[i] = uint16_t(lround(-log2(sin((i + 0.5) * M_PI / 512)) * 256));
		exprom[i] = uint16_t(lround((pow(2.0, i / 256.0) - 1) * 1024));
	}
	// Reads both tables filled above, so it has to come after the loop.
	BuildWaveTables();
	romsBuilt = true;
}

const uint8_t kslrom[16] = { 0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64 };
// Indexed by reg_ksl: a shift of 8 clears the 8-bit eg_ksl, so setting 0 turns key scaling off,
// while setting 3 keeps it whole.
const uint8_t kslshift[4] = { 8, 1, 2, 0 };
// Twice the frequency multiplier, so that entry 0 can mean one half; PhaseIncrement halves the
// product again.
const uint8_t mt[16] = { 1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30 };
// Extra right shifts for f_num. The 3 at positions 0 and 4 shifts all ten bits out, so the pitch
// is unaltered there.
const uint8_t vib_table[8] = { 3, 1, 0, 1, 3, 1, 0, 1 };
const int8_t vibsgn_table[8] = { 1, 1, 1, 1, -1, -1, -1, -1 };
// Positive entries are the power of two of frames between envelope steps; negative ones double the
// step instead.
const int8_t eg_incsh[16] = { 0, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, -1, -2 };
const uint8_t eg_incdesc[16] = { 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2 };
// Per kind of rate (eg_incdesc) four rows, one per low two bits of the rate: twelve rows, one
// array, so that a slot's row indexes it directly.
const uint8_t eg_incstep[12][8] =
{
	{ 0,0,0,0,0,0,0,0 }, { 0,0,0,0,0,0,0,0 }, { 0,0,0,0,0,0,0,0 }, { 0,0,0,0,0,0,0,0 },
	{ 0,1,0,1,0,1,0,1 }, { 0,1,0,1,1,1,0,1 }, { 0,1,1,1,0,1,1,1 }, { 0,1,1,1,1,1,1,1 },
	{ 1,1,1,1,1,1,1,1 }, { 2,2,1,1,1,1,1,1 }, { 2,2,1,1,2,2,1,1 }, { 2,2,2,2,2,2,1,1 },
};
// The first slot of a channel; its second lies three further on.
const uint8_t ch_slot[18] = { 0, 1, 2, 6, 7, 8, 12, 13, 14, 18, 19, 20, 24, 25, 26, 30, 31, 32 };

// The operator number within a bank for register offset o, or -1.
int ad_slot(int o)
{
	int lo = o & 7;
	if (o > 0x15 || lo >= 6) return -1;
	return (o / 8) * 6 + lo;
}

struct opl_chip;
struct opl_channel;

struct opl_slot
{
	opl_channel *channel;
	opl_chip *chip;
	int16_t out;
	int16_t fbmod;
	// The source of phase modulation: the slot's own fbmod, another slot's out, or zeromod. It
	// must not be null, since slot_generate reads it unchecked.
	int16_t *mod;
	int16_t prout;		// the older of the last two outputs
	int16_t prout2;		// the newer
	int16_t eg_rout;	// envelope level
	// This frame's attenuation: envelope level, eg_tlksl and tremolo added up.
	int16_t eg_out;
	uint8_t eg_inc;
	uint8_t eg_gen;
	uint8_t eg_rate;
	uint8_t eg_ksl;
	int16_t eg_tlksl;	// the total level and key scaling part of eg_out, kept when either changes
	uint8_t *trem;
	uint8_t reg_vib, reg_type, reg_ksr, reg_mult, reg_ksl, reg_tl, reg_ar, reg_dr, reg_sl, reg_rr, reg_wf;
	// One bit per source holding the slot down: 1 for the channel's key, 2 for the rhythm
	// register.
	uint8_t key;
	// Bits 9 to 18 are the position in a 1024-step wave and the bits below are its fraction;
	// higher bits are masked off at the lookup.
	uint32_t pg_phase;
	uint32_t pg_inc;	// the phase step of the frames being rendered (no register changes meanwhile)
	// The envelope increment pattern of eg_rate, kept whenever the rate changes: the row of
	// eg_incstep, and the right shift of the timer (a step on every 2^shift frames) or the left
	// shift of the step.
	uint8_t eg_row, eg_shr, eg_shl;
};

struct opl_channel
{
	opl_slot *slots[2];
	opl_channel *pair;
	opl_chip *chip;
	int16_t *out[4];
	uint8_t chtype;
	uint16_t f_num;
	uint8_t block;
	uint8_t fb;
	uint8_t con;
	// The low two bits choose the connection, 0x04 marks the channel that wires a whole
	// four-operator pair, and 0x08 leaves the wiring to the partner.
	uint8_t alg;
	uint8_t ksv;
	uint16_t cha, chb;
	float leftpan, rightpan;
};

// Slots and channels hold pointers into this same struct, so a plain copy would still refer to the
// old chip.
struct opl_chip
{
	opl_channel channel[18];
	opl_slot slot[36];
	uint16_t timer;
	uint8_t newm;
	uint8_t nts;
	uint8_t dvb;
	uint8_t dam;
	uint8_t rhy;
	uint8_t tremval;
	uint8_t tremtval;
	uint8_t tremdir;
	uint32_t noise;
	int16_t zeromod;
	uint8_t zerotrem;
	int32_t mixbuff[2];
	uint8_t FullPan;
};

int16_t limshort(int32_t v)
{
	if (v > 32767) return 32767;
	if (v < -32768) return -32768;
	return int16_t(v);
}

// The exponential table, with a negative result meaning the result xor 0xFFFF.
int16_t envelope_calcexp(uint32_t level, bool negative)
{
	// Keeps the shift by level >> 8 at 31 or less, the most a 32-bit value allows.
	if (level > 0x1FFF) level = 0x1FFF;
	// The low 8 bits pick a mantissa and the rest halve it: level 0 gives 4084 and level 0x100
	// gives 2042.
	int16_t r = int16_t(((exprom[(level & 0xFF) ^ 0xFF] | 0x400) << 1) >> (level >> 8));
	return negative ? int16_t(r ^ 0xFFFF) : r;
}

uint32_t MirroredQuarter(uint16_t p)
{
	return logsinrom[(p & 0x100) ? (p & 0xFF) ^ 0xFF : p & 0xFF];
}

// Each waveform as a log-sine level before attenuation and a sign, per phase: the exponential of
// the level plus the attenuation is the slot's output.
uint32_t WaveLevel(int wf, uint16_t p, bool &neg)
{
	p &= 0x3FF;
	neg = false;
	switch (wf)
	{
	default:
	case 0:
		neg = (p & 0x200) != 0;
		return MirroredQuarter(p);
	case 1:
		// 0x1000 shifts the exponential right by 16, which leaves 0: silence.
		return (p & 0x200) ? 0x1000 : MirroredQuarter(p);
	case 2:
		return MirroredQuarter(p);
	case 3:
		return (p & 0x100) ? 0x1000 : logsinrom[p & 0xFF];
	case 4:
	case 5:
	{
		// Doubles the phase so that a full wave fits in the first half of the range; wave 4
		// negates its second hump and wave 5 keeps both positive.
		uint16_t q = (p & 0x80) ? uint16_t(((p ^ 0xFF) & 0x7F) << 1) : uint16_t((p & 0x7F) << 1);
		neg = wf == 4 && (p & 0x300) == 0x100;
		return (p & 0x200) ? 0x1000 : logsinrom[q];
	}
	case 6:
		neg = (p & 0x200) != 0;
		return 0;
	case 7:
	{
		uint16_t q = p & 0x3FF;
		if (p & 0x200)
		{
			q = (p & 0x1FF) ^ 0x1FF;
			neg = true;
		}
		// A level rising in a straight line is an exponential fall in amplitude; the second half
		// runs it backwards and negated.
		return uint32_t(q) << 3;
	}
	}
}

// Both built once: per waveform and phase, the level (low 13 bits) and the sign (top bit); the
// exponential of every level the sum can reach.
uint16_t wavelog[8][1024];
int16_t exptable[0x2000];

void BuildWaveTables()
{
	for (uint32_t level = 0; level < 0x2000; ++level)
	{
		exptable[level] = envelope_calcexp(level, false);
	}
	for (int wf = 0; wf < 8; ++wf)
	{
		for (int p = 0; p < 1024; ++p)
		{
			bool neg;
			uint32_t level = WaveLevel(wf, uint16_t(p), neg);
			wavelog[wf][p] = uint16_t((level > 0x1FFF ? 0x1FFF : level) | (neg ? 0x8000 : 0));
		}
	}
}

inline int16_t envelope_calcsin(int wf, uint16_t p, uint16_t e)
{
	uint16_t w = wavelog[wf][p & 0x3FF];
	// One envelope unit is 8 level units, so 32 of them halve the output. The sum can pass the end
	// of exptable, hence the clamp.
	uint32_t level = (w & 0x1FFFu) + (uint32_t(e) << 3);
	if (level > 0x1FFF) level = 0x1FFF;
	int16_t r = exptable[level];
	return (w & 0x8000) ? int16_t(r ^ 0xFFFF) : r;
}

class VraskOPL3 : public OPLEmul
{
	opl_chip chip;
	bool FullPan;

	// A register rate of 0 stays 0 and stops the envelope. With reg_rate 4 and ksv 9 the result is
	// 16 + 9 = 25 under reg_ksr, or 16 + 2 = 18 without it.
	static uint8_t envelope_calc_rate(opl_slot &slot, uint8_t reg_rate)
	{
		if (reg_rate == 0) return 0;
		uint8_t rate = uint8_t((reg_rate << 2) + (slot.reg_ksr ? slot.channel->ksv : slot.channel->ksv >> 2));
		return rate > 60 ? 60 : rate;
	}

	// Has to follow a change of eg_gen, the rate registers, reg_ksr or ksv, since envelope_calc
	// reads the derived row and shifts. Rate 25 gives row 5 and a step every 64 frames; rate 60
	// gives row 8 and a step of 4 each frame.
	static void envelope_update_rate(opl_slot &slot)
	{
		switch (slot.eg_gen)
		{
		case EG_OFF: slot.eg_rate = 0; break;
		case EG_ATTACK: slot.eg_rate = envelope_calc_rate(slot, slot.reg_ar); break;
		case EG_DECAY: slot.eg_rate = envelope_calc_rate(slot, slot.reg_dr); break;
		default: slot.eg_rate = envelope_calc_rate(slot, slot.reg_rr); break;
		}
		uint8_t rate_h = slot.eg_rate >> 2, rate_l = slot.eg_rate & 3;
		slot.eg_row = uint8_t(eg_incdesc[rate_h] * 4 + rate_l);
		slot.eg_shr = uint8_t(eg_incsh[rate_h] > 0 ? eg_incsh[rate_h] : 0);
		slot.eg_shl = uint8_t(eg_incsh[rate_h] > 0 ? 0 : -eg_incsh[rate_h]);
	}

	static void envelope_update_tlksl(opl_slot &slot)
	{
		slot.eg_tlksl = int16_t((slot.reg_tl << 2) + (slot.eg_ksl >> kslshift[slot.reg_ksl]));
	}

	static void envelope_update_ksl(opl_slot &slot)
	{
		// With f_num 0x200 and block 4 this is (56 << 2) - 128 = 96; low notes can come out
		// negative and count as 0.
		int ksl = (kslrom[slot.channel->f_num >> 6] << 2) - ((8 - slot.channel->block) << 5);
		slot.eg_ksl = uint8_t(ksl < 0 ? 0 : ksl);
		envelope_update_tlksl(slot);
	}

	__attribute__((always_inline)) void envelope_calc(opl_slot &slot)
	{
		const uint8_t *steps = eg_incstep[slot.eg_row];
		uint8_t inc = 0;
		if (slot.eg_shr > 0)
		{
			if ((chip.timer & ((1 << slot.eg_shr) - 1)) == 0)
			{
				inc = steps[(chip.timer >> slot.eg_shr) & 7];
			}
		}
		else
		{
			inc = uint8_t(steps[chip.timer & 7] << slot.eg_shl);
		}
		slot.eg_inc = inc;
		// Taken before the stage below moves eg_rout, so that change is heard one frame later.
		slot.eg_out = int16_t(slot.eg_rout + slot.eg_tlksl + *slot.trem);
		switch (slot.eg_gen)
		{
		case EG_OFF:
			slot.eg_rout = 0x1FF;
			break;
		case EG_ATTACK:
			if (slot.eg_rout == 0)
			{
				slot.eg_gen = EG_DECAY;
				envelope_update_rate(slot);
			}
			else
			{
				// The fall is proportional to what is left: with a step of 4 the level goes from
				// 511 to 255, then 127. The shift rounds down, so a nonzero step takes off at
				// least 1.
				slot.eg_rout += int16_t((~slot.eg_rout * slot.eg_inc) >> 3);
				if (slot.eg_rout < 0) slot.eg_rout = 0;
			}
			break;
		case EG_DECAY:
			// A reg_sl of 3 ends the decay at 48.
			if (slot.eg_rout >= slot.reg_sl << 4)
			{
				slot.eg_gen = EG_SUSTAIN;
				envelope_update_rate(slot);
			}
			else
			{
				slot.eg_rout += slot.eg_inc;
			}
			break;
		case EG_SUSTAIN:
			// With reg_type set the level holds here until key-off; otherwise it goes on falling
			// at the release rate.
			if (slot.reg_type) break;
			[[fallthrough]];
		case EG_RELEASE:
			if (slot.eg_rout >= 0x1FF)
			{
				slot.eg_rout = 0x1FF;
				slot.eg_gen = EG_OFF;
				envelope_update_rate(slot);
			}
			else
			{
				slot.eg_rout += slot.eg_inc;
			}
			break;
		}
	}

	// A second source pressing a slot that is already down adds its bit without restarting the
	// note.
	static void eg_keyon(opl_slot &slot, uint8_t type)
	{
		if (!slot.key)
		{
			slot.eg_gen = EG_ATTACK;
			envelope_update_rate(slot);
			// The highest attack rate skips the attack stage and starts at full level. The test
			// needs the eg_rate just computed for EG_ATTACK.
			if ((slot.eg_rate >> 2) == 0x0F)
			{
				slot.eg_gen = EG_DECAY;
				envelope_update_rate(slot);
				slot.eg_rout = 0;
			}
			slot.pg_phase = 0;
		}
		slot.key |= type;
	}

	static void eg_keyoff(opl_slot &slot, uint8_t type)
	{
		if (slot.key)
		{
			slot.key &= ~type;
			// The release waits until no source holds the slot any more.
			if (!slot.key)
			{
				slot.eg_gen = EG_RELEASE;
				envelope_update_rate(slot);
			}
		}
	}

	// The phase step of a slot while the vibrato is at position p (the timer's bits 10-12).
	uint32_t PhaseIncrement(const opl_slot &slot, uint8_t p)
	{
		uint16_t f_num = slot.channel->f_num;
		if (slot.reg_vib)
		{
			// With dvb set, an f_num of 512 moves by 512 >> 7 = 4 at position 2 and by -4 at
			// position 6.
			int8_t range = int8_t((f_num >> (vib_table[p] + 8 - chip.dvb)) & 0xFF);
			f_num = uint16_t(f_num + range * vibsgn_table[p]);
		}
		// An f_num of 512 with block 4 and reg_mult 1 gives 4096, one wave in 128 frames.
		return (((uint32_t(f_num) << slot.channel->block) >> 1) * mt[slot.reg_mult]) >> 1;
	}

	static void pg_generate(opl_slot &slot)
	{
		slot.pg_phase += slot.pg_inc;
	}

	// Runs before the slot generates, while out still holds the last frame's sample. Two outputs
	// of 4000 at fb 7 give 8000 >> 2 = 2000.
	static void slot_calcfb(opl_slot &slot)
	{
		slot.prout = slot.prout2;
		slot.prout2 = slot.out;
		if (slot.channel->fb != 0)
		{
			slot.fbmod = int16_t((slot.prout + slot.prout2) >> (9 - slot.channel->fb));
		}
		else
		{
			slot.fbmod = 0;
		}
	}

	static void slot_generatephase(opl_slot &slot, uint16_t phase)
	{
		slot.out = envelope_calcsin(slot.reg_wf, phase, uint16_t(slot.eg_out));
	}

	// The modulator is read as it stands now, so the lower-numbered slot feeding this one must
	// already have generated its sample for the frame.
	static void slot_generate(opl_slot &slot)
	{
		slot_generatephase(slot, uint16_t((slot.pg_phase >> 9) + uint16_t(*slot.mod)));
	}

	static void slot_generatezm(opl_slot &slot)
	{
		slot_generatephase(slot, uint16_t(slot.pg_phase >> 9));
	}

	__attribute__((always_inline)) void StepSlot(opl_slot &slot)
	{
		slot_calcfb(slot);
		pg_generate(slot);
		envelope_calc(slot);
	}

	// The rhythm phase bits of this frame: the hi-hat and top-cymbal phases and the noise bit.
	void RhythmBits(uint16_t &h, uint8_t &b, uint8_t &n)
	{
		h = (chip.channel[7].slots[0]->pg_phase >> 9) & 0x3FF;
		uint16_t t = (chip.channel[8].slots[1]->pg_phase >> 9) & 0x3FF;
		b = ((h & 8) | (((h >> 5) ^ h) & 4) | (((t >> 2) ^ t) & 8)) ? 1 : 0;
		n = chip.noise & 1;
	}

	void chan_generaterhythm1()
	{
		uint16_t h;
		uint8_t b, n;
		RhythmBits(h, b, n);
		slot_generate(*chip.channel[6].slots[0]);
		// Gives one of four phases: 0x34, 0xD0 with noise, 0x268 with b, or 0x3A0 with both.
		slot_generatephase(*chip.channel[7].slots[0], uint16_t((b << 9) | (0x34 << (b ^ (n << 1)))));
		slot_generatezm(*chip.channel[8].slots[0]);
	}

	void chan_generaterhythm2()
	{
		uint16_t h;
		uint8_t b, n;
		RhythmBits(h, b, n);
		slot_generate(*chip.channel[6].slots[1]);
		// Bit 8 of the hi-hat phase chooses 0x100 or 0x200, and the noise flips bit 8 of that.
		slot_generatephase(*chip.channel[7].slots[1], uint16_t((0x100 << ((h >> 8) & 1)) ^ (n << 8)));
		slot_generatephase(*chip.channel[8].slots[1], uint16_t(0x100 | (b << 9)));
	}

	// A feedback shift register: a value of 0 would stay 0, so Reset starts it from a nonzero one.
	void n_generate()
	{
		if (chip.noise & 1) chip.noise ^= 0x800302;
		chip.noise >>= 1;
	}

	int32_t Mix(bool right)
	{
		int32_t acc = 0;
		for (opl_channel &ch : chip.channel)
		{
			int16_t a = int16_t(*ch.out[0] + *ch.out[1] + *ch.out[2] + *ch.out[3]);
			// Under full panning the float factors replace the left and right masks.
			if (chip.FullPan)
			{
				acc += int16_t(int(a * (right ? ch.rightpan : ch.leftpan)));
			}
			else
			{
				acc += int16_t(a & (right ? ch.chb : ch.cha));
			}
		}
		return acc;
	}

	// The order is audible. The left mix is taken after slots 0 to 14, so later slots contribute
	// their previous sample; the right mix follows slot 32 and is output on the next frame, which
	// is why buf[1] is set first.
	void chip_generate(int16_t *buf)
	{
		buf[1] = limshort(chip.mixbuff[1]);
		for (int i = 0; i < 12; ++i)
		{
			StepSlot(chip.slot[i]);
			slot_generate(chip.slot[i]);
		}
		for (int i = 12; i < 15; ++i)
		{
			StepSlot(chip.slot[i]);
		}
		if (chip.rhy & 0x20)
		{
			chan_generaterhythm1();
		}
		else
		{
			for (int i = 12; i < 15; ++i) slot_generate(chip.slot[i]);
		}
		chip.mixbuff[0] = Mix(false);
		for (int i = 15; i < 18; ++i)
		{
			StepSlot(chip.slot[i]);
		}
		if (chip.rhy & 0x20)
		{
			chan_generaterhythm2();
		}
		else
		{
			for (int i = 15; i < 18; ++i) slot_generate(chip.slot[i]);
		}
		buf[0] = limshort(chip.mixbuff[0]);
		for (int i = 18; i < 33; ++i)
		{
			StepSlot(chip.slot[i]);
			slot_generate(chip.slot[i]);
		}
		chip.mixbuff[1] = Mix(true);
		for (int i = 33; i < 36; ++i)
		{
			StepSlot(chip.slot[i]);
			slot_generate(chip.slot[i]);
		}
		n_generate();
		// Every 64 frames tremtval moves one step, from 0 up to 105 and back, 210 steps or 13,440
		// frames a cycle. Its quarter peaks at 26, or at 6 without dam.
		if ((chip.timer & 0x3F) == 0x3F)
		{
			if (!chip.tremdir)
			{
				if (chip.tremtval == 105)
				{
					chip.tremtval--;
					chip.tremdir = 1;
				}
				else
				{
					chip.tremtval++;
				}
			}
			else
			{
				if (chip.tremtval == 0)
				{
					chip.tremtval++;
					chip.tremdir = 0;
				}
				else
				{
					chip.tremtval--;
				}
			}
			chip.tremval = uint8_t((chip.tremtval >> 2) >> (chip.dam ? 0 : 2));
		}
		// Wraps at 65,536, a multiple of the envelope and vibrato periods read from its bits, so
		// they run on without a jump.
		chip.timer++;
	}

	// Wires slots by pointer, so the frame loop has no connections to test. For a four-operator
	// pair ch is the second half, and the sound leaves through its out while the first half's
	// outputs go to zero.
	void chan_setupalg(opl_channel &ch)
	{
		int16_t *zero = &chip.zeromod;
		// A drum channel's out pointers stay as chan_updaterhythm set them.
		if (ch.chtype == CH_DRUM)
		{
			if (!(ch.alg & 1))
			{
				ch.slots[0]->mod = &ch.slots[0]->fbmod;
				ch.slots[1]->mod = &ch.slots[0]->out;
			}
			else
			{
				ch.slots[1]->mod = zero;
			}
			return;
		}
		if (ch.alg & 0x08) return;
		if (ch.alg & 0x04)
		{
			opl_channel &L = *ch.pair;
			for (int16_t *&o : L.out) o = zero;
			L.slots[0]->mod = &L.slots[0]->fbmod;
			// Case 0 chains the four slots, 1 adds two chains of two, 2 adds the first slot to a
			// chain of three, and 3 adds the first slot, a chain of the middle two and the last.
			switch (ch.alg & 3)
			{
			case 0:
				L.slots[1]->mod = &L.slots[0]->out;
				ch.slots[0]->mod = &L.slots[1]->out;
				ch.slots[1]->mod = &ch.slots[0]->out;
				ch.out[0] = &ch.slots[1]->out;
				ch.out[1] = ch.out[2] = ch.out[3] = zero;
				break;
			case 1:
				L.slots[1]->mod = &L.slots[0]->out;
				ch.slots[0]->mod = zero;
				ch.slots[1]->mod = &ch.slots[0]->out;
				ch.out[0] = &L.slots[1]->out;
				ch.out[1] = &ch.slots[1]->out;
				ch.out[2] = ch.out[3] = zero;
				break;
			case 2:
				L.slots[1]->mod = zero;
				ch.slots[0]->mod = &L.slots[1]->out;
				ch.slots[1]->mod = &ch.slots[0]->out;
				ch.out[0] = &L.slots[0]->out;
				ch.out[1] = &ch.slots[1]->out;
				ch.out[2] = ch.out[3] = zero;
				break;
			case 3:
				L.slots[1]->mod = zero;
				ch.slots[0]->mod = &L.slots[1]->out;
				ch.slots[1]->mod = zero;
				ch.out[0] = &L.slots[0]->out;
				ch.out[1] = &ch.slots[0]->out;
				ch.out[2] = &ch.slots[1]->out;
				ch.out[3] = zero;
				break;
			}
			return;
		}
		ch.slots[0]->mod = &ch.slots[0]->fbmod;
		if (ch.alg & 1)
		{
			ch.slots[1]->mod = zero;
			ch.out[0] = &ch.slots[0]->out;
			ch.out[1] = &ch.slots[1]->out;
		}
		else
		{
			ch.slots[1]->mod = &ch.slots[0]->out;
			ch.out[0] = &ch.slots[1]->out;
			ch.out[1] = zero;
		}
		ch.out[2] = ch.out[3] = zero;
	}

	void chan_updaterhythm(uint8_t data)
	{
		chip.rhy = data & 0x3F;
		opl_channel &ch6 = chip.channel[6], &ch7 = chip.channel[7], &ch8 = chip.channel[8];
		if (chip.rhy & 0x20)
		{
			// Pointing two outputs at the same slot doubles the drum's volume.
			ch6.out[0] = ch6.out[1] = &ch6.slots[1]->out;
			ch6.out[2] = ch6.out[3] = &chip.zeromod;
			ch7.out[0] = ch7.out[1] = &ch7.slots[0]->out;
			ch7.out[2] = ch7.out[3] = &ch7.slots[1]->out;
			ch8.out[0] = ch8.out[1] = &ch8.slots[0]->out;
			ch8.out[2] = ch8.out[3] = &ch8.slots[1]->out;
			for (int c = 6; c < 9; ++c) chip.channel[c].chtype = CH_DRUM;
			// Channels 7 and 8 need no wiring, as the rhythm functions generate their slots
			// without reading mod.
			chan_setupalg(ch6);
			auto key = [](opl_slot &s, bool on) { if (on) eg_keyon(s, 2); else eg_keyoff(s, 2); };
			key(*ch7.slots[0], chip.rhy & 0x01);
			key(*ch8.slots[1], chip.rhy & 0x02);
			key(*ch8.slots[0], chip.rhy & 0x04);
			key(*ch7.slots[1], chip.rhy & 0x08);
			key(*ch6.slots[0], chip.rhy & 0x10);
			key(*ch6.slots[1], chip.rhy & 0x10);
		}
		else
		{
			for (int c = 6; c < 9; ++c)
			{
				chip.channel[c].chtype = CH_2OP;
				chan_setupalg(chip.channel[c]);
			}
		}
	}

	// Key scaling depends on f_num and block, the rates on ksv, so both follow a pitch change.
	void UpdateChannelSlots(opl_channel &ch)
	{
		for (opl_slot *s : ch.slots)
		{
			envelope_update_ksl(*s);
			envelope_update_rate(*s);
		}
	}

	void chan_writea0(opl_channel &ch, uint8_t data)
	{
		// The second half of a pair takes its pitch from the first, so a write of its own is
		// ignored.
		if (chip.newm && ch.chtype == CH_4OP2) return;
		ch.f_num = uint16_t((ch.f_num & 0x300) | data);
		// Block 4 with f_num 0x200 gives 8 + 1 = 9; with nts set the next lower bit is used
		// instead, giving 8.
		ch.ksv = uint8_t((ch.block << 1) | ((ch.f_num >> (9 - chip.nts)) & 1));
		UpdateChannelSlots(ch);
		if (chip.newm && ch.chtype == CH_4OP)
		{
			ch.pair->f_num = ch.f_num;
			ch.pair->ksv = ch.ksv;
			UpdateChannelSlots(*ch.pair);
		}
	}

	void chan_writeb0(opl_channel &ch, uint8_t data)
	{
		if (chip.newm && ch.chtype == CH_4OP2) return;
		ch.f_num = uint16_t((ch.f_num & 0xFF) | ((data & 3) << 8));
		ch.block = (data >> 2) & 7;
		ch.ksv = uint8_t((ch.block << 1) | ((ch.f_num >> (9 - chip.nts)) & 1));
		UpdateChannelSlots(ch);
		if (chip.newm && ch.chtype == CH_4OP)
		{
			ch.pair->f_num = ch.f_num;
			ch.pair->block = ch.block;
			ch.pair->ksv = ch.ksv;
			UpdateChannelSlots(*ch.pair);
		}
	}

	void chan_writec0(opl_channel &ch, uint8_t data)
	{
		ch.fb = (data >> 1) & 7;
		ch.con = data & 1;
		ch.alg = ch.con;
		if (chip.newm)
		{
			// Whichever half is written, the first half's connection goes to bit 1 and the
			// second's to bit 0.
			if (ch.chtype == CH_4OP)
			{
				ch.pair->alg = uint8_t(0x04 | (ch.con << 1) | ch.pair->con);
				ch.alg = 0x08;
				chan_setupalg(*ch.pair);
			}
			else if (ch.chtype == CH_4OP2)
			{
				ch.alg = uint8_t(0x04 | (ch.pair->con << 1) | ch.con);
				ch.pair->alg = 0x08;
				chan_setupalg(ch);
			}
			else
			{
				chan_setupalg(ch);
			}
			// A pair sounds through its second half, so the bits written there decide its sides.
			ch.cha = (data & 0x10) ? 0xFFFF : 0;
			ch.chb = (data & 0x20) ? 0xFFFF : 0;
		}
		else
		{
			chan_setupalg(ch);
			ch.cha = ch.chb = 0xFFFF;
		}
	}

	void chan_key(opl_channel &ch, bool on)
	{
		auto key = [on](opl_slot &s) { if (on) eg_keyon(s, 1); else eg_keyoff(s, 1); };
		if (chip.newm)
		{
			// The first half keys all four slots; a write to the second half matches neither
			// branch and does nothing.
			if (ch.chtype == CH_4OP)
			{
				key(*ch.slots[0]);
				key(*ch.slots[1]);
				key(*ch.pair->slots[0]);
				key(*ch.pair->slots[1]);
			}
			else if (ch.chtype == CH_2OP || ch.chtype == CH_DRUM)
			{
				key(*ch.slots[0]);
				key(*ch.slots[1]);
			}
		}
		else
		{
			key(*ch.slots[0]);
			key(*ch.slots[1]);
		}
	}

	// Bits 0 to 2 stand for channels 0 to 2 and bits 3 to 5 for 9 to 11, each joined with the
	// channel three above. The types change here; the wiring follows at the next chan_writec0.
	void chan_set4op(uint8_t data)
	{
		for (int bit = 0; bit < 6; ++bit)
		{
			int c = bit < 3 ? bit : bit + 6;
			bool on = (data >> bit) & 1;
			chip.channel[c].chtype = on ? CH_4OP : CH_2OP;
			chip.channel[c + 3].chtype = on ? CH_4OP2 : CH_2OP;
		}
	}

public:
	VraskOPL3(bool stereo) : FullPan(stereo)
	{
		BuildRoms();
		Reset();
	}

	void Reset() override
	{
		// Clears the pointers too, so they are set again below; slots must be attached to channels
		// before chan_setupalg follows them.
		memset(&chip, 0, sizeof(chip));
		for (int s = 0; s < 36; ++s)
		{
			opl_slot &slot = chip.slot[s];
			slot.chip = &chip;
			slot.mod = &chip.zeromod;
			slot.eg_rout = 0x1FF;
			slot.eg_out = 0x1FF;
			slot.eg_gen = EG_OFF;
			slot.trem = &chip.zerotrem;
		}
		for (int c = 0; c < 18; ++c)
		{
			opl_channel &ch = chip.channel[c];
			ch.slots[0] = &chip.slot[ch_slot[c]];
			ch.slots[1] = &chip.slot[ch_slot[c] + 3];
			ch.slots[0]->channel = &ch;
			ch.slots[1]->channel = &ch;
			int inBank = c % 9;
			if (inBank < 3) ch.pair = &chip.channel[c + 3];
			else if (inBank < 6) ch.pair = &chip.channel[c - 3];
			else ch.pair = nullptr;
			ch.chip = &chip;
			for (int16_t *&o : ch.out) o = &chip.zeromod;
			ch.chtype = CH_2OP;
			ch.cha = ch.chb = 0xFFFF;
			ch.leftpan = ch.rightpan = 1.0f;
			chan_setupalg(ch);
		}
		chip.noise = 0x306600;
		chip.timer = 0;
		chip.FullPan = FullPan;
	}

	// Bit 8 of reg selects the second bank: slots 18 to 35 and channels 9 to 17.
	void WriteReg(int reg, int v) override
	{
		uint8_t high = (reg >> 8) & 1;
		uint8_t regm = reg & 0xFF;
		uint8_t data = uint8_t(v & 0xFF);
		switch (regm & 0xF0)
		{
		case 0x00:
			if (high)
			{
				if (regm == 0x04) chan_set4op(data);
				else if (regm == 0x05) chip.newm = data & 1;
			}
			else if (regm == 0x08)
			{
				chip.nts = (data >> 6) & 1;
			}
			break;
		case 0x20: case 0x30:
		{
			int s = ad_slot(regm & 0x1F);
			if (s < 0) break;
			opl_slot &slot = chip.slot[18 * high + s];
			slot.trem = (data & 0x80) ? &chip.tremval : &chip.zerotrem;
			slot.reg_vib = (data >> 6) & 1;
			slot.reg_type = (data >> 5) & 1;
			slot.reg_ksr = (data >> 4) & 1;
			slot.reg_mult = data & 0x0F;
			envelope_update_rate(slot);
			break;
		}
		case 0x40: case 0x50:
		{
			int s = ad_slot(regm & 0x1F);
			if (s < 0) break;
			opl_slot &slot = chip.slot[18 * high + s];
			slot.reg_ksl = (data >> 6) & 3;
			slot.reg_tl = data & 0x3F;
			envelope_update_tlksl(slot);
			envelope_update_ksl(slot);
			break;
		}
		case 0x60: case 0x70:
		{
			int s = ad_slot(regm & 0x1F);
			if (s < 0) break;
			opl_slot &slot = chip.slot[18 * high + s];
			slot.reg_ar = (data >> 4) & 0x0F;
			slot.reg_dr = data & 0x0F;
			envelope_update_rate(slot);
			break;
		}
		case 0x80: case 0x90:
		{
			int s = ad_slot(regm & 0x1F);
			if (s < 0) break;
			opl_slot &slot = chip.slot[18 * high + s];
			slot.reg_sl = (data >> 4) & 0x0F;
			// The top sustain setting becomes 31, so the decay runs on to 496 rather than 240.
			if (slot.reg_sl == 0x0F) slot.reg_sl = 0x1F;
			slot.reg_rr = data & 0x0F;
			envelope_update_rate(slot);
			break;
		}
		case 0xE0: case 0xF0:
		{
			int s = ad_slot(regm & 0x1F);
			if (s < 0) break;
			chip.slot[18 * high + s].reg_wf = data & (chip.newm ? 0x07 : 0x03);
			break;
		}
		case 0xA0:
			if ((regm & 0x0F) < 9) chan_writea0(chip.channel[9 * high + (regm & 0x0F)], data);
			break;
		case 0xB0:
			if (regm == 0xBD && !high)
			{
				chip.dam = data >> 7;
				chip.dvb = (data >> 6) & 1;
				chan_updaterhythm(data);
			}
			else if ((regm & 0x0F) < 9)
			{
				opl_channel &ch = chip.channel[9 * high + (regm & 0x0F)];
				// Pitch comes first, so that a note started by chan_key takes its attack rate from
				// the new ksv.
				chan_writeb0(ch, data);
				chan_key(ch, (data & 0x20) != 0);
			}
			break;
		case 0xC0:
			if ((regm & 0x0F) < 9) chan_writec0(chip.channel[9 * high + (regm & 0x0F)], data);
			break;
		}
	}

	// Adds to the buffer instead of overwriting it, with two floats per frame, so it needs room
	// for 2 * samples.
	void Update(float *buffer, int samples) override
	{
		int16_t frame[2];
		while (samples > 0)
		{
			// The phase steps change only with the vibrato position, every 1024 frames of the
			// timer, and with register writes, which never come while a block renders.
			int run = 1024 - (chip.timer & 1023);
			// With the timer at 1000, 512 samples split into runs of 24 and 488.
			if (run > samples) run = samples;
			uint8_t p = (chip.timer >> 10) & 7;
			for (opl_slot &slot : chip.slot) slot.pg_inc = PhaseIncrement(slot, p);
			for (int i = 0; i < run; ++i)
			{
				chip_generate(frame);
				// A single slot at full level, 4084, comes to about 0.4.
				buffer[0] += frame[0] / 10240.f;
				buffer[1] += frame[1] / 10240.f;
				buffer += 2;
			}
			samples -= run;
		}
	}

	void SetPanning(int c, float left, float right) override
	{
		if (!FullPan || c < 0 || c >= 18) return;
		chip.channel[c].leftpan = left;
		chip.channel[c].rightpan = right;
	}
};

}	// namespace

OPLEmul *VraskOPL3Create(bool stereo)
{
	// The caller owns the new object.
	return new VraskOPL3(stereo);
}
