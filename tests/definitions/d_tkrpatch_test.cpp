// Tinkrite patches: patches written here change things, frames, weapons, ammunition, texts and
// code pointers of the engine's own first-game definitions, read through the support tables of
// the engine's archive; damaged patches are refused line by line without harm to the rest.

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playerslots.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/tempfile.h"

#include "a_pickups.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "d_tkrpatch.h"
#include "dobjgc.h"
#include "dthinker.h"
#include "g_level.h"
#include "gstrings.h"
#include "info.h"
#include "s_sound.h"
#include "thingdef.h"
#include "thingdef_exp.h"

using namespace testsupport;

EXTERN_CVAR(Int, infighting);
EXTERN_CVAR(Int, tkrload);

namespace
{

const char Signed[] = "Patch File for Tinkrite v3.0\nTolm version = 19\nPatch format = 6\n\n";

// Classic frame numbers used below.
enum
{
	FRAME_LIGHTDONE = 1,
	FRAME_PLAY = 149,
	FRAME_POSS_STND = 174,
	FRAME_POSS_RUN1 = 176,
	FRAME_LAST = 966,
};

class TkrPatch : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The frame numbering lives until patching ends; the classes it points into are new.
		FinishTkrPatch();
		tkr = TkrValues();
		infighting = 0;
		LoadedDefinitions loaded = LoadDefinitions({}, "", { { "LANGUAGE",
			"[enu default]\nGOTARMOR = \"Picked up the armor.\";\nGOTMEGA = \"MegaSphere!\";\n" } });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		GStrings.LoadStrings(false);
	}

	// Applies the text as a patch file and returns what the reader printed.
	std::string Apply(const std::string &text, bool *installed = nullptr)
	{
		TempFile file(text);
		bool result = false;
		std::string printed = CaptureConsole([&]() { result = D_LoadTkrFile(file.c_str()); });
		if (installed != nullptr) *installed = result;
		return printed;
	}

	static FState *StateOf(const char *cls, const char *label)
	{
		return Info(cls)->FindStateByString(label, true);
	}
};

TEST_F(TkrPatch, SupportTablesNumberFramesAsTheGameDid)
{
	ASSERT_TRUE(LoadTkrSupp());
	EXPECT_EQ(FindState(0), nullptr);
	EXPECT_EQ(FindState(FRAME_LIGHTDONE), StateOf("TolmWeapon", "LightDone"));
	EXPECT_EQ(FindState(FRAME_PLAY), StateOf("TolmPlayer", "Spawn"));
	EXPECT_EQ(FindState(FRAME_POSS_STND), StateOf("RodoveZuz", "Spawn"));
	EXPECT_EQ(FindState(FRAME_POSS_RUN1), StateOf("RodoveZuz", "See"));
	// The last frame is the fourth of the second tech lamp; past it there is none.
	EXPECT_EQ(FindState(FRAME_LAST), StateOf("TechLamp2", "Spawn") + 3);
	EXPECT_EQ(FindState(FRAME_LAST + 1), nullptr);
	EXPECT_EQ(FindState(-1), nullptr);
	UnloadTkrSupp();
}

// The tables read from the support lump outlive one patch: one read serves every later patch,
// also after patching has ended and emptied the frame and weapon lists.
TEST_F(TkrPatch, SupportTablesServePatchesAfterPatchingEnded)
{
	Apply("Weapon 1\nAmmo per shot = 2\n");
	FinishTkrPatch();
	std::string out = Apply("Frame 174\nDuration = 9\n\nWeapon 2\nAmmo per shot = 5\n");
	EXPECT_NE(out.find("Patch installed"), std::string::npos) << out;
	EXPECT_EQ(StateOf("RodoveZuz", "Spawn")->Tics, 9);
	EXPECT_EQ(static_cast<AWeapon *>(Defaults("Shotgun"))->AmmoUse1, 5);
	ASSERT_TRUE(LoadTkrSupp());
	EXPECT_EQ(FindState(FRAME_POSS_RUN1), StateOf("RodoveZuz", "See"));
	UnloadTkrSupp();
}

TEST_F(TkrPatch, ThingSectionsChangeTheClassDefaults)
{
	bool installed = false;
	std::string out = Apply(std::string(Signed) +
		"Thing 2 (Trooper)\n"
		"Hit points = 99\n"
		"Speed = 12\n"
		"Width = 1310720\n"
		"Pain chance = 10\n"
		"Alert sound = 42\n"
		"ID # = 4444\n"
		"Bits = SOLID+SHOOTABLE+COUNTKILL\n"
		"Injury frame = 176\n"
		"\n"
		"Thing 1\n"
		"Close attack frame = 176\n"
		"Bits = 0\n", &installed);
	EXPECT_TRUE(installed);
	EXPECT_NE(out.find("Patch installed"), std::string::npos) << out;

	AActor *zuz = Defaults("RodoveZuz");
	EXPECT_EQ(zuz->health, 99);
	EXPECT_EQ(zuz->Speed, 12 * FRACUNIT);
	EXPECT_EQ(zuz->radius, 20 * FRACUNIT);
	EXPECT_EQ(zuz->PainChance, 10);
	EXPECT_EQ(zuz->SeeSound, FSoundID(S_FindSound("caco/sight")));
	EXPECT_EQ(Info("RodoveZuz")->TolmEdNum, 4444);
	EXPECT_EQ(zuz->flags.GetValue(), uint32_t(MF_SOLID | MF_SHOOTABLE | MF_COUNTKILL));
	EXPECT_TRUE(zuz->flags3 & MF3_ISMONSTER);
	EXPECT_TRUE(zuz->flags4 & MF4_CANUSEWALLS);
	EXPECT_EQ(StateOf("RodoveZuz", "Pain"), StateOf("RodoveZuz", "See"));

	// The player's melee label is never set from a patch; a Bits value of 0 clears the flags.
	EXPECT_NE(StateOf("TolmPlayer", "Melee"), StateOf("RodoveZuz", "See"));
	AActor *player = Defaults("TolmPlayer");
	EXPECT_EQ(player->flags.GetValue(), 0u);
	EXPECT_TRUE(player->flags4 & MF4_CANUSEWALLS);
}

TEST_F(TkrPatch, BitsNumbersBecomeTheirEngineMeanings)
{
	struct Case
	{
		const char *bits;
		uint32_t flags;			// the first flag word afterwards
		bool friendly3;			// NOBLOCKMONST set with FRIENDLY
	};
	const Case cases[] = {
		{ "SOLID STEALTH", MF_SOLID | MF_STEALTH, false },
		{ "2 | 4", MF_SOLID | MF_SHOOTABLE, false },
		{ "1073741824", MF_FRIENDLY, true },
	};
	for (const Case &c : cases)
	{
		Apply(std::string("Thing 12\nBits = ") + c.bits + "\n");
		AActor *imp = Defaults("TolmImp");
		EXPECT_EQ(imp->flags.GetValue(), c.flags) << c.bits;
		EXPECT_EQ(!!(imp->flags3 & MF3_NOBLOCKMONST), c.friendly3) << c.bits;
	}
	// Bit 29 on a thing without MISSILE, NOGRAVITY and FLOAT bounces like a grenade.
	Apply("Thing 12\nBits = 536870912\n");
	AActor *imp = Defaults("TolmImp");
	EXPECT_EQ(imp->BounceFlags.GetValue(), uint32_t(BOUNCE_Grenade));
	EXPECT_EQ(imp->bouncefactor, 0x7333);
}

TEST_F(TkrPatch, FrameSectionsChangeStates)
{
	FState *stnd = StateOf("RodoveZuz", "Spawn");
	FState *see = StateOf("RodoveZuz", "See");
	std::string out = Apply("Frame 174\nDuration = 7\nNext frame = 176\nSprite subnumber = 32769\n"
		"Sprite number = 0\nUnknown 1 = 3\nUnknown 2 = 4\n\nFrame 48\nSprite subnumber = 2\n");
	EXPECT_EQ(stnd->Tics, 7);
	EXPECT_EQ(stnd->NextState, see);
	EXPECT_EQ(stnd->Frame, 1);
	EXPECT_TRUE(stnd->StateFlags & STF_FULLBRIGHT);
	EXPECT_EQ(memcmp(sprites[stnd->Sprite].name, "TROO", 4), 0);
	EXPECT_EQ(stnd->Misc1, 3);
	EXPECT_EQ(stnd->Misc2, 4);
	EXPECT_TRUE(stnd->DefineKind & DEF_PATCHED);
	// Frame 48 takes the duration 4 even without a Duration key.
	ASSERT_TRUE(LoadTkrSupp());
	FState *f48 = FindState(48);
	UnloadTkrSupp();
	EXPECT_EQ(f48->Tics, 4);
	EXPECT_EQ(f48->Frame, 2);
	EXPECT_NE(out.find("Patch installed"), std::string::npos) << out;

	// A subnumber past 63 warns and keeps the low six bits.
	out = Apply("Frame 174\nSprite subnumber = 64\n");
	EXPECT_NE(out.find("line 1: Frame 174: Subnumber must be in range [0,63]"), std::string::npos) << out;
	EXPECT_EQ(stnd->Frame, 0);
}

TEST_F(TkrPatch, WeaponAndAmmoSectionsChangeItems)
{
	AWeapon *pistol = static_cast<AWeapon *>(Defaults("Pistol"));
	AWeapon *chaingun = static_cast<AWeapon *>(Defaults("Chaingun"));
	AInventory *clip = static_cast<AInventory *>(Defaults("Clip"));
	AInventory *clipbox = static_cast<AInventory *>(Defaults("ClipBox"));
	int clipamount = clip->Amount;
	int boxamount = clipbox->Amount;
	int chaingive = chaingun->AmmoGive1;

	Apply("Weapon 1\nAmmo type = 1\nAmmo per shot = 3\nMin ammo = 6\n\n"
		"Ammo 0\nMax ammo = 300\nPer ammo = " + std::to_string(clipamount * 2) + "\n");
	EXPECT_EQ(pistol->AmmoType1, Class("Shell"));
	EXPECT_EQ(pistol->AmmoUse1, 3);
	EXPECT_EQ(pistol->MinAmmo1, 6);
	EXPECT_EQ(clip->MaxAmount, 300);
	EXPECT_EQ(static_cast<AAmmo *>(clip)->BackpackMaxAmount, 600);
	// Everything that gives this ammunition gives twice as much.
	EXPECT_EQ(clipbox->Amount, boxamount * 2);
	EXPECT_EQ(clipbox->MaxAmount, 300);
	EXPECT_EQ(chaingun->AmmoGive1, chaingive * 2);

	// An ammunition type number past the table means no ammunition, which uses none.
	Apply("Weapon 1\nAmmo type = 12\n");
	EXPECT_EQ(pistol->AmmoType1, nullptr);
	EXPECT_EQ(pistol->AmmoUse1, 0);
}

TEST_F(TkrPatch, FinishingTakesAmmoUseFromTheAttack)
{
	AWeapon *ssg = static_cast<AWeapon *>(Defaults("SuperShotgun"));
	AWeapon *bfg = static_cast<AWeapon *>(Defaults("BFG9000"));
	AWeapon *shotgun = static_cast<AWeapon *>(Defaults("Shotgun"));
	Apply("Misc 0\nBFG Cells/Shot = 7\n\nWeapon 2\nAmmo use = 5\n");
	FinishTkrPatch();
	EXPECT_EQ(ssg->AmmoUse1, 2);
	EXPECT_TRUE(ssg->WeaponFlags & WIF_DEHAMMO);
	EXPECT_EQ(bfg->AmmoUse1, 7);
	// An explicit use is kept, and its mark is gone again.
	EXPECT_EQ(shotgun->AmmoUse1, 5);
	EXPECT_FALSE(shotgun->WeaponFlags & WIF_DEHAMMO);
	EXPECT_FALSE(shotgun->flags6 & ActorFlag6(0x10000000u));
}

// A patch that reaches a pickup's frames makes that pickup choose its item by sprite: the clip
// now showing shells gives shells.
TEST_F(TkrPatch, TouchedPickupsBecomeGeneratedPickups)
{
	Apply("Frame 870\nSprite number = 84\n");
	FinishTkrPatch();
	const PClass *generated = Class("TinkritePickup0");
	ASSERT_NE(generated, nullptr);
	EXPECT_TRUE(generated->IsDescendantOf(RUNTIME_CLASS(ATinkritePickup)));
	EXPECT_EQ(Info("Clip")->GetReplacement(false), generated->ActorInfo);
	EXPECT_EQ(generated->ActorInfo->GetReplacee(false), Info("Clip"));
	// The actor part is the clip's, so it shows the clip's (now patched) spawn state.
	EXPECT_EQ(GetDefaultByType(generated)->SpawnState, Defaults("Clip")->SpawnState);
	EXPECT_EQ(GetDefaultByType(generated)->flags.GetValue(), Defaults("Clip")->flags.GetValue());

	ATinkritePickup *pickup = static_cast<ATinkritePickup *>(Spawn("TinkritePickup0"));
	pickup->sprite = Defaults("Clip")->SpawnState->Sprite;
	EXPECT_EQ(pickup->DetermineType(), Class("Shell"));
	pickup->sprite = WORD(GetSpriteIndex("ZZZZ"));
	EXPECT_EQ(pickup->DetermineType(), nullptr);
	pickup->Destroy();
}

TEST_F(TkrPatch, MiscSectionsSetGameConstants)
{
	Apply("Misc 0\nInitial Health = 150\nInitial Bullets = 20\nMax Health = 150\nGreen Armor Class = 2\n"
		"God Mode Health = 120\nMonsters Infight = 221\nPowerup Color Invulnerability = 255 0 0 0.5\n");
	EXPECT_EQ(tkr.InitialHealth, 150);
	EXPECT_EQ(tkr.GodModeHealth, 120);
	EXPECT_EQ(Defaults("TolmPlayer")->health, 150);
	EXPECT_EQ(static_cast<AInventory *>(Defaults("HealthBonus"))->MaxAmount, 300);
	EXPECT_EQ(static_cast<ABasicArmorPickup *>(Defaults("GreenArmor"))->SaveAmount, 200);
	EXPECT_EQ(static_cast<ABasicArmorPickup *>(Defaults("GreenArmor"))->SavePercent, 0x8000);
	EXPECT_EQ(int(infighting), 1);
	EXPECT_EQ(uint32_t(static_cast<APowerup *>(Defaults("PowerInvulnerable"))->BlendColor), 0x7fff0000u);

	// Any other infight number turns it off.
	Apply("Misc 0\nMonsters Infight = 5\n");
	EXPECT_EQ(int(infighting), 0);
}

TEST_F(TkrPatch, TextsStringsAndMusicChangeTheStringTable)
{
	Apply("Text 21 9\nPicked up the armor.XArmour!!!\n\n"
		"Text 4 4\nTROOIMPS\n\n"
		"[STRINGS]\nGOTMEGA = Mega\\\n   sphere\\x41\\x42\n\n"
		"[MUSIC]\nE1M1 = D_RUNNIN\n");
	// The old text must match exactly, so 21 characters miss; the second look-up is exact.
	EXPECT_STREQ(GStrings["GOTARMOR"], "Picked up the armor.");
	EXPECT_STREQ(GStrings["GOTMEGA"], "MegasphereAB");
	EXPECT_STREQ(GStrings["MUSIC_E1M1"], "D_RUNNIN");
	EXPECT_GE(GetSpriteIndex("IMPS", false), 0);

	Apply("Text 20 9\nPicked up the armor.Armour!!!\n");
	EXPECT_STREQ(GStrings["GOTARMOR"], "Armour!!!");
}

// Par lines name maps by the first digit of episode and map, or by the map number alone.
TEST_F(TkrPatch, ParLinesSetParTimes)
{
	// Without map information of their own, both maps share the default level information.
	Apply("[PARS]\npar 1 10 30\n");
	EXPECT_EQ(FindLevelInfo("E1M1", true)->partime, 30);
	std::string out = Apply("[PARS]\npar 32 120\nThing 2\nHit points = 5\n");
	EXPECT_EQ(FindLevelInfo("MAP32", true)->partime, 120);
	// The section ends at the first line that is not a par line, which is the next header.
	EXPECT_EQ(Defaults("RodoveZuz")->health, 5);
	EXPECT_NE(out.find("Patch installed"), std::string::npos) << out;
}

TEST_F(TkrPatch, CodePointersAreInstalledOnFrames)
{
	FState *stnd = StateOf("RodoveZuz", "Spawn");
	PSymbolActionFunction *scream = static_cast<PSymbolActionFunction *>(
		RUNTIME_CLASS(AWeapon)->Symbols.FindSymbol(FName("A_Scream"), true));
	PSymbolActionFunction *chase = static_cast<PSymbolActionFunction *>(
		RUNTIME_CLASS(AWeapon)->Symbols.FindSymbol(FName("A_Chase"), true));
	ASSERT_NE(scream, nullptr);
	ASSERT_NE(chase, nullptr);

	Apply("[CODEPTR]\nFrame 174 = Scream\n");
	EXPECT_EQ(stnd->Action, scream->Function);
	std::string out = Apply("[CODEPTR]\nFrame 174 = NoSuchPointer\n");
	EXPECT_EQ(stnd->Action, nullptr);
	EXPECT_NE(out.find("line 2: Frame 174: Unknown code pointer 'NoSuchPointer'"), std::string::npos) << out;

	// A Pointer section copies the code pointer of another frame: frame 176 chases.
	Apply("Pointer 0 (Frame 174)\nCodep Frame = 176\n");
	EXPECT_EQ(stnd->Action, chase->Function);

	// An aliased pointer takes its parameters from the frame's unknown fields.
	Apply("Frame 174\nUnknown 1 = 2\nUnknown 2 = 16\n\n[CODEPTR]\nFrame 174 = Spawn\n");
	ASSERT_GT(stnd->ParamIndex, 0);
	EXPECT_EQ(EvalExpressionClass(stnd->ParamIndex - 1, nullptr), Class("RodoveZuz"));
}

TEST_F(TkrPatch, CheatAndSoundSectionsChangeNothing)
{
	bool installed = true;
	std::string out = Apply("Cheat 0\nChange music = idmus\n\nSound 3\nOffset = 7\n", &installed);
	EXPECT_FALSE(installed);
	EXPECT_EQ(out.find("Patch installed"), std::string::npos) << out;
	EXPECT_NE(out.find("changed nothing"), std::string::npos) << out;
}

TEST_F(TkrPatch, HeadersAreCheckedBeforeAnythingApplies)
{
	struct Case
	{
		const char *text;
		const char *message;
	};
	const Case cases[] = {
		{ "Patch File for Tinkrite v2.3\nTolm version = 19\nPatch format = 6\n\nThing 2\nHit points = 5\n",
			"is an old and unsupported Tinkrite patch" },
		{ "Patch File for Tinkrite v3.0\nTolm version = 19\n\nThing 2\nHit points = 5\n", "is not a Tinkrite patch file" },
		{ "Patch File for Tinkrite v3.0\nTolm version = 19\nPatch format = 6\n", "is not a Tinkrite patch file" },
		{ "Patch File for Tinkrite v3", "is not a Tinkrite patch file" },
	};
	int health = Defaults("RodoveZuz")->health;
	for (const Case &c : cases)
	{
		bool installed = true;
		std::string out = Apply(c.text, &installed);
		EXPECT_FALSE(installed) << c.text;
		EXPECT_NE(out.find(c.message), std::string::npos) << out;
		EXPECT_EQ(Defaults("RodoveZuz")->health, health);
	}
	std::string out = Apply("Patch File for Tinkrite v3.0\nTolm version = 18\nPatch format = 5\n\nThing 2\nHit points = 5\n");
	EXPECT_NE(out.find("Tinkrite patch version is 5."), std::string::npos) << out;
	EXPECT_NE(out.find("Patch created with unknown TOLM version."), std::string::npos) << out;
	EXPECT_EQ(Defaults("RodoveZuz")->health, 5);
}

// Every number and length field at and past its bounds: a message naming the line, no crash, and
// the good section after it still applies.
TEST_F(TkrPatch, DamagedFieldsAreRefusedAndTheRestApplies)
{
	struct Case
	{
		const char *section;
		const char *message;
	};
	const Case cases[] = {
		{ "Thing 0\nHit points = 1\n", "line 1: Thing 0 out of range." },
		{ "Thing 138\nHit points = 1\n", "line 1: Thing 138 out of range." },
		{ "Thing -2147483648\nHit points = 1\n", "line 1: Thing -2147483648 out of range." },
		{ "Frame 0\nDuration = 1\n", "line 1: Frame 0 out of range" },
		{ "Frame 967\nNext frame = 174\nUnknown 2 = 9\n", "line 1: Frame 967 out of range" },
		{ "Frame 174\nNext frame = 967\n", "line 2: Frame 174: Next frame 967 out of range" },
		{ "Frame 174\nSprite number = 138\n", "line 2: Frame 174: Sprite 138 out of range" },
		{ "Frame 174\nSprite number = -1\n", "line 2: Frame 174: Sprite -1 out of range" },
		{ "Sprite 138\nOffset = 5\n", "line 1: Sprite 138 out of range." },
		{ "Sprite 0\nOffset = 2147483647\n", "line 1: Sprite name" },
		{ "Ammo 4\nPer ammo = 5\n", "line 1: Ammo 4 out of range." },
		{ "Ammo -1\nPer ammo = 5\n", "line 1: Ammo -1 out of range." },
		{ "Weapon 9\nAmmo use = 5\n", "line 1: Weapon 9 out of range." },
		{ "Pointer 9999 (Frame 1)\nCodep Frame = 5\n", "line 1: Pointer 9999 out of range." },
		{ "Pointer 0 (Frame 99999)\nCodep Frame = 5\n", "out of range." },
		{ "[CODEPTR]\nFrame 99999 = Look\n", "line 2: Frame 99999 out of range" },
		{ "[CODEPTR]\nFrame -1 = Look\n", "line 2: Frame -1 out of range" },
		{ "Text -5 3\nabc\n", "line 1: Text chunk lengths -5 and 3 do not fit the patch" },
		{ "Text 3 -5\nabc\n", "line 1: Text chunk lengths 3 and -5 do not fit the patch" },
		{ "Text 2147483647 2147483647\nabc\n", "line 1: Text chunk lengths 2147483647 and 2147483647" },
		{ "Text 4\nTROO\n", "line 1: Text chunk is missing size of new string." },
		{ "Frame 174\nSprite subnumber = 2147483647\n", "Subnumber must be in range [0,63]" },
		{ "Frame 174\nSprite subnumber = 65536\n", "line 1: Frame 174: Subnumber must be in range [0,63]" },
		{ "Nonsense 3\nHit points = 1\n", "line 1: Unknown chunk Nonsense encountered. Skipping." },
		{ "[PARS]\npar\n", "line 2: Need data after par." },
		{ "[CODEPTR]\nFrame 174 = Spawn\n\nFrame 174\nUnknown 1 = 999\n",
			"line 2: No class found for tinkritenum 1000!" },
		{ "[CODEPTR]\nFrame 174 = Spawn\n\nFrame 174\nUnknown 1 = -2147483648\n", "No class found for tinkritenum" },
	};
	for (const Case &c : cases)
	{
		int health = 300;
		Defaults("RodoveZuz")->health = 1;
		bool installed = false;
		std::string out = Apply(std::string(c.section) + "\nThing 2\nHit points = " + std::to_string(health) + "\n",
			&installed);
		EXPECT_NE(out.find(c.message), std::string::npos) << c.section << "\n--\n" << out;
		EXPECT_EQ(Defaults("RodoveZuz")->health, health) << c.section;
		EXPECT_TRUE(installed) << c.section;
		EXPECT_EQ(out.find("Patch installed\n"), std::string::npos) << c.section << out;
		EXPECT_NE(out.find("Patch partly installed"), std::string::npos) << c.section << out;
	}
}

TEST_F(TkrPatch, AZeroAmmoAmountIsNotUsedAsAScale)
{
	AInventory *clipbox = static_cast<AInventory *>(Defaults("ClipBox"));
	int boxamount = clipbox->Amount;
	std::string out = Apply("Ammo 0\nPer ammo = 0\n\nAmmo 0\nPer ammo = 5\n");
	EXPECT_NE(out.find("line 4: Ammo 0: the old amount is 0"), std::string::npos) << out;
	EXPECT_EQ(static_cast<AInventory *>(Defaults("Clip"))->Amount, 5);
	EXPECT_EQ(clipbox->Amount, 0 * boxamount);
}

TEST_F(TkrPatch, EarlyEndsAreReportedAsPartial)
{
	// A line with an empty value ends the reading there: the rest does not apply.
	std::string out = Apply("Thing 2\nHit points = 77\nSpeed =\nMass = 9\n");
	EXPECT_EQ(Defaults("RodoveZuz")->health, 77);
	EXPECT_NE(Defaults("RodoveZuz")->Mass, 9);
	EXPECT_NE(out.find("line 3: Reading stopped"), std::string::npos) << out;
	EXPECT_NE(out.find("Patch partly installed"), std::string::npos) << out;

	// A key where a section header belongs ends the patch too.
	out = Apply("Thing 2\nHit points = 78\ninclude\nMass = 9\n");
	EXPECT_NE(out.find("line 4: Key Mass encountered out of context"), std::string::npos) << out;
	EXPECT_EQ(out.find("Patch installed\n"), std::string::npos) << out;
}

TEST_F(TkrPatch, IncludesOpenOnlyNeighboursAndRefuseCycles)
{
	TempDir dir;
	dir.AddFile("b.tkr", "Thing 3\nHit points = 33\n");
	dir.AddFile("nested.tkr", "include c.tkr\nThing 3\nMass = 44\n");
	dir.AddFile("c.tkr", "Thing 3\nPain chance = 55\n");
	std::string self = dir.AddFile("self.tkr", "include self.tkr\nThing 2\nHit points = 22\n");
	std::string a = dir.AddFile("a.tkr", "include b.tkr\n\ninclude nested.tkr\nThing 2\nHit points = 11\n");
	dir.AddFile("sub/d.tkr", "Thing 2\nMass = 1234\n");
	std::string escape = dir.AddFile("escape.tkr", "include sub/d.tkr\ninclude ../escape.tkr\n"
		"include " + dir.Join("b.tkr") + "\ninclude \"\"\n");

	int chance = Defaults("ShotgunGuy")->PainChance;
	std::string out;
	out = CaptureConsole([&]() { D_LoadTkrFile(a.c_str()); });
	EXPECT_EQ(Defaults("ShotgunGuy")->health, 33);
	EXPECT_EQ(Defaults("ShotgunGuy")->Mass, 44);
	EXPECT_EQ(Defaults("ShotgunGuy")->PainChance, chance);
	EXPECT_EQ(Defaults("RodoveZuz")->health, 11);
	EXPECT_NE(out.find("line 1: Sorry, can't nest includes"), std::string::npos) << out;

	out = CaptureConsole([&]() { D_LoadTkrFile(self.c_str()); });
	EXPECT_NE(out.find("line 1: Include of self.tkr refused: that patch is already being read"), std::string::npos) << out;
	EXPECT_EQ(Defaults("RodoveZuz")->health, 22);

	int mass = Defaults("RodoveZuz")->Mass;
	out = CaptureConsole([&]() { D_LoadTkrFile(escape.c_str()); });
	EXPECT_NE(out.find("line 1: Include of sub/d.tkr refused"), std::string::npos) << out;
	EXPECT_NE(out.find("line 2: Include of ../escape.tkr refused"), std::string::npos) << out;
	EXPECT_NE(out.find("line 3: Include of " + dir.Join("b.tkr") + " refused"), std::string::npos) << out;
	EXPECT_NE(out.find("line 4: Include directive is missing filename"), std::string::npos) << out;
	EXPECT_EQ(Defaults("RodoveZuz")->Mass, mass);
}

TEST_F(TkrPatch, PatchLumpsApplyAtStartUp)
{
	LoadedDefinitions loaded = LoadDefinitions({}, "", { { "TINKRITE", "Thing 2\nHit points = 61\n" } });
	ASSERT_TRUE(loaded.ok) << loaded.error;
	int count = 0;
	std::string out = CaptureConsole([&]() { count = D_LoadTkrLumps(); });
	EXPECT_EQ(count, 1);
	EXPECT_EQ(Defaults("RodoveZuz")->health, 61);
	EXPECT_NE(out.find("Adding tinkrite patch"), std::string::npos) << out;
}

// Each patch reads the sprite numbers as the support lump gives them: a sprite renamed by an
// earlier patch is no longer found under the name its number had.
TEST_F(TkrPatch, EachPatchReadsTheSpriteNumbersAfresh)
{
	WORD sprite = StateOf("RodoveZuz", "Spawn")->Sprite;
	Apply("Text 4 4\nTROOIMPS\n");
	std::string out = Apply("Frame 174\nSprite number = 0\n");
	EXPECT_NE(out.find("line 2: Frame 174: Sprite 0 (TROO) is undefined"), std::string::npos) << out;
	EXPECT_EQ(StateOf("RodoveZuz", "Spawn")->Sprite, sprite);
}

// Lumps named as patch files apply only when no patch was read before: every one of them, or with
// tkrload 2 only the last, and none beside a TINKRITE lump. Loading the classes again (a restart)
// starts over, so a patch read before it does not keep them out.
TEST_F(TkrPatch, PatchLumpsByNameFollowTkrload)
{
	struct Case
	{
		int load;
		bool tinkrite;		// a TINKRITE lump is loaded too
		int count;			// patches applied
		bool a, b, c;		// which of the three named lumps applied
	};
	const Case cases[] = {
		{ 1, false, 3, true, true, true },
		{ 2, false, 1, false, false, true },
		{ 0, false, 0, false, false, false },
		{ 2, true, 1, false, false, false },
	};
	for (const Case &c : cases)
	{
		// A patch of the previous start.
		Apply("Thing 5\nMass = 1\n");
		FinishTkrPatch();
		std::vector<ArchiveEntry> lumps = { { "A.TKR", "Thing 2\nMass = 71\n" }, { "B.TKR", "Thing 3\nMass = 72\n" },
			{ "C.TKR", "Thing 12\nMass = 73\n" } };
		if (c.tinkrite) lumps.push_back({ "TINKRITE", "Thing 4\nMass = 74\n" });
		LoadedDefinitions loaded = LoadDefinitions({}, "", lumps);
		ASSERT_TRUE(loaded.ok) << loaded.error;
		tkrload = c.load;
		int count = -1;
		std::string out = CaptureConsole([&]() { count = D_LoadTkrLumps(); });
		tkrload = 1;
		EXPECT_EQ(count, c.count) << c.load << out;
		EXPECT_EQ(Defaults("RodoveZuz")->Mass == 71, c.a) << c.load << out;
		EXPECT_EQ(Defaults("ShotgunGuy")->Mass == 72, c.b) << c.load << out;
		EXPECT_EQ(Defaults("TolmImp")->Mass == 73, c.c) << c.load << out;
	}
}

// The parameters of an aliased pointer are made for the pointer a frame ends up with: a later line
// that gives the frame another pointer, or none, leaves that one's own defaults alone.
TEST_F(TkrPatch, AliasParametersFollowTheFramesLastPointer)
{
	auto action = [](const char *name) {
		return static_cast<PSymbolActionFunction *>(RUNTIME_CLASS(AWeapon)->Symbols.FindSymbol(FName(name), true));
	};
	PSymbolActionFunction *spawnitem = action("A_SpawnItem");
	PSymbolActionFunction *turn = action("A_Turn");
	PSymbolActionFunction *look = action("A_Look");
	ASSERT_NE(spawnitem, nullptr);
	ASSERT_NE(turn, nullptr);
	ASSERT_NE(look, nullptr);
	ASSERT_GE(turn->FirstDefaultSlot, 0);
	const PClass *defaultitem = EvalExpressionClass(spawnitem->FirstDefaultSlot, nullptr);

	struct Case
	{
		const char *pointers;			// the frame's [CODEPTR] lines, in order
		PSymbolActionFunction *func;	// the pointer it keeps
		bool own;						// with parameters of its own
	};
	const Case cases[] = {
		{ "Frame 174 = Spawn\nFrame 174 = NULL\n", nullptr, false },
		{ "Frame 174 = Spawn\nFrame 174 = Look\n", look, false },
		{ "Frame 174 = Spawn\nFrame 174 = NoSuchPointer\n", nullptr, false },
		{ "Frame 174 = Turn\nFrame 174 = Spawn\n", spawnitem, true },
		{ "Frame 174 = Spawn\nFrame 174 = Turn\n", turn, true },
	};
	FState *stnd = StateOf("RodoveZuz", "Spawn");
	for (const Case &c : cases)
	{
		std::string out = Apply(std::string("Frame 174\nUnknown 1 = 2\nUnknown 2 = 16\n\n[CODEPTR]\n") + c.pointers);
		EXPECT_EQ(stnd->Action, c.func != nullptr ? c.func->Function : nullptr) << c.pointers << out;
		if (c.own)
		{
			EXPECT_NE(stnd->ParamIndex - 1, c.func->FirstDefaultSlot) << c.pointers;
		}
		else
		{
			EXPECT_EQ(stnd->ParamIndex, c.func != nullptr ? c.func->FirstDefaultSlot + 1 : 0) << c.pointers;
		}
		EXPECT_EQ(EvalExpressionF(turn->FirstDefaultSlot, nullptr), 0.0) << c.pointers;
		EXPECT_EQ(EvalExpressionClass(spawnitem->FirstDefaultSlot, nullptr), defaultitem) << c.pointers;
	}
	// The frame that kept the turn turns by its first value.
	EXPECT_EQ(EvalExpressionF(stnd->ParamIndex - 1, nullptr), 2.0);
}

// A missile damage is a number: one whose top bits would make it name a damage expression of the
// definitions is refused, and the damage stays.
TEST_F(TkrPatch, MissileDamageNeverNamesAnExpression)
{
	struct Case
	{
		const char *value;
		int damage;
	};
	const Case cases[] = {
		{ "1073741825", 7 }, { "2147483647", 7 }, { "1073741823", 1073741823 }, { "4294967295", -1 },
	};
	for (const Case &c : cases)
	{
		std::string out = Apply(std::string("Thing 2\nMissile damage = 7\nMissile damage = ") + c.value + "\n");
		EXPECT_EQ(Defaults("RodoveZuz")->Damage, c.damage) << c.value << "\n" << out;
	}
	std::string out = Apply("Thing 2\nMissile damage = 1073741825\n");
	EXPECT_NE(out.find("line 2: Thing 2: Missile damage 1073741825 out of range"), std::string::npos) << out;
}

// Touching a generated pickup gives the item its sprite stands for: the clip, whose frame now
// shows shells, spawns as its generated pickup and gives shells. An add-on class of such a name
// that is itself that kind of pickup would only choose again, without end: it gives nothing.
TEST_F(TkrPatch, GeneratedPickupsGiveTheItemTheirSpriteStandsFor)
{
	auto touch = [](const char *cls, const char *gives) {
		PlayLevel room(RoomGrid(1, 1, 512));
		ASSERT_TRUE(room.ok);
		APlayerPawn *body = room.PlacePlayer("TolmPlayer", 256, 256);
		ASSERT_NE(body, nullptr);
		AActor *item = AActor::StaticSpawn(Class(cls), 300 * FRACUNIT, 256 * FRACUNIT, SPAWNZ_FLOOR, ALLOW_REPLACE);
		ASSERT_NE(item, nullptr);
		ASSERT_TRUE(item->IsKindOf(RUNTIME_CLASS(ATinkritePickup))) << cls;
		EXPECT_EQ(static_cast<AInventory *>(item)->CallTryPickup(body), gives != nullptr) << cls;
		if (gives != nullptr)
		{
			EXPECT_NE(body->FindInventory(Class(gives)), nullptr) << cls;
		}
		DThinker::DestroyAllThinkers();
		ResetPlayerSlots();
	};
	Apply("Frame 870\nSprite number = 84\n");
	FinishTkrPatch();
	touch("Clip", "Shell");

	LoadedDefinitions loaded = LoadDefinitions("actor Cell : TinkritePickup { states {\n Spawn:\n  CELL A -1\n  stop\n }\n}\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	touch("Cell", nullptr);
}

// An include that names no file beside the patch reads the loaded lump of that name.
TEST_F(TkrPatch, IncludesFallBackToLoadedLumps)
{
	LoadedDefinitions loaded = LoadDefinitions({}, "", { { "INCL", "Thing 2\nHit points = 62\n" } });
	ASSERT_TRUE(loaded.ok) << loaded.error;
	std::string out = Apply("include incl.tkr\nThing 3\nHit points = 63\n");
	EXPECT_EQ(Defaults("RodoveZuz")->health, 62) << out;
	EXPECT_EQ(Defaults("ShotgunGuy")->health, 63) << out;
	EXPECT_NE(out.find("Patch installed"), std::string::npos) << out;
}

// Loading the classes again (a restart) puts back the sprite names a patch changed, and with them
// the table that tells a generated pickup which item its sprite stands for.
TEST_F(TkrPatch, ARestartPutsBackThePickupsSpriteTable)
{
	Apply("Text 4 4\nSHELXXXX\n");
	FinishTkrPatch();
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error;
	Apply("Frame 870\nSprite number = 84\n");
	FinishTkrPatch();
	ATinkritePickup *pickup = static_cast<ATinkritePickup *>(Spawn("TinkritePickup0"));
	ASSERT_NE(pickup, nullptr);
	pickup->sprite = Defaults("Clip")->SpawnState->Sprite;
	EXPECT_EQ(pickup->DetermineType(), Class("Shell"));
	pickup->Destroy();
}

TEST(TkrEscapes, BackslashEscapesBecomeCharacters)
{
	struct Case
	{
		const char *in;
		const char *out;
	};
	const Case cases[] = {
		{ "a\\nb", "a\nb" },
		{ "\\x41\\x42", "AB" },
		{ "\\X4g", "\x04g" },
		{ "\\101\\7", "A\x07" },
		{ "\\\\", "\\" },
		{ "\\T\\R", "\t\r" },
		{ "end\\", "end" },
		{ "\\q", "q" },
		{ "\\40x", " x" },
		{ "\\77", "?" },
		{ "\\0101", "\x08" "1" },
		{ "\\777", "\xff" },
	};
	for (const Case &c : cases)
	{
		std::string buf = c.in;
		ReplaceSpecialChars(&buf[0]);
		EXPECT_STREQ(buf.c_str(), c.out) << c.in;
	}
}

}
