// One player slot. For now the fields the console and the game ticker read; the player code adds
// the rest.
#ifndef __D_PLAYER_H__
#define __D_PLAYER_H__

#include <stdint.h>

#include "d_protocol.h"
#include "actor.h"
#include "doomstat.h"
#include "qstring.h"
#include "p_pspr.h"

class APlayerPawn;

// The player states. The numbers are fixed: they are compared and stored as such.
enum playerstate_t
{
	PST_LIVE,		// playing, or camera
	PST_DEAD,		// dead on the ground, view follows the killer
	PST_REBORN,		// ready to restart or respawn
	PST_ENTER,		// entering a level
	PST_GONE,		// the player has left the game
};

// The player's user information, as far as it is kept yet: the name shown in messages.
struct userinfo_t
{
	FString Name = "Player";
	int Team = 255;						// 255: no team
	const char *GetName() const { return Name.GetChars(); }
	int GetTeam() const { return Team; }

	// The autoaim setting in degrees, and the angle it gives: 0 while the server forbids autoaim.
	float aimdist = 35.f;
	int GetAimDist() const;
	int Gender = 0;						// 0 male, 1 female, 2 neutral
	int GetGender() const { return Gender; }
};

struct player_t
{
	APlayerPawn *mo = nullptr;			// the body, or null; the first field
	bool settings_controller = false;	// may change server settings in a network game
	int playerstate = PST_LIVE;
	ticcmd_t cmd = {};					// the command of the tic being run
	uint32_t oldbuttons = 0;			// the buttons of the previous tic's command
	int16_t inconsistant = 0;			// the tic at which the player's consistency value differed
	bool waiting = false;				// the player's node is late with its commands
	userinfo_t userinfo;
	TObjPtr<AActor> camera = nullptr;	// the actor whose view is drawn, or null
	// Read by the play ticker.
	fixed_t viewZ = 0;					// eye height; 1 until the level's first tic has run
	int timeFreezer = 0;				// non-zero while a time-freeze power runs
	class DBot *bot = nullptr;			// the bot brain, null for a human

	// The level's tallies, the frags and the life of the body.
	int killcount = 0, itemcount = 0, secretcount = 0;
	int frags[MAXPLAYERS] = {};			// frags of this player against each other player
	int fragcount = 0;
	int health = 0;						// mirrors the body's health
	int cheats = 0;						// CF_ bits
	BYTE classIndex = 0;				// the player class the body was made from

	// What attacks read of the player: the weapon in hand (null for none) and the body height
	// factor of crouching (0.5 crouched to 1.0 standing).
	class AWeapon *heldWeapon = nullptr;
	fixed_t crouchFactor = FRACUNIT;
	// Read and written by damage, death and poison.
	BYTE playerState = PST_LIVE;
	uint32_t cheatFlags = 0;			// CF_ bits
	int morphTimer = 0;					// tics left of a morph, 0 when not morphed
	int damageCount = 0;				// strength of the red damage tint
	TObjPtr<AActor> attacker = nullptr;	// who last hurt the player
	FName lastDamageType = NAME_None;
	int poisonCount = 0;
	FName poisonType = NAME_None;
	FName poisonPainType = NAME_None;
	TObjPtr<AActor> poisoner = nullptr;
	int fragCount = 0;
	BYTE spreeCount = 0;
	BYTE multiKillCount = 0;
	int lastKillTime = 0;
	int killCount = 0;
	int respawnTime = 0;
	int extraLight = 0;
	// Movement: the player's own horizontal momentum that drives the view bob (kept in step with
	// the body by slides and friction), and the crouch state (1.0 standing; a negative view offset).
	fixed_t bobVelX = 0, bobVelY = 0;
	fixed_t crouchOffset = 0;
	// The weapon in hand, the one to switch to and the weapon sprite layers (p_pspr.cpp).
	pspdef_t psprites[NUMPSPRITES] = {};
	WORD weaponState = 0;				// WF_ bits set by the ready actions
	AWeapon *nextWeapon = nullptr;		// WP_NOCHANGE while no change is pending
	bool attackHeld = false;			// the attack button was held when the weapon last fired
	SWORD refireCount = 0;				// consecutive refires
	fixed_t bobAmount = 0;				// this tic's view bob amplitude
	int airFinished = 0;				// level time at which the held breath runs out
	// The eyes' height above the body's feet, and its change this tic (the think step moves them).
	fixed_t viewHeight = 0;
	fixed_t viewHeightDelta = 0;

	// Read by the actor's pitch setter: how far up (negative) and down the view may pitch.
	int minPitch = -1073217536;
	int maxPitch = 1073217536;
	// Read by vertical movement and landing: the tics before the next jump, and how far the view
	// height moves back towards the body's eye height this tic.
	int jumpTics = 0;
	fixed_t GetDeltaViewHeight() const;
};

// Cheat bits of player_t::cheats.
enum
{
	CF_CHASECAM = 0x20,
};
// Cheat bits the actor's facing setters set.
enum
{
	CF_INTERPVIEW = 0x4000,			// interpolate the view's turn on the next frames
};
// Cheat bits read by the movement code.
enum
{
	CF_NOMOMENTUM = 0x4,
};

// Bits of player_t::cheatFlags that damage, death and poison read or set.
enum
{
	CF_GODMODE = 0x2,
	CF_PREDICTING = 0x2000,
	CF_DRAIN = 0x10000,
	CF_EXTREMELYDEAD = 0x400000,
	CF_BUDDHA2 = 0x1000000,
	CF_GODMODE2 = 0x2000000,
	CF_BUDDHA = 0x8000000,
};

// Cheat bits the weapon sprite code reads.
enum
{
	CF_INSTANTWEAPSWITCH = 0x800,
	CF_DOUBLEFIRINGSPEED = 0x200000,
};

// The player flag word.
enum
{
	PPF_NOTHRUSTWHENINVUL = 1,
	PPF_CANSUPERMORPH = 2,
	PPF_CROUCHABLEMORPH = 4,
};

// The body a player moves: the player class's defaults, as its definition sets them.
class APlayerPawn : public AActor
{
	DECLARE_CLASS(APlayerPawn, AActor)
	HAS_OBJECT_POINTERS
public:
	DWORD PlayerFlags;
	fixed_t AttackZOffset;
	fixed_t JumpZ;
	fixed_t GruntSpeed;
	fixed_t FallingScreamMinSpeed, FallingScreamMaxSpeed;
	int SpawnMask;
	fixed_t ViewHeight;
	fixed_t UseRange;
	fixed_t AirCapacity;
	fixed_t ForwardMove1, ForwardMove2;
	fixed_t SideMove1, SideMove2;
	int MaxHealth;
	int MugShotMaxHealth;
	int RunHealth;
	FNameNoInit MorphWeapon;
	const PClass *FlechetteType;
	FTextureIDNoInit ScoreIcon;
	int crouchsprite;
	PalEntry DamageFade;
	TObjPtr<AInventory> InvFirst;		// the first item shown in the inventory bar
	TObjPtr<AInventory> InvSel;			// the selected item of the inventory bar

	// Animations and the choice of weapon (p_playerpawn.cpp).
	virtual void PlayIdle();			// See sequence -> Spawn
	virtual void PlayRunning();			// Spawn sequence -> See
	void PlayAttacking();				// Missile state, when there is one
	void PlayAttacking2();				// Melee state, when there is one
	// The best owned weapon (for that ammunition when ammotype is set), made the next weapon and
	// switched to; null when none is usable.
	AWeapon *PickNewWeapon(const PClass *ammotype);
	AWeapon *BestWeapon(const PClass *ammotype);
	// Picking up ammunition may switch away from a wimpy weapon or an empty hand.
	void CheckWeaponSwitch(const PClass *ammotype);

	// The body's life (p_playerpawn.cpp). A body that is not its player's mo (a voodoo doll)
	// passes items on to the real body.
	void Serialize(FArchive &arc) override;
	void BeginPlay() override;
	void PostBeginPlay() override;
	void AddInventory(AInventory *item) override;
	void RemoveInventory(AInventory *item) override;
	bool UseInventory(AInventory *item) override;
	bool UpdateWaterLevel(fixed_t oldz, bool splash = true) override;
	virtual void ThrowPoisonBag() {}
	virtual void MorphPlayerThink() {}
	virtual void ActivateMorphWeapon();
	virtual void FilterCoopRespawnInventory(APlayerPawn *oldmo);
	void GiveDefaultInventory();
	int GetMaxHealth() const;
	// The player sound class: the class's sound class meta value, else "player".
	FName GetSoundClass() const;
	// Starts a new breath; true when the player was out of air (then, with playGasp, "*gasp" plays).
	bool ResetAirSupply(bool playGasp = true);
};

// The head a dying body throws; the player's view follows it.
class APlayerChunk : public APlayerPawn
{
	DECLARE_CLASS(APlayerChunk, APlayerPawn)
};

extern player_t players[MAXPLAYERS];

#endif
