// The per-game settings record, global gameinfo. Start-up fills the game's identity from the game
// data's definition; everything else comes from the gameinfo sections of the MAPINFO family, the
// engine's base lump first, then the add-ons', each later section overwriting or extending what an
// earlier one set. Nothing named here (pages, music, classes) is looked up when it is read.
#ifndef __GI_H__
#define __GI_H__

#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "qstring.h"
#include "tarray.h"
#include "gamedataoptions.h"

// Game flags from the game data's definition.
enum
{
	GI_MAPxx = 0x00000001,			// maps are numbered MAPxx
	GI_SHAREWARE = 0x00000002,		// the demo edition
	GI_MENUHACK_EXTENDED = 0x00000004,	// episodes marked "extended" are offered
	GI_TEASER2 = 0x00000008,		// the title sequence uses the alternative title music
	GI_NOTEXTCOLOR = 0x00000100,	// the IWAD's own text colour lumps are ignored
};

// A view border: how far the corners reach out, how wide the edges are, and eight graphics:
// top-left corner, top edge, top-right corner, left edge, right edge, bottom-left corner, bottom
// edge, bottom-right corner.
struct gameborder_t
{
	BYTE offset;
	BYTE size;
	FString tl, t, tr;
	FString l, r;
	FString bl, b, br;
};

// A font for the statistics screen. Color "None" keeps the font's own colours; Color "Null" says
// FontName is a single graphic, not a font.
struct FGIFont
{
	FName FontName;
	FName Color;
};

struct gameinfo_t
{
	uint32_t flags;
	uint32_t gametype;		// 0 until a game is chosen
	FString ConfigName;		// the per-game settings-file section name

	FString TitlePage;
	bool DrawReadThis;
	bool NoLoopFinaleMusic;
	bool IntermissionCounter;
	bool NightmareFast;
	bool SwapMenu;
	bool DontCrunchCorpses;
	TArray<FName> CreditPages;
	TArray<FName> FinalePages;
	TArray<FName> InfoPages;
	TArray<FName> WeaponSlots[10];
	TArray<FName> PlayerClasses;
	FString TitleMusic;
	int TitleOrder;
	float TitleTime;
	float AdvisoryTime;
	float PageTime;
	FString ChatSound;
	FString FinaleMusic;
	int FinaleOrder;
	FString FinaleFlat;
	FString BorderFlat;
	FString SkyFlatName;
	FString ArmorIcon1;
	FString ArmorIcon2;
	FString PauseSign;
	FString Entolm;
	fixed_t Armor2Percent;
	FString QuitSound;
	gameborder_t Border;
	fixed_t TelefogHeight;
	int DefKickback;
	FString Translator;
	DWORD DefaultBloodColor;
	DWORD DefaultBloodParticleColor;
	FString BackpackType;
	FString StatusBar;
	FString IntermissionMusic;
	int IntermissionOrder;
	FString CursorPic;
	DWORD DimColor;
	float DimAmount;
	int DefInventoryMaxAmount;
	int DefaultRespawnTime;		// seconds
	int DefaultDropStyle;
	DWORD PickupColor;
	TArray<FString> QuitMessages;
	FName MenuFontColor_Title;
	FName MenuFontColor_Label;
	FName MenuFontColor_Value;
	FName MenuFontColor_Action;
	FName MenuFontColor_Header;
	FName MenuFontColor_Highlight;
	FName MenuFontColor_Selection;
	FString MenuBackButton;
	fixed_t GibFactor;
	int TextScreenX;
	int TextScreenY;
	FName DefaultEndSequence;
	FString MapArrow, CheatMapArrow;
	FString EasyKey, CheatKey;
	FGIFont StatscreenMapNameFont;
	FGIFont StatscreenFinishedFont;
	FGIFont StatscreenEnteringFont;
	bool NoRandomPlayerClass;

	// The global record starts zeroed as every static object does. A restart destroys and
	// constructs it again in place, which empties the strings and lists; the numbers and flags are
	// deliberately left alone and keep their values until start-up and MAPINFO set them.
	gameinfo_t() {}

	// Finale page index, counted from 1; out of range gives the first; "-NOFLAT-" when none.
	const char *GetFinalePage(unsigned int num) const;
};

extern gameinfo_t gameinfo;

// The built-in view borders: TolmBorder, UmbraneBorder, KestelBorder.
struct staticgameborder_t
{
	BYTE offset;
	BYTE size;
	char tl[8], t[8], tr[8];
	char l[8], r[8];
	char bl[8], b[8], br[8];
};

extern const staticgameborder_t TolmBorder;
extern const staticgameborder_t UmbraneBorder;
extern const staticgameborder_t KestelBorder;
// Makes a game information frame of a built-in one.
void CopyBorder(gameborder_t &dest, const staticgameborder_t &src);

#endif
