// Raw OPL log songs: a recorded OPL register log played on the emulated chips through a stream of
// the sound output, and its capture copy for writeopl.
#include "i_musicinterns.h"
#include "opl_mus_player.h"
#include "i_sound.h"
#include "c_cvars.h"
#include "i_music.h"
#include "muslib.h"
#include "opl.h"
#include "printing.h"

EXTERN_CVAR(Float, snd_musicvolume);

// True while a raw OPL log song with an output stream exists.
bool OPL_Active;
// That song, for opl_numchips to reset its chips.
static OPLMUSSong *ActiveOPLSong;

void OPL_ResetActiveChips()
{
	if (OPL_Active && ActiveOPLSong != nullptr)
	{
		ActiveOPLSong->ResetChips();
	}
}

bool OPL_IsRawLog(const uint8_t *id, int len)
{
	return (len >= 8 && (memcmp(id, "RAWADATA", 8) == 0 || memcmp(id, "DBRAWOPL", 8) == 0)) ||
		(len >= 5 && memcmp(id, "ADLIB", 5) == 0);
}

OPLMUSSong::OPLMUSSong(FileReader &reader, const char *args)
{
	OPL_SetCore(args);
	Player = new OPLmusicFile(&reader);
	// The log player renders mono with the OPL2 core, stereo with the OPL3 cores.
	int flags = SSF_FLOAT | (current_opl_core == 0 ? SSF_MONO : 0);
	Stream = GSnd != nullptr ? GSnd->CreateStream(FillStream, 14204, flags, OPL_SAMPLE_RATE, this) : nullptr;
	if (Stream != nullptr)
	{
		OPL_Active = true;
		ActiveOPLSong = this;
	}
	else
	{
		Printf(PRINT_BOLD, "Could not create music stream.\n");
		delete Player;
		Player = nullptr;
	}
}

OPLMUSSong::~OPLMUSSong()
{
	if (ActiveOPLSong == this)
	{
		OPL_Active = false;
		ActiveOPLSong = nullptr;
	}
	Stop();
	delete Stream;
	Stream = nullptr;
	delete Player;
}

bool OPLMUSSong::IsValid() const
{
	return Stream != nullptr && Player != nullptr && Player->IsValid();
}

void OPLMUSSong::ResetChips()
{
	if (Player != nullptr)
	{
		Player->ResetChips();
	}
}

void OPLMUSSong::Play(bool looping, int)
{
	Status = STATUS_STOPPED;
	Looping = looping;
	if (Player == nullptr || Stream == nullptr)
	{
		return;
	}
	Player->SetLooping(looping);
	Player->Restart();
	if (Stream->Play(looping, snd_musicvolume))
	{
		Status = STATUS_PLAYING;
	}
}

bool OPLMUSSong::IsPlaying()
{
	return Status == STATUS_PLAYING;
}

bool OPLMUSSong::FillStream(SoundStream *, void *buff, int len, void *userdata)
{
	OPLMUSSong *song = (OPLMUSSong *)userdata;
	return song->Player->ServiceStream(buff, len);
}

MusInfo *OPLMUSSong::GetOPLDumper(const char *filename)
{
	return Player != nullptr ? new OPLMUSDumper(this, filename) : nullptr;
}

OPLMUSDumper::OPLMUSDumper(const OPLMUSSong *original, const char *filename)
{
	Player = new OPLmusicFile(original->GetPlayer(), filename);
}

void OPLMUSDumper::Play(bool, int)
{
	Player->Dump();
}
