// The room reverb of the second synthesizer: two sources, a listener and eight wall reflection
// points become taps of two delay lines, coloured by six-band equalisers per reflection.
#ifndef WILDMIDI_REVERB_H
#define WILDMIDI_REVERB_H

#include <stdint.h>

struct _rvb
{
	int32_t l_buf_flt_in[8][6][2];
	int32_t l_buf_flt_out[8][6][2];
	int32_t r_buf_flt_in[8][6][2];
	int32_t r_buf_flt_out[8][6][2];
	int32_t coeff[8][6][5];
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
