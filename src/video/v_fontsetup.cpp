// Font set-up and text colours: the TEXTCOLO colour table, the FONTDEFS fonts, the standard fonts,
// font lookup by name, colour escapes and the savegame form of a font pointer.

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "c_console.h"
#include "farchive.h"
#include "gi.h"
#include "sc_man.h"
#include "v_font.h"
#include "v_video.h"
#include "w_wad.h"
#include "basictypes.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "name.h"
#include "palentry.h"
#include "printing.h"
#include "qstring.h"
#include "resourcefile.h"
#include "tarray.h"
#include "textures.h"

// Turns TEXTCOLO lumps into numbered text colours and FONTDEFS lumps into fonts, and looks both up
// by name. Colours pass through temporary lists first, so that a later definition can replace an
// earlier one before numbers are given out. The results land in the shared tables below, which the
// lookup functions read. Fonts from FONTDEFS are built before the standard ones, so a definition
// that uses a standard name takes its place. Restoring a saved font falls back on the small font,
// which must be set up by then.
int NumTextColors;
// Element 0 holds the normal ranges and element 1 the console ranges, with the runs of the colours
// laid end to end in number order. A run begins with RangeStart 0, and an entry with RangeStart -1
// closes each list.
TArray<TranslationParm> TranslationParms[2];
// Flat colours indexed by colour number. A colour without ranges still has its entry here.
TArray<PalEntry> TranslationColors;

// Ties a name to a colour number; several names may share one number.
struct TranslationMap
{
	FName Name;
	int Number;
};
static TArray<TranslationMap> TranslationLookup;

// Stands in when a colour has no "Flat:" entry or a number lies outside the table.
static const PalEntry DefaultFlatColor(223, 223, 223);

//==========================================================================
//
// Text colours
//
//==========================================================================

namespace
{
// Describes one brace block by its starts and lengths in the work list of ranges, element 0 for
// normal and 1 for console.
struct TempParmInfo
{
	unsigned int StartParm[2];
	unsigned int ParmLen[2];
	// Stays -1 until V_InitFontColors gives the block its final colour number.
	int Index;
};
struct TempColorInfo
{
	FName Name;
	// An index into the block list rather than a pointer, so it stays good when that list grows.
	unsigned int ParmInfo;
	PalEntry Flat;
};

// Reads the colours of one TEXTCOLO lump into the work lists.
void ParseTextColors(FScanner &sc, TArray<TranslationParm> &parms, TArray<TempParmInfo> &parminfo,
	TArray<TempColorInfo> &colorinfo)
{
	while (sc.GetString())
	{
		TArray<FName> names;
		names.Push(FName(sc.TokenText));
		bool untranslated = names[0] == FName("Untranslated");
		sc.MustGetString();
		while (!sc.Compare("{"))
		{
			if (untranslated)
			{
				sc.ScriptError("The \"untranslated\" color may not have any other names");
			}
			names.Push(FName(sc.TokenText));
			if (names.Last() == FName("Untranslated"))
			{
				sc.ScriptError("The \"untranslated\" color may not have any other names");
			}
			sc.MustGetString();
		}

		TempParmInfo info;
		info.StartParm[0] = parms.Size();
		info.StartParm[1] = 0;
		info.ParmLen[0] = info.ParmLen[1] = 0;
		info.Index = -1;
		PalEntry logcolor = DefaultFlatColor;
		int set = 0;
		TranslationParm tparm;
		// -1 means that no range of this set has been read yet. It also makes a first range
		// without numbers start at -1 + 1 = 0.
		tparm.RangeStart = -1;
		tparm.RangeEnd = -1;

		for (;;)
		{
			sc.MustGetString();
			if (sc.Compare("}"))
			{
				break;
			}
			if (sc.Compare("Console:"))
			{
				if (set == 1)
				{
					sc.ScriptError("Each color may only have one set of console ranges");
				}
				// Closes the normal set; the console set starts with the next range pushed. The
				// bounds are reset because the console ranges must begin at 0 again.
				info.ParmLen[0] = parms.Size() - info.StartParm[0];
				info.StartParm[1] = parms.Size();
				set = 1;
				tparm.RangeStart = -1;
				tparm.RangeEnd = -1;
				continue;
			}
			if (sc.Compare("Flat:"))
			{
				sc.MustGetString();
				logcolor = V_GetColor(nullptr, sc.TokenText);
				continue;
			}
			int start = V_GetColor(nullptr, sc.TokenText);
			sc.MustGetString();
			int end = V_GetColor(nullptr, sc.TokenText);
			for (int i = 0; i < 3; ++i)
			{
				// Splits the packed colour from the top byte down: 0xFF8000 gives 255, 128, 0
				// through shifts of 16, 8 and 0.
				tparm.Start[i] = BYTE(start >> (16 - i * 8));
				tparm.End[i] = BYTE(end >> (16 - i * 8));
			}
			// Positions are optional. Both ends belong to the range, so after "0 128" the next
			// range may start at 129 but not at 128.
			if (sc.CheckNumber())
			{
				if (tparm.RangeStart == -1 && sc.IntValue != 0)
				{
					sc.ScriptError("The first color range must start at position 0");
				}
				if (sc.IntValue < 0 || sc.IntValue > 256)
				{
					sc.ScriptError("The color range must be within positions [0,256]");
				}
				if (sc.IntValue <= tparm.RangeEnd)
				{
					sc.ScriptError("The color range must not start before the previous one ends");
				}
				tparm.RangeStart = short(sc.IntValue);
				sc.MustGetNumber();
				if (sc.IntValue < 0 || sc.IntValue > 256)
				{
					sc.ScriptError("The color range must be within positions [0,256]");
				}
				if (sc.IntValue <= tparm.RangeStart)
				{
					sc.ScriptError("The color range end position must be larger than the start position");
				}
				tparm.RangeEnd = short(sc.IntValue);
			}
			else
			{
				// Without numbers the range takes all that is left: after one ending at 128 it
				// covers 129 to 256. After one ending at 256 the start would be 257, which is
				// refused.
				tparm.RangeStart = short(tparm.RangeEnd + 1);
				tparm.RangeEnd = 256;
				if (tparm.RangeStart >= 256)
				{
					sc.ScriptError("The color has too many ranges");
				}
			}
			parms.Push(tparm);
		}

		if (set == 0)
		{
			info.ParmLen[0] = parms.Size() - info.StartParm[0];
			info.StartParm[1] = parms.Size();
		}
		// Closes whichever set was open last: the console one if "Console:" was seen, otherwise
		// the normal one again with the same length.
		info.ParmLen[set] = parms.Size() - info.StartParm[set];
		if (info.ParmLen[0] == 0 && !untranslated)
		{
			sc.ScriptError("There must be at least one normal range for a color");
		}
		// Console ranges count too: the fonts skip this colour's place in both range lists, so a
		// range kept here would shift every later colour by one.
		if ((info.ParmLen[0] != 0 || info.ParmLen[1] != 0) && untranslated)
		{
			sc.ScriptError("The \"untranslated\" color must be left undefined");
		}
		if (info.ParmLen[1] == 0 && !untranslated)
		{
			// A console range from black to white over the whole scale.
			info.StartParm[1] = parms.Size();
			info.ParmLen[1] = 1;
			tparm.RangeStart = 0;
			tparm.RangeEnd = 256;
			memset(tparm.Start, 0, 3);
			memset(tparm.End, 255, 3);
			parms.Push(tparm);
		}

		unsigned int parmindex = parminfo.Push(info);
		for (unsigned i = 0; i < names.Size(); ++i)
		{
			unsigned j;
			for (j = 0; j < colorinfo.Size(); ++j)
			{
				if (colorinfo[j].Name == names[i])
				{
					// A redefined name keeps its place in the list, and so its turn in the
					// numbering, but points at the new block. The old block's ranges reach the
					// final tables only if another name still uses them.
					colorinfo[j].ParmInfo = parmindex;
					colorinfo[j].Flat = logcolor;
					break;
				}
			}
			if (j == colorinfo.Size())
			{
				TempColorInfo color = { names[i], parmindex, logcolor };
				colorinfo.Push(color);
			}
		}
	}
}
}

// Rebuilds the colour tables from nothing, so it can be run again. All lumps are parsed before any
// number is given out, since a later lump may still replace a colour.
void V_InitFontColors()
{
	TArray<TranslationParm> parms;
	TArray<TempParmInfo> parminfo;
	TArray<TempColorInfo> colorinfo;

	TranslationParms[0].Clear();
	TranslationParms[1].Clear();
	TranslationLookup.Clear();
	TranslationColors.Clear();

	// Some game data files carry text colours of their own that clash with the engine's set; their
	// definition says so, and only that file's tables are passed over.
	const bool skipiwad = (gameinfo.flags & GI_NOTEXTCOLOR) != 0;
	// lastlump keeps the search position between calls, so each pass goes on from the previous
	// find.
	int lump, lastlump = 0;
	while ((lump = Wads.FindLump("TEXTCOLO", &lastlump)) != -1)
	{
		if (skipiwad && Wads.GetLumpFile(lump) == Wads.GetIwadNum())
		{
			continue;
		}
		FScanner sc(lump);
		ParseTextColors(sc, parms, parminfo, colorinfo);
	}

	int c = 0;
	for (unsigned i = 0; i < colorinfo.Size(); ++i)
	{
		TempParmInfo &info = parminfo[colorinfo[i].ParmInfo];
		// The first name to use a block copies its ranges and takes the next number; its other
		// names only gain a lookup entry. With a block named Red and Crimson followed by one named
		// Blue, the first two both get 0 and Blue gets 1.
		if (info.Index < 0)
		{
			for (int set = 0; set < 2; ++set)
			{
				for (unsigned j = 0; j < info.ParmLen[set]; ++j)
				{
					TranslationParms[set].Push(parms[info.StartParm[set] + j]);
				}
			}
			TranslationColors.Push(colorinfo[i].Flat);
			info.Index = c++;
		}
		TranslationMap tmap = { colorinfo[i].Name, info.Index };
		TranslationLookup.Push(tmap);
	}
	TranslationParm end;
	memset(&end, 0, sizeof(end));
	end.RangeStart = -1;
	end.RangeEnd = -1;
	TranslationParms[0].Push(end);
	TranslationParms[1].Push(end);

	// Sorted by name index, for the halving search.
	for (unsigned i = 1; i < TranslationLookup.Size(); ++i)
	{
		TranslationMap t = TranslationLookup[i];
		unsigned j = i;
		for (; j > 0 && TranslationLookup[j - 1].Name.GetIndex() > t.Name.GetIndex(); --j)
		{
			TranslationLookup[j] = TranslationLookup[j - 1];
		}
		TranslationLookup[j] = t;
	}
	NumTextColors = c;
	// The letter codes in V_ParseFontColor yield any number below NUM_TEXT_COLORS, so each of
	// those needs an entry. Blocks are counted here, not names.
	if (NumTextColors < NUM_TEXT_COLORS)
	{
		I_FatalError("Only %d text colors are defined; at least %d are needed", NumTextColors, NUM_TEXT_COLORS);
	}
}

// Returns CR_UNTRANSLATED for a name that is not in the table.
EColorRange V_FindFontColor(FName name)
{
	// The size is made signed first, so an empty table gives high = -1 and the loop does not run.
	int low = 0, high = int(TranslationLookup.Size()) - 1;
	while (low <= high)
	{
		int mid = (low + high) / 2;
		int index = TranslationLookup[mid].Name.GetIndex();
		if (index == name.GetIndex())
		{
			return EColorRange(TranslationLookup[mid].Number);
		}
		if (index < name.GetIndex())
		{
			low = mid + 1;
		}
		else
		{
			high = mid - 1;
		}
	}
	return CR_UNTRANSLATED;
}

PalEntry V_LogColorFromColorRange(EColorRange range)
{
	// The unsigned cast turns a negative number into a huge one, so one test covers both ends.
	if (unsigned(range) >= TranslationColors.Size())
	{
		return DefaultFlatColor;
	}
	return TranslationColors[range];
}

// Reads one colour code at color_value and moves the pointer past it. With three or more colours,
// 'C' and 'c' both give 2. A code in brackets is looked up by name, and an unusable code gives
// CR_UNDEFINED.
EColorRange V_ParseFontColor(const BYTE *&color_value, int normalcolor, int boldcolor)
{
	const BYTE *ch = color_value;
	int newcolor = *ch++;

	if (newcolor == '-')
	{
		newcolor = normalcolor;
	}
	else if (newcolor == '+')
	{
		newcolor = boldcolor;
	}
	else if (newcolor == '!')
	{
		newcolor = PrintColors[PRINT_TEAMCHAT];
	}
	else if (newcolor == '*')
	{
		newcolor = PrintColors[PRINT_CHAT];
	}
	else if (newcolor == '[')
	{
		const BYTE *namestart = ch;
		while (*ch != ']' && *ch != 0)
		{
			ch++;
		}
		FName rangename((const char *)namestart, size_t(ch - namestart), true);
		// Steps over the closing bracket. If the text ended first, the pointer stays on the
		// terminating zero so that the caller can still see the end.
		if (*ch != 0)
		{
			ch++;
		}
		newcolor = V_FindFontColor(rangename);
	}
	else if (newcolor >= 'A' && newcolor < NUM_TEXT_COLORS + 'A')
	{
		newcolor -= 'A';
	}
	else if (newcolor >= 'a' && newcolor < NUM_TEXT_COLORS + 'a')
	{
		newcolor -= 'a';
	}
	else
	{
		// An invalid code changes nothing; the end of the text stays where it is.
		if (newcolor == 0)
		{
			ch--;
		}
		newcolor = CR_UNDEFINED;
	}
	color_value = ch;
	return EColorRange(newcolor);
}

//==========================================================================
//
// Fonts
//
//==========================================================================

FFont *V_GetFont(const char *name)
{
	// Tries an existing font first, then a lump with that full name, then a texture. Returns null
	// when the name is null or empty or when nothing matches.
	if (name == nullptr || *name == 0)
	{
		return nullptr;
	}
	FFont *font = FFont::FindFont(name);
	if (font != nullptr)
	{
		return font;
	}
	int lump = -1;
	if (Wads.GetNumLumps() > 0)
	{
		lump = Wads.CheckNumForFullName(name, true);
	}
	// The length test comes first because four bytes are copied from the lump. A lump with neither
	// signature is not taken as a font, and the texture search still gets its turn.
	if (lump != -1 && Wads.LumpLength(lump) >= 4)
	{
		BYTE head[4];
		FMemLump data = Wads.ReadLump(lump);
		memcpy(head, data.GetMem(), 4);
		if ((head[0] == 'F' && head[1] == 'O' && head[2] == 'N') ||
			(head[0] == 0xE1 && head[1] == 0xE6 && head[2] == 0xD5 && head[3] == 0x1A))
		{
			return new FSingleLumpFont(name, lump);
		}
	}
	FTextureID picnum = TexMan.CheckForTexture(name, TEXUSE_Any);
	if (picnum.isValid())
	{
		return new FSinglePicFont(name);
	}
	return nullptr;
}

// Reads the fonts of one FONTDEFS lump.
static void ParseFontDefs(int lump, char &cursor)
{
	enum { NOKIND, PATCHFONT, SPECIALFONT };
	FScanner sc(lump);
	while (sc.GetString())
	{
		FString fontname = sc.TokenText;
		FString templ;
		// By default a font covers 223 characters from 33 on, that is 33 to 255.
		int first = 33, count = 223, start = 33, spacewidth = -1;
		int kind = NOKIND;
		bool props = false;
		FTexture *lumplist[256];
		bool notranslate[256];
		memset(lumplist, 0, sizeof(lumplist));
		memset(notranslate, 0, sizeof(notranslate));

		// Fixes the font's kind at the first property that implies one; a later property of the
		// other kind is an error. CURSOR does not go through here, so it may go with either kind.
		auto setkind = [&](int k)
		{
			if (kind != NOKIND && kind != k)
			{
				sc.ScriptError("Invalid combination of properties in font '%s'", fontname.GetChars());
			}
			kind = k;
			props = true;
		};

		sc.MustGetStringName("{");
		for (;;)
		{
			sc.MustGetString();
			if (sc.Compare("}"))
			{
				break;
			}
			if (sc.Compare("TEMPLATE"))
			{
				setkind(PATCHFONT);
				sc.MustGetString();
				templ = sc.TokenText;
			}
			else if (sc.Compare("BASE"))
			{
				setkind(PATCHFONT);
				sc.MustGetNumber();
				start = sc.IntValue;
			}
			else if (sc.Compare("FIRST"))
			{
				setkind(PATCHFONT);
				sc.MustGetNumber();
				first = sc.IntValue;
			}
			else if (sc.Compare("COUNT"))
			{
				setkind(PATCHFONT);
				sc.MustGetNumber();
				count = sc.IntValue;
			}
			else if (sc.Compare("SPACEWIDTH"))
			{
				setkind(PATCHFONT);
				sc.MustGetNumber();
				spacewidth = sc.IntValue;
			}
			else if (sc.Compare("CURSOR"))
			{
				sc.MustGetString();
				// cursor belongs to the caller, so the value also applies to the fonts that
				// follow, even in later lumps, until another CURSOR replaces it.
				cursor = sc.TokenText[0];
				props = true;
			}
			else if (sc.Compare("NOTRANSLATION"))
			{
				setkind(SPECIALFONT);
				// The list ends with its line. A number on the next line may be the character of a
				// glyph entry, such as the digit 1, so it is handed back below.
				while (sc.CheckNumber() && !sc.CrossedLine)
				{
					if (sc.IntValue >= 0 && sc.IntValue < 256)
					{
						notranslate[sc.IntValue] = true;
					}
				}
				if (sc.CrossedLine)
				{
					sc.UnGet();
				}
			}
			else
			{
				setkind(SPECIALFONT);
				// The cast keeps characters above 127 from becoming negative indexes into
				// lumplist.
				int code = BYTE(sc.TokenText[0]);
				sc.MustGetString();
				FTextureID id = TexMan.CheckForTexture(sc.TokenText, TEXUSE_Graphic, TEXFIND_AnyType);
				if (id.isValid())
				{
					lumplist[code] = TexMan[id];
				}
				else if (Wads.GetLumpFile(lump) != 0)
				{
					sc.ScriptMessage("%s: Unable to find texture in font definition for %s", sc.TokenText,
						fontname.GetChars());
				}
			}
		}
		if (!props)
		{
			sc.ScriptError("Invalid combination of properties in font '%s'", fontname.GetChars());
		}

		FFont *font;
		if (kind == SPECIALFONT)
		{
			// Finds the lowest and highest characters with a texture. Glyphs for 'A' (65) and 'C'
			// (67) give first 65 and count 3, with a null entry for 'B'. If no texture was found,
			// the defaults stand and all entries are null.
			int lo = 256, hi = -1;
			for (int i = 0; i < 256; ++i)
			{
				if (lumplist[i] != nullptr)
				{
					if (i < lo) lo = i;
					if (i > hi) hi = i;
				}
			}
			if (hi >= 0)
			{
				first = lo;
				count = hi - lo + 1;
			}
			if (first < 0) first = 0;
			if (first + count > 256) count = 256 - first;
			// The glyph pointer is moved to the first character, while notranslate is passed
			// whole. Both arrays last only for this pass of the loop.
			font = new FSpecialFont(fontname.GetChars(), first, count, &lumplist[first], notranslate, lump);
		}
		else if (kind == PATCHFONT)
		{
			char test[12];
			// Tries the template with the BASE number, so a bad one is reported here before any
			// font is built from it.
			if (!V_FormatGlyphName(test, sizeof(test), templ.GetChars(), start))
			{
				sc.ScriptError("Invalid template '%s' in font '%s'", templ.GetChars(), fontname.GetChars());
			}
			if (count < 0 || count > 65536)
			{
				sc.ScriptError("Font '%s' has a character count out of range", fontname.GetChars());
			}
			// Characters are 16-bit codes; a larger first one would wrap the last.
			if (first < 0 || first > 65535)
			{
				sc.ScriptError("Font '%s' has a first character out of range", fontname.GetChars());
			}
			font = new FFont(fontname.GetChars(), templ.GetChars(), first, count, start, lump, spacewidth);
		}
		else
		{
			// Only a cursor: an empty font that holds the setting.
			font = new FFont(fontname.GetChars(), "", first, 0, start, lump, spacewidth);
		}
		font->SetCursor(cursor);
	}
}

static void V_InitCustomFonts()
{
	// Declared outside the loop so that one setting runs through all FONTDEFS lumps.
	char cursor = '_';
	int lump, lastlump = 0;
	while ((lump = Wads.FindLump("FONTDEFS", &lastlump)) != -1)
	{
		ParseFontDefs(lump, cursor);
	}
}

void V_InitFonts()
{
	// Must come first: each standard font below is made only if FindFont does not already know its
	// name.
	V_InitCustomFonts();

	if ((SmallFont = FFont::FindFont("SmallFont")) == nullptr)
	{
		int lump;
		if ((lump = Wads.CheckNumForName("SMALLFNT")) >= 0)
		{
			SmallFont = new FSingleLumpFont("SmallFont", lump);
		}
		else if (Wads.CheckNumForName("FONTA_S") < 0)
		{
			// The template is filled with glyph numbers counted from 33 here, so the first name is
			// STCFN033.
			SmallFont = new FFont("SmallFont", "STCFN%.3d", 33, 223, 33, -1);
		}
		else
		{
			// Same characters, but the glyph numbers start at 1: the first name is FONTA01.
			SmallFont = new FFont("SmallFont", "FONTA%02u", 33, 223, 1, -1);
			SmallFont->SetCursor('[');
		}
	}
	if ((SmallFont2 = FFont::FindFont("SmallFont2")) == nullptr)
	{
		if (Wads.CheckNumForName("STBFN033", ns_graphics) >= 0)
		{
			SmallFont2 = new FFont("SmallFont2", "STBFN%.3d", 33, 223, 33, -1);
		}
		else
		{
			// Shares the object rather than making a second one, so SmallFont has to be settled
			// before this point.
			SmallFont2 = SmallFont;
		}
	}
	if ((BigFont = FFont::FindFont("BigFont")) == nullptr)
	{
		int lump;
		if ((lump = Wads.CheckNumForName("BIGFONT")) >= 0)
		{
			BigFont = new FSingleLumpFont("BigFont", lump);
		}
		else if (gameinfo.gametype & GAME_TolmPlim)
		{
			BigFont = new FSingleLumpFont("BigFont", Wads.GetNumForName("DBIGFONT"));
		}
		else if (gameinfo.gametype == GAME_Kestel)
		{
			BigFont = new FSingleLumpFont("BigFont", Wads.GetNumForName("SBIGFONT"));
		}
		else if ((lump = Wads.CheckNumForName("HBIGFONT")) >= 0)
		{
			BigFont = new FSingleLumpFont("BigFont", lump);
		}
		else
		{
			BigFont = new FFont("BigFont", "FONTB%02u", 33, 223, 1, -1);
		}
	}
	if ((ConFont = FFont::FindFont("ConsoleFont")) == nullptr)
	{
		ConFont = new FSingleLumpFont("ConsoleFont", Wads.GetNumForName("CONFONT"));
	}
	if ((IntermissionFont = FFont::FindFont("IntermissionFont")) == nullptr)
	{
		if (gameinfo.gametype & GAME_TolmPlim)
		{
			IntermissionFont = FFont::FindFont("IntermissionFont_Tolm");
		}
		if (IntermissionFont == nullptr)
		{
			// Again a shared object, which is why BigFont is settled earlier.
			IntermissionFont = BigFont;
		}
	}
}

// Deletes through the font list and not through the standard pointers, since several of those may
// name the same font. The loop relies on the destructor taking the font off the list. The pointers
// are then cleared so that none is left dangling.
void V_ClearFonts()
{
	while (FFont::FirstFont != nullptr)
	{
		delete FFont::FirstFont;
	}
	SmallFont = SmallFont2 = BigFont = ConFont = IntermissionFont = nullptr;
}

void V_RetranslateFonts()
{
	// Walking the list reaches a font once even when several standard pointers share it.
	for (FFont *font = FFont::FirstFont; font != nullptr; font = font->GetNext())
	{
		font->LoadTranslations();
	}
}

// Saves a font as its name, because a pointer means nothing in a later session. Loading looks the
// name up with V_GetFont, which may create the font.
FArchive &SerializeFFontPtr(FArchive &arc, FFont *&font)
{
	if (arc.IsStoring())
	{
		arc.WriteString(font != nullptr ? font->GetName() : nullptr);
	}
	else
	{
		FString name;
		arc << name;
		// No font was saved: nothing is missing, the small font serves.
		font = name.IsEmpty() ? SmallFont : V_GetFont(name.GetChars());
		// An empty name is left out of this test, so a null SmallFont does not lead to a message
		// about a font without a name.
		if (font == nullptr && name.IsNotEmpty())
		{
			Printf("Could not load font %s\n", name.GetChars());
			font = SmallFont;
		}
	}
	return arc;
}
