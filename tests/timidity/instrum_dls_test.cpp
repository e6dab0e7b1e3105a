// The DLS reader: the chunk tree, the wave pool and instruments of a collection, instruments
// built from it, and damaged collections read without overrunning anything.
#include <gtest/gtest.h>

#include <stdio.h>

#include "timidity.h"
#include "support/samplesynth.h"
#include "support/consolecapture.h"

using namespace testsupport;
using namespace Timidity;

TEST(DLSReader, ReadsACollection)
{
	std::string bytes = BuildDLS(3, 17, false);
	DLS_Data *dls = LoadDLSMemory(bytes.data(), bytes.size());
	ASSERT_NE(dls, nullptr);
	EXPECT_EQ(DLS_InstrumentCount(dls), 1);
	EXPECT_EQ(DLS_WaveCount(dls), 1);
	Renderer r(44100, "");
	r.Reset();
	// Bank 3 program 17; bank 0 falls back to any bank with that program; drums do not match.
	for (int bank : { 3, 0 })
	{
		Instrument *ip = load_instrument_dls_from(dls, &r, 0, bank, 17);
		ASSERT_NE(ip, nullptr) << bank;
		ASSERT_EQ(ip->samples, 1);
		Sample *sp = ip->sample;
		EXPECT_EQ(sp->type, INST_DLS);
		EXPECT_EQ(sp->data_length, 512 << FRACTION_BITS);
		EXPECT_EQ(sp->loop_start, 0);
		EXPECT_EQ(sp->loop_end, 512 << FRACTION_BITS);
		EXPECT_EQ(sp->modes & (PATCH_LOOPEN | PATCH_SUSTAIN), PATCH_LOOPEN | PATCH_SUSTAIN);
		EXPECT_EQ(sp->sample_rate, 32000);
		EXPECT_FLOAT_EQ(sp->root_freq, note_to_freq(60));
		EXPECT_EQ(sp->envelope.sf2_times[5], -1200);
		EXPECT_NEAR(sp->data[16], 0.8f, 1e-3);
		delete ip;
	}
	EXPECT_EQ(load_instrument_dls_from(dls, &r, 1, 3, 17), nullptr);
	EXPECT_EQ(load_instrument_dls_from(dls, &r, 0, 4, 17), nullptr);
	EXPECT_EQ(load_instrument_dls_from(dls, &r, 0, 3, 18), nullptr);
	// The renderer's own collection is empty: fill_bank's first source never answers.
	EXPECT_EQ(load_instrument_dls(&r, 0, 3, 17), nullptr);
	FreeDLS(dls);

	std::string drums = BuildDLS(0, 35, true);
	dls = LoadDLSMemory(drums.data(), drums.size());
	Instrument *ip = load_instrument_dls_from(dls, &r, 1, 0, 35);
	EXPECT_NE(ip, nullptr);
	delete ip;
	FreeDLS(dls);
}

// Regions may share a wave, and each converts a copy of it: one instrument converts a bounded
// amount, so that a small collection of many regions over one long wave cannot take gigabytes.
// The regions past the bound are left out, with one message.
TEST(DLSReader, SharedWavesConvertABoundedAmount)
{
	const int regions = 40;
	std::string bytes = BuildDLS(0, 0, false, 64000, 32000, 60, true, regions);
	DLS_Data *dls = LoadDLSMemory(bytes.data(), bytes.size());
	ASSERT_NE(dls, nullptr);
	Renderer r(44100, "");
	Instrument *ip = nullptr;
	std::string printed = CaptureConsole([&] { ip = load_instrument_dls_from(dls, &r, 0, 0, 0); });
	EXPECT_EQ(printed, "DLS instrument sine: its regions convert too much sample data; some of them are left out.\n");
	ASSERT_NE(ip, nullptr);
	EXPECT_GT(ip->samples, 1);
	EXPECT_LT(ip->samples, regions);
	EXPECT_EQ(ip->sample[ip->samples - 1].data_length, 512000 << FRACTION_BITS);
	delete ip;
	FreeDLS(dls);
}

TEST(DLSReader, ReadsFromAFileStream)
{
	SampleSynthSetup setup;
	std::string bytes = BuildDLS();
	std::string path = setup.Add("set.dls", bytes);
	FILE *f = fopen(path.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	DLS_Data *dls = LoadDLS(f);
	fclose(f);
	ASSERT_NE(dls, nullptr);
	EXPECT_EQ(DLS_InstrumentCount(dls), 1);
	FreeDLS(dls);
	EXPECT_EQ(LoadDLS(nullptr), nullptr);
	f = fopen(path.c_str(), "rb");
	dls = Timidity_LoadDLS(f);
	fclose(f);
	EXPECT_EQ(DLS_WaveCount(dls), 1);
	Timidity_FreeDLS(dls);
}

TEST(DLSReader, DamagedCollections)
{
	// Not a DLS collection.
	std::string sf = BuildSF2(SineFont());
	EXPECT_EQ(LoadDLSMemory(sf.data(), sf.size()), nullptr);
	EXPECT_EQ(LoadDLSMemory("RIFF", 4), nullptr);
	Renderer r(44100, "");
	r.Reset();
	// Cut short anywhere, or with any four bytes broken: read without overrunning, and any
	// instrument built stays within its data.
	std::string whole = BuildDLS();
	for (size_t len = 12; len <= whole.size(); len += 5)
	{
		DLS_Data *dls = LoadDLSMemory(whole.data(), len);
		delete load_instrument_dls_from(dls, &r, 0, 0, 0);
		FreeDLS(dls);
	}
	for (size_t at = 4; at + 4 <= whole.size(); at += 2)
	{
		std::string bad = whole;
		for (int i = 0; i < 4; ++i) bad[at + i] = char(0xFF);
		DLS_Data *dls = LoadDLSMemory(bad.data(), bad.size());
		Instrument *ip = load_instrument_dls_from(dls, &r, 0, 0, 0);
		if (ip != nullptr)
		{
			for (int i = 0; i < ip->samples; ++i)
			{
				EXPECT_LE(ip->sample[i].loop_end, ip->sample[i].data_length);
				EXPECT_LE(ip->sample[i].loop_start, ip->sample[i].loop_end);
			}
		}
		delete ip;
		FreeDLS(dls);
	}
}
