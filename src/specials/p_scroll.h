// Scrollers (status 32, ticked before every other thinker) move wall and flat textures and carry
// what stands on a floor; pushers push things with wind, currents and point sources; friction
// makes floors slippery or sticky. All are set up at map load from line specials.
#ifndef __P_SCROLL_H__
#define __P_SCROLL_H__

#include "dthinker.h"
#include "r_defs.h"
#include "basictypes.h"
#include "dobject.h"

class AActor;
class DInterpolation;

class DScroller : public DThinker
{
	DECLARE_POINTY_CLASS(DScroller, DThinker)

public:
	enum EScroll
	{
		sc_side,
		sc_floor,
		sc_ceiling,
		sc_carry
	};
	// Which parts of a side scroll.
	enum
	{
		scw_top = 1,
		scw_mid = 2,
		scw_bottom = 4,
		scw_all = 7
	};

	DScroller(EScroll type, fixed_t dx, fixed_t dy, int control, int affectee, int accel, int scrollpos = scw_all);
	// A side scroller on the line's front side, its motion given relative to the line.
	DScroller(fixed_t dx, fixed_t dy, const line_t *line, int control, int accel, int scrollpos = scw_all);
	void Serialize(FArchive &arc) override;
	void Destroy() override;
	void Tick() override;

	bool IsType(EScroll type) const { return type == m_Type; }
	int GetAffectee() const { return m_Affectee; }
	int GetWallNum() const { return m_Type == sc_side ? m_Affectee : -1; }
	int GetScrollParts() const { return m_Parts; }
	void SetRate(fixed_t dx, fixed_t dy)
	{
		m_dx = dx;
		m_dy = dy;
	}

	EScroll m_Type;
	fixed_t m_dx, m_dy;
	int m_Affectee;
	int m_Control;
	fixed_t m_LastHeight;
	fixed_t m_vdx, m_vdy;
	int m_Accel;
	int m_Parts;
	TObjPtr<DInterpolation> m_Interpolations[3];

protected:
	DScroller() {}
	void SetInterpolations();
	// Whether the middle part of the side's line scrolls (it does not under a 3D middle texture).
	bool MidScrolls() const;
};

class DPusher : public DThinker
{
	DECLARE_POINTY_CLASS(DPusher, DThinker)

public:
	enum EPusher
	{
		p_push,
		p_pull,
		p_wind,
		p_current
	};

	DPusher(EPusher type, line_t *line, int magnitude, int angle, AActor *source, int affectee);
	void Serialize(FArchive &arc) override;
	void Tick() override;

	// The affectee when the type matches and the affectee sector carries the tag, else -1.
	int CheckForSectorMatch(EPusher type, int tag);
	// angle: a byte angle, 256 to a turn.
	void ChangeValues(int magnitude, int angle);

	EPusher m_Type;
	TObjPtr<AActor> m_Source;
	int m_Xmag, m_Ymag;
	int m_Magnitude;
	fixed_t m_Radius;
	fixed_t m_X, m_Y;
	int m_Affectee;

protected:
	DPusher() {}
};

// Play-time changes of scrollers, pushers and friction: every scroller of the kind in the tagged
// sectors takes the rate (new ones made when none ran and the rate is not 0); every side scroller
// of the line id's chosen side with exactly these parts (0 rate: removed); every pusher of the kind
// in the tagged sectors takes the force (new ones where none ran); the friction of the tagged
// sectors.
enum { SCROLLER_FloorTexture = 1, SCROLLER_CeilingTexture = 2, SCROLLER_Carry = 3 };
enum { PUSHER_Wind = 1, PUSHER_Current = 2 };
void SetScroller(int tag, int type, fixed_t dx, fixed_t dy);
void SetWallScroller(int id, int sidechoice, fixed_t dx, fixed_t dy, int parts);
void AdjustPusher(int tag, int magnitude, int angle, int type);

// Map-load scrollers, friction and pushers from line specials.
void P_SpawnScrollers();
void P_SpawnFriction();
void P_SpawnPushers();
// friction: 100 is normal; less is slippery, more is sticky. With setFlag, the sectors' friction
// flag says whether it differs from normal.
void P_SetSectorFriction(int tag, int amount, bool setFlag);
// The first point pusher or puller among the sector's things, or null.
AActor *P_GetPushThing(int sector);

#endif
