// Console command dispatch: the hash functions, the command table, the command-line tokenizer,
// the dispatcher, command texts with wait delays, aliases, buttons and command files.

#include <assert.h>
#include <ctype.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <memory>

#include "c_dispatch.h"
#include "c_cvars.h"
#include "cmdlib.h"
#include "configfile.h"
#include "d_main.h"
#include "d_net.h"
#include "d_player.h"
#include "d_protocol.h"
#include "gamestat.h"
#include "dthinker.h"
#include "farchive.h"
#include "m_argv.h"
#include "basictypes.h"
#include "dobject.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"
#include "w_wad.h"

void C_AddTabCommand(const char *name);
void C_RemoveTabCommand(const char *name);

// Text colour escapes: the escape byte, then a colour letter or sign.
#define COLOR_ESC		"\034"
#define COLOR_BOLD		COLOR_ESC "+"
#define COLOR_NORMAL	COLOR_ESC "-"

namespace
{

//==========================================================================
//
// Hashes
//
//==========================================================================

// Plain bytes, as read by the case-sensitive hash.
struct FExactBytes
{
	static uint32_t Byte(const char *p) { return (uint8_t)*p; }
};

// Bytes folded to lower case; the C locale changes only A to Z.
struct FFoldedBytes
{
	static uint32_t Byte(const char *p) { return (uint8_t)tolower((uint8_t)*p); }
};

// Hsieh's SuperFastHash over len bytes with the running hash starting at 0. All arithmetic is
// unsigned 32-bit. Single tail bytes enter sign-extended, as the published algorithm has it.
template<class Bytes>
uint32_t HashBytes(const char *data, size_t len)
{
	if (data == nullptr || len == 0)
	{
		return 0;
	}

	auto get16 = [](const char *p) { return Bytes::Byte(p) | (Bytes::Byte(p + 1) << 8); };
	auto signedByte = [](const char *p) { return (uint32_t)(int32_t)(int8_t)(uint8_t)Bytes::Byte(p); };

	uint32_t hash = 0;
	size_t rem = len & 3;

	for (len >>= 2; len > 0; --len)
	{
		hash += get16(data);
		uint32_t tmp = (get16(data + 2) << 11) ^ hash;
		hash = (hash << 16) ^ tmp;
		data += 4;
		hash += hash >> 11;
	}

	switch (rem)
	{
	case 3:
		hash += get16(data);
		hash ^= hash << 16;
		hash ^= signedByte(data + 2) << 18;
		hash += hash >> 11;
		break;
	case 2:
		hash += get16(data);
		hash ^= hash << 11;
		hash += hash >> 17;
		break;
	case 1:
		hash += signedByte(data);
		hash ^= hash << 10;
		hash += hash >> 1;
		break;
	}

	// Avalanche the last bits.
	hash ^= hash << 3;
	hash += hash >> 5;
	hash ^= hash << 4;
	hash += hash >> 17;
	hash ^= hash << 25;
	hash += hash >> 6;
	return hash;
}

// Control characters and the space are blanks in command text. Bytes of 128 and above are not:
// they are the letters of names and file names written in UTF-8 or a code page.
inline bool IsBlank(char c)
{
	return (unsigned char)c < 33;
}

// Where the command name of text starts and how long it is. A name in double quotes runs to the
// closing quote; any other runs to the first blank. *start is set past leading blanks (onto the
// opening quote of a quoted name).
const char *CommandName(const char *text, const char **start, size_t *len)
{
	while (*text != 0 && IsBlank(*text))
	{
		text++;
	}
	*start = text;
	const char *beg = text, *end;
	if (*beg == '"')
	{
		for (end = ++beg; *end != 0 && *end != '"'; ++end)
		{
		}
	}
	else
	{
		for (end = beg; *end != 0 && !IsBlank(*end); ++end)
		{
		}
	}
	*len = size_t(end - beg);
	return beg;
}

// The end of the first command of text: a semicolon outside double quotes, or the end. A quoted
// stretch runs to the next double quote not preceded by a backslash.
const char *CommandEnd(const char *text)
{
	const char *end = text;
	while (*end != ';' && *end != 0)
	{
		if (*end == '"')
		{
			end++;
			while (*end != 0 && (*end != '"' || end[-1] == '\\'))
			{
				end++;
			}
		}
		if (*end != 0)
		{
			end++;
		}
	}
	return end;
}

// Commands that run at once while the engine starts; every other command waits until start-up is
// over.
const char *const StartupCommands[] =
{
	"set", "logfile", "unbindall", "bind", "exec", "doublebind", "pullin"
};

// The only commands KEYCONF lumps may run.
const char *const KeyConfCommands[] =
{
	"alias", "defaultbind", "addkeysection", "addmenukey", "addslotdefault", "weaponsection",
	"setslot", "addplayerclass", "clearplayerclasses"
};

bool NameIsOneOf(const char *name, size_t len, const char *const *list, int count)
{
	// Searched from the last entry to the first.
	for (int i = count - 1; i >= 0; --i)
	{
		if (strlen(list[i]) == len && strncasecmp(name, list[i], len) == 0)
		{
			return true;
		}
	}
	return false;
}

// Nested command texts (aliases running aliases, command files running command files) are
// bounded: past this depth the whole run stops with a message rather than exhausting the stack.
enum { MAX_COMMAND_NESTING = 64 };
// Command files naming each other on exec lines are read into one list; past this depth reading
// stops with a message.
enum { MAX_EXEC_FILE_NESTING = 16 };

int CommandNesting;
bool CommandOverflow;

int ExecFileNesting;
bool ExecFileOverflow;

// A command file line is read into a buffer of this size; a longer line is refused.
enum { EXEC_LINE_BUFFER = 4096, EXEC_LINE_LIMIT = EXEC_LINE_BUFFER - 2 };

}

unsigned int SuperFastHash(const char *data, size_t len)
{
	return HashBytes<FExactBytes>(data, len);
}

unsigned int SuperFastHashI(const char *data, size_t len)
{
	return HashBytes<FFoldedBytes>(data, len);
}

unsigned int MakeKey(const char *s)
{
	if (s == nullptr)
	{
		return 0;
	}
	return SuperFastHashI(s, strlen(s));
}

unsigned int MakeKey(const char *s, size_t len)
{
	return SuperFastHashI(s, len);
}

//==========================================================================
//
// Buttons
//
//==========================================================================

FButtonStatus Button_Mlook, Button_Klook, Button_Use, Button_AltAttack,
	Button_Attack, Button_Speed, Button_MoveRight, Button_MoveLeft,
	Button_Strafe, Button_LookDown, Button_LookUp, Button_Back,
	Button_Forward, Button_Right, Button_Left, Button_MoveDown,
	Button_MoveUp, Button_Jump, Button_ShowScores, Button_Crouch,
	Button_Zoom, Button_Reload,
	Button_User1, Button_User2, Button_User3, Button_User4,
	Button_AM_PanLeft, Button_AM_PanRight, Button_AM_PanDown, Button_AM_PanUp,
	Button_AM_ZoomIn, Button_AM_ZoomOut;

// Sorted by key for FindButton; each key is MakeKey of its name.
const FActionMap ActionMaps[NUM_ACTIONS] =
{
	{ &Button_AM_PanLeft,	0x0d52d67b, "am_panleft" },
	{ &Button_User2,		0x125f5226, "user2" },
	{ &Button_Jump,			0x1eefa611, "jump" },
	{ &Button_Right,		0x201f1c55, "right" },
	{ &Button_Zoom,			0x20ccc4d5, "zoom" },
	{ &Button_Back,			0x23a99cd7, "back" },
	{ &Button_AM_ZoomIn,	0x41df90c2, "am_zoomin" },
	{ &Button_Reload,		0x426b69e7, "reload" },
	{ &Button_LookDown,		0x4463f43a, "lookdown" },
	{ &Button_AM_ZoomOut,	0x51f7a334, "am_zoomout" },
	{ &Button_User4,		0x534c30ee, "user4" },
	{ &Button_Attack,		0x5622bf42, "attack" },
	{ &Button_User1,		0x577712d0, "user1" },
	{ &Button_Klook,		0x57c25cb2, "klook" },
	{ &Button_Forward,		0x59f3e907, "forward" },
	{ &Button_MoveDown,		0x6167ce99, "movedown" },
	{ &Button_AltAttack,	0x676885b8, "altattack" },
	{ &Button_MoveLeft,		0x6fa41b84, "moveleft" },
	{ &Button_MoveRight,	0x818f08e6, "moveright" },
	{ &Button_AM_PanRight,	0x8197097b, "am_panright" },
	{ &Button_AM_PanUp,		0x8d89955e, "am_panup" },
	{ &Button_Mlook,		0xa2b62d8b, "mlook" },
	{ &Button_Crouch,		0xab2c3e71, "crouch" },
	{ &Button_Left,			0xb000b483, "left" },
	{ &Button_LookUp,		0xb62b1e49, "lookup" },
	{ &Button_User3,		0xb6f8fe92, "user3" },
	{ &Button_Strafe,		0xb7e6a54b, "strafe" },
	{ &Button_AM_PanDown,	0xce301c81, "am_pandown" },
	{ &Button_ShowScores,	0xd5897c73, "showscores" },
	{ &Button_Speed,		0xe0ccb317, "speed" },
	{ &Button_Use,			0xe0cfc260, "use" },
	{ &Button_MoveUp,		0xfdd701c7, "moveup" },
};

// Releasing the mouse-look button also centres the view.
CVAR(Bool, lookspring, true, CVF_ARCHIVE);

// Bit 15 of a key code marks a double click; buttons see only the key itself.
static const int BUTTON_KEY_MASK = 0x7FFF;
static const uint16_t KEYLESS_PRESS = 0xFFFF;

bool FButtonStatus::PressKey(int keynum)
{
	keynum &= BUTTON_KEY_MASK;

	if (keynum == 0)
	{
		// A press from a command without a key holds the button on its own.
		Keys[0] = KEYLESS_PRESS;
		for (int i = MAX_KEYS - 1; i > 0; --i)
		{
			Keys[i] = 0;
		}
	}
	else
	{
		int open = -1;
		for (int i = MAX_KEYS - 1; i >= 0; --i)
		{
			if (Keys[i] == 0)
			{
				open = i;
			}
			else if (Keys[i] == keynum)
			{
				return false;
			}
		}
		if (open < 0)
		{
			Printf("More than %u keys pressed for a single action!\n", unsigned(MAX_KEYS));
			return false;
		}
		Keys[open] = uint16_t(keynum);
	}
	bool wasdown = bDown;
	bDown = bWentDown = true;
	return !wasdown;
}

bool FButtonStatus::ReleaseKey(int keynum)
{
	bool wasdown = bDown;

	keynum &= BUTTON_KEY_MASK;

	if (keynum == 0)
	{
		for (int i = MAX_KEYS - 1; i >= 0; --i)
		{
			Keys[i] = 0;
		}
		bWentUp = true;
		bDown = false;
	}
	else
	{
		int numdown = 0, match = -1;
		for (int i = MAX_KEYS - 1; i >= 0; --i)
		{
			if (Keys[i] != 0)
			{
				++numdown;
				if (Keys[i] == keynum)
				{
					match = i;
				}
			}
		}
		if (match < 0)
		{
			return false;
		}
		Keys[match] = 0;
		bWentUp = true;
		if (--numdown == 0)
		{
			bDown = false;
		}
	}
	return wasdown && !bDown;
}

FButtonStatus *FindButton(unsigned int key)
{
	int min = 0, max = NUM_ACTIONS - 1;

	while (min <= max)
	{
		int mid = (min + max) / 2;
		unsigned int seekey = ActionMaps[mid].Key;
		if (seekey == key)
		{
			return ActionMaps[mid].Button;
		}
		else if (seekey < key)
		{
			min = mid + 1;
		}
		else
		{
			max = mid - 1;
		}
	}
	return nullptr;
}

void ResetButtonStates()
{
	for (const FActionMap &action : ActionMaps)
	{
		FButtonStatus *button = action.Button;
		if (button != &Button_Mlook && button != &Button_Klook)
		{
			button->ReleaseKey(0);
		}
		button->ResetTriggers();
	}
}

void ResetButtonTriggers()
{
	for (const FActionMap &action : ActionMaps)
	{
		action.Button->ResetTriggers();
	}
}

int ListActionCommands(const char *pattern)
{
	int count = 0;
	for (const FActionMap &action : ActionMaps)
	{
		for (char sign : { '+', '-' })
		{
			FString name;
			name << sign << action.Name;
			if (pattern == nullptr || CheckWildcards(pattern, name))
			{
				Printf("%s\n", name.GetChars());
				count++;
			}
		}
	}
	return count;
}

//==========================================================================
//
// Deferred commands
//
//==========================================================================

// The rest of a command text after a wait, run once the wait is over. Travels in savegames.
class DWaitingCommand : public DThinker
{
	DECLARE_CLASS(DWaitingCommand, DThinker)
public:
	DWaitingCommand(const char *cmd, int tics);
	void Serialize(FArchive &arc) override;
	void Tick() override;

private:
	// For loading.
	DWaitingCommand();

	FString Command;
	int TicsLeft;
	// The text came from outside data (a savegame, or text that ran in the unsafe mode when this
	// wait was met): it runs in the unsafe mode too, to its very end. Null for the user's text.
	const char *UnsafeOrigin = nullptr;
};

bool UnsafeExecutionContext;
const char UnsafeFromSavegame[] = "a savegame";
const char UnsafeFromAddon[] = "an add-on";
const char *UnsafeExecutionOrigin = UnsafeFromSavegame;

bool C_IsAddonLump(int lump)
{
	return lump >= 0 && Wads.GetLumpFile(lump) > Wads.GetIwadNum();
}

IMPLEMENT_CLASS(DWaitingCommand)

DWaitingCommand::DWaitingCommand()
{
	TicsLeft = 1;
}

// Waiting commands keep a list of their own, so that a wait counts game tics in every game state
// and a level change (a -warp or -playdemo start included) does not drop the rest of the text.
DWaitingCommand::DWaitingCommand(const char *cmd, int tics)
	: DThinker(STAT_WAITINGCOMMAND), Command(cmd), TicsLeft(tics + 1),
	  UnsafeOrigin(UnsafeExecutionContext ? UnsafeExecutionOrigin : nullptr)
{
}

void C_RunWaitingCommands()
{
	DThinker::RunThinkerList(STAT_WAITINGCOMMAND);
}

void C_ClearWaitingCommands()
{
	TThinkerIterator<DWaitingCommand> it(STAT_WAITINGCOMMAND);
	DWaitingCommand *waiting;
	while ((waiting = it.Next()) != nullptr)
	{
		waiting->Destroy();
	}
}

void DWaitingCommand::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << Command << TicsLeft;
	if (arc.IsLoading())
	{
		// A savegame may come from anyone: its command text runs with unsafe commands refused.
		UnsafeOrigin = UnsafeFromSavegame;
		// A count already used up would never reach 0 again: the text runs at the next tic.
		if (TicsLeft < 1)
		{
			TicsLeft = 1;
		}
	}
}

void DWaitingCommand::Tick()
{
	if (--TicsLeft == 0)
	{
		// Destroyed before the text runs: the text may end the level and with it every thinker.
		FString text = Command;
		const char *origin = UnsafeOrigin;
		Destroy();
		FUnsafeExecutionScope scope(origin, origin != nullptr);
		AddCommandString(text.GetChars(), 0);
	}
}

// A command met during start-up, run once start-up is over. Never saved.
class DStoredCommand : public DThinker
{
	DECLARE_CLASS(DStoredCommand, DThinker)
public:
	DStoredCommand(FConsoleCommand *com, const char *cmd);
	void Tick() override;

private:
	// A stored command has no meaning in a savegame: one read from there ends at once.
	DStoredCommand();

	FConsoleCommand *Command;
	FString Text;
	// As for a waiting command: the origin of text that met the command in the unsafe mode.
	const char *UnsafeOrigin;
};

IMPLEMENT_CLASS(DStoredCommand)

DStoredCommand::DStoredCommand()
{
	Command = nullptr;
	UnsafeOrigin = nullptr;
	Destroy();
}

DStoredCommand::DStoredCommand(FConsoleCommand *command, const char *cmd)
	: Command(command), Text(cmd), UnsafeOrigin(UnsafeExecutionContext ? UnsafeExecutionOrigin : nullptr)
{
}

void DStoredCommand::Tick()
{
	if (Text.IsNotEmpty() && Command != nullptr)
	{
		// An alias may have been deleted since the command was stored: run it only while the
		// name still leads to the same command, never through a stale pointer.
		const char *start;
		size_t len;
		const char *name = CommandName(Text.GetChars(), &start, &len);
		FConsoleCommand *com = FindNameInHashTable(Commands, name, len);
		if (com == Command)
		{
			FUnsafeExecutionScope scope(UnsafeOrigin, UnsafeOrigin != nullptr);
			FCommandLine args(Text.GetChars());
			com->Run(args, players[consoleplayer].mo, 0);
		}
	}
	Destroy();
}

//==========================================================================
//
// Command lines
//
//==========================================================================

FCommandLine::FCommandLine(const char *commandline, bool no_escapes)
	: cmd(commandline != nullptr ? commandline : ""), _argc(-1), _argv(nullptr), argsize(0),
	  noescapes(no_escapes)
{
}

FCommandLine::~FCommandLine()
{
	delete[] _argv;
}

int FCommandLine::argc()
{
	if (_argc == -1)
	{
		argsize = ParseCommandLine(cmd, &_argc, nullptr, noescapes);
	}
	return _argc;
}

char *FCommandLine::operator[](int i)
{
	if (_argv == nullptr)
	{
		// Counted again right here: a $variable argument may have changed length since argc()
		// counted, and the block must fit what is written into it now.
		int count;
		argsize = ParseCommandLine(cmd, &count, nullptr, noescapes);
		_argc = count;
		size_t ptrs = count > 0 ? size_t(count) : 1;
		size_t words = (argsize + sizeof(char *) - 1) / sizeof(char *);
		_argv = new char *[ptrs + words + 1];
		_argv[0] = reinterpret_cast<char *>(_argv + ptrs);
		ParseCommandLine(cmd, &count, _argv, noescapes);
	}
	assert(i >= 0 && i < _argc);
	return _argv[i];
}

void FCommandLine::Shift()
{
	if (argc() < 1)
	{
		return;
	}
	(*this)[0];		// builds the block
	for (int i = 1; i < _argc; ++i)
	{
		_argv[i - 1] = _argv[i];
	}
}

size_t ParseCommandLine(const char *args, int *argc, char **argv, bool no_escapes)
{
	int count = 0;
	size_t size = 0;
	char *buffplace = argv != nullptr ? argv[0] : nullptr;

	for (;;)
	{
		while (*args != 0 && IsBlank(*args))
		{
			args++;
		}
		if (*args == 0)
		{
			break;
		}
		if (*args == '"')
		{
			// A quoted argument, with its escapes; never a variable.
			if (argv != nullptr)
			{
				argv[count] = buffplace + size;
			}
			count++;
			args++;
			char stuff;
			do
			{
				stuff = *args++;
				if (!no_escapes && stuff == '\\' && *args == '"')
				{
					stuff = '"';
					args++;
				}
				else if (!no_escapes && stuff == '\\' && *args == '\\')
				{
					args++;
				}
				else if (!no_escapes && stuff == '\\' && *args == 'c')
				{
					stuff = '\034';
					args++;
				}
				else if (stuff == '"')
				{
					stuff = 0;
				}
				else if (stuff == 0)
				{
					args--;
				}
				if (argv != nullptr)
				{
					buffplace[size] = stuff;
				}
				size++;
			} while (stuff != 0);
		}
		else
		{
			const char *start = args++, *end;
			while (*args != 0 && !IsBlank(*args) && *args != '"')
			{
				args++;
			}
			FBaseCVar *var;
			FString value;
			if (*start == '$' && (var = FindCVarSub(start + 1, int(args - start - 1))) != nullptr)
			{
				value = var->GetGenericRep(CVT_String).String;
				start = value.GetChars();
				end = start + value.Len();
			}
			else
			{
				end = args;
			}
			if (argv != nullptr)
			{
				argv[count] = buffplace + size;
				memcpy(buffplace + size, start, size_t(end - start));
				buffplace[size + size_t(end - start)] = 0;
			}
			size += size_t(end - start) + 1;
			count++;
		}
	}
	*argc = count;
	return size;
}

//==========================================================================
//
// The command table
//
//==========================================================================

FConsoleCommand *Commands[COMMAND_HASH_SIZE];
bool ParsingKeyConf;
bool ParsingAddonKeyConf;
FString StoredWarp;

// The button forms complete on Tab like any command name.
static bool ButtonsTabbed;

FConsoleCommand::FConsoleCommand(const char *name, CCmdRun runFunc)
	: m_Next(nullptr), m_Prev(nullptr), m_RunFunc(runFunc)
{
	if (!ButtonsTabbed)
	{
		ButtonsTabbed = true;
		for (const FActionMap &action : ActionMaps)
		{
			FString tname;
			tname << '+' << action.Name;
			C_AddTabCommand(tname);
			tname = FString();
			tname << '-' << action.Name;
			C_AddTabCommand(tname);
		}
	}

	m_Name = copystring(name != nullptr ? name : "");

	if (!AddToHash(Commands))
	{
		Printf("FConsoleCommand c'tor: %s exists\n", m_Name);
	}
	else
	{
		C_AddTabCommand(m_Name);
	}
}

FConsoleCommand::~FConsoleCommand()
{
	// A command that never entered the table added no completion of its own either.
	if (m_Prev != nullptr)
	{
		*m_Prev = m_Next;
		if (m_Next != nullptr)
		{
			m_Next->m_Prev = m_Prev;
		}
		C_RemoveTabCommand(m_Name);
	}
	delete[] m_Name;
}

void FConsoleCommand::PrintCommand()
{
	Printf("%s\n", m_Name);
}

void FConsoleCommand::Run(FCommandLine &argv, APlayerPawn *who, int key)
{
	if (m_RunFunc != nullptr)
	{
		m_RunFunc(argv, who, key);
	}
}

bool FConsoleCommand::AddToHash(FConsoleCommand **table)
{
	FConsoleCommand **bucket = &table[MakeKey(m_Name) % COMMAND_HASH_SIZE];
	FConsoleCommand *insert;

	if (ScanChainForName(*bucket, m_Name, strlen(m_Name), &insert) != nullptr)
	{
		return false;
	}
	if (insert != nullptr)
	{
		m_Next = insert->m_Next;
		if (m_Next != nullptr)
		{
			m_Next->m_Prev = &m_Next;
		}
		insert->m_Next = this;
		m_Prev = &insert->m_Next;
	}
	else
	{
		m_Next = *bucket;
		*bucket = this;
		m_Prev = bucket;
		if (m_Next != nullptr)
		{
			m_Next->m_Prev = &m_Next;
		}
	}
	return true;
}

FConsoleCommand *FConsoleCommand::FindByName(const char *name)
{
	if (name == nullptr)
	{
		return nullptr;
	}
	return FindNameInHashTable(Commands, name, strlen(name));
}

FConsoleCommand *ScanChainForName(FConsoleCommand *start, const char *name, size_t namelen,
	FConsoleCommand **prev)
{
	*prev = nullptr;
	while (start != nullptr)
	{
		int comp = strncasecmp(start->m_Name, name, namelen);
		if (comp > 0)
		{
			return nullptr;
		}
		else if (comp == 0 && start->m_Name[namelen] == 0)
		{
			return start;
		}
		*prev = start;
		start = start->m_Next;
	}
	return nullptr;
}

FConsoleCommand *FindNameInHashTable(FConsoleCommand **table, const char *name, size_t namelen)
{
	FConsoleCommand *dummy;
	return ScanChainForName(table[MakeKey(name, namelen) % COMMAND_HASH_SIZE], name, namelen, &dummy);
}

int DumpHash(FConsoleCommand **table, bool aliases, const char *pattern)
{
	int count = 0;

	for (int bucket = 0; bucket < COMMAND_HASH_SIZE; ++bucket)
	{
		for (FConsoleCommand *cmd = table[bucket]; cmd != nullptr; cmd = cmd->m_Next)
		{
			if (pattern != nullptr && !CheckWildcards(pattern, cmd->m_Name))
			{
				continue;
			}
			if (cmd->IsAlias())
			{
				if (aliases)
				{
					++count;
					static_cast<FConsoleAlias *>(cmd)->PrintAlias();
				}
			}
			else if (!aliases)
			{
				++count;
				cmd->PrintCommand();
			}
		}
	}
	return count;
}

//==========================================================================
//
// Running commands
//
//==========================================================================

void C_DoCommand(const char *cmd, int keynum)
{
	if (cmd == nullptr)
	{
		return;
	}

	// start includes the opening quote of a quoted name, so that the tokenizer sees the name as
	// one argument.
	const char *start;
	size_t len;
	const char *beg = CommandName(cmd, &start, &len);

	if (ParsingKeyConf && !NameIsOneOf(beg, len, KeyConfCommands, int(countof(KeyConfCommands))))
	{
		Printf("Invalid command for KEYCONF: %s\n", beg);
		return;
	}

	// The plus and minus forms of the buttons.
	if (len >= 1 && (*beg == '+' || *beg == '-'))
	{
		FButtonStatus *button = FindButton(MakeKey(beg + 1, len - 1));
		if (button != nullptr)
		{
			if (*beg == '+')
			{
				button->PressKey(keynum);
			}
			else
			{
				button->ReleaseKey(keynum);
				if (button == &Button_Mlook && lookspring)
				{
					Net_WriteByte(DEM_VIEWLEVEL);
				}
			}
			return;
		}
	}

	FConsoleCommand *com = FindNameInHashTable(Commands, beg, len);
	if (com != nullptr)
	{
		if (UnsafeExecutionContext && com->IsUnsafe())
		{
			Printf("Refused \"%.*s\": it cannot run from %s\n", int(len), beg, UnsafeExecutionOrigin);
			return;
		}
		if (gamestate == GS_STARTUP && !ParsingKeyConf &&
			!NameIsOneOf(beg, len, StartupCommands, int(countof(StartupCommands))))
		{
			// Most commands need the engine running; they wait for the end of start-up. A warp
			// waits for the first map.
			if (len == 4 && strncasecmp(beg, "warp", 4) == 0)
			{
				StoredWarp = start;
			}
			else
			{
				new DStoredCommand(com, start);
			}
		}
		else
		{
			FCommandLine args(start);
			com->Run(args, players[consoleplayer].mo, keynum);
		}
		return;
	}

	FBaseCVar *var = FindCVarSub(beg, int(len));
	if (var != nullptr)
	{
		FCommandLine args(start);
		if (args.argc() >= 2)
		{
			// Outside data may not change what the settings file keeps, except the settings an
			// add-on defined itself.
			if (UnsafeExecutionContext && !var->OutsideDataMaySet())
			{
				Printf("Refused \"%s\": it cannot be set from %s\n", var->GetName(), UnsafeExecutionOrigin);
				return;
			}
			var->CmdSet(args[1]);
		}
		else
		{
			Printf("\"%s\" is \"%s\"\n", var->GetName(), var->GetGenericRep(CVT_String).String);
		}
		return;
	}

	Printf("Unknown command \"%.*s\"\n", int(len), beg);
}

namespace
{

// Counts one level of nested command texts for as long as it lives; unwinds with errors too.
struct FCommandNestingGuard
{
	FCommandNestingGuard() { ++CommandNesting; }
	~FCommandNestingGuard()
	{
		if (--CommandNesting == 0)
		{
			CommandOverflow = false;
		}
	}
};

}

void AddCommandString(char *cmd, int keynum)
{
	if (cmd == nullptr || CommandOverflow)
	{
		return;
	}
	if (CommandNesting >= MAX_COMMAND_NESTING)
	{
		// Commands that keep running each other: stop the whole run, not just this level, so
		// that a text running itself twice does not branch on for ever.
		Printf("Commands nested more than %d deep; the rest is not run\n", int(MAX_COMMAND_NESTING));
		CommandOverflow = true;
		return;
	}
	FCommandNestingGuard nesting;

	while (*cmd != 0 && !CommandOverflow)
	{
		char *brkpt = cmd + (CommandEnd(cmd) - cmd);
		bool more = *brkpt == ';';
		if (more)
		{
			*brkpt = 0;
		}

		while (*cmd != 0 && IsBlank(*cmd))
		{
			cmd++;
		}
		if (*cmd != 0)
		{
			// wait must be written in lower case.
			if (!ParsingKeyConf && strncmp(cmd, "wait", 4) == 0 && (cmd[4] == 0 || cmd[4] == ' '))
			{
				long tics = 1;
				if (cmd[4] == ' ')
				{
					tics = strtol(cmd + 5, nullptr, 0);
				}
				if (tics > 0)
				{
					if (tics > INT_MAX - 1)
					{
						tics = INT_MAX - 1;
					}
					if (more)
					{
						// The rest runs later and no longer knows which key started it.
						*brkpt = ';';
						new DWaitingCommand(brkpt, int(tics));
					}
					return;
				}
			}
			else
			{
				C_DoCommand(cmd, keynum);
			}
		}
		if (more)
		{
			*brkpt = ';';
		}
		cmd = brkpt + (more ? 1 : 0);
	}
}

void AddCommandString(const char *text, int keynum)
{
	if (text == nullptr)
	{
		return;
	}
	FString copy = text;
	AddCommandString(copy.LockBuffer(), keynum);
	copy.UnlockBuffer();
}

namespace
{

// How deep aliases may call aliases in a text checked for an add-on; deeper counts as unsafe.
enum { MAX_ADDON_ALIAS_DEPTH = 8 };

bool IsSafeTextForAddon(const char *text, int depth, FString *culprit);

// One command of a text, classified as C_DoCommand would run it.
bool IsSafeCommandForAddon(const char *cmd, int depth, FString *culprit)
{
	const char *start;
	size_t len;
	const char *beg = CommandName(cmd, &start, &len);
	if (len == 0)
	{
		return true;
	}
	if ((*beg == '+' || *beg == '-') && FindButton(MakeKey(beg + 1, len - 1)) != nullptr)
	{
		return true;
	}
	FConsoleCommand *com = FindNameInHashTable(Commands, beg, len);
	if (com != nullptr)
	{
		if (com->IsAlias())
		{
			if (depth >= MAX_ADDON_ALIAS_DEPTH)
			{
				if (culprit != nullptr)
				{
					culprit->Format("aliases nested more than %d deep", int(MAX_ADDON_ALIAS_DEPTH));
				}
				return false;
			}
			// The text the alias would run with this command's arguments put in.
			FString body = static_cast<FConsoleAlias *>(com)->GetCommand();
			FCommandLine args(start);
			FString expanded = SubstituteAliasParams(body, args);
			return IsSafeTextForAddon(expanded.GetChars(), depth + 1, culprit);
		}
		if (com->IsUnsafe())
		{
			if (culprit != nullptr)
			{
				*culprit = com->GetName();
			}
			return false;
		}
		return true;
	}
	FBaseCVar *var = FindCVarSub(beg, int(len));
	if (var != nullptr && !var->OutsideDataMaySet())
	{
		FCommandLine args(start);
		if (args.argc() >= 2)
		{
			if (culprit != nullptr)
			{
				culprit->Format("a change of %s", var->GetName());
			}
			return false;
		}
	}
	// Reading a variable, setting one outside data may set, or a word that names nothing.
	return true;
}

bool IsSafeTextForAddon(const char *text, int depth, FString *culprit)
{
	// Split as AddCommandString splits, one command at a time, each ended with its NUL.
	FString copy = text;
	char *cmd = copy.LockBuffer();
	bool safe = true;
	while (safe && *cmd != 0)
	{
		char *brkpt = cmd + (CommandEnd(cmd) - cmd);
		bool more = *brkpt == ';';
		*brkpt = 0;
		safe = IsSafeCommandForAddon(cmd, depth, culprit);
		cmd = brkpt + (more ? 1 : 0);
	}
	copy.UnlockBuffer();
	return safe;
}

}

bool C_IsSafeForAddon(const char *text, FString *culprit)
{
	return text == nullptr || IsSafeTextForAddon(text, 0, culprit);
}

//==========================================================================
//
// Aliases
//
//==========================================================================

FConsoleAlias::FConsoleAlias(const char *name, const char *command, bool noSave)
	: FConsoleCommand(name, nullptr), bRunning(false), bKill(false)
{
	m_Command[noSave ? 1 : 0] = command;
	bDoSubstitution = command != nullptr && strchr(command, '%') != nullptr;
	bFromAddon = noSave && ParsingKeyConf && ParsingAddonKeyConf;
}

FConsoleAlias::~FConsoleAlias()
{
	m_Command[1] = m_Command[0] = FString();
}

void FConsoleAlias::PrintAlias()
{
	if (m_Command[0].IsNotEmpty())
	{
		Printf(COLOR_ESC "K" "%s : %s\n", m_Name, m_Command[0].GetChars());
	}
	if (m_Command[1].IsNotEmpty())
	{
		Printf(COLOR_ESC "I" "%s : %s\n", m_Name, m_Command[1].GetChars());
	}
}

void FConsoleAlias::Archive(FConfigFile *f)
{
	// The settings may be written while the alias runs (writeini, or quit ending the program
	// from inside it): its saved text is then the one its run keeps aside.
	const FString &command = m_Command[0].IsEmpty() && bRunning && RunningSlot == 0 ?
		RunningText : m_Command[0];
	if (f != nullptr && command.IsNotEmpty())
	{
		f->SetValueForKey("Name", m_Name, true);
		f->SetValueForKey("Command", command, true);
	}
}

void FConsoleAlias::Realias(const char *command, bool noSave)
{
	// Slot 1 is empty while it runs; it still holds the alias's text.
	if (!noSave && (m_Command[1].IsNotEmpty() || (bRunning && RunningSlot == 1)))
	{
		// Once made by KEYCONF, an alias stays out of the settings file.
		noSave = true;
	}
	m_Command[noSave ? 1 : 0] = command;
	bDoSubstitution = command != nullptr && strchr(command, '%') != nullptr;
	bKill = false;
	if (noSave)
	{
		// Whoever wrote the text last decides how it runs: the user's own text runs as typed.
		bFromAddon = ParsingKeyConf && ParsingAddonKeyConf;
	}
}

void FConsoleAlias::SafeDelete()
{
	if (!bRunning)
	{
		delete this;
	}
	else
	{
		bKill = true;
	}
}

void FConsoleAlias::Run(FCommandLine &args, APlayerPawn *who, int key)
{
	(void)who;
	if (bRunning)
	{
		Printf("Alias %s tried to recurse.\n", m_Name);
		return;
	}

	int index = m_Command[1].IsNotEmpty() ? 1 : 0;
	RunningSlot = index;
	FString savedcommand = m_Command[index];
	RunningText = savedcommand;
	FString mycommand;
	m_Command[index] = FString();

	if (bDoSubstitution)
	{
		mycommand = SubstituteAliasParams(savedcommand, args);
	}
	else
	{
		mycommand = savedcommand;
	}

	// Restores the alias however its run ends, an error thrown by one of its commands included,
	// so that the alias is neither left empty nor left marked as running.
	auto finish = [&]()
	{
		bRunning = false;
		RunningText = FString();
		if (m_Command[index].IsEmpty())
		{
			m_Command[index] = savedcommand;
		}
	};

	bRunning = true;
	try
	{
		// An add-on's KEYCONF text runs as outside data does, whoever calls the alias.
		FUnsafeExecutionScope scope(UnsafeFromAddon, index == 1 && bFromAddon);
		AddCommandString(mycommand.LockBuffer(), key);
	}
	catch (...)
	{
		finish();
		if (bKill)
		{
			delete this;
		}
		throw;
	}
	finish();
	if (bKill)
	{
		// Deleted during its own run: the deletion waited until now.
		delete this;
	}
}

FString SubstituteAliasParams(FString &command, FCommandLine &args)
{
	const char *p = command.GetChars(), *start = p;
	FString buf;
	bool inquote = false;

	while (*p != 0)
	{
		if (p[0] == '%' && ((p[1] >= '0' && p[1] <= '9') || p[1] == '{'))
		{
			buf.AppendCStrPart(start, size_t(p - start));

			bool braced = p[1] == '{';
			const char *q = p + 1 + (braced ? 1 : 0);
			// Digits only, saturating: an argument number too large to exist inserts nothing.
			unsigned long argnum = 0;
			while (*q >= '0' && *q <= '9')
			{
				if (argnum < 100000000ul)
				{
					argnum = argnum * 10 + unsigned(*q - '0');
				}
				q++;
			}
			if ((!braced || *q == '}') && argnum < (unsigned long)args.argc())
			{
				buf += args[int(argnum)];
			}
			if (braced && *q == '}')
			{
				q++;
			}
			p = start = q;
		}
		else if (p[0] == '%' && p[1] == '%')
		{
			buf.AppendCStrPart(start, size_t(p - start + 1));
			start = p = p + 2;
		}
		else if (p[0] == '%' && p[1] == '"')
		{
			// %" opens a quoted stretch in which substitution still happens.
			if (!inquote)
			{
				inquote = true;
				buf.AppendCStrPart(start, size_t(p - start));
				start = p + 1;
			}
			else
			{
				inquote = false;
			}
			p += 2;
		}
		else if (p[0] == '\\' && p[1] == '"')
		{
			p += 2;
		}
		else if (p[0] == '"')
		{
			if (!inquote)
			{
				// A plain quoted stretch is copied as it is.
				p++;
				while (*p != 0 && (*p != '"' || p[-1] == '\\'))
				{
					p++;
				}
				if (*p != 0)
				{
					p++;
				}
			}
			else
			{
				inquote = false;
				p++;
			}
		}
		else
		{
			p++;
		}
	}
	if (p > start)
	{
		buf.AppendCStrPart(start, size_t(p - start));
	}
	return buf;
}

void C_SetAlias(const char *name, const char *cmd)
{
	FConsoleCommand *prev;
	FConsoleCommand *alias = ScanChainForName(Commands[MakeKey(name) % COMMAND_HASH_SIZE], name,
		strlen(name), &prev);
	if (alias != nullptr)
	{
		if (!alias->IsAlias())
		{
			return;
		}
		FConsoleAlias *old = static_cast<FConsoleAlias *>(alias);
		if (old->IsRunning())
		{
			// Never freed under its own run: it takes the new command instead.
			old->Realias(cmd, false);
			return;
		}
		delete old;
	}
	new FConsoleAlias(name, cmd, false);
}

void C_ArchiveAliases(FConfigFile *f)
{
	for (int bucket = 0; bucket < COMMAND_HASH_SIZE; ++bucket)
	{
		for (FConsoleCommand *alias = Commands[bucket]; alias != nullptr; alias = alias->m_Next)
		{
			if (alias->IsAlias())
			{
				static_cast<FConsoleAlias *>(alias)->Archive(f);
			}
		}
	}
}

void C_ClearAliases()
{
	for (int bucket = 0; bucket < COMMAND_HASH_SIZE; ++bucket)
	{
		FConsoleCommand *alias = Commands[bucket];
		while (alias != nullptr)
		{
			FConsoleCommand *next = alias->m_Next;
			if (alias->IsAlias())
			{
				static_cast<FConsoleAlias *>(alias)->SafeDelete();
			}
			alias = next;
		}
	}
}

UNSAFE_CCMD(alias)
{
	if (argv.argc() == 1)
	{
		Printf("Current alias commands:\n");
		DumpHash(Commands, true);
		return;
	}

	FConsoleCommand *prev;
	FConsoleCommand **chain = &Commands[MakeKey(argv[1]) % COMMAND_HASH_SIZE];
	FConsoleCommand *found = ScanChainForName(*chain, argv[1], strlen(argv[1]), &prev);

	if (argv.argc() == 2)
	{
		// Remove the alias.
		if (found != nullptr)
		{
			if (found->IsAlias())
			{
				static_cast<FConsoleAlias *>(found)->SafeDelete();
			}
			else
			{
				Printf("%s is a normal command\n", found->m_Name);
			}
		}
	}
	else if (found != nullptr)
	{
		if (found->IsAlias())
		{
			static_cast<FConsoleAlias *>(found)->Realias(argv[2], ParsingKeyConf);
		}
		else
		{
			Printf("%s is a normal command\n", found->m_Name);
		}
	}
	else
	{
		new FConsoleAlias(argv[1], argv[2], ParsingKeyConf);
	}
}

UNSAFE_CCMD(clearaliases)
{
	C_ClearAliases();
}

CCMD(cmdlist)
{
	const char *filter = argv.argc() == 1 ? nullptr : argv[1];
	int count = ListActionCommands(filter);
	count += DumpHash(Commands, false, filter);
	Printf("%d commands\n", count);
}

CCMD(key)
{
	for (int i = 1; i < argv.argc(); ++i)
	{
		Printf(" 0x%08x\n", MakeKey(argv[i]));
	}
}

//==========================================================================
//
// Command files and the start-up command list
//
//==========================================================================

void FExecList::AddCommand(const char *cmd, const char *file)
{
	do
	{
		bool pullin = file != nullptr && strncasecmp(cmd, "pullin", 6) == 0 && isspace((unsigned char)cmd[6]);
		bool exec = strncasecmp(cmd, "exec", 4) == 0 && isspace((unsigned char)cmd[4]);
		if (!pullin && !exec)
		{
			Commands.Push(cmd);
			return;
		}
		// Only the words up to the end of this command name files: what follows a semicolon is
		// command text of its own, kept in the list after the files' commands.
		const char *end = CommandEnd(cmd);
		FString own(cmd, size_t(end - cmd));
		FCommandLine argv(own.GetChars());
		if (pullin)
		{
			C_SearchForPullins(this, file, argv);
		}
		else
		{
			// The named files' commands come here, before this file's later lines.
			for (int i = 1; i < argv.argc(); ++i)
			{
				C_ParseExecFile(argv[i], this);
			}
		}
		cmd = *end == ';' ? end + 1 : end;
		while (*cmd != 0 && IsBlank(*cmd))
		{
			cmd++;
		}
	} while (*cmd != 0);
}

void FExecList::ExecCommands() const
{
	for (unsigned i = 0; i < Commands.Size(); ++i)
	{
		AddCommandString(Commands[i].GetChars(), 0);
	}
}

void FExecList::AddPullins(TArray<FString> &wads) const
{
	for (unsigned i = 0; i < Pullins.Size(); ++i)
	{
		D_AddFile(wads, Pullins[i], true, -1);
	}
}

namespace
{

// Counts one level of command files read into one list; unwinds with errors too.
struct FExecNestingGuard
{
	FExecNestingGuard() { ++ExecFileNesting; }
	~FExecNestingGuard()
	{
		if (--ExecFileNesting == 0)
		{
			ExecFileOverflow = false;
		}
	}
};

}

FExecList *C_ParseExecFile(const char *file, FExecList *exec)
{
	if (ExecFileOverflow)
	{
		return exec;
	}
	if (ExecFileNesting >= MAX_EXEC_FILE_NESTING)
	{
		// A file that names itself, directly or through others: stop reading altogether.
		Printf("Could not exec \"%s\": command files nested more than %d deep\n", file,
			int(MAX_EXEC_FILE_NESTING));
		ExecFileOverflow = true;
		return exec;
	}
	FExecNestingGuard nesting;

	FILE *f = fopen(file, "r");
	if (f == nullptr)
	{
		Printf("Could not open \"%s\"\n", file);
		return exec;
	}

	char readbuf[EXEC_LINE_BUFFER];
	int lineno = 0;
	for (;;)
	{
		// fgets puts its terminator in the last place only when it fills the buffer; the length
		// of the text cannot tell, since a NUL byte in the line ends the text early.
		readbuf[EXEC_LINE_LIMIT] = 1;
		if (ExecFileOverflow || fgets(readbuf, EXEC_LINE_LIMIT + 1, f) == nullptr)
		{
			break;
		}
		lineno++;
		bool filled = readbuf[EXEC_LINE_LIMIT] == 0 && readbuf[EXEC_LINE_LIMIT - 1] != '\n';
		size_t len = strlen(readbuf);
		if (len > 0 && readbuf[len - 1] == '\n')
		{
			readbuf[--len] = 0;
		}
		else if (filled)
		{
			// The buffer filled before the line ended. A line that ends exactly here is whole;
			// a longer one is refused, so that its rest never runs as a command of its own.
			int c = fgetc(f);
			if (c != '\n' && c != EOF)
			{
				while (c != '\n' && c != EOF)
				{
					c = fgetc(f);
				}
				Printf("Line %d of \"%s\" is longer than %d characters and was skipped\n", lineno,
					file, int(EXEC_LINE_LIMIT));
				continue;
			}
		}

		// Comments begin with two slashes outside double quotes.
		long stop = long(len) - 1;
		long comment = 0;
		bool inQuote = false;
		while (comment < stop)
		{
			if (readbuf[comment] == '"')
			{
				inQuote = !inQuote;
			}
			else if (!inQuote && readbuf[comment] == '/' && readbuf[comment + 1] == '/')
			{
				break;
			}
			comment++;
		}
		if (comment == 0)
		{
			// An empty line, a comment from the first character, or a line of one character.
			continue;
		}
		else if (comment < stop)
		{
			readbuf[comment] = 0;
		}

		if (exec == nullptr)
		{
			exec = new FExecList;
		}
		exec->AddCommand(readbuf, file);
	}
	if (ferror(f))
	{
		Printf("Error parsing \"%s\"\n", file);
	}
	fclose(f);
	return exec;
}

bool C_ExecFile(const char *file)
{
	// Freed also when an error in one of the commands ends the run.
	std::unique_ptr<FExecList> exec(C_ParseExecFile(file, nullptr));
	if (exec == nullptr)
	{
		return false;
	}
	exec->ExecCommands();
	if (exec->Pullins.Size() > 0)
	{
		Printf(COLOR_BOLD "Notice: Pullin files were ignored.\n");
	}
	return true;
}

void C_SearchForPullins(FExecList *exec, const char *file, FCommandLine &argv)
{
	assert(exec != NULL);
	assert(file != NULL);

	const char *lastSlash = strrchr(file, '/');
	const char *lastBackslash = strrchr(file, '\\');
	if (lastSlash == nullptr || (lastBackslash != nullptr && lastBackslash > lastSlash))
	{
		lastSlash = lastBackslash;
	}

	for (int i = 1; i < argv.argc(); ++i)
	{
		// A file next to the command file is preferred to one in the working folder.
		if (lastSlash != nullptr)
		{
			FString path(file, size_t(lastSlash - file) + 1);
			path += argv[i];
			if (FileExists(path))
			{
				exec->Pullins.Push(path);
				continue;
			}
		}
		exec->Pullins.Push(argv[i]);
	}
}

FExecList *C_ParseCmdLineParams(FExecList *exec)
{
	if (Args == nullptr)
	{
		return exec;
	}
	for (int currArg = 1; currArg < Args->NumArgs(); )
	{
		if (*Args->GetArg(currArg++) != '+')
		{
			continue;
		}
		// The command's own arguments run up to the next option or command.
		int argstart = currArg - 1;
		int cmdlen = 1;
		while (currArg < Args->NumArgs())
		{
			char first = *Args->GetArg(currArg);
			if (first == '-' || first == '+')
			{
				break;
			}
			currArg++;
			cmdlen++;
		}

		FString cmdString = BuildString(cmdlen, Args->GetArgList(argstart));
		if (cmdString.IsNotEmpty())
		{
			if (exec == nullptr)
			{
				exec = new FExecList;
			}
			exec->AddCommand(cmdString.GetChars() + 1);
		}
	}
	return exec;
}

FString BuildString(int argc, FString *argv)
{
	if (argc == 1)
	{
		return *argv;
	}

	FString buf;
	for (int arg = 0; arg < argc; arg++)
	{
		if (argv[arg].IndexOf('"') >= 0)
		{
			// Quotes inside are escaped.
			buf << '"';
			long substr_start = 0, quotepos;
			while ((quotepos = argv[arg].IndexOf('"', substr_start)) >= 0)
			{
				if (substr_start < quotepos)
				{
					buf << argv[arg].Mid(size_t(substr_start), size_t(quotepos - substr_start));
				}
				buf << "\\\"";
				substr_start = quotepos + 1;
			}
			buf << argv[arg].Mid(size_t(substr_start)) << "\" ";
		}
		else if (argv[arg].IndexOf(' ') >= 0)
		{
			buf << '"' << argv[arg] << "\" ";
		}
		else
		{
			buf << argv[arg] << ' ';
		}
	}
	return buf;
}

UNSAFE_CCMD(pullin)
{
	// Pull-ins are gathered from command files before the add-on files load.
	Printf(COLOR_BOLD "Pullin" COLOR_NORMAL " is only valid from .cfg\n"
		"files and only when used at startup.\n");
}
