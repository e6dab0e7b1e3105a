// The record of a player slot, the player's user settings and the body class every player
// class descends from.
#ifndef __D_PLAYER_H__
#define __D_PLAYER_H__

#include <stdint.h>

#include "d_protocol.h"
#include "actor.h"
#include "gamestat.h"
#include "qstring.h"
#include "tarray.h"
#include "tmap.h"
#include "name.h"
#include "dobjgc.h"
#include "p_pspr.h"
#include "a_weaponslots.h"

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

// The player's user information: the settings each player chooses (the console variables with the
// user-info flag) as this slot's copy. The built-in settings are typed fields; settings that add-ons
// define are kept by key as text in their variable's form. Every node holds the same copies: they
// change only through the tic stream, the net-game start, demos, bots and savegames.
struct userinfo_t
{
	FString Name = "Player";
	int Team = 255;						// 255: no team
	float MoveBob = 0.25f;				// bob while moving
	float StillBob = 0;					// bob while standing
	const char *GetName() const { return Name.GetChars(); }
	int GetTeam() const { return Team; }
	// The bob factors in 16.16.
	fixed_t GetMoveBob() const;
	fixed_t GetStillBob() const;

	// The autoaim setting in degrees, and the angle it gives: 0 while the server forbids autoaim.
	float aimdist = 35.f;
	int GetAimDist() const;
	int Gender = 0;						// 0 male, 1 female, 2 neutral
	int GetGender() const { return Gender; }

	// The skin (an index into the skin list), the player colour (0xRRGGBB) and the colour set of
	// the player's class (-1: the free colour).
	int Skin = 0;
	uint32_t Color = 0x40CF00;
	int ColorSet = 0;
	int GetSkin() const { return Skin; }
	uint32_t GetColor() const { return Color; }
	int GetColorSet() const { return ColorSet; }
	// Stores the skin the name gives for the class (its own skin for "base", an unknown name or a
	// skin the class may not use) and returns it.
	int SkinChanged(const char *skinname, int playerclass);
	int SkinNumChanged(int skinnum) { return Skin = skinnum; }
	int ColorSetChanged(int setnum) { return ColorSet = setnum; }
	uint32_t ColorChanged(uint32_t colour) { return Color = colour & 0xFFFFFF; }
	// A colour text as the colour variable reads it; the free colour is chosen (colour set -1).
	uint32_t ColorChanged(const char *text);

	bool NeverSwitch = false;			// never switch to a weapon picked up
	int PlayerClass = 0;				// index into the player class list; -1 random
	bool NoAutostartMap = false;		// the statistics screen waits for the player
	bool GetNeverSwitch() const { return NeverSwitch; }
	bool GetNoAutostartMap() const { return NoAutostartMap; }
	int GetPlayerClassNum() const { return PlayerClass; }
	// The class of the player class list entry; callers test GetPlayerClassNum for -1 first.
	const PClass *GetPlayerClassType() const;
	// In team play a number that names no team is replaced by a random team.
	int TeamChanged(int team);
	int GenderChanged(const char *gender);
	int PlayerClassChanged(const char *classname);
	int PlayerClassNumChanged(int classnum) { return PlayerClass = classnum; }

	// The settings of add-on user variables, by key, with the type of their variable.
	struct ModSetting
	{
		FName Key;
		int Type;						// ECVarType of the variable
		FString Value;					// in the variable's text form
	};
	TArray<ModSetting> ModSettings;

	// Every setting back to the default of its variable; the add-on settings are taken anew from
	// the variables that exist now.
	void Reset();
	// The keys in their fixed order: the built-in settings, then the add-on ones.
	void GetKeys(TArray<FName> &keys) const;
	// The text under which a key is written (Name, ColorSet, an add-on variable's own name).
	static const char *KeyText(FName key);
	bool HasKey(FName key) const;
	// A setting's value as its variable's text (Skin, Gender and PlayerClass as their numbers).
	FString GetValueText(FName key) const;
	// Sets a setting from text as its variable would read it; Skin, Gender and PlayerClass take
	// their numbers. A key the player lacks is ignored.
	void SetValueText(FName key, const char *text);
};

class AWeapon;
class DBot;
class FArchive;

// Cheat and state bits of player_t::cheatFlags.
enum
{
	CF_NOCLIP = 0x1,
	CF_GODMODE = 0x2,
	CF_NOMOMENTUM = 0x4,			// the view sits at a fixed height above the body, no bob
	CF_NOTARGET = 0x8,
	CF_CHASECAM = 0x20,
	CF_FROZEN = 0x40,				// movement input is dropped
	CF_REVERTPLEASE = 0x80,			// the next movement step puts the camera back on the body
	CF_FRIGHTENING = 0x400,
	CF_INSTANTWEAPSWITCH = 0x800,
	CF_TOTALLYFROZEN = 0x1000,		// all input but use is dropped
	CF_PREDICTING = 0x2000,			// the tic is a client-side prediction replay
	CF_INTERPVIEW = 0x4000,			// interpolate the view's turn on the next frames
	CF_DRAIN = 0x10000,
	CF_HIGHJUMP = 0x40000,
	CF_DOUBLEFIRINGSPEED = 0x200000,
	CF_EXTREMELYDEAD = 0x400000,
	CF_INFINITEAMMO = 0x800000,
	CF_BUDDHA2 = 0x1000000,
	CF_GODMODE2 = 0x2000000,
	CF_BUDDHA = 0x8000000,
	CF_NOCLIP2 = 0x40000000,		// flying through everything
};

// WP_NOCHANGE, the weapon-pointer value that means no weapon change is pending, comes with the
// weapon layers (p_pspr.h).

// One player slot, for the whole program. Copying copies every field (the prediction backup and
// the savegame loader rely on it); the object pointers are roots of the collector through
// PropagateMark while the slot is in the game.
struct player_t
{
	player_t();
	player_t(const player_t &other) = default;
	player_t &operator=(const player_t &other) = default;
	~player_t() = default;

	APlayerPawn *mo;					// the body, or null; the first field
	BYTE playerState;					// playerstate_t
	ticcmd_t cmd;						// the command of the tic being run
	usercmd_t lastUserCmd;				// the user command of the previous tic
	DWORD lastUserButtons;				// the buttons of lastUserCmd one tic earlier
	userinfo_t userinfo;
	const PClass *bodyClass;			// the body class to spawn; null: from the user settings
	float desiredFov;
	float fov;							// eased toward the desired one
	fixed_t viewZ;						// eye height in the world; 1 until the level's first tic has run
	fixed_t viewHeight;					// eye height above the body's z
	fixed_t viewHeightDelta;			// recovery of viewHeight after a landing squat
	fixed_t bobAmount;
	fixed_t bobVelX, bobVelY;			// the player's own momentum record that drives the bob
	bool centering;						// the view pitch is brought back to level
	BYTE turnTicks;						// tics left of a half turn
	bool attackHeld;
	bool useHeld;
	DWORD oldButtons;					// the buttons of the previous tic's command
	int health;							// mirrors the body's health
	int inventoryTics;
	BYTE classIndex;					// index in PlayerClasses
	int frags[MAXPLAYERS];				// frags of this player against each other player
	int fragCount;
	int lastKillTime;
	BYTE multiKillCount;
	BYTE spreeCount;
	WORD weaponState;
	AWeapon *heldWeapon;
	AWeapon *nextWeapon;				// WP_NOCHANGE: no change pending
	int cheatFlags;						// CF_ bits
	int timeFreezer;					// non-zero while a time-freeze power runs
	short refireCount;
	short inconsistency;				// the tic at which the player's consistency value differed
	bool waiting;						// the player's node is late with its commands
	int killCount, itemCount, secretCount;
	int damageCount, bonusCount;
	int hazardCount;
	int hazardInterval;
	FName hazardType;
	int poisonCount;
	FName poisonType;
	FName poisonPainType;
	TObjPtr<AActor> poisoner;
	TObjPtr<AActor> attacker;
	int extraLight;
	short fixedColormap;				// -1: none
	short fixedLightLevel;				// -1: none
	pspdef_t psprites[NUMPSPRITES] = {};	// the weapon sprite layers
	int morphTimer;						// 0: not morphed
	const PClass *morphedClass;
	int morphStyle;
	const PClass *morphExitFlash;
	TObjPtr<AWeapon> premorphWeapon;
	int peckCount;
	int jumpTics;						// 0: may jump; -1 at a jump, then counts down
	bool onGround;
	int respawnTime;					// level tic from which a dead player respawns by itself
	TObjPtr<AActor> camera;				// the actor whose view is drawn, or null
	int airFinished;
	FName lastDamageType;
	TObjPtr<AActor> musicActor;
	SBYTE musicTics;					// negative: no music change pending
	bool settingsController;			// may change server settings in a network game
	SBYTE crouching;					// request: -1 crouch down, 1 stand up, 0 none
	SBYTE crouchDir;					// crouch in progress: 1 up, -1 down, 0 none
	TObjPtr<DBot> bot;					// the bot brain, null for a human
	float blendR, blendG, blendB, blendA;
	FString logText;
	int logNumber = 0;					// the communicator message the log shows
	int minPitch;						// how far up the view may pitch (negative)
	int maxPitch;						// how far down
	fixed_t crouchFactor;				// body height factor, 0.5 crouched to 1.0 standing
	fixed_t crouchOffset;
	fixed_t crouchViewDelta;
	TObjPtr<AActor> ConversationNPC;
	TObjPtr<AActor> ConversationPC;
	angle_t ConversationNPCAngle;
	bool ConversationFaceTalker;
	FWeaponSlots weapons;				// the ten weapon slots; rebuilt with the body, not saved

	// Replaces old by notOld in every pointer of the record; the number changed.
	size_t FixPointers(const DObject *old, DObject *notOld);
	// Marks the record's objects; the record's size, counted as the collector's work.
	size_t PropagateMark();
	// The savegame record. Loading refuses what it cannot read with the archive error.
	void Serialize(FArchive &arc);
	// A brain read with the record takes this player and marks its definition in the game.
	void RestoredBotJoins();
	// Shows the text of the lump "LOG<n>" when it exists; otherwise keeps the old text.
	void SetLogNumber(int num);
	void SetLogText(const char *text);
	// The spawn mask of the player's class: the map-thing class bits it may see.
	int GetSpawnClass();
	// Sends the renderer's pitch limits as a net command: for the console player's record only.
	void SendPitchLimits() const;
	bool CanCrouch() const;
	void Uncrouch();
	fixed_t GetDeltaViewHeight() const;
};

// A pointer to a player record is archived as its slot number; loading checks it.
FArchive &operator<<(FArchive &arc, player_t *&p);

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

	// Scales the two movement values of a tic command for this body: walking or running speed,
	// the speed of the inventory, too hurt to run.
	virtual void TweakSpeeds(int &forward, int &side);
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
	// The current body takes the height its crouch gives it; any other living body stands at its
	// class's height.
	void Tick() override;
	// The body's own sounds and the player sounds of its sound class, in every gender.
	void MarkPrecacheSounds() const override;
	void AddInventory(AInventory *item) override;
	void RemoveInventory(AInventory *item) override;
	bool UseInventory(AInventory *item) override;
	bool UpdateWaterLevel(fixed_t oldz, bool splash = true) override;
	virtual void ThrowPoisonBag() {}
	// A morphed player's own think, run by the player think; the morphed body classes give it.
	virtual void MorphPlayerThink() {}
	virtual void ActivateMorphWeapon();
	virtual void FilterCoopRespawnInventory(APlayerPawn *oldmo);
	// A voodoo doll's death kills its player's body too.
	void Die(AActor *source, AActor *inflictor, int dmgflags = 0) override;
	// Deathmatch starts: every key that opens some lock.
	virtual void GiveDeathmatchInventory();
	void GiveDefaultInventory();
	// Builds the player's weapon slots for this body's class (the standard set, then the local
	// player's own changes, sent to every node).
	void SetupWeaponSlots();
	int GetMaxHealth() const;
	// The player sound class: a skin's own name when the player wears a skin of its own, else the
	// class's sound class meta value, else "player".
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

// Whether the actor is a player's own body (not a voodoo doll, not a plain actor).
inline bool IsPlayerBody(const AActor *actor)
{
	return actor != nullptr && actor->player != nullptr && (const AActor *)actor->player->mo == actor;
}

// The selectable player classes, in the order of the player set-up; a player's classIndex indexes
// this list.
struct FPlayerClass
{
	const PClass *Type = nullptr;		// a descendant of APlayerPawn
	DWORD Flags = 0;					// PCF_ bits
	TArray<int> Skins;					// the skins that may be used with this class

	bool CheckSkin(int skin);
};

enum
{
	PCF_NOMENU = 1,						// hidden from the player set-up menu
};

extern TArray<FPlayerClass> PlayerClasses;

// Builds PlayerClasses from the game information's list, once the actor definitions are loaded.
void SetupPlayerClasses();
// True for an existing player body class with a display name; otherwise prints why not.
bool ValidatePlayerClass(const PClass *cls, const char *name);
// The class's display name, or its class name when it has none.
const char *GetPrintableDisplayName(const PClass *cls);

struct FPlayerColorSet;
// The colour sets of the named class; null when it has none.
TMap<int, FPlayerColorSet> *GetPlayerColors(FName classname);
FPlayerColorSet *P_GetPlayerColorSet(FName classname, int setnum);
// The numbers of the class's colour sets, ascending.
void P_EnumPlayerColorSets(FName classname, TArray<int> *out);

#endif
