// OPL capture files: the RDos and DOSBox register logs (formats chosen by name, delays, clocks,
// chip selects), a song captured through writeopl and read back, and failed writes reported.
#include <gtest/gtest.h>

#include <unistd.h>
#include <math.h>
#include <memory>

#include "music_opl_mididevice.h"
#include "music_wavewriter.h"
#include "i_musicinterns.h"
#include "w_wad.h"
#include "support/genmidi.h"
#include "support/midirecorder.h"
#include "support/consolecapture.h"
#include "support/filesizelimit.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

static const uint8_t *U8(const std::string &s) { return (const uint8_t *)s.data(); }

// One register write or wait read back from a capture.
struct LogItem
{
	int wait;		// ticks (RDos) or milliseconds (DOSBox); 0 for a write
	int chip, reg, value;
};

// Reads an RDos log back: the header clock, the last clock change and the items up to the end mark.
static int LastClock;
static std::vector<LogItem> ReadRDos(const std::string &f, int &clock, bool &ended)
{
	LastClock = -1;
	std::vector<LogItem> items;
	clock = f.size() >= 10 ? U8(f)[8] | (U8(f)[9] << 8) : -1;
	ended = false;
	int chip = 0;
	for (size_t p = 10; p + 1 < f.size(); p += 2)
	{
		int data = U8(f)[p], reg = U8(f)[p + 1];
		if (reg == 0) { if (data) items.push_back({ data, 0, 0, 0 }); }
		else if (reg == 2 && data == 0) { LastClock = U8(f)[p + 2] | (U8(f)[p + 3] << 8); p += 2; }
		else if (reg == 2) { chip = data - 1; }
		else if (reg == 0xFF && data == 0xFF) { ended = p + 2 == f.size(); break; }
		else items.push_back({ 0, chip, reg, data });
	}
	return items;
}

static std::vector<LogItem> ReadDosbox(const std::string &f)
{
	std::vector<LogItem> items;
	int chip = 0;
	for (size_t p = 24; p < f.size(); )
	{
		int code = U8(f)[p];
		if (code == 0) { items.push_back({ U8(f)[p + 1] + 1, 0, 0, 0 }); p += 2; }
		else if (code == 1) { items.push_back({ (U8(f)[p + 1] | (U8(f)[p + 2] << 8)) + 1, 0, 0, 0 }); p += 3; }
		else if (code == 2 || code == 3) { chip = code - 2; p += 1; }
		else if (code == 4) { items.push_back({ 0, chip, U8(f)[p + 1], U8(f)[p + 2] }); p += 3; }
		else { items.push_back({ 0, chip, code, U8(f)[p + 1] }); p += 2; }
	}
	return items;
}

static std::vector<int> Waits(const std::vector<LogItem> &items)
{
	std::vector<int> w;
	for (const LogItem &i : items) if (i.wait) w.push_back(i.wait);
	return w;
}

// Opens a writer for the file, runs f on it, and finishes the file.
template<class F> static std::string Capture(const std::string &path, uint32_t chips, F f)
{
	{
		DiskWriterIO io(path.c_str());
		EXPECT_EQ(io.OPLinit(chips, false, false), int(chips));
		f(io);
	}
	return ReadWholeFile(path);
}

TEST(OPLCapture, FormatChosenByName)
{
	TempDir dir;
	struct Case { const char *name; bool dosbox; };
	const Case cases[] = { { "song.DRO", true }, { "x.dro", true }, { "a.dro.raw", false }, { "dro", false }, { ".dro", false } };
	// The names are taken as given, relative to the current folder.
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	ASSERT_EQ(chdir(dir.Path().c_str()), 0);
	for (const Case &c : cases)
	{
		std::string f = Capture(c.name, 1, [](DiskWriterIO &) {});
		EXPECT_EQ(f.compare(0, 8, c.dosbox ? "DBRAWOPL" : "RAWADATA"), 0) << c.name;
	}
	ASSERT_EQ(chdir(cwd), 0);
}

TEST(OPLCapture, RDosDelaysClocksAndControlRegisters)
{
	TempDir dir;
	std::string path = dir.Path() + "/song.raw";
	int clock;
	bool ended;
	{
		std::string f = Capture(path, 1, [](DiskWriterIO &io) {
			io.SetClockRate(100);		// 2,400 units
			io.OPLwriteReg(0, 0x02, 0x55);	// would read back as a control record
			io.OPLwriteReg(0, 0x20, 0x21);
			io.WriteDelay(600);
			io.SetClockRate(3000);		// 72,000 units: divided by 2, delays doubled
			io.WriteDelay(10);
		});
		std::vector<LogItem> items = ReadRDos(f, clock, ended);
		EXPECT_EQ(clock, 2400);
		EXPECT_TRUE(ended);
		EXPECT_EQ(Waits(items), (std::vector<int>{ 255, 255, 90, 20 }));
		bool reg2 = false, reg20 = false;
		for (const LogItem &i : items) { reg2 |= !i.wait && i.reg == 2; reg20 |= !i.wait && i.reg == 0x20 && i.value == 0x21; }
		EXPECT_FALSE(reg2);
		EXPECT_TRUE(reg20);
		// The second clock change follows the first: 36,000.
		size_t at = f.rfind(std::string("\x00\x02", 2));
		ASSERT_NE(at, std::string::npos);
		EXPECT_EQ(U8(f)[at + 2] | (U8(f)[at + 3] << 8), 36000);
	}
	{
		// A tick too short for the clock's units would give a clock of 0, which reads back as the
		// longest clock there is; the shortest clock is written instead.
		std::string f = Capture(path, 1, [](DiskWriterIO &io) { io.SetClockRate(0.01); });
		ReadRDos(f, clock, ended);
		EXPECT_EQ(clock, 1);
	}
	{
		// Two chips: a chip select before the first write to chip 1 and before going back.
		std::string f = Capture(path, 2, [](DiskWriterIO &io) {
			io.SetClockRate(100);
			io.OPLwriteReg(1, 0x20, 1);
			io.OPLwriteReg(0, 0x20, 2);
		});
		std::vector<LogItem> items = ReadRDos(f, clock, ended);
		ASSERT_GE(items.size(), 2u);
		EXPECT_EQ(items[items.size() - 2].chip, 1);
		EXPECT_EQ(items.back().chip, 0);
	}
}

TEST(OPLCapture, DosboxDelaysAndLengths)
{
	TempDir dir;
	std::string path = dir.Path() + "/song.dro";
	// 49.716 frames a tick: 1 ms each.
	std::string f = Capture(path, 1, [](DiskWriterIO &io) {
		io.SetClockRate(49.716);
		io.WriteDelay(300);
		io.WriteDelay(1);
		io.OPLwriteReg(0, 0x02, 7);
		io.WriteDelay(200000);
	});
	std::vector<LogItem> items = ReadDosbox(f);
	EXPECT_EQ(Waits(items), (std::vector<int>{ 300, 1, 65536, 65536, 65536, 3392 }));
	EXPECT_NE(f.find(std::string("\x01\x2B\x01", 3)), std::string::npos);
	EXPECT_NE(f.find(std::string("\x01\x3F\x0D", 3)), std::string::npos);
	EXPECT_NE(f.find(std::string("\x04\x02\x07", 3)), std::string::npos);
	EXPECT_EQ(GetLE32(f, 12), 200301u);
	EXPECT_EQ(GetLE32(f, 16), uint32_t(f.size() - 24));

	// Ticks shorter than a millisecond: the total stays exact.
	f = Capture(path, 1, [](DiskWriterIO &io) {
		io.SetClockRate(49.716 / 3);
		for (int i = 0; i < 30; ++i) io.WriteDelay(1);
	});
	int total = 0;
	for (int w : Waits(ReadDosbox(f))) total += w;
	EXPECT_EQ(total, 10);
	EXPECT_EQ(GetLE32(f, 12), 10u);
}

// A song of four notes, 0.25 s apart (at 96 ticks a beat and 0.5 s a beat).
static std::string Song()
{
	std::string track = Bytes({ 0, 0xC0, 0 });
	for (int n = 0; n < 4; ++n)
	{
		track += Bytes({ 0, 0x90, 60 + n, 100, 48, 0x80, 60 + n, 0 });
	}
	track += Bytes({ 0, 0xFF, 0x2F, 0 });
	std::string s = "MThd";
	PutBE32(s, 6); PutBE16(s, 0); PutBE16(s, 1); PutBE16(s, 96);
	s += "MTrk";
	PutBE32(s, uint32_t(track.size()));
	return s + track;
}

// The current song for the console commands.
struct CurrentSong
{
	CurrentSong() : reader(ReaderFor(Song())), song(*reader, MIDIDEV_DEFAULT, "") { currSong = &song; }
	~CurrentSong() { if (currSong == &song) currSong = nullptr; }
	std::unique_ptr<FileReader> reader;
	MIDISong2 song;
};

TEST(OPLCapture, WriteoplCapturesASongAndReadsBack)
{
	ScopedStartedConsole started;
	InstrumentData data;
	CurrentSong current;
	TempDir dir;
	std::string raw = dir.Path() + "/song.raw", dro = dir.Path() + "/song.dro";
	std::string printed = RunConsole("writeopl " + raw + "; writeopl " + dro);
	EXPECT_EQ(printed, "");

	int clock;
	bool ended;
	std::vector<LogItem> items = ReadRDos(ReadWholeFile(raw), clock, ended);
	EXPECT_TRUE(ended);
	// The device opens at 100 ticks a beat (248.58 frames a tick); the song's own 96 ticks a beat
	// at 0.5 s follow as a clock change: 258.94 frames a tick, 6,214.5 clock units.
	EXPECT_EQ(clock, 5966);
	EXPECT_EQ(LastClock, 6215);
	int keyons = 0, ticks = 0;
	for (const LogItem &i : items)
	{
		ticks += i.wait;
		keyons += !i.wait && (i.reg & 0xF0) == 0xB0 && (i.value & 0x20);
	}
	EXPECT_EQ(keyons, 4);
	// The song's 192 ticks, then the streamer's closing 500.
	EXPECT_EQ(ticks, 192 + 500);

	std::string f = ReadWholeFile(dro);
	ASSERT_GE(f.size(), 24u);
	int ms = 0;
	for (int w : Waits(ReadDosbox(f))) ms += w;
	EXPECT_EQ(ms, int(GetLE32(f, 12)));
	EXPECT_NEAR(ms, (192 + 500) * 500 / 96, 2);
}

TEST(OPLCapture, FailedCapturesAreReported)
{
	ScopedStartedConsole started;
	InstrumentData data;
	CurrentSong current;
	EXPECT_NE(RunConsole("writeopl /nonexistent-folder/x.raw").find("Could not open /nonexistent-folder/x.raw for writing."),
		std::string::npos);
	std::string printed = RunConsole("writeopl /dev/full");
	EXPECT_NE(printed.find("Could not write /dev/full: No space left on device"), std::string::npos) << printed;
	EXPECT_NE(RunConsole("writeopl").find("Usage: writeopl <filename>"), std::string::npos);
	currSong = nullptr;
	EXPECT_NE(RunConsole("writeopl x.raw").find("No song is currently playing."), std::string::npos);
}

// A capture that cannot be written whole leaves the file that had the name as it was, and no
// temporary file beside it.
TEST(OPLCapture, AFailedCaptureKeepsTheOldFile)
{
	ScopedStartedConsole started;
	InstrumentData data;
	CurrentSong current;
	TempDir dir;
	std::string path = dir.Path() + "/song.dro";

	// Written whole, the capture takes the name.
	ASSERT_TRUE(WriteWholeFile(path, "the user's own file"));
	EXPECT_EQ(RunConsole("writeopl " + path), "");
	size_t whole = ReadWholeFile(path).size();
	EXPECT_EQ(ReadWholeFile(path).compare(0, 8, "DBRAWOPL"), 0);
	EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1);
	// Room for the console's message, which the test reads back from a file as well.
	ASSERT_GT(whole, 512u);

	// Files may grow to one byte less than the capture.
	ASSERT_TRUE(WriteWholeFile(path, "the user's own file"));
	std::string printed;
	WithFileSizeLimit(whole - 1, [&] { printed = RunConsole("writeopl " + path); });
	EXPECT_NE(printed.find("Could not write " + path + ": File too large"), std::string::npos) << printed;
	EXPECT_EQ(ReadWholeFile(path), "the user's own file");
	EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1);
}
