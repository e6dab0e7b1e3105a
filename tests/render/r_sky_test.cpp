// The sky parameters: stretching of short skies, the texture row at the view's centre, the
// columns per turn and the scroll positions.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <limits>

#include "c_dispatch.h"
#include "g_level.h"
#include "r_main.h"
#include "r_sky.h"
#include "textures.h"
#include "support/consolecapture.h"
#include "support/renderfixture.h"

using namespace testsupport;

namespace
{

class SkyMap : public ::testing::Test
{
protected:
	void SetUp() override
	{
		TexMan.Init();
		savedflags = level.flags;
		SetUpTestView(320, 200);
	}
	void TearDown() override
	{
		level.flags = savedflags;
		level.skyspeed1 = level.skyspeed2 = 0;
		r_stretchsky = true;
		sky1texture = sky2texture = FTextureID();
	}
	FTextureID Sky(const char *name, int width, int height)
	{
		return TexMan.AddTexture(new FPatternTexture(name, TEXUSE_Wall, width, height, 32));
	}
	DWORD savedflags;
};

TEST_F(SkyMap, ShortSkiesStretchOnlyWhereAllowed)
{
	struct Case
	{
		int height;
		bool stretchsky;
		DWORD levelflags;
		bool stretched;
		fixed_t mid;
	};
	const fixed_t short128 = fixed_t(int64_t(-28 * FRACUNIT) * 128 / 228);
	const Case cases[] = {
		{ 128, true, 0, true, short128 },
		{ 128, false, 0, false, -28 * FRACUNIT },
		{ 128, true, LEVEL_FREELOOK_NO, false, -28 * FRACUNIT },
		{ 128, true, LEVEL_FORCENOSKYSTRETCH, false, -28 * FRACUNIT },
		{ 200, true, 0, false, 0 },
		{ 100, true, 0, false, 0 },
		{ 256, true, 0, false, -56 * FRACUNIT },
	};
	for (const Case &c : cases)
	{
		sky1texture = sky2texture = Sky("SKY", 256, c.height);
		level.flags = c.levelflags;
		r_stretchsky = c.stretchsky;
		R_InitSkyMap();
		EXPECT_EQ(skystretch, c.stretched) << c.height << " " << c.levelflags;
		EXPECT_EQ(skytexturemid, c.mid) << c.height << " " << c.levelflags;
		fixed_t unstretched = (200 << FRACBITS) / freelookviewheight;
		EXPECT_EQ(skyiscale, c.stretched ? fixed_t(int64_t(unstretched) * c.height / 228) : unstretched);
	}
}

// A sky of 256 columns at a scale of 1.0 repeats four times around the viewer; a wider one once.
TEST_F(SkyMap, ColumnsPerTurn)
{
	sky1texture = Sky("SKYA", 256, 128);
	sky2texture = Sky("SKYB", 2048, 128);
	R_InitSkyMap();
	EXPECT_EQ(sky1cyl, 1024);
	EXPECT_EQ(sky2cyl, 2048);
}

TEST_F(SkyMap, DoubleSkyOfTwoHeightsUsesTheFirstTwice)
{
	sky1texture = Sky("SKYA", 256, 128);
	sky2texture = Sky("SKYB", 256, 200);
	level.flags = LEVEL_DOUBLESKY;
	std::string out = CaptureConsole([] { R_InitSkyMap(); });
	EXPECT_NE(out.find("Both sky textures must be the same height."), std::string::npos) << out;
	EXPECT_EQ(sky2texture, sky1texture);
}

TEST_F(SkyMap, MissingSkyLeavesTheParameters)
{
	sky1texture = Sky("SKYA", 256, 128);
	R_InitSkyMap();
	fixed_t mid = skytexturemid;
	int cyl = sky1cyl;
	sky1texture = FTextureID();
	R_InitSkyMap();
	EXPECT_EQ(skytexturemid, mid);
	EXPECT_EQ(sky1cyl, cyl);
}

TEST_F(SkyMap, ScrollPositionsFollowTheTime)
{
	level.skyspeed1 = 0.5f;
	level.skyspeed2 = -2.f;
	R_UpdateSky(1000);
	EXPECT_DOUBLE_EQ(sky1pos, 1000 * 65536.0 * 0.5);
	EXPECT_DOUBLE_EQ(sky2pos, -1000 * 65536.0 * 2);
}

// Each row: a scroll position, the sky's columns per turn and the position within the turn that
// is drawn. A map's sky speed may be endless, or so large that the remainder is past int.
TEST(SkyScroll, PositionsStayWithinATurnAndInRange)
{
	struct Case { double pos; int cyl; int within; };
	const double inf = std::numeric_limits<double>::infinity();
	const Case cases[] = {
		{ 1000 * 65536.0 * 0.5, 1024, 1000 * 65536 / 2 },
		{ 1500 * 65536.0, 1024, 476 * 65536 },
		{ -1500 * 65536.0, 1024, -476 * 65536 },
		{ 1e300, 1024, int(fmod(1e300, 1024 * 65536.0)) },
		{ inf, 1024, 0 },
		{ -inf, 1024, 0 },
		{ std::numeric_limits<double>::quiet_NaN(), 1024, 0 },
		{ 1e15, 1 << 20, INT32_MAX },
		{ -1e15, 1 << 20, INT32_MIN },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(R_SkyScrollWithinTurn(c.pos, c.cyl), c.within) << c.pos << " " << c.cyl;
	}
}

TEST(SkyMapSetting, StretchSettingIsReachableFromCommandText)
{
	r_stretchsky = true;
	CaptureConsole([] { C_DoCommand("r_stretchsky 0"); });
	EXPECT_FALSE(r_stretchsky);
	r_stretchsky = true;
}

}
