// The command line as an ordered list of argument strings, queried by option name and rearranged
// by start-up (response files, gathered file names, restarts).
// An option is an argument beginning with '-' or '+'; its values are the arguments after it up to
// the next option. Option names compare case-insensitively. Index 0 is the program path and is
// never reported by a search.
#ifndef __M_ARGV_H__
#define __M_ARGV_H__

#include "dobject.h"
#include "qstring.h"
#include "tarray.h"

// The list is a collected object; Args is one of the collector's roots. Lists are made with new
// and dropped with Destroy, like every collected object.
class DArgs : public DObject
{
	DECLARE_CLASS(DArgs, DObject)

public:
	DArgs();
	DArgs(const DArgs &args);
	DArgs(int argc, char **argv);
	DArgs(int argc, FString *argv);
	virtual ~DArgs();

	DArgs &operator=(const DArgs &other);

	void AppendArg(FString arg);
	void AppendArgs(int argc, const FString *argv);
	void RemoveArg(int argindex);
	void RemoveArgs(const char *check);
	void SetArgs(int argc, char **argv);
	void CollectFiles(const char *param, const char *extension);
	DArgs *GatherFiles(const char *param) const;

	// The index of the first argument at or after start equal to check, or 0.
	int CheckParm(const char *check, int start = 1) const;
	// Finds the option and counts its values; *outargs points at the first value (null when the
	// option is absent). The values lie one after another in the list.
	int CheckParmList(const char *check, FString **outargs, int start = 1) const;
	// The argument right after the option, or null when there is no value.
	const char *CheckValue(const char *check) const;
	const char *GetArg(int arg) const;
	FString *GetArgList(int arg) const;
	FString TakeValue(const char *check);
	int NumArgs() const;
	void FlushArgs();

private:
	TArray<FString> Argv;
};

extern DArgs *Args;

// Splices the contents of every "@file" argument into Args, recursively up to a limit.
void M_FindResponseFile();
// Splits text into words. Called once with argv null to count (returns the bytes the words need);
// then with argv[0] pointing at a text area of that size to fill argv.
int ParseCommandLine(const char *args, int *argc, char **argv);

#endif
