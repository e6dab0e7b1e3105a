// Ambient sound actors (their timing from a fixed seed, distances, volumes, activation), music
// changers and the MUSINFO lump.

#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/soundlevel.h"

#include "a_sectoraction.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "s_sndinfo.h"
#include "s_sound.h"
#include "w_wad.h"

using namespace testsupport;

// Drives ambient sound things and music changers inside a small level whose sound output only
// records the calls made to it, then checks those calls and the global state. Ambient spawns a
// thing, StartTimes runs tics and gathers the map times at which sounds start. MusicChangers
// builds on the same fixture, adding a MAP07 definition and a music volume of 0. The definitions,
// level infos, players and music state are globals, so each test depends on TearDown putting them
// back.
EXTERN_CVAR(Float, snd_musicvolume);

namespace
{

// The number after $ambient is what a test passes as a thing's first argument. Entry 8 asks for
// 99999999 seconds, about 3.5 billion tics at 35 a second, which is more than a signed 32-bit int
// can hold.
const char *const Info =
	"one dsone\ntwo dstwo\n"
	"$limit one 0\n$limit two 0\n"
	"$ambient 1 one world periodic 2.5 1.0\n"
	"$ambient 2 one point 2 somehow 0.5\n"
	"$ambient 3 two world random 1 1 1.5\n"
	"$ambient 4 two surround continuous 0.8\n"
	"$ambient 5 one point random 1 3 1\n"
	"$ambient 6 nosuchsound world periodic 1 1\n"
	"$ambient 7 one point periodic 1 1.0\n"
	"$ambient 8 one world periodic 99999999 1.0\n";

class Ambients : public ::testing::Test
{
protected:
	// Some tests also call this by hand to begin again, so it has to leave the same state each
	// time, the random seed included.
	void SetUp() override
	{
		// In the MUSINFO text the second line still belongs to MAP07, and NOWHERE is a map that
		// has no definition of its own.
		snd.reset(new SoundLevel(ResourcesPath(), { "DSONE", "DSTWO" }, Info, "", 2, 1,
			{ { "MUSINFO", "MAP07 1 D_ONE 2 D_TWO\n 0 D_ZERO\nNOWHERE 3 D_THREE\n" }, { "D_ONE", "music one" } }));
		ASSERT_TRUE(snd->ok) << snd->error;
		out = snd->out.get();
		S_SeedAmbientRandom(1234);
	}
	void TearDown() override
	{
		// The recorder that out points to goes with the level, so out must not be used until SetUp
		// has set it again.
		snd.reset();
	}
	// An ambient sound thing with these arguments, spawned as a map thing is.
	AActor *Ambient(int room, std::initializer_list<int> args)
	{
		const PClass *cls = PClass::FindClass("AmbientSound");
		EXPECT_NE(cls, nullptr);
		// Rooms are 128 units wide and the thing stands in the middle of one: room 1 gives x =
		// 192. BeginPlay is called below, after the arguments are filled in, because it already
		// looks up the definition named by args[0].
		AActor *a = AActor::StaticSpawn(cls, (room * 128 + 64) * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE, true);
		int i = 0;
		for (int v : args) a->args[i++] = v;
		a->BeginPlay();
		return a;
	}
	// The map times at which the output started a sound within the first tics.
	std::vector<int> StartTimes(int tics)
	{
		std::vector<int> times;
		for (int t = 0; t < tics; ++t)
		{
			// Only calls added by this tic are examined; older ones stay in the list.
			size_t before = out->calls.size();
			snd->Tic();
			for (size_t i = before; i < out->calls.size(); ++i)
			{
				const RecordedCall &c = out->calls[i];
				if (c.op == "StartSound" || c.op == "StartSound3D")
				{
					// The time is read after the tic has run, so a sound due at once is listed at
					// 1, not 0.
					times.push_back(::level.maptime);
					// Each one-shot plays to its end at once, so none waits for another.
					if (!(c.flags & SSTART_LOOP)) out->Finish(out->voices.back());
				}
			}
		}
		return times;
	}

	std::unique_ptr<SoundLevel> snd;
	RecordingOutput *out = nullptr;
};

TEST_F(Ambients, DefinitionsKeepTheirModesPeriodsAndVolumes)
{
	// The leading :: reaches the global table of definitions; a plain Ambients here would mean the
	// fixture class.
	FAmbientSound *a1 = ::Ambients.CheckKey(1), *a2 = ::Ambients.CheckKey(2), *a3 = ::Ambients.CheckKey(3),
		*a4 = ::Ambients.CheckKey(4);
	ASSERT_TRUE(a1 && a2 && a3 && a4);
	EXPECT_EQ(a1->Type, 2u);
	// 2.5 * 35 is 87.5, cut down to 87 tics.
	EXPECT_EQ(a1->PeriodMin, 87) << "2.5 seconds";
	// The unknown mode word sets no mode bits, which leaves just the 4 for a point sound. Compare
	// 16 | 3 below for surround and continuous.
	EXPECT_EQ(a2->Type, 4u);
	EXPECT_FLOAT_EQ(a2->Attenuation, 2.f);
	EXPECT_EQ(a3->Type, 1u);
	EXPECT_FLOAT_EQ(a3->Volume, 1.f) << "1.5 is stored as 1";
	EXPECT_EQ(a4->Type, 16u | 3u);
}

TEST_F(Ambients, PeriodicSoundsRepeatAtTheirPeriod)
{
	Ambient(0, { 1 });
	// The first start comes one full period after activation: 1 + 87 = 88, then 88 + 87 = 175. The
	// next, at 262, lies outside the 180 tics.
	EXPECT_EQ(StartTimes(180), (std::vector<int>{ 88, 175 }));
}

// A period past the range of tics (clamped when read) keeps the sound due far ahead; it must not
// wrap around into the past and sound every tic.
TEST_F(Ambients, AHugePeriodDoesNotWrapIntoEveryTic)
{
	// With the map time above 0, a period at the very top of the int range would overflow when
	// added to it; at time 0 the sum would still fit.
	snd->Tic(5);
	Ambient(0, { 8 });
	EXPECT_TRUE(StartTimes(40).empty());
}

TEST_F(Ambients, AnUnknownModeRepeatsBackToBackAtTheSoundsLength)
{
	// The recording output gives every sound 1000 ms: a period of 35 tics, the first at once.
	std::string printed = CaptureConsole([&] { Ambient(0, { 2 }); });
	EXPECT_EQ(StartTimes(80), (std::vector<int>{ 1, 36, 71 }));
}

TEST_F(Ambients, RandomIntervalsStayWithinTheirBoundsAndEqualBoundsAreFixed)
{
	Ambient(0, { 3 });
	EXPECT_EQ(StartTimes(120), (std::vector<int>{ 36, 71, 106 }));

	// SetUp constructs the new level before its reset deletes the old one, so the old one has to
	// go first or both would exist over the same globals.
	snd.reset();
	SetUp();
	Ambient(1, { 5 });
	std::vector<int> times = StartTimes(400);
	ASSERT_GE(times.size(), 3u);
	for (size_t i = 1; i < times.size(); ++i)
	{
		// Definition 5 allows 1 to 3 seconds, which is 35 to 105 tics, with the upper bound left
		// out.
		EXPECT_GE(times[i] - times[i - 1], 35);
		EXPECT_LT(times[i] - times[i - 1], 105);
	}
	// The same seed gives the same intervals.
	snd.reset();
	SetUp();
	Ambient(1, { 5 });
	EXPECT_EQ(StartTimes(400), times);
}

TEST_F(Ambients, AContinuousSoundStartsOnceLoopingAndStopsWhenDeactivated)
{
	AActor *a = Ambient(0, { 4 });
	// StartTimes does not finish looping voices, so the channel is still there to be inspected and
	// stopped below.
	EXPECT_EQ(StartTimes(50), (std::vector<int>{ 2 }));
	ASSERT_EQ(ChannelList().size(), 1u);
	EXPECT_TRUE(ChannelList()[0]->ChanFlags & CHAN_LOOPING);
	a->Deactivate(nullptr);
	EXPECT_EQ(out->Calls("StopChannel").size(), 1u);
}

TEST_F(Ambients, DistancesAndVolumeComeFromTheArguments)
{
	struct Case { std::vector<int> args; float volume; bool forced; float min, max; };
	// Argument 1 is a volume in percent, where 0 means full. Arguments 2 and 3 are the distances,
	// and the pair 200, 100 is ignored because it is reversed. Argument 4 scales them, so 100 and
	// 400 times 2 give 200 and 800, while a scale of 0 leaves them as they are.
	const Case cases[] = {
		{ { 7, 0, 0, 0, 0 }, 1.f, false, 0, 0 },
		{ { 7, 50, 200, 100, 0 }, 0.5f, false, 0, 0 },
		{ { 7, 0, 100, 400, 2 }, 1.f, true, 200, 800 },
		{ { 7, 0, 100, 400, 0 }, 1.f, true, 100, 400 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.args[2]);
		out->calls.clear();
		AActor *a = Ambient(0, { c.args[0], c.args[1], c.args[2], c.args[3], c.args[4] });
		// 40 tics hold one start of a 35-tic period and not a second.
		StartTimes(40);
		std::vector<RecordedCall> starts = out->Calls("StartSound3D");
		ASSERT_EQ(starts.size(), 1u);
		EXPECT_FLOAT_EQ(starts[0].volume, c.volume);
		if (c.forced)
		{
			EXPECT_EQ(starts[0].rolloff.Kind, RK_LINEAR);
			EXPECT_FLOAT_EQ(starts[0].rolloff.MinDist, c.min);
			EXPECT_FLOAT_EQ(starts[0].rolloff.MaxDist, c.max);
		}
		else
		{
			EXPECT_EQ(starts[0].rolloff.MinDist, S_Rolloff.MinDist);
		}
		// Left alive, this thing would sound again during the next row and spoil its count of one.
		a->Destroy();
	}
}

TEST_F(Ambients, AThingWithoutItsDefinitionOrSoundGoesAway)
{
	AActor *none = Ambient(0, { 99 });
	// No tic has run yet: the missing definition is noticed within BeginPlay.
	EXPECT_TRUE(none->ObjectFlags & OF_EuthanizeMe);
	// A definition whose sound is no sound at all.
	::Ambients[6].Sound = 0;
	::Ambients[6].Type = 2;
	::Ambients[6].PeriodMin = 35;
	AActor *silent = Ambient(0, { 6 });
	EXPECT_FALSE(silent->ObjectFlags & OF_EuthanizeMe);
	snd->Tic(40);
	EXPECT_TRUE(silent->ObjectFlags & OF_EuthanizeMe) << "destroyed at its first due tic";
}

// ---------------------------------------------------------------------------------------------
// MUSINFO and music changers

class MusicChangers : public Ambients
{
protected:
	// The order matters: MAP07 must be defined before MUSINFO is parsed, or its entries would land
	// in the default level info, and the lumps must be loaded by the base SetUp before they can be
	// parsed.
	void SetUp() override
	{
		level_info_t map;
		map.MapName = "MAP07";
		wadlevelinfos.Push(map);
		Ambients::SetUp();
		CaptureConsole([] { S_ParseMusInfo(); });
		savedVolume = snd_musicvolume;
		// At volume 0 a music request just records its name and order. D_ONE holds plain text,
		// which could not be played.
		snd_musicvolume = 0.f;
	}
	void TearDown() override
	{
		snd_musicvolume = savedVolume;
		S_StopMusic(true);
		LastSong = "";
		// level.info may point into this table, so it is cleared as well before the level is taken
		// down.
		wadlevelinfos.Clear();
		TheDefaultLevelInfo.MusicMap.Clear();
		::level.info = nullptr;
		Ambients::TearDown();
	}
	float savedVolume = 0.5f;
};

TEST_F(MusicChangers, MusInfoFillsTheMapsOwnTableOrTheDefault)
{
	level_info_t *map7 = FindLevelInfo("MAP07");
	// FindLevelInfo answers with the default info for an unknown map, so this shows that MAP07 was
	// really found.
	ASSERT_NE(map7, &TheDefaultLevelInfo);
	ASSERT_NE(map7->MusicMap.CheckKey(1), nullptr);
	EXPECT_EQ(*map7->MusicMap.CheckKey(1), FName("D_ONE"));
	EXPECT_EQ(*map7->MusicMap.CheckKey(2), FName("D_TWO"));
	EXPECT_EQ(map7->MusicMap.CheckKey(0), nullptr) << "numbers below 1 are ignored";
	ASSERT_NE(TheDefaultLevelInfo.MusicMap.CheckKey(3), nullptr) << "a map without a definition of its own";
	EXPECT_EQ(*TheDefaultLevelInfo.MusicMap.CheckKey(3), FName("D_THREE"));
}

TEST_F(MusicChangers, EnteringASectorWaitsThirtyTicsForItsChanger)
{
	AActor *body = snd->level->PlaceBody(1, "PlayerBody");
	body->player = &players[consoleplayer];
	players[consoleplayer].mo = static_cast<APlayerPawn *>(body);
	const PClass *cls = PClass::FindClass("MusicChanger");
	ASSERT_NE(cls, nullptr);
	AActor *first = AActor::StaticSpawn(cls, 192 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE);
	first->args[0] = 1;
	first->args[1] = 5;
	AActor *second = AActor::StaticSpawn(cls, 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE);
	second->args[0] = 2;

	player_t *p = &players[consoleplayer];
	static_cast<ASectorAction *>(first)->TriggerAction(body, SECSPAC_Enter);
	EXPECT_EQ(p->musicActor, first);
	EXPECT_EQ(p->musicTics, 30);
	// A value other than 30 makes a restarted countdown visible.
	p->musicTics = 12;
	static_cast<ASectorAction *>(first)->TriggerAction(body, SECSPAC_Enter);
	EXPECT_EQ(p->musicTics, 12) << "re-entering does not restart the countdown";
	static_cast<ASectorAction *>(second)->TriggerAction(body, SECSPAC_Enter);
	EXPECT_EQ(p->musicActor, second);
	EXPECT_EQ(p->musicTics, 30);

	::level.info = FindLevelInfo("MAP07");
	// Called directly instead of running out the countdown. args[0] = 1 picks D_ONE from MAP07's
	// table and args[1] = 5 becomes the order.
	std::string printed = CaptureConsole([&] { S_MusicChangerTakesEffect(p, first); });
	EXPECT_EQ(mus_playing.Name, "D_ONE");
	EXPECT_EQ(mus_playing.Order, 5);
	// players is global and outlives the level, so the links are cut before TearDown destroys the
	// body.
	players[consoleplayer].mo = nullptr;
	body->player = nullptr;
}

}
