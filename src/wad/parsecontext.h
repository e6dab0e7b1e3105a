// The lexer and driver for text lumps read by a generated push parser. The context cuts a lump into
// tokens with values, follows "#include" lines into other lumps, keeps the symbols the grammar's
// actions define and hands each token to the parser's feed function. A grammar derives its own
// context from it and supplies the keyword look-up.
//
// This lexer follows its own, simpler rules than the script tokenizer (sc_man.h). It never
// reports: a byte that starts no token ends the lump silently.
#ifndef __PARSECONTEXT_H__
#define __PARSECONTEXT_H__

#include "qstring.h"
#include "tarray.h"
#include "tmap.h"

struct FParseSymbol
{
	int SymbolValue;
	char SymbolName[80];	// at most 79 characters
};

// The value of one token, handed to the parser by value.
union FParseToken
{
	int IntVal;
	double FloatVal;
	char Text[80];			// a symbol name or a string, NUL-terminated
	FParseSymbol *SymbolRef;	// used inside the lexer only
};

struct FParseContext;

// The generated parser's feed function.
typedef void (*ParseFunc)(void *pParser, int tokentype, FParseToken token, FParseContext *context);

// The token slots of the code table a grammar hands to the context: for every token but keywords
// the lexer returns the code the table holds at the token's slot.
enum EParseTokenSlot
{
	PTS_END,			// not used by the lexer, which returns 0 itself at the end
	PTS_OR,				// |
	PTS_XOR,			// ^
	PTS_AND,			// &
	PTS_MINUS,			// -
	PTS_PLUS,			// +
	PTS_MULTIPLY,		// *
	PTS_DIVIDE,			// /
	PTS_MODULUS,		// %
	PTS_NUM,			// integer constant, known symbol or line special name
	PTS_FLOAT,			// floating constant
	PTS_LPAREN,			// (
	PTS_RPAREN,			// )
	PTS_SYM,			// any other identifier
	PTS_RBRACE,			// }
	PTS_LBRACE,			// {
	PTS_COMMA,			// ,
	PTS_EQUALS,			// =
	PTS_LBRACKET,		// [
	PTS_RBRACKET,		// ]
	PTS_OR_EQUAL,		// |=
	PTS_COLON,			// :
	PTS_SEMICOLON,		// ;
	PTS_LSHASSIGN,		// <<=
	PTS_RSHASSIGN,		// >>=
	PTS_STRING,			// string constant
	PTS_INCLUDE,		// #include
	PTS_DEFINE,			// #define

	PTS_NUM_SLOTS
};

struct FParseContext
{
	TArray<FParseSymbol> Symbols;	// in order of definition
	int CurrentLine;				// of the lump being lexed, counted from 0
	const char *CurrentSource;		// name of the lump being lexed; null before the first
	int EnumCounter;				// the grammar's actions own it; the context never touches it
	const int *TokenCodes;			// PTS_NUM_SLOTS codes, borrowed
	void *Parser;					// borrowed
	ParseFunc ParseCallback;

	// The context owns none of the three arguments; they must outlive it.
	FParseContext(void *parser, ParseFunc parse, const int *tokencodes);
	virtual ~FParseContext();

	// True, with the grammar's code in *type, when the identifier is a keyword of the grammar.
	virtual bool FindToken(const char *tok, int *type) = 0;
	// The number of the line special of that name (any letter case), lexed as a number; 0 when
	// the name is none. A grammar without specials keeps this default.
	virtual int FindSpecial(const char *name);

	// Appends a symbol; the name is cut to 79 characters. An earlier symbol of the same name keeps
	// winning the look-up.
	void AddSym(const char *sym, int val);
	// The first symbol of that name (letter case counts), in order of definition.
	bool FindSym(const char *sym, FParseSymbol **val);

	// Lexes one token at sourcep, which moves past it, and returns its code (0 at the end of the
	// text or at a byte that starts no token). sourcep must point into a NUL-terminated text.
	int GetToken(const char *&sourcep, FParseToken *yylval);
	// Prints the message with the current lump and line; returns 0.
	int PrintError(const char *s);

	// Lexes a whole lump, following includes, and feeds the parser. It does not send the end code:
	// the caller sends 0 once the outermost call returns.
	void ParseLump(const char *lumpname);

private:
	// Where each name's first symbol is in Symbols: every word of a file is looked up, and an
	// add-on's file may define very many names.
	TMap<FString, unsigned> SymbolIndex;
	int IncludeDepth = 0;
	int IncludeCount = 0;	// lumps included since the outermost ParseLump began
};

#endif
