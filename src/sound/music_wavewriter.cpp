// The wave file writer of `writewave`: the extensible-format header for 32-bit float stereo, the
// rendering loop and the lengths filled in at the end.
#include <errno.h>
#include <string.h>

#include "music_wavewriter.h"
#include "music_softsynth.h"
#include "printing.h"

static void PutLE16(uint8_t *p, uint32_t v)
{
	p[0] = uint8_t(v);
	p[1] = uint8_t(v >> 8);
}

static void PutLE32(uint8_t *p, uint32_t v)
{
	PutLE16(p, v);
	PutLE16(p + 2, v >> 16);
}

bool WaveWriter_Start(FReplacementFile &out, const char *filename, int samplerate)
{
	if (!out.Open(filename))
	{
		return false;
	}
	FILE *file = out.GetFile();
	uint8_t riff[12] = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E' };
	uint8_t fmt[48] = { 'f', 'm', 't', ' ' };
	PutLE32(fmt + 4, 40);
	PutLE16(fmt + 8, 0xFFFE);		// extensible format
	PutLE16(fmt + 10, 2);			// channels
	PutLE32(fmt + 12, uint32_t(samplerate));
	PutLE32(fmt + 16, uint32_t(samplerate) * 8);
	PutLE16(fmt + 20, 8);			// bytes per frame
	PutLE16(fmt + 22, 32);			// bits per sample
	PutLE16(fmt + 24, 22);			// extension length
	PutLE16(fmt + 26, 32);			// valid bits
	PutLE32(fmt + 28, 3);			// front left and right
	static const uint8_t floatformat[16] = { 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71 };
	memcpy(fmt + 32, floatformat, 16);
	uint8_t data[8] = { 'd', 'a', 't', 'a', 0, 0, 0, 0 };

	// Flushed at once, so a full disk shows here and not only when the file is closed.
	if (fwrite(riff, 1, sizeof(riff), file) != sizeof(riff) || fwrite(fmt, 1, sizeof(fmt), file) != sizeof(fmt) ||
		fwrite(data, 1, sizeof(data), file) != sizeof(data) || fflush(file) != 0)
	{
		Printf("Failed to write %s: %s\n", filename, strerror(errno));
		out.Finish(false);
		return false;
	}
	return true;
}

int WaveWriter_Render(SoftSynthMIDIDevice *device, FILE *file, uint32_t maxdata)
{
	float writebuffer[4096];
	uint64_t written = 0;
	while (device->ServiceStream(writebuffer, sizeof(writebuffer)))
	{
		if (written + sizeof(writebuffer) > maxdata)
		{
			Printf("The wave file has reached its size limit of %u bytes; the rest of the song is left out.\n", maxdata);
			return 0;
		}
		written += sizeof(writebuffer);
		if (fwrite(writebuffer, 1, sizeof(writebuffer), file) != sizeof(writebuffer))
		{
			Printf("Could not write entire wave file: %s\n", strerror(errno));
			return 1;
		}
	}
	return 0;
}

bool WaveWriter_Finish(FReplacementFile &out, bool complete)
{
	FILE *file = out.GetFile();
	if (file == nullptr)
	{
		return false;
	}
	if (!complete)
	{
		out.Finish(false);
		return false;
	}
	uint8_t size[4];
	bool ok = fflush(file) == 0;
	long pos = ok ? ftell(file) : -1;
	ok = pos >= 68;
	if (ok)
	{
		PutLE32(size, uint32_t(pos - 8));
		ok = fseek(file, 4, SEEK_SET) == 0 && fwrite(size, 1, 4, file) == 4;
	}
	if (ok)
	{
		PutLE32(size, uint32_t(pos - 68));
		ok = fseek(file, 56, SEEK_CUR) == 0 && fwrite(size, 1, 4, file) == 4;
	}
	int err = errno;
	if (!out.Finish(ok) && ok)
	{
		ok = false;
		err = errno;
	}
	if (!ok)
	{
		Printf("Could not finish writing wave file: %s\n", strerror(err));
	}
	return ok;
}
