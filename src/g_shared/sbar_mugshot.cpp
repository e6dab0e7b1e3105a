// The face of the scripted status bar: named face states (data of the scripts) and the machine that
// picks one by what happens to the player, and the graphic it shows for the health level and the
// direction of the last damage.

#include <string.h>
#include <strings.h>

#include "sbarinfo.h"

#include "c_cvars.h"
#include "d_player.h"
#include "g_game.h"
#include "m_random.h"
#include "r_main.h"
#include "skins.h"
#include "textures.h"
#include "thingdef.h"
#include "actor.h"
#include "basictypes.h"
#include "d_protocol.h"
#include "dobject.h"
#include "dobjtype.h"
#include "name.h"
#include "qstring.h"
#include "tables.h"
#include "tarray.h"
#include "tflags.h"

// Chooses and animates the face picture of the scripted bar. The parsed states sit in one global
// list, and an FMugShot points its CurrentState at the entry now playing. Tick advances that
// state, counts held fire and notes the health; GetFace runs at draw time, lets UpdateState pick a
// state by name through SetState, works out the health level and asks the current frame for its
// texture. UpdateState compares against the health noted by Tick, so the face needs both calls to
// react.
CVAR(Bool, st_oldouch, true, CVF_ARCHIVE);

TDeletingArray<FMugShotState *> MugShotStates;

// FMugShot::CurrentState points at entries of this list, so whatever holds an FMugShot must be
// destroyed or reset before the list is emptied.
void ClearMugShotStates()
{
	for (FMugShotState *state : MugShotStates)
	{
		delete state;
	}
	MugShotStates.Clear();
}

FMugShotState *FindMugShotState(FName state)
{
	for (FMugShotState *s : MugShotStates)
	{
		if (s->State == state)
			return s;
	}
	return nullptr;
}

int FindMugShotStateIndex(FName state)
{
	for (unsigned i = 0; i < MugShotStates.Size(); ++i)
	{
		if (MugShotStates[i]->State == state)
			return int(i);
	}
	return -1;
}

// Builds the texture name from at most three letters of the face prefix and one graphic. With
// prefix STF, graphic ST00 and level 2 the level is added to the last character, giving STFST02;
// with health2 it goes to the one before, giving STFST20.
FTexture *FMugShotFrame::GetTexture(const char *default_face, const char *skin_face, int random, int level,
	int direction, bool usesLevels, bool health2, bool healthspecial, bool directional)
{
	if (Graphic.Size() == 0)
		return nullptr;
	// A directional state takes the direction 0, 1 or 2 as its index; the clamps below keep a
	// state with fewer graphics inside its array.
	int index = directional ? direction : random % int(Graphic.Size());
	if (index < 0) index = 0;
	if (index >= int(Graphic.Size())) index = int(Graphic.Size()) - 1;
	const char *prefix = skin_face != nullptr && skin_face[0] != '\0' ? skin_face : default_face;
	FString name(prefix != nullptr ? prefix : "", prefix != nullptr ? strnlen(prefix, 3) : 0);
	name += Graphic[index];
	if (usesLevels && name.Len() > 0)
	{
		size_t pos = name.Len() - 1;
		if ((health2 || (healthspecial && index != 1)) && name.Len() > 1)
			pos = name.Len() - 2;
		name.LockBuffer()[pos] += char(level);
		name.UnlockBuffer();
	}
	FTextureID id = TexMan.CheckForTexture(name.GetChars(), TEXUSE_Any, TEXFIND_AnyType | TEXFIND_AcceptSkinGraphics);
	return id.isValid() ? TexMan[id] : nullptr;
}

FMugShotState::FMugShotState(FName name)
	: bUsesLevels(false), bHealth2(false), bHealthSpecial(false), bDirectional(false), bFinished(true),
	Position(0), Time(0), Random(M_Random()), State(name)
{
}

// The duration counts down to 0 and one more tic moves on, so a frame of duration 2 stays for
// three tics. A time of -1 holds the frame and the state never finishes by itself. The random
// number changes per frame, not per draw, so the picture does not flicker.
void FMugShotState::Tick()
{
	if (Time == -1)
		return;
	if (Time != 0)
	{
		--Time;
	}
	else if (Position + 1 < Frames.Size())
	{
		++Position;
		Time = Frames[Position].Duration;
		Random = M_Random();
	}
	else
	{
		bFinished = true;
	}
}

void FMugShotState::Reset()
{
	Time = Frames.Size() > 0 ? Frames[0].Duration : 0;
	Position = 0;
	bFinished = false;
	Random = M_Random();
}

FTexture *FMugShotState::GetCurrentFrameTexture(const char *default_face, const char *skin_face, int level, int direction)
{
	if (Position >= Frames.Size())
		return nullptr;
	return GetCurrentFrame().GetTexture(default_face, skin_face, Random, level, direction, bUsesLevels, bHealth2,
		bHealthSpecial, bDirectional);
}

FMugShot::FMugShot()
{
	Reset();
}

void FMugShot::Reset()
{
	FaceHealth = -1;
	bEvilGrin = false;
	bNormal = true;
	bDamageFaceActive = false;
	bOuchActive = false;
	CurrentState = nullptr;
	RampageTimer = 0;
	LastDamageAngle = 1;
}

void FMugShot::Tick(player_t *player)
{
	if (CurrentState != nullptr)
	{
		CurrentState->Tick();
		if (CurrentState->bFinished)
		{
			bNormal = true;
			bOuchActive = false;
			CurrentState = nullptr;
		}
	}
	if (!(player->cmd.ucmd.buttons & BT_ATTACK) || (player->cheatFlags & (CF_FROZEN | CF_TOTALLYFROZEN)) ||
		player->heldWeapon == nullptr)
	{
		RampageTimer = 0;
	}
	else if (RampageTimer < 70)
	{
		++RampageTimer;
	}
	FaceHealth = player->health;
}

// Looks for the full name, then for the part before the first dot, so pain.fire falls back to pain
// when no script defines it. Asking for the state already playing leaves its animation running
// unless reset is set. Finding a state clears bNormal and bOuchActive, so callers set them again
// afterwards.
bool FMugShot::SetState(const char *state_name, bool wait_till_done, bool reset)
{
	FMugShotState *state = FindMugShotState(FName(state_name, true));
	if (state == nullptr)
	{
		const char *dot = strchr(state_name, '.');
		if (dot != nullptr)
		{
			FString first(state_name, size_t(dot - state_name));
			state = FindMugShotState(FName(first.GetChars(), true));
		}
	}
	if (state == nullptr)
		return false;
	bNormal = false;
	bOuchActive = false;
	if (state != CurrentState)
	{
		if (wait_till_done && CurrentState != nullptr && !CurrentState->bFinished)
			return false;
		CurrentState = state;
		state->Reset();
	}
	else if (reset)
	{
		state->Reset();
	}
	return true;
}

// The order of the tests is the priority: grin, new damage, the rest of a damage face, rampage,
// then god or normal. The result is the direction for directional states, 1 being straight ahead.
int FMugShot::UpdateState(player_t *player, int stateflags)
{
	FString full_state_name;
	if (player->health > 0)
	{
		if (bEvilGrin && !(stateflags & DISABLEGRIN))
		{
			if (player->bonusCount != 0)
			{
				SetState("grin", false);
				return 0;
			}
			bEvilGrin = false;
		}

		// With st_oldouch off, a loss of more than 20 since the last Tick counts: 100 to 70 does,
		// 100 to 80 does not. With it on, a gain of more than 20 counts instead.
		bool ouch = (!st_oldouch && FaceHealth - player->health > 20) || (st_oldouch && player->health - FaceHealth > 20);
		bool useOuch = ((FaceHealth != -1 && ouch) || bOuchActive) && !(stateflags & DISABLEOUCH);
		if (player->damageCount != 0 && (!(stateflags & DISABLEPAIN) || useOuch))
		{
			int damage_angle = 1;
			AActor *attacker = player->attacker;
			if (attacker != nullptr && attacker != player->mo && player->mo != nullptr)
			{
				// With the player facing 0 degrees, an attacker at 90 is on the left and gives 2,
				// one at 270 is on the right and gives 0.
				angle_t attackerAngle = R_PointToAngle2(player->mo->x, player->mo->y, attacker->x, attacker->y);
				angle_t facing = player->mo->angle;
				angle_t diff;
				bool right;
				if (attackerAngle > facing)
				{
					diff = attackerAngle - facing;
					right = diff > ANGLE_180;
				}
				else
				{
					diff = facing - attackerAngle;
					right = diff <= ANGLE_180;
				}
				if (diff >= ANGLE_45)
					damage_angle = right ? 0 : 2;
			}
			full_state_name = useOuch ? "ouch." : "pain.";
			full_state_name += player->lastDamageType.GetChars();
			// The reset restarts the face on each call while damageCount lasts; afterwards the
			// bDamageFaceActive branch lets it play out with the remembered direction.
			if (SetState(full_state_name.GetChars(), false, true))
			{
				bDamageFaceActive = CurrentState != nullptr;
				LastDamageAngle = damage_angle;
				bOuchActive = useOuch;
			}
			return damage_angle;
		}
		if (bDamageFaceActive)
		{
			if (CurrentState == nullptr)
			{
				bDamageFaceActive = false;
			}
			else
			{
				full_state_name = useOuch ? "ouch." : "pain.";
				full_state_name += player->lastDamageType.GetChars();
				if (SetState(full_state_name.GetChars()))
					bOuchActive = useOuch;
				return LastDamageAngle;
			}
		}

		if (RampageTimer == 70 && !(stateflags & DISABLERAMPAGE))
		{
			SetState("rampage", !bNormal);
			return 0;
		}

		if (bNormal)
		{
			bool good;
			bool god = (player->cheatFlags & (CF_GODMODE | CF_GODMODE2)) ||
				(player->mo != nullptr && (player->mo->flags2 & MF2_INVULNERABLE));
			if (god)
				good = SetState((stateflags & ANIMATEDGODMODE) ? "godanimated" : "god");
			else
				good = SetState("normal");
			if (good)
				bNormal = true;
		}
		return 0;
	}

	// Dead.
	if ((stateflags & XDEATHFACE) && (player->cheatFlags & CF_EXTREMELYDEAD))
		full_state_name = "xdeath.";
	else
		full_state_name = "death.";
	full_state_name += player->lastDamageType.GetChars();
	SetState(full_state_name.GetChars());
	bNormal = true;
	return 0;
}

FTexture *FMugShot::GetFace(player_t *player, const char *default_face, int accuracy, int stateflags)
{
	if (player == nullptr)
		return nullptr;
	int angle = UpdateState(player, stateflags);
	int level = 0;
	int maxhealth = 100;
	if (player->mo != nullptr)
	{
		maxhealth = player->mo->MugShotMaxHealth;
		if (maxhealth < 0) maxhealth = player->mo->GetMaxHealth();
		else if (maxhealth == 0) maxhealth = 100;
	}
	// Keeps the division below from a zero divisor. With a maximum of 100 and an accuracy of 5 a
	// level spans 20 points: health 55 is below 80 and 60 but not below 40, so the level is 2.
	if (accuracy < 1) accuracy = 1;
	// The levels are counted from the top; the count is bounded by the accuracy.
	while (level < accuracy - 1 && player->health < (maxhealth / accuracy) * (accuracy - 1 - level))
		++level;
	if (CurrentState == nullptr)
		return nullptr;
	const char *skin_face = "";
	if (player->morphTimer != 0 && player->mo != nullptr)
	{
		// A morphed player shows the face of the body it has now, not of its skin.
		const char *face = player->mo->GetClass()->Meta.GetMetaString(APMETA_Face);
		if (face != nullptr && strcasecmp(face, "None") != 0)
			skin_face = face;
	}
	else
	{
		// As unsigned, a negative skin number fails the range test too and leaves the default
		// face.
		unsigned skin = unsigned(player->userinfo.GetSkin());
		if (skin < skins.Size())
			skin_face = skins[skin].face;
	}
	return CurrentState->GetCurrentFrameTexture(default_face, skin_face, level, angle);
}
