// Tests of WAD files: the directory, marker namespaces, skins, the demo editions, LZSS lumps and
// damaged files.

#include <gtest/gtest.h>
#include <string.h>
#include <memory>
#include <string>
#include <vector>

#include "resourcefile.h"
#include "gi.h"
#include "version.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

// Stops at the first zero or after eight characters, so a full-length name such as LONGNAME comes
// out whole without running on.
std::string ShortName(const FResourceLump *lump)
{
	return std::string(lump->Name, strnlen(lump->Name, 8));
}

// Opens an image from memory, not quiet, and keeps what it printed with its colours.
std::unique_ptr<FResourceFile> OpenLoud(const std::string &image, std::string &printed, const char *name = "test.wad")
{
	// developer is a global setting. It is held off during the open so that the captured text does
	// not depend on its value, then put back for later tests.
	bool olddev = developer;
	developer = false;
	std::unique_ptr<FResourceFile> rf;
	printed = CaptureConsoleWithColors([&]() { rf.reset(OpenImage(image, name, false)); });
	developer = olddev;
	return rf;
}

// The copy is made before ReleaseCache(), so the result does not depend on the cache. Meant for
// lumps with data: an empty lump's CacheLump() returns null.
std::string LumpBytes(FResourceLump *lump)
{
	std::string bytes((const char *)lump->CacheLump(), lump->LumpSize);
	lump->ReleaseCache();
	return bytes;
}

// Swaps the global game flags for the length of a block. The destructor restores them even when a
// failed ASSERT returns early from the test, so later tests don't inherit them.
struct FlagsScope
{
	uint32_t oldflags;
	explicit FlagsScope(uint32_t flags) : oldflags(gameinfo.flags) { gameinfo.flags = flags; }
	~FlagsScope() { gameinfo.flags = oldflags; }
};

const std::string sprite(8, 's');	// big enough to count as a sprite

}

TEST(WadFile, ReadsLumpsInDirectoryOrder)
{
	TempFile file(WadBuilder().Add("PLAYPAL", "palette").Add("e1m1", "").Add("LONGNAME1", "xyz").Build(true));
	std::unique_ptr<FResourceFile> rf(FResourceFile::OpenResourceFile(file.c_str(), nullptr, true));
	ASSERT_NE(rf, nullptr);
	ASSERT_EQ(rf->LumpCount(), 3u);
	EXPECT_EQ(ShortName(rf->GetLump(0)), "PLAYPAL");
	EXPECT_EQ(ShortName(rf->GetLump(1)), "E1M1");
	EXPECT_EQ(ShortName(rf->GetLump(2)), "LONGNAME");
	// Data starts right behind the 12-byte header. PLAYPAL takes 7 bytes and E1M1 none, so the
	// third lump begins at 12 + 7 + 0 = 19.
	EXPECT_EQ(rf->GetLump(0)->GetFileOffset(), 12);
	EXPECT_EQ(rf->GetLump(2)->GetFileOffset(), 19);
	EXPECT_EQ(rf->GetLump(1)->LumpSize, 0);
	for (unsigned i = 0; i < 3; i++)
	{
		EXPECT_TRUE(rf->GetLump(i)->FullName.IsEmpty());
		EXPECT_EQ(rf->GetLump(i)->Owner, rf.get());
		EXPECT_EQ(rf->GetLump(i)->Namespace, ns_global);
		// The ninth byte must be zero so that an eight-letter name can also be used as a C string.
		EXPECT_EQ(rf->GetLump(i)->Name[8], 0);
	}
	EXPECT_EQ(LumpBytes(rf->GetLump(0)), "palette");
	// The reader must already stand at the lump's first byte, since the test reads without
	// seeking.
	FileReader *r = rf->GetLump(2)->GetReader();
	char buf[3];
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->Read(buf, 3), 3);
	EXPECT_EQ(std::string(buf, 3), "xyz");
	EXPECT_EQ(rf->GetLump(1)->CacheLump(), nullptr);
}

TEST(WadFile, PrintsItsLumpCount)
{
	std::string printed;
	auto rf = OpenLoud(WadBuilder().Add("A", "1").Add("B", "2").Build(), printed);
	ASSERT_NE(rf, nullptr);
	EXPECT_EQ(printed, ", 2 lumps\n");
}

// Nothing tells OpenImage() the byte order; the reader has to work it out from the header.
TEST(WadFile, BigEndianWadOpens)
{
	std::string image = WadBuilder().Add("ONE", "first").Add("TWO", "second!").Build(false, true);
	std::unique_ptr<FResourceFile> rf(OpenImage(image));
	ASSERT_NE(rf, nullptr);
	ASSERT_EQ(rf->LumpCount(), 2u);
	EXPECT_EQ(ShortName(rf->GetLump(1)), "TWO");
	EXPECT_EQ(LumpBytes(rf->GetLump(0)), "first");
	EXPECT_EQ(LumpBytes(rf->GetLump(1)), "second!");
}

// Each row: the lumps of a WAD (name and size), the namespace each must get, and the warnings.
struct MarkerCase
{
	const char *title;
	std::vector<std::pair<const char *, size_t>> lumps;
	// One namespace number per lump, in the order of lumps, with the marker lumps included.
	std::vector<int> spaces;
	// The text expected after the lump count line; empty when the markers are well formed.
	const char *warnings;
};

// In these rows S markers give namespace 1, F markers 2, and the outer markers themselves 0.
// Sprite blocks also look at the size: a 4-byte lump stays 0, and so does an empty marker caught
// inside, whereas FF_START inside a flat block becomes 2. One-letter prefixes may be doubled at
// either end, so CC_START pairs with C_END. TTX_START is no marker, which leaves TX_END without a
// start.
static const MarkerCase markerCases[] = {
	{ "sprite block, small sprite stays global",
		{ { "S_START", 0 }, { "A", 8 }, { "B", 4 }, { "S_END", 0 }, { "C", 8 } },
		{ 0, 1, 0, 0, 0 }, "" },
	{ "doubled start marker inside a flat block",
		{ { "F_START", 0 }, { "FF_START", 0 }, { "A", 4096 }, { "F_END", 0 } },
		{ 0, 2, 2, 0 }, "\034KWARNING: duplicate F_START marker found.\n" },
	{ "doubled start marker inside a sprite block is an empty sprite",
		{ { "S_START", 0 }, { "SS_START", 0 }, { "A", 8 }, { "S_END", 0 } },
		{ 0, 0, 1, 0 }, "\034KWARNING: duplicate S_START marker found.\n" },
	{ "start without end runs to the end of the file",
		{ { "X", 8 }, { "S_START", 0 }, { "A", 8 }, { "B", 8 } },
		{ 0, 0, 1, 1 }, "\034KWARNING: S_START marker without corresponding S_END found.\n" },
	{ "end before start",
		{ { "S_END", 0 }, { "S_START", 0 }, { "A", 8 }, { "S_END", 0 } },
		{ 0, 0, 1, 0 }, "\034KWARNING: S_END marker without corresponding S_START found.\n" },
	{ "the last of a run of end markers closes the block",
		{ { "S_START", 0 }, { "A", 8 }, { "S_END", 0 }, { "B", 8 }, { "S_END", 0 }, { "C", 8 } },
		{ 0, 1, 0, 1, 0, 0 }, "\034KWARNING: duplicate S_END marker found.\n" },
	{ "overlapping blocks: sprites win and one warning",
		{ { "S_START", 0 }, { "F_START", 0 }, { "A", 4096 }, { "B", 4096 }, { "F_END", 0 }, { "S_END", 0 } },
		{ 0, 0, 1, 1, 0, 0 }, "\034KWARNING: Overlapping namespaces found (lump 2)\n" },
	{ "every marker pair",
		{ { "CC_START", 0 }, { "C", 1 }, { "C_END", 0 }, { "A_START", 0 }, { "A", 1 }, { "A_END", 0 },
		  { "TX_START", 0 }, { "T", 1 }, { "TX_END", 0 }, { "V_START", 0 }, { "V", 1 }, { "V_END", 0 },
		  { "HI_START", 0 }, { "H", 1 }, { "HI_END", 0 }, { "VX_START", 0 }, { "X", 1 }, { "VX_END", 0 },
		  { "F_START", 0 }, { "F", 1 }, { "FF_END", 0 } },
		{ 0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 9, 0, 0, 10, 0, 0, 11, 0, 0, 2, 0 }, "" },
	{ "two-letter markers are never doubled",
		{ { "TTX_START", 0 }, { "T", 1 }, { "TX_END", 0 } },
		{ 0, 0, 0 }, "\034KWARNING: TX_END marker without corresponding TX_START found.\n" },
};

TEST(WadFile, MarkersAssignNamespaces)
{
	for (const MarkerCase &c : markerCases)
	{
		WadBuilder b;
		// Only names and sizes decide the result, so the contents are filler.
		for (auto &l : c.lumps) b.Add(l.first, std::string(l.second, 'x'));
		std::string printed;
		auto rf = OpenLoud(b.Build(), printed);
		ASSERT_NE(rf, nullptr) << c.title;
		// The count must match before the loop below uses the indexes of c.spaces on the lumps.
		ASSERT_EQ(rf->LumpCount(), c.lumps.size()) << c.title;
		for (unsigned i = 0; i < c.lumps.size(); i++)
		{
			EXPECT_EQ(rf->GetLump(i)->Namespace, c.spaces[i]) << c.title << ", lump " << i;
		}
		EXPECT_EQ(printed, ", " + std::to_string(c.lumps.size()) + " lumps\n" + c.warnings) << c.title;
	}
}

// 4096 bytes is the size of a 64x64 flat. With no start marker the block's extent is unknown, so a
// lump of that size before F_END only gets a flag as a hint and its namespace stays global. The
// 5-byte lump gets no flag.
TEST(WadFile, LoneFlatEndMarksPotentialFlats)
{
	std::string printed;
	auto rf = OpenLoud(WadBuilder().Add("X", std::string(4096, 'f')).Add("Y", "small")
		.Add("F_END", "").Add("Z", std::string(4096, 'f')).Build(), printed);
	ASSERT_NE(rf, nullptr);
	EXPECT_EQ(rf->GetLump(0)->Flags, LUMPF_MAYBEFLAT);
	EXPECT_EQ(rf->GetLump(1)->Flags, 0);
	EXPECT_EQ(rf->GetLump(3)->Flags, 0) << "only lumps before the end marker";
	for (unsigned i = 0; i < 4; i++) EXPECT_EQ(rf->GetLump(i)->Namespace, ns_global);
	EXPECT_EQ(printed, ", 4 lumps\n\034KWARNING: F_END marker without corresponding F_START found.\n");
}

// The same block opened with messages on would put A into the sprite namespace, so the quiet
// setting changes the namespaces as well as the output.
TEST(WadFile, QuietOpenAssignsNoNamespaces)
{
	testing::internal::CaptureStdout();
	std::unique_ptr<FResourceFile> rf(OpenImage(WadBuilder().Marker("S_START").Add("A", sprite).Marker("S_END").Build()));
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	ASSERT_NE(rf, nullptr);
	EXPECT_EQ(rf->GetLump(1)->Namespace, ns_global);
}

TEST(WadFile, SkinWadsGetNamespacesOfTheirOwn)
{
	std::string image = WadBuilder().Add("S_SKIN1", "name = x").Add("S_SKIN2", "name = y")
		.Marker("S_START").Add("PLAYA1", sprite).Marker("S_END").Add("MAP01", "").Build();
	std::string printed1, printed2;
	auto first = OpenLoud(image, printed1, "skins.wad");
	auto second = OpenLoud(image, printed2, "skins.wad");
	ASSERT_NE(first, nullptr);
	ASSERT_NE(second, nullptr);
	// Skin namespaces are handed out from a count that carries on from one opened file to the
	// next. The test therefore takes the first file's number as its base, and no other skin WAD
	// may be opened between the two.
	int space = first->GetLump(0)->Namespace;
	EXPECT_GE(space, int(ns_firstskin));
	for (unsigned i = 0; i < first->LumpCount(); i++)
	{
		// The skin's namespace covers the whole file: the sprite block and even MAP01 get it, not
		// the namespaces their markers would give.
		EXPECT_EQ(first->GetLump(i)->Namespace, space) << "lump " << i;
		EXPECT_EQ(second->GetLump(i)->Namespace, space + 1) << "lump " << i;
	}
	// The digits after S_SKIN are dropped, so both skins end up with the same name.
	EXPECT_EQ(ShortName(first->GetLump(0)), "S_SKIN");
	EXPECT_EQ(ShortName(first->GetLump(1)), "S_SKIN");
	const char *warning =
		"\034HThe maps in skins.wad will not be loaded because it has a skin.\n"
		"\034HYou should remove the skin from the wad to play these maps.\n";
	EXPECT_EQ(printed1, std::string(", 6 lumps\n") + warning);
}

// The MAP form needs two digits, so MAP1 and MAPXY do not count. The ExMy form needs digits in
// both places, but E1M1X shows that letters after it do not matter.
TEST(WadFile, MapNamesThatMakeASkinWadWarn)
{
	struct { const char *name; bool map; } cases[] = {
		{ "MAP01", true }, { "E1M1", true }, { "E1M1X", true }, { "MAP1", false }, { "MAPXY", false }, { "EXM1", false },
	};
	for (auto &c : cases)
	{
		std::string printed;
		auto rf = OpenLoud(WadBuilder().Add("S_SKIN", "s").Add(c.name, "").Build(), printed);
		ASSERT_NE(rf, nullptr);
		EXPECT_EQ(printed.find("will not be loaded") != std::string::npos, c.map) << "for " << c.name;
	}
}

// A name counts when it starts with VOC and has nothing but digits after it, or nothing at all.
// VOC1A fails on its last letter and XVOC1 on its first.
TEST(WadFile, KestelTeaserVoicesMoveToVoices)
{
	struct { const char *name; int space; } cases[] = {
		{ "VOC1", ns_voices }, { "VOC12345", ns_voices }, { "VOC", ns_voices }, { "VOCA", ns_global },
		{ "VOC1A", ns_global }, { "XVOC1", ns_global },
	};
	WadBuilder b;
	for (auto &c : cases) b.Add(c.name, "v");
	std::unique_ptr<FResourceFile> rf(OpenImage(b.Build(true)));
	ASSERT_NE(rf, nullptr);
	// This pass runs on a file that is already open and changes the namespaces of its lumps in
	// place.
	rf->FindKestelTeaserVoices();
	for (unsigned i = 0; i < countof(cases); i++)
	{
		EXPECT_EQ(rf->GetLump(i)->Namespace, cases[i].space) << "for " << cases[i].name;
	}
}

// Each row: a compressed stream, the size the directory claims, the bytes that must result and
// whether the lump comes out short (and says so). The compressed lump ends the file.
struct LzssCase { const char *title; std::string stream; int size; std::string expected; bool shortfall; };
// A flag byte, read from its lowest bit, describes the next eight items: 0 is a literal, 1 a
// two-byte match, high byte first, with distance - 1 in the upper 12 bits and length - 1 in the
// lower 4. A match of 00 00 ends the stream. In the second row 0x0c means two literals, a match
// and the end; 00 16 goes back 2 and copies 7, which makes 9 bytes. In the last row 06 42 goes
// back 101 and copies 3 bytes from before the start, which count as zeros.
static const LzssCase lzssCases[] = {
	{ "literal then a match of offset 0 repeats the byte",
		std::string("\x06X\x00\x04\x00\x00", 6), 6, "XXXXXX", false },
	{ "overlapping match repeats the pattern",
		std::string("\x0c" "AB\x00\x16\x00\x00", 7), 9, "ABABABABA", false },
	{ "end token before the claimed size leaves zeros",
		std::string("\x06X\x00\x04\x00\x00", 6), 10, std::string("XXXXXX\0\0\0\0", 10), true },
	{ "stream without an end token stops where the data ends",
		std::string("\x00" "abc", 4), 10, std::string("abc\0\0\0\0\0\0\0", 10), true },
	{ "half a match at the end of the data",
		std::string("\x02" "a\x00", 3), 4, std::string("a\0\0\0", 4), true },
	{ "match reaching back before the lump copies zeros",
		std::string("\x05\x06\x42Q\x00\x00", 6), 4, std::string("\0\0\0Q", 4), false },
};

TEST(WadFile, LzssLumpsExpand)
{
	for (const LzssCase &c : lzssCases)
	{
		// From a file on disk, so the stream is read through the file reader.
		TempFile file(WadBuilder().Add("BEFORE", "b").Add("AFTER", "after").AddCompressed("PACKED", c.stream, c.size).Build(false, false, true));
		std::unique_ptr<FResourceFile> rf(FResourceFile::OpenResourceFile(file.c_str(), nullptr, true));
		ASSERT_NE(rf, nullptr) << c.title;
		FResourceLump *lump = rf->GetLump(2);
		EXPECT_EQ(ShortName(lump), "PACKED") << c.title;
		// The stored bytes are not the lump's contents, so no direct reader may be offered.
		EXPECT_EQ(lump->GetReader(), nullptr) << c.title;
		// The shortfall is reported when the cache is filled, not at the open, so only that step
		// is captured.
		testing::internal::CaptureStdout();
		std::string bytes = LumpBytes(lump);
		std::string printed = testing::internal::GetCapturedStdout();
		EXPECT_EQ(bytes, c.expected) << c.title;
		EXPECT_EQ(!printed.empty(), c.shortfall) << c.title << ": " << printed;
		// Reading a neighbour afterwards shows that a stream which ran out of data leaves the file
		// usable for other lumps.
		EXPECT_EQ(LumpBytes(rf->GetLump(1)), "after") << c.title;
	}
}

// A plain encoder for longer streams: literals, and matches of 2 to 16 bytes found in the last
// 64 bytes, so blocks and input buffers are crossed many times.
static std::string LzssEncode(const std::string &data)
{
	std::string out;
	size_t pos = 0;
	while (true)
	{
		// The flag byte comes before its items but is known only after them, so its place is
		// reserved here and filled in later.
		size_t flagpos = out.size();
		out += '\0';
		uint8_t flags = 0;
		for (int bit = 0; bit < 8; bit++)
		{
			if (pos >= data.size())
			{
				// The end token takes a flag bit like any match. When the data ends exactly with a
				// block of eight, a new block holding only the token follows; empty input gives 01
				// 00 00.
				flags |= 1 << bit;
				out += std::string("\0\0", 2);
				out[flagpos] = char(flags);
				return out;
			}
			size_t bestlen = 0, bestoff = 0;
			// Only a strictly longer match replaces the best one, so among equals the nearest
			// wins.
			for (size_t back = 1; back <= 64 && back <= pos; back++)
			{
				// The comparison may run past pos, which gives overlapping matches: in a run of
				// one letter, distance 1 can still reach length 16.
				size_t len = 0;
				while (len < 16 && pos + len < data.size() && data[pos + len] == data[pos - back + len]) len++;
				if (len > bestlen) { bestlen = len; bestoff = back; }
			}
			// A match of one byte would cost two, and at distance 1 it would be encoded as 00 00,
			// the end token. Requiring two keeps the low four bits above zero.
			if (bestlen >= 2)
			{
				// Distance 2 and length 7 give (1 << 4) | 6 = 0x0016, the same pair as in
				// lzssCases. The largest value, for distance 64 and length 16, is 0x3ff, well
				// inside 16 bits.
				unsigned v = unsigned((bestoff - 1) << 4) | unsigned(bestlen - 1);
				out += char(v >> 8);
				out += char(v & 0xff);
				flags |= 1 << bit;
				pos += bestlen;
			}
			else
			{
				out += data[pos++];
			}
		}
		out[flagpos] = char(flags);
	}
}

TEST(WadFile, LongLzssLumpRoundTrips)
{
	std::string data;
	// A fixed seed and wrapping 32-bit arithmetic produce the same data on every run, so a failure
	// can be repeated.
	uint32_t seed = 12345;
	for (int i = 0; i < 20000; i++)
	{
		seed = seed * 1103515245 + 12345;
		// Runs and repeats mixed with noise.
		data += (seed >> 16) % 4 == 0 ? char(seed >> 24) : char('a' + (i / 7) % 5);
	}
	std::string stream = LzssEncode(data);
	TempFile file(WadBuilder().AddCompressed("BIG", stream, int(data.size())).Build());
	std::unique_ptr<FResourceFile> rf(FResourceFile::OpenResourceFile(file.c_str(), nullptr, true));
	ASSERT_NE(rf, nullptr);
	// Comparing inside EXPECT_TRUE keeps 20000 bytes of data out of a failure message.
	EXPECT_TRUE(LumpBytes(rf->GetLump(0)) == data);
}

TEST(WadFile, DemoEditionNamesKeepTheirTopBitAsPlainNames)
{
	// A first letter that carries the top bit is upper-cased like the rest of the name, whether
	// the bit marks compression or not, or a lookup by name would never find the lump.
	std::string stream("\x06X\x00\x04\x00\x00", 6);
	for (const char *name : { "DEMO", "demo" })
	{
		std::string image = WadBuilder().AddCompressed(name, stream, 6).Build();
		{
			// The flags must be set before the open and stay set while the lump is read. With
			// GI_SHAREWARE the top bit does not mean compression, so the stream itself is the
			// lump.
			FlagsScope demo(GI_SHAREWARE);
			std::unique_ptr<FResourceFile> rf(OpenImage(image));
			ASSERT_NE(rf, nullptr) << name;
			EXPECT_EQ(ShortName(rf->GetLump(0)), "DEMO") << name;
			EXPECT_EQ(LumpBytes(rf->GetLump(0)), stream) << name << ": read as stored";
			EXPECT_NE(rf->GetLump(0)->GetReader(), nullptr) << name;
		}
		{
			// Without the flag the same image is expanded. The stream and its expanded form are
			// both 6 bytes long, so one directory entry fits either reading.
			FlagsScope full(0);
			std::unique_ptr<FResourceFile> rf(OpenImage(image));
			ASSERT_NE(rf, nullptr) << name;
			EXPECT_EQ(ShortName(rf->GetLump(0)), "DEMO") << name;
			EXPECT_EQ(LumpBytes(rf->GetLump(0)), "XXXXXX") << name;
		}
	}
}

// Each row: how to damage a two-lump WAD, and the message its open must print. A damaged WAD is
// then taken as a loose file of one lump, like any file no reader recognizes.
struct DamageCase { const char *title; void (*damage)(std::string &, const WadBuilder &); const char *message; };
// Offset 4 of the header holds the lump count and offset 8 the directory's position. 0x00ffff00
// reads the same in both byte orders, so neither can rescue it. 0x10000000 entries of 16 bytes
// make exactly 2^32, which would wrap to 0 in 32 bits. Cutting 8 bytes removes half of the last
// entry.
static const DamageCase damageCases[] = {
	{ "directory beyond the end in both byte orders",
		[](std::string &img, const WadBuilder &) { PutLE32(img, 8, 0x00ffff00); },
		"the WAD directory lies outside the file" },
	{ "lump count too large",
		[](std::string &img, const WadBuilder &) { PutLE32(img, 4, 0x10000000); },
		"the WAD directory lies outside the file" },
	{ "cut short inside the directory",
		[](std::string &img, const WadBuilder &) { img.resize(img.size() - 8); },
		"the WAD directory lies outside the file" },
};

// One lump outside the file costs nothing else: it keeps the bytes present, the rest reading as
// zeros, or only those bytes when it claims more than the whole file (eight times the file for a
// compressed lump).
TEST(WadFile, BadLumpAmongGoodOnesIsKept)
{
	struct Case { const char *title; void (*damage)(std::string &, const WadBuilder &); ExpectedLump bad; };
	// A directory entry holds the position first, the size at offset 4 and the name at offset 8. A
	// wrong position with a believable size keeps its 5 bytes, all zeros. A size of 5000 starts
	// with SECOND's own bytes and runs on into THIRD's.
	const Case cases[] = {
		{ "lump position beyond the end",
			[](std::string &img, const WadBuilder &b) { PutLE32(img, b.DirEntryOffset(1), 0x7fff0000); },
			{ "", std::string(5, '\0'), 5 } },
		{ "negative lump position",
			[](std::string &img, const WadBuilder &b) { PutLE32(img, b.DirEntryOffset(1), 0x80000000); },
			{ "", std::string(5, '\0'), 5 } },
		{ "lump size beyond the end",
			[](std::string &img, const WadBuilder &b) { PutLE32(img, b.DirEntryOffset(1) + 4, 5000); },
			{ "", "67890ABCDE", -1 } },
		{ "negative lump size",
			[](std::string &img, const WadBuilder &b) { PutLE32(img, b.DirEntryOffset(1) + 4, 0xffffffff); },
			{ "", "67890", -1 } },
	};
	for (const Case &c : cases)
	{
		WadBuilder b;
		b.Add("FIRST", "12345").Add("SECOND", "67890").Add("THIRD", "ABCDE");
		std::string image = b.Build();
		c.damage(image, b);
		ExpectLumps(image, "/data/broken.wad", { { "", "12345", 5 }, c.bad, { "", "ABCDE", 5 } },
			"\n\034G/data/broken.wad: 'SECOND' lies outside the file; its missing bytes read as zeros\n", c.title);
	}

	// A compressed lump may claim up to eight times the bytes left; beyond belief, it is cut.
	WadBuilder b;
	b.Add("FIRST", "12345").Add("SECOND", "67890");
	std::string image = b.Build();
	// The top bit of the name's first letter marks the lump as compressed, so this turns FIRST
	// into a compressed lump without moving anything.
	image[b.DirEntryOffset(0) + 8] |= char(0x80);
	PutLE32(image, b.DirEntryOffset(0) + 4, 100000);
	std::string printed;
	auto rf = OpenLoud(image, printed, "/data/broken.wad");
	ASSERT_EQ(rf->LumpCount(), 2u);
	// FIRST starts right behind the 12-byte header, so the bytes left are the file minus 12,
	// directory included: 54 - 12 = 42, and 42 * 8 = 336 instead of the claimed 100000.
	EXPECT_EQ(rf->GetLump(0)->LumpSize, int(image.size() - 12) * 8);
	EXPECT_EQ(std::string((const char *)rf->GetLump(1)->CacheLump(), 5), "67890");
}

TEST(WadFile, DamagedWadFailsWithAMessage)
{
	for (const DamageCase &c : damageCases)
	{
		WadBuilder b;
		b.Add("FIRST", "12345").Add("SECOND", "67890");
		std::string image = b.Build();
		c.damage(image, b);
		std::string printed;
		auto rf = OpenLoud(image, printed, "/data/broken.wad");
		ASSERT_NE(rf, nullptr) << c.title;
		ASSERT_EQ(rf->LumpCount(), 1u) << c.title;
		// The name comes from the file's own name, upper-cased and without its extension, which
		// shows that the loose file reader took over.
		EXPECT_EQ(ShortName(rf->GetLump(0)), "BROKEN") << c.title;
		EXPECT_EQ(printed, std::string("\n\034G/data/broken.wad: ") + c.message + "\n\n") << c.title;
	}
}

TEST(WadFile, EmptyWadAndMarkersWithWildPositionsOpen)
{
	std::unique_ptr<FResourceFile> empty(OpenImage(WadBuilder().Build()));
	ASSERT_NE(empty, nullptr);
	EXPECT_EQ(empty->LumpCount(), 0u);
	// An index past the last lump returns null, even when there are no lumps at all.
	EXPECT_EQ(empty->GetLump(0), nullptr);

	WadBuilder b;
	b.Marker("S_START").Add("A", sprite).Marker("S_END");
	std::string image = b.Build();
	// A marker has size 0, so its position is never used to read anything and must not count as
	// damage.
	PutLE32(image, b.DirEntryOffset(0), 0x7fffffff);
	std::unique_ptr<FResourceFile> rf(OpenImage(image));
	ASSERT_NE(rf, nullptr);
	EXPECT_EQ(rf->LumpCount(), 3u) << "an empty marker may point anywhere";
	EXPECT_EQ(rf->GetLump(0)->CacheLump(), nullptr);
}
