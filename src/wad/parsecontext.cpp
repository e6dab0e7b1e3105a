// The lexer and driver for text lumps read by generated parsers.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "parsecontext.h"
#include "printing.h"
#include "w_wad.h"

// Includes nest to any depth a real lump needs; a lump that includes itself stops here.
enum { MAX_INCLUDE_DEPTH = 64 };
// Lumps that include each other more than once would multiply their work with every level; the
// includes of one outermost lump are counted and stop at this many.
enum { MAX_INCLUDES = 256 };

// Character classes of the C locale: bytes 128 to 255 belong to none.
static inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
static inline bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static inline bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value of a digit in base 10 or 16; -1 for any other byte.
static int DigitValue(unsigned char c, int base)
{
	int d = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
	return d < base ? d : -1;
}

// Reads a run of digits at p, which moves past them. A number that fits 32 bits keeps its bits
// (0xFFFFFFFF is -1, as masks are written); a longer one saturates at the top of the int range
// instead of coming out as whatever its low bits happen to be.
static int LexDigits(const char *&p, int base)
{
	uint64_t value = 0;
	int d;
	while ((d = DigitValue(*p, base)) >= 0)
	{
		if (value <= UINT32_MAX)
		{
			value = value * unsigned(base) + unsigned(d);
		}
		p++;
	}
	return value > UINT32_MAX ? INT32_MAX : int(uint32_t(value));
}

FParseContext::FParseContext(void *parser, ParseFunc parse, const int *tokencodes)
	: CurrentLine(0), CurrentSource(nullptr), EnumCounter(0), TokenCodes(tokencodes), Parser(parser),
	  ParseCallback(parse)
{
}

FParseContext::~FParseContext()
{
}

int FParseContext::FindSpecial(const char *)
{
	return 0;
}

void FParseContext::AddSym(const char *sym, int val)
{
	FParseSymbol syme;
	syme.SymbolValue = val;
	strncpy(syme.SymbolName, sym, sizeof(syme.SymbolName) - 1);
	syme.SymbolName[sizeof(syme.SymbolName) - 1] = 0;
	FString name = syme.SymbolName;
	if (SymbolIndex.CheckKey(name) == nullptr)
	{
		SymbolIndex.Insert(name, Symbols.Size());
	}
	Symbols.Push(syme);
}

bool FParseContext::FindSym(const char *sym, FParseSymbol **val)
{
	const unsigned *index = SymbolIndex.CheckKey(FString(sym));
	if (index == nullptr)
	{
		return false;
	}
	*val = &Symbols[*index];
	return true;
}

int FParseContext::GetToken(const char *&sourcep, FParseToken *yylval)
{
	int token;

loop:
	while (IsSpace(*sourcep))
	{
		if (*sourcep++ == '\n')
		{
			CurrentLine++;
		}
	}

	if (sourcep[0] == 0)
	{
		return 0;
	}

	if (IsDigit(*sourcep))
	{
		if (sourcep[0] == '0' && (sourcep[1] == 'x' || sourcep[1] == 'X'))
		{
			// Only the hex digits right after the prefix: no blanks, sign or second prefix.
			sourcep += 2;
			yylval->IntVal = LexDigits(sourcep, 16);
			return TokenCodes[PTS_NUM];
		}
		const char *start = sourcep;
		yylval->IntVal = LexDigits(sourcep, 10);
		if (*sourcep == '.')
		{
			char *end;
			yylval->FloatVal = strtod(start, &end);
			sourcep = end;
			return TokenCodes[PTS_FLOAT];
		}
		return TokenCodes[PTS_NUM];
	}

	if (IsAlpha(*sourcep))
	{
		size_t len = 0;
		while (IsAlpha(*sourcep) || IsDigit(*sourcep) || *sourcep == '_')
		{
			if (len < sizeof(yylval->Text) - 1)
			{
				yylval->Text[len++] = *sourcep;
			}
			sourcep++;
		}
		yylval->Text[len] = 0;

		if (FindToken(yylval->Text, &token))
		{
			return token;
		}
		FParseSymbol *sym;
		if (FindSym(yylval->Text, &sym))
		{
			yylval->SymbolRef = sym;
			yylval->IntVal = sym->SymbolValue;
			return TokenCodes[PTS_NUM];
		}
		int special = FindSpecial(yylval->Text);
		if (special != 0)
		{
			yylval->IntVal = special;
			return TokenCodes[PTS_NUM];
		}
		return TokenCodes[PTS_SYM];
	}

	if (*sourcep == '/')
	{
		if (sourcep[1] == '*')
		{
			sourcep += 2;
			for (;;)
			{
				if (*sourcep == 0)
				{
					return 0;
				}
				if (sourcep[0] == '*' && sourcep[1] == '/')
				{
					sourcep += 2;
					break;
				}
				if (*sourcep++ == '\n')
				{
					CurrentLine++;
				}
			}
			goto loop;
		}
		if (sourcep[1] == '/')
		{
			sourcep += 2;
			while (*sourcep != '\n')
			{
				if (*sourcep == 0)
				{
					return 0;
				}
				sourcep++;
			}
			goto loop;
		}
		sourcep++;
		return TokenCodes[PTS_DIVIDE];
	}

	if (*sourcep == '"')
	{
		// No escapes. A string longer than the token's text is cut; lexing goes on after its end.
		size_t len = 0;
		sourcep++;
		while (*sourcep != '"' && *sourcep != 0)
		{
			if (len < sizeof(yylval->Text) - 1)
			{
				yylval->Text[len++] = *sourcep;
			}
			sourcep++;
		}
		yylval->Text[len] = 0;
		if (*sourcep == '"')
		{
			sourcep++;
		}
		return TokenCodes[PTS_STRING];
	}

	switch (*sourcep)
	{
	case '|':
		if (sourcep[1] == '=')
		{
			sourcep += 2;
			return TokenCodes[PTS_OR_EQUAL];
		}
		sourcep++;
		return TokenCodes[PTS_OR];

	case '<':
		if (sourcep[1] == '<' && sourcep[2] == '=')
		{
			sourcep += 3;
			return TokenCodes[PTS_LSHASSIGN];
		}
		return 0;

	case '>':
		if (sourcep[1] == '>' && sourcep[2] == '=')
		{
			sourcep += 3;
			return TokenCodes[PTS_RSHASSIGN];
		}
		return 0;

	case '#':
		// The letters are matched one by one, so the text's NUL stops the comparison.
		if (strncasecmp(sourcep + 1, "include", 7) == 0)
		{
			sourcep += 8;
			return TokenCodes[PTS_INCLUDE];
		}
		if (strncasecmp(sourcep + 1, "define", 6) == 0)
		{
			sourcep += 7;
			return TokenCodes[PTS_DEFINE];
		}
		return 0;

	case '%': token = PTS_MODULUS; break;
	case '&': token = PTS_AND; break;
	case '(': token = PTS_LPAREN; break;
	case ')': token = PTS_RPAREN; break;
	case '*': token = PTS_MULTIPLY; break;
	case '+': token = PTS_PLUS; break;
	case ',': token = PTS_COMMA; break;
	case '-': token = PTS_MINUS; break;
	case ':': token = PTS_COLON; break;
	case ';': token = PTS_SEMICOLON; break;
	case '=': token = PTS_EQUALS; break;
	case '[': token = PTS_LBRACKET; break;
	case ']': token = PTS_RBRACKET; break;
	case '^': token = PTS_XOR; break;
	case '{': token = PTS_LBRACE; break;
	case '}': token = PTS_RBRACE; break;

	default:
		return 0;
	}
	sourcep++;
	return TokenCodes[token];
}

int FParseContext::PrintError(const char *s)
{
	if (CurrentSource != nullptr)
	{
		Printf("%s, line %d: %s\n", CurrentSource, CurrentLine, s);
	}
	else
	{
		Printf("%s\n", s);
	}
	return 0;
}

void FParseContext::ParseLump(const char *lumpname)
{
	const char *SavedSource = CurrentSource;
	int SavedLine = CurrentLine;

	int lumpno = Wads.CheckNumForFullName(lumpname, true, ns_global);
	if (lumpno == -1)
	{
		Printf("%s, line %d: Lump '%s' not found\n", CurrentSource, CurrentLine, lumpname);
		return;
	}
	if (IncludeDepth >= MAX_INCLUDE_DEPTH)
	{
		Printf("%s, line %d: Includes nested too deeply at '%s'\n", CurrentSource, CurrentLine, lumpname);
		return;
	}
	if (IncludeDepth == 0)
	{
		IncludeCount = 0;
	}
	else if (++IncludeCount > MAX_INCLUDES)
	{
		if (IncludeCount == MAX_INCLUDES + 1)
		{
			Printf("%s, line %d: Too many includes at '%s'\n", CurrentSource, CurrentLine, lumpname);
		}
		return;
	}

	// The lump with a 0 after its last byte, which ends the lexer's text.
	FMemLump mem = Wads.ReadLump(lumpno);
	FString text = mem.GetString();
	if (text.IsEmpty())
	{
		text = FString("", 1);
	}

	CurrentLine = 0;
	CurrentSource = lumpname;
	IncludeDepth++;

	const char *sourcep = text.GetChars();
	int tokentype;
	FParseToken token;
	memset(&token, 0, sizeof(token));

	while ((tokentype = GetToken(sourcep, &token)))
	{
		if (tokentype == TokenCodes[PTS_INCLUDE])
		{
			if (GetToken(sourcep, &token) == TokenCodes[PTS_STRING])
			{
				// The name stays here while the included lump names it in its messages.
				char name[sizeof(token.Text)];
				memcpy(name, token.Text, sizeof(name));
				ParseLump(name);
				continue;
			}
			Printf("%s, line %d: Include: String parameter expected\n", CurrentSource, CurrentLine);
			break;
		}
		ParseCallback(Parser, tokentype, token, this);
	}

	IncludeDepth--;
	CurrentLine = SavedLine;
	CurrentSource = SavedSource;
}
