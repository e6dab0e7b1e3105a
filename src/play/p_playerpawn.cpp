// The player body's own behaviour: its animations, its choice of weapon, the inventory it starts
// with and passes on, its air supply and its water sounds.

#include <limits.h>

#include "d_player.h"
#include "compatibility.h"
#include "d_tkrpatch.h"
#include "skins.h"
#include "s_playersound.h"
#include "c_cvars.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dobjtype.h"
#include "farchive.h"
#include "g_level.h"
#include "g_save.h"
#include "a_pickups.h"
#include "info.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "p_map.h"
#include "p_maputl.h"
#include "intermission.h"
#include "d_net.h"
#include "p_enemy.h"
#include "sbar.h"
#include "p_pspr.h"
#include "r_defs.h"
#include "s_sound.h"
#include "templates.h"
#include "textures.h"
#include "thingdef.h"
#include "w_wad.h"
#include "actor.h"
#include "dobject.h"
#include "dthinker.h"
#include "errorexits.h"
#include "qstring.h"
#include "resourcefile.h"
#include "tarray.h"
#include "tflags.h"

EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);

IMPLEMENT_CLASS(APlayerChunk)

void APlayerPawn::PlayIdle()
{
	if (InStateSequence(state, SeeState))
	{
		SetState(SpawnState);
	}
}

void APlayerPawn::PlayRunning()
{
	if (InStateSequence(state, SpawnState) && SeeState != nullptr)
	{
		SetState(SeeState);
	}
}

void APlayerPawn::PlayAttacking()
{
	if (MissileState != nullptr)
	{
		SetState(MissileState);
	}
}

void APlayerPawn::PlayAttacking2()
{
	if (MeleeState != nullptr)
	{
		SetState(MeleeState);
	}
}

// The weapon-level-2 power-up, or one derived from it, is carried.
static bool HasAmmo(AActor *owner, const PClass *type, int amount)
{
	if (type == nullptr)
	{
		return amount <= 0;
	}
	AInventory *item = owner->FindInventory(type);
	return item != nullptr && item->Amount >= amount;
}

AWeapon *APlayerPawn::BestWeapon(const PClass *ammotype)
{
	AWeapon *best = nullptr;
	int bestorder = INT_MAX;
	bool tomed = HasWeaponLevel2(this);

	for (AInventory *item = Inventory; item != nullptr; item = item->Inventory)
	{
		if (!item->IsKindOf(RUNTIME_CLASS(AWeapon)))
		{
			continue;
		}
		AWeapon *weapon = static_cast<AWeapon *>(item);
		if (weapon->SelectionOrder > bestorder)
		{
			continue;
		}
		if (ammotype != nullptr && weapon->AmmoType1 != ammotype)
		{
			continue;
		}
		if (tomed && weapon->SisterWeapon != nullptr && (weapon->SisterWeapon->WeaponFlags & WIF_POWERED_UP))
		{
			continue;
		}
		if (!tomed && (weapon->WeaponFlags & WIF_POWERED_UP))
		{
			continue;
		}
		if (!(weapon->WeaponFlags & WIF_AMMO_OPTIONAL) && !weapon->CheckAmmo(AWeapon::PrimaryFire, false))
		{
			continue;
		}
		if (weapon->MinSelAmmo1 > 0 && !HasAmmo(this, weapon->AmmoType1, weapon->MinSelAmmo1))
		{
			continue;
		}
		if (weapon->MinSelAmmo2 > 0 && !HasAmmo(this, weapon->AmmoType2, weapon->MinSelAmmo2))
		{
			continue;
		}
		// Equal orders: the later one in the chain wins.
		bestorder = weapon->SelectionOrder;
		best = weapon;
	}
	return best;
}

AWeapon *APlayerPawn::PickNewWeapon(const PClass *ammotype)
{
	AWeapon *best = BestWeapon(ammotype);
	if (best != nullptr && player != nullptr)
	{
		player->nextWeapon = best;
		if (player->heldWeapon == nullptr)
		{
			P_BringUpWeapon(player);
		}
		else
		{
			P_DropWeapon(player);
		}
	}
	return best;
}

void APlayerPawn::CheckWeaponSwitch(const PClass *ammotype)
{
	// A player who asked never to switch on pickup is not switched by ammunition either.
	if (player == nullptr || player->userinfo.GetNeverSwitch() || player->nextWeapon != WP_NOCHANGE)
	{
		return;
	}
	if (player->heldWeapon != nullptr && !(player->heldWeapon->WeaponFlags & WIF_WIMPY_WEAPON))
	{
		return;
	}
	AWeapon *best = BestWeapon(ammotype);
	if (best != nullptr && (player->heldWeapon == nullptr || best->SelectionOrder < player->heldWeapon->SelectionOrder))
	{
		player->nextWeapon = best;
	}
}

//==========================================================================
//
// The body's life
//
//==========================================================================

void APlayerPawn::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << JumpZ << MaxHealth << RunHealth << SpawnMask << ForwardMove1 << ForwardMove2 << SideMove1 << SideMove2;
	FTextureID icon = ScoreIcon;
	arc << icon;
	ScoreIcon = icon;
	arc << InvFirst << InvSel << MorphWeapon << DamageFade << PlayerFlags << FlechetteType;
	// Older savegames stored fewer fields: the missing ones keep their class's values, except the
	// landing and scream speeds, which were fixed then.
	if (SaveVersion < 3829)
	{
		if (arc.IsLoading())
		{
			GruntSpeed = 12 * FRACUNIT;
			FallingScreamMinSpeed = 35 * FRACUNIT;
			FallingScreamMaxSpeed = 40 * FRACUNIT;
		}
	}
	else
	{
		arc << GruntSpeed << FallingScreamMinSpeed << FallingScreamMaxSpeed;
	}
	if (SaveVersion >= 4502)
	{
		arc << UseRange;
	}
	if (SaveVersion >= 4503)
	{
		arc << AirCapacity;
	}
	if (SaveVersion >= 4526)
	{
		arc << ViewHeight;
	}
}

// The sprite lump of a sprite index's first frame ("A1", else "A0"), or -1.
static int SpriteFrameLump(int sprite)
{
	if (unsigned(sprite) >= sprites.Size())
	{
		return -1;
	}
	char name[9] = {};
	memcpy(name, sprites[sprite].name, 4);
	FString lump = FString(name) + "A1";
	int num = Wads.CheckNumForName(lump.GetChars(), ns_sprites);
	if (num < 0)
	{
		lump = FString(name) + "A0";
		num = Wads.CheckNumForName(lump.GetChars(), ns_sprites);
	}
	return num;
}

void APlayerPawn::BeginPlay()
{
	Super::BeginPlay();
	ChangeStatNum(STAT_PLAYER);

	// An add-on that replaced the standing sprite but not the crouching one would show the old
	// game's crouch frames on the new body: use no crouch sprite then.
	if (crouchsprite != 0 && SpawnState != nullptr)
	{
		int standlump = SpriteFrameLump(SpawnState->Sprite);
		int crouchlump = SpriteFrameLump(crouchsprite);
		if (standlump < 0 || crouchlump < 0)
		{
			crouchsprite = 0;
		}
		else if (Wads.GetLumpFile(standlump) > 1 && Wads.GetLumpFile(crouchlump) <= 1)
		{
			crouchsprite = 0;
		}
	}
}

void APlayerPawn::PostBeginPlay()
{
	Super::PostBeginPlay();
	if (player != nullptr && player->mo == this)
	{
		// A new body starts from no pitch range; the view may look up and down once the limits
		// have gone round the net.
		player->SendPitchLimits();
		return;
	}
	// A voodoo doll stands on the floor.
	if (Sector != nullptr)
	{
		floorz = Sector->floorplane.ZatPoint(x, y);
		dropoffFloorZ = floorz;
		ceilingz = Sector->ceilingplane.ZatPoint(x, y);
		P_FindFloorCeiling(this, FLOORCEIL_SPAWNSPOT);
		z = floorz;
	}
}

void APlayerPawn::Tick()
{
	if (player != nullptr && player->mo == this && player->CanCrouch() && player->playerState != PST_DEAD)
	{
		height = FixedMul(GetDefault()->height, player->crouchFactor);
	}
	else if (health > 0)
	{
		height = GetDefault()->height;
	}
	Super::Tick();
}

void APlayerPawn::AddInventory(AInventory *item)
{
	if (player != nullptr && player->mo != nullptr && player->mo != this)
	{
		player->mo->AddInventory(item);		// a voodoo doll's pickups go to the real body
		return;
	}
	Super::AddInventory(item);
	if (InvSel == nullptr && (item->ItemFlags & IF_INVBAR))
	{
		InvSel = item;
	}
}

// The inventory-bar item before item in the chain, or null.
static AInventory *PrevInv(AActor *owner, AInventory *item)
{
	AInventory *prev = nullptr;
	for (AInventory *i = owner->Inventory; i != nullptr && i != item; i = i->Inventory)
	{
		if (i->ItemFlags & IF_INVBAR)
		{
			prev = i;
		}
	}
	return prev;
}

void APlayerPawn::RemoveInventory(AInventory *item)
{
	bool pickWeapon = false;
	if (player != nullptr)
	{
		if (item == InvSel)
		{
			AInventory *next = item->NextInv();
			InvSel = next != nullptr ? next : PrevInv(this, item);
		}
		if (item == InvFirst)
		{
			AInventory *next = item->NextInv();
			InvFirst = next != nullptr ? next : PrevInv(this, item);
		}
		if (item == player->nextWeapon)
		{
			player->nextWeapon = WP_NOCHANGE;
		}
		if (item == player->heldWeapon)
		{
			player->heldWeapon = nullptr;
			player->refireCount = 0;
			pickWeapon = player->mo == this && player->nextWeapon == WP_NOCHANGE;
		}
	}
	Super::RemoveInventory(item);
	if (pickWeapon)
	{
		PickNewWeapon(nullptr);
	}
}

bool APlayerPawn::UseInventory(AInventory *item)
{
	if (player != nullptr)
	{
		if (player->cheatFlags & CF_TOTALLYFROZEN)
		{
			return false;
		}
		if ((level.flags2 & LEVEL2_FROZEN) && player->timeFreezer == 0)
		{
			return false;
		}
	}
	if (!Super::UseInventory(item))
	{
		return false;
	}
	if (player != nullptr && player == &players[consoleplayer] && player->mo == this)
	{
		S_Sound(this, CHAN_ITEM, int(item->UseSound), 1, ATTN_NORM);
		if (StatusBar != nullptr)
		{
			StatusBar->FlashItem(item->GetClass());
		}
	}
	return true;
}

bool APlayerPawn::UpdateWaterLevel(fixed_t oldz, bool splash)
{
	int before = waterlevel;
	bool result = Super::UpdateWaterLevel(oldz, splash);
	if (player != nullptr)
	{
		if (before < 3 && waterlevel == 3)
		{
			S_Sound(this, CHAN_VOICE, "*dive", 1, ATTN_NORM);
		}
		else if (before == 3 && waterlevel < 3 && level.time < player->airFinished)
		{
			S_Sound(this, CHAN_VOICE, "*surface", 1, ATTN_NORM);
		}
	}
	return result;
}

bool APlayerPawn::ResetAirSupply(bool playGasp)
{
	if (player == nullptr)
	{
		return false;
	}
	bool wasdrowning = player->airFinished < level.time;
	if (wasdrowning && playGasp)
	{
		S_Sound(this, CHAN_VOICE, "*gasp", 1, ATTN_NORM);
	}
	fixed_t capacity = player->mo != nullptr ? player->mo->AirCapacity : AirCapacity;
	if (level.airsupply > 0 && capacity > 0)
	{
		// A breath that lasts past the end of int lasts to it, not to a time before now.
		const int64_t finished = level.time + ((int64_t(level.airsupply) * capacity) >> FRACBITS);
		player->airFinished = finished < INT_MAX ? int(finished) : INT_MAX;
	}
	else
	{
		player->airFinished = INT_MAX;
	}
	return wasdrowning;
}

int APlayerPawn::GetMaxHealth() const
{
	if (MaxHealth > 0)
	{
		return MaxHealth;
	}
	// The compatibility switch keeps the original limit against a patch that raised it.
	return (i_compatflags & COMPATF_TKRHEALTH) ? 100 : tkr.MaxHealth;
}

FName APlayerPawn::GetSoundClass() const
{
	// A skin of its own (past the classes' skins) brings its sounds under its own name, which the
	// skin loader registers as a sound class; a body that refuses skins keeps its class's sounds.
	if (player != nullptr && player->mo != nullptr && !(player->mo->flags4 & MF4_NOSKIN))
	{
		int skin = player->userinfo.GetSkin();
		if (skin >= int(PlayerClasses.Size()) && size_t(skin) < numskins)
		{
			return FName(skins[skin].name);
		}
	}
	const char *sclass = GetClass()->Meta.GetMetaString(APMETA_SoundClass);
	return sclass != nullptr && *sclass != 0 ? FName(sclass) : FName("player");
}

void APlayerPawn::MarkPrecacheSounds() const
{
	Super::MarkPrecacheSounds();
	S_MarkPlayerSounds(GetSoundClass().GetChars());
}

//==========================================================================
//
// Inventory the body starts with and carries over
//
//==========================================================================

// A new item of the class at the origin, not yet anybody's.
static AInventory *NewItem(const PClass *type)
{
	AInventory *item = static_cast<AInventory *>(type->CreateNew());
	item->SetXYZ(0, 0, 0);
	return item;
}

void APlayerPawn::GiveDefaultInventory()
{
	if (player == nullptr)
	{
		return;
	}

	// The third game's slot armour, from the class's five values, and the basic armour.
	// Both are made straight into the body's hands: picking them up would make copies.
	ASorvuArmor *slots = static_cast<ASorvuArmor *>(NewItem(RUNTIME_CLASS(ASorvuArmor)));
	AddInventory(slots);
	if (slots != nullptr)
	{
		slots->Slots[4] = GetClass()->Meta.GetMetaFixed(APMETA_SorvuArmor0);
		for (int i = 0; i < 4; ++i)
		{
			slots->SlotsIncrement[i] = GetClass()->Meta.GetMetaFixed(APMETA_SorvuArmor0 + 1 + i);
		}
	}
	ABasicArmor *armor = static_cast<ABasicArmor *>(NewItem(RUNTIME_CLASS(ABasicArmor)));
	armor->SavePercent = 0;
	armor->Amount = 0;
	AddInventory(armor);

	int chain = GetClass()->Meta.GetMetaInt(ACMETA_DropItems);
	if (chain <= 0 || unsigned(chain) > DropItemList.Size())
	{
		return;
	}
	for (FDropItem *di = DropItemList[chain - 1]; di != nullptr; di = di->Next)
	{
		const PClass *type = PClass::FindClass(di->Name);
		if (type == nullptr || type->ActorInfo == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(AInventory)))
		{
			continue;
		}
		AInventory *item = FindInventory(type);
		if (item == nullptr)
		{
			item = NewItem(type);
			item->ItemFlags |= IF_IGNORESKILL;
			item->Amount = di->amount;
			if (item->IsKindOf(RUNTIME_CLASS(AWeapon)))
			{
				// The weapon alone: ammunition comes from its own start items.
				static_cast<AWeapon *>(item)->AmmoGive1 = static_cast<AWeapon *>(item)->AmmoGive2 = 0;
			}
			// A morph takes the player from this body: remember whose body it was.
			AActor *taker = this;
			player_t *owner = player;
			APlayerPawn *playerbody = owner != nullptr ? owner->mo : nullptr;
			bool taken = item->CallTryPickup(this, &taker);
			if (taker != this || player != owner || (owner != nullptr && owner->mo != playerbody))
			{
				// The item turned the body into another one, which the start has not set up.
				I_Error("Cannot give morph items when starting a game");
			}
			if (!taken)
			{
				item->Destroy();
				item = nullptr;
			}
			else if (item->Owner != this)
			{
				// A weapon that stays where it lies gave the body a copy: the one made here lies
				// nowhere, and the copy is the body's.
				item->Destroy();
				item = FindInventory(type);
			}
		}
		else
		{
			int add = di->amount != 0 ? di->amount : static_cast<AInventory *>(item->GetDefault())->Amount;
			item->Amount = clamp(item->Amount + add, 0, item->MaxAmount);
		}
		if (item != nullptr && item->IsKindOf(RUNTIME_CLASS(AWeapon))
			&& static_cast<AWeapon *>(item)->CheckAmmo(AWeapon::EitherFire, false))
		{
			player->heldWeapon = player->nextWeapon = static_cast<AWeapon *>(item);
		}
	}
}

void APlayerPawn::ActivateMorphWeapon()
{
	if (player == nullptr)
	{
		return;
	}
	player->nextWeapon = WP_NOCHANGE;
	player->psprites[PSPR_WEAPON].offsetY = WeaponTop;

	const PClass *morphclass = MorphWeapon != NAME_None ? PClass::FindClass(MorphWeapon) : nullptr;
	if (morphclass != nullptr && morphclass->IsDescendantOf(RUNTIME_CLASS(AWeapon)))
	{
		AActor *body = player->mo != nullptr ? static_cast<AActor *>(player->mo) : this;
		AWeapon *weapon = static_cast<AWeapon *>(body->FindInventory(morphclass));
		if (weapon == nullptr)
		{
			weapon = static_cast<AWeapon *>(body->GiveInventoryType(morphclass));
			// Only a weapon the morph brought goes with it; one the player owned stays.
			if (weapon != nullptr)
			{
				weapon->IsMorphWeapon = true;
			}
		}
		player->heldWeapon = weapon;
		P_SetPsprite(player, PSPR_WEAPON, weapon != nullptr ? weapon->GetReadyState() : nullptr);
	}
	else
	{
		player->heldWeapon = nullptr;
		P_SetPsprite(player, PSPR_WEAPON, nullptr);
	}
	P_SetPsprite(player, PSPR_FLASH, nullptr);
	player->nextWeapon = WP_NOCHANGE;
}

// The owner's ammunition of that class, 0 without any.
static int OwnedAmmo(AActor *owner, const PClass *ammotype)
{
	AInventory *ammo = ammotype != nullptr ? owner->FindInventory(ammotype) : nullptr;
	return ammo != nullptr ? ammo->Amount : 0;
}

// What a dead body leaves of its weapon: the weapon's own drop list, or its ammunition when it has
// no picture on the floor, or the weapon itself carrying the ammunition its owner had.
static void DropWeaponOnDeath(APlayerPawn *body, AWeapon *weapon)
{
	FDropItem *drops = weapon->GetDropItems();
	if (drops != nullptr)
	{
		for (FDropItem *di = drops; di != nullptr; di = di->Next)
		{
			const PClass *type = di->Name != NAME_None ? PClass::FindClass(di->Name) : nullptr;
			if (type != nullptr)
			{
				P_DropItem(body, type, di->amount, di->probability);
			}
		}
		return;
	}
	if (weapon->SpawnState == nullptr || weapon->SpawnState == GetDefault<AActor>()->SpawnState)
	{
		const PClass *ammotypes[2] = { weapon->AmmoType1, weapon->AmmoType2 };
		for (int i = 0; i < 2; ++i)
		{
			// An ammunition type the owner has none of leaves nothing to pick up.
			int amount = OwnedAmmo(body, ammotypes[i]);
			if (amount <= 0 || (i == 1 && ammotypes[1] == ammotypes[0]))
			{
				continue;
			}
			AInventory *ammo = P_DropItem(body, ammotypes[i], -1, 256);
			if (ammo != nullptr)
			{
				ammo->Amount = amount;
				ammo->ItemFlags |= IF_IGNORESKILL;
			}
		}
		return;
	}
	AInventory *item = P_DropItem(body, weapon->GetClass(), -1, 256);
	if (item != nullptr && item->IsKindOf(RUNTIME_CLASS(AWeapon)))
	{
		AWeapon *dropped = static_cast<AWeapon *>(item);
		if (dropped->AmmoGive1 != 0)
		{
			dropped->AmmoGive1 = OwnedAmmo(body, weapon->AmmoType1);
		}
		if (dropped->AmmoGive2 != 0)
		{
			dropped->AmmoGive2 = OwnedAmmo(body, weapon->AmmoType2);
		}
		dropped->ItemFlags |= IF_IGNORESKILL;
	}
}

void APlayerPawn::Die(AActor *source, AActor *inflictor, int dmgflags)
{
	Super::Die(source, inflictor, dmgflags);
	if (player == nullptr)
	{
		return;
	}
	if (player->mo == this)
	{
		player->bonusCount = 0;
	}
	else
	{
		if (player->mo != nullptr && !(player->mo->flags6 & MF6_KILLED))
		{
			// A voodoo doll: the player it stands for dies with it (once: a body already dead stays so).
			player->mo->Die(source, inflictor, dmgflags);
		}
		return;
	}

	if ((*dmflags2 & DF2_YES_WEAPONDROP) && player->heldWeapon != nullptr)
	{
		DropWeaponOnDeath(this, player->heldWeapon);
	}
	if (!multiplayer && level.info != nullptr && level.info->deathsequence != NAME_None)
	{
		F_StartIntermission(level.info->deathsequence, FSTATE_EndingGame);
	}
}

void APlayerPawn::FilterCoopRespawnInventory(APlayerPawn *oldmo)
{
	int flags = *dmflags;
	if (flags & DF_COOP_LOSE_INVENTORY)
	{
		oldmo->DestroyAllInventory();
		return;
	}

	if (flags & (DF_COOP_LOSE_KEYS | DF_COOP_LOSE_WEAPONS | DF_COOP_LOSE_ARMOR | DF_COOP_LOSE_POWERUPS
		| DF_COOP_LOSE_AMMO | DF_COOP_HALVE_AMMO))
	{
		const PClass *keyclass = PClass::FindClass("Key");
		AInventory *next;
		for (AInventory *item = oldmo->Inventory; item != nullptr; item = next)
		{
			next = item->Inventory;
			AInventory *defitem = FindInventory(item->GetClass());
			if ((flags & DF_COOP_LOSE_KEYS) && defitem == nullptr && keyclass != nullptr && item->IsKindOf(keyclass))
			{
				item->Destroy();
			}
			else if ((flags & DF_COOP_LOSE_WEAPONS) && defitem == nullptr && item->IsKindOf(RUNTIME_CLASS(AWeapon)))
			{
				item->Destroy();
			}
			else if ((flags & DF_COOP_LOSE_ARMOR) && item->IsKindOf(RUNTIME_CLASS(AArmor)))
			{
				if (defitem == nullptr)
				{
					item->Destroy();
				}
				else if (item->IsKindOf(RUNTIME_CLASS(ABasicArmor)))
				{
					static_cast<ABasicArmor *>(item)->SavePercent = static_cast<ABasicArmor *>(defitem)->SavePercent;
					item->Amount = defitem->Amount;
				}
				else if (item->IsKindOf(RUNTIME_CLASS(ASorvuArmor)))
				{
					for (int i = 0; i < 4; ++i)
					{
						static_cast<ASorvuArmor *>(item)->Slots[i] = static_cast<ASorvuArmor *>(defitem)->Slots[i];
					}
				}
			}
			else if ((flags & DF_COOP_LOSE_POWERUPS) && defitem == nullptr && item->IsKindOf(RUNTIME_CLASS(APowerupGiver)))
			{
				item->Destroy();
			}
			else if ((flags & (DF_COOP_LOSE_AMMO | DF_COOP_HALVE_AMMO)) && item->IsKindOf(RUNTIME_CLASS(AAmmo)))
			{
				if (defitem == nullptr)
				{
					if (flags & DF_COOP_LOSE_AMMO)
					{
						item->Amount = 0;
					}
					else if (item->Amount > 1)
					{
						item->Amount /= 2;
					}
				}
				else
				{
					if (flags & DF_COOP_LOSE_AMMO)
					{
						item->Amount = defitem->Amount;
					}
					else if (item->Amount > 1)
					{
						item->Amount = MAX(item->Amount / 2, defitem->Amount);
					}
				}
			}
		}
	}

	// The new body takes over the old body's (filtered) inventory in place of its defaults.
	DestroyAllInventory();
	ObtainInventory(oldmo);
	if (player != nullptr)
	{
		player->heldWeapon = nullptr;
	}
	PickNewWeapon(nullptr);
}
