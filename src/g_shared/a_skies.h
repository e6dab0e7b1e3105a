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

// Gives its sector a sky viewpoint (args[0], 0 for the plain sky) for the ceiling and floor
// (args[1]: 1 leaves the floor alone, 2 the ceiling), then goes.
class ASkyPicker : public AActor
{
	DECLARE_CLASS(ASkyPicker, AActor)
public:
	void PostBeginPlay() override;
};

// Silences its sector while it stands.
class ASectorSilencer : public AActor
{
	DECLARE_CLASS(ASectorSilencer, AActor)
public:
	void BeginPlay() override;
	void Destroy() override;
};

// ORs args[0] into its sector's flags and stays.
class ASectorFlagSetter : public AActor
{
	DECLARE_CLASS(ASectorFlagSetter, AActor)
public:
	void BeginPlay() override;
};

// Set their sector's light colour (red, green, blue, desaturation) or fog colour from the args,
// then go.
class AColorSetter : public AActor
{
	DECLARE_CLASS(AColorSetter, AActor)
public:
	void PostBeginPlay() override;
};

class AFadeSetter : public AActor
{
	DECLARE_CLASS(AFadeSetter, AActor)
public:
	void PostBeginPlay() override;
};

#endif
