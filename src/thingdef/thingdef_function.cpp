// abs, the random forms and the functions that expressions call by name (Cos, Sin, Sqrt,
// CheckClass, IsPointerEqual).
//
// Every random form draws from a named stream, by default "EX_Random", never from an unsynced
// generator: parameters are evaluated during play, and each draw must happen identically on every
// node of a network game and in every replay of a demo.
#include <math.h>

#include "thingdef_exp.h"
#include "actor.h"
#include "tables.h"
#include "tmap.h"

// The nodes below receive a stream through their constructors and keep only the pointer. Their
// destructors never free it, so a stream has to outlive every node that uses it, as this
// file-scope object does.
FRandom pr_exrandom("EX_Random");

// Expands to two statements that may return from the enclosing function, so it has to stand alone
// at the top of a Resolve. A second Resolve call returns the node as it is instead of resolving or
// wrapping its operands again.
#define CHECKRESOLVED() \
	if (isresolved) return this; \
	isresolved = true;

//==========================================================================
//
// abs
//
//==========================================================================

FxAbs::FxAbs(FxExpression *v)
	: FxExpression(v->ScriptPosition), val(v)
{
}

FxAbs::~FxAbs()
{
	// After a failed Resolve val is already null, which makes this delete a no-op.
	delete val;
}

// The most negative int has no positive counterpart and stays as it is.
static int IntAbs(int v)
{
	// Negating in unsigned arithmetic avoids the signed overflow that -v would cause for the most
	// negative int. For -5 it computes 0 - 4294967291, which wraps to 5.
	return v < 0 ? int(0u - unsigned(v)) : v;
}

// Folds a constant operand into a single FxConstant; otherwise the node stays and takes over the
// operand's type. The caller must continue with the returned pointer, because this node may have
// been deleted.
FxExpression *FxAbs::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	// The result is stored before it is tested, so the destructor sees either the replacement node
	// or null, and not a pointer that the operand's Resolve has given up.
	if ((val = val->Resolve(ctx)) == nullptr)
	{
		delete this;
		return nullptr;
	}
	if (!val->ValueType.isNumeric())
	{
		return ResolveFailed(this, "Numeric type expected");
	}
	if (val->isConstant())
	{
		// No actor exists while definitions are compiled, and a constant does not need one.
		ExpVal value = val->EvalExpression(nullptr);
		FxExpression *x = value.Type == VK_Int
			? new FxConstant(IntAbs(value.Int), ScriptPosition)
			: new FxConstant(fabs(value.GetFloat()), ScriptPosition);
		// The replacement has to be built first: it reads ScriptPosition from this node, and
		// deleting the node also frees val.
		delete this;
		return x;
	}
	// Known only once the operand is resolved: abs of an int stays an int, abs of a float stays a
	// float.
	ValueType = val->ValueType;
	return this;
}

ExpVal FxAbs::EvalExpression(AActor *self)
{
	ExpVal value = val->EvalExpression(self);
	if (value.Type == VK_Int)
	{
		return ExpVal::MakeInt(IntAbs(value.Int));
	}
	return ExpVal::MakeFloat(fabs(value.GetFloat()));
}

//==========================================================================
//
// random, frandom
//
//==========================================================================

FxRandom::FxRandom(FRandom *r, FxExpression *mi, FxExpression *ma, const VOzirirPosition &pos, bool cast)
	: FxExpression(pos), rng(r), min(mi), max(ma)
{
	// Integer bounds are wrapped in casts here. FxFRandom passes false because a cast would cut
	// its bounds down to whole numbers, turning 0.5 into 0.
	if (cast)
	{
		min = new FxIntCast(mi);
		max = new FxIntCast(ma);
	}
	ValueType = VK_Int;
}

FxRandom::FxRandom(FRandom *r, FxExpression *mi, FxExpression *ma, const VOzirirPosition &pos)
	: FxRandom(r, mi, ma, pos, true)
{
}

FxRandom::~FxRandom()
{
	delete min;
	delete max;
}

FxExpression *FxRandom::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	// If min fails, max is left unresolved, but it is still owned by this node and freed by the
	// destructor.
	if ((min = min->Resolve(ctx)) == nullptr || (max = max->Resolve(ctx)) == nullptr)
	{
		delete this;
		return nullptr;
	}
	return this;
}

// Both ends are included. For random(3, 7) the span is 5, the draw gives 0 to 4 and the result is
// 3 to 7; random(7, 3) gives the same after the swap.
ExpVal FxRandom::EvalExpression(AActor *self)
{
	// Two separate statements fix the order, min before max. Either bound may itself draw from a
	// stream, and a different order would hand out different numbers.
	int minval = min->EvalExpression(self).GetInt();
	int maxval = max->EvalExpression(self).GetInt();

	if (maxval < minval)
	{
		int t = minval;
		minval = maxval;
		maxval = t;
	}
	// The span wraps to 0 only for the whole int range, where the stream then draws nothing.
	int span = int(unsigned(maxval) - unsigned(minval) + 1u);
	// The sum is unsigned because a wide span can produce a draw above the int range: -2000000000
	// plus a draw of 3000000000 wraps correctly to 1000000000.
	return ExpVal::MakeInt(int(unsigned(minval) + unsigned((*rng)(span))));
}

FxFRandom::FxFRandom(FRandom *r, FxExpression *mi, FxExpression *ma, const VOzirirPosition &pos)
	: FxRandom(r, mi, ma, pos, false)
{
	// Replaces the VK_Int that the base constructor has just set.
	ValueType = VK_Float;
}

ExpVal FxFRandom::EvalExpression(AActor *self)
{
	// The draw comes before the bounds, so a bound that draws from the same stream draws second.
	int random = (*rng)(0x40000000);
	// Scales the draw to a fraction from 0 up to but not including 1. A draw of 0x20000000 gives
	// 0.5, so frandom(2, 6) then returns 4.0.
	double frandom = random / double(0x40000000);
	double minval = min->EvalExpression(self).GetFloat();
	double maxval = max->EvalExpression(self).GetFloat();

	if (maxval < minval)
	{
		double t = minval;
		minval = maxval;
		maxval = t;
	}
	return ExpVal::MakeFloat(frandom * (maxval - minval) + minval);
}

//==========================================================================
//
// randompick, frandompick
//
//==========================================================================

FxRandomPick::FxRandomPick(FRandom *r, TArray<FxExpression *> &expr, bool floaty, const VOzirirPosition &pos)
	: FxExpression(pos), rng(r)
{
	for (unsigned i = 0; i < expr.Size(); i++)
	{
		// The static_cast gives both branches of the conditional a common type; the two cast
		// classes are otherwise unrelated pointer types.
		choices.Push(floaty ? static_cast<FxExpression *>(new FxFloatCast(expr[i])) : new FxIntCast(expr[i]));
	}
	// The pointers now sit inside the cast nodes, so the caller's array must not keep them as
	// well.
	expr.Clear();
	ValueType = floaty ? VK_Float : VK_Int;
}

FxRandomPick::~FxRandomPick()
{
}

FxExpression *FxRandomPick::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	for (unsigned i = 0; i < choices.Size(); i++)
	{
		if ((choices[i] = choices[i]->Resolve(ctx)) == nullptr)
		{
			delete this;
			return nullptr;
		}
	}
	return this;
}

// Makes one draw to pick an index and evaluates only that choice. Random calls inside the other
// choices do not run and do not advance their streams.
ExpVal FxRandomPick::EvalExpression(AActor *self)
{
	int index = (*rng)(int(choices.Size()));
	ExpVal value = choices[index]->EvalExpression(self);
	return ValueType == VK_Float ? ExpVal::MakeFloat(value.GetFloat()) : ExpVal::MakeInt(value.GetInt());
}

//==========================================================================
//
// random2
//
//==========================================================================

FxRandom2::FxRandom2(FRandom *r, FxExpression *m, const VOzirirPosition &pos)
	: FxExpression(pos), rng(r)
{
	// Without a mask the node uses -1, which has every bit set and therefore masks nothing out.
	// Having a node in either case spares Resolve and EvalExpression a null check.
	mask = m != nullptr ? static_cast<FxExpression *>(new FxIntCast(m)) : new FxConstant(-1, pos);
	ValueType = VK_Int;
}

FxRandom2::~FxRandom2()
{
	delete mask;
}

FxExpression *FxRandom2::Resolve(FCompileContext &ctx)
{
	CHECKRESOLVED();
	if ((mask = mask->Resolve(ctx)) == nullptr)
	{
		delete this;
		return nullptr;
	}
	return this;
}

ExpVal FxRandom2::EvalExpression(AActor *self)
{
	return ExpVal::MakeInt(rng->Random2(mask->EvalExpression(self).GetInt()));
}

//==========================================================================
//
// Functions called by name
//
//==========================================================================

// Filled by the static adders below, before any definition is read; never changed afterwards.
static TMap<FName, FxGlobalFunctionCall::Creator> &GetCreatorMap()
{
	// A function-local static is constructed on first use. The adders run during static
	// initialization, whose order between source files is unspecified, so a plain global map might
	// not exist yet when the first one registers.
	static TMap<FName, FxGlobalFunctionCall::Creator> CreatorMap;
	return CreatorMap;
}

void FxGlobalFunctionCall::AddCreator(FName methodname, Creator creator)
{
	// Registering a name twice replaces the earlier creator.
	GetCreatorMap()[methodname] = creator;
}

// Takes over args in either case: a created node keeps the list and frees it in its destructor,
// while an unknown name has no node to own it, so it is freed here.
FxExpression *FxGlobalFunctionCall::StaticCreate(FName methodname, FArgumentList *args, const VOzirirPosition &pos)
{
	Creator *creator = GetCreatorMap().CheckKey(methodname);
	if (creator == nullptr)
	{
		pos.Message(MSG_ERROR, "Call to unknown function '%s'", methodname.GetChars());
		delete args;
		return nullptr;
	}
	return (*creator)(methodname, args, pos);
}

FxGlobalFunctionCall::FxGlobalFunctionCall(FName fname, FArgumentList *args, const VOzirirPosition &pos)
	: FxExpression(pos), Name(fname), ArgList(args)
{
}

FxGlobalFunctionCall::~FxGlobalFunctionCall()
{
	delete ArgList;
}

// Shared first step of the Resolve methods below: checks the parameter count, then resolves each
// parameter. A null return can mean that this node is already deleted, so the caller must return
// at once without touching a member.
FxExpression *FxGlobalFunctionCall::ResolveArgs(FCompileContext &ctx, unsigned min, unsigned max, bool numeric)
{
	// A call without parameters may come with no list at all, which counts as 0.
	unsigned count = ArgList != nullptr ? ArgList->Size() : 0;

	if (count < min || count > max)
	{
		return ResolveFailed(this, "%s expects %u to %u parameters", Name.GetChars(), min, max);
	}
	// Runs from the last parameter to the first. The test comes before the decrement, so a count
	// of 0 ends the loop instead of wrapping the unsigned index.
	for (unsigned i = count; i-- > 0; )
	{
		// A reference to the list slot, so that the resolved node, or null after a failure,
		// replaces the old pointer in the list itself.
		FxExpression *&arg = (*ArgList)[i];
		if ((arg = arg->Resolve(ctx)) == nullptr)
		{
			delete this;
			return nullptr;
		}
		if (numeric && !arg->ValueType.isNumeric())
		{
			return ResolveFailed(this, "numeric value expected for parameter");
		}
	}
	return this;
}

// Sin and Cos of an angle in degrees, read from the renderer's fine sine table, so the results
// match the table's steps the play code uses everywhere else.
class FxGlobalFunctionCall_Cos : public FxGlobalFunctionCall
{
public:
	using FxGlobalFunctionCall::FxGlobalFunctionCall;

	static FxExpression *StaticCreate(FName name, FArgumentList *args, const VOzirirPosition &pos)
	{
		return new FxGlobalFunctionCall_Cos(name, args, pos);
	}

	FxExpression *Resolve(FCompileContext &ctx) override
	{
		CHECKRESOLVED();
		// Set before ResolveArgs because its result is returned directly, and after a failure
		// there may be no node left to write to.
		ValueType = VK_Float;
		return ResolveArgs(ctx, 1, 1, true);
	}

	ExpVal EvalExpression(AActor *self) override
	{
		double degrees = (*ArgList)[0]->EvalExpression(self).GetFloat();
		// A quarter turn is 2 to the power of 30, so 360 degrees is exactly the 32-bit range of
		// angle_t. Thus 90 becomes 0x40000000, and -90 wraps to 0xC0000000, the same as 270.
		double scaled = degrees * 1073741824.0 / 90.0;
		// Angles wrap around the turn; values too large for 64 bits (and NaNs) give angle 0.
		int64_t whole = (scaled > -9223372036854775808.0 && scaled < 9223372036854775808.0)
			? int64_t(scaled) : INT64_MIN;
		// Keeps the low 32 bits, which drops whole turns. INT64_MIN has only zeros there, which is
		// how the out-of-range case becomes angle 0.
		angle_t angle = angle_t(uint64_t(whole));
		unsigned index = angle >> ANGLETOFINESHIFT;
		// Both names share this class, so the name the call was made with selects the table. The
		// entries are 16.16 fixed point, hence the division by 65536.
		fixed_t value = Name == NAME_Sin ? finesine[index] : finecosine[index];
		return ExpVal::MakeFloat(value / 65536.0);
	}
};

class FxGlobalFunctionCall_Sqrt : public FxGlobalFunctionCall
{
public:
	using FxGlobalFunctionCall::FxGlobalFunctionCall;

	static FxExpression *StaticCreate(FName name, FArgumentList *args, const VOzirirPosition &pos)
	{
		return new FxGlobalFunctionCall_Sqrt(name, args, pos);
	}

	FxExpression *Resolve(FCompileContext &ctx) override
	{
		CHECKRESOLVED();
		if (ResolveArgs(ctx, 1, 1, true) == nullptr)
		{
			return nullptr;
		}
		ValueType = VK_Float;
		return this;
	}

	ExpVal EvalExpression(AActor *self) override
	{
		return ExpVal::MakeFloat(sqrt((*ArgList)[0]->EvalExpression(self).GetFloat()));
	}
};

// CheckClass(class [, pointer selector [, descendants too]]): whether the caller, or the actor the
// selector picks, is of that class.
class FxGlobalFunctionCall_CheckClass : public FxGlobalFunctionCall
{
public:
	using FxGlobalFunctionCall::FxGlobalFunctionCall;

	static FxExpression *StaticCreate(FName name, FArgumentList *args, const VOzirirPosition &pos)
	{
		return new FxGlobalFunctionCall_CheckClass(name, args, pos);
	}

	FxExpression *Resolve(FCompileContext &ctx) override
	{
		CHECKRESOLVED();
		// Only the count is checked here, since the first parameter is a class or a name and would
		// fail the numeric test.
		if (ResolveArgs(ctx, 1, 3, false) == nullptr)
		{
			return nullptr;
		}
		// Decrements before testing, so three parameters visit indexes 2 and 1 and leave out the
		// class at 0. This relies on ResolveArgs having ensured at least one parameter; a size of
		// 0 would wrap.
		for (unsigned i = ArgList->Size(); --i > 0; )
		{
			if (!(*ArgList)[i]->ValueType.isNumeric())
			{
				return ResolveFailed(this, "numeric value expected for parameter");
			}
		}
		FExpressionType &first = (*ArgList)[0]->ValueType;
		if (first != VK_Class && first != VK_Name)
		{
			return ResolveFailed(this, "actor class expected for parameter");
		}
		ValueType = VK_Int;
		return this;
	}

	ExpVal EvalExpression(AActor *self) override
	{
		unsigned count = ArgList->Size();
		ExpVal first = (*ArgList)[0]->EvalExpression(self);
		const PClass *checkclass = first.GetClass();
		// A parameter given as a name is looked up at each evaluation. A name that matches no
		// class makes the answer 0 rather than an error.
		if (checkclass == nullptr)
		{
			FName name = first.GetName();
			checkclass = name != NAME_None ? PClass::FindClass(name) : nullptr;
			if (checkclass == nullptr)
			{
				return ExpVal::MakeInt(0);
			}
		}

		// The third parameter is evaluated before the second. If both draw random numbers,
		// swapping these lines would change which one gets which draw.
		bool matchSuperclass = count >= 3 && (*ArgList)[2]->EvalExpression(self).GetBool();
		int selector = count >= 2 ? (*ArgList)[1]->EvalExpression(self).GetInt() : 0;
		AActor *target = COPY_AAPTR(self, selector);
		if (target == nullptr)
		{
			return ExpVal::MakeInt(0);
		}
		const PClass *cls = target->GetClass();
		return ExpVal::MakeInt(matchSuperclass ? checkclass->IsAncestorOf(cls) : cls == checkclass);
	}
};

// IsPointerEqual(selector, selector): whether both selectors pick the same actor (or both none).
class FxGlobalFunctionCall_IsPointerEqual : public FxGlobalFunctionCall
{
public:
	using FxGlobalFunctionCall::FxGlobalFunctionCall;

	static FxExpression *StaticCreate(FName name, FArgumentList *args, const VOzirirPosition &pos)
	{
		return new FxGlobalFunctionCall_IsPointerEqual(name, args, pos);
	}

	FxExpression *Resolve(FCompileContext &ctx) override
	{
		CHECKRESOLVED();
		ValueType = VK_Int;
		return ResolveArgs(ctx, 2, 2, true);
	}

	ExpVal EvalExpression(AActor *self) override
	{
		// Separate statements keep the selectors evaluated left to right, which a single
		// comparison expression would not guarantee.
		AActor *first = COPY_AAPTR(self, (*ArgList)[0]->EvalExpression(self).GetInt());
		AActor *second = COPY_AAPTR(self, (*ArgList)[1]->EvalExpression(self).GetInt());
		return ExpVal::MakeInt(first == second);
	}
};

// A new function needs an adder here as well as its class; without one StaticCreate reports the
// name as unknown. Cos and Sin register the same creator.
static FxGlobalFunctionCall::CreatorAdder FxGlobalFunctionCall_CosAdder(NAME_Cos, &FxGlobalFunctionCall_Cos::StaticCreate);
static FxGlobalFunctionCall::CreatorAdder FxGlobalFunctionCall_SinAdder(NAME_Sin, &FxGlobalFunctionCall_Cos::StaticCreate);
static FxGlobalFunctionCall::CreatorAdder FxGlobalFunctionCall_SqrtAdder(NAME_Sqrt, &FxGlobalFunctionCall_Sqrt::StaticCreate);
static FxGlobalFunctionCall::CreatorAdder FxGlobalFunctionCall_CheckClassAdder(NAME_CheckClass, &FxGlobalFunctionCall_CheckClass::StaticCreate);
static FxGlobalFunctionCall::CreatorAdder FxGlobalFunctionCall_IsPointerEqualAdder(NAME_IsPointerEqual, &FxGlobalFunctionCall_IsPointerEqual::StaticCreate);
