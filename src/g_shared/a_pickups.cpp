// Inventory items: the item base class with the pickup protocol every kind plugs into, hiding and
// respawning of taken pickups, tossing, the damage and speed chains, the savegame record, the
// restore actions of the hide sequences and the printinv command.

#include <limits.h>

#include "a_pickups.h"
#include "a_specialspot.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "farchive.h"
#include "g_level.h"
#include "gi.h"
#include "g_game.h"
#include "qstrformat.h"
#include "info.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "c_cvars.h"
#include "textures.h"
#include "p_spec.h"
#include "b_bot.h"
#include "s_sound.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_maputl.h"
#include "r_defs.h"
#include "sbar.h"
#include "gstrings.h"
#include "thingdef.h"
#include "dthinker.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "printing.h"
#include "stringtable.h"
#include "tflags.h"
#include "m_clampint.h"

// Runs an item's life as a thing in the world and as a link in its owner's chain. Touch calls
// CallTryPickup, which checks who may take the item and calls TryPickup; there the items already
// held get the first say through HandlePickup, and only when none of them claims it does
// CreateCopy make or hand over the object that AttachToOwner puts in the chain. GoAway decides
// whether the world item is given away itself, stays, or hides until a restore action brings it
// back. The steps of a pickup signal each other through bits of ItemFlags.
IMPLEMENT_POINTY_CLASS(AInventory)
	DECLARE_POINTER(Owner)
END_POINTERS



IMPLEMENT_POINTY_CLASS(APlayerPawn)
	DECLARE_POINTER(InvFirst)
	DECLARE_POINTER(InvSel)
END_POINTERS

CVAR(Bool, sv_unlimited_pickup, false, CVF_SERVERINFO);
EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);

static FRandom pr_restore("RestorePos");

// Tic and text of the last message printed; Touch uses them to print the same message once when
// several like items are taken in one tic.
int AInventory::StaticLastMessageTic;
const char *AInventory::StaticLastMessage;

// Adds two amounts, saturating where a positive addition would overflow.
static int AddAmount(int have, int add)
{
	// The limit is moved to the other side, so the test itself cannot overflow. A negative add is
	// summed without a check.
	if (add > 0 && have > INT_MAX - add)
	{
		return INT_MAX;
	}
	return have + add;
}

int P_ScaleBySkill(int amount, int property)
{
	int factor = G_SkillProperty(ESkillProperty(property));
	if (factor <= 0)
	{
		return amount;
	}
	// The factor is 16.16 and the shift rounds down: 15 at a factor of 1.5 (98304) is 22. The
	// 64-bit product leaves room for the clamp below.
	int64_t scaled = (int64_t(amount) * factor) >> 16;
	return int(scaled > INT_MAX ? INT_MAX : scaled < INT_MIN ? INT_MIN : scaled);
}

//==========================================================================
//
// Savegame record
//
//==========================================================================

void AInventory::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	FTextureID icon = Icon;
	arc << Owner << Amount << MaxAmount << RespawnTics << ItemFlags << icon << PickupSound;
	Icon = icon;
	if (arc.IsStoring())
	{
		arc.UserWriteClass(RespawnSpotClass);
	}
	else
	{
		arc.UserReadClass(RespawnSpotClass);
		// An owner that is not an actor, or an item that claims to be its own owner, would
		// loop the chain walks; such a record came from a damaged file.
		if (Owner == this || (Owner != nullptr && !Owner->IsKindOf(RUNTIME_CLASS(AActor))))
		{
			I_Error("Item with a bad owner in the archive\n");
		}
	}
}

void AInventory::MarkPrecacheSounds() const
{
	Super::MarkPrecacheSounds();
	S_MarkSoundUsed(PickupSound);
}

//==========================================================================
//
// Life as an actor
//
//==========================================================================

void AInventory::BeginPlay()
{
	Super::BeginPlay();
	ChangeStatNum(STAT_INVENTORY);
	// Every item counts as dropped; map spawning clears it for things the map placed.
	flags |= MF_DROPPED;
}

void AInventory::Tick()
{
	if (Owner == nullptr)
	{
		Super::Tick();
	}
	else
	{
		// Without a state the item has nothing to be; it goes, as an actor without one does.
		if (state == nullptr)
		{
			Destroy();
			return;
		}
		// A tics value of -1 holds the state for good. The next state's action may destroy the
		// item, hence the test after SetState.
		if (tics != -1 && --tics <= 0)
		{
			SetState(state->GetNextState());
			if (ObjectFlags & OF_EuthanizeMe)
			{
				return;
			}
		}
	}
	if (ObjectFlags & OF_EuthanizeMe)
	{
		return;
	}
	// CreateTossable took these two bits away; when the delay runs out they return as the class
	// has them, so a class without MF_SOLID does not gain it.
	if (PickupDelay > 0 && --PickupDelay == 0)
	{
		AActor *def = GetDefault();
		flags = (flags & ~(MF_SPECIAL | MF_SOLID)) | (def->flags & (MF_SPECIAL | MF_SOLID));
	}
}

// Dropped items are destroyed unless MF3_DONTGIB spares them; items the map placed are left to the
// base class.
bool AInventory::Grind(bool items)
{
	if (!items)
	{
		return false;
	}
	if (!(flags & MF_DROPPED))
	{
		return Super::Grind(items);
	}
	if (!(flags3 & MF3_DONTGIB))
	{
		Destroy();
	}
	return false;
}

void AInventory::Destroy()
{
	// Leaves the owner's chain first, while Inventory still links to the items behind; cutting the
	// link before that would lose them.
	if (Owner != nullptr)
	{
		Owner->RemoveInventory(this);
	}
	Inventory = nullptr;
	// A use or drop waiting for the next tic command must not name a dead item.
	if (SendItemUse == this)
	{
		SendItemUse = nullptr;
	}
	if (SendItemDrop == this)
	{
		SendItemDrop = nullptr;
	}
	Super::Destroy();
}

//==========================================================================
//
// Held and world forms
//
//==========================================================================

void AInventory::BecomeItem()
{
	if (!(flags & (MF_NOBLOCKMAP | MF_NOSECTOR)))
	{
		// Unlinking goes by the two flags, so it must come before they are set.
		UnlinkFromWorld();
		P_DelSector_List();
		flags |= MF_NOBLOCKMAP | MF_NOSECTOR;
		// An item made straight into an owner's hands was never in the world: it stays out.
		if (Sector != nullptr)
		{
			LinkToWorld();
		}
	}
	RemoveFromHash();
	flags &= ~MF_SPECIAL;
	SetState(FindState(FName("Held")));
}

void AInventory::BecomePickup()
{
	if (Owner != nullptr)
	{
		Owner->RemoveInventory(this);
	}
	if (flags & (MF_NOBLOCKMAP | MF_NOSECTOR))
	{
		UnlinkFromWorld();
		flags &= ~(MF_NOBLOCKMAP | MF_NOSECTOR);
		LinkToWorld();
		P_FindFloorCeiling(this);
	}
	// Starts again from the class flags. MF_DROPPED lets the next taker have this very object, and
	// without MF_COUNTITEM the level's item count does not rise a second time for it.
	flags = (GetDefault()->flags | MF_DROPPED) & ~MF_COUNTITEM;
	// Hide made the item invisible if it was taken from its map spot.
	renderflags &= ~RF_INVISIBLE;
	SetState(SpawnState);
}

void AInventory::AttachToOwner(AActor *other)
{
	BecomeItem();
	other->AddInventory(this);
}

void AInventory::DetachFromOwner()
{
}

void AInventory::DepleteOrDestroy()
{
	if ((ItemFlags & IF_KEEPDEPLETED) && Owner != nullptr)
	{
		Amount = 0;
	}
	else
	{
		Destroy();
	}
}

// Returns the item itself when GoAway says it need not remain in the world, else a new one with
// the same amounts, while this one stays in sight or hidden for its return.
AInventory *AInventory::CreateCopy(AActor *)
{
	if (Amount > MaxAmount)
	{
		Amount = MaxAmount;
	}
	if (!GoAway())
	{
		return this;
	}
	AInventory *copy = static_cast<AInventory *>(Spawn(GetClass(), 0, 0, 0, NO_REPLACE));
	copy->Amount = Amount;
	copy->MaxAmount = MaxAmount;
	return copy;
}

AInventory *AInventory::CreateTossable()
{
	// A class without a Spawn state of its own has no form in the world to throw.
	FState *spawn = FindState(NAME_Spawn);
	if (spawn == nullptr || spawn == RUNTIME_CLASS(AActor)->ActorInfo->FindState(NAME_Spawn)
		|| (ItemFlags & (IF_UNDROPPABLE | IF_UNTOSSABLE)) || Owner == nullptr || Amount <= 0)
	{
		return nullptr;
	}
	AInventory *toss;
	// The last one is thrown as the object itself. Otherwise one is split off: of 3 held, 2 stay.
	// With IF_KEEPDEPLETED even the last is split off, so the owner keeps an entry with amount 0.
	if (Amount == 1 && !(ItemFlags & IF_KEEPDEPLETED))
	{
		BecomePickup();
		toss = this;
	}
	else
	{
		toss = static_cast<AInventory *>(Spawn(GetClass(), Owner->x, Owner->y, Owner->z, NO_REPLACE));
		toss->MaxAmount = MaxAmount;
		toss->Amount = 1;
		Amount--;
	}
	// Not touchable for 30 tics, or the thrower could take it straight back; Tick ends the wait.
	toss->PickupDelay = 30;
	toss->flags &= ~(MF_SPECIAL | MF_SOLID);
	return toss;
}

//==========================================================================
//
// Hiding and respawning
//
//==========================================================================

bool AInventory::ShouldRespawn()
{
	// The order sets the precedence: a big power-up needs DF2_RESPAWN_SUPER even with
	// IF_ALWAYSRESPAWN, and IF_NEVERRESPAWN beats that flag too.
	if ((ItemFlags & IF_BIGPOWERUP) && !(dmflags2 & DF2_RESPAWN_SUPER))
	{
		return false;
	}
	if (ItemFlags & IF_NEVERRESPAWN)
	{
		return false;
	}
	return (dmflags & DF_ITEMS_RESPAWN) || (ItemFlags & IF_ALWAYSRESPAWN);
}

bool AInventory::ShouldStay()
{
	return false;
}

void AInventory::Hide()
{
	flags = (flags & ~MF_SPECIAL) | MF_NOGRAVITY;
	renderflags |= RF_INVISIBLE;

	FState *special = FindState(FName("HideSpecial"));
	FState *tolmish = FindState(FName("HideTolmish"));
	bool oxbel = (gameinfo.gametype & (GAME_Umbrane | GAME_Sorvu)) != 0;
	// HideSpecial is used in the two game types above or when it is the only sequence; otherwise
	// HideTolmish is.
	bool useSpecial = special != nullptr && (oxbel || tolmish == nullptr);
	if (useSpecial)
	{
		SetState(special);
		// Set after SetState, which loads the state's own tics. At 35 tics a second 1400 is 40
		// seconds, and the 1050 of HideTolmish is 30.
		tics = PickupFlash != nullptr ? 1430 : 1400;
	}
	else if (tolmish != nullptr)
	{
		SetState(tolmish);
		tics = 1050;
	}
	else
	{
		// An item class without either hide sequence cannot come back; it stays hidden.
		tics = -1;
	}
	// A respawn time of the item's own replaces each of the times above, the endless -1 included.
	if (RespawnTics != 0)
	{
		tics = RespawnTics;
	}
}

// True means the object remains in the world and a taker must get a copy; false means the caller
// may take or destroy the object itself. Hide has run even when the false comes from
// ShouldRespawn.
bool AInventory::GoAway()
{
	if (flags & MF_DROPPED)
	{
		return false;
	}
	if (ShouldStay())
	{
		return true;
	}
	Hide();
	return ShouldRespawn();
}

void AInventory::GoAwayAndDie()
{
	if (!GoAway())
	{
		flags &= ~MF_SPECIAL;
		SetState(FindState(FName("HoldAndDestroy")));
	}
}

bool AInventory::DoRespawn()
{
	// An item placed at a random spot of a class comes back at a random spot of that class.
	if (RespawnSpotClass != nullptr)
	{
		DSpotState *state = DSpotState::GetSpotState();
		AActor *spot = state != nullptr ? state->GetRandomSpot(RespawnSpotClass) : nullptr;
		if (spot != nullptr)
		{
			SetOrigin(spot->X(), spot->Y(), spot->Z());
			SetZ(floorz);
		}
	}
	return true;
}

//==========================================================================
//
// Pickup
//
//==========================================================================

bool AInventory::CanPickup(AActor *toucher)
{
	if (toucher == nullptr)
	{
		return false;
	}
	FActorInfo *info = GetClass()->ActorInfo;
	if (info == nullptr)
	{
		return true;
	}
	// A list of allowed classes decides alone; the forbidden list is read only when it is empty.
	if (info->RestrictedToPlayerClass.Size() > 0)
	{
		for (unsigned i = 0; i < info->RestrictedToPlayerClass.Size(); i++)
		{
			if (toucher->IsKindOf(info->RestrictedToPlayerClass[i])) return true;
		}
		return false;
	}
	for (unsigned i = 0; i < info->ForbiddenToPlayerClass.Size(); i++)
	{
		if (toucher->IsKindOf(info->ForbiddenToPlayerClass[i])) return false;
	}
	return true;
}

void AInventory::GiveQuest(AActor *toucher)
{
	int quest = GetClass()->Meta.GetMetaInt(AIMETA_GiveQuest, 0);
	if (quest > 0 && quest <= 30)
	{
		char name[16];
		mysnprintf(name, sizeof(name), "QuestItem%d", quest);
		toucher->GiveInventoryType(PClass::FindClass(name));
	}
}

// True means a held item has answered for the new one and the search ends, even if nothing was
// taken; IF_PICKUPTAKEN tells the two outcomes apart. With 90 of 100 held, 25 more give 100 and
// the rest is lost; at 100 the flag stays clear. sv_unlimited_pickup lifts the limit.
bool AInventory::HandlePickup(AInventory *item)
{
	if (item->GetClass() == GetClass())
	{
		if (Amount < MaxAmount || (sv_unlimited_pickup && !item->ShouldStay()))
		{
			Amount = AddAmount(Amount, item->Amount);
			if (Amount > MaxAmount && !sv_unlimited_pickup)
			{
				Amount = MaxAmount;
			}
			item->ItemFlags |= IF_PICKUPTAKEN;
		}
		return true;
	}
	if (Inventory != nullptr)
	{
		return Inventory->HandlePickup(item);
	}
	return false;
}

bool AInventory::TryPickup(AActor *&toucher)
{
	AActor *newtoucher = toucher;
	ItemFlags &= ~IF_PICKUPTAKEN;
	if (toucher->Inventory != nullptr && toucher->Inventory->HandlePickup(this))
	{
		if (ItemFlags & IF_PICKUPTAKEN)
		{
			ItemFlags &= ~IF_PICKUPTAKEN;
			GoAwayAndDie();
			return true;
		}
		return false;
	}
	if (MaxAmount == 0 && !IsKindOf(RUNTIME_CLASS(AAmmo)))
	{
		// An item that cannot be held is used on the spot or not taken at all.
		if (!(ItemFlags & IF_AUTOACTIVATE))
		{
			return false;
		}
		// Use needs an owner, so the item joins the chain just for the call.
		toucher->AddInventory(this);
		bool used = Use(true);
		toucher->RemoveInventory(this);
		if (!used)
		{
			return false;
		}
		GoAwayAndDie();
		return true;
	}

	AInventory *copy = CreateCopy(toucher);
	if (copy == nullptr)
	{
		return false;
	}
	// The effect was refused. A separate copy is destroyed, but the item itself must survive in
	// the world, so only its mark is cleared.
	if (copy->ItemFlags & IF_EFFECTFAILED)
	{
		if (copy != this)
		{
			copy->Destroy();
		}
		else
		{
			ItemFlags &= ~IF_EFFECTFAILED;
		}
		return false;
	}
	if (copy->ItemFlags & IF_OWNERCHANGED)
	{
		// Such a copy names in Owner the actor that is to receive it instead of the toucher. Owner
		// is emptied before the copy is attached, and the reference parameter passes the new actor
		// back to the caller.
		newtoucher = copy->Owner;
		copy->Owner = nullptr;
		copy->ItemFlags &= ~IF_OWNERCHANGED;
	}
	copy->AttachToOwner(newtoucher);
	if (ItemFlags & IF_AUTOACTIVATE)
	{
		if (copy->Use(true) && --copy->Amount <= 0)
		{
			copy->flags &= ~MF_SPECIAL;
			// Not destroyed at once: copy may be this item, which the callers go on reading for
			// its flags, message and sound.
			copy->SetState(copy->FindState(FName("HoldAndDestroy")));
		}
	}
	toucher = newtoucher;
	return true;
}

bool AInventory::TryPickupRestricted(AActor *&)
{
	return false;
}

bool AInventory::CallTryPickup(AActor *toucher, AActor **toucher_return)
{
	// Saved now because joining the owner's chain overwrites Inventory, and the IF_TRANSFER loop
	// below needs the items this one carried.
	TObjPtr<AInventory> savedchain = Inventory;
	// The stored body of a morphed player is not in play.
	if (toucher == nullptr || (toucher->flags & MF_HIDDENBYMORPH))
	{
		return false;
	}
	bool res;
	if (CanPickup(toucher))
	{
		res = TryPickup(toucher);
	}
	else if (!(ItemFlags & IF_RESTRICTABSOLUTELY))
	{
		res = TryPickupRestricted(toucher);
	}
	else
	{
		return false;
	}
	if (toucher_return != nullptr)
	{
		*toucher_return = toucher;
	}
	// An item marked so disappears even when the toucher gained nothing, but not one that stays
	// for others.
	if (!res && (ItemFlags & IF_ALWAYSPICKUP) && !ShouldStay())
	{
		res = true;
		GoAwayAndDie();
	}
	if (res)
	{
		GiveQuest(toucher);
		if (ItemFlags & IF_TRANSFER)
		{
			for (AInventory *item = savedchain; item != nullptr; )
			{
				// Read before the pickup, which can link the item into another chain or destroy
				// it.
				AInventory *next = item->Inventory;
				if (item->Owner == this)
				{
					if (!item->CallTryPickup(toucher))
					{
						item->Destroy();
					}
				}
				item = next;
			}
		}
	}
	return res;
}

void AInventory::Touch(AActor *toucher)
{
	if (toucher->player != nullptr && toucher->player->mo != nullptr)
	{
		toucher = toucher->player->mo;
	}
	// Asked before the pickup, as that can replace the toucher.
	bool localview = toucher->CheckLocalView(consoleplayer);
	if (!CallTryPickup(toucher, &toucher))
	{
		return;
	}
	if (PickupFlash != nullptr && !ShouldStay())
	{
		Spawn(PickupFlash, x, y, z, ALLOW_REPLACE);
	}
	if (!(ItemFlags & IF_QUIET))
	{
		const char *message = PickupMessage();
		if (message != nullptr && *message != 0 && localview
			&& (StaticLastMessageTic != gametic || StaticLastMessage != message))
		{
			StaticLastMessageTic = gametic;
			StaticLastMessage = message;
			PrintPickupMessage(message);
			if (StatusBar != nullptr)
			{
				StatusBar->FlashCrosshair();
			}
		}
		if (toucher->player != nullptr)
		{
			PlayPickupSound(toucher->player->mo);
			if (!(ItemFlags & IF_NOSCREENFLASH))
			{
				toucher->player->bonusCount = 6;
			}
		}
		else
		{
			PlayPickupSound(toucher);
		}
	}
	DoPickupSpecial(toucher);
	// The flag still holds when the item itself was taken, since BecomeItem leaves MF_COUNTITEM
	// alone.
	if (flags & MF_COUNTITEM)
	{
		if (toucher->player != nullptr)
		{
			toucher->player->itemCount++;
		}
		level.found_items++;
	}
	if (flags5 & MF5_COUNTSECRET)
	{
		AActor *finder = toucher->player != nullptr ? toucher->player->mo : toucher;
		P_GiveSecret(finder, true, true, -1);
	}
	// A bot walking to this item would walk on to the empty spot where it lay.
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (players[i].bot != nullptr && players[i].bot->goal == this)
		{
			players[i].bot->goal = nullptr;
		}
	}
}

void AInventory::DoPickupSpecial(AActor *toucher)
{
	if (special != 0)
	{
		P_ExecuteSpecial(special, nullptr, toucher, false, args[0], args[1], args[2], args[3], args[4]);
		// Cleared so that an item that respawns does not run it again.
		special = 0;
	}
}

const char *AInventory::PickupMessage()
{
	return GetClass()->Meta.GetMetaString(AIMETA_PickupMessage);
}

void AInventory::PrintPickupMessage(const char *str)
{
	if (str == nullptr)
	{
		return;
	}
	if (str[0] == '$')
	{
		str = GStrings(str + 1);
	}
	if (str[0] != 0)
	{
		Printf(PRINT_LOW, "%s\n", str);
	}
}

void AInventory::PlayPickupSound(AActor *toucher)
{
	float atten = (ItemFlags & IF_NOATTENPICKUPSOUND) ? 0.f : 1.f;
	int chan = toucher != nullptr && toucher->CheckLocalView(consoleplayer) ? 83 : 19;
	S_Sound(toucher, chan, PickupSound, 1, atten);
}

//==========================================================================
//
// Use, chains and the inventory bar
//
//==========================================================================

bool AInventory::Use(bool)
{
	return false;
}

bool AInventory::SpecialDropAction(AActor *)
{
	return false;
}

bool AInventory::DrawPowerup(int, int)
{
	return false;
}

void AInventory::DoEffect()
{
}

void AInventory::Travelled()
{
}

void AInventory::OwnerDied()
{
}

// The base item changes nothing and hands on to the next. An override must do the same, or the
// items behind it never see the damage; newdamage carries the result through the chain.
void AInventory::AbsorbDamage(int damage, FName damageType, int &newdamage)
{
	if (Inventory != nullptr)
	{
		Inventory->AbsorbDamage(damage, damageType, newdamage);
	}
}

void AInventory::ModifyDamage(int damage, FName damageType, int &newdamage, bool passive)
{
	if (Inventory != nullptr)
	{
		Inventory->ModifyDamage(damage, damageType, newdamage, passive);
	}
}

fixed_t AInventory::GetSpeedFactor()
{
	// The chain ends in FRACUNIT, a factor of 1.0, so items without an effect leave the speed
	// alone.
	return Inventory != nullptr ? Inventory->GetSpeedFactor() : FRACUNIT;
}

bool AInventory::GetNoTeleportFreeze()
{
	return Inventory != nullptr && Inventory->GetNoTeleportFreeze();
}

int AInventory::AlterWeaponSprite(visstyle_t *vis)
{
	return Inventory != nullptr ? Inventory->AlterWeaponSprite(vis) : 0;
}

PalEntry AInventory::GetBlend()
{
	return PalEntry(DWORD(0));
}

// The chain links forward only, so the item before is found by walking from the owner's first one;
// the first item itself has none before it and gets null.
AInventory *AInventory::PrevItem()
{
	if (Owner == nullptr)
	{
		return nullptr;
	}
	AInventory *prev = nullptr;
	for (AInventory *item = Owner->Inventory; item != nullptr && item != this; item = item->Inventory)
	{
		prev = item;
	}
	return prev;
}

AInventory *AInventory::PrevInv()
{
	if (Owner == nullptr)
	{
		return nullptr;
	}
	AInventory *lastgood = nullptr;
	for (AInventory *item = Owner->Inventory; item != nullptr && item != this; item = item->Inventory)
	{
		if (item->ItemFlags & IF_INVBAR)
		{
			lastgood = item;
		}
	}
	return lastgood;
}

AInventory *AInventory::NextInv()
{
	AInventory *item = Inventory;
	while (item != nullptr && !(item->ItemFlags & IF_INVBAR))
	{
		item = item->Inventory;
	}
	return item;
}

//==========================================================================
//
// The restore actions of the hide sequences
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_RestoreSpecialThing1)
{
	// First of two steps: the item is seen, and perhaps moved to another spot, but cannot be
	// touched until A_RestoreSpecialThing2.
	self->renderflags &= ~RF_INVISIBLE;
	if (self->IsKindOf(RUNTIME_CLASS(AInventory)))
	{
		static_cast<AInventory *>(self)->DoRespawn();
	}
	S_Sound(self, 2, S_FindSound("misc/spawn"), 1, 1.001f);
}

// Makes the item touchable again and starts its Spawn sequence.
static void RestoreSpecialThing2(AActor *self)
{
	self->flags |= MF_SPECIAL;
	// Hide switched gravity off; it comes back only for classes that have it.
	if (!(self->GetDefault()->flags & MF_NOGRAVITY))
	{
		self->flags &= ~MF_NOGRAVITY;
	}
	self->SetState(self->SpawnState);
}

DEFINE_ACTION_FUNCTION(AActor, A_RestoreSpecialThing2)
{
	RestoreSpecialThing2(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_RestoreSpecialTolmThing)
{
	self->renderflags &= ~RF_INVISIBLE;
	self->flags |= MF_SPECIAL;
	if (!(self->GetDefault()->flags & MF_NOGRAVITY))
	{
		self->flags &= ~MF_NOGRAVITY;
	}
	if (self->IsKindOf(RUNTIME_CLASS(AInventory)))
	{
		static_cast<AInventory *>(self)->DoRespawn();
	}
	self->SetState(self->SpawnState);
	// Entering the Spawn state can run an action that destroys the item.
	if (self->ObjectFlags & OF_EuthanizeMe)
	{
		return;
	}
	S_Sound(self, 2, S_FindSound("misc/spawn"), 1, 1.001f);
	// The fog is the game's own actor; a game without one respawns its items without it.
	const PClass *fog = PClass::FindClass("ItemFog");
	if (fog != nullptr && fog->ActorInfo != nullptr)
	{
		Spawn(fog, self->x, self->y, self->z, ALLOW_REPLACE);
	}
}

// Puts a respawning thing back on its map spot: on the floor there, under the ceiling for a
// ceiling thing, at a random height for a floating one. Also run by A_Respawn.
void A_RestoreSpecialPosition(AActor *self)
{
	fixed_t sx = self->OriginPos[0], sy = self->OriginPos[1];
	self->UnlinkFromWorld();
	self->x = sx;
	self->y = sy;
	self->LinkToWorld(true);
	sector_t *sec = self->Sector;
	self->floorz = self->dropoffFloorZ = sec->floorplane.ZatPoint(sx, sy);
	self->ceilingz = sec->ceilingplane.ZatPoint(sx, sy);
	self->z = self->floorz;
	P_FindFloorCeiling(self, 1);

	if (self->flags & MF_SPAWNCEILING)
	{
		// For a ceiling thing the map height counts downwards from the ceiling.
		self->z = self->ceilingz - self->height - self->OriginPos[2];
	}
	else if (self->flags2 & MF2_SPAWNFLOAT)
	{
		fixed_t space = self->ceilingz - self->height - self->floorz;
		if (space > 48 * FRACUNIT)
		{
			space -= 40 * FRACUNIT;
			// The random number is 0 to 255. With 104 units of space, 64 remain, and a roll of 128
			// gives 40 + 32 = 72 above the floor. The 64-bit product is needed because 129 units
			// times 255 already overflows an int.
			self->z = self->floorz + 40 * FRACUNIT + int((int64_t(space) * pr_restore()) >> 8);
		}
		else
		{
			self->z = self->floorz;
		}
	}
	else
	{
		self->z = self->floorz + self->OriginPos[2];
	}
	P_FindFloorCeiling(self, 14);
	if (self->z < self->floorz)
	{
		self->z = self->floorz;
	}
	if ((self->flags & MF_SOLID) && self->z + self->height > self->ceilingz)
	{
		self->z = self->ceilingz - self->height;
	}
	self->TicStartX = self->x;
	self->TicStartY = self->y;
	self->TicStartZ = self->z;
}

DEFINE_ACTION_FUNCTION(AActor, A_RestoreSpecialPosition)
{
	A_RestoreSpecialPosition(self);
}

//==========================================================================
//
// printinv
//
//==========================================================================

CCMD(printinv)
{
	// Without an argument the local player's items are listed.
	int pnum = consoleplayer;
	if (argv.argc() > 1)
	{
		pnum = ClampedDigits(argv[1]);
		if (pnum < 0 || pnum >= MAXPLAYERS)
		{
			return;
		}
	}
	if (!playeringame[pnum] || players[pnum].mo == nullptr)
	{
		return;
	}
	for (AInventory *item = players[pnum].mo->Inventory; item != nullptr; item = item->Inventory)
	{
		Printf("%s #%u (%d/%d)\n", item->GetClass()->TypeName.GetChars(), unsigned(item->ItemID),
			item->Amount, item->MaxAmount);
	}
}
