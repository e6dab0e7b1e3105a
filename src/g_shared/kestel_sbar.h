// The fourth game's fixed status bar: a 32-row bar with a two-line health vial, armour,
// ammunition, the sigil and a six-slot inventory row; a full-screen HUD; and three pop-up screens
// (mission log, keys, status) that slide up over the view on showpop.
#ifndef __KESTEL_SBAR_H__
#define __KESTEL_SBAR_H__

#include "sbar.h"
#include "textures.h"

// The health vial: 200 x 2 pixels, two columns per point, the light colour of a pair in the top
// row and the dark one in the bottom row. The empty part is transparent.
class FHealthBar : public FTexture
{
public:
	FHealthBar();
	~FHealthBar();

	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override;
	bool CheckModified() override { return Dirty; }
	void Unload() override {}

	// Below 0 is 0, above 200 is 200, except 999 (god mode).
	void SetVial(int value);
	int GetVial() const { return VialValue; }

private:
	void MakeTexture();

	BYTE BarPixels[400];		// column-major, top row then bottom row
	BYTE BarColours[8];
	int VialValue = 0;
	bool Dirty = true;
};

class DKestelStatusBar : public DBaseStatusBar
{
	DECLARE_CLASS(DKestelStatusBar, DBaseStatusBar)
public:
	DKestelStatusBar();
	void Destroy() override;

	void Tick() override;
	void Draw(EHudState state) override;
	void FlashItem(const PClass *itemtype) override;
	void NewGame() override;
	void ShowPop(int popnum) override;
	bool MustDrawLog(EHudState state) override;

	// (Re)loads the bar's images and closes every pop-up.
	void DoCommonInit();

	// Right-aligned, least significant digit first: x - 7, then 7 pixels further left each.
	void DrINumber(int val, int x, int y, int imgBase) const;
	// The same on the screen, clean-scaled, digits width screen pixels apart.
	void DrINumber2(int val, int x, int y, int width, int imgBase) const;

	enum
	{
		imgCURS, imgCURSOR01, imgINVBACK, imgINVTOP, imgINVPOP, imgINVPOP2, imgINVPBAK, imgINVPBAK2,
		imgFONG0, imgFONG1, imgFONG2, imgFONG3, imgFONG4, imgFONG5, imgFONG6, imgFONG7, imgFONG8, imgFONG9,
		imgFONG_PERCENT,
		imgFONY0, imgFONY1, imgFONY2, imgFONY3, imgFONY4, imgFONY5, imgFONY6, imgFONY7, imgFONY8, imgFONY9,
		imgFONY_PERCENT,
		imgCOMM, imgMEDI, imgARM1, imgARM2,
		NUM_KESTELSB_IMAGES
	};

	FImageCollection BarImages;
	FHealthBar HealthGauge;
	int CursorIndex = 0;
	int ShownPop = 0;
	int NextPop = -1;
	int PopOffset = 0;
	int PopOffsetStep = 0;
	int KeyPageStart = 0;
	int KeyPageScroll = 0;
	fixed_t SelectFlash = 0;

private:
	void DrawMainBar();
	void DrawFullScreenStuff();
	void DrawPopScreen(int bottom);
	void DrawHudImage(FTexture *img, int x, int y, bool centerBottom, int rules, int alpha, uint32_t overlay) const;
};

// A new fourth-game bar.
DBaseStatusBar *CreateKestelStatusBar();

#endif
