// Screenshots and the PCX writer.

#include <errno.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "cmdlib.h"
#include "g_game.h"
#include "gi.h"
#include "m_argv.h"
#include "m_misc.h"
#include "m_screenshot.h"
#include "m_specialpaths.h"
#include "qstrformat.h"
#include "v_video.h"
#include "version.h"
#include "printing.h"
#include "tarray.h"

// Turns the current screen into an image file. M_ScreenShot settles the file name first, either
// the one given or one generated by FindFreeName, then borrows the screen's pixels, has
// WritePCXfile or WritePNGfile store them, and gives them back before it reports success. PCX data
// is encoded here, row by row through WritePCXRow, while PNG encoding is left to M_CreatePNG and
// its companions. The console command only passes its argument to G_ScreenShot.
CVAR(Bool, screenshot_quiet, false, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(String, screenshot_type, "png", CVF_ARCHIVE | CVF_GLOBAL);
CVAR(String, screenshot_dir, "", CVF_ARCHIVE | CVF_GLOBAL);
// Whether saving messages give the whole path.
CVAR(Bool, longsavemessages, true, CVF_ARCHIVE | CVF_GLOBAL);

// On entry fullname must be the folder including its trailing separator, because the name is
// appended directly; on success it becomes the whole path, on failure it stays as it was. The
// first try has no counter and a clash leads to _01, _02 and so on. The clock is read again for
// each try, so the time in the name may move on during the search.
bool FindFreeName(FString &fullname, const char *extension)
{
	const char *game = gameinfo.ConfigName.IsNotEmpty() ? gameinfo.ConfigName.GetChars() : "Tarvel";
	for (int i = 0; i <= 9999; i++)
	{
		time_t now;
		time(&now);
		struct tm local;
		FString name;
		if (localtime_r(&now, &local) == nullptr)
		{
			name.Format("%sScreenshot_%s_%04d.%s", fullname.GetChars(), game, i, extension);
		}
		else if (i == 0)
		{
			name.Format("%sScreenshot_%s_%04d%02d%02d_%02d%02d%02d.%s", fullname.GetChars(), game,
				local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
				extension);
		}
		else
		{
			name.Format("%sScreenshot_%s_%04d%02d%02d_%02d%02d%02d_%02d.%s", fullname.GetChars(), game,
				local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
				i, extension);
		}
		if (!FileExists(name.GetChars()))
		{
			fullname = name;
			return true;
		}
	}
	return false;
}

// One row's bytes as PCX runs.
static bool WritePCXRow(FILE *file, const BYTE *data, int length)
{
	for (int i = 0; i < length;)
	{
		BYTE value = data[i];
		int run = 1;
		while (i + run < length && data[i + run] == value)
		{
			run++;
		}
		i += run;
		// A lone byte below 0xC0 stands for itself. From 0xC0 up a reader would take it for a run
		// count, so such a value needs a count byte even when it occurs once.
		if (run == 1 && value < 0xC0)
		{
			if (fputc(value, file) == EOF) return false;
			continue;
		}
		// A count byte holds at most 63 (0xFF is 0xC0 + 63), so longer runs are split: 130 equal
		// bytes become runs of 63, 63 and 4, the last with count byte 0xC4.
		while (run > 63)
		{
			if (fputc(0xFF, file) == EOF || fputc(value, file) == EOF) return false;
			run -= 63;
		}
		if (fputc(0xC0 + run, file) == EOF || fputc(value, file) == EOF) return false;
	}
	return true;
}

bool WritePCXfile(FILE *file, const BYTE *buffer, const PalEntry *palette, ESSType color_type,
	int width, int height, int pitch)
{
	BYTE header[128];
	memset(header, 0, sizeof(header));
	// Stores the low byte first whatever the machine's byte order: 639 (0x027F) becomes 7F 02.
	auto put16 = [&](int ofs, int v) { header[ofs] = BYTE(v); header[ofs + 1] = BYTE(v >> 8); };
	header[0] = 10;
	header[1] = 5;
	header[2] = 1;
	header[3] = 8;
	// PCX holds the last column and row, not the size, so a width of 640 is stored as 639.
	put16(8, width - 1);
	put16(10, height - 1);
	put16(12, 75);
	put16(14, 75);
	header[65] = color_type == SS_PAL ? 1 : 3;
	put16(66, width + (width & 1));
	put16(68, 1);
	if (fwrite(header, 1, sizeof(header), file) != sizeof(header))
	{
		return false;
	}

	TArray<BYTE> planes;
	planes.Resize(unsigned(width) * 3);
	for (int y = 0; y < height; ++y, buffer += pitch)
	{
		bool ok;
		if (color_type == SS_PAL)
		{
			ok = WritePCXRow(file, buffer, width);
		}
		else
		{
			// Three planes: all red, then all green, then all blue.
			int step = color_type == SS_RGB ? 3 : 4;
			for (int x = 0; x < width; ++x)
			{
				const BYTE *p = buffer + x * step;
				if (color_type == SS_RGB)
				{
					planes[x] = p[0]; planes[width + x] = p[1]; planes[width * 2 + x] = p[2];
				}
				else
				{
					// Four-byte pixels have blue first, so red comes from offset 2; the fourth
					// byte is dropped.
					planes[x] = p[2]; planes[width + x] = p[1]; planes[width * 2 + x] = p[0];
				}
			}
			ok = WritePCXRow(file, &planes[0], width * 3);
		}
		if (!ok || ((width & 1) && fputc(0, file) == EOF))
		{
			return false;
		}
	}
	if (color_type == SS_PAL)
	{
		// The palette must be the last 769 bytes, the marker 12 and then 256 RGB triples, as
		// readers look for it from the end of the file.
		BYTE pal[769];
		pal[0] = 12;
		for (int i = 0; i < 256; ++i)
		{
			pal[1 + i * 3] = palette[i].GetRed();
			pal[2 + i * 3] = palette[i].GetGreen();
			pal[3 + i * 3] = palette[i].GetBlue();
		}
		if (fwrite(pal, 1, sizeof(pal), file) != sizeof(pal))
		{
			return false;
		}
	}
	return true;
}

bool WritePNGfile(FILE *file, const BYTE *buffer, const PalEntry *palette, ESSType color_type,
	int width, int height, int pitch)
{
	char software[100];
	mysnprintf(software, sizeof(software), "Tarvel %s", GetVersionString());
	// The order matters: the text chunk has to go in after the image is begun and before
	// M_FinishPNG closes it. The first failure skips the remaining calls.
	if (!M_CreatePNG(file, buffer, palette, color_type, width, height, pitch) ||
		!M_AppendPNGText(file, "Software", software) ||
		!M_FinishPNG(file))
	{
		Printf("Could not create screenshot.\n");
		return false;
	}
	return true;
}

bool M_ScreenShot(const char *filename)
{
	// Any setting other than "pcx", in whatever case, gives a PNG.
	bool writepcx = strcasecmp(screenshot_type, "pcx") == 0;
	const char *ext = writepcx ? "pcx" : "png";
	FString autoname;

	if (filename != nullptr && *filename != 0)
	{
		// A given name skips the search for a free one, so an existing file of that name can be
		// replaced.
		autoname = filename;
		DefaultExtension(autoname, writepcx ? ".pcx" : ".png");
	}
	else
	{
		// The folder is the first non-empty one of the -shotdir argument, screenshot_dir and the
		// default screenshots path.
		const char *shotdir = Args != nullptr ? Args->CheckValue("-shotdir") : nullptr;
		autoname = shotdir != nullptr ? shotdir : "";
		if (autoname.IsEmpty())
		{
			autoname = screenshot_dir;
		}
		if (autoname.IsEmpty())
		{
			autoname = M_GetScreenshotsPath();
		}
		size_t len = autoname.Len();
		if (len > 0 && autoname[len - 1] != '/' && autoname[len - 1] != '\\')
		{
			autoname += '/';
		}
		autoname = NicePath(autoname.GetChars());
		CreatePath(autoname.GetChars());
		if (!FindFreeName(autoname, ext))
		{
			Printf("M_ScreenShot: Delete some screenshots\n");
			return false;
		}
	}

	if (screen == nullptr)
	{
		if (!screenshot_quiet) Printf("Could not create screenshot.\n");
		return false;
	}
	const BYTE *buffer;
	int pitch;
	ESSType color_type;
	screen->GetScreenshotBuffer(buffer, pitch, color_type);
	if (buffer == nullptr)
	{
		if (!screenshot_quiet) Printf("Could not create screenshot.\n");
		return false;
	}

	PalEntry palette[256];
	if (color_type == SS_PAL)
	{
		// The palette is filled only for paletted screens; the writers must not read it for other
		// colour types.
		screen->GetFlashedPalette(palette);
	}
	// The image goes to a file beside the name and takes the name only when it is whole: a shot
	// written over an existing file keeps that file when the write fails, and a failed new shot
	// leaves nothing behind that looks like one.
	FReplacementFile out;
	if (!out.Open(autoname.GetChars()))
	{
		Printf("Could not open %s\n", autoname.GetChars());
		// Once GetScreenshotBuffer has delivered a buffer, each way out has to release it, this
		// early one included.
		screen->ReleaseScreenshotBuffer();
		return false;
	}
	bool written;
	if (writepcx)
	{
		written = WritePCXfile(out.GetFile(), buffer, palette, color_type, screen->GetWidth(), screen->GetHeight(), pitch);
		if (!written) Printf("Could not create screenshot.\n");
	}
	else
	{
		written = WritePNGfile(out.GetFile(), buffer, palette, color_type, screen->GetWidth(), screen->GetHeight(), pitch);
	}
	// Finish is called after a failed write too, so that it learns the result. The message here is
	// only for a failure in Finish itself, as a failed write has already printed its own.
	if (!out.Finish(written) && written)
	{
		Printf("Could not create screenshot.\n");
		written = false;
	}
	screen->ReleaseScreenshotBuffer();
	if (!written)
	{
		return false;
	}
	if (!screenshot_quiet)
	{
		const char *shown = autoname.GetChars();
		if (!longsavemessages)
		{
			// Moves shown past each separator, so "/a/b/shot.png" is reported as "shot.png".
			for (const char *p = shown; *p; ++p)
			{
				if (*p == ':' || *p == '/' || *p == '\\') shown = p + 1;
			}
		}
		Printf("Captured %s\n", shown);
	}
	return true;
}

// The shot waits for the next game tic, as every request that must not cut into a tic or a frame
// does: from the command line it then comes after the first frame, not before the screen exists.
UNSAFE_CCMD(screenshot)
{
	G_ScreenShot(argv.argc() < 2 ? nullptr : argv[1]);
}
