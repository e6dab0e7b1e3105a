// The main loop: running tics, drawing each frame, and recovering from an error inside either.

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include "am_map.h"
#include "d_main.h"
#include <stdint.h>
#include "b_bot.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "g_save.h"
#include "g_level.h"
#include "d_player.h"
#include "r_sky.h"
#include "stats.h"
#include "c_console.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_protocol.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "g_game.h"
#include "gi.h"
#include "sbar.h"
#include "shared_hud.h"
#include "i_input.h"
#include "i_system.h"
#include "i_timer.h"
#include "menu.h"
#include "r_main.h"
#include "r_renderer.h"
#include "s_sound.h"
#include "i_sound.h"
#include "textures.h"
#include "v_font.h"
#include "v_video.h"
#include "actor.h"
#include "dobject.h"
#include "printing.h"
#include "qstring.h"

EXTERN_CVAR(String, vid_cursor);
EXTERN_CVAR(Int, wipetype);
EXTERN_CVAR(Bool, hud_althud);
EXTERN_CVAR(Int, snd_drawoutput);

void D_Display()
{
	if (nodrawers || screen == nullptr)
	{
		return;
	}
	uint32_t start = I_MSTime();

	player_t *viewer = &players[consoleplayer];
	if (viewer->camera == nullptr)
	{
		viewer->camera = viewer->mo;
	}
	if (viewactive)
	{
		R_SetFOV(viewer->camera != nullptr && viewer->camera->player != nullptr ? viewer->camera->player->fov : 90.f);
	}

	if (setmodeneeded)
	{
		if (Video->SetResolution(NewWidth, NewHeight, NewBits))
		{
			setsizeneeded = true;
			C_NewModeAdjust();
			ST_LoadCrosshair(true);
			AM_NewResolution();
			M_RefreshModesList();
			vid_cursor.Callback();
			if (StatusBar != nullptr)
			{
				StatusBar->ScreenSizeChanged();
			}
		}
	}

	RenderTarget = screen;
	// The view window ends at the status bar's top row, which the bar keeps in ST_Y; while the game
	// has no status bar that is the bottom of the screen.
	if (setsizeneeded)
	{
		if (StatusBar == nullptr)
		{
			ST_Y = screen->GetHeight();
		}
		else if (StatusBar->LayoutWidth != screen->GetWidth() || StatusBar->LayoutHeight != screen->GetHeight())
		{
			// A bar made before the screen had its size (a game started from the command line).
			StatusBar->ScreenSizeChanged();
		}
		R_ExecuteSetViewSize();
	}
	setmodeneeded = false;

	if (screen->Lock(false))
	{
		ST_SetNeedRefresh();
		V_SetBorderNeedRefresh();
	}

	bool wipe = false;
	if (NoWipe)
	{
		V_SetBorderNeedRefresh();
		--NoWipe;
		wipegamestate = gamestate;
	}
	else if (gamestate != wipegamestate && gamestate != GS_FULLCONSOLE && gamestate != GS_TITLELEVEL)
	{
		V_SetBorderNeedRefresh();
		int type = wipegamestate == -4 ? 1 : wipegamestate == -3 ? 2 : wipegamestate == -2 ? 3 : *wipetype;
		wipe = screen->WipeStartScreen(type);
		wipegamestate = gamestate;
	}

	TexMan.UpdateAnimations(I_FPSTime());
	R_UpdateSky(I_FPSTime());

	bool hw2d = false;
	switch (gamestate)
	{
	case GS_FULLCONSOLE:
		screen->SetBlendingRect(0, 0, 0, 0);
		hw2d = screen->Begin2D(false);
		C_DrawConsole(false);
		M_Drawer();
		screen->Update();
		D_FrameShown = true;
		return;

	case GS_LEVEL:
	case GS_TITLELEVEL:
		if (gametic != 0)
		{
			screen->SetBlendingRect(viewwindowx, viewwindowy, viewwindowx + viewwidth, viewwindowy + viewheight);
			if (StatusBar != nullptr)
			{
				float blend[4] = { 0, 0, 0, 0 };
				StatusBar->BlendView(blend);
			}
			Renderer->RenderView(viewer);
			if ((hw2d = screen->Begin2D(viewactive)))
			{
				ST_SetNeedRefresh();
				V_SetBorderNeedRefresh();
			}
			Renderer->DrawRemainingPlayerSprites();
			screen->DrawBlendingRect();
			if (automapactive)
			{
				// Under the alternative HUD a full-height view has no bar below it: the map
				// takes the whole height, and the HUD is drawn over it.
				int saved = ST_Y;
				if (hud_althud && viewheight == screen->GetHeight())
				{
					ST_Y = viewheight;
				}
				AM_Drawer();
				ST_Y = saved;
			}
			if (!automapactive || viewactive)
			{
				V_RefreshViewBorder();
			}
			if (StatusBar != nullptr)
			{
				// The bar over the view: the full-screen HUD when the view fills the screen with
				// screen size 11, nothing of the bar at 12.
				EHudState state = HUD_StatusBar;
				if (hud_althud && viewheight == screen->GetHeight() && setblocks > 10)
				{
					state = HUD_AltHud;
				}
				else if (viewheight == screen->GetHeight() && viewactive && setblocks > 10)
				{
					state = setblocks == 11 ? HUD_Fullscreen : HUD_None;
				}
				StatusBar->DrawBottomStuff(state);
				if (state == HUD_AltHud && (DrawFSHUD || automapactive))
				{
					DrawHUD();
				}
				StatusBar->Draw(state);
				StatusBar->DrawTopStuff(state);
			}
			CT_Drawer();
			D_FrameShown = true;
		}
		break;

	case GS_INTERMISSION:
		screen->SetBlendingRect(0, 0, 0, 0);
		hw2d = screen->Begin2D(false);
		WI_Drawer();
		CT_Drawer();
		D_FrameShown = true;
		break;

	case GS_FINALE:
		screen->SetBlendingRect(0, 0, 0, 0);
		hw2d = screen->Begin2D(false);
		F_Drawer();
		CT_Drawer();
		D_FrameShown = true;
		break;

	case GS_DEMOSCREEN:
		screen->SetBlendingRect(0, 0, 0, 0);
		hw2d = screen->Begin2D(false);
		if (gamestate == GS_DEMOSCREEN)
		{
			D_PageDrawer();
		}
		CT_Drawer();
		D_FrameShown = true;
		break;

	default:
		break;
	}

	if ((paused || pauseext) && menuactive == MENU_Off)
	{
		FTexture *pause = TexMan[TexMan.CheckForTexture(gameinfo.PauseSign, TEXUSE_Any)];
		if (pause != nullptr)
		{
			int x = (screen->GetWidth() - pause->GetScaledWidth() * CleanXfac) / 2 + pause->GetScaledLeftOffset() * CleanXfac;
			screen->DrawTexture(pause, x, 4, DrawTag_CleanSize, true, DrawTag_End);
			if (paused && multiplayer)
			{
				FString pausedby;
				pausedby.Format("By %s", players[paused - 1].userinfo.GetName());
				screen->DrawText(SmallFont, CR_RED, (screen->GetWidth() - SmallFont->StringWidth(pausedby) * CleanXfac) / 2,
					pause->GetScaledHeight() * CleanYfac + 4, pausedby, DrawTag_CleanSize, true, DrawTag_End);
			}
		}
	}

	if (D_DrawIcon != nullptr)
	{
		FTexture *icon = TexMan[TexMan.CheckForTexture(D_DrawIcon, TEXUSE_Any)];
		D_DrawIcon = nullptr;
		if (icon != nullptr)
		{
			screen->DrawTexture(icon, 160 - icon->GetScaledWidth() / 2, 100 - icon->GetScaledHeight() / 2,
				DrawTag_Virtual320x200, true, DrawTag_End);
		}
		NoWipe = 10;
	}

	if (snd_drawoutput != 0 && GSnd != nullptr)
	{
		GSnd->DrawWaveDebug(snd_drawoutput);
	}

	if (wipe)
	{
		// The wipe runs its own loop: no game tic runs until the new screen is in place.
		S_SetSfxPaused(true, 1);
		I_FreezeTime(true);
		screen->WipeEndScreen();
		uint32_t wipestart = I_MSTime();
		NetUpdate();
		bool done;
		do
		{
			uint32_t now;
			int diff;
			do
			{
				I_WaitVBL(2);
				now = I_MSTime();
				diff = int((now - wipestart) * 40 / 1000);
			} while (diff < 1);
			wipestart = now;
			done = screen->WipeDo(1);
			C_DrawConsole(hw2d);
			M_Drawer();
			screen->Update();
			NetUpdate();
		} while (!done);
		screen->WipeCleanup();
		I_FreezeTime(false);
		S_SetSfxPaused(false, 1);
	}
	else
	{
		NetUpdate();
		C_DrawConsole(hw2d);
		M_Drawer();
		FStat::PrintStat();
		screen->Update();
	}
	FrameCycles = I_MSTime() - start;
}

void D_ErrorCleanup()
{
	// Loading and saving end their own state when they fail; anything else that stopped them
	// half-way must not leave the next game believing a savegame is still coming up or written.
	savegamerestore = false;
	screen->Unlock();
	bglobal.RemoveAllBots(true);
	D_QuitNetGame();
	// The game the demo belongs to is gone: playback ends here rather than reading on at the
	// console (a timed demo ends the program with its count), and a recording keeps what came
	// before the error.
	if (demoplayback || demorecording)
	{
		G_CheckDemoStatus();
	}
	Net_ClearBuffers();
	// The players keep their bodies until the full console replaces the level at the next tic: a
	// frame drawn before then still needs the view's body (a new game resets them anyway).
	singletics = false;
	// The player counts as living: one still entering would be reborn by the next game tic, which in
	// single play starts the failed map again, and so on forever.
	playeringame[0] = true;
	players[0].playerState = PST_LIVE;
	gameaction = ga_fullconsole;
	if (gamestate == GS_DEMOSCREEN)
	{
		menuactive = MENU_Off;
	}
	insave = false;
	// A frame cut short leaves sky boxes entered and 3D-floor clips behind; the next frame must
	// start from none.
	if (Renderer != nullptr)
	{
		Renderer->ErrorCleanup();
	}
}


bool D_FinishPendingOutput()
{
	G_TakePendingScreenShot();
	return G_FinishPendingSave();
}

void D_QuitProgram()
{
	exit(D_FinishPendingOutput() ? EXIT_SUCCESS : EXIT_FAILURE);
}

void D_SingleTic()
{
	I_StartTic();
	D_ProcessEvents();
	G_BuildTiccmd(&netcmds[consoleplayer][maketic % BACKUPTICS]);
	if (advancedemo)
	{
		D_DoAdvanceDemo();
	}
	C_Ticker();
	M_Ticker();
	G_Ticker();
	// The listener follows the view, or a timed demo's sounds come from where it began.
	S_UpdateSounds(players[consoleplayer].camera);
	++gametic;
	++maketic;
	GC::CheckGC();
	Net_NewMakeTic();
}

void D_TolmLoop()
{
	int lasttic = 0;
	// The first frame has no earlier tic to interpolate from.
	r_NoInterpolate = true;
	vid_cursor.Callback();
	for (;;)
	{
		// Between frames the world is whole: no tic half run, no interpolation applied. A quit
		// request from a signal handler or the window is carried out here.
		if (I_QuitRequested())
		{
			D_QuitProgram();
		}
		try
		{
			if (gametic > lasttic)
			{
				lasttic = gametic;
				I_StartFrame();
			}
			if (singletics)
			{
				D_SingleTic();
			}
			else
			{
				TryRunTics();
			}
			I_StartTic();
			D_Display();
		}
		catch (const CRecoverableError &error)
		{
			if (error.GetMessage() != nullptr)
			{
				Printf(PRINT_BOLD, "\n%s\n", error.GetMessage());
			}
			D_ErrorCleanup();
		}
	}
}
