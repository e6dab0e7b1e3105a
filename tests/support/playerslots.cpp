/*
 * Fills and clears the global player slots that play tests share. The reset only drops the pointer
 * to a body and does not destroy the actor, which remains the thinker lists' to remove.
 */
#include "playerslots.h"

#include "actor.h"
#include "d_player.h"
#include "dobjtype.h"

namespace testsupport
{

AActor *PutPlayerBody(int slot, const char *cls, double x, double y, int health)
{
	AActor *body = AActor::StaticSpawn(PClass::FindClass(cls), fixed_t(x * FRACUNIT), fixed_t(y * FRACUNIT), 0,
		NO_REPLACE);
	player_t &p = players[slot];
	p.mo = static_cast<APlayerPawn *>(body);
	body->player = &p;
	// Zero keeps the health the class spawned with; either way the slot then copies the body's
	// value, so both agree.
	if (health != 0)
	{
		body->health = health;
	}
	p.health = body->health;
	p.playerState = PST_LIVE;
	return body;
}

void ResetPlayerSlots()
{
	for (player_t &p : players)
	{
		p.mo = nullptr;
		p.cheatFlags = 0;
		p.health = 0;
		p.playerState = PST_LIVE;
		p.userinfo.Team = 255;
		p.userinfo.Name = "Player";
		p.userinfo.Gender = 0;
		p.fragCount = p.killCount = p.damageCount = 0;
		p.spreeCount = p.multiKillCount = 0;
		p.lastKillTime = 0;
		p.poisonCount = 0;
		p.poisoner = nullptr;
		p.attacker = nullptr;
		p.heldWeapon = nullptr;
		for (int &f : p.frags)
		{
			f = 0;
		}
	}
}

}
