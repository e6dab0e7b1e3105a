// Lightning: when flashes come, which sectors light up and how far, how they fade back and are
// restored exactly, the sky swap, and the forced modes of the lightning special.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/playlevel.h"
#include "support/playmaps.h"

#include "a_lightning.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "r_defs.h"
#include "r_sky.h"
#include "r_state.h"
#include "textures.h"

using namespace testsupport;

namespace
{

class Lightning : public ::testing::Test
{
protected:
	void SetUp() override
	{
		room = std::make_unique<PlayLevel>(RoomGrid(4, 1, 128));
		ASSERT_TRUE(room->ok);
		savedsky = skyflatnum;
		skyflatnum = FTextureID(FNullTextureID()) + 77;
		// 0: sky, light 160; 1: indoor lightning +64, light 100; 2: sky at full light; 3: plain.
		sectors[0].SetTexture(sector_t::ceiling, skyflatnum);
		sectors[0].SetLightLevel(160);
		sectors[1].special = 198;
		sectors[1].SetLightLevel(100);
		sectors[2].SetTexture(sector_t::ceiling, skyflatnum);
		sectors[2].SetLightLevel(255);
		sectors[3].SetLightLevel(100);
		level.flags = 0;
		level.time = 0;
	}
	void TearDown() override
	{
		skyflatnum = savedsky;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	// The next draws of the lightning stream, leaving the stream as it was.
	static std::vector<int> Draws(int n)
	{
		FRandom::StaticClearRandom();
		std::vector<int> draws;
		for (int i = 0; i < n; ++i) draws.push_back((*FRandom::StaticFindRNG("Lightning"))());
		FRandom::StaticClearRandom();
		return draws;
	}
	static std::vector<int> Lights()
	{
		std::vector<int> l;
		for (int i = 0; i < numsectors; ++i) l.push_back(sectors[i].lightlevel);
		return l;
	}
	std::unique_ptr<PlayLevel> room;
	FTextureID savedsky;
};

TEST_F(Lightning, AFlashLightsFadesAndRestores)
{
	std::vector<int> d = Draws(8);
	P_StartLightning();
	DLightningThinker *l = LocateLightning();
	ASSERT_NE(l, nullptr);
	P_StartLightning();
	TThinkerIterator<DLightningThinker> it(STAT_LIGHTNING);
	it.Next();
	EXPECT_EQ(it.Next(), nullptr) << "a second lightning thinker";

	const int first = ((d[0] & 15) + 5) * 35;
	EXPECT_EQ(l->NextLightningFlash, first);
	const std::vector<int> before = Lights();
	for (int i = 0; i < first; ++i)
	{
		l->Tick();
		ASSERT_EQ(Lights(), before) << "tic " << i;
	}
	EXPECT_FALSE(level.flags & LEVEL_SWAPSKIES);

	l->Tick();
	const int count = (d[1] & 7) + 8, flash = 200 + (d[2] & 31);
	EXPECT_EQ(l->LightningFlashCount, count);
	EXPECT_EQ(Lights(), (std::vector<int>{ flash, 164, 255, 100 }));
	EXPECT_TRUE(level.flags & LEVEL_SWAPSKIES);
	int next;
	if (d[3] < 50) next = (d[4] & 15) + 16;
	else if (d[4] < 128) next = ((d[5] & 7) + 2) * 35;
	else next = ((d[5] & 15) + 5) * 35;
	EXPECT_EQ(l->NextLightningFlash, next);

	// Fading by 4 a tic while above the saved light by more than 4, then restored exactly.
	int expect0 = flash, expect1 = 164;
	for (int t = 1; t < count; ++t)
	{
		l->Tick();
		if (160 < expect0 - 4) expect0 -= 4;
		if (100 < expect1 - 4) expect1 -= 4;
		EXPECT_EQ(Lights(), (std::vector<int>{ expect0, expect1, 255, 100 })) << "tic " << t;
		EXPECT_TRUE(level.flags & LEVEL_SWAPSKIES);
	}
	l->Tick();
	EXPECT_EQ(Lights(), before);
	EXPECT_FALSE(level.flags & LEVEL_SWAPSKIES);
	EXPECT_EQ(l->NextLightningFlash, next);
}

// The same seed gives the same flashes, tic for tic.
TEST_F(Lightning, FlashesAreDeterministic)
{
	auto run = [&]() {
		FRandom::StaticClearRandom();
		for (int i = 0; i < numsectors; ++i) sectors[i].SetLightLevel(i == 2 ? 255 : (i == 0 ? 160 : 100));
		P_StartLightning();
		DLightningThinker *l = LocateLightning();
		std::vector<int> trace;
		for (int t = 0; t < 35 * 60; ++t)
		{
			l->Tick();
			trace.push_back(sectors[0].lightlevel);
			trace.push_back(sectors[1].lightlevel);
		}
		l->Destroy();
		return trace;
	};
	std::vector<int> a = run(), b = run();
	EXPECT_EQ(a, b);
	int flashes = 0;
	for (size_t i = 2; i < a.size(); i += 2) flashes += a[i] > 160 && a[i - 2] == 160;
	EXPECT_GE(flashes, 3) << "a minute of lightning";
}

TEST_F(Lightning, ForcedModes)
{
	// Forcing on a level without lightning makes the thinker; mode 0 flashes on the next tic.
	P_ForceLightning(0);
	DLightningThinker *l = LocateLightning();
	ASSERT_NE(l, nullptr);
	l->Tick();
	EXPECT_NE(l->LightningFlashCount, 0);
	EXPECT_FALSE(l->Stopped);

	// Mode 2 during the flash: it completes and restores the lights, then the thinker ends.
	P_ForceLightning(2);
	while (l->LightningFlashCount != 0) l->Tick();
	EXPECT_EQ(sectors[0].lightlevel, 160);
	EXPECT_FALSE(l->ObjectFlags & OF_EuthanizeMe);
	l->Tick();
	EXPECT_TRUE(l->ObjectFlags & OF_EuthanizeMe);

	// Mode 1: one more flash at once, then the end.
	P_ForceLightning(1);
	l = LocateLightning();
	ASSERT_NE(l, nullptr);
	l->Tick();
	EXPECT_GT(sectors[0].lightlevel, 160);
	while (l->LightningFlashCount != 0) l->Tick();
	l->Tick();
	EXPECT_TRUE(l->ObjectFlags & OF_EuthanizeMe);
}

}
