// The actions that reach outside the actor: console messages (text never taken as a format, language
// keys), their failure reported to item chains, line specials and scripts by name with the specials
// and arguments they pass, and the sound actions that must run whatever the sound system does.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/messagebar.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"
#include "support/recordingsound.h"
#include "support/soundlevel.h"
#include "support/specialrecorder.h"
#include "support/testfont.h"
#include "support/wadbuilder.h"

#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "gstrings.h"
#include "hudmessages.h"
#include "m_swap.h"
#include "p_lnspec.h"
#include "s_sndinfo.h"
#include "s_sound.h"
#include "sbar.h"
#include "thingdef.h"
#include "xlat.h"

using namespace testsupport;

EXTERN_CVAR(Float, con_midtime);

namespace
{

const char Definitions[] =
	"actor Talker { Radius 16 Height 56 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n"
	" Log:\n  TNT1 A 1 A_Log(\"%s%n%x said hi\\t!\")\n  stop\n"
	" LogKey:\n  TNT1 A 1 A_Log(\"$TALKER_GREETING\")\n  stop\n"
	" LogMissing:\n  TNT1 A 1 A_Log(\"$NO_SUCH_KEY\")\n  stop\n"
	" LogInt:\n  TNT1 A 1 A_LogInt(-42)\n  stop\n"
	" Bold:\n  TNT1 A 1 A_PrintBold(\"Loud %d words\", 2)\n  stop\n"
	" Quiet:\n  TNT1 A 1 A_Print(\"Quiet words\")\n  stop\n"
	" PrintKey:\n  TNT1 A 1 A_Print(\"$TALKER_GREETING\", 0, \"None\")\n  stop\n"
	" PrintMissing:\n  TNT1 A 1 A_Print(\"$NO_SUCH_KEY\")\n  stop\n"
	" PrintLong:\n  TNT1 A 1 A_Print(\"Long words\", 5)\n  stop\n"
	" Special:\n  TNT1 A 1 A_CallSpecial(250, 7, 1)\n  stop\n"
	" SpecialFails:\n  TNT1 A 1 A_CallSpecial(250, 8, 0)\n  stop\n"
	" NoEffect:\n  TNT1 A 1 A_LineEffect(0, 5)\n  stop\n"
	" LineOnce:\n  TNT1 A 1 A_LineEffect(2, 11)\n  stop\n"
	" LineFails:\n  TNT1 A 1 A_LineEffect(3, 12)\n  stop\n"
	" LineRepeat:\n  TNT1 A 1 A_LineEffect(4, 13)\n  stop\n"
	" Execute:\n  TNT1 A 1 ACS_NamedExecute(\"Greet\", 3, 4, 5, 6)\n  stop\n"
	" WithResult:\n  TNT1 A 1 ACS_NamedExecuteWithResult(\"Greet\", 1, 2, 3, 4)\n  stop\n"
	" Always:\n  TNT1 A 1 ACS_NamedExecuteAlways(\"Greet\")\n  stop\n"
	" Locked:\n  TNT1 A 1 ACS_NamedLockedExecute(\"Greet\", 0, 1, 2, 9)\n  stop\n"
	" LockedDoor:\n  TNT1 A 1 ACS_NamedLockedExecuteDoor(\"Greet\", 0, 1, 2, 9)\n  stop\n"
	" Suspend:\n  TNT1 A 1 ACS_NamedSuspend(\"Greet\", 2)\n  stop\n"
	" Terminate:\n  TNT1 A 1 ACS_NamedTerminate(\"Greet\", 2)\n  stop\n"
	" Sounds:\n  TNT1 A 1 A_PlaySound(\"test/sound\", CHAN_WEAPON, 0.5, true)\n"
	"  TNT1 A 1 A_PlaySoundEx(\"test/sound\", \"Weapon\", false, 1)\n  TNT1 A 1 A_PlayWeaponSound(\"test/sound\")\n"
	"  TNT1 A 1 A_StopSound(CHAN_WEAPON)\n  TNT1 A 1 A_StopSoundEx(\"Auto\")\n  TNT1 A 1 A_Quake(2, 10, 0, 100)\n"
	"  TNT1 A 1 A_QuakeEx(1, 2, 3, 10, 0, 100)\n  stop\n"
	" }\n}\n"
	"actor TalkBody : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";

// What a script special received.
struct ScriptCall { int special, script, a1, a2, a3, a4; };
std::vector<ScriptCall> ScriptCalls;
int ScriptResult = 1;

template<int N>
int RecordScript(line_t *, AActor *, bool, int script, int a1, int a2, int a3, int a4)
{
	ScriptCalls.push_back({ N, script, a1, a2, a3, a4 });
	return ScriptResult;
}

class World : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Definitions }, RoomGrid(1, 1, 512)));
		self = room->Place("Talker", 100, 100);
		self->SetState(self->SpawnState);
	}
	void TearDown() override
	{
		players[0] = player_t();
		playeringame[0] = false;
		PlayRoomTest::TearDown();
	}
	bool Chain(const char *label)
	{
		return CallStateChain(self, self, self->FindState(FName(label)));
	}
	AActor *self = nullptr;
};

// Each row: a label, a text its output must hold.
struct LogCase { const char *label; const char *printed; };
const LogCase LogCases[] = {
	// Escapes become their characters.
	{ "Log", "%s%n%x said hi\t!\n" },
	{ "LogKey", "Hello there\n" },
	{ "LogMissing", "NO_SUCH_KEY\n" },
	{ "LogInt", "-42\n" },
};

TEST_F(World, MessagesPrintTheirTextAsTextAndNeverSucceed)
{
	GStrings.SetString("TALKER_GREETING", "Hello there");
	for (const LogCase &c : LogCases)
	{
		bool result = true;
		std::string printed = CaptureConsole([&] { result = Chain(c.label); });
		EXPECT_NE(printed.find(c.printed), std::string::npos) << c.label << ": " << printed;
		EXPECT_FALSE(result) << c.label;
	}
}

// Centred messages never succeed either, shown or not.
TEST_F(World, CentredMessagesNeverSucceed)
{
	EXPECT_FALSE(Chain("Quiet"));
	EXPECT_FALSE(Chain("Bold"));
}

// A_Print shows its text only to a console player who watches self or self's target: a language
// key's string (the key itself when the table lacks it) in the small font for con_midtime seconds,
// or for the action's own time, con_midtime then being put back.
TEST_F(World, APrintShowsWhatTheConsolePlayerWatches)
{
	TestFont font;
	ScopedMessageBar bar;
	SmallFont = &font;
	GStrings.SetString("TALKER_GREETING", "Hello there");
	float savedTime = con_midtime;
	con_midtime = 3.f;
	AActor *body = room->Place("TalkBody", 300, 300);
	consoleplayer = 0;
	playeringame[0] = true;
	players[0].mo = static_cast<APlayerPawn *>(body);
	players[0].camera = body;

	struct Case { const char *label; bool targetsBody; const char *shown; int tics; };
	const Case cases[] = {
		{ "PrintKey", true, "Hello there", 3 * 35 },
		{ "PrintMissing", true, "NO_SUCH_KEY", 3 * 35 },
		{ "PrintLong", true, "Long words", 5 * 35 },
		{ "PrintKey", false, nullptr, 0 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.label);
		self->target = c.targetsBody ? body : nullptr;
		EXPECT_FALSE(Chain(c.label));
		DHUDMessage *msg = StatusBar->DetachMessage(MAKE_ID('C', 'N', 'T', 'R'));
		if (c.shown == nullptr)
		{
			EXPECT_EQ(msg, nullptr);
			continue;
		}
		ASSERT_NE(msg, nullptr);
		EXPECT_STREQ(msg->SourceText, c.shown);
		EXPECT_EQ(msg->Font, &font);
		EXPECT_EQ(msg->HoldTics, c.tics);
		EXPECT_EQ(float(con_midtime), 3.f);
		msg->Destroy();
	}
	self->target = nullptr;
	con_midtime = savedTime;
}

TEST_F(World, SpecialsReportTheirSuccess)
{
	SpecialRecorder recorder;
	EXPECT_TRUE(Chain("Special"));
	EXPECT_FALSE(Chain("SpecialFails"));
	EXPECT_EQ(recorder.Names(), (std::vector<int>{ 7, 8 }));
	EXPECT_FALSE(Chain("NoEffect"));
}

// A line effect translates the classic type with its tag and runs the result. One that is not
// repeatable and succeeds marks the actor, which then makes no more line effects of any kind; one
// that fails may be tried again.
TEST_F(World, ALineEffectThatIsNotRepeatableWorksOncePerActor)
{
	SpecialRecorder recorder;
	// Classic types 2 (once, succeeds), 3 (once, fails) and 4 (repeatable, succeeds), each the
	// recording special with the tag and the success.
	P_ClearTranslator();
	LastTranslator = "xlat/test.txt";
	struct Type { int classic, flags, succeeds; };
	const Type types[] = { { 2, 0, 1 }, { 3, 0, 0 }, { 4, XLATF_Repeatable, 1 } };
	for (const Type &t : types)
	{
		FLineTrans trans;
		trans.special = SpecialRecorder::Special;
		trans.flags = t.flags | (XLATARG_Tag << XLATF_ArgKindShift);
		trans.args[1] = t.succeeds;
		SimpleLineTranslations.SetVal(t.classic, trans);
	}

	struct Step { const char *label; bool result; };
	const Step steps[] = {
		{ "LineFails", false }, { "LineFails", false }, { "LineRepeat", true }, { "LineRepeat", true },
		{ "LineOnce", true }, { "LineOnce", false }, { "LineRepeat", false },
	};
	for (const Step &s : steps)
	{
		EXPECT_EQ(Chain(s.label), s.result) << s.label;
	}
	EXPECT_EQ(recorder.Names(), (std::vector<int>{ 12, 12, 13, 13, 11 }));

	// The mark is the actor's own.
	AActor *other = room->Place("Talker", 200, 200);
	EXPECT_TRUE(CallStateChain(other, other, other->FindState(FName("LineOnce"))));
	EXPECT_EQ(recorder.Names().size(), 6u);
	P_ClearTranslator();
}

// Each row: a label, the special it runs and the arguments after the script.
struct ScriptCase { const char *label; int special; int a1, a2, a3, a4; };
const ScriptCase ScriptCases[] = {
	{ "Execute", ACS_Execute, 3, 4, 5, 6 },
	{ "WithResult", ACS_ExecuteWithResult, 1, 2, 3, 4 },
	{ "Always", ACS_ExecuteAlways, 0, 0, 0, 0 },
	{ "Locked", ACS_LockedExecute, 0, 1, 2, 9 },
	{ "LockedDoor", ACS_LockedExecuteDoor, 0, 1, 2, 9 },
	{ "Suspend", ACS_Suspend, 2, 0, 0, 0 },
	{ "Terminate", ACS_Terminate, 2, 0, 0, 0 },
};

TEST_F(World, ScriptsByNamePassMinusTheNameIndex)
{
	const int specials[] = { ACS_Execute, ACS_Suspend, ACS_Terminate, ACS_LockedExecute, ACS_ExecuteWithResult,
		ACS_LockedExecuteDoor, ACS_ExecuteAlways };
	std::vector<lnSpecFunc> saved;
	for (int s : specials)
	{
		saved.push_back(LineSpecials[s]);
	}
	LineSpecials[ACS_Execute] = RecordScript<ACS_Execute>;
	LineSpecials[ACS_Suspend] = RecordScript<ACS_Suspend>;
	LineSpecials[ACS_Terminate] = RecordScript<ACS_Terminate>;
	LineSpecials[ACS_LockedExecute] = RecordScript<ACS_LockedExecute>;
	LineSpecials[ACS_ExecuteWithResult] = RecordScript<ACS_ExecuteWithResult>;
	LineSpecials[ACS_LockedExecuteDoor] = RecordScript<ACS_LockedExecuteDoor>;
	LineSpecials[ACS_ExecuteAlways] = RecordScript<ACS_ExecuteAlways>;

	for (const ScriptCase &c : ScriptCases)
	{
		ScriptCalls.clear();
		ScriptResult = 1;
		EXPECT_TRUE(Chain(c.label)) << c.label;
		ASSERT_EQ(ScriptCalls.size(), 1u) << c.label;
		const ScriptCall &call = ScriptCalls[0];
		EXPECT_EQ(call.special, c.special) << c.label;
		EXPECT_EQ(call.script, -int(FName("Greet").GetIndex())) << c.label;
		EXPECT_EQ(call.a1, c.a1) << c.label;
		EXPECT_EQ(call.a2, c.a2) << c.label;
		EXPECT_EQ(call.a3, c.a3) << c.label;
		EXPECT_EQ(call.a4, c.a4) << c.label;
	}
	// A script whose result is 0 makes the chain step fail.
	ScriptResult = 0;
	EXPECT_FALSE(Chain("WithResult"));

	for (size_t i = 0; i < saved.size(); ++i)
	{
		LineSpecials[specials[i]] = saved[i];
	}
}

// The sound and quake actions run, whatever the sound system does, and leave the chain's result.
TEST_F(World, SoundsAndQuakesLeaveTheResult)
{
	EXPECT_TRUE(Chain("Sounds"));
}


// The sound actions on a recording sound output: a looping sound already playing on its channel
// is not started again, while another sound is; the named channels and attenuations.
const char SoundDefinitions[] =
	"actor Singer { Radius 16 Height 56 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n"
	" LoopOne:\n  TNT1 A 1 A_PlaySound(\"world/one\", CHAN_BODY, 0.5, true)\n  stop\n"
	" LoopTwo:\n  TNT1 A 1 A_PlaySound(\"world/two\", CHAN_BODY, 0.5, true)\n  stop\n"
	" Weapon:\n  TNT1 A 1 A_PlaySoundEx(\"world/one\", \"weapon\", false, 1)\n  stop\n"
	" StopAuto:\n  TNT1 A 1 A_StopSoundEx(\"Auto\")\n  stop\n"
	" }\n}\n";

class WorldSounds : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		// The names exist before the definitions read them (after entry 0, "no sound"); their
		// lumps once those are mounted.
		S_ClearSoundData();
		S_AddSound("{ no sound }", -1);
		S_AddSound("world/one", -1);
		S_AddSound("world/two", -1);
		S_HashSounds();
		LoadedDefinitions loaded = LoadDefinitions(std::string(SoundDefinitions));
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 512),
			std::vector<std::string>{ BuildWad({ { "DSONE", std::string(16, '1') }, { "DSTWO", std::string(16, '2') } }) });
		ASSERT_TRUE(room->ok);
		S_AddSound("world/one", "DSONE");
		S_AddSound("world/two", "DSTWO");
		out = std::make_unique<RecordingOutput>();
		self = room->Place("Singer", 100, 100);
		self->SetState(self->SpawnState);
		listener = room->Place("Singer", 200, 100);
		players[consoleplayer].camera = listener;
	}
	void TearDown() override
	{
		S_StopAllChannels();
		players[consoleplayer].camera = nullptr;
		out.reset();
		PlayRoomTest::TearDown();
		S_ClearSoundData();
	}
	void Run(const char *label)
	{
		CallStateChain(self, self, self->FindState(FName(label)));
	}
	// What self plays: the requested sound of each of its channels, by slot.
	std::vector<std::pair<int, int>> Playing() const
	{
		std::vector<std::pair<int, int>> playing;
		for (FSoundChan *c : ChannelList())
		{
			if (c->SourceKind == SRC_ACTOR && c->SourceActor == self)
			{
				playing.push_back({ int(c->SourceChannel), int(c->RequestedSound) });
			}
		}
		return playing;
	}
	std::unique_ptr<RecordingOutput> out;
	AActor *self = nullptr, *listener = nullptr;
};

TEST_F(WorldSounds, ALoopingSoundAlreadyPlayingIsNotRestarted)
{
	const int one = S_FindSound("world/one"), two = S_FindSound("world/two");
	ASSERT_NE(one, 0);
	Run("LoopOne");
	Run("LoopOne");
	EXPECT_EQ(Playing(), (std::vector<std::pair<int, int>>{ { CHAN_BODY, one } }));
	size_t starts = out->calls.size();
	Run("LoopOne");
	EXPECT_EQ(out->calls.size(), starts) << "nothing asked of the output";
	Run("LoopTwo");
	EXPECT_EQ(Playing(), (std::vector<std::pair<int, int>>{ { CHAN_BODY, two } }));
	ASSERT_FALSE(ChannelList().empty());
	EXPECT_TRUE(ChannelList()[0]->ChanFlags & CHAN_LOOPING);

	// "Auto" stops nothing.
	Run("StopAuto");
	EXPECT_EQ(Playing().size(), 1u);
}

TEST_F(WorldSounds, TheWeaponChannelByNameWithAttenuationOneIsHeardEverywhere)
{
	Run("Weapon");
	std::vector<FSoundChan *> chans = ChannelList();
	ASSERT_EQ(chans.size(), 1u);
	EXPECT_EQ(chans[0]->SourceChannel, CHAN_WEAPON);
	EXPECT_EQ(chans[0]->Volume, 1.f);
	EXPECT_EQ(chans[0]->DistanceFactor, 0.f);
}
}
