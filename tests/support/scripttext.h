// Scripts of the simple level script language as text in tests: the language set up once, texts
// made into preprocessed scripts, runs with their console output, and single expressions evaluated
// with their value or their error.
#ifndef TESTS_SUPPORT_SCRIPTTEXT_H
#define TESTS_SUPPORT_SCRIPTTEXT_H

#include <functional>
#include <string>

class DQsScript;
struct svalue_t;

namespace testsupport
{

// The global script with its built-ins (once per program).
void InitScripts();

// A script of this text, child of parent (the global script when null), with the number given, and
// preprocessed; a preprocessing error is returned through error (the script is then still made).
DQsScript *MakeScript(const std::string &text, int number = -1, DQsScript *parent = nullptr,
	std::string *error = nullptr);

// Runs the script from its start and returns what it printed (errors included).
std::string RunScript(DQsScript *script);

// Makes a level script of the text, runs it and returns what it printed; the script is returned
// through made when that is not null, else destroyed.
std::string RunText(const std::string &text, DQsScript **made = nullptr);

// The value of one expression evaluated in scope (the global script when null), as
// "int:5", "fixed:1.5" (the fixed value's raw number divided by 65536, as "%g"), "string:text",
// "mobj", or "error:message" for a script error (the message without its line feed).
std::string Eval(const std::string &expr, DQsScript *scope = nullptr);
// The same, with the raw value returned through value.
std::string Eval(const std::string &expr, DQsScript *scope, svalue_t &value);

// The script written to an archive and read back, as a savegame carries it: between runs after the
// writing (to undo a change made for the file only, or to destroy the original); what the reading
// printed is returned through printed. Null when nothing was read.
DQsScript *ThroughArchive(DQsScript *script, const std::function<void()> &between = {},
	std::string *printed = nullptr);

// A variable of the script as Eval would describe its value; "none" when the script has no such
// variable of its own.
std::string VariableText(DQsScript *script, const char *name);

}

#endif
