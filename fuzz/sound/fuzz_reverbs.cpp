// Feeds arbitrary text to the REVERBS reader. Bad text must end in a script error, never a crash,
// a hang or a read past the text; whatever is read, the environment list stays sorted by id with
// every built-in environment still in it, and every value inside its range.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "engineerrors.h"
#include "fuzz_support.h"
#include "s_environment.h"

static void Check()
{
	int previous = -1;
	int builtins = 0;
	for (ReverbContainer *env = Environments; env != nullptr; env = env->Next)
	{
		if (int(env->ID) <= previous) abort();
		previous = env->ID;
		builtins += env->IsBuiltIn;
		const REVERB_PROPERTIES &p = env->Properties;
		if (p.Environment < 0 || p.Environment > 25) abort();
		if (!(p.DecayTime >= 0.1f && p.DecayTime <= 20.f)) abort();
		if (p.Room < -10000 || p.Room > 0) abort();
		if (!env->IsBuiltIn && (p.Flags & ~0xffu) != 0) abort();
		if (S_FindEnvironment(env->ID) != env) abort();
	}
	if (builtins != 28) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	fuzz::Input in(data, size);
	std::string first = in.Piece();
	std::string second = in.Rest();
	try
	{
		S_ReadReverbDefText("REVERBS", first.data(), int(first.size()));
	}
	catch (CRecoverableError &)
	{
	}
	Check();
	try
	{
		S_ReadReverbDefText("REVERBS", second.data(), int(second.size()));
	}
	catch (CRecoverableError &)
	{
	}
	Check();
	S_UnloadReverbDef();
	return 0;
}
