// The channel system: channel records and their lists, starting sounds on sources with the slot
// and limit rules, stopping and queries, source positions and rolloff, the listener and the
// per-frame update, eviction and restarts, pausing, start-up and level start, sample loading and
// caching, and the sound section of savegames.

#include <cmath>
#include <math.h>
#include <string.h>

#include "s_sound.h"
#include "i_sound.h"
#include "i_music.h"
#include "s_playersound.h"
#include "s_playlist.h"
#include "s_sndinfo.h"
#include "s_sndseq.h"
#include "actor.h"
#include "c_cvars.h"
#include "compatibility.h"
#include "d_main.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "farchive.h"
#include "g_level.h"
#include "m_random.h"
#include "po_man.h"
#include "r_defs.h"
#include "r_state.h"
#include "w_wad.h"
#include "dobject.h"
#include "dthinker.h"
#include "errorexits.h"
#include "printing.h"

EXTERN_CVAR(Int, compatflags2);

// Head of the live list, newest first because S_LinkChannel inserts at the front. Evicted sounds
// stay in it with a null OutputChannel, so a record here need not be audible.
FSoundChan *Channels;
// Zeroed records kept for reuse by S_GetChannel; S_Shutdown deletes them.
FSoundChan *FreeChannels;
// While set, S_StartSound refuses new sounds unless they loop or carry CHAN_INTERFACE or
// CHAN_IGNORE_PAUSE.
bool SoundPaused;
// The level.time from which S_UpdateSounds retries evicted channels. At 0 the retry happens on
// each update; loading a savegame pushes it two tics ahead.
int RestartEvictionsAt;
// Volume by distance for RK_CURVE, read near to far, where a byte of 127 is full volume. Null with
// a size of 0 when there is no SNDCURVE data; S_GetRolloff then keeps the straight-line volume.
BYTE *S_SoundCurve;
int S_SoundCurveSize;
// The map's own SNDINFO and SNDSEQ names as of the last S_Start. They are compared without regard
// to case, to skip parsing when the next map uses the same ones.
FString LastLocalSndInfo;
FString LastLocalSndSeq;

// With this on, S_StartSound puts sounds on slot 1, so stopping, querying and volume changes must
// ignore the slot the caller names.
static bool CompatSoundSlots()
{
	return (i_compatflags & COMPATF_SOUNDSLOTS) != 0;
}

static bool CompatSilentPickup()
{
	return (i_compatflags & COMPATF_SILENTPICKUP) != 0;
}

static bool CompatSoundCutoff()
{
	return (compatflags2 & COMPATF2_SOUNDCUTOFF) != 0;
}

// The console player's camera, which hears everything.
static AActor *ListenerCamera()
{
	return players[consoleplayer].camera;
}

// ---------------------------------------------------------------------------------------------
// Channel records

void S_LinkChannel(FSoundChan *chan, FSoundChan **head)
{
	// PrevLink holds the address of whatever pointer leads to this record, either the list head or
	// the previous record's Next. That lets S_UnlinkChannel work without knowing which list the
	// record is in.
	chan->Next = *head;
	if (chan->Next != nullptr)
	{
		chan->Next->PrevLink = &chan->Next;
	}
	*head = chan;
	chan->PrevLink = head;
}

// The record must be in a list. Its own Next and PrevLink are left stale, so the caller has to
// link it again or wipe it.
void S_UnlinkChannel(FSoundChan *chan)
{
	*(chan->PrevLink) = chan->Next;
	if (chan->Next != nullptr)
	{
		chan->Next->PrevLink = chan->PrevLink;
	}
}

// Hands out a zeroed record, already in the live list. A null syschan makes one without an output,
// as for evicted loops and loaded savegames.
FSoundChan *S_GetChannel(void *syschan)
{
	FSoundChan *chan;
	if (FreeChannels != nullptr)
	{
		chan = FreeChannels;
		S_UnlinkChannel(chan);
	}
	else
	{
		chan = new FSoundChan;
		memset((void *)chan, 0, sizeof(*chan));
	}
	S_LinkChannel(chan, &Channels);
	chan->OutputChannel = syschan;
	return chan;
}

// Ends the record's life: it is wiped and moved to the free list. Next changes with it, so a loop
// over Channels must read Next before calling this.
void S_ReturnChannel(FSoundChan *chan)
{
	S_UnlinkChannel(chan);
	// Wiping comes after unlinking, which still needs Next and PrevLink, and before linking, which
	// sets them anew.
	memset((void *)chan, 0, sizeof(*chan));
	S_LinkChannel(chan, &FreeChannels);
}

// ---------------------------------------------------------------------------------------------
// Positions and rolloff

// The point of the polyobject's outline closest to (x, y), and the sector its side faces.
static const sector_t *PolyClosestPoint(const FPolyObj *poly, fixed_t &x, fixed_t &y)
{
	// Stays null when no side is found; the caller then leaves the height alone.
	side_t *side = nullptr;
	poly->ClosestPoint(x, y, x, y, &side);
	return side != nullptr ? side->sector : nullptr;
}

// z clamped between the floor and the ceiling at (x, y).
static fixed_t ClampToPlanes(const sector_t *sec, fixed_t x, fixed_t y, fixed_t z)
{
	fixed_t floorz = sec->floorplane.ZatPoint(x, y);
	fixed_t ceilz = sec->ceilingplane.ZatPoint(x, y);
	// The floor is tested first, so it wins when the planes meet or cross. With floor 0 and
	// ceiling 128, a z of -8 gives 0, 41 stays 41 and 200 gives 128.
	return z <= floorz ? floorz : z < ceilz ? z : ceilz;
}

// The coordinates are input as well as output: they arrive as the listener's position and are
// moved just as far as needed to lie on the sector. A listener inside the sector keeps x and y.
void CalcSectorSoundOrg(const sector_t *sec, int channum, fixed_t *x, fixed_t *y, fixed_t *z)
{
	if (i_compatflags & COMPATF_SECTORSOUNDS)
	{
		*x = sec->soundorg[0];
		*y = sec->soundorg[1];
	}
	else if (P_PointInSector(*x, *y) != sec)
	{
		// Outside the sector the sound comes from its nearest edge; inside, from all around.
		sec->ClosestPoint(*x, *y, *x, *y);
	}
	// The slot picks the height. Slot 1 is the floor, though not above the listener; slot 2 the
	// ceiling, though not below; slot 4 the nearest height between them. Other slots keep the
	// listener's height. With the floor at 0, a listener at 41 gives 0 and one at -20 gives -20.
	if (channum == 1)
	{
		fixed_t floorz = sec->floorplane.ZatPoint(*x, *y);
		*z = floorz < *z ? floorz : *z;
	}
	else if (channum == 2)
	{
		fixed_t ceilz = sec->ceilingplane.ZatPoint(*x, *y);
		*z = ceilz > *z ? ceilz : *z;
	}
	else if (channum == 4)
	{
		*z = ClampToPlanes(sec, *x, *y, *z);
	}
}

void CalcPolyobjSoundOrg(const FPolyObj *poly, fixed_t *x, fixed_t *y, fixed_t *z)
{
	const sector_t *sec = PolyClosestPoint(poly, *x, *y);
	// Without a sector there are no planes to clamp to, and z stays at the listener's height.
	if (sec != nullptr)
	{
		*z = ClampToPlanes(sec, *x, *y, *z);
	}
}

// Works out position and velocity in the output's axes, where Y is up: map z goes to Y and map y
// to Z, with fixed point divided by 65536. Either result pointer may be null when it is not
// wanted.
void CalcPosVel(int type, const AActor *actor, const sector_t *sector, const FPolyObj *poly,
	const float pt[3], int channum, int chanflags, TVector3<float> *pos, TVector3<float> *vel)
{
	AActor *camera = ListenerCamera();
	if (pos != nullptr)
	{
		fixed_t x, y, z;
		// The listener's position is the starting value: a sound without a source stays there, and
		// the sector and polyobject cases search for their closest point from it.
		if (camera != nullptr)
		{
			x = camera->SoundX();
			y = camera->SoundY();
			z = camera->SoundZ();
		}
		else
		{
			x = y = z = 0;
		}

		if (type == SRC_POINT)
		{
			pos->X = pt[0];
			// SourcePoint is already stored as floats in the output's axis order, so nothing is
			// swapped here.
			pos->Y = (chanflags & CHAN_LISTENER_HEIGHT) ? float(z / 65536.f) : pt[1];
			pos->Z = pt[2];
		}
		else
		{
			bool listenerz = (chanflags & CHAN_LISTENER_HEIGHT) != 0;
			switch (type)
			{
			case SRC_ACTOR:
				if (actor != nullptr)
				{
					x = actor->SoundX();
					y = actor->SoundY();
					z = actor->SoundZ();
				}
				break;
			case SRC_SECTOR:
				if (sector != nullptr)
				{
					if (chanflags & CHAN_AREA_SOUND)
					{
						CalcSectorSoundOrg(sector, channum, &x, &y, &z);
					}
					else
					{
						x = sector->soundorg[0];
						y = sector->soundorg[1];
						// A sector sound without CHAN_AREA_SOUND comes from the sector's fixed x
						// and y but at the listener's height, so height adds nothing to its
						// distance.
						listenerz = true;
					}
				}
				break;
			case SRC_POLYOBJ:
				if (poly != nullptr)
				{
					CalcPolyobjSoundOrg(poly, &x, &y, &z);
				}
				break;
			default:
				break;
			}
			if (listenerz && camera != nullptr)
			{
				z = camera->SoundZ();
			}
			pos->X = x / 65536.f;
			pos->Y = z / 65536.f;
			pos->Z = y / 65536.f;
		}
	}
	if (vel != nullptr)
	{
		if (type == SRC_ACTOR && actor != nullptr)
		{
			// Actor velocity is per tic, and 35 tics make a second. A velx of 10 map units per tic
			// becomes 350 per second.
			vel->X = actor->velx / 65536.f * 35.f;
			vel->Y = actor->velz / 65536.f * 35.f;
			vel->Z = actor->vely / 65536.f * 35.f;
		}
		else
		{
			vel->X = vel->Y = vel->Z = 0;
		}
	}
}

void CalcPosVel(FSoundChan *chan, TVector3<float> *pos, TVector3<float> *vel)
{
	// Passes on just the source pointer that SourceKind names, and null for the others.
	CalcPosVel(chan->SourceKind,
		chan->SourceKind == SRC_ACTOR ? chan->SourceActor : nullptr,
		chan->SourceKind == SRC_SECTOR ? chan->SourceSector : nullptr,
		chan->SourceKind == SRC_POLYOBJ ? chan->SourcePolyobj : nullptr,
		chan->SourcePoint, chan->SourceChannel, chan->ChanFlags, pos, vel);
}

// Returns a volume factor for the distance: 1 up to MinDist, then falling by the rolloff's kind. A
// null rolloff is silent.
float S_GetRolloff(FRolloffInfo *rolloff, float distance, bool logarithmic)
{
	if (rolloff == nullptr)
	{
		return 0;
	}
	if (distance <= rolloff->MinDist)
	{
		return 1;
	}
	// For this kind MaxDist is a falloff factor, not a distance. With MinDist 200 and factor 1, a
	// distance of 400 gives 200 / (200 + 200) = 0.5. The logarithmic argument has no effect here.
	if (rolloff->Kind == RK_INVERSE)
	{
		// Distances from a definition may be 0 or negative: such a curve is silent past its
		// reference distance rather than a division by nothing.
		float den = rolloff->MinDist + rolloff->MaxDist * (distance - rolloff->MinDist);
		float volume = den > 0 ? rolloff->MinDist / den : 0.f;
		return volume < 0 ? 0.f : volume > 1 ? 1.f : volume;
	}
	if (distance >= rolloff->MaxDist)
	{
		return 0;
	}
	// Distance now lies strictly between MinDist and MaxDist, so the divisor is above 0. With 200
	// and 1200, a distance of 700 gives 500 / 1000 = 0.5.
	float volume = (rolloff->MaxDist - distance) / (rolloff->MaxDist - rolloff->MinDist);
	if (rolloff->Kind == RK_CURVE && S_SoundCurveSize > 0)
	{
		// The louder the straight-line volume, the nearer the start of the curve. A volume of 0.75
		// on a curve of 1000 bytes reads index 250.
		int index = int(S_SoundCurveSize * (1 - volume));
		// v is above 0 here, so the index stays below the size; the clamp guards rounding.
		index = index < 0 ? 0 : index >= S_SoundCurveSize ? S_SoundCurveSize - 1 : index;
		volume = S_SoundCurve[index] / 127.f;
	}
	if (logarithmic)
	{
		if (rolloff->Kind == RK_LINEAR)
		{
			return volume;
		}
		// Bends the volume while keeping 0 at 0 and 1 at 1; 0.5 becomes about 0.24. RK_LINEAR was
		// returned unbent above.
		return float((powf(10.f, volume) - 1.) / 9.);
	}
	if (rolloff->Kind == RK_LINEAR)
	{
		// The inverse of the power formula above: 0.5 becomes about 0.74. Here RK_LINEAR is the
		// kind that gets converted and RK_CURVE passes through.
		return float(log10(9. * volume + 1.));
	}
	return volume;
}

// ---------------------------------------------------------------------------------------------
// Starting sounds

// Whether the actor plays on the slot; the seen set remembers the slots met so far.
static bool S_IsChannelUsed(AActor *actor, int channel, int *seen)
{
	// A set bit is a sure yes. A clear bit proves nothing, since an earlier scan stopped at its
	// match, so the list is walked again.
	if (*seen & (1 << channel))
	{
		return true;
	}
	for (FSoundChan *chan = Channels; chan != nullptr; chan = chan->Next)
	{
		if (chan->SourceKind == SRC_ACTOR && chan->SourceActor == actor)
		{
			*seen |= 1 << chan->SourceChannel;
			if (chan->SourceChannel == channel)
			{
				return true;
			}
		}
	}
	return false;
}

bool S_CheckSingular(int sound_id, const FSoundChan *except)
{
	// Evicted channels count too, so a loop waiting to restart still blocks a second instance.
	// S_RestartSound passes its own channel as except to keep it from blocking itself.
	for (FSoundChan *chan = Channels; chan != nullptr; chan = chan->Next)
	{
		if (chan != except && chan->RequestedSound == sound_id)
		{
			return true;
		}
	}
	return false;
}

// Whether limit instances of the sound already play within the range of pos.
static bool S_CheckSoundLimit(sfxinfo_t *sfx, const TVector3<float> &pos, int near_limit, float limit_range,
	AActor *actor, int channel)
{
	// near_limit must be above 0: with 0 the loop does not run and 0 >= 0 would report the limit
	// as reached. Both callers test for that first.
	int count = 0;
	for (FSoundChan *chan = Channels; chan != nullptr && count < near_limit; chan = chan->Next)
	{
		if ((chan->ChanFlags & CHAN_EVICTED) || &S_sfx[chan->PlayedSound] != sfx)
		{
			continue;
		}
		if (actor != nullptr && chan->SourceKind == SRC_ACTOR && chan->SourceActor == actor &&
			chan->SourceChannel == channel)
		{
			// The new sound replaces this one.
			return false;
		}
		TVector3<float> chanorigin;
		CalcPosVel(chan, &chanorigin, nullptr);
		float dx = chanorigin.X - pos.X, dy = chanorigin.Y - pos.Y, dz = chanorigin.Z - pos.Z;
		// limit_range is compared with the squared distance, so it must be a square itself: 65536
		// covers 256 units.
		if (dx * dx + dy * dy + dz * dz <= limit_range)
		{
			++count;
		}
	}
	return count >= near_limit;
}

static bool SamePoint(const FSoundChan *chan, const TVector3<float> *pt)
{
	// The floats are compared exactly, so a point sound replaces another just when it starts from
	// the very same coordinates.
	return pt != nullptr && chan->SourcePoint[0] == pt->X && chan->SourcePoint[1] == pt->Y &&
		chan->SourcePoint[2] == pt->Z;
}

// The common path behind the S_Sound functions. It checks the request, resolves it to a playable
// entry, applies the singular and distance limits, frees the slot, starts the output and fills in
// the record. Returns null when the sound is dropped; a looping sound that cannot start now gets
// an evicted record instead.
static FSoundChan *S_StartSound(AActor *actor, const sector_t *sec, const FPolyObj *poly,
	const TVector3<float> *pt, int channel, FSoundID sound_id, float volume, float attenuation,
	FRolloffInfo *forcedrolloff = nullptr)
{
	// The range check has to come before S_sfx is indexed with the id.
	if (sound_id <= 0 || unsigned(int(sound_id)) >= S_sfx.Size() || volume <= 0 || nosfx || nosound ||
		GSnd == nullptr)
	{
		return nullptr;
	}

	// The first source that is set wins, in the order actor, sector, polyobject, point.
	int type = actor != nullptr ? SRC_ACTOR : sec != nullptr ? SRC_SECTOR : poly != nullptr ? SRC_POLYOBJ :
		pt != nullptr ? SRC_POINT : SRC_NONE;
	// Kept because resolving overwrites sound_id, while queries and stops by sound look for the id
	// that was asked for.
	int org_id = sound_id;
	// The argument packs two things: the low three bits are the slot, 0 to 7, and the rest are
	// CHAN flags.
	int chanflags = channel & ~7;
	channel &= 7;

	float ptf[3] = { 0, 0, 0 };
	if (pt != nullptr)
	{
		ptf[0] = pt->X;
		ptf[1] = pt->Y;
		ptf[2] = pt->Z;
	}
	TVector3<float> pos, vel;
	CalcPosVel(type, actor, sec, poly, ptf, channel, chanflags, &pos, &vel);

	AActor *camera = ListenerCamera();
	if (CompatSoundSlots())
	{
		channel = 1;
	}
	else if ((chanflags & CHAN_LOCAL_ONLY) && CompatSilentPickup() && actor != nullptr && actor != camera)
	{
		// A CHAN_LOCAL_ONLY sound of an actor other than the camera is dropped when silent pickups
		// are on.
		return nullptr;
	}

	sfxinfo_t *sfx = &S_sfx[sound_id];
	// The volume comes from the requested entry, not from the one it resolves to. A request of 0.8
	// on an entry of 1.5 gives 1.2 and is cut to 1.
	volume = volume * sfx->Volume;
	if (volume > 1.f)
	{
		volume = 1.f;
	}
	if (volume <= 0)
	{
		return nullptr;
	}
	// Limit and rolloff also begin with the requested entry. A negative near limit or a MinDist of
	// 0 means unset, and the loop below then takes them from further along the chain.
	int near_limit = sfx->NearLimit;
	float limit_range = sfx->LimitRange;
	FRolloffInfo *rolloff = &sfx->Rolloff;

	// Resolve aliases, random lists and player sounds. The table refuses cycles when it is built;
	// the bound keeps a table changed since then from looping here.
	for (int steps = 0; sfx->HasLink(); ++steps)
	{
		if (steps >= int(S_sfx.Size()))
		{
			return nullptr;
		}
		if (sfx->IsPlayerReserved)
		{
			sound_id = FSoundID(S_FindSkinnedSound(actor, sound_id));
			if (sound_id <= 0 || unsigned(int(sound_id)) >= S_sfx.Size())
			{
				return nullptr;
			}
			// A player sound takes limit and rolloff from the sound found for the actor, even if
			// the reserved entry had its own.
			near_limit = S_sfx[sound_id].NearLimit;
			limit_range = S_sfx[sound_id].LimitRange;
			rolloff = &S_sfx[sound_id].Rolloff;
		}
		else
		{
			if (sfx->IsRandom)
			{
				// A random list's own attenuation multiplies in here, on top of that of the final
				// entry below. A plain alias adds none.
				attenuation *= sfx->Attenuation;
				sound_id = FSoundID(S_PickReplacement(sound_id));
			}
			else
			{
				sound_id = FSoundID(int(sfx->Link));
			}
			if (unsigned(int(sound_id)) >= S_sfx.Size())
			{
				return nullptr;
			}
			if (near_limit < 0)
			{
				near_limit = S_sfx[sound_id].NearLimit;
				limit_range = S_sfx[sound_id].LimitRange;
			}
			if (rolloff->MinDist == 0)
			{
				rolloff = &S_sfx[sound_id].Rolloff;
			}
		}
		sfx = &S_sfx[sound_id];
	}

	attenuation *= sfx->Attenuation;
	if (forcedrolloff != nullptr && forcedrolloff->MinDist != 0)
	{
		// A forced rolloff with a MinDist of 0 is ignored, leaving the sound's own in place.
		rolloff = forcedrolloff;
	}
	if (rolloff->MinDist == 0)
	{
		rolloff = &S_Rolloff;
	}

	if (sfx->IsSingular && S_CheckSingular(sound_id))
	{
		// CHAN_EVICTED here means not to be started now. A looping sound goes on to get a waiting
		// record; the test further down drops the others.
		chanflags |= CHAN_EVICTED;
	}
	if (type == SRC_NONE || actor == camera)
	{
		// Sounds without a source and those of the camera's own actor are exempt from the distance
		// limit.
		near_limit = 0;
	}
	if (near_limit > 0 && S_CheckSoundLimit(sfx, pos, near_limit, limit_range, actor, channel))
	{
		chanflags |= CHAN_EVICTED;
	}
	if ((chanflags & (CHAN_EVICTED | CHAN_LOOPING)) == CHAN_EVICTED)
	{
		return nullptr;
	}

	// The result may be another entry that already holds the same lump, so the handle must be
	// taken from the returned one.
	sfx = S_LoadSound(sfx);
	if (sfx->LumpNum == sfx_empty)
	{
		return nullptr;
	}

	int basepriority = (type == SRC_NONE || actor == camera) ? 80 : 0;

	if (actor != nullptr && channel == CHAN_AUTO)
	{
		// If the automatic slot is taken, slots 7 down to 1 are tried. Reaching 0 means the actor
		// has no slot left, and the sound is dropped rather than cutting another off.
		int seen = 0;
		if (S_IsChannelUsed(actor, channel, &seen))
		{
			for (channel = 7; channel > 0; --channel)
			{
				if (!S_IsChannelUsed(actor, channel, &seen))
				{
					break;
				}
			}
			if (channel == 0)
			{
				return nullptr;
			}
		}
	}

	if (type != SRC_NONE)
	{
		// A source has one sound per slot, so the one playing there is stopped first. The
		// exception is the automatic slot of sectors, polyobjects and points, where sounds may
		// overlap.
		int seen = 0;
		if ((actor == nullptr && channel != CHAN_AUTO) || (actor != nullptr && S_IsChannelUsed(actor, channel, &seen)))
		{
			for (FSoundChan *chan = Channels; chan != nullptr; chan = chan->Next)
			{
				if (chan->SourceKind == type && chan->SourceChannel == channel)
				{
					bool same;
					switch (type)
					{
					case SRC_ACTOR: same = chan->SourceActor == actor; break;
					case SRC_SECTOR: same = chan->SourceSector == sec; break;
					case SRC_POLYOBJ: same = chan->SourcePolyobj == poly; break;
					case SRC_POINT: same = SamePoint(chan, pt); break;
					default: same = false; break;
					}
					if (same)
					{
						// The break that follows is needed: stopping may move the record to the
						// free list, and its Next would then lead through the wrong list.
						S_StopChannel(chan);
						break;
					}
				}
			}
		}
	}

	// This test follows the stop above, so a sound refused because of the pause has still ended
	// the old one on its slot.
	if (!(chanflags & (CHAN_LOOPING | CHAN_INTERFACE | CHAN_IGNORE_PAUSE)) && SoundPaused)
	{
		return nullptr;
	}

	int pitch = 128;
	if (sfx->PitchMask != 0)
	{
		int r1 = M_Random();
		int r2 = M_Random();
		// Two draws move the pitch down and up around 128, by at most the mask either way. With
		// mask 15, draws of 20 and 9 give 128 - 4 + 9 = 133.
		pitch = 128 - (r1 & sfx->PitchMask) + (r2 & sfx->PitchMask);
	}

	FSoundChan *chan = nullptr;
	if (!(chanflags & CHAN_EVICTED))
	{
		int startflags = 0;
		if (chanflags & CHAN_LOOPING) startflags |= SSTART_LOOP;
		if (chanflags & CHAN_AREA_SOUND) startflags |= SSTART_AREA;
		if (chanflags & (CHAN_INTERFACE | CHAN_IGNORE_PAUSE)) startflags |= SSTART_NOPAUSE;
		if (chanflags & CHAN_INTERFACE) startflags |= SSTART_NOREVERB;
		// An attenuation of 0 means distance plays no part: the sound goes through the plain start
		// and is not marked CHAN_POSITIONAL.
		if (attenuation > 0)
		{
			SoundListener listener;
			S_SetListener(listener, camera);
			chan = (FSoundChan *)GSnd->StartSound3D(sfx->Handle, &listener, volume, rolloff, attenuation, pitch,
				basepriority, pos, vel, channel, startflags, nullptr);
		}
		else
		{
			chan = (FSoundChan *)GSnd->StartSound(sfx->Handle, volume, pitch, startflags, nullptr);
		}
	}
	if (chan == nullptr && (chanflags & CHAN_LOOPING))
	{
		// A loop that was evicted above, or that the output refused, is remembered without an
		// output so that S_RestoreEvictedChannels can start it later.
		chan = S_GetChannel(nullptr);
		GSnd->MarkStartTime(chan);
		chanflags |= CHAN_EVICTED;
	}
	if (attenuation > 0)
	{
		chanflags |= CHAN_POSITIONAL | CHAN_STARTED_NOW;
	}
	else
	{
		chanflags |= CHAN_LISTENER_HEIGHT | CHAN_STARTED_NOW;
	}

	if (chan != nullptr)
	{
		// The resolved sound is what a restart plays; the requested one below is what
		// S_GetSoundPlayingInfo and the singular check compare.
		chan->PlayedSound = sound_id;
		chan->RequestedSound = FSoundID(org_id);
		chan->SourceChannel = BYTE(channel);
		chan->Volume = volume;
		// Added to the present flags instead of assigned, so bits set on the record during the
		// start are kept.
		chan->ChanFlags |= chanflags;
		chan->NearLimit = SWORD(near_limit);
		chan->LimitRange = limit_range;
		chan->Pitch = SWORD(pitch);
		chan->Priority = SBYTE(basepriority);
		chan->DistanceFactor = attenuation;
		chan->SourceKind = BYTE(type);
		// Copied by value, since the rolloff may be a local of S_SoundMinMaxDist that is gone
		// after this call.
		chan->ChannelRolloff = *rolloff;
		switch (type)
		{
		case SRC_ACTOR: chan->SourceActor = actor; break;
		case SRC_SECTOR: chan->SourceSector = sec; break;
		case SRC_POLYOBJ: chan->SourcePolyobj = poly; break;
		case SRC_POINT:
			chan->SourcePoint[0] = ptf[0];
			chan->SourcePoint[1] = ptf[1];
			chan->SourcePoint[2] = ptf[2];
			break;
		default: break;
		}
	}
	return chan;
}

void S_Sound(int channel, FSoundID sound_id, float volume, float attenuation)
{
	S_StartSound(nullptr, nullptr, nullptr, nullptr, channel, sound_id, volume, attenuation);
}

void S_Sound(int channel, const char *name, float volume, float attenuation)
{
	S_Sound(channel, FSoundID(S_FindSound(name)), volume, attenuation);
}

// Takes a literal nullptr as source, which would otherwise fit the actor, sector and polyobject
// overloads alike, and plays it without a source.
void S_Sound(std::nullptr_t, int channel, FSoundID sound_id, float volume, float attenuation)
{
	S_Sound(channel, sound_id, volume, attenuation);
}

void S_Sound(std::nullptr_t, int channel, const char *name, float volume, float attenuation)
{
	S_Sound(channel, name, volume, attenuation);
}

// A null actor counts as silenced: a null AActor pointer plays nothing, unlike a literal nullptr,
// which picks the overload for sounds without a source.
static bool ActorSilenced(AActor *ent)
{
	return ent == nullptr || (ent->Sector != nullptr && (ent->Sector->Flags & SECF_SILENT));
}

void S_Sound(AActor *ent, int channel, FSoundID sound_id, float volume, float attenuation)
{
	if (ActorSilenced(ent))
	{
		return;
	}
	S_StartSound(ent, nullptr, nullptr, nullptr, channel, sound_id, volume, attenuation);
}

void S_Sound(AActor *ent, int channel, const char *name, float volume, float attenuation)
{
	S_Sound(ent, channel, FSoundID(S_FindSound(name)), volume, attenuation);
}

// Plays with a straight-line falloff between the two distances in place of the sound's own
// rolloff. A mindist of 0 counts as unset and leaves the sound's own in force.
void S_SoundMinMaxDist(AActor *ent, int channel, FSoundID sound_id, float volume, float mindist, float maxdist)
{
	if (ActorSilenced(ent))
	{
		return;
	}
	FRolloffInfo rolloff;
	rolloff.Kind = RK_LINEAR;
	rolloff.MinDist = mindist;
	rolloff.MaxDist = maxdist;
	S_StartSound(ent, nullptr, nullptr, nullptr, channel, sound_id, volume, 1, &rolloff);
}

void S_Sound(const FPolyObj *poly, int channel, FSoundID sound_id, float volume, float attenuation)
{
	S_StartSound(nullptr, nullptr, poly, nullptr, channel, sound_id, volume, attenuation);
}

void S_Sound(const sector_t *sec, int channel, FSoundID sound_id, float volume, float attenuation)
{
	S_StartSound(nullptr, sec, nullptr, nullptr, channel, sound_id, volume, attenuation);
}

void S_Sound(fixed_t x, fixed_t y, fixed_t z, int channel, FSoundID sound_id, float volume, float attenuation)
{
	// Map y and z change places here, giving the axis order SourcePoint is stored in.
	TVector3<float> pt(x / 65536.f, z / 65536.f, y / 65536.f);
	S_StartSound(nullptr, nullptr, nullptr, &pt, channel, sound_id, volume, attenuation);
}

// ---------------------------------------------------------------------------------------------
// Stopping

void S_StopChannel(FSoundChan *chan)
{
	if (chan == nullptr)
	{
		return;
	}
	// Nothing is playing, so no end will be reported and the record is returned directly.
	if (chan->OutputChannel == nullptr)
	{
		S_ReturnChannel(chan);
		return;
	}
	// CHAN_DISCARDABLE makes S_ChannelEnded free the record instead of keeping it for a restart.
	// S_EvictAllChannels sets CHAN_EVICTED before it calls here, which skips this step and keeps
	// both record and source.
	if (!(chan->ChanFlags & CHAN_EVICTED))
	{
		chan->ChanFlags |= CHAN_DISCARDABLE;
		if (chan->SourceKind == SRC_ACTOR)
		{
			// Detached at once, so that searches by actor no longer find the channel while its end
			// is still to be reported.
			chan->SourceActor = nullptr;
		}
	}
	if (GSnd != nullptr)
	{
		GSnd->StopChannel(chan);
	}
	else
	{
		// No output can report the end any more.
		S_ReturnChannel(chan);
	}
}

void S_StopAllChannels()
{
	SN_StopAllSequences();
	FSoundChan *chan = Channels;
	while (chan != nullptr)
	{
		FSoundChan *next = chan->Next;
		S_StopChannel(chan);
		chan = next;
	}
	if (GSnd != nullptr)
	{
		GSnd->UpdateSounds();
	}
}

static void StopSourceSound(int kind, const void *source, int channel)
{
	// Matches S_StartSound, which ignores the requested slot under this setting. The loop stops
	// all matching channels, not just the first.
	bool anyslot = CompatSoundSlots();
	FSoundChan *chan = Channels;
	while (chan != nullptr)
	{
		FSoundChan *next = chan->Next;
		if (chan->SourceKind == kind && (anyslot || chan->SourceChannel == channel))
		{
			bool same;
			switch (kind)
			{
			case SRC_ACTOR: same = chan->SourceActor == source; break;
			case SRC_SECTOR: same = chan->SourceSector == source; break;
			case SRC_POLYOBJ: same = chan->SourcePolyobj == source; break;
			// Sounds without a source have nothing to compare, so kind and slot alone decide.
			default: same = true; break;
			}
			if (same)
			{
				S_StopChannel(chan);
			}
		}
		chan = next;
	}
}

void S_StopSound(int channel)
{
	StopSourceSound(SRC_NONE, nullptr, channel);
}

void S_StopSound(AActor *ent, int channel)
{
	StopSourceSound(SRC_ACTOR, ent, channel);
}

void S_StopSound(const sector_t *sec, int channel)
{
	StopSourceSound(SRC_SECTOR, sec, channel);
}

void S_StopSound(const FPolyObj *poly, int channel)
{
	StopSourceSound(SRC_POLYOBJ, poly, channel);
}

// ---------------------------------------------------------------------------------------------
// Queries and changes

static bool SourcePlaying(int kind, const void *source, int sound_id)
{
	// Compares the requested id, so a sound started through an alias or random list is found under
	// the name it was asked for. Evicted loops count as playing.
	if (sound_id <= 0)
	{
		return false;
	}
	for (FSoundChan *chan = Channels; chan != nullptr; chan = chan->Next)
	{
		if (chan->SourceKind == kind && chan->RequestedSound == sound_id)
		{
			const void *chansource = kind == SRC_ACTOR ? (const void *)chan->SourceActor :
				kind == SRC_SECTOR ? (const void *)chan->SourceSector : (const void *)chan->SourcePolyobj;
			if (chansource == source)
			{
				return true;
			}
		}
	}
	return false;
}

bool S_GetSoundPlayingInfo(const AActor *actor, int sound_id)
{
	return SourcePlaying(SRC_ACTOR, actor, sound_id);
}

bool S_GetSoundPlayingInfo(const sector_t *sec, int sound_id)
{
	return SourcePlaying(SRC_SECTOR, sec, sound_id);
}

bool S_GetSoundPlayingInfo(const FPolyObj *poly, int sound_id)
{
	return SourcePlaying(SRC_POLYOBJ, poly, sound_id);
}

// A channel of 0 stands for any slot and a sound_id of 0 or less for any sound. The slot
// compatibility setting forces the former.
bool S_IsActorPlayingSomething(AActor *actor, int channel, int sound_id)
{
	if (CompatSoundSlots())
	{
		channel = 0;
	}
	for (FSoundChan *chan = Channels; chan != nullptr; chan = chan->Next)
	{
		if (chan->SourceKind == SRC_ACTOR && chan->SourceActor == actor &&
			(channel == 0 || chan->SourceChannel == channel))
		{
			return sound_id <= 0 || chan->RequestedSound == sound_id;
		}
	}
	return false;
}

bool S_ChangeSoundVolume(AActor *actor, int channel, float volume)
{
	bool anyslot = CompatSoundSlots();
	for (FSoundChan *chan = Channels; chan != nullptr; chan = chan->Next)
	{
		if (chan->SourceKind == SRC_ACTOR && chan->SourceActor == actor &&
			(anyslot || chan->SourceChannel == channel))
		{
			GSnd->ChannelVolume(chan, volume);
			// Stored as well as sent to the output, because S_RestartSound and savegames take the
			// volume from the record.
			chan->Volume = volume;
			return true;
		}
	}
	return false;
}

// Hands the sounds of one actor to another, or, with a null target, cuts them loose. The old actor
// must still be readable, because its position is taken below.
void S_RelinkSound(AActor *from, AActor *to)
{
	// S_StopChannel leaves actor channels with a null source until their end is reported; a null
	// from would match those.
	if (from == nullptr)
	{
		return;
	}
	FSoundChan *chan = Channels;
	while (chan != nullptr)
	{
		FSoundChan *next = chan->Next;
		if (chan->SourceKind == SRC_ACTOR && chan->SourceActor == from)
		{
			if (to != nullptr)
			{
				chan->SourceActor = to;
			}
			else if ((chan->ChanFlags & CHAN_LOOPING) || CompatSoundCutoff())
			{
				// Without its actor a loop would have nothing left to end it, so it stops here.
				S_StopChannel(chan);
			}
			else
			{
				// A one-shot sound plays to its end as a point sound where the actor last was,
				// with height as the second coordinate.
				chan->SourceKind = SRC_POINT;
				chan->SourcePoint[0] = from->SoundX() / 65536.f;
				chan->SourcePoint[1] = from->SoundZ() / 65536.f;
				chan->SourcePoint[2] = from->SoundY() / 65536.f;
			}
		}
		chan = next;
	}
}

// ---------------------------------------------------------------------------------------------
// The listener and the per-frame update

void S_SetListener(SoundListener &listener, AActor *listenactor)
{
	if (listenactor != nullptr)
	{
		// Turns a 32-bit binary angle into radians: a full turn of 2^32 becomes two pi, and
		// 0x40000000 about 1.571.
		listener.FacingAngle = float(listenactor->angle) * 1.46291812e-9f;
		listener.Velocity.Zero();
		listener.Position = TVector3<float>(listenactor->SoundX() / 65536.f, listenactor->SoundZ() / 65536.f,
			listenactor->SoundY() / 65536.f);
		listener.IsUnderwater = listenactor->waterlevel == 3;
		listener.ReverbZone = nullptr;
		// The zone number is checked against numzones before it indexes the array; otherwise the
		// listener has no reverb zone.
		if (zones != nullptr && listenactor->Sector != nullptr && listenactor->Sector->ZoneNumber < numzones)
		{
			listener.ReverbZone = zones[listenactor->Sector->ZoneNumber];
		}
		listener.HasActor = true;
	}
	else
	{
		listener.FacingAngle = 0;
		listener.Position.Zero();
		listener.Velocity.Zero();
		listener.IsUnderwater = false;
		listener.ReverbZone = nullptr;
		listener.HasActor = false;
	}
}

// Per-frame step: music first, then channel positions, then the sequences, whose new sounds the
// output update after them can pick up. Evicted channels are retried last.
void S_UpdateSounds(AActor *listenactor)
{
	I_UpdateMusic();
	// A song that has ended moves a running playlist on to its next entry.
	if (currSong != nullptr && !currSong->IsPlaying() && PlayList != nullptr)
	{
		PlayList->Advance();
		S_ActivatePlayList(false);
	}
	SoundListener listener;
	S_SetListener(listener, listenactor);

	for (FSoundChan *chan = Channels; chan != nullptr; chan = chan->Next)
	{
		if ((chan->ChanFlags & (CHAN_EVICTED | CHAN_POSITIONAL)) == CHAN_POSITIONAL && GSnd != nullptr)
		{
			TVector3<float> pos, vel;
			CalcPosVel(chan, &pos, &vel);
			GSnd->UpdateSoundParams3D(&listener, chan, !!(chan->ChanFlags & CHAN_AREA_SOUND), pos, vel);
		}
		// CHAN_STARTED_NOW lasts from the start to the first update. S_ChannelEnded uses it to
		// tell a sound that had no chance to play from one that has finished.
		chan->ChanFlags &= ~CHAN_STARTED_NOW;
	}

	// Sequences run on without an output: they only decide what would be heard.
	SN_UpdateActiveSequences();

	if (GSnd == nullptr)
	{
		return;
	}
	GSnd->UpdateListener(&listener);
	GSnd->UpdateSounds();

	// Once the time is reached it is set to 0, which keeps this true on later updates too.
	if (level.time >= RestartEvictionsAt)
	{
		RestartEvictionsAt = 0;
		S_RestoreEvictedChannels();
	}
}

// Called when a channel has ended in the output. It decides whether the record is freed or stays
// in the list as evicted, to be started again later.
void S_ChannelEnded(FISoundChannel *ichan)
{
	FSoundChan *schan = static_cast<FSoundChan *>(ichan);
	if (schan == nullptr)
	{
		return;
	}
	bool evicted;
	if (schan->ChanFlags & CHAN_DISCARDABLE)
	{
		evicted = false;
	}
	else if (schan->ChanFlags & (CHAN_LOOPING | CHAN_EVICTED))
	{
		evicted = true;
	}
	else
	{
		// For a one-shot sound the position tells a finished one from one cut short: 3000 of 10000
		// samples is kept for a retry, 10000 of 10000 is done. A position of 0 is kept just while
		// CHAN_STARTED_NOW is set.
		unsigned int pos = GSnd->GetPosition(schan);
		unsigned int len = 0;
		if (unsigned(int(schan->PlayedSound)) < S_sfx.Size())
		{
			len = GSnd->GetSampleLength(S_sfx[schan->PlayedSound].Handle);
		}
		evicted = pos == 0 ? (schan->ChanFlags & CHAN_STARTED_NOW) != 0 : pos < len;
	}
	if (evicted)
	{
		schan->ChanFlags |= CHAN_EVICTED;
		// The output's channel is gone, and a null here is how the other functions recognise a
		// record that has none.
		schan->OutputChannel = nullptr;
	}
	else
	{
		S_ReturnChannel(schan);
	}
}

void S_ChannelVirtualChanged(FISoundChannel *ichan, bool is_virtual)
{
	FSoundChan *schan = static_cast<FSoundChan *>(ichan);
	if (is_virtual)
	{
		schan->ChanFlags |= CHAN_VIRTUALISED;
	}
	else
	{
		schan->ChanFlags &= ~CHAN_VIRTUALISED;
	}
}

// Takes the sounds off the output but keeps their records and positions, so that
// S_RestoreEvictedChannels can bring them back.
void S_EvictAllChannels()
{
	FSoundChan *chan = Channels;
	while (chan != nullptr)
	{
		FSoundChan *next = chan->Next;
		if (!(chan->ChanFlags & CHAN_EVICTED))
		{
			// Must be set before S_StopChannel, which would otherwise mark the channel discardable
			// and lose it.
			chan->ChanFlags |= CHAN_EVICTED;
			if (chan->OutputChannel != nullptr)
			{
				if (!(chan->ChanFlags & CHAN_RESUME_POSITION))
				{
					// The place to resume from. It is left alone when CHAN_RESUME_POSITION says
					// that StartClock already holds one.
					chan->StartClock = GSnd != nullptr ? GSnd->GetPosition(chan) : 0;
					chan->ChanFlags |= CHAN_RESUME_POSITION;
				}
				S_StopChannel(chan);
			}
		}
		chan = next;
	}
}

// Tries to play an evicted channel again in its own record. When that fails the record stays
// evicted, and the caller decides what becomes of it.
void S_RestartSound(FSoundChan *chan)
{
	if (GSnd == nullptr || unsigned(int(chan->PlayedSound)) >= S_sfx.Size())
	{
		return;
	}
	sfxinfo_t *sfx = &S_sfx[chan->PlayedSound];
	// The channel is its own sound's request: counted, a singular sound that was evicted (by a
	// savegame or an output restart) could never come back.
	if (sfx->IsSingular && S_CheckSingular(chan->PlayedSound, chan))
	{
		return;
	}
	sfx = S_LoadSound(sfx);
	if (sfx->LumpNum == sfx_empty)
	{
		return;
	}

	// Saved so that a refused start gets back CHAN_EVICTED and CHAN_RESUME_POSITION, which are
	// cleared before the output is called.
	int oldflags = chan->ChanFlags;
	int startflags = 0;
	if (chan->ChanFlags & CHAN_LOOPING) startflags |= SSTART_LOOP;
	if (chan->ChanFlags & CHAN_AREA_SOUND) startflags |= SSTART_AREA;
	if (chan->ChanFlags & (CHAN_INTERFACE | CHAN_IGNORE_PAUSE)) startflags |= SSTART_NOPAUSE;
	if (chan->ChanFlags & CHAN_RESUME_POSITION) startflags |= SSTART_ABSTIME;

	FISoundChannel *ochan;
	if (chan->ChanFlags & CHAN_POSITIONAL)
	{
		TVector3<float> pos, vel;
		CalcPosVel(chan, &pos, &vel);
		// The channel still carries CHAN_EVICTED here, so S_CheckSoundLimit does not count it
		// against itself. Clearing the flag earlier would break that.
		if (chan->NearLimit > 0 && S_CheckSoundLimit(&S_sfx[chan->PlayedSound], pos, chan->NearLimit,
			chan->LimitRange, nullptr, 0))
		{
			return;
		}
		SoundListener listener;
		S_SetListener(listener, ListenerCamera());
		chan->ChanFlags &= ~(CHAN_EVICTED | CHAN_RESUME_POSITION);
		// Passing chan as the last argument has the output use this record, where S_StartSound
		// passes null.
		ochan = GSnd->StartSound3D(sfx->Handle, &listener, chan->Volume, &chan->ChannelRolloff,
			chan->DistanceFactor, chan->Pitch, chan->Priority, pos, vel, chan->SourceChannel, startflags, chan);
	}
	else
	{
		chan->ChanFlags &= ~(CHAN_EVICTED | CHAN_RESUME_POSITION);
		ochan = GSnd->StartSound(sfx->Handle, chan->Volume, chan->Pitch, startflags, chan);
	}
	if (ochan == nullptr)
	{
		chan->ChanFlags = oldflags;
	}
}

void S_RestoreEvictedChannels()
{
	// Oldest first: the restarts find the list in the order the sounds first started.
	TArray<FSoundChan *> order;
	// Copied first because the loop below returns records, which changes the list. The copy is
	// newest first, hence the walk from its end.
	for (FSoundChan *chan = Channels; chan != nullptr; chan = chan->Next)
	{
		order.Push(chan);
	}
	for (unsigned i = order.Size(); i-- > 0; )
	{
		FSoundChan *chan = order[i];
		if (chan->ChanFlags & CHAN_EVICTED)
		{
			S_RestartSound(chan);
			if (!(chan->ChanFlags & CHAN_LOOPING))
			{
				if (chan->ChanFlags & CHAN_EVICTED)
				{
					// A one-shot sound gets one retry.
					S_ReturnChannel(chan);
				}
				else if (!(chan->ChanFlags & CHAN_STARTED_NOW))
				{
					// A one-shot sound that was restarted has had its second chance: when it ends,
					// S_ChannelEnded frees it even if it was cut short.
					chan->ChanFlags |= CHAN_DISCARDABLE;
				}
			}
		}
		else if (chan->OutputChannel == nullptr && (chan->ChanFlags & (CHAN_DISCARDABLE | CHAN_LOOPING)) == CHAN_DISCARDABLE)
		{
			// A one-shot sound marked for discarding that has no output left would get no further
			// report, so its record is returned here.
			S_ReturnChannel(chan);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Pausing

void S_PauseSound(bool notmusic, bool notsfx)
{
	// MusicPaused keeps the song from being paused twice, and tells S_ResumeSound that there is
	// something to resume.
	if (!notmusic && currSong != nullptr && !MusicPaused)
	{
		currSong->Pause();
		MusicPaused = true;
	}
	if (!notsfx)
	{
		SoundPaused = true;
		if (GSnd != nullptr)
		{
			GSnd->SetSfxPaused(true, 0);
		}
	}
}

void S_ResumeSound(bool notsfx)
{
	if (currSong != nullptr && MusicPaused)
	{
		currSong->Resume();
		MusicPaused = false;
	}
	if (!notsfx)
	{
		SoundPaused = false;
		if (GSnd != nullptr)
		{
			GSnd->SetSfxPaused(false, 0);
		}
	}
}

// Reacts to the program gaining (nonzero) or losing focus. While the game itself is paused, music
// and output are left as they are.
void S_SetSoundPaused(int state)
{
	if (state)
	{
		if (paused == 0)
		{
			// Just the music is resumed here; the effects follow from the output's active state
			// set below.
			S_ResumeSound(true);
			if (GSnd != nullptr)
			{
				GSnd->SetInactive(SoundRenderer::IS_ACTIVE);
			}
		}
	}
	else if (paused == 0)
	{
		S_PauseSound(false, true);
		if (GSnd != nullptr)
		{
			// During a level the output is halted; elsewhere it is silenced.
			GSnd->SetInactive(gamestate == GS_LEVEL || gamestate == GS_TITLELEVEL ?
				SoundRenderer::IS_HALTED : SoundRenderer::IS_SILENT);
		}
	}
	// A game that cannot stop for one player (network play) or must run as recorded (a demo)
	// keeps going without focus.
	if (!netgame && !demoplayback)
	{
		pauseext = !state;
	}
}

void S_SetSfxPaused(bool paused, int slot)
{
	if (GSnd != nullptr)
	{
		GSnd->SetSfxPaused(paused, slot);
	}
}

// ---------------------------------------------------------------------------------------------
// Start-up and level start

void S_Init()
{
	// S_Init may run again, but the shutdown function must be registered once.
	static bool registered;
	if (!registered)
	{
		registered = true;
		addterm(S_Shutdown, "S_Shutdown");
	}

	// A repeated call drops the earlier curve. Pointer and size are reset together, so a missing
	// or empty lump leaves no stale size behind.
	delete[] S_SoundCurve;
	S_SoundCurve = nullptr;
	S_SoundCurveSize = 0;
	int curvelump = Wads.CheckNumForName("SNDCURVE");
	if (curvelump >= 0)
	{
		int len = Wads.LumpLength(curvelump);
		if (len > 0)
		{
			S_SoundCurve = new BYTE[len];
			Wads.ReadLump(curvelump, S_SoundCurve);
			S_SoundCurveSize = len;
		}
	}

	// Returning the head makes the next record the head, so this empties the list.
	while (Channels != nullptr)
	{
		S_ReturnChannel(Channels);
	}
	MusicPaused = false;
}

void S_InitData()
{
	// Empty names stand for no map lumps, so a first map without its own finds them equal in
	// S_Start and skips a second parse.
	LastLocalSndInfo = LastLocalSndSeq = "";
	S_ParseSndInfo(false);
	S_ParseSndSeq(-1);
}

// The order matters: channels are stopped, the output gets an update in which to report their
// ends, leftovers are returned, and the records are deleted last, when the output is done with
// them.
void S_Shutdown()
{
	FSoundChan *chan = Channels;
	while (chan != nullptr)
	{
		FSoundChan *next = chan->Next;
		S_StopChannel(chan);
		chan = next;
	}
	if (GSnd != nullptr)
	{
		GSnd->UpdateSounds();
	}
	// Whatever the output did not report ends here too.
	while (Channels != nullptr)
	{
		S_ReturnChannel(Channels);
	}
	while (FreeChannels != nullptr)
	{
		FSoundChan *next = FreeChannels->Next;
		delete FreeChannels;
		FreeChannels = next;
	}
	delete[] S_SoundCurve;
	S_SoundCurve = nullptr;
	S_SoundCurveSize = 0;
	delete PlayList;
	PlayList = nullptr;
	S_StopMusic(true);
	mus_playing.Name = "";
	LastSong = "";
}

// -1 for an empty name as well as for a lump that is not found; S_ParseSndSeq takes that as no map
// lump.
static int LocalLump(const FString &name)
{
	return name.IsEmpty() ? -1 : Wads.CheckNumForFullName(name.GetChars(), true);
}

void S_Start()
{
	if (GSnd != nullptr)
	{
		S_StopAllChannels();

		FString LocalSndInfo, LocalSndSeq;
		if (level.info != nullptr)
		{
			LocalSndInfo = level.info->SoundInfo;
			LocalSndSeq = level.info->SndSeq;
		}

		// Must be compared before the remembered names are overwritten below.
		bool parseSndSeq = LastLocalSndSeq.CompareNoCase(LocalSndSeq) != 0;
		if (level.info == nullptr || LastLocalSndInfo.CompareNoCase(LocalSndInfo) != 0)
		{
			for (unsigned i = 1; i < S_sfx.Size(); ++i)
			{
				// Samples are unloaded while the entries still hold their handles, before the
				// table is parsed again.
				S_UnloadSound(&S_sfx[i]);
			}
			S_ParseSndInfo(true);
			int lump = LocalLump(LocalSndInfo);
			if (lump >= 0)
			{
				S_AddLocalSndInfo(lump);
			}
			// Sequences refer to sounds by id, so a newly parsed sound table means parsing them
			// again too.
			parseSndSeq = true;
		}
		if (parseSndSeq)
		{
			S_ParseSndSeq(LocalLump(LocalSndSeq));
		}
		LastLocalSndInfo = LocalSndInfo;
		LastLocalSndSeq = LocalSndSeq;
	}

	if (MusicPaused)
	{
		S_StopMusic(true);
	}
	MusicPaused = false;

	// A level coming back from a savegame or snapshot does not start its music here.
	if (!savegamerestore && !(level.info != nullptr && level.info->snapshot != nullptr && level.info->isValid()))
	{
		// The song is the fallback when there is no CD track or it cannot be played.
		if (level.cdtrack == 0 || !S_ChangeCDMusic(level.cdtrack, level.cdid))
		{
			S_ChangeMusic(level.Music.GetChars(), level.musicorder);
		}
	}
}

// Marks the sounds the level may need, loads those, then unloads the rest. Marks come from the
// actors, the map's own list and the channels in use.
void S_PrecacheLevel()
{
	if (GSnd == nullptr)
	{
		return;
	}
	for (unsigned i = 0; i < S_sfx.Size(); ++i)
	{
		S_sfx[i].IsUsed = false;
	}
	AActor *actor;
	TThinkerIterator<AActor> iterator;
	while ((actor = iterator.Next()) != nullptr)
	{
		actor->MarkPrecacheSounds();
	}
	if (level.info != nullptr)
	{
		for (unsigned i = 0; i < level.info->PrecacheSounds.Size(); ++i)
		{
			S_MarkSoundUsed(level.info->PrecacheSounds[i]);
		}
	}
	// Sounds in the live list are marked too, or the last loop would unload samples that are
	// playing.
	for (FSoundChan *chan = Channels; chan != nullptr; chan = chan->Next)
	{
		S_MarkSoundUsed(chan->PlayedSound);
	}
	// Loading must finish before the unloading loop starts: S_CacheSound marks the entries that
	// aliases lead to, and those would otherwise look unused.
	for (unsigned i = 1; i < S_sfx.Size(); ++i)
	{
		if (S_sfx[i].IsUsed)
		{
			S_CacheSound(&S_sfx[i]);
		}
	}
	for (unsigned i = 1; i < S_sfx.Size(); ++i)
	{
		if (!S_sfx[i].IsUsed && !S_sfx[i].HasLink())
		{
			S_UnloadSound(&S_sfx[i]);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Loading samples

void S_CacheSound(sfxinfo_t *sfx)
{
	if (GSnd == nullptr || sfx->IsPlayerReserved)
	{
		return;
	}
	if (sfx->IsRandom)
	{
		S_CacheRandomSound(sfx);
		return;
	}
	// Follows the links to the entry that holds the sample. The table size bounds the steps, so a
	// cycle of links cannot hang the loop.
	for (unsigned steps = 0; sfx->HasLink() && sfx->Link < S_sfx.Size() && steps < S_sfx.Size(); ++steps)
	{
		sfx = &S_sfx[sfx->Link];
	}
	sfx->IsUsed = true;
	S_LoadSound(sfx);
}

// Hands one lump's data to the output in the format it is in.
static void LoadSampleData(sfxinfo_t *sfx, BYTE *data, int size)
{
	if (size >= 19 && memcmp(data, "Creative Voice File", 19) == 0)
	{
		sfx->Handle = GSnd->LoadSoundVoc(data, size);
	}
	else if (sfx->IsRaw)
	{
		sfx->Handle = GSnd->LoadSoundRaw(data, size, sfx->RawSampleRate, 1, 8, sfx->RawLoopStart);
	}
	else if (size >= 8 && data[0] == 3 && data[1] == 0 &&
		int32_t(DWORD(data[4]) | (DWORD(data[5]) << 8) | (DWORD(data[6]) << 16) | (DWORD(data[7]) << 24)) >= 0 &&
		int32_t(DWORD(data[4]) | (DWORD(data[5]) << 8) | (DWORD(data[6]) << 16) | (DWORD(data[7]) << 24)) <= size - 8)
	{
		// This header is the bytes 3 and 0, a 16-bit sample rate, a 32-bit count and then the
		// samples from byte 8, low bytes first. 0x11 0x2B reads as 0x2B11 = 11025, which also
		// replaces a rate of 0. A count larger than the data sends the lump to the general loader
		// instead.
		int frequency = data[2] | (data[3] << 8);
		int count = int(DWORD(data[4]) | (DWORD(data[5]) << 8) | (DWORD(data[6]) << 16) | (DWORD(data[7]) << 24));
		sfx->Handle = GSnd->LoadSoundRaw(data + 8, count, frequency != 0 ? frequency : 11025, 1, 8, sfx->RawLoopStart);
	}
	else
	{
		sfx->Handle = GSnd->LoadSound(data, size);
	}
}

// Makes sure the sound has a handle and returns the entry that holds it, which may differ from the
// argument. When nothing can be loaded, LumpNum ends as sfx_empty, which callers must test for.
sfxinfo_t *S_LoadSound(sfxinfo_t *sfx)
{
	if (GSnd == nullptr || GSnd->IsNull())
	{
		return sfx;
	}
	// At most two rounds: one with the sound's own lump and, if that fails, one with sfx_empty.
	while (!sfx->Handle.isValid())
	{
		if (sfx->LumpNum == -1)
		{
			sfx->LumpNum = sfx_empty;
		}
		// An entry with the same lump already loaded is shared through a link instead of loading
		// the data twice.
		for (unsigned i = 0; i < S_sfx.Size(); ++i)
		{
			if (S_sfx[i].Handle.isValid() && !S_sfx[i].HasLink() && S_sfx[i].LumpNum == sfx->LumpNum &&
				&S_sfx[i] != sfx)
			{
				DPrintf("Linked %s to %s (%d)\n", sfx->Name.GetChars(), S_sfx[i].Name.GetChars(), int(i));
				sfx->Link = i;
				// Once linked, a MinDist of 0 would make S_StartSound take the other entry's
				// rolloff; filling in the default keeps this sound's falloff as it was.
				if (sfx->Rolloff.MinDist == 0)
				{
					sfx->Rolloff = S_Rolloff;
				}
				return &S_sfx[i];
			}
		}
		DPrintf("Loading sound \"%s\" (%td)\n", sfx->Name.GetChars(), sfx - &S_sfx[0]);
		int size = sfx->LumpNum >= 0 ? Wads.LumpLength(sfx->LumpNum) : 0;
		if (size > 0)
		{
			BYTE *data = new BYTE[size];
			Wads.ReadLump(sfx->LumpNum, data);
			LoadSampleData(sfx, data, size);
			delete[] data;
		}
		if (!sfx->Handle.isValid())
		{
			if (sfx->LumpNum != sfx_empty)
			{
				sfx->LumpNum = sfx_empty;
				continue;
			}
			// Not even the empty sound could be loaded; the entry is returned without a valid
			// handle.
			break;
		}
	}
	return sfx;
}

void S_UnloadSound(sfxinfo_t *sfx)
{
	if (sfx->Handle.isValid())
	{
		if (GSnd != nullptr)
		{
			GSnd->UnloadSound(sfx->Handle);
		}
		sfx->Handle.Clear();
		DPrintf("Unloaded sound \"%s\" (%td)\n", sfx->Name.GetChars(), sfx - &S_sfx[0]);
	}
}

// The length query of the sound table, answered by the output.
static unsigned int OutputSampleLength(sfxinfo_t *sfx)
{
	if (GSnd == nullptr)
	{
		return 0;
	}
	sfx = S_LoadSound(sfx);
	return GSnd->GetMSLength(sfx->Handle);
}

// Its constructor runs during static initialisation and installs the function above as the sound
// table's length query.
static struct SampleLengthHook
{
	SampleLengthHook() { S_SampleLength = OutputSampleLength; }
} SampleLengthHookInstance;

// ---------------------------------------------------------------------------------------------
// Savegames

// A polyobject as its index in the level's polyobject array (checked when loading).
static void SerializePolyobj(FArchive &arc, const FPolyObj *&poly)
{
	arc << poly;
}

// Reads and writes with the same statements, so their order is the savegame format. SourceKind
// goes first because it decides which source fields follow.
FArchive &operator<<(FArchive &arc, FSoundChan &chan)
{
	arc << chan.SourceKind;
	switch (chan.SourceKind)
	{
	case SRC_NONE:
		break;
	case SRC_ACTOR:
		arc << chan.SourceActor;
		break;
	case SRC_SECTOR:
		arc << chan.SourceSector;
		break;
	case SRC_POLYOBJ:
		SerializePolyobj(arc, chan.SourcePolyobj);
		break;
	case SRC_POINT:
		arc << chan.SourcePoint[0] << chan.SourcePoint[1] << chan.SourcePoint[2];
		break;
	default:
		I_Error("Unknown sound source type %d\n", chan.SourceKind);
		break;
	}
	arc << chan.PlayedSound << chan.RequestedSound << chan.Volume << chan.DistanceFactor << chan.Pitch
		<< chan.ChanFlags << chan.SourceChannel << chan.Priority << chan.NearLimit;
	// A playing channel stores its current position and one without an output stores 0. Working on
	// a copy leaves the live StartClock untouched while saving.
	QWORD clock = chan.StartClock;
	if (arc.IsStoring() && GSnd != nullptr && chan.OutputChannel != nullptr)
	{
		clock = GSnd->GetPosition(&chan);
	}
	else if (arc.IsStoring())
	{
		clock = 0;
	}
	arc << clock;
	if (arc.IsLoading())
	{
		chan.StartClock = clock;
	}
	arc << chan.ChannelRolloff.Kind << chan.ChannelRolloff.MinDist << chan.ChannelRolloff.MaxDist << chan.LimitRange;
	return arc;
}

// Whether a loaded record's volume, pitch, distances and point are ones a start could have
// given: a volume from 0 to 1, a pitch from 1 to 255 (128 less or more two masked draws of at
// most 127), and finite, non-negative distances.
static bool SavedNumbersPlayable(const FSoundChan &chan)
{
	// The range tests are written so that a volume that is not a number fails them.
	const FRolloffInfo &r = chan.ChannelRolloff;
	bool pointok = chan.SourceKind != SRC_POINT || (std::isfinite(chan.SourcePoint[0]) &&
		std::isfinite(chan.SourcePoint[1]) && std::isfinite(chan.SourcePoint[2]));
	return chan.Volume >= 0 && chan.Volume <= 1 && chan.Pitch >= 1 && chan.Pitch <= 255 &&
		std::isfinite(chan.DistanceFactor) && chan.DistanceFactor >= 0 && std::isfinite(r.MinDist) &&
		std::isfinite(r.MaxDist) && std::isfinite(chan.LimitRange) && pointok;
}

void S_SerializeSounds(FArchive &arc)
{
	if (GSnd != nullptr)
	{
		GSnd->Sync(true);
	}
	if (arc.IsStoring())
	{
		TArray<FSoundChan *> chans;
		for (FSoundChan *chan = Channels; chan != nullptr; chan = chan->Next)
		{
			// Interface sounds and those already on their way out are not saved.
			if (!(chan->ChanFlags & (CHAN_INTERFACE | CHAN_DISCARDABLE)))
			{
				chans.Push(chan);
			}
		}
		arc.WriteCount(chans.Size());
		// Written oldest first: loading puts each record at the front of the list, which brings
		// back the original order.
		for (unsigned i = chans.Size(); i-- > 0; )
		{
			arc << *chans[i];
		}
	}
	else
	{
		// Clears the old channels and sequences before loaded ones are added.
		S_StopAllChannels();
		unsigned count = arc.ReadCount();
		for (unsigned i = 0; i < count; ++i)
		{
			FSoundChan *chan = S_GetChannel(nullptr);
			try
			{
				arc << *chan;
			}
			catch (...)
			{
				// A record that ends the load leaves nothing half read in the list.
				S_ReturnChannel(chan);
				throw;
			}
			// A record that names no source it can be heard from, a slot outside the eight, or
			// numbers no start could have given (the output mixes with them) drops that sound,
			// not the whole load.
			if (chan->SourceChannel > 7 || (chan->SourceKind == SRC_ACTOR && chan->SourceActor == nullptr) ||
				(chan->SourceKind == SRC_SECTOR && chan->SourceSector == nullptr) ||
				(chan->SourceKind == SRC_POLYOBJ && chan->SourcePolyobj == nullptr) ||
				unsigned(int(chan->PlayedSound)) >= S_sfx.Size() || !SavedNumbersPlayable(*chan))
			{
				S_ReturnChannel(chan);
				continue;
			}
			// Only the bits the channel system knows travel on.
			chan->ChanFlags = (chan->ChanFlags & 0xfff) | CHAN_EVICTED | CHAN_RESUME_POSITION;
			// Loaded channels have no output yet; they wait as evicted until
			// S_RestoreEvictedChannels starts them at their saved position.
			chan->OutputChannel = nullptr;
		}
		RestartEvictionsAt = level.time + 2;
	}
	// Sequences follow the channels in the savegame, so loading has to read them in that order as
	// well.
	DSeqNode::SerializeSequences(arc);
	if (GSnd != nullptr)
	{
		GSnd->Sync(false);
		GSnd->UpdateSounds();
	}
}
