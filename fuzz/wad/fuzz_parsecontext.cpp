// Feeds arbitrary bytes to the lexer of the parse context for generated grammars, as a lump's
// text ended by a 0 byte; every token must come from inside the text and the lexer must end.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include "parsecontext.h"
#include "fuzz_support.h"

namespace
{

struct FuzzContext : public FParseContext
{
	static const int *Codes()
	{
		static int codes[PTS_NUM_SLOTS];
		for (int i = 0; i < PTS_NUM_SLOTS; ++i) codes[i] = i;
		return codes;
	}
	FuzzContext() : FParseContext(nullptr, nullptr, Codes()) {}
	bool FindToken(const char *tok, int *type) override
	{
		if (tok[0] == 'k' && tok[1] == 0)
		{
			*type = 99;
			return true;
		}
		return false;
	}
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	std::string text((const char *)data, size);
	FuzzContext ctx;
	ctx.AddSym("sym", 1);
	const char *p = text.c_str();
	const char *end = p + text.size();
	FParseToken token;
	while (ctx.GetToken(p, &token) != 0)
	{
		if (p > end + 1)
		{
			abort();
		}
	}
	return 0;
}
