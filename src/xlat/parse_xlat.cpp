// Translator files: the tables, loading a file through the generated parser, and the grammar's
// actions, which check every number a file gives before it reaches a table.

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "xlat.h"
#include "xlat/xlat_parser.h"
#include "p_lnspec.h"
#include "basictypes.h"
#include "parsecontext.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"

// The generated parser (xlat_parser.y).
void *XlatParseAlloc(void *(*mallocProc)(size_t));
void XlatParse(void *parser, int token, FParseToken value, XlatParseContext *context);
void XlatParseFree(void *parser, void (*freeProc)(void *));

// Indexed by the classic line type itself, which is why EndLineType bounds the type before it
// stores an entry.
TAutoGrowArray<FLineTrans> SimpleLineTranslations;
// The argument code of the line types, one expression after another. FLineTrans::args holds an
// index to an expression's last word, so words before a stored expression must not move.
TArray<int> XlatExpressions;
FFrapTranslator Frapish[XLAT_MAX_FRAP_TRANSLATORS];
int NumFrapish;
TAutoGrowArray<FSectorTrans> SectorTranslations;
TArray<FSectorMask> SectorMasks;
FLineFlagTrans LineFlagTranslations[16];
FString LastTranslator;

//==========================================================================
//
// Loading
//
//==========================================================================

void P_ClearTranslator()
{
	SimpleLineTranslations.Clear();
	XlatExpressions.Clear();
	// Frapish has a fixed size, so its entries stay in place. Emptying their lines and setting
	// NumFrapish to 0 is what retires them.
	for (FFrapTranslator &frap : Frapish)
	{
		frap.argLines.Clear();
	}
	NumFrapish = 0;
	SectorTranslations.Clear();
	SectorMasks.Clear();
	for (FLineFlagTrans &flag : LineFlagTranslations)
	{
		flag.newValue = 0;
		flag.isMask = false;
	}
	// Without this, loading the same file again after a clear would return early and leave the
	// tables empty.
	LastTranslator = "";
}

// The grammar's code of each token slot of the parse context.
static const int XlatTokens[PTS_NUM_SLOTS] =
{
	0,
	XLAT_OR,
	XLAT_XOR,
	XLAT_AND,
	XLAT_MINUS,
	XLAT_PLUS,
	XLAT_MULTIPLY,
	XLAT_DIVIDE,
	XLAT_MODULUS,
	XLAT_NUM,
	XLAT_FLOAT,
	XLAT_LPAREN,
	XLAT_RPAREN,
	XLAT_SYM,
	XLAT_RBRACE,
	XLAT_LBRACE,
	XLAT_COMMA,
	XLAT_EQUALS,
	XLAT_LBRACKET,
	XLAT_RBRACKET,
	XLAT_OR_EQUAL,
	XLAT_COLON,
	XLAT_SEMICOLON,
	XLAT_LSHASSIGN,
	XLAT_RSHASSIGN,
	XLAT_STRING,
	XLAT_INCLUDE,
	XLAT_DEFINE,
};

// Hands one token to the parser; after a stack overflow the rest of the input is dropped.
static void XlatFeed(void *parser, int token, FParseToken value, FParseContext *context)
{
	// The cast relies on P_LoadTranslator, which pairs this function with an XlatParseContext when
	// it builds the context.
	XlatParseContext *xcontext = static_cast<XlatParseContext *>(context);
	if (!xcontext->StackOverflow)
	{
		XlatParse(parser, token, value, xcontext);
	}
}

void P_LoadTranslator(const char *lumpname)
{
	// The comparison ignores case, so the loaded file asked for in other letters is not parsed
	// again.
	if (LastTranslator.CompareNoCase(lumpname) == 0)
	{
		return;
	}
	// The actions add to the tables as they parse, so the old contents must go before the first
	// token arrives.
	P_ClearTranslator();

	void *parser = XlatParseAlloc(malloc);
	XlatParseContext context(parser, XlatFeed, XlatTokens);
	context.ParseLump(lumpname);
	// Token 0 tells the parser that the input has ended, which lets it complete the last
	// statement. It carries no value, hence the zeroed one.
	FParseToken token;
	memset(&token, 0, sizeof(token));
	XlatFeed(parser, 0, token, &context);
	XlatParseFree(parser, free);

	// Set after the parse, since P_ClearTranslator blanked it above. It is set even if errors were
	// printed, so a faulty file is not read again on the next call.
	LastTranslator = lumpname;
}

//==========================================================================
//
// XlatParseContext
//
//==========================================================================

XlatParseContext::XlatParseContext(void *parser, ParseFunc parse, const int *tokens)
	: FParseContext(parser, parse, tokens)
{
}

int XlatParseContext::FindSpecial(const char *name)
{
	return P_FindLineSpecial(name);
}

// Looks a word up without regard to case. "lineid" and "tag" give the same token, and *type is
// left untouched when nothing matches.
bool XlatParseContext::FindToken(const char *tok, int *type)
{
	static const struct { const char *name; int token; } keywords[] =
	{
		{ "arg2", XLAT_ARG2 },
		{ "arg3", XLAT_ARG3 },
		{ "arg4", XLAT_ARG4 },
		{ "arg5", XLAT_ARG5 },
		{ "bitmask", XLAT_BITMASK },
		{ "clear", XLAT_CLEAR },
		{ "define", XLAT_DEFINE },
		{ "enum", XLAT_ENUM },
		{ "flags", XLAT_FLAGS },
		{ "include", XLAT_INCLUDE },
		{ "lineflag", XLAT_LINEFLAG },
		{ "lineid", XLAT_TAG },
		{ "maxlinespecial", XLAT_MAXLINESPECIAL },
		{ "nobitmask", XLAT_NOBITMASK },
		{ "sector", XLAT_SECTOR },
		{ "tag", XLAT_TAG },
	};
	for (const auto &keyword : keywords)
	{
		if (strcasecmp(tok, keyword.name) == 0)
		{
			*type = keyword.token;
			return true;
		}
	}
	return false;
}

//==========================================================================
//
// Expressions
//
//==========================================================================

int XlatDivide(int a, int b)
{
	// Only INT_MIN / -1 overflows; it wraps to INT_MIN.
	if (b == -1)
	{
		// Negating as unsigned wraps where a signed negation would overflow: 7 gives 4294967289,
		// which is -7 again as an int.
		return int(0u - unsigned(a));
	}
	return a / b;
}

int XlatRemainder(int a, int b)
{
	// Any number divides evenly by -1. Answering here also avoids INT_MIN % -1, whose quotient
	// does not fit in an int.
	if (b == -1)
	{
		return 0;
	}
	return a % b;
}

// A zero divisor is reported and counts as 0, so the statement can still be completed. XlatDivide
// itself must not see it.
int XlatParseContext::Divide(int a, int b)
{
	if (b == 0)
	{
		PrintError("Division by zero");
		return 0;
	}
	return XlatDivide(a, b);
}

int XlatParseContext::Remainder(int a, int b)
{
	if (b == 0)
	{
		PrintError("Division by zero");
		return 0;
	}
	return XlatRemainder(a, b);
}

// Emits two words, the value and then its code, so 5 becomes 5, XEXP_Const. The start is taken
// before the pushes, so that cutting back to it removes both.
FXlatExp XlatParseContext::ExpConst(int value)
{
	FXlatExp exp;
	exp.value = value;
	exp.start = int(XlatExpressions.Size());
	exp.depth = 0;
	exp.tagged = false;
	exp.bareTag = false;
	XlatExpressions.Push(value);
	XlatExpressions.Push(XEXP_Const);
	return exp;
}

FXlatExp XlatParseContext::ExpTag()
{
	FXlatExp exp;
	exp.value = 0;
	exp.start = int(XlatExpressions.Size());
	exp.depth = 0;
	exp.tagged = true;
	exp.bareTag = true;
	XlatExpressions.Push(XEXP_Tag);
	return exp;
}

// Expects the code of left and right to lie back to back at the end of XlatExpressions. For 2 + 3
// * tag the words end up as 2, Const, 3, Const, Tag, Mul, Add, with depth 2.
FXlatExp XlatParseContext::ExpBinary(int op, const FXlatExp &left, const FXlatExp &right)
{
	FXlatExp exp;
	exp.start = left.start;
	exp.tagged = left.tagged || right.tagged;
	exp.bareTag = false;
	exp.depth = 1 + (left.depth > right.depth ? left.depth : right.depth);
	exp.value = 0;

	if (!exp.tagged)
	{
		// Both sides are known: fold them into one constant in place of their code.
		unsigned a = unsigned(left.value), b = unsigned(right.value);
		// Sums, differences and products are computed unsigned so that overflow wraps instead of
		// being undefined.
		switch (op)
		{
		case XEXP_Add: exp.value = int(a + b); break;
		case XEXP_Sub: exp.value = int(a - b); break;
		case XEXP_Mul: exp.value = int(a * b); break;
		case XEXP_Div: exp.value = Divide(left.value, right.value); break;
		case XEXP_Mod: exp.value = Remainder(left.value, right.value); break;
		case XEXP_And: exp.value = int(a & b); break;
		case XEXP_Or: exp.value = int(a | b); break;
		case XEXP_Xor: exp.value = int(a ^ b); break;
		}
		// Cutting back to the left operand's start drops both operands at once: 2, Const, 3, Const
		// becomes 5, Const for an addition.
		XlatExpressions.Resize(unsigned(exp.start));
		XlatExpressions.Push(exp.value);
		XlatExpressions.Push(XEXP_Const);
		exp.depth = 0;
		return exp;
	}
	XlatExpressions.Push(op);
	return exp;
}

FXlatExp XlatParseContext::ExpNeg(const FXlatExp &operand)
{
	FXlatExp exp = operand;
	exp.bareTag = false;
	if (!exp.tagged)
	{
		// Unsigned, so that negating INT_MIN wraps back to INT_MIN.
		exp.value = int(0u - unsigned(operand.value));
		XlatExpressions.Resize(unsigned(exp.start));
		XlatExpressions.Push(exp.value);
		XlatExpressions.Push(XEXP_Const);
		return exp;
	}
	exp.depth = operand.depth + 1;
	XlatExpressions.Push(XEXP_Neg);
	return exp;
}

//==========================================================================
//
// Line types
//
//==========================================================================

void XlatParseContext::BeginLineType(int type, int flags, int special)
{
	LineType = type;
	LineFlags = flags;
	LineSpecial = special;
	LineUndefined = false;
	NumLineArgs = 0;
	LineArgKinds = 0;
	memset(LineArgs, 0, sizeof(LineArgs));
	// Remembers where this statement's code begins, so EndLineType can discard it if the entry is
	// refused.
	LineCodeStart = int(XlatExpressions.Size());
}

void XlatParseContext::BeginUndefinedLineType(const char *name)
{
	Printf("%s, line %d: %s is undefined\n", CurrentSource, CurrentLine, name);
	// The arguments that follow are still read as usual, but type -1 keeps EndLineType from
	// storing them. LineUndefined is set afterwards because BeginLineType clears it.
	BeginLineType(-1, 0, 0);
	LineUndefined = true;
}

void XlatParseContext::AddLineArg(const FXlatExp &arg)
{
	// Surplus arguments are dropped together with their code. The count still moves from 5 to 6,
	// so the message comes once per statement.
	if (NumLineArgs >= 5)
	{
		if (NumLineArgs == 5)
		{
			Printf("Line special has too many arguments\n");
		}
		NumLineArgs++;
		XlatExpressions.Resize(unsigned(arg.start));
		return;
	}

	int kind, value;
	if (arg.bareTag)
	{
		kind = XLATARG_Tag;
		value = 0;
		// A bare tag is described fully by its kind, so its code word is not kept.
		XlatExpressions.Resize(unsigned(arg.start));
	}
	else if (!arg.tagged)
	{
		kind = XLATARG_Constant;
		value = arg.value;
		XlatExpressions.Resize(unsigned(arg.start));
	}
	else if (arg.depth > XLAT_MAX_EXPR_DEPTH)
	{
		// Translation would recurse once per level; such an expression is no real translator's.
		PrintError("Expression is nested too deeply");
		kind = XLATARG_Constant;
		value = 0;
		XlatExpressions.Resize(unsigned(arg.start));
	}
	else
	{
		kind = XLATARG_Expression;
		// The argument was read last, so the end of the array is its operation word, where
		// evaluation starts and works backwards.
		value = int(XlatExpressions.Size()) - 1;
	}
	LineArgs[NumLineArgs] = value;
	// Each argument has two bits from bit 20 up. An expression as argument 2 gives 2 << 24, or
	// 0x2000000. BeginLineType zeroed the bits, so OR is enough.
	LineArgKinds |= kind << (XLATF_ArgKindShift + 2 * NumLineArgs);
	NumLineArgs++;
}

void XlatParseContext::EndLineType()
{
	if (LineType > XLAT_MAX_LINE_TYPE)
	{
		FString message;
		message.Format("Line type %d is above %d", LineType, int(XLAT_MAX_LINE_TYPE));
		PrintError(message.GetChars());
	}
	// Negative types are skipped without a message, while types above the limit were reported just
	// before.
	if (LineUndefined || LineType < 0 || LineType > XLAT_MAX_LINE_TYPE)
	{
		// Nothing is stored, so the code of its arguments goes too.
		XlatExpressions.Resize(unsigned(LineCodeStart));
		return;
	}
	FLineTrans trans;
	// Keeps the low 16 bits of the special, so 65537 would be stored as 1.
	trans.special = LineSpecial & 0xFFFF;
	// Only the trigger bits come from the file: larger values must not reach the argument kinds,
	// which would send translation to expression code that does not exist.
	trans.flags = int((unsigned(LineFlags) & (XLATF_Repeatable | XLATF_SpacMask | XLATF_Monsters | XLATF_FirstSideOnly))
		| unsigned(LineArgKinds));
	memcpy(trans.args, LineArgs, sizeof(trans.args));
	// A later definition of the same type replaces the earlier one. The earlier one's expression
	// code stays in XlatExpressions, unused, until the tables are cleared.
	SimpleLineTranslations.SetVal(unsigned(LineType), trans);
}

void XlatParseContext::SetMaxLineSpecial(int highest)
{
	// -1 is allowed and gives an empty table. Anything lower would turn into a huge unsigned size
	// in the Resize below.
	if (highest < -1)
	{
		return;
	}
	if (highest > XLAT_MAX_LINE_TYPE)
	{
		FString message;
		message.Format("maxlinespecial %d is above %d", highest, int(XLAT_MAX_LINE_TYPE));
		PrintError(message.GetChars());
		return;
	}
	// The highest type is itself an index, so 271 needs 272 entries. Entries above it are cut off.
	SimpleLineTranslations.Resize(unsigned(highest + 1));
}

//==========================================================================
//
// Generalized ranges
//
//==========================================================================

void XlatParseContext::BeginFrap(int special, int first, int last)
{
	memset(&PendingList, 0, sizeof(PendingList));
	if (NumFrapish >= XLAT_MAX_FRAP_TRANSLATORS)
	{
		Printf("%s, line %d: Too many FRAP translators\n", CurrentSource, CurrentLine);
		// Makes AddFrapLine discard this range's lines, which would otherwise be appended to the
		// last range that was accepted.
		FrapIgnored = true;
		return;
	}
	FrapIgnored = false;
	FFrapTranslator &frap = Frapish[NumFrapish++];
	frap.firstType = WORD(first);
	frap.lastType = WORD(last);
	frap.engineSpecial = BYTE(special);
	frap.argLines.Clear();
}

// Collects pairs in PendingList until AddFrapLine takes the list over, so a line's pairs must come
// before the line itself.
void XlatParseContext::AddFrapPair(int filter, int result)
{
	if (PendingList.listLength >= XLAT_MAX_FRAP_LIST)
	{
		if (PendingList.listLength == XLAT_MAX_FRAP_LIST)
		{
			PrintError("Lists can only have 15 elements");
			// Counts past the limit once, so the message comes once per list.
			PendingList.listLength++;
		}
		return;
	}
	PendingList.filters[PendingList.listLength] = WORD(filter);
	PendingList.results[PendingList.listLength] = BYTE(result);
	PendingList.listLength++;
}

// Must follow BeginFrap, whose range receives the line. The value is the filter mask when there is
// a list and the result itself when there is none.
void XlatParseContext::AddFrapLine(int target, bool ormode, int value, bool haslist)
{
	FFrapArg arg = PendingList;
	// Cleared before the FrapIgnored test, so the pairs of a discarded line do not leak into the
	// next one.
	memset(&PendingList, 0, sizeof(PendingList));
	if (FrapIgnored)
	{
		return;
	}
	arg.target = BYTE(target);
	arg.orMode = ormode;
	if (haslist)
	{
		arg.useConstant = 0;
		arg.filterMask = WORD(value);
		// AddFrapPair leaves the length at 16 after an overlong list; this brings it back to the
		// 15 pairs actually stored.
		if (arg.listLength > XLAT_MAX_FRAP_LIST)
		{
			arg.listLength = XLAT_MAX_FRAP_LIST;
		}
	}
	else
	{
		arg.useConstant = 1;
		arg.constant = BYTE(value);
		arg.listLength = 0;
	}
	Frapish[NumFrapish - 1].argLines.Push(arg);
}

//==========================================================================
//
// Sectors and line flags
//
//==========================================================================

void XlatParseContext::SetSectorType(int type, int newtype, bool allowbits)
{
	// Negative types are ignored silently; as unsigned they would become enormous indexes.
	if (type < 0)
	{
		return;
	}
	if (type > XLAT_MAX_SECTOR_TYPE)
	{
		FString message;
		message.Format("Sector type %d is above %d", type, int(XLAT_MAX_SECTOR_TYPE));
		PrintError(message.GetChars());
		return;
	}
	FSectorTrans trans;
	trans.engineType = newtype;
	trans.allowBits = allowbits;
	SectorTranslations.SetVal(unsigned(type), trans);
}

void XlatParseContext::UnknownSectorConstant(const char *name)
{
	Printf("Unknown constant '%s'\n", name);
}

void XlatParseContext::AddSectorMask(int mask, int direction, int amount)
{
	// With direction 0 the amount is no shift distance, so it is not checked. Otherwise it must
	// stay below 32, since shifting a 32-bit int further is undefined.
	if (direction != 0 && (amount < 0 || amount > XLAT_MAX_SHIFT))
	{
		FString message;
		message.Format("Shift amount %d is outside 0 to %d", amount, int(XLAT_MAX_SHIFT));
		PrintError(message.GetChars());
		return;
	}
	FSectorMask sm = { mask, direction, amount };
	// Masks are kept in the order of the file, and repeated ones are not merged.
	SectorMasks.Push(sm);
}

void XlatParseContext::SetLineFlag(int bit, int value, bool ismask)
{
	// Bits outside 0 to 15 have no slot in the table and are ignored without a message. Setting
	// the same bit again overwrites its earlier meaning.
	if (bit >= 0 && bit < 16)
	{
		LineFlagTranslations[bit].newValue = value;
		LineFlagTranslations[bit].isMask = ismask;
	}
}
