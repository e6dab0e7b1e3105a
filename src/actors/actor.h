// The actor record: AActor is the one class behind every monster, item, projectile, decoration and
// player body. Its fields live in FActorRecord, a plain base whose copy is memberwise, so copying
// one actor's defaults onto another (a class's default object, skip_super, patches) copies the
// actor part field by field and never touches the thinker part.
// An actor is made by the class system as a copy of its class's default actor; the constructor
// writes nothing, so every field keeps the default the class gave it.
#ifndef __ACTOR_H__
#define __ACTOR_H__

#include "basictypes.h"
#include "dthinker.h"
#include "info.h"
#include "m_fixed.h"
#include "name.h"
#include "s_sound.h"
#include "tables.h"
#include "tflags.h"
#include "textures.h"
#include "renderstyle.h"

class AActor;
class AInventory;
class FDecalBase;
struct FKestelDialogueNode;
struct FBlockNode;
struct msecnode_t;
struct sector_t;
struct secplane_t;
struct subsector_t;
struct line_t;
struct player_t;
class FSharedStringArena;

// A texture id kept in an object that is made as a copy of its class's defaults: unlike
// FTextureID, constructing one writes nothing, so the copied value stays.
class FTextureIDNoInit
{
public:
	FTextureIDNoInit() {}
	FTextureIDNoInit &operator=(const FTextureID &id)
	{
		bits = id.GetIndex();
		return *this;
	}
	operator FTextureID() const
	{
		return FSetTextureID(bits);
	}
	bool isValid() const { return FTextureID(*this).isValid(); }
	bool isNull() const { return FTextureID(*this).isNull(); }
	void SetNull() { *this = FNullTextureID(); }

private:
	int bits;
};

// The named bits of the flag words. Bits named in the definition language are written as they are
// named there; the rest are the engine's own.
enum ActorFlag : uint32_t
{
	MF_SPECIAL = 1u << 0,
	MF_SOLID = 1u << 1,
	MF_SHOOTABLE = 1u << 2,
	MF_NOSECTOR = 1u << 3,
	MF_NOBLOCKMAP = 1u << 4,
	MF_AMBUSH = 1u << 5,
	MF_JUSTHIT = 1u << 6,
	MF_JUSTATTACKED = 1u << 7,
	MF_SPAWNCEILING = 1u << 8,
	MF_NOGRAVITY = 1u << 9,
	MF_DROPOFF = 1u << 10,
	MF_PICKUP = 1u << 11,
	MF_NOCLIP = 1u << 12,
	MF_FLOAT = 1u << 14,
	MF_TELEPORT = 1u << 15,
	MF_MISSILE = 1u << 16,
	MF_DROPPED = 1u << 17,
	MF_SHADOW = 1u << 18,
	MF_NOBLOOD = 1u << 19,
	MF_CORPSE = 1u << 20,
	MF_INFLOAT = 1u << 21,
	MF_COUNTKILL = 1u << 22,
	MF_COUNTITEM = 1u << 23,
	MF_SKULLFLY = 1u << 24,
	MF_NOTDMATCH = 1u << 25,
	MF_SPAWNSOUNDSOURCE = 1u << 26,
	MF_FRIENDLY = 1u << 27,
	MF_NOLIFTDROP = 1u << 29,
	MF_STEALTH = 1u << 30,
	MF_ICECORPSE = 1u << 31,
	MF_HIDDENBYMORPH = 1u << 28,	// the morphed form hides this body; it goes when it dies
};
enum ActorFlag2 : uint32_t
{
	MF2_DONTREFLECT = 1u << 0,
	MF2_WINDTHRUST = 1u << 1,
	MF2_DONTSEEKINVISIBLE = 1u << 2,
	MF2_BLASTED = 1u << 3,
	MF2_FLYING = 1u << 4,
	MF2_FLOORCLIP = 1u << 5,
	MF2_SPAWNFLOAT = 1u << 6,
	MF2_NOTELEPORT = 1u << 7,
	MF2_RIPPER = 1u << 8,
	MF2_PUSHABLE = 1u << 9,
	MF2_SLIDESONWALLS = 1u << 10,
	MF2_ONACTOR = 1u << 11,
	MF2_CANPASS = 1u << 12,
	MF2_CANNOTPUSH = 1u << 13,
	MF2_THRUGHOST = 1u << 14,
	MF2_BOSS = 1u << 15,
	MF2_DONTTRANSLATE = 1u << 16,
	MF2_NODAMAGETHRUST = 1u << 17,
	MF2_TELESTOMP = 1u << 18,
	MF2_FLOATBOB = 1u << 19,
	MF2_THRUACTORS = 1u << 20,
	MF2_ACTIVATEIMPACT = 1u << 21,
	MF2_CANPUSHWALLS = 1u << 22,
	MF2_ACTIVATEMCROSS = 1u << 23,
	MF2_ACTIVATEPCROSS = 1u << 24,
	MF2_CANTLEAVEFLOORPIC = 1u << 25,
	MF2_NONSHOOTABLE = 1u << 26,
	MF2_INVULNERABLE = 1u << 27,
	MF2_DORMANT = 1u << 28,
	MF2_ARGSDEFINED = 1u << 29,
	MF2_SEEKERMISSILE = 1u << 30,
	MF2_REFLECTIVE = 1u << 31,
};
enum ActorFlag3 : uint32_t
{
	MF3_FLOORHUGGER = 1u << 0,
	MF3_CEILINGHUGGER = 1u << 1,
	MF3_NORADIUSDMG = 1u << 2,
	MF3_GHOST = 1u << 3,
	MF3_ALWAYSPUFF = 1u << 4,
	MF3_SPECIALFLOORCLIP = 1u << 5,
	MF3_DONTSPLASH = 1u << 6,
	MF3_HATENOSIGHT = 1u << 7,
	MF3_DONTOVERLAP = 1u << 8,
	MF3_DONTMORPH = 1u << 9,
	MF3_DONTSQUASH = 1u << 10,
	MF3_EXPLOCOUNT = 1u << 11,
	MF3_FULLVOLACTIVE = 1u << 12,
	MF3_ISMONSTER = 1u << 13,
	MF3_SKYEXPLODE = 1u << 14,
	MF3_STAYMORPHED = 1u << 15,
	MF3_DONTBLAST = 1u << 16,
	MF3_CANBLAST = 1u << 17,
	MF3_NOTARGET = 1u << 18,
	MF3_DONTGIB = 1u << 19,
	MF3_NOBLOCKMONST = 1u << 20,
	MF3_CRASHED = 1u << 21,			// a frozen body that has come to rest
	MF3_FULLVOLDEATH = 1u << 22,
	MF3_AVOIDMELEE = 1u << 23,
	MF3_SCREENSEEKER = 1u << 24,
	MF3_FOILINVUL = 1u << 25,
	MF3_NOTELEOTHER = 1u << 26,
	MF3_BLOODLESSIMPACT = 1u << 27,
	MF3_NOEXPLODEFLOOR = 1u << 28,
	MF3_WARNBOT = 1u << 29,			// bots dodge this missile (set at start-up, no definition name)
	MF3_PUFFONACTORS = 1u << 30,
	MF3_HATEHUNTPLAYERS = 1u << 31,
};
enum ActorFlag4 : uint32_t
{
	MF4_HATEIGNOREPLAYERS = 1u << 0,
	MF4_QUICKTORETALIATE = 1u << 1,
	MF4_NOICEDEATH = 1u << 2,
	MF4_BOSSDEATH = 1u << 3,
	MF4_RANDOMIZE = 1u << 4,
	MF4_NOSKIN = 1u << 5,
	MF4_FIXMAPTHINGPOS = 1u << 6,
	MF4_ACTLIKEBRIDGE = 1u << 7,
	MF4_KESTELDAMAGE = 1u << 8,
	MF4_CANUSEWALLS = 1u << 9,
	MF4_MISSILEMORE = 1u << 10,
	MF4_MISSILEEVENMORE = 1u << 11,
	MF4_FORCERADIUSDMG = 1u << 12,
	MF4_DONTFALL = 1u << 13,
	MF4_SEESDAGGERS = 1u << 14,
	MF4_INCOMBAT = 1u << 15,
	MF4_LOOKALLAROUND = 1u << 16,
	MF4_STANDSTILL = 1u << 17,
	MF4_SPECTRAL = 1u << 18,
	MF4_SCROLLMOVED = 1u << 19,
	MF4_NOSPLASHALERT = 1u << 20,
	MF4_SYNCHRONIZED = 1u << 21,
	MF4_NOTARGETSWITCH = 1u << 22,
	MF4_VERTICALDRAG = 1u << 23,		// pushed down from a low ceiling: the vertical speed dies away
	MF4_DONTHARMCLASS = 1u << 24,
	MF4_DONTHURTSPECIES = 1u << 24,
	MF4_SHIELDREFLECT = 1u << 25,
	MF4_DEFLECT = 1u << 26,
	MF4_ALLOWPARTICLES = 1u << 27,
	MF4_NOEXTREMEDEATH = 1u << 28,
	MF4_EXTREMEDEATH = 1u << 29,
	MF4_FRIGHTENED = 1u << 30,
	MF4_CUBESPAWNED = 1u << 31,
};
enum ActorFlag5 : uint32_t
{
	MF5_DONTDRAIN = 1u << 0,
	MF5_NODROPOFF = 1u << 2,
	MF5_NOFORWARDFALL = 1u << 3,
	MF5_COUNTSECRET = 1u << 4,
	MF5_AVOIDINGLEDGE = 1u << 5,
	MF5_NODAMAGE = 1u << 6,
	MF5_CHASEGOAL = 1u << 7,			// keeps heading for its goal while it has a target
	MF5_BLOODSPLATTER = 1u << 8,
	MF5_OLDRADIUSDMG = 1u << 9,
	MF5_TKREXPLOSION = 1u << 10,
	MF5_PIERCEARMOR = 1u << 11,
	MF5_NOBLOODDECALS = 1u << 12,
	MF5_USESPECIAL = 1u << 13,
	MF5_NOPAIN = 1u << 14,
	MF5_ALWAYSFAST = 1u << 15,
	MF5_NEVERFAST = 1u << 16,
	MF5_ALWAYSRESPAWN = 1u << 17,
	MF5_NEVERRESPAWN = 1u << 18,
	MF5_DONTRIP = 1u << 19,
	MF5_NOINFIGHTING = 1u << 20,
	MF5_NOINTERACTION = 1u << 21,
	MF5_NOTIMEFREEZE = 1u << 22,
	MF5_PUFFGETSOWNER = 1u << 23,
	MF5_SPECIALFIREDAMAGE = 1u << 24,
	MF5_SUMMONEDMONSTER = 1u << 25,
	MF5_NOVERTICALMELEERANGE = 1u << 26,
	MF5_BRIGHT = 1u << 27,
	MF5_CANTSEEK = 1u << 28,
	MF5_PAINLESS = 1u << 30,
	MF5_MOVEWITHSECTOR = 1u << 31,
};
enum ActorFlag6 : uint32_t
{
	MF6_NOBOSSRIP = 1u << 0,
	MF6_THRUSPECIES = 1u << 1,
	MF6_MTHRUSPECIES = 1u << 2,
	MF6_FORCEPAIN = 1u << 3,
	MF6_NOFEAR = 1u << 4,
	MF6_BUMPSPECIAL = 1u << 5,
	MF6_DONTHARMSPECIES = 1u << 6,
	MF6_STEPMISSILE = 1u << 7,
	MF6_NOTELEFRAG = 1u << 8,
	MF6_TOUCHY = 1u << 9,
	MF6_CANJUMP = 1u << 10,
	MF6_JUMPDOWN = 1u << 11,
	MF6_VULNERABLE = 1u << 12,
	MF6_TOUCHYARMED = 1u << 13,
	MF6_LEDGESLIDE = 1u << 14,
	MF6_NOTRIGGER = 1u << 16,
	MF6_SHATTERING = 1u << 17,		// an ice corpse breaking up at once
	MF6_KILLED = 1u << 18,
	MF6_BLOCKEDBYSOLIDACTORS = 1u << 19,
	MF6_ADDITIVEPOISONDAMAGE = 1u << 20,
	MF6_ADDITIVEPOISONDURATION = 1u << 21,
	MF6_NOMENU = 1u << 22,
	MF6_FLYINGCUBE = 1u << 23,			// a boss cube in flight: frozen tics do not count towards its arrival
	MF6_SEEINVISIBLE = 1u << 24,
	MF6_DONTCORPSE = 1u << 25,
	MF6_POISONALWAYS = 1u << 26,
	MF6_DOHARMSPECIES = 1u << 27,
	MF6_MOVEINPROGRESS = 1u << 28,
	MF6_NOTAUTOAIMED = 1u << 29,
	MF6_NOTONAUTOMAP = 1u << 30,
	MF6_RELATIVETOFLOOR = 1u << 31,
};
enum ActorFlag7 : uint32_t
{
	MF7_NEVERTARGET = 1u << 0,
	MF7_NOTELESTOMP = 1u << 1,
	MF7_ALWAYSTELEFRAG = 1u << 2,
	MF7_WEAPONSPAWN = 1u << 4,
	MF7_HARMFRIENDS = 1u << 5,
	MF7_BUDDHA = 1u << 6,
	MF7_FOILBUDDHA = 1u << 7,
	MF7_DONTTHRUST = 1u << 8,
	MF7_ALLOWPAIN = 1u << 9,
	MF7_CAUSEPAIN = 1u << 10,
	MF7_THRUREFLECT = 1u << 11,
	MF7_MIRRORREFLECT = 1u << 12,
	MF7_AIMREFLECT = 1u << 13,
	MF7_HITTARGET = 1u << 14,
	MF7_HITMASTER = 1u << 15,
	MF7_HITTRACER = 1u << 16,
	MF7_FLYCHEAT = 1u << 17,			// flies by a player property, not by the flight power
	MF7_NODECAL = 1u << 18,
	MF7_FORCEDECAL = 1u << 19,
	MF7_LAXTELEFRAGDMG = 1u << 20,
	MF7_ICESHATTER = 1u << 21,
};
enum ActorRenderFlag : uint32_t
{
	RF_STATEBRIGHT = 1u << 4,
	RF_INVISIBLE = 1u << 15,
	RF_FORCEYBILLBOARD = 1u << 16,
	RF_FORCEXYBILLBOARD = 1u << 17,
};
enum ActorBounceFlag : uint16_t
{
	BOUNCE_ONWALLS = 1u << 0,
	BOUNCE_ONFLOORS = 1u << 1,
	BOUNCE_ONCEILINGS = 1u << 2,
	BOUNCE_ALLOWBOUNCEONACTORS = 1u << 3,
	BOUNCE_ONACTORS = 1u << 4,
	BOUNCE_AUTOOFF = 1u << 5,
	BOUNCE_LIKEUMBRANE = 1u << 6,
	BOUNCE_USESEESOUND = 1u << 7,
	BOUNCE_NOWALLBOUNCESND = 1u << 8,
	BOUNCE_NOBOUNCESOUND = 1u << 9,
	BOUNCE_EXPLODEONWATER = 1u << 10,
	BOUNCE_CANBOUNCEWATER = 1u << 11,
	BOUNCE_QVBBOUNCER = 1u << 12,
	BOUNCE_AUTOOFFFLOORONLY = 1u << 13,
	BOUNCE_USEBOUNCESTATE = 1u << 14,
};
typedef TFlags<ActorFlag> ActorFlags;
DEFINE_TFLAGS_OPERATORS(ActorFlags)
typedef TFlags<ActorFlag2> ActorFlags2;
DEFINE_TFLAGS_OPERATORS(ActorFlags2)
typedef TFlags<ActorFlag3> ActorFlags3;
DEFINE_TFLAGS_OPERATORS(ActorFlags3)
typedef TFlags<ActorFlag4> ActorFlags4;
DEFINE_TFLAGS_OPERATORS(ActorFlags4)
typedef TFlags<ActorFlag5> ActorFlags5;
DEFINE_TFLAGS_OPERATORS(ActorFlags5)
typedef TFlags<ActorFlag6> ActorFlags6;
DEFINE_TFLAGS_OPERATORS(ActorFlags6)
typedef TFlags<ActorFlag7> ActorFlags7;
DEFINE_TFLAGS_OPERATORS(ActorFlags7)
typedef TFlags<ActorRenderFlag> ActorRenderFlags;
DEFINE_TFLAGS_OPERATORS(ActorRenderFlags)
typedef TFlags<ActorBounceFlag, uint16_t> ActorBounceFlags;
DEFINE_TFLAGS_OPERATORS(ActorBounceFlags)

// Effect bits of AActor::effects.
enum
{
	FX_ROCKETTRAIL = 0x1,
	FX_GRENADETRAIL = 0x2,
	FX_RESPAWNSHIMMER = 0x20,
	FX_VISIBILITYPULSE = 0x40,
};

// The bounce types of the bouncetype property, the mask they replace and their values.
enum
{
	// ONWALLS, ONFLOORS, ONCEILINGS, ALLOWBOUNCEONACTORS, AUTOOFF, LIKEUMBRANE, USESEESOUND, QVBBOUNCER
	BOUNCE_TypeMask = 0x10EF,
	BOUNCE_None = 0,
	BOUNCE_Tolm = 0x2F,
	BOUNCE_Umbrane = 0x46,
	BOUNCE_Sorvu = 0x0F,
	BOUNCE_TolmCompat = 0xAF,
	BOUNCE_UmbraneCompat = 0xC6,
	BOUNCE_SorvuCompat = 0x8F,
	BOUNCE_Grenade = 0x102F,
	BOUNCE_Classic = 0x1006,
};

// PoisonDuration of a class that gave a poison damage without a duration.
enum { POISONDURATION_UNSET = int(0x80000000) };

// Spawn heights that are not absolute: on the floor, hanging from the ceiling, somewhere between.
enum : fixed_t
{
	SPAWNZ_FLOOR = fixed_t(0x80000000),
	SPAWNZ_CEILING = 0x7FFFFFFF,
	SPAWNZ_FLOATRANDOM = 0x7FFFFFFE,
};

// Whether a spawn takes the class's replacement.
enum replace_t
{
	NO_REPLACE = 0,
	ALLOW_REPLACE = 1,
};

// Map positions and offsets in fixed point.
struct fixedvec2
{
	fixed_t x, y;
};
struct fixedvec3
{
	fixed_t x, y, z;
};

// Every field of an actor, in the record's order. Plain data: copying it copies each field.
struct FActorRecord
{
	// The thinker part before the record takes 56 bytes, and actors are made on a cache line
	// (PClass::CreateNew): this puts x at the start of the next line, where the fields up to
	// friction fill three lines, and the first four, read of every actor met, never straddle two.
	BYTE lineStart[8];
	// The movement code reads these of the mover and of every actor it meets, so they come first
	// and together, on as few cache lines as may be: the first five decide most encounters.
	fixed_t x, y;
	fixed_t radius;
	ActorFlags flags;
	ActorFlags6 flags6;
	ActorFlags2 flags2;
	fixed_t z;
	fixed_t height;
	ActorFlags3 flags3;
	ActorFlags4 flags4;
	ActorFlags5 flags5;
	ActorFlags7 flags7;
	fixed_t velx, vely, velz;
	fixed_t floorz, ceilingz;
	fixed_t dropoffFloorZ;
	FBlockNode *blockNodes;
	sector_t *Sector;
	AActor *sectorNext;
	AActor **sectorPrevLink;
	subsector_t *subsector;		// render leaf under the centre; null until P_ActorRenderSubsector
	sector_t *floorSourceSector;
	FTextureIDNoInit floorTex;
	int floorterrain;
	sector_t *ceilingSourceSector;
	FTextureIDNoInit ceilingTex;
	fixed_t MaxStepHeight, MaxDropOffHeight;
	ActorBounceFlags BounceFlags;
	AActor *BlockedByActor;
	line_t *BlockedByLine;
	msecnode_t *touchingSectors;
	player_t *player;
	// Read by every tic's horizontal movement of the mover.
	int waterlevel;
	fixed_t friction;
	fixed_t projectilepassheight;
	angle_t angle;
	WORD sprite;
	BYTE frame;
	fixed_t scaleX, scaleY;
	FRenderStyle RenderStyle;
	ActorRenderFlags renderflags;
	FTextureIDNoInit overrideTexture;
	DWORD effects;
	fixed_t alpha;
	DWORD fillcolor;
	int pitch;
	angle_t roll;
	int tics;
	FState *state;
	int Damage;					// above 0x3FFFFFFF: an expression slot with bit 30 set
	int projectilekickback;
	DWORD visibletoteam;
	int special1, special2;
	int weaponScratch;
	int health;
	BYTE movedir;
	SBYTE auxDirection;
	SWORD moveStepsLeft;
	SWORD strafeStepsLeft;
	TObjPtr<AActor> target;
	TObjPtr<AActor> previousTarget;
	TObjPtr<AActor> heardActor;
	int reactiontime;
	int threshold;
	TObjPtr<AActor> LookCursorActor;
	fixed_t OriginPos[3];
	WORD OriginAngle;
	int MapThingHealth;
	BYTE weaveindexXY, weaveindexZ;
	int respawnTally;
	int TIDtoHate;
	FNameNoInit Species;
	TObjPtr<AActor> tracer;
	TObjPtr<AActor> master;
	fixed_t floorclip;
	int tid;
	int special;
	int args[5];
	int accuracy, stamina;
	AActor *hashNext;
	AActor **hashPrevLink;
	TObjPtr<AActor> goal;
	BYTE splashWaterLevel;
	BYTE minmissilechance;
	SBYTE LookCursorPlayer;
	DWORD SpawnFlags;
	fixed_t meleerange, meleethreshold, maxtargetrange;
	fixed_t bouncefactor, wallbouncefactor;
	int bouncecount;
	fixed_t gravity;
	int fastStrafeStepsLeft;
	fixed_t pushfactor;
	int pushStamp;
	int activationFlags;
	int bumpStamp;
	int Score;
	FString *Tag;				// in the tag arena, or null
	int DesignatedTeam;
	int PoisonDamage;
	FNameNoInit PoisonDamageType;
	int PoisonDuration;
	int PoisonPeriod;
	int SufferedPoisonDamage;
	FNameNoInit SufferedPoisonType;
	int SufferedPoisonDuration;
	int SufferedPoisonPeriod;
	TObjPtr<AActor> PoisonSource;
	TObjPtr<AInventory> Inventory;
	DWORD NextItemId;
	BYTE trailTics;
	BYTE FloatBobPhase;			// 255: a random phase at spawn
	BYTE FriendPlayer;
	DWORD Translation;
	FSoundID SeeSound, AttackSound, PainSound, DeathSound, ActiveSound, SpareSound, BounceSound,
		WallBounceSound, CrushPainSound;
	fixed_t Speed, FloatSpeed;
	int Mass;
	SWORD PainChance;
	int PainThreshold;
	FNameNoInit DamageType, LastDamageType;
	fixed_t DamageFactor, DealtDamageFactor;
	FNameNoInit PainType, DeathType;
	const PClass *TeleFogSourceType, *TeleFogDestType;
	int RipperLevel, RipLevelMin, RipLevelMax;
	FState *SpawnState, *SeeState, *MeleeState, *MissileState;
	int DialogueRootIndex;
	FKestelDialogueNode *Conversation;
	FDecalBase *DecalSource;	// while definitions load: the decal name's index
	fixed_t TicStartX, TicStartY, TicStartZ;
	angle_t TicStartAngle;
	int targetlock;				// tics the actor keeps its target before it may switch
};

// What a thing does when it is activated or its special is triggered (activationFlags).
enum
{
	THINGSPEC_Default = 0,
	THINGSPEC_ThingActs = 1,
	THINGSPEC_ThingTargets = 2,
	THINGSPEC_TriggerTargets = 4,
	THINGSPEC_MonsterTrigger = 8,
	THINGSPEC_MissileTrigger = 16,
	THINGSPEC_ClearSpecial = 32,
	THINGSPEC_NoDeathSpecial = 64,
	THINGSPEC_TriggerActs = 128,
	THINGSPEC_Activate = 256,
	THINGSPEC_Deactivate = 512,
	THINGSPEC_Switch = 1024,
};

class AActor : public DThinker, public FActorRecord
{
	DECLARE_CLASS(AActor, DThinker)
	HAS_OBJECT_POINTERS

public:
	// Writes nothing of the actor part (see the top of this file).
	AActor() : DThinker(STAT_DEFAULT) {}
	AActor(const AActor &other) : DThinker(STAT_DEFAULT), FActorRecord(other) {}
	AActor &operator=(const AActor &other)
	{
		FActorRecord::operator=(other);
		return *this;
	}
	~AActor();

	void Destroy() override;
	virtual void Touch(AActor *toucher);
	virtual void AddInventory(AInventory *item);
	virtual void RemoveInventory(AInventory *item);
	virtual bool TakeInventory(const PClass *itemclass, int amount, bool fromdecorate = false,
		bool notakeinfinite = false);
	virtual bool UseInventory(AInventory *item);
	virtual AInventory *DropInventory(AInventory *item);
	virtual FName GetSpecies();

	AActor *GetDefault() const;

	// TID hash.
	static AActor *TIDHash[128];
	// The chain of a thing id: its low seven bits, so negative ids hash too.
	static int TIDHASH(int tid) { return tid & 127; }
	static void ClearTIDHashes();
	void AddToHash();
	void RemoveFromHash();
	static FSharedStringArena mStringPropertyData;
	// Stores the tag as a shared copy in the tag arena; null or empty clears it.
	void SetTag(const char *s);

	// State changes.
	bool SetState(FState *newstate, bool nofunction = false);
	int GetTics(FState *newstate);
	bool isFast();
	bool isSlow();
	bool InStateSequence(FState *newstate, FState *basestate);
	void SetIdle(bool nofunction = false);
	void ConversationAnimation(int animnum);
	bool IsSentient() const { return health > 0 && SeeState != nullptr; }
	bool isMissile(bool precise = true) const;

	// World links (p_maputl.cpp): the sector thing list, the sector node list and the blockmap
	// cells. NOSECTOR and NOBLOCKMAP must not change while the actor is linked.
	void LinkToWorld(sector_t *sector);
	sector_t *LinkToWorldForMapThing();
	// Places the actor, relinks it and finds its floor and ceiling.
	void SetOrigin(fixed_t x, fixed_t y, fixed_t z, bool moving = false);
	void SetOrigin(const fixedvec3 &pos, bool moving = false) { SetOrigin(pos.x, pos.y, pos.z, moving); }
	// Told of a teleport-like move before it happens; nothing listens yet.
	void SetMovement(fixed_t dx, fixed_t dy, fixed_t dz);
	// Whether a seeking missile may home on the target (invisibility rules).
	bool CanSeek(AActor *target) const;
	// Whether this friendly or player-owned actor may attack the other.
	bool IsOkayToAttack(AActor *target);
	// What the movement code asks of an actor when it runs into something.
	virtual bool Slam(AActor *victim);
	virtual int SpecialMissileHit(AActor *victim);
	virtual int GetMissileDamage(int mask, int add);
	virtual bool FloorBounceMissile(secplane_t &plane);
	bool IsFriend(AActor *other);
	bool IsHostile(AActor *other);
	void CheckSectorTransition(sector_t *oldsec);
	// Whether the actor blocks a crushing plane (a corpse may turn to gibs instead).
	virtual bool Grind(bool items);
	// Horizontal movement and missile impact (p_xymove.cpp): the bounce sound (floor or wall),
	// the massacre kill (true when the actor died).
	void PlayBounceSound(bool onfloor);
	virtual bool Massacre();
	// A player's own body in the second no-clipping cheat mode, which ignores floors and 3D floors.
	bool IsNoClip2() const;
	// Monster attack ranges (p_enemy.cpp): whether the target can be hit in melee now, and the
	// distance-based chance part of the missile decision (dist already shortened by the caller).
	bool CheckMeleeRange();
	virtual bool SuggestMissileAttack(fixed_t dist);

	FState *FindState(FName label) const;
	FState *FindState(FName label, FName sublabel, bool exact = false) const;
	FState *FindState(int numnames, FName *names, bool exact = false) const;
	bool HasSpecialDeathStates() const;

	// The inventory chain.
	AInventory *FindInventory(const PClass *type, bool subclass = false);
	AInventory *FindInventory(FName type);
	template<class T> T *FindInventory()
	{
		return static_cast<T *>(FindInventory(RUNTIME_CLASS(T)));
	}
	AInventory *FirstInv();
	void DestroyAllInventory();
	void ClearInventory();
	AInventory *GiveInventoryType(const PClass *type);
	bool GiveAmmo(const PClass *type, int amount);
	void ObtainInventory(AActor *other);

	// Friendliness, counters and health.
	bool CountsAsKill() const { return (flags & MF_COUNTKILL) && !(flags & MF_FRIENDLY); }
	void ClearCounters();
	void CopyFriendliness(AActor *other, bool changeTarget, bool resetHealth = true);
	int SpawnHealth();
	void SetFriendPlayer(player_t *player);
	void SetShade(DWORD rgb);
	void SetShade(int r, int g, int b);
	bool CheckLocalView(int playernum) const;
	bool IsVisibleToPlayer() const;

	// Positions and vectors; none relinks the actor.
	fixed_t X() const { return x; }
	fixed_t Y() const { return y; }
	fixed_t Z() const { return z; }
	fixed_t Top() const { return z + height; }
	fixedvec3 Pos() const { return { x, y, z }; }
	fixedvec3 PosPlusZ(fixed_t dz) const { return { x, y, z + dz }; }
	fixedvec2 Vec2To(const AActor *other) const { return { other->x - x, other->y - y }; }
	fixedvec3 Vec3To(const AActor *other) const { return { other->x - x, other->y - y, other->z - z }; }
	fixedvec2 Vec2Offset(fixed_t dx, fixed_t dy, bool = false) const { return { x + dx, y + dy }; }
	fixedvec3 Vec3Offset(fixed_t dx, fixed_t dy, fixed_t dz, bool = false) const { return { x + dx, y + dy, z + dz }; }
	// The point dist away along the angle, dz above.
	fixedvec3 Vec3Angle(fixed_t dist, angle_t angle, fixed_t dz, bool = false) const;
	// The point length away along the angle (the flag is for portal-aware callers; it changes nothing).
	fixedvec2 Vec2Angle(fixed_t length, angle_t angle, bool = false) const
	{
		return { x + MulScale16(length, finecosine[angle >> ANGLETOFINESHIFT]),
			y + MulScale16(length, finesine[angle >> ANGLETOFINESHIFT]) };
	}
	angle_t AngleTo(const AActor *other, bool = false) const;
	angle_t AngleTo(const AActor *other, fixed_t dx, fixed_t dy, bool = false) const;
	// From the point (px, py) to the other actor.
	angle_t AngleXYTo(fixed_t px, fixed_t py, const AActor *other, bool = false) const;
	void SetZ(fixed_t newz) { z = newz; }
	void AddZ(fixed_t dz) { z += dz; }
	void SetXY(fixed_t xx, fixed_t yy) { x = xx; y = yy; }
	void SetXYZ(fixed_t xx, fixed_t yy, fixed_t zz) { x = xx; y = yy; z = zz; }
	bool intersects(const AActor *other) const
	{
		fixed_t blockdist = radius + other->radius;
		return abs(x - other->x) < blockdist && abs(y - other->y) < blockdist;
	}
	fixed_t Distance2D(const AActor *other) const;
	// The octagonal distance estimate the game logic uses, not the exact length.
	fixed_t AproxDistance(const AActor *other) const;
	fixed_t AproxDistance(const AActor *other, fixed_t dx, fixed_t dy) const;
	fixed_t AproxDistance(fixed_t px, fixed_t py, const AActor *other) const;
	// Relinks: the move is made through SetOrigin as a moving actor.
	void Move(fixed_t dx, fixed_t dy, fixed_t dz) { SetOrigin(x + dx, y + dy, z + dz, true); }
	fixed_t GetBobOffset(fixed_t ticfrac = 0) const;

	// Spawning and the hooks around an actor's life (p_spawn.cpp).
	// Makes an actor of the class at the point; z may be one of the SPAWNZ_ heights. Returns null
	// when the class's BeginPlay destroyed it. Only the map-thing spawner passes spawningMapThing,
	// and it runs BeginPlay and LevelSpawned itself.
	static AActor *StaticSpawn(const PClass *type, fixed_t ix, fixed_t iy, fixed_t iz,
		replace_t allowreplacement, bool spawningMapThing = false);
	virtual void BeginPlay();
	virtual void LevelSpawned();
	virtual void HandleSpawnFlags();
	void PostBeginPlay() override;
	virtual void Activate(AActor *activator);
	virtual void Deactivate(AActor *activator);
	virtual void MarkPrecacheSounds() const;
	// Water and floor clipping (p_water.cpp). UpdateWaterLevel always returns false.
	virtual bool UpdateWaterLevel(fixed_t oldz, bool splash = true);
	void AdjustFloorClip();
	// The think step (p_tick.cpp), vertical movement and landing (p_zmove.cpp).
	void Tick() override;
	void Crash();
	virtual void HitFloor();
	fixed_t GetGravity() const;
	SBYTE fadedir;				// translucency fade: >0 in, <0 out, 0 still
	SWORD walkcount;			// tics spent in a final state, towards a nightmare respawn
	int bumpReadyTime;			// map time before which the bump special may not fire again
	// The class's blood (0), splatter (1) and axe blood (2) classes after replacement, or null;
	// its blood colour (0 none), with the blood translation's index in the top byte (p_blood.cpp).
	const PClass *GetBloodType(int type = 0) const;
	PalEntry GetBloodColor() const;
	// The victim's damage hook: the damage to take, or -1 for none (p_actorhooks.cpp).
	virtual int TakeSpecialDamage(AActor *inflictor, AActor *source, int damage, FName damagetype);
	// The inflictor's damage hook: the damage to deal, or -1 for none (p_actorhooks.cpp).
	virtual int DoSpecialDamage(AActor *target, int damage, FName damagetype);
	// Turns a living actor into a corpse (p_interaction.cpp); subclasses call this one.
	virtual void Die(AActor *source, AActor *inflictor, int dmgflags = 0);
	// Whether this hurt actor may make other its new target.
	virtual bool OkayToSwitchTarget(AActor *other);
	// The display name: the tag (a "$" tag through the language table), else def, else the
	// class name.
	const char *GetTag(const char *def = nullptr) const;
	// The first entry of the class's drop-item chain, or null.
	FDropItem *GetDropItems() const;
	// At or below this health a death is an extreme one; 0 or negative.
	int GibHealth();
	// The Raise state of a corpse that may be raised now, else null; Revive resets a raised one.
	FState *GetRaiseState();
	void Revive();
	// Teams and friendship (p_interaction.cpp); 255 is no team.
	int GetTeam();
	bool IsTeammate(AActor *other);
	// Sector thing list and blockmap (p_maputl.cpp).
	void LinkToWorld(bool spawningMapThing = false);
	void UnlinkFromWorld();
	// The savegame record (p_actorsave.cpp). Reading relinks the actor, enters it in the TID hash
	// and finds its water level; subclasses archive their fields after calling this.
	void Serialize(FArchive &arc) override;
	// Small operations (p_mobj.cpp). The howl and the active sound start only when the actor is not
	// already playing them. The setters of facing, pitch and roll ask a player's view to turn
	// smoothly (interpolate) instead of jumping; SetPitch holds a player's pitch to the player's
	// limits and, with forceclamp, anyone else's to just under a quarter turn either way.
	void Howl();
	void PlayActiveSound();
	void SetAngle(angle_t ang, bool interpolate);
	void SetPitch(int p, bool interpolate, bool forceclamp = false);
	void SetRoll(angle_t r, bool interpolate);
	void SetXYZ(const fixedvec3 &pos) { x = pos.x; y = pos.y; z = pos.z; }
	void SetXY(const fixedvec2 &pos) { x = pos.x; y = pos.y; }
	// Where the renderer draws the actor ticFrac (16.16) of the way from the last tic's position.
	fixedvec3 InterpolatedPosition(fixed_t ticFrac) const;
	// Where the actor's sounds play from.
	fixed_t SoundX() const { return x; }
	fixed_t SoundY() const { return y; }
	fixed_t SoundZ() const { return z; }
	// The angle from the actor to the point; ref is not used.
	angle_t AngleTo(fixed_t px, fixed_t py, AActor *ref = nullptr) const;
	// Approximate 3D distance: the approximate 2D distance combined with the height difference.
	fixed_t AproxDistance3D(AActor *other, bool absolute = false) const;
	// Missile reflection (p_zmove.cpp): turns angle as the reflecting actor thing sends this missile
	// back; true when thing must not reflect it at all.
	bool AdjustReflectionAngle(AActor *thing, angle_t &angle);
	// Whether a blast (source, strength) may push this actor; subclasses that react to blasts
	// themselves say no.
	virtual bool SpecialBlastHandling(AActor *source, fixed_t strength);
};

// A plain damage number from outside (a definition, a script) never carries the mark of an
// expression slot, which would run some other definition's expression for this actor: such a
// number stops just below the mark, as large as any damage needs.
inline int PlainDamage(int value)
{
	return (uint32_t(value) & 0xC0000000u) == 0x40000000u ? 0x3FFFFFFF : value;
}

// Spawns the class (or, by name, the class of that name; an unknown name stops the game).
inline AActor *Spawn(const PClass *type, fixed_t x, fixed_t y, fixed_t z, replace_t allowreplacement)
{
	return AActor::StaticSpawn(type, x, y, z, allowreplacement);
}
inline AActor *Spawn(const PClass *type, const fixedvec3 &pos, replace_t allowreplacement)
{
	return AActor::StaticSpawn(type, pos.x, pos.y, pos.z, allowreplacement);
}
AActor *Spawn(const char *type, fixed_t x, fixed_t y, fixed_t z, replace_t allowreplacement);
AActor *Spawn(FName classname, fixed_t x, fixed_t y, fixed_t z, replace_t allowreplacement);
template<class T> T *Spawn(fixed_t x, fixed_t y, fixed_t z, replace_t allowreplacement)
{
	return static_cast<T *>(AActor::StaticSpawn(RUNTIME_CLASS(T), x, y, z, allowreplacement));
}

// Iterates the actors with one thing id, most recently hashed first.
class FActorIterator
{
public:
	FActorIterator(int i) : base(nullptr), id(i) {}
	FActorIterator(int i, AActor *start) : base(start), id(i) {}
	AActor *Next()
	{
		if (id == 0)
		{
			return nullptr;
		}
		if (base == nullptr)
		{
			base = AActor::TIDHash[id & 127];
		}
		else
		{
			base = base->hashNext;
		}
		while (base != nullptr && base->tid != id)
		{
			base = base->hashNext;
		}
		return base;
	}

private:
	AActor *base;
	int id;
};

template<class T>
class TActorIterator : public FActorIterator
{
public:
	TActorIterator(int id) : FActorIterator(id) {}
	T *Next()
	{
		AActor *actor;
		do
		{
			actor = FActorIterator::Next();
		} while (actor != nullptr && !actor->IsKindOf(RUNTIME_CLASS(T)));
		return static_cast<T *>(actor);
	}
};

// Actor pointer selectors: the actor related to the caller that a selector names.
enum AAPTR
{
	AAPTR_DEFAULT = 0,
	AAPTR_NULL = 0x1,
	AAPTR_TARGET = 0x2,
	AAPTR_MASTER = 0x4,
	AAPTR_TRACER = 0x8,
	AAPTR_PLAYER_GETTARGET = 0x10,
	AAPTR_PLAYER_GETCONVERSATION = 0x20,
	AAPTR_PLAYER1 = 0x40,
	AAPTR_PLAYER2 = 0x80,
	AAPTR_PLAYER3 = 0x100,
	AAPTR_PLAYER4 = 0x200,
	AAPTR_PLAYER5 = 0x400,
	AAPTR_PLAYER6 = 0x800,
	AAPTR_PLAYER7 = 0x1000,
	AAPTR_PLAYER8 = 0x2000,
	AAPTR_FRIENDPLAYER = 0x4000,
	AAPTR_GET_LINETARGET = 0x8000,

	AAPTR_PLAYER_SELECTORS = AAPTR_PLAYER_GETTARGET | AAPTR_PLAYER_GETCONVERSATION,
	AAPTR_GENERAL_SELECTORS = AAPTR_TARGET | AAPTR_MASTER | AAPTR_TRACER | AAPTR_FRIENDPLAYER | AAPTR_GET_LINETARGET,
	AAPTR_STATIC_SELECTORS = AAPTR_PLAYER1 | AAPTR_PLAYER2 | AAPTR_PLAYER3 | AAPTR_PLAYER4 | AAPTR_PLAYER5
		| AAPTR_PLAYER6 | AAPTR_PLAYER7 | AAPTR_PLAYER8 | AAPTR_NULL,
};
enum PTROP
{
	PTROP_UNSAFETARGET = 1,
	PTROP_UNSAFEMASTER = 2,
	PTROP_NOSAFEGUARDS = PTROP_UNSAFETARGET | PTROP_UNSAFEMASTER,
};

AActor *COPY_AAPTR(AActor *origin, int selector);
void ASSIGN_AAPTR(AActor *toActor, int toSlot, AActor *ptr, int flags);
void VerifyTargetChain(AActor *self, bool preciseMissileCheck = true);
void VerifyMasterChain(AActor *self);

// Hooks of the subsystems that answer what a pointer selector asks of a player: the actor under
// its aim line and its dialogue partner. Null until those subsystems install them.
extern AActor *(*AAPTR_AimTarget)(AActor *source);
extern AActor *(*AAPTR_ConversationPartner)(player_t *player);

#endif
