// The fourth game's spectral monsters: the ghosts' touch, their lightning (tails, splitting balls,
// bolts falling from the ceiling, the fan, the seeking steer), the chunks a dying spectre throws
// and the story each of the five alien spectres carries when it dies.

#include "a_spectral.h"
#include "a_sigil.h"

#include "a_action.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "m_fixed.h"
#include "c_console.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "gstrings.h"
#include "info.h"
#include "m_random.h"
#include "p_enemy.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "p_missile.h"
#include "p_movers.h"
#include "qstrformat.h"
#include "r_defs.h"
#include "s_sound.h"
#include "tables.h"
#include "thingdef.h"
#include "v_font.h"
#include "errorexits.h"
#include "stringtable.h"
#include "tflags.h"

// Contact damage, lightning and death events for the spectral monsters, run mostly as actions
// called from actor states. Attack actions spawn missiles or a lightning spot and pass on the
// fields later steps rely on: target for the owner of a spot and its bolts, tracer for the prey to
// seek, FriendPlayer for the side it fights on. P_SpawnSubMissile is the shared path for missiles
// split from another actor, the Sigil's fan included. The death action goes from the boss check to
// one living player, then branches on the exact class name to give items, move doors or floors and
// narrate.
IMPLEMENT_CLASS(ASpectralMonster)

static FRandom pr_zap5("Zap5");
// Created with the others so every savegame and consistency check sees the game's full set of
// streams; nothing draws from it.
static FRandom pr_alienspectrespawn("AlienSpectreSpawn");
static FRandom pr_spectrechunk("212e4");

// Fine-angle steps: half a turn in twenty (almost exactly 9 degrees), and the seeker's turn.
static const angle_t FANSTEP = ANGLE_180 / 20;
// 0xE000000 is 14/256 of a full circle, so A_Tracer2 turns a missile by at most 19.6875 degrees a
// call.
static const angle_t TRACEANGLE = 0xE000000;

void ASpectralMonster::Touch(AActor *toucher)
{
	P_DamageMobj(toucher, this, this, 5, NAME_Melee);
}

//==========================================================================
//
// Shared helpers
//
//==========================================================================

player_t *KestelFirstLivingPlayer(int minhealth)
{
	// The lowest player number wins, so the choice is the same on every machine in a net game. A
	// minhealth of 1 means alive; the returned player always has a body in mo.
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && players[i].mo != nullptr && players[i].health >= minhealth)
		{
			return &players[i];
		}
	}
	return nullptr;
}

// Never returns null: I_Error throws when the name is unknown or belongs to no actor. Use it where
// an attack cannot go on without the class; GiveNamed instead skips a missing one quietly.
const PClass *KestelNeedClass(const char *name)
{
	const PClass *cls = PClass::FindClass(name);
	if (cls == nullptr || cls->ActorInfo == nullptr)
	{
		I_Error("Attempt to spawn actor of unknown type '%s'\n", name);
	}
	return cls;
}

// True means the actor still exists, and a null state counts as such because nothing was changed.
// After false the state change has removed the actor, so the caller must not touch it again.
bool KestelEnterState(AActor *self, FState *state)
{
	if (state == nullptr)
	{
		return true;
	}
	return self->SetState(state);
}

bool KestelEnterLabel(AActor *self, FName label)
{
	return KestelEnterState(self, self->FindState(label));
}

// Gives quest item n (1-based); a game without that class gives nothing.
static void GiveQuestItem(AActor *body, int n)
{
	if (n >= 1 && n <= 31 && QuestItemClasses[n - 1] != nullptr)
	{
		body->GiveInventoryType(QuestItemClasses[n - 1]);
	}
}

// The range test comes first because it guards the n - 1 index: 0 and 32 give false without
// reading the table.
static bool HoldsQuestItem(AActor *body, int n)
{
	return n >= 1 && n <= 31 && QuestItemClasses[n - 1] != nullptr
		&& body->FindInventory(QuestItemClasses[n - 1]) != nullptr;
}

static void GiveNamed(AActor *body, const char *name)
{
	const PClass *cls = PClass::FindClass(name);
	if (cls != nullptr && cls->ActorInfo != nullptr)
	{
		body->GiveInventoryType(cls);
	}
}

// The narrator's line n, heard everywhere, and the log entry of the same number.
static void Narrate(player_t *player, int n)
{
	char voc[32];
	// For n = 106 this builds "kvox/voc106". The sound has no source actor, while the log number
	// goes only to the player passed in.
	mysnprintf(voc, sizeof(voc), "kvox/voc%d", n);
	S_Sound(CHAN_VOICE, voc, 1, ATTN_NORM);
	player->SetLogNumber(n);
}

static AActor *SpawnNamed(const char *name, fixed_t x, fixed_t y, fixed_t z)
{
	return Spawn(name, x, y, z, ALLOW_REPLACE);
}

//==========================================================================
//
// Sub-missiles and spectral missiles
//
//==========================================================================

AActor *P_SpawnSubMissile(AActor *source, const PClass *type, AActor *target)
{
	if (type == nullptr)
	{
		return nullptr;
	}
	AActor *other = Spawn(type, source->x, source->y, source->z, ALLOW_REPLACE);
	if (other == nullptr)
	{
		return nullptr;
	}
	other->target = target;
	other->angle = source->angle;
	unsigned fine = other->angle >> ANGLETOFINESHIFT;
	other->velx = FixedMul(other->Speed, finecosine[fine]);
	other->vely = FixedMul(other->Speed, finesine[fine]);
	if (other->flags4 & MF4_SPECTRAL)
	{
		// A missile split from a spectral missile keeps its parent's side. Otherwise the side
		// comes from target's player, and a target that is null or no player gives none.
		if ((source->flags & MF_MISSILE) && (source->flags4 & MF4_SPECTRAL))
		{
			other->FriendPlayer = source->FriendPlayer;
		}
		else
		{
			other->SetFriendPlayer(target != nullptr ? target->player : nullptr);
		}
	}
	if (!P_CheckMissileSpawn(other, source->radius))
	{
		return nullptr;
	}
	// Only velz comes from the aim, found along the source's current angle; callers therefore turn
	// the source before each call. The minus sign is needed because a positive pitch points down.
	int pitch = P_AimLineAttack(source, source->angle, 1024 * FRACUNIT);
	other->velz = -FixedMul(finesine[angle_t(pitch) >> ANGLETOFINESHIFT], other->Speed);
	return other;
}

void A_SpectralMissile(AActor *self, const char *name)
{
	if (self->target == nullptr)
	{
		return;
	}
	AActor *missile = P_SpawnMissileXYZ(self->x, self->y, self->z + 32 * FRACUNIT, self, self->target,
		KestelNeedClass(name), false);
	if (missile != nullptr)
	{
		// Set before the spawn check, so a missile that blows up at once already has its tracer.
		missile->tracer = self->target;
		P_CheckMissileSpawn(missile, self->radius);
	}
}

//==========================================================================
//
// Lightning
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_SpectralLightningTail)
{
	// Subtracting one tic's velocity puts the tail where the missile was a tic ago, so it trails
	// behind instead of overlapping.
	AActor *foo = SpawnNamed("SpectralLightningHTail", self->x - self->velx, self->y - self->vely, self->z);
	if (foo != nullptr)
	{
		foo->angle = self->angle;
		foo->FriendPlayer = self->FriendPlayer;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SpectralBigBallLightning)
{
	const PClass *cls = PClass::FindClass("SpectralLightningH3");
	if (cls == nullptr || cls->ActorInfo == nullptr)
	{
		return;
	}
	// P_SpawnSubMissile fires along self's angle, so the ball itself is turned: +90, then -90,
	// then back to 0 degrees. The three turns cancel out and leave its heading unchanged.
	self->angle += ANGLE_90;
	P_SpawnSubMissile(self, cls, self->target);
	self->angle -= ANGLE_180;
	P_SpawnSubMissile(self, cls, self->target);
	self->angle += ANGLE_90;
	P_SpawnSubMissile(self, cls, self->target);
}

// One bolt from the ceiling, falling at 18 units a tic toward self's target.
static void DropBolt(AActor *self, const char *name, fixed_t x, fixed_t y)
{
	AActor *bolt = SpawnNamed(name, x, y, SPAWNZ_CEILING);
	if (bolt != nullptr)
	{
		bolt->target = self->target;
		bolt->velz = -18 * FRACUNIT;
		bolt->FriendPlayer = self->FriendPlayer;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SpectralLightning)
{
	// Lowered before the test below: 27 on entry becomes 26 and picks V2 for the scattered bolt,
	// while 26 becomes 25 and picks V1. It stops at zero.
	if (self->threshold != 0)
	{
		--self->threshold;
	}
	self->velx += pr_zap5.Random2(3) * FRACUNIT;
	self->vely += pr_zap5.Random2(3) * FRACUNIT;
	// Random2(3) gives -3 to 3, so the first bolt lands up to 150 units off on each axis. Each
	// draw has its own statement to fix the order; reordering them would change where bolts fall
	// and break demo sync.
	fixed_t xo = pr_zap5.Random2(3) * 50 * FRACUNIT;
	fixed_t yo = pr_zap5.Random2(3) * 50 * FRACUNIT;
	DropBolt(self, self->threshold > 25 ? "SpectralLightningV2" : "SpectralLightningV1", self->x + xo, self->y + yo);
	DropBolt(self, "SpectralLightningV2", self->x, self->y);
}

DEFINE_ACTION_FUNCTION(AActor, A_Tracer2)
{
	AActor *dest = self->tracer;
	// The zero speed test also protects the division by Speed further down.
	if (dest == nullptr || dest->health <= 0 || self->Speed == 0 || !self->CanSeek(dest))
	{
		return;
	}
	angle_t exact = self->AngleTo(dest);
	if (exact != self->angle)
	{
		// Unsigned angle differences wrap, so up to half a circle means the target lies to the
		// left. With 10 degrees to go, the step overshoots by 9.6875; the difference wraps to
		// about 350, over 180, and the angle snaps to exact.
		if (exact - self->angle < 0x80000001u)
		{
			self->angle += TRACEANGLE;
			if (exact - self->angle > 0x80000000u)
			{
				self->angle = exact;
			}
		}
		else
		{
			self->angle -= TRACEANGLE;
			if (exact - self->angle < 0x80000000u)
			{
				self->angle = exact;
			}
		}
	}
	unsigned fine = self->angle >> ANGLETOFINESHIFT;
	self->velx = FixedMul(self->Speed, finecosine[fine]);
	self->vely = FixedMul(self->Speed, finesine[fine]);
	if (self->flags3 & (MF3_FLOORHUGGER | MF3_CEILINGHUGGER))
	{
		return;
	}
	// A negative speed from a definition counts as the shortest flight, like a very fast one.
	int dist = P_AproxDistance(dest->x - self->x, dest->y - self->y) / self->Speed;
	// dist is the flight time in tics: 640 units at speed 20 gives 32. The floor of 1 keeps the
	// slope division valid at close range.
	if (dist < 1)
	{
		dist = 1;
	}
	// Targets at least 56 units tall are aimed at 40 units above their feet, shorter ones at two
	// thirds of the missile's own height. velz then moves only 1/8 unit a call toward the needed
	// slope, which makes the climb or dive gradual.
	fixed_t goal = dest->height >= 56 * FRACUNIT ? dest->z + 40 * FRACUNIT : dest->z + self->height * 2 / 3;
	fixed_t slope = (goal - self->z) / dist;
	if (slope < self->velz)
	{
		self->velz -= FRACUNIT / 8;
	}
	else
	{
		self->velz += FRACUNIT / 8;
	}
}

void A_Spectre3Attack(AActor *self)
{
	if (self->target == nullptr)
	{
		return;
	}
	AActor *foo = SpawnNamed("SpectralLightningV2", self->x, self->y, self->z + 32 * FRACUNIT);
	if (foo != nullptr)
	{
		foo->velz = -12 * FRACUNIT;
		foo->target = self;
		foo->FriendPlayer = 0;
		foo->tracer = self->target;
	}
	const PClass *ball = KestelNeedClass("SpectralLightningBall2");
	// Ten steps back, twenty forward and ten back cancel exactly, so self faces as before. The
	// balls leave from 9 steps right to 10 steps left of the facing. ANGLE_90 would not do here:
	// rounding makes ten steps 4 angle units less than that.
	self->angle -= FANSTEP * 10;
	for (int i = 0; i < 20; ++i)
	{
		self->angle += FANSTEP;
		P_SpawnSubMissile(self, ball, self->target);
	}
	self->angle -= FANSTEP * 10;
}

DEFINE_ACTION_FUNCTION(AActor, A_Spectre3Attack)
{
	A_Spectre3Attack(self);
}

void A_SpotLightning(AActor *self)
{
	if (self->target == nullptr)
	{
		return;
	}
	AActor *spot = SpawnNamed("SpectralLightningSpot", self->target->x, self->target->y, self->target->floorz);
	if (spot != nullptr)
	{
		// A_SpectralLightning lowers the count before testing for more than 25, so a spot starting
		// here gets V1 for its scattered bolts.
		spot->threshold = 25;
		// The caster goes into target, which DropBolt copies to each bolt; the prey goes into
		// tracer.
		spot->target = self;
		spot->FriendPlayer = 0;
		spot->tracer = self->target;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SpotLightning)
{
	A_SpotLightning(self);
}

//==========================================================================
//
// Chunks
//
//==========================================================================

// Five draws: two for each horizontal speed (the first masked by first, the second by second),
// one for the rise.
static void SpectreChunk(AActor *self, const char *name, int first, int second, int rise)
{
	AActor *foo = SpawnNamed(name, self->x, self->y, self->z + 10 * FRACUNIT);
	if (foo == nullptr)
	{
		return;
	}
	// Draws are stored first because C++ leaves the order of calls within one subtraction open,
	// and the random stream must be used in the same order everywhere. Masks 15 and 7 give speeds
	// from -7 to 15; swapped, -15 to 7.
	int a = pr_spectrechunk(), b = pr_spectrechunk();
	foo->velx = ((a & first) - (b & second)) * FRACUNIT;
	a = pr_spectrechunk();
	b = pr_spectrechunk();
	foo->vely = ((a & first) - (b & second)) * FRACUNIT;
	foo->velz = (pr_spectrechunk() & rise) * FRACUNIT;
}

DEFINE_ACTION_FUNCTION(AActor, A_SpectreChunkSmall)
{
	SpectreChunk(self, "AlienChunkSmall", 15, 7, 15);
}

DEFINE_ACTION_FUNCTION(AActor, A_SpectreChunkLarge)
{
	SpectreChunk(self, "AlienChunkLarge", 7, 15, 7);
}

//==========================================================================
//
// The alien spectres' deaths
//
//==========================================================================

static void Announce(const char *key)
{
	C_MidPrint(SmallFont, GStrings(key));
}

DEFINE_ACTION_FUNCTION(AActor, A_AlienSpectreDeath)
{
	// Done before the boss check, so each corpse stops blocking even while others of its class
	// still live.
	A_Unblock(self, true);
	if (!CheckBossDeath(self))
	{
		return;
	}
	player_t *player = KestelFirstLivingPlayer(1);
	if (player == nullptr)
	{
		return;
	}
	AActor *body = player->mo;
	// Matched by exact name: a class derived from one of the five reaches the final else and ends
	// without items or narration.
	FName name = self->GetClass()->TypeName;
	int log;
	if (name == FName("AlienSpectre1"))
	{
		EV_DoFloor(DFloor::LowerToLowestFloor, nullptr, 999, FRACUNIT, 0, -1, 0, false, false);
		log = 95;
	}
	else if (name == FName("AlienSpectre2"))
	{
		Announce("TXT_KILLED_BISHOP");
		GiveQuestItem(body, 21);
		log = 74;
	}
	else if (name == FName("AlienSpectre3"))
	{
		Announce("TXT_KILLED_ORACLE");
		const PClass *oracle = PClass::FindClass("Oracle");
		if (oracle != nullptr)
		{
			TThinkerIterator<AActor> it(oracle);
			AActor *mo;
			while ((mo = it.Next()) != nullptr)
			{
				// Skips Oracles already dead. Die is called directly with no damage dealt, so
				// health has to be zeroed by hand first.
				if (mo->health > 0)
				{
					mo->health = 0;
					mo->Die(self, self);
				}
			}
		}
		GiveQuestItem(body, 23);
		if (HoldsQuestItem(body, 21))
		{
			GiveQuestItem(body, 22);
		}
		EV_DoDoor(DDoor::OpenDoor, nullptr, nullptr, 222, 8 * FRACUNIT, 0, 0, 0);
		log = HoldsQuestItem(body, 24) ? 85 : 87;
	}
	else if (name == FName("AlienSpectre4"))
	{
		Announce("TXT_KILLED_MACIL");
		GiveQuestItem(body, 24);
		log = HoldsQuestItem(body, 25) ? 106 : 79;
	}
	else if (name == FName("AlienSpectre5"))
	{
		Announce("TXT_KILLED_LOREMASTER");
		GiveQuestItem(body, 26);
		if (!multiplayer)
		{
			GiveNamed(body, "UpgradeStamina");
			GiveNamed(body, "UpgradeAccuracy");
		}
		EV_DoFloor(DFloor::LowerToLowestFloor, nullptr, 666, FRACUNIT, 0, -1, 0, false, false);
		ASigil *sigil = body->FindInventory<ASigil>();
		log = sigil != nullptr && sigil->PieceCount == 5 ? 85 : 83;
	}
	else
	{
		return;
	}
	Narrate(player, log);
}

DEFINE_ACTION_FUNCTION(AActor, A_WakeOracleSpectre)
{
	const PClass *cls = PClass::FindClass("AlienSpectre3");
	if (cls == nullptr)
	{
		return;
	}
	TThinkerIterator<AActor> it(cls);
	AActor *spectre = it.Next();
	// Only the first spectre found is considered. One that is itself self's target is left alone,
	// since copying the target below would set it against itself.
	if (spectre != nullptr && spectre->health > 0 && self->target != spectre)
	{
		spectre->heardActor = self->heardActor;
		if (spectre->Sector != nullptr)
		{
			spectre->Sector->SoundTarget = self->heardActor;
		}
		spectre->target = self->target;
		KestelEnterState(spectre, spectre->SeeState);
	}
}
