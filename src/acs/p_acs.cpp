// Script modules of the level: reading object modules in all their layouts, binding libraries,
// and the lookups the threads and the interpreter use.
//
// Every count, offset and size a module names is checked here against the bytes that hold it.
// A module whose header is accepted is kept in the list (its position is its library number), but
// a damaged one is marked invalid with a message naming the damage; the map loader then unloads
// all modules and the map runs without scripts.
#include "p_acs.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "cmdlib.h"
#include "files.h"
#include "templates.h"
#include "m_random.h"
#include "sc_man.h"
#include "v_text.h"
#include "w_wad.h"
#include "printing.h"
#include "resourcefile.h"

// The level scripts' random stream. It is one of the streams of the network consistency sum, so
// it exists from start-up and every new game seeds it; made on first look-up instead, it would
// stay unseeded through the first game and make that game's sums differ from every later one's.
FRandom pr_acs("ACS");

// The list owns its modules. They are appended one at a time and removed all at once: taking one
// out of the middle would shift the library numbers that ModuleTag and string values already
// carry.
TArray<FBehavior *> FBehavior::StaticModules;

// Map arrays of all kinds together may not ask for more elements than this: a damaged count must
// not become a huge allocation.
static const uint64_t MAX_ARRAY_ELEMENTS = 1 << 24;
// Local slots of a script or function, arrays included.
static const int MAX_LOCAL_SLOTS = 65535;

// Indexed by script type, so type 4 prints as "Enter". The table has 16 entries, and
// StaticStartTypedScripts tests the type before it indexes here.
static const char *const TypeNames[16] =
{
	"Closed", "Open", "Respawn", "Death", "Enter", "Pickup", "BlueReturn", "RedReturn",
	"WhiteReturn", "Unknown", "Unknown", "Unknown", "Lightning", "Unloading", "Disconnect", "Return",
};

static inline uint32_t Read32(const uint8_t *p)
{
	// The top byte is widened to unsigned before the shift, because shifting a byte of 0x80 or
	// more by 24 as an int would run into the sign bit.
	return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

static inline uint16_t Read16(const uint8_t *p)
{
	return uint16_t(p[0] | (p[1] << 8));
}

// Builds the value Read32 returns for the same four bytes, so ids can be compared as integers:
// 'A','C','S','e' gives 0x65534341. The casts keep a signed char from spreading its sign over the
// higher bytes.
static inline uint32_t MakeID(char a, char b, char c, char d)
{
	return uint8_t(a) | (uint8_t(b) << 8) | (uint8_t(c) << 16) | (uint32_t(uint8_t(d)) << 24);
}

void ACSProfileInfo::Reset()
{
	InstrTotal = 0;
	RunCount = 0;
	// The minimum starts at the largest value so that the first run replaces it. Runs of 5 and 3
	// instructions then leave total 8, count 2, minimum 3 and maximum 5.
	InstrMin = 0xFFFFFFFFu;
	InstrMax = 0;
}

void ACSProfileInfo::AddRun(uint32_t instrs)
{
	InstrTotal += instrs;
	RunCount++;
	if (instrs < InstrMin) InstrMin = instrs;
	if (instrs > InstrMax) InstrMax = instrs;
}

// Turns an array number and index into a slot among the script's locals. With arrays of 10 and 5
// elements starting at slot 20, array 1 index 3 is slot 30 + 3 = 33. The unsigned casts make
// negative numbers fail the same tests as large ones, and slot is left untouched on failure.
bool ACSLocalArrays::Slot(int arraynum, int index, int &slot) const
{
	if ((unsigned)arraynum >= ArrayCount || (unsigned)index >= ArrayEntries[arraynum].EntryLength)
	{
		return false;
	}
	slot = ArrayEntries[arraynum].FirstSlot + index;
	return true;
}

// Returns false and leaves value alone when the array or index does not exist. The locals must
// hold every slot the layout hands out, since the block's own size is not known here.
bool ACSLocalArrays::Get(const int32_t *locals, int arraynum, int index, int32_t &value) const
{
	int slot;
	if (!Slot(arraynum, index, slot))
	{
		return false;
	}
	value = locals[slot];
	return true;
}

bool ACSLocalArrays::Set(int32_t *locals, int arraynum, int index, int32_t value) const
{
	int slot;
	if (!Slot(arraynum, index, slot))
	{
		return false;
	}
	locals[slot] = value;
	return true;
}

// A negative number is a negated name index, as LoadScriptsDirectory stores for named scripts. If
// the index matches no name, the plain number is printed instead.
FString ScriptPresentation(int script)
{
	FString out;
	if (script < 0)
	{
		FName name = (ENamedName)(-script);
		if (name.IsValidName())
		{
			out.Format("script \"%s\"", name.GetChars());
			return out;
		}
	}
	out.Format("script %d", script);
	return out;
}

FBehavior::FBehavior()
{
	ModuleFormat = ACSFMT_Invalid;
	SourceLump = -1;
	DataLength = 0;
	FirstChunk = 0;
	OwnArrayCount = 0;
	StringTableOffset = 0;
	StringTableBase = 0;
	memset(MapVarValues, 0, sizeof(MapVarValues));
	for (int i = 0; i < NUM_MAPVARS; i++)
	{
		// Each map variable is reached through a pointer. It starts at the module's own value, and
		// BindImports redirects it to a library's value when the variable is imported.
		MapVarSlots[i] = &MapVarValues[i];
	}
	ModuleTag = 0;
	memset(ShortName, 0, sizeof(ShortName));
}

// Does not take the module out of StaticModules. A module that Init rejects was not yet in the
// list, and StaticUnloadModules clears the list itself.
FBehavior::~FBehavior()
{
}

// Returns the module already loaded from the same lump, or loads a new one. Null means no usable
// header or a full list. A module that is damaged past its header is still returned and stays in
// the list, so callers must look at StaticCheckAllGood before running anything.
FBehavior *FBehavior::StaticLoadModule(int lumpnum, FileReader *fr, int len)
{
	if (lumpnum == -1 && fr == nullptr)
	{
		return nullptr;
	}
	// A module read from a file reader without a lump has no lump number to compare, so it is
	// loaded anew each time. For lumps this search also ends circular loading: a library that
	// names a module still being loaded gets that module back.
	if (lumpnum != -1)
	{
		for (FBehavior *module : StaticModules)
		{
			if (module->SourceLump == lumpnum)
			{
				return module;
			}
		}
	}
	// A module's position is the library number in the top bits of its string values, and number
	// 0x7FF marks the pool's strings: a module at that position or past it would have its strings
	// read as another's. The limit also bounds how deep libraries that load libraries nest.
	if (StaticModules.Size() >= unsigned(STRPOOL_LIBRARYID))
	{
		Printf(TEXTCOLOR_RED "%s: too many ACS modules; this one is not loaded\n",
			lumpnum >= 0 ? Wads.GetLumpFullName(lumpnum) : "BEHAVIOR");
		return nullptr;
	}
	FBehavior *module = new FBehavior;
	if (!module->Init(lumpnum, fr, len))
	{
		delete module;
		const char *name = lumpnum >= 0 ? Wads.GetLumpFullName(lumpnum) : nullptr;
		Printf(TEXTCOLOR_RED "%s: invalid ACS module\n", name != nullptr ? name : "BEHAVIOR");
		return nullptr;
	}
	return module;
}

bool FBehavior::StaticCheckAllGood()
{
	for (FBehavior *module : StaticModules)
	{
		if (!module->IsGood())
		{
			return false;
		}
	}
	return true;
}

// Modules hold pointers into each other's variables and arrays, so they are dropped together. The
// destructor follows none of those pointers, which lets them be deleted one after another.
void FBehavior::StaticUnloadModules()
{
	for (int i = (int)StaticModules.Size() - 1; i >= 0; i--)
	{
		delete StaticModules[i];
	}
	StaticModules.Clear();
}

FBehavior *FBehavior::StaticGetModule(int pos)
{
	if ((unsigned)pos >= StaticModules.Size())
	{
		return nullptr;
	}
	return StaticModules[pos];
}

void FBehavior::StaticLoadDefaultModules()
{
	int lump, lastlump = 0;
	// The position in lastlump carries the search on from the previous hit, so the libraries named
	// in every LOADACS lump are loaded and not just those of one lump.
	while ((lump = Wads.FindLump("LOADACS", &lastlump)) != -1)
	{
		FScanner sc(lump);
		while (sc.GetString())
		{
			int acslump = Wads.CheckNumForName(sc.TokenText, ns_acslibrary);
			if (acslump >= 0)
			{
				// The result is not needed: a library named twice is found in the list again, and
				// failures are printed by the loader.
				StaticLoadModule(acslump);
			}
			else
			{
				Printf(TEXTCOLOR_RED "Could not find autoloaded ACS library %s\n", sc.TokenText);
			}
		}
	}
}

// Searches the modules in load order, so when two define the same number the one loaded first
// wins. The module argument is set only when a script is found.
const ScriptPtr *FBehavior::StaticFindScript(int script, FBehavior *&module)
{
	for (FBehavior *m : StaticModules)
	{
		// Damaged empties the script directory, but a failed import in BindImports marks the
		// module invalid and leaves its directory filled. Without this test its scripts would
		// still be found.
		if (m->ModuleFormat == ACSFMT_Invalid)
		{
			continue;
		}
		const ScriptPtr *code = m->FindScript(script);
		if (code != nullptr)
		{
			module = m;
			return code;
		}
	}
	return nullptr;
}

const char *FBehavior::StaticLookupString(uint32_t index)
{
	// The comparison is signed, so a negative value is not taken for a pool string. It goes on to
	// the module lookup, where its top bits give a number beyond the last module the list can
	// hold, and the result is null.
	if (int32_t(index) >= STRPOOL_LIBRARYID_OR)
	{
		return GlobalACSStrings.GetString(int32_t(index));
	}
	FBehavior *module = StaticGetModule(int(index >> LIBRARYID_SHIFT));
	// The low 16 bits are the string's index within its module; the library number has already
	// been used to pick the module.
	return module != nullptr ? module->LookupString(index & 0xFFFF) : nullptr;
}

// Returns false so that checks can report and fail in one statement. It has to run before
// LoadLibraries: clearing the own arrays later would leave libraries that bound to them with
// dangling pointers.
bool FBehavior::Damaged(const char *what)
{
	Printf(TEXTCOLOR_RED "%s: damaged ACS module: %s\n", ShortName, what);
	ModuleFormat = ACSFMT_Invalid;
	// Nothing half-read stays reachable: the module only waits to be unloaded.
	ScriptDir.Clear();
	FunctionDir.Clear();
	FunctionProfiles.Clear();
	ArrayRefs.Clear();
	OwnArrays.Clear();
	OwnArrayCount = 0;
	JumpTargets.Clear();
	StringTableOffset = 0;
	return false;
}

// Reads the module and checks its header; once the header is accepted the module is in the
// list, and later damage only marks it invalid.
bool FBehavior::Init(int lumpnum, FileReader *fr, int len)
{
	SourceLump = lumpnum;
	if (fr == nullptr)
	{
		if (lumpnum < 0 || lumpnum >= Wads.GetNumLumps())
		{
			return false;
		}
		len = Wads.LumpLength(lumpnum);
	}
	// This minimum covers the reads of the first eight bytes below and keeps DataLength - 4 from
	// wrapping when the classic directory offset is tested.
	if (len < 32)
	{
		return false;
	}
	ModuleData.Resize(len);
	if (fr != nullptr)
	{
		if (fr->Read(&ModuleData[0], len) != len)
		{
			return false;
		}
	}
	else
	{
		Wads.ReadLump(lumpnum, &ModuleData[0]);
	}
	const uint8_t *data = &ModuleData[0];
	if (memcmp(data, "ACS", 3) != 0)
	{
		return false;
	}
	switch (data[3])
	{
	case 0: ModuleFormat = ACSFMT_Classic; break;
	case 'E': ModuleFormat = ACSFMT_Chunked; break;
	case 'e': ModuleFormat = ACSFMT_Compact; break;
	default: return false;
	}

	// The size is taken before the push, so it equals the position this module is about to get.
	// From here on Init returns true even for damage, because returning false would make the
	// caller delete a module that is still in the list.
	ModuleTag = StaticModules.Size() << LIBRARYID_SHIFT;
	StaticModules.Push(this);
	if (fr != nullptr || lumpnum < 0)
	{
		strcpy(ShortName, "BEHAVIOR");
	}
	else
	{
		Wads.GetLumpName(ShortName, lumpnum);
		// A lump name of a full eight characters leaves no room for a terminator of its own.
		ShortName[8] = 0;
	}

	DataLength = len;
	uint32_t dirofs = Read32(data + 4);
	if (ModuleFormat == ACSFMT_Classic)
	{
		// A classic module has no chunks. Starting the chunk area at its end makes FindChunk
		// return null for any id.
		FirstChunk = DataLength;
		// A module with the classic header may still carry chunks: the real format marker then
		// sits in the four bytes before the directory and the chunk offset in the four before
		// that. With a directory at 100, the marker is at 96, the offset at 92, and the chunk area
		// ends at 92.
		if (dirofs >= 24 && dirofs <= DataLength)
		{
			uint32_t marker = Read32(data + dirofs - 4);
			if (marker == MakeID('A', 'C', 'S', 'e') || marker == MakeID('A', 'C', 'S', 'E'))
			{
				ModuleFormat = marker == MakeID('A', 'C', 'S', 'e') ? ACSFMT_Compact : ACSFMT_Chunked;
				FirstChunk = Read32(data + dirofs - 8);
				DataLength = dirofs - 8;
			}
		}
	}
	else
	{
		FirstChunk = dirofs;
	}
	if (ModuleFormat != ACSFMT_Classic)
	{
		// An offset equal to DataLength is accepted and means a module without chunks.
		if (FirstChunk > DataLength)
		{
			Damaged("the first chunk lies outside the module");
			return true;
		}
		if (!CheckChunks())
		{
			return true;
		}
	}
	else if (dirofs > DataLength - 4)
	{
		Damaged("the script directory lies outside the module");
		return true;
	}

	if (!LoadScriptsDirectory())
	{
		return true;
	}

	// The string table.
	if (ModuleFormat == ACSFMT_Classic)
	{
		uint32_t count = Read32(data + dirofs);
		// The string table follows the script directory: a 4-byte count, then 12 bytes per script.
		// A directory at 100 with 3 scripts puts it at 100 + 4 + 36 = 140. Four more bytes must
		// fit for the string count.
		uint64_t table = uint64_t(dirofs) + 4 + uint64_t(count) * 12;
		if (table + 4 > DataLength)
		{
			Damaged("the string table lies outside the module");
			return true;
		}
		StringTableOffset = uint32_t(table);
		StringTableBase = 0;
		if (!UnescapeStringTable(StringTableOffset, DataLength, 0, false))
		{
			return true;
		}
	}
	else
	{
		// Has to come before the search for STRL, because decoding renames the scrambled chunks to
		// STRL.
		if (!UnencryptStrings())
		{
			return true;
		}
		const uint8_t *strl = FindChunk(MakeID('S', 'T', 'R', 'L'));
		if (strl != nullptr)
		{
			uint32_t table = uint32_t(strl - data) + 8;
			if (ChunkLength(strl) < 12)
			{
				Damaged("the string table is too short");
				return true;
			}
			StringTableOffset = table;
			// Offsets in this layout count from the table itself. The base is at least 8 here, and
			// LookupString takes a base other than 0 as the sign of the longer table header.
			StringTableBase = table;
			if (!UnescapeStringTable(table, table + ChunkLength(strl), table, true))
			{
				return true;
			}
		}
	}

	if (ModuleFormat == ACSFMT_Classic)
	{
		DPrintf("Loaded %d scripts, %d functions\n", (int)ScriptDir.Size(), 0);
		return true;
	}

	// Functions.
	const uint8_t *chunk = FindChunk(MakeID('F', 'U', 'N', 'C'));
	if (chunk != nullptr)
	{
		unsigned count = ChunkLength(chunk) / 8;
		FunctionDir.Resize(count);
		// Kept the same length as FunctionDir, since a function and its profile share one index.
		FunctionProfiles.Resize(count);
		for (unsigned i = 0; i < count; i++)
		{
			const uint8_t *rec = chunk + 8 + i * 8;
			ScriptFunction &func = FunctionDir[i];
			func.ArgCount = rec[0];
			func.LocalSlots = rec[1];
			func.ReturnsValue = rec[2];
			func.LibraryIndex = rec[3];
			func.CodeOffset = Read32(rec + 4);
			// With a library index of 0 the offset is an address in this module; otherwise it is a
			// function number in a library and cannot be tested as an address. Offset 0 with
			// library index 0 passes and marks an import that BindImports has yet to resolve.
			if (func.LibraryIndex == 0 && func.CodeOffset >= ModuleData.Size())
			{
				Damaged("a function's code lies outside the module");
				return true;
			}
			FunctionProfiles[i].Reset();
		}
		if (count > 0)
		{
			for (const uint8_t *fary = FindChunk(MakeID('F', 'A', 'R', 'Y')); fary != nullptr; fary = NextChunk(fary))
			{
				if (ChunkLength(fary) < 6)
				{
					continue;
				}
				unsigned funcnum = Read16(fary + 8);
				if (funcnum >= count)
				{
					continue;
				}
				ScriptFunction &func = FunctionDir[funcnum];
				int endslot;
				// Arrays are laid out behind the arguments and plain locals, and LocalSlots does
				// not count the arguments. With 2 arguments, 3 locals and one array of 10, the
				// array takes slots 5 to 14, endslot is 15 and LocalSlots becomes 13.
				if (!ReadLocalArrays(fary, func.LocalSlots + func.ArgCount, func.ArrayLayout, endslot))
				{
					return true;
				}
				func.LocalSlots = endslot - func.ArgCount;
			}
		}
	}

	// The jump table is the first JUMP chunk; later ones are not read.
	chunk = FindChunk(MakeID('J', 'U', 'M', 'P'));
	if (chunk != nullptr)
	{
		// A remainder of fewer than four bytes at the end of the chunk is ignored.
		for (uint32_t i = 0; i + 4 <= ChunkLength(chunk); i += 4)
		{
			JumpTargets.Push(int32_t(Read32(chunk + 8 + i)));
		}
	}

	// Runs before the arrays are set up, because a variable that stands for an array has its value
	// replaced by the array's number.
	for (chunk = FindChunk(MakeID('M', 'I', 'N', 'I')); chunk != nullptr; chunk = NextChunk(chunk))
	{
		uint32_t length = ChunkLength(chunk);
		if (length < 4)
		{
			continue;
		}
		uint32_t first = Read32(chunk + 8);
		// The first word is the number of the first variable and the rest are values, so a chunk
		// of 12 bytes sets two variables.
		uint32_t count = length / 4 - 1;
		// Testing first on its own keeps the subtraction from wrapping, and a count of 0 with
		// first equal to NUM_MAPVARS still passes.
		if (first > NUM_MAPVARS || count > NUM_MAPVARS - first)
		{
			Damaged("map variable initialisers name variables beyond the last");
			return true;
		}
		for (uint32_t i = 0; i < count; i++)
		{
			MapVarValues[first + i] = int32_t(Read32(chunk + 12 + i * 4));
		}
	}

	chunk = FindChunk(MakeID('A', 'R', 'A', 'Y'));
	if (chunk != nullptr)
	{
		OwnArrayCount = ChunkLength(chunk) / 8;
		uint64_t total = 0;
		// All sizes are checked before anything is allocated. The 64-bit total cannot wrap, so
		// many large sizes cannot add up to a small number.
		for (uint32_t i = 0; i < OwnArrayCount; i++)
		{
			uint32_t var = Read32(chunk + 8 + i * 8);
			uint32_t size = Read32(chunk + 12 + i * 8);
			total += size;
			if (var >= NUM_MAPVARS || total > MAX_ARRAY_ELEMENTS)
			{
				OwnArrayCount = 0;
				Damaged(var >= NUM_MAPVARS ? "an array names a map variable beyond the last" : "the map arrays are too large");
				return true;
			}
		}
		OwnArrays.Resize(OwnArrayCount);
		for (uint32_t i = 0; i < OwnArrayCount; i++)
		{
			uint32_t var = Read32(chunk + 8 + i * 8);
			// The variable now holds the array's number. The array initialisers and string tags
			// below, and FindMapArray for importing modules, find the array through it.
			MapVarValues[var] = i;
			OwnArrays[i].BlockLength = Read32(chunk + 12 + i * 8);
			OwnArrays[i].BlockElements.Resize(OwnArrays[i].BlockLength);
			if (OwnArrays[i].BlockLength > 0)
			{
				// Elements that no array initialiser covers must start at 0.
				memset(&OwnArrays[i].BlockElements[0], 0, OwnArrays[i].BlockLength * sizeof(int32_t));
			}
		}
	}
	for (chunk = FindChunk(MakeID('A', 'I', 'N', 'I')); chunk != nullptr; chunk = NextChunk(chunk))
	{
		uint32_t length = ChunkLength(chunk);
		if (length < 4)
		{
			continue;
		}
		uint32_t var = Read32(chunk + 8);
		if (var >= NUM_MAPVARS)
		{
			Damaged("an array initialiser names a map variable beyond the last");
			return true;
		}
		uint32_t arraynum = MapVarValues[var];
		if (arraynum < OwnArrayCount)
		{
			ArrayBlock &block = OwnArrays[arraynum];
			// The first four bytes name the variable, so a length of 20 holds 4 values. Values
			// beyond the array's end are ignored, and elements beyond the last value stay 0.
			uint32_t count = MIN(block.BlockLength, (length - 4) / 4);
			for (uint32_t i = 0; i < count; i++)
			{
				block.BlockElements[i] = int32_t(Read32(chunk + 12 + i * 4));
			}
		}
	}

	// The array table: own arrays, then one slot per import, unbound until a library binds it.
	uint32_t importCount = 0;
	const uint8_t *aimp = FindChunk(MakeID('A', 'I', 'M', 'P'));
	if (aimp != nullptr && ChunkLength(aimp) >= 4)
	{
		importCount = Read32(aimp + 8);
		// Every entry takes at least nine bytes.
		if (importCount > (ChunkLength(aimp) - 4) / 9)
		{
			Damaged("the array import count exceeds its chunk");
			return true;
		}
	}
	// From here on OwnArrays must not be resized: this table, and the tables of modules that
	// import from this one, hold pointers to its elements.
	ArrayRefs.Resize(OwnArrayCount + importCount);
	for (uint32_t i = 0; i < ArrayRefs.Size(); i++)
	{
		ArrayRefs[i] = i < OwnArrayCount ? &OwnArrays[i] : nullptr;
	}

	// String values in the module at position 0 already carry library number 0 and resolve as they
	// are. In a later module a bare index would be looked up in module 0, so its strings are moved
	// to the global pool and the pool's value is stored instead.
	if (ModuleTag != 0)
	{
		for (chunk = FindChunk(MakeID('M', 'S', 'T', 'R')); chunk != nullptr; chunk = nullptr)
		{
			for (uint32_t i = 0; i + 4 <= ChunkLength(chunk); i += 4)
			{
				uint32_t var = Read32(chunk + 8 + i);
				if (var < NUM_MAPVARS)
				{
					// LookupString wants the index without a library number and the string table
					// already unescaped. An index beyond the table gives null, and the variable
					// then keeps its value.
					const char *str = LookupString(MapVarValues[var]);
					if (str != nullptr) MapVarValues[var] = GlobalACSStrings.AddString(str);
				}
			}
		}
		for (chunk = FindChunk(MakeID('A', 'S', 'T', 'R')); chunk != nullptr; chunk = nullptr)
		{
			for (uint32_t i = 0; i + 4 <= ChunkLength(chunk); i += 4)
			{
				uint32_t var = Read32(chunk + 8 + i);
				if (var < NUM_MAPVARS && uint32_t(MapVarValues[var]) < OwnArrayCount)
				{
					ArrayBlock &block = OwnArrays[MapVarValues[var]];
					for (uint32_t j = 0; j < block.BlockLength; j++)
					{
						const char *str = LookupString(block.BlockElements[j]);
						if (str != nullptr) block.BlockElements[j] = GlobalACSStrings.AddString(str);
					}
				}
			}
		}
		for (chunk = FindChunk(MakeID('A', 'T', 'A', 'G')); chunk != nullptr; chunk = NextChunk(chunk))
		{
			uint32_t length = ChunkLength(chunk);
			// The data starts with a byte that must be 0, then the variable number in four bytes,
			// then one tag byte per element. The tags therefore begin at byte 13 of the chunk,
			// counting its 8-byte header.
			if (length < 5 || chunk[8] != 0)
			{
				continue;
			}
			uint32_t var = Read32(chunk + 9);
			if (var >= NUM_MAPVARS || uint32_t(MapVarValues[var]) >= OwnArrayCount)
			{
				continue;
			}
			ArrayBlock &block = OwnArrays[MapVarValues[var]];
			uint32_t count = MIN(length - 5, block.BlockLength);
			for (uint32_t j = 0; j < count; j++)
			{
				uint8_t tag = chunk[13 + j];
				// Tag 2 puts this module's library number into the value, tag 1 turns a string
				// index into a pool string, and other tags leave the element unchanged.
				if (tag == 2)
				{
					block.BlockElements[j] |= ModuleTag;
				}
				else if (tag == 1)
				{
					const char *str = LookupString(block.BlockElements[j]);
					if (str != nullptr) block.BlockElements[j] = GlobalACSStrings.AddString(str);
				}
			}
		}
	}

	// Libraries come last. One that loads this module back finds it in the list and binds to it at
	// once, so functions, variables and arrays must be complete by now.
	chunk = FindChunk(MakeID('L', 'O', 'A', 'D'));
	if (chunk != nullptr)
	{
		LoadLibraries(chunk);
		BindImports();
	}

	DPrintf("Loaded %d scripts, %d functions\n", (int)ScriptDir.Size(), (int)FunctionDir.Size());
	return true;
}

// Walks the chunks once: every chunk header and its data must lie inside the chunk area, and so
// must every count-and-offset table whose strings are looked up later.
bool FBehavior::CheckChunks()
{
	const uint8_t *data = &ModuleData[0];
	uint32_t pos = FirstChunk;
	while (pos < DataLength)
	{
		// The bounds are tested by subtracting from the end. Adding a damaged length to pos could
		// wrap around and pass.
		if (DataLength - pos < 8)
		{
			return Damaged("a chunk header runs past the end");
		}
		uint32_t length = Read32(data + pos + 4);
		if (length > DataLength - pos - 8)
		{
			return Damaged("a chunk runs past the end");
		}
		uint32_t id = Read32(data + pos);
		if (id == MakeID('F', 'N', 'A', 'M') || id == MakeID('M', 'E', 'X', 'P') || id == MakeID('S', 'N', 'A', 'M'))
		{
			if (!CheckNameTable(data + pos))
			{
				return Damaged("a name table is damaged");
			}
		}
		pos += 8 + length;
	}
	return true;
}

// The length leaves out the 8-byte header, so a chunk's data runs from chunk + 8 to chunk + 8 +
// length.
uint32_t FBehavior::ChunkLength(const uint8_t *chunk) const
{
	return Read32(chunk + 4);
}

// Returns the header of the first chunk with the id, or null. The walk starts at FirstChunk and
// ends at DataLength, which for a module with an embedded chunk area lies before the marker and
// the old directory.
const uint8_t *FBehavior::FindChunk(uint32_t id) const
{
	if (ModuleData.Size() == 0) return nullptr;
	const uint8_t *data = &ModuleData[0];
	uint32_t pos = FirstChunk;
	while (pos < DataLength && DataLength - pos >= 8)
	{
		if (Read32(data + pos) == id)
		{
			return data + pos;
		}
		uint32_t length = Read32(data + pos + 4);
		if (length > DataLength - pos - 8) break;
		pos += 8 + length;
	}
	return nullptr;
}

// The id to look for is read from the given chunk itself, so a caller that renames a chunk must
// fetch the next one first.
const uint8_t *FBehavior::NextChunk(const uint8_t *chunk) const
{
	const uint8_t *data = &ModuleData[0];
	uint32_t id = Read32(chunk);
	uint32_t pos = uint32_t(chunk - data) + 8 + ChunkLength(chunk);
	while (pos < DataLength && DataLength - pos >= 8)
	{
		if (Read32(data + pos) == id)
		{
			return data + pos;
		}
		uint32_t length = Read32(data + pos + 4);
		if (length > DataLength - pos - 8) break;
		pos += 8 + length;
	}
	return nullptr;
}

// A count-and-offsets table (FNAM, MEXP, SNAM): the count and its offsets inside the chunk,
// every string inside the chunk and terminated there.
bool FBehavior::CheckNameTable(const uint8_t *chunk) const
{
	uint32_t length = ChunkLength(chunk);
	if (length < 4)
	{
		// A chunk without data is accepted and ChunkString finds no names in it; one to three
		// bytes cannot hold the count.
		return length == 0;
	}
	uint32_t count = Read32(chunk + 8);
	// Dividing the room avoids the overflow that multiplying a damaged count could cause. A length
	// of 20 leaves room for at most 4 offsets.
	if (count > (length - 4) / 4)
	{
		return false;
	}
	const uint8_t *base = chunk + 8;
	for (uint32_t i = 0; i < count; i++)
	{
		// Offsets count from the count field, which is the first byte of the chunk's data, and so
		// can be compared directly with the length.
		uint32_t ofs = Read32(base + 4 + i * 4);
		if (ofs >= length || memchr(base + ofs, 0, length - ofs) == nullptr)
		{
			return false;
		}
	}
	return true;
}

// Follows the stored offset without testing it, relying on CheckNameTable having accepted the
// chunk. Null means no chunk, no names or an index out of range; the cast sends negative indexes
// the same way.
const char *FBehavior::ChunkString(const uint8_t *chunk, int index) const
{
	if (chunk == nullptr || ChunkLength(chunk) < 4 || (uint32_t)index >= Read32(chunk + 8))
	{
		return nullptr;
	}
	return (const char *)(chunk + 8 + Read32(chunk + 12 + index * 4));
}

// Compares without regard to case and returns the first match, or -1. Callers cast the result to
// unsigned, so that -1 fails their range test.
int FBehavior::FindStringInChunk(const uint8_t *chunk, const char *name) const
{
	if (chunk == nullptr || ChunkLength(chunk) < 4)
	{
		return -1;
	}
	uint32_t count = Read32(chunk + 8);
	for (uint32_t i = 0; i < count; i++)
	{
		if (strcasecmp(name, ChunkString(chunk, i)) == 0)
		{
			return i;
		}
	}
	return -1;
}

int FBehavior::FindFunctionName(const char *name) const
{
	return FindStringInChunk(FindChunk(MakeID('F', 'N', 'A', 'M')), name);
}

FString FBehavior::GetFunctionName(int index) const
{
	const char *name = ChunkString(FindChunk(MakeID('F', 'N', 'A', 'M')), index);
	FString out;
	if (name != nullptr) out = name;
	else out.Format("Function %d", index);
	return out;
}

int FBehavior::FindMapVarName(const char *name) const
{
	return FindStringInChunk(FindChunk(MakeID('M', 'E', 'X', 'P')), name);
}

// Returns the value of the named variable, which is an array number if the variable stands for an
// array. That is not checked here, so the caller must compare the result with OwnArrayCount.
int FBehavior::FindMapArray(const char *name) const
{
	int var = FindMapVarName(name);
	if ((unsigned)var >= NUM_MAPVARS)
	{
		return -1;
	}
	return MapVarValues[var];
}

// Rewrites a string table in place: the escapes of each string become the bytes they stand for.
// The table and every string must lie before end; offsets count from base.
bool FBehavior::UnescapeStringTable(uint32_t table, uint32_t end, uint32_t base, bool hasPrefix)
{
	uint8_t *data = &ModuleData[0];
	// With the prefix the count is at byte 4 and the offsets start at byte 12; without it they are
	// at bytes 0 and 4. LookupString repeats this layout and has to stay in step with it.
	uint32_t countpos = table + (hasPrefix ? 4 : 0);
	uint32_t offsets = table + (hasPrefix ? 12 : 4);
	if (countpos + 4 > end)
	{
		return Damaged("the string table lies outside the module");
	}
	uint32_t count = Read32(data + countpos);
	if (offsets > end || count > (end - offsets) / 4)
	{
		return Damaged("the string count exceeds its table");
	}
	// Reads the offset afresh at every call and adds it in 64 bits, so a huge offset cannot wrap
	// back into the table. The result is null if the string starts at or past the end or has no
	// terminator before it.
	auto stringAt = [&](uint32_t i) -> char *
	{
		uint64_t at = uint64_t(base) + Read32(data + offsets + i * 4);
		return at < end && memchr(data + at, 0, end - at) != nullptr ? (char *)data + at : nullptr;
	};
	for (uint32_t i = 0; i < count; i++)
	{
		char *str = stringAt(i);
		if (str == nullptr)
		{
			return Damaged("a string lies outside the module");
		}
		strbin(str);
	}
	// A string may overlap the offsets, and shortening it moves other bytes into them: every
	// offset is checked again as it now stands.
	for (uint32_t i = 0; i < count; i++)
	{
		if (stringAt(i) == nullptr)
		{
			return Damaged("a string lies outside the module");
		}
	}
	return true;
}

// Scrambled string tables become plain ones in place. The key depends on each string's offset
// and position; the string ends with the byte that decodes to 0.
bool FBehavior::UnencryptStrings()
{
	uint8_t *data = &ModuleData[0];
	const uint8_t *chunk = FindChunk(MakeID('S', 'T', 'R', 'E'));
	while (chunk != nullptr)
	{
		uint32_t length = ChunkLength(chunk);
		// The chunk pointer is const, so a writable one to the same place is made from data.
		// Offsets count from here.
		uint8_t *base = data + (chunk - data) + 8;
		if (length < 12)
		{
			return Damaged("a scrambled string table is too short");
		}
		uint32_t count = Read32(base + 4);
		if (count > (length - 12) / 4)
		{
			return Damaged("the string count exceeds its table");
		}
		for (uint32_t i = 0; i < count; i++)
		{
			uint32_t ofs = Read32(base + 12 + i * 4);
			uint32_t key = ofs * 157135u;
			bool ended = false;
			for (uint32_t b = 0; ofs + b < length; b++)
			{
				// The key grows by one every two bytes and its low byte is used. For a string at
				// offset 20, 20 * 157135 = 3142700 has the low byte 44, so bytes 0 and 1 are
				// combined with 44, bytes 2 and 3 with 45.
				uint8_t k = uint8_t(key + (b >> 1));
				uint8_t c = base[ofs + b];
				base[ofs + b] = c ^ k;
				// A byte equal to its key decodes to 0 and ends the string. The decoded 0 has
				// already been written back, so the plain string is terminated.
				if (c == k)
				{
					ended = true;
					break;
				}
			}
			if (!ended)
			{
				return Damaged("a scrambled string runs past its table");
			}
		}
		// Fetched before the rename, because NextChunk looks for the id the chunk has at that
		// moment.
		const uint8_t *next = NextChunk(chunk);
		memcpy(data + (chunk - data), "STRL", 4);
		chunk = next;
	}
	return true;
}

// Lays the arrays out one after another from startSlot and returns the first free slot in endSlot.
// Sizes 10 and 5 from slot 20 give first slots 20 and 30 and an endSlot of 35. The chunk starts
// with a 2-byte script or function number that the caller has read.
bool FBehavior::ReadLocalArrays(const uint8_t *chunk, int startSlot, ACSLocalArrays &layout, int &endSlot)
{
	// The low 16 bits of the length, read as signed, decide the number of arrays. A length of 10
	// gives (10 - 2) / 4 = 2, and a negative reading gives none.
	int length = int16_t(ChunkLength(chunk) & 0xFFFF);
	int count = (length - 2) / 4;
	endSlot = startSlot;
	if (count <= 0)
	{
		return true;
	}
	if (uint32_t(count) * 4 + 2 > ChunkLength(chunk))
	{
		return Damaged("a local array table exceeds its chunk");
	}
	layout.ArrayCount = count;
	layout.ArrayEntries.Resize(count);
	// The sum is kept in 64 bits, so adding a size near the int limit cannot overflow before it is
	// compared with the limit.
	int64_t slot = startSlot;
	for (int i = 0; i < count; i++)
	{
		int32_t size = int32_t(Read32(chunk + 10 + i * 4));
		if (size < 0 || slot + size > MAX_LOCAL_SLOTS)
		{
			layout.ArrayCount = 0;
			layout.ArrayEntries.Clear();
			return Damaged("local arrays are too large");
		}
		layout.ArrayEntries[i].EntryLength = size;
		layout.ArrayEntries[i].FirstSlot = int32_t(slot);
		slot += size;
	}
	endSlot = int(slot);
	return true;
}

// Sorts the directory by script number. The sort is stable, so scripts with the same number keep
// their directory order, and it takes n log n steps: a module may list hundreds of thousands.
static void SortScripts(TArray<ScriptPtr> &dir)
{
	if (dir.Size() > 1)
	{
		std::stable_sort(&dir[0], &dir[0] + dir.Size(), [](const ScriptPtr &a, const ScriptPtr &b)
		{
			return a.ScriptNum < b.ScriptNum;
		});
	}
}

// Fills the directory, sorts it, then adds flags, variable counts, arrays and names. FindScript
// needs the sorted order, so the steps that look scripts up come after the first sort, and
// renumbering the named scripts calls for a second one.
bool FBehavior::LoadScriptsDirectory()
{
	const uint8_t *data = &ModuleData[0];
	uint32_t size = ModuleData.Size();
	ScriptDir.Clear();
	if (ModuleFormat == ACSFMT_Classic)
	{
		uint32_t dirofs = Read32(data + 4);
		uint32_t count = Read32(data + dirofs);
		// Init has checked that the directory starts at least four bytes before the end, so this
		// subtraction cannot wrap.
		if (count > (DataLength - dirofs - 4) / 12)
		{
			return Damaged("the script count exceeds the module");
		}
		ScriptDir.Resize(count);
		for (uint32_t i = 0; i < count; i++)
		{
			const uint8_t *rec = data + dirofs + 4 + i * 12;
			ScriptPtr &ptr = ScriptDir[i];
			uint32_t numtype = Read32(rec);
			// Number and type share one word: 4012 is script 12 of type 4.
			ptr.ScriptNum = numtype % 1000;
			ptr.ScriptType = uint8_t(numtype / 1000);
			ptr.CodeOffset = Read32(rec + 4);
			ptr.ArgCount = rec[8];
		}
	}
	else
	{
		const uint8_t *sptr = FindChunk(MakeID('S', 'P', 'T', 'R'));
		if (sptr != nullptr)
		{
			// Chunks behind a classic header use 8-byte entries, with the argument count in byte
			// 3. The other entries take 12 bytes and have it in byte 8, after the code offset.
			bool shortForm = data[3] == 0;
			uint32_t entry = shortForm ? 8 : 12;
			uint32_t count = ChunkLength(sptr) / entry;
			ScriptDir.Resize(count);
			for (uint32_t i = 0; i < count; i++)
			{
				const uint8_t *rec = sptr + 8 + i * entry;
				ScriptPtr &ptr = ScriptDir[i];
				// Read as signed, because named scripts have negative numbers: -1 is the first
				// name in SNAM, -2 the second.
				ptr.ScriptNum = int16_t(Read16(rec));
				if (shortForm)
				{
					ptr.ScriptType = rec[2];
					ptr.ArgCount = rec[3];
					ptr.CodeOffset = Read32(rec + 4);
				}
				else
				{
					ptr.ScriptType = rec[2];
					ptr.CodeOffset = Read32(rec + 4);
					ptr.ArgCount = rec[8];
				}
			}
		}
	}
	for (ScriptPtr &ptr : ScriptDir)
	{
		ptr.ScriptFlags = 0;
		// Applies to scripts that no variable count chunk mentions.
		ptr.VarCount = 20;
		ptr.ScriptProfile.Reset();
		// The offset is compared with the whole module and not with DataLength, which is shorter
		// when the chunks are embedded behind a classic header.
		if (ptr.CodeOffset >= size)
		{
			return Damaged("a script's code lies outside the module");
		}
	}
	SortScripts(ScriptDir);
	if (ModuleFormat == ACSFMT_Classic)
	{
		for (unsigned i = 1; i < ScriptDir.Size(); i++)
		{
			if (ScriptDir[i].ScriptNum == ScriptDir[i - 1].ScriptNum)
			{
				Printf(TEXTCOLOR_ORANGE "%s appears more than once.\n", ScriptPresentation(ScriptDir[i].ScriptNum).GetChars());
				// FindScript returns the first entry of a number. If script 5 is listed as open
				// and then as closed, the swap makes the closed one the script that is found;
				// equal numbers can trade places without upsetting the sort.
				if (ScriptDir[i].ScriptType == SCRIPT_Closed)
				{
					std::swap(ScriptDir[i], ScriptDir[i - 1]);
				}
			}
		}
		return true;
	}

	static const uint32_t flagIds[2] = { MakeID('S', 'F', 'L', 'G'), MakeID('S', 'V', 'C', 'T') };
	// The first pass sets flags, the second variable counts. Both chunks hold pairs of a 16-bit
	// script number and a 16-bit value, and entries for unknown scripts are passed over.
	for (int k = 0; k < 2; k++)
	{
		const uint8_t *chunk = FindChunk(flagIds[k]);
		if (chunk == nullptr) continue;
		for (uint32_t i = 0; i + 4 <= ChunkLength(chunk); i += 4)
		{
			ScriptPtr *ptr = const_cast<ScriptPtr *>(FindScript(int16_t(Read16(chunk + 8 + i))));
			if (ptr == nullptr) continue;
			uint16_t value = Read16(chunk + 10 + i);
			if (k == 0) ptr->ScriptFlags = value;
			else ptr->VarCount = value;
		}
	}
	for (ScriptPtr &ptr : ScriptDir)
	{
		// A damaged module may give a script fewer slots than arguments.
		if (ptr.VarCount < ptr.ArgCount) ptr.VarCount = ptr.ArgCount;
	}
	// Must follow the variable counts, as the arrays start right behind the plain variables. A
	// second chunk for the same script continues where the first ended.
	for (const uint8_t *chunk = FindChunk(MakeID('S', 'A', 'R', 'Y')); chunk != nullptr; chunk = NextChunk(chunk))
	{
		if (ChunkLength(chunk) < 6) continue;
		ScriptPtr *ptr = const_cast<ScriptPtr *>(FindScript(int16_t(Read16(chunk + 8))));
		if (ptr == nullptr) continue;
		int endslot;
		if (!ReadLocalArrays(chunk, ptr->VarCount, ptr->ArrayLayout, endslot))
		{
			return false;
		}
		// The value fits into 16 bits because ReadLocalArrays refuses layouts that go beyond
		// MAX_LOCAL_SLOTS.
		ptr->VarCount = uint16_t(endslot);
	}
	const uint8_t *snam = FindChunk(MakeID('S', 'N', 'A', 'M'));
	if (snam != nullptr)
	{
		uint32_t table = uint32_t(snam - data) + 8;
		if (!UnescapeStringTable(table, table + ChunkLength(snam), table, false))
		{
			return false;
		}
		// Replaces the module's own numbering by negated name indexes that mean the same in every
		// module. The flag, count and array chunks use the module's numbering, so this has to wait
		// until they have been read.
		for (ScriptPtr &ptr : ScriptDir)
		{
			if (ptr.ScriptNum < 0)
			{
				// Script -1 takes name 0 and script -3 takes name 2.
				const char *name = ChunkString(snam, -ptr.ScriptNum - 1);
				if (name == nullptr)
				{
					return Damaged("a named script has no name");
				}
				ptr.ScriptNum = -FName(name).GetIndex();
			}
		}
		SortScripts(ScriptDir);
	}
	return true;
}

// Loads the libraries named in the chunk, a run of zero-terminated names. A library that is
// damaged past its header is still added to the imports; BindImports skips it and
// StaticCheckAllGood then fails for the whole set.
void FBehavior::LoadLibraries(const uint8_t *chunk)
{
	const char *p = (const char *)chunk + 8;
	const char *end = p + ChunkLength(chunk);
	while (p < end)
	{
		// Skips empty names, such as zero bytes that pad the chunk.
		if (*p == 0)
		{
			p++;
			continue;
		}
		const char *zero = (const char *)memchr(p, 0, end - p);
		// A last name without a terminator ends with the chunk.
		FString name(p, zero != nullptr ? zero - p : end - p);
		p += name.Len() + 1;
		int lump = Wads.CheckNumForName(name.GetChars(), ns_acslibrary);
		if (lump < 0)
		{
			Printf(TEXTCOLOR_RED "Could not find ACS library %s.\n", name.GetChars());
			continue;
		}
		// Loading may move nothing in this module, but it may push to the list.
		FBehavior *lib = StaticLoadModule(lump);
		// A module that lists itself is not its own import.
		if (lib != nullptr && lib != this)
		{
			ImportedModules.Push(lib);
		}
	}
}

// Resolves functions, variables and arrays by name against each library in turn. A function keeps
// the first library that has it, whereas a later library with the same variable or array name
// replaces the earlier binding.
void FBehavior::BindImports()
{
	const uint8_t *fnam = FindChunk(MakeID('F', 'N', 'A', 'M'));
	const uint8_t *mimp = FindChunk(MakeID('M', 'I', 'M', 'P'));
	const uint8_t *aimp = FindChunk(MakeID('A', 'I', 'M', 'P'));
	for (unsigned p = 0; p < ImportedModules.Size(); p++)
	{
		FBehavior *lib = ImportedModules[p];
		if (lib->ModuleFormat == ACSFMT_Invalid || lib->ModuleFormat == ACSFMT_Classic)
		{
			continue;
		}
		// The library index is stored in one byte as p + 1, so functions can be bound to the first
		// 255 imports.
		for (unsigned i = 0; i < FunctionDir.Size() && p < 255; i++)
		{
			ScriptFunction &func = FunctionDir[i];
			if (func.CodeOffset != 0 || func.LibraryIndex != 0)
			{
				continue;
			}
			const char *name = ChunkString(fnam, i);
			if (name == nullptr) continue;
			int k = lib->FindFunctionName(name);
			if ((unsigned)k >= lib->FunctionDir.Size()) continue;
			const ScriptFunction &libfunc = lib->FunctionDir[k];
			// A function that the library itself imports is not passed on; the library must hold
			// its code.
			if (libfunc.CodeOffset == 0 || libfunc.LibraryIndex != 0) continue;
			// For a bound function the offset holds the function's number in the library. Function
			// 7 of the third import is stored as offset 7 with index 3, and GetFunction follows
			// this.
			func.CodeOffset = k;
			func.LibraryIndex = uint8_t(p + 1);
			if (func.ArgCount != libfunc.ArgCount)
			{
				Printf(TEXTCOLOR_ORANGE "Function %s in %s has %d arguments. %s expects it to have %d.\n",
					name, lib->ShortName, libfunc.ArgCount, ShortName, func.ArgCount);
				// The module is only marked, and the loop goes on so that further mismatches are
				// reported as well.
				ModuleFormat = ACSFMT_Invalid;
			}
			func.LocalSlots = libfunc.LocalSlots;
			func.ReturnsValue = libfunc.ReturnsValue;
		}
		if (mimp != nullptr)
		{
			const uint8_t *q = mimp + 8, *end = q + ChunkLength(mimp);
			// An entry is a 4-byte variable number and a name, so at least five bytes with its
			// terminator.
			while (end - q >= 5)
			{
				uint32_t var = Read32(q);
				const char *name = (const char *)q + 4;
				const char *zero = (const char *)memchr(name, 0, end - (const uint8_t *)name);
				if (zero == nullptr) break;
				q = (const uint8_t *)zero + 1;
				int k = lib->FindMapVarName(name);
				if (var < NUM_MAPVARS && (unsigned)k < NUM_MAPVARS)
				{
					// Both modules now use one and the same variable, and a write by either is
					// seen by the other.
					MapVarSlots[var] = &lib->MapVarValues[k];
				}
			}
		}
		// Extra slots exist only if Init found and checked an import count, so the count can be
		// read here.
		if (aimp != nullptr && ArrayRefs.Size() > OwnArrayCount)
		{
			uint32_t count = Read32(aimp + 8);
			const uint8_t *q = aimp + 12, *end = aimp + 8 + ChunkLength(aimp);
			// The slot number j also advances over arrays that this library does not have. Each
			// import thus keeps its slot whichever library supplies it.
			for (uint32_t j = 0; j < count && end - q >= 9; j++)
			{
				uint32_t var = Read32(q);
				uint32_t expected = Read32(q + 4);
				const char *name = (const char *)q + 8;
				const char *zero = (const char *)memchr(name, 0, end - (const uint8_t *)name);
				if (zero == nullptr) break;
				q = (const uint8_t *)zero + 1;
				int a = lib->FindMapArray(name);
				// Arrays that the library itself imports are numbered from its OwnArrayCount up,
				// so they fail this test and are not passed on.
				if ((unsigned)a >= lib->OwnArrayCount || var >= NUM_MAPVARS)
				{
					continue;
				}
				ArrayRefs[OwnArrayCount + j] = &lib->OwnArrays[a];
				// The variable gets the slot's number in ArrayRefs. With 3 own arrays, the second
				// import has number 4.
				MapVarValues[var] = OwnArrayCount + j;
				if (lib->OwnArrays[a].BlockLength != expected)
				{
					ModuleFormat = ACSFMT_Invalid;
					Printf(TEXTCOLOR_ORANGE "The array %s in %s has %u elements, but %s expects it to only have %u.\n",
						name, lib->ShortName, lib->OwnArrays[a].BlockLength, ShortName, expected);
				}
			}
		}
	}
}

// Also prints a message for every function still unresolved, so calling it twice reports them
// twice.
bool FBehavior::IsGood()
{
	if (ModuleFormat == ACSFMT_Invalid)
	{
		return false;
	}
	bool good = true;
	const uint8_t *fnam = FindChunk(MakeID('F', 'N', 'A', 'M'));
	for (unsigned i = 0; i < FunctionDir.Size(); i++)
	{
		if (FunctionDir[i].CodeOffset == 0 && FunctionDir[i].LibraryIndex == 0)
		{
			const char *name = ChunkString(fnam, i);
			Printf(TEXTCOLOR_RED "Could not find ACS function %s for use in %s.\n", name != nullptr ? name : "(unnamed)", ShortName);
			good = false;
		}
	}
	for (int i = (int)ImportedModules.Size() - 1; i >= 0; i--)
	{
		if (ImportedModules[i] == nullptr)
		{
			Printf(TEXTCOLOR_RED "Not all the libraries used by %s could be found.\n", ShortName);
			return false;
		}
	}
	return good;
}

// The first entry with the number: a search for the lower bound, so that a directory of many
// scripts with one number costs no more to search than any other.
const ScriptPtr *FBehavior::FindScript(int number) const
{
	unsigned lo = 0, hi = ScriptDir.Size();
	while (lo < hi)
	{
		unsigned mid = lo + (hi - lo) / 2;
		if (ScriptDir[mid].ScriptNum < number) lo = mid + 1;
		else hi = mid;
	}
	return lo < ScriptDir.Size() && ScriptDir[lo].ScriptNum == number ? &ScriptDir[lo] : nullptr;
}

// Follows imports to the module that holds the function's code and returns that module along with
// the record. The code offset counts within that module, not within the one the call came from. On
// failure the module argument is left unchanged.
const ScriptFunction *FBehavior::GetFunction(int funcnum, FBehavior *&module) const
{
	// The chain of imports is followed at most as deep as there are modules.
	const FBehavior *m = this;
	for (unsigned depth = 0; depth <= StaticModules.Size(); depth++)
	{
		if ((unsigned)funcnum >= m->FunctionDir.Size())
		{
			return nullptr;
		}
		const ScriptFunction *func = &m->FunctionDir[funcnum];
		if (func->LibraryIndex == 0)
		{
			if (func->CodeOffset == 0)
			{
				return nullptr;
			}
			module = const_cast<FBehavior *>(m);
			return func;
		}
		if ((unsigned)func->LibraryIndex - 1 >= m->ImportedModules.Size())
		{
			return nullptr;
		}
		// For an imported function the offset is its number in the library's directory, which the
		// next round looks up.
		funcnum = func->CodeOffset;
		m = m->ImportedModules[func->LibraryIndex - 1];
	}
	return nullptr;
}

// Expects an index without library bits. Init has checked every offset and terminator in the
// table, so they are not tested again here. The pointer leads into the module's data and ends with
// the module.
const char *FBehavior::LookupString(uint32_t index) const
{
	if (StringTableOffset == 0)
	{
		return nullptr;
	}
	const uint8_t *data = &ModuleData[0];
	bool prefixed = StringTableBase != 0;
	uint32_t count = Read32(data + StringTableOffset + (prefixed ? 4 : 0));
	if (index >= count)
	{
		return nullptr;
	}
	uint32_t ofs = Read32(data + StringTableOffset + (prefixed ? 12 : 4) + index * 4);
	return (const char *)data + StringTableBase + ofs;
}

// Scripts may pass any numbers: an unknown array, an unbound import or an index out of range reads
// as 0, and SetArrayVal drops such writes.
int32_t FBehavior::GetArrayVal(int arraynum, int index) const
{
	if ((unsigned)arraynum >= ArrayRefs.Size() || ArrayRefs[arraynum] == nullptr)
	{
		return 0;
	}
	const ArrayBlock *block = ArrayRefs[arraynum];
	if ((unsigned)index >= block->BlockLength)
	{
		return 0;
	}
	return block->BlockElements[index];
}

void FBehavior::SetArrayVal(int arraynum, int index, int32_t value)
{
	if ((unsigned)arraynum >= ArrayRefs.Size() || ArrayRefs[arraynum] == nullptr)
	{
		return;
	}
	// For an imported array this is the library's own block, so every module that uses the array
	// sees the change.
	ArrayBlock *block = ArrayRefs[arraynum];
	if ((unsigned)index < block->BlockLength)
	{
		block->BlockElements[index] = value;
	}
}

// The inverse of GetScriptPtr. A pointer from another module's directory lies outside this one and
// gives -1.
int FBehavior::GetScriptIndex(const ScriptPtr *ptr) const
{
	if (ScriptDir.Size() == 0 || ptr < &ScriptDir[0] || ptr >= &ScriptDir[0] + ScriptDir.Size())
	{
		return -1;
	}
	return int(ptr - &ScriptDir[0]);
}

const ScriptPtr *FBehavior::GetScriptPtr(int index) const
{
	return (unsigned)index < ScriptDir.Size() ? &ScriptDir[index] : nullptr;
}

ScriptPtr *FBehavior::GetScriptPtr(int index)
{
	return (unsigned)index < ScriptDir.Size() ? &ScriptDir[index] : nullptr;
}

ACSProfileInfo *FBehavior::GetFunctionProfileData(int index)
{
	return (unsigned)index < FunctionProfiles.Size() ? &FunctionProfiles[index] : nullptr;
}

// Finds the profile by the function's position in FunctionDir. A record that belongs to another
// module, as GetFunction returns for an import, gives null and must be looked up in its own
// module.
ACSProfileInfo *FBehavior::GetFunctionProfileData(const ScriptFunction *func)
{
	if (FunctionDir.Size() == 0 || func < &FunctionDir[0] || func >= &FunctionDir[0] + FunctionDir.Size())
	{
		return nullptr;
	}
	return &FunctionProfiles[func - &FunctionDir[0]];
}

// Turns an entry of the jump table into a code offset. It leaves pc as it was when there is no
// such entry.
bool FBehavior::Jump2PC(uint32_t entry, uint32_t &pc) const
{
	if (entry >= JumpTargets.Size())
	{
		return false;
	}
	pc = JumpTargets[entry];
	return true;
}

void FBehavior::StaticStartTypedScripts(uint16_t type, AActor *activator, bool always, int arg1, bool runNow)
{
	DPrintf("Starting all scripts of type %d (%s)\n", type, type < 16 ? TypeNames[type] : "Unknown");
	for (unsigned i = 0; i < StaticModules.Size(); i++)
	{
		// A module that failed in BindImports still has its directory, and its scripts must not
		// start.
		if (StaticModules[i]->ModuleFormat != ACSFMT_Invalid)
		{
			StaticModules[i]->StartTypedScripts(type, activator, always, arg1, runNow);
		}
	}
}

void FBehavior::StartTypedScripts(uint16_t type, AActor *activator, bool always, int arg1, bool runNow)
{
	for (unsigned i = 0; i < ScriptDir.Size(); i++)
	{
		const ScriptPtr *ptr = &ScriptDir[i];
		if (ptr->ScriptType == type)
		{
			// The script gets arg1 as its single argument. With runNow set it is also run once
			// here and does not wait for its first regular turn.
			DLevelScript *runningScript = P_GetScriptGoing(activator, nullptr, ptr->ScriptNum, ptr, this,
				&arg1, 1, always ? START_Always : 0);
			if (runNow && runningScript != nullptr)
			{
				runningScript->RunScript();
			}
		}
	}
}

void P_StartTypedScripts(int type, AActor *activator, bool always)
{
	FBehavior::StaticStartTypedScripts(uint16_t(type), activator, always);
}

// Stores one character per element and returns true only if the terminator was stored too. With 8
// elements, index 5 and length 10 there is room for 3: "ab" fits with its terminator, while "abc"
// fills the room and returns false. A length that ends before the terminator also returns false.
bool FBehavior::CopyStringToArray(int arraynum, int index, int length, const char *text)
{
	if ((unsigned)arraynum >= ArrayRefs.Size() || ArrayRefs[arraynum] == nullptr || index < 0 || text == nullptr)
	{
		return false;
	}
	ArrayBlock *block = ArrayRefs[arraynum];
	// Negative when index lies past the end; the loop then copies nothing.
	int64_t room = int64_t(block->BlockLength) - index;
	if (length > room)
	{
		length = int(room);
	}
	for (int i = 0; i < length; i++)
	{
		// Characters are sign-extended, so a byte of 0xFF is stored as -1.
		block->BlockElements[index + i] = int32_t(int8_t(text[i]));
		if (text[i] == 0)
		{
			return true;
		}
	}
	// The room ran out before the terminator could be stored.
	return false;
}
