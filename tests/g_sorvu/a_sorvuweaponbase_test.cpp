// The third game's weapon families as the engine's definitions make them: every weapon, mana and
// piece number spawns its class, the weapons belong to their class's family, the fourth weapons
// are assembled from their three pieces (by their class only), the melee turn, the checked state
// offset, the two flash counters' tints and their savegame byte, and the scatter of pieces.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/archivefile.h"
#include "support/consolecapture.h"
#include "support/ednumthings.h"
#include "support/mapinfo.h"
#include "support/sorvuweapons.h"
#include "support/tempfile.h"

#include "a_sorvuweaponbase.h"
#include "c_cvars.h"
#include "mapdata.h"
#include "farchive.h"
#include "g_game.h"
#include "g_mapinfo.h"
#include "info.h"
#include "p_mapthings.h"
#include "p_things.h"
#include "sprites.h"
#include "textures.h"
#include "thingdef.h"

using namespace testsupport;

EXTERN_CVAR(Int, paletteflash);

namespace
{


struct EdNumCase { int ednum; const char *cls; };
const EdNumCase WeaponEdNums[] = {
	{ 122, "Mana1" }, { 124, "Mana2" }, { 8004, "Mana3" },
	{ 8010, "FWeapAxe" }, { 123, "FWeapHammer" }, { 12, "FWeaponPiece1" }, { 13, "FWeaponPiece2" },
	{ 16, "FWeaponPiece3" },
	{ 10, "CWeapStaff" }, { 8009, "CWeapFlame" }, { 18, "CWeaponPiece1" }, { 19, "CWeaponPiece2" },
	{ 20, "CWeaponPiece3" },
	{ 53, "MWeapFrost" }, { 8040, "MWeapLightning" }, { 21, "MWeaponPiece1" }, { 22, "MWeaponPiece2" },
	{ 23, "MWeaponPiece3" },
};

class SorvuWeaponBase : public SorvuWeaponRoom
{
};

}

// The game's MAPINFO gives each weapon, mana and piece number its class, and a map thing of each
// number spawns it.
TEST_F(SorvuWeaponBase, EveryWeaponEditorNumberSpawnsItsClass)
{
	TempDir dir;
	ResetMapInfoState();
	std::vector<ArchiveEntry> core = MapInfoResources();
	// The room's map goes with the lump directory the MAPINFO needs; a new room is built after.
	TearDown();
	LoadCoreAndWads(dir, core, {});
	G_ParseMapInfo("mapinfo/sorvu.txt");
	std::string out = CaptureConsole([] {
		InitActorNumsFromMapinfo();
		InitSpawnablesFromMapinfo();
	});
	EXPECT_EQ(out.find("Unknown actor class"), std::string::npos) << out;
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 4096));
	ASSERT_TRUE(room->ok);
	ExpectEditorNumbersSpawnTheirClasses(WeaponEdNums);
	TolmEdMap.Clear();
	SpawnableThings.Clear();
	ResetMapInfoState();
}

// Each class's weapons derive from its family, take its mana and fill its slots in order.
TEST_F(SorvuWeaponBase, WeaponsBelongToTheirFamilyAndSlots)
{
	struct Case { const char *player; const char *base; const char *weapons[4]; const char *ammo1[4]; };
	const Case cases[] = {
		{ "FighterPlayer", "FighterWeapon", { "FWeapFist", "FWeapAxe", "FWeapHammer", "FWeapQuietus" },
			{ nullptr, "Mana1", "Mana2", "Mana1" } },
		{ "ClericPlayer", "ClericWeapon", { "CWeapMace", "CWeapStaff", "CWeapFlame", "CWeapWraithverge" },
			{ nullptr, "Mana1", "Mana2", "Mana1" } },
		{ "MagePlayer", "MageWeapon", { "MWeapWand", "MWeapFrost", "MWeapLightning", "MWeapBloodscourge" },
			{ nullptr, "Mana1", "Mana2", "Mana1" } },
	};
	for (const Case &c : cases)
	{
		player->weapons.StandardSetup(Class(c.player));
		for (int i = 0; i < 4; ++i)
		{
			const PClass *cls = Class(c.weapons[i]);
			ASSERT_NE(cls, nullptr) << c.weapons[i];
			EXPECT_TRUE(cls->IsDescendantOf(Class(c.base))) << c.weapons[i];
			AWeapon *def = static_cast<AWeapon *>(Defaults(c.weapons[i]));
			EXPECT_EQ(def->AmmoType1, c.ammo1[i] != nullptr ? Class(c.ammo1[i]) : nullptr) << c.weapons[i];
			int slot = -1, index = -1;
			EXPECT_TRUE(player->weapons.LocateWeapon(cls, &slot, &index)) << c.weapons[i];
			EXPECT_EQ(slot, i + 1) << c.weapons[i];
		}
		// The fourth weapons drink both manas.
		AWeapon *fourth = static_cast<AWeapon *>(Defaults(c.weapons[3]));
		EXPECT_TRUE(fourth->WeaponFlags & WIF_PRIMARY_USES_BOTH) << c.weapons[3];
		EXPECT_EQ(fourth->AmmoType2, Class("Mana2")) << c.weapons[3];
	}
}

// Three pieces make the fourth weapon, for their own class only.
TEST_F(SorvuWeaponBase, FourthWeaponsAreAssembledFromTheirPieces)
{
	struct Case { const char *player; const char *prefix; const char *weapon; };
	const Case cases[] = {
		{ "FighterPlayer", "FWeaponPiece", "FWeapQuietus" },
		{ "ClericPlayer", "CWeaponPiece", "CWeapWraithverge" },
		{ "MagePlayer", "MWeaponPiece", "MWeapBloodscourge" },
	};
	for (const Case &c : cases)
	{
		playerClass = c.player;
		TearDown();
		SetUp();
		for (int piece = 1; piece <= 3; ++piece)
		{
			EXPECT_EQ(body->FindInventory(Class(c.weapon)), nullptr) << c.weapon << " before piece " << piece;
			std::string name = std::string(c.prefix) + std::to_string(piece);
			AActor *item = SpawnAt(name.c_str(), 220, 512);
			ASSERT_NE(item, nullptr) << name;
			static_cast<AInventory *>(item)->Touch(body);
		}
		EXPECT_NE(body->FindInventory(Class(c.weapon)), nullptr) << c.weapon << " not assembled";
	}
	// Another class's piece stays where it lies.
	playerClass = "MagePlayer";
	TearDown();
	SetUp();
	AActor *item = SpawnAt("FWeaponPiece1", 220, 512);
	static_cast<AInventory *>(item)->Touch(body);
	EXPECT_FALSE(item->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(body->FindInventory(RUNTIME_CLASS(AWeaponHolder)), nullptr);
}

// The melee turn: exactly onto a target within five degrees, five degrees towards one further off.
TEST_F(SorvuWeaponBase, MeleeTurnTowardsTheHit)
{
	struct Case { double degrees; angle_t expected; };
	const Case cases[] = {
		{ 3, 0 }, { -3, 0 }, { 10, ANGLE_1 * 5 }, { -10, angle_t(0) - ANGLE_1 * 5 }, { 0, 0 },
	};
	AActor *target = PlaceTarget(100);
	for (const Case &c : cases)
	{
		double r = c.degrees * M_PI / 180;
		target->SetXYZ(body->X() + Units(100 * cos(r)), body->Y() + Units(100 * sin(r)), target->Z());
		body->angle = 0;
		AdjustPlayerAngle(body, target);
		if (c.expected == 0 && c.degrees != 0)
		{
			EXPECT_EQ(body->angle, body->AngleTo(target)) << c.degrees;
		}
		else
		{
			EXPECT_EQ(body->angle, c.expected) << c.degrees;
		}
	}
}

// A state offset from a label stays within the class that defines the label.
TEST_F(SorvuWeaponBase, StateOffsetsAreChecked)
{
	extra = "actor ShortAxe : FWeapAxe { states {\n Fire:\n  FAXE B 4\n  FAXE C 4\n  Goto Ready\n }\n}\n";
	TearDown();
	SetUp();
	AWeapon *axe = Give("FWeapAxe");
	FState *fire = axe->FindState(NAME_Fire);
	ASSERT_NE(fire, nullptr);
	EXPECT_EQ(SorvuWeaponState(axe, NAME_Fire, 5), fire + 5);
	EXPECT_EQ(SorvuWeaponState(axe, NAME_Fire, 100000), nullptr);
	EXPECT_EQ(SorvuWeaponState(axe, NAME_Fire, -1), nullptr);
	EXPECT_EQ(SorvuWeaponState(axe, FName("NoSuchLabel"), 0), nullptr);
	// The short axe's own Fire is two states before the end of its own list... and the label's class
	// owns only those, so five further is refused.
	AWeapon *shortaxe = Give("ShortAxe");
	FState *shortfire = shortaxe->FindState(NAME_Fire);
	ASSERT_NE(shortfire, nullptr);
	EXPECT_EQ(SorvuWeaponState(shortaxe, NAME_Fire, 1), shortfire + 1);
	EXPECT_EQ(SorvuWeaponState(shortaxe, NAME_Fire, 5), nullptr);
	EXPECT_EQ(SorvuWeaponState(nullptr, NAME_Fire, 0), nullptr);
}

// The flash counters' tints, with and without the palette flash, and the counter in a savegame.
TEST_F(SorvuWeaponBase, FlashCountersTintTheScreen)
{
	struct Case { const char *weapon; int flash; int count; uint32_t argb; };
	const Case cases[] = {
		{ "CWeapWraithverge", 1, 3, 0x80464646 }, { "CWeapWraithverge", 1, 2, 0x80646464 },
		{ "CWeapWraithverge", 1, 1, 0x80828282 }, { "CWeapWraithverge", 1, 0, 0 },
		{ "CWeapWraithverge", 0, 3, 0x80838383 }, { "CWeapWraithverge", 0, 1, 0x2A838383 },
		{ "CWeapWraithverge", 0, 0, 0x00838383 },
		{ "MWeapBloodscourge", 1, 3, 0x80644900 }, { "MWeapBloodscourge", 1, 2, 0x807D5C00 },
		{ "MWeapBloodscourge", 1, 1, 0x80966E00 }, { "MWeapBloodscourge", 1, 4, 0 },
		{ "MWeapBloodscourge", 0, 2, 0x55976E00 },
	};
	int saved = paletteflash;
	for (const Case &c : cases)
	{
		AWeapon *weapon = Give(c.weapon);
		ASSERT_NE(weapon, nullptr) << c.weapon;
		if (weapon->IsKindOf(RUNTIME_CLASS(ACWeapWraithverge)))
		{
			static_cast<ACWeapWraithverge *>(weapon)->CHolyCount = BYTE(c.count);
		}
		else
		{
			static_cast<AMWeapBloodscourge *>(weapon)->MStaffCount = BYTE(c.count);
		}
		paletteflash = c.flash;
		EXPECT_EQ(uint32_t(weapon->GetBlend()), c.argb) << c.weapon << " flash " << c.flash << " count " << c.count;
	}
	paletteflash = saved;
}

// A_DropWeaponPieces: nothing without a first piece; with all three, three dropped pieces a third
// of a turn apart; with a missing second, the third comes or not as the draw decides.
TEST_F(SorvuWeaponBase, WeaponPiecesScatter)
{
	extra = "actor DropAll { states {\n Spawn:\n  TNT1 A -1\n  stop\n Death:\n"
		"  TNT1 A 1 A_DropWeaponPieces(\"FWeaponPiece1\", \"FWeaponPiece2\", \"FWeaponPiece3\")\n  stop\n }\n}\n"
		"actor DropNoFirst : DropAll { states {\n Death:\n"
		"  TNT1 A 1 A_DropWeaponPieces(\"none\", \"FWeaponPiece2\", \"FWeaponPiece3\")\n  stop\n }\n}\n"
		"actor DropNoSecond : DropAll { states {\n Death:\n"
		"  TNT1 A 1 A_DropWeaponPieces(\"FWeaponPiece1\", \"none\", \"FWeaponPiece3\")\n  stop\n }\n}\n";
	TearDown();
	SetUp();
	auto pieces = [] { return Count("FWeaponPiece1") + Count("FWeaponPiece2") + Count("FWeaponPiece3"); };

	AActor *all = SpawnAt("DropAll", 500, 500);
	all->velx = FRACUNIT * 2;
	all->velz = FRACUNIT * 3;
	all->SetState(all->FindState(NAME_Death));
	EXPECT_EQ(pieces(), 3);
	std::vector<AActor *> dropped;
	TThinkerIterator<AActor> it;
	AActor *a;
	while ((a = it.Next()) != nullptr)
	{
		if (a->GetClass()->IsDescendantOf(Class("FighterWeaponPiece"))) dropped.push_back(a);
	}
	ASSERT_EQ(dropped.size(), 3u);
	fixed_t sumx = 0, sumy = 0;
	for (AActor *p : dropped)
	{
		EXPECT_TRUE(p->flags & MF_DROPPED);
		EXPECT_EQ(p->velz, FRACUNIT * 3);
		sumx += p->velx - FRACUNIT * 2;
		sumy += p->vely;
	}
	// Three unit pushes a third of a turn apart (2730 of 8192 fine steps) nearly cancel out.
	EXPECT_LE(abs(sumx), 64);
	EXPECT_LE(abs(sumy), 64);
	for (AActor *p : dropped) p->Destroy();

	AActor *nofirst = SpawnAt("DropNoFirst", 500, 500);
	nofirst->SetState(nofirst->FindState(NAME_Death));
	EXPECT_EQ(pieces(), 0);

	int sawThird = 0, sawOnlyFirst = 0;
	for (int seed = 0; seed < 8; ++seed)
	{
		AActor *nosecond = SpawnAt("DropNoSecond", 500, 500);
		nosecond->SetState(nosecond->FindState(NAME_Death));
		EXPECT_EQ(Count("FWeaponPiece2"), 0);
		EXPECT_EQ(Count("FWeaponPiece1"), 1);
		if (Count("FWeaponPiece3") == 1) ++sawThird;
		else ++sawOnlyFirst;
		TThinkerIterator<AActor> it2;
		while ((a = it2.Next()) != nullptr)
		{
			if (a->GetClass()->IsDescendantOf(Class("FighterWeaponPiece"))) a->Destroy();
		}
	}
	EXPECT_GT(sawThird, 0);
	EXPECT_GT(sawOnlyFirst, 0);
}

// The flash counters go into a savegame as one byte after the weapon's record and come back; a
// damaged file's count past a fresh shot's 3 comes back as 3.
TEST_F(SorvuWeaponBase, FlashCountersAreSaved)
{
	struct Case { const char *weapon; int count; int loaded; };
	const Case cases[] = {
		{ "CWeapWraithverge", 2, 2 }, { "MWeapBloodscourge", 3, 3 },
		{ "CWeapWraithverge", 200, 3 }, { "MWeapBloodscourge", 4, 3 },
	};
	// The player colours are not set up here; every sprite counts as a standard one.
	int savedStd = NumStdSprites;
	NumStdSprites = int(sprites.Size());
	struct StdBack { int v; ~StdBack() { NumStdSprites = v; } } stdBack{ savedStd };
	TexMan.Init();
	struct TexturesGone { ~TexturesGone() { TexMan.DeleteAll(); } } texturesGone;
	for (const Case &c : cases)
	{
		AActor *weapon = SpawnAt(c.weapon, 300, 300);
		ASSERT_NE(weapon, nullptr) << c.weapon;
		auto counter = [](AActor *w) -> BYTE & {
			if (w->IsKindOf(RUNTIME_CLASS(ACWeapWraithverge))) return static_cast<ACWeapWraithverge *>(w)->CHolyCount;
			return static_cast<AMWeapBloodscourge *>(w)->MStaffCount;
		};
		counter(weapon) = BYTE(c.count);
		Bytes saved = Store([&](FArchive &arc) { weapon->Serialize(arc); });
		AActor *loaded = SpawnAt(c.weapon, 500, 300);
		loaded->UnlinkFromWorld();
		EXPECT_EQ(LoadError(saved, [&](FArchive &arc) { loaded->Serialize(arc); }), "no error") << c.weapon;
		EXPECT_EQ(counter(loaded), c.loaded) << c.weapon << " saved with " << c.count;
		// One byte more than the plain weapon record.
		counter(weapon) = 0;
		Bytes zero = Store([&](FArchive &arc) { weapon->Serialize(arc); });
		ASSERT_EQ(zero.size(), saved.size()) << c.weapon;
		EXPECT_NE(zero, saved) << c.weapon;
	}
}

// Mana pickups: blue and green give their own 15, combined mana 20 of each.
TEST_F(SorvuWeaponBase, ManaPickups)
{
	struct Case { const char *item; int blue; int green; };
	const Case cases[] = { { "Mana1", 15, 0 }, { "Mana2", 0, 15 }, { "Mana3", 20, 20 } };
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		AActor *item = SpawnAt(c.item, 220, 512);
		ASSERT_NE(item, nullptr) << c.item;
		static_cast<AInventory *>(item)->Touch(body);
		EXPECT_EQ(Ammo("Mana1"), c.blue) << c.item;
		EXPECT_EQ(Ammo("Mana2"), c.green) << c.item;
	}
}

// A short fight with each class's weapons runs the same way twice from the same seed: the same
// damage, mana and leftovers.
TEST_F(SorvuWeaponBase, FightsRepeatFromTheSameSeed)
{
	struct Case { const char *player; const char *weapons[4]; };
	const Case cases[] = {
		{ "FighterPlayer", { "FWeapFist", "FWeapAxe", "FWeapHammer", "FWeapQuietus" } },
		{ "ClericPlayer", { "CWeapMace", "CWeapStaff", "CWeapFlame", "CWeapWraithverge" } },
		{ "MagePlayer", { "MWeapWand", "MWeapFrost", "MWeapLightning", "MWeapBloodscourge" } },
	};
	for (const Case &c : cases)
	{
		auto fight = [&]() {
			playerClass = c.player;
			TearDown();
			SetUp();
			AActor *near = PlaceTarget(60, "SorvuMonster");
			AActor *far = SpawnAt("SorvuMonster", 500, 560);
			SetAmmo("Mana1", 200);
			SetAmmo("Mana2", 200);
			std::vector<int> outcome;
			for (const char *w : c.weapons)
			{
				AWeapon *weapon = Give(w);
				Ready(weapon);
				for (int i = 0; i < 35; ++i) Tic(BT_ATTACK);
				outcome.push_back(near->health);
				outcome.push_back(far->health);
			}
			outcome.push_back(Ammo("Mana1"));
			outcome.push_back(Ammo("Mana2"));
			int actors = 0;
			TThinkerIterator<AActor> it;
			while (it.Next() != nullptr) ++actors;
			outcome.push_back(actors);
			return outcome;
		};
		std::vector<int> first = fight();
		std::vector<int> second = fight();
		EXPECT_EQ(first, second) << c.player;
		EXPECT_LT(first[0], 100000) << c.player << " never hurt the near target";
	}
}
