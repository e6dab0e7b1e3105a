// The OPL chip writer: core creation for the chip count and core kind, the core choice from a
// device argument, and the frequency, volume and pan register values.
#include <gtest/gtest.h>

#include <map>

#include "muslib.h"
#include "c_cvars.h"
#include "support/consolecapture.h"

using namespace testsupport;

// Checks how the OPL writer sizes itself, how the core kind is chosen and which bytes reach the
// chip registers. The kind is held in the global current_opl_core, which must be set before
// OPLinit creates the cores, and the tests put it back to 0 when done. Register values are seen
// through a subclass that records each write and then passes it on to the real cores.
EXTERN_CVAR(Int, opl_numchips);
EXTERN_CVAR(Int, opl_core);

// Records the register writes that reach the cores, by OPL2 chip number.
class TapIO : public OPLio
{
public:
	void OPLwriteReg(int which, uint32_t reg, uint8_t data) override
	{
		regs[{ which, reg }] = data;
		OPLio::OPLwriteReg(which, reg, data);
	}
	// Reading a register that was never written gives 0, because the map inserts a zero entry.
	int R(int chip, uint32_t reg) { return regs[{ chip, reg }]; }
	std::map<std::pair<int, uint32_t>, int> regs;
};

TEST(OPLio, CoresForChipCountAndKind)
{
	struct Case { int core; uint32_t chips; uint32_t cores; uint32_t channels; bool opl3; };
	// Core 0 makes one core of 9 channels per chip. The other kinds cover two chips with 18
	// channels, rounding up, so 3 chips need 2 cores and 36 channels.
	const Case cases[] = {
		{ 0, 3, 3, 27, false },
		{ 1, 3, 2, 36, true },
		{ 2, 1, 1, 18, true },
		{ 3, 2, 1, 18, true },
		{ 0, 8, 8, 72, false },
	};
	for (const Case &c : cases)
	{
		current_opl_core = c.core;
		OPLio io;
		EXPECT_EQ(io.OPLinit(c.chips, true), int(c.cores)) << c.core << " " << c.chips;
		EXPECT_EQ(io.channelCount, c.channels);
		EXPECT_EQ(io.opl3Mode, c.opl3);
		io.OPLdeinit();
		for (OPLEmul *chip : io.chips) EXPECT_EQ(chip, nullptr);
	}
	current_opl_core = 0;
}

TEST(OPLio, SettingsAndCoreChoice)
{
	// The clamping to 1 through 8 is done by the cvar's callback, which does not run until
	// callbacks are enabled.
	FBaseCVar::EnableCallbacks();
	struct Case { const char *set; int expect; };
	const Case cases[] = { { "opl_numchips 0", 1 }, { "opl_numchips 12", 8 }, { "opl_numchips 3", 3 } };
	for (const Case &c : cases)
	{
		RunConsole(c.set);
		EXPECT_EQ(*opl_numchips, c.expect) << c.set;
	}
	RunConsole("opl_numchips 2");

	RunConsole("opl_core 1");
	struct Arg { const char *arg; int core; };
	// The cvar's 1 is the fallback for null, empty, non-numeric or too large arguments, while "0x"
	// still reads as 0.
	const Arg args[] = { { "2", 2 }, { "0x", 0 }, { "4", 1 }, { "x", 1 }, { "", 1 }, { nullptr, 1 } };
	for (const Arg &a : args)
	{
		OPL_SetCore(a.arg);
		EXPECT_EQ(current_opl_core, a.core) << (a.arg ? a.arg : "(null)");
	}
	RunConsole("opl_core 0");
	OPL_SetCore(nullptr);
}

TEST(OPLio, FrequencyVolumeAndPanRegisters)
{
	current_opl_core = 1;
	TapIO io;
	io.OPLinit(2, true, true);
	// Start-up state: OPL3 mode on the high bank of chip 0.
	EXPECT_EQ(io.R(0, 0x105), 1);
	EXPECT_EQ(io.R(0, 0x01), 0x20);

	struct Freq { uint32_t channel, note, pitch, keyon; int a0, b0; };
	const Freq freqs[] = {
		{ 0, 0, 0, 1, 307 & 0xFF, (307 >> 8) | 0x20 },		// F-number 307, octave 0
		{ 3, 60, 64, 0, 0, 0 },
		{ 10, 312, 200, 1, 881 & 0xFF, 0x1C | 0x20 },	// index 10,184: octave 7, entry 584
	};
	for (const Freq &f : freqs)
	{
		io.OPLwriteFreq(f.channel, f.note, f.pitch, f.keyon);
		// Each chip has 9 channels, so channel 10 is channel 1 of chip 1, at 0xA1 and 0xB1.
		int chip = int(f.channel / 9);
		int a0 = io.R(chip, 0xA0 + f.channel % 9);
		int b0 = io.R(chip, 0xB0 + f.channel % 9);
		// A row with both values zero has only its key-on bit checked.
		if (f.a0 != 0 || f.b0 != 0)
		{
			EXPECT_EQ(a0, f.a0) << f.note;
			// The mask drops the F-number's top two bits, which the last row leaves out: 881 is
			// 0x371, so they would be 3.
			EXPECT_EQ(b0 & 0xFC, f.b0 & 0xFC) << f.note;
		}
		EXPECT_EQ((b0 & 0x20) != 0, f.keyon != 0) << f.note;
	}
	// Middle C unbent: index 60 * 32 + 64 = 1984 -> octave 4, entry 284 + 1700 % 384 = 448.
	io.OPLwriteFreq(3, 60, 64, 1);
	EXPECT_EQ((io.R(0, 0xB3) >> 2) & 7, 4);

	EXPECT_EQ(OPLio::OPLconvertVolume(0, 0), 63u);
	// The result is an attenuation, where 63 is quietest: 63 - int(63 * 127 / 128) = 63 - 62 = 1.
	EXPECT_EQ(OPLio::OPLconvertVolume(0, 127), 1u);
	EXPECT_EQ(OPLio::OPLconvertVolume(63, 100), 63u);
	EXPECT_EQ(OPLio::OPLconvertVolume(10, 127), 11u);	// the table's 127 is 127/128

	OPL2instrument voice = {};
	voice.feedbackConn = 0x0E;
	struct Pan { int pan; int bits; };
	// From -36 to 36 both output bits are set; one step further leaves just one side. The feedback
	// bits, 0x0E, must survive.
	const Pan pans[] = { { -37, 0x10 }, { -36, 0x30 }, { 36, 0x30 }, { 37, 0x20 } };
	for (const Pan &p : pans)
	{
		io.OPLwritePan(4, &voice, p.pan);
		EXPECT_EQ(io.R(0, 0xC4), 0x0E | p.bits) << p.pan;
	}
	io.OPLdeinit();
	current_opl_core = 0;
}
