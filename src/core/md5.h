// MD5 message digests (RFC 1321), used to identify game data by content and to key per-map
// compatibility settings. A context hashes any number of pieces; Final ends it for good.

#ifndef MD5_H
#define MD5_H

#include <cstdint>

class FileReader;

class MD5Context
{
public:
	MD5Context()
	{
		Init();
	}

	void Init();
	void Update(const uint8_t *buf, unsigned len);
	// Hashes the next len bytes of the reader from where it stands; a reader that runs dry
	// contributes only what it delivered.
	void Update(FileReader &file, unsigned len);
	// Writes the 16 digest bytes and wipes the context: hashing again needs a new context.
	void Final(uint8_t digest[16]);

private:
	uint32_t chain[4];
	uint32_t length[2];		// bytes hashed so far, low word first
	uint32_t block[16];		// the current incomplete 64-byte piece
};

void MD5Transform(uint32_t chain[4], const uint32_t block[16]);

// The md5sum console command: argv[0] is the command's name, the rest are file paths.
void MD5SumCommand(int argc, const char *const *argv);

#endif
