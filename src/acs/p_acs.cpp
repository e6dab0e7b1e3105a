// Script modules of the level.
#include "p_acs.h"

#include <string.h>

#include "files.h"
#include "m_random.h"
#include "w_wad.h"

// The level scripts' random stream. It is one of the streams of the network consistency sum, so
// it exists from start-up and every new game seeds it; made on first look-up instead, it would
// stay unseeded through the first game and make that game's sums differ from every later one's.
FRandom pr_acs("ACS");

TArray<FBehavior *> FBehavior::StaticModules;

FBehavior::FBehavior(int lumpnum, TArray<BYTE> &data)
	: LumpNum(lumpnum), Good(false)
{
	Data = data;
	// A module starts with "ACS" and a format byte (0, 'E' or 'e') and names the offset of its
	// directory, which must lie inside the module.
	if (Data.Size() >= 8 && memcmp(&Data[0], "ACS", 3) == 0 &&
		(Data[3] == 0 || Data[3] == 'E' || Data[3] == 'e'))
	{
		DWORD dirofs = Data[4] | (Data[5] << 8) | (Data[6] << 16) | (DWORD(Data[7]) << 24);
		Good = dirofs >= 8 && dirofs <= Data.Size();
	}
}

FBehavior *FBehavior::StaticLoadModule(int lumpnum, FileReader *fr, int len)
{
	TArray<BYTE> data;
	if (fr == nullptr)
	{
		if (lumpnum < 0 || lumpnum >= Wads.GetNumLumps())
		{
			return nullptr;
		}
		len = Wads.LumpLength(lumpnum);
		data.Resize(len);
		if (len > 0) Wads.ReadLump(lumpnum, &data[0]);
	}
	else
	{
		if (len < 0)
		{
			return nullptr;
		}
		data.Resize(len);
		if (len > 0 && fr->Read(&data[0], len) != len)
		{
			return nullptr;
		}
	}
	FBehavior *module = new FBehavior(lumpnum, data);
	StaticModules.Push(module);
	return module;
}

bool FBehavior::StaticCheckAllGood()
{
	for (FBehavior *module : StaticModules)
	{
		if (!module->Good)
		{
			return false;
		}
	}
	return true;
}

void FBehavior::StaticUnloadModules()
{
	for (FBehavior *module : StaticModules)
	{
		delete module;
	}
	StaticModules.Clear();
}
