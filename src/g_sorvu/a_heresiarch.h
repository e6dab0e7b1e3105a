// The heresiarch, a boss of the third game, and the three balls that circle its head and cast its
// spells. The orbit's state lives in the heresiarch's args and special1 (see a_heresiarch.cpp).
#ifndef __A_HERESIARCH_H__
#define __A_HERESIARCH_H__

#include "actor.h"

class AHeresiarch : public AActor
{
	DECLARE_CLASS(AHeresiarch, AActor)
public:
	void Serialize(FArchive &arc) override;
	void Die(AActor *source, AActor *inflictor, int dmgflags = 0) override;

	// The class of the ball that casts the next spell; null until the first stop.
	const PClass *CastingBallClass;
};

class ASorcBall : public AActor
{
	DECLARE_CLASS(ASorcBall, AActor)
public:
	void Serialize(FArchive &arc) override;
	bool SpecialBlastHandling(AActor *source, fixed_t strength) override;

	virtual void DoFireSpell();
	virtual void SorcUpdateBallAngle();
	virtual void CastSorcererSpell();

	// The ball's place on the orbit, added to the heresiarch's orbit angle.
	angle_t OrbitOffset;
};

class ASorcBall1 : public ASorcBall
{
	DECLARE_CLASS(ASorcBall1, ASorcBall)
public:
	void BeginPlay() override;
	void DoFireSpell() override;
	void SorcUpdateBallAngle() override;
	void CastSorcererSpell() override;
};

class ASorcBall2 : public ASorcBall
{
	DECLARE_CLASS(ASorcBall2, ASorcBall)
public:
	void BeginPlay() override;
	void CastSorcererSpell() override;
};

class ASorcBall3 : public ASorcBall
{
	DECLARE_CLASS(ASorcBall3, ASorcBall)
public:
	void BeginPlay() override;
	void CastSorcererSpell() override;
};

// The orbit modes kept in the heresiarch's args[3].
enum
{
	SORC_DECELERATE,
	SORC_ACCELERATE,
	SORC_STOPPING,
	SORC_FIRESPELL,
	SORC_STOPPED,
	SORC_NORMAL,
	SORC_FIRING_SPELL,
};

#endif
