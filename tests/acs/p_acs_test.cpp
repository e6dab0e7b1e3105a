// The object module loader: every layout read, and damaged modules refused with a message.
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "support/acsassembler.h"
#include "support/consolecapture.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

#include "w_wad.h"

#include "p_acs.h"

using testsupport::AcsAssembler;
using testsupport::CaptureConsole;
using testsupport::LoadAcsModule;

namespace
{

class ModuleTest : public ::testing::Test
{
protected:
	void TearDown() override
	{
		FBehavior::StaticUnloadModules();
	}
};

static void Put32(std::vector<uint8_t> &v, size_t at, uint32_t x)
{
	for (int i = 0; i < 4; i++) v[at + i] = uint8_t(x >> (i * 8));
}

// A module with scripts 3 (Open), 1 and 2 and two strings, in the given layout.
static std::vector<uint8_t> ThreeScripts(AcsAssembler::Form form)
{
	AcsAssembler a(form);
	uint32_t at = a.Here();
	a.End();
	a.Script(3, SCRIPT_Open, 0, at);
	a.Script(1, SCRIPT_Closed, 2, at);
	a.Script(2, SCRIPT_Death, 1, at);
	a.String("hello");
	a.String("wor\\x6Cd");
	return a.Build();
}

TEST_F(ModuleTest, ReadsEveryLayout)
{
	static const struct { AcsAssembler::Form form; int format; } cases[] = {
		{ AcsAssembler::Classic, ACSFMT_Classic },
		{ AcsAssembler::Chunked, ACSFMT_Chunked },
		{ AcsAssembler::Compact, ACSFMT_Compact },
		{ AcsAssembler::WrappedChunked, ACSFMT_Chunked },
		{ AcsAssembler::WrappedCompact, ACSFMT_Compact },
	};
	for (const auto &c : cases)
	{
		FBehavior *m = LoadAcsModule(ThreeScripts(c.form));
		ASSERT_NE(m, nullptr) << "form " << c.form;
		EXPECT_TRUE(m->IsGood());
		EXPECT_EQ(m->GetFormat(), c.format);
		ASSERT_EQ(m->GetScriptCount(), 3);
		// Sorted by number, with types and argument counts kept.
		EXPECT_EQ(m->GetScriptPtr(0)->ScriptNum, 1);
		EXPECT_EQ(m->GetScriptPtr(0)->ArgCount, 2);
		EXPECT_EQ(m->GetScriptPtr(1)->ScriptType, SCRIPT_Death);
		EXPECT_EQ(m->GetScriptPtr(2)->ScriptType, SCRIPT_Open);
		EXPECT_EQ(m->GetScriptPtr(2)->VarCount, 20);
		EXPECT_STREQ(m->LookupString(0), "hello");
		// Escapes in strings become the bytes they stand for.
		EXPECT_STREQ(m->LookupString(1), "world");
		EXPECT_EQ(m->LookupString(2), nullptr);
		EXPECT_STREQ(m->GetModuleName(), "BEHAVIOR");
		FBehavior::StaticUnloadModules();
	}
}

TEST_F(ModuleTest, ClassicNumberHoldsTheType)
{
	AcsAssembler a(AcsAssembler::Classic);
	uint32_t at = a.Here();
	a.End();
	a.Script(5, SCRIPT_Death, 0, at);	// stored as 3005
	FBehavior *m = LoadAcsModule(a.Build());
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->GetScriptCount(), 1);
	EXPECT_EQ(m->GetScriptPtr(0)->ScriptNum, 5);
	EXPECT_EQ(m->GetScriptPtr(0)->ScriptType, SCRIPT_Death);
}

TEST_F(ModuleTest, ShortestModules)
{
	std::vector<uint8_t> bytes(32, 0);
	memcpy(&bytes[0], "ACS", 4);
	Put32(bytes, 4, 8);		// a directory with no scripts, then an empty string table
	FBehavior *m = LoadAcsModule(bytes);
	ASSERT_NE(m, nullptr);
	EXPECT_TRUE(m->IsGood());
	FBehavior::StaticUnloadModules();

	bytes.resize(31);
	std::string out = CaptureConsole([&] { EXPECT_EQ(LoadAcsModule(bytes), nullptr); });
	EXPECT_NE(out.find("BEHAVIOR: invalid ACS module"), std::string::npos) << out;
	EXPECT_EQ(FBehavior::StaticModuleCount(), 0);

	static const char *const bad[] = { "ACX", "ACSx" };
	for (const char *b : bad)
	{
		std::vector<uint8_t> other(32, 0);
		memcpy(&other[0], b, strlen(b));
		EXPECT_EQ(LoadAcsModule(other), nullptr) << b;
	}
}

TEST_F(ModuleTest, ClassicStaysClassicWithoutTheMarker)
{
	std::vector<uint8_t> bytes(40, 0);
	memcpy(&bytes[0], "ACS", 4);
	Put32(bytes, 4, 28);
	memcpy(&bytes[24], "ACSX", 4);
	FBehavior *m = LoadAcsModule(bytes);
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->GetFormat(), ACSFMT_Classic);
	EXPECT_TRUE(m->IsGood());
}

TEST_F(ModuleTest, ScrambledStringsRead)
{
	AcsAssembler a(AcsAssembler::Chunked);
	a.scramble = true;
	a.String("first");
	a.String("a longer second string");
	FBehavior *m = LoadAcsModule(a.Build());
	ASSERT_NE(m, nullptr);
	EXPECT_TRUE(m->IsGood());
	EXPECT_STREQ(m->LookupString(0), "first");
	EXPECT_STREQ(m->LookupString(1), "a longer second string");
}

TEST_F(ModuleTest, ChunksSetVariablesArraysAndSlots)
{
	AcsAssembler a(AcsAssembler::Chunked);
	uint32_t at = a.Here();
	a.End();
	a.Script(1, SCRIPT_Closed, 1, at);
	a.ScriptVars(1, 5);
	a.ScriptFlags(1, SFLAG_Net);
	a.ScriptArrays(1, { 3, 4 });
	a.MapVarInit(2, { 7, 8 });
	a.MapArray(4, 3);
	a.MapArray(5, 2);
	a.ArrayInit(5, { 11, 12, 13 });		// one more than the array holds
	a.Function(2, 1, true, at);
	a.FunctionArrays(0, { 6 });
	FBehavior *m = LoadAcsModule(a.Build());
	ASSERT_NE(m, nullptr);
	ASSERT_TRUE(m->IsGood());
	const ScriptPtr *s = m->FindScript(1);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->ScriptFlags, SFLAG_Net);
	EXPECT_EQ(s->VarCount, 5 + 3 + 4);
	ASSERT_EQ(s->ArrayLayout.ArrayCount, 2u);
	EXPECT_EQ(s->ArrayLayout.ArrayEntries[1].FirstSlot, 8);
	EXPECT_EQ(*m->MapVarSlots[2], 7);
	EXPECT_EQ(*m->MapVarSlots[3], 8);
	EXPECT_EQ(*m->MapVarSlots[4], 0);
	EXPECT_EQ(*m->MapVarSlots[5], 1);
	EXPECT_EQ(m->GetArrayVal(1, 0), 11);
	EXPECT_EQ(m->GetArrayVal(1, 1), 12);
	EXPECT_EQ(m->GetArrayVal(1, 2), 0);
	EXPECT_EQ(m->GetArrayVal(1, -1), 0);
	EXPECT_EQ(m->GetArrayVal(2, 0), 0);
	m->SetArrayVal(0, 2, 99);
	m->SetArrayVal(0, 3, 100);
	EXPECT_EQ(m->GetArrayVal(0, 2), 99);
	FBehavior *owner = nullptr;
	const ScriptFunction *f = m->GetFunction(0, owner);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(owner, m);
	EXPECT_EQ(f->LocalSlots, 1 + 6);
	EXPECT_EQ(m->GetFunction(1, owner), nullptr);
}

TEST_F(ModuleTest, NamedScriptsAndLookups)
{
	AcsAssembler a(AcsAssembler::Chunked);
	uint32_t at = a.Here();
	a.End();
	a.Script(-1, SCRIPT_Closed, 0, at);
	a.Script(-2, SCRIPT_Closed, 0, at);
	a.ScriptName("TestDoorScript");
	a.ScriptName("TestOtherScript");
	a.Script(7, SCRIPT_Closed, 0, at);
	FBehavior *m = LoadAcsModule(a.Build());
	ASSERT_NE(m, nullptr);
	int number = -FName("TestDoorScript").GetIndex();
	FBehavior *found = nullptr;
	EXPECT_NE(FBehavior::StaticFindScript(number, found), nullptr);
	EXPECT_EQ(found, m);
	EXPECT_EQ(ScriptPresentation(number), "script \"TestDoorScript\"");
	EXPECT_EQ(ScriptPresentation(12), "script 12");
	EXPECT_EQ(FBehavior::StaticFindScript(8, found), nullptr);
}

TEST_F(ModuleTest, StringValuesNameModuleOrPool)
{
	AcsAssembler a(AcsAssembler::Chunked);
	for (int i = 0; i < 11; i++) a.String("s" + std::to_string(i));
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	int pooled = GlobalACSStrings.AddString("pooled");
	EXPECT_STREQ(FBehavior::StaticLookupString(pooled), "pooled");
	EXPECT_STREQ(FBehavior::StaticLookupString(10), "s10");
	EXPECT_STREQ(FBehavior::StaticLookupString((1 << 16) + 10), "s10");	// bits 16-19 ignored
	EXPECT_EQ(FBehavior::StaticLookupString((1 << 20) + 3), nullptr);		// no module 1
	EXPECT_EQ(FBehavior::StaticLookupString(0xFFFFFFFFu), nullptr);
	GlobalACSStrings.Clear();
}

// Damaged modules: each is refused as a whole with a message; nothing is read outside the bytes.
struct DamageCase
{
	const char *what;
	std::function<void(std::vector<uint8_t> &, uint32_t chunkdata)> damage;
};

// A chunked module whose only chunk is the one named, built by the assembler; the damage is then
// done to its bytes (chunkdata is the offset of the chunk's data).
static std::vector<uint8_t> OneChunk(const char *id, std::vector<uint8_t> data, uint32_t &chunkdata)
{
	AcsAssembler a(AcsAssembler::Chunked);
	a.End();
	a.RawChunk(id, data);
	std::vector<uint8_t> bytes = a.Build();
	uint32_t first = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (bytes[7] << 24);
	chunkdata = first + 8;
	return bytes;
}

TEST_F(ModuleTest, RefusesDamagedChunks)
{
	struct Case { const char *id; std::vector<uint8_t> data; const char *message; };
	auto le = [](std::initializer_list<uint32_t> words)
	{
		std::vector<uint8_t> d;
		for (uint32_t w : words) for (int i = 0; i < 4; i++) d.push_back(uint8_t(w >> (i * 8)));
		return d;
	};
	std::vector<Case> cases = {
		// A script whose code lies at the module's end or beyond.
		{ "SPTR", { 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0 }, "code lies outside" },
		{ "STRL", le({ 0, 2, 0, 16 }), "string count exceeds" },
		{ "STRL", le({ 0, 1, 0, 16 }), "string lies outside" },
		{ "STRL", le({ 0, 1, 0, 0xFFFFFFF0u }), "string lies outside" },
		{ "STRL", le({ 0, 0x40000000u, 0, 0 }), "string count exceeds" },
		{ "STRE", le({ 0, 1, 0, 16, 0x01010101u }), "scrambled string runs past" },
		{ "STRE", le({ 0, 5 }), "too short" },
		{ "MINI", le({ 127, 1, 2 }), "beyond the last" },
		{ "MINI", le({ 0xFFFFFFFFu, 1 }), "beyond the last" },
		{ "ARAY", le({ 128, 4 }), "beyond the last" },
		{ "ARAY", le({ 0, 0x80000000u }), "too large" },
		{ "ARAY", le({ 0, 0x00800000u, 1, 0x00800001u }), "too large" },
		{ "AINI", le({ 200, 1 }), "beyond the last" },
		{ "AIMP", le({ 0x10000000u }), "import count exceeds" },
		{ "FUNC", { 0, 0, 0, 0, 0x00, 0x10, 0, 0 }, "function's code lies outside" },
		{ "FNAM", le({ 2, 12 }), "name table" },
		{ "FNAM", le({ 1, 0xFFFFFFFFu }), "name table" },
		{ "SNAM", le({ 1, 8, 0x41414141u }), "name table" },
	};
	for (const Case &c : cases)
	{
		uint32_t chunkdata;
		std::vector<uint8_t> bytes = OneChunk(c.id, c.data, chunkdata);
		FBehavior *m = nullptr;
		std::string out = CaptureConsole([&] { m = LoadAcsModule(bytes); });
		ASSERT_NE(m, nullptr) << c.id;
		EXPECT_FALSE(m->IsGood()) << c.id << " " << c.message;
		EXPECT_NE(out.find(c.message), std::string::npos) << c.id << ": " << out;
		EXPECT_FALSE(FBehavior::StaticCheckAllGood());
		FBehavior::StaticUnloadModules();
	}
}

// A later string that starts inside the offsets and shortens moves bytes into an earlier string's
// offset: the offset must be checked again afterwards. The earlier offset must lie inside the table
// before, so the table is as large as that offset's bytes (5C 5C 01 01) say.
TEST_F(ModuleTest, RefusesOffsetsThatStringsRewrite)
{
	const uint32_t far = 0x01015C5Cu;
	std::vector<uint8_t> table(far + 1, 0);
	Put32(table, 4, 2);				// two strings
	Put32(table, 12, far);			// string 0: the empty string at the table's end
	Put32(table, 16, 12);			// string 1 starts at string 0's offset: two backslashes, 1, 1, 12
	AcsAssembler a(AcsAssembler::Chunked);
	a.End();
	a.RawChunk("STRL", table);
	FBehavior *m = nullptr;
	std::string out = CaptureConsole([&] { m = LoadAcsModule(a.Build()); });
	ASSERT_NE(m, nullptr);
	EXPECT_FALSE(m->IsGood());
	EXPECT_NE(out.find("a string lies outside the module"), std::string::npos) << out;
	EXPECT_EQ(m->LookupString(0), nullptr);
	EXPECT_EQ(m->LookupString(1), nullptr);
}

TEST_F(ModuleTest, RefusesChunksPastTheEnd)
{
	// The chunk's length at every value that reaches past the end, and just inside.
	uint32_t chunkdata;
	std::vector<uint8_t> bytes = OneChunk("JUNK", { 1, 2, 3, 4 }, chunkdata);
	static const struct { uint32_t length; bool good; } cases[] = {
		{ 4, true }, { 5, false }, { 0xFFFFFFFFu, false }, { 0xFFFFFFF8u, false }, { 0x80000000u, false },
	};
	for (const auto &c : cases)
	{
		std::vector<uint8_t> b = bytes;
		Put32(b, chunkdata - 4, c.length);
		FBehavior *m = nullptr;
		CaptureConsole([&] { m = LoadAcsModule(b); });
		ASSERT_NE(m, nullptr);
		EXPECT_EQ(m->IsGood(), c.good) << c.length;
		FBehavior::StaticUnloadModules();
	}
	// A chunk header cut short by the end, and a first chunk beyond the end.
	std::vector<uint8_t> b = bytes;
	b.resize(b.size() - 6);
	FBehavior *m = nullptr;
	CaptureConsole([&] { m = LoadAcsModule(b); });
	ASSERT_NE(m, nullptr);
	EXPECT_FALSE(m->IsGood());
	FBehavior::StaticUnloadModules();
	b = bytes;
	Put32(b, 4, uint32_t(b.size() + 1));
	CaptureConsole([&] { m = LoadAcsModule(b); });
	ASSERT_NE(m, nullptr);
	EXPECT_FALSE(m->IsGood());
}

TEST_F(ModuleTest, RefusesDamagedClassicDirectories)
{
	std::vector<uint8_t> good = ThreeScripts(AcsAssembler::Classic);
	uint32_t dir = good[4] | (good[5] << 8) | (good[6] << 16) | (good[7] << 24);
	struct Case { const char *what; uint32_t at; uint32_t value; };
	const Case cases[] = {
		{ "directory beyond the end", 4, uint32_t(good.size()) },
		{ "directory at the last bytes", 4, uint32_t(good.size() - 3) },
		{ "script count too large", dir, 4 },
		{ "script count negative", dir, 0xFFFFFFFFu },
		{ "code offset beyond the end", dir + 8, uint32_t(good.size()) },
		{ "string count too large", dir + 4 + 36, 0x10000000u },
		{ "string offset beyond the end", dir + 4 + 36 + 4, uint32_t(good.size()) },
	};
	for (const Case &c : cases)
	{
		std::vector<uint8_t> b = good;
		Put32(b, c.at, c.value);
		FBehavior *m = nullptr;
		CaptureConsole([&] { m = LoadAcsModule(b); });
		ASSERT_NE(m, nullptr) << c.what;
		EXPECT_FALSE(m->IsGood()) << c.what;
		// Nothing of a damaged module is looked up any more: no scripts, no strings.
		EXPECT_EQ(m->GetScriptCount(), 0) << c.what;
		EXPECT_EQ(m->LookupString(0), nullptr) << c.what;
		EXPECT_EQ(FBehavior::StaticLookupString(0), nullptr) << c.what;
		FBehavior::StaticUnloadModules();
	}
}

TEST_F(ModuleTest, LocalArraysAreBounded)
{
	static const struct { std::vector<int32_t> sizes; bool good; } cases[] = {
		{ { 10, 20 }, true },
		{ { -1 }, false },
		{ { 65535 }, false },
		{ { 40000, 40000 }, false },
	};
	for (const auto &c : cases)
	{
		AcsAssembler a(AcsAssembler::Chunked);
		uint32_t at = a.Here();
		a.End();
		a.Script(1, SCRIPT_Closed, 0, at);
		a.ScriptArrays(1, c.sizes);
		FBehavior *m = nullptr;
		CaptureConsole([&] { m = LoadAcsModule(a.Build()); });
		ASSERT_NE(m, nullptr);
		EXPECT_EQ(m->IsGood(), c.good);
		FBehavior::StaticUnloadModules();
	}
}

// A directory of many scripts, in the worst order for a simple sort, and many flags for one
// number shared by many scripts: loading stays quick, and lookups meet the first script of a number.
TEST_F(ModuleTest, LargeDirectoriesLoadQuickly)
{
	AcsAssembler a(AcsAssembler::Chunked);
	uint32_t at = a.Here();
	a.End();
	for (int n = 32767; n >= -32768; n--) a.Script(n, SCRIPT_Closed, 0, at);
	for (int i = 0; i < 100000; i++) a.Script(7, i == 0 ? SCRIPT_Open : SCRIPT_Closed, 0, at);
	std::vector<uint8_t> flags;
	for (int i = 0; i < 100000; i++)
	{
		flags.insert(flags.end(), { 7, 0, uint8_t(SFLAG_Net), 0 });
	}
	a.RawChunk("SFLG", flags);
	std::vector<uint8_t> bytes = a.Build();
	auto start = std::chrono::steady_clock::now();
	FBehavior *m = LoadAcsModule(bytes);
	double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	ASSERT_NE(m, nullptr);
	EXPECT_TRUE(m->IsGood());
	EXPECT_LT(seconds, 5.0);
	ASSERT_EQ(m->GetScriptCount(), 65536 + 100000);
	EXPECT_EQ(m->GetScriptPtr(0)->ScriptNum, -32768);
	EXPECT_EQ(m->GetScriptPtr(65535 + 100000)->ScriptNum, 32767);
	// The first of the scripts numbered 7 in directory order: the one that comes before the
	// 100000 copies, then the Open one.
	const ScriptPtr *first = m->FindScript(7);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(m->GetScriptIndex(first), 32768 + 7);
	EXPECT_EQ(first->ScriptFlags, SFLAG_Net);
	EXPECT_EQ(m->GetScriptPtr(32768 + 8)->ScriptType, SCRIPT_Open);
	EXPECT_EQ(m->FindScript(-32768), m->GetScriptPtr(0));
	EXPECT_EQ(m->FindScript(32767), m->GetScriptPtr(65535 + 100000));
}

// Only the first jump table counts: a second JUMP chunk adds no entries.
TEST_F(ModuleTest, OnlyTheFirstJumpTableCounts)
{
	AcsAssembler a(AcsAssembler::Chunked);
	int label = a.NewLabel();
	a.Place(label);
	a.End();
	a.JumpTarget(label);
	a.RawChunk("JUMP", { 32, 0, 0, 0 });
	FBehavior *m = LoadAcsModule(a.Build());
	ASSERT_NE(m, nullptr);
	uint32_t pc = 0;
	EXPECT_TRUE(m->Jump2PC(0, pc));
	EXPECT_EQ(pc, 32u);
	EXPECT_FALSE(m->Jump2PC(1, pc));
}

TEST_F(ModuleTest, UnboundImportFailsTheCheck)
{
	AcsAssembler a(AcsAssembler::Chunked);
	a.End();
	a.Function(0, 0, false, 0);		// to be imported
	a.FunctionName("Missing");
	FBehavior *m = LoadAcsModule(a.Build());
	ASSERT_NE(m, nullptr);
	std::string out = CaptureConsole([&] { EXPECT_FALSE(FBehavior::StaticCheckAllGood()); });
	EXPECT_NE(out.find("Could not find ACS function Missing for use in BEHAVIOR."), std::string::npos) << out;
}

// Libraries: lumps between A_START and A_END, named by the module's LOAD chunk.
class LibraryTest : public ModuleTest
{
protected:
	void TearDown() override
	{
		FBehavior::StaticUnloadModules();
		Wads.DeleteAll();
	}

	void Mount(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &libs)
	{
		std::vector<testsupport::ArchiveEntry> lumps = { { "A_START", "" } };
		for (const auto &l : libs) lumps.push_back({ l.first, std::string(l.second.begin(), l.second.end()) });
		lumps.push_back({ "A_END", "" });
		testsupport::MountWads(dir, { testsupport::BuildWad(lumps) });
	}
	static std::vector<uint8_t> Load(const std::string &names)
	{
		return std::vector<uint8_t>(names.begin(), names.end() + 1);
	}

	testsupport::TempDir dir;
};

// A library exporting function Twice(x) and map variable Shared (5, initial 33), and array Table of 3.
static std::vector<uint8_t> Library(int argcount = 1, int tablesize = 3)
{
	AcsAssembler a(AcsAssembler::Chunked);
	uint32_t at = a.Here();
	a.Op1(28, 0).Push(2).Op(16).Op(206);
	a.Function(argcount, 0, true, at);
	a.FunctionName("Twice");
	a.MapVarInit(5, { 33 });
	a.MapArray(6, tablesize);
	std::vector<uint8_t> mexp = { 7, 0, 0, 0 };
	// Map variables 0 to 6, all unnamed but 5 (Shared) and 6 (Table).
	std::vector<std::string> names = { "a", "b", "c", "d", "e", "Shared", "Table" };
	uint32_t ofs = 4 + 4 * 7;
	std::vector<uint8_t> text;
	for (const std::string &n : names)
	{
		for (int i = 0; i < 4; i++) mexp.push_back(uint8_t((ofs + text.size()) >> (i * 8)));
		text.insert(text.end(), n.begin(), n.end());
		text.push_back(0);
	}
	mexp.insert(mexp.end(), text.begin(), text.end());
	a.RawChunk("MEXP", mexp);
	return a.Build();
}

// A map module importing Twice, Shared (as its map variable 2) and Table (as its map variable 3).
static std::vector<uint8_t> Importer(const std::string &libs, uint32_t tablesize = 3)
{
	AcsAssembler a(AcsAssembler::Chunked);
	a.End();
	a.Function(1, 0, true, 0);
	a.FunctionName("Twice");
	a.RawChunk("LOAD", std::vector<uint8_t>(libs.begin(), libs.end() + 1));
	std::vector<uint8_t> mimp = { 2, 0, 0, 0, 'S', 'h', 'a', 'r', 'e', 'd', 0 };
	a.RawChunk("MIMP", mimp);
	std::vector<uint8_t> aimp = { 1, 0, 0, 0, 3, 0, 0, 0, uint8_t(tablesize), 0, 0, 0, 'T', 'a', 'b', 'l', 'e', 0 };
	a.RawChunk("AIMP", aimp);
	return a.Build();
}

TEST_F(LibraryTest, ImportsAreBound)
{
	Mount({ { "MYLIB", Library() } });
	FBehavior *m = LoadAcsModule(Importer("MYLIB"));
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(FBehavior::StaticModuleCount(), 2);
	EXPECT_TRUE(FBehavior::StaticCheckAllGood());
	FBehavior *lib = FBehavior::StaticGetModule(1);
	EXPECT_STREQ(lib->GetModuleName(), "MYLIB");
	EXPECT_EQ(lib->GetLibraryID(), 1u << 20);
	FBehavior *owner = nullptr;
	ASSERT_NE(m->GetFunction(0, owner), nullptr);
	EXPECT_EQ(owner, lib);
	EXPECT_EQ(*m->MapVarSlots[2], 33);
	EXPECT_EQ(m->MapVarSlots[2], lib->MapVarSlots[5]);
	// The imported array takes the slot after the module's own arrays.
	EXPECT_EQ(*m->MapVarSlots[3], 0);
	lib->SetArrayVal(0, 1, 44);
	EXPECT_EQ(m->GetArrayVal(0, 1), 44);
}

TEST_F(LibraryTest, MismatchesAndMissingLibraries)
{
	struct Case { const char *what; std::vector<uint8_t> lib; std::string libs; uint32_t tablesize; const char *message; };
	const Case cases[] = {
		{ "arguments", Library(2), "MYLIB", 3, "Function Twice in MYLIB has 2 arguments. BEHAVIOR expects it to have 1." },
		{ "array size", Library(1, 4), "MYLIB", 3, "The array Table in MYLIB has 4 elements, but BEHAVIOR expects it to only have 3." },
		{ "missing", Library(), "NOLIB", 3, "Could not find ACS library NOLIB." },
	};
	for (const Case &c : cases)
	{
		Mount({ { "MYLIB", c.lib } });
		std::string out = CaptureConsole([&]
		{
			ASSERT_NE(LoadAcsModule(Importer(c.libs, c.tablesize)), nullptr);
			EXPECT_FALSE(FBehavior::StaticCheckAllGood()) << c.what;
		});
		EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
		TearDown();
	}
}

// Two libraries define the same function and variable: the first one named keeps the function,
// the last one the variable. A script number in the map's module and a library is the map's.
TEST_F(LibraryTest, FirstLibraryKeepsFunctionsLastKeepsVariables)
{
	AcsAssembler scripts(AcsAssembler::Chunked);
	uint32_t at = scripts.Here();
	scripts.End();
	scripts.Script(1, SCRIPT_Closed, 0, at);
	Mount({ { "MYLIB", Library() }, { "OTHER", Library() }, { "SCRLIB", scripts.Build() } });
	FBehavior *m = LoadAcsModule(Importer(std::string("MYLIB\0OTHER", 11)));
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(FBehavior::StaticModuleCount(), 3);
	EXPECT_TRUE(FBehavior::StaticCheckAllGood());
	FBehavior *owner = nullptr;
	ASSERT_NE(m->GetFunction(0, owner), nullptr);
	EXPECT_EQ(owner, FBehavior::StaticGetModule(1));
	EXPECT_EQ(m->MapVarSlots[2], FBehavior::StaticGetModule(2)->MapVarSlots[5]);
	FBehavior::StaticUnloadModules();

	AcsAssembler map(AcsAssembler::Chunked);
	at = map.Here();
	map.End();
	map.Script(1, SCRIPT_Closed, 0, at);
	map.RawChunk("LOAD", Load("SCRLIB"));
	m = LoadAcsModule(map.Build());
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(FBehavior::StaticModuleCount(), 2);
	FBehavior *found = nullptr;
	ASSERT_NE(FBehavior::StaticFindScript(1, found), nullptr);
	EXPECT_EQ(found, m);
}

// Libraries that load libraries without end: modules stop at the last position a string value
// can name, with a message, and nothing else goes wrong.
TEST_F(LibraryTest, ModulesStopAtTheLastLibraryNumber)
{
	std::vector<std::pair<std::string, std::vector<uint8_t>>> libs;
	char name[9];
	for (int i = 0; i < 2100; i++)
	{
		AcsAssembler lib(AcsAssembler::Chunked);
		lib.End();
		snprintf(name, sizeof(name), "L%04d", i + 1);
		lib.RawChunk("LOAD", Load(name));
		lib.String("from library");
		snprintf(name, sizeof(name), "L%04d", i);
		libs.push_back({ name, lib.Build() });
	}
	Mount(libs);
	AcsAssembler map(AcsAssembler::Chunked);
	map.End();
	map.RawChunk("LOAD", Load("L0000"));
	std::string out = CaptureConsole([&] { ASSERT_NE(LoadAcsModule(map.Build()), nullptr); });
	EXPECT_EQ(FBehavior::StaticModuleCount(), STRPOOL_LIBRARYID);
	EXPECT_NE(out.find("L2046: too many ACS modules; this one is not loaded"), std::string::npos) << out.substr(0, 2000);
	// The last module's strings are its own, not the pool's.
	EXPECT_STREQ(FBehavior::StaticLookupString(uint32_t(STRPOOL_LIBRARYID - 1) << LIBRARYID_SHIFT), "from library");
	EXPECT_TRUE(FBehavior::StaticCheckAllGood());
}

TEST_F(LibraryTest, ALibraryLoadsOnce)
{
	// Two libraries both load the inner one; it keeps the position it got when first named.
	AcsAssembler inner(AcsAssembler::Chunked);
	inner.End();
	AcsAssembler outer(AcsAssembler::Chunked);
	outer.End();
	outer.RawChunk("LOAD", Load("INNER"));
	Mount({ { "INNER", inner.Build() }, { "OUTER", outer.Build() } });
	AcsAssembler map(AcsAssembler::Chunked);
	map.End();
	std::vector<uint8_t> names = Load("OUTER");
	std::vector<uint8_t> second = Load("INNER");
	names.insert(names.end(), second.begin(), second.end());
	map.RawChunk("LOAD", names);
	ASSERT_NE(LoadAcsModule(map.Build()), nullptr);
	ASSERT_EQ(FBehavior::StaticModuleCount(), 3);
	EXPECT_STREQ(FBehavior::StaticGetModule(1)->GetModuleName(), "OUTER");
	EXPECT_STREQ(FBehavior::StaticGetModule(2)->GetModuleName(), "INNER");
}

}
