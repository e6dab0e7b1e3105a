// The savegame browser: the load and save menus. Both show the one process-wide list of the
// savegame folder's saves with the selected save's picture, time and comment. The browser reads
// only a save's text chunks and picture, never its game state, and reads each of them into a
// bounded buffer: a save file is outside data, and a damaged one is listed as unloadable instead
// of being trusted.

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "d_event.h"
#include "g_game.h"
#include "g_save.h"
#include "gstrings.h"
#include "i_system.h"
#include "imagetextures.h"
#include "m_png.h"
#include "menu.h"
#include "templates.h"
#include "v_text.h"
#include "v_video.h"
#include "w_wad.h"
#include "basictypes.h"
#include "dobject.h"
#include "palentry.h"
#include "qstring.h"
#include "stringtable.h"
#include "tarray.h"
#include "textures.h"
#include "v_font.h"
#include "m_clampint.h"

IMPLEMENT_CLASS(DLoadSaveMenu)
IMPLEMENT_CLASS(DSaveMenu)
IMPLEMENT_CLASS(DLoadMenu)

TArray<FSaveGameNode *> DLoadSaveMenu::SaveGames;
int DLoadSaveMenu::LastSaved = -1;
int DLoadSaveMenu::LastAccessed = -1;
FSaveGameNode *quickSaveSlot;
bool quickSavePending;

// The largest save picture shown. The game writes small pictures; a header that claims more is
// not a picture of ours and is not decoded.
enum { MAX_SAVEPIC_SIZE = 1024 };
// Bounds of the texts read for the list and the preview. The game writes at most 256 characters
// of comment; anything longer is cut, not refused.
enum { MAX_COMMENT_TEXT = 1024, MAX_TIME_TEXT = 64, MAX_WADNAME_TEXT = 1024 };

void FSaveGameNode::SetTitle(const char *text)
{
	if (text == nullptr)
	{
		text = "";
	}
	strncpy(title, text, sizeof(title) - 1);
	title[sizeof(title) - 1] = 0;
}

static const char *LanguageString(const char *key)
{
	const char *text = GStrings[key];
	return text != nullptr ? text : key;
}

// The name of a file without its folder.
static const char *BaseName(const char *path)
{
	const char *slash = strrchr(path, '/');
	return slash != nullptr ? slash + 1 : path;
}

static const BYTE PNGSignature[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };

// The entry for one file of the savegame folder, or null when it is not one to list.
static FSaveGameNode *ReadSaveNode(const FString &filepath)
{
	FILE *file = fopen(filepath.GetChars(), "rb");
	if (file == nullptr)
	{
		return nullptr;
	}
	FSaveGameNode *node = nullptr;
	bool oldVersion = true;
	bool missingWads = false;
	char title[24] = {};

	PNGHandle *png = M_VerifyPNG(file);
	if (png != nullptr)
	{
		char ver[20] = {};
		char engine[32] = {};
		if (M_GetPNGText(png, "Mirsk Save Version", ver, sizeof(ver)))
		{
			bool hasEngine = M_GetPNGText(png, "Engine", engine, sizeof(engine));
			if (!M_GetPNGText(png, "Title", title, sizeof(title)))
			{
				strncpy(title, BaseName(filepath.GetChars()), sizeof(title) - 1);
			}
			int version = strncmp(ver, "MIRSKSAVE", 9) == 0 ? ClampedDigits(ver + 9) : 0;
			if (version >= MINSAVEVER && hasEngine)
			{
				char iwad[MAX_WADNAME_TEXT];
				const char *loaded = Wads.GetWadName(1);
				if (M_GetPNGText(png, "Game WAD", iwad, sizeof(iwad)) && loaded != nullptr && strcasecmp(iwad, loaded) == 0)
				{
					// A save of a later version is listed as one that loads: the loader reads it on.
					oldVersion = false;
					missingWads = !G_CheckSaveGameWads(png, false);
					node = new FSaveGameNode;
				}
			}
			else
			{
				node = new FSaveGameNode;
			}
		}
		M_FreePNG(png);
	}
	else
	{
		BYTE head[16];
		fseek(file, 0, SEEK_SET);
		size_t got = fread(head, 1, 16, file);
		if (got >= 8 && memcmp(head, PNGSignature, 8) == 0)
		{
			// A savegame whose container is damaged (cut short, a chunk past the end): it cannot
			// be loaded, but it is shown so that the user sees it and can delete it.
			strncpy(title, BaseName(filepath.GetChars()), sizeof(title) - 1);
			node = new FSaveGameNode;
		}
		else if (got == 16 && memcmp(head, "MIRSKSAVE", 9) == 0)
		{
			// The oldest format: signature first, then the title.
			char raw[24];
			if (fread(raw, 1, 24, file) == 24)
			{
				memcpy(title, raw, 23);
				node = new FSaveGameNode;
			}
		}
		else if (got == 16)
		{
			// The next oldest: the title first, then the signature.
			char raw[24];
			BYTE sig[16];
			memcpy(raw, head, 16);
			if (fread(raw + 16, 1, 8, file) == 8 && fread(sig, 1, 16, file) == 16 && memcmp(sig, "MIRSKSAVE", 9) == 0)
			{
				memcpy(title, raw, 23);
				node = new FSaveGameNode;
			}
		}
	}
	fclose(file);
	if (node != nullptr)
	{
		title[23] = 0;
		node->SetTitle(title);
		node->fileName = filepath;
		node->oldVersion = oldVersion;
		node->missingWads = missingWads;
	}
	return node;
}

void DLoadSaveMenu::ReadSaveStrings()
{
	if (SaveGames.Size() > 0)
	{
		return;
	}
	LastSaved = LastAccessed = -1;
	quickSaveSlot = nullptr;

	FString filter = G_BuildSaveName("*.wbk", -1);
	findstate_t find;
	void *handle = I_FindFirst(filter.GetChars(), &find);
	if (handle == (void *)-1)
	{
		return;
	}
	do
	{
		if (I_FindAttr(&find) & FA_DIREC)
		{
			continue;
		}
		FString filepath = G_BuildSaveName(I_FindName(&find), -1);
		FSaveGameNode *node = ReadSaveNode(filepath);
		if (node != nullptr)
		{
			InsertSaveNode(node);
		}
	} while (I_FindNext(handle, &find) == 0);
	I_FindClose(handle);
}

int DLoadSaveMenu::InsertSaveNode(FSaveGameNode *node)
{
	if (SaveGames.Size() == 0 || node->oldVersion)
	{
		return int(SaveGames.Push(node));
	}
	unsigned i;
	for (i = 0; i < SaveGames.Size(); ++i)
	{
		if (SaveGames[i]->oldVersion || strcasecmp(node->title, SaveGames[i]->title) <= 0)
		{
			break;
		}
	}
	SaveGames.Insert(i, node);
	return int(i);
}

int DLoadSaveMenu::RemoveSaveSlot(int index)
{
	if (unsigned(index) >= SaveGames.Size())
	{
		return index;
	}
	FSaveGameNode *node = SaveGames[index];
	if (quickSaveSlot == node)
	{
		quickSaveSlot = nullptr;
	}
	if (index == selected)
	{
		selected = -1;
	}
	if (!node->noDelete)
	{
		delete node;
	}
	SaveGames.Delete(index);
	if (index >= int(SaveGames.Size()))
	{
		index--;
	}
	return index;
}

void DLoadSaveMenu::NotifyNewSave(const char *file, const char *title, bool okForQuicksave)
{
	if (file == nullptr)
	{
		return;
	}
	ReadSaveStrings();
	for (unsigned i = 0; i < SaveGames.Size(); ++i)
	{
		FSaveGameNode *node = SaveGames[i];
		if (node->fileName.CompareNoCase(file) == 0)
		{
			node->SetTitle(title);
			node->oldVersion = false;
			node->missingWads = false;
			if (okForQuicksave)
			{
				if (quickSaveSlot == nullptr)
				{
					quickSaveSlot = node;
				}
				LastAccessed = LastSaved = int(i);
			}
			return;
		}
	}
	FSaveGameNode *node = new FSaveGameNode;
	node->SetTitle(title);
	node->fileName = file;
	int index = InsertSaveNode(node);
	if (okForQuicksave)
	{
		if (quickSaveSlot == nullptr)
		{
			quickSaveSlot = node;
		}
		LastAccessed = LastSaved = index;
	}
	else
	{
		LastAccessed = ++LastSaved;
	}
}

void M_NotifyNewSave(const char *file, const char *title, bool okForQuicksave)
{
	DLoadSaveMenu::NotifyNewSave(file, title, okForQuicksave);
}

void ClearSaveGames()
{
	for (unsigned i = 0; i < DLoadSaveMenu::SaveGames.Size(); ++i)
	{
		if (!DLoadSaveMenu::SaveGames[i]->noDelete)
		{
			delete DLoadSaveMenu::SaveGames[i];
		}
	}
	DLoadSaveMenu::SaveGames.Clear();
	// The slot pointed into the list.
	quickSaveSlot = nullptr;
}

// The list outlives every menu; its entries go with the process, after the list's own storage
// was defined above and before it is destroyed.
static struct FSaveGameListCleanup
{
	~FSaveGameListCleanup() { ClearSaveGames(); }
} SaveGameListCleanup;

// ---------------------------------------------------------------------------------------------
// The browser.

DLoadSaveMenu::DLoadSaveMenu(DMenu *parent, FListMenuDescriptor *desc)
	: DListMenu(parent, desc)
{
	ReadSaveStrings();
	selected = -1;
	topItem = 0;
	savePicture = nullptr;
	commentLines = nullptr;
	entering = false;
	entryText[0] = 0;

	int W = screen != nullptr ? screen->GetWidth() : 320;
	int H = screen != nullptr ? screen->GetHeight() : 200;
	int fontheight = SmallFont != nullptr ? SmallFont->GetHeight() : 8;
	picLeft = 10;
	picTop = 54 * CleanYfac;
	picWidth = W * 216 / 640;
	picHeight = H * 135 / 400;
	rowHeight = (fontheight + 1) * CleanYfac;
	listLeft = picLeft + picWidth + 14;
	listTop = picTop;
	listWidth = W - listLeft - 10;
	listRows = rowHeight > 0 ? (H - listTop - 10 - 1) / rowHeight : 0;
	if (listRows < 1)
	{
		listRows = 1;
	}
	listHeight = rowHeight * listRows + 1;
	listRight = listLeft + listWidth;
	listBottom = listTop + listHeight;
	commentLeft = picLeft;
	commentTop = picTop + picHeight + 16;
	commentWidth = picWidth;
	commentHeight = (H <= 200 ? 51 : 61) * CleanYfac;
	commentRight = commentLeft + commentWidth;
	commentBottom = commentTop + commentHeight;
}

DLoadSaveMenu::~DLoadSaveMenu()
{
	ReleaseSaveData();
}

void DLoadSaveMenu::ReleaseSaveData()
{
	if (savePicture != nullptr)
	{
		delete savePicture;
		savePicture = nullptr;
	}
	if (commentLines != nullptr)
	{
		V_FreeBrokenLines(commentLines);
		commentLines = nullptr;
	}
}

void DLoadSaveMenu::Release()
{
	ReleaseSaveData();
	quickSavePending = false;
}

void DLoadSaveMenu::Destroy()
{
	Release();
	Super::Destroy();
}

void DLoadSaveMenu::UnloadSaveData()
{
	ReleaseSaveData();
}

void DLoadSaveMenu::SetComment(const char *text)
{
	if (commentLines != nullptr)
	{
		V_FreeBrokenLines(commentLines);
		commentLines = nullptr;
	}
	if (SmallFont != nullptr && CleanXfac > 0)
	{
		int width = (screen != nullptr ? screen->GetWidth() : 320) * 216 / 640 / CleanXfac;
		commentLines = V_BreakLines(SmallFont, width, text);
	}
}

void DLoadSaveMenu::ExtractSaveData(int index)
{
	UnloadSaveData();
	if (unsigned(index) >= SaveGames.Size())
	{
		return;
	}
	FSaveGameNode *node = SaveGames[index];
	if (node->fileName.IsEmpty() || node->oldVersion)
	{
		return;
	}
	FILE *file = fopen(node->fileName.GetChars(), "rb");
	if (file == nullptr)
	{
		return;
	}
	PNGHandle *png = M_VerifyPNG(file);
	if (png != nullptr)
	{
		char when[MAX_TIME_TEXT];
		char *comment = new char[MAX_COMMENT_TEXT];
		FString text;
		if (M_GetPNGText(png, "Creation Time", when, sizeof(when)))
		{
			text << when << "\n\n";
		}
		if (M_GetPNGText(png, "Comment", comment, MAX_COMMENT_TEXT))
		{
			text << comment;
		}
		delete[] comment;
		SetComment(text.GetChars());

		FTexture *pic = PNGTexture_CreateFromFile(png, node->fileName);
		if (pic != nullptr)
		{
			int w = pic->GetWidth(), h = pic->GetHeight();
			// A 1 x 1 picture stands for a save written without one.
			if ((w == 1 && h == 1) || w > MAX_SAVEPIC_SIZE || h > MAX_SAVEPIC_SIZE)
			{
				delete pic;
				pic = nullptr;
			}
		}
		savePicture = pic;
		M_FreePNG(png);
	}
	fclose(file);
}

// Text in the small font at its clean size, placed in screen pixels.
static void DrawSmallText(int color, int x, int y, const char *text)
{
	screen->DrawText(SmallFont, color, x, y, text, DrawTag_CleanSize, true, DrawTag_End);
}

// A language string centred in a box, as the browser shows its notices.
static void DrawBoxNotice(const char *key, int left, int top, int width, int height, int rowHeight)
{
	const char *text = LanguageString(key);
	int x = left + (width - SmallFont->StringWidth(text) * CleanXfac) / 2;
	int y = top + (height - rowHeight) / 2;
	DrawSmallText(CR_GOLD, x, y, text);
}

void DLoadSaveMenu::Drawer()
{
	Super::Drawer();
	if (screen == nullptr || SmallFont == nullptr)
	{
		return;
	}
	if (gameaction == ga_loadgame || gameaction == ga_loadgamehidecon || gameaction == ga_savegame)
	{
		return;
	}

	V_DrawFrame(picLeft, picTop, picWidth, picHeight);
	if (savePicture != nullptr)
	{
		screen->DrawTexture(savePicture, picLeft, picTop, DrawTag_DestWidth, picWidth, DrawTag_DestHeight, picHeight,
			DrawTag_Masked, false, DrawTag_End);
	}
	else
	{
		screen->Clear(picLeft, picTop, picLeft + picWidth, picTop + picHeight, 0, 0);
		if (SaveGames.Size() > 0)
		{
			bool old = unsigned(selected) < SaveGames.Size() && SaveGames[selected]->oldVersion;
			DrawBoxNotice(old ? "MNU_DIFFVERSION" : "MNU_NOPICTURE", picLeft, picTop, picWidth, picHeight, rowHeight);
		}
	}

	V_DrawFrame(commentLeft, commentTop, commentWidth, commentHeight);
	screen->Clear(commentLeft, commentTop, commentRight, commentBottom, 0, 0);
	if (commentLines != nullptr)
	{
		for (int i = 0; i < 6 && commentLines[i].Width >= 0; ++i)
		{
			DrawSmallText(CR_GOLD, commentLeft, commentTop + SmallFont->GetHeight() * i * CleanYfac,
				commentLines[i].Text.GetChars());
		}
	}

	V_DrawFrame(listLeft, listTop, listWidth, listHeight);
	screen->Clear(listLeft, listTop, listRight, listBottom, 0, 0);
	if (SaveGames.Size() == 0)
	{
		DrawBoxNotice("MNU_NOFILES", listLeft, listTop, listWidth, listHeight, rowHeight);
		return;
	}
	for (int i = topItem, row = 0; i < int(SaveGames.Size()) && row < listRows; ++i, ++row)
	{
		FSaveGameNode *node = SaveGames[i];
		int color = node->oldVersion ? CR_BLUE : node->missingWads ? CR_ORANGE : i == selected ? CR_WHITE : CR_TAN;
		int x = listLeft + 1;
		int y = listTop + rowHeight * row + CleanYfac;
		if (i == selected)
		{
			screen->Clear(listLeft, listTop + rowHeight * row, listRight, listTop + rowHeight * (row + 1), -1,
				entering ? PalEntry(255, 255, 0, 0).d : PalEntry(255, 0, 0, 255).d);
		}
		if (i == selected && entering)
		{
			DrawSmallText(CR_WHITE, x, y, entryText);
			char cursor[2] = { SmallFont->GetCursor(), 0 };
			DrawSmallText(CR_WHITE, x + SmallFont->StringWidth(entryText) * CleanXfac, y, cursor);
		}
		else
		{
			DrawSmallText(color, x, y, node->title);
		}
	}
}

bool DLoadSaveMenu::MenuEvent(int mkey, bool fromcontroller)
{
	int count = int(SaveGames.Size());
	switch (mkey)
	{
	case MenuKeyUp:
	case MenuKeyDown:
		// With nothing selected the keys pick the first row shown, even when it is the only
		// one: the new-save row of an empty folder must be reachable without the mouse.
		if (selected == -1 && count > 0)
		{
			selected = topItem;
			ExtractSaveData(selected);
		}
		else if (count > 1)
		{
			if (mkey == MenuKeyUp)
			{
				selected = selected > 0 ? selected - 1 : count - 1;
			}
			else
			{
				selected = selected + 1 < count ? selected + 1 : 0;
			}
			if (selected < topItem)
			{
				topItem = selected;
			}
			else if (selected >= topItem + listRows)
			{
				topItem = MAX(0, selected - listRows + 1);
			}
			ExtractSaveData(selected);
		}
		return true;

	case MenuKeyPageUp:
		if (count > 1)
		{
			if (topItem == 0)
			{
				topItem = MAX(0, count - listRows);
				if (selected != -1)
				{
					selected = topItem;
				}
			}
			else
			{
				topItem = MAX(0, topItem - listRows);
				if (selected >= topItem + listRows)
				{
					selected = topItem;
				}
			}
			ExtractSaveData(selected);
		}
		return true;

	case MenuKeyPageDown:
		if (count > 1)
		{
			if (topItem >= count - listRows)
			{
				topItem = 0;
				if (selected != -1)
				{
					selected = 0;
				}
			}
			else
			{
				topItem = MIN(topItem + listRows, count - listRows);
				if (selected != -1 && selected < topItem)
				{
					selected = topItem;
				}
			}
			ExtractSaveData(selected);
		}
		return true;

	case MenuKeyEnter:
		// Enter with nothing selected acts on the first row shown.
		if (selected == -1 && count > 0)
		{
			selected = topItem;
			ExtractSaveData(selected);
		}
		return false;

	case MenuKeyClear:
		// Backspace arrives as this key while the keyboard drives the menu.
		if (unsigned(selected) < SaveGames.Size())
		{
			AskDelete();
			return true;
		}
		return Super::MenuEvent(mkey, fromcontroller);

	case MenuKeyYes:
		if (unsigned(selected) < SaveGames.Size() && !SaveGames[selected]->noDelete)
		{
			int listpos = selected;
			if (SaveGames[0]->noDelete)
			{
				listpos--;
			}
			// A file that stays on disk stays listed: it would be back at the next start.
			const char *file = SaveGames[selected]->fileName.GetChars();
			if (remove(file) != 0 && errno != ENOENT)
			{
				Printf("Could not delete %s: %s\n", file, strerror(errno));
				return true;
			}
			UnloadSaveData();
			selected = RemoveSaveSlot(selected);
			ExtractSaveData(selected);
			if (LastSaved == listpos)
			{
				LastSaved = -1;
			}
			else if (LastSaved > listpos)
			{
				LastSaved--;
			}
			if (LastAccessed == listpos)
			{
				LastAccessed = -1;
			}
			else if (LastAccessed > listpos)
			{
				LastAccessed--;
			}
		}
		return true;

	default:
		return Super::MenuEvent(mkey, fromcontroller);
	}
}

// Asks whether to delete the selected save; the answer comes back as MenuKeyYes. The save menu's
// new-save entry is no file and cannot be deleted.
void DLoadSaveMenu::AskDelete()
{
	if (unsigned(selected) >= SaveGames.Size() || SaveGames[selected]->noDelete)
	{
		return;
	}
	FString text;
	text << LanguageString("MNU_DELETESG") << TEXTCOLOR_ESCAPE << "J" << SaveGames[selected]->title << TEXTCOLOR_ESCAPE
		<< "-?\n\n" << LanguageString("PRESSYN");
	M_StartMessage(text.GetChars(), 0);
}

bool DLoadSaveMenu::Responder(event_t *ev)
{
	if (ev->type == EV_GUI_Event)
	{
		if (ev->subtype == EV_GUI_KeyDown && unsigned(selected) < SaveGames.Size())
		{
			FSaveGameNode *node = SaveGames[selected];
			switch (ev->data1)
			{
			case GK_F1:
				if (node->fileName.IsNotEmpty())
				{
					char text[512];
					snprintf(text, sizeof(text), "File on disk:\n%s", node->fileName.GetChars());
					SetComment(text);
				}
				return true;

			case GK_BACKSPACE:
			case GK_DEL:
				AskDelete();
				return true;
			}
		}
		else if (ev->subtype == EV_GUI_WheelUp)
		{
			if (topItem > 0)
			{
				topItem--;
			}
			return true;
		}
		else if (ev->subtype == EV_GUI_WheelDown)
		{
			if (topItem < int(SaveGames.Size()) - listRows)
			{
				topItem++;
			}
			return true;
		}
	}
	return Super::Responder(ev);
}

bool DLoadSaveMenu::MouseEvent(int type, int x, int y)
{
	if (x >= listLeft && x < listLeft + listWidth && y >= listTop && y < listTop + listHeight && rowHeight > 0)
	{
		// The box's last pixel row is below the last row shown.
		int row = (y - listTop) / rowHeight;
		int index = topItem + row;
		if (row < listRows && index < int(SaveGames.Size()))
		{
			if (index != selected)
			{
				selected = index;
				ExtractSaveData(selected);
			}
			if (type == MouseRelease && MenuEvent(MenuKeyEnter, true))
			{
				return true;
			}
		}
	}
	// A pointer away from the rows leaves the selection alone: where it happens to rest must
	// not take away the row the keyboard is working on.
	return Super::MouseEvent(type, x, y);
}

// ---------------------------------------------------------------------------------------------
// The save menu.

DSaveMenu::DSaveMenu(DMenu *parent, FListMenuDescriptor *desc)
	: DLoadSaveMenu(parent, desc)
{
	const char *text = GStrings["NEWSAVE"];
	newSaveNode.SetTitle(text != nullptr ? text : "");
	newSaveNode.noDelete = true;
	SaveGames.Insert(0, &newSaveNode);
	topItem = 0;
	selected = LastSaved == -1 ? 0 : LastSaved + 1;
	if (unsigned(selected) >= SaveGames.Size())
	{
		selected = 0;
	}
	ExtractSaveData(selected);
}

// Takes the new-save entry out of the list, wherever a removal left it.
void DSaveMenu::Release()
{
	for (unsigned i = 0; i < SaveGames.Size(); ++i)
	{
		if (SaveGames[i] == &newSaveNode)
		{
			SaveGames.Delete(i);
			if (selected == int(i))
			{
				selected = -1;
			}
			else if (selected > int(i))
			{
				selected--;
			}
			break;
		}
	}
	Super::Release();
}

DSaveMenu::~DSaveMenu()
{
	// The list must never keep a pointer into a freed menu.
	for (unsigned i = 0; i < SaveGames.Size(); ++i)
	{
		if (SaveGames[i] == &newSaveNode)
		{
			SaveGames.Delete(i);
			break;
		}
	}
}

void DSaveMenu::Destroy()
{
	Super::Destroy();
}

// The first savegame file name of the folder that is not taken.
static FString FreeSaveName()
{
	for (int i = 0;; ++i)
	{
		FString name = G_BuildSaveName("save", i);
		FILE *test = fopen(name.GetChars(), "rb");
		if (test == nullptr)
		{
			return name;
		}
		fclose(test);
	}
}

bool DSaveMenu::MenuEvent(int mkey, bool fromcontroller)
{
	if (Super::MenuEvent(mkey, fromcontroller))
	{
		return true;
	}
	if (unsigned(selected) >= SaveGames.Size())
	{
		return false;
	}
	if (mkey == MenuKeyEnter)
	{
		if (SaveGames[selected] != &newSaveNode)
		{
			strncpy(entryText, SaveGames[selected]->title, sizeof(entryText) - 1);
			entryText[sizeof(entryText) - 1] = 0;
		}
		else
		{
			entryText[0] = 0;
		}
		DMenu *input = new DTextEnterMenu(this, entryText, sizeof(entryText) - 1, 1, fromcontroller, false);
		M_ActivateMenu(input);
		entering = true;
		return true;
	}
	if (mkey == MenuKeyInput)
	{
		entering = false;
		FString file = SaveGames[selected] == &newSaveNode ? FreeSaveName() : SaveGames[selected]->fileName;
		G_SaveGame(file.GetChars(), entryText);
		M_ClearMenus();
		V_SetBorderNeedRefresh();
		return true;
	}
	if (mkey == MenuKeyAbort)
	{
		entering = false;
		return true;
	}
	return false;
}

bool DSaveMenu::Responder(event_t *ev)
{
	if (ev->type == EV_GUI_Event && ev->subtype == EV_GUI_KeyDown && unsigned(selected) < SaveGames.Size())
	{
		if (ev->data1 == GK_BACKSPACE || ev->data1 == GK_DEL)
		{
			if (SaveGames[selected] == &newSaveNode)
			{
				return true;
			}
		}
		else if (ev->data1 == 'N')
		{
			selected = topItem = 0;
			UnloadSaveData();
			return true;
		}
	}
	return Super::Responder(ev);
}

// ---------------------------------------------------------------------------------------------
// The load menu.

DLoadMenu::DLoadMenu(DMenu *parent, FListMenuDescriptor *desc)
	: DLoadSaveMenu(parent, desc)
{
	topItem = 0;
	selected = LastAccessed != -1 ? LastAccessed : 0;
	if (unsigned(selected) >= SaveGames.Size())
	{
		selected = SaveGames.Size() > 0 ? 0 : -1;
	}
	ExtractSaveData(selected);
}

bool DLoadMenu::MenuEvent(int mkey, bool fromcontroller)
{
	if (Super::MenuEvent(mkey, fromcontroller))
	{
		return true;
	}
	if (mkey != MenuKeyEnter || unsigned(selected) >= SaveGames.Size())
	{
		return false;
	}
	G_LoadGame(SaveGames[selected]->fileName.GetChars(), true);
	if (quickSavePending)
	{
		quickSaveSlot = SaveGames[selected];
		quickSavePending = false;
	}
	int chosen = selected;
	M_ClearMenus();
	V_SetBorderNeedRefresh();
	LastAccessed = chosen;
	return true;
}
