// The error exits and the exit-function list.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <utility>

#include "i_system.h"
#include "doomerrors.h"

TEST(IError, ThrowsARecoverableErrorWithTheFormattedText)
{
	try
	{
		I_Error("Unknown map %s (%d)", "MAP99", 7);
		FAIL() << "I_Error returned";
	}
	catch (CRecoverableError &error)
	{
		EXPECT_STREQ(error.GetMessage(), "Unknown map MAP99 (7)");
	}
}

// Read at run time, so the compiler does not see a null argument for %s.
static const char *volatile NullText = nullptr;

TEST(IError, UsesTheEngineFormatterAndCutsAt1023)
{
	try
	{
		I_Error("%s", NullText);
	}
	catch (CRecoverableError &error)
	{
		EXPECT_STREQ(error.GetMessage(), "(null)");
	}
	std::string longText(3000, 'q');
	try
	{
		I_Error("%s!", longText.c_str());
	}
	catch (CTolmError &error)
	{
		EXPECT_EQ(std::string(error.GetMessage()), longText.substr(0, 1023));
	}
}

TEST(IFatalErrorDeathTest, PrintsAndExitsWithMinusOne)
{
	EXPECT_EXIT(I_FatalError("Out of %s: %d", "patience", 3), ::testing::ExitedWithCode(255),
		"Out of patience: 3\n");
}

namespace
{
void SecondFatalError()
{
	I_FatalError("second failure");
}
void SayGoodbye()
{
	fprintf(stderr, "[goodbye]");
}
}

TEST(IFatalErrorDeathTest, ExitFunctionsRunAndANestedFatalErrorStaysQuiet)
{
	// The exit functions run after the message; the one that fails again prints nothing more.
	EXPECT_EXIT(
		{
			addterm(SayGoodbye, "SayGoodbye");
			addterm(SecondFatalError, "SecondFatalError");
			I_FatalError("first failure");
		},
		::testing::ExitedWithCode(255), "^first failure\n$");
	EXPECT_EXIT(
		{
			addterm(SecondFatalError, "SecondFatalError");
			addterm(SayGoodbye, "SayGoodbye");
			I_FatalError("first failure");
		},
		::testing::ExitedWithCode(255), "^first failure\n\\[goodbye\\]$");
}

namespace
{
std::string TermOrder;
template<int N> void Term()
{
	TermOrder += char('0' + N % 10);
}
template<int... N> void AddTerms(std::integer_sequence<int, N...>)
{
	(addterm(Term<N>, "Term"), ...);
}
}

TEST(AddTerm, RunsLastRegisteredFirstAndOnce)
{
	TermOrder.clear();
	addterm(Term<1>, "Term1");
	addterm(Term<2>, "Term2");
	addterm(Term<1>, "Term1 again");
	addterm(Term<3>, "Term3");
	call_terms();
	EXPECT_EQ(TermOrder, "321");
	call_terms();
	EXPECT_EQ(TermOrder, "321");
}

TEST(AddTermDeathTest, RunsAtProcessExit)
{
	EXPECT_EXIT(
		{
			addterm(SayGoodbye, "SayGoodbye");
			exit(0);
		},
		::testing::ExitedWithCode(0), "\\[goodbye\\]");
}

TEST(AddTermDeathTest, TheSixtyFifthIsCalledAndFatal)
{
	EXPECT_EXIT(
		{
			AddTerms(std::make_integer_sequence<int, MAX_TERMS>());
			addterm(SayGoodbye, "SayGoodbye");
		},
		::testing::ExitedWithCode(255),
		"^\\[goodbye\\]Too many exit functions registered.\nIncrease MAX_TERMS in i_main\n$");
}
