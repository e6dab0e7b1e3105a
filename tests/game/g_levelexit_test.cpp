// Level exits through the whole game: the normal and secret exits lead to the maps the
// definitions name, the statistics record is filled, the player's body and inventory travel to
// the next map, a hub keeps the state of a map left behind and gives it back on return, a game's
// end goes to an end sequence, and the hub statistics sum the hub's maps when the hub is left.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/fightscene.h"
#include "support/levelsetup.h"
#include "support/mapbuilder.h"
#include "support/mapinfo.h"
#include "support/playlevel.h"

#include "c_dispatch.h"
#include "d_main.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "d_event.h"
#include "name.h"
#include "c_console.h"
#include "menu.h"
#include "am_map.h"
#include "s_sound.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "sbar.h"
#include "m_cheat.h"
#include "d_netinf.h"
#include "a_morph.h"
#include "a_pickups.h"
#include "g_game.h"
#include "g_hub.h"
#include "gamedef.h"
#include "g_level.h"
#include "g_levelexit.h"
#include "g_snapshot.h"
#include "g_save.h"
#include "g_playerstarts.h"
#include "a_morph.h"
#include "a_pickups.h"
#include "p_pspr.h"
#include "gi.h"
#include "p_interaction.h"
#include "p_tick.h"
#include "r_translate.h"
#include "m_compress.h"
#include "farchive.h"
#include "statistics.h"
#include "p_acs.h"

using namespace testsupport;

EXTERN_CVAR(Int, dmflags);

namespace
{

const std::string ExitActors = std::string(FightActors) +
	"actor ExitBiter : Biter 3101 {}\n"
	"actor ExitToken : Inventory { inventory.maxamount 10 }\n"
	"actor ExitKeepsake : Inventory {}\n"
	"actor ExitMorph : FightPlayer {}\n"
	"actor ExitPower : PowerInvulnerable {}\n"
	"actor ExitHubPower : PowerInvulnerable { +INVENTORY.HUBPOWER inventory.interhubamount 1 }\n"
	"actor ExitLastingPower : PowerInvulnerable { +INVENTORY.PERSISTENTPOWER inventory.interhubamount 1 }\n"
	"actor ExitKey : Key {}\n"
	"actor ExitFlask : Inventory { +INVENTORY.INVBAR inventory.maxamount 10 inventory.interhubamount 2 }\n"
	"actor ExitGunPowered : FightGun { +WEAPON.POWERED_UP }\n"
	"actor ExitBlade : FightGun { weapon.sisterweapon ExitBladeCharged inventory.interhubamount 0 }\n"
	"actor ExitBladeCharged : FightGun { +WEAPON.POWERED_UP weapon.sisterweapon ExitBlade inventory.interhubamount 0 }\n"
	"actor ExitChick : PlayerPawn { radius 8 height 24 health 30 states {\n Spawn:\n  CHKN A -1\n  stop\n }\n}\n";

MapBuilder Rooms()
{
	MapBuilder map = TwoRooms(0, 128);
	map.Thing(MapThing{ 0, 420, 60, 0, 180, 3101, 7 });
	return map;
}

// The items anywhere in the thinker lists, and those the first player carries, that name a
// sector outside the level's own array.
std::string ItemsOfAnotherLevel()
{
	std::string out;
	auto check = [&](AInventory *inv, const char *where) {
		if (inv->Sector != nullptr && (inv->Sector < sectors || inv->Sector >= sectors + numsectors))
		{
			out += std::string(where) + " " + inv->GetClass()->TypeName.GetChars() + "\n";
		}
	};
	TThinkerIterator<AInventory> it;
	AInventory *inv;
	while ((inv = it.Next()) != nullptr) check(inv, "listed");
	if (players[0].mo != nullptr)
	{
		for (inv = players[0].mo->Inventory; inv != nullptr; inv = inv->Inventory) check(inv, "carried");
	}
	return out;
}

int LivingBiters()
{
	int n = 0;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		if (mo->GetClass()->TypeName == FName("ExitBiter") && mo->health > 0) ++n;
	}
	return n;
}

}

class LevelExit : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ResetMapInfoState();
		game = std::make_unique<GameLevel>(ResourcesPath(), ExitActors, "FightPlayer", FightNatives);
		ASSERT_TRUE(game->ok) << game->error;
		R_InitTranslationTables();
	}

	void TearDown() override
	{
		G_ClearSnapshots();
		G_ClearHubInfo();
		game.reset();
		R_DeinitTranslationTables();
		ResetMapInfoState();
		gamestate = GS_STARTUP;
		gameaction = ga_nothing;
		usergame = false;
		NoWipe = 0;
		D_DrawIcon = nullptr;
	}

	static level_info_t &Define(const char *name, int cluster, const char *next, const char *secret = "")
	{
		level_info_t &info = wadlevelinfos[wadlevelinfos.Reserve(1)];
		info.MapName = name;
		info.cluster = cluster;
		info.NextMap = next;
		info.NextSecretMap = secret;
		SetLevelNum(&info, GetDefaultLevelNum(name));
		return info;
	}

	static cluster_info_t &Cluster(int num, int flags)
	{
		cluster_info_t &c = wadclusterinfos[wadclusterinfos.Reserve(1)];
		c.cluster = num;
		c.flags = flags;
		return c;
	}

	static std::string Run(const std::function<void()> &f)
	{
		std::string error;
		std::string out = CaptureConsole([&] {
			try
			{
				f();
			}
			catch (CRecoverableError &e)
			{
				error = e.GetMessage() != nullptr ? e.GetMessage() : "?";
			}
		});
		return error.empty() ? out : out + "ERROR: " + error;
	}

	void StartGame()
	{
		ASSERT_EQ(game->Setup({ Rooms().Wad("MAP01"), Rooms().Wad("MAP02"), Rooms().Wad("MAP03") }), "") << game->output;
		gamestate = GS_LEVEL;
		std::string out = Run([] {
			G_DeferedInitNew("MAP01");
			G_DoNewGame();
		});
		ASSERT_EQ(out.find("ERROR"), std::string::npos) << out;
		ASSERT_NE(players[0].mo, nullptr);
		players[0].cheatFlags |= CF_GODMODE;
		ASSERT_NE(ArmFighter(&players[0]), nullptr);
		players[0].mo->GiveInventoryType(PClass::FindClass("ExitToken"));
	}

	static void Tics(int n)
	{
		for (int i = 0; i < n; ++i)
		{
			memset(&players[0].cmd, 0, sizeof(players[0].cmd));
			P_Ticker();
		}
	}

	// Runs the queued level change to its end as the game ticker would: completion, the
	// statistics screen's end, the next map.
	std::string FinishLevelChange()
	{
		return Run([] {
			for (int i = 0; i < 4 && gameaction != ga_nothing; ++i)
			{
				if (gameaction == ga_completed)
				{
					G_DoCompleted();
					// The statistics screen is not under test here: it ends at once, as it
					// does when a player skips it.
					if (gamestate == GS_INTERMISSION && gameaction == ga_nothing) G_WorldDone();
				}
				else if (gameaction == ga_worlddone) G_DoWorldDone();
				else break;
			}
		});
	}

	std::unique_ptr<GameLevel> game;
};

// A new game forgets the last game's script variables, global ones included; in the fourth game
// every player's mission log opens with its first hint.
TEST_F(LevelExit, ANewGameStartsWithoutTheLastGamesScriptVariables)
{
	ACS_GlobalVars[3] = 7;
	ACS_WorldVars[2] = 5;
	ASSERT_NO_FATAL_FAILURE(StartGame());
	EXPECT_EQ(ACS_GlobalVars[3], 0);
	EXPECT_EQ(ACS_WorldVars[2], 0);
	EXPECT_STREQ(players[1].logText.GetChars(), "") << "no log outside the fourth game";

	ACS_GlobalVars[3] = 7;
	const int gametype = gameinfo.gametype;
	gameinfo.gametype = GAME_Kestel;
	std::string out = Run([] {
		G_DeferedInitNew("MAP02");
		G_DoNewGame();
	});
	gameinfo.gametype = gametype;
	EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
	EXPECT_EQ(ACS_GlobalVars[3], 0);
	EXPECT_STREQ(players[0].logText.GetChars(), "Find help");
	EXPECT_STREQ(players[MAXPLAYERS - 1].logText.GetChars(), "Find help");
}

// Each row: the exit taken, the secret map the first map names, and where the game goes.
TEST_F(LevelExit, ExitsGoToTheMapsTheDefinitionsName)
{
	struct Case { bool secret; const char *secretmap; const char *expected; DWORD exitbit; };
	const Case cases[] = {
		{ false, "MAP03", "MAP02", LEVEL3_EXITNORMALUSED },
		{ true, "MAP03", "MAP03", LEVEL3_EXITSECRETUSED },
		{ true, "", "MAP02", LEVEL3_EXITSECRETUSED },
		{ true, "MAP09", "MAP02", LEVEL3_EXITSECRETUSED },
	};
	for (const Case &c : cases)
	{
		G_ClearSnapshots();
		wadlevelinfos.Clear();
		wadclusterinfos.Clear();
		Cluster(1, 0);
		Define("MAP01", 1, "MAP02", c.secretmap);
		Define("MAP02", 1, "MAP03");
		Define("MAP03", 1, "MAP01");
		StartGame();
		Tics(35);
		AActor *body = players[0].mo;
		const int killed = level.killed_monsters;
		// Watching another player when the map ends.
		ASSERT_NE(StatusBar, nullptr);
		StatusBar->AttachToPlayer(&players[1]);
		Run([&] {
			if (c.secret) G_SecretExitLevel(0);
			else G_ExitLevel(0, false);
		});
		EXPECT_EQ(gameaction, ga_completed) << c.expected;
		EXPECT_STREQ(nextlevel.GetChars(), c.expected);
		EXPECT_NE(level.flags3 & c.exitbit, 0u);
		// A second request in the same tic is ignored.
		Run([] { G_ChangeLevel("MAP01", 0, 0, -1); });
		EXPECT_STREQ(nextlevel.GetChars(), c.expected);

		std::string out = FinishLevelChange();
		EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
		EXPECT_STREQ(wminfo.lastMap.GetChars(), "MAP01");
		EXPECT_STREQ(wminfo.nextMap.GetChars(), c.expected);
		EXPECT_EQ(wminfo.totalKills, 1);
		EXPECT_EQ(wminfo.results[0].present, 1);
		EXPECT_EQ(wminfo.results[0].killCount, killed);
		EXPECT_EQ(gameaction, ga_nothing);
		EXPECT_EQ(gamestate, GS_LEVEL);
		EXPECT_STREQ(level.MapName.GetChars(), c.expected);
		// The same body arrives with everything it carried.
		EXPECT_EQ(players[0].mo, body);
		ASSERT_NE(players[0].mo, nullptr);
		EXPECT_EQ(players[0].mo->player, &players[0]);
		EXPECT_NE(players[0].mo->FindInventory(PClass::FindClass("ExitToken")), nullptr);
		EXPECT_NE(players[0].mo->FindInventory(PClass::FindClass("FightGun")), nullptr);
		EXPECT_EQ(players[0].mo->x, 128 * FRACUNIT);
		EXPECT_EQ(players[0].mo->Sector, &sectors[0]);
		EXPECT_TRUE(FindLevelInfo("MAP01")->flags & LEVEL_VISITED);
		EXPECT_EQ(LivingBiters(), 1) << "the next map starts fresh";
		EXPECT_EQ(StatusBar->CPlayer, &players[0]) << "a new map shows the console player's own bar";
		Tics(35);
	}
}

// The text screen after an exit: the entry of the exit taken ("Secret" even when the secret exit
// had no map of its own and led to the normal one), else the destination's own entry, else the
// clusters' texts; an entry that gives only music shows nothing at all. Each row: the exit, the
// secret map, the entries of the first map (key, text or null for music only) and the text shown,
// empty for none.
TEST_F(LevelExit, TheTextScreenFollowsTheExitTaken)
{
	struct Entry { const char *key; const char *text; };
	struct Case { bool secret; const char *secretmap; std::vector<Entry> entries; const char *shown; };
	const Case cases[] = {
		{ false, "", {}, "Leaving the yard" },
		{ false, "", { { "Normal", "By the door" }, { "Secret", "By the vent" } }, "By the door" },
		{ true, "", { { "Normal", "By the door" }, { "Secret", "By the vent" } }, "By the vent" },
		{ true, "MAP09", { { "Secret", "By the vent" } }, "By the vent" },
		{ true, "MAP03", { { "Normal", "By the door" } }, "Leaving the yard" },
		{ false, "", { { "MAP02", "Towards the mill" } }, "Towards the mill" },
		{ false, "", { { "Secret", "By the vent" }, { "MAP02", "Towards the mill" } }, "Towards the mill" },
		{ false, "", { { "Normal", nullptr }, { "MAP02", "Towards the mill" } }, "" },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << (c.secret ? "secret" : "normal") << " exit, " << c.entries.size()
			<< " entries, showing '" << c.shown << "'");
		G_ClearSnapshots();
		wadlevelinfos.Clear();
		wadclusterinfos.Clear();
		Cluster(1, 0).ExitText = "Leaving the yard";
		Cluster(2, 0);
		Define("MAP01", 1, "MAP02", c.secretmap);
		Define("MAP02", 2, "MAP03");
		Define("MAP03", 2, "MAP01");
		for (const Entry &e : c.entries)
		{
			FExitText &ext = wadlevelinfos[0].ExitMapTexts[FName(e.key)];
			ext.flags = e.text != nullptr ? FExitText_HasText : FExitText_HasMusic;
			ext.text = e.text != nullptr ? e.text : "";
			ext.music = "D_READ";
		}
		StartGame();
		Tics(2);
		std::string out = Run([&] {
			if (c.secret) G_SecretExitLevel(0);
			else G_ExitLevel(0, false);
			G_DoCompleted();
			ASSERT_EQ(gamestate, GS_INTERMISSION);
			G_WorldDone();
		});
		EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
		DIntermissionController *ctl = DIntermissionController::CurrentIntermission;
		if (*c.shown == 0)
		{
			EXPECT_EQ(ctl, nullptr);
			EXPECT_EQ(gameaction, ga_worlddone);
		}
		else
		{
			ASSERT_NE(ctl, nullptr);
			ASSERT_NE(ctl->currentSequence, nullptr);
			ASSERT_GE(ctl->currentSequence->actions.Size(), 1u);
			auto *text = static_cast<FIntermissionActionTextscreen *>(ctl->currentSequence->actions[0]);
			EXPECT_STREQ(text->text.GetChars(), c.shown);
			EXPECT_EQ(ctl->endState, FSTATE_ChangingLevel);
		}
		F_EndFinale();
		gamestate = GS_LEVEL;
		gameaction = ga_nothing;
	}
}

// Each row: a map's par time in seconds and the intermission's in tics; past the range of int it
// stops at the end instead of wrapping to the other sign.
TEST_F(LevelExit, ParTimesInTicsStayInRange)
{
	struct Case { int seconds; int tics; };
	const Case cases[] = {
		{ 30, 30 * TICRATE },
		{ 0, 0 },
		{ INT32_MAX / TICRATE + 1, INT32_MAX },
		{ INT32_MAX, INT32_MAX },
	};
	for (const Case &c : cases)
	{
		G_ClearSnapshots();
		wadlevelinfos.Clear();
		wadclusterinfos.Clear();
		Cluster(1, 0);
		Define("MAP01", 1, "MAP02").partime = c.seconds;
		Define("MAP02", 1, "MAP01");
		StartGame();
		Tics(2);
		Run([] { G_ExitLevel(0, false); });
		std::string out = FinishLevelChange();
		EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
		EXPECT_EQ(wminfo.parTics, c.tics) << c.seconds;
	}
}

// Two maps of one hub: the first is kept while the player is away, and comes back as it was.
TEST_F(LevelExit, AHubKeepsTheStateOfAMapLeftBehind)
{
	Cluster(1, CLUSTER_HUB);
	Define("MAP01", 1, "MAP02");
	Define("MAP02", 1, "MAP01");
	StartGame();
	Tics(10);
	AActor *biter = nullptr;
	{
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			if (mo->GetClass()->TypeName == FName("ExitBiter")) biter = mo;
		}
	}
	ASSERT_NE(biter, nullptr);
	P_DamageMobj(biter, nullptr, nullptr, 1000, NAME_None);
	Tics(5);
	ASSERT_EQ(LivingBiters(), 0);

	Run([] { G_ExitLevel(0, false); });
	std::string out = FinishLevelChange();
	EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
	EXPECT_EQ(NoWipe, 35) << "no statistics screen and no wipe inside a hub";
	EXPECT_STREQ(level.MapName.GetChars(), "MAP02");
	EXPECT_NE(FindLevelInfo("MAP01")->snapshot, nullptr);
	EXPECT_EQ(hubdata.Size(), 1u);
	EXPECT_EQ(LivingBiters(), 1);
	std::string listed = Run([] { C_DoCommand("listsnapshots"); });
	EXPECT_EQ(listed.find("MAP01 ("), 0u) << listed;

	Tics(10);
	Run([] { G_ChangeLevel("MAP01", 0, 0, -1); });
	out = FinishLevelChange();
	EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
	EXPECT_STREQ(level.MapName.GetChars(), "MAP01");
	EXPECT_EQ(LivingBiters(), 0) << "the monster killed before stays dead";
	EXPECT_EQ(FindLevelInfo("MAP01")->snapshot, nullptr) << "a restored snapshot is dropped";
	EXPECT_NE(FindLevelInfo("MAP02")->snapshot, nullptr);
	EXPECT_TRUE(level.FromSnapshot);
	ASSERT_NE(players[0].mo, nullptr);
	EXPECT_NE(players[0].mo->FindInventory(PClass::FindClass("ExitToken")), nullptr);
	EXPECT_EQ(hubdata.Size(), 2u);

	// A savegame made inside the hub carries the map left behind; loaded, the map comes back
	// from it on the next visit.
	Tics(5);
	Run([] { G_ChangeLevel("MAP02", 0, 0, -1); });
	FinishLevelChange();
	ASSERT_NE(FindLevelInfo("MAP01")->snapshot, nullptr);
	const std::string path = game->dir.Path() + "/hub.wbk";
	std::string said = Run([&] { G_DoSaveGame(true, FString(path.c_str()), "hub"); });
	EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
	G_ClearSnapshots();
	said = Run([&] {
		savename = path.c_str();
		gameaction = ga_loadgame;
		G_DoLoadGame();
	});
	EXPECT_EQ(said.find("not loaded"), std::string::npos) << said;
	EXPECT_STREQ(level.MapName.GetChars(), "MAP02");
	EXPECT_NE(FindLevelInfo("MAP01")->snapshot, nullptr);
	Run([] { G_ChangeLevel("MAP01", 0, 0, -1); });
	FinishLevelChange();
	EXPECT_EQ(LivingBiters(), 0) << "the savegame kept the hub map's state";

	// A map left under the forget-state rule starts afresh on return.
	level.flags2 |= LEVEL2_FORGETSTATE;
	Run([] { G_ChangeLevel("MAP02", 0, 0, -1); });
	FinishLevelChange();
	EXPECT_EQ(FindLevelInfo("MAP01")->snapshot, nullptr);
	Run([] { G_ChangeLevel("MAP01", 0, 0, -1); });
	FinishLevelChange();
	EXPECT_EQ(LivingBiters(), 1);
}

// Items carried to another map, given while the statistics screen shows, carried by a morphed
// player, or carried back to a hub map kept in a snapshot name no sector of a map left behind.
TEST_F(LevelExit, CarriedItemsNameNoSectorOfAMapLeftBehind)
{
	Cluster(1, CLUSTER_HUB);
	Cluster(2, 0);
	Define("MAP01", 1, "MAP02");
	Define("MAP02", 1, "MAP03");
	Define("MAP03", 2, "MAP01");
	StartGame();
	Tics(5);
	EXPECT_EQ(ItemsOfAnotherLevel(), "");

	// Into the hub's second map.
	Run([] { G_ExitLevel(0, false); });
	std::string out = FinishLevelChange();
	EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
	ASSERT_STREQ(level.MapName.GetChars(), "MAP02");
	EXPECT_EQ(ItemsOfAnotherLevel(), "") << "after hub travel";

	// Back to the first, from its snapshot, morphed.
	Tics(5);
	ASSERT_TRUE(P_MorphPlayer(nullptr, &players[0], PClass::FindClass("ExitMorph")));
	Tics(5);
	Run([] { G_ChangeLevel("MAP01", 0, 0, -1); });
	out = FinishLevelChange();
	EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
	ASSERT_STREQ(level.MapName.GetChars(), "MAP01");
	EXPECT_TRUE(level.FromSnapshot);
	EXPECT_EQ(ItemsOfAnotherLevel(), "") << "after the return to a hub map, morphed";
	Tics(5);
	P_UndoPlayerMorph(nullptr, &players[0], 0, true);
	EXPECT_EQ(ItemsOfAnotherLevel(), "") << "after the morph ends";

	// Out of the hub, with an item given on the statistics screen.
	Run([] { G_ChangeLevel("MAP02", 0, 0, -1); });
	FinishLevelChange();
	Run([] { G_ExitLevel(0, false); });
	out = Run([] {
		G_DoCompleted();
		ASSERT_EQ(gamestate, GS_INTERMISSION);
		players[0].mo->GiveInventoryType(PClass::FindClass("ExitKeepsake"));
		G_WorldDone();
		if (gameaction == ga_worlddone) G_DoWorldDone();
	});
	EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
	ASSERT_STREQ(level.MapName.GetChars(), "MAP03");
	EXPECT_NE(players[0].mo->FindInventory(PClass::FindClass("ExitKeepsake")), nullptr);
	EXPECT_EQ(ItemsOfAnotherLevel(), "") << "after leaving the hub";
}

// An exit with no destination on a map that names no end sequence ends the game with the game's
// default sequence; one that names its sequence plays that.
TEST_F(LevelExit, TheEndOfTheGameGoesToAnEndSequence)
{
	Cluster(1, 0);
	Define("MAP01", 1, "");
	StartGame();
	gameinfo.DefaultEndSequence = FName("Inter_Cast");
	Run([] { G_ChangeLevel(nullptr, 0, 0, -1); });
	FString expected;
	expected.Format("enDSeQ%04x", int(FName("Inter_Cast").GetIndex()));
	EXPECT_STREQ(nextlevel.GetChars(), expected.GetChars());
	gameaction = ga_nothing;
	level.NextMap = "enDSeQ0007";
	Run([] { G_ChangeLevel("", 0, 0, -1); });
	EXPECT_STREQ(nextlevel.GetChars(), "enDSeQ0007");
	gameaction = ga_nothing;
	// Unloading scripts cannot leave the level once more.
	unloading = true;
	std::string said = Run([] { G_ChangeLevel("MAP01", 0, 0, -1); });
	unloading = false;
	EXPECT_NE(said.find("Unloading scripts cannot exit the level again."), std::string::npos) << said;
	EXPECT_EQ(gameaction, ga_nothing);
	gameinfo.DefaultEndSequence = NAME_None;
}

// Each visit of a hub map leaves one record; leaving the hub shows the sums of the records.
TEST_F(LevelExit, HubStatisticsSumTheHubsMaps)
{
	G_ClearHubInfo();
	cluster_info_t hub;
	hub.cluster = 1;
	hub.flags = CLUSTER_HUB;
	hub.ClusterName = "The Hub";
	multiplayer = false;
	deathmatch = 0;
	struct Visit { int levelnum, killed, total; };
	const Visit visits[] = { { 1, 3, 5 }, { 2, 4, 4 }, { 1, 5, 5 }, { 3, 0, 2 } };
	for (const Visit &v : visits)
	{
		wbstartstruct_t wbs;
		wbs.totalKills = v.total;
		wbs.results[0].fragTotal = v.levelnum;
		level.levelnum = v.levelnum;
		level.killed_monsters = v.killed;
		G_LeavingHub(0, &hub, &wbs);
	}
	ASSERT_EQ(hubdata.Size(), 3u) << "the second visit of map 1 replaces its record";
	EXPECT_EQ(hubdata[0].plyr[0].killCount, 5);

	wbstartstruct_t last;
	last.totalKills = 7;
	last.results[0].fragTotal = 9;
	level.levelnum = 4;
	level.killed_monsters = 6;
	G_LeavingHub(1, &hub, &last);
	EXPECT_EQ(last.totalKills, 5 + 4 + 2 + 7);
	EXPECT_EQ(last.results[0].killCount, 5 + 4 + 0 + 6);
	EXPECT_EQ(last.results[0].fragTotal, 9) << "frags are not summed";
	EXPECT_STREQ(level.LevelName.GetChars(), "The Hub");
	EXPECT_EQ(hubdata.Size(), 0u);

	// Leaving a cluster that is no hub only empties the records.
	cluster_info_t plain;
	plain.cluster = 2;
	level.levelnum = 5;
	wbstartstruct_t w;
	G_LeavingHub(0, &hub, &w);
	G_LeavingHub(2, &plain, &w);
	EXPECT_EQ(hubdata.Size(), 0u);
	level = FLevelLocals();
}

// The translations a level's scripts made go with that level: the next map starts without them.
TEST_F(LevelExit, ScriptMadeTranslationsGoWithTheirLevel)
{
	G_ClearSnapshots();
	wadlevelinfos.Clear();
	wadclusterinfos.Clear();
	Cluster(1, 0);
	Define("MAP01", 1, "MAP02", "");
	Define("MAP02", 1, "MAP01");
	StartGame();
	Tics(2);
	PushIdentityTable(TRANSLATION_LevelScripted);
	PushIdentityTable(TRANSLATION_LevelScripted);
	ASSERT_EQ(translationtables[TRANSLATION_LevelScripted].Size(), 2u);
	Run([] { G_ExitLevel(0, false); });
	std::string out = FinishLevelChange();
	EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
	EXPECT_STREQ(level.MapName.GetChars(), "MAP02");
	EXPECT_EQ(translationtables[TRANSLATION_LevelScripted].Size(), 0u);
}

// The renderers look every palette index up in a script-made translation, so a level archive
// holding one of another size (a damaged file) is refused, and the level's own table stays whole.
TEST_F(LevelExit, AScriptTranslationOfAnotherSizeIsRefused)
{
	Cluster(1, 0);
	Define("MAP01", 1, "MAP02");
	StartGame();
	TArray<FRemapTablePtr> &tables = translationtables[TRANSLATION_LevelScripted];
	auto store = [](FCompressedMemFile &file) {
		file.Open();
		FArchive arc(file);
		G_SerializeLevel(arc, false);
	};
	auto load = [](FCompressedMemFile &file) {
		return Run([&file] {
			file.Reopen();
			FArchive arc(file);
			G_SerializeLevel(arc, false);
		});
	};

	// Each row: the size of the level's table when the level is stored.
	struct Case { int entries; const char *error; };
	const Case cases[] = {
		{ 256, nullptr },
		{ 16, "ERROR: Script translation 0 of the savegame has 16 entries, not 256\n" },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.entries);
		R_DeinitTranslationTables();
		R_InitTranslationTables();
		FRemapTable *saved = new FRemapTable(c.entries);
		saved->MakeIdentity();
		saved->Remap[5] = 9;
		tables.Push(saved);
		FCompressedMemFile file;
		store(file);
		tables[0]->MakeIdentity();
		if (c.entries != 256)
		{
			delete tables[0].Ptr;
			tables[0].Ptr = new FRemapTable(256);
			tables[0]->MakeIdentity();
		}
		std::string out = load(file);
		ASSERT_EQ(tables.Size(), 1u);
		EXPECT_EQ(tables[0]->Count, 256);
		if (c.error == nullptr)
		{
			EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
			EXPECT_EQ(tables[0]->Remap[5], 9);
		}
		else
		{
			EXPECT_NE(out.find(c.error), std::string::npos) << out;
			EXPECT_EQ(tables[0]->Remap[5], 5) << "the damaged table was taken";
		}
	}
}

// A hub map holds the player's body as it was when the player left. Coming back, that copy gives
// way to the body the player brings: what on the map pointed at the player points at the player
// again, and the copy's items go with it, leaving nothing but what the player carries.
TEST_F(LevelExit, ReturningToAHubMapTheMapFindsThePlayersOwnBody)
{
	Cluster(1, CLUSTER_HUB);
	Define("MAP01", 1, "MAP02");
	Define("MAP02", 1, "MAP01");
	StartGame();
	Tics(10);
	auto biter = [] {
		TThinkerIterator<AActor> it;
		for (AActor *mo; (mo = it.Next()) != nullptr; )
		{
			if (mo->GetClass()->TypeName == FName("ExitBiter")) return mo;
		}
		return static_cast<AActor *>(nullptr);
	};
	ASSERT_NE(biter(), nullptr);
	biter()->target = players[0].mo;
	AActor *body = players[0].mo;

	Run([] { G_ExitLevel(0, false); });
	std::string out = FinishLevelChange();
	ASSERT_EQ(out.find("ERROR"), std::string::npos) << out;
	ASSERT_STREQ(level.MapName.GetChars(), "MAP02");
	// Picked up away from the hub map: it must come back with the player, once.
	players[0].mo->GiveInventoryType(PClass::FindClass("ExitToken"));
	Tics(5);
	Run([] { G_ChangeLevel("MAP01", 0, 0, -1); });
	out = FinishLevelChange();
	ASSERT_EQ(out.find("ERROR"), std::string::npos) << out;
	ASSERT_STREQ(level.MapName.GetChars(), "MAP01");
	ASSERT_TRUE(level.FromSnapshot);

	ASSERT_EQ(players[0].mo, body);
	ASSERT_NE(biter(), nullptr);
	EXPECT_EQ(biter()->target, body) << "the monster lost the player it was after";
	int pawns = 0, strays = 0, carried = 0;
	for (int stat = 0; stat <= MAX_STATNUM; ++stat)
	{
		TThinkerIterator<AActor> it(stat);
		for (AActor *mo; (mo = it.Next()) != nullptr; )
		{
			if (mo->IsKindOf(RUNTIME_CLASS(APlayerPawn))) ++pawns;
			if (!mo->IsKindOf(RUNTIME_CLASS(AInventory))) continue;
			bool listed = false;
			for (AInventory *inv = body->Inventory; inv != nullptr; inv = inv->Inventory)
			{
				listed |= inv == mo;
			}
			if (listed) ++carried;
			else if (static_cast<AInventory *>(mo)->Owner != nullptr) ++strays;
		}
	}
	EXPECT_EQ(pawns, 1) << "a second body of the player";
	EXPECT_EQ(strays, 0) << "items with an owner that does not carry them";
	EXPECT_EQ(carried, 2);
	AInventory *token = body->FindInventory(PClass::FindClass("ExitToken"));
	ASSERT_NE(token, nullptr);
	EXPECT_EQ(token->Amount, 2);
	EXPECT_NE(body->FindInventory(PClass::FindClass("FightGun")), nullptr);
	Tics(10);
}

namespace
{

AInventory *Held(const char *name)
{
	return players[0].mo->FindInventory(PClass::FindClass(name));
}

void Drop(const char *name)
{
	while (AInventory *item = Held(name)) item->Destroy();
}

// deathmatch is latched and the game's rules go to every node: during a level a change would wait
// for the next map, or for the network.
void SetDeathmatch(int dm, int flags = dmflags)
{
	gamestate_t saved = gamestate;
	gamestate = GS_STARTUP;
	deathmatch = dm;
	dmflags = flags;
	gamestate = saved;
}

}

// What a player keeps when the level ends, by the way the game goes on: each row is the mode
// (0 within the hub, 1 into another hub, 2 out of hubs), deathmatch, the map's keep-full-
// inventory rule, and what is still carried afterwards.
// When a hub map's snapshot replaces the level's thinkers, the body a player owns is set aside
// for him; a body no player names as his goes with the rest.
TEST_F(LevelExit, AHubLoadKeepsOnlyTheBodiesThePlayersOwn)
{
	Define("MAP01", 1, "MAP02");
	StartGame();
	Tics(2);
	AActor *owned = players[0].mo;
	ASSERT_NE(owned, nullptr);
	AActor *stray = Spawn(players[0].mo->GetClass(), owned->x, owned->y, owned->z, NO_REPLACE);
	ASSERT_NE(stray, nullptr);
	stray->player = &players[0];
	DThinker::DestroyMostThinkers();
	// The stray may be freed already: it is looked for by address only.
	bool strayKept = false;
	for (int stat = 0; stat <= MAX_STATNUM; ++stat)
	{
		TThinkerIterator<DThinker> it(stat);
		for (DThinker *t; (t = it.Next()) != nullptr; )
		{
			strayKept |= t == stray;
		}
	}
	EXPECT_FALSE(owned->ObjectFlags & OF_EuthanizeMe);
	EXPECT_FALSE(strayKept);
}

TEST_F(LevelExit, APlayerLeavingALevelKeepsOnlyWhatMayTravel)
{
	Cluster(1, 0);
	Define("MAP01", 1, "MAP02");
	StartGame();
	struct Case { int mode; bool dm; bool keepfull; bool plain, hub, lasting, key; int flask; };
	const Case cases[] = {
		{ 0, false, false, false, true, true, true, 5 },
		{ 1, false, false, false, false, true, false, 5 },
		{ 2, false, false, false, false, true, false, 2 },
		{ 2, false, true, false, false, true, false, 5 },
		{ 0, true, false, false, false, false, true, 5 },
		{ 1, true, false, false, false, false, false, 5 },
		{ 2, true, false, false, false, false, false, 2 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "mode " << c.mode << " dm " << c.dm << " keepfull " << c.keepfull);
		player_t &p = players[0];
		for (const char *name : { "ExitPower", "ExitHubPower", "ExitLastingPower", "ExitKey", "ExitFlask" })
		{
			Drop(name);
			ASSERT_NE(p.mo->GiveInventoryType(PClass::FindClass(name)), nullptr) << name;
		}
		Held("ExitFlask")->Amount = 5;
		p.extraLight = 3;
		p.fixedColormap = 5;
		p.fixedLightLevel = 2;
		p.damageCount = p.bonusCount = p.poisonCount = 7;
		p.inventoryTics = 9;
		p.mo->flags |= MF_SHADOW;
		if (c.keepfull) level.flags2 |= LEVEL2_KEEPFULLINVENTORY;
		SetDeathmatch(c.dm ? 1 : 0);
		ASSERT_EQ(bool(deathmatch), c.dm);

		G_PlayerFinishLevel(0, c.mode, 0);
		SetDeathmatch(0);
		level.flags2 &= ~LEVEL2_KEEPFULLINVENTORY;

		EXPECT_EQ(Held("ExitPower") != nullptr, c.plain);
		EXPECT_EQ(Held("ExitHubPower") != nullptr, c.hub);
		EXPECT_EQ(Held("ExitLastingPower") != nullptr, c.lasting);
		EXPECT_EQ(Held("ExitKey") != nullptr, c.key);
		ASSERT_NE(Held("ExitFlask"), nullptr);
		EXPECT_EQ(Held("ExitFlask")->Amount, c.flask);
		EXPECT_NE(Held("ExitToken"), nullptr);
		EXPECT_NE(Held("FightGun"), nullptr);
		EXPECT_EQ(p.extraLight, 0);
		EXPECT_EQ(p.fixedColormap, -1);
		EXPECT_EQ(p.fixedLightLevel, -1);
		EXPECT_EQ(p.damageCount, 0);
		EXPECT_EQ(p.bonusCount, 0);
		EXPECT_EQ(p.poisonCount, 0);
		EXPECT_EQ(p.inventoryTics, 0);
		EXPECT_FALSE(p.mo->flags & MF_SHADOW);
	}
}

// Leaving the hub, every item that may not leave it goes, also when taking one away takes another
// with it (a weapon and its sister) from the middle of the list being walked.
TEST_F(LevelExit, EverythingThatStaysInTheHubIsLeftBehind)
{
	Cluster(1, 0);
	Define("MAP01", 1, "MAP02");
	StartGame();
	ASSERT_NE(players[0].mo->GiveInventoryType(PClass::FindClass("ExitKey")), nullptr);
	ASSERT_NE(players[0].mo->GiveInventoryType(PClass::FindClass("ExitBlade")), nullptr);
	ASSERT_NE(Held("ExitBladeCharged"), nullptr) << "the sister comes with the weapon";
	for (int mode : { 1, 2 })
	{
		SCOPED_TRACE(mode);
		G_PlayerFinishLevel(0, mode, 0);
		EXPECT_EQ(Held("ExitBlade"), nullptr);
		EXPECT_EQ(Held("ExitBladeCharged"), nullptr);
		EXPECT_EQ(Held("ExitKey"), nullptr);
		EXPECT_NE(Held("ExitToken"), nullptr);
		EXPECT_NE(Held("FightGun"), nullptr);
		ASSERT_NE(players[0].mo->GiveInventoryType(PClass::FindClass("ExitKey")), nullptr);
		ASSERT_NE(players[0].mo->GiveInventoryType(PClass::FindClass("ExitBlade")), nullptr);
	}
}

// A morph ends with its level, and so does a powered weapon whose plain sister is on its way.
TEST_F(LevelExit, ALevelsEndUndoesAMorphAndAPoweredWeapon)
{
	Cluster(1, 0);
	Define("MAP01", 1, "MAP02");
	StartGame();
	player_t &p = players[0];
	APlayerPawn *body = p.mo;
	ASSERT_TRUE(P_MorphPlayer(&p, &p, PClass::FindClass("ExitChick"), 0, 0));
	ASSERT_NE(p.mo, body);
	G_PlayerFinishLevel(0, 0, 0);
	EXPECT_EQ(p.mo, body);
	EXPECT_EQ(p.morphTimer, 0);
	EXPECT_EQ(body->player, &p);
	EXPECT_NE(Held("ExitToken"), nullptr) << "the inventory came back with the body";

	AWeapon *plain = static_cast<AWeapon *>(Held("FightGun"));
	ASSERT_NE(plain, nullptr);
	AWeapon *powered = static_cast<AWeapon *>(p.mo->GiveInventoryType(PClass::FindClass("ExitGunPowered")));
	ASSERT_NE(powered, nullptr);
	powered->SisterWeapon = plain;
	// Only the sister on its way replaces the powered weapon at once.
	p.heldWeapon = powered;
	p.nextWeapon = WP_NOCHANGE;
	G_PlayerFinishLevel(0, 0, 0);
	EXPECT_EQ(p.heldWeapon, powered);
	p.nextWeapon = plain;
	G_PlayerFinishLevel(0, 0, 0);
	EXPECT_EQ(p.heldWeapon, plain);
}

// The reset-inventory flag gives a living player his class's start inventory in place of what he
// carried; a dead one is left alone.
TEST_F(LevelExit, TheResetFlagReplacesALivingPlayersInventory)
{
	Cluster(1, 0);
	Define("MAP01", 1, "MAP02");
	StartGame();
	player_t &p = players[0];
	p.playerState = PST_DEAD;
	G_PlayerFinishLevel(0, 2, 0x02);
	EXPECT_NE(Held("ExitToken"), nullptr);
	EXPECT_NE(Held("FightGun"), nullptr);
	p.playerState = PST_LIVE;
	G_PlayerFinishLevel(0, 2, 0x02);
	EXPECT_EQ(Held("ExitToken"), nullptr);
	EXPECT_EQ(Held("FightGun"), nullptr);
	EXPECT_NE(p.mo->FindInventory(RUNTIME_CLASS(ABasicArmor)), nullptr) << "the start inventory";
	// The class starts with no weapon: none is held and none is drawn.
	EXPECT_EQ(p.heldWeapon, nullptr);
	EXPECT_EQ(p.nextWeapon, WP_NOCHANGE);
	EXPECT_EQ(p.psprites[PSPR_WEAPON].state, nullptr);
	EXPECT_EQ(p.psprites[PSPR_FLASH].state, nullptr);
}

// Through a whole exit: a key stays within a hub and is gone on the way into a new cluster that
// is no hub; a power-up without a rule to last ends either way.
TEST_F(LevelExit, KeysStayWithinAHubOnly)
{
	struct Case { int nextcluster; int flags; bool key; };
	const Case cases[] = { { 1, CLUSTER_HUB, true }, { 2, 0, false } };
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.nextcluster);
		G_ClearSnapshots();
		wadlevelinfos.Clear();
		wadclusterinfos.Clear();
		Cluster(1, CLUSTER_HUB);
		if (c.nextcluster != 1) Cluster(c.nextcluster, c.flags);
		Define("MAP01", 1, "MAP02");
		Define("MAP02", c.nextcluster, "MAP01");
		StartGame();
		ASSERT_NE(players[0].mo->GiveInventoryType(PClass::FindClass("ExitKey")), nullptr);
		ASSERT_NE(players[0].mo->GiveInventoryType(PClass::FindClass("ExitPower")), nullptr);
		Tics(2);
		Run([] { G_ExitLevel(0, false); });
		std::string out = FinishLevelChange();
		EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
		EXPECT_STREQ(level.MapName.GetChars(), "MAP02");
		ASSERT_NE(players[0].mo, nullptr);
		EXPECT_EQ(Held("ExitKey") != nullptr, c.key);
		EXPECT_EQ(Held("ExitPower"), nullptr);
		EXPECT_NE(Held("ExitToken"), nullptr);
		Tics(2);
	}
}

// A new game is played at the skill chosen for it, and a level change that names the next skill
// plays the next map at that one; the game's skill list bounds both.
TEST_F(LevelExit, TheChosenAndTheNextSkillTakeEffect)
{
	for (const char *name : { "baby", "easy", "normal", "hard", "nightmare" })
	{
		FSkillInfo skill;
		skill.Name = name;
		AllSkills.Push(skill);
	}
	Cluster(1, 0);
	Define("MAP01", 1, "MAP02");
	Define("MAP02", 1, "MAP03");
	Define("MAP03", 1, "MAP01");
	ASSERT_EQ(game->Setup({ Rooms().Wad("MAP01"), Rooms().Wad("MAP02"), Rooms().Wad("MAP03") }), "") << game->output;
	gamestate = GS_LEVEL;
	std::string out = Run([] {
		G_DeferedInitNew("MAP01", 3);
		G_DoNewGame();
	});
	ASSERT_EQ(out.find("ERROR"), std::string::npos) << out;
	EXPECT_EQ(*gameskill, 3);

	Run([] { G_ChangeLevel("MAP02", 0, 0, 1); });
	out = FinishLevelChange();
	EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
	EXPECT_STREQ(level.MapName.GetChars(), "MAP02");
	EXPECT_EQ(*gameskill, 1);

	UCVarValue v;
	v.Int = 2;
	gameskill.ForceSet(v, CVT_Int);
}

// Where a level change leads. A warp-translation name goes to the map with that warp number, and
// with none to the map of that number, which needs no definition (the name is translated again
// when the level completes); in a deathmatch that plays one level over, the statistics screen
// names the current map as the next, unless the change-map command asked for another. Each row:
// the destination asked for, the warp number of the third map, the map the request records, the
// map the statistics screen names, and the deathmatch, same-level and change-map settings.
TEST_F(LevelExit, LevelChangesGoWhereTheirNameLeads)
{
	struct Case { const char *dest; int warp; const char *requested; const char *next; bool dm, samelevel, changemap; };
	const Case cases[] = {
		{ "&wt@05", 5, "MAP03", "MAP03", false, false, false },
		{ "&wt@02", 0, "&wt@02", "MAP02", false, false, false },
		{ "MAP03", 0, "MAP03", "MAP03", false, true, false },
		{ "MAP03", 0, "MAP03", "MAP03", true, false, false },
		{ "MAP03", 0, "MAP03", "MAP01", true, true, false },
		{ "MAP03", 0, "MAP03", "MAP03", true, true, true },
	};
	const int savedflags = dmflags;
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.dest << " dm " << c.dm << " samelevel " << c.samelevel
			<< " changemap " << c.changemap);
		G_ClearSnapshots();
		wadlevelinfos.Clear();
		wadclusterinfos.Clear();
		Cluster(1, 0);
		// The second map has no definition of its own.
		Define("MAP01", 1, "MAP03");
		Define("MAP03", 1, "MAP01").WarpTrans = c.warp;
		StartGame();
		Tics(2);
		SetDeathmatch(c.dm ? 1 : 0, c.samelevel ? (savedflags | 0x40) : (savedflags & ~0x40));
		if (c.changemap) level.flags |= LEVEL_CHANGEMAPCHEAT;
		Run([&] { G_ChangeLevel(c.dest, 0, 0, -1); });
		EXPECT_STREQ(nextlevel.GetChars(), c.requested);
		if (c.dm)
		{
			// A deathmatch map needs deathmatch starts: only the statistics record is looked at.
			std::string out = Run([] { G_DoCompleted(); });
			EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
			EXPECT_STREQ(wminfo.nextMap.GetChars(), c.next);
			EXPECT_STREQ(nextlevel.GetChars(), c.next);
		}
		else
		{
			std::string out = FinishLevelChange();
			EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
			EXPECT_STREQ(wminfo.nextMap.GetChars(), c.next);
			EXPECT_STREQ(level.MapName.GetChars(), c.next);
		}
		SetDeathmatch(0, savedflags);
		F_EndFinale();
		gamestate = GS_LEVEL;
		gameaction = ga_nothing;
	}
}

// The engine never keeps a level while players travel, so a hub map's stored state that holds
// travelling bodies is damaged: such a body, named as the player's own there or not, does not take
// the place of the body the player brings, and nothing of it is left travelling. Each row: whether
// the stored state names the travelling body as the player's.
TEST_F(LevelExit, AHubMapsStateCannotAddTravellers)
{
	for (bool named : { true, false })
	{
		SCOPED_TRACE(named);
		G_ClearSnapshots();
		wadlevelinfos.Clear();
		wadclusterinfos.Clear();
		Cluster(1, CLUSTER_HUB);
		Define("MAP01", 1, "MAP02");
		Define("MAP02", 1, "MAP01");
		StartGame();
		Tics(2);
		APlayerPawn *body = players[0].mo;
		ASSERT_NE(body, nullptr);

		// The first map's state with a second body of the player's, travelling.
		AActor *stray = Spawn(body->GetClass(), body->x, body->y, body->z, NO_REPLACE);
		ASSERT_NE(stray, nullptr);
		stray->player = &players[0];
		stray->ChangeStatNum(STAT_TRAVELLING);
		if (named) players[0].mo = static_cast<APlayerPawn *>(stray);
		G_SnapshotLevel(true);
		level_info_t *first = FindLevelInfo("MAP01");
		FCompressedMemFile *damaged = first->snapshot;
		first->snapshot = nullptr;
		players[0].mo = body;
		stray->player = nullptr;
		stray->Destroy();

		Run([] { G_ExitLevel(0, false); });
		std::string out = FinishLevelChange();
		ASSERT_EQ(out.find("ERROR"), std::string::npos) << out;
		ASSERT_STREQ(level.MapName.GetChars(), "MAP02");
		first->ClearSnapshot();
		first->snapshot = damaged;

		Tics(2);
		Run([] { G_ChangeLevel("MAP01", 0, 0, -1); });
		out = FinishLevelChange();
		EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
		ASSERT_STREQ(level.MapName.GetChars(), "MAP01");
		EXPECT_EQ(players[0].mo, body);
		ASSERT_NE(players[0].mo, nullptr);
		EXPECT_EQ(players[0].mo->player, &players[0]);
		EXPECT_NE(Held("ExitToken"), nullptr);
		int travelling = 0;
		TThinkerIterator<DThinker> it(STAT_TRAVELLING);
		while (it.Next() != nullptr) ++travelling;
		EXPECT_EQ(travelling, 0);
		Tics(2);
	}
}
