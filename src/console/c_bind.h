// Key bindings: every key, mouse button, wheel direction, joystick button, hat and axis direction
// and game-pad control has a key code from 0 to NUM_KEYS - 1, and a binding gives a code a command
// line. There are three sets: the normal bindings, the double-click bindings (used instead on a
// second press within DOUBLECLICK_MS) and the automap bindings. A command that begins with '+'
// also runs with '-' in its place when the key is released, which is how held actions work.
//
// Add-ons declare key sections in KEYCONF lumps: named groups of actions whose keys the settings
// file keeps in sections of their own.
//
// Everything here belongs to the game thread.
#ifndef __C_BIND_H__
#define __C_BIND_H__

#include <stdint.h>

#include "qstring.h"
#include "tarray.h"

struct event_t;
class FConfigFile;
class FCommandLine;

// Key codes. The keyboard's are the DirectInput scan codes that the platform layer produces.
enum
{
	KEY_MOUSE1 = 256,			// to KEY_MOUSE1 + 7
	KEY_FIRSTJOYBUTTON = 264,	// 128 joystick buttons
	KEY_JOYPOV1_UP = 392,		// four hats of four directions: up, right, down, left
	KEY_MWHEELUP = 408,
	KEY_MWHEELDOWN = 409,
	KEY_MWHEELRIGHT = 410,
	KEY_MWHEELLEFT = 411,
	KEY_JOYAXIS1PLUS = 412,		// eight axes, plus then minus
	KEY_PAD_LTHUMB_RIGHT = 428,	// the game-pad controls, to KEY_PAD_Y
	KEY_PAD_Y = 451,
	NUM_KEYS = 452
};

// Added to the key code passed with a command run by a double click.
enum { KEY_DBLCLICKED = 0x8000 };
// A second press within this many milliseconds of the first is a double click.
enum { DOUBLECLICK_MS = 571 };

// The name of a key code, or "#%d" of the code written into one shared buffer that the next call
// overwrites.
const char *KeyName(int key);
// The key code of a name: "#" and a number give the number; otherwise the lowest code whose name
// equals the name, ignoring case; 0 for none.
int GetKeyFromName(const char *name);
// GetKeyFromName, and the settings file's names of the four keys whose names are signs:
// "LeftBracket", "RightBracket", "Equals" and "KP-Equals".
int GetConfigKeyFromName(const char *name);
// KeyName, with those four keys given their settings-file names.
const char *ConfigKeyName(int keynum);
// The names of the non-zero codes: "first or second", one of them, or an empty text.
void C_NameKeys(char *str, int first, int second);

class FKeyBindings
{
public:
	// Codes outside 0 to NUM_KEYS - 1 are ignored.
	void SetBind(unsigned int key, const char *bind);
	// Binds by a settings-file key name; an unknown name binds nothing.
	void DoBind(const char *key, const char *bind);
	void UnbindAll();
	void UnbindKey(const char *key);
	// Unbinds every key bound to the command, ignoring case.
	void UnbindACommand(const char *str);
	// The two lowest keys bound to the command (0 where there are fewer); returns how many.
	int GetKeysForCommand(const char *cmd, int *first, int *second);
	// Binds the key to the command unless the key is bound or the command is bound to any key.
	void DefaultBind(const char *keyname, const char *cmd);
	// The body of bind, doublebind and mapbind: lists the set under title, shows one key's
	// binding or binds a key.
	void PerformBind(FCommandLine &argv, const char *title);
	// Writes the set into the current section of f. With a filter only the keys bound to that
	// command are written, and they are then marked as written, so that the later pass without a
	// filter leaves them out of the general section; the keys keep their bindings in memory.
	void ArchiveBindings(FConfigFile *f, const char *matchcmd = nullptr);

	// key must be below NUM_KEYS.
	const FString &GetBinding(int index) const { return Binds[index]; }
	// The binding's text, or null for a code outside the table.
	const char *GetBind(unsigned int index) const;
	// Whether the key's binding is a default binding that an add-on's KEYCONF made: its text runs
	// in the unsafe mode and stays out of the settings file.
	bool IsFromAddon(unsigned int index) const { return index < NUM_KEYS && FromAddon[index]; }

private:
	FString Binds[NUM_KEYS];
	// Set for the keys that a key section wrote into its own settings-file section, so that the
	// general pass that follows leaves them out.
	bool SavedInSection[NUM_KEYS] = {};
	bool FromAddon[NUM_KEYS] = {};
};

extern FKeyBindings Bindings, DoubleBindings, AutomapBindings;

// Empties all three sets.
void C_UnbindAll();
// Applies every DEFBINDS lump in load order over the current bindings.
void C_BindDefaults();
// C_UnbindAll, then C_BindDefaults.
void C_SetDefaultBindings();

// Runs the binding of a key event: the press runs the binding, the release the '-' form of a '+'
// binding, both from the set that the press took. dbl, when given, is used for a second press
// within DOUBLECLICK_MS. Returns whether a command ran.
bool C_DoKey(event_t *ev, FKeyBindings *binds, FKeyBindings *dbl);

// Forgets every double-click state (no key counts as pressed recently).
void C_ResetDoubleClicks();

// ---------------------------------------------------------------------------------------------
// Key sections

struct FKeyAction
{
	FString mTitle;		// shown in the controls menu
	FString mAction;	// the command line to bind
	bool mFromAddon = false;	// declared by an add-on's KEYCONF: bound only when safe
};

struct FKeySection
{
	FString mTitle;				// the menu's name of the section
	FString mSection;			// names its settings-file sections; at most MAX_KEYSECTION_INI
	TArray<FKeyAction> mActions;
};

enum { MAX_KEYSECTION_INI = 32 };

extern TArray<FKeySection> KeySections;
// The section that addmenukey adds to; -1 for none.
extern int CurrentKeySection;

// Runs every KEYCONF lump in load order, rebuilding the key sections.
void D_LoadWadSettings();
// Runs one KEYCONF text: line by line, without // comments outside quotes.
void D_RunKeyConf(const char *text, size_t length);
// Binds the keys saved for the key section named section: into Bindings, or DoubleBindings when
// dbl is set.
void LoadKeys(const char *section, bool dbl);
// Saves the keys of every key section. section holds the settings-file section prefix of the game
// and a dot; subsection points just after them and subsize is the room left there.
void M_SaveCustomKeys(FConfigFile *config, char *section, char *subsection, size_t subsize);
// Writes the keys of one key section into the settings-file section named section, emptied first.
void DoSaveKeys(FConfigFile *config, const char *section, FKeySection *keysection, bool dbl);

#endif
