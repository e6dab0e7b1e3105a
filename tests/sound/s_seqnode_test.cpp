// Running sound sequences: waiting for sounds, sector channels and stop sounds, cut-off rules,
// random children, mode choices, loops, the save record, and the sequences that doors and
// platforms start.

#include <gtest/gtest.h>

#include "support/archivefile.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/soundlevel.h"
#include "support/startedconsole.h"

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "m_random.h"
#include "p_movers.h"
#include "r_defs.h"
#include "r_state.h"
#include "s_sndseq.h"
#include "s_sound.h"

using namespace testsupport;

namespace
{

// Several tests start one sound from many sectors and channels at once, so the limits are set to 0
// to keep them from holding a start back.
const char *const Info =
	"one dsone\ntwo dstwo\nstop dsstop\n"
	"$limit one 0\n$limit two 0\n$limit stop 0\n";

// Scripts start with a colon; the bracketed blocks are choices that map a mode number to a script,
// so Pick with mode 2 runs SeqB and plays dstwo. Both children of Parent play the same sound,
// which makes the result independent of the random pick.
const char *const Seqs =
	":Once\n playuntildone one\nend\n"
	":Hum\n playrepeat two\n stopsound stop\nend\n"
	":Quiet\n playrepeat two\n nostopcutoff\nend\n"
	":Parent\n randomsequence\n play two\nend\n"
	":ChildA\n playuntildone one\nend\n"
	":ChildB\n playuntildone one\nend\n"
	":SeqA\n play one\nend\n"
	":SeqB\n play two\nend\n"
	"[Pick\n 1 SeqA\n 2 SeqB\n]\n"
	":Wait\n attenuation 2.5\n delay 35\n play one\nend\n"
	":Loop\n playloop one 20\nend\n"
	":Jump\n restart\nend\n"

	":DoorOpen\n playuntildone one\n stopsound stop\nend\n"
	":DoorClose\n playuntildone two\n stopsound stop\nend\n"
	"[DoorNormal\n 0 DoorOpen\n 1 DoorClose\n 2 DoorOpen\n 3 DoorClose\n]\n"
	":Platform\n playrepeat two\n stopsound stop\nend\n"
	":Slow\n delayrand 0 999\n play one\nend\n";

// Builds a small level of three sectors for each test, with an output that records calls instead
// of playing. A started sequence does its work in snd->Tic(), and a sound counts as playing until
// the test calls out->Finish on its channel.
class Sequences : public ::testing::Test
{
protected:
	void SetUp() override
	{
		snd.reset(new SoundLevel(ResourcesPath(), { "DSONE", "DSTWO", "DSSTOP" }, Info, Seqs, 3, 1));
		ASSERT_TRUE(snd->ok) << snd->error;
		out = snd->out.get();
	}
	void TearDown() override
	{
		snd.reset();
	}
	// The names of the sounds the output started, in order.
	std::vector<std::string> Started() const
	{
		return snd->Started();
	}
	// The channel of the sector (or actor) that plays, or null.
	static FSoundChan *Playing(const void *source)
	{
		// Compares addresses only, so one function serves sectors and actors. With several
		// channels on one source the first in the list is returned.
		for (FSoundChan *c : ChannelList())
		{
			if (c->SourceSector == source || c->SourceActor == source) return c;
		}
		return nullptr;
	}

	std::unique_ptr<SoundLevel> snd;
	// Borrowed from snd, which owns it. Fetch it again whenever snd is rebuilt, or it dangles.
	RecordingOutput *out = nullptr;
};

TEST_F(Sequences, PlayUntilDoneEndsAfterItsSoundStops)
{
	ASSERT_NE(SN_StartSequence(&sectors[0], 1, "Once", 0), nullptr);
	EXPECT_EQ(ActiveSequences, 1);
	snd->Tic();
	EXPECT_EQ(Started(), (std::vector<std::string>{ "DSONE" }));
	FSoundChan *chan = Playing(&sectors[0]);
	ASSERT_NE(chan, nullptr);
	EXPECT_EQ(chan->ChanFlags & CHAN_AREA_SOUND, CHAN_AREA_SOUND);
	EXPECT_EQ(chan->SourceChannel, 1);
	snd->Tic(3);
	EXPECT_EQ(ActiveSequences, 1) << "waits while the sound plays";
	// Nothing ends a recorded sound by itself; without this call the sequence would wait on.
	out->Finish(chan);
	snd->Tic();
	EXPECT_EQ(ActiveSequences, 0);
	EXPECT_EQ(DSeqNode::FirstSequence(), nullptr);
	EXPECT_EQ(Started().size(), 1u);
}

TEST_F(Sequences, SectorChannelsRunApartAndARestartStopsWithTheStopSound)
{
	SN_StartSequence(&sectors[0], 1, "Hum", 0);
	SN_StartSequence(&sectors[0], 2, "Hum", 0);
	snd->Tic();
	EXPECT_EQ(Started(), (std::vector<std::string>{ "DSTWO", "DSTWO" }));
	EXPECT_TRUE(SN_IsMakingLoopingSound(&sectors[0]));
	DSeqNode *second = SN_CheckSequence(&sectors[0], 2);
	ASSERT_NE(second, nullptr);

	// Starting on a channel already in use replaces the sequence there. The old sound is cut and
	// its stop sound starts inside this call, which is why no tic comes before the checks.
	SN_StartSequence(&sectors[0], 1, "Hum", 0);
	EXPECT_EQ(SN_CheckSequence(&sectors[0], 2), second) << "channel 2 goes on";
	EXPECT_EQ(ActiveSequences, 2);
	EXPECT_EQ(out->Calls("StopChannel").size(), 1u);
	EXPECT_EQ(Started().back(), "DSSTOP");

	SN_StopSequence(&sectors[0], 2);
	EXPECT_EQ(ActiveSequences, 1);
	EXPECT_EQ(Started().back(), "DSSTOP");
}

TEST_F(Sequences, NoStopCutoffLetsTheSoundPlayOutAndStopAllCutsEverything)
{
	SN_StartSequence(&sectors[1], 1, "Quiet", 0);
	snd->Tic();
	// With nostopcutoff the sequence goes but its sound is left alone: no StopChannel call and no
	// further start.
	SN_StopSequence(&sectors[1], 1);
	EXPECT_TRUE(out->Calls("StopChannel").empty());
	EXPECT_EQ(Started(), (std::vector<std::string>{ "DSTWO" }));

	SN_StartSequence(&sectors[0], 1, "Hum", 0);
	SN_StartSequence(&sectors[2], 1, "Hum", 0);
	snd->Tic();
	size_t started = Started().size();
	// The two StopChannel calls belong to the two Hum sequences. Unlike SN_StopSequence, this
	// starts no stop sound although Hum names one.
	SN_StopAllSequences();
	EXPECT_EQ(ActiveSequences, 0);
	EXPECT_EQ(out->Calls("StopChannel").size(), 2u);
	EXPECT_EQ(Started().size(), started) << "no stop sound";
}

TEST_F(Sequences, ARandomChildRunsAndThenTheParentGoesOn)
{
	AActor *thing = snd->level->PlaceBody(1);
	DSeqNode *parent = SN_StartSequence(thing, "Parent", 0);
	ASSERT_NE(parent, nullptr);
	// FindSequence gives an index into the loaded sequences, and SEQ_NOTRANS has it used as it is.
	parent->AddChoice(FindSequence("ChildA"), SEQ_NOTRANS);
	parent->AddChoice(FindSequence("ChildB"), SEQ_NOTRANS);
	snd->Tic();
	// Parent and child are both active now. The child stands ahead of the parent in the list, so
	// the second tic gives it its turn before its sound is checked.
	EXPECT_EQ(ActiveSequences, 2);
	snd->Tic();
	EXPECT_EQ(Started(), (std::vector<std::string>{ "DSONE" }));
	// The child ends and the parent, after it in the list, goes on in the same update.
	out->Finish(Playing(thing));
	snd->Tic();
	EXPECT_EQ(Started(), (std::vector<std::string>{ "DSONE", "DSTWO" }));
	EXPECT_EQ(ActiveSequences, 0);
}

TEST_F(Sequences, AChoiceByModeSwitchesInTheSameTic)
{
	// The last argument is the mode: 2 leads to SeqB and dstwo. One tic must be enough both to
	// choose and to play.
	SN_StartSequence(&sectors[0], 4, "Pick", 2);
	snd->Tic();
	EXPECT_EQ(Started(), (std::vector<std::string>{ "DSTWO" }));
	SN_StartSequence(&sectors[1], 4, "Pick", 1);
	SN_StartSequence(&sectors[2], 4, "Pick", 9);
	snd->Tic();
	EXPECT_EQ(Started(), (std::vector<std::string>{ "DSTWO", "DSONE" })) << "no pair for 9: nothing";
}

TEST_F(Sequences, ALoopRestartsItsSoundEveryPeriod)
{
	SN_StartSequence(&sectors[0], 1, "Loop", 0);
	std::vector<int> tics;
	for (int t = 1; t <= 60; ++t)
	{
		size_t before = Started().size();
		snd->Tic();
		if (Started().size() != before) tics.push_back(t);
	}
	// The period of 20 counts from the first start, at tic 1; the next after 41 would be 61, past
	// the loop. The sound is never finished here, so the restart does not depend on its end.
	EXPECT_EQ(tics, (std::vector<int>{ 1, 21, 41 }));
}

// The delay is drawn from the whole range, not from a byte: over twenty-one nodes some wait past
// 256 tics and every one has played by 999.
TEST_F(Sequences, ARandomDelaySpansItsWholeRange)
{
	// Resets the generators so that the delays do not depend on the tests run before.
	FRandom::StaticClearRandom();
	for (int sec = 0; sec < 3; ++sec)
	{
		for (int chan = 0; chan < 7; ++chan)
		{
			ASSERT_NE(SN_StartSequence(&sectors[sec], chan, "Slow", 0), nullptr);
		}
	}
	// Delays limited to a byte would all be over by tic 300. Drawn evenly from 0 to 999, about 6
	// of the 21 are expected to have played.
	snd->Tic(300);
	size_t early = Started().size();
	EXPECT_LT(early, 21u);
	EXPECT_GT(early, 0u);
	// The delay starts at the first tic, so the longest, 999, ends at tic 1000; 300 + 701 = 1001
	// covers it.
	snd->Tic(701);
	EXPECT_EQ(Started().size(), 21u);
	EXPECT_EQ(ActiveSequences, 0);
}

TEST_F(Sequences, AJumpWithoutAnEndOfTicDoesNotHang)
{
	// The script only restarts itself and never waits. The main check is that Tic returns at all;
	// the sequence stays active afterwards.
	SN_StartSequence(&sectors[0], 1, "Jump", 0);
	snd->Tic();
	EXPECT_EQ(ActiveSequences, 1);
}

TEST_F(Sequences, ASavedDelayGoesOnWhereItWas)
{
	// The delay starts at the first tic; ten tics into it:
	SN_StartSequence(&sectors[2], 1, "Wait", 0);
	snd->Tic(11);
	Bytes bytes = Store([](FArchive &arc) { S_SerializeSounds(arc); });
	// Clears the running sequence so that the one found after loading can only come from the save.
	SN_StopAllSequences();
	Load(bytes, [](FArchive &arc) { S_SerializeSounds(arc); });
	ASSERT_EQ(ActiveSequences, 1);
	DSeqNode *node = SN_CheckSequence(&sectors[2], 1);
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(node->GetSequenceName(), FName("Wait"));
	// 11 tics before the save and 24 after make 35, still silent. The sound comes at tic 36: one
	// tic to start the delay plus its 35.
	snd->Tic(24);
	EXPECT_TRUE(Started().empty());
	snd->Tic();
	EXPECT_EQ(Started(), (std::vector<std::string>{ "DSONE" }));
	// The attenuation command stands before the delay and is not run again after loading, so 2.5
	// must come from the save.
	EXPECT_FLOAT_EQ(out->Calls("StartSound3D").back().distscale, 2.5f);
}

TEST_F(Sequences, ASavedPositionOutsideTheScriptDropsThatSequence)
{
	SN_StartSequence(&sectors[2], 1, "Wait", 0);
	snd->Tic(3);
	Bytes good = Store([](FArchive &arc) { S_SerializeSounds(arc); });
	// Move the node one word on and find the position word by the difference.
	SN_ChangeNodeData(0, 1, 0, 1.f, 0);
	Bytes moved = Store([](FArchive &arc) { S_SerializeSounds(arc); });
	// Zero means that no difference was found. Moving on by one word changes just the lowest byte
	// of the position as long as that byte does not overflow, so the first difference marks the
	// end of the word.
	size_t at = 0;
	for (size_t i = 0; i < good.size() && i < moved.size(); ++i)
	{
		if (good[i] != moved[i]) { at = i; break; }
	}
	ASSERT_NE(at, 0u);
	// The position is a big-endian 32-bit word ending at the differing byte.
	moved[at] = 0x7f;
	// The two low bytes become 0x7f7f, which puts the position at 32639 or more, far past the few
	// words of Wait.
	moved[at - 1] = 0x7f;
	SN_StopAllSequences();
	Load(moved, [](FArchive &arc) { S_SerializeSounds(arc); });
	// Loading still accepts the sequence; the position is judged when the sequence first runs.
	EXPECT_EQ(ActiveSequences, 1);
	snd->Tic();
	EXPECT_EQ(ActiveSequences, 0) << "dropped at its first tic, quietly";
	EXPECT_TRUE(Started().empty());
}

// A save holding many sequences loads them all, in one list.
TEST_F(Sequences, ASaveOfManySequencesLoadsThemAll)
{
	const int count = 4000;
	const int wait = FindSequence("Wait");
	ASSERT_GE(wait, 0);
	for (int chan = 0; chan < count; ++chan)
	{
		// Each sequence gets a channel number of its own, so none takes the place of another.
		SN_StartSequence(&sectors[2], chan, wait, SEQ_NOTRANS, 0, true);
	}
	Bytes bytes = Store([](FArchive &arc) { S_SerializeSounds(arc); });
	SN_StopAllSequences();
	Load(bytes, [](FArchive &arc) { S_SerializeSounds(arc); });
	EXPECT_EQ(ActiveSequences, count);
	// ActiveSequences is a separate count, so walking the links shows that the list itself holds
	// together.
	int walked = 0;
	for (DSeqNode *node = DSeqNode::FirstSequence(); node != nullptr; node = node->NextSequence())
	{
		walked++;
	}
	EXPECT_EQ(walked, count);
	SN_StopAllSequences();
	EXPECT_EQ(ActiveSequences, 0);
}

TEST_F(Sequences, ADoorRunsItsSequenceOnTheCeilingChannel)
{
	// Frees the old level first. With reset(new ...) alone the new level would be built while the
	// old one still stands, and the old destructor would run last, over the globals both use.
	snd.reset();
	snd.reset(new SoundLevel(ResourcesPath(), { "DSONE", "DSTWO", "DSSTOP" }, Info, Seqs, 3, 1, {}, [](int i) {
		MapSector s;
		// A ceiling at 0 makes the middle sector a shut door.
		if (i == 1) s.ceiling = 0;
		return s;
	}));
	ASSERT_TRUE(snd->ok) << snd->error;
	out = snd->out.get();
	line_t *doorLine = GridLineBetween(1, 2);
	ASSERT_NE(doorLine, nullptr);
	ASSERT_EQ(doorLine->backsector, &sectors[1]);
	ASSERT_TRUE(EV_DoDoor(DDoor::OpenWaitClose, doorLine, nullptr, 0, 8 * FRACUNIT, 10, 0, 0));
	DSeqNode *node = SN_CheckSequence(doorLine->backsector, CHAN_CEILING);
	ASSERT_NE(node, nullptr);
	// The node still bears the name of the choice; mode 0 leads to DoorOpen, whose first sound is
	// dsone.
	EXPECT_EQ(node->GetSequenceName(), FName("DoorNormal"));
	snd->Tic();

	EXPECT_EQ(Started(), (std::vector<std::string>{ "DSONE" }));
	// When the door stops at the top, the sequence stops with its stop sound.
	for (int i = 0; i < 200 && SN_CheckSequence(doorLine->backsector, CHAN_CEILING) != nullptr; ++i)
	{
		// A channel may still be listed after its output has ended, so both are asked before
		// finishing it. Without Finish, playuntildone would never be over; the 200 tics bound the
		// wait.
		if (Playing(doorLine->backsector) != nullptr && out->Playing(Playing(doorLine->backsector)))
		{
			out->Finish(Playing(doorLine->backsector));
		}
		snd->Tic();
	}
	// Stops the test here if the stop sound never came, since index 1 would then lie outside the
	// list.
	ASSERT_GE(Started().size(), 2u);
	EXPECT_EQ(Started()[1], "DSSTOP");
}

TEST_F(Sequences, APlatformRunsItsSequenceOnTheFloorChannel)
{
	snd.reset();
	snd.reset(new SoundLevel(ResourcesPath(), { "DSONE", "DSTWO", "DSSTOP" }, Info, Seqs, 3, 1, {}, [](int i) {
		MapSector s;
		if (i == 1)
		{
			// The platform starts at 64 and has a lower neighbour at -32, so it has somewhere to
			// go down to. No line is passed to EV_DoPlat, so the tag alone finds the sector.
			s.floor = 64;
			s.tag = 7;
		}
		if (i == 2) s.floor = -32;
		return s;
	}));
	ASSERT_TRUE(snd->ok) << snd->error;
	out = snd->out.get();
	ASSERT_TRUE(EV_DoPlat(7, nullptr, DPlat::PlatDownWaitUp, 0, 8 * FRACUNIT, 10, 8, 0));
	DSeqNode *node = SN_CheckSequence(&sectors[1], CHAN_FLOOR);
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(node->GetSequenceName(), FName("Platform"));
	snd->Tic();
	EXPECT_EQ(Started(), (std::vector<std::string>{ "DSTWO" }));
}

// The engine's own sequences and mover sounds of the first game.
static std::string ReadResource(const std::string &path)
{
	FILE *f = fopen((ResourcesPath() + "/" + path).c_str(), "rb");
	std::string text;
	// A file that cannot be opened gives empty text, and the test then fails on its checks of the
	// names.
	if (f == nullptr) return text;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
	fclose(f);
	return text;
}

TEST_F(Sequences, TheFirstGamesDoorsAndLiftsSoundTheirSequences)
{
	snd.reset();
	snd.reset(new SoundLevel(ResourcesPath(), { "DSDOROPN", "DSDORCLS", "DSBDOPN", "DSBDCLS", "DSPSTART", "DSPSTOP", "DSSTNMOV" },
		ReadResource("filter/game-TolmPlim/sndinfo.txt"), ReadResource("filter/game-TolmPlim/sndseq.txt"), 3, 1));
	ASSERT_TRUE(snd->ok) << snd->error;
	out = snd->out.get();
	for (const char *name : { "DoorNormal", "Platform", "Floor", "CeilingNormal", "CeilingSemiSilent", "Silence" })
	{
		EXPECT_GE(FindSequence(name), 0) << name;
	}
	struct Case { int mode; const char *sound; };
	const Case doors[] = { { 0, "DSDOROPN" }, { 1, "DSDORCLS" }, { 2, "DSBDOPN" }, { 3, "DSBDCLS" } };
	for (const Case &c : doors)
	{
		// Started() reads these calls, so clearing them leaves the sounds of one mode only. Each
		// pass replaces the door sequence of the pass before, on the same sector and channel.
		out->calls.clear();
		SN_StartSequence(&sectors[0], CHAN_CEILING, "DoorNormal", c.mode);
		snd->Tic();
		ASSERT_EQ(Started().size(), 1u) << c.mode;
		EXPECT_EQ(Started()[0], c.sound);
	}
	out->calls.clear();
	SN_StartSequence(&sectors[1], CHAN_FLOOR, "Platform", 0);
	snd->Tic();
	out->Finish(Playing(&sectors[1]));
	snd->Tic(3);
	// The two are the last door sequence on sector 0 and the lift on sector 1. The lift's start
	// sound has ended, but its stop sound waits for SN_StopSequence.
	EXPECT_EQ(ActiveSequences, 2) << "the lift's sequence waits for its stop";
	SN_StopSequence(&sectors[1], CHAN_FLOOR);
	EXPECT_EQ(Started(), (std::vector<std::string>{ "DSPSTART", "DSPSTOP" }));
}

TEST_F(Sequences, PlaySequenceAsCommandText)
{
	ScopedStartedConsole console;
	EXPECT_EQ(RunConsole("playsequence"), "Usage: playsequence <sound sequence name> [choice number]\n");
	EXPECT_EQ(RunConsole("playsequence a b c"), "Usage: playsequence <sound sequence name> [choice number]\n");
	AActor *body = snd->level->PlaceBody(0, "PlayerBody");
	// The command plays from the console player's body, so one is lent to it here. The pointer is
	// cleared at the end because the body goes with the level.
	players[consoleplayer].mo = static_cast<APlayerPawn *>(body);
	RunConsole("playsequence Pick 2");
	snd->Tic();
	EXPECT_EQ(Started(), (std::vector<std::string>{ "DSTWO" }));
	// A choice past the 32-bit range is the largest one, which no pair names; it must not wrap to 2.
	SN_StopAllSequences();
	// 4294967298 is 2^32 + 2. Cut to 32 bits it would be 2 and start dstwo a second time, so an
	// unchanged list shows that it was not.
	RunConsole("playsequence Pick 4294967298");
	snd->Tic();
	EXPECT_EQ(Started(), (std::vector<std::string>{ "DSTWO" }));
	players[consoleplayer].mo = nullptr;
}

}
