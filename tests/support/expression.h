// Definition expressions for tests: parse a text as the definition parser would, then evaluate or
// inspect the resolved tree, with the messages and script errors the parse produced.
#ifndef TESTS_SUPPORT_EXPRESSION_H
#define TESTS_SUPPORT_EXPRESSION_H

#include <memory>
#include <string>

#include "thingdef_exp.h"

namespace testsupport
{

// The result of one parse: the resolved tree (null when resolution failed), what the parse printed
// (colour escapes removed), the errors it counted and the script error that stopped it, if any.
struct ParsedExpression
{
	std::unique_ptr<FxExpression> tree;
	std::string printed;
	int errors = 0;
	std::string scriptError;
};

// Parses text (one expression) in the scope of cls, null for the global scope.
ParsedExpression ParseText(const std::string &text, PClass *cls = nullptr);

// The value of a constant expression; a test failure when the text does not fold to a constant.
ExpVal FoldText(const std::string &text, PClass *cls = nullptr);

}

#endif
