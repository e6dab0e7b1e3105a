// The scripted marine: each variant knows its weapon from its states, the refire time holds its
// fire (and the super shotgun's reload plays out on the marine's own clock), level scripts change
// its weapon and sprite, it freezes and thaws, it survives a savegame, and a fight with a fixed
// seed always ends the same.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/archivefile.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/soundlevel.h"

#include "a_scriptedmarine.h"
#include "actor.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "dthinker.h"
#include "farchive.h"
#include "g_game.h"
#include "g_level.h"
#include "m_compress.h"
#include "m_random.h"
#include "r_main.h"
#include "sprites.h"
#include "tables.h"
#include "textures.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

// A marine with no attack of a weapon the class lacks, and a class to borrow a sprite from.
const char *const Extra =
	"actor UnarmedMarine : ScriptedMarine { states {\n Melee:\n  stop\n Missile:\n  stop\n }\n}\n"
	"actor SpriteSource { Scale 0.5 states {\n Spawn:\n  ZOMB A -1\n  stop\n }\n}\n"
	// The refire actions, each in a state followed by the way out of its loop.
	"actor RefireMarine : ScriptedMarine { states {\n"
	" RefireMelee:\n  PLAY A 5 A_M_Refire(1)\n  PLAY B 5\n  stop\n"
	" RefireAny:\n  PLAY A 5 A_M_Refire(0)\n  PLAY B 5\n  stop\n"
	" SawRefire:\n  PLAY A 5 A_M_SawRefire\n  PLAY B 5\n  stop\n }\n}\n"
	// A refire in the last state of its class.
	"actor LastRefireMarine : ScriptedMarine { states {\n Last:\n  PLAY A 5 A_M_SawRefire\n  stop\n }\n}\n";

AScriptedMarine *AsMarine(AActor *a)
{
	return a != nullptr && a->IsKindOf(RUNTIME_CLASS(AScriptedMarine)) ? static_cast<AScriptedMarine *>(a) : nullptr;
}

class ScriptedMarine : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Damage to players is scaled by the skill; one plain skill is enough here.
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ Extra });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		R_InitTables();
		rngseed = 77;
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 1024));
		ASSERT_TRUE(room->ok);
		level.time = level.maptime = 0;
		gamestate = GS_LEVEL;
	}
	void TearDown() override
	{
		AllSkills.Clear();
		players[0] = player_t();
		playeringame[0] = false;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	static AActor *SpawnAt(const char *cls, double x, double y)
	{
		return AActor::StaticSpawn(Class(cls), Units(x), Units(y), SPAWNZ_FLOOR, NO_REPLACE);
	}
	// A player standing at (x, y) for the marine to find and shoot.
	APlayerPawn *Player(double x, double y)
	{
		players[0] = player_t();
		playeringame[0] = true;
		player_t *p = &players[0];
		APlayerPawn *body = static_cast<APlayerPawn *>(SpawnAt("TolmPlayer", x, y));
		body->player = p;
		p->mo = body;
		p->health = body->health;
		p->playerState = PST_LIVE;
		p->nextWeapon = WP_NOCHANGE;
		return body;
	}
	// A tic of every actor but the player's body (whose think needs the whole game), then the clocks.
	void Tic()
	{
		std::vector<AActor *> all;
		TThinkerIterator<AActor> it;
		AActor *a;
		while ((a = it.Next()) != nullptr)
		{
			if (a->player == nullptr) all.push_back(a);
		}
		for (AActor *o : all)
		{
			if (!(o->ObjectFlags & OF_EuthanizeMe)) o->Tick();
		}
		++level.time;
		++level.maptime;
	}
	std::unique_ptr<PlayLevel> room;
};

// Each variant's weapon, as the marine recognises it when it spawns.
TEST_F(ScriptedMarine, EachVariantKnowsItsWeapon)
{
	struct Case { const char *cls; int kind; };
	const Case cases[] = {
		{ "ScriptedMarine", AScriptedMarine::WEAPON_Dummy },
		{ "MarineFist", AScriptedMarine::WEAPON_Fist },
		{ "MarineBerserk", AScriptedMarine::WEAPON_BerserkFist },
		{ "MarineChainsaw", AScriptedMarine::WEAPON_Chainsaw },
		{ "MarinePistol", AScriptedMarine::WEAPON_Pistol },
		{ "MarineShotgun", AScriptedMarine::WEAPON_Shotgun },
		{ "MarineSSG", AScriptedMarine::WEAPON_SuperShotgun },
		{ "MarineChaingun", AScriptedMarine::WEAPON_Chaingun },
		{ "MarineRocket", AScriptedMarine::WEAPON_RocketLauncher },
		{ "MarinePlasma", AScriptedMarine::WEAPON_PlasmaRifle },
		{ "MarineRailgun", AScriptedMarine::WEAPON_Railgun },
		{ "MarineBFG", AScriptedMarine::WEAPON_BFG },
	};
	for (const Case &c : cases)
	{
		AScriptedMarine *m = AsMarine(SpawnAt(c.cls, 300, 300));
		ASSERT_NE(m, nullptr) << c.cls;
		EXPECT_EQ(m->WeaponKind, c.kind) << c.cls;
		m->Destroy();
	}
}

// Shotgun and railgun shots set a refire time; until it passes the marine holds its fire (it is
// marked as having just attacked every tic), and an attack check goes to SkipAttack. The super
// shotgun's time is its reload: free again 47 tics after the shot.
TEST_F(ScriptedMarine, RefireTimeHoldsTheFire)
{
	struct Case { const char *cls; const char *action; int freeAfter; };
	const Case cases[] = {
		{ "MarineShotgun", "A_M_FireShotgun", 27 },
		{ "MarineSSG", "A_M_FireShotgun2", 47 },
		{ "MarineRailgun", "A_M_FireRailgun", 50 },
		{ "MarinePlasma", "A_M_FirePlasma", 20 },
		{ "MarineBFG", "A_M_FireBFG", 30 },
	};
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		APlayerPawn *body = Player(700, 512);
		AScriptedMarine *m = AsMarine(SpawnAt(c.cls, 300, 512));
		ASSERT_NE(m, nullptr);
		m->target = body;
		// Into the map, so that the shot's time is not the 0 that means free.
		level.maptime = level.time = 5;
		AFuncDesc *fire = FindFunction(c.action);
		ASSERT_NE(fire, nullptr) << c.action;
		fire->Function(m, m, m->state, -1, nullptr);
		EXPECT_NE(m->special1, 0) << c.cls;
		// The shot was that tic's think; the clocks move on.
		++level.maptime;
		++level.time;
		int tics = 0;
		while (m->special1 != 0 && tics < 200)
		{
			m->flags &= ~MF_JUSTATTACKED;
			Tic();
			++tics;
			if (m->special1 != 0 && c.freeAfter != 47)
			{
				EXPECT_TRUE(m->flags & MF_JUSTATTACKED) << c.cls << " tic " << tics;
			}
		}
		EXPECT_EQ(tics, c.freeAfter) << c.cls;
	}
}

// While the refire time runs an attack check skips the attack and the big gun refuses to charge.
TEST_F(ScriptedMarine, BusyMarineSkipsAndRefusesTheCharge)
{
	APlayerPawn *body = Player(700, 512);
	AScriptedMarine *m = AsMarine(SpawnAt("MarineBFG", 300, 512));
	m->target = body;
	m->special1 = level.maptime + 10;
	FindFunction("A_M_CheckAttack")->Function(m, m, m->state, -1, nullptr);
	EXPECT_EQ(m->state, m->FindState("SkipAttack"));
	m->SetState(m->SpawnState);
	FindFunction("A_M_BFGsound")->Function(m, m, m->state, -1, nullptr);
	EXPECT_EQ(m->state, m->SeeState);

	m->special1 = 0;
	m->SetState(m->SpawnState);
	FindFunction("A_M_BFGsound")->Function(m, m, m->state, -1, nullptr);
	EXPECT_EQ(m->PainChance, 0) << "nothing interrupts the charge";
	FindFunction("A_M_FireBFG")->Function(m, m, m->state, -1, nullptr);
	EXPECT_EQ(m->PainChance, 160);
	EXPECT_EQ(m->special1, level.maptime + 30);
}

// Level scripts change the weapon (the states and the decal, not the recognised kind) and the sprite.
TEST_F(ScriptedMarine, SetWeaponAndSetSprite)
{
	AScriptedMarine *m = AsMarine(SpawnAt("MarineFist", 300, 300));
	ASSERT_NE(m, nullptr);
	m->SetWeapon(AScriptedMarine::WEAPON_Pistol);
	EXPECT_EQ(m->MissileState, m->FindState(NAME_Missile, NAME_Pistol, true));
	EXPECT_EQ(m->MeleeState, nullptr);
	EXPECT_EQ(m->WeaponKind, AScriptedMarine::WEAPON_Fist) << "the kind stays the recognised one";
	for (int kind : { -3, 0, 99 })
	{
		m->SetWeapon(kind);
		EXPECT_EQ(m->MeleeState, nullptr) << kind;
		EXPECT_EQ(m->MissileState, nullptr) << kind;
	}

	AScriptedMarine *plain = AsMarine(SpawnAt("ScriptedMarine", 400, 300));
	int own = plain->sprite;
	plain->SetSprite(Class("SpriteSource"));
	EXPECT_EQ(plain->OverrideSprite, GetDefaultByType(Class("SpriteSource"))->SpawnState->Sprite);
	EXPECT_EQ(plain->scaleX, FRACUNIT / 2);
	Tic();
	EXPECT_EQ(plain->sprite, plain->OverrideSprite) << "frames of the base sprite show the override";
	plain->SetSprite(nullptr);
	EXPECT_EQ(plain->sprite, own);
	EXPECT_EQ(plain->scaleX, GetDefaultByType(Class("ScriptedMarine"))->scaleX);
}

// A script's SetSprite without a class gives every marine the base sprite and scale back, also a
// variant whose own states are only jumps into its parent's, and the tick keeps drawing it.
TEST_F(ScriptedMarine, SetSpriteWithoutClassRestoresTheBaseSprite)
{
	const int base = GetDefaultByType(Class("ScriptedMarine"))->SpawnState->Sprite;
	for (const char *cls : { "ScriptedMarine", "MarineFist", "MarineBerserk", "MarinePistol", "MarineBFG" })
	{
		AScriptedMarine *m = AsMarine(SpawnAt(cls, 300, 300));
		ASSERT_NE(m, nullptr) << cls;
		m->SetSprite(Class("SpriteSource"));
		ASSERT_NE(m->sprite, base) << cls;
		m->SetSprite(nullptr);
		EXPECT_EQ(m->sprite, base) << cls;
		EXPECT_EQ(m->OverrideSprite, base) << cls;
		EXPECT_EQ(m->scaleX, GetDefaultByType(Class(cls))->scaleX) << cls;
		Tic();
		EXPECT_EQ(m->sprite, base) << cls;
		m->Destroy();
	}
}

// A deactivated marine holds its frame; activated, it goes on after one tic.
TEST_F(ScriptedMarine, DeactivateFreezesActivateResumes)
{
	AScriptedMarine *m = AsMarine(SpawnAt("MarinePistol", 300, 300));
	m->Deactivate(nullptr);
	EXPECT_TRUE(m->flags2 & MF2_DORMANT);
	FState *held = m->state;
	for (int i = 0; i < 20; ++i) Tic();
	EXPECT_EQ(m->state, held);
	m->Activate(nullptr);
	EXPECT_FALSE(m->flags2 & MF2_DORMANT);
	EXPECT_EQ(m->tics, 1);
	Tic();
	EXPECT_NE(m->state, held);
}

// The override sprite and the weapon kind come back from a savegame.
TEST_F(ScriptedMarine, SavegameKeepsWeaponAndSprite)
{
	AScriptedMarine *m = AsMarine(SpawnAt("MarineChainsaw", 300, 300));
	m->SetSprite(Class("SpriteSource"));
	// The player colours are not set up here; every sprite counts as a standard one.
	m->Translation = 0;
	int savedStd = NumStdSprites;
	NumStdSprites = int(sprites.Size());
	struct StdBack { int v; ~StdBack() { NumStdSprites = v; } } stdBack{ savedStd };
	TexMan.Init();
	struct TexturesGone { ~TexturesGone() { TexMan.DeleteAll(); } } texturesGone;
	Bytes saved = Store([&](FArchive &arc) { m->Serialize(arc); });
	AScriptedMarine *loaded = AsMarine(SpawnAt("ScriptedMarine", 500, 300));
	loaded->UnlinkFromWorld();
	EXPECT_EQ(LoadError(saved, [&](FArchive &arc) { loaded->Serialize(arc); }), "no error");
	EXPECT_EQ(loaded->WeaponKind, AScriptedMarine::WEAPON_Chainsaw);
	EXPECT_EQ(loaded->OverrideSprite, m->OverrideSprite);
}

// A pistol marine finds the player, walks, and shoots him; with the same seed the fight runs the
// same way twice.
TEST_F(ScriptedMarine, FightWithAFixedSeedRepeats)
{
	struct Outcome { int playerHealth; fixed_t x, y; angle_t angle; int shots; };
	auto run = [&]() {
		TearDown();
		SetUp();
		APlayerPawn *body = Player(700, 512);
		AScriptedMarine *m = AsMarine(SpawnAt("MarinePistol", 300, 512));
		m->angle = 0;
		int shots = 0;
		int last = body->health;
		for (int i = 0; i < 35 * 8; ++i)
		{
			Tic();
			if (body->health != last)
			{
				++shots;
				last = body->health;
			}
		}
		return Outcome{ body->health, m->x, m->y, m->angle, shots };
	};
	Outcome a = run();
	Outcome b = run();
	EXPECT_LT(a.playerHealth, 100) << "the marine hit the player";
	EXPECT_GT(a.shots, 0);
	EXPECT_EQ(a.playerHealth, b.playerHealth);
	EXPECT_EQ(a.x, b.x);
	EXPECT_EQ(a.y, b.y);
	EXPECT_EQ(a.angle, b.angle);
	EXPECT_EQ(a.shots, b.shots);
}

}

namespace
{

// Each row: the refire state, whether the marine has a missile attack, where the target stands
// (0: no target but a player within reach, -1: dead within reach), and whether the marine goes on to the state after the
// refire (the way out of its firing loop).
struct RefireCase { const char *label; bool missile; double targetX; bool leaves; };
const RefireCase RefireCases[] = {
	{ "RefireMelee", false, 340, false },		// in reach and in sight: keep punching
	{ "RefireMelee", true, 700, true },		// out of reach, and the missile is ignored
	{ "RefireMelee", false, -1, true },		// the target died, no missile attack
	{ "RefireAny", true, 700, false },			// a gun reaches
	{ "RefireAny", false, 700, true },			// out of reach and nothing to shoot with
	{ "RefireAny", true, 0, false },			// no target: a new one is found in range
	{ "RefireAny", false, 0, true },			// no target and no missile attack
	{ "SawRefire", false, 340, false },
	{ "SawRefire", false, 700, true },
	{ "SawRefire", false, -1, true },
};

}

TEST_F(ScriptedMarine, RefireKeepsFiringOrLeavesTheLoop)
{
	for (const RefireCase &c : RefireCases)
	{
		TearDown();
		SetUp();
		APlayerPawn *body = Player(c.targetX > 0 ? c.targetX : 340, 512);
		AScriptedMarine *m = AsMarine(SpawnAt("RefireMarine", 300, 512));
		ASSERT_NE(m, nullptr);
		m->angle = 0;
		// Ready to fire: a monster that just woke holds its missile a while.
		m->reactiontime = 0;
		m->MissileState = c.missile ? m->FindState(NAME_Missile, NAME_Pistol, true) : nullptr;
		m->target = c.targetX == 0 ? nullptr : static_cast<AActor *>(body);
		if (c.targetX < 0) body->health = 0;
		FState *refire = m->FindState(c.label);
		ASSERT_NE(refire, nullptr) << c.label;
		m->SetState(refire);
		EXPECT_EQ(m->state == refire + 1, c.leaves) << c.label << " missile " << c.missile << " target at " << c.targetX;
		if (!c.leaves) EXPECT_EQ(m->state, refire) << c.label;
	}
}

// A refire that ends the loop from the last state of its class goes back to the chase instead of
// past the class's states.
TEST_F(ScriptedMarine, RefireInTheLastStateGoesBackToTheChase)
{
	AScriptedMarine *m = AsMarine(SpawnAt("LastRefireMarine", 300, 512));
	ASSERT_NE(m, nullptr);
	FState *last = m->FindState("Last");
	ASSERT_NE(last, nullptr);
	ASSERT_FALSE(m->GetClass()->ActorInfo->OwnsState(last + 1));
	m->target = nullptr;
	m->SetState(last);
	// The chase (which, with no target, goes back to idling) took over, among the marine's states.
	ASSERT_NE(m->state, nullptr);
	EXPECT_NE(m->state, last + 1);
	EXPECT_EQ(FState::StaticFindStateOwner(m->state), Class("ScriptedMarine"));
}

// The first game's weapon and marine streams exist under their names, which savegames record.
// The super shotgun marine reloads on its own clock: the open, load and close sounds 14, 28 and 41
// tics after the shot, and it may attack again 47 tics after it.
TEST(ScriptedMarineReload, SoundsFollowTheShotAndTheMarineIsFreedAfter47Tics)
{
	FRandom::StaticClearRandom();
	SoundLevel snd(ResourcesPath(), { "DSF", "DSO", "DSL", "DSC" },
		"weapons/sshotf dsf\nweapons/sshoto dso\nweapons/sshotl dsl\nweapons/sshotc dsc\n");
	ASSERT_TRUE(snd.ok) << snd.error;
	// Spawned as the game spawns it, so that it recognises its weapon.
	AScriptedMarine *m = AsMarine(AActor::StaticSpawn(Class("MarineSSG"), Units(64), Units(64), SPAWNZ_FLOOR, NO_REPLACE));
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->WeaponKind, AScriptedMarine::WEAPON_SuperShotgun);
	AActor *target = snd.level->PlaceBody(1);
	snd.SetCamera(target);
	m->target = target;
	// Into the map, so that the shot's time is not the 0 that means free.
	level.maptime = 5;
	const int shot = level.maptime;
	FindFunction("A_M_FireShotgun2")->Function(m, m, m->state, -1, nullptr);
	ASSERT_EQ(m->special1, shot);

	std::vector<std::pair<int, std::string>> heard;
	size_t seen = 0;
	int freedAt = -1;
	for (int i = 0; i < 60 && freedAt < 0; i++)
	{
		int t = level.maptime - shot;
		snd.Tic();
		for (; seen < snd.out->calls.size(); seen++)
		{
			const RecordedCall &call = snd.out->calls[seen];
			if (call.op.compare(0, 10, "StartSound") == 0) heard.emplace_back(t, snd.Played(call));
		}
		if (m->special1 == 0) freedAt = t;
	}
	const std::vector<std::pair<int, std::string>> reload = { { 14, "DSO" }, { 28, "DSL" }, { 41, "DSC" } };
	std::vector<std::pair<int, std::string>> got;
	for (const auto &h : heard)
	{
		if (h.second != "DSF") got.push_back(h);
	}
	EXPECT_EQ(got, reload);
	EXPECT_EQ(freedAt, 47);
	m->Destroy();
}

TEST(TolmRandomStreams, EveryStreamIsKnownByName)
{
	// Read the list before anything could make a stream on demand.
	std::string list = std::string("\n") + FRandom::StaticSeedsText().GetChars();
	for (const char *name : { "Punch", "Saw", "FireSG2", "FirePlasma", "FireRail", "BFGSpray", "OldBFG",
		"SMarineRefire", "SMarinePunch", "SMarineGunshot", "SMarineSaw", "SMarineFireSSG" })
	{
		EXPECT_NE(list.find("\n" + std::string(name) + ": "), std::string::npos) << name;
	}
}
