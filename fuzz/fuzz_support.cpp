// Shared pieces of the fuzz targets (see fuzz_support.h).

#include "fuzz_support.h"

#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "actor.h"
#include "c_consolebuffer.h"
#include "c_cvars.h"
#include "dobjtype.h"
#include "engineerrors.h"
#include "farchive.h"
#include "g_level.h"
#include "g_save.h"
#include "g_snapshot.h"
#include "nodebuild.h"
#include "p_blockmap.h"
#include "p_nodes.h"
#include "p_setup.h"
#include "textures.h"
#include "w_wad.h"

// Gives fuzz targets a private scratch folder, builds PWAD files in it and mounts them as the lump
// directory, and cuts raw input into bytes, pieces and text. Mounting goes from BuildWad through
// WriteScratchFile to Wads, and LoadStepRoom adds textures and the map loading steps on top of
// that. The level archive functions save the current level to a string and load one back. The
// scratch folder is process-wide state, made on first use and removed at exit by the process that
// made it.
EXTERN_CVAR(Int, msg);

namespace fuzz
{

namespace
{

// Removes the folder's contents, and the folder itself unless keepRoot; links are removed, never
// followed.
void RemoveTree(const std::string &path, bool keepRoot)
{
	// nftw passes no user data to its callback, so keepRoot is applied by choosing between two
	// functions. Level 0 is the starting folder itself, which the first one spares.
	typedef int (*Visit)(const char *, const struct stat *, int, struct FTW *);
	Visit remover = keepRoot
		? Visit([](const char *p, const struct stat *, int, struct FTW *ftw) { if (ftw->level > 0) remove(p); return 0; })
		: Visit([](const char *p, const struct stat *, int, struct FTW *) { remove(p); return 0; });
	// FTW_DEPTH visits a folder's contents before the folder.
	nftw(path.c_str(), remover, 16, FTW_DEPTH | FTW_PHYS);
}

struct Scratch
{
	std::string Path;
	pid_t Owner = 0;

	~Scratch()
	{
		// Forked children (libFuzzer's -fork mode) leave the parent's folder alone.
		if (!Path.empty() && Owner == getpid()) RemoveTree(Path, false);
	}
};

Scratch &TheScratch()
{
	static Scratch scratch;
	return scratch;
}

void MakeParents(const std::string &path)
{
	// The search starts at 1 to skip the leading slash, and the last component is left alone
	// because it is the file: "/a/b/c.txt" makes "/a" and then "/a/b". Results of mkdir are
	// ignored, since the folders mostly exist already.
	for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
	{
		mkdir(path.substr(0, slash).c_str(), 0700);
	}
}

}

const std::string &ScratchDir()
{
	Scratch &scratch = TheScratch();
	// A forked child inherits Path but has another process id, so it makes its own folder here
	// instead of writing over its parent's files.
	if (scratch.Path.empty() || scratch.Owner != getpid())
	{
		// Every run writes its files anew: a folder in memory keeps that off the disk.
		const char *tmp = getenv("TMPDIR");
		if (tmp == nullptr || *tmp == 0)
		{
			tmp = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
		}
		std::string pattern = std::string(tmp) + "/tarvel-fuzz-XXXXXX";
		// mkdtemp replaces the X's in place, so it needs a writable, zero-terminated buffer.
		std::vector<char> buf(pattern.begin(), pattern.end());
		buf.push_back(0);
		if (mkdtemp(buf.data()) == nullptr)
		{
			fprintf(stderr, "Cannot make a scratch folder: %s\n", strerror(errno));
			abort();
		}
		scratch.Path = buf.data();
		scratch.Owner = getpid();
	}
	return scratch.Path;
}

std::string WriteScratchFile(const std::string &name, const void *data, size_t size)
{
	std::string path = ScratchDir() + "/" + name;
	MakeParents(path);
	// A new file rather than the old one cut short: file systems flush a file that was truncated
	// and written again when it is closed, which costs more than the run itself.
	remove(path.c_str());
	FILE *f = fopen(path.c_str(), "wb");
	if (f == nullptr)
	{
		fprintf(stderr, "Cannot write %s: %s\n", path.c_str(), strerror(errno));
		abort();
	}
	// With size 0 the file is still created, empty, and data is not touched.
	if (size > 0) fwrite(data, 1, size, f);
	fclose(f);
	return path;
}

void ClearScratchDir()
{
	RemoveTree(ScratchDir(), true);
}

void QuietConsole()
{
	// Called at the start of every run: the input may have changed the setting (as command text
	// can), and texts that reach the buffer another way must not pile up over millions of runs.
	if (msg != 1000) msg = 1000;
	if (conbuffer != nullptr && conbuffer->GetStoredLineCount() > 1000) conbuffer->Clear();
}

void Put32(std::string &s, uint32_t v)
{
	// Low byte first, as WAD files store numbers: 12 becomes 0C 00 00 00.
	for (int i = 0; i < 4; i++) s += char((v >> (8 * i)) & 255);
}

std::string BuildWad(const std::vector<std::pair<std::string, std::string>> &lumps)
{
	auto put32 = Put32;
	std::string wad = "PWAD";
	size_t datasize = 0;
	for (auto &l : lumps) datasize += l.second.size();
	put32(wad, uint32_t(lumps.size()));
	put32(wad, uint32_t(12 + datasize));
	std::string dir;
	// Lump data starts right after the 12-byte header, and the directory follows the data. Lumps
	// of 5 and 3 bytes get positions 12 and 17, and the header gives the directory's position as
	// 20.
	uint32_t pos = 12;
	for (auto &l : lumps)
	{
		wad += l.second;
		put32(dir, pos);
		put32(dir, uint32_t(l.second.size()));
		// A directory name is exactly 8 bytes: longer ones are cut, shorter ones padded with
		// zeros.
		std::string name = l.first.substr(0, 8);
		name.resize(8, '\0');
		dir += name;
		pos += uint32_t(l.second.size());
	}
	return wad + dir;
}

void MountLumps(const std::vector<std::pair<std::string, std::string>> &lumps)
{
	std::string wad = BuildWad(lumps);
	std::string path = WriteScratchFile("mounted.wad", wad.data(), wad.size());
	TArray<FString> files;
	files.Push(path.c_str());
	Wads.InitMultipleFiles(files);
}

void MountOneLump(const char *name, const uint8_t *data, size_t size)
{
	MountLumps({ { name, std::string((const char *)data, size) } });
}

void InitMapTextures()
{
	TexMan.Init();
	// These names must match the ones StepRoomLumps writes into its sides and sectors.
	const struct { const char *name; int usetype, height; } textures[] = {
		{ "FLOOR0", TEXUSE_Flat, 64 }, { "WALL0", TEXUSE_Wall, 128 },
	};
	for (const auto &t : textures)
	{
		FDummyTexture *tex = new FDummyTexture;
		tex->Name = t.name;
		tex->UseType = BYTE(t.usetype);
		tex->SetSize(64, t.height);
		TexMan.AddTexture(tex);
	}
}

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
	// Data only grows at its end and Seek does nothing, so the size is also the write position.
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

}

std::vector<std::pair<std::string, std::string>> StepRoomLumps(const std::string &behavior)
{
	// The first four corners form the outer 256 by 256 square, the last four the 128 by 128 square
	// centred in it.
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
		// Sector 1 differs from sector 0 only in its floor height of 24 and its tag of 5, by which
		// a script can address it.
		Put16(sectors, s * 24);
		Put16(sectors, 128);
		sectors += Name8("FLOOR0") + Name8("FLOOR0");
		Put16(sectors, 160);
		Put16(sectors, 0);
		Put16(sectors, s * 5);
	}
	return { { "MAP01", "" }, { "THINGS", "" }, { "LINEDEFS", lines }, { "SIDEDEFS", sides }, { "VERTEXES", vertexes },
		{ "SEGS", "" }, { "SSECTORS", "" }, { "NODES", "" }, { "SECTORS", sectors }, { "REJECT", "" }, { "BLOCKMAP", "" },
		{ "BEHAVIOR", behavior } };
}

void LoadStepRoom(const std::vector<std::pair<std::string, std::string>> &lumps)
{
	// Starts from a fresh level record so that values from the previous run do not carry over.
	level = FLevelLocals();
	level.MapName = "MAP01";
	MountLumps(lumps);
	InitMapTextures();
	MapData *map = P_OpenMapData("MAP01", false);
	// Without the map a run would test nothing, so this ends the process at once.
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
}

std::string WriteLevelArchive()
{
	FStringFile file;
	SaveVersion = SAVEVER;
	FArchive arc(file);
	G_SerializeLevel(arc, false);
	// The returned copy of Data is made before arc is destroyed, so the archive has to be closed
	// explicitly for its last output to be included.
	arc.Close();
	return file.Data;
}

bool ReadLevelArchive(const std::string &bytes)
{
	SaveVersion = SAVEVER;
	FFuzzFile file((const uint8_t *)bytes.data(), bytes.size());
	try
	{
		// The archive lives inside the try block, so it is gone before the handler runs, while the
		// file it reads from outlives it. What was loaded before an error is not undone here.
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

uint8_t Input::Byte()
{
	// Used-up input yields zeros, so callers can keep asking without checking what is left.
	if (Size == 0) return 0;
	Size--;
	return *Data++;
}

std::string Input::Piece()
{
	// The length is two bytes, low byte first, cut to what remains: 05 01 asks for 261 bytes, but
	// gets 10 if only 10 are left.
	size_t len = Byte();
	len |= size_t(Byte()) << 8;
	if (len > Size) len = Size;
	std::string piece((const char *)Data, len);
	Data += len;
	Size -= len;
	return piece;
}

std::string Input::Rest()
{
	std::string rest((const char *)Data, Size);
	Data += Size;
	Size = 0;
	return rest;
}


std::string NativeActorDefinitions()
{
	std::string text =
		"actor Actor native {\n  Health 1000\n  Radius 20\n  Height 16\n"
		"  states {\n  Spawn:\n    TNT1 A -1\n    stop\n  }\n}\n";
	const PClass *actor = RUNTIME_CLASS(AActor);
	// Depth below the root actor: declaring by depth puts every parent before its children.
	auto depth = [actor](const PClass *cls) {
		// Counts steps up to the root actor: 0 for the root, 1 for its direct children. The null
		// test ends the walk for a class outside that tree.
		int d = 0;
		for (; cls != nullptr && cls != actor; cls = cls->ParentClass)
		{
			d++;
		}
		return d;
	};
	int deepest = 0;
	for (const PClass *cls : PClass::m_Types)
	{
		if (!cls->bRuntimeClass && cls != actor && cls->IsDescendantOf(actor))
		{
			deepest = depth(cls) > deepest ? depth(cls) : deepest;
		}
	}
	// One pass over the class list per depth. If B derives from A and A from the root, pass 1
	// writes A and pass 2 writes "actor B : A native {}", whatever their order in the list. With
	// no derived classes deepest stays 0 and only the root is written.
	for (int d = 1; d <= deepest; d++)
	{
		for (const PClass *cls : PClass::m_Types)
		{
			if (!cls->bRuntimeClass && cls != actor && cls->IsDescendantOf(actor) && depth(cls) == d)
			{
				text += "actor ";
				text += cls->TypeName.GetChars();
				if (cls->ParentClass != actor)
				{
					text += " : ";
					text += cls->ParentClass->TypeName.GetChars();
				}
				text += " native {}\n";
			}
		}
	}
	return text;
}
}
