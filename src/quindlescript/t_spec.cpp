// The control statements, declarations and nested script definitions. Blocks and loops live in
// the text: a loop's closing brace sends the cursor back to the loop statement, which is read and
// tested again on every pass.

#include <string.h>

#include "t_script.h"
#include "dobject.h"
#include "printing.h"

void FParser::spec_brace()
{
	if (braceKind == BRACE_CLOSE && section->kind == SECTION_LOOP)
	{
		cursor = textScript->SectionLoop(section);
	}
}

// A one-line branch, or the start of a block that the caller skips when its condition fails.
bool FParser::spec_if()
{
	int endtoken = FindOperator(0, tokenCount - 1, ")");
	if (endtoken == -1)
	{
		script_error("parse error in if statement\n");
	}
	svalue_t cond;
	if (endtoken > 2)
	{
		EvaluateExpression(cond, 2, endtoken - 1);
	}
	else
	{
		// if () has no condition to hold.
		cond.SetInt(0);
	}
	bool holds = intvalue(cond) != 0;

	if (section != nullptr && braceKind == BRACE_OPEN && endtoken == tokenCount - 1)
	{
		if (!holds)
		{
			cursor = textScript->SectionEnd(section) + 1;
		}
	}
	else if (holds && endtoken < tokenCount - 1)
	{
		svalue_t scratch;
		EvaluateExpression(scratch, endtoken + 1, tokenCount - 1);
	}
	return holds;
}

bool FParser::spec_elseif(bool taken)
{
	int endtoken = FindOperator(0, tokenCount - 1, ")");
	if (endtoken == -1)
	{
		script_error("parse error in elseif statement\n");
	}
	if (taken)
	{
		if (section != nullptr && braceKind == BRACE_OPEN)
		{
			cursor = textScript->SectionEnd(section) + 1;
		}
		return true;
	}
	return spec_if();
}

void FParser::spec_else(bool taken)
{
	bool block = section != nullptr && braceKind == BRACE_OPEN;
	if (taken)
	{
		// Without a block there is nothing more to skip than this statement.
		if (block)
		{
			cursor = textScript->SectionEnd(section) + 1;
		}
	}
	else if (!block && tokenCount > 1)
	{
		svalue_t scratch;
		EvaluateExpression(scratch, 1, tokenCount - 1);
	}
}

void FParser::spec_while()
{
	if (section == nullptr || braceKind != BRACE_OPEN)
	{
		script_error("no {} section given for loop\n");
	}
	int endtoken = FindOperator(0, tokenCount - 1, ")");
	if (endtoken == -1)
	{
		script_error("parse error in loop statement\n");
	}
	svalue_t cond;
	EvaluateExpression(cond, 2, endtoken - 1);
	if (intvalue(cond) == 0)
	{
		cursor = textScript->SectionEnd(section) + 1;
	}
}

void FParser::spec_for()
{
	if (section == nullptr || braceKind != BRACE_OPEN)
	{
		script_error("need {} delimiters for for()\n");
	}
	int comma1 = FindOperator(2, tokenCount - 1, ",");
	int comma2 = comma1 == -1 ? -1 : FindOperator(comma1 + 1, tokenCount - 1, ",");
	if (comma1 == -1 || comma2 == -1)
	{
		script_error("incorrect arguments to for()\n");
	}

	svalue_t scratch;
	if (section == previousSection)
	{
		// Back from the loop's closing brace: step, then test.
		EvaluateExpression(scratch, comma2 + 1, tokenCount - 2);
		svalue_t cond;
		EvaluateExpression(cond, comma1 + 1, comma2 - 1);
		if (intvalue(cond) == 0)
		{
			cursor = textScript->SectionEnd(section) + 1;
		}
	}
	else
	{
		EvaluateExpression(scratch, 2, comma1 - 1);
	}
}

bool FParser::spec_variable()
{
	int start = 0;
	if (!strcmp(tokens[start], "hub"))
	{
		start++;
	}
	if (start >= tokenCount)
	{
		return false;
	}
	const char *word = tokens[start];
	int kind;
	if (!strcmp(word, "const"))
	{
		kind = VAL_CONST;
	}
	else if (!strcmp(word, "string"))
	{
		kind = VAL_STRING;
	}
	else if (!strcmp(word, "int"))
	{
		kind = VAL_INT;
	}
	else if (!strcmp(word, "mobj"))
	{
		kind = VAL_MOBJ;
	}
	else if (!strcmp(word, "fixed") || !strcmp(word, "float"))
	{
		kind = VAL_FIXED;
	}
	else if (!strcmp(word, "script"))
	{
		spec_script();
		return true;
	}
	else
	{
		return false;
	}
	ParseVarLine(kind, script, start + 1);
	return true;
}

void FParser::ParseVarLine(int kind, DQsScript *newvar_script, int start)
{
	int pieceStart = start;
	while (pieceStart < tokenCount)
	{
		int comma = FindOperator(pieceStart, tokenCount - 1, ",");
		int pieceEnd = comma == -1 ? tokenCount - 1 : comma - 1;
		CreateVariable(kind, newvar_script, pieceStart, pieceEnd);
		if (comma == -1)
		{
			break;
		}
		pieceStart = comma + 1;
	}
}

void FParser::CreateVariable(int kind, DQsScript *newvar_script, int start, int stop)
{
	if (start > stop || tokenKinds[start] != TOK_NAME)
	{
		script_error("invalid name for variable: '%s'\n", start <= stop ? tokens[start] : "");
	}
	if (newvar_script->VariableForName(tokens[start]) != nullptr)
	{
		Printf("QS: redefined symbol: '%s'\n", tokens[start]);
		return;
	}
	newvar_script->NewVariable(tokens[start], kind);
	if (stop != start)
	{
		svalue_t scratch;
		EvaluateExpression(scratch, start, stop);
	}
}

void FParser::spec_script()
{
	if (section == nullptr || braceKind != BRACE_OPEN)
	{
		script_error("need seperators for newscript\n");
	}
	if (tokenCount < 2)
	{
		script_error("need newscript number\n");
	}
	svalue_t result;
	EvaluateExpression(result, 1, tokenCount - 1);
	int newnum = intvalue(result);
	if (newnum < 0 || newnum > MAXSCRIPTS - 1)
	{
		script_error("invalid newscript number\n");
	}

	// The body less its last character, which is normally the line break before the closing
	// brace. script N {} has no body at all and is refused, not copied with a length of -1.
	int32_t datasize = section->endOffset - section->startOffset - 2;
	if (datasize < 0)
	{
		script_error("newscript %d has no body\n", newnum);
	}

	DQsScript *newscript = new DQsScript;
	script->childScripts[newnum] = newscript;
	GC::WriteBarrier(script, newscript);
	newscript->SetText(textScript->SectionStart(section) + 1, size_t(datasize));
	newscript->scriptNumber = newnum;
	newscript->parentScript = script;
	GC::WriteBarrier(newscript, script);
	newscript->Preprocess();

	cursor = textScript->SectionEnd(section) + 1;
}
