// Translation tables.

#include <string.h>

#include "r_translate.h"
#include "colormatcher.h"
#include "engineerrors.h"
#include "farchive.h"
#include "gi.h"
#include "sc_man.h"
#include "templates.h"
#include "v_video.h"
#include "d_netinf.h"
#include "d_player.h"
#include "info.h"
#include "w_wad.h"
#include "skins.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "gamestat.h"
#include "m_clampint.h"
#include "printing.h"
#include "v_palette.h"

// The lists own their tables: each is made with new and freed by an explicit delete before its
// list is cleared. A pointer obtained from a list is therefore dead after
// R_DeinitTranslationTables.
TArray<FRemapTablePtr> translationtables[NUM_TRANSLATION_TABLES];
// Runs parallel to translationtables[TRANSLATION_Blood]: slot i holds the colour from which table
// i was made. Both must grow and be cleared together, or the colour search in
// CreateBloodTranslation returns the number of another table.
TArray<PalEntry> BloodTranslationColors;

FRemapTable::FRemapTable(int count)
	: Remap(nullptr), Colors(nullptr), NativePal(nullptr), Count(0), Inert(false)
{
	Alloc(count);
}

FRemapTable::FRemapTable(const FRemapTable &o)
	: Remap(nullptr), Colors(nullptr), NativePal(nullptr), Count(0), Inert(false)
{
	*this = o;
}

FRemapTable::~FRemapTable()
{
	Free();
}

// Overwrites the pointers without freeing them, so a table that already has a block must go
// through Free first. The contents start uninitialised; the caller has to fill both arrays.
void FRemapTable::Alloc(int count)
{
	if (count < 1) count = 1;
	if (count > 256) count = 256;
	Count = count;
	// One block: the remap bytes, padded so the colours after them are aligned.
	size_t remapsize = (size_t(count) + 3) & ~size_t(3);
	// With 5 entries, (5 + 3) & ~3 gives 8, so the colours begin at byte 8. Colors points into
	// this same block and must not be deleted on its own.
	Remap = new BYTE[remapsize + size_t(count) * sizeof(PalEntry)];
	Colors = reinterpret_cast<PalEntry *>(Remap + remapsize);
}

// Drops the native palette as well, since it was created from this table's contents. Count becomes
// 0, which lets operator= see a size difference and allocate again.
void FRemapTable::Free()
{
	KillNative();
	delete[] Remap;
	Remap = nullptr;
	Colors = nullptr;
	Count = 0;
}

// The native palette is not copied. A target of equal size keeps its own, now showing the old
// colours, so the caller must follow with UpdateNative; a target of another size loses it through
// Free.
FRemapTable &FRemapTable::operator=(const FRemapTable &o)
{
	if (&o == this)
	{
		return *this;
	}
	if (o.Count != Count)
	{
		Free();
		Alloc(o.Count);
	}
	Inert = o.Inert;
	memcpy(Remap, o.Remap, size_t(Count));
	memcpy((void *)Colors, o.Colors, size_t(Count) * sizeof(PalEntry));
	return *this;
}

// Compares the colours only, not Remap or Inert: two tables with equal colours but different
// palette indexes count as the same.
bool FRemapTable::operator==(const FRemapTable &o) const
{
	return &o == this || (o.Count == Count && memcmp(o.Colors, Colors, size_t(Count) * sizeof(PalEntry)) == 0);
}

// Entry 0 keeps whatever alpha the palette gives it, while the others are forced to opaque.
void FRemapTable::MakeIdentity()
{
	for (int i = 0; i < Count; ++i)
	{
		Remap[i] = BYTE(i);
		Colors[i] = GPalette.Entries[i];
		if (i != 0)
		{
			Colors[i] = PalEntry(255, Colors[i].GetRed(), Colors[i].GetGreen(), Colors[i].GetBlue());
		}
	}
}

bool FRemapTable::IsIdentity() const
{
	for (int i = 0; i < Count; ++i)
	{
		if (Remap[i] != i) return false;
	}
	return true;
}

void FRemapTable::KillNative()
{
	delete NativePal;
	NativePal = nullptr;
}

void FRemapTable::UpdateNative()
{
	if (NativePal != nullptr) NativePal->Update();
}

// Creates the native palette on first use. Without a screen it returns null and leaves NativePal
// unset, so a later call tries again.
FNativePalette *FRemapTable::GetNative()
{
	if (NativePal == nullptr && screen != nullptr)
	{
		NativePal = screen->CreatePalette(this);
	}
	return NativePal;
}

// Entry i of a range gets the index and colour; entry 0 stays transparent.
static inline void SetEntry(FRemapTable *table, int i, BYTE index, PalEntry color)
{
	table->Remap[i] = index;
	table->Colors[i] = PalEntry(i == 0 ? 0 : 255, color.GetRed(), color.GetGreen(), color.GetBlue());
}

// Maps entries start..end to palette indexes running from pal1 to pal2 in fixed point. For entries
// 0..4 and indexes 10..18 the step is 2, giving 10, 12, 14, 16, 18 before IndexRemap is applied to
// the positions.
void FRemapTable::AddIndexRange(int start, int end, int pal1, int pal2)
{
	if (start > end)
	{
		// The two ends of the ramp swap along with the range, so each end keeps its own index when
		// the range is written backwards.
		std::swap(start, end);
		std::swap(pal1, pal2);
	}
	start = clamp(start, 0, Count - 1);
	end = clamp(end, 0, Count - 1);
	pal1 = GPalette.IndexRemap[clamp(pal1, 0, 255)];
	pal2 = GPalette.IndexRemap[clamp(pal2, 0, 255)];
	// A single entry is handled apart because the step below divides by end - start.
	if (start == end)
	{
		int i = GPalette.IndexRemap[start];
		if (i < Count) SetEntry(this, i, BYTE(pal1), GPalette.Entries[pal1]);
		return;
	}
	fixed_t palcol = pal1 << FRACBITS;
	fixed_t palstep = ((pal2 << FRACBITS) - palcol) / (end - start);
	for (int i = start; i <= end; ++i, palcol += palstep)
	{
		int j = GPalette.IndexRemap[i], k = clamp(palcol >> FRACBITS, 0, 255);
		// The position written is the remapped one, which can lie beyond the end of a table with
		// fewer than 256 entries.
		if (j < Count) SetEntry(this, j, BYTE(k), GPalette.Entries[k]);
	}
}

// Colors receives the exact blended colour, while Remap gets only the nearest palette index. From
// 0 to 255 over six entries, a component takes the values 0, 51, 102, 153, 204, 255.
void FRemapTable::AddColorRange(int start, int end, int _r1, int _g1, int _b1, int _r2, int _g2, int _b2)
{
	// Components beyond a byte would wrap when shifted to fixed point, turning a bright end dark.
	_r1 = clamp(_r1, 0, 255), _g1 = clamp(_g1, 0, 255), _b1 = clamp(_b1, 0, 255);
	_r2 = clamp(_r2, 0, 255), _g2 = clamp(_g2, 0, 255), _b2 = clamp(_b2, 0, 255);
	fixed_t r1 = _r1 << FRACBITS, g1 = _g1 << FRACBITS, b1 = _b1 << FRACBITS;
	fixed_t r2 = _r2 << FRACBITS, g2 = _g2 << FRACBITS, b2 = _b2 << FRACBITS;
	if (start > end)
	{
		std::swap(start, end);
		std::swap(r1, r2);
		std::swap(g1, g2);
		std::swap(b1, b2);
	}
	start = clamp(start, 0, Count - 1);
	end = clamp(end, 0, Count - 1);
	auto put = [&](int i, fixed_t r, fixed_t g, fixed_t b)
	{
		int cr = clamp(r >> FRACBITS, 0, 255), cg = clamp(g >> FRACBITS, 0, 255), cb = clamp(b >> FRACBITS, 0, 255);
		int j = GPalette.IndexRemap[i];
		if (j < Count) SetEntry(this, j, ColorMatcher.Pick(cr, cg, cb), PalEntry(255, cr, cg, cb));
	};
	if (start == end)
	{
		put(start, r1, g1, b1);
		return;
	}
	fixed_t rs = (r2 - r1) / (end - start), gs = (g2 - g1) / (end - start), bs = (b2 - b1) / (end - start);
	for (int i = start; i <= end; ++i, r1 += rs, g1 += gs, b1 += bs)
	{
		put(i, r1, g1, b1);
	}
}

void FRemapTable::AddDesaturation(int start, int end, double r1, double g1, double b1, double r2, double g2, double b2)
{
	r1 = clamp(r1, 0.0, 2.0);
	g1 = clamp(g1, 0.0, 2.0);
	b1 = clamp(b1, 0.0, 2.0);
	r2 = clamp(r2, 0.0, 2.0);
	g2 = clamp(g2, 0.0, 2.0);
	b2 = clamp(b2, 0.0, 2.0);
	if (start > end)
	{
		std::swap(start, end);
		std::swap(r1, r2);
		std::swap(g1, g2);
		std::swap(b1, b2);
	}
	start = clamp(start, 0, Count - 1);
	end = clamp(end, 0, Count - 1);
	for (int i = start; i <= end; ++i)
	{
		// Reads the game palette, not the table's present colours, so ranges added earlier do not
		// feed into this one.
		PalEntry pe = GPalette.Entries[i];
		double gray = (pe.GetRed() * 77 + pe.GetGreen() * 143 + pe.GetBlue() * 37) / 256.0;
		// Factors up to 2.0 can push a component past 255. With factors 0 to 2, a brightness of
		// 200 gives 400, which is cut to 255 before it is stored as a byte.
		int r = MIN(255, int(gray * (r2 - r1) + 255 * r1));
		int g = MIN(255, int(gray * (g2 - g1) + 255 * g1));
		int b = MIN(255, int(gray * (b2 - b1) + 255 * b1));
		int j = GPalette.IndexRemap[i];
		if (j < Count) SetEntry(this, j, ColorMatcher.Pick(r, g, b), PalEntry(255, r, g, b));
	}
}

// An unsigned integer of a range string, saturated rather than wrapped at 32 bits, so a huge
// index is refused as out of range instead of wrapping into it.
static int RangeInt(FScanner &sc)
{
	sc.MustGetToken(TK_IntConst);
	return ClampedDigits(sc.TokenText, 0);
}

// A desaturation factor: an optionally signed integer or decimal, integers saturated likewise.
static double RangeFactor(FScanner &sc)
{
	// The sign is a token of its own and is taken before the number. A negative factor passes
	// through here and is raised to 0 by the clamps in AddDesaturation.
	bool neg = sc.CheckToken('-');
	if (!neg) sc.CheckToken('+');
	double v = sc.CheckToken(TK_FloatConst) ? sc.FloatValue : double(RangeInt(sc));
	return neg ? -v : v;
}

// Parses one range in one of three forms: "a:b=c:d" for indexes, "a:b=[r,g,b]:[r,g,b]" for
// colours, and "a:b=%[r,g,b]:[r,g,b]" for desaturation. Calls add up on the same table, and a
// later range overwrites an earlier one where they overlap.
void FRemapTable::AddToTranslation(const char *range)
{
	FScanner sc;
	sc.OpenMem("translation", range, int(strlen(range)));
	sc.SetCMode(true);
	try
	{
		// Both ends are checked here because the Add methods would silently clamp them into the
		// table instead of reporting a mistake.
		int start = RangeInt(sc);
		sc.MustGetToken(':');
		int end = RangeInt(sc);
		if (start < 0 || start > 255 || end < 0 || end > 255)
		{
			sc.ScriptError("Palette index out of range");
		}
		sc.MustGetToken('=');
		if (sc.CheckToken('['))
		{
			int c[6];
			for (int k = 0; k < 6; ++k)
			{
				c[k] = RangeInt(sc);
				if (k == 2) { sc.MustGetToken(']'); sc.MustGetToken(':'); sc.MustGetToken('['); }
				else if (k == 5) sc.MustGetToken(']');
				else sc.MustGetToken(',');
			}
			AddColorRange(start, end, c[0], c[1], c[2], c[3], c[4], c[5]);
		}
		else if (sc.CheckToken('%'))
		{
			double c[6];
			sc.MustGetToken('[');
			for (int k = 0; k < 6; ++k)
			{
				c[k] = RangeFactor(sc);
				if (k == 2) { sc.MustGetToken(']'); sc.MustGetToken(':'); sc.MustGetToken('['); }
				else if (k == 5) sc.MustGetToken(']');
				else sc.MustGetToken(',');
			}
			AddDesaturation(start, end, c[0], c[1], c[2], c[3], c[4], c[5]);
		}
		else
		{
			int pal1 = RangeInt(sc);
			sc.MustGetToken(':');
			int pal2 = RangeInt(sc);
			AddIndexRange(start, end, pal1, pal2);
		}
	}
	catch (CRecoverableError &err)
	{
		// The table is changed only after a range has been read through its last expected token,
		// so a parse error that lands here leaves it as it was.
		Printf("Error in translation '%s':\n%s\n", range, err.GetMessage());
	}
}

// Stores a copy, so the caller keeps its own table and may go on changing it. A table with the
// same colours is reused, and its existing number is returned.
int FRemapTable::StoreTranslation()
{
	TArray<FRemapTablePtr> &tables = translationtables[TRANSLATION_Decorate];
	for (unsigned i = 0; i < tables.Size(); ++i)
	{
		if (tables[i] != nullptr && *this == *tables[i])
		{
			return TRANSLATION(TRANSLATION_Decorate, i);
		}
	}
	// The size equals the next index, so the highest number handed out is
	// MAX_DECORATE_TRANSLATIONS - 1.
	if (tables.Size() > MAX_DECORATE_TRANSLATIONS - 1)
	{
		I_Error("Too many DECORATE translations");
	}
	unsigned index = tables.Push(new FRemapTable(*this));
	return TRANSLATION(TRANSLATION_Decorate, index);
}

void FRemapTable::Serialize(FArchive &arc)
{
	int count = Count;
	arc << count;
	if (arc.IsLoading())
	{
		// The size comes from the file: a table holds at most one entry per palette index.
		if (count < 1 || count > 256)
		{
			I_Error("Bad translation table size %d", count);
		}
		// The block is replaced only when the size differs, and this must happen before the arrays
		// are read, because the reads below fill Count entries.
		if (count != Count)
		{
			Free();
			Alloc(count);
		}
	}
	if (arc.IsStoring()) arc.Write(Remap, unsigned(Count));
	else arc.Read(Remap, unsigned(Count));
	for (int i = 0; i < Count; ++i)
	{
		arc << Colors[i];
	}
}

// Returns null for the invalid kind, an unknown kind, an index past the list, or an empty slot
// such as blood number 0. Callers must check; the table still belongs to its list.
FRemapTable *TranslationToTable(int translation)
{
	unsigned kind = GetTranslationType(translation);
	unsigned index = GetTranslationIndex(translation);
	if (kind == TRANSLATION_Invalid || kind >= NUM_TRANSLATION_TABLES) return nullptr;
	if (index >= translationtables[kind].Size()) return nullptr;
	return translationtables[kind][index];
}

int PushIdentityTable(int kind)
{
	FRemapTable *table = new FRemapTable;
	table->MakeIdentity();
	return int(translationtables[kind].Push(table));
}

// The ice table's colours, coldest first.
static const BYTE IcePalette[16][3] =
{
	{ 10, 8, 18 }, { 15, 15, 26 }, { 20, 16, 36 }, { 30, 26, 46 },
	{ 40, 36, 57 }, { 50, 46, 67 }, { 59, 57, 78 }, { 69, 67, 88 },
	{ 79, 77, 99 }, { 89, 87, 109 }, { 99, 97, 120 }, { 109, 107, 130 },
	{ 118, 118, 141 }, { 128, 128, 151 }, { 138, 138, 162 }, { 148, 148, 172 },
};

static void SetStandard(FRemapTable *table, int i, int index)
{
	table->Remap[i] = BYTE(index);
	PalEntry c = GPalette.Entries[index];
	table->Colors[i] = PalEntry(255, c.GetRed(), c.GetGreen(), c.GetBlue());
}

// Rebuilds the fixed tables from the current game palette. The push order matters, since list
// positions serve as numbers: a player's number selects the table in the Players, PlayersExtra and
// RainPillar lists.
void R_InitTranslationTables()
{
	R_DeinitTranslationTables();
	for (int i = 0; i < 8; ++i)
	{
		PushIdentityTable(TRANSLATION_Players);
		PushIdentityTable(TRANSLATION_PlayersExtra);
		PushIdentityTable(TRANSLATION_RainPillar);
	}
	PushIdentityTable(TRANSLATION_Players);
	for (int i = 0; i < 8; ++i) PushIdentityTable(TRANSLATION_Standard);
	for (int i = 0; i < 32; ++i) PushIdentityTable(TRANSLATION_PlayerCorpses);

	TArray<FRemapTablePtr> &standard = translationtables[TRANSLATION_Standard];
	if (gameinfo.gametype & (GAME_Tolm | GAME_Plim))
	{
		for (int i = 112; i <= 127; ++i)
		{
			// The low four bits give the position within a row of 16: 112 becomes 96 and 127
			// becomes 111, so shades keep their order.
			SetStandard(standard[0], i, 96 + (i & 15));
			SetStandard(standard[1], i, 64 + (i & 15));
			SetStandard(standard[2], i, 32 + (i & 15));
		}
	}
	else if (gameinfo.gametype == GAME_Umbrane)
	{
		for (int i = 225; i <= 240; ++i)
		{
			SetStandard(standard[0], i, i - 111);
			SetStandard(standard[1], i, i - 80);
			SetStandard(standard[2], i, i - 35);
		}
	}
	else if (gameinfo.gametype == GAME_Kestel)
	{
		for (int i = 32; i <= 63; ++i)
		{
			int n = i & 15;
			const int v[7] = { i - 32, i - 32, 208 + n, 208 + n, i - 32, i - 32, i - 32 };
			// Only Remap is set in this branch. The colours are filled in by the last loop, once
			// every index is final.
			for (int t = 0; t < 7; ++t) standard[t]->Remap[i] = BYTE(v[t]);
		}
		for (int i = 80; i <= 95; ++i)
		{
			int n = i & 15;
			standard[4]->Remap[i] = BYTE(128 + n);
			standard[5]->Remap[i] = BYTE(16 + n);
			standard[6]->Remap[i] = BYTE(64 + n);
		}
		for (int i = 128; i <= 143; ++i)
		{
			int n = i & 15;
			const int v[7] = { 64 + n, 176 + n, 16 + n, 48 + n, 80 + n, 96 + n, 144 + n };
			for (int t = 0; t < 7; ++t) standard[t]->Remap[i] = BYTE(v[t]);
		}
		for (int i = 192; i <= 207; ++i)
		{
			int n = i & 15;
			standard[4]->Remap[i] = BYTE(160 + n);
			standard[5]->Remap[i] = BYTE(32 + n);
			standard[6]->Remap[i] = BYTE(n);
		}
		for (int i = 208; i <= 223; ++i)
		{
			int n = i & 15;
			standard[4]->Remap[i] = BYTE(176 + n);
			standard[5]->Remap[i] = BYTE(48 + n);
			standard[6]->Remap[i] = BYTE(16 + n);
		}
		for (int i = 241; i <= 246; ++i) standard[0]->Remap[i] = BYTE(223 + (i & 15));
		for (int i = 247; i <= 251; ++i) standard[0]->Remap[i] = BYTE(i - 6);
		// The loop over 192..207 has just given this entry index 0, the transparent one. This line
		// must come after it to replace that with 1.
		standard[6]->Remap[192] = 1;
		for (int t = 0; t < 7; ++t)
		{
			// Also passes over entries that no row above touched; they still map to themselves and
			// get their own palette colour.
			for (int i = 32; i <= 251; ++i) SetStandard(standard[t], i, standard[t]->Remap[i]);
		}
	}

	// Ice: every colour by its brightness to one of sixteen icy blues.
	FRemapTable *ice = standard[7];
	BYTE icematch[16];
	for (int i = 0; i < 16; ++i)
	{
		icematch[i] = ColorMatcher.Pick(IcePalette[i][0], IcePalette[i][1], IcePalette[i][2]);
	}
	for (int i = 0; i < 256; ++i)
	{
		PalEntry c = GPalette.Entries[i];
		// The weights add up to 257, so white gives 255 * 257 = 65535, and shifting by 12 yields
		// 15, the last ice colour. A grey of 128 gives 32896 and level 8.
		int v = (c.GetRed() * 77 + c.GetGreen() * 143 + c.GetBlue() * 37) >> 12;
		ice->Remap[i] = icematch[v];
		ice->Colors[i] = PalEntry(255, IcePalette[v][0], IcePalette[v][1], IcePalette[v][2]);
	}
}

void R_DeinitTranslationTables()
{
	for (auto &tables : translationtables)
	{
		for (unsigned i = 0; i < tables.Size(); ++i)
		{
			delete tables[i].Ptr;
		}
		tables.Clear();
	}
	BloodTranslationColors.Clear();
}

// Numbers for this kind start again at 0 afterwards, so translation values given out earlier must
// no longer be used.
void R_FreeScriptedTranslations()
{
	TArray<FRemapTablePtr> &scripted = translationtables[TRANSLATION_LevelScripted];
	for (unsigned i = 0; i < scripted.Size(); ++i)
	{
		delete scripted[i].Ptr;
	}
	scripted.Clear();
}

// Returns the number of the table for this colour, making it on first request. Only red, green and
// blue are compared, so colours that differ in alpha share a table.
int CreateBloodTranslation(PalEntry color)
{
	if (BloodTranslationColors.Size() == 0)
	{
		// Index 0 is no blood translation.
		BloodTranslationColors.Push(0);
		translationtables[TRANSLATION_Blood].Push(nullptr);
	}
	for (unsigned i = 1; i < BloodTranslationColors.Size(); ++i)
	{
		PalEntry c = BloodTranslationColors[i];
		if (c.GetRed() == color.GetRed() && c.GetGreen() == color.GetGreen() && c.GetBlue() == color.GetBlue())
		{
			return int(i);
		}
	}
	// The size includes the unused slot 0, so the limit allows one colour fewer than the constant.
	if (BloodTranslationColors.Size() >= MAX_DECORATE_TRANSLATIONS)
	{
		I_Error("Too many blood colors");
	}
	FRemapTable *trans = new FRemapTable;
	for (int i = 0; i < 256; ++i)
	{
		PalEntry pe = GPalette.Entries[i];
		// The brightest component serves as the shade, so strongly coloured entries stay as bright
		// as greys. For a red of 200 and an entry whose maximum is 128, the result is 200 * 128 /
		// 255 = 100.
		int m = MAX(MAX(int(pe.GetRed()), int(pe.GetGreen())), int(pe.GetBlue()));
		PalEntry e(0, color.GetRed() * m / 255, color.GetGreen() * m / 255, color.GetBlue() * m / 255);
		trans->Remap[i] = ColorMatcher.Pick(e);
		trans->Colors[i] = e;
	}
	translationtables[TRANSLATION_Blood].Push(trans);
	return int(BloodTranslationColors.Push(color));
}

//==========================================================================
// Player translations
//==========================================================================

// Entries start..end become pal1..pal2 spread evenly; true when every entry maps to itself.
static bool SetRange(FRemapTable *table, int start, int end, int pal1, int pal2)
{
	bool identity = true;
	if (start == end)
	{
		int index = (pal1 + pal2) / 2;
		table->Remap[start] = BYTE(index);
		identity = index == start;
	}
	else
	{
		for (int i = start; i <= end; ++i)
		{
			// Multiplies before dividing so that the last entry lands exactly on pal2. Entries
			// 0..4 onto 10..20 give 10, 12, 15, 17, 20; a descending pal1..pal2 works as well.
			int index = pal1 + (pal2 - pal1) * (i - start) / (end - start);
			table->Remap[i] = BYTE(index);
			identity &= index == i;
		}
	}
	for (int i = start; i <= end; ++i)
	{
		PalEntry c = GPalette.Entries[table->Remap[i]];
		table->Colors[i] = PalEntry(255, c.GetRed(), c.GetGreen(), c.GetBlue());
	}
	return identity;
}

static void SetRemap(FRemapTable *table, int i, float r, float g, float b)
{
	int ir = clamp(int(255.f * r), 0, 255);
	int ig = clamp(int(255.f * g), 0, 255);
	int ib = clamp(int(255.f * b), 0, 255);
	table->Remap[i] = ColorMatcher.Pick(ir, ig, ib);
	table->Colors[i] = PalEntry(255, BYTE(ir), BYTE(ig), BYTE(ib));
}

static void PaletteHSV(int i, float *h, float *s, float *v)
{
	PalEntry c = GPalette.Entries[i];
	RGBtoHSV(c.GetRed() / 255.f, c.GetGreen() / 255.f, c.GetBlue() / 255.f, h, s, v);
}

// Mixes 20% of the new brightness with 80% of the entry's own, so the pillar keeps most of its
// shading. A new value of 1.0 on an entry of 0.5 gives 0.6.
static void SetPillarRemap(FRemapTable *table, int i, float h, float s, float v)
{
	float ph, ps, pv, r, g, b;
	PaletteHSV(i, &ph, &ps, &pv);
	HSVtoRGB(&r, &g, &b, h, s, v * 0.2f + pv * 0.8f);
	SetRemap(table, i, r, g, b);
}

// Resets the whole table first, then recolours the skin's range, so nothing from a previous colour
// survives. A usable colour set takes precedence; otherwise the game type picks the formula.
// altMap and pillarMap may be null.
void R_CreatePlayerTranslation(float h, float s, float v, const FPlayerColorSet *colorset, FPlayerSkin *skin,
	FRemapTable *table, FRemapTable *altMap, FRemapTable *pillarMap)
{
	if (skin != nullptr && skin->othergame)
	{
		for (int i = 0; i < table->Count && i < 256; ++i)
		{
			table->Remap[i] = OtherGameSkinRemap[i];
			table->Colors[i] = OtherGameSkinPalette[i];
		}
	}
	else
	{
		for (int i = 0; i < table->Count && i < 256; ++i)
		{
			table->Remap[i] = BYTE(i);
			table->Colors[i] = GPalette.Entries[i];
		}
	}
	// Starts at 1 so that entry 0 keeps the alpha it was given above.
	for (int i = 1; i < table->Count; ++i)
	{
		PalEntry c = table->Colors[i];
		table->Colors[i] = PalEntry(255, c.GetRed(), c.GetGreen(), c.GetBlue());
	}

	int start = skin != nullptr ? skin->range0start : 0;
	int end = skin != nullptr ? skin->range0end : 0;
	// The range comes from class definitions and skins; a table of fewer entries keeps its end.
	end = MIN(end, table->Count - 1);
	// A range of 0..0 means the skin has nothing to recolour. The table is marked inert, and its
	// native palette is still refreshed because the reset above changed the contents.
	if ((start == 0 && end == 0) || start > end)
	{
		table->Inert = true;
		table->UpdateNative();
		return;
	}
	table->Inert = false;
	const float range = float(end - start + 1);
	// The branches below modify s and v as they go, while later steps still need the values passed
	// in.
	const float sstart = s, vstart = v;
	const uint32_t game = gameinfo.gametype;

	// A colour set whose remap lump is too short is not used.
	FMemLump setlump;
	if (colorset != nullptr && colorset->Lump >= 0)
	{
		// The loop below reads the lump at palette positions up to 255. Clearing colorset here
		// makes the game's own formula take over.
		if (Wads.LumpLength(colorset->Lump) < 256) colorset = nullptr;
		else setlump = Wads.ReadLump(colorset->Lump);
	}

	if (colorset != nullptr)
	{
		bool identity = true;
		if (colorset->Lump < 0)
		{
			identity &= SetRange(table, start, end, colorset->FirstColor, colorset->LastColor);
			for (int i = 0; i < colorset->NumExtraRanges && i < 6; ++i)
			{
				const FPlayerColorSet::ExtraRange &x = colorset->Extra[i];
				if (x.RangeStart >= table->Count || x.RangeEnd >= table->Count) continue;
				identity &= SetRange(table, MIN(x.RangeStart, x.RangeEnd), MAX(x.RangeStart, x.RangeEnd),
					x.FirstColor, x.LastColor);
			}
		}
		else
		{
			const BYTE *bytes = static_cast<const BYTE *>(setlump.GetMem());
			for (int i = start; i <= end; ++i)
			{
				table->Remap[i] = GPalette.IndexRemap[bytes[i]];
				identity &= table->Remap[i] == i;
				PalEntry c = GPalette.Entries[table->Remap[i]];
				table->Colors[i] = PalEntry(255, c.GetRed(), c.GetGreen(), c.GetBlue());
			}
		}
		// Inert only if every range written, extra ones included, mapped each entry to itself.
		table->Inert = identity;
	}
	else if (game & GAME_TolmKestelPlim)
	{
		s -= 0.23f;
		v += 0.1f;
		float r, g, b;
		for (int i = start; i <= end; ++i)
		{
			// Clamps only the values passed on, not the running s and v, so the ramp keeps its
			// slope. With v = 1 and 16 entries, it starts at 1.1, shown as 1, and ends near 0.22.
			HSVtoRGB(&r, &g, &b, h, clamp(s, 0.f, 1.f), clamp(v, 0.f, 1.f));
			SetRemap(table, i, r, g, b);
			s += 0.23f / range;
			v += -0.94112f / range;
		}
	}
	else if (game == GAME_Umbrane)
	{
		float r, g, b;
		for (int i = start; i <= end; ++i)
		{
			// Brightness rises along the range here. With vstart = 1 and 16 entries, it starts
			// near 0.76 and would end near 1.16, which is cut to 1.
			v = clamp((0.418916f / range) * float(i - start) + vstart - 0.2352937f, 0.f, 1.f);
			HSVtoRGB(&r, &g, &b, h, s, v);
			SetRemap(table, i, r, g, b);
		}
		if (altMap != nullptr && pillarMap != nullptr)
		{
			float salt = MIN(1.3f * sstart, 1.f);
			float valt = MIN(1.3f * vstart, 1.f);
			for (int i = 145; i <= 168; ++i)
			{
				float as = MIN(salt, 0.8965f - 0.0962f * float(i - 161));
				float av = MIN(1.f, (0.2102f + 0.0489f * float(i - 144)) * valt);
				HSVtoRGB(&r, &g, &b, h, as, av);
				SetRemap(altMap, i, r, g, b);
				SetPillarRemap(pillarMap, i, h, as, av);
			}
			altMap->UpdateNative();
		}
	}
	else if (game == GAME_Sorvu)
	{
		static const float playpal[9] = { 0.28f, 0.32f, 0.38f, 0.42f, 0.47f, 0.5f, 0.58f, 0.71f, 0.83f };
		static const float sats[18] = { 0.95f, 0.96f, 0.89f, 0.97f, 0.97f, 1.f, 1.f, 1.f, 0.97f, 0.99f, 0.87f,
			0.77f, 0.69f, 0.62f, 0.57f, 0.47f, 0.43f, 0.f };
		static const float vals[18] = { 0.16f, 0.19f, 0.22f, 0.25f, 0.31f, 0.35f, 0.38f, 0.41f, 0.47f, 0.54f,
			0.6f, 0.65f, 0.71f, 0.77f, 0.83f, 0.89f, 0.94f, 1.f };
		bool play = skin != nullptr && skin->sprite >= 0 && unsigned(skin->sprite) < sprites.Size() &&
			strncmp(sprites[skin->sprite].name, "PLAY", 4) == 0;
		int whole = MAX(int(range), 1);
		float r, g, b;
		for (int i = start; i <= end; ++i)
		{
			if (play)
			{
				// Spreads the nine steps over a range of any length. With 22 entries, the first
				// three use step 0 and the last uses 21 * 9 / 22 = 8.
				int k = MIN((i - start) * 9 / whole, 8);
				HSVtoRGB(&r, &g, &b, h, s, playpal[k] * vstart);
			}
			else
			{
				int k = MIN((i - start) * 18 / whole, 17);
				HSVtoRGB(&r, &g, &b, h, sats[k] * sstart, vals[k] * vstart);
			}
			SetRemap(table, i, r, g, b);
		}
	}

	// Separate from the chain above, so it also runs when a colour set was used. If that set
	// covers exactly 164..185 the finished table is copied, so this block must follow the code
	// that fills it.
	if (game == GAME_Sorvu && altMap != nullptr)
	{
		if (colorset != nullptr && start == 164 && end == 185)
		{
			*altMap = *table;
		}
		else
		{
			float r, g, b, ph, ps, pv;
			for (int i = 164; i <= 185; ++i)
			{
				PaletteHSV(i, &ph, &ps, &pv);
				// Scales each entry's own saturation and brightness and replaces its hue, so the
				// shading of the palette survives in the player's colour.
				HSVtoRGB(&r, &g, &b, h, ps * sstart, pv * vstart);
				SetRemap(altMap, i, r, g, b);
			}
		}
		altMap->UpdateNative();
	}
	table->UpdateNative();
}

// Does nothing for a player number out of range or before the tables exist. A skin number outside
// the skins array is passed on as no skin, which makes the table inert.
void R_BuildPlayerTranslation(int player)
{
	if (player < 0 || player >= MAXPLAYERS) return;
	FRemapTable *table = TranslationToTable(TRANSLATION(TRANSLATION_Players, player));
	if (table == nullptr) return;
	float h, s, v;
	FPlayerColorSet *colorset;
	D_GetPlayerColor(player, &h, &s, &v, &colorset);
	int skin = players[player].userinfo.GetSkin();
	FPlayerSkin *theskin = skin >= 0 && size_t(skin) < numskins ? &skins[skin] : nullptr;
	R_CreatePlayerTranslation(h, s, v, colorset, theskin, table,
		TranslationToTable(TRANSLATION(TRANSLATION_PlayersExtra, player)),
		TranslationToTable(TRANSLATION(TRANSLATION_RainPillar, player)));
}

// Fills a table supplied by the caller from a packed RGB colour. No extra tables are passed, so
// the steps that write to them are skipped.
void R_GetPlayerTranslation(int color, const FPlayerColorSet *colorset, FPlayerSkin *skin, FRemapTable *table)
{
	float h, s, v;
	PalEntry c = uint32_t(color);
	RGBtoHSV(c.GetRed() / 255.f, c.GetGreen() / 255.f, c.GetBlue() / 255.f, &h, &s, &v);
	R_CreatePlayerTranslation(h, s, v, colorset, skin, table, nullptr, nullptr);
}
