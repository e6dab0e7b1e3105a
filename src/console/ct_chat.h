// Chat input: the line the player types a message into, drawn above the status bar, and sending
// it to every node as a network command.
#ifndef __CT_CHAT_H__
#define __CT_CHAT_H__

#include <stdint.h>

#include "qstring.h"

struct event_t;

// What the $ tokens of an outgoing message stand for.
struct FChatPlayerValues
{
	int Health = 0;
	FString Weapon;			// the ready weapon's class name; empty without one
	int Armor = 0;
	FString Ammo1, Ammo2;	// the weapon's ammunition class names; empty without
	int Ammo1Count = 0, Ammo2Count = 0;
};

// Empties the line and turns chat input off (engine start-up).
void CT_Init();
// Turns chat input off; the text stays until the next opening.
void CT_Stop();
// The chat input handler; true when it consumed the event.
bool CT_Responder(event_t *ev);
// Draws the chat line while chat input is on.
void CT_Drawer();
// Sends a chat message; flags bit 0: to the own team, bit 1: an action message ("/me").
void ShoveChatStr(const char *str, uint8_t who);
// At most 126 characters; further ones are dropped.
void CT_AddChar(char c);
void CT_BackSpace();
// Adds the text up to its first line break or backspace.
void CT_PasteChat(const char *clip);
void CT_ClearChatMessage();
const char *CT_GetChatText();
// Replaces $health, $weapon, $armor, $ammocount and $ammo with the console player's values;
// false, with out empty, when the text holds no '$'.
bool DoSubstitution(FString &out, const char *in);
bool DoSubstitution(FString &out, const char *in, const FChatPlayerValues &player);

#endif
