// Morphing of players and monsters, the morph projectile, the morphed monster class and the
// morph power-up. Pointer substitution makes every stored reference (targets, cameras, scripts)
// follow the swap between the real body and its morphed form.

#include "a_morph.h"
#include "d_player.h"
#include "gamedef.h"
#include "farchive.h"
#include "g_level.h"
#include "gi.h"
#include "m_random.h"
#include "p_enemy.h"
#include "p_map.h"
#include "tables.h"
#include "thingdef.h"
#include "basictypes.h"
#include "tflags.h"

// Swaps an actor for a temporary body and back again. The Morph functions spawn the form, turn
// references towards it and leave the real body hidden and non-solid, linked through the form's
// tracer for players and UnmorphedMe for monsters. The Undo functions test for room, carry state
// back and destroy the form, or refuse and leave the morph in place. A player's timer, style and
// exit flash live in player_t, a monster's in the form itself. Projectile and power-up start
// morphs; the monster's Tick, P_MorphedDeath and the ending power undo them.
IMPLEMENT_CLASS(AMorphProjectile)
IMPLEMENT_CLASS(APowerMorph)
IMPLEMENT_POINTY_CLASS(AMorphedMonster)
	DECLARE_POINTER(UnmorphedMe)
END_POINTERS

static FRandom pr_morphmonst("MorphMonster");

// The flash of a morph: the given class, else the teleport fog.
static const PClass *FlashClass(const PClass *flash)
{
	return flash != nullptr ? flash : PClass::FindClass("TeleportFog");
}

static AActor *SpawnFlash(const PClass *flash, fixed_t x, fixed_t y, fixed_t z)
{
	// The result is null when neither the given class nor the fog can be spawned, so callers test
	// it before they set the flash's target.
	flash = FlashClass(flash);
	if (flash == nullptr || flash->ActorInfo == nullptr)
	{
		return nullptr;
	}
	return Spawn(flash, x, y, z + gameinfo.TelefogHeight, ALLOW_REPLACE);
}

// The body's bits that the two forms share.
static const DWORD SharedFlags = MF_SHADOW | MF_NOGRAVITY;

// Puts the stored body where its morphed form stands. It was not there on the last tic, so it is
// drawn there at once rather than sliding over from where it was stored.
static void PlaceStoredBody(AActor *stored, const AActor *form)
{
	stored->SetOrigin(form->x, form->y, form->z);
	stored->TicStartX = stored->x;
	stored->TicStartY = stored->y;
	stored->TicStartZ = stored->z;
}

void EndAllPowerupEffects(AInventory *item)
{
	// The link is read after EndEffect returns, so the item must still be alive and in the chain
	// by then. P_UndoPlayerMorph therefore stops its morph powers from undoing again before it
	// calls this.
	for (; item != nullptr; item = item->Inventory)
	{
		if (item->IsKindOf(RUNTIME_CLASS(APowerup)))
		{
			static_cast<APowerup *>(item)->EndEffect();
		}
	}
}

void InitAllPowerupEffects(AInventory *item)
{
	for (; item != nullptr; item = item->Inventory)
	{
		if (item->IsKindOf(RUNTIME_CLASS(APowerup)))
		{
			static_cast<APowerup *>(item)->InitEffect();
		}
	}
}

//==========================================================================
//
// Players
//
//==========================================================================

bool P_MorphPlayer(player_t *activator, player_t *p, const PClass *spawntype, int duration, int style,
	const PClass *enter_flash, const PClass *exit_flash)
{
	if (p == nullptr || p->mo == nullptr)
	{
		return false;
	}
	APlayerPawn *actor = p->mo;
	if (actor->flags3 & MF3_DONTMORPH)
	{
		return false;
	}
	// An invulnerable player can be morphed only by himself and only with MORPH_WHENINVULNERABLE.
	// The morph projectile passes a null activator, so it fails here.
	if ((actor->flags2 & MF2_INVULNERABLE) && (p != activator || !(style & MORPH_WHENINVULNERABLE)))
	{
		return false;
	}
	// A non-zero morphTimer marks the player as morphed, and this branch returns false even when
	// it powers up the form. With a duration of 0 the timer must have fallen below 1400 - 35 =
	// 1365.
	if (p->morphTimer != 0)
	{
		// Morphing again into the same form may power it up, once it has lasted a second.
		if (actor->GetClass() == spawntype && (actor->PlayerFlags & PPF_CANSUPERMORPH)
			&& p->morphTimer < (duration != 0 ? duration : 1400) - TICRATE
			&& actor->FindInventory(RUNTIME_CLASS(APowerWeaponLevel2), true) == nullptr)
		{
			actor->GiveInventoryType(RUNTIME_CLASS(APowerWeaponLevel2));
		}
		return false;
	}
	if (p->health <= 0 || spawntype == nullptr || spawntype->ActorInfo == nullptr
		|| !spawntype->IsDescendantOf(RUNTIME_CLASS(APlayerPawn)) || spawntype == actor->GetClass())
	{
		return false;
	}

	APlayerPawn *morphed = static_cast<APlayerPawn *>(Spawn(spawntype, actor->x, actor->y, actor->z, NO_REPLACE));
	// Effects end while the items still belong to the old body and start again on the form after
	// ObtainInventory. A morph power that called from InitEffect has not set Player yet, so its
	// EndEffect undoes nothing.
	EndAllPowerupEffects(actor->Inventory);
	// This must come before tracer is set below; afterwards it would turn the form's link to the
	// real body into a link to itself.
	DObject::StaticPointerSubstitution(actor, morphed);
	if ((style & MORPH_NEWTIDBEHAVIOUR) && actor->tid != 0)
	{
		morphed->tid = actor->tid;
		morphed->AddToHash();
		actor->RemoveFromHash();
		actor->tid = 0;
	}
	morphed->angle = actor->angle;
	morphed->target = actor->target;
	morphed->tracer = actor;
	morphed->Score = actor->Score;
	p->premorphWeapon = p->heldWeapon;
	// The body's flags are kept in special2 for the undo, with the MF_JUSTHIT bit borrowed to
	// record whether the body was already invisible. They must be taken before the lines below
	// make it non-solid, unshootable and invisible, or the undo would bring back that state.
	DWORD saved = (DWORD(actor->flags) & ~MF_JUSTHIT) | ((actor->renderflags & RF_INVISIBLE) ? DWORD(MF_JUSTHIT) : 0);
	morphed->special2 = int(saved);
	morphed->player = p;
	morphed->flags |= actor->flags & ActorFlags::FromInt(SharedFlags);
	morphed->flags2 |= actor->flags2 & ActorFlags2::FromInt(MF2_FLYING);
	morphed->flags3 |= actor->flags3 & ActorFlags3::FromInt(MF3_GHOST);

	AActor *eflash = SpawnFlash(enter_flash, actor->x, actor->y, actor->z);
	actor->player = nullptr;
	actor->flags &= ~(MF_SOLID | MF_SHOOTABLE);
	actor->flags |= MF_HIDDENBYMORPH;
	actor->renderflags |= RF_INVISIBLE;

	// 0 stands for 1400 tics, 40 seconds. APowerMorph passes -1, which is stored as it is: being
	// non-zero, it still marks the player as morphed.
	p->morphTimer = duration != 0 ? duration : 1400;
	p->morphedClass = spawntype;
	p->morphStyle = style;
	p->morphExitFlash = FlashClass(exit_flash);
	p->health = morphed->health;
	p->mo = morphed;
	p->bobVelX = p->bobVelY = 0;
	// A taller form lifts the eyes over the next tics rather than in one jump.
	if (morphed->ViewHeight > p->viewHeight && p->viewHeightDelta == 0)
	{
		p->viewHeightDelta = p->GetDeltaViewHeight();
	}

	morphed->ObtainInventory(actor);
	// Armour is lost in the new form; slot armour keeps only the new class's base value.
	for (AInventory *item = morphed->Inventory; item != nullptr; )
	{
		// The next item is fetched first because DepleteOrDestroy can take this one out of the
		// chain.
		AInventory *next = item->Inventory;
		if (item->IsKindOf(RUNTIME_CLASS(ASorvuArmor)))
		{
			ASorvuArmor *slots = static_cast<ASorvuArmor *>(item);
			slots->Slots[0] = slots->Slots[1] = slots->Slots[2] = slots->Slots[3] = 0;
			slots->Slots[4] = spawntype->Meta.GetMetaFixed(APMETA_SorvuArmor0);
		}
		else if (item->IsKindOf(RUNTIME_CLASS(AArmor)))
		{
			item->DepleteOrDestroy();
		}
		item = next;
	}
	InitAllPowerupEffects(morphed->Inventory);
	morphed->ActivateMorphWeapon();
	if (p->camera == actor)
	{
		p->camera = morphed;
	}
	morphed->ScoreIcon = actor->ScoreIcon;
	if (eflash != nullptr)
	{
		eflash->target = morphed;
	}
	return true;
}

bool P_UndoPlayerMorph(player_t *activator, player_t *player, int unmorphflag, bool force)
{
	if (player == nullptr || player->mo == nullptr || player->mo->tracer == nullptr)
	{
		return false;
	}
	APlayerPawn *pmo = player->mo;
	AActor *tracer = pmo->tracer;
	if (!tracer->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		return false;
	}
	APlayerPawn *mo = static_cast<APlayerPawn *>(tracer);
	// On an invulnerable form the undo must come from the player himself, and either the style
	// allows it or unmorphflag names one of the three listed causes. Even force does not get past
	// this test.
	if ((pmo->flags2 & MF2_INVULNERABLE) && (player != activator
		|| (!(player->morphStyle & MORPH_WHENINVULNERABLE)
			&& !(unmorphflag & (MORPH_UNDOBYTOMEOFPOWER | MORPH_UNDOBYCHAOSDEVICE | MORPH_UNDOBYTIMEOUT)))))
	{
		return false;
	}

	PlaceStoredBody(mo, pmo);
	// Both bodies now stand on the same spot, so the form gives up MF_SOLID or it would block the
	// real body in the location test. A failed test swaps the two bits back.
	mo->flags |= MF_SOLID;
	pmo->flags &= ~MF_SOLID;
	if (!force && !P_TestMobjLocation(mo))
	{
		// No room for the real body: try again in two seconds.
		mo->flags &= ~MF_SOLID;
		pmo->flags |= MF_SOLID;
		player->morphTimer = 2 * TICRATE;
		return false;
	}

	pmo->player = nullptr;
	for (AInventory *item = pmo->Inventory; item != nullptr; )
	{
		AInventory *next = item->Inventory;
		// The flag keeps the power's EndEffect from calling this function again. With bEnding set,
		// that EndEffect is what called us, so the power must not be destroyed while its method is
		// still running.
		if (item->IsKindOf(RUNTIME_CLASS(APowerMorph)))
		{
			APowerMorph *power = static_cast<APowerMorph *>(item);
			power->SetNoCallUndoMorph();
			if (!power->bEnding)
			{
				power->Destroy();
			}
		}
		item = next;
	}
	EndAllPowerupEffects(pmo->Inventory);
	mo->ObtainInventory(pmo);
	DObject::StaticPointerSubstitution(pmo, mo);
	if ((player->morphStyle & MORPH_NEWTIDBEHAVIOUR) && pmo->tid != 0)
	{
		mo->tid = pmo->tid;
		mo->AddToHash();
	}
	mo->angle = pmo->angle;
	mo->player = player;
	mo->reactiontime = 18;
	DWORD saved = DWORD(pmo->special2);
	// The saved flags predate the morph, so this brings back MF_SOLID and MF_SHOOTABLE as they
	// were and drops MF_HIDDENBYMORPH. The borrowed MF_JUSTHIT bit is masked out and read below:
	// when set, the body was invisible before and stays so.
	mo->flags = ActorFlags::FromInt(saved & ~MF_JUSTHIT);
	mo->velx = mo->vely = 0;
	player->bobVelX = player->bobVelY = 0;
	mo->velz = pmo->velz;
	if (!(saved & MF_JUSTHIT))
	{
		mo->renderflags &= ~RF_INVISIBLE;
	}
	// Here the form's bits replace the body's instead of being added, so a change made while
	// morphed counts both ways: flight gained in the form goes on, and flight lost there is gone.
	mo->flags = (mo->flags & ~ActorFlags::FromInt(SharedFlags)) | (pmo->flags & ActorFlags::FromInt(SharedFlags));
	mo->flags2 = (mo->flags2 & ~ActorFlags2::FromInt(MF2_FLYING)) | (pmo->flags2 & ActorFlags2::FromInt(MF2_FLYING));
	mo->flags3 = (mo->flags3 & ~ActorFlags3::FromInt(MF3_GHOST)) | (pmo->flags3 & ActorFlags3::FromInt(MF3_GHOST));
	mo->Score = pmo->Score;
	// Effects start after the flags are assigned, since those assignments would wipe out any flag
	// an effect sets.
	InitAllPowerupEffects(mo->Inventory);

	const PClass *exit_flash = player->morphExitFlash;
	// Style and exit flash are copied out because the fields are cleared next while the code
	// further down still needs them.
	bool correctweapon = !!(player->morphStyle & MORPH_LOSEACTUALWEAPON);
	bool undobydeathsaves = !!(player->morphStyle & MORPH_UNDOBYDEATHSAVES);
	player->morphTimer = 0;
	player->morphedClass = nullptr;
	player->morphStyle = 0;
	player->morphExitFlash = nullptr;
	player->viewHeight = mo->ViewHeight;
	AInventory *level2 = mo->FindInventory(RUNTIME_CLASS(APowerWeaponLevel2), true);
	if (level2 != nullptr)
	{
		level2->Destroy();
	}
	// A living player returns with full health, as does a dead one whose style has
	// MORPH_UNDOBYDEATHSAVES. Otherwise the body takes over the dead value: a player at -12 stays
	// at -12.
	if (player->health > 0 || undobydeathsaves)
	{
		player->health = mo->health = mo->SpawnHealth();
	}
	else
	{
		mo->health = player->health;
	}
	player->mo = mo;
	if (player->camera == pmo)
	{
		player->camera = mo;
	}
	if (exit_flash != nullptr)
	{
		// The sine tables hold 16.16 fixed point, so 20 times an entry is a distance of 20 map
		// units. The flash appears that far in front of the player: facing north, x hardly changes
		// and y grows by about 20.
		angle_t angle = mo->angle >> ANGLETOFINESHIFT;
		AActor *eflash = SpawnFlash(exit_flash, pmo->x + 20 * finecosine[angle], pmo->y + 20 * finesine[angle], pmo->z);
		if (eflash != nullptr)
		{
			eflash->target = mo;
		}
	}
	mo->SetupWeaponSlots();
	// The weapon in hand is noted before PostMorphWeapon can change heldWeapon; the test further
	// down then spares it if it is still the one held.
	AWeapon *beastweap = player->heldWeapon;
	if (player->premorphWeapon != nullptr)
	{
		player->premorphWeapon->PostMorphWeapon();
	}
	else
	{
		player->heldWeapon = player->nextWeapon = nullptr;
	}
	if (correctweapon)
	{
		// The morph weapon itself goes, even when another weapon was in hand.
		const PClass *morphweap = pmo->MorphWeapon != NAME_None ? PClass::FindClass(pmo->MorphWeapon) : nullptr;
		// Without a valid MorphWeapon class, or when the weapon found is not marked IsMorphWeapon,
		// beastweap becomes null and no weapon is destroyed, so an ordinary weapon in hand
		// survives.
		if (morphweap != nullptr && morphweap->IsDescendantOf(RUNTIME_CLASS(AWeapon)))
		{
			AWeapon *weapon = static_cast<AWeapon *>(mo->FindInventory(morphweap));
			if (weapon != nullptr && weapon->IsMorphWeapon)
			{
				beastweap = weapon;
			}
			else
			{
				beastweap = nullptr;
			}
		}
		else
		{
			beastweap = nullptr;
		}
	}
	if (beastweap != nullptr && beastweap != player->heldWeapon)
	{
		// Destroy takes the sister with it.
		beastweap->Destroy();
	}
	pmo->tracer = nullptr;
	pmo->Destroy();
	// The slot armour came back with the inventory and still carries the form's base value, so the
	// real class's value is put in its place.
	ASorvuArmor *slots = static_cast<ASorvuArmor *>(mo->FindInventory(RUNTIME_CLASS(ASorvuArmor)));
	if (slots != nullptr)
	{
		slots->Slots[4] = mo->GetClass()->Meta.GetMetaFixed(APMETA_SorvuArmor0);
	}
	return true;
}

//==========================================================================
//
// Monsters
//
//==========================================================================

bool P_MorphMonster(AActor *actor, const PClass *spawntype, int duration, int style,
	const PClass *enter_flash, const PClass *exit_flash)
{
	// The descent test is also what makes the cast of the spawned actor below valid.
	if (actor == nullptr || actor->player != nullptr || spawntype == nullptr || spawntype->ActorInfo == nullptr
		|| (actor->flags3 & MF3_DONTMORPH) || !(actor->flags3 & MF3_ISMONSTER)
		|| !spawntype->IsDescendantOf(RUNTIME_CLASS(AMorphedMonster)))
	{
		return false;
	}
	AMorphedMonster *morphed = static_cast<AMorphedMonster *>(Spawn(spawntype, actor->x, actor->y, actor->z, NO_REPLACE));
	DObject::StaticPointerSubstitution(actor, morphed);
	morphed->tid = actor->tid;
	morphed->angle = actor->angle;
	morphed->alpha = actor->alpha;
	morphed->RenderStyle = actor->RenderStyle;
	morphed->Score = actor->Score;
	// As with a player's tracer, the link is set after the pointer substitution, which would
	// otherwise redirect it to the form itself.
	morphed->UnmorphedMe = actor;
	// The random 0 to 255 tics keep monsters morphed together from all turning back at once. At
	// level.time 1000 with duration 0 and a roll of 100, the time is 1000 + 1400 + 100 = 2500.
	morphed->UnmorphTime = level.time + (duration != 0 ? duration : 1400) + pr_morphmonst();
	morphed->MorphStyle = style;
	morphed->MorphExitFlash = FlashClass(exit_flash);
	morphed->FlagsSave = (actor->flags & ~ActorFlags::FromInt(MF_JUSTHIT))
		| ((actor->renderflags & RF_INVISIBLE) ? ActorFlags::FromInt(MF_JUSTHIT) : ActorFlags::FromInt(0));
	morphed->special = actor->special;
	memcpy(morphed->args, actor->args, sizeof(actor->args));
	morphed->CopyFriendliness(actor, true);
	morphed->flags |= actor->flags & ActorFlags::FromInt(MF_SHADOW);
	morphed->flags3 |= actor->flags3 & ActorFlags3::FromInt(MF3_GHOST);
	morphed->AddToHash();
	actor->RemoveFromHash();
	// Special and tid move to the form and are cleared here, so that just one of the two bodies
	// carries them. The undo hands them back, including any change made meanwhile.
	actor->special = 0;
	actor->tid = 0;
	actor->flags &= ~(MF_SOLID | MF_SHOOTABLE);
	actor->flags |= MF_HIDDENBYMORPH;
	actor->renderflags |= RF_INVISIBLE;
	AActor *eflash = SpawnFlash(enter_flash, actor->x, actor->y, actor->z);
	if (eflash != nullptr)
	{
		eflash->target = morphed;
	}
	return true;
}

bool P_UndoMonsterMorph(AMorphedMonster *beast, bool force)
{
	// An UnmorphTime of 0 means the morph has no end. MF3_STAYMORPHED on either body blocks the
	// undo too, and force overrides none of these.
	if (beast->UnmorphTime == 0 || beast->UnmorphedMe == nullptr || (beast->flags3 & MF3_STAYMORPHED)
		|| (beast->UnmorphedMe->flags3 & MF3_STAYMORPHED))
	{
		return false;
	}
	AActor *actor = beast->UnmorphedMe;
	PlaceStoredBody(actor, beast);
	actor->flags |= MF_SOLID;
	beast->flags &= ~MF_SOLID;
	ActorFlags6 beastflags6 = beast->flags6;
	// A touchy thing dies at contact, so the bit is off while the real body is tested on the same
	// spot. It is put back only on failure, since success destroys the form.
	beast->flags6 &= ~MF6_TOUCHY;
	if (!force && !P_TestMobjLocation(actor))
	{
		// No room: try again in five seconds.
		beast->flags |= MF_SOLID;
		beast->flags6 = beastflags6;
		actor->flags &= ~MF_SOLID;
		beast->UnmorphTime = level.time + 5 * TICRATE;
		return false;
	}
	actor->angle = beast->angle;
	actor->target = beast->target;
	actor->FriendPlayer = beast->FriendPlayer;
	// FlagsSave restores the state from before the morph, then friendliness and shadow are taken
	// from the form, so a monster that changed sides while morphed stays on its new side.
	actor->flags = beast->FlagsSave & ~ActorFlags::FromInt(MF_JUSTHIT);
	actor->flags = (actor->flags & ~ActorFlags::FromInt(MF_FRIENDLY | MF_SHADOW))
		| (beast->flags & ActorFlags::FromInt(MF_FRIENDLY | MF_SHADOW));
	const DWORD keep3 = MF3_GHOST | 0x80 | 0x80000000u;
	actor->flags3 = (actor->flags3 & ~ActorFlags3::FromInt(keep3)) | (beast->flags3 & ActorFlags3::FromInt(keep3));
	actor->flags4 = (actor->flags4 & ~ActorFlags4::FromInt(1)) | (beast->flags4 & ActorFlags4::FromInt(1));
	if (!(beast->FlagsSave & MF_JUSTHIT))
	{
		actor->renderflags &= ~RF_INVISIBLE;
	}
	actor->health = actor->SpawnHealth();
	actor->velx = beast->velx;
	actor->vely = beast->vely;
	actor->velz = beast->velz;
	actor->tid = beast->tid;
	actor->special = beast->special;
	actor->Score = beast->Score;
	memcpy(actor->args, beast->args, sizeof(actor->args));
	actor->AddToHash();
	// The link must be cut first: Destroy on the form also destroys the body UnmorphedMe points
	// to, which here is the monster just restored.
	beast->UnmorphedMe = nullptr;
	DObject::StaticPointerSubstitution(beast, actor);
	const PClass *exit_flash = beast->MorphExitFlash;
	// Position and flash class are read out before Destroy, because the form must not be used
	// after it.
	fixed_t bx = beast->x, by = beast->y, bz = beast->z;
	beast->Destroy();
	AActor *eflash = SpawnFlash(exit_flash, bx, by, bz);
	if (eflash != nullptr)
	{
		eflash->target = actor;
	}
	return true;
}

bool P_UpdateMorphedMonster(AMorphedMonster *beast)
{
	// Once the time is reached, the undo is tried; a false result, for lack of room or because
	// UnmorphTime is 0, lets the monster go on with its normal tic.
	if (beast->UnmorphTime > level.time)
	{
		return false;
	}
	return P_UndoMonsterMorph(beast);
}

bool P_MorphedDeath(AActor *actor, AActor **morphed, int *morphedstyle, int *morphedhealth)
{
	if (actor->player != nullptr && actor->player->morphTimer != 0 && (actor->player->morphStyle & MORPH_UNDOBYDEATH)
		&& actor->player->mo != nullptr && actor->player->mo->tracer != nullptr)
	{
		// Body, style and health are read before the undo, which clears the style and destroys the
		// form. The three outputs are written only when the result is true; the caller must then
		// go on with *morphed, as the actor it passed in is gone.
		AActor *realme = actor->player->mo->tracer;
		int realstyle = actor->player->morphStyle;
		int realhealth = actor->health;
		if (P_UndoPlayerMorph(actor->player, actor->player, 0, !!(realstyle & MORPH_UNDOBYDEATHFORCED)))
		{
			*morphed = realme;
			*morphedstyle = realstyle;
			*morphedhealth = realhealth;
			return true;
		}
		return false;
	}
	if (actor->IsKindOf(RUNTIME_CLASS(AMorphedMonster)) && static_cast<AMorphedMonster *>(actor)->UnmorphedMe != nullptr)
	{
		AMorphedMonster *fakeme = static_cast<AMorphedMonster *>(actor);
		AActor *realme = fakeme->UnmorphedMe;
		if (fakeme->UnmorphTime != 0 && (fakeme->MorphStyle & MORPH_UNDOBYDEATH))
		{
			int realstyle = fakeme->MorphStyle;
			int realhealth = fakeme->health;
			if (P_UndoMonsterMorph(fakeme, !!(fakeme->MorphStyle & MORPH_UNDOBYDEATHFORCED)))
			{
				*morphed = realme;
				*morphedstyle = realstyle;
				*morphedhealth = realhealth;
				return true;
			}
		}
		// This point is reached when the style does not undo on death or when the undo failed for
		// lack of room.
		if (realme->flags4 & MF4_BOSSDEATH)
		{
			// A boss killed in its morphed form still ends what its death ends.
			realme->health = 0;
			A_BossDeath(realme);
		}
		// From now on P_UndoMonsterMorph refuses, so Tick cannot turn the dead form back when its
		// time comes.
		fakeme->flags3 |= MF3_STAYMORPHED;
		return false;
	}
	return false;
}

//==========================================================================
//
// The morphed monster and the morph projectile
//
//==========================================================================

void AMorphedMonster::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	// The flags pass through a plain DWORD in both directions: saving writes the copy, loading
	// overwrites it, and the last line stores it back.
	DWORD flagssave = DWORD(FlagsSave);
	arc << UnmorphedMe << UnmorphTime << MorphStyle << MorphExitFlash << flagssave;
	FlagsSave = ActorFlags::FromInt(flagssave);
}

void AMorphedMonster::Destroy()
{
	// The link is cut before the stored body goes: a savegame may make the chain of stored bodies
	// come back round to this one, and that must end rather than recurse for ever.
	AActor *stored = UnmorphedMe;
	UnmorphedMe = nullptr;
	if (stored != nullptr)
	{
		stored->Destroy();
		// The stored chain led back here and this object is already destroyed, so Super::Destroy
		// must not run a second time.
		if (ObjectFlags & OF_EuthanizeMe)
		{
			return;
		}
	}
	Super::Destroy();
}

void AMorphedMonster::Die(AActor *source, AActor *inflictor, int dmgflags)
{
	Super::Die(source, inflictor, dmgflags);
	// An undo during Super::Die leaves UnmorphedMe null, so the restored body is not killed here.
	// A body still stored dies with the form and takes its health, so an overkill value carries
	// over.
	if (UnmorphedMe != nullptr && (UnmorphedMe->flags & MF_HIDDENBYMORPH))
	{
		UnmorphedMe->health = health;
		UnmorphedMe->Die(source, inflictor, dmgflags);
	}
}

void AMorphedMonster::Tick()
{
	// A successful undo has destroyed this object, so the base tic must not run on it.
	if (!P_UpdateMorphedMonster(this))
	{
		Super::Tick();
	}
}

void AMorphProjectile::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << PlayerClass << MonsterClass << Duration << MorphStyle << MorphFlash << UnMorphFlash;
}

int AMorphProjectile::DoSpecialDamage(AActor *target, int, FName)
{
	// A name without a class gives null: as a flash it falls back to the teleport fog, as a form
	// it makes the morph fail.
	const PClass *morph_flash = PClass::FindClass(MorphFlash);
	const PClass *unmorph_flash = PClass::FindClass(UnMorphFlash);
	if (target->player != nullptr)
	{
		P_MorphPlayer(nullptr, target->player, PClass::FindClass(PlayerClass), Duration, MorphStyle, morph_flash,
			unmorph_flash);
	}
	else
	{
		P_MorphMonster(target, PClass::FindClass(MonsterClass), Duration, MorphStyle, morph_flash, unmorph_flash);
	}
	// -1 tells the damage code to do no ordinary harm, whether or not the morph worked.
	return -1;
}

//==========================================================================
//
// The morph power-up
//
//==========================================================================

void APowerMorph::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << PlayerClass << MorphStyle << MorphFlash << UnMorphFlash << Player;
}

void APowerMorph::InitEffect()
{
	Super::InitEffect();
	if (Owner == nullptr || Owner->player == nullptr || PlayerClass == NAME_None)
	{
		return;
	}
	player_t *realplayer = Owner->player;
	if (P_MorphPlayer(realplayer, realplayer, PClass::FindClass(PlayerClass), -1, MorphStyle,
		PClass::FindClass(MorphFlash), PClass::FindClass(UnMorphFlash)))
	{
		// P_MorphPlayer has replaced realplayer->mo, so Owner must move on to the form.
		// IF_OWNERCHANGED reports this to the code that called InitEffect, and IF_EFFECTFAILED
		// reports a refused morph.
		Owner = realplayer->mo;
		ItemFlags |= IF_OWNERCHANGED;
		Player = realplayer;
	}
	else
	{
		ItemFlags |= IF_EFFECTFAILED;
	}
}

void APowerMorph::EndEffect()
{
	Super::EndEffect();
	if (Owner == nullptr || Player == nullptr)
	{
		Player = nullptr;
		return;
	}
	// A local copy is needed: a successful undo calls EndEffect on this power again through
	// EndAllPowerupEffects, and that inner call clears Player.
	player_t *player = Player;
	if (player->health > 0 && !bNoCallUndoMorph)
	{
		int savedMorphTics = player->morphTimer;
		bEnding = true;
		P_UndoPlayerMorph(player, player, 0, !!(player->morphStyle & MORPH_UNDOALWAYS));
		bEnding = false;
		if (player->morphTimer != 0)
		{
			// The undo failed (no room): the power goes on as long as the morph does.
			EffectTics = player->morphTimer;
			// Without room the undo sets morphTimer to 70. Those 70 tics become the power's
			// remaining time, so the next try comes when they run out, and the timer returns to
			// its earlier value, such as the -1 set by InitEffect.
			player->morphTimer = savedMorphTics;
			bNoCallUndoMorph = false;
			return;
		}
	}
	Player = nullptr;
}
