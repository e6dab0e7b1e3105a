// SoundFont 2 files: reading and checking the RIFF structure into tables, normalising the zones,
// turning drum kits into per-key entries, and building instruments by combining the preset's and
// the instrument's generators into one region per matching sample. Sample data is read only when
// a region needs it.
#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "sf2.h"
#include "files.h"
#include "templates.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"
#include "timidity.h"

using namespace Timidity;

namespace
{

// Thrown by the reading helpers and ParseLIST on a short read, a failed seek or a chunk that runs
// past the end of the file; ReadSF2 catches this and the two types below and turns them into
// messages.
struct CIOErr {};
struct CBadForm {};
struct CBadVer {};

// The table row is chosen by a generator's Oper, and StructIndex says where its amount goes in a
// composite.
struct GenDef
{
	// These limits apply to the sum of instrument and preset amounts in AddPresetGenerators;
	// SetInstrumentGenerators stores amounts without checking them.
	int16_t Min, Max;
	int8_t StructIndex;	// composite slot, -1 none
	uint8_t Flags;
	int16_t Default;
};

enum
{
	// A preset amount for such a generator is skipped, so the value left by the instrument or the
	// default stands.
	GENF_InstrOnly = 1,
	GENF_Range = 4,
	// A sum at or below -32768 is kept as -32768 instead of being raised to Min. With Min at
	// -12000, -13000 becomes -12000 but -33000 becomes -32768.
	GENF_32768_Ok = 16,
};

// The row number is the generator number, so rows must not be moved or left out. Row 17, for
// example, feeds slot 13 (pan) and limits it to -500..500. Rows 41, 43, 44 and 53 have no slot
// because CheckZones stores their amounts in the zone itself.
const GenDef GenDefs[59] = {
	{ 0, 32767, 38, 0x01, 0 },
	{ -32768, 0, 40, 0x01, 0 },
	{ -32768, 32767, 42, 0x01, 0 },
	{ -32768, 32767, 44, 0x01, 0 },
	{ 0, 32767, 39, 0x01, 0 },
	{ -12000, 12000, 3, 0x00, 0 },
	{ -12000, 12000, 4, 0x00, 0 },
	{ -12000, 12000, 5, 0x00, 0 },
	{ 1500, 13500, 6, 0x00, 13500 },
	{ 0, 960, 7, 0x00, 0 },
	{ -12000, 12000, 8, 0x00, 0 },
	{ -12000, 12000, 9, 0x00, 0 },
	{ -32768, 0, 41, 0x00, 0 },
	{ -960, 960, 10, 0x00, 0 },
	{ 0, 0, -1, 0x00, 0 },
	{ 0, 1000, 11, 0x00, 0 },
	{ 0, 1000, 12, 0x00, 0 },
	{ -500, 500, 13, 0x00, 0 },
	{ 0, 0, -1, 0x00, 0 },
	{ 0, 0, -1, 0x00, 0 },
	{ 0, 0, -1, 0x00, 0 },
	{ -12000, 5000, 14, 0x10, -12000 },
	{ -16000, 4500, 15, 0x00, 0 },
	{ -12000, 5000, 16, 0x10, -12000 },
	{ -16000, 4500, 17, 0x00, 0 },
	{ -12000, 5000, 18, 0x10, -12000 },
	{ -12000, 8000, 19, 0x10, -12000 },
	{ -12000, 5000, 20, 0x10, -12000 },
	{ -12000, 8000, 21, 0x00, -12000 },
	{ 0, 1000, 22, 0x00, 0 },
	{ -12000, 8000, 23, 0x00, -12000 },
	{ -1200, 1200, 24, 0x00, 0 },
	{ -1200, 1200, 25, 0x00, 0 },
	{ -12000, 5000, 26, 0x10, -12000 },
	{ -12000, 8000, 27, 0x10, -12000 },
	{ -12000, 5000, 28, 0x10, -12000 },
	{ -12000, 5000, 29, 0x00, -12000 },
	{ 0, 1440, 30, 0x00, 0 },
	{ -12000, 8000, 31, 0x00, -12000 },
	{ -1200, 1200, 32, 0x00, 0 },
	{ -1200, 1200, 33, 0x00, 0 },
	{ -32768, 32767, -1, 0x0A, 0 },
	{ 0, 0, -1, 0x00, 0 },
	{ 0, 127, -1, 0x04, 0 },
	{ 0, 127, -1, 0x04, 0 },
	{ -32768, 32767, 43, 0x01, 0 },
	{ 0, 127, 46, 0x01, -1 },
	{ 1, 127, 47, 0x01, -1 },
	{ 0, 1440, 34, 0x00, 0 },
	{ 0, 0, -1, 0x00, 0 },
	{ -32768, 32767, 45, 0x01, 0 },
	{ -120, 120, 35, 0x00, 0 },
	{ -99, 99, 36, 0x00, 0 },
	{ -32768, 32767, -1, 0x09, 0 },
	{ -32768, 32767, 48, 0x01, 0 },
	{ 0, 0, -1, 0x00, 0 },
	{ 0, 1200, 37, 0x00, 100 },
	{ 1, 127, 49, 0x01, 0 },
	{ 0, 127, 50, 0x01, -1 },
};

// Composite slots by meaning.
enum
{
	// These numbers must agree with the StructIndex column of GenDefs, since generators are
	// written through that column and read back through these names.
	S_KeyRange = 0, S_VelRange = 1,
	S_Pan = 13,
	S_DelayVolEnv = 26, S_AttackVolEnv, S_HoldVolEnv, S_DecayVolEnv, S_SustainVolEnv, S_ReleaseVolEnv,
	S_InitialAttenuation = 34, S_CoarseTune, S_FineTune, S_ScaleTuning,
	S_StartAddrsOffset = 38, S_StartAddrsCoarseOffset, S_EndAddrsOffset, S_EndAddrsCoarseOffset,
	S_StartLoopAddrsOffset, S_StartLoopAddrsCoarseOffset, S_EndLoopAddrsOffset, S_EndLoopAddrsCoarseOffset,
	S_Keynum = 46, S_Velocity, S_SampleModes, S_ExclusiveClass, S_OverridingRootKey,
};

// The values a region has before any generator is applied. Keynum, velocity and root key start at
// -1, which lies outside the key range and so means "not set".
struct DefaultComposite
{
	SFGenComposite gen;
	DefaultComposite()
	{
		memset(&gen, 0, sizeof(gen));
		// Generators without a slot are passed over, as an index of -1 would write in front of the
		// array.
		for (int i = 0; i < 59; ++i)
		{
			if (GenDefs[i].StructIndex >= 0)
			{
				gen.slot[GenDefs[i].StructIndex] = GenDefs[i].Default;
			}
		}
		// Ranges are packed with the low end in the low byte and the high end in the high byte, so
		// 127 << 8 is 0..127, the full range.
		gen.slot[S_KeyRange] = int16_t(127 << 8);
		gen.slot[S_VelRange] = int16_t(127 << 8);
		gen.slot[2] = 0;
	}
};

const SFGenComposite &DefaultGenerators()
{
	// Built on the first call and shared from then on; BuildComposite copies it before changing
	// anything.
	static const DefaultComposite def;
	return def.gen;
}

// The first character lands in the lowest byte, which is the order read_id uses, so tags compare
// as plain integers on any host.
#define MAKE_ID(a, b, c, d) (uint32_t(a) | (uint32_t(b) << 8) | (uint32_t(c) << 16) | (uint32_t(d) << 24))

const uint32_t ID_RIFF = MAKE_ID('R', 'I', 'F', 'F');
const uint32_t ID_LIST = MAKE_ID('L', 'I', 'S', 'T');
const uint32_t ID_sfbk = MAKE_ID('s', 'f', 'b', 'k');
const uint32_t ID_INFO = MAKE_ID('I', 'N', 'F', 'O');
const uint32_t ID_sdta = MAKE_ID('s', 'd', 't', 'a');
const uint32_t ID_pdta = MAKE_ID('p', 'd', 't', 'a');
const uint32_t ID_ifil = MAKE_ID('i', 'f', 'i', 'l');
const uint32_t ID_smpl = MAKE_ID('s', 'm', 'p', 'l');
const uint32_t ID_sm24 = MAKE_ID('s', 'm', '2', '4');
const uint32_t ID_phdr = MAKE_ID('p', 'h', 'd', 'r');
const uint32_t ID_pbag = MAKE_ID('p', 'b', 'a', 'g');
const uint32_t ID_pmod = MAKE_ID('p', 'm', 'o', 'd');
const uint32_t ID_pgen = MAKE_ID('p', 'g', 'e', 'n');
const uint32_t ID_inst = MAKE_ID('i', 'n', 's', 't');
const uint32_t ID_ibag = MAKE_ID('i', 'b', 'a', 'g');
const uint32_t ID_imod = MAKE_ID('i', 'm', 'o', 'd');
const uint32_t ID_igen = MAKE_ID('i', 'g', 'e', 'n');
const uint32_t ID_shdr = MAKE_ID('s', 'h', 'd', 'r');

// A drum kit cannot expand into more entries than this; the rest is ignored.
const unsigned MAX_PERCUSSION = 65536;
// Nor can one instrument hold more regions than the loaders' allocator gives room for.
const int MAX_REGIONS = 2097152 / int(sizeof(Timidity::Sample));
// Zone counts multiply (preset zones, keys, instrument zones): translating the drum kits, or
// building one preset, looks at no more instrument zones than this, so that a hostile file
// cannot keep either going for minutes. Real fonts stay far below it.
const int64_t MAX_ZONE_VISITS = int64_t(1) << 25;

uint32_t read_id(FileReader *f)
{
	uint8_t b[4];
	if (f->Read(b, 4) != 4) throw CIOErr();
	return MAKE_ID(b[0], b[1], b[2], b[3]);
}

// Puts the little-endian value together byte by byte, so the host's byte order does not matter.
// The top byte is widened first because shifting it as an int could reach the sign bit.
uint32_t read_dword(FileReader *f)
{
	uint8_t b[4];
	if (f->Read(b, 4) != 4) throw CIOErr();
	return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
}

uint16_t read_uword(FileReader *f)
{
	uint8_t b[2];
	if (f->Read(b, 2) != 2) throw CIOErr();
	return uint16_t(b[0] | (b[1] << 8));
}

int16_t read_sword(FileReader *f)
{
	return int16_t(read_uword(f));
}

uint8_t read_byte(FileReader *f)
{
	uint8_t b;
	if (f->Read(&b, 1) != 1) throw CIOErr();
	return b;
}

int8_t read_char(FileReader *f)
{
	return int8_t(read_byte(f));
}

// The name field is 20 bytes and need not hold a terminator, so the 21st character supplies one.
void read_name(FileReader *f, char name[21])
{
	if (f->Read(name, 20) != 20) throw CIOErr();
	name[20] = 0;
}

// Moves past len bytes plus the pad byte that follows an odd length. The sum is done in 64 bits so
// that a huge length cannot wrap round to a valid position.
void skip_chunk(FileReader *f, uint32_t len)
{
	int64_t target = int64_t(f->Tell()) + len + (len & 1);
	if (target > f->GetLength() || f->Seek(long(target), 0) != 0) throw CIOErr();
}

void SeekTo(FileReader *f, int64_t pos)
{
	if (pos > f->GetLength() || f->Seek(long(pos), 0) != 0) throw CIOErr();
}

// "LIST", its size (which must fit what remains) and the expected list type.
void check_list(FileReader *f, uint32_t id, int64_t filelen, uint32_t &chunklen)
{
	// Leaves the file just after the list type. The returned chunklen still counts those four
	// bytes, which ParseLIST takes off again.
	if (read_id(f) != ID_LIST) throw CBadForm();
	chunklen = read_dword(f);
	// The 8 is for the tag and the size field, which chunklen leaves out; widening first keeps a
	// length near 2^32 from wrapping.
	if (int64_t(chunklen) + 8 > filelen) throw CBadForm();
	if (chunklen < 4) throw CBadForm();
	if (read_id(f) != id) throw CBadForm();
}

typedef void (*ChunkHandler)(SFFile *sf2, FileReader *f, uint32_t chunkid, uint32_t chunklen);

// A handler table ends with an entry whose ID is 0.
struct ListHandler
{
	uint32_t ID;
	ChunkHandler Parser;
};

// Walks the chunks of one list and hands the known ones to their handlers, in file order. Handlers
// that depend on an earlier table check for it themselves.
void ParseLIST(SFFile *sf2, FileReader *f, uint32_t chunklen, const ListHandler *handlers)
{
	int64_t remaining = int64_t(chunklen) - 4;
	while (remaining > 0)
	{
		uint32_t id = read_id(f);
		uint32_t len = read_dword(f);
		if (int64_t(len) + 8 > remaining) throw CBadForm();
		// A missing pad byte after the last chunk is tolerated: with 13 bytes remaining and a
		// length of 5, the result is 13 - 14 = -1 and the loop ends.
		remaining -= int64_t(len) + (len & 1) + 8;
		int64_t start = f->Tell();
		// The sizes around a chunk are claims too: one that goes past the end of the file is
		// a file cut short, found before a table is sized by it.
		if (start + int64_t(len) > f->GetLength()) throw CIOErr();
		const ListHandler *h;
		for (h = handlers; h->ID != 0; ++h)
		{
			if (h->ID == id)
			{
				break;
			}
		}
		// A chunk without a handler is not an error; the seek below steps over it.
		if (h->ID != 0)
		{
			h->Parser(sf2, f, id, len);
		}
		// Whatever a handler read, the next chunk starts after this one and its pad byte.
		SeekTo(f, start + len + (len & 1) > f->GetLength() ? start + len : start + len + (len & 1));
	}
}

// Accepts major version 2 alone. Storing the minor version also replaces the -1 set by ReadSF2,
// which is how a file without this chunk is noticed.
void ParseIfil(SFFile *sf2, FileReader *f, uint32_t, uint32_t chunklen)
{
	if (chunklen != 4) throw CBadForm();
	uint16_t major = read_uword(f);
	uint16_t minor = read_uword(f);
	if (major != 2) throw CBadVer();
	sf2->MinorVersion = minor;
}

void ParseSmpl(SFFile *sf2, FileReader *f, uint32_t, uint32_t chunklen)
{
	// The first sample chunk counts and later ones are ignored.
	if (sf2->SizeSampleData != 0 || sf2->SampleDataOffset != 0)
	{
		return;
	}
	if (chunklen & 1) throw CBadForm();
	sf2->SampleDataOffset = f->Tell();
	// Sizes and sample positions are counted in 16-bit frames, while SampleDataOffset is in bytes.
	sf2->SizeSampleData = chunklen >> 1;
}

void ParseSm24(SFFile *sf2, FileReader *f, uint32_t, uint32_t chunklen)
{
	// The low bytes are taken up from minor version 4 on, so the ifil chunk must have been parsed
	// first. Here the size is in bytes, one for each frame.
	if (sf2->MinorVersion > 3 && sf2->SampleDataLSBOffset == 0)
	{
		sf2->SampleDataLSBOffset = f->Tell();
		sf2->SizeSampleDataLSB = chunklen;
	}
}

void ParsePhdr(SFFile *sf2, FileReader *f, uint32_t, uint32_t chunklen)
{
	// A record is 38 bytes: name 20, three words 6, and 12 that are skipped. The minimum is one
	// preset plus the terminal record, which just marks where the last preset's zones end.
	if (chunklen < 38 * 2 || chunklen % 38 != 0) throw CBadForm();
	// A second table would replace the first, which would then be lost to the destructor.
	if (sf2->Presets != nullptr) throw CBadForm();
	sf2->NumPresets = chunklen / 38;
	// The array belongs to sf2 at once, so an exception part way through is cleaned up when
	// ReadSF2 deletes the font.
	sf2->Presets = new SFPreset[sf2->NumPresets]();
	for (int i = 0; i < sf2->NumPresets; ++i)
	{
		SFPreset *p = &sf2->Presets[i];
		read_name(f, p->Name);
		p->Program = read_uword(f);
		p->Bank = read_uword(f);
		p->BagIndex = read_uword(f);
		p->LoadOrder = 0;
		p->bHasGlobalZone = 0;
		skip_chunk(f, 12);
		// A preset's zones run from its BagIndex up to that of the next record, so the indexes
		// must not go down. Equal ones mean an empty preset.
		if (i > 0 && p->BagIndex < p[-1].BagIndex) throw CBadForm();
	}
}

// Reads the preset or the instrument zones, depending on chunkid. The table that points into them
// must come first in the file, since its terminal record tells how many zones to expect.
void ParseBag(SFFile *sf2, FileReader *f, uint32_t chunkid, uint32_t chunklen)
{
	SFBag **bags;
	int *numbags;
	int lastindex;

	if (chunkid == ID_pbag)
	{
		if (sf2->Presets == nullptr || sf2->PresetBags != nullptr) throw CBadForm();
		bags = &sf2->PresetBags;
		numbags = &sf2->NumPresetBags;
		lastindex = sf2->Presets[sf2->NumPresets - 1].BagIndex;
	}
	else
	{
		if (sf2->Instruments == nullptr || sf2->InstrBags != nullptr) throw CBadForm();
		bags = &sf2->InstrBags;
		numbags = &sf2->NumInstrBags;
		lastindex = sf2->Instruments[sf2->NumInstruments - 1].BagIndex;
	}
	if (chunklen & 3) throw CBadForm();
	int count = chunklen >> 2;
	// The terminal record points at the terminal zone. If it holds 3, there are zones 0 to 2 plus
	// the terminal one, 4 in total. Together with the rising indexes this keeps each zone range,
	// and the zone after it, inside the array.
	if (count != lastindex + 1) throw CBadForm();
	*numbags = count;
	*bags = new SFBag[count]();
	uint16_t prevgen = 0, prevmod = 0;
	for (int i = 0; i < count; ++i)
	{
		SFBag *b = &(*bags)[i];
		uint16_t gen = read_uword(f);
		uint16_t mod = read_uword(f);
		// Generator indexes delimit a zone's generators just as zone indexes delimit a preset's
		// zones. Modulator indexes are checked the same way but not stored.
		if (gen < prevgen || mod < prevmod) throw CBadForm();
		prevgen = gen;
		prevmod = mod;
		b->GenIndex = gen;
		// Full ranges and no target are the starting point; CheckZones later fills in what the
		// generators say.
		b->KeyRange.Lo = 0;
		b->KeyRange.Hi = 127;
		b->VelRange.Lo = 0;
		b->VelRange.Hi = 127;
		b->Target = -1;
	}
}

// Modulators are not used; a table that is not made of whole 10-byte records still rejects the
// file.
void ParseMod(SFFile *, FileReader *, uint32_t, uint32_t chunklen)
{
	if (chunklen % 10 != 0) throw CBadForm();
}

// Works as ParseBag does, one level down: the zones must already be read, and the terminal zone's
// GenIndex fixes the number of generators.
void ParseGen(SFFile *sf2, FileReader *f, uint32_t chunkid, uint32_t chunklen)
{
	SFGenerator **gens;
	int *numgens;
	int lastindex;

	if (chunkid == ID_pgen)
	{
		if (sf2->PresetBags == nullptr || sf2->PresetGenerators != nullptr) throw CBadForm();
		gens = &sf2->PresetGenerators;
		numgens = &sf2->NumPresetGenerators;
		lastindex = sf2->PresetBags[sf2->NumPresetBags - 1].GenIndex;
	}
	else
	{
		if (sf2->InstrBags == nullptr || sf2->InstrGenerators != nullptr) throw CBadForm();
		gens = &sf2->InstrGenerators;
		numgens = &sf2->NumInstrGenerators;
		lastindex = sf2->InstrBags[sf2->NumInstrBags - 1].GenIndex;
	}
	if (chunklen & 3) throw CBadForm();
	int count = chunklen >> 2;
	// Since the GenIndex values do not decrease and the last one equals count - 1, none of them
	// can point outside this table.
	if (count != lastindex + 1) throw CBadForm();
	*numgens = count;
	*gens = new SFGenerator[count]();
	for (int i = 0; i < count; ++i)
	{
		(*gens)[i].Oper = read_uword(f);
		(*gens)[i].Amount = read_sword(f);
	}
}

void ParseInst(SFFile *sf2, FileReader *f, uint32_t, uint32_t chunklen)
{
	// A record is a 20-byte name and a 2-byte zone index. As with presets, at least one instrument
	// and the terminal record are needed.
	if (chunklen < 22 * 2 || chunklen % 22 != 0) throw CBadForm();
	if (sf2->Instruments != nullptr) throw CBadForm();
	sf2->NumInstruments = chunklen / 22;
	sf2->Instruments = new SFInst[sf2->NumInstruments]();
	for (int i = 0; i < sf2->NumInstruments; ++i)
	{
		SFInst *inst = &sf2->Instruments[i];
		read_name(f, inst->Name);
		inst->BagIndex = read_uword(f);
		inst->Pad = 0;
		inst->bHasGlobalZone = 0;
		if (i > 0 && inst->BagIndex < inst[-1].BagIndex) throw CBadForm();
	}
}

void ParseShdr(SFFile *sf2, FileReader *f, uint32_t, uint32_t chunklen)
{
	if (chunklen % 46 != 0) throw CBadForm();
	if (sf2->Samples != nullptr) throw CBadForm();
	sf2->NumSamples = chunklen / 46;
	// Samples stays null here, which FinalStructureTest then rejects.
	if (sf2->NumSamples == 0)
	{
		return;
	}
	sf2->Samples = new SFSample[sf2->NumSamples]();
	// Positions are limited to the last frame of the sample data, so the sdta list must be parsed
	// before this one. With 1000 frames, an End of 1000 is stored as 999.
	uint32_t last = sf2->SizeSampleData > 0 ? sf2->SizeSampleData - 1 : 0;
	for (int i = 0; i < sf2->NumSamples; ++i)
	{
		SFSample *s = &sf2->Samples[i];
		s->InMemoryData = nullptr;
		read_name(f, s->Name);
		s->Start = MIN(read_dword(f), last);
		s->End = MIN(read_dword(f), last);
		s->StartLoop = MIN(read_dword(f), last);
		s->EndLoop = MIN(read_dword(f), last);
		s->SampleRate = read_dword(f);
		s->OriginalPitch = read_byte(f);
		s->PitchCorrection = read_char(f);
		s->SampleLink = read_uword(f);
		s->SampleType = read_uword(f);
		// A rate of zero is replaced by a small usable one.
		if (s->SampleRate == 0)
		{
			s->SampleRate = 400;
		}
		// The renderer keeps rates in 31 bits.
		if (s->SampleRate > 0x7FFFFFFF)
		{
			s->SampleRate = 0x7FFFFFFF;
		}
		// Values above 127 are not keys, so the sample is treated as recorded at key 60, middle C.
		if (s->OriginalPitch > 127)
		{
			s->OriginalPitch = 60;
		}
		// The sample keeps its place in the table, as zones refer to samples by index, but
		// LoadSample will refuse it. This also catches positions that became equal through the
		// limit above.
		if (s->End <= s->Start)
		{
			s->SampleType |= SFST_Bad;
		}
	}
}

const ListHandler INFOHandlers[] = { { ID_ifil, ParseIfil }, { 0, nullptr } };
const ListHandler SdtaHandlers[] = { { ID_smpl, ParseSmpl }, { ID_sm24, ParseSm24 }, { 0, nullptr } };
const ListHandler PdtaHandlers[] = {
	{ ID_phdr, ParsePhdr }, { ID_pbag, ParseBag }, { ID_pmod, ParseMod }, { ID_pgen, ParseGen },
	{ ID_inst, ParseInst }, { ID_ibag, ParseBag }, { ID_imod, ParseMod }, { ID_igen, ParseGen },
	{ ID_shdr, ParseShdr }, { 0, nullptr }
};

// Ranges include both ends, so 0..60 and 60..127 overlap at 60. The tests against 128 reject the
// 255 that CheckZones writes into zones it has switched off.
bool Overlap(SFRange a, SFRange b)
{
	return a.Lo < 128 && b.Lo < 128 && a.Lo <= b.Hi && b.Lo <= a.Hi;
}

}

// Returns a finished font that is already linked into Fonts, or null with nothing left behind. The
// caller keeps ownership of f, and its position is unspecified afterwards, which is why font_add
// seeks back before trying the next reader.
SFFile *ReadSF2(const char *filename, FileReader *f)
{
	SFFile *sf2 = nullptr;
	uint32_t filelen;
	try
	{
		// What does not start as a SoundFont is not one: no message.
		if (read_id(f) != ID_RIFF)
		{
			return nullptr;
		}
		filelen = read_dword(f);
		if (read_id(f) != ID_sfbk)
		{
			return nullptr;
		}
	}
	catch (CIOErr &)
	{
		return nullptr;
	}
	errno = 0;
	try
	{
		// The RIFF size counts the four bytes of the form type just read.
		int64_t remaining = int64_t(filelen) - 4;
		uint32_t chunklen;

		check_list(f, ID_INFO, remaining, chunklen);
		// The base constructor links the font into Fonts, so from here on a failure must go
		// through the delete at the end, which unlinks it.
		sf2 = new SFFile(filename);

		sf2->MinorVersion = -1;
		ParseLIST(sf2, f, chunklen, INFOHandlers);
		if (sf2->MinorVersion < 0) throw CBadForm();
		remaining -= int64_t(chunklen) + 8;

		check_list(f, ID_sdta, remaining, chunklen);
		ParseLIST(sf2, f, chunklen, SdtaHandlers);
		if (sf2->SampleDataOffset == 0) throw CBadForm();
		// The low bytes must match the frame count, as it is or rounded up to even: 1001 frames
		// allow 1001 or 1002 bytes. With another size they are dropped and the font plays from its
		// 16-bit data.
		if (sf2->SampleDataLSBOffset != 0 && sf2->SizeSampleDataLSB != sf2->SizeSampleData
			&& sf2->SizeSampleDataLSB != ((sf2->SizeSampleData + 1) & ~1u))
		{
			sf2->SampleDataLSBOffset = 0;
			sf2->SizeSampleDataLSB = 0;
		}

		check_list(f, ID_pdta, remaining, chunklen);
		ParseLIST(sf2, f, chunklen, PdtaHandlers);

		// The order matters: CheckBags relies on the tables being present, and
		// TranslatePercussions relies on the targets, ranges and global zone flags that CheckBags
		// sets.
		if (!sf2->FinalStructureTest()) throw CBadForm();
		sf2->CheckBags();
		sf2->TranslatePercussions();
		return sf2;
	}
	catch (CIOErr &)
	{
		// A short read sets no error of its own.
		Printf("Error reading %s: %s\n", filename, errno != 0 ? strerror(errno) : "Unexpected end of file");
	}
	catch (CBadForm &)
	{
		Printf("%s is corrupted.\n", filename);
	}
	catch (CBadVer &)
	{
		Printf("%s is not a SoundFont version 2 file.\n", filename);
	}
	// Frees whatever tables were read and takes the font out of the list; sf2 is still null if the
	// INFO list was rejected.
	delete sf2;
	return nullptr;
}

SFFile::SFFile(const char *filename)
	: FontFile(filename)
{
}

SFFile::~SFFile()
{
	delete[] Presets;
	delete[] PresetBags;
	delete[] PresetGenerators;
	delete[] Instruments;
	delete[] InstrBags;
	delete[] InstrGenerators;
	// Regions built by ApplyGeneratorsToRegion point into this sample data rather than owning a
	// copy, so instruments from this font must not be played after it is gone.
	if (Samples != nullptr)
	{
		for (int i = 0; i < NumSamples; ++i)
		{
			free(Samples[i].InMemoryData);
		}
		delete[] Samples;
	}
}

bool SFFile::FinalStructureTest()
{
	return Presets != nullptr && PresetBags != nullptr && PresetGenerators != nullptr && Instruments != nullptr
		&& InstrBags != nullptr && InstrGenerators != nullptr && Samples != nullptr && SizeSampleData != 0;
}

void SFFile::CheckBags()
{
	// The last record is the terminal one and has no zones of its own, so it is left out here and
	// below.
	for (int i = 0; i < NumPresets - 1; ++i)
	{
		if (Presets[i].BagIndex < Presets[i + 1].BagIndex)
		{
			CheckZones(Presets[i].BagIndex, Presets[i + 1].BagIndex, false);
			// A first zone that names no instrument is the global zone, whose generators serve as
			// defaults for the preset's other zones.
			Presets[i].bHasGlobalZone = PresetBags[Presets[i].BagIndex].Target < 0;
		}
		else
		{
			// No zones: it can never match a request.
			Presets[i].Bank = 65535;
		}
	}
	for (int i = 0; i < NumInstruments - 1; ++i)
	{
		// An instrument without zones needs no mark, because the loops over its zones simply do
		// nothing.
		if (Instruments[i].BagIndex < Instruments[i + 1].BagIndex)
		{
			CheckZones(Instruments[i].BagIndex, Instruments[i + 1].BagIndex, true);
			Instruments[i].bHasGlobalZone = InstrBags[Instruments[i].BagIndex].Target < 0;
		}
	}
}

// Works out range and target for the zones from start up to stop. The first zone has to be handled
// first, as the others may inherit its ranges.
void SFFile::CheckZones(int start, int stop, bool instruments)
{
	SFBag *bag = instruments ? InstrBags : PresetBags;
	SFGenerator *gens = instruments ? InstrGenerators : PresetGenerators;
	int numgens = instruments ? NumInstrGenerators : NumPresetGenerators;
	// The generator that names the target: 53 for a sample in an instrument zone, 41 for an
	// instrument in a preset zone.
	uint16_t terminal = instruments ? 53 : 41;
	int numtargets = instruments ? NumSamples : NumInstruments;

	for (int i = start; i < stop; ++i)
	{
		int genstart = bag[i].GenIndex;
		int genstop = bag[i + 1].GenIndex;
		if (genstop < genstart)
		{
			bag[i].KeyRange.Lo = bag[i].KeyRange.Hi = bag[i].VelRange.Lo = bag[i].VelRange.Hi = 255;
			continue;
		}
		// The global zone's ranges are defaults: a range generator in the zone itself replaces
		// them and is not intersected with them.
		if (i != start && bag[start].Target < 0)
		{
			bag[i].KeyRange = bag[start].KeyRange;
			bag[i].VelRange = bag[start].VelRange;
		}
		for (int j = genstart; j < genstop && j < numgens; ++j)
		{
			if (gens[j].Oper == 43)
			{
				// The low byte is the lower end: an amount of 0x4830 gives keys 0x30 to 0x48, that
				// is 48 to 72.
				bag[i].KeyRange.Lo = uint8_t(gens[j].Amount & 255);
				bag[i].KeyRange.Hi = uint8_t((gens[j].Amount >> 8) & 255);
			}
			else if (gens[j].Oper == 44)
			{
				bag[i].VelRange.Lo = uint8_t(gens[j].Amount & 255);
				bag[i].VelRange.Hi = uint8_t((gens[j].Amount >> 8) & 255);
			}
			else if (gens[j].Oper == terminal)
			{
				// The last target is the terminal record, so it does not count as valid. A bad
				// index leaves Target at -1, and the zone is then treated as if it named nothing.
				if (uint16_t(gens[j].Amount) < numtargets - 1)
				{
					bag[i].Target = uint16_t(gens[j].Amount);
				}
				break;
			}
		}
		// Past the first zone, one without a target has no meaning. Setting its ranges to 255 puts
		// it outside anything Overlap accepts.
		if (i != start && bag[i].Target < 0)
		{
			bag[i].KeyRange.Lo = bag[i].KeyRange.Hi = bag[i].VelRange.Lo = bag[i].VelRange.Hi = 255;
			continue;
		}
		// A reversed range such as 72..48 is read as 48..72.
		if (bag[i].KeyRange.Lo > bag[i].KeyRange.Hi)
		{
			swapvalues(bag[i].KeyRange.Lo, bag[i].KeyRange.Hi);
		}
		if (bag[i].VelRange.Lo > bag[i].VelRange.Hi)
		{
			swapvalues(bag[i].VelRange.Lo, bag[i].VelRange.Hi);
		}
	}
}

// Overwrites slots, so whatever is applied last wins; BuildComposite therefore applies the global
// zone before the local one.
void SFFile::SetInstrumentGenerators(SFGenComposite *composite, int start, int stop)
{
	for (int i = start; i < stop && i < NumInstrGenerators; ++i)
	{
		uint16_t oper = InstrGenerators[i].Oper;
		if (oper < 59 && GenDefs[oper].StructIndex >= 0)
		{
			composite->slot[GenDefs[oper].StructIndex] = InstrGenerators[i].Amount;
		}
	}
}

// Preset amounts are added to what the instrument left. The local zone goes first and marks what
// it sets in gen_set, so the global zone supplies just the generators that the local one lacks
// instead of being added on top.
void SFFile::AddPresetGenerators(SFGenComposite *composite, int start, int stop, SFPreset *preset)
{
	bool gen_set[59] = {};
	AddPresetGenerators(composite, start, stop, gen_set);
	if (preset->bHasGlobalZone)
	{
		AddPresetGenerators(composite, PresetBags[preset->BagIndex].GenIndex, PresetBags[preset->BagIndex + 1].GenIndex, gen_set);
	}
}

void SFFile::AddPresetGenerators(SFGenComposite *composite, int start, int stop, bool gen_set[])
{
	stop = MIN(stop, NumPresetGenerators);
	// Going backwards lets the last of several equal generators win, since gen_set makes the
	// earlier ones be skipped.
	for (int i = stop - 1; i >= start; --i)
	{
		uint16_t oper = PresetGenerators[i].Oper;
		if (oper >= 59 || gen_set[oper])
		{
			continue;
		}
		const GenDef &def = GenDefs[oper];
		if (def.StructIndex < 0 || (def.Flags & GENF_InstrOnly))
		{
			continue;
		}
		int16_t &slot = composite->slot[def.StructIndex];
		// Summed as int, because two 16-bit amounts can exceed 16 bits. A pan of 400 in the
		// instrument plus 300 in the preset makes 700, which is limited to 500.
		int sum = slot + PresetGenerators[i].Amount;
		if ((def.Flags & GENF_32768_Ok) && sum <= -32768)
		{
			sum = -32768;
		}
		else
		{
			sum = clamp<int>(sum, def.Min, def.Max);
		}
		slot = int16_t(sum);
		gen_set[oper] = true;
	}
}

// Layers the values for one pair of zones: defaults, then the instrument's global zone, then its
// local zone, then the preset's amounts added on top. Both global flags must have been set by
// CheckBags.
void SFFile::BuildComposite(SFGenComposite *gen, SFPreset *preset, SFBag *pzone, SFInst *inst, SFBag *izone)
{
	*gen = DefaultGenerators();
	if (inst->bHasGlobalZone)
	{
		SetInstrumentGenerators(gen, InstrBags[inst->BagIndex].GenIndex, InstrBags[inst->BagIndex + 1].GenIndex);
	}
	SetInstrumentGenerators(gen, izone->GenIndex, izone[1].GenIndex);
	AddPresetGenerators(gen, pzone->GenIndex, pzone[1].GenIndex, preset);
}

void SFFile::TranslatePercussions()
{
	// One budget covers the whole font, so many small kits use it up just as one large kit does.
	int64_t visits = 0;
	for (int i = 0; i < NumPresets - 1; ++i)
	{
		// Bank 128 holds the drum kits, with the program as the kit number. Entries made before a
		// limit is reached are kept.
		if (Presets[i].Bank == 128 && Presets[i].Program < 128 && !TranslatePercussionPreset(&Presets[i], visits))
		{
			Printf("%s: its drum kits are too large; the rest of them is ignored.\n", Filename.GetChars());
			return;
		}
	}
}

bool SFFile::TranslatePercussionPreset(SFPreset *preset, int64_t &visits)
{
	int stop = preset[1].BagIndex;
	for (int i = preset->BagIndex; i < stop; ++i)
	{
		SFBag *zone = &PresetBags[i];
		// Leaves out the global zone and zones switched off by CheckZones.
		if (zone->Target >= 0 && zone->KeyRange.Lo < 128 && zone->VelRange.Lo < 128
			&& !TranslatePercussionPresetZone(preset, zone, visits))
		{
			return false;
		}
	}
	return true;
}

// Makes one entry for each key and matching instrument zone, so a key can end up with several
// layers. Returns false when a limit is reached.
bool SFFile::TranslatePercussionPresetZone(SFPreset *preset, SFBag *pzone, int64_t &visits)
{
	SFInst *inst = &Instruments[pzone->Target];
	int stop = inst[1].BagIndex;
	for (int key = pzone->KeyRange.Lo; key <= pzone->KeyRange.Hi && key < 128; ++key)
	{
		// The cost of a key is charged before its zones are looked at, matching or not: 128 keys
		// over an instrument with 100 zones cost 12800 visits.
		visits += stop - inst->BagIndex;
		if (visits > MAX_ZONE_VISITS)
		{
			return false;
		}
		for (int i = inst->BagIndex; i < stop; ++i)
		{
			SFBag *izone = &InstrBags[i];
			if (izone->Target < 0 || izone->KeyRange.Lo > key || izone->KeyRange.Hi < key
				|| !Overlap(izone->VelRange, pzone->VelRange))
			{
				continue;
			}
			if (Percussion.Size() >= MAX_PERCUSSION)
			{
				return false;
			}
			SFPerc perc;
			perc.Preset = preset;
			BuildComposite(&perc.Generators, preset, pzone, inst, izone);
			perc.DrumSet = uint8_t(preset->Program);
			perc.Key = uint8_t(key);
			// Both zones must accept the velocity, so the entry gets their common part: 0..100
			// with 64..127 gives 64..100. The Overlap test above ensures it is not empty.
			perc.VelRange.Lo = MAX(pzone->VelRange.Lo, izone->VelRange.Lo);
			perc.VelRange.Hi = MIN(pzone->VelRange.Hi, izone->VelRange.Hi);
			perc.Sample = uint16_t(izone->Target);
			perc.LoadOrder = preset->LoadOrder;
			Percussion.Push(perc);
		}
	}
	return true;
}

// For drums, bank is the kit number and program is the key.
void SFFile::SetOrder(int order, int drum, int bank, int program)
{
	if (!drum)
	{
		for (int i = 0; i < NumPresets; ++i)
		{
			if (Presets[i].Program == program && Presets[i].Bank == bank)
			{
				// Preset orders are kept to 7 bits while drum entries take 8, so the 255 passed by
				// font_remove becomes 127 here and stays 255 for drums.
				Presets[i].LoadOrder = order & 127;
			}
		}
	}
	else
	{
		for (unsigned i = 0; i < Percussion.Size(); ++i)
		{
			if (Percussion[i].DrumSet == bank && Percussion[i].Key == program)
			{
				Percussion[i].LoadOrder = uint8_t(order);
			}
		}
	}
}

void SFFile::SetAllOrders(int order)
{
	for (int i = 0; i < NumPresets; ++i)
	{
		Presets[i].LoadOrder = order & 127;
	}
	for (unsigned i = 0; i < Percussion.Size(); ++i)
	{
		Percussion[i].LoadOrder = uint8_t(order);
	}
}

Instrument *SFFile::LoadInstrument(Renderer *song, int drum, int bank, int program)
{
	// A negative order matches whatever load order the preset or drum entry has.
	return LoadInstrumentOrder(song, -1, drum, bank, program);
}

// The first match decides. If it cannot be built the result is null and later matches in this font
// are not tried, though load_instrument_font_order goes on to the next font.
Instrument *SFFile::LoadInstrumentOrder(Renderer *song, int order, int drum, int bank, int program)
{
	if (!drum)
	{
		for (int i = 0; i < NumPresets - 1; ++i)
		{
			if (Presets[i].Program == program && Presets[i].Bank == bank && (order < 0 || Presets[i].LoadOrder == order))
			{
				return LoadPreset(song, &Presets[i]);
			}
		}
	}
	else
	{
		for (unsigned i = 0; i < Percussion.Size(); ++i)
		{
			if (Percussion[i].DrumSet == bank && Percussion[i].Key == program && (order < 0 || Percussion[i].LoadOrder == order))
			{
				return LoadPercussion(song, &Percussion[i]);
			}
		}
	}
	return nullptr;
}

// Gathers the layers that share the given entry's kit and key, whatever their load order. The
// first pass loads samples and counts those with data; the second fills that many regions.
Instrument *SFFile::LoadPercussion(Renderer *song, SFPerc *perc)
{
	int count = 0;
	for (unsigned i = 0; i < Percussion.Size(); ++i)
	{
		SFPerc &p = Percussion[i];
		if (p.DrumSet == perc->DrumSet && p.Key == perc->Key && p.Sample < NumSamples - 1)
		{
			// Sample data is loaded once and then shared. It stays null if loading failed, and
			// such a layer is left out of the count.
			if (Samples[p.Sample].InMemoryData == nullptr)
			{
				LoadSample(&Samples[p.Sample]);
			}
			if (Samples[p.Sample].InMemoryData != nullptr)
			{
				count++;
			}
		}
	}
	if (count == 0 || count > MAX_REGIONS)
	{
		return nullptr;
	}
	Instrument *ip = new Instrument;
	ip->samples = count;
	ip->sample = (Sample *)safe_malloc(sizeof(Sample) * count);
	// ApplyGeneratorsToRegion does not set every field, so the rest must start at zero.
	memset(ip->sample, 0, sizeof(Sample) * count);
	int j = 0;
	for (unsigned i = 0; i < Percussion.Size() && j < count; ++i)
	{
		SFPerc &p = Percussion[i];
		if (p.DrumSet == perc->DrumSet && p.Key == perc->Key && p.Sample < NumSamples - 1
			&& Samples[p.Sample].InMemoryData != nullptr)
		{
			Sample *sp = &ip->sample[j++];
			sp->low_vel = p.VelRange.Lo;
			sp->high_vel = p.VelRange.Hi;
			// Both ends are the same, as a drum region answers to a single key.
			sp->low_freq = sp->high_freq = note_to_freq(p.Key);
			ApplyGeneratorsToRegion(&p.Generators, &Samples[p.Sample], song, sp);
		}
	}
	return ip;
}

// Calls visit for each pair of preset and instrument zones whose key and velocity ranges overlap.
// A visitor stops the walk by returning false, and the result tells whether the walk reached its
// end.
bool SFFile::ForEachZonePair(SFPreset *preset, const std::function<bool(SFBag *, SFInst *, SFBag *)> &visit)
{
	int64_t visits = 0;
	int stop = preset[1].BagIndex;
	for (int i = preset->BagIndex; i < stop; ++i)
	{
		SFBag *pzone = &PresetBags[i];
		if (pzone->Target < 0)
		{
			continue;
		}
		SFInst *inst = &Instruments[pzone->Target];
		// The instrument's whole zone count is charged before its zones are examined, so pairs
		// that do not match cost as much as those that do.
		visits += inst[1].BagIndex - inst->BagIndex;
		if (visits > MAX_ZONE_VISITS)
		{
			Printf("%s: preset %s has too many zones; the rest of them is ignored.\n", Filename.GetChars(), preset->Name);
			return false;
		}
		for (int j = inst->BagIndex; j < inst[1].BagIndex; ++j)
		{
			SFBag *izone = &InstrBags[j];
			if (izone->Target >= 0 && Overlap(izone->KeyRange, pzone->KeyRange) && Overlap(izone->VelRange, pzone->VelRange)
				&& !visit(pzone, inst, izone))
			{
				return false;
			}
		}
	}
	return true;
}

// The two walks must agree: the first loads the samples and counts usable pairs, the second fills
// that many regions without loading anything.
Instrument *SFFile::LoadPreset(Renderer *song, SFPreset *preset)
{
	int count = 0;
	bool toomany = false;
	ForEachZonePair(preset, [&](SFBag *, SFInst *, SFBag *izone) {
		SFSample *s = &Samples[izone->Target];
		if (s->InMemoryData == nullptr)
		{
			LoadSample(s);
		}
		// Pairs without data are not counted. Exceeding the region limit gives up the whole
		// preset, whereas running out of zone visits keeps the pairs met so far.
		toomany = s->InMemoryData != nullptr && ++count > MAX_REGIONS;
		return !toomany;
	});
	if (count == 0 || toomany)
	{
		return nullptr;
	}
	Instrument *ip = new Instrument;
	ip->samples = count;
	ip->sample = (Sample *)safe_malloc(sizeof(Sample) * count);
	memset(ip->sample, 0, sizeof(Sample) * count);
	// The same walk again, which meets the same pairs with data and stops at the last of them.
	int k = 0;
	ForEachZonePair(preset, [&](SFBag *pzone, SFInst *inst, SFBag *izone) {
		SFSample *s = &Samples[izone->Target];
		if (s->InMemoryData == nullptr)
		{
			return true;
		}
		Sample *sp = &ip->sample[k++];
		// A region covers what both zones accept, for velocities here and for keys below.
		sp->low_vel = MAX(pzone->VelRange.Lo, izone->VelRange.Lo);
		sp->high_vel = MIN(pzone->VelRange.Hi, izone->VelRange.Hi);
		sp->low_freq = note_to_freq(MAX(pzone->KeyRange.Lo, izone->KeyRange.Lo));
		// A range may end above the top key; its frequency would be taken modulo 128.
		sp->high_freq = note_to_freq(MIN<int>(MIN(pzone->KeyRange.Hi, izone->KeyRange.Hi), 127));
		SFGenComposite gen;
		BuildComposite(&gen, preset, pzone, inst, izone);
		ApplyGeneratorsToRegion(&gen, s, song, sp);
		// Stopping at the last region also keeps this walk from running into the visit limit and
		// printing its message a second time.
		return k < count;
	});
	return ip;
}

// Reads a sample from the font file into floats. InMemoryData is set at the very end, so after a
// failure it is still null and callers test that.
void SFFile::LoadSample(SFSample *sample)
{
	// This must come first: it rules out End <= Start, for which the unsigned subtraction below
	// would wrap.
	if (sample->SampleType & SFST_Bad)
	{
		return;
	}
	// Longer samples than the renderer's positions can hold are cut short; their loops are
	// clamped into what is left.
	if (sample->End - sample->Start > uint32_t(MAX_SAMPLE_FRAMES))
	{
		// The shortened End is stored in the table, so ApplyGeneratorsToRegion works with the
		// length that was really loaded.
		sample->End = sample->Start + MAX_SAMPLE_FRAMES;
	}
	uint32_t frames = sample->End - sample->Start;
	// Headers may share the data, so what they load is bounded by its size: disjoint samples
	// never reach the bound, while a small file of many headers over the same data cannot make
	// the font take gigabytes.
	if (SampleFramesLoaded + frames > 2 * uint64_t(SizeSampleData) + MAX_SAMPLE_FRAMES)
	{
		if (!bOverlapReported)
		{
			Printf("%s: its samples overlap too much; some of them are not loaded.\n", Filename.GetChars());
			bOverlapReported = true;
		}
		return;
	}
	FileReader *fp = open_filereader(Filename.GetChars(), 0, nullptr);
	if (fp == nullptr)
	{
		return;
	}
	// Leaves room for two extra frames, which are set to zero after the data.
	float *data = (float *)safe_malloc((frames + 2) * sizeof(float));
	uint8_t *raw = (uint8_t *)malloc(frames * 2 + 1);
	bool ok = raw != nullptr && fp->Seek(long(SampleDataOffset + int64_t(sample->Start) * 2), 0) == 0
		&& fp->Read(raw, long(frames) * 2) == long(frames) * 2;
	if (ok)
	{
		for (uint32_t i = 0; i < frames; ++i)
		{
			// Little-endian 16-bit values are scaled to -1 up to just below 1, so 0x8000 becomes
			// exactly -1.
			data[i] = int16_t(raw[i * 2] | (raw[i * 2 + 1] << 8)) / 32768.f;
		}
		// With one byte for each frame, Start is the offset as it stands, not doubled. If this
		// read fails, the 16-bit values already in data are used.
		if (SampleDataLSBOffset != 0 && fp->Seek(long(SampleDataLSBOffset + sample->Start), 0) == 0
			&& fp->Read(raw, long(frames)) == long(frames))
		{
			// The low bytes make the data 24-bit.
			for (uint32_t i = 0; i < frames; ++i)
			{
				// Recovers the 16-bit value, which a float holds exactly, and puts the low byte
				// beneath it. A value of 256 with low byte 128 gives 65664, and of -1 with the
				// same byte gives -128.
				int v = int(data[i] * 32768.f) * 256 | raw[i];
				data[i] = v / 8388608.f;
			}
		}
		data[frames] = 0;
		data[frames + 1] = 0;
		sample->InMemoryData = data;
		SampleFramesLoaded += frames;
	}
	else
	{
		free(data);
	}
	free(raw);
	delete fp;
}

// Fills a region from the combined generators. The caller has zeroed it, sets its key and velocity
// limits, and must have loaded the sample, since the region points into that data.
void SFFile::ApplyGeneratorsToRegion(SFGenComposite *gen, SFSample *sfsamp, Renderer *song, Sample *sp)
{
	(void)song;
	const int16_t *g = gen->slot;
	sp->type = INST_SF2;

	// The sample's positions are unsigned; the offsets may be negative.
	const int64_t s_start = sfsamp->Start, s_end = sfsamp->End, s_loopstart = sfsamp->StartLoop, s_loopend = sfsamp->EndLoop;
	// Coarse offsets count in steps of 32768 frames, so coarse 1 and fine 100 move the start by
	// 32868. Offsets can shorten the sample at either end but not extend it, as nothing outside
	// Start..End was loaded.
	int64_t start = MAX<int64_t>(s_start, s_start + g[S_StartAddrsOffset] + int64_t(g[S_StartAddrsCoarseOffset]) * 32768);
	int64_t end = MIN<int64_t>(s_end, s_end + g[S_EndAddrsOffset] + int64_t(g[S_EndAddrsCoarseOffset]) * 32768);
	int64_t loop_start = MAX<int64_t>(start, s_loopstart + g[S_StartLoopAddrsOffset] + int64_t(g[S_StartLoopAddrsCoarseOffset]) * 32768);
	int64_t loop_end = MIN<int64_t>(end, s_loopend + g[S_EndLoopAddrsOffset] + int64_t(g[S_EndLoopAddrsCoarseOffset]) * 32768);

	// An offset past the end leaves nothing to play (the renderer skips such regions); loop
	// points are clamped into the data.
	if (start > int64_t(sfsamp->End))
	{
		start = sfsamp->End;
	}
	if (end < start)
	{
		end = start;
	}
	// The loop end is settled first because it is the upper limit for the loop start.
	loop_end = clamp(loop_end, start, end);
	loop_start = clamp(loop_start, start, loop_end);

	// Positions become fixed-point and relative to the region's own start, to match the data
	// pointer set below.
	sp->loop_start = int32_t((loop_start - start) << FRACTION_BITS);
	sp->loop_end = int32_t((loop_end - start) << FRACTION_BITS);
	sp->data_length = int32_t((end - start) << FRACTION_BITS);
	// InMemoryData begins at the sample's Start, so that much is taken off. The data still belongs
	// to the font.
	sp->data = sfsamp->InMemoryData + (start - sfsamp->Start);

	// The default of -1 falls through to the sample's own pitch.
	int root = g[S_OverridingRootKey];
	if (root < 0 || root > 127)
	{
		root = sfsamp->OriginalPitch;
	}
	sp->scale_note = int16_t(root);
	sp->root_freq = note_to_freq(root);
	sp->sample_rate = int32_t(sfsamp->SampleRate);
	sp->key_group = uint16_t(g[S_ExclusiveClass]);

	// A fixed key replaces the played one: the factor of 0 removes the key's influence on pitch,
	// and scale_note holds the fixed key.
	if (g[S_Keynum] >= 0 && g[S_Keynum] <= 127)
	{
		sp->scale_note = g[S_Keynum];
		sp->scale_factor = 0;
	}
	else if (g[S_ScaleTuning] < 0)
	{
		sp->scale_factor = 1024;
		sp->scale_note = 60;
	}
	else
	{
		// 100 cents per key, the normal tuning, gives 1024, and 50 gives 512.
		sp->scale_factor = uint16_t(g[S_ScaleTuning] * 1024 / 100);
	}

	sp->panning = g[S_Pan];
	// Times are passed on in the font's own units, in the order delay, attack, hold, decay, with
	// release at index 5. Index 4 is the sustain level, not a time.
	sp->envelope.sf2_times[0] = g[S_DelayVolEnv];
	sp->envelope.sf2_times[1] = g[S_AttackVolEnv];
	sp->envelope.sf2_times[2] = g[S_HoldVolEnv];
	sp->envelope.sf2_times[3] = g[S_DecayVolEnv];
	// Sustain and initial attenuation are attenuations; instrument zones set them unclamped, and a
	// negative one from a damaged font would amplify the voice without bound (up to infinity,
	// which turns the whole mix into noise). Full level is the most either may give.
	sp->envelope.sf2_times[4] = MAX<int16_t>(g[S_SustainVolEnv], 0);
	sp->envelope.sf2_times[5] = g[S_ReleaseVolEnv];

	// Mode 1 keeps looping through the release, while mode 3 leaves the loop when the key is let
	// go. Other values play without a loop.
	if (g[S_SampleModes] == 1)
	{
		sp->modes = PATCH_LOOPEN | PATCH_SUSTAIN | PATCH_NO_SRELEASE;
	}
	else if (g[S_SampleModes] == 3)
	{
		sp->modes = PATCH_LOOPEN | PATCH_SUSTAIN;
	}
	else
	{
		sp->modes = PATCH_SUSTAIN;
	}
	// Semitones and cents are merged into cents: coarse -2 with fine 30 gives -170.
	sp->tune = int16_t(g[S_CoarseTune] * 100 + g[S_FineTune]);
	sp->initial_attenuation = MAX<int16_t>(g[S_InitialAttenuation], 0);
}
