// The byte encoding of tic commands and net commands: primitives, the packed user command, the
// skip lengths of every net command, the archive form and IFF chunks.

#include <gtest/gtest.h>
#include <stdint.h>
#include <vector>

#include "d_protocol.h"
#include "engineerrors.h"
#include "farchive.h"
#include "m_compress.h"

namespace
{

typedef std::vector<uint8_t> Bytes;

Bytes Packed(const usercmd_t &cmd, const usercmd_t *basis)
{
	uint8_t buffer[64];
	FByteWriter out(buffer, sizeof(buffer));
	int len = WriteUserCmdMessage(&cmd, basis, out);
	EXPECT_EQ(size_t(len), out.Written());
	return Bytes(buffer, buffer + out.Written());
}

usercmd_t Cmd(uint32_t buttons, int16_t pitch = 0, int16_t yaw = 0, int16_t roll = 0,
	int16_t forward = 0, int16_t side = 0, int16_t up = 0)
{
	return usercmd_t{ buttons, pitch, yaw, roll, forward, side, up };
}

}

TEST(ByteStream, PrimitivesAreBigEndian)
{
	uint8_t buffer[32];
	FByteWriter out(buffer, sizeof(buffer));
	WriteByte(0xAB, out);
	WriteWord(-2, out);
	WriteLong(0x01020304, out);
	WriteFloat(1.5f, out);
	WriteString("hi", out);
	EXPECT_EQ(Bytes(buffer, buffer + out.Written()),
		(Bytes{ 0xAB, 0xFF, 0xFE, 1, 2, 3, 4, 0x3F, 0xC0, 0, 0, 'h', 'i', 0 }));

	FByteReader in(buffer, out.Written());
	EXPECT_EQ(ReadByte(in), 0xAB);
	EXPECT_EQ(ReadWord(in), -2);
	EXPECT_EQ(ReadLong(in), 0x01020304);
	EXPECT_EQ(ReadFloat(in), 1.5f);
	EXPECT_STREQ(ReadString(in).GetChars(), "hi");
	EXPECT_TRUE(in.AtEnd());
	EXPECT_FALSE(in.Overrun());
}

TEST(ByteStream, ReadsPastTheEndYieldNothingAndMarkTheReader)
{
	const uint8_t data[] = { 0x12, 'a', 'b' };
	FByteReader in(data, 1);
	EXPECT_EQ(ReadWord(in), 0);		// only one byte left: nothing is consumed
	EXPECT_TRUE(in.Overrun());
	EXPECT_EQ(ReadByte(in), 0);		// the mark stays

	// A text without its NUL inside the data is not read beyond the end.
	FByteReader text(data + 1, 2);
	EXPECT_STREQ(ReadStringConst(text), "");
	EXPECT_TRUE(text.Overrun());

	uint8_t small[3];
	FByteWriter out(small, sizeof(small));
	WriteLong(1, out);
	EXPECT_TRUE(out.Overflow());
	EXPECT_EQ(out.Written(), 0u);
}

// Each row: a command, its basis (or none) and the user command message it makes.
struct MessageCase
{
	const char *what;
	usercmd_t cmd;
	bool hasbasis;
	usercmd_t basis;
	Bytes bytes;
};

TEST(UserCmd, MessagesHaveTheirByteLayouts)
{
	const MessageCase cases[] = {
		{ "equal to the basis", Cmd(5, 1), true, Cmd(5, 1), { DEM_CMDSAME } },
		{ "all zero without a basis", Cmd(0), false, {}, { DEM_CMDSAME } },
		{ "yaw only", Cmd(0, 0, 0x1234), false, {}, { DEM_CMDDELTA, UCMDF_YAW, 0x12, 0x34 } },
		{ "button bit 3", Cmd(1u << 3), false, {}, { DEM_CMDDELTA, UCMDF_BUTTONS, 0x08 } },
		// The groups before the changed one are written with their current values.
		{ "button bit 20", Cmd((1u << 20) | 0x81), true, Cmd(0x81),
			{ DEM_CMDDELTA, UCMDF_BUTTONS, 0x81, 0x81, 0x40 } },
		{ "bits 29-31 only", Cmd(0xE0000000u), false, {},
			{ DEM_CMDDELTA, UCMDF_BUTTONS, 0x80, 0x80, 0x80, 0x00 } },
		{ "bits 21-28", Cmd(0x1FE00000u), false, {},
			{ DEM_CMDDELTA, UCMDF_BUTTONS, 0x80, 0x80, 0x80, 0xFF } },
		// Words in packed order: pitch, yaw, forward, side, up, roll.
		{ "every field", Cmd(0x10000000u, 1, 2, 3, 4, 5, 6), false, {},
			{ DEM_CMDDELTA, 0x7F, 0x80, 0x80, 0x80, 0x80, 0, 1, 0, 2, 0, 4, 0, 5, 0, 6, 0, 3 } },
		{ "negative side move", Cmd(0, 0, 0, 0, 0, -256), false, {},
			{ DEM_CMDDELTA, UCMDF_SIDEMOVE, 0xFF, 0x00 } },
	};
	for (const MessageCase &c : cases)
	{
		Bytes bytes = Packed(c.cmd, c.hasbasis ? &c.basis : nullptr);
		EXPECT_EQ(bytes, c.bytes) << c.what;

		if (bytes[0] == DEM_CMDDELTA)
		{
			FByteReader in(bytes.data() + 1, bytes.size() - 1);
			usercmd_t back;
			EXPECT_EQ(size_t(UnpackUserCmd(&back, c.hasbasis ? &c.basis : nullptr, in)), bytes.size() - 1) << c.what;
			// Bits 29-31 never travel: they come from the basis.
			usercmd_t expected = c.cmd;
			expected.buttons = (c.cmd.buttons & 0x1FFFFFFF) | ((c.hasbasis ? c.basis.buttons : 0) & 0xE0000000);
			EXPECT_EQ(back, expected) << c.what;
		}
	}
}

TEST(UserCmd, UnpackingIntoTheBasisKeepsWhatDidNotChange)
{
	usercmd_t cmd = Cmd(0xE0000003u, 7, 8, 9, 10, 11, 12);
	const uint8_t bytes[] = { UCMDF_YAW | UCMDF_BUTTONS, 0x05, 0xFF, 0xFF };
	FByteReader in(bytes, sizeof(bytes));
	EXPECT_EQ(UnpackUserCmd(&cmd, &cmd, in), 4);
	EXPECT_EQ(cmd, Cmd(0xE0000005u, 7, -1, 9, 10, 11, 12));
}

// Each row: a net command with its arguments, all of which its skip must consume.
struct SkipCase
{
	int code;
	Bytes args;
};

TEST(NetCommand, SkipsExactlyTheArgumentsOfEveryCommand)
{
	const SkipCase cases[] = {
		{ DEM_SETMUSIC, { 'm', 0 } }, { DEM_CONSOLEPRINT, { 'x', 0 } }, { DEM_MIDPRINT, { 0 } },
		{ DEM_DEMOEND, {} }, { DEM_USERINFO, { '\\', 0 } },
		{ DEM_SERVERSETTING, { 0x02, 'a', 'b', 1 } },							// boolean
		{ DEM_SERVERSETTING, { 0x41, 'a', 0, 0, 0, 7 } },						// integer
		{ DEM_SERVERSETTING, { 0x81, 'a', 0x3F, 0x80, 0, 0 } },				// float
		{ DEM_SERVERSETTING, { 0xC1, 'a', 'x', 'y', 0 } },						// string
		{ DEM_SERVERSETTING, { 0xC0, 'v', 0 } },								// empty name
		{ DEM_CHEAT, { 3 } }, { DEM_GIVE, { 'g', 0, 0, 5 } }, { DEM_CHAT, { 1, 'h', 0 } },
		{ DEM_PLAYERLEFT, { 2 } }, { DEM_NEWMAP, { 'M', '1', 0 } }, { DEM_KILLSELF, {} },
		{ DEM_BOTJOIN, { 1, 'b', 0, 1, 2, 3, 4 } }, { DEM_BOTSCLEAR, {} }, { DEM_USEALLITEMS, {} },
		{ DEM_USEITEM, { 0, 0, 0, 9 } }, { DEM_TOGGLEPAUSE, {} }, { DEM_SAVE, { 'f', 0, 'd', 0 } },
		{ DEM_SPAWN, { 'c', 0 } }, { DEM_FOVALL, { 90 } }, { DEM_FOVSELF, { 90 } },
		{ DEM_NEWMAPAT, { 2, 'M', 0 } }, { DEM_SCRIPTNUM, { 0, 1, 2, 0, 0, 0, 1, 0, 0, 0, 2 } },
		{ DEM_SERVERFLAG, { 2, 'd', 'm', 0x25 } }, { DEM_SERVERFLAG, { 0, 0x21 } },
		{ DEM_DROPITEM, { 1, 2, 3, 4 } }, { DEM_WARPXY, { 0, 1, 0, 2 } }, { DEM_VIEWLEVEL, {} },
		{ DEM_SPAWNFRIEND, { 0 } }, { DEM_DECALSPRAY, { 'd', 0 } }, { DEM_CROUCHTOGGLE, {} },
		{ DEM_SCRIPTNUMALWAYS, { 0, 1, 0 } }, { DEM_AUTOSAVECHECK, {} }, { DEM_AUTOSAVENOW, {} },
		{ DEM_MORPHTO, { 'p', 0 } }, { DEM_SPAWNFOE, { 'c', 0 } }, { DEM_TAKE, { 't', 0, 0, 1 } },
		{ DEM_CONTROLLERADD, { 1 } }, { DEM_CONTROLLERREMOVE, { 1 } }, { DEM_KILLBYCLASS, { 'k', 0 } },
		{ DEM_SPAWNPLACED, { 'c', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25 } },
		{ DEM_SPAWNFRIENDPLACED, Bytes(26, 0) }, { DEM_SPAWNFOEPLACED, Bytes(26, 0) },
		{ DEM_SLOTDEFAULT, { 1, 5 } }, { DEM_SLOTADD, { 1, 0x85, 0x01 } },
		{ DEM_SLOTSET, { 3, 2, 0x81, 0x00, 4 } }, { DEM_SPAWNALLY, { 'a', 0 } },
		{ DEM_CONVREPLY, { 0, 1, 2 } }, { DEM_CONVCLOSE, {} }, { DEM_CONVNULL, {} },
		{ DEM_LINESPECIAL, { 80, 1, 0, 0, 0, 1 } }, { DEM_PITCHLIMITS, { 90, 90 } },
		{ DEM_INTERNEXT, {} },
		// Bit 7 of the count marks "always"; only the low 7 bits count the arguments.
		{ DEM_SCRIPTNAMED, { 's', 0, 0x82, 0, 0, 0, 1, 0, 0, 0, 2 } },
		{ DEM_OWNVIEW, {} }, { DEM_SLOTSETFOR, { 1, 3, 1, 0x90, 0x10 } },
		{ DEM_REMOVEBYCLASS, { 'r', 0 } }, { DEM_ENDGAME, {} },
	};
	for (const SkipCase &c : cases)
	{
		ASSERT_TRUE(Net_IsCommandCode(c.code)) << c.code;
		Bytes data = c.args;
		data.push_back(0xEE);		// whatever follows stays unread
		FByteReader in(data.data(), data.size());
		Net_SkipCommand(c.code, in);
		EXPECT_FALSE(in.Overrun()) << "code " << c.code;
		EXPECT_EQ(size_t(in.Pos() - data.data()), c.args.size()) << "code " << c.code;

		// Cut one byte short, the skip notices instead of reading on.
		if (!c.args.empty())
		{
			FByteReader cut(c.args.data(), c.args.size() - 1);
			Net_SkipCommand(c.code, cut);
			EXPECT_TRUE(cut.Overrun()) << "code " << c.code << " cut short";
		}
	}
}

TEST(NetCommand, UnassignedCodesAreNoCommands)
{
	for (int code : { 0, 1, 2, 3, 22, 23, 24, 25, 30, 31, 45, 46, 51, 70, 255 })
	{
		EXPECT_FALSE(Net_IsCommandCode(code)) << code;
	}
}

// Each row: one player's tic data and the bytes SkipTicCmd must move past, or -1 when it must
// refuse the data.
struct TicCase
{
	const char *what;
	Bytes data;
	int tics;
	int skipped;
};

TEST(TicData, SkipsWholeTicsAndRefusesWhatIsNoTicData)
{
	const TicCase cases[] = {
		{ "same command", { 0x12, 0x34, DEM_CMDSAME, 0xEE }, 1, 3 },
		{ "delta with every word", { 0, 0, DEM_CMDDELTA, 0x7E, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6 }, 1, 16 },
		{ "four button bytes", { 0, 0, DEM_CMDDELTA, 1, 0x80, 0x80, 0x80, 0x00, 0xEE }, 1, 8 },
		{ "net commands first", { 0, 0, DEM_TOGGLEPAUSE, DEM_CHEAT, 3, DEM_CMDSAME }, 1, 6 },
		{ "two tics", { 0, 0, DEM_CMDSAME, 0, 0, DEM_CMDSAME }, 2, 6 },
		{ "no tics", { 0xEE }, 0, 0 },
		// A run of zeros is not a row of commands without arguments.
		{ "zero code", { 0, 0, 0, 0, 0, DEM_CMDSAME }, 1, -1 },
		{ "unassigned code", { 0, 0, 22, DEM_CMDSAME }, 1, -1 },
		{ "ends inside the delta", { 0, 0, DEM_CMDDELTA, UCMDF_YAW, 0 }, 1, -1 },
		{ "ends before the message", { 0, 0, DEM_TOGGLEPAUSE }, 1, -1 },
		{ "ends inside a command", { 0, 0, DEM_SAVE, 'a', 0, 'b' }, 1, -1 },
	};
	for (const TicCase &c : cases)
	{
		FByteReader in(c.data.data(), c.data.size());
		int skipped = SkipTicCmd(in, c.tics);
		if (c.skipped < 0)
		{
			EXPECT_TRUE(in.Overrun()) << c.what;
		}
		else
		{
			EXPECT_FALSE(in.Overrun()) << c.what;
			EXPECT_EQ(skipped, c.skipped) << c.what;
		}
	}
}

TEST(TicCmd, ArchivesRoundTrip)
{
	ticcmd_t stored = { Cmd(0x1FFFFFFF, -1, 2, -3, 4, -5, 6), -1234 };
	ticcmd_t zero = {};
	FCompressedMemFile file;
	ASSERT_TRUE(file.Open());
	{
		FArchive arc(file);
		arc << stored << zero;
	}
	ASSERT_TRUE(file.Reopen());
	ticcmd_t loaded = { Cmd(0xFFFFFFFF, 9, 9, 9, 9, 9, 9), 9 }, loadedzero = loaded;
	{
		FArchive arc(file);
		arc << loaded << loadedzero;
	}
	EXPECT_EQ(loaded.ucmd, stored.ucmd);
	EXPECT_EQ(loaded.consistancy, -1234);
	EXPECT_EQ(loadedzero.ucmd, zero.ucmd);
	EXPECT_EQ(loadedzero.consistancy, 0);
}

// The archive form that savegames hold: the consistency word, then a count byte and the command
// packed against zero; every field set and all four button bytes make the largest, 17 bytes.
TEST(TicCmd, ArchiveFormIsTheCountAndThePackedCommand)
{
	ticcmd_t stored = { Cmd(0x1FFFFFFF, -1, 2, -3, 4, -5, 6), -1234 };
	FCompressedMemFile file;
	ASSERT_TRUE(file.Open());
	{
		FArchive arc(file);
		arc << stored;
	}
	ASSERT_TRUE(file.Reopen());
	uint8_t bytes[20] = {};
	file.Read(bytes, sizeof(bytes));
	EXPECT_EQ(Bytes(bytes, bytes + 20), (Bytes{ 0xFB, 0x2E, 17, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 0, 4,
		0xFF, 0xFB, 0, 6, 0xFF, 0xFD }));
}

// A count byte that is not the size of the packed command after it: a damaged savegame.
TEST(TicCmd, AnArchivedCommandWhoseCountDoesNotFitItIsRefused)
{
	const Bytes cases[] = {
		{ 0, 0, 0 },						// no flag byte
		{ 0, 0, 2, UCMDF_YAW, 0 },			// the word cut short
		{ 0, 0, 4, UCMDF_YAW, 0, 5, 9 },	// a byte past the command
		{ 0, 0, 2, UCMDF_BUTTONS, 0x81 },	// a continued button byte missing
	};
	for (const Bytes &bytes : cases)
	{
		FCompressedMemFile file;
		ASSERT_TRUE(file.Open());
		file.Write(bytes.data(), unsigned(bytes.size()));
		file.Close();
		ASSERT_TRUE(file.Reopen());
		ticcmd_t loaded = {};
		FArchive arc(file);
		EXPECT_THROW(arc << loaded, CRecoverableError) << int(bytes[2]);
	}
}

TEST(Chunks, OddLengthsArePaddedAndSkipped)
{
	uint8_t buffer[32] = {};
	uint8_t *p = buffer;
	FinishChunk(&p);			// none open: nothing happens
	EXPECT_EQ(p, buffer);

	StartChunk(0x464F524D, &p);	// "FORM"
	*p++ = 'a';
	*p++ = 'b';
	*p++ = 'c';
	FinishChunk(&p);
	EXPECT_EQ(lenspot, nullptr);
	EXPECT_EQ(Bytes(buffer, p), (Bytes{ 'F', 'O', 'R', 'M', 0, 0, 0, 3, 'a', 'b', 'c', 0 }));

	buffer[12] = 0x77;
	FByteReader in(buffer + 4, 9);
	SkipChunk(in);
	EXPECT_FALSE(in.Overrun());
	EXPECT_EQ(ReadByte(in), 0x77);

	// A length that points past the data ends the reader instead.
	FByteReader cut(buffer + 4, 7);
	SkipChunk(cut);
	EXPECT_TRUE(cut.Overrun());
}
