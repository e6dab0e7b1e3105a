// The OPL voice driver: the GENMIDI bank, channel allocation (free, same note, held, oldest),
// two-voice instruments, the sustain pedal, percussion, the pitch wheel and the bend range.
#include <gtest/gtest.h>

#include <map>

#include "muslib.h"
#include "files.h"
#include "c_cvars.h"
#include "support/genmidi.h"
#include "support/consolecapture.h"

using namespace testsupport;

// A chip writer without cores that remembers the last value of every register per chip.
class RecordingIO : public OPLio
{
public:
	explicit RecordingIO(uint32_t channels) { channelCount = channels; }
	void OPLwriteReg(int which, uint32_t reg, uint8_t data) override
	{
		regs[{ which, reg }] = data;
		++writes;
	}
	int Reg(int chip, uint32_t reg) const
	{
		auto it = regs.find({ chip, reg });
		return it == regs.end() ? -1 : it->second;
	}
	// The key-on bit of an OPL channel.
	bool KeyOn(uint32_t channel) const
	{
		int v = Reg(int(channel / 9), 0xB0 + channel % 9);
		return v >= 0 && (v & 0x20);
	}
	std::map<std::pair<int, uint32_t>, int> regs;
	int writes = 0;
};

class VoiceDriver : public musicBlock
{
public:
	explicit VoiceDriver(uint32_t channels, const std::string &lump = SineBank()) : io(channels)
	{
		oplIO = &io;
		MemoryReader r(lump.data(), long(lump.size()));
		result = OPLloadBank(r);
		OPLstopMusic();
		OPLplayMusic(127);
	}
	~VoiceDriver() { oplIO = nullptr; }
	RecordingIO io;
	int result;
};

static void SetInstrument(std::vector<OP2instrEntry> &bank, int n, const OP2instrEntry &e)
{
	bank[size_t(n)] = e;
}

TEST(OPLBank, LoadsRecordsAndRefusesDamagedLumps)
{
	std::vector<OP2instrEntry> records(GENMIDI_NUM_TOTAL, SineInstrument());
	records[5] = SineInstrument(INSTR_TWOVOICE, -7);
	records[5].fineTune = 200;
	records[174].fixedNote = 77;
	{
		VoiceDriver d(9, GenmidiLump(records));
		ASSERT_EQ(d.result, 0);
		EXPECT_EQ(d.bank[5].flags, INSTR_TWOVOICE);
		EXPECT_EQ(d.bank[5].fineTune, 200);
		EXPECT_EQ(d.bank[5].voice2.noteOffset, -7);
		EXPECT_EQ(d.bank[174].fixedNote, 77);
	}
	{
		// Wrong signature: refused, and an already loaded bank stays.
		VoiceDriver d(9);
		OP2instrEntry *before = d.bank;
		std::string bad = GenmidiLump(records, false);
		MemoryReader r(bad.data(), long(bad.size()));
		EXPECT_EQ(d.OPLloadBank(r), -2);
		EXPECT_EQ(d.bank, before);
		std::string tiny = "#OPL";
		MemoryReader r2(tiny.data(), long(tiny.size()));
		EXPECT_EQ(d.OPLloadBank(r2), -2);
	}
	{
		// Cut short: the records that are missing stay zero.
		std::string lump = GenmidiLump(records).substr(0, 8 + 36 * 3 + 10);
		VoiceDriver d(9, lump);
		ASSERT_EQ(d.result, 0);
		EXPECT_EQ(d.bank[2].voice1.carChar, 0x21);
		EXPECT_EQ(d.bank[4].voice1.carChar, 0);
		EXPECT_EQ(d.bank[174].flags, 0);
	}
}

TEST(OPLVoices, StealingFollowsTheKeyOrder)
{
	VoiceDriver d(3);
	// Free channels: the one free longest wins, ties to the lowest.
	d.OPLplayNote(0, 60, 100);
	EXPECT_EQ(d.voices[0].note, 60);
	d.tickClock = 10;
	d.OPLplayNote(0, 62, 100);
	EXPECT_EQ(d.voices[1].note, 62);
	d.tickClock = 20;
	d.OPLreleaseNote(0, 60);	// channel 0 free since 20, channel 2 since 0
	d.OPLplayNote(0, 64, 100);
	EXPECT_EQ(d.voices[2].note, 64);

	// All busy (0: note 60 again, 1: 62 since 10, 2: 64 since 20).
	d.tickClock = 30;
	d.OPLplayNote(0, 60, 100);
	EXPECT_EQ(d.voices[0].note, 60);
	EXPECT_EQ(d.voices[0].lastUsed, 30u);

	struct Case { const char *what; int hold; uint8_t note; int channel; int expected; };
	const Case cases[] = {
		{ "the same note on the same channel", 0, 64, 0, 2 },
		{ "else a held voice", 1, 70, 0, 1 },
		{ "else the oldest", 0, 71, 0, 0 },
		{ "a different channel never matches", 0, 64, 1, 0 },
	};
	for (const Case &c : cases)
	{
		VoiceDriver e(3);
		e.OPLplayNote(0, 60, 100);
		e.tickClock = 10;
		e.OPLplayNote(0, 62, 100);
		e.tickClock = 20;
		e.OPLplayNote(0, 64, 100);
		if (c.hold)
		{
			e.OPLchangeControl(0, 8, 127);
			e.OPLreleaseNote(0, 62);
			EXPECT_TRUE(e.voices[1].flags & VS_HELD) << c.what;
		}
		e.tickClock = 40;
		e.OPLplayNote(uint32_t(c.channel), c.note, 90);
		EXPECT_EQ(e.voices[c.expected].note, c.note) << c.what;
		EXPECT_EQ(e.voices[c.expected].midiChannel, c.channel) << c.what;
		EXPECT_TRUE(e.io.KeyOn(uint32_t(c.expected))) << c.what;
	}
}

TEST(OPLVoices, TwoVoiceInstruments)
{
	std::vector<OP2instrEntry> records(GENMIDI_NUM_TOTAL, SineInstrument());
	records[3] = SineInstrument(INSTR_TWOVOICE);
	records[3].fineTune = 138;	// (138 - 128) >> 1 = 5
	{
		VoiceDriver d(9, GenmidiLump(records));
		d.OPLprogramChange(0, 3);
		d.OPLplayNote(0, 60, 100);
		EXPECT_EQ(d.voices[0].flags & VS_SECOND, 0);
		EXPECT_EQ(d.voices[1].flags & VS_SECOND, VS_SECOND);
		EXPECT_EQ(d.voices[1].fineTune, 5);
		EXPECT_EQ(d.voices[1].pitch, 69);
		// Both voices stop with the note.
		d.OPLreleaseNote(0, 60);
		EXPECT_FALSE(d.io.KeyOn(0));
		EXPECT_FALSE(d.io.KeyOn(1));
	}
	{
		// Every channel busy: the first voice steals, the second is dropped.
		VoiceDriver d(2, GenmidiLump(records));
		d.OPLplayNote(1, 50, 100);
		d.OPLplayNote(1, 51, 100);
		d.tickClock = 5;
		d.OPLprogramChange(0, 3);
		d.OPLplayNote(0, 60, 100);
		int played = 0;
		for (int i = 0; i < 2; ++i) played += d.voices[i].midiChannel == 0;
		EXPECT_EQ(played, 1);
	}
	{
		VoiceDriver d(9, GenmidiLump(records));
		RunConsole("opl_singlevoice 1");
		d.OPLprogramChange(0, 3);
		d.OPLplayNote(0, 60, 100);
		RunConsole("opl_singlevoice 0");
		EXPECT_EQ(d.voices[1].flags, VS_FREE);
		EXPECT_EQ(d.voices[0].midiChannel, 0);
	}
}

TEST(OPLVoices, SustainPedalHoldsNotes)
{
	VoiceDriver d(9);
	d.OPLchangeControl(0, 8, 64);
	d.OPLplayNote(0, 60, 100);
	d.OPLreleaseNote(0, 60);
	EXPECT_TRUE(d.io.KeyOn(0));
	EXPECT_TRUE(d.voices[0].flags & VS_HELD);
	d.OPLchangeControl(0, 8, 63);
	EXPECT_FALSE(d.io.KeyOn(0));
	EXPECT_EQ(d.voices[0].flags, VS_FREE);
	// A released voice keeps its frequency; only the key-on bit goes.
	EXPECT_GT(d.io.Reg(0, 0xA0), 0);
}

TEST(OPLVoices, PercussionRangeAndFixedNotes)
{
	std::vector<OP2instrEntry> records(GENMIDI_NUM_TOTAL, SineInstrument());
	records[128] = SineInstrument(INSTR_FIXEDNOTE);
	records[128].fixedNote = 40;
	records[174] = SineInstrument(0, 5);
	VoiceDriver d(9, GenmidiLump(records));
	struct Case { uint8_t note; bool sounds; int realNote; };
	const Case cases[] = { { 34, false, 0 }, { 82, false, 0 }, { 35, true, 40 }, { 81, true, 60 } };
	for (const Case &c : cases)
	{
		d.OPLstopMusic();
		d.OPLplayNote(PERCUSSION, c.note, 100);
		bool sounds = d.voices[0].midiChannel == PERCUSSION && d.voices[0].note == c.note;
		EXPECT_EQ(sounds, c.sounds) << int(c.note);
		if (c.sounds)
		{
			// Percussion sounds middle C (or its fixed note), without the voice's offset.
			EXPECT_EQ(d.voices[0].realNote, c.realNote) << int(c.note);
		}
	}
}

TEST(OPLVoices, NoteOffsetsFoldIntoRange)
{
	std::vector<OP2instrEntry> records(GENMIDI_NUM_TOTAL, SineInstrument());
	records[1] = SineInstrument(0, -10);
	records[2] = SineInstrument(0, 10);
	VoiceDriver d(9, GenmidiLump(records));
	d.OPLprogramChange(0, 1);
	d.OPLplayNote(0, 5, 100);
	EXPECT_EQ(d.voices[0].realNote, 7);		// -5 + 12
	d.OPLprogramChange(1, 2);
	d.OPLplayNote(1, 120, 100);
	EXPECT_EQ(d.voices[1].realNote, 118);	// 130 - 12
}

TEST(OPLVoices, PitchWheelAndBendRange)
{
	VoiceDriver d(9);
	struct Case { int value; int bend; };
	const Case cases[] = { { 0, 0 }, { 8192, 64 }, { 16383, 127 } };
	for (const Case &c : cases)
	{
		d.OPLpitchWheel(0, c.value);
		EXPECT_EQ(d.chanBend[0], c.bend) << c.value;
	}
	// Registered parameter 0, data entry 12 and 0: a range of an octave.
	d.OPLchangeControl(0, 10, 0);
	d.OPLchangeControl(0, 11, 0);
	d.OPLchangeControl(0, 14, 12);
	d.OPLchangeControl(0, 15, 0);
	EXPECT_EQ(d.chanBendRange[0], 1200);
	// With a wide range the bend leaves the unbent 0-127 span; a note started while the wheel is
	// bent sounds the same bend as one already sounding when the wheel moved.
	const Case wide[] = { { 0, -320 }, { 16383, 447 } };
	for (const Case &c : wide)
	{
		d.OPLstopMusic();
		d.OPLplayNote(0, 60, 100);
		d.OPLpitchWheel(0, c.value);
		d.OPLplayNote(0, 64, 100);
		EXPECT_EQ(d.chanBend[0], c.bend) << c.value;
		EXPECT_EQ(d.voices[0].pitch, c.bend) << c.value;
		EXPECT_EQ(d.voices[1].pitch, c.bend) << c.value;
	}
	d.OPLpitchWheel(0, 8192);
	// A non-registered parameter deselects it.
	d.OPLchangeControl(0, 12, 1);
	d.OPLchangeControl(0, 14, 2);
	EXPECT_EQ(d.chanBendRange[0], 1200);
	// Controllers reset to the default range and volume, keeping the program.
	d.OPLprogramChange(0, 9);
	d.OPLresetControllers(0, 100);
	EXPECT_EQ(d.chanBendRange[0], 200);
	EXPECT_EQ(d.chanMainVol[0], 100);
	EXPECT_EQ(d.chanProgram[0], 9);
}

TEST(OPLVoices, VolumeAndAllNotesOff)
{
	VoiceDriver d(9);
	d.OPLchangeControl(0, 3, 127);
	d.OPLplayNote(0, 60, 127);
	EXPECT_EQ(d.voices[0].finalVolume, 127);
	d.OPLchangeControl(0, 5, 64);	// expression halves it
	EXPECT_EQ(d.voices[0].finalVolume, 64);
	d.OPLchangeControl(0, 17, 0);
	EXPECT_FALSE(d.io.KeyOn(0));
	// Without a bank nothing plays.
	musicBlock empty;
	RecordingIO io(9);
	empty.oplIO = &io;
	empty.OPLplayNote(0, 60, 100);
	EXPECT_EQ(io.writes, 0);
	empty.oplIO = nullptr;
}
