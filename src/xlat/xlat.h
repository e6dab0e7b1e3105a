// Special translators: the tables that turn the line types, line flags and sector types of classic
// binary maps into the engine's specials, activation bits, line flags and sector types. A
// translator file fills them (P_LoadTranslator, through the generated grammar xlat_parser.y) and the
// map loader applies them line by line and sector by sector (P_TranslateLineDef,
// P_TranslateSectorSpecial).
//
// The tables are global and stay until the next P_LoadTranslator of another file. Only the grammar's
// actions write them, and they check every size and index there, so the translation at load can
// trust what it finds.
#ifndef __XLAT_H__
#define __XLAT_H__

#include "basictypes.h"
#include "parsecontext.h"
#include "qstring.h"
#include "tarray.h"

struct line_t;
struct maplinedef_t;

// Classic line types, sector types and the highest-type statement are bounded by the 16-bit fields
// of the classic map records they translate, so a table never grows past 65536 entries.
enum
{
	XLAT_MAX_LINE_TYPE = 65535,
	XLAT_MAX_SECTOR_TYPE = 65535,
	XLAT_MAX_FRAP_TRANSLATORS = 16,
	XLAT_MAX_FRAP_LIST = 15,
	XLAT_MAX_SHIFT = 31,
	// The evaluation of an argument expression recurses once per operator level.
	XLAT_MAX_EXPR_DEPTH = 64,
};

// One classic line type translated one to one.
struct FLineTrans
{
	int special = 0;	// engine special; 0: the type is not translated
	int flags = 0;		// bit 0 repeatable, bits 1-3 activation type, bit 4 monsters may activate,
						// bit 5 first side only, bits 20 + 2*i: kind of argument i (XLATARG_*)
	int args[5] = { 0, 0, 0, 0, 0 };	// constant, or the last code word of an expression
};

// How an argument of FLineTrans is filled.
enum
{
	XLATARG_Constant = 0,	// the stored value
	XLATARG_Tag = 1,		// the line's tag
	XLATARG_Expression = 2,	// an expression of the tag in XlatExpressions
};

enum
{
	XLATF_Repeatable = 0x01,
	XLATF_SpacMask = 0x0E,
	XLATF_Monsters = 0x10,
	XLATF_FirstSideOnly = 0x20,
	XLATF_ArgKindShift = 20,
};

// One line of a generalized range: how bits of the classic type set an argument or the flags.
struct FFrapArg
{
	BYTE orMode;		// 1: OR the result in; 0: assign it
	BYTE useConstant;	// 1: no list; the constant is the result
	BYTE listLength;	// 0 to 15
	BYTE target;		// 0-3: the engine's arguments 2 to 5; 4: the line flags
	BYTE constant;
	WORD filterMask;
	WORD filters[XLAT_MAX_FRAP_LIST];
	BYTE results[XLAT_MAX_FRAP_LIST];
};

enum
{
	FRAPTARGET_Flags = 4,
};

// A range of generalized line types decoded bit by bit into one engine special.
struct FFrapTranslator
{
	WORD firstType;
	WORD lastType;
	BYTE engineSpecial;
	TArray<FFrapArg> argLines;
};

struct FSectorTrans
{
	int engineType = 0;
	bool allowBits = false;	// may bits taken out by the sector bit masks come with this type?
};

// A bit field of classic sector types, moved into the engine's sector special word.
struct FSectorMask
{
	int bits;
	int direction;	// 1 shift left, -1 shift right, 0 no shift
	int amount;		// the shift; with direction 0, 1 drops the bits
};

// What a set classic line flag bit does: isMask false ORs newValue into the engine flags (or, for
// the negative values below, sets a property of the line); isMask true ANDs the classic flags with
// newValue before anything else.
struct FLineFlagTrans
{
	int newValue;
	bool isMask;
};

enum
{
	XLATFLAG_PassThrough = -1,	// a use passes on to lines behind
	XLATFLAG_Translucent75 = -2,
	XLATFLAG_Translucent25 = -3,
};

// The operation codes of argument expressions. An expression's code follows its operands' code, so
// its last word is its operation; a constant's value is the word before its code.
enum EXlatExprOp
{
	XEXP_Const,
	XEXP_Tag,
	XEXP_Add,
	XEXP_Sub,
	XEXP_Mul,
	XEXP_Div,
	XEXP_Mod,
	XEXP_And,
	XEXP_Or,
	XEXP_Xor,
	XEXP_Neg,

	XEXP_COUNT
};

// The tables.
extern TAutoGrowArray<FLineTrans> SimpleLineTranslations;
extern TArray<int> XlatExpressions;
extern FFrapTranslator Frapish[XLAT_MAX_FRAP_TRANSLATORS];
extern int NumFrapish;
extern TAutoGrowArray<FSectorTrans> SectorTranslations;
extern TArray<FSectorMask> SectorMasks;
extern FLineFlagTrans LineFlagTranslations[16];
extern FString LastTranslator;

// Empties every table and forgets the loaded file's name.
void P_ClearTranslator();
// Loads the translator lump of that full name (with its includes) unless it is the one loaded now.
// Errors are printed and never stop the engine: what was read before an error stays.
void P_LoadTranslator(const char *lumpname);

//==========================================================================
//
// Translation at load
//
//==========================================================================

struct FXlatExprState
{
	int classicType;	// the classic line type, for messages
	int lineTag;
	bool constantOnly;	// cleared when the expression reads the tag
};

typedef const int *(*XlatExprEvalFunc)(int *dest, const int *xnode, FXlatExprState *state);

// Each evaluates the expression whose operation word xnode points at into *dest and returns a
// pointer to the word just before that expression's code.
const int *Expr_Const(int *dest, const int *xnode, FXlatExprState *state);
const int *Expr_Tag(int *dest, const int *xnode, FXlatExprState *state);
const int *Expr_Add(int *dest, const int *xnode, FXlatExprState *state);
const int *Expr_Sub(int *dest, const int *xnode, FXlatExprState *state);
const int *Expr_Mul(int *dest, const int *xnode, FXlatExprState *state);
const int *Expr_Div(int *dest, const int *xnode, FXlatExprState *state);
const int *Expr_Mod(int *dest, const int *xnode, FXlatExprState *state);
const int *Expr_And(int *dest, const int *xnode, FXlatExprState *state);
const int *Expr_Or(int *dest, const int *xnode, FXlatExprState *state);
const int *Expr_Xor(int *dest, const int *xnode, FXlatExprState *state);
const int *Expr_Neg(int *dest, const int *xnode, FXlatExprState *state);

extern const XlatExprEvalFunc XlatExprEval[XEXP_COUNT];

// Division and remainder as the translator computes them, in folding and at load: 32-bit, toward
// zero, wrapping, so INT_MIN / -1 is INT_MIN and INT_MIN % -1 is 0. The divisor must not be 0.
int XlatDivide(int a, int b);
int XlatRemainder(int a, int b);

// Translates one classic line record into the line: special, flags, activation, arguments and, for
// the translucency flags, alpha. lineindexforid >= 0 also enters the record's tag as that line's id.
void P_TranslateLineDef(line_t *ld, maplinedef_t *mld, int lineindexforid = -1);
// The engine sector type of a classic sector type.
int P_TranslateSectorSpecial(int special);

//==========================================================================
//
// The grammar's parse context
//
//==========================================================================

// One argument expression while it is read: its constant value when it does not read the tag, and
// where its code starts in XlatExpressions.
struct FXlatExp
{
	int value;
	int start;		// index of its first code word
	int depth;		// operator levels, for the evaluation's recursion
	bool tagged;	// reads the tag
	bool bareTag;	// is the tag alone
};

// The parse context of translator files: the keyword table, and the state the grammar's actions
// keep between the statement parts they see (the line type being defined, its arguments, the
// generalized range and the list being read).
struct XlatParseContext : public FParseContext
{
	XlatParseContext(void *parser, ParseFunc parse, const int *tokens);

	bool FindToken(const char *tok, int *type) override;
	int FindSpecial(const char *name) override;

	// Constant expressions.
	int Divide(int a, int b);
	int Remainder(int a, int b);

	// Argument expressions, with their code in XlatExpressions.
	FXlatExp ExpConst(int value);
	FXlatExp ExpTag();
	FXlatExp ExpBinary(int op, const FXlatExp &left, const FXlatExp &right);
	FXlatExp ExpNeg(const FXlatExp &operand);

	// Line types: the head (type, flags and special, or the undefined special's name), each
	// argument, then the end of the statement stores the entry.
	void BeginLineType(int type, int flags, int special);
	void BeginUndefinedLineType(const char *name);
	void AddLineArg(const FXlatExp &arg);
	void EndLineType();

	void SetMaxLineSpecial(int highest);

	// Generalized ranges.
	void BeginFrap(int special, int first, int last);
	void AddFrapPair(int filter, int result);
	void AddFrapLine(int target, bool ormode, int value, bool haslist);

	// Sectors and line flags.
	void SetSectorType(int type, int newtype, bool allowbits);
	void UnknownSectorConstant(const char *name);
	void AddSectorMask(int mask, int direction, int amount);
	void SetLineFlag(int bit, int value, bool ismask);

	bool StackOverflow = false;	// the parser's stack ran over: the rest of the file is ignored

private:
	int LineType = 0, LineFlags = 0, LineSpecial = 0;
	bool LineUndefined = false;
	int NumLineArgs = 0;
	int LineArgs[5] = {};
	int LineArgKinds = 0;
	int LineCodeStart = 0;

	bool FrapIgnored = false;
	FFrapArg PendingList = {};
};

#endif
