// The heresiarch and its balls, with fixed streams: the balls' spawn and places on the orbit,
// the orbit's speed-up, stop and the three spells, the rapid fire, the shield's two halves and
// their count-down, the balls' end when the heresiarch dies, and the spell missiles' lifetimes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/archivefile.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_heresiarch.h"
#include "actor.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "farchive.h"
#include "sprites.h"
#include "tables.h"
#include "textures.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

const char TestDefinitions[] =
	"actor Dummy { +SOLID +SHOOTABLE +NOBLOOD health 100000 radius 20 height 56 mass 100 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor StillFX4 : SorcFX4 { speed 0 }\n"
	"actor StillFX1 : SorcFX1 { speed 0 }\n"
	"actor NotABall replaces SorcBall1 { states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n";

class Heresiarchs : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ TestDefinitions }, RoomGrid(2, 1, 1024)));
		level.time = level.maptime = 0;
	}
	static void Run(AActor *self, const char *action)
	{
		AFuncDesc *desc = FindFunction(action);
		ASSERT_NE(desc, nullptr) << action;
		desc->Function(self, self, self->state, 0, nullptr);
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
	static ASorcBall *Ball(int n)
	{
		const char *names[3] = { "SorcBall1", "SorcBall2", "SorcBall3" };
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			if (mo->GetClass() == Class(names[n])) return static_cast<ASorcBall *>(mo);
		}
		return nullptr;
	}
	// A heresiarch with its balls, facing east, its target a dummy far east.
	AHeresiarch *Spawned()
	{
		AHeresiarch *h = static_cast<AHeresiarch *>(Make("Heresiarch", 500, 512));
		h->target = Make("Dummy", 1500, 512);
		Run(h, "A_SorcSpinBalls");
		return h;
	}
	// One tic of the orbit: every ball's step, ball 1 first.
	static void Tic()
	{
		for (int n = 0; n < 3; n++)
		{
			ASorcBall *b = Ball(n);
			if (b != nullptr) Run(b, "A_SorcBallOrbit");
		}
	}
};

}

// The spin spawns the three balls a third of a turn apart around the heresiarch's head, skips
// the spawn frames for later and sets the orbit going at 7 degrees a tic.
TEST_F(Heresiarchs, BallsSpawnAndOrbit)
{
	AHeresiarch *h = Spawned();
	const angle_t offsets[3] = { 0, 0x55555555, 0xAAAAAAAA };
	for (int n = 0; n < 3; n++)
	{
		ASorcBall *b = Ball(n);
		ASSERT_NE(b, nullptr) << n;
		EXPECT_EQ(b->target, h);
		EXPECT_EQ(b->OrbitOffset, offsets[n]);
	}
	EXPECT_EQ(Ball(0)->special2, 18);
	EXPECT_EQ(h->args[3], SORC_NORMAL);
	EXPECT_EQ(h->args[4], 7);
	EXPECT_EQ(h->special1, int(ANGLE_1));
	EXPECT_EQ(h->SpawnState, Defaults("Heresiarch")->SpawnState + 2);

	// Only ball 1 advances the orbit; each ball stands 30 units out (40 - 2 * 5), on top.
	Tic();
	EXPECT_EQ(angle_t(h->special1), ANGLE_1 + 7 * ANGLE_1);
	for (int n = 0; n < 3; n++)
	{
		ASorcBall *b = Ball(n);
		double dx = double(b->x - h->x) / FRACUNIT, dy = double(b->y - h->y) / FRACUNIT;
		EXPECT_NEAR(sqrt(dx * dx + dy * dy), 30.0, 0.05) << n;	// the sine table's rounding
		EXPECT_EQ(b->z, h->z + h->height);
	}

	// A spawn state too short to skip into stays where it is.
	AActor *odd = Make("Heresiarch", 200, 200);
	FState *last = Defaults("Heresiarch")->SpawnState;
	while (FState::StaticFindStateOwner(last + 1) == RUNTIME_CLASS(AHeresiarch)) last++;
	odd->SpawnState = last;
	Run(odd, "A_SorcSpinBalls");
	EXPECT_EQ(odd->SpawnState, last);
}

// The balls are the heresiarch's own: a replacement defined for a ball does not take its place.
TEST_F(Heresiarchs, BallsIgnoreReplacements)
{
	Spawned();
	EXPECT_EQ(Count("NotABall"), 0);
	EXPECT_EQ(Count("SorcBall1"), 1);
}

// A stop completes only after more than five passes of angle 0, however well the caster faces;
// a pass counts only at the top speed of exactly 25.
TEST_F(Heresiarchs, StopWaitsForPassesAtTopSpeed)
{
	AHeresiarch *h = Spawned();
	ASorcBall *ball = Ball(0);
	h->CastingBallClass = RUNTIME_CLASS(ASorcBall1);
	h->angle = 0;
	static const struct
	{
		int passes, mode;
	} stops[] = {
		{ 0, SORC_STOPPING },
		{ 5, SORC_STOPPING },
		{ 6, SORC_FIRESPELL },
	};
	for (const auto &c : stops)
	{
		h->args[3] = SORC_STOPPING;
		h->args[1] = c.passes;
		h->args[4] = 7;
		h->special1 = 0;
		Run(ball, "A_SorcBallOrbit");
		EXPECT_EQ(h->args[3], c.mode) << c.passes;
	}

	for (int speed : { 24, 25, 26 })
	{
		h->args[3] = SORC_STOPPED;
		h->args[4] = speed;
		h->args[1] = 0;
		h->special1 = int(ANGLE_1);
		ball->special1 = 8000;
		Run(ball, "A_SorcBallOrbit");
		EXPECT_EQ(h->args[1], speed == 25 ? 1 : 0) << speed;
	}
}

// The stop's choice of caster: never the shield ball while a shield is up, the summoner only for
// a heresiarch below half its health, else the offence ball.
TEST_F(Heresiarchs, StopChoosesTheCaster)
{
	static const struct
	{
		int shield;
		bool hurt;
		bool ball2, ball3;
	} cases[] = {
		{ 0, false, true, false },
		{ 100, false, false, false },
		{ 100, true, false, true },
	};
	for (const auto &c : cases)
	{
		AHeresiarch *h = Spawned();
		ASorcBall *ball = Ball(0);
		int counts[3] = { 0, 0, 0 };
		for (int i = 0; i < 40; i++)
		{
			h->health = c.hurt ? 1 : h->SpawnHealth();
			h->args[0] = c.shield;
			h->args[2] = 25;
			h->args[4] = 25;
			h->args[3] = SORC_ACCELERATE;
			Run(ball, "A_SorcBallOrbit");
			ASSERT_EQ(h->args[3], SORC_STOPPING);
			const PClass *caster = h->CastingBallClass;
			counts[caster == RUNTIME_CLASS(ASorcBall2) ? 1 : caster == RUNTIME_CLASS(ASorcBall3) ? 2 : 0]++;
		}
		EXPECT_EQ(counts[1] > 0, c.ball2) << c.shield << " " << c.hurt;
		EXPECT_EQ(counts[2] > 0, c.ball3) << c.shield << " " << c.hurt;
		EXPECT_GT(counts[0], 0) << "the draws of 200 and more" << c.shield << " " << c.hurt;
		DThinker::DestroyAllThinkers();
	}
}

// The speed-up: every ball accelerates, so the speed climbs by up to 3 a tic to 25; then the stop
// is ordered, a caster chosen, and after more than five passes of angle 0 the caster faces the
// heresiarch's facing and casts.
TEST_F(Heresiarchs, SpeedUpStopAndCast)
{
	AHeresiarch *h = Spawned();
	Run(h, "A_SpeedBalls");
	EXPECT_EQ(h->args[3], SORC_ACCELERATE);
	int last = h->args[4];
	int tics = 0;
	while (h->args[3] == SORC_ACCELERATE && tics < 100)
	{
		Tic();
		EXPECT_LE(h->args[4] - last, 3);
		last = h->args[4];
		tics++;
	}
	EXPECT_EQ(h->args[4], 25);
	EXPECT_EQ(h->args[3], SORC_STOPPING);
	ASSERT_NE(h->CastingBallClass, nullptr);
	while (h->args[3] == SORC_STOPPING && tics < 500)
	{
		Tic();
		tics++;
	}
	EXPECT_GT(h->args[1], 5) << "two full turns first";
	EXPECT_TRUE(h->args[3] == SORC_STOPPED || h->args[3] == SORC_FIRING_SPELL || h->args[3] == SORC_FIRESPELL);
	EXPECT_LT(tics, 500);
}

// Each ball's spell, cast from the stop: ball 1 two seekers (or the rapid fire), ball 2 the
// shield, ball 3 one summoning missile at full health and two when badly hurt.
TEST_F(Heresiarchs, Spells)
{
	struct Case { const PClass *caster; int ballHealth; const char *missile; int count; };
	const Case cases[] = {
		{ RUNTIME_CLASS(ASorcBall2), 90, "SorcFX2", 1 },
		{ RUNTIME_CLASS(ASorcBall3), 90, "SorcFX3", 1 },
		{ RUNTIME_CLASS(ASorcBall3), 20, "SorcFX3", 2 },
	};
	for (const Case &c : cases)
	{
		AHeresiarch *h = Spawned();
		for (int n = 0; n < 3; n++) Ball(n)->health = c.ballHealth;
		h->CastingBallClass = c.caster;
		h->args[3] = SORC_FIRESPELL;
		Tic();
		EXPECT_EQ(Count(c.missile), c.count) << c.caster->TypeName.GetChars() << " " << c.ballHealth;
		EXPECT_EQ(h->args[3], SORC_STOPPED);
		if (c.caster == RUNTIME_CLASS(ASorcBall2))
		{
			EXPECT_TRUE(h->flags2 & MF2_REFLECTIVE);
			EXPECT_TRUE(h->flags2 & MF2_INVULNERABLE);
			EXPECT_EQ(h->args[0], 255);
		}
		DThinker::DestroyAllThinkers();
	}

	// Ball 1: two seekers at plus and minus 70 degrees, or the rapid fire of 18 shots.
	int seekers = 0, rapid = 0;
	for (int i = 0; i < 40; i++)
	{
		AHeresiarch *h = Spawned();
		h->CastingBallClass = RUNTIME_CLASS(ASorcBall1);
		h->args[3] = SORC_FIRESPELL;
		Tic();
		if (h->args[3] == SORC_FIRING_SPELL)
		{
			rapid++;
			for (int t = 0; t < 30 && h->args[3] == SORC_FIRING_SPELL; t++) Tic();
			EXPECT_EQ(Count("SorcFX4"), 18);
			EXPECT_EQ(h->args[3], SORC_STOPPED);
		}
		else
		{
			seekers++;
			EXPECT_EQ(Count("SorcFX1"), 2);
			TThinkerIterator<AActor> it;
			AActor *mo;
			while ((mo = it.Next()) != nullptr)
			{
				if (mo->GetClass() != Class("SorcFX1")) continue;
				EXPECT_EQ(mo->tracer, h->target);
				EXPECT_EQ(mo->args[4], 17);
				EXPECT_EQ(mo->args[3], 15);
			}
		}
		DThinker::DestroyAllThinkers();
	}
	EXPECT_GT(rapid, seekers) << "the rapid fire on 200 of 256";
	EXPECT_GT(seekers, 0);
}

// The shield's halves: the half with args[0] 1 counts the timer down; when it runs out that half
// dies and clears the reflection, and the other half then clears the invulnerability.
TEST_F(Heresiarchs, ShieldCountsDown)
{
	AHeresiarch *h = Spawned();
	h->CastingBallClass = RUNTIME_CLASS(ASorcBall2);
	h->args[3] = SORC_FIRESPELL;
	Tic();
	AActor *fx = nullptr;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		if (mo->GetClass() == Class("SorcFX2")) fx = mo;
	}
	ASSERT_NE(fx, nullptr);
	Run(fx, "A_SorcFX2Split");
	AActor *halves[2] = { nullptr, nullptr };
	TThinkerIterator<AActor> it2;
	while ((mo = it2.Next()) != nullptr)
	{
		if (mo->GetClass() == Class("SorcFX2") && !(mo->ObjectFlags & OF_EuthanizeMe)) halves[mo->args[0]] = mo;
	}
	ASSERT_NE(halves[0], nullptr);
	ASSERT_NE(halves[1], nullptr);
	EXPECT_EQ(halves[0]->target, h);
	FState *death = halves[0]->FindState(NAME_Death);
	int steps = 0;
	while (halves[1]->state != death && steps < 300)
	{
		Run(halves[1], "A_SorcFX2Orbit");
		Run(halves[0], "A_SorcFX2Orbit");
		steps++;
	}
	// Entering the orbit state ran each half's first step already.
	EXPECT_EQ(steps + 1, 256) << "the step after the 255th count";
	EXPECT_FALSE(h->flags2 & MF2_REFLECTIVE);
	Run(halves[0], "A_SorcFX2Orbit");
	EXPECT_EQ(halves[0]->state, death);
	EXPECT_FALSE(h->flags2 & MF2_INVULNERABLE);
	EXPECT_GT(Count("SorcFX2T1"), 0) << "the halves leave trails";
}

// When the heresiarch dies its special is consumed and the balls pop on their next step.
TEST_F(Heresiarchs, DeathEndsTheOrbit)
{
	AHeresiarch *h = Spawned();
	h->special = 0;
	P_DamageMobj(h, nullptr, nullptr, 1000000, NAME_None);
	EXPECT_LE(h->health, 0);
	EXPECT_EQ(h->special, 0);
	Tic();
	for (int n = 0; n < 3; n++)
	{
		ASorcBall *b = Ball(n);
		EXPECT_FALSE(b->flags & MF_NOGRAVITY) << "popped";
		EXPECT_EQ(b->args[3], 5);
		EXPECT_FALSE(b->SpecialBlastHandling(h, FRACUNIT)) << "a blast never pushes a ball";
	}
}

// The spell missiles' lifetimes: a seeker dies on its 288th check, a rapid-fire shot after 87
// steps; sparks of a still missile get no push.
TEST_F(Heresiarchs, MissileLifetimes)
{
	AActor *seeker = Make("StillFX1", 300, 300, 40);
	seeker->args[4] = 17;
	seeker->args[3] = 15;
	FState *death = seeker->FindState(NAME_Death);
	int checks = 0;
	while (seeker->state != death && checks < 400)
	{
		Run(seeker, "A_SorcFX1Seek");
		checks++;
	}
	EXPECT_EQ(checks, 288);

	AActor *shot = Make("StillFX4", 300, 600, 40);
	shot->special2 = 87;
	death = shot->FindState(NAME_Death);
	checks = 0;
	while (shot->state != death && checks < 200)
	{
		Run(shot, "A_SorcFX4Check");
		checks++;
	}
	EXPECT_EQ(checks, 88);

	Run(seeker, "A_SpawnFizzle");
	EXPECT_EQ(Count("SorcSpark1"), 5);
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		if (mo->GetClass() != Class("SorcSpark1")) continue;
		EXPECT_EQ(mo->velx, 0);
		EXPECT_EQ(mo->vely, 0);
		EXPECT_EQ(mo->velz, 2 * FRACUNIT);
	}
}

// The summoning missile leaves a bishop that serves the heresiarch, unless there is no room.
TEST_F(Heresiarchs, SummonedBishop)
{
	AActor *h = Make("Heresiarch", 500, 512);
	AActor *fx = Make("SorcFX3", 700, 512);
	fx->target = h;
	Run(fx, "A_SpawnBishop");
	EXPECT_EQ(Count("Bishop"), 1);
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		if (mo->GetClass() == Class("Bishop")) EXPECT_EQ(mo->master, h);
	}

	// Inside the heresiarch there is no room: no bishop, and it is not counted.
	int before = level.total_monsters;
	AActor *fx2 = Make("SorcFX3", 500, 512);
	fx2->target = h;
	Run(fx2, "A_SpawnBishop");
	EXPECT_EQ(Count("Bishop"), 1);
	EXPECT_EQ(level.total_monsters, before);
}

// The heresiarch's caster and a ball's place on the orbit come back from a savegame.
TEST_F(Heresiarchs, SavegameKeepsCasterAndOrbit)
{
	AHeresiarch *h = Spawned();
	h->CastingBallClass = RUNTIME_CLASS(ASorcBall3);
	ASorcBall *b = Ball(1);
	h->Translation = 0;
	b->Translation = 0;
	int savedStd = NumStdSprites;
	NumStdSprites = int(sprites.Size());
	struct StdBack { int v; ~StdBack() { NumStdSprites = v; } } stdBack{ savedStd };
	TexMan.Init();
	struct TexturesGone { ~TexturesGone() { TexMan.DeleteAll(); } } texturesGone;

	Bytes saved = Store([&](FArchive &arc) { h->Serialize(arc); });
	AHeresiarch *loaded = static_cast<AHeresiarch *>(Make("Heresiarch", 100, 100));
	loaded->UnlinkFromWorld();
	EXPECT_EQ(LoadError(saved, [&](FArchive &arc) { loaded->Serialize(arc); }), "no error");
	EXPECT_EQ(loaded->CastingBallClass, RUNTIME_CLASS(ASorcBall3));

	Bytes savedBall = Store([&](FArchive &arc) { b->Serialize(arc); });
	ASorcBall *loadedBall = static_cast<ASorcBall *>(Make("SorcBall1", 100, 300));
	loadedBall->UnlinkFromWorld();
	EXPECT_EQ(LoadError(savedBall, [&](FArchive &arc) { loadedBall->Serialize(arc); }), "no error");
	EXPECT_EQ(loadedBall->OrbitOffset, angle_t(0x55555555));
}

// A heresiarch's special is the number of a script that starts when it dies (none for 0).
TEST_F(Heresiarchs, DeathStartsItsScript)
{
	AHeresiarch *h = static_cast<AHeresiarch *>(Make("Heresiarch", 500, 512));
	h->special = 77;
	std::string printed = CaptureConsole([&] { P_DamageMobj(h, nullptr, nullptr, 1000000, NAME_None); });
	// The test level has no scripts: the start is attempted and reported.
	EXPECT_NE(printed.find("script 77"), std::string::npos) << printed;
	EXPECT_EQ(h->special, 0);

	AHeresiarch *quiet = static_cast<AHeresiarch *>(Make("Heresiarch", 800, 512));
	quiet->special = 0;
	printed = CaptureConsole([&] { P_DamageMobj(quiet, nullptr, nullptr, 1000000, NAME_None); });
	EXPECT_EQ(printed.find("script"), std::string::npos) << printed;
}
