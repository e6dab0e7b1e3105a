// The fourth game's ammunition fill-up: it tops the toucher's bullets up to 50, is refused by a full
// belt, and without a bullet class gives nothing and says so by staying.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/tempfile.h"

#include "a_kestelitems.h"
#include "actor.h"
#include "dthinker.h"
#include "gamestat.h"
#include "g_level.h"

using namespace testsupport;

namespace
{

const char *const Toucher = "actor Toucher { +SOLID +PICKUP radius 16 height 56 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";
const char *const Bullets = "actor ClipOfBullets : Ammo { Inventory.MaxAmount 250 states {\n Spawn:\n  BLIT A -1\n  stop\n }\n}\n";

// A copy of the engine's definitions in which the fourth game's bullets go by another name, as in
// data that lacks the class.
std::string ResourcesWithoutBullets()
{
	static TempDir copy;
	namespace fs = std::filesystem;
	const std::string root = ResourcesPath();
	for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root + "/actors"))
	{
		if (!entry.is_regular_file()) continue;
		std::string rel = fs::relative(entry.path(), root).generic_string();
		std::ifstream in(entry.path(), std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		std::string body = text.str();
		for (size_t at = body.find("ClipOfBullets"); at != std::string::npos; at = body.find("ClipOfBullets", at + 1))
		{
			body.replace(at, 13, "ClipOfDarts__");
		}
		copy.AddFile(rel, body);
	}
	for (const char *file : { "decorate.txt", "tkrsupp.txt" })
	{
		std::ifstream in(root + "/" + file, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		copy.AddFile(file, text.str());
	}
	return copy.Path();
}

class AmmoFillup : public ::testing::Test
{
protected:
	void Load(bool withBullets)
	{
		std::vector<std::string> defs{ Toucher };
		if (withBullets) defs.push_back(Bullets);
		// Without bullets: the engine's definitions with the bullets renamed.
		LoadedDefinitions loaded = withBullets ? LoadDefinitions(defs)
			: LoadDefinitionsFrom(ResourcesWithoutBullets(), defs, "", {});
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 256));
		ASSERT_TRUE(room->ok);
		gamestate = GS_LEVEL;
		toucher = Make("Toucher");
		ASSERT_NE(toucher, nullptr);
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	static AActor *Make(const char *cls)
	{
		return AActor::StaticSpawn(PClass::FindClass(cls), 128 * FRACUNIT, 128 * FRACUNIT, 0, NO_REPLACE);
	}
	// Offers a fresh fill-up to the toucher; whether it was taken.
	bool Touch()
	{
		AInventory *fill = static_cast<AInventory *>(Make("AmmoFillup"));
		return fill->CallTryPickup(toucher);
	}
	std::unique_ptr<PlayLevel> room;
	AActor *toucher = nullptr;
};

TEST_F(AmmoFillup, TopsTheBulletsUpToFifty)
{
	ASSERT_NO_FATAL_FAILURE(Load(true));
	const PClass *clip = PClass::FindClass("ClipOfBullets");
	EXPECT_TRUE(Touch()) << "given when the toucher has none";
	ASSERT_NE(toucher->FindInventory(clip), nullptr);
	EXPECT_EQ(toucher->FindInventory(clip)->Amount, 50);
	toucher->FindInventory(clip)->Amount = 20;
	EXPECT_TRUE(Touch());
	EXPECT_EQ(toucher->FindInventory(clip)->Amount, 50);
	toucher->FindInventory(clip)->Amount = 70;
	EXPECT_FALSE(Touch()) << "a belt of 50 or more refuses it";
	EXPECT_EQ(toucher->FindInventory(clip)->Amount, 70);
}

TEST_F(AmmoFillup, WithoutABulletClassNothingIsTaken)
{
	ASSERT_NO_FATAL_FAILURE(Load(false));
	EXPECT_FALSE(Touch());
	EXPECT_EQ(toucher->Inventory, nullptr);
}

}
