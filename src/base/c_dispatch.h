// Console command dispatch: the table of named commands and aliases, the tokenizer that splits a
// command line into arguments, the dispatcher that runs a text as a button action, a command or a
// console variable, the held-button states, command files and the start-up command list.
//
// The hash functions here are shared with the name table and the string-keyed hash maps. Their
// exact values decide where names and keys land, and so the order in which a map's entries are
// visited: they must not change.
//
// Everything here belongs to the game thread.

#ifndef __C_DISPATCH_H__
#define __C_DISPATCH_H__

#include <stddef.h>
#include <stdint.h>

#include "qstring.h"
#include "tarray.h"

class APlayerPawn;
class FConfigFile;

// Paul Hsieh's SuperFastHash, with the running hash starting at 0 instead of the byte count.
// Reads exactly len bytes, NULs included; case-sensitive. Null data or a length of 0 give 0.
unsigned int SuperFastHash(const char *data, size_t len);

// The same hash over the bytes folded to lower case (only A to Z change), so texts that differ
// only in the case of those letters hash alike.
unsigned int SuperFastHashI(const char *data, size_t len);

// The case-folding hash of a NUL-terminated text; 0 for null and for the empty text.
unsigned int MakeKey(const char *s);
// The case-folding hash of exactly len bytes, NULs included; 0 for null or a length of 0.
unsigned int MakeKey(const char *s, size_t len);

// ---------------------------------------------------------------------------------------------
// Command lines

// A command text and its arguments, split on first use. The text is not copied: it must outlive
// the object and stay unchanged while the object is used.
class FCommandLine
{
public:
	// noescapes: inside quotes a backslash is an ordinary character.
	FCommandLine(const char *commandline, bool noescapes = false);
	~FCommandLine();

	int argc();
	// Argument i; i must be below argc(). The texts are writable and live as long as the object.
	char *operator[](int i);
	// The whole command text.
	const char *args() const { return cmd; }
	// Every argument at once, argv()[0] the command's name, for handlers that take (argc, argv).
	const char *const *argv()
	{
		if (_argv == nullptr) (*this)[0];
		return _argv;
	}
	// Moves every argument from index 1 on down one place. argc() does not change: the caller
	// keeps its own count.
	void Shift();

private:
	FCommandLine(const FCommandLine &) = delete;
	FCommandLine &operator=(const FCommandLine &) = delete;

	const char *cmd;
	int _argc;
	char **_argv;
	size_t argsize;
	bool noescapes;
};

// Splits text into arguments. With argv null only counts: *argc gets the number of arguments and
// the result is the number of bytes their texts need, one NUL each. With argv, argv[0] must point
// at that many bytes; argv[i] are set to the arguments written there. A plain argument of a
// dollar sign and a variable's name becomes the variable's value.
size_t ParseCommandLine(const char *args, int *argc, char **argv, bool no_escapes);

// ---------------------------------------------------------------------------------------------
// Commands

typedef void (*CCmdRun)(FCommandLine &argv, APlayerPawn *instigator, int key);

// A named console command. Commands are static objects registered at program start (see CCMD);
// the name space is shared with aliases and the plus and minus button forms. A second command of
// a name already taken stays out of the table.
class FConsoleCommand
{
public:
	FConsoleCommand(const char *name, CCmdRun RunFunc);
	virtual ~FConsoleCommand();
	virtual bool IsAlias() { return false; }
	void PrintCommand();

	virtual void Run(FCommandLine &args, APlayerPawn *instigator, int key);
	// The command of this name, ignoring case, or null.
	static FConsoleCommand *FindByName(const char *name);
	const char *GetName() const { return m_Name; }

	FConsoleCommand *m_Next, **m_Prev;
	char *m_Name;
	// Refuses to run from outside data (see UNSAFE_CCMD).
	bool m_Unsafe = false;
	bool IsUnsafe() const { return m_Unsafe; }

protected:
	bool AddToHash(FConsoleCommand **table);

	CCmdRun m_RunFunc;

private:
	FConsoleCommand(const FConsoleCommand &) = delete;
	FConsoleCommand &operator=(const FConsoleCommand &) = delete;
};

// Defines console command name with its handler Cmd_name and registering object Cmd_name_Ref.
// Follow it with the handler's body, which sees argv, who and key:
//   CCMD(key) { for (int i = 1; i < argv.argc(); ++i) Printf(" 0x%08x\n", MakeKey(argv[i])); }
#define CCMD(n) \
	void Cmd_##n(FCommandLine &, APlayerPawn *, int); \
	FConsoleCommand Cmd_##n##_Ref(#n, Cmd_##n); \
	void Cmd_##n([[maybe_unused]] FCommandLine &argv, [[maybe_unused]] APlayerPawn *who, \
		[[maybe_unused]] int key)

// Marks the command registered by ref as unsafe: one that writes or deletes files, reads files by
// any path, changes settings the settings file keeps, runs other files or programs, or ends the
// program. Such commands refuse to run while UnsafeExecutionContext is set.
struct FUnsafeCommandMark
{
	explicit FUnsafeCommandMark(FConsoleCommand &ref) { ref.m_Unsafe = true; }
};

// CCMD for a command that must not run from outside data (see FUnsafeCommandMark).
#define UNSAFE_CCMD(n) \
	void Cmd_##n(FCommandLine &, APlayerPawn *, int); \
	FConsoleCommand Cmd_##n##_Ref(#n, Cmd_##n); \
	static FUnsafeCommandMark Cmd_##n##_Unsafe(Cmd_##n##_Ref); \
	void Cmd_##n([[maybe_unused]] FCommandLine &argv, [[maybe_unused]] APlayerPawn *who, \
		[[maybe_unused]] int key)

// Set while command text from outside data runs (commands restored from a savegame, command text
// that an add-on's menus or KEYCONF hold): unsafe commands and changes to archived console
// variables are refused then.
extern bool UnsafeExecutionContext;
// Where that text came from, for the refusals: "a savegame", "an add-on".
extern const char *UnsafeExecutionOrigin;

extern const char UnsafeFromSavegame[];
extern const char UnsafeFromAddon[];

// Sets UnsafeExecutionContext, and the text's origin, for as long as it lives; when active is
// false it changes nothing (for text that may or may not come from outside data).
class FUnsafeExecutionScope
{
public:
	explicit FUnsafeExecutionScope(const char *origin = UnsafeFromSavegame, bool active = true)
		: Old(UnsafeExecutionContext), OldOrigin(UnsafeExecutionOrigin)
	{
		if (active)
		{
			UnsafeExecutionContext = true;
			UnsafeExecutionOrigin = origin;
		}
	}
	~FUnsafeExecutionScope()
	{
		UnsafeExecutionContext = Old;
		UnsafeExecutionOrigin = OldOrigin;
	}
	FUnsafeExecutionScope(const FUnsafeExecutionScope &) = delete;
	FUnsafeExecutionScope &operator=(const FUnsafeExecutionScope &) = delete;

private:
	bool Old;
	const char *OldOrigin;
};

// Whether the lump comes from an add-on: loaded after the engine's own archive and the game's
// data (the IWAD).
bool C_IsAddonLump(int lump);

// A command whose body is command text. An alias made while KEYCONF runs lives in the second
// slot and is never saved; the first slot is what the settings file keeps.
class FConsoleAlias : public FConsoleCommand
{
public:
	FConsoleAlias(const char *name, const char *command, bool noSave);
	~FConsoleAlias();
	void Run(FCommandLine &args, APlayerPawn *Instigator, int key) override;
	bool IsAlias() override { return true; }
	void PrintAlias();
	void Archive(FConfigFile *f);
	void Realias(const char *command, bool noSave);
	// Deletes the alias, or, while it runs, once its run has ended.
	void SafeDelete();

	// Slot 1 when it holds a command, else slot 0.
	const FString &GetCommand() const { return m_Command[m_Command[1].IsEmpty() ? 0 : 1]; }
	const FString &GetCommand(int slot) const { return m_Command[slot]; }
	bool IsRunning() const { return bRunning; }

protected:
	FString m_Command[2];
	bool bDoSubstitution;
	bool bRunning;
	// The slot that runs, emptied for the run's length, and the text it held (meaningful while
	// bRunning is set).
	int RunningSlot = 0;
	FString RunningText;
	bool bKill;
	// The second slot was written by an add-on's KEYCONF: it runs in the unsafe mode.
	bool bFromAddon = false;
};

enum { COMMAND_HASH_SIZE = 251 };	// the number of chains of the command table; a prime

extern FConsoleCommand *Commands[COMMAND_HASH_SIZE];
// Set while KEYCONF lumps run: only the KEYCONF commands may run then, and aliases made are not
// saved.
extern bool ParsingKeyConf;
// Set while the KEYCONF lump that runs is an add-on's: the aliases and default bindings it makes
// run in the unsafe mode.
extern bool ParsingAddonKeyConf;
// A warp command met during start-up, run once the first map is set up.
extern FString StoredWarp;

// The command of the first namelen characters of name in table, or null.
FConsoleCommand *FindNameInHashTable(FConsoleCommand **table, const char *name, size_t namelen);
// Scans one sorted chain. *prev gets the entry after which name belongs (null: the head).
FConsoleCommand *ScanChainForName(FConsoleCommand *start, const char *name, size_t namelen,
	FConsoleCommand **prev);
// Lists the commands (aliases false) or the aliases (true) whose names match the wildcard pattern
// (null: all), chain by chain; returns how many were listed.
int DumpHash(FConsoleCommand **table, bool aliases, const char *pattern = nullptr);

// Runs one command: a button form, a command or alias, or a console variable. During start-up
// most commands are stored and run once start-up is over.
void C_DoCommand(const char *cmd, int keynum = 0);
// Runs a text of commands separated by semicolons, with wait delays. The text is changed while
// it runs and restored before it returns. The const form runs a copy.
void AddCommandString(char *text, int keynum = 0);
void AddCommandString(const char *text, int keynum = 0);

// Whether a command text that an add-on gives may become a binding of the user's own, which runs
// with full rights: every command of it is a button form, a command not marked unsafe, a console
// variable read or set where the unsafe mode would let it be set, a word that names nothing, or
// an alias (with the text's arguments put in) whose text is itself safe, a few levels deep. When
// not, culprit (when given) gets what made it unsafe, for a message.
bool C_IsSafeForAddon(const char *text, FString *culprit = nullptr);

// The rest of a text after a wait waits in a list of its own: the game ticker runs it once per
// game tic in every game state, and a level change keeps it. A restart clears it.
void C_RunWaitingCommands();
void C_ClearWaitingCommands();

// ---------------------------------------------------------------------------------------------
// Aliases

// The alias command with %N, %{N}, %% and %" replaced from the alias's own arguments.
FString SubstituteAliasParams(FString &command, FCommandLine &args);
// Defines a saved alias; a built-in command of that name keeps it.
void C_SetAlias(const char *name, const char *cmd);
// Writes every saved alias as Name and Command keys into the current section of f.
void C_ArchiveAliases(FConfigFile *f);
void C_ClearAliases();

// ---------------------------------------------------------------------------------------------
// Buttons

// The held state of one player action. Several keys may hold it; it stays down until the last
// of them lets go. A press from a command without a key holds it until a release without a key.
struct FButtonStatus
{
	enum { MAX_KEYS = 6 };

	uint16_t Keys[MAX_KEYS];	// the keys holding the button; 0 free, 0xFFFF a press without a key
	bool bDown;					// held now
	bool bWentDown;				// pressed since the triggers were last reset
	bool bWentUp;				// released since the triggers were last reset

	// True when the button went from up to down.
	bool PressKey(int keynum);
	// True when the button went from down to up.
	bool ReleaseKey(int keynum);
	void ResetTriggers() { bWentDown = bWentUp = false; }
	// Lets the button up without touching the key slots.
	void Reset() { bDown = bWentDown = bWentUp = false; }
};

extern FButtonStatus Button_Mlook, Button_Klook, Button_Use, Button_AltAttack,
	Button_Attack, Button_Speed, Button_MoveRight, Button_MoveLeft,
	Button_Strafe, Button_LookDown, Button_LookUp, Button_Back,
	Button_Forward, Button_Right, Button_Left, Button_MoveDown,
	Button_MoveUp, Button_Jump, Button_ShowScores, Button_Crouch,
	Button_Zoom, Button_Reload,
	Button_User1, Button_User2, Button_User3, Button_User4,
	Button_AM_PanLeft, Button_AM_PanRight, Button_AM_PanDown, Button_AM_PanUp,
	Button_AM_ZoomIn, Button_AM_ZoomOut;

// One entry of the button table, which is sorted by Key.
struct FActionMap
{
	FButtonStatus *Button;
	unsigned int Key;		// MakeKey of Name
	char Name[12];
};

enum { NUM_ACTIONS = 32 };
extern const FActionMap ActionMaps[NUM_ACTIONS];

// The button whose name hashes to key, or null.
FButtonStatus *FindButton(unsigned int key);
// Lets every button up except mouse look and keyboard look, and clears every trigger.
void ResetButtonStates();
void ResetButtonTriggers();
// Prints +name and -name of every button matching the wildcard pattern (null: all); returns how
// many lines it printed.
int ListActionCommands(const char *pattern);

// ---------------------------------------------------------------------------------------------
// Command files and the start-up command list

// Commands gathered from command files and the command line, and the add-on files that command
// files pull in.
struct FExecList
{
	TArray<FString> Commands;
	TArray<FString> Pullins;

	// Adds one line. file is the command file it came from, or null for the command line; only
	// lines of files may pull in add-on files.
	void AddCommand(const char *cmd, const char *file = nullptr);
	void ExecCommands() const;
	// Appends the pulled-in files to a start-up list of add-on files.
	void AddPullins(TArray<FString> &wads) const;
};

// Reads a command file into exec (made when null and the file holds a command); returns the list.
FExecList *C_ParseExecFile(const char *file, FExecList *exec);
// Parses and runs a command file; false when it could not be read or held no command.
bool C_ExecFile(const char *file);
// Adds the +command arguments of the command line to exec (made when needed); returns the list.
FExecList *C_ParseCmdLineParams(FExecList *exec);
// Adds the add-on files named by one pullin line of file.
void C_SearchForPullins(FExecList *exec, const char *file, FCommandLine &args);
// Joins command-line arguments into one command text, quoting where needed.
FString BuildString(int argc, FString *argv);

#endif
