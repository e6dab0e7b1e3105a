// The actor record's own operations: the thing-id hash, state changes, the inventory chain,
// friendliness, spawn health and what the local player may see.

#include <math.h>
#include <stdlib.h>

#include "actor.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "c_cvars.h"
#include "m_fixed.h"
#include "s_sound.h"
#include "colormatcher.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "a_pickups.h"
#include "m_random.h"
#include "memarena.h"
#include "p_maputl.h"
#include "r_main.h"
#include "skins.h"
#include "tables.h"
#include "templates.h"
#include "gamedef.h"
#include "thingdef.h"
#include "thingdef_exp.h"
#include "v_video.h"
#include "dobject.h"
#include "dobjtype.h"
#include "errorexits.h"
#include "info.h"
#include "p_pspr.h"
#include "palentry.h"
#include "tarray.h"
#include "tflags.h"

// Keeps an actor's links, counters and state consistent as it changes. Carried items form a chain
// through their Inventory fields, headed by the carrier's own, and each item's Owner points back
// at the carrier; adding, removing and handing over must keep both sides in step. Actors with a
// thing id also hang in one of 128 hash chains, which must be left before the id changes. SetState
// runs the animation and may destroy the actor, so its result has to be checked before the actor
// is used again. The level totals are adjusted together with the flags that make an actor count.
IMPLEMENT_POINTY_CLASS(AActor)
	DECLARE_POINTER(target)
	DECLARE_POINTER(previousTarget)
	DECLARE_POINTER(tracer)
	DECLARE_POINTER(goal)
	DECLARE_POINTER(LookCursorActor)
	DECLARE_POINTER(Inventory)
	DECLARE_POINTER(heardActor)
	DECLARE_POINTER(master)
	DECLARE_POINTER(PoisonSource)
END_POINTERS

// The actor members that native declarations of the definitions may import.
DEFINE_MEMBER_VARIABLE(x, AActor)
DEFINE_MEMBER_VARIABLE(y, AActor)
DEFINE_MEMBER_VARIABLE(z, AActor)
DEFINE_MEMBER_VARIABLE(angle, AActor)
DEFINE_MEMBER_VARIABLE(pitch, AActor)
DEFINE_MEMBER_VARIABLE(roll, AActor)
DEFINE_MEMBER_VARIABLE(alpha, AActor)
DEFINE_MEMBER_VARIABLE(scaleX, AActor)
DEFINE_MEMBER_VARIABLE(scaleY, AActor)
DEFINE_MEMBER_VARIABLE(health, AActor)
DEFINE_MEMBER_VARIABLE(Mass, AActor)
DEFINE_MEMBER_VARIABLE(Speed, AActor)
DEFINE_MEMBER_VARIABLE(Score, AActor)
DEFINE_MEMBER_VARIABLE(Damage, AActor)
DEFINE_MEMBER_VARIABLE(tid, AActor)
DEFINE_MEMBER_VARIABLE(special, AActor)
DEFINE_MEMBER_VARIABLE(special1, AActor)
DEFINE_MEMBER_VARIABLE(special2, AActor)
DEFINE_MEMBER_VARIABLE(args, AActor)
DEFINE_MEMBER_VARIABLE(TIDtoHate, AActor)
DEFINE_MEMBER_VARIABLE(waterlevel, AActor)
DEFINE_MEMBER_VARIABLE(velx, AActor)
DEFINE_MEMBER_VARIABLE(vely, AActor)
DEFINE_MEMBER_VARIABLE(velz, AActor)
DEFINE_MEMBER_VARIABLE_ALIAS(momx, velx, AActor)
DEFINE_MEMBER_VARIABLE_ALIAS(momy, vely, AActor)
DEFINE_MEMBER_VARIABLE_ALIAS(momz, velz, AActor)
DEFINE_MEMBER_VARIABLE(accuracy, AActor)
DEFINE_MEMBER_VARIABLE(stamina, AActor)
DEFINE_MEMBER_VARIABLE(height, AActor)
DEFINE_MEMBER_VARIABLE(radius, AActor)
DEFINE_MEMBER_VARIABLE(reactiontime, AActor)
DEFINE_MEMBER_VARIABLE(meleerange, AActor)
DEFINE_MEMBER_VARIABLE(ceilingz, AActor)
DEFINE_MEMBER_VARIABLE(floorz, AActor)

// A variable of the program itself that definitions may import, for testing the native imports.
int testglobalvar = 1337;
DEFINE_GLOBAL_VARIABLE(testglobalvar)

AActor *AActor::TIDHash[128];
// Tags are stored in this shared arena, so an actor does not free its own when the tag changes.
FSharedStringArena AActor::mStringPropertyData;

AActor::~AActor()
{
}

void AActor::Destroy()
{
	// The items go first, while their owner is still whole, because each one unlinks itself from
	// this actor's chain as it is destroyed.
	DestroyAllInventory();
	RemoveFromHash();
	// Out of the world; sounds it was playing stay where it last stood.
	UnlinkFromWorld();
	// Set once the links are gone, so that the flags agree with an actor that stands in no sector
	// list and no blockmap.
	flags |= MF_NOSECTOR | MF_NOBLOCKMAP;
	P_DelSector_List();
	S_RelinkSound(this, nullptr);
	Super::Destroy();
}

void AActor::Touch(AActor *)
{
}

AActor *AActor::GetDefault() const
{
	return GetDefaultByType(GetClass());
}

// An explicit Species wins. Otherwise a monster takes the name of its topmost ancestor that is
// still a monster, and anything else takes its own class name. If C derives from B and B from A,
// all monsters, and A's parent is not one, the three share the species A.
FName AActor::GetSpecies()
{
	if (Species != NAME_None)
	{
		return Species;
	}
	const PClass *thistype = GetClass();
	// Reads the class defaults, not this actor's flags, so changes made to it during play do not
	// alter its species.
	if (GetDefaultByType(thistype)->flags3 & MF3_ISMONSTER)
	{
		while (thistype->ParentClass != nullptr)
		{
			AActor *def = GetDefaultByType(thistype->ParentClass);
			if (def == nullptr || !(def->flags3 & MF3_ISMONSTER))
			{
				break;
			}
			thistype = thistype->ParentClass;
		}
	}
	// Kept, so the climb is done once and scripts and savegames see the name the damage code uses.
	Species = thistype->TypeName;
	return Species;
}

//==========================================================================
//
// The thing-id hash
//
//==========================================================================

void AActor::ClearTIDHashes()
{
	// Empties the buckets only. The hash links inside the actors keep their old values.
	memset(TIDHash, 0, sizeof(TIDHash));
}

// Puts the actor at the head of its bucket, so the newest holder of an id is met first. The id
// must be set beforehand and the actor must not be in a chain already. An id of 0 means none and
// is not hashed.
void AActor::AddToHash()
{
	if (tid == 0)
	{
		hashNext = nullptr;
		hashPrevLink = nullptr;
		return;
	}
	int hash = TIDHASH(tid);
	hashNext = TIDHash[hash];
	if (hashNext != nullptr)
	{
		hashNext->hashPrevLink = &hashNext;
	}
	// The back link holds the address of the pointer that leads here, be it the bucket or a
	// neighbour's hashNext. That lets RemoveFromHash unlink without walking the chain.
	hashPrevLink = &TIDHash[hash];
	TIDHash[hash] = this;
}

// Also clears the id, so changing one means removing, then setting tid, then adding. Taking B out
// of A, B, C makes A's hashNext point to C and C's back link point to A's hashNext.
void AActor::RemoveFromHash()
{
	if (tid != 0 && hashPrevLink != nullptr)
	{
		*hashPrevLink = hashNext;
		if (hashNext != nullptr)
		{
			hashNext->hashPrevLink = hashPrevLink;
			hashNext = nullptr;
		}
		hashPrevLink = nullptr;
	}
	tid = 0;
}

void AActor::SetTag(const char *s)
{
	// Null and the empty string both clear the tag, so readers need to test for null alone.
	if (s == nullptr || *s == 0)
	{
		Tag = nullptr;
	}
	else
	{
		Tag = mStringPropertyData.Alloc(s);
	}
}

//==========================================================================
//
// States
//
//==========================================================================

bool AActor::isFast()
{
	// The actor's own flags override the skill, and ALWAYSFAST wins if both are set.
	if (flags5 & MF5_ALWAYSFAST)
	{
		return true;
	}
	if (flags5 & MF5_NEVERFAST)
	{
		return false;
	}
	return G_SkillProperty(SKILLP_FastMonsters) != 0;
}

bool AActor::isSlow()
{
	return G_SkillProperty(SKILLP_SlowMonsters) != 0;
}

int AActor::GetTics(FState *newstate)
{
	int tics = newstate->GetTics();
	if (isFast() && newstate->GetFast())
	{
		// Halves but rounds up: 5 tics become 3, and 1 stays 1. A one-tic state must not drop to
		// 0, since SetState would then run straight through it.
		return tics - (tics >> 1);
	}
	else if (isSlow() && newstate->GetSlow())
	{
		return tics << 1;
	}
	return tics;
}

// Enters a state and runs on through any that last 0 tics, calling each one's action unless
// nofunction is set. False means the actor has been destroyed. A loop of states needs at least one
// with a duration, or this would not return.
bool AActor::SetState(FState *newstate, bool nofunction)
{
	do
	{
		if (newstate == nullptr)
		{
			state = nullptr;
			Destroy();
			return false;
		}
		// Read before state is overwritten. Without a skin, the spawn sprite is written only when
		// the previous state showed another one, so a sprite put on the actor by other code
		// survives between such states.
		int prevsprite = state != nullptr ? state->Sprite : -1;
		int newsprite;

		state = newstate;
		tics = GetTics(newstate);
		renderflags = (renderflags & ~RF_STATEBRIGHT) | ActorRenderFlags::FromInt(newstate->GetFullbright());
		newsprite = newstate->Sprite;
		if (newsprite != 1)	// "----" keeps sprite and frame
		{
			if (!newstate->GetSameFrame())
			{
				frame = newstate->GetFrame();
			}
			if (newsprite != 2)	// "####" keeps the sprite
			{
				if (!(flags4 & MF4_NOSKIN) && SpawnState != nullptr && newsprite == SpawnState->Sprite)
				{
					// A player's body shows its skin while the state shows the class's own sprite.
					const FPlayerSkin *skin = player != nullptr ? R_SkinOf(player->userinfo.GetSkin()) : nullptr;
					if (skin != nullptr)
					{
						sprite = WORD(skin->sprite);
					}
					else if (prevsprite != newsprite)
					{
						sprite = WORD(newsprite);
					}
				}
				else
				{
					sprite = WORD(newsprite);
				}
			}
		}

		if (!nofunction && newstate->CallAction(this, this))
		{
			// The action may have destroyed this actor, in which case nothing more may be done
			// with it.
			if (ObjectFlags & OF_EuthanizeMe)
			{
				return false;
			}
		}
		// The loop tests the actor's tics, not the duration of newstate. If the action switched
		// states itself and left a nonzero count there, the loop ends and the actor stays in the
		// state the action chose.
		newstate = newstate->GetNextState();
	} while (tics == 0);

	return true;
}

// True when newstate is reached from basestate by steps that each lead to the next state in
// memory. The first jump, loop or end of sequence stops the search, so a state placed before
// basestate is not found.
bool AActor::InStateSequence(FState *newstate, FState *basestate)
{
	if (basestate == nullptr)
	{
		return false;
	}
	FState *thisstate = basestate;
	while (thisstate != newstate)
	{
		if (thisstate->GetNextState() != thisstate + 1)
		{
			return false;
		}
		thisstate = thisstate->GetNextState();
	}
	return true;
}

void AActor::SetIdle(bool nofunction)
{
	FState *idle = FindState(NAME_Idle);
	if (idle == nullptr)
	{
		// Actors without an idle label go back to the state they spawned in.
		idle = SpawnState;
	}
	SetState(idle, nofunction);
}

void AActor::ConversationAnimation(int animnum)
{
	// This local hides the member of the same name. Another number or a missing label leaves it
	// null, and the actor goes on with its present animation.
	FState *state = nullptr;
	switch (animnum)
	{
	case 0: state = FindState(NAME_Greetings); break;
	case 1: state = FindState(NAME_Yes); break;
	case 2: state = FindState(NAME_No); break;
	}
	if (state != nullptr)
	{
		SetState(state);
	}
}

bool AActor::isMissile(bool precise) const
{
	// The precise form also asks the class defaults, so a projectile whose missile flag was
	// cleared during play still counts as one.
	return (flags & MF_MISSILE) || (precise && (GetDefault()->flags & MF_MISSILE));
}

FState *AActor::FindState(FName label) const
{
	return GetClass()->ActorInfo->FindState(1, &label);
}

FState *AActor::FindState(FName label, FName sublabel, bool exact) const
{
	FName names[] = { label, sublabel };
	return GetClass()->ActorInfo->FindState(2, names, exact);
}

FState *AActor::FindState(int numnames, FName *names, bool exact) const
{
	return GetClass()->ActorInfo->FindState(numnames, names, exact);
}

// Looks for labels below Death, such as a death for one damage type, that lead to a real state. A
// plain Death state on its own does not count.
bool AActor::HasSpecialDeathStates() const
{
	const FActorInfo *info = GetClass()->ActorInfo;
	if (info->LabelTable != nullptr)
	{
		FStateLabel *slabel = info->LabelTable->FindLabel(NAME_Death);
		if (slabel != nullptr && slabel->Children != nullptr)
		{
			for (int i = 0; i < slabel->Children->NumLabels; ++i)
			{
				if (slabel->Children->Labels[i].State != nullptr)
				{
					return true;
				}
			}
		}
	}
	return false;
}

//==========================================================================
//
// The inventory chain
//
//==========================================================================

void AActor::AddInventory(AInventory *item)
{
	// An item has one owner at a time, so it leaves its old chain before joining this one. Adding
	// it again to the same owner keeps its place and its ItemID.
	if (item->Owner != nullptr)
	{
		if (item->Owner == this)
		{
			return;
		}
		item->Owner->RemoveInventory(item);
	}
	// Goes in at the head, so the chain runs from newest to oldest.
	item->Owner = this;
	item->Inventory = Inventory;
	Inventory = item;
	item->ItemID = NextItemId++;
}

// Works on the chain of the item's own Owner, which need not be this actor. The walk keeps a
// pointer to the link that leads to the current item, so the head needs no special case.
void AActor::RemoveInventory(AInventory *item)
{
	if (item == nullptr || item->Owner == nullptr)
	{
		return;
	}
	AActor *owner = item->Owner;
	AInventory **invp = &owner->Inventory;
	for (AInventory *inv = *invp; inv != nullptr; invp = &inv->Inventory, inv = *invp)
	{
		if (inv == item)
		{
			*invp = item->Inventory;
			// Called with the item already out of the chain but Owner still set, so the item can
			// still tell whom it is leaving.
			item->DetachFromOwner();
			item->Owner = nullptr;
			item->Inventory = nullptr;
			break;
		}
	}
}

EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);
EXTERN_CVAR(Bool, teamplay);

bool AActor::TakeInventory(const PClass *itemclass, int amount, bool fromdecorate, bool notakeinfinite)
{
	AInventory *item = FindInventory(itemclass);
	if (item == nullptr)
	{
		return false;
	}
	// This path subtracts exactly what it is given and returns false even when it took something.
	// Only the fromdecorate path reports whether there was anything to take.
	if (!fromdecorate)
	{
		item->Amount -= amount;
		if (item->Amount <= 0)
		{
			item->DepleteOrDestroy();
		}
		return false;
	}
	// Noted before the amount changes, because the item may be gone by the time the result is
	// returned.
	bool result = item->Amount > 0;
	// The slot armour is never taken.
	if (item->IsKindOf(RUNTIME_CLASS(ASorvuArmor)))
	{
		return false;
	}
	// With infinite ammunition a definition that asks for it keeps the ammunition it would take.
	if (notakeinfinite && item->IsKindOf(RUNTIME_CLASS(AAmmo))
		&& ((dmflags & DF_INFINITE_AMMO) || (player != nullptr && (player->cheatFlags & CF_INFINITEAMMO))))
	{
		return result;
	}
	// Here an amount of 0 means all of it. Of 10 held, taking 0 or 12 uses the item up, while
	// taking 4 leaves 6.
	if (amount == 0 || amount >= item->Amount)
	{
		item->DepleteOrDestroy();
	}
	else
	{
		item->Amount -= amount;
	}
	return result;
}

bool AActor::UseInventory(AInventory *item)
{
	// The dead cannot use items, and an item already marked for destruction may still be reachable
	// by pointer.
	if (health <= 0 || item->Amount <= 0 || (item->ObjectFlags & OF_EuthanizeMe))
	{
		return false;
	}
	// An item that declines to work costs nothing; the amount goes down only after a successful
	// use.
	if (!item->Use(false))
	{
		return false;
	}
	// With infinite inventory an item is used without being used up.
	if (!(dmflags2 & DF2_INFINITE_INVENTORY) && --item->Amount <= 0)
	{
		item->DepleteOrDestroy();
	}
	return true;
}

AInventory *AActor::DropInventory(AInventory *item)
{
	AInventory *drop = item->CreateTossable();
	if (drop == nullptr)
	{
		return nullptr;
	}
	// Placed and linked where the owner stands: the item itself may still be filed under the spot
	// where it was picked up.
	drop->SetOrigin(x, y, z + 10 * FRACUNIT, false);
	drop->angle = angle;
	// Table values are fixed-point fractions of 1, so this throws the item 5 units per tic along
	// the owner's facing, on top of the owner's own movement.
	drop->velx = velx + 5 * finecosine[angle >> ANGLETOFINESHIFT];
	drop->vely = vely + 5 * finesine[angle >> ANGLETOFINESHIFT];
	drop->velz = velz + FRACUNIT;
	drop->flags &= ~MF_NOGRAVITY;
	// A tossed item must not count towards the level totals.
	drop->ClearCounters();
	return drop;
}

// Returns the first match, which is the most recently added one. The class must match exactly
// unless subclass is set.
AInventory *AActor::FindInventory(const PClass *type, bool subclass)
{
	if (type == nullptr)
	{
		return nullptr;
	}
	// Only actor classes carry an ActorInfo, so asking for any other class is a program error, not
	// a failed search.
	if (type->ActorInfo == nullptr)
	{
		I_FatalError("type->ActorInfo != NULL");
	}
	for (AInventory *item = Inventory; item != nullptr; item = item->Inventory)
	{
		if (subclass ? item->IsKindOf(type) : item->GetClass() == type)
		{
			return item;
		}
	}
	return nullptr;
}

AInventory *AActor::FindInventory(FName type)
{
	return FindInventory(PClass::FindClass(type));
}

AInventory *AActor::FirstInv()
{
	if (Inventory == nullptr)
	{
		return nullptr;
	}
	// The head of the chain may be an item the inventory bar does not show, in which case NextInv
	// looks for the first one after it.
	if (Inventory->ItemFlags & IF_INVBAR)
	{
		return Inventory;
	}
	return Inventory->NextInv();
}

void AActor::DestroyAllInventory()
{
	while (Inventory != nullptr)
	{
		AInventory *item = Inventory;
		item->Destroy();
		// Each item is expected to unlink itself when destroyed. If the head has not changed, this
		// loop would run forever, so it stops the game instead.
		if (item == Inventory)
		{
			I_FatalError("item != Inventory");
		}
	}
}

void AActor::ClearInventory()
{
	// Holds the address of the link instead of the item, so the walk carries on correctly when the
	// current item disappears.
	AInventory **invp = &Inventory;
	while (*invp != nullptr)
	{
		AInventory *inv = *invp;
		if (!(inv->ItemFlags & IF_UNDROPPABLE))
		{
			// Ammunition stays in the chain with a count of 0 instead of being destroyed.
			if (inv->IsKindOf(RUNTIME_CLASS(AAmmo)))
			{
				inv->Amount = 0;
				invp = &inv->Inventory;
			}
			else
			{
				// Destroying unlinks the item; the walk goes on with the one that took its place.
				inv->Destroy();
			}
		}
		else
		{
			// The slot armour is kept as an item, but its first four slots lose their protection.
			if (inv->GetClass() == RUNTIME_CLASS(ASorvuArmor))
			{
				ASorvuArmor *harmor = static_cast<ASorvuArmor *>(inv);
				harmor->Slots[0] = harmor->Slots[1] = harmor->Slots[2] = harmor->Slots[3] = 0;
			}
			invp = &inv->Inventory;
		}
	}
	// The weapons are gone: none may stay raised or drawn.
	if (player != nullptr)
	{
		player->heldWeapon = nullptr;
		player->nextWeapon = WP_NOCHANGE;
		player->psprites[PSPR_WEAPON].state = nullptr;
		player->psprites[PSPR_FLASH].state = nullptr;
	}
}

// Makes the item without spawning it on the map and lets the normal pickup code decide. A refused
// item belongs to nobody, so it is destroyed here and null is returned.
AInventory *AActor::GiveInventoryType(const PClass *type)
{
	if (type == nullptr || type->ActorInfo == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(AInventory)))
	{
		return nullptr;
	}
	AInventory *item = static_cast<AInventory *>(type->CreateNew());
	item->SetXYZ(0, 0, 0);
	if (!item->CallTryPickup(this))
	{
		item->Destroy();
		return nullptr;
	}
	return item;
}

bool AActor::GiveAmmo(const PClass *type, int amount)
{
	// Any inventory class is accepted, not just ammunition; a class that is no inventory item
	// fails before anything is created.
	if (type == nullptr || type->ActorInfo == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(AInventory)))
	{
		return false;
	}
	AInventory *item = static_cast<AInventory *>(type->CreateNew());
	item->Amount = amount;
	item->flags |= MF_DROPPED;
	if (!item->CallTryPickup(this))
	{
		item->Destroy();
		return false;
	}
	return true;
}

void AActor::ObtainInventory(AActor *other)
{
	// The receiver must be empty-handed: its own chain would be lost when the pointer is
	// overwritten.
	if (Inventory != nullptr)
	{
		I_FatalError("Inventory == NULL");
	}
	Inventory = other->Inventory;
	// The id counter moves along with the items, so ids handed out later do not clash with those
	// already in the chain.
	NextItemId = other->NextItemId;
	other->Inventory = nullptr;
	other->NextItemId = 0;

	// Between two player pawns the bar position and the selected item move too. The giver's are
	// cleared because they would point at items it no longer owns.
	if (IsKindOf(RUNTIME_CLASS(APlayerPawn)) && other->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		APlayerPawn *you = static_cast<APlayerPawn *>(other);
		APlayerPawn *me = static_cast<APlayerPawn *>(this);
		me->InvFirst = you->InvFirst;
		me->InvSel = you->InvSel;
		you->InvFirst = nullptr;
		you->InvSel = nullptr;
	}
	// Until this loop has run the items still name the old owner, and RemoveInventory would search
	// the wrong chain.
	for (AInventory *item = Inventory; item != nullptr; item = item->Inventory)
	{
		item->Owner = this;
	}
}

//==========================================================================
//
// Counters, friendliness and health
//
//==========================================================================

void AActor::ClearCounters()
{
	// A dead monster stays in the total. Each flag is cleared along with its count, so a second
	// call subtracts nothing more.
	if (CountsAsKill() && health > 0)
	{
		level.total_monsters--;
		flags &= ~MF_COUNTKILL;
	}
	if (flags & MF_COUNTITEM)
	{
		level.total_items--;
		flags &= ~MF_COUNTITEM;
	}
	if (flags5 & MF5_COUNTSECRET)
	{
		level.total_secrets--;
		flags5 &= ~MF5_COUNTSECRET;
	}
}

void AActor::CopyFriendliness(AActor *other, bool changeTarget, bool resetHealth)
{
	// Taken out of the total under the old flags and put back at the end under the new ones. A
	// hostile monster that turns friendly subtracts 1 here and adds 0 there.
	level.total_monsters -= CountsAsKill();
	TIDtoHate = other->TIDtoHate;
	LookCursorActor = other->LookCursorActor;
	LookCursorPlayer = other->LookCursorPlayer;
	flags = (flags & ~MF_FRIENDLY) | (other->flags & MF_FRIENDLY);
	// The masks replace just the named bits; the other flags remain this actor's own.
	flags3 = (flags3 & ~(MF3_HATENOSIGHT | MF3_HATEHUNTPLAYERS)) | (other->flags3 & (MF3_HATENOSIGHT | MF3_HATEHUNTPLAYERS));
	flags4 = (flags4 & ~(MF4_HATEIGNOREPLAYERS | MF4_CUBESPAWNED)) | (other->flags4 & (MF4_HATEIGNOREPLAYERS | MF4_CUBESPAWNED));
	FriendPlayer = other->FriendPlayer;
	DesignatedTeam = other->DesignatedTeam;
	if (changeTarget && other->target != nullptr && !(other->target->flags3 & MF3_NOTARGET)
		&& !(other->target->flags7 & MF7_NEVERTARGET))
	{
		target = heardActor = other->target;
	}
	// Must follow the copying of the friendly flag, which decides whether SpawnHealth uses the
	// friendly or the monster factor.
	if (resetHealth)
	{
		health = SpawnHealth();
	}
	level.total_monsters += CountsAsKill();
}

// The skills' health factors join here when the skills exist; until then they are 1.0.
int AActor::SpawnHealth()
{
	// A health set on the map thing takes the place of the class default.
	int defhealth = MapThingHealth != 0 ? MapThingHealth : GetDefault()->health;
	if (!(flags3 & MF3_ISMONSTER) || defhealth == 0)
	{
		return defhealth;
	}
	// Without any skill defined the class's own health stands.
	fixed_t factor = AllSkills.Size() == 0 ? FRACUNIT
		: G_SkillProperty((flags & MF_FRIENDLY) ? SKILLP_FriendlyHealth : SKILLP_MonsterHealth);
	// The product is rounded down: a factor of 0.5 turns 25 into 12. A health of 1 would become 0,
	// so the result is raised to 1 and the monster does not start out dead.
	int adj = MulScale16(factor, defhealth);
	return adj <= 0 ? 1 : adj;
}

void AActor::SetFriendPlayer(player_t *player)
{
	// Stores the player's index plus one, so the first player is 1 and 0 is free to mean nobody.
	// The pointer must point into the players array.
	FriendPlayer = player == nullptr ? 0 : BYTE(int(player - players) + 1);
}

void AActor::SetShade(DWORD rgb)
{
	PalEntry entry(rgb);
	SetShade(entry.GetRed(), entry.GetGreen(), entry.GetBlue());
}

void AActor::SetShade(int r, int g, int b)
{
	// The first component holds the index of the nearest palette colour next to the exact red,
	// green and blue, so the colour need not be matched again for each draw.
	fillcolor = PalEntry(ColorMatcher.Pick(r, g, b), uint8_t(r), uint8_t(g), uint8_t(b));
}

// True for the actor the player looks through. It is also true for the player's own body while the
// view comes from something that is neither a player nor a monster, such as a fixed camera.
bool AActor::CheckLocalView(int playernum) const
{
	if (players[playernum].camera == this)
	{
		return true;
	}
	if (players[playernum].mo != this || players[playernum].camera == nullptr)
	{
		return false;
	}
	AActor *camera = players[playernum].camera;
	return camera->player == nullptr && !(camera->flags3 & MF3_ISMONSTER);
}

bool AActor::IsVisibleToPlayer() const
{
	AActor *camera = players[consoleplayer].camera;
	if (camera == nullptr)
	{
		return true;
	}
	// An actor meant for one team is seen only by that team's players (the field holds team + 1).
	if (visibletoteam != 0 && teamplay && int(visibletoteam) != players[consoleplayer].userinfo.GetTeam() + 1)
	{
		return false;
	}
	const FActorInfo *info = GetClass()->ActorInfo;
	// The class list applies only when the view is from a player with a body. An empty list means
	// no restriction; otherwise the viewer's class must descend from one of the entries.
	if (camera->player != nullptr && camera->player->mo != nullptr && info->VisibleToPlayerClass.Size() > 0)
	{
		const PClass *pclass = camera->player->mo->GetClass();
		for (unsigned i = 0; i < info->VisibleToPlayerClass.Size(); ++i)
		{
			if (pclass->IsDescendantOf(info->VisibleToPlayerClass[i]))
			{
				return true;
			}
		}
		return false;
	}
	return true;
}

//==========================================================================
//
// Positions
//
//==========================================================================

fixedvec3 AActor::Vec3Angle(fixed_t dist, angle_t angle, fixed_t dz, bool) const
{
	return { x + MulScale16(dist, finecosine[angle >> ANGLETOFINESHIFT]),
		y + MulScale16(dist, finesine[angle >> ANGLETOFINESHIFT]), z + dz };
}

angle_t AActor::AngleTo(const AActor *other, bool) const
{
	return R_PointToAngle2(x, y, other->x, other->y);
}

angle_t AActor::AngleTo(const AActor *other, fixed_t dx, fixed_t dy, bool) const
{
	return R_PointToAngle2(x, y, other->x + dx, other->y + dy);
}

angle_t AActor::AngleXYTo(fixed_t px, fixed_t py, const AActor *other, bool) const
{
	return R_PointToAngle2(px, py, other->x, other->y);
}

fixed_t AActor::Distance2D(const AActor *other) const
{
	// Subtracted as doubles because the gap can exceed the fixed-point range: -20000 to 20000 is
	// 40000 units, past the limit of 32767. Unlike AproxDistance this is the true straight-line
	// length.
	double dx = double(x) - double(other->x);
	double dy = double(y) - double(other->y);
	return fixed_t(lround(sqrt(dx * dx + dy * dy)));
}

fixed_t AActor::GetBobOffset(fixed_t ticfrac) const
{
	if (!(flags2 & MF2_FLOATBOB))
	{
		return 0;
	}
	// Each tic moves 128 entries through the table of 8192, so a full bob takes 64 tics. The shift
	// by 3 makes the swing 8 units: at a count of 16 the index is 2048, a quarter turn, and the
	// offset is +8. The ticfrac fills in positions between tics.
	return finesine[MulScale22(((FloatBobPhase + level.maptime) << FRACBITS) + ticfrac, FINEANGLES) & FINEMASK] << 3;
}

//==========================================================================
//
// Small operations
//
//==========================================================================

static FRandom pr_missiledamage("MissileDamage");
// Nothing draws from it, but savegames carry every named stream.
static FRandom pr_takedamage("TakeDamage");

int AActor::GetMissileDamage(int mask, int add)
{
	// Bits 01 on top: the low 30 bits name the damage expression of the definition.
	if ((DWORD(Damage) & 0xC0000000u) == 0x40000000u)
	{
		// An expression gives the complete damage; mask and add are not applied to it.
		return EvalExpressionI(DWORD(Damage) & 0x3FFFFFFFu, this);
	}
	if (Damage == 0)
	{
		return 0;
	}
	if (mask == 0)
	{
		return add * Damage;
	}
	// With mask 7, add 1 and a Damage of 3 this gives 3 to 24 in steps of 3. A mask of 0 is
	// handled above without drawing a random number.
	return ((pr_missiledamage() & mask) + add) * Damage;
}

void AActor::Howl()
{
	int howl = GetClass()->Meta.GetMetaInt(AMETA_HowlSound);
	// A howl that is still playing is not started again.
	if (howl != 0 && !S_IsActorPlayingSomething(this, CHAN_BODY, howl))
	{
		S_Sound(this, CHAN_BODY, howl, 1, ATTN_NORM);
	}
}

void AActor::PlayActiveSound()
{
	// The -1 stands for any sound on the voice channel, so an active sound does not cut off
	// another cry.
	if (int(ActiveSound) != 0 && !S_IsActorPlayingSomething(this, CHAN_VOICE, -1))
	{
		// Slightly more than the normal attenuation, so an active monster fades a little sooner.
		S_Sound(this, CHAN_VOICE, ActiveSound, 1, (flags3 & MF3_FULLVOLACTIVE) ? ATTN_NONE : 1.001f);
	}
}

void AActor::SetAngle(angle_t ang, bool interpolate)
{
	if (ang != angle)
	{
		angle = ang;
		// The view flag is raised only for a real change on a player's actor that asked for
		// interpolation.
		if (player != nullptr && interpolate)
		{
			player->cheatFlags |= CF_INTERPVIEW;
		}
	}
}

void AActor::SetPitch(int p, bool interpolate, bool forceclamp)
{
	// A player is held to its own pitch limits whatever forceclamp says, while other actors are
	// limited only on request. Clamping comes before the comparison, so pushing against a limit
	// does not count as a change.
	if (player != nullptr)
	{
		p = clamp(p, player->minPitch, player->maxPitch);
	}
	else if (forceclamp)
	{
		// Just under a quarter turn either way.
		const int limit = 0x3FF8 << 16;
		p = clamp(p, -limit, limit);
	}
	if (p != pitch)
	{
		pitch = p;
		if (player != nullptr && interpolate)
		{
			player->cheatFlags |= CF_INTERPVIEW;
		}
	}
}

void AActor::SetRoll(angle_t r, bool interpolate)
{
	if (r != roll)
	{
		roll = r;
		if (player != nullptr && interpolate)
		{
			player->cheatFlags |= CF_INTERPVIEW;
		}
	}
}

fixedvec3 AActor::InterpolatedPosition(fixed_t ticFrac) const
{
	// A fraction of 0 gives the position at the start of the tic and FRACUNIT the present one.
	// Halfway through a move from 100 to 108 the result is 104.
	return { TicStartX + FixedMul(ticFrac, x - TicStartX), TicStartY + FixedMul(ticFrac, y - TicStartY),
		TicStartZ + FixedMul(ticFrac, z - TicStartZ) };
}

angle_t AActor::AngleTo(fixed_t px, fixed_t py, AActor *) const
{
	return R_PointToAngle2(x, y, px, py);
}

fixed_t AActor::AproxDistance(const AActor *other) const
{
	// A quick estimate: the longer side plus half the shorter. For sides of 30 and 40 it gives 55,
	// where the true distance is 50.
	return P_AproxDistance(x - other->x, y - other->y);
}

fixed_t AActor::AproxDistance(const AActor *other, fixed_t dx, fixed_t dy) const
{
	// The offset shifts this actor, whereas in AngleTo it shifts the other one.
	return P_AproxDistance(x + dx - other->x, y + dy - other->y);
}

// The other actor only picks this form; the distance is from the point.
fixed_t AActor::AproxDistance(fixed_t px, fixed_t py, const AActor *) const
{
	return P_AproxDistance(x - px, y - py);
}

fixed_t AActor::AproxDistance3D(AActor *other, bool) const
{
	// Applies the estimate twice, first on the plane and then with the height difference: 30 and
	// 40 give 55, and a height of 20 makes that 65.
	return P_AproxDistance(P_AproxDistance(other->x - x, other->y - y), other->z - z);
}
