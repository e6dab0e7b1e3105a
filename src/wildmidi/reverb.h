// The room reverb of the second synthesizer: two sources, a listener and eight wall reflection
// points become taps of two delay lines, coloured by six-band equalisers per reflection.
#ifndef WILDMIDI_REVERB_H
#define WILDMIDI_REVERB_H

#include <stdint.h>

// The 48 equaliser filters (eight reflections of six bands, reflection-major) are kept as rows of
// one value per filter, which the per-sample loop walks straight through.
enum { RVB_FILTERS = 8 * 6 };

struct _rvb_filters
{
	// Whole numbers, held as doubles for the filter arithmetic.
	double in0[RVB_FILTERS], in1[RVB_FILTERS];		// the last two inputs, newest first
	double out0[RVB_FILTERS], out1[RVB_FILTERS];	// the last two outputs
};

struct _rvb
{
	_rvb_filters l_flt, r_flt;
	// The filter coefficients: whole numbers (1024 times the real ones), held as doubles too.
	double coeff[5][RVB_FILTERS];
	int32_t *l_buf;
	int32_t *r_buf;
	int32_t l_buf_size;
	int32_t r_buf_size;
	int32_t l_out;
	int32_t r_out;
	int32_t l_sp_in[8];
	int32_t r_sp_in[8];
	int32_t l_in[4];
	int32_t r_in[4];
};

_rvb *_WM_init_reverb(int rate, float room_x, float room_y, float listen_x, float listen_y);
void _WM_reset_reverb(_rvb *rvb);
void _WM_do_reverb(_rvb *rvb, int32_t *buffer, int size);
void _WM_free_reverb(_rvb *rvb);

#endif
