// A level's sound atmosphere and music changes: the ambient sound actor that plays a numbered
// SNDINFO ambient continuously, periodically or at random intervals, the music changer that
// switches an entering player's music, and the MUSINFO lump that gives each map its numbered songs.

#include <stdlib.h>

#include "s_sound.h"
#include "s_sndinfo.h"
#include "a_sectoraction.h"
#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "farchive.h"
#include "g_level.h"
#include "sc_man.h"
#include "w_wad.h"
#include "dobject.h"
#include "name.h"
#include "printing.h"
#include "tmap.h"

// The random intervals need no reproducibility and must not disturb the simulation's streams:
// one process-wide generator of the range 0 to 2^31 - 1 serves. Tests set its seed.
static uint32_t AmbientRandomState = 1;

void S_SeedAmbientRandom(uint32_t seed)
{
	AmbientRandomState = seed != 0 ? seed : 1;
}

static int AmbientRandom()
{
	// A 32-bit xorshift, its top 31 bits.
	uint32_t x = AmbientRandomState;
	x ^= x << 13;
	x ^= x >> 17;
	x ^= x << 5;
	AmbientRandomState = x;
	return int(x >> 1);
}

// ---------------------------------------------------------------------------------------------
// Ambient sounds

class AAmbientSound : public AActor
{
	DECLARE_CLASS(AAmbientSound, AActor)
public:
	void Serialize(FArchive &arc) override;
	void MarkPrecacheSounds() const override;
	void BeginPlay() override;
	void Tick() override;
	void Activate(AActor *activator) override;
	void Deactivate(AActor *activator) override;

protected:
	bool bActive;

private:
	void SetTicker(FAmbientSound *ambient);
	int NextCheck;
};

IMPLEMENT_CLASS(AAmbientSound)

void AAmbientSound::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << bActive << NextCheck;
}

void AAmbientSound::MarkPrecacheSounds() const
{
	Super::MarkPrecacheSounds();
	FAmbientSound *ambient = Ambients.CheckKey(args[0]);
	if (ambient != nullptr)
	{
		ambient->Sound.MarkUsed();
	}
}

void AAmbientSound::Tick()
{
	Super::Tick();
	if (ObjectFlags & OF_EuthanizeMe)
	{
		return;
	}
	if (!bActive || level.maptime < NextCheck)
	{
		return;
	}
	FAmbientSound *ambient = Ambients.CheckKey(args[0]);
	if (ambient == nullptr)
	{
		return;
	}
	int loop = (ambient->Type & 3) == 3 ? CHAN_LOOPING : 0;
	if (int(ambient->Sound) == 0)
	{
		Destroy();
		return;
	}
	float usevol = (args[1] != 0 ? args[1] / 100.f : 1.f) * ambient->Volume;
	usevol = usevol < 0 ? 0.f : usevol > 1 ? 1.f : usevol;

	if ((args[2] != 0 || args[3] != 0) && args[3] >= args[2])
	{
		float mindist = float(args[2]), maxdist = float(args[3]);
		if (args[4] > 0)
		{
			mindist *= args[4];
			maxdist *= args[4];
		}
		S_SoundMinMaxDist(this, CHAN_BODY | loop, ambient->Sound, usevol, mindist, maxdist);
	}
	else
	{
		S_Sound(this, CHAN_BODY | loop, ambient->Sound, usevol, ambient->Attenuation);
	}
	if (!loop)
	{
		SetTicker(ambient);
	}
	else
	{
		NextCheck = INT32_MAX;
	}
}

void AAmbientSound::SetTicker(FAmbientSound *ambient)
{
	int64_t interval;
	if ((ambient->Type & 3) == 3)
	{
		interval = 1;
	}
	else if (ambient->Type & 1)
	{
		float fraction = float(AmbientRandom()) / 2147483648.f;
		interval = int64_t(ambient->PeriodMin) + int(fraction * float(ambient->PeriodMax - ambient->PeriodMin));
	}
	else
	{
		interval = ambient->PeriodMin;
	}
	// A period near the end of the tic range would wrap the due time into the past, and the sound
	// would then play every tic; it stays at the end of the range instead.
	int64_t due = int64_t(NextCheck) + interval;
	NextCheck = due > INT32_MAX ? INT32_MAX : int(due);
}

void AAmbientSound::BeginPlay()
{
	Super::BeginPlay();
	Activate(nullptr);
}

void AAmbientSound::Activate(AActor *activator)
{
	Super::Activate(activator);
	FAmbientSound *ambient = Ambients.CheckKey(args[0]);
	if (ambient == nullptr)
	{
		Destroy();
		return;
	}
	if (bActive)
	{
		return;
	}
	if ((ambient->Type & 3) == 0 && ambient->PeriodMin == 0)
	{
		if (int(ambient->Sound) == 0)
		{
			Destroy();
			return;
		}
		// A sound with neither mode repeats back to back: its period is its own length.
		ambient->PeriodMin = int(int64_t(S_GetMSLength(ambient->Sound)) * 35 / 1000);
	}
	NextCheck = level.maptime;
	if (ambient->Type & 3)
	{
		SetTicker(ambient);
	}
	bActive = true;
}

void AAmbientSound::Deactivate(AActor *activator)
{
	Super::Deactivate(activator);
	if (bActive)
	{
		bActive = false;
		FAmbientSound *ambient = Ambients.CheckKey(args[0]);
		if (ambient != nullptr && (ambient->Type & 3) == 3)
		{
			S_StopSound(this, CHAN_BODY);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Music changers

class AMusicChanger : public ASectorAction
{
	DECLARE_CLASS(AMusicChanger, ASectorAction)
public:
	AMusicChanger() : ASectorAction(false) {}
	void PostBeginPlay() override;

protected:
	bool DoTriggerAction(AActor *triggerer, int activationType) override;
};

IMPLEMENT_CLASS(AMusicChanger)

bool AMusicChanger::DoTriggerAction(AActor *triggerer, int activationType)
{
	if ((activationType & SECSPAC_Enter) && triggerer != nullptr && triggerer->player != nullptr)
	{
		player_t *player = triggerer->player;
		if (player->musicActor != this)
		{
			player->musicActor = this;
			player->musicTics = 30;
		}
	}
	return Super::DoTriggerAction(triggerer, activationType);
}

void AMusicChanger::PostBeginPlay()
{
	// Players who start inside the changer's sector get its music too.
	AActor::PostBeginPlay();
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && players[i].mo != nullptr && players[i].mo->Sector == Sector)
		{
			TriggerAction(players[i].mo, SECSPAC_Enter);
		}
	}
}

// Runs in the player's think step once a music changer's countdown has run out.
void S_MusicChangerTakesEffect(player_t *player, AActor *changer)
{
	if (player - players == consoleplayer)
	{
		if (changer->args[0] != 0)
		{
			FName *music = level.info != nullptr ? level.info->MusicMap.CheckKey(changer->args[0]) : nullptr;
			if (music != nullptr)
			{
				S_ChangeMusic(music->GetChars(), changer->args[1]);
			}
		}
		else
		{
			S_ChangeMusic("*");
		}
	}
	DPrintf("MUSINFO change for player %d to %d\n", int(player - players), changer->args[0]);
}

// ---------------------------------------------------------------------------------------------
// MUSINFO

void S_ParseMusInfo()
{
	int lastlump = 0, lump;
	while ((lump = Wads.FindLump("MUSINFO", &lastlump)) != -1)
	{
		FScanner sc(lump);
		while (sc.GetString())
		{
			level_info_t *map = FindLevelInfo(sc.TokenText);
			if (map == nullptr)
			{
				// No default definition to hold the pairs: skip them.
				while (sc.CheckNumber())
				{
					sc.MustGetString();
				}
				continue;
			}
			while (sc.CheckNumber())
			{
				int index = sc.IntValue;
				sc.MustGetString();
				if (index > 0)
				{
					map->MusicMap[index] = FName(sc.TokenText);
				}
			}
		}
	}
}
