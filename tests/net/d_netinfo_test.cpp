// Server setting changes as net commands: their byte layouts, and how they are applied.

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "d_net.h"
#include "d_netinf.h"
#include "d_protocol.h"
#include "gamestat.h"
#include "d_player.h"
#include "support/consolecapture.h"
#include "support/netcommands.h"

using testsupport::CaptureConsole;

namespace
{

typedef std::vector<uint8_t> Bytes;

Bytes Sent(const std::function<void()> &send)
{
	FNetCommandCapture sent;
	send();
	return sent.Take();
}

}

TEST(ServerSettings, ChangesHaveTheirByteLayouts)
{
	FBoolCVar b("sv_b", false, 0);
	FIntCVar i("sv_i", 0, 0);
	FFloatCVar f("sv_f", 0, 0);
	FStringCVar s("sv_s", "", 0);
	FColorCVar c("sv_c", 0, 0);
	// Each row: what is sent and the command it makes.
	const struct { const char *what; std::function<void()> send; Bytes bytes; } cases[] = {
		{ "boolean", [&] { D_SendServerInfoChange(&b, FBaseCVar::FromBool(true, CVT_Bool), CVT_Bool); },
			{ DEM_SERVERSETTING, 0x04, 's', 'v', '_', 'b', 1 } },
		{ "integer", [&] { D_SendServerInfoChange(&i, FBaseCVar::FromInt(-2, CVT_Int), CVT_Int); },
			{ DEM_SERVERSETTING, 0x44, 's', 'v', '_', 'i', 0xFF, 0xFF, 0xFF, 0xFE } },
		{ "float", [&] { D_SendServerInfoChange(&f, FBaseCVar::FromFloat(2.f, CVT_Float), CVT_Float); },
			{ DEM_SERVERSETTING, 0x84, 's', 'v', '_', 'f', 0x40, 0, 0, 0 } },
		{ "string", [&] { D_SendServerInfoChange(&s, FBaseCVar::FromString("ab", CVT_String), CVT_String); },
			{ DEM_SERVERSETTING, 0xC4, 's', 'v', '_', 's', 'a', 'b', 0 } },
		// The header has no code for colours and identifiers: they travel as integer and text.
		{ "colour", [&] { UCVarValue v; v.Int = 0x102030; D_SendServerInfoChange(&c, v, CVT_Color); },
			{ DEM_SERVERSETTING, 0x44, 's', 'v', '_', 'c', 0x00, 0x10, 0x20, 0x30 } },
		{ "identifier", [&] { GUID id = {}; D_SendServerInfoChange(&i, FBaseCVar::FromGUID(id, CVT_GUID), CVT_GUID); },
			{ DEM_SERVERSETTING, 0xC4, 's', 'v', '_', 'i', '{', '0', '0', '0', '0', '0', '0', '0', '0', '-',
				'0', '0', '0', '0', '-', '0', '0', '0', '0', '-', '0', '0', '0', '0', '-', '0', '0', '0', '0', '0',
				'0', '0', '0', '0', '0', '0', '0', '}', 0 } },
		{ "bits", [&] { D_SendServerInfoChange(&i, FBaseCVar::FromInt(1, CVT_Int), CVT_Bits); }, {} },
		{ "flag on", [&] { D_SendServerFlagChange(&i, 5, true); },
			{ DEM_SERVERFLAG, 4, 's', 'v', '_', 'i', 0x25 } },
		{ "flag off", [&] { D_SendServerFlagChange(&i, 31, false); },
			{ DEM_SERVERFLAG, 4, 's', 'v', '_', 'i', 31 } },
	};
	for (const auto &row : cases)
	{
		EXPECT_EQ(Sent(row.send), row.bytes) << row.what;
	}
}

TEST(ServerSettings, NamesTooLongForTheHeaderAreRefused)
{
	std::string name(64, 'n');
	FIntCVar var(name.c_str(), 0, 0);
	Bytes bytes;
	std::string out = CaptureConsole([&] {
		bytes = Sent([&] { D_SendServerInfoChange(&var, FBaseCVar::FromInt(1, CVT_Int), CVT_Int); });
	});
	EXPECT_TRUE(bytes.empty());
	EXPECT_EQ(out, name + " cannot be sent to the other players: its name is longer than 63 characters\n");
}

TEST(ServerSettings, RunningAChangeSetsTheSettingAndAnnouncesItInNetGames)
{
	FIntCVar var("sv_run", 0, CVF_SERVERINFO);
	FStringCVar text("sv_text", "", CVF_SERVERINFO);
	FNetCommandCapture sent;
	D_SendServerInfoChange(&var, FBaseCVar::FromInt(12, CVT_Int), CVT_Int);
	D_SendServerFlagChange(&var, 0, true);
	D_SendServerFlagChange(&text, 0, true);		// a bit of a text setting is ignored
	EXPECT_EQ(CaptureConsole([&] { EXPECT_EQ(sent.Run(0), 3); }), "");
	EXPECT_EQ(*var, 13);
	EXPECT_STREQ(*text, "");

	// In a net game only a settings controller's change is applied.
	netgame = true;
	bool controller = players[0].settingsController;
	players[0].settingsController = true;
	D_SendServerFlagChange(&var, 2, false);
	EXPECT_EQ(CaptureConsole([&] { sent.Run(0); }), "sv_run changed to 9\n");
	players[0].settingsController = controller;
	netgame = false;
}

// A change arrives from another node: only a game rule is set by it. The settings of this machine
// (a program it runs, a folder it writes, anything fixed since start-up or never shared) stay as
// they are, whoever sent the change.
TEST(ServerSettings, OnlyGameRulesAreChangedByACommand)
{
	FStringCVar program("net_testprogram", "safe", CVF_ARCHIVE);
	FStringCVar fixed("net_testfixed", "safe", CVF_SERVERINFO | CVF_NOSET);
	FStringCVar local("net_testlocal", "safe", CVF_SERVERINFO | CVF_LOCAL);
	FStringCVar user("net_testuser", "safe", CVF_USERINFO);
	FStringCVar rule("net_testrule", "safe", CVF_SERVERINFO | CVF_ARCHIVE);
	FIntCVar bits("net_testbits", 1, CVF_ARCHIVE);
	const struct { FBaseCVar *var; bool changes; } cases[] = {
		{ &program, false }, { &fixed, false }, { &local, false }, { &user, false }, { &rule, true },
	};
	for (const auto &c : cases)
	{
		FNetCommandCapture sent;
		D_SendServerInfoChange(c.var, FBaseCVar::FromString("changed", CVT_String), CVT_String);
		std::string out = CaptureConsole([&] { sent.Run(0); });
		EXPECT_STREQ(c.var->GetGenericRep(CVT_String).String, c.changes ? "changed" : "safe") << c.var->GetName();
		if (!c.changes)
		{
			EXPECT_EQ(out, std::string(c.var->GetName()) + " is no game rule and is not changed\n");
		}
	}
	FNetCommandCapture sent;
	D_SendServerFlagChange(&bits, 3, true);
	CaptureConsole([&] { sent.Run(0); });
	EXPECT_EQ(*bits, 1);
}

// A peer's node can send what this program never sends: a rule fixed for the game under way
// (cheats, skill) forced mid-game, or a number rule set to a NaN or an infinity that the game
// would turn into integers. Either leaves the rule as it was.
TEST(ServerSettings, ACommandKeepsToWhatTheConsoleWouldAllow)
{
	FIntCVar latched("net_testlatched", 0, CVF_SERVERINFO | CVF_LATCH);
	FFloatCVar number("net_testnumber", 1.f, CVF_SERVERINFO);
	gamestate_t oldstate = gamestate;
	const struct { const char *what; gamestate_t state; FBaseCVar *var; UCVarValue value; ECVarType type; const char *after; bool changes; } cases[] = {
		{ "fixed rule in a level", GS_LEVEL, &latched, FBaseCVar::FromInt(1, CVT_Int), CVT_Int, "0", false },
		{ "fixed rule on the intermission", GS_INTERMISSION, &latched, FBaseCVar::FromInt(1, CVT_Int), CVT_Int, "0", false },
		{ "fixed rule between games", GS_FULLCONSOLE, &latched, FBaseCVar::FromInt(2, CVT_Int), CVT_Int, "2", true },
		{ "NaN", GS_LEVEL, &number, FBaseCVar::FromFloat(NAN, CVT_Float), CVT_Float, "1", false },
		{ "infinity", GS_LEVEL, &number, FBaseCVar::FromFloat(-INFINITY, CVT_Float), CVT_Float, "1", false },
		{ "NaN as text", GS_LEVEL, &number, FBaseCVar::FromString("nan", CVT_String), CVT_String, "1", false },
		{ "too large as text", GS_LEVEL, &number, FBaseCVar::FromString("1e999", CVT_String), CVT_String, "1", false },
		{ "number", GS_LEVEL, &number, FBaseCVar::FromString("2.5", CVT_String), CVT_String, "2.5", true },
	};
	for (const auto &c : cases)
	{
		gamestate = c.state;
		FNetCommandCapture sent;
		D_SendServerInfoChange(c.var, c.value, c.type);
		std::string out = CaptureConsole([&] { sent.Run(0); });
		EXPECT_STREQ(c.var->GetGenericRep(CVT_String).String, c.after) << c.what;
		const char *refusal = c.var == &latched ? " changes only between games and is not changed\n"
			: " is not changed: its new value is no finite number\n";
		EXPECT_EQ(out, c.changes ? std::string() : std::string(c.var->GetName()) + refusal) << c.what;
	}
	gamestate = oldstate;
}

namespace
{
// A rule whose callback puts a value past 10 back to 10, as the game's own rules do.
void ClampToTen(FIntCVar &self)
{
	if (self > 10)
	{
		self = 10;
	}
}
}

// Every node runs the callback of a change it applies, so each makes the same correction at once;
// none sends it to the others, and none keeps the value out of range in the meantime.
TEST(ServerSettings, ACallbacksCorrectionOfAChangeIsMadeOnTheSpot)
{
	FIntCVar clamped("net_testclamped", 0, CVF_SERVERINFO, ClampToTen);
	gamestate_t oldstate = gamestate;
	bool oldcallbacks = FBaseCVar::m_UseCallback;
	bool controller = players[0].settingsController;
	gamestate = GS_LEVEL;
	FBaseCVar::m_UseCallback = true;
	for (bool ascontroller : { true, false })
	{
		netgame = true;
		players[0].settingsController = ascontroller;
		Bytes command = Sent([&] { D_SendServerInfoChange(&clamped, FBaseCVar::FromInt(50, CVT_Int), CVT_Int); });
		FByteReader stream(command.data() + 1, command.size() - 1);
		Bytes resent;
		std::string out = CaptureConsole([&] { resent = Sent([&] { D_DoServerInfoChange(stream, false); }); });
		EXPECT_EQ(*clamped, 10) << ascontroller;
		EXPECT_TRUE(resent.empty()) << ascontroller;
		EXPECT_EQ(out, "net_testclamped changed to 10\n") << ascontroller;
		clamped.ForceSet(FBaseCVar::FromInt(0, CVT_Int), CVT_Int);
	}
	// Outside such a change the correction goes the usual way, as a command of its own.
	netgame = false;
	EXPECT_EQ(Sent([&] { clamped.ForceSet(FBaseCVar::FromInt(20, CVT_Int), CVT_Int); }),
		(Bytes{ DEM_SERVERSETTING, 0x40 | 15, 'n', 'e', 't', '_', 't', 'e', 's', 't', 'c', 'l', 'a', 'm', 'p', 'e', 'd', 0, 0, 0, 10 }));
	players[0].settingsController = controller;
	FBaseCVar::m_UseCallback = oldcallbacks;
	gamestate = oldstate;
}

// ---------------------------------------------------------------------------------------------
// Player user information

#include "c_dispatch.h"
#include "d_player.h"
#include "engineerrors.h"
#include "g_save.h"
#include "support/archivefile.h"
#include "support/startedconsole.h"

EXTERN_CVAR(String, name);
EXTERN_CVAR(Float, autoaim);
EXTERN_CVAR(Int, dmflags2);

namespace
{

// Players 0 and 1 with fresh user information; what the test changes is put back afterwards.
class UserInfoTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i].userinfo.Reset();
		}
		playeringame[0] = playeringame[1] = true;
	}
	void TearDown() override
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i].userinfo.Reset();
		}
		playeringame[1] = false;
	}

	// Reads a text (its NUL included) and returns how many bytes the cursor moved.
	static size_t Read(int player, const std::string &text, bool update = true)
	{
		Bytes bytes(text.begin(), text.end());
		bytes.push_back(0);
		const uint8_t *p = bytes.data();
		D_ReadUserInfoStrings(player, &p, update, bytes.data() + bytes.size());
		return size_t(p - bytes.data());
	}
};

}

TEST_F(UserInfoTest, ValuesAreEscapedAndDecodedBack)
{
	const struct { const char *plain, *escaped; } cases[] = {
		{ "\\%", "%/%%" },
		{ "a\\b", "a%/b" },
		{ "100%", "100%%" },
		{ "plain", "plain" },
		{ "", "" },
	};
	for (const auto &c : cases)
	{
		EXPECT_STREQ(D_EscapeUserInfo(c.plain).GetChars(), c.escaped) << c.plain;
		EXPECT_STREQ(D_UnescapeUserInfo(c.escaped, strlen(c.escaped)).GetChars(), c.plain) << c.plain;
	}
	// A lone percent sign stays, and the character after it decodes normally.
	EXPECT_STREQ(D_UnescapeUserInfo("%x", 2).GetChars(), "%x");
	EXPECT_STREQ(D_UnescapeUserInfo("%", 1).GetChars(), "%");
	// Decoding stops at the length and at a NUL.
	EXPECT_STREQ(D_UnescapeUserInfo("abc", 2).GetChars(), "ab");
	EXPECT_STREQ(D_UnescapeUserInfo("a\0b", 3).GetChars(), "a");
}

TEST_F(UserInfoTest, TheFullAndCompactFormsListEverySetting)
{
	userinfo_t &info = players[0].userinfo;
	info.Name = "A\\%";
	info.Team = 1;
	info.Gender = 1;
	EXPECT_STREQ(D_UserInfoString(0, false).GetChars(),
		"\\Name\\A%/%%\\Autoaim\\35\\Color\\40 cf 00\\ColorSet\\0\\Skin\\base\\Team\\1\\Gender\\female"
		"\\NeverSwitchOnPickup\\false\\MoveBob\\0.25\\StillBob\\0\\PlayerClass\\Random\\Wi_NoAutostartMap\\false");
	// Compact: the values in the order of the keys sorted without regard to case (ColorSet after
	// Color, Name before NeverSwitchOnPickup).
	EXPECT_STREQ(D_UserInfoString(0, true).GetChars(),
		"\\\\35\\40 cf 00\\0\\female\\0.25\\A%/%%\\false\\Random\\base\\0\\1\\false");
	// Slots past the last write only the NUL.
	uint8_t buffer[4] = { 1, 1, 1, 1 };
	uint8_t *p = buffer;
	D_WriteUserInfoStrings(MAXPLAYERS, &p, true);
	EXPECT_EQ(p, buffer + 1);
	EXPECT_EQ(buffer[0], 0);
}

TEST_F(UserInfoTest, BothFormsCarryEverySettingToAnotherSlot)
{
	userinfo_t &info = players[0].userinfo;
	info.Name = "Mira\\%";
	info.Team = 255;
	info.aimdist = 12.5f;
	info.ColorChanged(0x123456u);
	info.ColorSet = 3;
	info.Gender = 2;
	info.NeverSwitch = true;
	info.MoveBob = 0.5f;
	info.StillBob = 0.125f;
	info.NoAutostartMap = true;
	for (bool compact : { false, true })
	{
		players[1].userinfo.Reset();
		std::vector<uint8_t> bytes(1024);
		uint8_t *p = bytes.data();
		D_WriteUserInfoStrings(0, &p, compact);
		const uint8_t *q = bytes.data();
		D_ReadUserInfoStrings(1, &q, false, bytes.data() + bytes.size());
		EXPECT_EQ(q, p) << compact;
		TArray<FName> keys;
		info.GetKeys(keys);
		for (FName key : keys)
		{
			EXPECT_STREQ(players[1].userinfo.GetValueText(key).GetChars(), info.GetValueText(key).GetChars())
				<< userinfo_t::KeyText(key) << " compact " << compact;
		}
	}
}

TEST_F(UserInfoTest, ReadingAppliesWhatItCanAndAlwaysEndsPastTheText)
{
	// A rename is announced only when asked to, in any capitalisation of the key.
	EXPECT_EQ(CaptureConsole([&] { Read(0, "\\name\\Bob"); }), "Player is now known as Bob\n");
	EXPECT_STREQ(players[0].userinfo.GetName(), "Bob");
	EXPECT_EQ(CaptureConsole([&] { Read(0, "\\NAME\\Cy", false); }), "");
	EXPECT_STREQ(players[0].userinfo.GetName(), "Cy");

	const struct { const char *text; size_t moved; } cases[] = {
		{ "\\", 2 },						// nothing to apply
		{ "name\\Zed", 9 },					// no leading backslash: not applied
		{ "\\name", 6 },					// a key without a value ends the walk
		{ "\\nosuchkey\\1\\name", 18 },		// an unknown key is ignored
		{ "\\\\", 3 },						// compact with no values
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(Read(0, c.text), c.moved) << c.text;
		EXPECT_STREQ(players[0].userinfo.GetName(), "Cy") << c.text;
	}
	// Surplus compact values are ignored.
	std::string compact = D_UserInfoString(0, true).GetChars();
	Read(1, compact + "\\extra\\more");
	EXPECT_STREQ(players[1].userinfo.GetName(), "Cy");

	// A colour after the colour set chooses the free colour; a colour set after a colour keeps it.
	Read(0, "\\ColorSet\\2\\Color\\ff 00 00");
	EXPECT_EQ(players[0].userinfo.GetColorSet(), -1);
	EXPECT_EQ(players[0].userinfo.GetColor(), 0xFF0000u);
	Read(0, "\\Color\\00 00 ff\\ColorSet\\4");
	EXPECT_EQ(players[0].userinfo.GetColorSet(), 4);
	EXPECT_EQ(players[0].userinfo.GetColor(), 0x0000FFu);

	// A trailing incomplete colour escape is cut from a name; an overlong name is bounded.
	Read(0, "\\name\\Dee\034[Re");
	EXPECT_STREQ(players[0].userinfo.GetName(), "Dee");
	Read(0, "\\name\\" + std::string(5000, 'x'));
	EXPECT_LE(strlen(players[0].userinfo.GetName()), 240u);
	EXPECT_GT(strlen(players[0].userinfo.GetName()), 0u);
	// Nor does the bound leave an escape open where it cuts one.
	Read(0, "\\name\\" + std::string(238, 'x') + "\034[Red]");
	EXPECT_EQ(std::string(players[0].userinfo.GetName()), std::string(238, 'x'));

	// Gender and class by word; slots past the last apply nothing.
	Read(0, "\\gender\\Cyborg");
	EXPECT_EQ(players[0].userinfo.GetGender(), 2);
	EXPECT_EQ(Read(MAXPLAYERS, "\\name\\Nope"), 11u);

	// Without a NUL before the end, the cursor stops at the end and the text is read within it.
	Bytes bytes = { '\\', 'n', 'a', 'm', 'e', '\\', 'Q' };
	const uint8_t *p = bytes.data();
	D_ReadUserInfoStrings(0, &p, false, bytes.data() + bytes.size());
	EXPECT_EQ(p, bytes.data() + bytes.size());
	EXPECT_STREQ(players[0].userinfo.GetName(), "Q");
}

TEST_F(UserInfoTest, ALocalChangeTravelsAsANetCommandAndAppliesToTheSender)
{
	FString savedname = *name;
	FNetCommandCapture sent;
	name = "Ren\\%";
	Bytes bytes = sent.Take();
	std::string expected = "\x08\\name\\Ren%/%%";
	expected.push_back(0);
	EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

	// Every node applies it to the player whose tic carried it, announcing the new name.
	name = "Ren";
	std::string out = CaptureConsole([&] { EXPECT_EQ(sent.Run(1), 1); });
	EXPECT_EQ(out, "Player is now known as Ren\n");
	EXPECT_STREQ(players[1].userinfo.GetName(), "Ren");
	EXPECT_STREQ(players[0].userinfo.GetName(), "Player");

	// An autoaim outside 0..35 is clamped, and only the clamped value is sent.
	autoaim = 50.f;
	EXPECT_EQ(*autoaim, 35.f);
	bytes = sent.Take();
	expected = "\x08\\autoaim\\35";
	expected.push_back(0);
	EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
	autoaim = 35.f;
	name = savedname.GetChars();
	sent.Take();
}

// A setting too long for its net command is not sent, with the message; the variable keeps it and
// the game goes on (the same change comes from the settings file at start-up).
TEST_F(UserInfoTest, ASettingTooLongToSendIsKeptButNotSent)
{
	FString savedname = *name;
	FNetCommandCapture sent;
	const std::string longname(300, 'x');
	bool raised = false;
	std::string out = CaptureConsole([&] {
		try
		{
			name = longname.c_str();
		}
		catch (const CRecoverableError &)
		{
			raised = true;
		}
	});
	EXPECT_FALSE(raised) << "no error ends the game";
	EXPECT_EQ(out, "User info descriptor too big\n");
	EXPECT_STREQ(*name, longname.c_str());
	EXPECT_TRUE(sent.Take().empty());
	// One that just fits is sent: the name, the value and four more bytes make at most 256.
	const std::string fits(256 - 4 - strlen("name"), 'y');
	out = CaptureConsole([&] { name = fits.c_str(); });
	EXPECT_EQ(out, "");
	EXPECT_EQ(sent.Take().size(), 1 + 2 + strlen("name") + fits.size() + 1);
	name = savedname.GetChars();
	sent.Take();
}

TEST_F(UserInfoTest, TheLocalSettingsBecomeTheConsolePlayersCopy)
{
	FString savedname = *name;
	{
		FNetCommandCapture sent;
		name = "Local";
		D_SetupUserInfo();
		name = savedname.GetChars();
		sent.Take();
	}
	EXPECT_STREQ(players[consoleplayer].userinfo.GetName(), "Local");
	EXPECT_STREQ(players[consoleplayer == 0 ? 1 : 0].userinfo.GetName(), "Player");
}

TEST_F(UserInfoTest, AccessorsFollowTheServerAndTheirRanges)
{
	userinfo_t &info = players[0].userinfo;
	const struct { float degrees; int angle; } cases[] = {
		{ 1.f, 11930464 }, { 35.f, 417566240 }, { 36.f, 417566240 }, { -1.f, 417566240 }, { 0.f, 0 },
		{ NAN, 417566240 },		// a peer's "nan" is no angle in range either
	};
	for (const auto &c : cases)
	{
		info.aimdist = c.degrees;
		EXPECT_EQ(info.GetAimDist(), c.angle) << c.degrees;
	}
	int saved = dmflags2;
	dmflags2 = saved | 0x800000;
	EXPECT_EQ(info.GetAimDist(), 0);
	dmflags2 = saved;
	// The bob factors in 16.16, rounded; values past the range (any text a peer sends) saturate.
	const struct { float bob; fixed_t fixed; } bobs[] = {
		{ 0.25f, FRACUNIT / 4 }, { -2.f, -2 * FRACUNIT }, { 1.5f / 65536, 2 }, { 1e10f, INT32_MAX },
		{ -1e10f, INT32_MIN }, { INFINITY, INT32_MAX }, { NAN, 0 },
	};
	for (const auto &b : bobs)
	{
		info.MoveBob = info.StillBob = b.bob;
		EXPECT_EQ(info.GetMoveBob(), b.fixed) << b.bob;
		EXPECT_EQ(info.GetStillBob(), b.fixed) << b.bob;
	}
	for (const char *word : { "cyborg", "CyBoRg", "other" })
	{
		EXPECT_EQ(D_GenderToInt(word), 2) << word;
	}
	EXPECT_EQ(D_GenderToInt("FEMALE"), 1);
	EXPECT_EQ(D_GenderToInt("robot"), 0);
}

TEST_F(UserInfoTest, SavegamesKeepEverySettingAndOldFormsStillLoad)
{
	// An add-on's user variable is a setting of its own, under its own name.
	FIntCVar modvar("mod_userflag", 7, CVF_USERINFO | CVF_MOD);
	players[0].userinfo.Reset();
	userinfo_t &info = players[0].userinfo;
	info.Name = "Saved";
	info.Team = 255;
	info.aimdist = 20.f;
	info.ColorChanged(0x00FF00u);
	info.Gender = 1;
	info.SetValueText(FName("mod_userflag"), "9");
	EXPECT_NE(D_UserInfoString(0, false).IndexOf("\\mod_userflag\\9"), -1);
	int saved = SaveVersion;
	const struct { int version; bool full; } cases[] = {
		{ SAVEVER, true }, { 4531, false }, { 4253, true }, { 4252, false },
	};
	for (const auto &c : cases)
	{
		SaveVersion = c.version;
		testsupport::Bytes bytes = testsupport::Store([&](FArchive &arc) { WriteUserInfo(arc, info); });
		userinfo_t loaded;
		FString skin = "unset";
		testsupport::Load(bytes, [&](FArchive &arc) { ReadUserInfo(arc, loaded, skin); });
		EXPECT_STREQ(loaded.GetName(), "Saved") << c.version;
		EXPECT_EQ(loaded.GetTeam(), 255) << c.version;
		if (c.full)
		{
			EXPECT_STREQ(skin.GetChars(), "base");
			EXPECT_STREQ(loaded.GetValueText(FName("mod_userflag")).GetChars(), "9");
		}
		if (c.version == 4252 || c.full)
		{
			EXPECT_EQ(loaded.GetColor(), 0x00FF00u) << c.version;
			EXPECT_EQ(loaded.GetGender(), 1) << c.version;
			EXPECT_NEAR(loaded.aimdist, 20.f, 0.001f) << c.version;
		}
	}
	SaveVersion = saved;
}

TEST_F(UserInfoTest, PlayerinfoDescribesASlot)
{
	testsupport::ScopedStartedConsole console;
	// An add-on's user variable is listed under its own name.
	FIntCVar modvar("mod_userflag", 7, CVF_USERINFO | CVF_MOD);
	players[1].userinfo.Reset();
	players[1].userinfo.Name = "Second";
	std::string out = CaptureConsole([] { C_DoCommand("playerinfo"); });
	EXPECT_NE(out.find("1. Second\n"), std::string::npos) << out;
	out = CaptureConsole([] { C_DoCommand("playerinfo 1"); });
	EXPECT_NE(out.find("                Name: Second\n"), std::string::npos) << out;
	EXPECT_NE(out.find("                Team: None (255)\n"), std::string::npos) << out;
	EXPECT_NE(out.find("              Gender: male (0)\n"), std::string::npos) << out;
	EXPECT_NE(out.find("             MoveBob: 0.25\n"), std::string::npos) << out;
	EXPECT_NE(out.find("        mod_userflag: 7\n"), std::string::npos) << out;
	EXPECT_EQ(CaptureConsole([] { C_DoCommand("playerinfo 9"); }), "Bad player number\n");
	// Past the integer range: no slot, not a wrapped one.
	EXPECT_EQ(CaptureConsole([] { C_DoCommand("playerinfo 4294967297"); }), "Bad player number\n");
	EXPECT_EQ(CaptureConsole([] { C_DoCommand("playerinfo 5"); }), "Player 5 is not in the game\n");		// the capture drops the colour
}
