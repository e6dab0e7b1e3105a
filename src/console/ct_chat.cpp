// Chat input: the one-line editor drawn above the status bar, the chat macros, the commands that
// open it and send messages, and the $ tokens that outgoing messages may carry.

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include "a_pickups.h"
#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "ct_chat.h"
#include "d_event.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "hu_scores.h"
#include "i_system.h"
#include "menu.h"
#include "r_main.h"
#include "v_font.h"
#include "v_video.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "name.h"
#include "printing.h"

// Keeps one line of chat text in ChatQueue and turns it into a network message. The messagemode
// commands open the editor by setting chatmodeon and clearing the line; from then on CT_Responder
// edits it from GUI events and CT_Drawer shows it. Return or a macro key hands text to
// ShoveChatStr, which the say commands call directly, and DoSubstitution replaces $ tokens there
// if chat_substitution is on. The editing functions share ChatQueue and len and keep the text
// terminated at len.
EXTERN_CVAR(Int, con_scaletext);

// The text may hold 126 characters, which leaves two bytes of the queue for the cursor that
// CT_Drawer adds and the terminator after it.
enum { QUEUESIZE = 128, MAXCHATLEN = QUEUESIZE - 2 };
enum { DEM_SAY = 12 };

// 0 while the editor is closed, 1 when messagemode opened it and 2 for messagemode2. The value
// minus one is the who byte of the message, matching the 0 of say and the 1 of say_team.
int chatmodeon;

static uint8_t ChatQueue[QUEUESIZE];
static int len;

CVAR(String, chatmacro1, "I'm ready to kick butt!", CVF_ARCHIVE);
CVAR(String, chatmacro2, "I'm OK.", CVF_ARCHIVE);
CVAR(String, chatmacro3, "I'm not looking too good!", CVF_ARCHIVE);
CVAR(String, chatmacro4, "Help!", CVF_ARCHIVE);
CVAR(String, chatmacro5, "You suck!", CVF_ARCHIVE);
CVAR(String, chatmacro6, "Next time, scumbag...", CVF_ARCHIVE);
CVAR(String, chatmacro7, "Come here!", CVF_ARCHIVE);
CVAR(String, chatmacro8, "I'll take care of it.", CVF_ARCHIVE);
CVAR(String, chatmacro9, "Yes", CVF_ARCHIVE);
CVAR(String, chatmacro0, "No", CVF_ARCHIVE);
CVAR(Bool, chat_substitution, false, CVF_ARCHIVE);

// Indexed by the digit pressed, which is why chatmacro0 comes first. The entries point to the
// variables, so a changed macro applies at once.
static FStringCVar *const chat_macros[10] =
{
	&chatmacro0, &chatmacro1, &chatmacro2, &chatmacro3, &chatmacro4,
	&chatmacro5, &chatmacro6, &chatmacro7, &chatmacro8, &chatmacro9,
};

void CT_Init()
{
	len = 0;
	ChatQueue[0] = 0;
	chatmodeon = 0;
}

// Closes the editor but leaves the text in the queue; it is the opening commands that clear it.
void CT_Stop()
{
	chatmodeon = 0;
}

void CT_ClearChatMessage()
{
	ChatQueue[0] = 0;
	len = 0;
}

void CT_AddChar(char c)
{
	// Characters beyond the limit are dropped silently, which also bounds a long paste.
	if (len < MAXCHATLEN)
	{
		ChatQueue[len++] = uint8_t(c);
		ChatQueue[len] = 0;
	}
}

void CT_BackSpace()
{
	if (len > 0)
	{
		ChatQueue[--len] = 0;
	}
}

void CT_PasteChat(const char *clip)
{
	if (clip == nullptr)
	{
		return;
	}
	// Stops at the first line break or backspace, so only the first line of a longer clipboard
	// text is taken.
	for (; *clip != 0 && *clip != '\n' && *clip != '\r' && *clip != '\b'; ++clip)
	{
		CT_AddChar(*clip);
	}
}

const char *CT_GetChatText()
{
	return (const char *)ChatQueue;
}

//==========================================================================
//
// Substitution
//
//==========================================================================

// What the console player has now: health, the weapon in hand and its ammunition, and the body's
// armour. Without a game (or a body) the values are those of a player with none.
static FChatPlayerValues CurrentPlayerValues()
{
	FChatPlayerValues values;
	// Guards the index into players below.
	if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS)
	{
		return values;
	}
	const player_t &player = players[consoleplayer];
	values.Health = player.health;
	if (player.mo != nullptr)
	{
		const ABasicArmor *armor = player.mo->FindInventory<ABasicArmor>();
		values.Armor = armor != nullptr ? armor->Amount : 0;
	}
	AWeapon *weapon = player.heldWeapon;
	if (weapon != nullptr)
	{
		values.Weapon = weapon->GetClass()->TypeName.GetChars();
		if (weapon->Ammo1 != nullptr)
		{
			values.Ammo1 = weapon->Ammo1->GetClass()->TypeName.GetChars();
			values.Ammo1Count = weapon->Ammo1->Amount;
		}
		if (weapon->Ammo2 != nullptr)
		{
			values.Ammo2 = weapon->Ammo2->GetClass()->TypeName.GetChars();
			values.Ammo2Count = weapon->Ammo2->Amount;
		}
	}
	return values;
}

// Fills the tokens from the console player's state at the moment of the call.
bool DoSubstitution(FString &out, const char *in)
{
	return DoSubstitution(out, in, CurrentPlayerValues());
}

// Copies in to out with its tokens replaced. With Health 75, "Hi $health!" is put together from
// "Hi ", 75 and the rest "!". Without any $ it returns false and leaves out empty, so the caller
// has to use the original text.
bool DoSubstitution(FString &out, const char *in, const FChatPlayerValues &player)
{
	out = "";
	const char *a = in;
	const char *b;
	bool found = false;
	while ((b = strchr(a, '$')) != nullptr)
	{
		found = true;
		out.AppendCStrPart(a, size_t(b - a));
		a = ++b;
		// A token is the whole run of letters after the $, so $healthy is not read as $health
		// followed by a y. The cast keeps characters above 127 from reaching isalpha as negative
		// values.
		while (*b != 0 && isalpha(BYTE(*b)))
		{
			++b;
		}
		ptrdiff_t n = b - a;
		if (n == 6 && strncasecmp(a, "health", 6) == 0)
		{
			out.AppendFormat("%d", player.Health);
		}
		else if (n == 6 && strncasecmp(a, "weapon", 6) == 0)
		{
			out += player.Weapon.IsEmpty() ? "no weapon" : player.Weapon.GetChars();
		}
		else if (n == 5 && strncasecmp(a, "armor", 5) == 0)
		{
			out.AppendFormat("%d", player.Armor);
		}
		else if (n == 9 && strncasecmp(a, "ammocount", 9) == 0)
		{
			if (player.Weapon.IsEmpty())
			{
				out += '0';
			}
			else
			{
				// A weapon with two kinds of ammunition shows both counts, such as 50/10; $ammo
				// joins the two names in the same way.
				out.AppendFormat("%d", player.Ammo1Count);
				if (player.Ammo2.IsNotEmpty())
				{
					out.AppendFormat("/%d", player.Ammo2Count);
				}
			}
		}
		else if (n == 4 && strncasecmp(a, "ammo", 4) == 0)
		{
			if (player.Weapon.IsEmpty() || player.Ammo1.IsEmpty())
			{
				out += "no ammo";
			}
			else
			{
				out.AppendFormat("%s", player.Ammo1.GetChars());
				if (player.Ammo2.IsNotEmpty())
				{
					out.AppendFormat("/%s", player.Ammo2.GetChars());
				}
			}
		}
		else if (n == 0)
		{
			// No letters follow, so the $ stands for itself. A second one is skipped: $$health
			// comes out as the plain text $health, and $5 stays as it is.
			out += '$';
			if (*b == '$')
			{
				b++;
			}
		}
		else if (n != 4 && n != 5 && n != 6 && n != 9)
		{
			out += '$';
			out.AppendCStrPart(a, size_t(n));
		}
		a = b;
	}
	if (!found)
	{
		return false;
	}
	// Adds what follows the last token, or an empty text if the token ended the message.
	out += a;
	return true;
}

//==========================================================================
//
// Sending
//
//==========================================================================

void ShoveChatStr(const char *str, uint8_t who)
{
	if (str == nullptr || *str == 0)
	{
		return;
	}
	// "/me" makes an action message.
	if (strncasecmp(str, "/me", 3) == 0)
	{
		// Only the three characters are cut, so "/me waves" goes out as " waves" with its blank.
		// The mark is bit 1 of who, next to the 0 or 1 already in it: an action sent by say_team
		// carries 3.
		str += 3;
		who |= 2;
	}
	FString substBuff;
	Net_WriteByte(DEM_SAY);
	Net_WriteByte(who);
	// Substitution runs on the text after /me was removed. If it is switched off or finds no $,
	// the text is sent unchanged.
	if (!chat_substitution || !DoSubstitution(substBuff, str))
	{
		Net_WriteString(str);
	}
	else
	{
		Net_WriteString(substBuff.GetChars());
	}
}

//==========================================================================
//
// Input and drawing
//
//==========================================================================

bool CT_Responder(event_t *ev)
{
	if (!chatmodeon || ev->type != EV_GUI_Event)
	{
		return false;
	}
	if (ev->subtype == EV_GUI_KeyDown || ev->subtype == EV_GUI_KeyRepeat)
	{
		if (ev->data1 == '\r' || ev->data1 == GK_RETURN)
		{
			// The message has to go out before CT_Stop: that sets chatmodeon to 0, and the who
			// byte would become 255.
			ShoveChatStr((const char *)ChatQueue, uint8_t(chatmodeon - 1));
			CT_Stop();
			return true;
		}
		if (ev->data1 == GK_ESCAPE)
		{
			CT_Stop();
			return true;
		}
		if (ev->data1 == GK_BACKSPACE)
		{
			CT_BackSpace();
			return true;
		}
		if (ev->data1 == 'C' && (ev->data3 & GKM_META))
		{
			// Copies the whole line and leaves the editor open.
			I_PutInClipboard((const char *)ChatQueue);
			return true;
		}
		if (ev->data1 == 'V' && (ev->data3 & GKM_META))
		{
			CT_PasteChat(I_GetFromClipboard(false).GetChars());
		}
		return false;
	}
	if (ev->subtype == EV_GUI_Char)
	{
		// Alt and a digit send a chat macro.
		if (ev->data2 && ev->data1 >= '0' && ev->data1 <= '9')
		{
			// The macro is sent in place of whatever was typed, and as with Return, sending comes
			// before closing.
			ShoveChatStr(*chat_macros[ev->data1 - '0'], uint8_t(chatmodeon - 1));
			CT_Stop();
		}
		else
		{
			CT_AddChar(char(ev->data1));
		}
		return true;
	}
	return false;
}

void CT_Drawer()
{
	// The scoreboard of a level frame goes under the chat line.
	if (HU_ScoresWanted())
	{
		HU_DrawScores(&players[consoleplayer]);
	}
	// Tested only after the scoreboard, which is drawn whether or not the chat line is open.
	if (!chatmodeon || SmallFont == nullptr || screen == nullptr)
	{
		return;
	}
	static const char *prompt = "Say: ";
	int scalex, y, promptwidth;
	int screen_width = screen->GetWidth(), screen_height = screen->GetHeight();
	int st_y = ST_Y;
	// At 2 the line is laid out on a virtual screen of half the size, so positions are halved here
	// while scalex stays 1. At 1 the real screen is used and sizes are multiplied by the Clean
	// factors.
	if (con_scaletext == 2)
	{
		screen_width /= 2;
		screen_height /= 2;
		st_y /= 2;
	}
	y = (viewactive || gamestate != GS_LEVEL) ? -10 : -30;
	if (con_scaletext == 1)
	{
		scalex = CleanXfac;
		y *= CleanYfac;
	}
	else
	{
		scalex = 1;
	}
	bool fullheight = viewheight == screen->GetHeight() && viewactive;
	// The negative offset counts up from the bottom of the screen or from the top of the status
	// bar. With con_scaletext 2 and a full view on a screen 960 high, y is 480 - 10 = 470.
	y += (fullheight || gamestate != GS_LEVEL) ? screen_height : st_y;

	promptwidth = SmallFont->StringWidth(prompt) * scalex;
	// Starts with the prompt and two underscore widths, which keeps room for the cursor, then adds
	// characters from the end of the text until the width is used up.
	int x = SmallFont->GetCharWidth('_') * scalex * 2 + promptwidth;

	// Show the end of a long line.
	int i;
	for (i = len - 1; i >= 0 && x < screen_width; --i)
	{
		x += SmallFont->GetCharWidth(ChatQueue[i] & 0x7f) * scalex;
	}
	// The loop steps once more after the last character it counted, so i moves forward again; if
	// the whole text was counted, drawing starts at 0.
	if (i >= 0)
	{
		i++;
	}
	else
	{
		i = 0;
	}

	// The cursor goes after the text while it is drawn.
	ChatQueue[len] = SmallFont->GetCursor();
	// With a full line of 126 characters the cursor sits at index 126 and this terminator at 127,
	// the last byte of the queue.
	ChatQueue[len + 1] = 0;
	if (con_scaletext < 2)
	{
		screen->DrawText(SmallFont, CR_GREEN, 0, y, prompt, DrawTag_CleanSize, con_scaletext == 1, DrawTag_End);
		screen->DrawText(SmallFont, CR_GREY, promptwidth, y, (const char *)(ChatQueue + i),
			DrawTag_CleanSize, con_scaletext == 1, DrawTag_End);
	}
	else
	{
		screen->DrawText(SmallFont, CR_GREEN, 0, y, prompt, DrawTag_VirtualWidth, screen_width,
			DrawTag_VirtualHeight, screen_height, DrawTag_KeepRatio, true, DrawTag_End);
		screen->DrawText(SmallFont, CR_GREY, promptwidth, y, (const char *)(ChatQueue + i),
			DrawTag_VirtualWidth, screen_width, DrawTag_VirtualHeight, screen_height, DrawTag_KeepRatio, true,
			DrawTag_End);
	}
	// Takes the cursor out again; otherwise it would be sent or copied as part of the text.
	ChatQueue[len] = 0;
	BorderTopRefresh = screen->GetPageCount();
}

//==========================================================================
//
// Commands
//
//==========================================================================

CCMD(messagemode)
{
	// An open menu keeps the chat line from opening.
	if (menuactive == MENU_Off)
	{
		chatmodeon = 1;
		C_HideConsole();
		CT_ClearChatMessage();
	}
}

CCMD(messagemode2)
{
	if (menuactive == MENU_Off)
	{
		chatmodeon = 2;
		C_HideConsole();
		CT_ClearChatMessage();
	}
}

CCMD(say)
{
	if (argv.argc() == 1)
	{
		Printf("Usage: say <message>\n");
	}
	else
	{
		// Sends the first argument without touching the editor, so a half-typed line survives.
		ShoveChatStr(argv[1], 0);
	}
}

CCMD(say_team)
{
	if (argv.argc() == 1)
	{
		Printf("Usage: say_team <message>\n");
	}
	else
	{
		ShoveChatStr(argv[1], 1);
	}
}
