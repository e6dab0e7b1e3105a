// Tab completion of console variable, command and alias names.

#include <ctype.h>
#include <limits.h>
#include <string.h>
#include <strings.h>

#include "c_tabcomplete.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "printing.h"
#include "qstring.h"

// Tab never prints the list of choices.
CVAR(Bool, con_notablist, false, CVF_ARCHIVE);

bool TabbedLast;
bool TabbedList;

namespace
{

int TabPos;			// the list entry shown last
int TabStart;		// where the word starts in the line buffer (the text starts at 2)
int TabSize;		// the length of the typed word
FString TabTyped;	// the typed word, put back after the last choice

TArray<TabData> &TabCommands()
{
	// Made on first use: variables and commands register from static initialisers of every
	// module, in an order nobody controls.
	static TArray<TabData> list;
	return list;
}

// A name as an existing name, without adding the text to the name table.
bool LookupName(const char *text, FName *name)
{
	*name = FName(text, true);
	return *name != NAME_None || strcasecmp(text, "None") == 0;
}

// How many leading characters the name and the text share, ignoring case.
int FindDiffPoint(FName name1, const char *str2)
{
	const char *str1 = name1.GetChars();
	int i = 0;
	while (str1[i] != 0 && str2[i] != 0 && tolower((unsigned char)str1[i]) == tolower((unsigned char)str2[i]))
	{
		i++;
	}
	return i;
}

// Sets the line's length and cursor and ends its text there.
void SetLineEnd(uint8_t *cmdline, int len)
{
	cmdline[0] = cmdline[1] = uint8_t(len);
	cmdline[2 + len] = 0;
}

// Keeps the cursor inside the shown part of the line, which is concols - 2 characters wide.
void AdjustShowStart(uint8_t *cmdline, int concols)
{
	int pos = cmdline[CMDLINE_SHOWSTART];
	int curs = cmdline[1];
	int len = cmdline[0];
	int n = pos;

	if (pos >= len)
	{
		n = curs - concols + 2;
	}
	if (curs - pos >= concols - 2)
	{
		n = curs - concols + 2;
	}
	if (pos > curs)
	{
		n = curs;
	}
	if (n < 0)
	{
		n = 0;
	}
	cmdline[CMDLINE_SHOWSTART] = uint8_t(n);
}

// Puts the typed word back and ends the line after it.
void RestoreTyped(uint8_t *cmdline)
{
	memcpy(cmdline + TabStart, TabTyped.GetChars(), TabTyped.Len());
	SetLineEnd(cmdline, TabStart - 2 + TabSize);
}

}

const TArray<TabData> &C_GetTabCommands()
{
	return TabCommands();
}

bool FindTabCommand(const char *name, int *stoppos, int len)
{
	TArray<TabData> &tabs = TabCommands();
	FName aname;
	bool known = LookupName(name, &aname);
	int cval = 1;
	unsigned i;

	for (i = 0; i < tabs.Size(); i++)
	{
		if (known && tabs[i].TabName == aname)
		{
			*stoppos = int(i);
			return true;
		}
		cval = strncasecmp(tabs[i].TabName.GetChars(), name, size_t(len));
		if (cval >= 0)
		{
			break;
		}
	}
	*stoppos = int(i);
	return cval == 0;
}

void C_AddTabCommand(const char *name)
{
	if (name == nullptr)
	{
		return;
	}
	int pos;
	if (FindTabCommand(name, &pos, INT_MAX))
	{
		TabCommands()[pos].UseCount++;
	}
	else
	{
		TabData tab;
		tab.UseCount = 1;
		tab.TabName = name;
		TabCommands().Insert(unsigned(pos), tab);
	}
}

void C_RemoveTabCommand(const char *name)
{
	FName aname;
	if (name == nullptr || !LookupName(name, &aname))
	{
		return;
	}
	TArray<TabData> &tabs = TabCommands();
	for (unsigned i = 0; i < tabs.Size(); ++i)
	{
		if (tabs[i].TabName == aname)
		{
			if (--tabs[i].UseCount == 0)
			{
				tabs.Delete(i);
			}
			break;
		}
	}
}

void C_ClearTabCommands()
{
	TabCommands().Clear();
}

bool C_TabCompleteList(uint8_t *cmdline, int concols)
{
	TArray<TabData> &tabs = TabCommands();
	FString typed((const char *)cmdline + TabStart, size_t(TabSize));
	int nummatches = 0;
	int maxwidth = 0;
	int commonsize = INT_MAX;

	for (int i = TabPos; i < int(tabs.Size()); ++i)
	{
		if (FindDiffPoint(tabs[i].TabName, typed) < TabSize)
		{
			break;
		}
		if (i > TabPos)
		{
			// The common prefix of all choices, to fill in when it is longer than the word.
			int diffpt = FindDiffPoint(tabs[i - 1].TabName, tabs[i].TabName.GetChars());
			if (diffpt < commonsize)
			{
				commonsize = diffpt;
			}
		}
		nummatches++;
		int width = int(strlen(tabs[i].TabName.GetChars()));
		if (width > maxwidth)
		{
			maxwidth = width;
		}
	}
	if (nummatches < 2)
	{
		return true;
	}

	maxwidth += 3;
	FString line((const char *)cmdline + 2, cmdline[0]);
	Printf("\034" "H" "Completions for %s:\n", line.GetChars());
	int x = 0;
	for (int i = TabPos; nummatches > 0; ++i, --nummatches)
	{
		// Variables, aliases and commands each in their own colour.
		const char *colorcode = "";
		FConsoleCommand *ccmd;
		const char *name = tabs[i].TabName.GetChars();
		if (FindCVar(name, nullptr) != nullptr)
		{
			colorcode = "\034" "D";
		}
		else if ((ccmd = FConsoleCommand::FindByName(name)) != nullptr)
		{
			colorcode = ccmd->IsAlias() ? "\034" "G" : "\034" "N";
		}
		Printf("%s%-*s", colorcode, maxwidth, name);
		x += maxwidth;
		if (x > concols - maxwidth)
		{
			x = 0;
			Printf("\n");
		}
	}
	if (x != 0)
	{
		Printf("\n");
	}

	if (commonsize > TabSize && TabStart - 2 + commonsize <= CMDLINE_MAX)
	{
		TabSize = commonsize;
		memcpy(cmdline + TabStart, tabs[TabPos].TabName.GetChars(), size_t(commonsize));
		SetLineEnd(cmdline, TabStart - 2 + commonsize);
	}
	return false;
}

void C_TabComplete(uint8_t *cmdline, int concols, bool goForward)
{
	TArray<TabData> &tabs = TabCommands();

	if (!TabbedLast)
	{
		int len = cmdline[0];
		int i;

		// The word starts after any leading blanks.
		for (i = 2; i < len + 2; ++i)
		{
			if (cmdline[i] != ' ')
			{
				break;
			}
		}
		if (i == len + 2)
		{
			return;
		}
		TabStart = i;
		TabSize = len - TabStart + 2;

		FString typed((const char *)cmdline + TabStart, size_t(TabSize));
		if (!FindTabCommand(typed, &TabPos, TabSize))
		{
			return;
		}

		bool cancomplete;
		if (TabbedList || con_notablist)
		{
			cancomplete = true;
		}
		else
		{
			cancomplete = C_TabCompleteList(cmdline, concols);
			TabbedList = true;
		}
		// The list may have filled in the common prefix: that is the word from now on.
		TabTyped = FString((const char *)cmdline + TabStart, size_t(TabSize));

		if (goForward)
		{
			// Just before the first choice, so that the step below lands on it.
			--TabPos;
		}
		else
		{
			// Just after the last choice.
			while (++TabPos < int(tabs.Size()))
			{
				if (FindDiffPoint(tabs[TabPos].TabName, TabTyped) < TabSize)
				{
					break;
				}
			}
		}
		TabbedLast = true;
		if (!cancomplete)
		{
			AdjustShowStart(cmdline, concols);
			return;
		}
	}

	// The list may have shrunk since the last press (a delayed command removing aliases), so both
	// ends are checked either way.
	TabPos += goForward ? 1 : -1;
	if (TabPos < 0 || TabPos >= int(tabs.Size()))
	{
		// Past the choices: back to the word as typed.
		TabbedLast = false;
		RestoreTyped(cmdline);
	}
	else if (FindDiffPoint(tabs[TabPos].TabName, TabTyped) < TabSize)
	{
		TabbedLast = false;
		RestoreTyped(cmdline);
	}
	else
	{
		const char *name = tabs[TabPos].TabName.GetChars();
		int namelen = int(strlen(name));
		int newlen = TabStart - 2 + namelen + 1;
		if (newlen > CMDLINE_MAX)
		{
			// The name and its blank do not fit behind the leading blanks: the word stays.
			RestoreTyped(cmdline);
		}
		else
		{
			memcpy(cmdline + TabStart, name, size_t(namelen));
			cmdline[TabStart + namelen] = ' ';
			SetLineEnd(cmdline, newlen);
		}
	}
	AdjustShowStart(cmdline, concols);
}
