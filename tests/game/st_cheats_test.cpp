// Cheat key sequences typed as key events: which keys are taken from the bindings, what a completed
// sequence sends or runs, the cheat gate, the automap cheat and the all-games mode.

#include <gtest/gtest.h>

#include <stdint.h>
#include <string>
#include <vector>

#include "am_map.h"
#include "c_cvars.h"
#include "d_event.h"
#include "d_net.h"
#include "gamestat.h"
#include "gi.h"
#include "m_cheat.h"
#include "st_cheats.h"
#include "support/consolecapture.h"
#include "support/netcommands.h"
#include "support/startedconsole.h"

using namespace testsupport;

EXTERN_CVAR(Bool, sv_cheats);
EXTERN_CVAR(Bool, allcheats);
EXTERN_CVAR(Int, am_cheat);

namespace
{

class CheatKeysTest : public StartedConsoleTest
{
protected:
	void SetUp() override
	{
		StartedConsoleTest::SetUp();
		gamestate = GS_LEVEL;
		savedtype = gameinfo.gametype;
		gameinfo.gametype = GAME_Tolm;
		netgame = false;
		allcheats = false;
		ST_ResetCheats();
	}
	void TearDown() override
	{
		gameinfo.gametype = savedtype;
		netgame = false;
		allcheats = false;
		automapactive = false;
		am_cheat = 0;
		SetCheats(false);
		StartedConsoleTest::TearDown();
	}
	static void SetCheats(bool on)
	{
		gamestate_t saved = gamestate;
		gamestate = GS_STARTUP;
		sv_cheats = on;
		gamestate = saved;
	}

	// Types the keys; which of them were taken, what was sent and what was printed.
	struct Typed
	{
		std::vector<bool> taken;
		std::vector<uint8_t> sent;
		std::string printed;
	};
	Typed Type(const std::string &keys)
	{
		Typed t;
		FNetCommandCapture capture;
		t.printed = CaptureConsole([&] {
			for (char c : keys)
			{
				event_t ev{};
				ev.type = EV_KeyDown;
				ev.data1 = int16_t(uint8_t(c));
				ev.data2 = int16_t(uint8_t(c));
				t.taken.push_back(ST_Responder(&ev));
			}
		});
		t.sent = capture.Take();
		return t;
	}
	uint32_t savedtype;
};

std::vector<uint8_t> Cheat(int kind)
{
	return { uint8_t(DEM_CHEAT), uint8_t(kind) };
}

}

// A completed sequence sends its cheat; the first two keys still reach their bindings, the third
// and later are taken.
TEST_F(CheatKeysTest, ASequenceSendsItsCheatAndTakesTheKeysFromTheThirdOn)
{
	Typed t = Type("tgodm");
	EXPECT_EQ(t.sent, Cheat(CHEAT_GOD_HEAL));
	EXPECT_EQ(t.taken, (std::vector<bool>{ false, false, true, true, true }));
	// Key releases are no typing.
	event_t up{};
	up.type = EV_KeyUp;
	up.data2 = 't';
	EXPECT_FALSE(ST_Responder(&up));
}

// A wrong key starts the sequence over, and is not taken as its first letter even when it is one.
TEST_F(CheatKeysTest, AWrongKeyStartsOver)
{
	struct Case
	{
		const char *keys;
		bool sends;
	};
	const Case cases[] = {
		{ "tgxgodm", false }, { "tgtgodm", false }, { "tgodtgodm", false }, { "tgxtgodm", true }, { "tgodxtgodm", true },
	};
	for (const Case &c : cases)
	{
		ST_ResetCheats();
		EXPECT_EQ(Type(c.keys).sent, c.sends ? Cheat(CHEAT_GOD_HEAL) : std::vector<uint8_t>{}) << c.keys;
	}
}

// The cheat gate: in a network game without sv_cheats a gated sequence says why and does nothing;
// the ungated ones still run their commands (which may refuse for themselves).
TEST_F(CheatKeysTest, GatedSequencesAreRefusedWhenCheatsAreOff)
{
	netgame = true;
	Typed gated = Type("tgodm");
	EXPECT_TRUE(gated.sent.empty());
	EXPECT_NE(gated.printed.find("sv_cheats must be true to enable this command."), std::string::npos) << gated.printed;
	Typed music = Type("tsong12");
	EXPECT_EQ(music.printed.find("Unknown command"), std::string::npos) << music.printed;
	EXPECT_EQ(music.printed.find("sv_cheats"), std::string::npos) << music.printed;
	SetCheats(true);
	EXPECT_EQ(Type("tgodm").sent, Cheat(CHEAT_GOD_HEAL));
}

// The music and position sequences run the console's own music command and position setting, in
// every game that has them.
TEST_F(CheatKeysTest, MusicAndPositionSequencesReachTheirCommands)
{
	FBaseCVar *mypos = FindCVar("idmypos", nullptr);
	ASSERT_NE(mypos, nullptr);
	struct Case
	{
		uint32_t game;
		const char *music, *position;
	};
	const Case cases[] = {
		{ GAME_Tolm, "tsong12", "tmyspot" }, { GAME_Kestel, "kmus12", "kps" },
		{ GAME_Sorvu, nullptr, "swher" }, { GAME_Plim, nullptr, "pwhereis" },
	};
	for (const Case &c : cases)
	{
		gameinfo.gametype = c.game;
		ST_ResetCheats();
		if (c.music != nullptr)
		{
			Typed music = Type(c.music);
			EXPECT_EQ(music.printed, "") << c.music;
		}
		for (bool expected : { true, false })
		{
			Typed position = Type(c.position);
			EXPECT_EQ(position.printed.find("Unknown"), std::string::npos) << c.position << ": " << position.printed;
			EXPECT_EQ(mypos->GetGenericRep(CVT_Bool).Bool, expected) << c.position;
		}
	}
}

// The automap cheat works only while the automap shows; typed without it, the last key stays
// with its binding.
TEST_F(CheatKeysTest, TheAutomapCheatNeedsTheAutomap)
{
	Typed hidden = Type("tmap");
	EXPECT_FALSE(hidden.taken.back());
	EXPECT_EQ(am_cheat, 0);
	automapactive = true;
	Typed shown = Type("tmap");
	EXPECT_TRUE(shown.taken.back());
	EXPECT_EQ(am_cheat, 1);
	Type("tmaptmap");
	EXPECT_EQ(am_cheat, 0);		// 1, 2, then round to 0
}

// Argument slots take any key, which the command receives.
TEST_F(CheatKeysTest, ArgumentKeysReachTheCommand)
{
	gameinfo.gametype = GAME_Kestel;
	Typed t = Type("kspot3");
	EXPECT_EQ(t.taken, (std::vector<bool>{ false, false, true, true, true, true }));
	// changemap refuses outside a game the user started, and says so: it ran.
	EXPECT_NE(t.printed.find("Use the map command when not in a game."), std::string::npos) << t.printed;
}

// In the second game the first game's gear and god sequences punish; with the sequences of every
// game active they keep their first-game meaning and act once.
TEST_F(CheatKeysTest, AllCheatsKeepsTheFirstGameMeaning)
{
	gameinfo.gametype = GAME_Umbrane;
	EXPECT_EQ(Type("tgodm").sent, Cheat(CHEAT_SUICIDE));
	EXPECT_EQ(Type("tgear").sent, Cheat(CHEAT_TAKEWEAPONS));
	allcheats = true;
	EXPECT_EQ(Type("tgodm").sent, Cheat(CHEAT_GOD_HEAL));
	EXPECT_EQ(Type("xkill").sent, Cheat(CHEAT_MASSACRE));
	// A game type without sequences takes nothing unless every game's are on.
	allcheats = false;
	gameinfo.gametype = 0;
	EXPECT_TRUE(Type("tgodm").sent.empty());
}

// Every list's sequences: the power-up rows of fixed size end where they must.
TEST_F(CheatKeysTest, PowerUpRowsHoldTheirSequences)
{
	struct Case
	{
		uint32_t game;
		const char *keys;
		int kind;
	};
	const Case cases[] = {
		{ GAME_Tolm, "tpowerupv", CHEAT_POWER_0 }, { GAME_Tolm, "tpowerupl", CHEAT_POWER_5 },
		{ GAME_Umbrane, "uitema", CHEAT_ARTIFACT_0 }, { GAME_Umbrane, "uitemz", CHEAT_ARTIFACTS16 },
		{ GAME_Kestel, "kpowerb", CHEAT_POWER_1 }, { GAME_Kestel, "kpowert", CHEAT_POWER_8 },
		{ GAME_Sorvu, "sholy", CHEAT_GOD }, { GAME_Plim, "psuit", CHEAT_POWER_3 },
	};
	for (const Case &c : cases)
	{
		gameinfo.gametype = c.game;
		ST_ResetCheats();
		EXPECT_EQ(Type(c.keys).sent, Cheat(c.kind)) << c.keys;
	}
}
