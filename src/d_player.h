// One player slot. For now the fields the console and the game ticker read; the player code adds
// the rest.
#ifndef __D_PLAYER_H__
#define __D_PLAYER_H__

#include <stdint.h>

#include "d_protocol.h"
#include "actor.h"
#include "doomstat.h"
#include "qstring.h"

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

	// Read by the actor's pitch setter: how far up (negative) and down the view may pitch.
	int minPitch = -1073217536;
	int maxPitch = 1073217536;

	// Read by vertical movement and landing: the eye height above the body and its recovery after a
	// squat, the tics before the next jump, the morph countdown (0: not morphed).
	fixed_t viewHeight = 0;
	fixed_t viewHeightDelta = 0;
	int jumpTics = 0;
	int morphTimer = 0;
	// How far the view height moves back towards the body's eye height this tic.
	fixed_t GetDeltaViewHeight() const;
};

// Cheat bits of player_t::cheats.
enum
{
	CF_GODMODE = 0x2,
	CF_CHASECAM = 0x20,
	CF_INTERPVIEW = 0x4000,			// interpolate the view's turn on the next frames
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
};

extern player_t players[MAXPLAYERS];

#endif
