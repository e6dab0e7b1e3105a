// SoundFont 2 banks: damaged files refused with their messages, zone ranges, the combination of
// preset and instrument generators, drum kits as per-key entries, 24-bit data, regions built from
// the generators, and notes played from a font.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>

#include "timidity.h"
#include "sf2.h"
#include "files.h"
#include "support/samplesynth.h"
#include "support/consolecapture.h"
#include "support/memorylimit.h"
#include "support/wadbuilder.h"

using namespace testsupport;
using namespace Timidity;

namespace
{

struct FontReader : SampleSynthSetup
{
	Renderer r{ 44100, "" };
	std::string path;

	// Reads the bytes as a font file; null when refused. The console text goes to printed.
	SFFile *Read(const std::string &bytes, std::string *printed = nullptr)
	{
		path = Add("font.sf2", bytes);
		SFFile *sf = nullptr;
		std::string text = CaptureConsole([&] {
			FileReader f;
			EXPECT_TRUE(f.Open(path.c_str()));
			// Caught here, inside the capture, so that the failure is reported.
			try
			{
				sf = ReadSF2(path.c_str(), &f);
			}
			catch (const std::bad_alloc &)
			{
				ADD_FAILURE() << "out of memory reading the font";
			}
		});
		if (printed != nullptr) *printed = text;
		return sf;
	}
};

}

TEST(SoundFont, DamagedFilesAreRefused)
{
	FontReader fr;
	std::string printed;
	SF2File f = SineFont();
	f.major = 1;
	EXPECT_EQ(fr.Read(BuildSF2(f), &printed), nullptr);
	EXPECT_EQ(printed, fr.path + " is not a SoundFont version 2 file.\n");
	f = SineFont();
	f.ifil = false;
	EXPECT_EQ(fr.Read(BuildSF2(f), &printed), nullptr);
	EXPECT_EQ(printed, fr.path + " is corrupted.\n");
	f = SineFont();
	f.terminal_preset_only = true;
	EXPECT_EQ(fr.Read(BuildSF2(f), &printed), nullptr);
	EXPECT_EQ(printed, fr.path + " is corrupted.\n");
	// Not a SoundFont at all: refused silently.
	EXPECT_EQ(fr.Read(std::string("RIFF\x04\0\0\0WAVE", 12), &printed), nullptr);
	EXPECT_EQ(printed, "");
	EXPECT_EQ(fr.Read("RIFF\x04", &printed), nullptr);
	EXPECT_EQ(printed, "");
	EXPECT_EQ(fr.Read("", &printed), nullptr);
	EXPECT_EQ(Fonts, nullptr);

	// Cut short anywhere, or with any single size field broken: refused with one message, never
	// a crash.
	std::string whole = BuildSF2(SineFont());
	for (size_t len = 12; len < whole.size(); len += 7)
	{
		SFFile *sf = fr.Read(whole.substr(0, len), &printed);
		EXPECT_EQ(sf, nullptr) << len;
		delete sf;
		EXPECT_FALSE(printed.empty()) << len;
	}
	for (size_t at = 16; at + 4 <= whole.size(); at += 4)
	{
		std::string bad = whole;
		bad[at] ^= 0x55;
		bad[at + 1] ^= 0x11;
		delete fr.Read(bad);
	}
	EXPECT_EQ(Fonts, nullptr);
	SFFile *good = fr.Read(whole);
	ASSERT_NE(good, nullptr);
	EXPECT_EQ(Fonts, good);
	delete good;
	EXPECT_EQ(Fonts, nullptr);
}

// A table chunk that claims more bytes than the file holds is a file cut short: refused before
// anything is sized by the claim, even when every list around it claims room for it.
TEST(SoundFont, ChunksPastTheEndOfTheFileAreRefused)
{
	FontReader fr;
	const std::string whole = BuildSF2(SineFont());
	const size_t pdta = whole.find("pdta");
	ASSERT_NE(pdta, std::string::npos);
	const size_t info = whole.find("INFO");
	for (const char *id : { "phdr", "inst", "shdr" })
	{
		std::string bad = whole;
		const uint32_t riff = 0xFFFFFFF0u;
		PutLE32(bad, 4, riff);
		// The pdta list takes all that the form has left after the INFO list.
		PutLE32(bad, pdta - 4, riff - 4 - (GetLE32(bad, info - 4) + 8) - 8);
		size_t at = bad.find(id, pdta);
		ASSERT_NE(at, std::string::npos) << id;
		const uint32_t record = id[0] == 'p' ? 38 : id[0] == 'i' ? 22 : 46;
		PutLE32(bad, at + 4, 0xF0000000u / record * record);
		std::string printed;
		WithAddressSpaceLimit(size_t(256) << 20, [&] { EXPECT_EQ(fr.Read(bad, &printed), nullptr) << id; });
		EXPECT_EQ(printed, "Error reading " + fr.path + ": Unexpected end of file\n") << id;
	}
	EXPECT_EQ(Fonts, nullptr);
}

// Zone counts multiply (preset zones, keys, instrument zones): a drum kit or a preset whose
// many zones all point at an instrument of many zones is worked through only so far, with a
// message, and what was found by then plays; the font is read in bounded time.
TEST(SoundFont, ZoneProductsAreBounded)
{
	FontReader fr;
	SF2File f;
	SF2SampleData sd;
	sd.wave = SineWave(32, 4);
	f.samples.push_back(sd);
	SF2Instrument in;
	in.zones.resize(20000);	// no generators: no sample, never a region
	SF2Zone hit;
	hit.gens = { KeyRange(100, 100), SF2Gen{ 53, 0 } };
	in.zones.push_back(hit);
	f.instruments.push_back(in);
	SF2Preset kit;
	kit.bank = 128;
	kit.program = 1;
	kit.zones.assign(20000, SF2Zone{ { SF2Gen{ 41, 0 } } });
	SF2Preset melodic = kit;
	melodic.bank = 0;
	f.presets = { kit, melodic };

	std::string printed;
	std::unique_ptr<SFFile> sf(fr.Read(BuildSF2(f), &printed));
	ASSERT_NE(sf, nullptr);
	EXPECT_EQ(printed, fr.path + ": its drum kits are too large; the rest of them is ignored.\n");
	ASSERT_GT(sf->Percussion.Size(), 0u);
	EXPECT_LT(sf->Percussion.Size(), 20000u);
	std::unique_ptr<Instrument> drum(sf->LoadInstrument(&fr.r, 1, 1, 100));
	ASSERT_NE(drum, nullptr);
	EXPECT_EQ(unsigned(drum->samples), sf->Percussion.Size());

	std::unique_ptr<Instrument> ip;
	printed = CaptureConsole([&] { ip.reset(sf->LoadInstrument(&fr.r, 0, 0, 1)); });
	EXPECT_EQ(printed, fr.path + ": preset preset has too many zones; the rest of them is ignored.\n");
	ASSERT_NE(ip, nullptr);
	EXPECT_GT(ip->samples, 0);
	EXPECT_LT(ip->samples, 20000);
	EXPECT_EQ(ip->sample[ip->samples - 1].low_freq, note_to_freq(100));
}

TEST(SoundFont, ZonesAndGenerators)
{
	FontReader fr;
	// Instrument: attack 7000, delay -12000; preset: key range 60..40 (reversed), start offset
	// (ignored at preset level), delay -32768 (stays), attack +5000 (clamped to 8000), pan 100.
	SF2File f = SineFont(0, 7, { SF2Gen{ 34, 7000 }, SF2Gen{ 33, -12000 }, SF2Gen{ 17, 50 } },
		{ KeyRange(60, 40), SF2Gen{ 0, 100 }, SF2Gen{ 33, -32768 }, SF2Gen{ 34, 5000 }, SF2Gen{ 17, 100 }, SF2Gen{ 48, 30 } });
	std::unique_ptr<SFFile> sf(fr.Read(BuildSF2(f)));
	ASSERT_NE(sf, nullptr);
	std::unique_ptr<Instrument> ip(sf->LoadInstrument(&fr.r, 0, 0, 7));
	ASSERT_NE(ip, nullptr);
	ASSERT_EQ(ip->samples, 1);
	Sample *sp = ip->sample;
	EXPECT_EQ(sp->type, INST_SF2);
	EXPECT_EQ(sp->low_freq, note_to_freq(40));
	EXPECT_EQ(sp->high_freq, note_to_freq(60));
	EXPECT_EQ(sp->data, sf->Samples[0].InMemoryData);
	EXPECT_EQ(sp->envelope.sf2_times[0], -32768);
	EXPECT_EQ(sp->envelope.sf2_times[1], 8000);
	EXPECT_EQ(sp->panning, 150);
	EXPECT_EQ(sp->initial_attenuation, 30.f);
	EXPECT_EQ(sp->data_length, 512 << FRACTION_BITS);
	EXPECT_EQ(sp->loop_end, 512 << FRACTION_BITS);
	EXPECT_EQ(sp->modes, PATCH_LOOPEN | PATCH_SUSTAIN | PATCH_NO_SRELEASE);
	EXPECT_EQ(sp->scale_factor, 1024);
	EXPECT_EQ(sp->scale_note, 60);
	EXPECT_EQ(sp->sample_rate, 32000);
	// Other programs and banks are not there.
	EXPECT_EQ(sf->LoadInstrument(&fr.r, 0, 0, 8), nullptr);
	EXPECT_EQ(sf->LoadInstrument(&fr.r, 0, 1, 7), nullptr);
	EXPECT_EQ(sf->LoadInstrument(&fr.r, 1, 0, 7), nullptr);

	// Sample modes, fixed keys, tuning, root key and exclusive class.
	struct Case { int16_t mode; uint16_t modes; };
	for (Case c : { Case{ 0, PATCH_SUSTAIN }, Case{ 1, PATCH_LOOPEN | PATCH_SUSTAIN | PATCH_NO_SRELEASE }, Case{ 3, PATCH_LOOPEN | PATCH_SUSTAIN }, Case{ 2, PATCH_SUSTAIN } })
	{
		SF2File g = SineFont(0, 0, { SF2Gen{ 46, 40 }, SF2Gen{ 51, -2 }, SF2Gen{ 52, 30 }, SF2Gen{ 58, 72 }, SF2Gen{ 57, 3 } });
		g.instruments[0].zones[0].gens[5].amount = c.mode;	// the sampleModes the builder adds
		std::unique_ptr<SFFile> sg(fr.Read(BuildSF2(g)));
		ASSERT_NE(sg, nullptr);
		std::unique_ptr<Instrument> ig(sg->LoadInstrument(&fr.r, 0, 0, 0));
		ASSERT_NE(ig, nullptr);
		EXPECT_EQ(ig->sample->modes, c.modes) << c.mode;
		EXPECT_EQ(ig->sample->scale_factor, 0);
		EXPECT_EQ(ig->sample->scale_note, 40);
		EXPECT_EQ(ig->sample->tune, -170);
		EXPECT_EQ(ig->sample->root_freq, note_to_freq(72));
		EXPECT_EQ(ig->sample->key_group, 3);
	}
}

// Sample headers may share the sample data; what they load together stays within a bound set by
// the data's size, so that a small file cannot make a font take gigabytes. Samples past the bound
// stay without data (with one message); the regions that have data play.
TEST(SoundFont, OverlappingSamplesLoadABoundedAmount)
{
	FontReader fr;
	const int count = 20;
	SF2File f;
	SF2SampleData big;
	big.wave.assign(MAX_SAMPLE_FRAMES - 46, 1000);
	f.samples.push_back(big);
	SF2SampleData tiny;
	tiny.wave.assign(1, 0);
	f.samples.resize(count, tiny);
	SF2Instrument in;
	for (int i = 0; i < count; ++i)
	{
		in.zones.push_back(SF2Zone{ { SF2Gen{ 53, int16_t(i) } } });
	}
	f.instruments.push_back(in);
	SF2Preset p;
	p.zones.push_back(SF2Zone{ { SF2Gen{ 41, 0 } } });
	f.presets.push_back(p);
	std::string bytes = BuildSF2(f);
	// Every header covers the big sample.
	const size_t shdr = bytes.find("shdr") + 8;
	for (int i = 1; i < count; ++i)
	{
		PutLE32(bytes, shdr + 46 * i + 20, 0);
		PutLE32(bytes, shdr + 46 * i + 24, uint32_t(big.wave.size()));
	}
	std::unique_ptr<SFFile> sf(fr.Read(bytes));
	ASSERT_NE(sf, nullptr);
	std::unique_ptr<Instrument> ip;
	std::string printed = CaptureConsole([&] { ip.reset(sf->LoadInstrument(&fr.r, 0, 0, 0)); });
	EXPECT_EQ(printed, fr.path + ": its samples overlap too much; some of them are not loaded.\n");
	ASSERT_NE(ip, nullptr);
	EXPECT_GT(ip->samples, 1);
	EXPECT_LT(ip->samples, count);
	uint64_t loaded = 0;
	for (int i = 0; i < sf->NumSamples; ++i)
	{
		if (sf->Samples[i].InMemoryData != nullptr) loaded += sf->Samples[i].End - sf->Samples[i].Start;
	}
	EXPECT_LE(loaded, 2 * uint64_t(sf->SizeSampleData) + MAX_SAMPLE_FRAMES);
	EXPECT_EQ(ip->sample[0].data[5], 1000 / 32768.f);
}

// Key ranges that end above 127 cover every key up to the top: the region's highest frequency is
// that of key 127, not of the key the byte would wrap to.
TEST(SoundFont, KeyRangesAboveTheTopCoverIt)
{
	FontReader fr;
	SF2File f = SineFont(0, 0, { KeyRange(10, 220) }, { KeyRange(0, 200) });
	std::unique_ptr<SFFile> sf(fr.Read(BuildSF2(f)));
	ASSERT_NE(sf, nullptr);
	std::unique_ptr<Instrument> ip(sf->LoadInstrument(&fr.r, 0, 0, 0));
	ASSERT_NE(ip, nullptr);
	EXPECT_EQ(ip->sample->low_freq, note_to_freq(10));
	EXPECT_EQ(ip->sample->high_freq, note_to_freq(127));
}

// Loop points moved outside the sample by generators are clamped into the region.
TEST(SoundFont, LoopPointsAreClamped)
{
	FontReader fr;
	SF2File f = SineFont(0, 0, { SF2Gen{ 3, 1000 }, SF2Gen{ 2, -3000 }, SF2Gen{ 0, 16 }, SF2Gen{ 1, -16 } });
	std::unique_ptr<SFFile> sf(fr.Read(BuildSF2(f)));
	ASSERT_NE(sf, nullptr);
	std::unique_ptr<Instrument> ip(sf->LoadInstrument(&fr.r, 0, 0, 0));
	ASSERT_NE(ip, nullptr);
	Sample *sp = ip->sample;
	EXPECT_EQ(sp->data_length, (512 - 32) << FRACTION_BITS);
	EXPECT_EQ(sp->loop_start, 0);
	EXPECT_EQ(sp->loop_end, sp->data_length);
	EXPECT_EQ(sp->data, sf->Samples[0].InMemoryData + 16);
	// A start offset past the end leaves nothing to play; the renderer skips such a region.
	SF2File g = SineFont(0, 0, { SF2Gen{ 4, 2 } });
	std::unique_ptr<SFFile> sg(fr.Read(BuildSF2(g)));
	ASSERT_NE(sg, nullptr);
	std::unique_ptr<Instrument> ig(sg->LoadInstrument(&fr.r, 0, 0, 0));
	ASSERT_NE(ig, nullptr);
	EXPECT_EQ(ig->sample->data_length, 0);
	EXPECT_EQ(ig->sample->loop_start, 0);
}

TEST(SoundFont, DrumKitsBecomePerKeyEntries)
{
	FontReader fr;
	SF2File f;
	SF2SampleData sd;
	sd.wave = SineWave(32, 20);
	f.samples.push_back(sd);
	SF2Instrument in;
	for (int key = 30; key <= 40; ++key)
	{
		SF2Zone z;
		z.gens = { KeyRange(key, key), SF2Gen{ 53, 0 } };
		in.zones.push_back(z);
	}
	f.instruments.push_back(in);
	SF2Preset kit;
	kit.bank = 128;
	kit.program = 5;
	SF2Zone pz;
	pz.gens = { KeyRange(35, 81), VelRange(10, 100), SF2Gen{ 41, 0 } };
	kit.zones.push_back(pz);
	f.presets.push_back(kit);
	std::unique_ptr<SFFile> sf(fr.Read(BuildSF2(f)));
	ASSERT_NE(sf, nullptr);
	ASSERT_EQ(sf->Percussion.Size(), 6u);	// keys 35 to 40
	EXPECT_EQ(sf->Percussion[0].Key, 35);
	EXPECT_EQ(sf->Percussion[0].DrumSet, 5);
	EXPECT_EQ(sf->Percussion[0].VelRange.Lo, 10);
	EXPECT_EQ(sf->Percussion[0].VelRange.Hi, 100);
	std::unique_ptr<Instrument> ip(sf->LoadInstrument(&fr.r, 1, 5, 38));
	ASSERT_NE(ip, nullptr);
	EXPECT_EQ(ip->sample->low_freq, note_to_freq(38));
	EXPECT_EQ(ip->sample->high_freq, note_to_freq(38));
	EXPECT_EQ(ip->sample->low_vel, 10);
	EXPECT_EQ(sf->LoadInstrument(&fr.r, 1, 5, 41), nullptr);
	EXPECT_EQ(sf->LoadInstrument(&fr.r, 1, 0, 38), nullptr);
	// The kit stays a preset of bank 128 as well.
	std::unique_ptr<Instrument> preset(sf->LoadInstrument(&fr.r, 0, 128, 5));
	EXPECT_NE(preset, nullptr);
}

TEST(SoundFont, LowBytesMakeTwentyFourBitData)
{
	FontReader fr;
	SF2File f = SineFont();
	f.minor = 4;
	size_t words = 512 + 46;
	f.sm24.assign(words, '\x80');
	std::unique_ptr<SFFile> sf(fr.Read(BuildSF2(f)));
	ASSERT_NE(sf, nullptr);
	EXPECT_NE(sf->SampleDataLSBOffset, 0);
	std::unique_ptr<Instrument> ip(sf->LoadInstrument(&fr.r, 0, 0, 0));
	ASSERT_NE(ip, nullptr);
	int16_t v = SineWave(64, 8)[3];
	EXPECT_FLOAT_EQ(ip->sample->data[3], (v * 256 + 0x80) / 8388608.f);

	// A low-byte block of another size is ignored: the font plays at 16 bits.
	f.sm24.assign(words - 3, '\x80');
	sf.reset(fr.Read(BuildSF2(f)));
	ASSERT_NE(sf, nullptr);
	EXPECT_EQ(sf->SampleDataLSBOffset, 0);
	ip.reset(sf->LoadInstrument(&fr.r, 0, 0, 0));
	EXPECT_FLOAT_EQ(ip->sample->data[3], v / 32768.f);
	// Before version 2.04 the block is not read at all.
	f.minor = 1;
	f.sm24.assign(words, '\x80');
	sf.reset(fr.Read(BuildSF2(f)));
	EXPECT_EQ(sf->SampleDataLSBOffset, 0);
}

TEST(SoundFont, NotesFromAFont)
{
	SampleSynthSetup setup;
	// Two instrument zones over the same sample, both for every key: both sound.
	SF2File f = SineFont(0, 0, {}, {});
	f.instruments[0].zones.push_back(f.instruments[0].zones[0]);
	std::string path = setup.Add("sine.sf2", BuildSF2(f));
	ASSERT_EQ(setup.Configure("soundfont " + path + "\n"), 0);
	Renderer r(44100, "");
	r.Reset();
	r.MarkInstrument(0, 0, 0);
	ASSERT_EQ(r.load_missing_instruments(), 0);
	ASSERT_EQ(tonebank[0]->instrument[0]->samples, 2);
	r.HandleEvent(0x90, 72, 127);
	EXPECT_EQ(r.voice[0].status & VOICE_RUNNING, VOICE_RUNNING);
	EXPECT_EQ(r.voice[1].status & VOICE_RUNNING, VOICE_RUNNING);
	std::vector<float> out = RenderFrames(r, 22050);
	// The recorded key 60 plays the data at its rate; key 72 an octave up.
	EXPECT_NEAR(MeasurePeriod(out, 1000, 22050), 64 * 44100 / 32000.0 / 2, 0.05);

	// Velocity follows 400 log10 of the ratio in centibels.
	auto peak = [&](int vel) {
		r.Reset();
		r.HandleEvent(0x90, 60, vel);
		std::vector<float> o = RenderFrames(r, 8820);
		return PeakOf(o, 4410, 8820, 0);
	};
	float full = peak(127);
	for (int vel : { 100, 64, 30 })
	{
		EXPECT_NEAR(peak(vel) / full, pow(vel / 127.0, 400 / 531.509), 0.01) << vel;
	}
}

// Notes of the same exclusive class cut each other off once released.
TEST(SoundFont, ExclusiveClassesKillReleasedNotes)
{
	SampleSynthSetup setup;
	std::string path = setup.Add("hat.sf2", BuildSF2(SineFont(0, 0, { SF2Gen{ 57, 1 } })));
	ASSERT_EQ(setup.Configure("soundfont " + path + "\n"), 0);
	Renderer r(44100, "");
	r.Reset();
	r.MarkInstrument(0, 0, 0);
	ASSERT_EQ(r.load_missing_instruments(), 0);
	r.HandleEvent(0x90, 60, 100);
	r.HandleEvent(0x90, 62, 100);
	// Both held: both sound.
	EXPECT_FALSE(r.voice[0].status & VOICE_STOPPING);
	r.HandleEvent(0x80, 60, 0);
	r.HandleEvent(0x90, 64, 100);
	EXPECT_TRUE(r.voice[0].status & VOICE_STOPPING);
	EXPECT_FALSE(r.voice[1].status & VOICE_STOPPING);
}

// Sustain level and initial attenuation are attenuations: a damaged font that gives them negative
// values plays at full level at most, rather than amplified without bound (to infinity, which
// turns the whole mix into noise).
TEST(SoundFont, NegativeAttenuationsPlayAtFullLevel)
{
	auto peakWith = [](std::vector<SF2Gen> igens) {
		SampleSynthSetup setup;
		std::string path = setup.Add("levels.sf2", BuildSF2(SineFont(0, 0, igens)));
		EXPECT_EQ(setup.Configure("soundfont " + path + "\n"), 0);
		Renderer r(44100, "");
		r.Reset();
		r.MarkInstrument(0, 0, 0);
		EXPECT_EQ(r.load_missing_instruments(), 0);
		r.HandleEvent(0x90, 60, 127);
		std::vector<float> out = RenderFrames(r, 8820);
		return PeakOf(out, 4410, 8820);
	};
	const float full = peakWith({});
	ASSERT_GT(full, 0.05f);
	// Each row: a generator (37 sustainVolEnv, 48 initialAttenuation) and its negative amount.
	const SF2Gen cases[] = { { 37, -1000 }, { 37, -32768 }, { 48, -100 }, { 48, -32768 } };
	for (const SF2Gen &c : cases)
	{
		float peak = peakWith({ c });
		EXPECT_TRUE(std::isfinite(peak)) << c.oper << " " << c.amount;
		EXPECT_NEAR(peak, full, full * 1e-3) << c.oper << " " << c.amount;
	}
}
