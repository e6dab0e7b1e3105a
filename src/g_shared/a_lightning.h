// Lightning: one thinker per level flashes the sky-ceilinged sectors and those marked for indoor
// lightning at random intervals, swaps in the second sky while a flash lasts, thunders and runs
// the level's lightning scripts. A flash never darkens a sector and restores every light exactly.
#ifndef __A_LIGHTNING_H__
#define __A_LIGHTNING_H__

#include "dthinker.h"

class DLightningThinker : public DThinker
{
	DECLARE_CLASS(DLightningThinker, DThinker)
public:
	// For archives: the record comes from the savegame.
	DLightningThinker();
	// A new lightning: the first flash 5 to 20 seconds away.
	explicit DLightningThinker(bool);
	~DLightningThinker();
	void Serialize(FArchive &arc) override;
	void Tick() override;
	// 1: one more flash, then end; 2: end without another flash; else: a flash on the next tic.
	void ForceLightning(int mode);

	// Tics until the next flash, and left of the current one.
	int NextLightningFlash = 0;
	int LightningFlashCount = 0;
	bool Stopped = false;
	// The light of each flashed sector before the flash; 0x7FFF where none was flashed.
	short *LightningLightLevels = nullptr;
	int NumLevels = 0;

protected:
	void LightningFlash();
};

// The lightning thinker of the level, null when there is none.
DLightningThinker *LocateLightning();
// Starts lightning unless it runs already.
void P_StartLightning();
// Starts it when needed, then forces it as DLightningThinker::ForceLightning does.
void P_ForceLightning(int mode);

#endif
