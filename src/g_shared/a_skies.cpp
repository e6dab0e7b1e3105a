#include "a_skies.h"

#include "farchive.h"
#include "g_level.h"
#include "r_defs.h"
#include "r_state.h"

IMPLEMENT_POINTY_CLASS(ASkyViewpoint)
	DECLARE_POINTER(Mate)
END_POINTERS
IMPLEMENT_CLASS(ASkyCamCompat)
IMPLEMENT_CLASS(AStackPoint)

void ASkyViewpoint::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << bInSkybox << bAlways << Mate;
}

void ASkyViewpoint::BeginPlay()
{
	Super::BeginPlay();
	if (tid == 0 && level.DefaultSkybox == nullptr)
	{
		level.DefaultSkybox = this;
	}
}

void ASkyViewpoint::Destroy()
{
	for (int i = 0; i < numsectors; ++i)
	{
		if (sectors[i].SkyBoxes[sector_t::floor] == this) sectors[i].SkyBoxes[sector_t::floor] = nullptr;
		if (sectors[i].SkyBoxes[sector_t::ceiling] == this) sectors[i].SkyBoxes[sector_t::ceiling] = nullptr;
	}
	if (level.DefaultSkybox == this) level.DefaultSkybox = nullptr;
	Super::Destroy();
}

void ASkyCamCompat::BeginPlay()
{
	// Skips the viewpoint's own: it never becomes the default sky box.
	AActor::BeginPlay();
}

void AStackPoint::BeginPlay()
{
	// The viewpoint's own, then always a portal.
	ASkyViewpoint::BeginPlay();
	bAlways = true;
}
