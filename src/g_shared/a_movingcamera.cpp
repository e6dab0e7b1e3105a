// Interpolation points, path followers, actor movers and moving cameras.
#include "a_movingcamera.h"

#include <math.h>

#include "farchive.h"
#include "g_level.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "r_main.h"
#include "tables.h"
#include "basictypes.h"
#include "dthinker.h"
#include "printing.h"
#include "tflags.h"

// Moves actors along chains of points that are linked by thing id. PostBeginPlay finds the first
// point, has it form the chain and keeps the start nodes in target and previousTarget; Activate
// copies them to CurrNode and PrevNode, and Tick then runs Time from 0 to 1 over each segment.
// Interpolate turns Time into a position and, by the bits of args[2], an angle and pitch; the
// mover and the camera extend it to drag a thing along or to look at one. Node pointers can turn
// null when a special runs, so they are tested again after such calls.
IMPLEMENT_POINTY_CLASS(AInterpolationPoint)
	DECLARE_POINTER(Nextpoint)
END_POINTERS
IMPLEMENT_CLASS(AInterpolationSpecial)
IMPLEMENT_POINTY_CLASS(APathFollower)
	DECLARE_POINTER(PrevNode)
	DECLARE_POINTER(CurrNode)
END_POINTERS
IMPLEMENT_CLASS(AActorMover)
IMPLEMENT_POINTY_CLASS(AMovingCamera)
	DECLARE_POINTER(Activator)
END_POINTERS

namespace
{

// Path flags of a follower's args[2].
enum
{
	PF_LINEAR = 1,
	PF_ANGLE = 2,
	PF_PITCH = 4,
	// Look along the direction of travel instead of blending the nodes' own angles; it has an
	// effect only together with PF_ANGLE or PF_PITCH.
	PF_FACEMOVE = 8,
	PF_PASSTHROUGH = 128,
};

inline float ToFloat(fixed_t v)
{
	return float(v) / 65536.f;
}

// Back to 16.16, rounded to the nearest; out-of-range values are held at the ends.
inline fixed_t ToFixed(float v)
{
	double d = double(v) * 65536.0;
	// Written as a negated test so that a NaN, which fails every comparison, also ends here
	// instead of reaching lround.
	if (!(d > -2147483648.0)) return INT32_MIN;
	if (d > 2147483647.0) return INT32_MAX;
	return fixed_t(lround(d));
}

}

//==========================================================================
// Points

void AInterpolationPoint::BeginPlay()
{
	Super::BeginPlay();
	Nextpoint = nullptr;
}

void AInterpolationPoint::HandleSpawnFlags()
{
	// Map spawn flags do not apply to points.
}

void AInterpolationPoint::Tick()
{
	// Points never move or animate.
}

void AInterpolationPoint::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << Nextpoint;
}

// MF_AMBUSH serves as the mark of a point already linked. It ends the walk on a closed path, and
// it lets a second follower reuse a chain that the first one built.
void AInterpolationPoint::FormChain()
{
	// Walked as a loop rather than by recursion, so a long path cannot run the stack out.
	for (AInterpolationPoint *point = this; point != nullptr; point = point->Nextpoint)
	{
		if (point->flags & MF_AMBUSH)
		{
			return;
		}
		point->flags |= MF_AMBUSH;

		// The two args are the low and high byte of the tid: 44 and 1 give 44 + 256 = 300.
		TActorIterator<AInterpolationPoint> iterator(point->args[3] + 256 * point->args[4]);
		AInterpolationPoint *next = iterator.Next();
		if (next == point)
		{
			next = iterator.Next();
		}
		point->Nextpoint = next;
		// Both args zero is the normal end of an open path, so only a tid that matched nothing is
		// reported.
		if (next == nullptr && (point->args[3] | point->args[4]))
		{
			Printf("Can't find target for camera node %d\n", point->tid);
		}

		int pitch = int(SBYTE(point->args[0])) * int(ANGLE_1);
		if (pitch <= -ANGLE_90)
		{
			pitch = int(0xC0B60B60u);
		}
		else if (pitch >= ANGLE_90)
		{
			pitch = 0x3F49F4A0;
		}
		point->pitch = pitch;
	}
}

AInterpolationPoint *AInterpolationPoint::ScanForLoop()
{
	// special1 marks the nodes passed. In a chain such as A, B, C and back to B, the walk from A
	// would circle for good; the mark on B stops it, and the result is null because B leads to C
	// and not to A.
	AInterpolationPoint *node = this;
	while (node->Nextpoint != nullptr && node->Nextpoint != this && node->special1 == 0)
	{
		node->special1 = 1;
		node = node->Nextpoint;
	}
	return node->Nextpoint != nullptr && node->Nextpoint == this ? node : nullptr;
}

void AInterpolationSpecial::Tick()
{
}

//==========================================================================
// Path followers

void APathFollower::BeginPlay()
{
	Super::BeginPlay();
	PrevNode = CurrNode = nullptr;
	bActive = false;
}

void APathFollower::PostBeginPlay()
{
	Super::PostBeginPlay();
	TActorIterator<AInterpolationPoint> iterator(args[0] + (args[1] << 8));
	AInterpolationPoint *node = iterator.Next();
	// target and previousTarget hold the start of the path and are not changed by the journey, so
	// a new activation starts over from the beginning.
	target = node;
	if (node == nullptr)
	{
		Printf("PathFollower %d: Can't find interpolation pt %d\n", tid, args[0] + (args[1] << 8));
		return;
	}
	node->FormChain();

	if (args[2] & PF_LINEAR)
	{
		if (node->Next() == nullptr)
		{
			Printf("PathFollower %d: Path needs at least 2 nodes\n", tid);
			return;
		}
		previousTarget = nullptr;
	}
	else
	{
		// The curve between two nodes needs one more on either side. A closed path of three nodes
		// passes this test too, as its links lead round again.
		if (node->Next() == nullptr || node->Next()->Next() == nullptr || node->Next()->Next()->Next() == nullptr)
		{
			Printf("PathFollower %d: Path needs at least 4 nodes\n", tid);
			return;
		}
		AInterpolationPoint *prevnode = node->ScanForLoop();
		if (prevnode != nullptr)
		{
			// A closed path starts at its first node, with the node before it as control point.
			previousTarget = prevnode;
		}
		else
		{
			// An open spline starts at its second node; the first only shapes the curve.
			previousTarget = node;
			target = node->Next();
		}
	}
}

void APathFollower::Activate(AActor *)
{
	if (!bActive)
	{
		CurrNode = static_cast<AInterpolationPoint *>(static_cast<AActor *>(target));
		PrevNode = static_cast<AInterpolationPoint *>(static_cast<AActor *>(previousTarget));
		if (CurrNode != nullptr)
		{
			NewNode();
			// The node's specials may have removed it.
			if (CurrNode == nullptr)
			{
				return;
			}
			SetOrigin(CurrNode->X(), CurrNode->Y(), CurrNode->Z());
			Time = 0.f;
			HoldTime = 0;
			bJustStepped = true;
			bActive = true;
		}
	}
}

void APathFollower::Deactivate(AActor *)
{
	bActive = false;
}

void APathFollower::Tick()
{
	if (!bActive)
	{
		return;
	}
	if (NodeLost())
	{
		return;
	}
	if (bJustStepped)
	{
		bJustStepped = false;
		if (CurrNode->args[2])
		{
			// The hold time is in eighths of a second at 35 tics a second. Multiplying first keeps
			// the fraction: 1 gives 35 / 8 = 4 tics, 8 gives 35.
			HoldTime = level.time + CurrNode->args[2] * 35 / 8;
			// Time may carry a small remainder from the last segment; the wait is spent exactly on
			// the node.
			SetXYZ(CurrNode->X(), CurrNode->Y(), CurrNode->Z());
		}
	}
	if (HoldTime > level.time)
	{
		return;
	}
	if ((PrevNode == nullptr && !(args[2] & PF_LINEAR)) || CurrNode->Next() == nullptr)
	{
		bActive = false;
		return;
	}
	// A segment without a travel time is passed at once: the follower stands at its end on this
	// tic and leaves the next node from that node's start.
	const bool instant = CurrNode->args[1] <= 0;
	if (instant)
	{
		Time = 1.f;
	}
	// Moving a carried thing may cross a line whose special removes the node.
	if (!Interpolate() || NodeLost())
	{
		return;
	}
	if (!instant)
	{
		// args[1] is the travel time, in eighths of a second as well: 16 adds 8 / 560 a tic, so
		// the segment takes 70 tics.
		Time += 8.f / (float(CurrNode->args[1]) * 35.f);
	}
	if (instant || Time > 1.f)
	{
		// The overshoot is carried into the next segment, so the speed does not hitch at nodes:
		// 1.02 goes on as 0.02.
		Time = instant ? 0.f : Time - 1.f;
		bJustStepped = true;
		PrevNode = CurrNode;
		CurrNode = CurrNode->Next();
		if (CurrNode != nullptr)
		{
			NewNode();
		}
		if (CurrNode == nullptr || CurrNode->Next() == nullptr)
		{
			// The virtual call matters: an actor mover gives the carried thing its flags back
			// there.
			Deactivate(this);
		}
		// On a curve the last node only shapes the end, so the journey stops at the one before it.
		if ((args[2] & PF_LINEAR) == 0 && CurrNode != nullptr && CurrNode->Next() != nullptr
			&& CurrNode->Next()->Next() == nullptr)
		{
			Deactivate(this);
		}
	}
}

// A node removed by a script (or missing from a damaged savegame) ends the journey.
bool APathFollower::NodeLost()
{
	if (CurrNode == nullptr)
	{
		bActive = false;
		return true;
	}
	return false;
}

void APathFollower::NewNode()
{
	TActorIterator<AInterpolationSpecial> iterator(CurrNode->tid);
	AInterpolationSpecial *spec;
	while ((spec = iterator.Next()) != nullptr)
	{
		P_ExecuteSpecial(spec->special, nullptr, nullptr, false, spec->args[0], spec->args[1], spec->args[2],
			spec->args[3], spec->args[4]);
	}
}

// A Catmull-Rom spline: it gives p2 at Time 0 and p3 at Time 1, while p1 and p4 only bend it. For
// 0, 0, 64, 64 at Time 0.5 the sum is 0 + 32 + 48 - 16 = 64, halved to 32.
float APathFollower::Splerp(float p1, float p2, float p3, float p4) const
{
	float t = Time;
	float res = 2 * p2;
	res += (p3 - p1) * Time;
	t *= Time;
	res += (2 * p1 - 5 * p2 + 4 * p3 - p4) * t;
	t *= Time;
	res += (3 * p2 - 3 * p3 + p4 - p1) * t;
	return 0.5f * res;
}

float APathFollower::Lerp(float p1, float p2) const
{
	return p1 + Time * (p2 - p1);
}

bool APathFollower::Interpolate()
{
	fixed_t dx = 0, dy = 0, dz = 0;
	if ((args[2] & PF_FACEMOVE) && Time > 0.f)
	{
		dx = X();
		dy = Y();
		dz = Z();
	}
	if (CurrNode == nullptr || CurrNode->Next() == nullptr)
	{
		return false;
	}
	const bool linear = (args[2] & PF_LINEAR) != 0;
	if (!linear && (CurrNode->Next()->Next() == nullptr || PrevNode == nullptr))
	{
		return false;
	}
	AInterpolationPoint *next = CurrNode->Next();

	UnlinkFromWorld();
	fixed_t x, y, z;
	if (linear)
	{
		x = ToFixed(Lerp(ToFloat(CurrNode->X()), ToFloat(next->X())));
		y = ToFixed(Lerp(ToFloat(CurrNode->Y()), ToFloat(next->Y())));
		z = ToFixed(Lerp(ToFloat(CurrNode->Z()), ToFloat(next->Z())));
	}
	else
	{
		AInterpolationPoint *after = next->Next();
		x = ToFixed(Splerp(ToFloat(PrevNode->X()), ToFloat(CurrNode->X()), ToFloat(next->X()), ToFloat(after->X())));
		y = ToFixed(Splerp(ToFloat(PrevNode->Y()), ToFloat(CurrNode->Y()), ToFloat(next->Y()), ToFloat(after->Y())));
		z = ToFixed(Splerp(ToFloat(PrevNode->Z()), ToFloat(CurrNode->Z()), ToFloat(next->Z()), ToFloat(after->Z())));
	}
	SetXYZ(x, y, z);
	LinkToWorld();

	if (args[2] & (PF_ANGLE | PF_PITCH))
	{
		if (args[2] & PF_FACEMOVE)
		{
			if (linear)
			{
				dx = next->X() - CurrNode->X();
				dy = next->Y() - CurrNode->Y();
				dz = next->Z() - CurrNode->Z();
			}
			else if (Time > 0.f)
			{
				dx = x - dx;
				dy = y - dy;
				dz = z - dz;
			}
			else
			{
				// At a node: look a tenth of a segment ahead.
				int realarg = args[2];
				// With these bits left on, the nested call would turn the follower as well; it is
				// wanted for the position alone, which is undone afterwards.
				args[2] &= ~(PF_ANGLE | PF_PITCH | PF_FACEMOVE);
				Time += 0.1f;
				dx = x;
				dy = y;
				dz = z;
				Interpolate();
				Time -= 0.1f;
				args[2] = realarg;
				dx = X() - dx;
				dy = Y() - dy;
				dz = Z() - dz;
				UnlinkFromWorld();
				SetXYZ(x, y, z);
				LinkToWorld();
			}
			if (args[2] & PF_ANGLE)
			{
				angle = R_PointToAngle2(0, 0, dx, dy);
			}
			if (args[2] & PF_PITCH)
			{
				float fdx = ToFloat(dx), fdy = ToFloat(dy), fdz = ToFloat(dz);
				float dist = sqrtf(fdx * fdx + fdy * fdy);
				// Radians become a binary angle in which pi is 2^31. Climbing gives a negative
				// pitch; a move with no horizontal part gives 0.
				pitch = dist != 0.f ? int(double(float(atan2(-fdz, dist)) * 2147483648.f) / M_PI) : 0;
			}
		}
		else
		{
			if (args[2] & PF_ANGLE)
			{
				double angle1 = double(CurrNode->angle), angle2 = double(next->angle);
				double result;
				// Takes the short way round through zero. From 350 to 10 degrees the end becomes
				// 370, and halfway is 360, which wraps to 0.
				if (angle2 - angle1 <= -2147483648.0)
				{
					float lerped = Lerp(float(angle1), float(angle2 + 4294967296.0));
					result = lerped >= 4294967296.f ? double(lerped) - 4294967296.0 : double(lerped);
				}
				else if (angle2 - angle1 >= 2147483648.0)
				{
					float lerped = Lerp(float(angle1), float(angle2 - 4294967296.0));
					result = lerped < 0.f ? double(lerped) + 4294967296.0 : double(lerped);
				}
				else
				{
					result = double(Lerp(float(angle1), float(angle2)));
				}
				// An angle near the top can round up to 2^32 as a float; the mask turns that into
				// 0.
				angle = angle_t(uint64_t(result < 0 ? 0 : result) & 0xFFFFFFFFu);
			}
			if (args[2] & PF_PITCH)
			{
				if (linear)
				{
					pitch = ToFixed(Lerp(ToFloat(CurrNode->pitch), ToFloat(next->pitch)));
				}
				else
				{
					pitch = ToFixed(Splerp(ToFloat(PrevNode->pitch), ToFloat(CurrNode->pitch), ToFloat(next->pitch),
						ToFloat(next->Next()->pitch)));
				}
			}
		}
	}
	return true;
}

void APathFollower::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << bActive << bJustStepped << PrevNode << CurrNode << Time << HoldTime;
	if (arc.IsLoading() && !(Time >= 0.f && Time <= 1.f))
	{
		// A damaged savegame may not place the follower off its curve.
		Time = 0.f;
	}
}

//==========================================================================
// Actor movers

void AActorMover::BeginPlay()
{
	ChangeStatNum(STAT_ACTORMOVER);
}

void AActorMover::PostBeginPlay()
{
	Super::PostBeginPlay();
	TActorIterator<AActor> iterator(args[3]);
	tracer = iterator.Next();
	if (tracer == nullptr)
	{
		Printf("ActorMover %d: Can't find target %d\n", tid, args[3]);
	}
	else
	{
		special1 = int(DWORD(tracer->flags));
		special2 = int(DWORD(tracer->flags2));
	}
}

bool AActorMover::Interpolate()
{
	if (tracer == nullptr)
	{
		return true;
	}
	if (!Super::Interpolate())
	{
		return false;
	}
	fixed_t savedz = tracer->Z();
	tracer->SetZ(Z());
	if (!P_TryMove(tracer, X(), Y(), true))
	{
		// A special of a line on the way may have removed the thing.
		if (tracer != nullptr)
		{
			tracer->SetZ(savedz);
		}
		// Tick then leaves Time as it is, so a blocked thing makes the mover try the same spot
		// again next tic.
		return false;
	}
	if (tracer == nullptr)
	{
		return true;
	}
	if (args[2] & PF_ANGLE)
	{
		tracer->angle = angle;
	}
	if (args[2] & PF_PITCH)
	{
		tracer->pitch = pitch;
	}
	return true;
}

void AActorMover::Activate(AActor *activator)
{
	// A second activation during the ride would save the changed flags as if they were the thing's
	// own.
	if (tracer == nullptr || bActive)
	{
		return;
	}
	Super::Activate(activator);
	// Without a path nothing would ever give the thing its flags back; and the first node's
	// specials may have removed it.
	if (!bActive || tracer == nullptr)
	{
		return;
	}
	special1 = int(DWORD(tracer->flags));
	special2 = int(DWORD(tracer->flags2));
	tracer->flags |= MF_NOGRAVITY;
	if (args[2] & PF_PASSTHROUGH)
	{
		// Linking goes by these flags, so the thing is taken out under the old ones and put back
		// under the new.
		tracer->UnlinkFromWorld();
		tracer->flags |= MF_NOBLOCKMAP;
		tracer->flags &= ~MF_SOLID;
		tracer->LinkToWorld();
	}
	if (tracer->flags3 & MF3_ISMONSTER)
	{
		tracer->flags2 |= MF2_INVULNERABLE | MF2_DORMANT;
	}
	Interpolate();
	if (tracer == nullptr)
	{
		return;
	}
	tracer->TicStartX = tracer->X();
	tracer->TicStartY = tracer->Y();
	tracer->TicStartZ = tracer->Z();
	tracer->TicStartAngle = tracer->angle;
}

void AActorMover::Deactivate(AActor *activator)
{
	if (bActive)
	{
		Super::Deactivate(activator);
		if (tracer != nullptr)
		{
			tracer->UnlinkFromWorld();
			// The whole word is replaced, so flags the thing gained or lost on the way are
			// dropped.
			tracer->flags = ActorFlags::FromInt(DWORD(special1));
			tracer->LinkToWorld();
			tracer->flags2 = ActorFlags2::FromInt(DWORD(special2));
		}
	}
}

//==========================================================================
// Moving cameras

void AMovingCamera::PostBeginPlay()
{
	Super::PostBeginPlay();
	Activator = nullptr;
	if (args[3] != 0)
	{
		TActorIterator<AActor> iterator(args[3]);
		tracer = iterator.Next();
		if (tracer == nullptr)
		{
			Printf("MovingCamera %d: Can't find thing %d\n", tid, args[3]);
		}
	}
}

void AMovingCamera::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << Activator;
}

bool AMovingCamera::Interpolate()
{
	if (tracer == nullptr)
	{
		return Super::Interpolate();
	}
	if (!Super::Interpolate())
	{
		return false;
	}
	angle = AngleTo(tracer, true);
	if (args[2] & PF_PITCH)
	{
		double dx = double(X() - tracer->X()) / 65536.0;
		double dy = double(Y() - tracer->Y()) / 65536.0;
		// Aims at the middle of the thing. With the camera at z 100 and a thing at 0 that is 56
		// high, dz is 100 - 28 = 72; at a distance of 72 the pitch is 2^29, 45 degrees down.
		double dz = double(Z() - tracer->Z() - tracer->height / 2) / 65536.0;
		double dist = sqrt(dx * dx + dy * dy);
		pitch = dist != 0.0 ? int(atan2(dz, dist) * 2147483648.0 / M_PI) : 0;
	}
	return true;
}
