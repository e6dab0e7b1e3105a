// Result strings of the double-to-text conversion and its quotient digit.
//
// A result string lives inside a big-number block: the block's first int holds its size class
// and the characters follow it, so freedtoa finds the block from the string alone.

#include <string.h>
#include "gdtoa/gdtoa.h"

char *rv_alloc_D2A(int i)
{
	// The characters start after the leading int and may run to the end of the block.
	int k = 0;
	for (int j = sizeof(ULong); int(sizeof(Bignum) - sizeof(ULong) - sizeof(int)) + j <= i; j <<= 1)
	{
		k++;
	}
	int *r = reinterpret_cast<int *>(Balloc_D2A(k));
	*r = k;
	return reinterpret_cast<char *>(r + 1);
}

char *nrv_alloc_D2A(const char *s, char **rve, int n)
{
	char *rv = rv_alloc_D2A(n);
	char *t = rv;
	for (int i = 0; i < n; ++i) *t++ = s[i];
	*t = 0;
	if (rve != nullptr) *rve = t;
	return rv;
}

void freedtoa(char *s)
{
	if (s == nullptr) return;
	Bignum *b = reinterpret_cast<Bignum *>(reinterpret_cast<int *>(s) - 1);
	int k;
	memcpy(&k, b, sizeof(int));
	b->k = k;
	b->maxwds = 1 << k;
	Bfree_D2A(b);
}

// The next decimal digit of b / S, leaving b - q*S in b. The caller keeps S's top word below
// 2^28 and b below 10*S, so the estimate from the top words is at most one short.
ULong quorem_D2A(Bignum *b, Bignum *S)
{
	int n = S->wds;
	if (b->wds < n) return 0;

	ULong *sx = S->x;
	ULong *bx = b->x;
	ULong q = bx[n - 1] / (sx[n - 1] + 1);
	if (q != 0)
	{
		uint64_t borrow = 0, carry = 0;
		for (int i = 0; i < n; ++i)
		{
			uint64_t ys = uint64_t(sx[i]) * q + carry;
			carry = ys >> 32;
			uint64_t y = uint64_t(bx[i]) - ULong(ys) - borrow;
			borrow = (y >> 32) & 1;
			bx[i] = ULong(y);
		}
		while (n > 1 && bx[n - 1] == 0) --n;
		b->wds = n;
	}
	if (cmp_D2A(b, S) >= 0)
	{
		q++;
		n = S->wds;
		uint64_t borrow = 0;
		for (int i = 0; i < n; ++i)
		{
			uint64_t y = uint64_t(bx[i]) - sx[i] - borrow;
			borrow = (y >> 32) & 1;
			bx[i] = ULong(y);
		}
		while (n > 1 && bx[n - 1] == 0) --n;
		b->wds = n;
	}
	return q;
}
