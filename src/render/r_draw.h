// The drawers: the innermost loops of the software renderer, which write pixels of the 8-bit
// canvas. Each takes its inputs from the drawer registers below (dc_ for columns, ds_ for spans),
// which the caller fills before the call; the drawers check nothing, so rows, columns and texture
// rows are the caller's to keep inside the canvas and the texture.
#ifndef __R_DRAW_H__
#define __R_DRAW_H__

#include "basictypes.h"

// Views are at most this large.
enum
{
	MAXWIDTH = 5760,
	MAXHEIGHT = 3600,
};

// Canvas addressing, kept by the frame set-up: pixel (x, y) of the view is
// dc_destorg + ylookup[y] + x.
extern BYTE *dc_destorg;
extern int ylookup[MAXHEIGHT];
extern int dc_pitch;

// Column registers.
extern int dc_x, dc_yl, dc_yh, dc_count;
extern BYTE *dc_dest;
extern const BYTE *dc_source;
extern fixed_t dc_texturefrac, dc_iscale, dc_texturemid;
extern BYTE *dc_colormap;
extern BYTE *dc_translation;
extern int dc_color;
extern DWORD dc_srccolor;
extern DWORD *dc_srcblend, *dc_destblend;

// Four-column wall registers.
extern DWORD vplce[4], vince[4];
extern BYTE *palookupoffse[4];
extern const BYTE *bufplce[4];
extern int vlinebits, mvlinebits, tmvlinebits;

// Span registers.
extern int ds_y, ds_x1, ds_x2;
extern DWORD ds_xfrac, ds_yfrac, ds_xstep, ds_ystep;
extern int ds_xbits, ds_ybits;
extern const BYTE *ds_source;
extern BYTE *ds_colormap;
extern int ds_color;

extern BYTE *slabcolormap;

// The fuzz pattern: offsets of one canvas row up or down, the next one to use, and the last row
// the fuzz drawer may draw.
extern int fuzzoffset[50];
extern int fuzzpos;
extern int fuzzviewheight;

typedef void (*ColumnFunc)();
typedef void (*SpanFunc)();
typedef DWORD (*VlineFunc)();
typedef void (*Vline4Func)();
typedef void (*Vline4RaggedFunc)(const int *top, const int *bottom);

// The drawers in use, set by R_InitColumnDrawers.
extern ColumnFunc R_DrawColumn, R_DrawFuzzColumn, R_DrawTranslatedColumn, R_DrawShadedColumn;
extern SpanFunc R_DrawSpan, R_DrawSpanMasked, R_DrawSpanTranslucent, R_DrawSpanMaskedTranslucent,
	R_DrawSpanAddClamp, R_DrawSpanMaskedAddClamp;
extern VlineFunc dovline1, doprevline1, domvline1;
extern Vline4Func dovline4, domvline4;

// The selectors, chosen per frame and per object.
extern ColumnFunc colfunc, basecolfunc, fuzzcolfunc, transcolfunc;
extern SpanFunc spanfunc;

void R_InitColumnDrawers();
void R_InitFuzzTable(int fuzzoff);
void R_SetSpanSource(const BYTE *pixels);
void R_SetSpanColormap(BYTE *colormap);
void setupvline(int fracbits);
void setupmvline(int fracbits);
void setuptmvline(int fracbits);
void R_SetupDrawSlabC(BYTE *colormap);

// Column drawers.
void R_DrawColumnP_C();
void R_DrawTranslatedColumnP_C();
void R_FillColumnP();
void R_DrawAddColumnP_C();
void R_DrawTlatedAddColumnP_C();
void R_FillAddColumn();
void R_DrawAddClampColumnP_C();
void R_DrawAddClampTranslatedColumnP_C();
void R_FillAddClampColumn();
void R_DrawSubClampColumnP_C();
void R_DrawSubClampTranslatedColumnP_C();
void R_FillSubClampColumn();
void R_DrawRevSubClampColumnP_C();
void R_DrawRevSubClampTranslatedColumnP_C();
void R_FillRevSubClampColumn();
void R_DrawShadedColumnP_C();
void R_DrawFuzzColumnP_C();

// Span drawers.
void R_DrawSpanP_C();
void R_DrawSpanMaskedP_C();
void R_DrawSpanTranslucentP_C();
void R_DrawSpanMaskedTranslucentP_C();
void R_DrawSpanAddClampP_C();
void R_DrawSpanMaskedAddClampP_C();
void R_FillSpan();

// Wall line drawers: one column returns the texture position after its last pixel; four
// columns advance vplce.
DWORD vlinec1();
void vlinec4();
DWORD mvlinec1();
void mvlinec4();
DWORD tmvline1_add();
void tmvline4_add();
DWORD tmvline1_addclamp();
void tmvline4_addclamp();
DWORD tmvline1_subclamp();
void tmvline4_subclamp();
DWORD tmvline1_revsubclamp();
void tmvline4_revsubclamp();
// The four-column drawer for four runs of rows top[i] to bottom[i] (exclusive) that share at
// least one row, for the drawer line4, or null: dc_dest is the first of the rows, vplce each
// column's position at its own first row.
Vline4RaggedFunc R_RaggedWallDrawer(Vline4Func line4);

// The four-column path of masked objects: a group of four neighbouring columns is first written
// into a small buffer, four bytes a row (pre stage, no light map), then lit, translated or
// blended onto the canvas (post stages), rows that all four share as one four-byte strip.
// Calling order for one group: rt_initcols, then for each column set dc_x and the column
// registers and call hcolfunc_pre (or R_DrawMaskedColumnHoriz), then rt_draw4cols(first column).
typedef void (*HColumnPost1)(int hx, int sx, int yl, int yh);
typedef void (*HColumnPost4)(int sx, int yl, int yh);
enum
{
	// Runs one column can record in one group; later runs of that column are not drawn.
	MAXHORIZRUNS = MAXHEIGHT / 2,
};
extern BYTE dc_tempbuff[MAXHEIGHT * 4];
extern BYTE *dc_temp;
// Per column, the recorded runs as pairs (first row, last row), with room for the end marker.
extern unsigned int dc_tspans[4][MAXHORIZRUNS * 2 + 2];
extern unsigned int *dc_ctspan[4];
extern unsigned int *horizspan[4];

extern ColumnFunc hcolfunc_pre, R_DrawColumnHoriz;
extern HColumnPost1 hcolfunc_post1;
extern HColumnPost4 hcolfunc_post4, rt_map4cols;
// The stages to use instead when every column of the object takes the same light map (see
// R_LightInBuffer); a null pre stage keeps the three above.
extern ColumnFunc hcolfunc_litpre;
extern HColumnPost1 hcolfunc_litpost1;
extern HColumnPost4 hcolfunc_litpost4;

// Starts a group in buffer (the built-in one when null).
void rt_initcols(BYTE *buffer = nullptr);
// Draws the runs recorded for columns sx .. sx + 3.
void rt_draw4cols(int sx);
// Pre stages: record the run dc_yl .. dc_yl + dc_count - 1 of column dc_x AND 3.
void R_DrawColumnHorizP_C();
void R_FillColumnHorizP();
// Pre stages that write the lit texel (after the translation): the light map is looked up once
// per pixel instead of once per pixel and again when the rows are unpacked.
void R_DrawColumnHorizLitP_C();
void R_DrawTlatedColumnHorizLitP_C();
// Translate buffer rows in place, one column or all four.
void rt_Translate1col(const BYTE *translation, int hx, int yl, int yh);
void rt_Translate4cols(const BYTE *translation, int yl, int yh);

// Post stages, one column (buffer column hx onto screen column sx) and four columns (onto
// sx .. sx + 3), rows yl to yh inclusive.
void rt_copy1col_c(int hx, int sx, int yl, int yh);
void rt_map1col_c(int hx, int sx, int yl, int yh);
void rt_tlate1col(int hx, int sx, int yl, int yh);
void rt_add1col(int hx, int sx, int yl, int yh);
void rt_tlateadd1col(int hx, int sx, int yl, int yh);
void rt_shaded1col(int hx, int sx, int yl, int yh);
void rt_addclamp1col(int hx, int sx, int yl, int yh);
void rt_tlateaddclamp1col(int hx, int sx, int yl, int yh);
void rt_subclamp1col(int hx, int sx, int yl, int yh);
void rt_tlatesubclamp1col(int hx, int sx, int yl, int yh);
void rt_revsubclamp1col(int hx, int sx, int yl, int yh);
void rt_tlaterevsubclamp1col(int hx, int sx, int yl, int yh);
// The fixed-colour blends, which blend dc_srccolor whatever the buffer holds.
void rt_filladd1col(int hx, int sx, int yl, int yh);
void rt_filladdclamp1col(int hx, int sx, int yl, int yh);
void rt_fillsubclamp1col(int hx, int sx, int yl, int yh);
void rt_fillrevsubclamp1col(int hx, int sx, int yl, int yh);
void rt_copy4cols_c(int sx, int yl, int yh);
// Post stages of a buffer that the pre stage lit: the blend alone.
void rt_litadd1col(int hx, int sx, int yl, int yh);
void rt_litshaded1col(int hx, int sx, int yl, int yh);
void rt_litaddclamp1col(int hx, int sx, int yl, int yh);
void rt_litsubclamp1col(int hx, int sx, int yl, int yh);
void rt_litrevsubclamp1col(int hx, int sx, int yl, int yh);
void rt_litadd4cols(int sx, int yl, int yh);
void rt_litshaded4cols(int sx, int yl, int yh);
void rt_litaddclamp4cols(int sx, int yl, int yh);
void rt_litsubclamp4cols(int sx, int yl, int yh);
void rt_litrevsubclamp4cols(int sx, int yl, int yh);
void rt_map4cols_c(int sx, int yl, int yh);
void rt_tlate4cols(int sx, int yl, int yh);
void rt_add4cols_c(int sx, int yl, int yh);
void rt_tlateadd4cols(int sx, int yl, int yh);
void rt_shaded4cols_c(int sx, int yl, int yh);
void rt_addclamp4cols_c(int sx, int yl, int yh);
void rt_tlateaddclamp4cols(int sx, int yl, int yh);
void rt_subclamp4cols(int sx, int yl, int yh);
void rt_tlatesubclamp4cols(int sx, int yl, int yh);
void rt_revsubclamp4cols(int sx, int yl, int yh);
void rt_tlaterevsubclamp4cols(int sx, int yl, int yh);
void rt_filladd4cols(int sx, int yl, int yh);
void rt_filladdclamp4cols(int sx, int yl, int yh);
void rt_fillsubclamp4cols(int sx, int yl, int yh);
void rt_fillrevsubclamp4cols(int sx, int yl, int yh);

// Drawer selection for render styles.
enum ESPSResult
{
	DontDraw,	// the object changes nothing
	DoDraw0,	// drawn one column at a time through colfunc
	DoDraw1,	// the four-column path may be used too
};
union FRenderStyle;
struct FDynamicColormap;
extern BYTE shadetables[32 * 16 * 256];
extern FDynamicColormap ShadeFakeColormap[16];
extern BYTE identitymap[256];
// Builds the shade tables of the shaded styles; once, at renderer start-up.
void R_InitShadeMaps();
// Selects the drawers and registers for one object; R_FinishSetPatchStyle must follow once it is
// drawn, whatever the result. color is 0xIIRRGGBB: the shaded styles use the index byte II.
ESPSResult R_SetPatchStyle(FRenderStyle style, fixed_t alpha, int translation, DWORD color);
void R_FinishSetPatchStyle();
// After R_SetPatchStyle, for an object whose columns all take the light map in dc_colormap
// (sprites, not walls): the four-column path lights the buffer as it fills it.
void R_LightInBuffer();
// After R_LightInBuffer: whether the four-column path gains anything for the object. One whose
// lit buffer is only copied onto the canvas is drawn the same by the one-column drawer, which
// puts the same texels into each column in the same order without the buffer's extra store and
// load of every pixel.
bool R_ColumnGroupsPayOff();
// The blend part of the selection; false when nothing is to be drawn.
bool R_SetBlendFunc(int op, fixed_t fglevel, fixed_t bglevel, int flags);
// The translucent masked wall drawers that match colfunc; false for any other colfunc.
bool R_GetTransMaskDrawers(VlineFunc *drawCol1, Vline4Func *drawCol4);

// A voxel slab of dx pixels (at least 1) by dy rows.
void R_DrawSlabC(int dx, fixed_t v, int dy, fixed_t vi, const BYTE *vptr, BYTE *p);

#endif
