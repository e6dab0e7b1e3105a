// 3D floors in line openings: a layer of the other side becomes the floor or the ceiling by where
// the actor's middle is, lifts that side's lowest floor within step reach, and a strict floor is
// taken only from below the actor's feet.

#include <gtest/gtest.h>

#include "actor.h"
#include "p_3dfloors.h"
#include "p_maputl.h"
#include "r_defs.h"
#include "r_state.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/texturefixture.h"
#include "support/xfloors.h"
#include "textures.h"

using namespace testsupport;

namespace
{

enum { MiddleLine = 3 };

TEST(XFloorOpenings, LayersOfEitherSideNarrowTheOpening)
{
	LoadedDefinitions loaded = LoadDefinitions("actor Walker { Radius 20 Height 56 MaxStepHeight 24 }\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	TexMan.Init();
	FTextureID layertex = TexMan.AddTexture(NewSolidTexture("LAYER", TEXUSE_Flat, 64, 64));

	// The west room's floor is at 0, the east room's at eastfloor; one layer stands in the room
	// named. The walker stands on the line at z.
	struct Case
	{
		const char *what;
		int eastfloor;
		int layersector, layerbottom, layertop;
		double z;
		int flags;
		bool withActor;
		int top, bottom, lowestFloor;
		bool layerFloor, layerCeiling;
	} cases[] = {
		{ "a low layer is the floor", 0, 1, -8, 16, 0, 0, true, 128, 16, 0, true, false },
		{ "from the front side too", 0, 0, -8, 16, 0, 0, true, 128, 16, 0, true, false },
		{ "a high layer is the ceiling", 0, 1, 40, 60, 0, 0, true, 40, 0, 0, false, true },
		{ "a strict floor must be under the feet", 0, 1, -8, 16, 0, FLOORCEIL_3DRESTRICT, true, 128, 0, 0, false, false },
		{ "which it is when standing on it", 0, 1, -8, 16, 16, FLOORCEIL_3DRESTRICT, true, 128, 16, 0, true, false },
		{ "a layer within a step fills a drop", -64, 1, -8, 0, 0, 0, true, 128, 0, 0, false, false },
		{ "a top out of step reach is a floor but fills no drop", -64, 1, -8, 30, 0, 0, true, 128, 30, -64, true, false },
		{ "no actor, no layers", 0, 1, -8, 16, 0, 0, false, 128, 0, 0, false, false },
		{ "only the layers with the planes ignored", 0, 1, 40, 60, 0, FLOORCEIL_3DONLY, true, 40, FIXED_MIN / 65536, 0, false, true },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(c.eastfloor));
		ASSERT_TRUE(level.ok);
		SolidLayer layer(&sectors[c.layersector], &sectors[1 - c.layersector], c.layerbottom, c.layertop, "LAYER");
		AActor *a = level.Place("Walker", 256, 128, c.z);
		FLineOpening open;
		P_LineOpening(open, c.withActor ? a : nullptr, &lines[MiddleLine], Units(256), Units(128), Units(256),
			Units(128), c.flags);
		EXPECT_EQ(open.top, Units(c.top)) << c.what;
		if (c.bottom == FIXED_MIN / 65536)
		{
			EXPECT_EQ(open.bottom, FIXED_MIN) << c.what;
		}
		else
		{
			EXPECT_EQ(open.bottom, Units(c.bottom)) << c.what;
		}
		EXPECT_EQ(open.lowestFloor, Units(c.lowestFloor)) << c.what;
		EXPECT_EQ(open.floorTexture.GetIndex() == layertex.GetIndex(), c.layerFloor) << c.what;
		EXPECT_EQ(open.ceilingTexture.GetIndex() == layertex.GetIndex(), c.layerCeiling) << c.what;
		a->Destroy();
	}

	// Asked for the layers alone, a one-sided wall has no other side to look into.
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	SolidLayer layer(&sectors[0], &sectors[1], -8, 16, "LAYER");
	AActor *a = level.Place("Walker", 20, 128);
	FLineOpening open;
	P_LineOpening(open, a, &lines[0], Units(0), Units(128), Units(20), Units(128), FLOORCEIL_3DONLY);
	EXPECT_EQ(open.top, FIXED_MAX);
	EXPECT_EQ(open.bottom, FIXED_MIN);
	EXPECT_FALSE(open.touchesMidTexture);
	a->Destroy();
}

}
