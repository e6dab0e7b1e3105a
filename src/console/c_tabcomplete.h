// Tab completion of console names. Every console variable and command (aliases included) keeps
// its name in one sorted list from its constructor to its destructor; a Tab press in the console's
// input line completes the typed word from that list, prints the choices and cycles through them.
#ifndef __C_TABCOMPLETE_H__
#define __C_TABCOMPLETE_H__

#include <stdint.h>

#include "name.h"
#include "tarray.h"

// One completable name. Several objects may register one name (a variable and a command of the
// same name): the entry stays until the last of them is gone.
struct TabData
{
	int UseCount;
	FName TabName;
};

// Called by the constructors and destructors of variables and commands.
void C_AddTabCommand(const char *name);
void C_RemoveTabCommand(const char *name);
void C_ClearTabCommands();

// The list, sorted by name without regard to case.
const TArray<TabData> &C_GetTabCommands();

// Finds where name belongs in the list, comparing len characters: *stoppos gets the entry that is
// exactly name, or else the first entry not below it. True when that entry starts with the first
// len characters of name (or is name).
bool FindTabCommand(const char *name, int *stoppos, int len);

// Set while the last key was a completing Tab, and once the list of choices was printed for the
// word. The line editor clears both whenever the text changes.
extern bool TabbedLast;
extern bool TabbedList;

// The console's input line: byte 0 the text length (at most 255), byte 1 the cursor, the text from
// byte 2 on (NUL-terminated), byte 259 the first position shown.
enum { CMDLINE_SIZE = 260, CMDLINE_MAX = 255, CMDLINE_SHOWSTART = 259 };

// One Tab press (Shift+Tab: goForward false) on the input line cmdline; concols is the width of
// the console in characters.
void C_TabComplete(uint8_t *cmdline, int concols, bool goForward);
// Prints the choices for the word being completed and fills in their common prefix; false when it
// printed them, true when there were fewer than two.
bool C_TabCompleteList(uint8_t *cmdline, int concols);

#endif
