// Switches and buttons: the reach test of a use, the texture flip and the button thinker.

#include "p_switch.h"

#include "actor.h"
#include "farchive.h"
#include "m_random.h"
#include "p_3dfloors.h"
#include "p_3dmidtex.h"
#include "p_maputl.h"
#include <stdint.h>
#include "basictypes.h"
#include "m_fixed.h"
#include "r_defs.h"
#include "r_state.h"
#include "s_sound.h"
#include "tables.h"
#include "textures.h"
#include "errorexits.h"
#include "tarray.h"

static FRandom pr_switchanim("AnimSwitch");

// Tics a repeatable button stays pressed before it returns.
enum { BUTTONTIME = 35 };

IMPLEMENT_CLASS(DActiveButton)

// The channel of switch sounds: the voice channel, heard at the listener's height.
enum { SWITCH_CHANNEL = CHAN_VOICE | 8 };

static void PlaySwitchSound(int sound, fixed_t x, fixed_t y)
{
	S_Sound(x, y, 0, SWITCH_CHANNEL, sound, 1.f, ATTN_STATIC);
}

// A 3D floor of sector drawn with the given tier texture flag that spans the user at (x, y).
static bool SwitchBehind3DFloor(sector_t *sector, int texflag, AActor *user, fixed_t x, fixed_t y)
{
	if (!HasXFloors(sector))
	{
		return false;
	}
	for (F3DFloor *rover : sector->e->XFloor.ffloors)
	{
		if (!(rover->flags & FF_EXISTS) || !(rover->flags & texflag))
		{
			continue;
		}
		fixed_t ff_bottom = rover->bottom.plane->ZatPoint(x, y);
		fixed_t ff_top = rover->top.plane->ZatPoint(x, y);
		if (user->z <= ff_top && user->Top() >= ff_bottom)
		{
			return true;
		}
	}
	return false;
}

bool P_CheckSwitchRange(AActor *user, line_t *line, int sideno)
{
	if (line->sidedef[sideno] == nullptr)
	{
		return true;
	}
	side_t *side = line->sidedef[sideno];
	DWORD flags = line->flags;
	if (!side->GetTexture(side_t::mid).isValid())
	{
		flags &= ~ML_3DMIDTEX;
	}
	if (!(flags & (ML_3DMIDTEX | ML_CHECKSWITCHRANGE)))
	{
		return true;
	}

	// Where the user's line of sight meets the line.
	divline_t dll, dlu;
	P_MakeDivline(line, &dll);
	dlu.x = user->x;
	dlu.y = user->y;
	dlu.dx = finecosine[user->angle >> ANGLETOFINESHIFT];
	dlu.dy = finesine[user->angle >> ANGLETOFINESHIFT];
	fixed_t inter = P_InterceptVector(&dll, &dlu);

	fixed_t checkx, checky;
	sector_t *checksector;
	bool polyside = line->sidedef[0] != nullptr && (line->sidedef[0]->Flags & WALLF_POLYOBJ);
	if (polyside)
	{
		// Just inside the polyobject, where its own sector is.
		inter += FRACUNIT / 100;
		checkx = dll.x + FixedMul(dll.dx, inter);
		checky = dll.y + FixedMul(dll.dy, inter);
		checksector = P_PointInSector(checkx, checky);
	}
	else
	{
		checkx = dll.x + FixedMul(dll.dx, inter);
		checky = dll.y + FixedMul(dll.dy, inter);
		checksector = side->sector;
	}

	if (line->sidedef[1] == nullptr || polyside)
	{
		return user->Top() >= checksector->floorplane.ZatPoint(checkx, checky)
			&& user->z <= checksector->ceilingplane.ZatPoint(checkx, checky);
	}

	FLineOpening open;
	P_LineOpening(open, user, line, checkx, checky, user->x, user->y);
	if (open.range <= 0)
	{
		return user->Top() >= checksector->floorplane.ZatPoint(checkx, checky)
			&& user->z <= checksector->ceilingplane.ZatPoint(checkx, checky);
	}

	sector_t *other = line->sidedef[1 - sideno] != nullptr ? line->sidedef[1 - sideno]->sector : nullptr;
	if (TexMan.FindSwitch(side->GetTexture(side_t::top)) != nullptr)
	{
		if (other != nullptr && SwitchBehind3DFloor(other, F3D_UpperTexture, user, checkx, checky))
		{
			return true;
		}
		return user->Top() > open.top;
	}
	if (TexMan.FindSwitch(side->GetTexture(side_t::bottom)) != nullptr)
	{
		if (other != nullptr && SwitchBehind3DFloor(other, F3D_LowerTexture, user, checkx, checky))
		{
			return true;
		}
		return user->z < open.bottom;
	}
	if ((flags & ML_3DMIDTEX) || TexMan.FindSwitch(side->GetTexture(side_t::mid)) != nullptr)
	{
		fixed_t textop, texbot;
		if (!P_GetMidTexturePosition(line, sideno, &textop, &texbot))
		{
			return false;
		}
		return user->z < textop && user->Top() > texbot;
	}
	return user->Top() > open.top || user->z < open.bottom;
}

bool P_ChangeSwitchTexture(side_t *side, int useAgain, unsigned char special, bool *quest)
{
	static const int tiers[3] = { side_t::top, side_t::bottom, side_t::mid };
	FSwitchDef *sw = nullptr;
	int tier = -1;
	for (int t : tiers)
	{
		if ((sw = TexMan.FindSwitch(side->GetTexture(t))) != nullptr)
		{
			tier = t;
			break;
		}
	}
	if (sw == nullptr)
	{
		if (quest != nullptr) *quest = false;
		return false;
	}

	int sound = sw->Sound;
	if (sound == 0)
	{
		bool exitswitch = special == 243 || special == 244 || special == 74 || special == 75;
		sound = S_FindSound(exitswitch ? "switches/exitbutn" : "switches/normbutn");
	}

	line_t *line = side->linedef;
	fixed_t x = line->v1->x + (line->dx >> 1);
	fixed_t y = line->v1->y + (line->dy >> 1);
	side->SetTexture(tier, sw->Frames[0].Picture);

	bool playsound = true;
	if (useAgain || sw->FrameCount > 1)
	{
		playsound = P_StartButton(side, tier, sw, x, y, !!useAgain);
	}
	if (playsound)
	{
		PlaySwitchSound(sound, x, y);
	}
	if (quest != nullptr)
	{
		*quest = sw->IsQuest;
	}
	return true;
}

bool P_StartButton(side_t *side, int tier, FSwitchDef *sw, fixed_t x, fixed_t y, bool useagain)
{
	TThinkerIterator<DActiveButton> iterator;
	DActiveButton *button;
	while ((button = iterator.Next()) != nullptr)
	{
		if (button->Side == side)
		{
			button->Timer = 1;
			return false;
		}
	}
	new DActiveButton(side, tier, sw, x, y, useagain);
	return true;
}

DActiveButton::DActiveButton()
	: Side(nullptr), Tier(-1), Flippable(false), Returning(false), Definition(nullptr),
	  Frame(0), Timer(0), SoundX(0), SoundY(0)
{
}

DActiveButton::DActiveButton(side_t *side, int tier, FSwitchDef *sw, fixed_t x, fixed_t y, bool useagain)
	: Side(side), Tier(SBYTE(tier)), Flippable(useagain), Returning(false), Definition(sw),
	  Frame(-1), Timer(0), SoundX(x), SoundY(y)
{
	AdvanceFrame();
}

// The record is read back with every index checked: a side outside the level, a tier other than
// the three or a frame the definition does not have ends the load with a message instead of
// animating memory that is not there.
void DActiveButton::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << Side << Tier << Definition << Frame << Timer << Flippable << SoundX << SoundY << Returning;
	if (arc.IsLoading())
	{
		if (Tier < 0 || Tier > 2)
		{
			I_Error("Switch button in archive has texture tier %d\n", int(Tier));
		}
		FSwitchDef *def = Definition != nullptr && Returning ? Definition->Pair : Definition;
		if (def != nullptr && (Frame < -1 || Frame >= int(def->FrameCount)))
		{
			I_Error("Switch button in archive is at frame %d of %u\n", int(Frame), unsigned(def->FrameCount));
		}
		if (Side == nullptr && Definition != nullptr)
		{
			I_Error("Switch button in archive has no side\n");
		}
	}
}

bool DActiveButton::AdvanceFrame()
{
	FSwitchDef *def = Returning ? Definition->Pair : Definition;
	if (++Frame == def->FrameCount - 1)
	{
		if (Flippable)
		{
			Timer = BUTTONTIME;
			return false;
		}
		return true;
	}
	if (Frame >= def->FrameCount)
	{
		// Only a damaged record gets here; the button has nothing more to show.
		Frame = def->FrameCount - 1;
		return true;
	}
	Timer = def->Frames[Frame].MinTics;
	if (def->Frames[Frame].RandomTics != 0)
	{
		Timer += pr_switchanim(def->Frames[Frame].RandomTics);
	}
	return false;
}

void DActiveButton::Tick()
{
	if (Definition == nullptr || Side == nullptr)
	{
		// The definition went away (a savegame from another set of switches).
		Destroy();
		return;
	}
	FSwitchDef *def = Returning ? Definition->Pair : Definition;
	if (def == nullptr)
	{
		Destroy();
		return;
	}
	// A frame of 0 tics (or a saved timer of 0) moves on at the next tic like a frame of 1; counted
	// down, the timer would wrap round and hold the switch for years.
	if (Timer > 1)
	{
		--Timer;
		return;
	}
	Timer = 0;
	if (Frame == def->FrameCount - 1)
	{
		Returning = true;
		def = Definition->Pair;
		if (def == nullptr)
		{
			Destroy();
			return;
		}
		Frame = -1;
		int sound = int(def->Sound) != 0 ? int(def->Sound) : S_FindSound("switches/normbutn");
		PlaySwitchSound(sound, SoundX, SoundY);
		Flippable = false;
	}
	bool finished = AdvanceFrame();
	Side->SetTexture(Tier, def->Frames[Frame].Picture);
	if (finished)
	{
		Destroy();
	}
}
