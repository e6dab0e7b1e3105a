// Sound file decoding through libsndfile's virtual I/O, and the loop tags of comment headers.

#include <sndfile.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "i_sounddecode.h"
#include "files.h"
#include "s_sndinfo.h"
#include "printing.h"
#include "qstring.h"

// ---------------------------------------------------------------------------------------------
// Loop tags

static uint32_t ReadLE32(const BYTE *p)
{
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

static void TakeTag(const char *key, size_t keylen, const char *value, size_t valuelen, FLoopTags &tags)
{
	static const char *const names[] = { "LOOP_START", "LOOP_END", "LOOP_BIDI" };
	int which = -1;
	for (int i = 0; i < 3; ++i)
	{
		if (keylen == strlen(names[i]) && strncasecmp(key, names[i], keylen) == 0)
		{
			which = i;
		}
	}
	if (which < 0)
	{
		return;
	}
	FString text(value, valuelen);
	if (which == 2)
	{
		tags.Bidi = !strcasecmp(text.GetChars(), "on") || !strcasecmp(text.GetChars(), "true") || !strcasecmp(text.GetChars(), "yes") || !strcmp(text.GetChars(), "1");
		return;
	}
	bool samples;
	unsigned time;
	if (!S_ParseTimeTag(text.GetChars(), &samples, &time))
	{
		Printf("Invalid %s tag: '%s'\n", names[which], text.GetChars());
		return;
	}
	if (which == 0)
	{
		tags.HasStart = true;
		tags.StartSamples = samples;
		tags.Start = time;
	}
	else
	{
		tags.HasEnd = true;
		tags.EndSamples = samples;
		tags.End = time;
	}
}

// A comment block: vendor string, count, then "KEY=value" strings, all lengths little-endian.
// Every length is checked against what is left of the block.
static void ReadCommentBlock(const BYTE *p, size_t size, FLoopTags &tags)
{
	if (size < 4) return;
	uint32_t vendor = ReadLE32(p);
	if (vendor > size - 4) return;
	size_t pos = 4 + size_t(vendor);
	if (size - pos < 4) return;
	uint32_t count = ReadLE32(p + pos);
	pos += 4;
	for (uint32_t i = 0; i < count && size - pos >= 4; ++i)
	{
		uint32_t len = ReadLE32(p + pos);
		pos += 4;
		if (len > size - pos) return;
		const char *text = (const char *)p + pos;
		const char *eq = (const char *)memchr(text, '=', len);
		if (eq != nullptr)
		{
			TakeTag(text, size_t(eq - text), eq + 1, len - size_t(eq - text) - 1, tags);
		}
		pos += len;
	}
}

// Finds a marker in the first part of the data (where comment headers live).
static const BYTE *FindMarker(const BYTE *data, size_t length, const char *marker, size_t mlen)
{
	size_t limit = length < 65536 ? length : 65536;
	for (size_t i = 0; i + mlen <= limit; ++i)
	{
		if (memcmp(data + i, marker, mlen) == 0)
		{
			return data + i + mlen;
		}
	}
	return nullptr;
}

void I_ReadLoopTags(const BYTE *data, size_t length, FLoopTags &tags)
{
	if (data == nullptr || length < 4)
	{
		return;
	}
	if (memcmp(data, "fLaC", 4) == 0)
	{
		// Metadata blocks: a flag-and-type byte, a 24-bit big-endian length, the body.
		size_t pos = 4;
		while (length - pos >= 4)
		{
			int type = data[pos] & 0x7f;
			bool last = (data[pos] & 0x80) != 0;
			size_t len = (size_t(data[pos + 1]) << 16) | (size_t(data[pos + 2]) << 8) | data[pos + 3];
			pos += 4;
			if (len > length - pos) return;
			if (type == 4)
			{
				ReadCommentBlock(data + pos, len, tags);
				return;
			}
			pos += len;
			if (last) return;
		}
		return;
	}
	if (memcmp(data, "OggS", 4) == 0)
	{
		// The comment packet follows its marker within the first pages; it is read up to the end
		// of the data at most, so a packet split over pages only loses the tags after the split.
		const BYTE *p = FindMarker(data, length, "\x03vorbis", 7);
		if (p == nullptr) p = FindMarker(data, length, "OpusTags", 8);
		if (p != nullptr)
		{
			ReadCommentBlock(p, length - size_t(p - data), tags);
		}
	}
}

bool I_ResolveLoopTags(const FLoopTags &tags, int rate, int64_t frames, int64_t &start, int64_t &end)
{
	if (!tags.HasStart && !tags.HasEnd)
	{
		return false;
	}
	auto toFrames = [rate](unsigned value, bool samples) -> int64_t
	{
		return samples ? int64_t(value) : int64_t(value) * rate / 1000;
	};
	start = tags.HasStart ? toFrames(tags.Start, tags.StartSamples) : 0;
	end = tags.HasEnd ? toFrames(tags.End, tags.EndSamples) : frames;
	if (start >= frames || end > frames || end <= start)
	{
		Printf("Loop points %lld to %lld do not fit a sound of %lld samples; ignored.\n",
			(long long)start, (long long)end, (long long)frames);
		return false;
	}
	return true;
}

// ---------------------------------------------------------------------------------------------
// libsndfile over a reader or memory

static sf_count_t VioLength(void *user)
{
	FSoundFileStream *s = (FSoundFileStream *)user;
	return s->Reader != nullptr ? sf_count_t(s->Reader->GetLength()) : s->MemoryLength;
}

static sf_count_t VioSeek(sf_count_t offset, int whence, void *user)
{
	FSoundFileStream *s = (FSoundFileStream *)user;
	if (s->Reader != nullptr)
	{
		if (s->Reader->Seek(long(offset), whence) != 0) return -1;
		return s->Reader->Tell();
	}
	int64_t base = whence == SEEK_CUR ? s->MemoryPos : whence == SEEK_END ? s->MemoryLength : 0;
	int64_t pos = base + offset;
	if (pos < 0 || pos > s->MemoryLength) return -1;
	s->MemoryPos = pos;
	return pos;
}

static sf_count_t VioRead(void *ptr, sf_count_t count, void *user)
{
	FSoundFileStream *s = (FSoundFileStream *)user;
	if (count <= 0) return 0;
	if (s->Reader != nullptr)
	{
		long got = s->Reader->Read(ptr, long(count));
		return got > 0 ? got : 0;
	}
	int64_t left = s->MemoryLength - s->MemoryPos;
	if (count > left) count = left;
	memcpy(ptr, s->Memory + s->MemoryPos, size_t(count));
	s->MemoryPos += count;
	return count;
}

static sf_count_t VioWrite(const void *, sf_count_t, void *)
{
	return 0;
}

static sf_count_t VioTell(void *user)
{
	FSoundFileStream *s = (FSoundFileStream *)user;
	return s->Reader != nullptr ? sf_count_t(s->Reader->Tell()) : s->MemoryPos;
}

static SF_VIRTUAL_IO VirtualIO = { VioLength, VioSeek, VioRead, VioWrite, VioTell };

// ---------------------------------------------------------------------------------------------
// Chunk walking. libsndfile believes the chunk lengths of RIFF and AIFF files: a chunk that claims
// far more than the file holds can keep it reading or seeking for good. Every chunk and every
// sub-chunk of a list must lie inside the file; only the sample data may be cut off at the end,
// which damaged but playable files often are.

const char *I_CheckChunks(const FChunkSource &src)
{
	BYTE head[12];
	if (src.Length < 12 || !src.ReadAt(0, head, 12))
	{
		return nullptr;
	}
	bool big;
	const char *dataid;
	if ((memcmp(head, "RIFF", 4) == 0 || memcmp(head, "RIFX", 4) == 0) && memcmp(head + 8, "WAVE", 4) == 0)
	{
		big = head[3] == 'X';
		dataid = "data";
	}
	else if (memcmp(head, "FORM", 4) == 0 && (memcmp(head + 8, "AIFF", 4) == 0 || memcmp(head + 8, "AIFC", 4) == 0))
	{
		big = true;
		dataid = "SSND";
	}
	else
	{
		return nullptr;
	}
	auto size32 = [big](const BYTE *p) -> uint64_t
	{
		return big ? (uint64_t(p[0]) << 24) | (uint64_t(p[1]) << 16) | (uint64_t(p[2]) << 8) | p[3]
			: uint64_t(ReadLE32(p));
	};
	// The entries of a list from start to its end. Shifted: the walk that begins at the list's type,
	// which stops at the first entry that runs past the end, and only refuses negative lengths.
	auto walkList = [&src, &size32](uint64_t lpos, uint64_t lend, bool shifted) -> const char *
	{
		for (int sub = 0; lend - lpos >= 8; ++sub)
		{
			if (sub >= 65536)
			{
				return "too many chunks";
			}
			BYTE subhead[8];
			if (!src.ReadAt(lpos, subhead, 8))
			{
				return "chunk header unreadable";
			}
			uint64_t slen = size32(subhead + 4);
			if (shifted && slen >= 0x80000000u)
			{
				return "a list entry has a negative length";
			}
			if (slen > lend - lpos - 8)
			{
				return shifted ? nullptr : "a list entry runs past the end of its list";
			}
			lpos += 8 + slen + (slen & 1);
		}
		return nullptr;
	};
	// The container's own size may be wrong in either direction; the file's length bounds the walk.
	uint64_t end = uint64_t(src.Length);
	uint64_t pos = 12;
	for (int count = 0; end - pos >= 8; ++count)
	{
		if (count >= 65536)
		{
			return "too many chunks";
		}
		BYTE chunk[12];
		size_t want = end - pos >= 12 ? 12 : 8;
		if (!src.ReadAt(pos, chunk, want))
		{
			return "chunk header unreadable";
		}
		uint64_t len = size32(chunk + 4);
		uint64_t body = pos + 8;
		if (len > end - body)
		{
			if (memcmp(chunk, dataid, 4) == 0)
			{
				return nullptr;
			}
			return "a chunk runs past the end of the file";
		}
		if (memcmp(chunk, "LIST", 4) == 0 && len >= 4)
		{
			// A list holds sub-chunks after its type; each must fit inside the list.
			if (const char *why = walkList(body + 4, body + len, false))
			{
				return why;
			}
			// libsndfile reads lists of some types as entries that begin at the type, so that the
			// type stands as an entry's name and the first name as its length. Read so, a length
			// of -8 or -9 brings it back to the same entry for good. In a real list that walk soon
			// meets a length made of letters, which runs past the list: it never reads a negative one.
			if (const char *why = walkList(body, body + len, true))
			{
				return why;
			}
		}
		pos = body + len + (len & 1);
		if (pos > end)
		{
			break;
		}
	}
	return nullptr;
}

bool FSoundFileStream::ReadAt(uint64_t pos, void *buffer, size_t bytes)
{
	if (VioSeek(sf_count_t(pos), SEEK_SET, this) != sf_count_t(pos))
	{
		return false;
	}
	return VioRead(buffer, sf_count_t(bytes), this) == sf_count_t(bytes);
}

bool FSoundFileStream::Start()
{
	FChunkSource src;
	src.Length = int64_t(VioLength(this));
	src.ReadAt = [this](uint64_t pos, void *buffer, size_t bytes) { return ReadAt(pos, buffer, bytes); };
	const char *why = I_CheckChunks(src);
	if (why != nullptr)
	{
		Printf("Sound file refused: %s\n", why);
		return false;
	}
	if (VioSeek(0, SEEK_SET, this) != 0)
	{
		return false;
	}
	SF_INFO info;
	memset(&info, 0, sizeof(info));
	File = sf_open_virtual(&VirtualIO, SFM_READ, &info, this);
	if (File == nullptr)
	{
		return false;
	}
	if (info.samplerate <= 0 || info.samplerate > 768000 || info.channels <= 0 || info.channels > 8 || info.frames < 0)
	{
		return false;
	}
	SampleRate = info.samplerate;
	NumChannels = info.channels;
	NumFrames = info.frames;
	return true;
}

FSoundFileStream *FSoundFileStream::Open(FileReader *reader, bool owns)
{
	if (reader == nullptr)
	{
		return nullptr;
	}
	FSoundFileStream *s = new FSoundFileStream;
	s->Reader = reader;
	s->OwnsReader = owns;
	if (!s->Start())
	{
		delete s;
		return nullptr;
	}
	return s;
}

FSoundFileStream *FSoundFileStream::OpenMemory(const void *data, size_t length)
{
	if (data == nullptr || length == 0)
	{
		return nullptr;
	}
	FSoundFileStream *s = new FSoundFileStream;
	s->Memory = (const BYTE *)data;
	s->MemoryLength = int64_t(length);
	if (!s->Start())
	{
		delete s;
		return nullptr;
	}
	return s;
}

FSoundFileStream::~FSoundFileStream()
{
	if (File != nullptr)
	{
		sf_close(File);
	}
	if (OwnsReader)
	{
		delete Reader;
	}
}

long FSoundFileStream::ReadFloat(float *buffer, long frames)
{
	sf_count_t got = sf_readf_float(File, buffer, frames);
	return got > 0 ? long(got) : 0;
}

long FSoundFileStream::ReadShort(short *buffer, long frames)
{
	sf_count_t got = sf_readf_short(File, buffer, frames);
	return got > 0 ? long(got) : 0;
}

bool FSoundFileStream::SeekFrame(int64_t frame)
{
	return sf_seek(File, sf_count_t(frame), SEEK_SET) >= 0;
}

bool I_DecodeSoundFile(const void *data, size_t length, FDecodedSound &out)
{
	FSoundFileStream *s = FSoundFileStream::OpenMemory(data, length);
	if (s == nullptr)
	{
		return false;
	}
	out.Rate = s->Rate();
	out.Channels = s->Channels();
	out.Samples.clear();
	// The frame count in a header is only a hint: read in pieces until the data ends.
	const long chunk = 4096;
	std::vector<float> piece(size_t(chunk) * size_t(out.Channels));
	int64_t frames = 0;
	for (;;)
	{
		long got = s->ReadFloat(piece.data(), chunk);
		if (got <= 0) break;
		out.Samples.insert(out.Samples.end(), piece.begin(), piece.begin() + got * out.Channels);
		frames += got;
		if (frames * out.Channels > MAX_DECODED_SAMPLES)
		{
			delete s;
			return false;
		}
	}
	bool failed = sf_error(nullptr) != SF_ERR_NO_ERROR && frames == 0;
	delete s;
	out.Frames = frames;
	return !failed && frames > 0;
}

// ---------------------------------------------------------------------------------------------
// The decoder

void FSoundFileDecoder::getInfo(int *samplerate, ChannelConfig *chans, SampleType *type)
{
	*samplerate = Stream->Rate();
	*chans = Stream->Channels() == 1 ? ChannelConfig_Mono : ChannelConfig_Stereo;
	*type = SampleType_Int16;
}

size_t FSoundFileDecoder::read(char *buffer, size_t bytes)
{
	long framebytes = 2 * Stream->Channels();
	long frames = long(bytes / size_t(framebytes));
	long got = Stream->ReadShort((short *)buffer, frames);
	Offset += got;
	return size_t(got) * size_t(framebytes);
}

bool FSoundFileDecoder::seek(size_t ms_offset)
{
	int64_t frame = int64_t(ms_offset) * Stream->Rate() / 1000;
	if (!Stream->SeekFrame(frame)) return false;
	Offset = frame;
	return true;
}
