// The raw OPL log player: the four log formats read, replayed and rendered, damaged and
// unsupported logs refused, a header clock of 0 read as the longest clock, looping, and the capture
// copy of a log; the player's stop-or-loop rule at a song's end.
#include <gtest/gtest.h>

#include <math.h>

#include "opl_mus_player.h"
#include "music_opl_mididevice.h"
#include "files.h"
#include "support/midirecorder.h"
#include "support/consolecapture.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

// Exposes the player's ticks: the replayed delays up to the end.
class LogPlayer : public OPLmusicFile
{
public:
	explicit LogPlayer(const std::string &log) : OPLmusicFile(Reader(log)) {}
	std::vector<int> Delays()
	{
		std::vector<int> d;
		for (int t, n = 0; (t = PlayTick()) != 0 && n < 100000; ++n) d.push_back(t);
		return d;
	}
	double Tick() const { return TickSamples; }
private:
	static FileReader *Reader(const std::string &log)
	{
		static std::unique_ptr<MemoryArrayReader> r;
		r.reset(ReaderFor(log));
		return r.get();
	}
};

// The registers of a sustained sine note on channel 0, as (value, register) RDos records.
static std::string RDosNote()
{
	return Bytes({ 0x21, 0x20, 0x21, 0x23, 0x3F, 0x40, 0x00, 0x43, 0xF0, 0x60, 0xF0, 0x63,
		0x0F, 0x80, 0x0F, 0x83, 0x30, 0xC0, 0x44, 0xA0, 0x32, 0xB0 });
}

static std::string RDos(int clock, const std::string &records)
{
	std::string s = "RAWADATA";
	PutLE16(s, uint32_t(clock));
	return s + records + Bytes({ 0xFF, 0xFF });
}

static std::string Dosbox1(uint32_t datalen, const std::string &codes)
{
	std::string s = "DBRAWOPL";
	PutLE16(s, 0); PutLE16(s, 1); PutLE32(s, 0); PutLE32(s, datalen); PutLE32(s, 0);
	return s + codes;
}

TEST(OPLLogPlayer, RDosLogRendersAndEnds)
{
	// The note sounds for 2 ticks of 2,400 units (200 frames each), then 3 more silent ticks.
	LogPlayer p(RDos(4800, RDosNote() + Bytes({ 2, 0, 0x12, 0xB0, 3, 0 })));
	ASSERT_TRUE(p.IsValid());
	EXPECT_DOUBLE_EQ(p.Tick(), 200);
	std::vector<float> buf(4096);
	EXPECT_FALSE(p.ServiceStream(buf.data(), int(buf.size() * 4)));	// mono: 4,096 frames
	float peak = 0;
	for (int i = 0; i < 400; ++i) peak = std::max(peak, fabsf(buf[size_t(i)]));
	EXPECT_GT(peak, 0.05f);

	// Looping: a log that ends starts again with the header's clock.
	LogPlayer q(RDos(2400, Bytes({ 1, 0, 0, 2, 0x60, 0x09, 1, 0 })));
	EXPECT_EQ(q.Delays(), (std::vector<int>{ 1, 1 }));
	EXPECT_DOUBLE_EQ(q.Tick(), 0x960 / 24.0);
	q.Restart();
	EXPECT_DOUBLE_EQ(q.Tick(), 100);
	q.SetLooping(true);
	EXPECT_TRUE(q.ServiceStream(buf.data(), int(buf.size() * 4)));
}

TEST(OPLLogPlayer, HeaderClockOfZeroIsTheLongestClock)
{
	LogPlayer z(RDos(0, Bytes({ 5, 0 })));
	ASSERT_TRUE(z.IsValid());
	EXPECT_EQ(z.Delays(), (std::vector<int>{ 5 }));
	EXPECT_DOUBLE_EQ(z.Tick(), 0xFFFF / 24.0);
	z.Restart();
	EXPECT_DOUBLE_EQ(z.Tick(), 0xFFFF / 24.0);
	// A change to clock 0 inside the log keeps the tick length.
	LogPlayer p(RDos(2400, Bytes({ 0, 2, 0, 0, 7, 0 })));
	ASSERT_TRUE(p.IsValid());
	EXPECT_EQ(p.Delays(), (std::vector<int>{ 7 }));
	EXPECT_DOUBLE_EQ(p.Tick(), 100);
}

TEST(OPLLogPlayer, DosboxLogs)
{
	const std::string codes = Bytes({ 0x20, 0x21, 0x00, 9, 0x02, 0x01, 0x10, 0x01, 0x04, 0x01, 0x20, 0x00, 0x04 });
	struct Case { const char *what; uint32_t datalen; std::vector<int> delays; int major = 0; };
	const Case cases[] = {
		{ "length past the end plays to the end", 1000, { 10, 0x0110 + 1, 5 } },
		{ "a shorter length cuts the song", 8, { 10, 0x0110 + 1 } },
		{ "a code cut by the length ends the song", 6, { 10 } },
		// Only the minor version tells version 1: these are not versions 1.x or 2.x.
		{ "version 1.1", 1000, { 10, 0x0110 + 1, 5 }, 1 },
		{ "version 2.1", 1000, { 10, 0x0110 + 1, 5 }, 2 },
	};
	for (const Case &c : cases)
	{
		std::string log = Dosbox1(c.datalen, codes);
		SetLE16(log, 8, c.major);
		LogPlayer p(log);
		ASSERT_TRUE(p.IsValid()) << c.what;
		EXPECT_EQ(p.Delays(), c.delays) << c.what;
		EXPECT_NEAR(p.Tick(), OPL_SAMPLE_RATE / 1000.0, 1e-9);
	}

	// Version 2: a code map, short and long delays, bit 7 choosing the chip.
	std::string v2 = "DBRAWOPL";
	PutLE16(v2, 2); PutLE16(v2, 0); PutLE32(v2, 4); PutLE32(v2, 0);
	v2 += Bytes({ 0, 0, 0, 0x7E, 0x7F, 2, 0x20, 0xB0, 0x00, 0x21, 0x81, 0x20, 0x7E, 4, 0x7F, 1 });
	LogPlayer p2(v2);
	ASSERT_TRUE(p2.IsValid());
	EXPECT_EQ(p2.Delays(), (std::vector<int>{ 5, 512 }));

	struct Bad { std::string log; const char *message; };
	std::string v3 = "DBRAWOPL";
	PutLE16(v3, 3); PutLE16(v3, 0); v3 += std::string(20, '\0');
	std::string fmt1 = v2, comp1 = v2;
	fmt1[21] = 1;
	comp1[22] = 2;
	const Bad bads[] = {
		{ v3, "Unsupported DOSBox Raw OPL version 3.0" },
		{ fmt1, "Unsupported DOSBox Raw OPL format 1" },
		{ comp1, "Unsupported DOSBox Raw OPL compression 2" },
		{ v2.substr(0, 20), "" },
		{ "DBRAWOP", "" },
		{ "RAWADAT", "" },
		{ "MThd and more bytes", "" },
	};
	for (const Bad &b : bads)
	{
		std::string printed = CaptureConsole([&] { EXPECT_FALSE(LogPlayer(b.log).IsValid()) << b.message; });
		EXPECT_NE(printed.find(b.message), std::string::npos) << printed;
	}
}

TEST(OPLLogPlayer, AdlibTickLogs)
{
	std::string head = std::string("ADLIB\1") + "title" + '\0' + "by" + '\0' + 'x';
	std::string records = Bytes({ 0x20, 0x21, 7, 0, 0x40, 0, 0, 0, 0xB0, 0x20, 3, 0 });
	// A zero length: the data runs to the end, its zero word read as a first record.
	std::string zero = head;
	PutLE32(zero, 0);
	LogPlayer a(zero + records);
	ASSERT_TRUE(a.IsValid());
	EXPECT_EQ(a.Delays(), (std::vector<int>{ 7, 3 }));
	EXPECT_NEAR(a.Tick(), OPL_SAMPLE_RATE / 700.0, 1e-9);
	// A length shorter than the data ends the song there; the end mark ends it too.
	std::string cut = head;
	PutLE32(cut, 4);
	EXPECT_EQ(LogPlayer(cut + records).Delays(), (std::vector<int>{ 7 }));
	EXPECT_EQ(LogPlayer(zero + Bytes({ 1, 1, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 9, 0 })).Delays(), (std::vector<int>{ 2 }));
	// Fewer than 8 bytes after the texts: refused.
	EXPECT_FALSE(LogPlayer(head + "1234567").IsValid());
}

TEST(OPLLogPlayer, CaptureCopyWritesTheLogOnce)
{
	TempDir dir;
	LogPlayer p(Dosbox1(100, Bytes({ 0x20, 0x21, 0x00, 99, 0xB0, 0x20, 0x01, 0x2B, 0x01 })));
	ASSERT_TRUE(p.IsValid());
	p.SetLooping(true);
	std::string path = dir.Path() + "/copy.dro";
	{
		OPLmusicFile copy(&p, path.c_str());
		copy.Dump();
	}
	std::string f = ReadWholeFile(path);
	ASSERT_GE(f.size(), 24u);
	EXPECT_EQ(f.compare(0, 8, "DBRAWOPL"), 0);
	// 100 ms and 300 ms, each once.
	EXPECT_EQ(GetLE32(f, 12), 400u);
	EXPECT_NE(f.find(std::string("\x00\x63", 2)), std::string::npos);
	EXPECT_NE(f.find(std::string("\x01\x2B\x01", 3)), std::string::npos);
}

// A song of a fixed number of ticks, played with or without looping, on chips that make no sound.
class CountedSong : public OPLmusicBlock
{
public:
	CountedSong(int ticks, bool loop) : Ticks(ticks) { LoopSong = loop; TickSamples = 10; }
	int PlayTick() override
	{
		++Calls;
		return Played++ < Ticks ? 1 : 0;
	}
	void Restart() override
	{
		OPLmusicBlock::Restart();
		Played = 0;
	}
	int Ticks, Played = 0, Calls = 0;
};

TEST(OPLPlayer, SongEndStopsOrLoops)
{
	struct Case { const char *what; int ticks; bool loop; bool playing; int calls; };
	const Case cases[] = {
		// Ending at once with looping on: one restart, then it reports the end instead of spinning.
		{ "empty, looping", 0, true, false, 2 },
		{ "empty", 0, false, false, 1 },
		{ "ten ticks of 10 frames in 100 frames", 10, false, false, 11 },
		{ "looping over a song that plays", 3, true, true, 14 },
	};
	for (const Case &c : cases)
	{
		CountedSong song(c.ticks, c.loop);
		std::vector<float> buf(100, 1.0f);
		EXPECT_EQ(song.ServiceStream(buf.data(), int(buf.size() * 4)), c.playing) << c.what;
		EXPECT_EQ(song.Calls, c.calls) << c.what;
		for (float f : buf) ASSERT_EQ(f, 0.0f) << c.what;
	}
}
