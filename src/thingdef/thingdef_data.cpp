// The registries of the actor definition language: the flag tables, the lookup tables made from
// the property, action-function and variable registrations, and the lookups over them.

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "actor.h"
#include "d_player.h"
#include "a_pickups.h"
#include "thingdef.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "name.h"
#include "tarray.h"

// offsetof of a field of a class with virtual functions: well defined for the single, non-virtual
// inheritance of actor classes.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define FIELD_OF(cls, field) int(offsetof(cls, field))
// All of the actor table's offsets are measured from the start of AActor, so a row stays right
// when fields are moved, as long as the field keeps its name.
#define ACTOR_FIELD(field) FIELD_OF(AActor, field)

// Each row holds a mask, a name, the byte offset of the field with the bit, and a width: 4 for the
// flag words, 2 for BounceFlags. Rows with offset -1 and width 0 have no field, and their first
// value is a plain number, not a mask: LOWGRAVITY has 3, which as a mask would be two bits. Masks
// are written with 1u because bit 31 does not fit a signed int. The table is not const, since
// InitThingdef sorts it in place, so rows may be added in any order, but a name must not occur
// twice in one list, ignoring case.
static FFlagDef ActorFlagDefs[] =
{
	{ 1u << 0, "SPECIAL", ACTOR_FIELD(flags), 4 },
	{ 1u << 1, "SOLID", ACTOR_FIELD(flags), 4 },
	{ 1u << 2, "SHOOTABLE", ACTOR_FIELD(flags), 4 },
	{ 1u << 3, "NOSECTOR", ACTOR_FIELD(flags), 4 },
	{ 1u << 4, "NOBLOCKMAP", ACTOR_FIELD(flags), 4 },
	{ 1u << 5, "AMBUSH", ACTOR_FIELD(flags), 4 },
	{ 1u << 6, "JUSTHIT", ACTOR_FIELD(flags), 4 },
	{ 1u << 7, "JUSTATTACKED", ACTOR_FIELD(flags), 4 },
	{ 1u << 8, "SPAWNCEILING", ACTOR_FIELD(flags), 4 },
	{ 1u << 9, "NOGRAVITY", ACTOR_FIELD(flags), 4 },
	{ 1u << 10, "DROPOFF", ACTOR_FIELD(flags), 4 },
	{ 1u << 11, "PICKUP", ACTOR_FIELD(flags), 4 },
	{ 1u << 12, "NOCLIP", ACTOR_FIELD(flags), 4 },
	{ 1u << 14, "FLOAT", ACTOR_FIELD(flags), 4 },
	{ 1u << 15, "TELEPORT", ACTOR_FIELD(flags), 4 },
	{ 1u << 16, "MISSILE", ACTOR_FIELD(flags), 4 },
	{ 1u << 17, "DROPPED", ACTOR_FIELD(flags), 4 },
	{ 1u << 18, "SHADOW", ACTOR_FIELD(flags), 4 },
	{ 1u << 19, "NOBLOOD", ACTOR_FIELD(flags), 4 },
	{ 1u << 20, "CORPSE", ACTOR_FIELD(flags), 4 },
	{ 1u << 21, "INFLOAT", ACTOR_FIELD(flags), 4 },
	{ 1u << 22, "COUNTKILL", ACTOR_FIELD(flags), 4 },
	{ 1u << 23, "COUNTITEM", ACTOR_FIELD(flags), 4 },
	{ 1u << 24, "SKULLFLY", ACTOR_FIELD(flags), 4 },
	{ 1u << 25, "NOTDMATCH", ACTOR_FIELD(flags), 4 },
	{ 1u << 26, "SPAWNSOUNDSOURCE", ACTOR_FIELD(flags), 4 },
	{ 1u << 27, "FRIENDLY", ACTOR_FIELD(flags), 4 },
	{ 1u << 29, "NOLIFTDROP", ACTOR_FIELD(flags), 4 },
	{ 1u << 30, "STEALTH", ACTOR_FIELD(flags), 4 },
	{ 1u << 31, "ICECORPSE", ACTOR_FIELD(flags), 4 },
	{ 1u << 0, "DONTREFLECT", ACTOR_FIELD(flags2), 4 },
	{ 1u << 1, "WINDTHRUST", ACTOR_FIELD(flags2), 4 },
	{ 1u << 2, "DONTSEEKINVISIBLE", ACTOR_FIELD(flags2), 4 },
	{ 1u << 3, "BLASTED", ACTOR_FIELD(flags2), 4 },
	{ 1u << 5, "FLOORCLIP", ACTOR_FIELD(flags2), 4 },
	{ 1u << 6, "SPAWNFLOAT", ACTOR_FIELD(flags2), 4 },
	{ 1u << 7, "NOTELEPORT", ACTOR_FIELD(flags2), 4 },
	{ 1u << 8, "RIPPER", ACTOR_FIELD(flags2), 4 },
	{ 1u << 9, "PUSHABLE", ACTOR_FIELD(flags2), 4 },
	{ 1u << 10, "SLIDESONWALLS", ACTOR_FIELD(flags2), 4 },
	{ 1u << 12, "CANPASS", ACTOR_FIELD(flags2), 4 },
	{ 1u << 13, "CANNOTPUSH", ACTOR_FIELD(flags2), 4 },
	{ 1u << 14, "THRUGHOST", ACTOR_FIELD(flags2), 4 },
	{ 1u << 15, "BOSS", ACTOR_FIELD(flags2), 4 },
	{ 1u << 16, "DONTTRANSLATE", ACTOR_FIELD(flags2), 4 },
	{ 1u << 17, "NODAMAGETHRUST", ACTOR_FIELD(flags2), 4 },
	{ 1u << 18, "TELESTOMP", ACTOR_FIELD(flags2), 4 },
	{ 1u << 19, "FLOATBOB", ACTOR_FIELD(flags2), 4 },
	{ 1u << 20, "THRUACTORS", ACTOR_FIELD(flags2), 4 },
	{ 1u << 21, "ACTIVATEIMPACT", ACTOR_FIELD(flags2), 4 },
	{ 1u << 22, "CANPUSHWALLS", ACTOR_FIELD(flags2), 4 },
	{ 1u << 23, "ACTIVATEMCROSS", ACTOR_FIELD(flags2), 4 },
	{ 1u << 24, "ACTIVATEPCROSS", ACTOR_FIELD(flags2), 4 },
	{ 1u << 25, "CANTLEAVEFLOORPIC", ACTOR_FIELD(flags2), 4 },
	{ 1u << 26, "NONSHOOTABLE", ACTOR_FIELD(flags2), 4 },
	{ 1u << 27, "INVULNERABLE", ACTOR_FIELD(flags2), 4 },
	{ 1u << 28, "DORMANT", ACTOR_FIELD(flags2), 4 },
	{ 1u << 30, "SEEKERMISSILE", ACTOR_FIELD(flags2), 4 },
	{ 1u << 31, "REFLECTIVE", ACTOR_FIELD(flags2), 4 },
	{ 1u << 0, "FLOORHUGGER", ACTOR_FIELD(flags3), 4 },
	{ 1u << 1, "CEILINGHUGGER", ACTOR_FIELD(flags3), 4 },
	{ 1u << 2, "NORADIUSDMG", ACTOR_FIELD(flags3), 4 },
	{ 1u << 3, "GHOST", ACTOR_FIELD(flags3), 4 },
	{ 1u << 4, "ALWAYSPUFF", ACTOR_FIELD(flags3), 4 },
	{ 1u << 5, "SPECIALFLOORCLIP", ACTOR_FIELD(flags3), 4 },
	{ 1u << 6, "DONTSPLASH", ACTOR_FIELD(flags3), 4 },
	{ 1u << 8, "DONTOVERLAP", ACTOR_FIELD(flags3), 4 },
	{ 1u << 9, "DONTMORPH", ACTOR_FIELD(flags3), 4 },
	{ 1u << 10, "DONTSQUASH", ACTOR_FIELD(flags3), 4 },
	{ 1u << 11, "EXPLOCOUNT", ACTOR_FIELD(flags3), 4 },
	{ 1u << 12, "FULLVOLACTIVE", ACTOR_FIELD(flags3), 4 },
	{ 1u << 13, "ISMONSTER", ACTOR_FIELD(flags3), 4 },
	{ 1u << 14, "SKYEXPLODE", ACTOR_FIELD(flags3), 4 },
	{ 1u << 15, "STAYMORPHED", ACTOR_FIELD(flags3), 4 },
	{ 1u << 16, "DONTBLAST", ACTOR_FIELD(flags3), 4 },
	{ 1u << 17, "CANBLAST", ACTOR_FIELD(flags3), 4 },
	{ 1u << 18, "NOTARGET", ACTOR_FIELD(flags3), 4 },
	{ 1u << 19, "DONTGIB", ACTOR_FIELD(flags3), 4 },
	{ 1u << 20, "NOBLOCKMONST", ACTOR_FIELD(flags3), 4 },
	{ 1u << 22, "FULLVOLDEATH", ACTOR_FIELD(flags3), 4 },
	{ 1u << 23, "AVOIDMELEE", ACTOR_FIELD(flags3), 4 },
	{ 1u << 24, "SCREENSEEKER", ACTOR_FIELD(flags3), 4 },
	{ 1u << 25, "FOILINVUL", ACTOR_FIELD(flags3), 4 },
	{ 1u << 26, "NOTELEOTHER", ACTOR_FIELD(flags3), 4 },
	{ 1u << 27, "BLOODLESSIMPACT", ACTOR_FIELD(flags3), 4 },
	{ 1u << 28, "NOEXPLODEFLOOR", ACTOR_FIELD(flags3), 4 },
	{ 1u << 30, "PUFFONACTORS", ACTOR_FIELD(flags3), 4 },
	{ 1u << 1, "QUICKTORETALIATE", ACTOR_FIELD(flags4), 4 },
	{ 1u << 2, "NOICEDEATH", ACTOR_FIELD(flags4), 4 },
	{ 1u << 3, "BOSSDEATH", ACTOR_FIELD(flags4), 4 },
	{ 1u << 4, "RANDOMIZE", ACTOR_FIELD(flags4), 4 },
	{ 1u << 5, "NOSKIN", ACTOR_FIELD(flags4), 4 },
	{ 1u << 6, "FIXMAPTHINGPOS", ACTOR_FIELD(flags4), 4 },
	{ 1u << 7, "ACTLIKEBRIDGE", ACTOR_FIELD(flags4), 4 },
	{ 1u << 8, "KESTELDAMAGE", ACTOR_FIELD(flags4), 4 },
	{ 1u << 9, "CANUSEWALLS", ACTOR_FIELD(flags4), 4 },
	{ 1u << 10, "MISSILEMORE", ACTOR_FIELD(flags4), 4 },
	{ 1u << 11, "MISSILEEVENMORE", ACTOR_FIELD(flags4), 4 },
	{ 1u << 12, "FORCERADIUSDMG", ACTOR_FIELD(flags4), 4 },
	{ 1u << 13, "DONTFALL", ACTOR_FIELD(flags4), 4 },
	{ 1u << 14, "SEESDAGGERS", ACTOR_FIELD(flags4), 4 },
	{ 1u << 15, "INCOMBAT", ACTOR_FIELD(flags4), 4 },
	{ 1u << 16, "LOOKALLAROUND", ACTOR_FIELD(flags4), 4 },
	{ 1u << 17, "STANDSTILL", ACTOR_FIELD(flags4), 4 },
	{ 1u << 18, "SPECTRAL", ACTOR_FIELD(flags4), 4 },
	{ 1u << 20, "NOSPLASHALERT", ACTOR_FIELD(flags4), 4 },
	{ 1u << 21, "SYNCHRONIZED", ACTOR_FIELD(flags4), 4 },
	{ 1u << 22, "NOTARGETSWITCH", ACTOR_FIELD(flags4), 4 },
	{ 1u << 24, "DONTHARMCLASS", ACTOR_FIELD(flags4), 4 },
	{ 1u << 24, "DONTHURTSPECIES", ACTOR_FIELD(flags4), 4 },
	{ 1u << 25, "SHIELDREFLECT", ACTOR_FIELD(flags4), 4 },
	{ 1u << 26, "DEFLECT", ACTOR_FIELD(flags4), 4 },
	{ 1u << 27, "ALLOWPARTICLES", ACTOR_FIELD(flags4), 4 },
	{ 1u << 28, "NOEXTREMEDEATH", ACTOR_FIELD(flags4), 4 },
	{ 1u << 29, "EXTREMEDEATH", ACTOR_FIELD(flags4), 4 },
	{ 1u << 30, "FRIGHTENED", ACTOR_FIELD(flags4), 4 },
	{ 1u << 0, "DONTDRAIN", ACTOR_FIELD(flags5), 4 },
	{ 1u << 2, "NODROPOFF", ACTOR_FIELD(flags5), 4 },
	{ 1u << 3, "NOFORWARDFALL", ACTOR_FIELD(flags5), 4 },
	{ 1u << 4, "COUNTSECRET", ACTOR_FIELD(flags5), 4 },
	{ 1u << 6, "NODAMAGE", ACTOR_FIELD(flags5), 4 },
	{ 1u << 8, "BLOODSPLATTER", ACTOR_FIELD(flags5), 4 },
	{ 1u << 9, "OLDRADIUSDMG", ACTOR_FIELD(flags5), 4 },
	{ 1u << 10, "TKREXPLOSION", ACTOR_FIELD(flags5), 4 },
	{ 1u << 11, "PIERCEARMOR", ACTOR_FIELD(flags5), 4 },
	{ 1u << 12, "NOBLOODDECALS", ACTOR_FIELD(flags5), 4 },
	{ 1u << 13, "USESPECIAL", ACTOR_FIELD(flags5), 4 },
	{ 1u << 14, "NOPAIN", ACTOR_FIELD(flags5), 4 },
	{ 1u << 15, "ALWAYSFAST", ACTOR_FIELD(flags5), 4 },
	{ 1u << 16, "NEVERFAST", ACTOR_FIELD(flags5), 4 },
	{ 1u << 17, "ALWAYSRESPAWN", ACTOR_FIELD(flags5), 4 },
	{ 1u << 18, "NEVERRESPAWN", ACTOR_FIELD(flags5), 4 },
	{ 1u << 19, "DONTRIP", ACTOR_FIELD(flags5), 4 },
	{ 1u << 20, "NOINFIGHTING", ACTOR_FIELD(flags5), 4 },
	{ 1u << 21, "NOINTERACTION", ACTOR_FIELD(flags5), 4 },
	{ 1u << 22, "NOTIMEFREEZE", ACTOR_FIELD(flags5), 4 },
	{ 1u << 23, "PUFFGETSOWNER", ACTOR_FIELD(flags5), 4 },
	{ 1u << 24, "SPECIALFIREDAMAGE", ACTOR_FIELD(flags5), 4 },
	{ 1u << 25, "SUMMONEDMONSTER", ACTOR_FIELD(flags5), 4 },
	{ 1u << 26, "NOVERTICALMELEERANGE", ACTOR_FIELD(flags5), 4 },
	{ 1u << 27, "BRIGHT", ACTOR_FIELD(flags5), 4 },
	{ 1u << 28, "CANTSEEK", ACTOR_FIELD(flags5), 4 },
	{ 1u << 30, "PAINLESS", ACTOR_FIELD(flags5), 4 },
	{ 1u << 31, "MOVEWITHSECTOR", ACTOR_FIELD(flags5), 4 },
	{ 1u << 0, "NOBOSSRIP", ACTOR_FIELD(flags6), 4 },
	{ 1u << 1, "THRUSPECIES", ACTOR_FIELD(flags6), 4 },
	{ 1u << 2, "MTHRUSPECIES", ACTOR_FIELD(flags6), 4 },
	{ 1u << 3, "FORCEPAIN", ACTOR_FIELD(flags6), 4 },
	{ 1u << 4, "NOFEAR", ACTOR_FIELD(flags6), 4 },
	{ 1u << 5, "BUMPSPECIAL", ACTOR_FIELD(flags6), 4 },
	{ 1u << 6, "DONTHARMSPECIES", ACTOR_FIELD(flags6), 4 },
	{ 1u << 7, "STEPMISSILE", ACTOR_FIELD(flags6), 4 },
	{ 1u << 8, "NOTELEFRAG", ACTOR_FIELD(flags6), 4 },
	{ 1u << 9, "TOUCHY", ACTOR_FIELD(flags6), 4 },
	{ 1u << 10, "CANJUMP", ACTOR_FIELD(flags6), 4 },
	{ 1u << 11, "JUMPDOWN", ACTOR_FIELD(flags6), 4 },
	{ 1u << 12, "VULNERABLE", ACTOR_FIELD(flags6), 4 },
	{ 1u << 16, "NOTRIGGER", ACTOR_FIELD(flags6), 4 },
	{ 1u << 19, "BLOCKEDBYSOLIDACTORS", ACTOR_FIELD(flags6), 4 },
	{ 1u << 20, "ADDITIVEPOISONDAMAGE", ACTOR_FIELD(flags6), 4 },
	{ 1u << 21, "ADDITIVEPOISONDURATION", ACTOR_FIELD(flags6), 4 },
	{ 1u << 22, "NOMENU", ACTOR_FIELD(flags6), 4 },
	{ 1u << 24, "SEEINVISIBLE", ACTOR_FIELD(flags6), 4 },
	{ 1u << 25, "DONTCORPSE", ACTOR_FIELD(flags6), 4 },
	{ 1u << 26, "POISONALWAYS", ACTOR_FIELD(flags6), 4 },
	{ 1u << 27, "DOHARMSPECIES", ACTOR_FIELD(flags6), 4 },
	{ 1u << 29, "NOTAUTOAIMED", ACTOR_FIELD(flags6), 4 },
	{ 1u << 30, "NOTONAUTOMAP", ACTOR_FIELD(flags6), 4 },
	{ 1u << 31, "RELATIVETOFLOOR", ACTOR_FIELD(flags6), 4 },
	{ 1u << 0, "NEVERTARGET", ACTOR_FIELD(flags7), 4 },
	{ 1u << 1, "NOTELESTOMP", ACTOR_FIELD(flags7), 4 },
	{ 1u << 2, "ALWAYSTELEFRAG", ACTOR_FIELD(flags7), 4 },
	{ 1u << 4, "WEAPONSPAWN", ACTOR_FIELD(flags7), 4 },
	{ 1u << 5, "HARMFRIENDS", ACTOR_FIELD(flags7), 4 },
	{ 1u << 6, "BUDDHA", ACTOR_FIELD(flags7), 4 },
	{ 1u << 7, "FOILBUDDHA", ACTOR_FIELD(flags7), 4 },
	{ 1u << 8, "DONTTHRUST", ACTOR_FIELD(flags7), 4 },
	{ 1u << 9, "ALLOWPAIN", ACTOR_FIELD(flags7), 4 },
	{ 1u << 10, "CAUSEPAIN", ACTOR_FIELD(flags7), 4 },
	{ 1u << 11, "THRUREFLECT", ACTOR_FIELD(flags7), 4 },
	{ 1u << 12, "MIRRORREFLECT", ACTOR_FIELD(flags7), 4 },
	{ 1u << 13, "AIMREFLECT", ACTOR_FIELD(flags7), 4 },
	{ 1u << 14, "HITTARGET", ACTOR_FIELD(flags7), 4 },
	{ 1u << 15, "HITMASTER", ACTOR_FIELD(flags7), 4 },
	{ 1u << 16, "HITTRACER", ACTOR_FIELD(flags7), 4 },
	{ 1u << 18, "NODECAL", ACTOR_FIELD(flags7), 4 },
	{ 1u << 19, "FORCEDECAL", ACTOR_FIELD(flags7), 4 },
	{ 1u << 20, "LAXTELEFRAGDMG", ACTOR_FIELD(flags7), 4 },
	{ 1u << 21, "ICESHATTER", ACTOR_FIELD(flags7), 4 },
	{ 1u << 0, "ROCKETTRAIL", ACTOR_FIELD(effects), 4 },
	{ 1u << 1, "GRENADETRAIL", ACTOR_FIELD(effects), 4 },
	{ 1u << 6, "VISIBILITYPULSE", ACTOR_FIELD(effects), 4 },
	{ 1u << 15, "INVISIBLE", ACTOR_FIELD(renderflags), 4 },
	{ 1u << 16, "FORCEYBILLBOARD", ACTOR_FIELD(renderflags), 4 },
	{ 1u << 17, "FORCEXYBILLBOARD", ACTOR_FIELD(renderflags), 4 },
	{ 1u << 0, "BOUNCEONWALLS", ACTOR_FIELD(BounceFlags), 2 },
	{ 1u << 1, "BOUNCEONFLOORS", ACTOR_FIELD(BounceFlags), 2 },
	{ 1u << 2, "BOUNCEONCEILINGS", ACTOR_FIELD(BounceFlags), 2 },
	{ 1u << 3, "ALLOWBOUNCEONACTORS", ACTOR_FIELD(BounceFlags), 2 },
	{ 1u << 4, "BOUNCEONACTORS", ACTOR_FIELD(BounceFlags), 2 },
	{ 1u << 5, "BOUNCEAUTOOFF", ACTOR_FIELD(BounceFlags), 2 },
	{ 1u << 6, "BOUNCELIKEUMBRANE", ACTOR_FIELD(BounceFlags), 2 },
	{ 1u << 8, "NOWALLBOUNCESND", ACTOR_FIELD(BounceFlags), 2 },
	{ 1u << 9, "NOBOUNCESOUND", ACTOR_FIELD(BounceFlags), 2 },
	{ 1u << 10, "EXPLODEONWATER", ACTOR_FIELD(BounceFlags), 2 },
	{ 1u << 11, "CANBOUNCEWATER", ACTOR_FIELD(BounceFlags), 2 },
	{ 1u << 12, "QVBBOUNCER", ACTOR_FIELD(BounceFlags), 2 },
	{ 1u << 13, "BOUNCEAUTOOFFFLOORONLY", ACTOR_FIELD(BounceFlags), 2 },
	{ 1u << 14, "USEBOUNCESTATE", ACTOR_FIELD(BounceFlags), 2 },
	{ 1, "FIREDAMAGE", -1, 0 },
	{ 2, "ICEDAMAGE", -1, 0 },
	{ 3, "LOWGRAVITY", -1, 0 },
	{ 4, "LONGMELEERANGE", -1, 0 },
	{ 5, "SHORTMISSILERANGE", -1, 0 },
	{ 7, "QUARTERGRAVITY", -1, 0 },
	{ 8, "FIRERESIST", -1, 0 },
	{ 9, "UMBRANEBOUNCE", -1, 0 },
	{ 10, "SORVUBOUNCE", -1, 0 },
	{ 11, "TOLMBOUNCE", -1, 0 },
	{ 0, "FASTER", -1, 0 },
	{ 0, "FASTMELEE", -1, 0 },
	{ 0, "NONETID", -1, 0 },
	{ 0, "ALLOWCLIENTSPAWN", -1, 0 },
	{ 0, "CLIENTSIDEONLY", -1, 0 },
	{ 0, "SERVERSIDEONLY", -1, 0 },
	{ 0, "EXPLODEONDEATH", -1, 0 },
};

// Names may repeat those of another list: NEVERRESPAWN and ALWAYSRESPAWN are here and in the actor
// table, with other masks and another field. For an unqualified name the actor row wins, because
// that list is searched first, so these two rows are reached only by a lookup that also names the
// class. PICKUPFLASH and INTERHUBSTRIP have no field and carry a number in place of a mask.
static FFlagDef InventoryFlagDefs[] =
{
	{ 1u << 3, "QUIET", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 4, "AUTOACTIVATE", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 5, "UNDROPPABLE", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 6, "INVBAR", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 7, "HUBPOWER", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 8, "UNTOSSABLE", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 9, "ADDITIVETIME", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 10, "ALWAYSPICKUP", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 11, "FANCYPICKUPSOUND", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 12, "BIGPOWERUP", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 13, "KEEPDEPLETED", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 14, "IGNORESKILL", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 17, "NOATTENPICKUPSOUND", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 18, "PERSISTENTPOWER", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 19, "RESTRICTABSOLUTELY", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 20, "NEVERRESPAWN", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 21, "NOSCREENFLASH", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 22, "TOSSED", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 23, "ALWAYSRESPAWN", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 24, "TRANSFER", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 1u << 25, "NOTELEPORTFREEZE", FIELD_OF(AInventory, ItemFlags), 4 },
	{ 6, "PICKUPFLASH", -1, 0 },
	{ 12, "INTERHUBSTRIP", -1, 0 },
};

// All bits here lie in WeaponFlags, apart from the last two rows, which have offset -1 and the
// number 0. As both share that pair of values, only the name tells them apart.
static FFlagDef WeaponFlagDefs[] =
{
	{ 1u << 0, "NOAUTOFIRE", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 1, "READYSNDHALF", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 2, "DONTBOB", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 3, "AXEBLOOD", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 4, "NOALERT", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 5, "AMMO_OPTIONAL", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 6, "ALT_AMMO_OPTIONAL", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 7, "PRIMARY_USES_BOTH", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 8, "ALT_USES_BOTH", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 9, "WIMPY_WEAPON", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 10, "POWERED_UP", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 11, "AMMO_CHECKBOTH", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 12, "NO_AUTO_SWITCH", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 13, "STAFF2_KICKBACK", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 14, "NOAUTOAIM", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 15, "MELEEWEAPON", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 27, "CHEATNOTWEAPON", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 28, "BFG", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 1u << 30, "EXPLOSIVE", FIELD_OF(AWeapon, WeaponFlags), 4 },
	{ 0, "NOLMS", -1, 0 },
	{ 0, "ALLOW_WITH_RESPAWN_INVUL", -1, 0 },
};

// The order written here is not alphabetical, so a binary search works only after InitThingdef has
// sorted the table to CANSUPERMORPH, CROUCHABLEMORPH, NOTHRUSTWHENINVUL.
static FFlagDef PlayerPawnFlagDefs[] =
{
	{ 1u << 0, "NOTHRUSTWHENINVUL", FIELD_OF(APlayerPawn, PlayerFlags), 4 },
	{ 1u << 1, "CANSUPERMORPH", FIELD_OF(APlayerPawn, PlayerFlags), 4 },
	{ 1u << 2, "CROUCHABLEMORPH", FIELD_OF(APlayerPawn, PlayerFlags), 4 },
};

// A table of one row still goes through the same sort and search as the others: the search starts
// with min and max both 0 and makes one comparison.
static FFlagDef PowerSpeedFlagDefs[] =
{
	{ 1u << 0, "NOTRAIL", FIELD_OF(APowerSpeed, SpeedFlags), 4 },
};

// Ties each flag table to the class whose objects hold its fields. The order of the rows matters:
// an unqualified lookup takes the first match, so the AActor list has priority over the others.
// The list is const, yet the tables it points to can still be sorted through Defs. A new flag
// table has to be entered here, or it is neither sorted nor searched.
static const struct FFlagList
{
	// The offsets in Defs are valid only for objects of this class and its descendants, which is
	// why lookups test the type against it first.
	const PClass *Type;
	// Points at one of the static tables above. FindFlag hands out pointers into it, so the rows
	// must keep their places once lookups have begun.
	FFlagDef *Defs;
	// Taken with countof from the array itself, so adding a row needs no change here.
	int NumDefs;
} FlagLists[] =
{
	{ RUNTIME_CLASS(AActor), ActorFlagDefs, int(countof(ActorFlagDefs)) },
	{ RUNTIME_CLASS(AInventory), InventoryFlagDefs, int(countof(InventoryFlagDefs)) },
	{ RUNTIME_CLASS(AWeapon), WeaponFlagDefs, int(countof(WeaponFlagDefs)) },
	{ RUNTIME_CLASS(APlayerPawn), PlayerPawnFlagDefs, int(countof(PlayerPawnFlagDefs)) },
	{ RUNTIME_CLASS(APowerSpeed), PowerSpeedFlagDefs, int(countof(PowerSpeedFlagDefs)) },
};
// The cast to int lets the signed loop counters be compared with the count without mixing signed
// and unsigned values.
#define NUM_FLAG_LISTS int(countof(FlagLists))

// The list's class name as the definitions write it: the native name without its prefix.
static const char *FlagListName(const FFlagList &list)
{
	// The characters belong to the class's TypeName, so the caller must not free or change them.
	return list.Type->TypeName.GetChars();
}

// Binary search by name, ignoring case, over a table that must already be sorted by flagcmp. In
// the sorted player table, "nothrustwheninvul" first meets CROUCHABLEMORPH at index 1, moves min
// to 2 and matches there. In the order written in the source it would meet CANSUPERMORPH, then
// CROUCHABLEMORPH, and wrongly end with null. The result points into the table itself and is not a
// copy.
FFlagDef *FindFlag(FFlagDef *flags, int numflags, const char *flag)
{
	// With numflags 0, max starts at -1, so the loop is skipped and the result is null.
	int min = 0, max = numflags - 1;
	while (min <= max)
	{
		int mid = (min + max) / 2;
		int lexval = strcasecmp(flag, flags[mid].name);
		if (lexval == 0)
		{
			return &flags[mid];
		}
		else if (lexval > 0)
		{
			// The middle row has been ruled out, so it is left out of the next range. Keeping it
			// would let the loop run forever once min and max meet.
			min = mid + 1;
		}
		else
		{
			max = mid - 1;
		}
	}
	return nullptr;
}

// Resolves a flag name as written for a class. With part2 null, part1 is the flag name; otherwise
// part1 names the class of a list and part2 the flag. The type must not be null. Null is returned
// for an unknown name and also for a flag whose list does not apply to the type, so the caller
// cannot tell the two apart.
FFlagDef *FindFlag(const PClass *type, const char *part1, const char *part2)
{
	if (part2 == nullptr)
	{
		// An unqualified name: the first list that applies and knows it.
		for (int i = 0; i < NUM_FLAG_LISTS; ++i)
		{
			// Without this test a weapon flag could be found for a type that has no WeaponFlags
			// field, and its offset would then point at unrelated memory in the object.
			if (type->IsDescendantOf(FlagLists[i].Type))
			{
				FFlagDef *def = FindFlag(FlagLists[i].Defs, FlagLists[i].NumDefs, part1);
				// A miss in one list is not final: for a weapon type, NOAUTOFIRE is absent from
				// the actor and inventory lists and is found in the third.
				if (def != nullptr)
				{
					return def;
				}
			}
		}
		return nullptr;
	}
	// A qualified name picks its list by class name alone, and the type is tested afterwards. This
	// is the way to reach a row that an earlier list hides, such as the inventory NEVERRESPAWN.
	for (int i = 0; i < NUM_FLAG_LISTS; ++i)
	{
		if (strcasecmp(FlagListName(FlagLists[i]), part1) == 0)
		{
			if (type->IsDescendantOf(FlagLists[i].Type))
			{
				// Only the named list is searched. A flag of a parent class's list is not found
				// under the name of the derived class, so a miss here is final.
				return FindFlag(FlagLists[i].Defs, FlagLists[i].NumDefs, part2);
			}
			// The class was recognised but the type does not descend from it. Each class has one
			// list, so the remaining rows need not be tried.
			return nullptr;
		}
	}
	return nullptr;
}

// The reverse of FindFlag, for actor flags only: turns a mask and a field offset back into a name.
// The scan is linear because the table is ordered by name, not by mask. The result is a string
// constant, never null, and must not be freed.
const char *GetFlagName(unsigned int flagnum, int flagoffset)
{
	for (size_t i = 0; i < countof(ActorFlagDefs); i++)
	{
		// Both values must match, since masks repeat between fields: 1u << 0 is SPECIAL in flags
		// but DONTREFLECT in flags2. The mask is compared whole, so two bits combined match no row
		// of a flag field. Where two names share a bit, the first in table order is returned: bit
		// 24 of flags4 gives DONTHARMCLASS, which stands before DONTHURTSPECIES both as written
		// and once sorted.
		if (ActorFlagDefs[i].flagMask == flagnum && ActorFlagDefs[i].flagWord == flagoffset)
		{
			return ActorFlagDefs[i].name;
		}
	}
	// A printable text instead of null, so the result can be put straight into a message.
	return "(unknown)";
}

//==========================================================================
//
// Registration tables and the lookup tables made from them
//
//==========================================================================

TArray<AFuncDesc *> &ActionFunctionRegistry()
{
	// A static inside the function is built on the first call, so registrations that run during
	// static initialization in other source files find a constructed array, whatever order those
	// files are initialized in. A file-level array would not give that guarantee.
	static TArray<AFuncDesc *> table;
	return table;
}

TArray<FPropertyInfo *> &PropertyRegistry()
{
	// Holds pointers only, in order of registration, so a registered record has to stay alive as
	// long as the lookups are used.
	static TArray<FPropertyInfo *> table;
	return table;
}

TArray<FVariableInfo *> &VariableRegistry()
{
	// Built on first use like the other two registries. Its order means nothing to FindVariable,
	// which searches the sorted copy made by InitThingdef.
	static TArray<FVariableInfo *> table;
	return table;
}

// Sorted by propcmp and free of null entries, both of which FindProperty relies on. It stays empty
// until InitThingdef runs, and every lookup until then returns null.
static TArray<FPropertyInfo *> properties;
// Holds copies of the records, unlike the two pointer tables beside it. A change made to a
// registered AFuncDesc after InitThingdef has filled this table is not seen by FindFunction.
static TArray<AFuncDesc> AFTable;
// Sorted by owner class first and name second, so the variables of one class lie next to each
// other.
static TArray<FVariableInfo *> variables;
// Symbols declared outside any class. FindGlobalActionFunction looks here before it looks in
// AActor, so an entry here hides an actor symbol of the same name.
PSymbolTable GlobalSymbols;

// Must order names exactly as FindFlag compares them, ignoring case. If one side changes, the
// search takes wrong turns and misses names that exist.
static int flagcmp(const void *a, const void *b)
{
	return strcasecmp(((const FFlagDef *)a)->name, ((const FFlagDef *)b)->name);
}

// The elements of this table are pointers, so qsort passes pointers to pointers and one more
// dereference is needed than in flagcmp and funccmp.
static int propcmp(const void *a, const void *b)
{
	return strcasecmp((*(FPropertyInfo *const *)a)->name, (*(FPropertyInfo *const *)b)->name);
}

// The elements here are whole records, so the argument is already a pointer to an AFuncDesc.
static int funccmp(const void *a, const void *b)
{
	return strcasecmp(((const AFuncDesc *)a)->Name, ((const AFuncDesc *)b)->Name);
}

// Orders by owner and then by name, so equal names in different classes remain distinct entries.
// The owner order is that of the addresses of the class objects. It may differ from run to run,
// which does no harm, because it only has to agree with FindVariable within the same run.
static int varcmp(const void *a, const void *b)
{
	const FVariableInfo *A = *(FVariableInfo *const *)a;
	const FVariableInfo *B = *(FVariableInfo *const *)b;
	if (A->owner != B->owner)
	{
		return A->owner < B->owner ? -1 : 1;
	}
	return strcasecmp(A->name, B->name);
}

// Prepares all tables for binary search and has to run after the registrations and before the
// first lookup. It can be called again: sorted flag tables keep their order, and a lookup table
// that already has entries is left alone. For the same reason, entries registered after the first
// successful fill are not picked up. A table that was still empty is tried again on the next call.
void InitThingdef()
{
	for (int i = 0; i < NUM_FLAG_LISTS; ++i)
	{
		// qsort moves the rows as raw bytes, so FFlagDef has to remain a plain struct. Rows change
		// places here, so a pointer to a row taken before the first sort may afterwards refer to
		// another flag.
		qsort(FlagLists[i].Defs, FlagLists[i].NumDefs, sizeof(FFlagDef), flagcmp);
	}

	if (properties.Size() == 0)
	{
		TArray<FPropertyInfo *> &reg = PropertyRegistry();
		for (unsigned i = 0; i < reg.Size(); ++i)
		{
			// Null entries are dropped here because propcmp and FindProperty read the name without
			// a test.
			if (reg[i] != nullptr)
			{
				properties.Push(reg[i]);
			}
		}
		properties.ShrinkToFit();
		// An empty table has no element 0 whose address could be taken, so the sort is skipped.
		if (properties.Size() > 0)
		{
			qsort(&properties[0], properties.Size(), sizeof(properties[0]), propcmp);
		}
	}

	if (AFTable.Size() == 0)
	{
		TArray<AFuncDesc *> &reg = ActionFunctionRegistry();
		for (unsigned i = 0; i < reg.Size(); ++i)
		{
			if (reg[i] != nullptr)
			{
				// Copies the record itself into the table. The sort then moves whole records,
				// which requires AFuncDesc to remain copyable byte by byte.
				AFTable.Push(*reg[i]);
			}
		}
		AFTable.ShrinkToFit();
		if (AFTable.Size() > 0)
		{
			// The element size is that of the full record here, whereas the sorts of properties
			// and variables move only pointers.
			qsort(&AFTable[0], AFTable.Size(), sizeof(AFTable[0]), funccmp);
		}
	}

	if (variables.Size() == 0)
	{
		TArray<FVariableInfo *> &reg = VariableRegistry();
		for (unsigned i = 0; i < reg.Size(); ++i)
		{
			if (reg[i] != nullptr)
			{
				variables.Push(reg[i]);
			}
		}
		variables.ShrinkToFit();
		if (variables.Size() > 0)
		{
			// Must use varcmp, because FindVariable repeats the same two-step comparison. A sort
			// by name alone would scatter the variables of a class.
			qsort(&variables[0], variables.Size(), sizeof(variables[0]), varcmp);
		}
	}
}

// Matches the whole name, ignoring case, and returns the registered record itself. If two
// properties were registered under one name, either might be returned, since qsort leaves the
// order of equal elements open.
FPropertyInfo *FindProperty(const char *string)
{
	// The size is cast to int before the subtraction, so an empty table gives max -1 and the loop
	// does not run.
	int min = 0, max = int(properties.Size()) - 1;
	while (min <= max)
	{
		int mid = (min + max) / 2;
		int lexval = strcasecmp(string, properties[mid]->name);
		if (lexval == 0)
		{
			return properties[mid];
		}
		else if (lexval > 0)
		{
			min = mid + 1;
		}
		else
		{
			max = mid - 1;
		}
	}
	return nullptr;
}

// Works like FindProperty, but returns the address of an element inside AFTable. That pointer
// stays valid only while the array is not resized, so nothing may be added to it after
// InitThingdef.
AFuncDesc *FindFunction(const char *string)
{
	int min = 0, max = int(AFTable.Size()) - 1;
	while (min <= max)
	{
		int mid = (min + max) / 2;
		int lexval = strcasecmp(string, AFTable[mid].Name);
		if (lexval == 0)
		{
			return &AFTable[mid];
		}
		else if (lexval > 0)
		{
			min = mid + 1;
		}
		else
		{
			max = mid - 1;
		}
	}
	return nullptr;
}

// Finds a variable declared by exactly this class. Parent classes are not searched, so a caller
// that wants inherited variables has to repeat the call for each parent.
FVariableInfo *FindVariable(const char *string, const PClass *cls)
{
	int min = 0, max = int(variables.Size()) - 1;
	while (min <= max)
	{
		int mid = (min + max) / 2;
		int lexval;
		// The owner decides first and the name counts only within the same owner, as in varcmp.
		// Take the sorted entries (0x100, "a"), (0x200, "a"), (0x200, "b"): a search for "b" in
		// the class at 0x200 starts at index 1, finds the owner equal and "b" greater than "a",
		// and matches at index 2.
		if (cls != variables[mid]->owner)
		{
			// The sign has to agree with varcmp: a class at a lower address lies to the left, so
			// -1 moves max down.
			lexval = cls < variables[mid]->owner ? -1 : 1;
		}
		else
		{
			lexval = strcasecmp(string, variables[mid]->name);
		}
		if (lexval == 0)
		{
			return variables[mid];
		}
		else if (lexval > 0)
		{
			min = mid + 1;
		}
		else
		{
			max = mid - 1;
		}
	}
	return nullptr;
}

// Actions are declared inside the root actor class, so that every class inherits them; an action
// declared at the top level is found too.
PSymbolActionFunction *FindGlobalActionFunction(const char *name)
{
	FName fname(name, true);
	// NAME_None stands for no name, so the search ends before either symbol table is consulted.
	if (fname == NAME_None)
	{
		return nullptr;
	}
	PSymbol *sym = GlobalSymbols.FindSymbol(fname, false);
	// AActor is consulted only when the global table has no symbol of that name at all. A global
	// symbol of another kind therefore ends the search, and the result is null even if AActor has
	// an action of that name.
	if (sym == nullptr)
	{
		sym = RUNTIME_CLASS(AActor)->Symbols.FindSymbol(fname, false);
	}
	// static_cast makes no check of its own, so the symbol type must be tested before the cast. A
	// constant or variable with the requested name gives null.
	if (sym != nullptr && sym->SymbolType == SYM_ActionFunction)
	{
		return static_cast<PSymbolActionFunction *>(sym);
	}
	return nullptr;
}
