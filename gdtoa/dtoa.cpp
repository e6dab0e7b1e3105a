// Correctly rounded conversion of a double to decimal digits, after Gay's method: a
// floating-point estimate wherever its error bound proves the digits right, exact big-integer
// arithmetic everywhere else, and Steele and White's digit generation for the shortest forms.
// The processor's rounding mode is never consulted; every mode rounds to nearest, ties to even.

#include <string.h>
#include "gdtoa/gdtoa.h"

namespace
{
	enum
	{
		Bias = 1023,
		P = 53,				// significand bits
		Ten_pmax = 22,		// the largest exact power of ten in tens_D2A
		Quick_max = 14,		// digits the floating-point estimate may produce

		// Past these, more digits cannot change the result: a double's exact decimal expansion
		// has at most 767 significant digits and ends by 1074 places after the point. Capping
		// keeps a huge precision from a format string from asking for a huge block.
		Max_sig_digits = 800,
		Max_places = 1100,
		// Rounding at a place this far left of the point leaves no digits for any double.
		Min_places = -400,
	};

	double FromBits(uint64_t u)
	{
		double d;
		memcpy(&d, &u, sizeof(d));
		return d;
	}

	// Drops trailing nines and increases the last remaining digit; all nines become "1" one
	// place higher. Returns the new end of the digits.
	char *RoundOff(char *s0, char *s, int &k)
	{
		while (*--s == '9')
		{
			if (s == s0)
			{
				k++;
				*s = '1';
				return s + 1;
			}
		}
		++*s;
		return s + 1;
	}

	char *StripZeros(char *s0, char *s)
	{
		while (s > s0 && s[-1] == '0') --s;
		return s;
	}
}

char *dtoa(double dd, int mode, int ndigits, int *decpt, int *sign, char **rve)
{
	uint64_t bits;
	memcpy(&bits, &dd, sizeof(bits));
	*sign = int(bits >> 63);
	bits &= ~(uint64_t(1) << 63);

	int expfield = int(bits >> 52);
	uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
	if (expfield == 0x7ff)
	{
		*decpt = 9999;
		if (mantissa == 0) return nrv_alloc_D2A("Infinity", rve, 8);
		return nrv_alloc_D2A("NaN", rve, 3);
	}
	if (bits == 0)
	{
		*decpt = 1;
		return nrv_alloc_D2A("0", rve, 1);
	}
	double d = FromBits(bits);

	if (mode < 0 || mode > 9) mode = 0;
	bool try_quick = true;
	if (mode > 5)
	{
		mode -= 4;
		try_quick = false;
	}
	if ((mode == 3 || mode == 5) && ndigits < Min_places)
	{
		*decpt = -ndigits;
		return nrv_alloc_D2A("", rve, 0);
	}
	if ((mode == 2 || mode == 4) && ndigits > Max_sig_digits) ndigits = Max_sig_digits;
	if ((mode == 3 || mode == 5) && ndigits > Max_places) ndigits = Max_places;

	int be, bbits;
	Bignum *b = d2b_D2A(d, &be, &bbits);

	// Estimate k = floor(log10(d)) from x in [1,2) and the binary exponent i, by a first-order
	// expansion of log10 around 1.5. It may be one too large; below it is checked or corrected.
	int i;
	double x;
	bool denorm;
	if (expfield != 0)
	{
		x = FromBits((uint64_t(Bias) << 52) | mantissa);
		i = expfield - Bias;
		denorm = false;
	}
	else
	{
		int top = 63;
		while (!(mantissa >> top)) --top;
		x = FromBits((uint64_t(Bias) << 52) | ((mantissa << (52 - top)) & ((uint64_t(1) << 52) - 1)));
		i = top - 1074;
		denorm = true;
	}
	double ds = (x - 1.5) * 0.289529654602168 + 0.1760912590558 + i * 0.301029995663981;
	int k = int(ds);
	if (ds < 0. && ds != k) k--;
	bool k_check = true;
	if (k >= 0 && k <= Ten_pmax)
	{
		if (d < tens_D2A[k]) k--;
		k_check = false;
	}

	// b/S = d/10^k with b = significand * 2^b2 * 5^b5 and S = 2^s2 * 5^s5.
	int b2, s2, b5, s5;
	if (be >= 0) { b2 = be; s2 = 0; }
	else { b2 = 0; s2 = -be; }
	if (k >= 0) { b5 = 0; s5 = k; s2 += k; }
	else { b2 -= k; b5 = -k; s5 = 0; }

	bool leftright = true;	// shortest-string tests
	int ilim, ilim1, bufsize;
	switch (mode)
	{
	case 0:
	case 1:
		ilim = ilim1 = -1;
		bufsize = 18;
		ndigits = 0;
		break;
	case 2:
		leftright = false;
		/* fall through */
	case 4:
		if (ndigits <= 0) ndigits = 1;
		ilim = ilim1 = bufsize = ndigits;
		break;
	default:	// 3, 5
		if (mode == 3) leftright = false;
		bufsize = ndigits + k + 1;
		ilim = bufsize;
		ilim1 = bufsize - 1;
		if (bufsize <= 0) bufsize = 1;
		break;
	}
	char *s0 = rv_alloc_D2A(bufsize);
	char *s = s0;

	Bignum *S = nullptr, *mlo = nullptr, *mhi = nullptr;
	int dig;

	if (ilim >= 0 && ilim <= Quick_max && try_quick)
	{
		// Floating-point estimate: succeeds or gives up and leaves everything as it was.
		int k0 = k, ilim0 = ilim, ieps = 2;
		double d2 = d;
		if (k > 0)
		{
			double ds2 = tens_D2A[k & 0xf];
			int j = k >> 4;
			int bi = 0;
			if (j & 0x10)
			{
				d /= bigtens_D2A[n_bigtens_D2A - 1];
				j &= 0xf;
				ieps++;
			}
			for (; j != 0; j >>= 1, bi++)
			{
				if (j & 1)
				{
					ieps++;
					ds2 *= bigtens_D2A[bi];
				}
			}
			d /= ds2;
		}
		else if (k < 0)
		{
			int j1 = -k;
			d *= tens_D2A[j1 & 0xf];
			int bi = 0;
			for (int j = j1 >> 4; j != 0; j >>= 1, bi++)
			{
				if (j & 1)
				{
					ieps++;
					d *= bigtens_D2A[bi];
				}
			}
		}
		bool failed = false;
		if (k_check && d < 1. && ilim > 0)
		{
			if (ilim1 <= 0)
			{
				failed = true;
			}
			else
			{
				ilim = ilim1;
				k--;
				d *= 10.;
				ieps++;
			}
		}
		if (!failed)
		{
			double eps = (ieps * d + 7.) * FromBits(uint64_t(Bias - 52) << 52);	// 2^-52
			if (ilim == 0)
			{
				d -= 5.;
				if (d > eps) goto one_digit;
				if (d < -eps) goto no_digits;
			}
			else if (leftright)
			{
				// Stop as soon as the digits so far are within the error of a correctly
				// rounded result of ilim digits.
				eps = 0.5 / tens_D2A[ilim - 1] - eps;
				for (int n = 0;;)
				{
					int L = int(d);
					d -= L;
					*s++ = char('0' + L);
					if (d < eps) goto ret1;
					if (1. - d < eps)
					{
						s = RoundOff(s0, s, k);
						goto ret1;
					}
					if (++n >= ilim) break;
					eps *= 10.;
					d *= 10.;
				}
			}
			else
			{
				eps *= tens_D2A[ilim - 1];
				for (int n = 1;; n++, d *= 10.)
				{
					int L = int(d);
					d -= L;
					if (d == 0.) ilim = n;
					*s++ = char('0' + L);
					if (n == ilim)
					{
						if (d > 0.5 + eps)
						{
							s = RoundOff(s0, s, k);
							goto ret1;
						}
						if (d < 0.5 - eps)
						{
							s = StripZeros(s0, s);
							goto ret1;
						}
						break;
					}
				}
			}
		}
		s = s0;
		d = d2;
		k = k0;
		ilim = ilim0;
	}

	if (be >= 0 && k <= Quick_max)
	{
		// A whole number below 10^15: exact in doubles.
		double ds2 = tens_D2A[k];
		if (ndigits < 0 && ilim <= 0)
		{
			if (ilim < 0 || d <= 5 * ds2) goto no_digits;
			goto one_digit;
		}
		for (int n = 1;; n++, d *= 10.)
		{
			int L = int(d / ds2);
			d -= L * ds2;
			*s++ = char('0' + L);
			if (d == 0.) break;
			if (n == ilim)
			{
				d += d;
				if (d > ds2 || (d == ds2 && (L & 1))) s = RoundOff(s0, s, k);
				else s = StripZeros(s0, s);
				break;
			}
		}
		goto ret1;
	}

	{
		// Exact path.
		int m2 = b2, m5 = b5;
		bool pow2_case = false;
		if (leftright)
		{
			// Scale so that half the gap to the neighbouring doubles is the integer 1 (2^m2 *
			// 5^m5 once the powers are applied).
			int shift = denorm ? be + (Bias + (P - 1) - 1 + 1) : 1 + P - bbits;
			b2 += shift;
			s2 += shift;
			mhi = i2b_D2A(1);
			// At a power of two the lower neighbour is half as far away as the upper one.
			if (mantissa == 0 && expfield > 1)
			{
				b2 += 1;
				s2 += 1;
				pow2_case = true;
			}
		}
		if (m2 > 0 && s2 > 0)
		{
			int common = m2 < s2 ? m2 : s2;
			b2 -= common;
			m2 -= common;
			s2 -= common;
		}
		if (b5 > 0)
		{
			if (leftright) mhi = pow5mult_D2A(mhi, m5);
			b = pow5mult_D2A(b, b5);
		}
		S = i2b_D2A(1);
		if (s5 > 0) S = pow5mult_D2A(S, s5);

		// Shift so that S's top word has exactly 4 leading zero bits: every quotient digit is
		// then 0 to 9 and quorem's estimate from the top words is at most one short.
		int sbits = (s5 > 0 ? 32 * S->wds - hi0bits_D2A(S->x[S->wds - 1]) : 1) + s2;
		int norm = (28 - (sbits & 31)) & 31;
		b2 += norm;
		m2 += norm;
		s2 += norm;
		if (b2 > 0) b = lshift_D2A(b, b2);
		if (s2 > 0) S = lshift_D2A(S, s2);
		if (leftright && m2 > 0) mhi = lshift_D2A(mhi, m2);

		if (k_check && cmp_D2A(b, S) < 0)
		{
			k--;
			b = multadd_D2A(b, 10, 0);
			if (leftright) mhi = multadd_D2A(mhi, 10, 0);
			ilim = ilim1;
		}
		if (ilim <= 0 && (mode == 3 || mode == 5))
		{
			if (ilim < 0) goto no_digits;
			S = multadd_D2A(S, 5, 0);
			if (cmp_D2A(b, S) <= 0) goto no_digits;
			goto one_digit;
		}

		if (leftright)
		{
			mlo = mhi;
			if (pow2_case)
			{
				mhi = Balloc_D2A(mlo->k);
				mhi->sign = mlo->sign;
				mhi->wds = mlo->wds;
				memcpy(mhi->x, mlo->x, mlo->wds * sizeof(ULong));
				mhi = lshift_D2A(mhi, 1);
			}
			// A boundary reads back as this double only when its significand is even.
			bool boundary_ok = mode != 1 && !(mantissa & 1);
			for (int n = 1;; n++)
			{
				dig = int(quorem_D2A(b, S)) + '0';
				// Truncating here is within the interval when b < mlo; rounding up is
				// when b + mhi > S.
				int j = cmp_D2A(b, mlo);
				Bignum *delta = diff_D2A(S, mhi);
				int j1 = delta->sign ? 1 : cmp_D2A(b, delta);
				Bfree_D2A(delta);
				bool low_ok = j < 0 || (j == 0 && boundary_ok);
				bool high_ok = j1 > 0 || (j1 == 0 && boundary_ok);
				if (low_ok && high_ok)
				{
					b = lshift_D2A(b, 1);
					int c = cmp_D2A(b, S);
					if (c > 0 || (c == 0 && (dig & 1))) low_ok = false;
					else high_ok = false;
				}
				if (low_ok)
				{
					*s++ = char(dig);
					goto ret;
				}
				if (high_ok)
				{
					*s++ = char(dig);
					s = RoundOff(s0, s, k);
					goto ret;
				}
				*s++ = char(dig);
				if (n == ilim) break;
				b = multadd_D2A(b, 10, 0);
				if (mlo == mhi)
				{
					mlo = mhi = multadd_D2A(mhi, 10, 0);
				}
				else
				{
					mlo = multadd_D2A(mlo, 10, 0);
					mhi = multadd_D2A(mhi, 10, 0);
				}
			}
		}
		else
		{
			for (int n = 1;; n++)
			{
				dig = int(quorem_D2A(b, S)) + '0';
				*s++ = char(dig);
				if (b->wds <= 1 && b->x[0] == 0) goto ret;
				if (n >= ilim) break;
				b = multadd_D2A(b, 10, 0);
			}
		}

		// Round the last digit by the remainder: more than half, or half with an odd digit.
		b = lshift_D2A(b, 1);
		int j = cmp_D2A(b, S);
		if (j > 0 || (j == 0 && (dig & 1))) s = RoundOff(s0, s, k);
		else s = StripZeros(s0, s);
		goto ret;
	}

no_digits:
	k = -1 - ndigits;
	goto ret;

one_digit:
	*s++ = '1';
	k++;

ret:
	Bfree_D2A(S);
	if (mhi != nullptr)
	{
		if (mlo != nullptr && mlo != mhi) Bfree_D2A(mlo);
		Bfree_D2A(mhi);
	}

ret1:
	Bfree_D2A(b);
	*s = 0;
	*decpt = k + 1;
	if (rve != nullptr) *rve = s;
	return s0;
}
