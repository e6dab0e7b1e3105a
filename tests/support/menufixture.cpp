/*
 * Generates small pattern fonts as lumps, parses menus against them, sends the menus key events
 * and reports the outcome as a menu name or a text picture of the canvas. The lumps must be loaded
 * before ParseLoadedMenus, which fills the engine's font globals by lump name. MenuTest supplies
 * the class table, palette and screen first, and unloads the menus before it deletes the screen.
 */
#include "menufixture.h"

#include "c_bind.h"
#include "dobjtype.h"
#include "c_console.h"
#include "d_event.h"
#include "d_main.h"
#include "gamestat.h"
#include "fontlumps.h"
#include "g_game.h"
#include "gstrings.h"
#include "menu.h"
#include "v_font.h"
#include "v_video.h"
#include "templates.h"
#include "w_wad.h"

namespace testsupport
{

// A glyph whose pixels follow the character code, so different characters look different.
static GlyphRows PatternGlyph(int code, int width, int height)
{
	GlyphRows rows;
	for (int y = 0; y < height; ++y)
	{
		std::string row;
		for (int x = 0; x < width; ++x)
		{
			// For 'A' (65) the top row starts 2015, 2022, 2029, which leave 0, 2 and 4 modulo 5,
			// giving "110".
			row += ((code * 31 + x * 7 + y * 13) % 5) < 3 ? '1' : '0';
		}
		rows.push_back(row);
	}
	return rows;
}

static std::string PatternFont(int first, int last, int width, int height)
{
	std::vector<GlyphRows> glyphs;
	for (int c = first; c <= last; ++c)
	{
		glyphs.push_back(c == ' ' ? GlyphRows(height, std::string(width, '0')) : PatternGlyph(c, width, height));
	}
	return BuildFon2(height, first, glyphs, { 0, 0, 0, 255, 255, 255 });
}

std::vector<ArchiveEntry> MenuFontLumps()
{
	return {
		{ "SMALLFNT", PatternFont(32, 126, 3, 5) },
		{ "BIGFONT", PatternFont(32, 126, 5, 8) },
		{ "CONFNT", PatternFont(1, 127, 8, 8) },
	};
}

void ParseLoadedMenus()
{
	GStrings.LoadStrings(false);
	SmallFont = V_GetFont("SMALLFNT");
	BigFont = V_GetFont("BIGFONT");
	ConFont = V_GetFont("CONFNT");
	M_ParseMenuDefs();
	M_CreateMenus();
}

// Load calls this before it loads anything, so it also runs with no menus present. The strings are
// reloaded last, when the lump directory has already been emptied.
void UnloadMenus()
{
	M_ClearMenus();
	DeinitMenus();
	V_ClearFonts();
	Wads.DeleteAll();
	GStrings.LoadStrings(false);
}

// Ignores case and returns the lowest matching code; codes without a name are skipped.
int KeyCode(const char *name)
{
	for (int i = 0; i < NUM_KEYS; ++i)
	{
		const char *kn = KeyName(i);
		if (kn != nullptr && strcasecmp(kn, name) == 0)
		{
			return i;
		}
	}
	return -1;
}

// Processes the queue at once, so the event has been dispatched when this returns.
void PostKey(int type, int subtype, int data1)
{
	event_t ev = {};
	ev.type = uint8_t(type);
	ev.subtype = uint8_t(subtype);
	ev.data1 = int16_t(data1);
	D_PostEvent(&ev);
	D_ProcessEvents();
}

void PressGUIKey(int gk)
{
	PostKey(EV_GUI_Event, EV_GUI_KeyDown, gk);
	PostKey(EV_GUI_Event, EV_GUI_KeyUp, gk);
}

void MenuTest::SetUp()
{
	PClass::StaticInit();
	SetColorTestPalette();
	screen = new ScopedScreen(320, 200);
	V_SetCleanScales(320, 200);
	DMenu::MenuTime = 0;
}

void MenuTest::TearDown()
{
	UnloadMenus();
	delete screen;
	screen = nullptr;
	menuactive = MENU_Off;
	MenuEnabled = true;
}

std::string CurrentMenuName()
{
	DMenu *menu = DMenu::CurrentMenu;
	if (menu == nullptr)
	{
		return "";
	}
	// A menu without a descriptor falls through to its class name at the end.
	if (DListMenu *lm = dynamic_cast<DListMenu *>(menu))
	{
		if (lm->GetDescriptor() != nullptr)
		{
			return lm->GetDescriptor()->name.GetChars();
		}
	}
	if (DOptionMenu *om = dynamic_cast<DOptionMenu *>(menu))
	{
		if (om->GetDescriptor() != nullptr)
		{
			return om->GetDescriptor()->name.GetChars();
		}
	}
	return menu->GetClass()->TypeName.GetChars();
}

std::string DrawnArea(DCanvas *canvas)
{
	// The box starts inside out, so the first pixel that is not 0 sets all four edges, and right
	// stays -1 only on a blank canvas. A single pixel at (10, 20) gives "10 20 1 1".
	int left = canvas->GetWidth(), top = canvas->GetHeight(), right = -1, bottom = -1;
	const BYTE *buffer = canvas->GetBuffer();
	for (int y = 0; y < canvas->GetHeight(); ++y)
	{
		for (int x = 0; x < canvas->GetWidth(); ++x)
		{
			if (buffer[y * canvas->GetPitch() + x] != 0)
			{
				left = MIN(left, x);
				right = MAX(right, x);
				top = MIN(top, y);
				bottom = MAX(bottom, y);
			}
		}
	}
	if (right < 0)
	{
		return "empty\n";
	}
	char head[64];
	snprintf(head, sizeof(head), "%d %d %d %d\n", left, top, right - left + 1, bottom - top + 1);
	return head + CanvasText(canvas, left, top, right - left + 1, bottom - top + 1);
}

}
