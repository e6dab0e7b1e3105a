// Variables kept by code that reads them often without linking to them.
#ifndef __C_CVARREF_H__
#define __C_CVARREF_H__

class FBaseCVar;

// A number that changes whenever a name may come to find another variable (one was added,
// replaced or removed).
unsigned C_CVarListGeneration();

// A variable found by name once and again only after the list changed: for code that reads, on
// every tic, a variable it cannot link to (defined by a library above it, or created at run time).
class FCVarRef
{
public:
	explicit FCVarRef(const char *name) : Name(name) {}
	// The variable, or null while none has the name.
	FBaseCVar *Get();
	// Its value as an integer; 0 while it does not exist.
	int GetInt();

private:
	const char *Name;
	FBaseCVar *Var = nullptr;
	unsigned Generation = 0;
};

#endif
