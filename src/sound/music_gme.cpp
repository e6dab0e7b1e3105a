// Chip music of old consoles and computers (AY, GBS, GYM, HES, KSS, NSF, NSFE, SAP, SPC, VGM),
// rendered by Game_Music_Emu into a stream of the sound output. The emulator is guarded by the
// song's lock: the stream thread renders while the game thread starts tracks and changes depth.
#include <gme/gme.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "music_streamsong.h"
#include "i_musicinterns.h"
#include "i_sound.h"
#include "c_cvars.h"
#include "files.h"
#include "i_criticalsection.h"
#include "i_music.h"
#include "printing.h"
#include "qstring.h"

// Without length information a track that does not loop fades out after this long.
enum { GME_DEFAULT_LENGTH = 150000 };

static float ClampDepth(float depth)
{
	return depth < 0.f ? 0.f : depth > 1.f ? 1.f : depth;
}

CUSTOM_CVAR(Float, gme_stereodepth, 0.f, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (currSong != nullptr)
	{
		currSong->GMEDepthChanged(self);
	}
}

// Not read by playback; kept so that settings files that have it keep it.
CVAR(Float, spc_amp, 1.875f, CVF_ARCHIVE | CVF_GLOBAL);

const char *GME_CheckFormat(uint32_t id)
{
	uint8_t head[4] = { uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24) };
	return gme_identify_header(head);
}

static uint32_t GetLE32(const uint8_t *p)
{
	return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

const char *GME_CheckData(const char *fmt, const uint8_t *data, int length)
{
	if (data == nullptr || length <= 0)
	{
		return "empty file";
	}
	// These emulators run the file's own program without keeping it inside the memory they
	// emulate: code that jumps into high memory, or a bank map that the header or the program
	// sets to the hardware page, makes them read or write outside their buffers and crash the
	// program. What a program will do cannot be checked beforehand, so these files are not played.
	static const char *const unsafe[] = { "AY", "GBS", "HES" };
	for (const char *type : unsafe)
	{
		if (strcasecmp(fmt, type) == 0)
		{
			return "this kind of chip music is not played: its emulator can crash on a damaged file";
		}
	}
	if (strcasecmp(fmt, "NSFE") == 0)
	{
		// The emulator plays a file without its program or header chunk and then stops the
		// program on an assertion; both must be there, every chunk within the file.
		bool info = false, code = false;
		uint32_t size = uint32_t(length);
		for (uint32_t pos = 4; pos <= size && size - pos >= 8; )
		{
			uint32_t len = GetLE32(data + pos);
			const uint8_t *id = data + pos + 4;
			if (len > size - pos - 8)
			{
				return "NSFE chunk past the end";
			}
			if (memcmp(id, "NEND", 4) == 0)
			{
				break;
			}
			info |= memcmp(id, "INFO", 4) == 0 && len >= 8;
			code |= memcmp(id, "DATA", 4) == 0 && len > 0;
			pos += 8 + len;
		}
		if (!info || !code)
		{
			return "NSFE without its INFO or DATA chunk";
		}
	}
	if (strcasecmp(fmt, "VGM") == 0)
	{
		// The emulator follows the header's offsets without checking them against the file.
		if (length < 0x40)
		{
			return "VGM header cut off";
		}
		uint32_t size = uint32_t(length);
		uint32_t version = GetLE32(data + 0x08);
		if (version < 0x100 || version > 0x200)
		{
			return "VGM version unknown";
		}
		uint32_t gd3 = GetLE32(data + 0x14);
		uint32_t loop = GetLE32(data + 0x1C);
		uint32_t start = version >= 0x150 ? GetLE32(data + 0x34) : 0;
		if (gd3 != 0 && (gd3 > size || size - gd3 < 0x14 + 12 ||
			GetLE32(data + 0x14 + gd3 + 8) > size - gd3 - 0x14 - 12))
		{
			return "VGM tag past the end";
		}
		if (loop != 0 && (loop > size || size - loop <= 0x1C))
		{
			return "VGM loop offset past the end";
		}
		if (start != 0 && (start > size || size - start <= 0x34))
		{
			return "VGM data offset past the end";
		}
		// The emulator walks the commands without checking them against the end of the data:
		// they must all be known, lie within the file and reach the end command, and a loop
		// must start on one of them and wait: a loop of commands that take no time keeps the
		// emulator going round it for ever, and one of many commands for each sample it waits
		// keeps it from ever catching up with the output (real files write a few a sample).
		uint32_t pos = start != 0 ? 0x34 + start : 0x40;
		uint32_t loopat = loop != 0 ? 0x1C + loop : 0;
		bool loopfound = loopat == 0;
		uint64_t loopcommands = 0, loopwait = 0;
		for (;;)
		{
			if (pos >= size)
			{
				return "VGM commands run past the end";
			}
			if (pos == loopat)
			{
				loopfound = true;
			}
			uint8_t cmd = data[pos];
			uint32_t len;
			if (cmd == 0x66)
			{
				break;
			}
			else if (cmd == 0x67)
			{
				if (size - pos < 7)
				{
					return "VGM commands run past the end";
				}
				len = 7 + GetLE32(data + pos + 3);
				if (len < 7)
				{
					return "VGM commands run past the end";
				}
			}
			else if (cmd >= 0x30 && cmd <= 0x3F) len = 2;
			else if (cmd >= 0x40 && cmd <= 0x4E) len = 3;
			else if (cmd == 0x4F || cmd == 0x50) len = 2;
			else if (cmd >= 0x51 && cmd <= 0x5F) len = 3;
			else if (cmd == 0x61) len = 3;
			else if (cmd == 0x62 || cmd == 0x63) len = 1;
			else if (cmd == 0x68) len = 12;
			else if (cmd >= 0x70 && cmd <= 0x8F) len = 1;
			else if (cmd == 0x90 || cmd == 0x91 || cmd == 0x95) len = 5;
			else if (cmd == 0x92) len = 6;
			else if (cmd == 0x93) len = 11;
			else if (cmd == 0x94) len = 2;
			else if (cmd >= 0xA0 && cmd <= 0xBF) len = 3;
			else if (cmd >= 0xC0 && cmd <= 0xDF) len = 4;
			else if (cmd >= 0xE0) len = 5;
			else
			{
				return "VGM command unknown";
			}
			if (len > size - pos)
			{
				return "VGM commands run past the end";
			}
			if (loopfound && loopat != 0)
			{
				loopcommands++;
				loopwait += cmd == 0x61 ? data[pos + 1] | (data[pos + 2] << 8) : cmd == 0x62 ? 735 : cmd == 0x63 ? 882 :
					(cmd >= 0x70 && cmd <= 0x7F) ? (cmd & 15) + 1 : (cmd >= 0x80 && cmd <= 0x8F) ? cmd & 15 : 0;
			}
			pos += len;
		}
		if (!loopfound)
		{
			return "VGM loop offset not on a command";
		}
		if (loopat != 0 && loopwait == 0)
		{
			return "VGM loop without a wait";
		}
		if (loopcommands > 16 * loopwait + 64)
		{
			return "VGM loop of too many commands for its length";
		}
		// The emulator divides by values it derives from the chip clocks; a clock no chip runs
		// at is refused. The top bits mark second chips, which this emulator does not know: it
		// would take them for part of the clock. The tone chip runs at about 4 MHz; from about
		// 10 MHz its output overflows the emulator's buffer, which then aborts the program.
		static const struct { int at; uint32_t most; } clocks[] = {
			{ 0x0C, 8000000 }, { 0x10, 20000000 }, { 0x2C, 20000000 }, { 0x30, 20000000 } };
		for (const auto &c : clocks)
		{
			uint32_t clock = GetLE32(data + c.at);
			if (clock != 0 && (clock < 100000 || clock > c.most))
			{
				return "VGM chip clock out of range";
			}
		}
	}
	return nullptr;
}

MusInfo *GME_OpenSong(FileReader &reader, const char *fmt)
{
	gme_type_t type = gme_identify_extension(fmt);
	if (type == nullptr)
	{
		return nullptr;
	}
	int rate = GSnd != nullptr ? int(GSnd->GetOutputRate()) : 44100;
	if (rate <= 0)
	{
		return nullptr;
	}
	Music_Emu *emu = gme_new_emu(type, rate);
	if (emu == nullptr)
	{
		return nullptr;
	}
	long fpos = reader.Tell();
	// The size is bounded like every other song held whole in memory.
	int length;
	uint8_t *song = MIDI_ReadWholeFile(reader, length);
	if (song == nullptr)
	{
		gme_delete(emu);
		reader.Seek(fpos, SEEK_SET);
		return nullptr;
	}
	gme_err_t err = GME_CheckData(fmt, song, length);
	if (err == nullptr)
	{
		err = gme_load_data(emu, song, length);
	}
	delete[] song;
	if (err != nullptr)
	{
		Printf("Failed loading song: %s\n", err);
		gme_delete(emu);
		reader.Seek(fpos, SEEK_SET);
		return nullptr;
	}
	gme_set_stereo_depth(emu, ClampDepth(gme_stereodepth));
	gme_set_fade(emu, -1);
	return new GMESong(emu, rate);
}

GMESong::GMESong(Music_Emu *emu, int sample_rate)
	: Emu(emu), SampleRate(sample_rate)
{
	Stream = GSnd != nullptr ? GSnd->CreateStream(Read, 32 * 1024, 0, SampleRate, this) : nullptr;
}

GMESong::~GMESong()
{
	Stop();
	delete Stream;
	Stream = nullptr;
	if (Info != nullptr)
	{
		gme_free_info(Info);
	}
	if (Emu != nullptr)
	{
		gme_delete(Emu);
	}
}

void GMESong::GMEDepthChanged(float val)
{
	if (Emu != nullptr)
	{
		FCriticalSectionGuard hold(Lock);
		gme_set_stereo_depth(Emu, ClampDepth(val));
	}
}

void GMESong::Play(bool looping, int track)
{
	Status = STATUS_STOPPED;
	Looping = looping;
	if (StartTrack(track) && Stream != nullptr && Stream->Play(looping, 1.f))
	{
		Status = STATUS_PLAYING;
	}
}

bool GMESong::SetSubsong(int track)
{
	if (CurrTrack == track)
	{
		return false;
	}
	return StartTrack(track);
}

bool GMESong::StartTrack(int track, bool getcritsec)
{
	if (getcritsec)
	{
		Lock.Enter();
	}
	bool ok = false;
	gme_err_t err = gme_start_track(Emu, track);
	if (err != nullptr)
	{
		Printf("Could not start track %d: %s\n", track, err);
	}
	else
	{
		CurrTrack = track;
		GetTrackInfo();
		if (!Looping)
		{
			gme_set_fade(Emu, CalcSongLength());
		}
		ok = true;
	}
	if (getcritsec)
	{
		Lock.Leave();
	}
	return ok;
}

bool GMESong::GetTrackInfo()
{
	if (Info != nullptr)
	{
		gme_free_info(Info);
		Info = nullptr;
	}
	gme_err_t err = gme_track_info(Emu, &Info, CurrTrack);
	if (err != nullptr)
	{
		Printf("Could not get track %d info: %s\n", CurrTrack, err);
		Info = nullptr;
		return false;
	}
	return true;
}

int GME_SongLength(int length, int intro_length, int loop_length, bool have_info)
{
	if (!have_info)
	{
		return GME_DEFAULT_LENGTH;
	}
	if (length > 0)
	{
		return length;
	}
	if (loop_length > 0)
	{
		// Counted in 64 bits: the file gives both.
		int64_t total = int64_t(intro_length > 0 ? intro_length : 0) + int64_t(loop_length) * 2;
		return total > INT32_MAX ? INT32_MAX : int(total);
	}
	return GME_DEFAULT_LENGTH;
}

int GMESong::CalcSongLength()
{
	if (Info == nullptr)
	{
		return GME_SongLength(0, 0, 0, false);
	}
	return GME_SongLength(Info->length, Info->intro_length, Info->loop_length, true);
}

FString GMESong::GetStats()
{
	FString out;
	FCriticalSectionGuard hold(Lock);
	if (Emu != nullptr && Info != nullptr)
	{
		int time = gme_tell(Emu);
		out.Format("Track: \034K%d\034-  Time:\034K%3d:%02d:%03d\034-  System: \034K%s\034-", CurrTrack,
			time / 60000, (time / 1000) % 60, time % 1000, Info->system);
	}
	return out;
}

bool GMESong::Read(SoundStream *, void *buff, int len, void *userdata)
{
	GMESong *song = (GMESong *)userdata;
	FCriticalSectionGuard hold(song->Lock);
	if (gme_track_ended(song->Emu))
	{
		if (song->Looping)
		{
			song->StartTrack(song->CurrTrack, false);
		}
		else
		{
			memset(buff, 0, size_t(len));
			return false;
		}
	}
	return gme_play(song->Emu, len >> 1, (short *)buff) == nullptr;
}
