// The screen fader, the cameras and the sound environment thing.
#include "a_sharedglobal.h"

#include <math.h>

#include "d_player.h"
#include "farchive.h"
#include "g_level.h"
#include "m_clampint.h"
#include "p_xymove.h"
#include "r_defs.h"
#include "r_state.h"
#include "s_environment.h"
#include "tables.h"
#include "m_fixed.h"
#include "tflags.h"

IMPLEMENT_POINTY_CLASS(DFlashFader)
	DECLARE_POINTER(ForWho)
END_POINTERS

DFlashFader::DFlashFader()
{
}

DFlashFader::DFlashFader(float r1, float g1, float b1, float a1, float r2, float g2, float b2, float a2, float time,
	AActor *who)
	: TotalTics(ClampToInt(time * 35.f)), StartTic(level.time), ForWho(who)
{
	Blends[0][0] = r1;
	Blends[0][1] = g1;
	Blends[0][2] = b1;
	Blends[0][3] = a1;
	Blends[1][0] = r2;
	Blends[1][1] = g2;
	Blends[1][2] = b2;
	Blends[1][3] = a2;
}

void DFlashFader::Destroy()
{
	SetBlend(1.f);
	Super::Destroy();
}

void DFlashFader::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << TotalTics << StartTic << ForWho;
	for (int i = 1; i >= 0; --i)
	{
		for (int j = 3; j >= 0; --j)
		{
			arc << Blends[i][j];
		}
	}
	if (arc.IsLoading())
	{
		// A damaged savegame may not make a fade that divides by nothing or paints out of range.
		if (TotalTics < 0) TotalTics = 0;
		for (auto &blend : Blends)
		{
			for (float &c : blend)
			{
				if (!(c >= 0.f)) c = 0.f;
				if (c > 1.f) c = 1.f;
			}
		}
	}
}

void DFlashFader::Tick()
{
	if (ForWho == nullptr || ForWho->player == nullptr)
	{
		Destroy();
		return;
	}
	// The tics gone are compared with the length, not the end tic with now: a fade of nearly all
	// the tics an int holds would overflow the end tic and stop at once. A fade of no length ends
	// even when it would start later (a damaged savegame), instead of dividing by nothing.
	int elapsed = level.time - StartTic;
	if (TotalTics <= 0 || elapsed >= TotalTics)
	{
		SetBlend(1.f);
		Destroy();
		return;
	}
	SetBlend(float(elapsed) / float(TotalTics));
}

void DFlashFader::SetBlend(float time)
{
	if (ForWho == nullptr || ForWho->player == nullptr)
	{
		return;
	}
	player_t *player = ForWho->player;
	float iT = 1.f - time;
	player->blendR = Blends[0][0] * iT + Blends[1][0] * time;
	player->blendG = Blends[0][1] * iT + Blends[1][1] * time;
	player->blendB = Blends[0][2] * iT + Blends[1][2] * time;
	player->blendA = Blends[0][3] * iT + Blends[1][3] * time;
}

void DFlashFader::Cancel()
{
	TotalTics = level.time - StartTic;
	Blends[1][3] = 0;
}

void P_StartFlashFader(AActor *viewer, float r1, float g1, float b1, float a1, float r2, float g2, float b2,
	float a2, float time)
{
	if (viewer != nullptr)
	{
		new DFlashFader(r1, g1, b1, a1, r2, g2, b2, a2, time, viewer);
	}
}

//==========================================================================
// Cameras

IMPLEMENT_CLASS(ASecurityCamera)
IMPLEMENT_CLASS(AAimingCamera)

// A pitch of whole degrees (a signed byte) kept short of straight up and down.
static int ArgPitch(int arg)
{
	int pitch = int(SBYTE(arg)) * int(ANGLE_1);
	if (pitch <= -ANGLE_90)
	{
		pitch = int(0xC0B60B60u);
	}
	else if (pitch >= ANGLE_90)
	{
		pitch = 0x3F49F4A0;
	}
	return pitch;
}

// Degrees as a binary angle, computed in single precision and truncated. Kept wider than an angle:
// a map may give any number, and converting a float past the range of an angle is undefined.
static int64_t DegreesToAngle(int degrees)
{
	return int64_t(float(degrees) * 536870912.f / 45.f);
}

void ASecurityCamera::PostBeginPlay()
{
	Super::PostBeginPlay();
	Center = angle;
	if (args[2] != 0 && args[2] * 35 / 8 != 0)
	{
		Delta = 0xFFFFFFFFu / unsigned(args[2] * 35 / 8);
	}
	else
	{
		Delta = 0;
	}
	if (args[1] != 0)
	{
		Delta /= 2;
	}
	Acc = 0;
	pitch = ArgPitch(args[0]);
	// A half-width past a full turn or below nothing wraps round, as binary angles do.
	Range = angle_t(DegreesToAngle(args[1]));
}

void ASecurityCamera::Tick()
{
	Acc += Delta;
	if (Range != 0)
	{
		angle = Center + FixedMul(Range, finesine[Acc >> ANGLETOFINESHIFT]);
	}
	else if (Delta != 0)
	{
		angle = Acc;
	}
}

void ASecurityCamera::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << Center << Acc << Delta << Range;
}

void AAimingCamera::PostBeginPlay()
{
	int changepitch = args[2];
	args[2] = 0;
	Super::PostBeginPlay();
	MaxPitchChange = ClampToInt(float(changepitch) * 536870912.f / 45.f / float(35));
	// The turn per tic comes from the speed itself, not from the wrapped sweep range: a speed of a
	// full turn a second or more would wrap to a slower turn, or to none. A turn of half a circle
	// or more faces the target at once; a negative speed does not turn.
	int64_t turn = DegreesToAngle(args[1]) / 35;
	Range = turn < 0 ? 0 : turn > int64_t(0xFFFFFFFFu) ? 0xFFFFFFFFu : angle_t(turn);

	FActorIterator iterator(args[3]);
	tracer = iterator.Next();
	if (tracer != nullptr)
	{
		args[3] = 0;
	}
}

void AAimingCamera::Tick()
{
	if (tracer == nullptr && args[3] != 0)
	{
		FActorIterator iterator(args[3]);
		tracer = iterator.Next();
		if (tracer != nullptr)
		{
			args[3] = 0;
		}
	}
	if (tracer == nullptr)
	{
		return;
	}
	angle_t delta;
	int dir = P_FaceMobj(this, tracer, &delta);
	if (delta > Range)
	{
		delta = Range;
	}
	if (dir)
	{
		angle += delta;
	}
	else
	{
		angle -= delta;
	}
	if (MaxPitchChange != 0)
	{
		double dx = double(X() - tracer->X()), dy = double(Y() - tracer->Y());
		double dz = double(Z() - tracer->Z() - tracer->height / 2);
		double dist = sqrt(dx * dx + dy * dy);
		int desiredpitch = dist != 0.0 ? int(atan2(dz, dist) * 2147483648.0 / M_PI) : 0;
		if (abs(desiredpitch - pitch) < MaxPitchChange)
		{
			pitch = desiredpitch;
		}
		else if (desiredpitch < pitch)
		{
			pitch -= MaxPitchChange;
		}
		else
		{
			pitch += MaxPitchChange;
		}
	}
}

void AAimingCamera::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << MaxPitchChange;
}

//==========================================================================
// The sound environment thing

IMPLEMENT_CLASS(ASoundEnvironment)

void ASoundEnvironment::PostBeginPlay()
{
	Super::PostBeginPlay();
	if (!(flags2 & MF2_DORMANT))
	{
		Activate(this);
	}
}

void ASoundEnvironment::Activate(AActor *)
{
	if (Sector == nullptr || Sector->ZoneNumber >= unsigned(numzones))
	{
		return;
	}
	// A number that names no environment leaves the zone with none, heard as the default.
	zones[Sector->ZoneNumber] = S_FindEnvironment((args[0] << 8) | args[1]);
}

void ASoundEnvironment::Deactivate(AActor *)
{
	flags2 |= MF2_DORMANT;
}
