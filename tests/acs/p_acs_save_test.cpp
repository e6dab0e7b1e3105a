// What the scripts keep in savegames: the chunks of world and global variables, arrays and the
// string pool, and the modules' record in a level archive with its value runs of map variables and
// arrays, what a stored run that does not fit becomes, and the checks that the stored modules are
// the loaded ones.
#include <gtest/gtest.h>

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "support/acsassembler.h"
#include "support/pngfile.h"
#include "support/startedconsole.h"

#include "engineerrors.h"
#include "farchive.h"
#include "files.h"
#include "m_compress.h"
#include "m_png.h"
#include "p_acs.h"
#include "qstring.h"

using testsupport::AcsAssembler;
using testsupport::LoadAcsModule;

namespace
{

class ModuleStateTest : public ::testing::Test
{
public:
	testsupport::ScopedStartedConsole console;
	FBehavior *module = nullptr;

	void SetUp() override
	{
		AcsAssembler a(AcsAssembler::Chunked);
		int body = a.NewLabel();
		a.Place(body).End();
		a.ScriptAt(1, SCRIPT_Closed, 0, body);
		a.MapArray(3, 4);
		module = LoadAcsModule(a.Build());
		ASSERT_NE(module, nullptr);
	}
	void TearDown() override { FBehavior::StaticUnloadModules(); }

	// Reads a record written by the function; the error's message, or "" when it loaded.
	static std::string Read(const std::function<void(FArchive &)> &write)
	{
		FCompressedMemFile file;
		file.Open();
		{
			FArchive arc(file);
			write(arc);
		}
		file.Reopen();
		try
		{
			FArchive arc(file);
			FBehavior::StaticSerializeModuleStates(arc);
		}
		catch (CRecoverableError &err)
		{
			return err.GetMessage() != nullptr ? err.GetMessage() : "(error)";
		}
		return "";
	}
	// The record's head for the loaded module: one module, its name and its size.
	void Head(FArchive &arc, DWORD count, const char *name, int size) const
	{
		FString text = name != nullptr ? name : module->GetModuleName();
		arc << count << text << size;
	}
};

TEST_F(ModuleStateTest, ValuesRoundTrip)
{
	*module->MapVarSlots[5] = 77;
	*module->MapVarSlots[9] = -3;
	module->SetArrayVal(0, 2, 0x7FF00001);
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		FBehavior::StaticSerializeModuleStates(arc);
	}
	// Reading sets the values back over whatever the level held.
	*module->MapVarSlots[5] = 1;
	*module->MapVarSlots[0] = 1;
	module->SetArrayVal(0, 2, 0);
	module->SetArrayVal(0, 3, 4);
	file.Reopen();
	{
		FArchive arc(file);
		FBehavior::StaticSerializeModuleStates(arc);
	}
	EXPECT_EQ(*module->MapVarSlots[0], 0);
	EXPECT_EQ(*module->MapVarSlots[5], 77);
	EXPECT_EQ(*module->MapVarSlots[9], -3);
	EXPECT_EQ(module->GetArrayVal(0, 2), 0x7FF00001);
	EXPECT_EQ(module->GetArrayVal(0, 3), 0);
}

// Stored runs reaching past either end of the values keep only what fits; the stored modules
// must be the loaded ones.
TEST_F(ModuleStateTest, StoredRunsAndModules)
{
	struct Case
	{
		const char *what;
		std::function<void(FArchive &, const ModuleStateTest &)> write;
		const char *error;
		int var127, elem0, elem3;
	};
	const Case cases[] = {
		{ "a run past the last variable reads the rest into nothing",
			[](FArchive &arc, const ModuleStateTest &t) {
				t.Head(arc, 1, nullptr, t.module->GetDataSize());
				int run[] = { 3, 127, 11, 12, 13, 1, 3, 9 };
				for (int &v : run) arc << v;
			}, "", 11, 0, 9 },
		{ "a run from before the first element keeps those from index 0 on",
			[](FArchive &arc, const ModuleStateTest &t) {
				t.Head(arc, 1, nullptr, t.module->GetDataSize());
				int run[] = { 0, 2, -1, 21, 22 };
				for (int &v : run) arc << v;
			}, "", 0, 22, 0 },
		{ "another number of modules",
			[](FArchive &arc, const ModuleStateTest &t) { t.Head(arc, 2, nullptr, t.module->GetDataSize()); },
			"Level was saved with a different number of ACS modules. (Have 1, save has 2)", 0, 0, 0 },
		{ "another module",
			[](FArchive &arc, const ModuleStateTest &t) { t.Head(arc, 1, "OTHERLIB", t.module->GetDataSize()); },
			"Level was saved with a different set or order of ACS modules.", 0, 0, 0 },
		{ "a changed module",
			[](FArchive &arc, const ModuleStateTest &t) { t.Head(arc, 1, nullptr, t.module->GetDataSize() + 4); },
			"has changed from what was saved.", 0, 0, 0 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		*module->MapVarSlots[127] = 5;
		module->SetArrayVal(0, 0, 5);
		std::string error = Read([&](FArchive &arc) { c.write(arc, *this); });
		if (*c.error == 0)
		{
			EXPECT_EQ(error, "");
			EXPECT_EQ(*module->MapVarSlots[127], c.var127);
			EXPECT_EQ(module->GetArrayVal(0, 0), c.elem0);
			EXPECT_EQ(module->GetArrayVal(0, 3), c.elem3);
		}
		else
		{
			EXPECT_NE(error.find(c.error), std::string::npos) << error;
		}
	}
}

// A savegame-like file with the scripts' chunks, rewound for reading.
FILE *SavedVars()
{
	FILE *f = tmpfile();
	testsupport::WriteTinyPNGStart(f);
	P_WriteACSVars(f);
	M_FinishPNG(f);
	rewind(f);
	return f;
}

std::vector<uint8_t> Chunk(PNGHandle *png, uint32_t id)
{
	std::vector<uint8_t> data(M_FindPNGChunk(png, id));
	if (!data.empty()) png->File->Read(data.data(), long(data.size()));
	return data;
}

class SavedVarsTest : public ::testing::Test
{
protected:
	void SetUp() override { P_ClearACSVars(true); }
	void TearDown() override { P_ClearACSVars(true); }
};

// The chunks hold only what is there: variables up to the last non-zero one, arrays from the first
// to the last non-empty one, the pool's used entries; loading puts back each at its place.
TEST_F(SavedVarsTest, ChunksHoldWhatIsThereAndReadBack)
{
	ACS_WorldVars[2] = 7;
	ACS_WorldArrays[3].Insert(5, -1);
	int a = GlobalACSStrings.AddString("kept"), b = GlobalACSStrings.AddString("gone");
	int c = GlobalACSStrings.AddString("also kept");
	GlobalACSStrings.LockString(a);
	GlobalACSStrings.LockString(c);
	GlobalACSStrings.LockString(c);
	GlobalACSStrings.PurgeStrings();
	ASSERT_EQ(GlobalACSStrings.GetString(b), nullptr);

	FILE *f = SavedVars();
	PNGHandle *png = M_VerifyPNG(f);
	ASSERT_NE(png, nullptr);
	EXPECT_EQ(Chunk(png, PNG_ID('w', 'v', 'A', 'r')), std::vector<uint8_t>({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7 }));
	EXPECT_TRUE(Chunk(png, PNG_ID('g', 'v', 'A', 'r')).empty()) << "all zero: no chunk";
	EXPECT_EQ(Chunk(png, PNG_ID('w', 'a', 'R', 'r')), std::vector<uint8_t>({ 3, 3, 1, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F }));
	EXPECT_TRUE(Chunk(png, PNG_ID('g', 'a', 'R', 'r')).empty());
	EXPECT_EQ(Chunk(png, PNG_ID('a', 's', 'T', 'r')), std::vector<uint8_t>({ 0, 0, 0, 3, 0, 5, 'k', 'e', 'p', 't', 1,
		2, 10, 'a', 'l', 's', 'o', ' ', 'k', 'e', 'p', 't', 2, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F }));

	P_ClearACSVars(true);
	ACS_GlobalVars[1] = 9;
	GlobalACSStrings.AddString("other");
	png->File->Seek(0, SEEK_SET);
	P_ReadACSVars(png);
	EXPECT_EQ(ACS_WorldVars[2], 7);
	EXPECT_EQ(ACS_WorldVars[3], 0);
	EXPECT_EQ(ACS_GlobalVars[1], 0) << "a missing chunk reads as all zero";
	EXPECT_EQ(ACS_WorldArrays[3][5], -1);
	EXPECT_STREQ(GlobalACSStrings.GetString(a), "kept");
	EXPECT_STREQ(GlobalACSStrings.GetString(c), "also kept");
	EXPECT_EQ(GlobalACSStrings.GetString(b), nullptr);
	EXPECT_EQ(GlobalACSStrings.AddString("kept"), a) << "found again by its hash";
	EXPECT_EQ(GlobalACSStrings.AddString("new"), b) << "the free entry is the next one used";
	// The locks came back with the strings.
	GlobalACSStrings.UnlockString(c);
	P_CollectACSGlobalStrings();
	EXPECT_STREQ(GlobalACSStrings.GetString(c), "also kept");
	M_FreePNG(png);
	fclose(f);
}

}
