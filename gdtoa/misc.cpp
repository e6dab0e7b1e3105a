// Block allocator and arbitrary-precision arithmetic for the double-to-text conversion.
//
// Numbers live in blocks of 2^k 32-bit words. Blocks of classes 0 to 9 are recycled through free
// lists, the first ones cut from a small private pool, so after the first conversions no call
// reaches the C library. All of this state is per thread: the sound thread may format text while
// the main thread does. When a thread ends, the blocks it took from the C library are returned.

#include <stdlib.h>
#include <string.h>
#include <new>
#include "gdtoa/gdtoa.h"

const double tens_D2A[] = {
	1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
	1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19,
	1e20, 1e21, 1e22
};

const double bigtens_D2A[] = { 1e16, 1e32, 1e64, 1e128, 1e256 };

namespace
{
	enum
	{
		Kmax = 9,				// largest class kept on a free list
		PRIVATE_UNITS = 288,	// 2304 bytes of pool, in 8-byte units
	};

	// Trivially destructible so that a conversion made while the thread's other objects are
	// being destroyed (a message printed from a static destructor) still finds valid storage.
	struct D2AState
	{
		Bignum *freelist[Kmax + 1];
		Bignum *p5s;			// 625, 625^2, 625^4, ... chained through next
		unsigned pmem_next;		// next free 8-byte unit of private_mem
		bool reaped;			// the thread's exit handler has run: leave it alone
		double private_mem[PRIVATE_UNITS];
	};

	thread_local D2AState State;

	bool InPool(const D2AState &st, const Bignum *b)
	{
		const char *p = reinterpret_cast<const char *>(b);
		const char *lo = reinterpret_cast<const char *>(st.private_mem);
		return p >= lo && p < lo + sizeof(st.private_mem);
	}

	void FreeChain(const D2AState &st, Bignum *b)
	{
		while (b != nullptr)
		{
			Bignum *next = b->next;
			if (!InPool(st, b)) free(b);
			b = next;
		}
	}

	// Gives the blocks of a finished thread back to the C library and empties its lists.
	struct D2AReaper
	{
		bool armed = false;
		~D2AReaper()
		{
			D2AState &st = State;
			st.reaped = true;
			for (int i = 0; i <= Kmax; ++i)
			{
				FreeChain(st, st.freelist[i]);
				st.freelist[i] = nullptr;
			}
			FreeChain(st, st.p5s);
			st.p5s = nullptr;
		}
	};

	thread_local D2AReaper Reaper;

	const int p05[3] = { 5, 25, 125 };
}

Bignum *Balloc_D2A(int k)
{
	D2AState &st = State;
	Bignum *rv;
	int x = 1 << k;

	if (k <= Kmax && (rv = st.freelist[k]) != nullptr)
	{
		st.freelist[k] = rv->next;
	}
	else
	{
		size_t len = (sizeof(Bignum) + (x - 1) * sizeof(ULong) + sizeof(double) - 1) / sizeof(double);
		if (k <= Kmax && st.pmem_next + len <= PRIVATE_UNITS)
		{
			rv = reinterpret_cast<Bignum *>(st.private_mem + st.pmem_next);
			st.pmem_next += unsigned(len);
		}
		else
		{
			rv = static_cast<Bignum *>(malloc(len * sizeof(double)));
			// The conversion has no failure result, and must not go on without its block.
			if (rv == nullptr) throw std::bad_alloc();
			if (k <= Kmax && !st.reaped) Reaper.armed = true;
		}
		rv->k = k;
		rv->maxwds = x;
	}
	rv->next = nullptr;
	rv->sign = rv->wds = 0;
	return rv;
}

void Bfree_D2A(Bignum *v)
{
	if (v == nullptr) return;
	if (v->k > Kmax)
	{
		free(v);
	}
	else
	{
		D2AState &st = State;
		v->next = st.freelist[v->k];
		st.freelist[v->k] = v;
	}
}

static void Bcopy(Bignum *to, const Bignum *from)
{
	to->sign = from->sign;
	to->wds = from->wds;
	memcpy(to->x, from->x, from->wds * sizeof(ULong));
}

int hi0bits_D2A(ULong x)
{
	if (x == 0) return 32;
	int k = 0;
	if (!(x & 0xffff0000)) { k = 16; x <<= 16; }
	if (!(x & 0xff000000)) { k += 8; x <<= 8; }
	if (!(x & 0xf0000000)) { k += 4; x <<= 4; }
	if (!(x & 0xc0000000)) { k += 2; x <<= 2; }
	if (!(x & 0x80000000)) { k += 1; }
	return k;
}

int lo0bits_D2A(ULong *y)
{
	ULong x = *y;
	if (x == 0) return 32;
	int k = 0;
	if (!(x & 0xffff)) { k = 16; x >>= 16; }
	if (!(x & 0xff)) { k += 8; x >>= 8; }
	if (!(x & 0xf)) { k += 4; x >>= 4; }
	if (!(x & 0x3)) { k += 2; x >>= 2; }
	if (!(x & 1)) { k += 1; x >>= 1; }
	*y = x;
	return k;
}

Bignum *i2b_D2A(int i)
{
	Bignum *b = Balloc_D2A(1);
	b->x[0] = ULong(i);
	b->wds = 1;
	return b;
}

Bignum *multadd_D2A(Bignum *b, int m, int a)
{
	int wds = b->wds;
	uint64_t carry = uint32_t(a);
	for (int i = 0; i < wds; ++i)
	{
		uint64_t y = uint64_t(b->x[i]) * uint32_t(m) + carry;
		b->x[i] = ULong(y);
		carry = y >> 32;
	}
	if (carry != 0)
	{
		if (wds >= b->maxwds)
		{
			Bignum *b1 = Balloc_D2A(b->k + 1);
			Bcopy(b1, b);
			Bfree_D2A(b);
			b = b1;
		}
		b->x[wds++] = ULong(carry);
		b->wds = wds;
	}
	return b;
}

Bignum *mult_D2A(Bignum *a, Bignum *b)
{
	if (a->wds < b->wds)
	{
		Bignum *t = a; a = b; b = t;
	}
	int k = a->k;
	int wa = a->wds, wb = b->wds;
	int wc = wa + wb;
	if (wc > a->maxwds) k++;
	Bignum *c = Balloc_D2A(k);
	memset(c->x, 0, wc * sizeof(ULong));

	// Schoolbook, the longer operand in the inner loop.
	for (int j = 0; j < wb; ++j)
	{
		uint64_t y = b->x[j];
		if (y == 0) continue;
		uint64_t carry = 0;
		ULong *xc = c->x + j;
		for (int i = 0; i < wa; ++i)
		{
			uint64_t z = a->x[i] * y + xc[i] + carry;
			xc[i] = ULong(z);
			carry = z >> 32;
		}
		xc[wa] = ULong(carry);
	}
	while (wc > 1 && c->x[wc - 1] == 0) --wc;
	c->wds = wc;
	return c;
}

Bignum *pow5mult_D2A(Bignum *b, int e)
{
	int i = e & 3;
	if (i != 0) b = multadd_D2A(b, p05[i - 1], 0);
	if ((e >>= 2) == 0) return b;

	D2AState &st = State;
	Bignum *p5 = st.p5s;
	if (p5 == nullptr)
	{
		p5 = st.p5s = i2b_D2A(625);
		p5->next = nullptr;
	}
	for (;;)
	{
		if (e & 1)
		{
			Bignum *b1 = mult_D2A(b, p5);
			Bfree_D2A(b);
			b = b1;
		}
		if ((e >>= 1) == 0) break;
		Bignum *p51 = p5->next;
		if (p51 == nullptr)
		{
			p51 = p5->next = mult_D2A(p5, p5);
			p51->next = nullptr;
		}
		p5 = p51;
	}
	return b;
}

Bignum *lshift_D2A(Bignum *b, int n)
{
	int words = n >> 5;
	int bits = n & 31;
	int k1 = b->k;
	int n1 = words + b->wds + 1;
	for (int i = b->maxwds; n1 > i; i <<= 1) k1++;
	Bignum *b1 = Balloc_D2A(k1);
	ULong *x1 = b1->x;
	memset(x1, 0, words * sizeof(ULong));
	x1 += words;
	const ULong *x = b->x, *xe = x + b->wds;
	if (bits != 0)
	{
		ULong carry = 0;
		do
		{
			*x1++ = (*x << bits) | carry;
			carry = *x++ >> (32 - bits);
		} while (x < xe);
		*x1 = carry;
		if (carry == 0) n1--;
	}
	else
	{
		do *x1++ = *x++; while (x < xe);
		n1--;
	}
	b1->wds = n1;
	Bfree_D2A(b);
	return b1;
}

int cmp_D2A(Bignum *a, Bignum *b)
{
	int i = a->wds, j = b->wds;
	if (i != j) return i - j;
	while (i-- > 0)
	{
		if (a->x[i] != b->x[i]) return a->x[i] < b->x[i] ? -1 : 1;
	}
	return 0;
}

Bignum *diff_D2A(Bignum *a, Bignum *b)
{
	int i = cmp_D2A(a, b);
	if (i == 0)
	{
		Bignum *c = Balloc_D2A(0);
		c->wds = 1;
		c->x[0] = 0;
		return c;
	}
	int sign = 0;
	if (i < 0)
	{
		Bignum *t = a; a = b; b = t;
		sign = 1;
	}
	Bignum *c = Balloc_D2A(a->k);
	c->sign = sign;
	int wa = a->wds, wb = b->wds;
	uint64_t borrow = 0;
	int j = 0;
	for (; j < wb; ++j)
	{
		uint64_t y = uint64_t(a->x[j]) - b->x[j] - borrow;
		c->x[j] = ULong(y);
		borrow = (y >> 32) & 1;
	}
	for (; j < wa; ++j)
	{
		uint64_t y = uint64_t(a->x[j]) - borrow;
		c->x[j] = ULong(y);
		borrow = (y >> 32) & 1;
	}
	while (wa > 1 && c->x[wa - 1] == 0) --wa;
	c->wds = wa;
	return c;
}

Bignum *d2b_D2A(double d, int *e, int *bits)
{
	uint64_t u;
	memcpy(&u, &d, sizeof(u));
	ULong hi = ULong(u >> 32) & 0xfffff;	// the top 20 significand bits
	ULong lo = ULong(u);
	int de = int(u >> 52) & 0x7ff;
	if (de != 0) hi |= 0x100000;			// the hidden bit

	Bignum *b = Balloc_D2A(1);
	int k, i;
	if (lo != 0)
	{
		k = lo0bits_D2A(&lo);
		if (k != 0)
		{
			b->x[0] = lo | (hi << (32 - k));
			hi >>= k;
		}
		else
		{
			b->x[0] = lo;
		}
		b->x[1] = hi;
		i = b->wds = hi != 0 ? 2 : 1;
	}
	else
	{
		k = lo0bits_D2A(&hi);
		b->x[0] = hi;
		i = b->wds = 1;
		k += 32;
	}
	if (de != 0)
	{
		*e = de - 1023 - 52 + k;
		*bits = 53 - k;
	}
	else
	{
		*e = 1 - 1023 - 52 + k;
		*bits = 32 * i - hi0bits_D2A(b->x[i - 1]);
	}
	return b;
}

double b2d_D2A(Bignum *a, int *e)
{
	int wds = a->wds;
	int lead = hi0bits_D2A(a->x[wds - 1]);
	*e = 32 * wds - lead;

	// The top 64 bits, left-aligned, then cut to 53.
	uint64_t top = uint64_t(a->x[wds - 1]) << 32;
	if (wds > 1) top |= a->x[wds - 2];
	top <<= lead;
	if (wds > 2 && lead != 0) top |= a->x[wds - 3] >> (32 - lead);
	uint64_t u = (uint64_t(1023) << 52) | ((top >> 11) & ((uint64_t(1) << 52) - 1));
	double d;
	memcpy(&d, &u, sizeof(d));
	return d;
}

char *strcp_D2A(char *a, const char *b)
{
	while ((*a = *b++) != 0) a++;
	return a;
}
