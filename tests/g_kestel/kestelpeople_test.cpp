// The fourth game's people and player: every editor number of its people spawns its class; its
// conversation numbers name their classes, in the table and in a dialogue lump; the published
// facts of the people and the player; an idle peasant shifts and wanders, a hurt one turns on its
// attacker and a badly hurt one kneels and bleeds to death; fire makes a human burn, a disruptor a
// smear, a blast gibs; monsters drop their items; the zombie spring, the leader's spectre and a
// merchant's shut shop; the player's body burns with the hands on screen.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/gamemapinfo.h"
#include "support/kesteldata.h"
#include "support/ednumthings.h"
#include "support/mapinfo.h"
#include "support/playerslots.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"
#include "support/sounddefs.h"
#include "support/tempfile.h"

#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "mapdata.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "g_mapinfo.h"
#include "info.h"
#include "p_conversation.h"
#include "p_interaction.h"
#include "p_mapthings.h"
#include "p_things.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_state.h"
#include "r_translate.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{


struct EdNumCase { int ednum; const char *cls; };
const EdNumCase PeopleNumbers[] = {
	{ 3004, "Peasant1" }, { 130, "Peasant2" }, { 131, "Peasant3" }, { 65, "Peasant4" }, { 132, "Peasant5" },
	{ 133, "Peasant6" }, { 66, "Peasant7" }, { 134, "Peasant8" }, { 135, "Peasant9" }, { 67, "Peasant10" },
	{ 136, "Peasant11" }, { 137, "Peasant12" }, { 172, "Peasant13" }, { 173, "Peasant14" }, { 174, "Peasant15" },
	{ 175, "Peasant16" }, { 176, "Peasant17" }, { 177, "Peasant18" }, { 178, "Peasant19" }, { 179, "Peasant20" },
	{ 180, "Peasant21" }, { 181, "Peasant22" }, { 141, "Beggar1" }, { 155, "Beggar2" }, { 156, "Beggar3" },
	{ 157, "Beggar4" }, { 158, "Beggar5" }, { 64, "Macil1" }, { 200, "Macil2" }, { 116, "WeaponSmith" },
	{ 72, "BarKeep" }, { 73, "Armorer" }, { 74, "Medic" }, { 187, "KestelBishop" }, { 169, "Zombie" },
	{ 170, "ZombieSpawner" }, { 204, "KneelingGuy" }, { 208, "TargetPractice" }, { 85, "RatBuddy" },
};

// The game's definitions and its whole map information, read as the program reads them.
class KestelPeopleData : public KestelDataTest
{
protected:
	void SetUp() override
	{
		LoadKestelData({ "kestelpeople", "kestelplayer", "kestelacolytes", "kestelhumans", "kestelrobots" });
	}
};

}

// A map with one of every person: each spawns its own class.
TEST_F(KestelPeopleData, EveryEditorNumberSpawnsItsClass)
{
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 4096));
	ASSERT_TRUE(room->ok);
	ExpectEditorNumbersSpawnTheirClasses(PeopleNumbers);
}

// The numbers the dialogue lumps use name the game's classes: speakers, gifts and costs, drops.
TEST_F(KestelPeopleData, ConversationNumbersNameTheirClasses)
{
	struct Case { int id; const char *cls; };
	const Case cases[] = {
		{ 2, "WeaponSmith" }, { 3, "BarKeep" }, { 4, "Armorer" }, { 5, "Medic" }, { 6, "Peasant1" },
		{ 27, "Peasant22" }, { 28, "Zombie" }, { 29, "AcolyteToBe" }, { 30, "ZombieSpawner" }, { 37, "KneelingGuy" },
		{ 38, "Beggar1" }, { 42, "Beggar5" }, { 43, "Rebel1" }, { 48, "Rebel6" }, { 49, "Macil1" }, { 50, "Macil2" },
		{ 52, "Reaver" }, { 53, "AcolyteTan" }, { 61, "AcolyteShadow" }, { 62, "Templar" }, { 63, "Crusader" },
		{ 64, "KestelBishop" }, { 65, "Oracle" }, { 66, "Loremaster" }, { 67, "AlienSpectre1" }, { 73, "AlienSpectre5" },
		{ 74, "EntityBoss" }, { 91, "Sentinel" }, { 92, "Stalker" }, { 93, "Inquisitor" }, { 95, "Programmer" },
		{ 101, "BishopMissile" }, { 125, "MedPatch" }, { 128, "DegninOre" }, { 133, "BaseKey" }, { 159, "NewKey5" },
		{ 168, "Coin" }, { 169, "Gold10" }, { 172, "Gold300" }, { 179, "ClipOfBullets" }, { 187, "AmmoSatchel" },
		{ 188, "AssaultGun" }, { 194, "KestelCrossbow" }, { 196, "Sigil1" }, { 200, "Sigil5" }, { 202, "RatBuddy" },
		{ 298, "AmmoFillup" }, { 304, "PrisonPass" }, { 311, "OraclePass" }, { 312, "QuestItem1" },
		{ 342, "QuestItem31" }, { 343, "SlideshowStarter" },
	};
	for (const Case &c : cases)
	{
		const PClass *cls = GetKestelType(c.id);
		ASSERT_NE(cls, nullptr) << c.id;
		EXPECT_STREQ(cls->TypeName.GetChars(), c.cls) << c.id;
	}
	// Numbers the game leaves to no class here stay empty; none is negative or zero.
	EXPECT_EQ(GetKestelType(0), nullptr);
	EXPECT_EQ(GetKestelType(1), nullptr);
	EXPECT_EQ(GetKestelType(344), nullptr);

	// The console lists them all, in order.
	gamestate_t saved = gamestate;
	gamestate = GS_FULLCONSOLE;
	std::string listed = RunConsole("dumpconversationids");
	gamestate = saved;
	EXPECT_NE(listed.find("\n49 Macil1\n"), std::string::npos) << listed.substr(0, 200);
	EXPECT_LT(listed.find("2 WeaponSmith\n"), listed.find("343 SlideshowStarter\n"));
}

// A page of the game's binary dialogue format, as its weapon smith's would be: speaker 2 drops a
// clip (179); the one reply gives a crossbow (194) for ten gold (168).
TEST_F(KestelPeopleData, DialogueLumpsFindTheClassesByNumber)
{
	std::string page(1516, '\0');
	auto put = [&page](size_t ofs, int32_t v) {
		for (int i = 0; i < 4; ++i) page[ofs + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
	};
	put(0, 2);
	put(4, 179);
	page.replace(24, 12, "Weapon smith");
	page.replace(56, 14, "What'll it be?");
	const size_t reply = 376;
	put(reply, 194);
	put(reply + 4, 168);
	put(reply + 16, 10);
	page.replace(reply + 28, 8, "Crossbow");
	page.replace(reply + 60, 5, "Here.");
	page.replace(reply + 148, 7, "No gold");
	LoadCoreAndWads(dir, {}, { { { "SCRIPT00", "" }, { "SCRIPT02", page } } });
	ASSERT_TRUE(LoadScriptFile("SCRIPT02", false, 1));
	ASSERT_EQ(KestelDialogues.Size(), 1u);
	FKestelDialogueNode *node = KestelDialogues[0];
	EXPECT_EQ(node->SpeakerClass, Class("WeaponSmith"));
	EXPECT_EQ(node->DropClass, Class("ClipOfBullets"));
	ASSERT_NE(node->Replies, nullptr);
	EXPECT_EQ(node->Replies->GiveClass, Class("KestelCrossbow"));
	ASSERT_EQ(node->Replies->Costs.Size(), 3u);
	EXPECT_EQ(node->Replies->Costs[0].Item, Class("Coin"));
	EXPECT_EQ(node->Replies->Costs[0].Amount, 10);
	EXPECT_TRUE(node->Replies->NeedsGold);
	EXPECT_EQ(GetConversation(2), 0);
	EXPECT_EQ(GetConversation(FName("WeaponSmith")), 0);
	P_FreeKestelConversations();
}

//==========================================================================
//
// Published facts
//
//==========================================================================

namespace
{

// The class's own death state for a kind of damage, or null.
FState *DeathBy(const char *cls, FName type)
{
	FName names[] = { NAME_Death, type };
	return Info(cls)->FindState(2, names, true);
}

FDropItem *DropsOf(const char *cls)
{
	unsigned n = unsigned(Class(cls)->Meta.GetMetaInt(ACMETA_DropItems)) - 1;
	return n < DropItemList.Size() ? DropItemList[n] : nullptr;
}

}

TEST(KestelPeopleFacts, HealthSizesSpeedsAndColours)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	ExpectActorFacts({
		{ "Peasant1", 31, 20, 56, 4, 200 },
		{ "Peasant5", 31, 20, 56, 7, 200 },
		{ "Peasant22", 31, 20, 56, 8, 200 },
		{ "Beggar3", 20, 20, 56, 3, 250 },
		{ "Macil1", 95, 20, 56, 8, 250 },
		{ "Macil2", 95, 20, 56, 8, 200 },
		{ "WeaponSmith", 10000000, 20, 56, 0, 256 },
		{ "KestelBishop", 500, 40, 56, 8, 128 },
		{ "Zombie", 31, 20, 56, 0, 0 },
		{ "KneelingGuy", 51, 6, 17, 0, 255 },
		{ "RatBuddy", 5, 10, 16, 13, 0 },
		{ "KestelPlayer", 100, 18, 56, 1, 255 },
	});
	// Clothes of the peasants, the merchants and the acolytes are the game's standard colour tables.
	struct Colour { const char *name; int table; };
	for (const Colour &c : { Colour{ "Peasant4", 0 }, Colour{ "Peasant10", 1 }, Colour{ "Peasant7", 2 }, Colour{ "Peasant13", 3 },
		Colour{ "Peasant19", 4 }, Colour{ "Peasant16", 5 }, Colour{ "Peasant22", 6 }, Colour{ "BarKeep", 4 }, Colour{ "Medic", 6 },
		Colour{ "AcolyteRed", 0 }, Colour{ "AcolyteGold", 4 }, Colour{ "AcolyteBlue", 6 } })
	{
		EXPECT_EQ(Defaults(c.name)->Translation, DWORD(TRANSLATION(TRANSLATION_Standard, c.table))) << c.name;
	}
	EXPECT_EQ(Defaults("Peasant1")->Translation, 0u);
	EXPECT_EQ(Defaults("AcolyteTan")->Translation, 0u);
	// The leader cannot be hurt; his second self can, and counts as a kill.
	EXPECT_TRUE(Defaults("Macil1")->flags5 & MF5_NODAMAGE);
	EXPECT_FALSE(Defaults("Macil2")->flags5 & MF5_NODAMAGE);
	EXPECT_TRUE(Defaults("Macil2")->flags & MF_COUNTKILL);
	EXPECT_FALSE(Defaults("Peasant1")->flags & MF_COUNTKILL);
	EXPECT_TRUE(Defaults("Merchant")->flags5 & MF5_NODAMAGE);
	// Every human of the game burns and can be disintegrated; robots do neither.
	for (const char *human : { "Peasant3", "Beggar1", "Macil2", "Zombie", "AcolyteTan", "Rebel2", "KestelPlayer" })
	{
		const PClass *cls = Class(human);
		ASSERT_NE(cls, nullptr) << human;
		EXPECT_NE(DeathBy(human, NAME_Fire), nullptr) << human;
		EXPECT_NE(DeathBy(human, NAME_Disintegrate), nullptr) << human;
	}
	EXPECT_EQ(DeathBy("Crusader", NAME_Fire), nullptr);
	EXPECT_EQ(DeathBy("Reaver", NAME_Disintegrate), nullptr);
}

// The items the game's monsters leave when they die.
TEST(KestelPeopleFacts, DropItems)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	struct Case { const char *monster; const char *item; int probability; int amount; };
	const Case cases[] = {
		{ "AcolyteTan", "ClipOfBullets", 255, -1 },
		{ "AcolyteShadow", "ClipOfBullets", 255, -1 },
		{ "Rebel4", "ClipOfBullets", 255, -1 },
		{ "Macil1", "BoxOfBullets", 255, -1 },
		{ "Templar", "EnergyPod", 255, -1 },
		{ "Crusader", "EnergyPod", 256, 20 },
		{ "KestelBishop", "CrateOfMissiles", 256, 20 },
	};
	for (const Case &c : cases)
	{
		FDropItem *drop = DropsOf(c.monster);
		ASSERT_NE(drop, nullptr) << c.monster;
		EXPECT_EQ(drop->Name, FName(c.item)) << c.monster;
		EXPECT_EQ(drop->probability, c.probability) << c.monster;
		EXPECT_EQ(drop->amount, c.amount) << c.monster;
		EXPECT_EQ(drop->Next, nullptr) << c.monster;
	}
	for (const char *none : { "Peasant1", "Beggar1", "Reaver", "Sentinel", "RatBuddy" })
	{
		EXPECT_EQ(DropsOf(none), nullptr) << none;
	}
}

// The player: the map information's class, its health, start items and colours.
TEST(KestelPeopleFacts, Player)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	const PClass *cls = Class("KestelPlayer");
	ASSERT_NE(cls, nullptr);
	EXPECT_TRUE(cls->IsDescendantOf(RUNTIME_CLASS(APlayerPawn)));
	APlayerPawn *d = static_cast<APlayerPawn *>(Defaults("KestelPlayer"));
	EXPECT_EQ(d->RunHealth, 15);
	EXPECT_EQ(d->MaxStepHeight, 16 * FRACUNIT);
	FDropItem *start = DropsOf("KestelPlayer");
	ASSERT_NE(start, nullptr);
	EXPECT_EQ(start->Name, FName("PunchDagger"));
	EXPECT_EQ(start->Next, nullptr);
	EXPECT_STREQ(cls->Meta.GetMetaString(APMETA_DisplayName), "Rebel");
	EXPECT_EQ(cls->Meta.GetMetaInt(APMETA_ColorRange), 128 | (143 << 8));
	// The burning hands: two runs of four frames, the second lowering them.
	FState *hands = Info("KestelPlayer")->FindState(FName("FireHands"));
	FState *lower = Info("KestelPlayer")->FindState(FName("FireHandsLower"));
	ASSERT_NE(hands, nullptr);
	ASSERT_NE(lower, nullptr);
	EXPECT_EQ(lower - hands, 4);
}

// Every text and sound the people and the player name is defined.
TEST(KestelPeopleFacts, TextsAndSoundsAreDefined)
{
	const std::string defs = ReadResource("actors/kestel/kestelpeople.txt") + ReadResource("actors/kestel/kestelplayer.txt");
	ASSERT_FALSE(defs.empty());
	const std::string language = ReadResource("language.kestel_people") + ReadResource("language.kestel_monsters");
	std::string sounds;
	for (const auto &entry : std::filesystem::directory_iterator(ResourcesPath() + "/filter/game-Kestel"))
	{
		if (entry.path().filename().string().rfind("sndinfo.", 0) == 0)
		{
			sounds += "\n" + ReadResource("filter/game-Kestel/" + entry.path().filename().string());
		}
	}
	int texts = 0, named = 0;
	for (size_t at = defs.find('"'); at != std::string::npos; at = defs.find('"', at + 1))
	{
		size_t end = defs.find('"', at + 1);
		ASSERT_NE(end, std::string::npos);
		std::string word = defs.substr(at + 1, end - at - 1);
		at = end;
		if (word.size() > 1 && word[0] == '$')
		{
			++texts;
			EXPECT_NE(language.find("\n" + word.substr(1) + " = "), std::string::npos) << word;
		}
		else if (word.find('/') != std::string::npos)
		{
			++named;
			bool found = sounds.find("\n" + word + "\t") != std::string::npos
				|| sounds.find("\n$random " + word + "\t") != std::string::npos;
			EXPECT_TRUE(found) << word;
		}
	}
	EXPECT_GT(texts, 10);
	EXPECT_GT(named, 30);
	// The people's own sound file reads cleanly, the player's sounds included.
	SoundDefsResult read = AddSoundDefsText(ReadResource("filter/game-Kestel/sndinfo.people"));
	EXPECT_EQ(read.error, "");
	EXPECT_EQ(read.printed.find("nknown"), std::string::npos) << read.printed;
	EXPECT_EQ(read.printed.find("rror"), std::string::npos) << read.printed;
	UnloadSoundDefs();
}

// The people's texts and sounds redefine nothing another file of the engine defines: a repeated
// text name would change another game's message, a repeated sound another sound.
TEST(KestelPeopleFacts, OwnNamesClashWithNoOther)
{
	auto namesOf = [](const std::string &text, const char *separator) {
		std::vector<std::string> names;
		std::istringstream lines(text);
		std::string line;
		while (std::getline(lines, line))
		{
			if (line.empty() || line[0] == '/' || line[0] == '[' || line[0] == '$') continue;
			size_t end = line.find(separator);
			if (end != std::string::npos && end > 0) names.push_back(line.substr(0, end));
		}
		return names;
	};
	std::string otherTexts, otherSounds;
	for (const auto &entry : std::filesystem::directory_iterator(ResourcesPath()))
	{
		std::string name = entry.path().filename().string();
		if (name.rfind("language.", 0) == 0 && name != "language.kestel_people")
		{
			otherTexts += "\n" + ReadResource(name);
		}
	}
	for (const auto &entry : std::filesystem::directory_iterator(ResourcesPath() + "/filter/game-Kestel"))
	{
		std::string name = entry.path().filename().string();
		if (name.rfind("sndinfo.", 0) == 0 && name != "sndinfo.people")
		{
			otherSounds += "\n" + ReadResource("filter/game-Kestel/" + name);
		}
	}
	std::vector<std::string> texts = namesOf(ReadResource("language.kestel_people"), " = ");
	EXPECT_GT(texts.size(), 10u);
	for (const std::string &text : texts)
	{
		EXPECT_EQ(otherTexts.find("\n" + text + " = "), std::string::npos) << text;
	}
	std::vector<std::string> sounds = namesOf(ReadResource("filter/game-Kestel/sndinfo.people"), "\t");
	EXPECT_GT(sounds.size(), 30u);
	for (const std::string &sound : sounds)
	{
		EXPECT_EQ(otherSounds.find("\n" + sound + "\t"), std::string::npos) << sound;
	}
}

//==========================================================================
//
// Behaviour
//
//==========================================================================

namespace
{

const char PeopleTestDefinitions[] =
	"actor Dummy { +SOLID +SHOOTABLE +NOBLOOD health 100000 radius 20 height 56 mass 100 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	// A peasant that always feels the pain, so its answer to a blow can be seen on every run.
	"actor SurePeasant : Peasant1 { PainChance 256 }\n"
	"actor SpectralDummy : Dummy { +SPECTRAL }\n";

class KestelPeople : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		// The second room is a shop's doorway: tag 999, which a hurt merchant shuts.
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ PeopleTestDefinitions }, RoomGrid(2, 1, 1024, [](int sector)
		{
			MapSector s;
			if (sector == 1) s.tag = 999;
			return s;
		})));
		level.time = level.maptime = 0;
	}
	static int Count(const char *cls)
	{
		int n = 0;
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			if (mo->GetClass() == Class(cls)) ++n;
		}
		return n;
	}
	static void Tics(int n)
	{
		for (int i = 0; i < n; ++i)
		{
			DThinker::RunThinkers();
			++level.time;
			++level.maptime;
		}
	}
	// The first state of the death every human shares for a kind of damage.
	static FState *HumanDeath(FName type)
	{
		FName names[] = { NAME_Death, type };
		return Info("KestelHumanoid")->FindState(2, names, true);
	}
	static bool InSequence(AActor *mo, FState *first, int length)
	{
		return mo->state >= first && mo->state < first + length;
	}
};

}

// Struck, a peasant turns on whoever struck it, faces him and swings back once.
TEST_F(KestelPeople, HurtPeasantTurnsOnItsAttacker)
{
	AActor *peasant = Make("SurePeasant", 300, 300);
	AActor *attacker = Make("Dummy", 340, 340);
	peasant->angle = ANGLE_180;
	P_DamageMobj(peasant, attacker, attacker, 5, NAME_None);
	// However hard the game's kickback pushed it, it stays within reach of a swing.
	peasant->velx = peasant->vely = 0;
	EXPECT_EQ(peasant->health, 26);
	EXPECT_EQ(peasant->target, attacker);
	EXPECT_TRUE(InSequence(peasant, peasant->FindState(NAME_Pain), 2));
	Tics(7);
	FState *melee = peasant->FindState(NAME_Melee);
	ASSERT_TRUE(InSequence(peasant, melee, 3));
	EXPECT_NEAR(double(peasant->angle), double(ANGLE_45), double(1 << 20));
	// The swing lands: 2 x (1..5) + 2 points.
	Tics(10);
	EXPECT_EQ(peasant->state, melee + 1);
	int lost = 100000 - attacker->health;
	EXPECT_GE(lost, 4);
	EXPECT_LE(lost, 12);
	EXPECT_EQ(lost % 2, 0);
}

// Badly hurt, a peasant kneels and bleeds: it no longer fights, and its wound kills it in time.
TEST_F(KestelPeople, BadlyHurtPeasantKneelsAndBleedsToDeath)
{
	AActor *peasant = Make("Peasant2", 300, 300);
	AActor *attacker = Make("Dummy", 340, 300);
	P_DamageMobj(peasant, attacker, attacker, 26, NAME_None);
	ASSERT_EQ(peasant->health, 5);
	FState *wound = peasant->FindState(NAME_Wound);
	ASSERT_NE(wound, nullptr);
	EXPECT_EQ(peasant->state, wound);
	int tics = 0;
	while (peasant->health > 0 && tics < 20000)
	{
		EXPECT_TRUE(InSequence(peasant, wound, 3)) << tics;
		Tics(1);
		++tics;
	}
	EXPECT_LE(peasant->health, 0);
	EXPECT_TRUE(InSequence(peasant, peasant->FindState(NAME_Death), 10));
	EXPECT_EQ(attacker->health, 100000);
}

// Killed by fire, a human burns: it runs dropping flames that hurt around it, falls, and ends
// as a heap of ash; a disruptor leaves a smear; a blast far past its health gibs it.
TEST_F(KestelPeople, BurningDisintegratingAndGibbedDeaths)
{
	AActor *burning = Make("Peasant3", 200, 200);
	AActor *src = Make("Dummy", 800, 800);
	P_DamageMobj(burning, src, src, 100, NAME_Fire);
	FState *burn = burning->FindState(NAME_Death, NAME_Fire, true);
	ASSERT_NE(burn, nullptr);
	EXPECT_EQ(burning->state, burn);
	EXPECT_EQ(burning->sprite, burn->Sprite);
	Tics(4);
	EXPECT_GE(Count("FireDroplet"), 1);
	Tics(200);
	EXPECT_EQ(burning->tics, -1);
	EXPECT_EQ(burning->frame, 'V' - 'A');
	EXPECT_FALSE(burning->flags & MF_SOLID);

	AActor *smeared = Make("AcolyteTan", 600, 200);
	P_DamageMobj(smeared, src, src, 1000, NAME_Disintegrate);
	EXPECT_EQ(smeared->state, HumanDeath(NAME_Disintegrate));

	AActor *gibbed = Make("Peasant4", 200, 600);
	P_DamageMobj(gibbed, src, src, 1000, NAME_None);
	FState *xdeath = gibbed->FindState(NAME_Death, NAME_Extreme, true);
	ASSERT_NE(xdeath, nullptr);
	EXPECT_EQ(gibbed->state, xdeath);
	Tics(30);
	EXPECT_GE(Count("Meat"), 2);
}

// A rebel leaves his clip where he falls; the Bishop his missiles, twenty of them.
TEST_F(KestelPeople, KilledMonstersDropTheirItems)
{
	AActor *src = Make("Dummy", 900, 900);
	AActor *rebel = Make("Rebel1", 200, 200);
	AActor *bishop = Make("KestelBishop", 600, 600);
	P_DamageMobj(rebel, src, src, 60, NAME_None);
	P_DamageMobj(bishop, src, src, 500, NAME_None);
	EXPECT_EQ(Count("ClipOfBullets"), 0);
	Tics(120);
	EXPECT_EQ(Count("ClipOfBullets"), 1);
	ASSERT_EQ(Count("CrateOfMissiles"), 1);
	TThinkerIterator<AInventory> it;
	AInventory *item;
	while ((item = it.Next()) != nullptr)
	{
		if (item->GetClass() == Class("CrateOfMissiles"))
		{
			EXPECT_EQ(item->Amount, 20);
		}
	}
	// The Bishop's death lets out the second spectre.
	EXPECT_EQ(Count("AlienSpectre2"), 1);
}

// The player's body killed by fire burns: the screen shows the burning hands, the player stays
// able to look about until the flames die down, then his hands sink away.
TEST_F(KestelPeople, BurningPlayer)
{
	AActor *body = PutPlayerBody(0, "KestelPlayer", 300, 300);
	ASSERT_NE(body, nullptr);
	player_t *player = body->player;
	ASSERT_NE(player, nullptr);
	AActor *src = Make("Dummy", 800, 800);
	P_DamageMobj(body, src, src, 200, NAME_Fire);
	EXPECT_EQ(body->state, body->FindState(NAME_Death, NAME_Fire, true));
	EXPECT_EQ(player->psprites[PSPR_WEAPON].state, body->FindState("FireHands"));
	EXPECT_EQ(player->playerState, PST_LIVE);
	EXPECT_EQ(player->extraLight, 3);
	Tics(60);
	EXPECT_EQ(player->playerState, PST_DEAD);
}

// The zombie spring lets one out every 175 tics; the second Macil, killed, lets out the fourth
// spectre (he is hurt only by spectral weapons) while the first cannot be hurt at all.
TEST_F(KestelPeople, ZombieSpringAndTheLeadersSpectre)
{
	Make("ZombieSpawner", 200, 200);
	Tics(174);
	EXPECT_EQ(Count("Zombie"), 0);
	Tics(1);
	EXPECT_EQ(Count("Zombie"), 1);

	AActor *src = Make("Dummy", 900, 900);
	AActor *leader = Make("Macil1", 600, 300);
	P_DamageMobj(leader, src, src, 1000, NAME_None);
	EXPECT_EQ(leader->health, 95);
	// The second is a spectre's vessel: only spectral weapons (the Sigil's) reach him.
	AActor *spectre = Make("Macil2", 600, 700);
	P_DamageMobj(spectre, src, src, 1000, NAME_None);
	EXPECT_EQ(spectre->health, 95);
	AActor *sigilShot = Make("SpectralDummy", 900, 100);
	sigilShot->FriendPlayer = 1;	// fired by the first player
	P_DamageMobj(spectre, sigilShot, src, 1000, NAME_None);
	EXPECT_LE(spectre->health, 0);
	Tics(80);
	EXPECT_EQ(Count("AlienSpectre4"), 1);
	EXPECT_EQ(Count("BoxOfBullets"), 1);
}

// Left alone, a peasant stands, shifts from foot to foot and now and then wanders off.
TEST_F(KestelPeople, IdlePeasantStandsShiftsAndWanders)
{
	AActor *peasant = Make("Peasant1", 500, 500);
	FState *spawn = peasant->FindState(NAME_Spawn);
	FState *see = peasant->FindState(NAME_See);
	ASSERT_EQ(see, spawn + 3);
	bool shifted = false, wandered = false;
	for (int i = 0; i < 2000 && !(shifted && wandered); ++i)
	{
		Tics(1);
		shifted |= peasant->state == spawn + 1 || peasant->state == spawn + 2;
		wandered |= peasant->state >= see && peasant->state < see + 8;
		ASSERT_EQ(peasant->target, nullptr);
	}
	EXPECT_TRUE(shifted);
	EXPECT_TRUE(wandered);
}

// Shot, a merchant is not hurt: he flinches, calls the guards and shuts his shop's doors.
TEST_F(KestelPeople, ShotMerchantShutsHisShop)
{
	AActor *smith = Make("WeaponSmith", 500, 500);
	AActor *src = Make("Dummy", 700, 500);
	P_DamageMobj(smith, src, src, 50, NAME_None);
	EXPECT_EQ(smith->health, 10000000);
	FState *pain = smith->FindState(NAME_Pain);
	ASSERT_EQ(smith->state, pain);
	sector_t *door = &sectors[1];
	EXPECT_EQ(door->ceilingdata, nullptr);
	Tics(9);
	EXPECT_NE(door->ceilingdata, nullptr);
	Tics(10);
	EXPECT_LT(door->ceilingplane.ZatPoint(1536 * FRACUNIT, 512 * FRACUNIT), 128 * FRACUNIT);
	Tics(30);
	EXPECT_TRUE(smith->state >= smith->FindState(NAME_Spawn) && smith->state < pain);
}

// The last blue acolyte moves the story on (quest item 7) whether it is shot, burnt or
// disintegrated; burnt and disintegrated acolytes still burn and smear.
TEST_F(KestelPeople, LastBlueAcolyteCountsHoweverItDies)
{
	AActor *body = PutPlayerBody(0, "KestelPlayer", 100, 100);
	ASSERT_NE(body, nullptr);
	bool wasInGame = playeringame[0];
	playeringame[0] = true;
	AActor *src = Make("Dummy", 900, 900);
	for (FName type : { FName(NAME_None), FName(NAME_Fire), FName(NAME_Disintegrate) })
	{
		SCOPED_TRACE(type.GetChars());
		body->ClearInventory();
		AActor *first = Make("AcolyteBlue", 300, 300);
		AActor *last = Make("AcolyteBlue", 600, 300);
		P_DamageMobj(first, src, src, 1000, type);
		Tics(60);
		EXPECT_EQ(body->FindInventory(QuestItemClasses[6]), nullptr);
		P_DamageMobj(last, src, src, 1000, type);
		if (type != NAME_None)
		{
			EXPECT_EQ(last->sprite, HumanDeath(type)->Sprite);
		}
		Tics(60);
		EXPECT_NE(body->FindInventory(QuestItemClasses[6]), nullptr);
		first->Destroy();
		last->Destroy();
	}
	playeringame[0] = wasInGame;
}
