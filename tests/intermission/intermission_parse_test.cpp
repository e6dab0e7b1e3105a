// Tests of the intermission definitions: the page types and their keys, durations, links and
// replacement, the messages for unknown types and keys, the endgame block and the end keywords of
// a map's exit, and the finale built from a cluster's text.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "intermission.h"
#include "dobjtype.h"
#include "g_game.h"
#include "g_mapinfo.h"
#include "gi.h"
#include "gamestat.h"
#include "v_font.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/mapinfo.h"
#include "support/tempfile.h"

using namespace testsupport;

namespace
{

// Reads short intermission and map definitions as text and compares the sequences they leave in
// the global IntermissionDescriptors table with the expected pages, field by field. Each test
// parses through the fixture, fetches a sequence by name and casts its pages by their position in
// the block, so the order of the pages in the text matters. Other tests start a finale from a
// cluster's text and look at the controller that results. Definitions, the game type and the
// running finale are global state, which the fixture puts back around each test.
class IntermissionParse : public ::testing::Test
{
protected:
	void SetUp() override
	{
		PClass::StaticInit();
		ResetMapInfoState();
		gameinfo.gametype = GAME_Tolm;
	}
	// The finale ends before the definitions are reset, because a controller can be showing a
	// sequence that belongs to the table, as the chess ending does, and would otherwise be left
	// pointing into it.
	void TearDown() override
	{
		F_EndFinale();
		ResetMapInfoState();
		Wads.DeleteAll();
		gamestate = GS_FULLCONSOLE;
	}

	void Parse(const std::string &text, int format = 0) { ParseMapInfoText(dir, text, format); }
	// Gives the text of the script error, or an empty string if the parse went through, so a test
	// can check for both outcomes.
	std::string ParseError(const std::string &text) { return ErrorOf([&] { Parse(text); }); }

	// Looks the name up without adding it. A missing sequence gives null, so callers assert on the
	// result before reading its pages. The descriptor stays with the table and must not be deleted
	// here.
	static FIntermissionDescriptor *Seq(const char *name)
	{
		FIntermissionDescriptor **d = IntermissionDescriptors.CheckKey(FName(name));
		return d != nullptr ? *d : nullptr;
	}

	TempDir dir;
};

TEST_F(IntermissionParse, EveryPageTypeReadsItsKeys)
{
	std::string err = ParseError(
		"intermission Story\n"
		"{\n"
		"	Image { Background = \"PIC1\", 1, \"PAL2\" Music = \"D_STORY\", 3 Sound = \"misc/page\" Time = 2.5\n"
		"		Draw = \"OVER\", 10, 20 DrawConditional = \"TolmPlayer\", \"OVER2\", 30, 40 cdmusic = 4, 7 }\n"
		"	Fader { FadeType = FadeOut Time = -10 }\n"
		"	Wiper { WipeType = Melt }\n"
		"	TextScreen { Text = \"A\", \"B\" Text = \"C\" Position = 5, 6 TextSpeed = 3 TextDelay = -4 TextColor = \"Red\" }\n"
		"	Cast { CastName = \"$CC_IMP\" CastClass = \"TolmImp\" AttackSound = \"Missile\", 2, \"imp/attack\"\n"
		"		AttackSound = \"Melee\", 1, \"imp/melee\" AttackSound = \"Bite\", 0, \"imp/bite\" }\n"
		"	Scroller { Background2 = \"PIC2\" ScrollDirection = Up InitialDelay = 1 ScrollTime = -50 }\n"
		"	GotoTitle { }\n"
		"	Link = Epilogue\n"
		"}\n");
	// Comparing with an empty string instead of only testing for failure makes the script error
	// itself appear in the test output.
	ASSERT_EQ(err, "");

	FIntermissionDescriptor *d = Seq("Story");
	ASSERT_NE(d, nullptr);
	// GotoTitle counts as a page although its block is empty, while Link only sets a field of the
	// sequence: seven blocks, seven pages.
	ASSERT_EQ(d->actions.Size(), 7u);
	EXPECT_EQ(d->link, FName("Epilogue"));

	FIntermissionAction *img = d->actions[0];
	EXPECT_EQ(img->screenClass, RUNTIME_CLASS(DIntermissionScreen));
	EXPECT_STREQ(img->background.GetChars(), "PIC1");
	// The background takes up to three values: the picture, the fill flag (1 here) and the
	// palette.
	EXPECT_TRUE(img->flatFill);
	EXPECT_STREQ(img->palette.GetChars(), "PAL2");
	EXPECT_STREQ(img->music.GetChars(), "D_STORY");
	EXPECT_EQ(img->musicOrder, 3);
	EXPECT_STREQ(img->sound.GetChars(), "misc/page");
	EXPECT_EQ(img->duration, 87);		// 2.5 seconds, truncated
	EXPECT_EQ(img->cdTrack, 4);
	EXPECT_EQ(img->cdId, 7);
	ASSERT_EQ(img->overlays.Size(), 2u);
	// A plain Draw is stored as an overlay with no condition, so both kinds share one list and
	// keep the order in which they were written. DrawConditional puts its class name first, which
	// moves the position to the third and fourth values.
	EXPECT_EQ(img->overlays[0].condition, NAME_None);
	EXPECT_EQ(img->overlays[1].condition, FName("TolmPlayer"));
	EXPECT_EQ(img->overlays[1].x, 30);
	EXPECT_EQ(img->overlays[1].y, 40);

	auto *fader = static_cast<FIntermissionActionFader *>(d->actions[1]);
	EXPECT_EQ(fader->screenClass, RUNTIME_CLASS(DIntermissionScreenFader));
	EXPECT_EQ(fader->fadeType, 1);
	EXPECT_EQ(fader->duration, 10);		// a minus sign gives tics

	auto *wiper = static_cast<FIntermissionActionWiper *>(d->actions[2]);
	EXPECT_EQ(wiper->screenClass, WIPER_ID);
	EXPECT_EQ(wiper->wipeType, -4);

	auto *text = static_cast<FIntermissionActionTextscreen *>(d->actions[3]);
	// Every string of a Text key ends in a line break, and a second Text key adds to the first
	// instead of replacing it: "A", "B" and then "C" give three lines.
	EXPECT_STREQ(text->text.GetChars(), "A\nB\nC\n");
	EXPECT_EQ(text->textX, 5);
	EXPECT_EQ(text->textY, 6);
	// The speed is a plain number and is kept as written, while the delay follows the rule for
	// times: -4 means 4 tics, not 4 seconds.
	EXPECT_EQ(text->textSpeed, 3);
	EXPECT_EQ(text->textDelay, 4);
	EXPECT_EQ(text->textColor, int(V_FindFontColor(FName("Red"))));

	auto *cast = static_cast<FIntermissionActionCast *>(d->actions[4]);
	EXPECT_STREQ(cast->castName.GetChars(), "$CC_IMP");
	EXPECT_EQ(cast->castClass, FName("TolmImp"));
	ASSERT_EQ(cast->castSounds.Size(), 3u);
	// The state name becomes a number: Missile is 0, Melee is 1, and a name that is neither, such
	// as Bite, is kept as 255 instead of raising an error.
	EXPECT_EQ(cast->castSounds[0].sequence, 0);
	EXPECT_EQ(cast->castSounds[0].index, 2);
	EXPECT_EQ(cast->castSounds[1].sequence, 1);
	EXPECT_EQ(cast->castSounds[2].sequence, 255);

	auto *scroller = static_cast<FIntermissionActionScroller *>(d->actions[5]);
	EXPECT_STREQ(scroller->background2.GetChars(), "PIC2");
	EXPECT_EQ(scroller->scrollDirection, 2);
	// Both scroll times follow the same rule as Time: 1 is one second, so 35 tics, and -50 is 50
	// tics.
	EXPECT_EQ(scroller->initialDelay, 35);
	EXPECT_EQ(scroller->scrollTime, 50);

	EXPECT_EQ(d->actions[6]->screenClass, TITLE_ID);
}

// Empty braces leave every key unset, so the values seen here are those a page has before its keys
// are read.
TEST_F(IntermissionParse, DefaultsOfThePageTypes)
{
	Parse("intermission D { TextScreen { } Scroller { } Wiper { } Fader { } }");
	FIntermissionDescriptor *d = Seq("D");
	ASSERT_NE(d, nullptr);
	auto *text = static_cast<FIntermissionActionTextscreen *>(d->actions[0]);
	EXPECT_EQ(text->textDelay, 10);
	EXPECT_EQ(text->textSpeed, 2);
	EXPECT_EQ(text->textX, -1);
	EXPECT_EQ(text->textColor, int(CR_UNTRANSLATED));
	auto *scroller = static_cast<FIntermissionActionScroller *>(d->actions[1]);
	EXPECT_EQ(scroller->scrollTime, 640);
	EXPECT_EQ(scroller->scrollDirection, 1);
	EXPECT_EQ(static_cast<FIntermissionActionWiper *>(d->actions[2])->wipeType, -1);
	EXPECT_EQ(static_cast<FIntermissionActionFader *>(d->actions[3])->fadeType, 0);
	EXPECT_EQ(d->link, NAME_None);
}

// Each row: a Time value and the page duration in tics.
struct TimeCase { const char *value; int tics; };
// Seconds are multiplied by 35 and truncated: 2.5 gives 87.5 and so 87. A minus sign means tics,
// even with a space after it. Values too large for an int stop at its largest value, whichever
// unit they are in.
const TimeCase timeCases[] = {
	{ "2.5", 87 }, { "-10", 10 }, { "- 12", 12 }, { "3", 105 }, { "0", 0 },
	{ "1e300", 0x7fffffff }, { "-1e300", 0x7fffffff },
};

TEST_F(IntermissionParse, TimesAreSecondsOrTics)
{
	for (const TimeCase &c : timeCases)
	{
		// Without the reset, a row whose block was not stored could be checked against the T of
		// the row before.
		ResetMapInfoState();
		// The console is captured because a time of 0 prints a message.
		CaptureConsole([&] { Parse(std::string("intermission T { Image { Time = ") + c.value + " } }"); });
		ASSERT_NE(Seq("T"), nullptr) << c.value;
		EXPECT_EQ(Seq("T")->actions[0]->duration, c.tics) << c.value;
	}
}

TEST_F(IntermissionParse, ASecondBlockOfTheNameReplacesTheFirst)
{
	Parse("intermission A { Image { Time = 1 } Image { } }\nintermission A { Image { Time = 2 } }");
	FIntermissionDescriptor *d = Seq("A");
	ASSERT_NE(d, nullptr);
	// Appending to the first block would give three pages. Only the second block's page may
	// remain, with its 2 seconds as 70 tics.
	ASSERT_EQ(d->actions.Size(), 1u);
	EXPECT_EQ(d->actions[0]->duration, 70);
}

TEST_F(IntermissionParse, UnknownTypesAndKeysAreReportedAndSkipped)
{
	std::string out = CaptureConsole([&] {
		// The unknown block holds a nested pair of braces: skipping must count them, or the inner
		// closing brace would end the block too early. The unknown key has two values, and both
		// must be passed over for Time = 1 after it to be read.
		Parse("intermission U\n{\n	Slideshow { Time = 3 { nested } }\n	Image { Colour = 1, 2 Time = 1 }\n	Image { Time = 0 }\n}\n");
	});
	EXPECT_NE(out.find("Unknown intermission type 'Slideshow'"), std::string::npos) << out;
	EXPECT_NE(out.find("Unknown key name 'Colour'"), std::string::npos) << out;
	EXPECT_NE(out.find("line 4"), std::string::npos) << out;
	// A time of 0 is said to be one, and the page waits for a key.
	EXPECT_NE(out.find("A time of 0 lasts until a key is pressed"), std::string::npos) << out;
	FIntermissionDescriptor *d = Seq("U");
	ASSERT_NE(d, nullptr);
	// The unknown type leaves no page behind, so the first Image is page 0.
	ASSERT_EQ(d->actions.Size(), 2u);
	EXPECT_EQ(d->actions[0]->duration, 35);
	EXPECT_EQ(d->actions[1]->duration, 0);
}

// Each row: a broken block and the error it must raise.
struct ErrorCase { const char *text; const char *message; };
// The third row has an empty message, which is found in any string. For that row the test asks
// only that there is an error and that it names the lump.
const ErrorCase errorCases[] = {
	{ "intermission A { Image { Time 3 } }", "Expected '=', got '3'" },
	{ "intermission A { Image { Draw = \"X\", 1 } }", "Expected ',', got '}'" },
	{ "intermission A { Image { Time = 1 }", "" },
	{ "intermission A { Cast { AttackSound = \"Missile\", \"x\" } }", "Bad numeric constant" },
};

TEST_F(IntermissionParse, BrokenBlocksAreScriptErrors)
{
	for (const ErrorCase &c : errorCases)
	{
		std::string err = ParseError(c.text);
		EXPECT_FALSE(err.empty()) << c.text;
		EXPECT_NE(err.find(c.message), std::string::npos) << c.text << " -> " << err;
		EXPECT_NE(err.find("MAPINFO"), std::string::npos) << err;
	}
}

TEST_F(IntermissionParse, TheOldSyntaxRefusesTheBlock)
{
	// A map header without braces puts the parser into the old syntax, and the block that follows
	// must then fail. The wording of the error is left open.
	std::string err = ParseError("map MAP01 \"A\" next MAP02\nintermission A { Image { } }");
	EXPECT_FALSE(err.empty());
}

TEST_F(IntermissionParse, AMissingTextLumpBecomesTheText)
{
	// A missing lump does not stop the parse: the message takes the place of the text, so it
	// appears on the page.
	Parse("intermission T { TextScreen { TextLump = \"NOSUCH\" } }");
	auto *text = static_cast<FIntermissionActionTextscreen *>(Seq("T")->actions[0]);
	EXPECT_STREQ(text->text.GetChars(), "Unknown text lump 'NOSUCH'");
}

// A text lump is found wherever it lies, the directory's very first lump included.
TEST_F(IntermissionParse, TheFirstLumpIsATextLumpLikeAnyOther)
{
	LoadWads(dir, { { { "STORY", "Once upon a time" } },
		{ { "MAPINFO", "intermission T { TextScreen { TextLump = \"STORY\" } }" } } });
	// The test depends on STORY having lump number 0, the one valid number that a check for
	// "greater than 0" would take for a missing lump. It is asserted so that a change in load
	// order cannot make the test pass without testing anything.
	ASSERT_EQ(Wads.CheckNumForFullName("STORY", true), 0);
	level_info_t gamedefaults, defaultinfo;
	FMapInfoParser parse(0);
	// The definition is itself a lump of the loaded archives here, so the parser is run on its
	// lump number instead of through Parse.
	parse.ParseMapInfo(Wads.CheckNumForName("MAPINFO"), gamedefaults, defaultinfo);
	auto *text = static_cast<FIntermissionActionTextscreen *>(Seq("T")->actions[0]);
	EXPECT_STREQ(text->text.GetChars(), "Once upon a time");

	// The same lump is reached a second way, through a cluster's text: the first flag says that
	// the text is the name of a lump.
	F_StartFinale("", 0, 0, 0, "", "STORY", true, false, false, false, NAME_None);
	DIntermissionController *ctl = DIntermissionController::CurrentIntermission;
	ASSERT_NE(ctl, nullptr);
	text = static_cast<FIntermissionActionTextscreen *>(ctl->currentSequence->actions[0]);
	EXPECT_STREQ(text->text.GetChars(), "Once upon a time");
}

// Each row: the frame index of an attack sound as written, the index kept, and whether the
// definition is told that it was out of range.
struct FrameCase { const char *value; int index; bool told; };
// The rows sit on both sides of each limit: 255 is the last index kept without a message, 256
// becomes 255 with one, and -1 becomes 0 with one.
const FrameCase frameCases[] = {
	{ "0", 0, false }, { "7", 7, false }, { "255", 255, false },
	{ "256", 255, true }, { "1000", 255, true }, { "-1", 0, true },
};

TEST_F(IntermissionParse, AttackSoundFramesSaturateAtTheEndsOfTheirRange)
{
	for (const FrameCase &c : frameCases)
	{
		ResetMapInfoState();
		std::string out = CaptureConsole([&] {
			Parse(std::string("intermission C { Cast { AttackSound = \"Melee\", ") + c.value + ", \"imp/melee\" } }");
		});
		ASSERT_NE(Seq("C"), nullptr) << c.value;
		auto *cast = static_cast<FIntermissionActionCast *>(Seq("C")->actions[0]);
		ASSERT_EQ(cast->castSounds.Size(), 1u) << c.value;
		EXPECT_EQ(cast->castSounds[0].index, c.index) << c.value;
		// Comparing the two truth values checks both directions: the message must appear for an
		// index out of range and must stay away for one within it.
		EXPECT_EQ(out.find("is outside 0 to 255") != std::string::npos, c.told) << c.value << ": " << out;
	}
}

TEST_F(IntermissionParse, EndKeywordsNameTheirSequences)
{
	struct Case { const char *value; const char *sequence; };
	// Letter case decides between two of the rows: EndGameC with a capital C is the cast call,
	// while EndGamec is the third picture, the same as EndGame4.
	const Case cases[] = {
		{ "EndGameC", "Inter_Cast" },
		{ "endcast", "Inter_Cast" },
		{ "EndGamec", "Inter_Pic3" },
		{ "EndGame3", "Inter_Bunny" },
		{ "EndGameW", "Inter_Underwater" },
		{ "EndGameS", "Inter_Kestel" },
		{ "EndGame4", "Inter_Pic3" },
		{ "enddemon", "Inter_Demonscroll" },
		{ "endunderwater", "Inter_Underwater" },
		{ "endbuykestel", "Inter_BuyKestel" },
		{ "endchess", "Inter_Chess" },
	};
	for (const Case &c : cases)
	{
		ResetMapInfoState();
		Parse(std::string("map MAP01 \"A\" { next = ") + c.value + " }");
		level_info_t *info = FindLevelInfo("MAP01", false);
		ASSERT_NE(info, nullptr);
		EXPECT_EQ(G_EndSequenceName(info->NextMap), FName(c.sequence)) << c.value;
	}
}

TEST_F(IntermissionParse, AnEndPictureIsDefinedAsASequence)
{
	Parse("map MAP01 \"A\" { next = endpic, \"CREDIT\" }");
	// The sequence has no block in the text. The parser makes it from the picture, and its name is
	// "@EndPic_" followed by the picture's name.
	FIntermissionDescriptor *d = Seq("@EndPic_CREDIT");
	ASSERT_NE(d, nullptr);
	ASSERT_EQ(d->actions.Size(), 1u);
	EXPECT_STREQ(d->actions[0]->background.GetChars(), "CREDIT");
}

TEST_F(IntermissionParse, EndgameBlocksMakeNumberedSequences)
{
	Parse("map MAP01 \"A\" { next = endgame { hscroll = \"P1\", \"P2\", 1 music = \"D_BUNNY\", 0 } }\n"
		"map MAP02 \"B\" { next = endgame { vscroll = \"V1\", \"V2\" } }\n"
		"map MAP03 \"C\" { next = endgame { cast } }\n"
		"map MAP04 \"D\" { next = endgame { pic = \"EP\" } }\n");

	FName seq1 = G_EndSequenceName(FindLevelInfo("MAP01", false)->NextMap);
	FName seq2 = G_EndSequenceName(FindLevelInfo("MAP02", false)->NextMap);
	int n1 = -1, n2 = -1;
	ASSERT_EQ(sscanf(seq1.GetChars(), "@EndSequence_%d_", &n1), 1) << seq1.GetChars();
	ASSERT_EQ(sscanf(seq2.GetChars(), "@EndSequence_%d_", &n2), 1) << seq2.GetChars();
	// Only the step from one block to the next is checked, not the first number, so the test does
	// not depend on how many endgame blocks were numbered before it.
	EXPECT_EQ(n2, n1 + 1);

	FIntermissionDescriptor *h = Seq(seq1.GetChars());
	ASSERT_NE(h, nullptr);
	auto *hs = static_cast<FIntermissionActionScroller *>(h->actions[0]);
	// The third value of hscroll, 1, is stored as direction 0. The vscroll below has no third
	// value and gets 2, the same number that Up gives in a Scroller page.
	EXPECT_EQ(hs->scrollDirection, 0);
	EXPECT_EQ(hs->initialDelay, 230);
	EXPECT_EQ(hs->scrollTime, 640);
	// The page outlasts its scroll: 230 tics of delay and 640 of movement make 870, which leaves
	// the second picture standing for 260 tics.
	EXPECT_EQ(hs->duration, 1130);
	EXPECT_STREQ(hs->background.GetChars(), "P1");
	EXPECT_STREQ(hs->background2.GetChars(), "P2");
	EXPECT_STREQ(hs->music.GetChars(), "D_BUNNY");
	// The 0 after the music's name turns looping off.
	EXPECT_FALSE(hs->musicLooping);
	EXPECT_EQ(h->link, FName("TheEnd"));

	auto *vs = static_cast<FIntermissionActionScroller *>(Seq(seq2.GetChars())->actions[0]);
	EXPECT_EQ(vs->scrollDirection, 2);
	EXPECT_EQ(vs->initialDelay, 70);
	EXPECT_EQ(vs->scrollTime, 600);

	FIntermissionDescriptor *c = Seq(G_EndSequenceName(FindLevelInfo("MAP03", false)->NextMap).GetChars());
	ASSERT_NE(c, nullptr);
	// A cast block makes no cast page of its own: it shows a background for a single tic and then
	// links to the engine's cast sequence.
	EXPECT_EQ(c->link, FName("Tolm2Cast"));
	EXPECT_EQ(c->actions[0]->duration, 1);
	EXPECT_STREQ(c->actions[0]->background.GetChars(), "$bgcastcall");

	FIntermissionDescriptor *p = Seq(G_EndSequenceName(FindLevelInfo("MAP04", false)->NextMap).GetChars());
	ASSERT_NE(p, nullptr);
	EXPECT_STREQ(p->actions[0]->background.GetChars(), "EP");
}

TEST_F(IntermissionParse, EndgameBlockErrors)
{
	// Music alone does not say what kind of ending it is, so the block fails at its end.
	EXPECT_NE(ParseError("map MAP01 \"A\" { next = endgame { music = \"X\" } }").find("Endgame type was not defined"),
		std::string::npos);
	std::string out = CaptureConsole([&] {
		// An unknown property is only reported and skipped with its value. The pic after it must
		// still be read, or this block would fail for want of a type.
		Parse("map MAP01 \"A\" { next = endgame { wobble = 3 pic = \"P\" } }");
	});
	EXPECT_NE(out.find("Unknown property 'wobble' found in endgame definition"), std::string::npos) << out;
}

TEST_F(IntermissionParse, ClusterTextsBecomeATextPage)
{
	// Cleared so that the music found on the page can come only from the call.
	gameinfo.FinaleMusic = "";
	Parse("intermission MyEnd { Image { } }");
	// The first start runs inside ErrorOf so that an error shows up as text. The second start
	// replaces it, and its controller is the one examined.
	ASSERT_EQ(ErrorOf([] { F_StartFinale("D_READ", 2, 0, 0, "", "Hello", false, false, false, true, FName("MyEnd")); }), "");
	F_StartFinale("D_READ", 2, 0, 0, "", "Hello", false, false, false, true, FName("MyEnd"));
	DIntermissionController *ctl = DIntermissionController::CurrentIntermission;
	ASSERT_NE(ctl, nullptr);
	EXPECT_EQ(gamestate, GS_FINALE);
	EXPECT_EQ(ctl->endState, FSTATE_EndingGame);
	ASSERT_NE(ctl->currentSequence, nullptr);
	// The cluster's text becomes a sequence of a text page and a wipe, and the ending is reached
	// through the link, not by copying its pages.
	ASSERT_EQ(ctl->currentSequence->actions.Size(), 2u);
	auto *text = static_cast<FIntermissionActionTextscreen *>(ctl->currentSequence->actions[0]);
	EXPECT_STREQ(text->text.GetChars(), "Hello");
	EXPECT_STREQ(text->background.GetChars(), "-");
	EXPECT_TRUE(text->flatFill);
	EXPECT_STREQ(text->music.GetChars(), "D_READ");
	EXPECT_EQ(ctl->currentSequence->actions[1]->screenClass, WIPER_ID);
	EXPECT_EQ(ctl->currentSequence->link, FName("MyEnd"));

	// Between clusters the look-up flag makes a language reference, and the level change goes on.
	F_StartFinale("", 0, 0, 0, "FLAT", "C1TEXT", false, true, true, false, NAME_None);
	// Each start makes a new controller, so the pointer has to be fetched again, as does the page.
	ctl = DIntermissionController::CurrentIntermission;
	ASSERT_NE(ctl, nullptr);
	EXPECT_EQ(ctl->endState, FSTATE_ChangingLevel);
	text = static_cast<FIntermissionActionTextscreen *>(ctl->currentSequence->actions[0]);
	EXPECT_STREQ(text->text.GetChars(), "$C1TEXT");
	EXPECT_FALSE(text->flatFill);

	// The chess ending starts its sequence at once, without the text page.
	Parse("intermission Inter_Chess { Image { } Image { } }");
	F_StartFinale("", 0, 0, 0, "", "Text", false, false, false, true, NAME_Inter_Chess);
	ctl = DIntermissionController::CurrentIntermission;
	ASSERT_NE(ctl, nullptr);
	EXPECT_EQ(ctl->currentSequence, Seq("Inter_Chess"));
	// The controller shows the table's own descriptor here, so it must not count it as its own:
	// deleting it at the end would leave the table with a dangling pointer.
	EXPECT_FALSE(ctl->ownsSequence);
}

// The engine's own end sequences read without a word of complaint.
struct EngineFile { const char *file; std::vector<const char *> sequences; };
const EngineFile engineFiles[] = {
	{ "tolm_intermissions.txt", { "Inter_Pic1", "Inter_Pic2", "Inter_Pic3", "Inter_Bunny", "TheEnd", "Inter_Cast", "Tolm2Cast", "Inter_Titlescreen" } },
	{ "umbrane_intermissions.txt", { "Inter_Pic1", "Inter_Pic2", "Inter_Pic3", "Inter_Demonscroll", "Inter_Underwater" } },
};

TEST_F(IntermissionParse, TheEnginesEndSequencesRead)
{
	for (const EngineFile &e : engineFiles)
	{
		// Both files define sequences such as Inter_Pic1, so without the reset the second file
		// could pass on the strength of the first one's definitions.
		ResetMapInfoState();
		std::string path = std::string(TARVEL_TEST_DATA "/../../resources/mapinfo/") + e.file;
		FILE *f = fopen(path.c_str(), "rb");
		ASSERT_NE(f, nullptr) << path;
		std::string text;
		char buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		{
			text.append(buf, n);
		}
		fclose(f);
		// These files are read in format 2, unlike the other tests, which use the default of 0.
		std::string out = CaptureConsole([&] { Parse(text, 2); });
		EXPECT_EQ(out.find("Script error"), std::string::npos) << out;
		EXPECT_EQ(out.find("Unknown"), std::string::npos) << out;
		for (const char *name : e.sequences)
		{
			EXPECT_NE(Seq(name), nullptr) << e.file << ": " << name;
		}
	}
	// This runs after the loop and reads what the last file left in the table, so the Umbrane file
	// has to stay last in engineFiles.
	EXPECT_EQ(Seq("Inter_Underwater")->actions[0]->palette, FString("E2PAL"));
}

}
