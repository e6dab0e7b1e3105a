// The grammar of translator files. lemon turns it into an LALR(1) push parser, XlatParse, that the
// parse context feeds token by token. The actions only compute constants and hand the statement
// parts to the context (parse_xlat.cpp), which checks them and fills the tables.

%name XlatParse
%token_prefix XLAT_
%token_type { FParseToken }
%extra_argument { XlatParseContext *context }

%include {
#include <string.h>
#include "xlat.h"
#include "c_console.h"
}

// A syntax error drops the offending token; three accepted tokens later the next one is reported.
%syntax_error { context->PrintError("syntax error"); }
// A statement the end of input leaves unfinished is abandoned; nothing more is said.
%parse_failure { }
%stack_size 100
%stack_overflow { context->StackOverflow = true; }

%left OR.
%left XOR.
%left AND.
%left MINUS PLUS.
%left MULTIPLY DIVIDE MODULUS.
%left NEG.
// After "lineflag bit & value" a semicolon ends the statement instead of closing "bit & value".
%nonassoc SEMICOLON.

// Tokens the lexer knows that no statement accepts: a floating-point number, and the string and
// include of an include line, which the parse context handles itself.
%token FLOAT STRING INCLUDE.

main ::= translation_unit.

translation_unit ::= .
translation_unit ::= translation_unit external_declaration.

external_declaration ::= define_statement.
external_declaration ::= enum_statement.
external_declaration ::= linetype_declaration.
external_declaration ::= frap_declaration.
external_declaration ::= maxlinespecial_def.
external_declaration ::= sector_declaration.
external_declaration ::= sector_bitmask.
external_declaration ::= lineflag_declaration.

//==========================================================================
//
// Constant expressions, computed while parsing (32 bits, wrapping)
//
//==========================================================================

%type exp { int }

exp(A) ::= NUM(B). { A = B.IntVal; }
exp(A) ::= exp(B) PLUS exp(C). { A = int(unsigned(B) + unsigned(C)); }
exp(A) ::= exp(B) MINUS exp(C). { A = int(unsigned(B) - unsigned(C)); }
exp(A) ::= exp(B) MULTIPLY exp(C). { A = int(unsigned(B) * unsigned(C)); }
exp(A) ::= exp(B) DIVIDE exp(C). { A = context->Divide(B, C); }
exp(A) ::= exp(B) MODULUS exp(C). { A = context->Remainder(B, C); }
exp(A) ::= exp(B) OR exp(C). { A = B | C; }
exp(A) ::= exp(B) AND exp(C). { A = B & C; }
exp(A) ::= exp(B) XOR exp(C). { A = B ^ C; }
exp(A) ::= MINUS exp(B). [NEG] { A = int(0u - unsigned(B)); }
exp(A) ::= LPAREN exp(B) RPAREN. { A = B; }

//==========================================================================
//
// Symbols
//
//==========================================================================

define_statement ::= DEFINE SYM(A) LPAREN exp(B) RPAREN. { context->AddSym(A.Text, B); }

enum_statement ::= enum_open enum_list RBRACE.
enum_statement ::= enum_open RBRACE.

enum_open ::= ENUM LBRACE. { context->EnumCounter = 0; }

enum_list ::= single_enum.
enum_list ::= enum_list COMMA single_enum.

single_enum ::= SYM(A). { context->AddSym(A.Text, context->EnumCounter++); }
single_enum ::= SYM(A) EQUALS exp(B).
{
	context->AddSym(A.Text, B);
	context->EnumCounter = int(unsigned(B) + 1u);
}

//==========================================================================
//
// Line types: type = flags, special(arguments)
//
//==========================================================================

%type arg_exp { FXlatExp }

arg_exp(A) ::= NUM(B). { A = context->ExpConst(B.IntVal); }
arg_exp(A) ::= TAG. { A = context->ExpTag(); }
arg_exp(A) ::= arg_exp(B) PLUS arg_exp(C). { A = context->ExpBinary(XEXP_Add, B, C); }
arg_exp(A) ::= arg_exp(B) MINUS arg_exp(C). { A = context->ExpBinary(XEXP_Sub, B, C); }
arg_exp(A) ::= arg_exp(B) MULTIPLY arg_exp(C). { A = context->ExpBinary(XEXP_Mul, B, C); }
arg_exp(A) ::= arg_exp(B) DIVIDE arg_exp(C). { A = context->ExpBinary(XEXP_Div, B, C); }
arg_exp(A) ::= arg_exp(B) MODULUS arg_exp(C). { A = context->ExpBinary(XEXP_Mod, B, C); }
arg_exp(A) ::= arg_exp(B) OR arg_exp(C). { A = context->ExpBinary(XEXP_Or, B, C); }
arg_exp(A) ::= arg_exp(B) AND arg_exp(C). { A = context->ExpBinary(XEXP_And, B, C); }
arg_exp(A) ::= arg_exp(B) XOR arg_exp(C). { A = context->ExpBinary(XEXP_Xor, B, C); }
arg_exp(A) ::= MINUS arg_exp(B). [NEG] { A = context->ExpNeg(B); }
arg_exp(A) ::= LPAREN arg_exp(B) RPAREN. { A = B; }

linetype_declaration ::= linetype_head special_args RPAREN. { context->EndLineType(); }

linetype_head ::= exp(A) EQUALS exp(B) COMMA exp(C) LPAREN. { context->BeginLineType(A, B, C); }
linetype_head ::= exp EQUALS exp COMMA SYM(A) LPAREN. { context->BeginUndefinedLineType(A.Text); }

special_args ::= .
special_args ::= special_arg_list.

special_arg_list ::= special_arg.
special_arg_list ::= special_arg_list COMMA special_arg.

special_arg ::= arg_exp(A). { context->AddLineArg(A); }

maxlinespecial_def ::= MAXLINESPECIAL EQUALS exp(A) SEMICOLON. { context->SetMaxLineSpecial(A); }

//==========================================================================
//
// Generalized ranges: [special] (first, last) { target op value ... }
//
//==========================================================================

%type frap_target { int }
%type frap_op { int }

frap_declaration ::= frap_head LBRACE frap_lines RBRACE.

frap_head ::= LBRACKET exp(A) RBRACKET LPAREN exp(B) COMMA exp(C) RPAREN. { context->BeginFrap(A, B, C); }

frap_lines ::= .
frap_lines ::= frap_lines frap_line.

frap_line ::= frap_target(A) frap_op(B) exp(C). { context->AddFrapLine(A, B != 0, C, false); }
frap_line ::= frap_target(A) frap_op(B) exp(C) LBRACKET frap_list RBRACKET. { context->AddFrapLine(A, B != 0, C, true); }

frap_target(A) ::= FLAGS. { A = FRAPTARGET_Flags; }
frap_target(A) ::= ARG2. { A = 0; }
frap_target(A) ::= ARG3. { A = 1; }
frap_target(A) ::= ARG4. { A = 2; }
frap_target(A) ::= ARG5. { A = 3; }

frap_op(A) ::= EQUALS. { A = 0; }
frap_op(A) ::= OR_EQUAL. { A = 1; }

frap_list ::= frap_pair.
frap_list ::= frap_list COMMA frap_pair.

frap_pair ::= exp(A) COLON exp(B). { context->AddFrapPair(A, B); }

//==========================================================================
//
// Sector types and bit fields
//
//==========================================================================

sector_declaration ::= SECTOR exp(A) EQUALS exp(B) SEMICOLON. { context->SetSectorType(A, B, true); }
sector_declaration ::= SECTOR exp(A) EQUALS exp(B) NOBITMASK SEMICOLON. { context->SetSectorType(A, B, false); }
sector_declaration ::= SECTOR exp EQUALS SYM(A) SEMICOLON. { context->UnknownSectorConstant(A.Text); }

sector_bitmask ::= SECTOR BITMASK exp(A) SEMICOLON. { context->AddSectorMask(A, 0, 0); }
sector_bitmask ::= SECTOR BITMASK exp(A) LSHASSIGN exp(B) SEMICOLON. { context->AddSectorMask(A, 1, B); }
sector_bitmask ::= SECTOR BITMASK exp(A) RSHASSIGN exp(B) SEMICOLON. { context->AddSectorMask(A, -1, B); }
sector_bitmask ::= SECTOR BITMASK exp(A) CLEAR SEMICOLON. { context->AddSectorMask(A, 0, 1); }

//==========================================================================
//
// Line flags
//
//==========================================================================

lineflag_declaration ::= LINEFLAG exp(A) EQUALS exp(B) SEMICOLON. { context->SetLineFlag(A, B, false); }
lineflag_declaration ::= LINEFLAG exp(A) AND exp(B) SEMICOLON. { context->SetLineFlag(A, B, true); }
