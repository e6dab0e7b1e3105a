// Weapon sprites: the layers' state chains and countdown, raising and lowering, the ready
// permissions, firing, the flash, the bob, and the aiming and gun-shot routines that weapon
// actions share.

#include <stdlib.h>

#include "p_pspr.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamestat.h"
#include "farchive.h"
#include "g_game.h"
#include "g_level.h"
#include "a_pickups.h"
#include "info.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "p_hitscan.h"
#include "m_fixed.h"
#include "b_bot.h"
#include "p_enemy.h"
#include "s_sound.h"
#include "templates.h"
#include "thingdef.h"
#include "thingdef_exp.h"
#include "actor.h"
#include "d_protocol.h"
#include "dobject.h"
#include "dobjtype.h"
#include "printing.h"
#include "tables.h"

// 0 normal durations; 1 and 4 every state 1 tic; 2 weapon-layer states with an action 1 tic and
// without one 0, other layers 1; 3 non-zero durations become 1 tic.
CVAR(Int, sv_fastweapons, 0, CVF_SERVERINFO);
// Halves how fast the bob cycles, not how far it swings: P_BobWeapon multiplies BobSpeed by 64
// instead of 128.
CVAR(Bool, sv_weaponhalfbob, false, CVF_ARCHIVE);
CVAR(Bool, sv_weapondisablebob, false, CVF_ARCHIVE);

static FRandom pr_wpnreadysnd("WpnReadySnd");
static FRandom pr_gunshot("GunShot");

// The extra weapon buttons: the A_WeaponReady flag that enables each, the weaponState bit it
// sets, the command button and the weapon label it enters.
struct FButtonCheck
{
	int ReadyFlag;
	int StateFlag;
	uint32_t ButtonFlag;
	ENamedName StateName;
};
// Row order is priority: P_CheckWeaponButtons stops at the first row whose permission, button and
// weapon label all match, so zoom beats reload when both are held.
static const FButtonCheck ButtonChecks[] = {
	{ WRF_AllowZoom, WF_WEAPONZOOMOK, BT_ZOOM, NAME_Zoom },
	{ WRF_AllowReload, WF_WEAPONRELOADOK, BT_RELOAD, NAME_Reload },
	{ WRF_AllowUser1, WF_USER1OK, BT_USER1, NAME_User1 },
	{ WRF_AllowUser2, WF_USER2OK, BT_USER2, NAME_User2 },
	{ WRF_AllowUser3, WF_USER3OK, BT_USER3, NAME_User3 },
	{ WRF_AllowUser4, WF_USER4OK, BT_USER4, NAME_User4 },
};

// The order of the fields is the layout in the archive. tickPending is left out, since
// P_NewPspriteTick sets it again for players in the game.
FArchive &operator<<(FArchive &arc, pspdef_t &psp)
{
	arc << psp.state;
	arc << psp.tics << psp.offsetX << psp.offsetY << psp.sprite << psp.frame;
	return arc;
}

// Marks the layers as due for one countdown step and has to run before P_MovePsprites.
// P_SetPsprite clears the mark, so a 4-tic state entered between the two calls keeps all 4 tics
// instead of losing one at once.
void P_NewPspriteTick()
{
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (!playeringame[i])
		{
			continue;
		}
		for (pspdef_t &psp : players[i].psprites)
		{
			psp.tickPending = true;
		}
	}
}

// A state's duration on a layer under sv_fastweapons.
static int PspriteTics(FState *state, int position)
{
	switch (*sv_fastweapons)
	{
	case 0:
		return state->GetTics();
	case 2:
		// The condition covers both tests: only a weapon-layer state without an action gets 0,
		// which lets P_SetPsprite run through it to the next state in the same call.
		return position == PSPR_WEAPON && state->Action == nullptr ? 0 : 1;
	case 3:
		// A duration of -1, which would otherwise hold the state, counts as non-zero and becomes 1
		// as well.
		return state->GetTics() != 0 ? 1 : 0;
	default:
		return 1;
	}
}

// Enters a state and follows the chain through zero-tic states until one has a duration, the chain
// ends or the step limit is hit. Actions run from here may call this function again for the same
// layer. With nofunction, no actions run and the weaponState bits stay as they are.
void P_SetPsprite(player_t *player, int position, FState *state, bool nofunction)
{
	// The unsigned cast turns a negative position into a huge number, so one comparison rejects
	// both ends of the range.
	if (player == nullptr || unsigned(position) >= unsigned(NUMPSPRITES))
	{
		return;
	}
	pspdef_t *psp = &player->psprites[position];
	if (position == PSPR_WEAPON && !nofunction)
	{
		// Bits 4, 7 and 12 to 15 survive; the others must be granted again by the new state's
		// action. This happens once per call, not per state, so what one zero-tic state grants
		// still holds for the states that follow it in the chain.
		player->weaponState &= 0xF090;
	}
	psp->tickPending = false;

	for (int steps = 0;; ++steps)
	{
		if (state == nullptr)
		{
			// Only the state is cleared; sprite, tics and offsets keep their last values, so a
			// null state is what marks a layer as off.
			psp->state = nullptr;
			return;
		}
		if (steps == MAX_PSPRITE_STATE_CHAIN)
		{
			// A zero-tic loop: stop here for this tic and go on with the chain at the next.
			DPrintf("Weapon sprite layer %d ran %d zero-tic states in one step; stopped\n", position, steps);
			// psp->state is still the last state that ran. One tic makes the next countdown reach
			// zero, and P_MovePsprites then enters its successor, which has not run yet.
			psp->tics = 1;
			return;
		}
		// Stored before the action runs, because actions look at the layer's current state, as
		// DoReadyWeaponToFire does for the ready sound.
		psp->state = state;

		if (state->Sprite != 1)		// "----" keeps the shown sprite and frame
		{
			if (!state->GetSameFrame())
			{
				psp->frame = state->GetFrame();
			}
			if (state->Sprite != 2)	// "####" keeps the shown sprite
			{
				psp->sprite = state->Sprite;
			}
		}
		psp->tics = PspriteTics(state, position);
		// Misc1 and misc2 are offsets in whole pixels. Zero means "keep the present offset", so a
		// state cannot use them to move the layer to 0. The unsigned cast keeps the shift well
		// defined for negative values.
		if (state->GetMisc1() != 0)
		{
			psp->offsetX = fixed_t(unsigned(state->GetMisc1()) << FRACBITS);
		}
		if (state->GetMisc2() != 0)
		{
			psp->offsetY = fixed_t(unsigned(state->GetMisc2()) << FRACBITS);
		}

		if (!nofunction && player->mo != nullptr)
		{
			AActor *owner = player->heldWeapon != nullptr ? static_cast<AActor *>(player->heldWeapon) : player->mo;
			if (state->CallAction(player->mo, owner) && psp->state == nullptr)
			{
				return;		// the action turned its own layer off
			}
		}
		// Read from psp->state, not from the local variable: the action may have moved this layer
		// elsewhere through its own P_SetPsprite call. The tics tested next then belong to that
		// newer state, and the old chain is not resumed.
		state = psp->state->GetNextState();
		if (psp->tics != 0)
		{
			return;
		}
	}
}

void P_SetupPsprites(player_t *player, bool weaponUp)
{
	for (pspdef_t &psp : player->psprites)
	{
		psp.state = nullptr;
	}
	// With weaponUp the held weapon appears at once in its ready state, through the WP_NOCHANGE
	// path of P_BringUpWeapon. Otherwise it is queued as if newly chosen and goes through its up
	// state.
	player->nextWeapon = weaponUp ? WP_NOCHANGE : player->heldWeapon;
	P_BringUpWeapon(player);
}

// The body carries the weapon-level-2 power-up or one derived from it.
bool HasWeaponLevel2(AActor *body)
{
	return body != nullptr && body->FindInventory(RUNTIME_CLASS(APowerWeaponLevel2), true) != nullptr;
}

// Makes the queued weapon the held one and starts its up state. A null nextWeapon is a real
// request for empty hands; only WP_NOCHANGE means that nothing is queued.
void P_BringUpWeapon(player_t *player)
{
	if (player->nextWeapon == WP_NOCHANGE)
	{
		if (player->heldWeapon != nullptr)
		{
			player->psprites[PSPR_WEAPON].offsetY = WeaponTop;
			P_SetPsprite(player, PSPR_WEAPON, player->heldWeapon->GetReadyState());
		}
		return;
	}

	AWeapon *weapon = player->nextWeapon;
	// The sister replaces the weapon only when the sister is the powered-up one, so a request that
	// already names the powered version is not turned back into the plain one.
	if (weapon != nullptr && weapon->SisterWeapon != nullptr && (weapon->SisterWeapon->WeaponFlags & WIF_POWERED_UP)
		&& HasWeaponLevel2(player->mo))
	{
		weapon = weapon->SisterWeapon;
	}

	FState *newstate = nullptr;
	if (weapon != nullptr)
	{
		if (int(weapon->UpSound) != 0 && player->mo != nullptr)
		{
			S_Sound(player->mo, CHAN_WEAPON, weapon->UpSound, 1, ATTN_NORM);
		}
		newstate = weapon->GetUpState();
		player->refireCount = 0;
	}
	// Both fields must be settled before P_SetPsprite below. The up state's action can run inside
	// that call, and A_Raise would lower the weapon again if nextWeapon still held a request.
	player->nextWeapon = WP_NOCHANGE;
	player->heldWeapon = weapon;
	// With instant switching the layer starts at its final height, so the first A_Raise already
	// reaches the top and goes to the ready state.
	player->psprites[PSPR_WEAPON].offsetY = (player->cheatFlags & CF_INSTANTWEAPSWITCH) ? WeaponTop : WeaponBottom;
	P_SetPsprite(player, PSPR_FLASH, nullptr);
	P_SetPsprite(player, PSPR_WEAPON, newstate);
	if (player->mo != nullptr)
	{
		player->mo->weaponScratch = 0;
	}
}

void P_DropWeapon(player_t *player)
{
	if (player == nullptr)
	{
		return;
	}
	// Without this, P_CheckWeaponSwitch would keep discarding nextWeapon while the weapon goes
	// down, and A_Lower would find no new weapon to bring up.
	player->weaponState &= ~WF_DISABLESWITCH;
	if (player->heldWeapon != nullptr)
	{
		P_SetPsprite(player, PSPR_WEAPON, player->heldWeapon->GetDownState());
	}
}

// A human player cannot fire while watching the bots.
static bool MayFire(player_t *player)
{
	return player->bot != nullptr || !*bot_observer;
}

static void PlayAttacking(player_t *player)
{
	if (player->mo != nullptr)
	{
		player->mo->PlayAttacking();
	}
}

// Fires the held weapon in one mode: the body's attack pose, the attack state (state, or the
// weapon's own) and the noise that wakes monsters.
static void FireWeapon(player_t *player, FState *state, bool alt)
{
	if (!MayFire(player))
	{
		return;
	}
	AWeapon *weapon = player->heldWeapon;
	if (weapon == nullptr || (alt && weapon->FindState(NAME_AltFire) == nullptr)
		|| !weapon->CheckAmmo(alt ? AWeapon::AltFire : AWeapon::PrimaryFire, true))
	{
		return;
	}
	PlayAttacking(player);
	// Set before the attack state is entered, since A_ReFire, A_CheckReload and A_GunFlash read it
	// to tell which mode is firing, and the first state's action may run inside P_SetPsprite.
	weapon->AltFireActive = alt;
	if (state == nullptr)
	{
		// refireCount is zero for a fresh shot. A_ReFire raises it before calling here, so the
		// first repeat already asks for the repeated-fire state.
		state = alt ? weapon->GetAltAtkState(player->refireCount != 0) : weapon->GetAtkState(player->refireCount != 0);
	}
	P_SetPsprite(player, PSPR_WEAPON, state);
	if (!(weapon->WeaponFlags & WIF_NOALERT) && player->mo != nullptr)
	{
		P_NoiseAlert(player->mo, player->mo, false);
	}
}

void P_FireWeapon(player_t *player, FState *state)
{
	FireWeapon(player, state, false);
}

void P_FireWeaponAlt(player_t *player, FState *state)
{
	FireWeapon(player, state, true);
}

// Starts an attack from the ready state, primary first when both buttons are down. attackHeld
// makes a WIF_NOAUTOFIRE weapon wait for a release. P_MovePsprites calls this only while a ready
// bit is set, so a release in the middle of an attack is not noticed here.
void P_CheckWeaponFire(player_t *player)
{
	AWeapon *weapon = player->heldWeapon;
	if (weapon == nullptr)
	{
		return;
	}
	uint32_t buttons = player->cmd.ucmd.buttons;
	if ((player->weaponState & WF_WEAPONREADY) && (buttons & BT_ATTACK))
	{
		if (!player->attackHeld || !(weapon->WeaponFlags & WIF_NOAUTOFIRE))
		{
			player->attackHeld = true;
			P_FireWeapon(player);
		}
	}
	else if ((player->weaponState & WF_WEAPONREADYALT) && (buttons & BT_ALTATTACK))
	{
		if (!player->attackHeld || !(weapon->WeaponFlags & WIF_NOAUTOFIRE))
		{
			player->attackHeld = true;
			P_FireWeaponAlt(player);
		}
	}
	else
	{
		player->attackHeld = false;
	}
}

void P_CheckWeaponSwitch(player_t *player)
{
	if ((player->weaponState & WF_DISABLESWITCH) || player->morphTimer != 0)
	{
		// The request is dropped, not postponed: it does not come back when switching is allowed
		// again or the morph ends.
		player->nextWeapon = WP_NOCHANGE;
	}
	if ((player->nextWeapon != WP_NOCHANGE || player->health <= 0) && (player->weaponState & WF_WEAPONSWITCHOK))
	{
		P_DropWeapon(player);
	}
}

void P_CheckWeaponButtons(player_t *player)
{
	if (!MayFire(player))
	{
		return;
	}
	AWeapon *weapon = player->heldWeapon;
	if (weapon == nullptr)
	{
		return;
	}
	for (const FButtonCheck &check : ButtonChecks)
	{
		if ((player->weaponState & check.StateFlag) && (player->cmd.ucmd.buttons & check.ButtonFlag))
		{
			FState *state = weapon->GetStateForButtonName(check.StateName);
			// A weapon without this label does not use up the press; the search goes on with the
			// next row.
			if (state != nullptr)
			{
				P_SetPsprite(player, PSPR_WEAPON, state);
				return;
			}
		}
	}
}

// Runs one tic of a player's layers, then handles switching, firing and the extra buttons. The
// layers go first so that these checks see the permissions granted by states entered in this tic.
void P_MovePsprites(player_t *player)
{
	// A dead player burning to death keeps running the layers, so the weapon drops with him.
	if (player->heldWeapon == nullptr
		&& (player->health > 0 || player->mo == nullptr || player->mo->DamageType != NAME_Fire))
	{
		P_SetPsprite(player, PSPR_WEAPON, nullptr);
		P_SetPsprite(player, PSPR_FLASH, nullptr);
		if (player->nextWeapon != WP_NOCHANGE)
		{
			P_BringUpWeapon(player);
		}
		return;
	}

	for (int i = 0; i < NUMPSPRITES; ++i)
	{
		pspdef_t *psp = &player->psprites[i];
		// A layer without the mark was set after this tic's P_NewPspriteTick, for example a flash
		// started by the weapon layer's action earlier in this loop, and keeps its full duration.
		// A state with -1 tics stays until something replaces it.
		if (psp->state == nullptr || !psp->tickPending || psp->tics == -1)
		{
			continue;
		}
		psp->tics--;
		// The zero test keeps the second step from going past the end. A 4-tic state lasts 2 tics
		// (4, 2, 0) and a 3-tic state also 2 (3, 1, 0).
		if (psp->tics != 0 && (player->cheatFlags & CF_DOUBLEFIRINGSPEED))
		{
			psp->tics--;
		}
		if (psp->tics == 0)
		{
			P_SetPsprite(player, i, psp->state->GetNextState());
		}
	}
	// Copied after the loop, so the flash sits on the weapon's final position for this tic;
	// offsets set by the flash's own states are overwritten.
	player->psprites[PSPR_FLASH].offsetX = player->psprites[PSPR_WEAPON].offsetX;
	player->psprites[PSPR_FLASH].offsetY = player->psprites[PSPR_WEAPON].offsetY;

	P_CheckWeaponSwitch(player);
	if (player->weaponState & (WF_WEAPONREADY | WF_WEAPONREADYALT))
	{
		P_CheckWeaponFire(player);
	}
	P_CheckWeaponButtons(player);
}

// Turns the level time into a sprite offset along the weapon's bob curve. curbob only decides
// whether there is an offset at all; the size of the swing comes from bobAmount and the weapon's
// ranges.
void P_BobWeapon(player_t *player, pspdef_t *, fixed_t *x, fixed_t *y)
{
	// One value for the whole program: the smoothing advances per drawn frame.
	static fixed_t curbob;

	AWeapon *weapon = player->heldWeapon;
	if (weapon == nullptr || (weapon->WeaponFlags & WIF_DONTBOB))
	{
		*x = *y = 0;
		return;
	}

	// The result is in sine table steps per tic. A BobSpeed of 1.0 (65536) gives 128, so the
	// 8192-step circle takes 64 tics, or 128 with half bob. The product is 64 bits wide so that
	// large speeds do not overflow.
	int bobspeed = int((int64_t(weapon->BobSpeed) * (*sv_weaponhalfbob ? 64 : 128)) >> 16);
	int angle = int((unsigned(bobspeed) * unsigned(level.time)) & FINEMASK);

	if (!*sv_weapondisablebob)
	{
		fixed_t bobtarget = (player->weaponState & WF_WEAPONBOBBING) ? player->bobAmount : 0;
		if (curbob != bobtarget)
		{
			int64_t diff = int64_t(bobtarget) - curbob;
			if (llabs(diff) > FRACUNIT)
			{
				// Moves a fortieth of the gap, but at least 1.0, per call. With a gap of 80.0 the
				// step is 2.0; with 16.0 it would be 0.4 and is raised to 1.0. The test above
				// guarantees a gap larger than the step, so the target is not overshot.
				fixed_t zoom = fixed_t(MAX<int64_t>(FRACUNIT, llabs(diff) / 40));
				curbob = diff < 0 ? curbob - zoom : curbob + zoom;
			}
			else
			{
				curbob = bobtarget;
			}
		}
	}

	if (curbob == 0)
	{
		*x = *y = 0;
		return;
	}
	fixed_t bobx = FixedMul(player->bobAmount, weapon->BobRangeX);
	fixed_t boby = FixedMul(player->bobAmount, weapon->BobRangeY);
	switch (weapon->BobStyle)
	{
	// Masking the angle to half the table keeps the sine from going negative. The height therefore
	// runs from 0 to boby and back twice for each full sideways swing.
	case AF_BobNormal:
	default:
		*x = FixedMul(bobx, finecosine[angle]);
		*y = FixedMul(boby, finesine[angle & (FINEANGLES / 2 - 1)]);
		break;
	case AF_BobInverse:
		*x = FixedMul(bobx, finecosine[angle]);
		*y = boby - FixedMul(boby, finesine[angle & (FINEANGLES / 2 - 1)]);
		break;
	case AF_BobAlpha:
		*x = FixedMul(bobx, finesine[angle]);
		*y = FixedMul(boby, finesine[angle & (FINEANGLES / 2 - 1)]);
		break;
	case AF_BobInverseAlpha:
		*x = FixedMul(bobx, finesine[angle]);
		*y = boby - FixedMul(boby, finesine[angle & (FINEANGLES / 2 - 1)]);
		break;
	// Doubling the masked angle fits a whole cosine cycle into half a swing, which rounds off the
	// sharp turn of the plain sine. At angle 0 the height is 0; at 2048 the cosine is -1 and the
	// height is boby.
	case AF_BobSmooth:
		*x = FixedMul(bobx, finecosine[angle]);
		*y = (boby - FixedMul(boby, finecosine[(angle & (FINEANGLES / 2 - 1)) * 2])) / 2;
		break;
	case AF_BobInverseSmooth:
		*x = FixedMul(bobx, finecosine[angle]);
		*y = (FixedMul(boby, finecosine[(angle & (FINEANGLES / 2 - 1)) * 2]) + boby) / 2;
		break;
	}
}

// Returns the pitch of the last aim trace tried and, on request, the target it found, which is
// null when every trace missed. The side traces are 1 << 26 away, or 5.625 degrees.
angle_t P_BulletSlope(AActor *mo, AActor **pLineTarget)
{
	// Straight ahead first, then a little to each side.
	static const int angdiff[3] = { -(1 << 26), 1 << 26, 0 };
	AActor *linetarget = nullptr;
	int pitch = 0;
	for (int i = 2; i >= 0; --i)
	{
		pitch = P_AimLineAttack(mo, mo->angle + angle_t(angdiff[i]), 16 * 64 * FRACUNIT, &linetarget);
		if (mo->player != nullptr && level.IsFreelookAllowed() && mo->player->userinfo.GetAimDist() <= 0x5B05B0)
		{
			break;		// free look with (almost) no autoaim: only straight ahead
		}
		if (linetarget != nullptr)
		{
			break;
		}
	}
	if (pLineTarget != nullptr)
	{
		*pLineTarget = linetarget;
	}
	return angle_t(pitch);
}

// Pointer selectors ask for the actor under an actor's aim line, which is what its bullets would
// autoaim at.
static AActor *AimTarget(AActor *source)
{
	AActor *linetarget = nullptr;
	P_BulletSlope(source, &linetarget);
	return linetarget;
}

static struct FAimTargetInstaller
{
	// The constructor of this static object runs during program start-up, so the hook is filled
	// without any explicit call.
	FAimTargetInstaller()
	{
		AAPTR_AimTarget = AimTarget;
	}
} AimTargetInstaller;

void SawTurnTowards(AActor *self, AActor *victim)
{
	angle_t angle = self->AngleTo(victim);
	// Unsigned wraparound makes this the counterclockwise turn to the victim: up to ANG180 means
	// turning left, anything above means turning right.
	angle_t diff = angle - self->angle;
	if (diff <= ANG180)
	{
		// The limit is 4.5 degrees. With the victim 30 degrees off, the attacker snaps to about
		// 4.3 degrees short of it; at 2 degrees off he turns the full 4.5 and ends 2.5 past it, so
		// the view shakes from side to side during the attack.
		if (diff > ANG90 / 20)
		{
			self->angle = angle - ANG90 / 21;
		}
		else
		{
			self->angle += ANG90 / 20;
		}
	}
	else
	{
		// Zero minus 4.5 degrees wraps to 355.5, the mirror image of the limit used for left
		// turns.
		if (diff < angle_t(0) - ANG90 / 20)
		{
			self->angle = angle + ANG90 / 21;
		}
		else
		{
			self->angle -= ANG90 / 20;
		}
	}
}

void P_GunShot(AActor *mo, bool accurate, const PClass *pufftype, angle_t pitch)
{
	// Gives 5, 10 or 15. Damage is drawn before the spread; changing the order or number of draws
	// would alter the random sequence that demos and network games must reproduce.
	int damage = 5 * (pr_gunshot() % 3 + 1);
	angle_t angle = mo->angle;
	if (!accurate)
	{
		// Random2 is the difference of two random bytes, from -255 to 255 and most often near 0.
		// Shifted by 18 bits it spreads shots up to about 5.6 degrees to either side.
		angle += angle_t(pr_gunshot.Random2()) << 18;
	}
	P_LineAttack(mo, angle, 8192 * FRACUNIT, int(pitch), damage, NAME_Hitscan, pufftype);
}

//==========================================================================
//
// Ready routines
//
//==========================================================================

void DoReadyWeaponToSwitch(AActor *self, bool switchable)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	if (switchable)
	{
		player->weaponState |= WF_WEAPONSWITCHOK | WF_REFIRESWITCHOK;
	}
	else
	{
		player->weaponState &= ~WF_REFIRESWITCHOK;
	}
}

void DoReadyWeaponDisableSwitch(AActor *self, int disable)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	if (disable != 0)
	{
		player->weaponState |= WF_DISABLESWITCH;
		// Without this bit A_ReFire ignores a queued weapon and keeps firing.
		player->weaponState &= ~WF_REFIRESWITCHOK;
	}
	else
	{
		player->weaponState &= ~WF_DISABLESWITCH;
	}
}

void DoReadyWeaponToFire(AActor *self, bool primary, bool secondary)
{
	player_t *player = self->player;
	if (player == nullptr || player->heldWeapon == nullptr)
	{
		return;
	}
	AWeapon *weapon = player->heldWeapon;

	// The body leaves its shooting pose.
	if (self->IsKindOf(RUNTIME_CLASS(APlayerPawn))
		&& (self->InStateSequence(self->state, self->MissileState) || self->InStateSequence(self->state, self->MeleeState)))
	{
		static_cast<APlayerPawn *>(self)->PlayIdle();
	}

	// Only the first state of the ready sequence matches, so a ready loop of several states plays
	// the sound once per round.
	if (int(weapon->ReadySound) != 0 && player->psprites[PSPR_WEAPON].state == weapon->FindState(NAME_Ready))
	{
		// The random number is drawn only for weapons with the flag, and then gives an even
		// chance.
		if (!(weapon->WeaponFlags & WIF_READYSNDHALF) || pr_wpnreadysnd() < 128)
		{
			S_Sound(self, CHAN_WEAPON, weapon->ReadySound, 1, ATTN_NORM);
		}
	}
	if (primary)
	{
		player->weaponState |= WF_WEAPONREADY;
	}
	if (secondary)
	{
		player->weaponState |= WF_WEAPONREADYALT;
	}
}

void DoReadyWeaponToBob(AActor *self)
{
	player_t *player = self->player;
	if (player == nullptr || player->heldWeapon == nullptr)
	{
		return;
	}
	player->weaponState |= WF_WEAPONBOBBING;
	// The bob is measured from the resting position, so offsets left over from an attack or from
	// raising are cleared here.
	player->psprites[PSPR_WEAPON].offsetX = 0;
	player->psprites[PSPR_WEAPON].offsetY = WeaponTop;
}

void DoReadyWeaponToGeneric(AActor *self, int paramflags)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	for (const FButtonCheck &check : ButtonChecks)
	{
		if (paramflags & check.ReadyFlag)
		{
			player->weaponState |= check.StateFlag;
		}
	}
}

void DoReadyWeapon(AActor *self)
{
	DoReadyWeaponToBob(self);
	DoReadyWeaponToFire(self);
	DoReadyWeaponToSwitch(self);
	// All bits set enables every row of ButtonChecks. Unlike A_WeaponReady, this routine leaves
	// WF_DISABLESWITCH untouched.
	DoReadyWeaponToGeneric(self, ~0);
}

//==========================================================================
//
// Action functions
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AInventory, A_WeaponReady)
{
	int flags = EvalExpressionI(ParameterIndex, self);

	DoReadyWeaponToSwitch(self, !(flags & WRF_NoSwitch));
	// Compared with the whole mask, so barring one fire mode still lets the other through. When
	// both are barred, the idle pose and the ready sound are skipped too.
	if ((flags & WRF_NoFire) != WRF_NoFire)
	{
		DoReadyWeaponToFire(self, !(flags & WRF_NoPrimary), !(flags & WRF_NoSecondary));
	}
	if (!(flags & WRF_NoBob))
	{
		DoReadyWeaponToBob(self);
	}
	DoReadyWeaponToGeneric(self, flags);
	// Comes after DoReadyWeaponToSwitch because it has to take back the WF_REFIRESWITCHOK bit that
	// may have been granted there.
	DoReadyWeaponDisableSwitch(self, flags & WRF_DisableSwitch);
}

DEFINE_ACTION_FUNCTION(AInventory, A_ReFire)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	FState *state = EvalExpressionState(ParameterIndex, stateowner);
	AWeapon *weapon = player->heldWeapon;
	// A queued weapon ends the burst only if the last ready action allowed a switch on refire.
	bool pending = player->nextWeapon != WP_NOCHANGE && (player->weaponState & WF_REFIRESWITCHOK);
	uint32_t buttons = player->cmd.ucmd.buttons;
	bool AltFireActive = weapon != nullptr && weapon->AltFireActive;

	if ((buttons & BT_ATTACK) && !AltFireActive && !pending && player->health > 0)
	{
		// Raised before firing, since FireWeapon chooses the attack state by this count.
		player->refireCount++;
		P_FireWeapon(player, state);
	}
	else if ((buttons & BT_ALTATTACK) && AltFireActive && !pending && player->health > 0)
	{
		player->refireCount++;
		P_FireWeaponAlt(player, state);
	}
	else
	{
		player->refireCount = 0;
		if (weapon != nullptr)
		{
			weapon->CheckAmmo(AltFireActive ? AWeapon::AltFire : AWeapon::PrimaryFire, true);
		}
	}
}

DEFINE_ACTION_FUNCTION(AInventory, A_ClearReFire)
{
	if (self->player != nullptr)
	{
		self->player->refireCount = 0;
	}
}

DEFINE_ACTION_FUNCTION(AInventory, A_CheckReload)
{
	player_t *player = self->player;
	if (player != nullptr && player->heldWeapon != nullptr)
	{
		AWeapon *weapon = player->heldWeapon;
		weapon->CheckAmmo(weapon->AltFireActive ? AWeapon::AltFire : AWeapon::PrimaryFire, true);
	}
}

// Each call moves the weapon one step down the screen, where larger offsets are lower. On reaching
// WeaponBottom it hands over to P_BringUpWeapon. If nothing is queued by then, the held weapon
// returns straight to its ready state.
DEFINE_ACTION_FUNCTION(AInventory, A_Lower)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	pspdef_t *psp = &player->psprites[PSPR_WEAPON];
	if (player->morphTimer != 0 || (player->cheatFlags & CF_INSTANTWEAPSWITCH))
	{
		psp->offsetY = WeaponBottom;
	}
	else
	{
		psp->offsetY += WeaponSwitchSpeed;
	}
	if (psp->offsetY < WeaponBottom)
	{
		return;
	}
	// A dead player gets no replacement: the layer is switched off and the weapon stays below the
	// screen.
	if (player->playerState == PST_DEAD)
	{
		psp->offsetY = WeaponBottom;
		P_SetPsprite(player, PSPR_WEAPON, nullptr);
		return;
	}
	P_SetPsprite(player, PSPR_FLASH, nullptr);
	P_BringUpWeapon(player);
}

DEFINE_ACTION_FUNCTION(AInventory, A_Raise)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	if (player->nextWeapon != WP_NOCHANGE)
	{
		// A request made while the weapon is still rising turns it round at its present height.
		P_DropWeapon(player);
		return;
	}
	pspdef_t *psp = &player->psprites[PSPR_WEAPON];
	psp->offsetY -= WeaponSwitchSpeed;
	if (psp->offsetY > WeaponTop)
	{
		return;
	}
	psp->offsetY = WeaponTop;
	if (player->heldWeapon != nullptr)
	{
		P_SetPsprite(player, PSPR_WEAPON, player->heldWeapon->GetReadyState());
	}
	else
	{
		// A_Raise normally runs inside P_SetPsprite, which checks for a null state after the
		// action and then leaves the chain.
		psp->state = nullptr;
	}
}

DEFINE_ACTION_FUNCTION(AInventory, A_GunFlash)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	FState *flash = EvalExpressionState(ParameterIndex, stateowner);
	int flags = EvalExpressionI(ParameterIndex + 1, self);
	// Bit 0 of the second argument suppresses the body's attack pose.
	if (!(flags & 1) && player->mo != nullptr)
	{
		player->mo->PlayAttacking2();
	}
	AWeapon *weapon = player->heldWeapon;
	if (flash == nullptr && weapon != nullptr)
	{
		// An alternate attack without a flash of its own shows the primary one.
		if (weapon->AltFireActive)
		{
			flash = weapon->FindState(NAME_AltFlash);
		}
		if (flash == nullptr)
		{
			flash = weapon->FindState(NAME_Flash);
		}
	}
	// When no flash state was found, null is passed on and switches off a flash still showing.
	P_SetPsprite(player, PSPR_FLASH, flash);
}

// The light level lasts until another light action changes it. Turning the flash layer off does
// not reset it, so a flash sequence that brightens the view has to set it back to 0.
DEFINE_ACTION_FUNCTION(AActor, A_Light0)
{
	if (self->player != nullptr)
	{
		self->player->extraLight = 0;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_Light1)
{
	if (self->player != nullptr)
	{
		self->player->extraLight = 1;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_Light2)
{
	if (self->player != nullptr)
	{
		self->player->extraLight = 2;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_Light)
{
	int light = EvalExpressionI(ParameterIndex, self);
	if (self->player != nullptr)
	{
		// Negative values darken the view; an argument of 50 is cut to 20.
		self->player->extraLight = clamp(light, -20, 20);
	}
}
