// The player set-up menu and its items: the name box, value texts, colour sliders and the player
// preview with its moving backdrop. Every change goes at once to the console player's user
// information and to the matching console variable or command.
#ifndef __MENU_PLAYERMENU_H__
#define __MENU_PLAYERMENU_H__

#include "menu.h"
#include "r_translate.h"
#include "textures.h"

struct FPlayerClass;
struct FState;

// The moving backdrop of the preview: a paletted plasma with two turning patterns, rendered again
// whenever a new game tic has begun (at most once a tic, and only while something reads it).
class FBackdropTexture : public FTexture
{
public:
	FBackdropTexture();
	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override;
	void Unload() override;
	bool CheckModified() override;
	// One step of the animation; the tickless readers above call it when the tic has changed.
	void Render();
	int GetLastRenderTic() const { return lastRenderTic; }
	// The 32 x 32 patterns, 0 or 1.
	static const BYTE *Pattern(int which);

private:
	BYTE pixels[144 * 160];	// column c is 160 bytes from c * 160
	Span spans[2];
	int lastRenderTic;
	uint32_t phase1, phase2, phase3, phase4;
	uint32_t spin1, spin2;
	uint32_t zoom1, zoom2;
};

// The value keys of the preview.
enum
{
	PD_Rotation = 0x10001,
	PD_Skin = 0x10002,
	PD_Class = 0x10003,
	PD_Mode = 0x10004,
	PD_Translate = 0x10005,
};

class FListMenuItemPlayerDisplay : public FListMenuItem
{
	FListMenuDescriptor *owner;
	FBackdropTexture *backdrop;
	FRemapTable backdropRemap;
	FPlayerClass *playerClass;
	FState *playerState;
	int playerTics;
	bool noPortrait;
	BYTE rotation;
	BYTE mode;		// 0 class selection, 1 player set-up
	BYTE translate;
	int skin;
	int randomClass;
	int randomTimer;
	int classNum;

	void SetPlayerState(FPlayerClass *cls);
	void SetPlayerClass(int classnum, bool force);
	bool UpdatePlayerClass();
	void UpdateRandomClass();
	void UpdateTranslation();

public:
	FListMenuItemPlayerDisplay(FListMenuDescriptor *menu, int x, int y, PalEntry c1, PalEntry c2, bool np,
		FName action);
	~FListMenuItemPlayerDisplay();
	void Ticker() override;
	void Drawer(bool selected) override;
	bool SetValue(int i, int value) override;

	FPlayerClass *GetPlayerClass() const { return playerClass; }
	FState *GetPlayerState() const { return playerState; }
	int GetClassNum() const { return classNum; }
	int GetSkin() const { return skin; }
	int GetRotation() const { return rotation; }
	FBackdropTexture *GetBackdrop() const { return backdrop; }
	const FRemapTable &GetBackdropRemap() const { return backdropRemap; }
};

// The player's name in a frame; Enter edits it through a text entry of at most 15 characters.
class FPlayerNameBox : public FListMenuItemSelectable
{
	char *text;
	FFont *font;
	EColorRange color;
	int frameSize;
	char playerName[16];
	char editName[17];
	bool entering;

	void DrawBorder(int x, int y, int len);

public:
	FPlayerNameBox(int x, int y, int height, int frameofs, const char *text, FFont *font, EColorRange color,
		FName action);
	~FPlayerNameBox();
	bool SetString(int i, const char *s) override;
	bool GetString(int i, char *s, int len) override;
	void Drawer(bool selected) override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	bool IsEntering() const { return entering; }
};

// A label and one of a list of texts, stepped by Left and Right.
class FValueTextItem : public FListMenuItemSelectable
{
	TArray<FString> selections;
	char *text;
	int selection;
	FFont *font;
	EColorRange color;
	EColorRange valueColor;

public:
	FValueTextItem(int x, int y, int height, const char *text, FFont *font, EColorRange color,
		EColorRange valuecolor, FName action, FName values);
	~FValueTextItem();
	bool SetString(int i, const char *s) override;
	bool SetValue(int i, int value) override;
	bool GetValue(int i, int *pvalue) override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	void Drawer(bool selected) override;
	unsigned Count() const { return selections.Size(); }
	const FString &Text(unsigned i) const { return selections[i]; }
};

// A label and an integer bar in the console font.
class FSliderItem : public FListMenuItemSelectable
{
	char *text;
	FFont *font;
	EColorRange color;
	int minValue, maxValue, step, value;

	void DrawSlider(int x, int y);

public:
	FSliderItem(int x, int y, int height, const char *text, FFont *font, EColorRange color, FName action,
		int min, int max, int step);
	~FSliderItem();
	bool SetValue(int i, int value) override;
	bool GetValue(int i, int *pvalue) override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	bool MouseEvent(int type, int x, int y) override;
	void Drawer(bool selected) override;
};

class DPlayerMenu : public DListMenu
{
	DECLARE_CLASS(DPlayerMenu, DListMenu)

	int classIndex;
	FPlayerClass *playerClass;
	TArray<int> colorSets;
	TArray<int> skinIndexes;
	int rotation;

	void PickPlayerClass();
	void UpdateColorsets();
	void UpdateSkins();
	void UpdateTranslation();
	void SendNewColor(int red, int green, int blue);
	void ColorSetChanged(FListMenuItem *li);
	void ClassChanged(FListMenuItem *li);
	void SkinChanged(FListMenuItem *li);

public:
	void Init(DMenu *parent, FListMenuDescriptor *desc) override;
	bool Responder(event_t *ev) override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	bool MouseEvent(int type, int x, int y) override;
	void Drawer() override;
	int GetRotation() const { return rotation; }
	FPlayerClass *GetPlayerClass() const { return playerClass; }
};

// Rebuilds the menu player translation (the player slot after the eight players') for a class
// from the console player's colour, colour set and skin.
void M_BuildMenuPlayerTranslation(FPlayerClass *cls);

#endif
