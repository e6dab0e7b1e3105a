// Key bindings, key names, default bindings, key sections and KEYCONF lumps.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "c_bind.h"
#include "c_console.h"
#include "c_dispatch.h"
#include "configfile.h"
#include "d_event.h"
#include "a_pickups.h"
#include "gameconfigfile.h"
#include "gi.h"
#include "i_timer.h"
#include "qstrformat.h"
#include "sc_man.h"
#include "w_wad.h"
#include "m_clampint.h"

// Turns key events into console commands through three tables indexed by key code, and keeps those
// tables in step with key names, default lumps, the settings file and KEYCONF lumps. Names become
// codes through one lazily built name table, and changes to a binding go through SetBind, which
// also resets the two flags kept per key. C_DoKey picks a binding from the normal or double-click
// set and hands its text to AddCommandString. On saving, the key sections must be written before
// the general pass, because they mark the keys that pass has to leave out.
FKeyBindings Bindings, DoubleBindings, AutomapBindings;

TArray<FKeySection> KeySections;
// Keeps its old value when D_LoadWadSettings empties KeySections; addmenukey therefore checks it
// against the size and refuses to add until addkeysection has chosen a section again.
int CurrentKeySection = -1;

//==========================================================================
//
// Key names
//
//==========================================================================

struct FKeyNameEntry
{
	int Code;
	const char *Name;
};

// The keyboard's named codes. A name given twice is found at its lower code.
static const FKeyNameEntry KeyboardNames[] =
{
	{ 1, "escape" }, { 2, "1" }, { 3, "2" }, { 4, "3" }, { 5, "4" }, { 6, "5" }, { 7, "6" },
	{ 8, "7" }, { 9, "8" }, { 10, "9" }, { 11, "0" }, { 12, "-" }, { 13, "=" }, { 14, "backspace" },
	{ 15, "tab" }, { 16, "q" }, { 17, "w" }, { 18, "e" }, { 19, "r" }, { 20, "t" }, { 21, "y" },
	{ 22, "u" }, { 23, "i" }, { 24, "o" }, { 25, "p" }, { 26, "[" }, { 27, "]" }, { 28, "enter" },
	{ 29, "ctrl" }, { 30, "a" }, { 31, "s" }, { 32, "d" }, { 33, "f" }, { 34, "g" }, { 35, "h" },
	{ 36, "j" }, { 37, "k" }, { 38, "l" }, { 39, ";" }, { 40, "'" }, { 41, "`" }, { 42, "shift" },
	{ 43, "\\" }, { 44, "z" }, { 45, "x" }, { 46, "c" }, { 47, "v" }, { 48, "b" }, { 49, "n" },
	{ 50, "m" }, { 51, "," }, { 52, "." }, { 53, "/" }, { 54, "rshift" }, { 55, "kp*" },
	{ 56, "alt" }, { 57, "space" }, { 58, "capslock" }, { 59, "f1" }, { 60, "f2" }, { 61, "f3" },
	{ 62, "f4" }, { 63, "f5" }, { 64, "f6" }, { 65, "f7" }, { 66, "f8" }, { 67, "f9" },
	{ 68, "f10" }, { 69, "numlock" }, { 70, "scroll" }, { 71, "kp7" }, { 72, "kp8" },
	{ 73, "kp9" }, { 74, "kp-" }, { 75, "kp4" }, { 76, "kp5" }, { 77, "kp6" }, { 78, "kp+" },
	{ 79, "kp1" }, { 80, "kp2" }, { 81, "kp3" }, { 82, "kp0" }, { 83, "kp." }, { 86, "oem102" },
	{ 87, "f11" }, { 88, "f12" }, { 100, "f13" }, { 101, "f14" }, { 102, "f15" }, { 103, "f16" },
	{ 112, "kana" }, { 115, "abnt_c1" }, { 121, "convert" }, { 123, "noconvert" }, { 125, "yen" },
	{ 126, "abnt_c2" }, { 141, "kp=" }, { 144, "circumflex" }, { 145, "@" }, { 146, ":" },
	{ 147, "_" }, { 148, "kanji" }, { 149, "stop" }, { 150, "ax" }, { 151, "unlabeled" },
	{ 153, "prevtrack" }, { 156, "kp-enter" }, { 157, "rctrl" }, { 160, "mute" },
	{ 161, "calculator" }, { 162, "play" }, { 164, "stop" }, { 174, "voldown" }, { 176, "volup" },
	{ 178, "webhome" }, { 179, "kp," }, { 181, "kp/" }, { 183, "sysrq" }, { 184, "ralt" },
	{ 197, "pause" }, { 199, "home" }, { 200, "uparrow" }, { 201, "pgup" }, { 203, "leftarrow" },
	{ 205, "rightarrow" }, { 207, "end" }, { 208, "downarrow" }, { 209, "pgdn" }, { 210, "ins" },
	{ 211, "del" }, { 219, "command" }, { 221, "apps" }, { 222, "power" }, { 223, "sleep" },
	{ 227, "wake" }, { 229, "search" }, { 230, "favorites" }, { 231, "refresh" },
	{ 232, "webstop" }, { 233, "webforward" }, { 234, "webback" }, { 235, "mycomputer" },
	{ 236, "mail" }, { 237, "mediaselect" },
	{ 408, "mwheelup" }, { 409, "mwheeldown" }, { 410, "mwheelright" }, { 411, "mwheelleft" },
	{ 428, "lstickright" }, { 429, "lstickleft" }, { 430, "lstickdown" }, { 431, "lstickup" },
	{ 432, "rstickright" }, { 433, "rstickleft" }, { 434, "rstickdown" }, { 435, "rstickup" },
	{ 436, "dpadup" }, { 437, "dpaddown" }, { 438, "dpadleft" }, { 439, "dpadright" },
	{ 440, "pad_start" }, { 441, "pad_back" }, { 442, "lthumb" }, { 443, "rthumb" },
	{ 444, "lshoulder" }, { 445, "rshoulder" }, { 446, "ltrigger" }, { 447, "rtrigger" },
	{ 448, "pad_a" }, { 449, "pad_b" }, { 450, "pad_x" }, { 451, "pad_y" },
};

// The settings file's names of the keys whose names are signs, which an ini key cannot hold.
static const FKeyNameEntry ConfigKeyNames[] =
{
	{ 26, "LeftBracket" }, { 27, "RightBracket" }, { 13, "Equals" }, { 141, "KP-Equals" },
};

// The name of each key code, or null; the numbered families are made on first use.
static const char *KeyNames[NUM_KEYS];
// Storage behind the generated names, since KeyNames holds only pointers. The longest, such as
// "axis8minus", takes 10 characters and the terminator, which fits in 12.
static char NumberedKeyNames[NUM_KEYS][12];

// Fills KeyNames on the first call and afterwards only returns it. Read the names through this
// function, as the array is all null until then.
static const char *const *KeyNameTable()
{
	static bool made;
	if (made)
	{
		return KeyNames;
	}
	made = true;
	for (const FKeyNameEntry &entry : KeyboardNames)
	{
		KeyNames[entry.Code] = entry.Name;
	}
	// Every format takes a number and then a tail, so one helper serves all four families; those
	// without a tail pass an empty text.
	auto make = [](int code, const char *format, int number, const char *tail)
	{
		snprintf(NumberedKeyNames[code], sizeof(NumberedKeyNames[code]), format, number, tail);
		KeyNames[code] = NumberedKeyNames[code];
	};
	for (int i = 0; i < 8; ++i)
	{
		make(KEY_MOUSE1 + i, "mouse%d%s", i + 1, "");
	}
	for (int i = 0; i < 128; ++i)
	{
		make(KEY_FIRSTJOYBUTTON + i, "joy%d%s", i + 1, "");
	}
	// pov1up, pov1right, pov1down, pov1left, pov2up, ...
	static const char *const povdirs[4] = { "up", "right", "down", "left" };
	// Four codes to a hat: i = 5 gives hat 5 / 4 + 1 = 2 and direction 5 % 4 = 1, so code 397 is
	// "pov2right".
	for (int i = 0; i < 16; ++i)
	{
		make(KEY_JOYPOV1_UP + i, "pov%d%s", i / 4 + 1, povdirs[i % 4]);
	}
	// Two codes to an axis, plus on the even one: i = 3 gives axis 3 / 2 + 1 = 2 and the odd side,
	// so code 415 is "axis2minus".
	for (int i = 0; i < 16; ++i)
	{
		make(KEY_JOYAXIS1PLUS + i, "axis%d%s", i / 2 + 1, i % 2 == 0 ? "plus" : "minus");
	}
	return KeyNames;
}

// Leaves out 0 although the tables have a slot for it, because 0 is what the name lookups return
// for an unknown name.
static bool IsKey(int key)
{
	return key > 0 && key < NUM_KEYS;
}

const char *KeyName(int key)
{
	static char name[16];
	if (key >= 0 && key < NUM_KEYS && KeyNameTable()[key] != nullptr)
	{
		return KeyNameTable()[key];
	}
	// A code without a name still gets a text that GetKeyFromName can read back: 84 becomes "#84",
	// which gives 84 again.
	snprintf(name, sizeof(name), "#%d", key);
	return name;
}

int GetKeyFromName(const char *name)
{
	// A lone "#" is not taken as a number and goes on to the name search.
	if (name[0] == '#' && name[1] != 0)
	{
		// The number is not checked against NUM_KEYS here, so callers must test it with IsKey or
		// pass it to SetBind, which ignores codes outside the table.
		return ClampedDigits(name + 1);
	}
	const char *const *names = KeyNameTable();
	// Searching upwards settles duplicates: "stop" names both 149 and 164, and 149 is returned.
	for (int i = 0; i < NUM_KEYS; ++i)
	{
		if (names[i] != nullptr && strcasecmp(name, names[i]) == 0)
		{
			return i;
		}
	}
	return 0;
}

int GetConfigKeyFromName(const char *key)
{
	int keynum = GetKeyFromName(key);
	// The ordinary names are tried first, so "[" and "LeftBracket" both give 26.
	if (keynum == 0)
	{
		for (const FKeyNameEntry &entry : ConfigKeyNames)
		{
			if (strcasecmp(key, entry.Name) == 0)
			{
				return entry.Code;
			}
		}
	}
	return keynum;
}

const char *ConfigKeyName(int keynum)
{
	// The special names take precedence here, so that a key written to the settings file can be
	// read back: 13 is written as "Equals", not "=".
	for (const FKeyNameEntry &entry : ConfigKeyNames)
	{
		if (entry.Code == keynum)
		{
			return entry.Name;
		}
	}
	return KeyName(keynum);
}

// There is no size parameter: str must have room for both names, the " or " between them and the
// terminator.
void C_NameKeys(char *str, int first, int second)
{
	*str = 0;
	if (first != 0)
	{
		// The first name is copied out before KeyName is called again, because two codes without
		// names would share its static buffer.
		strcpy(str, KeyName(first));
		if (second != 0)
		{
			strcat(str, " or ");
		}
	}
	if (second != 0)
	{
		strcat(str, KeyName(second));
	}
}

//==========================================================================
//
// Binding sets
//
//==========================================================================

void FKeyBindings::SetBind(unsigned int key, const char *bind)
{
	// The parameter is unsigned, so a negative code turns into a huge one and this single test
	// rejects it too.
	if (key < NUM_KEYS)
	{
		Binds[key] = bind;
		// Both flags describe the binding being replaced. Clearing them makes the new one count as
		// the user's own, so it is saved in the general section unless a key section claims it.
		SavedInSection[key] = false;
		FromAddon[key] = false;
	}
}

void FKeyBindings::DoBind(const char *key, const char *bind)
{
	int keynum = GetConfigKeyFromName(key);
	if (IsKey(keynum))
	{
		SetBind(keynum, bind);
	}
}

void FKeyBindings::UnbindAll()
{
	// Goes through SetBind rather than emptying the texts directly, so the flags are cleared as
	// well.
	for (int i = 0; i < NUM_KEYS; ++i)
	{
		SetBind(i, "");
	}
}

void FKeyBindings::UnbindKey(const char *key)
{
	int keynum = GetKeyFromName(key);
	if (IsKey(keynum))
	{
		SetBind(keynum, "");
	}
	else
	{
		Printf("Unknown key \"%s\"\n", key);
	}
}

void FKeyBindings::UnbindACommand(const char *str)
{
	for (int i = 0; i < NUM_KEYS; ++i)
	{
		if (Binds[i].CompareNoCase(str) == 0)
		{
			SetBind(i, "");
		}
	}
}

int FKeyBindings::GetKeysForCommand(const char *cmd, int *first, int *second)
{
	int found = 0;
	*first = *second = 0;
	for (int i = 0; i < NUM_KEYS && found < 2; ++i)
	{
		if (Binds[i].CompareNoCase(cmd) == 0)
		{
			*(found++ == 0 ? first : second) = i;
		}
	}
	return found;
}

void FKeyBindings::DefaultBind(const char *keyname, const char *cmd)
{
	int key = GetKeyFromName(keyname);
	if (!IsKey(key))
	{
		Printf("Unknown key \"%s\"\n", keyname);
		return;
	}
	// A default never displaces an existing choice: neither a key that is already in use nor a
	// command that already has a key.
	if (Binds[key].IsNotEmpty())
	{
		return;
	}
	for (int i = 0; i < NUM_KEYS; ++i)
	{
		// The test for an empty binding keeps an empty cmd from matching the unbound keys.
		if (Binds[i].IsNotEmpty() && Binds[i].CompareNoCase(cmd) == 0)
		{
			return;
		}
	}
	SetBind(key, cmd);
	// Must follow SetBind, which clears the flag. Both conditions are needed: a default made
	// outside KEYCONF parsing is not the add-on's.
	FromAddon[key] = ParsingKeyConf && ParsingAddonKeyConf;
}

const char *FKeyBindings::GetBind(unsigned int index) const
{
	return index < NUM_KEYS ? Binds[index].GetChars() : nullptr;
}

void FKeyBindings::PerformBind(FCommandLine &argv, const char *title)
{
	// The command name itself counts in argc: 1 lists the set, 2 shows one key and 3 or more binds
	// it. Only argv[2] is bound, so a command containing blanks has to be quoted.
	if (argv.argc() > 1)
	{
		int key = GetKeyFromName(argv[1]);
		if (!IsKey(key))
		{
			Printf("Unknown key \"%s\"\n", argv[1]);
			return;
		}
		if (argv.argc() == 2)
		{
			Printf("\"%s\" = \"%s\"\n", argv[1], Binds[key].GetChars());
		}
		else
		{
			SetBind(key, argv[2]);
		}
	}
	else
	{
		Printf("%s:\n", title);
		for (int i = 0; i < NUM_KEYS; ++i)
		{
			if (Binds[i].IsNotEmpty())
			{
				Printf("%s \"%s\"\n", KeyName(i), Binds[i].GetChars());
			}
		}
	}
}

// Works in two kinds of pass. If "f" is bound to "+use", the pass with matchcmd "+use" writes it
// to the key section and marks it; the later pass without a filter sees the mark, skips the key
// and removes the mark.
void FKeyBindings::ArchiveBindings(FConfigFile *f, const char *matchcmd)
{
	for (int i = 0; i < NUM_KEYS; ++i)
	{
		// An add-on's default binding is the add-on's, made again while it is loaded: written
		// into the settings file it would come back as the user's own.
		if (Binds[i].IsEmpty() || FromAddon[i])
		{
			if (matchcmd == nullptr)
			{
				// Removes the entry left by an earlier save, which would otherwise bring the
				// binding back at the next load. Filtered passes need no such step, because
				// DoSaveKeys empties their section first.
				f->ClearKey(ConfigKeyName(i));
			}
		}
		else if (matchcmd == nullptr)
		{
			// A key that a key section saved is kept out of the general section. The key keeps
			// its binding: the settings are saved while the game goes on.
			if (SavedInSection[i])
			{
				// Resets the mark so that the next save starts afresh; a key that has left its
				// section by then is written to the general one.
				SavedInSection[i] = false;
			}
			else
			{
				f->SetValueForKey(ConfigKeyName(i), Binds[i].GetChars());
			}
		}
		else if (!SavedInSection[i] && Binds[i].CompareNoCase(matchcmd) == 0)
		{
			// Keys already marked do not get here, so when two key sections list the same command,
			// the first one saved keeps the key.
			f->SetValueForKey(ConfigKeyName(i), Binds[i].GetChars());
			SavedInSection[i] = true;
		}
	}
}

void C_UnbindAll()
{
	Bindings.UnbindAll();
	DoubleBindings.UnbindAll();
	AutomapBindings.UnbindAll();
}

void C_BindDefaults()
{
	int lump, lastlump = 0;
	while ((lump = Wads.FindLump("DEFBINDS", &lastlump)) != -1)
	{
		FScanner sc(lump);
		while (sc.GetString())
		{
			// Chosen anew for each entry: the leading word is optional, and an entry without one
			// goes to the normal set.
			FKeyBindings *dest = &Bindings;
			if (sc.Compare("doublebind"))
			{
				dest = &DoubleBindings;
				sc.MustGetString();
			}
			else if (sc.Compare("mapbind"))
			{
				dest = &AutomapBindings;
				sc.MustGetString();
			}
			else if (sc.Compare("bind"))
			{
				sc.MustGetString();
			}
			// A name of no key binds code 0, which no key uses.
			int key = GetConfigKeyFromName(sc.TokenText);
			sc.MustGetString();
			// Replaces whatever is there, unlike DefaultBind, so a later lump overrides an earlier
			// one for the same key.
			dest->SetBind(key, sc.TokenText);
		}
	}
}

void C_SetDefaultBindings()
{
	// The sets are emptied first because C_BindDefaults touches only the keys that the lumps name.
	C_UnbindAll();
	C_BindDefaults();
}

//==========================================================================
//
// Running bindings
//
//==========================================================================

// Per key: until when a second press counts as a double click, and whether the key's current
// press is one.
static uint32_t DClickTime[NUM_KEYS];
// One bit per key, with the size rounded up: (452 + 7) / 8 = 57 bytes.
static uint8_t DClicked[(NUM_KEYS + 7) / 8];

void C_ResetDoubleClicks()
{
	// A deadline of 0 can never lie ahead of the unsigned clock, so the next press of any key
	// counts as a first press.
	memset(DClickTime, 0, sizeof(DClickTime));
	memset(DClicked, 0, sizeof(DClicked));
}

bool C_DoKey(event_t *ev, FKeyBindings *binds, FKeyBindings *doublebinds)
{
	if (ev->type != EV_KeyDown && ev->type != EV_KeyUp)
	{
		return false;
	}
	// GetBinding and the arrays below do not check their index, so codes outside the table must
	// stop here.
	if (ev->data1 < 0 || ev->data1 >= NUM_KEYS)
	{
		return false;
	}

	int key = ev->data1;
	// Key 257 uses byte 257 >> 3 = 32 and bit 257 & 7 = 1, a mask of 2.
	uint8_t bit = uint8_t(1 << (key & 7));
	uint32_t nowtime = I_MSTime();
	bool dclick = false;
	const FString *binding;

	if (ev->type == EV_KeyDown)
	{
		// A first press at 1000 ms sets the deadline to 1571, so a press at 1300 is a double click
		// and one at 1571 is a new first press.
		if (doublebinds != nullptr && nowtime < DClickTime[key])
		{
			binding = &doublebinds->GetBinding(key);
			DClicked[key >> 3] |= bit;
			dclick = true;
		}
		else
		{
			binding = &binds->GetBinding(key);
			DClickTime[key] = nowtime + DOUBLECLICK_MS;
		}
	}
	else
	{
		// The release goes by the recorded bit, not the clock, so a key held past the deadline
		// still releases the binding that its press ran.
		if (doublebinds != nullptr && (DClicked[key >> 3] & bit))
		{
			binding = &doublebinds->GetBinding(key);
			DClicked[key >> 3] &= uint8_t(~bit);
			// Without this, a third press soon after the first would count as another double
			// click.
			DClickTime[key] = 0;
			dclick = true;
		}
		else
		{
			binding = &binds->GetBinding(key);
		}
	}

	// With no double-click binding the second press acts as a normal one. Clearing dclick keeps
	// the key code and the add-on check below in line with the set actually used. The release
	// takes the same fallback, so '+' and '-' stay paired.
	if (binding->IsEmpty())
	{
		binding = &binds->GetBinding(key);
		dclick = false;
	}

	// While chatting, codes from KEY_MOUSE1 up run nothing here. A release goes on only for a '+'
	// binding. The double-click state has been updated already, even when nothing runs.
	if (binding->IsEmpty() || (chatmodeon && key >= KEY_MOUSE1) ||
		(ev->type == EV_KeyUp && (*binding)[0] != '+'))
	{
		return false;
	}

	// The command runs from a copy: it may rebind the key that runs it.
	FString copy = *binding;
	if (ev->type == EV_KeyUp)
	{
		// The test above guarantees a leading '+', so "+attack" becomes "-attack".
		copy.LockBuffer()[0] = '-';
		copy.UnlockBuffer();
	}
	// Has to be the set that the binding came from, since the same key may hold an add-on's
	// default in one set and the user's command in the other.
	const FKeyBindings *owner = dclick ? doublebinds : binds;
	FUnsafeExecutionScope scope(UnsafeFromAddon, owner != nullptr && owner->IsFromAddon(key));
	// The extra bit tells the command which set ran it: key 257 is passed as 0x8101 on a double
	// click, and rebind relies on that.
	AddCommandString(copy.GetChars(), key | (dclick ? KEY_DBLCLICKED : 0));
	return true;
}

//==========================================================================
//
// Binding commands
//
//==========================================================================

UNSAFE_CCMD(unbind)
{
	if (argv.argc() > 1)
	{
		Bindings.UnbindKey(argv[1]);
	}
}

UNSAFE_CCMD(undoublebind)
{
	if (argv.argc() > 1)
	{
		DoubleBindings.UnbindKey(argv[1]);
	}
}

UNSAFE_CCMD(unmapbind)
{
	if (argv.argc() > 1)
	{
		AutomapBindings.UnbindKey(argv[1]);
	}
}

UNSAFE_CCMD(unbindall)
{
	C_UnbindAll();
}

UNSAFE_CCMD(bind)
{
	Bindings.PerformBind(argv, "Current key bindings");
}

UNSAFE_CCMD(doublebind)
{
	DoubleBindings.PerformBind(argv, "Current key doublebindings");
}

UNSAFE_CCMD(mapbind)
{
	AutomapBindings.PerformBind(argv, "Current automap key bindings");
}

UNSAFE_CCMD(defaultbind)
{
	if (argv.argc() < 3)
	{
		Printf("Usage: defaultbind <key> <command>\n");
	}
	else
	{
		Bindings.DefaultBind(argv[1], argv[2]);
	}
}

// Binds the key that runs it, in the set its press came from, to a new command.
UNSAFE_CCMD(rebind)
{
	if (key == 0)
	{
		Printf("Rebind cannot be used from the console\n");
		return;
	}
	FKeyBindings *bindings = &Bindings;
	if (key & KEY_DBLCLICKED)
	{
		bindings = &DoubleBindings;
		// Masks with 0x7FFF to recover the plain code, so 0x8101 gives 257 again; SetBind would
		// ignore the code with the bit still set.
		key &= KEY_DBLCLICKED - 1;
	}
	if (argv.argc() > 1)
	{
		bindings->SetBind(key, argv[1]);
	}
}

UNSAFE_CCMD(binddefaults)
{
	C_BindDefaults();
}

//==========================================================================
//
// Key sections and KEYCONF
//
//==========================================================================

void LoadKeys(const char *section, bool dbl)
{
	if (GameConfig == nullptr)
	{
		return;
	}
	FString name;
	// For a game named "Game" and a section "Mod" this gives "Game.Mod.Bindings" or
	// "Game.Mod.DoubleBindings", which must match the names that M_SaveCustomKeys builds.
	name.Format("%s.%s%sBindings", gameinfo.ConfigName.GetChars(), section, dbl ? ".Double" : ".");
	if (GameConfig->SetSection(name.GetChars()))
	{
		FKeyBindings *bindings = dbl ? &DoubleBindings : &Bindings;
		const char *key, *value;
		while (GameConfig->NextInSection(key, value))
		{
			bindings->DoBind(key, value);
		}
	}
}

void DoSaveKeys(FConfigFile *config, const char *section, FKeySection *keysection, bool dbl)
{
	config->SetSection(section, true);
	// Drops entries for keys that no longer run one of the section's actions, since the passes
	// below only add.
	config->ClearCurrentSection();
	FKeyBindings *bindings = dbl ? &DoubleBindings : &Bindings;
	for (unsigned i = 0; i < keysection->mActions.Size(); ++i)
	{
		bindings->ArchiveBindings(config, keysection->mActions[i].mAction.GetChars());
	}
}

void M_SaveCustomKeys(FConfigFile *config, char *section, char *subsection, size_t subsize)
{
	for (unsigned i = 0; i < KeySections.Size(); ++i)
	{
		// Writing here completes the name held in section: the prefix "Game." followed by
		// "Mod.Bindings". This is why section itself is what DoSaveKeys receives.
		mysnprintf(subsection, subsize, "%s.Bindings", KeySections[i].mSection.GetChars());
		DoSaveKeys(config, section, &KeySections[i], false);
		mysnprintf(subsection, subsize, "%s.DoubleBindings", KeySections[i].mSection.GetChars());
		DoSaveKeys(config, section, &KeySections[i], true);
	}
}

// Declares a key section of the controls menu; its saved keys are bound at once.
UNSAFE_CCMD(addkeysection)
{
	if (!ParsingKeyConf)
	{
		return;
	}
	if (argv.argc() != 3)
	{
		Printf("Usage: addkeysection <menu section name> <ini name>\n");
		return;
	}

	FString ininame = argv[2];
	// Cut before the comparison below, so two names that share their first 32 characters mean the
	// same section.
	if (ininame.Len() > MAX_KEYSECTION_INI)
	{
		ininame.Truncate(MAX_KEYSECTION_INI);
	}
	for (unsigned i = 0; i < KeySections.Size(); ++i)
	{
		if (KeySections[i].mSection.CompareNoCase(ininame) == 0)
		{
			// A repeated declaration only selects the existing section; its title stays and its
			// saved keys are not loaded again.
			CurrentKeySection = int(i);
			return;
		}
	}

	FKeySection section;
	section.mTitle = argv[1];
	section.mSection = ininame;
	CurrentKeySection = int(KeySections.Push(section));
	LoadKeys(ininame.GetChars(), false);
	LoadKeys(ininame.GetChars(), true);
}

// Adds an action to the current key section.
UNSAFE_CCMD(addmenukey)
{
	if (!ParsingKeyConf)
	{
		return;
	}
	if (argv.argc() != 3)
	{
		Printf("Usage: addmenukey <description> <command>\n");
		return;
	}
	if (CurrentKeySection < 0 || CurrentKeySection >= int(KeySections.Size()))
	{
		Printf("You must use addkeysection first.\n");
		return;
	}
	FKeyAction action;
	action.mTitle = argv[1];
	action.mAction = argv[2];
	action.mFromAddon = ParsingAddonKeyConf;
	KeySections[CurrentKeySection].mActions.Push(action);
}

enum { KEYCONF_LINE_SIZE = 4096 };

// The text needs no terminator, as length alone bounds it. Each line is copied so that it can be
// cut and terminated without changing the source.
void D_RunKeyConf(const char *text, size_t length)
{
	const char *eof = text + length;
	char command[KEYCONF_LINE_SIZE];

	while (text < eof)
	{
		const char *stop = text;
		while (stop < eof && *stop != '\n')
		{
			++stop;
		}
		size_t len = size_t(stop - text);
		// A line too long for the buffer is cut to fit.
		if (len > KEYCONF_LINE_SIZE - 1)
		{
			len = KEYCONF_LINE_SIZE - 1;
		}
		memcpy(command, text, len);
		command[len] = 0;
		// Moves on from the real end of the line, not from the cut length, so the rest of an
		// overlong line is dropped and not run as a command of its own.
		text = stop + 1;

		// Removes the carriage return of a CR LF line ending, which would otherwise become part of
		// the command.
		if (len > 0 && command[len - 1] == '\r')
		{
			command[--len] = 0;
		}
		if (len < 2)
		{
			continue;
		}
		// A comment starts at // outside quotes; the last character cannot start one.
		bool inquote = false;
		// In a line such as bind f "say a//b" // note, the slashes inside the quotes stay and the
		// text is cut at the second pair.
		for (size_t i = 0; i + 1 < len; ++i)
		{
			if (command[i] == '"')
			{
				inquote = !inquote;
			}
			else if (!inquote && command[i] == '/' && command[i + 1] == '/')
			{
				command[i] = 0;
				break;
			}
		}
		// A line that starts with // has been cut to nothing and is skipped.
		if (command[0] != 0)
		{
			AddCommandString(command);
		}
	}
}

void D_LoadWadSettings()
{
	// Cleared on every way out: an error in a KEYCONF command must not leave the console
	// refusing every command that is not allowed in KEYCONF.
	struct KeyConfScope
	{
		KeyConfScope() { ParsingKeyConf = true; }
		~KeyConfScope() { ParsingKeyConf = ParsingAddonKeyConf = false; }
	} scope;

	// Both lists are rebuilt from nothing, so running this again does not add the same entries
	// twice.
	KeySections.Clear();
	KeyConfWeapons.Clear();

	int lump, lastlump = 0;
	while ((lump = Wads.FindLump("KEYCONF", &lastlump)) != -1)
	{
		FMemLump data = Wads.ReadLump(lump);
		const char *text = (const char *)data.GetMem();
		if (text != nullptr)
		{
			// Set anew for each lump and before its commands run, because DefaultBind and
			// addmenukey read it to tag what they create.
			ParsingAddonKeyConf = C_IsAddonLump(lump);
			D_RunKeyConf(text, size_t(Wads.LumpLength(lump)));
		}
	}
}
