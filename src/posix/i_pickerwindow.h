// The game-data picker drawn in a window of its own with the engine's console font: the list of
// game data files, the additional parameters field, and OK and Cancel. FIWadPicker is the window's
// content and input, kept apart from SDL so it can be drawn into any canvas.
#ifndef __I_PICKERWINDOW_H__
#define __I_PICKERWINDOW_H__

#include "i_picker.h"
#include "qstring.h"

class DCanvas;
class FFont;

class FIWadPicker
{
public:
	enum { WIDTH = 440, HEIGHT = 450, ROWHEIGHT = 10, VISIBLEROWS = 24 };
	enum { RUNNING = -2, CANCELLED = -1 };

	FIWadPicker(const WadStuff *wads, int numwads, int defaultiwad, const char *parameters);

	// A GUI key code (d_event.h) with its modifier bits.
	void Key(int key, int mods);
	// A typed character for the parameters field.
	void Char(int c);
	// A mouse click at a point of the window; double for the second click of a double click.
	void Click(int x, int y, bool dbl);
	// The whole window's content.
	void Draw(DCanvas *canvas, FFont *font) const;

	// RUNNING while the user chooses, then CANCELLED or the chosen index.
	int Result() const { return result; }
	int Selected() const { return selected; }
	const FString &Parameters() const { return parameters; }

private:
	void Select(int row);

	const WadStuff *wads;
	int numwads;
	int selected;
	int top = 0;
	int result = RUNNING;
	FString parameters;
};

// Shows the picker in a window. The chosen index, -1 when cancelled, or -2 when no window could
// be made; parameters is the field's text in and out.
int I_PickIWadWindow(WadStuff *wads, int numwads, int defaultiwad, FString &parameters);

#endif
