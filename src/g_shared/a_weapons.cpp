// Weapons: pickup with ammunition, sister weapons and selection, the ammunition bookkeeping of
// firing, the state labels the weapon sprite code runs, the weapon giver and the two actions that
// change weapon fields.

#include <limits.h>
#include <math.h>

#include <cmath>

#include "a_pickups.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "sbar.h"
#include "farchive.h"
#include "name.h"
#include "s_sound.h"
#include "g_save.h"
#include <stdint.h>
#include "m_fixed.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "p_pspr.h"
#include "sprites.h"
#include "templates.h"
#include "thingdef.h"
#include "thingdef_exp.h"
#include "version.h"
#include "actor.h"
#include "d_net.h"
#include "dobject.h"
#include "dobjtype.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "tarray.h"
#include "tflags.h"

IMPLEMENT_POINTY_CLASS(AWeapon)
	DECLARE_POINTER(Ammo1)
	DECLARE_POINTER(Ammo2)
	DECLARE_POINTER(SisterWeapon)
END_POINTERS
IMPLEMENT_CLASS(AWeaponGiver)

EXTERN_CVAR(Int, dmflags);

// The item asked about skill scaling is the one that gives the ammunition: AddAmmo and
// AddExistingAmmo pass the weapon, not the ammunition item.
static int SkillAmmo(int amount, const AInventory *item)
{
	if (item->ItemFlags & IF_IGNORESKILL)
	{
		return amount;
	}
	return P_ScaleBySkill(amount, SKILLP_AmmoFactor);
}

// Works without an owner or a player too; then the server flag alone decides.
static bool InfiniteAmmo(AActor *owner)
{
	return (dmflags & DF_INFINITE_AMMO)
		|| (owner != nullptr && owner->player != nullptr && (owner->player->cheatFlags & CF_INFINITEAMMO));
}

// The ready weapon: a pending change counts only once it is done.
static bool IsReadyWeapon(player_t *player, AWeapon *weapon)
{
	return player->heldWeapon == weapon;
}

//==========================================================================
//
// Savegame record
//
//==========================================================================

void AWeapon::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << WeaponFlags << AmmoType1 << AmmoType2 << AmmoGive1 << AmmoGive2 << MinAmmo1 << MinAmmo2
		<< AmmoUse1 << AmmoUse2 << Kickback << YAdjust << UpSound << ReadySound
		<< SisterWeaponType << BotMissileType << BotAltMissileType << SelectionOrder << BotCombatDistance
		<< Ammo1 << Ammo2 << SisterWeapon << IsMorphWeapon << AltFireActive << ReloadCount;
	// The order of these fields is the savegame format. A field that older files lack is read
	// behind a version test, so that the fields after it still line up; loading an older file
	// leaves such a field as it was.
	if (SaveVersion >= 3615)
	{
		arc << BobStyle << BobSpeed << BobRangeX << BobRangeY;
	}
	arc << ZoomScale << Crosshair;
	if (SaveVersion >= 4203)
	{
		arc << MinSelAmmo1 << MinSelAmmo2;
	}
	if (arc.IsLoading())
	{
		// A zoom is at most ten times either way (see A_ZoomFactor); a damaged file's that is no
		// number zooms nothing.
		if (!std::isfinite(ZoomScale))
		{
			ZoomScale = 0;
		}
		else if (ZoomScale != 0)
		{
			// The limits follow from A_ZoomFactor, which stores one over a factor of 0.1 to 50: 1
			// / 50 = 0.02 and 1 / 0.1 = 10. The magnitude is clamped and the sign put back,
			// because the sign carries that action's second flag. Zero is kept out of here, since
			// it would be raised to 0.02.
			ZoomScale = copysignf(clamp(fabsf(ZoomScale), 0.02f, 10.f), ZoomScale);
		}
		// The links must be what they claim; a damaged file must not make a weapon its own ammo.
		if ((Ammo1 != nullptr && !Ammo1->IsKindOf(RUNTIME_CLASS(AAmmo)))
			|| (Ammo2 != nullptr && !Ammo2->IsKindOf(RUNTIME_CLASS(AAmmo)))
			|| (SisterWeapon != nullptr && !SisterWeapon->IsKindOf(RUNTIME_CLASS(AWeapon))))
		{
			// The rest of the class reads amounts and flags through these links without testing
			// their class again, so loading stops here.
			I_Error("Weapon with bad links in the archive\n");
		}
	}
}

void AWeapon::MarkPrecacheSounds() const
{
	Super::MarkPrecacheSounds();
	S_MarkSoundUsed(UpSound);
	S_MarkSoundUsed(ReadySound);
}

//==========================================================================
//
// Pickup
//
//==========================================================================

bool AWeapon::TryPickupRestricted(AActor *&toucher)
{
	if (ShouldStay())
	{
		return false;
	}
	bool gaveSome = (AddAmmo(toucher, AmmoType1, AmmoGive1) != nullptr);
	gaveSome |= (AddAmmo(toucher, AmmoType2, AmmoGive2) != nullptr);
	if (gaveSome)
	{
		GoAwayAndDie();
	}
	return gaveSome;
}

bool AWeapon::TryPickup(AActor *&toucher)
{
	// A weapon whose ready frame is missing would draw nothing in the player's hands. Before any
	// sprite frames are known (no graphics loaded at all) there is nothing to check against.
	FState *ready = FindState(NAME_Ready);
	// A weapon with no Ready state cannot be picked up at all.
	if (ready == nullptr)
	{
		return false;
	}
	if (SpriteFrames.Size() != 0
		&& (ready->Sprite >= sprites.Size() || ready->Frame >= sprites[ready->Sprite].numframes))
	{
		return false;
	}
	return Super::TryPickup(toucher);
}

// Choosing a weapon is a request: it sets nextWeapon and leaves heldWeapon alone. The answer is
// false on every path, also when the request was made. A powered form refuses to be chosen itself;
// its plain sister is chosen and passes the request on while the owner has the power-up.
bool AWeapon::Use(bool)
{
	if (WeaponFlags & WIF_POWERED_UP)
	{
		return false;
	}
	AWeapon *useweap = this;
	if (SisterWeapon != nullptr && (SisterWeapon->WeaponFlags & WIF_POWERED_UP) && Owner != nullptr
		&& Owner->FindInventory(RUNTIME_CLASS(APowerWeaponLevel2), true) != nullptr)
	{
		useweap = SisterWeapon;
	}
	if (Owner != nullptr && Owner->player != nullptr && !IsReadyWeapon(Owner->player, useweap))
	{
		Owner->player->nextWeapon = useweap;
	}
	return false;
}

void AWeapon::Destroy()
{
	AWeapon *sister = SisterWeapon;
	// Two sisters go together. A weapon that is its own sister skips this, or it would destroy
	// itself again from within.
	if (sister != nullptr && sister != this)
	{
		// Unlink first, so the sister's own destruction does not come back here.
		sister->SisterWeapon = nullptr;
		SisterWeapon = nullptr;
		sister->Destroy();
	}
	Super::Destroy();
}

// True means that the item met its own class here and the search ends, even if nothing was taken
// from it; IF_PICKUPTAKEN tells whether something was. The class must match exactly, so a derived
// weapon is passed on down the inventory.
bool AWeapon::HandlePickup(AInventory *item)
{
	if (item->GetClass() == GetClass())
	{
		if (static_cast<AWeapon *>(item)->PickupForAmmo(this))
		{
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

// Runs on the weapon being touched and feeds the one already owned. A weapon that stays in the
// level gives nothing this way.
bool AWeapon::PickupForAmmo(AWeapon *ownedWeapon)
{
	if (ShouldStay())
	{
		return false;
	}
	// Taken before anything is added: a switch is considered just for ammunition that had run out,
	// which cannot be seen afterwards.
	int oldamount1 = ownedWeapon->Ammo1 != nullptr ? ownedWeapon->Ammo1->Amount : 0;
	int oldamount2 = ownedWeapon->Ammo2 != nullptr ? ownedWeapon->Ammo2->Amount : 0;
	bool gotstuff = false;
	if (AmmoGive1 > 0)
	{
		gotstuff = AddExistingAmmo(ownedWeapon->Ammo1, AmmoGive1);
	}
	if (AmmoGive2 > 0)
	{
		gotstuff |= AddExistingAmmo(ownedWeapon->Ammo2, AmmoGive2);
	}
	AActor *owner = ownedWeapon->Owner;
	if (gotstuff && owner != nullptr && owner->player != nullptr && owner->player->mo != nullptr)
	{
		if (ownedWeapon->Ammo1 != nullptr && oldamount1 == 0)
		{
			owner->player->mo->CheckWeaponSwitch(ownedWeapon->Ammo1->GetClass());
		}
		else if (ownedWeapon->Ammo2 != nullptr && oldamount2 == 0)
		{
			owner->player->mo->CheckWeaponSwitch(ownedWeapon->Ammo2->GetClass());
		}
	}
	return gotstuff;
}

AInventory *AWeapon::CreateCopy(AActor *other)
{
	AWeapon *copy = static_cast<AWeapon *>(Super::CreateCopy(other));
	// When the base class hands over this very weapon there is nothing to copy. A separate copy
	// needs the current gifts, as CreateTossable may have set them to zero.
	if (copy != this)
	{
		copy->AmmoGive1 = AmmoGive1;
		copy->AmmoGive2 = AmmoGive2;
	}
	return copy;
}

AInventory *AWeapon::CreateTossable()
{
	// A powered form throws its plain sister, the form that lies in levels.
	if (SisterWeapon != nullptr)
	{
		AWeapon *def = static_cast<AWeapon *>(GetDefault());
		AWeapon *sisterdef = static_cast<AWeapon *>(SisterWeapon->GetDefault());
		// The class defaults are compared and not the live values, since throwing a weapon sets
		// its live gifts to zero and would make a plain weapon look like a powered one.
		if (def->AmmoGive1 == 0 && def->AmmoGive2 == 0 && (sisterdef->AmmoGive1 > 0 || sisterdef->AmmoGive2 > 0))
		{
			return SisterWeapon->CreateTossable();
		}
	}
	AWeapon *copy = static_cast<AWeapon *>(Super::CreateTossable());
	if (copy != nullptr)
	{
		// The ammunition stays with the thrower. A weapon that names itself as its sister has no
		// other half to destroy: that would throw away the weapon being thrown.
		if (SisterWeapon != nullptr)
		{
			AWeapon *sister = SisterWeapon;
			// Both links are cut before the sister is destroyed; otherwise her Destroy would
			// follow hers back and destroy this weapon as well. If the weapon is its own sister,
			// this line already clears its link.
			sister->SisterWeapon = nullptr;
			SisterWeapon = nullptr;
			if (sister != this)
			{
				sister->Destroy();
			}
		}
		copy->AmmoGive1 = 0;
		copy->AmmoGive2 = 0;
	}
	return copy;
}

void AWeapon::AttachToOwner(AActor *other)
{
	// Must come first: the calls below need Owner, and the sister search relies on this weapon
	// being in the inventory. A newly made sister attaches herself and looks for her own sister;
	// she finds this weapon there, which ends the recursion.
	Super::AttachToOwner(other);
	Ammo1 = AddAmmo(Owner, AmmoType1, AmmoGive1);
	Ammo2 = AddAmmo(Owner, AmmoType2, AmmoGive2);
	SisterWeapon = AddWeapon(SisterWeaponType);
	if (Owner->player != nullptr)
	{
		// Runs after the sister has been attached, so her own request for nextWeapon is replaced
		// by the weapon that was actually picked up.
		if (!Owner->player->userinfo.GetNeverSwitch() && !(WeaponFlags & WIF_NO_AUTO_SWITCH))
		{
			Owner->player->nextWeapon = this;
		}
		// The status bar shows the body the console player watches; that face grins.
		if (Owner->CheckLocalView(consoleplayer) && StatusBar != nullptr)
		{
			StatusBar->ReceivedWeapon(this);
		}
	}
	IsMorphWeapon = false;
}

// Returns the receiver's ammunition item, also when it was full and nothing was added. Null means
// that there was no receiver or that the type is no ammunition. An amount of 0 still creates the
// item, so that the weapon has something to link to.
AAmmo *AWeapon::AddAmmo(AActor *other, const PClass *ammotype, int amount)
{
	if (ammotype == nullptr || other == nullptr || !ammotype->IsDescendantOf(RUNTIME_CLASS(AAmmo)))
	{
		return nullptr;
	}
	// Deathmatch in the first game gives more ammunition with a weapon.
	if (*deathmatch && (gameinfo.gametype & GAME_TolmPlim))
	{
		// Two and a half times, rounded down: 10 becomes 25 and 3 becomes 7. The product is formed
		// in 64 bits so that a large gift does not overflow, and skill scaling comes after it.
		amount = int(int64_t(amount) * 5 / 2);
	}
	amount = SkillAmmo(amount, this);
	AAmmo *ammo = static_cast<AAmmo *>(other->FindInventory(ammotype));
	if (ammo == nullptr)
	{
		ammo = static_cast<AAmmo *>(Spawn(ammotype, 0, 0, 0, NO_REPLACE));
		ammo->Amount = MIN(amount, ammo->MaxAmount);
		ammo->AttachToOwner(other);
	}
	else if (ammo->Amount < ammo->MaxAmount)
	{
		// An amount already above the maximum, which AddExistingAmmo permits with
		// sv_unlimited_pickup, does not reach this branch and is not cut back.
		int64_t total = int64_t(ammo->Amount) + amount;
		ammo->Amount = int(total > ammo->MaxAmount ? ammo->MaxAmount : total);
	}
	return ammo;
}

// Adds to an item the owner already has and never creates one. False means no item, or a full one
// without sv_unlimited_pickup. With 190 of 200 held, a gift of 20 ends at 200, or at 210 when
// pickup is unlimited.
bool AWeapon::AddExistingAmmo(AAmmo *ammo, int amount)
{
	if (ammo == nullptr || (ammo->Amount >= ammo->MaxAmount && !sv_unlimited_pickup))
	{
		return false;
	}
	amount = SkillAmmo(amount, this);
	int64_t total = int64_t(ammo->Amount) + amount;
	if (total > ammo->MaxAmount && !sv_unlimited_pickup)
	{
		total = ammo->MaxAmount;
	}
	// Without the maximum the sum may pass the range of an int, so it is held there.
	ammo->Amount = int(clamp<int64_t>(total, INT_MIN, INT_MAX));
	return true;
}

AWeapon *AWeapon::AddWeapon(const PClass *weapontype)
{
	if (weapontype == nullptr || !weapontype->IsDescendantOf(RUNTIME_CLASS(AWeapon)) || Owner == nullptr)
	{
		return nullptr;
	}
	AWeapon *weap = static_cast<AWeapon *>(Owner->FindInventory(weapontype));
	if (weap == nullptr)
	{
		weap = static_cast<AWeapon *>(Spawn(weapontype, 0, 0, 0, NO_REPLACE));
		weap->AttachToOwner(Owner);
	}
	return weap;
}

// A dropped weapon is always taken away. Otherwise cooperative games keep weapons in place
// regardless of dmflags, unless alwaysapplydmflags is set; then the flag decides, as it does in
// deathmatch and single player.
bool AWeapon::ShouldStay()
{
	if (flags & MF_DROPPED)
	{
		return false;
	}
	bool coop = multiplayer && !*deathmatch && !alwaysapplydmflags;
	return coop || (dmflags & DF_WEAPONS_STAY);
}

//==========================================================================
//
// Ammunition use
//
//==========================================================================

bool AWeapon::CheckAmmo(int fireMode, bool autoSwitch, bool requireAmmo, int ammocount)
{
	if (InfiniteAmmo(Owner))
	{
		return true;
	}
	if (fireMode == EitherFire)
	{
		// Each mode is asked without switching, so the player is sent to another weapon once, and
		// not before both have failed.
		bool gotSome = CheckAmmo(PrimaryFire, false) || CheckAmmo(AltFire, false);
		if (!gotSome && autoSwitch && Owner != nullptr && Owner->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
		{
			static_cast<APlayerPawn *>(Owner.Get())->PickNewWeapon(nullptr);
		}
		return gotSome;
	}
	bool altFire = fireMode == AltFire;
	if (!requireAmmo && (WeaponFlags & (altFire ? WIF_ALT_AMMO_OPTIONAL : WIF_AMMO_OPTIONAL)))
	{
		return true;
	}
	int count1 = Ammo1 != nullptr ? Ammo1->Amount : 0;
	int count2 = Ammo2 != nullptr ? Ammo2->Amount : 0;
	int use1;
	// The caller's ammocount counts for WIF_DEHAMMO weapons alone, and a negative one means to use
	// AmmoUse1. Such a weapon without a first ammunition type costs nothing.
	if ((WeaponFlags & WIF_DEHAMMO) && Ammo1 == nullptr)
	{
		use1 = 0;
	}
	else if (ammocount >= 0 && (WeaponFlags & WIF_DEHAMMO))
	{
		use1 = ammocount;
	}
	else
	{
		use1 = AmmoUse1;
	}
	// Bit 1 says the first ammunition suffices, bit 2 the second. With 5 and 0 held and a cost of
	// 1 each, enough is 1: primary fire (mask 1) passes, alternate fire (mask 2) and a mode that
	// uses both (mask 3) fail. A missing item counts as 0 and still passes a cost of 0.
	int enough = (count1 >= use1 ? 1 : 0) | (count2 >= AmmoUse2 ? 2 : 0);
	int enoughmask;
	if (WeaponFlags & (altFire ? WIF_ALT_USES_BOTH : WIF_PRIMARY_USES_BOTH))
	{
		enoughmask = 3;
	}
	else
	{
		enoughmask = altFire ? 2 : 1;
	}
	if (altFire && FindState(NAME_AltFire) == nullptr)
	{
		// Without an alternate attack there is nothing the second ammunition could pay for.
		enough &= 1;
	}
	// WIF_AMMO_CHECKBOTH loosens the test: either kind being sufficient will do, whichever mode
	// was asked for.
	if ((enough & enoughmask) == enoughmask || (enough && (WeaponFlags & WIF_AMMO_CHECKBOTH)))
	{
		return true;
	}
	if (autoSwitch && Owner != nullptr && Owner->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		static_cast<APlayerPawn *>(Owner.Get())->PickNewWeapon(nullptr);
	}
	return false;
}

// Takes the cost of one shot. False means that checkEnough was set and the check failed, and then
// nothing has been taken. The check runs without switching weapons, which is left to the caller.
bool AWeapon::DepleteAmmo(bool altFire, bool checkEnough, int ammouse)
{
	if (InfiniteAmmo(Owner))
	{
		return true;
	}
	if (checkEnough && !CheckAmmo(altFire ? AltFire : PrimaryFire, false, false, ammouse))
	{
		return false;
	}
	if (!altFire)
	{
		if (Ammo1 != nullptr)
		{
			// The same choice of cost as in CheckAmmo; the two must agree, or a shot is checked at
			// one price and paid at another.
			Ammo1->Amount -= (ammouse >= 0 && (WeaponFlags & WIF_DEHAMMO)) ? ammouse : AmmoUse1;
		}
		if ((WeaponFlags & WIF_PRIMARY_USES_BOTH) && Ammo2 != nullptr)
		{
			Ammo2->Amount -= AmmoUse2;
		}
	}
	else
	{
		if (Ammo2 != nullptr)
		{
			Ammo2->Amount -= AmmoUse2;
		}
		if ((WeaponFlags & WIF_ALT_USES_BOTH) && Ammo1 != nullptr)
		{
			Ammo1->Amount -= AmmoUse1;
		}
	}
	// The cost can exceed what is there when checkEnough is off, or when the check passed because
	// ammunition is optional: 1 round less a cost of 2 gives -1, which becomes 0.
	if (Ammo1 != nullptr && Ammo1->Amount < 0)
	{
		Ammo1->Amount = 0;
	}
	if (Ammo2 != nullptr && Ammo2->Amount < 0)
	{
		Ammo2->Amount = 0;
	}
	return true;
}

//==========================================================================
//
// Weapon changes of morphs and power-ups
//
//==========================================================================

void AWeapon::PostMorphWeapon()
{
	if (Owner == nullptr || Owner->player == nullptr)
	{
		return;
	}
	player_t *player = Owner->player;
	// Drops a pending change. heldWeapon is then set directly, so the old weapon is not lowered;
	// this one starts at the bottom position in its raising state.
	player->nextWeapon = WP_NOCHANGE;
	player->heldWeapon = this;
	player->psprites[PSPR_WEAPON].offsetY = WeaponBottom;
	player->refireCount = 0;
	P_SetPsprite(player, PSPR_WEAPON, GetUpState());
}

void AWeapon::EndPowerup()
{
	if (SisterWeapon == nullptr || !(WeaponFlags & WIF_POWERED_UP) || Owner == nullptr || Owner->player == nullptr)
	{
		return;
	}
	player_t *player = Owner->player;
	// Different ready states mean different hands on screen, so the change goes through
	// nextWeapon.
	if (GetReadyState() != SisterWeapon->GetReadyState())
	{
		// A change the player has already asked for is left to stand.
		if (player->nextWeapon == nullptr || player->nextWeapon == WP_NOCHANGE)
		{
			player->nextWeapon = SisterWeapon;
		}
	}
	else
	{
		// The same hands in both forms: swap without lowering and raising.
		player->heldWeapon = SisterWeapon;
	}
}

//==========================================================================
//
// The weapon's states by label, for the weapon sprite layers
//
//==========================================================================

FState *AWeapon::GetUpState()
{
	return FindState(NAME_Select);
}

FState *AWeapon::GetDownState()
{
	return FindState(NAME_Deselect);
}

FState *AWeapon::GetReadyState()
{
	return FindState(NAME_Ready);
}

FState *AWeapon::GetAtkState(bool hold)
{
	// A weapon without a Hold state repeats its Fire state while the button is held.
	FState *state = hold ? FindState(NAME_Hold) : nullptr;
	return state != nullptr ? state : FindState(NAME_Fire);
}

FState *AWeapon::GetAltAtkState(bool hold)
{
	FState *state = hold ? FindState(NAME_AltHold) : nullptr;
	return state != nullptr ? state : FindState(NAME_AltFire);
}

FState *AWeapon::GetStateForButtonName(FName button)
{
	return FindState(button);
}

//==========================================================================
//
// The weapon giver
//
//==========================================================================

void AWeaponGiver::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	if (SaveVersion >= 4246)
	{
		arc << DropAmmoFactor;
	}
}

bool AWeaponGiver::TryPickup(AActor *&toucher)
{
	// Just the first entry of the drop list is looked at, and of that just the name.
	FDropItem *di = GetDropItems();
	if (di == nullptr)
	{
		return false;
	}
	// A giver is a weapon too, but one that names a giver (itself, say) would hand itself out
	// without end: only a real weapon is given.
	const PClass *ti = PClass::FindClass(di->Name);
	if (ti == nullptr || ti->ActorInfo == nullptr || !ti->IsDescendantOf(RUNTIME_CLASS(AWeapon))
		|| ti->IsDescendantOf(RUNTIME_CLASS(AWeaponGiver)))
	{
		return false;
	}
	// The weapon is made once and kept in master. If the toucher refuses it, the next touch offers
	// the same one again instead of spawning another.
	if (master == nullptr)
	{
		AWeapon *weap = static_cast<AWeapon *>(Spawn(ti, 0, 0, 0, NO_REPLACE));
		if (weap == nullptr)
		{
			return false;
		}
		master = weap;
		weap->ItemFlags &= ~IF_ALWAYSPICKUP;
		// The made weapon takes over the giver's dropped state, which ShouldStay reads to decide
		// whether it remains after pickup.
		weap->flags = (weap->flags & ~MF_DROPPED) | (flags & MF_DROPPED);
		// A negative gift on the giver keeps the weapon's own amount; 0 is a real setting and
		// makes it give none.
		if (AmmoGive1 >= 0)
		{
			weap->AmmoGive1 = AmmoGive1;
		}
		if (AmmoGive2 >= 0)
		{
			weap->AmmoGive2 = AmmoGive2;
		}
		// A fixed point factor applied after the overrides above: half of FRACUNIT turns a gift of
		// 20 into 10. Zero or less changes nothing.
		if (DropAmmoFactor > 0)
		{
			weap->AmmoGive1 = FixedMul(weap->AmmoGive1, DropAmmoFactor);
			weap->AmmoGive2 = FixedMul(weap->AmmoGive2, DropAmmoFactor);
		}
		weap->BecomeItem();
	}
	AWeapon *weap = static_cast<AWeapon *>(static_cast<AActor *>(master));
	bool res = weap->CallTryPickup(toucher);
	if (res)
	{
		GoAwayAndDie();
		// The weapon now belongs to the toucher. Without this, a giver touched again would offer
		// that same weapon and not a new one.
		master = nullptr;
	}
	return res;
}

//==========================================================================
//
// Actions that change the ready weapon's fields
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_ZoomFactor)
{
	float zoom = float(EvalExpressionF(ParameterIndex, self));
	int flags = EvalExpressionI(ParameterIndex + 1, self);

	if (self->player != nullptr && self->player->heldWeapon != nullptr)
	{
		// The factor becomes a multiplier of the view angle: 2 gives 0.5, so a desired 90 degrees
		// becomes 45. The lower limit also keeps a factor of 0 from dividing by zero.
		zoom = 1 / clamp(zoom, 0.1f, 50.f);
		if (flags & 1)
		{
			self->player->fov = self->player->desiredFov * zoom;
		}
		// The sign is a mark stored along with the size. It is set after the view angle has been
		// worked out, which needs the positive value.
		if (flags & 2)
		{
			zoom = -zoom;
		}
		self->player->heldWeapon->ZoomScale = zoom;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SetCrosshair)
{
	int xhair = EvalExpressionI(ParameterIndex, self);

	// Acts on the weapon in hand; one that is still pending in nextWeapon keeps its crosshair.
	if (self->player != nullptr && self->player->heldWeapon != nullptr)
	{
		self->player->heldWeapon->Crosshair = xhair;
	}
}
