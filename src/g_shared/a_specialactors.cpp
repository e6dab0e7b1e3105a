// Small special actors.
#include "a_specialactors.h"

#include "mapdata.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_actoreffects.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "m_fixed.h"
#include "p_spec.h"
#include "r_defs.h"
#include "s_sound.h"
#include "tables.h"
#include "thingdef.h"
#include "thingdef_exp.h"
#include "dobjtype.h"
#include "renderstyle.h"

static FRandom pr_orbit("Orbit");
static FRandom pr_dirt("SpawnDirt");

IMPLEMENT_CLASS(ACustomBridge)
IMPLEMENT_CLASS(AInvisibleBridge)
IMPLEMENT_CLASS(AGlassShard)
IMPLEMENT_CLASS(AParticleFountain)
IMPLEMENT_CLASS(AHateTarget)
IMPLEMENT_CLASS(AMapMarker)
IMPLEMENT_CLASS(ASecretTrigger)
IMPLEMENT_CLASS(ASpark)
IMPLEMENT_CLASS(AWaterZone)

//==========================================================================
// Bridges

void ACustomBridge::BeginPlay()
{
	if (args[2])
	{
		// With balls: they orbit from the See state.
		SetState(FindState(NAME_See));
		// The args are in whole map units and the shift makes them fixed point. An arg of 0 takes
		// the default, which differs between a bridge with balls and one without.
		radius = (args[0] ? args[0] : 32) << FRACBITS;
		height = (args[1] ? args[1] : 2) << FRACBITS;
	}
	else
	{
		radius = (args[0] ? args[0] : 36) << FRACBITS;
		height = (args[1] ? args[1] : 4) << FRACBITS;
		RenderStyle = STYLE_Normal;
	}
}

void ACustomBridge::Destroy()
{
	// The balls may be in any list.
	TThinkerIterator<AActor> it;
	AActor *thing;
	while ((thing = it.Next()) != nullptr)
	{
		// The bridge holds no list of its balls; the link is the target that A_BridgeInit sets.
		// The test ignores the class, so whatever else has the bridge as its target goes too.
		if (thing->target == this)
		{
			thing->Destroy();
		}
	}
	Super::Destroy();
}

void AInvisibleBridge::BeginPlay()
{
	Super::BeginPlay();
	if (args[0])
	{
		radius = args[0] << FRACBITS;
	}
	if (args[1])
	{
		height = args[1] << FRACBITS;
	}
}

static void BridgeOrbit(AActor *self)
{
	if (self->target == nullptr)
	{
		return;
	}
	AActor *bridge = self->target;
	// 3/256 of a turn every 5 tics, or args[3] 256ths of a turn a second (128 and up turn the other
	// way).
	int rotationspeed = 0x999999;
	if (bridge->args[3] > 0)
	{
		// The cast to int comes before the division, which is what makes the upper half turn
		// backwards. 64 gives 0x40000000 / 35 = 30678337 a call; 192 gives 0xC0000000, negative as
		// an int, and so -30678337.
		rotationspeed = int(uint32_t(bridge->args[3]) << 24) / 35;
	}
	fixed_t rotationradius = 15 * FRACUNIT;
	if (bridge->args[4])
	{
		// args[4] is a percentage of the bridge's radius: 50 on a bridge of radius 32 puts the
		// balls 16 units out.
		rotationradius = bridge->args[4] * bridge->radius / 100;
	}
	self->angle += rotationspeed;
	const unsigned fine = self->angle >> ANGLETOFINESHIFT;
	self->SetOrigin(bridge->X() + FixedMul(rotationradius, finecosine[fine]),
		bridge->Y() + FixedMul(rotationradius, finesine[fine]), bridge->Z(), true);
	// Set after the move, so that the ball keeps the bridge's floor and ceiling and not those of
	// the spot it passes over.
	self->floorz = bridge->floorz;
	self->ceilingz = bridge->ceilingz;
}

DEFINE_ACTION_FUNCTION(AActor, A_BridgeOrbit)
{
	BridgeOrbit(self);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_BridgeInit)
{
	const PClass *balltype = EvalExpressionClass(ParameterIndex, self);
	if (balltype == nullptr)
	{
		balltype = PClass::FindClass("BridgeBall");
	}
	if (balltype == nullptr || balltype->Defaults == nullptr)
	{
		return;
	}
	angle_t startangle = angle_t(pr_orbit()) << 24;
	int ballcount = self->args[2] == 0 ? 3 : self->args[2];
	// The division drops the remainder: 3 balls stand 85/256 of a turn apart, at 0, 85 and 170,
	// which leaves 86 for the last gap.
	const angle_t spacing = angle_t(256 / ballcount) << 24;
	// Past 256 balls the spacing is 0 and the rest would only pile onto the first: a text map's
	// count of millions makes no more than that.
	const int made = ballcount > 256 ? 256 : ballcount;
	for (int i = 0; i < made; i++)
	{
		AActor *ball = Spawn(balltype, self->X(), self->Y(), self->Z(), ALLOW_REPLACE);
		if (ball == nullptr)
		{
			continue;
		}
		ball->angle = startangle + spacing * angle_t(i);
		ball->target = self;
		// Puts the ball on its circle at once; it was spawned at the bridge's centre.
		BridgeOrbit(ball);
	}
}

//==========================================================================
// Debris

bool AGlassShard::FloorBounceMissile(secplane_t &plane)
{
	if (!Super::FloorBounceMissile(plane))
	{
		// The speed is read after the base class has handled the bounce, so it is what the bounce
		// left over.
		if (abs(velz) < (FRACUNIT / 2))
		{
			Destroy();
		}
		return false;
	}
	return true;
}

void P_SpawnDirt(AActor *actor, fixed_t radius)
{
	// The random byte adds up to 255 * 512 = 130560, just under two units, so dirt starts between
	// one and three units above the actor. Height, angle, class and speed draw from one generator
	// in this order; changing the order changes what a given seed produces.
	fixed_t zo = (pr_dirt() << 9) + FRACUNIT;
	angle_t angle = angle_t(pr_dirt()) << 24;
	const unsigned fine = angle >> ANGLETOFINESHIFT;
	fixed_t x = actor->X() + FixedMul(radius, finecosine[fine]);
	fixed_t y = actor->Y() + FixedMul(radius, finesine[fine]);
	fixed_t z = actor->Z() + zo;
	char fmt[8];
	snprintf(fmt, sizeof(fmt), "Dirt%d", 1 + pr_dirt() % 6);
	const PClass *dtype = PClass::FindClass(fmt);
	if (dtype != nullptr && dtype->Defaults != nullptr)
	{
		AActor *mo = Spawn(dtype, x, y, z, ALLOW_REPLACE);
		if (mo != nullptr)
		{
			mo->velz = pr_dirt() << 10;
		}
	}
}

//==========================================================================
// Fountains, hate targets, markers, secrets, sparks and water


void AParticleFountain::PostBeginPlay()
{
	Super::PostBeginPlay();
	if (!(SpawnFlags & MTF_DORMANT))
	{
		Activate(nullptr);
	}
}

void AParticleFountain::Activate(AActor *activator)
{
	Super::Activate(activator);
	// The old colour bits are cleared first, or a second activation would mix two colours. The
	// mask on the next line keeps a large health out of the other effect bits.
	effects &= ~FX_FOUNTAINMASK;
	effects |= DWORD(health << FX_FOUNTAINSHIFT) & FX_FOUNTAINMASK;
}

void AParticleFountain::Deactivate(AActor *activator)
{
	Super::Deactivate(activator);
	effects &= ~FX_FOUNTAINMASK;
}

void AHateTarget::BeginPlay()
{
	Super::BeginPlay();
	if (angle != 0)
	{
		// Ten health for each degree of facing.
		health = int(int64_t(angle >> 1) * 1800 / (1 << 30));
		// Rounds to the nearest ten. Facing 90 degrees, angle >> 1 is 0x20000000, and times 1800 /
		// 2^30 that is 900; a result of 904 would become 900 and 905 would become 910.
		health = (health + 5) / 10 * 10;
	}
	else
	{
		// TakeSpecialDamage tests this mark; the large health alone would still run down.
		special2 = 1;
		health = 1000001;
	}
}

int AHateTarget::TakeSpecialDamage(AActor *, AActor *, int damage, FName)
{
	return special2 != 0 ? 0 : damage;
}

void AMapMarker::BeginPlay()
{
	ChangeStatNum(STAT_MAPMARKER);
}

void AMapMarker::Activate(AActor *)
{
	flags2 |= MF2_DORMANT;
}

void AMapMarker::Deactivate(AActor *)
{
	flags2 &= ~MF2_DORMANT;
}

void ASecretTrigger::PostBeginPlay()
{
	Super::PostBeginPlay();
	// Counted when play begins, so the total includes secrets nobody has found yet. Activate does
	// not take it back.
	level.total_secrets++;
}

void ASecretTrigger::Activate(AActor *activator)
{
	P_GiveSecret(activator, args[0] <= 1, args[0] == 0 || args[0] == 2, -1);
	// Gone after one use, so the same secret is not given twice.
	Destroy();
}

void ASpark::Activate(AActor *activator)
{
	Super::Activate(activator);
	P_DrawSplash(args[0] ? args[0] : 32, X(), Y(), Z(), angle, 1);
	S_Sound(this, CHAN_AUTO, "world/spark", 1, 3.f);
}

void AWaterZone::PostBeginPlay()
{
	Super::PostBeginPlay();
	Sector->MoreFlags |= SECF_UNDERWATER;
	Destroy();
}
