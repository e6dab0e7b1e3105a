// Sector light effects (status 38) and light transfers (status 39, so they see the level the
// effects set in the same tic), with the immediate light changes of the line specials. Light
// levels are not limited to 0..255 here; a sector's level is clamped to 16 bits when set.
#ifndef __P_LIGHTS_H__
#define __P_LIGHTS_H__

#include "p_mover.h"

class DLighting : public DSectorEffect
{
	DECLARE_CLASS(DLighting, DSectorEffect)

public:
	DLighting(sector_t *sector);

protected:
	DLighting();
};

class DFireFlicker : public DLighting
{
	DECLARE_CLASS(DFireFlicker, DLighting)

public:
	DFireFlicker(sector_t *sector);
	DFireFlicker(sector_t *sector, int upper, int lower);
	void Serialize(FArchive &arc) override;
	void Tick() override;

	int m_Count;
	int m_MaxLight;
	int m_MinLight;

protected:
	DFireFlicker();
};

class DFlicker : public DLighting
{
	DECLARE_CLASS(DFlicker, DLighting)

public:
	DFlicker(sector_t *sector, int upper, int lower);
	void Serialize(FArchive &arc) override;
	void Tick() override;

	int m_Count;
	int m_MaxLight;
	int m_MinLight;

protected:
	DFlicker();
};

class DLightFlash : public DLighting
{
	DECLARE_CLASS(DLightFlash, DLighting)

public:
	DLightFlash(sector_t *sector);
	void Serialize(FArchive &arc) override;
	void Tick() override;

	int m_Count;
	int m_MaxLight;
	int m_MinLight;
	int m_MaxTime;
	int m_MinTime;

protected:
	DLightFlash();
};

class DStrobe : public DLighting
{
	DECLARE_CLASS(DStrobe, DLighting)

public:
	DStrobe(sector_t *sector, int upper, int lower, int utics, int ltics);
	DStrobe(sector_t *sector, int utics, int ltics, bool inSync);
	void Serialize(FArchive &arc) override;
	void Tick() override;

	int m_Count;
	int m_MinLight;
	int m_MaxLight;
	int m_DarkTime;
	int m_BrightTime;

protected:
	DStrobe();
};

class DGlow : public DLighting
{
	DECLARE_CLASS(DGlow, DLighting)

public:
	DGlow(sector_t *sector);
	void Serialize(FArchive &arc) override;
	void Tick() override;

	int m_MinLight;
	int m_MaxLight;
	int m_Direction;

protected:
	DGlow();
};

// A glow between two levels over a number of tics, back and forth, or once (a fade).
class DGlow2 : public DLighting
{
	DECLARE_CLASS(DGlow2, DLighting)

public:
	DGlow2(sector_t *sector, int start, int end, int tics, bool oneshot);
	void Serialize(FArchive &arc) override;
	void Tick() override;

	int m_Start;
	int m_End;
	int m_MaxTics;
	int m_Tics;
	bool m_OneShot;

protected:
	DGlow2();
};

// Lights that run along a chain of sectors, each member lighting up in turn.
class DPhased : public DLighting
{
	DECLARE_CLASS(DPhased, DLighting)

public:
	DPhased(sector_t *sector);
	DPhased(sector_t *sector, int baselevel);
	DPhased(sector_t *sector, int baselevel, int phase);
	void Serialize(FArchive &arc) override;
	void Tick() override;

	BYTE m_BaseLevel;
	BYTE m_Phase;

protected:
	DPhased();
	int PhaseHelper(sector_t *sector, int index, int light, sector_t *prev);
};

class DLightTransfer : public DThinker
{
	DECLARE_CLASS(DLightTransfer, DThinker)

public:
	DLightTransfer(sector_t *srcSec, int target, bool copyFloor);
	void Serialize(FArchive &arc) override;
	void Tick() override;

	sector_t *Source;
	int TargetTag;
	bool CopyFloor;
	short LastLight;

protected:
	DLightTransfer() {}
	void DoTransfer(int level, int target, bool floor);
};

class DWallLightTransfer : public DThinker
{
	DECLARE_CLASS(DWallLightTransfer, DThinker)

public:
	enum
	{
		WLF_SIDE1 = 1,
		WLF_SIDE2 = 2,
		WLF_NOFAKECONTRAST = 4
	};

	DWallLightTransfer(sector_t *srcSec, int target, BYTE flags);
	void Serialize(FArchive &arc) override;
	void Tick() override;

	sector_t *Source;
	int TargetID;
	short LastLight;
	BYTE Flags;

protected:
	DWallLightTransfer() {}
	void DoTransfer(short level, int target, BYTE flags);
};

void EV_StartLightFlickering(int tag, int upper, int lower);
void EV_StartLightStrobing(int tag, int upper, int lower, int utics, int ltics);
void EV_StartLightStrobing(int tag, int utics, int ltics);
void EV_TurnTagLightsOff(int tag);
void EV_LightTurnOn(int tag, int bright);
// fraction is 16.16, clamped to 0..1: dark when 0, full when 1.
void EV_LightTurnOnPartway(int tag, fixed_t frac);
void EV_LightChange(int tag, int value);
void EV_StartLightGlowing(int tag, int upper, int lower, int tics);
void EV_StartLightFading(int tag, int value, int tics);
void EV_StopLightEffect(int tag);

#endif
