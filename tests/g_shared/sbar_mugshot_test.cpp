// The status bar's face: the health level that picks the picture, frame timings, the direction of
// the damage, ouch and pain, the grin after a new weapon, rampage, god mode and death, over a
// scripted sequence of what happens to the player.

#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/sbarscript.h"

#include "a_pickups.h"
#include "c_cvars.h"
#include "d_player.h"
#include "g_game.h"
#include "m_random.h"
#include "thingdef.h"

EXTERN_CVAR(Bool, st_oldouch);

using namespace testsupport;

namespace
{

const char *const FaceScript =
	"mugshot \"normal\", health { N0 -1; }\n"
	"mugshot \"pain\", health, directional { {R0, F0, L0} 10; }\n"
	"mugshot \"ouch\", health { O0 10; }\n"
	"mugshot \"grin\", health { G0 10; }\n"
	"mugshot \"rampage\", health { K0 -1; }\n"
	"mugshot \"god\" { D0 -1; }\n"
	"mugshot \"death\" { X0 -1; }\n"
	"mugshot \"timed\" { A0 5; B0 -1; }\n"
	"statusbar normal { drawmugshot \"TF\", 5, 0, 0; }\n";

class Face : public SBarRoomTest
{
protected:
	void SetUp() override
	{
		SBarRoomTest::SetUp();
		// One picture per graphic and health level, named as the face asks for them.
		for (const char *g : { "N", "R", "F", "L", "O", "G", "K", "D", "X", "A", "B" })
		{
			for (int level = 0; level < 5; ++level)
			{
				std::string name = std::string("TF") + g + char('0' + level);
				if (!TexMan.CheckForTexture(name.c_str(), TEXUSE_Any).isValid())
					TexMan.AddTexture(new TestTexture({ { 1 } }, name.c_str()));
			}
		}
		body->MugShotMaxHealth = 100;
		savedOuch = st_oldouch;
		M_Random.Init(0);
		std::string error;
		script = ParseSBar(FaceScript, &error);
		ASSERT_NE(script, nullptr) << error;
		bar = std::make_unique<ScopedSBar>(script.get(), player);
	}
	void TearDown() override
	{
		st_oldouch = savedOuch;
		SBarRoomTest::TearDown();
	}
	// The name of the picture the face shows now (asked as drawing asks), "" for none.
	std::string Shown(int flags = 0)
	{
		FTexture *t = script->mugShot.GetFace(player, "TF", 5, flags);
		return t != nullptr ? t->Name.GetChars() : "";
	}
	// A game tic of the face: the player's health is the body's, then the bar's tic.
	void FaceTic()
	{
		player->health = body->health;
		bar->Get()->Tick();
	}
	bool savedOuch;
};

TEST_F(Face, TheHealthLevelPicksThePicture)
{
	struct { int health; const char *name; } cases[] = {
		{ 100, "TFN0" }, { 80, "TFN0" }, { 79, "TFN1" }, { 20, "TFN3" }, { 19, "TFN4" }, { 0, "TFX0" },
		{ -50, "TFX0" }, { 150, "TFN0" },
	};
	for (auto c : cases)
	{
		script->mugShot.Reset();
		body->health = player->health = c.health;
		EXPECT_EQ(Shown(), c.name) << c.health;
	}
}

// A morphed player shows the face its new body's class names; back in its own body, the face of
// its skin (none here, so the script's default) again.
TEST_F(Face, AMorphedPlayerShowsTheFaceOfItsNewBody)
{
	if (!TexMan.CheckForTexture("MRFN0", TEXUSE_Any).isValid())
		TexMan.AddTexture(new TestTexture({ { 1 } }, "MRFN0"));
	PClass *cls = const_cast<PClass *>(body->GetClass());
	cls->Meta.SetMetaString(APMETA_Face, "MRF");
	player->morphTimer = 100;
	EXPECT_EQ(Shown(), "MRFN0");
	player->morphTimer = 0;
	EXPECT_EQ(Shown(), "TFN0");
	cls->Meta.SetMetaString(APMETA_Face, "None");
	player->morphTimer = 100;
	EXPECT_EQ(Shown(), "TFN0") << "a body without a face of its own keeps the default";
	player->morphTimer = 0;
}

TEST_F(Face, FramesLastTheirDurationPlusOneTic)
{
	ASSERT_TRUE(script->mugShot.SetState("timed"));
	int tics = 0;
	while (script->mugShot.CurrentState->Position == 0 && tics < 100)
	{
		script->mugShot.CurrentState->Tick();
		++tics;
	}
	EXPECT_EQ(tics, 6);
	for (int i = 0; i < 100; ++i) script->mugShot.CurrentState->Tick();
	EXPECT_EQ(script->mugShot.CurrentState->Position, 1u);
	EXPECT_FALSE(script->mugShot.CurrentState->bFinished);
}

TEST_F(Face, DamageFromAheadAndFromTheSides)
{
	AActor *enemy = room->Place("TBox", 256, 128);	// east of the body, which faces east
	player->attacker = enemy;
	player->lastDamageType = NAME_None;
	body->health = player->health = 100;
	FaceTic();
	player->damageCount = 10;
	EXPECT_EQ(Shown(), "TFF0");
	// An attacker to the north (the body's left) turns the face left; to the south, right.
	script->mugShot.Reset();
	enemy->SetOrigin(128 << FRACBITS, 400 << FRACBITS, 0);
	EXPECT_EQ(Shown(), "TFL0");
	script->mugShot.Reset();
	enemy->SetOrigin(128 << FRACBITS, -100 << FRACBITS, 0);
	EXPECT_EQ(Shown(), "TFR0");
}

TEST_F(Face, OuchFollowsTheOuchRule)
{
	st_oldouch = false;
	body->health = 100;
	FaceTic();
	body->health = player->health = 70;
	player->damageCount = 30;
	EXPECT_EQ(Shown(), "TFO1");
	script->mugShot.Reset();
	body->health = 100;
	FaceTic();
	body->health = player->health = 85;
	EXPECT_EQ(Shown(), "TFF0");
	// The default rule looks at a rise of health instead.
	st_oldouch = true;
	script->mugShot.Reset();
	body->health = 40;
	FaceTic();
	body->health = player->health = 70;
	EXPECT_EQ(Shown(), "TFO1");
}

TEST_F(Face, StatesFallBackToTheirFirstName)
{
	EXPECT_TRUE(script->mugShot.SetState("pain.Fire"));
	EXPECT_EQ(script->mugShot.CurrentState, FindMugShotState("pain"));
	EXPECT_FALSE(script->mugShot.SetState("nothing.Fire"));
	EXPECT_FALSE(script->mugShot.SetState("nothing"));
	EXPECT_TRUE(bar->Get()->SetMugShotState("god"));
	EXPECT_EQ(script->mugShot.CurrentState, FindMugShotState("god"));
}

// Each step of the sequence: what happens, then the picture the face shows after the tics.
TEST_F(Face, ASequenceOfEventsShowsTheFacesInTurn)
{
	body->health = 100;
	FaceTic();
	std::vector<std::string> seen;
	// Standing: the normal face.
	seen.push_back(Shown());
	// A new weapon with the pickup flash: a grin, until the flash is over.
	player->bonusCount = 6;
	bar->Get()->ReceivedWeapon(nullptr);
	seen.push_back(Shown());
	player->bonusCount = 0;
	for (int i = 0; i < 12; ++i) FaceTic();
	seen.push_back(Shown());
	// Hit from ahead down to 50: pain at level 2 while the damage lasts, then normal again.
	body->health = player->health = 50;
	player->damageCount = 5;
	seen.push_back(Shown());
	player->damageCount = 0;
	for (int i = 0; i < 12; ++i) FaceTic();
	seen.push_back(Shown());
	// Holding fire with a weapon for two seconds: rampage; letting go ends it.
	Ready("TGun");
	player->cmd.ucmd.buttons = BT_ATTACK;
	for (int i = 0; i < 70; ++i) FaceTic();
	seen.push_back(Shown());
	player->cmd.ucmd.buttons = 0;
	FaceTic();
	script->mugShot.bNormal = true;
	seen.push_back(Shown());
	// God mode, then death.
	player->cheatFlags |= CF_GODMODE;
	seen.push_back(Shown());
	player->cheatFlags &= ~CF_GODMODE;
	body->health = player->health = 0;
	seen.push_back(Shown());
	std::vector<std::string> want = { "TFN0", "TFG0", "TFN0", "TFF2", "TFN2", "TFK2", "TFN2", "TFD0", "TFX0" };
	EXPECT_EQ(seen, want);
}

TEST_F(Face, ANewWeaponOfTheConsolePlayerMakesTheFaceGrin)
{
	StatusBar = bar->Get();
	// The bar shows the body the console player looks out of.
	player->camera = body;
	EXPECT_FALSE(script->mugShot.bEvilGrin);
	Give("TGun");
	EXPECT_TRUE(script->mugShot.bEvilGrin);
	StatusBar = nullptr;
}

TEST_F(Face, DisablingFlagsKeepTheNormalFace)
{
	body->health = 100;
	FaceTic();
	player->bonusCount = 6;
	script->mugShot.Grin();
	EXPECT_EQ(Shown(FMugShot::DISABLEGRIN), "TFN0");
	// The grin waits while the flag forbids it; without the flash it is dropped.
	player->bonusCount = 0;
	EXPECT_EQ(Shown(), "TFN0");
	player->damageCount = 5;
	EXPECT_EQ(Shown(FMugShot::DISABLEPAIN), "TFN0");
}

}
