// The intermission controller and its screens: page turns by time and by key (through the
// advance command), links, the end of a sequence, the typed text's speed and end, fades, palettes,
// overlay conditions, and the cast call's order and timings with classes defined here.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <utility>
#include <vector>

#include "intermission.h"
#include "actor.h"
#include "d_event.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "menu.h"
#include "skins.h"
#include "sprites.h"
#include "d_main.h"
#include "r_main.h"
#include "textures.h"
#include "v_font.h"
#include "v_palette.h"
#include "w_wad.h"
#include "support/canvas2d.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/mapinfo.h"
#include "support/tempfile.h"
#include "support/testfont.h"
#include "support/texturefixture.h"

using namespace testsupport;

namespace
{

event_t KeyDown()
{
	event_t ev = {};
	ev.type = EV_KeyDown;
	ev.data1 = 0x1e;	// a key bound to nothing
	return ev;
}

class Intermission : public ::testing::Test
{
protected:
	void SetUp() override
	{
		PClass::StaticInit();
		ResetMapInfoState();
		LoadWads(dir, { {}, lumps });
		TexMan.Init();
		TexMan.AddTexture(NewSolidTexture("PIC1", TEXUSE_Graphic, 320, 200, 40));
		TexMan.AddTexture(NewSolidTexture("PIC2", TEXUSE_Graphic, 320, 200, 41));
		TexMan.AddTexture(NewSolidTexture("FLAT", TEXUSE_Flat, 64, 64, 42));
		gameinfo.gametype = GAME_Tolm;
		gameinfo.FinaleMusic = "";
		gameaction = ga_nothing;
		multiplayer = false;
	}
	void TearDown() override
	{
		F_EndFinale();
		ResetMapInfoState();
		Wads.DeleteAll();
		gamestate = GS_FULLCONSOLE;
		gameaction = ga_nothing;
	}

	static DIntermissionController *Ctl() { return DIntermissionController::CurrentIntermission; }
	static DIntermissionScreen *Page() { return Ctl() != nullptr ? Ctl()->pageScreen : nullptr; }
	static void Tics(int n)
	{
		for (int i = 0; i < n; i++)
		{
			F_Ticker();
		}
	}
	// A key as the responder chain passes it; a page turn it asks for comes back as the advance
	// command, as on every node.
	static bool Key()
	{
		event_t ev = KeyDown();
		bool taken = F_Responder(&ev);
		if (Ctl() != nullptr && Ctl()->advanceSent)
		{
			F_AdvanceIntermission();
		}
		return taken;
	}

	TempDir dir;
	std::vector<ArchiveEntry> lumps;
};

TEST_F(Intermission, TimedPagesTurnAndTheLevelChangeGoesOn)
{
	FIntermissionDescriptor *desc = new FIntermissionDescriptor;
	FIntermissionAction *a = new FIntermissionAction;
	a->background = "PIC1";
	a->duration = 3;
	desc->actions.Push(a);
	FIntermissionAction *b = new FIntermissionAction;
	b->duration = 2;
	desc->actions.Push(b);
	desc->link = "Nowhere";
	F_StartIntermission(desc, true, FSTATE_ChangingLevel);

	EXPECT_EQ(gamestate, GS_FINALE);
	DIntermissionScreen *first = Page();
	ASSERT_NE(first, nullptr);
	Tics(2);
	EXPECT_EQ(Page(), first);
	Tics(1);
	ASSERT_NE(Page(), first);
	// The next page inherits the background.
	bool fill;
	EXPECT_EQ(Page()->GetBackground(&fill), TexMan.CheckForTexture("PIC1", TEXUSE_Graphic));
	Tics(1);
	EXPECT_EQ(gameaction, ga_nothing);
	Tics(1);
	// A link to a missing sequence ends it there.
	EXPECT_EQ(Ctl(), nullptr);
	EXPECT_EQ(gameaction, ga_worlddone);
}

TEST_F(Intermission, KeysAreIgnoredForTwoTicsThenTurnThePage)
{
	FIntermissionDescriptor *desc = new FIntermissionDescriptor;
	desc->actions.Push(new FIntermissionAction);
	desc->actions.Push(new FIntermissionAction);
	F_StartIntermission(desc, true, FSTATE_EndingGame);
	DIntermissionScreen *first = Page();
	EXPECT_FALSE(Key());
	Tics(1);
	EXPECT_FALSE(Key());
	Tics(1);
	EXPECT_TRUE(Key());
	EXPECT_TRUE(Ctl()->advancePending);
	Tics(1);
	EXPECT_NE(Page(), first);
	// The last page of an ending stays.
	Tics(2);
	EXPECT_TRUE(Key());
	Tics(1);
	ASSERT_NE(Ctl(), nullptr);
	EXPECT_EQ(gamestate, GS_FINALE);
}

TEST_F(Intermission, LinksFollowAndLoopWithoutHanging)
{
	{
		FIntermissionDescriptor *b = new FIntermissionDescriptor;
		b->actions.Push(new FIntermissionActionWiper);
		b->link = "B";	// a loop that shows no page
		ReplaceIntermission("B", b);
		FIntermissionDescriptor *a = new FIntermissionDescriptor;
		FIntermissionAction *p = new FIntermissionAction;
		p->duration = 1;
		a->actions.Push(p);
		a->link = "A";
		ReplaceIntermission("A", a);
	}
	F_StartIntermission(FName("A"), FSTATE_ChangingLevel);
	ASSERT_NE(Page(), nullptr);
	for (int i = 0; i < 5; i++)
	{
		DIntermissionScreen *before = Page();
		Tics(1);
		EXPECT_NE(Page(), before);	// a self-link repeats the page
	}
	F_StartIntermission(FName("B"), FSTATE_ChangingLevel);
	EXPECT_EQ(Page(), nullptr);
	Tics(1);
}

// A go-to-title page ends the sequence and leaves the game to the title, whatever the end state.
TEST_F(Intermission, GoToTitleHandsOverToTheTitle)
{
	FIntermissionDescriptor *desc = new FIntermissionDescriptor;
	FIntermissionAction *a = new FIntermissionAction;
	a->duration = 1;
	desc->actions.Push(a);
	FIntermissionAction *title = new FIntermissionAction;
	title->screenClass = TITLE_ID;
	desc->actions.Push(title);
	desc->actions.Push(new FIntermissionAction);
	advancedemo = false;
	F_StartIntermission(desc, true, FSTATE_ChangingLevel);
	Tics(1);
	EXPECT_EQ(Ctl(), nullptr);
	// The title sequence takes over at its next step.
	EXPECT_TRUE(advancedemo);
	EXPECT_EQ(gameaction, ga_nothing);
	advancedemo = false;
}

// A level's own intermission hands the game back to the level, without a screen wipe.
TEST_F(Intermission, ALevelsIntermissionReturnsToTheLevel)
{
	FIntermissionDescriptor *desc = new FIntermissionDescriptor;
	FIntermissionAction *a = new FIntermissionAction;
	a->duration = 2;
	desc->actions.Push(a);
	ReplaceIntermission("Story", desc);
	gamestate = GS_LEVEL;
	viewactive = true;
	F_StartIntermission(FName("Story"), FSTATE_InLevel);
	EXPECT_EQ(gamestate, GS_FINALE);
	EXPECT_EQ(wipegamestate, GS_FINALE);
	EXPECT_FALSE(viewactive);
	Tics(2);
	EXPECT_EQ(Ctl(), nullptr);
	EXPECT_EQ(gamestate, GS_LEVEL);
	EXPECT_EQ(wipegamestate, GS_LEVEL);
	EXPECT_TRUE(viewactive);
	EXPECT_EQ(gameaction, ga_nothing);
	// A name without a sequence starts nothing.
	F_StartIntermission(FName("Nothing"), FSTATE_InLevel);
	EXPECT_EQ(gamestate, GS_LEVEL);
}

struct TextCase { int speed; int delay; int length; int shownAll; };
const TextCase textCases[] = {
	{ 2, 10, 100, 210 },
	{ 3, 0, 10, 30 },
	{ 0, 5, 4, 9 },		// a speed of 0 types one character a tic
};

TEST_F(Intermission, TextIsTypedAtItsSpeedAndAKeyShowsItAll)
{
	for (const TextCase &c : textCases)
	{
		FIntermissionDescriptor *desc = new FIntermissionDescriptor;
		auto *t = new FIntermissionActionTextscreen;
		t->text = std::string(c.length, 'x').c_str();
		t->textSpeed = c.speed;
		t->textDelay = c.delay;
		desc->actions.Push(t);
		desc->actions.Push(new FIntermissionAction);
		F_StartIntermission(desc, true, FSTATE_EndingGame);
		auto *page = static_cast<DIntermissionScreenText *>(Page());
		Tics(c.shownAll - 1);
		EXPECT_LT(page->CharsShown(), c.length) << c.speed;
		Tics(1);
		EXPECT_EQ(page->CharsShown(), c.length) << c.speed;

		// Early in the page the first key shows the whole text, the second turns the page.
		desc = new FIntermissionDescriptor;
		t = new FIntermissionActionTextscreen;
		t->text = std::string(c.length, 'x').c_str();
		t->textSpeed = c.speed;
		t->textDelay = c.delay;
		desc->actions.Push(t);
		desc->actions.Push(new FIntermissionAction);
		F_StartIntermission(desc, true, FSTATE_EndingGame);
		page = static_cast<DIntermissionScreenText *>(Page());
		Tics(2);
		EXPECT_TRUE(Key());
		EXPECT_EQ(page->CharsShown(), c.length);
		EXPECT_FALSE(Ctl()->advancePending);
		EXPECT_TRUE(Key());
		Tics(1);
		EXPECT_NE(Page(), page);
	}
}

TEST_F(Intermission, ATimedTextPageLastsForItsTextToo)
{
	FIntermissionDescriptor *desc = new FIntermissionDescriptor;
	auto *t = new FIntermissionActionTextscreen;
	t->text = "Twelve chars";
	t->duration = 5 * 35;
	desc->actions.Push(t);
	F_StartIntermission(desc, true, FSTATE_ChangingLevel);
	EXPECT_EQ(Page()->GetPageTics(), 175 + 10 + 2 * 12);
}

// Each row: a text page's speed, delay and duration whose sum passes what a tic counter holds,
// and the page's time that results (0: until a key).
struct LongTextCase { int speed; int delay; int duration; int pageTics; };
const LongTextCase longTextCases[] = {
	{ 30000000, 10, 0, 0 },				// 100 characters at this speed
	{ 30000000, 10, 175, 0x7fffffff },
	{ 2, 0x7fffffff, 175, 0x7fffffff },
	{ 2, 10, 0x7fffffff, 0x7fffffff },
};

// Times from an add-on may be as long as the counter holds: the page lasts as long as it can,
// instead of wrapping into an untimed page whose first key skips the text.
TEST_F(Intermission, PageTimesPastTheCounterStopAtItsEnd)
{
	auto start = [](const LongTextCase &c)
	{
		FIntermissionDescriptor *desc = new FIntermissionDescriptor;
		auto *t = new FIntermissionActionTextscreen;
		t->text = std::string(100, 'x').c_str();
		t->textSpeed = c.speed;
		t->textDelay = c.delay;
		t->duration = c.duration;
		desc->actions.Push(t);
		desc->actions.Push(new FIntermissionAction);
		F_StartIntermission(desc, true, FSTATE_EndingGame);
		return static_cast<DIntermissionScreenText *>(Page());
	};
	for (const LongTextCase &c : longTextCases)
	{
		DIntermissionScreenText *page = start(c);
		EXPECT_EQ(page->GetPageTics(), c.pageTics) << c.speed << " " << c.delay;
		Tics(2);
		EXPECT_TRUE(Key());
		EXPECT_FALSE(Ctl()->advancePending) << c.speed << " " << c.delay;
		EXPECT_EQ(page->CharsShown(), 100) << c.speed << " " << c.delay;
	}

	// The clock stands at its end instead of wrapping round and hiding the text again.
	DIntermissionScreenText *page = start(longTextCases[0]);
	Tics(2);
	EXPECT_TRUE(Key());
	Tics(1);
	ASSERT_EQ(Page(), page);
	EXPECT_EQ(page->tics, 0x7fffffff);
	EXPECT_EQ(page->CharsShown(), 100);
	EXPECT_TRUE(Key());
	Tics(1);
	EXPECT_NE(Page(), page);

	// A scroll that would start at the end of the counter waits on the first picture.
	ScopedScreen scr(320, 200);
	SetColorTestPalette();
	FIntermissionDescriptor *desc = new FIntermissionDescriptor;
	auto *s = new FIntermissionActionScroller;
	s->background = "PIC1";
	s->background2 = "PIC2";
	s->initialDelay = 0x7fffffff - 5;
	desc->actions.Push(s);
	desc->actions.Push(new FIntermissionAction);
	F_StartIntermission(desc, true, FSTATE_EndingGame);
	Tics(3);
	F_Drawer();
	EXPECT_EQ(scr->GetBuffer()[0], 40);
	EXPECT_EQ(scr->GetBuffer()[310], 40);
	// A key shows the second picture, as at the end of the scroll.
	EXPECT_TRUE(Key());
	F_Drawer();
	EXPECT_EQ(scr->GetBuffer()[0], 41);
}

TEST_F(Intermission, AFadeWithAFlatEndsAtOnce)
{
	FIntermissionDescriptor *desc = new FIntermissionDescriptor;
	auto *f = new FIntermissionActionFader;
	f->background = "FLAT";
	f->flatFill = true;
	f->duration = 100;
	desc->actions.Push(f);
	F_StartIntermission(desc, true, FSTATE_ChangingLevel);
	ASSERT_NE(Page(), nullptr);
	Tics(1);
	EXPECT_EQ(Ctl(), nullptr);
}

TEST_F(Intermission, OverlaysFollowTheirConditions)
{
	FIntermissionDescriptor *desc = new FIntermissionDescriptor;
	FIntermissionAction *a = new FIntermissionAction;
	a->overlays.Resize(3);
	a->overlays[1].condition = NAME_Multiplayer;
	a->overlays[2].condition = "NoSuchClass";
	desc->actions.Push(a);
	F_StartIntermission(desc, true, FSTATE_ChangingLevel);
	EXPECT_TRUE(Page()->CheckOverlay(0));
	EXPECT_FALSE(Page()->CheckOverlay(1));
	EXPECT_FALSE(Page()->CheckOverlay(2));
	multiplayer = true;
	EXPECT_TRUE(Page()->CheckOverlay(1));
	multiplayer = false;
}

class IntermissionPalette : public Intermission
{
protected:
	void SetUp() override
	{
		lumps = { { "GOODPAL", std::string(768, '\x10') }, { "SHORTPAL", std::string(300, '\x10') } };
		Intermission::SetUp();
	}
};

TEST_F(IntermissionPalette, OnlyAWholePaletteLumpIsTakenAndLeavingRestoresIt)
{
	ScopedScreen scr(320, 200);
	SetColorTestPalette();
	memcpy(scr->Palette, GPalette.Entries, sizeof(scr->Palette));

	FIntermissionDescriptor *desc = new FIntermissionDescriptor;
	FIntermissionAction *a = new FIntermissionAction;
	a->palette = "SHORTPAL";
	desc->actions.Push(a);
	FIntermissionAction *b = new FIntermissionAction;
	b->palette = "GOODPAL";
	b->duration = 1;
	desc->actions.Push(b);
	desc->actions.Push(new FIntermissionAction);
	F_StartIntermission(desc, true, FSTATE_EndingGame);
	EXPECT_FALSE(Page()->PaletteChanged());
	F_AdvanceIntermission();
	Tics(1);
	EXPECT_TRUE(Page()->PaletteChanged());
	EXPECT_EQ(uint32_t(scr->Palette[5]), uint32_t(PalEntry(0x10, 0x10, 0x10)));
	// The menus would draw in the page's colours: they are off while it shows.
	EXPECT_FALSE(MenuEnabled);
	Tics(1);
	EXPECT_EQ(uint32_t(scr->Palette[5]), uint32_t(GPalette.Entries[5]));
	EXPECT_TRUE(MenuEnabled);
}

TEST_F(Intermission, PagesDrawTheirBackground)
{
	ScopedScreen scr(320, 200);
	SetColorTestPalette();
	FIntermissionDescriptor *desc = new FIntermissionDescriptor;
	FIntermissionAction *a = new FIntermissionAction;
	a->background = "PIC1";
	desc->actions.Push(a);
	auto *s = new FIntermissionActionScroller;
	s->background = "PIC1";
	s->background2 = "PIC2";
	s->scrollTime = 10;
	desc->actions.Push(s);
	F_StartIntermission(desc, true, FSTATE_EndingGame);
	F_Drawer();
	EXPECT_EQ(scr->GetBuffer()[0], 40);
	F_AdvanceIntermission();
	Tics(1);
	// The default direction moves the first picture left and brings the second in from the right.
	Tics(5);
	F_Drawer();
	EXPECT_EQ(scr->GetBuffer()[10], 40);
	EXPECT_EQ(scr->GetBuffer()[310], 41);
	Tics(10);
	F_Drawer();
	EXPECT_EQ(scr->GetBuffer()[310], 41);
}

// ---------------------------------------------------------------------------------------------
// Cast call

const char *const castDefinitions =
	"actor CastBoth\n"
	"{\n"
	"	States\n"
	"	{\n"
	"	Spawn:\n"
	"		TNT1 A -1\n"
	"	See:\n"
	"		TNT1 ABCD 3\n"
	"		Loop\n"
	"	Missile:\n"
	"		TNT1 EFG 3\n"
	"		Goto See\n"
	"	Melee:\n"
	"		TNT1 HI 3\n"
	"		Goto See\n"
	"	Death:\n"
	"		TNT1 J 5\n"
	"		TNT1 K -1\n"
	"		Stop\n"
	"	}\n"
	"}\n"
	"actor CastSprite\n"
	"{\n"
	"	States\n"
	"	{\n"
	"	Spawn:\n"
	"	See:\n"
	"		CSTA A 5\n"
	"		Loop\n"
	"	}\n"
	"}\n"
	"actor CastPlayer : PlayerPawn\n"
	"{\n"
	"	States\n"
	"	{\n"
	"	Spawn:\n"
	"	See:\n"
	"		CSTA A 5\n"
	"		Loop\n"
	"	}\n"
	"}\n"
	"actor CastPlayerMelee : PlayerPawn\n"
	"{\n"
	"	States\n"
	"	{\n"
	"	See:\n"
	"		TNT1 A 1\n"
	"		Loop\n"
	"	Melee:\n"
	"		TNT1 HI 1\n"
	"		Goto See\n"
	"	}\n"
	"}\n"
	"actor CastPlayerNoSkin : CastPlayer\n"
	"{\n"
	"	+NOSKIN\n"
	"}\n"
	"actor CastSkinLook\n"
	"{\n"
	"	States\n"
	"	{\n"
	"	Spawn:\n"
	"		CSKN A -1\n"
	"		Stop\n"
	"	}\n"
	"}\n"
	"actor CastMelee\n"
	"{\n"
	"	States\n"
	"	{\n"
	"	Spawn:\n"
	"		TNT1 A -1\n"
	"	See:\n"
	"		TNT1 A 1\n"
	"		Loop\n"
	"	Melee:\n"
	"		TNT1 HI 1\n"
	"		Goto See\n"
	"	}\n"
	"}\n";

class CastCall : public Intermission
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(castDefinitions);
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		Intermission::SetUp();
	}

	DIntermissionScreenCast *Start(const char *cls, int duration = 0)
	{
		FIntermissionDescriptor *desc = new FIntermissionDescriptor;
		auto *c = new FIntermissionActionCast;
		c->castClass = cls;
		c->castName = "Test";
		c->duration = duration;
		desc->actions.Push(c);
		desc->actions.Push(new FIntermissionAction);
		F_StartIntermission(desc, true, FSTATE_EndingGame);
		return static_cast<DIntermissionScreenCast *>(Page());
	}
	// The offset of the shown state from the class's see state.
	static int Offset(DIntermissionScreenCast *c)
	{
		return int(c->currentState - c->castDefaults->SeeState);
	}
};

TEST_F(CastCall, WalksAttacksAndAlternatesMissileAndMelee)
{
	DIntermissionScreenCast *c = Start("CastBoth");
	ASSERT_NE(c, nullptr);
	ASSERT_NE(c->castDefaults, nullptr);
	FState *see = c->castDefaults->SeeState;
	FState *missile = c->castDefaults->MissileState;
	FState *melee = c->castDefaults->MeleeState;
	ASSERT_NE(missile, nullptr);
	ASSERT_NE(melee, nullptr);

	// Each row: after this many tics, the state shown and whether an attack runs.
	struct Row { int tic; FState *state; bool attacking; };
	const Row rows[] = {
		{ 1, see + 1, false },			// walking: a new state every 3 tics
		{ 31, see + 3, false },			// the eleventh state
		{ 34, missile, true },			// the twelfth begins the missile attack
		{ 37, missile + 1, true },
		{ 40, missile + 2, true },
		{ 43, see, false },				// back at the see state: the attack ends
		{ 79, melee, true },			// twelve states later the melee attack
		{ 82, melee + 1, true },
		{ 85, see, false },
		{ 121, missile, true },			// and missile again
	};
	int tic = 0;
	for (const Row &r : rows)
	{
		Tics(r.tic - tic);
		tic = r.tic;
		EXPECT_EQ(c->currentState, r.state) << "tic " << r.tic << ": offset " << Offset(c);
		EXPECT_EQ(c->attacking, r.attacking) << "tic " << r.tic;
	}
}

TEST_F(CastCall, AMeleeOnlyClassAlwaysUsesMelee)
{
	DIntermissionScreenCast *c = Start("CastMelee");
	FState *melee = c->castDefaults->MeleeState;
	Tics(12);
	EXPECT_EQ(c->currentState, melee);
	Tics(2);
	EXPECT_EQ(c->currentState, c->castDefaults->SeeState);
	Tics(12);
	EXPECT_EQ(c->currentState, melee);
}

// A player class fires or does nothing: its melee state is no attack of the cast call.
TEST_F(CastCall, APlayerClassWithoutAMissileStateKeepsWalking)
{
	DIntermissionScreenCast *c = Start("CastPlayerMelee");
	ASSERT_NE(c->castDefaults, nullptr);
	ASSERT_EQ(c->castDefaults->MissileState, nullptr);
	ASSERT_NE(c->castDefaults->MeleeState, nullptr);
	for (int tic = 0; tic < 40; tic++)
	{
		Tics(1);
		EXPECT_EQ(c->currentState, c->castDefaults->SeeState) << "tic " << tic;
		EXPECT_FALSE(c->attacking) << "tic " << tic;
	}
	EXPECT_EQ(c->meleeNext, 0);
}

TEST_F(CastCall, AKeyKillsAndTheLastStateEndsThePage)
{
	DIntermissionScreenCast *c = Start("CastBoth");
	Tics(5);
	EXPECT_TRUE(Key());
	EXPECT_TRUE(c->dying);
	FState *death = c->currentState;
	ASSERT_NE(death, nullptr);
	EXPECT_EQ(death->GetFrame(), 'J' - 'A');
	EXPECT_FALSE(Ctl()->advancePending);
	// A second key during the death is taken and does nothing.
	EXPECT_TRUE(Key());
	EXPECT_EQ(c->currentState, death);
	Tics(5);
	EXPECT_EQ(c->currentState, death + 1);
	// A state that lasts forever shows for 15 tics, then the page ends.
	Tics(14);
	EXPECT_EQ(Page(), c);
	Tics(1);
	EXPECT_NE(Page(), c);
}

// The page's time is no limit: a cast call stays until its death is over.
TEST_F(CastCall, APageTimeDoesNotEndTheCastCall)
{
	DIntermissionScreenCast *c = Start("CastBoth", 5);
	Tics(40);
	EXPECT_EQ(Page(), c);
	EXPECT_FALSE(Ctl()->advancePending);
}

TEST_F(CastCall, ClassesThatCannotWalkEndThePage)
{
	DIntermissionScreenCast *c = Start("NoSuchClass");
	EXPECT_EQ(c->currentState, nullptr);
	Tics(1);
	EXPECT_NE(Page(), c);

	std::string out = CaptureConsole([&] { c = Start("IntermissionScreen"); });
	EXPECT_NE(out.find("is not an actor class"), std::string::npos) << out;
	EXPECT_EQ(c->castType, nullptr);
	Tics(1);
	EXPECT_NE(Page(), c);
}

}

namespace
{

// A state whose frame the sprite does not have draws nothing and says so once.
TEST_F(CastCall, AFrameOutsideTheSpriteIsSkippedWithAMessage)
{
	ScopedScreen scr(320, 200);
	SetColorTestPalette();
	TestFont font;
	FFont *saved = SmallFont;
	SmallFont = &font;
	DIntermissionScreenCast *c = Start("CastBoth");
	Tics(1);
	std::string out = CaptureConsole([&] { F_Drawer(); F_Drawer(); });
	SmallFont = saved;
	size_t at = out.find("Cast call: frame B of sprite TNT1 does not exist");
	EXPECT_NE(at, std::string::npos) << out;
	EXPECT_EQ(out.find("Cast call", at + 1), std::string::npos) << out;
	EXPECT_TRUE(c->badFrameReported);
}

}

namespace
{

// Glyphs of 3 x 2 pixels in the palette index of their character code.
class CodeFont : public TestFont
{
public:
	CodeFont() : TestFont(3, 2)
	{
		for (int code = FirstChar + 1; code <= LastChar; code++)
		{
			BYTE c = BYTE(code);
			Glyphs[code - FirstChar].Texture = new TestTexture({ { c, c, c }, { c, c, c } });
		}
	}
};

// The typed text at its position, rows 3 pixels apart in the first game, one character a tic.
TEST_F(Intermission, ATextPageTypesAtItsPosition)
{
	ScopedScreen scr(320, 200);
	SetColorTestPalette();
	CodeFont codes;
	FFont *saved = SmallFont;
	SmallFont = &codes;
	FIntermissionDescriptor *desc = new FIntermissionDescriptor;
	auto *t = new FIntermissionActionTextscreen;
	t->text = "AB\nC";
	t->textX = 10;
	t->textY = 10;
	t->textSpeed = 1;
	t->textDelay = 0;
	desc->actions.Push(t);
	F_StartIntermission(desc, true, FSTATE_EndingGame);

	// Each row: tics run, then the pixels of rows 10 and 15 from x 9 to 16.
	struct Step { int tics; const char *row10, *row15; };
	const Step steps[] = {
		{ 0, "........", "........" },
		{ 1, ".AAA....", "........" },
		{ 2, ".AAABBB.", "........" },
		{ 4, ".AAABBB.", ".CCC...." },
	};
	int run = 0;
	for (const Step &s : steps)
	{
		Tics(s.tics - run);
		run = s.tics;
		F_Drawer();
		BYTE bg = scr->GetBuffer()[0];
		auto row = [&](const char *pixels)
		{
			static const char digits[] = "0123456789abcdef";
			std::string text;
			for (size_t i = 0; pixels[i]; i++)
			{
				BYTE b = pixels[i] == '.' ? bg : BYTE(pixels[i]);
				if (b == 0) text += " .";
				else { text += digits[b >> 4]; text += digits[b & 15]; }
				text += pixels[i + 1] ? " " : "\n";
			}
			return text;
		};
		EXPECT_EQ(CanvasText(scr.Get(), 9, 10, 8, 1), row(s.row10)) << "tic " << s.tics;
		EXPECT_EQ(CanvasText(scr.Get(), 9, 15, 8, 1), row(s.row15)) << "tic " << s.tics;
	}

	// A text placed past the bottom, however far, loses its row gap and is centred.
	desc = new FIntermissionDescriptor;
	t = new FIntermissionActionTextscreen;
	t->text = "A";
	t->textX = 10;
	t->textY = 0x7fffffff;
	t->textSpeed = 1;
	t->textDelay = 0;
	desc->actions.Push(t);
	F_StartIntermission(desc, true, FSTATE_EndingGame);
	Tics(1);
	F_Drawer();
	EXPECT_EQ(scr->GetBuffer()[99 * scr->GetPitch() + 10], 'A');
	EXPECT_EQ(scr->GetBuffer()[100 * scr->GetPitch() + 12], 'A');
	SmallFont = saved;
}

}

namespace
{

// The walking frame stands on the point (160, 170) of the 320 x 200 screen by its offsets, and
// the caption sits at 180/200 of the height.
TEST_F(CastCall, TheFrameStandsAboveTheCaption)
{
	ScopedScreen scr(320, 200);
	SetColorTestPalette();
	CodeFont codes;
	FFont *saved = SmallFont;
	SmallFont = &codes;

	int spr = -1;
	for (unsigned i = 0; i < sprites.Size(); i++)
	{
		if (strncmp(sprites[i].name, "CSTA", 4) == 0)
		{
			spr = int(i);
		}
	}
	ASSERT_GE(spr, 0);
	FTexture *pic = new TestTexture({ { 77, 77, 77, 77 }, { 77, 0, 0, 77 }, { 77, 0, 0, 77 }, { 77, 77, 77, 77 } });
	pic->LeftOffset = 2;
	pic->TopOffset = 4;
	FTextureID id = TexMan.AddTexture(pic);
	spriteframe_t frame = {};
	for (FTextureID &t : frame.Texture)
	{
		t = id;
	}
	unsigned savedFrames = SpriteFrames.Size();
	SpriteFrames.Push(frame);
	spritedef_t savedDef = sprites[spr];
	sprites[spr].spriteframes = WORD(savedFrames);
	sprites[spr].numframes = 1;

	Start("CastSprite");
	F_Drawer();
	BYTE bg = scr->GetBuffer()[0];
	std::string b = bg == 0 ? " ." : (std::string(1, "0123456789abcdef"[bg >> 4]) + "0123456789abcdef"[bg & 15]);
	std::string rowFull = b + " 4d 4d 4d 4d " + b + "\n";
	std::string rowHollow = b + " 4d " + b + " " + b + " 4d " + b + "\n";
	EXPECT_EQ(CanvasText(scr.Get(), 157, 166, 6, 4), rowFull + rowHollow + rowHollow + rowFull);
	// "Test", three pixels a letter, centred: x 154 to 165 on row 180.
	EXPECT_EQ(CanvasText(scr.Get(), 154, 180, 12, 1),
		"54 54 54 65 65 65 73 73 73 74 74 74\n");

	sprites[spr] = savedDef;
	SpriteFrames.Resize(savedFrames);
	SmallFont = saved;
}

// A player class walks on in the console player's skin, at the skin's scale; a class marked
// NOSKIN, and any class that is not a player, keeps its own sprite.
TEST_F(CastCall, APlayerClassShowsTheConsolePlayersSkin)
{
	ScopedScreen scr(320, 200);
	SetColorTestPalette();
	CodeFont codes;
	FFont *saved = SmallFont;
	SmallFont = &codes;

	// One frame of one colour for each of the two sprites.
	unsigned savedFrames = SpriteFrames.Size();
	std::vector<std::pair<int, spritedef_t>> savedDefs;
	auto paint = [&](const char *name, BYTE colour)
	{
		int spr = -1;
		for (unsigned i = 0; i < sprites.Size(); i++)
		{
			if (strncmp(sprites[i].name, name, 4) == 0)
			{
				spr = int(i);
			}
		}
		EXPECT_GE(spr, 0) << name;
		FTexture *pic = new TestTexture({ { colour, colour }, { colour, colour } });
		FTextureID id = TexMan.AddTexture(pic);
		spriteframe_t frame = {};
		for (FTextureID &t : frame.Texture)
		{
			t = id;
		}
		savedDefs.push_back({ spr, sprites[spr] });
		sprites[spr].spriteframes = WORD(SpriteFrames.Size());
		sprites[spr].numframes = 1;
		SpriteFrames.Push(frame);
		return spr;
	};
	paint("CSTA", 77);
	int skinSprite = paint("CSKN", 88);

	TArray<FPlayerSkin> savedSkins = skins;
	size_t savedCount = numskins;
	skins.Clear();
	FPlayerSkin base = {};
	base.sprite = savedDefs[0].first;
	base.ScaleX = base.ScaleY = FRACUNIT;
	skins.Push(base);
	FPlayerSkin big = {};
	strcpy(big.name, "big");
	big.sprite = skinSprite;
	big.ScaleX = big.ScaleY = 2 * FRACUNIT;
	skins.Push(big);
	numskins = skins.Size();
	players[consoleplayer].userinfo.SkinNumChanged(1);

	// Each row: the class, the colour at the frame's centre and whether the frame is drawn twice
	// as large (its pixel two to the left of the point is painted as well).
	struct Row { const char *cls; BYTE colour; bool scaled; };
	const Row rows[] = {
		{ "CastPlayer", 88, true },
		{ "CastPlayerNoSkin", 77, false },
		{ "CastSprite", 77, false },
	};
	for (const Row &r : rows)
	{
		Start(r.cls);
		F_Drawer();
		const BYTE *buffer = scr->GetBuffer();
		int pitch = scr->GetPitch();
		EXPECT_EQ(buffer[170 * pitch + 160], r.colour) << r.cls;
		EXPECT_EQ(buffer[170 * pitch + 162] == r.colour, r.scaled) << r.cls;
	}

	players[consoleplayer].userinfo.SkinNumChanged(0);
	skins = savedSkins;
	numskins = savedCount;
	for (auto &d : savedDefs)
	{
		sprites[d.first] = d.second;
	}
	SpriteFrames.Resize(savedFrames);
	SmallFont = saved;
}

}
