// The byte encoding of tic commands and net commands.

#include <string.h>

#include "d_protocol.h"
#include "errorexits.h"
#include "farchive.h"

// ---------------------------------------------------------------------------------------------
// Bounded streams

const uint8_t *FByteReader::Take(size_t count)
{
	// Comparing count with Left(), rather than adding it to pos first, keeps a huge count from
	// forming a pointer past the data. Once the overrun mark is set, even a request for zero bytes
	// gets null.
	if (overrun || count > Left())
	{
		Fail();
		return nullptr;
	}
	const uint8_t *at = pos;
	pos += count;
	return at;
}

bool FByteReader::Skip(size_t count)
{
	return Take(count) != nullptr;
}

bool FByteReader::SkipString()
{
	ReadStringConst(*this);
	return !overrun;
}

uint8_t *FByteWriter::Put(size_t count)
{
	// After one write has failed, a shorter one that would fit is refused too, so the output has
	// no gap in the middle. pos stays put, so Written() still counts only the bytes that went in.
	if (overflow || count > size_t(end - pos))
	{
		overflow = true;
		return nullptr;
	}
	uint8_t *at = pos;
	pos += count;
	return at;
}

int ReadByte(FByteReader &stream)
{
	const uint8_t *p = stream.Take(1);
	return p != nullptr ? p[0] : 0;
}

int ReadWord(FByteReader &stream)
{
	const uint8_t *p = stream.Take(2);
	// The cast to int16_t extends the sign: the bytes FF FE make 0xFFFE, which returns as -2.
	return p != nullptr ? int16_t((p[0] << 8) | p[1]) : 0;
}

int ReadLong(FByteReader &stream)
{
	const uint8_t *p = stream.Take(4);
	// The first byte is widened to unsigned before the shift, since a value of 0x80 or more moved
	// up 24 places does not fit a signed int.
	return p != nullptr ? int32_t((uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]) : 0;
}

float ReadFloat(FByteReader &stream)
{
	int32_t bits = ReadLong(stream);
	float val;
	memcpy(&val, &bits, 4);
	return val;
}

const char *ReadStringConst(FByteReader &stream)
{
	const uint8_t *start = stream.Pos();
	const void *nul = stream.Overrun() ? nullptr : memchr(start, 0, stream.Left());
	if (nul == nullptr)
	{
		stream.Fail();
		return "";
	}
	// The extra one consumes the NUL: "abc" moves the cursor four bytes, while the returned
	// pointer stays at the "a".
	stream.Take(size_t(static_cast<const uint8_t *>(nul) - start) + 1);
	return reinterpret_cast<const char *>(start);
}

FString ReadString(FByteReader &stream)
{
	return FString(ReadStringConst(stream));
}

void WriteByte(uint8_t val, FByteWriter &stream)
{
	uint8_t *p = stream.Put(1);
	if (p != nullptr)
	{
		p[0] = val;
	}
}

void WriteWord(int16_t val, FByteWriter &stream)
{
	uint8_t *p = stream.Put(2);
	if (p != nullptr)
	{
		p[0] = uint8_t(uint16_t(val) >> 8);
		p[1] = uint8_t(val);
	}
}

void WriteLong(int32_t val, FByteWriter &stream)
{
	uint8_t *p = stream.Put(4);
	if (p != nullptr)
	{
		uint32_t v = uint32_t(val);
		p[0] = uint8_t(v >> 24);
		p[1] = uint8_t(v >> 16);
		p[2] = uint8_t(v >> 8);
		p[3] = uint8_t(v);
	}
}

void WriteFloat(float val, FByteWriter &stream)
{
	int32_t bits;
	memcpy(&bits, &val, 4);
	WriteLong(bits, stream);
}

void WriteString(const char *string, FByteWriter &stream)
{
	if (string == nullptr)
	{
		string = "";
	}
	// The NUL is part of the length, so the text goes in whole with its end or not at all.
	size_t len = strlen(string) + 1;
	uint8_t *p = stream.Put(len);
	if (p != nullptr)
	{
		memcpy(p, string, len);
	}
}

// ---------------------------------------------------------------------------------------------
// User commands

bool operator==(const usercmd_t &a, const usercmd_t &b)
{
	// WriteUserCmdMessage relies on this to choose DEM_CMDSAME, so a field left out here could
	// change without being sent.
	return a.buttons == b.buttons && a.pitch == b.pitch && a.yaw == b.yaw && a.roll == b.roll &&
		a.forwardmove == b.forwardmove && a.sidemove == b.sidemove && a.upmove == b.upmove;
}

static const usercmd_t ZeroCmd = {};

// The word fields in their packed order, which differs from the record's: roll comes last.
static int16_t usercmd_t::*const PackedWords[] = {
	&usercmd_t::pitch, &usercmd_t::yaw, &usercmd_t::forwardmove,
	&usercmd_t::sidemove, &usercmd_t::upmove, &usercmd_t::roll,
};
// Runs parallel to PackedWords: entry i is the flag for word i. Packing and unpacking walk both by
// the same index, so reordering either one changes the encoding.
static const uint8_t PackedFlags[] = {
	UCMDF_PITCH, UCMDF_YAW, UCMDF_FORWARDMOVE, UCMDF_SIDEMOVE, UCMDF_UPMOVE, UCMDF_ROLL,
};

// Writes a flag byte, then up to four button bytes, then each word that differs from the basis: at
// most 1 + 4 + 12 = 17 bytes. The reader has to unpack against the same basis, because unchanged
// fields are not sent.
int PackUserCmd(const usercmd_t *cmd, const usercmd_t *basis, FByteWriter &stream)
{
	if (basis == nullptr)
	{
		basis = &ZeroCmd;
	}
	size_t start = stream.Written();
	// The flag byte comes first in the stream but is known only after all fields are compared, so
	// its place is reserved here and filled at the end.
	uint8_t *flagspot = stream.Put(1);
	uint8_t flags = 0;

	// The highest differing bit decides how many button bytes go out, but the bytes carry the
	// command's own bits, not the difference. Buttons 0x80 against 0 give diff 0x80, which is
	// above 0x7F, so two bytes follow: 0x80 (low bits zero, continuation set) and 0x01.
	uint32_t diff = cmd->buttons ^ basis->buttons;
	if (diff != 0)
	{
		flags |= UCMDF_BUTTONS;
		uint8_t bytes[4] = {
			uint8_t(cmd->buttons & 0x7F),
			uint8_t((cmd->buttons >> 7) & 0x7F),
			uint8_t((cmd->buttons >> 14) & 0x7F),
			uint8_t((cmd->buttons >> 21) & 0xFF),
		};
		// Each continuation flag is only looked at when the one before it was set.
		int count = 1;
		if (diff > 0x7F)
		{
			bytes[0] |= 0x80;
			count = 2;
			if (diff > 0x3FFF)
			{
				bytes[1] |= 0x80;
				count = 3;
				if (diff > 0x1FFFFF)
				{
					bytes[2] |= 0x80;
					count = 4;
				}
			}
		}
		for (int i = 0; i < count; ++i)
		{
			WriteByte(bytes[i], stream);
		}
	}
	for (size_t i = 0; i < countof(PackedWords); ++i)
	{
		if (cmd->*PackedWords[i] != basis->*PackedWords[i])
		{
			flags |= PackedFlags[i];
			WriteWord(cmd->*PackedWords[i], stream);
		}
	}
	if (flagspot != nullptr)
	{
		*flagspot = flags;
	}
	return int(stream.Written() - start);
}

int UnpackUserCmd(usercmd_t *dest, const usercmd_t *basis, FByteReader &stream)
{
	const uint8_t *start = stream.Pos();
	// Fields without a flag keep their basis value, so dest must hold the basis before anything is
	// read.
	if (basis == nullptr)
	{
		*dest = ZeroCmd;
	}
	else if (basis != dest)
	{
		*dest = *basis;
	}
	int flags = ReadByte(stream);
	if (flags != 0)
	{
		if (flags & UCMDF_BUTTONS)
		{
			int in = ReadByte(stream);
			// Only this group of seven bits is replaced; groups that are not sent stay as in the
			// basis. With basis 0x4001 and a single byte 0x03, the result is 0x4003.
			dest->buttons = (dest->buttons & ~0x7Fu) | (in & 0x7F);
			if (in & 0x80)
			{
				in = ReadByte(stream);
				dest->buttons = (dest->buttons & ~(0x7Fu << 7)) | (uint32_t(in & 0x7F) << 7);
				if (in & 0x80)
				{
					in = ReadByte(stream);
					dest->buttons = (dest->buttons & ~(0x7Fu << 14)) | (uint32_t(in & 0x7F) << 14);
					if (in & 0x80)
					{
						in = ReadByte(stream);
						// The fourth byte has no continuation flag, so all eight of its bits are
						// data.
						dest->buttons = (dest->buttons & ~(0xFFu << 21)) | (uint32_t(in) << 21);
					}
				}
			}
		}
		for (size_t i = 0; i < countof(PackedWords); ++i)
		{
			if (flags & PackedFlags[i])
			{
				// With the data used up this stores 0 over the basis value, which is why dest is
				// usable only if the reader is not overrun.
				dest->*PackedWords[i] = int16_t(ReadWord(stream));
			}
		}
	}
	return int(stream.Pos() - start);
}

int WriteUserCmdMessage(const usercmd_t *cmd, const usercmd_t *basis, FByteWriter &stream)
{
	if (*cmd == (basis != nullptr ? *basis : ZeroCmd))
	{
		WriteByte(DEM_CMDSAME, stream);
		return 1;
	}
	WriteByte(DEM_CMDDELTA, stream);
	return 1 + PackUserCmd(cmd, basis, stream);
}

// Moves past a packed user command without decoding it.
static void SkipUserCmd(FByteReader &stream)
{
	// The steps here must consume exactly what UnpackUserCmd reads. If the two drift apart,
	// SkipTicCmd takes argument bytes for command codes.
	int flags = ReadByte(stream);
	// Up to four button bytes, each of the first three saying whether another follows.
	if ((flags & UCMDF_BUTTONS) && (ReadByte(stream) & 0x80) && (ReadByte(stream) & 0x80) &&
		(ReadByte(stream) & 0x80))
	{
		stream.Skip(1);
	}
	for (uint8_t flag : PackedFlags)
	{
		if (flags & flag)
		{
			stream.Skip(2);
		}
	}
}

int SkipTicCmd(FByteReader &stream, int count)
{
	const uint8_t *start = stream.Pos();
	for (int i = 0; i < count && !stream.Overrun(); ++i)
	{
		// Each tic opens with its two-byte consistency word.
		stream.Skip(2);
		for (;;)
		{
			int code = ReadByte(stream);
			// A failed read returns 0 like a real zero byte, so the mark is tested before the code
			// is looked at. Every pass either consumes a byte or leaves the loop, so the data's
			// length bounds it.
			if (stream.Overrun())
			{
				break;
			}
			if (code == DEM_CMDSAME)
			{
				break;
			}
			if (code == DEM_CMDDELTA)
			{
				SkipUserCmd(stream);
				break;
			}
			if (!Net_IsCommandCode(code))
			{
				// The length of an unknown code's arguments cannot be told, so there is no place
				// to resume from. Failing also ends the outer loop.
				stream.Fail();
				break;
			}
			Net_SkipCommand(code, stream);
		}
	}
	return int(stream.Pos() - start);
}

// ---------------------------------------------------------------------------------------------
// Net command lengths

bool Net_IsCommandCode(int code)
{
	// Starting at DEM_SETMUSIC keeps out the two user command messages, which SkipTicCmd handles
	// itself.
	if (code < DEM_SETMUSIC || code > DEM_ENDGAME)
	{
		return false;
	}
	switch (code)
	{
	// These are the gaps in EDemoCommand. A code newly assigned to one of them has to leave this
	// list, and needs a case in Net_SkipCommand if it takes arguments.
	case 22: case 23: case 24: case 25: case 30: case 31: case 45: case 46: case 51:
		return false;
	default:
		return true;
	}
}

// A weapon index is one byte, or two when the first byte's high bit is set.
static void SkipWeapon(FByteReader &stream)
{
	if (ReadByte(stream) & 0x80)
	{
		stream.Skip(1);
	}
}

void Net_SkipCommand(int code, FByteReader &stream)
{
	// Each case must move past exactly the bytes its command occupies, since the next code is read
	// from wherever the cursor stops.
	switch (code)
	{
	case DEM_SETMUSIC:
	case DEM_CONSOLEPRINT:
	case DEM_MIDPRINT:
	case DEM_USERINFO:
	case DEM_NEWMAP:
	case DEM_SPAWN:
	case DEM_SPAWNFRIEND:
	case DEM_DECALSPRAY:
	case DEM_MORPHTO:
	case DEM_SPAWNFOE:
	case DEM_KILLBYCLASS:
	case DEM_SPAWNALLY:
	case DEM_REMOVEBYCLASS:
		stream.SkipString();
		break;

	case DEM_SERVERSETTING:
	{
		int header = ReadByte(stream);
		// The low six bits count the bytes that follow and the top two select the form of the
		// value after them. Header 0x45 skips five bytes, then a four-byte value.
		stream.Skip(header & 63);
		switch (header >> 6)
		{
		case 0: stream.Skip(1); break;
		case 1: case 2: stream.Skip(4); break;
		default: stream.SkipString(); break;
		}
		break;
	}
	case DEM_SERVERFLAG:
		stream.Skip(ReadByte(stream) & 63);
		stream.Skip(1);
		break;

	case DEM_CHEAT:
	case DEM_PLAYERLEFT:
	case DEM_FOVALL:
	case DEM_FOVSELF:
	case DEM_CONTROLLERADD:
	case DEM_CONTROLLERREMOVE:
		stream.Skip(1);
		break;

	case DEM_GIVE:
	case DEM_TAKE:
		stream.SkipString();
		stream.Skip(2);
		break;

	case DEM_CHAT:
	case DEM_NEWMAPAT:
		stream.Skip(1);
		stream.SkipString();
		break;

	case DEM_BOTJOIN:
		stream.Skip(1);
		stream.SkipString();
		stream.Skip(4);
		break;

	case DEM_USEITEM:
	case DEM_DROPITEM:
	case DEM_WARPXY:
		stream.Skip(4);
		break;

	case DEM_SAVE:
		stream.SkipString();
		stream.SkipString();
		break;

	case DEM_SCRIPTNUM:
	case DEM_SCRIPTNUMALWAYS:
		stream.Skip(2);
		// The count byte is read before the skip begins; at its largest, 255, it covers 1020
		// bytes.
		stream.Skip(4 * size_t(ReadByte(stream)));
		break;

	case DEM_LINESPECIAL:
		stream.Skip(1);
		stream.Skip(4 * size_t(ReadByte(stream)));
		break;

	case DEM_SCRIPTNAMED:
		stream.SkipString();
		// The high bit of this byte is not part of the count, so at most 127 arguments follow.
		stream.Skip(4 * size_t(ReadByte(stream) & 0x7F));
		break;

	case DEM_SPAWNPLACED:
	case DEM_SPAWNFRIENDPLACED:
	case DEM_SPAWNFOEPLACED:
		stream.SkipString();
		stream.Skip(25);
		break;

	case DEM_SLOTDEFAULT:
	case DEM_SLOTADD:
		stream.Skip(1);
		SkipWeapon(stream);
		break;

	case DEM_SLOTSETFOR:
		stream.Skip(1);
		// fall through: slot, count and weapons as for DEM_SLOTSET
	case DEM_SLOTSET:
	{
		stream.Skip(1);
		int count = ReadByte(stream);
		// The count is of weapons, not bytes, and each takes one or two, so they are walked
		// singly. The overrun test stops the walk once the data runs out.
		for (int i = 0; i < count && !stream.Overrun(); ++i)
		{
			SkipWeapon(stream);
		}
		break;
	}

	case DEM_CONVREPLY:
		stream.Skip(3);
		break;

	case DEM_PITCHLIMITS:
		stream.Skip(2);
		break;

	default:
		// No arguments, or no command at all.
		break;
	}
}

// ---------------------------------------------------------------------------------------------
// Archive form: a count byte and the command packed against zero.

FArchive &operator<<(FArchive &arc, usercmd_t &cmd)
{
	uint8_t bytes[256];
	if (arc.IsStoring())
	{
		FByteWriter out(bytes, sizeof(bytes));
		// A packed command is at most 17 bytes, so it fits both the buffer and the one-byte count.
		BYTE len = BYTE(PackUserCmd(&cmd, nullptr, out));
		arc << len;
		arc.Write(bytes, len);
	}
	else
	{
		BYTE len;
		arc << len;
		// A one-byte count cannot exceed 255, so the read stays inside the 256-byte buffer
		// whatever the archive holds.
		arc.Read(bytes, len);
		FByteReader in(bytes, len);
		// The count is exactly the packed command's size: anything else is a damaged archive,
		// whose fields would otherwise load as zeros or leave bytes unread.
		if (UnpackUserCmd(&cmd, nullptr, in) != len || in.Overrun())
		{
			I_Error("A player's command in the archive is damaged (%d bytes)\n", int(len));
		}
	}
	return arc;
}

FArchive &operator<<(FArchive &arc, ticcmd_t &cmd)
{
	// The value passes through a local of the archive's type; when loading, the copy back is what
	// stores it in the command.
	SWORD consistancy = cmd.consistancy;
	arc << consistancy;
	cmd.consistancy = consistancy;
	return arc << cmd.ucmd;
}

// ---------------------------------------------------------------------------------------------
// IFF chunks

uint8_t *lenspot;

// Nothing here knows the buffer's end: the caller provides the room, for the chunk header and the
// pad byte as well.
static void PutBigLong(uint8_t *p, uint32_t v)
{
	p[0] = uint8_t(v >> 24);
	p[1] = uint8_t(v >> 16);
	p[2] = uint8_t(v >> 8);
	p[3] = uint8_t(v);
}

void StartChunk(int id, uint8_t **stream)
{
	PutBigLong(*stream, uint32_t(id));
	// Only one length field is remembered, so a chunk has to be finished before the next one
	// starts.
	lenspot = *stream + 4;
	*stream += 8;
}

void FinishChunk(uint8_t **stream)
{
	if (lenspot == nullptr)
	{
		return;
	}
	// The distance from lenspot includes the length field itself, hence the 4. Five data bytes
	// give 9 - 4 = 5; the pad byte added below is not counted.
	uint32_t len = uint32_t(*stream - lenspot - 4);
	PutBigLong(lenspot, len);
	if (len & 1)
	{
		*(*stream)++ = 0;
	}
	lenspot = nullptr;
}

void SkipChunk(FByteReader &stream)
{
	uint32_t len = uint32_t(ReadLong(stream));
	// The pad byte is skipped along with the data: a length of 5 moves six bytes.
	stream.Skip(size_t(len) + (len & 1));
}
