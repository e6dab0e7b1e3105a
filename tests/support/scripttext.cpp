/*
 * Turns script text into DQsScript objects, runs them or evaluates single expressions, and hands
 * results back as strings. RunText and Eval both build on MakeScript, which sets the language up
 * before it preprocesses the text. Runs return captured console output, while Eval drives the
 * parser directly and turns script errors into text. A script handed to the caller is not
 * destroyed here.
 */
#include "scripttext.h"

#include <stdio.h>
#include <string.h>

#include "engineerrors.h"
#include "consolecapture.h"
#include "dobjtype.h"
#include "t_script.h"
#include "farchive.h"
#include "m_compress.h"

namespace testsupport
{

void InitScripts()
{
	// The collector follows pointers by the class records, which the engine builds at start.
	PClass::StaticInit();
	T_Init();
}

DQsScript *MakeScript(const std::string &text, int number, DQsScript *parent, std::string *error)
{
	// Set-up comes first because global_script, the default parent, is read below.
	InitScripts();
	DQsScript *script = new DQsScript;
	script->SetText(text.c_str(), text.size());
	script->scriptNumber = number;
	script->parentScript = parent != nullptr ? parent : (DQsScript *)global_script;
	try
	{
		script->Preprocess();
	}
	catch (CQsError &err)
	{
		if (error != nullptr)
		{
			*error = err.message;
		}
	}
	catch (CRecoverableError &err)
	{
		if (error != nullptr)
		{
			*error = err.GetMessage() != nullptr ? err.GetMessage() : "";
		}
	}
	return script;
}

std::string RunScript(DQsScript *script)
{
	return CaptureConsole([&] { script->ParseScript(nullptr); });
}

std::string RunText(const std::string &text, DQsScript **made)
{
	std::string error;
	DQsScript *script = MakeScript(text, -1, nullptr, &error);
	// A preprocessing message takes the place of the output, and the script is then not run.
	std::string out = error.empty() ? RunScript(script) : error;
	if (made != nullptr)
	{
		*made = script;
	}
	else
	{
		script->Destroy();
	}
	return out;
}

static std::string Describe(const svalue_t &v)
{
	char buf[64];
	switch (v.kind)
	{
	case VAL_INT:
		return "int:" + std::to_string(v.number);
	case VAL_FIXED:
		// The raw number has 16 fraction bits, so 98304 gives "fixed:1.5".
		snprintf(buf, sizeof(buf), "fixed:%g", v.number / 65536.0);
		return buf;
	case VAL_STRING:
		return "string:" + std::string(v.text.GetChars());
	case VAL_MOBJ:
		return "mobj";
	default:
		return "kind" + std::to_string(v.kind) + ":" + std::to_string(v.number);
	}
}

std::string Eval(const std::string &expr, DQsScript *scope, svalue_t &value)
{
	InitScripts();
	std::string text = expr + ";";
	DQsScript *script = MakeScript(text, -1, scope);
	// Evaluate in the scope itself, so names resolve and assignments land there.
	DQsScript *where = scope != nullptr ? scope : script;
	std::string result;
	try
	{
		FParser parse(where, script);
		parse.GetTokens(script->text);
		parse.EvaluateExpression(value, 0, parse.tokenCount - 1);
		result = Describe(value);
	}
	catch (CQsError &err)
	{
		result = "error:" + std::string(err.message);
		if (!result.empty() && result.back() == '\n')
		{
			result.pop_back();
		}
	}
	catch (CRecoverableError &err)
	{
		result = "error:" + std::string(err.GetMessage() != nullptr ? err.GetMessage() : "");
	}
	// Both handlers fall through to here, so the temporary script is destroyed after a script
	// error too; result already holds its own text.
	script->Destroy();
	return result;
}

std::string Eval(const std::string &expr, DQsScript *scope)
{
	svalue_t value;
	return Eval(expr, scope, value);
}

std::string VariableText(DQsScript *script, const char *name)
{
	DQsVariable *var = script->VariableForName(name);
	if (var == nullptr)
	{
		return "none";
	}
	svalue_t v;
	var->GetValue(v);
	return Describe(v);
}

DQsScript *ThroughArchive(DQsScript *script, const std::function<void()> &between, std::string *printed)
{
	FCompressedMemFile snapshot;
	snapshot.Open();
	{
		// The inner block ends the writing archive before Reopen turns the same memory file over
		// to reading.
		FArchive arc(snapshot);
		arc << script;
	}
	if (!snapshot.Reopen())
	{
		return nullptr;
	}
	if (between)
	{
		between();
	}
	DQsScript *loaded = nullptr;
	// Reading starts from a null pointer, so the script returned is the one the archive makes and
	// not the original, which between may have destroyed.
	std::string out = CaptureConsole([&] {
		FArchive arc(snapshot);
		arc << loaded;
	});
	if (printed != nullptr)
	{
		*printed = out;
	}
	return loaded;
}

}
