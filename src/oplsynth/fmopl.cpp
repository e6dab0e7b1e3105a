// The OPL2 core: one nine-channel chip in integer fixed point, with a logarithmic sine table and an
// exponential level table. Each voice is rendered separately over the whole block from the same
// saved LFO and envelope counters, so the vibrato rate does not depend on how many voices sound.

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "opl.h"

namespace
{

enum
{
	TL_TAB_LEN = 6144,	// 12 halvings x 256 fractions x 2 signs
	SIN_LEN = 1024,
	// Envelope values are shifted left by 4 to index tl_tab, and 384 << 4 is 6144, exactly
	// TL_TAB_LEN, so a lookup from here on would land past the table. On this scale 32 envelope
	// units halve the level.
	ENV_QUIET = 384,	// an envelope at or above this gives no output
	MAX_ATT = 511,
};

// The order matters: FM_KEYOFF tests state > EG_REL to pick out sustain, decay and attack. EG_OFF
// must stay 0, because the constructor clears the chip with memset and relies on that meaning
// silent.
enum EEnvState { EG_OFF = 0, EG_REL = 1, EG_SUS = 2, EG_DEC = 3, EG_ATT = 4 };

// Shared by every instance: the tables and the scratch values of the sample being computed.
int tl_tab[TL_TAB_LEN];
// Four waveforms of 1024 entries. An entry is a logarithmic attenuation, 256 units to a halving,
// shifted left by one with the sign in bit 0. Adding the envelope therefore multiplies the
// amplitude, and the sign bit picks the even or odd tl_tab entry.
unsigned sin_tab[SIN_LEN * 4];
bool tablesBuilt;
// outputAcc gathers one frame's output and modInput carries the modulator's output to the carrier;
// slot.connect points at one of the two. As these are not per chip, two instances must not render
// at the same time.
int outputAcc;
int modInput;
unsigned LFO_AM;
unsigned LFO_PM;

// Multiples are kept in halves: register value 0 means x0.5 and is stored as 1, value 1 means x1
// and is stored as 2.
const uint8_t mul_tab[16] = { 1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30 };

// Sustain levels in envelope units, 16 per step. The last step jumps to 496 instead of 240, which
// is still below MAX_ATT, so the decay can reach it.
const unsigned sl_tab[16] = { 0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 496 };

// Key-scale attenuation for block 7, by the top four bits of the frequency number; init_tables
// derives the lower blocks from it.
const uint8_t ksl_base[16] = { 0, 96, 128, 148, 160, 172, 180, 188, 192, 200, 204, 208, 212, 216, 220, 224 };

// Fifteen rows of eight envelope increments, stepped through by three bits of the envelope
// counter. Row 13 adds 8 every time and serves the immediate attack; row 14 is all zeros, so that
// rate never moves.
const uint8_t eg_inc[15 * 8] =
{
	0,1,0,1,0,1,0,1, 0,1,0,1,1,1,0,1, 0,1,1,1,0,1,1,1, 0,1,1,1,1,1,1,1,
	1,1,1,1,1,1,1,1, 1,1,1,2,1,1,1,2, 1,2,1,2,1,2,1,2, 1,2,2,2,1,2,2,2,
	2,2,2,2,2,2,2,2, 2,2,2,4,2,2,2,4, 2,4,2,4,2,4,2,4, 2,4,4,4,2,4,4,4,
	4,4,4,4,4,4,4,4, 8,8,8,8,8,8,8,8, 0,0,0,0,0,0,0,0,
};

// Both rate tables are indexed by 16 + 4 x the register rate + ksr. A register rate of 0 drops the
// 16, so with ksr at most 15 it stays in the first 16 entries, which stand still.
uint8_t eg_rate_select[96];
uint8_t eg_rate_shift[96];
uint8_t ksl_tab[8 * 16];
uint8_t lfo_am_table[210];
int8_t lfo_pm_table[8 * 16];
int8_t slot_array[32];

void init_tables()
{
	if (tablesBuilt) return;
	for (int x = 0; x < 256; ++x)
	{
		// One halving in 256 steps. For x = 0, m is about 65358, which becomes 4084 after the
		// shift and rounding to an even number: the peak operator output.
		double m = 65536.0 / pow(2.0, (x + 1) / 256.0);
		int n = int(floor(m)) >> 4;
		n = ((n + 1) >> 1) << 1;
		tl_tab[2 * x] = n;
		tl_tab[2 * x + 1] = -n;
		for (int i = 1; i < 12; ++i)
		{
			tl_tab[2 * x + 512 * i] = n >> i;
			tl_tab[2 * x + 1 + 512 * i] = (-n) >> i;
		}
	}
	for (int i = 0; i < SIN_LEN; ++i)
	{
		// Sampling half a step off the zero crossings keeps s from being 0, which the logarithm
		// below could not take.
		double s = sin((2 * i + 1) * M_PI / SIN_LEN);
		// The factors come to 256 x log2(1/|s|), the same 256 steps per halving as tl_tab. Near
		// the peak, at i = 256, this rounds to 0, so the entry selects the loudest value.
		double o = 8.0 * log(1.0 / fabs(s)) / log(2.0) / 0.03125;
		int n = int(2.0 * o);
		n = (n & 1) ? (n >> 1) + 1 : n >> 1;
		sin_tab[i] = unsigned(2 * n + (s < 0 ? 1 : 0));
	}
	for (int i = 0; i < SIN_LEN; ++i)
	{
		// Waveform 1 keeps the positive half, 2 repeats it for both halves, and 3 keeps the rising
		// quarters. TL_TAB_LEN as an entry pushes the sum out of range whatever the envelope,
		// which op_calc turns into 0.
		sin_tab[SIN_LEN + i] = (i & 512) ? unsigned(TL_TAB_LEN) : sin_tab[i];
		sin_tab[2 * SIN_LEN + i] = sin_tab[i & 511];
		sin_tab[3 * SIN_LEN + i] = (i & 256) ? unsigned(TL_TAB_LEN) : sin_tab[i & 255];
	}
	for (int i = 0; i < 96; ++i)
	{
		int row, shift;
		// Up to index 63 a slower rate is the same four rows with a larger counter shift: index 20
		// gives row 0 and shift 11, so it moves at most once in 2048 ticks. From 64 the shift is 0
		// and only the row grows, up to row 12.
		if (i < 16) row = 14, shift = 0;
		else if (i < 64) row = (i - 16) % 4, shift = 12 - (i - 16) / 4;
		else if (i < 76) row = i - 64, shift = 0;
		else row = 12, shift = 0;
		eg_rate_select[i] = uint8_t(row * 8);
		eg_rate_shift[i] = uint8_t(shift);
	}
	for (int block = 0; block < 8; ++block)
	{
		for (int f = 0; f < 16; ++f)
		{
			// Each block below 7 takes off 32, one halving, and the result stops at 0. For f = 1,
			// block 6 gives 64 while block 3 would give -32 and is stored as 0.
			int v = ksl_base[f] - 32 * (7 - block);
			ksl_tab[block * 16 + f] = uint8_t(v < 0 ? 0 : v);
		}
	}
	int k = 0;
	// A triangle of 7 + 100 + 3 + 100 = 210 entries, the length at which advance_lfo wraps its
	// counter.
	for (int i = 0; i < 7; ++i) lfo_am_table[k++] = 0;
	for (int v = 1; v <= 25; ++v) for (int j = 0; j < 4; ++j) lfo_am_table[k++] = uint8_t(v);
	for (int i = 0; i < 3; ++i) lfo_am_table[k++] = 26;
	for (int v = 25; v >= 1; --v) for (int j = 0; j < 4; ++j) lfo_am_table[k++] = uint8_t(v);
	for (int f = 0; f < 8; ++f)
	{
		for (int d = 0; d < 2; ++d)
		{
			// The vibrato offset grows with the top three bits of the frequency number. For f = 7
			// the deep row swings 7, 3, 0, -3, -7, -3, 0, 3 and the shallow one 3, 1, 0, -1, -3,
			// -1, 0, 1.
			int a = f >> (1 - d), b = f >> (2 - d);
			const int steps[8] = { a, b, 0, -b, -a, -b, 0, b };
			for (int s = 0; s < 8; ++s)
			{
				lfo_pm_table[f * 16 + d * 8 + s] = int8_t(steps[s]);
			}
		}
	}
	for (int o = 0; o < 32; ++o)
	{
		int lo = o & 7;
		// Register offsets run in groups of eight with six in use: three modulators, then three
		// carriers. Offset 0x13 has lo = 3, so it is channel 6, slot 1, stored as 13. Offsets
		// without an operator become -1, which OPLWriteReg checks.
		slot_array[o] = (lo < 6 && o < 0x16) ? int8_t((3 * (o / 8) + lo % 3) * 2 + lo / 3) : int8_t(-1);
	}
	tablesBuilt = true;
}

struct OPL_SLOT
{
	uint32_t ar, dr, rr;	// rate indices: 0, or 16 + 4 x the register rate
	uint8_t KSR;			// key-scale-rate shift
	uint8_t ksl;			// key-scale-level shift
	uint8_t ksr;			// key code >> KSR
	uint8_t mul;
	uint32_t Cnt;			// phase counter, 16 fraction bits
	uint32_t Incr;
	uint8_t FB;			// feedback shift, 0 = none
	int *connect;			// where this operator's output goes
	// The modulator's last two outputs, oldest first; their sum is the feedback.
	int op1_out[2];
	uint8_t CON;
	uint8_t eg_type;		// sustaining envelope
	uint8_t state;
	uint32_t TL;
	int TLL;
	int volume;
	uint32_t sl;
	uint8_t eg_sh_ar, eg_sel_ar, eg_sh_dr, eg_sel_dr, eg_sh_rr, eg_sel_rr;
	// One bit for each source holding the key: 1 for the channel's key-on bit, 2 for the rhythm
	// register. The operator is released when both are clear.
	uint8_t key;
	uint32_t AMmask;
	uint8_t vib;
	unsigned wavetable;
};

struct OPL_CH
{
	OPL_SLOT SLOT[2];
	// Frequency number in bits 0-9 and block in bits 10-12, as the two frequency registers deliver
	// them.
	uint32_t block_fnum;
	uint32_t fc;
	uint32_t ksl_base;
	uint8_t kcode;
	float LeftVol, RightVol;
};

struct fm_opl_f
{
	OPL_CH P_CH[9];
	uint32_t eg_cnt, eg_timer, eg_timer_add, eg_timer_overflow;
	uint8_t rhythm;
	uint32_t fn_tab[1024];
	uint8_t lfo_am_depth, lfo_pm_depth_range;
	uint32_t lfo_am_cnt, lfo_am_inc, lfo_pm_cnt, lfo_pm_inc;
	uint32_t noise_rng, noise_p, noise_f;
	uint8_t wavesel;
	uint8_t mode;
	uint8_t IsStereo;
};

inline int op_calc(uint32_t phase, unsigned env, int pm, unsigned wave)
{
	// pm is in whole table steps here, 1024 to a cycle, and the mask wraps negative sums as well.
	// An envelope of 32 adds 512, which is one halving further into tl_tab.
	unsigned p = (env << 4) + sin_tab[wave + ((int(phase >> 16) + pm) & (SIN_LEN - 1))];
	return p < TL_TAB_LEN ? tl_tab[p] : 0;
}

inline int op_calc1(uint32_t phase, unsigned env, int pm, unsigned wave)
{
	// Feedback arrives with 16 fraction bits, unlike the carrier's modulation in op_calc, hence
	// the extra shift.
	unsigned p = (env << 4) + sin_tab[wave + ((int(phase >> 16) + (pm >> 16)) & (SIN_LEN - 1))];
	return p < TL_TAB_LEN ? tl_tab[p] : 0;
}

inline unsigned volume_calc(const OPL_SLOT &op)
{
	// AMmask is all ones or 0, so tremolo is added or dropped without a branch.
	return unsigned(op.TLL + op.volume) + (LFO_AM & op.AMmask);
}

class YM3812 : public OPLEmul
{
	fm_opl_f Chip;

	void SetSlotRates(OPL_SLOT &slot, bool attackException)
	{
		// ksr is part of every rate index, so this must run again whenever ksr, ar or dr changes.
		unsigned a = slot.ar + slot.ksr;
		// 78 is 16 + 62. With an increment of 8 the attack step adds ~volume itself, giving -1
		// from any level, so full volume is reached in one tick.
		if (attackException && a >= 78)
		{
			slot.eg_sh_ar = 0;
			slot.eg_sel_ar = 13 * 8;
		}
		else
		{
			if (a > 95) a = 95;
			slot.eg_sh_ar = eg_rate_shift[a];
			slot.eg_sel_ar = eg_rate_select[a];
		}
		unsigned d = slot.dr + slot.ksr, r = slot.rr + slot.ksr;
		if (d > 95) d = 95;
		if (r > 95) r = 95;
		slot.eg_sh_dr = eg_rate_shift[d];
		slot.eg_sel_dr = eg_rate_select[d];
		slot.eg_sh_rr = eg_rate_shift[r];
		slot.eg_sel_rr = eg_rate_select[r];
	}

	void CALC_FCSLOT(OPL_CH &ch, OPL_SLOT &slot)
	{
		slot.Incr = ch.fc * slot.mul;
		uint8_t ksr = uint8_t(ch.kcode >> slot.KSR);
		// The rates depend on the key code only through ksr, so a pitch change within the same key
		// code leaves them alone.
		if (slot.ksr != ksr)
		{
			slot.ksr = ksr;
			SetSlotRates(slot, true);
		}
	}

	static void FM_KEYON(OPL_SLOT &slot, uint8_t bit)
	{
		// Phase and attack restart only if no source holds the key yet; a repeated key-on
		// therefore leaves a sounding note undisturbed.
		if (!slot.key)
		{
			slot.Cnt = 0;
			slot.state = EG_ATT;
		}
		slot.key |= bit;
	}

	static void FM_KEYOFF(OPL_SLOT &slot, uint8_t bit)
	{
		if (slot.key)
		{
			slot.key &= ~bit;
			// An operator that is already releasing or off must not go back to EG_REL.
			if (!slot.key && slot.state > EG_REL)
			{
				slot.state = EG_REL;
			}
		}
	}

	void SetConnect(OPL_SLOT &slot)
	{
		slot.connect = slot.CON ? &outputAcc : &modInput;
	}

	void UpdateFrequency(OPL_CH &ch, uint32_t block_fnum)
	{
		ch.block_fnum = block_fnum;
		unsigned block = (block_fnum >> 10) & 7, fnum = block_fnum & 0x3FF;
		// The 13-bit value shifted by 6 leaves the block and the top four frequency bits, which is
		// the layout of ksl_tab.
		ch.ksl_base = ksl_tab[block_fnum >> 6];
		ch.fc = Chip.fn_tab[fnum] >> (7 - block);
		// The key code is twice the block plus one frequency bit; mode bit 0x40 chooses bit 8 over
		// bit 9. A change of mode takes effect at the next call of this method.
		ch.kcode = uint8_t(block * 2 + ((Chip.mode & 0x40) ? (fnum >> 8) & 1 : (fnum >> 9) & 1));
		for (OPL_SLOT &slot : ch.SLOT)
		{
			slot.TLL = int(slot.TL + (slot.ksl == 31 ? 0 : ch.ksl_base >> slot.ksl));
			CALC_FCSLOT(ch, slot);
		}
	}

	// The operator registers; slot is channel x 2 + slot, from slot_array.
	void set_mul(int slot, int v)
	{
		OPL_CH &ch = Chip.P_CH[slot / 2];
		OPL_SLOT &op = ch.SLOT[slot & 1];
		op.mul = mul_tab[v & 15];
		op.KSR = (v & 0x10) ? 0 : 2;
		op.eg_type = uint8_t(v & 0x20);
		op.vib = uint8_t(v & 0x40);
		op.AMmask = (v & 0x80) ? ~0u : 0;
		CALC_FCSLOT(ch, op);
	}

	void set_ksl_tl(int slot, int v)
	{
		OPL_CH &ch = Chip.P_CH[slot / 2];
		OPL_SLOT &op = ch.SLOT[slot & 1];
		static const uint8_t kslShift[4] = { 31, 2, 1, 0 };
		op.ksl = kslShift[(v >> 6) & 3];
		// Six bits become 0 to 252 envelope units, so 8 register steps halve the level.
		op.TL = unsigned(v & 0x3F) << 2;
		op.TLL = int(op.TL + (op.ksl == 31 ? 0 : ch.ksl_base >> op.ksl));
	}

	void set_ar_dr(int slot, int v)
	{
		OPL_SLOT &op = Chip.P_CH[slot / 2].SLOT[slot & 1];
		op.ar = ((v >> 4) & 15) ? 16 + (((v >> 4) & 15) << 2) : 0;
		op.dr = (v & 15) ? 16 + ((v & 15) << 2) : 0;
		SetSlotRates(op, true);
	}

	void set_sl_rr(int slot, int v)
	{
		OPL_SLOT &op = Chip.P_CH[slot / 2].SLOT[slot & 1];
		op.sl = sl_tab[(v >> 4) & 15];
		op.rr = (v & 15) ? 16 + ((v & 15) << 2) : 0;
		unsigned rr = op.rr + op.ksr;
		if (rr > 95) rr = 95;
		op.eg_sh_rr = eg_rate_shift[rr];
		op.eg_sel_rr = eg_rate_select[rr];
	}

	void OPLWriteReg(int r, int v)
	{
		r &= 0xFF;
		v &= 0xFF;
		switch (r & 0xE0)
		{
		case 0x00:
			if (r == 0x01) Chip.wavesel = uint8_t(v & 0x20);
			else if (r == 0x08) Chip.mode = uint8_t(v);
			break;	// 0x02-0x04: timers and status, nothing audible
		case 0x20:
			if (slot_array[r & 0x1F] >= 0) set_mul(slot_array[r & 0x1F], v);
			break;
		case 0x40:
			if (slot_array[r & 0x1F] >= 0) set_ksl_tl(slot_array[r & 0x1F], v);
			break;
		case 0x60:
			if (slot_array[r & 0x1F] >= 0) set_ar_dr(slot_array[r & 0x1F], v);
			break;
		case 0x80:
			if (slot_array[r & 0x1F] >= 0) set_sl_rr(slot_array[r & 0x1F], v);
			break;
		case 0xA0:
			if (r == 0xBD)
			{
				WriteRhythm(v);
				break;
			}
			// Offsets 9 to 15 have no channel; 0xBD also falls among them, which is why it is
			// handled first.
			if ((r & 0x0F) > 8) break;
			{
				OPL_CH &ch = Chip.P_CH[r & 0x0F];
				uint32_t bf;
				if (!(r & 0x10))
				{
					bf = (ch.block_fnum & 0x1F00) | uint32_t(v);
				}
				else
				{
					bf = (uint32_t(v & 0x1F) << 8) | (ch.block_fnum & 0xFF);
					if (v & 0x20)
					{
						FM_KEYON(ch.SLOT[0], 1);
						FM_KEYON(ch.SLOT[1], 1);
					}
					else
					{
						FM_KEYOFF(ch.SLOT[0], 1);
						FM_KEYOFF(ch.SLOT[1], 1);
					}
				}
				// The key bit is not part of bf, so a plain key-on or key-off at the same pitch
				// skips the recalculation.
				if (ch.block_fnum != bf)
				{
					UpdateFrequency(ch, bf);
				}
			}
			break;
		case 0xC0:
			if ((r & 0x0F) > 8 || (r & 0x10)) break;
			{
				OPL_CH &ch = Chip.P_CH[r & 0x0F];
				int fb = (v >> 1) & 7;
				// Stored as 8 to 14, a left shift that op_calc1 partly undoes with its >> 16.
				// Setting 7 thus adds a quarter of the two outputs' sum to the phase.
				ch.SLOT[0].FB = uint8_t(fb ? fb + 7 : 0);
				ch.SLOT[0].CON = uint8_t(v & 1);
				SetConnect(ch.SLOT[0]);
			}
			break;
		case 0xE0:
		{
			int s = slot_array[r & 0x1F];
			if (s < 0 || !Chip.wavesel) break;
			Chip.P_CH[s / 2].SLOT[s & 1].wavetable = unsigned(v & 3) * SIN_LEN;
			break;
		}
		}
	}

	void WriteRhythm(int v)
	{
		Chip.lfo_am_depth = uint8_t(v & 0x80);
		Chip.lfo_pm_depth_range = (v & 0x40) ? 8 : 0;
		Chip.rhythm = uint8_t(v & 0x3F);
		OPL_CH *ch = Chip.P_CH;
		if (Chip.rhythm & 0x20)
		{
			// The rhythm register holds its keys with bit 2, so a drum and a normal key-on of the
			// same channel do not release each other.
			auto key = [](OPL_SLOT &slot, bool on) { if (on) FM_KEYON(slot, 2); else FM_KEYOFF(slot, 2); };
			key(ch[6].SLOT[0], v & 0x10);
			key(ch[6].SLOT[1], v & 0x10);
			key(ch[7].SLOT[0], v & 0x01);
			key(ch[7].SLOT[1], v & 0x08);
			key(ch[8].SLOT[0], v & 0x04);
			key(ch[8].SLOT[1], v & 0x02);
		}
		else
		{
			// Leaving rhythm mode drops its hold on the six operators, or they would stay keyed
			// with nothing left to release them.
			FM_KEYOFF(ch[6].SLOT[0], 2);
			FM_KEYOFF(ch[6].SLOT[1], 2);
			FM_KEYOFF(ch[7].SLOT[0], 2);
			FM_KEYOFF(ch[7].SLOT[1], 2);
			FM_KEYOFF(ch[8].SLOT[0], 2);
			FM_KEYOFF(ch[8].SLOT[1], 2);
		}
	}

	void advance_lfo()
	{
		Chip.lfo_am_cnt += Chip.lfo_am_inc;
		// The upper 8 bits index the 210-entry table, so the counter has to wrap here; the vibrato
		// counter can simply overflow, as just three of its upper bits are used.
		if (Chip.lfo_am_cnt >= (210u << 24))
		{
			Chip.lfo_am_cnt -= (210u << 24);
		}
		unsigned am = lfo_am_table[Chip.lfo_am_cnt >> 24];
		LFO_AM = Chip.lfo_am_depth ? am : am >> 2;
		Chip.lfo_pm_cnt += Chip.lfo_pm_inc;
		LFO_PM = ((Chip.lfo_pm_cnt >> 24) & 7) | Chip.lfo_pm_depth_range;
	}

	static void EnvelopeStep(OPL_SLOT &op, uint32_t cnt)
	{
		switch (op.state)
		{
		case EG_ATT:
			// The envelope moves only on ticks where the low eg_sh_ar bits of the counter are 0;
			// the next three bits pick the increment.
			if (!(cnt & ((1u << op.eg_sh_ar) - 1)))
			{
				// ~volume is -(volume + 1), so the step shrinks as the level nears full. From 511
				// with increment 1 it is -512 >> 3 = -64, leaving 447. The shift rounds down, so a
				// nonzero increment still moves a volume of 1.
				op.volume += (~op.volume * eg_inc[op.eg_sel_ar + ((cnt >> op.eg_sh_ar) & 7)]) >> 3;
				if (op.volume <= 0)
				{
					op.volume = 0;
					op.state = EG_DEC;
				}
			}
			break;
		case EG_DEC:
			if (!(cnt & ((1u << op.eg_sh_dr) - 1)))
			{
				op.volume += eg_inc[op.eg_sel_dr + ((cnt >> op.eg_sh_dr) & 7)];
				if (unsigned(op.volume) >= op.sl)
				{
					op.state = EG_SUS;
				}
			}
			break;
		case EG_SUS:
			// Without eg_type the level keeps falling at the release rate but the state stays
			// EG_SUS, so the voice counts as active until its key is released.
			if (!op.eg_type && !(cnt & ((1u << op.eg_sh_rr) - 1)))
			{
				op.volume += eg_inc[op.eg_sel_rr + ((cnt >> op.eg_sh_rr) & 7)];
				if (op.volume >= MAX_ATT)
				{
					op.volume = MAX_ATT;
				}
			}
			break;
		case EG_REL:
			if (!(cnt & ((1u << op.eg_sh_rr) - 1)))
			{
				op.volume += eg_inc[op.eg_sel_rr + ((cnt >> op.eg_sh_rr) & 7)];
				if (op.volume >= MAX_ATT)
				{
					op.volume = MAX_ATT;
					// Only a finished release reaches EG_OFF, the state that lets CalcVoice skip
					// the voice.
					op.state = EG_OFF;
				}
			}
			break;
		}
	}

	void PhaseStep(const OPL_CH &ch, OPL_SLOT &op)
	{
		if (!op.vib)
		{
			op.Cnt += op.Incr;
			return;
		}
		int offset = lfo_pm_table[LFO_PM + 16 * ((ch.block_fnum >> 7) & 7)];
		if (offset == 0)
		{
			op.Cnt += op.Incr;
		}
		else
		{
			// The offset is added to the combined block and frequency number, then split again, so
			// the increment is looked up afresh instead of using Incr.
			uint32_t v = ch.block_fnum + uint32_t(offset);
			op.Cnt += (Chip.fn_tab[v & 0x3FF] >> (7 - ((v >> 10) & 7))) * op.mul;
		}
	}

	// The envelope clock for the operators of channels first to last.
	void advance(int first, int last)
	{
		// The timer carries its remainder over: after a reset the first frame reaches 0xFFFF and
		// gives no tick, the second reaches 0x1FFFE and gives one.
		Chip.eg_timer += Chip.eg_timer_add;
		while (Chip.eg_timer >= Chip.eg_timer_overflow)
		{
			Chip.eg_timer -= Chip.eg_timer_overflow;
			Chip.eg_cnt++;
			for (int c = first; c <= last; ++c)
			{
				OPL_CH &ch = Chip.P_CH[c];
				for (OPL_SLOT &op : ch.SLOT)
				{
					EnvelopeStep(op, Chip.eg_cnt);
					PhaseStep(ch, op);
				}
			}
		}
	}

	static void OPL_CALC_CH(OPL_CH &ch)
	{
		modInput = 0;
		OPL_SLOT &mod = ch.SLOT[0];
		unsigned e1 = volume_calc(mod);
		// The sum must be taken before the outputs shift down. What goes to connect is the
		// previous frame's output, so the carrier or the mix hears the modulator one frame late.
		int f = mod.op1_out[0] + mod.op1_out[1];
		mod.op1_out[0] = mod.op1_out[1];
		*mod.connect += mod.op1_out[0];
		mod.op1_out[1] = 0;
		if (e1 < ENV_QUIET)
		{
			mod.op1_out[1] = op_calc1(mod.Cnt, e1, mod.FB ? f * (1 << mod.FB) : 0, mod.wavetable);
		}
		OPL_SLOT &car = ch.SLOT[1];
		unsigned e2 = volume_calc(car);
		if (e2 < ENV_QUIET)
		{
			outputAcc += op_calc(car.Cnt, e2, modInput, car.wavetable);
		}
	}

	void OPL_CALC_RH()
	{
		OPL_CH *ch = Chip.P_CH;
		int noise = Chip.noise_rng & 1;

		// Bass drum: channel 6, its modulator heard only through the carrier.
		modInput = 0;
		OPL_SLOT &bm = ch[6].SLOT[0];
		unsigned e = volume_calc(bm);
		int f = bm.op1_out[0] + bm.op1_out[1];
		bm.op1_out[0] = bm.op1_out[1];
		if (!bm.CON) modInput = bm.op1_out[0];
		bm.op1_out[1] = 0;
		if (e < ENV_QUIET)
		{
			bm.op1_out[1] = op_calc1(bm.Cnt, e, bm.FB ? f * (1 << bm.FB) : 0, bm.wavetable);
		}
		OPL_SLOT &bc = ch[6].SLOT[1];
		e = volume_calc(bc);
		if (e < ENV_QUIET) outputAcc += op_calc(bc.Cnt, e, modInput, bc.wavetable) * 2;

		OPL_SLOT &hh = ch[7].SLOT[0], &sd = ch[7].SLOT[1], &tom = ch[8].SLOT[0], &tc = ch[8].SLOT[1];
		unsigned h = hh.Cnt >> 16, t = tc.Cnt >> 16;
		// The hi-hat and cymbal share these two bits, mixed from both operators' phase counters;
		// that is why they are computed even when one of the two is quiet.
		unsigned r1 = (((h >> 2) ^ (h >> 7)) | (h >> 3)) & 1;
		unsigned r2 = ((t >> 3) ^ (t >> 5)) & 1;

		e = volume_calc(hh);
		if (e < ENV_QUIET)
		{
			// Fixed sine positions replace the running phase. 0x200 marks the negative half of the
			// cycle, and noise moves the position within the half already chosen.
			unsigned phase = r1 ? 0x234 : 0xD0;
			if (r2) phase = 0x234;
			if (phase & 0x200)
			{
				if (noise) phase = 0x2D0;
			}
			else if (noise)
			{
				phase = 0x34;
			}
			outputAcc += op_calc(phase << 16, e, 0, hh.wavetable) * 2;
		}
		e = volume_calc(sd);
		if (e < ENV_QUIET)
		{
			// Bit 8 of the hi-hat's phase chooses the half and noise flips between a zero crossing
			// and a peak: 0x200 becomes 0x300, 0x100 becomes 0.
			unsigned phase = ((h >> 8) & 1) ? 0x200 : 0x100;
			if (noise) phase ^= 0x100;
			outputAcc += op_calc(phase << 16, e, 0, sd.wavetable) * 2;
		}
		e = volume_calc(tom);
		if (e < ENV_QUIET)
		{
			outputAcc += op_calc(tom.Cnt, e, 0, tom.wavetable) * 2;
		}
		e = volume_calc(tc);
		if (e < ENV_QUIET)
		{
			unsigned phase = (r1 | r2) ? 0x300 : 0x100;
			outputAcc += op_calc(phase << 16, e, 0, tc.wavetable) * 2;
		}
	}

	void advance_noise()
	{
		Chip.noise_p += Chip.noise_f;
		unsigned k = Chip.noise_p >> 16;
		Chip.noise_p &= 0xFFFF;
		while (k--)
		{
			// A shift register with feedback. It can never leave 0, so OPLResetChip starts it at
			// 1.
			if (Chip.noise_rng & 1) Chip.noise_rng ^= 0x800302;
			Chip.noise_rng >>= 1;
		}
	}

	bool CalcVoice(int voice, float *buffer, int length)
	{
		OPL_CH &ch = Chip.P_CH[voice];
		// Returning false tells Update that the counters were not advanced by this voice.
		if (ch.SLOT[0].state == EG_OFF && ch.SLOT[1].state == EG_OFF)
		{
			return false;
		}
		for (int i = 0; i < length; ++i)
		{
			advance_lfo();
			outputAcc = 0;
			OPL_CALC_CH(ch);
			// The result is added to the buffer, not stored, so voices mix and the caller's
			// earlier contents remain. Stereo needs 2 x length floats.
			float v = outputAcc / 10240.f;
			if (Chip.IsStereo)
			{
				buffer[2 * i] += v * ch.LeftVol;
				buffer[2 * i + 1] += v * ch.RightVol;
			}
			else
			{
				buffer[i] += v;
			}
			advance(voice, voice);
		}
		return true;
	}

	void CalcRhythm(float *buffer, int length)
	{
		for (int i = 0; i < length; ++i)
		{
			advance_lfo();
			outputAcc = 0;
			OPL_CALC_RH();
			float v = outputAcc / 10240.f;
			if (Chip.IsStereo)
			{
				// The drums share one accumulator, so they get equal fixed gains and ignore
				// SetPanning.
				float s = float(v * 0.70710678118);
				buffer[2 * i] += s;
				buffer[2 * i + 1] += s;
			}
			else
			{
				buffer[i] += v;
			}
			advance(6, 8);
			advance_noise();
		}
	}

	// The clock-derived steps and the power-on gains; the stereo flag starts clear.
	void OPL_initalize()
	{
		// One step of the chip's clock ratio per frame.
		const double freqbase = 3579545.0 / 72.0 / OPL_SAMPLE_RATE;
		for (int i = 0; i < 1024; ++i)
		{
			Chip.fn_tab[i] = uint32_t(i * 64 * freqbase * 64);
		}
		Chip.lfo_am_inc = 0x3FFFF;
		Chip.lfo_pm_inc = 0x3FFF;
		Chip.eg_timer_add = 0xFFFF;
		Chip.eg_timer_overflow = 0x10000;
		// The noise generator is clocked once per frame.
		Chip.noise_f = 0x10000;
		Chip.IsStereo = 0;
		for (OPL_CH &ch : Chip.P_CH)
		{
			ch.LeftVol = ch.RightVol = 0.70710677f;
			for (OPL_SLOT &slot : ch.SLOT)
			{
				slot.connect = &outputAcc;
			}
		}
	}

	// Every register written with 0 and every operator silenced; the LFO counters, the gains and
	// the stereo flag keep their values.
	void OPLResetChip()
	{
		Chip.eg_timer = 0;
		Chip.eg_cnt = 0;
		Chip.noise_rng = 1;
		// The register loop below starts at 0x20 and never reaches 0x08, so the mode is cleared
		// directly.
		Chip.mode = 0;
		OPLWriteReg(0x01, 0);
		OPLWriteReg(0x02, 0);
		OPLWriteReg(0x03, 0);
		OPLWriteReg(0x04, 0);
		for (int r = 0xFF; r >= 0x20; --r)
		{
			OPLWriteReg(r, 0);
		}
		for (OPL_CH &ch : Chip.P_CH)
		{
			for (OPL_SLOT &slot : ch.SLOT)
			{
				// Register 0x01 was cleared first, so the 0xE0 writes above were ignored and the
				// waveform has to be reset here.
				slot.wavetable = 0;
				slot.state = EG_OFF;
				slot.volume = MAX_ATT;
			}
		}
	}

public:
	YM3812(bool stereo)
	{
		init_tables();
		memset(&Chip, 0, sizeof(Chip));
		OPL_initalize();
		// The flag is set after OPL_initalize, which clears it; Reset leaves it alone.
		Chip.IsStereo = stereo;
		Reset();
	}

	void Reset() override
	{
		OPLResetChip();
	}

	void WriteReg(int reg, int v) override
	{
		OPLWriteReg(reg & 0xFF, v & 0xFF);
	}

	void SetPanning(int c, float left, float right) override
	{
		if (c < 0 || c >= 9) return;
		Chip.P_CH[c].LeftVol = left;
		Chip.P_CH[c].RightVol = right;
	}

	void Update(float *buffer, int length) override
	{
		if (length <= 0) return;
		// Each voice starts from these counters, otherwise nine voices would advance the shared
		// LFO and envelope clocks nine times per block.
		const uint32_t saved[4] = { Chip.eg_cnt, Chip.eg_timer, Chip.lfo_am_cnt, Chip.lfo_pm_cnt };
		uint32_t left[4] = { saved[0], saved[1], saved[2], saved[3] };
		auto restore = [&](const uint32_t *v)
		{
			Chip.eg_cnt = v[0];
			Chip.eg_timer = v[1];
			Chip.lfo_am_cnt = v[2];
			Chip.lfo_pm_cnt = v[3];
		};
		int voices = (Chip.rhythm & 0x20) ? 6 : 9;
		for (int v = 0; v < voices; ++v)
		{
			restore(saved);
			if (CalcVoice(v, buffer, length))
			{
				// Every rendered voice ends at the same counts, so keeping the last one is enough.
				// If none sounds, the counters stay where the block began.
				left[0] = Chip.eg_cnt;
				left[1] = Chip.eg_timer;
				left[2] = Chip.lfo_am_cnt;
				left[3] = Chip.lfo_pm_cnt;
			}
		}
		restore(left);
		if (Chip.rhythm & 0x20)
		{
			// The drums replay the same block from its start, and since CalcRhythm always runs the
			// full length, its final counters are the ones to keep.
			restore(saved);
			CalcRhythm(buffer, length);
		}
	}
};

}	// namespace

OPLEmul *YM3812Create(bool stereo)
{
	return new YM3812(stereo);
}
