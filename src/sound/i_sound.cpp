// Choosing the sound output, the silent output, the base behaviour of outputs, streams and
// decoders, and the output's settings and commands.

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "i_sound.h"
#include "i_mixer.h"
#include "i_music.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "files.h"
#include "m_argv.h"
#include "s_sound.h"
#include "stats.h"
#include "printing.h"

SoundRenderer *GSnd;
bool nosound;
bool nosfx;
SoundRenderer *(*I_CreateSoundOutput)() = I_CreateMixerOutput;

CVAR(String, snd_backend, "fmod", CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, snd_samplerate, 44100, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, snd_buffersize, 512, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(String, snd_output, "default", CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, snd_pitched, false, CVF_ARCHIVE);

EXTERN_CVAR(Float, snd_musicvolume);

// Out-of-range values are assigned back clamped, which runs the callback again in range; the
// value outside the range is never applied.
CUSTOM_CVAR(Float, snd_sfxvolume, 1.f, CVF_ARCHIVE | CVF_GLOBAL | CVF_NOSTARTCALL);
CUSTOM_CVAR(Float, snd_mastervolume, 0.5f, CVF_ARCHIVE | CVF_GLOBAL | CVF_NOSTARTCALL)
{
	// "nan" reads as a float too; it would reach every gain of the mix, so it counts as silence.
	if (!(self >= 0.f))
	{
		self = 0.f;
	}
	else if (self > 1.f)
	{
		self = 1.f;
	}
	else
	{
		snd_sfxvolume.Callback();
		snd_musicvolume.Callback();
	}
}

static void cvarfunc_snd_sfxvolume(FFloatCVar &self)
{
	if (!(self >= 0.f))
	{
		self = 0.f;
	}
	else if (self > 1.f)
	{
		self = 1.f;
	}
	else if (GSnd != nullptr)
	{
		GSnd->SetSfxVolume(self * snd_mastervolume);
	}
}

const char *GetSampleTypeName(SampleType type)
{
	switch (type)
	{
	case SampleType_UInt8: return "Unsigned 8-bit";
	case SampleType_Int16: return "Signed 16-bit";
	}
	return "(invalid sample type)";
}

const char *GetChannelConfigName(ChannelConfig chan)
{
	switch (chan)
	{
	case ChannelConfig_Mono: return "Mono";
	case ChannelConfig_Stereo: return "Stereo";
	}
	return "(invalid channel config)";
}

FString SoundStream::GetStats()
{
	return "No stream stats available.";
}

TArray<char> SoundDecoder::readAll()
{
	TArray<char> output;
	size_t total = 0;
	output.Resize(32768);
	for (;;)
	{
		size_t got = read(&output[unsigned(total)], output.Size() - total);
		if (got == 0)
		{
			break;
		}
		total += got;
		output.Resize(unsigned(total * 2));
	}
	output.Resize(unsigned(total));
	return output;
}

FString SoundRenderer::GatherStats()
{
	return "No stats for this sound renderer.";
}

short *SoundRenderer::DecodeSample(int outlen, const void *coded, int sizebytes, ECodecType)
{
	short *samples = (short *)calloc(1, outlen > 0 ? size_t(outlen) : 1);
	MemoryReader *reader = new MemoryReader((const char *)coded, sizebytes);
	SoundDecoder *decoder = CreateDecoder(reader);
	if (decoder != nullptr)
	{
		int srate;
		ChannelConfig chans;
		SampleType type;
		decoder->getInfo(&srate, &chans, &type);
		if (chans != ChannelConfig_Mono || type != SampleType_Int16)
		{
			DPrintf("Sample is not 16-bit mono\n");
		}
		else if (outlen > 0)
		{
			decoder->read((char *)samples, size_t(outlen));
		}
		delete decoder;
	}
	delete reader;
	return samples;
}

// ---------------------------------------------------------------------------------------------
// Creative Voice files

// The largest decoded sample the loader makes; silence blocks could otherwise ask for far more
// than the file holds.
enum { MAX_VOC_SAMPLE_BYTES = 64 * 1024 * 1024 };

// What the first pass learns of a file.
struct FVocFormat
{
	int rate = 0;
	int channels = 1;
	int codec = -1;			// 0 unsigned 8-bit, 4 signed 16-bit; -1 until a block sets it
	int loopstart = -1;
	int loopend = -1;
	int64_t total = 0;		// decoded bytes
	bool extra = false;		// an extra-information block set the format
	bool valid = true;
};

static int VocRate(int ratecode)
{
	return 1000000 / (256 - ratecode);
}

// Walks the blocks from byte 26. Without an output buffer it collects the format and the length;
// with one (the second pass) it copies the samples and makes the silence.
static void WalkVocBlocks(const BYTE *data, int length, FVocFormat &f, BYTE *out)
{
	int64_t written = 0;
	int pos = 26;
	while (pos < length && data[pos] != 0 && f.valid)
	{
		int type = data[pos];
		if (pos + 4 > length)
		{
			f.valid = false;
			break;
		}
		int blocklen = data[pos + 1] | (data[pos + 2] << 8) | (data[pos + 3] << 16);
		const BYTE *body = data + pos + 4;
		if (int64_t(pos) + 4 + blocklen > length)
		{
			f.valid = false;
			break;
		}
		const BYTE *samples = nullptr;
		int64_t count = 0;
		switch (type)
		{
		case 1:
			if (blocklen < 2)
			{
				f.valid = false;
				break;
			}
			if (out == nullptr && !f.extra && (f.codec == -1 || f.codec == body[1]))
			{
				f.rate = VocRate(body[0]);
				f.channels = 1;
				f.codec = body[1];
				if (f.codec != 0 && f.codec != 4)
				{
					f.valid = false;
				}
			}
			samples = body + 2;
			count = blocklen - 2;
			break;

		case 2:
			if (out == nullptr && f.codec == -1)
			{
				f.valid = false;
				break;
			}
			samples = body;
			count = blocklen;
			break;

		case 3:
		{
			// The second pass meets only blocks the first one accepted.
			if (out == nullptr && (blocklen < 3 || (f.codec != 0 && f.codec != 4) || VocRate(body[2]) != f.rate))
			{
				f.valid = false;
				break;
			}
			int64_t silence = int64_t(body[0] | (body[1] << 8)) + 1;
			silence *= f.codec == 4 ? 2 : 1;
			if (out != nullptr)
			{
				if (written + silence > f.total)
				{
					return;
				}
				memset(out + written, f.codec == 4 ? 0 : 0x80, size_t(silence));
				written += silence;
			}
			else
			{
				f.total += silence;
			}
			break;
		}

		case 4:
		case 5:
			break;

		case 6:
			if (out == nullptr)
			{
				f.loopstart = int(f.total);
			}
			break;

		case 7:
			if (out == nullptr)
			{
				f.loopend = int(f.total);
				if (f.loopend < f.loopstart)
				{
					f.valid = false;
				}
			}
			break;

		case 8:
			if (out == nullptr)
			{
				if (blocklen < 4 || f.codec != -1)
				{
					f.valid = false;
					break;
				}
				int timeconst = body[0] | (body[1] << 8);
				f.codec = body[2];
				f.channels = body[3] + 1;
				f.rate = 256000000 / (f.channels * (65536 - timeconst));
				f.extra = true;
				if (f.codec != 0 && f.codec != 4)
				{
					f.valid = false;
				}
			}
			break;

		case 9:
			if (blocklen < 12)
			{
				f.valid = false;
				break;
			}
			if (out == nullptr)
			{
				if (f.codec != -1)
				{
					f.valid = false;
					break;
				}
				f.rate = int(body[0] | (body[1] << 8) | (body[2] << 16) | (DWORD(body[3]) << 24));
				f.channels = body[5];
				f.codec = body[6] | (body[7] << 8);
				if ((f.codec != 0 && f.codec != 4) || f.channels < 1 || f.rate <= 0)
				{
					f.valid = false;
					break;
				}
			}
			samples = body + 12;
			count = blocklen - 12;
			break;

		default:
			DPrintf("Unknown VOC block type %i\n", type);
			f.valid = false;
			break;
		}
		if (f.valid && count > 0)
		{
			if (out != nullptr)
			{
				if (written + count > f.total)
				{
					return;
				}
				memcpy(out + written, samples, size_t(count));
				written += count;
			}
			else
			{
				f.total += count;
			}
		}
		if (f.total > MAX_VOC_SAMPLE_BYTES)
		{
			f.valid = false;
		}
		pos += 4 + blocklen;
	}
}

SoundHandle SoundRenderer::LoadSoundVoc(BYTE *sfxdata, int length)
{
	if (length <= 26 || memcmp(sfxdata, "Creative Voice File", 19) != 0)
	{
		return SoundHandle();
	}
	FVocFormat format;
	WalkVocBlocks(sfxdata, length, format, nullptr);
	if (!format.valid || format.codec == -1 || format.total <= 0)
	{
		return SoundHandle();
	}
	BYTE *buffer = new BYTE[size_t(format.total)];
	WalkVocBlocks(sfxdata, length, format, buffer);
	// The repeat markers count bytes and the end marker follows the last byte of the loop; the
	// output takes loop points in frames with the end on the loop's last frame. Passed as they
	// are, a 16-bit or stereo loop would start in the wrong place, and a loop that runs to the
	// end of the sound would end past it and not loop at all.
	int framebytes = (format.codec == 4 ? 2 : 1) * format.channels;
	int loopstart = format.loopstart < 0 ? -1 : format.loopstart / framebytes;
	int loopend = -1;
	if (format.loopend >= 0)
	{
		int endframe = format.loopend / framebytes;
		if (loopstart >= 0 && endframe <= loopstart)
		{
			loopstart = -1;		// an empty loop: none at all, rather than the whole sound
		}
		else
		{
			loopend = endframe - 1;
		}
	}
	SoundHandle handle = LoadSoundRaw(buffer, int(format.total), format.rate, format.channels,
		format.codec == 4 ? 16 : 8, loopstart, loopend);
	delete[] buffer;
	return handle;
}

// ---------------------------------------------------------------------------------------------
// The silent output

SoundStream *NullSoundRenderer::OpenStream(FileReader *reader, int)
{
	delete reader;
	return nullptr;
}

void NullSoundRenderer::PrintStatus()
{
	Printf("Null sound module active.\n");
}

void NullSoundRenderer::PrintDriversList()
{
	Printf("Null sound module uses no drivers.\n");
}

FString NullSoundRenderer::GatherStats()
{
	return "Null sound module has no stats.";
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

bool IsFModExPresent()
{
	// The software mixer behind snd_backend "fmod" is part of every build.
	return true;
}

void I_InitSound()
{
	nosound = Args != nullptr && Args->CheckParm("-nosound") != 0;
	nosfx = Args != nullptr && Args->CheckParm("-nosfx") != 0;
	GSnd = nullptr;

	if (nosound)
	{
		GSnd = new NullSoundRenderer;
		I_InitMusic();
		return;
	}
	if (strcasecmp(*snd_backend, "null") == 0)
	{
		GSnd = new NullSoundRenderer;
	}
	else if (strcasecmp(*snd_backend, "fmod") == 0)
	{
		if (I_CreateSoundOutput != nullptr)
		{
			GSnd = I_CreateSoundOutput();
		}
	}
	else
	{
		Printf("\034G%s: Unknown sound system specified\n", *snd_backend);
		snd_backend = "null";
	}
	if (GSnd == nullptr || !GSnd->IsValid())
	{
		I_CloseSound();
		GSnd = new NullSoundRenderer;
		Printf("\034GSound init failed. Using nosound.\n");
	}
	I_InitMusic();
	snd_sfxvolume.Callback();
}

void I_CloseSound()
{
	// The samples belong to the output that loaded them.
	for (unsigned i = 0; i < S_sfx.Size(); ++i)
	{
		S_UnloadSound(&S_sfx[i]);
	}
	delete GSnd;
	GSnd = nullptr;
}

void I_ShutdownSound()
{
	if (GSnd != nullptr)
	{
		S_StopAllChannels();
		I_CloseSound();
	}
}

CCMD(snd_status)
{
	if (GSnd != nullptr)
	{
		GSnd->PrintStatus();
	}
}

CCMD(snd_listdrivers)
{
	if (GSnd != nullptr)
	{
		GSnd->PrintDriversList();
	}
}

CCMD(snd_reset)
{
	I_ShutdownMusic(false);
	S_EvictAllChannels();
	I_CloseSound();
	I_InitSound();
	S_RestartMusic();
	S_RestoreEvictedChannels();
}

class Stat_sound : public FStat
{
public:
	Stat_sound() : FStat("sound") {}
	FString GetStats() override
	{
		return GSnd != nullptr ? GSnd->GatherStats() : FString("No sound output.");
	}
};
static Stat_sound StatSound;
