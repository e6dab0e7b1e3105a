// Path, file-name and text utilities.

#include <assert.h>
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "cmdlib.h"
#include "printing.h"
#include "errorexits.h"
#include "qstrformat.h"

// The byte that starts a text-colour change in printed text.
static const char TEXTCOLOR_ESCAPE_CHAR = '\x1c';

// Compared without regard to case in ExpandEnvVars, where $PROGDIR is answered from this string
// before the environment is asked.
FString progdir;

// The result is never null: a null s gives an allocated empty string, so the caller can read it
// and delete[] it without a test.
char *copystring(const char *s)
{
	char *b;
	if (s != nullptr)
	{
		size_t len = strlen(s) + 1;
		b = new char[len];
		memcpy(b, s, len);
	}
	else
	{
		b = new char[1];
		b[0] = '\0';
	}
	return b;
}

// Unlike copystring, null and empty input both give null, so a caller can use the pointer itself
// as the test for text being present.
char *ncopystring(const char *string)
{
	if (string == nullptr || string[0] == 0)
	{
		return nullptr;
	}
	return copystring(string);
}

// *ptr must be null or memory from new[], since the old text is freed here. A null str leaves *ptr
// as an empty string, not null, because copystring makes one.
void ReplaceString(char **ptr, const char *str)
{
	if (*ptr != nullptr)
	{
		if (*ptr == str)
		{
			return;
		}
		delete[] *ptr;
	}
	*ptr = copystring(str);
}

char *CleanseString(char *str)
{
	// Only the last escape can run into the end of the text. It is cut when nothing follows it, or
	// when a '[' opens a colour name that no ']' closes: an escape followed by "[Red" goes, one
	// followed by "[Red]" or a single letter stays.
	char *escape = strrchr(str, TEXTCOLOR_ESCAPE_CHAR);
	if (escape != nullptr)
	{
		if (escape[1] == '\0')
		{
			*escape = '\0';
		}
		else if (escape[1] == '[')
		{
			if (strchr(escape + 2, ']') == nullptr)
			{
				*escape = '\0';
			}
		}
	}
	return str;
}

//==========================================================================
//
// Escape sequences. The output is never longer than the input, so the
// same routine serves in-place conversion and copying.
//
//==========================================================================

static int UnescapeInto(char *p, const char *str)
{
	// In-place use works because p never passes str: each sequence takes at least as many
	// characters as it writes. Keep that true when adding a sequence, or unread input would be
	// overwritten.
	char *start = p;
	char c;
	int i;

	while ((c = *str++) != '\0')
	{
		if (c != '\\')
		{
			*p++ = c;
			continue;
		}
		switch (*str)
		{
		case 'a': *p++ = '\a'; break;
		case 'b': *p++ = '\b'; break;
		case 'c': *p++ = TEXTCOLOR_ESCAPE_CHAR; break;
		case 'f': *p++ = '\f'; break;
		case 'n': *p++ = '\n'; break;
		case 't': *p++ = '\t'; break;
		case 'r': *p++ = '\r'; break;
		case 'v': *p++ = '\v'; break;
		case '?': *p++ = '?'; break;
		// A backslash before a line end joins the two lines: neither character is written.
		case '\n': break;
		case '\0':
			// A backslash at the very end: the text ends here.
			*p = '\0';
			return int(p - start);
		case 'x':
		case 'X':
			// At most two hex digits are taken, and str stops on the last one used, because the
			// shared str++ below steps over it. "\x414" gives 'A' and then a plain '4'; with no
			// digit at all a zero byte is written.
			c = 0;
			for (i = 0; i < 2; i++)
			{
				char d = str[1];
				if (d >= '0' && d <= '9') c = char((c << 4) + d - '0');
				else if (d >= 'a' && d <= 'f') c = char((c << 4) + 10 + d - 'a');
				else if (d >= 'A' && d <= 'F') c = char((c << 4) + 10 + d - 'A');
				else break;
				str++;
			}
			*p++ = c;
			break;
		case '0': case '1': case '2': case '3':
		case '4': case '5': case '6': case '7':
			c = 0;
			for (i = 0; i < 3; i++)
			{
				// Up to three octal digits build the byte from the left: "\101" goes 1, then 8 + 0
				// = 8, then 64 + 1 = 65, which is 'A'. The digit after is looked at before moving,
				// so str again ends on the last digit used.
				c = char((c << 3) + *str - '0');
				if (str[1] >= '0' && str[1] <= '7' && i < 2)
				{
					str++;
				}
				else
				{
					break;
				}
			}
			*p++ = c;
			break;
		// Any other character stands for itself and only the backslash is dropped, which covers an
		// escaped quote and a doubled backslash.
		default:
			*p++ = *str;
			break;
		}
		str++;
	}
	*p = '\0';
	return int(p - start);
}

int strbin(char *str)
{
	return UnescapeInto(str, str);
}

FString strbin1(const char *start)
{
	size_t len = strlen(start);
	std::vector<char> buffer(len + 1);
	// The length comes from the conversion and not from strlen, since "\0" or "\x00" can put a
	// zero byte in the middle of the result.
	int outlen = UnescapeInto(buffer.data(), start);
	return FString(buffer.data(), size_t(outlen));
}

//==========================================================================
//
// Numbers in text
//
//==========================================================================

int ParseHex(const char *hex)
{
	const char *str;
	// Unsigned, so that shifting is well defined: with more than eight digits the first ones fall
	// off the top, and "FFFFFFFF" comes back as -1. An empty string gives 0, the same result as a
	// bad digit, which is also reported.
	uint32_t num = 0;

	for (str = hex; *str != '\0'; ++str)
	{
		num <<= 4;
		if (*str >= '0' && *str <= '9') num += *str - '0';
		else if (*str >= 'a' && *str <= 'f') num += 10 + *str - 'a';
		else if (*str >= 'A' && *str <= 'F') num += 10 + *str - 'A';
		else
		{
			Printf("Bad hex number: %s\n", hex);
			return 0;
		}
	}
	return int(num);
}

// "$1F" and "0x1F" both give 31. The x must be lower case; everything else goes to atol, which
// reads decimal, so "010" is 10 and text without a number is 0.
int ParseNum(const char *str)
{
	if (str[0] == '$')
	{
		return ParseHex(str + 1);
	}
	if (str[0] == '0' && str[1] == 'x')
	{
		return ParseHex(str + 2);
	}
	return int(atol(str));
}

// A test of characters, not of form: an empty string passes, and '-' is accepted at every
// position.
bool IsNum(const char *str)
{
	while (*str)
	{
		if (((*str < '0') || (*str > '9')) && (*str != '-'))
		{
			return false;
		}
		str++;
	}
	return true;
}

//==========================================================================
//
// Files and folders
//
//==========================================================================

bool FileExists(const char *filename)
{
	struct stat buff;
	if (filename == nullptr || *filename == '\0')
	{
		return false;
	}
	// stat follows links, so a link to a file counts and a dangling one does not. Whatever is not
	// a folder passes, devices and pipes included.
	return stat(filename, &buff) == 0 && !S_ISDIR(buff.st_mode);
}

bool DirEntryExists(const char *pathname)
{
	struct stat info;
	if (pathname == nullptr || *pathname == '\0')
	{
		return false;
	}
	return stat(pathname, &info) == 0;
}

// Measures by seeking to the end, then puts the position back, so a caller can ask in the middle
// of reading. The stream has to be seekable.
long Q_filelength(FILE *f)
{
	long pos = ftell(f);
	fseek(f, 0, SEEK_END);
	long end = ftell(f);
	fseek(f, pos, SEEK_SET);
	return end;
}

static bool IsFolder(const char *path)
{
	struct stat info;
	return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

void CreatePath(const char *fn)
{
	if (fn == nullptr || *fn == '\0' || strcmp(fn, "/") == 0)
	{
		return;
	}
	// The path is cut at each '/' by writing a zero over it, so a private copy is needed. mkdir
	// makes one level at a time, hence parents first: "/a/b" makes "/a", then "/a/b". Starting at
	// the second character keeps the leading '/' from being cut to an empty path.
	std::vector<char> copy(fn, fn + strlen(fn) + 1);
	char *path = copy.data();
	for (char *p = path + 1; ; ++p)
	{
		bool last = (*p == '\0');
		if (!last && *p != '/')
		{
			continue;
		}
		char save = *p;
		*p = '\0';
		// A folder that is already there is passed over. When mkdir fails, also because a file of
		// that name is in the way, the deeper levels could not be made either, so the walk ends.
		if (!IsFolder(path) && mkdir(path, 0755) != 0)
		{
			return;
		}
		*p = save;
		if (last)
		{
			break;
		}
	}
}

// Walks one folder. root is the real path of the scanned folder: links are followed only while
// their targets stay inside it, and visited folders are remembered by device and inode so that a
// link cycle or a second link to the same folder cannot make the walk repeat itself.
static void ScanFolder(TArray<FFileList> &list, const FString &dirpath, const FString &root,
	std::set<std::pair<dev_t, ino_t>> &visited, int depth)
{
	// Links inside the tree can still nest folders arbitrarily deep; stop well before the stack
	// or path lengths could suffer.
	if (depth > 64)
	{
		return;
	}
	// A subfolder that cannot be opened is left out without a word; ScanDirectory checks the top
	// folder itself for this reason.
	DIR *dir = opendir(dirpath.GetChars());
	if (dir == nullptr)
	{
		return;
	}
	std::vector<FString> names;
	while (struct dirent *ent = readdir(dir))
	{
		if (strcmp(ent->d_name, ".") == 0 || strcmp(ent->d_name, "..") == 0)
		{
			continue;
		}
		names.push_back(ent->d_name);
	}
	// The names are collected and the handle closed before any recursion, so a deep tree does not
	// hold one open folder per level.
	closedir(dir);
	// Directory order depends on the file system; sort so that every machine loads alike.
	std::sort(names.begin(), names.end(), [](const FString &a, const FString &b)
		{ return strcmp(a.GetChars(), b.GetChars()) < 0; });

	for (const FString &name : names)
	{
		FString path = dirpath;
		if (path.Len() == 0 || path[path.Len() - 1] != '/')
		{
			path += '/';
		}
		path += name;

		struct stat info;
		// lstat describes the link itself, which is what lets links be told apart and checked
		// before anything behind them is used.
		if (lstat(path.GetChars(), &info) != 0)
		{
			continue;
		}
		if (S_ISLNK(info.st_mode))
		{
			char resolved[PATH_MAX];
			if (realpath(path.GetChars(), resolved) == nullptr)
			{
				continue;	// dangling link
			}
			// A matching prefix is not enough: with root "/data/maps", the target "/data/maps2/x"
			// matches all ten characters, but the next one is '2' and not '/' or the end, so it is
			// outside. The last test serves root "/", which already ends in its separator.
			size_t rootlen = root.Len();
			bool inside = strncmp(resolved, root.GetChars(), rootlen) == 0 &&
				(resolved[rootlen] == '/' || resolved[rootlen] == '\0' || root[rootlen - 1] == '/');
			// info now describes the target instead of the link, so the type tests below and the
			// device and inode pair are those of the real file or folder.
			if (!inside || stat(resolved, &info) != 0)
			{
				continue;
			}
		}
		if (S_ISDIR(info.st_mode))
		{
			// Hidden folders are skipped by the name they have here, which for a link is the
			// link's own name. Files starting with a dot are still listed.
			if (name[0] == '.')
			{
				continue;
			}
			if (!visited.insert(std::make_pair(info.st_dev, info.st_ino)).second)
			{
				continue;
			}
			ScanFolder(list, path, root, visited, depth + 1);
		}
		else if (S_ISREG(info.st_mode))
		{
			FFileList *fl = &list[list.Reserve(1)];
			// The name is the path as walked, through any link, not the resolved one. Only folders
			// are remembered in visited, so a file with several links to it is listed once for
			// each.
			fl->Filename = path;
			fl->isDirectory = false;
		}
	}
}

void ScanDirectory(TArray<FFileList> &list, const char *dirpath)
{
	char resolved[PATH_MAX];
	struct stat info;
	// The code below uses resolved, which is filled only on success, so it relies on I_Error not
	// returning.
	if (realpath(dirpath, resolved) == nullptr)
	{
		I_Error("Failed to start directory traversal: %s\n", strerror(errno));
	}
	DIR *probe = opendir(resolved);
	if (probe == nullptr || stat(resolved, &info) != 0)
	{
		// closedir may change errno, so the cause is saved before the cleanup.
		int err = errno;
		if (probe != nullptr) closedir(probe);
		I_Error("Failed to start directory traversal: %s\n", strerror(err));
	}
	closedir(probe);

	FFileList *fl = &list[list.Reserve(1)];
	fl->Filename = dirpath;
	fl->isDirectory = true;

	std::set<std::pair<dev_t, ino_t>> visited;
	// The top folder counts as visited from the start; a link below that leads back to it is then
	// skipped.
	visited.insert(std::make_pair(info.st_dev, info.st_ino));
	ScanFolder(list, FString(dirpath), FString(resolved), visited, 0);
}

//==========================================================================
//
// Path names
//
//==========================================================================

void FixPathSeperator(char *path)
{
	while (*path)
	{
		if (*path == '\\')
		{
			*path = '/';
		}
		path++;
	}
}

// True when the last component of path (the first character of the path itself excluded) has a
// dot.
static bool HasExtension(const char *path, size_t len)
{
	if (len == 0)
	{
		return false;
	}
	// The scan stops before the first character of path, so ".cfg" has no extension and gets one
	// added, while "dir/.cfg" already counts as having one.
	for (const char *src = path + len - 1; src != path && !IsSeperator(*src); --src)
	{
		if (*src == '.')
		{
			return true;
		}
	}
	return false;
}

void DefaultExtension(char *path, const char *extension)
{
	if (!HasExtension(path, strlen(path)))
	{
		strcat(path, extension);
	}
}

void DefaultExtension(FString &path, const char *extension)
{
	if (!HasExtension(path.GetChars(), path.Len()))
	{
		path += extension;
	}
}

// The index of the last '/' before the final character of path, or -1.
static long LastSeparator(const char *path, size_t len)
{
	if (len < 2)
	{
		return -1;
	}
	// Starting two from the end ignores a trailing '/': "a/b/" has length 4, the search begins at
	// index 2 and finds the '/' at 1. ExtractFilePath then gives "a/" and ExtractFileBase "b/".
	for (long i = long(len) - 2; i >= 0; --i)
	{
		if (IsSeperator(path[i]))
		{
			return i;
		}
	}
	return -1;
}

FString ExtractFilePath(const char *path)
{
	long sep = LastSeparator(path, strlen(path));
	if (sep < 0)
	{
		return FString();
	}
	return FString(path, size_t(sep + 1));
}

FString ExtractFileBase(const char *path, bool include_extension)
{
	size_t len = strlen(path);
	const char *src = path + (LastSeparator(path, len) + 1);
	if (!include_extension)
	{
		// The first dot ends the base name, not the last: "maps/e1.wad.bak" gives "e1".
		const char *dot = strchr(src, '.');
		if (dot != nullptr)
		{
			return FString(src, size_t(dot - src));
		}
	}
	return FString(src);
}

bool IsPlainFileName(const char *name)
{
	if (name == nullptr || *name == 0 || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
	{
		return false;
	}
	return strpbrk(name, "/\\:") == nullptr;
}

FString FileNameInFolder(const char *folder, const char *name)
{
	if (name == nullptr)
	{
		return FString();
	}
	// Everything up to the last '/', '\\' or ':' is dropped, so "../saves/a.sav" and "c:a.sav"
	// both leave "a.sav". What is left can still be "" or "..", which the check below refuses.
	const char *base = name;
	for (const char *p = name; *p != 0; ++p)
	{
		if (*p == '/' || *p == '\\' || *p == ':')
		{
			base = p + 1;
		}
	}
	if (!IsPlainFileName(base))
	{
		return FString();
	}
	FString path = folder != nullptr ? folder : "";
	path << base;
	return path;
}

static bool IsVarNameChar(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

FString ExpandEnvVars(const char *searchpathstring)
{
	if (searchpathstring == nullptr)
	{
		return FString();
	}
	const char *dollar = strchr(searchpathstring, '$');
	if (dollar == nullptr)
	{
		return FString(searchpathstring);
	}

	FString out(searchpathstring, size_t(dollar - searchpathstring));
	const char *p = dollar;
	while (*p != '\0')
	{
		if (*p != '$')
		{
			out += *p++;
			continue;
		}
		const char *name = p + 1;
		const char *end = name;
		while (IsVarNameChar(*end))
		{
			end++;
		}
		// A '$' with no name after it is kept as text, so "${HOME}" comes out unchanged, and in
		// "$$HOME" only the second '$' starts a variable.
		if (end == name)
		{
			out += '$';
			p++;
			continue;
		}
		FString varname(name, size_t(end - name));
		if (strcasecmp(varname.GetChars(), "progdir") == 0)
		{
			out += progdir;
		}
		else
		{
			// An unset variable becomes nothing. A value is added as it is and not searched for
			// further '$' names, so expansion cannot loop.
			const char *value = getenv(varname.GetChars());
			if (value != nullptr)
			{
				out += value;
			}
		}
		p = end;
	}
	return out;
}

FString NicePath(const char *path)
{
	if (path == nullptr || *path == '\0')
	{
		return FString();
	}
	if (*path != '~')
	{
		return ExpandEnvVars(path);
	}

	const char *slash = strchr(path, '/');
	struct passwd *pwstruct;
	if (path[1] == '/' || path[1] == '\0')
	{
		// The user's own tilde is $HOME, as the shell has it, so that the paths shown and searched
		// are the ones the user knows; the user database only answers when $HOME is unset.
		const char *home = getenv("HOME");
		// A HOME that is not an absolute path is passed over in favour of the user database. Only
		// the part from the first '/' on is expanded, so a '$' in the home folder's own name is
		// kept.
		if (home != nullptr && home[0] == '/')
		{
			FString where(home);
			if (slash != nullptr)
			{
				where += ExpandEnvVars(slash);
			}
			return where;
		}
		pwstruct = getpwuid(getuid());
	}
	else
	{
		// In "~user/maps" the slash is at index 5, so 5 - 1 = 4 characters after the tilde are the
		// name.
		FString user = slash != nullptr ? FString(path + 1, size_t(slash - path - 1)) : FString(path + 1);
		pwstruct = getpwnam(user.GetChars());
	}
	if (pwstruct == nullptr || pwstruct->pw_dir == nullptr)
	{
		// For an unknown user the tilde stays in the text, and only the variables are expanded.
		return ExpandEnvVars(path);
	}
	FString where(pwstruct->pw_dir);
	if (slash != nullptr)
	{
		where += ExpandEnvVars(slash);
	}
	return where;
}

//==========================================================================
//
// Other
//
//==========================================================================

bool CheckWildcards(const char *pattern, const char *text)
{
	if (pattern == nullptr || text == nullptr)
	{
		return true;
	}

	while (*pattern)
	{
		if (*pattern == '*')
		{
			// With "*.wad" and "a.b.wad" the first '.' is tried and fails at 'b' against 'w'; the
			// loop goes on to the second '.', where the rest matches.
			char stop = char(tolower((unsigned char)pattern[1]));
			if (stop == '\0')
			{
				return true;
			}
			// The stop character is found literally; at each of its occurrences the rest of the
			// pattern, the stop character included, is tried, so a second star stays a wildcard.
			for (; *text != '\0'; ++text)
			{
				if (tolower((unsigned char)*text) == stop && CheckWildcards(pattern + 1, text))
				{
					return true;
				}
			}
			// The text is used up here, so only a rest made of nothing but stars can still match.
			return CheckWildcards(pattern + 1, text);
		}
		else if (*pattern == '?')
		{
			if (*text == '\0')
			{
				return false;
			}
		}
		else if (tolower((unsigned char)*pattern) != tolower((unsigned char)*text))
		{
			return false;
		}
		pattern++;
		text++;
	}
	// Without a star the pattern must cover the whole text, not just its beginning.
	return *text == '\0';
}

void FormatGUID(char *buffer, size_t buffsize, const GUID &guid)
{
	// The text is always 38 characters, so buffer needs 39 bytes to hold it with its terminator.
	mysnprintf(buffer, buffsize, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
		(uint32_t)guid.Data1, guid.Data2, guid.Data3,
		guid.Data4[0], guid.Data4[1],
		guid.Data4[2], guid.Data4[3],
		guid.Data4[4], guid.Data4[5],
		guid.Data4[6], guid.Data4[7]);
}

const char *myasctime()
{
	// One buffer serves all callers: the text is overwritten by the next call, and two threads
	// must not call this together.
	static char text[64];
	time_t clock;
	struct tm lt;

	time(&clock);
	if (localtime_r(&clock, &lt) != nullptr && asctime_r(&lt, text) != nullptr)
	{
		return text;
	}
	return "Pre Jan 01 00:00:00 1970\n";
}

//==========================================================================
//
// Natural-order comparison. Bytes are classified as in the POSIX locale,
// whatever locale the program runs in.
//
//==========================================================================

static inline bool nat_isspace(unsigned char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static inline bool nat_isdigit(unsigned char c)
{
	return c >= '0' && c <= '9';
}

static inline unsigned char nat_toupper(unsigned char c)
{
	return (c >= 'a' && c <= 'z') ? (unsigned char)(c - 'a' + 'A') : c;
}

// Digit runs without a leading zero: the longer run is the larger number; on equal length the
// first differing digit decides.
static int compare_right(const unsigned char *a, const unsigned char *b)
{
	// The first difference is only remembered, because length counts more. For "10" and "2" bias
	// becomes -1 at '1' against '2', but then b runs out of digits first and the answer is +1.
	int bias = 0;
	for (;; a++, b++)
	{
		bool da = nat_isdigit(*a), db = nat_isdigit(*b);
		if (!da && !db)
		{
			return bias;
		}
		if (!da)
		{
			return -1;
		}
		if (!db)
		{
			return +1;
		}
		if (bias == 0)
		{
			if (*a < *b) bias = -1;
			else if (*a > *b) bias = +1;
		}
	}
}

// Digit runs with a leading zero compare like fractions: digit by digit from the left.
static int compare_left(const unsigned char *a, const unsigned char *b)
{
	// "007" sorts before "01": the first zeros are equal, then '0' is less than '1'. Length
	// matters only when one run is the beginning of the other.
	for (;; a++, b++)
	{
		bool da = nat_isdigit(*a), db = nat_isdigit(*b);
		if (!da && !db)
		{
			return 0;
		}
		if (!da)
		{
			return -1;
		}
		if (!db)
		{
			return +1;
		}
		if (*a < *b)
		{
			return -1;
		}
		if (*a > *b)
		{
			return +1;
		}
	}
}

static int strnatcmp0(const char *a, const char *b, bool fold_case)
{
	assert(a && b);
	const unsigned char *ua = (const unsigned char *)a;
	const unsigned char *ub = (const unsigned char *)b;
	size_t ai = 0, bi = 0;

	for (;;)
	{
		unsigned char ca = ua[ai], cb = ub[bi];

		// White space is skipped before each comparison, so strings that differ only in spacing
		// can compare as equal; a result of 0 does not mean identical text.
		while (nat_isspace(ca))
		{
			ca = ua[++ai];
		}
		while (nat_isspace(cb))
		{
			cb = ub[++bi];
		}

		if (nat_isdigit(ca) && nat_isdigit(cb))
		{
			int result = (ca == '0' || cb == '0') ? compare_left(ua + ai, ub + bi) : compare_right(ua + ai, ub + bi);
			if (result != 0)
			{
				return result;
			}
		}

		// When only one string has ended, its zero byte sorts below every ASCII character, so the
		// shorter string comes first. Bytes above 127 are negative below and come even before the
		// end.
		if (ca == 0 && cb == 0)
		{
			return 0;
		}

		if (fold_case)
		{
			ca = nat_toupper(ca);
			cb = nat_toupper(cb);
		}

		// Signed bytes: characters above 127 sort before all of ASCII.
		if ((signed char)ca < (signed char)cb)
		{
			return -1;
		}
		if ((signed char)ca > (signed char)cb)
		{
			return +1;
		}
		// After equal digit runs only one digit is stepped over; what remains of the two runs is
		// the same, so comparing it again cannot change the result.
		++ai;
		++bi;
	}
}

int strnatcmp(char const *a, char const *b)
{
	return strnatcmp0(a, b, false);
}

int strnatcasecmp(char const *a, char const *b)
{
	return strnatcmp0(a, b, true);
}
