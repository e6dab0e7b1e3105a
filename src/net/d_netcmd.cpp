// The net commands: what each one does when a tic runs it, and the rights a sender needs for it.
//
// Every node runs the same commands in the same tic, so each one changes the world only through
// what its arguments say; the arguments come from peers and are read through a bounded reader.

#include <stdlib.h>
#include <string.h>
#include "a_decals.h"
#include "a_pickups.h"
#include "c_console.h"
#include "d_net.h"
#include "p_missile.h"
#include "c_cvars.h"
#include "gamedef.h"
#include "d_netinf.h"
#include "d_player.h"
#include "name.h"
#include "s_sound.h"
#include "cmdlib.h"
#include "gi.h"
#include "v_font.h"
#include "v_video.h"
#include "intermission.h"
#include "g_levelexit.h"
#include "b_bot.h"
#include "g_demo.h"
#include "m_cheat.h"
#include "p_acs.h"
#include "p_conversation.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "r_state.h"
#include "g_game.h"
#include "g_level.h"
#include "g_save.h"
#include "tarray.h"
#include "p_user.h"
#include "tables.h"
#include "actor.h"
#include "basictypes.h"
#include "d_protocol.h"
#include "dobject.h"
#include "dobjtype.h"
#include "dthinker.h"
#include "gamestat.h"
#include "info.h"
#include "printing.h"
#include "qstring.h"
#include "r_defs.h"
#include "tflags.h"
#include <algorithm>
#include <limits.h>

EXTERN_CVAR(Int, disableautosave);
EXTERN_CVAR(Bool, sv_cheats);
EXTERN_CVAR(Int, autosavecount);
EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);

// The monsters of exactly that class that are awake die; how many did.
static int KillAll(const PClass *cls)
{
	int killed = 0;
	TThinkerIterator<AActor> it;
	AActor *actor;
	while ((actor = it.Next()) != nullptr)
	{
		if (actor->GetClass() == cls && !(actor->flags2 & MF2_DORMANT) && (actor->flags3 & MF3_ISMONSTER) && actor->Massacre())
		{
			killed++;
		}
	}
	return killed;
}

// The actors of exactly that class leave the level, except players' bodies; how many left.
static int RemoveClass(const PClass *cls)
{
	int removed = 0;
	bool player = false;
	TThinkerIterator<AActor> it;
	AActor *actor;
	while ((actor = it.Next()) != nullptr)
	{
		if (actor->GetClass() != cls)
		{
			continue;
		}
		if (actor->player != nullptr)
		{
			player = true;
			continue;
		}
		removed++;
		actor->ClearCounters();
		actor->Destroy();
	}
	if (player)
	{
		Printf("Cannot remove live players!\n");
	}
	return removed;
}

// Reads the count arguments of a script start and starts the script on the current map with the
// first four, as started through the network: in a network game without cheats only a script made
// for network use runs.
static void RunScript(FByteReader &stream, AActor *activator, int script, int count, int flags)
{
	int scriptargs[4] = { 0, 0, 0, 0 };
	for (int i = 0; i < count; ++i)
	{
		int value = ReadLong(stream);
		if (i < 4)
		{
			scriptargs[i] = value;
		}
	}
	if (gamestate == GS_LEVEL)
	{
		P_StartScript(activator, nullptr, script, level.MapName.GetChars(), scriptargs, count < 4 ? count : 4,
			flags | START_Net);
	}
}

// A field of view from the network: the range the fov command gives, so that no view is drawn
// with an angle of nothing or of more than a half turn.
static int NetFov(FByteReader &args)
{
	return std::min(std::max(ReadByte(args), 5), 179);
}

// How many tics apart another player's saves must be: a peer cannot have every node write a
// savegame every tic.
enum { PEER_SAVE_INTERVAL = 5 * TICRATE };

// The savegames other players' saves have written here in this run: a later save of the same
// name may replace them, while the player's own earlier saves are never replaced from afar.
static TArray<FString> PeerSaves;

// Where another player's save goes on this node: a plain name with the savegame extension in the
// local savegame folder. Empty, with a message, when the name or its timing is refused.
static FString PeerSaveName(const FString &requested, int player)
{
	static int lastsave[MAXPLAYERS];
	static bool saved[MAXPLAYERS];
	const char *who = players[player].userinfo.GetName();
	FString name = requested;
	// Another player names only the file, never where it goes.
	long slash = name.LastIndexOfAny("/\\");
	if (slash >= 0)
	{
		name = name.Mid(slash + 1);
	}
	bool plain = name.Len() > 4 && name[0] != '.' && strcmp(name.GetChars() + name.Len() - 4, ".wbk") == 0;
	for (size_t i = 0; plain && i < name.Len(); ++i)
	{
		plain = uint8_t(name[i]) >= 0x20 && name[i] != 0x7F;
	}
	if (!plain)
	{
		Printf("%s asked for a save under a name that is no savegame name; it is not saved here\n", who);
		return FString();
	}
	// gametic starts again with every game; a save of an earlier game does not count.
	if (saved[player] && gametic >= lastsave[player] && gametic - lastsave[player] < PEER_SAVE_INTERVAL)
	{
		Printf("%s asks to save too often; this save is not made here\n", who);
		return FString();
	}
	FString path = G_BuildSaveName(name.GetChars(), -1);
	bool ours = false;
	for (const FString &done : PeerSaves)
	{
		ours = ours || done.Compare(path) == 0;
	}
	if (!ours && FileExists(path.GetChars()))
	{
		Printf("%s's save would replace %s here; it is not saved on this node\n", who, name.GetChars());
		return FString();
	}
	if (!ours)
	{
		PeerSaves.Push(path);
	}
	saved[player] = true;
	lastsave[player] = gametic;
	return path;
}

// Runs the command whose arguments are exactly the bytes of args.
static void DoCommand(int code, FByteReader &args, int player)
{
	switch (code)
	{
	case DEM_SETMUSIC:
		// A lump name only: the music changer never opens a file for it.
		S_ChangeMusic(ReadStringConst(args), 0, true, false);
		break;

	case DEM_MIDPRINT:
	{
		FString text = ReadString(args);
		CleanseString(text.LockBuffer());
		text.UnlockBuffer();
		C_MidPrint(SmallFont, text.GetChars());
		break;
	}

	case DEM_CONSOLEPRINT:
	{
		// Nothing in this program sends console text to the other nodes. Text that arrives
		// is shown as its sender's, so that a peer cannot pass its words off as the program's
		// or another player's.
		FString text = ReadString(args);
		CleanseString(text.LockBuffer());
		text.UnlockBuffer();
		Printf("%s: %s", players[player].userinfo.GetName(), text.GetChars());
		break;
	}

	case DEM_CHAT:
	{
		int flags = ReadByte(args);
		FString text = ReadString(args);
		// A colour escape cut off at the end would colour what is printed after the message.
		CleanseString(text.LockBuffer());
		text.UnlockBuffer();
		const char *name = players[player].userinfo.GetName();
		const int team = players[player].userinfo.GetTeam();
		// A team message of a player without a team is an ordinary one; a real one is shown only
		// to the players of the sender's team.
		const bool toteam = (flags & 1) && team != 255;		// 255: no team
		if (toteam && players[consoleplayer].userinfo.GetTeam() != team)
		{
			break;
		}
		if (!toteam)
		{
			if (flags & 2)
			{
				Printf(PRINT_CHAT, "\034+* %s\034+%s\034+\n", name, text.GetChars());
			}
			else
			{
				Printf(PRINT_CHAT, "%s\034*: %s\034*\n", name, text.GetChars());
			}
		}
		else if (flags & 2)
		{
			Printf(PRINT_TEAMCHAT, "\034+* (%s\034+)%s\034+\n", name, text.GetChars());
		}
		else
		{
			Printf(PRINT_TEAMCHAT, "(%s\034!): %s\034!\n", name, text.GetChars());
		}
		if (gameinfo.ChatSound.IsNotEmpty())
		{
			S_Sound(nullptr, CHAN_VOICE | CHAN_INTERFACE, gameinfo.ChatSound.GetChars(), 1, ATTN_NONE);
		}
		break;
	}

	case DEM_USERINFO:
	{
		const uint8_t *text = args.Pos();
		D_ReadUserInfoStrings(player, &text, true, text + args.Left());
		break;
	}

	case DEM_SERVERSETTING:
	case DEM_SERVERFLAG:
		D_DoServerInfoChange(args, code == DEM_SERVERFLAG);
		break;

	case DEM_TOGGLEPAUSE:
		if (gamestate == GS_LEVEL)
		{
			// The ticker stops at once; the sounds and music would play on without this.
			if (paused)
			{
				paused = 0;
				S_ResumeSound(false);
			}
			else
			{
				paused = player + 1;
				S_PauseSound(false, false);
			}
			V_SetBorderNeedRefresh();
		}
		break;

	case DEM_SAVE:
	{
		FString file = ReadString(args);
		FString description = ReadString(args);
		// Outside a level nothing is saved, so only a save in a level is checked and counted.
		if (player != consoleplayer && gamestate == GS_LEVEL)
		{
			file = PeerSaveName(file, player);
			if (file.IsEmpty())
			{
				break;
			}
		}
		if (gamestate == GS_LEVEL)
		{
			savegamefile = file;
			strncpy(savedescription, description.GetChars(), sizeof(savedescription) - 1);
			savedescription[sizeof(savedescription) - 1] = 0;
		}
		gameaction = ga_savegame;
		break;
	}

	case DEM_NEWMAP:
	case DEM_NEWMAPAT:
	{
		int position = code == DEM_NEWMAPAT ? ReadByte(args) : 0;
		FString map = ReadString(args);
		// The name came from another node or a demo: it may name a map of the data, never a file.
		if (!G_DemoMapNameIsSafe(map.GetChars()))
		{
			Printf("Net command %d from player %d names no map\n", code, player + 1);
			break;
		}
		level.flags |= LEVEL_CHANGEMAPCHEAT;
		G_ChangeLevel(map.GetChars(), position, 0, -1);
		break;
	}

	case DEM_ENDGAME:
		G_ChangeLevel(nullptr, 0, 0, -1);
		break;

	case DEM_AUTOSAVECHECK:
		if (!multiplayer && !demoplayback && players[consoleplayer].playerState == PST_LIVE &&
			disableautosave < 2 && autosavecount != 0)
		{
			Net_WriteByte(DEM_AUTOSAVENOW);
		}
		break;

	case DEM_AUTOSAVENOW:
		gameaction = ga_autosave;
		break;

	case DEM_CONTROLLERADD:
	case DEM_CONTROLLERREMOVE:
	{
		int target = ReadByte(args);
		if (!ValidPlayer(target))
		{
			break;
		}
		bool add = code == DEM_CONTROLLERADD;
		players[target].settingsController = add;
		if (consoleplayer == target || consoleplayer == Net_Arbitrator)
		{
			Printf(add ? "%s has been added to the controller list.\n" : "%s has been removed from the controller list.\n",
				players[target].userinfo.GetName());
		}
		break;
	}

	case DEM_INTERNEXT:
		F_AdvanceIntermission();
		break;

	case DEM_CONVREPLY:
	case DEM_CONVCLOSE:
	case DEM_CONVNULL:
		P_ConversationCommand(code, player, args);
		break;

	case DEM_PITCHLIMITS:
	{
		// A view cannot look past straight up or down; larger values would also wrap the angle.
		int up = std::min(ReadByte(args), 90);
		int down = std::min(ReadByte(args), 90);
		players[player].minPitch = -up * int(ANGLE_1);
		players[player].maxPitch = down * int(ANGLE_1);
		break;
	}

	case DEM_CROUCHTOGGLE:
	{
		player_t *p = &players[player];
		if (gamestate == GS_LEVEL && p->mo != nullptr && p->health > 0 && !(p->cheatFlags & CF_NOMOMENTUM) &&
			!P_IsPlayerTotallyFrozen(p))
		{
			p->crouching = p->crouchDir < 0 ? 1 : -1;
		}
		break;
	}

	case DEM_VIEWLEVEL:
		players[player].centering = true;
		break;

	case DEM_FOVSELF:
		players[player].desiredFov = float(NetFov(args));
		break;

	case DEM_OWNVIEW:
		players[player].camera = players[player].mo;
		break;

	case DEM_CHEAT:
	{
		int kind = ReadByte(args);
		if (CheatAllowedFor(player, code, kind))
		{
			cht_DoCheat(&players[player], kind);
		}
		break;
	}

	case DEM_KILLSELF:
		cht_Suicide(&players[player]);
		break;

	case DEM_MORPHTO:
	{
		FString name = ReadString(args);
		if (!CheatAllowedFor(player, code, 0))
		{
			break;
		}
		const PClass *type = PClass::FindClass(name.GetChars());
		FString msg;
		if (type != nullptr && type->ActorInfo != nullptr && type->IsDescendantOf(RUNTIME_CLASS(APlayerPawn)))
		{
			msg = cht_Morph(&players[player], type, false);
		}
		if (player == consoleplayer)
		{
			Printf("%s\n", msg.IsNotEmpty() ? msg.GetChars() : "Morph failed.");
		}
		break;
	}

	case DEM_WARPXY:
	{
		fixed_t x = fixed_t(ReadWord(args)) << FRACBITS;
		fixed_t y = fixed_t(ReadWord(args)) << FRACBITS;
		AActor *body = players[player].mo;
		if (!CheatAllowedFor(player, code, 0) || body == nullptr || gamestate != GS_LEVEL)
		{
			break;
		}
		sector_t *sec = P_PointInSector(x, y);
		P_TeleportMove(body, x, y, sec->floorplane.ZatPoint(x, y), true);
		body->z = body->floorz;
		break;
	}

	case DEM_FOVALL:
	{
		float fov = float(NetFov(args));
		if (fov != players[consoleplayer].desiredFov)
		{
			Printf("FOV%s set to %g\n", consoleplayer == Net_Arbitrator ? " for everyone" : "", double(fov));
		}
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (playeringame[i])
			{
				players[i].desiredFov = fov;
			}
		}
		break;
	}

	case DEM_SCRIPTNUM:
	case DEM_SCRIPTNUMALWAYS:
	{
		int script = ReadWord(args) & 0xFFFF;
		int count = ReadByte(args);
		RunScript(args, players[player].mo, script, count, code == DEM_SCRIPTNUMALWAYS ? START_Always : 0);
		break;
	}

	case DEM_SCRIPTNAMED:
	{
		const char *name = ReadStringConst(args);
		int count = ReadByte(args);
		// Every loaded script's name is in the name table, so a text that is not names no script;
		// looking it up must not add the sender's text to the table ("None" is script 0's number).
		FName scriptname(name, true);
		if (scriptname == NAME_None)
		{
			if (player == consoleplayer && gamestate == GS_LEVEL)
			{
				Printf("P_StartScript: Unknown script \"%s\"\n", name);
			}
			break;
		}
		// Named scripts count as negative numbers.
		RunScript(args, players[player].mo, -scriptname.GetIndex(), count & 127, (count & 128) ? START_Always : 0);
		break;
	}

	case DEM_LINESPECIAL:
	{
		int special = ReadByte(args);
		int count = ReadByte(args);
		int specargs[5] = { 0, 0, 0, 0, 0 };
		for (int i = 0; i < count; ++i)
		{
			int value = ReadLong(args);
			if (i < 5)
			{
				specargs[i] = value;
			}
		}
		if (CheatAllowedFor(player, code, 0) && gamestate == GS_LEVEL)
		{
			P_ExecuteSpecial(special, nullptr, players[player].mo, false, specargs[0], specargs[1], specargs[2],
				specargs[3], specargs[4]);
		}
		break;
	}

	case DEM_GIVE:
	case DEM_TAKE:
		// A gift is a cheat: every node checks that cheats are allowed before it gives.
		if (!CheatAllowedFor(player, code, 0))
		{
			break;
		}
		P_DoInventoryNetCommand(code, args, player);
		break;

	case DEM_DECALSPRAY:
		SprayDecal(players[player].mo, ReadStringConst(args));
		break;

	case DEM_SPAWN:
	case DEM_SPAWNFRIEND:
	case DEM_SPAWNFOE:
	case DEM_SPAWNALLY:
	case DEM_SPAWNPLACED:
	case DEM_SPAWNFRIENDPLACED:
	case DEM_SPAWNFOEPLACED:
	{
		const char *name = ReadStringConst(args);
		const bool placed = code == DEM_SPAWNPLACED || code == DEM_SPAWNFRIENDPLACED || code == DEM_SPAWNFOEPLACED;
		int angle = 0, tid = 0, special = 0, sargs[5] = {};
		if (placed)
		{
			angle = ReadWord(args);
			tid = ReadWord(args);
			special = ReadByte(args);
			for (int &a : sargs) a = ReadLong(args);
		}
		const PClass *cls = PClass::FindClass(name);
		AActor *body = players[player].mo;
		if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AActor)) || body == nullptr)
		{
			break;
		}
		const AActor *defaults = GetDefaultByType(cls);
		if (defaults->flags & MF_MISSILE)
		{
			P_SpawnPlayerMissile(body, cls);
			break;
		}
		// In front of the body, clear of it by the summoned thing's own width.
		fixedvec3 at = body->Vec3Angle(2 * defaults->radius + body->radius, body->angle, 8 * FRACUNIT);
		AActor *spawned = Spawn(cls, at, ALLOW_REPLACE);
		if (spawned == nullptr)
		{
			break;
		}
		if (code == DEM_SPAWNFRIEND || code == DEM_SPAWNFRIENDPLACED || code == DEM_SPAWNALLY)
		{
			if (spawned->CountsAsKill())
			{
				level.total_monsters--;
			}
			spawned->FriendPlayer = BYTE(player + 1);
			spawned->flags |= MF_FRIENDLY;
			spawned->heardActor = body;
			spawned->health = spawned->SpawnHealth();
			if (code == DEM_SPAWNALLY)
			{
				spawned->flags3 |= MF3_NOBLOCKMONST;
			}
		}
		else if (code == DEM_SPAWNFOE || code == DEM_SPAWNFOEPLACED)
		{
			spawned->FriendPlayer = 0;
			spawned->flags &= ~MF_FRIENDLY;
			spawned->health = spawned->SpawnHealth();
		}
		if (placed)
		{
			spawned->angle = body->angle - angle_t(angle) * 0xB60B60u;
			spawned->tid = tid;
			spawned->special = special;
			for (int i = 0; i < 5; ++i) spawned->args[i] = sargs[i];
			if (tid != 0)
			{
				spawned->AddToHash();
			}
		}
		break;
	}

	case DEM_KILLBYCLASS:
	case DEM_REMOVEBYCLASS:
	{
		const char *name = ReadStringConst(args);
		const PClass *cls = PClass::FindClass(name);
		if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AActor)))
		{
			Printf("%s is not an actor class.\n", name);
			break;
		}
		const bool kill = code == DEM_KILLBYCLASS;
		int count = kill ? KillAll(cls) : RemoveClass(cls);
		const PClass *replacement = cls->GetReplacement();
		if (replacement != nullptr && replacement != cls)
		{
			count += kill ? KillAll(replacement) : RemoveClass(replacement);
		}
		Printf(kill ? "Killed %d monsters of type %s.\n" : "Removed %d actors of type %s.\n", count, name);
		break;
	}

	case DEM_BOTJOIN:
		bglobal.TryAddBot(args, player);
		break;

	case DEM_BOTSCLEAR:
		bglobal.RemoveAllBots(true);
		Printf("Removed all bots\n");
		break;

	default:
		// The inventory's and the weapon slots' commands.
		P_DoInventoryNetCommand(code, args, player);
		break;
	}
}

// What a player may order every node to do. The node where a command was typed checks it, but a
// peer's node is not trusted to: every node checks the sender's rights again.
static bool SenderMay(int code, int player)
{
	if (!netgame || demoplayback)
	{
		return true;
	}
	switch (code)
	{
	case DEM_SERVERSETTING:
	case DEM_SERVERFLAG:
	case DEM_NEWMAP:
	case DEM_NEWMAPAT:
	case DEM_ENDGAME:
	case DEM_BOTJOIN:
	case DEM_BOTSCLEAR:
	// Nothing in this program sends these two; a message on every screen in the program's own
	// voice, and the music every player hears, belong to those who run the game.
	case DEM_SETMUSIC:
	case DEM_MIDPRINT:
		return players[player].settingsController;

	case DEM_CONTROLLERADD:
	case DEM_CONTROLLERREMOVE:
		return player == Net_Arbitrator;

	// The kill command refuses a suicide the server forbids; a peer's node is not trusted to.
	case DEM_KILLSELF:
		return !(dmflags2 & DF2_NOSUICIDE);

	// Only the arbitrator sets everybody's field of view (when field-of-view changes are locked).
	case DEM_FOVALL:
		return player == Net_Arbitrator;

	// With field-of-view changes locked, a player keeps the one the arbitrator set.
	case DEM_FOVSELF:
		return !(dmflags & DF_NO_FOV);

	// A node asks itself for an autosave only outside multiplayer games: in a network game no
	// node asks, and a peer may not make every node write one.
	case DEM_AUTOSAVENOW:
		return false;

	case DEM_GIVE:
	case DEM_TAKE:
	case DEM_WARPXY:
	case DEM_SPAWN:
	case DEM_SPAWNFRIEND:
	case DEM_SPAWNFOE:
	case DEM_SPAWNALLY:
	case DEM_SPAWNPLACED:
	case DEM_SPAWNFRIENDPLACED:
	case DEM_SPAWNFOEPLACED:
	case DEM_KILLBYCLASS:
	case DEM_REMOVEBYCLASS:
		return sv_cheats;

	default:
		return true;
	}
}

// The rights that depend on a command's arguments. A player sets his own weapon slots; only the
// arbitrator's node sets those of the bots it runs. Freezing the bots is for setting controllers.
// The arbitrator changes the controller list only for the human players in the game besides itself.
static bool SenderMayWith(int code, const FByteReader &args, int player)
{
	if (!netgame || demoplayback)
	{
		return true;
	}
	FByteReader peek = args;
	switch (code)
	{
	case DEM_CONTROLLERADD:
	case DEM_CONTROLLERREMOVE:
	{
		int target = ReadByte(peek);
		return ValidPlayer(target) && playeringame[target] && players[target].bot == nullptr &&
			target != Net_Arbitrator;
	}
	case DEM_SLOTSETFOR:
	{
		int target = ReadByte(peek);
		return target == player ||
			(player == Net_Arbitrator && ValidPlayer(target) && players[target].bot != nullptr);
	}
	case DEM_CHEAT:
		return ReadByte(peek) != CHEAT_FREEZE || players[player].settingsController;
	default:
		return true;
	}
}

void Net_DoCommand(int code, FByteReader &stream, int player)
{
	if (!Net_IsCommandCode(code) || code == DEM_DEMOEND || code == DEM_PLAYERLEFT)
	{
		// Its length is unknown, so nothing after it in this tic can be read either.
		Printf("Unknown net command: %d\n", code);
		stream.Fail();
		// Every node runs the same commands, so every node drops the sender at this tic and the
		// game goes on without it.
		if (netgame && !demoplayback && player != consoleplayer && ValidPlayer(player) && playeringame[player])
		{
			Printf("%s sent what no node can read and is dropped\n", players[player].userinfo.GetName());
			PlayerIsGone(nodeforplayer[player], player);
		}
		return;
	}
	// A command of a slot that cannot hold a player is skipped whole: its player is not there.
	bool validplayer = player >= 0 && player < MAXPLAYERS;
	// The command runs on exactly the bytes its skip measures, so execution and skipping can
	// never disagree about where the next command starts.
	FByteReader probe = stream;
	Net_SkipCommand(code, probe);
	if (probe.Overrun())
	{
		Printf("Net command %d from player %d is cut short\n", code, player + 1);
		stream.Fail();
		return;
	}
	size_t len = size_t(probe.Pos() - stream.Pos());
	FByteReader args(stream.Pos(), len);
	stream.Skip(len);
	if (!validplayer)
	{
		Printf("Net command %d names no player (%d)\n", code, player);
		return;
	}
	if (!SenderMay(code, player) || !SenderMayWith(code, args, player))
	{
		Printf("%s may not send net command %d\n", players[player].userinfo.GetName(), code);
		return;
	}
	DoCommand(code, args, player);
}
