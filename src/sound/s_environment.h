// Reverb environments: named sets of reverb settings with a 16-bit id (high byte and low byte).
// The built-in environments come first in the list; sound definitions add more. For now the list
// holds names and ids, which map loading looks up for the sound zones.
#ifndef __S_ENVIRONMENT_H__
#define __S_ENVIRONMENT_H__

#include "basictypes.h"

struct ReverbContainer
{
	ReverbContainer *Next;
	const char *Name;
	WORD ID;
	bool Builtin;
};

// Every known environment, built-in ones first.
extern ReverbContainer *Environments;
// The built-in environments; the first is the fallback for ids that are not found.
extern ReverbContainer *DefaultEnvironments[];

ReverbContainer *S_FindEnvironment(int id);
ReverbContainer *S_FindEnvironment(const char *name);

#endif
