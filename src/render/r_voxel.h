// Drawing voxel models: the columns of a model are walked far to near so that no depth buffer
// is needed, each column's slabs projected to screen rectangles and drawn with the slab drawer.
// Styles other than the plain opaque one first record the covered rows of every screen column
// (and draw into an off-screen buffer), then pass those rows through the style's drawers once.
#ifndef __R_VOXEL_H__
#define __R_VOXEL_H__

#include "basictypes.h"
#include "memarena.h"

struct FVoxel;
struct vissprite_t;

// Per screen column, the covered rows as sorted, disjoint spans with gaps between them.
class FCoverageBuffer
{
public:
	struct Span
	{
		Span *NextSpan;
		short Start, Stop;	// Stop is the row after the last
	};

	explicit FCoverageBuffer(int columns);
	~FCoverageBuffer();
	FCoverageBuffer(const FCoverageBuffer &) = delete;
	FCoverageBuffer &operator=(const FCoverageBuffer &) = delete;

	// Adds rows [start, stop) to the column, merging spans it touches or overlaps. A column
	// outside the buffer or an empty range adds nothing.
	void InsertSpan(int column, int start, int stop);
	Span *AllocSpan();
	void Clear();

	FMemArena SpanArena;
	Span **Spans;
	Span *FreeSpans;
	unsigned int NumLists;
};

extern FCoverageBuffer *OffscreenCoverageBuffer;
extern BYTE *OffscreenColorBuffer;
extern int OffscreenBufferWidth, OffscreenBufferHeight;

enum
{
	DVF_OFFSCREEN = 1,
	DVF_SPANSONLY = 2,
	DVF_MIRRORED = 4,
};

// Makes the off-screen buffers fit a render target of width x height; without spans only, with
// a colour buffer.
void R_CheckOffscreenBuffer(int width, int height, bool spansonly);
void R_FreeOffscreenBuffers();

// Draws a projected voxel record between the clip arrays; slabs outside
// [minslabz, maxslabz) of the model's height are left out.
void R_DrawVisVoxel(vissprite_t *sprite, int minslabz, int maxslabz, short *cliptop, short *clipbottom);
void R_DrawVoxel(fixed_t globalposx, fixed_t globalposy, fixed_t globalposz, angle_t viewang,
	fixed_t dasprx, fixed_t daspry, fixed_t dasprz, angle_t dasprang,
	fixed_t daxscale, fixed_t dayscale, FVoxel *voxobj,
	BYTE *colormap, short *daumost, short *dadmost, int minslabz, int maxslabz, int flags);

#endif
