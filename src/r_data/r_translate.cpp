// Translation tables (see r_translate.h).

#include "r_data/r_translate.h"

FRemapTable::FRemapTable(int count)
{
	if (count < 1) count = 1;
	if (count > 256) count = 256;
	Count = count;
	// One block: the remap bytes, then the colours, aligned for them.
	size_t bytes = (size_t(count) + 3) & ~size_t(3);
	Remap = new BYTE[bytes + sizeof(PalEntry) * count];
	Colors = reinterpret_cast<PalEntry *>(Remap + bytes);
	NativePal = nullptr;
	Inert = false;
	MakeIdentity();
}

FRemapTable::~FRemapTable()
{
	delete[] Remap;
}

void FRemapTable::MakeIdentity()
{
	for (int i = 0; i < Count; ++i)
	{
		Remap[i] = BYTE(i);
		Colors[i] = PalEntry(GPalette.Entries[i].d | 0xFF000000);
	}
	if (Count > 0) Colors[0] = PalEntry(Colors[0].d & 0x00FFFFFF);
}
