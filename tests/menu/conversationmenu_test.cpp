// Conversations driven as a player drives them: a talking character in a room, its dialogue from a
// text lump, the dialogue menu worked by key events, and the replies carried out by the net
// commands the menu sends.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/canvas2d.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/menufixture.h"
#include "support/netcommands.h"
#include "support/playerroom.h"
#include "support/specialrecorder.h"

#include "a_keys.h"
#include "a_pickups.h"
#include "actor.h"
#include "c_cvars.h"
#include "conversationmenu.h"
#include "d_event.h"
#include "d_net.h"
#include "d_player.h"
#include "d_protocol.h"
#include "gamestat.h"
#include "g_game.h"
#include "gstrings.h"
#include "info.h"
#include "m_random.h"
#include "menu.h"
#include "p_enemy.h"
#include "v_font.h"
#include "v_video.h"

using namespace testsupport;

namespace
{

const char *const Definitions =
	"actor Talker { radius 16 height 56 +SOLID conversationid 12\n"
	"  states {\n Spawn:\n  TNT1 A -1\n  stop\n Yes:\n  TNT1 B -1\n  stop\n No:\n  TNT1 C -1\n  stop\n }\n}\n"
	"actor Gold : Inventory { inventory.maxamount 999 }\n"
	"actor Gem : Inventory { inventory.maxamount 2 }\n";

// Page numbers below count from 1 within the conversation, as the lump writes them.
const char *const Dialogue =
	"namespace = \"mirsk\";\n"
	"conversation { actor = \"Talker\";\n"
	// 1
	"  page { name = \"Trader\"; dialog = \"What do you want?\";\n"
	"    choice { text = \"Buy a gem\"; displaycost = true; cost { item = \"Gold\"; amount = 10; }\n"
	"      giveitem = \"Gem\"; yesmessage = \"Enjoy\"; nomessage = \"Need more gold\"; nextpage = 2; }\n"
	"    choice { giveitem = \"Gem\"; yesmessage = \"unlisted\"; }\n"
	"    choice { text = \"A pistol\"; giveitem = \"Pistol\"; yesmessage = \"Armed\"; }\n"
	"    choice { text = \"100% %s%n\"; log = \"Spoke to the trader\"; special = 250; arg0 = 7; arg1 = 1;\n"
	"      nextpage = 3; closedialog = true; yesmessage = \"50% %d off\"; }\n"
	"  }\n"
	// 2
	"  page { dialog = \"Thanks.\"; choice { text = \"Back\"; nextpage = 1; } }\n"
	// 3
	"  page { dialog = \"You again.\"; ifitem { item = \"Gem\"; count = 2; } link = 4;\n"
	"    choice { text = \"Sell gems\"; cost { item = \"Gem\"; amount = 2; } giveitem = \"Gem\";\n"
	"      special = 250; arg0 = 8; arg1 = 1; yesmessage = \"Sold\"; }\n"
	"    choice { text = \"Bye for now\"; closedialog = true; nextpage = 1; }\n"
	"  }\n"
	// 4 and 5 jump to each other while the player holds a gem
	"  page { dialog = \"Rich one.\"; ifitem { item = \"Gem\"; } link = 5; }\n"
	"  page { dialog = \"Loop.\"; ifitem { item = \"Gem\"; } link = 4; }\n"
	"}\n";

}

class Conversation : public ::testing::Test
{
protected:
	void SetUp() override
	{
		PClass::StaticInit();
		SetColorTestPalette();
		std::vector<ArchiveEntry> lumps = MenuFontLumps();
		lumps.push_back({ "LANGUAGE", "[enu default]\nTXT_HAVEENOUGH = \"You have enough\";\n"
			"TXT_RANDOMGOODBYE_1 = \"Farewell\";\nTXT_RANDOMGOODBYE_2 = \"Farewell\";\n"
			"TXT_RANDOMGOODBYE_3 = \"Farewell\";\n" });
		lumps.push_back({ "DIALOG01", Dialogue });
		room = std::make_unique<PlayerRoom>(ResourcesPath(), nullptr, Definitions, "",
			std::vector<std::string>{ BuildWad(lumps) });
		ASSERT_TRUE(room->ok) << room->error;
		// The screen comes after the map: building its nodes would draw progress on it.
		screen = new ScopedScreen(320, 200);
		V_SetCleanScales(320, 200);
		GStrings.LoadStrings(false);
		SmallFont = V_GetFont("SMALLFNT");
		ConFont = V_GetFont("CONFNT");
		ASSERT_NE(SmallFont, nullptr);
		OptionSettings.lineSpacing = 8;
		consoleplayer = 0;
		for (int i = 0; i < MAXPLAYERS; ++i) playeringame[i] = i == 0;
		multiplayer = false;
		demoplayback = false;
		FRandom::StaticClearRandom();

		P_LoadKestelConversations(nullptr, "MAP01");
		ASSERT_EQ(KestelDialogues.Size(), 5u);
		player = &players[0];
		body = player->mo;
		// Spawned as the game spawns it, so it finds its class's conversation.
		npc = ::Spawn(PClass::FindClass("Talker"), Units(128), Units(64), 0, NO_REPLACE);
		ASSERT_NE(npc, nullptr);
		ASSERT_EQ(npc->Conversation, KestelDialogues[0]);
		npc->angle = ANGLE_90;
	}

	void TearDown() override
	{
		M_ClearMenus();
		menuactive = MENU_Off;
		delete screen;
		screen = nullptr;
		P_FreeKestelConversations();
		for (player_t &p : players)
		{
			p.ConversationNPC = nullptr;
			p.ConversationPC = nullptr;
		}
		room.reset();
		V_ClearFonts();
	}

	void Start()
	{
		P_StartConversation(npc, body, true, true);
	}

	DConversationMenu *Menu()
	{
		return dynamic_cast<DConversationMenu *>(DMenu::CurrentMenu);
	}

	// The page the open menu shows, from 1 within the conversation; 0 without a dialogue menu.
	int ShownPage()
	{
		DConversationMenu *menu = Menu();
		return menu != nullptr && menu->mCurNode != nullptr ? menu->mCurNode->ThisNodeNum + 1 : 0;
	}

	// A typed character, as the keyboard sends it with the key press.
	void Type(char c)
	{
		PostKey(EV_GUI_Event, EV_GUI_Char, c);
	}

	// Runs the net commands the menu sent, as the next tic would; returns what they printed.
	std::string RunCommands()
	{
		return CaptureConsole([&] { commands.Run(0); });
	}

	int Count(const char *cls)
	{
		AInventory *item = body->FindInventory(PClass::FindClass(cls));
		return item != nullptr ? item->Amount : 0;
	}

	// Sets the count of an item the player holds, giving the item first when needed.
	void Give(const char *cls, int amount)
	{
		const PClass *type = PClass::FindClass(cls);
		if (body->FindInventory(type) == nullptr)
		{
			body->GiveInventoryType(type);
		}
		AInventory *item = body->FindInventory(type);
		ASSERT_NE(item, nullptr) << cls;
		item->Amount = amount;
	}

	bool Talking()
	{
		return player->ConversationNPC != nullptr;
	}

	ScopedScreen *screen = nullptr;
	std::unique_ptr<PlayerRoom> room;
	FNetCommandCapture commands;
	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
	AActor *npc = nullptr;
};

TEST_F(Conversation, StartingStopsThePlayerAndOpensTheMenu)
{
	body->velx = 5 * FRACUNIT;
	player->bobVelX = FRACUNIT;
	Start();
	EXPECT_EQ(body->velx, 0);
	EXPECT_EQ(player->bobVelX, 0);
	EXPECT_EQ(static_cast<AActor *>(player->ConversationNPC), npc);
	EXPECT_EQ(static_cast<AActor *>(player->ConversationPC), body);
	EXPECT_EQ(player->ConversationNPCAngle, ANGLE_90);
	EXPECT_TRUE(player->ConversationFaceTalker);
	EXPECT_EQ(COPY_AAPTR(body, AAPTR_PLAYER_GETCONVERSATION), npc);
	EXPECT_TRUE(npc->flags5 & MF5_INDIALOGUE);
	EXPECT_EQ(npc->reactiontime, 2);
	EXPECT_EQ(body->angle, body->AngleTo(npc));
	EXPECT_EQ(npc->angle, npc->AngleTo(body));
	EXPECT_EQ(menuactive, MENU_OnNoPause);
	EXPECT_EQ(ShownPage(), 1);

	// Only replies with text are listed; the goodbye line comes last.
	DConversationMenu *menu = Menu();
	ASSERT_NE(menu, nullptr);
	EXPECT_TRUE(menu->mShowGold);
	ASSERT_EQ(menu->mResponses.Size(), 4u);
	EXPECT_EQ(menu->mResponseLines[menu->mResponses[0]], "Buy a gem for 10");
	EXPECT_EQ(menu->mResponseLines[menu->mResponses[1]], "A pistol");
	EXPECT_EQ(menu->mResponseLines[menu->mResponses[2]], "100% %s%n");		// never a format
	EXPECT_EQ(menu->mResponseLines[menu->mResponses[3]], "Farewell");
	menu->Drawer();

	// A second player cannot talk to a character that is busy.
	playeringame[1] = true;
	P_StartConversation(npc, players[1].mo, true, true);
	EXPECT_EQ(static_cast<AActor *>(players[1].ConversationNPC), nullptr);
	playeringame[1] = false;
}

// On a screen that enlarges the menu, the speaker's name and the page text are enlarged as the
// lines they stand on are: a page line is the font's height times the clean factor.
TEST_F(Conversation, PageTextIsEnlargedLikeItsLines)
{
	ScopedScreen big(640, 400);
	V_SetCleanScales(640, 400);
	ASSERT_EQ(CleanYfac, 2);
	ASSERT_LT(CleanYfac_1, CleanYfac) << "the option menus' smaller factor must differ here";
	Start();
	DConversationMenu *menu = Menu();
	ASSERT_NE(menu, nullptr);
	menu->Drawer();
	// The first page line starts below the speaker's name, one and a half lines down.
	const int cy = CleanYfac;
	const int linesize = 10 * cy;
	const int top = 400 * 16 / 200 + linesize * 3 / 2;
	const BYTE *buffer = big->GetBuffer();
	const int pitch = big->GetPitch();
	int first = -1, last = -1;
	for (int y = top; y < top + linesize; ++y)
	{
		// x 44 lies in the dimmed box, left of the text.
		BYTE background = buffer[y * pitch + 44];
		for (int x = 48; x < 320; ++x)
		{
			if (buffer[y * pitch + x] != background)
			{
				if (first < 0) first = y;
				last = y;
				break;
			}
		}
	}
	V_SetCleanScales(320, 200);
	ASSERT_GE(first, 0) << "no page text drawn";
	EXPECT_EQ(first, top);
	EXPECT_EQ(last - first + 1, SmallFont->GetHeight() * cy);
}

// A listed reply whose text is only white space still has its line, so the entries after it keep
// their own lines and numbers.
TEST_F(Conversation, ABlankReplyKeepsItsLine)
{
	FKestelDialogueReply *reply = KestelDialogues[1]->Replies;
	ASSERT_NE(reply, nullptr);
	delete[] reply->Text;
	reply->Text = P_CopyDialogueText("   ");
	npc->Conversation = KestelDialogues[1];
	Start();
	DConversationMenu *menu = Menu();
	ASSERT_NE(menu, nullptr);
	ASSERT_EQ(menu->mResponses.Size(), 2u);
	ASSERT_EQ(menu->mResponseLines.Size(), 2u);
	EXPECT_EQ(menu->mResponses[0], 0u);
	EXPECT_EQ(menu->mResponses[1], 1u);
	EXPECT_EQ(menu->mResponseLines[1], "Farewell");
}

TEST_F(Conversation, TheNumberKeyPicksTheListedReplyItShows)
{
	Start();
	Type('2');
	EXPECT_EQ(Menu(), nullptr);
	std::string printed = RunCommands();
	// The second listed entry is the pistol, not the unlisted gem reply between them.
	EXPECT_EQ(Count("Pistol"), 1);
	EXPECT_EQ(Count("Gem"), 0);
	EXPECT_NE(printed.find("Armed"), std::string::npos) << printed;
	EXPECT_FALSE(Talking());
	EXPECT_FALSE(npc->flags5 & MF5_INDIALOGUE);
	EXPECT_EQ(npc->angle, ANGLE_90);
	EXPECT_EQ(npc->state, npc->FindState(FName("Yes")));

	// A weapon the player has is not given again and nothing is taken.
	Start();
	Type('2');
	printed = RunCommands();
	EXPECT_NE(printed.find("You have enough"), std::string::npos) << printed;
	EXPECT_EQ(Count("Pistol"), 1);
}

TEST_F(Conversation, ThePastTheListKeysSayGoodbye)
{
	struct Case
	{
		char key;
		bool sends;		// a reply command; otherwise the no-reply command
	};
	// Four entries: 4 is the goodbye line, 5 and 0 are past the list.
	const Case cases[] = { { '4', true }, { '5', false }, { '0', false } };
	for (const Case &c : cases)
	{
		Start();
		Type(c.key);
		std::vector<uint8_t> sent = commands.Take();
		ASSERT_FALSE(sent.empty());
		EXPECT_EQ(sent[0], c.sends ? DEM_CONVREPLY : DEM_CONVCLOSE) << c.key;
		FByteReader stream(sent.data(), sent.size());
		Net_DoCommand(ReadByte(stream), stream, 0);
		EXPECT_EQ(Count("Gem"), 0) << c.key;
		EXPECT_FALSE(npc->flags5 & MF5_INDIALOGUE) << c.key;
		EXPECT_EQ(npc->angle, ANGLE_90) << c.key;
	}
}

// However the conversation ends, the player lets go of the partner: another player may talk to it
// next, and the end of a slideshow does not reopen the finished conversation.
TEST_F(Conversation, EveryEndingFreesThePartner)
{
	// '4' is the goodbye line, '5' is past the list, '1' costs gold the player lacks, Escape backs out.
	const int keys[] = { '4', '5', '1', GK_ESCAPE };
	FByteReader none(nullptr, 0);
	for (int key : keys)
	{
		Start();
		ASSERT_NE(Menu(), nullptr);
		if (key == GK_ESCAPE)
		{
			PressGUIKey(GK_ESCAPE);
		}
		else
		{
			Type(char(key));
		}
		RunCommands();
		EXPECT_FALSE(npc->flags5 & MF5_INDIALOGUE) << key;
		EXPECT_FALSE(Talking()) << key;
		EXPECT_EQ(static_cast<AActor *>(player->ConversationPC), nullptr) << key;
		P_ResumeConversation();
		EXPECT_EQ(Menu(), nullptr) << key;

		playeringame[1] = true;
		P_StartConversation(npc, players[1].mo, false, true);
		EXPECT_EQ(static_cast<AActor *>(players[1].ConversationNPC), npc) << key;
		P_ConversationCommand(DEM_CONVNULL, 1, none);
		playeringame[1] = false;
		M_ClearMenus();
	}
}

// A conversation started while another is open (a script's conversation special) lets the first
// partner go: it turns back and stops resting, instead of keeping its conversation flag for good.
TEST_F(Conversation, ANewPartnerReleasesTheOldOne)
{
	Start();
	AActor *other = ::Spawn(PClass::FindClass("Talker"), Units(256), Units(256), 0, NO_REPLACE);
	ASSERT_NE(other, nullptr);
	P_StartConversation(other, body, true, true);
	EXPECT_EQ(static_cast<AActor *>(player->ConversationNPC), other);
	EXPECT_TRUE(other->flags5 & MF5_INDIALOGUE);
	EXPECT_FALSE(npc->flags5 & MF5_INDIALOGUE);
	EXPECT_EQ(npc->angle, ANGLE_90);
}

TEST_F(Conversation, CostsAreCheckedAndTakenAndTheTalkGoesOn)
{
	Give("Gold", 9);
	Start();
	Type('1');
	std::string printed = RunCommands();
	EXPECT_NE(printed.find("Need more gold"), std::string::npos) << printed;
	EXPECT_EQ(Count("Gold"), 9);
	EXPECT_EQ(Count("Gem"), 0);
	EXPECT_EQ(npc->state, npc->FindState(FName("No")));
	EXPECT_FALSE(npc->flags5 & MF5_INDIALOGUE);

	Give("Gold", 12);
	Start();
	Type('1');
	printed = RunCommands();
	EXPECT_NE(printed.find("Enjoy"), std::string::npos) << printed;
	EXPECT_EQ(Count("Gold"), 2);
	EXPECT_EQ(Count("Gem"), 1);
	// Page 2 at once, and it is where the character's next conversation starts.
	EXPECT_EQ(ShownPage(), 2);
	EXPECT_EQ(npc->Conversation, KestelDialogues[1]);
	EXPECT_TRUE(Talking());
	EXPECT_TRUE(npc->flags5 & MF5_INDIALOGUE);
	EXPECT_EQ(player->ConversationNPCAngle, ANGLE_90);

	// Its one reply leads back to page 1.
	PressGUIKey(GK_RETURN);
	RunCommands();
	EXPECT_EQ(ShownPage(), 1);
}

TEST_F(Conversation, SpecialsLogsAndClosingJumps)
{
	SpecialRecorder recorder;
	Start();
	Type('3');
	std::string printed = RunCommands();
	EXPECT_EQ(SpecialRecorder::Names(), std::vector<int>{ 7 });
	EXPECT_EQ(player->logText, "Spoke to the trader");
	EXPECT_NE(printed.find("50% %d off"), std::string::npos) << printed;
	// The conversation ends; the next one opens on page 3.
	EXPECT_EQ(Menu(), nullptr);
	EXPECT_FALSE(Talking());
	EXPECT_EQ(npc->Conversation, KestelDialogues[2]);
	Start();
	EXPECT_EQ(ShownPage(), 3);

	// A special that succeeds takes the costs even when the item it gives cannot be picked up.
	M_ClearMenus();
	Give("Gem", 2);
	Start();
	// Holding two gems opens page 4, which jumps on to 5 and back: the jumps stop.
	EXPECT_GE(ShownPage(), 4);
	M_ClearMenus();
	FByteReader none(nullptr, 0);
	P_ConversationCommand(DEM_CONVNULL, 0, none);
	Give("Gem", 1);
	Start();
	EXPECT_EQ(ShownPage(), 3);
	Give("Gem", 2);
	Type('1');
	RunCommands();
	EXPECT_EQ(SpecialRecorder::Names(), (std::vector<int>{ 7, 8 }));
	EXPECT_EQ(Count("Gem"), 0);
}

TEST_F(Conversation, MenuKeysMoveWrapAndClose)
{
	Start();
	DConversationMenu *menu = Menu();
	ASSERT_NE(menu, nullptr);
	EXPECT_EQ(DConversationMenu::mSelection, 0);
	PressGUIKey(GK_UP);
	EXPECT_EQ(DConversationMenu::mSelection, 3);
	PressGUIKey(GK_DOWN);
	EXPECT_EQ(DConversationMenu::mSelection, 0);
	PressGUIKey(GK_DOWN);
	EXPECT_EQ(DConversationMenu::mSelection, 1);
	PressGUIKey(GK_ESCAPE);
	EXPECT_EQ(Menu(), nullptr);
	std::vector<uint8_t> sent = commands.Take();
	EXPECT_EQ(sent, std::vector<uint8_t>{ DEM_CONVNULL });
	FByteReader stream(sent.data(), sent.size());
	Net_DoCommand(ReadByte(stream), stream, 0);
	EXPECT_FALSE(Talking());
	EXPECT_EQ(static_cast<AActor *>(player->ConversationPC), nullptr);
	EXPECT_FALSE(npc->flags5 & MF5_INDIALOGUE);

	// The same page keeps its highlighted entry; another page starts at the first.
	Start();
	EXPECT_EQ(DConversationMenu::mSelection, 1);
	M_ClearMenus();
	npc->Conversation = KestelDialogues[1];
	Start();
	EXPECT_EQ(DConversationMenu::mSelection, 0);

	// The mouse over the second entry selects it; a release chooses it.
	M_ClearMenus();
	npc->Conversation = KestelDialogues[0];
	Start();
	menu = Menu();
	ASSERT_NE(menu, nullptr);
	int y = menu->mYpos + 8 + 2;
	EXPECT_TRUE(menu->MouseEvent(MouseMove, 160, y));
	EXPECT_EQ(DConversationMenu::mSelection, 1);
	menu->MouseEvent(MouseMove, 0, 0);
	EXPECT_EQ(DConversationMenu::mSelection, -1);
	menu->MouseEvent(MouseRelease, 160, y);
	RunCommands();
	EXPECT_EQ(Count("Pistol"), 1);
}

TEST_F(Conversation, RepliesFromTheNetworkNameRealPagesAndReplies)
{
	Start();
	M_ClearMenus();
	struct Case
	{
		int page;
		int reply;
	};
	// A negative page index, one past the pages, and a reply index far past the list.
	const Case ignored[] = { { -1, 0 }, { -32768, 2 }, { 5, 0 } };
	for (const Case &c : ignored)
	{
		Net_WriteByte(DEM_CONVREPLY);
		Net_WriteWord(int16_t(c.page));
		Net_WriteByte(uint8_t(c.reply));
		RunCommands();
		EXPECT_TRUE(Talking()) << c.page;
		EXPECT_TRUE(npc->flags5 & MF5_INDIALOGUE) << c.page;
	}
	Net_WriteByte(DEM_CONVREPLY);
	Net_WriteWord(0);
	Net_WriteByte(255);
	RunCommands();
	EXPECT_FALSE(npc->flags5 & MF5_INDIALOGUE);
	EXPECT_EQ(Count("Gem"), 0);

	// A command cut short runs nothing.
	Start();
	M_ClearMenus();
	Net_WriteByte(DEM_CONVREPLY);
	Net_WriteByte(0);
	std::string printed = RunCommands();
	EXPECT_TRUE(npc->flags5 & MF5_INDIALOGUE);
}

// A reply carried by a net command answers the page the partner shows: a page of the dialogues
// that the partner does not show runs nothing of its reply, and the conversation ends.
TEST_F(Conversation, ARepliesPageMustBeThePageThePartnerShows)
{
	SpecialRecorder recorder;
	Give("Gem", 2);
	npc->Conversation = KestelDialogues[0];
	Start();
	ASSERT_EQ(ShownPage(), 1);
	M_ClearMenus();
	// Page 3's first reply: costs two gems, which the player holds, and runs special 250.
	Net_WriteByte(DEM_CONVREPLY);
	Net_WriteWord(2);
	Net_WriteByte(0);
	std::string printed = RunCommands();
	EXPECT_TRUE(SpecialRecorder::Names().empty());
	EXPECT_EQ(Count("Gem"), 2);
	EXPECT_FALSE(Talking());
	EXPECT_FALSE(npc->flags5 & MF5_INDIALOGUE);
	EXPECT_NE(printed.find("does not show"), std::string::npos) << printed;

	// The page shown is answered.
	Start();
	M_ClearMenus();
	Net_WriteByte(DEM_CONVREPLY);
	Net_WriteWord(0);
	Net_WriteByte(1);
	RunCommands();
	EXPECT_EQ(Count("Pistol"), 1);

	// Page 3 unlocks page 4 for a player holding two gems: both are answered.
	for (int page : { 2, 3 })
	{
		npc->Conversation = KestelDialogues[2];
		Start();
		M_ClearMenus();
		Net_WriteByte(DEM_CONVREPLY);
		Net_WriteWord(int16_t(page));
		Net_WriteByte(200);		// the goodbye: ends the conversation, keeps the partner's page
		RunCommands();
		EXPECT_FALSE(npc->flags5 & MF5_INDIALOGUE) << page;
		EXPECT_FALSE(Talking()) << page;
		EXPECT_EQ(npc->Conversation, KestelDialogues[2]) << page;
	}
}

TEST_F(Conversation, ItemChecksAndTakingKeepQuestItemsAndKeys)
{
	Give("Gold", 5);
	Give("BlueCard", 1);
	struct Case
	{
		const char *item;
		int amount;
		bool holds;
	};
	const Case checks[] = {
		{ nullptr, 5, true }, { "Gold", 0, true }, { "Gold", -1, true }, { "Gold", 5, true }, { "Gold", 6, false },
		{ "Gem", -1, false }, { "Inventory", -1, false },		// exactly that class
	};
	for (const Case &c : checks)
	{
		EXPECT_EQ(CheckKestelItem(player, c.item != nullptr ? PClass::FindClass(c.item) : nullptr, c.amount), c.holds)
			<< (c.item != nullptr ? c.item : "null") << " " << c.amount;
	}
	const Case takes[] = {
		{ "Gold", 2, true }, { "Gold", -1, true }, { "Gold", 0, true }, { "BlueCard", 1, true },
	};
	for (const Case &c : takes)
	{
		TakeKestelItem(player, PClass::FindClass(c.item), c.amount);
	}
	EXPECT_EQ(Count("Gold"), 3);		// a negative amount asks for the item and takes nothing
	EXPECT_EQ(Count("BlueCard"), 1);
}

TEST_F(Conversation, MessagesWithoutAStatusBarArePrintedAsTheyAre)
{
	EXPECT_EQ(CaptureConsole([] { TerminalResponse("%s%n %d"); }), "%s%n %d\n");
	EXPECT_EQ(CaptureConsole([] { TerminalResponse("$TXT_HAVEENOUGH"); }), "You have enough\n");
	EXPECT_EQ(CaptureConsole([] { TerminalResponse(nullptr); }), "");
}

TEST_F(Conversation, MusicVolumeWhileTalkingIsAFactor)
{
	bool callbacks = FBaseCVar::m_UseCallback;
	FBaseCVar::m_UseCallback = true;
	RunConsole("dlg_musicvolume 1.5");
	FBaseCVar *var = FindCVar("dlg_musicvolume", nullptr);
	ASSERT_NE(var, nullptr);
	EXPECT_EQ(RunConsole("dlg_musicvolume"), "\"dlg_musicvolume\" is \"1\"\n");
	RunConsole("dlg_musicvolume -2");
	EXPECT_EQ(RunConsole("dlg_musicvolume"), "\"dlg_musicvolume\" is \"0\"\n");
	RunConsole("dlg_musicvolume 1");
	FBaseCVar::m_UseCallback = callbacks;
}

TEST_F(Conversation, TheIntermissionsEndResumesOpenConversations)
{
	Start();
	M_ClearMenus();
	EXPECT_EQ(Menu(), nullptr);
	P_ResumeConversation();
	EXPECT_EQ(ShownPage(), 1);
	// A map's dialogues going away close the menu.
	P_FreeKestelConversations();
	EXPECT_EQ(Menu(), nullptr);
}
