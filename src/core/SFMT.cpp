// The SFMT-607 recursion, seeding and bulk generation of a random stream's state.
// Everything works on 32-bit lanes with explicit shifts, so the outputs do not depend on the
// machine's vector unit or byte order.

#include <assert.h>
#include <string.h>

#include "m_random.h"

using namespace SFMT;

static inline uint32_t func1(uint32_t x)
{
	return (x ^ (x >> 27)) * 1664525u;
}

static inline uint32_t func2(uint32_t x)
{
	return (x ^ (x >> 27)) * 1566083941u;
}

// Regenerates the whole state, which is then handed out word by word.
void FRandom::GenRandAll()
{
	w128_t *w = sfmt.w128;
	w128_t r1 = w[N - 2];
	w128_t r2 = w[N - 1];
	for (int i = 0; i < N; i++)
	{
		do_recursion(w[i], w[i], w[(i + POS1) % N], r1, r2);
		r1 = r2;
		r2 = w[i];
	}
}

// Runs the recursion over size 128-bit words of the caller's memory. The first N steps read the
// state, later ones the words just written; the last N words become the new state. The array is
// reached through memcpy so that a 32-bit or 64-bit array of any alignment may be passed.
void FRandom::GenRandArray(void *array, int size)
{
	uint8_t *out = static_cast<uint8_t *>(array);
	auto load = [&](int i) -> w128_t
	{
		w128_t v;
		memcpy(&v, out + size_t(i) * sizeof(w128_t), sizeof(v));
		return v;
	};
	w128_t r1 = sfmt.w128[N - 2];
	w128_t r2 = sfmt.w128[N - 1];
	for (int i = 0; i < size; i++)
	{
		w128_t a = i < N ? sfmt.w128[i] : load(i - N);
		w128_t b = i + POS1 < N ? sfmt.w128[i + POS1] : load(i + POS1 - N);
		w128_t r;
		do_recursion(r, a, b, r1, r2);
		memcpy(out + size_t(i) * sizeof(w128_t), &r, sizeof(r));
		r1 = r2;
		r2 = r;
	}
	for (int j = 0; j < N; j++)
	{
		sfmt.w128[j] = load(size - N + j);
	}
}

// Makes sure the state does not lie in a short cycle of the recursion.
void FRandom::PeriodCertification()
{
	static const uint32_t parity[4] = { PARITY1, PARITY2, PARITY3, PARITY4 };
	uint32_t inner = 0;

	for (int i = 0; i < 4; i++)
	{
		inner ^= sfmt.u[i] & parity[i];
	}
	for (int i = 16; i > 0; i >>= 1)
	{
		inner ^= inner >> i;
	}
	if (inner & 1)
	{
		return;
	}
	for (int i = 0; i < 4; i++)
	{
		uint32_t work = 1;
		for (int j = 0; j < 32; j++)
		{
			if (work & parity[i])
			{
				sfmt.u[i] ^= work;
				return;
			}
			work <<= 1;
		}
	}
}

void FRandom::InitGenRand(uint32_t seed)
{
	sfmt.u[0] = seed;
	for (int i = 1; i < N32; i++)
	{
		sfmt.u[i] = 1812433253u * (sfmt.u[i - 1] ^ (sfmt.u[i - 1] >> 30)) + uint32_t(i);
	}
	idx = N32;
	PeriodCertification();
	initialized = true;
}

void FRandom::InitByArray(const uint32_t *init_key, int key_length)
{
	const int size = N32;
	const int lag = size >= 623 ? 11 : size >= 68 ? 7 : size >= 39 ? 5 : 3;
	const int mid = (size - lag) / 2;
	uint32_t *u = sfmt.u;
	uint32_t r;
	int i, j, count;

	memset(u, 0x8b, sizeof(sfmt));
	count = key_length + 1 > size ? key_length + 1 : size;

	r = func1(u[0] ^ u[mid] ^ u[size - 1]);
	u[mid] += r;
	r += uint32_t(key_length);
	u[mid + lag] += r;
	u[0] = r;
	count--;
	for (i = 1, j = 0; j < count && j < key_length; j++)
	{
		r = func1(u[i] ^ u[(i + mid) % size] ^ u[(i + size - 1) % size]);
		u[(i + mid) % size] += r;
		r += init_key[j] + uint32_t(i);
		u[(i + mid + lag) % size] += r;
		u[i] = r;
		i = (i + 1) % size;
	}
	for (; j < count; j++)
	{
		r = func1(u[i] ^ u[(i + mid) % size] ^ u[(i + size - 1) % size]);
		u[(i + mid) % size] += r;
		r += uint32_t(i);
		u[(i + mid + lag) % size] += r;
		u[i] = r;
		i = (i + 1) % size;
	}
	for (j = 0; j < size; j++)
	{
		r = func2(u[i] + u[(i + mid) % size] + u[(i + size - 1) % size]);
		u[(i + mid) % size] ^= r;
		r -= uint32_t(i);
		u[(i + mid + lag) % size] ^= r;
		u[i] = r;
		i = (i + 1) % size;
	}

	idx = N32;
	PeriodCertification();
	initialized = true;
}

void FRandom::FillArray32(uint32_t *array, int size)
{
	assert(initialized);
	assert(idx == SFMT::N32);
	assert(size % 4 == 0);
	assert(size >= SFMT::N32);

	GenRandArray(array, size / 4);
	idx = N32;
}

void FRandom::FillArray64(uint64_t *array, int size)
{
	assert(initialized);
	assert(idx == SFMT::N32);
	assert(size % 2 == 0);
	assert(size >= SFMT::N64);

	GenRandArray(array, size / 2);
	// Each 64-bit result is a pair of 32-bit lanes, the lower lane as its low half. The bytes
	// written above already read that way on a little-endian machine.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	for (int i = 0; i < size; i++)
	{
		array[i] = (array[i] >> 32) | (array[i] << 32);
	}
#endif
	idx = N32;
}
