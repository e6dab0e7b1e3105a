// Feeds arbitrary text to the expression parser of actor definitions, one expression after
// another, and evaluates every tree that resolves. Bad text must end in a script error or a
// counted resolution error, never a crash, a hang, a leak or a stack overflow, however deep the
// nesting; evaluation may stop the game only with a recoverable error.

#include <stddef.h>
#include <stdint.h>
#include <memory>
#include "thingdef_exp.h"
#include "actor.h"
#include "dobjtype.h"
#include "engineerrors.h"
#include "m_random.h"
#include "sc_man.h"
#include "tables.h"
#include "fuzz_support.h"

// A real actor for the class scope, so that the built-in functions that look at the actor (its
// pointers, its class) see one.
static AActor *FuzzActor()
{
	static AActor *actor = nullptr;
	if (actor == nullptr)
	{
		PClass::StaticInit();
		actor = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
	}
	return actor;
}

// A class scope with a constant and variables of several storage kinds over fields of the actor,
// one of them an array, so that identifiers, members and subscripts are reached. It is registered
// nowhere.
static PClass *FuzzScope()
{
	static PClass *scope = nullptr;
	if (scope == nullptr)
	{
		AActor *actor = FuzzActor();
		auto offset = [actor](const void *field) { return size_t((const BYTE *)field - (const BYTE *)actor); };
		scope = new PClass;
		scope->TypeName = "FuzzScope";
		struct { const char *name; int kind; size_t offset; int elements; } vars[] = {
			{ "health", VK_Int, offset(&actor->health), 0 },
			{ "x", VK_Fixed, offset(&actor->x), 0 },
			{ "angle", VK_Angle, offset(&actor->angle), 0 },
			{ "args", VK_Int, offset(&actor->args), 5 },
			{ "movedir", VK_Bool, offset(&actor->movedir), 0 },
		};
		for (auto &v : vars)
		{
			PSymbolVariable *var = new PSymbolVariable(v.name);
			var->ValueType = v.kind;
			if (v.elements > 0) var->ValueType.MakeArray(v.elements);
			var->offset = v.offset;
			scope->Symbols.AddSymbol(var);
		}
		PSymbolConst *c = new PSymbolConst("FUZZCONST");
		c->ValueType = VK_Int;
		c->Value = 3;
		scope->Symbols.AddSymbol(c);
	}
	return scope;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static bool initialized = false;
	if (!initialized)
	{
		R_InitTables();
		FRandom::StaticClearRandom();
		initialized = true;
	}
	if (size == 0)
	{
		return 0;
	}

	// The first byte chooses the global scope or the class scope with its actor.
	PClass *cls = (data[0] & 1) ? FuzzScope() : nullptr;
	AActor *self = cls != nullptr ? FuzzActor() : nullptr;
	FScanner sc;
	sc.OpenMem("fuzz", (const char *)data + 1, int(size - 1));
	try
	{
		for (int count = 0; count < 64; count++)
		{
			std::unique_ptr<FxExpression> x(ParseExpression(sc, cls));
			if (x != nullptr)
			{
				try
				{
					x->EvalExpression(self);
				}
				catch (CRecoverableError &)
				{
				}
			}
			// Whatever follows an expression (a comma, a parenthesis) is skipped.
			if (!sc.GetToken())
			{
				break;
			}
		}
	}
	catch (CRecoverableError &)
	{
	}
	return 0;
}
