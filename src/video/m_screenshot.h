// Screenshots: the screen saved as a PNG or PCX file under a time-stamped name in the screenshot
// folder, or under the name given.
#ifndef __M_SCREENSHOT_H__
#define __M_SCREENSHOT_H__

#include <stdio.h>

#include "m_png.h"
#include "qstring.h"
#include "basictypes.h"
#include "palentry.h"

// Takes a screenshot of the screen now. True when the file was written.
bool M_ScreenShot(const char *filename);

// Appends "Screenshot_<game>_<date>_<time>[_NN].<extension>" to path, the first name no file has;
// false when all are taken.
bool FindFreeName(FString &fullname, const char *extension);

// Writes a run-length coded 8-bit PCX image. False when a write failed.
bool WritePCXfile(FILE *file, const BYTE *buffer, const PalEntry *palette, ESSType color_type,
	int width, int height, int pitch);
// Writes a PNG image with the engine's name and version as its "Software" text. False, after
// printing "Could not create screenshot.", when a write failed.
bool WritePNGfile(FILE *file, const BYTE *buffer, const PalEntry *palette, ESSType color_type,
	int width, int height, int pitch);

#endif
