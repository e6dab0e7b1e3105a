// The thinkers that move a sector's planes: floors, stairs and donuts, ceilings and crushers, doors
// and sliding doors, platforms and pillars, elevators and waggles, with the functions that start,
// stop and wake them. Each start function refuses a sector whose plane another mover holds, and
// answers whether it started at least one mover.
#ifndef __P_MOVERS_H__
#define __P_MOVERS_H__

#include "p_mover.h"
#include "textures.h"

// Keeps the state that a moving floor or ceiling carries from tic to tic, beside the calls that
// set it going. An EV_ call makes the movers, and each later step of a plane goes through
// DMover::MovePlane, which works from a distance, a speed, a crush value and a direction. Movers
// of one plane build on DMovingFloor or DMovingCeiling, while pillars, elevators and waggles build
// on DMover and hold interpolations of their own. The sector's floordata and ceilingdata slots are
// the shared state by which movers keep off each other's planes.
class AActor;
struct FDoorAnimation;
class DSeqNode;

//==========================================================================
//
// Floors
//
//==========================================================================

class DFloor : public DMovingFloor
{
	DECLARE_CLASS(DFloor, DMovingFloor)

public:
	enum EFloor
	{
		LowerToLowestFloor,
		LowerToNextFloor,
		LowerToHighestFloor,
		LowerByValue,
		RaiseByValue,
		RaiseToHighestFloor,
		RaiseToNextFloor,
		RaiseCrushToCeiling,
		RaiseToLowestCeilingMinus8,
		CrushStop,
		LowerInstantly,
		RaiseInstantly,
		MoveToHeight,
		RaiseToLowestCeiling,
		RaiseByTexture,
		LowerAndChange,
		RaiseAndChange,
		RaiseToLowestFloor,
		RaiseToOwnCeiling,
		LowerToLowestCeiling,
		LowerByTexture,
		LowerToOwnCeiling,
		DonutRaise,
		StairBuild,
		StairWait,
		StairReset,
		ChangeClearSpecial,
		ChangeWithSpecial,
		ChangeTextureOnly,
		// Stands for the number of types (29) only while it comes last. The values follow from
		// position, so an entry put in the middle renumbers those after it.
		NumFloorTypes
	};
	// 0 builds up, anything else down.
	enum EStair
	{
		StairUp,
		StairDown
	};
	enum EChange
	{
		ChangeFromLine,
		ChangeFromNeighbour
	};

	// The DMovingFloor constructor writes floordata without looking at what is there, so the slot
	// has to be tested before a floor is made. A displaced mover would no longer clear the slot in
	// Destroy, since that compares the slot with itself first.
	DFloor(sector_t *sec);
	// The same << both writes and reads, so the order of the fields here is the saved format. A
	// field left out does not survive a load.
	void Serialize(FArchive &arc) override;
	void Tick() override;

	// Hides the free function of the same name inside the class; a member that wants the sector
	// version has to write ::StartFloorSound.
	void StartFloorSound();
	// Takes the arrival texture (and by change & 3 the special) from model.
	void SetFloorChangeType(sector_t *model, int change);

	EFloor m_Type;
	// MovePlane tests for crush >= 0, so 0 also counts as crushing: the plane keeps its place
	// against an actor. With -1 a blocked step is taken back.
	int m_Crush;
	// Matters only on a step short of the destination, with the floor rising and m_Crush at 0 or
	// more. A refused last step goes back whatever this says, and MovePlane still answers Arrived.
	bool m_CrushStops;
	int m_Direction;
	secspecial_t m_ChangeSpecial;
	FTextureID m_ChangeTexture;
	// A flat floor's distance falls as it rises. From height 0 to 64 at 8 a tic, the distance runs
	// 0, -8, -16 and so on, and the eighth step meets -64 and arrives. A destination behind the
	// direction of travel is reached in one step: rising from 64 towards 32, -72 is already past
	// -32, so the floor is set to 32 at once.
	fixed_t m_DestDist;
	// Only the size counts in MovePlane; the way to go comes from m_Direction, and a negative
	// speed does not reverse it.
	fixed_t m_Speed;
	int m_ResetTics;
	fixed_t m_StartDist;
	int m_PauseLength;
	int m_PauseTics;
	int m_StepTics;
	int m_StepDuration;

protected:
	DFloor();
};

// The floor sound sequence of a sector's floor channel.
void StartFloorSound(sector_t *sec);

bool EV_DoFloor(DFloor::EFloor floortype, line_t *line, int tag, fixed_t speed, fixed_t height, int crush,
	int change, bool crushStops, bool alwaysOffset);
bool EV_FloorCrushStop(int tag);
bool EV_DoChange(line_t *line, DFloor::EChange changetype, int tag);
bool EV_BuildStairs(int tag, DFloor::EStair type, line_t *line, fixed_t stairsize, fixed_t speed, int delay,
	int reset, int igntxt, int usespecials);
bool EV_DoDonut(int tag, line_t *line, fixed_t pillarspeed, fixed_t slimespeed);

//==========================================================================
//
// Ceilings
//
//==========================================================================

class DCeiling : public DMovingCeiling
{
	DECLARE_CLASS(DCeiling, DMovingCeiling)

public:
	enum ECeiling
	{
		CeilLowerByValue,
		CeilRaiseByValue,
		CeilMoveToValue,
		CeilLowerToHighestFloor,
		CeilLowerInstantly,
		CeilRaiseInstantly,
		CeilCrushAndRaise,
		CeilCrushToFloorPlus8,
		CeilCrushToFloor,
		CeilCrushRaiseAndStay,
		CeilRaiseToNextCeiling,
		CeilLowerToLowestCeiling,
		CeilLowerToFloor,
		CeilRaiseToHighestCeiling,
		CeilLowerToHighestCeiling,
		CeilRaiseToLowestCeiling,
		CeilLowerToNextCeiling,
		CeilRaiseToHighestFloor,
		CeilRaiseToFloor,
		CeilRaiseByTexture,
		CeilLowerByTexture,
		CeilChangeClearSpecial,
		CeilChangeWithSpecial,
		CeilChangeTextureOnly,
		NumCeilingTypes
	};

	// Takes the ceiling slot through DMovingCeiling without a test, so Create has to find the
	// ceiling free before it gets here.
	DCeiling(sector_t *sec, fixed_t speed1, fixed_t speed2, int silent);
	void Serialize(FArchive &arc) override;
	void Tick() override;

	// A new ceiling mover on sec, or null when its ceiling is busy.
	static DCeiling *Create(sector_t *sec, ECeiling type, line_t *line, int tag, fixed_t speed, fixed_t speed2,
		fixed_t height, int crush, int silent, int change, bool crushStops);
	void PlayCeilingSound();

	ECeiling m_Type;
	// On flat planes MovePlane stops a sinking ceiling at the floor unless COMPATF2_FLOORMOVE is
	// set: with the floor at 0, a bottom of -8 acts as 0. That limit is worked out afresh in each
	// call, and this field keeps its value.
	fixed_t m_BottomDist;
	fixed_t m_TopDist;
	fixed_t m_Speed;
	fixed_t m_DownSpeed;
	fixed_t m_UpSpeed;
	int m_Crush;
	bool m_CrushStops;
	int m_SoundMode;	// 0 normal, 1 semi-silent, 2 silent
	int m_Direction;	// 1 up, -1 down, 0 in stasis
	FTextureID m_ChangeTexture;
	secspecial_t m_ChangeSpecial;
	int m_StartTag;
	// Stasis puts 0 in m_Direction, which loses the sign, so the way to go on needs a field of its
	// own.
	int m_SavedDirection;

protected:
	DCeiling();
};

bool EV_DoCeiling(DCeiling::ECeiling type, line_t *line, int tag, fixed_t speed, fixed_t speed2, fixed_t height,
	int crush, int silent, int change, bool crushStops);
bool EV_CeilingCrushStop(int tag);
void P_ActivateInStasisCeiling(int tag);

//==========================================================================
//
// Doors
//
//==========================================================================

class DDoor : public DMovingCeiling
{
	DECLARE_CLASS(DDoor, DMovingCeiling)

public:
	enum EVlDoor
	{
		CloseDoor,
		OpenDoor,
		OpenWaitClose,
		OpenWaitCloseLater,		// waits five minutes, then as OpenWaitClose
		CloseWaitOpen,
	};

	DDoor(sector_t *sector, EVlDoor type, fixed_t speed, int delay, int lightTag);
	void Serialize(FArchive &arc) override;
	void Tick() override;

	// Starts the door's sequence on the ceiling channel; nothing when currentSequence already plays the
	// same sequence in the same mode.
	void DoorSound(bool raise, DSeqNode *currentSequence = nullptr) const;

	EVlDoor m_Type;
	// Ceiling distances grow with height, the reverse of floors: a flat door open at 128 and
	// closed at 0 has 128 here and 0 in m_ClosedDist.
	fixed_t m_OpenDist;
	fixed_t m_ClosedDist;
	fixed_t m_LastFloorDist;
	vertex_t *m_ClosedSpot;
	fixed_t m_Speed;
	// MovePlane answers Moved for 0 and 2 without touching the plane, so a waiting door handed to
	// it looks like one still on its way.
	int m_Direction;	// 1 opening, -1 closing, 0 waiting, 2 waiting to open the first time
	int m_OpenWait;
	int m_Countdown;
	int m_LightFollowTag;

	// The fields are public, so what friendship adds is the protected part: the constructor
	// without arguments and the inherited m_Sector and m_Interpolation.
	friend void P_SpawnDoorCloseIn30(sector_t *sec);

protected:
	DDoor();
};

bool EV_DoDoor(DDoor::EVlDoor type, line_t *line, AActor *thing, int tag, fixed_t speed, int delay, int lock,
	int lightTag, bool generalised = false);
void P_SpawnDoorCloseIn30(sector_t *sec);
void P_SpawnDoorRaiseIn5Mins(sector_t *sec);

// Shows its motion as frames on the lines' middle textures, yet as a DMovingCeiling it takes the
// ceiling slot and so keeps other ceiling movers out.
class DAnimatedDoor : public DMovingCeiling
{
	DECLARE_CLASS(DAnimatedDoor, DMovingCeiling)

public:
	enum EADState
	{
		Opening,
		Waiting,
		Closing,
		Dead
	};

	DAnimatedDoor(sector_t *sector, line_t *line, int speed, int delay, FDoorAnimation *anim);
	void Serialize(FArchive &arc) override;
	void Tick() override;
	bool StartClosing();

	line_t *m_FaceLine;
	line_t *m_PartnerLine;
	int m_FrameIndex;
	FDoorAnimation *m_Animation;
	int m_TicsLeft;
	fixed_t m_ClosedDist;
	int m_DoorState;
	int m_FrameTics;
	int m_OpenTime;
	bool m_FaceWasBlocking;
	bool m_PartnerWasBlocking;

protected:
	DAnimatedDoor();
	// Shows frame on the middle textures of both sides of both lines.
	void SetFrame(FTextureID tex);
	void Finish();
};

bool EV_SlidingDoor(line_t *line, AActor *thing, int tag, int speed, int delay);

//==========================================================================
//
// Platforms and pillars
//
//==========================================================================

class DPlat : public DMovingFloor
{
	DECLARE_CLASS(DPlat, DMovingFloor)

public:
	enum EPlatState
	{
		PlatRising,
		PlatLowering,
		PlatWaiting,
		PlatInStasis
	};
	enum EPlatType
	{
		PlatPerpetual,
		PlatDownWaitUp,
		PlatDownWaitUpStone,
		PlatUpWaitDown,
		PlatUpNextWaitDown,
		PlatDownValueWaitUp,
		PlatUpValueWaitDown,
		PlatUpValue,
		PlatUpNext,
		PlatToggle,
		PlatDownNextWaitUp,
		PlatDownCeilingWaitUp,
		PlatUpNextLock,
	};

	DPlat(sector_t *sector);
	void Serialize(FArchive &arc) override;
	void Tick() override;

	// Goes by these two types alone; PlatDownValueWaitUp, for one, answers false.
	bool IsLift() const { return m_Type == PlatDownWaitUp || m_Type == PlatDownWaitUpStone; }
	void PlayPlatSound(const char *sound);
	void Stop();
	void Reactivate();

	fixed_t m_Speed;
	// On a flat floor the low stop has the larger number: a platform running between heights 0 and
	// 72 has 0 here and -72 in m_HighDist. Comparisons must allow for that.
	fixed_t m_LowDist;
	fixed_t m_HighDist;
	int m_WaitTics;
	int m_WaitLeft;
	EPlatState m_PlatStatus;
	// PlatInStasis takes the place of the running state in m_PlatStatus, so the state to return to
	// is kept apart.
	EPlatState m_SavedStatus;
	int m_Crush;
	int m_StartTag;
	EPlatType m_Type;

protected:
	DPlat();
};

bool EV_DoPlat(int tag, line_t *line, DPlat::EPlatType type, int height, fixed_t speed, int delay, int lip,
	int change);
void EV_StopPlat(int tag);
void P_ActivateInStasis(int tag);

// Moves both planes, so it cannot build on the one-plane classes. DMover's constructor takes
// neither slot nor interpolation, so both must be claimed separately. DSectorEffect::Destroy tests
// each slot by itself and so frees both when both point here.
class DPillar : public DMover
{
	DECLARE_POINTY_CLASS(DPillar, DMover)

public:
	enum EPillar
	{
		PillarBuild,
		PillarOpen
	};

	DPillar(sector_t *sector, EPillar type, fixed_t speed, fixed_t height, fixed_t height2, int crush,
		bool crushStops);
	void Serialize(FArchive &arc) override;
	void Tick() override;
	// DMover::Destroy lets go of m_Interpolation alone, so the two extra holds have to be released
	// at this level.
	void Destroy() override;

	EPillar m_Type;
	// Floor and ceiling have separate steps because their distances can differ: with 96 and 32
	// units to go, steps of 3 and 1 bring both in after 32 tics.
	fixed_t m_FloorStep;
	fixed_t m_CeilingStep;
	fixed_t m_FloorDest;
	fixed_t m_CeilingDest;
	int m_Crush;
	bool m_CrushStops;
	TObjPtr<DInterpolation> m_CeilingInterp;
	TObjPtr<DInterpolation> m_FloorInterp;

protected:
	DPillar();
};

bool EV_DoPillar(DPillar::EPillar type, line_t *line, int tag, fixed_t speed, fixed_t height, fixed_t height2,
	int crush, bool crushStops);

//==========================================================================
//
// Elevators and waggles
//
//==========================================================================

class DElevator : public DMover
{
	DECLARE_POINTY_CLASS(DElevator, DMover)

public:
	enum EElevator
	{
		ElevateUp,
		ElevateDown,
		ElevateToLine,
		ElevateRaise,
		ElevateLower
	};

	DElevator(sector_t *sec);
	void Serialize(FArchive &arc) override;
	void Tick() override;
	void Destroy() override;
	void StartFloorSound();

	EElevator m_Type;
	int m_Direction;
	// May lie above the present ceiling. With flat planes at 0 and 64 and a floor bound for 128,
	// MovePlane limits that call to 64 unless COMPATF2_FLOORMOVE is set; the limit rises with the
	// ceiling, since this field is passed by value and stays at 128.
	fixed_t m_FloorDest;
	fixed_t m_CeilingDest;
	fixed_t m_Speed;
	TObjPtr<DInterpolation> m_CeilingInterp;
	TObjPtr<DInterpolation> m_FloorInterp;

protected:
	DElevator();
};

bool EV_DoElevator(line_t *line, DElevator::EElevator type, fixed_t speed, fixed_t height, int tag);

class DWaggleBase : public DMover
{
	DECLARE_POINTY_CLASS(DWaggleBase, DMover)

public:
	DWaggleBase(sector_t *sec);
	void Serialize(FArchive &arc) override;
	void Destroy() override;

	fixed_t m_RestDist;
	fixed_t m_Phase;
	fixed_t m_PhaseStep;
	fixed_t m_FullAmplitude;
	fixed_t m_Amplitude;
	fixed_t m_AmplitudeStep;
	int m_HoldTics;	// -1 forever
	int m_Stage;	// 1 growing, 2 holding, 3 fading
	// Kept apart from the inherited m_Interpolation, which the DMover constructor leaves null and
	// StopInterpolation therefore skips.
	TObjPtr<DInterpolation> m_WaggleInterp;

protected:
	DWaggleBase();
	void DoWaggle(bool ceiling);
};

// Adds no object pointers, so plain DECLARE_CLASS is enough; a TObjPtr member added here would
// need the pointy form and its pointer list for the collector.
class DFloorWaggle : public DWaggleBase
{
	DECLARE_CLASS(DFloorWaggle, DWaggleBase)

public:
	DFloorWaggle(sector_t *sec);
	void Tick() override;

protected:
	DFloorWaggle() {}
};

class DCeilingWaggle : public DWaggleBase
{
	DECLARE_CLASS(DCeilingWaggle, DWaggleBase)

public:
	DCeilingWaggle(sector_t *sec);
	void Tick() override;

protected:
	DCeilingWaggle() {}
};

// Height and speed are plain int here, not fixed_t as in EV_DoElevator, and the compiler will not
// catch a mix-up of the two.
bool EV_StartWaggle(int tag, line_t *line, int height, int speed, int offset, int timer, bool ceiling);

#endif
