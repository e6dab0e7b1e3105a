// GL node lumps, companion files and the node cache (see p_glnodes.h).

#include <math.h>
#include <string.h>
#include <strings.h>
#include <stdlib.h>
#include <unistd.h>
#include <limits.h>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#include "p_glnodes.h"
#include "p_nodes.h"
#include "p_setup.h"
#include "r_defs.h"
#include "r_state.h"
#include "m_swap.h"
#include "m_specialpaths.h"
#include "cmdlib.h"
#include "files.h"
#include "w_wad.h"
#include "resourcefile.h"
#include "engineerrors.h"
#include "c_dispatch.h"
#include "c_cvars.h"
#include "basictypes.h"
#include "mapdata.h"
#include "printing.h"
#include "tarray.h"

// Fills the renderer's vertex, seg, subsector and node arrays from GL node data, and keeps a
// compressed copy on disk. P_LoadGLNodes tries an extended lump in the map, then the cache through
// CheckCachedNodes, then the four classic lumps, found by FindGLNodesInWAD or FindGLNodesInFile
// and converted by DoLoadGLNodes. The lump loaders run in a fixed order, because firstglvertex and
// format5 are set by the vertex lump and each later lump holds indices into arrays filled before
// it. CreateCachedNodes writes the file that CheckCachedNodes reads back, so their layouts must
// change together.
CVAR(Bool, gl_cachenodes, true, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Float, gl_cachetime, 0.6f, CVF_ARCHIVE | CVF_GLOBAL);

// The state of one GL lump load: where the GL vertices start and whether the lumps are version 5.
static int firstglvertex;
static bool format5;

// Built byte by byte, so the result depends neither on the byte order of the host nor on the
// alignment of the pointer, which lump records do not promise.
static inline DWORD GetLE32(const BYTE *p)
{
	return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

static inline WORD GetLE16(const BYTE *p)
{
	return WORD(p[0] | (p[1] << 8));
}

// The whole of a lump reader; false when it delivers fewer bytes than it claims.
static bool ReadWhole(FileReader *lump, TArray<BYTE> &data)
{
	long len = lump->GetLength();
	data.Resize(len > 0 ? unsigned(len) : 0);
	// An empty lump counts as read and leaves the array empty, so callers must test the size
	// before they look at the first byte.
	if (len <= 0) return true;
	lump->Seek(0, SEEK_SET);
	return lump->Read(&data[0], len) == len;
}

//==========================================================================
//
// The four GL lumps
//
//==========================================================================

// A marked number is a GL vertex, the rest map vertices. Callers check the result's range.
static int checkGLVertex(int num)
{
	if (num & 0x8000)
	{
		num = (num & 0x7FFF) + firstglvertex;
	}
	return num;
}

// The wide counterpart of checkGLVertex: either of the two top bits marks a GL vertex, and both
// are masked off. With 100 map vertices, 0x80000005 and 0x40000005 both become 105.
static int checkGLVertex3(DWORD num)
{
	if (num & 0xC0000000)
	{
		return int(num & 0x3FFFFFFF) + firstglvertex;
	}
	return int(num);
}

// Appends the GL vertices to the map's own, so that both kinds share one array and one index
// range. A wrong header or a failed read returns before the vertices or lines are touched.
static bool LoadGLVertexes(FileReader *lump)
{
	// Taken before the array grows: the old vertex count is the index of the first GL vertex.
	firstglvertex = numvertexes;

	TArray<BYTE> data;
	if (!ReadWhole(lump, data)) return false;
	const unsigned len = data.Size();

	if (len >= 4 && !memcmp(&data[0], "gNd5", 4))
	{
		format5 = true;
	}
	else if (len >= 4 && !memcmp(&data[0], "gNd2", 4))
	{
		format5 = false;
	}
	else
	{
		const bool v4 = len >= 4 && !memcmp(&data[0], "gNd4", 4);
		Printf("GL nodes v%d found. This format is not supported by Tarvel\n", v4 ? 4 : 1);
		return false;
	}

	// The subtraction cannot wrap, since a header match needs at least 4 bytes. A lump of 804
	// bytes gives 100 vertices, and a cut-off record at the end is dropped.
	const unsigned numglverts = (len - 4) / 8;
	const int newcount = numvertexes + numglverts;
	vertex_t *newverts = new vertex_t[newcount > 0 ? newcount : 1]();
	if (numvertexes > 0) memcpy(newverts, vertexes, numvertexes * sizeof(vertex_t));
	// The line ends point into the old array, so their indices have to be worked out against it
	// before it is deleted below.
	for (int i = 0; i < numlines; i++)
	{
		lines[i].v1 = &newverts[lines[i].v1 - vertexes];
		lines[i].v2 = &newverts[lines[i].v2 - vertexes];
	}
	for (unsigned i = 0; i < numglverts; i++)
	{
		newverts[numvertexes + i].x = (fixed_t)GetLE32(&data[4 + i * 8]);
		newverts[numvertexes + i].y = (fixed_t)GetLE32(&data[8 + i * 8]);
	}
	delete[] vertexes;
	vertexes = newverts;
	numvertexes = newcount;
	return true;
}

// Points a GL seg at its line; false for a line, side or side slot that does not exist.
static bool SetGLSegLine(seg_t *seg, int linenum, int side)
{
	// The side arrives as a signed 16-bit value, so a stored 0xFFFF is -1 here and is refused.
	if (linenum >= numlines || side < 0 || side > 1) return false;
	line_t *ldef = &lines[linenum];
	if (ldef->sidedef[side] == nullptr) return false;
	seg->linedef = ldef;
	seg->sidedef = ldef->sidedef[side];
	seg->frontsector = ldef->sidedef[side]->sector;
	// A line flagged two-sided without a second side would leave the seg without a back sector, so
	// the flag is taken off the line itself and the two agree from then on.
	if ((ldef->flags & ML_TWOSIDED) && ldef->sidedef[side ^ 1] != nullptr)
	{
		seg->backsector = ldef->sidedef[side ^ 1]->sector;
	}
	else
	{
		ldef->flags &= ~ML_TWOSIDED;
		seg->backsector = nullptr;
	}
	return true;
}

// Reads either 10-byte records with 16-bit vertex numbers or 16-byte records with 32-bit ones.
// LoadGLVertexes must have run, as it sets format5 and brings in the vertices that the segs point
// at.
static bool LoadGLSegs(FileReader *lump)
{
	TArray<BYTE> data;
	if (!ReadWhole(lump, data)) return false;
	const unsigned len = data.Size();

	const bool v3header = len >= 4 && !memcmp(&data[0], "gNd3", 4);
	if (!format5 && !v3header)
	{
		// Record layout: two vertices, line, side and partner seg, 2 bytes each. The division
		// drops an incomplete record at the end.
		numsegs = len / 10;
		// The trailing parentheses zero the records, so a seg without a line keeps null line, side
		// and sector pointers. Later steps test for exactly that.
		segs = new seg_t[numsegs > 0 ? numsegs : 1]();
		glsegextras = new glsegextra_t[numsegs > 0 ? numsegs : 1]();
		for (int i = 0; i < numsegs; i++)
		{
			const BYTE *rec = &data[i * 10];
			const int v1 = checkGLVertex(GetLE16(rec));
			const int v2 = checkGLVertex(GetLE16(rec + 2));
			if (v1 >= numvertexes || v2 >= numvertexes) return false;
			segs[i].v1 = &vertexes[v1];
			segs[i].v2 = &vertexes[v2];
			const WORD partner = GetLE16(rec + 8);
			// The 16-bit mark for "no partner" is widened to the 32-bit one, so that users of
			// PartnerSeg need to know only one value.
			glsegextras[i].PartnerSeg = partner == 0xFFFF ? 0xFFFFFFFF : partner;
			const WORD line = GetLE16(rec + 4);
			if (line != 0xFFFF && !SetGLSegLine(&segs[i], line, SWORD(GetLE16(rec + 6)))) return false;
		}
	}
	else
	{
		// Only the version 3 lump starts with a 4-byte tag; in version 5 the records begin at
		// once.
		const unsigned start = format5 ? 0 : 4;
		numsegs = (len - start) / 16;
		segs = new seg_t[numsegs > 0 ? numsegs : 1]();
		glsegextras = new glsegextra_t[numsegs > 0 ? numsegs : 1]();
		for (int i = 0; i < numsegs; i++)
		{
			const BYTE *rec = &data[start + i * 16];
			const int v1 = checkGLVertex3(GetLE32(rec));
			const int v2 = checkGLVertex3(GetLE32(rec + 4));
			// Both indices are checked before a pointer is formed from them, because a marked
			// number can reach far past the array.
			if (v1 < 0 || v2 < 0 || v1 >= numvertexes || v2 >= numvertexes) return false;
			segs[i].v1 = &vertexes[v1];
			segs[i].v2 = &vertexes[v2];
			glsegextras[i].PartnerSeg = GetLE32(rec + 12);
			const WORD line = GetLE16(rec + 8);
			if (line != 0xFFFF && !SetGLSegLine(&segs[i], line, SWORD(GetLE16(rec + 10)))) return false;
		}
	}
	return true;
}

// Turns each count and first index into a pointer into segs, then completes the segs that have no
// line. It needs segs and numsegs from LoadGLSegs.
static bool LoadGLSubsectors(FileReader *lump)
{
	TArray<BYTE> data;
	if (!ReadWhole(lump, data)) return false;
	const unsigned len = data.Size();
	if (len == 0) return false;

	const bool v3header = len >= 4 && !memcmp(&data[0], "gNd3", 4);
	const bool wide = format5 || v3header;
	const unsigned start = v3header && !format5 ? 4 : 0;
	const unsigned recsize = wide ? 8 : 4;
	numsubsectors = (len - start) / recsize;
	if (numsubsectors == 0) return false;
	subsectors = new subsector_t[numsubsectors]();

	for (int i = 0; i < numsubsectors; i++)
	{
		const BYTE *rec = &data[start + i * recsize];
		DWORD count, first;
		if (wide)
		{
			count = GetLE32(rec);
			first = GetLE32(rec + 4);
		}
		else
		{
			count = GetLE16(rec);
			first = GetLE16(rec + 2);
		}
		// The sum is taken in 64 bits: a first index of 0xFFFFFFFF with a count of 2 would wrap to
		// 1 in 32 bits and pass. An empty subsector is refused, since later code reads its first
		// seg.
		if (count == 0 || uint64_t(first) + count > uint64_t(numsegs)) return false;
		subsectors[i].numlines = count;
		subsectors[i].firstline = &segs[first];
	}

	for (int i = 0; i < numsubsectors; i++)
	{
		seg_t *first = subsectors[i].firstline;
		const DWORD count = subsectors[i].numlines;
		for (DWORD j = 0; j < count; j++)
		{
			if (first[j].linedef == nullptr)
			{
				// A seg without a line lies inside the leaf, so it has the same sector on both
				// sides, taken from the leaf's first seg. DoLoadGLNodes then rejects leaves whose
				// first seg has no side to take a sector from.
				first[j].frontsector = first[j].backsector = first->frontsector;
			}
		}
		// A GL leaf is a closed polygon: every seg ends where the next one starts, and the last
		// where the first starts. One with a gap anywhere is no GL leaf.
		for (DWORD j = 0; j < count; j++)
		{
			// The modulo closes the loop: with 4 segs, the last (j = 3) is compared with seg 0.
			// Comparing pointers is enough because all segs point into the same vertex array.
			if (first[j].v2 != first[(j + 1) % count].v1)
			{
				Printf("GL nodes contain a subsector whose segs do not join. The BSP has to be rebuilt.\n");
				return false;
			}
		}
	}
	return true;
}

// The nodes of the GL lumps. Every child must exist and each node be the child of one node only;
// the root (the last) may be the child of none.
static bool LoadNodes(FileReader *lump)
{
	TArray<BYTE> data;
	if (!ReadWhole(lump, data)) return false;
	// Both layouts share the first 24 bytes, which are the partition line and two boxes of four
	// 16-bit values. Only the two children differ, with 4 bytes each in version 5 and 2 bytes
	// otherwise.
	const unsigned recsize = format5 ? 32 : 28;
	numnodes = data.Size() / recsize;
	if (numnodes == 0) return false;
	nodes = new node_t[numnodes]();
	std::vector<int> usedby(numnodes, 0);

	for (int i = 0; i < numnodes; i++)
	{
		const BYTE *rec = &data[i * recsize];
		node_t *no = &nodes[i];
		no->x = SWORD(GetLE16(rec)) * FRACUNIT;
		no->y = SWORD(GetLE16(rec + 2)) * FRACUNIT;
		no->dx = SWORD(GetLE16(rec + 4)) * FRACUNIT;
		no->dy = SWORD(GetLE16(rec + 6)) * FRACUNIT;
		for (int j = 0; j < 2; j++)
		{
			for (int k = 0; k < 4; k++)
			{
				no->bbox[j][k] = SWORD(GetLE16(rec + 8 + j * 8 + k * 2)) * FRACUNIT;
			}
			DWORD child;
			bool issub;
			if (format5)
			{
				child = GetLE32(rec + 24 + j * 4);
				issub = (child & 0x80000000) != 0;
				child &= 0x7FFFFFFF;
			}
			else
			{
				child = GetLE16(rec + 24 + j * 2);
				issub = (child & 0x8000) != 0;
				child &= 0x7FFF;
			}
			if (issub)
			{
				if (child >= (DWORD)numsubsectors) return false;
				// Subsector children are told apart from node children by the lowest pointer bit,
				// hence the added 1. It has to be taken off again before use, as CreateCachedNodes
				// does. For example, a 16-bit child of 0x8003 becomes the address of subsector 3
				// plus one byte.
				no->children[j] = (BYTE *)&subsectors[child] + 1;
			}
			else
			{
				// As no node gets two parents and the root gets none, a walk down from the root
				// can neither loop nor meet a node twice.
				if (child >= (DWORD)numnodes || usedby[child] != 0 || (int)child == numnodes - 1) return false;
				usedby[child] = i + 1;
				no->children[j] = &nodes[child];
			}
		}
	}
	return true;
}

// Takes the readers in the order vertices, segs, subsectors, nodes and leaves their deletion to
// the caller. Data that loads without error must still pass two tests against the map before it is
// accepted.
static bool DoLoadGLNodes(FileReader **lumps)
{
	if (!LoadGLVertexes(lumps[0]))
	{
		return false;
	}
	if (!LoadGLSegs(lumps[1]) || !LoadGLSubsectors(lumps[2]) || !LoadNodes(lumps[3]))
	{
		P_DiscardNodes();
		return false;
	}

	for (int i = 0; i < numsubsectors; i++)
	{
		if (subsectors[i].firstline->sidedef == nullptr)
		{
			Printf("GL nodes contain invalid data. The BSP has to be rebuilt.\n");
			P_DiscardNodes();
			return false;
		}
	}

	const int missing = CheckForMissingSegs();
	if (missing > 0)
	{
		Printf("%d missing segs counted in GL nodes.\nThe BSP has to be rebuilt.\n", missing);
		P_DiscardNodes();
		return false;
	}
	P_GrowNodeBoxes();
	return true;
}

int CheckForMissingSegs()
{
	std::vector<float> added_seglen(numsides > 0 ? numsides : 1, 0.f);
	int missing = 0;

	for (int i = 0; i < numsegs; i++)
	{
		const seg_t *seg = &segs[i];
		// Segs without a side cover no wall and add nothing; the range test keeps the index below
		// within the vector.
		if (seg->sidedef != nullptr && seg->sidedef >= sides && seg->sidedef < sides + numsides)
		{
			const double dx = double(seg->v2->x) - seg->v1->x;
			const double dy = double(seg->v2->y) - seg->v1->y;
			added_seglen[seg->sidedef - sides] += float(sqrt(dx * dx + dy * dy));
		}
	}

	for (int i = 0; i < numsides; i++)
	{
		const line_t *line = sides[i].linedef;
		// A side that belongs to no line has no length to compare with.
		if (line == nullptr) continue;
		const double dx = double(line->dx), dy = double(line->dy);
		const double linelen = sqrt(dx * dx + dy * dy);
		missing += (added_seglen[i] < linelen - FRACUNIT);
	}
	return missing;
}

//==========================================================================
//
// Finding the GL lumps
//
//==========================================================================

bool MatchHeader(const char *label, const char *hdata)
{
	if (strncmp(hdata, "LEVEL=", 6) == 0)
	{
		// At most 8 characters of the label are compared. The line break required after them stops
		// "MAP1" from matching a header for "MAP10".
		size_t labellen = strlen(label);
		if (labellen > 8) labellen = 8;
		if (strncasecmp(hdata + 6, label, labellen) == 0 &&
			(hdata[6 + labellen] == 0x0A || hdata[6 + labellen] == 0x0D))
		{
			return true;
		}
	}
	return false;
}

// Returns the marker lump, which the four GL lumps follow, or -1. Lump names hold 8 characters, so
// "MAP01" is sought directly as "GL_MAP01", while a longer label is found through "GL_LEVEL"
// markers whose text names the map.
int FindGLNodesInWAD(int labellump)
{
	const int wadfile = Wads.GetLumpFile(labellump);
	const char *labelname = Wads.GetLumpFullName(labellump);
	if (labelname == nullptr) return -1;

	FString glheader;
	glheader.Format("GL_%s", labelname);
	if (glheader.Len() <= 8)
	{
		return Wads.CheckNumForName(glheader.GetChars(), ns_global, wadfile, true);
	}

	// Before scanning the whole directory, see whether the WAD has a marker at all.
	if (Wads.CheckNumForName("GL_LEVEL", ns_global, wadfile, true) >= 0)
	{
		int lastlump = 0;
		int lump;
		while ((lump = Wads.FindLump("GL_LEVEL", &lastlump)) >= 0)
		{
			if (Wads.GetLumpFile(lump) == wadfile)
			{
				// The copy ends with a zero byte, so the header test cannot run past the data.
				FMemLump mem = Wads.ReadLump(lump);
				if (MatchHeader(labelname, (const char *)mem.GetMem())) return lump;
			}
		}
	}
	return -1;
}

// The same search within one resource file, returning an index into that file and not a global
// lump number.
int FindGLNodesInFile(FResourceFile *f_gwa, const char *label)
{
	if (f_gwa == nullptr) return -1;

	FString name;
	name.Format("GL_%.8s", label);
	bool mustcheck = false;
	if (name.Len() > 8)
	{
		name = "GL_LEVEL";
		mustcheck = true;
	}

	const int numentries = f_gwa->LumpCount();
	if (numentries < 5) return -1;
	// The bound keeps four entries behind each candidate, so the caller can fetch indices up to
	// the result plus 4 without another test.
	for (int i = 0; i + 4 < numentries; i++)
	{
		FResourceLump *lump = f_gwa->GetLump(i);
		if (strncasecmp(lump->Name, name.GetChars(), 8) != 0) continue;
		if (!mustcheck) return i;

		// One byte more than is read, so the text stays zero-terminated; a short or failed read
		// leaves zeros, which do not match.
		char check[17] = {};
		FileReader *f = lump->NewReader();
		if (f != nullptr)
		{
			f->Read(check, 16);
			delete f;
		}
		if (MatchHeader(label, check)) return i;
	}
	return -1;
}

bool P_LoadGLNodes(MapData *map)
{
	// An extended GL node lump in the map itself.
	if (map->Size(ML_GLZNODES) >= 4)
	{
		char id[4];
		map->Seek(ML_GLZNODES);
		map->file->Read(id, 4);
		if (!memcmp(id, "ZGLN", 4) || !memcmp(id, "ZGL2", 4) || !memcmp(id, "ZGL3", 4) ||
			!memcmp(id, "XGLN", 4) || !memcmp(id, "XGL2", 4) || !memcmp(id, "XGL3", 4))
		{
			// What the arrays hold now is not this load's to free.
			segs = nullptr;
			numsegs = 0;
			subsectors = nullptr;
			numsubsectors = 0;
			nodes = nullptr;
			numnodes = 0;
			glsegextras = nullptr;
			try
			{
				// The id has already been read, so the reader stands at the first byte after it.
				// An exception here is not final: the cache and the separate lumps are tried next.
				P_LoadZNodes(*map->file, MAKE_ID(id[0], id[1], id[2], id[3]));
				return true;
			}
			catch (CRecoverableError &)
			{
				P_DiscardNodes();
			}
		}
	}

	if (CheckCachedNodes(map)) return true;

	FResourceFile *f_gwa = nullptr;
	FString mapname;
	if (map->InWad)
	{
		const int li = FindGLNodesInWAD(map->lumpnum);
		if (li >= 0)
		{
			// The marker must have four lumps behind it, or the numbers opened below would run
			// past the directory.
			if (li + 4 >= Wads.GetNumLumps()) return false;
			FileReader *gwalumps[4];
			for (int i = 0; i < 4; i++)
			{
				gwalumps[i] = Wads.ReopenLumpNum(li + i + 1);
			}
			const bool result = DoLoadGLNodes(gwalumps);
			for (FileReader *r : gwalumps) delete r;
			return result;
		}

		// A companion file beside the WAD: the same name with the extension ".gwa".
		const char *wadpath = Wads.GetWadFullName(Wads.GetLumpFile(map->lumpnum));
		FString path = wadpath != nullptr ? wadpath : "";
		const long lastdot = path.LastIndexOf('.');
		if (lastdot >= 0)
		{
			path.Truncate(lastdot);
			path += ".gwa";
			f_gwa = FResourceFile::OpenResourceFile(path.GetChars(), nullptr, true);
			if (f_gwa == nullptr) return false;
		}
		else
		{
			// Here the file belongs to the map and is only borrowed, unlike one opened above. The
			// comparison before the delete at the end keeps the two cases apart.
			f_gwa = map->resource;
		}
		const char *full = Wads.GetLumpFullName(map->lumpnum);
		mapname.Format("%.8s", full != nullptr ? full : "");
	}
	else
	{
		f_gwa = map->resource;
		mapname.Format("%.8s", map->MapLumps[ML_LABEL].Name);
	}

	bool result = false;
	const int li = FindGLNodesInFile(f_gwa, mapname.GetChars());
	if (li >= 0)
	{
		static const char check[][9] = { "GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES" };
		FileReader *gwalumps[4] = { nullptr, nullptr, nullptr, nullptr };
		bool complete = true;
		for (int i = 0; i < 4; i++)
		{
			FResourceLump *lump = f_gwa->GetLump(li + i + 1);
			// The name is tested first, so a reader is opened only for the expected lump. After a
			// break, the unopened slots are still null and deleting them does nothing.
			if (strncasecmp(lump->Name, check[i], 8) != 0 || (gwalumps[i] = lump->NewReader()) == nullptr)
			{
				complete = false;
				break;
			}
		}
		if (complete)
		{
			result = DoLoadGLNodes(gwalumps);
		}
		for (FileReader *r : gwalumps) delete r;
	}
	if (f_gwa != map->resource) delete f_gwa;
	return result;
}

//==========================================================================
//
// The node cache
//
//==========================================================================

static void WriteLong(TArray<BYTE> &array, DWORD d)
{
	array.Push(BYTE(d));
	array.Push(BYTE(d >> 8));
	array.Push(BYTE(d >> 16));
	array.Push(BYTE(d >> 24));
}

static void WriteWord(TArray<BYTE> &array, WORD w)
{
	array.Push(BYTE(w));
	array.Push(BYTE(w >> 8));
}

static void WriteByte(TArray<BYTE> &array, BYTE b)
{
	array.Push(b);
}

// Builds the path of the cache file; writer and reader both use it, so they agree on the place.
// Only with create set are the folders made.
FString CreateCacheName(MapData *map, bool create)
{
	FString path = M_GetCachePath(create);
	FString lumpname = Wads.GetLumpFullPath(map->lumpnum);
	const long separator = lumpname.IndexOf(':');
	FString container = separator >= 0 ? lumpname.Left(separator) : FString();
	FString inner = separator >= 0 ? lumpname.Mid(separator + 1) : FString();

	if (!container.IsEmpty())
	{
		path << '/' << container;
	}
	if (create)
	{
		CreatePath(path.GetChars());
	}
	// The inner path becomes a single file name: "maps/map01.wad" turns into "maps%map01.wad.nxc",
	// with no subfolders needed.
	inner.ReplaceChars('/', '%');
	path << '/' << inner << ".nxc";
	return path;
}

// Serializes the current arrays in the extended GL node layout, compresses them and puts a header
// in front that ties the file to this map. If compression or writing fails, the level's arrays are
// unaffected and only the cache file is not updated.
void CreateCachedNodes(MapData *map)
{
	TArray<BYTE> ZNodes;

	// The first count is zero and the second covers the whole array, so the body holds each vertex
	// itself and refers to none from the map.
	WriteLong(ZNodes, 0);
	WriteLong(ZNodes, numvertexes);
	for (int i = 0; i < numvertexes; i++)
	{
		WriteLong(ZNodes, vertexes[i].x);
		WriteLong(ZNodes, vertexes[i].y);
	}

	WriteLong(ZNodes, numsubsectors);
	for (int i = 0; i < numsubsectors; i++)
	{
		// Only the count is stored. The first seg of a subsector follows from the sum of the
		// counts before it, so the segs must be written in subsector order.
		WriteLong(ZNodes, subsectors[i].numlines);
	}

	WriteLong(ZNodes, numsegs);
	for (int i = 0; i < numsegs; i++)
	{
		// Only the start vertex is written; the format takes a seg's end from the start of the
		// next one in its subsector.
		WriteLong(ZNodes, DWORD(segs[i].v1 - vertexes));
		WriteLong(ZNodes, glsegextras != nullptr ? glsegextras[i].PartnerSeg : 0);
		if (segs[i].linedef != nullptr)
		{
			WriteLong(ZNodes, DWORD(segs[i].linedef - lines));
			WriteByte(ZNodes, segs[i].sidedef == segs[i].linedef->sidedef[0] ? 0 : 1);
		}
		else
		{
			WriteLong(ZNodes, 0xFFFFFFFF);
			WriteByte(ZNodes, 0);
		}
	}

	WriteLong(ZNodes, numnodes);
	for (int i = 0; i < numnodes; i++)
	{
		// The partition line keeps its full fixed-point value, which the "ZGL3" id announces,
		// while the boxes below are cut to whole map units in 16 bits.
		WriteLong(ZNodes, nodes[i].x);
		WriteLong(ZNodes, nodes[i].y);
		WriteLong(ZNodes, nodes[i].dx);
		WriteLong(ZNodes, nodes[i].dy);
		for (int j = 0; j < 2; j++)
		{
			for (int k = 0; k < 4; k++)
			{
				WriteWord(ZNodes, WORD(nodes[i].bbox[j][k] >> FRACBITS));
			}
		}
		for (int j = 0; j < 2; j++)
		{
			DWORD child;
			if ((uintptr_t)nodes[i].children[j] & 1)
			{
				// Undoes the tagging from loading: the added 1 is subtracted before the index is
				// computed, and the top bit marks a subsector in the file.
				child = 0x80000000 | DWORD((subsector_t *)((BYTE *)nodes[i].children[j] - 1) - subsectors);
			}
			else
			{
				child = DWORD((node_t *)nodes[i].children[j] - nodes);
			}
			WriteLong(ZNodes, child);
		}
	}

	// The header goes in front of the compressed body in the same buffer, so one write saves it.
	const size_t offset = size_t(numlines) * 8 + 12 + 16;
	uLongf outlen = ZNodes.Size();
	std::vector<Bytef> compressed;
	int r;
	do
	{
		compressed.resize(outlen + offset);
		// compress overwrites its length argument with the size used, so each try starts from a
		// fresh copy of the buffer size.
		uLongf room = outlen;
		r = compress(compressed.data() + offset, &room, ZNodes.Size() > 0 ? &ZNodes[0] : nullptr, ZNodes.Size());
		if (r == Z_BUF_ERROR)
		{
			outlen += 1024;
		}
		else
		{
			outlen = room;
		}
	} while (r == Z_BUF_ERROR);
	if (r != Z_OK) return;

	memcpy(compressed.data(), "CACH", 4);
	DWORD len = LittleLong((DWORD)numlines);
	memcpy(compressed.data() + 4, &len, 4);
	map->GetChecksum(compressed.data() + 8);
	for (int i = 0; i < numlines; i++)
	{
		// Line ends are stored as indices into the vertex array saved in the body, because loading
		// replaces the map's array and the old pointers mean nothing there.
		DWORD ndx[2] = { LittleLong(DWORD(lines[i].v1 - vertexes)), LittleLong(DWORD(lines[i].v2 - vertexes)) };
		memcpy(compressed.data() + 24 + 8 * i, ndx, 8);
	}
	memcpy(compressed.data() + offset - 4, "ZGL3", 4);

	// Written whole to a temporary file, then renamed: the old cache stays until the new one is
	// complete.
	FString path = CreateCacheName(map, true);
	// The temporary file lies in the same folder as the target, so the rename stays within one
	// file system. mkstemp replaces the X characters in place, which is why the string's buffer is
	// locked.
	FString tmpname = path + ".XXXXXX";
	int fd = mkstemp(tmpname.LockBuffer());
	tmpname.UnlockBuffer();
	FILE *f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
	if (f == nullptr)
	{
		if (fd >= 0)
		{
			close(fd);
			remove(tmpname.GetChars());
		}
		Printf("Cannot open nodes file %s for writing\n", path.GetChars());
		return;
	}
	const size_t total = outlen + offset;
	bool ok = fwrite(compressed.data(), 1, total, f) == total;
	// The close comes first in the expression so that it also happens after a short write.
	// Buffered data may reach the disk only now, so its result counts too.
	ok = (fclose(f) == 0) && ok;
	if (ok)
	{
		ok = rename(tmpname.GetChars(), path.GetChars()) == 0;
	}
	if (!ok)
	{
		remove(tmpname.GetChars());
		Printf("Error saving nodes to file %s\n", path.GetChars());
	}
}

// Accepts a cache file only if the magic, line count and map checksum match, then loads the body
// and points the lines at its vertices. On false after a failed body or line table, vertices and
// lines are put back as they were.
bool CheckCachedNodes(MapData *map)
{
	FString path = CreateCacheName(map, false);
	FileReader fr;
	if (!fr.Open(path.GetChars())) return false;

	char magic[4];
	BYTE md5[16], md5map[16];
	DWORD numlin;

	if (fr.Read(magic, 4) != 4 || memcmp(magic, "CACH", 4) != 0) return false;
	if (fr.Read(&numlin, 4) != 4 || LittleLong(numlin) != (DWORD)numlines) return false;
	if (fr.Read(md5, 16) != 16) return false;
	map->GetChecksum(md5map);
	if (memcmp(md5, md5map, 16) != 0) return false;

	// The extra element keeps the vector from being empty for a map without lines.
	std::vector<DWORD> verts(size_t(numlines) * 2 + 1);
	const long tablesize = long(numlines) * 8;
	if (fr.Read(verts.data(), tablesize) != tablesize) return false;
	if (fr.Read(magic, 4) != 4 || (memcmp(magic, "ZGL2", 4) != 0 && memcmp(magic, "ZGL3", 4) != 0)) return false;

	// The body brings its own vertex array. Should it not load, the map's vertices and lines must
	// be as they were, for the node builder that runs next.
	std::vector<vertex_t> savedverts(vertexes, vertexes + numvertexes);
	// Kept as indices, not pointers, because the vertex array may be at another address by the
	// time they are restored.
	std::vector<int> savedlines(size_t(numlines) * 2 + 1);
	for (int i = 0; i < numlines; i++)
	{
		savedlines[i * 2] = int(lines[i].v1 - vertexes);
		savedlines[i * 2 + 1] = int(lines[i].v2 - vertexes);
	}
	auto restore = [&]() {
		P_DiscardNodes();
		// A differing count means the array no longer has the right size and is allocated anew;
		// otherwise the saved values are copied over it.
		if (numvertexes != (int)savedverts.size())
		{
			delete[] vertexes;
			vertexes = new vertex_t[savedverts.size() > 0 ? savedverts.size() : 1];
			numvertexes = (int)savedverts.size();
		}
		if (numvertexes > 0) memcpy(vertexes, savedverts.data(), numvertexes * sizeof(vertex_t));
		for (int i = 0; i < numlines; i++)
		{
			lines[i].v1 = &vertexes[savedlines[i * 2]];
			lines[i].v2 = &vertexes[savedlines[i * 2 + 1]];
		}
	};

	// Whatever the arrays hold now is not this load's to free.
	segs = nullptr;
	numsegs = 0;
	subsectors = nullptr;
	numsubsectors = 0;
	nodes = nullptr;
	numnodes = 0;
	glsegextras = nullptr;
	try
	{
		P_LoadZNodes(fr, MAKE_ID(magic[0], magic[1], magic[2], magic[3]), true);
	}
	catch (CRecoverableError &error)
	{
		Printf("Error loading nodes: %s\n", error.GetMessage());
		restore();
		return false;
	}

	// A line table that names vertices the body does not have belongs to another map.
	for (int i = 0; i < numlines * 2; i++)
	{
		if (LittleLong(verts[i]) >= (DWORD)numvertexes)
		{
			restore();
			return false;
		}
	}
	for (int i = 0; i < numlines; i++)
	{
		lines[i].v1 = &vertexes[LittleLong(verts[i * 2])];
		lines[i].v2 = &vertexes[LittleLong(verts[i * 2 + 1])];
	}
	return true;
}

// Deletes the cache folder's contents: only regular files and folders that really lie inside it,
// never what a link points to.
UNSAFE_CCMD(clearnodecache)
{
	TArray<FFileList> list;
	FString path = M_GetCachePath(false);
	path += "/";

	try
	{
		ScanDirectory(list, path.GetChars());
	}
	catch (CRecoverableError &err)
	{
		Printf("%s", err.GetMessage());
		return;
	}

	char resolved[PATH_MAX];
	// Resolved once, so that the folder of each entry can be compared with a path free of links
	// and trailing slashes.
	if (realpath(path.GetChars(), resolved) == nullptr) return;
	FString root = resolved;

	auto inside = [&](const FString &entry) {
		// The folder is resolved rather than the entry itself, so a link on the way is seen
		// through while the last name is left to lstat.
		FString folder = entry;
		const long slash = folder.LastIndexOf('/');
		folder.Truncate(slash >= 0 ? slash + 1 : 0);
		char real[PATH_MAX];
		if (realpath(folder.IsEmpty() ? "." : folder.GetChars(), real) == nullptr) return false;
		const size_t n = root.Len();
		// The character after the match must end the path or be a slash: for a root of "/c/cache",
		// "/c/cache/x" is inside and "/c/cache2" is not.
		return strncmp(real, root.GetChars(), n) == 0 && (real[n] == 0 || real[n] == '/');
	};

	// Goes backwards because rmdir removes only empty folders: files listed after their folder are
	// gone before it is reached.
	for (int i = (int)list.Size() - 1; i >= 0; i--)
	{
		// Trailing slashes are cut because with them lstat would follow a link to a folder instead
		// of reporting the link itself.
		FString entry = list[i].Filename;
		while (entry.Len() > 1 && entry[entry.Len() - 1] == '/') entry.Truncate(entry.Len() - 1);
		struct stat info;
		if (lstat(entry.GetChars(), &info) != 0) continue;
		if (list[i].isDirectory)
		{
			if (S_ISDIR(info.st_mode))
			{
				rmdir(entry.GetChars());
			}
		}
		else if (S_ISREG(info.st_mode) && inside(entry))
		{
			remove(entry.GetChars());
		}
	}
}
