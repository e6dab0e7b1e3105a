// Shared pieces of the fuzz targets (and of benchmarks that mount lumps from memory): a scratch folder of the process's own (removed with its
// contents when the process exits), files written into it, a WAD image builder, a reader that
// cuts one input into length-prefixed pieces, and a switch that keeps console text from being
// printed (formatting and writing every message costs more than most inputs take to run).
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

#include <string.h>

#include "i_system.h"
#include "m_compress.h"

namespace fuzz
{

// The fuzzer's bytes as an archive file: reads past the end raise the recoverable error.
class FFuzzFile : public FFile
{
public:
	FFuzzFile(const uint8_t *data, size_t size) : Data(data), Size(size), Pos(0) {}

	bool Open(const char *, EOpenMode) override { return false; }
	void Close() override {}
	void Flush() override {}
	EOpenMode Mode() const override { return EReading; }
	bool IsPersistent() const override { return false; }
	bool IsOpen() const override { return true; }
	FFile &Write(const void *, unsigned int) override
	{
		I_Error("Tried to write to reading file");
	}
	FFile &Read(void *mem, unsigned int len) override
	{
		if (len > Size - Pos) I_Error("Attempt to read past end of file");
		memcpy(mem, Data + Pos, len);
		Pos += len;
		return *this;
	}
	unsigned int Tell() const override { return unsigned(Pos); }
	FFile &Seek(int, ESeekPos) override { return *this; }

private:
	const uint8_t *Data;
	size_t Size;
	size_t Pos;
};

// The process's scratch folder, made on first use under $TMPDIR (or /dev/shm, else /tmp). Ends
// without "/".
const std::string &ScratchDir();
// Writes size bytes as the file name inside the scratch folder (making folders on the way) and
// returns its path.
std::string WriteScratchFile(const std::string &name, const void *data, size_t size);
// Removes everything inside the scratch folder; the folder stays.
void ClearScratchDir();

// Drops every console message, so loaders that report each bad record cost no output, and keeps
// the console buffer bounded. Every target calls it at the start of each run.
void QuietConsole();

// Appends v as four little-endian bytes.
void Put32(std::string &s, uint32_t v);

// A PWAD image of the lumps (name, bytes), the directory after the data.
std::string BuildWad(const std::vector<std::pair<std::string, std::string>> &lumps);

// Writes a PWAD of the lumps into the scratch folder and makes it the whole lump directory, so
// code that reads lumps through Wads can be driven from memory. The first lump is number 0.
void MountLumps(const std::vector<std::pair<std::string, std::string>> &lumps);
// The same for one lump of size bytes; name is padded with zero bytes to 8.
void MountOneLump(const char *name, const uint8_t *data, size_t size);

// Starts the texture manager with the two textures the fuzzed maps name: flat "FLOOR0" and
// wall "WALL0".
void InitMapTextures();

// The lumps of a small extended-format map named MAP01: a 256-unit square room (sector 0) with a
// raised square step inside it (sector 1, tag 5), walls of WALL0 and flats of FLOOR0, no things,
// and behavior as its BEHAVIOR lump.
std::vector<std::pair<std::string, std::string>> StepRoomLumps(const std::string &behavior);
// Starts a new level record named MAP01, makes the lumps the whole lump directory (with the map
// textures) and sets their map up as the level set-up does: geometry, nodes, blockmap, reject
// table, line groups and sound zones. The map's module is not loaded.
void LoadStepRoom(const std::vector<std::pair<std::string, std::string>> &lumps);

// The level archive of the loaded level as a savegame writes it.
std::string WriteLevelArchive();
// Reads a level archive over the loaded level, as loading a savegame does after setting the map
// up; false when the archive was refused (the reason is printed when FUZZ_VERBOSE is set).
bool ReadLevelArchive(const std::string &bytes);

// Actor definition text declaring every native actor class compiled into the engine, parents
// first, with a root actor that has a spawn state: what the definitions must hold before they can
// be finished, kept in step with the engine by reading its class list.
std::string NativeActorDefinitions();

// Takes one input apart from the front.
class Input
{
public:
	Input(const uint8_t *data, size_t size) : Data(data), Size(size) {}

	bool Empty() const { return Size == 0; }
	size_t Left() const { return Size; }
	// The next byte, 0 when none is left.
	uint8_t Byte();
	// A 16-bit little-endian length, then that many bytes (cut to what is left).
	std::string Piece();
	// Everything that is left.
	std::string Rest();

private:
	const uint8_t *Data;
	size_t Size;
};

}

#endif
