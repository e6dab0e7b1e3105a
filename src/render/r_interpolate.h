// Movement interpolation: the simulation moves planes and texture offsets once a tic, frames
// are drawn more often. Every moving surface gets an interpolation that remembers its value at
// the start of the tic; while a frame is drawn the value is replaced by the one between the
// start-of-tic value and the current one at the frame's tic fraction, and put back right after.
// Between frames every surface holds its true, simulated value, so game logic never sees an
// interpolated one. Movers take an interpolation when they start and release it when they stop;
// an interpolation nobody holds destroys itself once its value has come to rest.
#ifndef __R_INTERPOLATE_H__
#define __R_INTERPOLATE_H__

#include "dobject.h"
#include "r_defs.h"
#include "tarray.h"
#include "basictypes.h"
#include "s_sound.h"

class DInterpolation : public DObject
{
	DECLARE_POINTY_CLASS(DInterpolation, DObject)

public:
	TObjPtr<DInterpolation> nextInterpolation;
	TObjPtr<DInterpolation> prevInterpolation;
	int refCount = 0;

	int AddRef();
	// Releases one hold; with destroy set the interpolation goes as soon as nobody holds it.
	int DelRef(bool destroy = false);

	void Destroy() override;
	void Serialize(FArchive &arc) override;

	// Takes the current value as the start-of-tic value. (The base, which the archive loader can
	// make before it knows the class, holds no value.)
	virtual void UpdateInterpolation() {}
	// Puts the true value back.
	virtual void Restore() {}
	// Sets the value for a tic fraction in 16.16 (0 to 65536).
	virtual void Interpolate(int smoothratio) { (void)smoothratio; }
};

class DSectorPlaneInterpolation : public DInterpolation
{
	DECLARE_CLASS(DSectorPlaneInterpolation, DInterpolation)

public:
	sector_t *sector = nullptr;
	fixed_t prevHeight = 0, prevTexZ = 0;
	fixed_t savedHeight = 0, savedTexZ = 0;
	bool isCeiling = false;
	TArray<DInterpolation *> attached;

	DSectorPlaneInterpolation() = default;
	DSectorPlaneInterpolation(sector_t *sector, bool plane, bool attach);
	void Destroy() override;
	void UpdateInterpolation() override;
	void Restore() override;
	void Interpolate(int smoothratio) override;
	void Serialize(FArchive &arc) override;
	size_t PointerSubstitution(DObject *old, DObject *notOld) override;
	size_t PropagateMark() override;
};

class DSectorScrollInterpolation : public DInterpolation
{
	DECLARE_CLASS(DSectorScrollInterpolation, DInterpolation)

public:
	sector_t *sector = nullptr;
	fixed_t prevX = 0, prevY = 0;
	fixed_t savedX = 0, savedY = 0;
	bool isCeiling = false;

	DSectorScrollInterpolation() = default;
	DSectorScrollInterpolation(sector_t *sector, bool plane);
	void Destroy() override;
	void UpdateInterpolation() override;
	void Restore() override;
	void Interpolate(int smoothratio) override;
	void Serialize(FArchive &arc) override;
};

class DWallScrollInterpolation : public DInterpolation
{
	DECLARE_CLASS(DWallScrollInterpolation, DInterpolation)

public:
	side_t *side = nullptr;
	int texturePart = 0;
	fixed_t prevX = 0, prevY = 0;
	fixed_t savedX = 0, savedY = 0;

	DWallScrollInterpolation() = default;
	DWallScrollInterpolation(side_t *side, int part);
	void Destroy() override;
	void UpdateInterpolation() override;
	void Restore() override;
	void Interpolate(int smoothratio) override;
	void Serialize(FArchive &arc) override;
};

struct FPolyObj;

class DPolyobjInterpolation : public DInterpolation
{
	DECLARE_CLASS(DPolyobjInterpolation, DInterpolation)

public:
	FPolyObj *poly = nullptr;
	TArray<fixed_t> prevVertices;	// x and y of each vertex
	TArray<fixed_t> savedVertices;
	fixed_t prevCenterX = 0, prevCenterY = 0;
	fixed_t savedCenterX = 0, savedCenterY = 0;

	DPolyobjInterpolation() = default;
	DPolyobjInterpolation(FPolyObj *poly);
	void Destroy() override;
	void UpdateInterpolation() override;
	void Restore() override;
	void Interpolate(int smoothratio) override;
	void Serialize(FArchive &arc) override;
};

// The live interpolations, newest first. One of the collector's roots.
struct FInterpolator
{
	TObjPtr<DInterpolation> head;
	bool interpolating = false;
	int interpolationCount = 0;

	int CountInterpolations() const { return interpolationCount; }

	// At the start of every play tic, before anything moves.
	void UpdateInterpolations();
	void AddInterpolation(DInterpolation *);
	void RemoveInterpolation(DInterpolation *);
	// With the frame's tic fraction; a frame exactly on a tic (65536) does nothing.
	void DoInterpolations(fixed_t smoothratio);
	// At the end of every frame that interpolated.
	void RestoreInterpolations();
	// Level unload and before a level archive is loaded: destroys every interpolation.
	void ClearInterpolations();
};

extern FInterpolator interpolator;

#endif
