// Tracker modules: recognised from their first bytes, loaded by libopenmpt from memory, rendered into a
// stream of the sound output (ending at the loop point unless looping), their statistics read from
// their own headers, and the module settings.
#include <gtest/gtest.h>

#include <math.h>
#include <memory>
#include <set>

#include "music_module.h"
#include "i_mixer.h"
#include "i_sound.h"
#include "files.h"
#include "support/consolecapture.h"
#include "support/genmidi.h"
#include "support/midirecorder.h"
#include "support/startedconsole.h"

using namespace testsupport;

namespace
{

// A 31-sample module with one square-wave sample. Each pattern plays the sample on channel 0 at
// speed 1 for eight rows, then breaks to the next order.
std::string Mod(int orders = 1, const char *signature = "M.K.")
{
	std::string s(20, 'T');
	std::string sample(22, 'S');
	PutBE16(sample, 32);				// 64 bytes
	sample += Bytes({ 0, 64 });			// finetune, volume
	PutBE16(sample, 0);
	PutBE16(sample, 32);				// loops over all of it
	s += sample;
	for (int i = 1; i < 31; ++i)
	{
		s += std::string(22, '\0') + Bytes({ 0, 0, 0, 0, 0, 0, 0, 1 });
	}
	s += char(orders);
	s += char(127);
	std::string table(128, '\0');
	for (int i = 0; i < orders; ++i) table[size_t(i)] = char(i);
	s += table;
	s += signature;
	for (int p = 0; p < orders; ++p)
	{
		std::string pattern(64 * 4 * 4, '\0');
		auto cell = [&](int row, int chan, int smp, int period, int effect, int param) {
			size_t at = size_t(row * 16 + chan * 4);
			pattern[at] = char((smp & 0xF0) | (period >> 8));
			pattern[at + 1] = char(period & 0xFF);
			pattern[at + 2] = char(((smp & 0x0F) << 4) | effect);
			pattern[at + 3] = char(param);
		};
		cell(0, 0, 1, 428, 0xF, 1);
		cell(7, 1, 0, 0, 0xD, 0);
		s += pattern;
	}
	s += std::string(32, char(0x60)) + std::string(32, char(0xA0));
	return s;
}

float Peak(const std::vector<float> &s, size_t from = 0, size_t to = ~size_t(0))
{
	float peak = 0;
	for (size_t i = from; i < to && i < s.size(); ++i) peak = std::max(peak, fabsf(s[i]));
	return peak;
}

}

// Each row: the first bytes and size of a file; the loader they choose.
TEST(ModuleMusic, TheFirstBytesChooseTheLoader)
{
	auto head = [](std::initializer_list<std::pair<size_t, std::string>> parts) {
		std::string s(64, '\0');
		for (const auto &p : parts) s.replace(p.first, p.second.size(), p.second);
		return s;
	};
	std::string stm = head({ { 20, "!Scream!" } });
	stm[29] = 2;
	std::string stm1 = stm;
	stm1[29] = 1;
	struct Case { const char *what; std::string head; size_t size; EModLoader want; };
	const Case cases[] = {
		{ "IT", head({ { 0, "IMPM" } }), 5000, MODLOADER_IT },
		{ "XM", head({ { 0, "Extended Module: " } }), 5000, MODLOADER_XM },
		{ "S3M", head({ { 44, "SCRM" } }), 5000, MODLOADER_S3M },
		{ "STM", stm, 1168, MODLOADER_STM },
		{ "STM too short", stm, 1167, MODLOADER_NONE },
		{ "STM of type 1", stm1, 1168, MODLOADER_NONE },
		{ "669", head({ { 0, "if" } }), 5000, MODLOADER_669 },
		{ "669 JN", head({ { 0, "JN" } }), 5000, MODLOADER_669 },
		{ "PTM", head({ { 44, "PTMF" } }), 5000, MODLOADER_PTM },
		{ "PSM", head({ { 0, "PSM " } }), 5000, MODLOADER_PSM },
		{ "old PSM", head({ { 0, "PSM\xFE" } }), 5000, MODLOADER_OLDPSM },
		{ "MTM", head({ { 0, "MTM" } }), 5000, MODLOADER_MTM },
		{ "RIFF AMFF", head({ { 0, "RIFF" }, { 8, "AMFF" } }), 5000, MODLOADER_RIFF },
		{ "RIFF DSMF", head({ { 0, "RIFF" }, { 8, "DSMF" } }), 5000, MODLOADER_RIFF },
		{ "RIFF WAVE", head({ { 0, "RIFF" }, { 8, "WAVE" } }), 5000, MODLOADER_NONE },
		{ "ASYLUM", head({ { 0, "ASYLUM Music Format V1.0" } }), 5000, MODLOADER_ASY },
		{ "OKT", head({ { 0, "OKTASONG" } }), 5000, MODLOADER_OKT },
		{ "S3M signature past the end", head({ { 44, "SCRM" } }), 46, MODLOADER_NONE },
		{ "nothing", head({}), 5000, MODLOADER_NONE },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(MOD_IdentifyLoader((const uint8_t *)c.head.data(), c.head.size(), c.size), c.want) << c.what;
	}
}

TEST(ModuleMusic, AModulePlaysToItsLoopPoint)
{
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<MusInfo> song(I_RegisterSong(ReaderFor(Mod()), nullptr));
	ASSERT_NE(song, nullptr);
	input_mod *mod = dynamic_cast<input_mod *>(song.get());
	ASSERT_NE(mod, nullptr);
	ASSERT_NE(out.Last, nullptr);
	EXPECT_EQ(out.Last->Flags, SSF_FLOAT);
	EXPECT_EQ(out.Last->Rate, 44100);
	EXPECT_EQ(out.Last->BufferBytes, 32768);
	EXPECT_DOUBLE_EQ(mod->GetDelta(), 65536.0 / 44100);

	song->Play(false, 0);
	EXPECT_TRUE(song->IsPlaying());
	std::vector<float> samples;
	int fills = 0;
	while (out.Last->Pull(samples) && ++fills < 100)
	{
	}
	ASSERT_LT(fills, 100);
	// Eight rows at tempo 125 (882 frames a tick): the first row takes the initial speed of 6
	// ticks, the speed command of 1 holds from the second; 13 ticks, then silence.
	EXPECT_GT(Peak(samples, 0, 2 * 7000), 0.01f);
	EXPECT_GT(Peak(samples, 2 * 11000, 2 * 11400), 0.01f);
	EXPECT_EQ(Peak(samples, 2 * 13 * 882 + 2 * 100), 0.f);

	// Looping, it goes on.
	song->Play(true, 0);
	samples.clear();
	for (int i = 0; i < 20; ++i)
	{
		ASSERT_TRUE(out.Last->Pull(samples)) << i;
	}
	EXPECT_GT(Peak(samples, samples.size() - 2 * 4096), 0.01f);
}

TEST(ModuleMusic, StatisticsAndSubsongs)
{
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<MusInfo> song(I_RegisterSong(ReaderFor(Mod(2)), nullptr));
	ASSERT_NE(song, nullptr);
	EXPECT_EQ(song->GetStats(), "Problem getting stats");
	song->Play(true, 0);
	std::vector<float> samples;
	out.Last->Pull(samples);
	std::string stats = song->GetStats().GetChars();
	EXPECT_EQ(stats.rfind("MOD, Order:", 0), 0u) << stats;
	EXPECT_NE(stats.find("/2 Patt:"), std::string::npos) << stats;
	EXPECT_NE(stats.find("/2 Row:"), std::string::npos) << stats;
	EXPECT_NE(stats.find("/64 Chan:"), std::string::npos) << stats;
	EXPECT_NE(stats.find("/ 4 Speed: 1 Tempo:125"), std::string::npos) << stats;

	EXPECT_FALSE(song->SetSubsong(0));
	EXPECT_TRUE(song->SetSubsong(1));
	samples.clear();
	out.Last->Pull(samples);
	EXPECT_GT(Peak(samples), 0.01f);
}

TEST(ModuleMusic, SettingsAndRefusals)
{
	ScopedStartedConsole started;
	struct Case { const char *command, *readback; };
	for (const Case &c : { Case{ "mod_dumb_mastervolume 0.2", "0.5" }, Case{ "mod_dumb_mastervolume 20", "16" } })
	{
		RunConsole(c.command);
		EXPECT_EQ(RunConsole("mod_dumb_mastervolume"), std::string("\"mod_dumb_mastervolume\" is \"") + c.readback + "\"\n");
	}

	// The master volume scales what is rendered.
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	float peaks[2];
	for (int i = 0; i < 2; ++i)
	{
		RunConsole(i == 0 ? "mod_dumb_mastervolume 1" : "mod_dumb_mastervolume 2");
		std::unique_ptr<MusInfo> song(I_RegisterSong(ReaderFor(Mod()), nullptr));
		ASSERT_NE(song, nullptr);
		song->Play(false, 0);
		std::vector<float> samples;
		out.Last->Pull(samples);
		peaks[i] = Peak(samples);
	}
	EXPECT_NEAR(peaks[1], 2 * peaks[0], peaks[0] * 0.01f);
	RunConsole("mod_dumb_mastervolume 1");

	// mod_samplerate chooses the rate.
	RunConsole("mod_samplerate 22050");
	{
		std::unique_ptr<MusInfo> song(I_RegisterSong(ReaderFor(Mod()), nullptr));
		ASSERT_NE(song, nullptr);
		EXPECT_EQ(out.Last->Rate, 22050);
	}
	RunConsole("mod_samplerate 0");

	// Not modules: the reader stays where it was. Without mod_dumb nothing is a module.
	std::string wave = "RIFF";
	PutLE32(wave, 4000);
	wave += "WAVE";
	wave += std::string(4000, '\x11');
	const std::string notmods[] = { wave, Mod(1, "XXXX"), Mod().substr(0, 1000) };
	for (const std::string &data : notmods)
	{
		MemoryArrayReader reader(data.data(), long(data.size()));
		reader.Seek(0, SEEK_SET);
		EXPECT_EQ(MOD_OpenSong(reader), nullptr);
		EXPECT_EQ(reader.Tell(), 0);
	}
	RunConsole("mod_dumb false");
	{
		std::string mod = Mod();
		MemoryArrayReader reader(mod.data(), long(mod.size()));
		EXPECT_EQ(MOD_OpenSong(reader), nullptr);
	}
	RunConsole("mod_dumb true");

	// Without an output stream the song is not valid.
	NullSoundRenderer silent;
	ScopedOutput none(&silent);
	std::string mod = Mod();
	MemoryArrayReader reader(mod.data(), long(mod.size()));
	EXPECT_EQ(MOD_OpenSong(reader), nullptr);
	EXPECT_EQ(reader.Tell(), 0);
}

// An IT header with two orders, one sample, two patterns (the second of 32 rows, with notes on
// channels 0 and 5), and a CNAM chunk naming 3 channels.
static std::string ItFile(uint16_t cwt = 0x0214)
{
	std::string s = "IMPM" + std::string(28, 'N');
	PutLE16(s, 2);		// orders
	PutLE16(s, 0);		// instruments
	PutLE16(s, 1);		// samples
	PutLE16(s, 2);		// patterns
	PutLE16(s, cwt);
	PutLE16(s, 0x0214);
	PutLE16(s, 0);		// flags
	s += std::string(192 - s.size(), '\0');
	s += Bytes({ 1, 0 });						// orders
	size_t ptrs = s.size();
	s += std::string(12, '\0');					// sample and pattern pointers
	PutLE16(s, 0);								// no edit history
	s += "CNAM";
	PutLE32(s, 60);
	s += std::string(60, 'c');
	SetLE32(s, ptrs + 4, 0);					// pattern 0: none
	SetLE32(s, ptrs + 8, uint32_t(s.size()));	// pattern 1
	std::string packed = Bytes({ 0x81, 0x01, 60, 0, 0x86, 0x01, 62, 0 });
	PutLE16(s, uint32_t(packed.size()));
	PutLE16(s, 32);
	s += std::string(4, '\0');
	s += packed;
	return s;
}

TEST(ModuleMusic, ITStatistics)
{
	FModuleStats stats;
	std::string it = ItFile();
	ASSERT_TRUE(MOD_ReadITStats((const uint8_t *)it.data(), it.size(), stats));
	EXPECT_EQ(stats.Codec, "IT v2.14");
	EXPECT_EQ(stats.NumOrders, 2);
	EXPECT_EQ(stats.NumPatterns, 2);
	EXPECT_EQ(stats.NumChannels, 6);
	ASSERT_EQ(stats.PatternRows.Size(), 2u);
	EXPECT_EQ(stats.PatternRows[1], 32);
	EXPECT_EQ(stats.Orders[0], 1);

	// Each row: a field of the header and the value that breaks it; nothing is read then.
	struct Case { size_t at; int value; };
	const Case cases[] = { { 32, 0 }, { 34, 256 }, { 36, 0 }, { 36, 4001 }, { 38, 60000 } };
	for (const Case &c : cases)
	{
		std::string bad = it;
		SetLE16(bad, c.at, uint32_t(c.value));
		FModuleStats none;
		EXPECT_FALSE(MOD_ReadITStats((const uint8_t *)bad.data(), bad.size(), none)) << c.at;
		EXPECT_TRUE(none.Codec.IsEmpty());
	}
	EXPECT_FALSE(MOD_ReadITStats((const uint8_t *)it.data(), 255, stats));
	// A pattern pointer past the end counts as an empty pattern of 64 rows.
	std::string far = it;
	SetLE32(far, 192 + 2 + 4 + 4, 0x7FFFFFF0);
	ASSERT_TRUE(MOD_ReadITStats((const uint8_t *)far.data(), far.size(), stats));
	EXPECT_EQ(stats.PatternRows[1], 64);
	EXPECT_EQ(stats.NumChannels, 3);
}

// Each row: a module signature and the channels it means.
TEST(ModuleMusic, MODStatistics)
{
	struct Case { const char *sig; int channels; };
	const Case cases[] = { { "M.K.", 4 }, { "6CHN", 6 }, { "8CHN", 8 }, { "12CH", 12 }, { "FLT8", 8 }, { "XXXX", 0 } };
	for (const Case &c : cases)
	{
		std::string mod = Mod(3, c.sig);
		FModuleStats stats;
		EXPECT_EQ(MOD_ReadMODStats((const uint8_t *)mod.data(), mod.size(), stats), c.channels != 0) << c.sig;
		EXPECT_EQ(stats.NumChannels, c.channels) << c.sig;
		if (c.channels != 0)
		{
			EXPECT_EQ(stats.NumOrders, 3);
			EXPECT_EQ(stats.NumPatterns, 3);
			EXPECT_EQ(stats.Codec, "MOD");
		}
	}
}

// An XM header with 3 orders, 6 channels and 2 patterns of 16 and 32 rows; an S3M header with
// 4 orders (one a marker), 2 patterns and 5 enabled channels.
TEST(ModuleMusic, XMAndS3MStatistics)
{
	std::string xm = "Extended Module: " + std::string(20, 'n') + '\x1A' + std::string(20, 't');
	PutLE16(xm, 0x0104);
	PutLE32(xm, 276);
	PutLE16(xm, 3);			// orders
	PutLE16(xm, 0);			// restart
	PutLE16(xm, 6);			// channels
	PutLE16(xm, 2);			// patterns
	PutLE16(xm, 0);			// instruments
	PutLE16(xm, 1);
	PutLE16(xm, 6);
	PutLE16(xm, 125);
	std::string orders(256, '\0');
	orders[0] = 1;
	xm += orders;
	for (int rows : { 16, 32 })
	{
		PutLE32(xm, 9);
		xm += '\0';
		PutLE16(xm, uint32_t(rows));
		PutLE16(xm, 2);
		xm += Bytes({ 0x80, 0x80 });
	}
	FModuleStats stats;
	ASSERT_TRUE(MOD_ReadXMStats((const uint8_t *)xm.data(), xm.size(), stats));
	EXPECT_EQ(stats.Codec, "XM v1.04");
	EXPECT_EQ(stats.NumChannels, 6);
	EXPECT_EQ(stats.NumPatterns, 2);
	EXPECT_EQ(stats.NumOrders, 3);
	ASSERT_EQ(stats.PatternRows.Size(), 2u);
	EXPECT_EQ(stats.PatternRows[1], 32);
	EXPECT_EQ(stats.Orders[0], 1);
	// A packed pattern past the end breaks the file.
	EXPECT_FALSE(MOD_ReadXMStats((const uint8_t *)xm.data(), xm.size() - 1, stats));

	std::string s3m(0x60, '\0');
	memcpy(&s3m[44], "SCRM", 4);
	SetLE16(s3m, 0x20, 4);
	SetLE16(s3m, 0x24, 2);
	SetLE16(s3m, 0x28, 0x1320);
	for (int c = 0; c < 32; ++c) s3m[size_t(0x40 + c)] = char(c < 5 ? c : 255);
	s3m += Bytes({ 0, 254, 1, 255 });
	ASSERT_TRUE(MOD_ReadS3MStats((const uint8_t *)s3m.data(), s3m.size(), stats));
	EXPECT_EQ(stats.Codec, "S3M v3.20");
	EXPECT_EQ(stats.NumChannels, 5);
	EXPECT_EQ(stats.NumPatterns, 2);
	EXPECT_EQ(stats.NumOrders, 2);
	EXPECT_FALSE(MOD_ReadS3MStats((const uint8_t *)s3m.data(), 0x5F, stats));
}

// Each row: a header, the byte set and its value; whether the module may go to the library.
TEST(ModuleMusic, HeadersTheLibraryWouldMisreadAreRefused)
{
	std::string it = ItFile();
	it[0x32] = 6;
	it[0x33] = 125;
	std::string xm = "Extended Module: " + std::string(63, '\0');
	SetLE16(xm, 76, 6);
	SetLE16(xm, 78, 125);
	std::string s3m(0x60, '\0');
	memcpy(&s3m[44], "SCRM", 4);
	s3m[0x31] = 6;
	s3m[0x32] = 125;
	struct Case { EModLoader loader; std::string data; size_t at; bool ok; };
	const Case cases[] = {
		{ MODLOADER_IT, it, 0, true }, { MODLOADER_IT, it, 0x32, false }, { MODLOADER_IT, it, 0x33, false },
		{ MODLOADER_XM, xm, 0, true }, { MODLOADER_XM, xm, 76, false }, { MODLOADER_XM, xm, 78, false },
		{ MODLOADER_S3M, s3m, 0, true }, { MODLOADER_S3M, s3m, 0x31, false }, { MODLOADER_S3M, s3m, 0x32, false },
	};
	// A module whose patterns do not all fit in the file.
	std::string mod = Mod(2);
	EXPECT_EQ(MOD_CheckHeader(MODLOADER_NONE, (const uint8_t *)mod.data(), mod.size()), nullptr);
	EXPECT_STREQ(MOD_CheckHeader(MODLOADER_NONE, (const uint8_t *)mod.data(), 1084 + 2048 - 1), "MOD patterns past the end");
	for (const Case &c : cases)
	{
		std::string data = c.data;
		if (c.at != 0)
		{
			data[c.at] = 0;
			data[c.at + 1] = c.loader == MODLOADER_XM ? 0 : data[c.at + 1];
		}
		EXPECT_EQ(MOD_CheckHeader(c.loader, (const uint8_t *)data.data(), data.size()) == nullptr, c.ok) << c.loader << " " << c.at;
	}
}

namespace
{

// A square wave of 64 frames in 8-bit samples, signed or unsigned.
std::string Square(bool isunsigned)
{
	int bias = isunsigned ? 0x80 : 0;
	return std::string(32, char(0x60 + bias)) + std::string(32, char((0xA0 + bias) & 0xFF));
}

// A Composer 669 module: one sample, one pattern of eight rows playing it on channel 0.
std::string Module669()
{
	std::string s = "if" + std::string(108, ' ');
	s += Bytes({ 1, 1, 0 });					// samples, patterns, loop order
	std::string orders(128, '\xFF');
	orders[0] = 0;
	s += orders;
	s += std::string(128, '\x04');				// tempo of each pattern
	s += std::string(128, '\x07');				// the row each pattern ends on
	s += "square.smp" + std::string(3, '\0');
	PutLE32(s, 64);
	PutLE32(s, 0);
	PutLE32(s, 64);
	std::string pattern;
	for (int cell = 0; cell < 64 * 8; ++cell)
	{
		pattern += cell == 0 ? Bytes({ 36 << 2, 0x0F, 0xFF }) : Bytes({ 0xFF, 0, 0xFF });
	}
	return s + pattern + Square(true);
}

// A MultiTracker module: four channels, one sample, one track on channel 0 of the only pattern.
std::string ModuleMTM()
{
	std::string s = "MTM";
	s += char(0x10);
	s += std::string(20, 'm');
	PutLE16(s, 1);								// tracks
	s += Bytes({ 0, 0 });						// last pattern, last order
	PutLE16(s, 0);								// comment length
	s += Bytes({ 1, 0, 64, 4 });				// samples, flags, rows, channels
	s += std::string(32, '\x07');
	s += std::string(22, 's');
	PutLE32(s, 64);
	PutLE32(s, 0);
	PutLE32(s, 64);
	s += Bytes({ 0, 64, 0 });					// finetune, volume, 8-bit
	s += std::string(128, '\0');				// orders
	std::string track(192, '\0');
	track[0] = char(25 << 2);
	track[1] = char(1 << 4);
	s += track;
	PutLE16(s, 1);								// pattern 0, channel 0: track 1
	s += std::string(31 * 2, '\0');
	return s + Square(true);
}

// A Scream Tracker 2 module: 31 instrument slots, the first a square wave, one pattern.
std::string ModuleSTM()
{
	std::string s = std::string(20, 'n') + "!Scream!";
	s += Bytes({ 0x1A, 2, 2, 21, 0x60, 1, 64 });	// type 2, version 2.21, speed 6, 1 pattern, volume
	s += std::string(13, '\0');
	for (int i = 0; i < 31; ++i)
	{
		s += (i == 0 ? std::string("square.smp\0\0", 12) : std::string(12, '\0'));
		s += Bytes({ 0, 0 });
		PutLE16(s, i == 0 ? 2192 / 16 : 0);		// where the sample data begins, in paragraphs
		PutLE16(s, i == 0 ? 64 : 0);
		PutLE16(s, 0);
		PutLE16(s, i == 0 ? 64 : 0xFFFF);
		s += Bytes({ i == 0 ? 64 : 0, 0 });
		PutLE16(s, 8448);
		s += std::string(6, '\0');
	}
	std::string orders(128, char(99));
	orders[0] = 0;
	s += orders;
	for (int cell = 0; cell < 64 * 4; ++cell)
	{
		s += cell == 0 ? Bytes({ 0x20, 1 << 3, 0x80, 0 }) : Bytes({ 0xFF, 0x01, 0x80, 0 });
	}
	return s + Square(false);
}

}

// Formats beyond IT, XM, S3M and MOD: each is recognised, loaded and played; damaged (cut
// short before its patterns) it is refused and the reader stays where it was.
TEST(ModuleMusic, RarerFormatsPlay)
{
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	struct Case { const char *codec; std::string data; EModLoader loader; size_t cut; };
	const Case cases[] = {
		{ "669", Module669(), MODLOADER_669, 400 },
		{ "MTM", ModuleMTM(), MODLOADER_MTM, 100 },
		{ "STM", ModuleSTM(), MODLOADER_STM, 1168 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(MOD_IdentifyLoader((const uint8_t *)c.data.data(), 64, c.data.size()), c.loader) << c.codec;
		std::unique_ptr<MusInfo> song(I_RegisterSong(ReaderFor(c.data), nullptr));
		ASSERT_NE(song, nullptr) << c.codec;
		ASSERT_NE(dynamic_cast<input_mod *>(song.get()), nullptr) << c.codec;
		song->Play(false, 0);
		std::vector<float> samples;
		out.Last->Pull(samples);
		EXPECT_GT(Peak(samples), 0.01f) << c.codec;
		std::string stats = song->GetStats().GetChars();
		EXPECT_EQ(stats.rfind(std::string(c.codec) + ", Order:  0/1 Patt: 0/1", 0), 0u) << stats;

		std::string cut = c.data.substr(0, c.cut);
		MemoryArrayReader reader(cut.data(), long(cut.size()));
		EXPECT_EQ(MOD_OpenSong(reader), nullptr) << c.codec;
		EXPECT_EQ(reader.Tell(), 0) << c.codec;
	}
}

// Each row: a value of mod_interp and of mod_volramp; what the library is asked for.
TEST(ModuleMusic, SettingsMapOntoTheLibrary)
{
	struct Case { int setting, filter, ramping; };
	const Case cases[] = { { -1, 1, 0 }, { 0, 1, 0 }, { 1, 2, -1 }, { 2, 4, -1 }, { 3, 8, -1 }, { 100, 8, -1 } };
	for (const Case &c : cases)
	{
		EXPECT_EQ(MOD_InterpolationFilter(c.setting), c.filter) << c.setting;
		EXPECT_EQ(MOD_VolumeRamping(c.setting), c.ramping) << c.setting;
	}

	// Without interpolation the square wave keeps its two levels; cubic interpolation overshoots.
	ScopedStartedConsole started;
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::set<float> levels[2];
	for (int i = 0; i < 2; ++i)
	{
		RunConsole(i == 0 ? "mod_interp 0" : "mod_interp 2");
		std::unique_ptr<MusInfo> song(I_RegisterSong(ReaderFor(Mod()), nullptr));
		ASSERT_NE(song, nullptr);
		song->Play(false, 0);
		std::vector<float> samples;
		out.Last->Pull(samples);
		for (size_t f = 2 * 2000; f < 2 * 3000; f += 2) levels[i].insert(samples[f]);
	}
	RunConsole("mod_interp 2");
	EXPECT_LT(levels[0].size(), levels[1].size());
}

// With mod_dumb off a module song goes to the output's own streams, which play the module with
// its orders: a subsong starts at its order, an order past the table is refused, and only a
// looping stream outlasts the module's end.
TEST(ModuleMusic, TheOutputStreamsModulesWithTheirOrders)
{
	ScopedStartedConsole started;
	MixerSoundRenderer out(true, 48000);
	ScopedOutput scoped(&out);
	RunConsole("mod_dumb false");
	std::unique_ptr<MusInfo> song(I_RegisterSong(ReaderFor(Mod(2)), nullptr));
	RunConsole("mod_dumb true");
	ASSERT_NE(song, nullptr);
	ASSERT_EQ(dynamic_cast<input_mod *>(song.get()), nullptr);
	song->Play(false, 1);
	std::vector<float> buf(2 * 4800);
	out.Render(buf.data(), 4800);	// 100 ms
	EXPECT_GT(Peak(buf), 0.01f);
	EXPECT_FALSE(song->SetSubsong(2));
	EXPECT_TRUE(song->IsPlaying());
	// Each order lasts eight rows of 20 ms: the second order alone ends within 160 ms.
	out.Render(buf.data(), 4800);
	out.Render(buf.data(), 4800);
	EXPECT_FALSE(song->IsPlaying());

	// Straight through the stream: orders move the position, other sound files have none.
	SoundStream *stream = out.OpenStream(ReaderFor(Mod(2)), SSF_LOOP);
	ASSERT_NE(stream, nullptr);
	ASSERT_TRUE(stream->Play(true, 1.f));
	EXPECT_TRUE(stream->SetOrder(1));
	EXPECT_NEAR(stream->GetPosition(), 160u, 2u);
	EXPECT_FALSE(stream->SetOrder(2));
	EXPECT_FALSE(stream->SetOrder(-1));
	for (int i = 0; i < 10; ++i) out.Render(buf.data(), 4800);
	EXPECT_FALSE(stream->IsEnded());
	EXPECT_GT(Peak(buf), 0.01f);
	delete stream;

	std::string wave = "RIFF";
	PutLE32(wave, 36 + 400);
	wave += "WAVEfmt ";
	PutLE32(wave, 16);
	wave += Bytes({ 1, 0, 1, 0 });
	PutLE32(wave, 8000);
	PutLE32(wave, 16000);
	wave += Bytes({ 2, 0, 16, 0 });
	wave += "data";
	PutLE32(wave, 400);
	wave += std::string(400, '\x10');
	stream = out.OpenStream(ReaderFor(wave), 0);
	ASSERT_NE(stream, nullptr);
	stream->Play(false, 1.f);
	EXPECT_FALSE(stream->SetOrder(0));
	delete stream;

	// A damaged module is no module to the stream either.
	std::string bad = Mod(1);
	EXPECT_EQ(out.OpenStream(ReaderFor(bad.substr(0, 1200)), 0), nullptr);
}
