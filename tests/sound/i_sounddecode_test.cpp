// Sound file decoding: WAV, FLAC, Ogg Vorbis, Opus and MP3 files written by the test through
// libsndfile come back with their length, rate and channels; damaged data is refused; loop tags
// are read from comment headers and checked against the sound's length.

#include <gtest/gtest.h>

#include <math.h>
#include <sndfile.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/tempfile.h"

#include "files.h"
#include "i_mixer.h"
#include "i_sounddecode.h"

using namespace testsupport;

namespace
{

// A sound file of a 440 Hz tone in the format, or "" when this libsndfile cannot write it.
std::string MakeSoundFile(int format, int rate, int channels, int frames)
{
	SF_INFO info = {};
	info.samplerate = rate;
	info.channels = channels;
	info.format = format;
	if (!sf_format_check(&info))
	{
		return "";
	}
	TempFile file;
	SNDFILE *sf = sf_open(file.c_str(), SFM_WRITE, &info);
	if (sf == nullptr)
	{
		return "";
	}
	std::vector<float> data(size_t(frames) * channels);
	for (int i = 0; i < frames; ++i)
	{
		for (int c = 0; c < channels; ++c)
		{
			data[size_t(i) * channels + c] = 0.5f * sinf(float(i) * 440.f * 6.2831853f / rate);
		}
	}
	sf_writef_float(sf, data.data(), frames);
	sf_close(sf);
	return file.Contents();
}

struct Format
{
	const char *name;
	int format;
	int rate, channels, frames;
	int slack;		// frames a lossy codec may add at the end
};

const Format Formats[] = {
	{ "WAV 16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 1, 5000, 0 },
	{ "WAV float stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 2, 3000, 0 },
	{ "FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 8000, 0 },
	{ "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, 20000, 0 },
	{ "Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, 24000, 0 },
	{ "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, 22050, 2304 },
};

TEST(SoundDecode, EveryFormatDecodesWithItsLengthRateAndChannels)
{
	for (const Format &f : Formats)
	{
		std::string file = MakeSoundFile(f.format, f.rate, f.channels, f.frames);
		ASSERT_NE(file, "") << f.name << " cannot be written by this libsndfile";
		FDecodedSound decoded;
		ASSERT_TRUE(I_DecodeSoundFile(file.data(), file.size(), decoded)) << f.name;
		EXPECT_EQ(decoded.Rate, f.rate) << f.name;
		EXPECT_EQ(decoded.Channels, f.channels) << f.name;
		EXPECT_GE(decoded.Frames, f.frames) << f.name;
		EXPECT_LE(decoded.Frames, f.frames + f.slack) << f.name;
		EXPECT_EQ(decoded.Samples.size(), size_t(decoded.Frames) * f.channels) << f.name;

		// The tone's level survives (lossy codecs keep it roughly).
		double peak = 0;
		for (float s : decoded.Samples) peak = std::max(peak, double(fabsf(s)));
		EXPECT_NEAR(peak, 0.5, 0.1) << f.name;

		// Through the output: a sample of that length.
		MixerSoundRenderer out(true);
		SoundHandle h = out.LoadSound((BYTE *)file.data(), int(file.size()));
		ASSERT_TRUE(h.isValid()) << f.name;
		EXPECT_EQ(int64_t(out.GetSampleLength(h)), decoded.Frames) << f.name;
		EXPECT_EQ(out.GetMSLength(h), unsigned(decoded.Frames * 1000 / f.rate)) << f.name;
		out.UnloadSound(h);
	}
}

TEST(SoundDecode, DamagedDataIsRefused)
{
	std::string wav = MakeSoundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 1, 1000);
	std::string flac = MakeSoundFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 11025, 1, 1000);
	std::string badrate = wav;
	badrate[24] = badrate[25] = badrate[26] = badrate[27] = 0;	// a sample rate of 0
	struct Case { const char *what; std::string data; };
	const Case cases[] = {
		{ "empty", "" },
		{ "text", "this is not a sound file at all, only some words" },
		{ "a WAV cut inside its header", wav.substr(0, 30) },
		{ "a WAV with rate 0", badrate },
		{ "a FLAC cut after its signature", flac.substr(0, 10) },
		{ "noise", std::string(4000, '\x5a') },
	};
	MixerSoundRenderer out(true);
	for (const Case &c : cases)
	{
		FDecodedSound decoded;
		EXPECT_FALSE(I_DecodeSoundFile(c.data.data(), c.data.size(), decoded)) << c.what;
		std::string copy = c.data;
		EXPECT_FALSE(out.LoadSound((BYTE *)copy.data(), int(copy.size())).isValid()) << c.what;
	}
}

// Chunk lengths are checked before the decoding library sees them: a chunk that claims more than
// the file holds could keep the library reading for good. Each row is a small WAV or AIFF file: a
// real one from the library with its chunks altered or added.
TEST(SoundDecode, ChunksPastTheEndAreRefusedBeforeDecoding)
{
	auto le32 = [](uint32_t v) { std::string s; for (int i = 0; i < 4; ++i) s += char(v >> (8 * i)); return s; };
	auto be32 = [](uint32_t v) { std::string s; for (int i = 3; i >= 0; --i) s += char(v >> (8 * i)); return s; };
	std::string fmt = std::string("fmt ") + le32(16) + std::string("\x01\x00\x01\x00", 4) + le32(11025) +
		le32(22050) + std::string("\x02\x00\x10\x00", 4);
	auto wav = [&](const std::string &chunks) { return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks; };
	std::string samples = "data" + le32(8) + std::string(8, '\x10');
	std::string aiff = MakeSoundFile(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 11025, 1, 100);
	ASSERT_EQ(aiff.substr(0, 4), "FORM");
	struct Case { const char *what; std::string data; bool plays; };
	const Case cases[] = {
		{ "a plain WAV", wav(fmt + samples), true },
		{ "sample data cut off", wav(fmt + "data" + le32(1000) + std::string(10, '\x10')), true },
		{ "a list of tags", wav(fmt + "LIST" + le32(16) + "INFOINAM" + le32(4) + "tone" + samples), true },
		// 54 bytes: the list claims nearly 4 GiB.
		{ "a list far past the end", wav(fmt + "data" + le32(2) + "ab" + "LIST" + le32(0xFFFFFFF0)), false },
		{ "a list past the end", wav(fmt + samples + "LIST" + le32(40) + "INFO"), false },
		{ "a tag past its list", wav(fmt + "LIST" + le32(16) + "INFOINAM" + le32(0x7FFFFFFF) + "tone" + samples), false },
		{ "an unknown chunk past the end", wav("junk" + le32(0x80000000) + fmt + samples), false },
		{ "a list of a type of its own", wav(fmt + "LIST" + le32(16) + "abcdINAM" + le32(4) + "tone" + samples), true },
		// Each of these kept the library reading one entry for good: the entries it reads from
		// the list's type on lead back to themselves, at once or after a first entry.
		{ "a list entry of length -8 from the type", wav(fmt + "LIST" + le32(12) + "abcd" + le32(0xFFFFFFF8) + le32(0) + samples), false },
		{ "a list entry of length -9 from the type", wav(fmt + "LIST" + le32(12) + "abcd" + le32(0xFFFFFFF7) + le32(0) + samples), false },
		{ "a second list entry of length -8 from the type",
			wav(fmt + "LIST" + le32(20) + "abcd" + le32(0) + le32(8) + le32(0xFFFFFFF8) + le32(0) + samples), false },
		{ "an AIFF", aiff, true },
		{ "an AIFF chunk past the end", aiff + "APPL" + be32(0xFFFFFF00) + "abcd", false },
	};
	MixerSoundRenderer out(true);
	for (const Case &c : cases)
	{
		FDecodedSound decoded;
		std::string printed = CaptureConsole([&] {
			EXPECT_EQ(I_DecodeSoundFile(c.data.data(), c.data.size(), decoded), c.plays) << c.what;
		});
		EXPECT_EQ(printed.find("Sound file refused") == std::string::npos, c.plays) << c.what << ": " << printed;
		std::string copy = c.data;
		SoundHandle loaded = out.LoadSound((BYTE *)copy.data(), int(copy.size()));
		EXPECT_EQ(loaded.isValid(), c.plays) << c.what;
		if (loaded.isValid())
		{
			out.UnloadSound(loaded);
		}
		// Streams read through a reader are checked the same way.
		FSoundFileStream *stream = FSoundFileStream::Open(new MemoryReader(c.data.data(), long(c.data.size())));
		EXPECT_EQ(stream != nullptr, c.plays) << c.what;
		delete stream;
	}
}

TEST(SoundDecode, DecoderAndSampleDecodingGiveSixteenBitSamples)
{
	std::string ogg = MakeSoundFile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, 4000);
	MixerSoundRenderer out(true);
	MemoryReader reader(ogg.data(), long(ogg.size()));
	SoundDecoder *decoder = out.CreateDecoder(&reader);
	ASSERT_NE(decoder, nullptr);
	int rate;
	ChannelConfig chans;
	SampleType type;
	decoder->getInfo(&rate, &chans, &type);
	EXPECT_EQ(rate, 22050);
	EXPECT_EQ(chans, ChannelConfig_Mono);
	EXPECT_EQ(type, SampleType_Int16);
	TArray<char> all = decoder->readAll();
	EXPECT_EQ(all.Size(), 4000u * 2);
	delete decoder;

	// Asking for more than the sound holds leaves silence after it.
	short *samples = out.DecodeSample(10000 * 2, ogg.data(), int(ogg.size()), SoundRenderer::CODEC_Vorbis);
	ASSERT_NE(samples, nullptr);
	EXPECT_EQ(samples[9999], 0);
	int loud = 0;
	for (int i = 0; i < 4000; ++i) loud += abs(samples[i]) > 8000;
	EXPECT_GT(loud, 1000);
	free(samples);
	EXPECT_EQ(out.DecodeSample(100, "nothing", 7, SoundRenderer::CODEC_Unknown), nullptr);
	std::string stereo = MakeSoundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 2, 100);
	EXPECT_EQ(out.DecodeSample(100, stereo.data(), int(stereo.size()), SoundRenderer::CODEC_Unknown), nullptr);
}

// A FLAC file's metadata with a comment block of these "KEY=value" texts.
std::string FlacWithComments(const std::vector<std::string> &comments)
{
	std::string block;
	auto le32 = [&block](uint32_t v) { for (int i = 0; i < 4; ++i) block += char((v >> (8 * i)) & 0xff); };
	le32(4);
	block += "test";
	le32(uint32_t(comments.size()));
	for (const std::string &c : comments)
	{
		le32(uint32_t(c.size()));
		block += c;
	}
	std::string out = "fLaC";
	out += char(0x84);	// the last block, a comment block
	out += char((block.size() >> 16) & 0xff);
	out += char((block.size() >> 8) & 0xff);
	out += char(block.size() & 0xff);
	return out + block;
}

TEST(SoundDecode, LoopTagsAreReadAndCheckedAgainstTheLength)
{
	struct Case
	{
		std::vector<std::string> tags;
		bool loops;
		int64_t start, end;
		const char *printed;
	};
	const int64_t frames = 441000;	// ten seconds at 44.1 kHz
	const Case cases[] = {
		{ { "LOOP_START=44100", "LOOP_END=0:02.5" }, true, 44100, 110250, "" },
		{ { "loop_end=1000" }, true, 0, 1000, "" },
		{ { "LOOP_START=200" }, true, 200, frames, "" },
		{ { "TITLE=x", "LOOP_START=1.5" }, false, 0, 0, "Invalid LOOP_START tag: '1.5'" },
		{ { "LOOP_END=1:02:03:04" }, false, 0, 0, "Invalid LOOP_END tag: '1:02:03:04'" },
		{ { "LOOP_START=100", "LOOP_END=500000" }, false, 0, 0, "do not fit" },
		{ { "LOOP_START=500", "LOOP_END=400" }, false, 0, 0, "do not fit" },
		{ { "LOOP_START=441000" }, false, 0, 0, "do not fit" },
	};
	for (const Case &c : cases)
	{
		std::string data = FlacWithComments(c.tags);
		int64_t start = -1, end = -1;
		bool loops = false;
		std::string printed = CaptureConsole([&] {
			FLoopTags tags;
			I_ReadLoopTags((const BYTE *)data.data(), data.size(), tags);
			loops = I_ResolveLoopTags(tags, 44100, frames, start, end);
		});
		EXPECT_EQ(loops, c.loops) << c.tags[0];
		if (c.loops)
		{
			EXPECT_EQ(start, c.start) << c.tags[0];
			EXPECT_EQ(end, c.end) << c.tags[0];
		}
		EXPECT_NE(printed.find(c.printed), std::string::npos) << c.tags[0] << " printed " << printed;
	}

	FLoopTags bidi;
	std::string data = FlacWithComments({ "LOOP_BIDI=Yes" });
	I_ReadLoopTags((const BYTE *)data.data(), data.size(), bidi);
	EXPECT_TRUE(bidi.Bidi);

	// Lengths that run past the block end the reading without a read outside it.
	std::string bad = FlacWithComments({ "LOOP_START=5" });
	bad[8 + 12] = char(0x7f);	// the first comment's length, past the end of the block
	FLoopTags tags;
	I_ReadLoopTags((const BYTE *)bad.data(), bad.size(), tags);
	EXPECT_FALSE(tags.HasStart);
	I_ReadLoopTags((const BYTE *)bad.data(), 12, tags);
	EXPECT_FALSE(tags.HasStart);
}

TEST(SoundDecode, FileStreamsPlayThroughTheMusicGroup)
{
	std::string wav = MakeSoundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 4800);
	MixerSoundRenderer out(true, 48000);
	SoundStream *stream = out.OpenStream(new MemoryReader(wav.data(), long(wav.size())), 0);
	ASSERT_NE(stream, nullptr);
	ASSERT_TRUE(stream->Play(false, 1.f));
	std::vector<float> buf(2 * 2400);
	out.Render(buf.data(), 2400);
	EXPECT_NEAR(stream->GetPosition(), 50u, 50u);
	double peak = 0;
	for (float s : buf) peak = std::max(peak, double(fabsf(s)));
	EXPECT_NEAR(peak, 0.5, 0.01);
	EXPECT_FALSE(stream->IsEnded());
	std::vector<float> more(2 * 4800);
	out.Render(more.data(), 4800);
	EXPECT_TRUE(stream->IsEnded());
	// Played again after its end (a song asked for once more), it starts from its beginning.
	ASSERT_TRUE(stream->Play(false, 1.f));
	out.Render(buf.data(), 2400);
	peak = 0;
	for (float s : buf) peak = std::max(peak, double(fabsf(s)));
	EXPECT_NEAR(peak, 0.5, 0.01);
	EXPECT_NEAR(stream->GetPosition(), 50u, 50u);
	EXPECT_FALSE(stream->IsEnded());
	delete stream;

	// A looping stream starts again at its end.
	stream = out.OpenStream(new MemoryReader(wav.data(), long(wav.size())), SSF_LOOP);
	ASSERT_NE(stream, nullptr);
	stream->Play(true, 1.f);
	out.Render(more.data(), 4800);
	out.Render(more.data(), 2400);
	EXPECT_FALSE(stream->IsEnded());
	// Its position is inside the file: half way through the second time round.
	EXPECT_NEAR(stream->GetPosition(), 50u, 2u);
	EXPECT_TRUE(stream->SetPosition(50));
	delete stream;

	EXPECT_EQ(out.OpenStream(new MemoryReader("garbage", 7), 0), nullptr);
}

}

namespace
{

// A FLAC file written by libsndfile with a comment block of these texts put after its stream
// information.
std::string FlacFileWithTags(const std::vector<std::string> &tags, int frames)
{
	std::string file = MakeSoundFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1, frames);
	std::string comments = FlacWithComments(tags).substr(4);
	bool streaminfoLast = (file[4] & 0x80) != 0;
	file[4] = char(file[4] & 0x7f);
	if (!streaminfoLast)
	{
		comments[0] = char(comments[0] & 0x7f);
	}
	return file.substr(0, 8 + 34) + comments + file.substr(8 + 34);
}

TEST(SoundDecode, LoopTagsOfAFileSetItsLoop)
{
	// Each row: the tags, whether the sound is started looping, and where it is 250 frames later.
	struct Case { std::vector<std::string> tags; bool loop; unsigned position; };
	const Case cases[] = {
		{ { "LOOP_START=100", "LOOP_END=200" }, true, 150 },
		{ { "LOOP_START=100", "LOOP_END=200", "LOOP_BIDI=on" }, true, 148 },
		{ { "LOOP_START=100", "LOOP_END=2000" }, true, 250 },	// past the end: the whole sound loops
		// Played once, a back-and-forth sound runs straight through, past its loop.
		{ { "LOOP_START=100", "LOOP_END=200", "LOOP_BIDI=on" }, false, 250 },
	};
	for (const Case &c : cases)
	{
		std::string file = FlacFileWithTags(c.tags, 1000);
		MixerSoundRenderer out(true, 48000);
		SoundRenderer *saved = GSnd;
		GSnd = &out;
		SoundHandle h = out.LoadSound((BYTE *)file.data(), int(file.size()));
		ASSERT_TRUE(h.isValid()) << c.tags.size();
		EXPECT_EQ(out.GetSampleLength(h), 1000u);
		FSoundChan record = {};
		record.ChanFlags = CHAN_EVICTED;
		out.StartSound(h, 1, 128, c.loop ? SSTART_LOOP : 0, &record);
		std::vector<float> buf(2 * 250);
		out.Render(buf.data(), 250);
		EXPECT_EQ(out.GetPosition(&record), c.position) << c.tags.size() << " " << c.tags.back() << " " << c.loop;
		if (!c.loop)
		{
			// It goes on to the sound's last frame and ends there.
			buf.resize(2 * 760);
			out.Render(buf.data(), 740);
			EXPECT_EQ(out.GetPosition(&record), 990u);
			EXPECT_NE(buf[2 * 735], 0.f);
			out.Render(buf.data(), 20);
			out.UpdateSounds();
			EXPECT_EQ(record.OutputChannel, nullptr);
		}
		out.StopChannel(&record);
		out.UnloadSound(h);
		GSnd = saved;
	}
}

}
