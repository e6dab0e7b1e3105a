// Loading and finishing definitions: the engine's own, an add-on's classes and replacements, and
// the errors that stop the start.

#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/definitions.h"

#include "actor.h"
#include "a_pickups.h"
#include "g_game.h"
#include "g_level.h"
#include "info.h"
#include "thingdef.h"

using namespace testsupport;

TEST(DefinitionLoading, TheEngineDefinitionsLoadWithoutErrors)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << "\n" << loaded.printed;
	EXPECT_NE(loaded.printed.find("LoadActors: Load actor definitions."), std::string::npos);
	// Every native class has its information.
	for (const char *name : { "Actor", "Inventory", "Weapon", "PlayerPawn", "PowerSpeed", "MorphProjectile" })
	{
		ASSERT_NE(Info(name), nullptr) << name;
	}
	EXPECT_EQ(Defaults("Actor")->health, 1000);
	EXPECT_EQ(Defaults("PlayerPawn")->health, 100);
	EXPECT_NE(Defaults("Actor")->SpawnState, nullptr);
}

TEST(DefinitionLoading, AnAddOnAddsClassesAndReplacesThem)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
		"actor Imp 3001 {\n  health 60\n  +SOLID\n}\nactor Fiend : Imp replaces Imp {\n  health 150\n}\n",
		"actor Fiend2 : Imp replaces Imp 3002 {}\n" });
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_EQ(Defaults("Fiend")->health, 150);
	EXPECT_TRUE(Defaults("Fiend")->flags & MF_SOLID);
	// The later definition that replaces the same class takes the replacement over.
	EXPECT_EQ(Info("Imp")->GetReplacement()->Class, Class("Fiend2"));
	EXPECT_EQ(Info("Fiend2")->GetReplacee()->Class, Class("Imp"));

	FActorInfo::StaticSetActorNums();
	ASSERT_NE(TolmEdMap.CheckKey(3001), nullptr);
	EXPECT_EQ(TolmEdMap.CheckKey(3001)->Type, Class("Imp"));
	EXPECT_EQ(TolmEdMap.CheckKey(3001)->Special, -2);
	EXPECT_EQ(TolmEdMap.CheckKey(3002)->Type, Class("Fiend2"));
}

TEST(DefinitionLoading, ReplacementCyclesEndAtTheFirstClassMetAgain)
{
	ASSERT_TRUE(LoadDefinitions("actor A {}\nactor B replaces A {}\nactor C replaces B {}\n").ok);
	EXPECT_EQ(Info("A")->GetReplacement()->Class, Class("C"));
	EXPECT_EQ(Info("C")->GetReplacee()->Class, Class("A"));
	// Make a cycle by hand: A replaced by B, B by A.
	Info("B")->Replacement = Info("A");
	Info("A")->Replacee = Info("B");
	Info("C")->Replacee = nullptr;
	EXPECT_EQ(Info("A")->GetReplacement()->Class, Class("A"));
	EXPECT_EQ(Info("B")->GetReplacement()->Class, Class("B"));
}

TEST(DefinitionLoading, ReplacingAMissingClassOnlyWarns)
{
	LoadedDefinitions loaded = LoadDefinitions("actor A replaces Nothing {}\n");
	ASSERT_TRUE(loaded.ok) << loaded.error;
	EXPECT_NE(loaded.printed.find("Replaced type 'Nothing' not found for A"), std::string::npos);
}

TEST(DefinitionLoading, ItemsAlwaysSpecialAndWeaponStateRules)
{
	LoadedDefinitions loaded = LoadDefinitions(
		"actor Thing : Inventory {\n  -SPECIAL\n}\n"
		"actor BaseGun : Weapon {}\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_TRUE(Defaults("Thing")->flags & MF_SPECIAL);

	loaded = LoadDefinitions("actor Gun : Weapon {\n states {\n Ready:\n  GUNN A 1\n  loop\n Fire:\n  GUNN B 1\n  goto Ready\n }\n}\n");
	EXPECT_EQ(loaded.error, "2 errors while parsing DECORATE scripts");
	EXPECT_NE(loaded.printed.find("Weapon Gun doesn't define a select state."), std::string::npos);
	EXPECT_NE(loaded.printed.find("Weapon Gun doesn't define a deselect state."), std::string::npos);
}

TEST(DefinitionLoading, AClassReferencedButNeverDefinedStopsTheStart)
{
	LoadedDefinitions loaded = LoadDefinitions("actor Gun : Weapon {\n  Weapon.AmmoType \"Shells\"\n}\n");
	EXPECT_FALSE(loaded.ok);
	EXPECT_NE(loaded.printed.find("Class Shells referenced but not defined"), std::string::npos);
	EXPECT_EQ(loaded.error, "1 errors during actor postprocessing");

	// Defined later, the placeholder is filled in.
	loaded = LoadDefinitions("actor Gun : Weapon {\n  Weapon.AmmoType \"Shells\"\n}\nactor Shells : Ammo {\n  Inventory.Amount 4\n}\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_EQ(static_cast<AWeapon *>(Defaults("Gun"))->AmmoType1, Class("Shells"));
	EXPECT_EQ(static_cast<AInventory *>(Defaults("Shells"))->Amount, 4);
}

TEST(DefinitionLoading, IncludesNestAndCyclesAreRefused)
{
	std::vector<testsupport::ArchiveEntry> lumps = {
		{ "INCA", "#include \"INCB\"\nactor FromA {}\n" },
		{ "INCB", "actor FromB {}\n" },
	};
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ "#include \"INCA\"\nactor Top {}\n" }, "", lumps);
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_NE(Class("FromA"), nullptr);
	EXPECT_NE(Class("FromB"), nullptr);

	lumps = { { "INCA", "#include \"INCB\"\n" }, { "INCB", "#include \"INCA\"\n" } };
	loaded = LoadDefinitions(std::vector<std::string>{ "#include \"INCA\"\n" }, "", lumps);
	EXPECT_FALSE(loaded.ok);
	EXPECT_NE(loaded.error.find("'INCA' includes itself"), std::string::npos) << loaded.error;

	// A long chain of distinct lumps is refused at its depth limit.
	lumps.clear();
	for (int i = 0; i < 20; ++i)
	{
		lumps.push_back({ "INC" + std::to_string(i), "#include \"INC" + std::to_string(i + 1) + "\"\n" });
	}
	lumps.push_back({ "INC20", "actor Deep {}\n" });
	loaded = LoadDefinitions(std::vector<std::string>{ "#include \"INC0\"\n" }, "", lumps);
	EXPECT_FALSE(loaded.ok);
	EXPECT_NE(loaded.error.find("Includes nest more than 16 deep"), std::string::npos) << loaded.error;
}

TEST(DefinitionLoading, NativeDeclarationsAttachToTheProgramsClasses)
{
	ASSERT_TRUE(LoadDefinitions(std::vector<std::string>{}).ok);
	// The definition gave the program's own class its information instead of making a new class.
	EXPECT_EQ(Class("Inventory"), RUNTIME_CLASS(AInventory));
	EXPECT_EQ(Info("Inventory")->Class, RUNTIME_CLASS(AInventory));
	EXPECT_FALSE(Class("Inventory")->bRuntimeClass);
	EXPECT_EQ(static_cast<AInventory *>(Defaults("Inventory"))->MaxAmount, 1);
}

// An add-on's native word over a class the program already described, or over a class that is no
// actor at all, is a counted error that stops the start.
TEST(DefinitionLoading, NativeDeclarationsOfAnAddOnAreChecked)
{
	struct Case
	{
		const char *text;
		const char *message;
	};
	const Case cases[] = {
		{ "actor Inventory native {}\n", "Redefinition of internal class 'Inventory'" },
		{ "actor Thinker native {}\n", "Native class 'Thinker' does not inherit from 'None'" },
		{ "actor Object native {}\n", "Native class 'Object' does not inherit from 'None'" },
		{ "actor NoSuchNative native {}\n", "Unknown native class 'NoSuchNative'" },
		{ "actor Porter { telefogsourcetype Ghost }\nactor Ghost native {}\n", "Unknown native class 'Ghost'" },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.text);
		LoadedDefinitions loaded = LoadDefinitions(c.text);
		EXPECT_FALSE(loaded.ok);
		EXPECT_NE((loaded.printed + loaded.error).find(c.message), std::string::npos) << loaded.printed << loaded.error;
	}
}

TEST(DefinitionLoading, QuestItemClassesAreFoundByName)
{
	ASSERT_TRUE(LoadDefinitions("actor QuestItem3 : Inventory {}\n").ok);
	EXPECT_EQ(QuestItemClasses[2], Class("QuestItem3"));
	// The engine's own fourth-game definitions provide the others.
	EXPECT_EQ(QuestItemClasses[0], Class("QuestItem1"));
	EXPECT_NE(QuestItemClasses[0], nullptr);
}

// The current skill replaces classes before the definitions' own replacements apply; a skill that
// names a class that does not exist is warned about once and its replacement dropped.
TEST(DefinitionLoading, TheSkillsReplacementsComeFirst)
{
	ASSERT_TRUE(LoadDefinitions("actor A {}\nactor B {}\nactor C replaces B {}\nactor D {}\n").ok);
	FSkillInfo hard;
	hard.Name = "hard";
	hard.SetReplacement("A", "B");
	hard.SetReplacedBy("B", "A");
	hard.SetReplacement("D", "Nowhere");
	AllSkills.Clear();
	AllSkills.Push(hard);
	UCVarValue v;
	v.Int = 0;
	gameskill.ForceSet(v, CVT_Int);

	EXPECT_EQ(Info("A")->GetReplacement()->Class, Class("C")) << "the skill's B, then B's replacement";
	EXPECT_EQ(Info("A")->GetReplacement(false)->Class, Class("A"));
	EXPECT_EQ(Info("B")->GetReplacee()->Class, Class("A"));
	std::string out = CaptureConsole([] { EXPECT_EQ(Info("D")->GetReplacement()->Class, Class("D")); });
	EXPECT_NE(out.find("class D is replaced by non-existent class Nowhere"), std::string::npos) << out;
	out = CaptureConsole([] { Info("D")->GetReplacement(); });
	EXPECT_EQ(out, "") << "warned once";

	// A skill number outside the list replaces nothing.
	v.Int = 3;
	gameskill.ForceSet(v, CVT_Int);
	EXPECT_EQ(Info("A")->GetReplacement()->Class, Class("A"));
	AllSkills.Clear();
	v.Int = 2;
	gameskill.ForceSet(v, CVT_Int);
}
