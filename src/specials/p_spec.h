// Line activation and sector specials: when the special of a line runs (which contact, by whom,
// from which side, behind which lock), the map-load pass over the sector and line specials, and
// what a sector does to the players in it every tic (damage, healing, hazards, secrets, exits).
#ifndef __P_SPEC_H__
#define __P_SPEC_H__

#include "name.h"
#include "c_cvars.h"

class AActor;
class PClass;
struct line_t;
struct sector_t;
struct player_t;
struct level_info_t;

// Whether the special of line may run for this contact: side 0 front, 1 back, activationType one
// SPAC_ bit. A null actor is never taken for a monster.
bool P_TestActivateLine(line_t *line, AActor *mo, int side, int activationType);
// Runs the line's special when the test and the lock allow it; a successful special that does not
// repeat is cleared, and a use, impact or push flips the switch. True when the test and the lock
// passed, whether or not the special did anything.
bool P_ActivateLine(line_t *line, AActor *mo, int side, int activationType);
// The activation run while the local player's movement is predicted: only teleport lines, never
// clearing the special or touching textures. True when the special ran.
bool P_PredictLine(line_t *line, AActor *mo, int side, int activationType);
// Whether mo may end the level toward the map info (null: no target map known). A null actor
// (a script or the world) may always exit; so may a monster, which has no player to name.
bool CheckIfExitIsGood(AActor *self, level_info_t *info);

// Sector special word: the type byte and the flag bits above it.
enum
{
	SECRET_MASK = 0x400,
	FRICTION_MASK = 0x800,
	PUSH_MASK = 0x1000,
	DAMAGE_MASK = 0x300,
};

// Applies the sector's special word: flags, damage and (unless nothinkers) the thinkers of its
// type. The field keeps the type byte, or 0 for the types consumed here.
void P_InitSectorSpecial(sector_t *sector, int special, bool nothinkers);
// Stores a damage set-up unless the sector has damage already. The interval is kept between 1
// and the field's largest value, so the level-time test can never divide by 0.
void P_SetupSectorDamage(sector_t *sector, int amount, int interval, int leakchance, FName type, int flags);
// The map-load pass over all sector and line specials, run once after the geometry and things.
void P_SpawnSpecials();
// Damage, healing, hazards and secrets of a sector for the player in it; sector null: the
// sector of the player's body, acting only while the body is on its floor or in water.
void P_PlayerInSpecialSector(player_t *player, sector_t *sector = nullptr);
// Terrain damage of the floor the player stands on.
void P_PlayerOnSpecialFlat(player_t *player, int floorType);
// Damage for the things in the tagged sectors (flags: 1 players, 2 other things, 4 also in the
// air, 8 subclasses of the protection protect too).
void P_SectorDamage(int tag, int amount, FName type, const PClass *protectClass, int flags);
// Counts a found secret for the actor's player (if any) and the level; shows the message and plays
// the sound for the local view. sectornum -1: no sector to name.
void P_GiveSecret(AActor *actor, bool printmessage, bool playsound, int sectornum);
// The per-tic check of the deathmatch time limit.
void P_UpdateSpecials();

EXTERN_CVAR(Bool, forcewater);

#endif
