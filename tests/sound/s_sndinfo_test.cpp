// SNDINFO: every keyword, conditional blocks by game, aliases and random lists with the cycles
// they must not make, music settings, ambient definitions, the Blood and voice imports, errors with
// file and line, and loop-point tags.

#include <gtest/gtest.h>

#include <math.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "support/definitions.h"
#include "support/recordingsound.h"
#include "support/sounddefs.h"

#include "gi.h"
#include "s_playersound.h"
#include "s_sndinfo.h"
#include "s_sound.h"
#include "w_wad.h"

using namespace testsupport;

// The default rolloff as the program starts, before any definitions or test change it.
static const FRolloffInfo StartRolloff = S_Rolloff;

class SndInfo : public ::testing::Test
{
protected:
	void SetUp() override
	{
		savedgame = gameinfo.gametype;
		gameinfo.gametype = GAME_Tolm;
		S_Rolloff = FRolloffInfo{ 0, 0, 0 };
	}
	void TearDown() override
	{
		UnloadSoundDefs();
		gameinfo.gametype = savedgame;
	}
	// Reads one SNDINFO of this text beside a few sound lumps; expects no error.
	std::string Load(const std::string &text)
	{
		SoundDefsResult r = LoadSoundDefs(dir, Lumps(text));
		EXPECT_EQ(r.error, "") << text;
		return r.printed;
	}
	std::string LoadError(const std::string &text)
	{
		return LoadSoundDefs(dir, Lumps(text)).error;
	}
	static std::vector<ArchiveEntry> Lumps(const std::string &text)
	{
		return { { "DSPISTOL", "p" }, { "DSSHOTGN", "s" }, { "DSEMPTY", "" }, { "DSPAIN", "x" }, { "SNDINFO", text } };
	}
	const sfxinfo_t &Sfx(const char *name)
	{
		int id = S_FindSound(name);
		EXPECT_NE(id, 0) << name;
		return S_sfx[id];
	}

	TempDir dir;
	uint32_t savedgame = 0;
};

TEST_F(SndInfo, PlainDefinitionsBindLumpsAndNameZeroIsNoSound)
{
	Load("weapons/pistol dspistol\nWeapons/Shotgun \"DSSHOTGN\"\nmissing/one nolump\n");
	ASSERT_GE(S_sfx.Size(), 4u);
	EXPECT_STREQ(S_sfx[0].Name.GetChars(), "{ no sound }");
	EXPECT_EQ(S_sfx[0].LumpNum, Wads.CheckNumForName("DSEMPTY"));
	EXPECT_EQ(Sfx("WEAPONS/PISTOL").LumpNum, Wads.CheckNumForName("DSPISTOL"));
	EXPECT_EQ(Sfx("weapons/shotgun").LumpNum, Wads.CheckNumForName("DSSHOTGN"));
	EXPECT_EQ(Sfx("missing/one").LumpNum, -1);
	EXPECT_EQ(sfx_empty, Wads.CheckNumForName("DSEMPTY"));
	EXPECT_EQ(S_FindSound("not/defined"), 0);
}

TEST_F(SndInfo, NamesThatDifferInCaseAreOneEntry)
{
	Load("a/b dspistol\nA/B dsshotgn\n");
	EXPECT_EQ(S_sfx.Size(), 2u);
	EXPECT_EQ(Sfx("a/b").LumpNum, Wads.CheckNumForName("DSSHOTGN"));
}

// Each row: a SNDINFO text, a sound, and its pitch mask, near limit and limit range afterwards.
struct LimitCase { const char *text; const char *sound; int pitchmask; int nearlimit; float range; };
static const LimitCase limitCases[] = {
	{ "before dspistol\n$pitchshiftrange 3\nafter dspistol\n", "before", 0, 2, 65536 },
	{ "before dspistol\n$pitchshiftrange 3\nafter dspistol\n", "after", 7, 2, 65536 },
	{ "s dspistol\n$pitchshift s 9\n", "s", 127, 2, 65536 },
	{ "s dspistol\n$pitchshift s -2\n", "s", 0, 2, 65536 },
	{ "s dspistol\n$limit s 300\n", "s", 0, 255, 65536 },
	{ "s dspistol\n$limit s -4\n", "s", 0, 0, 65536 },
	{ "s dspistol\n$limit s 3 100\n", "s", 0, 3, 10000 },
	{ "$limit later 5\nlater dspistol\n", "later", 0, 5, 65536 },
	// Numbers past 32 bits saturate instead of keeping their low bits (1 here).
	{ "s dspistol\n$limit s 4294967297\n", "s", 0, 255, 65536 },
	{ "s dspistol\n$limit s -4294967295\n", "s", 0, 0, 65536 },
	{ "s dspistol\n$pitchshift s 4294967297\n", "s", 127, 2, 65536 },
	{ "$pitchshiftrange 4294967297\ns dspistol\n", "s", 127, 2, 65536 },
};

TEST_F(SndInfo, PitchAndLimits)
{
	for (const LimitCase &c : limitCases)
	{
		Load(c.text);
		const sfxinfo_t &sfx = Sfx(c.sound);
		EXPECT_EQ(sfx.PitchMask, c.pitchmask) << c.text;
		EXPECT_EQ(sfx.NearLimit, c.nearlimit) << c.text;
		EXPECT_FLOAT_EQ(sfx.LimitRange, c.range) << c.text;
		UnloadSoundDefs();
	}
}

TEST_F(SndInfo, PitchShiftRangeLastsIntoLaterLumpsOfThePass)
{
	SoundDefsResult r = LoadSoundDefs(dir, std::vector<ArchiveEntry>{ { "DSPISTOL", "p" }, { "SNDINFO", "$pitchshiftrange 2\n" },
		{ "SNDINFO", "second dspistol\n" } });
	ASSERT_EQ(r.error, "");
	EXPECT_EQ(Sfx("second").PitchMask, 3);
	// A new pass starts from no pitch shift.
	UnloadSoundDefs();
	Load("third dspistol\n");
	EXPECT_EQ(Sfx("third").PitchMask, 0);
}

TEST_F(SndInfo, VolumeAttenuationSingular)
{
	Load("s dspistol\n$volume s 2.5\n$attenuation s 0.25\n$singular s\n");
	const sfxinfo_t &s = Sfx("s");
	EXPECT_FLOAT_EQ(s.Volume, 2.5f);
	EXPECT_FLOAT_EQ(s.Attenuation, 0.25f);
	EXPECT_TRUE(s.IsSingular);
}

TEST_F(SndInfo, AliasesAndForwardReferences)
{
	Load("$alias door/open door/base\ndoor/base dspistol\n");
	const sfxinfo_t &alias = Sfx("door/open");
	EXPECT_EQ(alias.Link, unsigned(S_FindSound("door/base")));
	EXPECT_EQ(alias.NearLimit, -1);
	EXPECT_FALSE(Sfx("door/base").IsTentative);
	EXPECT_EQ(Sfx("door/base").LumpNum, Wads.CheckNumForName("DSPISTOL"));
}

TEST_F(SndInfo, RandomLists)
{
	Load("a dspistol\nb dsshotgn\n$random r { a b a }\n$random one { a }\n");
	const sfxinfo_t &r = Sfx("r");
	ASSERT_TRUE(r.IsRandom);
	EXPECT_EQ(r.NearLimit, -1);
	ASSERT_LT(r.Link, S_rnd.Size());
	const FRandomSoundList &list = S_rnd[r.Link];
	ASSERT_EQ(list.NumSounds, 3);
	EXPECT_EQ(list.Sounds[0], S_FindSound("a"));
	EXPECT_EQ(list.Sounds[1], S_FindSound("b"));
	EXPECT_EQ(list.Sounds[2], S_FindSound("a"));
	EXPECT_EQ(list.Owner, S_FindSound("r"));
	// A list of one member is an alias of it.
	const sfxinfo_t &one = Sfx("one");
	EXPECT_FALSE(one.IsRandom);
	EXPECT_EQ(one.Link, unsigned(S_FindSound("a")));
	EXPECT_EQ(one.NearLimit, -1);
}

TEST_F(SndInfo, RandomListNamingItselfIsLeftSilent)
{
	std::string printed = Load("$random self { self }\n");
	EXPECT_NE(printed.find("Definition of random sound 'self' refers to itself recursively."), std::string::npos) << printed;
	const sfxinfo_t &self = Sfx("self");
	EXPECT_FALSE(self.IsRandom);
	EXPECT_FALSE(self.HasLink());
}

// Cycles of aliases and random lists would leave a start following links forever: the definition
// that would close one is refused with a message, and what was there stays usable.
struct CycleCase { const char *text; const char *sound; const char *message; };
static const CycleCase cycleCases[] = {
	{ "$alias a a\n", "a", "Alias 'a' of 'a' would lead back to itself" },
	{ "$alias a b\n$alias b a\n", "b", "Alias 'b' of 'a' would lead back to itself" },
	{ "$alias a b\n$random b { a c }\n", "b", "Random sound 'b' is reached again through its member 'a'" },
	{ "$random r { x y }\n$alias x r\n", "x", "Alias 'x' of 'r' would lead back to itself" },
	{ "$playeralias player male *pain *pain\n", "*pain", "cannot be an alias of '*pain'" },
	{ "$alias s *pain\n$playeralias player male *grunt s\n$playersounddup player male *pain *grunt\n", "*pain", "cannot duplicate '*grunt'" },
	{ "$playersound player male *pain dspain\n$alias \"player\\\"0\\\"*pain\" *pain\n", "*pain", "would lead back to itself" },
};

TEST_F(SndInfo, LinksThatWouldMakeACycleAreRefused)
{
	for (const CycleCase &c : cycleCases)
	{
		std::string printed = Load(c.text);
		EXPECT_NE(printed.find(c.message), std::string::npos) << c.text << printed;
		ASSERT_NE(S_FindSound(c.sound), 0) << c.text;
		// No entry can reach itself through its links.
		for (unsigned i = 1; i < S_sfx.Size(); ++i)
		{
			int id = int(i);
			for (unsigned steps = 0; steps <= S_sfx.Size() && id > 0; ++steps)
			{
				const sfxinfo_t &sfx = S_sfx[id];
				if (!sfx.HasLink() || sfx.IsRandom || sfx.IsPlayerReserved) break;
				id = int(sfx.Link);
				ASSERT_NE(id, int(i)) << c.text << " entry " << S_sfx[i].Name.GetChars();
			}
		}
		UnloadSoundDefs();
	}
}

TEST_F(SndInfo, RolloffOfASoundAndTheDefault)
{
	Load("s dspistol\n$rolloff s linear 100 400\n$rolloff t log 50 1.5\n$rolloff * 10 20\n$rolloff u custom 1 2\n");
	EXPECT_EQ(Sfx("s").Rolloff.Kind, RK_LINEAR);
	EXPECT_FLOAT_EQ(Sfx("s").Rolloff.MinDist, 100);
	EXPECT_FLOAT_EQ(Sfx("s").Rolloff.MaxDist, 400);
	EXPECT_EQ(Sfx("t").Rolloff.Kind, RK_INVERSE);
	EXPECT_FLOAT_EQ(Sfx("t").Rolloff.MaxDist, 1.5f);
	EXPECT_TRUE(Sfx("t").IsTentative);
	EXPECT_EQ(Sfx("u").Rolloff.Kind, RK_CURVE);
	// Two numbers and no type word keep the default's kind.
	EXPECT_EQ(S_Rolloff.Kind, RK_CLASSIC);
	EXPECT_FLOAT_EQ(S_Rolloff.MinDist, 10);
	EXPECT_FLOAT_EQ(S_Rolloff.MaxDist, 20);
	UnloadSoundDefs();
	S_Rolloff.Kind = RK_LINEAR;
	Load("$rolloff * 30 40\n");
	EXPECT_EQ(S_Rolloff.Kind, RK_LINEAR);
	EXPECT_FLOAT_EQ(S_Rolloff.MinDist, 30);
}

// Each game's own definitions say how far its sounds carry; data that says nothing is heard as the
// first game. Each row: the engine's definitions of a game (none for the start-up default), and
// the level heard at a distance.
TEST_F(SndInfo, EveryGamesSoundsCarryAsFarAsTheGamesOwn)
{
	struct Case { const char *file; float distance, level; };
	const float half = (sqrtf(10.f) - 1) / 9;		// half way between the two distances
	const Case cases[] = {
		{ nullptr, 150, 1 }, { nullptr, 700, half }, { nullptr, 1200, 0 },
		{ "filter/game-TolmPlim/sndinfo.txt", 200, 1 }, { "filter/game-TolmPlim/sndinfo.txt", 700, half },
		{ "filter/game-TolmPlim/sndinfo.txt", 1200, 0 },
		{ "filter/game-Umbrane/sndinfo.txt", 0, 1 }, { "filter/game-Umbrane/sndinfo.txt", 800, half },
		{ "filter/game-Umbrane/sndinfo.txt", 1600, 0 },
		{ "filter/game-Sorvu/sndinfo.txt", 1012.5f, half }, { "filter/game-Sorvu/sndinfo.txt", 2025, 0 },
		{ "filter/game-Kestel/sndinfo.txt", 700, half }, { "filter/game-Kestel/sndinfo.txt", 1300, 0 },
	};
	for (const Case &c : cases)
	{
		FRolloffInfo rolloff = StartRolloff;
		if (c.file != nullptr)
		{
			std::string text = ReadResource(c.file);
			ASSERT_FALSE(text.empty()) << c.file;
			Load(text);
			rolloff = S_Rolloff;
			UnloadSoundDefs();
		}
		EXPECT_NEAR(S_GetRolloff(&rolloff, c.distance, true), c.level, 0.001f)
			<< (c.file ? c.file : "the default") << " at " << c.distance;
	}
}

// The first game's definitions name no sound that is left without a lump: every sound name its
// actors use is defined, and the sounds free data lacks come from the engine's own files (read here
// as a WAD beside the game's grunt), which are waves. A locked door's refusal is the player's grunt.
TEST_F(SndInfo, EveryFirstGameSoundHasALump)
{
	std::vector<ArchiveEntry> lumps = { { "DSOOF", "oof" } };
	for (const char *folder : { "filter/game-TolmPlim/sounds", "sounds" })
	{
		for (const auto &entry : std::filesystem::directory_iterator(ResourcesPath() + "/" + folder))
		{
			std::string name = entry.path().stem().string();
			for (char &c : name) c = char(toupper((unsigned char)c));
			lumps.push_back({ name, ReadResource(std::string(folder) + "/" + entry.path().filename().string()) });
		}
	}
	lumps.push_back({ "SNDINFO", ReadResource("filter/game-TolmPlim/sndinfo.txt") });
	SoundDefsResult r = LoadSoundDefs(dir, lumps);
	ASSERT_EQ(r.error, "");

	// Every name the actor definitions hold is defined, whatever lump the game gives it.
	std::set<std::string> names;
	std::regex quoted("\"([a-z]+/[a-z0-9_]+)\"");
	for (const auto &entry : std::filesystem::directory_iterator(ResourcesPath() + "/actors/tolm"))
	{
		std::string text = ReadResource("actors/tolm/" + entry.path().filename().string());
		for (std::sregex_iterator m(text.begin(), text.end(), quoted), end; m != end; ++m) names.insert((*m)[1]);
	}
	EXPECT_GT(names.size(), 100u);
	for (const std::string &name : names)
	{
		int id = S_FindSound(name.c_str());
		ASSERT_NE(id, 0) << name << " is not defined";
		while (S_sfx[id].HasLink() && !S_sfx[id].IsRandom && !S_sfx[id].IsPlayerReserved) id = S_sfx[id].Link;
		EXPECT_FALSE(S_sfx[id].IsTentative) << name << " is named but never defined";
	}
	// The names the engine's code plays that free data has no lumps for play the engine's waves.
	for (const char *name : { "misc/secret", "world/quake", "world/spark1", "world/spark2", "world/spark3",
		"weapons/railgf", "weapons/grbnce", "weapons/grenlx", "weapons/grenlf", "caco/melee" })
	{
		int lump = S_sfx[S_FindSound(name)].LumpNum;
		ASSERT_GE(lump, 0) << name << " has no lump";
		EXPECT_EQ(std::string((const char *)Wads.ReadLump(lump).GetMem(), 4), "RIFF") << name;
	}
	int keytry = S_LookupPlayerSound("player", 0, "*keytry");
	ASSERT_NE(keytry, 0);
	EXPECT_EQ(S_sfx[keytry].LumpNum, Wads.CheckNumForName("DSOOF"));
	EXPECT_EQ(S_sfx[S_FindSound("misc/keytry")].LumpNum, Wads.CheckNumForName("DSOOF"));
}

TEST_F(SndInfo, ConditionalBlocksFollowTheGame)
{
	const char *text =
		"$ifumbrane\n"
		"only/umbrane dspistol\n"
		"$iftolm\n"					// inside a skipped block: ignored, no nesting
		"still/skipped dspistol\n"
		"$endif\n"
		"both dspistol\n"
		"$endif\n"					// outside a block: skipped by itself
		"$iftolm\n"
		"only/tolm dspistol\n"
		"$endif\n";
	Load(text);
	EXPECT_EQ(S_FindSound("only/umbrane"), 0);
	EXPECT_EQ(S_FindSound("still/skipped"), 0);
	EXPECT_NE(S_FindSound("both"), 0);
	EXPECT_NE(S_FindSound("only/tolm"), 0);

	// The fifth game reads the first game's blocks.
	UnloadSoundDefs();
	gameinfo.gametype = GAME_Plim;
	Load(text);
	EXPECT_NE(S_FindSound("only/tolm"), 0);
	UnloadSoundDefs();
	gameinfo.gametype = GAME_Umbrane;
	Load(text);
	EXPECT_NE(S_FindSound("only/umbrane"), 0);
	EXPECT_EQ(S_FindSound("still/skipped"), 0);
	EXPECT_NE(S_FindSound("both"), 0);
	EXPECT_EQ(S_FindSound("only/tolm"), 0);
}

TEST_F(SndInfo, UnknownKeywordsAndIgnoredOnesAreSkipped)
{
	Load("$nonsense\n$vyxoverride\n$archivepath /some/where\na dspistol\n");
	EXPECT_NE(S_FindSound("a"), 0);
	EXPECT_EQ(S_FindSound("/some/where"), 0);
	EXPECT_EQ(S_sfx.Size(), 2u);
}

TEST_F(SndInfo, MusicSettings)
{
	Load("$map 5 music05\n$map 0 nothing\n"
		"$musicvolume d_e1m1 0.5\n$musicvolume D_E1M1 0.75\n"
		"$mididevice d_e1m1 opl, 2\n$mididevice d_e1m2 opl\n$mididevice d_e1m3 FluidSynth, \"some file.sf2\"\n"
		"after dspistol\n");
	ASSERT_NE(SorvuMusic.CheckKey(5), nullptr);
	EXPECT_STREQ(SorvuMusic.CheckKey(5)->GetChars(), "music05");
	EXPECT_EQ(SorvuMusic.CheckKey(0), nullptr);
	EXPECT_FLOAT_EQ(S_GetMusicVolume("d_e1m1"), 0.75f);
	EXPECT_FLOAT_EQ(S_GetMusicVolume("other"), 1.f);

	const MidiDeviceSetting *opl2 = MidiDevices.CheckKey(FName("D_E1M1"));
	ASSERT_NE(opl2, nullptr);
	EXPECT_EQ(opl2->Device, 1);
	EXPECT_STREQ(opl2->Args.GetChars(), "2");
	const MidiDeviceSetting *opl = MidiDevices.CheckKey(FName("d_e1m2"));
	ASSERT_NE(opl, nullptr);
	EXPECT_EQ(opl->Device, 1);
	EXPECT_STREQ(opl->Args.GetChars(), "");
	const MidiDeviceSetting *fs = MidiDevices.CheckKey(FName("d_e1m3"));
	ASSERT_NE(fs, nullptr);
	EXPECT_EQ(fs->Device, 4);
	EXPECT_STREQ(fs->Args.GetChars(), "some file.sf2");
	// Reading goes on right after a device without arguments.
	EXPECT_NE(S_FindSound("after"), 0);
}

TEST_F(SndInfo, MusicAliasesNeedAnExistingTarget)
{
	SoundDefsResult r = LoadSoundDefs(dir, std::vector<ArchiveEntry>{ { "D_RUNNIN", "MUS" }, { "D_STALKS", "MUS" },
		{ "SNDINFO", "$musicalias d_runnin d_stalks\n$musicalias d_e1m1 none\n$musicalias d_e1m2 d_nowhere\n" } });
	ASSERT_EQ(r.error, "");
	ASSERT_NE(MusicAliases.CheckKey(FName("D_RUNNIN")), nullptr);
	EXPECT_EQ(*MusicAliases.CheckKey(FName("D_RUNNIN")), FName("d_stalks"));
	ASSERT_NE(MusicAliases.CheckKey(FName("d_e1m1")), nullptr);
	EXPECT_EQ(*MusicAliases.CheckKey(FName("d_e1m1")), FName("None"));
	EXPECT_EQ(MusicAliases.CheckKey(FName("d_e1m2")), nullptr);
}

TEST_F(SndInfo, MusicAliasYieldsToASongOfALaterFile)
{
	SoundDefsResult r = LoadSoundDefs(dir, std::vector<MountedFile>{
		{ "base.wad", BuildWad({ { "D_STALKS", "MUS" }, { "SNDINFO", "$musicalias d_runnin d_stalks\n" } }) },
		{ "late.wad", BuildWad({ { "D_RUNNIN", "MUS" } }) } });
	ASSERT_EQ(r.error, "");
	EXPECT_EQ(MusicAliases.CheckKey(FName("d_runnin")), nullptr);
}

TEST_F(SndInfo, AmbientDefinitions)
{
	std::string printed = Load(
		"$ambient 1 amb/wind point 2 continuous 0.5\n"
		"$ambient 2 amb/drip surround random 1.5 3 2\n"
		"$ambient 3 amb/bell world periodic 2 -1\n"
		"$ambient 4 amb/hum point -3 continuous 1\n"
		"$ambient 5 amb/odd point sometimes 0.5\n"
		"$ambient 6 amb/plain continuous 0.3\n");
	ASSERT_EQ(Ambients.CountUsed(), 6u);
	const FAmbientSound &wind = *Ambients.CheckKey(1);
	EXPECT_EQ(wind.Type, 4u | 3u);
	EXPECT_FLOAT_EQ(wind.Attenuation, 2);
	EXPECT_FLOAT_EQ(wind.Volume, 0.5f);
	EXPECT_EQ(int(wind.Sound), S_FindSound("amb/wind"));
	EXPECT_TRUE(Sfx("amb/wind").IsTentative);

	const FAmbientSound &drip = *Ambients.CheckKey(2);
	EXPECT_EQ(drip.Type, 16u | 1u);
	EXPECT_FLOAT_EQ(drip.Attenuation, -1);
	EXPECT_EQ(drip.PeriodMin, 52);
	EXPECT_EQ(drip.PeriodMax, 105);
	EXPECT_FLOAT_EQ(drip.Volume, 1);

	const FAmbientSound &bell = *Ambients.CheckKey(3);
	EXPECT_EQ(bell.Type, 2u);
	EXPECT_EQ(bell.PeriodMin, 70);
	EXPECT_FLOAT_EQ(bell.Attenuation, 0);
	EXPECT_FLOAT_EQ(bell.Volume, 0);

	EXPECT_FLOAT_EQ(Ambients.CheckKey(4)->Attenuation, 1);
	EXPECT_EQ(Ambients.CheckKey(5)->Type, 4u);
	EXPECT_NE(printed.find("Unknown ambient type (sometimes)\n"), std::string::npos) << printed;
	EXPECT_EQ(Ambients.CheckKey(6)->Type, 3u);
	EXPECT_FLOAT_EQ(Ambients.CheckKey(6)->Attenuation, 0);
}

TEST_F(SndInfo, AmbientPeriodsOutOfRangeAreClamped)
{
	Load("$ambient 1 amb/x random 1e30 -1e30 1\n");
	EXPECT_EQ(Ambients.CheckKey(1)->PeriodMin, 0x7fffffff);
	EXPECT_EQ(Ambients.CheckKey(1)->PeriodMax, int(0x80000000u));
}

// Each row: a SNDINFO text and the start of the error it stops with (file and line included).
struct ErrorCase { const char *text; const char *error; };
static const ErrorCase errorCases[] = {
	{ "a dspistol\n$rolloff a sideways 1 2\n", "Script error, \"sounds.wad:SNDINFO\" line 2:\nUnknown rolloff type 'sideways'" },
	{ "\n\n$mididevice d_e1m1 harp\n", "Script error, \"sounds.wad:SNDINFO\" line 3:\nUnknown MIDI device harp\n" },
	{ "$random r a b }\n", "Script error, \"sounds.wad:SNDINFO\" line 1:\nExpected '{'" },
	{ "$playersound player male *pain dspain\n*pain dspistol\n", "Script error, \"sounds.wad:SNDINFO\" line 2:\nSounds that are reserved for players cannot be reassigned" },
	{ "plain dspistol\n$playersound player male plain dspain\n", "Script error, \"sounds.wad:SNDINFO\" line 2:\nplain has already been used for a non-player sound." },
	{ "plain dspistol\n$playersounddup player male *pain plain\n", "Script error, \"sounds.wad:SNDINFO\" line 2:\nplain is not a player sound" },
	{ "$limit\n", "Script error, \"sounds.wad:SNDINFO\" line 1:\n" },
	{ "lonely\n", "Script error, \"sounds.wad:SNDINFO\" line 1:\n" },
	{ "$volume s loud\n", "Script error, \"sounds.wad:SNDINFO\" line 1:\n" },
	// Stopped between the name and the volume: nothing half-made is kept (the sanitizer build
	// reports a leak otherwise).
	{ "$musicvolume d_e1m1 loud\n", "Script error, \"sounds.wad:SNDINFO\" line 1:\n" },
};

TEST_F(SndInfo, ErrorsStopWithFileAndLine)
{
	for (const ErrorCase &c : errorCases)
	{
		std::string error = LoadError(c.text);
		EXPECT_EQ(error.compare(0, strlen(c.error), c.error), 0) << c.text << "\ngot: " << error;
		UnloadSoundDefs();
	}
}

TEST_F(SndInfo, RedefiningRandomHeadsAndAliases)
{
	Load("a dspistol\nb dsshotgn\n$random r { a b }\n$alias al a\nr dspain\nal dspain\n");
	const sfxinfo_t &r = Sfx("r");
	EXPECT_FALSE(r.IsRandom);
	EXPECT_FALSE(r.HasLink());
	EXPECT_EQ(r.NearLimit, 2);
	ASSERT_EQ(S_rnd.Size(), 1u);
	EXPECT_EQ(S_rnd[0].NumSounds, 0);
	EXPECT_EQ(S_rnd[0].Sounds.Size(), 0u);
	const sfxinfo_t &al = Sfx("al");
	EXPECT_FALSE(al.HasLink());
	EXPECT_EQ(al.NearLimit, 2);
	EXPECT_FLOAT_EQ(al.LimitRange, 65536);
	EXPECT_EQ(al.LumpNum, Wads.CheckNumForName("DSPAIN"));
}

TEST_F(SndInfo, CompatibilityNameThatFoundNothingLeavesNoSoundAlone)
{
	// The compatibility name is defined before any class maps *pain, so it stands for entry 0.
	Load("$playercompat player male *pain oldpain\n$alias oldpain b\nb dspistol\n");
	EXPECT_FALSE(S_sfx[0].HasLink());
	EXPECT_EQ(S_sfx[0].LumpNum, Wads.CheckNumForName("DSEMPTY"));
	EXPECT_EQ(Sfx("oldpain").Link, unsigned(S_FindSound("b")));
}

TEST_F(SndInfo, AMapsOwnDefinitionsGoOnTop)
{
	Load("a dspistol\n");
	SoundDefsResult r = AddSoundDefsText("a dsshotgn\nlocal dspain\n");
	ASSERT_EQ(r.error, "");
	EXPECT_EQ(Sfx("a").LumpNum, Wads.CheckNumForName("DSSHOTGN"));
	EXPECT_EQ(Sfx("local").LumpNum, Wads.CheckNumForName("DSPAIN"));
	// The next full pass forgets them.
	ASSERT_EQ(ReloadSoundDefs(true).error, "");
	EXPECT_EQ(S_FindSound("local"), 0);
}

// Blood records: rate code at 12, loop start at 16, the raw sample's name from 20.
static std::string BloodRecord(uint32_t ratecode, int32_t loopstart, const std::string &raw)
{
	std::string record(20, '\0');
	PutLE32(record, 12, ratecode);
	PutLE32(record, 16, uint32_t(loopstart));
	return record + raw + std::string(1, '\0');
}

TEST_F(SndInfo, BloodRecordsAndVoicesAreImported)
{
	std::vector<RffEntry> rff = {
		{ "RAW1", "RAW", "\x80\x80", false, 1 },
		{ "FAST", "SFX", BloodRecord(7, 100, "RAW1"), false, 17 },
		{ "SLOW", "SFX", BloodRecord(13, -1, "RAW1"), false, 18 },
		{ "HIGH", "SFX", BloodRecord(12, -1, "RAW1"), false, 19 },
		{ "GONE", "SFX", BloodRecord(9, -1, "NOSUCH"), false, 20 },
		{ "SHORT", "SFX", std::string(20, '\0'), false, 21 },
	};
	std::string wad = BuildWad({ { "V_START", "" }, { "VOICE1", "v" }, { "V_END", "" } });
	SoundDefsResult r = LoadSoundDefs(dir, std::vector<MountedFile>{ { "sounds.rff", BuildRff(rff) }, { "voices.wad", wad } });
	ASSERT_EQ(r.error, "");

	const sfxinfo_t &fast = Sfx("FAST.SFX");
	EXPECT_TRUE(fast.IsRaw);
	EXPECT_EQ(fast.RawSampleRate, 22050);
	EXPECT_EQ(fast.RawLoopStart, 100);
	EXPECT_EQ(fast.LumpNum, Wads.CheckNumForName("RAW1", ns_bloodraw));
	EXPECT_EQ(Sfx("SLOW.SFX").RawSampleRate, 11025);
	EXPECT_EQ(Sfx("HIGH.SFX").RawSampleRate, 44100);
	EXPECT_EQ(S_FindSound("GONE.SFX"), 0);
	EXPECT_EQ(S_FindSound("SHORT.SFX"), 0);
	EXPECT_NE(r.printed.find("too short"), std::string::npos) << r.printed;

	const FAmbientSound *ambient = Ambients.CheckKey(17);
	ASSERT_NE(ambient, nullptr);
	EXPECT_EQ(ambient->Type, 3u);
	EXPECT_FLOAT_EQ(ambient->Volume, 1);
	EXPECT_FLOAT_EQ(ambient->Attenuation, 1);
	EXPECT_EQ(int(ambient->Sound), S_FindSound("FAST.SFX"));
	EXPECT_EQ(Ambients.CheckKey(20), nullptr);

	EXPECT_EQ(Sfx("kvox/VOICE1").LumpNum, Wads.CheckNumForName("VOICE1", ns_voices));
}

// Each row: a loop-point tag, whether it parses, and the sample flag and value it gives.
struct TimeTagCase { const char *tag; bool ok; bool samples; unsigned value; };
static const TimeTagCase timeTagCases[] = {
	{ "44100", true, true, 44100 },
	{ "1:30", true, false, 90000 },
	{ "1:02:03.5", true, false, 3723500 },
	{ "0:01.2345", true, false, 1234 },
	{ "0:00.05", true, false, 50 },
	{ "", true, true, 0 },
	{ "3.5", false, false, 0 },
	{ "1:2:3:4", false, false, 0 },
	{ "1:2.5:3", false, false, 0 },
	{ "1:2.5.6", false, false, 0 },
	{ "12s", false, false, 0 },
	{ "-5", false, false, 0 },
	// Values past 32 bits stop at the largest loop point instead of wrapping to a small one.
	{ "4294967297", true, true, 4294967295u },
	{ "99999999999999999999999", true, true, 4294967295u },
	{ "1193:02:47.296", true, false, 4294967295u },
	{ "71583:00", true, false, 4294967295u },
	{ "1193:02:47.294", true, false, 4294967294u },
};

TEST(SoundTimeTag, ParsesSamplesAndTimes)
{
	for (const TimeTagCase &c : timeTagCases)
	{
		bool samples = !c.samples;
		unsigned value = 12345678;
		EXPECT_EQ(S_ParseTimeTag(c.tag, &samples, &value), c.ok) << c.tag;
		if (c.ok)
		{
			EXPECT_EQ(samples, c.samples) << c.tag;
			EXPECT_EQ(value, c.value) << c.tag;
		}
		else
		{
			EXPECT_EQ(value, 12345678u) << c.tag;
		}
	}
}

// Clearing the definitions gives every loaded sample back to the output; at exit the clearing runs
// before the output closes, and samples only forgotten there were never freed.
TEST_F(SndInfo, ClearingGivesTheLoadedSamplesBackToTheOutput)
{
	Load("misc/p DSPISTOL\nmisc/s DSSHOTGN\nmisc/n DSPAIN\n");
	RecordingOutput out;
	S_LoadSound(&S_sfx[S_FindSound("misc/p")]);
	S_LoadSound(&S_sfx[S_FindSound("misc/s")]);
	ASSERT_EQ(out.samples.size(), 2u);
	S_ClearSoundData();
	EXPECT_EQ(out.unloads, 2);
	EXPECT_EQ(S_sfx.Size(), 0u);
}
