// Puffs and blood. Client settings only choose whether the effect actor is shown or a particle
// splash is drawn beside it: the actor is always spawned and every random draw always made, so
// two players with different settings keep the same simulation.

#include "p_blood.h"

#include "actor.h"
#include "gi.h"
#include "info.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "c_cvars.h"
#include "s_sound.h"
#include "p_effect.h"
#include "r_main.h"
#include "dobject.h"
#include "dobjtype.h"
#include "gamedataoptions.h"
#include "palentry.h"
#include "tflags.h"

// Turns a hit into effect actors, with optional particles at the same spot. The blood spawners
// share one path: read the bleeder's colour and class, reduce the setting to what that class
// permits, spawn and dress the actor, then draw the splash, which can appear even when no actor
// was made. Puffs instead choose a state from the kind of hit and may play a sound. Random offsets
// change the position before the spawn, so actor and particles agree, and each spawner draws from
// a random stream of its own.
CVAR(Int, cl_pufftype, 0, CVF_ARCHIVE);
CVAR(Int, cl_bloodtype, 0, CVF_ARCHIVE);

static FRandom pr_spawnpuff("SpawnPuff");
static FRandom pr_spawnblood("SpawnBlood");
static FRandom pr_splatter("BloodSplatter");
static FRandom pr_splat("FAxeSplatter");
static FRandom pr_ripperblood("RipperBlood");

// The translation group of blood colours; a translation number is the group over the index.
enum { TRANSLATION_Blood = 8 };
// The index must fit in the low 16 bits or it would spill into the group: group 8 and index 3 give
// 0x80003.
static inline DWORD TRANSLATION(int group, int index)
{
	return DWORD((group << 16) | index);
}

// The class metadata holds the name as a number, with a default for each of the three types.
// Replacement is resolved here, so the blood spawners below can pass NO_REPLACE. A type outside 0
// to 2 or a class that is not found gives null.
const PClass *AActor::GetBloodType(int type) const
{
	static const ENamedName defaults[3] = { NAME_Blood, NAME_BloodSplatter, NAME_AxeBlood };
	static const uint32 metas[3] = { AMETA_BloodType, AMETA_BloodType2, AMETA_BloodType3 };
	if (type < 0 || type > 2)
	{
		return nullptr;
	}
	FName name = ENamedName(GetClass()->Meta.GetMetaInt(metas[type], defaults[type]));
	const PClass *cls = PClass::FindClass(name);
	return cls != nullptr ? cls->GetReplacement() : nullptr;
}

PalEntry AActor::GetBloodColor() const
{
	return PalEntry(DWORD(GetClass()->Meta.GetMetaInt(AMETA_BloodColor, 0)));
}

// The blood type of the settings, or 0 for a blood class that does not allow particles.
static int BloodType(const PClass *bloodcls)
{
	int bloodtype = cl_bloodtype;
	// The flag is read from the class defaults because no actor exists yet. A null class keeps the
	// setting, so particles can still stand in for the missing actor.
	if (bloodcls != nullptr && !(GetDefaultByType(bloodcls)->flags4 & MF4_ALLOWPARTICLES))
	{
		bloodtype = 0;
	}
	return bloodtype;
}

// The blood actor takes its bleeder's colour; only particles are drawn at a blood setting of 2 or more.
void P_DressBlood(AActor *th, PalEntry bloodcolor, int bloodtype)
{
	// Colour 0 means the bleeder has none set and the blood keeps its own look. Otherwise the
	// alpha byte serves as the translation index, not as opacity.
	if (bloodcolor != 0 && !(th->flags2 & MF2_DONTTRANSLATE))
	{
		th->Translation = TRANSLATION(TRANSLATION_Blood, bloodcolor.GetAlpha());
	}
	if (bloodtype >= 2)
	{
		th->renderflags |= RF_INVISIBLE;
	}
}

AActor *P_SpawnPuff(AActor *source, const PClass *pufftype, fixed_t x, fixed_t y, fixed_t z,
	angle_t dir, int surface, int flags, AActor *victim)
{
	if (!(flags & PUFF_NORANDOMZ))
	{
		z += pr_spawnpuff.Random2(255) << 10;
	}
	AActor *puff = Spawn(pufftype, x, y, z, ALLOW_REPLACE);
	if (puff == nullptr)
	{
		return nullptr;
	}
	// Only a positive duration is shortened; a draw of 3 from 2 tics would give -1 and is raised
	// to 1.
	if ((puff->flags4 & MF4_RANDOMIZE) && puff->tics > 0)
	{
		puff->tics -= pr_spawnpuff() & 3;
		if (puff->tics < 1)
		{
			puff->tics = 1;
		}
	}
	if (victim != nullptr)
	{
		if (puff->flags7 & MF7_HITTARGET) puff->target = victim;
		if (puff->flags7 & MF7_HITMASTER) puff->master = victim;
		if (puff->flags7 & MF7_HITTRACER) puff->tracer = victim;
	}
	// Comes after the victim links, so a puff with both MF5_PUFFGETSOWNER and MF7_HITTARGET ends
	// up targeting the source.
	if (puff->flags5 & MF5_PUFFGETSOWNER)
	{
		puff->target = source;
	}
	if (source != nullptr)
	{
		puff->angle = R_PointToAngle2(puff->x, puff->y, source->x, source->y);
	}

	// A choice the puff has no state for falls through to the next, so a punch that hits a wall
	// with a puff lacking a Crash state still shows the melee frames.
	FState *st = nullptr;
	if (!(flags & PUFF_HITACTOR))
	{
		st = puff->FindState(NAME_Crash);
	}
	if (st == nullptr && (flags & PUFF_HITACTORBLEED))
	{
		FName labels[] = { NAME_Death, NAME_Extreme };
		st = puff->FindState(2, labels, true);
	}
	if (st == nullptr && (flags & PUFF_MELEE))
	{
		st = puff->MeleeState;
	}
	if (st != nullptr)
	{
		puff->SetState(st);
	}

	// Checked after SetState, because entering a state can destroy the puff, and a destroyed one
	// must make no splash or sound.
	if (!(flags & PUFF_TEMPORARY) && !(puff->ObjectFlags & OF_EuthanizeMe))
	{
		if (cl_pufftype && surface != 3 && (puff->flags4 & MF4_ALLOWPARTICLES))
		{
			P_DrawSplash2(32, x, y, z, dir, surface, 1);
			puff->renderflags |= RF_INVISIBLE;
		}
		if ((flags & PUFF_HITACTOR) && int(puff->SeeSound) != 0)
		{
			S_Sound(puff, CHAN_BODY, puff->SeeSound, 1, ATTN_NORM);
		}
		else if (int(puff->AttackSound) != 0)
		{
			S_Sound(puff, CHAN_BODY, puff->AttackSound, 1, ATTN_NORM);
		}
	}
	return puff;
}

// Small hits start the blood a frame or two later, where the class that owns the Spawn state
// has those frames.
static void AdvanceBloodFrame(AActor *th, int advance)
{
	FState *spawn = th->SpawnState;
	// Walks up the ancestors to find the class whose state array contains the Spawn state, since
	// an inherited state lies in the parent's array.
	for (const PClass *cls = th->GetClass(); cls != nullptr && cls != RUNTIME_CLASS(AActor); cls = cls->ParentClass)
	{
		FActorInfo *info = cls->ActorInfo;
		if (info == nullptr || info->ClassStates == nullptr)
		{
			continue;
		}
		FState *first = info->ClassStates, *end = first + info->ClassStateCount;
		if (spawn < first || spawn >= end)
		{
			continue;
		}
		// Falls back to a smaller step at the end of the array: with only one state after Spawn,
		// an advance of 2 becomes 1; with none, the actor stays as it is.
		for (int k = advance; k > 0; k--)
		{
			if (spawn + k < end)
			{
				th->SetState(spawn + k);
				return;
			}
		}
	}
}

void P_SpawnBlood(fixed_t x, fixed_t y, fixed_t z, angle_t dir, int damage, AActor *originator)
{
	PalEntry bloodcolor = originator->GetBloodColor();
	const PClass *bloodcls = originator->GetBloodType();
	int bloodtype = BloodType(bloodcls);

	if (bloodcls != nullptr)
	{
		z += pr_spawnblood.Random2(255) << 10;
		AActor *th = Spawn(bloodcls, x, y, z, NO_REPLACE);
		if (th != nullptr)
		{
			th->velz = 2 * FRACUNIT;
			th->angle = dir;
			if (th->flags5 & MF5_PUFFGETSOWNER)
			{
				th->target = originator;
			}
			if (gameinfo.gametype & GAME_TolmPlim)
			{
				th->tics -= pr_spawnblood() & 3;
				if (th->tics < 1)
				{
					th->tics = 1;
				}
			}
			P_DressBlood(th, bloodcolor, 0);
			if (gameinfo.gametype & (GAME_TolmPlim | GAME_Kestel))
			{
				bool chosen = false;
				if (gameinfo.gametype == GAME_Kestel)
				{
					// Above 13 the frame choice is settled even if the class has no Spray state.
					// Lower damage gains 2, so 8 becomes 10 and skips one frame, while 6 becomes 8
					// and skips two.
					if (damage > 13)
					{
						if (FState *spray = th->FindState(NAME_Spray))
						{
							th->SetState(spray);
						}
						chosen = true;
					}
					else
					{
						damage += 2;
					}
				}
				if (!chosen)
				{
					int advance = damage >= 9 && damage <= 12 ? 1 : damage < 9 ? 2 : 0;
					if (advance > 0)
					{
						AdvanceBloodFrame(th, advance);
					}
				}
			}
			if (bloodtype >= 2)
			{
				th->renderflags |= RF_INVISIBLE;
			}
		}
	}
	if (bloodtype >= 1)
	{
		P_DrawSplash2(40, x, y, z, dir, 2, bloodcolor);
	}
}

void P_BloodSplatter(fixed_t x, fixed_t y, fixed_t z, AActor *originator)
{
	PalEntry bloodcolor = originator->GetBloodColor();
	const PClass *bloodcls = originator->GetBloodType(1);
	int bloodtype = BloodType(bloodcls);

	if (bloodcls != nullptr)
	{
		AActor *mo = Spawn(bloodcls, x, y, z, NO_REPLACE);
		if (mo != nullptr)
		{
			mo->target = originator;
			mo->velx = pr_splatter.Random2(255) << 10;
			mo->vely = pr_splatter.Random2(255) << 10;
			mo->velz = 3 * FRACUNIT;
			P_DressBlood(mo, bloodcolor, bloodtype);
		}
	}
	if (bloodtype >= 1)
	{
		P_DrawSplash2(40, x, y, z, R_PointToAngle2(x, y, originator->x, originator->y), 2, bloodcolor);
	}
}

void P_BloodSplatter2(fixed_t x, fixed_t y, fixed_t z, AActor *originator)
{
	PalEntry bloodcolor = originator->GetBloodColor();
	const PClass *bloodcls = originator->GetBloodType(2);
	int bloodtype = BloodType(bloodcls);

	// Drawn before the class is checked, so the offsets reach the particles even without an actor.
	// A draw of 0 gives -128 / 32, or -4 units.
	x += (pr_splat() - 128) << 11;
	y += (pr_splat() - 128) << 11;
	if (bloodcls != nullptr)
	{
		AActor *mo = Spawn(bloodcls, x, y, z, NO_REPLACE);
		if (mo != nullptr)
		{
			mo->target = originator;
			P_DressBlood(mo, bloodcolor, bloodtype);
		}
	}
	if (bloodtype >= 1)
	{
		P_DrawSplash2(100, x, y, z, R_PointToAngle2(x, y, originator->x, originator->y), 2, bloodcolor);
	}
}

// Blood appears around the ripping actor, not around the bleeder, who supplies only the colour,
// the class and perhaps the target.
void P_RipperBlood(AActor *mo, AActor *bleeder)
{
	PalEntry bloodcolor = bleeder->GetBloodColor();
	const PClass *bloodcls = bleeder->GetBloodType();
	int bloodtype = BloodType(bloodcls);

	fixed_t xo = pr_ripperblood.Random2(255) << 12;
	fixed_t yo = pr_ripperblood.Random2(255) << 12;
	fixed_t zo = pr_ripperblood.Random2(255) << 12;
	fixedvec3 pos = mo->Vec3Offset(xo, yo, zo);
	if (bloodcls != nullptr)
	{
		AActor *th = Spawn(bloodcls, pos.x, pos.y, pos.z, NO_REPLACE);
		if (th != nullptr)
		{
			if (th->flags5 & MF5_PUFFGETSOWNER)
			{
				th->target = bleeder;
			}
			if (gameinfo.gametype == GAME_Umbrane)
			{
				th->flags |= MF_NOGRAVITY;
			}
			// The blood drifts along at half the ripper's horizontal speed.
			th->velx = mo->velx >> 1;
			th->vely = mo->vely >> 1;
			th->tics += pr_ripperblood() & 3;
			P_DressBlood(th, bloodcolor, bloodtype);
		}
	}
	if (bloodtype >= 1)
	{
		P_DrawSplash2(28, pos.x, pos.y, pos.z, 0, 0, bloodcolor);
	}
}
