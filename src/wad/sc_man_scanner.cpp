// The token grammar of the script tokenizer: what one scan takes as a token in token mode, plain
// string mode and C string mode. Every rule takes the longest token it can at the current byte.
//
// The text always ends with a line feed and is followed by the string's NUL, so every rule that
// runs to a line end stops inside the text; the few rules that look further ahead check the
// distance to the end first.

#include <string.h>
#include <strings.h>

#include "sc_man.h"

//==========================================================================
//
// Byte classes
//
//==========================================================================

static inline bool IsDigit(BYTE c)
{
	return c >= '0' && c <= '9';
}

static inline bool IsHexDigit(BYTE c)
{
	return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

static inline bool IsLetter(BYTE c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static inline bool IsIdentChar(BYTE c)
{
	return IsLetter(c) || IsDigit(c) || c == '_';
}

// White space of token mode; the line feed is handled on its own.
static inline bool IsTokenSpace(BYTE c)
{
	return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// White space of both string modes: every byte up to the space except the line feed.
static inline bool IsStringSpace(BYTE c)
{
	return c <= ' ' && c != '\n';
}

// A byte that may stand in a word of plain string mode. The slash is left out: it joins a word
// only before another word byte (see ScanStringGrammar).
static inline bool IsPlainWordByte(BYTE c)
{
	return c > ' ' && c != '"' && c != ';' && c != '=' && c != '{' && c != '}' && c != '|' && c != '/';
}

static inline bool IsCWordByte(BYTE c)
{
	return IsIdentChar(c) || c == '\'' || c >= 127;
}

//==========================================================================
//
// Operators and keywords of token mode
//
//==========================================================================

struct FTokenBytes
{
	const char *Text;
	int Length;
	int Code;
};

static const FTokenBytes Operators[] =
{
#define xx(code, name)
#define op(code, bytes) { bytes, int(sizeof(bytes) - 1), code },
#define kw(code, word, scanned)
#include "sc_man_tokens.h"
#undef xx
#undef op
#undef kw
};

// The keywords recognised as words; the rest scan as identifiers.
static const FTokenBytes Keywords[] =
{
#define xx(code, name)
#define op(code, bytes)
#define kw(code, word, scanned) { scanned ? word : nullptr, int(sizeof(word) - 1), code },
#include "sc_man_tokens.h"
#undef xx
#undef op
#undef kw
};

// One-character tokens of token mode.
static const char SingleCharTokens[] = "!%&()*+,-./:;<=>?[]^{}|~";

// The longest keyword is 17 characters; anything longer is an identifier at once.
static int FindKeyword(const char *text, size_t length)
{
	if (length > 17)
	{
		return 0;
	}
	for (const FTokenBytes &k : Keywords)
	{
		if (k.Text != nullptr && size_t(k.Length) == length && (k.Text[0] | 0x20) == (text[0] | 0x20) &&
			strncasecmp(k.Text, text, length) == 0)
		{
			return k.Code;
		}
	}
	return 0;
}

// The length of an exponent (e or E, an optional sign, one or more digits) at p, or 0.
static size_t MatchExponent(const char *p)
{
	if (*p != 'e' && *p != 'E')
	{
		return 0;
	}
	const char *q = p + 1;
	if (*q == '+' || *q == '-')
	{
		q++;
	}
	if (!IsDigit(*q))
	{
		return 0;
	}
	while (IsDigit(*q)) q++;
	return size_t(q - p);
}

// The length of an integer constant at p (decimal or 0x hexadecimal, one optional suffix letter of
// u, U, l, L), or 0.
static size_t MatchInteger(const char *p)
{
	const char *q = p;
	if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && IsHexDigit(p[2]))
	{
		q = p + 2;
		while (IsHexDigit(*q)) q++;
	}
	else if (IsDigit(*p))
	{
		while (IsDigit(*q)) q++;
	}
	else
	{
		return 0;
	}
	if (*q == 'u' || *q == 'U' || *q == 'l' || *q == 'L')
	{
		q++;
	}
	return size_t(q - p);
}

// The length of a float constant at p, or 0: digits and a full stop with at least one digit on
// either side, or digits with an exponent; then an optional exponent and one optional suffix
// letter of f, F, l, L.
static size_t MatchFloat(const char *p)
{
	const char *q = p;
	while (IsDigit(*q)) q++;
	size_t whole = size_t(q - p);

	if (*q == '.')
	{
		const char *frac = q + 1;
		while (IsDigit(*frac)) frac++;
		if (whole == 0 && frac == q + 1)
		{
			return 0;
		}
		q = frac;
		q += MatchExponent(q);
	}
	else
	{
		size_t exp = whole == 0 ? 0 : MatchExponent(q);
		if (exp == 0)
		{
			return 0;
		}
		q += exp;
	}
	if (*q == 'f' || *q == 'F' || *q == 'l' || *q == 'L')
	{
		q++;
	}
	return size_t(q - p);
}

//==========================================================================
//
// White space and comments (all modes)
//
//==========================================================================

// Whether the text at p begins with the n bytes of lit; never reads past the text's end.
static inline bool BeginsWith(const char *p, const char *end, const char *lit, size_t n)
{
	return size_t(end - p) >= n && memcmp(p, lit, n) == 0;
}

bool FScanner::SkipBlanks(bool stringMode)
{
	const char *p = ReadPos;
	const char *last = EndPos - 1;		// the final line feed
	const bool semicolonComments = stringMode && !CMode;

	for (;;)
	{
		BYTE c = BYTE(*p);
		if (c == '\n')
		{
			if (p >= last)
			{
				return false;
			}
			Line++;
			CrossedLine = true;
			p++;
		}
		else if (stringMode ? IsStringSpace(c) : IsTokenSpace(c))
		{
			p++;
		}
		else if ((c == '/' && p[1] == '/') || (c == ';' && semicolonComments) ||
			(c == '#' && (BeginsWith(p, EndPos, "#region", 7) || BeginsWith(p, EndPos, "#endregion", 10))))
		{
			// To the end of the line; the line feed is counted above.
			p = (const char *)memchr(p, '\n', size_t(EndPos - p));
		}
		else if (c == '/' && p[1] == '*')
		{
			p += 2;
			for (;;)
			{
				if (p >= last)
				{
					return false;
				}
				if (p[0] == '*' && p[1] == '/')
				{
					p += 2;
					break;
				}
				if (*p == '\n')
				{
					Line++;
					CrossedLine = true;
				}
				p++;
			}
		}
		else
		{
			break;
		}
	}
	ReadPos = p;
	return true;
}

//==========================================================================
//
// Token mode
//
//==========================================================================

bool FScanner::ScanTokenGrammar()
{
	if (!SkipBlanks(false))
	{
		return false;
	}

	const char *p = ReadPos;
	BYTE c = BYTE(*p);
	const char *text = p;		// the token text and its end
	const char *textEnd;
	const char *next;			// where reading goes on
	int type;

	if (IsLetter(c) || c == '_')
	{
		next = p + 1;
		while (IsIdentChar(*next)) next++;
		textEnd = next;
		type = FindKeyword(p, size_t(next - p));
		if (type == 0)
		{
			type = TK_Identifier;
		}
	}
	else if (IsDigit(c) || (c == '.' && IsDigit(p[1])))
	{
		size_t intLen = MatchInteger(p);
		size_t floatLen = MatchFloat(p);
		if (floatLen > intLen)
		{
			type = TK_FloatConst;
			next = p + floatLen;
		}
		else
		{
			type = TK_IntConst;
			next = p + intLen;
		}
		textEnd = next;
	}
	else if (c == '"')
	{
		// Ends at the first double quote that does not follow a backslash. When none does before
		// the end of the text, the last escaped one closes it; without one it is unterminated.
		const char *q = p + 1;
		const char *lastEscaped = nullptr;
		for (; q < EndPos; q++)
		{
			if (*q == '"')
			{
				if (q[-1] != '\\')
				{
					break;
				}
				lastEscaped = q;
			}
		}
		if (q >= EndPos)
		{
			if (lastEscaped == nullptr)
			{
				ScriptError("Unterminated string constant");
			}
			q = lastEscaped;
		}
		text = p + 1;
		textEnd = q;
		next = q + 1;
		type = TK_StringConst;
	}
	else if (c == '\'' && (textEnd = (const char *)memchr(p + 1, '\'', size_t(EndPos - p - 1))) != nullptr &&
		memchr(p + 1, '\n', size_t(textEnd - p - 1)) == nullptr)
	{
		text = p + 1;
		next = textEnd + 1;
		type = TK_NameConst;
	}
	else if (c == '#' && size_t(EndPos - p) >= 8 && strncasecmp(p + 1, "include", 7) == 0)
	{
		next = textEnd = p + 8;
		type = TK_Include;
	}
	else
	{
		int best = 0;
		type = 0;
		for (const FTokenBytes &o : Operators)
		{
			if (o.Length > best && strncmp(p, o.Text, size_t(o.Length)) == 0)
			{
				best = o.Length;
				type = o.Code;
			}
		}
		if (best == 0)
		{
			if (c == 0 || strchr(SingleCharTokens, c) == nullptr)
			{
				ScriptError("Unexpected character: %c (ASCII %d)\n", c, int(SBYTE(c)));
			}
			best = 1;
			type = c;
		}
		next = textEnd = p + best;
	}

	SetTokenText(text, size_t(textEnd - text));
	TokenType = type;
	ReadPos = next;
	return true;
}

//==========================================================================
//
// String modes
//
//==========================================================================

bool FScanner::ScanStringGrammar()
{
	if (!SkipBlanks(true))
	{
		return false;
	}

	const char *p = ReadPos;
	BYTE c = BYTE(*p);
	size_t len;

	if (c == '"')
	{
		ScanQuotedString(p);
		return true;
	}

	if (!CMode)
	{
		if (c == '{' || c == '}' || c == '|' || c == '=')
		{
			len = 1;
		}
		else
		{
			// A slash joins the word (or starts one) before any word byte but an asterisk; a slash
			// before a slash or an asterisk begins a comment, even inside a word.
			const char *q = p;
			for (;;)
			{
				BYTE b = BYTE(*q);
				if (b == '/')
				{
					BYTE after = BYTE(q[1]);
					if (!IsPlainWordByte(after) || after == '*')
					{
						break;
					}
				}
				else if (!IsPlainWordByte(b))
				{
					break;
				}
				q++;
			}
			// Nothing else is left at this point but a slash that starts no word.
			len = q == p ? 1 : size_t(q - p);
		}
	}
	else
	{
		// The longest of a word, a signed word, a number, a two-byte word and a single byte.
		len = 1;

		const char *q = p;
		while (IsCWordByte(*q)) q++;
		if (size_t(q - p) > len) len = size_t(q - p);

		if (c == '-' && IsDigit(p[1]))
		{
			q = p + 1;
			while (IsCWordByte(*q)) q++;
			if (size_t(q - p) > len) len = size_t(q - p);
		}

		size_t sign = c == '-' ? 1 : 0;
		size_t num = MatchFloat(p + sign);
		if (num > 0 && num + sign > len) len = num + sign;

		static const char pairs[][3] = { "&&", "::", "<<", "==", ">>", "||" };
		for (const char *pair : pairs)
		{
			if (len < 2 && p[0] == pair[0] && p[1] == pair[1])
			{
				len = 2;
			}
		}

		if (c == '-')
		{
			TokenType = '-';
		}
	}

	SetTokenText(p, len);
	ReadPos = p + len;
	return true;
}

// A quoted string of a string read, from its opening double quote. The text is gathered in pieces
// of 128 bytes and stored only once it is complete, so an error leaves the last token as it was.
void FScanner::ScanQuotedString(const char *start)
{
	const char *p = start + 1;
	char piece[128];
	size_t n = 0;
	FString longText;
	bool closed = false;

	while (p < EndPos)
	{
		char ch = *p;
		if (Escape && ch == '\\' && p[1] == '"')
		{
			ch = '"';
			p++;
		}
		else
		{
			if (ch == '\r' && p[1] == '\n')
			{
				p++;
				ch = '\n';
			}
			else if (ch == '"')
			{
				p++;
				closed = true;
				break;
			}
			if (ch == '\n')
			{
				Line++;
				CrossedLine = true;
				if (CMode)
				{
					if (Escape && n > 0 && piece[n - 1] == '\\')
					{
						// A backslash at the end of a line continues the string on the next.
						piece[n - 1] = '\n';
						p++;
						continue;
					}
					ScriptError("Unterminated string constant");
				}
			}
		}
		if (n == sizeof(piece))
		{
			longText.AppendCStrPart(piece, n);
			n = 0;
		}
		piece[n++] = ch;
		p++;
	}
	// Only a line continuation on the last line gets here unclosed in C mode.
	if (CMode && !closed)
	{
		ScriptError("Unterminated string constant");
	}

	if (longText.IsEmpty())
	{
		SetTokenText(piece, n);
	}
	else
	{
		longText.AppendCStrPart(piece, n);
		SetLongTokenText(longText);
	}
	ReadPos = p;
}
