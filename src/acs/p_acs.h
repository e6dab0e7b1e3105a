// Compiled level scripts: the script modules of the level. For now a module is the checked image
// of a BEHAVIOR lump or a script library; the interpreter joins it here.
#ifndef __P_ACS_H__
#define __P_ACS_H__

#include "basictypes.h"
#include "tarray.h"

class FileReader;

class FBehavior
{
public:
	// Loads a module from lumpnum, or from len bytes of the reader when lumpnum is -1. Null
	// when nothing could be read; a module whose header is damaged is kept but not good.
	static FBehavior *StaticLoadModule(int lumpnum, FileReader *fr = nullptr, int len = 0);
	// Whether every loaded module is good.
	static bool StaticCheckAllGood();
	static void StaticUnloadModules();
	static int StaticModuleCount() { return (int)StaticModules.Size(); }

	bool IsGood() const { return Good; }
	int GetLumpNum() const { return LumpNum; }

private:
	FBehavior(int lumpnum, TArray<BYTE> &data);

	TArray<BYTE> Data;
	int LumpNum;
	bool Good;

	static TArray<FBehavior *> StaticModules;
};

#endif
