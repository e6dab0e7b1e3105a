// The byte encoding of tic commands and net commands, shared by packets, demo bodies and savegames.
// Every value is big-endian. A player's data for one tic is its consistency word, its net
// commands (a code byte and the arguments each), and last the user command message.
//
// Everything read from a packet or a demo arrives through FByteReader, which is bounded by the
// end of its data: a read past the end yields zeros and marks the reader overrun, so a caller
// checks Overrun() once after a whole record and drops what it read. Writers go through
// FByteWriter, bounded the same way.
#ifndef __D_PROTOCOL_H__
#define __D_PROTOCOL_H__

#include <stddef.h>
#include <stdint.h>

#include "qstring.h"

class FArchive;

// The net command codes: every change that all nodes make at the same game tic travels as one of
// these code bytes followed by its arguments. The numbers are written into packets, demos and
// savegames, so they never change; codes not listed are unassigned.
enum EDemoCommand
{
	DEM_CMDDELTA = 1,			// a packed user command follows; ends the tic
	DEM_CMDSAME = 2,			// the user command equals the previous one; ends the tic
	DEM_SETMUSIC = 4,
	DEM_CONSOLEPRINT = 5,
	DEM_MIDPRINT = 6,
	DEM_DEMOEND = 7,			// demo bodies only
	DEM_USERINFO = 8,
	DEM_SERVERSETTING = 9,
	DEM_CHEAT = 10,
	DEM_GIVE = 11,
	DEM_CHAT = 12,
	DEM_PLAYERLEFT = 13,		// demo bodies only
	DEM_NEWMAP = 14,
	DEM_KILLSELF = 15,
	DEM_BOTJOIN = 16,
	DEM_BOTSCLEAR = 17,
	DEM_USEALLITEMS = 18,
	DEM_USEITEM = 19,
	DEM_TOGGLEPAUSE = 20,
	DEM_SAVE = 21,
	DEM_SPAWN = 26,
	DEM_FOVALL = 27,
	DEM_FOVSELF = 28,
	DEM_NEWMAPAT = 29,
	DEM_SCRIPTNUM = 32,
	DEM_SERVERFLAG = 33,
	DEM_DROPITEM = 34,
	DEM_WARPXY = 35,
	DEM_VIEWLEVEL = 36,			// centre the player's view
	DEM_SPAWNFRIEND = 37,
	DEM_DECALSPRAY = 38,
	DEM_CROUCHTOGGLE = 39,
	DEM_SCRIPTNUMALWAYS = 40,
	DEM_AUTOSAVECHECK = 41,
	DEM_AUTOSAVENOW = 42,
	DEM_MORPHTO = 43,
	DEM_SPAWNFOE = 44,
	DEM_TAKE = 47,
	DEM_CONTROLLERADD = 48,
	DEM_CONTROLLERREMOVE = 49,
	DEM_KILLBYCLASS = 50,
	DEM_SPAWNPLACED = 52,
	DEM_SPAWNFRIENDPLACED = 53,
	DEM_SPAWNFOEPLACED = 54,
	DEM_SLOTDEFAULT = 55,
	DEM_SLOTADD = 56,
	DEM_SLOTSET = 57,
	DEM_SPAWNALLY = 58,
	DEM_CONVREPLY = 59,
	DEM_CONVCLOSE = 60,
	DEM_CONVNULL = 61,
	DEM_LINESPECIAL = 62,
	DEM_PITCHLIMITS = 63,
	DEM_INTERNEXT = 64,
	DEM_SCRIPTNAMED = 65,
	DEM_OWNVIEW = 66,
	DEM_SLOTSETFOR = 67,
	DEM_REMOVEBYCLASS = 68,
	DEM_ENDGAME = 69,
};

// The flag bits of a packed user command.
enum
{
	UCMDF_BUTTONS = 0x01,
	UCMDF_PITCH = 0x02,
	UCMDF_YAW = 0x04,
	UCMDF_FORWARDMOVE = 0x08,
	UCMDF_SIDEMOVE = 0x10,
	UCMDF_UPMOVE = 0x20,
	UCMDF_ROLL = 0x40,
};

// One player's input for one tic.
struct usercmd_t
{
	uint32_t buttons;
	int16_t pitch;			// look up or down this tic
	int16_t yaw;			// turn this tic
	int16_t roll;			// carried, never set by the local command builder
	int16_t forwardmove;
	int16_t sidemove;
	int16_t upmove;
};

// A user command with the consistency value every node compares to find a game out of step.
struct ticcmd_t
{
	usercmd_t ucmd;
	int16_t consistancy;
};

// ---------------------------------------------------------------------------------------------
// Bounded byte streams

// Reads bytes from [pos, end). A read that would pass the end consumes nothing more, yields 0
// (an empty string for texts) and sets the overrun mark, which stays set.
class FByteReader
{
public:
	FByteReader(const uint8_t *data, size_t length) : pos(data), end(data + length) {}

	const uint8_t *Pos() const { return pos; }
	size_t Left() const { return size_t(end - pos); }
	bool AtEnd() const { return pos >= end; }
	bool Overrun() const { return overrun; }
	// Moves past count bytes, or marks the overrun when fewer are left.
	bool Skip(size_t count);
	// Moves past a NUL-terminated text; an unterminated one is an overrun.
	bool SkipString();
	// Marks the data as unusable: the caller found it malformed.
	void Fail() { overrun = true; pos = end; }

	// Returns the bytes to read and advances, or null (with the overrun mark) when fewer are left.
	const uint8_t *Take(size_t count);

private:
	const uint8_t *pos;
	const uint8_t *end;
	bool overrun = false;
};

// Writes bytes into [pos, end). A write that does not fit writes nothing and sets the overflow
// mark; the caller checks it once after a whole record.
class FByteWriter
{
public:
	FByteWriter(uint8_t *data, size_t capacity) : start(data), pos(data), end(data + capacity) {}

	uint8_t *Pos() const { return pos; }
	uint8_t *Start() const { return start; }
	size_t Written() const { return size_t(pos - start); }
	bool Overflow() const { return overflow; }
	// Returns room for count bytes and advances, or null (with the overflow mark).
	uint8_t *Put(size_t count);

private:
	uint8_t *start;
	uint8_t *pos;
	uint8_t *end;
	bool overflow = false;
};

int ReadByte(FByteReader &stream);
// Sign-extended.
int ReadWord(FByteReader &stream);
int ReadLong(FByteReader &stream);
float ReadFloat(FByteReader &stream);
// A copy of the NUL-terminated text at the cursor.
FString ReadString(FByteReader &stream);
// The text inside the stream; valid while the data is. "" when unterminated.
const char *ReadStringConst(FByteReader &stream);

void WriteByte(uint8_t val, FByteWriter &stream);
void WriteWord(int16_t val, FByteWriter &stream);
void WriteLong(int32_t val, FByteWriter &stream);
void WriteFloat(float val, FByteWriter &stream);
// The characters and their NUL; null writes an empty text.
void WriteString(const char *string, FByteWriter &stream);

// ---------------------------------------------------------------------------------------------
// User commands

// The packed difference of cmd against basis (null: all zero); returns the bytes written.
int PackUserCmd(const usercmd_t *cmd, const usercmd_t *basis, FByteWriter &stream);
// Reads a packed command into dest, starting from basis (null: all zero; it may be dest itself);
// returns the bytes read.
int UnpackUserCmd(usercmd_t *dest, const usercmd_t *basis, FByteReader &stream);
// DEM_CMDSAME when cmd equals basis (null: all zero), else DEM_CMDDELTA and the packed command;
// returns the bytes written.
int WriteUserCmdMessage(const usercmd_t *cmd, const usercmd_t *basis, FByteWriter &stream);
// Moves past count tics of one player's tic data; returns the bytes skipped. A code byte that
// is no net command, or data that ends early, fails the reader.
int SkipTicCmd(FByteReader &stream, int count);

// Whether the code is a net command that may stand in tic data (assigned, and not one of the
// user command messages that end it).
bool Net_IsCommandCode(int code);
// Moves past the arguments of net command code. Codes without arguments and unassigned codes
// move nothing; malformed arguments fail the reader.
void Net_SkipCommand(int code, FByteReader &stream);

bool operator==(const usercmd_t &a, const usercmd_t &b);
inline bool operator!=(const usercmd_t &a, const usercmd_t &b) { return !(a == b); }

FArchive &operator<<(FArchive &arc, usercmd_t &cmd);
FArchive &operator<<(FArchive &arc, ticcmd_t &cmd);

// ---------------------------------------------------------------------------------------------
// IFF chunks of demo files: id, big-endian length, data, a pad byte when the length is odd.

// The length field of the open chunk, or null. Code that moves the buffer under an open chunk
// moves this with it.
extern uint8_t *lenspot;

void StartChunk(int id, uint8_t **stream);
// Completes the open chunk; nothing when none is open.
void FinishChunk(uint8_t **stream);
// Moves past a chunk whose length field is at the cursor.
void SkipChunk(FByteReader &stream);

#endif
