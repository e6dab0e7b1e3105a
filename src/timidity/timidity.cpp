// Where the synthesizer's instruments come from: the process-wide tone banks and drum sets, filled
// from the games' GUS patch map lump or from a text configuration file, and the settings that
// choose between them.
#include <stdlib.h>
#include <string.h>
#include <ctype.h>

#include "timidity.h"
#include "files.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "w_wad.h"
#include "m_clampint.h"
#include "printing.h"

// Decides which patch or font preset each program and drum key will use. LoadConfig() hands over
// either to LoadDMXGUS, which scans the lump character by character, or to LoadConfig(filename),
// which goes through read_config_file to ReadConfigLines; "source" lines lead back into
// read_config_file. Both routes end in ToneBankElement entries, each reset by ClearElement before
// it is filled. The banks, the font list and pathExpander's folders and open mode are shared by
// the whole process. Without a call to FreeAll, a new load overwrites the bank entries it names
// and leaves the others as they were.
CVAR(Bool, midi_dmxgus, true, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(String, midi_config, "timidity.cfg", CVF_ARCHIVE | CVF_GLOBAL);
CVAR(String, gus_patchdir, "", CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, gus_memsize, 0, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, midi_voices, 32, CVF_ARCHIVE | CVF_GLOBAL);

namespace Timidity
{

ToneBank *tonebank[128];
ToneBank *drumset[128];
FString def_instr_name;

static int read_config_file(const char *name, bool ismain);

static int rcf_count;

// Entries first get "use the default" in every optional field.
static void ClearElement(ToneBankElement &e)
{
	// The constructor sets these fields to 0, which is a real setting (key 0, hard left, "keep"),
	// so an entry has to pass through here before its options are read. The name is left alone.
	e.note = e.pan = e.font_bank = e.font_preset = e.font_note = -1;
	e.strip_loop = e.strip_envelope = e.strip_tail = -1;
}

static bool IsNumber(const char *s)
{
	// The cast matters: isdigit is undefined for the negative values a plain char can have. Only
	// the first character is tested, so "12x" passes and "-1" does not.
	return s[0] != 0 && isdigit((unsigned char)s[0]);
}

static int ReadConfigLines(FileReader *fp, const char *name)
{
	char buffer[1024];
	int line = 0;
	// The current bank is local to one file: a sourced file has to name its own, and the sourcing
	// file still has its bank afterwards.
	ToneBank *bank = nullptr;
	bool isdrum = false;

	while (fp->Gets(buffer, sizeof(buffer)))
	{
		line++;
		FCommandLine w(buffer, true);
		int words = w.argc();
		if (words == 0)
		{
			continue;
		}
		int first = 0;
		// Tested before the general '#' case, so that the rest of the line is read as an ordinary
		// directive instead of being dropped as a comment.
		if (!strcmp(w[0], "#extension"))
		{
			first = 1;
			if (words == 1)
			{
				continue;
			}
		}
		else if (w[0][0] == '#')
		{
			continue;
		}
		// The line ends before the first word that begins a comment.
		for (int i = first; i < words; ++i)
		{
			if (w[i][0] == '#')
			{
				// For "#extension bank 3 # x", first is 1 and the comment is word 3, so words
				// becomes 3 and, less first, 2: "bank" and "3". A '#' inside a word does not end
				// the line.
				words = i;
				break;
			}
		}
		words -= first;
		// Indexes count from the directive, whether or not "#extension" stands before it. There is
		// no range check, so callers compare with words first.
		auto word = [&](int i) -> const char * { return w[first + i]; };
		if (words == 0)
		{
			continue;
		}
		auto fail = [&](const char *fmt, const char *arg) {
			FString msg;
			msg.Format("%s: line %d: ", name, line);
			FString text;
			text.Format(fmt, arg);
			msg += text;
			// The message goes through "%s" because it can hold text from the file, where a
			// percent sign must not act as a format.
			Printf("%s\n", msg.GetChars());
		};

		const char *dir = word(0);
		// These directives are accepted without effect. Left to fall through, they would reach the
		// program-number test below and end the file with a syntax error.
		if (!strcmp(dir, "comm") || !strcmp(dir, "HTTPproxy") || !strcmp(dir, "FTPproxy") || !strcmp(dir, "mailaddr")
			|| !strcmp(dir, "opt") || !strcmp(dir, "timeout") || !strcmp(dir, "copydrumset") || !strcmp(dir, "copybank")
			|| !strcmp(dir, "undef") || !strcmp(dir, "altassign") || !strcmp(dir, "progbase") || !strcmp(dir, "map"))
		{
			continue;
		}
		if (!strcmp(dir, "soundfont"))
		{
			if (words < 2)
			{
				fail("No soundfont given", "");
				return -2;
			}
			if (words > 2 && !strcmp(word(2), "remove"))
			{
				font_remove(word(1));
				continue;
			}
			for (int i = 2; i < words; ++i)
			{
				if (strchr(word(i), '=') == nullptr)
				{
					fail("bad soundfont option %s", word(i));
					return -2;
				}
			}
			font_add(word(1), 0);
			continue;
		}
		if (!strcmp(dir, "font"))
		{
			if (words < 3)
			{
				fail("syntax error", "");
				return -2;
			}
			int order, i;
			if (!strcmp(word(1), "exclude"))
			{
				order = 254;
				i = 2;
			}
			else if (!strcmp(word(1), "order"))
			{
				order = ClampedDigits(word(2));
				i = 3;
			}
			else
			{
				fail("font subcommand must be 'order' or 'exclude'", "");
				return -2;
			}
			// Numbers missing from the line are passed on as -1.
			int nums[3] = { -1, -1, -1 };
			for (int j = 0; j < 3 && i + j < words; ++j)
			{
				nums[j] = ClampedDigits(word(i + j));
			}
			// Bank 128 marks percussion, and the remaining numbers move up one place: "font
			// exclude 128 0 38" calls font_order(254, 1, 0, 38), while "font order 1 0 5" calls
			// font_order(1, 0, 0, 5).
			if (nums[0] == 128)
			{
				font_order(order, 1, nums[1], nums[2]);
			}
			else
			{
				font_order(order, 0, nums[0], nums[1]);
			}
			continue;
		}
		if (!strcmp(dir, "dir"))
		{
			if (words < 2)
			{
				fail("No directory given", "");
				return -2;
			}
			for (int i = 1; i < words; ++i)
			{
				pathExpander.addToPathlist(word(i));
			}
			continue;
		}
		if (!strcmp(dir, "source"))
		{
			if (words < 2)
			{
				fail("No file name given", "");
				return -2;
			}
			for (int i = 1; i < words; ++i)
			{
				rcf_count++;
				// The result is dropped, so a sourced file that is missing or malformed ends only
				// itself and this file reads on. The count around the call is the nesting depth
				// that read_config_file limits.
				read_config_file(word(i), false);
				rcf_count--;
			}
			continue;
		}
		if (!strcmp(dir, "default"))
		{
			if (words != 2)
			{
				fail("Must specify exactly one patch name", "");
				return -2;
			}
			def_instr_name = word(1);
			continue;
		}
		if (!strcmp(dir, "drumset") || !strcmp(dir, "bank"))
		{
			bool drum = dir[0] == 'd';
			if (words < 2)
			{
				fail(drum ? "No drum set number given" : "No bank number given", "");
				return -2;
			}
			int i = ClampedDigits(word(1));
			if (i < 0 || i > 127)
			{
				fail(drum ? "Drum set must be between 0 and 127" : "Tone bank must be between 0 and 127", "");
				return -2;
			}
			ToneBank **banks = drum ? drumset : tonebank;
			// An existing bank is reused, so several sections for the same number add up.
			if (banks[i] == nullptr)
			{
				banks[i] = new ToneBank;
			}
			bank = banks[i];
			isdrum = drum;
			continue;
		}
		// No directive matched, so the line must assign a program: a number, a patch name, then
		// options.
		if (words < 2 || !IsNumber(dir))
		{
			fail("syntax error", "");
			return -2;
		}
		int i = ClampedDigits(dir);
		if (i < 0 || i > 127)
		{
			fail("Program must be between 0 and 127", "");
			return -2;
		}
		if (bank == nullptr)
		{
			fail("Must specify tone bank or drum set before assignment", "");
			return -2;
		}
		(void)isdrum;
		// A later line for the same program replaces the earlier one entirely, options included.
		// If an option is refused further down, the fields set so far stay in the entry.
		ToneBankElement &e = bank->tone[i];
		ClearElement(e);
		int optfrom;
		if (!strcmp(word(1), "%font"))
		{
			if (words < 5)
			{
				fail("syntax error", "");
				return -2;
			}
			e.name = word(2);
			e.font_bank = ClampedDigits(word(3));
			e.font_preset = ClampedDigits(word(4));
			optfrom = 5;
			// The key number is optional, and options start after it. In "38 %font x.sf2 128 0 38
			// pan=left", word 5 gives font_note 38 and options start at word 6.
			if (words > 5 && (e.font_bank == 128 || IsNumber(word(5))))
			{
				e.font_note = ClampedDigits(word(5));
				optfrom = 6;
			}
			font_add(e.name.GetChars(), 254);
		}
		else
		{
			e.name = word(1);
			optfrom = 2;
		}
		for (int j = optfrom; j < words; ++j)
		{
			const char *opt = word(j);
			const char *eq = strchr(opt, '=');
			if (eq == nullptr)
			{
				fail("bad patch option %s", opt);
				return -2;
			}
			FString key(opt, eq - opt);
			const char *val = eq + 1;
			if (!key.Compare("amp"))
			{
				// Accepted; loudness comes from the patch.
			}
			else if (!key.Compare("note"))
			{
				int k = ClampedDigits(val);
				// The digit test refuses a word that is no number, which would otherwise read as
				// key 0.
				if (!isdigit((unsigned char)val[0]) || k < 0 || k > 127)
				{
					fail("note must be between 0 and 127", "");
					return -2;
				}
				e.note = k;
			}
			else if (!key.Compare("pan"))
			{
				int k;
				if (!strcmp(val, "center"))
				{
					k = 64;
				}
				else if (!strcmp(val, "left"))
				{
					k = 0;
				}
				else if (!strcmp(val, "right"))
				{
					k = 127;
				}
				else
				{
					// Outside -100 ... 100 the formula would wrap a huge value back into range; a
					// word that is no number reads as 0 and is refused rather than taken as centre.
					int x = ClampedDigits(val);
					// Maps -100 to 0, 0 to 63 (10000 / 157) and 100 to 127, so "pan=0" lands one
					// below "center". Without the range test -101 would pass as well, since -100 /
					// 157 truncates to 0.
					k = x < -100 || x > 100 ? -1 : ((x + 100) * 100) / 157;
					if (x == 0 && val[0] != '-' && !isdigit((unsigned char)val[0]))
					{
						k = -1;
					}
				}
				if (k < 0 || k > 127)
				{
					fail("panning must be left, right, center, or between -100 and 100", "");
					return -2;
				}
				e.pan = k;
			}
			else if (!key.Compare("keep"))
			{
				if (!strcmp(val, "env"))
				{
					// 0 is an explicit "keep", distinct from the -1 that ClearElement leaves for
					// "not stated".
					e.strip_envelope = 0;
				}
				else if (!strcmp(val, "loop"))
				{
					e.strip_loop = 0;
				}
				else
				{
					fail("keep must be env or loop", "");
					return -2;
				}
			}
			else if (!key.Compare("strip"))
			{
				if (!strcmp(val, "env"))
				{
					e.strip_envelope = 1;
				}
				else if (!strcmp(val, "loop"))
				{
					e.strip_loop = 1;
				}
				else if (!strcmp(val, "tail"))
				{
					e.strip_tail = 1;
				}
				else
				{
					fail("strip must be env, loop, or tail", "");
					return -2;
				}
			}
			else
			{
				fail("bad patch option %s", opt);
				return -2;
			}
		}
	}
	return 0;
}

static int read_config_file(const char *name, bool ismain)
{
	// The main file runs at depth 0, so a file that sources itself is opened 51 times before the
	// chain is cut.
	if (rcf_count > 50)
	{
		Printf("Timidity: Probable source loop in configuration files\n");
		return -1;
	}
	if (ismain)
	{
		// The main file may be a lump or a disk file; which one it proves to be then fixes the
		// mode for everything opened through pathExpander later.
		pathExpander.openmode = PathExpander::OM_LUMPFILE;
	}
	int lumpnum = -1;
	FileReader *fp = pathExpander.openFileReader(name, &lumpnum);
	if (fp == nullptr)
	{
		return -1;
	}
	if (ismain)
	{
		// Lump 0 is a lump too: a configuration from the game data names lumps only.
		if (lumpnum >= 0)
		{
			pathExpander.openmode = PathExpander::OM_LUMP;
			// Drops the system folders LoadConfig added. This has to happen before the lines are
			// read, because "dir" lines fill the same list.
			pathExpander.clearPathlist();
		}
		else
		{
			pathExpander.openmode = PathExpander::OM_FILE;
		}
	}
	int result = ReadConfigLines(fp, name);
	delete fp;
	return result;
}

void FreeAll()
{
	for (int i = 0; i < 128; ++i)
	{
		delete tonebank[i];
		// The null lets a later load create the bank again and makes a second FreeAll harmless.
		tonebank[i] = nullptr;
		delete drumset[i];
		drumset[i] = nullptr;
	}
	font_freeall();
}

int LoadConfig(const char *filename)
{
	// The folders are listed before the file is opened, so that the configuration itself can be
	// found in them.
	pathExpander.clearPathlist();
	pathExpander.addToPathlist("/usr/local/lib/timidity");
	pathExpander.addToPathlist("/etc/timidity");
	pathExpander.addToPathlist("/etc");

	if (tonebank[0] == nullptr)
	{
		tonebank[0] = new ToneBank;
		drumset[0] = new ToneBank;
	}
	if (drumset[0] == nullptr)
	{
		drumset[0] = new ToneBank;
	}
	return read_config_file(filename, true);
}

int LoadConfig()
{
	if (midi_dmxgus)
	{
		return LoadDMXGUS();
	}
	return LoadConfig(midi_config);
}

int LoadDMXGUS()
{
	int lump = Wads.CheckNumForName("DMXGUS");
	if (lump == -1)
	{
		lump = Wads.CheckNumForName("DMXGUSC");
	}
	if (lump == -1 || Wads.LumpLength(lump) == 0)
	{
		// Names the file explicitly: LoadConfig() without an argument would come straight back
		// here while midi_dmxgus is set.
		return LoadConfig(midi_config);
	}

	FWadLump data = Wads.OpenLumpNum(lump);

	// The search list starts afresh, as the configuration file's does: loaded again at each start of
	// the synthesizer, the folders would otherwise be listed again each time.
	pathExpander.clearPathlist();
	const char *ultradir = getenv("ULTRADIR");
	if (ultradir != nullptr && ultradir[0] != 0)
	{
		FString dir = ultradir;
		dir += "/midi";
		pathExpander.addToPathlist(dir.GetChars());
	}
	pathExpander.addToPathlist(gus_patchdir);

	char readbuffer[1024];
	// The field being read: -1 before the patch number, 0 within it, 1 to 4 the columns for the
	// memory sizes, 5 the patch name. Each comma moves it on.
	int status = -1;
	int gusbank = (gus_memsize >= 1 && gus_memsize <= 4) ? *gus_memsize : -1;
	FString names[256];
	uint8_t mapping[256];
	// With a memory size chosen, a patch number the lump does not list points at source 255.
	memset(mapping, 255, sizeof(mapping));
	int patchno = -1;

	while (data.Gets(readbuffer, sizeof(readbuffer)))
	{
		for (int i = 0; readbuffer[i] != 0 && readbuffer[i] != '\n' && readbuffer[i] != '#'; ++i)
		{
			char c = readbuffer[i];
			if (c == ' ')
			{
				continue;
			}
			if (c == ',')
			{
				if (status >= 0 && status <= 4)
				{
					status++;
					// Entering the chosen column clears the 255, so its digits build up from 0.
					// With gus_memsize 2, "5, 1, 2, 3, 4, name" sets mapping[5] to 2.
					if (status == gusbank && patchno >= 0 && patchno < 256)
					{
						mapping[patchno] = 0;
					}
				}
			}
			else if (c >= '0' && c <= '9')
			{
				if (status == -1)
				{
					patchno = c - '0';
					status = 0;
				}
				else if (status == 0)
				{
					// Numbers past the tables' size are read but never used.
					if (patchno < 100000)
					{
						patchno = patchno * 10 + c - '0';
					}
				}
				else if (status == gusbank && patchno >= 0 && patchno < 256)
				{
					mapping[patchno] = uint8_t(mapping[patchno] * 10 + c - '0');
				}
			}
			else if (status == 5 && i < 1015)
			{
				int len = 0;
				while (len < 8 && (unsigned char)readbuffer[i + len] >= '!')
				{
					len++;
				}
				// A patch is a plain file name in the patch folders: a name that is a path of its
				// own (a device such as "/dev/tty" would hang the read) is ignored.
				FString name(readbuffer + i, len);
				bool plain = strpbrk(name.GetChars(), "/\\:") == nullptr;
				if (patchno >= 0 && patchno < 256 && plain)
				{
					names[patchno] = name;
				}
				status = -1;
				break;
			}
		}
	}

	if (tonebank[0] == nullptr)
	{
		tonebank[0] = new ToneBank;
	}
	if (drumset[0] == nullptr)
	{
		drumset[0] = new ToneBank;
	}
	for (int i = 0; i < 256; ++i)
	{
		// With a memory size chosen, a program borrows the name of the patch its column points to;
		// otherwise it uses its own. Sources 0 to 127 fill tone bank 0 and the rest drum set 0,
		// and a slot without a name is left untouched.
		int source = (gusbank >= 1) ? mapping[i] : i;
		if (source < 0 || source > 255 || names[source].IsEmpty())
		{
			continue;
		}
		ToneBankElement &e = (i < 128) ? tonebank[0]->tone[i] : drumset[0]->tone[i - 128];
		ClearElement(e);
		e.name = names[source];
	}
	return 0;
}

}
