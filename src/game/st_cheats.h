// Cheat key sequences typed during play.
#ifndef __ST_CHEATS_H__
#define __ST_CHEATS_H__

#include <stdint.h>

struct event_t;

// One entry of a game's list. SeqBytes: letters, 0 for each argument slot, 0xFF at the end.
// NextByte is null until the entry has seen its first key; for entries that send a generic cheat
// the first of ArgChars holds the cheat kind.
struct cheatseq_t
{
	uint8_t *SeqBytes;
	uint8_t *NextByte;
	uint8_t NoGate;
	uint8_t ArgCount;
	uint8_t ArgChars[2];
	bool (*OnComplete)(cheatseq_t *);
};

// The power-up sequences: rows of fixed size, each ended by 0xFF.
extern uint8_t CheatPowerup[7][10];
extern uint8_t CheatPowerup1[11][7];
extern uint8_t CheatPowerup2[8][10];

// Feeds a key-down event to the current game's sequences (all games' with allcheats); true when
// the key is taken from the key bindings.
bool ST_Responder(event_t *ev);
// Feeds the key to the first numcheats entries of the list; true when the key is taken.
bool CheatCheckList(event_t *ev, cheatseq_t *cheats, int numcheats);
// Advances one entry by the key; true when the key completed the sequence. Sets *eat when the
// key filled an argument slot.
bool CheatAddKey(cheatseq_t *cheat, uint8_t key, bool *eat);
// Forgets every sequence typed so far (tests start from a clean slate).
void ST_ResetCheats();

#endif
