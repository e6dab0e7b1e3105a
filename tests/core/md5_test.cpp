// MD5 digests against RFC 1321's test suite, the padding edges, hashing from a reader, and the
// md5sum command.

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

#include "md5.h"
#include "c_dispatch.h"
#include "files.h"
#include "support/consolecapture.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"

namespace
{

// Each snprintf writes two digits and a NUL, and the next one overwrites that NUL. The last starts
// at offset 30 and ends at 32, which fills the 33 bytes exactly.
std::string Hex(const uint8_t digest[16])
{
	char text[33];
	for (int i = 0; i < 16; i++) snprintf(text + 2 * i, 3, "%02x", digest[i]);
	return text;
}

// Hashes the message in Update calls of at most piece bytes and returns the digest as lower-case
// hex. For a message that isn't empty, piece must be above zero, or left would never shrink.
std::string Digest(const std::string &message, size_t piece)
{
	MD5Context md5;
	const uint8_t *p = reinterpret_cast<const uint8_t *>(message.data());
	size_t left = message.size();
	while (left > 0)
	{
		// The last piece may be shorter: 1000 bytes in pieces of 64 give 15 full ones and one of
		// 40.
		size_t n = left < piece ? left : piece;
		md5.Update(p, unsigned(n));
		p += n;
		left -= n;
	}
	// An update of zero bytes must leave the digest unchanged. For an empty message it is the only
	// update made.
	md5.Update(p, 0);
	uint8_t digest[16];
	md5.Final(digest);
	return Hex(digest);
}

// Googletest allows one stdout capture at a time, so run must not start another.
std::string Captured(const std::function<void()> &run)
{
	testing::internal::CaptureStdout();
	run();
	return testing::internal::GetCapturedStdout();
}

}

// Both fields are C strings, so a message holding a NUL byte would be cut short there. The digest
// has to be in lower case to match the output of Hex.
struct MD5Case
{
	const char *message;
	const char *digest;
};

// The test suite of RFC 1321, appendix A.5.
static const MD5Case rfcCases[] = {
	{ "", "d41d8cd98f00b204e9800998ecf8427e" },
	{ "a", "0cc175b9c0f1b6a831c399e269772661" },
	{ "abc", "900150983cd24fb0d6963f7d28e17f72" },
	{ "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
	{ "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
	{ "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
	{ "12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a" },
};

TEST(MD5, RFCTestSuite)
{
	for (const MD5Case &c : rfcCases)
	{
		// The piece size is above the longest message, 80 bytes, so each message goes in with a
		// single update.
		EXPECT_EQ(Digest(c.message, 1000), c.digest) << "for \"" << c.message << "\"";
	}
}

TEST(MD5, PiecesDoNotMatter)
{
	std::string message;
	// i * 7 alone would repeat every 256 bytes. The shifted term adds 32 over that distance, so
	// byte 0 is 0 and byte 256 is 32.
	for (int i = 0; i < 1000; i++) message += char(i * 7 + (i >> 3));
	const std::string whole = Digest(message, message.size());
	// The sizes sit on both sides of the 64-byte block and of the 56-byte padding limit. 200
	// covers three whole blocks and leaves 8 bytes buffered.
	for (size_t piece : { 1, 3, 55, 56, 63, 64, 65, 200 })
	{
		EXPECT_EQ(Digest(message, piece), whole) << "pieces of " << piece;
	}
}

// 55 bytes leave room for the length in the last block; 56 to 63 need another block.
TEST(MD5, PaddingEdges)
{
	// The lengths are 55, 56, 63 and 64. With 55, the marker byte and the 8-byte length end
	// exactly at 64; with 64, the padding takes a whole block of its own.
	const MD5Case cases[] = {
		{ "0123456789012345678901234567890123456789012345678901234", "6e7a4fc92eb1c3f6e652425bcc8d44b5" },
		{ "01234567890123456789012345678901234567890123456789012345", "8af270b2847610e742b0791b53648c09" },
		{ "012345678901234567890123456789012345678901234567890123456789012", "c5e256437e758092dbfe06283e489019" },
		{ "0123456789012345678901234567890123456789012345678901234567890123", "7f7bfd348709deeaace19e3f535f8c54" },
	};
	for (const MD5Case &c : cases)
	{
		EXPECT_EQ(Digest(c.message, 64), c.digest) << strlen(c.message) << " bytes";
	}
}

TEST(MD5, FinalWipesTheContext)
{
	MD5Context md5;
	md5.Update(reinterpret_cast<const uint8_t *>("abc"), 3);
	uint8_t digest[16];
	md5.Final(digest);
	const uint8_t zero[sizeof(MD5Context)] = {};
	// Compares the whole object, so a single byte left over from the message or the state fails
	// the test.
	EXPECT_EQ(memcmp(&md5, zero, sizeof(md5)), 0);
}

TEST(MD5, ReaderStretchEqualsMemory)
{
	std::string data;
	for (int i = 0; i < 20000; i++) data += char(i * 31 + 5);
	MemoryReader reader(data.data(), long(data.size()));
	reader.Seek(100, 0);
	MD5Context md5;
	// Starts at offset 100 and leaves 2900 bytes unread, so hashing from the start or to the end
	// of the reader would give another digest.
	md5.Update(reader, 17000);
	uint8_t digest[16];
	md5.Final(digest);
	EXPECT_EQ(Hex(digest), Digest(data.substr(100, 17000), 777));

	// A reader that runs dry contributes what it delivered.
	reader.Seek(19000, 0);
	// Needs a new context, since Final has ended the first one. Only 1000 of the 50000 bytes asked
	// for are there.
	MD5Context shortmd5;
	shortmd5.Update(reader, 50000);
	shortmd5.Final(digest);
	EXPECT_EQ(Hex(digest), Digest(data.substr(19000), 64));
}

TEST(MD5, SumCommand)
{
	testsupport::TempFile abc("abc");
	EXPECT_EQ(Captured([] { const char *argv[] = { "md5sum" }; MD5SumCommand(1, argv); }), "Usage: md5sum <file> ...\n");

	std::string missing = abc.Path() + ".missing";
	// The missing file comes first to show that its error doesn't stop the command from summing
	// the next one.
	const char *argv[] = { "md5sum", missing.c_str(), abc.c_str() };
	std::string out = Captured([&] { MD5SumCommand(3, argv); });
	EXPECT_EQ(out, missing + ": No such file or directory\n" + "900150983cd24fb0d6963f7d28e17f72 *" + abc.Path() + "\n");
}

TEST(MD5, SumCommandRunsFromCommandText)
{
	testsupport::ScopedStartedConsole started;
	testsupport::TempFile abc("abc");
	// The quotes keep a path with spaces together as one argument.
	EXPECT_EQ(testsupport::RunConsole("md5sum \"" + abc.Path() + "\""),
		"900150983cd24fb0d6963f7d28e17f72 *" + abc.Path() + "\n");
}

// Only regular files are summed: a folder has no digest, and a device or pipe would never end.
// Text from a savegame cannot run the command at all.
TEST(MD5, SumCommandSumsOnlyRegularFilesAndNeverForASavegame)
{
	testsupport::ScopedStartedConsole started;
	testsupport::TempDir dir;
	std::string out = testsupport::RunConsole("md5sum \"" + dir.Path() + "\" /dev/null");
	EXPECT_EQ(out, dir.Path() + ": Is a directory\n/dev/null: not a regular file\n");

	testsupport::TempFile abc("abc");
	// Declared after the first command, so it applies only to the one below and lasts until the
	// test ends.
	FUnsafeExecutionScope unsafe;
	out = testsupport::RunConsole("md5sum \"" + abc.Path() + "\"");
	// Searches the output instead of comparing it whole, so other text around the refusal does no
	// harm.
	EXPECT_EQ(out.find("900150983cd24fb0d6963f7d28e17f72"), std::string::npos) << out;
	EXPECT_NE(out.find("Refused \"md5sum\""), std::string::npos) << out;
}
