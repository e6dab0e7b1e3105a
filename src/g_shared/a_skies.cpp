/*
 * Keeps sky viewpoints reachable from sectors and the level, and applies map things that change
 * the sector they stand in. A viewpoint may enter the level's default slot in BeginPlay; Destroy
 * empties the default and the sectors' sky box slots that point to it. The picker searches for its
 * viewpoint by thing id in PostBeginPlay and hands it to the sector. It and the two colour setters
 * destroy themselves afterwards, as the sector then holds the result.
 */
#include "a_skies.h"

#include "farchive.h"
#include "g_level.h"
#include "r_defs.h"
#include "r_state.h"
#include "printing.h"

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
	// A viewpoint keeps no list of the sectors that show it, so the whole array is searched. One
	// viewpoint may fill both planes of a sector.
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
	// Skips the viewpoint's own: a portal point, even one without a thing id (those that portal
	// lines make), never becomes the level's default sky box.
	AActor::BeginPlay();
	bAlways = true;
}

IMPLEMENT_CLASS(ASkyPicker)
IMPLEMENT_CLASS(ASectorSilencer)
IMPLEMENT_CLASS(ASectorFlagSetter)
IMPLEMENT_CLASS(AColorSetter)
IMPLEMENT_CLASS(AFadeSetter)

void ASkyPicker::PostBeginPlay()
{
	Super::PostBeginPlay();
	ASkyViewpoint *box = nullptr;
	if (args[0] != 0)
	{
		TActorIterator<ASkyViewpoint> iterator(args[0]);
		box = iterator.Next();
		if (box == nullptr)
		{
			Printf("Can't find SkyViewpoint %d for sector %td\n", args[0], Sector - sectors);
			Destroy();
			return;
		}
	}
	if (!(args[1] & 2))
	{
		Sector->SkyBoxes[sector_t::ceiling] = box;
		if (box == nullptr)
		{
			// An empty slot is also what a destroyed viewpoint leaves behind; the flag marks this
			// one as chosen.
			Sector->MoreFlags |= SECF_NOCEILINGSKYBOX;
		}
	}
	if (!(args[1] & 1))
	{
		Sector->SkyBoxes[sector_t::floor] = box;
		if (box == nullptr)
		{
			Sector->MoreFlags |= SECF_NOFLOORSKYBOX;
		}
	}
	Destroy();
}

void ASectorSilencer::BeginPlay()
{
	Super::BeginPlay();
	Sector->Flags |= SECF_SILENT;
}

void ASectorSilencer::Destroy()
{
	if (Sector != nullptr)
	{
		Sector->Flags &= ~SECF_SILENT;
	}
	Super::Destroy();
}

void ASectorFlagSetter::BeginPlay()
{
	Super::BeginPlay();
	Sector->Flags |= args[0];
}

void AColorSetter::PostBeginPlay()
{
	Super::PostBeginPlay();
	Sector->SetColor(args[0], args[1], args[2], args[3]);
	Destroy();
}

void AFadeSetter::PostBeginPlay()
{
	Super::PostBeginPlay();
	Sector->SetFade(args[0], args[1], args[2]);
	Destroy();
}
