// Translation tables.

#include <string.h>

#include "r_translate.h"
#include "v_video.h"

FRemapTable::FRemapTable(int count)
	: Remap(nullptr), Colors(nullptr), NativePal(nullptr), Count(0), Inert(false)
{
	Alloc(count);
}

FRemapTable::FRemapTable(const FRemapTable &o)
	: Remap(nullptr), Colors(nullptr), NativePal(nullptr), Count(0), Inert(false)
{
	*this = o;
}

FRemapTable::~FRemapTable()
{
	Free();
}

void FRemapTable::Alloc(int count)
{
	if (count < 1) count = 1;
	if (count > 256) count = 256;
	Count = count;
	// One block: the remap bytes, padded so the colours after them are aligned.
	size_t remapsize = (size_t(count) + 3) & ~size_t(3);
	Remap = new BYTE[remapsize + size_t(count) * sizeof(PalEntry)];
	Colors = reinterpret_cast<PalEntry *>(Remap + remapsize);
}

void FRemapTable::Free()
{
	delete NativePal;
	NativePal = nullptr;
	delete[] Remap;
	Remap = nullptr;
	Colors = nullptr;
	Count = 0;
}

FRemapTable &FRemapTable::operator=(const FRemapTable &o)
{
	if (&o == this)
	{
		return *this;
	}
	if (o.Count != Count)
	{
		Free();
		Alloc(o.Count);
	}
	Inert = o.Inert;
	memcpy(Remap, o.Remap, size_t(Count));
	memcpy((void *)Colors, o.Colors, size_t(Count) * sizeof(PalEntry));
	return *this;
}

bool FRemapTable::operator==(const FRemapTable &o) const
{
	return &o == this || (o.Count == Count && memcmp(o.Colors, Colors, size_t(Count) * sizeof(PalEntry)) == 0);
}

void FRemapTable::MakeIdentity()
{
	for (int i = 0; i < Count; ++i)
	{
		Remap[i] = BYTE(i);
		Colors[i] = GPalette.Entries[i];
		if (i != 0)
		{
			Colors[i] = PalEntry(255, Colors[i].GetRed(), Colors[i].GetGreen(), Colors[i].GetBlue());
		}
	}
}

bool FRemapTable::IsIdentity() const
{
	for (int i = 0; i < Count; ++i)
	{
		if (Remap[i] != i) return false;
	}
	return true;
}
