// Feeds arbitrary text to the expression parser of actor definitions, one expression after
// another, and evaluates every tree that resolves. Bad text must end in a script error or a
// counted resolution error, never a crash, a hang, a leak or a stack overflow, however deep the
// nesting; evaluation may stop the game only with a recoverable error.

#include <stddef.h>
#include <stdint.h>
#include <memory>
#include "thingdef/thingdef_exp.h"
#include "doomerrors.h"
#include "m_random.h"
#include "sc_man.h"
#include "tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool initialized = false;
	if (!initialized)
	{
		R_InitTables();
		FRandom::StaticClearRandom();
		initialized = true;
	}

	FScanner sc;
	sc.OpenMem("fuzz", (const char *)data, int(size));
	try
	{
		for (int count = 0; count < 64; count++)
		{
			std::unique_ptr<FxExpression> x(ParseExpression(sc, nullptr));
			if (x != nullptr)
			{
				try
				{
					x->EvalExpression(nullptr);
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
