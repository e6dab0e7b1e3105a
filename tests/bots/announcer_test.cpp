// The deathmatch announcer: which line a kill, telefrag or suicide prints and speaks, the 5-tic gap
// between spoken lines, the greeting, the local-view rules, and that nothing it does (or whether it
// runs at all) moves the simulation's random streams.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/playerslots.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "announcer.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "gstrings.h"
#include "m_random.h"
#include "p_interaction.h"

using namespace testsupport;

EXTERN_CVAR(Bool, cl_bbannounce);
EXTERN_CVAR(Bool, show_obituaries);
EXTERN_CVAR(Bool, teamplay);

namespace
{

// Every line the announcer can print, with its key's text written so the row shows in the output.
const char *const AllKeys[] = {
	"BBA_BONED", "BBA_CREAMED", "BBA_DECIMAT", "BBA_DESTRO", "BBA_DICED", "BBA_DISEMBO", "BBA_FLATTE",
	"BBA_JUSTICE", "BBA_MADNESS", "BBA_KILLED", "BBA_MINCMEAT", "BBA_MASSACR", "BBA_MUTILA", "BBA_REAMED",
	"BBA_RIPPED", "BBA_SLAUGHT", "BBA_SMASHED", "BBA_SODOMIZ", "BBA_SPLATT", "BBA_SQUASH", "BBA_THROTTL",
	"BBA_WASTED", "BBA_BODYBAG", "BBA_HOSED", "BBA_TOAST", "BBA_HELL", "BBA_SPRAYED", "BBA_DOGMEAT",
	"BBA_BEATEN", "BBA_SNUFF", "BBA_CASTRA", "BBA_EXCREMENT", "BBA_HAMBURGER", "BBA_SCROTUM", "BBA_SUICIDE",
	"BBA_POPULATION", "BBA_DARWIN",
};

class Announcer : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom(std::vector<std::string>{
			"actor Marine : PlayerPawn { obituary \"%o was shot by %k.\" }\n" }, RoomGrid(2, 2, 256)));
		for (const char *key : AllKeys)
		{
			GStrings.SetString(key, (std::string(key + 4) + " %o by %k").c_str());
		}
		GStrings.SetString("OB_MPTELEFRAG", "%o telefragged by %k");
		level.maptime = level.time = 100;
		level.teamdamage = 1;
		LastAnnounceTime = 0;
		consoleplayer = 0;
		deathmatch = 1;
		multiplayer = true;
		cl_bbannounce = true;
		ann = MakePlayer(0, "Ann", 200, 200);
		bob = MakePlayer(1, "Bob", 60, 60);
		cid = MakePlayer(2, "Cid", 300, 60);
	}
	void TearDown() override
	{
		for (player_t &p : players)
		{
			p.camera = nullptr;
		}
		cl_bbannounce = false;
		show_obituaries = true;
		multiplayer = false;
		LastAnnounceTime = 0;
		level.maptime = level.time = 0;
		DamageRoomTest::TearDown();
	}
	AActor *MakePlayer(int slot, const char *name, int x, int y)
	{
		players[slot].userinfo.Name = name;
		AActor *body = PutPlayerBody(slot, "Marine", x, y);
		players[slot].camera = body;
		return body;
	}
	// The printed line and the result of one announcer call.
	std::string Call(bool (*announce)(AActor *, AActor *), AActor *killer, AActor *killee, bool *result = nullptr)
	{
		bool r = false;
		std::string out = CaptureConsole([&]() { r = announce(killer, killee); });
		if (result != nullptr)
		{
			*result = r;
		}
		return out;
	}
	// The row a printed line came from: its key without "BBA_".
	static std::string RowOf(const std::string &line)
	{
		return line.substr(0, line.find(' '));
	}

public:
	AActor *ann = nullptr, *bob = nullptr, *cid = nullptr;
};

TEST_F(Announcer, KillKindsPrintTheirTablesAndSpeakForTheLocalView)
{
	// Each kind of death, many times over: the rows that appear, whether the line is spoken (Ann is
	// the console player), and the names the line carries.
	struct Case
	{
		const char *what;
		AActor *Announcer::*killer;
		AActor *Announcer::*killee;
		int gender;
		std::set<std::string> rows;
		bool spoken;
		const char *names;
	};
	const std::set<std::string> killRows = { "BONED", "CREAMED", "DECIMAT", "DESTRO", "DICED", "DISEMBO",
		"FLATTE", "JUSTICE", "MADNESS", "KILLED", "MINCMEAT", "MASSACR", "MUTILA", "REAMED", "RIPPED", "SLAUGHT",
		"SMASHED", "SODOMIZ", "SPLATT", "SQUASH", "THROTTL", "WASTED", "BODYBAG", "HOSED", "TOAST", "HELL",
		"SPRAYED", "DOGMEAT", "BEATEN", "SNUFF" };
	std::set<std::string> killRowsMale = killRows;
	killRowsMale.insert("CASTRA");
	const Case cases[] = {
		{ "world, male", nullptr, &Announcer::ann, 0, { "EXCREMENT", "HAMBURGER", "SCROTUM" }, true, " Ann by \n" },
		{ "world, female", nullptr, &Announcer::ann, 1, { "EXCREMENT", "HAMBURGER" }, true, " Ann by \n" },
		{ "world, other", nullptr, &Announcer::bob, 2, { "EXCREMENT", "HAMBURGER" }, false, " Bob by \n" },
		{ "suicide, local", &Announcer::ann, &Announcer::ann, 0, { "SUICIDE", "POPULATION", "DARWIN" }, true,
			" Ann by Ann\n" },
		// Not the local view: printed all the same, silently.
		{ "suicide, other", &Announcer::bob, &Announcer::bob, 1, { "SUICIDE", "POPULATION", "DARWIN" }, false,
			" Bob by Bob\n" },
		{ "kill, male victim", &Announcer::bob, &Announcer::ann, 0, killRowsMale, true, " Ann by Bob\n" },
		{ "kill, female victim", &Announcer::bob, &Announcer::ann, 1, killRows, true, " Ann by Bob\n" },
		{ "kill by the local view", &Announcer::ann, &Announcer::cid, 2, killRows, true, " Cid by Ann\n" },
		{ "kill among others", &Announcer::bob, &Announcer::cid, 0, killRowsMale, false, " Cid by Bob\n" },
	};
	for (const Case &c : cases)
	{
		AActor *killer = c.killer != nullptr ? this->*c.killer : nullptr;
		AActor *killee = this->*c.killee;
		killee->player->userinfo.Gender = c.gender;
		std::set<std::string> seen;
		int spoken = 0;
		for (int i = 0; i < 600; ++i)
		{
			level.time += 5;
			int before = LastAnnounceTime;
			bool result = false;
			std::string line = Call(AnnounceKill, killer, killee, &result);
			EXPECT_TRUE(result) << c.what;
			EXPECT_EQ(line.substr(line.find(' ')), c.names) << c.what;
			seen.insert(RowOf(line));
			spoken += LastAnnounceTime != before;
		}
		EXPECT_EQ(seen, c.rows) << c.what;
		EXPECT_EQ(spoken, c.spoken ? 600 : 0) << c.what;
		killee->player->userinfo.Gender = 0;
	}
}

TEST_F(Announcer, SpokenLinesAreFiveTicsApart)
{
	// Two kills in one tic print two lines but speak only the first.
	std::string first = Call(AnnounceKill, bob, ann);
	const std::string spokenFirst = AnnounceLastSpoken();
	std::string second = Call(AnnounceKill, bob, ann);
	EXPECT_FALSE(first.empty());
	EXPECT_FALSE(second.empty());
	EXPECT_EQ(LastAnnounceTime, 100);
	EXPECT_EQ(AnnounceLastSpoken(), spokenFirst);

	// Four tics later still silent; five tics after the last line it speaks again.
	level.time = 104;
	Call(AnnounceKill, bob, ann);
	EXPECT_EQ(LastAnnounceTime, 100);
	level.time = 105;
	Call(AnnounceKill, bob, ann);
	EXPECT_EQ(LastAnnounceTime, 105);

	// A new cooperative game starts its time again without a greeting to forget the last line:
	// a telefrag at its start is still spoken.
	deathmatch = 0;
	level.time = 2;
	Call(AnnounceTelefrag, bob, ann);
	EXPECT_EQ(LastAnnounceTime, 2);
}

TEST_F(Announcer, SwitchedOffOrOutsideDeathmatchItPrintsNothing)
{
	struct Case { bool on; int dm; bool mp; bool kill; bool telefrag; };
	const Case cases[] = {
		{ false, 1, true, false, false },
		{ true, 0, true, false, true },		// telefrags are announced in every multiplayer game
		{ true, 0, false, false, false },
		{ true, 1, false, true, false },
	};
	for (const Case &c : cases)
	{
		cl_bbannounce = c.on;
		deathmatch = c.dm;
		multiplayer = c.mp;
		level.time += 10;
		bool result = true;
		std::string line = Call(AnnounceKill, bob, ann, &result);
		EXPECT_EQ(result, c.kill) << c.on << c.dm << c.mp;
		EXPECT_EQ(!line.empty(), c.kill);
		line = Call(AnnounceTelefrag, bob, ann, &result);
		EXPECT_EQ(result, c.telefrag) << c.on << c.dm << c.mp;
		EXPECT_EQ(line, c.telefrag ? "Ann telefragged by Bob\n" : "");
	}
}

TEST_F(Announcer, TelefragSpeaksForEitherSideOfTheLocalView)
{
	const std::set<std::string> sounds = { "VO29.SFX", "VO34.SFX", "VO40.SFX", "VO42.SFX", "VO43.SFX", "VO38.SFX",
		"VO14.SFX" };
	std::set<std::string> heard;
	for (int i = 0; i < 200; ++i)
	{
		level.time += 5;
		Call(AnnounceTelefrag, i & 1 ? ann : bob, i & 1 ? bob : ann);
		EXPECT_EQ(LastAnnounceTime, level.time);
		heard.insert(AnnounceLastSpoken());
	}
	EXPECT_EQ(heard, sounds);

	// Neither side is watched here: printed, not spoken. Without a killer only the victim decides.
	level.time += 5;
	EXPECT_EQ(Call(AnnounceTelefrag, bob, cid), "Cid telefragged by Bob\n");
	EXPECT_NE(LastAnnounceTime, level.time);
	EXPECT_EQ(Call(AnnounceTelefrag, nullptr, ann), "Ann telefragged by \n");
	EXPECT_EQ(LastAnnounceTime, level.time);
}

TEST_F(Announcer, MissingTextFallsBackToTheOrdinaryObituaryButStillSpeaks)
{
	GStrings.SetString("OB_MPTELEFRAG", nullptr);
	bool result = true;
	EXPECT_EQ(Call(AnnounceTelefrag, bob, ann, &result), "");
	EXPECT_FALSE(result);
	EXPECT_EQ(LastAnnounceTime, 100);

	// Through the death code: without the announcer's text the ordinary obituary is printed.
	for (const char *key : AllKeys)
	{
		GStrings.SetString(key, nullptr);
	}
	level.time = 200;
	std::string line = CaptureConsole([&]() { P_DamageMobj(ann, bob, bob, 1000, NAME_None, DAMAGE_NOPUSH); });
	EXPECT_EQ(line, "Ann was shot by Bob.\n");
	EXPECT_EQ(LastAnnounceTime, 200);
}

TEST_F(Announcer, ObituaryOfADeathIsTheAnnouncersLine)
{
	std::string line = CaptureConsole([&]() { P_DamageMobj(ann, bob, bob, 1000, NAME_None, DAMAGE_NOPUSH); });
	ASSERT_FALSE(line.empty());
	EXPECT_EQ(line.substr(line.find(' ')), " Ann by Bob\n");
	EXPECT_NE(std::string(GStrings[("BBA_" + RowOf(line)).c_str()]).find("%o by %k"), std::string::npos);
	EXPECT_EQ(LastAnnounceTime, 100);
}

TEST_F(Announcer, SpreeLinesSpeakOnlyForTheLocalViewAndNeverReplaceTheMessage)
{
	struct Case { bool (*call)(AActor *); AActor *Announcer::*who; std::set<std::string> sounds; };
	const Case cases[] = {
		{ AnnounceSpreeLoss, &Announcer::ann, { "VO17.SFX", "VO18.SFX", "VO37.SFX" } },
		{ AnnounceMultikill, &Announcer::ann, { "VO22.SFX", "VO23.SFX", "VO44.SFX" } },
		{ AnnounceSpreeLoss, &Announcer::bob, {} },
		{ AnnounceMultikill, &Announcer::bob, {} },
		{ AnnounceSpree, &Announcer::ann, {} },
	};
	for (const Case &c : cases)
	{
		std::set<std::string> heard;
		for (int i = 0; i < 60; ++i)
		{
			level.time += 5;
			int before = LastAnnounceTime;
			EXPECT_FALSE(c.call(this->*c.who));
			if (LastAnnounceTime != before)
			{
				heard.insert(AnnounceLastSpoken());
			}
		}
		EXPECT_EQ(heard, c.sounds);
	}
	cl_bbannounce = false;
	level.time += 5;
	EXPECT_FALSE(AnnounceMultikill(ann));
	EXPECT_NE(LastAnnounceTime, level.time);
}

TEST_F(Announcer, GreetingAtADeathmatchStart)
{
	level.time = 1;
	LastAnnounceTime = 50;
	AnnounceGameStart();
	EXPECT_EQ(LastAnnounceTime, 1);
	EXPECT_TRUE(std::string(AnnounceLastSpoken()) == "VO1.SFX" || std::string(AnnounceLastSpoken()) == "VO2.SFX");

	cl_bbannounce = false;
	LastAnnounceTime = 50;
	AnnounceGameStart();
	EXPECT_EQ(LastAnnounceTime, 0);
}

TEST_F(Announcer, SettingIsReachableAsCommandText)
{
	cl_bbannounce = false;
	RunConsole("cl_bbannounce 1");
	EXPECT_TRUE(cl_bbannounce);
	EXPECT_TRUE(cl_bbannounce.GetFlags() & CVF_ARCHIVE);
}

// Whether this node announces, shows obituaries or greets is its own business: the same deaths
// leave every simulation stream and the world as they are, whatever the local settings.
TEST_F(Announcer, LocalSettingsNeverMoveTheSimulationStreams)
{
	EXPECT_EQ(FRandom::StaticSeedsText().IndexOf("BBAnnounce"), -1);

	// The named streams only: the unnamed ones are this node's own.
	auto namedStreams = []() {
		std::string all = FRandom::StaticSeedsText().GetChars(), named;
		size_t at = 0;
		while (at < all.size())
		{
			size_t end = all.find('\n', at);
			std::string row = all.substr(at, end - at);
			if (row.compare(0, 6, "(null)") != 0)
			{
				named += row + "\n";
			}
			at = end == std::string::npos ? all.size() : end + 1;
		}
		return named;
	};

	// Teams make a kill between teammates print a line drawn at random.
	struct Settings { bool teams; bool announce; bool obituaries; };
	const Settings settings[] = {
		{ false, false, true }, { false, true, true }, { false, true, false }, { false, false, false },
		{ true, false, true }, { true, true, true }, { true, true, false }, { true, false, false },
	};
	std::string seeds[2], health[2];
	for (const Settings &s : settings)
	{
		cl_bbannounce = s.announce;
		show_obituaries = s.obituaries;
		teamplay = s.teams;
		for (int i = 0; i < 3; ++i)
		{
			players[i].userinfo.Team = s.teams ? 1 : 255;
		}
		FRandom::StaticClearRandom();
		level.time = 100;
		AnnounceGameStart();
		std::string hp;
		for (int i = 0; i < 8; ++i)
		{
			level.time += 3;
			AActor *victim = i % 3 == 0 ? ann : i % 3 == 1 ? bob : cid;
			AActor *killer = i % 2 ? ann : cid;
			player_t *p = victim->player;
			victim = MakePlayer(int(p - players), p->userinfo.GetName(), 100 + 40 * i, 100);
			if (victim->player == &players[0]) ann = victim;
			CaptureConsole([&]() {
				P_DamageMobj(victim, killer, killer, 1000, i == 4 ? FName(NAME_Telefrag) : FName(NAME_None),
					DAMAGE_NOPUSH);
			});
			AnnounceSpreeLoss(victim);
			AnnounceMultikill(killer);
			hp += std::to_string(victim->health) + "/" + std::to_string(victim->tics) + " ";
		}
		std::string named = namedStreams();
		if (seeds[s.teams].empty())
		{
			seeds[s.teams] = named;
			health[s.teams] = hp;
		}
		EXPECT_EQ(named, seeds[s.teams]) << s.teams << s.announce << s.obituaries;
		EXPECT_EQ(hp, health[s.teams]) << s.teams << s.announce << s.obituaries;
	}
	teamplay = false;
}

}
