// Lightning flashes.
#include "a_lightning.h"

#include "farchive.h"
#include "g_save.h"
#include "g_level.h"
#include "m_random.h"
#include "p_acs.h"
#include "r_defs.h"
#include "r_sky.h"
#include "r_state.h"
#include "s_sound.h"
#include "templates.h"
#include "basictypes.h"
#include "textures.h"

// Tick counts down to a flash, then calls LightningFlash once a tic until the flash is over: the
// first call saves and raises the light of the chosen sectors, the middle ones dim it and the last
// puts it back. NextLightningFlash and LightningFlashCount carry this state from tic to tic.
// P_StartLightning and P_ForceLightning look for a running thinker before they make one.
static FRandom pr_lightning("Lightning");

IMPLEMENT_CLASS(DLightningThinker)

enum { NOT_FLASHED = 0x7FFF };

DLightningThinker::DLightningThinker() : DThinker(STAT_LIGHTNING)
{
}

DLightningThinker::DLightningThinker(bool) : DThinker(STAT_LIGHTNING)
{
	Stopped = false;
	LightningFlashCount = 0;
	NextLightningFlash = ((pr_lightning() & 15) + 5) * 35;
	NumLevels = numsectors;
	LightningLightLevels = new short[NumLevels > 0 ? NumLevels : 1];
	for (int i = 0; i < NumLevels; ++i)
	{
		LightningLightLevels[i] = NOT_FLASHED;
	}
}

DLightningThinker::~DLightningThinker()
{
	delete[] LightningLightLevels;
}

void DLightningThinker::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << Stopped << NextLightningFlash << LightningFlashCount;
	if (arc.IsLoading())
	{
		delete[] LightningLightLevels;
		NumLevels = numsectors;
		LightningLightLevels = new short[NumLevels > 0 ? NumLevels : 1];
		for (int i = 0; i < NumLevels; ++i)
		{
			LightningLightLevels[i] = NOT_FLASHED;
		}
		if (SaveVersion < 3243)
		{
			// Older savegames kept a different record; it is read and dropped.
			int count = numsectors + (numsectors + 7) / 8;
			// Entries are one BYTE before version 3223 and a short from then on. 100 sectors give
			// 100 + 13 = 113 entries, and the exact number must be consumed or whatever follows in
			// the archive is read from the wrong place.
			for (int i = 0; i < count; ++i)
			{
				if (SaveVersion < 3223)
				{
					BYTE b;
					arc << b;
				}
				else
				{
					short s;
					arc << s;
				}
			}
			return;
		}
	}
	for (int i = 0; i < NumLevels; ++i)
	{
		arc << LightningLightLevels[i];
	}
	// A damaged savegame may not push a light out of range when the flash ends.
	if (arc.IsLoading())
	{
		for (int i = 0; i < NumLevels; ++i)
		{
			if (LightningLightLevels[i] != NOT_FLASHED && (LightningLightLevels[i] < -255 || LightningLightLevels[i] > 511))
			{
				LightningLightLevels[i] = NOT_FLASHED;
			}
		}
	}
}

void DLightningThinker::Tick()
{
	// A running flash comes first, so the wait for the next one stands still until it ends.
	// Stopped likewise takes effect between flashes: mode 1 of ForceLightning gets its whole flash
	// before Destroy.
	if (NextLightningFlash == 0 || LightningFlashCount != 0)
	{
		LightningFlash();
	}
	else
	{
		--NextLightningFlash;
		if (Stopped)
		{
			Destroy();
		}
	}
}

void DLightningThinker::LightningFlash()
{
	// The sectors may have changed in number only through a damaged savegame; never read past.
	const int count = numsectors < NumLevels ? numsectors : NumLevels;
	if (LightningFlashCount != 0)
	{
		LightningFlashCount--;
		if (LightningFlashCount != 0)
		{
			for (int i = 0; i < count; ++i)
			{
				// Unflashed sectors hold 32767, so the test fails for them. With 100 saved, a
				// flash to 210 and a count of 10, nine steps of 4 lead to 174 and the last call
				// sets 100.
				if (LightningLightLevels[i] < sectors[i].lightlevel - 4)
				{
					sectors[i].ChangeLightLevel(-4);
				}
			}
		}
		else
		{
			for (int i = 0; i < count; ++i)
			{
				if (LightningLightLevels[i] != NOT_FLASHED)
				{
					sectors[i].SetLightLevel(LightningLightLevels[i]);
				}
				LightningLightLevels[i] = NOT_FLASHED;
			}
			level.flags &= ~LEVEL_SWAPSKIES;
		}
		return;
	}

	LightningFlashCount = (pr_lightning() & 7) + 8;
	int flashLight = 200 + (pr_lightning() & 31);
	for (int i = 0; i < count; ++i)
	{
		sector_t *sec = &sectors[i];
		if (sec->GetTexture(sector_t::ceiling) == skyflatnum || sec->special == 197 || sec->special == 198
			|| sec->special == 199)
		{
			LightningLightLevels[i] = sec->lightlevel;
			if (sec->special == 198)
			{
				sec->SetLightLevel(MIN<int>(sec->lightlevel + 64, flashLight));
			}
			else if (sec->special == 199)
			{
				sec->SetLightLevel(MIN<int>(sec->lightlevel + 32, flashLight));
			}
			else
			{
				sec->SetLightLevel(flashLight);
			}
			// With flashLight 210, a special 198 sector at 120 rises to 184 and one at 190 to 210.
			// One at 220 would drop to 210, so it gets 220 back and is marked unflashed, which
			// keeps the fade away from it.
			if (sec->lightlevel < LightningLightLevels[i])
			{
				sec->SetLightLevel(LightningLightLevels[i]);
				LightningLightLevels[i] = NOT_FLASHED;
			}
		}
	}

	level.flags |= LEVEL_SWAPSKIES;
	S_Sound(CHAN_AUTO, "world/thunder", 1, ATTN_NONE);
	FBehavior::StaticStartTypedScripts(SCRIPT_Lightning, nullptr, false);

	// 50 of 256 rolls bring the next flash after 16 to 31 tics; otherwise the wait is 2 to 9 or 5
	// to 20 seconds, at 35 tics a second.
	if (pr_lightning() < 50)
	{
		NextLightningFlash = (pr_lightning() & 15) + 16;
	}
	else if (pr_lightning() < 128 && !(level.time & 32))
	{
		NextLightningFlash = ((pr_lightning() & 7) + 2) * 35;
	}
	else
	{
		NextLightningFlash = ((pr_lightning() & 15) + 5) * 35;
	}
}

void DLightningThinker::ForceLightning(int mode)
{
	switch (mode)
	{
	default:
		NextLightningFlash = 0;
		break;
	case 1:
		NextLightningFlash = 0;
		// Fall through
	case 2:
		Stopped = true;
		break;
	}
}

DLightningThinker *LocateLightning()
{
	TThinkerIterator<DLightningThinker> iterator(STAT_LIGHTNING);
	return iterator.Next();
}

void P_StartLightning()
{
	if (LocateLightning() == nullptr)
	{
		new DLightningThinker(true);
	}
}

void P_ForceLightning(int mode)
{
	DLightningThinker *lightning = LocateLightning();
	if (lightning == nullptr)
	{
		lightning = new DLightningThinker(true);
	}
	lightning->ForceLightning(mode);
}
