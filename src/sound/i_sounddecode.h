// Decoding sound files for the mixer: WAV, FLAC, Ogg Vorbis, Opus and MP3 through libsndfile, from
// memory or from a file reader, and the loop tags (LOOP_START, LOOP_END, LOOP_BIDI) that sound
// files carry in their comment headers.
#ifndef __I_SOUNDDECODE_H__
#define __I_SOUNDDECODE_H__

#include <stddef.h>
#include <stdint.h>
#include <functional>
#include <vector>

#include "basictypes.h"
#include "i_sound.h"

class FileReader;
struct sf_private_tag;

// Loop points found in a file's tags, before they are checked against the sound's length.
struct FLoopTags
{
	bool HasStart = false, HasEnd = false;
	bool StartSamples = true, EndSamples = true;	// false: the value counts milliseconds
	unsigned Start = 0, End = 0;
	bool Bidi = false;
};

// Reads the comment header of an Ogg (Vorbis or Opus) or FLAC file held in memory. A tag whose
// text does not parse prints "Invalid %s tag: '%s'" and is ignored.
void I_ReadLoopTags(const BYTE *data, size_t length, FLoopTags &tags);

// Turns the tags into a loop in sample frames [start, end) of a sound of the given length and
// rate. False when no loop is set, or when the points lie outside the sound or end before they
// start (which prints a message).
bool I_ResolveLoopTags(const FLoopTags &tags, int rate, int64_t frames, int64_t &start, int64_t &end);

// Random access to a file whose chunks are checked before a library reads it.
struct FChunkSource
{
	int64_t Length = 0;
	std::function<bool(uint64_t pos, void *buffer, size_t bytes)> ReadAt;
};

// Null when the file is no RIFF (WAV) or AIFF file, or when every chunk of one lies inside the
// file (only its sample data may be cut off); otherwise what is wrong with it.
const char *I_CheckChunks(const FChunkSource &src);

// A whole sound decoded to interleaved floats.
struct FDecodedSound
{
	std::vector<float> Samples;
	int Rate = 0;
	int Channels = 0;
	int64_t Frames = 0;
};

// The largest sound decoded whole, in samples of all channels together (about six minutes of
// stereo at 44.1 kHz, 128 MiB of floats): a small file that decodes to far more is refused.
enum : int64_t { MAX_DECODED_SAMPLES = int64_t(1) << 25 };

// False when libsndfile does not recognise the data, or it is damaged or empty.
bool I_DecodeSoundFile(const void *data, size_t length, FDecodedSound &out);

// An open sound file that is read piece by piece: from memory, or from a reader it owns.
class FSoundFileStream
{
public:
	// Null when the data is not a sound file libsndfile reads; an owned reader is then destroyed.
	static FSoundFileStream *Open(FileReader *reader, bool owns = true);
	static FSoundFileStream *OpenMemory(const void *data, size_t length);
	~FSoundFileStream();

	int Rate() const { return SampleRate; }
	int Channels() const { return NumChannels; }
	int64_t Frames() const { return NumFrames; }
	// Up to frames sample frames of interleaved floats; the count read, 0 at the end.
	long ReadFloat(float *buffer, long frames);
	// Up to frames sample frames of signed 16-bit samples.
	long ReadShort(short *buffer, long frames);
	bool SeekFrame(int64_t frame);

	// The virtual file: a reader, or memory.
	FileReader *Reader = nullptr;
	bool OwnsReader = true;
	const BYTE *Memory = nullptr;
	int64_t MemoryLength = 0, MemoryPos = 0;

private:
	FSoundFileStream() = default;
	bool Start();
	bool ReadAt(uint64_t pos, void *buffer, size_t bytes);

	sf_private_tag *File = nullptr;
	int SampleRate = 0;
	int NumChannels = 0;
	int64_t NumFrames = 0;
};

// The decoder the output offers for compressed samples: 16-bit samples of whatever the file holds.
class FSoundFileDecoder : public SoundDecoder
{
public:
	explicit FSoundFileDecoder(FSoundFileStream *stream) : Stream(stream) {}
	~FSoundFileDecoder() override { delete Stream; }
	void getInfo(int *samplerate, ChannelConfig *chans, SampleType *type) override;
	size_t read(char *buffer, size_t bytes) override;
	bool seek(size_t ms_offset) override;
	size_t getSampleOffset() override { return size_t(Offset); }
	size_t getSampleLength() override { return size_t(Stream->Frames()); }

private:
	FSoundFileStream *Stream;
	int64_t Offset = 0;
};

#endif
