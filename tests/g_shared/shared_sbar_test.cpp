// The base status bar: its place on the screen scaled and unscaled, the crosshair flash, the
// console variables and the showpop command as command text, the number drawers over their digit
// slots and the window of inventory items.

#include <math.h>

#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/sbarscript.h"
#include "support/startedconsole.h"
#include "support/archivefile.h"
#include "support/testfont.h"

#include "a_pickups.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_net.h"
#include "d_player.h"
#include "am_map.h"
#include "c_console.h"
#include "g_save.h"
#include "gi.h"
#include "shared_hud.h"
#include "hudmessages.h"
#include "m_swap.h"
#include "menu.h"
#include "r_main.h"
#include "v_video.h"

EXTERN_CVAR(Bool, st_scale);
EXTERN_CVAR(Int, am_showmaplabel);
EXTERN_CVAR(Int, hud_stats_always_on);
EXTERN_CVAR(Int, hud_stats_always_on_items);
EXTERN_CVAR(Bool, idmypos);
EXTERN_CVAR(Int, paletteflash);
EXTERN_CVAR(Int, displaynametags);

using namespace testsupport;

namespace
{

class BaseBar : public SBarRoomTest
{
protected:
	void TearDown() override
	{
		if (StatusBar != nullptr)
		{
			StatusBar->Destroy();
			StatusBar = nullptr;
		}
		st_scale = true;
		SBarRoomTest::TearDown();
	}
};

// A full redraw is asked of as many frames as the screen has pages, and only while a bar and a
// screen both exist.
TEST_F(BaseBar, ARefreshMarksAFrameForEveryPage)
{
	struct ThreePages : MemoryScreen
	{
		ThreePages() : MemoryScreen(320, 200) {}
		int GetPageCount() override { return 3; }
	};
	DFrameBuffer *saved = screen;
	ThreePages *pages = new ThreePages;
	screen = pages;
	StatusBar = nullptr;
	SB_state = 7;
	ST_SetNeedRefresh();
	EXPECT_EQ(SB_state, 0) << "no bar";
	StatusBar = new DBaseStatusBar(32);
	ST_SetNeedRefresh();
	EXPECT_EQ(SB_state, 3);
	screen = nullptr;
	ST_SetNeedRefresh();
	EXPECT_EQ(SB_state, 0) << "no screen";
	screen = saved;
	DeleteCanvas(pages);
}

TEST_F(BaseBar, PlaceOnTheScreenScaledAndNot)
{
	ScopedScreen screen(640, 400);
	DBaseStatusBar *bar = new DBaseStatusBar(32);
	bar->SetScaled(false);
	EXPECT_EQ(bar->TopY, 368);
	EXPECT_EQ(ST_X, 160);
	EXPECT_EQ(ST_Y, 368);
	EXPECT_EQ(bar->GetDisplacement(), 32768);
	bar->SetScaled(true);
	EXPECT_EQ(bar->TopY, 168);
	EXPECT_EQ(ST_Y, 336);
	EXPECT_EQ(bar->LeftX, 0);
	EXPECT_EQ(bar->GetDisplacement(), 0);
	bar->Destroy();

	// A bar without height is scaled only when forced; a 320 screen is never scaled.
	DBaseStatusBar *plain = new DBaseStatusBar(0);
	plain->SetScaled(true);
	EXPECT_FALSE(plain->IsScaled);
	plain->SetScaled(true, true);
	EXPECT_TRUE(plain->IsScaled);
	plain->Destroy();
	ScopedScreen small(320, 200);
	DBaseStatusBar *narrow = new DBaseStatusBar(32);
	narrow->SetScaled(true);
	EXPECT_FALSE(narrow->IsScaled);
	EXPECT_EQ(narrow->GetDisplacement(), 0);
	narrow->Destroy();
}

TEST_F(BaseBar, TheCrosshairFlashShrinksBackInSevenTics)
{
	DBaseStatusBar *bar = new DBaseStatusBar(0);
	bar->FlashCrosshair();
	EXPECT_EQ(bar->CrosshairFactor, 134712);
	int tics = 0;
	while (bar->CrosshairFactor > FRACUNIT)
	{
		bar->Tick();
		++tics;
	}
	EXPECT_EQ(tics, 7);
	EXPECT_EQ(bar->CrosshairFactor, FRACUNIT);
	bar->Destroy();
}

// With no view border, the side strips beside an unscaled bar get the game's bottom border edge
// along their top, tiled from the bar's top row; the bar's own columns are left alone.
TEST_F(BaseBar, TheSideStripsOfANarrowBarTakeTheBorderEdge)
{
	ScopedScreen screen(640, 400);
	FString savedEdge = gameinfo.Border.b;
	int savedBlocks = setblocks;
	gameinfo.Border.b = "GEM";		// 6 x 6 of colour 44
	DBaseStatusBar *bar = new DBaseStatusBar(32);
	bar->SetScaled(false);
	const BYTE *pixels = screen->GetBuffer();
	int pitch = screen->GetPitch();
	struct Case
	{
		int blocks;
		bool edge;
	};
	for (const Case &c : { Case{ 10, true }, Case{ 11, true }, Case{ 9, false } })
	{
		screen->Clear(0, 0, 640, 400, 0, 0);
		setblocks = c.blocks;
		bar->RefreshBackground();
		for (int x : { 0, 159, 480, 639 })
		{
			EXPECT_EQ(pixels[368 * pitch + x] == 44, c.edge) << "blocks " << c.blocks << " x " << x;
			EXPECT_EQ(pixels[373 * pitch + x] == 44, c.edge) << "blocks " << c.blocks << " x " << x;
			EXPECT_NE(pixels[374 * pitch + x], 44) << "one edge high";
		}
		EXPECT_NE(pixels[368 * pitch + 320], 44) << "the bar's own columns";
	}
	bar->Destroy();
	setblocks = savedBlocks;
	gameinfo.Border.b = savedEdge;
}

// The statistics over the view and the automap's map name keep the font's colours in the first
// and fifth games and are yellow in the others.
TEST_F(BaseBar, StatisticsColourByGame)
{
	int savedGame = gameinfo.gametype;
	const std::pair<int, int> cases[] = {
		{ GAME_Tolm, CR_UNTRANSLATED }, { GAME_Plim, CR_UNTRANSLATED }, { GAME_Umbrane, CR_YELLOW },
		{ GAME_Sorvu, CR_YELLOW }, { GAME_Kestel, CR_YELLOW },
	};
	for (const auto &c : cases)
	{
		gameinfo.gametype = decltype(gameinfo.gametype)(c.first);
		EXPECT_EQ(ST_StatsColor(), c.second) << c.first;
	}
	gameinfo.gametype = decltype(gameinfo.gametype)(savedGame);
}

TEST_F(BaseBar, ShowpopTogglesTheLogAsCommandText)
{
	ScopedStartedConsole started;
	StatusBar = new DBaseStatusBar(0);
	EXPECT_EQ(RunConsole("showpop"), "Usage: showpop <popnumber>\n");
	RunConsole("showpop 1");
	EXPECT_TRUE(StatusBar->LogVisible);
	RunConsole("showpop 1");
	EXPECT_FALSE(StatusBar->LogVisible);
	RunConsole("showpop 1");
	RunConsole("showpop -3");
	EXPECT_FALSE(StatusBar->LogVisible);
}

TEST_F(BaseBar, ConsoleVariablesAreReachableAsCommandText)
{
	ScopedStartedConsole started;
	ScopedScreen screen(640, 400);
	StatusBar = new DBaseStatusBar(32);
	RunConsole("st_scale false");
	EXPECT_FALSE(StatusBar->IsScaled);
	EXPECT_EQ(ST_Y, 368);
	RunConsole("st_scale true");
	EXPECT_TRUE(StatusBar->IsScaled);
	RunConsole("am_showmaplabel 7");
	EXPECT_EQ(*am_showmaplabel, 2);
	RunConsole("am_showmaplabel 1");
	EXPECT_EQ(*am_showmaplabel, 1);
	RunConsole("hud_stats_always_on 1; hud_stats_always_on_items 1; idmypos true");
	EXPECT_EQ(*hud_stats_always_on, 1);
	EXPECT_EQ(*hud_stats_always_on_items, 1);
	EXPECT_TRUE(idmypos);
	RunConsole("paletteflash 0; pf_ice true; pf_hazard true");
	EXPECT_EQ(*paletteflash, 12);
	RunConsole("hud_stats_always_on 0; hud_stats_always_on_items 0; idmypos false; paletteflash 0; am_showmaplabel 2");
}

// A bar whose virtual screen is a 320x200 screen pixel for pixel, with digits of one colour each.
class NumberBar : public BaseBar
{
protected:
	void SetUp() override
	{
		BaseBar::SetUp();
		screen = std::make_unique<ScopedScreen>(320, 200);
		static const char *const names[DBaseStatusBar::NUM_BASESB_IMAGES] = {
			"NLAME", "NMINUS", "ND0", "ND1", "ND2", "ND3", "ND4", "ND5", "ND6", "ND7", "ND8", "ND9", "NBMINUS",
			"NB0", "NB1", "NB2", "NB3", "NB4", "NB5", "NB6", "NB7", "NB8", "NB9", "NS0", "NS1", "NS2", "NS3",
			"NS4", "NS5", "NS6", "NS7", "NS8", "NS9" };
		for (int i = 0; i < DBaseStatusBar::NUM_BASESB_IMAGES; ++i)
		{
			if (!TexMan.CheckForTexture(names[i], TEXUSE_Any).isValid())
			{
				int w = names[i][1] == 'S' ? 3 : names[i][1] == 'B' ? 8 : 5;
				std::vector<std::vector<BYTE>> rows(4, std::vector<BYTE>(size_t(w), BYTE(100 + i)));
				TexMan.AddTexture(new TestTexture(rows, names[i]));
			}
		}
		bar = new DBaseStatusBar(200);
		bar->ImageList.Init(const_cast<const char **>(names), DBaseStatusBar::NUM_BASESB_IMAGES);
	}
	void TearDown() override
	{
		bar->Destroy();
		screen.reset();
		BaseBar::TearDown();
	}
	// The colours of row 1 from x 0 to 40 as slot numbers, '.' for nothing.
	std::string Row()
	{
		std::string out;
		for (int x = 0; x < 40; ++x)
		{
			int c = (*screen)->GetBuffer()[(*screen)->GetPitch() + x];
			out += c == 0 ? '.' : char('A' + c - 100);
		}
		(*screen)->Clear(0, 0, 320, 200, 0, 0);
		return out;
	}
	DBaseStatusBar *bar;
	std::unique_ptr<ScopedScreen> screen;
};

TEST_F(NumberBar, DigitsOfTheThreeSizes)
{
	// Slot letters: A lame, B minus, C-L digits 0-9, M big minus, N-W big digits, then the small
	// digits from X on (7 is '_').
	struct Case { int value; int which; const char *row; };
	const Case cases[] = {
		{ 5, 0, "..................HHHHH................." },
		{ 123, 0, "DDDDD....EEEEE....FFFFF................." },
		{ 1000, 0, "LLLLL....LLLLL....LLLLL................." },
		{ -5, 0, ".........BBBBB....HHHHH................." },
		{ -10, 0, "........................................" },	// slot 0 at (1, 1): row 1 is its top row
		{ 1234, 1, "........WWWWWWWWWWWWWWWWWWWWWWWW........" },
		{ -45, 1, "........MMMMMMMMRRRRRRRRSSSSSSSS........" },
		{ -123, 1, "........MMMMMMMMWWWWWWWWWWWWWWWW........" },
		{ 7, 2, "........___............................." },
		{ 40, 2, "....\\\\\\.XXX............................." },
	};
	for (const Case &c : cases)
	{
		if (c.which == 0) bar->DrINumber(c.value, 0, 1);
		else if (c.which == 1) bar->DrBNumber(c.value, 32, 1, 3);
		else bar->DrSmallNumber(c.value, 0, 1);
		EXPECT_EQ(Row(), c.row) << c.value;
	}
}

TEST_F(BaseBar, TheInventoryWindowMovesToShowTheSelection)
{
	DBaseStatusBar *bar = new DBaseStatusBar(0);
	bar->AttachToPlayer(player);
	AInventory *items[4];
	for (int i = 0; i < 4; ++i)
	{
		items[i] = static_cast<AInventory *>(Spawn("TBox"));
		items[i]->flags &= ~MF_SPECIAL;
		items[i]->AttachToOwner(body);
	}
	// Items are added at the front of the chain, so the bar's order is the reverse.
	AInventory *firstInBar = body->FirstInv();
	ASSERT_NE(firstInBar, nullptr);
	AInventory *third = firstInBar->NextInv()->NextInv();
	body->InvFirst = third;
	body->InvSel = nullptr;
	EXPECT_EQ(bar->ValidateInvFirst(6), firstInBar);
	// A selection right of a window of two scrolls it just far enough.
	body->InvFirst = firstInBar;
	body->InvSel = third->NextInv();
	EXPECT_EQ(bar->ValidateInvFirst(2), third);
	bar->Destroy();
}

// The message layers: each list ordered by descending id, a non-zero id replacing its message,
// layers out of range meaning layer 0, detaching by id or by message.
class MessageBar : public BaseBar
{
protected:
	void SetUp() override
	{
		BaseBar::SetUp();
		savedSmall = SmallFont;
		SmallFont = &font;
		bar = new DBaseStatusBar(0);
	}
	void TearDown() override
	{
		if (bar != nullptr) bar->Destroy();
		SmallFont = savedSmall;
		BaseBar::TearDown();
	}
	DHUDMessage *Message(const char *text, float hold = 1.f)
	{
		return new DHUDMessage(&font, text, 0, 0, 0, 0, CR_RED, hold);
	}
	// The texts of a layer in list order.
	std::vector<std::string> Layer(int layer)
	{
		std::vector<std::string> texts;
		for (DHUDMessage *msg = bar->MessageLayers[layer]; msg != nullptr; msg = msg->Next)
		{
			texts.push_back(msg->SourceText);
		}
		return texts;
	}
	TestFont font;
	FFont *savedSmall = nullptr;
	DBaseStatusBar *bar = nullptr;
};

typedef std::vector<std::string> Texts;

TEST_F(MessageBar, LayersKeepTheirOrderAndIdsReplace)
{
	bar->AttachMessage(Message("ten"), 10, 1);
	bar->AttachMessage(Message("five"), 5, 1);
	bar->AttachMessage(Message("seven"), 7, 1);
	EXPECT_EQ(Layer(1), (Texts{ "ten", "seven", "five" }));

	bar->AttachMessage(Message("zero a"), 0);
	bar->AttachMessage(Message("zero b"), 0);
	EXPECT_EQ(Layer(0), (Texts{ "zero b", "zero a" }));
	DHUDMessage *first = Message("first");
	bar->AttachMessage(first, 7, 1);
	EXPECT_EQ(Layer(1), (Texts{ "ten", "first", "five" })) << "the old seven was replaced";
	bar->AttachMessage(Message("all ones a"), 0xFFFFFFFFu, 2);
	bar->AttachMessage(Message("all ones b"), 0xFFFFFFFFu, 2);
	EXPECT_EQ(Layer(2), (Texts{ "all ones b", "all ones a" }));

	bar->AttachMessage(Message("layer five"), 3, 5);
	bar->AttachMessage(Message("layer minus one"), 4, -1);
	EXPECT_EQ(Layer(0), (Texts{ "layer minus one", "layer five", "zero b", "zero a" }));

	// Detaching: the first match in layers 0, 1, 2; the message stays alive and unlinked.
	DHUDMessage *got = bar->DetachMessage(uint32_t(7));
	ASSERT_EQ(got, first);
	EXPECT_EQ(got->Next, nullptr);
	EXPECT_EQ(Layer(1), (Texts{ "ten", "five" }));
	EXPECT_EQ(bar->DetachMessage(uint32_t(1234)), nullptr);
	EXPECT_EQ(bar->DetachMessage(got), nullptr);
	got->Destroy();
	DHUDMessage *head = bar->MessageLayers[0];
	EXPECT_EQ(bar->DetachMessage(head), head);
	head->Destroy();

	bar->DetachAllMessages();
	for (int layer = 0; layer < 3; ++layer) EXPECT_TRUE(Layer(layer).empty());
}

TEST_F(MessageBar, TicksRemoveFinishedMessages)
{
	bar->AttachMessage(Message("one tic", 1 / 35.f), 0, 0);
	bar->AttachMessage(Message("forever", 0), 0, 0);
	bar->AttachMessage(Message("two tics", 2 / 35.f), 3, 1);
	bar->AttachMessage(new DHUDMessageFadeOut(&font, "fade", 0, 0, 0, 0, CR_RED, 0, 0), 9, 2);
	bar->Tick();
	EXPECT_EQ(Layer(0), (Texts{ "forever" }));
	EXPECT_EQ(Layer(1), (Texts{ "two tics" }));
	EXPECT_TRUE(Layer(2).empty());
	bar->Tick();
	EXPECT_TRUE(Layer(1).empty());
	for (int i = 0; i < 100; ++i) bar->Tick();
	EXPECT_EQ(Layer(0), (Texts{ "forever" }));
}

TEST_F(MessageBar, TheLayersTravelInSavegames)
{
	int savedVersion = SaveVersion;
	bar->AttachMessage(Message("top"), 2, 0);
	bar->AttachMessage(new DHUDMessageFadeOut(&font, "under", 0, 0, 0, 0, CR_RED, 1, 1), 3, 1);
	bar->AttachMessage(Message("map a"), 9, 2);
	bar->AttachMessage(Message("map b"), 4, 2);
	struct Case
	{
		int version;
		Texts layers[3];
	};
	const Case cases[] = {
		{ SAVEVER, { { "top" }, { "under" }, { "map a", "map b" } } },
		// Before three layers there was one, read into layer 0.
		{ 3800, { { "top" }, {}, {} } },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.version);
		SaveVersion = c.version;
		Bytes bytes = c.version >= 3821 ? Store([&](FArchive &arc) { bar->Serialize(arc); })
			// An old save holds one head: written here the old way.
			: Store([&](FArchive &arc) {
				bar->DObject::Serialize(arc);
				arc << bar->MessageLayers[0];
			});
		DBaseStatusBar *loaded = new DBaseStatusBar(0);
		Load(bytes, [&](FArchive &arc) { loaded->Serialize(arc); });
		for (int layer = 0; layer < 3; ++layer)
		{
			Texts texts;
			for (DHUDMessage *msg = loaded->MessageLayers[layer]; msg != nullptr; msg = msg->Next)
			{
				texts.push_back(msg->SourceText);
			}
			EXPECT_EQ(texts, c.layers[layer]) << "layer " << layer;
		}
		if (loaded->MessageLayers[1] != nullptr)
		{
			EXPECT_TRUE(loaded->MessageLayers[1]->IsA(RUNTIME_CLASS(DHUDMessageFadeOut)));
			EXPECT_EQ(loaded->MessageLayers[1]->Id, 3u);
		}
		loaded->Destroy();
	}
	SaveVersion = savedVersion;
}

// A damaged save: a layer that names the archive's "-1" object is refused whole; a message in two
// layers and a message whose next is itself load as lists that end.
TEST_F(MessageBar, DamagedLayersLoadAsListsThatEnd)
{
	int savedVersion = SaveVersion;
	SaveVersion = SAVEVER;
	DHUDMessage *looped = Message("looped");
	looped->Next = looped;
	for (bool marker : { true, false })
	{
		SCOPED_TRACE(marker ? "a layer names the -1 object" : "a message in two layers");
		Bytes bytes = Store([&](FArchive &arc) {
			bar->DObject::Serialize(arc);
			DObject *minusOne = reinterpret_cast<DObject *>(~uintptr_t(0));
			DObject *msg = looped;
			DObject *none = nullptr;
			arc.SerializeObject(marker ? minusOne : none, RUNTIME_CLASS(DObject));
			arc.SerializeObject(msg, RUNTIME_CLASS(DObject));
			arc.SerializeObject(msg, RUNTIME_CLASS(DObject));
		});
		DBaseStatusBar *loaded = new DBaseStatusBar(0);
		if (marker)
		{
			EXPECT_THROW(Load(bytes, [&](FArchive &arc) { loaded->Serialize(arc); }), CRecoverableError);
			loaded->Destroy();
			continue;
		}
		Load(bytes, [&](FArchive &arc) { loaded->Serialize(arc); });
		EXPECT_EQ(loaded->MessageLayers[0], nullptr);
		ASSERT_NE(loaded->MessageLayers[1], nullptr);
		EXPECT_STREQ(loaded->MessageLayers[1]->SourceText, "looped");
		EXPECT_EQ(loaded->MessageLayers[1]->Next, nullptr);
		EXPECT_EQ(loaded->MessageLayers[2], nullptr);
		for (int i = 0; i < 3; ++i) loaded->Tick();
		loaded->Destroy();
	}
	looped->Next = nullptr;
	looped->Destroy();
	SaveVersion = savedVersion;
}

// With name tags asked for, a newly selected item shows its name at 0.8 under "SINV" and a newly
// picked weapon at 0.9 under "WEPN", fading like the player's name; each new tag replaces the last
// of its kind, and without the wish nothing is shown.
TEST_F(MessageBar, NameTagsNameTheNewlySelectedItemAndWeapon)
{
	ScopedStartedConsole started;
	ScopedScreen screen(320, 200);
	DBaseStatusBar *saved = StatusBar;
	StatusBar = bar;
	for (int i = 0; i < 2; ++i)
	{
		AInventory *box = static_cast<AInventory *>(Spawn("TBox"));
		box->flags &= ~MF_SPECIAL;
		box->AttachToOwner(body);
	}
	body->InvSel = body->FirstInv();
	Give("TGun");
	player->weapons.Slots[1].AddWeapon("TGun");

	struct Case { int wish; const char *command; std::vector<std::string> shown; };
	const Case cases[] = {
		{ 0, "invnext", {} },
		{ 0, "weapnext", {} },
		{ 1, "invnext", { "TBox" } },
		{ 1, "invprev", { "TBox" } },
		{ 1, "weapnext", {} },
		{ 2, "invnext", {} },
		{ 2, "weapnext", { "TGun" } },
		{ 3, "weapprev", { "TGun" } },
	};
	auto clear = [&] {
		for (DHUDMessage *msg = bar->MessageLayers[0]; msg != nullptr; msg = bar->MessageLayers[0])
		{
			bar->DetachMessage(msg)->Destroy();
		}
	};
	for (const Case &c : cases)
	{
		clear();
		displaynametags = c.wish;
		RunConsole(c.command);
		EXPECT_EQ(Layer(0), c.shown) << c.command << " with name tags " << c.wish;
		DHUDMessage *tag = bar->MessageLayers[0];
		if (tag == nullptr) continue;
		bool weapon = c.command[0] == 'w';
		EXPECT_EQ(tag->Id, weapon ? MAKE_ID('W', 'E', 'P', 'N') : MAKE_ID('S', 'I', 'N', 'V'));
		EXPECT_NEAR(tag->Top, weapon ? 0.9f : 0.8f, 1e-6);
		EXPECT_TRUE(tag->IsA(RUNTIME_CLASS(DHUDMessageFadeOut)));
		EXPECT_EQ(tag->TextColor, 5) << "the default name tag colour";
		EXPECT_EQ(tag->HoldTics, 2 * 35);
	}
	// A second tag of one kind replaces the first.
	clear();
	displaynametags = 3;
	RunConsole("invnext");
	RunConsole("invnext");
	EXPECT_EQ(Layer(0).size(), 1u);
	// Values outside 0..3 turn the tags off.
	displaynametags = 7;
	EXPECT_EQ(int(displaynametags), 0);
	displaynametags = 0;
	StatusBar = saved;
}

// The mid-screen print is a message under its own id on layer 0 for con_midtime seconds; a new
// one replaces it and a null text removes it. The player's name and the obituaries' fading
// message have ids of their own too.
TEST_F(MessageBar, MidPrintsPlayerNamesAndFadeMessagesAreMessages)
{
	ScopedScreen screen(320, 200);
	DBaseStatusBar *saved = StatusBar;
	StatusBar = bar;
	const uint32_t midId = MAKE_ID('C', 'N', 'T', 'R');
	EXPECT_EQ(midId, 0x52544E43u);

	// The text is shown as it is, never read as a format.
	C_MidPrint(nullptr, "%s%s%n the middle");
	EXPECT_EQ(Layer(0), (Texts{ "%s%s%n the middle" }));
	C_MidPrintBold(nullptr, "bold");
	ASSERT_EQ(Layer(0), (Texts{ "bold" }));
	DHUDMessage *mid = bar->MessageLayers[0];
	EXPECT_EQ(mid->Id, midId);
	EXPECT_EQ(mid->HoldTics, 3 * 35);
	EXPECT_NEAR(mid->Left, 0.5f, 1e-6);
	EXPECT_TRUE(mid->CenterX);
	EXPECT_NEAR(mid->Top, 0.375f, 1e-6);
	EXPECT_EQ(mid->TextColor, EColorRange(PrintColors[6]));
	C_MidPrint(nullptr, nullptr);
	EXPECT_TRUE(Layer(0).empty());

	player->userinfo.Name = "Ranger";
	bar->AttachToPlayer(player);
	bar->ShowPlayerName();
	ASSERT_EQ(Layer(0), (Texts{ "Ranger" }));
	DHUDMessage *name = bar->MessageLayers[0];
	EXPECT_EQ(name->Id, 0x4D414E50u);
	EXPECT_TRUE(name->IsA(RUNTIME_CLASS(DHUDMessageFadeOut)));
	EXPECT_EQ(name->TextColor, 5);
	EXPECT_EQ(static_cast<DHUDMessageFadeOut *>(name)->FadeOutTics, 12);

	ST_AttachFadeMessage("Ranger was splattered", 1.5f, 0.2f, CR_RED, 42);
	ST_AttachFadeMessage("Ranger was splattered again", 1.5f, 0.2f, CR_RED, 42);
	EXPECT_EQ(Layer(0), (Texts{ "Ranger", "Ranger was splattered again" }));
	StatusBar = saved;
}

// Layer 1 under the bar, layer 2 only over the full-screen automap, layer 0 on top; a message
// hidden with the 3D view is not drawn while the view is up.
TEST_F(MessageBar, EachLayerIsDrawnInItsPlace)
{
	ScopedScreen screen(320, 200);
	struct Counting : public DHUDMessage
	{
		Counting(FFont *f, int *count) : DHUDMessage(f, "x", 0, 0, 0, 0, CR_RED, 0), Count(count) {}
		void DoDraw(int, int, int y, bool, int) override { (*Count)++; LastY = y; }
		int *Count;
		int LastY = -1;
	};
	int counts[3] = {};
	Counting *msgs[3];
	for (int layer = 0; layer < 3; ++layer)
	{
		msgs[layer] = new Counting(&font, &counts[layer]);
		bar->AttachMessage(msgs[layer], 0, layer);
	}
	bool savedView = viewactive, savedMap = automapactive;
	viewactive = true;
	automapactive = false;
	bar->DrawBottomStuff(HUD_StatusBar);
	EXPECT_EQ(counts[1], 1);
	EXPECT_EQ(counts[0] + counts[2], 0);
	bar->DrawTopStuff(HUD_StatusBar);
	EXPECT_EQ(counts[0], 1);
	EXPECT_EQ(counts[2], 0);
	viewactive = false;
	automapactive = true;
	bar->DrawTopStuff(HUD_StatusBar);
	EXPECT_EQ(counts[2], 1);
	EXPECT_EQ(counts[0], 2);
	// Visibility bit 2 hides a message over the full-screen automap.
	msgs[0]->SetVisibility(2);
	bar->DrawTopStuff(HUD_StatusBar);
	EXPECT_EQ(counts[0], 2);
	viewactive = savedView;
	automapactive = savedMap;
}

// The player's blend colour tints the view, but not while a menu or the console is up.
TEST_F(MessageBar, ThePlayersBlendDimsTheViewUnlessTheConsoleOrAMenuIsUp)
{
	bar->AttachToPlayer(player);
	player->camera = body;
	player->blendR = 1.f;
	player->blendG = 0.f;
	player->blendB = 0.f;
	player->blendA = 0.5f;
	struct Case
	{
		constate_e console;
		EMenuState menu;
		bool tinted;
	};
	const Case cases[] = {
		{ c_up, MENU_Off, true },
		{ c_down, MENU_Off, false },
		{ c_up, MENU_On, false },
	};
	constate_e savedConsole = ConsoleState;
	EMenuState savedMenu = menuactive;
	for (const Case &c : cases)
	{
		ConsoleState = c.console;
		menuactive = c.menu;
		float blend[4] = { 0, 0, 0, 0 };
		bar->BlendView(blend);
		EXPECT_EQ(blend[3] > 0.4f, c.tinted) << blend[3];
	}
	ConsoleState = savedConsole;
	menuactive = savedMenu;
	player->blendA = 0;
}

// A blend set beyond 0..1 (a script's fade range, a savegame) tints as the nearest colour inside
// it, and a part that is not a number counts as none: the screen's blend stays a palette blend.
TEST_F(MessageBar, ThePlayersBlendOutsideItsRangeTintsAsTheNearestColourInside)
{
	bar->AttachToPlayer(player);
	player->camera = body;
	struct Case { float r, g, b, a; float wantR, wantA; };
	const Case cases[] = {
		{ 4.f, 0.f, 0.f, 0.5f, 1.f, 0.5f },
		{ 1.f, -3.f, 0.f, 7.f, 1.f, 1.f },
		{ NAN, 0.f, 0.f, 0.5f, 0.f, 0.5f },
		{ 1.f, 0.f, 0.f, NAN, 0.f, 0.f },
	};
	for (const Case &c : cases)
	{
		player->blendR = c.r;
		player->blendG = c.g;
		player->blendB = c.b;
		player->blendA = c.a;
		float blend[4] = { 0, 0, 0, 0 };
		bar->BlendView(blend);
		EXPECT_FLOAT_EQ(blend[3], c.wantA) << c.r << " " << c.a;
		if (c.wantA > 0)
		{
			EXPECT_FLOAT_EQ(blend[0], c.wantR) << c.r << " " << c.a;
			EXPECT_FLOAT_EQ(blend[1], 0.f) << c.r << " " << c.a;
		}
	}
	player->blendR = player->blendG = player->blendB = player->blendA = 0;
}

// A screen that draws its 2D layer itself shows the player's blend under a menu or the console
// too, since those are drawn over the blend rather than into the tinted picture.
TEST_F(MessageBar, AnAcceleratedScreenKeepsThePlayersBlendUnderTheConsole)
{
	ScopedScreen screen(320, 200);
	bar->AttachToPlayer(player);
	player->camera = body;
	player->blendR = 1.f;
	player->blendA = 0.5f;
	constate_e savedConsole = ConsoleState;
	ConsoleState = c_down;
	for (bool accel : { false, true })
	{
		screen->Accel2D = accel;
		float blend[4] = { 0, 0, 0, 0 };
		bar->BlendView(blend);
		EXPECT_EQ(blend[3] > 0.4f, accel) << blend[3];
	}
	screen->Accel2D = false;
	ConsoleState = savedConsole;
	player->blendA = 0;
	player->blendR = 0;
}

// The pain tint is the colour the player's class gives (its damage screen colour), not a fixed red.
TEST_F(MessageBar, PainTintsWithTheClasssDamageColour)
{
	bar->AttachToPlayer(player);
	PalEntry savedfade = body->DamageFade;
	body->DamageFade = PalEntry(255, 0, 0, 255);		// opaque blue
	player->damageCount = 100;
	float blend[4] = { 0, 0, 0, 0 };
	bar->BlendView(blend);
	EXPECT_NEAR(blend[3], 226 / 255.f, 0.001f) << "the amount for a count of 100";
	EXPECT_NEAR(blend[2], 1.f, 0.001f) << "blue";
	EXPECT_NEAR(blend[0], 0.f, 0.001f) << "not red";
	body->DamageFade = PalEntry(0, 255, 0, 0);			// no tint at all
	float none[4] = { 0, 0, 0, 0 };
	bar->BlendView(none);
	EXPECT_EQ(none[3], 0.f) << "a colour without strength shows no pain";
	player->damageCount = 0;
	body->DamageFade = savedfade;
}

}

namespace
{

// In a network game the bar names the players out of sync; the first time only, the debug file
// gets the line with the tic the other player's check failed at, and that tic in tic groups.
TEST_F(MessageBar, AnOutOfSyncGameIsShownAndLoggedOnce)
{
	ScopedScreen screen(320, 200);
	bool savedNet = netgame;
	int savedDup = ticdup;
	FILE *savedDebug = debugfile;
	netgame = true;
	ticdup = 2;
	playeringame[1] = true;
	players[1].inconsistency = 70;
	debugfile = tmpfile();
	ASSERT_NE(debugfile, nullptr);
	bar->DrawTopStuff(HUD_StatusBar);
	bar->DrawTopStuff(HUD_StatusBar);
	rewind(debugfile);
	char line[128] = {};
	std::string log;
	while (fgets(line, sizeof(line), debugfile) != nullptr) log += line;
	EXPECT_EQ(log, "Out of sync with: 2 as of tic 70 (35)\n");
	fclose(debugfile);
	debugfile = savedDebug;
	players[1].inconsistency = 0;
	playeringame[1] = false;
	netgame = savedNet;
	ticdup = savedDup;
}

}
