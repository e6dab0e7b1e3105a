// The object-structured OPL3 core on its own: register numbers it must refuse and envelope
// corners the other cores do not share.
#include <math.h>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "opl.h"

namespace
{

// One two-operator voice on channel 0, every register written at base + its number: a silent
// modulator, a full-level carrier with the given attack rate and a held sustain, keyed on.
void KeyVoice(OPLEmul *opl, int base, int carrierAttack)
{
	opl->WriteReg(base + 0x20, 0x21);
	opl->WriteReg(base + 0x23, 0x21);
	opl->WriteReg(base + 0x40, 63);
	opl->WriteReg(base + 0x43, 0);
	opl->WriteReg(base + 0x60, 0xF0);
	opl->WriteReg(base + 0x63, carrierAttack << 4);
	opl->WriteReg(base + 0x80, 0x00);
	opl->WriteReg(base + 0x83, 0x00);
	opl->WriteReg(base + 0xC0, 0x30);
	opl->WriteReg(base + 0xA0, 577 & 0xFF);
	opl->WriteReg(base + 0xB0, 0x20 | (4 << 2) | (577 >> 8));
}

float PeakOf(OPLEmul *opl, int frames)
{
	std::vector<float> buf(size_t(frames) * 2, 0.f);
	opl->Update(buf.data(), frames);
	float p = 0;
	for (float v : buf) p = fmaxf(p, fabsf(v));
	return p;
}

// Each row: an offset that puts a register number past the chip's two banks.
const int outsideBases[] = { 0x200, 0x300, 0x1000, 0x7FFFFE00 };

TEST(OPL3Core, RegistersPastTheSecondBankAreIgnored)
{
	for (int base : outsideBases)
	{
		std::unique_ptr<OPLEmul> opl(JavaOPLCreate(false));
		KeyVoice(opl.get(), base, 15);
		opl->WriteReg(base + 0x105, 1);
		opl->WriteReg(base + 0xBD, 0x3F);
		EXPECT_EQ(PeakOf(opl.get(), 4000), 0.f) << "registers at 0x" << std::hex << base;
		// The chip still plays what its own registers say.
		KeyVoice(opl.get(), 0, 15);
		EXPECT_GT(PeakOf(opl.get(), 4000), 0.3f) << "registers at 0x" << std::hex << base;
	}
	std::unique_ptr<OPLEmul> opl(JavaOPLCreate(false));
	for (int r : { -1, -0x100, -0x1FF }) opl->WriteReg(r, 0xFF);
	EXPECT_EQ(PeakOf(opl.get(), 1000), 0.f);
}

// A note keyed with an instant attack whose attack rate is lowered before it first sounds rises
// at the new rate from where its envelope was (silence), instead of starting at full level.
TEST(OPL3Core, AnAttackSlowedBeforeItsFirstFrameRisesFromSilence)
{
	std::unique_ptr<OPLEmul> slowed(JavaOPLCreate(false)), instant(JavaOPLCreate(false));
	KeyVoice(slowed.get(), 0, 15);
	slowed->WriteReg(0x63, 0x10);	// attack rate 1 on the carrier, still keyed
	KeyVoice(instant.get(), 0, 15);
	EXPECT_LT(PeakOf(slowed.get(), 2000), 0.01f);
	EXPECT_GT(PeakOf(instant.get(), 2000), 0.3f);
	// It does rise: a few seconds on it is loud.
	PeakOf(slowed.get(), OPL_SAMPLE_RATE * 3);
	EXPECT_GT(PeakOf(slowed.get(), 2000), 0.1f);
}

}	// namespace
