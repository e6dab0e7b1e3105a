// The player's tic: think, movement, view height, crouching and falling damage (see p_user.h).

#include "a_morph.h"
#include "m_clampint.h"
#include "objptrfix.h"
#include "p_user.h"
#include "b_bot.h"
#include "skins.h"

#include <math.h>
#include <stdlib.h>
#include <strings.h>

#include "actor.h"
#include "c_console.h"
#include "d_net.h"
#include "d_player.h"
#include "d_tkrpatch.h"
#include "gamedef.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include <algorithm>
#include "thingdef.h"
#include "thingdef_exp.h"
#include "info.h"
#include "c_dispatch.h"
#include "v_text.h"
#include "d_main.h"
#include "p_maputl.h"
#include "p_blockmap.h"
#include "r_main.h"
#include "r_renderer.h"
#include "w_wad.h"
#include "gi.h"
#include "name.h"
#include "g_save.h"
#include "d_netinf.h"
#include <stdint.h>
#include "basictypes.h"
#include "c_cvars.h"
#include "m_fixed.h"
#include "p_spec.h"
#include "p_3dfloors.h"
#include "s_playersound.h"
#include "farchive.h"
#include "a_pickups.h"
#include "m_random.h"
#include "p_map.h"
#include "p_water.h"
#include "p_use.h"
#include "p_pspr.h"
#include "p_interaction.h"
#include "p_enemy.h"
#include "p_xymove.h"
#include "r_defs.h"
#include "s_sound.h"
#include "tables.h"
#include "templates.h"
#include "r_state.h"
#include "version.h"
#include "d_protocol.h"
#include "dobject.h"
#include "dobjtype.h"
#include "errorexits.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"
#include "tflags.h"
#include "tmap.h"

// Runs one player for one tic and, in a net game, replays the local player ahead of the confirmed
// tics. P_PlayerThink settles flags and the command first, then crouching, pitch, movement and
// jumping, then the view height, and ends with the effects that a replay skips; a dead player goes
// to P_DeathThink instead. P_PredictPlayer saves the record, the body and its world links before
// such a replay, and P_UnPredictPlayer puts them back. The rest archives the player record, keeps
// the lists of player classes and colour sets, and supplies the death-state actions.
EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);

// How much a player steers in the air, as a fraction of the control on the ground.
CUSTOM_CVAR(Float, sv_aircontrol, 0.f, CVF_SERVERINFO)
{
	level.aircontrol = ClampToFixed(self);
	G_AirControlChanged();
}

static const angle_t TurnAroundStep = 0xE38E38E;		// 20 degrees; nine tics make the half turn
static const int PitchCentreEnd = 23860929;			// 2 degrees
static const int DeathPitchStep = 0x2222220;			// 3 degrees
static const int HeadPitchTarget = -0xD82D820;		// 19 degrees up
static const angle_t FaceKillerNear = 0x71C71C0;		// 10 degrees
static const angle_t FaceKillerStep = 0x38E38E0;		// 5 degrees
static const int NormalGroundFriction = 0xE800;
static const int CrouchStep = 0x1555;				// one twelfth
static const fixed_t FallScreamLimit = -0x26FFFF;	// a hair above -39.0

// The falling-damage mode: the level's bits lie 15 places higher than the rule flags'.
static int FallingDamageMode()
{
	// Either source can switch a bit on. The two bits together select a third rule instead of
	// adding up, so the result is 0, 8, DF_FALLDAMAGE or both, matching the cases in
	// P_FallingDamage.
	return ((level.flags >> 15) | int(dmflags)) & (DF_FALLDAMAGE | 8);
}

static inline bool Predicting(const player_t *player)
{
	return (player->cheatFlags & CF_PREDICTING) != 0;
}

bool P_PlayerIsPredicting(const player_t *player)
{
	return player != nullptr && Predicting(player);
}

bool P_PlayerHasNoClip2(const player_t *player)
{
	return player != nullptr && (player->cheatFlags & CF_NOCLIP2) != 0;
}

// Cuts the bob velocity back to the body's real velocity on each axis, so the view stops swaying
// when the body has been slowed or stopped. A body that is not the player's current one must not
// touch the record, hence the check of player->mo.
void P_PlayerClipBob(AActor *body)
{
	player_t *player = body->player;
	if (player == nullptr || player->mo != body)
	{
		return;
	}
	if (abs(player->bobVelX) > abs(body->velx))
	{
		player->bobVelX = body->velx;
	}
	if (abs(player->bobVelY) > abs(body->vely))
	{
		player->bobVelY = body->vely;
	}
}

// A nonzero timeFreezer exempts a player from the level-wide freeze, but not from the title level
// or from the player's own CF_TOTALLYFROZEN.
bool P_IsPlayerTotallyFrozen(const player_t *player)
{
	return gamestate == GS_TITLELEVEL || (player->cheatFlags & CF_TOTALLYFROZEN) ||
		((level.flags2 & LEVEL2_FROZEN) && player->timeFreezer == 0);
}

//==========================================================================
// Movement
//==========================================================================

void P_ForwardThrust(player_t *player, angle_t angle, fixed_t move)
{
	// In water or without gravity the push follows the view. Negative pitch looks up, so its sine
	// is negative and subtracting zpush lifts the body: a move of 8.0 at 30 degrees up adds 4.0 to
	// velz and leaves about 6.9 for the horizontal part.
	AActor *mo = player->mo;
	if ((mo->waterlevel != 0 || (mo->flags & MF_NOGRAVITY)) && mo->pitch != 0)
	{
		unsigned pitch = unsigned(mo->pitch) >> ANGLETOFINESHIFT;
		fixed_t zpush = MulScale16(move, finesine[pitch]);
		// At water level 1 the upward part is dropped, so looking up while wading does not raise
		// the body. The horizontal part is still shortened by the cosine.
		if (mo->waterlevel == 1 && zpush < 0)
		{
			zpush = 0;
		}
		mo->velz -= zpush;
		move = MulScale16(move, finecosine[pitch]);
	}
	angle >>= ANGLETOFINESHIFT;
	mo->velx += MulScale16(move, finecosine[angle]);
	mo->vely += MulScale16(move, finesine[angle]);
}

void P_SideThrust(player_t *player, angle_t angle, fixed_t move)
{
	// A positive move goes to the right, a quarter turn below the facing angle. The subtraction
	// may wrap, which is harmless for an unsigned angle.
	angle = (angle - ANG90) >> ANGLETOFINESHIFT;
	player->mo->velx += MulScale16(move, finecosine[angle]);
	player->mo->vely += MulScale16(move, finesine[angle]);
}

void P_Bob(player_t *player, angle_t angle, fixed_t move, bool forward)
{
	// Uses the same cosine as P_ForwardThrust, so the bob matches the horizontal share of a
	// pitched push. Sideways moves do not depend on pitch and pass forward as false.
	AActor *mo = player->mo;
	if (forward && (mo->waterlevel != 0 || (mo->flags & MF_NOGRAVITY)) && mo->pitch != 0)
	{
		move = MulScale16(move, finecosine[unsigned(mo->pitch) >> ANGLETOFINESHIFT]);
	}
	angle >>= ANGLETOFINESHIFT;
	player->bobVelX += MulScale16(move, finecosine[angle]);
	player->bobVelY += MulScale16(move, finesine[angle]);
}

void APlayerPawn::TweakSpeeds(int &forward, int &side)
{
	// At or below RunHealth the command is cut to a size that falls in the first speed range
	// below, so the ForwardMove2 and SideMove2 multipliers for fast moves are out of reach.
	if (health <= RunHealth)
	{
		forward = clamp(forward, -0x1900, 0x1900);
		side = clamp(side, -0x1800, 0x1800);
	}
	forward = MulScale16(forward, (forward > -0x3200 && forward < 0x3200) ? ForwardMove1 : ForwardMove2);
	side = MulScale16(side, (side > -0x2800 && side < 0x2800) ? SideMove1 : SideMove2);
	// Speed power-ups in the inventory; a morphed body moves at its own pace.
	if ((player == nullptr || player->morphTimer == 0) && Inventory != nullptr)
	{
		fixed_t factor = Inventory->GetSpeedFactor();
		forward = MulScale16(forward, factor);
		side = MulScale16(side, factor);
	}
}

void P_MovePlayer(player_t *player)
{
	ticcmd_t *cmd = &player->cmd;
	APlayerPawn *mo = player->mo;

	if (player->turnTicks != 0)
	{
		// While a half turn is running the yaw from the command is ignored, so the turn ends at
		// the same angle whatever the player does meanwhile.
		player->turnTicks--;
		mo->angle += TurnAroundStep;
	}
	else
	{
		// The command carries the upper 16 bits of an angle: a yaw of 0x4000 is a quarter turn.
		// The cast to unsigned lets negative yaws wrap to the matching turn the other way.
		mo->angle += angle_t(cmd->ucmd.yaw) << 16;
	}

	// Stored in the record because jumping, the view height and the jump delay read it later. It
	// is set before the early return, so it stays current for a player who gives no movement.
	player->onGround = mo->z <= mo->floorz || (mo->flags2 & MF2_ONACTOR) ||
		(mo->BounceFlags & BOUNCE_QVBBOUNCER) || (player->cheatFlags & CF_NOCLIP2);

	if (cmd->ucmd.forwardmove == 0 && cmd->ucmd.sidemove == 0)
	{
		return;
	}

	int friction;
	int movefactor = P_GetMoveFactor(mo, &friction);
	// On floors more slippery than normal the bob shrinks or grows with the thrust actually
	// available; elsewhere it uses the fixed factor 2048, so slow floors do not change it.
	int bobfactor = friction < NormalGroundFriction ? movefactor : 2048;
	if (!player->onGround && !(mo->flags & MF_NOGRAVITY) && mo->waterlevel == 0)
	{
		// Without contact, flight or water, both thrust and bob are scaled by the level's air
		// control. At 0 the player cannot steer in the air at all.
		movefactor = MulScale16(movefactor, level.aircontrol);
		bobfactor = MulScale16(bobfactor, level.aircontrol);
	}

	int forward = cmd->ucmd.forwardmove;
	int side = cmd->ucmd.sidemove;
	mo->TweakSpeeds(forward, side);
	forward = MulScale16(forward, mo->Speed);
	side = MulScale16(side, mo->Speed);
	// Crouching scales the speed by the current crouch factor, so it falls gradually while the
	// body goes down, to half at the lowest point. The bob shrinks alike.
	if (player->CanCrouch() && player->crouchFactor != FRACUNIT)
	{
		forward = MulScale16(forward, player->crouchFactor);
		side = MulScale16(side, player->crouchFactor);
		bobfactor = MulScale16(bobfactor, player->crouchFactor);
	}

	// 8960 is the tic rate shifted left by 8.
	fixed_t forwardmove = fixed_t(int64_t(forward) * (int64_t(movefactor) * TICRATE) / 8960);
	// The product is formed in 64 bits because it can pass the int range. With a sidemove of
	// 0x1800 after scaling and a factor of 2048 the result is 6144 * 2048 * 35 / 8960 = 49152, or
	// 0.75 units.
	fixed_t sidemove = fixed_t(int64_t(side) * (int64_t(movefactor) * TICRATE) / 8960);

	if (forwardmove != 0)
	{
		// The bob takes the raw command, not the tweaked speed, so speed power-ups and class
		// multipliers do not enlarge the sway. The crouch and air reductions reach it through
		// bobfactor.
		P_Bob(player, mo->angle, (cmd->ucmd.forwardmove * bobfactor) >> 8, true);
		P_ForwardThrust(player, mo->angle, forwardmove);
	}
	if (sidemove != 0)
	{
		P_Bob(player, mo->angle - ANG90, (cmd->ucmd.sidemove * bobfactor) >> 8, false);
		P_SideThrust(player, mo->angle, sidemove);
	}

	if (debugfile != nullptr)
	{
		fprintf(debugfile, "move player for pl %d%c: (%d,%d,%d) (%d,%d) %d %d w%d [", int(player - players),
			Predicting(player) ? 'p' : ' ', mo->x, mo->y, mo->z, forwardmove, sidemove, movefactor, friction,
			mo->waterlevel);
		for (msecnode_t *n = mo->touchingSectors; n != nullptr; n = n->m_tnext)
		{
			fprintf(debugfile, "%td ", n->m_sector - sectors);
		}
		fprintf(debugfile, "]\n");
	}

	// The running animation is left to the real tic; a replay would otherwise start it again for
	// each tic it repeats.
	if (!Predicting(player) && (forwardmove != 0 || sidemove != 0))
	{
		mo->PlayRunning();
	}

	// Reached only after a movement command, since idle tics returned above: the view goes back to
	// the player's own body as soon as the player moves.
	if (player->cheatFlags & CF_REVERTPLEASE)
	{
		player->cheatFlags &= ~CF_REVERTPLEASE;
		player->camera = mo;
	}
}

// Works out the eye height for this tic in three steps: the strength of the bob from the bob
// velocity, the spring that lets viewHeight dip and recover, and the final viewZ kept between
// floor and ceiling. It must run after the movement, as it reads the new position and bob
// velocity.
void P_CalcHeight(player_t *player)
{
	APlayerPawn *mo = player->mo;
	bool still = false;

	if (player->cheatFlags & CF_NOCLIP2)
	{
		player->bobAmount = 0;
	}
	else if ((mo->flags & MF_NOGRAVITY) && !player->onGround)
	{
		// A flyer gets a small constant sway. still stays false here and under noclip2, so neither
		// uses the standing sway; with noclip2 the amount of 0 removes the bob entirely.
		player->bobAmount = FRACUNIT / 2;
	}
	else
	{
		// The amount is the squared speed, formed in 64 bits because two 16.16 numbers are
		// multiplied. Bob velocities of 6.0 and 8.0 give 100.0; a move bob of 0.25 makes that
		// 25.0, which the cap turns into 16.0.
		player->bobAmount = fixed_t((int64_t(player->bobVelX) * player->bobVelX +
			int64_t(player->bobVelY) * player->bobVelY) >> 16);
		if (player->bobAmount == 0)
		{
			still = true;
		}
		else
		{
			player->bobAmount = MulScale16(player->bobAmount, player->userinfo.GetMoveBob());
			if (player->bobAmount > 16 * FRACUNIT)
			{
				player->bobAmount = 16 * FRACUNIT;
			}
		}
	}

	// crouchViewDelta is zero or negative, so this is the eye height the spring returns to in the
	// present crouch.
	fixed_t defaultviewheight = mo->ViewHeight + player->crouchViewDelta;

	if (player->cheatFlags & CF_NOMOMENTUM)
	{
		// Without momentum the eye goes straight to its resting height. The return skips the bob,
		// the spring and the floor limit, and leaves viewHeight untouched.
		player->viewZ = mo->z + defaultviewheight;
		if (player->viewZ > mo->ceilingz - 4 * FRACUNIT)
		{
			player->viewZ = mo->ceilingz - 4 * FRACUNIT;
		}
		return;
	}

	fixed_t bob;
	if (still)
	{
		if (player->health > 0)
		{
			// The standing sway runs through the sine table once in 120 tics: 30 tics after a
			// cycle starts the index is a quarter of the table and the sway is at its top. The
			// 64-bit product keeps a long level time from overflowing.
			int angle = int(int64_t(level.time) * FINEANGLES / 120) & FINEMASK;
			bob = MulScale16(player->userinfo.GetStillBob(), finesine[angle]);
		}
		else
		{
			bob = 0;
		}
	}
	else
	{
		// Walking sways six times as fast, one cycle in 20 tics. The amount is halved first, so
		// the cap of 16.0 gives at most 8.0 units up or down, and deeper water halves it again.
		int angle = int(int64_t(level.time) * FINEANGLES / 20) & FINEMASK;
		bob = MulScale16(player->bobAmount >> (mo->waterlevel > 1 ? 2 : 1), finesine[angle]);
	}

	if (player->playerState == PST_LIVE)
	{
		// A spring: the height changes by viewHeightDelta, which gains a quarter unit a tic. From
		// -1.0 the eye drops 1.0, 0.75, 0.5 and 0.25 units, then climbs by growing steps until the
		// test below catches it at the resting height.
		player->viewHeight += player->viewHeightDelta;
		if (player->viewHeight > defaultviewheight)
		{
			player->viewHeight = defaultviewheight;
			player->viewHeightDelta = 0;
		}
		else if (player->viewHeight < (defaultviewheight >> 1))
		{
			// The eye sinks to half the resting height at most. A downward speed is replaced by
			// the smallest upward one so that the recovery starts at once.
			player->viewHeight = defaultviewheight >> 1;
			if (player->viewHeightDelta <= 0)
			{
				player->viewHeightDelta = 1;
			}
		}
		if (player->viewHeightDelta != 0)
		{
			player->viewHeightDelta += FRACUNIT / 4;
			// Zero means that the spring is at rest. A speed that passes exactly through zero at
			// the lowest point is therefore set to 1, or the eye would stay down.
			if (player->viewHeightDelta == 0)
			{
				player->viewHeightDelta = 1;
			}
		}
	}

	if (player->morphTimer != 0)
	{
		bob = 0;
	}
	player->viewZ = mo->z + player->viewHeight + bob;
	// On a floor that swallows the feet the eye sinks by the same amount. A dead player is left
	// out.
	if (mo->floorclip != 0 && player->playerState != PST_DEAD && mo->z <= mo->floorz)
	{
		player->viewZ -= mo->floorclip;
	}
	// The ceiling limit comes first and the floor limit second, so where less than 8 units are
	// open the floor decides and the eye may end above the ceiling limit.
	if (player->viewZ > mo->ceilingz - 4 * FRACUNIT)
	{
		player->viewZ = mo->ceilingz - 4 * FRACUNIT;
	}
	if (player->viewZ < mo->floorz + 4 * FRACUNIT)
	{
		player->viewZ = mo->floorz + 4 * FRACUNIT;
	}
}

// Moves the crouch one step down (-1) or up (1). From full height six steps of 5461 leave the
// factor at 32770, just above half, and the seventh is clamped to 32768; standing up takes seven
// steps in the same way.
void P_CrouchMove(player_t *player, int direction)
{
	APlayerPawn *mo = player->mo;
	fixed_t defaultheight = mo->GetDefault()->height;
	fixed_t savedheight = mo->height;
	fixed_t oldviewheight = player->viewHeight;

	player->crouchDir = SBYTE(direction);
	player->crouchFactor += direction * CrouchStep;

	// Test whether the body fits at its new height where it stands.
	mo->height = MulScale16(defaultheight, player->crouchFactor);
	bool fits = P_TryMove(mo, mo->x, mo->y, false);
	// The trial height is taken back whatever the result; what this method keeps of the step is
	// the crouch factor and the view values below.
	mo->height = savedheight;
	// Only standing up can be refused, when there is no room above. The factor goes back to its
	// old value, so the player stays crouched and the next tic tries again.
	if (!fits && direction > 0)
	{
		player->crouchFactor -= CrouchStep;
		return;
	}

	player->crouchFactor = clamp<fixed_t>(player->crouchFactor, FRACUNIT / 2, FRACUNIT);
	// The eye is set directly and not through the spring, and crouchViewDelta records the
	// difference, so P_CalcHeight takes the crouched height as the resting one.
	player->viewHeight = MulScale16(mo->ViewHeight, player->crouchFactor);
	player->crouchViewDelta = player->viewHeight - mo->ViewHeight;
	// Passes the eye position from before the step, so that an eye which crosses a fake floor by
	// crouching can be noticed.
	P_CheckFakeFloorTriggers(mo, oldviewheight + mo->z, true);
}

// Turns the vertical speed at impact into damage under one of three rules. Each has a speed below
// which nothing happens, and the first two have an upper speed from which the fixed amount 1000000
// applies. The caller must not have cleared velz yet.
void P_FallingDamage(AActor *actor)
{
	int mode = FallingDamageMode();
	if (mode == 0)
	{
		return;
	}
	// The sector that supplied the floor takes precedence over the actor's own, so its flag
	// decides.
	sector_t *floorsec = actor->floorSourceSector != nullptr ? actor->floorSourceSector : actor->Sector;
	if (floorsec != nullptr && (floorsec->Flags & 2))		// no falling damage here
	{
		return;
	}

	fixed_t vel = abs(actor->velz);
	int damage;
	switch (mode)
	{
	case 8:		// the old rule
		if (vel <= 19 * FRACUNIT)
		{
			return;
		}
		if (vel >= 84 * FRACUNIT)
		{
			damage = 1000000;
		}
		else
		{
			int64_t v = vel;
			// In whole units this is (11 * v * v / 128 - 30) / 2: a speed of 30 gives (77 - 30) /
			// 2 = 23. Just above 19 the result rounds down to 0, which the minimum of 1 corrects.
			// The square needs 64 bits.
			damage = int((((v * 11 * v) >> 23) >> 16) - 30) / 2;
			if (damage < 1)
			{
				damage = 1;
			}
		}
		break;

	case DF_FALLDAMAGE:
		if (vel <= 23 * FRACUNIT)
		{
			return;
		}
		if (vel >= 63 * FRACUNIT)
		{
			damage = 1000000;
		}
		else
		{
			// Scales the speed by about 16/23, squares it, takes a tenth and subtracts 24. At 40
			// units a tic that is 27.8 squared, or 774; a tenth is 77, which leaves 53.
			int64_t w = int64_t(vel) * 45590 / 65536;
			damage = int(((w * w / 65536) / 10) >> 16) - 24;
			// Falls slower than 39 units a tic spare the actor when the damage exceeds its health:
			// at speed 38 the damage is 45, so an actor with 30 health loses 29. An actor already
			// at 1 is not spared.
			if (actor->velz > -39 * FRACUNIT && damage > actor->health && actor->health != 1)
			{
				damage = actor->health - 1;
			}
		}
		break;

	case DF_FALLDAMAGE | 8:
		if (vel <= 20 * FRACUNIT)
		{
			return;
		}
		// Linear in the raw fixed-point speed: 21 units a tic is 1376256, which gives 55.
		damage = vel / 25000;
		break;

	default:
		return;
	}

	if (actor->player != nullptr)
	{
		S_Sound(actor, CHAN_AUTO, "*land", 1, ATTN_NORM);
		P_NoiseAlert(actor, actor, true);
		// The fixed amount for extreme falls is replaced by an ordinary one for players in god or
		// buddha mode; other amounts pass unchanged.
		if (damage == 1000000 && (actor->player->cheatFlags & (CF_GODMODE | CF_BUDDHA)))
		{
			damage = 999;
		}
	}
	P_DamageMobj(actor, nullptr, nullptr, damage, FName(NAME_Falling), 0);
}

//==========================================================================
// Think
//==========================================================================

// Field of view: eased by at least 7 degrees a tic toward the asked one, narrowed while a living
// player holds a zooming weapon.
static void EaseFov(player_t *player)
{
	float desired = player->desiredFov;
	if (player->playerState != PST_DEAD && player->heldWeapon != nullptr && player->heldWeapon->ZoomScale != 0)
	{
		// The sign of ZoomScale is dropped, so a negative scale zooms just as the positive one
		// does.
		desired *= fabsf(player->heldWeapon->ZoomScale);
	}
	if (player->fov != desired)
	{
		float diff = fabsf(player->fov - desired);
		if (diff < 7.f)
		{
			player->fov = desired;
		}
		else
		{
			// Going from 90 to 30 degrees, 2.5 percent of the gap is 1.5, so the minimum of 7
			// applies: eight steps reach 34, and the last one lands exactly on 30. The percentage
			// takes over from a gap of 280 degrees.
			float step = diff * 0.025f;
			if (step < 7.f)
			{
				step = 7.f;
			}
			player->fov += player->fov < desired ? step : -step;
		}
	}
}

static void ThinkCrouch(player_t *player, bool totallyfrozen)
{
	APlayerPawn *mo = player->mo;
	if (player->CanCrouch() && player->health > 0 && level.IsCrouchingAllowed())
	{
		if (!totallyfrozen)
		{
			// crouching holds a direction that runs without the button; 0 means follow the button.
			// Pressing crouch cancels the stored direction, but this tic still moves the way it
			// said.
			int crouchdir = player->crouching;
			if (crouchdir == 0)
			{
				crouchdir = (player->cmd.ucmd.buttons & BT_CROUCH) ? -1 : 1;
			}
			else if (player->cmd.ucmd.buttons & BT_CROUCH)
			{
				player->crouching = 0;
			}
			// Standing up is tried only with some space above the head; P_CrouchMove then makes
			// the full test.
			if (crouchdir == 1 && player->crouchFactor < FRACUNIT && mo->Top() < mo->ceilingz)
			{
				P_CrouchMove(player, 1);
			}
			else if (crouchdir == -1 && player->crouchFactor > FRACUNIT / 2)
			{
				P_CrouchMove(player, -1);
			}
		}
	}
	else
	{
		player->Uncrouch();
	}
	// Always derived anew from the factor, also after Uncrouch. An eye height of 41 at half crouch
	// gives -20.5; ThinkJumpAndFly takes any nonzero value as still crouched.
	player->crouchOffset = -MulScale16(mo->ViewHeight, FRACUNIT - player->crouchFactor);
}

static void ThinkMusic(player_t *player)
{
	if (player->musicTics < 0 || player->musicActor == nullptr)
	{
		return;
	}
	// musicTics of -1 is the idle state. A count of 2 goes to 1, 0 and then -1, so the change
	// takes effect on the third tic and once only.
	if (--player->musicTics >= 0)
	{
		return;
	}
	S_MusicChangerTakesEffect(player, player->musicActor);
}

static void ThinkPitch(player_t *player)
{
	APlayerPawn *mo = player->mo;
	if (!level.IsFreelookAllowed())
	{
		mo->pitch = 0;
	}
	else
	{
		// The 16-bit command is widened to a full angle. Its lowest value, -32768, is not a
		// movement but the request to centre the view.
		int look = int(unsigned(int(player->cmd.ucmd.pitch)) << 16);
		if (look != 0)
		{
			if (look == int(0x80000000u))
			{
				player->centering = true;
			}
			else if (!player->centering)
			{
				// The old pitch is kept to detect a wrap. A negative look must raise the pitch; if
				// it came out lower, the sum passed the end of the range, and the limit is used.
				// The other direction mirrors this.
				int oldpitch = mo->pitch;
				mo->pitch = int(unsigned(mo->pitch) - unsigned(look));
				if (look <= 0)
				{
					if (mo->pitch > player->maxPitch || mo->pitch < oldpitch)
					{
						mo->pitch = player->maxPitch;
					}
				}
				else if (mo->pitch < player->minPitch || mo->pitch > oldpitch)
				{
					mo->pitch = player->minPitch;
				}
			}
		}
	}
	if (player->centering)
	{
		// Centring keeps two thirds of the pitch each tic and ignores further look input. From 10
		// degrees it goes to 6.7, 4.4, 3.0 and just under 2.0, and the next tic sets it to 0.
		if (abs(mo->pitch) < PitchCentreEnd)
		{
			mo->pitch = 0;
			player->centering = false;
			// The local input code holds a pitch of its own for the console player, so it is
			// cleared along with the body's.
			if (player - players == consoleplayer)
			{
				LocalViewPitch = 0;
			}
		}
		else
		{
			mo->pitch = int(int64_t(mo->pitch) * 43690 / 65536);
		}
	}
}

static void ThinkJumpAndFly(player_t *player)
{
	APlayerPawn *mo = player->mo;
	ticcmd_t *cmd = &player->cmd;

	if (cmd->ucmd.buttons & BT_JUMP)
	{
		// A jump pressed while crouched only starts standing up, through the stored direction that
		// ThinkCrouch follows in the next tics.
		if (player->crouchOffset != 0)
		{
			player->crouching = 1;
		}
		else if (mo->waterlevel >= 2)
		{
			mo->velz = 4 * mo->Speed;
		}
		else if (mo->flags & MF_NOGRAVITY)
		{
			mo->velz = 3 * FRACUNIT;
		}
		else if (level.IsJumpingAllowed() && player->onGround && player->jumpTics == 0)
		{
			fixed_t jumpvelz = mo->JumpZ * 35 / TICRATE;
			if (player->cheatFlags & CF_HIGHJUMP)
			{
				jumpvelz *= 2;
			}
			// Added to the present speed, so a floor that carries the player upward helps the
			// jump. Clearing MF2_ONACTOR ends the contact with an actor underfoot.
			mo->velz += jumpvelz;
			mo->flags2 &= ~MF2_ONACTOR;
			// The negative value starts the jump delay, which P_PlayerThink counts down further
			// and ends on the ground.
			player->jumpTics = -1;
			if (!Predicting(player))
			{
				S_Sound(mo, CHAN_BODY, "*jump", 1, ATTN_NORM);
			}
		}
	}

	// -32768 is the order to stop flying, not a speed, and so must be tested before the clamp
	// below. In deep water the order has no effect.
	if (cmd->ucmd.upmove == -32768)
	{
		// Stop flying.
		if ((mo->flags & MF_NOGRAVITY) && mo->waterlevel < 2)
		{
			mo->flags &= ~MF_NOGRAVITY;
		}
	}
	else if (cmd->ucmd.upmove != 0)
	{
		int upmove = clamp<int>(cmd->ucmd.upmove, -0x300, 0x300);
		if (mo->waterlevel >= 2 || (mo->flags2 & MF2_FLYING) || (player->cheatFlags & CF_NOCLIP2))
		{
			// The clamped command gives up to 0x300 * 512 = 393216, or 6.0, times the body's
			// speed.
			mo->velz = MulScale16(mo->Speed, upmove * 512);
			// Rising or sinking out of water restores flight when gravity was on. A fall that was
			// fast enough for the scream is cut short, and its sound with it.
			if (mo->waterlevel < 2 && !(mo->flags & MF_NOGRAVITY))
			{
				mo->flags2 |= MF2_FLYING;
				mo->flags |= MF_NOGRAVITY;
				if (mo->velz < FallScreamLimit && !Predicting(player))
				{
					S_StopSound(mo, CHAN_VOICE);
				}
			}
		}
		else if (upmove > 0 && !Predicting(player))
		{
			// Without the power to fly, an upward command uses a flight item if the player has
			// one. Replays leave this alone, as the inventory is not to be spent in them.
			AInventory *fly = mo->FindInventory(FName("ArtiFly"));
			if (fly != nullptr)
			{
				mo->UseInventory(fly);
			}
		}
	}
}

// The tail of a real tic: sector effects, screams, use, morph time and the player's counters.
static void ThinkEffects(player_t *player)
{
	APlayerPawn *mo = player->mo;

	P_PlayerOnSpecial3DFloor(player);
	P_PlayerInSpecialSector(player, nullptr);
	// Floor effects apply when the body touches its sector's own floor, or stands in water at any
	// depth.
	if (mo->Sector != nullptr && (mo->z <= mo->Sector->floorplane.ZatPoint(mo->x, mo->y) || mo->waterlevel != 0))
	{
		P_PlayerOnSpecialFlat(player, P_GetThingFloorType(mo));
	}

	// The scream needs a falling speed between the class's two limits, and it is started only when
	// the same sound is not already on the voice channel.
	if (mo->velz <= -mo->FallingScreamMinSpeed && mo->velz >= -mo->FallingScreamMaxSpeed &&
		player->morphTimer == 0 && mo->waterlevel == 0)
	{
		int id = S_FindSkinnedSound(mo, FName("*falling"));
		if (id != 0 && !S_IsActorPlayingSomething(mo, CHAN_VOICE, id))
		{
			S_Sound(mo, CHAN_VOICE, id, 1, ATTN_NORM);
		}
	}

	if (!(player->cmd.ucmd.buttons & BT_USE))
	{
		player->useHeld = false;
	}
	else if (!player->useHeld)
	{
		// Holding the button acts once; useHeld blocks it until the button is released. Talking to
		// someone in front comes first, and lines are used only if there was no one to talk to.
		player->useHeld = true;
		if (!P_TalkFacing(mo))
		{
			P_UseLines(player);
		}
	}

	if (player->morphTimer != 0)
	{
		if (player->peckCount != 0)
		{
			player->peckCount -= 3;
		}
		// Runs the morph time down and turns the player back on the tic it reaches 0.
		if (--player->morphTimer == 0)
		{
			P_UndoPlayerMorph(player, player, 0x1000, false);
		}
	}

	P_MovePsprites(player);
	// The body may have changed above (an undone morph); the counters belong to the record.
	mo = player->mo;

	if (player->damageCount != 0)
	{
		player->damageCount--;
	}
	if (player->bonusCount != 0)
	{
		player->bonusCount--;
	}

	if (player->hazardCount != 0)
	{
		player->hazardCount--;
		// Hazard hurts only while the count is above 16 seconds' worth of tics, so smaller amounts
		// just wear off. The positive interval is tested first because it is the divisor that
		// follows.
		if (player->hazardInterval > 0 && level.time % player->hazardInterval == 0 && player->hazardCount > 16 * TICRATE)
		{
			P_DamageMobj(mo, nullptr, nullptr, 5, player->hazardType, 0);
		}
	}

	// Every 16 tics the count drops by 5 and the player takes 1 point. A count of 12 goes to 7, 2
	// and 0, so it costs three points.
	if (player->poisonCount != 0 && level.time % 16 == 0)
	{
		player->poisonCount -= 5;
		if (player->poisonCount < 0)
		{
			player->poisonCount = 0;
		}
		P_PoisonDamage(player, player->poisoner, 1, true);
	}

	// Extra health decays to the maximum that the loaded patches set.
	if ((dmflags2 & DF2_YES_DEGENERATION) && level.time % TICRATE == 0 && player->health > tkr.MaxHealth)
	{
		// Once a second one point goes, but within 5 of the maximum the rest goes at once: with a
		// maximum of 100, 105 becomes 104 and a second later 100.
		if (player->health - 5 < tkr.MaxHealth)
		{
			player->health = tkr.MaxHealth;
		}
		else
		{
			player->health--;
		}
		// The health is kept both in the record and on the body, so the two must change together.
		mo->health = player->health;
	}

	// The air supply is refilled each tic unless the head is under water and the player is
	// vulnerable; airFinished then stays put and the time past it counts as drowning.
	if (mo->waterlevel < 3 || (mo->flags2 & MF2_INVULNERABLE) ||
		(player->cheatFlags & (CF_GODMODE | CF_NOCLIP2 | CF_GODMODE2)))
	{
		mo->ResetAirSupply(true);
	}
	else if (level.time >= player->airFinished && level.time % 32 == 0)
	{
		// The damage grows with the time without air: 70 tics past the end make 70 / 35 + 2 = 4
		// points, tested every 32 tics.
		P_DamageMobj(mo, nullptr, nullptr, (level.time - player->airFinished) / TICRATE + 2, FName(NAME_Drowning), 0);
	}
}

// Runs the whole tic of one player, real or predicted. The order matters: cheats settle the body's
// flags, freezing trims the command, and only then do the steps that read the command run.
// Whatever makes sounds or changes the game beyond the body belongs behind the Predicting check,
// since a replay runs the same tic several times.
void P_PlayerThink(player_t *player)
{
	if (player->mo == nullptr)
	{
		I_Error("No player %td start\n", player - players + 1);
	}
	APlayerPawn *mo = player->mo;
	ticcmd_t *cmd = &player->cmd;

	if (debugfile != nullptr && !Predicting(player))
	{
		fprintf(debugfile, "tic %d for pl %td: (%d, %d, %d, %u) b:%02x p:%d y:%d f:%d s:%d u:%d\n", gametic,
			player - players, mo->x, mo->y, mo->z, unsigned(mo->angle >> 19), unsigned(cmd->ucmd.buttons),
			cmd->ucmd.pitch, cmd->ucmd.yaw, cmd->ucmd.forwardmove, cmd->ucmd.sidemove, cmd->ucmd.upmove);
	}

	EaseFov(player);

	if (player->inventoryTics != 0)
	{
		player->inventoryTics--;
	}
	player->cheatFlags &= ~CF_INTERPVIEW;
	// The flying form of noclip depends on the plain one, so turning the plain one off ends both.
	if ((player->cheatFlags & CF_NOCLIP2) && !(player->cheatFlags & CF_NOCLIP))
	{
		player->cheatFlags &= ~CF_NOCLIP2;
	}

	const AActor *def = mo->GetDefault();
	// The clipping flag is worked out anew each tic from the cheats and the class default, so
	// changing it on the body alone does not last.
	if ((player->cheatFlags & (CF_NOCLIP | CF_NOCLIP2)) || (def->flags & MF_NOCLIP))
	{
		mo->flags |= MF_NOCLIP;
	}
	else
	{
		mo->flags &= ~MF_NOCLIP;
	}
	if (player->cheatFlags & CF_NOCLIP2)
	{
		// Noclip2 lifts gravity. When it ends, gravity returns unless the player flies or the
		// class has none by default.
		mo->flags |= MF_NOGRAVITY;
	}
	else if (!(mo->flags2 & MF2_FLYING) && !(def->flags & MF_NOGRAVITY))
	{
		mo->flags &= ~MF_NOGRAVITY;
	}

	// Saved before the changes below, so the record shows what the player really pressed even when
	// the command is then overridden or frozen.
	player->lastUserButtons = player->lastUserCmd.buttons;
	player->lastUserCmd = cmd->ucmd;

	// After such an attack the next tic is a forced run straight ahead: turning and strafing are
	// dropped and the flag is used up.
	if (mo->flags & MF_JUSTATTACKED)
	{
		cmd->ucmd.yaw = 0;
		cmd->ucmd.forwardmove = 0x6400;
		cmd->ucmd.sidemove = 0;
		mo->flags &= ~MF_JUSTATTACKED;
	}

	bool totallyfrozen = P_IsPlayerTotallyFrozen(player);
	if (totallyfrozen)
	{
		// A total freeze leaves just the use button, and on the title level not even that. A
		// running half turn is cancelled because P_MovePlayer would carry it on.
		cmd->ucmd.buttons &= gamestate == GS_TITLELEVEL ? 0 : BT_USE;
		cmd->ucmd.pitch = cmd->ucmd.yaw = cmd->ucmd.roll = 0;
		cmd->ucmd.forwardmove = cmd->ucmd.sidemove = cmd->ucmd.upmove = 0;
		player->turnTicks = 0;
	}
	else if (player->cheatFlags & CF_FROZEN)
	{
		// The lighter freeze stops movement but lets the player turn, look and press buttons.
		cmd->ucmd.forwardmove = cmd->ucmd.sidemove = cmd->ucmd.upmove = 0;
	}

	// Jump wins over crouch. This must precede ThinkCrouch, which would otherwise push the player
	// down in the tic of the jump.
	if (cmd->ucmd.buttons & BT_JUMP)
	{
		cmd->ucmd.buttons &= ~BT_CROUCH;
	}

	ThinkCrouch(player, totallyfrozen);
	ThinkMusic(player);

	if (player->playerState == PST_DEAD)
	{
		player->Uncrouch();
		P_DeathThink(player);
		return;
	}

	if (player->jumpTics != 0)
	{
		// After a jump the counter runs from -1 downwards, and on the ground it returns to 0 at
		// -19. That makes 18 tics at the least between two jumps; in the air it keeps falling, so
		// a landing after a long flight frees the jump on the next tic.
		player->jumpTics--;
		if (player->onGround && player->jumpTics < -18)
		{
			player->jumpTics = 0;
		}
	}

	if (player->morphTimer != 0 && !Predicting(player))
	{
		mo->MorphPlayerThink();
	}

	ThinkPitch(player);

	// The press is compared with the previous buttons, so holding the button starts one turn.
	// P_MovePlayer then makes nine steps of 20 degrees.
	if ((cmd->ucmd.buttons & BT_TURN180) && !(player->oldButtons & BT_TURN180))
	{
		player->turnTicks = 9;
	}

	// While reactiontime runs, the player can look up and down and crouch, but can neither turn,
	// move nor jump.
	if (mo->reactiontime != 0)
	{
		mo->reactiontime--;
	}
	else
	{
		P_MovePlayer(player);
		ThinkJumpAndFly(player);
	}

	P_CalcHeight(player);

	if (!Predicting(player))
	{
		ThinkEffects(player);
	}
}

// Runs instead of the living player's tic from the moment of death: the view sinks, the body turns
// to its killer, the red and poison tints fade, and respawning is watched for.
void P_DeathThink(player_t *player)
{
	APlayerPawn *mo = player->mo;

	P_MovePsprites(player);
	player->onGround = mo->z <= mo->floorz;

	const PClass *chunk = PClass::FindClass("PlayerChunk");
	if (chunk != nullptr && mo->IsKindOf(chunk))
	{
		// A thrown head: the view sits low and tilts up.
		player->viewHeight = 6 * FRACUNIT;
		player->viewHeightDelta = 0;
		if (player->onGround && mo->pitch > HeadPitchTarget)
		{
			// An eighth of the remaining way each tic, so the tilt starts at about 2.4 degrees
			// from a level view and slows as it nears the target.
			mo->pitch += (HeadPitchTarget - mo->pitch) / 8;
		}
	}
	else if (!(mo->flags & MF_ICECORPSE))
	{
		player->viewHeightDelta = 0;
		if (player->viewHeight > 6 * FRACUNIT)
		{
			// The eye sinks one unit a tic to 6 units above the floor. The spring speed was
			// cleared before, or P_CalcHeight would lift the eye again.
			player->viewHeight -= FRACUNIT;
		}
		if (player->viewHeight < 6 * FRACUNIT)
		{
			player->viewHeight = 6 * FRACUNIT;
		}
		if (mo->pitch < 0)
		{
			mo->pitch += DeathPitchStep;
		}
		else if (mo->pitch > 0)
		{
			mo->pitch -= DeathPitchStep;
		}
		// Less than one step from level counts as level; without this the view would swing back
		// and forth. A pitch of 10 degrees goes to 7, 4 and then from 1 to 0.
		if (abs(mo->pitch) < DeathPitchStep)
		{
			mo->pitch = 0;
		}
	}
	P_CalcHeight(player);

	AActor *attacker = player->attacker;
	if (attacker != nullptr && attacker != mo)
	{
		angle_t delta;
		// The return value says which way to turn, and delta gets the size of the angle between
		// the view and the attacker.
		bool toLarger = P_FaceMobj(mo, attacker, &delta);
		// Tested on the full angle, before the division below: the tints hold until the view is
		// within 10 degrees of the killer, and then fade as they do without one.
		if (delta < FaceKillerNear)
		{
			if (player->damageCount != 0)
			{
				player->damageCount--;
			}
			if (player->poisonCount != 0)
			{
				player->poisonCount--;
			}
		}
		// An eighth of the gap, at most 5 degrees: 80 degrees off turns by 5, 24 degrees off by 3.
		delta /= 8;
		if (delta > FaceKillerStep)
		{
			delta = FaceKillerStep;
		}
		if (toLarger)
		{
			mo->angle += delta;
		}
		else
		{
			mo->angle -= delta;
		}
	}
	else
	{
		if (player->damageCount != 0)
		{
			player->damageCount--;
		}
		if (player->poisonCount != 0)
		{
			player->poisonCount--;
		}
	}

	bool use = (player->cmd.ucmd.buttons & BT_USE) != 0;
	if ((use || ((multiplayer || alwaysapplydmflags) && (dmflags & DF_FORCE_RESPAWN))) && !(dmflags2 & DF2_NO_RESPAWN))
	{
		// A person pressing use need not wait for respawnTime. Bots and a respawn forced by the
		// rules do.
		if (level.time >= player->respawnTime || (use && player->bot == nullptr))
		{
			player->bodyClass = nullptr;
			player->playerState = (multiplayer || (level.flags2 & LEVEL2_ALLOWRESPAWN)) ? PST_REBORN : PST_ENTER;
			if (mo->special1 > 2)
			{
				mo->special1 = 0;
			}
		}
	}
}

// Adjusts the sprite and scale with which a player's body is drawn. The values are changed in
// place, and actors without a player keep theirs.
void P_CheckPlayerSprite(AActor *actor, int &spritenum, fixed_t &scalex, fixed_t &scaley)
{
	player_t *player = actor->player;
	if (player == nullptr)
	{
		return;
	}
	int skinnum = player->userinfo.GetSkin();
	const FPlayerSkin *skin = R_SkinOf(skinnum);
	const bool noskin = (actor->flags4 & MF4_NOSKIN) != 0;
	if (skinnum != 0 && skin != nullptr && !noskin)
	{
		// The skin's scale stands in for the class's own.
		const AActor *def = actor->GetDefault();
		// Dividing by the class scale takes it out again, so that a scale given to this one actor
		// survives: 2.0 on a class of 1.0 with a skin of 0.5 gives 1.0. A class scale of 0 must
		// not be a divisor.
		if (def->scaleX != 0) scalex = fixed_t(int64_t(scalex) * skin->ScaleX / def->scaleX);
		if (def->scaleY != 0) scaley = fixed_t(int64_t(scaley) * skin->ScaleY / def->scaleY);
	}
	if (player->crouchFactor >= FRACUNIT * 3 / 4)
	{
		return;
	}
	int crouchspriteno = -1;
	APlayerPawn *body = player->mo;
	// The crouching sprite replaces just the standing one, or itself. Other sprites have no
	// crouched form and go to the squashing below.
	if (body != nullptr && actor->SpawnState != nullptr &&
		(spritenum == actor->SpawnState->Sprite || spritenum == body->crouchsprite))
	{
		crouchspriteno = body->crouchsprite;
	}
	else if (!noskin && skin != nullptr && (spritenum == skin->sprite || spritenum == skin->crouchsprite))
	{
		crouchspriteno = skin->crouchsprite;
	}
	if (crouchspriteno > 0)
	{
		spritenum = crouchspriteno;
	}
	else if (player->playerState != PST_DEAD)
	{
		// Without a crouching sprite the picture is drawn at half height. A dead player's is left
		// alone, as the body is lying down anyway.
		scaley /= 2;
	}
}

//==========================================================================
// The player record
//==========================================================================

player_t::player_t()
	: mo(nullptr), playerState(PST_LIVE), cmd{}, lastUserCmd{}, lastUserButtons(0), bodyClass(nullptr),
	desiredFov(0), fov(0), viewZ(0), viewHeight(0), viewHeightDelta(0), bobAmount(0), bobVelX(0), bobVelY(0),
	centering(false), turnTicks(0), attackHeld(false), useHeld(false), oldButtons(0), health(0),
	inventoryTics(0), classIndex(0), frags{}, fragCount(0), lastKillTime(0), multiKillCount(0), spreeCount(0),
	weaponState(0), heldWeapon(nullptr), nextWeapon(nullptr), cheatFlags(0), timeFreezer(0), refireCount(0),
	inconsistency(0), waiting(false), killCount(0), itemCount(0), secretCount(0), damageCount(0),
	bonusCount(0), hazardCount(0), hazardInterval(0), hazardType(NAME_None), poisonCount(0),
	poisonType(NAME_None), poisonPainType(NAME_None), poisoner(nullptr), attacker(nullptr), extraLight(0),
	fixedColormap(0), fixedLightLevel(0), morphTimer(0), morphedClass(nullptr), morphStyle(0),
	morphExitFlash(nullptr), premorphWeapon(nullptr), peckCount(0), jumpTics(0), onGround(false),
	respawnTime(0), camera(nullptr), airFinished(0), lastDamageType(NAME_None), musicActor(nullptr),
	musicTics(-1), settingsController(false), crouching(0), crouchDir(0), bot(nullptr), blendR(0),
	blendG(0), blendB(0), blendA(0), minPitch(0), maxPitch(0), crouchFactor(0), crouchOffset(0),
	crouchViewDelta(0), ConversationNPC(nullptr), ConversationPC(nullptr), ConversationNPCAngle(0), ConversationFaceTalker(false)
{
}

// Replaces one object by another in the record's pointers and returns how many changed.
// PropagateMark goes through the same pointers, so a new object pointer in the record has to be
// added to both.
size_t player_t::FixPointers(const DObject *old, DObject *notOld)
{
	size_t changed = 0;
	changed += FixObjPointer(mo, old, notOld);
	changed += FixObjPointer(poisoner, old, notOld);
	changed += FixObjPointer(attacker, old, notOld);
	changed += FixObjPointer(camera, old, notOld);
	changed += FixObjPointer(bot, old, notOld);
	changed += FixObjPointer(heldWeapon, old, notOld);
	// WP_NOCHANGE is a mark and not an object, so it must not be treated as a pointer here or in
	// the marking below.
	if (nextWeapon != WP_NOCHANGE)
	{
		changed += FixObjPointer(nextWeapon, old, notOld);
	}
	changed += FixObjPointer(premorphWeapon, old, notOld);
	changed += FixObjPointer(ConversationNPC, old, notOld);
	changed += FixObjPointer(ConversationPC, old, notOld);
	changed += FixObjPointer(musicActor, old, notOld);
	return changed;
}

size_t player_t::PropagateMark()
{
	GC::Mark(mo);
	GC::Mark(poisoner);
	GC::Mark(attacker);
	GC::Mark(camera);
	GC::Mark(bot.ObjRef());
	GC::Mark(heldWeapon);
	GC::Mark(ConversationNPC);
	GC::Mark(ConversationPC);
	GC::Mark(musicActor);
	GC::Mark(premorphWeapon);
	if (nextWeapon != WP_NOCHANGE)
	{
		GC::Mark(nextWeapon);
	}
	return sizeof(*this);
}

// Older brains do not archive their player; and the restored bot is in the game.
void player_t::RestoredBotJoins()
{
	// The bot is joined to this record, and the entry of the same name in the bot list is marked
	// as taken, so that it is not given out twice.
	bot->player = this;
	for (botinfo_t *info = bglobal.botList; info != nullptr; info = info->next)
	{
		if (info->name != nullptr && strcasecmp(info->name, userinfo.GetName()) == 0)
		{
			info->state = BOTINUSE_Yes;
			break;
		}
	}
}

// Reads and writes the record through one list of fields, so the order of the statements is the
// save format. Fields that came or went are tied to SaveVersion, and a new one needs its own
// version test or older saves are read out of step.
void player_t::Serialize(FArchive &arc)
{
	// Filled on loading and applied at the very end, because choosing the skin needs the checked
	// class index.
	FString skinName;

	arc << bodyClass << mo << camera << playerState << cmd;
	if (arc.IsLoading())
	{
		ReadUserInfo(arc, userinfo, skinName);
		if (playerState > PST_GONE)
		{
			Printf(TEXTCOLOR_RED "Player %td has an unknown state %d; taken as entering\n",
				this - players + 1, playerState);
			playerState = PST_ENTER;
		}
	}
	else
	{
		WriteUserInfo(arc, userinfo);
	}
	arc << desiredFov << fov << viewZ << viewHeight << viewHeightDelta << bobAmount << bobVelX << bobVelY
		<< centering << health << inventoryTics;
	if (arc.IsLoading())
	{
		// A damaged save may hold angles that are no number, or wider than any view the game
		// makes: at most 179 degrees asked for, zoomed at most ten times either way.
		desiredFov = std::isfinite(desiredFov) ? clamp(desiredFov, 5.f, 179.f) : 90.f;
		fov = std::isfinite(fov) ? clamp(fov, 0.1f, 1790.f) : desiredFov;
	}
	if (SaveVersion < 4513)
	{
		bool dropped = false;
		// Older saves hold one more bool here. It is read to keep the position and then dropped.
		arc << dropped;
	}
	arc << fragCount << spreeCount << multiKillCount << lastKillTime << heldWeapon;
	// Must stand directly before nextWeapon, whose value may be the WP_NOCHANGE mark instead of an
	// object.
	AllowAllOnesOnce(arc);
	arc << nextWeapon << cheatFlags << refireCount << inconsistency;
	arc << killCount << itemCount << secretCount << damageCount << bonusCount << hazardCount << poisonCount
		<< poisoner << attacker << extraLight << fixedColormap << fixedLightLevel;
	arc << morphTimer << morphedClass << morphStyle << morphExitFlash << premorphWeapon << peckCount << jumpTics
		<< respawnTime << airFinished << turnTicks << oldButtons;
	if (SaveVersion >= 4929)
	{
		arc << hazardType << hazardInterval;
	}
	// Before 4514 a bool says whether the brain's fields follow at the end of the record.
	bool oldBot = bot != nullptr;
	if (SaveVersion >= 4514)
	{
		arc << bot;
		if (arc.IsLoading() && bot != nullptr)
		{
			RestoredBotJoins();
		}
	}
	else
	{
		arc << oldBot;
	}
	arc << blendR << blendG << blendB << blendA;
	if (SaveVersion < 3427)
	{
		// Old saves kept these two values with the player. They pass through local words because
		// they now belong to the body, which may be missing.
		WORD accuracy = mo != nullptr ? WORD(mo->accuracy) : 0, stamina = mo != nullptr ? WORD(mo->stamina) : 0;
		arc << accuracy << stamina;
		if (arc.IsLoading() && mo != nullptr)
		{
			mo->accuracy = accuracy;
			mo->stamina = stamina;
		}
	}
	if (arc.IsLoading() && SaveVersion < 4041)
	{
		weaponState = WORD(((cheatFlags >> 14) & 1) | ((cheatFlags & 0x37000000) >> 23));
		cheatFlags &= 0xC8FFBFFF;
	}
	if (SaveVersion < 4527)
	{
		BYTE oldstate = BYTE(weaponState);
		arc << oldstate;
		weaponState = oldstate;
	}
	else
	{
		arc << weaponState;
	}
	arc << logText << ConversationNPC << ConversationPC << ConversationNPCAngle << ConversationFaceTalker;
	for (int &f : frags)
	{
		arc << f;
	}
	for (pspdef_t &psp : psprites)
	{
		arc << psp;
	}
	arc << classIndex << crouchFactor << crouching << crouchDir << crouchViewDelta << lastUserCmd << lastUserButtons;
	if (arc.IsLoading())
	{
		unsigned numclasses = PlayerClasses.Size();
		// The class list may be shorter than when the game was saved. Index 0 passes even with an
		// empty list, so later users must check the size, as GetSpawnClass does.
		if (classIndex != 0 && classIndex >= numclasses)
		{
			Printf(TEXTCOLOR_RED "Player %td has class %d of %u; the first class is used\n", this - players + 1,
				classIndex, numclasses);
			classIndex = 0;
		}
	}
	if (SaveVersion >= 3475)
	{
		arc << poisonType << poisonPainType;
	}
	else if (arc.IsLoading() && poisoner != nullptr)
	{
		// Older saves lack the poison types, so they are taken from the poisoner; without a pain
		// type of its own, its damage type serves for both.
		poisonType = poisoner->DamageType;
		poisonPainType = poisoner->PainType != NAME_None ? FName(poisoner->PainType) : FName(poisoner->DamageType);
	}
	if (SaveVersion >= 3599)
	{
		arc << timeFreezer;
	}
	else if (arc.IsLoading())
	{
		cheatFlags &= ~0x8000;
	}
	if (arc.IsLoading() && SaveVersion < 3640)
	{
		cheatFlags &= ~0x20000;
	}
	if (SaveVersion >= 3780)
	{
		arc << settingsController;
	}
	else if (arc.IsLoading())
	{
		// Saves from before this field give the right to change settings to the arbitrator of the
		// net game.
		settingsController = this - players == Net_Arbitrator;
	}
	if (SaveVersion >= 4505)
	{
		arc << onGround;
	}
	else if (arc.IsLoading() && mo != nullptr)
	{
		// Worked out by the same test as in P_MovePlayer; the two should stay alike.
		onGround = mo->z <= mo->floorz || (mo->flags2 & MF2_ONACTOR) || (mo->BounceFlags & BOUNCE_QVBBOUNCER) ||
			(cheatFlags & CF_NOCLIP2);
	}
	if (SaveVersion < 4514 && oldBot)
	{
		if (arc.IsLoading())
		{
			bot = new DBot;
		}
		bot->SerializeInPlayer(arc);
		if (arc.IsLoading())
		{
			RestoredBotJoins();
		}
	}
	if (arc.IsLoading())
	{
		// All buttons count as held before the load, so one that is down at that moment is not
		// taken as a fresh press, which for the half turn would spin the player.
		oldButtons = ~0u;
		lastUserButtons = ~0u;
		if (skinName.Len() > 0)
		{
			userinfo.SkinChanged(skinName.GetChars(), classIndex);
		}
	}
	if (SaveVersion >= 4522)
	{
		arc << musicActor << musicTics;
	}
}

// The object system's pointer substitution reaches the records of the players in the game.
static size_t FixPlayerPointers(DObject *old, DObject *notOld)
{
	size_t changed = 0;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		// Slots that are not in the game are passed over, so their records keep whatever pointers
		// they hold.
		if (playeringame[i])
		{
			changed += players[i].FixPointers(old, notOld);
		}
	}
	return changed;
}

static struct FPlayerSubstitution
{
	// The constructor of this static object registers the function before the game starts; nothing
	// has to call it.
	FPlayerSubstitution()
	{
		DObject::AddPointerSubstituter(SUBST_Players, FixPlayerPointers);
	}
} PlayerSubstitution;

FArchive &operator<<(FArchive &arc, player_t *&p)
{
	// A player pointer always refers to an element of the players array, so the archive gets the
	// base, element size and count in place of a raw address.
	return arc.SerializePointer(players, reinterpret_cast<BYTE **>(&p), sizeof(player_t), MAXPLAYERS);
}

void player_t::SetLogNumber(int num)
{
	char lumpname[16];
	snprintf(lumpname, sizeof(lumpname), "LOG%d", num);
	int lump = Wads.CheckNumForName(lumpname);
	if (lump == -1)
	{
		// With no such lump the present log text stays as it is.
		return;
	}
	FMemLump data = Wads.ReadLump(lump);
	FString text = data.GetString();
	SetLogText(text.GetChars());
}

void player_t::SetLogText(const char *text)
{
	// The record keeps the text for later display, while the console shows it at once.
	logText = text;
	AddToConsole(-1, "\034F");
	AddToConsole(-1, text);
	AddToConsole(-1, "\n");
}

int player_t::GetSpawnClass()
{
	// The index can lie outside the list when the list is empty or has shrunk; then no spawn mask
	// applies.
	if (classIndex >= PlayerClasses.Size())
	{
		return 0;
	}
	return static_cast<const APlayerPawn *>(GetDefaultByType(PlayerClasses[classIndex].Type))->SpawnMask;
}

void player_t::SendPitchLimits() const
{
	// The limits depend on the renderer of this machine, so they are sent as a net command for the
	// other machines to use the same ones. Other players' records and a missing renderer send
	// nothing.
	if (this - players != consoleplayer || Renderer == nullptr)
	{
		return;
	}
	Net_WriteByte(DEM_PITCHLIMITS);
	Net_WriteByte(uint8_t(Renderer->GetMaxViewPitch(false)));
	Net_WriteByte(uint8_t(Renderer->GetMaxViewPitch(true)));
}

bool player_t::CanCrouch() const
{
	return morphTimer == 0 || (mo != nullptr && (mo->PlayerFlags & PPF_CROUCHABLEMORPH));
}

void player_t::Uncrouch()
{
	// A standing player is left entirely alone, so viewHeight and its spring are reset only when
	// there was a crouch to end.
	if (crouchFactor != FRACUNIT)
	{
		crouchFactor = FRACUNIT;
		crouchOffset = 0;
		crouchDir = 0;
		crouching = 0;
		crouchViewDelta = 0;
		// A slot in the game may have no body yet (or no more) when the level changes.
		if (mo != nullptr)
		{
			viewHeight = mo->ViewHeight;
		}
	}
}

fixed_t player_t::GetDeltaViewHeight() const
{
	// An eighth of the way from the present eye height to the resting one: 8 units too low gives
	// 1.0. The body must exist.
	return (mo->ViewHeight + crouchViewDelta - viewHeight) >> 3;
}

//==========================================================================
// Prediction
//==========================================================================

CVAR(Bool, cl_noprediction, false, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, cl_predict_specials, true, CVF_ARCHIVE | CVF_GLOBAL);

CUSTOM_CVAR(Float, cl_predict_lerpscale, 0.05f, CVF_ARCHIVE | CVF_GLOBAL)
{
	// A correction in progress is dropped, as its tic count times the new scale would make the
	// view jump.
	P_PredictionLerpReset();
}

CUSTOM_CVAR(Float, cl_predict_lerpthreshold, 2.00f, CVF_ARCHIVE | CVF_GLOBAL)
{
	// Keeps the threshold above zero, so that a correction can end before it arrives exactly at
	// the target.
	if (self < 0.1f)
	{
		self = 0.1f;
	}
	P_PredictionLerpReset();
}

namespace
{
	// The local record and the body's field block before the replay. The record is copied by its
	// own assignment; the body's fields form a plain record, so a byte-exact copy restores them.
	player_t PredictionPlayerBackup;
	// Covers only the plain field block; the world links outside it are saved separately below.
	FActorRecord PredictionActorBackup;
	TObjPtr<AInventory> PredictionInvFirstBackup;
	bool PredictionActive;
	// The body's sector links: the sectors it touched in list order, the node before the body's
	// in each sector's touching-thing list, and the whole thing list of its sector.
	TArray<sector_t *> PredictionTouchingSectorsBackup;
	// Runs parallel to PredictionTouchingSectorsBackup: the same index belongs to the same sector.
	// Null means that the body's node stood at the head.
	TArray<msecnode_t *> PredictionSector_sprev_Backup;
	TArray<AActor *> PredictionSectorListBackup;

	// Where the previous replay left the body, with the tic it belongs to. A tic of 0 means no
	// position is stored.
	PredictPos PredictionLast;
	PredictPos PredictionLerpFrom;
	PredictPos PredictionLerpResult;
	int PredictionLerptics;

	// While a prediction is pending, what the backups point at stays alive: the replay may have
	// dropped the last live reference (a cleared target, a used item), and the undo puts it back.
	void MarkPredictionBackup()
	{
		if (!PredictionActive)
		{
			return;
		}
		PredictionPlayerBackup.PropagateMark();
		// The saved block is a plain copy that the collector does not know about, so its object
		// pointers are listed by hand; a new one in the block needs a line here.
		FActorRecord &r = PredictionActorBackup;
		GC::Mark(r.target);
		GC::Mark(r.previousTarget);
		GC::Mark(r.heardActor);
		GC::Mark(r.LookCursorActor);
		GC::Mark(r.tracer);
		GC::Mark(r.master);
		GC::Mark(r.goal);
		GC::Mark(r.PoisonSource);
		GC::Mark(r.Inventory);
		GC::Mark(PredictionInvFirstBackup);
		// Taken by reference, because marking can clear the entry of a destroyed actor, which
		// P_UnPredictPlayer then passes over.
		for (AActor *&a : PredictionSectorListBackup)
		{
			GC::Mark(a);
		}
	}

	struct FPredictionRoots
	{
		FPredictionRoots()
		{
			GC::AddRootMarker(GC::ROOT_Players, MarkPredictionBackup);
		}
	} PredictionRoots;
}

void P_PredictionLerpReset()
{
	PredictionLast.tic = PredictionLerpFrom.tic = PredictionLerpResult.tic = 0;
	PredictionLerptics = 0;
}

// Goes the given fraction from one point to the other and says whether the correction should go
// on. It works in doubles, where the difference of two far-apart fixed-point positions cannot
// overflow.
bool P_LerpCalculate(const PredictPos &from, const PredictPos &to, PredictPos &result, float scale)
{
	double fx = from.x / 65536.0, fy = from.y / 65536.0, fz = from.z / 65536.0;
	double tx = to.x / 65536.0, ty = to.y / 65536.0, tz = to.z / 65536.0;
	double rx = (tx - fx) * scale + fx;
	double ry = (ty - fy) * scale + fy;
	double rz = (tz - fz) * scale + fz;
	result.x = fixed_t(lround(rx * 65536.0));
	result.y = fixed_t(lround(ry * 65536.0));
	result.z = fixed_t(lround(rz * 65536.0));
	double dx = rx - tx, dy = ry - ty, dz = rz - tz;
	double distsq = dx * dx + dy * dy + dz * dz;
	// The squared distance is compared with the setting as it stands. With 2.0 and a scale of 0.05
	// a tic, an error of 8 units ends on tic 17: 1.6 units are left at 0.80 (2.56), and 1.2 at
	// 0.85 (1.44).
	return distsq > cl_predict_lerpthreshold && scale <= 1.f;
}

// Runs the local player's commands that have been made but not yet confirmed, so that the view
// answers at once. Anything the replay changes must be covered by the backups here and undone in
// P_UnPredictPlayer.
void P_PredictPlayer(player_t *player)
{
	if (cl_noprediction || singletics || demoplayback || player->mo == nullptr ||
		player != &players[consoleplayer] || player->playerState != PST_LIVE || !netgame ||
		(player->cheatFlags & CF_PREDICTING) || gametic == maketic)
	{
		return;
	}
	APlayerPawn *act = player->mo;

	// Copied before any flag is changed, so the undo also brings back the pickup and wall-pushing
	// flags and clears CF_PREDICTING.
	PredictionPlayerBackup = *player;
	PredictionActorBackup = *static_cast<FActorRecord *>(act);
	PredictionInvFirstBackup = act->InvFirst;
	PredictionActive = true;

	// The replayed body must not collect items or push walls, as those effects lie outside the
	// backups.
	act->flags &= ~MF_PICKUP;
	act->flags2 &= ~MF2_CANPUSHWALLS;
	player->cheatFlags |= CF_PREDICTING;

	PredictionTouchingSectorsBackup.Clear();
	PredictionSector_sprev_Backup.Clear();
	for (msecnode_t *n = act->touchingSectors; n != nullptr; n = n->m_tnext)
	{
		sector_t *sec = n->m_sector;
		PredictionTouchingSectorsBackup.Push(sec);
		// The list is walked from the head to find the node just before the body's; finding the
		// body first leaves prev null.
		msecnode_t *prev = nullptr;
		for (msecnode_t *s = sec->touching_thinglist; s != nullptr; s = s->m_snext)
		{
			if (s->m_thing == act)
			{
				break;
			}
			prev = s;
		}
		PredictionSector_sprev_Backup.Push(prev);
	}
	PredictionSectorListBackup.Clear();
	if (!(act->flags & MF_NOSECTOR) && act->Sector != nullptr)
	{
		for (AActor *a = act->Sector->thinglist; a != nullptr; a = a->sectorNext)
		{
			PredictionSectorListBackup.Push(a);
		}
	}

	// The block nodes leave their cells but are kept: the undo links the same nodes back.
	for (FBlockNode *block = act->blockNodes; block != nullptr; block = block->chainNext)
	{
		if (block->cellNext != nullptr)
		{
			block->cellNext->cellPrevLink = block->cellPrevLink;
		}
		*block->cellPrevLink = block->cellNext;
	}
	// The replay builds block nodes of its own. The old ones stay reachable through the saved
	// record, which still points at them.
	act->blockNodes = nullptr;

	// Smoothing is off for scales below 0.01, and when ticdup is not 1.
	bool dolerp = cl_predict_lerpscale >= 0.01f && ticdup == 1;
	bool nointerpolate = R_GetViewInterpolationStatus();
	bool docorrection = false;

	for (int tic = gametic; tic < maketic; ++tic)
	{
		if (!nointerpolate)
		{
			R_RebuildViewInterpolation(player);
		}
		// The commands lie in a ring buffer, so the tic number is taken modulo its length.
		player->cmd = localcmds[tic % LOCALCMDTICS];
		P_PlayerThink(player);
		player->mo->Tick();

		// Compares where the last replay ended with where this one puts the body in the same tic.
		// Only whole units of x and y count, so tiny differences do not start a correction.
		if (dolerp && PredictionLast.tic > 0 && PredictionLast.tic == tic && !nointerpolate)
		{
			docorrection = (PredictionLast.x >> 16) != (player->mo->x >> 16) ||
				(PredictionLast.y >> 16) != (player->mo->y >> 16);
			if (docorrection && developer)
			{
				Printf("Lerp! Ltic (%d) && Ptic (%d) | Lx (%d) && Px (%d) | Ly (%d) && Py (%d)\n", PredictionLast.tic,
					tic, PredictionLast.x >> 16, player->mo->x >> 16, PredictionLast.y >> 16, player->mo->y >> 16);
			}
		}
	}

	if (dolerp)
	{
		if (nointerpolate)
		{
			P_PredictionLerpReset();
		}
		else if (docorrection)
		{
			PredictionLerpFrom = PredictionLerptics > 0 ? PredictionLerpResult : PredictionLast;
			PredictionLerptics = 1;
		}
		AActor *mo = player->mo;
		// The last tic replayed is maketic - 1. The true position is stored before the smoothing
		// below moves the body, or the next comparison would measure against a smoothed point.
		PredictionLast = { maketic - 1, mo->x, mo->y, mo->z };
		if (PredictionLerptics > 0)
		{
			if (PredictionLerpFrom.tic > 0 &&
				P_LerpCalculate(PredictionLerpFrom, PredictionLast, PredictionLerpResult,
					PredictionLerptics * cl_predict_lerpscale))
			{
				PredictionLerptics++;
				// The body stands at the smoothed point just until the undo restores the saved
				// record.
				mo->SetXYZ(PredictionLerpResult.x, PredictionLerpResult.y, PredictionLerpResult.z);
			}
			else
			{
				PredictionLerptics = 0;
			}
		}
	}
}

// Takes back the whole replay. Without a pending prediction, shown by CF_PREDICTING, it does
// nothing, so an extra call does no harm.
void P_UnPredictPlayer()
{
	player_t *player = &players[consoleplayer];
	if (!(player->cheatFlags & CF_PREDICTING))
	{
		return;
	}
	APlayerPawn *act = player->mo;
	// The camera, the selected item and the inventory display time are kept from now and not from
	// the backup, so that a choice made in between is not lost.
	AActor *savedcamera = player->camera;
	TObjPtr<AInventory> savedinvsel = act->InvSel;
	int savedinventorytics = player->inventoryTics;

	*player = PredictionPlayerBackup;
	player->camera = savedcamera;
	PredictionActive = false;

	// The body leaves its present lists while its links are still those of the replay. Once the
	// old record is copied back, those links would be gone and the lists would keep pointing at
	// it.
	act->UnlinkFromWorld();
	P_DelSector_List();
	*static_cast<FActorRecord *>(act) = PredictionActorBackup;
	// Lies outside the copied field block, so it is restored on its own.
	act->InvFirst = PredictionInvFirstBackup;

	if (!(act->flags & MF_NOSECTOR) && act->Sector != nullptr)
	{
		// Rebuild the sector's thing list exactly: insert at the head from the last to the first.
		sector_t *sec = act->Sector;
		sec->thinglist = nullptr;
		for (int i = int(PredictionSectorListBackup.Size()) - 1; i >= 0; --i)
		{
			// An actor destroyed meanwhile has left the list (the collector cleared the entry).
			AActor *a = PredictionSectorListBackup[i];
			if (a == nullptr || (a->ObjectFlags & OF_EuthanizeMe))
			{
				continue;
			}
			a->sectorNext = sec->thinglist;
			if (sec->thinglist != nullptr)
			{
				sec->thinglist->sectorPrevLink = &a->sectorNext;
			}
			a->sectorPrevLink = &sec->thinglist;
			sec->thinglist = a;
		}

		// A new touching-sector list from the saved sectors, in their old order.
		msecnode_t *list = nullptr;
		// Each call puts its node in front of the list, so going from the last sector to the first
		// gives the old order.
		for (int i = int(PredictionTouchingSectorsBackup.Size()) - 1; i >= 0; --i)
		{
			list = P_AddSecnode(PredictionTouchingSectorsBackup[i], act, list);
		}
		act->touchingSectors = list;

		// P_AddSecnode puts the body's node at the head of each sector's touching-thing list; move
		// it back behind the node that preceded it before.
		for (int i = int(PredictionTouchingSectorsBackup.Size()) - 1; i >= 0; --i)
		{
			msecnode_t *prev = PredictionSector_sprev_Backup[i];
			if (prev == nullptr)
			{
				// The body was at the head before, which is where P_AddSecnode has just put it.
				continue;
			}
			sector_t *sec2 = PredictionTouchingSectorsBackup[i];
			msecnode_t *node = sec2->touching_thinglist;
			while (node != nullptr && node->m_thing != act)
			{
				node = node->m_snext;
			}
			if (node == nullptr || node == prev)
			{
				continue;
			}
			// The old predecessor must still be in this list: a node of an actor destroyed
			// meanwhile has been freed.
			msecnode_t *probe = sec2->touching_thinglist;
			// prev is only compared with the nodes of the list and not followed until it is found
			// there, since its memory may have been freed.
			while (probe != nullptr && probe != prev)
			{
				probe = probe->m_snext;
			}
			if (probe == nullptr)
			{
				continue;
			}
			// Take it out...
			if (node->m_sprev != nullptr)
			{
				node->m_sprev->m_snext = node->m_snext;
			}
			else
			{
				sec2->touching_thinglist = node->m_snext;
			}
			if (node->m_snext != nullptr)
			{
				node->m_snext->m_sprev = node->m_sprev;
			}
			// ...and put it back after its old predecessor.
			node->m_sprev = prev;
			// Ordinary insertion into a doubly linked list: the node takes over the successor,
			// whose back link is set if it exists, before prev is pointed at the node.
			node->m_snext = prev->m_snext;
			if (prev->m_snext != nullptr)
			{
				prev->m_snext->m_sprev = node;
			}
			prev->m_snext = node;
		}
	}

	// The same block nodes go back to their old places in their cells: after the node whose link
	// pointed at them, else before their old successor; when both have gone (destroyed meanwhile),
	// at the head of the cell.
	for (FBlockNode *block = act->blockNodes; block != nullptr; block = block->chainNext)
	{
		// The search starts at the head link of the cell. The saved link address is compared but
		// not followed, because the node that held it may be gone.
		FBlockNode **link = &blocklinks[block->cellIndex];
		FBlockNode **found = nullptr;
		for (FBlockNode **probe = link; ; probe = &(*probe)->cellNext)
		{
			if (probe == block->cellPrevLink || (*probe != nullptr && *probe == block->cellNext))
			{
				found = probe;
				break;
			}
			if (*probe == nullptr)
			{
				break;
			}
		}
		if (found == nullptr)
		{
			found = link;
		}
		// The node takes over the link that was found and whatever it pointed at. If A stood
		// before C and B belongs between them, the link is A's, B points to C, and C's back link
		// moves into B.
		block->cellPrevLink = found;
		block->cellNext = *found;
		*found = block;
		if (block->cellNext != nullptr)
		{
			block->cellNext->cellPrevLink = &block->cellNext;
		}
	}

	act->InvSel = savedinvsel;
	player->inventoryTics = savedinventorytics;
}

//==========================================================================
// Player classes and colour sets
//==========================================================================

TArray<FPlayerClass> PlayerClasses;

// Tells whether a skin number is in the class's list; with an empty list no skin fits.
bool FPlayerClass::CheckSkin(int skin)
{
	for (int s : Skins)
	{
		if (s == skin)
		{
			return true;
		}
	}
	return false;
}

const char *GetPrintableDisplayName(const PClass *cls)
{
	const char *name = cls->Meta.GetMetaString(APMETA_DisplayName);
	return name != nullptr ? name : cls->TypeName.GetChars();
}

// Checks a class in an order in which each test relies on the one before: it exists, it is a
// player body, it has a display name. Each failure prints its reason, and the caller leaves the
// class out.
bool ValidatePlayerClass(const PClass *cls, const char *name)
{
	if (cls == nullptr)
	{
		Printf("Unknown player class '%s'\n", name);
		return false;
	}
	if (!cls->IsDescendantOf(RUNTIME_CLASS(APlayerPawn)))
	{
		Printf("Invalid player class '%s'\n", name);
		return false;
	}
	if (cls->Meta.GetMetaString(APMETA_DisplayName) == nullptr)
	{
		Printf("Missing displayname for player class '%s'\n", name);
		return false;
	}
	return true;
}

void SetupPlayerClasses()
{
	// Starts from an empty list, so a second call does not enter the classes twice. Classes that
	// fail the check are left out and the others move up, so their index can differ from their
	// place in gameinfo.
	PlayerClasses.Clear();
	for (FName name : gameinfo.PlayerClasses)
	{
		const PClass *cls = PClass::FindClass(name);
		if (ValidatePlayerClass(cls, name.GetChars()))
		{
			FPlayerClass newclass;
			newclass.Type = cls;
			if (GetDefaultByType(cls)->flags6 & MF6_NOMENU)
			{
				newclass.Flags |= PCF_NOMENU;
			}
			PlayerClasses.Push(newclass);
		}
	}
}

CCMD(clearplayerclasses)
{
	// Has an effect only while a key configuration is being parsed; typed at the console it leaves
	// the list alone.
	if (ParsingKeyConf)
	{
		PlayerClasses.Clear();
	}
}

CCMD(addplayerclass)
{
	if (!ParsingKeyConf || argv.argc() < 2)
	{
		return;
	}
	const PClass *cls = PClass::FindClass(argv[1]);
	if (!ValidatePlayerClass(cls, argv[1]))
	{
		return;
	}
	FPlayerClass newclass;
	newclass.Type = cls;
	for (int arg = 2; arg < argv.argc(); ++arg)
	{
		if (strcasecmp(argv[arg], "nomenu") == 0)
		{
			newclass.Flags |= PCF_NOMENU;
		}
		else
		{
			// An unknown flag is reported, but the class is still added.
			Printf("Unknown flag '%s' for player class '%s'\n", argv[arg], argv[1]);
		}
	}
	PlayerClasses.Push(newclass);
}

CCMD(playerclasses)
{
	for (unsigned i = 0; i < PlayerClasses.Size(); ++i)
	{
		Printf("%3u: Class = %s, Name = %s\n", i, PlayerClasses[i].Type->TypeName.GetChars(),
			GetPrintableDisplayName(PlayerClasses[i].Type));
	}
}

// Null stands both for an unknown class and for one without actor information; P_GetPlayerColorSet
// and P_EnumPlayerColorSets both rely on that.
TMap<int, FPlayerColorSet> *GetPlayerColors(FName classname)
{
	const PClass *cls = PClass::FindClass(classname);
	if (cls == nullptr || cls->ActorInfo == nullptr)
	{
		return nullptr;
	}
	return cls->ActorInfo->ColorSetTable;
}

FPlayerColorSet *P_GetPlayerColorSet(FName classname, int setnum)
{
	TMap<int, FPlayerColorSet> *sets = GetPlayerColors(classname);
	return sets != nullptr ? sets->CheckKey(setnum) : nullptr;
}

void P_EnumPlayerColorSets(FName classname, TArray<int> *out)
{
	// The caller's list is emptied first, so it comes back empty when the class has no colour
	// sets.
	out->Clear();
	TMap<int, FPlayerColorSet> *sets = GetPlayerColors(classname);
	if (sets == nullptr)
	{
		return;
	}
	TMap<int, FPlayerColorSet>::Iterator it(*sets);
	TMap<int, FPlayerColorSet>::Pair *pair;
	while (it.NextPair(pair))
	{
		out->Push(pair->Key);
	}
	// An empty list has no first element to take the address of.
	if (out->Size() > 1)
	{
		// The map gives its keys in no fixed order, and sorting makes the result the same each
		// time.
		std::stable_sort(&(*out)[0], &(*out)[0] + out->Size());
	}
}

//==========================================================================
// The actions of a player's death states
//==========================================================================

static FRandom pr_skullpop("SkullPop");

// The sound of a player's sound class for a logical name, tried first with the last damage type.
static int SkinnedSoundFor(AActor *self, const char *name)
{
	FName damagetype = self->player != nullptr ? self->player->lastDamageType : FName(NAME_None);
	if (damagetype != NAME_None)
	{
		FString typed;
		// With the name *death and the damage type Fire, *death-Fire is tried first and plain
		// *death after it.
		typed.Format("%s-%s", name, damagetype.GetChars());
		int id = S_FindSkinnedSound(self, FName(typed.GetChars()));
		if (id != 0)
		{
			return id;
		}
	}
	return S_FindSkinnedSound(self, FName(name));
}

// Picks the death cry by going down a list while no sound has been found: hard fall, weak death,
// the violent deaths by health, then the ordinary one. An actor with a death sound of its own, or
// without a player, skips the list.
DEFINE_ACTION_FUNCTION(AActor, A_PlayerScream)
{
	if (self->player == nullptr || int(self->DeathSound) != 0)
	{
		if (int(self->DeathSound) != 0)
		{
			S_Sound(self, CHAN_VOICE, int(self->DeathSound), 1, ATTN_NORM);
		}
		else
		{
			S_Sound(self, CHAN_VOICE, "*death", 1, ATTN_NORM);
		}
		return;
	}

	int sound = 0;
	int chan = CHAN_VOICE;
	if (FallingDamageMode() != 0 && self->velz <= -39 * FRACUNIT)
	{
		sound = S_FindSkinnedSound(self, FName("*splat"));
		chan = CHAN_BODY;
	}
	if (sound == 0 && self->special1 < 10)
	{
		sound = SkinnedSoundFor(self, "*wimpydeath");
	}
	if (sound == 0 && self->health <= -50)
	{
		// From -50 to -99 the crazy death is tried before the extreme one; at -100 and below the
		// choice starts with the extreme one.
		if (self->health > -100)
		{
			sound = SkinnedSoundFor(self, "*crazydeath");
		}
		if (sound == 0)
		{
			sound = SkinnedSoundFor(self, "*xdeath");
		}
		if (sound == 0)
		{
			sound = SkinnedSoundFor(self, "*gibbed");
			chan = CHAN_BODY;
		}
	}
	if (sound == 0)
	{
		sound = SkinnedSoundFor(self, "*death");
	}
	if (chan != CHAN_VOICE)
	{
		// A cry on the body channel silences the listed channels first; 1 and 2 are not among them
		// and play on.
		for (int c : { 0, 3, 4, 5, 6, 7 })
		{
			S_StopSound(self, c);
		}
	}
	S_Sound(self, chan, sound, 1, ATTN_NORM);
}

// Throws off the head and makes it the player's new body. The old body stays behind without a
// player, which is what A_CheckPlayerDone waits for.
DEFINE_ACTION_FUNCTION(AActor, A_SkullPop)
{
	const PClass *chunk = PClass::FindClass("PlayerChunk");
	const PClass *spawntype = ParameterIndex >= 0 ? EvalExpressionClass(ParameterIndex, self) : nullptr;
	// A missing or unsuitable class falls back to BloodySkull. If that cannot be a player's body
	// either, nothing is changed.
	if (spawntype == nullptr || chunk == nullptr || !spawntype->IsDescendantOf(chunk))
	{
		spawntype = PClass::FindClass("BloodySkull");
		// The player moves into the head, so it must be a body a player can have.
		if (spawntype == nullptr || !spawntype->IsDescendantOf(RUNTIME_CLASS(APlayerPawn)))
		{
			return;
		}
	}

	// The body stops being solid before the head appears inside its space, or the two would block
	// each other.
	self->flags &= ~MF_SOLID;
	AActor *head = AActor::StaticSpawn(spawntype, self->x, self->y, self->z + 48 * FRACUNIT, NO_REPLACE);
	if (head == nullptr)
	{
		return;
	}
	// Random2 lies between -255 and 255, so each sideways speed stays just under 2 units a tic.
	// The upward speed is 2.0 plus at most a quarter unit.
	head->velx = pr_skullpop.Random2() * 512;
	head->vely = pr_skullpop.Random2() * 512;
	head->velz = pr_skullpop() * 64 + 2 * FRACUNIT;

	// The player moves into the head.
	player_t *player = self->player;
	// The old body lets go of the player before the inventory moves over, so two bodies do not
	// claim the same record at once.
	self->player = nullptr;
	head->player = player;
	head->ObtainInventory(self);
	// Health and angle go along, so the record and its new body agree and the view does not jump.
	head->health = self->health;
	head->angle = self->angle;
	if (player != nullptr)
	{
		player->mo = static_cast<APlayerPawn *>(head);
		player->damageCount = 32;
	}
	// Anyone who was watching through the old body, the player included, now watches the head.
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && players[i].camera == self)
		{
			players[i].camera = head;
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_CheckPlayerDone)
{
	// A body that still belongs to a player stays; one whose player has moved on, to a head or a
	// new body, is removed.
	if (self->player == nullptr)
	{
		self->Destroy();
	}
}
