// Status bar scripts: the top-level statements and their settings, blocks replacing blocks, the
// base game rules, every error message with its line, include loops, pop-up screens and their
// transitions, and the flow-control bodies every command is built on.

#include <gtest/gtest.h>

#include <string>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/fontlumps.h"
#include "support/sbarscript.h"
#include "support/tempfile.h"

#include "d_player.h"
#include "engineerrors.h"
#include "gi.h"
#include "sbarinfo.h"
#include "sbarinfo_commands.h"
#include "v_font.h"
#include "w_wad.h"

using namespace testsupport;

namespace
{

class SBarInfoTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor TClip : Ammo { inventory.maxamount 200 }\n"
			"actor TGun : Weapon { weapon.ammotype \"TClip\" }\n" }, "",
			{ { "SBLOOP", "height 2;\n#include \"SBLOOP\"\n" }, { "SBPART", "height 7;\n" },
				{ "TEXTCOLO", EngineResource("textcolo.txt") }, { "X11R6RGB", EngineResource("x11r6rgb.txt") } });
		ASSERT_TRUE(loaded.ok) << loaded.error;
		V_InitFontColors();
		// The fonts the engine's scripts name, empty: parsing only needs them to exist.
		for (const char *name : { "TolmStatusNumbers", "TolmIndexFont", "OxbelBigNumbers", "OxbelSmallNumbers" })
		{
			if (FFont::FindFont(name) == nullptr) new FFont(name, "", 0, 0, 0, -1);
		}
	}
	void SetUp() override
	{
		savedGame = gameinfo.gametype;
		gameinfo.gametype = GAME_Tolm;
		ClearMugShotStates();
	}
	void TearDown() override
	{
		gameinfo.gametype = savedGame;
		ClearMugShotStates();
	}
	uint32_t savedGame;
};

TEST_F(SBarInfoTest, TopLevelSettingsAreRead)
{
	std::unique_ptr<SBarInfo> s = ParseSBar(
		"height 32;\n"
		"interpolatehealth true, 5;\n"
		"interpolatearmor true;\n"
		"completeborder true;\n"
		"monospacefonts true, \"0\", right;\n"
		"lowerhealthcap false;\n"
		"resolution 640, 400;\n");
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->height, 32);
	EXPECT_TRUE(s->interpolateHealth);
	EXPECT_EQ(s->interpolationSpeed, 5);
	EXPECT_TRUE(s->interpolateArmor);
	EXPECT_EQ(s->armorInterpolationSpeed, 8);
	EXPECT_TRUE(s->completeBorder);
	EXPECT_EQ(s->spacingCharacter, '0');
	EXPECT_EQ(s->spacingAlignment, 2);
	EXPECT_FALSE(s->lowerHealthCap);
	EXPECT_EQ(s->resolutionWidth, 640);
	EXPECT_EQ(s->resolutionHeight, 400);
	// Nothing but settings: the running game's type stays, so the game's own bar is used.
	EXPECT_EQ(s->GetGameType(), GAME_Tolm);
}

TEST_F(SBarInfoTest, DefaultsOfAnEmptyRecord)
{
	SBarInfo s;
	EXPECT_FALSE(s.automapBar);
	EXPECT_TRUE(s.lowerHealthCap);
	EXPECT_EQ(s.spacingAlignment, 1);
	EXPECT_EQ(s.interpolationSpeed, 8);
	EXPECT_EQ(s.resolutionWidth, 320);
	EXPECT_EQ(s.resolutionHeight, 200);
	EXPECT_EQ(s.cleanScaleX, -1);
	// The pop-up defaults are 200 wide and 320 high.
	EXPECT_EQ(s.popups[0].width, 200);
	EXPECT_EQ(s.popups[0].height, 320);
	for (SBarInfoMainBlock *hud : s.huds)
	{
		ASSERT_NE(hud, nullptr);
		EXPECT_EQ(hud->NumCommands(), 0);
	}
}

TEST_F(SBarInfoTest, MonospaceOffOrEmptyLeavesNoSpacingCharacter)
{
	struct Case { const char *text; char expected; };
	static const Case cases[] = {
		{ "monospacefonts false, \"\";", '\0' },
		{ "monospacefonts true, \"\";", '\0' },
		{ "monospacefonts false, \"5\";", '\0' },
		{ "monospacefonts true, \"5\", left;", '5' },
	};
	for (const Case &c : cases)
	{
		std::unique_ptr<SBarInfo> s = ParseSBar(c.text);
		ASSERT_NE(s, nullptr) << c.text;
		EXPECT_EQ(s->spacingCharacter, c.expected) << c.text;
	}
}

TEST_F(SBarInfoTest, ImageNamesAreKeptOnceIgnoringCase)
{
	SBarInfo s;
	EXPECT_EQ(s.newImage("STBAR"), 0);
	EXPECT_EQ(s.newImage("stbar"), 0);
	EXPECT_EQ(s.newImage("MEDIA0"), 1);
	EXPECT_EQ(s.newImage(""), -1);
	EXPECT_EQ(s.newImage("NullImage"), -1);
	EXPECT_EQ(s.imageNames.Size(), 2u);
}

TEST_F(SBarInfoTest, AStatusBarBlockWithoutBaseReplacesTheDefaultBar)
{
	std::unique_ptr<SBarInfo> s = ParseSBar("statusbar normal { drawimage \"STBAR\", 0, 168; }");
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->GetGameType(), GAME_Any);
	EXPECT_EQ(s->huds[STBAR_NORMAL]->NumCommands(), 1);

	// A base of the fourth game keeps its type through the blocks that follow.
	s = ParseSBar("base Kestel;\nstatusbar normal { drawimage \"STBAR\", 0, 168; }");
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->GetGameType(), GAME_Kestel);
	s = ParseSBar("base none;");
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->GetGameType(), GAME_Any);
}

TEST_F(SBarInfoTest, ALaterBlockOfAKindReplacesTheEarlierWhole)
{
	std::unique_ptr<SBarInfo> s = ParseSBar(
		"statusbar normal { drawimage \"A\", 0, 0; drawimage \"B\", 0, 0; }\n"
		"statusbar fullscreen { drawimage \"C\", 0, 0; }\n"
		"statusbar normal { drawimage \"D\", 0, 0; }\n"
		"statusbar automap { }\n");
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->huds[STBAR_NORMAL]->NumCommands(), 1);
	EXPECT_EQ(s->huds[STBAR_FULLSCREEN]->NumCommands(), 1);
	EXPECT_TRUE(s->automapBar);
}

TEST_F(SBarInfoTest, BlockHeadersTakeFlagsAndAnAlpha)
{
	std::unique_ptr<SBarInfo> s = ParseSBar(
		"statusbar fullscreen, forcescaled | fullscreenoffsets, 0.5 { }\n"
		"statusbar normal, forcescaled { }\n");
	ASSERT_NE(s, nullptr);
	EXPECT_TRUE(s->huds[STBAR_FULLSCREEN]->ForceScaled());
	EXPECT_TRUE(s->huds[STBAR_FULLSCREEN]->FullScreenOffsets());
	s->huds[STBAR_FULLSCREEN]->Draw(nullptr, nullptr, 0, 0, FRACUNIT);
	EXPECT_EQ(s->huds[STBAR_FULLSCREEN]->Alpha(), FRACUNIT / 2);
	EXPECT_TRUE(s->huds[STBAR_NORMAL]->ForceScaled());
	EXPECT_FALSE(s->huds[STBAR_NORMAL]->FullScreenOffsets());
}

// Each row: a script and the message its error must carry, with the line where that matters.
struct ErrorCase
{
	const char *text;
	const char *message;
};
static const ErrorCase errorCases[] = {
	{ "base Nowhere;", "Bad game name: Nowhere" },
	{ "base Tolm;", "Standard Tolm status bar not found." },
	{ "#include \"nothere.txt\"", "Lump 'nothere.txt' not found" },
	{ "monospacefonts true, \"0\", sideways;", "Unknown alignment 'sideways'." },
	{ "mugshot \"x\", healthy { A 1; }", "Unknown MugShot state flag 'healthy'." },
	{ "mugshot \"x\" { TOOLONG 1; }", "MugShot frames cannot exceed 5 characters." },
	{ "createpopup menu, 10, 10, none;", "Unkown popup: 'menu'" },
	{ "createpopup log, 10, 10, spin;", "Unkown transition type: 'spin'" },
	{ "createpopup log, 10, 10;", "Expected" },
	{ "statusbar normal, shiny { }", "Unkown flag 'shiny'." },
	{ "statusbar normal, 1 { }", "Expected" },
	{ "statusbar normal { frobnicate; }", "Unknown command 'frobnicate'." },
	{ "statusbar normal { ifhealth 5 }", "Missing command for flow control statement." },
	{ "statusbar normal { ifhealth 5 drawimage \"A\", 0, 0; else drawimage \"B\", 0, 0; else drawimage \"C\", 0, 0; }", "Expected" },
	{ "height yes;", "Expected" },
	{ "interpolatehealth maybe;", "Expected 'false' but got identifier 'maybe' instead." },
	{ "monospacefonts 1, \"0\";", "Expected 'false' but got integer constant '1' instead." },
	{ "sideways;", "" },
	{ "resolution 0, 200;", "Resolution must be positive." },
	{ "createpopup log, 10, 10, slideinbottom, 0;", "Transition speed must be positive." },
	{ "statusbar normal {\n\n drawimage \"A\", 0, 0 + middle; }", "line 3" },
	{ "statusbar normal, fullscreenoffsets { drawimage \"A\", 0 + middle, 0; }", "Expected 'center' but got 'middle' instead." },
	{ "statusbar normal { drawnumber 3, SmallFont, nocolor, health, 0, 0; }", "Missing definition for color nocolor." },
};

TEST_F(SBarInfoTest, ErrorsNameTheirProblemAndLine)
{
	for (const ErrorCase &c : errorCases)
	{
		std::string error = SBarError(c.text);
		EXPECT_FALSE(error.empty()) << "no error for: " << c.text;
		EXPECT_NE(error.find(c.message), std::string::npos) << "for: " << c.text << "\ngot: " << error;
		EXPECT_NE(error.find("SBARINFO"), std::string::npos) << error;
	}
}

TEST_F(SBarInfoTest, IncludesAddToTheRecordAndLoopsEndInAnError)
{
	std::unique_ptr<SBarInfo> s = ParseSBar("height 1;\n#include \"SBPART\"\nresolution 400, 300;");
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->height, 7);
	EXPECT_EQ(s->resolutionWidth, 400);
	EXPECT_NE(SBarError("#include \"SBLOOP\"").find("nested too deeply"), std::string::npos);
}

// Blocks nest as deep as any script needs; far deeper ends in an error instead of exhausting the
// stack.
TEST_F(SBarInfoTest, DeeplyNestedBlocksEndInAnError)
{
	auto nested = [](int depth)
	{
		std::string text = "statusbar normal {\n";
		for (int i = 0; i < depth; i++) text += "gamemode singleplayer {\n";
		text += "drawimage \"A\", 0, 0;\n";
		for (int i = 0; i < depth; i++) text += "}\n";
		return text + "}\n";
	};
	EXPECT_NE(ParseSBar(nested(64)), nullptr);
	for (int depth : { 65, 100000 })
	{
		std::string error = SBarError(nested(depth));
		EXPECT_NE(error.find("Status bar blocks are nested more than 64 deep."), std::string::npos) << depth << ": " << error;
		EXPECT_NE(error.find("line 66"), std::string::npos) << error;
	}
}

TEST_F(SBarInfoTest, FaceStatesReplaceOnesOfTheSameName)
{
	ASSERT_NE(ParseSBar("mugshot \"normal\", health2 { {ST00, ST01} 17; A 5; B -1; }"), nullptr);
	ASSERT_EQ(MugShotStates.Size(), 1u);
	FMugShotState *state = FindMugShotState("normal");
	ASSERT_NE(state, nullptr);
	EXPECT_TRUE(state->bUsesLevels);
	EXPECT_TRUE(state->bHealth2);
	ASSERT_EQ(state->Frames.Size(), 3u);
	EXPECT_EQ(state->Frames[0].Graphic.Size(), 2u);
	EXPECT_EQ(state->Frames[0].Duration, 17);
	EXPECT_EQ(state->Frames[2].Duration, -1);

	ASSERT_NE(ParseSBar("mugshot \"pain\", healthspecial, directional { X 1; }\nmugshot \"normal\" { C 3; }"), nullptr);
	ASSERT_EQ(MugShotStates.Size(), 2u);
	// The replacement goes to the end of the list.
	EXPECT_EQ(FindMugShotStateIndex("normal"), 1);
	EXPECT_EQ(FindMugShotState("normal")->Frames.Size(), 1u);
	EXPECT_TRUE(FindMugShotState("pain")->bHealthSpecial);
	EXPECT_TRUE(FindMugShotState("pain")->bUsesLevels);
	EXPECT_TRUE(FindMugShotState("pain")->bDirectional);
}

TEST_F(SBarInfoTest, PopupsAreReadWithTheirTransition)
{
	std::unique_ptr<SBarInfo> s = ParseSBar(
		"createpopup log, 300, 100, slideinbottom, 8;\n"
		"createpopup keys, 320, 50, fade, 0.5, 1.0;\n"
		"createpopup status, 20, 30, none;\n");
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->popups[0].transition, Popup::TRANSITION_SLIDEINBOTTOM);
	EXPECT_EQ(s->popups[0].width, 300);
	EXPECT_EQ(s->popups[0].height, 100);
	EXPECT_EQ(s->popups[0].speed, 8);
	EXPECT_EQ(s->popups[0].getXOffset(), 0);
	EXPECT_EQ(s->popups[0].getYOffset(), 100);
	EXPECT_EQ(s->popups[1].transition, Popup::TRANSITION_FADE);
	EXPECT_EQ(s->popups[1].speed, int(1.0 / (0.5 * 35) * 65536));
	EXPECT_EQ(s->popups[1].fadeOutSpeed, int(1.0 / (1.0 * 35) * 65536));
	EXPECT_EQ(s->popups[1].getAlpha(), 0);
	EXPECT_EQ(s->popups[2].transition, Popup::TRANSITION_NONE);
	EXPECT_EQ(s->popups[2].getXOffset(), 20);
	EXPECT_EQ(s->popups[2].getYOffset(), 30);
}

// A pop-up defined again (a later SBARINFO lump redefining the screen) takes only the new
// definition: no transition, speed or faded-out alpha of the earlier one is left behind.
TEST_F(SBarInfoTest, APopupDefinedAgainKeepsNothingOfTheEarlierTransition)
{
	std::unique_ptr<SBarInfo> s = ParseSBar(
		"createpopup log, 300, 100, fade, 0.5, 1.0;\n"
		"createpopup log, 200, 50, none;\n"
		"createpopup keys, 300, 100, fade, 0.5, 1.0;\n"
		"createpopup keys, 300, 100, slideinbottom, 8;\n");
	ASSERT_NE(s, nullptr);
	const Popup &log = s->popups[0];
	EXPECT_EQ(log.transition, Popup::TRANSITION_NONE);
	EXPECT_EQ(log.getAlpha(), FRACUNIT);
	EXPECT_EQ(log.speed, 0);
	EXPECT_EQ(log.fadeOutSpeed, 0);
	EXPECT_EQ(log.getXOffset(), 200);
	EXPECT_EQ(log.getYOffset(), 50);
	const Popup &keys = s->popups[1];
	EXPECT_EQ(keys.transition, Popup::TRANSITION_SLIDEINBOTTOM);
	EXPECT_EQ(keys.getAlpha(), FRACUNIT);
	EXPECT_EQ(keys.speed, 8);
	EXPECT_EQ(keys.fadeOutSpeed, 0);
}

TEST_F(SBarInfoTest, ASlideOfHeight100AtSpeed8OpensIn13Tics)
{
	Popup p;
	p.transition = Popup::TRANSITION_PUSHUP;
	p.width = 320;
	p.height = 100;
	p.speed = 8;
	p.init();
	p.open();
	int tics = 0;
	while (!p.isDoneMoving() && tics < 1000)
	{
		p.tick();
		++tics;
	}
	EXPECT_EQ(tics, 13);
	EXPECT_EQ(p.getYOffset(), 0);
	// A push moves the bar up by as much as the pop-up came in.
	EXPECT_EQ(p.getYDisplacement(), -100);
	p.close();
	tics = 0;
	while (!p.isDoneMoving() && tics < 1000)
	{
		p.tick();
		++tics;
	}
	EXPECT_EQ(tics, 13);
	EXPECT_EQ(p.getYOffset(), 100);
	EXPECT_EQ(p.getYDisplacement(), 0);
}

TEST_F(SBarInfoTest, AFadeOfNoLengthHappensAtOnce)
{
	std::unique_ptr<SBarInfo> s = ParseSBar("createpopup log, 10, 10, fade, 0.0, 0.0;");
	ASSERT_NE(s, nullptr);
	Popup &p = s->popups[0];
	p.open();
	p.tick();
	EXPECT_EQ(p.getAlpha(), FRACUNIT);
	EXPECT_TRUE(p.isDoneMoving());
	p.close();
	p.tick();
	EXPECT_EQ(p.getAlpha(), 0);
	EXPECT_TRUE(p.isDoneMoving());
}

TEST_F(SBarInfoTest, ShowPopOpensClosesAndSwitchesPopups)
{
	std::unique_ptr<SBarInfo> s = ParseSBar(
		"createpopup log, 320, 16, slideinbottom, 8;\n"
		"createpopup keys, 320, 16, slideinbottom, 8;\n");
	ASSERT_NE(s, nullptr);
	ScopedSBar bar(s.get(), &players[0]);
	bar->ShowPop(2);
	EXPECT_TRUE(s->popups[1].opened);
	for (int i = 0; i < 5; ++i) bar->Tick();
	EXPECT_EQ(s->popups[1].getYOffset(), 0);
	// The log asked for while the keys show: the keys close first, then the log opens.
	bar->ShowPop(1);
	EXPECT_FALSE(s->popups[1].opened);
	EXPECT_FALSE(s->popups[0].opened);
	for (int i = 0; i < 5; ++i) bar->Tick();
	EXPECT_TRUE(s->popups[0].opened);
	// The shown pop-up asked for again closes it; numbers beyond the three pop-ups close too.
	bar->ShowPop(1);
	EXPECT_FALSE(s->popups[0].opened);
	for (int i = 0; i < 5; ++i) bar->Tick();
	bar->ShowPop(9);
	for (int i = 0; i < 5; ++i) bar->Tick();
	EXPECT_FALSE(s->popups[0].opened);
	EXPECT_FALSE(s->popups[1].opened);
	EXPECT_FALSE(s->popups[2].opened);
}

TEST_F(SBarInfoTest, ElseBodiesAndSingleCommandsParse)
{
	std::unique_ptr<SBarInfo> s = ParseSBar(
		"statusbar normal\n"
		"{\n"
		"	ifhealth 50 drawimage \"A\", 0, 0;\n"
		"	else { drawimage \"B\", 0, 0; drawimage \"C\", 0, 0; }\n"
		"	ifhealth not 50% { } else drawimage \"D\", 0, 0;\n"
		"	alpha 0.5 { drawimage \"E\", 0, 0; }\n"
		"}\n");
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->huds[STBAR_NORMAL]->NumCommands(), 3);
	EXPECT_EQ(s->imageNames.Size(), 5u);
}

// A block's body is read as a flow-control body: one command needs no braces, and an else body
// may follow (the block always shows its first).
TEST_F(SBarInfoTest, ABlocksBodyIsReadAsAFlowControlBody)
{
	struct { const char *text; int first, second; } cases[] = {
		{ "statusbar normal { drawimage \"A\", 0, 0; drawimage \"B\", 0, 0; }", 2, 0 },
		{ "statusbar normal drawimage \"A\", 0, 0;", 1, 0 },
		{ "statusbar normal, forcescaled drawimage \"A\", 0, 0;", 1, 0 },
		{ "statusbar normal { drawimage \"A\", 0, 0; } else { drawimage \"B\", 0, 0; }", 1, 1 },
		{ "statusbar normal drawimage \"A\", 0, 0; else drawimage \"B\", 0, 0;\nheight 5;", 1, 1 },
	};
	for (auto c : cases)
	{
		std::string error;
		std::unique_ptr<SBarInfo> s = ParseSBar(c.text, &error);
		ASSERT_NE(s, nullptr) << c.text << ": " << error;
		EXPECT_EQ(s->huds[STBAR_NORMAL]->NumCommands(), c.first) << c.text;
		EXPECT_EQ(int(s->huds[STBAR_NORMAL]->Commands(false).Size()), c.second) << c.text;
	}
}

TEST_F(SBarInfoTest, EveryCommandKeywordMakesItsCommand)
{
	int count = 0;
	for (int i = 0; SBarInfoCommandNames[i] != nullptr; ++i)
	{
		SBarInfo s;
		SBarInfoCommand *command = SBarInfo_MakeCommand(SBarInfoCommandNames[i], &s);
		EXPECT_NE(command, nullptr) << SBarInfoCommandNames[i];
		delete command;
		++count;
	}
	EXPECT_EQ(count, 24);
	SBarInfo s;
	// Keywords compare without regard to case.
	SBarInfoCommand *command = SBarInfo_MakeCommand("DrawImage", &s);
	EXPECT_NE(command, nullptr);
	delete command;
	EXPECT_EQ(SBarInfo_MakeCommand("drawpicture", &s), nullptr);
}

TEST_F(SBarInfoTest, ANewGameGetsTheBarOfTheScriptsOrThePlainBar)
{
	auto kind = [](DBaseStatusBar *bar) {
		std::string name = bar->GetClass()->TypeName.GetChars();
		SBarInfo *script = bar->IsKindOf(RUNTIME_CLASS(DSBarInfo)) ? static_cast<DSBarInfo *>(bar)->script : nullptr;
		bar->Destroy();
		return std::make_pair(name, script);
	};
	// No script at all: the plain bar, never an end of the game.
	FreeSBarInfoScript();
	EXPECT_EQ(kind(SBarInfo::CreateBarForGame()).first, "BaseStatusBar");
	SBarInfoScript[1] = ParseSBar("statusbar normal { }").release();
	EXPECT_EQ(kind(SBarInfo::CreateBarForGame()).second, SBarInfoScript[1]);
	// A custom script of settings only keeps the game's type: the default bar.
	SBarInfoScript[0] = ParseSBar("height 10;").release();
	EXPECT_EQ(kind(SBarInfo::CreateBarForGame()).second, SBarInfoScript[1]);
	delete SBarInfoScript[0];
	SBarInfoScript[0] = ParseSBar("statusbar normal { }").release();
	EXPECT_EQ(kind(SBarInfo::CreateBarForGame()).second, SBarInfoScript[0]);
	// A script based on the fourth game gets that game's fixed bar.
	delete SBarInfoScript[0];
	SBarInfoScript[0] = ParseSBar("base Kestel;").release();
	EXPECT_EQ(kind(SBarInfo::CreateBarForGame()).first, "KestelStatusBar");
	FreeSBarInfoScript();
}

TEST_F(SBarInfoTest, Tics2SecondsRoundsDown)
{
	EXPECT_EQ(Tics2Seconds(35), 0);
	EXPECT_EQ(Tics2Seconds(36), 1);
	EXPECT_EQ(Tics2Seconds(35 * 3600), 3528);
	// The 64-bit intermediate keeps long level times right.
	EXPECT_EQ(Tics2Seconds(0x7fffffff), int(int64_t(0x7fffffff) * 98 / 3500));
}

TEST_F(SBarInfoTest, TheEnginesScriptsParse)
{
	for (const char *name : { "sbarinfo/tolm.txt", "sbarinfo/umbrane.txt", "sbarinfo/sorvu.txt" })
	{
		std::string text = ReadWholeFile(ResourcesPath() + "/" + name);
		ASSERT_FALSE(text.empty()) << name;
		std::string error;
		std::unique_ptr<SBarInfo> s = ParseSBar(text, &error);
		EXPECT_NE(s, nullptr) << name << ": " << error;
		if (s != nullptr)
		{
			EXPECT_GT(s->huds[STBAR_NORMAL]->NumCommands(), 0) << name;
			EXPECT_GT(s->huds[STBAR_FULLSCREEN]->NumCommands(), 0) << name;
			EXPECT_GT(s->height, 0) << name;
		}
	}
}


// Start-up loading from a lump directory of the engine's own folder (file 0, holding the default
// scripts) and an add-on WAD.
class SBarInfoLoadTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		savedGame = gameinfo.gametype;
		savedBar = gameinfo.StatusBar;
		gameinfo.gametype = GAME_Tolm;
	}
	void TearDown() override
	{
		FreeSBarInfoScript();
		Wads.DeleteAll();
		gameinfo.gametype = savedGame;
		gameinfo.StatusBar = savedBar;
	}
	// Mounts the engine's files, a WAD of the add-on's lumps and, when given, a folder of more
	// files as the third file; runs SBarInfo::Load and returns what it printed, or a script error
	// after "ERROR: ".
	std::string Load(const std::vector<ArchiveEntry> &engineFiles, const std::vector<ArchiveEntry> &addon,
		const std::vector<ArchiveEntry> &folder = {})
	{
		for (const ArchiveEntry &file : engineFiles) engine.AddFile(file.name, file.data);
		TArray<FString> names;
		names.Push(engine.Path().c_str());
		names.Push(files.AddFile("addon.wad", BuildWad(addon)).c_str());
		if (!folder.empty())
		{
			for (const ArchiveEntry &file : folder) files.AddFile("folder/" + file.name, file.data);
			names.Push(files.Join("folder").c_str());
		}
		CaptureConsole([&] { Wads.InitMultipleFiles(names); });
		std::string error;
		std::string printed = CaptureConsole([&] {
			try
			{
				SBarInfo::Load();
			}
			catch (CRecoverableError &err)
			{
				error = err.GetMessage() != nullptr ? err.GetMessage() : "error";
			}
		});
		return error.empty() ? printed : "ERROR: " + error;
	}
	uint32_t savedGame;
	FString savedBar;
	TempDir engine, files;
};

// The default script goes to slot 1; every SBARINFO lump is parsed into slot 0 in load order, so a
// later lump's block replaces that kind's block of an earlier one and leaves the other kinds, and
// its face states replace the default script's of the same name.
TEST_F(SBarInfoLoadTest, EveryCustomLumpAddsToOneRecordInLoadOrder)
{
	gameinfo.StatusBar = "sbarinfo/mine.txt";
	std::string printed = Load(
		{ { "sbarinfo/mine.txt", "mugshot \"normal\" { A 1; }\nstatusbar normal { drawimage \"DEF\", 0, 0; }\n" } },
		{ { "SBARINFO", "statusbar normal { drawimage \"ONE\", 0, 0; drawimage \"TWO\", 0, 0; }\n"
				"statusbar fullscreen { drawimage \"FULL\", 0, 0; }\n" },
			{ "SBARINFO", "statusbar normal { drawimage \"THREE\", 0, 0; }\nmugshot \"normal\" { F 2; }\n" } });
	ASSERT_EQ(printed, "ParseSBarInfo: Loading default status bar definition.\n"
		"ParseSBarInfo: Loading custom status bar definition.\n");
	ASSERT_NE(SBarInfoScript[1], nullptr);
	EXPECT_EQ(SBarInfoScript[1]->huds[STBAR_NORMAL]->NumCommands(), 1);
	SBarInfo *custom = SBarInfoScript[0];
	ASSERT_NE(custom, nullptr);
	EXPECT_EQ(custom->huds[STBAR_NORMAL]->NumCommands(), 1);
	EXPECT_EQ(custom->huds[STBAR_FULLSCREEN]->NumCommands(), 1);
	EXPECT_EQ(custom->imageNames.Size(), 4u);
	EXPECT_EQ(custom->GetGameType(), GAME_Any);
	ASSERT_EQ(MugShotStates.Size(), 1u);
	ASSERT_EQ(MugShotStates[0]->Frames.Size(), 1u);
	EXPECT_STREQ(MugShotStates[0]->Frames[0].Graphic[0].GetChars(), "F");
}

// "base" of a game parses that game's script from the engine's folder into the custom record.
// The nested parse starts again from the running game's type, and its own first block (it names no
// base itself) makes the type 0; a base script without blocks leaves the running game's type.
TEST_F(SBarInfoLoadTest, ABaseGameParsesItsScriptIntoTheCustomRecord)
{
	struct Case { const char *base; const char *custom; int normal, fullscreen, height; uint32_t type; };
	static const Case cases[] = {
		{ "statusbar normal { drawimage \"T\", 0, 0; }\nstatusbar fullscreen { }\n",
			"base Tolm;\nstatusbar fullscreen { drawimage \"X\", 0, 0; drawimage \"Y\", 0, 0; }\n", 1, 2, 0, GAME_Any },
		{ "height 30;\n", "base Tolm;\n", 0, 0, 30, GAME_Tolm },
	};
	for (const Case &c : cases)
	{
		std::string printed = Load({ { "sbarinfo/tolm.txt", c.base } }, { { "SBARINFO", c.custom } });
		ASSERT_NE(SBarInfoScript[0], nullptr) << c.custom << printed;
		EXPECT_EQ(SBarInfoScript[1], nullptr) << c.custom;
		EXPECT_EQ(SBarInfoScript[0]->huds[STBAR_NORMAL]->NumCommands(), c.normal) << c.custom;
		EXPECT_EQ(SBarInfoScript[0]->huds[STBAR_FULLSCREEN]->NumCommands(), c.fullscreen) << c.custom;
		EXPECT_EQ(SBarInfoScript[0]->height, c.height) << c.custom;
		EXPECT_EQ(uint32_t(SBarInfoScript[0]->GetGameType()), c.type) << c.custom;
	}
}

// A game's script may come only from the engine's own file; an add-on that carries one stops the
// program, naming itself.
TEST_F(SBarInfoLoadTest, AnAddonsBaseScriptIsFatal)
{
	EXPECT_EXIT({
		Load({ { "sbarinfo/tolm.txt", "height 30;\n" } }, { { "SBARINFO", "base Tolm;\n" } },
			{ { "sbarinfo/tolm.txt", "height 2;\n" } });
	}, testing::ExitedWithCode(255), "File .*folder.* is overriding core lump sbarinfo/Tolm\\.txt\\.");
}

}
