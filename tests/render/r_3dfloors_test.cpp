// Tests of the renderer's 3D-floor bookkeeping: the height list of a frame, the clip copies of
// a pass and the sky-box stack.
#include <gtest/gtest.h>
#include <string.h>
#include <vector>

#include "p_3dfloors.h"
#include "r_3dfloors.h"
#include "r_bsp.h"
#include "r_main.h"
#include "r_plane.h"
#include "r_renderer.h"

namespace
{

std::vector<int> Heights()
{
	std::vector<int> out;
	for (HeightEntry *e = height_top; e != nullptr; e = e->nextEntry)
	{
		out.push_back(e->height >> FRACBITS);
		if (e->nextEntry != nullptr) EXPECT_EQ(e->nextEntry->prevEntry, e);
	}
	if (height_top != nullptr) EXPECT_EQ(height_top->prevEntry, nullptr);
	if (height_cur != nullptr) EXPECT_EQ(height_cur->nextEntry, nullptr);
	return out;
}

class Floor3DClips : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// A sector from 0 to 128, its centre at the origin.
		sec.soundorg[0] = sec.soundorg[1] = 0;
		sec.floorplane.set(0, 0, FRACUNIT, 0);
		sec.ceilingplane.set(0, 0, -FRACUNIT, 128 << FRACBITS);
		viewx = viewy = 0;
		fakeActive = 0;
	}
	void TearDown() override
	{
		R_3D_DeleteHeights();
		R_3D_ResetClip();
	}
	void Add(int height)
	{
		secplane_t plane;
		plane.set(0, 0, FRACUNIT, -(height << FRACBITS));
		R_3D_AddHeight(&plane, &sec);
	}
	sector_t sec;
};

TEST_F(Floor3DClips, HeightsAreSortedAndDistinct)
{
	struct Case
	{
		std::vector<int> add;
		std::vector<int> list;
	};
	const Case cases[] = {
		{ { 64 }, { 64 } },
		{ { 64, 32, 96, 48, 80 }, { 32, 48, 64, 80, 96 } },
		{ { 40, 40, 40 }, { 40 } },						// one entry per height
		{ { 0, 128, 200, -5 }, {} },					// at the floor or ceiling, or outside
		{ { 1, 127, 64, 1 }, { 1, 64, 127 } },
	};
	for (const Case &c : cases)
	{
		R_3D_DeleteHeights();
		fakeActive = 0;
		for (int h : c.add) Add(h);
		EXPECT_EQ(Heights(), c.list);
		EXPECT_EQ(height_max, int(c.list.size()) - 1);
		EXPECT_EQ(fakeActive != 0, !c.list.empty());
	}
	R_3D_DeleteHeights();
	EXPECT_EQ(height_top, nullptr);
	EXPECT_EQ(height_max, -1);
}

// A sky box's view has a list of its own; leaving it gives the main view's back, an empty one too.
TEST_F(Floor3DClips, SkyboxesKeepTheViewsList)
{
	Add(10);
	Add(20);
	HeightEntry *top = height_top;
	int skyboxes = CurrentSkybox;
	R_3D_EnterSkybox();
	EXPECT_EQ(CurrentSkybox, skyboxes + 1);
	EXPECT_EQ(Heights(), std::vector<int>());
	Add(50);
	R_3D_EnterSkybox();
	R_3D_LeaveSkybox();
	EXPECT_EQ(Heights(), std::vector<int>{ 50 });
	R_3D_DeleteHeights();
	R_3D_LeaveSkybox();
	EXPECT_EQ(CurrentSkybox, skyboxes);
	EXPECT_EQ(height_top, top);
	EXPECT_EQ(Heights(), (std::vector<int>{ 10, 20 }));
	EXPECT_EQ(height_max, 1);
}

// A clip copy holds the column clips of the moment and belongs to its 3D floor until the reset.
TEST_F(Floor3DClips, ClipCopiesBelongToTheirFloorUntilReset)
{
	F3DFloor a, b;
	for (int i = 0; i < MAXWIDTH; ++i)
	{
		floorclip[i] = short(100 + (i & 7));
		ceilingclip[i] = short(i & 3);
	}
	fakeFloor = &a;
	R_3D_NewClip();
	floorclip[5] = 7;
	fakeFloor = &b;
	R_3D_NewClip();
	ASSERT_NE(a.floorclip, nullptr);
	EXPECT_EQ(a.floorclip[5], 105);
	EXPECT_EQ(b.floorclip[5], 7);
	EXPECT_EQ(a.ceilingclip[3], 3);
	EXPECT_EQ(clip_top->floor3D, &a);
	EXPECT_EQ(clip_cur->floor3D, &b);
	R_3D_ResetClip();
	EXPECT_EQ(a.floorclip, nullptr);
	EXPECT_EQ(b.ceilingclip, nullptr);
	EXPECT_EQ(clip_top, nullptr);
	fakeFloor = nullptr;
}

// An error inside a frame leaves no 3D-floor state for the next: entered sky boxes are left,
// clip copies and heights freed.
TEST_F(Floor3DClips, ErrorCleanupUnwindsEverything)
{
	F3DFloor floor3d;
	Add(30);
	R_3D_EnterSkybox();
	Add(40);
	R_3D_EnterSkybox();
	fakeFloor = &floor3d;
	R_3D_NewClip();
	fake3D = F3DPASS_BACK;
	fakeActive = 1;
	{
		FSoftwareRenderer renderer;
		renderer.ErrorCleanup();
	}
	EXPECT_EQ(CurrentSkybox, 0);
	EXPECT_EQ(height_top, nullptr);
	EXPECT_EQ(height_max, -1);
	EXPECT_EQ(clip_top, nullptr);
	EXPECT_EQ(floor3d.floorclip, nullptr);
	EXPECT_EQ(fake3D, 0);
	EXPECT_EQ(fakeActive, 0);
	fakeFloor = nullptr;
}

}
