// Polyobjects: closed groups of map lines that move and rotate as one body in the horizontal
// plane (swinging and sliding doors, moving wall pieces). The level builds them from its start
// spots, anchors and marker lines; each keeps itself linked into a blockmap of its own so that
// movement and line queries see its lines wherever it has moved. The thinkers that carry a
// movement over many tics and the entry points of the line specials live here too.
#ifndef __PO_MAN_H__
#define __PO_MAN_H__

#include "basictypes.h"
#include "dthinker.h"
#include "m_bbox.h"
#include "tarray.h"

struct side_t;
struct line_t;
struct vertex_t;
struct subsector_t;
class AActor;
class FArchive;
class DInterpolation;
class DPolyAction;

// One point of a polyobject outline, a copy of a position.
struct FPolyVertex
{
	fixed_t x, y;

	FPolyVertex &operator=(const vertex_t &v);
};

// One straight piece of a polyobject's outline and the side it shows.
struct FPolySeg
{
	FPolyVertex pointA;
	FPolyVertex pointB;
	side_t *wall;
};

struct FPolyObj;

// The pieces of one polyobject inside one subsector.
struct FPolyNode
{
	FPolyObj *poly;
	FPolyNode *pnext, *pprev;		// the subsector's list
	subsector_t *subsector;
	FPolyNode *snext;				// the polyobject's list
	TArray<FPolySeg> segs;
	int state;						// 1337 while linked, -1 once unlinked
};

struct FPolyObj
{
	TArray<side_t *> Sides;
	TArray<line_t *> Lines;
	TArray<vertex_t *> Vertices;
	TArray<FPolyVertex> BasePoints;			// offsets from StartSpot at angle 0
	TArray<FPolyVertex> PreviousPoints;		// positions before the last rotation step
	FPolyVertex StartSpot = { 0, 0 };
	FPolyVertex CenterSpot = { 0, 0 };
	FBoundingBox Bounds;
	subsector_t *CenterSubsector = nullptr;
	DWORD Mirror = 0;
	angle_t Angle = 0;
	int Number = 0;
	int BlockBox[4] = { 0, 0, 0, 0 };		// top row, bottom row, left column, right column
	int ValidCount = 0;
	int Crush = 0;
	bool HurtOnTouch = false;
	int SeqType = 0;
	FPolyNode *subsectorlinks = nullptr;
	DPolyAction *Action = nullptr;
	TObjPtr<DInterpolation> Interpolation;

	FPolyObj();
	FPolyObj(const FPolyObj &) = delete;
	FPolyObj &operator=(const FPolyObj &) = delete;

	DWORD GetMirror() const { return Mirror; }
	void LinkPolyobj();
	void UnLinkPolyobj();
	void UpdateBBox();
	void CalcCenter();
	void ClosestPoint(fixed_t fx, fixed_t fy, fixed_t &ox, fixed_t &oy, side_t **side = nullptr) const;
	void CreateSubsectorLinks();
	void ClearSubsectorLinks();
	static void ClearAllSubsectorLinks();

	bool RotatePolyobj(angle_t delta, bool force = false);
	bool MovePolyobj(fixed_t dx, fixed_t dy, bool force = false);
	void DoMovePolyobj(fixed_t dx, fixed_t dy);
	bool CheckMobjBlocking(side_t *side);
	void ThrustMobj(AActor *actor, side_t *side);
	void RecalcActorFloorCeil(const FBoundingBox &box) const;

	DInterpolation *SetInterpolation();
	void StopInterpolation();
};

// The level's polyobjects, in the reverse order of their start-spot things.
extern FPolyObj *polyobjs;
extern int po_NumPolyobjs;

// Builds every polyobject of the level just loaded (after its things and specials; the
// per-vertex side chains must still exist). Damaged data stops the load with I_Error.
void PO_Init();
// Frees the polyobjects, their blockmap and their subsector links (level unload).
void PO_FreeLevel();
FPolyObj *PO_GetPolyobj(int polyNum);
bool PO_Busy(int polyNum);
void PO_LinkToSubsectors();

FArchive &operator<<(FArchive &arc, FPolyObj *&poly);
FArchive &operator<<(FArchive &arc, const FPolyObj *&poly);

//==========================================================================
//
// Movement
//
//==========================================================================

enum podoortype_t
{
	PODOOR_NONE,
	PODOOR_SLIDE,
	PODOOR_SWING,
};

class DPolyAction : public DThinker
{
	DECLARE_POINTY_CLASS(DPolyAction, DThinker)
public:
	DPolyAction(int polyNum);
	void Serialize(FArchive &arc) override;
	void Destroy() override;
	int GetSpeed() const { return m_Speed; }
	void Stop();
	void SetInterpolation();
	void StopInterpolation();

	int m_PolyObj = 0;
	int m_Speed = 0;
	int m_Dist = 0;
	TObjPtr<DInterpolation> m_Interpolation;

protected:
	DPolyAction();
};

class DRotatePoly : public DPolyAction
{
	DECLARE_CLASS(DRotatePoly, DPolyAction)
public:
	DRotatePoly(int polyNum) : DPolyAction(polyNum) {}
	void Tick() override;

private:
	DRotatePoly() {}
};

class DMovePoly : public DPolyAction
{
	DECLARE_CLASS(DMovePoly, DPolyAction)
public:
	DMovePoly(int polyNum) : DPolyAction(polyNum) {}
	void Serialize(FArchive &arc) override;
	void Tick() override;

	int m_Angle = 0;
	fixed_t m_xSpeed = 0;
	fixed_t m_ySpeed = 0;

protected:
	DMovePoly() {}
};

class DMovePolyTo : public DPolyAction
{
	DECLARE_CLASS(DMovePolyTo, DPolyAction)
public:
	DMovePolyTo(int polyNum) : DPolyAction(polyNum) {}
	void Serialize(FArchive &arc) override;
	void Tick() override;

	fixed_t m_xSpeed = 0;
	fixed_t m_ySpeed = 0;
	fixed_t m_xTarget = 0;
	fixed_t m_yTarget = 0;

private:
	DMovePolyTo() {}
};

class DPolyDoor : public DMovePoly
{
	DECLARE_CLASS(DPolyDoor, DMovePoly)
public:
	DPolyDoor(int polyNum, podoortype_t type) : DMovePoly(polyNum), m_Type(type) {}
	void Serialize(FArchive &arc) override;
	void Tick() override;

	int m_Direction = 0;
	int m_TotalDist = 0;
	int m_Tics = 0;
	int m_WaitTics = 0;
	podoortype_t m_Type = PODOOR_NONE;
	bool m_Close = false;

private:
	DPolyDoor() {}
};

bool EV_RotatePoly(line_t *line, int polyNum, int speed, int byteAngle, int direction, bool overRide);
bool EV_MovePoly(line_t *line, int polyNum, fixed_t speed, angle_t angle, fixed_t dist, bool overRide);
bool EV_MovePolyTo(line_t *line, int polyNum, fixed_t speed, fixed_t x, fixed_t y, bool overRide);
bool EV_OpenPolyDoor(line_t *line, int polyNum, fixed_t speed, angle_t angle, int delay, int distance, podoortype_t type);
bool EV_StopPoly(int polyNum);

#endif
