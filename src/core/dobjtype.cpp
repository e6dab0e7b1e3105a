// The run-time class registry.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <assert.h>
#include <algorithm>

#include "dobject.h"
#include "dobjtype.h"
#include "printing.h"
#include "c_dispatch.h"
#include "cmdlib.h"
#include "errorexits.h"
#include "m_alloc.h"
#include "qstring.h"

// Keeps a record for each class, native or made at run time, and finds it by name or index. Native
// classes put themselves in a slot list before main; StaticInit sorts that list and registers each
// entry, and game data then adds derived classes or placeholders through the records it finds. The
// type list, the name hash and each record's ClassIndex have to agree, so a record is pushed and
// hashed as it is set up. ClearRuntimeData tears everything down and registers the native classes
// again from the sorted list. Metadata and symbol tables hang off the records, and dumpclasses
// prints the tree.
TArray<PClass *> PClass::m_Types;
TArray<PClass *> PClass::m_RuntimeActors;
// Each bucket is a chain through HashNext, kept in ascending order of name index. FindClass
// depends on that order to stop early.
PClass *PClass::TypeHash[PClass::HASH_SIZE];
bool PClass::bShutdown;

// Hooks for the actor code. Create, Free and GetReplacement are each tested before use, so a hook
// may stay null.
FActorInfoOps ActorInfoOps;

// The shared empty list for a root class without pointers. StaticShutdown recognises it by address
// and does not free it.
const size_t TheEnd[] = { PCLASS_POINTERS_END };

// The registration list. Static storage starts zeroed, so the list works whichever module's
// static objects are constructed first.
enum { MAX_NATIVE_CLASSES = 1024 };
// Slot 0 and the slot after the last entry stay null and serve as the two ends. With all 1024
// classes present the tail is slot 1025, the last of the 1026.
static FClassRegSlot CRegSlots[MAX_NATIVE_CLASSES + 2];
static unsigned int CRegCount;

FClassRegSlot *CRegAdd(const ClassReg *reg)
{
	if (CRegCount >= MAX_NATIVE_CLASSES)
	{
		// Runs before main: nothing but the C library is ready.
		fprintf(stderr, "Too many native classes: raise MAX_NATIVE_CLASSES\n");
		abort();
	}
	// The count goes up before it is used as an index, so the first class lands in slot 1 and slot
	// 0 stays empty.
	FClassRegSlot *slot = &CRegSlots[++CRegCount];
	*slot = reg;
	return slot;
}

FClassRegSlot *CRegHead()
{
	return &CRegSlots[0];
}

FClassRegSlot *CRegTail()
{
	// Moves with each CRegAdd, so it marks the end only of what has been added so far.
	return &CRegSlots[CRegCount + 1];
}

//==========================================================================
//
// Registration and lookup
//
//==========================================================================

// ClassIndex has 16 bits: a record past that would share its index, and with it its savegame
// entry, with another class. Refused before anything is changed.
static void CheckRoomForClass(FName name)
{
	// The next index equals the current size: at 65535 entries the new class gets 0xFFFF, the last
	// that fits, and at 65536 it is refused.
	if (PClass::m_Types.Size() > 0xFFFF)
	{
		I_Error("Cannot define class '%s': there are already %u classes.", name.GetChars(), PClass::m_Types.Size());
	}
}

static bool CRegLess(FClassRegSlot a, FClassRegSlot b)
{
	// Empty slots go last.
	if (a == nullptr)
	{
		return false;
	}
	if (b == nullptr)
	{
		return true;
	}
	return strcmp(a->Name, b->Name) < 0;
}

void PClass::StaticInit()
{
	// A second pass would push and hash every native class again, so later calls return at once.
	static bool inited;
	if (inited)
	{
		return;
	}
	inited = true;

	addterm(StaticShutdown, "StaticShutdown");

	FClassRegSlot *head = CRegHead(), *tail = CRegTail();
	if (tail < head)
	{
		std::swap(head, tail);
	}
	// Sorted, so that class indices do not depend on the order in which the linker placed modules.
	std::stable_sort(head + 1, tail, CRegLess);

	FAutoSegIterator probe(CRegHead(), CRegTail());
	while (*++probe != nullptr)
	{
		probe->RegisterClass();
	}
}

PClass *ClassReg::RegisterClass() const
{
	assert(MyClass != nullptr);
	PClass *cls = MyClass;

	// The index is the record's position in m_Types; the class dump uses it to address its nodes.
	cls->ClassIndex = WORD(PClass::m_Types.Push(cls));
	// The first character of the registered name is skipped, so the hash and all lookups use the
	// name without it.
	cls->TypeName = FName(Name + 1);
	cls->ParentClass = ParentType;
	cls->Size = SizeOf;
	cls->Pointers = Pointers;
	cls->ConstructNative = ConstructNative;
	cls->InsertIntoHash();
	return cls;
}

PClass::PClass()
	: Size(0), ParentClass(nullptr), Pointers(nullptr), FlatPointers(nullptr), ActorInfo(nullptr),
	  HashNext(nullptr), Defaults(nullptr), bRuntimeClass(false), ClassIndex(0), ConstructNative(nullptr)
{
}

PClass::~PClass()
{
	Symbols.ReleaseSymbols();
	if (Defaults != nullptr)
	{
		M_Free(Defaults);
		Defaults = nullptr;
	}
}

void PClass::InsertIntoHash()
{
	PClass **found = &TypeHash[unsigned(TypeName.GetIndex()) % HASH_SIZE];
	PClass *lexx;

	// Stops at the first record whose name index is not smaller. Linking in front of it keeps the
	// chain sorted, and puts a duplicate ahead of the older record.
	while ((lexx = *found) != nullptr && lexx->TypeName.GetIndex() < TypeName.GetIndex())
	{
		found = &lexx->HashNext;
	}
	if (lexx != nullptr && lexx->TypeName == TypeName)
	{
		// The newer record goes first, so lookups find it.
		Printf("\034GTried to register class '%s' more than once.\n", TypeName.GetChars());
	}
	HashNext = lexx;
	*found = this;
}

const PClass *PClass::FindClass(FName name)
{
	if (name == NAME_None)
	{
		return nullptr;
	}
	for (PClass *cls = TypeHash[unsigned(name.GetIndex()) % HASH_SIZE]; cls != nullptr; cls = cls->HashNext)
	{
		if (cls->TypeName == name)
		{
			return cls;
		}
		// The chain ascends, so once a larger index turns up the name cannot follow.
		if (cls->TypeName.GetIndex() > name.GetIndex())
		{
			break;
		}
	}
	return nullptr;
}

const PClass *PClass::FindClass(const char *name)
{
	return FindClass(FName(name, true));
}

const PClass *PClass::FindClass(const FString &name)
{
	return FindClass(FName(name, true));
}

// Returns the class if it exists, whatever its parent. Otherwise it makes a placeholder with this
// class as the required ancestor, so that data can refer to a class before its definition is read.
// CreateDerivedClass later fills in the same record, which keeps pointers to it valid.
PClass *PClass::FindClassTentative(FName name)
{
	if (name == NAME_None)
	{
		return nullptr;
	}
	const PClass *found = FindClass(name);
	if (found != nullptr)
	{
		return const_cast<PClass *>(found);
	}

	CheckRoomForClass(name);
	DPrintf("Creating placeholder class %s : %s\n", name.GetChars(), TypeName.GetChars());
	PClass *type = new PClass;
	type->TypeName = name;
	type->ParentClass = this;
	// This size is the mark of a placeholder: CreateNew refuses it and CreateDerivedClass looks
	// for it.
	type->Size = ~0u;
	type->bRuntimeClass = true;
	type->ClassIndex = WORD(m_Types.Push(type));
	type->InsertIntoHash();
	return type;
}

//==========================================================================
//
// Instances and run-time classes
//
//==========================================================================

DObject *PClass::CreateNew() const
{
	// A placeholder has neither a size nor a constructor; data that names one is refused here
	// rather than trusted.
	if (Size == ~0u || ConstructNative == nullptr)
	{
		I_Error("Cannot create an object of class '%s': it is referenced but not defined\n", TypeName.GetChars());
	}
	// On a cache line: an actor's fields are laid out by lines from there (FActorRecord).
	BYTE *mem = (BYTE *)M_MallocLines(Size);
	if (Defaults != nullptr)
	{
		memcpy(mem, Defaults, Size);
	}
	else
	{
		memset(mem, 0, Size);
	}
	// The native constructor runs over the copy, so fields it leaves alone keep their defaults.
	ConstructNative(mem);
	DObject *obj = (DObject *)mem;
	// A run-time class borrows its parent's native constructor, which cannot know the derived
	// record, so the class is set here after it has run.
	obj->SetClass(const_cast<PClass *>(this));
	return obj;
}

// Makes a run-time class below this one, with size bytes per instance, which must be no less than
// the parent's. A placeholder of that name is completed in place and keeps its index and hash
// position. If the name belongs to a finished class, a second record is made and goes ahead of the
// first in lookups.
PClass *PClass::CreateDerivedClass(FName name, unsigned int size)
{
	assert(size >= Size);
	PClass *type;
	bool notnew;

	const PClass *existclass = FindClass(name);
	if (existclass != nullptr && existclass->Size == ~0u)
	{
		// A placeholder made when the name was first referred to: fill it in.
		type = const_cast<PClass *>(existclass);
		// The placeholder's parent is the ancestor its users counted on. The new parent may be
		// that class or anything below it.
		if (!IsDescendantOf(type->ParentClass))
		{
			I_Error("%s must inherit from %s but doesn't.", name.GetChars(), type->ParentClass->TypeName.GetChars());
		}
		DPrintf("Defining placeholder class %s\n", name.GetChars());
		notnew = true;
	}
	else
	{
		CheckRoomForClass(name);
		type = new PClass;
		notnew = false;
	}

	type->TypeName = name;
	type->ParentClass = this;
	type->Size = size;
	// No pointer fields of its own, so BuildFlatPointers will hand it the parent's flat list.
	type->Pointers = nullptr;
	type->ConstructNative = ConstructNative;
	if (!notnew)
	{
		type->ClassIndex = WORD(m_Types.Push(type));
	}
	type->Meta = Meta;

	if (type->Defaults != nullptr)
	{
		M_Free(type->Defaults);
	}
	type->Defaults = (BYTE *)M_Malloc(size);
	if (Defaults != nullptr)
	{
		// With a parent of 100 bytes and a size of 120, the first 100 come from the parent's
		// defaults and the last 20 are zeroed.
		memcpy(type->Defaults, Defaults, Size);
		if (size > Size)
		{
			memset(type->Defaults + Size, 0, size - Size);
		}
	}
	else
	{
		memset(type->Defaults, 0, size);
	}

	type->FlatPointers = nullptr;
	type->bRuntimeClass = true;
	type->ActorInfo = nullptr;
	type->Symbols.SetParentTable(&Symbols);
	if (!notnew)
	{
		type->InsertIntoHash();
	}

	// Only a parent that has actor info passes the trait on, so classes outside the actor branch
	// get none.
	if (ActorInfo != nullptr && ActorInfoOps.Create != nullptr)
	{
		type->ActorInfo = ActorInfoOps.Create(type);
		m_RuntimeActors.Push(type);
	}
	return type;
}

// Appends room for new fields and returns their offset: at size 400, extending by 8 returns 400
// and leaves the size at 408. Only for run-time classes, as a native size is fixed by its C++
// type. Extend before deriving, since existing subclasses do not grow along. The defaults may
// move, so pointers into them must be fetched again.
unsigned int PClass::Extend(unsigned int extension)
{
	assert(bRuntimeClass);

	unsigned int oldsize = Size;
	Size += extension;
	Defaults = (BYTE *)M_Realloc(Defaults, Size);
	memset(Defaults + oldsize, 0, extension);
	return oldsize;
}

// Rebuilds the defaults from the parent's, so parents have to be initialised first; without parent
// defaults the block is all zero. Anything previously written to this class's defaults is lost.
void PClass::InitializeActorInfo()
{
	if (ParentClass != nullptr)
	{
		Symbols.SetParentTable(&ParentClass->Symbols);
	}
	if (Defaults != nullptr)
	{
		M_Free(Defaults);
	}
	Defaults = (BYTE *)M_Malloc(Size);
	if (ParentClass != nullptr && ParentClass->Defaults != nullptr)
	{
		memcpy(Defaults, ParentClass->Defaults, ParentClass->Size);
		if (Size > ParentClass->Size)
		{
			memset(Defaults + ParentClass->Size, 0, Size - ParentClass->Size);
		}
	}
	else
	{
		memset(Defaults, 0, Size);
	}

	if (ActorInfoOps.Create != nullptr)
	{
		ActorInfo = ActorInfoOps.Create(this);
		m_RuntimeActors.Push(this);
	}
}

static size_t CountPointers(const size_t *list)
{
	size_t count = 0;
	while (list[count] != PCLASS_POINTERS_END)
	{
		count++;
	}
	return count;
}

// Joins the offsets of the object pointers in this class and its ancestors into one terminated
// list. Parent offsets {8, 16} and own {40} give {8, 16, 40, end}. The list is built on first
// demand and then kept, so Pointers must be final by then.
void PClass::BuildFlatPointers()
{
	if (FlatPointers != nullptr)
	{
		return;
	}
	if (ParentClass == nullptr)
	{
		FlatPointers = Pointers != nullptr ? Pointers : TheEnd;
		return;
	}

	// The parent's list must exist before it can be shared or copied; the recursion ends at the
	// root or at a class already built.
	ParentClass->BuildFlatPointers();
	if (Pointers == nullptr)
	{
		// Nothing of our own: share the parent's list.
		FlatPointers = ParentClass->FlatPointers;
		return;
	}

	size_t numParent = CountPointers(ParentClass->FlatPointers);
	size_t numOwn = CountPointers(Pointers);
	size_t *flat = new size_t[numParent + numOwn + 1];
	memcpy(flat, ParentClass->FlatPointers, numParent * sizeof(size_t));
	memcpy(flat + numParent, Pointers, numOwn * sizeof(size_t));
	flat[numParent + numOwn] = PCLASS_POINTERS_END;
	FlatPointers = flat;
}

// Climbs past run-time classes to the nearest one defined in C++; a native class returns itself.
const PClass *PClass::NativeClass() const
{
	const PClass *cls = this;
	while (cls != nullptr && cls->bRuntimeClass)
	{
		cls = cls->ParentClass;
	}
	return cls;
}

const PClass *PClass::GetReplacement() const
{
	assert(ActorInfo != nullptr);
	if (ActorInfoOps.GetReplacement == nullptr)
	{
		return this;
	}
	return ActorInfoOps.GetReplacement(ActorInfo, true);
}

//==========================================================================
//
// Shutdown and restart
//
//==========================================================================

void PClass::StaticShutdown()
{
	// Flat lists are shared between classes: free each distinct one once.
	TArray<const size_t *> uniqueFPs(64);

	for (unsigned int i = 0; i < m_Types.Size(); ++i)
	{
		PClass *type = m_Types[i];
		// Cleared before the record goes, so a second shutdown finds null here and skips it.
		m_Types[i] = nullptr;
		if (type == nullptr)
		{
			continue;
		}
		if (type->FlatPointers != nullptr && type->FlatPointers != TheEnd && type->FlatPointers != type->Pointers)
		{
			unsigned int j;
			for (j = 0; j < uniqueFPs.Size(); ++j)
			{
				if (uniqueFPs[j] == type->FlatPointers)
				{
					break;
				}
			}
			if (j == uniqueFPs.Size())
			{
				uniqueFPs.Push(type->FlatPointers);
			}
		}
		// The lists themselves are deleted after the loop, because classes still to come may share
		// and compare them.
		type->FlatPointers = nullptr;
		StaticFreeData(type);
	}
	for (unsigned int i = 0; i < uniqueFPs.Size(); ++i)
	{
		delete[] uniqueFPs[i];
	}
	bShutdown = true;
}

void PClass::StaticFreeData(PClass *type)
{
	if (type->Defaults != nullptr)
	{
		M_Free(type->Defaults);
		type->Defaults = nullptr;
	}
	if (type->ActorInfo != nullptr)
	{
		if (ActorInfoOps.Free != nullptr)
		{
			ActorInfoOps.Free(type->ActorInfo);
		}
		type->ActorInfo = nullptr;
	}
	// Run-time records came from new and are deleted. Native records are kept for re-registration
	// and only give up their symbols.
	if (type->bRuntimeClass)
	{
		delete type;
	}
	else
	{
		type->Symbols.ReleaseSymbols();
	}
}

// The order matters: shutdown walks m_Types, so the list is emptied only afterwards, and the hash
// must be zeroed before registering because its chains still lead to deleted records. Native
// classes get the same indices as at startup.
void PClass::ClearRuntimeData()
{
	StaticShutdown();

	m_RuntimeActors.Clear();
	m_Types.Clear();
	memset(TypeHash, 0, sizeof(TypeHash));
	bShutdown = false;

	// The list is sorted already.
	FAutoSegIterator probe(CRegHead(), CRegTail());
	while (*++probe != nullptr)
	{
		probe->RegisterClass();
	}
}

//==========================================================================
//
// Metadata
//
//==========================================================================

FMetaTable::FMetaTable(const FMetaTable &other)
	: Meta(nullptr)
{
	CopyMeta(&other);
}

FMetaTable::~FMetaTable()
{
	FreeMeta();
}

FMetaTable &FMetaTable::operator=(const FMetaTable &other)
{
	if (this != &other)
	{
		CopyMeta(&other);
	}
	return *this;
}

void FMetaTable::FreeMeta()
{
	while (Meta != nullptr)
	{
		FMetaData *meta = Meta;
		if (meta->Type == META_String)
		{
			delete[] meta->Value.String;
		}
		Meta = meta->Next;
		delete meta;
	}
}

void FMetaTable::CopyMeta(const FMetaTable *other)
{
	// The old entries go first, so copying a table onto itself would lose them; operator= guards
	// against that.
	FreeMeta();
	// Appended at the tail, so the copy keeps the order of the original.
	FMetaData **tail = &Meta;
	for (const FMetaData *meta_src = other->Meta; meta_src != nullptr; meta_src = meta_src->Next)
	{
		FMetaData *meta = new FMetaData(meta_src->Type, meta_src->ID);
		if (meta_src->Type == META_String)
		{
			// Strings are duplicated because each table deletes its own in FreeMeta.
			meta->Value.String = copystring(meta_src->Value.String);
		}
		else
		{
			meta->Value = meta_src->Value;
		}
		meta->Next = nullptr;
		*tail = meta;
		tail = &meta->Next;
	}
}

// Type and id together form the key, so one id can hold both an integer and a string.
FMetaData *FMetaTable::FindMeta(EMetaType type, uint32 id) const
{
	for (FMetaData *meta = Meta; meta != nullptr; meta = meta->Next)
	{
		if (meta->ID == id && meta->Type == type)
		{
			return meta;
		}
	}
	return nullptr;
}

FMetaData *FMetaTable::FindMetaDef(EMetaType type, uint32 id)
{
	FMetaData *meta = FindMeta(type, id);
	if (meta == nullptr)
	{
		meta = new FMetaData(type, id);
		meta->Next = Meta;
		Meta = meta;
	}
	return meta;
}

void FMetaTable::SetMetaInt(uint32 id, int parm)
{
	FindMetaDef(META_Int, id)->Value.Int = parm;
}

void FMetaTable::SetMetaFixed(uint32 id, fixed_t parm)
{
	FindMetaDef(META_Fixed, id)->Value.Fixed = parm;
}

void FMetaTable::SetMetaString(uint32 id, const char *parm)
{
	ReplaceString(&FindMetaDef(META_String, id)->Value.String, parm);
}

int FMetaTable::GetMetaInt(uint32 id, int def) const
{
	FMetaData *meta = FindMeta(META_Int, id);
	return meta != nullptr ? meta->Value.Int : def;
}

fixed_t FMetaTable::GetMetaFixed(uint32 id, fixed_t def) const
{
	FMetaData *meta = FindMeta(META_Fixed, id);
	return meta != nullptr ? meta->Value.Fixed : def;
}

// Null when the id has no string. The table keeps ownership of the returned text.
const char *FMetaTable::GetMetaString(uint32 id) const
{
	FMetaData *meta = FindMeta(META_String, id);
	return meta != nullptr ? meta->Value.String : nullptr;
}

//==========================================================================
//
// Symbols
//
//==========================================================================

PSymbol::~PSymbol()
{
}

PSymbolTable::PSymbolTable()
	: ParentSymbolTable(nullptr)
{
}

PSymbolTable::~PSymbolTable()
{
	ReleaseSymbols();
}

void PSymbolTable::ReleaseSymbols()
{
	for (unsigned int i = 0; i < Symbols.Size(); ++i)
	{
		delete Symbols[i];
	}
	Symbols.Clear();
}

// The parent is only referred to, not owned, and must outlive lookups that go through this table.
void PSymbolTable::SetParentTable(PSymbolTable *parent)
{
	ParentSymbolTable = parent;
}

PSymbolVariable *PSymbolTable::FindUserVariable(FName name) const
{
	PSymbol *sym = FindSymbol(name, true);
	// The nearest symbol of that name decides: if it is not a user variable the result is null,
	// even when an ancestor has one.
	if (sym == nullptr || sym->SymbolType != SYM_Variable)
	{
		return nullptr;
	}
	PSymbolVariable *var = static_cast<PSymbolVariable *>(sym);
	return var->bUserVar ? var : nullptr;
}

// Binary search by name index, own table first, so a symbol here hides the parent's of the same
// name.
PSymbol *PSymbolTable::FindSymbol(FName symname, bool searchParents) const
{
	int min = 0, max = int(Symbols.Size()) - 1;
	while (min <= max)
	{
		int mid = (min + max) / 2;
		PSymbol *sym = Symbols[mid];
		if (sym->SymbolName == symname)
		{
			return sym;
		}
		else if (sym->SymbolName.GetIndex() < symname.GetIndex())
		{
			min = mid + 1;
		}
		else
		{
			max = mid - 1;
		}
	}
	if (searchParents && ParentSymbolTable != nullptr)
	{
		return ParentSymbolTable->FindSymbol(symname, true);
	}
	return nullptr;
}

// On success the table owns the symbol and deletes it in ReleaseSymbols. A null return means the
// name is already in this table and the caller still owns the symbol. Parents are not checked, so
// hiding an inherited name is allowed.
PSymbol *PSymbolTable::AddSymbol(PSymbol *sym)
{
	int min = 0, max = int(Symbols.Size()) - 1;
	while (min <= max)
	{
		int mid = (min + max) / 2;
		PSymbol *tsym = Symbols[mid];
		if (tsym->SymbolName == sym->SymbolName)
		{
			return nullptr;
		}
		else if (tsym->SymbolName.GetIndex() < sym->SymbolName.GetIndex())
		{
			min = mid + 1;
		}
		else
		{
			max = mid - 1;
		}
	}
	// The search ends with min at the first larger index. Adding 25 to 10, 20, 30 probes 20, then
	// 30, and inserts at position 2, which keeps the order FindSymbol needs.
	Symbols.Insert(unsigned(min), sym);
	return sym;
}

//==========================================================================
//
// dumpclasses [class [all]]
//
//==========================================================================

namespace
{
	struct FClassDumpNode
	{
		const PClass *Type;
		FClassDumpNode *Child;
		FClassDumpNode *Sibling;
	};

	struct FClassDumpTree
	{
		const PClass *Root;
		TArray<FClassDumpNode *> Nodes;		// by class index

		~FClassDumpTree()
		{
			for (unsigned int i = 0; i < Nodes.Size(); ++i)
			{
				delete Nodes[i];
			}
		}

		// Returns the node for type, first creating any missing ancestors up to Root. Nodes must
		// already cover every class index.
		FClassDumpNode *Add(const PClass *type)
		{
			FClassDumpNode *&slot = Nodes[type->ClassIndex];
			if (slot != nullptr)
			{
				return slot;
			}
			FClassDumpNode *parent = type == Root || type->ParentClass == nullptr ? nullptr : Add(type->ParentClass);
			FClassDumpNode *node = new FClassDumpNode{ type, nullptr, nullptr };
			Nodes[type->ClassIndex] = node;
			if (parent != nullptr)
			{
				// New children go in front, so siblings print in the reverse of the order they
				// were added.
				node->Sibling = parent->Child;
				parent->Child = node;
			}
			return node;
		}
	};

	void PrintClassNode(const FClassDumpNode *node, int indent)
	{
		for (; node != nullptr; node = node->Sibling)
		{
			Printf("%*c%s\n", indent, ' ', node->Type->TypeName.GetChars());
			PrintClassNode(node->Child, indent + 2);
		}
	}
}

void PClass::DumpClasses(int argc, const char *const *argv)
{
	const PClass *root = RUNTIME_CLASS(DObject);
	bool namedRoot = false;
	bool skipShared = false;

	if (argc > 1)
	{
		root = FindClass(argv[1]);
		if (root == nullptr)
		{
			Printf("Class '%s' not found\n", argv[1]);
			return;
		}
		namedRoot = true;
		// Plain "dumpclasses actor" leaves out descendants that share Actor's own ActorInfo;
		// adding "all" lists them too.
		if (strcasecmp(argv[1], "Actor") == 0 && (argc < 3 || strcasecmp(argv[2], "all") != 0))
		{
			skipShared = true;
		}
	}

	FClassDumpTree tree;
	tree.Root = root;
	tree.Nodes.Resize(m_Types.Size());
	for (unsigned int i = 0; i < tree.Nodes.Size(); ++i)
	{
		tree.Nodes[i] = nullptr;
	}
	// The root gets its node up front, so there is always something to print from.
	tree.Add(root);

	int shown = 0, omitted = 0;
	for (unsigned int i = 0; i < m_Types.Size(); ++i)
	{
		const PClass *type = m_Types[i];
		if (type == nullptr)
		{
			continue;
		}
		bool show = !namedRoot ||
			(type->IsDescendantOf(root) && (type == root || !skipShared || type->ActorInfo != root->ActorInfo));
		// With no named root every class is listed; one outside DObject's tree has nowhere to hang.
		if (show && (namedRoot || type->IsDescendantOf(root)))
		{
			// This may also create nodes for ancestors counted as omitted, since a shown class
			// needs its chain up to the root.
			tree.Add(type);
			shown++;
		}
		else
		{
			omitted++;
		}
	}
	PrintClassNode(tree.Nodes[root->ClassIndex], 2);
	Printf("%d classes shown, %d omitted\n", shown, omitted);
}

CCMD(dumpclasses)
{
	PClass::DumpClasses(argv.argc(), argv.argv());
}
