// The song interface, the music volume chain and the detection of song kinds.
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "i_music.h"
#include "i_sound.h"
#include "i_musicinterns.h"
#include "music_streamsong.h"
#include "music_module.h"
#include "music_timidity.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "m_argv.h"
#include "stats.h"
#include "files.h"
#include "s_sound.h"
#include "timidity.h"
#include "music_wildmidi_mididevice.h"
#include "errorexits.h"
#include "music_midistream.h"
#include "printing.h"
#include "m_clampint.h"
#include "m_misc.h"

MusInfo *currSong;
int nomusic;
float relative_volume = 1.f;
float saved_relative_volume = 1.f;
bool MusicDown = true;

static void MusicVolumeCallback(float volume);

CUSTOM_CVAR(Float, snd_musicvolume, 0.5f, CVF_ARCHIVE | CVF_GLOBAL)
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
		MusicVolumeCallback(self);
	}
}

EXTERN_CVAR(Float, snd_mastervolume);

// The product of the music volume settings that the output plays music at.
float I_GetMusicVolumeProduct()
{
	// Written so that a factor that is not a number (testmusicvol takes any text) gives silence.
	float v = snd_musicvolume * relative_volume * snd_mastervolume;
	return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;
}

// The output's music volume is what the player hears; the song is told too, for devices that set
// their own. With no song playing, one held back while the volume was 0 starts now.
static void MusicVolumeCallback(float)
{
	if (GSnd != nullptr)
	{
		GSnd->SetMusicVolume(I_GetMusicVolumeProduct());
	}
	if (currSong != nullptr)
	{
		currSong->MusicVolumeChanged();
	}
	else
	{
		S_RestartMusic();
	}
}

MusInfo::~MusInfo()
{
	if (currSong == this)
	{
		currSong = nullptr;
	}
}

FString MusInfo::GetStats()
{
	return "No stats available for this song";
}

void MusInfo::Start(bool loop, float rel_vol, int subsong)
{
	if (nomusic)
	{
		return;
	}
	if (rel_vol > 0.f)
	{
		float factor = relative_volume / saved_relative_volume;
		saved_relative_volume = rel_vol;
		relative_volume = saved_relative_volume * factor;
	}
	Stop();
	Play(loop, subsong);
	currSong = Status == STATUS_PLAYING ? this : nullptr;
	MusicVolumeCallback(snd_musicvolume);
}

EMIDIType IdentifyMIDIType(const uint32_t *id, int size)
{
	const uint8_t *bytes = (const uint8_t *)id;
	if (MUSHeaderSearch(bytes, size) >= 0)
	{
		return MIDITYPE_MUS;
	}
	if (size >= 12 && (memcmp(bytes, "HMI-MIDISONG", 12) == 0 || memcmp(bytes, "HMIMIDIP", 8) == 0))
	{
		return MIDITYPE_HMI;
	}
	if (size >= 12 && ((memcmp(bytes, "FORM", 4) == 0 && memcmp(bytes + 8, "XDIR", 4) == 0) ||
		((memcmp(bytes, "CAT ", 4) == 0 || memcmp(bytes, "FORM", 4) == 0) && memcmp(bytes + 8, "XMID", 4) == 0)))
	{
		return MIDITYPE_XMI;
	}
	if (size >= 4 && memcmp(bytes, "MThd", 4) == 0)
	{
		return MIDITYPE_SMF;
	}
	return MIDITYPE_NONE;
}

bool ungzip(const uint8_t *data, int complen, TArray<uint8_t> &newdata)
{
	if (data == nullptr || complen < 18)
	{
		return false;
	}
	const uint8_t *max = data + complen - 8;
	const uint8_t *compstart = data + 10;
	uint8_t flags = data[3];

	if (flags & 4)
	{
		if (max - compstart < 2) return false;
		compstart += 2 + (compstart[0] | (compstart[1] << 8));
	}
	if (flags & 8)
	{
		while (compstart < max && *compstart != 0) compstart++;
		compstart++;
	}
	if (flags & 16)
	{
		while (compstart < max && *compstart != 0) compstart++;
		compstart++;
	}
	if (flags & 2)
	{
		compstart += 2;
	}
	if (compstart >= max - 1)
	{
		return false;
	}

	// The size field is the only limit a damaged or hostile stream has; keep it sane.
	const uint8_t *sz = data + complen - 4;
	uint32_t isize = sz[0] | (sz[1] << 8) | (sz[2] << 16) | (uint32_t(sz[3]) << 24);
	if (isize == 0 || isize > MAX_MUSIC_SIZE)
	{
		return false;
	}
	// Deflate cannot expand more than about 1032 to 1; a larger claim is a lie, refused before
	// anything is allocated for it.
	if (uint64_t(isize) > uint64_t(max - compstart) * 1032 + 1024)
	{
		return false;
	}
	newdata.Resize(isize);

	z_stream stream;
	memset(&stream, 0, sizeof(stream));
	stream.next_in = (Bytef *)compstart;
	stream.avail_in = (uInt)(max - compstart);
	stream.next_out = &newdata[0];
	stream.avail_out = isize;

	if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
	{
		return false;
	}
	int err = inflate(&stream, Z_FINISH);
	int enderr = inflateEnd(&stream);
	if (err != Z_STREAM_END || enderr != Z_OK || stream.total_out != isize)
	{
		return false;
	}
	return true;
}

static MIDIStreamer *CreateMIDIStreamer(FileReader &reader, EMidiDevice devtype, EMIDIType miditype, const char *args)
{
	switch (miditype)
	{
	case MIDITYPE_MUS:
		return new MUSSong2(reader, devtype, args);
	case MIDITYPE_SMF:
		return new MIDISong2(reader, devtype, args);
	case MIDITYPE_HMI:
		return new HMISong(reader, devtype, args);
	case MIDITYPE_XMI:
		return new XMISong(reader, devtype, args);
	default:
		return nullptr;
	}
}

MusInfo *I_RegisterSong(FileReader *reader, MidiDeviceSetting *setting)
{
	if (nomusic)
	{
		delete reader;
		return nullptr;
	}

	uint32_t id[32 / 4];
	if (reader->Read(id, 32) != 32 || reader->Seek(-32, SEEK_CUR) != 0)
	{
		delete reader;
		return nullptr;
	}

	if (((uint8_t *)id)[0] == 0x1F && ((uint8_t *)id)[1] == 0x8B && ((uint8_t *)id)[2] == 0x08)
	{
		long len = reader->GetLength();
		if (len <= 0 || len > MAX_MUSIC_SIZE)
		{
			delete reader;
			return nullptr;
		}
		TArray<uint8_t> gzipped;
		gzipped.Resize(unsigned(len));
		if (reader->Read(&gzipped[0], len) != len)
		{
			delete reader;
			return nullptr;
		}
		delete reader;

		MemoryArrayReader *memreader = new MemoryArrayReader(nullptr, 0);
		if (!ungzip(&gzipped[0], len, memreader->GetArray()))
		{
			delete memreader;
			return nullptr;
		}
		memreader->UpdateLength();
		if (memreader->Read(id, 32) != 32 || memreader->Seek(-32, SEEK_CUR) != 0)
		{
			delete memreader;
			return nullptr;
		}
		reader = memreader;
	}

	long start = reader->Tell();
	MusInfo *info = nullptr;
	EMIDIType miditype = IdentifyMIDIType(id, 32);
	if (miditype != MIDITYPE_NONE)
	{
		EMidiDevice devtype = setting != nullptr ? setting->Device : MIDIDEV_DEFAULT;
		if (devtype == MIDIDEV_SYSTEM)
		{
			devtype = MIDIDEV_SOUNDSYS;
		}
		info = CreateMIDIStreamer(*reader, devtype, miditype, setting != nullptr ? setting->Args.GetChars() : "");
		if (info != nullptr && !info->IsValid())
		{
			// A MIDI file its reader refuses may still be something the output can play.
			delete info;
			info = nullptr;
		}
	}
	else if (OPL_IsRawLog((const uint8_t *)id, 32))
	{
		info = new OPLMUSSong(*reader, setting != nullptr ? setting->Args.GetChars() : "");
	}
	else
	{
		const char *fmt = GME_CheckFormat(id[0]);
		if (fmt != nullptr && fmt[0] != 0)
		{
			info = GME_OpenSong(*reader, fmt);
		}
		if (info == nullptr)
		{
			info = MOD_OpenSong(*reader);
		}
	}

	if (info == nullptr && memcmp(id, "RIFF", 4) == 0)
	{
		uint32_t subid;
		if (reader->Seek(8, SEEK_CUR) != 0 || reader->Read(&subid, 4) != 4 || reader->Seek(-12, SEEK_CUR) != 0)
		{
			delete reader;
			return nullptr;
		}
		if (memcmp(&subid, "CDDA", 4) == 0)
		{
			info = new CDDAFile(*reader);
		}
	}

	if (info == nullptr && (reader->GetLength() >= 1024 || memcmp(id, "MThd", 4) == 0))
	{
		// Anything else is left to the sound output's decoders, which take the reader, from the
		// start of the data whatever the readers above left of it.
		reader->Seek(start, SEEK_SET);
		info = new StreamSong(reader);
		reader = nullptr;
	}
	delete reader;

	if (info != nullptr && !info->IsValid())
	{
		delete info;
		info = nullptr;
	}
	return info;
}

void I_InitMusic()
{
	static bool setatterm = false;

	// The instruments first: the volume callback below may restart the song a sound reset
	// stopped, and the sample synthesizer plays from this map; freeing it under a playing song
	// would leave its voices pointing at deleted instruments.
	Timidity::FreeAll();
	Timidity::LoadConfig();
	snd_musicvolume.Callback();
	nomusic = Args != nullptr && (Args->CheckParm("-nomusic") || Args->CheckParm("-nosound"));
	if (!setatterm)
	{
		setatterm = true;
		addterm(I_ShutdownMusicExit, "I_ShutdownMusicExit");
		TimidityPP_InstallChildHandler();
	}
	MusicDown = false;
}

void I_ShutdownMusic(bool onexit)
{
	if (MusicDown)
	{
		return;
	}
	MusicDown = true;
	if (currSong != nullptr)
	{
		S_StopMusic(true);
	}
	Timidity::FreeAll();
	if (onexit)
	{
		// Only now that the song and its device are gone: closing a song needs the library.
		WildMidi_Release();
	}
}

void I_ShutdownMusicExit()
{
	I_ShutdownMusic(true);
}

void I_UpdateMusic()
{
	if (currSong != nullptr)
	{
		currSong->Update();
	}
}

void I_SetMusicVolume(float factor)
{
	factor = factor < 0.f ? 0.f : factor > 2.f ? 2.f : factor;
	relative_volume = saved_relative_volume * factor;
	snd_musicvolume.Callback();
}

CCMD(testmusicvol)
{
	if (argv.argc() > 1)
	{
		relative_volume = (float)strtod(argv[1], nullptr);
		snd_musicvolume.Callback();
	}
	else
	{
		Printf("Current relative volume is %1.2f\n", relative_volume);
	}
}

// Plays a capture copy of the current song once, which writes its file, and drops it.
static void PlayCapture(MusInfo *dumper)
{
	dumper->Play(false, 0);
	delete dumper;
}

UNSAFE_CCMD(writeopl)
{
	if (argv.argc() != 2)
	{
		Printf("Usage: writeopl <filename>\n");
		return;
	}
	if (currSong == nullptr)
	{
		Printf("No song is currently playing.\n");
		return;
	}
	MusInfo *dumper = currSong->GetOPLDumper(argv[1]);
	if (dumper == nullptr)
	{
		Printf("Current song cannot be saved as OPL data.\n");
		return;
	}
	PlayCapture(dumper);
}

UNSAFE_CCMD(writewave)
{
	if (argv.argc() < 2 || argv.argc() > 3)
	{
		Printf("Usage: writewave <filename> [sample rate]");
		return;
	}
	if (currSong == nullptr)
	{
		Printf("No song is currently playing.\n");
		return;
	}
	int rate = argv.argc() == 3 ? ClampedDigits(argv[2]) : 0;
	MusInfo *dumper = currSong->GetWaveDumper(argv[1], rate);
	if (dumper == nullptr)
	{
		Printf("Current song cannot be saved as wave data.\n");
		return;
	}
	PlayCapture(dumper);
}

UNSAFE_CCMD(writemidi)
{
	if (argv.argc() != 2)
	{
		Printf("Usage: writemidi <filename>");
		return;
	}
	if (currSong == nullptr)
	{
		Printf("No song is currently playing.\n");
		return;
	}
	if (!currSong->IsMIDI())
	{
		Printf("Current song is not MIDI-based.\n");
		return;
	}
	TArray<uint8_t> midi;
	static_cast<MIDIStreamer *>(currSong)->CreateSMF(midi, 1);
	// Through a temporary file: a write that fails keeps the file that had the name.
	FReplacementFile out;
	if (!out.Open(argv[1]))
	{
		Printf("Could not open %s.\n", argv[1]);
		return;
	}
	size_t written = midi.Size() > 0 ? fwrite(&midi[0], 1, midi.Size(), out.GetFile()) : 0;
	if (!out.Finish(written == midi.Size()))
	{
		Printf("Could not write to music file.\n");
	}
}

class Stat_music : public FStat
{
public:
	Stat_music() : FStat("music") {}
	FString GetStats() override
	{
		return currSong != nullptr ? currSong->GetStats() : FString("No song playing");
	}
};
static Stat_music StatMusic;
