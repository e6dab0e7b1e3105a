// The run-time class registry: one PClass record per class of collected object, found by name
// through a 256-bucket hash and numbered by its position in PClass::m_Types.
// Native classes describe themselves with a static ClassReg (see the DECLARE_ and IMPLEMENT_ macros
// of dobject.h) and are registered by PClass::StaticInit in byte order of their prefixed names;
// the actor definitions add placeholder and derived classes at run time. Game thread only.
#ifndef __DOBJTYPE_H__
#define __DOBJTYPE_H__

#include <stddef.h>
#include "basictypes.h"
#include "name.h"
#include "tarray.h"

class FString;
class DObject;
struct PClass;
struct FActorInfo;

// The value that ends every list of pointer-field offsets.
enum : size_t { PCLASS_POINTERS_END = ~size_t(0) };

// The static registration record of one native class, named RegistrationInfo inside the class.
// It is constant data: everything in it is known at compile time.
struct ClassReg
{
	PClass *MyClass;				// the class's _StaticType
	const char *Name;				// with its one-letter prefix: "DThinker"
	PClass *ParentType;				// null only for DObject
	unsigned int SizeOf;
	const size_t *Pointers;			// the class's own PointerOffsets, or null
	void (*ConstructNative)(void *);	// the class's InPlaceConstructor

	// Appends MyClass to PClass::m_Types and fills it from this record.
	PClass *RegisterClass() const;
};

// The list of registration records of the native classes, filled while the program's static
// objects are constructed. Slot 0 and the slot after the last record are null and serve as the
// head and tail markers. Each native class keeps the address of its slot as RegistrationInfoPtr.
typedef const ClassReg *FClassRegSlot;
FClassRegSlot *CRegAdd(const ClassReg *reg);
FClassRegSlot *CRegHead();
FClassRegSlot *CRegTail();

// Walks the slots between two markers, skipping null slots. The registry advances before each use
// and stops at the first null slot it lands on, which is the tail marker.
class FAutoSegIterator
{
public:
	FAutoSegIterator(FClassRegSlot *head, FClassRegSlot *tail)
	{
		// The markers may lie either way round in memory.
		Probe = head < tail ? head : tail;
		End = head < tail ? tail : head;
	}
	FAutoSegIterator &operator++()
	{
		do
		{
			++Probe;
		} while (*Probe == nullptr && Probe < End);
		return *this;
	}
	const ClassReg *operator*() const
	{
		return *Probe;
	}
	const ClassReg *operator->() const
	{
		return *Probe;
	}

private:
	FClassRegSlot *Probe;
	FClassRegSlot *End;
};

// Typed metadata of a class: integers, fixed-point numbers and owned strings under 32-bit keys.
// A key may appear once per type. Lookups never consult the parent class; a derived class starts
// with a copy of its parent's list.
enum EMetaType
{
	META_Int,
	META_Fixed,
	META_String,
};

class FMetaData
{
private:
	FMetaData(EMetaType type, uint32 id)
		: Type(type), ID(id)
	{
		Value.String = nullptr;
	}

	FMetaData *Next;
	EMetaType Type;
	uint32 ID;
	union
	{
		int Int;
		char *String;				// allocated with new[], owned
		fixed_t Fixed;
	} Value;

	friend class FMetaTable;
};

class FMetaTable
{
public:
	FMetaTable() : Meta(nullptr) {}
	FMetaTable(const FMetaTable &other);
	~FMetaTable();
	FMetaTable &operator=(const FMetaTable &other);

	void SetMetaInt(uint32 id, int parm);
	void SetMetaFixed(uint32 id, fixed_t parm);
	// Stores a copy of parm (null stores null); the old string is released.
	void SetMetaString(uint32 id, const char *parm);

	int GetMetaInt(uint32 id, int def = 0) const;
	fixed_t GetMetaFixed(uint32 id, fixed_t def = 0) const;
	// Null when the key has no string.
	const char *GetMetaString(uint32 id) const;

	FMetaData *FindMeta(EMetaType type, uint32 id) const;

private:
	FMetaData *Meta;
	// The entry of that key and type, made at the head of the list when missing.
	FMetaData *FindMetaDef(EMetaType type, uint32 id);
	void FreeMeta();
	void CopyMeta(const FMetaTable *other);
};

// Symbols: named constants, variables and action functions of a class.
enum ESymbolType
{
	SYM_Const,
	SYM_Variable,
	SYM_ActionFunction,
};

class PSymbol
{
public:
	virtual ~PSymbol();

	ESymbolType SymbolType;
	FName SymbolName;

protected:
	PSymbol(FName name, ESymbolType type)
		: SymbolType(type), SymbolName(name)
	{
	}
};

// The kinds of value that the actor definition language's expressions and variables have. The
// numbers are stored in FExpressionType and ExpVal; Fixed, Angle and Bool only describe how a
// variable is stored, and no expression evaluates to them.
enum EValueKind
{
	VK_Int,
	VK_Float,
	VK_Unknown,
	VK_Array,
	VK_Object,
	VK_Class,
	VK_Pointer,
	VK_Sound,
	VK_Name,
	VK_Color,
	VK_State,
	VK_Fixed,
	VK_Angle,
	VK_Bool,
};

// The declared type of a constant, variable or expression.
struct FExpressionType
{
	BYTE Type;
	BYTE BaseType;					// element kind of an array
	WORD size;						// element count of an array
	const PClass *ClassRestriction;	// object and class kinds: what the value descends from

	FExpressionType &operator=(int kind)
	{
		Type = BYTE(kind);
		BaseType = 0;
		size = 0;
		ClassRestriction = nullptr;
		return *this;
	}
	FExpressionType &operator=(const PClass *cls)
	{
		Type = VK_Class;
		BaseType = 0;
		size = 0;
		ClassRestriction = cls;
		return *this;
	}
	bool operator==(int kind) const { return Type == kind; }
	bool operator!=(int kind) const { return Type != kind; }
	bool isNumeric() const { return Type == VK_Int || Type == VK_Float; }
	bool isPointer() const { return Type == VK_Object || Type == VK_Class; }
	// The element type of an array.
	FExpressionType GetBaseType() const
	{
		return FExpressionType{ BaseType, 0, 0, ClassRestriction };
	}
	void MakeArray(unsigned int count)
	{
		BaseType = Type;
		Type = VK_Array;
		size = WORD(count);
	}
};

// A named constant.
class PSymbolConst : public PSymbol
{
public:
	PSymbolConst(FName name)
		: PSymbol(name, SYM_Const)
	{
	}

	FExpressionType ValueType = { 0, 0, 0, nullptr };
	int Value = 0;
	double Float = 0;
};

// A variable inside an instance. User variables (bUserVar) are archived with each object as 32-bit
// integers, one per element.
class PSymbolVariable : public PSymbol
{
public:
	PSymbolVariable(FName name)
		: PSymbol(name, SYM_Variable)
	{
	}

	FExpressionType ValueType = { 0, 0, 0, nullptr };
	size_t offset = 0;
	bool bUserVar = false;
};

// The symbols of one class, sorted by name index, at most one per name. Owns its symbols.
class PSymbolTable
{
public:
	PSymbolTable();
	~PSymbolTable();

	PSymbolTable(const PSymbolTable &) = delete;
	PSymbolTable &operator=(const PSymbolTable &) = delete;

	// Looks in the parents too when searchParents is set. Null when not found.
	PSymbol *FindSymbol(FName symname, bool searchParents) const;
	// The user variable of that name here or in the parents; null when there is none.
	PSymbolVariable *FindUserVariable(FName name) const;

	// Null (and the table unchanged; the caller still owns sym) when the name is taken; otherwise
	// the table takes sym and returns it.
	PSymbol *AddSymbol(PSymbol *sym);

	void SetParentTable(PSymbolTable *parent);
	PSymbolTable *GetParentTable() const
	{
		return ParentSymbolTable;
	}

	// Deletes every symbol.
	void ReleaseSymbols();

	unsigned int Size() const
	{
		return Symbols.Size();
	}
	PSymbol *operator[](unsigned int index) const
	{
		return Symbols[index];
	}

private:
	PSymbolTable *ParentSymbolTable;
	TArray<PSymbol *> Symbols;
};

// What the registry needs of the per-class actor information, which the actor definitions own and
// install here when they start. While Create is null no class gets actor information.
struct FActorInfoOps
{
	// A new record whose class link is cls and whose other fields are empty.
	FActorInfo *(*Create)(PClass *cls);
	// Frees the record's state labels, owned states and tables, then the record.
	void (*Free)(FActorInfo *info);
	// The class that finally replaces info's class, with the skill's replacements when asked.
	PClass *(*GetReplacement)(FActorInfo *info, bool lookskill);
	// Editor number, spawn id and game filter, for dumpactors.
	void (*Describe)(const FActorInfo *info, int *ednum, int *spawnid, int *gamefilter);
};
extern FActorInfoOps ActorInfoOps;

// The run-time record of one class.
struct PClass
{
	// Registers every native class (once; a further call does nothing) and StaticShutdown as an exit
	// function.
	static void StaticInit();
	// Frees every record's data and sets bShutdown. Runs at exit.
	static void StaticShutdown();
	static void StaticFreeData(PClass *type);
	// For an engine restart: drops every run-time class and registers the native ones again.
	static void ClearRuntimeData();

	FName TypeName;					// "Thinker" for DThinker
	unsigned int Size;				// 0xFFFFFFFF for a placeholder
	PClass *ParentClass;
	const size_t *Pointers;			// own pointer fields, or null
	const size_t *FlatPointers;		// with the ancestors', built on first use
	FActorInfo *ActorInfo;
	PClass *HashNext;
	FMetaTable Meta;
	BYTE *Defaults;					// Size bytes copied into each new instance, or null
	bool bRuntimeClass;
	WORD ClassIndex;				// position in m_Types
	PSymbolTable Symbols;
	void (*ConstructNative)(void *);

	PClass();
	~PClass();
	PClass(const PClass &) = delete;
	PClass &operator=(const PClass &) = delete;

	void InsertIntoHash();
	// An instance filled from Defaults, constructed natively and set to this class.
	DObject *CreateNew() const;
	// Called on the parent. size must not be below the parent's Size; the parent must have Defaults.
	PClass *CreateDerivedClass(FName name, unsigned int size);
	// Run-time classes only. Grows the instance and Defaults by extension zero bytes and returns
	// the old Size, where the caller puts its new field.
	unsigned int Extend(unsigned int extension);
	void InitializeActorInfo();
	void BuildFlatPointers();
	const PClass *NativeClass() const;
	// Requires ActorInfo.
	const PClass *GetReplacement() const;

	// A class is its own ancestor and its own descendant.
	bool IsAncestorOf(const PClass *ti) const
	{
		for (; ti != nullptr; ti = ti->ParentClass)
		{
			if (this == ti)
			{
				return true;
			}
		}
		return false;
	}
	bool IsDescendantOf(const PClass *ti) const
	{
		return ti->IsAncestorOf(this);
	}

	// Null for the empty name and for a name no class has. The text forms create no name.
	static const PClass *FindClass(FName name);
	static const PClass *FindClass(ENamedName name)
	{
		return FindClass(FName(name));
	}
	static const PClass *FindClass(const char *name);
	static const PClass *FindClass(const FString &name);
	// Called on the expected parent: the class of that name, or a new placeholder under this one.
	PClass *FindClassTentative(FName name);

	// The dumpclasses console command: argv[0] is the command's name.
	static void DumpClasses(int argc, const char *const *argv);

	static TArray<PClass *> m_Types;
	static TArray<PClass *> m_RuntimeActors;

	enum { HASH_SIZE = 256 };
	static PClass *TypeHash[HASH_SIZE];

	static bool bShutdown;
};

// The end marker alone: the flat list of a class whose whole ancestry has no pointer field.
extern const size_t TheEnd[];

#endif
