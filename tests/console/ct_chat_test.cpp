// Tests of chat input: the line editor, sending, substitution and the commands.

#include <gtest/gtest.h>
#include <memory>

#include "c_console.h"
#include "c_cvars.h"
#include "ct_chat.h"
#include "d_event.h"
#include "d_net.h"
#include "menu.h"
#include "support/consolecapture.h"
#include "support/netcommands.h"
#include "support/startedconsole.h"
#include "support/playerroom.h"
#include "support/definitions.h"
#include "a_pickups.h"
#include "d_player.h"

using namespace testsupport;

// Sends key events and console commands to chat, then checks the edited line, the chat mode and
// the net command bytes that come out. The fixture opens Capture for each test, and SentMessages
// empties it and splits the bytes into messages. Substitution is tested first on a plain struct of
// values, then through the say command with a real player in a room. The last test draws the line
// on a small screen and checks single pixels.
EXTERN_CVAR(Bool, chat_substitution);

namespace
{

// The meaning of the data fields depends on the subtype: key presses here pass modifiers in data3,
// while a character event marks Alt in data2. Fields not set here stay zero.
event_t GuiEvent(int subtype, int data1, int data2 = 0, int data3 = 0)
{
	event_t ev = {};
	ev.type = EV_GUI_Event;
	ev.subtype = uint8_t(subtype);
	ev.data1 = int16_t(data1);
	ev.data2 = int16_t(data2);
	ev.data3 = int16_t(data3);
	return ev;
}

// Catches the net commands that chat writes, as the tic exchange would send them.
std::unique_ptr<FNetCommandCapture> Capture;

// The chat net commands written since the last call: flags and text of each.
std::vector<std::pair<int, std::string>> SentMessages()
{
	// Each message is the command byte, a flags byte, the text and a closing zero. For flags 3 and
	// " waves" that is nine bytes, with the zero at index 8, so the next message starts at 9.
	std::vector<std::pair<int, std::string>> sent;
	std::vector<uint8_t> bytes = Capture->Take();
	// The test on i + 1 makes sure that a flags byte follows before it is read.
	for (unsigned i = 0; i + 1 < bytes.size();)
	{
		EXPECT_EQ(bytes[i], 12) << "the chat command byte";
		int flags = bytes[i + 1];
		std::string text;
		// The loop stops on the closing zero, or at the end of the bytes if there is none; the
		// later increment steps over it.
		for (i += 2; i < bytes.size() && bytes[i] != 0; ++i) text += char(bytes[i]);
		sent.push_back({ flags, text });
		++i;
	}
	return sent;
}

class ChatTest : public StartedConsoleTest
{
protected:
	void SetUp() override
	{
		StartedConsoleTest::SetUp();
		CT_Init();
		// Opened after the start-up calls, so that it holds only what the test itself writes.
		Capture.reset(new FNetCommandCapture);
	}
	// Runs even when an ASSERT ends a test early, so substitution is switched off for the next
	// one. Capture is a global and would outlive the fixture object, so it is released here,
	// before the console goes down.
	void TearDown() override
	{
		CT_Init();
		chat_substitution = false;
		Capture.reset();
		StartedConsoleTest::TearDown();
	}
	// Chat must be open, since each character has to be consumed. The cast to BYTE keeps
	// characters above 127 from turning negative in the event.
	void Type(const std::string &text)
	{
		for (char c : text)
		{
			event_t ev = GuiEvent(EV_GUI_Char, BYTE(c));
			EXPECT_TRUE(CT_Responder(&ev));
		}
	}
	// Returns whether chat consumed the key, which callers check in both directions.
	bool Press(int key, int mods = 0)
	{
		event_t ev = GuiEvent(EV_GUI_KeyDown, key, 0, mods);
		return CT_Responder(&ev);
	}
};

// All 130 characters are consumed but the last four are dropped. Backspace then leaves 125, which
// shows that no surplus is kept behind the visible text.
TEST_F(ChatTest, TheLineHoldsAHundredAndTwentySix)
{
	RunConsole("messagemode");
	ASSERT_EQ(chatmodeon, 1);
	Type(std::string(130, 'q'));
	EXPECT_EQ(std::string(CT_GetChatText()), std::string(126, 'q'));
	EXPECT_TRUE(Press(GK_BACKSPACE));
	EXPECT_EQ(std::string(CT_GetChatText()).size(), 125u);
}

TEST_F(ChatTest, EnterSendsAndEscapeKeepsTheText)
{
	RunConsole("messagemode2");
	Type("/me waves");
	EXPECT_TRUE(Press(GK_RETURN));
	EXPECT_EQ(chatmodeon, 0);
	auto sent = SentMessages();
	ASSERT_EQ(sent.size(), 1u);
	// Team chat contributes 1 and the action 2. The "/me" is cut off, but the blank after it stays
	// in the text.
	EXPECT_EQ(sent[0].first, 3) << "team chat and an action";
	EXPECT_EQ(sent[0].second, " waves");

	RunConsole("messagemode");
	Type("draft");
	EXPECT_TRUE(Press(GK_ESCAPE));
	EXPECT_EQ(chatmodeon, 0);
	EXPECT_STREQ(CT_GetChatText(), "draft") << "escape leaves the text";
	EXPECT_TRUE(SentMessages().empty());
	RunConsole("messagemode");
	EXPECT_STREQ(CT_GetChatText(), "") << "the next opening empties it";

	// Chat is open at this point, so the refusal comes from the key and not from the mode.
	EXPECT_FALSE(Press(GK_F1)) << "other keys are not consumed";
	CT_Stop();
	event_t ev = GuiEvent(EV_GUI_Char, 'a');
	EXPECT_FALSE(CT_Responder(&ev)) << "nothing is consumed while chat is off";
}

TEST_F(ChatTest, AltAndADigitSendAMacro)
{
	RunConsole("messagemode");
	// The 1 in data2 stands for Alt. The macro goes out at once and closes chat, without Enter.
	event_t ev = GuiEvent(EV_GUI_Char, '2', 1);
	EXPECT_TRUE(CT_Responder(&ev));
	auto sent = SentMessages();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].second, "I'm OK.");
	EXPECT_EQ(chatmodeon, 0);
}

TEST_F(ChatTest, SayCommands)
{
	EXPECT_EQ(RunConsole("say"), "Usage: say <message>\n");
	EXPECT_EQ(RunConsole("say_team"), "Usage: say_team <message>\n");
	// Only the first argument is sent, so a message of several words needs quotes.
	RunConsole("say hello there");
	RunConsole("say_team \"all of this\"");
	auto sent = SentMessages();
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(sent[0], std::make_pair(0, std::string("hello")));
	EXPECT_EQ(sent[1], std::make_pair(1, std::string("all of this")));
	RunConsole("say \"\"");
	EXPECT_TRUE(SentMessages().empty()) << "an empty line sends nothing";
}

// Each row: a text and what substitution makes of it ("-" for no substitution).
struct SubstCase { const char *in; const char *out; };
// A name ends at the first character that cannot belong to it, as at the "!" in "$health!". An
// unknown name such as "$foo" and a dollar sign at the end stay as they are.
static const SubstCase substCases[] = {
	{ "hp $health!", "hp 75!" }, { "price 5", "-" }, { "$$", "$" }, { "$foo", "$foo" },
	{ "$abcd gone", " gone" }, { "a $weapon b", "a Sword b" }, { "$armor", "20" },
	{ "$ammocount", "8/3" }, { "$ammo", "Shells/Cells" }, { "5$", "5$" },
};

TEST_F(ChatTest, Substitution)
{
	FChatPlayerValues player;
	player.Health = 75;
	player.Weapon = "Sword";
	player.Armor = 20;
	player.Ammo1 = "Shells";
	player.Ammo2 = "Cells";
	player.Ammo1Count = 8;
	player.Ammo2Count = 3;
	for (const SubstCase &c : substCases)
	{
		FString out;
		bool changed = DoSubstitution(out, c.in, player);
		// When nothing was substituted only the return value counts, and the output string is not
		// looked at.
		if (std::string(c.out) == "-")
			EXPECT_FALSE(changed) << c.in;
		else
			EXPECT_STREQ(out.GetChars(), c.out) << c.in;
	}
	// A player with default values still yields readable text: a count of 0 and "no ammo" or "no
	// weapon" for the names.
	FChatPlayerValues unarmed;
	FString out;
	DoSubstitution(out, "$ammocount $ammo $weapon", unarmed);
	EXPECT_STREQ(out.GetChars(), "0 no ammo no weapon");
}


// A sent message carries what the console player has: the body's health and basic armour, the
// weapon in hand and its two ammunition types with their amounts.
TEST_F(ChatTest, SubstitutionReadsTheConsolePlayer)
{
	PlayerRoom room(ResourcesPath(), nullptr,
		"actor TestShells : Ammo { Inventory.MaxAmount 50 }\n"
		"actor TestCells : Ammo { Inventory.MaxAmount 50 }\n"
		"actor TestGun : Weapon { Weapon.AmmoType1 \"TestShells\" Weapon.AmmoType2 \"TestCells\"\n"
		" Weapon.AmmoGive1 1 Weapon.AmmoGive2 1 }\n");
	ASSERT_TRUE(room.ok) << room.error;
	const int savedConsole = consoleplayer;
	consoleplayer = 0;
	player_t &player = players[0];
	player.health = 75;
	if (player.mo->FindInventory<ABasicArmor>() == nullptr)
	{
		player.mo->GiveInventoryType(RUNTIME_CLASS(ABasicArmor));
	}
	ABasicArmor *armor = player.mo->FindInventory<ABasicArmor>();
	ASSERT_NE(armor, nullptr);
	armor->Amount = 20;
	const PClass *gunClass = PClass::FindClass("TestGun");
	ASSERT_NE(gunClass, nullptr);
	AWeapon *gun = static_cast<AWeapon *>(gunClass->CreateNew());
	gun->AttachToOwner(player.mo);
	ASSERT_NE(gun->Ammo1, nullptr);
	ASSERT_NE(gun->Ammo2, nullptr);
	// The amounts are set after attaching, because only then are both ammunition pointers filled
	// in. They differ, so swapped types would show up in "8/3".
	gun->Ammo1->Amount = 8;
	gun->Ammo2->Amount = 3;
	player.heldWeapon = gun;

	chat_substitution = true;
	// The quotes make the whole template one argument; without them only "$health" would be sent.
	RunConsole("say \"$health $armor $weapon $ammocount $ammo\"");
	std::vector<std::pair<int, std::string>> sent = SentMessages();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].second, "75 20 TestGun 8/3 TestShells/TestCells");

	// The players array outlives the room, so the pointer to the gun is cleared before the room is
	// destroyed.
	player.heldWeapon = nullptr;
	consoleplayer = savedConsole;
}

}

#include "v_font.h"
#include "v_video.h"
#include "w_wad.h"
#include "support/canvas2d.h"
#include "support/fontlumps.h"

EXTERN_CVAR(Int, con_scaletext);

namespace
{

TEST_F(ChatTest, TheLineIsDrawnAboveTheBottomWithTheCursor)
{
	SetColorTestPalette();
	TempDir dir;
	// 95 glyphs starting at code 32 cover the printable ASCII characters. Each is a solid block,
	// even the blank, so any drawn character lights its top left pixel.
	std::vector<GlyphRows> glyphs(95, GlyphRows(4, "11"));
	LoadFontTestWad(dir, { { "SMALLFNT", BuildFon2(4, 32, glyphs, { 0, 0, 0, 255, 255, 255 }) } });
	SmallFont = V_GetFont("SMALLFNT");
	ASSERT_NE(SmallFont, nullptr);
	ScopedScreen scr(100, 60);
	con_scaletext = 0;
	gamestate = GS_FULLCONSOLE;	// not a level: the line sits 10 pixels above the bottom
	RunConsole("messagemode");
	Type("x");
	CT_Drawer();
	// Rows are pitch bytes apart, which may be more than the screen's width. Index 0 counts as
	// unlit.
	auto lit = [&](int x, int y) { return scr->GetBuffer()[y * scr->GetPitch() + x] != 0; };
	// On this screen of 60 rows the text starts at row 50.
	int y = 60 - 10;
	EXPECT_TRUE(lit(0, y)) << "the prompt at x 0";
	int promptwidth = SmallFont->StringWidth("Say: ");
	EXPECT_TRUE(lit(promptwidth, y)) << "the typed text after it";
	EXPECT_TRUE(lit(promptwidth + SmallFont->GetCharWidth('x'), y)) << "and the cursor after the text";
	EXPECT_STREQ(CT_GetChatText(), "x") << "the cursor is not left in the line";
	con_scaletext = 1;
	// The fonts are dropped before the lumps they were loaded from.
	V_ClearFonts();
	Wads.DeleteAll();
}

}
