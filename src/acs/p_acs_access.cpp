// What the script operations need of console variables and inventory: turning a variable's value
// into a script value and back, and giving and using items the way a pickup would.
#include "p_acs.h"
#include "m_clampint.h"

#include "a_pickups.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "xs_Float.h"
#include "dobject.h"
#include "dobjtype.h"

int32_t DoGetCVar(FBaseCVar *cvar, bool is_string)
{
	if (is_string)
	{
		UCVarValue val = cvar->GetGenericRep(CVT_String);
		return GlobalACSStrings.AddString(val.String);
	}
	if (cvar->GetRealType() == CVT_Float)
	{
		// Game rules come from setting controllers and add-on settings from their players: a
		// value past the fixed-point range saturates instead of wrapping.
		UCVarValue val = cvar->GetGenericRep(CVT_Float);
		return ClampToFixedRounded(val.Float);
	}
	return cvar->GetGenericRep(CVT_Int).Int;
}

void DoSetCVar(FBaseCVar *cvar, int32_t value, bool is_string, bool force)
{
	// A game rule changes on the node that arbitrates the game, which then tells the others.
	if ((cvar->GetFlags() & CVF_SERVERINFO) && consoleplayer != Net_Arbitrator)
	{
		return;
	}
	UCVarValue val;
	ECVarType type;
	if (is_string)
	{
		const char *text = FBehavior::StaticLookupString(uint32_t(value));
		val.String = text != nullptr ? text : "";
		type = CVT_String;
	}
	else if (cvar->GetRealType() == CVT_Float)
	{
		val.Float = float(value / 65536.0);
		type = CVT_Float;
	}
	else
	{
		val.Int = value;
		type = CVT_Int;
	}
	if (force)
	{
		cvar->ForceSet(val, type, true);
	}
	else
	{
		cvar->SetGenericRep(val, type);
	}
}

void DoGiveInv(AActor *actor, const PClass *info, int32_t amount)
{
	player_t *player = actor->player;
	AWeapon *savedPending = player != nullptr ? player->nextWeapon : nullptr;
	bool hadWeapon = player == nullptr || player->heldWeapon != nullptr;

	AInventory *item = static_cast<AInventory *>(Spawn(info, 0, 0, 0, NO_REPLACE));
	if (item == nullptr)
	{
		return;
	}
	item->ClearCounters();
	if (info->IsDescendantOf(RUNTIME_CLASS(ABasicArmorPickup)))
	{
		static_cast<ABasicArmorPickup *>(item)->SaveAmount *= amount;
	}
	else if (info->IsDescendantOf(RUNTIME_CLASS(ABasicArmorBonus)))
	{
		static_cast<ABasicArmorBonus *>(item)->SaveAmount *= amount;
	}
	else
	{
		item->Amount = amount;
	}
	if (!item->CallTryPickup(actor))
	{
		item->Destroy();
	}
	// A weapon handed over by a script does not make the player switch to it.
	if (player != nullptr && savedPending != nullptr && hadWeapon)
	{
		player->nextWeapon = savedPending;
	}
}

bool DoUseInv(AActor *actor, const PClass *info)
{
	AInventory *item = actor->FindInventory(info);
	if (item == nullptr)
	{
		return false;
	}
	player_t *player = actor->player;
	if (player == nullptr)
	{
		return actor->UseInventory(item);
	}
	// A frozen player may still use an item through a script.
	int cheats = player->cheatFlags;
	player->cheatFlags &= ~CF_TOTALLYFROZEN;
	bool used = actor->UseInventory(item);
	player->cheatFlags |= cheats & CF_TOTALLYFROZEN;
	return used;
}
