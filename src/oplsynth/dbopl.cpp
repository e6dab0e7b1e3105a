// An OPL3 core whose operators keep their envelope as a floating-point amplitude: multiplied per
// sample on decay and release, a cubic curve on attack, stepped on a generator clock. Channels are
// rendered one after the other into block accumulators of at most 512 frames.

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "opl.h"

namespace
{

// Emulates an OPL3 chip: register writes become precomputed operator values, and those become
// stereo float samples. WriteReg stores the byte first, then the change_ methods re-read the
// stored registers to set pitch, volume and envelope rates in operator_struct. Update cuts a
// request into blocks, and RenderBlock prepares vibrato and tremolo for the whole block, renders
// drums and channels into left and right accumulators, and adds these to the caller's buffer. An
// operator's sample takes three steps in order: phase, envelope, output. The waveform tables are
// shared by all instances, and the rest of the sound state belongs to one instance.
enum
{
	// Sizes the per-block arrays, many of them on the stack, so RenderBlock must not be asked for
	// more frames than this.
	BLOCK_FRAMES = 512,
	// Two banks of nine channels with two operators each.
	NUM_OPS = 36,
};

// Key-on leads to attack, then decay, then one of the two sustain states. Key-off leads to
// release, and release ends in off, which lets the render loops skip the operator.
enum EOpState { OF_ATTACK, OF_DECAY, OF_RELEASE, OF_SUSTAIN, OF_SUSTAIN_NOKEEP, OF_OFF };

const double OPL_CLOCK_RATE = 14318180.0 / 288.0;	// 49715.9028 Hz

// Indexed by the low two bits of toff, the quarter steps between whole rates; the remaining bits
// of toff count as whole rates in the exponent.
const double attackconst[4] = { 1 / 2.82624, 1 / 2.25280, 1 / 1.88416, 1 / 1.59744 };
const double decrelconst[4] = { 1 / 39.28064, 1 / 31.41608, 1 / 26.17344, 1 / 22.44608 };
const double frqmul_tab[16] = { 0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15 };
const double kslmul[4] = { 0.0, 0.5, 0.25, 1.0 };
// First entry of each waveform in wavtable. The position is masked with wavemask and added to
// this, so waveforms share overlapping stretches of the table. The furthest reach is 2048 + 1023 =
// 3071, the last entry of wavtable.
const int waveform[8] = { 1024, 512, 1024, 768, 0, 0, 1280, 2048 };
// Not every mask is a plain wrap. 767 drops bit 8, so position 300 reads entry 44 and the first
// half wave is repeated; 512 leaves just two entries, the sine's positive and negative peak, which
// makes a square wave.
const uint32_t wavemask[8] = { 1023, 1023, 511, 511, 1023, 767, 512, 1023 };
// The table position a note starts from at key-on. Waveform 1 starts at 512 because its first 512
// entries are silent.
const uint32_t wavestart[8] = { 0, 512, 0, 256, 0, 0, 0, 128 };
// Bit patterns over eight envelope steps, telling which of them refresh the attack's audible
// level: 8, 7, 6, 5 or 4 out of 8.
const int64_t step_skip_mask[5] = { 0xFF, 0xFE, 0xEE, 0xBA, 0xAA };
// One vibrato cycle in eight steps; the shallow setting halves these values.
const int vibshape[8] = { 8, 4, 0, -4, -8, -4, 0, 4 };

// Shared by every instance, built by the first reset.
int16_t wavtable[3072];
// Key scale attenuation by octave and by the top four bits of the frequency number.
uint8_t kslev[8][16];
bool tablesBuilt;
uint32_t generator_add;

// The order matters: the half-speed sine is sampled from the full sine at 1024, and the last
// pieces are cut from the half-speed sine. Entries left at zero are the silent parts of waveforms.
void BuildTables()
{
	if (tablesBuilt) return;
	memset(wavtable, 0, sizeof(wavtable));
	for (int j = 0; j < 1024; ++j)
	{
		wavtable[1024 + j] = int16_t(16384 * sin(j * 2 * M_PI / 1024));
	}
	for (int j = 0; j < 512; ++j)
	{
		wavtable[j] = wavtable[1024 + 2 * j];
	}
	for (int j = 0; j < 128; ++j)
	{
		// These two pieces run from 0 down to -16384, then from 16384 down to 0.
		wavtable[2048 + j] = int16_t(wavtable[128 + j] - 16384);
		wavtable[2176 + j] = int16_t(wavtable[256 + j] + 16384);
	}
	static const uint8_t top[16] = { 0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56 };
	for (int f = 0; f < 16; ++f)
	{
		kslev[7][f] = top[f];
		// Going down an octave takes 8 off, with a floor of 0, so rows are filled from the top.
		// For f = 1 the octaves 7 to 4 hold 24, 16, 8 and 0.
		for (int b = 6; b >= 0; --b)
		{
			int v = kslev[b + 1][f] - 8;
			kslev[b][f] = uint8_t(v < 0 ? 0 : v);
		}
	}
	tablesBuilt = true;
}

// Everything one operator needs while rendering. Values derived from registers are refreshed by
// the change_ methods, so a register byte altered without them has no effect on the sound.
struct operator_struct
{
	// The latest output and the one before it; feedback uses their sum.
	int32_t cval, lastcval;
	// Phases are 16.16 fixed point in table entries. tcount is the running phase, wfpos the phase
	// used for the current sample, tinc the advance per sample.
	uint32_t tcount, wfpos, tinc;
	// amp moves with every sample, while step_amp copies it on envelope steps and is what is
	// heard. This gives the staircase envelope.
	double amp, step_amp, vol, sustain_level;
	double ampvol;		// step_amp * vol, kept whenever either changes
	int32_t mfbi;
	double a0, a1, a2, a3;
	double decaymul, releasemul;
	uint32_t op_state;
	// Rate offset from the pitch, 0 to 15, or 0 to 3 when key scaling of rates is off.
	uint32_t toff;
	int32_t freq_high;
	const int16_t *cur_wform;
	uint32_t cur_wmask;
	// One bit for each source holding the key: 1 for the channel's key bit, 2 for the rhythm
	// register. The operator sounds until both are gone.
	uint32_t act_state;
	bool sus_keep, vibrato, tremolo;
	// Envelope steps owed, as 16.16 fixed point; the fraction carries over to the next sample.
	uint32_t generator_pos;
	int64_t cur_env_step;
	int64_t env_step_a, env_step_d, env_step_r;
	uint8_t step_skip_pos_a;
	int64_t env_step_skip_a;
	// is_4op marks the first operator of a pair's lower channel, is_4op_attached that of its upper
	// channel. They count only while OPL3 mode is on.
	bool is_4op, is_4op_attached;
	// Read from the first operator of a channel, on behalf of the whole channel.
	float left_pan, right_pan;
};

class DBOPL : public OPLEmul
{
	operator_struct op[NUM_OPS];
	int64_t int_samplerate;
	// Raw register bytes, with the second bank at 0x100.
	uint8_t adlibreg[512];
	// Indexed by operator register offset, 22 entries to a bank, unlike adlibreg with its 0x100 to
	// a bank.
	uint8_t wave_sel[44];
	double recipsamp;
	// 53 steps of deep tremolo followed by 53 of shallow, as factors where 65536 means unchanged.
	int32_t trem_table[106];
	// Filled with 0, and trem_const with 65536, so operators without vibrato or tremolo run
	// through the same loops.
	int32_t vib_const[BLOCK_FRAMES];
	int32_t trem_const[BLOCK_FRAMES];
	int32_t vibval_var1[BLOCK_FRAMES], vibval_var2[BLOCK_FRAMES];
	int32_t tremval_var1[BLOCK_FRAMES], tremval_var2[BLOCK_FRAMES];
	int32_t vib_frame[BLOCK_FRAMES], trem_frame[BLOCK_FRAMES];
	uint8_t vib_step[BLOCK_FRAMES];	// vib_frame + 8, the index of the frame's vibrato offset
	double frqmul[16];
	// Positions hold the table step in the top 8 bits and its fraction in the lower 24.
	uint32_t vibtab_pos, vibtab_add;
	uint32_t tremtab_pos, tremtab_add;
	bool FullPan;
	bool MixStereo = false;		// OPL3 mode, read once per block
	// The rhythm noise comes from a generator of the core's own: it runs on the sound thread and
	// must not disturb the game's random streams.
	uint32_t noiseState;

	uint32_t NoiseBit()
	{
		// A xorshift generator would stay at zero for good once there, so the seed must not be
		// zero.
		noiseState ^= noiseState << 13;
		noiseState ^= noiseState >> 17;
		noiseState ^= noiseState << 5;
		return noiseState & 1;
	}

	bool OPL3Mode() const { return (adlibreg[0x105] & 1) != 0; }

	// Within a bank, operators 0-8 are the first of their channels and 9-17 the second.
	static int OpNum(int bank, int slot, int chan) { return bank * 18 + slot * 9 + chan; }

	// The operator of a register offset 0x00-0x15 in a bank, or -1.
	static int RegToOp(int bank, int offset)
	{
		// Offsets come in rows of eight with the last two unused. Offset 0x0B has lo = 3 in row 1,
		// which is the second operator of channel 3, number 12.
		int lo = offset & 7;
		if (offset > 0x15 || lo >= 6) return -1;
		return OpNum(bank, lo / 3, 3 * (offset / 8) + lo % 3);
	}

	// The channel (0-17) an operator belongs to.
	static int OpChannel(int o) { return (o / 18) * 9 + o % 9; }

	static int ModulatorOffset(int chanInBank)
	{
		// Register offset of a channel's first operator; the second one lies 3 higher.
		static const int modulatorbase[9] = { 0, 1, 2, 8, 9, 10, 16, 17, 18 };
		return modulatorbase[chanInBank];
	}

	void change_attackrate(int regbase, operator_struct &o)
	{
		int attackrate = adlibreg[0x60 + regbase] >> 4;
		if (attackrate)
		{
			// A cubic in amp, applied once per sample. One more unit of attack rate doubles f and
			// with it the speed.
			double f = pow(2.0, double(attackrate) + (o.toff >> 2) - 1) * attackconst[o.toff & 3] * recipsamp;
			o.a0 = 0.0377 * f;
			o.a1 = 10.73 * f + 1;
			o.a2 = -17.57 * f;
			o.a3 = 7.42 * f;
			int steps = attackrate * 4 + int(o.toff);
			int steps4 = steps >> 2;
			// A mask for the step counter: the level is refreshed when the masked bits are zero.
			// Rate 5 with toff 2 gives steps = 22 and steps4 = 5, so every 128th step is due, and
			// mask 0xEE then lets 6 of 8 through. Above 12 the shift is held at 0, since it may
			// not be negative.
			o.env_step_a = (int64_t(1) << (steps4 <= 12 ? 12 - steps4 : 0)) - 1;
			int step_num = steps <= 48 ? 4 - (steps & 3) : 0;
			o.env_step_skip_a = step_skip_mask[step_num];
			if (steps >= 60)
			{
				// The fastest rates jump to 2.0, which the next envelope step clips to 1.0 and
				// turns into decay.
				o.a0 = 2.0;
				o.a1 = o.a2 = o.a3 = 0;
			}
		}
		else
		{
			// Rate 0 leaves amp unchanged, and the empty skip mask keeps the audible level from
			// being refreshed, so the attack stands still.
			o.a0 = 0;
			o.a1 = 1;
			o.a2 = o.a3 = 0;
			o.env_step_a = 0;
			o.env_step_skip_a = 0;
		}
	}

	void RateFactor(int rate, operator_struct &o, double &mul, int64_t &mask)
	{
		if (rate)
		{
			// The factor is below 1 and applied per sample. Raising the rate by one doubles the
			// exponent, which squares the factor.
			double f = -7.4493 * decrelconst[o.toff & 3] * recipsamp;
			mul = pow(2.0, f * pow(2.0, double(rate) + (o.toff >> 2)));
			int steps4 = (rate * 4 + int(o.toff)) >> 2;
			mask = (int64_t(1) << (steps4 <= 12 ? 12 - steps4 : 0)) - 1;
		}
		else
		{
			mul = 1.0;
			mask = 0;
		}
	}

	void change_decayrate(int regbase, operator_struct &o)
	{
		RateFactor(adlibreg[0x60 + regbase] & 15, o, o.decaymul, o.env_step_d);
	}

	void change_releaserate(int regbase, operator_struct &o)
	{
		RateFactor(adlibreg[0x80 + regbase] & 15, o, o.releasemul, o.env_step_r);
	}

	void change_sustainlevel(int regbase, operator_struct &o)
	{
		int sl = adlibreg[0x80 + regbase] >> 4;
		// A step of the register is a factor of 2^-0.5, so 2 gives 0.5. The top value 15 means a
		// level of 0.
		o.sustain_level = sl < 15 ? pow(2.0, -sl / 2.0) : 0.0;
	}

	void change_waveform(int regbase, operator_struct &o)
	{
		// Here regbase is an index into wave_sel, not a register address. The phase is left alone,
		// so a sounding note changes shape without restarting.
		int ws = wave_sel[regbase];
		o.cur_wform = &wavtable[waveform[ws]];
		o.cur_wmask = wavemask[ws];
	}

	void change_keepsustain(int regbase, operator_struct &o)
	{
		o.sus_keep = (adlibreg[0x20 + regbase] & 0x20) != 0;
		// A note already sustaining switches between holding and falling at once, without a new
		// key-on.
		if (o.op_state == OF_SUSTAIN)
		{
			if (!o.sus_keep) o.op_state = OF_SUSTAIN_NOKEEP;
		}
		else if (o.op_state == OF_SUSTAIN_NOKEEP)
		{
			if (o.sus_keep) o.op_state = OF_SUSTAIN;
		}
	}

	void change_vibrato(int regbase, operator_struct &o)
	{
		o.vibrato = (adlibreg[0x20 + regbase] & 0x40) != 0;
		o.tremolo = (adlibreg[0x20 + regbase] & 0x80) != 0;
	}

	void change_feedback(int chanbase, operator_struct &o)
	{
		// The factor doubles with each setting. At 7 it is 32768, so the average of the last two
		// outputs counts half as strongly as a modulator does at 65536.
		int fb = (adlibreg[0xC0 + chanbase] >> 1) & 7;
		o.mfbi = fb ? int32_t(pow(2.0, fb + 8)) : 0;
	}

	// Frequency-dependent values of one operator: chanbase addresses the channel registers,
	// regbase the operator registers (both with the bank in bit 8).
	void change_frequency(int chanbase, int regbase, operator_struct &o)
	{
		uint32_t frn = (uint32_t(adlibreg[0xB0 + chanbase] & 3) << 8) | adlibreg[0xA0 + chanbase];
		uint32_t oct = (adlibreg[0xB0 + chanbase] >> 2) & 7;
		o.freq_high = int32_t(frn >> 7);
		uint32_t note_sel = (adlibreg[8] >> 6) & 1;
		// Bit 6 of register 8 chooses whether bit 9 or bit 8 of the frequency number is the lowest
		// bit of toff; the octave fills the bits above. Octave 4 with that bit set gives 9, cut to
		// 2 without rate scaling.
		o.toff = ((frn >> 9) & (note_sel ^ 1)) | ((frn >> 8) & note_sel);
		o.toff += oct << 1;
		if (!(adlibreg[0x20 + regbase] & 0x10)) o.toff >>= 2;
		// With frequency number 512, octave 4 and multiplier 1, frn << oct is 8192, which comes to
		// 8192 / 1048576 of the clock rate, about 388 Hz.
		o.tinc = uint32_t(int64_t(double(frn << oct) * frqmul[adlibreg[0x20 + regbase] & 15]));
		double vol_in = double(adlibreg[0x40 + regbase] & 63) +
			kslmul[adlibreg[0x40 + regbase] >> 6] * kslev[oct][frn >> 6];
		// Eight units of attenuation halve the volume. The -14 cancels the 16384 peak of the wave
		// table, so full volume gives a wave between -1 and 1.
		o.vol = pow(2.0, vol_in * -0.125 - 14);
		o.ampvol = o.step_amp * o.vol;
		// The rates depend on toff, which has just changed, so all three must follow it.
		change_attackrate(regbase, o);
		change_decayrate(regbase, o);
		change_releaserate(regbase, o);
	}

	static void enable_operator(operator_struct &o, uint32_t act_type, int ws)
	{
		// A key-on for an operator that is already held does not restart it. When it does start,
		// amp is kept, so the attack rises from whatever level the previous note had left.
		if (o.act_state == 0)
		{
			o.tcount = wavestart[ws] * 65536u;
			o.op_state = OF_ATTACK;
		}
		o.act_state |= act_type;
	}

	static void disable_operator(operator_struct &o, uint32_t act_type)
	{
		if (o.act_state != 0)
		{
			o.act_state &= ~act_type;
			// Release begins when the last holder lets go; a drum keyed by both registers goes on
			// until both bits are clear.
			if (o.act_state == 0 && o.op_state != OF_OFF)
			{
				o.op_state = OF_RELEASE;
			}
		}
	}

	// Key on or off one operator numbered o, through activity bit act.
	void KeyOperator(int o, bool on, uint32_t act)
	{
		int bank = o / 18, slot = (o % 18) / 9, chan = o % 9;
		int regbase = ModulatorOffset(chan) + 3 * slot;
		if (on)
		{
			enable_operator(op[o], act, wave_sel[bank * 22 + regbase]);
		}
		else
		{
			disable_operator(op[o], act);
		}
	}

	// Recomputes the frequency values of operator o from its own channel's registers, or, for the
	// upper channel of a four-operator pair, from the lower channel's.
	void UpdateOperatorFrequency(int o)
	{
		int bank = o / 18, slot = (o % 18) / 9, chan = o % 9;
		int regbase = (bank << 8) + ModulatorOffset(chan) + 3 * slot;
		int freqchan = chan;
		if (OPL3Mode() && chan >= 3 && chan < 6 && op[OpNum(bank, 0, chan)].is_4op_attached)
		{
			freqchan = chan - 3;
		}
		change_frequency((bank << 8) + freqchan, regbase, op[o]);
	}

	// The operators a channel's frequency and key registers drive: its own two, and the upper
	// channel's two when it heads a four-operator pair.
	int ChannelOps(int bank, int chan, int out[4])
	{
		int n = 0;
		out[n++] = OpNum(bank, 0, chan);
		out[n++] = OpNum(bank, 1, chan);
		if (OPL3Mode() && chan < 3 && op[OpNum(bank, 0, chan)].is_4op)
		{
			out[n++] = OpNum(bank, 0, chan + 3);
			out[n++] = OpNum(bank, 1, chan + 3);
		}
		return n;
	}

	bool ChannelAttached(int bank, int chan)
	{
		// Such a channel is driven and rendered by the channel three below it, so WriteReg ignores
		// its own pitch and key registers.
		return OPL3Mode() && chan >= 3 && chan < 6 && op[OpNum(bank, 0, chan)].is_4op_attached;
	}

	void operator_advance(operator_struct &o, int32_t vib)
	{
		// The phase is taken before the advance, so a new note's first sample reads the exact
		// start position. vib is a fraction of tinc in units of 1/65536.
		o.wfpos = o.tcount;
		o.tcount += o.tinc + uint32_t(int32_t((int64_t(o.tinc) * vib) / 65536));
		o.generator_pos += generator_add;
	}

	void operator_advance_drums(operator_struct &h, int32_t vib1, operator_struct &s, int32_t vib2,
		operator_struct &t, int32_t vib3)
	{
		// The drums mix bits of each other's phases, so these must be read before any of the three
		// counters advances.
		uint32_t c1 = h.tcount >> 16, c3 = t.tcount >> 16;
		uint32_t phasebit = (((c1 & 0x88) ^ ((c1 << 5) & 0x80)) | ((c3 ^ (c3 << 2)) & 0x20)) ? 2 : 0;
		uint32_t noisebit = NoiseBit();
		uint32_t snare_phase_bit = (h.tcount >> 24) & 1;

		// Four positions are possible: 0x34 or 0xD0 while phasebit is 0, 0x2D0 or 0x234 while it
		// is 2, the noise bit choosing within the pair.
		h.wfpos = ((phasebit << 8) | (0x34u << (phasebit ^ (noisebit << 1)))) << 16;
		h.tcount += h.tinc + uint32_t(int32_t((int64_t(h.tinc) * vib1) / 65536));
		h.generator_pos += generator_add;

		// Gives 0x100 or 0x000 in the first half of the hi-hat's cycle and 0x200 or 0x300 in the
		// second, depending on the noise.
		s.wfpos = (((1 + snare_phase_bit) ^ noisebit) << 8) << 16;
		s.tcount += s.tinc + uint32_t(int32_t((int64_t(s.tinc) * vib2) / 65536));
		s.generator_pos += generator_add;

		t.wfpos = ((1 + phasebit) << 8) << 16;
		t.tcount += t.tinc + uint32_t(int32_t((int64_t(t.tinc) * vib3) / 65536));
		t.generator_pos += generator_add;
	}

	static void SetStepAmp(operator_struct &o, double amp)
	{
		o.step_amp = amp;
		o.ampvol = o.step_amp * o.vol;
	}

	// The envelope of each state, given the number of generator steps due this sample.
	__attribute__((always_inline)) static void operator_attack(operator_struct &o, uint32_t num_steps_add)
	{
		// The curve advances on every sample, even when no envelope step is due.
		o.amp = ((o.a3 * o.amp + o.a2) * o.amp + o.a1) * o.amp + o.a0;
		for (uint32_t ct = 0; ct < num_steps_add; ++ct)
		{
			o.cur_env_step++;
			if ((o.cur_env_step & o.env_step_a) == 0)
			{
				// The cubic can overshoot, so the level is clipped before decay starts from
				// exactly 1.0.
				if (o.amp > 1.0)
				{
					o.op_state = OF_DECAY;
					o.amp = 1.0;
					SetStepAmp(o, 1.0);
				}
				// A single bit walks through the eight positions and starts again at 1 after
				// falling off the top.
				o.step_skip_pos_a <<= 1;
				if (o.step_skip_pos_a == 0) o.step_skip_pos_a = 1;
				if (o.step_skip_pos_a & o.env_step_skip_a)
				{
					SetStepAmp(o, o.amp);
				}
			}
		}
	}

	__attribute__((always_inline)) static void operator_decay(operator_struct &o, uint32_t num_steps_add)
	{
		if (o.amp > o.sustain_level)
		{
			o.amp *= o.decaymul;
		}
		for (uint32_t ct = 0; ct < num_steps_add; ++ct)
		{
			o.cur_env_step++;
			if ((o.cur_env_step & o.env_step_d) == 0)
			{
				// The end of decay is noticed on an envelope step, by which time amp may lie below
				// the sustain level. A held sustain sets it back to the exact level; the other
				// kind carries on falling from where it is.
				if (o.amp <= o.sustain_level)
				{
					if (o.sus_keep)
					{
						o.op_state = OF_SUSTAIN;
						o.amp = o.sustain_level;
					}
					else
					{
						o.op_state = OF_SUSTAIN_NOKEEP;
					}
				}
				SetStepAmp(o, o.amp);
			}
		}
	}

	// Also the sustain without hold, which falls at the release rate but never turns off.
	__attribute__((always_inline)) static void operator_release(operator_struct &o, uint32_t num_steps_add)
	{
		if (o.amp > 1.0e-8)
		{
			o.amp *= o.releasemul;
		}
		for (uint32_t ct = 0; ct < num_steps_add; ++ct)
		{
			o.cur_env_step++;
			if ((o.cur_env_step & o.env_step_r) == 0)
			{
				if (o.amp <= 1.0e-8)
				{
					o.amp = 0;
					// With the key still held the operator stays in its sustain state at level 0,
					// so that a later key-off takes the usual path through release.
					if (o.op_state == OF_RELEASE)
					{
						o.op_state = OF_OFF;
					}
				}
				SetStepAmp(o, o.amp);
			}
		}
	}

	__attribute__((always_inline)) static void operator_sustain(operator_struct &o, uint32_t num_steps_add)
	{
		// The counter keeps running so that the steps of a later release stay on the same grid.
		o.cur_env_step += num_steps_add;
	}

	static void operator_off(operator_struct &, uint32_t)
	{
	}

	// The envelope of one sample, after the operator's phase step: the generator steps that are
	// due, by the operator's state. A switch rather than a table of functions, so that each state
	// is inlined into the render loops.
	__attribute__((always_inline)) static void operator_envelope(operator_struct &o)
	{
		// Takes the whole steps and leaves the fraction for later. At 1.125 steps per sample,
		// seven samples get one step and the eighth gets two.
		uint32_t num_steps_add = o.generator_pos >> 16;
		switch (o.op_state)
		{
		case OF_ATTACK: operator_attack(o, num_steps_add); break;
		case OF_DECAY: operator_decay(o, num_steps_add); break;
		case OF_RELEASE:
		case OF_SUSTAIN_NOKEEP: operator_release(o, num_steps_add); break;
		case OF_SUSTAIN: operator_sustain(o, num_steps_add); break;
		case OF_OFF: operator_off(o, num_steps_add); break;
		}
		o.generator_pos -= num_steps_add << 16;
	}

	static void operator_output(operator_struct &o, int32_t modulator, int32_t trem)
	{
		if (o.op_state == OF_OFF) return;
		o.lastcval = o.cval;
		// Unsigned addition wraps, so negative modulation works too. A modulator output of 1024,
		// passed in times 65536, shifts the phase by 1024 entries, one full cycle.
		uint32_t i = (o.wfpos + uint32_t(modulator)) >> 16;
		double v = o.ampvol * o.cur_wform[i & o.cur_wmask];
		// Without tremolo the factor is 65536: times it and over 16 is times 4096, exactly.
		o.cval = trem == 65536 ? int32_t(v * 4096.0) : int32_t(v * trem / 16.0);
	}

	static int32_t FeedbackInput(const operator_struct &o)
	{
		return int32_t((int64_t(o.lastcval + o.cval) * o.mfbi) / 2);
	}

	// The per-frame vibrato offsets and tremolo factors of one operator.
	void OperatorLFO(const operator_struct &o, int frames, int32_t *vib, int32_t *trem, const int32_t *&vibOut,
		const int32_t *&tremOut)
	{
		if (o.vibrato && o.op_state != OF_OFF)
		{
			// The frame's vibrato step is one of 17 values: the offset of each is worked out once.
			int32_t offset[17];
			for (int v = -8; v <= 8; ++v)
			{
				// The offset grows with the top three bits of the frequency number, and the
				// division by 8 truncates: v = 4 with freq_high = 1 gives 0. The largest is 7 *
				// 4587520 / 50000 = 642, about 1% of the pitch.
				offset[v + 8] = ((v * o.freq_high) / 8) * 4587520 / 50000;
			}
			for (int i = 0; i < frames; ++i)
			{
				vib[i] = offset[vib_frame[i] + 8];
			}
			vibOut = vib;
		}
		else
		{
			vibOut = vib_const;
		}
		if (o.tremolo)
		{
			for (int i = 0; i < frames; ++i) trem[i] = trem_frame[i];
			tremOut = trem;
		}
		else
		{
			tremOut = trem_const;
		}
	}

	void Mix(float *left, float *right, int i, float v, const operator_struct &gains)
	{
		// Outside OPL3 mode the left accumulator alone is filled, and RenderBlock sends it to both
		// sides.
		if (MixStereo)
		{
			left[i] += v * gains.left_pan;
			right[i] += v * gains.right_pan;
		}
		else
		{
			left[i] += v;
		}
	}

	// Adds one channel's block of values, as Mix does sample by sample.
	void MixBlock(float *left, float *right, const float *vals, int frames, const operator_struct &gains)
	{
		if (MixStereo)
		{
			const float lp = gains.left_pan, rp = gains.right_pan;
			for (int i = 0; i < frames; ++i)
			{
				left[i] += vals[i] * lp;
				right[i] += vals[i] * rp;
			}
		}
		else
		{
			for (int i = 0; i < frames; ++i) left[i] += vals[i];
		}
	}

	// A two-operator channel ready to render: its operators, their per-frame vibrato and tremolo,
	// its connection, and where its values go.
	struct TwoOpVoice
	{
		operator_struct *A, *B;
		const int32_t *va, *vb;	// each operator's vibrato offset by vibrato step
		const uint8_t *step;	// the vibrato step of each frame
		const int32_t *ta, *tb;
		// 0 when A modulates B and B alone is heard, 1 when the two are added.
		int c1;
		float *out;
	};

	// Renders N two-operator channels side by side. Each channel's feedback makes a chain of
	// dependent steps from one frame to the next; independent channels stepped together let the
	// processor work on one while the other waits.
	template<int N> static void RenderTwoOp(const TwoOpVoice *voices, int frames)
	{
		// The loop works on copies that are written back at the end, so the voices must be
		// different channels, and op is out of date until then.
		operator_struct A[N], B[N];
		for (int k = 0; k < N; ++k)
		{
			A[k] = *voices[k].A;
			B[k] = *voices[k].B;
		}
		for (int i = 0; i < frames; ++i)
		{
			for (int k = 0; k < N; ++k)
			{
				const TwoOpVoice &v = voices[k];
				int step = v.step[i];
				// The feedback is worked out from A's last two outputs before the step replaces
				// them, and A goes before B so that B is modulated by the same frame's value.
				StepOp(A[k], v.va[step], FeedbackInput(A[k]), v.ta[i]);
				if (v.c1 == 0)
				{
					StepOp(B[k], v.vb[step], A[k].cval * 65536, v.tb[i]);
					v.out[i] = float(B[k].cval);
				}
				else
				{
					StepOp(B[k], v.vb[step], 0, v.tb[i]);
					v.out[i] = float(A[k].cval + B[k].cval);
				}
			}
		}
		for (int k = 0; k < N; ++k)
		{
			*voices[k].A = A[k];
			*voices[k].B = B[k];
		}
	}

	__attribute__((always_inline)) static void StepOp(operator_struct &o, int32_t vib, int32_t mod, int32_t trem)
	{
		o.wfpos = o.tcount;
		o.tcount += o.tinc + uint32_t(int32_t((int64_t(o.tinc) * vib) / 65536));
		o.generator_pos += generator_add;
		operator_envelope(o);
		operator_output(o, mod, trem);
	}

	void RenderRhythm(float *left, float *right, int frames)
	{
		int32_t vibA[BLOCK_FRAMES], vibB[BLOCK_FRAMES], vibC[BLOCK_FRAMES];
		int32_t tremA[BLOCK_FRAMES], tremB[BLOCK_FRAMES], tremC[BLOCK_FRAMES];
		const int32_t *va, *vb, *vc, *ta, *tb, *tc;

		// Channel 6 is the bass drum. Drum outputs are doubled when mixed.
		operator_struct &bd1 = op[6], &bd2 = op[15];
		OperatorLFO(bd1, frames, vibA, tremA, va, ta);
		OperatorLFO(bd2, frames, vibB, tremB, vb, tb);
		// With the connection bit set the first operator is neither heard nor stepped.
		if (!(adlibreg[0xC6] & 1))
		{
			if (bd1.op_state != OF_OFF || bd2.op_state != OF_OFF)
			{
				for (int i = 0; i < frames; ++i)
				{
					operator_advance(bd1, va[i]);
					operator_envelope(bd1);
					operator_output(bd1, FeedbackInput(bd1), ta[i]);
					operator_advance(bd2, vb[i]);
					operator_envelope(bd2);
					operator_output(bd2, bd1.cval * 65536, tb[i]);
					Mix(left, right, i, float(bd2.cval * 2), bd1);
				}
			}
		}
		else if (bd2.op_state != OF_OFF)
		{
			for (int i = 0; i < frames; ++i)
			{
				operator_advance(bd2, vb[i]);
				operator_envelope(bd2);
				operator_output(bd2, 0, tb[i]);
				Mix(left, right, i, float(bd2.cval * 2), bd1);
			}
		}

		operator_struct &tom = op[8];
		OperatorLFO(tom, frames, vibA, tremA, va, ta);
		if (tom.op_state != OF_OFF)
		{
			for (int i = 0; i < frames; ++i)
			{
				operator_advance(tom, va[i]);
				operator_envelope(tom);
				operator_output(tom, 0, ta[i]);
				Mix(left, right, i, float(tom.cval * 2), tom);
			}
		}

		operator_struct &hh = op[7], &sd = op[16], &tc2 = op[17];
		OperatorLFO(hh, frames, vibA, tremA, va, ta);
		OperatorLFO(sd, frames, vibB, tremB, vb, tb);
		OperatorLFO(tc2, frames, vibC, tremC, vc, tc);
		// One sounding drum is enough to advance all three, because the hi-hat's and cymbal's
		// phases feed the others.
		if (hh.op_state != OF_OFF || sd.op_state != OF_OFF || tc2.op_state != OF_OFF)
		{
			for (int i = 0; i < frames; ++i)
			{
				operator_advance_drums(hh, va[i], sd, vb[i], tc2, vc[i]);
				operator_envelope(hh);
				operator_output(hh, 0, ta[i]);
				operator_envelope(sd);
				operator_output(sd, 0, tb[i]);
				operator_envelope(tc2);
				operator_output(tc2, 0, tc[i]);
				Mix(left, right, i, float((hh.cval + sd.cval + tc2.cval) * 2), tom);
			}
		}
	}

	// One step of one operator: phase, envelope, then output from the given modulation input.
	void Step(operator_struct &o, int32_t vib, int32_t mod, int32_t trem)
	{
		operator_advance(o, vib);
		operator_envelope(o);
		operator_output(o, mod, trem);
	}

	bool IsFourOp(int c)
	{
		return OPL3Mode() && c % 9 < 3 && op[OpNum(c / 9, 0, c % 9)].is_4op;
	}

	// The per-block buffers of a two-operator channel waiting to be rendered beside another.
	struct TwoOpBuffers
	{
		int32_t vibA[17], vibB[17];
		float out[BLOCK_FRAMES];
	};

	// An operator's vibrato offset for each of the 17 vibrato steps (all nothing without
	// vibrato), and its per-frame tremolo factors, as OperatorLFO gives them.
	void OperatorSteps(const operator_struct &o, int32_t *vib, const int32_t *&tremOut)
	{
		for (int v = -8; v <= 8; ++v)
		{
			vib[v + 8] = o.vibrato && o.op_state != OF_OFF ? ((v * o.freq_high) / 8) * 4587520 / 50000 : 0;
		}
		tremOut = o.tremolo ? trem_frame : trem_const;
	}

	// Sets up a two-operator channel; false when both its operators are off, so it adds nothing.
	bool PrepareTwoOp(int c, TwoOpBuffers &buf, TwoOpVoice &v)
	{
		int bank = c / 9, chan = c % 9;
		v.A = &op[OpNum(bank, 0, chan)];
		v.B = &op[OpNum(bank, 1, chan)];
		// Nothing can be keyed on within a block, so a channel silent at its start stays silent to
		// its end.
		if (v.A->op_state == OF_OFF && v.B->op_state == OF_OFF) return false;
		v.c1 = adlibreg[0xC0 + (bank << 8) + chan] & 1;
		OperatorSteps(*v.A, buf.vibA, v.ta);
		OperatorSteps(*v.B, buf.vibB, v.tb);
		// The voice points into buf, so a buffer must stay untouched until its voice has been
		// rendered and mixed.
		v.va = buf.vibA;
		v.vb = buf.vibB;
		v.step = vib_step;
		v.out = buf.out;
		return true;
	}

	// Four-operator channels; two-operator ones go through RenderTwoOp.
	void RenderChannel(int c, float *left, float *right, int frames)
	{
		int bank = c / 9, chan = c % 9;
		operator_struct &A = op[OpNum(bank, 0, chan)], &B = op[OpNum(bank, 1, chan)];
		int c1 = adlibreg[0xC0 + (bank << 8) + chan] & 1;

		int32_t vibA[BLOCK_FRAMES], vibB[BLOCK_FRAMES], tremA[BLOCK_FRAMES], tremB[BLOCK_FRAMES];
		int32_t tremC[BLOCK_FRAMES], tremD[BLOCK_FRAMES];
		const int32_t *va, *vb, *ta, *tb, *vdummy, *tc, *td;
		OperatorLFO(A, frames, vibA, tremA, va, ta);
		OperatorLFO(B, frames, vibB, tremB, vb, tb);


		operator_struct &C = op[OpNum(bank, 0, chan + 3)], &D = op[OpNum(bank, 1, chan + 3)];
		int c2 = adlibreg[0xC0 + (bank << 8) + chan + 3] & 1;
		// C and D are stepped with a vibrato of 0. Their tremolo is what is wanted here, and vibC
		// is scratch space.
		int32_t vibC[BLOCK_FRAMES];
		OperatorLFO(C, frames, vibC, tremC, vdummy, tc);
		OperatorLFO(D, frames, vibC, tremD, vdummy, td);
		bool anyAB = A.op_state != OF_OFF || B.op_state != OF_OFF;
		bool anyCD = C.op_state != OF_OFF || D.op_state != OF_OFF;
		bool anyAll = anyAB || anyCD;

		// The two connection bits choose how the four operators are linked. Here they form one
		// chain, A to B to C to D, and D alone is heard.
		if (c1 == 0 && c2 == 0)
		{
			if (!anyAll) return;
			for (int i = 0; i < frames; ++i)
			{
				Step(A, va[i], FeedbackInput(A), ta[i]);
				Step(B, vb[i], A.cval * 65536, tb[i]);
				Step(C, 0, B.cval * 65536, tc[i]);
				Step(D, 0, C.cval * 65536, td[i]);
				Mix(left, right, i, float(D.cval), A);
			}
		}
		else if (c1 == 0 && c2 == 1)
		{
			// Two separate pairs, A into B and C into D, are added. The pairs do not affect each
			// other, so a silent one is skipped.
			if (anyAB)
			{
				for (int i = 0; i < frames; ++i)
				{
					Step(A, va[i], FeedbackInput(A), ta[i]);
					Step(B, vb[i], A.cval * 65536, tb[i]);
					Mix(left, right, i, float(B.cval), A);
				}
			}
			if (anyCD)
			{
				for (int i = 0; i < frames; ++i)
				{
					Step(C, 0, 0, tc[i]);
					Step(D, 0, C.cval * 65536, td[i]);
					Mix(left, right, i, float(D.cval), A);
				}
			}
		}
		else if (c1 == 1 && c2 == 0)
		{
			// A is heard by itself, added to the chain B to C to D.
			if (A.op_state != OF_OFF)
			{
				for (int i = 0; i < frames; ++i)
				{
					Step(A, va[i], FeedbackInput(A), ta[i]);
					Mix(left, right, i, float(A.cval), A);
				}
			}
			if (B.op_state != OF_OFF || anyCD)
			{
				for (int i = 0; i < frames; ++i)
				{
					Step(B, vb[i], 0, tb[i]);
					Step(C, 0, B.cval * 65536, tc[i]);
					Step(D, 0, C.cval * 65536, td[i]);
					Mix(left, right, i, float(D.cval), A);
				}
			}
		}
		else
		{
			// Three parts are added: A, the pair B into C, and D.
			if (A.op_state != OF_OFF)
			{
				for (int i = 0; i < frames; ++i)
				{
					Step(A, va[i], FeedbackInput(A), ta[i]);
					Mix(left, right, i, float(A.cval), A);
				}
			}
			if (B.op_state != OF_OFF || C.op_state != OF_OFF)
			{
				for (int i = 0; i < frames; ++i)
				{
					Step(B, vb[i], 0, tb[i]);
					Step(C, 0, B.cval * 65536, tc[i]);
					Mix(left, right, i, float(C.cval), A);
				}
			}
			if (D.op_state != OF_OFF)
			{
				for (int i = 0; i < frames; ++i)
				{
					Step(D, 0, 0, td[i]);
					Mix(left, right, i, float(D.cval), A);
				}
			}
		}
	}

	void RenderBlock(float *buffer, int frames)
	{
		// No register changes while a block renders.
		MixStereo = OPL3Mode();
		float left[BLOCK_FRAMES], right[BLOCK_FRAMES];
		memset(left, 0, sizeof(float) * frames);
		memset(right, 0, sizeof(float) * frames);

		// The vibrato and tremolo positions advance once per frame for the whole chip, so they are
		// laid out before any channel is rendered.
		for (int i = 0; i < frames; ++i)
		{
			vibtab_pos += vibtab_add;
			if ((vibtab_pos >> 24) >= 8) vibtab_pos -= 8u << 24;
			vib_frame[i] = (adlibreg[0xBD] & 0x40) ? vibshape[vibtab_pos >> 24] : vibshape[vibtab_pos >> 24] >> 1;
			vib_step[i] = uint8_t(vib_frame[i] + 8);
			tremtab_pos += tremtab_add;
			if ((tremtab_pos >> 24) >= 53) tremtab_pos -= 53u << 24;
			trem_frame[i] = trem_table[((adlibreg[0xBD] & 0x80) ? 0 : 53) + (tremtab_pos >> 24)];
		}

		if (adlibreg[0xBD] & 0x20)
		{
			RenderRhythm(left, right, frames);
		}
		// Channels are added in a fixed order, highest first; two two-operator channels next to
		// each other in that order are rendered together and added one after the other.
		TwoOpBuffers bufs[2];
		TwoOpVoice voices[2];
		int pending = 0;
		auto flush = [&]() {
			if (pending == 2) RenderTwoOp<2>(voices, frames);
			else if (pending == 1) RenderTwoOp<1>(voices, frames);
			// The addition follows the order in which channels were queued, because float sums
			// depend on order.
			for (int k = 0; k < pending; ++k) MixBlock(left, right, voices[k].out, frames, *voices[k].A);
			pending = 0;
		};
		int last = OPL3Mode() ? 17 : 8;
		for (int c = last; c >= 0; --c)
		{
			int bank = c / 9, chan = c % 9;
			// In rhythm mode channels 6 to 8 belong to the drums and were rendered above.
			if (bank == 0 && chan >= 6 && (adlibreg[0xBD] & 0x20)) continue;
			if (ChannelAttached(bank, chan)) continue;
			if (IsFourOp(c))
			{
				// Waiting channels come earlier in the order, so they must be added before this
				// one.
				flush();
				RenderChannel(c, left, right, frames);
				continue;
			}
			// A silent channel does not use up the slot; the next channel overwrites it.
			if (!PrepareTwoOp(c, bufs[pending], voices[pending])) continue;
			if (++pending == 2) flush();
		}
		flush();

		clipit16(buffer, left, OPL3Mode() ? right : left, frames);
	}

	// Adds a block's accumulators into the caller's frames, scaled and not clipped: several cores
	// add into the same frames.
	static void clipit16(float *buffer, const float *left, const float *right, int frames)
	{
		for (int i = 0; i < frames; ++i)
		{
			// One operator at full volume peaks at 4096, which becomes 0.4 here.
			buffer[2 * i] += left[i] / 10240;
			buffer[2 * i + 1] += right[i] / 10240;
		}
	}

public:
	DBOPL(bool stereo) : FullPan(stereo)
	{
		Reset();
	}

	void Reset() override
	{
		int_samplerate = OPL_SAMPLE_RATE;
		generator_add = uint32_t(OPL_CLOCK_RATE * 65536 / int_samplerate);
		BuildTables();
		memset(adlibreg, 0, sizeof(adlibreg));
		// This also clears the waveform pointers, so the loop below must give each operator a
		// valid table before anything renders.
		memset(op, 0, sizeof(op));
		memset(wave_sel, 0, sizeof(wave_sel));
		for (operator_struct &o : op)
		{
			o.op_state = OF_OFF;
			o.cur_wmask = wavemask[0];
			o.cur_wform = &wavtable[waveform[0]];
			// With full panning both sides start at about 0.707, equal power in the centre, until
			// SetPanning is called.
			o.left_pan = o.right_pan = FullPan ? 0.70710677f : 1.0f;
		}
		recipsamp = 1.0 / double(int_samplerate);
		for (int i = 15; i >= 0; --i)
		{
			frqmul[i] = frqmul_tab[i] * OPL_CLOCK_RATE / 1024.0 * 65536.0 * recipsamp;
		}
		// Advances 49715.9 / 1024 steps a second, about 48.5, so the eight-step cycle repeats
		// about 6 times a second.
		vibtab_add = uint32_t(16384 * OPL_CLOCK_RATE / int_samplerate);
		vibtab_pos = 0;
		for (int i = 0; i < BLOCK_FRAMES; ++i)
		{
			vib_const[i] = 0;
			trem_const[i] = 65536;
		}
		for (int i = 0; i < 53; ++i)
		{
			// t falls from 0 to -26 and climbs back, starting at -13. At -26 the deep table holds
			// 2^-0.8, a drop of about 4.8 dB, and the shallow one 2^-0.2, about 1.2 dB.
			int t = i <= 13 ? i - 13 : (i <= 40 ? 14 - i : i - 66);
			trem_table[i] = int32_t(pow(2.0, t * 4.8 / 26.0 / 6.0) * 65536);
			trem_table[53 + i] = int32_t(pow(2.0, (t / 4) * 1.2 / 6.0 / 6.0) * 65536);
		}
		// Runs the 53 steps 3.7 times a second.
		tremtab_add = uint32_t(53 * 3.7 * double(1 << 24) / int_samplerate);
		tremtab_pos = 0;
		noiseState = 0x1234567u;
	}

	void WriteReg(int idx, int val) override
	{
		idx &= 0x1FF;
		val &= 0xFF;
		// Stored before the switch, because the methods called below read the new value from
		// adlibreg.
		adlibreg[idx] = uint8_t(val);
		int bank = idx >> 8;
		int base = idx & 0xFF;
		int second = bank << 8;

		switch (base & 0xF0)
		{
		case 0x00:
			if (idx == 0x104)
			{
				for (int i = 0; i < 6; ++i)
				{
					// Bits 0-2 pair channels 0-2 with 3-5 in the first bank, and bits 3-5 do the
					// same in the second. Bit 3 alone joins channels 9 and 12.
					int b = i / 3, ch = i % 3;
					bool on = (val >> i) & 1;
					op[OpNum(b, 0, ch)].is_4op = on;
					op[OpNum(b, 0, ch + 3)].is_4op_attached = on;
				}
			}
			break;
		case 0x20:
		case 0x30:
		{
			int o = RegToOp(bank, base - 0x20);
			if (o < 0) break;
			int regbase = second + (base - 0x20);
			change_keepsustain(regbase, op[o]);
			change_vibrato(regbase, op[o]);
			// The same register holds the frequency multiplier and the rate scaling bit, so pitch
			// and rates must be worked out again.
			UpdateOperatorFrequency(o);
			break;
		}
		case 0x40:
		case 0x50:
		{
			int o = RegToOp(bank, base - 0x40);
			if (o < 0) break;
			UpdateOperatorFrequency(o);
			break;
		}
		case 0x60:
		case 0x70:
		{
			int o = RegToOp(bank, base - 0x60);
			if (o < 0) break;
			int regbase = second + (base - 0x60);
			change_attackrate(regbase, op[o]);
			change_decayrate(regbase, op[o]);
			break;
		}
		case 0x80:
		case 0x90:
		{
			int o = RegToOp(bank, base - 0x80);
			if (o < 0) break;
			int regbase = second + (base - 0x80);
			change_releaserate(regbase, op[o]);
			change_sustainlevel(regbase, op[o]);
			break;
		}
		case 0xA0:
		case 0xB0:
		{
			// 0xBD lies among the channel registers but controls the drums and the vibrato and
			// tremolo depth.
			if (base == 0xBD)
			{
				if (bank == 0) WriteRhythm(val);
				break;
			}
			int chan = base & 0x0F;
			if (chan > 8 || ChannelAttached(bank, chan)) break;
			int ops[4];
			int n = ChannelOps(bank, chan, ops);
			if ((base & 0xF0) == 0xB0)
			{
				// The register also carries the octave and the top pitch bits, so a write with the
				// key bit already set changes the pitch of a held note without restarting it.
				for (int k = 0; k < n; ++k)
				{
					KeyOperator(ops[k], (val & 0x20) != 0, 1);
				}
			}
			for (int k = 0; k < n; ++k)
			{
				UpdateOperatorFrequency(ops[k]);
			}
			break;
		}
		case 0xC0:
		{
			int chan = base & 0x0F;
			if (chan > 8) break;
			operator_struct &m = op[OpNum(bank, 0, chan)];
			change_feedback(second + chan, m);
			// With full panning the gains belong to SetPanning, and the register's two side bits
			// are ignored.
			if (!FullPan)
			{
				m.left_pan = (val & 0x10) ? 1.0f : 0.0f;
				m.right_pan = (val & 0x20) ? 1.0f : 0.0f;
			}
			break;
		}
		case 0xE0:
		case 0xF0:
		{
			int o = RegToOp(bank, base - 0xE0);
			if (o < 0) break;
			int offset = base - 0xE0;
			// Waveforms 4 to 7 can be chosen only in OPL3 mode, judged at the time of the write.
			// The mask also keeps the value within the eight-entry waveform tables.
			wave_sel[bank * 22 + offset] = uint8_t(val & (OPL3Mode() ? 7 : 3));
			change_waveform(bank * 22 + offset, op[o]);
			break;
		}
		}
	}

	void WriteRhythm(int val)
	{
		// Each mask joins the drum's own bit with 0x20, the rhythm mode bit. A value of 0x30 keys
		// the bass drum's two operators, while 0x10 keys nothing, and leaving rhythm mode lets go
		// of all drums.
		struct Drum { int mask; int ops[2]; int count; };
		static const Drum drums[] = {
			{ 0x30, { 6, 15 }, 2 }, { 0x28, { 16, 0 }, 1 }, { 0x24, { 8, 0 }, 1 },
			{ 0x22, { 17, 0 }, 1 }, { 0x21, { 7, 0 }, 1 },
		};
		for (const Drum &d : drums)
		{
			bool on = (val & d.mask) == d.mask;
			for (int k = 0; k < d.count; ++k)
			{
				KeyOperator(d.ops[k], on, 2);
				if (on) UpdateOperatorFrequency(d.ops[k]);
			}
		}
	}

	void Update(float *buffer, int samples) override
	{
		while (samples > 0)
		{
			// A request for 1200 samples is rendered as 512, 512 and 176. A sample here is a left
			// and right pair, hence the step of two floats.
			int frames = samples < BLOCK_FRAMES ? samples : BLOCK_FRAMES;
			RenderBlock(buffer, frames);
			buffer += 2 * frames;
			samples -= frames;
		}
	}

	void SetPanning(int c, float left, float right) override
	{
		if (!FullPan || c < 0 || c >= 18) return;
		// Finds the channel's first operator, where the mixer looks for the gains: channel 9 is
		// operator 18.
		operator_struct &m = op[c < 9 ? c : c + 9];
		m.left_pan = left;
		m.right_pan = right;
	}
};

}	// namespace

OPLEmul *DBOPLCreate(bool stereo)
{
	// The caller owns the new core, which is already reset and ready for register writes.
	return new DBOPL(stereo);
}
