// Particle effects of actors.

#include "p_actoreffects.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "m_fixed.h"
#include "p_effect.h"
#include "p_blockmap.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_state.h"
#include "tables.h"
#include "dobject.h"

// Spawns short-lived particles around actors, from their effect bits and in one-shot bursts.
// P_RunEffects walks the actors and hands those with effects, in sectors the camera's sector may
// see, to P_RunEffect, which works out one travel angle and then runs the trail, fountain and
// shimmer blocks in turn. The records come from a shared pool through JitterParticle or
// P_DrawSplash2, and that pool can run dry, so a null result is checked before a record is filled.
EXTERN_CVAR(Int, cl_rockettrails);

// A movement this small in x and y counts as none: the trail follows the facing instead.
static const fixed_t TRAIL_MINSPEED = 512;

// The fountain colours by fountain number (main, highlight); entry 0 is unused.
static uint32_t *const FountainColors[8][2] = {
	{ nullptr, nullptr },
	{ &red, &red1 },
	{ &green, &green1 },
	{ &blue, &blue1 },
	{ &yellow, &yellow1 },
	{ &purple, &purple1 },
	{ &black, &grey3 },
	{ &grey4, &white },
};

// A fixed-point product.
static inline fixed_t Mul(fixed_t a, fixed_t b)
{
	return MulScale16(a, b);
}

static inline int MRandom()
{
	return M_Random();
}

// The sine and cosine table entries of an angle.
static inline fixed_t Cos(angle_t a)
{
	return finecosine[a >> ANGLETOFINESHIFT];
}
static inline fixed_t Sin(angle_t a)
{
	return finesine[a >> ANGLETOFINESHIFT];
}

void P_RunEffects()
{
	player_t &viewer = players[consoleplayer];
	AActor *camera = viewer.camera;
	if (camera == nullptr || camera->Sector == nullptr)
	{
		return;
	}
	ptrdiff_t viewsector = camera->Sector - sectors;

	TThinkerIterator<AActor> it;
	for (AActor *actor; (actor = it.Next()) != nullptr;)
	{
		if (actor->effects == 0 || actor->Sector == nullptr)
		{
			continue;
		}
		// A sector the viewer's sector cannot see shows no effects.
		if (P_RejectHides(viewsector, actor->Sector - sectors))
		{
			continue;
		}
		P_RunEffect(actor, int(actor->effects));
	}
}

void P_RunEffect(AActor *actor, int effects)
{
	angle_t moveangle;
	// More than 512 (1/128 unit per tic) on either axis counts as travel, so velx 600 with vely 0
	// uses the angle of the velocity.
	if (abs(actor->velx) > TRAIL_MINSPEED || abs(actor->vely) > TRAIL_MINSPEED)
	{
		moveangle = R_PointToAngle2(0, 0, actor->velx, actor->vely);
	}
	else
	{
		moveangle = actor->angle;
	}

	if ((effects & FX_ROCKETTRAIL) && (cl_rockettrails & 1))
	{
		// The trail starts two radii behind the actor: radius 10 and moveangle 0 give a backx of
		// about 20 units, subtracted below.
		fixed_t backx = Mul(2 * actor->radius, Cos(moveangle));
		fixed_t backy = Mul(2 * actor->radius, Sin(moveangle));
		// Two thirds of the height, less an eighth of it for each whole unit of velz, so a
		// climbing actor trails lower: height 8 and velz 4 give -4 + 5.33 units.
		fixed_t backz = -(actor->height >> 3) * (actor->velz >> 16) + (actor->height * 2) / 3;
		angle_t sideangle = moveangle + ANGLE_90;

		// The hot spark at the nozzle.
		particle_t *spark = JitterParticle(3 + (MRandom() & 31));
		if (spark != nullptr)
		{
			// A factor from 0 to 255/256 spreads the spawn point back over one tic of travel, so a
			// fast actor leaves a line and not dots.
			fixed_t f = MRandom() << 8;
			spark->x = actor->x - backx - Mul(f, actor->velx);
			spark->y = actor->y - backy - Mul(f, actor->vely);
			spark->z = actor->z + backz - Mul(f, actor->velz);
			fixed_t side = (MRandom() - 128) * 327;
			spark->velx += Mul(side, Cos(sideangle));
			spark->vely += Mul(side, Sin(sideangle));
			spark->velz -= 1820;
			spark->accz -= 3276;
			spark->color = yellow;
			spark->size = 2;
		}
		// The smoke behind it.
		for (int i = 0; i < 6; i++)
		{
			particle_t *smoke = JitterParticle(3 + (MRandom() & 31));
			if (smoke == nullptr)
			{
				// Nothing frees a record during this call, so an empty pool ends the smoke at
				// once.
				break;
			}
			fixed_t f = MRandom() << 8;
			smoke->x = actor->x - backx - Mul(f, actor->velx);
			smoke->y = actor->y - backy - Mul(f, actor->vely);
			smoke->z = actor->z + backz - Mul(f, actor->velz) + MRandom() * 1024;
			fixed_t side = (MRandom() - 128) * 327;
			smoke->velx += Mul(side, Cos(sideangle));
			smoke->vely += Mul(side, Sin(sideangle));
			smoke->velz += 819;
			smoke->accz += 1638;
			smoke->color = (MRandom() & 7) == 0 ? grey1 : grey2;
			smoke->size = 3;
		}
	}

	if ((effects & FX_GRENADETRAIL) && (cl_rockettrails & 1))
	{
		fixed_t backz = -(actor->height >> 3) * (actor->velz >> 16) + (actor->height * 2) / 3;
		fixedvec3 pos = actor->Vec3Angle(-2 * actor->radius, moveangle, backz);
		P_DrawSplash2(6, pos.x, pos.y, pos.z, moveangle + ANGLE_180, 2, 2);
	}

	// Three bits give 0 to 7, matching the eight rows of FountainColors; 0 must not reach the
	// lookup, because its entries are null.
	int fountain = (effects & FX_FOUNTAINMASK) >> FX_FOUNTAINSHIFT;
	if (fountain > 0)
	{
		MakeFountain(actor, *FountainColors[fountain][0], *FountainColors[fountain][1]);
	}

	if (effects & FX_RESPAWNSHIMMER)
	{
		for (int i = 0; i < 3; i++)
		{
			particle_t *p = JitterParticle(16);
			if (p == nullptr)
			{
				continue;		// skipped, and the next one tries again
			}
			unsigned an = unsigned(MRandom()) * 32;
			p->x = actor->x + Mul(actor->radius, finecosine[an]);
			p->y = actor->y + Mul(actor->radius, finesine[an]);
			p->z = actor->z;
			p->color = (MRandom() & 1) ? yellow1 : white;
			p->velz = FRACUNIT;
			p->accz = MRandom() << 7;
			p->size = 1;
			if (MRandom() < 128)
			{
				// Some start at the top and sink.
				p->z += actor->height;
				// Velocity and acceleration flip together; with only one flipped the spark could
				// slow down and turn back.
				p->velz = -p->velz;
				p->accz = -p->accz;
			}
		}
	}
}

void P_DrawSplash(int count, fixed_t x, fixed_t y, fixed_t z, angle_t angle, int kind)
{
	if (kind != 1)
	{
		return;
	}
	for (; count > 0; count--)
	{
		particle_t *p = JitterParticle(10);
		if (p == nullptr)
		{
			break;
		}
		p->size = 2;
		p->color = (MRandom() & 128) ? orange : yorange;
		p->velz -= MRandom() * 512;
		p->accz -= 8192;
		p->accx += (MRandom() - 128) * 8;
		p->accy += (MRandom() - 128) * 8;
		p->z = z - MRandom() * 1024;
		// The draw adds 0 to just under 45 degrees, so the sparks fan out to one side of the
		// angle.
		unsigned an = (angle + (unsigned(MRandom()) << 21)) >> ANGLETOFINESHIFT;
		p->x = x + (MRandom() & 15) * finecosine[an];
		p->y = y + (MRandom() & 15) * finesine[an];
	}
}

void MakeFountain(AActor *actor, int color1, int color2)
{
	if (!(level.time & 1))
	{
		return;
	}
	// 51 tics with a fade of 255 / 51 = 5 bring the opacity to zero just as the life ends.
	particle_t *p = JitterParticle(51);
	if (p == nullptr)
	{
		return;
	}
	unsigned an = unsigned(MRandom()) << 5;
	// The distance from the centre, from 0 to just under one radius; the inner eighth gets the
	// faster jet, 3.33 against 3 units per tic.
	fixed_t out = Mul(actor->radius, MRandom() << 8);
	p->x = actor->x + Mul(out, finecosine[an]);
	p->y = actor->y + Mul(out, finesine[an]);
	p->z = actor->z + actor->height + FRACUNIT;
	p->velz += out < actor->radius / 8 ? 218453 : 3 * FRACUNIT;
	p->accz -= 5957;
	if (MRandom() < 30)
	{
		p->size = 4;
		p->color = color2;
	}
	else
	{
		p->size = 6;
		p->color = color1;
	}
}

void P_DisconnectEffect(AActor *actor)
{
	if (actor == nullptr)
	{
		return;
	}
	// Whole units keep the products below within 32 bits: with r 16 the x offset runs from -16 to
	// nearly +16 units.
	int r = actor->radius >> FRACBITS;
	int h = actor->height >> FRACBITS;
	for (int i = 0; i < 64; i++)
	{
		particle_t *p = JitterParticle(70);
		if (p == nullptr)
		{
			break;
		}
		p->x = actor->x + (MRandom() - 128) * r * 512;
		p->y = actor->y + (MRandom() - 128) * r * 512;
		p->z = actor->z + MRandom() * h * 256;
		p->accz -= 16;
		p->color = MRandom() < 128 ? maroon1 : maroon2;
		p->size = 4;
	}
}
