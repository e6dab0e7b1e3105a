// Console variables: conversions, the change rules, views of bits, the global list, the saved
// and transferred texts and the demo backup.

#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "c_cvarref.h"
#include "c_dispatch.h"
#include "configfile.h"
#include "d_player.h"
#include "gamestat.h"
#include "support/canvas2d.h"
#include "support/netcommands.h"
#include "support/tempfile.h"
#include "w_wad.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace
{

// Each test sees an empty variable list of its own and a game that is starting up; whatever
// static variables the program holds are put back afterwards. Test variables are locals of the
// test body, so they are gone before the list is restored.
class CVarTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// The list is only a chain hanging off the head pointer, so saving the head and clearing
		// it hides the program's own variables without touching them. Everything a test constructs
		// afterwards links into the empty list.
		savedList = CVars;
		CVars = nullptr;
		// Start-up is the state with the fewest rules: latched variables and server settings
		// change at once in it, even while a net game is on. Tests that want the waiting or the
		// net commands switch to GS_LEVEL themselves, after constructing their variables.
		gamestate = GS_STARTUP;
		demoplayback = false;
		netgame = false;
		consoleplayer = 0;
		players[0].settingsController = false;
		FBaseCVar::m_DoNoSet = false;
		// Setting the switch directly runs no callback, whereas EnableCallbacks would also call
		// the callbacks of the listed variables.
		FBaseCVar::m_UseCallback = true;
	}
	void TearDown() override
	{
		// Locals of the test body are destroyed before this runs, so a head that is still set
		// means a variable made on the heap was not deleted. Putting the saved head back would
		// then lose the only link to it.
		EXPECT_EQ(CVars, nullptr) << "a test variable outlived its test";
		CVars = savedList;
		gamestate = GS_STARTUP;
		netgame = false;
		demoplayback = false;
		FBaseCVar::m_DoNoSet = false;
		FBaseCVar::m_UseCallback = false;
		// Latched changes and the demo backup are kept outside the variables, in LatchedValues and
		// CVarBackups. Emptying both here keeps a test that ended early from handing its entries
		// to the next one.
		UnlatchCVars();
		C_ForgetCVars();
	}

	FBaseCVar *savedList = nullptr;
};

// Returning a std::string copies the characters at once, so two results can be compared without
// asking how long the pointer from GetGenericRep stays valid.
std::string Text(const FBaseCVar &var)
{
	return var.GetGenericRep(CVT_String).String;
}

// This takes the same path as any generic set, including the no-set, latch and server rules. It
// differs from CmdSet, which also prints a message for a write-protected variable.
void SetText(FBaseCVar &var, const char *text)
{
	UCVarValue val;
	val.String = text;
	var.SetGenericRep(val, CVT_String);
}

}

//==========================================================================
//
// Conversions
//
//==========================================================================

struct IntCase { const char *text; int expected; };
// The base follows the prefix as in C, so "010" is octal 8, and reading stops at the first bad
// character, so "12abc" is 12. "0xffffffff" fits in 32 bits and keeps its bit pattern, giving -1.
// The wider rows would wrap if merely cut to 32 bits: 4294967297 is 2^32 + 1 and would become 1,
// and -2147483649 would become 2147483647.
static const IntCase intCases[] = {
	{ "42", 42 }, { "-7", -7 }, { "  12", 12 }, { "0x10", 16 }, { "0X1f", 31 }, { "010", 8 },
	{ "TRUE", 1 }, { "false", 0 }, { "abc", 0 }, { "", 0 }, { "3.9", 3 }, { "12abc", 12 },
	{ "0xffffffff", -1 }, { "-2147483648", INT32_MIN },
	// Past 32 bits: saturated, not wrapped round to 1, -1 or a positive number.
	{ "4294967297", INT32_MAX }, { "0x1ffffffff", INT32_MAX }, { "99999999999999999999999", INT32_MAX },
	{ "-2147483649", INT32_MIN }, { "-0xffffffff", INT32_MIN },
};

TEST_F(CVarTest, IntTakesEveryTextForm)
{
	FIntCVar var("test_int", 0, 0);
	for (const IntCase &c : intCases)
	{
		SetText(var, c.text);
		EXPECT_EQ(*var, c.expected) << "for \"" << c.text << "\"";
	}
}

struct BoolCase { const char *text; bool expected; };
// Only the words true and false are known, in any case. Anything else is read as a number and
// compared with zero, so "yes" gives false because it holds no digits, while "2" and "-1" give
// true.
static const BoolCase boolCases[] = {
	{ "true", true }, { "TRUE", true }, { "False", false }, { "1", true }, { "0", false },
	{ "2", true }, { "yes", false }, { "0x0", false }, { "-1", true }, { "", false },
};

TEST_F(CVarTest, BoolTakesTrueFalseOrANumber)
{
	FBoolCVar var("test_bool", true, 0);
	for (const BoolCase &c : boolCases)
	{
		SetText(var, c.text);
		EXPECT_EQ(*var, c.expected) << "for \"" << c.text << "\"";
	}
}

struct FloatTextCase { float value; const char *text; };
// The exponent form starts where six digits no longer hold the whole part: 100000 has six and
// prints plainly, 1000000 has seven and prints as 1e+06. The digits beyond the sixth are rounded,
// so 0.1234567 comes back from its text as 0.123457.
static const FloatTextCase floatTextCases[] = {
	{ 0.5f, "0.5" }, { 100000.f, "100000" }, { 1000000.f, "1e+06" }, { 0.1234567f, "0.123457" },
	{ -2.f, "-2" }, { 0.f, "0" },
};

TEST_F(CVarTest, FloatPrintsWithSixSignificantDigits)
{
	FFloatCVar var("test_float", 0.f, 0);
	for (const FloatTextCase &c : floatTextCases)
	{
		var = c.value;
		EXPECT_EQ(Text(var), c.text) << "for " << c.value;
	}
	SetText(var, "0.123457");
	EXPECT_FLOAT_EQ(*var, 0.123457f);
	SetText(var, "1e3");
	EXPECT_FLOAT_EQ(*var, 1000.f);
	SetText(var, "junk");
	EXPECT_EQ(*var, 0.f);
}

// Each row: a value of some type, and what it must give as bool, int, float and text.
struct ConvCase { const char *name; UCVarValue value; ECVarType type; bool b; int i; float f; const char *s; };

TEST_F(CVarTest, ConvertsBetweenEveryPairOfTypes)
{
	// UCVarValue does not record which member was set; the type passed beside it decides which one
	// is read. Each value here therefore has to stay paired with its own CVT type in the table.
	UCVarValue vb, vi, vf, vs, vn, vbig;
	vb.Bool = true;
	vi.Int = -3;
	vf.Float = -2.75f;
	vs.String = "7";
	vn.Float = NAN;
	vbig.Float = 1e20f;
	// Float to int cuts towards zero, so -2.75 gives -2 and not -3. NaN differs from zero and so
	// counts as true, yet gives 0 as an int, and 1e20 is held at INT32_MAX; a plain C++ cast of
	// either would be undefined behaviour.
	const ConvCase cases[] = {
		{ "bool", vb, CVT_Bool, true, 1, 1.f, "true" },
		{ "int", vi, CVT_Int, true, -3, -3.f, "-3" },
		{ "float", vf, CVT_Float, true, -2, -2.75f, "-2.75" },
		{ "text", vs, CVT_String, true, 7, 7.f, "7" },
		{ "NaN", vn, CVT_Float, true, 0, NAN, "nan" },
		{ "huge float", vbig, CVT_Float, true, INT32_MAX, 1e20f, "1e+20" },
	};
	for (const ConvCase &c : cases)
	{
		EXPECT_EQ(FBaseCVar::ToBool(c.value, c.type), c.b) << c.name;
		EXPECT_EQ(FBaseCVar::ToInt(c.value, c.type), c.i) << c.name;
		// NaN is unequal to itself, so the plain comparison in the other branch would fail even on
		// a correct result.
		if (isnan(c.f))
		{
			EXPECT_TRUE(isnan(FBaseCVar::ToFloat(c.value, c.type))) << c.name;
		}
		else
		{
			EXPECT_EQ(FBaseCVar::ToFloat(c.value, c.type), c.f) << c.name;
		}
		EXPECT_STREQ(FBaseCVar::ToString(c.value, c.type), c.s) << c.name;
	}
	EXPECT_STREQ(FBaseCVar::FromBool(false, CVT_String).String, "false");
	EXPECT_STREQ(FBaseCVar::FromInt(12, CVT_String).String, "12");
	EXPECT_EQ(FBaseCVar::FromFloat(-1.5f, CVT_Int).Int, -1);
	EXPECT_EQ(FBaseCVar::FromString("0x20", CVT_Int).Int, 32);
	EXPECT_TRUE(FBaseCVar::FromString("TrUe", CVT_Bool).Bool);
}

TEST_F(CVarTest, PairsWithoutAConversionGiveZero)
{
	UCVarValue vi;
	vi.Int = 5;
	// Colour and bits are kinds of variables rather than forms a value can take; a colour variable
	// hands out its value as an int. Asking for such a form gives a fixed result instead of
	// reading the wrong member: "<huh?>" as text, 0 as a number and a null pointer as a GUID.
	EXPECT_STREQ(FBaseCVar::ToString(vi, CVT_Color), "<huh?>");
	EXPECT_STREQ(FBaseCVar::ToString(vi, CVT_Bits), "<huh?>");
	EXPECT_EQ(FBaseCVar::ToInt(vi, CVT_Color), 0);
	EXPECT_EQ(FBaseCVar::FromBool(true, CVT_GUID).pGUID, nullptr);
	EXPECT_EQ(FBaseCVar::FromInt(9, CVT_Color).Int, 0);
	EXPECT_EQ(FBaseCVar::ToGUID(vi, CVT_Int), nullptr);
	GUID g = {};
	EXPECT_EQ(FBaseCVar::FromGUID(g, CVT_Int).Int, 0);
}

// Each row: a colour text and the colour it gives.
struct ColorCase { const char *text; uint32_t expected; };
// With "#", three digits are doubled one by one, so f08 becomes ff 00 88, and any count other than
// three or six gives 0. Without it, separate groups stand for red, green and blue: a single digit
// is doubled, a longer group counts only with its first two digits and a missing group is 0. So
// "1234 5" gives 12, 55 and 00.
static const ColorCase colorCases[] = {
	{ "#f08", 0xFF0088 }, { "#FF0088", 0xFF0088 }, { "ff0088", 0xFF0088 }, { "12 34 56", 0x123456 },
	{ "f 0 8", 0xFF0088 }, { "1234 5", 0x125500 }, { "ab", 0xAB0000 }, { "#12345", 0 }, { "", 0 },
};

TEST_F(CVarTest, ColourTakesColourTexts)
{
	FColorCVar var("test_color", 0x102030, 0);
	EXPECT_EQ(*var, 0x102030u);
	for (const ColorCase &c : colorCases)
	{
		SetText(var, c.text);
		EXPECT_EQ(*var, c.expected) << "for \"" << c.text << "\"";
	}
	SetText(var, "#f08");
	EXPECT_EQ(Text(var), "ff 00 88");
	EXPECT_EQ(var.GetGenericRep(CVT_Int).Int, 0xFF0088);
	// The real type and the favourite form differ for colours. Code that copies a value in its
	// favourite form gets an int, and has to ask for the real type to learn that the int is a
	// colour.
	EXPECT_EQ(var.GetRealType(), CVT_Color);
	ECVarType type;
	var.GetFavoriteRep(&type);
	EXPECT_EQ(type, CVT_Int);
	var = 0x00FF00u;
	EXPECT_EQ(Text(var), "00 ff 00");
}

// Colour names come from the game data, which is loaded before the screen exists: a name means its
// colour from then on, and the palette index follows every colour, computed for the colours set
// earlier when the video start-up resets them.
TEST_F(CVarTest, ColourNamesAndPaletteIndicesNeedTheScreen)
{
	testsupport::SetColorTestPalette();
	testsupport::TempDir dir;
	testsupport::LoadTestWad(dir, { { "X11R6RGB", "255 0 0 fire red\n0 0 153 deep navy\n" } });
	FColorCVar var("test_named", 0x0000FF, 0);
	CaptureStdout();	// read as colour text, the words are bad hexadecimal numbers
	SetText(var, "deep navy");
	GetCapturedStdout();
	EXPECT_NE(*var, 0x000099u) << "a name means nothing before the screen exists";
	var = 0x0000FFu;
	// Without a screen the index stays 0 whatever the colour. That 0 is a placeholder and must not
	// be taken for a palette match.
	EXPECT_EQ(var.GetIndex(), 0);
	{
		testsupport::ScopedScreen screen(8, 8);
		// Creating the screen does not by itself revisit variables that were set earlier. This
		// call works out their indices again, taking the blue set above from index 0 to 21; later
		// sets in this block compute theirs at once.
		FBaseCVar::ResetColors();
		EXPECT_EQ(var.GetIndex(), 21) << "the index of the colour set before the screen";
		SetText(var, "Deep Navy");
		EXPECT_EQ(*var, 0x000099u);
		EXPECT_EQ(var.GetIndex(), 19);
		SetText(var, "fire red");
		EXPECT_EQ(*var, 0xFF0000u);
		EXPECT_EQ(var.GetIndex(), 196);
		EXPECT_EQ(Text(var), "ff 00 00");
		SetText(var, "#f08");
		EXPECT_EQ(*var, 0xFF0088u) << "colour texts still read as colours";
	}
	// The test wad would otherwise stay loaded for the tests that follow. It is dropped here,
	// before the end of the body destroys the temporary directory it was loaded from.
	Wads.DeleteAll();
}

TEST_F(CVarTest, GuidTextMustBeExact)
{
	// The mixed case is deliberate: digits are accepted in either case but printed in lower case,
	// so the text read back differs from this one in its last group.
	const char *good = "{01234567-89ab-cdef-0123-456789ABCDEF}";
	FGUIDCVar var("test_guid", nullptr, 0);
	EXPECT_EQ(Text(var), "{00000000-0000-0000-0000-000000000000}");
	SetText(var, good);
	const GUID &g = *var;
	EXPECT_EQ(g.Data1, 0x01234567u);
	EXPECT_EQ(g.Data2, 0x89ab);
	EXPECT_EQ(g.Data3, 0xcdef);
	EXPECT_EQ(g.Data4[0], 0x01);
	EXPECT_EQ(g.Data4[7], 0xEF);
	EXPECT_EQ(Text(var), "{01234567-89ab-cdef-0123-456789abcdef}");

	// Each row breaks the form in one place: a digit too few, braces missing, a letter that is no
	// hexadecimal digit, a plus for a hyphen, a square closing bracket, and nothing at all. A
	// refused text converts to a null pointer, and the variable then keeps its earlier GUID
	// instead of falling back to zeros.
	const char *bad[] = {
		"{01234567-89ab-cdef-0123-456789abcde}", "01234567-89ab-cdef-0123-456789abcdef0",
		"{01234567-89ab-cdef-0123-456789abcdeg}", "{01234567+89ab-cdef-0123-456789abcdef}",
		"{01234567-89ab-cdef-0123-456789abcdef]", "",
	};
	for (const char *text : bad)
	{
		UCVarValue val;
		val.String = text;
		EXPECT_EQ(FBaseCVar::ToGUID(val, CVT_String), nullptr) << "for \"" << text << "\"";
		SetText(var, text);
		EXPECT_EQ(Text(var), "{01234567-89ab-cdef-0123-456789abcdef}") << "for \"" << text << "\"";
	}
}

//==========================================================================
//
// Setting rules
//
//==========================================================================

TEST_F(CVarTest, NoSetHoldsOnceStartUpIsOver)
{
	// Two things act separately here. CmdSet prints its message for every variable flagged
	// CVF_NOSET, while m_DoNoSet decides whether the new value is kept. So 2 is stored with the
	// message during start-up, 3 and 4 are dropped after EnableNoSet, the second of them by plain
	// assignment, and only ForceSet gets 5 through.
	FIntCVar var("test_noset", 1, CVF_NOSET);
	CaptureStdout();
	var.CmdSet("2");
	EXPECT_EQ(GetCapturedStdout(), "test_noset is write protected.\n");
	EXPECT_EQ(*var, 2);

	FBaseCVar::EnableNoSet();
	CaptureStdout();
	var.CmdSet("3");
	EXPECT_EQ(GetCapturedStdout(), "test_noset is write protected.\n");
	EXPECT_EQ(*var, 2);
	var = 4;
	EXPECT_EQ(*var, 2);
	var.ForceSet(FBaseCVar::FromInt(5, CVT_Int), CVT_Int);
	EXPECT_EQ(*var, 5);
}

TEST_F(CVarTest, LatchWaitsForTheNextGameAndTheLaterChangeWins)
{
	FStringCVar var("test_latch", "first", CVF_LATCH);
	gamestate = GS_LEVEL;
	CaptureStdout();
	var.CmdSet("second");
	EXPECT_EQ(GetCapturedStdout(), "test_latch will be changed for next game.\n");
	CaptureStdout();
	var.CmdSet("third");
	GetCapturedStdout();
	EXPECT_STREQ(*var, "first");
	// There is one entry for each variable, not one for each change: "third" replaces the waiting
	// "second" instead of queuing behind it.
	EXPECT_EQ(LatchedValues.Size(), 1u);

	UnlatchCVars();
	EXPECT_STREQ(*var, "third");
	// Applying a waiting change must get past the very rule that made it wait. Afterwards the
	// latch flag has to be back in place, or the next change during a level would take effect at
	// once, and no server flag may have been added.
	EXPECT_EQ(var.GetFlags() & (CVF_LATCH | CVF_SERVERINFO), unsigned(CVF_LATCH));
	EXPECT_EQ(LatchedValues.Size(), 0u);

	// Outside a game a latched variable changes at once.
	for (gamestate_t state : { GS_STARTUP, GS_FULLCONSOLE })
	{
		gamestate = state;
		var = "now";
		EXPECT_STREQ(*var, "now") << "in state " << state;
		// Putting the old text back makes the assignment in the next round a real change again.
		var = "third";
	}
}

// The change made at the next game start is a change like any other: the variable no longer
// holds its default, so a reset to the default puts that back.
TEST_F(CVarTest, AnUnlatchedChangeIsNoLongerTheDefault)
{
	FIntCVar var("test_latchdef", 2, CVF_LATCH | CVF_SERVERINFO);
	ASSERT_TRUE(var.GetFlags() & CVF_ISDEFAULT);
	gamestate = GS_LEVEL;
	var = 3;
	// The flag describes the value held now, which is still 2; the waiting 3 must not clear it
	// early.
	EXPECT_TRUE(var.GetFlags() & CVF_ISDEFAULT) << "nothing changed yet";

	UnlatchCVars();
	EXPECT_EQ(*var, 3);
	EXPECT_FALSE(var.GetFlags() & CVF_ISDEFAULT);
	EXPECT_EQ(var.GetFlags() & (CVF_LATCH | CVF_SERVERINFO), unsigned(CVF_LATCH | CVF_SERVERINFO));

	// During a level the reset would itself be latched, and the value would still read 3 in the
	// next check.
	gamestate = GS_STARTUP;
	var.ResetToDefault();
	EXPECT_EQ(*var, 2);
	EXPECT_TRUE(var.GetFlags() & CVF_ISDEFAULT);
}

TEST_F(CVarTest, DestroyingAVariableDropsItsLatchedChange)
{
	gamestate = GS_LEVEL;
	FBaseCVar *var = C_CreateCVar("test_latchgone", CVT_Int, CVF_LATCH);
	UCVarValue val;
	val.String = "5";
	var->SetGenericRep(val, CVT_String);
	EXPECT_EQ(LatchedValues.Size(), 1u);
	// A waiting entry refers to its variable, so the destructor has to remove it. If the entry
	// stayed, the UnlatchCVars call at the end would set a variable that no longer exists.
	delete var;
	EXPECT_EQ(LatchedValues.Size(), 0u);
	UnlatchCVars();
}

TEST_F(CVarTest, ServerSettingsNeedASettingsController)
{
	FIntCVar var("test_server", 1, CVF_SERVERINFO);
	gamestate = GS_LEVEL;
	netgame = true;
	players[0].settingsController = false;
	CaptureStdout();
	var = 2;
	EXPECT_EQ(GetCapturedStdout(), "Only setting controllers can change test_server\n");
	EXPECT_EQ(*var, 1);

	// A controller's change travels as a net command and takes effect when its tic runs.
	players[0].settingsController = true;
	{
		// The capture holds the commands sent while it lives. Run carries them out for the given
		// player and returns how many there were, so the value is checked once before and once
		// after the tic.
		FNetCommandCapture sent;
		var = 3;
		EXPECT_EQ(*var, 1);
		EXPECT_EQ(sent.Run(0), 1);
		EXPECT_EQ(*var, 3);
	}

	// Demo playback and start-up set server settings directly.
	players[0].settingsController = false;
	// The state is still a level in a net game and the player is no controller, so playback alone
	// is what lets this assignment through. The start-up check below likewise leaves netgame set.
	demoplayback = true;
	var = 4;
	EXPECT_EQ(*var, 4);
	demoplayback = false;
	gamestate = GS_STARTUP;
	var = 5;
	EXPECT_EQ(*var, 5);
}

static int callbackRuns;
static int callbackSeen;
// The value is read back through self, so callbackSeen also shows that the callback runs after the
// new value is stored and not before.
static void CountCallback(FIntCVar &self)
{
	callbackRuns++;
	callbackSeen = *self;
}

TEST_F(CVarTest, CallbacksRunOnForcedChangesWhileSwitchedOn)
{
	callbackRuns = 0;
	FIntCVar var("test_callback", 7, 0, CountCallback);
	EXPECT_EQ(callbackRuns, 0);
	var = 8;
	EXPECT_EQ(callbackRuns, 1);
	EXPECT_EQ(callbackSeen, 8);

	FBaseCVar::DisableCallbacks();
	var = 9;
	EXPECT_EQ(callbackRuns, 1);
	// Switching callbacks on calls them for the listed variables, which is how a change made while
	// they were off still reaches its callback. The count goes from 1 to 2 without a further
	// assignment, and the value seen is the 9 set in between.
	FBaseCVar::EnableCallbacks();
	EXPECT_EQ(callbackRuns, 2);
	EXPECT_EQ(callbackSeen, 9);
}

TEST_F(CVarTest, StartCallsSkipNoStartCallVariables)
{
	callbackRuns = 0;
	FIntCVar quiet("test_quiet", 1, CVF_NOSTARTCALL, CountCallback);
	FIntCVar loud("test_loud", 2, 0, CountCallback);
	FBaseCVar::EnableCallbacks();
	// Both variables share one callback, so the count alone could not tell which of them ran it;
	// the value 2 shows that it was the one without CVF_NOSTARTCALL.
	EXPECT_EQ(callbackRuns, 1);
	EXPECT_EQ(callbackSeen, 2);
}

TEST_F(CVarTest, DefaultsAndTheIsDefaultFlag)
{
	FIntCVar var("test_default", 3, 0);
	EXPECT_TRUE(var.GetFlags() & CVF_ISDEFAULT);

	// An unchanged variable follows its new default.
	var.SetGenericRepDefault(FBaseCVar::FromInt(4, CVT_Int), CVT_Int);
	EXPECT_EQ(*var, 4);
	EXPECT_TRUE(var.GetFlags() & CVF_ISDEFAULT);

	var = 10;
	EXPECT_FALSE(var.GetFlags() & CVF_ISDEFAULT);
	// The new default is stored although the value stays at 10. The reset below proves it by
	// giving 5, not 4.
	var.SetGenericRepDefault(FBaseCVar::FromInt(5, CVT_Int), CVT_Int);
	EXPECT_EQ(*var, 10);

	var.ResetToDefault();
	EXPECT_EQ(*var, 5);
	EXPECT_TRUE(var.GetFlags() & CVF_ISDEFAULT);
}

TEST_F(CVarTest, SetCVarsToDefaultsResetsArchivedOnly)
{
	FIntCVar archived("test_arch", 1, CVF_ARCHIVE);
	FIntCVar plain("test_plain", 1, 0);
	archived = 2;
	plain = 2;
	C_SetCVarsToDefaults();
	EXPECT_EQ(*archived, 1);
	EXPECT_EQ(*plain, 2);
	// Unlike ResetToDefault, this path leaves the flag clear even though the value equals the
	// default again. A clear flag is therefore no proof that the value differs.
	EXPECT_FALSE(archived.GetFlags() & CVF_ISDEFAULT);
}

TEST_F(CVarTest, StringVariablesOwnTheirTexts)
{
	FStringCVar var("test_string", nullptr, 0);
	EXPECT_STREQ(*var, "");
	char buffer[] = "changing";
	var = buffer;
	buffer[0] = 'X';
	EXPECT_STREQ(*var, "changing");
	// Setting a variable to its own text keeps it.
	var = *var;
	// The source here is the variable's own storage, so the new copy must be made before the old
	// text is released.
	EXPECT_STREQ(*var, "changing");
}

//==========================================================================
//
// Views of bits
//
//==========================================================================

TEST_F(CVarTest, FlagViewSetsAndClearsOneBit)
{
	// The view holds no value of its own. The mask 4 is bit number 2, so setting it turns 0x10
	// into 0x14 in the owner and clearing it gives 0x10 again. Its default is likewise a bit in
	// the owner's default, and CVF_ISDEFAULT is not kept on the view.
	FIntCVar owner("test_flags", 0x10, 0);
	FFlagCVar flag("test_flag2", owner, 4);
	EXPECT_EQ(flag.GetBitNum(), 2);
	EXPECT_EQ(flag.GetRealType(), CVT_Bits);
	EXPECT_FALSE(flag.GetFlags() & CVF_ISDEFAULT);
	EXPECT_FALSE(flag);

	flag = true;
	EXPECT_EQ(*owner, 0x14);
	EXPECT_EQ(Text(flag), "true");
	SetText(flag, "false");
	EXPECT_EQ(*owner, 0x10);

	flag.SetGenericRepDefault(FBaseCVar::FromBool(true, CVT_Bool), CVT_Bool);
	EXPECT_EQ(owner.GetGenericRepDefault(CVT_Int).Int, 0x14);
}

TEST_F(CVarTest, MaskViewChangesOnlyItsBits)
{
	// The mask 0x0C covers bits 2 and 3, so values are shifted by two on their way in and out.
	// Writing 5 keeps 01, which is 0x04 in the owner: 0xF3 becomes 0xF7. The default is built from
	// the owner's default and not from its current value: 0xF3 with 2 shifted to 0x08 gives 0xFB.
	FIntCVar owner("test_masked", 0xF3, 0);
	FMaskCVar mask("test_mask", owner, 0x0C);
	EXPECT_EQ(mask.GetBitNum(), 2);
	EXPECT_EQ(*mask, 0);

	mask = 5;	// only the low two bits, 01, fit
	EXPECT_EQ(*owner, 0xF7);
	EXPECT_EQ(*mask, 1);
	SetText(mask, "3");
	EXPECT_EQ(*owner, 0xFF);
	EXPECT_EQ(Text(mask), "3");

	mask.SetGenericRepDefault(FBaseCVar::FromInt(2, CVT_Int), CVT_Int);
	EXPECT_EQ(owner.GetGenericRepDefault(CVT_Int).Int, 0xFB);
}

TEST_F(CVarTest, ServerViewsGoThroughTheNetwork)
{
	FIntCVar owner("test_dmflags", 0, CVF_SERVERINFO);
	FFlagCVar flag("test_dmflag", owner, 0x100);
	FMaskCVar mask("test_dmmask", owner, 0x30);
	gamestate = GS_LEVEL;
	netgame = true;
	CaptureStdout();
	flag = true;
	EXPECT_EQ(GetCapturedStdout(), "Only setting controllers can change test_dmflag\n");
	EXPECT_EQ(*owner, 0);

	players[0].settingsController = true;
	FNetCommandCapture sent;
	// Both changes are sent while the owner still reads 0. Because each command carries a single
	// bit, they add up to 0x100 + 0x20 = 0x120. Had the mask sent the whole number, its 0x20 would
	// have wiped out the flag set just before it.
	flag = true;
	mask = 2;
	EXPECT_EQ(*owner, 0);
	EXPECT_EQ(sent.Run(0), 3);		// one command per bit of the mask
	EXPECT_EQ(*owner, 0x120);
}

//==========================================================================
//
// The list, creation and replacement
//
//==========================================================================

TEST_F(CVarTest, FindsByNameIgnoringCase)
{
	FIntCVar a("test_alpha", 1, 0);
	FIntCVar b("test_beta", 2, 0);
	// The second argument receives the variable in front of the one found, or null when the found
	// one is the head of the list. Starting it at a real address shows that it is written.
	FBaseCVar *prev = &a;
	EXPECT_EQ(FindCVar("TEST_ALPHA", &prev), &a);
	EXPECT_EQ(prev, &b);	// newest first
	EXPECT_EQ(FindCVar("test_beta", &prev), &b);
	EXPECT_EQ(prev, nullptr);
	EXPECT_EQ(FindCVar("test_gamma", nullptr), nullptr);
	EXPECT_EQ(FindCVar(nullptr, nullptr), nullptr);
	// The length picks the part of the text to look up, and that part must be a whole name. The
	// first ten characters are exactly "test_alpha", whereas "test_alp" is merely the start of one
	// and finds nothing.
	EXPECT_EQ(FindCVarSub("test_alpha_more", 10), &a);
	EXPECT_EQ(FindCVarSub("test_alp", 8), nullptr);
	EXPECT_EQ(FindCVarSub(nullptr, 3), nullptr);

	EXPECT_EQ(cvar_set("Test_Beta", "9"), &b);
	EXPECT_EQ(*b, 9);
	EXPECT_EQ(cvar_set("test_none", "9"), nullptr);
}

TEST_F(CVarTest, CreatesVariablesOfEachType)
{
	const ECVarType types[] = { CVT_Bool, CVT_Int, CVT_Float, CVT_String, CVT_Color };
	for (ECVarType type : types)
	{
		FBaseCVar *var = C_CreateCVar("test_created", type, CVF_ARCHIVE);
		ASSERT_NE(var, nullptr) << "type " << type;
		EXPECT_EQ(var->GetRealType(), type);
		// CVF_CREATED is added by the call itself, and the fresh variable counts as holding its
		// default.
		EXPECT_EQ(var->GetFlags(), unsigned(CVF_ARCHIVE | CVF_CREATED | CVF_ISDEFAULT));
		EXPECT_EQ(FindCVar("test_created", nullptr), var);
		delete var;
		EXPECT_EQ(FindCVar("test_created", nullptr), nullptr);
	}
	// A view of bits needs an owner variable, which this call has no parameter for; GUID variables
	// are not made this way either. Callers must expect null for both.
	EXPECT_EQ(C_CreateCVar("test_bits", CVT_Bits, 0), nullptr);
	EXPECT_EQ(C_CreateCVar("test_guid", CVT_GUID, 0), nullptr);
}

TEST_F(CVarTest, ANewVariableTakesOverACreatedOne)
{
	FBaseCVar *old = C_CreateCVar("test_replaced", CVT_String, CVF_CREATED | CVF_UNSETTABLE);
	UCVarValue val;
	val.String = "42";
	old->SetGenericRep(val, CVT_String);
	{
		// The constructor finds the created variable of the same name, takes over its text "42" as
		// an int and removes it from the list, so old must not be used from here on. The flags are
		// those of the new variable alone: the created and unsettable marks are gone, and
		// CVF_ISDEFAULT is clear because 42 came from outside and not from the default 7.
		FIntCVar var("test_replaced", 7, CVF_ARCHIVE);
		EXPECT_EQ(*var, 42);
		EXPECT_EQ(var.GetFlags(), unsigned(CVF_ARCHIVE));
		EXPECT_EQ(FindCVar("test_replaced", nullptr), &var);
		EXPECT_EQ(var.GetNext(), nullptr);
	}
	EXPECT_EQ(FindCVar("test_replaced", nullptr), nullptr);
}

TEST_F(CVarTest, DestroysFlaggedVariables)
{
	FIntCVar keep("test_keep", 1, 0);
	C_CreateCVar("test_mod1", CVT_Int, CVF_MOD);
	C_CreateCVar("test_mod2", CVT_Bool, CVF_MOD | CVF_ARCHIVE);
	{
		// This one is a local, so the call may unlink it but must not delete it. Its own
		// destructor runs later, on a variable already out of the list, and must leave the list
		// intact; the check after the block sees to that.
		FIntCVar staticmod("test_staticmod", 1, CVF_MOD);
		DestroyCVarsFlagged(CVF_MOD);
		EXPECT_EQ(FindCVar("test_mod1", nullptr), nullptr);
		EXPECT_EQ(FindCVar("test_mod2", nullptr), nullptr);
		EXPECT_EQ(FindCVar("test_staticmod", nullptr), nullptr);
		EXPECT_EQ(FindCVar("test_keep", nullptr), &keep);
	}
	EXPECT_EQ(CVars, &keep);
}

// Many names, found in any case while others come and go around them.
TEST_F(CVarTest, ManyNamesStayFoundWhileOthersComeAndGo)
{
	std::vector<FBaseCVar *> vars;
	for (int i = 0; i < 300; i++)
	{
		vars.push_back(C_CreateCVar(("test_many" + std::to_string(i)).c_str(), CVT_Int, i % 2 ? CVF_MOD : 0));
	}
	DestroyCVarsFlagged(CVF_MOD);
	for (int i = 0; i < 300; i++)
	{
		FBaseCVar *found = FindCVar(("TEST_Many" + std::to_string(i)).c_str(), nullptr);
		// The odd entries of vars point to destroyed variables, so for those only the failed
		// lookup is checked and the pointer is never followed.
		EXPECT_EQ(found, i % 2 ? nullptr : vars[i]) << i;
	}
	FBaseCVar *prev = nullptr;
	EXPECT_EQ(FindCVar("test_many2", &prev), vars[2]);
	// Number 3 carried CVF_MOD and is gone, so 4, created after 2, now stands directly in front of
	// it.
	EXPECT_EQ(prev, vars[4]) << "the list keeps its newest-first order";
	for (int i = 0; i < 300; i += 2)
	{
		delete vars[i];
	}
}

// A reference kept by code that reads a variable every tic follows the variable it names
// through creation, replacement and destruction (variables of add-ons go at every restart),
// and through the whole list being swapped.
TEST_F(CVarTest, AKeptReferenceFollowsTheList)
{
	FCVarRef ref("test_kept");
	EXPECT_EQ(ref.Get(), nullptr);
	EXPECT_EQ(ref.GetInt(), 0);
	FBaseCVar *created = C_CreateCVar("test_kept", CVT_Int, CVF_MOD);
	cvar_set("test_kept", "5");
	EXPECT_EQ(ref.Get(), created);
	EXPECT_EQ(ref.GetInt(), 5);
	{
		FIntCVar replacement("TEST_KEPT", 1, 0);
		EXPECT_EQ(ref.Get(), &replacement);
		EXPECT_EQ(ref.GetInt(), 5) << "the new variable took over the value";
		replacement = 8;
		EXPECT_EQ(ref.GetInt(), 8);

		// Swapping the head is what the fixture does around every test. The reference must notice
		// it although no variable was created or destroyed, and must find the same variable again
		// once the head is back.
		FBaseCVar *held = CVars;
		CVars = nullptr;
		EXPECT_EQ(ref.Get(), nullptr);
		CVars = held;
		EXPECT_EQ(ref.Get(), &replacement);
	}
	// The local variable has just been destroyed, so a pointer remembered from the block above
	// would now dangle.
	EXPECT_EQ(ref.Get(), nullptr);
	C_CreateCVar("test_kept", CVT_Int, CVF_MOD);
	cvar_set("test_kept", "3");
	EXPECT_EQ(ref.GetInt(), 3);
	DestroyCVarsFlagged(CVF_MOD);
	EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(CVarTest, UnnamedVariablesStayOutOfTheList)
{
	FIntCVar var(nullptr, 3, CVF_USERINFO);
	// Without a name there is nothing to look up, so the constructor does not link the variable;
	// it still takes values like any other.
	EXPECT_EQ(CVars, nullptr);
	var = 4;
	EXPECT_EQ(*var, 4);
}

TEST_F(CVarTest, ListsMatchingVariablesWithTheirFlags)
{
	FIntCVar a("h15view_a", 1, CVF_ARCHIVE | CVF_USERINFO | CVF_NOSET | CVF_MOD | CVF_LOCAL);
	FStringCVar b("H15ViewB", "x", CVF_SERVERINFO | CVF_LATCH);
	FFloatCVar c("other", 0.5f, CVF_CREATED | CVF_UNSETTABLE);
	FBoolCVar d("h15view_d", false, 0);
	CaptureStdout();
	FBaseCVar::ListVars("*view*", false);
	// The five columns stand for archive (A), kind (U user, S server, C created), restriction (-
	// no-set, L latch, * unsettable), add-on (M) and local (X). Order is newest first, and the
	// pattern ignores case.
	EXPECT_EQ(GetCapturedStdout(),
		"      h15view_d = false\n"
		" SL   H15ViewB = x\n"
		"AU-MX h15view_a = 1\n"
		"3 cvars\n");

	CaptureStdout();
	// The plain form drops the flag columns and leaves out unsettable variables, so "other" is
	// missing although no pattern was given.
	FBaseCVar::ListVars(nullptr, true);
	EXPECT_EQ(GetCapturedStdout(),
		"h15view_d : false\n"
		"H15ViewB : x\n"
		"h15view_a : 1\n"
		"3 cvars\n");

	CaptureStdout();
	FBaseCVar::ListVars("oth?r", false);
	EXPECT_EQ(GetCapturedStdout(), " C*   other = 0.5\n1 cvars\n");
}

//==========================================================================
//
// Saving and transfer
//
//==========================================================================

TEST_F(CVarTest, ArchivesIntoTheSectionsThatMatchExactly)
{
	// Only the flags that choose a section take part in the match. CVF_LATCH and CVF_NOSET do not
	// keep a variable out, but CVF_SERVERINFO moves it away from the plain archive section, and
	// CVF_NOSAVE keeps it out of all of them. Each variable thus lands in at most one section and
	// is not written twice.
	FIntCVar latched("test_al", 1, CVF_ARCHIVE | CVF_LATCH);
	FIntCVar server("test_as", 2, CVF_ARCHIVE | CVF_SERVERINFO);
	FIntCVar nosave("test_an", 3, CVF_ARCHIVE | CVF_NOSAVE);
	FIntCVar user("test_au", 4, CVF_ARCHIVE | CVF_USERINFO | CVF_NOSET);

	// Each row: a section filter and the keys that must land in it, in list order.
	struct { uint32_t filter; std::vector<std::string> keys; } rows[] = {
		{ CVF_ARCHIVE, { "test_al" } },
		{ CVF_ARCHIVE | CVF_SERVERINFO, { "test_as" } },
		{ CVF_ARCHIVE | CVF_USERINFO, { "test_au" } },
		{ CVF_ARCHIVE | CVF_GLOBAL, {} },
	};
	for (auto &row : rows)
	{
		FConfigFile config;
		config.SetSection("test", true);
		C_ArchiveCVars(&config, row.filter);
		std::vector<std::string> keys;
		const char *key, *value;
		// Choosing the section again starts the reading at its first key.
		config.SetSection("test");
		while (config.NextInSection(key, value))
		{
			keys.push_back(key);
		}
		EXPECT_EQ(keys, row.keys) << "filter " << row.filter;
	}
}

TEST_F(CVarTest, NameAndValueTextLeavesOutNoSaveAndLocal)
{
	FIntCVar a("test_a", 1, CVF_SERVERINFO);
	FStringCVar b("test_b", "two words", CVF_DEMOSAVE);
	FIntCVar nosave("test_nosave", 3, CVF_SERVERINFO | CVF_NOSAVE);
	FIntCVar local("test_local", 4, CVF_SERVERINFO | CVF_LOCAL);
	FFloatCVar f("test_f", 0.1234567f, CVF_SERVERINFO);
	FIntCVar other("test_other", 5, CVF_ARCHIVE);

	// One matching flag is enough, so a combined filter takes server and demo variables alike. The
	// order is that of the list, newest first, which does no harm here because each value travels
	// with its name.
	EXPECT_EQ(C_GetMassCVarString(CVF_SERVERINFO | CVF_DEMOSAVE),
		"\\test_f\\0.123457\\test_b\\two words\\test_a\\1");
	EXPECT_EQ(C_GetMassCVarString(CVF_SERVERINFO), "\\test_f\\0.123457\\test_a\\1");
	// The compact form keeps no-save variables and goes by descending name.
	EXPECT_EQ(C_GetMassCVarString(CVF_SERVERINFO, true), "\\\\4x\\3\\0.123457\\1");
	// The compact text opens with two backslashes and the filter as a number closed by an x, then
	// gives bare values. The reader rebuilds the list from that filter, so both sides must hold
	// the same variables and sort them alike.
	EXPECT_EQ(C_GetMassCVarString(CVF_MOD), "");
}

// A backslash in one value would shift every name and value after it: the named form leaves that
// variable out, the compact form keeps its place with the value up to the backslash.
TEST_F(CVarTest, ABackslashInAValueCostsOnlyThatValue)
{
	FIntCVar a("test_a", 1, CVF_SERVERINFO);
	FStringCVar path("test_path", "a\\b", CVF_SERVERINFO | CVF_MOD);
	FIntCVar z("test_z", 2, CVF_SERVERINFO);

	EXPECT_EQ(C_GetMassCVarString(CVF_SERVERINFO), "\\test_z\\2\\test_a\\1");
	EXPECT_EQ(C_GetMassCVarString(CVF_SERVERINFO, true), "\\\\4x\\2\\a\\1");

	for (bool compact : { false, true })
	{
		a = 1;
		z = 2;
		path = "a\\b";
		FString text = C_GetMassCVarString(CVF_SERVERINFO, compact);
		// The values are changed before reading, so a variable the text does not mention shows up
		// by keeping its changed value. That is how the named form is seen to skip the path: it
		// stays "other".
		a = 8;
		z = 9;
		path = "other";
		uint8_t *p = reinterpret_cast<uint8_t *>(text.LockBuffer());
		C_ReadCVars(&p, CVF_SERVERINFO);
		text.UnlockBuffer();
		EXPECT_EQ(*a, 1) << "compact " << compact;
		EXPECT_EQ(*z, 2) << "compact " << compact;
		EXPECT_STREQ(*path, compact ? "a" : "other") << "compact " << compact;
	}
}

TEST_F(CVarTest, CompactTextSortsByBytes)
{
	FIntCVar b("b_var", 1, CVF_SERVERINFO);
	FIntCVar upper("C_var", 2, CVF_SERVERINFO);
	FIntCVar a("a_var", 3, CVF_SERVERINFO);
	TArray<FBaseCVar *> list;
	// Bytes put capitals before small letters, so C_var comes ahead of a_var; an order that
	// ignores case would give a, b, C. Values-only texts pair by position, so a different order on
	// one side would give values to the wrong variables.
	FilterCompactCVars(list, CVF_SERVERINFO);
	ASSERT_EQ(list.Size(), 3u);
	EXPECT_EQ(list[0], &upper);
	EXPECT_EQ(list[1], &a);
	EXPECT_EQ(list[2], &b);
}

TEST_F(CVarTest, StreamsRoundTrip)
{
	FIntCVar a("test_a", 1, CVF_SERVERINFO);
	FFloatCVar f("test_f", 0.1234567f, CVF_SERVERINFO | CVF_LATCH | CVF_NOSET);
	FStringCVar s("test_s", "x y", CVF_SERVERINFO);
	FColorCVar c("test_c", 0x123456, CVF_SERVERINFO);

	for (bool compact : { false, true })
	{
		a = 1;
		f = 0.1234567f;
		s = "x y";
		c = 0x123456u;
		uint8_t buffer[256];
		// A filler other than zero makes the check on the closing NUL meaningful: it must have
		// been written, not merely found there.
		memset(buffer, 0xAA, sizeof(buffer));
		uint8_t *p = buffer;
		C_WriteCVars(&p, CVF_SERVERINFO, compact);
		FString text = C_GetMassCVarString(CVF_SERVERINFO, compact);
		ASSERT_EQ(size_t(p - buffer), text.Len() + 1);
		EXPECT_EQ(buffer[text.Len()], 0);

		a = 9;
		f = 2.f;
		s = "changed";
		c = 0u;
		// With no-set enforced and start-up over, the two forms behave differently, which is what
		// the checks below tell apart. The full console is outside a game, so the latch flag on
		// one variable does not make its change wait.
		FBaseCVar::EnableNoSet();
		gamestate = GS_FULLCONSOLE;
		p = buffer;
		{
			// The named form sets through the rules, so server settings arrive as net commands.
			FNetCommandCapture sent;
			C_ReadCVars(&p, CVF_SERVERINFO);
			sent.Run(0);
		}
		EXPECT_EQ(size_t(p - buffer), text.Len() + 1) << "compact " << compact;
		EXPECT_EQ(*a, 1) << "compact " << compact;
		EXPECT_STREQ(*s, "x y") << "compact " << compact;
		EXPECT_EQ(*c, 0x123456u) << "compact " << compact;
		// The no-set variable takes the value only from the compact form, which forces it.
		if (compact)
		{
			EXPECT_FLOAT_EQ(*f, 0.123457f);
		}
		else
		{
			EXPECT_FLOAT_EQ(*f, 2.f);
		}
		// Both settings go back before the next round. Otherwise its opening assignments would be
		// refused for the no-set variable and sent as commands for the server settings.
		FBaseCVar::m_DoNoSet = false;
		gamestate = GS_STARTUP;
	}
}

TEST_F(CVarTest, EmptyTextLeavesTheStreamOnItsNul)
{
	FIntCVar a("test_a", 1, CVF_ARCHIVE);
	uint8_t buffer[4] = { 0xAA, 0xAA, 0xAA, 0xAA };
	uint8_t *p = buffer;
	C_WriteCVars(&p, CVF_SERVERINFO);
	EXPECT_EQ(p, buffer + 1);
	EXPECT_EQ(buffer[0], 0);
	p = buffer;
	C_ReadCVars(&p, CVF_SERVERINFO);
	// Writing always moves past the NUL, but reading consumes a text only if it starts with a
	// backslash. After an empty text the caller is left on the NUL and has to step over it itself.
	EXPECT_EQ(p, buffer);
	EXPECT_EQ(*a, 1);
}

TEST_F(CVarTest, ReadsNameAndValueTexts)
{
	FStringCVar s("test_s", "old", CVF_SERVERINFO);
	FIntCVar i("test_i", 1, CVF_SERVERINFO);

	// Each row: a text as stored, and the values it must leave.
	struct { std::string text; const char *s; int i; } rows[] = {
		{ "\\test_s\\new\\test_i\\5", "new", 5 },
		{ "\\test_i\\6\\test_s\\", "", 6 },				// an empty last value
		{ "\\unknown\\1\\test_i\\7", "old", 7 },			// unknown names are skipped
		{ "\\TEST_I\\junk", "old", 0 },
		{ "\\test_i", "old", 1 },							// a name without a value
		{ "test_i\\8", "old", 1 },							// not a cvar text
	};
	for (auto &row : rows)
	{
		s = "old";
		i = 1;
		// The bytes behind the NUL stand for the next item in the stream. Finding "after" at the
		// read position shows that the whole text was consumed, and nothing more.
		std::string bytes = row.text + '\0' + "after";
		uint8_t *p = reinterpret_cast<uint8_t *>(&bytes[0]);
		C_ReadCVars(&p, CVF_SERVERINFO);
		EXPECT_STREQ(*s, row.s) << "for " << row.text;
		EXPECT_EQ(*i, row.i) << "for " << row.text;
		// The last row does not start with a backslash, so the reader does not take it as its own
		// and the position is not checked.
		if (row.text[0] == '\\')
		{
			EXPECT_STREQ(reinterpret_cast<char *>(p), "after") << "for " << row.text;
		}
	}
}

TEST_F(CVarTest, ForeignTextsCannotSetVariablesOutsideTheirFilter)
{
	FStringCVar command("test_keycommand", "say hi", CVF_ARCHIVE);
	FIntCVar local("test_localrule", 1, CVF_SERVERINFO | CVF_LOCAL);
	FIntCVar rule("test_rule", 1, CVF_SERVERINFO);

	// The order matters: the two refused names come first, so test_rule receiving 2 also shows
	// that their values were skipped along with them.
	std::string savegame = std::string("\\test_keycommand\\quit\\test_localrule\\0\\test_rule\\2") + '\0';
	uint8_t *p = reinterpret_cast<uint8_t *>(&savegame[0]);
	C_ReadCVars(&p, CVF_SERVERINFO);
	EXPECT_STREQ(*command, "say hi");
	EXPECT_EQ(*local, 1);
	EXPECT_EQ(*rule, 2);

	// A values-only text whose mask reaches beyond what the stream may carry is refused.
	std::string wide = std::string("\\\\5x\\2\\quit") + '\0';
	// The filter 5 reaches beyond what the caller allows. If it were honoured, the list would hold
	// test_rule and test_keycommand, and "quit" would land in the command. The whole text is
	// refused, yet the position still moves past its NUL so that the rest of the stream can be
	// read.
	p = reinterpret_cast<uint8_t *>(&wide[0]);
	C_ReadCVars(&p, CVF_SERVERINFO);
	EXPECT_STREQ(*command, "say hi");
	EXPECT_EQ(*rule, 2);
	EXPECT_EQ(p, reinterpret_cast<uint8_t *>(&wide[0]) + wide.size());
}

// A demo, a savegame or the arbitrator's start message may carry any text for a number rule; one
// that is no finite number leaves the rule as it was, and the values after it still pair with
// their own variables. Each row: a text as stored.
TEST_F(CVarTest, TextsGiveNumberRulesNoNaNOrInfinity)
{
	FFloatCVar gravity("test_gravity", 800.f, CVF_SERVERINFO);
	FIntCVar after("test_after", 1, CVF_SERVERINFO);
	FIntCVar before("test_before", 1, CVF_SERVERINFO);

	// Values-only texts go by descending name: test_gravity, test_before, test_after.
	const char *rows[] = {
		"\\test_gravity\\nan\\test_before\\2\\test_after\\2",
		"\\test_before\\2\\test_gravity\\inf\\test_after\\2",
		"\\test_gravity\\-infinity\\test_after\\2\\test_before\\2",
		"\\test_gravity\\1e99\\test_after\\2\\test_before\\2",
		"\\\\4x\\NAN\\2\\2",
		"\\\\4x\\-inf\\2\\2",
	};
	for (const char *row : rows)
	{
		gravity = 800.f;
		after = 1;
		before = 1;
		// The 1e99 rows need no special word to go wrong: the number is valid text but larger than
		// a float can hold, so it turns into infinity on conversion.
		std::string bytes = std::string(row) + '\0';
		uint8_t *p = reinterpret_cast<uint8_t *>(&bytes[0]);
		std::string shown;
		CaptureStdout();
		C_ReadCVars(&p, CVF_SERVERINFO);
		shown = GetCapturedStdout();
		EXPECT_EQ(*gravity, 800.f) << "for " << row;
		EXPECT_EQ(*after, 2) << "for " << row;
		EXPECT_EQ(*before, 2) << "for " << row;
		EXPECT_NE(shown.find("test_gravity is not changed: its new value is no finite number"), std::string::npos)
			<< "for " << row << ": " << shown;
	}
	// A finite value still arrives.
	std::string good = std::string("\\test_gravity\\400") + '\0';
	uint8_t *p = reinterpret_cast<uint8_t *>(&good[0]);
	C_ReadCVars(&p, CVF_SERVERINFO);
	EXPECT_EQ(*gravity, 400.f);
}

TEST_F(CVarTest, ReadingStopsAtTheEndOfTheBuffer)
{
	FIntCVar i("test_i", 1, CVF_SERVERINFO);
	std::string bytes = "\\test_i\\42";	// no NUL: a cut stream
	uint8_t *start = reinterpret_cast<uint8_t *>(&bytes[0]);
	uint8_t *p = start;
	// The third argument marks the first byte that must not be read. std::string keeps a NUL of
	// its own right behind the text, so a reader that ignored the limit would still get 42 but
	// would stop one byte further on; the position check catches that.
	C_ReadCVars(&p, CVF_SERVERINFO, start + bytes.size());
	EXPECT_EQ(*i, 42);
	EXPECT_EQ(p, start + bytes.size());

	std::string compact = "\\\\4x\\7\\8\\9";	// more values than variables
	start = reinterpret_cast<uint8_t *>(&compact[0]);
	p = start;
	C_ReadCVars(&p, CVF_SERVERINFO, start + compact.size());
	// One variable matches the filter, so 7 goes to it and the surplus 8 and 9 have no place to
	// go.
	EXPECT_EQ(*i, 7);
}

TEST_F(CVarTest, BackupRestoresGameRulesAfterADemo)
{
	FIntCVar rule("test_rule", 1, CVF_SERVERINFO);
	FIntCVar demo("test_demo", 2, CVF_DEMOSAVE);
	FIntCVar latched("test_latched", 3, CVF_SERVERINFO | CVF_LATCH);
	FIntCVar other("test_other", 4, CVF_ARCHIVE);

	C_BackupCVars();
	// Server rules and demo variables are backed up. The latched one is left out although it is a
	// server setting, and so is the merely archived one; both keep their changed values through
	// the restore below.
	ASSERT_EQ(CVarBackups.Size(), 2u);
	rule = 10;
	demo = 20;
	latched = 30;
	other = 40;

	// A second playback while the first is pending keeps the user's own values.
	C_BackupCVars();
	// Had the second call replaced the backup, the restore would give 10, the value from the first
	// playback, instead of the user's 1.
	rule = 11;
	C_RestoreCVars();
	EXPECT_EQ(*rule, 1);
	EXPECT_EQ(*demo, 2);
	EXPECT_EQ(*latched, 30);
	EXPECT_EQ(*other, 40);
	EXPECT_EQ(CVarBackups.Size(), 0u);

	C_BackupCVars();
	rule = 12;
	C_ForgetCVars();
	// After forgetting there is nothing to restore, so the call leaves 12 alone.
	C_RestoreCVars();
	EXPECT_EQ(*rule, 12);
}

//==========================================================================
//
// Console commands
//
//==========================================================================

namespace
{

// Runs one command line at the full console and returns what it printed.
std::string RunCommand(const char *command)
{
	// Google Test allows one capture of stdout at a time, so callers must not have their own open
	// around this.
	CaptureStdout();
	C_DoCommand(command);
	return GetCapturedStdout();
}

}

TEST_F(CVarTest, SetCreatesAndUnsetDeletes)
{
	gamestate = GS_FULLCONSOLE;
	EXPECT_EQ(RunCommand("set myvar 5"), "");
	FBaseCVar *var = FindCVar("myvar", nullptr);
	ASSERT_NE(var, nullptr);
	EXPECT_EQ(var->GetRealType(), CVT_String);
	// The unsettable mark is what later lets unset delete the variable. CVF_ISDEFAULT is masked
	// out because this check is not about the value.
	EXPECT_EQ(var->GetFlags() & ~CVF_ISDEFAULT, unsigned(CVF_UNSETTABLE | CVF_CREATED));
	EXPECT_EQ(RunCommand("get myvar"), "\"myvar\" is \"5\"\n");
	EXPECT_EQ(RunCommand("set MYVAR \"two words\""), "");
	EXPECT_EQ(RunCommand("get myvar"), "\"myvar\" is \"two words\"\n");

	EXPECT_EQ(RunCommand("archivecvar myvar"), "");
	EXPECT_TRUE(var->GetFlags() & CVF_ARCHIVE);

	// This deletes the variable, so var dangles from here on and the checks below go by name.
	// Unsetting a name that no longer exists stays silent.
	EXPECT_EQ(RunCommand("unset myvar"), "");
	EXPECT_EQ(FindCVar("myvar", nullptr), nullptr);
	EXPECT_EQ(RunCommand("get myvar"), "\"myvar\" is unset\n");
	EXPECT_EQ(RunCommand("unset myvar"), "");
}

TEST_F(CVarTest, CommandsCheckTheirArguments)
{
	gamestate = GS_FULLCONSOLE;
	FIntCVar fixed("test_fixed", 1, 0);
	// Each row: a command line and exactly what it prints.
	struct { const char *command; const char *output; } rows[] = {
		{ "set", "usage: set <variable> <value>\n" },
		{ "set test_fixed", "usage: set <variable> <value>\n" },
		{ "set test_fixed 1 2", "usage: set <variable> <value>\n" },
		{ "unset", "usage: unset <variable>\n" },
		{ "unset test_fixed", "Cannot unset test_fixed\n" },
		{ "get", "get: need variable name\n" },
		{ "toggle", "" },
		{ "toggle nothing_here", "" },
		{ "archivecvar", "Usage: archivecvar <cvar>\n" },
		{ "archivecvar test_fixed", "" },
	};
	for (auto &row : rows)
	{
		EXPECT_EQ(RunCommand(row.command), row.output) << "for \"" << row.command << "\"";
	}
	EXPECT_EQ(FindCVar("test_fixed", nullptr), &fixed);
	// archivecvar worked on the variable made by set in the test above, but it passes over one the
	// program declares itself, without a message.
	EXPECT_FALSE(fixed.GetFlags() & CVF_ARCHIVE);
}

TEST_F(CVarTest, ToggleReportsTheValueNowHeld)
{
	gamestate = GS_FULLCONSOLE;
	FStringCVar text("test_text", "abc", 0);
	// Toggling reads the value as a bool, turns it round and sets that, whatever the type. "abc"
	// is no number and counts as false, so it becomes "true"; 5 counts as true, so the int ends at
	// 0 although the message says "false".
	EXPECT_EQ(RunCommand("toggle test_text"), "\"test_text\" is \"true\"\n");
	EXPECT_STREQ(*text, "true");
	FIntCVar number("test_number", 5, 0);
	EXPECT_EQ(RunCommand("toggle test_number"), "\"test_number\" is \"false\"\n");
	EXPECT_EQ(*number, 0);

	// A change that waits for the next game leaves the value, and says so.
	FBoolCVar latched("test_latched", false, CVF_LATCH);
	gamestate = GS_LEVEL;
	// The printed value is read back after the set, not taken from what was asked for, so it still
	// says false while the change waits.
	EXPECT_EQ(RunCommand("toggle test_latched"), "\"test_latched\" is \"false\"\n");
	UnlatchCVars();
	EXPECT_TRUE(latched);
}

TEST_F(CVarTest, NoSetVariablesTakeStartUpCommandsOnly)
{
	gamestate = GS_STARTUP;
	FIntCVar var("test_protected", 1, CVF_NOSET);
	EXPECT_EQ(RunCommand("set test_protected 2"), "test_protected is write protected.\n");
	EXPECT_EQ(*var, 2);
	FBaseCVar::EnableNoSet();
	// Leaving start-up in gamestate is not what enforces the protection; the EnableNoSet call just
	// above is.
	gamestate = GS_FULLCONSOLE;
	EXPECT_EQ(RunCommand("set test_protected 3"), "test_protected is write protected.\n");
	EXPECT_EQ(*var, 2);
}

TEST_F(CVarTest, ListCommands)
{
	gamestate = GS_FULLCONSOLE;
	FIntCVar a("h15list_a", 1, CVF_ARCHIVE);
	FIntCVar b("other_b", 2, CVF_UNSETTABLE);
	EXPECT_EQ(RunCommand("cvarlist *LIST*"), "A     h15list_a = 1\n1 cvars\n");
	EXPECT_EQ(RunCommand("cvarlist"), "  *   other_b = 2\nA     h15list_a = 1\n2 cvars\n");
	// The argument has no effect on the plain command, and other_b is missing because it is
	// unsettable.
	EXPECT_EQ(RunCommand("cvarlistplain ignored"), "h15list_a : 1\n1 cvars\n");
}
