// Archives over byte vectors for the serializer tests: a file whose writes append and whose
// reads fail at the end like a real file's, and store / load helpers around a fresh archive.
#ifndef TESTS_SUPPORT_ARCHIVEFILE_H
#define TESTS_SUPPORT_ARCHIVEFILE_H

#include <gtest/gtest.h>
#include <string.h>
#include <functional>
#include <string>
#include <vector>

#include "engineerrors.h"
#include "farchive.h"
#include "i_system.h"

namespace testsupport
{

typedef std::vector<uint8_t> Bytes;

// An archive file over a byte vector: writes append, reads fail at the end like a real file.
class FTestFile : public FFile
{
public:
	// For writing.
	FTestFile() : mode(EWriting), pos(0) {}
	// For reading these bytes.
	explicit FTestFile(const Bytes &bytes) : data(bytes), mode(EReading), pos(0) {}

	bool Open(const char *, EOpenMode) override { return false; }
	void Close() override { closed = true; }
	void Flush() override {}
	EOpenMode Mode() const override { return mode; }
	bool IsPersistent() const override { return false; }
	bool IsOpen() const override { return !closed; }
	FFile &Write(const void *mem, unsigned int len) override
	{
		data.insert(data.end(), (const uint8_t *)mem, (const uint8_t *)mem + len);
		return *this;
	}
	FFile &Read(void *mem, unsigned int len) override
	{
		if (len > data.size() - pos) I_Error("Attempt to read past end of test file");
		memcpy(mem, data.data() + pos, len);
		pos += len;
		return *this;
	}
	unsigned int Tell() const override { return unsigned(pos); }
	FFile &Seek(int, ESeekPos) override { return *this; }

	Bytes data;
	bool closed = false;

private:
	EOpenMode mode;
	size_t pos;
};

// Stores through a fresh archive and returns the bytes.
inline Bytes Store(const std::function<void(FArchive &)> &write)
{
	FTestFile file;
	{
		FArchive arc(file);
		write(arc);
	}
	EXPECT_TRUE(file.closed);
	return file.data;
}

// Loads the bytes through a fresh archive; fails the test unless every byte was used.
inline void Load(const Bytes &bytes, const std::function<void(FArchive &)> &read)
{
	FTestFile file(bytes);
	FArchive arc(file);
	read(arc);
	EXPECT_EQ(file.Tell(), bytes.size()) << "bytes left unread";
}

// The message of the recoverable error that loading the bytes raises, or "no error".
inline std::string LoadError(const Bytes &bytes, const std::function<void(FArchive &)> &read)
{
	FTestFile file(bytes);
	FArchive arc(file);
	try
	{
		read(arc);
	}
	catch (CRecoverableError &err)
	{
		return err.GetMessage() != nullptr ? err.GetMessage() : "";
	}
	return "no error";
}

}

#endif
