// Server setting changes as net commands: their byte layouts, and how they are applied.

#include <gtest/gtest.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "d_net.h"
#include "d_netinf.h"
#include "doomstat.h"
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
	FIntCVar var("sv_run", 0, 0);
	FStringCVar text("sv_text", "", 0);
	FNetCommandCapture sent;
	D_SendServerInfoChange(&var, FBaseCVar::FromInt(12, CVT_Int), CVT_Int);
	D_SendServerFlagChange(&var, 0, true);
	D_SendServerFlagChange(&text, 0, true);		// a bit of a text setting is ignored
	EXPECT_EQ(CaptureConsole([&] { EXPECT_EQ(sent.Run(0), 3); }), "");
	EXPECT_EQ(*var, 13);
	EXPECT_STREQ(*text, "");

	netgame = true;
	D_SendServerFlagChange(&var, 2, false);
	EXPECT_EQ(CaptureConsole([&] { sent.Run(0); }), "sv_run changed to 9\n");
	netgame = false;
}
