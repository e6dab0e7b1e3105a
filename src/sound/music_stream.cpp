// Songs played by a stream of the sound output, and audio-CD songs. The CD player of this platform
// fails every request, so CD songs are never valid here; they still ask it, as the interface says.
#include <string.h>

#include "music_streamsong.h"
#include "i_sound.h"
#include "files.h"
#include "hardware.h"

// Plays songs through a stream of the sound output, or through the CD calls, behind the same song
// interface. Status drives both kinds: Play resets it to stopped and marks the song playing only
// on success, Pause and Resume act only from the matching state, and IsPlaying stops a song that
// it finds ended. A StreamSong may hold no stream, so its methods test for null. The register
// functions delete a song that is not valid and return null. This constructor deletes the reader
// itself when there is no output to take it.
StreamSong::StreamSong(FileReader *reader)
{
	Stream = GSnd != nullptr ? GSnd->OpenStream(reader, SSF_LOOP) : (delete reader, nullptr);
}

StreamSong::StreamSong(const char *name)
{
	Stream = GSnd != nullptr ? GSnd->OpenStream(name, SSF_LOOP) : nullptr;
}

StreamSong::~StreamSong()
{
	// Derived parts are already destroyed here, so this call reaches StreamSong's own Stop, while
	// the stream still exists.
	Stop();
	delete Stream;
	Stream = nullptr;
}

void StreamSong::Play(bool looping, int subsong)
{
	Status = STATUS_STOPPED;
	Looping = looping;
	if (Stream != nullptr && Stream->Play(looping, 1.f))
	{
		if (subsong != 0)
		{
			Stream->SetOrder(subsong);
		}
		Status = STATUS_PLAYING;
	}
}

void StreamSong::Pause()
{
	if (Status == STATUS_PLAYING && Stream != nullptr && Stream->SetPaused(true))
	{
		Status = STATUS_PAUSED;
	}
}

void StreamSong::Resume()
{
	if (Status == STATUS_PAUSED && Stream != nullptr && Stream->SetPaused(false))
	{
		Status = STATUS_PLAYING;
	}
}

void StreamSong::Stop()
{
	if (Status != STATUS_STOPPED && Stream != nullptr)
	{
		Stream->Stop();
	}
	Status = STATUS_STOPPED;
}

bool StreamSong::IsPlaying()
{
	if (Status == STATUS_STOPPED)
	{
		return false;
	}
	// The end of a song is noticed only when someone asks, and this query then moves Status to
	// stopped.
	if (Stream != nullptr && Stream->IsEnded())
	{
		Stop();
		return false;
	}
	return true;
}

bool StreamSong::SetPosition(unsigned int order)
{
	return Stream != nullptr && Stream->SetPosition(order);
}

bool StreamSong::SetSubsong(int subsong)
{
	return Stream != nullptr && Stream->SetOrder(subsong);
}

FString StreamSong::GetStats()
{
	return Stream != nullptr ? Stream->GetStats() : FString("No song loaded\n");
}

MusInfo *I_RegisterURLSong(const char *url)
{
	StreamSong *song = new StreamSong(url);
	if (song->IsValid())
	{
		return song;
	}
	delete song;
	return nullptr;
}

// ---------------------------------------------------------------------------------------------
// CD songs

CDSong::CDSong(int track, int id)
{
	bool success = id != 0 ? CD_InitID(unsigned(id)) : CD_Init();
	// Track 0 means the whole disc, so there is no single track to check.
	if (success && (track == 0 || CD_CheckTrack(track)))
	{
		Inited = true;
		Track = track;
	}
}

CDSong::~CDSong()
{
	Stop();
	Inited = false;
}

void CDSong::Play(bool looping, int)
{
	Status = STATUS_STOPPED;
	Looping = looping;
	if (Track != 0 ? CD_Play(Track, looping) : CD_PlayCD(looping))
	{
		Status = STATUS_PLAYING;
	}
}

void CDSong::Pause()
{
	if (Status == STATUS_PLAYING)
	{
		CD_Pause();
		Status = STATUS_PAUSED;
	}
}

void CDSong::Resume()
{
	if (Status == STATUS_PAUSED && CD_Resume())
	{
		Status = STATUS_PLAYING;
	}
}

void CDSong::Stop()
{
	if (Status != STATUS_STOPPED)
	{
		Status = STATUS_STOPPED;
		CD_Stop();
	}
}

bool CDSong::IsPlaying()
{
	// A paused song skips the mode test, since a paused drive is not in play mode, and still
	// counts as playing.
	if (Status == STATUS_PLAYING && CD_GetMode() != CDMode_Play)
	{
		Stop();
	}
	return Status != STATUS_STOPPED;
}

bool CDDAFile::ReadTrack(FileReader &reader, int &track, uint32_t &discid)
{
	long start = reader.Tell();
	// A chunk header takes 8 bytes, so no chunk can start beyond this limit; the seek below skips
	// the 12-byte RIFF header.
	long limit = reader.GetLength() - 8;
	if (limit < start + 12 || reader.Seek(12, SEEK_CUR) != 0)
	{
		return false;
	}
	bool found = false;
	while (reader.Tell() < limit)
	{
		uint8_t id[4], size[4];
		if (reader.Read(id, 4) != 4)
		{
			return false;
		}
		if (memcmp(id, "fmt ", 4) == 0)
		{
			found = true;
			break;
		}
		if (reader.Read(size, 4) != 4)
		{
			return false;
		}
		// Chunk sizes come from the file: a size past its end ends the walk.
		uint32_t len = size[0] | (size[1] << 8) | (size[2] << 16) | (uint32_t(size[3]) << 24);
		if (len > uint32_t(limit - reader.Tell()) || reader.Seek(long(len), SEEK_CUR) != 0)
		{
			return false;
		}
	}
	uint8_t fmt[12];
	// Only the chunk's id has been read, so these bytes begin with its size (0 to 3) and version
	// (4 and 5). The track follows at 6, low byte first, so 2 then 1 means 258, and the disc id at
	// 8.
	if (!found || reader.Read(fmt, 12) != 12)
	{
		return false;
	}
	// Size and version come first.
	track = fmt[6] | (fmt[7] << 8);
	discid = fmt[8] | (fmt[9] << 8) | (fmt[10] << 16) | (uint32_t(fmt[11]) << 24);
	return true;
}

CDDAFile::CDDAFile(FileReader &reader)
{
	int track;
	uint32_t discid;
	// The order matters: track and discid have no value until ReadTrack succeeds, and the && keeps
	// the later calls from using them before that.
	if (ReadTrack(reader, track, discid) && CD_InitID(discid) && CD_CheckTrack(track))
	{
		Inited = true;
		Track = track;
	}
}

MusInfo *I_RegisterCDSong(int track, int id)
{
	CDSong *song = new CDSong(track, id);
	if (song->IsValid())
	{
		return song;
	}
	delete song;
	return nullptr;
}
