// Computer-controlled players. Each bot is an ordinary player slot whose tic commands come from a
// brain (DBot) instead of a keyboard; the bot manager (bglobal) reads the bot definitions, turns
// an "add a bot" request into a net command so that every node adds the same bot at the same tic,
// and owns the markers the brains use while they aim. Every node runs the same brains on the same
// world with the same named random streams, so the bots' commands never travel over the network.
#ifndef __B_BOT_H__
#define __B_BOT_H__

#include <stdint.h>

#include "basictypes.h"
#include "c_cvars.h"
#include "dthinker.h"
#include "d_protocol.h"
#include "stats.h"
#include "tarray.h"
#include "qstring.h"
#include "dobject.h"

class AActor;
class DObject;
class FArchive;
class FByteReader;
struct FCheckPosition;
struct player_t;
struct sector_t;

// The definition file in the bot folder below the program's folder.
#define BOTFILENAME "bots.cfg"

// Skill values read as percentages: 0 is the worst bot, 100 the best.
enum { BOT_SKILL_SCALE = 100 };

// The colour number that chooses none: one past the last row of the bots' colour table.
enum { BOT_NO_COLOR = 11 };

// The team of a bot that has none: above every valid team, and what a team byte holds for none.
enum { BOT_NO_TEAM = 255 };

// The highest floor rise a bot walks or jumps onto, 32 units, whatever its body's step height;
// a higher one is a wall when it plans its way.
static const fixed_t BOT_MAX_CLIMB = 32 * FRACUNIT;

// The tic command's movement of a player's controls, which a bot presses like any player:
// running and walking, forward and sideways.
static const short BOT_RUN_FORWARD = 12800, BOT_WALK_FORWARD = 6400;
static const short BOT_RUN_SIDE = 10240, BOT_WALK_SIDE = 6144;

// How well a bot plays, from its definition; perfection is kept and sent but read by nothing.
struct botskill_t
{
	int aiming = 0;
	int perfection = 0;
	int reaction = 0;
	int isp = 0;
};
FArchive &operator<<(FArchive &arc, botskill_t &skill);

// A definition's place in the game, as seen from the node that asked for it.
enum
{
	BOTINUSE_No = 0,
	BOTINUSE_Waiting = 1,
	BOTINUSE_Yes = 2,
};

// One definition of the definition file.
struct botinfo_t
{
	botinfo_t *next = nullptr;
	char *name = nullptr;			// none when the block has no name key
	char *info = nullptr;			// the user information text in \key\value form
	botskill_t skill;
	int state = BOTINUSE_No;
	int lastTeam = BOT_NO_TEAM;		// team to rejoin after a deathmatch level change
};

// Appends "\" and the word to an owned text, replacing it with a new one (none counts as empty).
void appendinfo(char *&front, const char *back);

// Added to the weapon flag word by the weapon table: a weapon that fires without a reaction delay.
enum
{
	WIF_BOT_REACTION_SKILL_THING = int(1u << 31),
};

// The two markers of the aiming arithmetic: a predicted enemy position and the bot's own.
enum
{
	BOTNODE_Aim = 1,
	BOTNODE_Self = 2,
};

// A bot's brain: a thinker that writes its player's next tic command each tic.
class DBot : public DThinker
{
	DECLARE_CLASS(DBot, DThinker)
	HAS_OBJECT_POINTERS
public:
	DBot();

	void Clear();
	void Serialize(FArchive &arc) override;
	// The brain's fields as savegames before version 4514 kept them inside the player record:
	// no player and no aimLeft.
	void SerializeInPlayer(FArchive &arc);
	void Tick() override;

	// Thinking and goals.
	void Think();
	void Set_enemy();
	void ThinkForMove(ticcmd_t *cmd);
	void WhatToGet(AActor *item);

	// Combat.
	bool Check_LOS(AActor *target, angle_t view);
	AActor *Find_enemy();
	AActor *Choose_Mate();
	void Dofire(ticcmd_t *cmd);
	angle_t FireRox(AActor *enemy, ticcmd_t *cmd);

	// Movement.
	void Roam(ticcmd_t *cmd);
	bool Move(ticcmd_t *cmd);
	bool TryWalk(ticcmd_t *cmd);
	void NewChaseDir(ticcmd_t *cmd);
	bool Reachable(AActor *target);
	void TurnToAng();
	void Pitch(AActor *target);

	player_t *player;
	angle_t aimAngle;
	TObjPtr<AActor> goal;
	TObjPtr<AActor> lastGoal;
	TObjPtr<AActor> enemy;
	TObjPtr<AActor> incoming;
	TObjPtr<AActor> mate;
	TObjPtr<AActor> lastMate;
	botskill_t skill;
	int idleCount;
	int respawnDelay;
	int strafeTimer;
	int reactionDelay;
	int chaseTimer;
	int goalTimer;
	int rocketTimer;
	bool firstShot;
	bool strafeLeft;
	bool lookAround;
	bool aimLeft;
	fixed_t lastX, lastY;

private:
	AActor *Body() const;
	void SerializeFields(FArchive &arc, bool withAimLeft);
};

// The bot manager.
struct FPelvarMaster
{
	FPelvarMaster() = default;
	~FPelvarMaster();

	void Init();
	void End();
	void Main();
	bool SpawnBot(const char *name, int color = BOT_NO_COLOR);
	void TryAddBot(FByteReader &stream, int player);
	bool DoAddBot(const uint8_t *info, const uint8_t *end, botskill_t skill);
	void RemoveAllBots(bool fromlist);
	void ClearPlayer(int i, bool keepTeam);
	void ForgetBots();
	bool LoadBots();
	// Reads definitions from a text; LoadBots runs it on the file's contents.
	bool LoadBotsFrom(const char *source, const FString &text);
	void StartTravel();
	void FinishTravel();

	// The actor ticker's bot support step for one actor.
	void SupportStep(AActor *actor);

	// Services of the brains.
	bool IsLeader(player_t *player);
	// Places the marker which names (BOTNODE_Aim or BOTNODE_Self); any other number does nothing.
	void SetBodyAt(fixed_t x, fixed_t y, fixed_t z, int which);
	fixed_t FakeFire(AActor *source, AActor *dest, ticcmd_t *cmd);
	bool SafeCheckPosition(AActor *actor, fixed_t x, fixed_t y, FCheckPosition &tm);
	bool CleanAhead(AActor *thing, fixed_t x, fixed_t y, ticcmd_t *cmd);
	bool IsDangerous(sector_t *sec);

	// The definition at a position of the list, none past its end.
	botinfo_t *DefinitionAt(int position) const;
	int DefinitionCount() const;

	// The garbage collector's view of the three actor references.
	void MarkRoots();
	size_t ReplaceActor(DObject *old, DObject *replacement);

	TArray<FString> queuedBots;
	bool freezeBots = false;			// freeze mode in effect
	bool freezeBotsPending = false;		// a request to toggle it at the next fourth tic
	int botCount = 0;
	botinfo_t *botList = nullptr;
	int queuePos = 0;
	int botsWanted = 0;
	TObjPtr<AActor> itemCursor;
	TObjPtr<AActor> aimNode;
	TObjPtr<AActor> selfNode;
	bool thinking = false;				// a brain thinks: spawns and sight draw from the bot streams
	bool feedingBots = false;			// the actor ticker feeds the brains
	int joinCountdown = 0;
	bool observing = false;
};
extern FPelvarMaster bglobal;

// The bots' statistics of this tic.
extern cycle_t BotThinkCycles, BotSupportCycles;
extern int BotWTG;

// Applies the weapon table to the weapon classes and the warning bit to the dodged missiles.
void InitBotStuff();

// Whether the bot brain of the body keeps out of the sector (and has then dropped its goal).
bool P_BotAvoidsSector(AActor *body, sector_t *sector);

EXTERN_CVAR(Bool, bot_observer);
EXTERN_CVAR(Int, bot_next_color);

#endif
