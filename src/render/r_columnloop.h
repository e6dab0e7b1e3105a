// The inner loops of the one-column drawers and of the pre stage of the four-column ones, taking
// their registers as arguments: the drawers read them from the globals, the masked-column walk
// calls the common ones straight with its own locals, so that a short post costs no call through
// a pointer and no round trip of a dozen registers through memory. Internal to the drawers.
#ifndef __R_COLUMNLOOP_H__
#define __R_COLUMNLOOP_H__

#include "basictypes.h"
#include "r_draw.h"

namespace columnloop
{

// The texel source of a column: the light map, optionally after a translation.
struct Plain { static BYTE Texel(const BYTE *cmap, const BYTE *, BYTE t) { return cmap[t]; } };
struct Translated { static BYTE Texel(const BYTE *cmap, const BYTE *tr, BYTE t) { return cmap[tr[t]]; } };

template<class Source>
inline void Opaque(BYTE *dest, int count, const BYTE *source, const BYTE *colormap, const BYTE *translation,
	fixed_t frac, fixed_t step, int pitch)
{
	if (count <= 0) return;
	do
	{
		*dest = Source::Texel(colormap, translation, source[frac >> FRACBITS]);
		dest += pitch;
		frac += step;
	} while (--count);
}

template<class Source, class Op>
inline void Blend(BYTE *dest, int count, const BYTE *source, const BYTE *colormap, const BYTE *translation,
	const DWORD *fg, const DWORD *bg, fixed_t frac, fixed_t step, int pitch)
{
	if (count <= 0) return;
	do
	{
		*dest = Op::Blend(fg[Source::Texel(colormap, translation, source[frac >> FRACBITS])], bg[*dest]);
		dest += pitch;
		frac += step;
	} while (--count);
}

// What the pre stage of the four-column drawers stores for a texel: the texel itself, or, for an
// object whose columns all take one light map, the texel lit (after its translation) so that the
// post stages only copy or blend.
enum class Texel { Raw, Lit, TranslatedLit };

// Records the run [yl, yl + count) of buffer column c; the run's first buffer byte, or null when
// the column has no room for another run.
inline BYTE *RecordRun(int c, int yl, int count)
{
	unsigned int *span = dc_ctspan[c];
	if (span - dc_tspans[c] >= MAXHORIZRUNS * 2) return nullptr;
	span[0] = unsigned(yl);
	span[1] = unsigned(yl + count - 1);
	dc_ctspan[c] = span + 2;
	return dc_temp + yl * 4 + c;
}

template<Texel Kind>
inline void IntoBuffer(int c, int yl, int count, const BYTE *source, const BYTE *colormap, const BYTE *translation,
	fixed_t frac, fixed_t step)
{
	if (count <= 0) return;
	BYTE *dest = RecordRun(c, yl, count);
	if (dest == nullptr) return;
	do
	{
		const BYTE texel = source[frac >> FRACBITS];
		if (Kind == Texel::Raw) *dest = texel;
		else *dest = colormap[Kind == Texel::TranslatedLit ? translation[texel] : texel];
		dest += 4;
		frac += step;
	} while (--count);
}

}

#endif
