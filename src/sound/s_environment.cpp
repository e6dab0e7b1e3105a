// The list of reverb environments and the built-in ones.
#include "s_environment.h"

#include <strings.h>

static ReverbContainer Generic = { nullptr, "Generic", 0x0001, true };
static ReverbContainer Off = { &Generic, "Off", 0x0000, true };

ReverbContainer *Environments = &Off;
ReverbContainer *DefaultEnvironments[] = { &Off, &Generic, nullptr };

ReverbContainer *S_FindEnvironment(int id)
{
	for (ReverbContainer *env = Environments; env != nullptr; env = env->Next)
	{
		if (env->ID == id)
		{
			return env;
		}
	}
	return nullptr;
}

ReverbContainer *S_FindEnvironment(const char *name)
{
	if (name == nullptr) return nullptr;
	for (ReverbContainer *env = Environments; env != nullptr; env = env->Next)
	{
		if (strcasecmp(env->Name, name) == 0)
		{
			return env;
		}
	}
	return nullptr;
}

// The REVERBS lumps come with the output's reverb; until then the built-in environments are all
// there is.
void S_ParseReverbDef()
{
}
