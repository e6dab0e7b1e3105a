// DLS (Downloadable Sounds) collections: the RIFF chunk tree, the wave pool and the instruments
// with their regions and articulations, and the building of an instrument from them. Every size
// and index read from the file is checked against the chunk that holds it.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "timidity.h"
#include "templates.h"
#include "tarray.h"
#include "printing.h"

namespace Timidity
{

// Reads a DLS file into memory, splits it into a tree of RIFF chunks, parses that tree into waves
// and instruments, and builds playable instruments from them on request. LoadDLS and LoadDLSMemory
// both end in LoadDLSBuffer, which takes over the buffer. Chunks and waves point into that buffer
// instead of copying it, so it must live as long as the DLS_Data does; FreeDLS releases them
// together. load_instrument_dls_from finds an instrument, follows each region's link to its wave
// and has BuildRegion convert a copy, so the finished instrument no longer depends on the
// collection.
#define DLS_ID(a, b, c, d) (uint32_t(a) | (uint32_t(b) << 8) | (uint32_t(c) << 16) | (uint32_t(d) << 24))

static const uint32_t RIFF = DLS_ID('R', 'I', 'F', 'F');
static const uint32_t LIST = DLS_ID('L', 'I', 'S', 'T');

// length leaves out the 8-byte header and is already cut to the data present. For a list, data
// still starts at the four subtype bytes, so its content begins at data + 4. The chunk owns child
// and next, but not data.
struct RIFF_Chunk
{
	uint32_t magic;
	uint32_t length;
	uint32_t subtype;
	const uint8_t *data;
	RIFF_Chunk *child;
	RIFF_Chunk *next;
};

static inline uint32_t Get32(const uint8_t *p)
{
	return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

static inline uint16_t Get16(const uint8_t *p)
{
	return uint16_t(p[0] | (p[1] << 8));
}

// Recursion follows only the children and the loop follows the siblings, so a long row of chunks
// doesn't deepen the stack.
static void FreeRIFFChunk(RIFF_Chunk *chunk)
{
	while (chunk != nullptr)
	{
		FreeRIFFChunk(chunk->child);
		RIFF_Chunk *next = chunk->next;
		delete chunk;
		chunk = next;
	}
}

static bool ChunkHasSubType(uint32_t magic)
{
	return magic == RIFF || magic == LIST;
}

// Builds the children of a list from its data; depth bounds the recursion of nested lists.
static RIFF_Chunk *LoadSubChunks(const uint8_t *data, uint32_t left, int depth)
{
	RIFF_Chunk *first = nullptr, **tail = &first;
	// A chunk header takes 8 bytes, so fewer can't start another chunk. An empty chunk at the very
	// end is dropped too, since exactly 8 bytes would be left.
	while (left > 8)
	{
		RIFF_Chunk *c = new RIFF_Chunk();
		c->magic = Get32(data);
		c->length = Get32(data + 4);
		data += 8;
		left -= 8;
		// A subchunk's length is cut to what remains of its parent.
		if (c->length > left)
		{
			c->length = left;
		}
		c->data = data;
		if (ChunkHasSubType(c->magic) && c->length >= 4)
		{
			c->subtype = Get32(data);
			// Beyond this depth a list is kept but gets no children, so deeply nested input costs
			// stack only up to the limit.
			if (depth < 64)
			{
				c->child = LoadSubChunks(data + 4, c->length - 4, depth + 1);
			}
		}
		*tail = c;
		tail = &c->next;
		// Chunks are padded to an even size: a length of 5 takes 6 bytes.
		uint32_t step = c->length + (c->length & 1);
		// Ends at the last chunk, also when its padding byte is absent from the data. Without this
		// test the subtraction below could wrap around to a huge value.
		if (step >= left)
		{
			break;
		}
		data += step;
		left -= step;
	}
	return first;
}

static RIFF_Chunk *LoadRIFF(const uint8_t *data, size_t size)
{
	if (size < 12 || Get32(data) != RIFF)
	{
		return nullptr;
	}
	RIFF_Chunk *c = new RIFF_Chunk();
	c->magic = RIFF;
	c->length = Get32(data + 4);
	// The declared length may exceed the file, so it is cut to what follows the header. The size
	// test above guarantees that at least the four subtype bytes are there.
	if (c->length > size - 8)
	{
		c->length = uint32_t(size - 8);
	}
	c->data = data + 8;
	c->subtype = Get32(data + 8);
	if (c->length >= 4)
	{
		c->child = LoadSubChunks(data + 12, c->length - 4, 0);
	}
	return c;
}

static void PrintRIFF(const RIFF_Chunk *chunk, int level)
{
	if (level >= 127)
	{
		return;
	}
	for (; chunk != nullptr; chunk = chunk->next)
	{
		char id[5], sub[5];
		memcpy(id, &chunk->magic, 4);
		id[4] = 0;
		printf("%*s%s (%u bytes)", level * 2, "", id, chunk->length);
		if (ChunkHasSubType(chunk->magic))
		{
			memcpy(sub, &chunk->subtype, 4);
			sub[4] = 0;
			printf(" %s", sub);
		}
		printf("\n");
		PrintRIFF(chunk->child, level + 1);
	}
}

// Start and length are counted in frames, not bytes; BuildRegion converts them.
struct DLS_Loop
{
	uint32_t type, start, length;
};

// present separates a chunk that was read from mere defaults, so that BuildRegion can choose
// between the region's values and the wave's.
struct DLS_WaveSample
{
	bool present = false;
	uint16_t unity_note = 60;
	int16_t fine_tune = 0;
	int32_t attenuation = 0;
	uint32_t options = 0;
	TArray<DLS_Loop> loops;
};

// scale is a 16.16 fixed-point number whose unit depends on the destination: timecents for times,
// tenths of a percent for sustain and pan.
struct DLS_Connection
{
	uint16_t source, control, destination, transform;
	int32_t scale;
};

struct DLS_Articulation
{
	TArray<DLS_Connection> connections;
};

// data points into the file buffer and isn't freed on its own. It stays null for a wave without a
// data chunk, which BuildRegion rejects.
struct DLS_Wave
{
	uint32_t offset;	// of the wave's list inside the pool, for the pool table
	uint16_t format = 0, channels = 0, bits = 0;
	uint32_t rate = 0;
	const uint8_t *data = nullptr;
	uint32_t length = 0;
	DLS_WaveSample wsmp;
};

// The defaults span every key and velocity, so a region without a usable header answers to all
// notes. Without a link it has no wave and is left out when the instrument is built.
struct DLS_Region
{
	uint16_t key_lo = 0, key_hi = 127, vel_lo = 0, vel_hi = 127, options = 0, key_group = 0;
	uint32_t table_index = 0;
	bool has_link = false;
	DLS_WaveSample wsmp;
	DLS_Articulation art;
};

struct DLS_Instrument
{
	FString name;
	uint32_t bank = 0, program = 0;
	TArray<DLS_Region> regions;
	DLS_Articulation art;
};

// Owns the buffer and the chunk tree, but has no destructor for them: use FreeDLS, as a plain
// delete would leak both.
struct DLS_Data
{
	uint8_t *buffer = nullptr;	// the whole file; waves point into it
	size_t size = 0;
	RIFF_Chunk *chunk = nullptr;
	uint32_t instrument_count = 0;
	TArray<uint32_t> pool_cues;
	TArray<DLS_Wave> waves;
	TArray<DLS_Instrument> instruments;
	FString name, artist, copyright, comments;
};

static void ParseWsmp(DLS_WaveSample &w, const RIFF_Chunk *c)
{
	// The fixed part is 20 bytes. A shorter chunk is ignored, present stays false and the defaults
	// hold.
	if (c->length < 20)
	{
		return;
	}
	uint32_t cb = Get32(c->data);
	w.present = true;
	w.unity_note = Get16(c->data + 4);
	w.fine_tune = int16_t(Get16(c->data + 6));
	w.attenuation = int32_t(Get32(c->data + 8));
	w.options = Get32(c->data + 12);
	uint32_t nloops = Get32(c->data + 16);
	// The chunk states its own header size, which says where the loops begin. A value that is too
	// small or runs past the chunk is replaced by the known 20.
	if (cb < 20 || cb > c->length)
	{
		cb = 20;
	}
	const uint8_t *p = c->data + cb;
	uint32_t left = c->length - cb;
	// The loop count from the file isn't trusted alone: a 36-byte chunk with a 20-byte header has
	// 16 bytes left and yields one loop, even if it claims 1000.
	for (uint32_t i = 0; i < nloops && left >= 16; ++i)
	{
		uint32_t lcb = Get32(p);
		DLS_Loop loop = { Get32(p + 4), Get32(p + 8), Get32(p + 12) };
		w.loops.Push(loop);
		// Each record gives its own size. Falling back to 16 ensures that p always moves forward
		// and left can't wrap.
		if (lcb < 16 || lcb > left)
		{
			lcb = 16;
		}
		p += lcb;
		left -= lcb;
	}
}

// Gathers the connections of every art1 and art2 chunk in the list into one array; other chunks
// are passed over.
static void ParseArt(DLS_Articulation &art, const RIFF_Chunk *list)
{
	for (const RIFF_Chunk *c = list->child; c != nullptr; c = c->next)
	{
		if ((c->magic != DLS_ID('a', 'r', 't', '1') && c->magic != DLS_ID('a', 'r', 't', '2')) || c->length < 8)
		{
			continue;
		}
		uint32_t cb = Get32(c->data);
		uint32_t count = Get32(c->data + 4);
		if (cb < 8 || cb > c->length)
		{
			cb = 8;
		}
		const uint8_t *p = c->data + cb;
		uint32_t left = c->length - cb;
		// Limited by both the count and the bytes left: a 32-byte chunk with an 8-byte header
		// holds two 12-byte connections at most.
		for (uint32_t i = 0; i < count && left >= 12; ++i, p += 12, left -= 12)
		{
			DLS_Connection conn = { Get16(p), Get16(p + 2), Get16(p + 4), Get16(p + 6), int32_t(Get32(p + 8)) };
			art.connections.Push(conn);
		}
	}
}

static void ParseInfo(FString &name, const RIFF_Chunk *list, FString *artist = nullptr, FString *copyright = nullptr, FString *comments = nullptr)
{
	for (const RIFF_Chunk *c = list->child; c != nullptr; c = c->next)
	{
		// The text may lack a closing zero, so its length is limited by the chunk. If there is a
		// zero, the padding after it is dropped.
		FString text((const char *)c->data, strnlen((const char *)c->data, c->length));
		if (c->magic == DLS_ID('I', 'N', 'A', 'M'))
		{
			name = text;
		}
		else if (c->magic == DLS_ID('I', 'A', 'R', 'T') && artist != nullptr)
		{
			*artist = text;
		}
		else if (c->magic == DLS_ID('I', 'C', 'O', 'P') && copyright != nullptr)
		{
			*copyright = text;
		}
		else if (c->magic == DLS_ID('I', 'C', 'M', 'T') && comments != nullptr)
		{
			*comments = text;
		}
	}
}

static void ParseRegion(DLS_Region &r, const RIFF_Chunk *list)
{
	for (const RIFF_Chunk *c = list->child; c != nullptr; c = c->next)
	{
		if (c->magic == DLS_ID('r', 'g', 'n', 'h') && c->length >= 12)
		{
			r.key_lo = Get16(c->data);
			r.key_hi = Get16(c->data + 2);
			r.vel_lo = Get16(c->data + 4);
			r.vel_hi = Get16(c->data + 6);
			r.options = Get16(c->data + 8);
			r.key_group = Get16(c->data + 10);
		}
		else if (c->magic == DLS_ID('w', 'l', 'n', 'k') && c->length >= 12)
		{
			// The wave's index is the last field of the link, after 8 bytes that aren't used here.
			r.table_index = Get32(c->data + 8);
			r.has_link = true;
		}
		else if (c->magic == DLS_ID('w', 's', 'm', 'p'))
		{
			ParseWsmp(r.wsmp, c);
		}
		else if (c->magic == LIST && (c->subtype == DLS_ID('l', 'a', 'r', 't') || c->subtype == DLS_ID('l', 'a', 'r', '2')))
		{
			ParseArt(r.art, c);
		}
	}
}

static void ParseInstrument(DLS_Instrument &ins, const RIFF_Chunk *list)
{
	for (const RIFF_Chunk *c = list->child; c != nullptr; c = c->next)
	{
		if (c->magic == DLS_ID('i', 'n', 's', 'h') && c->length >= 12)
		{
			ins.bank = Get32(c->data + 4);
			ins.program = Get32(c->data + 8);
		}
		else if (c->magic == LIST && c->subtype == DLS_ID('l', 'r', 'g', 'n'))
		{
			for (const RIFF_Chunk *rc = c->child; rc != nullptr; rc = rc->next)
			{
				if (rc->magic == LIST && (rc->subtype == DLS_ID('r', 'g', 'n', ' ') || rc->subtype == DLS_ID('r', 'g', 'n', '2')))
				{
					// Started afresh for each region, so values missing from one can't carry over
					// from the one before.
					DLS_Region r;
					ParseRegion(r, rc);
					ins.regions.Push(r);
				}
			}
		}
		else if (c->magic == LIST && (c->subtype == DLS_ID('l', 'a', 'r', 't') || c->subtype == DLS_ID('l', 'a', 'r', '2')))
		{
			ParseArt(ins.art, c);
		}
		else if (c->magic == LIST && c->subtype == DLS_ID('I', 'N', 'F', 'O'))
		{
			ParseInfo(ins.name, c);
		}
	}
}

static void ParseWavePool(DLS_Data *dls, const RIFF_Chunk *pool)
{
	// Pool table offsets count from just after the pool's subtype. Reading past those four bytes
	// is possible because a list is recognised by its subtype only if it holds at least 4 bytes.
	const uint8_t *base = pool->data + 4;
	for (const RIFF_Chunk *c = pool->child; c != nullptr; c = c->next)
	{
		if (c->magic != LIST || c->subtype != DLS_ID('w', 'a', 'v', 'e'))
		{
			continue;
		}
		DLS_Wave w;
		// data lies 8 bytes past the wave's own header, so going back 8 gives the header's
		// position. The first wave in a pool therefore has offset 0.
		w.offset = uint32_t(c->data - 8 - base);
		for (const RIFF_Chunk *wc = c->child; wc != nullptr; wc = wc->next)
		{
			if (wc->magic == DLS_ID('f', 'm', 't', ' ') && wc->length >= 16)
			{
				w.format = Get16(wc->data);
				w.channels = Get16(wc->data + 2);
				w.rate = Get32(wc->data + 4);
				w.bits = Get16(wc->data + 14);
			}
			else if (wc->magic == DLS_ID('d', 'a', 't', 'a'))
			{
				w.data = wc->data;
				w.length = wc->length;
			}
			else if (wc->magic == DLS_ID('w', 's', 'm', 'p'))
			{
				ParseWsmp(w.wsmp, wc);
			}
		}
		dls->waves.Push(w);
	}
}

// Takes ownership of the malloc buffer: on failure it is freed here, on success FreeDLS does it.
// Callers must not touch it afterwards.
static DLS_Data *LoadDLSBuffer(uint8_t *buffer, size_t size)
{
	RIFF_Chunk *chunk = LoadRIFF(buffer, size);
	if (chunk == nullptr || chunk->subtype != DLS_ID('D', 'L', 'S', ' '))
	{
		FreeRIFFChunk(chunk);
		free(buffer);
		return nullptr;
	}
	DLS_Data *dls = new DLS_Data;
	dls->buffer = buffer;
	dls->size = size;
	dls->chunk = chunk;
	for (const RIFF_Chunk *c = chunk->child; c != nullptr; c = c->next)
	{
		// Lists are recognised by subtype and plain chunks by their id. The branches that walk
		// children also check for LIST, since a plain chunk could carry the same id.
		uint32_t id = (c->magic == LIST) ? c->subtype : c->magic;
		if (id == DLS_ID('c', 'o', 'l', 'h') && c->length >= 4)
		{
			dls->instrument_count = Get32(c->data);
		}
		else if (id == DLS_ID('p', 't', 'b', 'l') && c->length >= 8)
		{
			uint32_t cb = Get32(c->data);
			uint32_t count = Get32(c->data + 4);
			if (cb < 8 || cb > c->length)
			{
				cb = 8;
			}
			// The test covers the end of the entry about to be read: a 20-byte chunk with an
			// 8-byte header gives three entries, whatever its count says.
			for (uint32_t i = 0; i < count && cb + 4 * (i + 1) <= c->length; ++i)
			{
				dls->pool_cues.Push(Get32(c->data + cb + 4 * i));
			}
		}
		else if (id == DLS_ID('w', 'v', 'p', 'l') && c->magic == LIST)
		{
			ParseWavePool(dls, c);
		}
		else if (id == DLS_ID('l', 'i', 'n', 's') && c->magic == LIST)
		{
			for (const RIFF_Chunk *ic = c->child; ic != nullptr; ic = ic->next)
			{
				if (ic->magic == LIST && ic->subtype == DLS_ID('i', 'n', 's', ' '))
				{
					// The element is created in the array and parsed in place, which avoids
					// copying its regions.
					unsigned n = dls->instruments.Reserve(1);
					ParseInstrument(dls->instruments[n], ic);
				}
			}
		}
		else if (id == DLS_ID('I', 'N', 'F', 'O') && c->magic == LIST)
		{
			ParseInfo(dls->name, c, &dls->artist, &dls->copyright, &dls->comments);
		}
	}
	return dls;
}

// Works on a copy, so the caller keeps data and may free it right after the call.
DLS_Data *LoadDLSMemory(const void *data, size_t size)
{
	if (size < 12 || size > 0x7FFFFFFF)
	{
		return nullptr;
	}
	uint8_t *buffer = (uint8_t *)malloc(size);
	if (buffer == nullptr)
	{
		return nullptr;
	}
	memcpy(buffer, data, size);
	return LoadDLSBuffer(buffer, size);
}

// Reads the whole stream from its beginning, whatever its current position, so src must be
// seekable. It isn't closed here.
DLS_Data *LoadDLS(FILE *src)
{
	if (src == nullptr || fseek(src, 0, SEEK_END) != 0)
	{
		return nullptr;
	}
	long size = ftell(src);
	if (size < 12 || fseek(src, 0, SEEK_SET) != 0)
	{
		return nullptr;
	}
	uint8_t *buffer = (uint8_t *)malloc(size);
	if (buffer == nullptr)
	{
		return nullptr;
	}
	if (fread(buffer, 1, size, src) != size_t(size))
	{
		free(buffer);
		return nullptr;
	}
	return LoadDLSBuffer(buffer, size_t(size));
}

// Null is accepted. Instruments already built from the collection stay valid, because their
// samples were converted into buffers of their own.
void FreeDLS(DLS_Data *data)
{
	if (data != nullptr)
	{
		FreeRIFFChunk(data->chunk);
		free(data->buffer);
		delete data;
	}
}

DLS_Data *Timidity_LoadDLS(FILE *src)
{
	return LoadDLS(src);
}

void Timidity_FreeDLS(DLS_Data *data)
{
	FreeDLS(data);
}

void PrintDLS(DLS_Data *data)
{
	if (data == nullptr)
	{
		return;
	}
	printf("DLS Data:\n");
	printf("Name: %s\nArtist: %s\nCopyright: %s\nComments: %s\n", data->name.GetChars(), data->artist.GetChars(),
		data->copyright.GetChars(), data->comments.GetChars());
	printf("Instruments: %u, waves: %u\n", data->instruments.Size(), data->waves.Size());
	PrintRIFF(data->chunk, 0);
}

int DLS_InstrumentCount(const DLS_Data *data)
{
	return data != nullptr ? int(data->instruments.Size()) : 0;
}

int DLS_WaveCount(const DLS_Data *data)
{
	return data != nullptr ? int(data->waves.Size()) : 0;
}

// The wave a region links to: through the pool table when there is one, else by its place in
// the pool.
static const DLS_Wave *FindWave(const DLS_Data *dls, uint32_t index)
{
	if (dls->pool_cues.Size() > 0)
	{
		// When there is a table, an index outside it, or an entry that matches no wave's offset,
		// gives null. It doesn't fall back to the position in the pool, and the caller then leaves
		// the region out.
		if (index >= dls->pool_cues.Size())
		{
			return nullptr;
		}
		uint32_t offset = dls->pool_cues[index];
		for (unsigned i = 0; i < dls->waves.Size(); ++i)
		{
			if (dls->waves[i].offset == offset)
			{
				return &dls->waves[i];
			}
		}
		return nullptr;
	}
	return index < dls->waves.Size() ? &dls->waves[index] : nullptr;
}

enum
{
	CONN_DST_PAN = 0x0004,
	CONN_DST_EG1_ATTACKTIME = 0x0206,
	CONN_DST_EG1_DECAYTIME = 0x0207,
	CONN_DST_EG1_RELEASETIME = 0x0209,
	CONN_DST_EG1_SUSTAINLEVEL = 0x020A,
	CONN_DST_EG1_DELAYTIME = 0x020B,
	CONN_DST_EG1_HOLDTIME = 0x020C,
};

static int16_t ToTimecents(int64_t sum)
{
	// Connection values are 16.16; the envelope takes whole timecents.
	return int16_t(clamp<int64_t>(sum >> 16, -32768, 8000));
}

// The frames a wave converts to.
static uint32_t WaveFrames(const DLS_Wave *wave)
{
	return (wave->bits == 8) ? wave->length : wave->length / 2;
}

// Expects a zeroed sp. When it returns false, sp may be partly filled, and the caller has to clear
// it before using the slot again.
static bool BuildRegion(Renderer *song, const DLS_Region &rgn, const DLS_Instrument &ins, const DLS_Wave *wave, Sample *sp)
{
	(void)song;
	if (wave->data == nullptr || wave->length == 0 || wave->rate == 0 || (wave->bits != 8 && wave->bits != 16))
	{
		return false;
	}
	// The choice covers the whole record: a region with its own values uses its note, tuning and
	// loops, and nothing of the wave's is mixed in.
	const DLS_WaveSample &ws = rgn.wsmp.present ? rgn.wsmp : wave->wsmp;

	sp->type = INST_DLS;
	sp->low_vel = uint8_t(MIN<int>(rgn.vel_lo, 127));
	sp->high_vel = uint8_t(MIN<int>(rgn.vel_hi, 127));
	// Limited to 127 before the lookup because note_to_freq masks its argument: 200 would
	// otherwise become key 72 rather than the highest.
	sp->low_freq = note_to_freq(MIN<int>(rgn.key_lo, 127));
	sp->high_freq = note_to_freq(MIN<int>(rgn.key_hi, 127));
	// Tuning is in hundredths of a semitone and is subtracted: unity note 60 with a tuning of 50
	// gives the frequency of key 59.5.
	sp->root_freq = float(key_to_freq((ws.unity_note & 127) - ws.fine_tune / 100.0));
	sp->sample_rate = int32_t(MIN<uint32_t>(wave->rate, 0x7FFFFFFF));
	sp->scale_factor = 1024;
	sp->scale_note = int16_t(ws.unity_note & 127);
	sp->key_group = rgn.key_group;

	// 8-bit wave data is unsigned and 16-bit data is signed, and the conversion needs to be told
	// which.
	sp->modes = (wave->bits == 8) ? PATCH_UNSIGNED : PATCH_16;
	uint32_t frames = WaveFrames(wave);
	if (frames == 0 || frames > uint32_t(MAX_SAMPLE_FRAMES))
	{
		return false;
	}
	int bytes_per = (wave->bits == 8) ? 1 : 2;
	// Lengths go in as bytes because convert_sample_data halves them for 16-bit data: 1000 frames
	// are entered as 2000 bytes and come back as 1000.
	sp->data_length = int32_t(frames * bytes_per);
	sp->loop_start = 0;
	sp->loop_end = sp->data_length;
	bool looped = ws.loops.Size() > 0;
	if (looped)
	{
		uint32_t ls = MIN(ws.loops[0].start, frames);
		// Added in 64 bits so that a huge length can't wrap round to a small loop end. With 1000
		// frames, a start of 900 and a length of 500 the loop ends at 1000.
		uint32_t le = uint32_t(MIN<uint64_t>(uint64_t(ls) + ws.loops[0].length, frames));
		sp->loop_start = int32_t(ls * bytes_per);
		sp->loop_end = int32_t(le * bytes_per);
		sp->modes |= PATCH_LOOPEN | PATCH_SUSTAIN;
	}
	// Must be null before the conversion, which frees whatever buffer it finds here.
	sp->data = nullptr;
	if (!convert_sample_data(sp, wave->data))
	{
		return false;
	}
	// From here the data is one float per frame.
	sp->data_length <<= FRACTION_BITS;
	sp->loop_start <<= FRACTION_BITS;
	sp->loop_end <<= FRACTION_BITS;

	// The order is delay, attack, hold, decay, sustain, release, matching slots 0 to 5 below.
	// -32768 timecents is practically no time at all, a sustain of 0 means no attenuation, and a
	// release of 0 timecents lasts one second.
	short times[6] = { -32768, -32768, -32768, -32768, 0, 0 };
	int64_t pan = 0;
	if (looped)
	{
		const DLS_Articulation &art = ins.art.connections.Size() > 0 ? ins.art : rgn.art;
		int64_t sums[7] = {};
		bool set[7] = {};
		for (unsigned i = 0; i < art.connections.Size(); ++i)
		{
			const DLS_Connection &c = art.connections[i];
			// A source of 0 marks a constant value. Connections driven by a controller or another
			// source would need their input while playing, so they are passed over.
			if (c.source != 0)
			{
				continue;
			}
			int slot = -1;
			switch (c.destination)
			{
			case CONN_DST_EG1_DELAYTIME: slot = 0; break;
			case CONN_DST_EG1_ATTACKTIME: slot = 1; break;
			case CONN_DST_EG1_HOLDTIME: slot = 2; break;
			case CONN_DST_EG1_DECAYTIME: slot = 3; break;
			case CONN_DST_EG1_SUSTAINLEVEL: slot = 4; break;
			case CONN_DST_EG1_RELEASETIME: slot = 5; break;
			case CONN_DST_PAN: slot = 6; break;
			}
			if (slot >= 0)
			{
				// Several connections to one destination add up. The sum is 64 bits wide, so many
				// large scales can't overflow it.
				sums[slot] += c.scale;
				set[slot] = true;
			}
		}
		for (int i = 0; i < 6; ++i)
		{
			if (!set[i])
			{
				continue;
			}
			if (i == 4)
			{
				// Sustain is a level in tenths of a percent; the envelope wants centibels of
				// attenuation.
				double level = clamp<double>(double(sums[4] >> 16) / 1000.0, 0.0, 1.0);
				// A level of 500 is 0.5, and -200 * log10(0.5) gives 60 centibels, or 6 dB. Levels
				// close to zero get the full 1440 directly, which also keeps the logarithm away
				// from 0.
				times[4] = level <= 0.001 ? 1440 : short(clamp<double>(-200 * log10(level), 0, 1440));
			}
			else
			{
				times[i] = ToTimecents(sums[i]);
			}
		}
		pan = set[6] ? sums[6] >> 16 : 0;
	}
	for (int i = 0; i < 6; ++i)
	{
		sp->envelope.sf2_times[i] = times[i];
	}
	// Limited to -500 (left) to 500 (right), so that the position passed on lies between 0 and 1.
	sp->panning = int16_t(clamp<int64_t>(pan, -500, 500));
	Renderer::compute_pan((sp->panning + 500) / 1000.0, INST_DLS, sp->left_pan, sp->right_pan);
	return true;
}

Instrument *load_instrument_dls_from(DLS_Data *dls, Renderer *song, int drum, int bank, int instrument)
{
	if (dls == nullptr)
	{
		return nullptr;
	}
	const DLS_Instrument *found = nullptr;
	auto isdrum = [](const DLS_Instrument &i) { return (i.bank & 0x80000000u) != 0; };
	for (unsigned i = 0; i < dls->instruments.Size(); ++i)
	{
		const DLS_Instrument &ins = dls->instruments[i];
		// The top bit of the bank separates drums from melodic instruments, and bits 8 to 15 hold
		// the bank number: 0x0100 is melodic bank 1.
		if (isdrum(ins) == (drum != 0) && int((ins.bank >> 8) & 0xFF) == bank && int(ins.program) == instrument)
		{
			found = &ins;
			break;
		}
	}
	// Bank 0 is the last resort for playback, so a second pass accepts the program from whichever
	// bank has it. For other banks a miss stays a miss.
	if (found == nullptr && bank == 0)
	{
		for (unsigned i = 0; i < dls->instruments.Size(); ++i)
		{
			const DLS_Instrument &ins = dls->instruments[i];
			if (isdrum(ins) == (drum != 0) && int(ins.program) == instrument)
			{
				found = &ins;
				break;
			}
		}
	}
	// The limit on regions also bounds the array allocated below, as the count comes from the
	// file.
	if (found == nullptr || found->regions.Size() == 0 || found->regions.Size() > 1024)
	{
		return nullptr;
	}
	Instrument *ip = new Instrument;
	ip->sample = (Sample *)safe_malloc(sizeof(Sample) * found->regions.Size());
	memset(ip->sample, 0, sizeof(Sample) * found->regions.Size());
	int count = 0;
	// Regions may share a wave and each converts its own copy, so what one instrument converts
	// is bounded: a small collection of many regions over one long wave cannot take gigabytes.
	const uint64_t budget = MAX<uint64_t>(16 * uint64_t(MAX_SAMPLE_FRAMES), dls->size);
	uint64_t converted = 0;
	bool reported = false;
	for (unsigned i = 0; i < found->regions.Size(); ++i)
	{
		const DLS_Region &rgn = found->regions[i];
		const DLS_Wave *wave = rgn.has_link ? FindWave(dls, rgn.table_index) : nullptr;
		if (wave == nullptr)
		{
			continue;
		}
		// Checked before converting, so the memory is never taken. The loop goes on, since a later
		// region with a shorter wave may still fit.
		if (converted + WaveFrames(wave) > budget)
		{
			if (!reported)
			{
				Printf("DLS instrument %s: its regions convert too much sample data; some of them are left out.\n", found->name.GetChars());
				reported = true;
			}
			continue;
		}
		if (BuildRegion(song, rgn, *found, wave, &ip->sample[count]))
		{
			// Only regions that were built count towards the budget and advance count, so the
			// array has no gaps.
			converted += WaveFrames(wave);
			count++;
		}
		else
		{
			// The same slot is used for the next region, so it must be empty and zeroed again;
			// BuildRegion relies on that.
			free(ip->sample[count].data);
			memset(&ip->sample[count], 0, sizeof(Sample));
		}
	}
	ip->samples = count;
	// With no usable region the result is null, so that fill_bank goes on to its next source.
	// Deleting the instrument also frees the empty array.
	if (count == 0)
	{
		delete ip;
		return nullptr;
	}
	return ip;
}

// Uses the song's own collection. A song without one has null patches, which simply yields no
// instrument.
Instrument *load_instrument_dls(Renderer *song, int drum, int bank, int instrument)
{
	return load_instrument_dls_from(song->patches, song, drum, bank, instrument);
}

}
