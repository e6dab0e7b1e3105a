// The Sigil: picking up pieces grows the one held Sigil (a piece no better stays where it lies),
// pieces given by a dying monster or a cheat reach every player, each piece count fires its own
// attack at its own cost in health that armour never takes, and the piece count picks the states
// of the pickup and of the weapon layer, with offsets that cannot leave the class.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/archivefile.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "a_pickups.h"
#include "a_sigil.h"
#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_pspr.h"
#include "r_main.h"
#include "tables.h"
#include "textures.h"

using namespace testsupport;

void AF_A_SelectSigilView(AActor *self, AActor *stateowner, FState *CallingState, int ParameterIndex,
	StateCallData *statecall);

namespace
{

const char *const Fixture =
	"actor SigilTarget { Health 100000 Radius 40 Height 128 Mass 100000 +SOLID +SHOOTABLE +NOBLOOD\n"
	" states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n"
	"actor SigilTester : PlayerPawn { Speed 1 Health 100 Radius 16 Height 56 Player.DisplayName \"Tester\"\n"
	" states {\n Spawn:\n  PLAY A -1\n  stop\n Missile:\n  PLAY E 12\n  goto Spawn\n }\n}\n";

// The lightning the attacks fire, where the monsters' definitions do not have it yet.
const char *const LightningStandIns[] = {
	"actor SpectralLightningSpot { +NOBLOCKMAP +NOGRAVITY +SPECTRAL states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n",
	"actor SpectralLightningH1 { Projectile +SPECTRAL Speed 30 Radius 8 Height 16 Damage 0 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n",
	"actor SpectralLightningBall1 { Projectile +SPECTRAL Speed 30 Radius 8 Height 16 Damage 0 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n",
	"actor SpectralLightningBigV1 { Projectile +SPECTRAL Speed 28 Radius 8 Height 16 Damage 0 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n",
	"actor SpectralLightningBigBall1 { Projectile +SPECTRAL Speed 18 Radius 20 Height 40 Damage 0 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n",
};

bool EngineDefines(const std::string &definition)
{
	std::string name = definition.substr(6, definition.find(' ', 6) - 6);
	std::string want = "actor " + name;
	for (char &ch : want) ch = char(tolower(ch));
	for (const auto &entry : std::filesystem::directory_iterator(ResourcesPath() + "/actors/kestel"))
	{
		std::ifstream in(entry.path(), std::ios::binary);
		std::stringstream ss;
		ss << in.rdbuf();
		std::string text = ss.str();
		for (char &ch : text) ch = char(tolower(ch));
		for (const char *after : { " ", "\n", "\r", "\t", ":" })
		{
			if (text.find(want + after) != std::string::npos) return true;
		}
	}
	return false;
}

int IconOf(const AInventory *item)
{
	FTextureID id = item->Icon;
	return id.GetIndex();
}

int Count(const char *cls)
{
	const PClass *type = PClass::FindClass(cls);
	int n = 0;
	TThinkerIterator<AActor> it;
	AActor *a;
	while ((a = it.Next()) != nullptr)
	{
		if (type != nullptr && a->GetClass() == type && !(a->ObjectFlags & OF_EuthanizeMe)) ++n;
	}
	return n;
}

AActor *First(const char *cls)
{
	const PClass *type = PClass::FindClass(cls);
	TThinkerIterator<AActor> it;
	AActor *a;
	while ((a = it.Next()) != nullptr)
	{
		if (a->GetClass() == type && !(a->ObjectFlags & OF_EuthanizeMe)) return a;
	}
	return nullptr;
}

class SigilTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::vector<std::string> addon{ Fixture };
		for (const char *standIn : LightningStandIns)
		{
			if (!EngineDefines(standIn)) addon.push_back(standIn);
		}
		LoadedDefinitions loaded = LoadDefinitions(addon);
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		R_InitTables();
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		rngseed = 99;
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 1024));
		ASSERT_TRUE(room->ok);
		level.time = level.maptime = 0;
		body = AddPlayer(0, 200, 512);
		ASSERT_NE(body, nullptr);
		player = &players[0];
	}
	void TearDown() override
	{
		multiplayer = false;
		for (int i = 0; i < 2; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		DThinker::DestroyAllThinkers();
		room.reset();
		AllSkills.Clear();
	}
	APlayerPawn *AddPlayer(int slot, double x, double y)
	{
		players[slot] = player_t();
		playeringame[slot] = true;
		APlayerPawn *pawn = static_cast<APlayerPawn *>(room->Place("SigilTester", x, y));
		if (pawn == nullptr) return nullptr;
		pawn->player = &players[slot];
		pawn->angle = 0;
		players[slot].mo = pawn;
		players[slot].health = pawn->health = 100;
		players[slot].playerState = PST_LIVE;
		players[slot].nextWeapon = WP_NOCHANGE;
		return pawn;
	}
	static AInventory *Piece(const char *cls, double x = 600, double y = 600)
	{
		return static_cast<AInventory *>(AActor::StaticSpawn(Class(cls), Units(x), Units(y), SPAWNZ_FLOOR, NO_REPLACE));
	}
	static ASigil *Held(AActor *who)
	{
		return static_cast<ASigil *>(who->FindInventory(RUNTIME_CLASS(ASigil)));
	}
	void Tic(uint32_t buttons = 0)
	{
		player->cmd.ucmd.buttons = buttons;
		P_NewPspriteTick();
		P_MovePsprites(player);
		TThinkerIterator<AActor> it;
		std::vector<AActor *> others;
		AActor *a;
		while ((a = it.Next()) != nullptr)
		{
			if (a != body) others.push_back(a);
		}
		for (AActor *o : others)
		{
			if (!(o->ObjectFlags & OF_EuthanizeMe)) o->Tick();
		}
		++level.time;
		++level.maptime;
	}
	void Ready(AWeapon *weapon)
	{
		player->nextWeapon = weapon;
		P_BringUpWeapon(player);
		for (int tics = 0; player->heldWeapon != weapon && tics < 200; ++tics) Tic();
		for (int tics = 0; tics < 40 && player->heldWeapon == weapon
			&& !InState(player->psprites[PSPR_WEAPON].state, weapon->GetReadyState(), 6); ++tics)
		{
			Tic();
		}
		ASSERT_EQ(player->heldWeapon, weapon);
	}
	static bool InState(FState *state, FState *first, int count)
	{
		return state != nullptr && first != nullptr && state >= first && state < first + count;
	}

	std::unique_ptr<PlayLevel> room;
	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
};

// Touching pieces: the first makes a plain Sigil of its count, a better one merges into it and
// goes, one no better is refused and stays.
TEST_F(SigilTest, PickingUpPiecesGrowsTheSigil)
{
	struct Case { const char *piece; bool taken; int count; };
	const Case cases[] = {
		{ "Sigil1", true, 1 },
		{ "Sigil3", true, 3 },
		{ "Sigil2", false, 3 },
		{ "Sigil3", false, 3 },
		{ "Sigil5", true, 5 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.piece);
		AInventory *piece = Piece(c.piece);
		ASSERT_NE(piece, nullptr);
		int icon = IconOf(piece);
		EXPECT_EQ(piece->CallTryPickup(body), c.taken);
		EXPECT_EQ((piece->flags & MF_SPECIAL) != 0, !c.taken) << "a refused piece stays";
		ASSERT_NE(Held(body), nullptr);
		EXPECT_EQ(Held(body)->GetClass(), RUNTIME_CLASS(ASigil));
		EXPECT_EQ(Held(body)->PieceCount, c.count);
		if (c.taken) EXPECT_EQ(IconOf(Held(body)), icon);
		int sigils = 0;
		for (AInventory *item = body->Inventory; item != nullptr; item = item->Inventory)
		{
			if (item->IsKindOf(RUNTIME_CLASS(ASigil))) ++sigils;
		}
		EXPECT_EQ(sigils, 1);
	}
}

// A better piece touched while the Sigil is in hand lowers it with the old look and raises it
// with the new.
TEST_F(SigilTest, MergingIntoTheReadySigilSwapsItsLook)
{
	ASSERT_TRUE(Piece("Sigil1")->CallTryPickup(body));
	ASigil *sigil = Held(body);
	ASSERT_NO_FATAL_FAILURE(Ready(sigil));
	player->nextWeapon = WP_NOCHANGE;
	ASSERT_TRUE(Piece("Sigil2")->CallTryPickup(body));
	EXPECT_EQ(sigil->PieceCount, 2);
	EXPECT_EQ(sigil->LowerPieceCount, 1);
	EXPECT_EQ(player->nextWeapon, sigil);
}

// Giving pieces: the first gives a one-piece Sigil (0), each later one the new count less one,
// with the icon of that piece; at five pieces 5 and nothing changes.
TEST_F(SigilTest, GivingPiecesCountsUpToFive)
{
	const char *icons[] = { "Sigil1", "Sigil2", "Sigil3", "Sigil4", "Sigil5" };
	EXPECT_EQ(ASigil::GiveSigilPiece(body), 0);
	ASSERT_NE(Held(body), nullptr);
	EXPECT_EQ(Held(body)->PieceCount, 1);
	for (int count = 2; count <= 5; ++count)
	{
		SCOPED_TRACE(count);
		EXPECT_EQ(ASigil::GiveSigilPiece(body), count - 1);
		EXPECT_EQ(Held(body)->PieceCount, count);
		EXPECT_EQ(IconOf(Held(body)), IconOf(static_cast<AInventory *>(GetDefaultByName(icons[count - 1]))));
	}
	EXPECT_EQ(ASigil::GiveSigilPiece(body), 5);
	EXPECT_EQ(Held(body)->PieceCount, 5);
}

// A piece a dying monster drops goes to every player in the game and is gone itself.
TEST_F(SigilTest, ADroppedPieceReachesEveryPlayer)
{
	multiplayer = true;
	APlayerPawn *second = AddPlayer(1, 300, 300);
	ASSERT_NE(second, nullptr);
	ASSERT_EQ(ASigil::GiveSigilPiece(second), 0);
	AInventory *dropped = Piece("Sigil1");
	EXPECT_TRUE(dropped->SpecialDropAction(nullptr));
	EXPECT_TRUE(dropped->ObjectFlags & OF_EuthanizeMe);
	ASSERT_NE(Held(body), nullptr);
	EXPECT_EQ(Held(body)->PieceCount, 1);
	ASSERT_NE(Held(second), nullptr);
	EXPECT_EQ(Held(second)->PieceCount, 2);
}

// Each piece count fires its own attack and costs its own health, past the armour.
TEST_F(SigilTest, EachPieceCountFiresItsOwnAttack)
{
	struct Case { int pieces; int cost; const char *leaves; int count; bool tracer; };
	const Case cases[] = {
		{ 1, 4, "SpectralLightningSpot", 1, true },
		{ 2, 8, "SpectralLightningH1", 1, false },
		{ 3, 12, "SpectralLightningBall1", 20, false },
		{ 4, 16, "SpectralLightningBigV1", 1, true },
		{ 5, 20, "SpectralLightningBigBall1", 1, false },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.pieces);
		TearDown();
		SetUp();
		AActor *target = AActor::StaticSpawn(Class("SigilTarget"), Units(600), Units(512), SPAWNZ_FLOOR, NO_REPLACE);
		ASSERT_NE(target, nullptr);
		AInventory *armor = static_cast<AInventory *>(AActor::StaticSpawn(Class("BlueArmor"), 0, 0, 0, NO_REPLACE));
		ASSERT_TRUE(armor->CallTryPickup(body));
		AInventory *worn = body->FindInventory(FName("BasicArmor"));
		ASSERT_NE(worn, nullptr);
		int armorBefore = worn->Amount;
		ASSERT_EQ(ASigil::GiveSigilPiece(body), 0);
		for (int i = 1; i < c.pieces; ++i) ASigil::GiveSigilPiece(body);
		ASigil *sigil = Held(body);
		ASSERT_EQ(sigil->PieceCount, c.pieces);
		ASSERT_NO_FATAL_FAILURE(Ready(sigil));
		int tics = 0;
		while (Count(c.leaves) == 0 && tics < 60)
		{
			Tic(BT_ATTACK);
			++tics;
		}
		ASSERT_LT(tics, 60) << "nothing fired";
		EXPECT_EQ(Count(c.leaves), c.count);
		EXPECT_EQ(body->health, 100 - c.cost);
		EXPECT_EQ(worn->Amount, armorBefore) << "armour takes none of it";
		if (c.tracer) EXPECT_EQ(First(c.leaves)->tracer.Get(), target);
	}
}

// The third attack's fan leaves the wielder 4 binary-angle units short of where it aimed; a
// wielder with less health than the cost dies of its own attack.
TEST_F(SigilTest, FanTurnAndAFatalCost)
{
	ASSERT_EQ(ASigil::GiveSigilPiece(body), 0);
	ASigil::GiveSigilPiece(body);
	ASigil::GiveSigilPiece(body);
	ASSERT_NO_FATAL_FAILURE(Ready(Held(body)));
	body->angle = 0x10000000;
	player->health = body->health = 5;
	for (int tics = 0; Count("SpectralLightningBall1") == 0 && tics < 60; ++tics) Tic(BT_ATTACK);
	EXPECT_EQ(body->angle, angle_t(0x10000000 - 4));
	EXPECT_LE(body->health, 0);
}

// In the world the piece count picks the look: one piece keeps the state after "Spawn", more
// go that many states on.
TEST_F(SigilTest, ThePickupShowsItsPieceCount)
{
	for (int n = 1; n <= 5; ++n)
	{
		SCOPED_TRACE(n);
		std::string cls = "Sigil" + std::to_string(n);
		AInventory *piece = Piece(cls.c_str());
		FState *spawn = piece->FindState(NAME_Spawn);
		piece->Tick();
		EXPECT_EQ(piece->state, spawn + n);
	}
}

// The weapon layer shows the ready states of the piece count; borrowed by another weapon the
// selection changes nothing.
TEST_F(SigilTest, WeaponLayerFollowsThePieceCount)
{
	ASSERT_EQ(ASigil::GiveSigilPiece(body), 0);
	ASigil::GiveSigilPiece(body);
	ASigil::GiveSigilPiece(body);
	ASigil *sigil = Held(body);
	ASSERT_NO_FATAL_FAILURE(Ready(sigil));
	EXPECT_EQ(player->psprites[PSPR_WEAPON].state, sigil->GetReadyState() + 3);

	AWeapon *other = static_cast<AWeapon *>(body->GiveInventoryType(Class("AssaultGun")));
	ASSERT_NE(other, nullptr);
	player->heldWeapon = other;
	FState *before = other->GetReadyState();
	P_SetPsprite(player, PSPR_WEAPON, before, true);
	AF_A_SelectSigilView(body, other, before, 0, nullptr);
	EXPECT_EQ(player->psprites[PSPR_WEAPON].state, before);
}


// The piece counts come back from a savegame, after the weapon's own record.
TEST_F(SigilTest, SavegameKeepsThePieceCounts)
{
	TexMan.Init();
	struct TexturesGone { ~TexturesGone() { TexMan.DeleteAll(); } } texturesGone;
	ASigil *sigil = static_cast<ASigil *>(Piece("Sigil4"));
	ASSERT_NE(sigil, nullptr);
	EXPECT_EQ(sigil->PieceCount, 4) << "the piece's health";
	sigil->Icon = FTextureID();
	sigil->LowerPieceCount = 3;
	Bytes saved = Store([&](FArchive &arc) { sigil->Serialize(arc); });
	ASigil *loaded = static_cast<ASigil *>(Piece("Sigil1"));
	loaded->UnlinkFromWorld();
	EXPECT_EQ(LoadError(saved, [&](FArchive &arc) { loaded->Serialize(arc); }), "no error");
	EXPECT_EQ(loaded->PieceCount, 4);
	EXPECT_EQ(loaded->LowerPieceCount, 3);
}

}
