// The game ticker, game actions, the game's input responder and the local tic command builder.

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "am_map.h"
#include "r_main.h"
#include "m_clampint.h"
#include "g_demo.h"
#include "g_game.h"
#include "g_level.h"
#include "i_system.h"
#include "g_playerstarts.h"
#include "c_bind.h"
#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_main.h"
#include "d_player.h"
#include "a_pickups.h"
#include "gamestat.h"
#include "gamedef.h"
#include "d_event.h"
#include "name.h"
#include "menu.h"
#include "s_sound.h"
#include "p_tick.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_levelexit.h"
#include "sbar.h"
#include "b_bot.h"
#include "ct_chat.h"
#include "m_screenshot.h"
#include "m_joy.h"
#include "m_random.h"
#include "g_save.h"
#include "actor.h"
#include "dobject.h"
#include "printing.h"

int gametic;
gameaction_t gameaction;
int16_t consistancy[MAXPLAYERS][BACKUPTICS];
bool ToggleFullscreen;
FString shotfile;
bool demorecording;
bool singledemo;

// ---------------------------------------------------------------------------------------------
// Settings

CVAR(Bool, cl_run, false, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, freelook, false, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, lookstrafe, false, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Float, m_forward, 1.f, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Float, m_side, 2.f, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Float, m_pitch, 1.f, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Float, m_yaw, 1.f, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, invertmouse, false, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, smooth_mouse, false, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, nametagcolor, 5, CVF_ARCHIVE);
CVAR(Bool, bot_allowspy, false, 0);
CUSTOM_CVAR(Int, displaynametags, 0, CVF_ARCHIVE)
{
	if (self < 0 || self > 3)
	{
		self = 0;
	}
}

// The skill of the game: an index into the skill list, latched so a change waits for the next game.
FIntCVar gameskill("skill", 2, CVF_SERVERINFO | CVF_LATCH);
CVAR(Int, deathmatch, 0, CVF_SERVERINFO | CVF_LATCH);
CVAR(Bool, teamplay, false, CVF_SERVERINFO);

CVAR(Int, disableautosave, 0, CVF_ARCHIVE | CVF_GLOBAL);
CUSTOM_CVAR(Int, autosavecount, 4, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < 0)
	{
		self = 0;
	}
	else if (self > 20)
	{
		self = 20;
	}
}

EXTERN_CVAR(Float, mouse_sensitivity);
EXTERN_CVAR(Int, dmflags2);

// ---------------------------------------------------------------------------------------------
// Tic command building

static const float normforwardmove[2] = { 25.f, 50.f };
static const float normsidemove[2] = { 24.f, 40.f };
int forwardmove[2] = { 25, 50 };
int sidemove[2] = { 24, 40 };
int angleturn[4] = { 640, 1280, 320, 320 };
int flyspeed[2] = { 1 * 256, 3 * 256 };
int lookspeed[2] = { 450, 512 };

int turnheld;
int mousex, mousey;
int LocalViewAngle, LocalViewPitch;
bool LocalKeyboardTurner;
bool sendpause, sendsave, sendturn180, SendLand;
AInventory *SendItemUse, *SendItemDrop;
FString savegamefile;
char savedescription[25];

enum { SLOWTURNTICS = 6 };

CUSTOM_CVAR(Float, turbo, 100.f, 0)
{
	if (self < 10.f)
	{
		self = 10.f;
	}
	else if (self > 255.f)
	{
		self = 255.f;
	}
	else
	{
		double scale = self * 0.01;
		for (int i = 0; i < 2; ++i)
		{
			forwardmove[i] = int(normforwardmove[i] * scale);
			sidemove[i] = int(normsidemove[i] * scale);
		}
	}
}

int joyint(double val)
{
	// A scale or sensitivity from the settings file may be any size.
	return ClampToInt(val >= 0 ? ceil(val) : floor(val));
}

// The zoom factor of the console player's ready weapon, or 0 when none zooms.
static double ViewZoom()
{
	const player_t &player = players[consoleplayer];
	if (player.playerState == PST_DEAD || player.heldWeapon == nullptr)
	{
		return 0;
	}
	return player.heldWeapon->ZoomScale;
}

void G_AddViewAngle(int yaw)
{
	if (gamestate == GS_TITLELEVEL)
	{
		return;
	}
	// The change may pass the 32-bit range; angles wrap, so only its low 32 bits count.
	int64_t change = int64_t(yaw) * 65536;
	double zoom = ViewZoom();
	if (zoom > 0)
	{
		change = int64_t(double(change) * zoom);
	}
	LocalViewAngle = int(uint32_t(LocalViewAngle) - uint32_t(uint64_t(change)));
	if (change != 0)
	{
		LocalKeyboardTurner = smooth_mouse;
	}
}

void G_AddViewPitch(int look)
{
	if (gamestate == GS_TITLELEVEL)
	{
		return;
	}
	// A large mouse move in one tic passes the 32-bit range: the sum is taken in 64 bits and then
	// held to the look limits, so it never wraps round to look the other way.
	int64_t change = int64_t(look) * 65536;
	double zoom = ViewZoom();
	if (zoom > 0)
	{
		change = int64_t(double(change) * zoom);
	}
	if (!level.IsFreelookAllowed())
	{
		LocalViewPitch = 0;
	}
	else
	{
		const int64_t lowest = int32_t(0x88000000u), highest = 0x78000000;
		int64_t pitch = int64_t(LocalViewPitch) + change;
		LocalViewPitch = int(pitch < lowest ? lowest : pitch > highest ? highest : pitch);
	}
	if (change != 0)
	{
		LocalKeyboardTurner = smooth_mouse;
	}
}

void G_BuildTiccmd(ticcmd_t *cmd)
{
	*cmd = I_BaseTiccmd();
	cmd->consistancy = consistancy[consoleplayer][(maketic / (ticdup > 0 ? ticdup : 1)) % BACKUPTICS];

	bool strafe = Button_Strafe.bDown;
	int speed = (Button_Speed.bDown ^ bool(cl_run)) ? 1 : 0;
	int forward = 0, side = 0, fly = 0;

	if (Button_Right.bDown || Button_Left.bDown)
	{
		turnheld += ticdup;
	}
	else
	{
		turnheld = 0;
	}

	if (strafe)
	{
		if (Button_Right.bDown)
		{
			side += sidemove[speed];
		}
		if (Button_Left.bDown)
		{
			side -= sidemove[speed];
		}
	}
	else
	{
		int tspeed = speed + (turnheld < SLOWTURNTICS ? 2 : 0);
		if (Button_Right.bDown)
		{
			G_AddViewAngle(angleturn[tspeed]);
			LocalKeyboardTurner = true;
		}
		if (Button_Left.bDown)
		{
			G_AddViewAngle(-angleturn[tspeed]);
			LocalKeyboardTurner = true;
		}
	}

	if (Button_LookUp.bDown)
	{
		G_AddViewPitch(lookspeed[speed]);
		LocalKeyboardTurner = true;
	}
	if (Button_LookDown.bDown)
	{
		G_AddViewPitch(-lookspeed[speed]);
		LocalKeyboardTurner = true;
	}

	if (Button_MoveUp.bDown)
	{
		fly += flyspeed[speed];
	}
	if (Button_MoveDown.bDown)
	{
		fly -= flyspeed[speed];
	}

	if (Button_Klook.bDown)
	{
		if (Button_Forward.bDown)
		{
			G_AddViewPitch(lookspeed[speed]);
		}
		if (Button_Back.bDown)
		{
			G_AddViewPitch(-lookspeed[speed]);
		}
	}
	else
	{
		if (Button_Forward.bDown)
		{
			forward += forwardmove[speed];
		}
		if (Button_Back.bDown)
		{
			forward -= forwardmove[speed];
		}
	}

	if (Button_MoveRight.bDown)
	{
		side += sidemove[speed];
	}
	if (Button_MoveLeft.bDown)
	{
		side -= sidemove[speed];
	}

	static const struct { FButtonStatus *button; uint32_t bit; } buttonbits[] = {
		{ &Button_Attack, BT_ATTACK }, { &Button_AltAttack, BT_ALTATTACK },
		{ &Button_Use, BT_USE }, { &Button_Jump, BT_JUMP }, { &Button_Crouch, BT_CROUCH },
		{ &Button_Zoom, BT_ZOOM }, { &Button_Reload, BT_RELOAD },
		{ &Button_User1, BT_USER1 }, { &Button_User2, BT_USER2 },
		{ &Button_User3, BT_USER3 }, { &Button_User4, BT_USER4 },
		{ &Button_Speed, BT_SPEED }, { &Button_Strafe, BT_STRAFE },
		{ &Button_MoveRight, BT_MOVERIGHT }, { &Button_MoveLeft, BT_MOVELEFT },
		{ &Button_Back, BT_BACK }, { &Button_Forward, BT_FORWARD },
		{ &Button_Right, BT_RIGHT }, { &Button_Left, BT_LEFT },
		{ &Button_LookDown, BT_LOOKDOWN }, { &Button_LookUp, BT_LOOKUP },
		{ &Button_MoveUp, BT_MOVEUP }, { &Button_MoveDown, BT_MOVEDOWN },
		{ &Button_ShowScores, BT_SHOWSCORES },
	};
	for (const auto &b : buttonbits)
	{
		if (b.button->bDown)
		{
			cmd->ucmd.buttons |= b.bit;
		}
	}

	float joyaxes[NUM_JOYAXIS];
	I_GetAxes(joyaxes);
	if (strafe || (Button_Mlook.bDown && lookstrafe))
	{
		joyaxes[JOYAXIS_Side] = joyaxes[JOYAXIS_Yaw];
		joyaxes[JOYAXIS_Yaw] = 0;
	}
	if (Button_Mlook.bDown)
	{
		joyaxes[JOYAXIS_Pitch] = joyaxes[JOYAXIS_Forward];
		joyaxes[JOYAXIS_Forward] = 0;
	}
	if (joyaxes[JOYAXIS_Pitch] != 0)
	{
		G_AddViewPitch(joyint(joyaxes[JOYAXIS_Pitch] * 2048));
		LocalKeyboardTurner = true;
	}
	if (joyaxes[JOYAXIS_Yaw] != 0)
	{
		G_AddViewAngle(joyint(-1280 * joyaxes[JOYAXIS_Yaw]));
		LocalKeyboardTurner = true;
	}
	side -= joyint(sidemove[speed] * joyaxes[JOYAXIS_Side]);
	forward += joyint(joyaxes[JOYAXIS_Forward] * forwardmove[speed]);
	fly += joyint(joyaxes[JOYAXIS_Up] * 2048);

	if (!Button_Mlook.bDown && !freelook)
	{
		forward += int(mousey * m_forward);
	}
	cmd->ucmd.pitch = int16_t(LocalViewPitch >> 16);

	// The up move is held to its range, so that only a landing request makes the landing value.
	if (fly < -32767)
	{
		fly = -32767;
	}
	else if (fly > 32767)
	{
		fly = 32767;
	}
	if (SendLand)
	{
		SendLand = false;
		fly = UPMOVE_LAND;
	}

	if (strafe || lookstrafe)
	{
		side += int(mousex * m_side);
	}
	mousex = mousey = 0;

	if (forward > forwardmove[1])
	{
		forward = forwardmove[1];
	}
	else if (forward < -forwardmove[1])
	{
		forward = -forwardmove[1];
	}
	if (side > forwardmove[1])
	{
		side = forwardmove[1];
	}
	else if (side < -forwardmove[1])
	{
		side = -forwardmove[1];
	}

	cmd->ucmd.forwardmove = int16_t(cmd->ucmd.forwardmove + forward);
	cmd->ucmd.sidemove = int16_t(cmd->ucmd.sidemove + side);
	cmd->ucmd.yaw = int16_t(uint32_t(LocalViewAngle) >> 16);
	cmd->ucmd.upmove = int16_t(fly);
	LocalViewAngle = 0;
	LocalViewPitch = 0;

	if (sendturn180)
	{
		sendturn180 = false;
		cmd->ucmd.buttons |= BT_TURN180;
	}
	if (sendpause)
	{
		sendpause = false;
		Net_WriteByte(DEM_TOGGLEPAUSE);
	}
	if (sendsave)
	{
		sendsave = false;
		Net_WriteByte(DEM_SAVE);
		Net_WriteString(savegamefile.GetChars());
		Net_WriteString(savedescription);
		savegamefile = "";
	}
	if (SendItemUse == ITEMUSE_ALL)
	{
		Net_WriteByte(DEM_USEALLITEMS);
	}
	else if (SendItemUse != nullptr)
	{
		Net_WriteByte(DEM_USEITEM);
		Net_WriteLong(int32_t(SendItemUse->ItemID));
	}
	SendItemUse = nullptr;
	if (SendItemDrop != nullptr)
	{
		Net_WriteByte(DEM_DROPITEM);
		Net_WriteLong(int32_t(SendItemDrop->ItemID));
		SendItemDrop = nullptr;
	}

	cmd->ucmd.forwardmove = int16_t(cmd->ucmd.forwardmove << 8);
	cmd->ucmd.sidemove = int16_t(cmd->ucmd.sidemove << 8);
}

CCMD(turnspeeds)
{
	if (argv.argc() == 1)
	{
		Printf("Current turn speeds: %d %d %d %d\n", angleturn[0], angleturn[1], angleturn[2], angleturn[3]);
		return;
	}
	int i;
	for (i = 1; i <= 4 && i < argv.argc(); ++i)
	{
		// A step of more than half a turn either way turns the other way round.
		angleturn[i - 1] = ClampToInt(strtod(argv[i], nullptr), -32768, 32768);
	}
	if (i <= 2)
	{
		angleturn[1] = angleturn[0] * 2;
	}
	if (i <= 3)
	{
		angleturn[2] = angleturn[0] / 2;
	}
	if (i <= 4)
	{
		angleturn[3] = angleturn[2];
	}
}

CCMD(centerview)
{
	Net_WriteByte(DEM_VIEWLEVEL);
}

CCMD(crouch)
{
	Net_WriteByte(DEM_CROUCHTOGGLE);
}

CCMD(land)
{
	SendLand = true;
}

CCMD(pause)
{
	sendpause = true;
}

CCMD(turn180)
{
	sendturn180 = true;
}

CCMD(invuseall)
{
	SendItemUse = ITEMUSE_ALL;
}

// Looks through another player's eyes: +1 and -1 walk the player numbers, 0 returns to the own
// body. In deathmatch only teammates (and bots, when allowed) may be watched, except in demos.
static void ChangeSpy(int change)
{
	if (gamestate != GS_LEVEL)
	{
		return;
	}
	player_t *me = &players[consoleplayer];
	if (me->camera == nullptr || me->camera->player == nullptr)
	{
		// Looking through something that is no player: back to the own view for everyone.
		if (!demoplayback)
		{
			Net_WriteByte(DEM_OWNVIEW);
		}
		return;
	}
	if (dmflags2 & DF2_DISALLOW_SPYING)
	{
		return;
	}
	const bool restricted = deathmatch && !demoplayback;
	int pnum = int(me->camera->player - players);
	if (change == 0)
	{
		pnum = consoleplayer;
	}
	else
	{
		// The console player always qualifies, so the walk ends at the latest there.
		for (int step = 0; step < MAXPLAYERS; ++step)
		{
			pnum = (pnum + change + MAXPLAYERS) % MAXPLAYERS;
			if (pnum == consoleplayer)
			{
				break;
			}
			if (!playeringame[pnum] || players[pnum].mo == nullptr)
			{
				continue;
			}
			if (!restricted || players[pnum].mo->IsTeammate(me->mo) ||
				(bot_allowspy && players[pnum].bot != nullptr))
			{
				break;
			}
		}
	}
	player_t *watched = &players[pnum];
	if (watched->mo == nullptr)
	{
		return;
	}
	me->camera = watched->mo;
	S_UpdateSounds(me->camera);
	if (StatusBar != nullptr)
	{
		StatusBar->AttachToPlayer(watched);
		if (demoplayback || multiplayer)
		{
			StatusBar->ShowPlayerName();
		}
	}
}

CCMD(spynext)
{
	ChangeSpy(1);
}

CCMD(spyprev)
{
	ChangeSpy(-1);
}

CCMD(spycancel)
{
	ChangeSpy(0);
}

// ---------------------------------------------------------------------------------------------
// The game ticker

// A screenshot asked for and not taken yet. It shows as the game action ga_screenshot whenever no
// other action is pending.
static bool ShotPending;

void G_ScreenShot(const char *filename)
{
	shotfile = filename != nullptr ? filename : "";
	ShotPending = true;
	if (gameaction == ga_nothing)
	{
		gameaction = ga_screenshot;
	}
}

bool G_ScreenShotPending()
{
	return ShotPending;
}

static void TakeScreenShot()
{
	M_ScreenShot(shotfile.GetChars());
	shotfile = "";
	ShotPending = false;
	if (gameaction == ga_screenshot)
	{
		gameaction = ga_nothing;
	}
}

void G_TakePendingScreenShot()
{
	if (ShotPending || gameaction == ga_screenshot)
	{
		TakeScreenShot();
	}
}

// Carries out pending game actions until none is left; a new game asked for with ga_newgame2
// waits for the next tic.
static void DoGameActions()
{
	while (gameaction != ga_nothing)
	{
		switch (gameaction)
		{
		case ga_newgame2:
			gameaction = ga_newgame;
			return;
		case ga_loadlevel:
			G_DoLoadLevel(-1, false);
			break;
		case ga_newgame:
			G_DoNewGame();
			break;
		case ga_recordgame:
			G_CheckDemoStatus();
			G_RecordDemo(newdemoname.GetChars());
			G_BeginRecording(newdemomap.GetChars());
			G_DoNewGame();
			break;
		case ga_loadgame:
		case ga_loadgamehidecon:
		case ga_autoloadgame:
			G_DoLoadGame();
			break;
		case ga_loadgameplaydemo:
			G_DoLoadGame();
			G_DoPlayDemo();
			break;
		case ga_savegame:
			G_DoSaveGame(true, savegamefile, savedescription);
			gameaction = ga_nothing;
			savegamefile = "";
			savedescription[0] = 0;
			break;
		case ga_autosave:
			G_DoAutoSave();
			gameaction = ga_nothing;
			break;
		case ga_playdemo:
			G_DoPlayDemo();
			break;
		case ga_completed:
			G_DoCompleted();
			break;
		case ga_slideshow:
			// The level's own intermission; the level goes on when it ends.
			gameaction = ga_nothing;
			if (gamestate == GS_LEVEL && level.info != nullptr)
			{
				F_StartIntermission(level.info->slideshow, FSTATE_InLevel);
			}
			break;
		case ga_worlddone:
			G_DoWorldDone();
			break;
		case ga_screenshot:
			// Before the first frame the screen holds nothing to take: the shot waits for it.
			if (!D_FrameShown && !nodrawers)
			{
				return;
			}
			TakeScreenShot();
			break;
		case ga_togglemap:
			AM_ToggleMap();
			gameaction = ga_nothing;
			break;
		case ga_fullconsole:
			C_FullConsole();
			gameaction = ga_nothing;
			break;
		default:
			gameaction = ga_nothing;
			break;
		}
		C_AdjustBottom();
		if (gameaction == ga_nothing && ShotPending)
		{
			// Asked for while another action was pending: its turn has come.
			gameaction = ga_screenshot;
		}
	}
}

uint32_t G_ConsistencyValue(const player_t &player, uint32_t rngsum)
{
	const AActor *body = player.mo;
	if (body == nullptr)
	{
		return rngsum & 0xFFFF;
	}
	uint32_t sum = rngsum + uint32_t(body->x) + uint32_t(body->y) + uint32_t(body->z) + uint32_t(body->angle) +
		uint32_t(body->pitch);
	return (sum ^ uint32_t(player.health)) & 0xFFFF;
}

void G_Ticker()
{
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (!playeringame[i])
		{
			continue;
		}
		if (players[i].playerState == PST_GONE)
		{
			G_DoPlayerPop(i);
		}
		if (players[i].playerState == PST_REBORN || players[i].playerState == PST_ENTER)
		{
			G_DoReborn(i, false);
		}
	}

	if (ToggleFullscreen)
	{
		ToggleFullscreen = false;
		AddCommandString("toggle fullscreen");
	}

	gamestate_t oldgamestate = gamestate;
	DoGameActions();
	if (oldgamestate != gamestate)
	{
		if (oldgamestate == GS_DEMOSCREEN)
		{
			D_DropPage();
		}
		else if (oldgamestate == GS_FINALE)
		{
			F_EndFinale();
		}
	}

	int dup = ticdup > 0 ? ticdup : 1;
	int buf = (gametic / dup) % BACKUPTICS;
	uint32_t rngsum = FRandom::StaticSumSeeds();
	bglobal.Main();

	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (!playeringame[i])
		{
			continue;
		}
		player_t &player = players[i];
		ticcmd_t &newcmd = netcmds[i][buf];

		if (gametic % dup == 0)
		{
			RunNetSpecs(i, buf);
		}
		if (demorecording)
		{
			G_WriteDemoTiccmd(&newcmd, i, buf);
		}
		player.oldButtons = player.cmd.ucmd.buttons;
		if (demoplayback)
		{
			G_ReadDemoTiccmd(&player.cmd, i);
		}
		else
		{
			player.cmd = newcmd;
		}

		if (player.cmd.ucmd.forwardmove > 12800 && (gametic & 31) == 0 && ((gametic >> 5) & (MAXPLAYERS - 1)) == i)
		{
			Printf("%s is turbo!\n", player.userinfo.GetName());
		}

		// A bot's commands are made on every node alike and never sent, so they carry no check.
		if (netgame && player.bot == nullptr && !demoplayback && gametic % dup == 0)
		{
			if (gametic > BACKUPTICS * dup && consistancy[i][buf] != player.cmd.consistancy)
			{
				player.inconsistency = int16_t(gametic - BACKUPTICS * dup);
			}
			consistancy[i][buf] = int16_t(G_ConsistencyValue(player, rngsum));
		}
	}

	// Waiting console commands count game tics whatever the game shows, the title console too.
	C_RunWaitingCommands();

	switch (gamestate)
	{
	case GS_LEVEL:
		P_Ticker();
		AM_Ticker();
		break;
	case GS_TITLELEVEL:
		P_Ticker();
		break;
	case GS_INTERMISSION:
		WI_Ticker();
		break;
	case GS_FINALE:
		F_Ticker();
		break;
	case GS_DEMOSCREEN:
		D_PageTicker();
		break;
	case GS_STARTUP:
		if (gameaction == ga_nothing)
		{
			gamestate = GS_FULLCONSOLE;
			gameaction = ga_fullconsole;
		}
		break;
	default:
		break;
	}
}

// ---------------------------------------------------------------------------------------------
// The game's input responder

// Bindings that still work while the title loop or a demo runs; any other key opens the menu.
static bool TitleKeepsBinding(const char *cmd)
{
	static const char *const kept[] = {
		"toggleconsole", "sizeup", "sizedown", "togglemap", "spynext", "spyprev", "chase",
		"+showscores", "bumpgamma", "screenshot",
	};
	if (strncasecmp(cmd, "menu_", 5) == 0)
	{
		return true;
	}
	for (const char *name : kept)
	{
		if (strcasecmp(cmd, name) == 0)
		{
			return true;
		}
	}
	return false;
}

bool G_Responder(event_t *ev)
{
	if (gameaction == ga_nothing &&
		(demoplayback || gamestate == GS_DEMOSCREEN || gamestate == GS_TITLELEVEL))
	{
		const char *cmd = Bindings.GetBind(ev->data1);
		if (ev->type == EV_KeyDown)
		{
			if (cmd == nullptr || !TitleKeepsBinding(cmd))
			{
				M_StartControlPanel(true);
				M_SetMenu(NAME_Mainmenu, -1);
				return true;
			}
			return C_DoKey(ev, &Bindings, &DoubleBindings);
		}
		if (cmd != nullptr && cmd[0] == '+')
		{
			return C_DoKey(ev, &Bindings, &DoubleBindings);
		}
		return false;
	}

	if (CT_Responder(ev))
	{
		return true;
	}
	if (gamestate == GS_LEVEL)
	{
		if (ST_Responder(ev))
		{
			return true;
		}
		// The full map takes keys before the game; over the overlay the game's bindings come
		// first, so that the player still moves and fires while the map is shown.
		if (!viewactive && AM_Responder(ev, false))
		{
			return true;
		}
	}
	else if (gamestate == GS_FINALE)
	{
		if (F_Responder(ev))
		{
			return true;
		}
	}

	switch (ev->type)
	{
	case EV_KeyDown:
		if (C_DoKey(ev, &Bindings, &DoubleBindings))
		{
			return true;
		}
		break;
	case EV_KeyUp:
		C_DoKey(ev, &Bindings, &DoubleBindings);
		break;
	case EV_Mouse:
		mousex = int(ev->x * mouse_sensitivity);
		mousey = int(ev->y * mouse_sensitivity);
		break;
	default:
		break;
	}

	if (gamestate == GS_LEVEL && viewactive)
	{
		return AM_Responder(ev, true);
	}
	return ev->type == EV_KeyDown || ev->type == EV_Mouse;
}
