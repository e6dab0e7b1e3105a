// The script tokenizer: opening texts, the reading operations built on one scan, number
// conversion and the messages. What a word or a token is, byte by byte, is in sc_man_scanner.cpp.

#include <assert.h>
#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "sc_man.h"
#include "printing.h"
#include "cmdlib.h"
#include "errorexits.h"
#include "m_misc.h"
#include "version.h"
#include "w_wad.h"

// Colour prefixes of printed script messages.
#define SCRIPT_COLOR_WARNING	"\034K"
#define SCRIPT_COLOR_ERROR		"\034G"
#define SCRIPT_COLOR_MESSAGE	"\034D"

int VOzirirPosition::ErrorCounter;

//==========================================================================
//
// Token names, indexed by code minus 257
//
//==========================================================================

static const char *const TokenNames[] =
{
#define xx(code, name) name,
#define op(code, bytes) "'" bytes "'",
#define kw(code, word, scanned) "'" word "'",
#include "sc_man_tokens.h"
#undef xx
#undef op
#undef kw
};

static_assert(TK_Identifier == 257, "token codes start after the single characters");
static_assert(TK_MulMul == 288 && TK_Action == 289, "operators end where keywords start");
static_assert(TK_True == 333 && TK_False == 334, "the boolean keywords are fixed");
static_assert(TK_Include == 371 && TK_FRandomPick == 387, "keywords end at 387");
static_assert(sizeof(TokenNames) / sizeof(TokenNames[0]) == TK_LastToken - TK_Identifier,
	"one name per token code");

//==========================================================================
//
// Construction, copying and opening
//
//==========================================================================

FScanner::FScanner()
{
	TokenLength = 0;
	TokenType = 0;
	IntValue = 0;
	FloatValue = 0;
	Line = 0;
	AtEnd = false;
	CrossedLine = false;
	LumpNumber = -1;
	IsOpen = false;
	ReadPos = EndPos = nullptr;
	PushedBack = false;
	PushedBackLine = 0;
	LastScanWasToken = false;
	LastScanStart = nullptr;
	LastScanLine = 0;
	CMode = false;
	Escape = true;
	StateMode = 0;
	StateModeFlag = false;
	SmallBuffer[0] = 0;
	TokenText = SmallBuffer;
}

FScanner::FScanner(const FScanner &other) : FScanner()
{
	*this = other;
}

FScanner::FScanner(int lumpnum) : FScanner()
{
	OpenLumpNum(lumpnum);
}

FScanner::~FScanner()
{
}

FScanner &FScanner::operator=(const FScanner &other)
{
	if (this == &other)
	{
		return *this;
	}
	if (!other.IsOpen)
	{
		Close();
		return *this;
	}

	IsOpen = true;
	SourceName = other.SourceName;
	ScriptText = other.ScriptText;
	// Positions are carried over as offsets, so they stay right even if the text is not shared.
	const char *mine = ScriptText.GetChars();
	const char *theirs = other.ScriptText.GetChars();
	ReadPos = mine + (other.ReadPos - theirs);
	EndPos = mine + (other.EndPos - theirs);
	LastScanStart = other.LastScanStart == nullptr ? nullptr : mine + (other.LastScanStart - theirs);

	PushedBack = other.PushedBack;
	PushedBackLine = other.PushedBackLine;
	LastScanWasToken = other.LastScanWasToken;
	LastScanLine = other.LastScanLine;
	CMode = other.CMode;
	Escape = other.Escape;
	StateMode = other.StateMode;
	StateModeFlag = other.StateModeFlag;
	TokenLength = other.TokenLength;
	TokenType = other.TokenType;
	IntValue = other.IntValue;
	FloatValue = other.FloatValue;
	NameValue = other.NameValue;
	Line = other.Line;
	AtEnd = other.AtEnd;
	CrossedLine = other.CrossedLine;
	LumpNumber = other.LumpNumber;

	if (other.TokenText == other.SmallBuffer)
	{
		memcpy(SmallBuffer, other.SmallBuffer, sizeof(SmallBuffer));
		LongBuffer = "";
		TokenText = SmallBuffer;
	}
	else
	{
		FString copy(other.LongBuffer.GetChars(), other.LongBuffer.Len());
		SetLongTokenText(copy);
		// Unescaping may have left the text shorter than its buffer.
		TokenLength = other.TokenLength;
	}
	return *this;
}

void FScanner::Open(const char *name)
{
	int lump = Wads.CheckNumForFullName(name, true, ns_global);
	if (lump == -1)
	{
		I_Error("Could not find script lump '%s'\n", name);
	}
	OpenLumpNum(lump);
}

void FScanner::OpenFile(const char *name)
{
	BYTE *filebuf;
	int filesize = M_ReadFile(name, &filebuf);
	FString text((const char *)filebuf, size_t(filesize));
	delete[] filebuf;

	Close();
	ScriptText = text;
	SourceName = name;
	LumpNumber = -1;
	PrepareScript();
}

void FScanner::OpenMem(const char *name, const char *buffer, int length)
{
	OpenString(name, FString(buffer, length > 0 ? size_t(length) : 0));
}

void FScanner::OpenString(const char *name, FString buffer)
{
	Close();
	ScriptText = buffer;
	SourceName = name;
	LumpNumber = -1;
	PrepareScript();
}

void FScanner::OpenLumpNum(int lump)
{
	// Read before closing, so a bad lump number leaves the scanner as it was. The text is the
	// lump's own bytes, without the zero byte the directory adds after them.
	FString contents = Wads.ReadLump(lump).GetString();
	size_t length = size_t(Wads.LumpLength(lump));
	FString path = Wads.GetLumpFullPath(lump);
	Close();
	ScriptText = length < contents.Len() ? FString(contents.GetChars(), length) : contents;
	SourceName = path;
	LumpNumber = lump;
	PrepareScript();
}

// Every opening ends here. The text gets its final line feed, so the grammar can treat the end of
// the last line like every other line end.
void FScanner::PrepareScript()
{
	size_t len = ScriptText.Len();
	if (len == 0 || ScriptText[len - 1] != '\n')
	{
		if (len > 0 && ScriptText[len - 1] == '\0')
		{
			char *chars = ScriptText.LockBuffer();
			chars[len - 1] = '\n';
			ScriptText.UnlockBuffer();
		}
		else
		{
			ScriptText += '\n';
		}
	}

	ReadPos = ScriptText.GetChars();
	EndPos = ReadPos + ScriptText.Len();
	// The grammar runs to a line end without looking for the end of the text.
	assert(EndPos > ReadPos && EndPos[-1] == '\n' && *EndPos == '\0');
	Line = 1;
	AtEnd = false;
	IsOpen = true;
	SmallBuffer[0] = 0;
	TokenText = SmallBuffer;
	LongBuffer = "";
	PushedBack = false;
	LastScanWasToken = false;
	LastScanStart = nullptr;
	LastScanLine = 1;
	CMode = false;
	Escape = true;
	StateMode = 0;
	StateModeFlag = false;
}

void FScanner::Close()
{
	IsOpen = false;
	ScriptText = "";
	LongBuffer = "";
	SmallBuffer[0] = 0;
	TokenText = SmallBuffer;
	ReadPos = EndPos = nullptr;
	LastScanStart = nullptr;
}

void FScanner::CheckOpen()
{
	if (!IsOpen)
	{
		I_FatalError("SC_ call before SC_Open().");
	}
}

//==========================================================================
//
// Positions and modes
//
//==========================================================================

// While a token is pushed back the position is where its scan began, so restoring reads it again.
FScanner::SavedPos FScanner::SavePos()
{
	SavedPos pos;
	CheckOpen();
	if (PushedBack && LastScanStart != nullptr)
	{
		pos.Position = LastScanStart;
		pos.Line = LastScanLine;
	}
	else
	{
		pos.Position = AtEnd ? nullptr : ReadPos;
		pos.Line = Line;
	}
	return pos;
}

void FScanner::RestorePos(const SavedPos &pos)
{
	if (pos.Position != nullptr)
	{
		ReadPos = pos.Position;
		Line = pos.Line;
		AtEnd = false;
	}
	else
	{
		// The end stays the end, wherever reading has gone since.
		ReadPos = EndPos;
		AtEnd = true;
	}
	PushedBack = false;
	LastScanWasToken = false;
	CrossedLine = false;
}

void FScanner::SetCMode(bool cmode)
{
	CMode = cmode;
}

void FScanner::SetEscape(bool esc)
{
	Escape = esc;
}

void FScanner::SetStateMode(bool stately)
{
	StateMode = stately ? 2 : 0;
	StateModeFlag = stately;
}

void FScanner::UnGet()
{
	PushedBack = true;
	PushedBackLine = LastScanLine;
}

int FScanner::GetMessageLine()
{
	return PushedBack ? PushedBackLine : Line;
}

bool FScanner::isText()
{
	const char *p = ScriptText.GetChars();
	for (size_t i = 0, len = ScriptText.Len(); i < len; ++i)
	{
		BYTE c = BYTE(p[i]);
		if ((c < 32 && c != '\t' && c != '\n' && c != '\r') || c > 127)
		{
			return false;
		}
	}
	return true;
}

//==========================================================================
//
// One scan
//
//==========================================================================

bool FScanner::ScanString(bool tokens, bool *fresh)
{
	if (fresh != nullptr) *fresh = false;
	CheckOpen();
	if (PushedBack)
	{
		PushedBack = false;
		if (!tokens || LastScanWasToken)
		{
			return true;
		}
		// A word of a string read is scanned again as a token.
		if (LastScanStart != nullptr)
		{
			ReadPos = LastScanStart;
			Line = LastScanLine;
		}
	}

	CrossedLine = false;
	if (ReadPos >= EndPos)
	{
		AtEnd = true;
		return false;
	}

	LastScanStart = ReadPos;
	LastScanLine = Line;

	if (!(tokens ? ScanTokenGrammar() : ScanStringGrammar()))
	{
		ReadPos = EndPos;
		return false;
	}
	LastScanWasToken = tokens;
	if (fresh != nullptr) *fresh = true;
	return true;
}

void FScanner::SetTokenText(const char *text, size_t length)
{
	if (length < sizeof(SmallBuffer))
	{
		memmove(SmallBuffer, text, length);
		SmallBuffer[length] = 0;
		TokenText = SmallBuffer;
		TokenLength = int(length);
	}
	else
	{
		FString copy(text, length);
		SetLongTokenText(copy);
	}
}

// Takes a text of 128 bytes or more as the token; TokenText points at LongBuffer's own characters.
void FScanner::SetLongTokenText(FString &text)
{
	LongBuffer = text;
	text = "";
	// Make the characters unshared, so TokenText may be written through (string unescaping).
	TokenText = LongBuffer.LockBuffer();
	LongBuffer.UnlockBuffer();
	TokenLength = int(LongBuffer.Len());
}

//==========================================================================
//
// String reads
//
//==========================================================================

bool FScanner::GetString()
{
	return ScanString(false);
}

bool FScanner::MustGetString()
{
	if (!GetString())
	{
		ScriptError("Missing string (unexpected end of file).");
	}
	return true;
}

bool FScanner::MustGetStringName(const char *name)
{
	MustGetString();
	if (!Compare(name))
	{
		ScriptError("Expected '%s', got '%s'.", name, TokenText);
	}
	return true;
}

bool FScanner::CheckString(const char *name)
{
	if (GetString())
	{
		if (Compare(name))
		{
			return true;
		}
		UnGet();
	}
	return false;
}

bool FScanner::Compare(const char *text)
{
	return strcasecmp(text, TokenText) == 0;
}

int FScanner::MatchString(const char * const *strings, size_t stride)
{
	assert(stride % sizeof(const char *) == 0);
	if (stride % sizeof(const char *) != 0)
	{
		I_FatalError("MatchString: stride %zu is not a multiple of a pointer's size", stride);
	}
	stride /= sizeof(const char *);
	if (strings == nullptr)
	{
		return -1;
	}
	for (int i = 0; *strings != nullptr; i++)
	{
		if (Compare(*strings))
		{
			return i;
		}
		strings += stride;
	}
	return -1;
}

int FScanner::MustMatchString(const char * const *strings, size_t stride)
{
	int i = MatchString(strings, stride);
	if (i == -1)
	{
		ScriptError("Unknown keyword '%s'", TokenText);
	}
	return i;
}

//==========================================================================
//
// Token reads
//
//==========================================================================

// The low 32 bits of a 64-bit value.
static inline int Low32(long long v)
{
	return int(uint32_t(uint64_t(v)));
}

// Whether a converted number lies past what 32 bits hold, read as signed or as unsigned (so that
// 0xFFFFFFFF stays the -1 that definitions write it for); errno tells of a text past 64 bits.
static inline bool Past32Bits(long long v, int err)
{
	return err == ERANGE || v < -2147483648LL || v > 4294967295LL;
}

bool FScanner::GetToken()
{
	bool fresh;
	if (!ScanString(true, &fresh))
	{
		return false;
	}
	if (!fresh)
	{
		// Values were converted when the token was first read.
		return true;
	}
	switch (TokenType)
	{
	case TK_NameConst:
		NameValue = FName(TokenText);
		break;

	case TK_IntConst:
	{
		// As strtol with base 0 on a 64-bit long: 0x hexadecimal, leading 0 octal, stopping at the
		// first byte that does not fit; the value keeps its low 32 bits.
		errno = 0;
		long long num = strtoll(TokenText, nullptr, 0);
		IntValue = Low32(num);
		FloatValue = IntValue;
		if (Past32Bits(num, errno))
		{
			VOzirirPosition(*this).Message(MSG_WARNING, "Number %s does not fit in 32 bits; %d is used", TokenText, IntValue);
		}
		break;
	}

	case TK_FloatConst:
		FloatValue = strtod(TokenText, nullptr);
		break;

	case TK_StringConst:
		TokenLength = strbin(TokenText);
		if (TokenText != SmallBuffer && TokenLength < int(sizeof(SmallBuffer)))
		{
			// Unescaping shortened it enough to live in the small buffer again.
			memcpy(SmallBuffer, TokenText, size_t(TokenLength) + 1);
			TokenText = SmallBuffer;
			LongBuffer = "";
		}
		break;

	default:
		break;
	}
	return true;
}

bool FScanner::MustGetAnyToken()
{
	if (!GetToken())
	{
		ScriptError("Missing token (unexpected end of file).");
	}
	return true;
}

bool FScanner::TokenMustBe(int token)
{
	if (TokenType != token)
	{
		FString tok = TokenName(token);
		FString tok2 = TokenName(TokenType, TokenText);
		ScriptError("Expected %s but got %s instead.", tok.GetChars(), tok2.GetChars());
	}
	return true;
}

bool FScanner::MustGetToken(int token)
{
	MustGetAnyToken();
	return TokenMustBe(token);
}

bool FScanner::CheckToken(int token)
{
	if (GetToken())
	{
		if (TokenType == token)
		{
			return true;
		}
		UnGet();
	}
	return false;
}

bool FScanner::CheckBoolToken()
{
	if (CheckToken(TK_True))
	{
		IntValue = 1;
		FloatValue = 1;
		return true;
	}
	if (CheckToken(TK_False))
	{
		IntValue = 0;
		FloatValue = 0;
		return true;
	}
	return false;
}

bool FScanner::MustGetBoolToken()
{
	if (!CheckBoolToken())
	{
		ScriptError("Expected true or false");
	}
	return true;
}

//==========================================================================
//
// Numbers
//
//==========================================================================

// Converts a whole word as strtoll with base 0 does; false when bytes are left over. *past tells
// whether the number needed more than 32 bits; such a number keeps its low 32 bits, or with
// saturate becomes the end of the int range on its side.
static bool WordToInt(const char *text, size_t length, int *value, bool *past, bool saturate = false)
{
	*past = false;
	if (strcmp(text, "MAXINT") == 0)
	{
		*value = 0x7fffffff;
		return true;
	}
	char *stopper;
	errno = 0;
	long long num = strtoll(text, &stopper, 0);
	*past = Past32Bits(num, errno);
	*value = *past && saturate ? (num < 0 ? INT32_MIN : INT32_MAX) : Low32(num);
	return size_t(stopper - text) == length;
}

static bool WordToFloat(const char *text, size_t length, double *value)
{
	char *stopper;
	*value = strtod(text, &stopper);
	return size_t(stopper - text) == length;
}

// The double cut toward zero, as the processor converts it: values that no int can hold give
// INT_MIN, never an undefined conversion.
static int TruncateToInt(double d)
{
	if (!(d > -2147483649.0 && d < 2147483648.0))
	{
		return int(0x80000000u);
	}
	return int(d);
}

bool FScanner::GetNumber()
{
	return ReadNumber(false);
}

bool FScanner::ReadNumber(bool saturate)
{
	CheckOpen();
	if (!GetString())
	{
		return false;
	}
	bool past;
	if (!WordToInt(TokenText, size_t(TokenLength), &IntValue, &past, saturate))
	{
		ScriptError("SC_GetNumber: Bad numeric constant \"%s\".", TokenText);
	}
	FloatValue = IntValue;
	if (past)
	{
		VOzirirPosition(*this).Message(MSG_WARNING, "Number %s does not fit in 32 bits; %d is used", TokenText, IntValue);
	}
	return true;
}

bool FScanner::MustGetNumber()
{
	if (!GetNumber())
	{
		ScriptError("Missing integer (unexpected end of file).");
	}
	return true;
}

bool FScanner::MustGetClampedNumber()
{
	if (!ReadNumber(true))
	{
		ScriptError("Missing integer (unexpected end of file).");
	}
	return true;
}

bool FScanner::CheckNumber()
{
	return CheckReadNumber(false);
}

bool FScanner::CheckClampedNumber()
{
	return CheckReadNumber(true);
}

bool FScanner::CheckReadNumber(bool saturate)
{
	if (!GetString())
	{
		return false;
	}
	int value;
	bool past;
	if (TokenLength == 0 || !WordToInt(TokenText, size_t(TokenLength), &value, &past, saturate))
	{
		UnGet();
		return false;
	}
	IntValue = value;
	FloatValue = value;
	if (past)
	{
		VOzirirPosition(*this).Message(MSG_WARNING, "Number %s does not fit in 32 bits; %d is used", TokenText, IntValue);
	}
	return true;
}

bool FScanner::GetFloat()
{
	CheckOpen();
	if (!GetString())
	{
		return false;
	}
	if (!WordToFloat(TokenText, size_t(TokenLength), &FloatValue))
	{
		ScriptError("SC_GetFloat: Bad numeric constant \"%s\".", TokenText);
	}
	IntValue = TruncateToInt(FloatValue);
	return true;
}

bool FScanner::MustGetFloat()
{
	if (!GetFloat())
	{
		ScriptError("Missing floating-point number (unexpected end of file).");
	}
	return true;
}

bool FScanner::CheckFloat()
{
	if (!GetString())
	{
		return false;
	}
	double value;
	if (TokenLength == 0 || !WordToFloat(TokenText, size_t(TokenLength), &value))
	{
		UnGet();
		return false;
	}
	FloatValue = value;
	return true;
}

bool FScanner::ScanValue(bool allowFloat)
{
	bool neg = false;
	if (!GetToken())
	{
		return false;
	}
	if (TokenType == '-' || TokenType == '+')
	{
		neg = TokenType == '-';
		if (!GetToken())
		{
			return false;
		}
	}
	if (TokenType != TK_IntConst && (TokenType != TK_FloatConst || !allowFloat))
	{
		return false;
	}
	if (neg)
	{
		IntValue = int(0u - unsigned(IntValue));
		FloatValue = -FloatValue;
	}
	return true;
}

bool FScanner::CheckValue(bool allowFloat)
{
	SavedPos savedstate = SavePos();
	bool res = ScanValue(allowFloat);
	if (!res)
	{
		RestorePos(savedstate);
	}
	return res;
}

bool FScanner::MustGetValue(bool allowFloat)
{
	if (!ScanValue(allowFloat))
	{
		ScriptError(allowFloat ? "Numeric constant expected" : "Integer constant expected");
	}
	return true;
}

//==========================================================================
//
// Messages
//
//==========================================================================

FString FScanner::TokenName(int token, const char *text)
{
	FString work;

	if (token > ' ' && token < 256)
	{
		work = '\'';
		work += char(token);
		work += '\'';
	}
	else if (token >= TK_Identifier && token < TK_LastToken)
	{
		work = TokenNames[token - TK_Identifier];
		if (text != nullptr && token >= TK_Identifier && token <= TK_FloatConst)
		{
			char quote = token == TK_StringConst ? '"' : '\'';
			work += ' ';
			work += quote;
			work += text;
			work += quote;
		}
	}
	else
	{
		work.Format("Unknown(%d)", token);
	}
	return work;
}

void FScanner::ScriptError(const char *message, ...)
{
	FString composed;

	if (message == nullptr)
	{
		composed = "Bad syntax.";
	}
	else
	{
		va_list arglist;
		va_start(arglist, message);
		composed.VFormat(message, arglist);
		va_end(arglist);
	}

	I_Error("Script error, \"%s\" line %d:\n%s\n", SourceName.GetChars(), GetMessageLine(),
		composed.GetChars());
}

void FScanner::ScriptMessage(const char *message, ...)
{
	FString composed;

	if (message == nullptr)
	{
		composed = "Bad syntax.";
	}
	else
	{
		va_list arglist;
		va_start(arglist, message);
		composed.VFormat(message, arglist);
		va_end(arglist);
	}

	Printf(PRINT_HIGH, SCRIPT_COLOR_ERROR "Script error, \"%s\" line %d:\n" SCRIPT_COLOR_ERROR "%s\n",
		SourceName.GetChars(), GetMessageLine(), composed.GetChars());
}

void VOzirirPosition::Message(int severity, const char *message, ...) const
{
	if ((severity == MSG_DEBUG || severity == MSG_DEBUGLOG) && !developer)
	{
		return;
	}
	if (severity < MSG_WARNING || severity > MSG_MESSAGE)
	{
		return;
	}

	FString composed;
	if (message == nullptr)
	{
		composed = "Bad syntax.";
	}
	else
	{
		va_list arglist;
		va_start(arglist, message);
		composed.VFormat(message, arglist);
		va_end(arglist);
	}

	const char *type;
	const char *color;
	int level = PRINT_HIGH;

	switch (severity)
	{
	case MSG_WARNING:
		color = SCRIPT_COLOR_WARNING;
		type = "warning";
		break;

	case MSG_FATAL:
		I_Error("Script error, \"%s\" line %d:\n%s\n", FileName.GetChars(), ScriptLine,
			composed.GetChars());

	case MSG_ERROR:
		ErrorCounter++;
		color = SCRIPT_COLOR_ERROR;
		type = "error";
		break;

	case MSG_LOG:
	case MSG_DEBUGLOG:
		color = "";
		type = "message";
		level = PRINT_LOG;
		break;

	default:	// MSG_DEBUG, MSG_MESSAGE
		color = SCRIPT_COLOR_MESSAGE;
		type = "message";
		break;
	}

	Printf(level, "%sScript %s, \"%s\" line %d:\n%s%s\n", color, type, FileName.GetChars(),
		ScriptLine, color, composed.GetChars());
}
