// Calls of the play ticker and the actor code into subsystems that are not built yet: the
// players' think step, particles, specials, effects, dialogue and the sound system's positional calls. Each has the name and arguments its
// subsystem will give it and a least body in p_awaiting.cpp; when the subsystem lands, its module
// takes the declaration and the definition, and the entry here goes.
#ifndef __P_AWAITING_H__
#define __P_AWAITING_H__

#include <stdint.h>

#include "basictypes.h"
#include "name.h"
#include "c_cvars.h"
#include "textures.h"

class AActor;
class PClass;
struct player_t;
struct msecnode_t;
struct FKestelDialogueNode;

// The movement code's world links, floor search and sector lists have their modules now.
#include "p_map.h"
#include "p_maputl.h"

// Autoaim and hitscans have their module now.
#include "p_hitscan.h"
// Horizontal movement and missile impact have their module now.
#include "p_xymove.h"

// Boss deaths: floor movers (kinds 0 lower to the lowest neighbour, 2 lower to the highest
// neighbour, 14 raise by the shortest lower texture) and door movers in the tagged sectors; crush
// -1 is none.
bool EV_DoFloor(int floortype, struct line_t *line, int tag, fixed_t speed, fixed_t height, int crush, int change);
bool EV_DoDoor(int type, struct line_t *line, AActor *thing, int tag, fixed_t speed, int delay, int lock,
	int lightTag);
// A dying actor stops blocking; with drop, it drops its drop-item list.
void A_Unblock(AActor *self, bool drop);

// Damage, thing specials and the rest of the movement code's waiting calls.
#include "p_mapawaiting.h"
// The nightmare respawn and falling damage.
// Teleport fog at a point, before or after the teleport.
void P_SpawnTeleportFog(AActor *mobj, fixed_t x, fixed_t y, fixed_t z, bool beforeTele, bool setTarget);

// The bot manager: the freeze switch the ticker flips.
struct FPelvarMaster
{
	bool freezeBots = false;
	bool freezeBotsPending = false;
	int botCount = 0;
	bool feedingBots = false;
};
extern FPelvarMaster bglobal;

// The status bar's tic.
void ST_Tick();

// Players, particles, specials and effects run by the play ticker.
void P_UpdateSpecials();
// Actor effects have their module now.
#include "p_actoreffects.h"

// Terrain definitions have their module now.
#include "p_terrain.h"

// Particles have their module now.
#include "p_effect.h"

// Dialogue: a page in an archive, as its index in the page list plus 1 (0: none). A page index
// that the list does not hold ends the load.
class FArchive;
FArchive &operator<<(FArchive &arc, FKestelDialogueNode *&node);

// Compiled level scripts: a script number in an archive (the flag: the number may be a named
// script's negative index).
void P_SerializeACSScriptNumber(FArchive &arc, int &scriptnum, bool was2byte);

// Dialogue: the first page of a class's conversation, -1 for none.
int GetConversation(FName classname);
FKestelDialogueNode *GetConversationPage(int index);

// Traces have their module now; the monsters' noise alert too.
#include "p_trace.h"
#include "p_enemy.h"

// Sound: sounds of an actor left behind at its last position; pausing for menus.
void S_RelinkSound(AActor *from, AActor *to);
void S_PauseSound(bool notmusic, bool notsfx);
void S_ResumeSound(bool notsfx);
void S_MarkSoundUsed(int soundid);
// A sound from an actor, or at a point.
void S_Sound(AActor *ent, int channel, int soundid, float volume, float attenuation);
void S_Sound(fixed_t x, fixed_t y, fixed_t z, int channel, int soundid, float volume, float attenuation);

// Sound: whether the actor plays soundid (-1 or 0: any sound) on the channel (0: any channel); whether
// two logical names give the same sound for the actor.
bool S_IsActorPlayingSomething(AActor *actor, int channel, int soundid);
bool S_AreSoundsEquivalent(AActor *actor, const char *name1, const char *name2);

// The bots' observer setting, under which a human player cannot fire.
EXTERN_CVAR(Bool, bot_observer);

// The announcer: true when it spoke for the event, so no text is shown.
bool AnnounceKill(AActor *killer, AActor *killee);
bool AnnounceTelefrag(AActor *killer, AActor *killee);
bool AnnounceSpree(AActor *who);
bool AnnounceSpreeLoss(AActor *who);
bool AnnounceMultikill(AActor *who);
// The status bar's fading heads-up message in the small font at (x, y) of the bar's coordinate
// convention, held 3 seconds and faded out over half a second; a new message of the same id
// replaces the old.
void ST_AttachFadeMessage(const char *text, float x, float y, int color, uint32_t id);
// Compiled scripts: starts the level's scripts of one type (3: death scripts) for the activator.
void P_StartTypedScripts(int type, AActor *activator, bool always);
// Automap: closes it.
void AM_Stop();
// The player think's calls: sector and floor effects of the player's sector, the level music and
// sounds. (Morphing has its module now: a_morph.h.)
void P_PlayerOnSpecial3DFloor(player_t *player);
void P_PlayerInSpecialSector(player_t *player, struct sector_t *sector);
void P_PlayerOnSpecialFlat(player_t *player, int floorType);
bool S_ChangeMusic(const char *musicname, int order, bool looping, bool force);
void S_StopSound(AActor *ent, int channel);
// The sound of a player's sound class for a logical name such as "*falling", 0 for none.
int S_FindSkinnedSound(AActor *actor, FName refname);

// Player sounds that skins define: the sound table's entry of a name without the hash (0 for
// none), a lump or an existing sound as a player sound of a class name and gender (the skin flag
// keeps the definition across sound table rebuilds), then the rebuild of the hash and lists.
int S_FindSoundNoHash(const char *logicalname);
int S_AddPlayerSound(const char *pclass, int gender, int refid, int lumpnum, bool fromskin);
int S_AddPlayerSoundExisting(const char *pclass, int gender, int refid, int aliasto, bool fromskin);
void S_HashSounds();
void S_ShrinkPlayerSoundLists();

#endif
