// The base status bar: its place on the screen, scaling, the crosshair flash, the statistics and
// position read-outs, the message log, the screen blend and the bar's life across new games.

#include <stdlib.h>

#include <unordered_set>

#include "sbar.h"
#include "s_sound.h"
#include "g_demo.h"
#include "sbarinfo.h"
#include "shared_hud.h"

#include "a_pickups.h"
#include "am_map.h"
#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "farchive.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "gstrings.h"
#include "r_main.h"
#include "textures.h"
#include "v_blend.h"
#include "v_font.h"
#include "v_palette.h"
#include "v_text.h"
#include "v_video.h"
#include "menu.h"
#include "g_save.h"
#include "actor.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "gamedataoptions.h"
#include "hudmessages.h"
#include "info.h"
#include "name.h"
#include "palentry.h"
#include "printing.h"
#include "qstring.h"
#include "stringtable.h"
#include "tarray.h"
#include "v_collection.h"
#include "m_clampint.h"

// Holds what status bars share and draws the read-outs, messages and border around them.
// ST_CreateStatusBar replaces the global StatusBar and attaches the console player, whose state
// the drawing and blending methods read. SetScaled turns the screen size into LeftX, TopY, ST_X
// and ST_Y, so it has to run again whenever that size changes. Messages enter through
// AttachMessage, age in Tick and are drawn layer by layer from DrawBottomStuff and DrawTopStuff;
// the bar owns them until they are detached or destroyed. The pointers declared here let the
// garbage collector reach the three message lists.
IMPLEMENT_POINTY_CLASS(DBaseStatusBar)
	DECLARE_POINTER(MessageLayers[0])
	DECLARE_POINTER(MessageLayers[1])
	DECLARE_POINTER(MessageLayers[2])
END_POINTERS

DBaseStatusBar *StatusBar;
// The bar's left and top edge in real screen pixels, both set by SetScaled. Statistics, map name
// and messages are placed upwards from ST_Y.
int ST_X = 0;
int ST_Y = 200;
// Non-zero makes Draw repaint the border beside the bar. ST_SetNeedRefresh sets it to the screen's
// page count, since each page needs its own repaint.
int SB_state = 3;

EXTERN_CVAR(Bool, noise);
EXTERN_CVAR(Int, paletteflash);
EXTERN_CVAR(Bool, am_showmonsters);
EXTERN_CVAR(Bool, am_showsecrets);
EXTERN_CVAR(Bool, am_showitems);
EXTERN_CVAR(Bool, am_showtime);
EXTERN_CVAR(Bool, am_showtotaltime);
EXTERN_CVAR(Int, con_scaletext);

// Each of these four switches one bit of paletteflash: a value of 5, for example, turns on
// pf_sorvuweaps and pf_ice.
FFlagCVar pf_sorvuweaps("pf_sorvuweaps", paletteflash, 1);
FFlagCVar pf_poison("pf_poison", paletteflash, 2);
FFlagCVar pf_ice("pf_ice", paletteflash, 4);
FFlagCVar pf_hazard("pf_hazard", paletteflash, 8);

// Non-zero shows time, monsters and secrets over the view, and takes the time and statistics lines
// off the automap.
CVAR(Int, hud_stats_always_on, 0, CVF_ARCHIVE);
// Adds the items line to those over the view; without hud_stats_always_on it has no effect.
CVAR(Int, hud_stats_always_on_items, 0, CVF_ARCHIVE);
CVAR(Bool, idmypos, false, 0);

CUSTOM_CVAR(Bool, st_scale, true, CVF_ARCHIVE)
{
	if (StatusBar != nullptr)
	{
		// Recomputes the bar's place at once; setsizeneeded then has the view's size worked out
		// again to match.
		StatusBar->SetScaled(self);
		setsizeneeded = true;
	}
}

// Whether ST_FormatMapName puts the map's label before its name: 0 leaves it out, 1 puts it in, 2
// puts it in except in hubs. Other values become 2.
CUSTOM_CVAR(Int, am_showmaplabel, 2, CVF_ARCHIVE)
{
	if (self < 0 || self > 2) self = 2;
}

static void MarkStatusBar()
{
	// StatusBar is a plain global, which the collector would not find by following objects, so a
	// root marker has to mark it.
	if (StatusBar != nullptr) GC::Mark(StatusBar);
}

// Converts tics to whole seconds, rounding down: 35 tics give 3430 / 3500 = 0, 36 give 3528 / 3500
// = 1. The product is taken in 64 bits because a long total time times 98 would not fit an int.
int Tics2Seconds(int tics)
{
	return int(int64_t(tics) * 98 / 3500);
}

DBaseStatusBar::DBaseStatusBar(int reltop, int hres, int vres)
{
	BarHeight = reltop;
	VirtualWidth = hres;
	VirtualHeight = vres;
	CrosshairFactor = FRACUNIT;
	BarDisplacement = 0;
	CPlayer = nullptr;
	LogVisible = false;
	FullBorder = false;
	for (auto &layer : MessageLayers) layer = nullptr;
	// Comes last because it reads BarHeight, VirtualWidth and VirtualHeight.
	SetScaled(st_scale);
}

void DBaseStatusBar::Destroy()
{
	for (auto &layer : MessageLayers)
	{
		DHUDMessage *msg = layer;
		// The list is cut off from the bar before its messages go, so the layer does not refer to
		// a destroyed one. Next is read before each Destroy for the same reason.
		layer = nullptr;
		while (msg != nullptr)
		{
			DHUDMessage *next = msg->Next;
			msg->Destroy();
			msg = next;
		}
	}
	ImageList.Uninit();
	Super::Destroy();
}

void DBaseStatusBar::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	if (arc.IsStoring())
	{
		for (auto &layer : MessageLayers)
		{
			arc << layer;
		}
		return;
	}
	// Layers that the save does not hold must come out empty rather than keep their old messages.
	for (auto &layer : MessageLayers) layer = nullptr;
	// Before three layers, a save held one.
	int layers = SaveVersion >= 3821 ? NUM_HUDMSGLAYERS : 1;
	for (int i = 0; i < layers; ++i)
	{
		MessageLayers[i] = DHUDMessage::ReadReference(arc);
	}
	// A list from a damaged save could loop back on itself or into another layer: cut it where a
	// message repeats.
	std::unordered_set<DHUDMessage *> seen;
	// The set is shared by all layers, so a message found in two of them stays in the first only;
	// otherwise it would be ticked and destroyed twice.
	for (auto &layer : MessageLayers)
	{
		DHUDMessage **link = &layer;
		while (*link != nullptr)
		{
			if (!seen.insert(*link).second)
			{
				*link = nullptr;
				break;
			}
			link = &(*link)->Next;
		}
	}
}

// Works out where the bar lies. Scaled, LeftX and TopY are positions in the virtual screen;
// unscaled, they are real pixels. ST_X and ST_Y are real pixels in both cases.
void DBaseStatusBar::SetScaled(bool scale, bool force)
{
	// Before there is a screen, 320x200 stands in, so a bar can be created early.
	int w = screen != nullptr ? screen->GetWidth() : 320;
	int h = screen != nullptr ? screen->GetHeight() : 200;
	LayoutWidth = w;
	LayoutHeight = h;
	// A bar without height has nothing to stretch unless force is set, and a 320 wide bar on a 320
	// wide screen already fits pixel for pixel.
	IsScaled = scale && (BarHeight != 0 || force) && !(w == 320 && VirtualWidth == 320);
	if (IsScaled)
	{
		LeftX = 0;
		TopY = VirtualHeight - BarHeight;
		BarDisplacement = 0;
		if (CheckRatio(w, h) == 4)
		{
			// On 5:4 the 320x200 virtual screen keeps its proportions and is centred.
			int64_t rows = int64_t(TopY - VirtualHeight / 2) * 3 * h / (int64_t(VirtualHeight) * 640 / 200);
			// With 200 virtual rows, TopY 168 and h 1024: 68 * 3 * 1024 / 640 = 326 rows below the
			// middle, plus 512, plus 32 for half of the 64 rows left over, gives 870.
			ST_Y = int(rows + h / 2 + (h - int64_t(h) * 45 / 48) / 2);
		}
		else
		{
			// For example, TopY 168 of 200 rows on a 480 high screen gives row 403.
			ST_Y = int(int64_t(TopY) * h / (VirtualHeight > 0 ? VirtualHeight : 1));
		}
	}
	else
	{
		LeftX = (w - VirtualWidth) / 2;
		TopY = ST_Y = h - BarHeight;
		// How far the unscaled bar's top lies below its scaled place, as a fixed-point share of
		// the bar's height. With h 480, BarHeight 32 and 200 virtual rows: 448 * 200 / 480 = 186,
		// 186 + 32 - 200 = 18, and 18 / 32 is stored as 36864.
		BarDisplacement = BarHeight > 0
			? fixed_t((int64_t(TopY) * VirtualHeight / h + BarHeight - VirtualHeight) * 65536 / BarHeight)
			: 0;
	}
	ST_X = LeftX;
	ST_SetNeedRefresh();
}

// The attached player's index in players. Without a player it is 0, which cannot be told from the
// first player.
int DBaseStatusBar::GetPlayer()
{
	return CPlayer != nullptr ? int(CPlayer - players) : 0;
}

// Ages the messages of each layer and removes those whose Tick returns true, then shrinks the
// crosshair flash.
void DBaseStatusBar::Tick()
{
	for (auto &layer : MessageLayers)
	{
		DHUDMessage **prev = &layer;
		DHUDMessage *msg = layer;
		while (msg != nullptr)
		{
			// Read first, because msg may be destroyed below.
			DHUDMessage *next = msg->Next;
			if (msg->Tick())
			{
				*prev = next;
				// The link now lives in the bar or the message before.
				GC::WriteBarrier(next);
				msg->Destroy();
			}
			else
			{
				// Only a message that stays moves the link on; after a removal prev still points
				// at the link that now holds next.
				prev = &msg->Next;
			}
			msg = next;
		}

		// Once per message layer, so the flash shrinks by three steps a tic.
		if (CrosshairFactor > FRACUNIT)
		{
			CrosshairFactor -= 3640;
			if (CrosshairFactor < FRACUNIT) CrosshairFactor = FRACUNIT;
		}
	}
}

void DBaseStatusBar::FlashItem(const PClass *)
{
}

void DBaseStatusBar::AttachToPlayer(player_t *player)
{
	CPlayer = player;
	ST_SetNeedRefresh();
}

void DBaseStatusBar::FlashCrosshair()
{
	// Starts at double size plus one step. At three steps of 3640 a tic the factor is back at
	// FRACUNIT in the seventh tic.
	CrosshairFactor = FRACUNIT + 3640 + FRACUNIT;
}

void DBaseStatusBar::NewGame()
{
}

void DBaseStatusBar::ScreenSizeChanged()
{
	// Running the setting's callback repeats SetScaled with the new screen size, so this method
	// needs no layout code of its own.
	st_scale.Callback();
	ST_SetNeedRefresh();
	for (auto &layer : MessageLayers)
	{
		for (DHUDMessage *msg = layer; msg != nullptr; msg = msg->Next)
		{
			msg->ScreenSizeChanged();
		}
	}
}

void DBaseStatusBar::MultiplayerChanged()
{
	ST_SetNeedRefresh();
}

void DBaseStatusBar::SetInteger(int, int)
{
}

void DBaseStatusBar::ShowPop(int popnum)
{
	// Number 1 toggles the message log; any other number closes it.
	LogVisible = popnum == 1 ? !LogVisible : false;
}

void DBaseStatusBar::ReceivedWeapon(AWeapon *)
{
}

bool DBaseStatusBar::MustDrawLog(EHudState)
{
	return true;
}

bool DBaseStatusBar::SetMugShotState(const char *, bool, bool)
{
	return false;
}

// Mixes the flashes into blend, on top of what the caller already put there, in a fixed order:
// base colour, player state, then the script's blend. The result goes to the screen at the end.
void DBaseStatusBar::BlendView(float blend[4])
{
	V_AddBlend(BaseBlendR / 255.f, BaseBlendG / 255.f, BaseBlendB / 255.f, BaseBlendA, blend);
	if (CPlayer != nullptr && CPlayer->mo != nullptr)
	{
		FPlayerBlendState state;
		TArray<uint32_t> items;
		for (AInventory *item = CPlayer->mo->Inventory; item != nullptr; item = item->Inventory)
		{
			items.Push(uint32_t(item->GetBlend()));
		}
		// The address is taken only after the last Push, which may move the array, and items must
		// live until V_AddPlayerBlendState returns. An empty array has no first element to point
		// at.
		state.ItemBlends = items.Size() > 0 ? &items[0] : nullptr;
		state.NumItemBlends = int(items.Size());
		state.BonusCount = CPlayer->bonusCount;
		state.PickupColor = gameinfo.PickupColor;
		// The class's damage colour, unless it has one of its own for the last damage type.
		PalEntry pain = CPlayer->mo->DamageFade;
		const PClass *cls = CPlayer->mo->GetClass();
		if (cls->ActorInfo != nullptr)
		{
			cls->ActorInfo->GetPainFlash(CPlayer->lastDamageType, &pain);
		}
		state.PainColor = uint32_t(pain);
		state.DamageCount = CPlayer->damageCount;
		state.PoisonCount = CPlayer->poisonCount;
		state.HazardCount = CPlayer->hazardCount;
		state.Frozen = CPlayer->mo->DamageType == FName("Ice");
		V_AddPlayerBlendState(state, blend, 1.f, 228);

		// The blend a script or a fader set on the player; not while the menu or the console is
		// up, which then show undimmed, unless the screen draws them over the blend itself.
		if ((screen != nullptr && screen->Accel2D)
			|| (CPlayer->camera != nullptr && menuactive == MENU_Off && ConsoleState == c_up))
		{
			// The blend comes from the player whose eyes are used, so watching another player
			// shows that player's fade. A camera that is no player falls back to the attached one.
			player_t *viewed = CPlayer->camera != nullptr && CPlayer->camera->player != nullptr ? CPlayer->camera->player : CPlayer;
			// Scripts and savegames may set the parts anywhere, not a number included: beyond
			// 0..1 a part would spill into the next channel of the palette's colours.
			auto unit = [](float f) { return f > 0.f ? (f < 1.f ? f : 1.f) : 0.f; };
			// The test f > 0 is false for a value that is not a number, which therefore becomes 0;
			// 1.7 becomes 1.
			V_AddBlend(unit(viewed->blendR), unit(viewed->blendG), unit(viewed->blendB), unit(viewed->blendA), blend);
		}
	}
	// Colours scale to 255 but the alpha to 256, so 0.5 becomes 127 as a colour and 128 as an
	// alpha.
	V_SetBlend(int(blend[0] * 255), int(blend[1] * 255), int(blend[2] * 255), int(blend[3] * 256));
}

// ---------------------------------------------------------------------------------------------
// Drawing

void DBaseStatusBar::RefreshBackground() const
{
	if (screen == nullptr) return;
	int w = screen->GetWidth(), h = screen->GetHeight();
	int ratio = CheckRatio(w, h);
	int r = BaseRatioSizes[ratio][3];
	// The width of one side strip. With a table value of 36 on a screen 1366 wide, 1366 * 12 / 96
	// = 170. An unscaled bar has its strips beside LeftX instead.
	int x = ((ratio & 3) != 0 && IsScaled) ? w * (48 - r) / 96 : LeftX;
	// A scaled bar's TopY counts virtual rows and is no place on the screen, so ST_Y is taken
	// there.
	int y = (x == LeftX && x > 0) ? TopY : ST_Y;
	if (!FullBorder)
	{
		if (y < h)
		{
			V_DrawBorder(x + 1, y, w, y + 1);
			V_DrawBorder(x + 1, h - 1, w, h);
		}
	}
	else
	{
		// With a full border the left strip takes the whole width.
		x = w;
	}
	if (x > 0)
	{
		// The right strip is rounded up where the left one is rounded down: at 1366 wide it is 171
		// pixels, so no column stays unpainted beside the bar.
		int x2 = FullBorder ? w
			: ((ratio & 3) != 0 && IsScaled) ? w - (w * (48 - r) + 95) / 96
			: LeftX + VirtualWidth;
		V_DrawBorder(0, y, x + 1, h);
		V_DrawBorder(x2 - 1, y, w, h);
		// Without a view border the bar's side strips get the border's bottom edge along their top.
		FTexture *edge = setblocks >= 10 ? TexMan[gameinfo.Border.b] : nullptr;
		if (edge != nullptr)
		{
			int eh = edge->GetHeight();
			screen->FlatFill(0, y, x, y + eh, edge, true);
			screen->FlatFill(x2, y, w, y + eh, edge, true);
		}
	}
}

// Draws one count as "found/total" and moves y on by lineheight, so that calls can follow each
// other. A negative lineheight stacks the lines upwards, and a line that is left out leaves no
// gap.
void DBaseStatusBar::DrawStatLine(int x, int &y, const char *label, int a, int b, int color, int lineheight) const
{
	FString line;
	line.Format("%s" TEXTCOLOR_ESCAPESTR "C %d/%d", GStrings(label), a, b);
	screen->DrawText(SmallFont, color, x, y, line.GetChars(), DrawTag_CleanSize, true, DrawTag_End);
	y += lineheight;
}

void DBaseStatusBar::Draw(EHudState state)
{
	if (state == HUD_AltHud || screen == nullptr || SmallFont == nullptr) return;
	int w = screen->GetWidth(), h = screen->GetHeight();

	// Repainting the border is needed only while the bar itself is shown.
	if ((SB_state != 0 || BorderNeedRefresh) && state == HUD_StatusBar)
	{
		RefreshBackground();
	}

	if (idmypos && CPlayer != nullptr && CPlayer->mo != nullptr)
	{
		int fh = SmallFont->GetHeight();
		int x, y, vw = w, vh = h;
		if (con_scaletext != 0)
		{
			// Half the screen as the virtual size doubles the text; ST_Y has to be halved along
			// with it.
			vw = w / 2;
			vh = h / 2;
			x = vw - SmallFont->StringWidth("X: -00000") - 6;
			y = ST_Y / 2 - fh;
		}
		else
		{
			x = w - 80;
			y = ST_Y - fh;
		}
		if (gameinfo.gametype & GAME_Kestel) y -= con_scaletext != 0 ? 2 * fh : 4 * fh;
		// Drawn from the bottom up, so Z comes first and X ends on top.
		fixed_t pos[3] = { CPlayer->mo->z, CPlayer->mo->y, CPlayer->mo->x };
		for (int i = 0; i < 3; ++i)
		{
			FString line;
			// The shift drops the fraction and rounds down, so -0.5 shows as -1.
			line.Format("%c: %d", "ZYX"[i], pos[i] >> FRACBITS);
			screen->DrawText(SmallFont, CR_GREEN, x, y, line.GetChars(), DrawTag_VirtualWidth, vw,
				DrawTag_VirtualHeight, vh, DrawTag_KeepRatio, true, DrawTag_End);
			// The text may lie on the border, which has to be painted again or old digits would
			// remain there.
			V_SetBorderNeedRefresh();
			y -= fh;
		}
	}

	int c = ST_StatsColor();
	int lh = SmallFont->GetHeight() * CleanYfac;
	if (viewactive)
	{
		if (CPlayer != nullptr && CPlayer->camera != nullptr && CPlayer->camera->player != nullptr)
		{
			DrawCrosshair();
		}
		if (hud_stats_always_on != 0)
		{
			int y = ST_Y - lh;
			int sec = Tics2Seconds(level.time);
			FString time;
			time.Format("%02d:%02d:%02d", sec / 3600, (sec % 3600) / 60, sec % 60);
			screen->DrawText(SmallFont, CR_YELLOW, 8, y, time.GetChars(), DrawTag_CleanSize, true, DrawTag_End);
			y -= 8 * CleanYfac;
			// The lines go upwards from the time.
			DrawStatLine(8, y, "AM_MONSTERS", level.killed_monsters, level.total_monsters, c, -lh);
			DrawStatLine(8, y, "AM_SECRETS", level.found_secrets, level.total_secrets, c, -lh);
			if (hud_stats_always_on_items != 0)
			{
				DrawStatLine(8, y, "AM_ITEMS", level.found_items, level.total_items, c, -lh);
			}
		}
	}
	else if (automapactive)
	{
		int y = 8;
		if (am_showtime && hud_stats_always_on == 0)
		{
			int sec = Tics2Seconds(level.time);
			FString time;
			time.Format("%02d:%02d:%02d", sec / 3600, (sec % 3600) / 60, sec % 60);
			screen->DrawText(SmallFont, CR_GREY, w - 80 * CleanXfac, y, time.GetChars(), DrawTag_CleanSize, true, DrawTag_End);
			// The total time goes below the level time, or takes its row when that is switched
			// off.
			y += 8 * CleanYfac;
		}
		if (am_showtotaltime && hud_stats_always_on == 0)
		{
			int sec = Tics2Seconds(level.totaltime);
			FString time;
			time.Format("%02d:%02d:%02d", sec / 3600, (sec % 3600) / 60, sec % 60);
			screen->DrawText(SmallFont, CR_GREY, w - 80 * CleanXfac, y, time.GetChars(), DrawTag_CleanSize, true, DrawTag_End);
		}
		FString mapname;
		ST_FormatMapName(mapname, TEXTCOLOR_ESCAPESTR "C");
		// One text line above the bar, then raised further in some games; scaled, the extra
		// follows the screen height, so 11 * h / 200 is 22 at 400 rows.
		int my = ST_Y - lh;
		if (gameinfo.gametype & GAME_Umbrane)
		{
			if (!IsScaled && w > 320) my -= 8;
		}
		else if (gameinfo.gametype & GAME_Sorvu)
		{
			my -= IsScaled ? 11 * h / 200 : (w < 640 ? 12 : 28);
		}
		else if (gameinfo.gametype & GAME_Kestel)
		{
			my -= IsScaled ? 8 * h / 200 : 8;
		}
		screen->DrawText(SmallFont, c, (w - SmallFont->StringWidth(mapname.GetChars()) * CleanXfac) / 2, my,
			mapname.GetChars(), DrawTag_CleanSize, true, DrawTag_End);
		if (!deathmatch && hud_stats_always_on == 0)
		{
			// The counts form a column of their own on the left and start again at the top.
			y = 8;
			if (am_showmonsters) DrawStatLine(8, y, "AM_MONSTERS", level.killed_monsters, level.total_monsters, c, lh);
			if (am_showsecrets) DrawStatLine(8, y, "AM_SECRETS", level.found_secrets, level.total_secrets, c, lh);
			if (am_showitems) DrawStatLine(8, y, "AM_ITEMS", level.found_items, level.total_items, c, lh);
		}
	}
}

void DBaseStatusBar::DrawBottomStuff(EHudState state)
{
	if (screen == nullptr) return;
	// Messages have the rows down to the bar when it is shown, otherwise the whole screen.
	DrawMessages(HUDMSGLayer_UnderHUD, state == HUD_StatusBar ? ST_Y : screen->GetHeight());
}

void DBaseStatusBar::DrawTopStuff(EHudState state)
{
	if (screen == nullptr) return;
	if (demoplayback && demover != DEMOGAMEVERSION && SmallFont != nullptr)
	{
		screen->DrawText(SmallFont, 1, 0, TopY - 40 * CleanYfac,
			"Demo was recorded with a different version\nof Tarvel. Expect it to go out of sync.",
			DrawTag_CleanSize, true, DrawTag_End);
	}
	DrawPowerups();
	int bottom = state == HUD_StatusBar ? ST_Y : screen->GetHeight();
	// This layer belongs to the automap that fills the screen; an automap laid over the view does
	// not show it.
	if (automapactive && !viewactive)
	{
		DrawMessages(HUDMSGLayer_OverMap, bottom);
	}
	DrawMessages(HUDMSGLayer_OverHUD, bottom);
	if (netgame)
	{
		DrawConsistancy();
		DrawWaiting();
	}
	if (LogVisible && MustDrawLog(state))
	{
		DrawLog();
	}
	if (noise && SmallFont != nullptr)
	{
		S_NoiseDebug();
	}
}

// Lets each carried item draw its icon, from the right edge leftwards. Only an item that did draw
// takes a place: x runs -20, -52, -84, -116, -148, and the sixth icon starts a new row 64 lower.
void DBaseStatusBar::DrawPowerups()
{
	if (CPlayer == nullptr || CPlayer->mo == nullptr) return;
	int x = -20, y = 17;
	// Below the alternative HUD's time and latency lines.
	if (SmallFont != nullptr)
	{
		if (ST_IsTimeVisible()) y += SmallFont->GetHeight();
		if (ST_IsLatencyVisible()) y += SmallFont->GetHeight();
	}
	for (AInventory *item = CPlayer->mo->Inventory; item != nullptr; item = item->Inventory)
	{
		if (item->DrawPowerup(x, y))
		{
			x -= 32;
			if (x < -160)
			{
				x = -20;
				y += 64;
			}
		}
	}
}

void DBaseStatusBar::DrawConsistancy() const
{
	FString text = "Out of sync with:";
	bool any = false;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && players[i].inconsistency)
		{
			any = true;
			text.AppendFormat(" %d", i + 1);
		}
	}
	if (any && SmallFont != nullptr)
	{
		// The first time the game goes out of sync, the debug file learns when.
		static bool firsttime = true;
		if (firsttime)
		{
			firsttime = false;
			if (debugfile != nullptr)
			{
				// In a game of two this is the other player: 0 gives 1 and 1 gives 0. The mask
				// keeps the index in the array where the difference is negative.
				int other = (1 - consoleplayer) & (MAXPLAYERS - 1);
				int tic = players[other].inconsistency;
				fprintf(debugfile, "%s as of tic %d (%d)\n", text.GetChars(), tic, tic / (ticdup > 0 ? ticdup : 1));
			}
		}
		screen->DrawText(SmallFont, CR_GREEN, (screen->GetWidth() - SmallFont->StringWidth(text.GetChars()) * CleanXfac) / 2,
			0, text.GetChars(), DrawTag_CleanSize, true, DrawTag_End);
		// The line covers the top border, which has to be repainted on each screen page once the
		// text is gone.
		BorderTopRefresh = screen->GetPageCount();
	}
}

void DBaseStatusBar::DrawWaiting() const
{
	FString text = "Waiting for:";
	bool any = false;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && players[i].waiting)
		{
			any = true;
			text.AppendFormat(" %d", i + 1);
		}
	}
	if (any && SmallFont != nullptr)
	{
		// One line lower than the out-of-sync text, so both can be read together.
		screen->DrawText(SmallFont, CR_ORANGE, (screen->GetWidth() - SmallFont->StringWidth(text.GetChars()) * CleanXfac) / 2,
			SmallFont->GetHeight() * CleanYfac, text.GetChars(), DrawTag_CleanSize, true, DrawTag_End);
		BorderTopRefresh = screen->GetPageCount();
	}
}

// Shows the player's log in a dimmed box. All measures are in a virtual screen of hudwidth x
// hudheight, which con_scaletext makes smaller than the real one to enlarge the text.
void DBaseStatusBar::DrawLog()
{
	if (CPlayer == nullptr || CPlayer->logText.IsEmpty() || SmallFont == nullptr) return;
	int w = screen->GetWidth(), h = screen->GetHeight();
	int hudwidth, hudheight;
	if (con_scaletext == 1)
	{
		hudwidth = w / CleanXfac;
		hudheight = h / CleanYfac;
	}
	else if (con_scaletext == 2)
	{
		hudwidth = w / 2;
		hudheight = h / 2;
	}
	else
	{
		hudwidth = w;
		hudheight = h;
	}
	// Leaves 20 columns on each side inside the box: at 320 wide the box is 288 and the text 248,
	// and from 640 on they are 600 and 560.
	int linelen = hudwidth < 640 ? hudwidth * 9 / 10 - 40 : 560;
	FBrokenLines *lines = V_BreakLines(SmallFont, linelen, CPlayer->logText.GetChars());
	// The broken lines end with an entry of negative width, which is not drawn.
	int count = 0;
	while (lines[count].Width >= 0) ++count;
	// The 20 rows are a margin of 10 above and 10 below the text.
	int height = 20 + (SmallFont->GetHeight() + 1) * count;
	int x, y, width;
	if (linelen < 560)
	{
		x = hudwidth / 20;
		y = hudheight / 8;
		width = hudwidth - 2 * x;
	}
	else
	{
		x = hudwidth / 2 - 300;
		y = hudheight * 3 / 10 - height / 2;
		// A long log keeps its beginning on the screen.
		if (y < 0) y = 0;
		width = 600;
	}
	// Dim works in real pixels, so the box is converted back from the virtual screen.
	int rx = x * w / hudwidth, ry = y * h / hudheight;
	int rw = width * w / hudwidth, rh = height * h / hudheight;
	screen->Dim(0, 0.5f, rx, ry, rw, rh);
	y += 10;
	for (int i = 0; i < count; ++i)
	{
		screen->DrawText(SmallFont, CR_UNTRANSLATED, x + 20, y, lines[i].Text.GetChars(), DrawTag_VirtualWidth, hudwidth,
			DrawTag_VirtualHeight, hudheight, DrawTag_KeepRatio, true, DrawTag_End);
		y += SmallFont->GetHeight() + 1;
	}
	V_FreeBrokenLines(lines);
}

// ---------------------------------------------------------------------------------------------
// Message layers

void DBaseStatusBar::AttachMessage(DHUDMessage *msg, uint32_t id, int layer)
{
	// Takes over msg, which must not be in a list already, since its Next is overwritten here.
	if (msg == nullptr) return;
	// Ids 0 and 0xFFFFFFFF may be used by many messages at once; any other id is unique, and a new
	// message destroys the old one in whichever layer it is.
	if (id != 0 && id != 0xFFFFFFFFu)
	{
		DHUDMessage *old = DetachMessage(id);
		if (old != nullptr)
		{
			old->Destroy();
		}
	}
	// The unsigned comparison also catches negative layers.
	if (unsigned(layer) >= unsigned(NUM_HUDMSGLAYERS))
	{
		layer = HUDMSGLayer_OverHUD;
	}
	// Before the first message whose id is not greater: a new one goes in front of older ones
	// with the same id.
	DObject *container = this;
	DHUDMessage **prev = &MessageLayers[layer];
	while (*prev != nullptr && (*prev)->Id > id)
	{
		container = *prev;
		prev = &(*prev)->Next;
	}
	msg->Next = *prev;
	msg->Id = id;
	*prev = msg;
	// The collector has to learn of the new link in the object that holds it, either the bar or
	// the message before.
	GC::WriteBarrier(container, msg);
}

// Takes msg out of its layer and hands it to the caller undestroyed. Returns null when no layer
// holds it.
DHUDMessage *DBaseStatusBar::DetachMessage(DHUDMessage *msg)
{
	for (auto &layer : MessageLayers)
	{
		DHUDMessage **prev = &layer;
		while (*prev != nullptr && *prev != msg)
		{
			prev = &(*prev)->Next;
		}
		if (*prev != nullptr)
		{
			DHUDMessage *found = *prev;
			*prev = found->Next;
			// Needs found->Next, so it comes before that link is cleared.
			GC::WriteBarrier(found->Next);
			found->Next = nullptr;
			if (screen != nullptr) ST_SetNeedRefresh();
			return found;
		}
	}
	return nullptr;
}

DHUDMessage *DBaseStatusBar::DetachMessage(uint32_t id)
{
	for (auto &layer : MessageLayers)
	{
		for (DHUDMessage *msg = layer; msg != nullptr; msg = msg->Next)
		{
			// Takes the first match in layer order; among equal ids in one layer that is the
			// message attached last.
			if (msg->Id == id)
			{
				return DetachMessage(msg);
			}
		}
	}
	return nullptr;
}

// Unlike DetachMessage, this destroys the messages.
void DBaseStatusBar::DetachAllMessages()
{
	for (auto &layer : MessageLayers)
	{
		DHUDMessage *msg = layer;
		layer = nullptr;
		while (msg != nullptr)
		{
			DHUDMessage *next = msg->Next;
			msg->Destroy();
			msg = next;
		}
	}
}

void DBaseStatusBar::ShowPlayerName()
{
	if (CPlayer == nullptr) return;
	// The fixed id makes a new name replace the one still showing.
	ShowNameTag(CPlayer->userinfo.GetName(), 0.92f, CPlayer == &players[consoleplayer] ? 5 : 3,
		0x4D414E50);	// "PNAM", first letter lowest
}

void DBaseStatusBar::ShowNameTag(const char *name, float y, int color, uint32_t id)
{
	AttachMessage(new DHUDMessageFadeOut(SmallFont, name, 1.5f, y, 0, 0, EColorRange(color), 2.f, 0.35f), id);
}

void DBaseStatusBar::DrawMessages(int layer, int bottom)
{
	if (unsigned(layer) >= unsigned(NUM_HUDMSGLAYERS)) return;
	// Bit 1 stands for the view, 2 for the automap alone and 4 for the automap over the view, so
	// the overlaid map gives 1 + 4 = 5.
	int visibility = 0;
	if (viewactive) visibility |= 1;
	if (automapactive) visibility |= viewactive ? 4 : 2;
	for (DHUDMessage *msg = MessageLayers[layer]; msg != nullptr; msg = msg->Next)
	{
		msg->Draw(bottom, visibility);
	}
}

void ST_AttachFadeMessage(const char *text, float x, float y, int color, uint32_t id)
{
	if (StatusBar == nullptr) return;
	StatusBar->AttachMessage(new DHUDMessageFadeOut(SmallFont, text, x, y, 0, 0, EColorRange(color), 3.f, 0.5f), id);
}

void ST_ShowNameTag(const char *tag, float y, int color, uint32_t id)
{
	if (StatusBar == nullptr || SmallFont == nullptr || tag == nullptr) return;
	StatusBar->ShowNameTag(tag, y, color, id);
}

// ---------------------------------------------------------------------------------------------
// Free functions

void ST_SetNeedRefresh()
{
	// Without a bar or screen there is nothing to repaint. While ST_CreateStatusBar constructs a
	// bar StatusBar is still null, so the request takes effect only with AttachToPlayer.
	SB_state = (StatusBar != nullptr && screen != nullptr) ? screen->GetPageCount() : 0;
}

void ST_Clear()
{
	if (StatusBar != nullptr)
	{
		StatusBar->Destroy();
		StatusBar = nullptr;
	}
	CrosshairImage = nullptr;
	CrosshairNum = 0;
}

int ST_StatsColor()
{
	return (gameinfo.gametype & GAME_TolmPlim) ? CR_UNTRANSLATED : CR_YELLOW;
}

// Appends to mapname, so the caller starts with an empty string. A level without a known cluster
// counts as no hub.
void ST_FormatMapName(FString &mapname, const char *mapnamecolor)
{
	cluster_info_t *cluster = level.info != nullptr ? FindClusterInfo(level.info->cluster) : nullptr;
	bool ishub = cluster != nullptr && (cluster->flags & CLUSTER_HUB);
	if (am_showmaplabel == 1 || (am_showmaplabel == 2 && !ishub))
	{
		mapname << level.MapName << ": ";
	}
	mapname << mapnamecolor << level.LevelName;
}

void ST_CreateStatusBar(bool bTitleLevel)
{
	// The marker is registered once, however many bars are created.
	static bool rooted;
	if (!rooted)
	{
		GC::AddRootMarker(GC::ROOT_StatusBar, MarkStatusBar);
		rooted = true;
	}
	// The old bar goes before the new one is made, so two never exist together here.
	ST_Clear();
	if (bTitleLevel)
	{
		// A title level gets a plain bar of height 0, which leaves the whole screen to the view.
		StatusBar = new DBaseStatusBar(0);
	}
	else
	{
		StatusBar = SBarInfo::CreateBarForGame();
	}
	GC::WriteBarrier(StatusBar);
	StatusBar->AttachToPlayer(&players[consoleplayer]);
	StatusBar->NewGame();
	setsizeneeded = true;
}

CCMD(showpop)
{
	if (argv.argc() != 2)
	{
		Printf("Usage: showpop <popnumber>\n");
		return;
	}
	if (StatusBar != nullptr)
	{
		// Negative numbers become 0, which closes the log.
		int num = ClampedDigits(argv[1]);
		StatusBar->ShowPop(num < 0 ? 0 : num);
	}
}
