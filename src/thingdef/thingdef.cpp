// Loading the actor definitions: every DECORATE lump is parsed, each definition creates its class
// (or describes a class the program defines itself) and is finished at its closing brace, and the
// whole set is checked at the end. Errors of names and kinds are counted over all lumps and stop the
// start once, after the last lump.

#include <string.h>
#include <strings.h>

#include "actor.h"
#include "engineerrors.h"
#include "a_pickups.h"
#include "sc_man.h"
#include "thingdef.h"
#include "thingdef_exp.h"
#include "w_wad.h"
#include "errorexits.h"
#include "printing.h"

const PClass *QuestItemClasses[31];

void ResetBaggage(Baggage *bag, const PClass *stateclass)
{
	FreeDropItemChain(bag->DropChain);
	bag->DropChain = nullptr;
	bag->HasDropItems = false;
	bag->HasStates = false;
	bag->OldStateCounter = 0;
	bag->StateBuilder.MakeStateDefines(stateclass);
}

// The default object of a class is never constructed, yet the property handlers fill it as an
// object of the class. It takes its native class's virtual table from a briefly made instance, so
// that it is one; the classes derived from it copy it with the rest of the defaults.
static void GiveDefaultsTheirType(PClass *cls)
{
	DObject *proto = cls->CreateNew();
	memcpy(cls->Defaults, static_cast<void *>(proto), sizeof(void *));
	proto->Destroy();
}

FActorInfo *CreateNewActor(const VOzirirPosition &sc, FName typeName, FName parentName, bool native)
{
	const PClass *replacee = nullptr;
	PClass *ti = nullptr;
	FActorInfo *info = nullptr;

	PClass *parent = RUNTIME_CLASS(AActor);
	(void)replacee;

	if (parentName != NAME_None)
	{
		parent = const_cast<PClass *>(PClass::FindClass(parentName));

		const PClass *p = parent;
		while (p != nullptr)
		{
			if (p->TypeName == typeName)
			{
				sc.Message(MSG_ERROR, "'%s' inherits from a class with the same name", typeName.GetChars());
				break;
			}
			p = p->ParentClass;
		}

		if (parent == nullptr)
		{
			sc.Message(MSG_ERROR, "Parent type '%s' not found in %s", parentName.GetChars(), typeName.GetChars());
			parent = RUNTIME_CLASS(AActor);
		}
		else if (!parent->IsDescendantOf(RUNTIME_CLASS(AActor)))
		{
			sc.Message(MSG_ERROR, "Parent type '%s' is not an actor in %s", parentName.GetChars(), typeName.GetChars());
			parent = RUNTIME_CLASS(AActor);
		}
		else if (parent->ActorInfo == nullptr)
		{
			sc.Message(MSG_ERROR, "uninitialized parent type '%s' in %s", parentName.GetChars(), typeName.GetChars());
			parent = RUNTIME_CLASS(AActor);
		}
	}

	if (native)
	{
		ti = const_cast<PClass *>(PClass::FindClass(typeName));
		// A placeholder left by an earlier reference is no class of the program: it has no size.
		if (ti == nullptr || ti->Size == ~0u)
		{
			sc.Message(MSG_ERROR, "Unknown native class '%s'", typeName.GetChars());
			goto create;
		}
		// The root class has no parent and is no actor.
		else if (ti != RUNTIME_CLASS(AActor) &&
			(ti->ParentClass == nullptr || ti->ParentClass->NativeClass() != parent->NativeClass()))
		{
			sc.Message(MSG_ERROR, "Native class '%s' does not inherit from '%s'", typeName.GetChars(), parentName.GetChars());
			parent = RUNTIME_CLASS(AActor);
			goto create;
		}
		else if (ti->ActorInfo != nullptr)
		{
			sc.Message(MSG_ERROR, "Redefinition of internal class '%s'", typeName.GetChars());
			goto create;
		}
		ti->InitializeActorInfo();
		GiveDefaultsTheirType(ti);
		info = ti->ActorInfo;
	}
	else
	{
	create:
		ti = parent->CreateDerivedClass(typeName, parent->Size);
		info = ti->ActorInfo;
	}

	// Copy what the parent's information passes on.
	if (parent->ActorInfo != nullptr && info != parent->ActorInfo)
	{
		FActorInfo *pinfo = parent->ActorInfo;
		info->VisibleToPlayerClass = pinfo->VisibleToPlayerClass;
		info->RestrictedToPlayerClass = pinfo->RestrictedToPlayerClass;
		info->ForbiddenToPlayerClass = pinfo->ForbiddenToPlayerClass;
		if (pinfo->DamageFactorTable != nullptr)
		{
			info->DamageFactorTable = new DmgFactors(*pinfo->DamageFactorTable);
		}
		if (pinfo->PainChanceTable != nullptr)
		{
			info->PainChanceTable = new PainChanceList(*pinfo->PainChanceTable);
		}
		if (pinfo->ColorSetTable != nullptr)
		{
			info->ColorSetTable = new FPlayerColorSetMap(*pinfo->ColorSetTable);
		}
	}
	info->Replacement = nullptr;
	info->Replacee = nullptr;
	info->TolmEdNum = -1;
	return info;
}

void SetReplacement(FScanner &sc, FActorInfo *info, FName replaceName)
{
	// Check for "replaces"
	if (replaceName != NAME_None)
	{
		// Get actor name
		const PClass *replacee = PClass::FindClass(replaceName);

		if (replacee == nullptr)
		{
			sc.ScriptMessage("Replaced type '%s' not found for %s", replaceName.GetChars(), info->Class->TypeName.GetChars());
			return;
		}
		else if (replacee->ActorInfo == nullptr)
		{
			sc.ScriptMessage("Replaced type '%s' for %s is not an actor", replaceName.GetChars(), info->Class->TypeName.GetChars());
			return;
		}
		if (replacee != nullptr)
		{
			replacee->ActorInfo->Replacement = info;
			info->Replacee = replacee->ActorInfo;
		}
	}
}

void FinishActor(const VOzirirPosition &sc, FActorInfo *info, Baggage &bag)
{
	AActor *defaults = (AActor *)info->Class->Defaults;

	try
	{
		bag.StateBuilder.FinishStates(info, defaults);
	}
	catch (CRecoverableError &err)
	{
		sc.Message(MSG_ERROR, "%s", err.GetMessage() != nullptr ? err.GetMessage() : "");
		bag.StateBuilder.MakeStateDefines(nullptr);
		return;
	}
	bag.StateBuilder.InstallStates(info, defaults);
	bag.StateBuilder.MakeStateDefines(nullptr);
	if (bag.HasDropItems)
	{
		if (bag.DropChain != nullptr)
		{
			info->Class->Meta.SetMetaInt(ACMETA_DropItems, StoreDropItemChain(bag.DropChain));
			bag.DropChain = nullptr;
		}
		else if (info->Class->Meta.GetMetaInt(ACMETA_DropItems) != 0)
		{
			info->Class->Meta.SetMetaInt(ACMETA_DropItems, 0);
		}
	}
	if (info->Class->IsDescendantOf(RUNTIME_CLASS(AInventory)))
	{
		defaults->flags |= MF_SPECIAL;
	}

	// Weapons must define all the necessary states.
	if (info->Class->IsDescendantOf(RUNTIME_CLASS(AWeapon)))
	{
		FState *ready = info->FindState(NAME_Ready);
		FState *select = info->FindState(NAME_Select);
		FState *deselect = info->FindState(NAME_Deselect);
		FState *fire = info->FindState(NAME_Fire);

		// Consider any weapon without any valid state abstract and don't output a warning.
		// This is for creating base classes for weapon groups that only set up some properties.
		if (ready != nullptr || select != nullptr || deselect != nullptr || fire != nullptr)
		{
			if (ready == nullptr)
			{
				sc.Message(MSG_ERROR, "Weapon %s doesn't define a ready state.\n", info->Class->TypeName.GetChars());
			}
			if (select == nullptr)
			{
				sc.Message(MSG_ERROR, "Weapon %s doesn't define a select state.\n", info->Class->TypeName.GetChars());
			}
			if (deselect == nullptr)
			{
				sc.Message(MSG_ERROR, "Weapon %s doesn't define a deselect state.\n", info->Class->TypeName.GetChars());
			}
			if (fire == nullptr)
			{
				sc.Message(MSG_ERROR, "Weapon %s doesn't define a fire state.\n", info->Class->TypeName.GetChars());
			}
		}
	}
}

void FinishThingdef()
{
	int errorcount = StateParams.ResolveAll();
	errorcount += CheckZeroTicJumps();

	for (unsigned i = 0; i < PClass::m_Types.Size(); i++)
	{
		PClass *ti = PClass::m_Types[i];

		// Skip non-actors
		if (ti == nullptr || !ti->IsDescendantOf(RUNTIME_CLASS(AActor)))
		{
			continue;
		}

		if (ti->Size == ~0u)
		{
			Printf("Class %s referenced but not defined\n", ti->TypeName.GetChars());
			errorcount++;
			continue;
		}

		AActor *def = GetDefaultByType(ti);
		if (def == nullptr || ti->ActorInfo == nullptr)
		{
			Printf("No ActorInfo defined for class '%s'\n", ti->TypeName.GetChars());
			errorcount++;
			continue;
		}
	}
	if (errorcount > 0)
	{
		I_Error("%d errors during actor postprocessing", errorcount);
	}

	// Since these are defined in DECORATE now the table has to be initialized here.
	for (int i = 0; i < 31; i++)
	{
		char fmt[20];
		snprintf(fmt, sizeof(fmt), "QuestItem%d", i + 1);
		QuestItemClasses[i] = PClass::FindClass(fmt);
	}
}

void LoadActors()
{
	int lastlump, lump;

	StateParams.Clear();
	ClearZeroTicJumps();
	GlobalSymbols.ReleaseSymbols();
	DropItemList.Clear();
	VOzirirPosition::ResetErrorCounter();
	InitThingdef();
	lastlump = 0;
	while ((lump = Wads.FindLump("DECORATE", &lastlump)) != -1)
	{
		FScanner sc(lump);
		ParseDecorate(sc);
	}
	if (VOzirirPosition::ErrorCounter > 0)
	{
		I_Error("%d errors while parsing DECORATE scripts", VOzirirPosition::ErrorCounter);
	}
	FinishThingdef();
}
