// The game-data picker window, drawn into an 8-bit canvas with the engine's console font and shown
// through an SDL window of its own. It runs before the game data is loaded, so it brings up the
// engine's archive, a palette of its own and the font, and puts them away when the choice is made.

#include <string.h>

#include <SDL.h>

#include "cmdlib.h"
#include "colormatcher.h"
#include "d_event.h"
#include "engineerrors.h"
#include "i_input.h"
#include "i_pickerwindow.h"
#include "v_font.h"
#include "v_palette.h"
#include "v_text.h"
#include "v_video.h"
#include "version.h"
#include "w_wad.h"

// Palette indices of the window's colours in the picker's palette (below).
enum
{
	PK_BACK = 0x06,		// window background, dark grey
	PK_LIST = 0x10,		// list and field background, black
	PK_SELECT = 0x13,	// the selected row, dark blue
	PK_FRAME = 0xE8,	// frames, mid grey
	PK_BUTTON = 0xF2,	// buttons, light grey
};

static const char PickerMessage[] = "Tarvel found more than one IWAD\nSelect from the list below to determine which one to use:";

// The list box, the parameters field and the buttons, in window pixels.
static const int ListX = 20, ListY = 59, ListW = 402, ListH = 256;
static const int FieldX = 20, FieldY = 348, FieldW = 402, FieldH = 54;
static const int ButtonY = 410, ButtonW = 96, ButtonH = 32, OkX = 236, CancelX = 332;

static const char *BaseName(const FString &path)
{
	const char *slash = strrchr(path.GetChars(), '/');
	return slash != nullptr ? slash + 1 : path.GetChars();
}

FIWadPicker::FIWadPicker(const WadStuff *w, int n, int defaultiwad, const char *params)
	: wads(w), numwads(n), selected(defaultiwad >= 0 && defaultiwad < n ? defaultiwad : 0),
	  parameters(params != nullptr ? params : "")
{
	Select(selected);
}

void FIWadPicker::Select(int row)
{
	if (numwads <= 0)
	{
		return;
	}
	selected = row < 0 ? 0 : row >= numwads ? numwads - 1 : row;
	// Keep the selected row in view.
	int rows = VISIBLEROWS;
	if (selected < top) top = selected;
	if (selected >= top + rows) top = selected - rows + 1;
}

void FIWadPicker::Key(int key, int mods)
{
	switch (key)
	{
	case GK_UP: Select(selected - 1); break;
	case GK_DOWN: Select(selected + 1); break;
	case GK_PGUP: Select(selected - VISIBLEROWS); break;
	case GK_PGDN: Select(selected + VISIBLEROWS); break;
	case GK_HOME: if (mods & GKM_CTRL) Select(0); break;
	case GK_END: if (mods & GKM_CTRL) Select(numwads - 1); break;
	case GK_RETURN: result = numwads > 0 ? selected : CANCELLED; break;
	case GK_ESCAPE: result = CANCELLED; break;
	case GK_BACKSPACE:
		if (parameters.Len() > 0) parameters.Truncate(parameters.Len() - 1);
		break;
	}
}

void FIWadPicker::Char(int c)
{
	// The field holds a command line: printable characters only, and not without end.
	if (c >= 32 && c < 256 && c != 127 && parameters.Len() < 1024)
	{
		parameters += char(c);
	}
}

void FIWadPicker::Click(int x, int y, bool dbl)
{
	if (x >= ListX && x < ListX + ListW && y >= ListY + ROWHEIGHT + 2 && y < ListY + ListH)
	{
		int row = top + (y - ListY - ROWHEIGHT - 2) / ROWHEIGHT;
		if (row < numwads)
		{
			Select(row);
			if (dbl) result = selected;
		}
	}
	else if (y >= ButtonY && y < ButtonY + ButtonH)
	{
		if (x >= OkX && x < OkX + ButtonW) result = numwads > 0 ? selected : CANCELLED;
		else if (x >= CancelX && x < CancelX + ButtonW) result = CANCELLED;
	}
}

// A filled rectangle with a one-pixel frame.
static void Box(DCanvas *canvas, int x, int y, int w, int h, int fill)
{
	canvas->Clear(x, y, x + w, y + h, PK_FRAME, 0);
	canvas->Clear(x + 1, y + 1, x + w - 1, y + h - 1, fill, 0);
}

// Text cut to a width in pixels.
static FString Fit(FFont *font, const char *text, int width)
{
	FString fitted = text;
	while (fitted.Len() > 0 && font->StringWidth(fitted.GetChars()) > width)
	{
		fitted.Truncate(fitted.Len() - 1);
	}
	return fitted;
}

void FIWadPicker::Draw(DCanvas *canvas, FFont *font) const
{
	canvas->Clear(0, 0, canvas->GetWidth(), canvas->GetHeight(), PK_BACK, 0);
	if (font == nullptr)
	{
		return;
	}
	int lineh = font->GetHeight() + 2;
	FBrokenLines *lines = V_BreakLines(font, canvas->GetWidth() - 36, PickerMessage);
	for (int i = 0; lines[i].Width >= 0 && i < 3; ++i)
	{
		canvas->DrawText(font, CR_WHITE, 18, 18 + i * lineh, lines[i].Text.GetChars(), DrawTag_End);
	}
	V_FreeBrokenLines(lines);

	// The list: a header, then the rows from top.
	Box(canvas, ListX, ListY, ListW, ListH, PK_LIST);
	int gamex = ListX + 4 + 110;
	canvas->DrawText(font, CR_GOLD, ListX + 4, ListY + 2, "IWAD", DrawTag_End);
	canvas->DrawText(font, CR_GOLD, gamex, ListY + 2, "Game", DrawTag_End);
	canvas->Clear(ListX + 1, ListY + ROWHEIGHT + 1, ListX + ListW - 1, ListY + ROWHEIGHT + 2, PK_FRAME, 0);
	for (int i = 0; i < VISIBLEROWS && top + i < numwads; ++i)
	{
		int row = top + i;
		int y = ListY + ROWHEIGHT + 2 + i * ROWHEIGHT;
		if (row == selected)
		{
			canvas->Clear(ListX + 1, y, ListX + ListW - 1, y + ROWHEIGHT, PK_SELECT, 0);
		}
		int color = row == selected ? CR_WHITE : CR_GRAY;
		canvas->DrawText(font, color, ListX + 4, y + 1, Fit(font, BaseName(wads[row].Path), 104).GetChars(), DrawTag_End);
		canvas->DrawText(font, color, gamex, y + 1, Fit(font, wads[row].Name.GetChars(), ListX + ListW - 4 - gamex).GetChars(), DrawTag_End);
	}

	// The parameters field shows the end of its text and the cursor.
	canvas->DrawText(font, CR_WHITE, 18, 328, "Additional Parameters:", DrawTag_End);
	Box(canvas, FieldX, FieldY, FieldW, FieldH, PK_LIST);
	FString shown = parameters + "_";
	while (shown.Len() > 1 && font->StringWidth(shown.GetChars()) > FieldW - 8)
	{
		shown = FString(shown.GetChars() + 1);
	}
	canvas->DrawText(font, CR_WHITE, FieldX + 4, FieldY + 4, shown.GetChars(), DrawTag_End);

	// The buttons.
	static const struct { int x; const char *label; } buttons[] = { { OkX, "OK" }, { CancelX, "Cancel" } };
	for (auto &b : buttons)
	{
		Box(canvas, b.x, ButtonY, ButtonW, ButtonH, PK_BUTTON);
		int w = font->StringWidth(b.label);
		canvas->DrawText(font, CR_BLACK, b.x + (ButtonW - w) / 2, ButtonY + (ButtonH - font->GetHeight()) / 2, b.label,
			DrawTag_End);
	}
}

//==========================================================================
//
// The window
//
//==========================================================================

// A palette of greys and a 6 x 6 x 6 colour cube, for the window's own drawing.
static void SetPickerPalette()
{
	BYTE pal[768];
	for (int i = 0; i < 256; ++i)
	{
		BYTE r, g, b;
		if (i >= 16 && i < 232)
		{
			int c = i - 16;
			r = BYTE((c / 36) * 51); g = BYTE(((c / 6) % 6) * 51); b = BYTE((c % 6) * 51);
		}
		else
		{
			r = g = b = BYTE(i < 16 ? i * 17 / 2 : 128 + (i - 232) * 5);
		}
		pal[i * 3] = r; pal[i * 3 + 1] = g; pal[i * 3 + 2] = b;
	}
	GPalette.SetPalette(pal);
	ColorMatcher.SetPalette(GPalette.Entries);
	BuildTransTable(GPalette.Entries);
}

// The GUI key code of an SDL key, 0 for keys the picker does not use.
static int GuiKey(SDL_Keycode key)
{
	switch (key)
	{
	case SDLK_UP: return GK_UP;
	case SDLK_DOWN: return GK_DOWN;
	case SDLK_PAGEUP: return GK_PGUP;
	case SDLK_PAGEDOWN: return GK_PGDN;
	case SDLK_HOME: return GK_HOME;
	case SDLK_END: return GK_END;
	case SDLK_RETURN: case SDLK_KP_ENTER: return GK_RETURN;
	case SDLK_ESCAPE: return GK_ESCAPE;
	case SDLK_BACKSPACE: return GK_BACKSPACE;
	default: return 0;
	}
}

int I_PickIWadWindow(WadStuff *wads, int numwads, int defaultiwad, FString &parameters)
{
	// The font comes from the engine's archive, which is not loaded yet at this point.
	bool loadedArchive = false;
	if (Wads.GetNumLumps() == 0 || Wads.CheckNumForName("CONFONT") < 0)
	{
		FString archive = progdir + "tarvel.pk3";
		if (!FileExists(archive.GetChars()))
		{
			return -2;
		}
		TArray<FString> files;
		files.Push(archive);
		Wads.InitMultipleFiles(files);
		loadedArchive = true;
	}
	FFont *font = nullptr;
	try
	{
		SetPickerPalette();
		V_InitFontColors();
		font = new FSingleLumpFont("PickerFont", Wads.GetNumForName("CONFONT"));
	}
	catch (CRecoverableError &)
	{
		font = nullptr;
	}
	auto cleanup = [&]()
	{
		delete font;
		if (loadedArchive)
		{
			Wads.DeleteAll();
		}
	};
	if (font == nullptr || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
	{
		cleanup();
		return -2;
	}

	FString title;
	title.Format("%s %s", GAMENAME, GetVersionString());
	SDL_Window *window = SDL_CreateWindow(title.GetChars(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
		FIWadPicker::WIDTH, FIWadPicker::HEIGHT, 0);
	SDL_Renderer *renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
	SDL_Texture *texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
		SDL_TEXTUREACCESS_STREAMING, FIWadPicker::WIDTH, FIWadPicker::HEIGHT) : nullptr;
	if (texture == nullptr)
	{
		if (renderer != nullptr) SDL_DestroyRenderer(renderer);
		if (window != nullptr) SDL_DestroyWindow(window);
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
		cleanup();
		return -2;
	}

	DSimpleCanvas *canvas = new DSimpleCanvas(FIWadPicker::WIDTH, FIWadPicker::HEIGHT);
	canvas->Lock(true);
	FIWadPicker picker(wads, numwads, defaultiwad, parameters.GetChars());
	TArray<uint32_t> pixels;
	pixels.Resize(FIWadPicker::WIDTH * FIWadPicker::HEIGHT);
	SDL_StartTextInput();

	while (picker.Result() == FIWadPicker::RUNNING)
	{
		picker.Draw(canvas, font);
		const BYTE *src = canvas->GetBuffer();
		for (int y = 0; y < FIWadPicker::HEIGHT; ++y)
		{
			for (int x = 0; x < FIWadPicker::WIDTH; ++x)
			{
				pixels[y * FIWadPicker::WIDTH + x] = uint32_t(GPalette.Entries[src[y * canvas->GetPitch() + x]]) | 0xFF000000u;
			}
		}
		SDL_UpdateTexture(texture, nullptr, &pixels[0], FIWadPicker::WIDTH * 4);
		SDL_RenderClear(renderer);
		SDL_RenderCopy(renderer, texture, nullptr, nullptr);
		SDL_RenderPresent(renderer);

		// A termination signal cancels the choice as closing the window does.
		if (I_QuitRequested())
		{
			picker.Key(GK_ESCAPE, 0);
			continue;
		}
		SDL_Event ev;
		if (!SDL_WaitEventTimeout(&ev, 250))
		{
			continue;
		}
		do
		{
			switch (ev.type)
			{
			case SDL_QUIT:
				picker.Key(GK_ESCAPE, 0);
				break;
			case SDL_WINDOWEVENT:
				if (ev.window.event == SDL_WINDOWEVENT_CLOSE) picker.Key(GK_ESCAPE, 0);
				break;
			case SDL_KEYDOWN:
			{
				int mods = ((ev.key.keysym.mod & KMOD_SHIFT) ? GKM_SHIFT : 0) | ((ev.key.keysym.mod & KMOD_CTRL) ? GKM_CTRL : 0);
				if (int key = GuiKey(ev.key.keysym.sym)) picker.Key(key, mods);
				break;
			}
			case SDL_TEXTINPUT:
				for (const char *p = ev.text.text; *p != 0; ++p)
				{
					// Text arrives as UTF-8; the field keeps the bytes below 128 as they are.
					if (BYTE(*p) < 128) picker.Char(BYTE(*p));
				}
				break;
			case SDL_MOUSEBUTTONDOWN:
				if (ev.button.button == SDL_BUTTON_LEFT) picker.Click(ev.button.x, ev.button.y, ev.button.clicks >= 2);
				break;
			}
		} while (picker.Result() == FIWadPicker::RUNNING && SDL_PollEvent(&ev));
	}

	SDL_StopTextInput();
	canvas->Unlock();
	canvas->ObjectFlags |= OF_DeleteAllowed;
	delete canvas;
	SDL_DestroyTexture(texture);
	SDL_DestroyRenderer(renderer);
	SDL_DestroyWindow(window);
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
	cleanup();

	parameters = picker.Parameters();
	return picker.Result();
}
