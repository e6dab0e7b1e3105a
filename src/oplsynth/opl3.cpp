// The object-structured OPL3 core: the chip, each channel and each operator are objects, and the
// channel layout (two-operator, four-operator, rhythm) is switched by swapping entries of the
// channel table. Everything is computed in double precision; envelopes run in decibels (0 dB full,
// -96 dB silence) and phases in wave periods.

#include <math.h>
#include <stdint.h>
#include <string.h>
#include <vector>

#include "opl.h"
#include "xs_Float.h"

namespace
{

// Envelope and phase steps are worked out per sample at this rate. It equals OPL_SAMPLE_RATE, so
// one rendered frame is one step.
const double OPL_RATE = 49716.0;

// A double to int the way a program relying on saturating conversions would see it: infinities and
// out-of-range values clamp, NaN gives 0 (a plain cast of those is undefined).
int SaturateToInt(double v)
{
	// NaN is the one value that differs from itself. This test must come first, because NaN fails
	// both range checks below and would reach the cast.
	if (v != v) return 0;
	if (v >= 2147483647.0) return 2147483647;
	if (v <= -2147483648.0) return -2147483647 - 1;
	return int(v);
}

double Log2(double x) { return log(x) / log(2.0); }
// The attack runs on a scale x where the level is -2^x dB, so a straight line in x gives the
// curved rise. -96 dB is x = 6.58 and -0.1875 dB is x = -2.42; a smaller x is louder. The argument
// must be below 0.
double dBtoX(double dB) { return Log2(-dB); }
double percentageToDB(double p) { return 10 * log10(p); }
double percentageToX(double p) { return dBtoX(percentageToDB(p)); }
// The step per sample of a straight line from begin to end in period seconds. An infinite period
// gives a step of 0, and a period of 0 gives an infinite step, which getEnvelope tests for in the
// attack.
double calculateIncrement(double begin, double end, double period) { return (end - begin) / OPL_RATE * (1 / period); }

// Every channel's output is scaled by this, panned or not, so that the core plays at the level
// of the others; a centred channel with full panning has this gain on each side.
const double OUTPUT_SCALE = 0.394;
const double CENTRE_GAIN = 0.70710678118;

// Multiplier 0 means half the frequency, and the top of the range has repeats: 11 acts as 10, 13
// as 12 and 14 as 15.
const float multTable[16] = { 0.5f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15 };
// How far the first operator's output shifts its own phase, in wave periods. Setting 0 turns
// feedback off and 7 shifts by up to two periods.
const float feedbackTable[8] = { 0, 1 / 32.f, 1 / 16.f, 1 / 8.f, 1 / 4.f, 1 / 2.f, 1, 2 };
const double kslBase[16] = { 0, 9, 12, 13.875, 15, 16.125, 16.875, 17.625, 18, 18.75, 19.125, 19.5, 19.875, 20.25, 20.625, 21 };

// The 3 dB-per-octave key scaling by F-number bits 9-6 and block, in dB (0 or negative).
struct Ksl3dBTable
{
	float v[16][8];
	Ksl3dBTable()
	{
		for (int f = 0; f < 16; ++f)
		{
			for (int block = 0; block < 8; ++block)
			{
				// The base value holds for block 7, and each lower block takes 3 dB off. F-number
				// index 8 in block 4 gives 18 - 9 = 9, stored as -9 dB; index 1 in block 3 gives 9
				// - 12, which is below zero and is stored as 0.
				double att = kslBase[f] - 3 * (7 - block);
				v[f][block] = float(att > 0 ? -att : 0);
			}
		}
	}
};
const Ksl3dBTable ksl3dBtable;

// The rate offset by KSR and key scale number.
const int rateOffset[2][16] = {
	{ 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3 },
	{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 },
};

const double INF = HUGE_VAL;
// By effective rate: attack 0-100 % and 10-90 % times, and the decay and release 10-90 % time (ms).
const double attackTimeValuesTable[64][2] = {
	{ INF, INF }, { INF, INF }, { INF, INF }, { INF, INF },
	{ 2826.24, 1482.75 }, { 2252.8, 1155.07 }, { 1884.16, 991.23 }, { 1597.44, 868.35 },
	{ 1413.12, 741.38 }, { 1126.4, 577.54 }, { 942.08, 495.62 }, { 798.72, 434.18 },
	{ 706.56, 370.69 }, { 563.2, 288.77 }, { 471.04, 247.81 }, { 399.36, 217.09 },
	{ 353.28, 185.34 }, { 281.6, 144.38 }, { 235.52, 123.9 }, { 199.68, 108.54 },
	{ 176.76, 92.67 }, { 140.8, 72.19 }, { 117.76, 61.95 }, { 99.84, 54.27 },
	{ 88.32, 46.34 }, { 70.4, 36.1 }, { 58.88, 30.98 }, { 49.92, 27.14 },
	{ 44.16, 23.17 }, { 35.2, 18.05 }, { 29.44, 15.49 }, { 24.96, 13.57 },
	{ 22.08, 11.58 }, { 17.6, 9.02 }, { 14.72, 7.74 }, { 12.48, 6.78 },
	{ 11.04, 5.79 }, { 8.8, 4.51 }, { 7.36, 3.87 }, { 6.24, 3.39 },
	{ 5.52, 2.9 }, { 4.4, 2.26 }, { 3.68, 1.94 }, { 3.12, 1.7 },
	{ 2.76, 1.45 }, { 2.2, 1.13 }, { 1.84, 0.97 }, { 1.56, 0.85 },
	{ 1.4, 0.73 }, { 1.12, 0.61 }, { 0.92, 0.49 }, { 0.8, 0.43 },
	{ 0.7, 0.37 }, { 0.56, 0.31 }, { 0.46, 0.26 }, { 0.42, 0.22 },
	{ 0.38, 0.19 }, { 0.3, 0.14 }, { 0.24, 0.11 }, { 0.2, 0.11 },
	{ 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 },
};
// Only the 10-90 % time of decay and release is read.
const double decayAndReleaseTimeValuesTable[64] = {
	INF, INF, INF, INF,
	8212.48, 6574.08, 5509.12, 4730.88, 4106.24, 3287.04, 2754.56, 2365.44,
	2053.12, 1643.52, 1377.28, 1182.72, 1026.56, 821.76, 688.64, 591.36,
	513.28, 410.88, 344.34, 295.68, 256.64, 205.44, 172.16, 147.84,
	128.32, 102.72, 86.08, 73.92, 64.16, 51.36, 43.04, 36.96,
	32.08, 25.68, 21.52, 18.48, 16.04, 12.84, 10.76, 9.24,
	8.02, 6.42, 5.38, 4.62, 4.02, 3.22, 2.68, 2.32,
	2.02, 1.62, 1.35, 1.15, 1.01, 0.81, 0.69, 0.58,
	0.51, 0.51, 0.51, 0.51,
};

// Lookup tables that depend on no register, so one copy serves all chips. They are filled once and
// then only read.
struct OperatorDataStruct
{
	double waveforms[8][1024];
	double dbpow[480];
	double attackTable[416];

	OperatorDataStruct()
	{
		loadWaveforms();
		loaddBPowTable();
		loadAttackTable();
	}

	void loadWaveforms()
	{
		// The sine has to be complete before the second loop, which cuts waves 1 to 5 out of it.
		// The step is 2 pi / 1024, so an index is 1/1024 of a period.
		double theta = 0;
		for (int i = 0; i < 1024; ++i)
		{
			waveforms[0][i] = sin(theta);
			theta += 0.006135923151542565;
		}
		for (int i = 0; i < 1024; ++i)
		{
			waveforms[1][i] = i < 512 ? waveforms[0][i] : 0;
			// Waves 1 to 5 in turn: the positive half alone, the rectified sine, its rising
			// quarters with gaps, a double-speed sine in the first half, and that one rectified.
			// For wave 5, index 300 reads sine entry 2 * 44 = 88.
			waveforms[2][i] = waveforms[0][i & 511];
			waveforms[3][i] = (i & 256) ? 0 : waveforms[0][i & 255];
			waveforms[4][i] = i < 512 ? waveforms[0][2 * i] : 0;
			waveforms[5][i] = i < 512 ? waveforms[0][2 * (i & 255)] : 0;
			waveforms[6][i] = i < 512 ? 1.0 : -1.0;
		}
		for (int i = 0; i < 512; ++i)
		{
			// Wave 7 falls from 1 by halves, 16 entries to a halving. Its second half is filled
			// from the end backwards and is negative, reaching about -0.958 at entry 1023.
			double x = 0.0625 * i;
			waveforms[7][i] = pow(2.0, -x);
			waveforms[7][1023 - i] = -pow(2.0, -(x + 0.0625));
		}
	}

	void loaddBPowTable()
	{
		// Entries are a quarter dB apart, down to -119.75 dB. The scale is 10 dB per factor of
		// ten, while register levels use 20 dB per factor of ten in amplitude; this is why
		// getEnvelope halves the levels it adds.
		for (int i = 0; i < 480; ++i)
		{
			dbpow[i] = pow(10.0, -(i / 4.0) / 10.0);
		}
	}

	void loadAttackTable()
	{
		for (int i = 0; i < 416; ++i)
		{
			// Entry i is the level for x = i / 32 - 5, from -0.03125 dB at entry 0 to about -250
			// dB at entry 415. getEnvelope inverts this formula to find its index.
			attackTable[i] = -pow(2.0, i * 0.03125 - 5);
		}
	}
};

struct OPL3DataStruct
{
	// At 49716 samples a second the vibrato table lasts 0.165 s (about 6.1 Hz) and the tremolo
	// table 0.270 s (3.7 Hz).
	enum { VIB_LEN = 8192, TREM_LEN = 13436 };
	double vibratoTable[2][VIB_LEN];
	double tremoloTable[2][TREM_LEN];

	OPL3DataStruct()
	{
		loadVibratoTable();
		loadTremoloTable();
	}

	void loadVibratoTable()
	{
		for (int d = 0; d < 2; ++d)
		{
			// The peak detune as a frequency ratio: 7 cents for the shallow setting and 14 for the
			// deep one.
			double v = pow(pow(2.0, 1.0 / 12), 0.01 * (d ? 14 : 7));
			// The vibrato moves in eight steps of 1024 samples: none, half up, full up, half up,
			// none, then the same downwards. Square roots give half the detune, since cents add
			// when ratios multiply.
			const double run[8] = { 1, sqrt(v), v, sqrt(v), 1, 1 / sqrt(v), 1 / v, 1 / sqrt(v) };
			for (int i = 0; i < VIB_LEN; ++i)
			{
				vibratoTable[d][i] = run[i / 1024];
			}
		}
	}

	void loadTremoloTable()
	{
		const double tremoloDepth[2] = { -1, -4.8 };
		const double halfPeriod = 0.13513513513513511;
		double step[2];
		for (int d = 0; d < 2; ++d)
		{
			tremoloTable[d][0] = tremoloDepth[d];
			step[d] = calculateIncrement(tremoloDepth[d], 0, halfPeriod);
		}
		int i = 0;
		// Row 0 steers both loops. This works for row 1 too, because each step is that row's depth
		// over the same half period, so the two reach zero together, at about entry 6719.
		while (tremoloTable[0][i] < 0)
		{
			for (int d = 0; d < 2; ++d) tremoloTable[d][i + 1] = tremoloTable[d][i] + step[d];
			++i;
		}
		// The length test keeps i + 1 inside the table. It is also what ends this loop, at entry
		// 13435, where row 0 has come back to almost -1 dB and playback wraps to entry 0.
		while (tremoloTable[0][i] > -1 && i < TREM_LEN - 1)
		{
			for (int d = 0; d < 2; ++d) tremoloTable[d][i + 1] = tremoloTable[d][i] - step[d];
			++i;
		}
	}
};

// Both table sets are shared by the instances of this core: the first constructor makes them and
// the last destructor deletes them. The count is a plain int, so creating and destroying cores
// must not overlap.
OperatorDataStruct *OperatorData;
OPL3DataStruct *OPL3Data;
int InstanceCount;

class OPL3;

enum EStage { ATTACK, DECAY, SUSTAIN, RELEASE, OFF };

// One operator's level over time. The attack moves along x, the later stages fall in a straight
// line in dB, and getEnvelope takes one step per frame. envelope keeps its value after a note, so
// a new attack can start from it.
struct EnvelopeGenerator
{
	int stage = OFF;
	int actualAttackRate = 0, actualDecayRate = 0, actualReleaseRate = 0;
	double xAttackIncrement = 0, xMinimumInAttack = 0;
	double dBdecayIncrement = 0, dBreleaseIncrement = 0;
	double attenuation = 0, totalLevel = 0, sustainLevel = 0;
	double x = dBtoX(-96);
	double envelope = -96;

	static int calculateActualRate(int rate, int ksr, int keyScaleNumber)
	{
		// Rate 10 with key scale number 9 gives 40 + 2 = 42 without KSR and 40 + 9 = 49 with it.
		// Rate 15 with KSR can pass the end of the tables (60 + 15 = 75), hence the limit of 63.
		int r = rate * 4 + rateOffset[ksr][keyScaleNumber];
		return r > 63 ? 63 : r;
	}

	void setActualAttackRate(int attackRate, int ksr, int keyScaleNumber)
	{
		actualAttackRate = calculateActualRate(attackRate, ksr, keyScaleNumber);
		double period0to100 = attackTimeValuesTable[actualAttackRate][0] / 1000.0;
		double period10to90 = attackTimeValuesTable[actualAttackRate][1] / 1000.0;
		xAttackIncrement = calculateIncrement(percentageToX(0.1), percentageToX(0.9), period10to90);
		int full = SaturateToInt(period0to100 * OPL_RATE);
		int mid = SaturateToInt(period10to90 * OPL_RATE);
		// The 10-90 % time fixes the slope, and the starting point is found by running that slope
		// backwards. At rate 4 a full attack takes 140509 samples, of which 95038 lie between 10 %
		// and the top; the other 45471 put the start at x = 6.07, about -67 dB.
		int top = SaturateToInt(mid + (dBtoX(-0.1875) - percentageToX(0.9)) / xAttackIncrement);
		xMinimumInAttack = percentageToX(0.1) - (double(full) - double(top)) * xAttackIncrement;
	}

	void setActualDecayRate(int decayRate, int ksr, int keyScaleNumber)
	{
		actualDecayRate = calculateActualRate(decayRate, ksr, keyScaleNumber);
		// The time covers the stretch from 10 % to 90 %, or -10 to -0.46 dB, so the step is 9.54
		// dB over that time. Rate 4 takes 8212 ms, which gives 0.0000234 dB per sample. The step
		// is positive and gets subtracted.
		dBdecayIncrement = calculateIncrement(percentageToDB(0.1), percentageToDB(0.9), decayAndReleaseTimeValuesTable[actualDecayRate] / 1000.0);
	}

	void setActualReleaseRate(int releaseRate, int ksr, int keyScaleNumber)
	{
		actualReleaseRate = calculateActualRate(releaseRate, ksr, keyScaleNumber);
		dBreleaseIncrement = calculateIncrement(percentageToDB(0.1), percentageToDB(0.9), decayAndReleaseTimeValuesTable[actualReleaseRate] / 1000.0);
	}

	void setAtennuation(int f_number, int block, int ksl)
	{
		// The four highest bits of the 10-bit F-number select the table row. The ksl codes are not
		// in order of strength: 1 is 3 dB per octave, 2 is 1.5 dB and 3 is 6 dB.
		int h = (f_number >> 6) & 15;
		double ksl3dB = ksl3dBtable.v[h][block];
		switch (ksl)
		{
		case 0: attenuation = 0; break;
		case 1: attenuation = ksl3dB; break;
		case 2: attenuation = ksl3dB / 2; break;
		case 3: attenuation = ksl3dB * 2; break;
		}
	}

	void setTotalLevel(int tl) { totalLevel = tl * -0.75; }
	// Sustain levels are 3 dB apart, but 15 jumps to -93 dB instead of -45, close to silence.
	void setActualSustainLevel(int sl) { sustainLevel = sl == 15 ? -93 : sl * -3.0; }

	__attribute__((always_inline)) inline double getEnvelope(const OPL3 *opl, int egt, int am);

	// Starts the attack from the current level when that is louder than the starting point. The
	// instant rates have no starting point (NaN): the position is then the current level, so that
	// an attack rate lowered before the first frame still rises from where the envelope was.
	void keyOn()
	{
		// With the envelope already at 0 dB this is minus infinity. getEnvelope then finds the
		// level above its attack limit and goes straight to the decay, without using x as an
		// index.
		double xCurrent = Log2(-envelope);
		x = xMinimumInAttack <= xCurrent ? xMinimumInAttack : xCurrent;
		stage = ATTACK;
	}

	void keyOff()
	{
		// An operator that is off must stay off. Moving it to RELEASE would make IsOff false and
		// set a silent operator running again.
		if (stage != OFF) stage = RELEASE;
	}
};

struct PhaseGenerator
{
	double phase = 0, phaseIncrement = 0;

	void setFrequency(int f_number, int block, int mult)
	{
		// The increment is in wave periods per sample. F-number 580 in block 4 with multiplier 1
		// gives 580 * 8 / 524288 = 0.00885, and times 49716 that is 440 Hz.
		double baseFrequency = f_number * pow(2.0, block - 1) * OPL_RATE / pow(2.0, 19);
		phaseIncrement = baseFrequency * multTable[mult] / OPL_RATE;
	}

	__attribute__((always_inline)) inline double getPhase(const OPL3 *opl, int vib);
	// Starting at phase 0 makes the same note begin at the same point of its wave on every key-on.
	void keyOn() { phase = 0; }
};

// One wave generator with its envelope. The fields are decoded copies of the chip's register
// bytes; the update methods read them again, so an operator that was out of use while registers
// changed can catch up through updateOperator. The rhythm operators use the same addresses as the
// plain ones they replace.
class Operator
{
public:
	PhaseGenerator phaseGenerator;
	EnvelopeGenerator envelopeGenerator;
	double envelope = 0, phase = 0;
	// Set while the envelope holds its sustain without tremolo: envelope is then what the next
	// frame would work out again. Cleared before each block, as registers change only between.
	bool held = false;
	int operatorBaseAddress;
	int am = 0, vib = 0, ksr = 0, egt = 0, mult = 0, ksl = 0, tl = 0, ar = 0, dr = 0, sl = 0, rr = 0, ws = 0;
	int keyScaleNumber = 0, f_number = 0, block = 0;

	explicit Operator(int baseAddress) : operatorBaseAddress(baseAddress) {}
	virtual ~Operator() {}

	void update_AM1_VIB1_EGT1_KSR1_MULT4(OPL3 *opl);
	void update_KSL2_TL6(OPL3 *opl);
	void update_AR4_DR4(OPL3 *opl);
	void update_SL4_RR4(OPL3 *opl);
	void update_5_WS3(OPL3 *opl);

	void updateOperator(OPL3 *opl, int ksn, int f_num, int blk)
	{
		keyScaleNumber = ksn;
		f_number = f_num;
		block = blk;
		// This call comes first because it decodes ksr, which the attack, decay and release rates
		// below depend on. Those rates are worked out again once their own registers have been
		// read.
		update_AM1_VIB1_EGT1_KSR1_MULT4(opl);
		update_KSL2_TL6(opl);
		update_AR4_DR4(opl);
		update_SL4_RR4(opl);
		update_5_WS3(opl);
	}

	void keyOn()
	{
		// With attack rate 0 the note could not rise, so the operator is switched off and its
		// channel can skip it. Registers must therefore be decoded before the key goes on.
		if (ar > 0)
		{
			envelopeGenerator.keyOn();
			phaseGenerator.keyOn();
		}
		else
		{
			envelopeGenerator.stage = OFF;
		}
	}

	void keyOff() { envelopeGenerator.keyOff(); }

	bool IsOff() const { return envelopeGenerator.stage == OFF; }

	virtual double getOperatorOutput(OPL3 *opl, double modulator);
	// The output of an operator that plays its own wave, called without the virtual dispatch.
	__attribute__((always_inline)) inline double PlainOutput(OPL3 *opl, double modulator);

	double getOutput(double modulator, double outputPhase, int waveform) const
	{
		double samplePhase = (outputPhase + modulator) * 1024;
		// The mask wraps the phase in both directions. Phase 2.25 gives 2304 & 1023 = 256, the
		// peak of the sine; phase -0.25 gives -256 & 1023 = 768, its trough.
		return OperatorData->waveforms[waveform][xs_FloorToInt(samplePhase) & 1023] * envelope;
	}

	static double EnvelopeFromDB(double dB)
	{
		// Above -120 dB the index stays within the 480 entries: -15 dB reads entry 60, a gain of
		// 0.0316. Levels above 0 dB use entry 0, so the gain does not pass 1.
		if (dB > -120)
		{
			int i = xs_FloorToInt(-4 * dB);
			return OperatorData->dbpow[i < 0 ? 0 : i];
		}
		return 0;
	}
};

// The hi-hat derives from this class to share getCymbalOutput. The two run the same formula, each
// with the other's phase as the outside input.
class TopCymbalOperator : public Operator
{
public:
	explicit TopCymbalOperator(int baseAddress = 0x15) : Operator(baseAddress) {}
	double getOperatorOutput(OPL3 *opl, double modulator) override;
	double getCymbalOutput(OPL3 *opl, double externalPhase);
};

class HighHatOperator : public TopCymbalOperator
{
public:
	HighHatOperator() : TopCymbalOperator(0x11) {}
	double getOperatorOutput(OPL3 *opl, double modulator) override;
};

class SnareDrumOperator : public Operator
{
public:
	SnareDrumOperator() : Operator(0x14) {}
	double getOperatorOutput(OPL3 *opl, double modulator) override;
};

class TomTomOperator : public Operator
{
public:
	TomTomOperator() : Operator(0x12) {}
};

// A group of operators that yields one output. The base address is the bank in bit 8 plus the
// channel number; adding 0xA0, 0xB0 or 0xC0 finds its registers. The operators are not owned here.
class Channel
{
public:
	// The last two scaled outputs of the first operator. Their average shifts that operator's
	// phase in the next frame.
	double feedback[2] = { 0, 0 };
	int fnuml = 0, fnumh = 0, kon = 0, block = 0, fb = 0, cha = 0, chb = 0, cnt = 0;
	int channelBaseAddress;
	double leftPan, rightPan;

	Channel(int baseAddress, double startvol) : channelBaseAddress(baseAddress), leftPan(startvol), rightPan(startvol) {}
	virtual ~Channel() {}
	virtual double getChannelOutput(OPL3 *opl) = 0;
	virtual void keyOn() = 0;
	virtual void keyOff() = 0;
	virtual void updateOperators(OPL3 *opl) = 0;

	void update_2_KON1_BLOCK3_FNUMH2(OPL3 *opl);
	void update_FNUML8(OPL3 *opl);
	void update_CHD1_CHC1_CHB1_CHA1_FB3_CNT1(OPL3 *opl);
	void updateChannel(OPL3 *opl)
	{
		// Reads the channel's registers afresh. The chip calls this whenever it puts a channel
		// object into its table, as that object missed the writes made while another stood there.
		// A key bit that changed meanwhile also takes effect here.
		update_2_KON1_BLOCK3_FNUMH2(opl);
		update_FNUML8(opl);
		update_CHD1_CHC1_CHB1_CHA1_FB3_CNT1(opl);
	}
	void updatePan(OPL3 *opl);

	// Keeps the fractional part of a feedback value.
	static double StripIntPart(double v) { return v - xs_RoundToInt(v); }

	int KeyScaleNumber(OPL3 *opl) const;

	template<bool plain> __attribute__((always_inline)) static double OpOutput(Operator *op, OPL3 *opl, double modulator)
	{
		return plain ? op->PlainOutput(opl, modulator) : op->getOperatorOutput(opl, modulator);
	}
};

class Channel2op : public Channel
{
public:
	Operator *op1, *op2;

	Channel2op(int baseAddress, double startvol, Operator *o1, Operator *o2)
		: Channel(baseAddress, startvol), op1(o1), op2(o2) {}

	double getChannelOutput(OPL3 *opl) override { return Output<false>(opl); }

	// With plain set, both operators are known to play their own waves (no rhythm operator), so
	// their outputs are called directly.
	template<bool plain> __attribute__((always_inline)) double Output(OPL3 *opl)
	{
		double channelOutput = 0, op1Output = 0;
		double feedbackOutput = (feedback[0] + feedback[1]) / 2;
		// With cnt 0 the first operator bends the phase of the second, by up to four periods, and
		// the second alone is heard. With cnt 1 both are heard, and halving the sum keeps it
		// within the range of one operator.
		if (cnt == 0)
		{
			// The test comes before any operator runs, so a silent channel costs next to nothing.
			// The first operator's envelope and phase stand still meanwhile, and so does the
			// feedback.
			if (op2->IsOff()) return 0;
			op1Output = OpOutput<plain>(op1, opl, feedbackOutput);
			channelOutput = OpOutput<plain>(op2, opl, op1Output * 4);
		}
		else
		{
			if (op1->IsOff() && op2->IsOff()) return 0;
			op1Output = OpOutput<plain>(op1, opl, feedbackOutput);
			double op2Output = OpOutput<plain>(op2, opl, 0);
			channelOutput = (op1Output + op2Output) / 2;
		}
		feedback[0] = feedback[1];
		// The result lies between -0.5 and 0.5 of a period. With fb 7 an output of 0.9 gives 1.8,
		// which is kept as -0.2.
		feedback[1] = StripIntPart(op1Output * feedbackTable[fb]);
		return channelOutput;
	}

	void keyOn() override
	{
		op1->keyOn();
		op2->keyOn();
		// The old note's output must not bend the first samples of the new one.
		feedback[0] = feedback[1] = 0;
	}

	void keyOff() override
	{
		op1->keyOff();
		op2->keyOff();
	}

	void updateOperators(OPL3 *opl) override;
};

// Joins the operators of two-operator channels i and i + 3, which remain shared with those
// channels. The chip has one form or the other in its table, so an operator is not stepped twice
// in a frame.
class Channel4op : public Channel
{
public:
	Operator *op1, *op2, *op3, *op4;

	Channel4op(int baseAddress, double startvol, Operator *o1, Operator *o2, Operator *o3, Operator *o4)
		: Channel(baseAddress, startvol), op1(o1), op2(o2), op3(o3), op4(o4) {}

	double getChannelOutput(OPL3 *opl) override { return Output(opl); }
	// Its four operators always play their own waves.
	inline double Output(OPL3 *opl);

	void keyOn() override
	{
		op1->keyOn();
		op2->keyOn();
		op3->keyOn();
		op4->keyOn();
		feedback[0] = feedback[1] = 0;
	}

	void keyOff() override
	{
		op1->keyOff();
		op2->keyOff();
		op3->keyOff();
		op4->keyOff();
	}

	void updateOperators(OPL3 *opl) override;
};

class RhythmChannel : public Channel2op
{
public:
	RhythmChannel(int baseAddress, double startvol, Operator *o1, Operator *o2)
		: Channel2op(baseAddress, startvol, o1, o2) {}

	double getChannelOutput(OPL3 *opl) override
	{
		// Neither operator modulates the other here: two separate instruments are mixed at half
		// level. The first is worked out before the second, and the snare relies on that for the
		// hi-hat's phase.
		double op1Output = op1->getOperatorOutput(opl, 0);
		double op2Output = op2->getOperatorOutput(opl, 0);
		return (op1Output + op2Output) / 2;
	}

	// Rhythm instruments are keyed by the rhythm register alone.
	void keyOn() override {}
	void keyOff() override {}
};

// The hi-hat and the snare drum, channel 7 of the first bank in rhythm mode.
class HighHatSnareDrumChannel : public RhythmChannel
{
public:
	HighHatSnareDrumChannel(double startvol, Operator *highHat, Operator *snareDrum)
		: RhythmChannel(7, startvol, highHat, snareDrum) {}
};

// The tom-tom and the top cymbal, channel 8 of the first bank in rhythm mode.
class TomTomTopCymbalChannel : public RhythmChannel
{
public:
	TomTomTopCymbalChannel(double startvol, Operator *tomTom, Operator *topCymbal)
		: RhythmChannel(8, startvol, tomTom, topCymbal) {}
};

class BassDrumChannel : public Channel2op
{
public:
	Operator my_op1, my_op2;

	// The base class is built before the members, so it gets null pointers and the body fills in
	// the real ones.
	BassDrumChannel(double startvol) : Channel2op(6, startvol, nullptr, nullptr), my_op1(0x10), my_op2(0x13)
	{
		op1 = &my_op1;
		op2 = &my_op2;
	}

	double getChannelOutput(OPL3 *opl) override
	{
		// With additive synthesis the modulator is not heard: it is silenced through its attack rate.
		if (cnt == 1) op1->ar = 0;
		return Channel2op::getChannelOutput(opl);
	}

	void keyOn() override {}
	void keyOff() override {}
};

// Takes the place of a channel whose operators have gone to a four-operator channel. Writes to
// that channel still land in the register array, so they are found again when the pair is split.
class DisabledChannel : public Channel
{
public:
	DisabledChannel() : Channel(0, 0) {}
	double getChannelOutput(OPL3 *) override { return 0; }
	void keyOn() override {}
	void keyOff() override {}
	void updateOperators(OPL3 *) override {}
};

// The chip. A write is stored in registers first, then the operator or channel it belongs to
// decodes its fields from there. Four-operator and rhythm modes swap pointers in the channel and
// operator tables and refresh what they put in. Update then plays the channel table, advancing
// envelopes, phases and both LFO positions.
class OPL3 : public OPLEmul
{
public:
	uint8_t registers[0x200];
	// Entries are null for addresses that have no operator, and write() skips those. In rhythm
	// mode four entries of bank 0 point at member objects.
	Operator *operators[2][0x20];
	// These two tables own their channels and stay the same for the chip's life. The channels
	// table below them is the current choice among these, the rhythm channels and disabledChannel.
	Channel2op *channels2op[2][9];
	Channel4op *channels4op[2][3];
	Channel *channels[2][9];
	DisabledChannel disabledChannel;

	bool FullPan;
	HighHatOperator highHatOperator;
	SnareDrumOperator snareDrumOperator;
	TomTomOperator tomTomOperator;
	TomTomTopCymbalChannel tomTomTopCymbalChannel;
	BassDrumChannel bassDrumChannel;
	HighHatSnareDrumChannel highHatSnareDrumChannel;
	TopCymbalOperator topCymbalOperator;
	Operator *highHatOperatorInNonRhythmMode, *snareDrumOperatorInNonRhythmMode;
	Operator *tomTomOperatorInNonRhythmMode, *topCymbalOperatorInNonRhythmMode;

	int nts = 0, dam = 0, dvb = 0, ryt = 0, bd = 0, sd = 0, tom = 0, tc = 0, hh = 0, _new = 0, connectionsel = 0;
	int vibratoIndex = 0, tremoloIndex = 0;

	// The rhythm noise has a generator of the core's own: it runs on the sound thread and must not
	// disturb the game's random streams.
	uint64_t noiseState = 0x9E3779B97F4A7C15ull;

	// A 64-bit xorshift generator with a final multiplication. Its state must start nonzero, or it
	// would stay zero. The top 53 bits fill a double's mantissa, which gives a value from 0 to 1,
	// both included.
	double NoiseReal()
	{
		noiseState ^= noiseState >> 12;
		noiseState ^= noiseState << 25;
		noiseState ^= noiseState >> 27;
		return double((noiseState * 0x2545F4914F6CDD1Dull) >> 11) * (1.0 / 9007199254740991.0);
	}

	OPL3(bool fullpan)
		: FullPan(fullpan),
		tomTomTopCymbalChannel(fullpan ? CENTRE_GAIN * OUTPUT_SCALE : 1.0, &tomTomOperator, &topCymbalOperator),
		bassDrumChannel(fullpan ? CENTRE_GAIN * OUTPUT_SCALE : 1.0),
		highHatSnareDrumChannel(fullpan ? CENTRE_GAIN * OUTPUT_SCALE : 1.0, &highHatOperator, &snareDrumOperator)
	{
		memset(registers, 0, sizeof(registers));
		// The operator gaps must be null: write() tests for it, and the destructor deletes every
		// entry.
		memset(operators, 0, sizeof(operators));
		if (InstanceCount++ == 0)
		{
			OperatorData = new OperatorDataStruct;
			OPL3Data = new OPL3DataStruct;
		}
		double startvol = fullpan ? CENTRE_GAIN * OUTPUT_SCALE : 1.0;
		// Operators come first, as the channels are built with pointers to them. AllOperators
		// comes last because it collects what the others made.
		initOperators();
		initChannels2op(startvol);
		initChannels4op(startvol);
		initRhythmChannels();
		initChannels();
		everyOperator = AllOperators();
	}

	void initOperators()
	{
		for (int b = 0; b < 2; ++b)
		{
			for (int o = 0; o < 0x20; ++o)
			{
				// Operators sit in three groups of six: 0-5, 8-13 and 16-21, 18 to a bank.
				if ((o & 7) < 6 && o < 0x16)
				{
					operators[b][o] = new Operator((b << 8) | o);
				}
			}
		}
		// setRhythmMode overwrites these four table entries, so the plain operators are remembered
		// here. Without these pointers they could be neither restored nor deleted.
		highHatOperatorInNonRhythmMode = operators[0][0x11];
		snareDrumOperatorInNonRhythmMode = operators[0][0x14];
		tomTomOperatorInNonRhythmMode = operators[0][0x12];
		topCymbalOperatorInNonRhythmMode = operators[0][0x15];
	}

	void initChannels2op(double startvol)
	{
		for (int b = 0; b < 2; ++b)
		{
			for (int i = 0; i < 3; ++i)
			{
				// A channel's second operator is 3 above its first. Channels 0-2 start at operator
				// 0, channels 3-5 at 8 and channels 6-8 at 16, so channel 4 has operators 9 and
				// 12.
				channels2op[b][i] = new Channel2op((b << 8) | i, startvol, operators[b][i], operators[b][i + 3]);
				channels2op[b][i + 3] = new Channel2op((b << 8) | (i + 3), startvol, operators[b][i + 8], operators[b][i + 11]);
				channels2op[b][i + 6] = new Channel2op((b << 8) | (i + 6), startvol, operators[b][i + 16], operators[b][i + 19]);
			}
		}
	}

	void initChannels4op(double startvol)
	{
		for (int b = 0; b < 2; ++b)
		{
			for (int i = 0; i < 3; ++i)
			{
				channels4op[b][i] = new Channel4op((b << 8) | i, startvol, operators[b][i], operators[b][i + 3],
					operators[b][i + 8], operators[b][i + 11]);
			}
		}
	}

	// The rhythm channels are members, made with the chip.
	void initRhythmChannels() {}

	void initChannels()
	{
		for (int b = 0; b < 2; ++b)
		{
			for (int i = 0; i < 9; ++i)
			{
				channels[b][i] = channels2op[b][i];
			}
		}
	}

	~OPL3()
	{
		// Leaving rhythm mode puts the plain operators back into the table. Otherwise the loop
		// below would delete operators that are members of this object and lose the four it should
		// free.
		ryt = 0;
		setRhythmMode();
		for (int b = 0; b < 2; ++b)
		{
			for (Operator *&o : operators[b]) { delete o; o = nullptr; }
			for (Channel2op *&c : channels2op[b]) { delete c; c = nullptr; }
			for (Channel4op *&c : channels4op[b]) { delete c; c = nullptr; }
		}
		if (--InstanceCount == 0)
		{
			delete OperatorData;
			delete OPL3Data;
			OperatorData = nullptr;
			OPL3Data = nullptr;
		}
	}

	void Reset() override {}

	std::vector<Operator *> everyOperator;

	// Every operator object, in a channel or not.
	std::vector<Operator *> AllOperators()
	{
		std::vector<Operator *> all;
		for (int b = 0; b < 2; ++b)
		{
			for (Operator *o : operators[b])
			{
				if (o != nullptr) all.push_back(o);
			}
		}
		// These four are in the table already when the constructor calls this, so they are listed
		// twice. That does no harm, as Update merely clears a flag through the list.
		for (Operator *o : { highHatOperatorInNonRhythmMode, snareDrumOperatorInNonRhythmMode,
			tomTomOperatorInNonRhythmMode, topCymbalOperatorInNonRhythmMode })
		{
			all.push_back(o);
		}
		for (Operator *o : std::initializer_list<Operator *>{ &highHatOperator, &snareDrumOperator, &tomTomOperator,
			&topCymbalOperator, &bassDrumChannel.my_op1, &bassDrumChannel.my_op2 })
		{
			all.push_back(o);
		}
		return all;
	}

	// A register past the second bank is not the chip's: it is ignored, not folded onto a bank.
	void WriteReg(int reg, int v) override
	{
		if (reg < 0 || reg > 0x1FF) return;
		// Register 0x1A3 becomes bank 1, address 0xA3.
		write(reg >> 8, reg & 0xFF, v & 0xFF);
	}

	void write(int array, int address, int data)
	{
		int registerAddress = (array << 8) | address;
		if (registerAddress < 0 || registerAddress >= 0x200) return;
		registers[registerAddress] = uint8_t(data);
		// The top three address bits select the group. 0xA0 also covers 0xB0-0xBF, which is why
		// that case goes on to test bit 4 and the rhythm register 0xBD.
		switch (address & 0xE0)
		{
		case 0x00:
			if (array == 1)
			{
				if (address == 0x04) update_2_CONNECTIONSEL6();
				else if (address == 0x05) update_7_NEW1();
			}
			else if (address == 0x08)
			{
				update_1_NTS1_6();
			}
			break;
		case 0xA0:
			if (address == 0xBD)
			{
				if (array == 0) update_DAM1_DVB1_RYT1_BD1_SD1_TOM1_TC1_HH1();
				break;
			}
			// A bank has nine channels, so a low digit of 9 or more would index past the table.
			if ((address & 0x0F) > 8) break;
			if (address & 0x10) channels[array][address & 0x0F]->update_2_KON1_BLOCK3_FNUMH2(this);
			else channels[array][address & 0x0F]->update_FNUML8(this);
			break;
		case 0xC0:
			if (address > 0xC8) break;
			channels[array][address & 0x0F]->update_CHD1_CHC1_CHB1_CHA1_FB3_CNT1(this);
			break;
		case 0x20: case 0x40: case 0x60: case 0x80: case 0xE0:
		{
			Operator *op = operators[array][address & 0x1F];
			if (op == nullptr) break;
			switch (address & 0xE0)
			{
			case 0x20: op->update_AM1_VIB1_EGT1_KSR1_MULT4(this); break;
			case 0x40: op->update_KSL2_TL6(this); break;
			case 0x60: op->update_AR4_DR4(this); break;
			case 0x80: op->update_SL4_RR4(this); break;
			case 0xE0: op->update_5_WS3(this); break;
			}
			break;
		}
		}
	}

	// Takes effect at each channel's next update.
	void update_1_NTS1_6()
	{
		nts = (registers[0x08] >> 6) & 1;
	}

	void update_2_CONNECTIONSEL6()
	{
		connectionsel = registers[0x104] & 0x3F;
		set4opConnections();
	}

	void update_7_NEW1()
	{
		// The connections and the pan gains both depend on this bit, so both are worked out again
		// after a write, whether or not the bit changed.
		_new = registers[0x105] & 1;
		if (_new) setEnabledChannels();
		set4opConnections();
		updateChannelPans();
	}

	void setEnabledChannels()
	{
		for (int b = 0; b < 2; ++b)
		{
			for (Channel *c : channels[b])
			{
				// In OPL3 mode updatePan multiplies the gains by these bits, so a channel with
				// them clear would be silent. Setting them keeps channels audible for a player
				// that has not written them.
				registers[c->channelBaseAddress + 0xC0] |= 0xF0;
				c->update_CHD1_CHC1_CHB1_CHA1_FB3_CNT1(this);
			}
		}
	}

	void updateChannelPans()
	{
		for (int b = 0; b < 2; ++b)
		{
			for (Channel *c : channels[b])
			{
				registers[c->channelBaseAddress + 0xC0] |= 0xF0;
				c->updatePan(this);
			}
		}
	}

	void set4opConnections()
	{
		for (int b = 0; b < 2; ++b)
		{
			for (int i = 0; i < 3; ++i)
			{
				// Bits 0-2 join channels 0-2 of bank 0 with channels 3-5, and bits 3-5 do the same
				// in bank 1. Bank 1, channel 2 is bit 5. Without OPL3 mode the bits are kept but
				// have no effect.
				if (_new && ((connectionsel >> (3 * b + i)) & 1))
				{
					channels[b][i] = channels4op[b][i];
					channels[b][i + 3] = &disabledChannel;
					channels[b][i]->updateChannel(this);
				}
				else
				{
					channels[b][i] = channels2op[b][i];
					channels[b][i + 3] = channels2op[b][i + 3];
					channels[b][i]->updateChannel(this);
					channels[b][i + 3]->updateChannel(this);
				}
			}
		}
	}

	void update_DAM1_DVB1_RYT1_BD1_SD1_TOM1_TC1_HH1()
	{
		int v = registers[0xBD];
		dam = (v >> 7) & 1;
		dvb = (v >> 6) & 1;
		int new_ryt = (v >> 5) & 1;
		// The mode is switched before the drum bits are looked at. The switch loads the drum
		// operators from the registers; keyed earlier, they could still have attack rate 0 and
		// would be turned off.
		if (new_ryt != ryt)
		{
			ryt = new_ryt;
			setRhythmMode();
		}
		int new_bd = (v >> 4) & 1;
		// A drum is struck when its bit goes from 0 to 1. To strike it again, the bit has to be
		// written as 0 in between.
		if (new_bd != bd)
		{
			bd = new_bd;
			if (bd)
			{
				bassDrumChannel.op1->keyOn();
				bassDrumChannel.op2->keyOn();
			}
		}
		int new_sd = (v >> 3) & 1;
		if (new_sd != sd)
		{
			sd = new_sd;
			if (sd) snareDrumOperator.keyOn();
		}
		int new_tom = (v >> 2) & 1;
		if (new_tom != tom)
		{
			tom = new_tom;
			if (tom) tomTomOperator.keyOn();
		}
		int new_tc = (v >> 1) & 1;
		if (new_tc != tc)
		{
			tc = new_tc;
			if (tc) topCymbalOperator.keyOn();
		}
		int new_hh = v & 1;
		if (new_hh != hh)
		{
			hh = new_hh;
			if (hh) highHatOperator.keyOn();
		}
	}

	void setRhythmMode()
	{
		if (ryt)
		{
			channels[0][6] = &bassDrumChannel;
			channels[0][7] = &highHatSnareDrumChannel;
			channels[0][8] = &tomTomTopCymbalChannel;
			// The operator table changes along with the channels, so that register writes for
			// these four addresses reach the drum operators.
			operators[0][0x11] = &highHatOperator;
			operators[0][0x14] = &snareDrumOperator;
			operators[0][0x12] = &tomTomOperator;
			operators[0][0x15] = &topCymbalOperator;
		}
		else
		{
			for (int i = 6; i <= 8; ++i) channels[0][i] = channels2op[0][i];
			operators[0][0x11] = highHatOperatorInNonRhythmMode;
			operators[0][0x14] = snareDrumOperatorInNonRhythmMode;
			operators[0][0x12] = tomTomOperatorInNonRhythmMode;
			operators[0][0x15] = topCymbalOperatorInNonRhythmMode;
		}
		// The objects just put in place missed earlier writes, so they read their registers now.
		for (int i = 6; i <= 8; ++i) channels[0][i]->updateChannel(this);
	}

	void Update(float *output, int numsamples) override
	{
		// No register changes while a block renders: which kind each sounding channel is, is
		// worked out once, so the channels made only of plain operators are called directly.
		for (Operator *o : everyOperator) o->held = false;
		enum { OTHER, PLAIN2, PLAIN4 };
		struct Entry { Channel *c; int kind; };
		Entry list[18];
		int n = 0;
		// Bank 1 sounds in OPL3 mode alone. Outside it, those channels are skipped and their
		// envelopes stand still.
		for (int b = 0; b < (_new ? 2 : 1); ++b)
		{
			for (int i = 0; i < 9; ++i)
			{
				Channel *c = channels[b][i];
				if (c == &disabledChannel) continue;
				// Comparing pointers tells the kind without a virtual call. In rhythm mode
				// channels 6-8 differ from their two-operator entries and take the virtual path,
				// which their own output rules need.
				int kind = c == channels2op[b][i] ? PLAIN2 : i < 3 && c == channels4op[b][i] ? PLAIN4 : OTHER;
				list[n++] = { c, kind };
			}
		}
		for (int s = 0; s < numsamples; ++s)
		{
			// The sums stay in registers: nothing else touches the frame while it is added up.
			float left = output[0], right = output[1];
			for (int k = 0; k < n; ++k)
			{
				Channel *c = list[k].c;
				double out;
				switch (list[k].kind)
				{
				case PLAIN2: out = static_cast<Channel2op *>(c)->Output<true>(this); break;
				case PLAIN4: out = static_cast<Channel4op *>(c)->Output(this); break;
				default: out = c->getChannelOutput(this); break;
				}
				left += float(out * c->leftPan);
				right += float(out * c->rightPan);
			}
			output[0] = left;
			output[1] = right;
			// The LFO positions move once per frame, after all channels have read them. The mask
			// works because the vibrato length is a power of two; the tremolo length is not and
			// needs a comparison.
			vibratoIndex = (vibratoIndex + 1) & (OPL3DataStruct::VIB_LEN - 1);
			if (++tremoloIndex >= OPL3DataStruct::TREM_LEN) tremoloIndex = 0;
			// Frames are stereo pairs whatever FullPan says, so the buffer must hold two floats
			// for each sample asked for.
			output += 2;
		}
	}

	void SetPanning(int c, float left, float right) override
	{
		if (!FullPan || c < 0 || c >= 18) return;
		// Channels 9 to 17 belong to the second bank: 12 is its channel 3. The gains go to the
		// object now in the table, not to others that may take its place.
		Channel *channel = c < 9 ? channels[0][c] : channels[1][c - 9];
		// The gains pan the channel; the core's output scale still applies.
		channel->leftPan = left * OUTPUT_SCALE;
		channel->rightPan = right * OUTPUT_SCALE;
	}
};

// Moves the envelope by one frame and returns the level in dB with tremolo, key scaling and total
// level added. The cases fall through when a stage is finished, so the next one starts in the same
// frame.
double EnvelopeGenerator::getEnvelope(const OPL3 *opl, int egt, int am)
{
	const double envelopeSustainLevel = sustainLevel / 2;
	switch (stage)
	{
	case ATTACK:
		// The attack ends within 0.1875 dB of full level, or at once for the instant rates, whose
		// increment is minus infinity. That test also keeps an infinite x out of the index below.
		if (envelope < -0.1875 && xAttackIncrement != -HUGE_VAL)
		{
			// x = 3.32 gives (3.32 + 5) * 32 = 266, which reads -9.93 dB. The index is limited at
			// both ends because x may lie outside the table.
			int k = xs_FloorToInt((x + 5) / 0.03125);
			envelope = OperatorData->attackTable[k < 0 ? 0 : k > 415 ? 415 : k];
			x += xAttackIncrement;
			break;
		}
		envelope = 0;
		stage = DECAY;
		[[fallthrough]];
	case DECAY:
		if (envelope > envelopeSustainLevel)
		{
			envelope -= dBdecayIncrement;
			break;
		}
		stage = SUSTAIN;
		[[fallthrough]];
	case SUSTAIN:
		// With egt set the level holds until key-off. Otherwise it goes on falling at the release
		// rate while the key is down, and the stage stays SUSTAIN until -96 dB is reached.
		if (egt == 1) break;
		[[fallthrough]];
	case RELEASE:
		if (envelope > -96)
		{
			envelope -= dBreleaseIncrement;
		}
		else
		{
			// OFF is what lets channels skip this operator. The envelope keeps its low value for
			// the next keyOn.
			stage = OFF;
		}
		break;
	case OFF:
		break;
	}
	double outputEnvelope = envelope;
	if (am == 1)
	{
		outputEnvelope += OPL3Data->tremoloTable[opl->dam][opl->tremoloIndex] / 2;
	}
	// These are added to the returned value and not stored, so a level change in mid-note applies
	// from the next frame without disturbing the envelope.
	return outputEnvelope + attenuation / 2 + totalLevel / 2;
}

double PhaseGenerator::getPhase(const OPL3 *opl, int vib)
{
	if (vib == 1)
	{
		// Vibrato scales the step and not the phase, so the wave stays continuous when the table
		// moves to another ratio.
		phase += phaseIncrement * OPL3Data->vibratoTable[opl->dvb][opl->vibratoIndex];
	}
	else
	{
		phase += phaseIncrement;
	}
	return phase;
}

void Operator::update_AM1_VIB1_EGT1_KSR1_MULT4(OPL3 *opl)
{
	int v = opl->registers[operatorBaseAddress + 0x20];
	am = (v >> 7) & 1;
	vib = (v >> 6) & 1;
	egt = (v >> 5) & 1;
	ksr = (v >> 4) & 1;
	mult = v & 15;
	// mult changes the pitch and ksr changes the three rates, so all of these are derived again.
	phaseGenerator.setFrequency(f_number, block, mult);
	envelopeGenerator.setActualAttackRate(ar, ksr, keyScaleNumber);
	envelopeGenerator.setActualDecayRate(dr, ksr, keyScaleNumber);
	envelopeGenerator.setActualReleaseRate(rr, ksr, keyScaleNumber);
}

void Operator::update_KSL2_TL6(OPL3 *opl)
{
	int v = opl->registers[operatorBaseAddress + 0x40];
	ksl = (v >> 6) & 3;
	tl = v & 63;
	envelopeGenerator.setAtennuation(f_number, block, ksl);
	envelopeGenerator.setTotalLevel(tl);
}

void Operator::update_AR4_DR4(OPL3 *opl)
{
	int v = opl->registers[operatorBaseAddress + 0x60];
	ar = (v >> 4) & 15;
	dr = v & 15;
	envelopeGenerator.setActualAttackRate(ar, ksr, keyScaleNumber);
	envelopeGenerator.setActualDecayRate(dr, ksr, keyScaleNumber);
}

void Operator::update_SL4_RR4(OPL3 *opl)
{
	int v = opl->registers[operatorBaseAddress + 0x80];
	sl = (v >> 4) & 15;
	rr = v & 15;
	envelopeGenerator.setActualSustainLevel(sl);
	envelopeGenerator.setActualReleaseRate(rr, ksr, keyScaleNumber);
}

void Operator::update_5_WS3(OPL3 *opl)
{
	ws = opl->registers[operatorBaseAddress + 0xE0] & 7;
}

double Operator::getOperatorOutput(OPL3 *opl, double modulator)
{
	return PlainOutput(opl, modulator);
}

double Operator::PlainOutput(OPL3 *opl, double modulator)
{
	if (IsOff()) return 0;
	if (!held)
	{
		double envelopeInDB = envelopeGenerator.getEnvelope(opl, egt, am);
		envelope = EnvelopeFromDB(envelopeInDB);
		// A held level can be reused if nothing moves it: the stage is SUSTAIN, egt stops the
		// fall, and there is no tremolo. The phase below still advances.
		held = envelopeGenerator.stage == SUSTAIN && egt == 1 && am == 0;
	}
	// Outside OPL3 mode the chip has four waves, so wave 6 plays as 6 & 3 = 2. The reduced number
	// is stored and lasts until the register is decoded again.
	ws &= opl->_new ? 7 : 3;
	phase = phaseGenerator.getPhase(opl, vib);
	return getOutput(modulator, phase, ws);
}

double TopCymbalOperator::getCymbalOutput(OPL3 *opl, double externalPhase)
{
	double envelopeInDB = envelopeGenerator.getEnvelope(opl, egt, am);
	envelope = EnvelopeFromDB(envelopeInDB);
	int waveIndex = ws & (opl->_new ? 7 : 3);
	phase = phaseGenerator.getPhase(opl, vib);
	double carrierPhase = 8 * phase;
	double modulatorOutput = getOutput(0, externalPhase, waveIndex);
	double carrierOutput = getOutput(modulatorOutput, carrierPhase, waveIndex);
	// Lets the carrier through during the first fortieth of each of its periods: four times the
	// fraction must not exceed 0.1. The rest is silence, which leaves short pulses.
	if (carrierPhase * 4 - floor(carrierPhase) * 4 > 0.1) carrierOutput = 0;
	return carrierOutput * 2;
}

double TopCymbalOperator::getOperatorOutput(OPL3 *opl, double)
{
	Operator &hh = opl->highHatOperator;
	// The hi-hat's channel is rendered first, so this is its phase from the current frame. The
	// hi-hat in turn sees the cymbal's phase from the frame before.
	return getCymbalOutput(opl, hh.phase * multTable[hh.mult]);
}

double HighHatOperator::getOperatorOutput(OPL3 *opl, double)
{
	Operator &tc = opl->topCymbalOperator;
	double out = getCymbalOutput(opl, tc.phase * multTable[tc.mult]);
	// Noise fills the gaps between the pulses, at the level getCymbalOutput has just stored in
	// envelope.
	if (out == 0) out = opl->NoiseReal() * envelope;
	return out;
}

double SnareDrumOperator::getOperatorOutput(OPL3 *opl, double modulator)
{
	if (IsOff()) return 0;
	double envelopeInDB = envelopeGenerator.getEnvelope(opl, egt, am);
	envelope = EnvelopeFromDB(envelopeInDB);
	int waveIndex = ws & (opl->_new ? 7 : 3);
	// The snare has no phase of its own: it runs at twice the hi-hat's, which was worked out just
	// before in the same channel.
	phase = opl->highHatOperator.phase * 2;
	double operatorOutput = getOutput(modulator, phase, waveIndex);
	double noise = opl->NoiseReal() * envelope;
	// Dividing by the envelope recovers the bare wave value. Exact peaks pass unchanged and other
	// samples become noise with the wave's sign. An envelope of 0 makes the quotient NaN, which
	// enters this branch, and the output remains 0.
	if (operatorOutput / envelope != 1 && operatorOutput / envelope != -1)
	{
		if (operatorOutput > 0) operatorOutput = noise;
		else if (operatorOutput < 0) operatorOutput = -noise;
		else operatorOutput = 0;
	}
	return operatorOutput * 2;
}

int Channel::KeyScaleNumber(OPL3 *opl) const
{
	// Ranges from 0 to 15: the block supplies the upper three bits, and nts selects which of the
	// two high F-number bits is the lowest.
	return block * 2 + ((fnumh >> opl->nts) & 1);
}

void Channel::update_2_KON1_BLOCK3_FNUMH2(OPL3 *opl)
{
	int v = opl->registers[channelBaseAddress + 0xB0];
	block = (v >> 2) & 7;
	fnumh = v & 3;
	// The operators take the new pitch and rates before the key changes, so a note starts with its
	// own values.
	updateOperators(opl);
	int newKon = (v >> 5) & 1;
	// Writing the register again with the key bit still set changes the pitch of a sounding note
	// without restarting it.
	if (newKon != kon)
	{
		if (newKon) keyOn();
		else keyOff();
		kon = newKon;
	}
}

void Channel::update_FNUML8(OPL3 *opl)
{
	fnuml = opl->registers[channelBaseAddress + 0xA0];
	updateOperators(opl);
}

void Channel::update_CHD1_CHC1_CHB1_CHA1_FB3_CNT1(OPL3 *opl)
{
	int v = opl->registers[channelBaseAddress + 0xC0];
	chb = (v >> 5) & 1;
	cha = (v >> 4) & 1;
	fb = (v >> 1) & 7;
	cnt = v & 1;
	updatePan(opl);
	updateOperators(opl);
}

void Channel::updatePan(OPL3 *opl)
{
	// With full panning the gains belong to SetPanning, and a register write must not replace
	// them.
	if (opl->FullPan) return;
	if (opl->_new)
	{
		leftPan = cha * OUTPUT_SCALE;
		rightPan = chb * OUTPUT_SCALE;
	}
	else
	{
		leftPan = rightPan = OUTPUT_SCALE;
	}
}

void Channel2op::updateOperators(OPL3 *opl)
{
	int ksn = KeyScaleNumber(opl);
	// The 10-bit F-number is put together from two registers: high bits 2 and low byte 68 give 512
	// + 68 = 580.
	int f_number = (fnumh << 8) | fnuml;
	op1->updateOperator(opl, ksn, f_number, block);
	op2->updateOperator(opl, ksn, f_number, block);
}

void Channel4op::updateOperators(OPL3 *opl)
{
	// All four operators follow the pitch of the first channel; the second channel's frequency
	// registers have no say while the two are joined.
	int ksn = KeyScaleNumber(opl);
	int f_number = (fnumh << 8) | fnuml;
	op1->updateOperator(opl, ksn, f_number, block);
	op2->updateOperator(opl, ksn, f_number, block);
	op3->updateOperator(opl, ksn, f_number, block);
	op4->updateOperator(opl, ksn, f_number, block);
}

double Channel4op::Output(OPL3 *opl)
{
	double channelOutput = 0, op1Output = 0;
	int secondChannelBaseAddress = channelBaseAddress + 3;
	// The second connection bit is read straight from the register array, since the second
	// channel's table slot holds disabledChannel, which has no use for it.
	int secondCnt = opl->registers[secondChannelBaseAddress + 0xC0] & 1;
	int cnt4op = (cnt << 1) | secondCnt;
	double feedbackOutput = (feedback[0] + feedback[1]) / 2;

	switch (cnt4op)
	{
	// One chain, 1 to 2 to 3 to 4, with operator 4 alone heard. When it is off, nothing can sound
	// and the chain is not run.
	case 0:
		if (op4->IsOff()) return 0;
		op1Output = op1->PlainOutput(opl, feedbackOutput);
		channelOutput = op4->PlainOutput(opl,
			op3->PlainOutput(opl, op2->PlainOutput(opl, op1Output * 4) * 4) * 4);
		break;
	// Two pairs side by side: 1 modulates 2, 3 modulates 4, and operators 2 and 4 are mixed.
	case 1:
	{
		if (op2->IsOff() && op4->IsOff()) return 0;
		op1Output = op1->PlainOutput(opl, feedbackOutput);
		double op2Output = op2->PlainOutput(opl, op1Output * 4);
		double op4Output = op4->PlainOutput(opl, op3->PlainOutput(opl, 0) * 4);
		channelOutput = (op2Output + op4Output) / 2;
		break;
	}
	// Operator 1 is heard by itself next to the chain 2 to 3 to 4.
	case 2:
	{
		if (op1->IsOff() && op4->IsOff()) return 0;
		op1Output = op1->PlainOutput(opl, feedbackOutput);
		double op4Output = op4->PlainOutput(opl,
			op3->PlainOutput(opl, op2->PlainOutput(opl, 0) * 4) * 4);
		channelOutput = (op1Output + op4Output) / 2;
		break;
	}
	case 3:
	{
		if (op1->IsOff() && op3->IsOff() && op4->IsOff()) return 0;
		op1Output = op1->PlainOutput(opl, feedbackOutput);
		double op3Output = op3->PlainOutput(opl, op2->PlainOutput(opl, 0) * 4);
		double op4Output = op4->PlainOutput(opl, 0);
		// Operators 1 and 4 are heard plain and 3 is modulated by 2. With three voices the sum is
		// divided by 3 to keep the range of a single operator.
		channelOutput = (op1Output + op3Output + op4Output) / 3;
		break;
	}
	}
	feedback[0] = feedback[1];
	feedback[1] = StripIntPart(op1Output * feedbackTable[fb]);
	return channelOutput;
}

}	// namespace

OPLEmul *JavaOPLCreate(bool stereo)
{
	// The flag becomes FullPan: it decides where the gains come from, not the frame layout, which
	// is stereo either way.
	return new OPL3(stereo);
}
