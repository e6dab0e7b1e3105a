// Collected objects: construction, destruction, marking, pointer substitution and the archive
// hooks every collected class shares.

#include <string.h>

#include "dobject.h"
#include "printing.h"
#include "c_dispatch.h"
#include "farchive.h"
#include "errorexits.h"
#include "templates.h"
#include "dobjgc.h"
#include "name.h"
#include "tarray.h"

PClass DObject::_StaticType;
// The parent is null because DObject is the root of the class tree. The pointer list is null as
// well: ObjNext and GCNext are the collector's own links and must not be marked or substituted
// like references.
const ClassReg DObject::RegistrationInfo = {
	&DObject::_StaticType, "DObject", nullptr, unsigned(sizeof(DObject)), nullptr, &DObject::InPlaceConstructor
};
FClassRegSlot *const DObject::RegistrationInfoPtr = CRegAdd(&DObject::RegistrationInfo);

void DObject::InPlaceConstructor(void *mem)
{
	// This form of new returns mem as it is, without the zeroing that the ordinary form does.
	new((EInPlace *)mem) DObject;
}

// Key of the string metadata that holds the full path of the lump that defined an actor class.
enum { ACMETA_DefinitionSource = 0x83009 };

//==========================================================================
//
// Construction and destruction
//
//==========================================================================

DObject::DObject()
	: Class(nullptr)
{
	// The mask matters: CurrentWhite can carry OF_Fixed, and an object that took it over would not
	// be swept until destroyed. Wearing the current white, a new object does not count as dead to
	// a sweep already under way.
	ObjectFlags = GC::CurrentWhite & OF_WhiteBits;
	GCNext = nullptr;
	ObjNext = GC::Root;
	GC::Root = this;
}

// Presets the class, so GetClass returns inClass instead of asking StaticType.
DObject::DObject(PClass *inClass)
	: Class(inClass)
{
	ObjectFlags = GC::CurrentWhite & OF_WhiteBits;
	GCNext = nullptr;
	ObjNext = GC::Root;
	GC::Root = this;
}

DObject::~DObject()
{
	if (ObjectFlags & OF_Finalizing)
	{
		// The collector is deleting us and has unlinked us already.
		return;
	}
	if (!(ObjectFlags & OF_DeleteAllowed))
	{
		// A class not registered yet has no name to show.
		Printf("Warning: '%s' is freed outside the GC process.\n",
			Class != nullptr && Class->TypeName != NAME_None ? Class->TypeName.GetChars() : "==some object==");
	}

	// Nothing may keep pointing at us.
	StaticPointerSubstitution(this, nullptr);

	for (DObject **probe = &GC::Root; *probe != nullptr; probe = &(*probe)->ObjNext)
	{
		if (*probe == this)
		{
			*probe = ObjNext;
			// A sweep resumes from the address of a link, and here that link lies inside the
			// object being freed. Moving it back to the link that now leads to the next object
			// lets the sweep go on without skipping any.
			if (GC::SweepPos == &ObjNext)
			{
				GC::SweepPos = probe;
			}
			break;
		}
	}
	// A gray object waits on GC::Gray, linked through GCNext; left there, it would have a later
	// propagation read freed memory.
	if (IsGray())
	{
		for (DObject **probe = &GC::Gray; *probe != nullptr; probe = &(*probe)->GCNext)
		{
			if (*probe == this)
			{
				*probe = GCNext;
				break;
			}
		}
	}
}

void DObject::Destroy()
{
	// OF_Fixed has to go because the sweep keeps a fixed object even when it is dead. The memory
	// stays until that sweep.
	ObjectFlags = (ObjectFlags & ~OF_Fixed) | OF_EuthanizeMe;
}

//==========================================================================
//
// Marking and pointer substitution
//
//==========================================================================

size_t DObject::PropagateMark()
{
	if (PClass::bShutdown)
	{
		return 0;
	}
	PClass *info = GetClass();
	// Built on first need and kept in the class record, so other objects of the class reuse it.
	if (info->FlatPointers == nullptr)
	{
		info->BuildFlatPointers();
	}
	for (const size_t *offsets = info->FlatPointers; *offsets != PCLASS_POINTERS_END; ++offsets)
	{
		// Mark takes the field by reference and nulls it when the target is destroyed, so this
		// pass also clears stale pointers. A white target is only queued as gray, which keeps
		// marking free of recursion.
		GC::Mark(*(DObject **)((BYTE *)this + *offsets));
	}
	// GC::Step subtracts this cost from its budget. At a StepMul of 400 the budget is 1024 / 100 *
	// 400 = 4000, so a 500-byte object uses an eighth of it.
	return info->Size;
}

size_t DObject::PointerSubstitution(DObject *old, DObject *notOld)
{
	// After shutdown the class records are gone; there is nothing left to walk.
	if (PClass::bShutdown)
	{
		return 0;
	}
	PClass *info = GetClass();
	if (info->FlatPointers == nullptr)
	{
		info->BuildFlatPointers();
	}
	size_t changed = 0;
	for (const size_t *offsets = info->FlatPointers; *offsets != PCLASS_POINTERS_END; ++offsets)
	{
		DObject **field = (DObject **)((BYTE *)this + *offsets);
		// Here old is only compared, not read, so it may already be partly destroyed, as when the
		// destructor starts the substitution.
		if (*field == old)
		{
			*field = notOld;
			changed++;
		}
	}
	return changed;
}

// The holders of each order. Built on first use, so a holder may register from a static object.
static TArray<FPointerSubstituter> &Substituters(ESubstitutionOrder order)
{
	static TArray<FPointerSubstituter> lists[NUM_SUBSTITUTION_ORDERS];
	return lists[order];
}

void DObject::AddPointerSubstituter(ESubstitutionOrder order, FPointerSubstituter func)
{
	TArray<FPointerSubstituter> &list = Substituters(order);
	// A second entry would outlast RemovePointerSubstituter, which drops a single match.
	for (unsigned int i = 0; i < list.Size(); ++i)
	{
		if (list[i] == func)
		{
			return;
		}
	}
	list.Push(func);
}

void DObject::RemovePointerSubstituter(ESubstitutionOrder order, FPointerSubstituter func)
{
	TArray<FPointerSubstituter> &list = Substituters(order);
	for (unsigned int i = 0; i < list.Size(); ++i)
	{
		if (list[i] == func)
		{
			list.Delete(i);
			return;
		}
	}
}

// A null notOld clears the references, which is how the destructor uses it.
size_t DObject::StaticPointerSubstitution(DObject *old, DObject *notOld)
{
	size_t changed = 0;

	// Soft roots are reached too, since they sit at the tail of this same list.
	for (DObject *probe = GC::Root; probe != nullptr; probe = probe->ObjNext)
	{
		changed += probe->PointerSubstitution(old, notOld);
	}
	// Then the places outside the objects: corpse queue, players, sectors, bots.
	for (int order = 0; order < NUM_SUBSTITUTION_ORDERS; ++order)
	{
		TArray<FPointerSubstituter> &list = Substituters(ESubstitutionOrder(order));
		for (unsigned int i = 0; i < list.Size(); ++i)
		{
			changed += list[i](old, notOld);
		}
	}
	return changed;
}

//==========================================================================
//
// Archive hooks
//
//==========================================================================

void DObject::Serialize(FArchive &)
{
	// Evidence for CheckIfSerialized that the chain of parent calls got this far.
	ObjectFlags |= OF_Serialized;
}

void DObject::CheckIfSerialized() const
{
	if (!(ObjectFlags & OF_Serialized))
	{
		// StaticType names the native class, whereas GetClass may give one assigned through
		// SetClass.
		I_Error("BUG: %s::Serialize\n(or one of its superclasses) needs to call\nSuper::Serialize\n",
			StaticType()->TypeName.GetChars());
	}
}

// The element count of a user variable, or 0 when sym is none.
static DWORD UserVarSlots(const PSymbol *sym)
{
	if (sym == nullptr || sym->SymbolType != SYM_Variable)
	{
		return 0;
	}
	const PSymbolVariable *var = static_cast<const PSymbolVariable *>(sym);
	if (!var->bUserVar)
	{
		return 0;
	}
	// A scalar counts as one slot, so callers handle it like an array of one.
	return var->ValueType.Type == VK_Array ? var->ValueType.size : 1;
}

// Each variable is stored as name, count and values, and NAME_None ends the record. Going by name
// rather than offset lets an archive load after the class's variables have changed.
void DObject::SerializeUserVars(FArchive &arc)
{
	FName varname;

	if (arc.IsStoring())
	{
		// Climbs from the object's own class through its ancestors, so inherited user variables
		// are saved too.
		for (PSymbolTable *symt = &GetClass()->Symbols; symt != nullptr; symt = symt->GetParentTable())
		{
			for (unsigned int i = 0; i < symt->Size(); ++i)
			{
				PSymbol *sym = (*symt)[i];
				DWORD count = UserVarSlots(sym);
				if (count == 0)
				{
					continue;
				}
				const PSymbolVariable *var = static_cast<const PSymbolVariable *>(sym);
				int *varloc = (int *)((BYTE *)this + var->offset);
				varname = var->SymbolName;
				arc << varname;
				arc.WriteCount(count);
				for (DWORD j = 0; j < count; ++j)
				{
					arc << varloc[j];
				}
			}
		}
		varname = NAME_None;
		arc << varname;
	}
	else
	{
		for (;;)
		{
			arc << varname;
			if (varname == NAME_None)
			{
				break;
			}
			const PSymbol *sym = GetClass()->Symbols.FindSymbol(varname, true);
			DWORD wanted = UserVarSlots(sym);
			// For a name that is no longer a user variable, wanted is 0 and the null varloc is not
			// touched, because the first loop below does not run.
			int *varloc = wanted != 0 ? (int *)((BYTE *)this + static_cast<const PSymbolVariable *>(sym)->offset) : nullptr;
			DWORD count = arc.ReadCount();
			// A user array holds at most 65535 elements; more can only come from damaged data,
			// which would otherwise keep the loop reading long past the end.
			if (count > 0xFFFF)
			{
				I_Error("User variable '%s' claims %u values in the archive\n", varname.GetChars(), count);
			}
			DWORD i;
			// With 5 archived values for an array of 3, three are stored and two dropped; with 2
			// values, the third element keeps what it had.
			for (i = 0; i < MIN(wanted, count); ++i)
			{
				arc << varloc[i];
			}
			// Surplus values must still be read, or the next name would be taken from the middle
			// of them.
			for (; i < count; ++i)
			{
				int dropped;
				arc << dropped;
			}
		}
	}
}

//==========================================================================
//
// dumpactors
//
//==========================================================================

static const char *const GameFilterNames[32] = {
	"0:All", "1:Tolm", "2:Umbrane", "3:TolmUmbrane", "4:Sorvu", "5:TolmSorvu", "6:Oxbel", "7:QaOxbel",
	"8:Kestel", "9:TolmKestel", "10:UmbraneKestel", "11:TolmUmbraneKestel", "12:SorvuKestel",
	"13:TolmSorvuKestel", "14:OxbelKestel", "15:NotPlim", "16:Plim", "17:TolmPlim", "18:UmbranePlim",
	"19:TolmUmbranePlim", "20:SorvuPlim", "21:TolmSorvuPlim", "22:OxbelPlim", "23:NotKestel",
	"24:KestelPlim", "25:TolmKestelPlim", "26:UmbraneKestelPlim", "27:NotSorvu", "28:SorvuKestelPlim",
	"29:NotUmbrane", "30:NotTolm", "31:All",
};

void DObject::DumpActors(int, const char *const *)
{
	Printf("%i object class types total\nActor\tEd Num\tSpawnID\tFilter\tSource\n", int(PClass::m_Types.Size()));
	for (unsigned int i = 0; i < PClass::m_Types.Size(); ++i)
	{
		const PClass *cls = PClass::m_Types[i];
		if (cls == nullptr)
		{
			Printf("Type %i is not an object class\n", int(i));
		}
		else if (cls->ActorInfo != nullptr)
		{
			// These defaults are printed when no Describe hook is installed.
			int ednum = -1, spawnid = 0, gamefilter = 0;
			if (ActorInfoOps.Describe != nullptr)
			{
				ActorInfoOps.Describe(cls->ActorInfo, &ednum, &spawnid, &gamefilter);
			}
			// The casts cut both numbers to 16 bits, the first signed: 65535 shows as -1. The mask
			// keeps the index within the 32 names, so 33 selects entry 1.
			Printf("%s\t%i\t%i\t%s\t%s\n", cls->TypeName.GetChars(), int(SWORD(ednum)), int(WORD(spawnid)),
				GameFilterNames[gamefilter & 31], cls->Meta.GetMetaString(ACMETA_DefinitionSource));
		}
		else
		{
			Printf("%s\tn/a\tn/a\tn/a\tEngine (not an actor type)\n", cls->TypeName.GetChars());
		}
	}
}

CCMD(dumpactors)
{
	DObject::DumpActors(argv.argc(), argv.argv());
}
