// Sky viewpoints and the sector setters: the default sky box, the sky picker with its message and
// flags, the silencer, the flag setter and the colour and fog setters.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/renderfixture.h"

#include "a_skies.h"
#include "dthinker.h"
#include "g_level.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

namespace
{

// Spawns sky and sector-setting things into a level of two rooms side by side and checks what each
// leaves in the global sectors and level. Thing fills in the arguments only after the spawn, so
// the tests call PostBeginPlay by hand to make a thing act on them. An x below 256 lands in sector
// 0, and 300 lands in sector 1.
class SkiesAndSetters : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ "actor Dummy {}\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(2, 1, 256));
		ASSERT_TRUE(room->ok);
		// The level is global, and the first viewpoint spawned must find no default already set.
		level.DefaultSkybox = nullptr;
	}
	void TearDown() override
	{
		// Things go before the room because destroying one can still write to its sector, as a
		// silencer does.
		DThinker::DestroyAllThinkers();
		level.DefaultSkybox = nullptr;
		room.reset();
	}
	AActor *Thing(const char *cls, int x, std::vector<int> args = {}, int tid = 0)
	{
		AActor *a = AActor::StaticSpawn(Class(cls), x * FRACUNIT, 128 * FRACUNIT, 0, NO_REPLACE);
		for (size_t i = 0; i < args.size(); ++i) a->args[i] = args[i];
		// A tid of 0 means the thing is unnamed; any other must be hashed before a picker can find
		// it.
		if (tid != 0)
		{
			a->tid = tid;
			a->AddToHash();
		}
		return a;
	}
	std::unique_ptr<PlayLevel> room;
};

TEST_F(SkiesAndSetters, DefaultSkyBoxAndPickers)
{
	AActor *first = Thing("SkyViewpoint", 100);
	// A later viewpoint does not take over as default, nor does it inherit the role when the first
	// is destroyed.
	Thing("SkyViewpoint", 120);
	EXPECT_EQ(level.DefaultSkybox, first);
	first->Destroy();
	EXPECT_EQ(level.DefaultSkybox, nullptr);

	// A picker naming a missing viewpoint says so and changes nothing.
	std::string printed = CaptureConsole([&] { Thing("SkyPicker", 300, { 55 })->PostBeginPlay(); });
	EXPECT_NE(printed.find("Can't find SkyViewpoint 55 for sector 1"), std::string::npos) << printed;
	EXPECT_EQ(sectors[1].MoreFlags & (SECF_NOCEILINGSKYBOX | SECF_NOFLOORSKYBOX), 0);

	AActor *box = Thing("SkyViewpoint", 140, {}, 9);
	struct Row { int args1; bool ceiling, floor; };
	// Bit 1 of the second argument leaves the floor alone and bit 2 the ceiling, so 3 sets
	// neither.
	const Row rows[] = { { 0, true, true }, { 1, true, false }, { 2, false, true }, { 3, false, false } };
	for (const Row &r : rows)
	{
		// Both planes are cleared for each row, or the box set by row 0 would still be there in
		// row 1, whose floor must stay empty.
		sectors[1].SkyBoxes[sector_t::ceiling] = nullptr;
		sectors[1].SkyBoxes[sector_t::floor] = nullptr;
		AActor *picker = Thing("SkyPicker", 300, { 9, r.args1 });
		picker->PostBeginPlay();
		EXPECT_TRUE(picker->ObjectFlags & OF_EuthanizeMe);
		EXPECT_EQ(sectors[1].SkyBoxes[sector_t::ceiling] == box, r.ceiling) << r.args1;
		EXPECT_EQ(sectors[1].SkyBoxes[sector_t::floor] == box, r.floor) << r.args1;
	}
	// With no viewpoint the sector is forced to the plain sky.
	Thing("SkyPicker", 300, { 0, 0 })->PostBeginPlay();
	EXPECT_EQ(sectors[1].SkyBoxes[sector_t::ceiling], nullptr);
	EXPECT_EQ(sectors[1].MoreFlags & (SECF_NOCEILINGSKYBOX | SECF_NOFLOORSKYBOX),
		SECF_NOCEILINGSKYBOX | SECF_NOFLOORSKYBOX);
}

TEST_F(SkiesAndSetters, SectorSetters)
{
	AActor *a = Thing("SectorSilencer", 100);
	AActor *b = Thing("SectorSilencer", 110);
	EXPECT_TRUE(sectors[0].Flags & SECF_SILENT);
	a->Destroy();
	EXPECT_FALSE(sectors[0].Flags & SECF_SILENT) << "the flag goes with either silencer";
	b->Destroy();

	// Its args are read as it begins play: they come from the map thing, here the defaults.
	Defaults("SectorFlagSetter")->args[0] = 0x40;
	AActor *setter = Thing("SectorFlagSetter", 300);
	// The default is shared by later spawns of the class, so it is put back at once.
	Defaults("SectorFlagSetter")->args[0] = 0;
	EXPECT_TRUE(sectors[1].Flags & 0x40);
	EXPECT_FALSE(setter->ObjectFlags & OF_EuthanizeMe);

	SetRenderPalette();
	AActor *color = Thing("ColorSetter", 100, { 255, 128, 0, 20 });
	color->PostBeginPlay();
	ASSERT_NE(sectors[0].ColorMap, nullptr);
	EXPECT_EQ(sectors[0].ColorMap->Color, PalEntry(255, 128, 0));
	EXPECT_EQ(sectors[0].ColorMap->Desaturate, 20);
	EXPECT_TRUE(color->ObjectFlags & OF_EuthanizeMe);
	AActor *fade = Thing("FadeSetter", 100, { 0, 0, 64 });
	fade->PostBeginPlay();
	EXPECT_EQ(sectors[0].ColorMap->Fade, PalEntry(0, 0, 64));
	// The fade is set on top of the earlier colour, which must survive it.
	EXPECT_EQ(sectors[0].ColorMap->Color, PalEntry(255, 128, 0));
	EXPECT_TRUE(fade->ObjectFlags & OF_EuthanizeMe);
}

}
