// Friends, teams and hostility between two actors, and which actors a seeking or summoned actor
// may pick as a target.

#include "actor.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_player.h"
#include "g_game.h"
#include "p_sight.h"
#include "r_main.h"

EXTERN_CVAR(Bool, teamplay);

enum { TEAM_NONE = 255 };

// The body of the player a friendly actor belongs to; null without one, or when that player has
// no body (a player who left: then no teammate rule holds).
static AActor *FriendPlayerBody(const AActor *actor)
{
	if (actor->FriendPlayer == 0 || actor->FriendPlayer > MAXPLAYERS)
	{
		return nullptr;
	}
	return players[actor->FriendPlayer - 1].mo;
}

static bool FriendBodiesAreTeammates(const AActor *a, const AActor *b)
{
	AActor *fa = FriendPlayerBody(a), *fb = FriendPlayerBody(b);
	return fa != nullptr && fb != nullptr && fa->IsTeammate(fb);
}

int AActor::GetTeam()
{
	if (player != nullptr)
	{
		return player->userinfo.GetTeam();
	}
	int team = DesignatedTeam;
	if (team == TEAM_NONE && FriendPlayer != 0 && FriendPlayer <= MAXPLAYERS)
	{
		team = players[FriendPlayer - 1].userinfo.GetTeam();
	}
	return team;
}

bool AActor::IsTeammate(AActor *other)
{
	if (other == nullptr)
	{
		return false;
	}
	// Everyone is on one team in cooperative play.
	if (!deathmatch && player != nullptr && other->player != nullptr)
	{
		return true;
	}
	if (!teamplay)
	{
		return false;
	}
	int team = GetTeam();
	return team != TEAM_NONE && team == other->GetTeam();
}

bool AActor::IsFriend(AActor *other)
{
	if (!(flags & MF_FRIENDLY) || !(other->flags & MF_FRIENDLY))
	{
		return false;
	}
	if (deathmatch && teamplay)
	{
		return IsTeammate(other) || (FriendPlayer != 0 && other->FriendPlayer != 0 && FriendBodiesAreTeammates(this, other));
	}
	return !deathmatch || FriendPlayer == other->FriendPlayer || FriendPlayer == 0 || other->FriendPlayer == 0
		|| FriendBodiesAreTeammates(this, other);
}

bool AActor::IsHostile(AActor *other)
{
	bool mine = !!(flags & MF_FRIENDLY), theirs = !!(other->flags & MF_FRIENDLY);
	if (!mine && !theirs)
	{
		// Ordinary monsters fight each other only by the infighting rules.
		return false;
	}
	if (mine != theirs)
	{
		return true;
	}
	if (deathmatch && teamplay)
	{
		return !IsTeammate(other)
			&& !(FriendPlayer != 0 && other->FriendPlayer != 0 && FriendBodiesAreTeammates(this, other));
	}
	return deathmatch && FriendPlayer != other->FriendPlayer && FriendPlayer != 0 && other->FriendPlayer != 0
		&& !FriendBodiesAreTeammates(this, other);
}

bool AActor::IsOkayToAttack(AActor *link)
{
	if (player == nullptr && !(flags5 & MF5_SUMMONEDMONSTER) && !(flags2 & MF2_SEEKERMISSILE))
	{
		return false;
	}
	if (link == this || (link->player == nullptr && !(link->flags3 & MF3_ISMONSTER))
		|| !(link->flags & MF_SHOOTABLE) || (link->flags2 & MF2_DORMANT))
	{
		return false;
	}
	AActor *friendref = nullptr;
	if (player != nullptr) friendref = this;
	else if (flags5 & MF5_SUMMONEDMONSTER) friendref = tracer;
	else if (flags2 & MF2_SEEKERMISSILE) friendref = target;
	else if ((flags & MF_FRIENDLY) && FriendPlayer != 0) friendref = FriendPlayerBody(this);

	if (link == friendref || friendref == nullptr || friendref->IsFriend(link))
	{
		return false;
	}
	if ((link->flags5 & MF5_SUMMONEDMONSTER) && link->tracer == friendref)
	{
		return false;
	}
	if (multiplayer && !deathmatch && link->player != nullptr && friendref->player != nullptr)
	{
		return false;
	}
	if ((flags & MF_FRIENDLY) && (link->flags & MF_FRIENDLY) && IsFriend(link))
	{
		return false;
	}
	if (!P_CheckSight(this, link))
	{
		return false;
	}
	if (flags3 & MF3_SCREENSEEKER)
	{
		// A cone of about 42 degrees either side of the friend's facing; the difference wraps.
		angle_t d = R_PointToAngle2(friendref->x, friendref->y, link->x, link->y) - friendref->angle;
		d >>= 24;
		return d > 226 || d < 30;
	}
	return true;
}
