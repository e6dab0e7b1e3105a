/*
 * Creates uniquely named files and folders, fills them through WriteWholeFile and deletes them by
 * path on destruction. The TempFile constructors all end in the one taking bytes, and AddFile has
 * AddDir make the parent folders first. Constructors and AddFile throw on failure, while the read
 * and write helpers return an empty string or false.
 */
#include "tempfile.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <ftw.h>
#include <sys/stat.h>
#include <stdexcept>

namespace testsupport
{

static std::string TempTemplate()
{
	const char *dir = getenv("TMPDIR");
	// An empty TMPDIR counts as unset, which also keeps back() from being called on an empty
	// string.
	std::string base = (dir != nullptr && *dir != 0) ? dir : "/tmp";
	if (base.back() == '/') base.pop_back();
	return base + "/tarvel-test-XXXXXX";
}

std::string ReadWholeFile(const std::string &path)
{
	std::string out;
	FILE *f = fopen(path.c_str(), "rb");
	if (f == nullptr) return out;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
	fclose(f);
	return out;
}

bool WriteWholeFile(const std::string &path, const void *data, size_t len)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (f == nullptr) return false;
	// With len 0 fwrite is skipped, so data may be null, as the empty TempFile passes it.
	bool ok = len == 0 || fwrite(data, 1, len, f) == len;
	// fclose comes first so the file is closed even after a failed write; it also flushes, so its
	// own failure counts.
	return fclose(f) == 0 && ok;
}

TempFile::TempFile()
	: TempFile(nullptr, 0)
{
}

TempFile::TempFile(const std::string &contents)
	: TempFile(contents.data(), contents.size())
{
}

TempFile::TempFile(const void *data, size_t len)
{
	std::string name = TempTemplate();
	int fd = mkstemp(&name[0]);
	if (fd < 0) throw std::runtime_error("cannot create a temporary file");
	close(fd);
	path = name;
	if (!WriteWholeFile(path, data, len))
	{
		// The destructor does not run when this constructor throws, so the file is removed here.
		unlink(path.c_str());
		throw std::runtime_error("cannot write the temporary file " + path);
	}
}

TempFile::~TempFile()
{
	unlink(path.c_str());
}

TempDir::TempDir()
{
	std::string name = TempTemplate();
	if (mkdtemp(&name[0]) == nullptr) throw std::runtime_error("cannot create a temporary folder");
	path = name;
}

static int RemoveEntry(const char *fpath, const struct stat *, int, struct FTW *)
{
	remove(fpath);
	return 0;
}

TempDir::~TempDir()
{
	// Depth first and physical: contents before their folder, links as links.
	nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::Join(const std::string &relpath) const
{
	return path + "/" + relpath;
}

std::string TempDir::AddDir(const std::string &relpath)
{
	std::string full = path;
	size_t start = 0;
	while (start < relpath.size())
	{
		size_t slash = relpath.find('/', start);
		if (slash == std::string::npos) slash = relpath.size();
		// Empty parts are skipped: "a//b" makes path/a, then path/a/b. The result of mkdir is
		// ignored because the folder may already exist.
		if (slash > start)
		{
			full += "/" + relpath.substr(start, slash - start);
			mkdir(full.c_str(), 0755);
		}
		start = slash + 1;
	}
	return full;
}

std::string TempDir::AddFile(const std::string &relpath, const std::string &contents)
{
	size_t slash = relpath.rfind('/');
	if (slash != std::string::npos) AddDir(relpath.substr(0, slash));
	std::string full = Join(relpath);
	if (!WriteWholeFile(full, contents)) throw std::runtime_error("cannot write " + full);
	return full;
}

}
