// The channel system over a recording output: slot choice and replacement, the compatibility
// slot rule, singular sounds and the nearby-instance limit, priorities, pitch, alias resolution,
// a destroyed actor's sounds, positions and rolloff, the listener update, pausing, eviction and
// restarts, sample loading, and the sound section of savegames.

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <math.h>

#include "support/archivefile.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/soundlevel.h"

#include "actor.h"
#include "compatibility.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "g_level.h"
#include "i_music.h"
#include "i_sound.h"
#include "m_random.h"
#include "po_man.h"
#include "r_defs.h"
#include "r_state.h"
#include "s_environment.h"
#include "c_cvars.h"
#include "s_sndseq.h"
#include "s_sound.h"
#include "w_wad.h"

using namespace testsupport;

// Only the destroyed-actor test changes this setting, and it puts the old value back itself,
// because the fixture restores just i_compatflags.
EXTERN_CVAR(Int, compatflags2);

namespace
{

const std::vector<std::string> Lumps = { "DSONE", "DSTWO", "DSTHREE", "DSLOOP", "DSEMPTY", "DSPITCH" };

// Several names share a lump on purpose: one and quiet use dsone, two and single use dstwo, three
// and limited use dsthree. The zero limits on one, two and loop let a test start many copies close
// together, so that slot rules can be checked without the nearby limit stepping in.
const char *const Info =
	"one dsone\n"
	"two dstwo\n"
	"three dsthree\n"
	"loop dsloop\n"
	"empty dsempty\n"
	"pitched dspitch\n"
	"$pitchshift pitched 4\n"
	"single dstwo\n"
	"$singular single\n"
	"limited dsthree\n"
	"$limit limited 2 256\n"
	"quiet dsone\n"
	"$volume quiet 0.5\n"
	"$limit one 0\n"
	"$limit two 0\n"
	"$limit loop 0\n"
	"$alias aka one\n"
	"$random either { two three }\n";

// Each test gets a fresh level, sound table and recording output. Tests act through the S_
// functions, then compare two views: ChannelList() for the records the sound system keeps, and out
// for the calls and voices that reached the output. The two differ for evicted channels, which
// have a record but no voice.
class SoundChannels : public ::testing::Test
{
protected:
	void SetUp() override
	{
		savedCompat = i_compatflags;
		// Cleared before anything plays, so that pitch variation and random lists give the same
		// results in every run.
		FRandom::StaticClearRandom();
		snd.reset(new SoundLevel(ResourcesPath(), Lumps, Info, "", 4, 1));
		ASSERT_TRUE(snd->ok) << snd->error;
		// A borrowed pointer into snd. A test that replaces snd has to fetch it again, as
		// DigitizedLumpsAreHandedOverRaw does.
		out = snd->out.get();
	}
	void TearDown() override
	{
		// The level goes first, while the settings the test ran with still hold; the globals that
		// outlive it are reset afterwards.
		snd.reset();
		i_compatflags = savedCompat;
		gamestate = GS_STARTUP;
	}
	static FSoundID Id(const char *name)
	{
		return FSoundID(S_FindSound(name));
	}
	// The positions expected further down show the layout: the body of room 0 stands at x 64, room
	// 1 at 192 and room 2 at 320, each at map y 64 on a floor of height 0. Neighbouring bodies are
	// therefore 128 units apart.
	AActor *Body(int room)
	{
		return snd->level->PlaceBody(room);
	}
	// The slots of the actor's channels, newest first.
	static std::vector<int> Slots(AActor *actor)
	{
		std::vector<int> slots;
		for (FSoundChan *c : ChannelList())
		{
			// Evicted records count here too, since the walk is over the channel list and not over
			// the output's voices.
			if (c->SourceKind == SRC_ACTOR && c->SourceActor == actor) slots.push_back(c->SourceChannel);
		}
		return slots;
	}

	std::unique_ptr<SoundLevel> snd;
	RecordingOutput *out = nullptr;
	int savedCompat = 0;
};

// The rows trace the search: slot 0 itself when free, then 7, 6 and so on down to 1. With 0 and 7
// used the next start lands on 6; with all eight used the start is refused, written as -1.
TEST_F(SoundChannels, SlotZeroTakesAFreeSlotFromSevenDown)
{
	AActor *a = Body(0);
	struct Case { std::vector<int> used; int expected; };
	const Case cases[] = {
		{ {}, 0 }, { { 0 }, 7 }, { { 0, 7 }, 6 }, { { 0, 7, 6, 5, 4, 3, 2 }, 1 }, { { 0, 1, 2, 3, 4, 5, 6, 7 }, -1 },
	};
	for (const Case &c : cases)
	{
		// Each row needs an empty list, or slots from the row before would count as used. The loop
		// hands back any records the stop may leave.
		S_StopSound(a, 0);
		while (Channels != nullptr) S_ReturnChannel(Channels);
		for (int slot : c.used) S_Sound(a, slot, Id("loop"), 1, ATTN_NORM);
		size_t before = ChannelList().size();
		S_Sound(a, CHAN_AUTO, Id("one"), 1, ATTN_NORM);
		if (c.expected < 0)
		{
			EXPECT_EQ(ChannelList().size(), before) << "all eight slots used";
		}
		else
		{
			ASSERT_EQ(ChannelList().size(), before + 1);
			// New channels are put at the head of the list, so index 0 is the sound just started.
			EXPECT_EQ(ChannelList()[0]->SourceChannel, c.expected) << "used " << c.used.size();
		}
	}
}

// The second start on CHAN_ITEM, slot 3, stops the first, which leaves one stop and one voice. The
// two automatic starts then find slot 0 free and after that 7, so the list reads 7, 0, 3 from the
// newest and the stop count stays at 1.
TEST_F(SoundChannels, ASoundOnAUsedSlotReplacesTheOlderOneSlotZeroDoesNot)
{
	AActor *a = Body(0);
	S_Sound(a, CHAN_ITEM, Id("one"), 1, ATTN_NORM);
	S_Sound(a, CHAN_ITEM, Id("two"), 1, ATTN_NORM);
	EXPECT_EQ(out->Calls("StopChannel").size(), 1u);
	EXPECT_EQ(out->voices.size(), 1u);
	EXPECT_EQ(Slots(a), (std::vector<int>{ 3 }));
	EXPECT_EQ(ChannelList()[0]->PlayedSound, Id("two"));

	S_Sound(a, CHAN_AUTO, Id("one"), 1, ATTN_NORM);
	S_Sound(a, CHAN_AUTO, Id("one"), 1, ATTN_NORM);
	EXPECT_EQ(Slots(a), (std::vector<int>{ 7, 0, 3 }));
	EXPECT_EQ(out->Calls("StopChannel").size(), 1u);
}

// Under this flag the weapon and voice requests both land on slot 1, so the second replaces the
// first. The stop names CHAN_BODY, where nothing was ever asked for, and still silences the actor.
TEST_F(SoundChannels, CompatibleSlotsPlayEverythingOnSlotOneAndStopAnySlot)
{
	i_compatflags |= COMPATF_SOUNDSLOTS;
	AActor *a = Body(0);
	S_Sound(a, CHAN_WEAPON, Id("one"), 1, ATTN_NORM);
	S_Sound(a, CHAN_VOICE, Id("two"), 1, ATTN_NORM);
	EXPECT_EQ(Slots(a), (std::vector<int>{ 1 })) << "one sound at a time";
	S_StopSound(a, CHAN_BODY);
	EXPECT_TRUE(Slots(a).empty());
}

// A repeated one-shot is dropped without a record, so the list stays at one. A looping request is
// kept as an evicted record instead, because it may still be wanted when the first one ends; the
// voice count shows that it isn't heard yet.
TEST_F(SoundChannels, SingularSoundsStartOnceAndALoopingOneWaitsEvicted)
{
	S_Sound(CHAN_AUTO, Id("single"), 1, ATTN_NONE);
	S_Sound(CHAN_AUTO, Id("single"), 1, ATTN_NONE);
	EXPECT_EQ(ChannelList().size(), 1u);
	S_Sound(CHAN_AUTO | CHAN_LOOPING, Id("single"), 1, ATTN_NONE);
	ASSERT_EQ(ChannelList().size(), 2u);
	EXPECT_TRUE(ChannelList()[0]->ChanFlags & CHAN_EVICTED);
	EXPECT_EQ(out->voices.size(), 1u);
}

// The definition allows 2 instances within 256 units. d shares a's room, so a is 0 units away and
// b is 192 - 64 = 128: both count, the limit is reached and d gets no channel. From c, a lies out
// of range, so at most one instance counts and the start goes through.
TEST_F(SoundChannels, TheNearbyLimitCountsInstancesWithinItsRange)
{
	AActor *a = Body(0), *b = Body(1), *c = Body(3), *d = Body(0);
	S_Sound(a, CHAN_VOICE, Id("limited"), 1, ATTN_NORM);
	S_Sound(b, CHAN_VOICE, Id("limited"), 1, ATTN_NORM);
	S_Sound(d, CHAN_VOICE, Id("limited"), 1, ATTN_NORM);
	EXPECT_TRUE(Slots(d).empty()) << "two play within 256 units";
	S_Sound(c, CHAN_VOICE, Id("limited"), 1, ATTN_NORM);
	EXPECT_EQ(Slots(c).size(), 1u) << "the one 128 units away counts, the one 384 away does not";

	// Meeting the same actor and slot before the count is full lets the sound replace it.
	S_Sound(a, CHAN_VOICE, Id("limited"), 1, ATTN_NORM);
	// Seen from a, the list runs c, b, a. c is too far to count, b makes one, and then a's own
	// channel on the same slot is met while the count is still below 2. The old sound is stopped
	// and replaced, which leaves the three voices of a, b and c.
	EXPECT_EQ(Slots(a).size(), 1u);
	EXPECT_EQ(out->Calls("StopChannel").size(), 1u);
	EXPECT_EQ(out->voices.size(), 3u);
}

// Seven copies play although the limit is 2. The four camera starts use the automatic slot, so
// they spread over free slots and none replaces another.
TEST_F(SoundChannels, TheCameraAndSourcelessSoundsAreNeverLimitedAndComeFirst)
{
	AActor *cam = Body(0);
	snd->SetCamera(cam);
	for (int i = 0; i < 4; ++i) S_Sound(cam, CHAN_AUTO, Id("limited"), 1, ATTN_NORM);
	for (int i = 0; i < 3; ++i) S_Sound(CHAN_AUTO, Id("limited"), 1, ATTN_NONE);
	EXPECT_EQ(out->voices.size(), 7u);
	// Camera and sourceless sounds share the same high priority, while a sound from another actor
	// gets 0, as the last check shows.
	for (FSoundChan *c : ChannelList()) EXPECT_EQ(c->Priority, 80);
	AActor *other = Body(2);
	S_Sound(other, CHAN_AUTO, Id("one"), 1, ATTN_NORM);
	EXPECT_EQ(ChannelList()[0]->Priority, 0);
}

// Three separate refusals: a name whose lump is the empty sound, a volume of 0, and sound number
// 0. None may leave a record or cause a call to the output.
TEST_F(SoundChannels, TheEmptySoundNeverPlaysAndZeroVolumeStartsNothing)
{
	S_Sound(CHAN_AUTO, Id("empty"), 1, ATTN_NONE);
	S_Sound(CHAN_AUTO, Id("one"), 0, ATTN_NONE);
	S_Sound(CHAN_AUTO, FSoundID(0), 1, ATTN_NONE);
	EXPECT_EQ(Channels, nullptr);
	EXPECT_TRUE(out->calls.empty());
}

// A shift of 4 gives a mask of 2^4 - 1 = 15, so the pitch may stray 15 either way from the normal
// 128: 128 - 15 = 113 and 128 + 15 = 143. A sound without a shift stays at exactly 128.
TEST_F(SoundChannels, PitchFollowsTheMask)
{
	S_Sound(CHAN_AUTO, Id("one"), 1, ATTN_NONE);
	EXPECT_EQ(out->calls.back().pitch, 128);
	// Both start outside the possible range, so the first sample replaces them.
	int low = 999, high = 0;
	for (int i = 0; i < 4000; ++i)
	{
		// A sourceless start is neither limited nor replaces an earlier one, so the last recorded
		// call belongs to this start.
		S_Sound(CHAN_AUTO, Id("pitched"), 1, ATTN_NONE);
		low = std::min(low, out->calls.back().pitch);
		high = std::max(high, out->calls.back().pitch);
	}
	EXPECT_EQ(low, 113);
	EXPECT_EQ(high, 143);
}

// A channel keeps two numbers: PlayedSound, the entry the links led to, and RequestedSound, the
// name the caller used. Queries compare the request, so asking for one finds nothing while aka
// plays it. Code that looks for its own sound must use the name it started.
TEST_F(SoundChannels, AliasesAndRandomListsPlayTheirTargetButAnswerToTheRequest)
{
	AActor *a = Body(0);
	S_Sound(a, CHAN_VOICE, Id("aka"), 1, ATTN_NORM);
	FSoundChan *c = ChannelList()[0];
	EXPECT_EQ(c->PlayedSound, Id("one"));
	EXPECT_EQ(c->RequestedSound, Id("aka"));
	EXPECT_TRUE(S_GetSoundPlayingInfo(a, Id("aka")));
	EXPECT_FALSE(S_GetSoundPlayingInfo(a, Id("one")));
	EXPECT_TRUE(S_IsActorPlayingSomething(a, CHAN_VOICE, Id("aka")));
	// Zero stands for any slot and any sound here; with a slot given, only that slot is looked at.
	EXPECT_TRUE(S_IsActorPlayingSomething(a, 0, 0));
	EXPECT_FALSE(S_IsActorPlayingSomething(a, CHAN_WEAPON, 0));

	S_Sound(a, CHAN_WEAPON, Id("either"), 1, ATTN_NORM);
	// Either member is a valid pick, so the test accepts both and doesn't depend on the random
	// sequence.
	int played = ChannelList()[0]->PlayedSound;
	EXPECT_TRUE(played == Id("two") || played == Id("three"));

	S_Sound(CHAN_AUTO, Id("quiet"), 1, ATTN_NONE);
	EXPECT_FLOAT_EQ(out->calls.back().volume, 0.5f);
	// The change has to reach the voice that is already playing, not just the record, so the check
	// reads the output's last call.
	EXPECT_TRUE(S_ChangeSoundVolume(a, CHAN_VOICE, 0.25f));
	EXPECT_FLOAT_EQ(out->calls.back().volume, 0.25f);
}

TEST_F(SoundChannels, ALinkThatLeadsBackToItselfEndsTheRequest)
{
	// The table refuses cycles when it is read; one made afterwards still cannot hang a start.
	S_sfx[Id("aka")].Link = unsigned(int(Id("aka")));
	// Coming back from this call at all is the main check; following the links without an end
	// would hang the test here.
	S_Sound(CHAN_AUTO, Id("aka"), 1, ATTN_NONE);
	EXPECT_EQ(Channels, nullptr);
}

// With no successor, the one-shot turns into a point sound where the actor stood and plays out,
// while the loop is stopped because nothing would be left to end it. Given a successor, as with b
// and c, even a loop moves over and keeps its slot, here CHAN_BODY, which is 4.
TEST_F(SoundChannels, ADestroyedActorLeavesOneShotsAtItsPlaceAndStopsLoops)
{
	AActor *a = Body(1);
	S_Sound(a, CHAN_VOICE, Id("one"), 1, ATTN_NORM);
	S_Sound(a, CHAN_BODY | CHAN_LOOPING, Id("loop"), 1, ATTN_NORM);
	S_RelinkSound(a, nullptr);
	std::vector<FSoundChan *> list = ChannelList();
	ASSERT_EQ(list.size(), 1u);
	EXPECT_EQ(list[0]->SourceKind, SRC_POINT);
	// The point is stored as x, height, map y, so index 2 holds the map's y of 64.
	EXPECT_FLOAT_EQ(list[0]->SourcePoint[0], 192.f);
	EXPECT_FLOAT_EQ(list[0]->SourcePoint[2], 64.f);

	AActor *b = Body(0), *c = Body(2);
	S_Sound(b, CHAN_BODY | CHAN_LOOPING, Id("loop"), 1, ATTN_NORM);
	S_RelinkSound(b, c);
	EXPECT_EQ(Slots(c), (std::vector<int>{ 4 }));

	// With the compatible cut-off a one-shot stops with its actor too.
	int saved = compatflags2;
	// Use only EXPECT between here and the restore below: a failing ASSERT would return early and
	// leave the cut-off set for later tests.
	compatflags2 = COMPATF2_SOUNDCUTOFF;
	AActor *d = Body(3);
	S_Sound(d, CHAN_VOICE, Id("one"), 1, ATTN_NORM);
	// Channels from the earlier parts are still in the list, so the check is on the difference.
	size_t before = ChannelList().size();
	S_RelinkSound(d, nullptr);
	EXPECT_EQ(ChannelList().size(), before - 1);
	compatflags2 = saved;
}

TEST_F(SoundChannels, ANewSoundReplacesOnlyTheSameSourceOnTheSameSlot)
{
	// Each row: two starts and how many channels the second one stops.
	using Start = std::function<void()>;
	// The returned functions copy their arguments, because sec and slot are gone by the time the
	// table's rows are run.
	auto onSector = [&](int sec, int slot) { return Start([=] { S_Sound(&sectors[sec], slot, Id("one"), 1, ATTN_NORM); }); };
	auto onPoint = [&](int x, int slot) {
		return Start([=] { S_Sound(x * FRACUNIT, 7 * FRACUNIT, 6 * FRACUNIT, slot, Id("one"), 1, ATTN_NORM); });
	};
	// Sourceless sounds never replace each other even on the same named slot, which the last row
	// checks.
	auto onNothing = [&](int slot) { return Start([=] { S_Sound(slot, Id("one"), 1, ATTN_NONE); }); };
	struct Case { const char *what; Start first, second; size_t stops; };
	const Case cases[] = {
		{ "sector, same slot", onSector(2, CHAN_ITEM), onSector(2, CHAN_ITEM), 1 },
		{ "sector, slot 0", onSector(2, CHAN_AUTO), onSector(2, CHAN_AUTO), 0 },
		{ "sector, other sector", onSector(2, CHAN_ITEM), onSector(1, CHAN_ITEM), 0 },
		{ "sector, other slot", onSector(2, CHAN_ITEM), onSector(2, CHAN_BODY), 0 },
		{ "point, same place", onPoint(5, CHAN_VOICE), onPoint(5, CHAN_VOICE), 1 },
		{ "point, other place", onPoint(5, CHAN_VOICE), onPoint(6, CHAN_VOICE), 0 },
		{ "no source", onNothing(CHAN_VOICE), onNothing(CHAN_VOICE), 0 },
	};
	for (const Case &c : cases)
	{
		S_StopAllChannels();
		c.first();
		// The count is taken after the first start, since stops from clearing the previous row are
		// recorded as well.
		size_t stops = out->Calls("StopChannel").size();
		c.second();
		EXPECT_EQ(out->Calls("StopChannel").size() - stops, c.stops) << c.what;
		// Two starts less the stopped ones: the same sector and slot leaves 2 - 1 = 1 channel, a
		// different slot leaves 2 - 0 = 2.
		EXPECT_EQ(ChannelList().size(), 2 - c.stops) << c.what;
	}
}

// Two rules are checked through both start functions: sounds flagged CHAN_LOCAL_ONLY are kept from
// other actors when the compatibility setting is on, and a silenced sector mutes its actors. When
// both compatibility flags are set, the slot rule wins: the sounds are heard, but the second
// replaces the first on slot 1.
TEST_F(SoundChannels, SilencedActorsAndOtherPlayersPickupsMakeNoSound)
{
	AActor *cam = Body(0), *a = Body(1);
	snd->SetCamera(cam);
	// Each row: the actor, the compatibility flags, whether its sector is silenced, and how many
	// channels the two starts leave (the compatible slots put both on slot 1).
	struct Case { const char *what; AActor *actor; int compat; bool silent; size_t channels; };
	const Case cases[] = {
		{ "pickup of another actor", a, COMPATF_SILENTPICKUP, false, 0 },
		{ "pickup of the camera", cam, COMPATF_SILENTPICKUP, false, 2 },
		{ "pickup without the setting", a, 0, false, 2 },
		{ "compatible slots win", a, COMPATF_SILENTPICKUP | COMPATF_SOUNDSLOTS, false, 1 },
		{ "silenced sector", a, 0, true, 0 },
	};
	for (const Case &c : cases)
	{
		S_StopAllChannels();
		// Assigned outright and not added, so that a row sees only its own flags; TearDown brings
		// the saved value back.
		i_compatflags = c.compat;
		DWORD flags = c.actor->Sector->Flags;
		if (c.silent) c.actor->Sector->Flags |= SECF_SILENT;
		// The multiplication binds before the or and gives either the flag or 0. The silenced row
		// leaves the flag out, so only the sector can be what mutes it.
		S_Sound(c.actor, CHAN_ITEM | CHAN_LOCAL_ONLY * !c.silent, Id("one"), 1, ATTN_NORM);
		S_SoundMinMaxDist(c.actor, CHAN_BODY | CHAN_LOCAL_ONLY * !c.silent, Id("two"), 1, 100, 400);
		c.actor->Sector->Flags = flags;
		EXPECT_EQ(ChannelList().size(), c.channels) << c.what;
	}
}

// An alias and its target are combined unevenly: the volume comes from the requested entry alone,
// 0.5 and not 0.5 * 0.25, whereas the rolloff falls through to the target when the alias has none.
TEST_F(SoundChannels, VolumeAndRolloffComeFromTheRequestAndItsTarget)
{
	AActor *a = Body(1);
	sfxinfo_t &alias = S_sfx[Id("aka")], &target = S_sfx[Id("one")];
	alias.Volume = 0.5f;
	target.Volume = 0.25f;
	target.Rolloff = { RK_INVERSE, 50, 2 };
	S_Sound(a, CHAN_VOICE, Id("aka"), 1, ATTN_NORM);
	// A copy, because the next start adds to the recorded calls.
	RecordedCall c = out->calls.back();
	EXPECT_FLOAT_EQ(c.volume, 0.5f) << "only the requested entry's volume";
	EXPECT_EQ(c.rolloff.Kind, RK_INVERSE) << "an alias without a rolloff takes its target's";
	EXPECT_EQ(c.rolloff.MinDist, 50);

	alias.Rolloff = { RK_LINEAR, 10, 20 };
	S_Sound(a, CHAN_VOICE, Id("aka"), 1, ATTN_NORM);
	EXPECT_EQ(out->calls.back().rolloff.MinDist, 10) << "its own rolloff is kept";

	// A forced rolloff wins when it has a minimum distance; without one the sound's own stays.
	S_SoundMinMaxDist(a, CHAN_VOICE, Id("one"), 1, 100, 400);
	c = out->calls.back();
	EXPECT_EQ(c.rolloff.Kind, RK_LINEAR);
	EXPECT_EQ(c.rolloff.MinDist, 100);
	EXPECT_EQ(c.rolloff.MaxDist, 400);
	EXPECT_FLOAT_EQ(c.distscale, 1);
	// A minimum of 0 means that nothing is forced, so the entry's own inverse rolloff returns; for
	// a sound without one, the general S_Rolloff applies, as the last check shows.
	S_SoundMinMaxDist(a, CHAN_VOICE, Id("one"), 1, 0, 400);
	EXPECT_EQ(out->calls.back().rolloff.Kind, RK_INVERSE);
	S_SoundMinMaxDist(a, CHAN_VOICE, Id("two"), 1, 0, 400);
	EXPECT_EQ(out->calls.back().rolloff.MinDist, S_Rolloff.MinDist) << "the default";
}

TEST_F(SoundChannels, TheListenerHearsFromItsActorsZoneAndWater)
{
	// The map's zone table is replaced by a local one with a single entry, which the sector
	// reaches through ZoneNumber 0.
	ReverbContainer *zoneTable[1] = { DefaultEnvironments[1] };
	ReverbContainer **savedZones = zones;
	int savedCount = numzones;
	zones = zoneTable;
	numzones = 1;
	AActor *a = Body(1);
	a->Sector->ZoneNumber = 0;
	a->waterlevel = 3;
	SoundListener listener;
	S_SetListener(listener, a);
	EXPECT_EQ(listener.ReverbZone, DefaultEnvironments[1]);
	EXPECT_TRUE(listener.IsUnderwater);
	EXPECT_TRUE(listener.HasActor);
	EXPECT_EQ(listener.Velocity, TVector3<float>(0, 0, 0));
	// Only level 3 counts as under water; at 2 the listener still hears normally.
	a->waterlevel = 2;
	S_SetListener(listener, a);
	EXPECT_FALSE(listener.IsUnderwater);
	S_SetListener(listener, nullptr);
	EXPECT_EQ(listener.ReverbZone, nullptr);
	EXPECT_FALSE(listener.HasActor);
	// The table is a local array, so the globals must stop pointing at it before the test returns.
	zones = savedZones;
	numzones = savedCount;
}

// ---------------------------------------------------------------------------------------------
// Rolloff and positions

TEST(Rolloff, ValuesAtDistances)
{
	// For the inverse kind, max isn't a distance but the factor by which the falloff grows. log is
	// the third argument of S_GetRolloff and picks the scale of the result, so the same distance
	// gives two different numbers.
	struct Case { int kind; float min, max, dist; bool log; float expected; };
	// At 150 between 100 and 200 the fraction left is (200 - 150) / 100 = 0.5. Linear returns it
	// as it is when log is true, and log10(9 * 0.5 + 1), about 0.74, when it is false. Classic is
	// the reverse: (10^0.5 - 1) / 9, about 0.24, and then 0.5. The inverse rows fit min / (min +
	// max * (dist - min)): 100 / (100 + 200) is a third, and 10 / (10 - 0.1 * 10) would be 1.11,
	// so it is held at 1.
	const Case cases[] = {
		{ RK_LINEAR, 100, 200, 150, true, 0.5f },
		{ RK_CLASSIC, 100, 200, 150, true, float((sqrt(10.) - 1) / 9) },
		{ RK_INVERSE, 100, 1, 300, true, 100.f / 300.f },
		{ RK_CLASSIC, 100, 200, 100, true, 1.f },
		{ RK_INVERSE, 300, 1, 250, true, 1.f },
		{ RK_LINEAR, 100, 200, 250, true, 0.f },
		{ RK_CLASSIC, 100, 200, 150, false, 0.5f },
		{ RK_LINEAR, 100, 200, 150, false, float(log10(9 * 0.5 + 1)) },
		{ RK_CURVE, 100, 200, 150, false, 0.5f },		// without a curve the fraction stays
		// Inverse curves with distances of nothing or below it are silent past the reference
		// distance and never louder than full, instead of dividing by nothing.
		{ RK_INVERSE, 0, 0, 50, true, 0.f },
		{ RK_INVERSE, 0, 5, 50, true, 0.f },
		{ RK_INVERSE, 10, -1, 50, true, 0.f },
		{ RK_INVERSE, 10, -0.1f, 20, true, 1.f },
	};
	for (const Case &c : cases)
	{
		FRolloffInfo r = { c.kind, c.min, c.max };
		EXPECT_NEAR(S_GetRolloff(&r, c.dist, c.log), c.expected, 1e-5) << c.kind << " at " << c.dist;
	}
	// No rolloff at all means silence, not full volume.
	EXPECT_EQ(S_GetRolloff(nullptr, 10, true), 0.f);
}

TEST(Rolloff, ACustomCurveIsReadByTheFractionOfTheWay)
{
	// With each byte equal to its index, the result tells which byte was read.
	BYTE curve[128];
	for (int i = 0; i < 128; ++i) curve[i] = BYTE(i);
	S_SoundCurve = curve;
	S_SoundCurveSize = 128;
	FRolloffInfo r = { RK_CURVE, 100, 200 };
	// 175 is a quarter of the way back from the maximum: v = 0.25 reads byte 96.
	EXPECT_NEAR(S_GetRolloff(&r, 175, false), 96 / 127.f, 1e-6);
	// On the other scale the curve value 96 / 127, about 0.756, goes through (10^v - 1) / 9 and
	// gives about 0.52.
	EXPECT_NEAR(S_GetRolloff(&r, 175, true), (powf(10.f, 96 / 127.f) - 1) / 9, 1e-5);
	// The curve lives on this test's stack, so the globals are cleared before it goes out of
	// scope.
	S_SoundCurve = nullptr;
	S_SoundCurveSize = 0;
}

TEST_F(SoundChannels, PositionsFollowTheirSources)
{
	AActor *cam = Body(1);
	cam->z = 40 * FRACUNIT;
	snd->SetCamera(cam);
	// Sound vectors hold x, height, map y. The listener in room 1 is therefore at (192, 40, 64),
	// and most expected values below reuse some of these numbers.
	TVector3<float> pos;

	// A point with the listener's height keeps its x and y.
	float pt[3] = { 10, 20, 30 };
	// The flag swaps only the height: the point's 20 becomes the listener's 40.
	CalcPosVel(SRC_POINT, nullptr, nullptr, nullptr, pt, 0, CHAN_LISTENER_HEIGHT, &pos, nullptr);
	EXPECT_EQ(pos, TVector3<float>(10, 40, 30));
	CalcPosVel(SRC_POINT, nullptr, nullptr, nullptr, pt, 0, 0, &pos, nullptr);
	EXPECT_EQ(pos, TVector3<float>(10, 20, 30));

	// An area sound of the listener's own sector comes from the listener, on the floor for slot 1.
	CalcPosVel(SRC_SECTOR, nullptr, &sectors[1], nullptr, nullptr, 1, CHAN_AREA_SOUND, &pos, nullptr);
	EXPECT_EQ(pos, TVector3<float>(192, 0, 64));
	// Another sector's comes from its nearest edge, at the ceiling for slot 2.
	CalcPosVel(SRC_SECTOR, nullptr, &sectors[3], nullptr, nullptr, 2, CHAN_AREA_SOUND, &pos, nullptr);
	EXPECT_EQ(pos, TVector3<float>(384, 128, 64));
	// With this flag an area sound gives up the nearest-edge rule and uses the sector's fixed
	// origin, x 448 instead of the edge at 384. Slot 4 is neither the floor nor the ceiling slot,
	// so the height is the listener's 40.
	i_compatflags |= COMPATF_SECTORSOUNDS;
	CalcPosVel(SRC_SECTOR, nullptr, &sectors[3], nullptr, nullptr, 4, CHAN_AREA_SOUND, &pos, nullptr);
	EXPECT_EQ(pos, TVector3<float>(448, 40, 64)) << "the sector's sound origin";
	// Without the area flag a sector sound is at its origin, at the listener's height.
	CalcPosVel(SRC_SECTOR, nullptr, &sectors[0], nullptr, nullptr, 0, 0, &pos, nullptr);
	EXPECT_EQ(pos, TVector3<float>(64, 40, 64));

	AActor *a = Body(2);
	// Velocity is given to the output in units per second: one unit per tic at 35 tics a second
	// makes 35.
	a->velx = FRACUNIT;
	TVector3<float> vel;
	CalcPosVel(SRC_ACTOR, a, nullptr, nullptr, nullptr, 0, 0, &pos, &vel);
	EXPECT_EQ(pos, TVector3<float>(320, 0, 64));
	EXPECT_EQ(vel, TVector3<float>(35, 0, 0));
	// A sound without a source sits exactly at the listener.
	CalcPosVel(SRC_NONE, nullptr, nullptr, nullptr, nullptr, 0, 0, &pos, nullptr);
	EXPECT_EQ(pos, TVector3<float>(192, 40, 64));
}

TEST_F(SoundChannels, APolyobjectSoundComesFromItsNearestSideBetweenThatSidesPlanes)
{
	// One side from (300, 0) to (300, 128) facing the third room (floor 0, ceiling 128).
	vertex_t v1 = {}, v2 = {};
	// The y of v1 stays 0 from the initialization, which makes the side run straight along the
	// map's y axis.
	v1.x = v2.x = 300 * FRACUNIT;
	v2.y = 128 * FRACUNIT;
	line_t line = {};
	side_t side = {};
	line.v1 = &v1;
	line.v2 = &v2;
	line.sidedef[0] = &side;
	// The side needs both links: its line gives the end points for the nearest spot, its sector
	// the floor and ceiling that bound the height.
	side.linedef = &line;
	side.sector = &sectors[2];
	FPolyObj poly;
	poly.Sides.Push(&side);

	AActor *cam = Body(1);
	snd->SetCamera(cam);
	// Each row: the listener's height and the height the sound comes from.
	struct Case { int listenerz, expected; };
	// The listener's height is clamped to the sector's 0 to 128, so 200 becomes 128 and -10
	// becomes 0.
	const Case cases[] = { { 40, 40 }, { 200, 128 }, { -10, 0 } };
	for (const Case &c : cases)
	{
		cam->z = c.listenerz * FRACUNIT;
		TVector3<float> pos;
		CalcPosVel(SRC_POLYOBJ, nullptr, nullptr, &poly, nullptr, CHAN_BODY, 0, &pos, nullptr);
		// The listener stands at map y 64, within the side's 0 to 128, so the nearest spot is
		// straight across at x 300 and the same y.
		EXPECT_EQ(pos, TVector3<float>(300, float(c.expected), 64)) << "listener at " << c.listenerz;
	}
}

TEST_F(SoundChannels, ThreeDSoundsGoToTheOutputWithTheirRolloffAndListener)
{
	AActor *cam = Body(0), *a = Body(2);
	// A quarter turn as a map angle, which the listener must hand on in radians, pi / 2.
	cam->angle = ANG90;
	snd->SetCamera(cam);
	S_Sound(a, CHAN_VOICE, Id("one"), 1, 2.f);
	RecordedCall c = out->calls.back();
	EXPECT_EQ(c.op, "StartSound3D");
	EXPECT_EQ(c.channum, CHAN_VOICE);
	EXPECT_FLOAT_EQ(c.distscale, 2.f);
	EXPECT_EQ(c.rolloff.MinDist, S_Rolloff.MinDist);
	EXPECT_EQ(c.pos, TVector3<float>(320, 0, 64));
	EXPECT_TRUE(out->lastListener.HasActor);
	EXPECT_NEAR(out->lastListener.FacingAngle, M_PI / 2, 1e-5);
	EXPECT_EQ(out->lastListener.Position, TVector3<float>(64, 0, 64));
	// The started-now mark stays until the next update, and eviction relies on it to tell a sound
	// dropped at birth from one that has played.
	EXPECT_EQ(ChannelList()[0]->ChanFlags & (CHAN_POSITIONAL | CHAN_STARTED_NOW), CHAN_POSITIONAL | CHAN_STARTED_NOW);

	S_Sound(CHAN_AUTO, Id("two"), 1, ATTN_NONE);
	// Without a source there is no place in the world, so the start goes through the plain call
	// and not the 3D one.
	EXPECT_EQ(out->calls.back().op, "StartSound");
	EXPECT_TRUE(ChannelList()[0]->ChanFlags & CHAN_LISTENER_HEIGHT);
}

TEST_F(SoundChannels, TheUpdateMovesPositionalChannelsAndTheListener)
{
	AActor *cam = Body(0), *a = Body(2);
	snd->SetCamera(cam);
	S_Sound(a, CHAN_VOICE, Id("one"), 1, ATTN_NORM);
	S_Sound(CHAN_AUTO, Id("two"), 1, ATTN_NONE);
	// The actors are moved by hand and nothing tells the sound system; the update has to read the
	// new places itself: 320 + 16 = 336 for the source, and 64 + 8 = 72 in the listener's third
	// component.
	a->x += 16 * FRACUNIT;
	cam->y += 8 * FRACUNIT;
	snd->Update();
	std::vector<RecordedCall> moves = out->Calls("UpdateSoundParams3D");
	ASSERT_EQ(moves.size(), 1u) << "only the positional channel";
	EXPECT_EQ(moves[0].pos, TVector3<float>(336, 0, 64));
	EXPECT_EQ(out->lastListener.Position, TVector3<float>(64, 0, 72));
	for (FSoundChan *c : ChannelList()) EXPECT_FALSE(c->ChanFlags & CHAN_STARTED_NOW);

	S_Sound(nullptr, CHAN_AUTO, Id("two"), 1, ATTN_NONE);
	snd->SetCamera(nullptr);
	snd->Update();
	EXPECT_FALSE(out->lastListener.HasActor);
}

TEST_F(SoundChannels, PausedEffectsRefuseAllButLoopsAndInterfaceSounds)
{
	// The arguments name what to leave alone: true keeps the music running, false lets the effects
	// be paused. S_ResumeSound(false) below likewise includes the effects.
	S_PauseSound(true, false);
	EXPECT_TRUE(SoundPaused);
	ASSERT_FALSE(out->Calls("SetSfxPaused").empty());
	EXPECT_EQ(out->Calls("SetSfxPaused").back().flags, 1);
	S_Sound(CHAN_AUTO, Id("one"), 1, ATTN_NONE);
	// A refused one-shot leaves no record, so it doesn't turn up late when the pause ends.
	EXPECT_EQ(Channels, nullptr);
	S_Sound(CHAN_AUTO | CHAN_INTERFACE, Id("one"), 1, ATTN_NONE);
	EXPECT_EQ(out->calls.back().flags, SSTART_NOPAUSE | SSTART_NOREVERB);
	S_Sound(CHAN_AUTO | CHAN_IGNORE_PAUSE, Id("two"), 1, ATTN_NONE);
	S_Sound(CHAN_WEAPON | CHAN_LOOPING, Id("loop"), 1, ATTN_NONE);
	// The interface sound, the one that ignores the pause and the loop; the plain one-shot is
	// missing.
	EXPECT_EQ(ChannelList().size(), 3u);
	S_ResumeSound(false);
	EXPECT_FALSE(SoundPaused);
	EXPECT_EQ(out->Calls("SetSfxPaused").back().flags, 0);
}

// A song that counts its pauses and resumes.
class CountingSong : public MusInfo
{
public:
	void Play(bool, int) override { Status = STATUS_PLAYING; }
	// Status is left untouched, so the song can't tell that it is paused. Pausing only once must
	// come from the sound system's own MusicPaused.
	void Pause() override { ++pauses; }
	void Resume() override { ++resumes; }
	void Stop() override { Status = STATUS_STOPPED; }
	bool IsPlaying() override { return Status == STATUS_PLAYING; }
	bool IsValid() const override { return true; }
	int pauses = 0, resumes = 0;
};

TEST_F(SoundChannels, MusicIsPausedOnceAndResumedOnlyWhenPaused)
{
	CountingSong song;
	// The song is a local object, so currSong is cleared at the end and no ASSERT may return
	// before that.
	currSong = &song;
	S_ResumeSound(true);
	EXPECT_EQ(song.resumes, 0) << "a song that is not paused is left alone";
	// The same order of arguments as before, now reversed in effect: the music is paused and the
	// effects go on. The second call must not reach the song again.
	S_PauseSound(false, true);
	S_PauseSound(false, true);
	EXPECT_EQ(song.pauses, 1);
	EXPECT_TRUE(MusicPaused);
	EXPECT_FALSE(SoundPaused) << "effects kept";
	S_ResumeSound(true);
	EXPECT_EQ(song.resumes, 1);
	EXPECT_FALSE(MusicPaused);
	currSong = nullptr;
}

// Zero means that focus was lost, 1 that it is back. Levels, the title level included, halt their
// sounds so they can go on where they were; the other screens only go silent. Each row ends active
// again, so the next starts from the same state.
TEST_F(SoundChannels, LosingFocusHaltsALevelAndSilencesOtherScreens)
{
	struct Case { gamestate_t state; int expected; };
	const Case cases[] = {
		{ GS_LEVEL, SoundRenderer::IS_HALTED }, { GS_TITLELEVEL, SoundRenderer::IS_HALTED },
		{ GS_INTERMISSION, SoundRenderer::IS_SILENT }, { GS_FINALE, SoundRenderer::IS_SILENT },
	};
	for (const Case &c : cases)
	{
		gamestate = c.state;
		S_SetSoundPaused(0);
		EXPECT_EQ(out->Calls("SetInactive").back().flags, c.expected);
		S_SetSoundPaused(1);
		EXPECT_EQ(out->Calls("SetInactive").back().flags, SoundRenderer::IS_ACTIVE);
	}
}

// ---------------------------------------------------------------------------------------------
// Eviction

TEST_F(SoundChannels, AOneShotDroppedAtOnceIsRestartedOnce)
{
	S_Sound(CHAN_AUTO, Id("one"), 1, ATTN_NONE);
	FSoundChan *c = ChannelList()[0];
	// No update has run since the start, so the channel still carries its started-now mark and a
	// drop at position 0 counts as never heard.
	out->Drop(c, 0);
	EXPECT_TRUE(c->ChanFlags & CHAN_EVICTED) << "dropped in the pass it started";
	snd->Update();
	ASSERT_TRUE(out->Playing(c));
	// The restart plays from the same record, so c stays valid until the second drop below frees
	// it.
	EXPECT_TRUE(out->calls.back().reused);
	// This mark is what limits a one-shot to a single second chance.
	EXPECT_TRUE(c->ChanFlags & CHAN_DISCARDABLE);

	// Dropped again, it is forgotten.
	out->Drop(c, 10);
	EXPECT_EQ(Channels, nullptr);

	// A restart that fails frees the record.
	S_Sound(CHAN_AUTO, Id("two"), 1, ATTN_NONE);
	out->Drop(ChannelList()[0], 0);
	out->failAllStarts = true;
	snd->Update();
	EXPECT_EQ(Channels, nullptr);
}

TEST_F(SoundChannels, AOneShotThatFinishesIsFreed)
{
	S_Sound(CHAN_AUTO, Id("one"), 1, ATTN_NONE);
	// The update clears the started-now mark, so the end that follows is taken as a real finish
	// and not as an eviction.
	snd->Update();
	out->Finish(ChannelList()[0]);
	EXPECT_EQ(Channels, nullptr);
	// Records are recycled: a finished channel moves to the free list.
	EXPECT_NE(FreeChannels, nullptr);
}

TEST_F(SoundChannels, ALoopBlockedByItsLimitPlaysOnceAllowed)
{
	// All three stand in one room, well within the 256 units, so a and b fill the limit of 2 and
	// only the loop is kept waiting.
	AActor *a = Body(0), *b = Body(0), *c = Body(0);
	S_Sound(a, CHAN_VOICE, Id("limited"), 1, ATTN_NORM);
	S_Sound(b, CHAN_VOICE, Id("limited"), 1, ATTN_NORM);
	S_Sound(c, CHAN_BODY | CHAN_LOOPING, Id("limited"), 1, ATTN_NORM);
	FSoundChan *loop = ChannelList()[0];
	EXPECT_TRUE(loop->ChanFlags & CHAN_EVICTED);
	snd->Update();
	// A second update, to see that a failed retry keeps the record for later ones.
	snd->Update();
	EXPECT_TRUE(loop->ChanFlags & CHAN_EVICTED) << "retried, still blocked";
	// This brings the count down from 2 to 1, so the next retry passes the limit.
	S_StopSound(a, CHAN_VOICE);
	snd->Update();
	EXPECT_FALSE(loop->ChanFlags & CHAN_EVICTED);
	EXPECT_TRUE(out->Playing(loop));
	// The record never played when it was made, yet it comes back with its sound's rolloff, not
	// with none (which would be silent a step away).
	RecordedCall restart = out->calls.back();
	EXPECT_EQ(restart.op, "StartSound3D");
	EXPECT_EQ(restart.rolloff.MinDist, S_Rolloff.MinDist);
	EXPECT_EQ(restart.rolloff.MaxDist, S_Rolloff.MaxDist);
}

TEST_F(SoundChannels, EvictingAllRemembersPositionsAndRestoringResumesThere)
{
	S_Sound(CHAN_AUTO | CHAN_LOOPING, Id("loop"), 1, ATTN_NONE);
	FSoundChan *c = ChannelList()[0];
	out->SetPosition(c, 321);
	S_EvictAllChannels();
	EXPECT_TRUE(c->ChanFlags & CHAN_EVICTED);
	EXPECT_TRUE(c->ChanFlags & CHAN_RESUME_POSITION);
	// The voice's position, 321, has to be saved in the record before the voice goes away; the
	// resume flag marks StartClock as such a position, and the restart passes it on with
	// SSTART_ABSTIME.
	EXPECT_EQ(c->StartClock, 321u);
	EXPECT_FALSE(out->Playing(c));
	S_RestoreEvictedChannels();
	EXPECT_TRUE(out->Playing(c));
	EXPECT_EQ(out->calls.back().flags, SSTART_LOOP | SSTART_ABSTIME);
}

// An evicted singular sound, one-shot or looping, plays again when no other channel was asked for
// it. With a second request in the list only one of the two comes back: the one-shot, restarted
// first, meets the loop's request and is given up, and the loop then plays.
TEST_F(SoundChannels, AnEvictedSingularSoundComesBackAlone)
{
	// The cast gives both list entries the same type, which a braced list in a range loop needs.
	for (int loop : { 0, int(CHAN_LOOPING) })
	{
		S_Sound(CHAN_AUTO | loop, Id("single"), 1, ATTN_NONE);
		FSoundChan *c = ChannelList()[0];
		S_EvictAllChannels();
		S_RestoreEvictedChannels();
		EXPECT_TRUE(out->Playing(c)) << "looping " << !!loop;
		EXPECT_FALSE(c->ChanFlags & CHAN_EVICTED) << "looping " << !!loop;
		S_StopAllChannels();
		// A record left over here would count as another request for the singular sound and spoil
		// the next round.
		ASSERT_EQ(Channels, nullptr);
	}

	S_Sound(CHAN_AUTO, Id("single"), 1, ATTN_NONE);
	S_Sound(CHAN_AUTO | CHAN_LOOPING, Id("single"), 1, ATTN_NONE);
	// Taken before the eviction, with the loop first as the newest. list[1] is freed during the
	// restore, so afterwards only list[0] may be followed.
	std::vector<FSoundChan *> list = ChannelList();
	S_EvictAllChannels();
	S_RestoreEvictedChannels();
	EXPECT_TRUE(out->Playing(list[0])) << "the loop";
	EXPECT_EQ(ChannelList(), std::vector<FSoundChan *>{ list[0] }) << "the one-shot's record is freed";
	EXPECT_EQ(out->voices.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Loading samples

TEST_F(SoundChannels, TwoNamesOfOneLumpLoadItOnce)
{
	// The second name finds the lump already loaded and is linked to the first instead of loading
	// it again, so both starts use sample 1. It still needs a rolloff of its own, or the general
	// default would be missing on quiet.
	S_Sound(CHAN_AUTO, Id("one"), 1, ATTN_NONE);
	S_Sound(CHAN_AUTO, Id("quiet"), 1, ATTN_NONE);
	EXPECT_EQ(out->samples.size(), 1u);
	EXPECT_EQ(S_sfx[Id("quiet")].Link, unsigned(Id("one")));
	EXPECT_EQ(S_sfx[Id("quiet")].Rolloff.MinDist, S_Rolloff.MinDist);
	EXPECT_EQ(out->Calls("StartSound")[1].sample, 1);
}

// The list's members come before their head in the table, so only caching the head can load them.
TEST_F(SoundChannels, CachingARandomHeadLoadsEveryMember)
{
	S_CacheSound(&S_sfx[Id("either")]);
	EXPECT_TRUE(S_sfx[Id("two")].IsUsed);
	EXPECT_TRUE(S_sfx[Id("two")].Handle.isValid());
	EXPECT_TRUE(S_sfx[Id("three")].Handle.isValid());
	EXPECT_EQ(out->samples.size(), 2u);
}

TEST_F(SoundChannels, DigitizedLumpsAreHandedOverRaw)
{
	// Format 3, rate 0, 4 samples: played at 11025; a count past the end, or one whose top bit
	// makes it negative, goes to the general loader with the whole lump.
	const std::string good("\x03\x00\x00\x00\x04\x00\x00\x00" "abcd", 12);
	// The length is given because the zero bytes would end the string early: 8 bytes of header and
	// 4 samples make 12. The literal is split before abcd, as those letters would otherwise be
	// read as part of the hex escape.
	const std::string bad("\x03\x00\x11\x2b\x09\x00\x00\x00" "abcd", 12);
	const std::string negative("\x03\x00\x11\x2b\x00\x00\x00\x80" "abcd", 12);
	// The old level is destroyed before the new one is built. A single reset would build first and
	// destroy second, and the old level's cleanup would then run over the globals the new one had
	// just set up.
	snd.reset();
	snd.reset(new SoundLevel(ResourcesPath(), {}, "good dsgood\nbad dsbad\nneg dsneg\nnothing dsnull\n", "", 4,
		1, { { "DSGOOD", good }, { "DSBAD", bad }, { "DSNEG", negative }, { "DSNULL", "" }, { "DSEMPTY", "e" } }));
	ASSERT_TRUE(snd->ok) << snd->error;
	out = snd->out.get();
	S_Sound(CHAN_AUTO, Id("good"), 1, ATTN_NONE);
	S_Sound(CHAN_AUTO, Id("bad"), 1, ATTN_NONE);
	S_Sound(CHAN_AUTO, Id("neg"), 1, ATTN_NONE);
	ASSERT_EQ(out->samples.size(), 3u);
	EXPECT_TRUE(out->samples[0].raw);
	EXPECT_EQ(out->samples[0].frequency, 11025);
	EXPECT_EQ(out->samples[0].length, 4);
	for (size_t i : { size_t(1), size_t(2) })
	{
		EXPECT_FALSE(out->samples[i].raw) << i;
		// All 12 bytes, header included, as opposed to the 4 that the raw path hands over.
		EXPECT_EQ(out->samples[i].length, 12) << i;
	}
	// An empty lump plays as the empty sound, which never plays.
	S_Sound(CHAN_AUTO, Id("nothing"), 1, ATTN_NONE);
	EXPECT_EQ(S_sfx[Id("nothing")].LumpNum, sfx_empty);
	// Still only the three sounds from before; the empty one added no channel.
	EXPECT_EQ(ChannelList().size(), 3u);
}

TEST_F(SoundChannels, TheSilentOutputLoadsNothing)
{
	NullSoundRenderer null;
	SoundRenderer *saved = GSnd;
	GSnd = &null;
	S_CacheSound(&S_sfx[Id("one")]);
	EXPECT_FALSE(S_sfx[Id("one")].Handle.isValid());
	S_Sound(CHAN_AUTO, Id("one"), 1, ATTN_NONE);
	EXPECT_EQ(Channels, nullptr);
	EXPECT_EQ(null.GetMSLength(SoundHandle()), 250u);
	EXPECT_EQ(null.GetOutputRate(), 11025.f);
	// The recording output must be back before TearDown, since the null one ends with this test.
	GSnd = saved;
}

TEST_F(SoundChannels, ALevelStartRereadsTheDefinitionsOnlyWhenTheyChange)
{
	level_info_t info;
	info.MapName = "MAP01";
	::level.info = &info;
	::level.Music = "D_NOWHERE";
	// Loads a sample, so that there is something to keep or unload when the level starts.
	S_Sound(CHAN_AUTO, Id("one"), 1, ATTN_NONE);
	std::string printed = CaptureConsole([] { S_Start(); });
	EXPECT_EQ(out->unloads, 0) << "the same local definitions keep the samples";
	EXPECT_EQ(Channels, nullptr) << "every channel stops";
	EXPECT_EQ(printed, "Music \"D_NOWHERE\" not found\n");

	S_Sound(CHAN_AUTO, Id("one"), 1, ATTN_NONE);
	// The map now names different local definitions, which is what makes the next start read them
	// again and drop the loaded samples.
	info.SoundInfo = "MAPSNDS";
	savegamerestore = true;
	printed = CaptureConsole([] { S_Start(); });
	EXPECT_EQ(out->unloads, 1) << "other local definitions unload every sample";
	EXPECT_EQ(printed, "") << "a savegame brings its own music";
	savegamerestore = false;
	S_Sound(CHAN_AUTO, Id("one"), 1, ATTN_NONE);
	CaptureConsole([] { S_Start(); });
	// The map's definitions are the same as at the last start, so the count stays at 1.
	EXPECT_EQ(out->unloads, 1);
	::level.info = nullptr;
	::level.Music = "";
	S_StopMusic(true);
}

// ---------------------------------------------------------------------------------------------
// Savegames

TEST_F(SoundChannels, PlayingSoundsSurviveASaveAndWaitTwoTics)
{
	S_Sound(CHAN_AUTO | CHAN_INTERFACE, Id("one"), 1, ATTN_NONE);		// never saved
	S_Sound(CHAN_AUTO, Id("two"), 0.75f, ATTN_NONE);
	TVector3<float> pt(1, 2, 3);
	// The call takes x, y, z but the record stores x, height, y, so 5, 7, 6 is checked below as 5,
	// 6, 7.
	S_Sound(5 * FRACUNIT, 7 * FRACUNIT, 6 * FRACUNIT, CHAN_VOICE | CHAN_LOOPING, Id("loop"), 1, ATTN_NORM);
	S_Sound(&sectors[2], CHAN_BODY, Id("three"), 1, ATTN_NORM);
	S_Sound(CHAN_WEAPON, Id("aka"), 1, ATTN_NONE);
	S_StopChannel(ChannelList()[0]);		// being stopped: not saved either
	// The stopped channel has left the list, so the newest is the sector sound and the point loop
	// comes second.
	FSoundChan *loop = ChannelList()[1];
	// Record and voice get different numbers on purpose: the save must write the voice's 500 and
	// leave the record's 77 as it is.
	loop->StartClock = 77;
	out->SetPosition(loop, 500);

	Bytes bytes = Store([](FArchive &arc) { S_SerializeSounds(arc); });
	EXPECT_EQ(loop->StartClock, 77u) << "saving leaves the playing channels alone";

	::level.time = 100;
	Load(bytes, [](FArchive &arc) { S_SerializeSounds(arc); });
	std::vector<FSoundChan *> list = ChannelList();
	ASSERT_EQ(list.size(), 3u);
	EXPECT_EQ(list[0]->SourceKind, SRC_SECTOR);
	EXPECT_EQ(list[0]->SourceSector, &sectors[2]);
	EXPECT_EQ(list[1]->SourceKind, SRC_POINT);
	EXPECT_FLOAT_EQ(list[1]->SourcePoint[0], 5.f);
	EXPECT_FLOAT_EQ(list[1]->SourcePoint[1], 6.f);
	EXPECT_FLOAT_EQ(list[1]->SourcePoint[2], 7.f);
	EXPECT_EQ(list[1]->StartClock, 500u);
	EXPECT_EQ(list[2]->PlayedSound, Id("two"));
	EXPECT_FLOAT_EQ(list[2]->Volume, 0.75f);
	for (FSoundChan *c : list)
	{
		// Loaded channels come back as evicted ones with a position to resume at, so the ordinary
		// restore path starts them later.
		EXPECT_EQ(c->ChanFlags & (CHAN_EVICTED | CHAN_RESUME_POSITION), CHAN_EVICTED | CHAN_RESUME_POSITION);
	}
	out->calls.clear();
	snd->Update();
	::level.time = 101;
	snd->Update();
	// Loaded at tic 100, the sounds must still wait at 100 and 101; they start at 102.
	EXPECT_TRUE(out->Calls("StartSound").empty() && out->Calls("StartSound3D").empty());
	::level.time = 102;
	snd->Update();
	EXPECT_EQ(out->Calls("StartSound").size() + out->Calls("StartSound3D").size(), 3u);
	// Channels restart from the oldest on, so the loop comes before the sector sound among the 3D
	// starts.
	EXPECT_EQ(out->Calls("StartSound3D")[0].flags, SSTART_LOOP | SSTART_ABSTIME);
}

// A loop that plays nowhere at the save (evicted) is saved too and starts once allowed.
TEST_F(SoundChannels, ALoopSavedWhileEvictedComesBack)
{
	S_Sound(5 * FRACUNIT, 7 * FRACUNIT, 6 * FRACUNIT, CHAN_BODY | CHAN_LOOPING, Id("loop"), 1, ATTN_NORM);
	// Takes the loop's voice away, so the save has to rely on the record alone.
	S_EvictAllChannels();
	ASSERT_TRUE(ChannelList()[0]->ChanFlags & CHAN_EVICTED);
	Bytes bytes = Store([](FArchive &arc) { S_SerializeSounds(arc); });

	::level.time = 10;
	Load(bytes, [](FArchive &arc) { S_SerializeSounds(arc); });
	std::vector<FSoundChan *> list = ChannelList();
	ASSERT_EQ(list.size(), 1u);
	EXPECT_TRUE(list[0]->ChanFlags & CHAN_EVICTED);
	out->calls.clear();
	::level.time = 12;
	snd->Update();
	ASSERT_EQ(out->Calls("StartSound3D").size(), 1u);
	EXPECT_EQ(out->Calls("StartSound3D")[0].flags, SSTART_LOOP | SSTART_ABSTIME);
	EXPECT_TRUE(out->Playing(list[0]));
}

TEST_F(SoundChannels, ABadSavedChannelDropsThatSoundOnly)
{
	S_Sound(CHAN_AUTO, Id("one"), 1, ATTN_NONE);
	S_Sound(CHAN_AUTO, Id("two"), 1, ATTN_NONE);
	Bytes bytes = Store([](FArchive &arc) { S_SerializeSounds(arc); });
	// The oldest record's slot byte: where a save with a marked slot differs.
	FSoundChan *oldest = ChannelList()[1];
	// A value that stands out, so that comparing two saves finds the slot byte without the test
	// knowing the format.
	oldest->SourceChannel = 0x5A;
	Bytes marked = Store([](FArchive &arc) { S_SerializeSounds(arc); });
	size_t at = 0;
	for (size_t i = 0; i < marked.size() && i < bytes.size(); ++i)
	{
		if (marked[i] != bytes[i]) { at = i; break; }
	}
	// Zero is where the search began, so it also means that no difference was found.
	ASSERT_NE(at, 0u);
	EXPECT_EQ(marked[at], 0x5A);
	marked[at] = 9;		// a slot outside the eight
	Load(marked, [](FArchive &arc) { S_SerializeSounds(arc); });
	std::vector<FSoundChan *> list = ChannelList();
	ASSERT_EQ(list.size(), 1u);
	// The good record follows the bad one, so finding it intact also shows that the load read past
	// the bad one to the right place.
	EXPECT_EQ(list[0]->PlayedSound, Id("two"));
}

// Numbers no start could have given reach the output's mixing when the sound restarts: such a
// record drops that sound only.
TEST_F(SoundChannels, ASavedChannelWithUnplayableNumbersIsDropped)
{
	// NaN compares false with everything, so a plain test for too low or too high lets it through.
	// That's why it has rows of its own next to the out-of-range numbers.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case { const char *what; std::function<void(FSoundChan &)> spoil; };
	const Case cases[] = {
		{ "volume NaN", [&](FSoundChan &c) { c.Volume = nan; } },
		{ "volume above 1", [](FSoundChan &c) { c.Volume = 1e30f; } },
		{ "pitch 0", [](FSoundChan &c) { c.Pitch = 0; } },
		{ "pitch negative", [](FSoundChan &c) { c.Pitch = -300; } },
		{ "pitch above 255", [](FSoundChan &c) { c.Pitch = 30000; } },
		{ "distance factor infinite", [&](FSoundChan &c) { c.DistanceFactor = inf; } },
		{ "distance factor negative", [](FSoundChan &c) { c.DistanceFactor = -1; } },
		{ "rolloff NaN", [&](FSoundChan &c) { c.ChannelRolloff.MaxDist = nan; } },
		{ "limit range NaN", [&](FSoundChan &c) { c.LimitRange = nan; } },
		{ "point NaN", [&](FSoundChan &c) { c.SourceKind = SRC_POINT; c.SourcePoint[1] = nan; } },
	};
	for (const Case &k : cases)
	{
		S_StopAllChannels();
		snd->Update();
		S_Sound(CHAN_AUTO, Id("one"), 1, ATTN_NORM);
		S_Sound(CHAN_AUTO, Id("two"), 1, ATTN_NORM);
		// Index 1 is the older sound, one; two stays untouched and has to survive the load.
		k.spoil(*ChannelList()[1]);
		Bytes bytes = Store([](FArchive &arc) { S_SerializeSounds(arc); });
		Load(bytes, [](FArchive &arc) { S_SerializeSounds(arc); });
		std::vector<FSoundChan *> list = ChannelList();
		ASSERT_EQ(list.size(), 1u) << k.what;
		EXPECT_EQ(list[0]->PlayedSound, Id("two")) << k.what;
	}
}

// A record that stops the load (an unknown source kind, or data that ends inside it) leaves no
// half-read channel behind, which would make every later save fail or play from a record never
// read.
TEST_F(SoundChannels, AnUnknownSourceKindStopsTheArchive)
{
	// A count of one record and a source kind of 7, with nothing after it: the load has to stop at
	// the kind itself.
	Bytes unknown = Store([](FArchive &arc) { arc.WriteCount(1); BYTE kind = 7; arc << kind; });
	EXPECT_EQ(LoadError(unknown, [](FArchive &arc) { S_SerializeSounds(arc); }), "Unknown sound source type 7\n");
	EXPECT_TRUE(ChannelList().empty());

	S_Sound(5 * FRACUNIT, 7 * FRACUNIT, 6 * FRACUNIT, CHAN_VOICE, Id("one"), 1, ATTN_NORM);
	Bytes cut = Store([](FArchive &arc) { S_SerializeSounds(arc); });
	S_StopAllChannels();
	snd->Update();
	// Half the bytes end the data inside the only record. Which error comes is left open; there
	// just has to be one.
	cut.resize(cut.size() / 2);
	EXPECT_NE(LoadError(cut, [](FArchive &arc) { S_SerializeSounds(arc); }), "no error");
	EXPECT_TRUE(ChannelList().empty());
}

}
