// The title sequence: the title page, the advisory, the data's demos and the credit pages in
// turn, or a title map when the data has one.

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include "d_main.h"
#include <stdint.h>
#include "name.h"
#include "qstrformat.h"
#include "d_player.h"
#include "c_console.h"
#include "c_dispatch.h"
#include "gamestat.h"
#include "g_game.h"
#include "gi.h"
#include "p_setup.h"
#include "resourcefile.h"
#include "s_sound.h"
#include "textures.h"
#include "v_font.h"
#include "v_palette.h"
#include "v_video.h"
#include "w_wad.h"
#include "gamedataoptions.h"
#include "m_clampint.h"
#include "qstring.h"
#include "tarray.h"

bool advancedemo;
bool usergame;
bool M_DemoNoPlay;
int demosequence;
int pagetic;
FTexture *Page;
FTexture *Advisory;
bool PageBlank;
static int democount;
static int pagecount;
static char demoname[9] = "DEMO1";

static const char *const fullVoices[6] = {
	"kvox/pro1", "kvox/pro2", "kvox/pro3", "kvox/pro4", "kvox/pro5", "kvox/pro6",
};

// Seconds of a page as tics, taken in single precision and truncated. The times come from the
// data's game information, so a huge or NaN time must not overflow the conversion; a negative one
// ends the page at its first tic either way.
static int PageTics(float seconds)
{
	return ClampToInt(seconds * 35.f, 0);
}

void D_StartTitle()
{
	gameaction = ga_nothing;
	demosequence = -1;
	D_AdvanceDemo();
}

void D_AdvanceDemo()
{
	advancedemo = true;
}

void D_PageTicker()
{
	if (--pagetic < 0)
	{
		D_AdvanceDemo();
	}
}

// Forgets the page, letting its pixels go.
static void DropPage()
{
	if (Page != nullptr)
	{
		Page->Unload();
		Page = nullptr;
	}
}

static void SetPage(const char *name)
{
	DropPage();
	if (name != nullptr && *name != 0)
	{
		FTextureID id = TexMan.CheckForTexture(name, TEXUSE_Any);
		Page = id.isValid() ? TexMan[id] : nullptr;
	}
}

void D_DoKestelAdvanceDemo()
{
	const char *pagename = nullptr;
	gamestate = GS_DEMOSCREEN;
	PageBlank = false;
	int voice = -1;
	switch (demosequence)
	{
	case 1:
		pagetic = 10;
		pagename = "";
		PageBlank = true;
		S_Sound(34, "bishop/active", 1, 1);
		break;
	case 2:
		pagetic = 140;
		pagename = "RGELOGO";
		break;
	case 3:
		pagetic = 245;
		pagename = "PANEL1";
		voice = 0;
		S_StartMusic((gameinfo.flags & GI_TEASER2) ? "d_fmintr" : "d_intro");
		break;
	case 4:
		pagetic = 315;
		pagename = "PANEL2";
		voice = 1;
		break;
	case 5:
		pagetic = 420;
		pagename = "PANEL3";
		voice = 2;
		break;
	case 6:
		pagetic = 385;
		pagename = "PANEL4";
		voice = 3;
		break;
	case 7:
		pagetic = 350;
		pagename = "PANEL5";
		voice = 4;
		break;
	case 8:
		pagetic = 560;
		pagename = "PANEL6";
		voice = 5;
		break;
	case 10:
		pagetic = 420;
		pagename = "CREDIT";
		wipegamestate = -2;
		break;
	default:
		pagetic = 210;
		pagename = "TITLEPIC";
		S_StartMusic(Wads.CheckNumForName("d_logo", ns_music) >= 0 ? "d_logo" : "");
		C_HideConsole();
		break;
	}
	if (voice >= 0)
	{
		S_Sound(34, fullVoices[voice], 1, 1);
	}
	if (demosequence++ > 10)
	{
		demosequence = 0;
	}
	if (demosequence == 9)
	{
		demosequence = 10;
	}
	if (pagename != nullptr)
	{
		DropPage();
		if (*pagename != 0)
		{
			SetPage(pagename);
		}
	}
}

void D_DoAdvanceDemo()
{
	advancedemo = false;
	if (gameaction != ga_nothing)
	{
		return;
	}
	// Through the screen as well, so a flash left by a demo or a game does not tint the pages.
	V_SetBlend(0, 0, 0, 0);
	players[consoleplayer].playerState = PST_LIVE;
	usergame = false;
	paused = 0;

	if (P_CheckMapData("TITLEMAP"))
	{
		G_InitNew("TITLEMAP", true);
		return;
	}
	if (gameinfo.gametype == GAME_Kestel)
	{
		D_DoKestelAdvanceDemo();
		return;
	}

	const char *pagename = "";
	bool title = false;
	switch (demosequence)
	{
	case 3:
		if (gameinfo.AdvisoryTime != 0)
		{
			FTextureID id = TexMan.CheckForTexture("ADVISOR", TEXUSE_Any);
			Advisory = id.isValid() ? TexMan[id] : nullptr;
			pagetic = PageTics(gameinfo.AdvisoryTime);
			demosequence = 1;
			break;
		}
		// Without an advisory the title page leads straight to the first demo.
		[[fallthrough]];
	case 1:
		Advisory = nullptr;
		if (!M_DemoNoPlay)
		{
			V_SetBorderNeedRefresh();
			democount++;
			mysnprintf(demoname + 4, sizeof(demoname) - 4, "%d", democount % 1000);
			if (Wads.CheckNumForName(demoname) < 0)
			{
				demosequence = 0;
				democount = 0;
			}
			else
			{
				G_DeferedPlayDemo(demoname);
				demosequence = 2;
				break;
			}
		}
		title = true;
		break;
	case 2:
		pagetic = PageTics(gameinfo.PageTime);
		gamestate = GS_DEMOSCREEN;
		if (gameinfo.CreditPages.Size() > 0)
		{
			pagename = gameinfo.CreditPages[pagecount].GetChars();
			pagecount = (pagecount + 1) % gameinfo.CreditPages.Size();
		}
		demosequence = 1;
		break;
	default:
		title = true;
		break;
	}
	if (title)
	{
		gamestate = GS_DEMOSCREEN;
		pagename = gameinfo.TitlePage.GetChars();
		pagetic = PageTics(gameinfo.TitleTime);
		S_ChangeMusic(gameinfo.TitleMusic.GetChars(), gameinfo.TitleOrder, false, false);
		demosequence = 3;
		pagecount = 0;
		C_HideConsole();
	}
	if (*pagename != 0)
	{
		SetPage(pagename);
	}
}

void D_PageDrawer()
{
	if (Page != nullptr)
	{
		screen->DrawTexture(Page, 0, 0, DrawTag_FillScreen, true, DrawTag_Masked, false, DrawTag_End);
		screen->FillBorder(nullptr);
	}
	else
	{
		screen->Clear(0, 0, screen->GetWidth(), screen->GetHeight(), 0, 0);
		if (!PageBlank)
		{
			screen->DrawText(SmallFont, CR_WHITE, 0, 0, "Page graphic goes here", DrawTag_End);
		}
	}
	if (Advisory != nullptr)
	{
		screen->DrawTexture(Advisory, 4, 160, DrawTag_Virtual320x200, true, DrawTag_End);
	}
}

// Leaving the demo screen lets the page go.
void D_DropPage()
{
	DropPage();
}

CCMD(endgame)
{
	if (!netgame)
	{
		gameaction = ga_fullconsole;
		demosequence = -1;
		G_CheckDemoStatus();
	}
}
