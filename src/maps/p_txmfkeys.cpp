// Custom "user_" values of text-map lines, sides and sectors, kept per object for level scripts.
#include <stdint.h>
#include <stdlib.h>

#include "p_txmf.h"
#include "m_clampint.h"
#include "tmap.h"
#include "xs_Float.h"

namespace
{

// One map per object kind: line, side, sector, thing. Thing values go to the thing store instead,
// so the last stays empty.
TMap<int, FTXMFKeys> &KeysOfKind(int type)
{
	static TMap<int, FTXMFKeys> keys[4];
	return keys[type];
}

int CompareKeys(const void *a, const void *b)
{
	return int(((const FTXMFKey *)a)->Key) - int(((const FTXMFKey *)b)->Key);
}

// Fixed point from a double, saturated.
fixed_t SaturatedFix(double v)
{
	return ClampToFixedRounded(v);
}

}

FTXMFKey &FTXMFKey::operator=(int val)
{
	Type = TXMF_Int;
	IntVal = val;
	FloatVal = val;
	StringVal = "";
	return *this;
}

FTXMFKey &FTXMFKey::operator=(double val)
{
	Type = TXMF_Float;
	IntVal = val >= 2147483647.0 ? 2147483647 : val <= -2147483648.0 ? int(0x80000000u) : val == val ? int(val) : 0;
	FloatVal = val;
	StringVal = "";
	return *this;
}

FTXMFKey &FTXMFKey::operator=(const FString &val)
{
	Type = TXMF_String;
	// Digits past the integer range saturate rather than wrap.
	long long i = strtoll(val.GetChars(), nullptr, 0);
	IntVal = i > INT32_MAX ? INT32_MAX : i < INT32_MIN ? INT32_MIN : int(i);
	FloatVal = strtod(val.GetChars(), nullptr);
	StringVal = val;
	return *this;
}

void FTXMFKeys::Sort()
{
	if (Size() > 1)
	{
		// Insertion sort keeps it stable and needs no scratch copy of the records.
		for (unsigned i = 1; i < Size(); i++)
		{
			for (unsigned j = i; j > 0 && CompareKeys(&(*this)[j - 1], &(*this)[j]) > 0; j--)
			{
				FTXMFKey tmp = (*this)[j];
				(*this)[j] = (*this)[j - 1];
				(*this)[j - 1] = tmp;
			}
		}
	}
	Sorted = true;
}

FTXMFKey *FTXMFKeys::Find(FName key)
{
	if (!Sorted)
	{
		Sort();
	}
	int lo = 0, hi = int(Size()) - 1;
	while (lo <= hi)
	{
		int mid = lo + (hi - lo) / 2;
		int d = int((*this)[mid].Key) - int(key);
		if (d == 0) return &(*this)[mid];
		if (d < 0) lo = mid + 1;
		else hi = mid - 1;
	}
	return nullptr;
}

FTXMFKeys &P_TXMFKeysOf(int type, int index)
{
	return KeysOfKind(type)[index];
}

static FTXMFKey *FindKey(int type, int index, const char *key)
{
	if (type < 0 || type > 3)
	{
		return nullptr;
	}
	FTXMFKeys *keys = KeysOfKind(type).CheckKey(index);
	if (keys == nullptr)
	{
		return nullptr;
	}
	FName name(key, true);
	return name == NAME_None ? nullptr : keys->Find(name);
}

int GetTXMFInt(int type, int index, const char *key)
{
	FTXMFKey *k = FindKey(type, index, key);
	return k != nullptr ? k->IntVal : 0;
}

fixed_t GetTXMFFixed(int type, int index, const char *key)
{
	FTXMFKey *k = FindKey(type, index, key);
	return k != nullptr ? SaturatedFix(k->FloatVal) : 0;
}

void P_RenumberTXMFLines(const TArray<int> &map)
{
	TMap<int, FTXMFKeys> &lines = KeysOfKind(TXMF_Line);
	if (lines.CountUsed() == 0)
	{
		return;
	}
	TMap<int, FTXMFKeys> renumbered;
	for (unsigned i = 0; i < map.Size(); i++)
	{
		FTXMFKeys *keys = lines.CheckKey(map[i]);
		if (keys != nullptr)
		{
			renumbered[int(i)] = *keys;
		}
	}
	lines.TransferFrom(renumbered);
}

void P_ClearTXMFKeys()
{
	for (int i = 0; i < 4; i++)
	{
		KeysOfKind(i).Clear(1);
	}
}
