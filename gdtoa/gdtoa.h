// Correctly rounded conversion of doubles to decimal digits.
//
// dtoa returns the digits of a double in one of ten modes (see below) with the position of the
// decimal point and the sign; the caller gives every result back with freedtoa. Conversions of
// one thread share nothing with those of another: the block free lists, the block pool and the
// cache of powers of five are per thread. A string must be freed on the thread that made it.
#ifndef __GDTOA_H__
#define __GDTOA_H__

#include <stdint.h>

// Modes (any other is taken as 0):
//  0  shortest digits that read back as exactly this double (ndigits ignored)
//  1  like 0, but a boundary case is never accepted even when the value's last bit is even
//  2  max(1, ndigits) significant digits, correctly rounded
//  3  digits through ndigits places after the point (ndigits may be negative); empty when the
//     value rounds to 0 at that place
//  4, 5  like 2 and 3, but stop early when a shorter string already reads back exactly
//  6-9  like 2-5 without the floating-point shortcut
// The result holds only '0'-'9' with no trailing zeros (or "Infinity" / "NaN", position 9999);
// the value is 0.d1d2d3... x 10^*decpt. *sign receives the sign bit. When rve is not null it
// receives the address of the terminator.
char *dtoa(double value, int mode, int ndigits, int *decpt, int *sign, char **rve);
void freedtoa(char *s);

// The big-integer arithmetic behind dtoa. Exposed for the conversion's own files and its tests;
// nothing else in the engine should need it.
typedef uint32_t ULong;

struct Bignum
{
	Bignum *next;	// free-list or powers-of-five chain
	int k;			// size class: room for 2^k words
	int maxwds;
	int sign;		// set only by diff_D2A
	int wds;		// words in use, at least 1 for any number
	ULong x[1];		// least significant word first; the block holds maxwds of them
};

extern const double tens_D2A[];
extern const double bigtens_D2A[];
enum { n_bigtens_D2A = 5 };

Bignum *Balloc_D2A(int k);
void Bfree_D2A(Bignum *b);
Bignum *i2b_D2A(int i);
Bignum *multadd_D2A(Bignum *b, int m, int a);
Bignum *mult_D2A(Bignum *a, Bignum *b);
Bignum *pow5mult_D2A(Bignum *b, int e);
Bignum *lshift_D2A(Bignum *b, int n);
int cmp_D2A(Bignum *a, Bignum *b);
Bignum *diff_D2A(Bignum *a, Bignum *b);
Bignum *d2b_D2A(double d, int *e, int *bits);
double b2d_D2A(Bignum *a, int *e);
int hi0bits_D2A(ULong x);
int lo0bits_D2A(ULong *y);
ULong quorem_D2A(Bignum *b, Bignum *S);
char *rv_alloc_D2A(int i);
char *nrv_alloc_D2A(const char *s, char **rve, int n);
char *strcp_D2A(char *a, const char *b);

#endif
