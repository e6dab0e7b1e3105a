// The script tokenizer that every text lump parser uses. A scanner holds one whole text (a lump, a
// file or a block of memory) and reads it either as white-space separated words and quoted strings
// (string reads: GetString and what is built on it) or as the typed tokens of a C-like language
// (token reads: GetToken and what is built on it). It keeps the source name and line for messages,
// one token of push-back and saved positions for look-ahead.
//
// Scanners are made on the parser's stack and used on the game thread only. Every error of a script
// goes through ScriptError, which throws CRecoverableError and does not return.
#ifndef __SC_MAN_H__
#define __SC_MAN_H__

#include <stddef.h>
#include "basictypes.h"
#include "name.h"
#include "qstring.h"

// Token codes of token reads. A one-character token is coded by its character (33 to 126); the
// codes from 257 are listed in sc_man_tokens.h.
enum
{
	TK_FirstToken = 256,
#define xx(code, name) code,
#define op(code, bytes) code,
#define kw(code, word, scanned) code,
#include "sc_man_tokens.h"
#undef xx
#undef op
#undef kw
	TK_LastToken
};

class FScanner
{
public:
	// A place in the text to return to; only meaningful for the text that was open when taken.
	struct SavedPos
	{
		const char *Position;	// null when the scanner was at its end
		int Line;
	};

	FScanner();
	FScanner(const FScanner &other);
	// Opens the lump as OpenLumpNum does.
	explicit FScanner(int lumpnum);
	~FScanner();

	// Copies the reading state; the text is shared, the token text is the copy's own. A parser
	// saves a scanner this way before it follows an include and assigns it back afterwards.
	FScanner &operator=(const FScanner &other);

	// Each opening closes the scanner first and returns CMode, Escape and the state mode to their
	// defaults (off, on, off).
	// The lump by full name, or by short name in the global namespace; a missing lump raises
	// "Could not find script lump '%s'\n".
	void Open(const char *lumpname);
	// A file on disk; an unreadable file raises an error.
	void OpenFile(const char *filename);
	// length bytes from memory; the bytes are copied, so they need not outlive the call.
	void OpenMem(const char *name, const char *buffer, int length);
	void OpenString(const char *name, FString buffer);
	void OpenLumpNum(int lump);
	void Close();

	// Switches for string reads; they do not affect token reads.
	void SetCMode(bool cmode);
	void SetEscape(bool esc);
	// Kept for the parsers that set it; no scanning step reads it.
	void SetStateMode(bool stately);

	SavedPos SavePos();
	void RestorePos(const SavedPos &pos);

	// The readable name of a token code for messages; with text, constants and identifiers are
	// followed by their text in quotes.
	static FString TokenName(int token, const char *text = nullptr);

	// String reads.
	bool GetString();
	bool MustGetString();
	bool MustGetStringName(const char *name);
	bool CheckString(const char *name);

	// Token reads.
	bool GetToken();
	bool MustGetAnyToken();
	bool TokenMustBe(int token);
	bool MustGetToken(int token);
	bool CheckToken(int token);
	bool CheckBoolToken();
	bool MustGetBoolToken();

	// Integers and floating-point numbers from string reads.
	bool GetNumber();
	bool MustGetNumber();
	// MustGetNumber for values read from untrusted texts: a number past 32 bits saturates at that
	// end of the int range instead of keeping its low 32 bits.
	bool MustGetClampedNumber();
	bool CheckNumber();
	// CheckNumber with the saturation of MustGetClampedNumber.
	bool CheckClampedNumber();
	bool GetFloat();
	bool MustGetFloat();
	bool CheckFloat();

	// An optionally signed number from token reads: an integer constant, or a float constant too
	// when allowFloat is set.
	bool ScanValue(bool allowFloat);
	bool CheckValue(bool allowFloat);
	bool MustGetValue(bool allowFloat);

	// Pushes the current token back: the next read returns it again.
	void UnGet();

	// Comparison with TokenText, ignoring the case of ASCII letters.
	bool Compare(const char *text);
	// The index of the first keyword of a table that Compare accepts, or -1. The table holds a
	// keyword pointer every stride bytes and ends with a null pointer; stride must be a multiple
	// of the size of a pointer, so the keyword may be the first member of a larger record.
	int MatchString(const char * const *strings, size_t stride = sizeof(char *));
	int MustMatchString(const char * const *strings, size_t stride = sizeof(char *));
	// The line messages name: where the pushed-back token's scan began while there is one.
	int GetMessageLine();

	// Formats the message (none: "Bad syntax.") and raises it with the source name and line.
	[[noreturn]] void ScriptError(const char *message, ...) GCC_PRINTF(2, 3);
	// The same report, printed in the error colour; reading goes on.
	void ScriptMessage(const char *message, ...) GCC_PRINTF(2, 3);

	// Whether every byte of the text is a tab, a line break, a carriage return or 32 to 127.
	bool isText();

	// Read by parsers.
	char *TokenText;			// the current token or word, NUL-terminated
	int TokenLength;
	int TokenType;				// code of the last token read by a token read
	int IntValue;
	double FloatValue;
	FName NameValue;
	int Line;					// counted from 1
	bool AtEnd;					// a read started at or after the end of the text
	bool CrossedLine;			// the last scan passed a line break before its token
	int LumpNumber;				// -1 for files and memory
	FString SourceName;

protected:
	bool IsOpen;
	FString ScriptText;			// always ends with a line feed once open
	const char *ReadPos;
	const char *EndPos;			// one past the final line feed

	char SmallBuffer[128];		// token texts under 128 bytes
	FString LongBuffer;			// longer token texts; TokenText then points at its characters

	bool PushedBack;
	int PushedBackLine;
	bool LastScanWasToken;
	const char *LastScanStart;	// before the white space and comments of the last scan
	int LastScanLine;

	bool CMode;
	bool Escape;
	BYTE StateMode;
	bool StateModeFlag;

private:
	void PrepareScript();
	void CheckOpen();
	// One scan of either kind; fresh is set when a token was scanned, not taken from the push-back.
	bool ScanString(bool tokens, bool *fresh = nullptr);
	bool ReadNumber(bool saturate);
	bool CheckReadNumber(bool saturate);

	// The token grammar (sc_man_scanner.cpp). Each starts at ReadPos, skips white space and
	// comments, and stores the next token; false when the final line feed is reached first.
	bool ScanTokenGrammar();
	bool ScanStringGrammar();
	// Returns false when the text's final line feed was reached before a token.
	bool SkipBlanks(bool stringMode);
	void ScanQuotedString(const char *start);
	void SetTokenText(const char *text, size_t length);
	void SetLongTokenText(FString &text);
};

// A script position kept apart from any scanner, with graded messages for parsers that report
// problems after the scanner has moved on. Error messages are counted so a loader can report every
// error of its definitions and stop once at the end.
enum EScriptMessageLevel
{
	MSG_WARNING,		// printed in the warning colour
	MSG_FATAL,			// raised as a script error
	MSG_ERROR,			// printed in the error colour and counted
	MSG_DEBUG,			// printed only while developer is on
	MSG_LOG,			// log file only
	MSG_DEBUGLOG,		// log file only, and only while developer is on
	MSG_MESSAGE			// printed
};

struct VOzirirPosition
{
	static int ErrorCounter;

	FString FileName;
	int ScriptLine;

	VOzirirPosition() : ScriptLine(0) {}
	VOzirirPosition(const FString &fname, int line) : FileName(fname), ScriptLine(line) {}
	VOzirirPosition(FScanner &sc) : FileName(sc.SourceName), ScriptLine(sc.GetMessageLine()) {}
	VOzirirPosition(const VOzirirPosition &other) = default;
	VOzirirPosition &operator=(const VOzirirPosition &other) = default;

	// level is an EScriptMessageLevel; levels above MSG_MESSAGE print nothing.
	void Message(int level, const char *message, ...) const GCC_PRINTF(3, 4);
	static void ResetErrorCounter() { ErrorCounter = 0; }
};

#endif
