// Weapon sprites: the five layers each player draws over the view (weapon, muzzle flash and the
// targeter's three), each running its own state chain with its own tic countdown, and the weapon
// routines that drive them: raising, lowering, readiness, firing, refiring and the bob.
// Layers are set only through P_SetPsprite, which runs zero-tic states and actions on the way.
#ifndef __P_PSPR_H__
#define __P_PSPR_H__

#include "basictypes.h"

struct FState;
struct player_t;
struct PClass;
class AActor;
class AWeapon;
class FArchive;

// The layers of a player's psprites array.
enum psprnum_t
{
	PSPR_WEAPON = 0,
	PSPR_FLASH = 1,
	PSPR_TARGETCENTER = 2,
	PSPR_TARGETLEFT = 3,
	PSPR_TARGETRIGHT = 4,
	NUMPSPRITES = 5,
};

// One weapon sprite layer. A null state means the layer is off.
struct pspdef_t
{
	FState *state;
	int tics;				// -1 lasts forever
	fixed_t offsetX;		// screen offsets in 320x200 units
	fixed_t offsetY;
	int sprite;
	int frame;
	bool tickPending;		// set for every layer at the start of a tic; a layer counts down only while set
};

// The layer's savegame form; tickPending is not saved.
FArchive &operator<<(FArchive &arc, pspdef_t &psp);

// offsetY of a raised and of a lowered weapon, and the step of one raise or lower.
enum
{
	WeaponTop = 0x206000,
	WeaponBottom = 0x800000,
	WeaponSwitchSpeed = 0x60000,
};

// The value of player_t::nextWeapon while no weapon change is pending: no object has this address.
#define WP_NOCHANGE (reinterpret_cast<AWeapon *>(~uintptr_t(0)))

// player_t::weaponState bits.
enum
{
	WF_WEAPONREADY = 0x001,			// may fire the primary attack
	WF_WEAPONBOBBING = 0x002,
	WF_WEAPONREADYALT = 0x004,		// may fire the alternate attack
	WF_WEAPONSWITCHOK = 0x008,
	WF_DISABLESWITCH = 0x010,		// a pending change is cancelled
	WF_WEAPONRELOADOK = 0x020,
	WF_WEAPONZOOMOK = 0x040,
	WF_REFIRESWITCHOK = 0x080,		// a pending switch may interrupt refiring
	WF_USER1OK = 0x100,
	WF_USER2OK = 0x200,
	WF_USER3OK = 0x400,
	WF_USER4OK = 0x800,
};

// Flag word of A_WeaponReady.
enum
{
	WRF_NoBob = 0x1,
	WRF_NoSwitch = 0x2,
	WRF_NoPrimary = 0x4,
	WRF_NoSecondary = 0x8,
	WRF_NoFire = WRF_NoPrimary | WRF_NoSecondary,
	WRF_AllowReload = 0x10,
	WRF_AllowZoom = 0x20,
	WRF_DisableSwitch = 0x40,
	WRF_AllowUser1 = 0x80,
	WRF_AllowUser2 = 0x100,
	WRF_AllowUser3 = 0x200,
	WRF_AllowUser4 = 0x400,
};

// Bob styles of the weapon property.
enum
{
	AF_BobNormal,
	AF_BobInverse,
	AF_BobAlpha,
	AF_BobInverseAlpha,
	AF_BobSmooth,
	AF_BobInverseSmooth,
};

// The most states one P_SetPsprite call runs. A chain of zero-tic states that loops (easy to
// make with sv_fastweapons 2, which turns every state without an action into a zero-tic one)
// would otherwise hold the tic forever; the layer stops on the state it reached.
enum { MAX_PSPRITE_STATE_CHAIN = 1000 };

// Marks every layer of every player in the game as due for its countdown.
// Whether the body carries the power that gives weapons their powered sister.
bool HasWeaponLevel2(AActor *body);

void P_NewPspriteTick();
// Sets a layer's state (null turns it off), running zero-tic states and, unless nofunction, the
// actions on the way with the body as actor and the held weapon as state owner.
void P_SetPsprite(player_t *player, int position, FState *state, bool nofunction = false);
// Clears the layers and brings the held weapon up; with weaponUp it is shown at once in its ready state.
void P_SetupPsprites(player_t *player, bool weaponUp);
void P_BringUpWeapon(player_t *player);
void P_DropWeapon(player_t *player);
void P_FireWeapon(player_t *player, FState *state = nullptr);
void P_FireWeaponAlt(player_t *player, FState *state = nullptr);
void P_CheckWeaponFire(player_t *player);
void P_CheckWeaponSwitch(player_t *player);
void P_CheckWeaponButtons(player_t *player);
// The per-tic countdown of the layers and the weapon checks; run once per tic by the player think.
void P_MovePsprites(player_t *player);
// The bob offsets of the layer, for drawing. Smoothing advances once per call (once per frame).
void P_BobWeapon(player_t *player, pspdef_t *psp, fixed_t *x, fixed_t *y);
// The pitch of a player hit-scan or projectile attack; the target found, when asked for.
angle_t P_BulletSlope(AActor *mo, AActor **pLineTarget = nullptr);
void P_GunShot(AActor *mo, bool accurate, const PClass *pufftype, angle_t pitch);
// The turn of a sawing melee weapon towards its victim: 4.5-degree steps, snapping to 90/21
// degrees short of it.
void SawTurnTowards(AActor *self, AActor *victim);

// The ready routines of weapon code; each takes the body.
void DoReadyWeaponToSwitch(AActor *self, bool switchable = true);
void DoReadyWeaponDisableSwitch(AActor *self, int disable);
void DoReadyWeaponToFire(AActor *self, bool primary = true, bool secondary = true);
void DoReadyWeaponToBob(AActor *self);
void DoReadyWeaponToGeneric(AActor *self, int paramflags);
void DoReadyWeapon(AActor *self);

#endif
