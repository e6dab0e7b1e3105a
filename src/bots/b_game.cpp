// The bot manager: the bot definitions of the definition file, the join command that brings the
// same bot into every node's game at the same tic, the queue of bots that rejoin at the start of a
// level, removal, level travel, observer mode and the bots' statistics page.

#include <stdio.h>
#include <strings.h>
#include <string.h>

#include "b_bot.h"
#include "m_clampint.h"
#include "actor.h"
#include "c_dispatch.h"
#include "cmdlib.h"
#include "d_net.h"
#include "d_netinf.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_playerstarts.h"
#include "m_cheat.h"
#include "m_random.h"
#include "m_specialpaths.h"
#include "p_acs.h"
#include "sbar.h"
#include "sc_man.h"
#include "teaminfo.h"
#include "d_protocol.h"
#include "c_cvars.h"
#include "dobject.h"
#include "dthinker.h"
#include "printing.h"
#include "qstring.h"
#include "stats.h"
#include "tarray.h"
#include "tflags.h"

EXTERN_CVAR(Bool, teamplay);

// The destructor frees the definition list when the program ends. The actor references in this
// object are reported to the collector by the hooks registered below.
FPelvarMaster bglobal;

cycle_t BotThinkCycles, BotSupportCycles;
int BotWTG;

static FRandom pr_botspawn("BotSpawn");

// Queued bots are asked for this many tics apart, time enough for each join to reach every node.
static const int JOIN_INTERVAL_TICS = 80;

// Read by SpawnBot: 0 to 10 picks a row of the colour table below, anything else leaves the colour
// to the definition. SpawnBot doesn't reset it, so a chosen colour applies to later bots too.
CVAR(Int, bot_next_color, BOT_NO_COLOR, 0);
CVAR(Bool, bot_observer, false, 0);

// The colours the next bot may be given, as user information fragments.
static const char *const colors[BOT_NO_COLOR] =
{
	"\\color\\40 cf 00",
	"\\color\\b0 b0 b0",
	"\\color\\50 50 60",
	"\\color\\8f 00 00",
	"\\color\\ff ff ff",
	"\\color\\ff af 3f",
	"\\color\\bf 00 00",
	"\\color\\00 00 ff",
	"\\color\\00 00 7f",
	"\\color\\ff ff 00",
	"\\color\\cf df 90",
};

// The keys of a definition block.
enum
{
	// These values are positions in BotConfigStrings, so a new key must go at the same place in
	// both lists.
	BOTCFG_NAME,
	BOTCFG_AIMING,
	BOTCFG_PERFECTION,
	BOTCFG_REACTION,
	BOTCFG_ISP,
	BOTCFG_TEAM,
};
// The null pointer ends the list for MatchString and must stay last.
static const char *const BotConfigStrings[] = { "name", "aiming", "perfection", "reaction", "isp", "team", nullptr };

namespace
{
	void MarkBots()
	{
		bglobal.MarkRoots();
	}

	size_t SubstituteBots(DObject *old, DObject *notOld)
	{
		return bglobal.ReplaceActor(old, notOld);
	}

	// The constructor of this one static object registers both hooks during start-up, so no other
	// code has to call it.
	struct FBotRoots
	{
		FBotRoots()
		{
			GC::AddRootMarker(GC::ROOT_Bots, MarkBots);
			DObject::AddPointerSubstituter(SUBST_Bots, SubstituteBots);
		}
	} BotRoots;
}

// The manager is a plain struct, not a collected object, so the collector learns of these three
// references only through this call. A new actor reference in the manager needs a line here and an
// entry in ReplaceActor.
void FPelvarMaster::MarkRoots()
{
	GC::Mark(itemCursor);
	GC::Mark(aimNode);
	GC::Mark(selfNode);
}

size_t FPelvarMaster::ReplaceActor(DObject *old, DObject *replacement)
{
	size_t changed = 0;
	// The raw pointers are taken by address so that one loop can compare and overwrite all three.
	// The returned count says how many of them pointed at the old object.
	DObject **refs[] = { &itemCursor.ObjRef(), &aimNode.ObjRef(), &selfNode.ObjRef() };
	for (DObject **ref : refs)
	{
		if (*ref == old)
		{
			*ref = replacement;
			++changed;
		}
	}
	return changed;
}

FPelvarMaster::~FPelvarMaster()
{
	ForgetBots();
}

void appendinfo(char *&front, const char *back)
{
	// The two extra bytes hold the backslash and the terminator: "\name" (5) and "Bob" (3) need 10
	// bytes and become "\name\Bob". One call adds one word, so a key and its value take two calls.
	size_t frontlen = front != nullptr ? strlen(front) : 0;
	size_t backlen = strlen(back);
	char *text = new char[frontlen + backlen + 2];
	if (frontlen != 0)
	{
		memcpy(text, front, frontlen);
	}
	text[frontlen] = '\\';
	memcpy(text + frontlen + 1, back, backlen + 1);
	// The old text is freed only after both copies, so back may even point into it.
	delete[] front;
	front = text;
}

static char *CopyText(const char *text)
{
	size_t len = strlen(text);
	char *copy = new char[len + 1];
	memcpy(copy, text, len + 1);
	return copy;
}

void FPelvarMaster::ForgetBots()
{
	botinfo_t *thebot = botList;
	while (thebot != nullptr)
	{
		// The link has to be read before its node is deleted.
		botinfo_t *next = thebot->next;
		delete[] thebot->name;
		delete[] thebot->info;
		delete thebot;
		thebot = next;
	}
	botList = nullptr;
}

// Position 0 is the head of the list, which is the last block read. A negative position skips the
// loop and gives none, as does one past the end.
botinfo_t *FPelvarMaster::DefinitionAt(int position) const
{
	botinfo_t *thebot = botList;
	while (thebot != nullptr && position > 0)
	{
		thebot = thebot->next;
		--position;
	}
	return position == 0 ? thebot : nullptr;
}

int FPelvarMaster::DefinitionCount() const
{
	int count = 0;
	for (botinfo_t *thebot = botList; thebot != nullptr; thebot = thebot->next)
	{
		++count;
	}
	return count;
}

bool FPelvarMaster::LoadBots()
{
	// The old list goes first, so a missing file leaves no definitions at all and the next Init
	// tries to load again.
	ForgetBots();
	FString path = M_GetPelvarPath(BOTFILENAME);
	if (path.IsEmpty())
	{
		DPrintf("No " BOTFILENAME ", so no bots\n");
		return false;
	}
	FILE *f = fopen(path.GetChars(), "rb");
	if (f == nullptr)
	{
		DPrintf("No " BOTFILENAME ", so no bots\n");
		return false;
	}
	FString text;
	char buffer[4096];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), f)) > 0)
	{
		text.AppendCStrPart(buffer, got);
	}
	fclose(f);
	return LoadBotsFrom(path.GetChars(), text);
}

bool FPelvarMaster::LoadBotsFrom(const char *source, const FString &text)
{
	// Repeated from LoadBots because this function can also be called directly with a text; on an
	// empty list it does nothing.
	ForgetBots();
	FScanner sc;
	sc.OpenString(source, text);
	int count = 0;

	while (sc.GetString())
	{
		if (!sc.Compare("{"))
		{
			sc.ScriptError("Unexpected token '%s'\n", sc.TokenText);
		}

		botinfo_t *newinfo = new botinfo_t;
		bool gotteam = false;
		bool gotclass = false;
		// These defaults open the text. If the block has a key of the same name, it is appended
		// further on and does not replace them.
		appendinfo(newinfo->info, "autoaim");
		appendinfo(newinfo->info, "0");
		appendinfo(newinfo->info, "movebob");
		appendinfo(newinfo->info, ".25");

		// The block joins the list first, so a script error inside it frees it with the rest.
		newinfo->next = botList;
		// Adding at the head reverses the file's order: blocks A, B, C end up as C, B, A, and C
		// has position 0.
		botList = newinfo;

		for (;;)
		{
			sc.MustGetString();
			if (sc.Compare("}"))
			{
				break;
			}
			switch (sc.MatchString(BotConfigStrings))
			{
			case BOTCFG_NAME:
				sc.MustGetString();
				appendinfo(newinfo->info, "name");
				appendinfo(newinfo->info, sc.TokenText);
				// With a second name key, the earlier copy is freed and the last name is the one
				// SpawnBot searches for.
				delete[] newinfo->name;
				newinfo->name = CopyText(sc.TokenText);
				break;

			case BOTCFG_AIMING:
				sc.MustGetClampedNumber();
				newinfo->skill.aiming = sc.IntValue;
				break;

			case BOTCFG_PERFECTION:
				sc.MustGetClampedNumber();
				newinfo->skill.perfection = sc.IntValue;
				break;

			case BOTCFG_REACTION:
				sc.MustGetClampedNumber();
				newinfo->skill.reaction = sc.IntValue;
				break;

			case BOTCFG_ISP:
				sc.MustGetClampedNumber();
				newinfo->skill.isp = sc.IntValue;
				break;

			case BOTCFG_TEAM:
			{
				char teamstr[16];
				unsigned teamnum;

				sc.MustGetString();
				if (IsNum(sc.TokenText))
				{
					// A number is cut to the byte a team travels in.
					teamnum = unsigned(ClampedDigits(sc.TokenText)) & 0xFF;
					if (!TeamLibrary.IsValidTeam(teamnum))
					{
						teamnum = BOT_NO_TEAM;
					}
				}
				else
				{
					// A name is compared without regard to case, and one that matches no team
					// leaves the bot without a team instead of stopping the load.
					teamnum = BOT_NO_TEAM;
					for (unsigned i = 0; i < Teams.Size(); ++i)
					{
						if (strcasecmp(Teams[i].GetName(), sc.TokenText) == 0)
						{
							teamnum = i;
							break;
						}
					}
				}
				appendinfo(newinfo->info, "team");
				snprintf(teamstr, sizeof(teamstr), "%u", teamnum);
				appendinfo(newinfo->info, teamstr);
				gotteam = true;
				break;
			}

			default:
				// playerclass has no entry in the key table, so it arrives here with the other
				// user information keys; the flag keeps the random default below from being added.
				if (strcasecmp(sc.TokenText, "playerclass") == 0)
				{
					gotclass = true;
				}
				// The key must be appended before the next token is read, because the value takes
				// its place in TokenText.
				appendinfo(newinfo->info, sc.TokenText);
				sc.MustGetString();
				appendinfo(newinfo->info, sc.TokenText);
				break;
			}
		}
		if (!gotclass)
		{
			appendinfo(newinfo->info, "playerclass");
			appendinfo(newinfo->info, "random");
		}
		if (!gotteam)
		{
			appendinfo(newinfo->info, "team");
			appendinfo(newinfo->info, "255");	// BOT_NO_TEAM, as the user information writes it
		}
		newinfo->lastTeam = BOT_NO_TEAM;
		++count;
	}
	Printf("%d bots read from %s\n", count, BOTFILENAME);
	return true;
}

// Resets what belongs to one level. botsWanted and queuedBots are kept, since End filled them for
// the bots that are to rejoin now.
void FPelvarMaster::Init()
{
	botCount = 0;
	queuePos = 0;
	freezeBots = false;
	observing = false;
	itemCursor = nullptr;
	// SetBodyAt spawns a marker again when it finds its reference empty.
	aimNode = nullptr;
	selfNode = nullptr;
	// One interval more than there are bots, so the first request comes 80 tics in. With 3 wanted
	// the countdown starts at 320 and Main asks at 240, 160 and 80, provided each bot has joined
	// by then.
	joinCountdown = (botsWanted + 1) * JOIN_INTERVAL_TICS;

	if (botList == nullptr)
	{
		LoadBots();
	}
	else
	{
		for (botinfo_t *thebot = botList; thebot != nullptr; thebot = thebot->next)
		{
			// Without this SpawnBot would refuse the queued bots as still playing. lastTeam is
			// left alone so that they can return to their teams.
			thebot->state = BOTINUSE_No;
		}
	}
}

void FPelvarMaster::End()
{
	// The queue is emptied in every game mode but filled only in deathmatch. It holds names
	// because SpawnBot finds definitions by name.
	queuedBots.Clear();
	if (deathmatch)
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (playeringame[i] && players[i].bot != nullptr)
			{
				queuedBots.Push(FString(players[i].userinfo.GetName()));
			}
		}
		botsWanted = botCount;
	}
}

void FPelvarMaster::Main()
{
	BotThinkCycles.Reset();
	// The actor ticker's figures of the tic before are read by the statistics page by now.
	BotSupportCycles.Reset();
	BotWTG = 0;

	// The resets above run on every node and in every state; the requests and the observer switch
	// below run only on the arbitrator while a level is being played.
	if (demoplayback || gamestate != GS_LEVEL || consoleplayer != Net_Arbitrator)
	{
		return;
	}

	// Only one node asks for the queued bots; the join command brings them to every node.
	if (botsWanted > botCount && !freezeBots)
	{
		// Each join raises botCount and so lowers this mark by 80. The countdown stands still
		// while the bots are frozen or none is missing.
		if (joinCountdown == (botsWanted - botCount) * JOIN_INTERVAL_TICS)
		{
			if (queuePos < int(queuedBots.Size()))
			{
				if (!SpawnBot(queuedBots[queuePos].GetChars(), BOT_NO_COLOR))
				{
					// Giving up on a refused bot lowers the mark as a join would: with 3 wanted
					// and none in, a refusal at 240 moves the next request to 160.
					--botsWanted;
				}
			}
			else
			{
				--botsWanted;
			}
			// Moves on whether or not the request succeeded, so a refused name isn't tried again.
			++queuePos;
		}
		--joinCountdown;
	}

	// Observer mode, for a game on this computer alone.
	if (!netgame && players[consoleplayer].mo != nullptr)
	{
		AActor *mo = players[consoleplayer].mo;
		// observing remembers what was last applied, so the body is changed once per change of the
		// setting and not on every tic.
		if (*bot_observer && !observing)
		{
			Printf("%s is now observer\n", players[consoleplayer].userinfo.GetName());
			observing = true;
			// The flags decide how a body is linked into the world (MF_NOBLOCKMAP keeps it out of
			// the blockmap), so it must be unlinked under the old flags and linked again under the
			// new ones.
			mo->UnlinkFromWorld();
			// The whole word is replaced, which takes away MF_SOLID, MF_SHOOTABLE and MF_PICKUP.
			// The brains separately skip this body by reading bot_observer when they look for
			// enemies and mates.
			mo->flags = ActorFlags::FromInt(MF_NOBLOCKMAP | MF_DROPOFF | MF_NOCLIP | MF_NOTDMATCH | MF_NOGRAVITY | MF_FRIENDLY);
			mo->flags2 |= ActorFlags2::FromInt(MF2_FLYING);
			mo->LinkToWorld();
		}
		else if (!*bot_observer && observing)
		{
			Printf("%s returned to the fray\n", players[consoleplayer].userinfo.GetName());
			observing = false;
			mo->UnlinkFromWorld();
			mo->flags = ActorFlags::FromInt(MF_SOLID | MF_SHOOTABLE | MF_DROPOFF | MF_PICKUP | MF_NOTDMATCH | MF_FRIENDLY);
			mo->flags2 &= ~ActorFlags2::FromInt(MF2_FLYING);
			mo->LinkToWorld();
		}
	}
}

// Only asks for a bot: true means the join command was written, and the player appears when
// TryAddBot reads it. A null name picks a random definition that is not in use.
bool FPelvarMaster::SpawnBot(const char *name, int color)
{
	botinfo_t *thebot = nullptr;
	int botshift = 0;

	if (name != nullptr)
	{
		for (thebot = botList; thebot != nullptr; thebot = thebot->next, ++botshift)
		{
			if (thebot->name != nullptr && strcasecmp(thebot->name, name) == 0)
			{
				break;
			}
		}
		if (thebot == nullptr)
		{
			Printf("couldn't find %s in %s\n", name, BOTFILENAME);
			return false;
		}
		// An earlier request is still on its way; a second would bring the same bot in twice.
		if (thebot->state == BOTINUSE_Waiting)
		{
			return false;
		}
		if (thebot->state == BOTINUSE_Yes)
		{
			Printf("%s is already in the thick\n", name);
			return false;
		}
	}
	else
	{
		TArray<botinfo_t *> candidates;
		for (botinfo_t *probe = botList; probe != nullptr; probe = probe->next)
		{
			if (probe->state == BOTINUSE_No)
			{
				candidates.Push(probe);
			}
		}
		if (candidates.Size() == 0)
		{
			Printf("Couldn't spawn bot; no bot left in %s\n", BOTFILENAME);
			return false;
		}
		// The choice is made on the asking node alone, and the others receive its result in the
		// command.
		thebot = candidates[pr_botspawn() % candidates.Size()];
		for (botinfo_t *probe = botList; probe != thebot; probe = probe->next)
		{
			++botshift;
		}
	}

	// The position travels as one byte: a definition beyond it cannot be named.
	if (botshift > 255)
	{
		Printf("couldn't find %s in %s\n", thebot->name != nullptr ? thebot->name : "", BOTFILENAME);
		return false;
	}

	// Set only after the last refusal, so no definition is left waiting for a command that was
	// never written.
	thebot->state = BOTINUSE_Waiting;

	// After the command byte, TryAddBot reads the position, the text and the four skills in
	// exactly this order; both sides must change together.
	Net_WriteByte(DEM_BOTJOIN);
	Net_WriteByte(uint8_t(botshift));
	{
		char concat[512];
		size_t len = snprintf(concat, sizeof(concat), "%s", thebot->info != nullptr ? thebot->info : "");
		// snprintf returns the length it wanted, not what it wrote: a text of 600 characters gives
		// 600 and is cut back to 511, keeping the appends below inside the buffer.
		if (len >= sizeof(concat))
		{
			len = sizeof(concat) - 1;
		}
		if (color == BOT_NO_COLOR && *bot_next_color >= 0 && *bot_next_color < BOT_NO_COLOR)
		{
			int n = snprintf(concat + len, sizeof(concat) - len, "%s", colors[*bot_next_color]);
			len = len + (n > 0 ? size_t(n) : 0);
			if (len >= sizeof(concat)) len = sizeof(concat) - 1;
		}
		// Holds only for a bot whose team ClearPlayer kept; BOT_NO_TEAM is not a valid team and
		// adds nothing. The definition's own team stands earlier in the text.
		if (TeamLibrary.IsValidTeam(thebot->lastTeam))
		{
			snprintf(concat + len, sizeof(concat) - len, "\\team\\%d\n", thebot->lastTeam);
		}
		Net_WriteString(concat);
	}
	// Each skill travels as one byte, so only values from 0 to 255 arrive unchanged.
	Net_WriteByte(uint8_t(thebot->skill.aiming));
	Net_WriteByte(uint8_t(thebot->skill.perfection));
	Net_WriteByte(uint8_t(thebot->skill.reaction));
	Net_WriteByte(uint8_t(thebot->skill.isp));
	return true;
}

void FPelvarMaster::TryAddBot(FByteReader &stream, int player)
{
	// Every field is read before anything is decided, so that all nodes move through the stream by
	// the same amount.
	int botshift = ReadByte(stream);
	FString info = ReadString(stream);
	botskill_t skill;
	skill.aiming = ReadByte(stream);
	skill.perfection = ReadByte(stream);
	skill.reaction = ReadByte(stream);
	skill.isp = ReadByte(stream);

	// Only the asking node knows the definition; it never decides whether the bot joins, or the
	// nodes would disagree about who is in the game.
	botinfo_t *thebot = nullptr;
	if (player == consoleplayer)
	{
		thebot = DefinitionAt(botshift);
	}

	// A command cut short is refused alike on every node: each judges by the command's bytes.
	bool added = false;
	if (stream.Overrun())
	{
		Printf("A bot's join command was cut short\n");
	}
	else
	{
		const uint8_t *text = reinterpret_cast<const uint8_t *>(info.GetChars());
		// The end lies one past the terminator, so the reader's range includes it.
		added = DoAddBot(text, text + info.Len() + 1, skill);
	}
	if (added)
	{
		// Counted on every node, unlike the definition's state, which only the asking node
		// updates.
		++botCount;
		if (thebot != nullptr)
		{
			thebot->state = BOTINUSE_Yes;
		}
	}
	else if (thebot != nullptr)
	{
		// A refused bot can be asked for again.
		thebot->state = BOTINUSE_No;
	}
}

bool FPelvarMaster::DoAddBot(const uint8_t *info, const uint8_t *end, botskill_t skill)
{
	int bnum;
	// The lowest free slot is taken, so nodes that agree on who is playing agree on the slot. A
	// full game is refused before anything has been changed.
	for (bnum = 0; bnum < MAXPLAYERS; ++bnum)
	{
		if (!playeringame[bnum])
		{
			break;
		}
	}
	if (bnum == MAXPLAYERS)
	{
		Printf("The maximum of %d players/bots has been reached\n", MAXPLAYERS);
		return false;
	}

	const uint8_t *stream = info;
	// Fills in the slot's user information, from which the name and team in the messages below are
	// taken.
	D_ReadUserInfoStrings(bnum, &stream, false, end);
	multiplayer = true;

	DBot *bot = new DBot;
	// Brain and slot point at each other; the brain reaches its body through player->mo, which
	// stays empty until the player is spawned.
	players[bnum].bot = bot;
	bot->player = &players[bnum];
	bot->skill = skill;

	playeringame[bnum] = true;
	// The slot must be marked as entering and without a body before G_DoReborn handles it.
	players[bnum].mo = nullptr;
	players[bnum].playerState = PST_ENTER;

	if (teamplay)
	{
		int team = players[bnum].userinfo.GetTeam();
		Printf("%s joined the %s team\n", players[bnum].userinfo.GetName(),
			TeamLibrary.IsValidTeam(team) ? Teams[team].GetName() : "");
	}
	else
	{
		Printf("%s joined the game\n", players[bnum].userinfo.GetName());
	}

	G_DoReborn(bnum, true);
	if (StatusBar != nullptr)
	{
		StatusBar->MultiplayerChanged();
	}
	return true;
}

// With fromlist the bots are gone for good: their teams are forgotten and botsWanted drops to 0,
// so Main won't call them back. Without it both are kept for a later return.
void FPelvarMaster::RemoveAllBots(bool fromlist)
{
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (players[i].bot == nullptr)
		{
			continue;
		}
		// Who watches the leaving bot watches itself again.
		for (int j = 0; j < MAXPLAYERS; ++j)
		{
			if (i != j && playeringame[j] && players[j].bot == nullptr && players[i].mo != nullptr
				&& players[j].camera == players[i].mo)
			{
				// Has to happen before ClearPlayer destroys the body that the camera points at.
				players[j].camera = players[j].mo;
				if (j == consoleplayer && StatusBar != nullptr)
				{
					StatusBar->AttachToPlayer(&players[j]);
				}
			}
		}
		// The leaving body's scripts end before the map's disconnect scripts learn who left, as
		// for a player who leaves; without a body there are none of its own.
		if (players[i].mo != nullptr)
		{
			FBehavior::StaticStopMyScripts(players[i].mo);
		}
		// Started while the slot is still filled, since ClearPlayer wipes it next.
		FBehavior::StaticStartTypedScripts(SCRIPT_Disconnect, players[i].mo, true, i, true);
		ClearPlayer(i, !fromlist);
	}
	if (fromlist)
	{
		botsWanted = 0;
	}
	botCount = 0;
}

void FPelvarMaster::ClearPlayer(int i, bool keepTeam)
{
	if (i < 0 || i >= MAXPLAYERS)
	{
		return;
	}
	if (players[i].mo != nullptr)
	{
		players[i].mo->Destroy();
		players[i].mo = nullptr;
	}
	for (botinfo_t *bot = botList; bot != nullptr; bot = bot->next)
	{
		// Name and team are read from the user information here, before the slot is rebuilt below.
		// A player whose name matches no definition changes none.
		if (bot->name != nullptr && strcasecmp(players[i].userinfo.GetName(), bot->name) == 0)
		{
			bot->state = BOTINUSE_No;
			bot->lastTeam = keepTeam ? players[i].userinfo.GetTeam() : BOT_NO_TEAM;
			break;
		}
	}
	if (players[i].bot != nullptr)
	{
		// The brain is a separate object, so it must be destroyed before the slot loses its only
		// pointer to it here.
		players[i].bot->Destroy();
		players[i].bot = nullptr;
	}
	// The slot is an array element and can't be freed, so it is destroyed and built anew in place,
	// which returns its fields to their starting values. The two steps belong together: nothing
	// may use the slot between them.
	players[i].~player_t();
	::new(&players[i]) player_t;
	players[i].userinfo.Reset();
	playeringame[i] = false;
}

// Moves the brains to the statistic number for travelling thinkers. FinishTravel must follow, or
// they stay out of the bots' own number.
void FPelvarMaster::StartTravel()
{
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (players[i].bot != nullptr)
		{
			players[i].bot->ChangeStatNum(STAT_TRAVELLING);
		}
	}
}

void FPelvarMaster::FinishTravel()
{
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (players[i].bot != nullptr)
		{
			players[i].bot->ChangeStatNum(STAT_BOT);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Console commands

// A game on this computer alone is the console player's to set up.
static bool IsSettingController()
{
	return !netgame || players[consoleplayer].settingsController;
}

// Renumbering the cheats stops the build here instead of silently changing the byte that freeze
// sends.
static_assert(CHEAT_FREEZE == 37, "the freeze cheat travels as number 37");

CCMD(addbot)
{
	// An intermission is accepted as well as a running level.
	if (gamestate != GS_LEVEL && gamestate != GS_INTERMISSION)
	{
		Printf("Bots cannot be added when not in a game!\n");
		return;
	}
	if (!IsSettingController())
	{
		Printf("Only setting controllers can add bots\n");
		return;
	}
	if (argv.argc() > 2)
	{
		Printf("addbot [botname] : add a bot to the game\n");
		return;
	}
	bglobal.SpawnBot(argv.argc() > 1 ? argv[1] : nullptr, BOT_NO_COLOR);
}

CCMD(removebots)
{
	if (!IsSettingController())
	{
		Printf("Only setting controllers can remove bots\n");
		return;
	}
	// Nothing is removed here; the request goes out as a net command, like the join.
	Net_WriteByte(DEM_BOTSCLEAR);
}

CCMD(freeze)
{
	if (CheckCheatmode())
	{
		return;
	}
	if (netgame && !players[consoleplayer].settingsController)
	{
		Printf("Only setting controllers can use freeze mode\n");
		return;
	}
	Net_WriteByte(DEM_CHEAT);
	Net_WriteByte(CHEAT_FREEZE);
}

CCMD(listbots)
{
	int count = 0;
	for (botinfo_t *thebot = bglobal.botList; thebot != nullptr; thebot = thebot->next)
	{
		// The mark shows this node's view: a bot that another node asked for appears without it,
		// because TryAddBot sets the state only where the request was made.
		Printf("%s%s\n", thebot->name != nullptr ? thebot->name : "", thebot->state == BOTINUSE_Yes ? " (active)" : "");
		++count;
	}
	Printf("> %d bots\n", count);
}

// The bots' statistics page.
class Stat_bots : public FStat
{
public:
	Stat_bots() : FStat("bots") {}
	FString GetStats() override
	{
		FString out;
		// Shows what has gathered since Main last reset these figures.
		out.Format("think = %04.1f ms  support = %04.1f ms  wtg = %d", BotThinkCycles.TimeMS(), BotSupportCycles.TimeMS(), BotWTG);
		return out;
	}
};
static Stat_bots StatBots;
