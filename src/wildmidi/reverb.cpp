// The room reverb: paths from the two sources over eight wall points to the listener become
// delay taps; what comes back is equalised per wall and band, added in and fed back crosswise.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "reverb.h"

static const double SpeedOfSound = 340.29;
static const double BandFreq[6] = { 125, 250, 500, 1000, 2000, 4000 };
static const double Absorption[6] = { -0.00044, -0.00131, -0.002728, -0.004665, -0.009887, -0.029665 };
static const double GainYWalls[6] = { -1.839, -6.205, -8.891, -12.059, -15.935, -20.942 };
static const double GainXWalls[6] = { -0.131, -6.205, -12.059, -20.933, -20.933, -15.944 };

void _WM_reset_reverb(_rvb *rvb)
{
	if (rvb == nullptr)
	{
		return;
	}
	memset(rvb->l_buf, 0, sizeof(int32_t) * (size_t(rvb->l_buf_size) + 1));
	memset(rvb->r_buf, 0, sizeof(int32_t) * (size_t(rvb->r_buf_size) + 1));
	memset(&rvb->l_flt, 0, sizeof(rvb->l_flt));
	memset(&rvb->r_flt, 0, sizeof(rvb->r_flt));
}

static double Dist(double x1, double y1, double x2, double y2)
{
	return sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

_rvb *_WM_init_reverb(int rate, float room_x, float room_y, float listen_x, float listen_y)
{
	_rvb *rvb = (_rvb *)calloc(1, sizeof(_rvb));
	if (rvb == nullptr)
	{
		return nullptr;
	}
	double W = room_x, H = room_y, lx = listen_x, ly = listen_y, R = rate;
	double src[2][2] = { { W / 4, H / 10 }, { 3 * W / 4, H / 10 } };
	double pts[8][2] =
	{
		{ W / 3, 0 }, { 0, H / 3 }, { 0, 2 * H / 3 }, { W / 3, H },
		{ 2 * W / 3, H }, { W, 2 * H / 3 }, { W, H / 3 }, { 2 * W / 3, 0 },
	};
	double dL = Dist(src[0][0], src[0][1], lx, ly);
	double dR = Dist(src[1][0], src[1][1], lx, ly);
	double maxL = dL > 0 ? dL : 0, maxR = dR > 0 ? dR : 0;
	double eL[8], eR[8], l2[8];
	for (int j = 0; j < 8; ++j)
	{
		double lj = Dist(lx, ly, pts[j][0], pts[j][1]);
		eL[j] = lj + Dist(src[0][0], src[0][1], pts[j][0], pts[j][1]) - dL;
		eR[j] = lj + Dist(src[1][0], src[1][1], pts[j][0], pts[j][1]) - dR;
		double &mx = j < 4 ? maxL : maxR;
		if (eL[j] > mx) mx = eL[j];
		if (eR[j] > mx) mx = eR[j];
		l2[j] = lj * 2;
		if (l2[j] > mx) mx = l2[j];
		const double *surface = (j == 0 || j == 3 || j == 4 || j == 7) ? GainYWalls : GainXWalls;
		for (int i = 0; i < 6; ++i)
		{
			double gain = surface[i] + Absorption[i] * l2[j];
			double omega = 2 * M_PI * BandFreq[i] / R;
			double sn = sin(omega), cs = cos(omega);
			double alpha = sn * sinh(log(2.0) / 2 * 2 * omega / sn);
			double A = pow(10.0, gain / 40);
			double b0 = 1 + alpha * A, b1 = -2 * cs, b2 = 1 - alpha * A;
			double a0 = 1 + alpha / A, a1 = -2 * cs, a2 = 1 - alpha / A;
			int32_t c[5] = { int32_t(b0 / a0 * 1024.0), int32_t(b1 / a0 * 1024.0), int32_t(b2 / a0 * 1024.0),
				int32_t(a1 / a0 * 1024.0), int32_t(a2 / a0 * 1024.0) };
			// Truncation can leave a low band's pole on or past z = 1 at some rates (32000 Hz, say),
			// where the filter's output grows until it overflows; such a pole is pulled just inside.
			// One on z = 1 that a zero there cancels stays: its output stays bounded.
			int32_t at1 = 1024 + c[3] + c[4];
			if (at1 < 0 || (at1 == 0 && c[0] + c[1] + c[2] != 0))
			{
				c[3] += 1 - at1;
			}
			for (int k = 0; k < 5; ++k)
			{
				rvb->coeff[k][j * 6 + i] = double(c[k]);
			}
		}
	}
	auto T = [&](double d) { return int32_t(R * (d / SpeedOfSound)); };
	rvb->l_buf_size = T(maxL);
	rvb->r_buf_size = T(maxR);
	rvb->l_buf = (int32_t *)calloc(size_t(rvb->l_buf_size) + 1, sizeof(int32_t));
	rvb->r_buf = (int32_t *)calloc(size_t(rvb->r_buf_size) + 1, sizeof(int32_t));
	if (rvb->l_buf == nullptr || rvb->r_buf == nullptr)
	{
		_WM_free_reverb(rvb);
		return nullptr;
	}
	for (int i = 0; i < 8; ++i)
	{
		rvb->l_sp_in[i] = T(eL[i]);
		rvb->r_sp_in[i] = T(eR[i]);
	}
	for (int i = 0; i < 4; ++i)
	{
		rvb->l_in[i] = T(l2[i]);
		rvb->r_in[i] = T(l2[i + 4]);
	}
	_WM_reset_reverb(rvb);
	return rvb;
}

void _WM_free_reverb(_rvb *rvb)
{
	if (rvb != nullptr)
	{
		free(rvb->l_buf);
		free(rvb->r_buf);
		free(rvb);
	}
}

static inline void Advance(int32_t &pos, int32_t size)
{
	if (++pos >= size) pos = 0;
}

// Writes at a tap; a tap equal to the line's size writes the spare entry, which is never read.
void _WM_do_reverb(_rvb *rvb, int32_t *buffer, int size)
{
	if (rvb == nullptr || rvb->l_buf_size <= 0 || rvb->r_buf_size <= 0)
	{
		return;
	}
	for (int f = 0; f + 1 < size; f += 2)
	{
		int32_t iL = buffer[f] / 64, iR = buffer[f + 1] / 64;
		for (int k = 0; k < 4; ++k)
		{
			rvb->l_buf[rvb->l_sp_in[k]] += iL;
			rvb->l_buf[rvb->r_sp_in[k]] += iR;
			rvb->r_buf[rvb->l_sp_in[k + 4]] += iL;
			rvb->r_buf[rvb->r_sp_in[k + 4]] += iR;
			Advance(rvb->l_sp_in[k], rvb->l_buf_size);
			Advance(rvb->r_sp_in[k], rvb->l_buf_size);
			Advance(rvb->l_sp_in[k + 4], rvb->r_buf_size);
			Advance(rvb->r_sp_in[k + 4], rvb->r_buf_size);
		}
		int32_t tL = rvb->l_buf[rvb->l_out];
		rvb->l_buf[rvb->l_out] = 0;
		Advance(rvb->l_out, rvb->l_buf_size);
		int32_t tR = rvb->r_buf[rvb->r_out];
		rvb->r_buf[rvb->r_out] = 0;
		Advance(rvb->r_out, rvb->r_buf_size);
		// The filters run side by side on the same input; their outputs, an eighth each, are
		// summed with wrapping, so the order of the sum does not matter. The products and their
		// sum stay far below 2^53, so doubles hold them exactly and the truncated quotient is the
		// integer one; doubles let the loop run two filters at a time.
		uint32_t sumL = 0, sumR = 0;
		_rvb_filters &fl = rvb->l_flt, &fr = rvb->r_flt;
		const double dL = tL, dR = tR;
		for (int n = 0; n < RVB_FILTERS; ++n)
		{
			double c0 = rvb->coeff[0][n], c1 = rvb->coeff[1][n], c2 = rvb->coeff[2][n], c3 = rvb->coeff[3][n], c4 = rvb->coeff[4][n];
			int32_t oL = int32_t((dL * c0 + fl.in0[n] * c1 + fl.in1[n] * c2 - fl.out0[n] * c3 - fl.out1[n] * c4) / 1024);
			int32_t oR = int32_t((dR * c0 + fr.in0[n] * c1 + fr.in1[n] * c2 - fr.out0[n] * c3 - fr.out1[n] * c4) / 1024);
			fl.in1[n] = fl.in0[n];
			fl.in0[n] = dL;
			fl.out1[n] = fl.out0[n];
			fl.out0[n] = oL;
			fr.in1[n] = fr.in0[n];
			fr.in0[n] = dR;
			fr.out1[n] = fr.out0[n];
			fr.out0[n] = oR;
			sumL += uint32_t(oL / 8);
			sumR += uint32_t(oR / 8);
		}
		buffer[f] = int32_t(uint32_t(buffer[f]) + sumL);
		buffer[f + 1] = int32_t(uint32_t(buffer[f + 1]) + sumR);
		int32_t fL = buffer[f + 1] / 64, fR = buffer[f] / 64;
		for (int k = 0; k < 4; ++k)
		{
			rvb->l_buf[rvb->l_in[k]] += fL;
			rvb->r_buf[rvb->r_in[k]] += fR;
			Advance(rvb->l_in[k], rvb->l_buf_size);
			Advance(rvb->r_in[k], rvb->r_buf_size);
		}
	}
}
