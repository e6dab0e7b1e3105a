// The SBARINFO commands that choose which commands are drawn: each tests one fact every tic and
// makes its first body (the test holds) or its else body the active list. And "alpha", a sub-block
// that makes its commands more transparent.

#include <string.h>

#include "sbarinfo_commands.h"

#include "a_pickups.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_player.h"
#include "m_clampint.h"
#include "g_game.h"
#include "g_level.h"
#include "sc_man.h"
#include "v_video.h"
#include "dobject.h"
#include "dobjtype.h"
#include "sbarinfo.h"
#include "tarray.h"

// Evaluates the script's conditions against the player, the held weapon, the inventory, the game
// mode and the screen. Each Parse reads its own arguments first and then hands the scanner to
// SBarInfoCommandFlowControl::Parse for the bodies. Each condition's Tick calls the base Tick and
// then reports its result through SetTruth, which has to be repeated every tic because the facts
// change during play. A few of them return before SetTruth when there is nothing to test, so the
// previous choice stays. CommandAlpha tests nothing and works in Draw instead.
EXTERN_CVAR(Bool, teamplay);

// ---------------------------------------------------------------------------------------------
// gamemode

bool CommandGameMode::warnUnknown = true;

// Reads one or more names separated by commas. Naming a mode twice changes nothing, since its bit
// is already set.
void CommandGameMode::Parse(FScanner &sc, bool fullScreenOffsets)
{
	// The order is fixed by Tick: a name's index is its bit number, so "deathmatch" at index 2
	// becomes 1 << 2 = 4. The null ends the list for MatchString.
	static const char *const modeNames[] = { "singleplayer", "cooperative", "deathmatch", "teamgame", nullptr };
	do
	{
		sc.MustGetToken(TK_Identifier);
		int mode = sc.MatchString(modeNames);
		if (mode != -1)
			modes |= 1 << mode;
		else if (warnUnknown)
		{
			// warnUnknown is shared by all gamemode commands, so one message is printed however
			// many unknown names follow.
			SBarInfo_Warning(sc, "Ignoring unknown gamemode %s (future cases will be silently ignored).", sc.TokenText);
			warnUnknown = false;
		}
	} while (sc.CheckToken(','));
	SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
}

void CommandGameMode::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	SBarInfoCommandFlowControl::Tick(block, statusBar, hudChanged);
	// Cooperative means multiplayer without deathmatch. The team test stands apart from the
	// others, so a team deathmatch satisfies both "deathmatch" and "teamgame".
	SetTruth((!multiplayer && (modes & 1)) || (deathmatch && (modes & 4)) || (multiplayer && !deathmatch && (modes & 2)) ||
		(teamplay && (modes & 8)), block, statusBar);
}

// ---------------------------------------------------------------------------------------------
// usesammo, usessecondaryammo, inventorybarnotvisible

void CommandUsesAmmo::Parse(FScanner &sc, bool fullScreenOffsets)
{
	negate = SBarInfo_ParseNot(sc);
	SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
}

void CommandUsesAmmo::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	SBarInfoCommandFlowControl::Tick(block, statusBar, hudChanged);
	// Without a player or weapon the test counts as "uses no ammo", so the "not" form holds.
	AWeapon *weapon = statusBar->CPlayer != nullptr ? statusBar->CPlayer->heldWeapon : nullptr;
	bool uses = weapon != nullptr && (weapon->AmmoType1 != nullptr || weapon->AmmoType2 != nullptr);
	SetTruth(uses != negate, block, statusBar);
}

void CommandUsesSecondaryAmmo::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	// Calls the flow control Tick directly. Going through CommandUsesAmmo::Tick would first set
	// the truth from the wider test and then set it again here.
	SBarInfoCommandFlowControl::Tick(block, statusBar, hudChanged);
	AWeapon *weapon = statusBar->CPlayer != nullptr ? statusBar->CPlayer->heldWeapon : nullptr;
	// A weapon with the same type in both slots has no secondary ammo in this sense.
	bool uses = weapon != nullptr && weapon->AmmoType2 != nullptr && weapon->AmmoType1 != weapon->AmmoType2;
	SetTruth(uses != negate, block, statusBar);
}

void CommandInventoryBarNotVisible::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	SBarInfoCommandFlowControl::Tick(block, statusBar, hudChanged);
	int tics = statusBar->CPlayer != nullptr ? statusBar->CPlayer->inventoryTics : 0;
	// The bar counts as visible only while inventoryTics is above 0 and the level allows it. With
	// no player, tics is 0 and the test holds.
	SetTruth(tics <= 0 || (level.flags & LEVEL_NOINVENTORYBAR), block, statusBar);
}

// ---------------------------------------------------------------------------------------------
// aspectratio

int CommandAspectRatio::ratioMap[5] = { 0, 1, 2, 2, 4 };

// The ratio is a quoted string such as "16:9", and its index in the list is the number that Tick
// compares.
void CommandAspectRatio::Parse(FScanner &sc, bool fullScreenOffsets)
{
	static const char *const ratios[] = { "4:3", "16:9", "16:10", "17:10", "5:4", nullptr };
	sc.MustGetToken(TK_StringConst);
	ratio = sc.MatchString(ratios);
	if (ratio == -1)
		sc.ScriptError("Unkown aspect ratio: %s", sc.TokenText);
	// Gives this ratio its own entry. At first entry 3 holds 2, so a 17:10 screen uses the 16:10
	// blocks; once a 17:10 block is parsed, entry 3 becomes 3 and they no longer match. Tick reads
	// the map later, so the order of the blocks in the script doesn't matter.
	ratioMap[ratio] = ratio;
	SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
}

void CommandAspectRatio::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	SBarInfoCommandFlowControl::Tick(block, statusBar, hudChanged);
	int aspect = screen != nullptr ? CheckRatio(screen->GetWidth(), screen->GetHeight()) : 0;
	// Keeps the index inside the five entries of ratioMap; other results are treated as 4:3.
	if (aspect < 0 || aspect > 4) aspect = 0;
	SetTruth(ratioMap[aspect] == ratio, block, statusBar);
}

// ---------------------------------------------------------------------------------------------
// isselected, playerclass, playertype, hasweaponpiece

void CommandIsSelected::Parse(FScanner &sc, bool fullScreenOffsets)
{
	// A quoted weapon name is not an identifier and skips this block. An unquoted one is put back,
	// so that the loop below can read it.
	if (sc.CheckToken(TK_Identifier))
	{
		if (sc.Compare("not"))
			negate = true;
		else
			sc.UnGet();
	}
	for (int i = 0; i < 2; ++i)
	{
		weapon[i] = SBarInfo_ParseClass(sc, RUNTIME_CLASS(AWeapon), "'%s' is not a type of weapon.");
		if (i == 1 || !sc.CheckToken(','))
			break;
	}
	SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
}

void CommandIsSelected::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	SBarInfoCommandFlowControl::Tick(block, statusBar, hudChanged);
	AWeapon *held = statusBar->CPlayer != nullptr ? statusBar->CPlayer->heldWeapon : nullptr;
	// With no weapon in hand SetTruth is not called, and the body chosen last stays active.
	if (held == nullptr)
		return;
	// Compares exact classes: a weapon derived from a listed one doesn't match.
	const PClass *cls = held->GetClass();
	bool selected = cls == weapon[0] || (weapon[1] != nullptr && cls == weapon[1]);
	SetTruth(selected != negate, block, statusBar);
}

void CommandPlayerClass::Parse(FScanner &sc, bool fullScreenOffsets)
{
	do
	{
		sc.MustGetToken(TK_Identifier);
		for (unsigned i = 0; i < PlayerClasses.Size(); ++i)
		{
			// Matches the printable name, ignoring case. A name that fits no class is dropped
			// without a message; if none fits, the test can't hold.
			if (PlayerClasses[i].Type != nullptr &&
				strcasecmp(GetPrintableDisplayName(PlayerClasses[i].Type), sc.TokenText) == 0)
			{
				classes.Push(int(i));
				break;
			}
		}
	} while (sc.CheckToken(','));
	SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
}

void CommandPlayerClass::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	SBarInfoCommandFlowControl::Tick(block, statusBar, hudChanged);
	player_t *player = statusBar->CPlayer;
	if (player == nullptr || player->mo == nullptr)
		return;
	// Stays -1 when the pawn's exact class isn't in PlayerClasses. The stored indices start at 0,
	// so -1 matches none of them.
	int index = -1;
	for (unsigned i = 0; i < PlayerClasses.Size(); ++i)
	{
		if (PlayerClasses[i].Type == player->mo->GetClass())
		{
			index = int(i);
			break;
		}
	}
	bool found = false;
	for (int c : classes)
	{
		if (c == index)
			found = true;
	}
	SetTruth(found, block, statusBar);
}

void CommandPlayerType::Parse(FScanner &sc, bool fullScreenOffsets)
{
	do
	{
		if (!sc.CheckToken(TK_StringConst))
			sc.MustGetToken(TK_Identifier);
		// An unknown class is left out without a message, so types never contains null and the
		// descent test in Tick needs no check.
		const PClass *cls = PClass::FindClass(sc.TokenText);
		if (cls != nullptr)
			types.Push(cls);
	} while (sc.CheckToken(','));
	SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
}

void CommandPlayerType::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	SBarInfoCommandFlowControl::Tick(block, statusBar, hudChanged);
	player_t *player = statusBar->CPlayer;
	if (player == nullptr || player->mo == nullptr)
		return;
	bool found = false;
	for (const PClass *cls : types)
	{
		// Unlike playerclass, this accepts derived classes: naming a base class matches all pawns
		// built on it.
		if (player->mo->GetClass()->IsDescendantOf(cls))
			found = true;
	}
	SetTruth(found, block, statusBar);
}

void CommandHasWeaponPiece::Parse(FScanner &sc, bool fullScreenOffsets)
{
	weapon = SBarInfo_ParseClass(sc, RUNTIME_CLASS(AWeapon), "%s is not a kind of weapon.");
	sc.MustGetToken(',');
	sc.MustGetToken(TK_IntConst);
	// Piece 1 is bit 0, so a smaller number would give a negative shift in Tick.
	if (sc.IntValue < 1)
		sc.ScriptError("Weapon piece number can not be less than 1.");
	piece = sc.IntValue;
	SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
}

void CommandHasWeaponPiece::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	SBarInfoCommandFlowControl::Tick(block, statusBar, hudChanged);
	player_t *player = statusBar->CPlayer;
	bool has = false;
	if (player != nullptr && player->mo != nullptr)
	{
		for (AInventory *item = player->mo->Inventory; item != nullptr; item = item->Inventory)
		{
			// Pieces are recorded in a holder item in the inventory, so the search is for the
			// holder of this weapon. Piece 3 tests 1 << 2 = 4, which a mask of 5 (pieces 1 and 3)
			// contains. With no such holder the result stays false.
			if (item->IsKindOf(RUNTIME_CLASS(AWeaponHolder)))
			{
				AWeaponHolder *holder = static_cast<AWeaponHolder *>(item);
				if (holder->PieceWeapon == weapon)
				{
					// Pieces beyond the mask's 32 bits are never held.
					has = piece <= 32 && (unsigned(holder->PieceMask) & (1u << (piece - 1))) != 0;
					break;
				}
			}
		}
	}
	SetTruth(has, block, statusBar);
}

// ---------------------------------------------------------------------------------------------
// weaponammo, ininventory

void CommandWeaponAmmo::Parse(FScanner &sc, bool fullScreenOffsets)
{
	if (!sc.CheckToken(TK_StringConst))
		sc.MustGetToken(TK_Identifier);
	// The token type is checked too, so a class written in quotes as "not" is still read as a
	// name. A token that isn't the keyword goes back for SBarInfo_ParseClass.
	if (sc.Compare("not") && sc.TokenType == TK_Identifier)
		negate = true;
	else
		sc.UnGet();
	// Reads at most two types; the operator between them decides conditionAnd. With one type
	// ammo[1] stays null, which is how Tick tells the two forms apart.
	for (int i = 0; i < 2; ++i)
	{
		ammo[i] = SBarInfo_ParseClass(sc, RUNTIME_CLASS(AAmmo), "'%s' is not a type of ammo.");
		if (i == 1)
			break;
		if (sc.CheckToken(TK_OrOr))
			conditionAnd = false;
		else if (sc.CheckToken(TK_AndAnd))
			conditionAnd = true;
		else
			break;
	}
	SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
}

void CommandWeaponAmmo::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	SBarInfoCommandFlowControl::Tick(block, statusBar, hudChanged);
	AWeapon *weapon = statusBar->CPlayer != nullptr ? statusBar->CPlayer->heldWeapon : nullptr;
	if (weapon == nullptr)
	{
		// With no weapon the test fails even with "not", unlike usesammo.
		SetTruth(false, block, statusBar);
		return;
	}
	const PClass *a1 = weapon->AmmoType1, *a2 = weapon->AmmoType2;
	// A weapon without ammo satisfies "not" at once. The two-type comparison below counts an empty
	// slot as a match, so without this exit the negated result would be false.
	if (negate && a1 == nullptr && a2 == nullptr)
	{
		SetTruth(true, block, statusBar);
		return;
	}
	bool condition;
	if (ammo[1] != nullptr)
	{
		bool m1 = a1 == nullptr || a1 == ammo[0] || a1 == ammo[1];
		bool m2 = a2 == nullptr || a2 == ammo[0] || a2 == ammo[1];
		condition = conditionAnd ? (m1 && m2) : (m1 || m2);
	}
	else
	{
		condition = (a1 != nullptr && a1 == ammo[0]) || (a2 != nullptr && a2 == ammo[0]);
	}
	SetTruth(condition != negate, block, statusBar);
}

void CommandInInventory::Parse(FScanner &sc, bool fullScreenOffsets)
{
	if (!sc.CheckToken(TK_StringConst))
		sc.MustGetToken(TK_Identifier);
	if (sc.Compare("not") && sc.TokenType == TK_Identifier)
		negate = true;
	else
		sc.UnGet();
	for (int i = 0; i < 2; ++i)
	{
		item[i] = SBarInfo_ParseClass(sc, RUNTIME_CLASS(AInventory), "'%s' is not a type of inventory item.");
		// The amount is optional and belongs to the item just read: in "A, 5 && B" the first needs
		// at least 5, and the second only has to be present.
		if (sc.CheckToken(','))
		{
			sc.MustGetToken(TK_IntConst);
			amount[i] = sc.IntValue;
		}
		if (i == 1)
			break;
		if (sc.CheckToken(TK_OrOr))
			conditionAnd = false;
		else if (sc.CheckToken(TK_AndAnd))
			conditionAnd = true;
		else
			break;
	}
	SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
}

void CommandInInventory::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	SBarInfoCommandFlowControl::Tick(block, statusBar, hudChanged);
	player_t *player = statusBar->CPlayer;
	APlayerPawn *mo = player != nullptr ? player->mo : nullptr;
	bool held[2] = { false, false };
	for (int i = 0; i < 2; ++i)
	{
		AInventory *inv = mo != nullptr && item[i] != nullptr ? mo->FindInventory(item[i]) : nullptr;
		// A missing player or item gives false. An amount of 0 or less asks only for presence, so
		// an item held with an Amount of 0 passes.
		held[i] = inv != nullptr && (amount[i] <= 0 || inv->Amount >= amount[i]);
	}
	bool result;
	if (item[1] != nullptr)
		result = conditionAnd ? (held[0] && held[1]) : (held[0] || held[1]);
	else
		result = held[0];
	// The negation applies to the combined result, so "not A || B" holds only when neither is
	// held.
	SetTruth(result != negate, block, statusBar);
}

// ---------------------------------------------------------------------------------------------
// alpha, ifhealth

void CommandAlpha::Parse(FScanner &sc, bool fullScreenOffsetsArg)
{
	sc.MustGetToken(TK_FloatConst);
	alpha = ClampToFixed(sc.FloatValue);
	fullScreenOffsets = fullScreenOffsetsArg;
	// The body, and an else body that is never drawn.
	SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsetsArg);
}

void CommandAlpha::Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar)
{
	// Taken from the enclosing block at every draw, because the commands inside ask this block for
	// them. This replaces the value stored by Parse.
	forceScaled = block->ForceScaled();
	fullScreenOffsets = block->FullScreenOffsets();
	SBarInfoMainBlock::Draw(block, statusBar, block->XOffset(), block->YOffset(), block->Alpha());
}

void CommandIfHealth::Parse(FScanner &sc, bool fullScreenOffsets)
{
	negate = SBarInfo_ParseNot(sc);
	sc.MustGetToken(TK_IntConst);
	value = sc.IntValue;
	// The percent sign is optional: "50" means points and "50%" a share of the maximum.
	percentage = sc.CheckToken('%');
	SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
}

void CommandIfHealth::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	SBarInfoCommandFlowControl::Tick(block, statusBar, hudChanged);
	player_t *player = statusBar->CPlayer;
	APlayerPawn *mo = player != nullptr ? player->mo : nullptr;
	int health = mo != nullptr ? mo->health : 0;
	if (percentage && mo != nullptr)
	{
		int max = mo->GetMaxHealth();
		// Multiplied in 64 bits so that a large health can't overflow, and cut to a whole percent:
		// 50 of 200 is 25, while 199 of 200 is 99 and doesn't reach 100%. A maximum of 0 or less
		// would break the division and counts as 0%.
		health = max > 0 ? int(int64_t(health) * 100 / max) : 0;
	}
	// Without a pawn health is 0, so the plain test holds only for a value of 0 or less. "not 50"
	// holds below 50, and at exactly 50 it doesn't.
	SetTruth((health >= value) != negate, block, statusBar);
}
