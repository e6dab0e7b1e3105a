// Reads arbitrary bytes as the level archive of a savegame against a loaded map, as loading a
// savegame does after the map itself is set up: the level's own values, the script modules'
// states and running scripts, the thinkers (sector movers and light effects of the map), sectors,
// lines, sides, polyobjects, subsectors, players and sounds. Bad archives must end in a
// recoverable error, never a crash, a hang, a read or write outside the map's arrays or a huge
// allocation.
//
// The map is a square room with a step (two sectors, six lines, extended format) whose module
// runs one delayed script; a floor mover and a glowing light run on it. Its real archive is
// written once. The first input byte picks how the rest is used: even, the rest is the whole
// archive; odd, the rest is a list of edits of the real archive (a 16-bit position and a byte to
// store there, repeated), which reaches the later parts of the archive with valid earlier ones.
// After each input the real archive is read again, so every input starts from the same world.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "dobjgc.h"
#include "dobjtype.h"
#include "d_player.h"
#include "dthinker.h"
#include "engineerrors.h"
#include "farchive.h"
#include "files.h"
#include "g_level.h"
#include "g_save.h"
#include "g_snapshot.h"
#include "gi.h"
#include "m_compress.h"
#include "nodebuild.h"
#include "p_acs.h"
#include "p_blockmap.h"
#include "p_lnspec.h"
#include "p_nodes.h"
#include "p_setup.h"
#include "r_state.h"
#include "r_translate.h"
#include "w_wad.h"
#include "fuzz_support.h"

namespace
{

// Collects what an archive writes; reading is refused.
class FStringFile : public FFile
{
public:
	std::string Data;

	bool Open(const char *, EOpenMode) override { return false; }
	void Close() override {}
	void Flush() override {}
	EOpenMode Mode() const override { return EWriting; }
	bool IsPersistent() const override { return false; }
	bool IsOpen() const override { return true; }
	FFile &Write(const void *mem, unsigned int len) override
	{
		Data.append((const char *)mem, len);
		return *this;
	}
	FFile &Read(void *, unsigned int) override { I_Error("Tried to read from writing file"); }
	unsigned int Tell() const override { return unsigned(Data.size()); }
	FFile &Seek(int, ESeekPos) override { return *this; }
};

void Put16(std::string &s, int v)
{
	s += char(v & 255);
	s += char((v >> 8) & 255);
}

std::string Name8(const char *name)
{
	std::string s(name);
	s.resize(8, '\0');
	return s;
}

// The lumps of the map: an outer square (sector 0) with a raised square inside (sector 1, tag 5).
std::vector<std::pair<std::string, std::string>> MapLumps()
{
	static const int verts[8][2] = { { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 }, { 64, 64 }, { 64, 192 }, { 192, 192 }, { 192, 64 } };
	std::string vertexes;
	for (const auto &v : verts)
	{
		Put16(vertexes, v[0]);
		Put16(vertexes, v[1]);
	}
	// Outer walls one-sided; the step's four lines two-sided, front in the step.
	std::string lines, sides;
	for (int i = 0; i < 8; i++)
	{
		bool inner = i >= 4;
		int v1 = inner ? 4 + (i + 1) % 4 : i, v2 = inner ? i : (i + 1) % 4;
		Put16(lines, v1);
		Put16(lines, v2);
		Put16(lines, inner ? 4 : 1);	// two-sided or blocking
		lines += std::string(6, '\0');	// special and its arguments
		Put16(lines, inner ? 4 + 2 * (i - 4) : i);
		Put16(lines, inner ? 5 + 2 * (i - 4) : 0xFFFF);
	}
	for (int i = 0; i < 4; i++)
	{
		Put16(sides, 0);
		Put16(sides, 0);
		sides += Name8("-") + Name8("-") + Name8("WALL0");
		Put16(sides, 0);
	}
	for (int i = 0; i < 4; i++)
	{
		for (int sec : { 1, 0 })
		{
			Put16(sides, 0);
			Put16(sides, 0);
			sides += Name8("WALL0") + Name8("WALL0") + Name8("-");
			Put16(sides, sec);
		}
	}
	std::string sectors;
	for (int s = 0; s < 2; s++)
	{
		Put16(sectors, s * 24);
		Put16(sectors, 128);
		sectors += Name8("FLOOR0") + Name8("FLOOR0");
		Put16(sectors, 160);
		Put16(sectors, 0);
		Put16(sectors, s * 5);
	}
	// A module whose script 1 waits 1000 tics, then ends.
	std::string module = "ACS";
	module += '\0';
	fuzz::Put32(module, 24);
	fuzz::Put32(module, 56);
	fuzz::Put32(module, 1000);
	fuzz::Put32(module, 1);
	fuzz::Put32(module, 0);
	fuzz::Put32(module, 1);
	fuzz::Put32(module, 1);
	fuzz::Put32(module, 8);
	fuzz::Put32(module, 0);
	fuzz::Put32(module, 0);
	return { { "MAP01", "" }, { "THINGS", "" }, { "LINEDEFS", lines }, { "SIDEDEFS", sides }, { "VERTEXES", vertexes },
		{ "SEGS", "" }, { "SSECTORS", "" }, { "NODES", "" }, { "SECTORS", sectors }, { "REJECT", "" }, { "BLOCKMAP", "" },
		{ "BEHAVIOR", module } };
}

// Sets up the map as the level set-up does, starts its script and its sector effects, and returns
// the archive of the level as a savegame writes it.
std::string LoadWorld()
{
	level = FLevelLocals();
	fuzz::MountLumps(MapLumps());
	fuzz::InitMapTextures();
	MapData *map = P_OpenMapData("MAP01", false);
	if (map == nullptr) __builtin_trap();
	P_LoadBinaryMap(map);
	P_LoopSidedefs(true);
	cycle_t times[20];
	int *oldvertextable = nullptr;
	P_SetupLevelNodes(map, false, false, times, &oldvertextable);
	delete[] oldvertextable;
	P_LoadBlockMap(map);
	P_LoadReject(map, false);
	P_GroupLines(false);
	P_FloodZones();
	delete map;
	if (FBehavior::StaticLoadModule(Wads.CheckNumForName("BEHAVIOR")) == nullptr) __builtin_trap();
	P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, START_Always);
	P_ExecuteSpecial(Floor_LowerByValue, nullptr, nullptr, false, 5, 8, 16, 0, 0);
	P_ExecuteSpecial(Light_Glow, nullptr, nullptr, false, 5, 200, 100, 35, 0);
	DThinker::RunThinkers();

	// One player in the game, without a body: the archive holds the players' records.
	playeringame[0] = true;
	FStringFile file;
	SaveVersion = SAVEVER;
	FArchive arc(file);
	G_SerializeLevel(arc, false);
	arc.Close();
	return file.Data;
}

// Reads the bytes as the level archive; false when the archive was refused.
bool ReadLevel(const std::string &bytes)
{
	SaveVersion = SAVEVER;
	fuzz::FFuzzFile file((const uint8_t *)bytes.data(), bytes.size());
	try
	{
		FArchive arc(file);
		G_SerializeLevel(arc, false);
		return true;
	}
	catch (CRecoverableError &err)
	{
		if (getenv("FUZZ_VERBOSE") != nullptr) fprintf(stderr, "refused: %s\n", err.GetMessage());
		return false;
	}
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static std::string good;
	if (good.empty())
	{
		PClass::StaticInit();
		// The tables scripts make live in a global list the program frees at its end, as the
		// engine's shutdown does; without that the leak check counts them once the list is gone.
		atexit(R_DeinitTranslationTables);
		good = LoadWorld();
		if (getenv("FUZZ_VERBOSE") != nullptr) fprintf(stderr, "the map's archive: %zu bytes\n", good.size());
		if (!ReadLevel(good)) __builtin_trap();
	}
	fuzz::Input in(data, size);
	std::string archive;
	if (in.Byte() & 1)
	{
		archive = good;
		while (in.Left() >= 3)
		{
			size_t pos = in.Byte();
			pos |= size_t(in.Byte()) << 8;
			uint8_t value = in.Byte();
			if (pos < archive.size()) archive[pos] = char(value);
		}
	}
	else
	{
		archive = in.Rest();
	}
	if (ReadLevel(archive))
	{
		DThinker::RunThinkers();
	}
	// Every input starts from the same world: the real archive must read again.
	if (!ReadLevel(good)) __builtin_trap();
	GC::FullGC();
	return 0;
}
