// Reading a voice's sample data at its pitch into the renderer's resample buffer (linear
// interpolation), for unlooped, looped and bidirectional data, each with and without vibrato; and
// the one-time cubic resampling of fixed-pitch samples at load time.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "timidity.h"
#include "templates.h"

namespace Timidity
{

static inline float Interpolate(const float *src, int ofs)
{
	float v1 = src[ofs >> FRACTION_BITS];
	float v2 = src[(ofs >> FRACTION_BITS) + 1];
	return v1 + (v2 - v1) * (ofs & FRACTION_MASK) * (1.f / (1 << FRACTION_BITS));
}

// Frames left before the position passes the limit, with a step of the same sign as the distance
// (64-bit, so no walk can overflow).
static inline int64_t FramesTo(int64_t limit, int64_t ofs, int64_t incr)
{
	return (limit - ofs) / incr + 1;
}

// Brings a position that ran past a loop's end back into the loop.
static inline int WrapLoop(int ofs, int ls, int le)
{
	return ls + int((int64_t(ofs) - ls) % (int64_t(le) - ls));
}

// Reflects a position that ran outside a bidirectional loop back inside it; the step's sign says
// the direction afterwards. A step longer than the loop may need several reflections: they are
// folded into one modulo.
static inline void ReflectLoop(int &ofs, int &incr, int ls, int le)
{
	int64_t len = int64_t(le) - ls;
	int64_t q = (int64_t(ofs) - ls) % (2 * len);
	if (q < 0)
	{
		q += 2 * len;
	}
	int a = abs(incr);
	if (q <= len)
	{
		ofs = int(ls + q);
		incr = a;
	}
	else
	{
		ofs = int(ls + 2 * len - q);
		incr = -a;
	}
}

// After a stretch of a bidirectional loop: a position at or past either end turns back inside,
// reflected as often as the step demands.
static inline void BounceAtLoopEnds(int &ofs, int &incr, int ls, int le)
{
	if (ofs >= le)
	{
		ofs = le - (ofs - le);
		incr = -incr;
		if (ofs < ls)
		{
			ReflectLoop(ofs, incr, ls, le);
		}
	}
	else if (ofs <= ls)
	{
		ofs = ls + (ls - ofs);
		incr = -incr;
		if (ofs > le)
		{
			ReflectLoop(ofs, incr, ls, le);
		}
	}
}

static float *rs_plain(Renderer *song, Voice *v, int *countptr)
{
	float *dest = song->resample_buffer;
	const float *src = v->sample->data;
	int ofs = v->position;
	int incr = abs(v->step);
	int le = v->sample->data_length;
	int count = *countptr;

	if (incr == 0)
	{
		incr = 1;
	}
	// A loop that was switched off may have left the position past the end; nothing is left
	// to read there.
	int64_t n = ofs > le ? 0 : FramesTo(le, ofs, incr);
	int i = int(clamp<int64_t>(n, 0, count));
	for (int j = 0; j < i; ++j)
	{
		*dest++ = Interpolate(src, ofs);
		ofs += incr;
	}
	if (ofs >= le)
	{
		v->status = 0;
		*countptr -= count - i + 1;
	}
	v->position = ofs;
	return song->resample_buffer;
}

static float *rs_loop(Renderer *song, Voice *v, int *countptr)
{
	int ofs = v->position;
	int incr = v->step;
	int le = v->sample->loop_end;
	int ls = v->sample->loop_start;
	float *dest = song->resample_buffer;
	const float *src = v->sample->data;
	int count = *countptr;

	if (incr <= 0)
	{
		incr = incr < 0 ? -incr : 1;
	}
	while (count)
	{
		if (ofs >= le)
		{
			ofs = WrapLoop(ofs, ls, le);
		}
		int i = int(MIN<int64_t>(FramesTo(le, ofs, incr), count));
		count -= i;
		while (i--)
		{
			*dest++ = Interpolate(src, ofs);
			ofs += incr;
		}
	}
	v->position = ofs;
	return song->resample_buffer;
}

static float *rs_bidir(Renderer *song, Voice *v, int count)
{
	int ofs = v->position;
	int incr = v->step;
	int le = v->sample->loop_end;
	int ls = v->sample->loop_start;
	float *dest = song->resample_buffer;
	const float *src = v->sample->data;

	if (incr == 0)
	{
		incr = 1;
	}
	// Before the loop the data plays forward.
	if (ofs < ls || (ofs == ls && incr > 0))
	{
		int a = abs(incr);
		int i = int(MIN<int64_t>(FramesTo(ls, ofs, a), count));
		count -= i;
		while (i--)
		{
			*dest++ = Interpolate(src, ofs);
			ofs += a;
		}
		incr = a;
	}
	while (count)
	{
		if (ofs > le || ofs < ls)
		{
			ReflectLoop(ofs, incr, ls, le);
		}
		int i = int(MIN<int64_t>(FramesTo(incr > 0 ? le : ls, ofs, incr), count));
		if (i <= 0)
		{
			i = 1;
		}
		count -= i;
		while (i--)
		{
			*dest++ = Interpolate(src, ofs);
			ofs += incr;
		}
		BounceAtLoopEnds(ofs, incr, ls, le);
	}
	v->step = incr;
	v->position = ofs;
	return song->resample_buffer;
}

int vib_phase_to_inc_ptr(int phase)
{
	if (phase < 16)
	{
		return 15 - phase;
	}
	else if (phase < 48)
	{
		return phase - 16;
	}
	return 79 - phase;
}

int update_vibrato(float output_rate, Voice *vp, int sign)
{
	int depth;
	int phase;
	double a;

	if (++vp->vibrato_phase >= 64)
	{
		vp->vibrato_phase = 0;
	}
	phase = vib_phase_to_inc_ptr(vp->vibrato_phase);

	if (vp->vibrato_steps[phase])
	{
		return sign ? -vp->vibrato_steps[phase] : vp->vibrato_steps[phase];
	}

	depth = vp->sample->vibrato_depth << 7;
	if (vp->vibrato_sweep)
	{
		vp->vibrato_sweep_position += vp->vibrato_sweep;
		if (vp->vibrato_sweep_position >= (1 << 16))
		{
			vp->vibrato_sweep = 0;
		}
		else
		{
			depth = int((int64_t(depth) * vp->vibrato_sweep_position) >> 16);
		}
	}

	a = double(vp->sample->sample_rate) * vp->frequency / (double(vp->sample->root_freq) * output_rate) * (1 << FRACTION_BITS);
	a *= pow(2.0, sin(0.006135923151542565 * vp->vibrato_phase * 0.015625) * depth / 98304.0);
	// The same bounds as the plain step: never 0, never beyond what the positions can hold.
	a = clamp(a, 1.0, double(1 << 24));

	int step = int(a);
	if (!vp->vibrato_sweep)
	{
		vp->vibrato_steps[phase] = step;
	}
	return sign ? -step : step;
}

static float *rs_vib_plain(Renderer *song, Voice *v, int *countptr)
{
	float *dest = song->resample_buffer;
	const float *src = v->sample->data;
	int le = v->sample->data_length;
	int ofs = v->position;
	int incr = v->step;
	int count = *countptr;
	int cc = v->vibrato_counter;

	if (incr < 0)
	{
		incr = -incr;
	}
	if (incr == 0)
	{
		incr = 1;
	}
	if (ofs > le)
	{
		// Past the end already (a loop was switched off there): the voice is done.
		v->status = 0;
		*countptr = -1;
		return song->resample_buffer;
	}
	while (count--)
	{
		if (!cc--)
		{
			cc = v->vibrato_control_ratio;
			incr = update_vibrato(song->rate, v, 0);
		}
		*dest++ = Interpolate(src, ofs);
		ofs += incr;
		if (ofs >= le)
		{
			v->status = 0;
			*countptr -= count + 1;
			break;
		}
	}
	v->vibrato_counter = cc;
	v->step = incr;
	v->position = ofs;
	return song->resample_buffer;
}

static float *rs_vib_loop(Renderer *song, Voice *v, int *countptr)
{
	int ofs = v->position;
	int incr = v->step;
	int le = v->sample->loop_end;
	int ls = v->sample->loop_start;
	float *dest = song->resample_buffer;
	const float *src = v->sample->data;
	int cc = v->vibrato_counter;
	int count = *countptr;

	if (incr <= 0)
	{
		incr = incr < 0 ? -incr : 1;
	}
	while (count)
	{
		if (cc == 0)
		{
			cc = v->vibrato_control_ratio;
			incr = update_vibrato(song->rate, v, 0);
		}
		if (ofs >= le)
		{
			ofs = WrapLoop(ofs, ls, le);
		}
		int64_t n = FramesTo(le, ofs, incr);
		int i = int(MIN<int64_t>(MIN<int64_t>(n, count), cc));
		count -= i;
		cc -= i;
		while (i--)
		{
			*dest++ = Interpolate(src, ofs);
			ofs += incr;
		}
	}
	v->vibrato_counter = cc;
	v->step = incr;
	v->position = ofs;
	return song->resample_buffer;
}

static float *rs_vib_bidir(Renderer *song, Voice *v, int count)
{
	int ofs = v->position;
	int incr = v->step;
	int le = v->sample->loop_end;
	int ls = v->sample->loop_start;
	float *dest = song->resample_buffer;
	const float *src = v->sample->data;
	int cc = v->vibrato_counter;

	if (incr == 0)
	{
		incr = 1;
	}
	// Before the loop the data plays forward.
	while (count && (ofs < ls || (ofs == ls && incr > 0)))
	{
		if (cc == 0)
		{
			cc = v->vibrato_control_ratio;
			incr = update_vibrato(song->rate, v, 0);
		}
		int a = abs(incr);
		int i = int(MIN<int64_t>(MIN<int64_t>(FramesTo(ls, ofs, a), count), cc));
		if (i <= 0)
		{
			break;
		}
		count -= i;
		cc -= i;
		while (i--)
		{
			*dest++ = Interpolate(src, ofs);
			ofs += a;
		}
		incr = a;
	}
	while (count)
	{
		if (cc == 0)
		{
			cc = v->vibrato_control_ratio;
			incr = update_vibrato(song->rate, v, incr < 0);
		}
		if (ofs > le || ofs < ls)
		{
			ReflectLoop(ofs, incr, ls, le);
		}
		int64_t n = FramesTo(incr > 0 ? le : ls, ofs, incr);
		int i = int(MIN<int64_t>(MIN<int64_t>(n, count), cc));
		if (i <= 0)
		{
			i = 1;
		}
		count -= i;
		cc -= i;
		while (i--)
		{
			*dest++ = Interpolate(src, ofs);
			ofs += incr;
		}
		BounceAtLoopEnds(ofs, incr, ls, le);
	}
	v->vibrato_counter = cc;
	v->step = incr;
	v->position = ofs;
	return song->resample_buffer;
}

float *resample_voice(Renderer *song, Voice *vp, int *countptr)
{
	int modes;

	if (vp->sample->sample_rate == 0)
	{
		// Resampled to the output rate at load time: the data plays as it is.
		int i = vp->position >> FRACTION_BITS;
		int r = (vp->sample->data_length >> FRACTION_BITS) - i;
		if (*countptr >= r)
		{
			vp->status = 0;
			*countptr = r;
		}
		else
		{
			vp->position += *countptr << FRACTION_BITS;
		}
		return vp->sample->data + i;
	}

	modes = vp->sample->modes;
	if ((vp->status & VOICE_LPE) && int64_t(vp->sample->loop_end) - vp->sample->loop_start < 2)
	{
		vp->status &= ~VOICE_LPE;
	}
	if (vp->vibrato_control_ratio)
	{
		if (vp->status & VOICE_LPE)
		{
			if (modes & PATCH_BIDIR)
			{
				return rs_vib_bidir(song, vp, *countptr);
			}
			return rs_vib_loop(song, vp, countptr);
		}
		return rs_vib_plain(song, vp, countptr);
	}
	if (vp->status & VOICE_LPE)
	{
		if (modes & PATCH_BIDIR)
		{
			return rs_bidir(song, vp, *countptr);
		}
		return rs_loop(song, vp, countptr);
	}
	return rs_plain(song, vp, countptr);
}

static const char *const note_name[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

void pre_resample(Renderer *song, Sample *sp)
{
	double a, xdiff;
	float *newdata, *dest, *src = sp->data;
	int i, count, incr, f, x;
	float v1, v2, v3, v4;

	if (sp->scale_factor != 0)
	{
		return;
	}
	cmsg(CMSG_INFO, VERB_NOISY, " * pre-resampling for note %d (%s%d)\n", sp->scale_note,
		note_name[(sp->scale_note & 127) % 12], (sp->scale_note & 127) / 12);

	a = (sp->sample_rate * note_to_freq(sp->scale_note)) / (sp->root_freq * song->rate);
	if (!(a > 0))
	{
		return;
	}
	double newlen_f = sp->data_length / a;
	if (newlen_f < 0 || newlen_f >= double(MAX_SAMPLE_FRAMES) * (1 << FRACTION_BITS))
	{
		return;
	}
	int newlen = int(newlen_f);
	count = newlen >> FRACTION_BITS;
	// Too short to resample: it plays through the ordinary resampler instead.
	if (count < 2)
	{
		return;
	}
	dest = newdata = (float *)safe_malloc((count + 2) * sizeof(float));

	incr = int((int64_t(sp->data_length) - (1 << FRACTION_BITS)) / count);
	if (incr < 0)
	{
		incr = 0;
	}
	int srclen = sp->data_length >> FRACTION_BITS;	// the last index that holds a sample (the guard)
	int64_t ofs = incr;

	// The first value is the first sample; the others a cubic through the four samples around
	// the position.
	*dest++ = src[0];
	for (i = 1; i < count - 1; ++i)
	{
		x = int(ofs >> FRACTION_BITS);
		v1 = (x > 0) ? src[x - 1] : src[x];
		v2 = src[x];
		v3 = (x + 1 <= srclen) ? src[x + 1] : src[srclen];
		v4 = (x + 2 <= srclen) ? src[x + 2] : src[srclen];
		xdiff = double(ofs & FRACTION_MASK) / (1 << FRACTION_BITS);
		*dest++ = float(v2 + (xdiff / 6.0) * (-2 * v1 - 3 * v2 + 6 * v3 - v4 +
			xdiff * (3 * (v1 - 2 * v2 + v3) + xdiff * (-v1 + 3 * (v2 - v3) + v4))));
		ofs += incr;
	}
	x = int(ofs >> FRACTION_BITS);
	if (x > srclen)
	{
		x = srclen;
	}
	f = int(ofs & FRACTION_MASK);
	if (f == 0 || x >= srclen)
	{
		*dest++ = src[x];
	}
	else
	{
		v1 = src[x];
		v2 = src[x + 1];
		*dest++ = v1 + (v2 - v1) * f / float(1 << FRACTION_BITS);
	}
	newdata[count] = newdata[count - 1];
	newdata[count + 1] = 0;

	sp->data_length = newlen;
	sp->loop_start = int(sp->loop_start / a);
	sp->loop_end = int(sp->loop_end / a);
	free(sp->data);
	sp->data = newdata;
	sp->sample_rate = 0;
}

}
