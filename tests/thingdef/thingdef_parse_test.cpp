// The definition parser: headers, properties, flags, constants, enumerations, user variables,
// action declarations, damage types, and the exact texts of its errors with file and line.

#include <functional>
#include <limits.h>
#include <string.h>

#include <gtest/gtest.h>

#include "colormaps.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/testpalette.h"
#include "support/texturefixture.h"

#include "actor.h"
#include "d_player.h"
#include "a_morph.h"
#include "a_pickups.h"
#include "info.h"
#include "r_translate.h"
#include "teaminfo.h"
#include "thingdef.h"
#include "thingdef_exp.h"

using namespace testsupport;

// A test action: counts its calls and records its first parameter when it has one.
static int TestActionCalls;
static int TestActionParam;
// The macro exports the C++ function under this name, which lets a definition text declare it with
// "action native A_TestAction(...)". A name without such an export is refused, as the
// A_NotExported case further down checks.
DEFINE_ACTION_FUNCTION(AActor, A_TestAction)
{
	TestActionCalls++;
	// A negative ParameterIndex means the call has no parameters, so the guard keeps it from being
	// evaluated as an index. A recorded -1 therefore stands either for no parameter or for a first
	// parameter that evaluates to -1.
	TestActionParam = ParameterIndex >= 0 ? EvalExpressionI(ParameterIndex, self) : -1;
}

// Loads one text as an add-on lump, the one that error messages name as "addon.wad:DECORATE".
// Native declarations are refused in such a text; tests that need them call LoadDefinitions
// directly and pass the text as its second argument.
static LoadedDefinitions Load(const std::string &text)
{
	return LoadDefinitions(text);
}

// ASSERT_TRUE returns only from the function it stands in, so a failed load is reported here but
// the calling test runs on. A test that would then read a class that may not exist has to check
// loaded.ok itself.
static void ExpectLoads(const LoadedDefinitions &loaded, const std::string &text)
{
	ASSERT_TRUE(loaded.ok) << text << "\n" << loaded.error << "\n" << loaded.printed;
}

TEST(DefinitionHeader, ParentWrittenEitherWayAndReplacementAndEditorNumber)
{
	static const char *const headers[] = {
		"actor Bar : Foo replaces Baz 3001 {}",
		"actor Bar:Foo replaces Baz 3001 {}",
		"actor Bar :Foo replaces Baz 3001 {}",
	};
	for (const char *header : headers)
	{
		// Foo and Baz are written before Bar because a parent must already be defined when a
		// header names it; an unknown parent is a counted error and the load would fail.
		std::string text = std::string("actor Foo {}\nactor Baz {}\n") + header;
		// Every pass defines the same three names again, so the lookups below must come after this
		// load to see the classes of the current header.
		LoadedDefinitions loaded = Load(text);
		ExpectLoads(loaded, text);
		ASSERT_NE(Class("Bar"), nullptr) << header;
		EXPECT_EQ(Class("Bar")->ParentClass, Class("Foo")) << header;
		EXPECT_EQ(Info("Bar")->TolmEdNum, 3001) << header;
		EXPECT_EQ(Info("Baz")->Replacement, Info("Bar")) << header;
		EXPECT_EQ(Info("Bar")->Replacee, Info("Baz")) << header;
		// The replacement is linked in both directions: Baz's Replacement is Bar and Bar's
		// Replacee is Baz. GetReplacement follows the first link, so asking Baz for it yields the
		// class Bar.
		EXPECT_EQ(Info("Baz")->GetReplacement()->Class, Class("Bar")) << header;
	}
}

// Each row: a header, the editor number stored, and the counted error (empty for none).
struct EdNumCase { const char *header; int ednum; const char *error; };
// Both 0 and -1 are accepted and stored as -1, and 32767 is the largest number kept. In the 40000
// row the stored number isn't compared, because the load fails and only the message is looked for.
static const EdNumCase ednumCases[] = {
	{ "actor A 0 {}", -1, "" },
	{ "actor A -1 {}", -1, "" },
	{ "actor A 32767 {}", 32767, "" },
	{ "actor A 40000 {}", -1, "TolmEdNum must be in the range [-1,32767]" },
};

TEST(DefinitionHeader, EditorNumbersOutsideTheRangeAreCountedErrors)
{
	for (const EdNumCase &c : ednumCases)
	{
		LoadedDefinitions loaded = Load(c.header);
		// An empty error text marks a header that must load; only then is the stored number read.
		if (*c.error == 0)
		{
			ExpectLoads(loaded, c.header);
			EXPECT_EQ(Info("A")->TolmEdNum, c.ednum) << c.header;
		}
		else
		{
			EXPECT_FALSE(loaded.ok) << c.header;
			EXPECT_NE(loaded.printed.find(c.error), std::string::npos) << loaded.printed;
			// The one bad number is counted rather than stopping the load on the spot, so the
			// final error holds only the count. Its wording keeps the plural even for 1.
			EXPECT_EQ(loaded.error, "1 errors while parsing DECORATE scripts");
		}
	}
}

// Each row: a definition text, the message, and where it shows: in the error that stops loading at
// once (STOPS), printed and counted so that loading stops after the lumps (COUNTED), or printed
// before something else stops it (PRINTED).
enum { STOPS, COUNTED, PRINTED };
// The field where selects which text is searched for message: loaded.error for STOPS,
// loaded.printed for the other two.
struct ErrorCase { const char *text; const char *message; int where; };
static const ErrorCase errorCases[] = {
	{ "actor A {\n  health 10\n  +NOTAFLAG\n}", "Script error, \"addon.wad:DECORATE\" line 3:\n\"NOTAFLAG\" is an unknown flag\n", COUNTED },
	{ "actor A {\n  +weapon.NOAUTOFIRE\n}", "\"weapon.NOAUTOFIRE\" is an unknown flag\n", COUNTED },
	{ "actor A {\n  +nolist.SOLID\n}", "\"nolist.SOLID\" is an unknown flag\n", COUNTED },
	{ "actor A {\n  Inventory.Amount 3\n}", "\"inventory.amount\" requires an actor of type \"Inventory\"\n", PRINTED },
	{ "actor A {\n  Inventory.Amount 3\n}", "Unexpected '3' in definition of 'A'", STOPS },
	{ "actor A {\n  nonsense 3\n}", "Script error, \"addon.wad:DECORATE\" line 2:\n\"nonsense\" is an unknown actor property\n", STOPS },
	{ "actor A {\n  states {\n    Spawn:\n      TNT1 A 1\n  }\n  states {\n    See:\n      TNT1 A 1\n  }\n}", "'A' contains multiple state declarations", COUNTED },
	{ "actor A : NoSuchParent {}", "Parent type 'NoSuchParent' not found in A", COUNTED },
	{ "actor A : A {}", "Parent type 'A' not found in A", COUNTED },
	{ "actor A {}\nactor A : A {}", "'A' inherits from a class with the same name", COUNTED },
	{ "actor A replaces A {}", "Cannot replace class A with itself", COUNTED },
	{ "actor A native {}", "Unknown native class 'A'", COUNTED },
	{ "actor Inventory native {}", "Redefinition of internal class 'Inventory'", COUNTED },
	{ "actor A {\n  health 10;\n}", "Script error, \"addon.wad:DECORATE\" line 2:\nUnexpected ';' in definition of 'A'\n", STOPS },
	{ ";", "Unexpected ';'", STOPS },
	{ "actor A {\n  game Quake\n}", "Script error, \"addon.wad:DECORATE\" line 2:\nUnknown game type Quake\n", STOPS },
	{ "actor A {\n  spawnid 65536\n}", "SpawnID must be in the range [0,65535]", STOPS },
	{ "actor A {\n  floatbobphase 64\n}", "FloatBobPhase must be in range [-1,63]", STOPS },
	{ "actor A {\n  renderstyle Blurry\n}", "Unknown render style 'Blurry'", STOPS },
	{ "actor A {\n  translation 7\n}", "Translation must be in the range [0,6]", STOPS },
	{ "actor A {\n  bouncetype Rubber\n}", "Unknown bouncetype Rubber", STOPS },
	{ "actor A {\n  gravity -1\n}", "Gravity must not be negative.", STOPS },
	{ "actor A {\n  ripperlevel -1\n}", "RipperLevel must not be negative", STOPS },
	{ "actor A : Weapon {\n  Weapon.BobStyle Wobble\n}", "Unknown bobstyle Wobble", STOPS },
	{ "actor A : PlayerPawn {\n  Player.WeaponSlot 10, \"Fist\"\n}", "Slot must be between 0 and 9.", STOPS },
	{ "actor A : BasicArmor {\n  Armor.SaveAmount 5\n}", "\"Armor.SaveAmount\" requires an actor of type \"Armor\"\n", STOPS },
	{ "actor A : Powerup {\n  Powerup.Colormap 1, 0, 0, 1\n}", "\"power.colormap\" must have either 3 or 6 parameters\n", STOPS },
	{ "actor A : Health {\n  Powerup.Duration 5\n}", "\"powerup.duration\" requires an actor of type \"Powerup\"\n", STOPS },
	{ "actor A : Weapon {\n  Weapon.AmmoType \"Actor\"\n}", "Actor does not inherit from Ammo\n", STOPS },
	{ "actor A {\n  var float user_x;\n}", "User variables must be of type int", COUNTED },
	{ "actor A {\n  var int user_;\n}", "User variable names must begin with \"user_\"", COUNTED },
	{ "actor A {\n  var int user_a[0];\n}", "Array size must be positive", COUNTED },
	{ "actor A {\n  var int user_a[100000];\n}", "Array size must not be above 65535", COUNTED },
	{ "actor A {\n  var int user_a[65535];\n  var int user_b;\n}", "User variables of 'A' hold more than 65535 integers together", COUNTED },
	{ "actor A {\n  var int user_a[40000];\n}\nactor B : A {\n  var int user_b[30000];\n}", "User variables of 'B' hold more than 65535 integers together", COUNTED },
	{ "actor A {\n  var int user_a;\n  var int user_a;\n}", "'user_a' is already defined in 'A' or one of its ancestors.", COUNTED },
	{ "const bool x = 1;", "Numeric type required for constant", PRINTED },
	{ "const int X = 1;\nconst int X = 2;", "'X' is already defined in 'Global'.", COUNTED },
	{ "actor A {\n  action native A_TestAction();\n}", "Action functions can only be imported by internal class and actor definitions!", COUNTED },
	{ "actor A {\n  native int health;\n}", "variables can only be imported by internal class and actor definitions!", PRINTED },
	{ "actor A {\n  native int health;\n}", "Unknown native variable 'health'", STOPS },
	{ "damagetype Fire {\n  Factor 0.5\n  Shiny\n}", "Unexpected data (Shiny) in damagetype definition.", STOPS },
	{ "actor A : Weapon {\n  states {\n  Ready:\n    TNT1 A 1\n    loop\n  Fire:\n    TNT1 A 1\n    stop\n  }\n}",
		"Weapon A doesn't define a select state.\n", COUNTED },
	{ "actor A {\n  Weapon.SelectionOrder 3\n}", "\"weapon.selectionorder\" requires an actor of type \"Weapon\"\n", PRINTED },
	{ "pickup Apple {}", "Apple does not define any animation frames", STOPS },
	{ "actor A {\n  Death 5\n}", "Invalid state assignment", COUNTED },
	// Values needed while reading must be constant: nothing exists yet for a line special to act on
	// or for an actor's variable to be read from.
	{ "const int X = Exit_Normal(0);", "Script error, \"addon.wad:DECORATE\" line 1:\nConstant expression expected", COUNTED },
	{ "enum {\n  A,\n  B = Teleport_NewMap(1, 0)\n};", "line 3:\nConstant expression expected", COUNTED },
	{ "actor A {\n  const int X = health;\n}", "line 2:\nConstant expression expected", COUNTED },
	{ "actor A {\n  var int user_a[ACS_Execute(1, 0)];\n}", "line 2:\nConstant expression expected", COUNTED },
};

TEST(DefinitionErrors, EachErrorHasItsTextFileAndLine)
{
	// Messages are matched as parts of the output, so a row checks the file and line only where
	// its message spells them out.
	for (const ErrorCase &c : errorCases)
	{
		LoadedDefinitions loaded = Load(c.text);
		EXPECT_FALSE(loaded.ok) << c.text;
		if (c.where == STOPS)
		{
			EXPECT_NE(loaded.error.find(c.message), std::string::npos)
				<< c.text << "\nerror: " << loaded.error << "\nprinted: " << loaded.printed;
		}
		else
		{
			EXPECT_NE(loaded.printed.find(c.message), std::string::npos)
				<< c.text << "\nprinted: " << loaded.printed << "\nerror: " << loaded.error;
			// PRINTED rows skip the summary check, since what ends their load is a different error
			// with its own text.
			if (c.where == COUNTED)
			{
				EXPECT_NE(loaded.error.find("errors while parsing DECORATE scripts"), std::string::npos)
					<< c.text << ": " << loaded.error;
			}
		}
	}
}

TEST(DefinitionErrors, CountedErrorsOfAllLumpsStopTheStartOnce)
{
	// Each lump holds one unknown flag and class C has none, so the total over both lumps must be
	// 2. A count kept per lump would give 1.
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
		"actor A {\n  +NOTAFLAG\n}", "actor B {\n  +ALSONOFLAG\n}\nactor C {}" });
	EXPECT_FALSE(loaded.ok);
	EXPECT_EQ(loaded.error, "2 errors while parsing DECORATE scripts");
	// The second lump was read after the first lump's error.
	EXPECT_NE(loaded.printed.find("\"ALSONOFLAG\" is an unknown flag"), std::string::npos);
}

// Each row: a flag line for a class of the given parent, the word it lands in and the bit.
struct FlagCase { const char *parent; const char *flag; int word; DWORD bit; };
enum { W_FLAGS, W_FLAGS2, W_FLAGS5, W_BOUNCE, W_ITEM, W_WEAPON, W_PLAYER, W_SPEED };
// A flag name without a prefix can mean a different bit from the prefixed one: NEVERRESPAWN on an
// Inventory class sets the actor's own flags5 bit, and only INVENTORY.NEVERRESPAWN reaches
// ItemFlags. A name found only in the subclass's list, such as noautofire, needs no prefix. Upper
// and lower case are treated alike.
static const FlagCase flagCases[] = {
	{ "Actor", "SOLID", W_FLAGS, MF_SOLID },
	{ "Actor", "actor.solid", W_FLAGS, MF_SOLID },
	{ "Actor", "float", W_FLAGS, MF_FLOAT },
	{ "Actor", "FLOATBOB", W_FLAGS2, MF2_FLOATBOB },
	{ "Actor", "NEVERRESPAWN", W_FLAGS5, MF5_NEVERRESPAWN },
	{ "Actor", "BOUNCEONACTORS", W_BOUNCE, BOUNCE_ONACTORS },
	{ "Inventory", "NEVERRESPAWN", W_FLAGS5, MF5_NEVERRESPAWN },
	{ "Inventory", "INVENTORY.NEVERRESPAWN", W_ITEM, IF_NEVERRESPAWN },
	{ "Inventory", "INVBAR", W_ITEM, IF_INVBAR },
	{ "Weapon", "noautofire", W_WEAPON, WIF_NOAUTOFIRE },
	{ "Weapon", "weapon.NOAUTOFIRE", W_WEAPON, WIF_NOAUTOFIRE },
	{ "PlayerPawn", "CANSUPERMORPH", W_PLAYER, PPF_CANSUPERMORPH },
	{ "PowerSpeed", "NOTRAIL", W_SPEED, PSF_NOTRAIL },
};

// The casts aren't checked at run time, so a row's word must belong to its parent class: W_WEAPON
// with parent Actor would read past the end of the actor's defaults. A word without a case yields
// 0, which makes the test of the set bit fail.
static DWORD FlagWord(AActor *def, int word)
{
	switch (word)
	{
	case W_FLAGS: return def->flags;
	case W_FLAGS2: return def->flags2;
	case W_FLAGS5: return def->flags5;
	case W_BOUNCE: return def->BounceFlags;
	case W_ITEM: return static_cast<AInventory *>(def)->ItemFlags;
	case W_WEAPON: return static_cast<AWeapon *>(def)->WeaponFlags;
	case W_PLAYER: return static_cast<APlayerPawn *>(def)->PlayerFlags;
	case W_SPEED: return static_cast<APowerSpeed *>(def)->SpeedFlags;
	}
	return 0;
}

TEST(DefinitionFlags, PlusSetsAndMinusClearsTheBitOfTheRightWord)
{
	for (const FlagCase &c : flagCases)
	{
		// B inherits from A, so the bit is already set when B's minus line is read. That shows the
		// minus clearing an inherited bit and not merely leaving an unset one alone.
		std::string text = std::string("actor A : ") + c.parent + " {\n  +" + c.flag + "\n}\n"
			+ "actor B : A {\n  -" + c.flag + "\n}\n";
		LoadedDefinitions loaded = Load(text);
		ExpectLoads(loaded, text);
		EXPECT_EQ(FlagWord(Defaults("A"), c.word) & c.bit, c.bit) << c.flag;
		EXPECT_EQ(FlagWord(Defaults("B"), c.word) & c.bit, 0u) << c.flag;
		// Only that bit changed.
		EXPECT_EQ(FlagWord(Defaults("A"), c.word) & ~c.bit, FlagWord(Defaults(c.parent), c.word) & ~c.bit) << c.flag;
	}
}

TEST(DefinitionFlags, DeprecatedFlagsSetOtherFields)
{
	// A switches on flags that have no bit of their own and write other fields instead; B inherits
	// the results and undoes or overrides some of them. A's two bounce lines meet in one word, and
	// the type must be set there without losing the separate BOUNCE_ONACTORS bit.
	LoadedDefinitions 	loaded = Load(
		"actor A {\n  +FIREDAMAGE\n  +LOWGRAVITY\n  +LONGMELEERANGE\n  +SHORTMISSILERANGE\n  +FIRERESIST\n"
		"  +BOUNCEONACTORS\n  +UMBRANEBOUNCE\n  +FASTER\n}\n"
		"actor B : A {\n  -FIREDAMAGE\n  +QUARTERGRAVITY\n  -TOLMBOUNCE\n  -FIRERESIST\n}\n");
	ExpectLoads(loaded, "deprecated flags");
	AActor *a = Defaults("A");
	EXPECT_EQ(a->DamageType, FName("Fire"));
	// With FRACUNIT at 65536, low gravity is stored as 8192. B's QUARTERGRAVITY writes 16384 to
	// the same field, so the two flags exclude each other and the later one wins.
	EXPECT_EQ(a->gravity, FRACUNIT / 8);
	EXPECT_EQ(a->meleethreshold, 196 * FRACUNIT);
	EXPECT_EQ(a->maxtargetrange, 896 * FRACUNIT);
	// Fire resistance becomes an entry in the class's damage factor table: half damage, 32768 in
	// fixed point. The table hangs on the class info, not on the actor's defaults.
	EXPECT_EQ(*Info("A")->DamageFactorTable->CheckKey(FName("Fire")), FRACUNIT / 2);
	EXPECT_EQ(a->BounceFlags & BOUNCE_TypeMask, BOUNCE_UmbraneCompat);
	EXPECT_TRUE(a->BounceFlags & BOUNCE_ONACTORS);	// outside the type mask: kept

	AActor *b = Defaults("B");
	EXPECT_EQ(b->DamageType, NAME_None);
	EXPECT_EQ(b->gravity, FRACUNIT / 4);
	EXPECT_EQ(b->BounceFlags & BOUNCE_TypeMask, 0);	// clearing any bounce type clears the type
	EXPECT_TRUE(b->BounceFlags & BOUNCE_ONACTORS);
	// Clearing the flag leaves B with a Fire entry of 1.0 instead of removing the entry. A half
	// factor surviving here would mean that the inherited value still applies.
	EXPECT_EQ(*Info("B")->DamageFactorTable->CheckKey(FName("Fire")), FRACUNIT);

	// A deprecated flag counts as set when the field holds the value the flag would have written.
	// B inherited low gravity but replaced it with a quarter, so the check fails for B.
	EXPECT_TRUE(CheckDeprecatedFlags(a, Info("A"), DEPF_LOWGRAVITY));
	EXPECT_FALSE(CheckDeprecatedFlags(b, Info("B"), DEPF_LOWGRAVITY));
	AActor *live = Spawn("A");
	EXPECT_EQ(CheckActorFlag(live, "FIRERESIST"), 1);
	// FASTER was accepted in A's definition, yet asking for it gives 0: not every deprecated name
	// can be read back from an actor.
	EXPECT_EQ(CheckActorFlag(live, "FASTER"), 0);
	// One step away from the flag's value, 8193 instead of 8192, is enough for the answer to
	// become 0. The comparison is exact and isn't a test for gravity at or below that level.
	live->gravity = FRACUNIT / 8 + 1;
	EXPECT_EQ(CheckActorFlag(live, "LOWGRAVITY"), 0);
	live->Destroy();
}

// Clearing a damage-type flag clears whatever type the class had; the item flags reach the item's
// own fields, and only through a class that is an item.
TEST(DefinitionFlags, DeprecatedDamageTypeAndItemFlags)
{
	LoadedDefinitions loaded = Load(
		"actor C {\n  +ICEDAMAGE\n}\nactor D : C {\n  -FIREDAMAGE\n}\n"
		"actor E : Inventory {\n  +PICKUPFLASH\n  +INTERHUBSTRIP\n}\nactor F : E {\n  -PICKUPFLASH\n  -INTERHUBSTRIP\n}\n");
	ExpectLoads(loaded, "deprecated flags");
	EXPECT_EQ(Defaults("C")->DamageType, FName("Ice"));
	EXPECT_EQ(Defaults("D")->DamageType, NAME_None);

	AInventory *e = static_cast<AInventory *>(Defaults("E"));
	AInventory *f = static_cast<AInventory *>(Defaults("F"));
	// Setting the flag stores the class named PickupFlash, and clearing it in the subclass stores
	// null. INTERHUBSTRIP works on a number instead: 0 when set, 1 when cleared.
	EXPECT_EQ(e->PickupFlash, Class("PickupFlash"));
	EXPECT_EQ(e->InterHubAmount, 0);
	EXPECT_EQ(f->PickupFlash, nullptr);
	EXPECT_EQ(f->InterHubAmount, 1);
	for (const char *name : { "E", "F" })
	{
		AActor *live = Spawn(name);
		// Deprecated flags answer with plain 1 or 0, unlike ordinary flags, which give their
		// masked bit. E has both item flags on and F has both off, so one expected value serves
		// both questions.
		int on = *name == 'E';
		EXPECT_EQ(CheckActorFlag(live, "PICKUPFLASH"), on) << name;
		EXPECT_EQ(CheckActorFlag(live, "inventory.INTERHUBSTRIP"), on) << name;
		EXPECT_EQ(CheckActorFlag(live, "ICEDAMAGE"), 0) << name;
		live->Destroy();
	}
	// A plain actor has no such item fields, so the flag has to be refused at load time instead of
	// being written into memory the class doesn't have.
	EXPECT_FALSE(Load("actor G {\n  +PICKUPFLASH\n}\n").ok);
}

TEST(DefinitionFlags, CheckActorFlagByNameGivesTheMaskedBits)
{
	ExpectLoads(Load("actor A {\n  +DROPOFF\n}"), "dropoff");
	AActor *a = Spawn("A");
	EXPECT_EQ(CheckActorFlag(a, "DROPOFF"), int(MF_DROPOFF));	// bit 0x400, not 1
	EXPECT_EQ(CheckActorFlag(a, "actor.DROPOFF"), int(MF_DROPOFF));
	// The flag exists but belongs to items, and A isn't one, so the answer is 0.
	EXPECT_EQ(CheckActorFlag(a, "inventory.INVBAR", false), 0);
	// The last argument decides only whether an unknown name is reported on the console. The
	// result is 0 with or without the message, and the silent call must print nothing at all.
	std::string printed = CaptureConsole([&]() { EXPECT_EQ(CheckActorFlag(a, "NOSUCH", true), 0); });
	EXPECT_NE(printed.find("Unknown flag 'NOSUCH' in 'A'"), std::string::npos);
	printed = CaptureConsole([&]() { CheckActorFlag(a, "NOSUCH", false); });
	EXPECT_EQ(printed, "");
	a->Destroy();
}

TEST(DefinitionSymbols, ConstantsEnumerationsAndUserVariables)
{
	// The constants build on one another in the order of the text: BASE is 10, so LOCAL is 20. The
	// enumeration ends with a comma after EC, which must be accepted without adding a fourth name.
	LoadedDefinitions loaded = Load(
		"const int BASE = 10;\nconst float HALF = 0.5;\n"
		"enum { EA, EB = 5, EC, };\n"
		"actor A {\n  const int LOCAL = BASE * 2;\n  var int user_x;\n  var int user_list[3];\n  damage (LOCAL + 1)\n}\n"
		"actor B : A {\n  var int user_y;\n}\n");
	ASSERT_TRUE(loaded.ok) << loaded.error;
	// A damage in parentheses is stored as an expression: a mark in the high bits and the
	// expression's index in the low 30. The mask removes the mark, and evaluating the rest gives
	// LOCAL + 1 = 21.
	EXPECT_EQ(EvalExpressionI(Defaults("A")->Damage & 0x3FFFFFFF, nullptr), 21);
	PSymbolConst *ea = static_cast<PSymbolConst *>(GlobalSymbols.FindSymbol(FName("EA"), false));
	PSymbolConst *ec = static_cast<PSymbolConst *>(GlobalSymbols.FindSymbol(FName("EC"), false));
	PSymbolConst *half = static_cast<PSymbolConst *>(GlobalSymbols.FindSymbol(FName("HALF"), false));
	ASSERT_NE(ea, nullptr);
	ASSERT_NE(ec, nullptr);
	ASSERT_NE(half, nullptr);
	EXPECT_EQ(ea->Value, 0);
	// EA starts at 0, EB is set to 5, and EC, having no value of its own, continues from there
	// with 6.
	EXPECT_EQ(ec->Value, 6);
	EXPECT_EQ(half->Float, 0.5);

	PSymbolVariable *x = static_cast<PSymbolVariable *>(Class("A")->Symbols.FindSymbol(FName("user_x"), false));
	PSymbolVariable *list = static_cast<PSymbolVariable *>(Class("A")->Symbols.FindSymbol(FName("user_list"), false));
	PSymbolVariable *y = static_cast<PSymbolVariable *>(Class("B")->Symbols.FindSymbol(FName("user_y"), false));
	ASSERT_NE(x, nullptr);
	ASSERT_NE(list, nullptr);
	ASSERT_NE(y, nullptr);
	EXPECT_TRUE(x->bUserVar);
	// User variables lie directly behind the native actor in steps of 4 bytes: user_x at +0, the
	// three elements of user_list at +4 to +15. That makes class A 16 bytes larger than AActor,
	// and B's user_y begins at +16.
	EXPECT_EQ(x->offset, sizeof(AActor));
	EXPECT_EQ(list->ValueType.Type, VK_Array);
	EXPECT_EQ(list->ValueType.size, 3);
	EXPECT_EQ(list->offset, sizeof(AActor) + 4);
	EXPECT_EQ(Class("A")->Size, sizeof(AActor) + 16);
	// A subclass's variables follow its parent's.
	EXPECT_EQ(y->offset, sizeof(AActor) + 16);
}

TEST(DefinitionActions, DeclarationsGiveArgumentLettersAndDefaultSlots)
{
	// The text goes in as the second argument because native declarations are accepted only from
	// the engine's own definitions. The same declaration in an add-on lump is a counted error.
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{},
		"actor Holder {\n  action native A_TestAction(int a, state s = \"\");\n}\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	PSymbol *sym = Class("Holder")->Symbols.FindSymbol(FName("A_TestAction"), false);
	ASSERT_NE(sym, nullptr);
	ASSERT_EQ(sym->SymbolType, SYM_ActionFunction);
	PSymbolActionFunction *func = static_cast<PSymbolActionFunction *>(sym);
	// One letter is recorded for each parameter, in order: X for the int and l for the state.
	EXPECT_STREQ(func->Arguments.GetChars(), "Xl");
	// Slots are reserved for all parameters as soon as one has a default, so that a parameter's
	// position gives its slot. The int without a default holds the first slot, empty, and the
	// state's default follows in the second.
	ASSERT_GE(func->FirstDefaultSlot, 0);
	// An empty slot for the integer, the null state's constant for the state.
	EXPECT_EQ(StateParams.Get(func->FirstDefaultSlot), nullptr);
	EXPECT_NE(StateParams.Get(func->FirstDefaultSlot + 1), nullptr);

	// No C++ function was exported under this name, so the declaration fails even though the
	// syntax and the place are right.
	loaded = LoadDefinitions(std::vector<std::string>{}, "actor Holder {\n  action native A_NotExported(int a);\n}\n");
	EXPECT_FALSE(loaded.ok);
	EXPECT_NE(loaded.printed.find("The function 'A_NotExported' has not been exported from the executable."),
		std::string::npos) << loaded.printed;
}

// Defaults are shared by every state that leaves the parameter out, so they must be constant. A
// label without a class is looked up in each actor's own class when the action runs, which is no
// constant: the start stops after the resolution pass. A label in a named class is one state.
TEST(DefinitionActions, AStateDefaultMustNameItsClass)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{},
		"actor Holder {\n  action native A_TestAction(state s = \"Spawn\");\n}\n");
	EXPECT_FALSE(loaded.ok);
	EXPECT_NE(loaded.printed.find(":\nConstant expression expected\n"), std::string::npos) << loaded.printed;
	// The label is looked up only after all lumps have been read, so this error is counted in the
	// resolution pass. The final text therefore speaks of postprocessing and not of parsing.
	EXPECT_NE(loaded.error.find("1 errors during actor postprocessing"), std::string::npos) << loaded.error;

	loaded = LoadDefinitions(std::vector<std::string>{},
		"actor Holder {\n  action native A_TestAction(state s = \"Actor::Spawn\");\n}\n");
	ExpectLoads(loaded, "a scoped default");
}

TEST(DefinitionActions, ActionsOfTheRootClassAreFoundAndAMissingOneIsAnError)
{
	// A_CallSpecial is declared inside Actor by the engine's definitions.
	LoadedDefinitions loaded = Load("actor A {}");
	ExpectLoads(loaded, "engine");
	// Actions declared in the root class Actor are found by name alone; an unknown name gives
	// null, so callers have to test the result.
	EXPECT_NE(FindGlobalActionFunction("A_CallSpecial"), nullptr);
	EXPECT_EQ(FindGlobalActionFunction("A_NoSuchAction"), nullptr);

	// The top level takes no action declarations.
	loaded = LoadDefinitions(std::vector<std::string>{}, "action native A_TestAction();\n");
	EXPECT_FALSE(loaded.ok);
}

// Each row: a property line, the class's parent, and a check of the defaults.
struct PropertyCase
{
	// The parent must be the class that the check casts the defaults to, or one derived from it,
	// because those casts aren't verified. The check runs only after the load has succeeded.
	const char *parent;
	const char *line;
	std::function<bool(AActor *, FActorInfo *)> check;
};

// The list is built on the first call and kept. Each row becomes the body of a class named Tested,
// and one row may hold several lines where their order matters: "game Any" after "game Tolm"
// resets the list of games to 0, and in "Fighter, Any, Mage" the Any drops Fighter and leaves only
// Mage's bit 4.
static const std::vector<PropertyCase> &PropertyCases()
{
	// Fixed-point values are the number times 65536, cut off: 0.1 gives 6553.6 and is stored as
	// 6553, or 0x1999. Byte fields wrap, so a weave index of 300 becomes 300 - 256 = 44 and a bob
	// phase of -1 becomes 255. Negative durations are seconds at 35 tics: -10 gives 350. Class and
	// piece numbers n become bit n - 1, with the shift taken modulo 32: piece 3 gives 4, piece 0
	// gives the top bit, spawn class 32 also gives the top bit, and 35 wraps round to bit 2, which
	// is 4.
	static const std::vector<PropertyCase> cases = {
		{ "Actor", "health 55", [](AActor *d, FActorInfo *) { return d->health == 55; } },
		{ "Actor", "speed 1.5", [](AActor *d, FActorInfo *) { return d->Speed == 0x18000; } },
		{ "Actor", "radius 0.1", [](AActor *d, FActorInfo *) { return d->radius == 0x1999; } },
		{ "Actor", "scale 0.5", [](AActor *d, FActorInfo *) { return d->scaleX == 0x8000 && d->scaleY == 0x8000; } },
		{ "Actor", "painchance 300", [](AActor *d, FActorInfo *) { return d->PainChance == 300; } },
		{ "Actor", "painchance \"Fire\", 128", [](AActor *d, FActorInfo *i) {
			// A chance with a damage type goes into the class's table and leaves the general
			// chance at 0. Table entries are capped at 256, as the row with 400 shows, while the
			// general chance keeps 300 unchanged.
			return d->PainChance == 0 && *i->PainChanceTable->CheckKey(FName("Fire")) == 128; } },
		{ "Actor", "painchance \"Fire\", 400", [](AActor *, FActorInfo *i) { return *i->PainChanceTable->CheckKey(FName("Fire")) == 256; } },
		{ "Actor", "damagefactor \"Normal\", 0.5", [](AActor *, FActorInfo *i) { return *i->DamageFactorTable->CheckKey(NAME_None) == 0x8000; } },
		{ "Actor", "damagefactor 2", [](AActor *d, FActorInfo *) { return d->DamageFactor == 0x20000; } },
		{ "Actor", "game Tolm\n  game Kestel", [](AActor *, FActorInfo *i) { return i->AllowedGames == 9; } },
		{ "Actor", "game Tolm\n  game Any", [](AActor *, FActorInfo *i) { return i->AllowedGames == 0; } },
		{ "Actor", "game Oxbel", [](AActor *, FActorInfo *i) { return i->AllowedGames == 6; } },
		{ "Actor", "spawnid 65535", [](AActor *, FActorInfo *i) { return i->SpawnID == 65535; } },
		{ "Actor", "conversationid 0", [](AActor *, FActorInfo *i) { return i->ConversationID == 0; } },
		{ "Actor", "conversationid 12, 3, 4", [](AActor *, FActorInfo *i) { return i->ConversationID == 12; } },
		{ "Actor", "renderstyle Style_Translucent", [](AActor *d, FActorInfo *) { return d->RenderStyle == LegacyRenderStyles[STYLE_Translucent]; } },
		{ "Actor", "renderstyle translucent", [](AActor *d, FActorInfo *) { return d->RenderStyle == LegacyRenderStyles[STYLE_Translucent]; } },
		{ "Actor", "renderstyle Stencil", [](AActor *d, FActorInfo *) { return d->RenderStyle == LegacyRenderStyles[STYLE_TranslucentStencil]; } },
		{ "Actor", "translation \"Ice\"", [](AActor *d, FActorInfo *) { return d->Translation == ((3u << 16) | 7); } },
		{ "Actor", "translation 2", [](AActor *d, FActorInfo *) { return d->Translation == ((3u << 16) | 2); } },
		{ "Actor", "+ALLOWBOUNCEONACTORS\n  bouncetype Grenade", [](AActor *d, FActorInfo *) {
			// Both sides are masked because the word also holds bits outside the bounce type,
			// which don't matter to this comparison.
			return (d->BounceFlags & BOUNCE_TypeMask) == (BOUNCE_Grenade & BOUNCE_TypeMask) && (d->flags2 & MF2_CANPASS); } },
		{ "Actor", "+NOBOUNCESOUND\n  bouncetype Tolm\n  bouncetype None", [](AActor *d, FActorInfo *) {
			// None removes the bounce type that the line before it set, but the sound flag lies
			// outside the type mask and has to survive.
			return (d->BounceFlags & BOUNCE_TypeMask) == 0 && (d->BounceFlags & BOUNCE_NOBOUNCESOUND); } },
		{ "Actor", "bouncefactor 1.5", [](AActor *d, FActorInfo *) { return d->bouncefactor == FRACUNIT; } },
		{ "Actor", "bouncefactor -1", [](AActor *d, FActorInfo *) { return d->bouncefactor == 0; } },
		{ "Actor", "deathheight 0", [](AActor *, FActorInfo *i) { return i->Class->Meta.GetMetaFixed(AMETA_DeathHeight) == -1; } },
		{ "Actor", "args 1, 2", [](AActor *d, FActorInfo *) {
			// Arguments that aren't written are 0, and the flag records that the class has set its
			// own. In the next row clearflags wipes both flag words but must keep this one bit, or
			// the arguments would no longer count as defined.
			return d->args[0] == 1 && d->args[1] == 2 && d->args[2] == 0 && (d->flags2 & MF2_ARGSDEFINED); } },
		{ "Actor", "args 1, 2\n  clearflags", [](AActor *d, FActorInfo *) { return d->flags2 == MF2_ARGSDEFINED && d->flags == 0; } },
		{ "Actor", "floatbobphase -1", [](AActor *d, FActorInfo *) { return d->FloatBobPhase == 255; } },
		{ "Actor", "weaveindexXY 300", [](AActor *d, FActorInfo *) { return d->weaveindexXY == 44; } },
		{ "Actor", "monster", [](AActor *d, FActorInfo *) {
			return (d->flags & (MF_SHOOTABLE | MF_COUNTKILL | MF_SOLID)) == (MF_SHOOTABLE | MF_COUNTKILL | MF_SOLID)
				&& (d->flags3 & MF3_ISMONSTER) && (d->flags4 & MF4_CANUSEWALLS) && (d->flags2 & MF2_CANPASS); } },
		{ "Actor", "projectile", [](AActor *d, FActorInfo *) { return (d->flags & MF_MISSILE) && (d->flags2 & MF2_NOTELEPORT); } },
		{ "Actor", "poisondamage 5", [](AActor *d, FActorInfo *) { return d->PoisonDamage == 5 && d->PoisonDuration == int(0x80000000); } },
		{ "Actor", "poisondamage 5, 10", [](AActor *d, FActorInfo *) { return d->PoisonDuration == 10 && d->PoisonPeriod == 0; } },
		{ "Actor", "activation THINGSPEC_Activate | THINGSPEC_ThingTargets", [](AActor *d, FActorInfo *) { return d->activationFlags == 258; } },
		{ "Actor", "activation 12", [](AActor *d, FActorInfo *) { return d->activationFlags == 12; } },
		{ "Actor", "damage (3 * 4)", [](AActor *d, FActorInfo *) {
			// A stored value above 0x3FFFFFFF marks an expression, and its low 30 bits are the
			// index to evaluate; 3 * 4 gives 12. Plain numbers must stay at or below that limit,
			// or they would be taken for such an index.
			return d->Damage > 0x3FFFFFFF && EvalExpressionI(d->Damage & 0x3FFFFFFF, nullptr) == 12; } },
		{ "Actor", "damage 7", [](AActor *d, FActorInfo *) { return d->Damage == 7; } },
		// A number that would carry the expression mark stops below it; below 0 it is kept.
		{ "Actor", "damage 1073741829", [](AActor *d, FActorInfo *) { return d->Damage == 0x3FFFFFFF; } },
		{ "Actor", "damage 2147483647", [](AActor *d, FActorInfo *) { return d->Damage == 0x3FFFFFFF; } },
		{ "Actor", "damage -5", [](AActor *d, FActorInfo *) { return d->Damage == -5; } },
		{ "Actor", "visibletoteam 2", [](AActor *d, FActorInfo *) { return d->visibletoteam == 3; } },
		{ "Actor", "bloodtype \"Red\"", [](AActor *, FActorInfo *i) {
			// With a single name the third blood type follows the first; the row below shows that
			// a second name takes its place.
			return i->Class->Meta.GetMetaInt(AMETA_BloodType3) == FName("Red").GetIndex(); } },
		{ "Actor", "bloodtype \"Red\", \"Splat\"", [](AActor *, FActorInfo *i) {
			return i->Class->Meta.GetMetaInt(AMETA_BloodType3) == FName("Splat").GetIndex(); } },
		{ "Actor", "obituary \"%o died\"", [](AActor *, FActorInfo *i) { return !strcmp(i->Class->Meta.GetMetaString(AMETA_Obituary), "%o died"); } },
		{ "Actor", "bloodcolor 255 0 0", [](AActor *, FActorInfo *i) {
			// The blood translation of the colour exists from the definition on.
			bool made = false;
			// The mask drops the top byte of the entry so that only red, green and blue are
			// compared. The loop looks through all entries because other colours may have been
			// added before this one.
			for (unsigned n = 0; n < BloodTranslationColors.Size(); n++) made |= (BloodTranslationColors[n].d & 0xffffff) == 0xff0000;
			return i->Class->Meta.GetMetaInt(AMETA_BloodColor) == 0xff0000 && made; } },
		{ "Actor", "bloodcolor \"00 ff 00\"", [](AActor *, FActorInfo *i) { return i->Class->Meta.GetMetaInt(AMETA_BloodColor) == 0x00ff00; } },
		{ "Actor", "tag \"Imp\"", [](AActor *d, FActorInfo *) { return d->Tag != nullptr && *d->Tag == "Imp"; } },
		{ "Actor", "species \"Bird\"", [](AActor *d, FActorInfo *) { return d->Species == FName("Bird"); } },
		{ "Inventory", "Inventory.Amount 4\n  Inventory.MaxAmount 9", [](AActor *d, FActorInfo *) {
			return static_cast<AInventory *>(d)->Amount == 4 && static_cast<AInventory *>(d)->MaxAmount == 9; } },
		{ "Inventory", "Inventory.PickupMessage \"Got it\\n\"", [](AActor *, FActorInfo *i) {
			return !strcmp(i->Class->Meta.GetMetaString(AIMETA_PickupMessage), "Got it\n"); } },
		{ "Inventory", "-SPECIAL", [](AActor *d, FActorInfo *) { return (d->flags & MF_SPECIAL) != 0; } },
		{ "Weapon", "Weapon.AmmoGive 5\n  Weapon.AmmoGive1 8", [](AActor *d, FActorInfo *) { return static_cast<AWeapon *>(d)->AmmoGive1 == 8; } },
		{ "Weapon", "Weapon.AmmoType2 \"none\"", [](AActor *d, FActorInfo *) { return static_cast<AWeapon *>(d)->AmmoType2 == nullptr; } },
		{ "Weapon", "Weapon.BobStyle InverseSmooth", [](AActor *d, FActorInfo *) { return static_cast<AWeapon *>(d)->BobStyle == 5; } },
		{ "Weapon", "Weapon.SlotNumber 3", [](AActor *, FActorInfo *i) { return i->Class->Meta.GetMetaInt(AWMETA_SlotNumber) == 3; } },
		{ "BasicArmorPickup", "Armor.SavePercent 150", [](AActor *d, FActorInfo *) { return static_cast<ABasicArmorPickup *>(d)->SavePercent == FRACUNIT; } },
		{ "BasicArmorPickup", "Armor.SavePercent 50", [](AActor *d, FActorInfo *) { return static_cast<ABasicArmorPickup *>(d)->SavePercent == 0x8000; } },
		{ "BasicArmorBonus", "Armor.SavePercent 33.335", [](AActor *d, FActorInfo *) { return static_cast<ABasicArmorBonus *>(d)->SavePercent == 0x5556; } },
		{ "Powerup", "Powerup.Duration -10", [](AActor *d, FActorInfo *) { return static_cast<APowerup *>(d)->EffectTics == 350; } },
		{ "Powerup", "Powerup.Color GoldMap, 0.5", [](AActor *d, FActorInfo *) { return static_cast<APowerup *>(d)->BlendColor == MakeSpecialColormap(1); } },
		{ "Powerup", "Powerup.Color \"ff 00 00\", 0", [](AActor *d, FActorInfo *) { return static_cast<APowerup *>(d)->BlendColor == 0u; } },
		{ "Powerup", "Powerup.Color 255, 0, 0", [](AActor *d, FActorInfo *) { return static_cast<APowerup *>(d)->BlendColor == 0x55ff0000u; } },
		{ "PowerupGiver", "Powerup.Type Speed", [](AActor *d, FActorInfo *) {
			return static_cast<APowerupGiver *>(d)->PowerupType == PClass::FindClass("PowerSpeed"); } },
		{ "WeaponPiece", "WeaponPiece.Number 3", [](AActor *d, FActorInfo *) { return static_cast<AWeaponPiece *>(d)->PieceValue == 4; } },
		{ "WeaponPiece", "WeaponPiece.Number 0", [](AActor *d, FActorInfo *) { return static_cast<AWeaponPiece *>(d)->PieceValue == int(0x80000000); } },
		{ "MorphProjectile", "MorphProjectile.Duration -1", [](AActor *d, FActorInfo *) { return static_cast<AMorphProjectile *>(d)->Duration == 35; } },
		{ "MorphProjectile", "MorphProjectile.MorphStyle (MRF_FULLHEALTH | MRF_UNDOALWAYS)", [](AActor *d, FActorInfo *) {
			// A value in parentheses is evaluated as an expression, so names can be combined: 2 |
			// 8192 is 8194. A bare number, as in the next row, is stored as it stands.
			return static_cast<AMorphProjectile *>(d)->MorphStyle == (2 | 8192); } },
		{ "MorphProjectile", "MorphProjectile.MorphStyle 5", [](AActor *d, FActorInfo *) { return static_cast<AMorphProjectile *>(d)->MorphStyle == 5; } },
		{ "PlayerPawn", "Player.ColorRange 127, 112", [](AActor *, FActorInfo *i) { return i->Class->Meta.GetMetaInt(APMETA_ColorRange) == 0x7F70; } },
		{ "PlayerPawn", "Player.ColorRange 112 127", [](AActor *, FActorInfo *i) { return i->Class->Meta.GetMetaInt(APMETA_ColorRange) == 0x7F70; } },
		{ "PlayerPawn", "Player.SpawnClass Fighter, Any, Mage", [](AActor *d, FActorInfo *) { return static_cast<APlayerPawn *>(d)->SpawnMask == 4; } },
		{ "PlayerPawn", "Player.SpawnClass 2", [](AActor *d, FActorInfo *) { return static_cast<APlayerPawn *>(d)->SpawnMask == 2; } },
		{ "PlayerPawn", "Player.SpawnClass 32", [](AActor *d, FActorInfo *) { return static_cast<APlayerPawn *>(d)->SpawnMask == int(0x80000000); } },
		{ "PlayerPawn", "Player.SpawnClass 35", [](AActor *d, FActorInfo *) { return static_cast<APlayerPawn *>(d)->SpawnMask == 4; } },
		{ "PlayerPawn", "Player.WeaponSlot 3, \"Gun\", \"Cannon\"", [](AActor *, FActorInfo *i) {
			// The names of a slot are kept as one string with a space between them, so Gun and
			// Cannon read "Gun Cannon".
			return !strcmp(i->Class->Meta.GetMetaString(APMETA_Slot3), "Gun Cannon"); } },
		{ "PlayerPawn", "Player.SoundClass \"big man\"", [](AActor *, FActorInfo *i) {
			// The space in the name is turned into an underscore before the name is stored.
			return !strcmp(i->Class->Meta.GetMetaString(APMETA_SoundClass), "big_man"); } },
		{ "PlayerPawn", "Player.ForwardMove 0.5", [](AActor *d, FActorInfo *) {
			// A single value fills both fields, so leaving out the second number means the same
			// factor twice and not 0 or 1.0.
			return static_cast<APlayerPawn *>(d)->ForwardMove1 == 0x8000 && static_cast<APlayerPawn *>(d)->ForwardMove2 == 0x8000; } },
		{ "PlayerPawn", "Player.ForwardMove 0.5, 2", [](AActor *d, FActorInfo *) { return static_cast<APlayerPawn *>(d)->ForwardMove2 == 0x20000; } },
		{ "PlayerPawn", "Player.ColorSet 1, \"Green\", 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30", [](AActor *, FActorInfo *i) {
			FPlayerColorSet *set = i->ColorSetTable->CheckKey(1);
			// After the first three numbers, extra ranges are read in groups of four: 10 to 13 and
			// 20 to 23. The leftover 30 doesn't make a full group and is dropped, which leaves two
			// ranges. FirstColor is the third number of its group, hence 22 for the second one.
			return set != nullptr && set->NumExtraRanges == 2 && set->Extra[1].FirstColor == 22 && set->Lump == -1; } },
		{ "PlayerPawn", "Player.ColorSet 1, \"Green\", 1, 2, 3\n  Player.ClearColorSet 1", [](AActor *, FActorInfo *i) {
			return i->ColorSetTable->CheckKey(1) == nullptr; } },
		{ "PlayerPawn", "Player.DamageScreenColor \"00 00 ff\", 0.5, \"Ice\"", [](AActor *, FActorInfo *i) {
			PalEntry c;
			// GetPainFlash must run first because it fills c; the && keeps that order and skips
			// the comparison if no flash is found. The intensity becomes the top byte: 0.5 * 255
			// is 127.5, cut to 0x7F.
			return i->GetPainFlash(FName("Ice"), &c) && c == 0x7f0000ffu; } },
		{ "PlayerPawn", "Player.StartItem \"Clip\", 50", [](AActor *, FActorInfo *i) {
			// The class stores the position in DropItemList plus one, which leaves 0 free to mean
			// no list. It has to be tested before 1 is subtracted, or the index would be negative.
			int list = i->Class->Meta.GetMetaInt(ACMETA_DropItems);
			return list > 0 && DropItemList[list - 1]->Name == FName("Clip") && DropItemList[list - 1]->amount == 50; } },
		{ "Actor", "dropitem \"A1\"\n  dropitem \"A2\", 128, 3", [](AActor *, FActorInfo *i) {
			// New items go to the front of the list, so the last one written, A2, is the head and
			// A1 follows it. An item given by name alone gets probability 255 and amount -1.
			FDropItem *d = DropItemList[i->Class->Meta.GetMetaInt(ACMETA_DropItems) - 1];
			return d->Name == FName("A2") && d->probability == 128 && d->amount == 3
				&& d->Next->Name == FName("A1") && d->Next->probability == 255 && d->Next->amount == -1; } },
	};
	return cases;
}

TEST(DefinitionProperties, EachPropertyStoresItsValue)
{
	for (const PropertyCase &c : PropertyCases())
	{
		std::string text = std::string("actor Tested : ") + c.parent + " {\n  " + c.line + "\n}\n";
		LoadedDefinitions loaded = Load(text);
		ExpectLoads(loaded, text);
		// After a failed load the class Tested may be absent or left from an earlier row, so its
		// defaults mustn't be read.
		if (!loaded.ok)
		{
			continue;
		}
		EXPECT_TRUE(c.check(Defaults("Tested"), Info("Tested"))) << text;
	}
	// The blood translations made belong to the translation tables, which the engine frees at its end.
	R_DeinitTranslationTables();
}

TEST(DefinitionProperties, ParameterStringsReadOptionalValuesAndOptionalCommas)
{
	// S and sss: one to four names; I_I: two numbers with or without a comma.
	ExpectLoads(Load("actor A {\n  bloodtype \"B1\", \"B2\", \"B3\"\n}"), "Sss");
	EXPECT_EQ(Info("A")->Class->Meta.GetMetaInt(AMETA_BloodType2), FName("B2").GetIndex());
	ExpectLoads(Load("actor A : PlayerPawn {\n  Player.ColorRange 1 2\n  Player.FallingScreamSpeed 3, 4\n}"), "I_I");
	// The smaller number goes into the low byte and the larger into the next: 1 and 2 make 0x0201.
	// The table above checks that a reversed pair is sorted into the same form.
	EXPECT_EQ(Info("A")->Class->Meta.GetMetaInt(APMETA_ColorRange), 0x0201);
	// A value on the next line is the next property, not this one's optional value.
	ExpectLoads(Load("actor A {\n  args 1\n  health 5\n}"), "optional values end at the line");
	EXPECT_EQ(Defaults("A")->health, 5);
}

// After an underscore, an optional number may be written without a comma, and may have a fraction.
TEST(DefinitionProperties, AnOptionalNumberAfterAnUnderscoreMayBeAFloat)
{
	ExpectLoads(Load("actor A : PlayerPawn {\n  Player.ForwardMove 0.5 0.75\n  Player.SideMove 0.25 2\n}"), "F_f");
	EXPECT_EQ(static_cast<APlayerPawn *>(Defaults("A"))->ForwardMove1, 0x8000);
	// Here 0.75 * 65536 is 49152, or 0xC000. If the second number were read as an integer, the
	// fraction would be lost.
	EXPECT_EQ(static_cast<APlayerPawn *>(Defaults("A"))->ForwardMove2, 0xC000);
	EXPECT_EQ(static_cast<APlayerPawn *>(Defaults("A"))->SideMove2, 0x20000);
	ExpectLoads(Load("actor P : Powerup {\n  Powerup.Color 255 0 0 0.5\n}\nactor Q : Powerup {\n  Powerup.Color \"00 ff 00\" 0.25\n}"), "C_f");
	// The intensity is scaled by 255 and cut off for the top byte: 0.5 gives 127, or 0x7F, and
	// 0.25 gives 63.75, kept as 63, or 0x3F. The colour may be three numbers or one string; the
	// optional number follows either form.
	EXPECT_EQ(static_cast<APowerup *>(Defaults("P"))->BlendColor.d, 0x7FFF0000u);
	EXPECT_EQ(static_cast<APowerup *>(Defaults("Q"))->BlendColor.d, 0x3F00FF00u);
}

// A weapon slot holds up to 43 weapon names after its number.
TEST(DefinitionProperties, AWeaponSlotTakesFortyThreeNames)
{
	std::string names, joined;
	for (int i = 0; i < 43; i++)
	{
		// Each name brings its own leading comma because the list continues after the slot number
		// 4. The expected string is built in the same loop with single spaces between the names:
		// "W0 W1 ... W42".
		names += std::string(", \"W") + std::to_string(i) + "\"";
		joined += std::string(i > 0 ? " " : "") + "W" + std::to_string(i);
	}
	ExpectLoads(Load("actor A : PlayerPawn {\n  Player.WeaponSlot 4" + names + "\n}"), "43 names");
	EXPECT_STREQ(Info("A")->Class->Meta.GetMetaString(APMETA_Slot4), joined.c_str());
}

// Each row: a fixed-point property with a value outside what 16.16 can hold, and the value it keeps.
// The last two rows are the largest values that fit, kept without a warning.
struct FixedRangeCase { const char *line; fixed_t (*read)(AActor *); fixed_t expected; bool warned; };
// A value fits if its product with 65536 is within 32 bits. 32767.5 gives 0x7FFF8000, and -32768
// is exactly FIXED_MIN, while 32768 is one whole unit too large. 1e400 is beyond even a double and
// still has to end at the maximum.
static const FixedRangeCase fixedRangeCases[] = {
	{ "speed 32768", [](AActor *d) { return d->Speed; }, FIXED_MAX, true },
	{ "speed 1e30", [](AActor *d) { return d->Speed; }, FIXED_MAX, true },
	{ "speed 1e400", [](AActor *d) { return d->Speed; }, FIXED_MAX, true },
	{ "radius -40000", [](AActor *d) { return d->radius; }, FIXED_MIN, true },
	{ "height 32767.5", [](AActor *d) { return d->height; }, fixed_t(0x7FFF8000), false },
	{ "height -32768", [](AActor *d) { return d->height; }, FIXED_MIN, false },
};

TEST(DefinitionProperties, FixedPointValuesOutOfRangeSaturateWithAWarning)
{
	for (const FixedRangeCase &c : fixedRangeCases)
	{
		std::string text = std::string("actor A {\n  ") + c.line + "\n}\n";
		LoadedDefinitions loaded = Load(text);
		ExpectLoads(loaded, text);
		EXPECT_EQ(c.read(Defaults("A")), c.expected) << c.line;
		std::string name = std::string(c.line).substr(0, std::string(c.line).find(' '));
		// Comparing two truth values catches both faults: a missing warning where the value was
		// cut, and a warning for a value that fits.
		EXPECT_EQ(loaded.printed.find("out of range for " + name) != std::string::npos, c.warned) << c.line << "\n" << loaded.printed;
	}
}

// Each row: a property with an integer past 32 bits, and either the range error that must stop it
// or a check of the value kept. Such a number saturates with a warning: its low bits alone would be
// a small number that passes the handler's range check (spawnid 4294967296 was spawn id 0).
struct WideIntegerCase { const char *line; const char *error; std::function<bool(AActor *, FActorInfo *)> check; };
static const std::vector<WideIntegerCase> &WideIntegerCases()
{
	// Each number is chosen by its low 32 bits: 4294967296 would shrink to 0, 4294967298 to 2 and
	// 4294967301 to 5, all acceptable values. Saturated instead, they fail the range check or end
	// at the field's own limit, as with damage, where INT_MAX is lowered again to 0x3FFFFFFF.
	static const std::vector<WideIntegerCase> cases = {
		{ "spawnid 4294967296", "SpawnID must be in the range [0,65535]", nullptr },
		{ "floatbobphase 4294967296", "FloatBobPhase must be in range [-1,63]", nullptr },
		{ "translation 4294967298", "Translation must be in the range [0,6]", nullptr },
		{ "ripperlevel -4294967296", "RipperLevel must not be negative", nullptr },
		{ "health 99999999999", nullptr, [](AActor *d, FActorInfo *) { return d->health == INT_MAX; } },
		{ "damage 4294967301", nullptr, [](AActor *d, FActorInfo *) { return d->Damage == 0x3FFFFFFF; } },
		{ "bloodcolor 4294967296 0 0", nullptr, [](AActor *, FActorInfo *i) {
			// The oversized red part saturates and is then limited to 255, so the colour is full
			// red. Its low bits alone would give black.
			return i->Class->Meta.GetMetaInt(AMETA_BloodColor) == 0xff0000; } },
		{ "bloodcolor 0, 0, 4294967296", nullptr, [](AActor *, FActorInfo *i) {
			return i->Class->Meta.GetMetaInt(AMETA_BloodColor) == 0x0000ff; } },
	};
	return cases;
}

TEST(DefinitionProperties, IntegersPastThirtyTwoBitsSaturateWithAWarning)
{
	for (const WideIntegerCase &c : WideIntegerCases())
	{
		std::string text = std::string("actor A {\n  ") + c.line + "\n}\n";
		LoadedDefinitions loaded = Load(text);
		// Rows with an error carry no check function, and calling an empty std::function throws.
		// The loop has to move on before it reaches c.check.
		if (c.error != nullptr)
		{
			EXPECT_FALSE(loaded.ok) << text;
			EXPECT_NE(loaded.error.find(c.error), std::string::npos) << text << loaded.error;
			continue;
		}
		ExpectLoads(loaded, text);
		if (loaded.ok)
		{
			EXPECT_TRUE(c.check(Defaults("A"), Info("A"))) << text;
			EXPECT_NE(loaded.printed.find("does not fit in 32 bits"), std::string::npos) << text << loaded.printed;
		}
	}
	// The bloodcolor rows created translation tables, which are freed here once all rows have been
	// read.
	R_DeinitTranslationTables();
}

// Each row: a duration property and the tics it stores. Seconds whose tics do not fit an int
// saturate with a warning instead of wrapping round to a negative or short time.
struct TicsCase { const char *parent; const char *line; int (*read)(AActor *); int expected; bool warned; };
// At 35 tics a second, 61356675 seconds make 2147483625 tics, 22 below INT_MAX; one second more
// passes the limit. -2147483648 is a case of its own because its positive counterpart doesn't fit
// an int. Positive numbers are tics already and are kept without scaling, so the last row gives no
// warning.
static const TicsCase ticsCases[] = {
	{ "Powerup", "Powerup.Duration -61356675", [](AActor *d) { return static_cast<APowerup *>(d)->EffectTics; }, 2147483625, false },
	{ "Powerup", "Powerup.Duration -61356676", [](AActor *d) { return static_cast<APowerup *>(d)->EffectTics; }, INT_MAX, true },
	{ "Powerup", "Powerup.Duration -2147483648", [](AActor *d) { return static_cast<APowerup *>(d)->EffectTics; }, INT_MAX, true },
	{ "PowerupGiver", "Powerup.Duration -100000000", [](AActor *d) { return static_cast<APowerupGiver *>(d)->EffectTics; }, INT_MAX, true },
	{ "MorphProjectile", "MorphProjectile.Duration -100000000", [](AActor *d) { return static_cast<AMorphProjectile *>(d)->Duration; }, INT_MAX, true },
	{ "MorphProjectile", "MorphProjectile.Duration 2147483647", [](AActor *d) { return static_cast<AMorphProjectile *>(d)->Duration; }, INT_MAX, false },
};

TEST(DefinitionProperties, DurationsInSecondsSaturateWithAWarning)
{
	for (const TicsCase &c : ticsCases)
	{
		std::string text = std::string("actor A : ") + c.parent + " {\n  " + c.line + "\n}\n";
		LoadedDefinitions loaded = Load(text);
		ExpectLoads(loaded, text);
		EXPECT_EQ(c.read(Defaults("A")), c.expected) << c.line;
		std::string name = std::string(c.line).substr(0, std::string(c.line).find(' '));
		// The warning names the property in lower case while the rows use mixed case, so the name
		// is converted before the search.
		for (char &ch : name)
		{
			// The cast to unsigned char is needed because tolower is undefined for negative
			// values, which a plain char can hold.
			ch = char(tolower((unsigned char)ch));
		}
		EXPECT_EQ(loaded.printed.find("out of range for " + name) != std::string::npos, c.warned) << c.line << "\n" << loaded.printed;
	}
}

TEST(DefinitionProperties, ADropItemListOfASubclassReplacesTheParents)
{
	ExpectLoads(Load("actor A {\n  dropitem \"P1\"\n  dropitem \"P2\"\n}\nactor B : A {\n  dropitem \"C1\"\n}\nactor C : A {}\n"),
		"drop items");
	// The stored number is one above the position in DropItemList, hence the - 1. B's first
	// dropitem line begins a new list, so C1 has no successor; had it been put in front of A's
	// list, P2 would follow.
	FDropItem *b = DropItemList[Class("B")->Meta.GetMetaInt(ACMETA_DropItems) - 1];
	EXPECT_EQ(b->Name, FName("C1"));
	EXPECT_EQ(b->Next, nullptr);
	// C inherits A's list.
	EXPECT_EQ(Class("C")->Meta.GetMetaInt(ACMETA_DropItems), Class("A")->Meta.GetMetaInt(ACMETA_DropItems));
}

TEST(DefinitionProperties, SkipSuperStartsFromThePlainActor)
{
	// Only B uses skip_super where it takes effect: before any states and in a class that isn't an
	// item. C places it after its states and D is an inventory item, so both load with a message
	// and keep what they inherited.
	LoadedDefinitions loaded = Load("actor A {\n  health 5\n  +SOLID\n}\nactor B : A {\n  skip_super\n  radius 3\n}\n"
		"actor C : A {\n  states {\n  Spawn:\n    TNT1 A 1\n    stop\n  }\n  skip_super\n}\n"
		"actor D : Health {\n  skip_super\n}\n");
	ExpectLoads(loaded, "skip_super");
	// 1000 is the health of a plain actor, so A's 5 is gone, and its SOLID flag with it. The
	// radius written after skip_super stays, which shows that the reset affects only what came
	// before it.
	EXPECT_EQ(Defaults("B")->health, 1000);
	EXPECT_FALSE(Defaults("B")->flags & MF_SOLID);
	EXPECT_EQ(Defaults("B")->radius, 3 * FRACUNIT);
	EXPECT_EQ(Defaults("C")->health, 5);
	EXPECT_NE(loaded.printed.find("'skip_super' must appear before any state definitions."), std::string::npos);
	EXPECT_NE(loaded.printed.find("'skip_super' in definition of inventory item 'D' ignored."), std::string::npos);
}

// The teams are known when the definitions are read: a team number must name one of them (or be
// 255, no team), since the team of a monster indexes the team list in team games.
TEST(DefinitionProperties, DesignatedTeamMustNameADefinedTeam)
{
	// Teams is a global list, so it is copied here and put back at the end. Nothing in between may
	// leave the test early; the checks used are those that let it run on, and ExpectLoads returns
	// only from itself.
	TArray<FTeam> saved = Teams;
	Teams.Clear();
	Teams.Push(FTeam());
	Teams.Push(FTeam());
	struct Case { const char *value; int stored; };
	// With two teams defined, 0 and 1 are valid and 2 is the first number past the end. A stored
	// value of -1 marks a row that must stop the load, including 254, which lies just below the
	// special 255.
	static const Case cases[] = { { "0", 0 }, { "1", 1 }, { "255", 255 }, { "2", -1 }, { "-1", -1 }, { "254", -1 } };
	for (const Case &c : cases)
	{
		std::string text = std::string("actor A {\n  designatedteam ") + c.value + "\n}\n";
		LoadedDefinitions loaded = Load(text);
		if (c.stored < 0)
		{
			EXPECT_FALSE(loaded.ok) << text;
			EXPECT_NE(loaded.error.find("Invalid team designation.\n"), std::string::npos) << text << loaded.error;
		}
		else
		{
			ExpectLoads(loaded, text);
			if (loaded.ok)
			{
				EXPECT_EQ(Defaults("A")->DesignatedTeam, c.stored) << text;
			}
		}
	}
	Teams = saved;
}

TEST(DefinitionProperties, PlayerFaceWarnsButIsStored)
{
	LoadedDefinitions loaded = Load("actor A : PlayerPawn {\n  Player.Face \"ab\"\n}");
	ExpectLoads(loaded, "face");
	// A code of two letters draws both warnings, about the length and about the characters,
	// although each letter is valid by itself. It is stored in upper case all the same.
	EXPECT_NE(loaded.printed.find("STF replacement codes must be 3 characters."), std::string::npos);
	EXPECT_NE(loaded.printed.find("STF replacement codes must be alphanumeric."), std::string::npos);
	EXPECT_STREQ(Class("A")->Meta.GetMetaString(APMETA_Face), "AB");
}

// Item and score icons are small pictures: where a wall texture or a wall patch has the same
// name, the picture is the one shown.
TEST(DefinitionProperties, IconsPreferTheGraphicOfTheirName)
{
	TexMan.Init();
	// Three textures share one name and differ in their use, so a lookup by name alone could
	// return any of them. The expected one is fetched by its type before the definitions are
	// loaded.
	TexMan.AddTexture(NewSolidTexture("ICONX", TEXUSE_Graphic, 8, 8, 40));
	TexMan.AddTexture(NewSolidTexture("ICONX", TEXUSE_Patch, 8, 8, 50));
	TexMan.AddTexture(NewSolidTexture("ICONX", TEXUSE_Wall, 8, 8, 60));
	FTextureID graphic = TexMan.CheckForTexture("ICONX", TEXUSE_Graphic, 0);
	ASSERT_TRUE(graphic.isValid());
	LoadedDefinitions loaded = Load("actor I : Inventory {\n  Inventory.Icon \"ICONX\"\n}\n"
		"actor P : PlayerPawn {\n  Player.ScoreIcon \"ICONX\"\n}\n");
	ExpectLoads(loaded, "icons");
	if (loaded.ok)
	{
		// Indexes are compared because the three pictures have the same name and size, and only
		// the index tells them apart.
		EXPECT_EQ(FTextureID(static_cast<AInventory *>(Defaults("I"))->Icon).GetIndex(), graphic.GetIndex());
		EXPECT_EQ(FTextureID(static_cast<APlayerPawn *>(Defaults("P"))->ScoreIcon).GetIndex(), graphic.GetIndex());
	}
	TexMan.Init();
}

TEST(DefinitionDamageTypes, FactorsAndTheDamageTheyGive)
{
	ExpectLoads(Load("damagetype Zap {\n  Factor 0\n}\ndamagetype Burn {\n  Factor 2.0\n  NoArmor\n}\n"
		"actor A {\n  damagefactor \"Normal\", 0.5\n  damagefactor \"Big\", 3000\n}\n"), "damage types");
	DamageTypeDefinition *zap = DamageTypeDefinition::Get(FName("Zap"));
	ASSERT_NE(zap, nullptr);
	// The text for Zap says only "Factor 0", yet the type is marked as replacing the actor's
	// factor as well.
	EXPECT_TRUE(zap->ReplaceFactor);
	EXPECT_TRUE(DamageTypeDefinition::IgnoreArmor(FName("Burn")));
	// The actor's table has entries for Normal and Big only. A type missing from it falls back to
	// the Normal entry of 0.5, which is then combined with the type's own factor if it has one.
	DmgFactors *factors = Info("A")->DamageFactorTable;
	EXPECT_EQ(DamageTypeDefinition::ApplyMobjDamageFactor(100, FName("Zap"), factors), 0);
	EXPECT_EQ(DamageTypeDefinition::ApplyMobjDamageFactor(100, FName("Burn"), factors), 100);	// 0.5 * 2.0
	EXPECT_EQ(DamageTypeDefinition::ApplyMobjDamageFactor(100, NAME_None, factors), 50);
	EXPECT_EQ(DamageTypeDefinition::ApplyMobjDamageFactor(100, FName("Other"), factors), 50);
	// Without a table only the factor of the damage type counts: 2.0 for Burn gives 200, and a
	// type nobody defined leaves the damage at 100.
	EXPECT_EQ(DamageTypeDefinition::ApplyMobjDamageFactor(100, FName("Burn"), nullptr), 200);
	EXPECT_EQ(DamageTypeDefinition::ApplyMobjDamageFactor(100, FName("Other"), nullptr), 100);
	// A product past the int range stops at its end instead of wrapping to a negative hit.
	EXPECT_EQ(DamageTypeDefinition::ApplyMobjDamageFactor(1000000, FName("Big"), factors), INT_MAX);
	// 1000000 * 3000 is 3000000000, above INT_MAX at 2147483647. The negative product passes the
	// other end in the same way and has to stop at INT_MIN, keeping its sign.
	EXPECT_EQ(DamageTypeDefinition::ApplyMobjDamageFactor(-1000000, FName("Big"), factors), INT_MIN);
}

TEST(DefinitionErrors, ALumpThatEndsInsideADefinitionEnds)
{
	// Each text stops at the end of its lump with a script error, never reading a name again.
	static const char *const texts[] = {
		"actor A {\n  Heal",
		"actor A {\n  Death /* unterminated",
		"actor A {\n  states {\n  Spawn:\n    TROO A 1",
		"actor A {\n  health",
	};
	// The four texts break off inside a property name, a comment, a state line and before a
	// property's value, so each reaches the end of the lump in a different part of the parser.
	for (const char *text : texts)
	{
		LoadedDefinitions loaded = Load(text);
		EXPECT_FALSE(loaded.ok) << text;
		EXPECT_NE(loaded.error.find("Script error, \"addon.wad:DECORATE\""), std::string::npos) << text << "\n" << loaded.error;
	}
}
// Colour ranges build a translation table of the definitions' kind; an equal one is shared, and
// Ice among several texts is a range like any other (one with an error that applies nothing).
TEST(DefinitionProperties, TranslationRangesBuildATable)
{
	// The palette has to be in place before the load, because the load is what builds the remap
	// tables.
	UseDistinctPalette();
	LoadedDefinitions loaded = Load("actor A {\n  translation \"112:127=96:111\", \"16:16=[255,0,0]:[255,0,0]\"\n}\n"
		"actor B {\n  translation \"112:127=96:111\", \"16:16=[255,0,0]:[255,0,0]\"\n}\n"
		"actor C {\n  translation \"Ice\", \"1:1=2:2\"\n}\n");
	ExpectLoads(loaded, "translation ranges");
	int trans = int(Defaults("A")->Translation);
	EXPECT_EQ(GetTranslationType(trans), TRANSLATION_Decorate);
	FRemapTable *t = TranslationToTable(trans);
	ASSERT_NE(t, nullptr);
	// The range 112 to 127 maps onto 96 to 111, so each index moves down by 16. Both ends are
	// checked, and index 5, outside all ranges, must still map to itself.
	EXPECT_EQ(t->Remap[112], 96);
	EXPECT_EQ(t->Remap[127], 111);
	EXPECT_EQ(t->Remap[5], 5);
	// Entry 16 was given as red, green and blue values, so the result is read from Colors; the
	// mask leaves the top byte out of the comparison.
	EXPECT_EQ(t->Colors[16].d & 0xFFFFFF, 0xFF0000u);
	// B repeats A's ranges word for word and must get the same translation number, not a second
	// table with equal contents.
	EXPECT_EQ(int(Defaults("B")->Translation), trans);
	FRemapTable *c = TranslationToTable(int(Defaults("C")->Translation));
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(c->Remap[1], 2);
	EXPECT_NE(int(Defaults("C")->Translation), trans);
	// Frees the tables that t and c point to, so neither may be used after this call.
	R_DeinitTranslationTables();
}
