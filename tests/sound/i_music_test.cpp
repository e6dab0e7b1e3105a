// Song detection: the kinds recognised from the first bytes, gzip-compressed songs and their size
// bound, the per-song device choice, and the song interface's start and volume handling.
#include <gtest/gtest.h>
#include <math.h>
#include <unistd.h>
#include <zlib.h>

#include "i_musicinterns.h"
#include "c_cvars.h"
#include "support/midirecorder.h"
#include "support/recordingsound.h"
#include "support/consolecapture.h"
#include "support/tempfile.h"
#include "support/filesizelimit.h"
#include "support/startedconsole.h"
#include "stats.h"
#include "timidity.h"

using namespace testsupport;

EXTERN_CVAR(Float, snd_musicvolume);
EXTERN_CVAR(Float, snd_mastervolume);

static std::string Pad(std::string s, size_t n = 64)
{
	if (s.size() < n) s.resize(n, '\0');
	return s;
}

// Each row: the first bytes and the kind they identify.
TEST(IdentifyMIDIType, RecognisesEveryKind)
{
	struct Case { std::string head; EMIDIType type; };
	std::string musat20 = Pad("MThd" + std::string(16, 'x') + "MUS\x1A");
	const Case cases[] = {
		{ Pad("MUS\x1A"), MIDITYPE_MUS },
		{ musat20, MIDITYPE_MUS },
		{ Pad("HMI-MIDISONG061595"), MIDITYPE_HMI },
		{ Pad("HMIMIDIP"), MIDITYPE_HMI },
		{ Pad(std::string("FORM\0\0\0\0XDIR", 12)), MIDITYPE_XMI },
		{ Pad(std::string("FORM\0\0\0\0XMID", 12)), MIDITYPE_XMI },
		{ Pad(std::string("CAT \0\0\0\0XMID", 12)), MIDITYPE_XMI },
		{ Pad(std::string("CAT \0\0\0\0XDIR", 12)), MIDITYPE_NONE },
		{ Pad("MThd"), MIDITYPE_SMF },
		{ Pad("RIFF"), MIDITYPE_NONE },
	};
	for (const Case &c : cases)
	{
		uint32_t id[8];
		memcpy(id, c.head.data(), 32);
		EXPECT_EQ(IdentifyMIDIType(id, 32), c.type) << c.head.substr(0, 12);
	}
}

static std::string MusSong()
{
	std::string s = "MUS\x1A";
	PutLE16(s, 4);
	PutLE16(s, 16);
	PutLE16(s, 2);
	PutLE16(s, 0);
	PutLE16(s, 0);
	PutLE16(s, 0);
	s += Bytes({ 0x90, 60, 100, 0x00, 60, 0x60 });
	return Pad(s, 40);
}

// The header flags of a gzip member: an extra field, a file name, a comment and a header CRC.
enum { GZ_EXTRA = 0x04, GZ_NAME = 0x08, GZ_COMMENT = 0x10, GZ_HCRC = 0x02 };

// A gzip member with the optional header fields the flags name; named gives a file name and a
// comment.
static std::string Gzip(const std::string &data, bool named = false, int flags = 0)
{
	if (named) flags |= GZ_NAME | GZ_COMMENT;
	std::string out = Bytes({ 0x1F, 0x8B, 0x08, uint8_t(flags), 0, 0, 0, 0, 0, 3 });
	if (flags & GZ_EXTRA)
	{
		PutLE16(out, 5);
		out += std::string("ab\0cd", 5);
	}
	if (flags & GZ_NAME) out += std::string("song.mus") + '\0';
	if (flags & GZ_COMMENT) out += std::string("a comment") + '\0';
	if (flags & GZ_HCRC) out += "\x12\x34";
	z_stream zs;
	memset(&zs, 0, sizeof(zs));
	deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
	std::string packed(deflateBound(&zs, data.size()), '\0');
	zs.next_in = (Bytef *)data.data();
	zs.avail_in = uInt(data.size());
	zs.next_out = (Bytef *)&packed[0];
	zs.avail_out = uInt(packed.size());
	deflate(&zs, Z_FINISH);
	packed.resize(zs.total_out);
	deflateEnd(&zs);
	out += packed;
	PutLE32(out, uint32_t(crc32(0, (const Bytef *)data.data(), uInt(data.size()))));
	PutLE32(out, uint32_t(data.size()));
	return out;
}

TEST(RegisterSong, BuildsTheSongOfEachKind)
{
	std::unique_ptr<MusInfo> mus(I_RegisterSong(ReaderFor(MusSong()), nullptr));
	ASSERT_NE(mus, nullptr);
	EXPECT_TRUE(mus->IsMIDI());
	EXPECT_NE(dynamic_cast<MUSSong2 *>(mus.get()), nullptr);

	std::string smf = "MThd";
	PutBE32(smf, 6); PutBE16(smf, 0); PutBE16(smf, 1); PutBE16(smf, 96);
	smf += "MTrk";
	PutBE32(smf, 8);
	smf += Bytes({ 0, 0x90, 60, 1, 0, 0xFF, 0x2F, 0 });
	smf = Pad(smf, 40);
	std::unique_ptr<MusInfo> mid(I_RegisterSong(ReaderFor(smf), nullptr));
	ASSERT_NE(mid, nullptr);
	EXPECT_NE(dynamic_cast<MIDISong2 *>(mid.get()), nullptr);
}

// Each row: what the data is; none makes a song.
TEST(RegisterSong, RefusesWhatItCannotPlay)
{
	std::string mus = MusSong();
	std::string badmus = mus; badmus[8] = 16;	// 16 primary channels
	struct Case { const char *what; std::string data; };
	const Case cases[] = {
		{ "31 bytes", mus.substr(0, 31) },
		{ "32 bytes of nothing known", std::string(32, 'z') },
		{ "invalid MUS", badmus },
		{ "damaged gzip", Gzip(mus).substr(0, 20) + std::string(20, 'q') },
	};
	for (const Case &c : cases)
	{
		MusInfo *song = I_RegisterSong(ReaderFor(c.data), nullptr);
		EXPECT_EQ(song, nullptr) << c.what;
		delete song;
	}
}

// Each row: the optional header fields of the member, skipped whatever they hold.
TEST(RegisterSong, UnpacksGzipCompressedSongs)
{
	for (int flags : { 0, GZ_NAME | GZ_COMMENT, int(GZ_EXTRA), int(GZ_HCRC), GZ_EXTRA | GZ_NAME | GZ_COMMENT | GZ_HCRC })
	{
		std::unique_ptr<MusInfo> song(I_RegisterSong(ReaderFor(Gzip(MusSong(), false, flags)), nullptr));
		ASSERT_NE(song, nullptr) << flags;
		EXPECT_NE(dynamic_cast<MUSSong2 *>(song.get()), nullptr) << flags;
	}
	// Not unpacked twice.
	MusInfo *twice = I_RegisterSong(ReaderFor(Gzip(Gzip(MusSong()))), nullptr);
	EXPECT_EQ(twice, nullptr);
	delete twice;
}

TEST(RegisterSong, GzipSizeIsBounded)
{
	// A member whose size field claims more than a song may hold is refused before any memory
	// is set aside for it; so is one whose size field lies about its contents.
	std::string huge = Gzip(MusSong());
	SetLE32(huge, huge.size() - 4, 0x7FFFFFFF);
	MusInfo *song = I_RegisterSong(ReaderFor(huge), nullptr);
	EXPECT_EQ(song, nullptr);
	delete song;

	// 50 MB from a few dozen bytes is more than deflate can give.
	std::string inflated = Gzip(MusSong());
	SetLE32(inflated, inflated.size() - 4, 50 << 20);
	TArray<uint8_t> none;
	EXPECT_FALSE(ungzip((const uint8_t *)inflated.data(), int(inflated.size()), none));
	EXPECT_EQ(none.Size(), 0u);

	std::string lying = Gzip(MusSong());
	SetLE32(lying, lying.size() - 4, 20);
	TArray<uint8_t> out;
	EXPECT_FALSE(ungzip((const uint8_t *)lying.data(), int(lying.size()), out));
	EXPECT_FALSE(ungzip((const uint8_t *)huge.data(), int(huge.size()), out));
	std::string good = Gzip(MusSong(), true);
	ASSERT_TRUE(ungzip((const uint8_t *)good.data(), int(good.size()), out));
	EXPECT_EQ(std::string((const char *)&out[0], out.Size()), MusSong());
}

TEST(RegisterSong, SystemDeviceBecomesTheSoundSystem)
{
	// A song made for the sound system skips its system-exclusive messages; one for device 0 must
	// do the same, as it plays there.
	std::string smf = "MThd";
	PutBE32(smf, 6); PutBE16(smf, 0); PutBE16(smf, 1); PutBE16(smf, 96);
	std::string track = Bytes({ 0, 0xF0, 3, 0x43, 0x10, 0xF7, 0, 0x90, 60, 1, 0, 0xFF, 0x2F, 0 });
	smf += "MTrk";
	PutBE32(smf, uint32_t(track.size()));
	smf += track;
	MidiDeviceSetting setting;
	setting.Device = MIDIDEV_SYSTEM;
	std::unique_ptr<MusInfo> song(I_RegisterSong(ReaderFor(Pad(smf, 40)), &setting));
	ASSERT_NE(song, nullptr);
	std::vector<MidiEvent> events = ReadSong(*static_cast<MIDIStreamer *>(song.get()));
	std::vector<MidiEvent> expected = { Short(0, 0x90, 60, 1) };
	EXPECT_EQ(events, expected);
}

// Each row: the value set and the value that results.
TEST(MusicVolume, IsClamped)
{
	struct Case { float set, result; };
	const Case cases[] = { { 1.5f, 1.f }, { -0.2f, 0.f }, { 0.25f, 0.25f } };
	FBaseCVar::EnableCallbacks();
	for (const Case &c : cases)
	{
		snd_musicvolume = c.set;
		EXPECT_FLOAT_EQ(snd_musicvolume, c.result) << c.set;
	}
	snd_musicvolume = 0.5f;
}

// The output plays music at the product of the music, relative and master volumes, whenever any
// of them changes. Each row: the three settings and the volume the output gets.
TEST(MusicVolume, TheOutputPlaysMusicAtTheProductOfTheSettings)
{
	struct Case { float music, relative, master, output; };
	const Case cases[] = {
		{ 0.5f, 1.f, 0.5f, 0.25f }, { 0.f, 1.f, 1.f, 0.f }, { 1.f, 0.5f, 0.8f, 0.4f }, { 1.f, 2.f, 1.f, 1.f },
		// "testmusicvol nan" sets no number at all; the output must still get one.
		{ 1.f, NAN, 1.f, 0.f },
	};
	FBaseCVar::EnableCallbacks();
	RecordingOutput output;
	for (const Case &c : cases)
	{
		relative_volume = c.relative;
		snd_mastervolume = c.master;
		snd_musicvolume = c.music;
		EXPECT_FLOAT_EQ(output.musicVolume, c.output) << c.music << " x " << c.relative << " x " << c.master;
	}
	relative_volume = 1.f;
	snd_mastervolume = 0.5f;
	snd_musicvolume = 0.5f;
}

TEST(MusInfo, DestroyingTheCurrentSongClearsIt)
{
	std::unique_ptr<MusInfo> mus(I_RegisterSong(ReaderFor(MusSong()), nullptr));
	ASSERT_NE(mus, nullptr);
	currSong = mus.get();
	mus.reset();
	EXPECT_EQ(currSong, nullptr);
}

// Each row: console text with no song playing and what it prints.
class MusicCommands : public StartedConsoleTest {};

TEST_F(MusicCommands, ReportUsageAndMissingSong)
{
	currSong = nullptr;
	struct Case { const char *text; const char *printed; };
	const Case cases[] = {
		{ "writemidi", "Usage: writemidi <filename>" },
		{ "writemidi a b", "Usage: writemidi <filename>" },
		{ "writemidi x.mid", "No song is currently playing.\n" },
		{ "writeopl", "Usage: writeopl <filename>\n" },
		{ "writeopl x.dro", "No song is currently playing.\n" },
		{ "writewave", "Usage: writewave <filename> [sample rate]" },
		{ "writewave a 44100 c", "Usage: writewave <filename> [sample rate]" },
		{ "writewave x.wav", "No song is currently playing.\n" },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(RunConsole(c.text), c.printed) << c.text;
	}
	FStat *stat = FStat::FindStat("music");
	ASSERT_NE(stat, nullptr);
	EXPECT_EQ(stat->GetStats(), FString("No song playing"));
}

TEST_F(MusicCommands, TestMusicVolSetsTheRelativeVolume)
{
	EXPECT_EQ(RunConsole("testmusicvol"), "Current relative volume is 1.00\n");
	RunConsole("testmusicvol 0.75");
	EXPECT_FLOAT_EQ(relative_volume, 0.75f);
	EXPECT_FLOAT_EQ(saved_relative_volume, 1.f);
	relative_volume = 1.f;
}

TEST_F(MusicCommands, WriteMidiExportsTheCurrentSong)
{
	std::unique_ptr<MusInfo> mus(I_RegisterSong(ReaderFor(MusSong()), nullptr));
	ASSERT_NE(mus, nullptr);
	currSong = mus.get();
	TempFile out;
	EXPECT_EQ(RunConsole("writemidi " + out.Path()), "");
	std::string file = out.Contents();
	ASSERT_GT(file.size(), 29u);
	EXPECT_EQ(file.substr(0, 4), "MThd");
	EXPECT_EQ(RunConsole("writemidi /no/such/folder/x.mid"), "Could not open /no/such/folder/x.mid.\n");

	// A write that fails keeps the file that had the name, and leaves no temporary file; the
	// limit leaves room for the console's message, which is read back from a file too.
	std::string old = "the user's own file";
	TempFile kept(old);
	std::string printed;
	WithFileSizeLimit(file.size() - 1, [&] { printed = RunConsole("writemidi " + kept.Path()); });
	EXPECT_EQ(printed, "Could not write to music file.\n");
	EXPECT_EQ(kept.Contents(), old);
	EXPECT_EQ(access((kept.Path() + ".tmp").c_str(), F_OK), -1);
	currSong = nullptr;
}

TEST(MusicVolume, TemporaryFactorSurvivesASongChange)
{
	FBaseCVar::EnableCallbacks();
	relative_volume = saved_relative_volume = 1.f;
	std::unique_ptr<MusInfo> first(I_RegisterSong(ReaderFor(MusSong()), nullptr));
	first->Start(false, 0.8f);
	I_SetMusicVolume(0.5f);
	EXPECT_FLOAT_EQ(relative_volume, 0.4f);
	std::unique_ptr<MusInfo> second(I_RegisterSong(ReaderFor(MusSong()), nullptr));
	second->Start(false, 1.f);
	EXPECT_FLOAT_EQ(relative_volume, 0.5f);
	I_SetMusicVolume(1.f);
	EXPECT_FLOAT_EQ(relative_volume, 1.f);
}

// The same phrase (two half-second notes, one after the other) written in each format: every
// reader must give the same messages at the same moments, in microseconds.
TEST(RegisterSong, EveryFormatGivesTheSameEvents)
{
	std::string mus = "MUS\x1A";
	std::string score = Bytes({ 0x90, 60 | 0x80, 100, 70, 0x00, 60, 0x90, 64, 70, 0x00, 64, 0x60 });
	PutLE16(mus, uint32_t(score.size())); PutLE16(mus, 16); PutLE16(mus, 1);
	PutLE16(mus, 0); PutLE16(mus, 0); PutLE16(mus, 0);
	mus = Pad(mus + score, 40);

	std::string track = Bytes({ 0, 0x90, 60, 100, 96, 0x90, 60, 0, 0, 0x90, 64, 100, 96, 0x90, 64, 0, 0, 0xFF, 0x2F, 0 });
	std::string smf = "MThd";
	PutBE32(smf, 6); PutBE16(smf, 0); PutBE16(smf, 1); PutBE16(smf, 96);
	smf += "MTrk";
	PutBE32(smf, uint32_t(track.size()));
	smf += track;

	// HMP delays: least significant group first, the last byte marked.
	std::string hev = Bytes({ 0x80, 0x90, 60, 100, 0x9E, 0x90, 60, 0, 0x80, 0x90, 64, 100, 0x9E, 0x90, 64, 0, 0x80, 0xFF, 0x2F, 0 });
	std::string hmp = "HMIMIDIP";
	hmp.resize(0x308, '\0');
	SetLE32(hmp, 0x30, 1);
	SetLE32(hmp, 0x38, 60);
	PutLE32(hmp, 0); PutLE32(hmp, uint32_t(hev.size() + 12)); PutLE32(hmp, 0);
	hmp += hev;

	// XMI notes carry their durations; delays are byte runs.
	std::string xev = Bytes({ 0x90, 60, 100, 60, 60, 0x90, 64, 100, 60, 60, 0xFF, 0x2F, 0 });
	std::string evnt = "EVNT";
	PutBE32(evnt, uint32_t(xev.size()));
	evnt += xev + std::string(xev.size() & 1, '\0');
	std::string xmi = "FORM";
	PutBE32(xmi, uint32_t(evnt.size() + 4));
	xmi += "XMID" + evnt;
	xmi = Pad(xmi, 40);

	std::vector<TimedMessage> expected = { { 0, 0x643C90 }, { 500000, 0x003C90 }, { 500000, 0x644090 }, { 1000000, 0x004090 } };
	for (const std::string *data : { &mus, &smf, &hmp, &xmi })
	{
		std::unique_ptr<MusInfo> song(I_RegisterSong(ReaderFor(*data), nullptr));
		ASSERT_NE(song, nullptr) << data->substr(0, 4);
		MIDIStreamer *midi = static_cast<MIDIStreamer *>(song.get());
		std::vector<TimedMessage> got = Timeline(ReadSong(*midi));
		for (TimedMessage &m : got)
		{
			m.tick = uint32_t(uint64_t(m.tick) * midi->GetStartTempo() / midi->GetDivision());
		}
		EXPECT_EQ(got, expected) << data->substr(0, 4);
	}
}

TEST(MusicStartup, NoMusicRefusesSongsAndStarts)
{
	I_InitMusic();
	EXPECT_FALSE(MusicDown);
	nomusic = 1;
	MusInfo *song = I_RegisterSong(ReaderFor(MusSong()), nullptr);
	EXPECT_EQ(song, nullptr);
	delete song;
	nomusic = 0;
	I_ShutdownMusic(false);
	EXPECT_TRUE(MusicDown);
	I_ShutdownMusic(false);
	EXPECT_TRUE(MusicDown);
}

// The output is told the music volume when the music system starts, which is also when a song a
// sound reset stopped is restarted; by then the sample synthesizer's instruments must be loaded.
class InstrumentsAtVolumeOutput : public RecordingOutput
{
public:
	void SetMusicVolume(float volume) override
	{
		RecordingOutput::SetMusicVolume(volume);
		instrumentsLoaded = Timidity::tonebank[0] != nullptr;
	}
	bool instrumentsLoaded = false;
};

TEST(MusicStartup, InstrumentsAreLoadedBeforeAStoppedSongRestarts)
{
	FBaseCVar::EnableCallbacks();
	I_InitMusic();
	I_ShutdownMusic(false);
	ASSERT_EQ(Timidity::tonebank[0], nullptr);
	InstrumentsAtVolumeOutput output;
	I_InitMusic();
	EXPECT_TRUE(output.instrumentsLoaded);
	EXPECT_NE(Timidity::tonebank[0], nullptr);
	I_ShutdownMusic(false);
}
