// Temporary files and folders for tests. Each object creates its file or folder under $TMPDIR
// (or /tmp) with a unique name and removes it, with everything inside, when it is destroyed.
#ifndef TESTS_SUPPORT_TEMPFILE_H
#define TESTS_SUPPORT_TEMPFILE_H

#include <stddef.h>
#include <string>

namespace testsupport
{

// Reads a whole file into a string; empty when it cannot be read.
std::string ReadWholeFile(const std::string &path);
// Writes (replaces) a file with the bytes; false when it cannot be written.
bool WriteWholeFile(const std::string &path, const void *data, size_t len);
inline bool WriteWholeFile(const std::string &path, const std::string &data)
{
	return WriteWholeFile(path, data.data(), data.size());
}

class TempFile
{
public:
	// An empty file.
	TempFile();
	// A file holding these bytes.
	explicit TempFile(const std::string &contents);
	TempFile(const void *data, size_t len);
	~TempFile();

	TempFile(const TempFile &) = delete;
	TempFile &operator=(const TempFile &) = delete;

	const std::string &Path() const { return path; }
	const char *c_str() const { return path.c_str(); }
	std::string Contents() const { return ReadWholeFile(path); }

private:
	std::string path;
};

class TempDir
{
public:
	TempDir();
	// Removes the folder and everything in it; symbolic links are removed, never followed.
	~TempDir();

	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	// The folder's path, without a trailing slash.
	const std::string &Path() const { return path; }
	// path + "/" + relpath.
	std::string Join(const std::string &relpath) const;
	// Creates a file at relpath (with any missing folders) and returns its full path.
	std::string AddFile(const std::string &relpath, const std::string &contents);
	// Creates a folder at relpath (with any missing parents) and returns its full path.
	std::string AddDir(const std::string &relpath);

private:
	std::string path;
};

}

#endif
