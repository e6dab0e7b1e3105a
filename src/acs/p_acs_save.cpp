// The script modules' part of a level archive: map variables and map arrays, and the string
// locks a level holds while it rests in a hub snapshot.

#include <strings.h>

#include "p_acs.h"
#include "farchive.h"
#include "g_save.h"
#include "m_png.h"
#include "files.h"
#include "c_dispatch.h"
#include "basictypes.h"
#include "errorexits.h"
#include "qstring.h"
#include "tarray.h"
#include "tmap.h"

// A run of n values: all zero is a single 0; otherwise the count from the first to the last
// non-zero value, the first index, and those values. Reading stores only what fits in n.
static void SerializeValueRun(FArchive &arc, int32_t *values, unsigned n)
{
	if (arc.IsStoring())
	{
		int first = -1, last = -1;
		for (unsigned i = 0; i < n; ++i)
		{
			if (values[i] != 0)
			{
				if (first < 0) first = int(i);
				last = int(i);
			}
		}
		if (first < 0)
		{
			int zero = 0;
			arc << zero;
			return;
		}
		int count = last - first + 1;
		arc << count << first;
		for (int i = first; i <= last; ++i)
		{
			arc << values[i];
		}
		return;
	}
	for (unsigned i = 0; i < n; ++i)
	{
		values[i] = 0;
	}
	int count, first;
	arc << count;
	if (count == 0)
	{
		return;
	}
	arc << first;
	if (count < 0)
	{
		I_Error("The savegame holds a damaged run of script variables\n");
	}
	// Values that fall before index 0 or past the end are read into nothing; the archive
	// runs out long before a huge count.
	for (int i = 0; i < count; ++i)
	{
		int32_t v;
		arc << v;
		int64_t at = int64_t(first) + i;
		if (at >= 0 && at < int64_t(n))
		{
			values[at] = v;
		}
	}
}

void FBehavior::SerializeVars(FArchive &arc)
{
	SerializeValueRun(arc, MapVarValues, NUM_MAPVARS);
	for (uint32_t i = 0; i < OwnArrayCount && i < OwnArrays.Size(); ++i)
	{
		ArrayBlock &block = OwnArrays[i];
		if (block.BlockElements.Size() > 0)
		{
			SerializeValueRun(arc, &block.BlockElements[0], block.BlockElements.Size());
		}
		else
		{
			int32_t none = 0;
			SerializeValueRun(arc, &none, 0);
		}
	}
}

void FBehavior::StaticSerializeModuleStates(FArchive &arc)
{
	DWORD modnum = StaticModules.Size();
	arc << modnum;
	if (arc.IsLoading() && modnum != StaticModules.Size())
	{
		I_Error("Level was saved with a different number of ACS modules. (Have %d, save has %d)",
			int(StaticModules.Size()), int(modnum));
	}
	for (FBehavior *module : StaticModules)
	{
		FString name = module->ShortName;
		arc << name;
		if (arc.IsLoading() && strcasecmp(name.GetChars(), module->ShortName) != 0)
		{
			I_Error("Level was saved with a different set or order of ACS modules. (Have %s, save has %s)",
				module->ShortName, name.GetChars());
		}
		if (SaveVersion >= 4516)
		{
			int size = int(module->DataLength);
			arc << size;
			if (arc.IsLoading() && size != int(module->DataLength))
			{
				I_Error("ACS module %s has changed from what was saved. (Have %d bytes, save has %d bytes)",
					module->ShortName, int(module->DataLength), size);
			}
		}
		module->SerializeVars(arc);
	}
}

//==========================================================================
//
// The savegame chunks of world and global variables and arrays
//
//==========================================================================

static const uint32_t WVAR_ID = PNG_ID('w', 'v', 'A', 'r');
static const uint32_t GVAR_ID = PNG_ID('g', 'v', 'A', 'r');
static const uint32_t WARR_ID = PNG_ID('w', 'a', 'R', 'r');
static const uint32_t GARR_ID = PNG_ID('g', 'a', 'R', 'r');

// The values up to the last non-zero one, as big-endian ints; no chunk when all are zero.
static void WriteVars(FILE *file, const int32_t *vars, unsigned count, uint32_t id)
{
	int last = -1;
	for (unsigned i = 0; i < count; ++i)
	{
		if (vars[i] != 0) last = int(i);
	}
	if (last < 0)
	{
		return;
	}
	TArray<uint8_t> data;
	for (int i = 0; i <= last; ++i)
	{
		uint32_t v = uint32_t(vars[i]);
		data.Push(uint8_t(v >> 24));
		data.Push(uint8_t(v >> 16));
		data.Push(uint8_t(v >> 8));
		data.Push(uint8_t(v));
	}
	M_AppendPNGChunk(file, id, &data[0], data.Size());
}

static void ReadVars(PNGHandle *png, int32_t *vars, unsigned count, uint32_t id)
{
	for (unsigned i = 0; i < count; ++i)
	{
		vars[i] = 0;
	}
	unsigned len = M_FindPNGChunk(png, id);
	// Values past the variables are ignored.
	for (unsigned i = 0; i < len / 4 && i < count; ++i)
	{
		uint8_t b[4];
		if (png->File->Read(b, 4) != 4)
		{
			break;
		}
		vars[i] = int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
	}
}

static void WriteArrays(FILE *file, FWorldGlobalArray *arrays, unsigned count, uint32_t id)
{
	int first = -1, last = -1;
	for (unsigned i = 0; i < count; ++i)
	{
		if (arrays[i].CountUsed() != 0)
		{
			if (first < 0) first = int(i);
			last = int(i);
		}
	}
	if (first < 0)
	{
		return;
	}
	FPNGChunkArchive arc(file, id);
	arc.WriteCount(DWORD(first));
	arc.WriteCount(DWORD(last));
	for (int i = first; i <= last; ++i)
	{
		arc.WriteCount(DWORD(arrays[i].CountUsed()));
		FWorldGlobalArray::ConstIterator it(arrays[i]);
		const FWorldGlobalArray::Pair *pair;
		while (it.NextPair(pair))
		{
			arc.WriteCount(DWORD(pair->Key));
			arc.WriteCount(DWORD(pair->Value));
		}
	}
}

static void ReadArrays(PNGHandle *png, FWorldGlobalArray *arrays, unsigned count, uint32_t id)
{
	for (unsigned i = 0; i < count; ++i)
	{
		arrays[i].Clear();
	}
	unsigned len = M_FindPNGChunk(png, id);
	if (len == 0)
	{
		return;
	}
	FPNGChunkArchive arc(png->File->GetFile(), id, len);
	DWORD first = arc.ReadCount(), last = arc.ReadCount();
	if (first > last)
	{
		return;
	}
	for (DWORD i = first; i <= last; ++i)
	{
		DWORD pairs = arc.ReadCount();
		for (DWORD j = 0; j < pairs; ++j)
		{
			int32_t key = int32_t(arc.ReadCount());
			int32_t value = int32_t(arc.ReadCount());
			// An array number outside the list is read and dropped.
			if (i < count)
			{
				arrays[i].Insert(key, value);
			}
		}
	}
}

static const uint32_t ASTR_ID = PNG_ID('a', 's', 'T', 'r');

void ACSStringPool::WriteStrings(FILE *file, uint32_t id) const
{
	if (Pool.Size() == 0)
	{
		return;
	}
	FPNGChunkArchive arc(file, id);
	int32_t size = int32_t(Pool.Size());
	arc << size;
	for (unsigned i = 0; i < Pool.Size(); ++i)
	{
		const PoolEntry &entry = Pool[i];
		if (entry.Next != FREE_ENTRY)
		{
			FString text = entry.Text;
			arc.WriteCount(i);
			arc << text;
			arc.WriteCount(entry.LockCount & 0x7FFFFFFF);
		}
	}
	arc.WriteCount(0xFFFFFFFFu);
}

void ACSStringPool::ReadStrings(PNGHandle *png, uint32_t id)
{
	Clear();
	unsigned len = M_FindPNGChunk(png, id);
	if (len == 0)
	{
		return;
	}
	FPNGChunkArchive arc(png->File->GetFile(), id, len);
	int32_t size;
	arc << size;
	// The pool never holds more entries than its limit; the array grows only as far as the
	// listed entries reach, so a size the data does not back allocates nothing.
	if (size < 0 || size > MAX_ENTRIES)
	{
		I_Error("The savegame's script string pool claims %d entries\n", int(size));
	}
	for (;;)
	{
		DWORD index = arc.ReadCount();
		if (index == 0xFFFFFFFFu)
		{
			break;
		}
		if (index >= DWORD(size) || (index < Pool.Size() && Pool[index].Next != FREE_ENTRY))
		{
			Clear();
			I_Error("The savegame's script string pool lists entry %u twice or past its end\n", unsigned(index));
		}
		while (Pool.Size() <= index)
		{
			PoolEntry &free = Pool[Pool.Reserve(1)];
			free.Text = FString();
			free.HashValue = 0;
			free.Next = FREE_ENTRY;
			free.LockCount = 0;
		}
		PoolEntry &entry = Pool[index];
		arc << entry.Text;
		entry.LockCount = arc.ReadCount() & 0x7FFFFFFF;
		entry.HashValue = SuperFastHash(entry.Text.GetChars(), entry.Text.Len());
		unsigned bucket = entry.HashValue % NUM_BUCKETS;
		entry.Next = Buckets[bucket];
		Buckets[bucket] = index;
	}
	for (LowestFree = 0; LowestFree < Pool.Size() && Pool[LowestFree].Next != FREE_ENTRY; ++LowestFree)
	{
	}
}

void P_WriteACSVars(FILE *file)
{
	WriteVars(file, ACS_WorldVars, NUM_WORLDVARS, WVAR_ID);
	WriteVars(file, ACS_GlobalVars, NUM_GLOBALVARS, GVAR_ID);
	WriteArrays(file, ACS_WorldArrays, NUM_WORLDVARS, WARR_ID);
	WriteArrays(file, ACS_GlobalArrays, NUM_GLOBALVARS, GARR_ID);
	GlobalACSStrings.WriteStrings(file, ASTR_ID);
}

void P_ReadACSVars(PNGHandle *png)
{
	ReadVars(png, ACS_WorldVars, NUM_WORLDVARS, WVAR_ID);
	ReadVars(png, ACS_GlobalVars, NUM_GLOBALVARS, GVAR_ID);
	ReadArrays(png, ACS_WorldArrays, NUM_WORLDVARS, WARR_ID);
	ReadArrays(png, ACS_GlobalArrays, NUM_GLOBALVARS, GARR_ID);
	GlobalACSStrings.ReadStrings(png, ASTR_ID);
	png->File->Seek(0, SEEK_SET);
}
