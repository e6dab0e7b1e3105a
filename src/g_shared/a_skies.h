// Sky viewpoints: things from whose eye the renderer draws sky boxes, and the stacked-sector
// points that open one sector onto another.
#ifndef __A_SKIES_H__
#define __A_SKIES_H__

#include "actor.h"

class ASkyViewpoint : public AActor
{
	DECLARE_CLASS(ASkyViewpoint, AActor)
	HAS_OBJECT_POINTERS
public:
	void Serialize(FArchive &arc) override;
	// The first viewpoint without a thing id becomes the level's default sky box.
	void BeginPlay() override;
	// No sector or level keeps a viewpoint that is gone.
	void Destroy() override;

	bool bInSkybox = false;		// set while the renderer draws its view
	bool bAlways = false;		// drawn for the whole plane whatever its flat (stack points)
	TObjPtr<ASkyViewpoint> Mate = nullptr;	// the other end of a stacked-sector pair
};

// A sky camera made for another engine's sky box lines: never the default sky box.
class ASkyCamCompat : public ASkyViewpoint
{
	DECLARE_CLASS(ASkyCamCompat, ASkyViewpoint)
public:
	void BeginPlay() override;
};

// One end of a stacked-sector portal.
class AStackPoint : public ASkyViewpoint
{
	DECLARE_CLASS(AStackPoint, ASkyViewpoint)
public:
	void BeginPlay() override;
};

#endif
