// Death and obituaries: the corpse a death leaves, frags and kill counts, sprees and multi-kills,
// the obituary line of each kind of death and the gendered message expander.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playerslots.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"
#include "support/startedconsole.h"

#include "actor.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "gamedef.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "gstrings.h"
#include "m_random.h"
#include "p_interaction.h"
#include "sbar.h"
#include "stringtable.h"
#include "tables.h"

using namespace testsupport;

EXTERN_CVAR(Bool, teamplay);

class Death : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom(std::vector<std::string>{
			"actor Imp { +SHOOTABLE +ISMONSTER +COUNTKILL health 60 height 56 deathheight 20"
			" obituary \"%o was burned by an imp.\" hitobituary \"%o was slashed by an imp.\""
			" states {\n Spawn:\n  TROO A -1\n  stop\n Death:\n  TROO D 8\n  TROO E -1\n  stop\n }\n}\n"
			"actor Nameless : Imp { obituary \"\" hitobituary \"\" }\n"
			"actor Plasma { radius 4 height 4 obituary \"$OB_TESTPLASMA\" }\n"
			"actor Rock { radius 4 height 4 }\n"
			"actor Marine : PlayerPawn { obituary \"%o was shot by %k.\" }\n"
			"actor Grenade { +MISSILE radius 4 height 4 +SHOOTABLE health 1 states {\n Spawn:\n  TROO A -1\n  stop\n"
			" Death:\n  TROO B -1\n  stop\n }\n}\n" }, RoomGrid(2, 2, 256)));
		gameinfo.GibFactor = FRACUNIT;
		for (const auto &t : texts) GStrings.SetString(t.first, t.second);
		level.maptime = level.time = 100;
		level.teamdamage = 1;
	}
	void TearDown() override
	{
		teamplay = false;
		level.maptime = level.time = 0;
		DamageRoomTest::TearDown();
	}
	AActor *MakePlayer(int slot, const char *name, int x = 200, int y = 200)
	{
		players[slot].userinfo.Name = name;
		return PutPlayerBody(slot, "Marine", x, y);
	}
	// What killing the victim prints.
	std::string Kill(AActor *victim, AActor *inflictor, AActor *source, FName type, int flags = 0)
	{
		return CaptureConsole([&]() { P_DamageMobj(victim, inflictor, source, 1000, type, flags | DAMAGE_NOPUSH); });
	}
	const std::vector<std::pair<const char *, const char *>> texts = {
		{ "OB_DEFAULT", "%o died." }, { "OB_CRUSH", "%o was squished." }, { "OB_LAVA", "%o melted." },
		{ "OB_FALLING", "%o fell too far." }, { "OB_KILLEDSELF", "%o killed %hself." },
		{ "OB_MONTELEFRAG", "%o was telefragged." }, { "OB_MPTELEFRAG", "%o was telefragged by %k." },
		{ "OB_FRIENDLY1", "%k shot a friend." }, { "OB_FRIENDLY2", "%k shot a friend." },
		{ "OB_FRIENDLY3", "%k shot a friend." }, { "OB_FRIENDLY4", "%k shot a friend." },
		{ "OB_RAILGUN", "%o was railed by %k." }, { "OB_TESTPLASMA", "%o was melted by %k's plasma." },
		{ "OB_VOODOO", "%o was killed by a doll." }, { "MULTI2", "Double kill by %k!" },
		{ "SPREE5", "%k is on a killing spree!" }, { "SPREEOVER", "%k ended %o's spree." },
	};
};

TEST_F(Death, ObituaryByKindOfDeath)
{
	// Each row: the type, the attacker ("imp", "self", "player", "none"), the inflictor class (or
	// null: the attacker itself), and the line printed for the victim "Ann".
	struct Case { const char *type; const char *attacker; const char *inflictor; const char *line; };
	const Case cases[] = {
		{ "Crush", "none", nullptr, "Ann was squished.\n" },
		{ "Fire", "none", nullptr, "Ann melted.\n" },
		{ "Fire", "imp", nullptr, "Ann was burned by an imp.\n" },		// lava only without an attacker
		{ "Falling", "none", nullptr, "Ann fell too far.\n" },
		{ "Bullet", "none", nullptr, "Ann died.\n" },
		{ "Bullet", "self", "Rock", "Ann killed himself.\n" },
		{ "Telefrag", "imp", nullptr, "Ann was telefragged.\n" },
		{ "Melee", "imp", nullptr, "Ann was slashed by an imp.\n" },
		{ "Bullet", "imp", nullptr, "Ann was burned by an imp.\n" },
		{ "Bullet", "nameless", nullptr, "Ann died.\n" },				// no obituary: the default
		{ "Telefrag", "player", nullptr, "Ann was telefragged by Bob.\n" },
		{ "Bullet", "player", "Plasma", "Ann was melted by Bob's plasma.\n" },
		{ "Railgun", "player", "Rock", "Ann was railed by Bob.\n" },
		{ "Bullet", "player", "Rock", "Ann was shot by Bob.\n" },
	};
	deathmatch = 1;
	for (const Case &c : cases)
	{
		AActor *ann = MakePlayer(0, "Ann");
		AActor *bob = MakePlayer(1, "Bob", 60, 60);
		std::string a = c.attacker;
		AActor *attacker = a == "imp" ? Make("Imp", 40, 200) : a == "nameless" ? Make("Nameless", 40, 200)
			: a == "self" ? ann : a == "player" ? bob : nullptr;
		AActor *inflictor = c.inflictor != nullptr ? Make(c.inflictor, 100, 100) : attacker;
		EXPECT_EQ(Kill(ann, inflictor, attacker, FName(c.type)), c.line) << c.type << " by " << c.attacker;
		players[0].playerState = PST_LIVE;
	}
}

TEST_F(Death, ObituaryNamesAndGenders)
{
	// A teammate's kill names the killer for both names.
	AActor *ann = MakePlayer(0, "Ann");
	AActor *bob = MakePlayer(1, "Bob", 60, 60);
	EXPECT_EQ(Kill(ann, bob, bob, NAME_None), "Bob shot a friend.\n");

	// Very long names are printed whole; a voodoo doll's death has its own line.
	std::string longname(5000, 'x');
	longname += "END";
	ann = MakePlayer(0, longname.c_str());
	std::string line = Kill(ann, nullptr, nullptr, NAME_None);
	EXPECT_EQ(line, longname + " died.\n");

	players[0].playerState = PST_LIVE;
	ann = MakePlayer(0, "Ann");
	AActor *doll = Make("Marine", 30, 30);
	doll->player = &players[0];
	EXPECT_EQ(Kill(ann, doll, nullptr, NAME_Fire), "Ann was killed by a doll.\n");

	// A voodoo doll's own death prints no line of its own: the one line is that of the player, who
	// dies with the doll.
	players[0].playerState = PST_LIVE;
	ann = MakePlayer(0, "Ann");
	AActor *doll2 = Make("Marine", 30, 30);
	doll2->player = &players[0];
	EXPECT_EQ(Kill(doll2, nullptr, nullptr, NAME_None), "Ann died.\n");
	EXPECT_TRUE(ann->flags6 & MF6_KILLED);
}

TEST_F(Death, SexMessageExpandsAndStaysInItsBuffer)
{
	// Each row: format, gender, result.
	struct Case { const char *format; int gender; const char *out; };
	const Case cases[] = {
		{ "%o and %k", 0, "Vic and Kim" },
		{ "%g %h %p", 0, "he him his" },
		{ "%g %h %p", 1, "she her her" },
		{ "%g %h %p", 2, "it it its" },
		{ "100%", 0, "100%" },					// % at the very end
		{ "%x%%o", 0, "%x%Vic" },					// any other letter stays
		{ "", 0, "" },
	};
	char buffer[64];
	for (const Case &c : cases)
	{
		EXPECT_STREQ(SexMessage(c.format, buffer, sizeof(buffer), c.gender, "Vic", "Kim"), c.out) << c.format;
	}
	// A small buffer gets a cut, terminated text, never more.
	char small[8];
	memset(small, '#', sizeof(small));
	SexMessage("%o killed %k", small, 6, 0, "Victoria", "Kim");
	EXPECT_STREQ(small, "Victo");
	EXPECT_EQ(small[6], '#');
	std::string huge(3000, 'n');
	char big[1024];
	SexMessage("%o", big, sizeof(big), 0, huge.c_str(), "");
	EXPECT_EQ(strlen(big), sizeof(big) - 1);
}

TEST_F(Death, ACorpseIsLeft)
{
	AActor *imp = Make("Imp");
	imp->flags |= MF_FLOAT | MF_NOGRAVITY;
	imp->effects |= FX_RESPAWNSHIMMER;
	AActor *killer = Make("Imp", 40, 40);
	int killed = level.killed_monsters;
	P_DamageMobj(imp, nullptr, killer, 100, NAME_None, DAMAGE_NOPUSH);
	EXPECT_EQ(imp->target, killer);
	EXPECT_FALSE(imp->flags & (MF_SHOOTABLE | MF_FLOAT | MF_NOGRAVITY));
	EXPECT_TRUE(imp->flags & (MF_CORPSE | MF_DROPOFF));
	EXPECT_FALSE(imp->effects & FX_RESPAWNSHIMMER);
	EXPECT_EQ(imp->height, 20 * FRACUNIT);			// the death height
	EXPECT_EQ(level.killed_monsters, killed + 1);
	EXPECT_GE(imp->tics, 5);							// 8 less a random 0..3
	EXPECT_LE(imp->tics, 8);
	EXPECT_EQ(players[0].killCount, 1);				// single player: player 1 gets the kill

	// A missile that dies explodes instead, and is no longer a missile afterwards.
	AActor *grenade = Make("Grenade");
	P_DamageMobj(grenade, nullptr, nullptr, 10, NAME_None, DAMAGE_NOPUSH);
	EXPECT_FALSE(grenade->flags & MF_MISSILE);
	EXPECT_FALSE(grenade->flags & MF_SHOOTABLE);
	EXPECT_EQ(grenade->state, grenade->FindState(NAME_Death));
}

TEST_F(Death, FragsSpreesAndMultiKills)
{
	deathmatch = 1;
	// Sprees and multi-kills are fading messages of the status bar.
	DBaseStatusBar *savedBar = StatusBar;
	StatusBar = new DBaseStatusBar(0);
	auto barTexts = []() {
		std::string texts;
		for (DHUDMessage *msg = StatusBar->MessageLayers[0]; msg != nullptr; msg = msg->Next)
		{
			texts += std::string(msg->SourceText) + "\n";
		}
		return texts;
	};
	AActor *bob = MakePlayer(1, "Bob", 60, 60);
	std::string shown;
	for (int kill = 1; kill <= 5; kill++)
	{
		AActor *ann = MakePlayer(0, "Ann");
		players[0].playerState = PST_LIVE;
		level.time += 10;
		shown += Kill(ann, bob, bob, NAME_None);
		shown += barTexts();
	}
	EXPECT_EQ(players[1].fragCount, 5);
	EXPECT_EQ(players[1].spreeCount, 5);
	EXPECT_EQ(players[1].frags[0], 5);
	EXPECT_NE(shown.find("Bob is on a killing spree!\n"), std::string::npos) << shown;
	// Bob is not the console player's view, so no multi-kill text.
	EXPECT_EQ(shown.find("Double kill"), std::string::npos);
	EXPECT_EQ(players[1].multiKillCount, 5);

	// A pause of more than three seconds restarts the run.
	level.time += 200;
	AActor *ann = MakePlayer(0, "Ann");
	players[0].playerState = PST_LIVE;
	Kill(ann, bob, bob, NAME_None);
	EXPECT_EQ(players[1].multiKillCount, 1);

	// Ann ends Bob's spree.
	players[0].playerState = PST_LIVE;
	ann = MakePlayer(0, "Ann");
	bob = MakePlayer(1, "Bob", 60, 60);
	Kill(bob, ann, ann, NAME_None);
	EXPECT_NE(barTexts().find("Ann ended Bob's spree.\n"), std::string::npos) << barTexts();

	// Killing a teammate costs a frag and no spree.
	teamplay = true;
	players[0].userinfo.Team = players[1].userinfo.Team = 1;
	players[0].playerState = players[1].playerState = PST_LIVE;
	int frags = players[1].fragCount, spree = players[1].spreeCount;
	ann = MakePlayer(0, "Ann");
	bob = MakePlayer(1, "Bob", 60, 60);
	Kill(ann, bob, bob, NAME_None);
	EXPECT_EQ(players[1].fragCount, frags - 1);
	EXPECT_EQ(players[1].spreeCount, spree);
	StatusBar->Destroy();
	StatusBar = savedBar;
}

TEST_F(Death, SettingsAreSetFromCommandText)
{
	ScopedStartedConsole started;
	// Each row: the variable and its default; each is switched from command text and back.
	struct Case { const char *name; bool def; };
	const Case cases[] = {
		{ "cl_showsprees", true }, { "cl_showmultikills", true }, { "show_obituaries", true },
		{ "r_particles", true },
	};
	for (const Case &c : cases)
	{
		FBaseCVar *var = FindCVar(c.name, nullptr);
		ASSERT_NE(var, nullptr) << c.name;
		EXPECT_EQ(var->GetGenericRep(CVT_Bool).Bool, c.def) << c.name;
		C_DoCommand((std::string(c.name) + (c.def ? " false" : " true")).c_str());
		EXPECT_EQ(var->GetGenericRep(CVT_Bool).Bool, !c.def) << c.name;
		C_DoCommand((std::string(c.name) + (c.def ? " true" : " false")).c_str());
	}
	// The server settings exist with their defaults (set through the network once a game runs).
	for (const char *name : { "sv_insanegibs", "sv_disableautohealth" })
	{
		FBaseCVar *var = FindCVar(name, nullptr);
		ASSERT_NE(var, nullptr) << name;
		EXPECT_FALSE(var->GetGenericRep(CVT_Bool).Bool) << name;
	}
	// With obituaries off nothing is printed.
	C_DoCommand("show_obituaries false");
	AActor *ann = MakePlayer(0, "Ann");
	EXPECT_EQ(Kill(ann, nullptr, nullptr, NAME_Crush), "");
	C_DoCommand("show_obituaries true");
}

TEST_F(Death, TheEngineDataHasTheDeathTexts)
{
	// The map's lumps go with the lump directory that is about to be replaced.
	room.reset();
	std::vector<ArchiveEntry> lumps;
	for (const char *file : { "/language.obituaries", "/language.startup" })
	{
		std::ifstream in(ResourcesPath() + file, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		lumps.push_back({ "LANGUAGE", text.str() });
	}
	ASSERT_TRUE(LoadDefinitions({}, "", lumps).ok);
	GStrings.LoadStrings(false);
	for (const char *key : { "OB_DEFAULT", "OB_CRUSH", "OB_LAVA", "OB_WATER", "OB_SLIME", "OB_FALLING", "OB_SUICIDE",
			"OB_EXIT", "OB_VOODOO", "OB_KILLEDSELF", "OB_MONTELEFRAG", "OB_MPTELEFRAG", "OB_FRIENDLY1", "OB_FRIENDLY4",
			"OB_RAILGUN", "OB_MPBFG_SPLASH", "SPREEKILLSELF", "SPREE10", "SPREE25", "MULTI3", "MULTI5", "TXT_FRAGLIMIT" })
	{
		EXPECT_NE(GStrings[key], nullptr) << key;
	}
	EXPECT_STREQ(GStrings["SPREE10"], "%k is on a rampage!");
}
