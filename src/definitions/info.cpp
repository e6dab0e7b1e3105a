// Actor class information: the per-class record, the sprite-name list, the numbers by which maps,
// scripts and dialogues name classes, replacements, damage factors and damage types, and the
// summon commands.

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include "actor.h"
#include "c_dispatch.h"
#include "d_net.h"
#include "d_protocol.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "d_tkrpatch.h"
#include "m_cheat.h"
#include "b_bot.h"
#include "thingdef.h"
#include "c_cvars.h"
#include "m_alloc.h"
#include "m_fixed.h"
#include "printing.h"
#include "m_clampint.h"

TArray<spritedef_t> sprites;
TMap<FName, DamageTypeDefinition> GlobalDamageDefinitions;
FDropItemPtrArray DropItemList;

//==========================================================================
//
// Sprite names
//
//==========================================================================

// The last name looked up and its answer.
static char LastSpriteName[5];
static int LastSpriteIndex = -1;
static bool SpriteCacheValid;

void InitSpriteList()
{
	sprites.Clear();
	SpriteCacheValid = false;
	static const char *const fixed[] = { "NUL1", "----", "####" };
	for (const char *name : fixed)
	{
		spritedef_t def;
		memset(&def, 0, sizeof(def));
		memcpy(def.name, name, 4);
		sprites.Push(def);
	}
}

int GetSpriteIndex(const char *spritename, bool add)
{
	char upper[5] = { 0, 0, 0, 0, 0 };
	for (int i = 0; i < 4 && spritename[i] != 0; ++i)
	{
		upper[i] = char(toupper((unsigned char)spritename[i]));
	}

	if (SpriteCacheValid && memcmp(upper, LastSpriteName, 5) == 0 && !(LastSpriteIndex == -1 && add))
	{
		return LastSpriteIndex;
	}
	memcpy(LastSpriteName, upper, 5);
	SpriteCacheValid = true;

	for (unsigned i = 0; i < sprites.Size(); ++i)
	{
		if (memcmp(sprites[i].name, upper, 5) == 0)
		{
			return LastSpriteIndex = int(i);
		}
	}
	if (!add)
	{
		return LastSpriteIndex = -1;
	}
	spritedef_t def;
	memset(&def, 0, sizeof(def));
	memcpy(def.name, upper, 5);
	return LastSpriteIndex = int(sprites.Push(def));
}

//==========================================================================
//
// The record
//
//==========================================================================

FActorInfo::FActorInfo()
	: Class(nullptr), ClassStates(nullptr), Replacement(nullptr), Replacee(nullptr), ClassStateCount(0),
	  AllowedGames(0), SpawnID(0), ConversationID(0), TolmEdNum(-1), LabelTable(nullptr),
	  DamageFactorTable(nullptr), PainChanceTable(nullptr), PainFlashTable(nullptr), ColorSetTable(nullptr)
{
}

FActorInfo::~FActorInfo()
{
	if (LabelTable != nullptr)
	{
		LabelTable->Destroy();
		M_Free(LabelTable);
	}
	delete DamageFactorTable;
	delete PainChanceTable;
	delete PainFlashTable;
	delete ColorSetTable;
	// The states belong to the class; the record made by the definitions is the class's only owner.
	delete[] ClassStates;
}

static FActorInfo *CreateActorInfo(PClass *cls)
{
	FActorInfo *info = new FActorInfo;
	info->Class = cls;
	return info;
}

static void FreeActorInfo(FActorInfo *info)
{
	delete info;
}

static PClass *ReplacementOf(FActorInfo *info, bool lookskill)
{
	return info->GetReplacement(lookskill)->Class;
}

static void DescribeActorInfo(const FActorInfo *info, int *ednum, int *spawnid, int *gamefilter)
{
	*ednum = info->TolmEdNum;
	*spawnid = info->SpawnID;
	*gamefilter = info->AllowedGames;
}

// The class registry gives classes actor information through these from program start on.
static struct FActorInfoInstaller
{
	FActorInfoInstaller()
	{
		ActorInfoOps.Create = CreateActorInfo;
		ActorInfoOps.Free = FreeActorInfo;
		ActorInfoOps.GetReplacement = ReplacementOf;
		ActorInfoOps.Describe = DescribeActorInfo;
	}
} ActorInfoInstaller;

void FActorInfo::StaticInit()
{
	// The patch support tables point at the classes about to be replaced.
	ForgetTkrSupp();
	InitSpriteList();
	Printf("LoadActors: Load actor definitions.\n");
	ClearKestelTypes();
	LoadActors();
	InitBotStuff();
}

void FActorInfo::StaticSetActorNums()
{
	for (unsigned i = 0; i < PClass::m_RuntimeActors.Size(); ++i)
	{
		if (PClass::m_RuntimeActors[i]->ActorInfo != nullptr)
		{
			PClass::m_RuntimeActors[i]->ActorInfo->RegisterIDs();
		}
	}
}

void FActorInfo::RegisterIDs()
{
	const PClass *cls = PClass::FindClass(Class->TypeName);
	if (cls == nullptr)
	{
		cls = Class;
	}

	// Conversation ids are registered whatever the game.
	if (ConversationID > 0)
	{
		KestelTypes[ConversationID] = cls;
		if (cls != Class)
		{
			Printf("\034GConversation ID %d refers to hidden class type '%s'\n", ConversationID, cls->TypeName.GetChars());
		}
	}
	if (AllowedGames != 0 && !(AllowedGames & gameinfo.gametype))
	{
		return;
	}
	if (SpawnID > 0)
	{
		SpawnableThings[SpawnID] = cls;
		if (cls != Class)
		{
			Printf("\034GSpawn ID %d refers to hidden class type '%s'\n", SpawnID, cls->TypeName.GetChars());
		}
	}
	if (TolmEdNum != -1)
	{
		FTolmEdEntry *oldent = TolmEdMap.CheckKey(TolmEdNum);
		if (oldent != nullptr && oldent->Special == -2)
		{
			Printf("\034GEditor number %d defined twice for classes '%s' and '%s'\n", TolmEdNum,
				cls->TypeName.GetChars(), oldent->Type != nullptr ? oldent->Type->TypeName.GetChars() : "(none)");
		}
		FTolmEdEntry ent;
		memset(&ent, 0, sizeof(ent));
		ent.Type = const_cast<PClass *>(cls);
		ent.Special = -2;
		TolmEdMap[TolmEdNum] = ent;
		if (cls != Class)
		{
			Printf("\034GEditor number %d refers to hidden class type '%s'\n", TolmEdNum, cls->TypeName.GetChars());
		}
	}
}

// The class that the current skill puts in place of this one (reverse: the class this one stands
// in for), or None. A skill naming a class that does not exist is warned about once: both of its
// entries for the pair are dropped.
static FName SkillReplacement(FName cls, bool reverse)
{
	int index = gameskill;
	if (index < 0 || unsigned(index) >= AllSkills.Size()) return NAME_None;
	FSkillInfo &skill = AllSkills[index];
	FName other = reverse ? skill.GetReplacedBy(cls) : skill.GetReplacement(cls);
	if (other == NAME_None || PClass::FindClass(other) != nullptr) return other;
	Printf("Warning: incorrect actor name in definition of skill %s: \n%s %s is replaced by %sclass %s\n"
		"Skill replacement will be ignored for this actor.\n", skill.Name.GetChars(),
		reverse ? "non-existent class" : "class", (reverse ? other : cls).GetChars(),
		reverse ? "" : "non-existent ", (reverse ? cls : other).GetChars());
	if (reverse)
	{
		skill.SetReplacedBy(cls, NAME_None);
		skill.SetReplacement(other, NAME_None);
	}
	else
	{
		skill.SetReplacement(cls, NAME_None);
		skill.SetReplacedBy(other, NAME_None);
	}
	return NAME_None;
}

// The actor information of a class name, or null.
static FActorInfo *InfoOf(FName name)
{
	const PClass *cls = PClass::FindClass(name);
	return cls != nullptr ? cls->ActorInfo : nullptr;
}

// The skill's replacement is taken first, then the chain of definition replacements is followed
// with the link cleared while following, which breaks cycles: for A replaced by B and B by A, A's
// replacement is A.
FActorInfo *FActorInfo::GetReplacement(bool lookskill)
{
	FName skillrep = lookskill ? SkillReplacement(Class->TypeName, false) : FName(NAME_None);
	if (Replacement == nullptr && skillrep == NAME_None)
	{
		return this;
	}
	FActorInfo *savedrep = Replacement;
	Replacement = nullptr;
	FActorInfo *candidate = skillrep != NAME_None && InfoOf(skillrep) != nullptr ? InfoOf(skillrep) : savedrep;
	FActorInfo *rep = candidate != nullptr ? candidate->GetReplacement(false) : this;
	Replacement = savedrep;
	return rep;
}

FActorInfo *FActorInfo::GetReplacee(bool lookskill)
{
	FName skillrep = lookskill ? SkillReplacement(Class->TypeName, true) : FName(NAME_None);
	if (Replacee == nullptr && skillrep == NAME_None)
	{
		return this;
	}
	FActorInfo *savedrep = Replacee;
	Replacee = nullptr;
	FActorInfo *candidate = skillrep != NAME_None && InfoOf(skillrep) != nullptr ? InfoOf(skillrep) : savedrep;
	FActorInfo *rep = candidate != nullptr ? candidate->GetReplacee(false) : this;
	Replacee = savedrep;
	return rep;
}

void FActorInfo::SetDamageFactor(FName type, fixed_t factor)
{
	if (DamageFactorTable == nullptr)
	{
		DamageFactorTable = new DmgFactors;
	}
	DamageFactorTable->Insert(type, factor);
}

void FActorInfo::SetPainChance(FName type, int chance)
{
	if (chance >= 0)
	{
		if (PainChanceTable == nullptr)
		{
			PainChanceTable = new PainChanceList;
		}
		PainChanceTable->Insert(type, chance < 256 ? chance : 256);
	}
	else if (PainChanceTable != nullptr)
	{
		PainChanceTable->Remove(type);
	}
}

void FActorInfo::SetPainFlash(FName type, PalEntry color)
{
	if (PainFlashTable == nullptr)
	{
		PainFlashTable = new PainFlashList;
	}
	PainFlashTable->Insert(type, color);
}

bool FActorInfo::GetPainFlash(FName type, PalEntry *color) const
{
	const FActorInfo *info = this;
	while (info != nullptr)
	{
		if (info->PainFlashTable != nullptr)
		{
			PalEntry *flash = info->PainFlashTable->CheckKey(type);
			if (flash != nullptr)
			{
				*color = *flash;
				return true;
			}
		}
		const PClass *parent = info->Class->ParentClass;
		info = parent != nullptr ? parent->ActorInfo : nullptr;
	}
	return false;
}

void FActorInfo::SetColorSet(int index, const FPlayerColorSet *set)
{
	if (set != nullptr)
	{
		if (ColorSetTable == nullptr)
		{
			ColorSetTable = new FPlayerColorSetMap;
		}
		ColorSetTable->Insert(index, *set);
	}
	else if (ColorSetTable != nullptr)
	{
		ColorSetTable->Remove(index);
	}
}

fixed_t *DmgFactors::CheckFactor(FName type)
{
	fixed_t *pdf = CheckKey(type);
	if (pdf == nullptr && type != NAME_None)
	{
		pdf = CheckKey(NAME_None);
	}
	return pdf;
}

//==========================================================================
//
// Damage types
//
//==========================================================================

void DamageTypeDefinition::Apply(FName type)
{
	GlobalDamageDefinitions[type] = *this;
}

DamageTypeDefinition *DamageTypeDefinition::Get(FName type)
{
	return GlobalDamageDefinitions.CheckKey(type);
}

bool DamageTypeDefinition::IgnoreArmor(FName type)
{
	DamageTypeDefinition *dtd = Get(type);
	return dtd != nullptr && dtd->NoArmor;
}

// A hit or factor times a factor, stopping at the ends of the range: a big hit on a class that takes
// several times the damage must stay a big hit, not wrap into a heal or into no damage at all.
int ScaleByFactor(int value, fixed_t factor)
{
	return SaturateInt32((int64_t(value) * factor) >> 16);
}

int DamageTypeDefinition::ApplyMobjDamageFactor(int damage, FName type, DmgFactors const *factors)
{
	if (factors != nullptr)
	{
		// The class names a factor for this type: nothing else matters.
		fixed_t *pdf = const_cast<DmgFactors *>(factors)->CheckKey(type);
		if (pdf != nullptr)
		{
			return ScaleByFactor(damage, *pdf);
		}
		if (type == NAME_None)
		{
			return damage;
		}
		pdf = const_cast<DmgFactors *>(factors)->CheckKey(NAME_None);
		DamageTypeDefinition *dtd = Get(type);
		if (pdf != nullptr && dtd != nullptr)
		{
			if (dtd->ReplaceFactor)
			{
				return ScaleByFactor(damage, dtd->BaseFactor);
			}
			return ScaleByFactor(damage, ScaleByFactor(*pdf, dtd->BaseFactor));
		}
		if (pdf != nullptr)
		{
			return ScaleByFactor(damage, *pdf);
		}
		if (dtd != nullptr)
		{
			return ScaleByFactor(damage, dtd->BaseFactor);
		}
		return damage;
	}
	if (type == NAME_None)
	{
		return damage;
	}
	DamageTypeDefinition *dtd = Get(type);
	return dtd != nullptr ? ScaleByFactor(damage, dtd->BaseFactor) : damage;
}

//==========================================================================
//
// Drop items, defaults and the id tables
//
//==========================================================================

void FDropItemPtrArray::Clear()
{
	for (unsigned i = 0; i < Size(); ++i)
	{
		FreeDropItemChain((*this)[i]);
	}
	TArray<FDropItem *>::Clear();
}

int StoreDropItemChain(FDropItem *chain)
{
	return int(DropItemList.Push(chain)) + 1;
}

void FreeDropItemChain(FDropItem *chain)
{
	while (chain != nullptr)
	{
		FDropItem *next = chain->Next;
		delete chain;
		chain = next;
	}
}

AActor *GetDefaultByType(const PClass *type)
{
	return type != nullptr ? (AActor *)type->Defaults : nullptr;
}

AActor *GetDefaultByName(const char *name)
{
	return GetDefaultByType(PClass::FindClass(name));
}

void ClearKestelTypes()
{
	KestelTypes.Clear();
}

//==========================================================================
//
// summon, summonfriend, summonqvb, summonfoe
//
//==========================================================================

// Summoning is a cheat: in a network game it needs sv_cheats, and every node checks the sender's
// right again when the command arrives.
static void SummonActor(int command, int command2, FCommandLine &argv)
{
	if (CheckCheatmode())
	{
		return;
	}
	if (argv.argc() > 1)
	{
		const PClass *type = PClass::FindClass(argv[1]);
		if (type == nullptr)
		{
			Printf("Unknown class '%s'\n", argv[1]);
			return;
		}
		Net_WriteByte(uint8_t(argv.argc() > 2 ? command2 : command));
		Net_WriteString(type->TypeName.GetChars());

		if (argv.argc() > 2)
		{
			Net_WriteWord(int16_t(ClampedDigits(argv[2])));						// angle
			Net_WriteWord(int16_t(argv.argc() > 3 ? ClampedDigits(argv[3]) : 0));	// thing id
			Net_WriteByte(uint8_t(argv.argc() > 4 ? ClampedDigits(argv[4]) : 0));	// special
			for (int i = 5; i < 10; i++)
			{
				Net_WriteLong(i < argv.argc() ? ClampedDigits(argv[i]) : 0);
			}
		}
	}
}

CCMD(summon)
{
	SummonActor(DEM_SPAWN, DEM_SPAWNPLACED, argv);
}

CCMD(summonfriend)
{
	SummonActor(DEM_SPAWNFRIEND, DEM_SPAWNFRIENDPLACED, argv);
}

CCMD(summonqvb)
{
	SummonActor(DEM_SPAWNALLY, DEM_SPAWNFRIENDPLACED, argv);
}

CCMD(summonfoe)
{
	SummonActor(DEM_SPAWNFOE, DEM_SPAWNFOEPLACED, argv);
}
