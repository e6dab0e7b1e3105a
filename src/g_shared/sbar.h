// The status bar and HUD as the rest of the engine sees them: the base bar every bar derives from,
// the one active bar, its place on the screen and the request to redraw it on every page.
// Exactly one bar exists at a time (StatusBar); the game flow makes it at a new game and attaches it
// to the console player. A bar lays itself out in a virtual screen of VirtualWidth x VirtualHeight
// and covers its bottom BarHeight rows.
#ifndef __SBAR_H__
#define __SBAR_H__

#include "basictypes.h"
#include "dobject.h"
#include "hudmessages.h"
#include "v_collection.h"

class AAmmo;
class AInventory;
class AWeapon;
class FTexture;
struct player_t;

// The status bar definitions of the loaded data; the scripted bar itself is in sbarinfo.h.
struct SBarInfo;

void HUD_InitHud();
// Destroys the active bar and forgets the crosshair. At shutdown and restart.
void ST_Clear();

// Chooses the crosshair (the ready weapon's or the setting's) and loads its picture; unless
// alwaysload, only when the choice changed.
void ST_LoadCrosshair(bool alwaysload = false);
// The loaded crosshair picture (null: none) and its number.
extern FTexture *CrosshairImage;
extern int CrosshairNum;
// The crosshair's RGB colour for a health in percent of the body's spawn health.
uint32_t ST_CrosshairHealthColor(int health);

// A fading message in the small font on the bar's top layer (obituaries and the like); an id of
// neither 0 nor 0xFFFFFFFF replaces the message attached under it.
void ST_AttachFadeMessage(const char *text, float x, float y, int color, uint32_t id);
// The name of a newly selected item or weapon, centred at height y, shown two seconds; a new tag
// under the same id replaces the old one. Nothing shows without a bar or the small font.
void ST_ShowNameTag(const char *tag, float y, int color, uint32_t id);

// The screen row where the status bar begins; the screen height while no bar is shown.
extern int ST_Y;
// The screen column where the bar's virtual screen begins.
extern int ST_X;

// Makes the status bar redraw itself on every page of the frame buffer.
void ST_SetNeedRefresh();
// The frames that still must redraw the status bar.
extern int SB_state;

// What the frame drawer shows of the HUD.
enum EHudState
{
	HUD_StatusBar,
	HUD_Fullscreen,
	HUD_None,
	HUD_AltHud
};

// tics x 98 / 3500 with a 64-bit intermediate: the engine's tics-to-seconds conversion for the
// level clocks the bars show.
int Tics2Seconds(int tics);

// The base of every status bar. By itself it draws no bar of its own (the plain bar of the title
// level and of games without a scripted bar) but the position read-out, the statistics, the
// power-up icons and the message log.
class DBaseStatusBar : public DObject
{
	DECLARE_POINTY_CLASS(DBaseStatusBar, DObject)
public:
	// The number drawers' image slots (see DrINumber and friends).
	enum
	{
		imgLAME = 0,
		imgINumbers = 2,
		imgNEGATIVE = 1,
		imgBNEGATIVE = 12,
		imgBNumbers = 13,
		imgSmNumbers = 23,
		NUM_BASESB_IMAGES = 33
	};

	DBaseStatusBar(int reltop, int hres = 320, int vres = 200);
	void Destroy() override;
	void Serialize(FArchive &arc) override;

	// Ticks the message layers and shrinks the crosshair flash.
	virtual void Tick();
	virtual void Draw(EHudState state);
	virtual void FlashItem(const PClass *itemtype);
	virtual void AttachToPlayer(player_t *player);
	virtual void FlashCrosshair();
	virtual void BlendView(float blend[4]);
	virtual void NewGame();
	virtual void ScreenSizeChanged();
	virtual void MultiplayerChanged();
	virtual void SetInteger(int pname, int param);
	// Pop-up 1 toggles the message log; any other number hides it.
	virtual void ShowPop(int popnum);
	// The body the console player watches got a weapon.
	virtual void ReceivedWeapon(AWeapon *weapon);
	virtual bool MustDrawLog(EHudState state);
	virtual bool SetMugShotState(const char *statename, bool waitTillDone = false, bool reset = false);

	// Over the bar and the HUD, in the order of the frame: messages below the bar, then those above.
	void DrawBottomStuff(EHudState state);
	void DrawTopStuff(EHudState state);

	// The three message layers: 0 over the bar and the HUD, 1 under the bar, 2 only over the
	// full-screen automap. Each list is ordered by descending id.
	enum { HUDMSGLayer_OverHUD, HUDMSGLayer_UnderHUD, HUDMSGLayer_OverMap, NUM_HUDMSGLAYERS };
	// Attaches the message under the id to the layer (out of range: layer 0). An id other than 0
	// and 0xFFFFFFFF first destroys the message attached under it.
	void AttachMessage(DHUDMessage *msg, uint32_t id = 0, int layer = HUDMSGLayer_OverHUD);
	// Unlinks and returns the first message with that id (or that message) in layers 0, 1, 2;
	// null when none. The message is not destroyed.
	DHUDMessage *DetachMessage(DHUDMessage *msg);
	DHUDMessage *DetachMessage(uint32_t id);
	// Destroys every message of every layer. When a level is loaded.
	void DetachAllMessages();
	// The attached player's name, fading, in the middle near the bottom.
	void ShowPlayerName();
	// A name shown centred at height y for two seconds, replacing the one attached under the same id.
	void ShowNameTag(const char *name, float y, int color, uint32_t id);
	void DrawMessages(int layer, int bottom);
	// The crosshair at the centre of the view.
	void DrawCrosshair();

	// Lays the bar out scaled (stretched over the screen) or pixel for pixel; a bar without height
	// is scaled only when forced.
	void SetScaled(bool scale, bool force = false);
	// 0-7: the attached player's slot.
	int GetPlayer();
	fixed_t GetDisplacement() { return BarDisplacement; }

	// Drawing operations for the subclasses, in the bar's virtual screen. A null texture draws
	// nothing.
	void DrawImage(FTexture *image, int x, int y, int translation = 0) const;
	void DrawDimImage(FTexture *image, int x, int y, bool dimmed) const;
	void DrawFadedImage(FTexture *image, int x, int y, fixed_t shade) const;
	void DrawPartialImage(FTexture *image, int wx, int ww) const;
	void DrINumber(int val, int x, int y, int imgBase = imgINumbers) const;
	void DrBNumber(int val, int x, int y, int size = 3) const;
	void DrSmallNumber(int val, int x, int y) const;
	void DrINumberOuter(int val, int x, int y, bool center = false, int w = 9) const;
	void DrBNumberOuter(int val, int x, int y, int size = 3) const;
	void DrBNumberOuterFont(int val, int x, int y, int size = 3) const;
	void DrSmallNumberOuter(int val, int x, int y, bool center) const;
	// The first item an inventory bar of numVisible boxes shows (stored in the body's InvFirst).
	AInventory *ValidateInvFirst(int numVisible) const;
	// The ready weapon's ammunition (the second moved up when there is no first) and amounts.
	void GetCurrentAmmo(AAmmo *&ammo1, AAmmo *&ammo2, int &ammocount1, int &ammocount2) const;

	void RefreshBackground() const;

	int LeftX = 0;
	int TopY = 0;
	int BarHeight = 0;
	int VirtualWidth = 320;
	int VirtualHeight = 200;
	bool IsScaled = false;
	bool FullBorder = false;
	fixed_t CrosshairFactor = FRACUNIT;
	fixed_t BarDisplacement = 0;
	FImageCollection ImageList;
	player_t *CPlayer = nullptr;
	TObjPtr<DHUDMessage> MessageLayers[NUM_HUDMSGLAYERS];
	bool LogVisible = false;
	// The screen size the layout was made for; the frame drawer lays the bar out again when the
	// screen has another.
	int LayoutWidth = 0;
	int LayoutHeight = 0;

protected:
	DBaseStatusBar()
	{
		for (auto &layer : MessageLayers) layer = nullptr;
	}
	void DrawLog();
	void DrawPowerups();
	void DrawConsistancy() const;
	void DrawWaiting() const;
	void DrawStatLine(int x, int &y, const char *label, int a, int b, int color, int lineheight) const;
};

extern DBaseStatusBar *StatusBar;

// The bar a new game starts with: the plain bar on the title level, else the scripted bar of the
// custom or the default script, else the plain bar. Replaces the active bar and attaches the new
// one to the console player.
void ST_CreateStatusBar(bool bTitleLevel);

// Appends the map's label (by am_showmaplabel), the colour text and the level's title.
void ST_FormatMapName(FString &mapname, const char *mapnamecolor = "");

#endif
