// The bot brain and its weapon table: what the table gives the weapon classes it names (and only
// those), the missiles the bots dodge, a brain without a body, and projectile speeds of 0 or less
// that must neither loop nor divide by zero.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/botgame.h"
#include "support/consolecapture.h"

#include "actor.h"
#include "a_pickups.h"
#include "b_bot.h"
#include "d_net.h"
#include "d_player.h"
#include "info.h"
#include "p_sight.h"
#include "g_playerstarts.h"
#include "farchive.h"
#include "m_compress.h"
#include "p_saveg.h"
#include "engineerrors.h"

using namespace testsupport;

namespace
{

AWeapon *WeaponDefaults(const char *name)
{
	const PClass *cls = PClass::FindClass(name);
	return cls != nullptr ? static_cast<AWeapon *>(GetDefaultByType(cls)) : nullptr;
}

const int NoDelay = WIF_BOT_REACTION_SKILL_THING;

}

// The start-up table: rows of classes that exist set the distance, add the flags and name the
// projectile; a class derived from a listed one is left alone; the dodged missiles carry the bit.
TEST(BotWeaponTable, ListedWeaponsLearnHowToBeUsed)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
		"actor MyLauncher : RocketLauncher {}\n" });
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	InitBotStuff();

	const struct
	{
		const char *weapon;
		int distance;
		int flags;
		const char *projectile;
	} rows[] = {
		{ "Pistol", 25000000, 0, nullptr },
		{ "SuperShotgun", 15000000, 0, nullptr },
		{ "RocketLauncher", 18350080, WIF_EXPLOSIVE | NoDelay, "Rocket" },
		{ "PlasmaRifle", 27000000, 0, "PlasmaBall" },
		{ "BFG9000", 10000000, WIF_BFG | NoDelay, "BFGBall" },
		{ "Mace", 27000000, NoDelay, "MaceFX2" },
	};
	for (auto &row : rows)
	{
		AWeapon *w = WeaponDefaults(row.weapon);
		ASSERT_NE(w, nullptr) << row.weapon;
		EXPECT_EQ(w->BotCombatDistance, row.distance) << row.weapon;
		EXPECT_EQ(int(w->WeaponFlags & (WIF_EXPLOSIVE | WIF_BFG | NoDelay)), row.flags) << row.weapon;
		EXPECT_EQ(w->BotMissileType, row.projectile != nullptr ? PClass::FindClass(row.projectile) : nullptr) << row.weapon;
	}
	// Defined after its parent learned: the derived class has none of it.
	AWeapon *derived = WeaponDefaults("MyLauncher");
	ASSERT_NE(derived, nullptr);
	EXPECT_EQ(derived->BotMissileType, nullptr);
	EXPECT_FALSE(derived->WeaponFlags & WIF_EXPLOSIVE);
	EXPECT_FALSE(derived->WeaponFlags & NoDelay);

	EXPECT_TRUE(GetDefaultByName("PlasmaBall")->flags3 & MF3_WARNBOT);
	EXPECT_FALSE(GetDefaultByName("Rocket")->flags3 & MF3_WARNBOT);
	// Applying the table twice changes nothing more.
	InitBotStuff();
	EXPECT_EQ(WeaponDefaults("RocketLauncher")->BotCombatDistance, 18350080);
}

namespace
{

// A bot facing an enemy in the small deathmatch, with a gun of its own.
class BotBrain : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(game.game->ok) << game.game->error;
		ASSERT_TRUE(game.Start(0, true, 1)) << game.setupError;
		std::vector<uint8_t> joins = BotGame::JoinCommands({ "Alpha" });
		CaptureConsole([&] { BotGame::RunCommands(joins, 0); });
		ASSERT_EQ(bglobal.botCount, 1);
		p = &players[1];
		bot = p->bot;
		ASSERT_NE(bot, nullptr);
		ASSERT_NE(p->mo, nullptr);
		ASSERT_NE(players[0].mo, nullptr);
		// A bot that joins on an occupied start takes it by force: the human comes back.
		if (players[0].mo->health <= 0)
		{
			players[0].playerState = PST_REBORN;
			CaptureConsole([] { G_DoReborn(0, false); });
		}
		ASSERT_GT(players[0].mo->health, 0);
		// The bot at the west of the first room facing east, the human ahead of it to the north-east.
		p->mo->SetOrigin(100 * FRACUNIT, 300 * FRACUNIT, 0);
		p->mo->angle = 0;
		players[0].mo->SetOrigin(400 * FRACUNIT, 400 * FRACUNIT, 0);
		bot->enemy = players[0].mo;
		p->damageCount = 0;
	}
	// Gives the bot a weapon that fires the projectile class and holds it.
	AWeapon *Hold(const char *gun, const char *projectile, int flags = 0)
	{
		AWeapon *w = static_cast<AWeapon *>(p->mo->FindInventory(PClass::FindClass(gun)));
		if (w == nullptr)
		{
			w = static_cast<AWeapon *>(p->mo->GiveInventoryType(PClass::FindClass(gun)));
		}
		EXPECT_NE(w, nullptr) << gun;
		if (w != nullptr)
		{
			w->BotMissileType = PClass::FindClass(projectile);
			w->WeaponFlags |= flags;
			p->heldWeapon = w;
		}
		return w;
	}
	BotGame game;
	player_t *p = nullptr;
	DBot *bot = nullptr;
};

// Sets a class default's speed for the scope.
struct SpeedOf
{
	SpeedOf(const char *cls, fixed_t speed) : def(GetDefaultByName(cls)), saved(def->Speed)
	{
		def->Speed = speed;
	}
	~SpeedOf()
	{
		def->Speed = saved;
	}
	AActor *def;
	fixed_t saved;
};

// A brain written to an archive and read back as a new object; none when the read gives no brain.
DBot *SavedAndRestored(DBot *brain)
{
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		DObject *obj = brain;
		arc << obj;
	}
	file.Reopen();
	DObject *loaded = nullptr;
	{
		FArchive arc(file);
		arc << loaded;
	}
	EXPECT_NE(loaded, nullptr);
	EXPECT_TRUE(loaded == nullptr || loaded->IsKindOf(RUNTIME_CLASS(DBot)));
	return loaded != nullptr && loaded->IsKindOf(RUNTIME_CLASS(DBot)) ? static_cast<DBot *>(loaded) : nullptr;
}

// Reads the player records of the archive as a load does; a read that fails fails the test.
void ReadPlayers(FCompressedMemFile &file)
{
	FArchive arc(file);
	CaptureConsole([&] {
		try
		{
			P_SerializePlayers(arc, false);
		}
		catch (CTolmError &err)
		{
			ADD_FAILURE() << err.GetMessage();
		}
	});
}

}

// Projectiles and trial shots of speed 0 or below: aiming takes no lead and ends, the trial shot
// ends at once, and the explosive aim finds no safe shot.
TEST_F(BotBrain, ProjectileSpeedsOfZeroOrLessNeverLoop)
{
	for (fixed_t speed : { 0, -FRACUNIT, -1 })
	{
		SpeedOf ball("FightBall", speed);
		Hold("FightGun", "FightBall");
		ticcmd_t cmd{};
		bot->aimAngle = 12345;
		bot->firstShot = false;
		bot->reactionDelay = 0;
		bot->Dofire(&cmd);
		EXPECT_EQ(bot->aimAngle, p->mo->AngleTo(players[0].mo)) << speed;
		EXPECT_TRUE(cmd.ucmd.buttons & BT_ATTACK) << speed;

		SpeedOf trace("PelvarTrace", speed);
		ticcmd_t trial{};
		EXPECT_EQ(bglobal.FakeFire(p->mo, players[0].mo, &trial), 0) << speed;

		SpeedOf rocket("Rocket", speed);
		EXPECT_EQ(bot->FireRox(players[0].mo, &trial), 0u) << speed;
	}
	// With its usual speed the trial shot flies its safe distance in the open room.
	ticcmd_t trial{};
	EXPECT_GE(bglobal.FakeFire(p->mo, players[0].mo, &trial), 9175040);
	angle_t an = bot->FireRox(players[0].mo, &trial);
	AActor *self = bglobal.selfNode;
	ASSERT_NE(self, nullptr);
	EXPECT_NE(an, 0u);
}

// A brain whose player has no body does nothing, not even count down; with a body it counts down
// and writes the next tic's command.
TEST_F(BotBrain, ABrainWithoutABodyDoesNothing)
{
	AActor *body = p->mo;
	p->mo = nullptr;
	bot->strafeTimer = 5;
	bot->Tick();
	EXPECT_EQ(bot->strafeTimer, 5);
	p->mo = static_cast<APlayerPawn *>(body);
	bot->Tick();
	EXPECT_EQ(bot->strafeTimer, 4);

	// Frozen bots do not think either.
	bglobal.freezeBots = true;
	bot->Tick();
	EXPECT_EQ(bot->strafeTimer, 4);
	bglobal.freezeBots = false;
}

// A savegame's brain that names a slot which does not hold it (a human's, or a bot's that has a
// brain of its own) drives nothing: the slot's next command and its body's facing stay as they
// were, and the stray brain does not even count down.
TEST_F(BotBrain, AStrayBrainFromASavegameDrivesNoSlot)
{
	for (int slot : { 0, 1 })
	{
		SCOPED_TRACE(slot == 0 ? "a human's slot" : "a bot's slot");
		DBot *made = new DBot;
		made->player = &players[slot];
		made->strafeTimer = 5;
		made->aimAngle = ANGLE_90;
		DBot *stray = SavedAndRestored(made);
		made->Destroy();
		ASSERT_NE(stray, nullptr);
		ASSERT_EQ(stray->player, &players[slot]);

		AActor *body = players[slot].mo;
		body->angle = 0;
		int dup = ticdup > 0 ? ticdup : 1;
		ticcmd_t &next = netcmds[slot][((gametic + 1) / dup) % BACKUPTICS];
		next = ticcmd_t{};
		next.ucmd.forwardmove = 1234;
		stray->Tick();
		EXPECT_EQ(next.ucmd.forwardmove, 1234);
		EXPECT_EQ(body->angle, 0u);
		EXPECT_EQ(stray->strafeTimer, 5);
		EXPECT_EQ(players[slot].bot, slot == 1 ? bot : nullptr);
		stray->Destroy();
	}
}

// Respawning keeps the brain and its skill but clears everything else.
TEST_F(BotBrain, RebornClearsTheBrainButKeepsTheSkill)
{
	bot->goal = players[0].mo;
	bot->chaseTimer = 30;
	botskill_t skill = bot->skill;
	p->playerState = PST_REBORN;
	CaptureConsole([] { G_DoReborn(1, false); });
	EXPECT_EQ(p->bot, bot);
	EXPECT_EQ(bot->player, p);
	EXPECT_EQ(bot->goal, nullptr);
	EXPECT_EQ(bot->skill.aiming, skill.aiming);
	EXPECT_EQ(bot->skill.perfection, skill.perfection);
	EXPECT_EQ(bot->skill.isp, skill.isp);
}

// The brain's savegame record: its player, skill (perfection too, which nothing reads), timers,
// switches and last position come back as they were; a countdown below 0 comes back as 0.
TEST_F(BotBrain, TheBrainIsSavedAndRestored)
{
	bot->skill.perfection = 77;
	bot->aimAngle = 0x12345678;
	bot->respawnDelay = 11;
	bot->chaseTimer = 22;
	bot->rocketTimer = 3;
	bot->firstShot = false;
	bot->aimLeft = true;
	bot->lastX = 5 * FRACUNIT;
	bot->lastY = -7 * FRACUNIT;
	bot->enemy = nullptr;
	bot->goal = nullptr;
	DBot *back = SavedAndRestored(bot);
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->player, p);
	EXPECT_EQ(back->skill.aiming, bot->skill.aiming);
	EXPECT_EQ(back->skill.perfection, 77);
	EXPECT_EQ(back->aimAngle, 0x12345678u);
	EXPECT_EQ(back->respawnDelay, 11);
	EXPECT_EQ(back->chaseTimer, 22);
	EXPECT_EQ(back->rocketTimer, 3);
	EXPECT_FALSE(back->firstShot);
	EXPECT_TRUE(back->aimLeft);
	EXPECT_EQ(back->lastX, 5 * FRACUNIT);
	EXPECT_EQ(back->lastY, -7 * FRACUNIT);
	back->Destroy();

	// A countdown below 0 in the record comes back as 0: the dead bot presses use at once.
	bot->respawnDelay = -5;
	bot->goalTimer = -1;
	bot->reactionDelay = INT_MIN;
	back = SavedAndRestored(bot);
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->respawnDelay, 0);
	EXPECT_EQ(back->goalTimer, 0);
	EXPECT_EQ(back->reactionDelay, 0);
	back->Destroy();
	bot->respawnDelay = -5;
	bot = SavedAndRestored(bot);
	ASSERT_NE(bot, nullptr);
	p->bot->Destroy();
	p->bot = bot;
	p->mo->health = 0;
	bot->Tick();
	int dup = ticdup > 0 ? ticdup : 1;
	EXPECT_TRUE(netcmds[1][((gametic + 1) / dup) % BACKUPTICS].ucmd.buttons & BT_USE);
}

// The player records of a savegame read back with the bot's record among them: when the bot,
// still in the game, takes its record again, the brain that comes with the record serves that
// slot in place of its own; when the slot is no longer in the game (loading a game removes the
// bots first), the bot comes back in the first free slot with the brain of its record. Either way
// one brain thinks for a slot that holds it.
TEST_F(BotBrain, ABrainReadWithThePlayersServesItsSlot)
{
	for (bool inGame : { true, false })
	{
		SCOPED_TRACE(inGame ? "the bot's slot in the game" : "the bot's slot empty");
		// The bodies go out with the records; the players' colour tables are not archived here.
		for (int i : { 0, 1 })
		{
			players[i].mo->Translation = 0;
		}
		FCompressedMemFile file;
		file.Open();
		{
			FArchive arc(file);
			P_SerializePlayers(arc, false);
		}
		file.Reopen();
		// As a load does: the bots and their brains are gone before the records are read, unless
		// the bot stays in the game.
		if (!inGame)
		{
			TThinkerIterator<DBot> live;
			for (DBot *brain; (brain = live.Next()) != nullptr; )
			{
				brain->Destroy();
			}
			players[1].bot = nullptr;
		}
		playeringame[1] = inGame;
		ReadPlayers(file);
		int brains = 0;
		TThinkerIterator<DBot> it;
		for (DBot *brain; (brain = it.Next()) != nullptr; )
		{
			if (brain->ObjectFlags & OF_EuthanizeMe)
			{
				continue;
			}
			++brains;
			bool slot = false;
			for (int i = 0; i < MAXPLAYERS; ++i)
			{
				slot |= brain->player == &players[i] && players[i].bot == brain;
			}
			EXPECT_TRUE(slot) << "a brain thinks for no slot";
		}
		EXPECT_EQ(brains, 1);
		EXPECT_TRUE(playeringame[1]);
		EXPECT_NE(players[1].bot, nullptr);
		playeringame[1] = true;
	}
}

// A savegame whose one record is a bot's (no game saves one, but a damaged file may) loaded by a
// human alone: the human takes the record but stays himself, with his own settings and no brain.
TEST_F(BotBrain, ALoneBotsRecordLeavesTheHumanHimself)
{
	// The bodies go out with the record; the players' colour tables are not archived here.
	for (int i : { 0, 1 })
	{
		players[i].mo->Translation = 0;
	}
	playeringame[0] = false;
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		P_SerializePlayers(arc, false);
	}
	playeringame[0] = true;
	CaptureConsole([] { bglobal.RemoveAllBots(true); });
	ASSERT_FALSE(playeringame[1]);
	file.Reopen();
	ReadPlayers(file);
	EXPECT_EQ(players[0].bot, nullptr);
	EXPECT_STREQ(players[0].userinfo.GetName(), "Player");
	TThinkerIterator<DBot> it;
	for (DBot *brain; (brain = it.Next()) != nullptr; )
	{
		EXPECT_TRUE(brain->ObjectFlags & OF_EuthanizeMe) << "a brain is left thinking";
	}
	ASSERT_NE(players[0].mo, nullptr);
	EXPECT_EQ(players[0].mo->player, &players[0]);
	// The bot whose brain went may join again.
	std::string said = CaptureConsole([] { bglobal.SpawnBot("Alpha"); });
	EXPECT_EQ(said.find("already"), std::string::npos) << said;
}

// A game saved by a human and a bot, loaded by two humans as a network game loads it (the bots
// leave before the records are read). Whichever slot each human holds now, the saver gets the
// human's record back and the other human stays himself: the bot's record goes to no human but
// comes back in the first free slot, and the human without a record enters the game afresh. A bot
// still in the game takes the bot's record, and thinks with one brain.
TEST_F(BotBrain, ABotsRecordNeverTakesAHumansSlot)
{
	for (int i : { 0, 1 })
	{
		players[i].mo->Translation = 0;
	}
	players[0].fragCount = 7;
	p->fragCount = 3;
	// One copy of the saved records for each load below: a copy is read once.
	FCompressedMemFile files[3];
	for (FCompressedMemFile &file : files)
	{
		file.Open();
		FArchive arc(file);
		P_SerializePlayers(arc, false);
	}
	const char *const saver = players[0].userinfo.GetName();
	ASSERT_STREQ(saver, "Player");
	ASSERT_STREQ(p->userinfo.GetName(), "Alpha");

	struct Layout { const char *what; const char *names[2]; bool botStays; };
	const Layout layouts[] = {
		{ "the saver in his slot, the bot still in the game", { "Player", "Alpha" }, true },
		{ "the saver in the bot's slot, a newcomer in his", { "Newcomer", "Player" }, false },
		{ "the saver in his slot, a newcomer in the bot's", { "Player", "Newcomer" }, false },
	};
	for (int n = 0; n < 3; ++n)
	{
		const Layout &l = layouts[n];
		SCOPED_TRACE(l.what);
		if (!l.botStays)
		{
			CaptureConsole([] { bglobal.RemoveAllBots(true); });
			ASSERT_EQ(players[1].bot, nullptr);
			playeringame[1] = true;
			players[1].playerState = PST_LIVE;
		}
		for (int i : { 0, 1 })
		{
			players[i].userinfo.Name = l.names[i];
		}
		files[n].Reopen();
		ReadPlayers(files[n]);
		int brains = 0;
		const int botSlot = l.botStays ? 1 : 2;
		TThinkerIterator<DBot> it;
		for (DBot *brain; (brain = it.Next()) != nullptr; )
		{
			if (!(brain->ObjectFlags & OF_EuthanizeMe))
			{
				++brains;
				EXPECT_TRUE(brain->player == &players[botSlot] && players[botSlot].bot == brain)
					<< "a brain thinks for no slot";
			}
		}
		EXPECT_EQ(brains, 1);
		EXPECT_TRUE(playeringame[botSlot]);
		EXPECT_EQ(players[botSlot].fragCount, 3);
		for (int i : { 0, 1 })
		{
			SCOPED_TRACE(l.names[i]);
			player_t &slot = players[i];
			EXPECT_STREQ(slot.userinfo.GetName(), l.names[i]) << "the slot lost its settings";
			if (strcmp(l.names[i], "Player") == 0)
			{
				EXPECT_EQ(slot.bot, nullptr);
				EXPECT_EQ(slot.fragCount, 7) << "the saver did not get his record";
				EXPECT_NE(slot.mo, nullptr);
			}
			else if (l.botStays)
			{
				EXPECT_NE(slot.bot, nullptr);
				EXPECT_EQ(slot.fragCount, 3);
			}
			else
			{
				EXPECT_EQ(slot.bot, nullptr) << "a human was made a bot";
				EXPECT_NE(slot.fragCount, 3);
				EXPECT_EQ(slot.playerState, PST_ENTER);
			}
		}
		// The human without a record comes into the deathmatch at the next tic.
		CaptureConsole([] { BotGame::Tic(); });
		for (int i : { 0, 1 })
		{
			EXPECT_NE(players[i].mo, nullptr) << l.names[i];
			if (players[i].mo != nullptr)
			{
				EXPECT_EQ(players[i].mo->player, &players[i]) << l.names[i];
			}
		}
	}
}

// A deathmatch saved by one player and loaded by him and one more: the other player has no record
// of the saved game and enters it afresh at the next tic, with a body.
TEST_F(BotBrain, APlayerWithoutARecordEntersTheLoadedDeathmatch)
{
	players[0].mo->Translation = 0;
	CaptureConsole([] { bglobal.RemoveAllBots(true); });
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		P_SerializePlayers(arc, false);
	}
	playeringame[1] = true;
	players[1].userinfo.Name = "Newcomer";
	CaptureConsole([] { G_DoReborn(1, false); });
	ASSERT_NE(players[1].mo, nullptr);
	file.Reopen();
	ReadPlayers(file);
	EXPECT_EQ(players[1].mo, nullptr);
	CaptureConsole([] {
		try
		{
			BotGame::Tic();
		}
		catch (CTolmError &err)
		{
			ADD_FAILURE() << err.GetMessage();
		}
	});
	ASSERT_NE(players[0].mo, nullptr);
	ASSERT_NE(players[1].mo, nullptr) << "the player without a record never comes back";
	EXPECT_EQ(players[1].mo->player, &players[1]);
	EXPECT_STREQ(players[1].userinfo.GetName(), "Newcomer");
}
