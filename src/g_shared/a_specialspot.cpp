// Special spots and their registry.
#include "a_specialspot.h"

#include "a_pickups.h"
#include "d_net.h"
#include "farchive.h"
#include "g_game.h"
#include "m_random.h"
#include "p_maputl.h"
#include "thingdef.h"
#include "thingdef_exp.h"
#include "c_cvars.h"
#include "errorexits.h"
#include "tflags.h"

static FRandom pr_spot("SpecialSpot");
static FRandom pr_spawnmace("SpawnMace");

IMPLEMENT_CLASS(DSpotState)
IMPLEMENT_CLASS(ASpecialSpot)
TObjPtr<DSpotState> DSpotState::SpotState;

//==========================================================================
// One class's list

bool FSpotList::Add(ASpecialSpot *newspot)
{
	for (ASpecialSpot *spot : Spots)
	{
		if (spot == newspot)
		{
			return false;
		}
	}
	Spots.Push(newspot);
	return true;
}

// The turn keeps its place: a spot removed before it moves it back one, and it never stays past
// the end of the list.
bool FSpotList::Remove(ASpecialSpot *spot)
{
	for (unsigned i = 0; i < Spots.Size(); ++i)
	{
		if (Spots[i] == spot)
		{
			Spots.Delete(i);
			if (Index > i)
			{
				Index--;
			}
			if (Index >= Spots.Size())
			{
				Index = 0;
			}
			return true;
		}
	}
	return false;
}

ASpecialSpot *FSpotList::GetNextInList(int skipcounter)
{
	if (Spots.Size() == 0)
	{
		return nullptr;
	}
	if (++Skipped <= skipcounter)
	{
		return nullptr;
	}
	Skipped = 0;
	if (Index >= Spots.Size())
	{
		Index = 0;
	}
	ASpecialSpot *spot = Spots[Index];
	if (++Index >= Spots.Size())
	{
		Index = 0;
	}
	GivenOut++;
	return spot;
}

ASpecialSpot *FSpotList::GetSpotWithMinMaxDistance(fixed_t x, fixed_t y, fixed_t mindist, fixed_t maxdist)
{
	if (Spots.Size() == 0)
	{
		return nullptr;
	}
	unsigned i = unsigned(pr_spot()) % Spots.Size();
	const unsigned initial = i;
	for (;;)
	{
		fixed_t distance = P_AproxDistance(Spots[i]->X() - x, Spots[i]->Y() - y);
		if (distance >= mindist && (maxdist == 0 || distance <= maxdist))
		{
			break;
		}
		i = (i + 1) % Spots.Size();
		if (i == initial)
		{
			return nullptr;
		}
	}
	GivenOut++;
	return Spots[i];
}

ASpecialSpot *FSpotList::GetRandomSpot(bool onlyfirst)
{
	if (Spots.Size() == 0 || (onlyfirst && GivenOut > 0))
	{
		return nullptr;
	}
	GivenOut++;
	return Spots[unsigned(pr_spot()) % Spots.Size()];
}

//==========================================================================
// The registry

// Checked before the thinker joins its list, so that a refused registry leaves no trace there.
static int SingleSpotState()
{
	if (DSpotState::SpotState != nullptr)
	{
		I_Error("Only one SpotState is allowed to exist at a time.\nCheck your code.");
	}
	return STAT_INFO;
}

DSpotState::DSpotState() : DThinker(SingleSpotState())
{
	SpotState = this;
}

void DSpotState::Destroy()
{
	for (unsigned i = 0; i < SpotLists.Size(); ++i)
	{
		delete SpotLists[i];
	}
	SpotLists.Clear();
	if (SpotState == this)
	{
		SpotState = nullptr;
	}
	Super::Destroy();
}

void DSpotState::Tick()
{
}

size_t DSpotState::PropagateMark()
{
	// The spots are actors in the thinker lists; the registry keeps them only while they live.
	return Super::PropagateMark();
}

DSpotState *DSpotState::GetSpotState(bool create)
{
	if (SpotState == nullptr && create)
	{
		new DSpotState;
	}
	return SpotState;
}

FSpotList *DSpotState::FindSpotList(const PClass *type)
{
	for (FSpotList *list : SpotLists)
	{
		if (list->Type == type)
		{
			return list;
		}
	}
	return SpotLists[SpotLists.Push(new FSpotList(type))];
}

bool DSpotState::AddSpot(ASpecialSpot *spot)
{
	FSpotList *list = FindSpotList(RUNTIME_TYPE(spot));
	return list != nullptr && list->Add(spot);
}

bool DSpotState::RemoveSpot(ASpecialSpot *spot)
{
	FSpotList *list = FindSpotList(RUNTIME_TYPE(spot));
	return list != nullptr && list->Remove(spot);
}

void DSpotState::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	if (arc.IsStoring())
	{
		arc.WriteCount(SpotLists.Size());
		for (FSpotList *list : SpotLists)
		{
			const PClass *type = list->Type;
			arc << type;
			arc.WriteCount(list->Spots.Size());
			for (ASpecialSpot *&spot : list->Spots)
			{
				arc << spot;
			}
			arc << list->Index << list->Skipped << list->GivenOut;
		}
	}
	else
	{
		for (unsigned i = 0; i < SpotLists.Size(); ++i)
		{
			delete SpotLists[i];
		}
		SpotLists.Clear();
		// Each spot goes to the list of its own class, once, as AddSpot would put it: a damaged
		// savegame that lists it elsewhere or twice would leave an entry that its removal misses.
		DWORD c = arc.ReadCount();
		for (DWORD i = 0; i < c; ++i)
		{
			const PClass *type = nullptr;
			arc << type;
			FSpotList *list = FindSpotList(type);
			DWORD n = arc.ReadCount();
			for (DWORD j = 0; j < n; ++j)
			{
				ASpecialSpot *spot = nullptr;
				arc << spot;
				if (spot != nullptr)
				{
					AddSpot(spot);
				}
			}
			arc << list->Index << list->Skipped << list->GivenOut;
			// A damaged savegame may not point the turn outside the list.
			if (list->Index >= list->Spots.Size())
			{
				list->Index = 0;
			}
		}
		SpotState = this;
	}
}

ASpecialSpot *DSpotState::GetNextInList(const PClass *type, int skipcounter)
{
	FSpotList *list = FindSpotList(type);
	return list != nullptr ? list->GetNextInList(skipcounter) : nullptr;
}

ASpecialSpot *DSpotState::GetSpotWithMinMaxDistance(const PClass *type, fixed_t x, fixed_t y, fixed_t mindist,
	fixed_t maxdist)
{
	FSpotList *list = FindSpotList(type);
	return list != nullptr ? list->GetSpotWithMinMaxDistance(x, y, mindist, maxdist) : nullptr;
}

ASpecialSpot *DSpotState::GetRandomSpot(const PClass *type, bool onlyonce)
{
	FSpotList *list = FindSpotList(type);
	return list != nullptr ? list->GetRandomSpot(onlyonce) : nullptr;
}

//==========================================================================
// The spot actor

void ASpecialSpot::BeginPlay()
{
	DSpotState *state = DSpotState::GetSpotState();
	if (state != nullptr)
	{
		state->AddSpot(this);
	}
}

void ASpecialSpot::Destroy()
{
	DSpotState *state = DSpotState::GetSpotState(false);
	if (state != nullptr)
	{
		state->RemoveSpot(this);
	}
	Super::Destroy();
}

// Places one item of the class at a random spot of the caller's class, once for all such spots.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SpawnSingleItem)
{
	ASpecialSpot *spot = nullptr;
	DSpotState *state = DSpotState::GetSpotState();
	if (state != nullptr)
	{
		spot = state->GetRandomSpot(RUNTIME_TYPE(self), true);
	}
	if (spot == nullptr)
	{
		return;
	}
	const PClass *cls = EvalExpressionClass(ParameterIndex, self);
	int fail_sp = EvalExpressionI(ParameterIndex + 1, self);
	int fail_co = EvalExpressionI(ParameterIndex + 2, self);
	int fail_dm = EvalExpressionI(ParameterIndex + 3, self);

	if (!multiplayer && pr_spawnmace() < fail_sp)
	{
		return;
	}
	if (multiplayer && !deathmatch && pr_spawnmace() < fail_co)
	{
		return;
	}
	if (deathmatch && pr_spawnmace() < fail_dm)
	{
		return;
	}
	if (cls == nullptr)
	{
		return;
	}
	AActor *spawned = Spawn(cls, self->X(), self->Y(), self->Z(), ALLOW_REPLACE);
	if (spawned != nullptr)
	{
		spawned->SetOrigin(spot->X(), spot->Y(), spot->Z());
		spawned->SetZ(spawned->floorz);
		if (!(self->flags & MF_DROPPED))
		{
			spawned->flags &= ~MF_DROPPED;
		}
		if (spawned->IsKindOf(RUNTIME_CLASS(AInventory)))
		{
			static_cast<AInventory *>(spawned)->RespawnSpotClass = RUNTIME_TYPE(self);
		}
	}
}
