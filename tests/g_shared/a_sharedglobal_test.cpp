// The screen fader's blend over time, its end and cancelling; the security camera's sweep and
// turn; the aiming camera's limited turn toward its target; the sound environment thing.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <math.h>
#include <memory>
#include <stdlib.h>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "a_sharedglobal.h"
#include "d_player.h"
#include "dthinker.h"
#include "g_level.h"
#include "p_setup.h"
#include "p_tid.h"
#include "r_state.h"
#include "s_environment.h"
#include "tables.h"

using namespace testsupport;

namespace
{

class SharedThings : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Body : PlayerPawn { radius 16 height 56 }\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(2, 1, 512));
		ASSERT_TRUE(room->ok);
		level.time = 0;
	}
	void TearDown() override
	{
		players[0].mo = nullptr;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	AActor *Spawn(const char *cls, int x, int y, angle_t angle = 0, std::vector<int> args = {})
	{
		AActor *a = AActor::StaticSpawn(Class(cls), x * FRACUNIT, y * FRACUNIT, 0, NO_REPLACE);
		a->angle = angle;
		for (size_t i = 0; i < args.size(); ++i) a->args[i] = args[i];
		return a;
	}
	std::unique_ptr<PlayLevel> room;
};

// A fade of half a second lasts 17 tics; the blend moves linearly and ends on the end colour.
TEST_F(SharedThings, FaderBlendsOverTime)
{
	AActor *body = Spawn("Body", 100, 100);
	players[0] = player_t();
	body->player = &players[0];
	players[0].mo = static_cast<APlayerPawn *>(body);
	P_StartFlashFader(body, 1.f, 0.f, 0.f, 0.8f, 0.f, 0.f, 1.f, 0.f, 0.5f);
	TThinkerIterator<DFlashFader> it;
	DFlashFader *fader = it.Next();
	ASSERT_NE(fader, nullptr);
	EXPECT_EQ(fader->TotalTics, 17);
	EXPECT_EQ(fader->WhoFor(), body);
	for (int t = 0; t < 17; ++t)
	{
		level.time = t;
		fader->Tick();
		float f = float(t) / 17.f;
		EXPECT_FLOAT_EQ(players[0].blendR, 1.f * (1.f - f)) << t;
		EXPECT_FLOAT_EQ(players[0].blendB, 1.f * f) << t;
		EXPECT_FLOAT_EQ(players[0].blendA, 0.8f * (1.f - f)) << t;
	}
	level.time = 17;
	fader->Tick();
	EXPECT_TRUE(fader->ObjectFlags & OF_EuthanizeMe);
	EXPECT_FLOAT_EQ(players[0].blendB, 1.f);
	EXPECT_FLOAT_EQ(players[0].blendA, 0.f);

	// Cancelled: the end colour with no alpha on the next tic, and the fader ends.
	level.time = 100;
	P_StartFlashFader(body, 0.f, 1.f, 0.f, 1.f, 0.f, 1.f, 0.f, 1.f, 10.f);
	TThinkerIterator<DFlashFader> it2;
	DFlashFader *other = it2.Next();
	ASSERT_NE(other, nullptr);
	level.time = 105;
	other->Tick();
	other->Cancel();
	level.time = 106;
	other->Tick();
	EXPECT_TRUE(other->ObjectFlags & OF_EuthanizeMe);
	EXPECT_FLOAT_EQ(players[0].blendG, 1.f);
	EXPECT_FLOAT_EQ(players[0].blendA, 0.f);

	// A fader whose actor has no player ends at once.
	body->player = nullptr;
	P_StartFlashFader(body, 0.f, 1.f, 0.f, 1.f, 0.f, 1.f, 0.f, 1.f, 10.f);
	TThinkerIterator<DFlashFader> it3;
	DFlashFader *orphan = it3.Next();
	ASSERT_NE(orphan, nullptr);
	orphan->Tick();
	EXPECT_TRUE(orphan->ObjectFlags & OF_EuthanizeMe);
}

// The fader's length and its end at the edges of what it may be given: the longest blend a
// definition can ask for (A_SetBlend's tics as seconds) lasts instead of ending at once, and a fader
// of no length that would start later (what a damaged savegame may hold) ends with a blend that is
// a number.
TEST_F(SharedThings, FaderAtTheEdgesOfItsLength)
{
	AActor *body = Spawn("Body", 100, 100);
	players[0] = player_t();
	body->player = &players[0];
	players[0].mo = static_cast<APlayerPawn *>(body);

	P_StartFlashFader(body, 1.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, float(INT_MAX) / 35.f);
	TThinkerIterator<DFlashFader> it;
	DFlashFader *longest = it.Next();
	ASSERT_NE(longest, nullptr);
	EXPECT_EQ(longest->TotalTics, INT_MAX);
	level.time = 1;
	longest->Tick();
	EXPECT_FALSE(longest->ObjectFlags & OF_EuthanizeMe);
	EXPECT_FLOAT_EQ(players[0].blendR, 1.f) << "one tic into a fade of years";
	longest->Destroy();

	level.time = 10;
	P_StartFlashFader(body, 1.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 0.5f, 1.f);
	TThinkerIterator<DFlashFader> it2;
	DFlashFader *later = it2.Next();
	ASSERT_NE(later, nullptr);
	later->StartTic = 20;
	later->TotalTics = 0;
	later->Tick();
	EXPECT_TRUE(later->ObjectFlags & OF_EuthanizeMe);
	EXPECT_FLOAT_EQ(players[0].blendB, 1.f);
	EXPECT_FLOAT_EQ(players[0].blendA, 0.5f);
}

TEST_F(SharedThings, SecurityCameraSweepsAndTurns)
{
	// A full turn in about 35 tics without a range.
	AActor *turner = Spawn("SecurityCamera", 100, 100, 0, { 10, 0, 8 });
	ASecurityCamera *cam = static_cast<ASecurityCamera *>(turner);
	cam->PostBeginPlay();
	EXPECT_EQ(cam->Delta, 122713351u);
	EXPECT_EQ(cam->pitch, 10 * int(ANGLE_1));
	for (int t = 1; t <= 35; ++t)
	{
		cam->Tick();
		EXPECT_EQ(cam->angle, angle_t(122713351u * unsigned(t))) << t;
	}

	// With a range of 45 degrees it swings around its centre, never past it.
	AActor *sweeper = Spawn("SecurityCamera", 100, 100, ANGLE_90, { -128 + 256, 45, 8 });
	ASecurityCamera *sw = static_cast<ASecurityCamera *>(sweeper);
	sw->PostBeginPlay();
	EXPECT_EQ(sw->pitch, int(0xC0B60B60u)) << "-128 degrees is held at -89";
	EXPECT_EQ(sw->Range, angle_t(ANGLE_45));
	int lowest = 0, highest = 0;
	for (int t = 0; t < 80; ++t)
	{
		sw->Tick();
		int off = int(sw->angle - ANGLE_90);
		lowest = std::min(lowest, off);
		highest = std::max(highest, off);
	}
	EXPECT_LE(highest, int(ANGLE_45));
	EXPECT_GE(lowest, -int(ANGLE_45));
	EXPECT_GT(highest, int(ANGLE_45) * 9 / 10);
	EXPECT_LT(lowest, -int(ANGLE_45) * 9 / 10);

	// Without time it keeps its angle.
	AActor *still = Spawn("SecurityCamera", 100, 100, ANGLE_90, { 0, 0, 0 });
	static_cast<ASecurityCamera *>(still)->PostBeginPlay();
	still->Tick();
	EXPECT_EQ(still->angle, angle_t(ANGLE_90));
}

// The sweep's half-width is its degrees as a binary angle, whatever number the map gives: past a
// full turn or below nothing it wraps round.
TEST_F(SharedThings, SecurityCameraRangeIsABinaryAngle)
{
	struct Case { int degrees; angle_t range; };
	const Case cases[] = { { 45, ANGLE_45 }, { -45, angle_t(-ANGLE_45) }, { 405, ANGLE_45 }, { 720, 0 } };
	for (const Case &c : cases)
	{
		AActor *mo = Spawn("SecurityCamera", 100, 100, 0, { 0, c.degrees, 8 });
		static_cast<ASecurityCamera *>(mo)->PostBeginPlay();
		EXPECT_EQ(static_cast<ASecurityCamera *>(mo)->Range, c.range) << c.degrees;
		mo->Destroy();
	}
}

// The aiming camera turns at most its speed per tic toward the target, and stops when the target
// goes without looking for another.
TEST_F(SharedThings, AimingCameraFollowsItsTarget)
{
	AActor *target = Spawn("Body", 400, 100);
	target->tid = 5;
	target->AddToHash();
	AActor *c = Spawn("AimingCamera", 100, 100, ANGLE_180, { 0, 35, 35, 5 });
	AAimingCamera *cam = static_cast<AAimingCamera *>(c);
	cam->PostBeginPlay();
	EXPECT_EQ(cam->tracer, target);
	EXPECT_EQ(cam->args[3], 0);
	// 35 degrees a second: one degree a tic.
	EXPECT_EQ(cam->Range, angle_t(int(35.f * 536870912.f / 45.f) / 35));
	angle_t before = cam->angle;
	cam->Tick();
	angle_t step = before - cam->angle;
	if (int(step) < 0) step = cam->angle - before;
	EXPECT_EQ(step, cam->Range);
	for (int t = 0; t < 200; ++t) cam->Tick();
	EXPECT_LT(std::abs(int(cam->angle)), int(ANGLE_1)) << "it faces the target in the east";

	target->Destroy();
	angle_t held = cam->angle;
	AActor *other = Spawn("Body", 100, 400);
	other->tid = 5;
	other->AddToHash();
	for (int t = 0; t < 10; ++t) cam->Tick();
	EXPECT_EQ(cam->angle, held);
}

// Turn and tilt speeds of a full turn a second and more: the turn per tic is the speed over 35
// (a fast camera never turns slower than a slow one), and a tilt speed past a quarter turn a tic
// reaches the wanted pitch in one tic.
TEST_F(SharedThings, AimingCameraAtHighSpeeds)
{
	AActor *target = Spawn("Body", 400, 100);
	target->tid = 5;
	target->AddToHash();
	struct Case { int turn; angle_t step; };
	const Case cases[] = {
		{ 350, 119304645u }, { 360, 122713351u }, { 720, 245426702u }, { 20000, 0xFFFFFFFFu },
	};
	for (const Case &c : cases)
	{
		AActor *mo = Spawn("AimingCamera", 100, 100, ANGLE_180, { 0, c.turn, 10000, 5 });
		AAimingCamera *cam = static_cast<AAimingCamera *>(mo);
		cam->PostBeginPlay();
		EXPECT_EQ(cam->Range, c.step) << c.turn;
		cam->Tick();
		if (c.step < ANGLE_180)
		{
			EXPECT_EQ(std::min(cam->angle - ANGLE_180, ANGLE_180 - cam->angle), c.step) << c.turn;
		}
		else
		{
			EXPECT_EQ(cam->angle, 0u) << c.turn << ": faces the target at once";
		}
		int wanted = int(atan2(-28.0 * FRACUNIT, 300.0 * FRACUNIT) * 2147483648.0 / M_PI);
		EXPECT_EQ(cam->pitch, wanted) << c.turn;
		cam->Destroy();
	}
}

TEST_F(SharedThings, SoundEnvironmentSetsItsZone)
{
	P_FloodZones();
	ASSERT_GT(numzones, 0);
	ReverbContainer *env = nullptr;
	for (ReverbContainer *e = Environments; e != nullptr && env == nullptr; e = e->Next)
	{
		if (e != DefaultEnvironments[0]) env = e;
	}
	ASSERT_NE(env, nullptr);
	zones[sectors[0].ZoneNumber] = DefaultEnvironments[0];
	AActor *thing = Spawn("SoundEnvironment", 100, 100, 0, { env->ID >> 8, env->ID & 255 });
	thing->PostBeginPlay();
	EXPECT_EQ(zones[sectors[0].ZoneNumber], env);

	// Deactivating only makes it dormant; the zone keeps its environment.
	thing->Deactivate(nullptr);
	EXPECT_TRUE(thing->flags2 & MF2_DORMANT);
	EXPECT_EQ(zones[sectors[0].ZoneNumber], env);

	// A number that names no environment leaves the zone with none, which is heard as the default.
	int unknown = 0;
	while (S_FindEnvironment(unknown) != nullptr) ++unknown;
	AActor *nameless = Spawn("SoundEnvironment", 100, 100, 0, { unknown >> 8, unknown & 255 });
	nameless->PostBeginPlay();
	EXPECT_EQ(zones[sectors[0].ZoneNumber], nullptr);
}

}
