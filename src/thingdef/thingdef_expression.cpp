// Values, constants, casts and operator nodes of definition expressions, and the nodes that refer
// to identifiers, variables, line specials, classes and state labels.
//
// Integer arithmetic is done on unsigned numbers, so overflow wraps the same way on every machine
// and every compiler setting. A division or remainder by zero is an error while loading when the
// divisor is constant; otherwise it stops the current game with a recoverable error when it
// happens, as every peer evaluating the same parameter does at the same tic.
#include <math.h>
#include <stdarg.h>
#include <string.h>

#include "thingdef_exp.h"
#include "actor.h"
#include "info.h"
#include "p_lnspec.h"
#include "s_sound.h"
#include "thingdef.h"
#include "basictypes.h"
#include "dobjtype.h"
#include "errorexits.h"
#include "name.h"
#include "printing.h"
#include "qstring.h"
#include "sc_man.h"
#include "tarray.h"

// Where the resolution protocol repeats itself: a node resolves once, and a failed operand fails
// the node, which then deletes itself (and with it its other operands).
#define CHECKRESOLVED() \
	if (isresolved) return this; \
	isresolved = true;
// The result is stored back before it is tested, because a node may return a replacement and
// delete itself while resolving. On failure the member is therefore null, and the destructor run
// by the delete does not free the operand a second time.
#define SAFE_RESOLVE(p, c) \
	if (((p) = (p)->Resolve(c)) == nullptr) \
	{ \
		delete this; \
		return nullptr; \
	}

// A double truncated toward zero. Values no int can hold, and NaNs, give the most negative int, as
// the processor's own conversion does, instead of the undefined conversion of the language.
static int TruncateToInt(double v)
{
	// The bounds lie one beyond the int range because the fraction is dropped afterwards:
	// 2147483647.9 still gives 2147483647 and -2147483648.9 gives -2147483648. A NaN fails both
	// comparisons and falls through to the last return.
	if (v > -2147483649.0 && v < 2147483648.0)
	{
		return int(v);
	}
	return INT32_MIN;
}

// Signed overflow is undefined in the language, so the sum is formed on unsigned numbers:
// 2147483647 + 1 gives -2147483648.
static inline int WrapAdd(int a, int b) { return int(unsigned(a) + unsigned(b)); }
static inline int WrapSub(int a, int b) { return int(unsigned(a) - unsigned(b)); }
static inline int WrapMul(int a, int b) { return int(unsigned(a) * unsigned(b)); }

// Quotient truncated toward zero and remainder with the dividend's sign. The most negative int
// divided by -1 wraps to itself, with remainder 0, instead of trapping. b is not 0.
static int IntDivide(int a, int b)
{
	// Negating through unsigned gives -7 for 7 and leaves the most negative int as it is, where a
	// / b would overflow.
	if (b == -1) return int(0u - unsigned(a));
	return a / b;
}

static int IntRemainder(int a, int b)
{
	// Every int is divisible by -1, so the answer is known without a % b, which overflows for the
	// most negative int.
	if (b == -1) return 0;
	return a % b;
}

//==========================================================================
//
// ExpVal
//
//==========================================================================

ExpVal ExpVal::MakeInt(int value)
{
	ExpVal v;
	v.Type = VK_Int;
	v.Int = value;
	return v;
}

ExpVal ExpVal::MakeFloat(double value)
{
	ExpVal v;
	v.Type = VK_Float;
	v.Float = value;
	return v;
}

// Names, sounds and colors are held as a number in Int, with kind telling them apart. GetInt gives
// 0 for such values, so code that needs the number has to use the getter of that kind or read Int
// directly.
ExpVal ExpVal::MakeIndexed(int kind, int index)
{
	ExpVal v;
	v.Type = kind;
	v.Int = index;
	return v;
}

// The constness is cast away to fit one untyped member for all pointer kinds. GetClass puts it
// back when it hands out a class.
ExpVal ExpVal::MakePointer(int kind, const void *ptr)
{
	ExpVal v;
	v.Type = kind;
	v.pointer = const_cast<void *>(ptr);
	return v;
}

// Floats are truncated toward zero, so 3.7 gives 3 and -3.7 gives -3. Kinds other than int and
// float give 0 and report nothing, so type checks belong in the Resolve methods.
int ExpVal::GetInt() const
{
	return Type == VK_Int ? Int : Type == VK_Float ? TruncateToInt(Float) : 0;
}

double ExpVal::GetFloat() const
{
	return Type == VK_Int ? double(Int) : Type == VK_Float ? Float : 0.0;
}

bool ExpVal::GetBool() const
{
	// A sound counts as true when its index is not 0, which is needed after ResolveAsBoolean has
	// relabelled a sound node as an integer. For floats, -0.0 is false and a NaN is true.
	return (Type == VK_Int || Type == VK_Sound) ? Int != 0 : Type == VK_Float ? Float != 0.0 : false;
}

FName ExpVal::GetName() const
{
	return Type == VK_Name ? FName(ENamedName(Int)) : FName(NAME_None);
}

const PClass *ExpVal::GetClass() const
{
	return Type == VK_Class ? static_cast<const PClass *>(pointer) : nullptr;
}

int ExpVal::GetSoundIndex() const
{
	return Type == VK_Sound ? Int : 0;
}

FSoundID ExpVal::GetSoundID() const
{
	return FSoundID(GetSoundIndex());
}

uint32_t ExpVal::GetColor() const
{
	return Type == VK_Color ? uint32_t(Int) : 0;
}

FState *ExpVal::GetState() const
{
	return Type == VK_State ? static_cast<FState *>(pointer) : nullptr;
}

//==========================================================================
//
// FCompileContext
//
//==========================================================================

PSymbol *FCompileContext::FindInClass(FName identifier)
{
	// Without a class nothing is found, and FxIdentifier::Resolve goes on to the global symbols.
	return cls != nullptr ? cls->Symbols.FindSymbol(identifier, true) : nullptr;
}

PSymbol *FCompileContext::FindGlobal(FName identifier)
{
	return GlobalSymbols.FindSymbol(identifier, true);
}

//==========================================================================
//
// FxExpression
//
//==========================================================================

FxExpression *FxExpression::Resolve(FCompileContext &)
{
	isresolved = true;
	return this;
}

// This changes the declared type of the resolved node, not the value it evaluates to: a sound
// constant is then typed as an integer but still yields a VK_Sound value. Like Resolve, it may
// return another node or null, so the caller must store the result in place of the old pointer.
FxExpression *FxExpression::ResolveAsBoolean(FCompileContext &ctx)
{
	FxExpression *x = Resolve(ctx);
	if (x != nullptr && (x->ValueType == VK_Sound || x->ValueType == VK_Name || x->ValueType == VK_Color))
	{
		x->ValueType = VK_Int;
	}
	return x;
}

// The fallback for nodes that have no evaluation of their own, such as an identifier that was not
// replaced by resolving it. It reports the error and returns a default value instead of stopping.
ExpVal FxExpression::EvalExpression(AActor *)
{
	ScriptPosition.Message(MSG_ERROR, "Unresolved expression found");
	return ExpVal();
}

// Operators fold when their operands answer true here. A node may do so just when it can be
// evaluated with a null actor, because FoldConstant passes one.
bool FxExpression::isConstant() const
{
	return false;
}

// Nodes that stand for storage override this and return an address from their next evaluation. For
// the others, asking for an address is an error in the definition.
void FxExpression::RequestAddress()
{
	ScriptPosition.Message(MSG_ERROR, "invalid dereference\n");
}

// The text is formatted before the node is deleted, since the arguments may point to names reached
// through the node. The node must be heap allocated and must not be touched after the call. The
// null result lets a Resolve method report, clean up and return in one statement.
FxExpression *ResolveFailed(FxExpression *node, const char *message, ...)
{
	FString text;
	va_list args;
	va_start(args, message);
	text.VFormat(message, args);
	va_end(args);
	// The finished text goes through "%s" so that a percent sign in a name is not read as a format
	// again.
	node->ScriptPosition.Message(MSG_ERROR, "%s", text.GetChars());
	delete node;
	return nullptr;
}

//==========================================================================
//
// Constants and casts
//
//==========================================================================

FxConstant::FxConstant(int val, const VOzirirPosition &pos)
	: FxExpression(pos)
{
	ValueType = VK_Int;
	value = ExpVal::MakeInt(val);
	// Constants are born resolved, so they can replace another node in the middle of its
	// resolution without a further step.
	isresolved = true;
}

FxConstant::FxConstant(double val, const VOzirirPosition &pos)
	: FxExpression(pos)
{
	ValueType = VK_Float;
	value = ExpVal::MakeFloat(val);
	isresolved = true;
}

FxConstant::FxConstant(const PClass *val, const VOzirirPosition &pos)
	: FxExpression(pos)
{
	// The class itself is assigned as the type, not just the kind VK_Class, so the expression type
	// carries the class along with the value.
	ValueType = val;
	value = ExpVal::MakePointer(VK_Class, val);
	isresolved = true;
}

FxConstant::FxConstant(FName val, const VOzirirPosition &pos)
	: FxExpression(pos)
{
	ValueType = VK_Name;
	value = ExpVal::MakeIndexed(VK_Name, val.GetIndex());
	isresolved = true;
}

FxConstant::FxConstant(FSoundID val, const VOzirirPosition &pos)
	: FxExpression(pos)
{
	ValueType = VK_Sound;
	value = ExpVal::MakeIndexed(VK_Sound, int(val));
	isresolved = true;
}

FxConstant::FxConstant(FState *state, const VOzirirPosition &pos)
	: FxExpression(pos)
{
	ValueType = VK_State;
	value = ExpVal::MakePointer(VK_State, state);
	isresolved = true;
}

FxConstant::FxConstant(const ExpVal &val, const VOzirirPosition &pos)
	: FxExpression(pos)
{
	ValueType = val.Type;
	// The kind copied above does not say which class it is, so for class values the type is
	// assigned again from the class pointer, as the constructor for classes does.
	if (val.Type == VK_Class)
	{
		ValueType = val.GetClass();
	}
	value = val;
	isresolved = true;
}

// The symbol must not be null. Its type is tested before the downcast, and of the constants,
// integers and floats are accepted. A null result means that the error has already been reported,
// so callers pass it on without a message of their own.
FxExpression *FxConstant::MakeConstant(PSymbol *sym, const VOzirirPosition &pos)
{
	if (sym->SymbolType != SYM_Const)
	{
		pos.Message(MSG_ERROR, "'%s' is not a constant\n", sym->SymbolName.GetChars());
		return nullptr;
	}
	PSymbolConst *csym = static_cast<PSymbolConst *>(sym);
	switch (csym->ValueType.Type)
	{
	case VK_Int:
		return new FxConstant(csym->Value, pos);
	case VK_Float:
		return new FxConstant(csym->Float, pos);
	default:
		pos.Message(MSG_ERROR, "Invalid constant '%s'\n", csym->SymbolName.GetChars());
		return nullptr;
	}
}

ExpVal FxConstant::EvalExpression(AActor *)
{
	return value;
}

bool FxConstant::isConstant() const
{
	return true;
}

// The cast takes ownership of x and reads the source position from it, so x must not be null. The
// type is set here because ResolveNumericCast compares the operand against it.
FxIntCast::FxIntCast(FxExpression *x)
	: FxExpression(x->ScriptPosition), basex(x)
{
	ValueType = VK_Int;
}

FxIntCast::~FxIntCast()
{
	delete basex;
}

// Replaces a node whose operands are all constant by the constant of its value.
static FxExpression *FoldConstant(FxExpression *node)
{
	// The constant is built first, as both its value and its position come from the node that is
	// deleted next. The null actor does no harm because constant operands do not look at it. For 2
	// + 3, the sum and both its operands are gone afterwards and a single 5 remains.
	FxExpression *x = new FxConstant(node->EvalExpression(nullptr), node->ScriptPosition);
	delete node;
	return x;
}

// What both numeric casts do: an operand of the cast's kind replaces the cast, an operand of the
// other numeric kind is converted (at once when it is constant), anything else is an error.
static FxExpression *ResolveNumericCast(FxExpression *cast, FxExpression *&basex, FCompileContext &ctx)
{
	// basex is a reference to the cast's own member, so what is assigned here is what the cast's
	// destructor later deletes. After a failure it is null, and the cast can be deleted as it
	// stands.
	if ((basex = basex->Resolve(ctx)) == nullptr)
	{
		delete cast;
		return nullptr;
	}
	if (basex->ValueType == cast->ValueType.Type)
	{
		FxExpression *x = basex;
		// The operand is detached before the cast is deleted. Otherwise the destructor would free
		// the node that is about to be returned.
		basex = nullptr;
		delete cast;
		return x;
	}
	if (basex->ValueType.isNumeric())
	{
		// A constant operand is converted now: an integer cast of 2.9 becomes the constant 2.
		// Otherwise the cast stays in the tree and converts at each evaluation.
		return basex->isConstant() ? FoldConstant(cast) : cast;
	}
	return ResolveFailed(cast, "Numeric type expected");
}

FxExpression *FxIntCast::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	return ResolveNumericCast(this, basex, ctx);
}

ExpVal FxIntCast::EvalExpression(AActor *self)
{
	return ExpVal::MakeInt(basex->EvalExpression(self).GetInt());
}

FxFloatCast::FxFloatCast(FxExpression *x)
	: FxExpression(x->ScriptPosition), basex(x)
{
	ValueType = VK_Float;
}

FxFloatCast::~FxFloatCast()
{
	delete basex;
}

FxExpression *FxFloatCast::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	return ResolveNumericCast(this, basex, ctx);
}

ExpVal FxFloatCast::EvalExpression(AActor *self)
{
	return ExpVal::MakeFloat(basex->EvalExpression(self).GetFloat());
}

// Wraps a resolved float operand in a resolved integer cast, for lax contexts.
static FxExpression *TruncateOperand(FxExpression *x, FCompileContext &ctx)
{
	// The operand is already resolved, so this mainly decides between a folded constant and a
	// remaining cast. The new cast owns x, so the caller must overwrite its pointer with the
	// result, and on null it must not delete x again.
	return (new FxIntCast(x))->Resolve(ctx);
}

//==========================================================================
//
// Unary operators
//
//==========================================================================

FxPlusSign::FxPlusSign(FxExpression *operand)
	: FxExpression(operand->ScriptPosition), Operand(operand)
{
}

FxPlusSign::~FxPlusSign()
{
	delete Operand;
}

FxExpression *FxPlusSign::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	SAFE_RESOLVE(Operand, ctx);

	// A plus sign does not change the value, so the node removes itself and its operand takes its
	// place. This is why it needs no evaluation. Clearing Operand keeps the destructor from
	// freeing the returned node.
	if (Operand->ValueType.isNumeric())
	{
		FxExpression *e = Operand;
		Operand = nullptr;
		delete this;
		return e;
	}
	return ResolveFailed(this, "Numeric type expected");
}

FxMinusSign::FxMinusSign(FxExpression *operand)
	: FxExpression(operand->ScriptPosition), Operand(operand)
{
}

FxMinusSign::~FxMinusSign()
{
	delete Operand;
}

FxExpression *FxMinusSign::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	SAFE_RESOLVE(Operand, ctx);

	if (!Operand->ValueType.isNumeric())
	{
		return ResolveFailed(this, "Numeric type expected");
	}
	if (Operand->isConstant())
	{
		// FoldConstant cannot be used here, because EvalExpression chooses between integer and
		// float by ValueType, which is not set until further down. The kind is taken from the
		// constant's value instead.
		ExpVal val = Operand->EvalExpression(nullptr);
		FxExpression *e = val.Type == VK_Float
			? new FxConstant(-val.Float, ScriptPosition)
			: new FxConstant(WrapSub(0, val.GetInt()), ScriptPosition);
		delete this;
		return e;
	}
	ValueType = Operand->ValueType;
	return this;
}

ExpVal FxMinusSign::EvalExpression(AActor *self)
{
	ExpVal val = Operand->EvalExpression(self);
	if (ValueType == VK_Int)
	{
		// Negation is done as a wrapping 0 - x, so the most negative int stays as it is. The float
		// case uses a real sign change, which turns 0.0 into -0.0.
		return ExpVal::MakeInt(WrapSub(0, val.GetInt()));
	}
	return ExpVal::MakeFloat(-val.GetFloat());
}

FxUnaryNotBitwise::FxUnaryNotBitwise(FxExpression *operand)
	: FxExpression(operand->ScriptPosition), Operand(operand)
{
}

FxUnaryNotBitwise::~FxUnaryNotBitwise()
{
	delete Operand;
}

FxExpression *FxUnaryNotBitwise::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	SAFE_RESOLVE(Operand, ctx);

	// The order of the tests matters: the cast is made just for a float in a lax context, and its
	// result is in Operand before the null test, so the deletion below is correct. With lax set,
	// ~2.7 becomes ~2, which is -3.
	if (Operand->ValueType == VK_Float && ctx.lax && (Operand = TruncateOperand(Operand, ctx)) == nullptr)
	{
		delete this;
		return nullptr;
	}
	if (Operand->ValueType != VK_Int)
	{
		return ResolveFailed(this, "Integer type expected");
	}
	ValueType = VK_Int;
	if (Operand->isConstant())
	{
		return FoldConstant(this);
	}
	return this;
}

ExpVal FxUnaryNotBitwise::EvalExpression(AActor *self)
{
	return ExpVal::MakeInt(~Operand->EvalExpression(self).GetInt());
}

FxUnaryNotBoolean::FxUnaryNotBoolean(FxExpression *operand)
	: FxExpression(operand->ScriptPosition), Operand(operand)
{
}

FxUnaryNotBoolean::~FxUnaryNotBoolean()
{
	delete Operand;
}

FxExpression *FxUnaryNotBoolean::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	// Resolved as a boolean so that a sound, name or color operand is typed as an integer and
	// passes the numeric test below.
	if ((Operand = Operand->ResolveAsBoolean(ctx)) == nullptr)
	{
		delete this;
		return nullptr;
	}
	if (!Operand->ValueType.isNumeric() && !Operand->ValueType.isPointer())
	{
		return ResolveFailed(this, "Numeric type expected");
	}
	ValueType = VK_Int;
	if (Operand->isConstant())
	{
		return FoldConstant(this);
	}
	return this;
}

ExpVal FxUnaryNotBoolean::EvalExpression(AActor *self)
{
	return ExpVal::MakeInt(!Operand->EvalExpression(self).GetBool());
}

//==========================================================================
//
// Binary operators
//
//==========================================================================

FxBinary::FxBinary(int op, FxExpression *l, FxExpression *r)
	: FxExpression(l->ScriptPosition), Operator(op), left(l), right(r)
{
}

FxBinary::~FxBinary()
{
	delete left;
	delete right;
}

// Resolves both operands and sets ValueType to their common type. On failure the node has already
// deleted itself, so after false the caller must return null at once without using a member. If
// the left operand fails, the right one is not resolved, but the destructor still frees it.
bool FxBinary::ResolveLR(FCompileContext &ctx)
{
	if ((left = left->Resolve(ctx)) == nullptr || (right = right->Resolve(ctx)) == nullptr)
	{
		delete this;
		return false;
	}
	// Two integers stay integer, and any other numeric pair becomes float, so 1 + 2.5 is computed
	// as 3.5. Two objects or two classes keep their kind for the equality operators.
	if (left->ValueType == VK_Int && right->ValueType == VK_Int)
	{
		ValueType = VK_Int;
	}
	else if (left->ValueType.isNumeric() && right->ValueType.isNumeric())
	{
		ValueType = VK_Float;
	}
	else if (left->ValueType == VK_Object && right->ValueType == VK_Object)
	{
		ValueType = VK_Object;
	}
	else if (left->ValueType == VK_Class && right->ValueType == VK_Class)
	{
		ValueType = VK_Class;
	}
	else
	{
		// An unknown type is not an error yet. Each operator decides what it accepts, and
		// FxCompareEq still allows some of these pairs.
		ValueType = VK_Unknown;
	}
	return true;
}

FxAddSub::FxAddSub(int op, FxExpression *l, FxExpression *r)
	: FxBinary(op, l, r)
{
}

FxExpression *FxAddSub::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	if (!ResolveLR(ctx)) return nullptr;

	if (!ValueType.isNumeric())
	{
		return ResolveFailed(this, "Numeric type expected");
	}
	if (left->isConstant() && right->isConstant())
	{
		return FoldConstant(this);
	}
	return this;
}

ExpVal FxAddSub::EvalExpression(AActor *self)
{
	// The operands are evaluated in separate statements to fix the order, left before right.
	// Operands can be calls that act on the game, and within a single expression the language
	// leaves the order open.
	ExpVal v1 = left->EvalExpression(self);
	ExpVal v2 = right->EvalExpression(self);

	// The node's type decides, not the kinds of the two values. In a mixed sum the integer operand
	// is widened by GetFloat.
	if (ValueType == VK_Float)
	{
		double a = v1.GetFloat(), b = v2.GetFloat();
		return ExpVal::MakeFloat(Operator == '+' ? a + b : a - b);
	}
	int a = v1.GetInt(), b = v2.GetInt();
	return ExpVal::MakeInt(Operator == '+' ? WrapAdd(a, b) : WrapSub(a, b));
}

FxMulDiv::FxMulDiv(int op, FxExpression *l, FxExpression *r)
	: FxBinary(op, l, r)
{
}

FxExpression *FxMulDiv::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	if (!ResolveLR(ctx)) return nullptr;

	if (!ValueType.isNumeric())
	{
		return ResolveFailed(this, "Numeric type expected");
	}
	if (left->isConstant() && right->isConstant())
	{
		if (Operator != '*')
		{
			// The divisor is tested before folding, since folding runs EvalExpression, which would
			// raise the runtime error for it. Here 5 / 0 is reported at its place in the
			// definition instead. The comparison follows the type of the operation, so 5 / 0.0 is
			// caught as well.
			ExpVal divisor = right->EvalExpression(nullptr);
			if (ValueType == VK_Float ? divisor.GetFloat() == 0.0 : divisor.GetInt() == 0)
			{
				return ResolveFailed(this, "Division by 0");
			}
		}
		return FoldConstant(this);
	}
	return this;
}

ExpVal FxMulDiv::EvalExpression(AActor *self)
{
	ExpVal v1 = left->EvalExpression(self);
	ExpVal v2 = right->EvalExpression(self);

	if (ValueType == VK_Float)
	{
		double a = v1.GetFloat(), b = v2.GetFloat();
		if (Operator == '*')
		{
			return ExpVal::MakeFloat(a * b);
		}
		// -0.0 compares equal too; a NaN divisor is no error and gives a NaN.
		if (b == 0.0)
		{
			I_Error("Division by 0");
		}
		// fmod gives the remainder the sign of the dividend, matching the integer case: -7.5 % 2.0
		// is -1.5.
		return ExpVal::MakeFloat(Operator == '/' ? a / b : fmod(a, b));
	}
	int a = v1.GetInt(), b = v2.GetInt();
	// IntDivide and IntRemainder require a divisor other than 0, so this test has to come before
	// them and relies on I_Error not returning.
	if (Operator != '*' && b == 0)
	{
		I_Error("Division by 0");
	}
	switch (Operator)
	{
	case '*':	return ExpVal::MakeInt(WrapMul(a, b));
	// Division truncates toward zero, so -7 / 2 is -3 and the remainder below is -1; quotient *
	// divisor + remainder gives back -7.
	case '/':	return ExpVal::MakeInt(IntDivide(a, b));
	default:	return ExpVal::MakeInt(IntRemainder(a, b));
	}
}

FxCompareRel::FxCompareRel(int op, FxExpression *l, FxExpression *r)
	: FxBinary(op, l, r)
{
}

FxExpression *FxCompareRel::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	if (!ResolveLR(ctx)) return nullptr;

	if (!ValueType.isNumeric())
	{
		return ResolveFailed(this, "Numeric type expected");
	}
	bool fold = left->isConstant() && right->isConstant();
	// ResolveLR left the operands' common type here, but the result of a comparison is an integer,
	// 0 or 1. Because the common type is lost at this point, EvalExpression looks at the operands'
	// types again.
	ValueType = VK_Int;
	return fold ? FoldConstant(this) : this;
}

ExpVal FxCompareRel::EvalExpression(AActor *self)
{
	ExpVal v1 = left->EvalExpression(self);
	ExpVal v2 = right->EvalExpression(self);
	bool result;

	// One float operand is enough to compare as floats. Truncating instead would make 1 < 1.5
	// false, as it would compare 1 with 1.
	if (left->ValueType == VK_Float || right->ValueType == VK_Float)
	{
		double a = v1.GetFloat(), b = v2.GetFloat();
		// The last branch stands for >= and is taken by any operator not named before it, so a new
		// relational operator needs its own test here. With a NaN on either side all four
		// comparisons are false.
		result = Operator == '<' ? a < b : Operator == '>' ? a > b : Operator == TK_Leq ? a <= b : a >= b;
	}
	else
	{
		int a = v1.GetInt(), b = v2.GetInt();
		result = Operator == '<' ? a < b : Operator == '>' ? a > b : Operator == TK_Leq ? a <= b : a >= b;
	}
	return ExpVal::MakeInt(result);
}

FxCompareEq::FxCompareEq(int op, FxExpression *l, FxExpression *r)
	: FxBinary(op, l, r)
{
}

FxExpression *FxCompareEq::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	if (!ResolveLR(ctx)) return nullptr;

	// ResolveLR has no common type for sounds, names and colors, so pairs of them arrive as
	// unknown. They are accepted when both sides are of the same kind and are then compared by
	// their numbers. A name against a sound is refused, since equal numbers would mean nothing
	// there.
	if (!ValueType.isNumeric() && !ValueType.isPointer())
	{
		int kind = left->ValueType.Type;
		if (ValueType == VK_Unknown && kind == right->ValueType.Type &&
			(kind == VK_Sound || kind == VK_Name || kind == VK_Color))
		{
			left->ValueType = VK_Int;
			right->ValueType = VK_Int;
		}
		else
		{
			return ResolveFailed(this, "Numeric type expected");
		}
	}
	bool fold = left->isConstant() && right->isConstant();
	ValueType = VK_Int;
	return fold ? FoldConstant(this) : this;
}

ExpVal FxCompareEq::EvalExpression(AActor *self)
{
	ExpVal v1 = left->EvalExpression(self);
	ExpVal v2 = right->EvalExpression(self);
	bool equal;

	// The operands' types are used because ValueType is already the integer type of the result. An
	// integer against a float is compared as floats, so 1 == 1.0 holds.
	if (left->ValueType == VK_Float || right->ValueType == VK_Float)
	{
		equal = v1.GetFloat() == v2.GetFloat();
	}
	else if (v1.Type == VK_Object || v1.Type == VK_Class || v1.Type == VK_Pointer || v1.Type == VK_State)
	{
		// Pointer kinds are equal when they are the same address, so two null pointers compare
		// equal.
		equal = v1.pointer == v2.pointer;
	}
	else
	{
		// Int is read directly because these values may be names, sounds or colors, for which
		// GetInt returns 0 and would make every pair look equal.
		equal = v1.Int == v2.Int;
	}
	return ExpVal::MakeInt(Operator == TK_Eq ? equal : !equal);
}

FxBinaryInt::FxBinaryInt(int op, FxExpression *l, FxExpression *r)
	: FxBinary(op, l, r)
{
	ValueType = VK_Int;
}

FxExpression *FxBinaryInt::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	if (!ResolveLR(ctx)) return nullptr;

	// In a lax context float operands are truncated one by one, and an operand that is already an
	// integer is left alone: 5.9 & 3 becomes 5 & 3, which is 1. Elsewhere a float operand is
	// refused below.
	if (ctx.lax && ValueType == VK_Float)
	{
		if (left->ValueType != VK_Int && (left = TruncateOperand(left, ctx)) == nullptr)
		{
			delete this;
			return nullptr;
		}
		if (right->ValueType != VK_Int && (right = TruncateOperand(right, ctx)) == nullptr)
		{
			delete this;
			return nullptr;
		}
		// The type has to be corrected by hand, as ResolveLR derived float from the operands
		// before they were wrapped.
		ValueType = VK_Int;
	}
	if (ValueType != VK_Int)
	{
		return ResolveFailed(this, "Integer type expected");
	}
	if (left->isConstant() && right->isConstant())
	{
		return FoldConstant(this);
	}
	return this;
}

ExpVal FxBinaryInt::EvalExpression(AActor *self)
{
	int a = left->EvalExpression(self).GetInt();
	int b = right->EvalExpression(self).GetInt();
	// The language leaves shifts by 32 or more, or by a negative count, undefined. Keeping the low
	// five bits gives a count from 0 to 31: 33 shifts by 1 and -1 shifts by 31.
	unsigned count = unsigned(b) & 31;

	switch (Operator)
	{
	case TK_LShift:		return ExpVal::MakeInt(int(unsigned(a) << count));
	// A right shift that keeps the sign, built from unsigned shifts so that it does not depend on
	// how the compiler shifts negative numbers. For -8 >> 1 the complement is 7, shifted it is 3,
	// and the complement of that is -4.
	case TK_RShift:		return ExpVal::MakeInt(a < 0 ? ~int(~unsigned(a) >> count) : int(unsigned(a) >> count));
	// Zeros are shifted in at the top whatever the sign, so -1 shifted by 28 gives 15.
	case TK_URShift:	return ExpVal::MakeInt(int(unsigned(a) >> count));
	case '&':			return ExpVal::MakeInt(a & b);
	case '|':			return ExpVal::MakeInt(a | b);
	default:			return ExpVal::MakeInt(a ^ b);
	}
}

//==========================================================================
//
// Logical operators and the conditional
//
//==========================================================================

FxBinaryLogical::FxBinaryLogical(int op, FxExpression *l, FxExpression *r)
	: FxExpression(l->ScriptPosition), Operator(op), left(l), right(r)
{
	ValueType = VK_Int;
}

FxBinaryLogical::~FxBinaryLogical()
{
	delete left;
	delete right;
}

FxExpression *FxBinaryLogical::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	// The right operand is resolved even when a constant left operand would settle the result, so
	// mistakes in it are still reported.
	if ((left = left->ResolveAsBoolean(ctx)) == nullptr || (right = right->ResolveAsBoolean(ctx)) == nullptr)
	{
		delete this;
		return nullptr;
	}

	// -1 unknown, else the operand's constant truth value.
	int b_left = left->isConstant() ? left->EvalExpression(nullptr).GetBool() : -1;
	// GetBool yields 0 or 1, so -1 cannot be mistaken for a truth value in the tests below.
	int b_right = right->isConstant() ? right->EvalExpression(nullptr).GetBool() : -1;
	FxExpression *x = this;

	if (Operator == TK_AndAnd)
	{
		// One constant false settles the result, and two constant trues give 1. With one constant
		// true the other operand decides, so that node takes the place of this one, and its member
		// is cleared to keep it out of the destructor.
		if (b_left == 0 || b_right == 0) x = new FxConstant(0, ScriptPosition);
		else if (b_left == 1 && b_right == 1) x = new FxConstant(1, ScriptPosition);
		else if (b_left == 1) { x = right; right = nullptr; }
		else if (b_right == 1) { x = left; left = nullptr; }
	}
	else
	{
		// The mirror image of the case above: one constant true settles the result, and a constant
		// false leaves the decision to the other operand.
		if (b_left == 1 || b_right == 1) x = new FxConstant(1, ScriptPosition);
		else if (b_left == 0 && b_right == 0) x = new FxConstant(0, ScriptPosition);
		else if (b_left == 0) { x = right; right = nullptr; }
		else if (b_right == 0) { x = left; left = nullptr; }
	}
	if (x != this)
	{
		// x is either a new constant or an operand already detached, so it outlives this node. The
		// constants took their position from here, which is why the deletion comes last.
		delete this;
	}
	return x;
}

// The right operand is evaluated just when the left one has not settled the result. A line special
// on the right of && is not run when the left side is false, so the two evaluations must not be
// merged or reordered.
ExpVal FxBinaryLogical::EvalExpression(AActor *self)
{
	bool b_left = left->EvalExpression(self).GetBool();
	if (Operator == TK_AndAnd)
	{
		return ExpVal::MakeInt(b_left && right->EvalExpression(self).GetBool());
	}
	return ExpVal::MakeInt(b_left || right->EvalExpression(self).GetBool());
}

FxConditional::FxConditional(FxExpression *c, FxExpression *t, FxExpression *f)
	: FxExpression(c->ScriptPosition), condition(c), truex(t), falsex(f)
{
}

FxConditional::~FxConditional()
{
	delete condition;
	delete truex;
	delete falsex;
}

// Both branches are resolved whatever the condition is, so an error in a branch that would not be
// taken still fails the whole expression.
FxExpression *FxConditional::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	if ((condition = condition->ResolveAsBoolean(ctx)) == nullptr)
	{
		delete this;
		return nullptr;
	}
	SAFE_RESOLVE(truex, ctx);
	SAFE_RESOLVE(falsex, ctx);

	if (truex->ValueType == VK_Int && falsex->ValueType == VK_Int)
	{
		ValueType = VK_Int;
	}
	else if (truex->ValueType.isNumeric() && falsex->ValueType.isNumeric())
	{
		// With one integer and one float branch the type is float, but EvalExpression passes on
		// the value of the branch as it is. For c ? 1 : 2.5 that can be an integer value, which
		// users of the result convert with GetFloat.
		ValueType = VK_Float;
	}
	else
	{
		ValueType = VK_Unknown;
	}

	if (condition->isConstant())
	{
		// A constant condition selects its branch now. The branch is detached and returned with
		// its own type, and the condition and the other branch are deleted with this node.
		FxExpression *e;
		if (condition->EvalExpression(nullptr).GetBool())
		{
			e = truex;
			truex = nullptr;
		}
		else
		{
			e = falsex;
			falsex = nullptr;
		}
		delete this;
		return e;
	}
	return this;
}

ExpVal FxConditional::EvalExpression(AActor *self)
{
	// Just the chosen branch is evaluated, so a call in the other one has no effect.
	FxExpression *e = condition->EvalExpression(self).GetBool() ? truex : falsex;
	return e->EvalExpression(self);
}

//==========================================================================
//
// Identifiers and variables
//
//==========================================================================

FxIdentifier::FxIdentifier(FName name, const VOzirirPosition &pos)
	: FxExpression(pos), Identifier(name)
{
}

// A class constant, a member variable, a global constant or variable, or a line special's number,
// in this order. An unknown name is counted as an error but reads as 0, so the rest of the
// definitions can still be checked in the same pass.
FxExpression *FxIdentifier::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	FxExpression *newex = nullptr;
	PSymbol *sym;
	int num;
	const char *name = Identifier.GetChars();

	// The class is asked first, so a member hides a global symbol or line special of the same
	// name. Finding a symbol of an unusable type ends the search with an error and does not fall
	// back to the later places.
	if ((sym = ctx.FindInClass(Identifier)) != nullptr)
	{
		if (sym->SymbolType == SYM_Const)
		{
			ScriptPosition.Message(MSG_DEBUGLOG, "Resolving name '%s' as class constant\n", name);
			newex = FxConstant::MakeConstant(sym, ScriptPosition);
		}
		else if (sym->SymbolType == SYM_Variable)
		{
			PSymbolVariable *vsym = static_cast<PSymbolVariable *>(sym);
			ScriptPosition.Message(MSG_DEBUGLOG, "Resolving name '%s' as member variable, index %d\n",
				name, int(vsym->offset));
			// A bare member name means that member of the current actor, so an explicit self node
			// is put in front of it. The new FxClassMember owns that node but not the symbol.
			FxExpression *self = (new FxSelf(ScriptPosition))->Resolve(ctx);
			newex = self != nullptr ? new FxClassMember(self, vsym, ScriptPosition) : nullptr;
		}
		else
		{
			ScriptPosition.Message(MSG_ERROR, "Invalid member identifier '%s'\n", name);
		}
	}
	else if ((sym = ctx.FindGlobal(Identifier)) != nullptr)
	{
		if (sym->SymbolType == SYM_Const)
		{
			ScriptPosition.Message(MSG_DEBUGLOG, "Resolving name '%s' as global constant\n", name);
			newex = FxConstant::MakeConstant(sym, ScriptPosition);
		}
		else if (sym->SymbolType == SYM_Variable)
		{
			PSymbolVariable *vsym = static_cast<PSymbolVariable *>(sym);
			ScriptPosition.Message(MSG_DEBUGLOG, "Resolving name '%s' as global variable, address %d\n",
				name, int(vsym->offset));
			newex = new FxGlobalVariable(vsym, ScriptPosition);
		}
		else
		{
			ScriptPosition.Message(MSG_ERROR, "Invalid global identifier '%s'\n", name);
		}
	}
	else if ((num = P_FindLineSpecial(name)) != 0)
	{
		ScriptPosition.Message(MSG_DEBUGLOG, "Resolving name '%s' as line special %d\n", name, num);
		newex = new FxConstant(num, ScriptPosition);
	}
	else
	{
		ScriptPosition.Message(MSG_ERROR, "Unknown identifier '%s'", name);
		newex = new FxConstant(0, ScriptPosition);
	}
	// The replacement has copied what it needs, so this node can go before the replacement is
	// resolved. newex is null when one of the branches above has already reported an error.
	delete this;
	return newex != nullptr ? newex->Resolve(ctx) : nullptr;
}

FxSelf::FxSelf(const VOzirirPosition &pos)
	: FxExpression(pos)
{
}

FxExpression *FxSelf::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	if (ctx.cls == nullptr)
	{
		return ResolveFailed(this, "self used outside of a member function");
	}
	ValueType = VK_Object;
	// The class being defined is recorded as the object's class. The actor met at evaluation may
	// be of another class, which is why FxClassMember checks user variables again at that time.
	ValueType.ClassRestriction = ctx.cls;
	return this;
}

ExpVal FxSelf::EvalExpression(AActor *self)
{
	// The actor may be null here. The nodes that use the pointer have to test it, as FxClassMember
	// does.
	return ExpVal::MakePointer(VK_Object, self);
}

// Reads one variable of the given storage type. The bytes are copied out, so a variable needs no
// particular alignment.
static ExpVal GetVariableValue(const BYTE *address, const FExpressionType &type)
{
	int32_t i32;
	uint32_t u32;
	double d;
	void *p;

	// This switch interprets the declared storage type, while VariableReadType names the type the
	// value is seen as. The two must agree: a kind read as a float there has to produce a float
	// here. Arrays have no case, since they are read through their address by FxArrayElement.
	switch (type.Type)
	{
	case VK_Int:
		memcpy(&i32, address, 4);
		return ExpVal::MakeInt(i32);
	case VK_Float:
		memcpy(&d, address, sizeof(d));
		return ExpVal::MakeFloat(d);
	case VK_Object:
	case VK_Class:
		memcpy(&p, address, sizeof(p));
		return ExpVal::MakePointer(type.Type, p);
	case VK_Sound:
	case VK_Name:
	case VK_Color:
		memcpy(&i32, address, 4);
		return ExpVal::MakeIndexed(type.Type, i32);
	case VK_Fixed:
		memcpy(&i32, address, 4);
		// Fixed point numbers have 16 fraction bits, so a stored 98304 reads as 1.5.
		return ExpVal::MakeFloat(i32 / 65536.0);
	case VK_Angle:
		memcpy(&u32, address, 4);
		// The full 32-bit range is one circle and the result is in degrees: 1073741824 is a
		// quarter turn and reads as 90. The value is read unsigned, so three quarters of a turn
		// gives 270 and not -90.
		return ExpVal::MakeFloat(u32 * 90.0 / 1073741824.0);
	case VK_Bool:
		// Just the lowest bit of the first byte counts, so the result is 0 or 1 whatever else the
		// byte holds.
		return ExpVal::MakeInt(*address & 1);
	default:
		return ExpVal::MakeIndexed(VK_Unknown, 0);
	}
}

// The kind a variable reads as: integers for int and bool storage, floats for float, fixed and
// angle storage, and arrays and pointers as they are declared. False for the other kinds.
static bool VariableReadType(const FExpressionType &vartype, FExpressionType &readtype)
{
	switch (vartype.Type)
	{
	case VK_Int:
	case VK_Bool:
		readtype = VK_Int;
		return true;
	case VK_Float:
	case VK_Fixed:
	case VK_Angle:
		readtype = VK_Float;
		return true;
	case VK_Object:
	case VK_Class:
	case VK_Array:
		// The whole declared type is copied, not just its kind. FxArrayElement needs the element
		// type and the size of an array from it.
		readtype = vartype;
		return true;
	default:
		return false;
	}
}

// The object is the actor evaluated for (self is the only object expressions make). User
// variables (ints and int arrays) lie past the native record, and a state of one class may run for
// an actor of another one (a weapon's states run for the player's body), whose record may
// end before them. The native variables belong to every actor.
static bool UserVariableInRecord(const AActor *object, const PSymbolVariable *var)
{
	if (!var->bUserVar)
	{
		return true;
	}
	size_t count = var->ValueType == VK_Array ? var->ValueType.size : 1;
	// The end of the variable must not pass the end of the actor's record. An array of 10 ints at
	// offset 400 needs a record of at least 440 bytes; a single int there needs 404.
	return var->offset + count * sizeof(int) <= object->GetClass()->Size;
}

FxClassMember::FxClassMember(FxExpression *x, PSymbolVariable *mem, const VOzirirPosition &pos)
	: FxExpression(pos), classx(x), membervar(mem), AddressRequested(false)
{
}

FxClassMember::~FxClassMember()
{
	delete classx;
}

FxExpression *FxClassMember::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	SAFE_RESOLVE(classx, ctx);

	if (!classx->ValueType.isPointer())
	{
		return ResolveFailed(this, "Member variable requires a class or object");
	}
	// This also fills in ValueType, the type the rest of the expression sees. The declared storage
	// type stays in the symbol and is used again when the value is read.
	if (!VariableReadType(membervar->ValueType, ValueType))
	{
		return ResolveFailed(this, "Invalid type for member variable %s", membervar->SymbolName.GetChars());
	}
	return this;
}

void FxClassMember::RequestAddress()
{
	// Set by FxArrayElement once its checks have passed. From then on evaluation gives the address
	// of the member instead of its value.
	AddressRequested = true;
}

ExpVal FxClassMember::EvalExpression(AActor *self)
{
	BYTE *object = classx->EvalExpression(self).GetPointer<BYTE>();
	// The null test has to come first, since the record check reads the object's class. The
	// address below is formed on the assumption that I_Error does not return.
	if (object == nullptr || !UserVariableInRecord(static_cast<const AActor *>(static_cast<const void *>(object)), membervar))
	{
		I_Error("Accessing member variable without valid object");
	}
	BYTE *address = object + membervar->offset;
	if (AddressRequested)
	{
		return ExpVal::MakePointer(VK_Pointer, address);
	}
	return GetVariableValue(address, membervar->ValueType);
}

FxGlobalVariable::FxGlobalVariable(PSymbolVariable *v, const VOzirirPosition &pos)
	: FxExpression(pos), var(v), AddressRequested(false)
{
}

FxExpression *FxGlobalVariable::Resolve(FCompileContext &)
{
	CHECKRESOLVED();
	// Arrays are refused here explicitly because VariableReadType would accept them.
	if (var->ValueType == VK_Array || !VariableReadType(var->ValueType, ValueType))
	{
		return ResolveFailed(this, "Invalid type for global variable");
	}
	return this;
}

void FxGlobalVariable::RequestAddress()
{
	AddressRequested = true;
}

ExpVal FxGlobalVariable::EvalExpression(AActor *)
{
	// For a global variable the symbol's offset holds the complete address, not a distance from an
	// object, so no actor is involved.
	BYTE *address = reinterpret_cast<BYTE *>(var->offset);
	if (AddressRequested)
	{
		return ExpVal::MakePointer(VK_Pointer, address);
	}
	return GetVariableValue(address, var->ValueType);
}

FxArrayElement::FxArrayElement(FxExpression *base, FxExpression *_index)
	: FxExpression(base->ScriptPosition), Array(base), index(_index)
{
}

FxArrayElement::~FxArrayElement()
{
	delete Array;
	delete index;
}

FxExpression *FxArrayElement::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	SAFE_RESOLVE(Array, ctx);
	SAFE_RESOLVE(index, ctx);

	// In a lax context a float index is truncated, so an index of 1.9 reads element 1. As with the
	// other operators, the result is stored before it is tested.
	if (index->ValueType == VK_Float && ctx.lax && (index = TruncateOperand(index, ctx)) == nullptr)
	{
		delete this;
		return nullptr;
	}
	const char *error = nullptr;
	if (index->ValueType != VK_Int)
	{
		error = "Array index must be integer";
	}
	else if (Array->ValueType != VK_Array)
	{
		error = "'[]' can only be used with arrays.";
	}
	else if ((ValueType = Array->ValueType.GetBaseType()) != VK_Int)
	{
		error = "Only integer arrays are supported.";
	}
	if (error != nullptr)
	{
		return ResolveFailed(this, "%s", error);
	}
	// Without this request the array node would try to read its contents as a single value. It is
	// made after the type checks because a node that has no storage reports an error when asked.
	Array->RequestAddress();
	return this;
}

ExpVal FxArrayElement::EvalExpression(AActor *self)
{
	const BYTE *elements = Array->EvalExpression(self).GetPointer<BYTE>();
	int i = index->EvalExpression(self).GetInt();

	// The size comes from the declared type, and valid indexes run from 0 to size - 1. The test on
	// negative numbers must precede the conversion to size_t below, which would turn them into
	// huge offsets.
	if (elements == nullptr || i < 0 || i >= Array->ValueType.size)
	{
		I_Error("Array index out of bounds");
	}
	int32_t value;
	// Elements are 4 bytes apart, so index 3 starts at byte 12. Copying the bytes avoids any
	// demand on alignment.
	memcpy(&value, elements + size_t(i) * 4, 4);
	return ExpVal::MakeInt(value);
}

//==========================================================================
//
// Calls
//
//==========================================================================

FxFunctionCall::FxFunctionCall(FName methodname, FArgumentList *args, const VOzirirPosition &pos)
	: FxExpression(pos), MethodName(methodname), ArgList(args)
{
}

FxFunctionCall::~FxFunctionCall()
{
	delete ArgList;
}

// A line special that definitions may call, run for the actor, or else a registered function.
FxExpression *FxFunctionCall::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	// min starts below 0, and the test further down takes that to mean that the name is not a
	// special that definitions can call, even if it has a number.
	int min = -1, max = -1, special;

	if (MethodName == NAME_ACS_NamedExecuteWithResult || MethodName == NAME_CallACS)
	{
		// The script is called by name: the special's number is negated to say so.
		special = -84;
		// The first parameter is the script's name, which leaves up to four for the script. The
		// limit of five matches the argument array in FxActionSpecialCall::EvalExpression.
		min = 1;
		max = 5;
	}
	else
	{
		special = P_FindLineSpecial(MethodName.GetChars(), &min, &max);
	}

	FxExpression *x;
	if (special != 0 && min >= 0)
	{
		// A call without parentheses contents may have no list at all, which counts as 0
		// parameters.
		int paramcount = ArgList != nullptr ? int(ArgList->Size()) : 0;
		if (paramcount < min)
		{
			return ResolveFailed(this, "Not enough parameters for '%s' (expected %d, got %d)",
				MethodName.GetChars(), min, paramcount);
		}
		if (paramcount > max)
		{
			return ResolveFailed(this, "too many parameters for '%s' (expected %d, got %d)",
				MethodName.GetChars(), max, paramcount);
		}
		x = new FxActionSpecialCall(special, ArgList, ScriptPosition);
	}
	else
	{
		x = FxGlobalFunctionCall::StaticCreate(MethodName, ArgList, ScriptPosition);
	}
	// The list has been handed to the new node, so it is detached before the destructor runs. On
	// the error returns above it is still owned here and is deleted with this node.
	ArgList = nullptr;
	delete this;
	return x != nullptr ? x->Resolve(ctx) : nullptr;
}

FxActionSpecialCall::FxActionSpecialCall(int special, FArgumentList *args, const VOzirirPosition &pos)
	: FxExpression(pos), Special(special), ArgList(args)
{
}

FxActionSpecialCall::~FxActionSpecialCall()
{
	delete ArgList;
}

// Checks every argument instead of stopping at the first bad one, so all the mistakes in a call
// are reported in one pass. The node is deleted after the loop, since the list is in use until
// then.
FxExpression *FxActionSpecialCall::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	bool failed = false;

	if (ArgList != nullptr)
	{
		for (unsigned i = 0; i < ArgList->Size(); i++)
		{
			// A reference to the slot in the list, so that a replacement node, or null after a
			// failure, ends up in the list and is what the list later deletes.
			FxExpression *&arg = (*ArgList)[i];
			if ((arg = arg->Resolve(ctx)) == nullptr)
			{
				failed = true;
				continue;
			}
			// A negative special marks a script called by name, whose first argument must be a
			// name and is not converted to an integer.
			if (Special < 0 && i == 0)
			{
				if (arg->ValueType != VK_Name)
				{
					ScriptPosition.Message(MSG_ERROR, "Name expected for parameter %d", i);
					failed = true;
				}
			}
			else if (arg->ValueType != VK_Int)
			{
				if (ctx.lax && arg->ValueType == VK_Float)
				{
					if ((arg = TruncateOperand(arg, ctx)) == nullptr) failed = true;
				}
				else
				{
					ScriptPosition.Message(MSG_ERROR, "Integer expected for parameter %d", i);
					failed = true;
				}
			}
		}
	}
	if (failed)
	{
		delete this;
		return nullptr;
	}
	ValueType = VK_Int;
	return this;
}

ExpVal FxActionSpecialCall::EvalExpression(AActor *self)
{
	// Arguments that were not given are passed as 0.
	int v[5] = { 0, 0, 0, 0, 0 };
	int special = Special;

	if (ArgList != nullptr)
	{
		for (unsigned i = 0; i < ArgList->Size() && i < 5; i++)
		{
			ExpVal val = (*ArgList)[i]->EvalExpression(self);
			// A script called by name passes its name as the negated name index.
			v[i] = (special < 0 && i == 0) ? -val.GetName().GetIndex() : val.GetInt();
		}
	}
	// The sign has done its work once the arguments are read, and the special is run under its
	// real number: -84 becomes 84.
	if (special < 0)
	{
		special = -special;
	}
	return ExpVal::MakeInt(P_ExecuteSpecial(special, nullptr, self, false, v[0], v[1], v[2], v[3], v[4]));
}

//==========================================================================
//
// Class names and state labels
//
//==========================================================================

FxClassTypeCast::FxClassTypeCast(const PClass *dtype, FxExpression *x)
	: FxExpression(x->ScriptPosition), desttype(dtype), basex(x)
{
	ValueType = dtype;
}

FxClassTypeCast::~FxClassTypeCast()
{
	delete basex;
}

FxExpression *FxClassTypeCast::Resolve(FCompileContext &ctx)
{
	// The cast accepts a name and nothing else. A constant name is looked up now and replaced by
	// the class, while any other name keeps this node and is looked up at each evaluation.
	CHECKRESOLVED();
	SAFE_RESOLVE(basex, ctx);

	if (basex->ValueType != VK_Name)
	{
		return ResolveFailed(this, "Cannot convert to class type");
	}
	if (!basex->isConstant())
	{
		return this;
	}

	FName clsname = basex->EvalExpression(nullptr).GetName();
	const PClass *cls = nullptr;
	// The name None is valid and stands for no class, giving a null class constant without a
	// message.
	if (clsname != NAME_None)
	{
		cls = PClass::FindClass(clsname);
		if (cls == nullptr)
		{
			// In a lax context an unknown class is a warning and becomes a null class. A class
			// that exists but does not descend from the wanted one is an error in either mode.
			if (!ctx.lax)
			{
				return ResolveFailed(this, "Unknown class name '%s'", clsname.GetChars());
			}
			ScriptPosition.Message(MSG_WARNING, "Unknown class name '%s'", clsname.GetChars());
		}
		else if (!cls->IsDescendantOf(desttype))
		{
			return ResolveFailed(this, "class '%s' is not compatible with '%s'", clsname.GetChars(),
				desttype->TypeName.GetChars());
		}
		ScriptPosition.Message(MSG_DEBUG, "resolving '%s' as class name", clsname.GetChars());
	}
	FxExpression *x = new FxConstant(cls, ScriptPosition);
	delete this;
	return x;
}

// At run time a name that is unknown or belongs to an incompatible class gives a null class
// without a message, so users of the value have to expect null.
ExpVal FxClassTypeCast::EvalExpression(AActor *self)
{
	FName clsname = basex->EvalExpression(self).GetName();
	const PClass *cls = clsname != NAME_None ? PClass::FindClass(clsname) : nullptr;
	if (cls != nullptr && !cls->IsDescendantOf(desttype))
	{
		cls = nullptr;
	}
	return ExpVal::MakePointer(VK_Class, cls);
}

FxStateByIndex::FxStateByIndex(int i, const VOzirirPosition &pos)
	: FxExpression(pos), index(i)
{
}

FxExpression *FxStateByIndex::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	FActorInfo *info = ctx.cls != nullptr ? ctx.cls->ActorInfo : nullptr;

	// Valid indexes run from 0 to ClassStateCount - 1, so a class with 10 states accepts 0 to 9.
	// Without a class or its actor info no index is valid.
	if (info == nullptr || index < 0 || index >= info->ClassStateCount)
	{
		return ResolveFailed(this, "%s: Attempt to jump to non existing state index %d",
			ctx.cls != nullptr ? ctx.cls->TypeName.GetChars() : "None", index);
	}
	// The index is turned into the address of the state within the class's own array, so nothing
	// is left to look up during play.
	FxExpression *x = new FxConstant(info->ClassStates + index, ScriptPosition);
	delete this;
	return x;
}

// Splits an optional class name off the label and keeps it as the first entry of names, with
// NAME_None there when no class was given. For "Super::Pain" the separator is at 5, so the scope
// is the first 5 characters and the label starts at 7, past both colons.
FxMultiNameState::FxMultiNameState(const char *statestring, const VOzirirPosition &pos)
	: FxExpression(pos), scope(nullptr)
{
	FString label = statestring;
	FName scopename = NAME_None;
	long scopeindex = label.IndexOf("::");

	if (scopeindex >= 0)
	{
		scopename = FName(label.Left(scopeindex));
		label = label.Mid(scopeindex + 2);
	}
	names = MakeStateNameList(label.GetChars());
	names.Insert(0, scopename);
}

FxExpression *FxMultiNameState::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	FName scopename = names[0];

	// Three cases: no scope, the parent class, or a class given by name. A named class has to be
	// an ancestor of the class being defined, because its states are to run for actors of that
	// class.
	if (scopename == NAME_None)
	{
		scope = nullptr;
	}
	else if (scopename == NAME_Super)
	{
		scope = ctx.cls != nullptr ? ctx.cls->ParentClass : nullptr;
	}
	else
	{
		scope = PClass::FindClass(scopename);
		if (scope == nullptr)
		{
			return ResolveFailed(this, "Unknown class '%s' in state label", scopename.GetChars());
		}
		if (ctx.cls == nullptr || !scope->IsAncestorOf(ctx.cls))
		{
			return ResolveFailed(this, "'%s' is not an ancestor of '%s'", scopename.GetChars(),
				ctx.cls != nullptr ? ctx.cls->TypeName.GetChars() : "None");
		}
	}

	if (scope == nullptr)
	{
		// Looked up in the actor's own class each time, so subclasses can redefine the label.
		names.Delete(0);
		// With the scope entry removed, names holds just the label parts, which is the form
		// EvalExpression passes to FindState.
		ValueType = VK_State;
		return this;
	}

	FState *destination = nullptr;
	// With a scope, the label is looked up once and becomes a constant. An empty or None label
	// skips the search and gives a null state without an error.
	if (names.Size() > 1 && names[1] != NAME_None)
	{
		if (scope->ActorInfo == nullptr)
		{
			return ResolveFailed(this, "'%s' has no actorinfo", scopename.GetChars());
		}
		// The search starts at the second entry to leave out the scope: of three names, two are
		// passed.
		destination = scope->ActorInfo->FindState(names.Size() - 1, &names[1], false);
		if (destination == nullptr)
		{
			if (!ctx.lax)
			{
				return ResolveFailed(this, "Unknown state jump destination");
			}
			ScriptPosition.Message(MSG_WARNING, "Unknown state jump destination");
			ValueType = VK_State;
			return this;
		}
	}
	FxExpression *x = new FxConstant(destination, ScriptPosition);
	delete this;
	return x;
}

// Looks up the label in a given class without reporting anything. Null is returned for a missing
// class, missing actor info or an empty list, the last also because the address of the first entry
// is taken below.
FState *FxMultiNameState::FindIn(const PClass *cls) const
{
	if (cls == nullptr || cls->ActorInfo == nullptr || names.Size() == 0)
	{
		return nullptr;
	}
	// FindState is handed a copy, so this const method leaves the stored names unchanged.
	TArray<FName> copy = names;
	return cls->ActorInfo->FindState(copy.Size(), &copy[0], false);
}

ExpVal FxMultiNameState::EvalExpression(AActor *self)
{
	const PClass *cls = self != nullptr ? self->GetClass() : nullptr;
	FState *destination = nullptr;

	if (cls != nullptr && cls->ActorInfo != nullptr && names.Size() > 0)
	{
		destination = cls->ActorInfo->FindState(names.Size(), &names[0], false);
	}
	// A missing label is reported on the console but does not stop the game. The result is then a
	// null state, which the caller has to handle.
	if (destination == nullptr)
	{
		FString dot;
		// Puts the label back together for the message, with a dot between parts and none before
		// the first: Pain and Fire give "Pain.Fire".
		for (unsigned i = 0; i < names.Size(); i++)
		{
			if (i > 0) dot += '.';
			dot += names[i].GetChars();
		}
		Printf("Jump target '%s' not found in %s\n", dot.GetChars(),
			cls != nullptr ? cls->TypeName.GetChars() : "None");
	}
	return ExpVal::MakePointer(VK_State, destination);
}
