// Sector light effects, light transfers and the light changes of the specials.

#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <vector>

#include "compatibility.h"
#include "gamedef.h"
#include "engineerrors.h"
#include "farchive.h"
#include "g_level.h"
#include "g_save.h"
#include "m_compress.h"
#include "p_lights.h"
#include "p_tags.h"
#include "r_state.h"
#include "support/definitions.h"
#include "support/moverlevel.h"

using namespace testsupport;

namespace
{

// Rooms in a row, lit 100, 160, 200, ...; room 1 carries tag 5.
MapSector LitRooms(int i)
{
	MapSector s;
	static const int lights[] = { 100, 160, 200, 160, 160 };
	s.light = lights[i];
	if (i == 1) s.tag = 5;
	return s;
}

// The light levels of rooms 1 to 4 over 100 tics with one effect of each random kind running.
std::vector<int> RandomLightRun()
{
	MoverLevel room(ResourcesPath(), 5, 1, 128, LitRooms);
	EXPECT_TRUE(room.ok) << room.error;
	new DFlicker(&sectors[1], 200, 50);
	new DFireFlicker(&sectors[2]);
	new DLightFlash(&sectors[3]);
	new DStrobe(&sectors[4], 5, 10, false);
	std::vector<int> levels;
	for (int tic = 0; tic < 100; tic++)
	{
		room.RunTics(1);
		for (int i = 1; i <= 4; i++) levels.push_back(sectors[i].lightlevel);
	}
	return levels;
}

TEST(Lights, RandomEffectsRepeatFromTheSameSeed)
{
	std::vector<int> first = RandomLightRun();
	std::vector<int> second = RandomLightRun();
	EXPECT_EQ(first, second);
	// They did flicker.
	int changes = 0;
	for (size_t i = 4; i < first.size(); i++) changes += first[i] != first[i - 4];
	EXPECT_GT(changes, 20);
}

TEST(Lights, FlickerSetsTheUpperLevelAtOnce)
{
	MoverLevel room(ResourcesPath(), 5, 1, 128, LitRooms);
	ASSERT_TRUE(room.ok) << room.error;
	EV_StartLightFlickering(5, 230, 30);
	EXPECT_EQ(sectors[1].lightlevel, 230);
	room.RunTics(100);
	EXPECT_TRUE(sectors[1].lightlevel == 230 || sectors[1].lightlevel == 30);
}

TEST(Lights, FadeReachesItsLevelAndEnds)
{
	MoverLevel room(ResourcesPath(), 5, 1, 128, LitRooms);
	ASSERT_TRUE(room.ok) << room.error;
	sectors[1].lightlevel = 200;
	EV_StartLightFading(5, 100, 10);
	// Each tick's level: 200 first, 10 down each tic, 100 at the eleventh and twelfth.
	std::vector<int> expected = { 200, 190, 180, 170, 160, 150, 140, 130, 120, 110, 100, 100 };
	std::vector<int> got;
	for (size_t i = 0; i < expected.size(); i++)
	{
		room.RunTics(1);
		got.push_back(sectors[1].lightlevel);
	}
	EXPECT_EQ(got, expected);
	EXPECT_EQ(TThinkerIterator<DGlow2>().Next(), nullptr);
	// A fade of no time sets the level at once.
	EV_StartLightFading(5, 40, 0);
	EXPECT_EQ(sectors[1].lightlevel, 40);
}

TEST(Lights, GlowsSwingBetweenTheirLevels)
{
	MoverLevel room(ResourcesPath(), 5, 1, 128, LitRooms);
	ASSERT_TRUE(room.ok) << room.error;
	// A timed glow of no time makes nothing; one of 4 tics swings from 160 to 120 and back.
	EV_StartLightGlowing(5, 120, 160, 0);
	EXPECT_EQ(TThinkerIterator<DGlow2>().Next(), nullptr);
	EV_StartLightGlowing(5, 120, 160, 4);
	std::vector<int> got;
	for (int i = 0; i < 10; i++)
	{
		room.RunTics(1);
		got.push_back(sectors[1].lightlevel);
	}
	EXPECT_EQ(got, (std::vector<int>{ 160, 150, 140, 130, 120, 130, 140, 150, 160, 150 }));

	// The plain glow goes down by 8 to the darkest neighbour (100) and back up to its own level,
	// and holds still when both levels are the same.
	EV_StopLightEffect(5);
	sectors[1].lightlevel = 124;
	new DGlow(&sectors[1]);
	got.clear();
	for (int i = 0; i < 6; i++)
	{
		room.RunTics(1);
		got.push_back(sectors[1].lightlevel);
	}
	EXPECT_EQ(got, (std::vector<int>{ 116, 108, 108, 116, 116, 108 }));
	sectors[2].lightlevel = 100;
	new DGlow(&sectors[0]);
	room.RunTics(5);
	EXPECT_EQ(sectors[0].lightlevel, 100);
}

TEST(Lights, StrobeFromOwnLightFallsToZeroWhenNoNeighbourIsDarker)
{
	MoverLevel room(ResourcesPath(), 5, 1, 128, LitRooms);
	ASSERT_TRUE(room.ok) << room.error;
	DStrobe *strobe = new DStrobe(&sectors[0], 5, 10, true);
	EXPECT_EQ(strobe->m_MaxLight, 100);
	EXPECT_EQ(strobe->m_MinLight, 0);
	room.RunTics(1);
	EXPECT_EQ(sectors[0].lightlevel, 0);
	room.RunTics(10);
	EXPECT_EQ(sectors[0].lightlevel, 100);
}

TEST(Lights, PhasedChainTakesTurns)
{
	MoverLevel room(ResourcesPath(), 5, 1, 128, [](int i) {
		MapSector s = LitRooms(i);
		static const int specials[] = { 2, 3, 4, 0, 0 };
		s.special = specials[i];
		return s;
	});
	ASSERT_TRUE(room.ok) << room.error;
	new DPhased(&sectors[0]);
	int phases[3] = { -1, -1, -1 };
	TThinkerIterator<DPhased> it;
	DPhased *p;
	while ((p = it.Next()) != nullptr)
	{
		int index = int(p->GetSector() - sectors);
		ASSERT_LT(index, 3);
		phases[index] = p->m_Phase;
	}
	EXPECT_EQ(phases[0], 42);
	EXPECT_EQ(phases[1], 21);
	EXPECT_EQ(phases[2], 0);
	EXPECT_EQ(sectors[1].special, 0);
}

TEST(Lights, PhasedChainAroundARingEnds)
{
	// Four rooms around a corner form the ring 0-1-3-2-0 with the specials 4, 3, 4, 3: the chain
	// would come back to its start and go round for ever.
	MoverLevel room(ResourcesPath(), 2, 2, 128, [](int i) {
		MapSector s;
		static const int specials[] = { 4, 3, 3, 4 };
		s.special = specials[i];
		return s;
	});
	ASSERT_TRUE(room.ok) << room.error;
	new DPhased(&sectors[0]);
	std::vector<int> phases;
	TThinkerIterator<DPhased> it;
	DPhased *p;
	while ((p = it.Next()) != nullptr)
	{
		phases.push_back(p->m_Phase);
	}
	std::sort(phases.begin(), phases.end());
	EXPECT_EQ(phases, (std::vector<int>{ 0, 16, 32, 48 }));
}

TEST(Lights, TurnOnOffPartwayAndChange)
{
	MoverLevel room(ResourcesPath(), 5, 1, 128, LitRooms);
	ASSERT_TRUE(room.ok) << room.error;
	// Room 1 lies between 100 and 200.
	EV_TurnTagLightsOff(5);
	EXPECT_EQ(sectors[1].lightlevel, 100);
	EV_LightTurnOn(5, -1);
	EXPECT_EQ(sectors[1].lightlevel, 200);
	EV_LightTurnOn(5, 50);
	EXPECT_EQ(sectors[1].lightlevel, 50);
	EV_LightTurnOnPartway(5, FRACUNIT / 2);
	EXPECT_EQ(sectors[1].lightlevel, 125);	// halfway between its own 50 and the brightest 200
	EV_LightTurnOnPartway(5, 3 * FRACUNIT);	// clamped to full
	EXPECT_EQ(sectors[1].lightlevel, 200);
	EV_LightChange(5, -30);
	EXPECT_EQ(sectors[1].lightlevel, 170);
	EV_LightChange(5, 70000);
	EXPECT_EQ(sectors[1].lightlevel, 32767);
}

TEST(Lights, TurnOnWithoutNeighboursGivesTheValueAsked)
{
	// Without two-sided lines the brightest neighbour is the value asked for.
	MoverLevel alone(ResourcesPath(), 1, 1, 128, [](int) { MapSector s; s.tag = 5; return s; });
	ASSERT_TRUE(alone.ok) << alone.error;
	EV_LightTurnOn(5, -1);
	EXPECT_EQ(sectors[0].lightlevel, -1);
}

// With the compatible turn-on, the first tagged sector's level is given to the later ones, also
// when it found no neighbour brighter than the -1 asked for.
TEST(Lights, CompatibleTurnOnGivesTheFirstSectorsLevelToAll)
{
	// Room 1 sees 200 next to it, room 4 only 160; darkened, room 1's neighbours are below -1.
	struct Case { int neighbours; int first, laterCompat; } cases[] = { { 0, 200, 200 }, { -5, -1, -1 } };
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 5, 1, 128, [&](int i) {
			MapSector s = LitRooms(i);
			s.tag = i == 1 || i == 4 ? 5 : 0;
			if (c.neighbours != 0 && (i == 0 || i == 2)) s.light = c.neighbours;
			return s;
		});
		ASSERT_TRUE(room.ok) << room.error;
		for (bool compat : { false, true })
		{
			int saved = i_compatflags;
			if (compat) i_compatflags |= COMPATF_LIGHT;
			EV_LightTurnOn(5, -1);
			i_compatflags = saved;
			EXPECT_EQ(sectors[1].lightlevel, c.first) << compat << " " << c.neighbours;
			EXPECT_EQ(sectors[4].lightlevel, compat ? c.laterCompat : 160) << compat << " " << c.neighbours;
			sectors[1].lightlevel = 160;
			sectors[4].lightlevel = 160;
		}
	}
}

TEST(Lights, TransfersFollowTheSourceLevel)
{
	MoverLevel room(ResourcesPath(), 5, 1, 128, LitRooms);
	ASSERT_TRUE(room.ok) << room.error;
	new DLightTransfer(&sectors[0], 5, true);
	EXPECT_EQ(sectors[1].GetPlaneLight(sector_t::floor), 100);
	EXPECT_TRUE(sectors[1].GetFlags(sector_t::floor) & PLANEF_ABSLIGHTING);
	EXPECT_FALSE(sectors[1].GetFlags(sector_t::ceiling) & PLANEF_ABSLIGHTING);

	// The line between rooms 1 and 2 gets id 9 (the tags are hashed once, so they are made anew).
	line_t *line = GridLineBetween(1, 2);
	tagManager.Clear();
	tagManager.AddSectorTag(1, 5);
	tagManager.AddLineID(int(line - lines), 9);
	tagManager.HashTags();
	new DWallLightTransfer(&sectors[0], 9, DWallLightTransfer::WLF_SIDE1 | DWallLightTransfer::WLF_NOFAKECONTRAST);
	EXPECT_EQ(line->sidedef[0]->Light, 100);
	EXPECT_EQ(line->sidedef[0]->Flags & (WALLF_ABSLIGHTING | WALLF_NOFAKECONTRAST), WALLF_ABSLIGHTING | WALLF_NOFAKECONTRAST);
	EXPECT_EQ(line->sidedef[1]->Flags & WALLF_ABSLIGHTING, 0);

	// A strobe on the source: the transfers, ticking after the lights, see each new level.
	new DStrobe(&sectors[0], 220, 20, 3, 3);
	for (int i = 0; i < 8; i++)
	{
		room.RunTics(1);
		EXPECT_EQ(sectors[1].GetPlaneLight(sector_t::floor), sectors[0].lightlevel) << i;
		EXPECT_EQ(line->sidedef[0]->Light, sectors[0].lightlevel) << i;
	}
}

TEST(Lights, SavedGlowPeriodIsCheckedOnLoad)
{
	MoverLevel room(ResourcesPath(), 5, 1, 128, LitRooms);
	ASSERT_TRUE(room.ok) << room.error;
	DGlow2 *glow = new DGlow2(&sectors[1], 200, 100, 10, false);
	glow->m_MaxTics = 0;	// as a damaged savegame would have it
	glow->m_Tics = 5;
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		DObject *obj = glow;
		arc << obj;
	}
	glow->Destroy();
	file.Reopen();
	DObject *loaded = nullptr;
	{
		FArchive arc(file);
		arc << loaded;
	}
	ASSERT_NE(loaded, nullptr);
	DGlow2 *back = static_cast<DGlow2 *>(loaded);
	EXPECT_EQ(back->GetSector(), &sectors[1]);
	EXPECT_GT(back->m_MaxTics, 0);
	back->Tick();
	back->Tick();
	EXPECT_GE(sectors[1].lightlevel, 100);
	EXPECT_LE(sectors[1].lightlevel, 200);
}


// Files before version 3223 kept a transfer's last light in one byte: such a record is one byte
// shorter, and what the archive holds after it still reads in its place.
TEST(Lights, OldSavegamesKeepTheTransferLightInOneByte)
{
	MoverLevel room(ResourcesPath(), 5, 1, 128, LitRooms);
	ASSERT_TRUE(room.ok) << room.error;
	DLightTransfer *floor = new DLightTransfer(&sectors[0], 5, true);
	DWallLightTransfer *wall = new DWallLightTransfer(&sectors[0], 9, DWallLightTransfer::WLF_SIDE1);
	const int savedversion = SaveVersion;
	auto lastLight = [](DObject *obj) {
		return obj->IsKindOf(RUNTIME_CLASS(DLightTransfer)) ? static_cast<DLightTransfer *>(obj)->LastLight
			: static_cast<DWallLightTransfer *>(obj)->LastLight;
	};
	for (DThinker *transfer : { static_cast<DThinker *>(floor), static_cast<DThinker *>(wall) })
	{
		const char *what = transfer->GetClass()->TypeName.GetChars();
		unsigned size[2] = { 0, 0 };
		const int versions[2] = { 3222, SAVEVER };
		for (int v = 0; v < 2; v++)
		{
			SaveVersion = versions[v];
			FCompressedMemFile file;
			file.Open();
			{
				FArchive arc(file);
				DObject *obj = transfer;
				int marker = 0x5A5A;
				arc << obj << marker;
				size[v] = file.Tell();
			}
			file.Reopen();
			DObject *loaded = nullptr;
			int marker = 0;
			{
				FArchive arc(file);
				arc << loaded << marker;
			}
			EXPECT_EQ(marker, 0x5A5A) << what << " " << versions[v];
			ASSERT_NE(loaded, nullptr) << what;
			EXPECT_EQ(lastLight(loaded), 100) << what << " " << versions[v];
			loaded->Destroy();
		}
		EXPECT_EQ(size[0] + 1, size[1]) << what;
	}
	SaveVersion = savedversion;
}

}

namespace
{

// Levels from scripts and maps far outside the light range end at its edge instead of wrapping.
TEST(Lights, HugeLevelsSaturate)
{
	MoverLevel room(ResourcesPath(), 5, 1, 128, LitRooms);
	ASSERT_TRUE(room.ok) << room.error;
	// Each row: a change and the level room 1 (lit 160) ends at.
	struct Change { int delta; int level; } changes[] = {
		{ INT32_MAX - 10, 32767 }, { INT32_MAX, 32767 }, { INT32_MIN, -32768 }, { INT32_MIN + 10, -32768 },
	};
	for (const Change &c : changes)
	{
		sectors[1].lightlevel = 160;
		EV_LightChange(5, c.delta);
		EXPECT_EQ(sectors[1].lightlevel, c.level) << c.delta;
	}

	DFlicker *flicker = new DFlicker(&sectors[2], 70000, -70000);
	EXPECT_EQ(sectors[2].lightlevel, 32767);
	EXPECT_EQ(flicker->m_MaxLight, 32767);
	EXPECT_EQ(flicker->m_MinLight, -32768);

	// Each row: a phased light's base level and the byte it keeps.
	struct Base { int level; int kept; } bases[] = { { 300, 255 }, { 256, 255 }, { -1, 0 }, { 48, 48 } };
	for (const Base &b : bases)
	{
		EXPECT_EQ(int((new DPhased(&sectors[3], b.level))->m_BaseLevel), b.kept) << b.level;
		EXPECT_EQ(int((new DPhased(&sectors[3], b.level, 5))->m_BaseLevel), b.kept) << b.level;
	}
	sectors[0].lightlevel = 400;
	sectors[0].special = 2;
	EXPECT_EQ(int((new DPhased(&sectors[0]))->m_BaseLevel), 255);
}

}
