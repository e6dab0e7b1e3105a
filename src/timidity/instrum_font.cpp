// The font list: instrument fonts named by the configuration, newest first, and the load orders
// that decide when a font is offered for a bank and program.
#include <string.h>

#include "timidity.h"
#include "sf2.h"
#include "files.h"

namespace Timidity
{

FontFile *Fonts;

FontFile::FontFile(const char *filename)
	: Filename(filename)
{
	Next = Fonts;
	Fonts = this;
}

FontFile::~FontFile()
{
	for (FontFile **test = &Fonts; *test != nullptr; test = &(*test)->Next)
	{
		if (*test == this)
		{
			*test = Next;
			break;
		}
	}
}

void font_freeall()
{
	while (Fonts != nullptr)
	{
		delete Fonts;	// unlinks itself
	}
}

FontFile *font_find(const char *filename)
{
	for (FontFile *font = Fonts; font != nullptr; font = font->Next)
	{
		if (font->Filename.CompareNoCase(filename) == 0)
		{
			return font;
		}
	}
	return nullptr;
}

void font_add(const char *filename, int load_order)
{
	FontFile *font = font_find(filename);
	if (font != nullptr)
	{
		font->SetAllOrders(load_order);
		return;
	}
	FileReader *fp = open_filereader(filename, 0, nullptr);
	if (fp == nullptr)
	{
		return;
	}
	font = ReadSF2(filename, fp);
	if (font == nullptr)
	{
		fp->Seek(0, 0);
		font = ReadDLS(filename, fp);
	}
	if (font != nullptr)
	{
		font->SetAllOrders(load_order);
	}
	delete fp;
}

void font_remove(const char *filename)
{
	FontFile *font = font_find(filename);
	if (font != nullptr)
	{
		// The font stays loaded: "%font" mappings may still use it.
		font->SetAllOrders(255);
	}
}

void font_order(int order, int drum, int bank, int program)
{
	for (FontFile *font = Fonts; font != nullptr; font = font->Next)
	{
		font->SetOrder(order, drum, bank, program);
	}
}

Instrument *load_instrument_font(Renderer *song, const char *font, int drum, int bank, int instr)
{
	FontFile *fontfile = font_find(font);
	if (fontfile != nullptr)
	{
		return fontfile->LoadInstrument(song, drum, bank, instr);
	}
	return nullptr;
}

Instrument *load_instrument_font_order(Renderer *song, int order, int drum, int bank, int instr)
{
	for (FontFile *font = Fonts; font != nullptr; font = font->Next)
	{
		Instrument *ip = font->LoadInstrumentOrder(song, order, drum, bank, instr);
		if (ip != nullptr)
		{
			return ip;
		}
	}
	return nullptr;
}

FontFile *ReadDLS(const char *, FileReader *)
{
	// DLS collections are not instrument fonts.
	return nullptr;
}

}
