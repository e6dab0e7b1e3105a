// Console commands that act on the game being played. Those that change the game write a net
// command, so that every node makes the change at the same tic and demos repeat it; the cheat
// gate is checked where the command is typed and again by every node that runs it.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "a_pickups.h"
#include "actor.h"
#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "cmdlib.h"
#include "d_main.h"
#include "d_net.h"
#include "d_player.h"
#include "gamedef.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "g_save.h"
#include "gi.h"
#include "gstrings.h"
#include "i_system.h"
#include "m_cheat.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_lnspec.h"
#include "p_setup.h"
#include "r_main.h"
#include "r_sky.h"
#include "r_state.h"
#include "textures.h"
#include "v_text.h"
#include "v_font.h"
#include "v_video.h"
#include "version.h"
#include "w_wad.h"
#include "m_clampint.h"

// Commands that take arguments or change the game test their conditions first, then act by one of
// a few routes: they write a code byte and its arguments to the net stream, ask for a deferred new
// game, or read local state and print it. A command that fails a test leaves before its first byte
// is written, so no half-finished command enters the stream. CheckCheatmode is the gate shared by
// the cheats, the warp and the actor listings, and CheatAllowedFor applies it again by code and
// kind. Groups of similar commands are thin wrappers around one helper, so a rule changed in the
// helper reaches the whole group.
EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);
EXTERN_CVAR(Bool, chasedemo);

// Off by default: cheats in a network game, in deathmatch or on a skill that forbids them need the
// server to allow them.
CVAR(Bool, sv_cheats, false, CVF_SERVERINFO | CVF_LATCH);

// Returns true when cheats are blocked, so callers leave on true. With sv_cheats off, any one of
// the three conditions is enough to block; with it on, none of them does. A single-player game on
// a skill that permits cheats gets false whatever sv_cheats says.
bool CheckCheatmode(bool printmsg)
{
	if ((G_SkillProperty(SKILLP_DisableCheats) || netgame || deathmatch) && !sv_cheats)
	{
		if (printmsg)
		{
			Printf("sv_cheats must be true to enable this command.\n");
		}
		return true;
	}
	return false;
}

// A screenshot or a save asked for just before is carried out first, so that "screenshot; quit"
// leaves its picture behind and "save x; quit" its savegame. While a savegame is being written the
// request is ignored, so that the save is neither cut short nor started again inside itself.
static void QuitUnlessSaving()
{
	if (!insave)
	{
		D_QuitProgram();
	}
}

UNSAFE_CCMD(quit)
{
	QuitUnlessSaving();
}

UNSAFE_CCMD(exit)
{
	QuitUnlessSaving();
}

CCMD(toggleconsole)
{
	C_ToggleConsole();
}

// ---------------------------------------------------------------------------------------------
// Cheats

static void SendGenericCheat(int kind)
{
	if (CheckCheatmode())
	{
		return;
	}
	Net_WriteByte(DEM_CHEAT);
	// The kind travels as a single byte, so the CHEAT_ values sent this way have to stay within 0
	// to 255.
	Net_WriteByte(uint8_t(kind));
}

CCMD(god) { SendGenericCheat(CHEAT_GOD); }
CCMD(god2) { SendGenericCheat(CHEAT_GOD2); }
CCMD(qadqd) { SendGenericCheat(CHEAT_GOD_HEAL); }
CCMD(buddha) { SendGenericCheat(CHEAT_BUDDHA); }
CCMD(buddha2) { SendGenericCheat(CHEAT_BUDDHA2); }
CCMD(notarget) { SendGenericCheat(CHEAT_NOTARGET); }
CCMD(fly) { SendGenericCheat(CHEAT_FLY); }
CCMD(noclip) { SendGenericCheat(CHEAT_NOCLIP); }
CCMD(noclip2) { SendGenericCheat(CHEAT_NOCLIP2); }
CCMD(powerup) { SendGenericCheat(CHEAT_TOME); }
CCMD(anubis) { SendGenericCheat(CHEAT_FRIGHTENING); }
CCMD(resurrect) { SendGenericCheat(CHEAT_RESURRECT); }
CCMD(thaw) { SendGenericCheat(CHEAT_UNFREEZE); }
CCMD(mdk) { SendGenericCheat(CHEAT_MDK); }

CCMD(morphme)
{
	if (CheckCheatmode())
	{
		return;
	}
	// Without an argument this is an ordinary one-byte cheat; a class name needs a command of its
	// own, because DEM_CHEAT is written here with no room for a string.
	if (argv.argc() == 1)
	{
		Net_WriteByte(DEM_CHEAT);
		Net_WriteByte(CHEAT_MORPH);
	}
	else
	{
		Net_WriteByte(DEM_MORPHTO);
		Net_WriteString(argv[1]);
	}
}

CCMD(chase)
{
	// During playback the view is switched here directly, with no net command and no cheat check.
	// Every slot is set from the one new chasedemo value instead of being toggled by itself, so
	// slots that differed before end up alike.
	if (demoplayback)
	{
		chasedemo = !chasedemo;
		for (player_t &p : players)
		{
			if (chasedemo)
			{
				p.cheatFlags |= CF_CHASECAM;
			}
			else
			{
				p.cheatFlags &= ~CF_CHASECAM;
			}
		}
		R_ResetViewInterpolation();
		return;
	}
	if (gamestate != GS_LEVEL)
	{
		return;
	}
	// CheckCheatmode comes last, so it is asked only in deathmatch without DF2_CHASECAM. The
	// exception in CheatAllowedFor has to match this test; if the two differed, a command could be
	// sent here and then refused when it is run.
	if (!(dmflags2 & DF2_CHASECAM) && deathmatch && CheckCheatmode())
	{
		return;
	}
	Net_WriteByte(DEM_CHEAT);
	Net_WriteByte(CHEAT_CHASECAM);
}

// Whether a net command that runs a cheat may run on this node now. Every node asks, so a node
// that allows no cheats never runs one another node sent; the message is printed by the sender's
// node only.
bool CheatAllowedFor(int player, int code, int kind)
{
	if (code == DEM_CHEAT && kind == CHEAT_CHASECAM)
	{
		// Deathmatch without the flag falls through to the general gate below, where sv_cheats can
		// still allow the camera.
		if ((dmflags2 & DF2_CHASECAM) || !deathmatch)
		{
			return true;
		}
	}
	return !CheckCheatmode(player == consoleplayer);
}

// ---------------------------------------------------------------------------------------------
// Level changes

// The two characters of a level-warp argument, or false when there are not exactly two.
static bool WarpDigits(FCommandLine &argv, int &a, int &b)
{
	if (netgame || argv.argc() < 2 || strlen(argv[1]) != 2)
	{
		return false;
	}
	// Subtracting '0' turns each character into its value: "27" gives a = 2 and b = 7. Both are
	// left untouched on failure, so callers must test the result before reading them. Whether the
	// pair names a real map is decided by the callers' own lookup.
	a = argv[1][0] - '0';
	b = argv[1][1] - '0';
	return true;
}

CCMD(qaclev)
{
	int a, b;
	if (!WarpDigits(argv, a, b))
	{
		return;
	}
	int episode, map;
	// The same two digits mean different things per game: "27" is episode 1, map 27 where maps are
	// numbered straight through, and episode 2, map 7 otherwise.
	if (gameinfo.flags & GI_MAPxx)
	{
		episode = 1;
		map = a * 10 + b;
	}
	else
	{
		episode = a;
		map = b;
	}
	FString mapname = CalcMapName(episode, map);
	if (!P_CheckMapData(mapname.GetChars()))
	{
		return;
	}
	Printf("%s\n", GStrings("STSTR_CLEV"));
	G_DeferedInitNew(mapname.GetChars());
}

CCMD(sovisit)
{
	int a, b;
	if (!WarpDigits(argv, a, b))
	{
		return;
	}
	// The name is built from the raw argument. WarpDigits serves here only for its length and
	// network tests; the two values are not used.
	FString mapname = "&wt@";
	mapname += argv[1];
	if (CheckWarpTransMap(mapname, false) && P_CheckMapData(mapname.GetChars()))
	{
		Printf("%s\n", GStrings("STSTR_CLEV"));
		G_DeferedInitNew(mapname.GetChars());
	}
	else
	{
		Printf("No such map found\n");
	}
}

CCMD(changemap)
{
	if (who == nullptr || !usergame)
	{
		Printf("Use the map command when not in a game.\n");
		return;
	}
	// In a network game the change reaches everybody, so only a player marked as settings
	// controller may ask for it.
	if (netgame && !players[consoleplayer].settingsController)
	{
		Printf("Only setting controllers can change the map.\n");
		return;
	}
	if (argv.argc() < 2)
	{
		Printf("Usage: changemap <map name> [position]\n");
		return;
	}
	// An engine error raised while the map is looked up is caught below and shown as a console
	// line. The lookup comes before any byte is written, so an unknown map sends nothing.
	try
	{
		if (!P_CheckMapData(argv[1]))
		{
			Printf("No map %s\n", argv[1]);
			return;
		}
		if (argv.argc() > 2)
		{
			// A start position needs a different code, because the command then carries one more
			// byte ahead of the map name. Code and arguments must change together with whatever
			// reads them.
			Net_WriteByte(DEM_NEWMAPAT);
			Net_WriteByte(uint8_t(ClampedDigits(argv[2])));
			Net_WriteString(argv[1]);
		}
		else
		{
			Net_WriteByte(DEM_NEWMAP);
			Net_WriteString(argv[1]);
		}
	}
	catch (CRecoverableError &error)
	{
		if (error.GetMessage() != nullptr)
		{
			Printf("%s", error.GetMessage());
		}
	}
}

static void GoToNextMap(const FString &next, const char *command, const char *none)
{
	if (netgame)
	{
		Printf("Use " TEXTCOLOR_BOLD "changemap" TEXTCOLOR_NORMAL " instead. " TEXTCOLOR_BOLD "%s"
			TEXTCOLOR_NORMAL " is for single-player only.\n", command);
		return;
	}
	// A name with this six-character prefix is no map to load and is treated like an empty one, so
	// the caller's "none" text is printed.
	if (next.IsNotEmpty() && strncmp(next.GetChars(), "enDSeQ", 6) != 0)
	{
		G_DeferedInitNew(next.GetChars());
	}
	else
	{
		Printf("%s", none);
	}
}

CCMD(nextmap)
{
	GoToNextMap(level.NextMap, "Nextmap", "no next map!\n");
}

CCMD(nextsecret)
{
	GoToNextMap(level.NextSecretMap, "Nextsecret", "no next secret map!\n");
}

CCMD(warp)
{
	if (CheckCheatmode())
	{
		return;
	}
	if (gamestate != GS_LEVEL)
	{
		Printf("You can only warp inside a level.\n");
		return;
	}
	if (argv.argc() != 3)
	{
		Printf("Usage: warp <x> <y>\n");
		return;
	}
	Net_WriteByte(DEM_WARPXY);
	// The coordinates go as signed 16-bit words, x first, so values from -32768 to 32767 pass
	// unchanged.
	Net_WriteWord(int16_t(ClampedDigits(argv[1])));
	Net_WriteWord(int16_t(ClampedDigits(argv[2])));
}

CCMD(changesky)
{
	// The sky is changed on this node alone, with no net command, which is why a network game
	// refuses it.
	if (netgame || argv.argc() < 2)
	{
		return;
	}
	const char *name = argv[1];
	if (*name != 0)
	{
		FTextureID id = TexMan.GetTexture(name, TEXUSE_Wall, 6);
		if (id.Exists())
		{
			// The sky in use and the level's own record are set together, so that they name the
			// same texture.
			sky1texture = level.skytexture1 = id;
		}
		else
		{
			Printf("changesky: Texture '%s' not found\n", name);
		}
	}
	R_InitSkyMap();
}

// ---------------------------------------------------------------------------------------------
// Scripts and specials

CCMD(puke)
{
	int argc = argv.argc();
	// The command itself, the script and up to four arguments make at most six words.
	if (argc < 2 || argc > 6)
	{
		Printf("Usage: puke <script> [arg1] [arg2] [arg3] [arg4]\n");
		return;
	}
	int script = ClampedDigits(argv[1]);
	if (script == 0)
	{
		return;
	}
	int count = argc - 2;
	// The sign picks the command and only the magnitude is sent: "puke -5" writes
	// DEM_SCRIPTNUMALWAYS with 5, "puke 5" writes DEM_SCRIPTNUM with 5. Zero has neither meaning
	// and was dropped above.
	if (script > 0)
	{
		Net_WriteByte(DEM_SCRIPTNUM);
		Net_WriteWord(int16_t(script));
	}
	else
	{
		Net_WriteByte(DEM_SCRIPTNUMALWAYS);
		Net_WriteWord(int16_t(-script));
	}
	// The count goes ahead of the arguments to tell how many longs follow: "puke 3 10 20" writes
	// the code, the word 3, the byte 2, then 10 and 20.
	Net_WriteByte(uint8_t(count));
	for (int i = 0; i < count; ++i)
	{
		Net_WriteLong(ClampedDigits(argv[2 + i]));
	}
}

CCMD(pukename)
{
	int argc = argv.argc();
	if (argc < 2 || argc > 7)
	{
		Printf("Usage: pukename \"<script>\" [\"always\"] [arg1] [arg2] [arg3] [arg4]\n");
		return;
	}
	bool always = false;
	int first = 2;
	// The optional word moves the first script argument from position 2 to 3. It is recognised
	// only directly after the script name.
	if (argc > 2 && strcasecmp(argv[2], "always") == 0)
	{
		always = true;
		first = 3;
	}
	int count = argc - first;
	// Seven words are allowed to make room for "always". Without it they would hold five
	// arguments, and the fifth is dropped.
	if (count > 4)
	{
		count = 4;
	}
	Net_WriteByte(DEM_SCRIPTNAMED);
	Net_WriteString(argv[1]);
	// The count is at most 4, so the top bit of its byte is free to carry "always": four arguments
	// with it are sent as 132, without it as 4.
	Net_WriteByte(uint8_t(count + (always ? 128 : 0)));
	for (int i = 0; i < count; ++i)
	{
		Net_WriteLong(ClampedDigits(argv[first + i]));
	}
}

CCMD(special)
{
	int argc = argv.argc();
	if (argc < 2 || argc > 7)
	{
		Printf("Usage: special <special-name> [arg1] [arg2] [arg3] [arg4] [arg5]\n");
		return;
	}
	int specnum;
	// A leading digit means a special number, which only has to fit a byte; its argument count is
	// not compared with a minimum. A name is looked up instead, and that lookup also gives the
	// least number of arguments.
	if (argv[1][0] >= '0' && argv[1][0] <= '9')
	{
		specnum = ClampedDigits(argv[1]);
		if (specnum < 0 || specnum > 255)
		{
			Printf("Bad special number\n");
			return;
		}
	}
	else
	{
		int min_args = 0;
		specnum = P_FindLineSpecial(argv[1], &min_args);
		// A zero number or a negative minimum both count as unknown, so neither is sent.
		if (specnum == 0 || min_args < 0)
		{
			Printf("Unknown special\n");
			return;
		}
		if (argc - 2 < min_args)
		{
			Printf("%s needs at least %d argument%s\n", argv[1], min_args, min_args == 1 ? "" : "s");
			return;
		}
	}
	Net_WriteByte(DEM_LINESPECIAL);
	Net_WriteByte(uint8_t(specnum));
	Net_WriteByte(uint8_t(argc - 2));
	for (int i = 2; i < argc; ++i)
	{
		Net_WriteLong(ClampedDigits(argv[i]));
	}
}

// ---------------------------------------------------------------------------------------------
// The view

CCMD(fov)
{
	// The player whose actor runs the command is preferred; with no actor, or one without a
	// player, the console player stands in, so the pointer is never null.
	player_t *player = who != nullptr && who->player != nullptr ? who->player : &players[consoleplayer];
	if (argv.argc() != 2)
	{
		Printf("fov is %g\n", double(player->desiredFov));
		return;
	}
	int fov = ClampedDigits(argv[1]);
	// The clamp to 5 to 179 also makes the value fit the single byte sent below: "fov 200" becomes
	// 179.
	fov = fov < 5 ? 5 : fov > 179 ? 179 : fov;
	// With DF_NO_FOV set, one value applies to all, so only the arbitrator may send it, and under
	// the code for everyone. Otherwise the command concerns the sender alone.
	if (dmflags & DF_NO_FOV)
	{
		if (consoleplayer != Net_Arbitrator)
		{
			Printf("A setting controller has disabled FOV changes.\n");
			return;
		}
		Net_WriteByte(DEM_FOVALL);
	}
	else
	{
		Net_WriteByte(DEM_FOVSELF);
	}
	Net_WriteByte(uint8_t(fov));
}

// ---------------------------------------------------------------------------------------------
// Information

static void PrintTarget(bool full)
{
	AActor *body = players[consoleplayer].mo;
	if (body == nullptr)
	{
		return;
	}
	AActor *target = nullptr;
	// Aims along the body's facing over 2048 map units, scaled to 16.16 by FRACUNIT. The full form
	// adds flags so that things that cannot be shot are found as well. The target stays null when
	// nothing is hit.
	P_AimLineAttack(body, body->angle, 2048 * FRACUNIT, &target, 0, full ? ALF_FORCENOSMART | ALF_CHECKNONSHOOTABLE : 0);
	if (target == nullptr)
	{
		Printf(full ? "No target found. Info cannot find actors that have the NOBLOCKMAP flag or have height/radius of 0.\n"
			: "No target found\n");
		return;
	}
	// The health the target was spawned with: its map thing's own, or its class's scaled by the skill.
	Printf("Target=%s, Health=%d, Spawnhealth=%d\n", target->GetClass()->TypeName.GetChars(), target->health,
		target->SpawnHealth());
	if (full)
	{
		PrintMiscActorInfo(target);
	}
}

CCMD(linetarget)
{
	if (CheckCheatmode())
	{
		return;
	}
	PrintTarget(false);
}

CCMD(info)
{
	if (CheckCheatmode())
	{
		return;
	}
	PrintTarget(true);
}

enum EListFilter
{
	LIST_Monsters,
	LIST_Items,
	LIST_CountItems,
};

// Decides by flags and class whether an actor belongs in the chosen list. Corpses and friendly
// monsters are left out of the monsters, and LIST_CountItems accepts a subset of what LIST_Items
// does.
static bool PassesFilter(AActor *mo, EListFilter filter)
{
	switch (filter)
	{
	case LIST_Monsters:
		return (mo->flags3 & MF3_ISMONSTER) && !(mo->flags & (MF_CORPSE | MF_FRIENDLY));
	case LIST_Items:
		return mo->IsKindOf(RUNTIME_CLASS(AInventory)) && (mo->flags & MF_SPECIAL);
	case LIST_CountItems:
		return mo->IsKindOf(RUNTIME_CLASS(AInventory)) && (mo->flags & MF_SPECIAL) && (mo->flags & MF_COUNTITEM);
	}
	return false;
}

static void ListActors(FCommandLine &argv, EListFilter filter)
{
	if (CheckCheatmode())
	{
		return;
	}
	const PClass *only = nullptr;
	if (argv.argc() > 1)
	{
		only = PClass::FindClass(argv[1]);
		// A class may exist without being an actor; such a class has no ActorInfo and is refused
		// like an unknown name.
		if (only == nullptr || only->ActorInfo == nullptr)
		{
			Printf("%s is not an actor class.\n", argv[1]);
			return;
		}
	}
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		// The optional class must match exactly: an actor of a derived class is not listed, unlike
		// in the filter's IsKindOf tests, which accept descendants.
		if ((only == nullptr || mo->GetClass() == only) && PassesFilter(mo, filter))
		{
			// The shift drops the 16 fraction bits and rounds downwards, so a coordinate of -0.5
			// is printed as -1.
			Printf("%s at (%d,%d,%d)\n", mo->GetClass()->TypeName.GetChars(), mo->x >> FRACBITS, mo->y >> FRACBITS,
				mo->z >> FRACBITS);
		}
	}
}

CCMD(monster)
{
	ListActors(argv, LIST_Monsters);
}

CCMD(items)
{
	ListActors(argv, LIST_Items);
}

CCMD(countitems)
{
	ListActors(argv, LIST_CountItems);
}

CCMD(currentpos)
{
	AActor *mo = players[consoleplayer].mo;
	if (mo == nullptr)
	{
		Printf("You are not in game!");
		return;
	}
	// Positions are 16.16, so dividing by 65536 gives map units: 98304 prints as 1.500. A full
	// turn is 2 to the power 32, and 11930464 is that divided by 360; the unsigned cast keeps
	// large angles positive, so 0xC0000000 prints as about 270 and not -90. A body without a
	// sector shows -1 and light 0.
	Printf("Current player position: (%1.3f,%1.3f,%1.3f), angle: %1.3f, floorheight: %1.3f, sector:%d, lightlevel: %d\n",
		mo->x / 65536., mo->y / 65536., mo->z / 65536., double(uint32_t(mo->angle)) / 11930464.,
		mo->floorz / 65536., mo->Sector != nullptr ? mo->Sector->sectornum : -1,
		mo->Sector != nullptr ? mo->Sector->lightlevel : 0);
}

CCMD(print)
{
	if (argv.argc() != 2)
	{
		Printf("print <name>: Print a string from the string table\n");
		return;
	}
	const char *text = GStrings[argv[1]];
	if (text == nullptr)
	{
		Printf("%s unknown\n", argv[1]);
	}
	else
	{
		Printf("%s\n", text);
	}
}

// One line of the secret hints: "$S<n>" and "$T<n>" name a sector or a thing, which the colour
// tells found or not on the current map.
static void PrintSecretString(const char *string, bool thislevel)
{
	// The base colour tells hints for the current map from those for another one; a marker below
	// may replace it.
	const char *colstr = thislevel ? TEXTCOLOR_YELLOW : TEXTCOLOR_CYAN;
	if (string[0] == '$')
	{
		if (string[1] == 'S' || string[1] == 's')
		{
			char *end;
			// strtol leaves end on the first character after the number, and one ';' is skipped as
			// a separator: "$S12;Behind the altar" gives sector 12 and the text "Behind the
			// altar".
			long secnum = strtol(string + 2, &end, 10);
			if (*end == ';')
			{
				end++;
			}
			// Sector numbers mean something only on the loaded map, and the range test must come
			// before sectors is indexed. A number outside it keeps the base colour.
			if (thislevel && secnum >= 0 && secnum < numsectors)
			{
				// Red is a sector still marked secret, green one that was secret before, orange
				// one that has been neither.
				if (sectors[secnum].isSecret())
				{
					colstr = TEXTCOLOR_RED;
				}
				else if (sectors[secnum].wasSecret())
				{
					colstr = TEXTCOLOR_GREEN;
				}
				else
				{
					colstr = TEXTCOLOR_ORANGE;
				}
			}
			string = end;
		}
		else if (string[1] == 'T' || string[1] == 't')
		{
			char *end;
			long tid = strtol(string + 2, &end, 10);
			if (*end == ';')
			{
				end++;
			}
			colstr = TEXTCOLOR_GREEN;
			const PClass *trigger = PClass::FindClass("SecretTrigger");
			if (thislevel && trigger != nullptr)
			{
				// The text is green unless a SecretTrigger with this tid still exists on the map,
				// which turns it red. Several actors can share a tid, so the search goes on past
				// other classes and stops at the first trigger.
				FActorIterator it{ int(tid) };
				AActor *actor;
				while ((actor = it.Next()) != nullptr)
				{
					if (actor->IsKindOf(trigger))
					{
						colstr = TEXTCOLOR_RED;
						break;
					}
				}
			}
			string = end;
		}
	}
	// Lines are broken at 95 percent of the screen width; a 640-wide screen gives 608, the same as
	// the value used with no screen.
	int width = screen != nullptr ? screen->GetWidth() * 95 / 100 : 608;
	FBrokenLines *lines = ConFont != nullptr ? V_BreakLines(ConFont, width, string) : nullptr;
	if (lines == nullptr)
	{
		Printf("%s%s\n", colstr, string);
		return;
	}
	// The array has no separate count: an entry with a negative width ends it.
	for (int k = 0; lines[k].Width >= 0; ++k)
	{
		Printf("%s%s\n", colstr, lines[k].Text.GetChars());
	}
	// The broken lines belong to this function once V_BreakLines returns them, so they are
	// released after printing.
	V_FreeBrokenLines(lines);
}

CCMD(secret)
{
	const char *mapname = argv.argc() < 2 ? level.MapName.GetChars() : argv[1];
	bool thislevel = strcasecmp(mapname, level.MapName.GetChars()) == 0;
	int lumpno = Wads.CheckNumForName("SECRETS");
	if (lumpno < 0)
	{
		return;
	}
	FString text = Wads.ReadLump(lumpno).GetString();
	// The closing bracket is part of the compared text, so the section for MAP01 is not taken for
	// one that merely begins with the same letters.
	FString header = "[";
	header += mapname;
	header += "]";
	bool inlevel = false, titled = false;
	FString built;
	const char *p = text.GetChars();
	const char *end = p + text.Len();
	while (p < end)
	{
		// The text is read in pieces of at most 1023 characters: a piece is a whole line, or the
		// start of a longer one, which the next pieces complete.
		const char *nl = (const char *)memchr(p, '\n', size_t(end - p));
		// The newline is counted in the piece, so p always moves on past it; the last line may
		// lack one and simply runs to the end.
		size_t len = nl != nullptr ? size_t(nl - p) + 1 : size_t(end - p);
		if (len > 1023)
		{
			len = 1023;
		}
		FString piece(p, len);
		p += len;
		if (piece[0] == '[')
		{
			// The title is printed once, at the first section line of any map, and so appears even
			// when the wanted map has no hints.
			if (!titled)
			{
				titled = true;
				level_info_t *info = FindLevelInfo(mapname);
				FString name = info != nullptr ? info->LookupLevelName() : FString();
				FString title;
				title.Format("%s - %s", mapname, name.GetChars());
				FString dashes;
				for (size_t i = 0; i < title.Len(); ++i)
				{
					dashes += '-';
				}
				Printf(TEXTCOLOR_YELLOW "%s\n%s\n", title.GetChars(), dashes.GetChars());
			}
			if (inlevel)
			{
				// The line that ends the map's section starts no section of its own.
				inlevel = false;
			}
			else if (strncasecmp(piece.GetChars(), header.GetChars(), header.Len()) == 0)
			{
				inlevel = true;
			}
			continue;
		}
		if (inlevel)
		{
			built += piece;
			// A short piece, or a full one ending in a newline, completes the line. Only then is
			// it printed and the buffer emptied; otherwise the next piece is appended to it.
			if (len < 1023 || piece[1022] == '\n')
			{
				built.StripChars('\r');
				built.StripRight();
				PrintSecretString(built.GetChars(), thislevel);
				built = "";
			}
		}
	}
}

CCMD(wdir)
{
	if (argv.argc() != 2)
	{
		Printf("usage: wdir <wadfile>\n");
		return;
	}
	int wadnum = Wads.CheckIfWadLoaded(argv[1]);
	if (wadnum < 0)
	{
		Printf("%s must be loaded to view its directory.\n", argv[1]);
		return;
	}
	// The lumps of all loaded files share one numbering, so the whole list is walked and filtered
	// by file number.
	for (int i = 0; i < Wads.GetNumLumps(); ++i)
	{
		if (Wads.GetLumpFile(i) == wadnum)
		{
			Printf("%s\n", Wads.GetLumpFullName(i));
		}
	}
}

// Lists a folder of the file system, optionally only the names matching a pattern.
UNSAFE_CCMD(dir)
{
	char saved[256];
	// The starting folder must be known before anything moves, since later steps return to it.
	// getcwd fails when the path does not fit the buffer.
	if (getcwd(saved, sizeof(saved)) == nullptr)
	{
		Printf("Current path too long\n");
		return;
	}
	FString folder, pattern;
	if (argv.argc() == 1)
	{
		folder = saved;
		pattern = "*";
	}
	else
	{
		FString path = NicePath(argv[1]);
		// Changing into the path tests whether it is a folder. The way back follows at once,
		// because a relative folder would otherwise be resolved from the wrong place when it is
		// entered again below.
		if (chdir(path.GetChars()) == 0)
		{
			folder = path;
			pattern = "*";
			if (chdir(saved) != 0)
			{
				return;
			}
		}
		else
		{
			long slash = path.LastIndexOf("/");
			folder = slash >= 0 ? path.Left(size_t(slash) + 1) : FString("./");
			pattern = slash >= 0 ? path.Mid(size_t(slash) + 1) : path;
			if (pattern.IsEmpty())
			{
				pattern = "*";
			}
		}
	}
	if (folder.IsEmpty() || folder[folder.Len() - 1] != '/')
	{
		folder += '/';
	}
	// The pattern carries no folder, so the search works from inside the folder. From here on the
	// paths lead to the chdir at the end, which restores the starting one.
	if (chdir(folder.GetChars()) != 0)
	{
		Printf("%s not found\n", folder.GetChars());
		return;
	}
	findstate_t c_file;
	void *file = I_FindFirst(pattern.GetChars(), &c_file);
	// The search reports failure as a handle of -1, not null; such a handle is neither read from
	// nor closed.
	if (file == (void *)-1)
	{
		Printf("Nothing matching %s%s\n", folder.GetChars(), pattern.GetChars());
	}
	else
	{
		Printf("Listing of %s%s:\n", folder.GetChars(), pattern.GetChars());
		do
		{
			if (I_FindAttr(&c_file) & FA_DIREC)
			{
				Printf(PRINT_BOLD, "%s <dir>\n", I_FindName(&c_file));
			}
			else
			{
				Printf("%s\n", I_FindName(&c_file));
			}
		} while (I_FindNext(file, &c_file) == 0);
		I_FindClose(file);
	}
	if (chdir(saved) != 0)
	{
		Printf("Could not return to %s\n", saved);
	}
}

CCMD(gameversion)
{
	Printf("%s @ %s\nCommit %s\n", GetVersionString(), GetGitTime(), GetGitHash());
}

CCMD(error)
{
	if (argv.argc() < 2)
	{
		Printf("Usage: error <error text>\n");
		return;
	}
	// The typed text is passed as an argument and not as the format, so a '%' in it is printed as
	// it stands.
	I_Error("%s", argv[1]);
}

UNSAFE_CCMD(error_fatal)
{
	if (argv.argc() < 2)
	{
		Printf("Usage: error_fatal <error text>\n");
		return;
	}
	I_FatalError("%s", argv[1]);
}

// Exercises the crash handling: an orderly abort that says why.
UNSAFE_CCMD(crashout)
{
	// The message goes to stderr, which is not fully buffered, because abort need not flush open
	// streams.
	fprintf(stderr, "crashout: ending the program on request\n");
	abort();
}
