// Expressions of the actor definition language: the parser, the typed values, the node tree and the
// global list of state parameters that action functions read while the game runs.
//
// A tree is built unresolved by the parser, resolved once against a class (names looked up, kinds
// checked, constants folded) and then evaluated as often as needed for an actor. Resolve either
// returns the node itself, or a replacement after deleting itself, or null after reporting an error
// and deleting itself: a caller always stores what Resolve returns in place of the node it called.
// A tree is only ever resolved and evaluated on the game thread.
#ifndef __THINGDEF_EXP_H__
#define __THINGDEF_EXP_H__

#include "basictypes.h"
#include "dobjtype.h"
#include "m_random.h"
#include "name.h"
#include "s_sound.h"
#include "sc_man.h"
#include "tarray.h"

class AActor;
struct FState;

// The stream random expressions draw from when they name none ("EX_Random").
extern FRandom pr_exrandom;

// One evaluated value. The accessors never fail: a kind they do not take yields the neutral value.
struct ExpVal
{
	int Type;
	union
	{
		int Int;
		double Float;
		void *pointer;
	};

	ExpVal() : Type(VK_Int), Int(0) {}

	static ExpVal MakeInt(int value);
	static ExpVal MakeFloat(double value);
	// A value of an integer-payload kind: sound, name or colour.
	static ExpVal MakeIndexed(int kind, int index);
	// A value of a pointer kind: object, class, pointer or state.
	static ExpVal MakePointer(int kind, const void *ptr);

	// Int: as is; float: truncated toward zero; others: 0.
	int GetInt() const;
	// Int: converted; float: as is; others: 0.0.
	double GetFloat() const;
	// Int or sound: non-zero; float: non-zero (a NaN is true); others: false.
	bool GetBool() const;
	FName GetName() const;
	const PClass *GetClass() const;
	FSoundID GetSoundID() const;
	int GetSoundIndex() const;
	uint32_t GetColor() const;
	FState *GetState() const;
	// Object and pointer kinds only; null otherwise.
	template<class T> T *GetPointer() const
	{
		return (Type == VK_Object || Type == VK_Pointer) ? static_cast<T *>(pointer) : nullptr;
	}
};

// The context of one resolution pass.
struct FCompileContext
{
	const PClass *cls;		// the class being defined; null at global scope
	bool lax;				// floats truncate where integers are required; unknown classes and scoped
							// labels are warnings
	bool isconst;			// the slot being resolved must end up constant (read by no node)

	FCompileContext(const PClass *_cls = nullptr, bool _lax = false, bool _isconst = false)
		: cls(_cls), lax(_lax), isconst(_isconst)
	{
	}

	// The symbol in the class's table or an ancestor's; null without a class.
	PSymbol *FindInClass(FName identifier);
	// The symbol in GlobalSymbols.
	PSymbol *FindGlobal(FName identifier);
};

// The base of every node. A node owns its operands and deletes them with itself.
class FxExpression
{
protected:
	FxExpression(const VOzirirPosition &pos)
		: ScriptPosition(pos), isresolved(false)
	{
		ValueType = VK_Unknown;
	}

public:
	FxExpression(const FxExpression &) = delete;
	FxExpression &operator=(const FxExpression &) = delete;
	virtual ~FxExpression() {}

	virtual FxExpression *Resolve(FCompileContext &ctx);
	// Resolve, then sound, name and colour kinds count as int, so conditions can test them.
	FxExpression *ResolveAsBoolean(FCompileContext &ctx);
	// self is null while constants fold.
	virtual ExpVal EvalExpression(AActor *self);
	virtual bool isConstant() const;
	virtual void RequestAddress();

	VOzirirPosition ScriptPosition;
	FExpressionType ValueType;
	bool isresolved;
};

// How a node fails to resolve: reports the error at its position (counted), deletes it and returns
// null, for the caller to return in turn.
FxExpression *ResolveFailed(FxExpression *node, const char *message, ...) GCC_PRINTF(2, 3);

// Constants and casts.

class FxConstant : public FxExpression
{
	ExpVal value;

public:
	FxConstant(int val, const VOzirirPosition &pos);
	FxConstant(double val, const VOzirirPosition &pos);
	FxConstant(const PClass *val, const VOzirirPosition &pos);
	FxConstant(FName val, const VOzirirPosition &pos);
	FxConstant(FSoundID val, const VOzirirPosition &pos);
	FxConstant(FState *state, const VOzirirPosition &pos);
	FxConstant(const ExpVal &val, const VOzirirPosition &pos);

	// The constant of a constant symbol; null with an error for anything else.
	static FxExpression *MakeConstant(PSymbol *sym, const VOzirirPosition &pos);

	ExpVal EvalExpression(AActor *self) override;
	bool isConstant() const override;
	const ExpVal &GetValue() const { return value; }
};

class FxIntCast : public FxExpression
{
	FxExpression *basex;

public:
	FxIntCast(FxExpression *x);
	~FxIntCast();
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

class FxFloatCast : public FxExpression
{
	FxExpression *basex;

public:
	FxFloatCast(FxExpression *x);
	~FxFloatCast();
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

// Unary operators. Each takes its operand's position.

class FxPlusSign : public FxExpression
{
	FxExpression *Operand;

public:
	FxPlusSign(FxExpression *operand);
	~FxPlusSign();
	FxExpression *Resolve(FCompileContext &ctx) override;
};

class FxMinusSign : public FxExpression
{
	FxExpression *Operand;

public:
	FxMinusSign(FxExpression *operand);
	~FxMinusSign();
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

class FxUnaryNotBitwise : public FxExpression
{
	FxExpression *Operand;

public:
	FxUnaryNotBitwise(FxExpression *operand);
	~FxUnaryNotBitwise();
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

class FxUnaryNotBoolean : public FxExpression
{
	FxExpression *Operand;

public:
	FxUnaryNotBoolean(FxExpression *operand);
	~FxUnaryNotBoolean();
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

// Binary operators: the operator is its token code; the node takes the left operand's position.

class FxBinary : public FxExpression
{
public:
	int Operator;
	FxExpression *left;
	FxExpression *right;

	FxBinary(int op, FxExpression *l, FxExpression *r);
	~FxBinary();
	// Resolves both operands and sets the kind from theirs; false after deleting the node.
	bool ResolveLR(FCompileContext &ctx);
};

class FxAddSub : public FxBinary
{
public:
	FxAddSub(int op, FxExpression *l, FxExpression *r);
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

class FxMulDiv : public FxBinary
{
public:
	FxMulDiv(int op, FxExpression *l, FxExpression *r);
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

class FxCompareRel : public FxBinary
{
public:
	FxCompareRel(int op, FxExpression *l, FxExpression *r);
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

class FxCompareEq : public FxBinary
{
public:
	FxCompareEq(int op, FxExpression *l, FxExpression *r);
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

class FxBinaryInt : public FxBinary
{
public:
	FxBinaryInt(int op, FxExpression *l, FxExpression *r);
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

class FxBinaryLogical : public FxExpression
{
public:
	int Operator;
	FxExpression *left;
	FxExpression *right;

	FxBinaryLogical(int op, FxExpression *l, FxExpression *r);
	~FxBinaryLogical();
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

class FxConditional : public FxExpression
{
public:
	FxExpression *condition;
	FxExpression *truex;
	FxExpression *falsex;

	FxConditional(FxExpression *c, FxExpression *t, FxExpression *f);
	~FxConditional();
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

// abs and the random forms.

class FxAbs : public FxExpression
{
	FxExpression *val;

public:
	FxAbs(FxExpression *v);
	~FxAbs();
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

// random[stream](min, max): an int from min to max, both included, in either order.
class FxRandom : public FxExpression
{
protected:
	FRandom *rng;
	FxExpression *min, *max;

	// For FxFRandom, which keeps its bounds uncast.
	FxRandom(FRandom *r, FxExpression *mi, FxExpression *ma, const VOzirirPosition &pos, bool cast);

public:
	FxRandom(FRandom *r, FxExpression *mi, FxExpression *ma, const VOzirirPosition &pos);
	~FxRandom();
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

// frandom[stream](min, max): a float from min up to but not including max.
class FxFRandom : public FxRandom
{
public:
	FxFRandom(FRandom *r, FxExpression *mi, FxExpression *ma, const VOzirirPosition &pos);
	ExpVal EvalExpression(AActor *self) override;
};

// randompick and frandompick: one of the choices, only that one evaluated.
class FxRandomPick : public FxExpression
{
protected:
	FRandom *rng;
	TDeletingArray<FxExpression *> choices;

public:
	// Takes the expressions out of expr, leaving it empty.
	FxRandomPick(FRandom *r, TArray<FxExpression *> &expr, bool floaty, const VOzirirPosition &pos);
	~FxRandomPick();
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

// random2[stream](mask): the difference of two masked bytes; no mask means -1.
class FxRandom2 : public FxExpression
{
	FRandom *rng;
	FxExpression *mask;

public:
	FxRandom2(FRandom *r, FxExpression *m, const VOzirirPosition &pos);
	~FxRandom2();
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

// References to names.

typedef TDeletingArray<FxExpression *> FArgumentList;

class FxIdentifier : public FxExpression
{
public:
	FName Identifier;

	FxIdentifier(FName i, const VOzirirPosition &p);
	FxExpression *Resolve(FCompileContext &ctx) override;
};

// The actor the expression is evaluated for.
class FxSelf : public FxExpression
{
public:
	FxSelf(const VOzirirPosition &pos);
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

class FxClassMember : public FxExpression
{
public:
	FxExpression *classx;
	PSymbolVariable *membervar;
	bool AddressRequested;

	FxClassMember(FxExpression *x, PSymbolVariable *mem, const VOzirirPosition &pos);
	~FxClassMember();
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
	void RequestAddress() override;
};

class FxGlobalVariable : public FxExpression
{
public:
	PSymbolVariable *var;
	bool AddressRequested;

	FxGlobalVariable(PSymbolVariable *v, const VOzirirPosition &pos);
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
	void RequestAddress() override;
};

class FxArrayElement : public FxExpression
{
public:
	FxExpression *Array;
	FxExpression *index;

	FxArrayElement(FxExpression *base, FxExpression *index);
	~FxArrayElement();
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

// name(args): a line special or a registered function; args is null for a call without a list.
class FxFunctionCall : public FxExpression
{
	FName MethodName;
	FArgumentList *ArgList;

public:
	FxFunctionCall(FName methodname, FArgumentList *args, const VOzirirPosition &pos);
	~FxFunctionCall();
	FxExpression *Resolve(FCompileContext &ctx) override;
};

// A line special run for the actor; a negative number calls a script by name.
class FxActionSpecialCall : public FxExpression
{
	int Special;
	FArgumentList *ArgList;

public:
	FxActionSpecialCall(int special, FArgumentList *args, const VOzirirPosition &pos);
	~FxActionSpecialCall();
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

// A registered function found by name. Every registered function overrides Resolve and
// EvalExpression; this base keeps those of FxExpression.
class FxGlobalFunctionCall : public FxExpression
{
public:
	typedef FxExpression *(*Creator)(FName, FArgumentList *, const VOzirirPosition &);

	struct CreatorAdder
	{
		CreatorAdder(FName methodname, Creator creator)
		{
			FxGlobalFunctionCall::AddCreator(methodname, creator);
		}
	};

	static void AddCreator(FName methodname, Creator creator);
	// The new unresolved call, or null with an error for an unknown name (args is then deleted).
	static FxExpression *StaticCreate(FName methodname, FArgumentList *args, const VOzirirPosition &pos);

	FxGlobalFunctionCall(FName fname, FArgumentList *args, const VOzirirPosition &pos);
	~FxGlobalFunctionCall();

	// Resolves the arguments from the last to the first; null after deleting the node on a wrong
	// count, a failed argument or (with numeric) an argument that is not a number.
	FxExpression *ResolveArgs(FCompileContext &ctx, unsigned min, unsigned max, bool numeric);

protected:
	FName Name;
	FArgumentList *ArgList;
};

// A class parameter given by name; resolves to a class constant.
class FxClassTypeCast : public FxExpression
{
	const PClass *desttype;
	FxExpression *basex;

public:
	FxClassTypeCast(const PClass *dtype, FxExpression *x);
	~FxClassTypeCast();
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
};

// A numeric jump target: the index among the defining class's own states.
class FxStateByIndex : public FxExpression
{
	int index;

public:
	FxStateByIndex(int i, const VOzirirPosition &pos);
	FxExpression *Resolve(FCompileContext &ctx) override;
};

// A state label given as text, "Scope::Label.Sub" or "Label.Sub". Without a scope the label is
// looked up at run time in the class of the actor it is evaluated for.
class FxMultiNameState : public FxExpression
{
	const PClass *scope;
	TArray<FName> names;

public:
	FxMultiNameState(const char *statestring, const VOzirirPosition &pos);
	FxExpression *Resolve(FCompileContext &ctx) override;
	ExpVal EvalExpression(AActor *self) override;
	// The state the resolved label names in that class; null, silently, when it names none.
	FState *FindIn(const PClass *cls) const;
};

// The parser. Reads one whole expression from the next token on and returns it resolved against
// cls (null: global scope), or null when resolution failed. The token after it stays unread.
// Syntax errors raise script errors and return nothing.
FxExpression *ParseExpression(FScanner &sc, PClass *cls);

// State parameters and expression-valued properties: one global list of slots. A state's
// parameter index is its first slot plus 1 (0: no slots); a property keeps its slot with bit 30
// set.
struct FStateExpression
{
	FxExpression *expr;		// in an unresolved copy slot, the index of the slot it copies
	const PClass *owner;
	bool constant;
	bool cloned;
};

class FStateExpressions
{
	TArray<FStateExpression> expressions;

public:
	~FStateExpressions() { Clear(); }

	// Deletes what the slots own and empties the list.
	void Clear();
	// A new slot owning x; its index.
	int Add(FxExpression *x, const PClass *owner, bool constant);
	// num empty slots; the index of the first.
	int Reserve(int num, const PClass *cls);
	// Stores x in an empty or copy slot; an index outside the list is ignored. Storing into a slot
	// that owns an expression is a program error and stops the program.
	void Set(int num, FxExpression *x, bool cloned = false);
	// Makes the count slots from dest copies of those from src; src lies before dest.
	void Copy(int dest, int src, int count);
	// Resolves every slot against its owner; the number of errors.
	int ResolveAll();
	// Null outside the list and for an empty slot.
	FxExpression *Get(int num);
	unsigned int Size() const { return expressions.Size(); }
};

extern FStateExpressions StateParams;

// The readers of state parameters, for the actor the action runs for. A slot outside the list or
// without an expression reads as the neutral value.
int EvalExpressionI(DWORD id, AActor *self);
double EvalExpressionF(DWORD id, AActor *self);
fixed_t EvalExpressionFix(DWORD id, AActor *self);
FName EvalExpressionName(DWORD id, AActor *self);
const PClass *EvalExpressionClass(DWORD id, AActor *self);
FState *EvalExpressionState(DWORD id, AActor *self);
FSoundID EvalExpressionSnd(DWORD id, AActor *self);
uint32_t EvalExpressionCol(DWORD id, AActor *self);

#endif
