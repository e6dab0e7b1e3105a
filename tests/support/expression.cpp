/*
 * Parses a text while capturing the console and stores a thrown script error in the result, so
 * tests can inspect failed parses too; folding builds on that and evaluates the tree without an
 * actor.
 */
#include <gtest/gtest.h>

#include "expression.h"
#include "consolecapture.h"
#include "engineerrors.h"
#include "sc_man.h"

namespace testsupport
{

ParsedExpression ParseText(const std::string &text, PClass *cls)
{
	ParsedExpression result;
	// The counter is shared between parses, so only the difference belongs to this one.
	int before = VOzirirPosition::ErrorCounter;
	result.printed = CaptureConsole([&] {
		FScanner sc;
		sc.OpenMem("expr", text.data(), int(text.size()));
		try
		{
			result.tree.reset(ParseExpression(sc, cls));
		}
		catch (CRecoverableError &err)
		{
			result.scriptError = err.GetMessage();
		}
	});
	result.errors = VOzirirPosition::ErrorCounter - before;
	return result;
}

ExpVal FoldText(const std::string &text, PClass *cls)
{
	ParsedExpression parsed = ParseText(text, cls);
	EXPECT_NE(parsed.tree, nullptr) << text << ": " << parsed.printed << parsed.scriptError;
	// EXPECT_NE records a failure but carries on, so a null tree must leave here before it is
	// dereferenced.
	if (parsed.tree == nullptr)
	{
		return ExpVal();
	}
	EXPECT_TRUE(parsed.tree->isConstant()) << text;
	return parsed.tree->EvalExpression(nullptr);
}

}
