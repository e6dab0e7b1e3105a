// The statement tokenizer and the statement runner. A script runs straight from its text, one
// statement at a time; a statement ends at a semicolon or at a brace, and a brace carries the
// section the preprocessor recorded for it, which blocks and loops use to jump.

#include <stdarg.h>
#include <string.h>

#include "t_script.h"
#include "c_cvars.h"
#include "errorexits.h"
#include "printing.h"
#include "qstring.h"

CVAR(Bool, script_debug, false, 0);

// Statements run by the outermost run now under way, and how deep runs nest (includes run inside
// the statement that includes them).
static int RunDepth;
static int StatementsRun;

void script_error(const char *fmt, ...)
{
	FString text;
	va_list ap;
	va_start(ap, fmt);
	text.VFormat(fmt, ap);
	va_end(ap);

	CQsError err;
	size_t len = text.Len();
	if (len > sizeof(err.message) - 1)
	{
		len = sizeof(err.message) - 1;
	}
	memcpy(err.message, text.GetChars(), len);
	err.message[len] = '\0';
	throw err;
}

bool isop(int c)
{
	c &= 255;
	return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
}

int escape_sequence(int c)
{
	switch (c)
	{
	case 'a':
		return 7;
	case 'n':
		return 10;
	case 't':
		return 9;
	default:
		// A double quote, question mark and backslash stand for themselves, as does anything else.
		return c;
	}
}

static bool IsDigit(char c)
{
	return c >= '0' && c <= '9';
}

// Outside strings, the space and every byte below 32 as a signed byte (control characters and
// every byte from 128 up) separate tokens.
static bool IsBlank(char c)
{
	return c == ' ' || (signed char)c < 32;
}

FParser::FParser(DQsScript *scr, DQsScript *textscr)
	: script(scr), textScript(textscr != nullptr ? textscr : scr)
{
	// Every token adds at most its terminating NUL to the characters it takes from the text, so
	// the text's length plus one NUL per token always fits.
	size_t size = size_t(textScript->length > 0 ? textScript->length : 0) + 32 + MAXTOKENS;
	tokenBuffer = new char[size];
	tokenBufferEnd = tokenBuffer + size;
	tokenBuffer[0] = '\0';
	tokenEnd = tokenBuffer;
	statementStart = nullptr;
	cursor = nullptr;
	tokenCount = 0;
	tokens[0] = tokenBuffer;
	tokenKinds[0] = TOK_NAME;
	section = nullptr;
	previousSection = nullptr;
	braceKind = BRACE_OPEN;
	argumentCount = 0;
	arguments = nullptr;
}

FParser::~FParser()
{
	delete[] tokenBuffer;
}

void FParser::add_char(char c)
{
	if (tokenEnd + 1 >= tokenBufferEnd)
	{
		script_error("statement too long\n");
	}
	*tokenEnd++ = c;
	*tokenEnd = '\0';
}

void FParser::NewToken()
{
	if (tokenCount > MAXTOKENS)
	{
		script_error("too many tokens in one statement\n");
	}
	if (tokenEnd + 1 >= tokenBufferEnd)
	{
		script_error("statement too long\n");
	}
	tokenEnd++;
	*tokenEnd = '\0';
	tokens[tokenCount] = tokenEnd;
	tokenKinds[tokenCount] = TOK_NAME;
	tokenCount++;
}

void FParser::NextToken()
{
	int last = tokenCount - 1;
	if (tokens[last][0] != '\0' || tokenKinds[last] == TOK_STRING)
	{
		NewToken();
	}
	while (*cursor != '\0' && IsBlank(*cursor))
	{
		cursor++;
	}
	if (*cursor == '\0')
	{
		// An empty string is a token: a statement made of one still lacks its semicolon.
		if (tokens[0][0] == '\0' && tokenKinds[0] != TOK_STRING)
		{
			return;
		}
		script_error("missing ';'\n");
	}
	last = tokenCount - 1;
	if (tokenCount > 1 && *cursor == '(' && tokenKinds[last - 1] == TOK_NAME)
	{
		tokenKinds[last - 1] = TOK_FUNCTION;
	}
	switch (*cursor)
	{
	case '{':
		braceKind = BRACE_OPEN;
		section = textScript->FindSectionStart(cursor);
		if (section == nullptr)
		{
			I_Error("section not found!\n");
		}
		break;

	case '}':
		braceKind = BRACE_CLOSE;
		section = textScript->FindSectionEnd(cursor);
		if (section == nullptr)
		{
			I_Error("section not found!\n");
		}
		break;

	case ':':
		// A label: what came before it in the statement is dropped.
		tokenCount = 1;
		tokens[0] = tokenBuffer;
		tokenBuffer[0] = '\0';
		tokenEnd = tokenBuffer;
		tokenKinds[0] = TOK_NAME;
		cursor++;
		break;

	case '"':
		tokenKinds[last] = TOK_STRING;
		if (last > 0 && tokenKinds[last - 1] == TOK_STRING)
		{
			// Adjacent strings join: go on appending to the one before.
			tokenCount--;
			tokenEnd = tokens[last - 1] + strlen(tokens[last - 1]);
		}
		cursor++;
		break;

	default:
		tokenKinds[last] = isop(*cursor) ? TOK_OPERATOR : (IsDigit(*cursor) || *cursor == '.') ? TOK_NUMBER : TOK_NAME;
		break;
	}
}

char *FParser::GetTokens(char *s)
{
	cursor = s;
	tokenCount = 1;
	tokens[0] = tokenBuffer;
	tokenBuffer[0] = '\0';
	tokenEnd = tokenBuffer;
	tokenKinds[0] = TOK_NAME;
	section = nullptr;

	NextToken();
	statementStart = cursor;

	while (section == nullptr)
	{
		if (*cursor == '\0')
		{
			// Fails with "missing ';'" unless the statement has no tokens at all.
			NextToken();
			break;
		}
		int last = tokenCount - 1;
		char *t = tokens[last];
		int kind = tokenKinds[last];

		if (kind != TOK_STRING && *cursor == ';')
		{
			break;
		}
		switch (kind)
		{
		case TOK_NAME:
		case TOK_FUNCTION:
			while (!isop(*cursor))
			{
				add_char(*cursor++);
			}
			NextToken();
			break;

		case TOK_NUMBER:
			while (IsDigit(*cursor) || *cursor == '.')
			{
				add_char(*cursor++);
			}
			NextToken();
			break;

		case TOK_OPERATOR:
			if (t[0] != '(' && t[0] != ')' && (t[0] == '\0' || *cursor == '=' || *cursor == t[0]))
			{
				add_char(*cursor++);
			}
			else
			{
				NextToken();
			}
			break;

		case TOK_STRING:
			while (*cursor != '"' && *cursor != '\0')
			{
				if (*cursor == '\\' && cursor[1] != '\0')
				{
					cursor++;
					if (IsDigit(*cursor))
					{
						add_char('\x1c');
						add_char(char('A' + (*cursor - '0')));
					}
					else
					{
						add_char(char(escape_sequence((unsigned char)*cursor)));
					}
				}
				else
				{
					add_char(*cursor);
				}
				cursor++;
			}
			if (*cursor == '"')
			{
				cursor++;
			}
			NextToken();
			break;
		}
	}

	if (tokenCount > 0 && tokens[tokenCount - 1][0] == '\0' && tokenKinds[tokenCount - 1] != TOK_STRING)
	{
		tokenCount--;
	}
	if (tokenCount > MAXTOKENS)
	{
		script_error("too many tokens in one statement\n");
	}
	if (*cursor != '\0')
	{
		cursor++;
	}
	return cursor;
}

void FParser::PrintTokens()
{
	static const char *const kindNames[] = { "name", "number", "operator", "string", "?", "function name" };
	for (int i = 0; i < tokenCount; i++)
	{
		Printf("\n'%s' \t\t --%s", tokens[i], kindNames[tokenKinds[i]]);
	}
	Printf("\n");
	if (section != nullptr)
	{
		Printf("current section: offset %i\n", section->startOffset);
	}
}

void FParser::ErrorMessage(const char *msg)
{
	int linenum = 0;
	char *text = textScript->text;
	if (text != nullptr && cursor >= text && cursor <= text + textScript->length && statementStart != nullptr &&
		statementStart >= text && statementStart <= text + textScript->length)
	{
		for (char *p = text; p < statementStart; p++)
		{
			if (*p == '\n')
			{
				linenum++;
			}
		}
	}
	I_Error("Script %d, line %d: %s", script->scriptNumber, linenum, msg);
}

void FParser::Run(char *start, char *textStart, char *textEnd)
{
	// Reset the statement budget when the outermost run starts; included texts share it.
	if (RunDepth == 0)
	{
		StatementsRun = 0;
	}
	RunDepth++;
	cursor = start;
	previousSection = nullptr;
	try
	{
		while (cursor >= textStart && cursor < textEnd && *cursor != '\0')
		{
			previousSection = section;
			cursor = GetTokens(cursor);
			if (++StatementsRun > MAXSTATEMENTS)
			{
				script_error("runaway script stopped: more than %d statements in one tic\n", MAXSTATEMENTS);
			}
			if (tokenCount > 0)
			{
				if (script_debug)
				{
					PrintTokens();
				}
				RunStatement();
			}
			else if (section != nullptr)
			{
				spec_brace();
			}
		}
	}
	catch (CQsError &err)
	{
		RunDepth--;
		ErrorMessage(err.message);
	}
	catch (CQsTerminator &)
	{
	}
	catch (...)
	{
		RunDepth--;
		throw;
	}
	RunDepth--;
}

void FParser::RunStatement()
{
	const char *name = tokens[0];
	if (tokenKinds[0] == TOK_FUNCTION)
	{
		if (!strcmp(name, "if"))
		{
			script->lastIfTaken = spec_if();
			return;
		}
		if (!strcmp(name, "elseif"))
		{
			if (previousSection == nullptr ||
				(previousSection->kind != SECTION_IF && previousSection->kind != SECTION_ELSEIF))
			{
				script_error("elseif statement without if\n");
			}
			script->lastIfTaken = spec_elseif(script->lastIfTaken);
			return;
		}
		if (!strcmp(name, "else"))
		{
			if (previousSection == nullptr ||
				(previousSection->kind != SECTION_IF && previousSection->kind != SECTION_ELSEIF))
			{
				script_error("else statement without if\n");
			}
			spec_else(script->lastIfTaken);
			script->lastIfTaken = true;
			return;
		}
		if (!strcmp(name, "while"))
		{
			spec_while();
			return;
		}
		if (!strcmp(name, "for"))
		{
			spec_for();
			return;
		}
	}
	else if (tokenKinds[0] == TOK_NAME)
	{
		if (!strcmp(name, "else"))
		{
			if (previousSection == nullptr ||
				(previousSection->kind != SECTION_IF && previousSection->kind != SECTION_ELSEIF))
			{
				script_error("else statement without if\n");
			}
			spec_else(script->lastIfTaken);
			script->lastIfTaken = true;
			return;
		}
		if (spec_variable())
		{
			return;
		}
	}
	svalue_t result;
	EvaluateExpression(result, 0, tokenCount - 1);
}
