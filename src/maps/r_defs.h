// The level geometry: vertices, sectors with their planes and extensions, lines, sides, segs,
// subsectors and nodes. These are plain records held in level-wide arrays (r_state.h) that the
// map loaders fill and every part of the game reads and writes directly.
//
// All coordinates and heights are fixed_t (16.16); angles are angle_t. A plane position is 0 for
// the floor and 1 for the ceiling; a side part index is 0 top, 1 middle, 2 bottom.
// Sectors, lines and sides may be copied (the renderer's fake flats): copies share the sector's
// extension, which is never duplicated.
#ifndef __R_DEFS_H__
#define __R_DEFS_H__

#include "basictypes.h"
#include "m_bbox.h"
#include "m_fixed.h"
#include "name.h"
#include "tarray.h"
#include "dobject.h"
#include "dobjgc.h"
#include "textures.h"

class AActor;
class ASectorAction;
class ASkyViewpoint;
class DSectorEffect;
class DInterpolation;
class DBaseDecal;
class FArchive;
struct FDynamicColormap;
struct F3DFloor;
struct lightlist_t;
struct FPolyNode;
struct FMiniBSP;
struct msecnode_t;
struct sector_t;
struct line_t;
struct side_t;
struct subsector_t;
struct seg_t;
struct node_t;

//==========================================================================
//
// Vertices
//
//==========================================================================

struct vertex_t
{
	fixed_t x, y;

	bool operator==(const vertex_t &other) const { return x == other.x && y == other.y; }
	bool operator!=(const vertex_t &other) const { return !(*this == other); }
	void clear() { x = y = 0; }
};

// The point of the segment a-b nearest to (x, y), in (cx, cy); the result is its squared distance.
double ClosestPointOnSegment(double x, double y, const vertex_t *a, const vertex_t *b, double &cx, double &cy);

// Per-vertex plane heights of text maps.
struct vertexdata_t
{
	fixed_t zCeiling, zFloor;
	DWORD flags;
};

enum
{
	VERTEXFLAG_ZCeilingEnabled = 0x01,
	VERTEXFLAG_ZFloorEnabled = 0x02,
};

//==========================================================================
//
// Planes
//
//==========================================================================

// The plane a·x + b·y + c·z + d = 0 with (a, b, c) the unit normal pointing into the sector: up for
// floors, down for ceilings. c is never 0; ic is 2^32 / c, kept beside it because every height
// query divides by c. A flat floor at h is a = b = 0, c = ic = 65536, d = -h.
struct secplane_t
{
	fixed_t a, b, c, d, ic;

	// The plane's height at a point.
	fixed_t ZatPoint(fixed_t x, fixed_t y) const
	{
		return MulScale16(ic, -d - DMulScale16(a, x, b, y));
	}
	fixed_t ZatPoint(const vertex_t *v) const
	{
		return ZatPoint(v->x, v->y);
	}
	double ZatPoint(double x, double y) const
	{
		return (a * x + b * y + d) * ic / -4294967296.0;
	}
	// The actor form is defined with the actors, which know their position.
	fixed_t ZatPoint(const AActor *ac) const;

	// The height at a vertex if d were dist.
	fixed_t ZatPointDist(const vertex_t *v, fixed_t dist) const
	{
		return MulScale16(ic, -dist - DMulScale16(a, v->x, b, v->y));
	}
	// The height at the origin of a flat plane.
	fixed_t Zat0() const
	{
		return ic < 0 ? d : -d;
	}
	// The d that puts a plane of this normal through the point.
	fixed_t PointToDist(fixed_t x, fixed_t y, fixed_t z) const
	{
		return -TMulScale16(a, x, b, y, c, z);
	}
	fixed_t PointToDist(const vertex_t *v, fixed_t z) const
	{
		return PointToDist(v->x, v->y, z);
	}
	// Positive on the side the normal points to.
	int PointOnSide(fixed_t x, fixed_t y, fixed_t z) const
	{
		return TMulScale16(a, x, b, y, c, z) + d;
	}
	// Moves the plane by hdiff along its normal's vertical.
	void ChangeHeight(fixed_t hdiff)
	{
		d = d - MulScale16(hdiff, c);
	}
	fixed_t GetChangedHeight(fixed_t hdiff) const
	{
		return d - MulScale16(hdiff, c);
	}
	fixed_t HeightDiff(fixed_t oldd) const
	{
		return MulScale16(oldd - d, ic);
	}
	fixed_t HeightDiff(fixed_t oldd, fixed_t newd) const
	{
		return MulScale16(oldd - newd, ic);
	}
	// The same surface seen from the other side.
	void FlipVert()
	{
		a = -a;
		b = -b;
		c = -c;
		d = -d;
		ic = -ic;
	}
	// Sets the normal and distance and recomputes ic.
	void set(fixed_t aa, fixed_t bb, fixed_t cc, fixed_t dd)
	{
		a = aa;
		b = bb;
		c = cc;
		d = dd;
		ic = DivScale32(1, c);
	}
	// Copies this plane (all five fields) into dest when it should replace dest as a
	// height-transfer plane: when the normals differ, or when this plane lies between dest and
	// the opposite plane opp. Answers whether it copied.
	bool CopyPlaneIfValid(secplane_t *dest, const secplane_t *opp) const;

	bool operator==(const secplane_t &other) const
	{
		return a == other.a && b == other.b && c == other.c && d == other.d;
	}
	bool operator!=(const secplane_t &other) const
	{
		return !(*this == other);
	}
};

// a, b, c, d; ic is recomputed when reading.
FArchive &operator<<(FArchive &arc, secplane_t &plane);

//==========================================================================
//
// Sectors
//
//==========================================================================

// Sector flags (sector_t::Flags).
enum
{
	SECF_SILENT = 0x1,				// actors in the sector make no noise
	SECF_NOFALLINGDAMAGE = 0x2,
	SECF_FLOORDROP = 0x4,			// actors on the floor follow it down at any speed
	SECF_NORESPAWN = 0x8,
	SECF_FRICTION = 0x10,			// the sector's friction applies
	SECF_PUSH = 0x20,				// the sector's pushers and wind act
	SECF_SILENTMOVE = 0x40,			// moving planes make no sound
	SECF_DMGTERRAINFX = 0x80,		// damage causes the terrain splash
	SECF_ENDGODMODE = 0x100,		// damage ends god mode
	SECF_ENDLEVEL = 0x200,			// damage ends the level at 10 health or less
	SECF_HAZARD = 0x400,			// damage hazard
	SECF_DAMAGEFLAGS = 0x780,		// the flags set up with the damage
	SECF_SPECIALFLAGS = 0x7B0,		// the flags that belong to the special and travel with it
	SECF_WASSECRET = 1 << 30,		// a secret that has been found
	SECF_SECRET = 1u << 31,			// a secret not found yet
};

// Internal sector flags (sector_t::MoreFlags).
enum
{
	SECF_FAKEFLOORONLY = 0x2,		// the height transfer has only a fake floor
	SECF_CLIPFAKEPLANES = 0x4,		// the fake planes clip what is drawn and splash
	SECF_NOFAKELIGHT = 0x8,			// no light transfer from the height sector
	SECF_IGNOREHEIGHTSEC = 0x10,	// height transfers from this sector are ignored
	SECF_UNDERWATER = 0x20,
	SECF_FORCEDUNDERWATER = 0x40,
	SECF_DRAWN = 0x80,				// seen in a drawn frame (for the automap)
	SECF_HIDDEN = 0x100,			// not shown on the automap
	SECF_NOFLOORSKYBOX = 0x200,		// no default sky box for the floor
	SECF_NOCEILINGSKYBOX = 0x400,	// no default sky box for the ceiling
};

// Plane flags (sector_t::splane::Flags).
enum
{
	PLANEF_ABSLIGHTING = 1,			// the plane light is absolute, not added to the sector's
	PLANEF_BLOCKED = 2,				// the plane counts as moving
	PLANEF_ADDITIVE = 4,			// additive translucency
};

// A special's state that the movers carry from sector to sector.
struct secspecial_t
{
	FName damagetype;
	int damageamount;
	short special;
	short damageinterval;
	short leakydamage;
	int Flags;

	secspecial_t()
	{
		Clear();
	}
	void Clear()
	{
		damagetype = NAME_None;
		damageamount = 0;
		special = 0;
		damageinterval = 0;
		leakydamage = 0;
		Flags = 0;
	}
};

FArchive &operator<<(FArchive &arc, secspecial_t &p);

// A sector whose plane moves with another's.
struct FLinkedSector
{
	sector_t *Sector;
	int Type;			// link flags: 1 floor, 2 ceiling, ...
};

// Per-sector data that needs construction; one per sector, in one array made with the sectors.
// The extension owns the 3D floors in its list; everything else it names is only referred to.
struct extsector_t
{
	// The sectors that use this one as a height-transfer source.
	struct fakefloor
	{
		TArray<sector_t *> Sectors;
	} FakeFloor;

	// Sectors and lines whose 3D middle textures follow this sector's planes.
	struct midtex
	{
		struct plane
		{
			TArray<sector_t *> AttachedSectors;
			TArray<line_t *> AttachedLines;
		} Floor, Ceiling;
	} Midtex;

	// Sectors whose planes move with this one's.
	struct linked
	{
		struct plane
		{
			TArray<FLinkedSector> Sectors;
		} Floor, Ceiling;
	} Linked;

	// 3D floors.
	struct xfloor
	{
		TArray<F3DFloor *> ffloors;		// the sector's 3D floors (owned)
		TArray<lightlist_t> lightlist;	// the light levels between them
		TArray<sector_t *> attached;	// sectors carrying 3D floors made from this one
	} XFloor;

	extsector_t();
	~extsector_t();
	extsector_t(const extsector_t &) = delete;
	extsector_t &operator=(const extsector_t &) = delete;

	// Fake-floor sectors, floor lines and sectors, ceiling lines and sectors, linked floor and
	// ceiling sectors, as arrays of indices. The 3D floors are rebuilt, not archived.
	void Serialize(FArchive &arc);
};

// Aligned to a cache line, so that the planes, the extension and the height transfer (the first
// 64 bytes, read of every sector the movement code meets) share one line, and the plane textures
// the next.
struct alignas(64) sector_t
{
	enum
	{
		floor,
		ceiling
	};

	// Per-plane texture data.
	struct splane
	{
		FTextureID Texture;			// first: the movement code reads it of every sector it meets
		fixed_t xoffs, yoffs;		// panning
		fixed_t xscale, yscale;
		angle_t angle;				// rotation
		angle_t base_angle;			// added when the caller asks for the base (flat alignment)
		fixed_t base_yoffs;
		int Flags;					// PLANEF_*
		int Light;					// relative to the sector unless PLANEF_ABSLIGHTING
		fixed_t alpha;
		fixed_t TexZ;				// the height the texture is aligned to
	};

	// Interpolation slots.
	enum
	{
		CeilingMove,
		FloorMove,
		CeilingScroll,
		FloorScroll
	};

	// What the movement code reads of every sector it meets comes first and together: the planes,
	// the terrain overrides, the extension, the height transfer, then the flags (which the friction
	// of every walking actor's tic reads with the floor texture), the plane textures (first in each
	// plane part, both on the second line), the search stamp, friction and the actor lists.
	secplane_t floorplane, ceilingplane;
	int terrainnum[2];				// terrain override per plane, -1 none
	extsector_t *e;					// never copied: copies share it
	sector_t *heightsec;			// height-transfer control sector
	DWORD Flags;					// SECF_ flags
	splane planes[2];
	int validcount;					// search stamp
	fixed_t friction, movefactor;
	WORD MoreFlags;					// SECF_ internal flags
	short special;
	AActor *thinglist;				// actors whose centre is in the sector
	msecnode_t *touching_thinglist;	// every actor overlapping the sector
	FDynamicColormap *ColorMap;		// light colour, fade and desaturation
	TObjPtr<AActor> SoundTarget;	// the noise target
	short lightlevel;
	short seqType;					// sound sequence number, -1 none
	int sky;						// 0, or (line index + 1) | (1 << 30) to take the sky from a line
	FName SeqName;					// sequence chosen by name
	fixed_t soundorg[2];			// centre of the bounding box; sector sounds come from here
	TObjPtr<DSectorEffect> floordata;
	TObjPtr<DSectorEffect> ceilingdata;
	TObjPtr<DSectorEffect> lightingdata;
	TObjPtr<DInterpolation> interpolations[4];
	BYTE soundtraversed;			// sound propagation state
	SBYTE stairlock;				// stair builder lock
	short prevsec, nextsec;			// stair builder chain, -1 none
	short linecount;
	line_t **lines;					// the sector's lines (in the level's line buffer)
	DWORD bottommap, midmap, topmap;	// colour maps or blends of a height transfer
	float gravity;
	FName damagetype;
	int damageamount;
	short damageinterval;
	short leakydamage;
	WORD ZoneNumber;				// sound zone, 0xFFFF unassigned
	TObjPtr<ASectorAction> SecActTarget;
	TObjPtr<ASkyViewpoint> SkyBoxes[2];
	int sectornum;					// the index in sectors, also valid in copies

	// Plane part accessors.
	fixed_t GetXOffset(int pos) const { return planes[pos].xoffs; }
	void SetXOffset(int pos, fixed_t o) { planes[pos].xoffs = o; }
	void AddXOffset(int pos, fixed_t o) { planes[pos].xoffs += o; }
	fixed_t GetYOffset(int pos, bool addbase = true) const
	{
		return addbase ? planes[pos].yoffs + planes[pos].base_yoffs : planes[pos].yoffs;
	}
	void SetYOffset(int pos, fixed_t o) { planes[pos].yoffs = o; }
	void AddYOffset(int pos, fixed_t o) { planes[pos].yoffs += o; }
	fixed_t GetXScale(int pos) const { return planes[pos].xscale; }
	void SetXScale(int pos, fixed_t o) { planes[pos].xscale = o; }
	fixed_t GetYScale(int pos) const { return planes[pos].yscale; }
	void SetYScale(int pos, fixed_t o) { planes[pos].yscale = o; }
	angle_t GetAngle(int pos, bool addbase = true) const
	{
		return addbase ? planes[pos].angle + planes[pos].base_angle : planes[pos].angle;
	}
	void SetAngle(int pos, angle_t o) { planes[pos].angle = o; }
	void SetBase(int pos, fixed_t y, angle_t o)
	{
		planes[pos].base_yoffs = y;
		planes[pos].base_angle = o;
	}
	fixed_t GetAlpha(int pos) const { return planes[pos].alpha; }
	void SetAlpha(int pos, fixed_t o) { planes[pos].alpha = o; }
	int GetFlags(int pos) const { return planes[pos].Flags; }
	void ChangeFlags(int pos, int clear, int set)
	{
		planes[pos].Flags &= ~clear;
		planes[pos].Flags |= set;
	}
	int GetPlaneLight(int pos) const { return planes[pos].Light; }
	void SetPlaneLight(int pos, int level) { planes[pos].Light = level; }
	FTextureID GetTexture(int pos) const { return planes[pos].Texture; }
	// With floorclip, a new floor texture recomputes the floor clip of the actors touching the
	// sector (their terrain may have changed).
	void SetTexture(int pos, FTextureID tex, bool floorclip = true);
	fixed_t GetPlaneTexZ(int pos) const { return planes[pos].TexZ; }
	void SetPlaneTexZ(int pos, fixed_t val, bool dirtify = false)
	{
		(void)dirtify;	// the renderer's plane caches are not kept here
		planes[pos].TexZ = val;
	}
	void ChangePlaneTexZ(int pos, fixed_t val) { planes[pos].TexZ += val; }
	secplane_t &GetSecPlane(int pos) { return pos == floor ? floorplane : ceilingplane; }
	const secplane_t &GetSecPlane(int pos) const { return pos == floor ? floorplane : ceilingplane; }

	// Plane heights at the sound origin.
	fixed_t CenterFloor() const { return floorplane.ZatPoint(soundorg[0], soundorg[1]); }
	fixed_t CenterCeiling() const { return ceilingplane.ZatPoint(soundorg[0], soundorg[1]); }
	// The plane height under (over) an actor; defined with the actors.
	fixed_t LowestFloor(AActor *a);
	fixed_t HighestCeiling(AActor *a);

	// Light.
	static int ClampLight(int level)
	{
		return level < -32768 ? -32768 : level > 32767 ? 32767 : level;
	}
	int GetLightLevel() const { return lightlevel; }
	void SetLightLevel(int level) { lightlevel = (short)ClampLight(level); }
	void ChangeLightLevel(int delta) { SetLightLevel(lightlevel + delta); }
	int GetFloorLight() const;
	int GetCeilingLight() const;
	void SetColor(int r, int g, int b, int desat);
	void SetFade(int r, int g, int b);

	// Secrets.
	bool isSecret() const { return !!(Flags & SECF_SECRET); }
	bool wasSecret() const { return !!(Flags & SECF_WASSECRET); }
	void ClearSecret() { Flags &= ~SECF_SECRET; }

	// Specials.
	void ClearSpecial()
	{
		special = 0;
		damageamount = 0;
		damageinterval = 0;
		damagetype = NAME_None;
		leakydamage = 0;
		Flags &= ~SECF_SPECIALFLAGS;
	}
	void GetSpecial(secspecial_t *spec) const;
	void SetSpecial(const secspecial_t *spec);
	void TransferSpecial(sector_t *model);

	// True when other's plane is linked to this one's (1 floor, 2 ceiling).
	bool IsLinked(sector_t *other, bool ceiling) const;
	bool PlaneMoving(int pos);

	// Neighbour queries (p_sectors.cpp). The vertex out-parameters may be null.
	fixed_t FindLowestFloorSurrounding(vertex_t **v = nullptr) const;
	fixed_t FindHighestFloorSurrounding(vertex_t **v = nullptr) const;
	fixed_t FindNextHighestFloor(vertex_t **v = nullptr) const;
	fixed_t FindNextLowestFloor(vertex_t **v = nullptr) const;
	fixed_t FindLowestCeilingSurrounding(vertex_t **v = nullptr) const;
	fixed_t FindHighestCeilingSurrounding(vertex_t **v = nullptr) const;
	fixed_t FindNextLowestCeiling(vertex_t **v = nullptr) const;
	fixed_t FindNextHighestCeiling(vertex_t **v = nullptr) const;
	fixed_t FindShortestTextureAround() const;
	fixed_t FindShortestUpperAround() const;
	sector_t *FindModelFloorSector(fixed_t floordestheight) const;
	sector_t *FindModelCeilingSector(fixed_t floordestheight) const;
	int FindMinSurroundingLight(int max) const;
	sector_t *NextSpecialSector(int type, sector_t *prev) const;
	fixed_t FindHighestFloorPoint(vertex_t **v = nullptr) const;
	fixed_t FindLowestCeilingPoint(vertex_t **v = nullptr) const;
	void ClosestPoint(fixed_t x, fixed_t y, fixed_t &ox, fixed_t &oy) const;

	ASkyViewpoint *GetSkyBox(int which);
	sector_t *GetHeightSec() const;
	// The interpolation of a slot (CeilingMove, FloorMove, CeilingScroll, FloorScroll), made on
	// first use and held once more; attach also starts those of attached 3D middle textures and
	// linked sectors. Null for any other slot (r_interpolate.cpp).
	DInterpolation *SetInterpolation(int position, bool attach);
	int GetTerrain(int pos) const;
	// Recomputes the floor clip of every actor in the touching list that clips into the floor.
	void AdjustFloorClip() const;
};

//==========================================================================
//
// Sides
//
//==========================================================================

// Side flags (side_t::Flags).
enum
{
	WALLF_ABSLIGHTING = 0x1,		// the side's light is absolute
	WALLF_NOAUTODECALS = 0x2,		// no impact decals (the side scrolls)
	WALLF_NOFAKECONTRAST = 0x4,
	WALLF_SMOOTHLIGHTING = 0x8,		// smooth fake contrast
	WALLF_CLIP_MIDTEX = 0x10,		// the middle texture is clipped to the sector's planes
	WALLF_WRAP_MIDTEX = 0x20,		// the middle texture repeats vertically
	WALLF_POLYOBJ = 0x40,			// the side belongs to a polyobject
	WALLF_LIGHT_FOG = 0x80,			// the side light also applies in fog
};

// Constructing a side sets nothing: every loader zeroes its sides before filling them, and the
// sides array is freed as plain storage.
struct side_t
{
	enum ETexpart
	{
		top = 0,
		mid = 1,
		bottom = 2
	};

	struct part
	{
		fixed_t xoffset;
		fixed_t yoffset;
		fixed_t xscale;
		fixed_t yscale;
		FTextureID texture;
		TObjPtr<DInterpolation> interpolation;
	};

	sector_t *sector;				// the sector this side faces; null for a bad sector number
	DBaseDecal *AttachedDecals;
	part textures[3];
	line_t *linedef;
	DWORD LeftSide, RightSide;		// neighbouring sides of the same sector loop
	WORD TexelLength;				// length of the line in map units
	SWORD Light;
	BYTE Flags;
	int Index;						// load order

	FTextureID GetTexture(int which) const { return textures[which].texture; }
	void SetTexture(int which, FTextureID tex) { textures[which].texture = tex; }

	void SetTextureXOffset(int which, fixed_t offset) { textures[which].xoffset = offset; }
	void SetTextureXOffset(fixed_t offset)
	{
		textures[top].xoffset = textures[mid].xoffset = textures[bottom].xoffset = offset;
	}
	fixed_t GetTextureXOffset(int which) const { return textures[which].xoffset; }
	void AddTextureXOffset(int which, fixed_t delta) { textures[which].xoffset += delta; }

	void SetTextureYOffset(int which, fixed_t offset) { textures[which].yoffset = offset; }
	void SetTextureYOffset(fixed_t offset)
	{
		textures[top].yoffset = textures[mid].yoffset = textures[bottom].yoffset = offset;
	}
	fixed_t GetTextureYOffset(int which) const { return textures[which].yoffset; }
	void AddTextureYOffset(int which, fixed_t delta) { textures[which].yoffset += delta; }

	// A scale of 0 is never stored: it becomes 1, also when a product comes to 0.
	void SetTextureXScale(int which, fixed_t scale) { textures[which].xscale = scale == 0 ? FRACUNIT : scale; }
	void SetTextureXScale(fixed_t scale)
	{
		textures[top].xscale = textures[mid].xscale = textures[bottom].xscale = scale == 0 ? FRACUNIT : scale;
	}
	fixed_t GetTextureXScale(int which) const { return textures[which].xscale; }
	void MultiplyTextureXScale(int which, fixed_t delta) { SetTextureXScale(which, FixedMul(textures[which].xscale, delta)); }

	void SetTextureYScale(int which, fixed_t scale) { textures[which].yscale = scale == 0 ? FRACUNIT : scale; }
	void SetTextureYScale(fixed_t scale)
	{
		textures[top].yscale = textures[mid].yscale = textures[bottom].yscale = scale == 0 ? FRACUNIT : scale;
	}
	fixed_t GetTextureYScale(int which) const { return textures[which].yscale; }
	void MultiplyTextureYScale(int which, fixed_t delta) { SetTextureYScale(which, FixedMul(textures[which].yscale, delta)); }

	void SetLight(SWORD l) { Light = l; }

	// The interpolation of a texture part's offsets, made on first use and held once more, and
	// its release (r_interpolate.cpp).
	DInterpolation *SetInterpolation(int part);
	void StopInterpolation(int part);

	// The wall's light: the sector's light, with the side's own light and the fake contrast of
	// its direction (p_sectors.cpp). With fakecontrast given, the contrast goes there instead of
	// into the result.
	int GetLightLevel(bool foggy, int baselight, bool noabsolute = false, int *pfakecontrast = nullptr) const;

	// The side's vertices in its own direction.
	vertex_t *V1() const;
	vertex_t *V2() const;
};

//==========================================================================
//
// Lines
//
//==========================================================================

// Line flags (line_t::flags).
enum ELineFlags : unsigned
{
	ML_BLOCKING = 0x00000001,
	ML_BLOCKMONSTERS = 0x00000002,
	ML_TWOSIDED = 0x00000004,
	ML_DONTPEGTOP = 0x00000008,			// upper texture unpegged
	ML_DONTPEGBOTTOM = 0x00000010,		// lower texture unpegged
	ML_SECRET = 0x00000020,				// shown as one-sided on the automap
	ML_SOUNDBLOCK = 0x00000040,
	ML_DONTDRAW = 0x00000080,			// not on the automap
	ML_MAPPED = 0x00000100,				// already seen on the automap
	ML_REPEAT_SPECIAL = 0x00000200,
	ML_ADDTRANS = 0x00000400,			// additive translucency (after loading)
	ML_MONSTERSCANACTIVATE = 0x00002000,
	ML_BLOCK_PLAYERS = 0x00004000,
	ML_BLOCKEVERYTHING = 0x00008000,
	ML_ZONEBOUNDARY = 0x00010000,		// ends a sound zone
	ML_RAILING = 0x00020000,			// can be jumped over
	ML_BLOCK_FLOATERS = 0x00040000,
	ML_CLIP_MIDTEX = 0x00080000,
	ML_WRAP_MIDTEX = 0x00100000,
	ML_3DMIDTEX = 0x00200000,
	ML_CHECKSWITCHRANGE = 0x00400000,
	ML_FIRSTSIDEONLY = 0x00800000,
	ML_BLOCKPROJECTILE = 0x01000000,
	ML_BLOCKUSE = 0x02000000,
	ML_BLOCKSIGHT = 0x04000000,
	ML_BLOCKHITSCAN = 0x08000000,
	ML_3DMIDTEX_IMPASS = 0x10000000,

	// While the extended binary format is read, bits 10 to 12 hold the activation kind.
	ML_SPAC_SHIFT = 10,
	ML_SPAC_MASK = 0x1C00,
};

// The activation kind of an extended binary line's flags.
inline int GET_SPAC(int flags)
{
	return (flags & ML_SPAC_MASK) >> ML_SPAC_SHIFT;
}

// Activation kinds (line_t::activation).
enum
{
	SPAC_Cross = 1,			// player crosses
	SPAC_Use = 2,			// player uses
	SPAC_MCross = 4,		// monster crosses
	SPAC_Impact = 8,		// projectile hits
	SPAC_Push = 16,			// player pushes
	SPAC_PCross = 32,		// projectile crosses
	SPAC_UseThrough = 64,	// a use passes on to the line behind
	SPAC_AnyCross = 128,	// anything crosses
	SPAC_MUse = 256,		// monster uses
	SPAC_MPush = 512,		// monster pushes
	SPAC_UseBack = 1024,	// player uses from the back
};


// Aligned to a cache line, so that an array of lines (128 bytes each) keeps every line's walked
// first half within one cache line instead of straddling two.
struct alignas(64) line_t
{
	// What the blockmap walks of the position checks and traces read of every line they pass,
	// together in the first 64 bytes, with what the position checks read of a line they find
	// crossing the actor (its special and activation too); the rest only matters for lines that
	// are used, drawn or met by long traces.
	vertex_t *v1;
	fixed_t dx, dy;			// v2 - v1
	fixed_t bbox[4];		// BOXTOP ...
	int validcount;			// search stamp
	DWORD flags;			// ML_*
	sector_t *frontsector, *backsector;
	int special;
	DWORD activation;		// SPAC_*

	vertex_t *v2;
	fixed_t Alpha;			// middle-texture translucency
	int args[5];
	side_t *sidedef[2];		// front, back (null for one-sided lines)
	int locknumber;			// key lock required to activate
	TObjPtr<ASkyViewpoint> skybox;

	bool isLinePortal() const { return false; }
};

//==========================================================================
//
// BSP: segs, subsectors and nodes
//
//==========================================================================

struct seg_t
{
	vertex_t *v1;
	vertex_t *v2;
	side_t *sidedef;		// null for a miniseg
	line_t *linedef;		// null for a miniseg
	sector_t *frontsector;
	sector_t *backsector;	// null for one-sided lines
};

// Per-seg data of GL nodes.
struct glsegextra_t
{
	DWORD PartnerSeg;		// 0xFFFFFFFF none
	subsector_t *Subsector;
};

enum
{
	SSECF_DEGENERATE = 1,	// all segs lie on one line
	SSECF_DRAWN = 2,		// seen in a drawn frame (for the automap)
	SSECF_POLYORG = 4,		// holds segs of a polyobject's place in the map, before it moved
};

struct subsector_t
{
	sector_t *sector;
	FPolyNode *polys;		// polyobject pieces in the subsector
	FMiniBSP *BSP;			// small tree over the pieces, built on demand
	seg_t *firstline;
	sector_t *render_sector;
	DWORD numlines;
	int flags;

	// Builds (or rebuilds when dirty) the tree of the subsector's segs and its polyobject pieces.
	void BuildPolyBSP();
};

// A child with bit 0 set in the pointer value is a subsector (the pointer minus 1).
struct node_t
{
	fixed_t x, y, dx, dy;	// partition line
	fixed_t bbox[2][4];		// per child: top, bottom, left, right
	union
	{
		void *children[2];
		unsigned int intchildren[2];	// used by the node builders and readers
	};
};

// The small tree of one subsector that polyobjects overlap.
struct FMiniBSP
{
	bool bDirty;

	TArray<node_t> Nodes;
	TArray<seg_t> Segs;
	TArray<subsector_t> Subsectors;
	TArray<vertex_t> Verts;
};

// The link between an actor and one sector its box touches, in both the actor's and the sector's
// lists (the actor code keeps them).
struct msecnode_t
{
	sector_t *m_sector;
	AActor *m_thing;
	msecnode_t *m_tprev;	// previous sector of the thing
	msecnode_t *m_tnext;	// next sector of the thing
	msecnode_t *m_sprev;	// previous thing in the sector
	msecnode_t *m_snext;	// next thing in the sector
	bool visited;
};

#endif
