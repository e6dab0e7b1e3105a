// The crosshair: the picture chosen by the ready weapon or the setting, drawn as a stencil at the
// centre of the view, coloured by a setting or by the player's health, growing briefly when an
// item is picked up.

#include <stdlib.h>

#include "sbar.h"

#include "a_pickups.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamestat.h"
#include "r_main.h"
#include "textures.h"
#include "v_video.h"
#include "basictypes.h"
#include "colormatcher.h"
#include "dobject.h"

FTexture *CrosshairImage;
int CrosshairNum;

CVAR(Int, crosshair, 0, CVF_ARCHIVE);
CVAR(Bool, crosshairforce, false, CVF_ARCHIVE);
CVAR(Color, crosshaircolor, 0xff0000, CVF_ARCHIVE);
CVAR(Bool, crosshairhealth, true, CVF_ARCHIVE);
CVAR(Bool, crosshairscale, false, CVF_ARCHIVE);
CVAR(Bool, crosshairgrow, false, CVF_ARCHIVE);

// The crosshair picture of a size letter and number, when one exists.
static FTexture *FindCrosshair(char size, int num)
{
	char name[24];
	snprintf(name, sizeof(name), "XHAIR%c%d", size, num);
	FTextureID id = TexMan.CheckForTexture(name, TEXUSE_Graphic, TEXFIND_AnyType | TEXFIND_NoFullPath);
	return id.isValid() ? TexMan[id] : nullptr;
}

void ST_LoadCrosshair(bool alwaysload)
{
	int num = 0;
	if (!crosshairforce && consoleplayer >= 0 && consoleplayer < MAXPLAYERS)
	{
		AActor *camera = players[consoleplayer].camera;
		if (camera != nullptr && camera->player != nullptr && camera->player->heldWeapon != nullptr)
		{
			num = camera->player->heldWeapon->Crosshair;
		}
	}
	if (num == 0)
	{
		num = crosshair;
	}
	if (!alwaysload && CrosshairNum == num && CrosshairImage != nullptr)
	{
		return;
	}
	if (CrosshairImage != nullptr)
	{
		CrosshairImage->Unload();
		CrosshairImage = nullptr;
	}
	if (num == 0)
	{
		CrosshairNum = 0;
		return;
	}
	// INT_MIN has no positive counterpart; it names no picture either way.
	if (num < 0) num = num == -2147483647 - 1 ? 2147483647 : -num;

	char size = (screen != nullptr && screen->GetWidth() >= 640) ? 'B' : 'S';
	FTexture *image = FindCrosshair(size, num);
	if (image == nullptr) image = FindCrosshair(size, 1);
	if (image == nullptr) image = FindCrosshair('S', 1);
	CrosshairNum = num;
	CrosshairImage = image;
}

// The crosshair's colour by health: green from 85, red at 25 and below, through yellow at 55.
uint32_t ST_CrosshairHealthColor(int health)
{
	if (health >= 85)
	{
		return 0x00ff00;
	}
	int e = health - 25;
	if (e < 0) e = 0;
	int red, green;
	if (e < 30)
	{
		red = 255;
		green = e * 255 / 30;
	}
	else
	{
		red = (60 - e) * 255 / 30;
		green = 255;
	}
	return uint32_t(red << 16 | green << 8);
}

void DBaseStatusBar::DrawCrosshair()
{
	static uint32_t prevcolor = 0xffffffff;
	static int palettecolor = 0;

	if (screen == nullptr || consoleplayer < 0 || consoleplayer >= MAXPLAYERS)
	{
		return;
	}
	player_t *viewer = &players[consoleplayer];
	if (viewer->cheatFlags & CF_CHASECAM)
	{
		return;
	}
	ST_LoadCrosshair(false);
	AActor *camera = viewer->camera;
	if (CrosshairImage == nullptr || gamestate == GS_TITLELEVEL || camera == nullptr || camera->health <= 0)
	{
		return;
	}

	int64_t size = FRACUNIT;
	if (crosshairscale)
	{
		size = int64_t(screen->GetHeight()) * FRACUNIT / 200;
	}
	if (crosshairgrow)
	{
		size = size * CrosshairFactor / FRACUNIT;
	}

	uint32_t color;
	if (crosshairhealth)
	{
		int health = 0;
		if (CPlayer != nullptr && CPlayer->mo != nullptr)
		{
			int spawn = CPlayer->mo->SpawnHealth();
			health = spawn > 0 ? int(int64_t(CPlayer->health) * 100 / spawn) : CPlayer->health;
		}
		color = ST_CrosshairHealthColor(health);
	}
	else
	{
		color = *crosshaircolor & 0xffffff;
	}

	if (color != prevcolor)
	{
		prevcolor = color;
		palettecolor = ColorMatcher.Pick((color >> 16) & 0xff, (color >> 8) & 0xff, color & 0xff);
	}

	int w = int(size * CrosshairImage->GetWidth() / FRACUNIT);
	int h = int(size * CrosshairImage->GetHeight() / FRACUNIT);
	screen->DrawTexture(CrosshairImage, viewwidth / 2 + viewwindowx, viewheight / 2 + viewwindowy,
		DrawTag_DestWidth, w, DrawTag_DestHeight, h, DrawTag_AlphaChannel, true,
		DrawTag_FillColor, int(uint32_t(palettecolor) << 24 | color), DrawTag_End);
}
