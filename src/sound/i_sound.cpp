// Choosing the sound output, the silent output, the base behaviour of outputs, streams and
// decoders, and the output's settings and commands.

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "i_sound.h"
#include "i_music.h"
#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "files.h"
#include "m_argv.h"
#include "s_sound.h"
#include "stats.h"

SoundRenderer *GSnd;
bool nosound;
bool nosfx;
SoundRenderer *(*I_CreateSoundOutput)();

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
	if (self < 0.f)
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
	if (self < 0.f)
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
