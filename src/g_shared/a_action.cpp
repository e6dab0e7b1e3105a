// The shared dying, freezing and flag actions, the switchable decorations and the corpse queue.

#include "a_action.h"

#include "c_cvars.h"
#include "d_player.h"
#include "gamedef.h"
#include "farchive.h"
#include "info.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "p_conversation.h"
#include "p_enemy.h"
#include "p_lnspec.h"
#include "p_terrain.h"
#include "p_water.h"
#include "r_translate.h"
#include "renderstyle.h"
#include "s_sound.h"
#include "thingdef.h"
#include "dobjtype.h"
#include "tarray.h"
#include "tflags.h"

// Carries out what states ask of actors as they die, freeze, change flags or leave bodies behind.
// Freezing runs in two stages: A_FreezeDeath makes the actor a solid statue with a random wait,
// and A_FreezeDeathChunks later breaks it into pieces, then goes through A_Unblock for its drops
// like other deaths. Bodies queued by A_QueueCorpse become thinkers in one list, whose head holds
// the shared count that the constructor, Destroy and the size variable all keep in step.
static FRandom pr_freezedeath("FreezeDeath");
static FRandom pr_icesettics("IceSetTics");
static FRandom pr_freeze("FreezeDeathChunks");

IMPLEMENT_CLASS(ASwitchableDecoration)
IMPLEMENT_CLASS(ASwitchingDecoration)

IMPLEMENT_POINTY_CLASS(DCorpsePointer)
	DECLARE_POINTER(Corpse)
END_POINTERS

//==========================================================================
//
// Dying
//
//==========================================================================

void A_Unblock(AActor *self, bool drop)
{
	// A stealth monster that dies stays visible.
	if (self->flags & MF_STEALTH)
	{
		self->alpha = FRACUNIT;
		self->fadedir = 0;
	}
	self->flags &= ~MF_SOLID;

	// A speaker whose page names an item drops that item instead of its drop list; the page's
	// item is the speaker's own, so it falls even from a death that drops nothing else.
	FKestelDialogueNode *page = self->Conversation;
	// Cut before anything drops, so a second call cannot drop the page's item again.
	self->Conversation = nullptr;
	if (page != nullptr && page->DropClass != nullptr)
	{
		P_DropItem(self, page->DropClass, -1, 256);
		return;
	}

	// The test is on the class, not the player pointer: a shattered player's body may already have
	// handed its player to the flying head, and it still drops nothing here.
	if (!drop || self->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		return;
	}
	for (FDropItem *di = self->GetDropItems(); di != nullptr; di = di->Next)
	{
		if (di->Name == NAME_None)
		{
			continue;
		}
		const PClass *type = PClass::FindClass(di->Name);
		if (type != nullptr)
		{
			P_DropItem(self, type, di->amount, di->probability);
		}
	}
}

void FaceMovementDirection(AActor *actor)
{
	if (actor->movedir < 8)
	{
		// Each direction is an eighth of the 32-bit circle: 2 << 29 is 0x40000000, a quarter turn,
		// which is north.
		actor->angle = angle_t(actor->movedir) << 29;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_NoBlocking)
{
	A_Unblock(self, true);
}

DEFINE_ACTION_FUNCTION(AActor, A_Fall)
{
	A_Unblock(self, true);
}

//==========================================================================
//
// Flags
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_SetFloorClip)
{
	self->flags2 |= MF2_FLOORCLIP;
	self->AdjustFloorClip();
}

DEFINE_ACTION_FUNCTION(AActor, A_UnSetFloorClip)
{
	self->flags2 &= ~MF2_FLOORCLIP;
	// Clearing the flag leaves the stored depth alone, so it is zeroed too; otherwise the actor
	// would stay sunk.
	self->floorclip = 0;
}

DEFINE_ACTION_FUNCTION(AActor, A_HideThing)
{
	self->renderflags |= RF_INVISIBLE;
}

DEFINE_ACTION_FUNCTION(AActor, A_UnHideThing)
{
	self->renderflags &= ~RF_INVISIBLE;
}

DEFINE_ACTION_FUNCTION(AActor, A_SetInvulnerable)
{
	self->flags2 |= MF2_INVULNERABLE;
}

DEFINE_ACTION_FUNCTION(AActor, A_UnSetInvulnerable)
{
	self->flags2 &= ~MF2_INVULNERABLE;
}

DEFINE_ACTION_FUNCTION(AActor, A_SetReflective)
{
	self->flags2 |= MF2_REFLECTIVE;
}

DEFINE_ACTION_FUNCTION(AActor, A_UnSetReflective)
{
	self->flags2 &= ~MF2_REFLECTIVE;
}

DEFINE_ACTION_FUNCTION(AActor, A_SetReflectiveInvulnerable)
{
	self->flags2 |= MF2_REFLECTIVE | MF2_INVULNERABLE;
}

DEFINE_ACTION_FUNCTION(AActor, A_UnSetReflectiveInvulnerable)
{
	self->flags2 &= ~(MF2_REFLECTIVE | MF2_INVULNERABLE);
}

DEFINE_ACTION_FUNCTION(AActor, A_SetShootable)
{
	// Two flags in separate words govern this, and A_UnSetShootable sets them the opposite way;
	// change them together.
	self->flags2 &= ~MF2_NONSHOOTABLE;
	self->flags |= MF_SHOOTABLE;
}

DEFINE_ACTION_FUNCTION(AActor, A_UnSetShootable)
{
	self->flags2 |= MF2_NONSHOOTABLE;
	self->flags &= ~MF_SHOOTABLE;
}

DEFINE_ACTION_FUNCTION(AActor, A_NoGravity)
{
	self->flags |= MF_NOGRAVITY;
}

DEFINE_ACTION_FUNCTION(AActor, A_Gravity)
{
	self->flags &= ~MF_NOGRAVITY;
	// Restores full strength as well, which undoes an earlier A_LowGravity.
	self->gravity = FRACUNIT;
}

DEFINE_ACTION_FUNCTION(AActor, A_LowGravity)
{
	self->flags &= ~MF_NOGRAVITY;
	self->gravity = FRACUNIT / 8;
}

//==========================================================================
//
// Freezing and shattering
//
//==========================================================================

void A_FreezeDeath(AActor *self)
{
	// Two draws of 0 to 255 are added, so the statue stands for 75 to 585 tics, with middling
	// times likeliest.
	int t = pr_freezedeath();
	self->tics = 75 + t + pr_freezedeath();
	self->flags |= MF_SOLID | MF_SHOOTABLE | MF_NOBLOOD | MF_ICECORPSE;
	self->flags2 |= MF2_PUSHABLE | MF2_TELESTOMP | MF2_CANPASS | MF2_SLIDESONWALLS;
	self->flags3 |= MF3_CRASHED;
	// A death may have lowered the height; the statue needs its full one, which also sets the
	// number and speed of the chunks later.
	self->height = self->GetDefault()->height;
	// Fuzz cannot show the ice colours.
	if (self->RenderStyle.BlendOp >= STYLEOP_Fuzz && self->RenderStyle.BlendOp <= STYLEOP_FuzzOrRevSub)
	{
		self->RenderStyle = LegacyRenderStyles[STYLE_Normal];
	}
	S_Sound(self, CHAN_BODY, S_FindSound("misc/freeze"), 1, ATTN_NORM);

	// An ice statue does not go on fading like the stealth monster it was.
	if (self->flags & MF_STEALTH)
	{
		self->alpha = FRACUNIT;
		self->fadedir = 0;
	}
	if (self->player != nullptr)
	{
		self->player->damageCount = 0;
		self->player->poisonCount = 0;
		self->player->bonusCount = 0;
	}
	else if ((self->flags3 & MF3_ISMONSTER) && self->special != 0)
	{
		// A frozen monster counts as dead for its special.
		P_ExecuteSpecial(self->special, nullptr, self, false, self->args[0], self->args[1], self->args[2],
			self->args[3], self->args[4]);
		// Cleared once run, so that a later step of the death cannot run it a second time.
		self->special = 0;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FreezeDeath)
{
	A_FreezeDeath(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_GenericFreezeDeath)
{
	self->Translation = TRANSLATION(TRANSLATION_Standard, 7);
	A_FreezeDeath(self);
}

void A_IceSetTics(AActor *self)
{
	// Gives 70 to 133 tics. A floor with fire damage quarters that, so 100 becomes 25, and one
	// with ice damage doubles it to 200.
	self->tics = 70 + (pr_icesettics() & 63);
	int floor = P_GetThingFloorType(self);
	if (floor >= 0 && unsigned(floor) < Terrains.Size())
	{
		FName type = Terrains[floor].damageType;
		if (type == NAME_Fire)
		{
			self->tics >>= 2;
		}
		else if (type == NAME_Ice)
		{
			self->tics <<= 1;
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_IceSetTics)
{
	A_IceSetTics(self);
}

// The vertical speed of a piece thrown out of an ice statue: faster the higher up it starts.
static fixed_t ChunkRise(AActor *piece, AActor *statue)
{
	// Guards the division below; a statue without height throws its pieces with no vertical speed.
	if (statue->height <= 0)
	{
		return 0;
	}
	// The share of the statue's height, times four: a piece starting halfway up rises at 2 units a
	// tic, one at the top at 4. The 64-bit step is needed because shifting a fixed-point distance
	// by another 16 bits overflows 32.
	return fixed_t((int64_t(piece->z - statue->z) << FRACBITS) / statue->height) << 2;
}

void A_FreezeDeathChunks(AActor *self)
{
	// MF6_SHATTERING skips the wait, so such a statue breaks even while moving.
	if ((self->velx != 0 || self->vely != 0 || self->velz != 0) && !(self->flags6 & MF6_SHATTERING))
	{
		// A statue still sliding stays whole for three more seconds.
		self->tics = 3 * TICRATE;
		return;
	}
	self->velx = self->vely = self->velz = 0;
	S_Sound(self, CHAN_BODY, S_FindSound("misc/icebreak"), 1, ATTN_NORM);

	// Size sets the number of pieces. Radius 20 and height 56 give 1120 / 32 = 35; the remainder
	// by 8 then shifts that by up to 7 either way, for a count of 28 to 42.
	int n = (self->radius >> FRACBITS) * (self->height >> FRACBITS) / 32;
	if (n < 4)
	{
		// Keeps n / 4 at one or more, so the remainder below never divides by zero.
		n = 4;
	}
	int spread = pr_freeze.Random2();
	int r = spread % (n / 4);
	int count = n + r < 24 ? 24 : n + r;
	const PClass *chunktype = PClass::FindClass("IceChunk");
	// Counts down to zero inclusive, so one piece more than count is tried: at least 25.
	for (int i = count; i >= 0; i--)
	{
		// Sideways offsets run from minus the radius to just under plus the radius; the vertical
		// one covers the whole height.
		fixed_t xo = fixed_t((int64_t(pr_freeze() - 128) * self->radius) >> 7);
		fixed_t yo = fixed_t((int64_t(pr_freeze() - 128) * self->radius) >> 7);
		fixed_t zo = fixed_t(int64_t(pr_freeze()) * self->height / 255);
		if (chunktype == nullptr)
		{
			continue;
		}
		AActor *mo = Spawn(chunktype, self->x + xo, self->y + yo, self->z + zo, ALLOW_REPLACE);
		if (mo == nullptr)
		{
			continue;
		}
		// A replacement chunk may define fewer states than ours: then it starts in its spawn state.
		FState *chunk = CheckedStateOffset(mo, mo->SpawnState, pr_freeze() % 3);
		mo->SetState(chunk != nullptr ? chunk : mo->SpawnState);
		// Entering a state can destroy the piece, so this is checked before it is touched again.
		if (mo->ObjectFlags & OF_EuthanizeMe)
		{
			continue;
		}
		mo->velz = ChunkRise(mo, self);
		mo->velx = pr_freeze.Random2() << (FRACBITS - 7);
		mo->vely = pr_freeze.Random2() << (FRACBITS - 7);
		// Must follow SetState, which sets the tics from the state and would overwrite this time.
		A_IceSetTics(mo);
		mo->RenderStyle = self->RenderStyle;
		mo->alpha = self->alpha;
	}
	if (self->player != nullptr)
	{
		// The player's head flies off, and the player's view with it.
		AActor *head = Spawn("IceChunkHead", self->x, self->y,
			self->z + static_cast<APlayerPawn *>(self)->ViewHeight, ALLOW_REPLACE);
		if (head != nullptr)
		{
			head->velz = ChunkRise(head, self);
			head->velx = pr_freeze.Random2() << (FRACBITS - 7);
			head->vely = pr_freeze.Random2() << (FRACBITS - 7);
			head->health = self->health;
			head->angle = self->angle;
			if (head->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
			{
				// Both links move to the head before the body lets go of the player, so the player
				// is never without an actor. If the replacement head is not a player pawn, the
				// player stays with the body.
				head->player = self->player;
				head->player->mo = static_cast<APlayerPawn *>(head);
				self->player = nullptr;
				head->ObtainInventory(self);
			}
			head->pitch = 0;
			head->RenderStyle = self->RenderStyle;
			head->alpha = self->alpha;
			if (head->player != nullptr && head->player->camera == self)
			{
				head->player->camera = head;
			}
		}
	}
	if (self->flags4 & MF4_BOSSDEATH)
	{
		A_BossDeath(self);
	}
	A_Unblock(self, true);
	// Comes last because the new state may destroy the statue.
	self->SetState(self->FindState(NAME_Null));
}

DEFINE_ACTION_FUNCTION(AActor, A_FreezeDeathChunks)
{
	A_FreezeDeathChunks(self);
}

//==========================================================================
//
// Switchable decorations
//
//==========================================================================

void ASwitchableDecoration::Activate(AActor *)
{
	SetState(FindState(NAME_Active));
}

void ASwitchableDecoration::Deactivate(AActor *)
{
	SetState(FindState(NAME_Inactive));
}

// The empty override blocks the inherited jump to the "Inactive" state; activation is still
// inherited.
void ASwitchingDecoration::Deactivate(AActor *)
{
}

//==========================================================================
//
// The corpse queue
//
//==========================================================================

CUSTOM_CVAR(Int, sv_corpsequeuesize, 64, CVF_ARCHIVE | CVF_SERVERINFO)
{
	// Zero or less trims nothing here; A_QueueCorpse then merely stops adding entries.
	if (self > 0)
	{
		TThinkerIterator<DCorpsePointer> it(STAT_CORPSEPOINTER);
		DCorpsePointer *first = it.Next();
		// Each Destroy hands the count, less one, to the next entry. Lowering the size from 64 to
		// 10 with 64 queued removes the 54 oldest, until a head counts 10.
		while (first != nullptr && first->Count > DWORD(int(self)))
		{
			// Fetched before the entry goes, while the iterator can still step on from it.
			DCorpsePointer *next = it.Next();
			first->Destroy();
			first = next;
		}
	}
}

DCorpsePointer::DCorpsePointer(AActor *corpse)
	: DThinker(STAT_CORPSEPOINTER), Corpse(corpse), Count(0)
{
	// The base constructor has already linked this entry into the list, so the iterator finds at
	// least this one and first is not null.
	TThinkerIterator<DCorpsePointer> it(STAT_CORPSEPOINTER);
	DCorpsePointer *first = it.Next();
	if (first != this)
	{
		// A full queue loses its oldest body to make room. With a size of 64, Destroy leaves 63 on
		// the new head and the increment below makes it 64 again.
		if (first->Count >= DWORD(int(sv_corpsequeuesize)))
		{
			DCorpsePointer *next = it.Next();
			first->Destroy();
			first = next;
		}
	}
	++first->Count;
}

void DCorpsePointer::Destroy()
{
	// The count moves on to the entry that becomes the head.
	TThinkerIterator<DCorpsePointer> it(STAT_CORPSEPOINTER);
	// The count is read from the head before deciding who keeps it. Removing the head passes it to
	// the next entry; removing a later entry lowers the head's own, from 5 to 4 for instance.
	DCorpsePointer *first = it.Next();
	DWORD prevCount = first != nullptr ? first->Count : 0;
	if (first == this)
	{
		first = it.Next();
	}
	if (first != nullptr)
	{
		first->Count = prevCount - 1;
	}
	if (Corpse != nullptr)
	{
		Corpse->Destroy();
	}
	Super::Destroy();
}

void DCorpsePointer::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << Corpse << Count;
}

void A_QueueCorpse(AActor *self)
{
	if (sv_corpsequeuesize > 0)
	{
		// The pointer is not kept: the thinker list holds the entry from here on.
		new DCorpsePointer(self);
	}
}

void A_DeQueueCorpse(AActor *self)
{
	TThinkerIterator<DCorpsePointer> it(STAT_CORPSEPOINTER);
	DCorpsePointer *corpsePtr;
	while ((corpsePtr = it.Next()) != nullptr)
	{
		if (corpsePtr->Corpse == self)
		{
			// Cleared first, because Destroy would otherwise take the body along with its entry;
			// here only the entry goes and the actor lives on.
			corpsePtr->Corpse = nullptr;
			corpsePtr->Destroy();
			return;
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_QueueCorpse)
{
	A_QueueCorpse(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_DeQueueCorpse)
{
	A_DeQueueCorpse(self);
}
