// The command-line argument list and response files.

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "m_argv.h"
#include "m_alloc.h"
#include "printing.h"

// Keeps the command line as a list of strings in which an option owns the arguments after it up to
// the next option. Lookups by name all rest on CheckParm, where 0 can mean not found because index
// 0 is never examined. Start-up edits the one list in Args: M_FindResponseFile puts the words that
// ParseCommandLine cuts from a file in place of the argument naming it, and CollectFiles moves
// file names behind a single option at the end. Pointers returned by the queries lead into the
// list, so they must not be kept across a change to it.
IMPLEMENT_CLASS(DArgs)

DArgs *Args;

// An option begins with '-' (engine options) or '+' (console commands); anything else is a value.
static inline bool IsOption(const FString &arg)
{
	// Only the first character counts, so a negative number such as -5 is taken for an option and
	// ends a run of values.
	return arg[0u] == '-' || arg[0u] == '+';
}

DArgs::DArgs()
{
}

DArgs::DArgs(const DArgs &other)
	: DObject(), Argv(other.Argv)
{
}

DArgs::DArgs(int argc, char **argv)
{
	SetArgs(argc, argv);
}

DArgs::DArgs(int argc, FString *argv)
{
	AppendArgs(argc, argv);
}

DArgs::~DArgs()
{
}

DArgs &DArgs::operator=(const DArgs &other)
{
	Argv = other.Argv;
	return *this;
}

void DArgs::SetArgs(int argc, char **argv)
{
	// The old list is replaced, not extended; a negative argc leaves it empty.
	Argv.Resize(argc > 0 ? unsigned(argc) : 0u);
	for (int i = 0; i < argc; ++i)
	{
		Argv[i] = argv[i];
	}
}

void DArgs::FlushArgs()
{
	Argv.Clear();
}

int DArgs::CheckParm(const char *check, int start) const
{
	if (start < 1)
	{
		start = 1;
	}
	for (unsigned i = unsigned(start); i < Argv.Size(); ++i)
	{
		if (strcasecmp(check, Argv[i].GetChars()) == 0)
		{
			return int(i);
		}
	}
	return 0;
}

// For prog -file a b -warp 1, a search for -file matches at 1, parmat becomes 2, the loop stops at
// 4 and the result is 2, with *outargs at a.
int DArgs::CheckParmList(const char *check, FString **outargs, int start) const
{
	unsigned i, parmat = unsigned(CheckParm(check, start));

	if (parmat == 0)
	{
		if (outargs != nullptr)
		{
			*outargs = nullptr;
		}
		return 0;
	}
	for (i = ++parmat; i < Argv.Size(); ++i)
	{
		if (IsOption(Argv[i]))
		{
			break;
		}
	}
	if (outargs != nullptr)
	{
		// One past the option; may be the end of the list when the option has no values.
		*outargs = &Argv[0] + parmat;
	}
	return int(i - parmat);
}

const char *DArgs::CheckValue(const char *check) const
{
	int i = CheckParm(check);

	// A match means at least two entries, so Size() - 1 cannot wrap. An option that comes last has
	// no value.
	if (i > 0 && unsigned(i) < Argv.Size() - 1)
	{
		i++;
		return IsOption(Argv[i]) ? nullptr : Argv[i].GetChars();
	}
	return nullptr;
}

// Removes the first occurrence of the option with at most one value. An option without a value is
// removed too, and the result is then empty, just as when the option is absent.
FString DArgs::TakeValue(const char *check)
{
	int i = CheckParm(check);
	FString out;

	if (i > 0 && unsigned(i) < Argv.Size())
	{
		if (unsigned(i) < Argv.Size() - 1 && !IsOption(Argv[i + 1]))
		{
			out = Argv[i + 1];
			Argv.Delete(i, 2);
		}
		else
		{
			Argv.Delete(i);
		}
	}
	return out;
}

// Unlike TakeValue, this removes all values of the first occurrence: with -file at 1 and the next
// option at 4, Delete(1, 3) closes the gap.
void DArgs::RemoveArgs(const char *check)
{
	int i = CheckParm(check);

	if (i > 0 && unsigned(i) < Argv.Size())
	{
		unsigned end = unsigned(i) + 1;
		while (end < Argv.Size() && !IsOption(Argv[end]))
		{
			end++;
		}
		Argv.Delete(i, int(end - unsigned(i)));
	}
}

const char *DArgs::GetArg(int arg) const
{
	return (arg >= 0 && unsigned(arg) < Argv.Size()) ? Argv[arg].GetChars() : nullptr;
}

FString *DArgs::GetArgList(int arg) const
{
	return (arg >= 0 && unsigned(arg) < Argv.Size()) ? &Argv[arg] : nullptr;
}

int DArgs::NumArgs() const
{
	return int(Argv.Size());
}

void DArgs::AppendArg(FString arg)
{
	Argv.Push(arg);
}

// A null argv or a count of zero adds nothing, which GatherFiles relies on when its option is
// absent.
void DArgs::AppendArgs(int argc, const FString *argv)
{
	if (argv != nullptr && argc > 0)
	{
		Argv.Grow(unsigned(argc));
		for (int i = 0; i < argc; ++i)
		{
			Argv.Push(argv[i]);
		}
	}
}

void DArgs::RemoveArg(int argindex)
{
	if (argindex >= 0 && unsigned(argindex) < Argv.Size())
	{
		Argv.Delete(argindex);
	}
}

// With -file and .wad, prog a.wad b.deh -file c.wad becomes prog b.deh -file a.wad c.wad: a loose
// name with another extension stays where it is.
void DArgs::CollectFiles(const char *param, const char *extension)
{
	TArray<FString> work;
	unsigned int i;
	size_t extlen = extension == nullptr ? 0 : strlen(extension);

	// Loose file names at the front of the command line.
	for (i = 1; i < Argv.Size() && !IsOption(Argv[i]); )
	{
		size_t len = Argv[i].Len();
		if (extension == nullptr || (len >= extlen && strcasecmp(Argv[i].GetChars() + len - extlen, extension) == 0))
		{
			work.Push(Argv[i]);
			// The next argument slides into slot i, so i advances only past names that are left in
			// place.
			Argv.Delete(i);
		}
		else
		{
			i++;
		}
	}

	// Every occurrence of the option, with its values.
	for (i = unsigned(CheckParm(param, int(i))); i > 0; i = unsigned(CheckParm(param, int(i))))
	{
		// With the option gone, its first value stands at i. These values are taken whatever their
		// extension.
		Argv.Delete(i);
		while (i < Argv.Size() && !IsOption(Argv[i]))
		{
			work.Push(Argv[i]);
			Argv.Delete(i);
		}
	}

	if (work.Size() > 0)
	{
		Argv.Push(param);
		AppendArgs(int(work.Size()), &work[0]);
	}
}

// The new list holds only the values, so the first file is at index 0, which CheckParm does not
// search.
DArgs *DArgs::GatherFiles(const char *param) const
{
	FString *files;
	int filecount = CheckParmList(param, &files);
	return new DArgs(filecount, files);
}

//==========================================================================
//
// Response files
//
//==========================================================================

static const int MAXARGVS = 100;

// Reads a whole file into a zero-terminated buffer from M_Malloc, or null when it cannot be opened
// or read (a folder, say). The file is read to its end rather than by its reported size, so a
// pipe works too.
static char *ReadResponseFile(const char *name)
{
	FILE *handle = fopen(name, "rb");
	if (handle == nullptr)
	{
		return nullptr;
	}
	size_t size = 0, capacity = 4096;
	// The extra byte, kept when growing too, leaves room for the terminator.
	char *file = (char *)M_Malloc(capacity + 1);
	for (;;)
	{
		size_t got = fread(file + size, 1, capacity - size, handle);
		size += got;
		// A short read means the end or an error, which ferror tells apart. A file of exactly 4096
		// bytes fills the buffer, so it grows to 8192 and the next read returns 0.
		if (size < capacity)
		{
			break;
		}
		capacity *= 2;
		file = (char *)M_Realloc(file, capacity + 1);
	}
	bool failed = ferror(handle) != 0;
	fclose(handle);
	if (failed)
	{
		M_Free(file);
		return nullptr;
	}
	file[size] = '\0';
	return file;
}

void M_FindResponseFile()
{
	int added_stuff = 0;

	if (Args == nullptr)
	{
		return;
	}

	for (int i = 1; i < Args->NumArgs(); )
	{
		const char *arg = Args->GetArg(i);
		if (arg[0] != '@')
		{
			i++;
			continue;
		}

		char **argv = nullptr;
		int argc = 0;

		// Only files that yielded words are counted. The limit also ends the loop for a file that
		// names itself.
		if (added_stuff >= MAXARGVS)
		{
			Printf("Ignored response file %s.\n", arg + 1);
		}
		else
		{
			// The name is the user's own and is opened exactly as given.
			char *file = ReadResponseFile(arg + 1);
			if (file == nullptr)
			{
				Printf("No such response file (%s)!\n", arg + 1);
			}
			else
			{
				Printf("Found response file %s!\n", arg + 1);
				int size = ParseCommandLine(file, &argc, nullptr);
				if (argc > 0)
				{
					// One block holds the pointer table and then the text, so a single M_Free
					// releases both.
					argv = (char **)M_Malloc(size_t(argc) * sizeof(char *) + size_t(size));
					argv[0] = (char *)argv + size_t(argc) * sizeof(char *);
					ParseCommandLine(file, nullptr, argv);
				}
				M_Free(file);
			}
		}

		if (argc > 0)
		{
			DArgs *newargs = new DArgs;
			for (int index = 0; index < i; ++index)
			{
				newargs->AppendArg(Args->GetArg(index));
			}
			for (int index = 0; index < argc; ++index)
			{
				newargs->AppendArg(argv[index]);
			}
			for (int index = i + 1; index < Args->NumArgs(); ++index)
			{
				newargs->AppendArg(Args->GetArg(index));
			}
			M_Free(argv);
			// The old list may go only now, since the loops above read their words from it.
			Args->Destroy();
			Args = newargs;
			GC::WriteBarrier(Args);
			if (++added_stuff == MAXARGVS)
			{
				Printf("Response file limit of %d hit.\n", MAXARGVS);
			}
		}
		else
		{
			// Reached when the file is unreadable, has no words or is over the limit. The next
			// argument moves to i.
			Args->RemoveArg(i);
		}
		// i stays: the spliced-in words are examined next, so a response file may name others.
	}
	if (added_stuff > 0)
	{
		Printf("Added %d response file%s, now have %d command-line args:\n",
			added_stuff, added_stuff > 1 ? "s" : "", Args->NumArgs());
		for (int i = 1; i < Args->NumArgs(); ++i)
		{
			Printf("%s\n", Args->GetArg(i));
		}
	}
}

static inline bool IsCmdSeparator(char c)
{
	// The cast keeps bytes above 127 from counting as separators where char is signed; 0 is
	// excluded so that scans stop at the terminator.
	return (unsigned char)c >= 1 && (unsigned char)c <= 32;
}

int ParseCommandLine(const char *args, int *argc, char **argv)
{
	int count = 0;
	size_t buffplace = 0;
	char *buffer = argv != nullptr ? argv[0] : nullptr;

	// Counting and filling run the same code and differ only in this store, so the returned size
	// always matches what the second pass writes.
	auto put = [&](char c)
	{
		if (buffer != nullptr)
		{
			buffer[buffplace] = c;
		}
		buffplace++;
	};

	while (*args)
	{
		while (IsCmdSeparator(*args))
		{
			args++;
		}
		if (*args == '\0')
		{
			break;
		}
		if (argv != nullptr)
		{
			argv[count] = buffer + buffplace;
		}
		count++;

		if (*args == '"')
		{
			args++;
			while (*args != '\0' && *args != '"')
			{
				// Inside quotes a backslash before a quote yields the quote itself; any other
				// backslash is kept. A missing closing quote makes the word run to the end of the
				// text.
				if (args[0] == '\\' && args[1] == '"')
				{
					args++;
				}
				put(*args++);
			}
			if (*args == '"')
			{
				args++;
			}
		}
		else
		{
			// A quote also ends a plain word, so a"b c" gives two words, a and b c.
			while (*args != '\0' && !IsCmdSeparator(*args) && *args != '"')
			{
				put(*args++);
			}
		}
		put('\0');
	}
	if (argc != nullptr)
	{
		*argc = count;
	}
	return int(buffplace);
}
