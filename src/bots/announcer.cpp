// The deathmatch announcer. Its draws use a stream of its own that is not one of the simulation's:
// whether a node reaches the announcer at all depends on its local settings (obituaries shown, the
// announcer switched on), so a shared stream would put the nodes out of step and make a savegame
// depend on those settings.

#include <string.h>

#include "announcer.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "gstrings.h"
#include "m_random.h"
#include "p_interaction.h"
#include "s_sound.h"
#include "printing.h"
#include "stringtable.h"

CVAR(Bool, cl_bbannounce, false, CVF_ARCHIVE);

// Unnamed: never saved, never part of the consistency value.
static FRandom pr_bbannounce;

int LastAnnounceTime;
static char LastSpoken[16];

namespace
{

struct SoundAndString
{
	const char *Message;
	const char *Sound;
};

const char *const BeginSounds[] = { "VO1.SFX", "VO2.SFX" };

const char *const TelefragSounds[] = {
	"VO29.SFX", "VO34.SFX", "VO40.SFX", "VO42.SFX", "VO43.SFX", "VO38.SFX", "VO14.SFX",
};

const char *const TooBadSounds[] = { "VO17.SFX", "VO18.SFX", "VO37.SFX" };

const char *const GoodJobSounds[] = { "VO22.SFX", "VO23.SFX", "VO44.SFX" };

// The last row is only for a male victim.
const SoundAndString WorldKillSounds[] = {
	{ "BBA_EXCREMENT", "VO7.SFX" },
	{ "BBA_HAMBURGER", "VO8.SFX" },
	{ "BBA_SCROTUM", "VO9.SFX" },
};

const SoundAndString SuicideSounds[] = {
	{ "BBA_SUICIDE", "VO13.SFX" },
	{ "BBA_SUICIDE", "VO5.SFX" },
	{ "BBA_POPULATION", "VO12.SFX" },
	{ "BBA_DARWIN", "VO16.SFX" },
};

// The last row is only for a male victim.
const SoundAndString KillSounds[] = {
	{ "BBA_BONED", "BONED.SFX" },
	{ "BBA_CREAMED", "CREAMED.SFX" },
	{ "BBA_DECIMAT", "DECIMAT.SFX" },
	{ "BBA_DESTRO", "DESTRO.SFX" },
	{ "BBA_DICED", "DICED.SFX" },
	{ "BBA_DISEMBO", "DISEMBO.SFX" },
	{ "BBA_FLATTE", "FLATTE.SFX" },
	{ "BBA_JUSTICE", "JUSTICE.SFX" },
	{ "BBA_MADNESS", "MADNESS.SFX" },
	{ "BBA_KILLED", "KILLED.SFX" },
	{ "BBA_MINCMEAT", "MINCMEAT.SFX" },
	{ "BBA_MASSACR", "MASSACR.SFX" },
	{ "BBA_MUTILA", "MUTILA.SFX" },
	{ "BBA_REAMED", "REAMED.SFX" },
	{ "BBA_RIPPED", "RIPPED.SFX" },
	{ "BBA_SLAUGHT", "SLAUGHT.SFX" },
	{ "BBA_SMASHED", "SMASHED.SFX" },
	{ "BBA_SODOMIZ", "SODOMIZ.SFX" },
	{ "BBA_SPLATT", "SPLATT.SFX" },
	{ "BBA_SQUASH", "SQUASH.SFX" },
	{ "BBA_THROTTL", "THROTTL.SFX" },
	{ "BBA_WASTED", "WASTED.SFX" },
	{ "BBA_BODYBAG", "VO10.SFX" },
	{ "BBA_HOSED", "VO25.SFX" },
	{ "BBA_TOAST", "VO27.SFX" },
	{ "BBA_HELL", "VO28.SFX" },
	{ "BBA_SPRAYED", "VO35.SFX" },
	{ "BBA_DOGMEAT", "VO36.SFX" },
	{ "BBA_BEATEN", "VO39.SFX" },
	{ "BBA_SNUFF", "VO41.SFX" },
	{ "BBA_CASTRA", "CASTRA.SFX" },
};

const int NumKillSounds = int(countof(KillSounds));
const int NumWorldKillSounds = int(countof(WorldKillSounds));
const int NumSuicideSounds = int(countof(SuicideSounds));
const int NumBeginSounds = int(countof(BeginSounds));
const int NumTelefragSounds = int(countof(TelefragSounds));
const int NumTooBadSounds = int(countof(TooBadSounds));
const int NumGoodJobSounds = int(countof(GoodJobSounds));

// Lines are at least this many tics apart.
const int AnnounceGapTics = 5;

// Whether the actor is what this node's console player watches.
bool IsLocalView(const AActor *actor)
{
	return actor != nullptr && consoleplayer >= 0 && consoleplayer < MAXPLAYERS && actor->CheckLocalView(consoleplayer);
}

const char *NameOf(const AActor *actor)
{
	return actor != nullptr && actor->player != nullptr ? actor->player->userinfo.GetName() : nullptr;
}

int GenderOf(const AActor *actor)
{
	return actor != nullptr && actor->player != nullptr ? actor->player->userinfo.GetGender() : 0;
}

// Prints the key's text expanded for the pair, when the language has one; true when printed.
bool PrintAnnouncement(const char *key, AActor *killer, AActor *killee)
{
	const char *text = GStrings[key];
	if (text == nullptr || *text == '\0')
	{
		return false;
	}
	char buffer[1024];
	SexMessage(text, buffer, sizeof(buffer), GenderOf(killee), NameOf(killee), NameOf(killer));
	Printf(PRINT_MEDIUM, "%s\n", buffer);
	return true;
}

} // namespace

const char *AnnounceLastSpoken()
{
	return LastSpoken;
}

void DoVoiceAnnounce(const char *sound)
{
	// Lines are kept apart, so a burst of kills speaks only its first. A time ahead of
	// the level's is left from an earlier game or map (outside deathmatch nothing forgets it) and
	// holds nothing back.
	if (LastAnnounceTime != 0 && LastAnnounceTime <= level.time && LastAnnounceTime > level.time - AnnounceGapTics)
	{
		return;
	}
	LastAnnounceTime = level.time;
	strncpy(LastSpoken, sound, sizeof(LastSpoken) - 1);
	LastSpoken[sizeof(LastSpoken) - 1] = '\0';
	S_Sound(nullptr, CHAN_VOICE, sound, 1.f, ATTN_NONE);
}

void AnnounceGameStart()
{
	LastAnnounceTime = 0;
	if (cl_bbannounce && deathmatch)
	{
		DoVoiceAnnounce(BeginSounds[pr_bbannounce() % NumBeginSounds]);
	}
}

bool AnnounceKill(AActor *killer, AActor *killee)
{
	int rannum = pr_bbannounce();
	if (!cl_bbannounce || !deathmatch || killee == nullptr)
	{
		return false;
	}
	bool male = GenderOf(killee) == 0;
	bool playSound = IsLocalView(killee);
	const SoundAndString *choice;
	AActor *namedKiller;
	if (killer == nullptr)
	{
		choice = &WorldKillSounds[rannum % (male ? NumWorldKillSounds : NumWorldKillSounds - 1)];
		namedKiller = nullptr;
	}
	else if (killer == killee)
	{
		choice = &SuicideSounds[rannum % NumSuicideSounds];
		namedKiller = killee;
	}
	else
	{
		choice = &KillSounds[rannum % (male ? NumKillSounds : NumKillSounds - 1)];
		namedKiller = killer;
		playSound |= IsLocalView(killer);
	}
	bool printed = PrintAnnouncement(choice->Message, namedKiller, killee);
	if (playSound)
	{
		DoVoiceAnnounce(choice->Sound);
	}
	return printed;
}

bool AnnounceTelefrag(AActor *killer, AActor *killee)
{
	int rannum = pr_bbannounce();
	if (!cl_bbannounce || !multiplayer || killee == nullptr)
	{
		return false;
	}
	bool printed = PrintAnnouncement("OB_MPTELEFRAG", killer, killee);
	if (IsLocalView(killee) || IsLocalView(killer))
	{
		DoVoiceAnnounce(TelefragSounds[rannum % NumTelefragSounds]);
	}
	return printed;
}

bool AnnounceSpree(AActor *)
{
	return false;
}

bool AnnounceSpreeLoss(AActor *who)
{
	if (cl_bbannounce && IsLocalView(who))
	{
		DoVoiceAnnounce(TooBadSounds[M_Random() % NumTooBadSounds]);
	}
	return false;
}

bool AnnounceMultikill(AActor *who)
{
	if (cl_bbannounce && IsLocalView(who))
	{
		DoVoiceAnnounce(GoodJobSounds[M_Random() % NumGoodJobSounds]);
	}
	return false;
}
